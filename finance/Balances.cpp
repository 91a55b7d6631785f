/*
 * Keeps the cached balance, underpayment, overpayment and debt columns of LOCALLIMITS in line with
 * the tables they derive from. Two functions build the SQL per office: the regional texts match
 * members by wrk_id alone, the national ones by wrk_id together with relv_id. The recalculating
 * functions pass these lists to one runner, which starts the transaction and commits it or rolls
 * it back. List order matters, because later statements read columns that earlier ones have just
 * written. StoreMemberBalances stands apart: it writes one member's ready-made figures and leaves
 * starting and committing to its caller.
 */
#include "finance/Balances.h"

#include "platform/DbConnection.h"

namespace finance {

// The comparisons with "is distinct from" treat null as a value, so a column that is still null
// gets filled, while a row already up to date is not written again. A member without a row in the
// source table fails the "exists" test and keeps the figure he has. Each inner select must yield
// at most one row per member, or the database rejects the statement.
QStringList LocalLimitsStatements(Office office)
{
    // The pair o/oo of DEBT2013 drives niedop, and k/ko drives niedop_k: a row with o = 50 and oo
    // = 0 sets niedop to 50, and the same row with oo = 1 brings it back to 0. The saldo statement
    // has to follow these, as it subtracts what they stored: nadpl 120 less niedop 50 gives saldo
    // 70. The internet flag is only ever raised here, not cleared.
    if (office == Office::Regional) {
        return {
            QStringLiteral("update locallimits l set l.nadpl=(select coalesce(s1.kwota,0) from saldo s1 where "
                           "l.wrk_id=s1.wrk_id) where exists (select 1 from saldo s where l.wrk_id=s.wrk_id and l.nadpl is "
                           "distinct from coalesce(s.kwota,0))"),
            QStringLiteral("update locallimits l set l.nadpl_k=(select coalesce(s1.kwota,0) from saldo_narv s1 where "
                           "l.wrk_id=s1.wrk_id) where exists (select 1 from saldo_narv s where l.wrk_id=s.wrk_id and "
                           "l.nadpl_k is distinct from coalesce(s.kwota,0))"),
            QStringLiteral("update locallimits l set l.niedop=0 where l.niedop>0 and exists (select 1 from debt2013 d "
                           "where d.wrk_id=l.wrk_id and d.o>0 and d.oo=1)"),
            QStringLiteral("update locallimits l set l.niedop_k=0 where l.niedop_k>0 and exists (select 1 from debt2013 d "
                           "where d.wrk_id=l.wrk_id and d.k>0 and d.ko=1)"),
            QStringLiteral("update locallimits l set l.niedop=(select d1.o from debt2013 d1 where d1.wrk_id=l.wrk_id) "
                           "where exists (select 1 from debt2013 d where d.wrk_id=l.wrk_id and d.o>0 and d.oo=0)"),
            QStringLiteral("update locallimits l set l.niedop_k=(select d1.k from debt2013 d1 where d1.wrk_id=l.wrk_id) "
                           "where exists (select 1 from debt2013 d where d.wrk_id=l.wrk_id and d.k>0 and d.ko=0)"),
            QStringLiteral("update locallimits l set l.saldo_k=nadpl_k-niedop_k, l.saldo=nadpl-niedop "
                           "where l.saldo_k is distinct from (nadpl_k-niedop_k) or l.saldo is distinct from (nadpl-niedop)"),
            QStringLiteral("update locallimits l set l.internet=1 where l.internet is distinct from 1 and exists "
                           "(select 1 from portal_users p where p.act=1 and p.wrk_id=l.wrk_id)"),
        };
    }
    // The same steps in the same order, with relv_id in every match because wrk_id alone does not
    // single out a national row. From saldo only rows with an empty end_time count, in the inner
    // select and in the "exists" alike; the two must agree, or a member with only ended rows would
    // have nadpl set to null. The saldo_narv statement has no such filter.
    return {
        QStringLiteral("update locallimits l set nadpl=(select coalesce(s1.kwota,0) from saldo s1 where l.wrk_id=s1.wrk_id "
                       "and l.relv_id=s1.relv_id and s1.end_time is null) where exists (select 1 from saldo s where "
                       "l.wrk_id=s.wrk_id and l.relv_id=s.relv_id and s.end_time is null and l.nadpl is distinct from "
                       "coalesce(s.kwota,0))"),
        QStringLiteral("update locallimits l set nadpl_k=(select coalesce(s1.kwota,0) from saldo_narv s1 where "
                       "l.wrk_id=s1.wrk_id and l.relv_id=s1.relv_id) where exists (select 1 from saldo_narv s where "
                       "l.wrk_id=s.wrk_id and l.relv_id=s.relv_id and l.nadpl_k is distinct from coalesce(s.kwota,0))"),
        QStringLiteral("update locallimits l set niedop=0 where l.niedop>0 and exists (select 1 from debt2013 d where "
                       "d.wrk_id=l.wrk_id and d.relv_id=l.relv_id and d.o>0 and d.oo=1)"),
        QStringLiteral("update locallimits l set niedop_k=0 where l.niedop_k>0 and exists (select 1 from debt2013 d where "
                       "d.wrk_id=l.wrk_id and d.relv_id=l.relv_id and d.k>0 and d.ko=1)"),
        QStringLiteral("update locallimits l set niedop=(select d1.o from debt2013 d1 where d1.wrk_id=l.wrk_id and "
                       "l.relv_id=d1.relv_id) where exists (select 1 from debt2013 d where d.wrk_id=l.wrk_id and "
                       "d.relv_id=l.relv_id and d.o>0 and d.oo=0)"),
        QStringLiteral("update locallimits l set niedop_k=(select d1.k from debt2013 d1 where d1.wrk_id=l.wrk_id and "
                       "l.relv_id=d1.relv_id) where exists (select 1 from debt2013 d where d.wrk_id=l.wrk_id and "
                       "d.relv_id=l.relv_id and d.k>0 and d.ko=0)"),
        QStringLiteral("update locallimits l set saldo_k=nadpl_k-niedop_k, saldo=nadpl-niedop "
                       "where l.saldo_k is distinct from (nadpl_k-niedop_k) or l.saldo is distinct from (nadpl-niedop)"),
        QStringLiteral("update locallimits l set internet=1 where l.internet is distinct from 1 and exists "
                       "(select 1 from portal_users p where p.act=1 and p.wrk_id=l.wrk_id and p.relv_id=l.relv_id)"),
    };
}

// The order is needed: a selected member without a valid suspension gets null in both columns from
// the first statement, and the second turns that pair into zeros. A row where only one of the two
// is null is left as it is. The latest suspension is the one with the highest id among those with
// valid = '1'.
QStringList DebtStatements(Office office)
{
    // Selects members by stan<>1, so a stan of 0 or 9 is included here, unlike in the national
    // text. A null stan matches neither.
    if (office == Office::Regional) {
        return {
            QStringLiteral("update locallimits l set l.dlug=(select z.dlug from zawiesz z where z.wrk_id=l.wrk_id and "
                           "z.id=(select max(z1.id) from zawiesz z1 where z1.wrk_id=l.wrk_id and z1.valid='1')), "
                           "l.dlug_k=(select z.dlug_k from zawiesz z where z.wrk_id=l.wrk_id and z.id=(select max(z1.id) "
                           "from zawiesz z1 where z1.wrk_id=l.wrk_id and z1.valid='1')) "
                           "where exists (select 1 from workers w where w.wrk_id=l.wrk_id and w.stan<>1)"),
            QStringLiteral("update locallimits l set l.dlug=0, l.dlug_k=0 where l.dlug is null and l.dlug_k is null"),
        };
    }
    // Sets both columns from a single inner select, so they come from the same suspension row.
    // Members with stan 0, 1 or 9 are passed over and keep their debts, apart from the zeroing of
    // empty pairs.
    return {
        QStringLiteral("update locallimits l set (dlug, dlug_k) = (select z.dlug, z.dlug_k from zawiesz_ z where "
                       "l.wrk_id=z.wrk_id and l.relv_id=z.relv_id and z.id=(select max(z1.id) from zawiesz_ z1 where "
                       "z1.wrk_id=l.wrk_id and z1.relv_id=l.relv_id and z1.valid='1')) where exists (select 1 from "
                       "workers_ w where w.wrk_id=l.wrk_id and w.relv_id=l.relv_id and w.stan>1 and w.stan<>9)"),
        QStringLiteral("update locallimits l set dlug=0, dlug_k=0 where l.dlug is null and l.dlug_k is null"),
    };
}

// Starts and ends the transaction itself, so callers in this file pass one they have not started.
// An empty list just starts and commits.
void RunInOneTransaction(platform::Transaction& transaction, const QStringList& statements)
{
    transaction.start();
    // The commit belongs inside the try, so that a failing commit takes the same rollback path as
    // a failing statement.
    try {
        for (const QString& sql : statements)
            transaction.exec(sql);
        transaction.commit();
    } catch (...) {
        // The failure may already have ended the transaction, so rollback is called only while one
        // is open. An exception from the rollback itself would replace the original error.
        if (transaction.inTransaction())
            transaction.rollback();
        // Rethrows the caught exception with its own type, so callers can still tell a database
        // error from others.
        throw;
    }
}

void RecalcLocalLimits(platform::Transaction& transaction, Office office)
{
    RunInOneTransaction(transaction, LocalLimitsStatements(office));
}

void RecalcDebts(platform::Transaction& transaction, Office office)
{
    RunInOneTransaction(transaction, DebtStatements(office));
}

void RecalcLocalLimitsAndDebts(platform::Transaction& transaction, Office office)
{
    // Joins the lists instead of calling the two functions above, since each of those commits on
    // its own.
    RunInOneTransaction(transaction, LocalLimitsStatements(office) + DebtStatements(office));
}

// Only an UPDATE: a member without a LOCALLIMITS row does not get one.
void StoreMemberBalances(platform::Transaction& transaction, Office office, const MemberKey& member,
                         const MemberBalances& f)
{
    platform::SqlParams params{
        {QStringLiteral("SALDO"), QVariant::fromValue(f.balanceLessDue)},
        {QStringLiteral("SALDO_K"), QVariant::fromValue(f.nationalBalanceLessDue)},
        {QStringLiteral("NIEDOP"), QVariant::fromValue(f.underpayment)},
        {QStringLiteral("NIEDOP_K"), QVariant::fromValue(f.nationalUnderpayment)},
        {QStringLiteral("NADPL"), QVariant::fromValue(f.overpayment)},
        {QStringLiteral("NADPL_K"), QVariant::fromValue(f.nationalOverpayment)},
        {QStringLiteral("WRK_ID"), member.wrkId},
    };
    QString where = QStringLiteral("wrk_id = :WRK_ID");
    // The condition and its parameter are added together, so the regional statement never carries
    // a RELV_ID value without a placeholder for it.
    if (office == Office::National) {
        where += QStringLiteral(" and relv_id = :RELV_ID");
        params.emplace_back(QStringLiteral("RELV_ID"), member.chamber);
    }
    transaction.exec(QStringLiteral("update locallimits set saldo = :SALDO, saldo_k = :SALDO_K, niedop = :NIEDOP, "
                                    "niedop_k = :NIEDOP_K, nadpl = :NADPL, nadpl_k = :NADPL_K where ")
                         + where,
                     params);
}

} // namespace finance
