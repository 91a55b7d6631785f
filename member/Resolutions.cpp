#include "member/Resolutions.h"

#include "platform/DbConnection.h"
#include "platform/SqlStatement.h"

#include <QMetaType>
#include <QVariant>

namespace member {

namespace {

// The admission has no entry: its key column stays null.
QVariant entryKey(ResolutionKind kind, int entryId)
{
    return kind == ResolutionKind::Admission ? QVariant(QMetaType(QMetaType::Int)) : QVariant(entryId);
}

} // namespace

QDate EmptyResolutionDate()
{
    return QDate(2002, 12, 31);
}

QDate GetResolutionDate(platform::Transaction& transaction, ResolutionKind kind, int wrkId, int entryId)
{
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
    if (!date.isValid() || date == EmptyResolutionDate())
        return;
    transaction.exec(platform::SqlStatement{
        QStringLiteral("update or insert into uchwaly (typ, wrk_id, id_zawiesz, data_prez) values (?, ?, ?, ?) "
                       "matching (typ, wrk_id, id_zawiesz)"),
        {static_cast<int>(kind), wrkId, entryKey(kind, entryId), date}});
}

} // namespace member
