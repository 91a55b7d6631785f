/*
 * Reads and writes the presidium dates in UCHWALY on the caller's transaction. A row is found by
 * kind, member and entry, where the admission has a null entry, so reads compare null-aware. One
 * setter writes without looking; the other first locks the row, compares it with what the window
 * read and then updates or inserts, raising a conflict on a difference.
 */
#include "member/Resolutions.h"

#include "member/RowConflicts.h"
#include "platform/DbConnection.h"
#include "platform/SqlStatement.h"

#include <QMetaType>
#include <QVariant>

namespace member {

namespace {

// The admission has no entry: its key column stays null.
QVariant entryKey(ResolutionKind kind, int entryId)
{
    // The null is typed as an integer, and the entry id given for an admission is dropped, so the
    // default 0 does not reach the column.
    return kind == ResolutionKind::Admission ? QVariant(QMetaType(QMetaType::Int)) : QVariant(entryId);
}

} // namespace

QDate EmptyResolutionDate()
{
    return QDate(2002, 12, 31);
}

QDate GetResolutionDate(platform::Transaction& transaction, ResolutionKind kind, int wrkId, int entryId)
{
    // With a plain "=" the null entry of an admission would match no row. The cast gives the
    // placeholder its type.
    const QVariant stored = transaction.queryValue(platform::SqlStatement{
        QStringLiteral("select first 1 data_prez from uchwaly where typ = ? and wrk_id = ? "
                       "and id_zawiesz is not distinct from cast(? as integer)"),
        {static_cast<int>(kind), wrkId, entryKey(kind, entryId)}});
    if (!stored.isValid() || stored.isNull())
        return EmptyResolutionDate();
    return stored.toDate();
}

void SetResolutionDate(platform::Transaction& transaction, ResolutionKind kind, int wrkId, int entryId,
                       const QDate& date)
{
    // A cleared date therefore cannot erase a stored one here.
    if (!date.isValid() || date == EmptyResolutionDate())
        return;
    // MATCHING treats two nulls as equal, so a second date for the same admission updates its row
    // and adds none.
    transaction.exec(platform::SqlStatement{
        QStringLiteral("update or insert into uchwaly (typ, wrk_id, id_zawiesz, data_prez) values (?, ?, ?, ?) "
                       "matching (typ, wrk_id, id_zawiesz)"),
        {static_cast<int>(kind), wrkId, entryKey(kind, entryId), date}});
}

void SetResolutionDate(platform::Transaction& transaction, ResolutionKind kind, int wrkId, int entryId,
                       const QDate& date, const QDate& read)
{
    // A date equal to the one read was not changed in the window, so the row is not even checked.
    if (!date.isValid() || date == EmptyResolutionDate() || date == read)
        return;
    const QVariantList key{static_cast<int>(kind), wrkId, entryKey(kind, entryId)};
    QVariant id;
    {
        platform::Query row(transaction, platform::SqlStatement{
                                             QStringLiteral("select id, data_prez from uchwaly where typ = ? and wrk_id = ? "
                                                            "and id_zawiesz is not distinct from cast(? as integer)")
                                                 + transaction.connection().dialect().rowLock(),
                                             key});
        if (row.next()) {
            const QVariant stored = row.value(1);
            // A row with a null date equals a read no-date value. If the window read 1 March and
            // the row now holds 5 March, the write stops here.
            if ((stored.isNull() ? EmptyResolutionDate() : stored.toDate()) != read)
                RowChanged();
            id = row.value(0);
        } else if (read != EmptyResolutionDate()) {
            throw RowGone();
        }
    }
    if (id.isNull()) {
        // A plain insert is used so that a row stored meanwhile hits the unique key and is
        // reported; an update or insert would overwrite it silently.
        InsertAbsentRow([&] {
            transaction.exec(platform::SqlStatement{
                QStringLiteral("insert into uchwaly (typ, wrk_id, id_zawiesz, data_prez) values (?, ?, ?, ?)"),
                key + QVariantList{date}});
        });
        return;
    }
    if (transaction.exec(platform::SqlStatement{QStringLiteral("update uchwaly set data_prez = ? where id = ?"), {date, id}}) != 1)
        RowChanged();
}

} // namespace member
