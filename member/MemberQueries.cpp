/*
 * Runs one bound select and hands its result back as plain Qt values, so that callers hold no
 * dataset. Both readers share a helper that declares, binds and opens a dataset with its rows
 * fetched; one then walks down the first column, the other across the fields of the first row.
 */
#include "member/MemberQueries.h"

#include "platform/Dataset.h"

namespace member {

namespace {

std::unique_ptr<platform::Dataset> openedQuery(platform::Connection& connection, const QString& sql,
                                               const platform::SqlParams& params)
{
    platform::DatasetDecl decl(QStringLiteral("memberQuery"));
    decl.select(sql).readOnly().fetchAll().keepsCursor();
    auto rows = std::make_unique<platform::Dataset>(connection, decl);
    // The values must be set before open, which runs the select with them.
    for (const auto& [name, value] : params)
        rows->setParam(name, value);
    rows->open();
    return rows;
}

} // namespace

QList<QVariant> QueryColumn(platform::Connection& connection, const QString& sql, const platform::SqlParams& params)
{
    auto query = openedQuery(connection, sql, params);
    platform::Dataset& rows = *query;
    QList<QVariant> values;
    for (int row = 0; row < rows.rowCount(); ++row)
        values.append(rows.valueAt(row, 0));
    rows.close();
    return values;
}

std::optional<QVariantMap> QueryRow(platform::Connection& connection, const QString& sql, const platform::SqlParams& params)
{
    auto rows = openedQuery(connection, sql, params);
    if (rows->rowCount() == 0)
        return std::nullopt;
    QVariantMap row;
    // A caller looks the columns up in upper case, however the select spells them. Of two columns
    // with the same name the later value replaces the earlier.
    for (int i = 0; i < int(rows->fields().size()); ++i)
        row.insert(rows->fields()[size_t(i)].name.toUpper(), rows->valueAt(0, i));
    rows->close();
    return row;
}

} // namespace member
