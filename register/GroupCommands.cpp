#include "register/GroupCommands.h"

#include "app/Settings.h"
#include "app/TextHelpers.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/LocalClock.h"

namespace reg {

namespace {

// "insert into T (columns) select k.wrk_id, values from (members) k where not exists (...)": the
// values come first, then the selection's own, then the existence test's.
SqlStatement insertForMembers(const QString& table, const QString& columns, const QString& values,
                              const QVariantList& valueBinds, const SqlStatement& members,
                              const QString& notExists = {}, const QVariantList& notExistsBinds = {})
{
    SqlStatement s;
    s.sql = QStringLiteral("insert into %1 (wrk_id, %2) select k.wrk_id, %3 from (%4) k").arg(table, columns, values, members.sql);
    s.binds = valueBinds + members.binds;
    if (!notExists.isEmpty()) {
        s.sql += QStringLiteral(" where not exists (select 1 from %1 x where x.wrk_id = k.wrk_id and %2)").arg(table, notExists);
        s.binds += notExistsBinds;
    }
    return s;
}

// "... where wrk_id in (members)" after a statement with its own values.
SqlStatement forMembers(const QString& head, const QVariantList& binds, const SqlStatement& members)
{
    return {head + QStringLiteral(" wrk_id in (") + members.sql + QLatin1Char(')'), binds + members.binds};
}

} // namespace

QList<SqlStatement> correspondenceForAll(const SqlStatement& members, const QDate& sent, int kind, const QString& text)
{
    return {insertForMembers(QStringLiteral("koresp"), QStringLiteral("datawyslania, rodzaj, odebrana, opis"),
                             QStringLiteral("cast(? as timestamp), cast(? as smallint), 0, cast(? as varchar(254))"),
                             {platform::dayStart(sent), kind, text.left(254)}, members)};
}

QList<SqlStatement> journalForAll(const SqlStatement& members, int journalId, const QString& access)
{
    return {insertForMembers(QStringLiteral("czas"), QStringLiteral("cz_id, dostep"),
                             QStringLiteral("cast(? as integer), cast(? as varchar(1))"), {journalId, access}, members,
                             QStringLiteral("x.cz_id = ? and x.dostep = ?"), {journalId, access})};
}

bool lockJournal(platform::Transaction& transaction, qint64 journalId, const QString& access)
{
    const QString lock = transaction.connection().dialect().rowLock();
    const bool national = access == NationalAccess;
    for (const QString& table : {national ? QStringLiteral("dt_czas_narv") : QStringLiteral("dt_czas_o"),
                                national ? QStringLiteral("dt_czas_o") : QStringLiteral("dt_czas_narv")})
        if (transaction.queryValue(SqlStatement{QStringLiteral("select id from %1 where id = ? and dostep = ?").arg(table) + lock,
                                                {journalId, access}})
                .isValid())
            return true;
    return false;
}

QList<SqlStatement> journalRemovalForAll(const SqlStatement& members, int journalId, const QString& access)
{
    return {forMembers(QStringLiteral("delete from czas where cz_id = ? and dostep = ? and"), {journalId, access}, members)};
}

QList<SqlStatement> trainingForAll(const SqlStatement& members, int trainingId, bool invited)
{
    return {insertForMembers(QStringLiteral("szkol"), QStringLiteral("id, zaproszony, obecny, zaswiadczenie"),
                             QStringLiteral("cast(? as integer), cast(? as smallint), 0, 0"), {trainingId, invited ? 1 : 0},
                             members, QStringLiteral("x.id = ?"), {trainingId})};
}

QList<SqlStatement> functionForAll(const SqlStatement& members, int functionId)
{
    return {insertForMembers(QStringLiteral("pelnionafunkcja"), QStringLiteral("id_funkcja"),
                             QStringLiteral("cast(? as integer)"), {functionId}, members,
                             QStringLiteral("x.id_funkcja = ?"), {functionId})};
}

QList<SqlStatement> groupChangeForAll(const SqlStatement& members, const QString& group)
{
    return {forMembers(QStringLiteral("update locallimits set grupa = ? where"), {group.left(5)}, members)};
}

QList<SqlStatement> accountCleanUpForAll(const SqlStatement& members)
{
    return {forMembers(QStringLiteral("update workers set konto_ok = replace(konto_ok, ' ', ''),"
                                      " konto_kr = replace(konto_kr, ' ', '')"
                                      " where (konto_ok like '% %' or konto_kr like '% %') and"),
                       {}, members)};
}

const ListTables& MemberListTables()
{
    static const ListTables tables{QStringLiteral("zdef_listy"), QStringLiteral("listy_dane"), QStringLiteral("wrk_id"),
                                   QStringLiteral("workers")};
    return tables;
}

const ListTables& RubListTables()
{
    static const ListTables tables{QStringLiteral("rub_zdef_listy"), QStringLiteral("rub_listy_dane"),
                                   QStringLiteral("rw_id"), QStringLiteral("rub_rubers")};
    return tables;
}

QList<SqlStatement> addToList(const SqlStatement& members, int listId, const ListTables& tables)
{
    SqlStatement s;
    s.sql = QStringLiteral("insert into %2 (id_listy, %3) select cast(? as integer), k.%3 from (%1) k"
                           " where not exists (select 1 from %2 x where x.id_listy = ? and x.%3 = k.%3)")
                .arg(members.sql, tables.members, tables.key);
    s.binds = QVariantList{listId} + members.binds + QVariantList{listId};
    return {s};
}

int runInOneTransaction(platform::Transaction& transaction, const QList<SqlStatement>& statements, bool guarded,
                        const std::function<void(platform::Transaction&)>& check)
{
    const bool own = !transaction.inTransaction();
    if (own)
        transaction.start();
    int affected = 0;
    try {
        if (guarded) {
            const QVariant on = transaction.queryValue(
                transaction.connection().dialect().paged(QStringLiteral("select switcher from use_modified"), 1, 0));
            if (app::WholeNumberOf(on).value_or(0) == 0)
                throw app::ExSynchroDB();
        }
        if (check)
            check(transaction);
        for (const SqlStatement& statement : statements)
            affected += qMax(0, transaction.exec(statement));
        if (own)
            transaction.commit();
    } catch (...) {
        if (own && transaction.inTransaction())
            transaction.rollback();
        throw;
    }
    return affected;
}

} // namespace reg
