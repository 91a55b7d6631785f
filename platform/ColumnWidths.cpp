#include "platform/ColumnWidths.h"

#include "platform/Dataset.h"
#include "platform/DbError.h"

#include <QComboBox>
#include <QLineEdit>

#include <map>
#include <mutex>

namespace platform {

namespace {

using Widths = std::map<QString, int>;

// The characters each text column of a table holds, by upper-case column name, from the schema of
// the database the connection works on: read once per table and database while the program runs
// (one round trip), and nothing while the connection is closed or when the schema cannot be read.
const Widths& textColumnWidths(Connection& connection, const QString& table)
{
    static std::mutex guard;
    static std::map<QString, Widths> known;
    static const Widths unknown;
    if (!connection.isOpen())
        return unknown;
    const ConnectionParams& p = connection.params();
    const bool firebird = connection.backend() == Backend::Firebird;
    const QString key = QStringList{firebird ? QStringLiteral("F") : QStringLiteral("P"), p.databaseName, p.userName,
                                    p.role, table.toUpper()}
                            .join(u'\x1f');
    {
        const std::lock_guard lock(guard);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
    }
    // Firebird counts a column's characters itself; PostgreSQL keeps them, plus four, as the type's
    // modifier of a varchar or char column.
    const QString sql = firebird
        ? QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
                         "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                         "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$CHARACTER_LENGTH > 0")
        : QStringLiteral("SELECT upper(attname), atttypmod - 4 FROM pg_attribute "
                         "WHERE attrelid = to_regclass(CAST(:T AS text)) AND attnum > 0 AND NOT attisdropped "
                         "AND atttypid IN ('varchar'::regtype, 'bpchar'::regtype) AND atttypmod > 4");
    Widths widths;
    try {
        for (Query rows(connection.defaultTransaction(), sql, {{QStringLiteral("T"), firebird ? table.toUpper() : table.toLower()}});
             rows.next();)
            widths[rows.value(0).toString().trimmed()] = rows.value(1).toInt();
    } catch (const DbError&) {
        // The schema could not be read now: the boxes keep the lengths they were built with.
        return unknown;
    }
    const std::lock_guard lock(guard);
    return known.emplace(key, std::move(widths)).first->second;
}

} // namespace

int textColumnWidth(const Dataset& dataset, const QString& field)
{
    const QString& table = dataset.declaration().tableName;
    if (table.isEmpty())
        return 0;
    const std::map<QString, int>& widths = textColumnWidths(dataset.connection(), table);
    const auto it = widths.find(field.toUpper());
    return it == widths.end() ? 0 : it->second;
}

void fitToColumn(QLineEdit* edit, const Dataset& dataset, const QString& field)
{
    const int width = edit ? textColumnWidth(dataset, field) : 0;
    if (width > 0)
        edit->setMaxLength(width);
}

void fitToColumn(QComboBox* box, const Dataset& dataset, const QString& field)
{
    if (box && box->isEditable())
        fitToColumn(box->lineEdit(), dataset, field);
}

} // namespace platform
