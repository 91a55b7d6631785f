#include "member/GroupSuspension.h"

#include "data/TdmFib.h"
#include "platform/ErrorReport.h"
#include "platform/SqlStatement.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "member/MemberBatches.h"

#include <QDateTime>
#include <QSet>

namespace member {

using namespace Qt::StringLiterals;
using platform::Money;

QList<GroupMember> ReadGroupMembers(platform::Transaction& t, const platform::SqlStatement& keys)
{
    const platform::SqlStatement read{
        u"select w.wrk_id, w.stan, cast(w.datawaznosci as date), cast(w.datawaznosci_ubezp as date), "
        "cast(w.dataprzyjecia as date), w.nr_ident, "
        "(select cast(max(p.okres_do) as date) from wplaty p where p.wrk_id = w.wrk_id and p.valid = '1' "
        "and (p.rodzaj = 2 or p.rodzaj = 5)), "
        "(select cast(max(n.okres_do) as date) from wplaty_narv n where n.wrk_id = w.wrk_id and n.valid = '1' "
        "and (n.rodzaj = 3 or n.rodzaj = 6)), "
        "z.id, cast(z.dlug as varchar(30)), cast(z.dlug_k as varchar(30)), "
        "cast(coalesce(w.dataprzyjecia, w.datadodania) as date) "
        "from workers w left join zawiesz z on z.id = (select max(l.id) from zawiesz l where l.wrk_id = w.wrk_id "
        "and l.valid = '1') "
        "where w.wrk_id in ("_s
            + keys.sql + u") order by w.nr_ident, w.wrk_id"_s,
        keys.binds};
    QList<GroupMember> members;
    // The active members whose admission may fall later than their last paid periods: the fee rule
    // owes nothing before the admission month, so theirs is read whatever their payments.
    QSet<int> admittedLater;
    for (platform::Query q(t, read); q.next();) {
        GroupMember g;
        SuspensionMember& m = g.member;
        m.wrkId = q.value(0).toInt();
        m.state = q.value(1).toInt();
        m.validUntil = StoredDate(q.value(2));
        m.insuredUntil = StoredDate(q.value(3));
        m.admitted = StoredDate(q.value(4));
        m.number = q.value(5).toString();
        g.lastPaid = LastPaidWithFallbacks(m, {StoredDate(q.value(6)), StoredDate(q.value(7))});
        if (!q.value(8).isNull())
            g.latestDebts = std::pair{Money::parse(q.value(9).toString()).value_or(Money()),
                                      Money::parse(q.value(10).toString()).value_or(Money())};
        if (m.state == 1 && AdmissionCanCountLater(q.value(11).toDate(), g.lastPaid))
            admittedLater.insert(m.wrkId);
        members.append(std::move(g));
    }
    // An active member's months that the fee rule counts as paid are paid, as the single entry
    // counts them; the debt is computed for active members alone.
    QList<int> active;
    for (const GroupMember& g : members)
        if (g.member.state == 1)
            active << g.member.wrkId;
    const QHash<int, LastPaidPeriods> rulePaid = ReadRulePaidPeriods(t, active, admittedLater);
    for (GroupMember& g : members)
        if (const auto found = rulePaid.constFind(g.member.wrkId); found != rulePaid.cend())
            g.lastPaid = LaterPaid(g.lastPaid, *found);
    return members;
}

std::optional<std::pair<Money, Money>> GroupEntryDebts(const GroupMember& g, const QDate& start, int feeRelv, int feeNarv)
{
    const int state = g.member.state;
    if (state >= 2 && state <= 4)
        return g.latestDebts;
    if (state != 1)
        return std::nullopt;
    return std::pair{SuspensionDebt(g.lastPaid.regional, start, feeRelv), SuspensionDebt(g.lastPaid.national, start, feeNarv)};
}

GroupEntryOutcome AddGroupEntry(data::TdmFib& fib, const QList<GroupMember>& members, const NewSuspensionEntry& entry, int feeRelv,
                                int feeNarv,
                                const std::function<void(const GroupMember&, const std::optional<std::pair<Money, Money>>&)>& step,
                                const std::function<void(const GroupMember&, const std::exception&)>& failed)
{
    const platform::HalfLockWaits bounded;
    platform::Transaction& t = fib.ibTransInsert();
    {
        platform::MultiRowWrite guard(t, {});
        fib.CheckWriteAllowed(t);
        guard.commit();
    }
    // The members already holding an entry of that kind from that day, read once.
    QSet<int> holding;
    for (platform::Query q(t, platform::SqlStatement{u"select distinct wrk_id from zawiesz where rodzaj = ? and data_od = ?"_s,
                                                     {entry.kind, platform::dateOrNull(entry.start)}});
         q.next();)
        holding.insert(q.value(0).toInt());
    platform::Statement insert;
    insert.setSql(u"insert into zawiesz (id, wrk_id, rodzaj, data_od, uchwala_od, datauchwaly_od, data_do, uchwala_do, "
                  "datauchwaly_do, uwagi, odwiesz_wpisowe, dlug, dlug_k) values (gen_id(ID_ZAW, 1), :WRK_ID, :RODZAJ, "
                  ":DATA_OD, :UCHWALA_OD, :DATAUCHWALY_OD, '2002-12-31', null, '2002-12-31', :UWAGI, :ODWIESZ_WPISOWE, "
                  ":DLUG, :DLUG_K)"_s,
                  [](const QString& name) { return name == u"DLUG" || name == u"DLUG_K"; });
    const QString resolution = entry.resolution.trimmed();
    const QString remarks = entry.remarks.trimmed();
    GroupEntryOutcome outcome;
    MemberBatches batches(t);
    for (const GroupMember& g : members) {
        const auto debts = GroupEntryDebts(g, entry.start, feeRelv, feeNarv);
        if (holding.contains(g.member.wrkId)) {
            ++outcome.skipped;
        } else {
            // The write guard is read again as each batch begins; closed, the run ends there.
            if (batches.beginMember())
                fib.CheckWriteAllowed(t);
            try {
                // One statement per member: a member the database refuses leaves nothing behind
                // and the others' entries stand.
                insert.exec(t, [&](const QString& name) -> QVariant {
                    if (name == u"WRK_ID")
                        return g.member.wrkId;
                    if (name == u"RODZAJ")
                        return entry.kind;
                    if (name == u"DATA_OD")
                        return platform::dateOrNull(entry.start);
                    if (name == u"UCHWALA_OD")
                        return platform::textOrNull(resolution);
                    if (name == u"DATAUCHWALY_OD")
                        return platform::dateOrNull(entry.resolutionDate);
                    if (name == u"UWAGI")
                        return platform::textOrNull(remarks);
                    if (name == u"ODWIESZ_WPISOWE")
                        return entry.entryFeeDue ? 1 : 0;
                    // The debts go in as amounts, exactly as computed.
                    if (name == u"DLUG")
                        return debts ? QVariant::fromValue(debts->first) : QVariant(QMetaType(QMetaType::QString));
                    return debts ? QVariant::fromValue(debts->second) : QVariant(QMetaType(QMetaType::QString));
                }, false);
                insert.finish();
                holding.insert(g.member.wrkId);
                ++outcome.added;
            } catch (const std::exception& e) {
                insert.finish();
                // A lost connection ends the run; the batch in hand is undone, the ones before stay.
                if (platform::stopsTheLoop(e))
                    throw;
                outcome.failedNumbers << g.member.number;
                // The member's message is shown with nothing of the run held.
                batches.commitInHand();
                if (failed)
                    failed(g, e);
            }
        }
        if (step)
            step(g, debts);
    }
    batches.commit();
    return outcome;
}

} // namespace member
