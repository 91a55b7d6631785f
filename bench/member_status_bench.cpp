// The member status runs over large selections of the 30,000-member generated register, each
// against the same work done as bare set-based SQL in the same run:
//  - a list operation admitting 5,000 candidates (every one covered by his balances), through the
//    list operation's run and as one bound UPDATE over the selection;
//  - a group suspension of 10,000 members, through the group entry's grouped read and per-member
//    inserts and as one INSERT ... SELECT computing the same debts;
//  - RecalcLocalLimits and RecalcDebts, through the functions the registered commands run and as
//    their statements run bare in one transaction.
// The database is put back before every measured run (outside the timing), so that both sides do
// the whole work each time. Prints the ratios and how much the process grew over each group run.
//
// Run it as scripts/bench member_status_bench (no server needed: the register is embedded).
#include "bench/support/BenchSupport.h"
#include "app/Settings.h"
#include "data/TdmFib.h"
#include "finance/Balances.h"
#include "member/FeeChecks.h"
#include "member/GroupSuspension.h"
#include "member/ListOperation.h"
#include "platform/DbConnection.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Sets the program's own member status runs against set-based SQL on one copy of the register,
// held with its member ranges in a Register. prepare() has to come first: it picks the ranges,
// gives the candidates their balances and saves the states that the suspension runs are reset to.
// Each benchmark function then repeats a reset with the clock stopped and a measured run. The
// admission and suspension functions finally count the stored rows, so a run that wrote too little
// shows as an error and not as a good time.
constexpr int registerMembers = 30000;
constexpr int candidates = 5000;
constexpr int suspended = 10000;

// Fixed dates keep the chosen fees and the computed debts the same on whatever day the bench runs.
const QDate Today(2026, 3, 15);
const QDate AdmissionDate(2026, 4, 1);
const QDate ResolutionDate(2026, 3, 10);
const QDate SuspensionStart(2026, 3, 16);
// Marks the admitted members: the reset clears nruchwaly and admitted() looks for this value.
const QString Resolution = u"7/P/2026"_s;
// Together with kind 3 and the start date this identifies the group's entries. The reset deletes
// by these three, so an entry of the register's own that matched them would go too.
const QString Remark = u"Grupowe zawieszenie (pomiar)"_s;

struct Register {
    data::TdmFib fib;
    // Both ends belong to the range, as the SQL uses between.
    int candidateFrom = 0, candidateTo = 0;   // wrk_id range of the candidates
    int suspendedFrom = 0, suspendedTo = 0;   // wrk_id range of the group suspension
    // Yearly fees for the year of SuspensionStart, read once in prepare().
    int feeRelv = 0, feeNarv = 0;
    // The largest growth in kB over the repetitions of the program's own runs. Starting from 0, a
    // run after which the process shrank leaves it unchanged.
    long growthAdmission = 0, growthSuspension = 0;

    platform::Transaction& tx() { return fib.ibTransInsert(); }
    platform::SqlStatement range(int from, int to) const
    {
        // The text is embedded in larger statements, so its two values must be bound exactly where
        // the text stands among the other placeholders.
        return {u"select w.wrk_id from workers w where w.wrk_id between ? and ?"_s, {from, to}};
    }
    platform::SqlStatement candidateKeys() const { return range(candidateFrom, candidateTo); }
    platform::SqlStatement suspensionKeys() const { return range(suspendedFrom, suspendedTo); }
};

void check(QSqlQuery& q, bool ok)
{
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString() + "\n" + q.lastQuery().toStdString());
}

// Ends whichever of the two transactions is open, so that the next step starts a new one. A
// transaction left open would also keep Firebird from collecting old row versions.
void commitAll(Register& r)
{
    for (platform::Transaction* t : {&r.fib.ibTransInsert(), &r.fib.ibTrans()})
        if (t->inTransaction())
            t->commit();
}

// Runs the statements in one transaction of the writing connection, bare.
void runBare(Register& r, const QList<std::pair<QString, QVariantList>>& statements)
{
    platform::Transaction& t = r.tx();
    t.start();
    for (const auto& [sql, binds] : statements) {
        QSqlQuery q(t.database());
        check(q, q.prepare(sql));
        for (const QVariant& v : binds)
            q.addBindValue(v);
        check(q, q.exec());
        // A select is read to its end, so that its work is really done before the commit; other
        // statements skip the loop.
        while (q.isSelect() && q.next()) {
        }
    }
    t.commit();
}

// --- the list admission

// The candidates back as candidates, before each measured run.
void resetCandidates(benchmark::State& state, Register& r)
{
    state.PauseTiming();
    // Both runs admit members in state 9 only, so without this the second repetition would find
    // nobody to admit. Clearing nruchwaly keeps admitted() from counting the run before.
    runBare(r, {{u"update workers set stan = 9, nruchwaly = null, dataprzyjecia = null, datauchwaly = null "
                 "where wrk_id between ? and ?"_s,
                 {r.candidateFrom, r.candidateTo}}});
    commitAll(r);
    state.ResumeTiming();
}

// Counts what is stored, independently of what the run reported. The bare UPDATE does not write
// stan itself, so this reaches the full number only if the database moves stan to 1 on its own.
int admitted(Register& r)
{
    const int n = r.tx().queryValue(platform::SqlStatement{u"select count(*) from workers where wrk_id between ? and ? "
                                                           "and stan = 1 and nruchwaly = ?"_s,
                                                           {r.candidateFrom, r.candidateTo, Resolution}})
                      .toInt();
    commitAll(r);
    return n;
}

void admissionThroughListOperation(benchmark::State& state, Register* r)
{
    member::ListOperation op;
    op.kind = member::ListOperation::Admission;
    op.resolution = Resolution;
    op.resolutionDate = ResolutionDate;
    op.date = AdmissionDate;
    for (auto _ : state) {
        resetCandidates(state, *r);
        const long before = benchsupport::residentKb();
        // Built inside the timed part, so making the fee reader counts as part of the operation.
        const member::FeeCheckContext context{r->fib, r->fib.ibTransInsert(), app::feeReaderOn(r->fib.ibdGalmo), Today, 300};
        const member::ListRunOutcome outcome = member::ExecuteListOperation(context, r->candidateKeys(), op);
        r->growthAdmission = std::max(r->growthAdmission, benchsupport::residentKb() - before);
        if (outcome.written != candidates)
            state.SkipWithError("not every candidate was admitted");
    }
    if (admitted(*r) != candidates)
        state.SkipWithError("the admissions are not stored");
}

void admissionBare(benchmark::State& state, Register* r)
{
    for (auto _ : state) {
        resetCandidates(state, *r);
        // The year's fees and the payment factor, read once as a hand-written run would.
        QSqlQuery fees(r->tx().database());
        r->tx().start();
        // rdb$database has exactly one row, so the four subqueries arrive together in one. A year
        // without a fee gives null, and the comparisons below then hold for nobody.
        check(fees, fees.exec(u"select (select val from skladki_relv where rok = %1), (select val from skladki_narv where "
                              "rok = %1), (select val from skladki_ubezp where rok = %1), (select first 1 "
                              "coalesce(wplaty_konieczne, 0) from dt_system) from rdb$database"_s.arg(AdmissionDate.year())));
        check(fees, fees.next());
        const QVariant regional = fees.value(0), national = fees.value(1), insurance = fees.value(2), factor = fees.value(3);
        // Closes the cursor before its transaction is committed.
        fees.finish();
        r->tx().commit();
        const auto keys = r->candidateKeys();
        // A candidate passes with a nonzero transgr, or when both balances suffice: the national
        // one for (fee + insurance) * factor, with insurance dropped if a valid policy runs past
        // Today, and twice the regional one for fee * factor. With factor 1 and a regional fee of
        // 400, a balance of 200 is enough, as 200 * 2 >= 400. A missing balance compares as null
        // and fails. Members in other states get the resolution without an admission date. The
        // values follow the order of the placeholders, with the range's own in between.
        runBare(*r, {{u"update workers w set w.datauchwaly = ?, w.dataprzyjecia = ?, w.nruchwaly = ? where w.wrk_id in ("_s
                          + keys.sql
                          + u") and w.stan = 9 and (coalesce(w.transgr, 0) <> 0 or ("
                            "(select s.kwota from saldo_narv s where s.wrk_id = w.wrk_id) >= (? + ? * iif(exists("
                            "select 1 from ubezp u where u.ind = '1' and u.wrk_id = w.wrk_id and u.valid = '1' and "
                            "u.okres_do > ?), 0, 1)) * ? and (select s.kwota from saldo s where s.wrk_id = w.wrk_id) * 2 "
                            ">= ? * ?))"_s,
                      QVariantList{ResolutionDate, AdmissionDate, Resolution} + keys.binds
                          + QVariantList{national, insurance, Today, factor, regional, factor}},
                     {u"update workers w set w.datauchwaly = ?, w.nruchwaly = ? where w.wrk_id in ("_s + keys.sql
                          + u") and w.stan <> 9"_s,
                      QVariantList{ResolutionDate, Resolution} + keys.binds}});
    }
    if (admitted(*r) != candidates)
        state.SkipWithError("the admissions are not stored");
}

// --- the group suspension

// The group's entries removed and the members' states back as they were, before each measured run.
void resetSuspensions(benchmark::State& state, Register& r)
{
    state.PauseTiming();
    // The entries must go, as the bare insert passes over a member who already has one of this
    // kind and start. The states must return too, because the debt formula depends on stan: a
    // member left suspended would have his old debt copied instead of computed.
    runBare(r, {{u"delete from zawiesz where rodzaj = 3 and data_od = ? and uwagi = ?"_s, {SuspensionStart, Remark}},
                {u"merge into workers w using bench_state b on w.wrk_id = b.wrk_id when matched then update set "
                 "w.stan = b.stan, w.datazaw_od = b.datazaw_od, w.datazaw_do = b.datazaw_do"_s,
                 {}}});
    // The deleted versions are collected now, not inside the next measured run.
    runBare(r, {{u"select count(*) from zawiesz"_s, {}}});
    commitAll(r);
    state.ResumeTiming();
}

int groupEntries(Register& r)
{
    const int n = r.tx().queryValue(platform::SqlStatement{u"select count(*) from zawiesz where rodzaj = 3 and data_od = ? "
                                                           "and uwagi = ?"_s,
                                                           {SuspensionStart, Remark}})
                      .toInt();
    commitAll(r);
    return n;
}

void suspensionThroughGroupEntry(benchmark::State& state, Register* r)
{
    member::NewSuspensionEntry entry;
    // Must stay the same as the 3 written into the SQL of the reset, the count and the bare
    // insert.
    entry.kind = 3;
    entry.start = SuspensionStart;
    entry.resolution = Resolution;
    entry.resolutionDate = ResolutionDate;
    entry.remarks = Remark;
    entry.entryFeeDue = true;
    for (auto _ : state) {
        resetSuspensions(state, *r);
        const long before = benchsupport::residentKb();
        const QList<member::GroupMember> members = member::ReadGroupMembers(r->fib.ibTrans(), r->suspensionKeys());
        const member::GroupEntryOutcome outcome = member::AddGroupEntry(r->fib, members, entry, r->feeRelv, r->feeNarv);
        r->growthSuspension = std::max(r->growthSuspension, benchsupport::residentKb() - before);
        if (outcome.added != suspended)
            state.SkipWithError("not every member got his entry");
        // Inside the timing on purpose: the bare side's commit is timed as well.
        commitAll(*r);
    }
    if (groupEntries(*r) != suspended)
        state.SkipWithError("the entries are not stored");
}

// The last paid period of a kind, with the group entry's fallback to the member's own dates.
QString lastPaid(const char* table, const char* kinds, const char* validity)
{
    // max() over no rows is null, so a member without a valid payment of these kinds falls through
    // to his own dates: dataprzyjecia in state 9, otherwise the column named by validity.
    return u"coalesce((select cast(max(p.okres_do) as date) from %1 p where p.wrk_id = w.wrk_id and p.valid = '1' "
           "and p.rodzaj in (%2)), iif(w.stan = 9, cast(w.dataprzyjecia as date), cast(w.%3 as date)))"_s
        .arg(QLatin1StringView(table), QLatin1StringView(kinds), QLatin1StringView(validity));
}

void suspensionBare(benchmark::State& state, Register* r)
{
    // The debt: whole months from the last paid period to the day before the start, times a
    // twelfth of the yearly fee; a suspended member keeps the debts of his latest valid entry.
    const QString latest = u"(select %1 from zawiesz l where l.id = (select max(m.id) from zawiesz m where m.wrk_id = "
                           "w.wrk_id and m.valid = '1'))"_s;
    // Firebird counts changes of month here, not elapsed days: from 31 December 2025 to 15 March
    // 2026 gives 3. With a yearly fee of 240 the debt is 3 * 20 = 60.
    const QString months = u"datediff(month from %1 to cast(? as date))"_s;
    const auto keys = r->suspensionKeys();
    // One row per member of the range, with the regional debt in dlug and the national one in
    // dlug_k. State 1 computes the debt, states 2 to 4 copy it from the valid entry with the
    // highest id, and other states get null, as the case has no else. The generator is outside
    // transaction control, so ids keep rising from run to run even though the entries are deleted.
    const QString sql =
        u"insert into zawiesz (id, wrk_id, rodzaj, data_od, uchwala_od, datauchwaly_od, data_do, uchwala_do, "
        "datauchwaly_do, uwagi, odwiesz_wpisowe, dlug, dlug_k) select gen_id(ID_ZAW, 1), w.wrk_id, 3, ?, ?, ?, "
        "'2002-12-31', null, '2002-12-31', ?, 1, "
        "case when w.stan = 1 then "_s
        + months.arg(lastPaid("wplaty", "2, 5", "datawaznosci")) + u" * ? when w.stan between 2 and 4 then "_s
        + latest.arg(u"l.dlug"_s) + u" end, case when w.stan = 1 then "_s
        + months.arg(lastPaid("wplaty_narv", "3, 6", "datawaznosci_ubezp")) + u" * ? when w.stan between 2 and 4 then "_s
        + latest.arg(u"l.dlug_k"_s) + u" end from workers w where w.wrk_id in ("_s + keys.sql
        + u") and not exists (select 1 from zawiesz d where d.wrk_id = w.wrk_id and d.rodzaj = 3 and d.data_od = ?) "
          "order by w.nr_ident, w.wrk_id"_s;
    const QDate reference = SuspensionStart.addDays(-1);
    for (auto _ : state) {
        resetSuspensions(state, *r);
        // The reference date and the monthly fee appear twice, once for each debt; the closing
        // start date belongs to the not exists test. The fees are integers, so the division drops
        // the remainder: 250 / 12 gives 20.
        runBare(*r, {{sql, QVariantList{SuspensionStart, Resolution, ResolutionDate, Remark, reference, r->feeRelv / 12,
                                        reference, r->feeNarv / 12}
                               + keys.binds + QVariantList{SuspensionStart}}});
    }
    if (groupEntries(*r) != suspended)
        state.SkipWithError("the entries are not stored");
}

// --- the recomputations

const QString Stale = u"update locallimits set nadpl = null, nadpl_k = null, saldo = null, saldo_k = null, dlug = null, "
                      "dlug_k = null, internet = 0"_s;

// Empties the computed columns in every row, so that no iteration starts from the results of the
// one before.
void makeStale(benchmark::State& state, Register& r)
{
    state.PauseTiming();
    runBare(r, {{Stale, {}}});
    state.ResumeTiming();
}

void recalcThroughCommands(benchmark::State& state, Register* r, bool debts)
{
    for (auto _ : state) {
        makeStale(state, *r);
        if (debts)
            finance::RecalcDebts(r->tx(), finance::Office::Regional);
        else
            finance::RecalcLocalLimits(r->tx(), finance::Office::Regional);
    }
}

void recalcBare(benchmark::State& state, Register* r, bool debts)
{
    // The SQL is taken from finance itself, so a change to the statements there reaches this side
    // as well. It is gathered before the loop and its making is not timed.
    const QStringList statements = debts ? finance::DebtStatements(finance::Office::Regional)
                                         : finance::LocalLimitsStatements(finance::Office::Regional);
    QList<std::pair<QString, QVariantList>> bare;
    for (const QString& sql : statements)
        bare.append({sql, {}});
    for (auto _ : state) {
        makeStale(state, *r);
        runBare(*r, bare);
    }
}

void prepare(Register& r)
{
    // The bench works on a copy, since the steps below change balances, settings and even the
    // schema.
    r.fib.Connect(benchsupport::registerCopy(registerMembers),
                  {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password=masterkey"_s});
    platform::Transaction& t = r.tx();
    // The first 5,000 members become covered candidates, the next 10,000 are suspended as a group.
    QList<int> ids;
    {
        QSqlQuery q(t.database());
        t.start();
        check(q, q.exec(u"select first %1 wrk_id from workers order by wrk_id"_s.arg(candidates + suspended)));
        while (q.next())
            ids.append(q.value(0).toInt());
        q.finish();
        t.commit();
    }
    if (ids.size() < candidates + suspended)
        throw std::runtime_error("the register is too small");
    // The ids were read in ascending order, so positions 0 to 4,999 are the candidates and 5,000
    // to 14,999 the group. Gaps in the numbering do no harm, because both ends of a range are ids
    // that exist.
    r.candidateFrom = ids.first();
    r.candidateTo = ids.at(candidates - 1);
    r.suspendedFrom = ids.at(candidates);
    r.suspendedTo = ids.last();
    // Balances of 5,000 with a factor of 1 are meant to cover the year's fees for each candidate.
    // An update creates no rows, so the members need their balance rows already.
    runBare(r, {{u"update saldo set kwota = 5000 where wrk_id between ? and ?"_s, {r.candidateFrom, r.candidateTo}},
                {u"update saldo_narv set kwota = 5000 where wrk_id between ? and ?"_s, {r.candidateFrom, r.candidateTo}},
                {u"update dt_system set wplaty_konieczne = 1"_s, {}}});
    // Created in a transaction of its own, because Firebird lets a new table be used only after
    // the commit.
    runBare(r, {{u"create table bench_state (wrk_id integer not null primary key, stan smallint, datazaw_od timestamp, "
                 "datazaw_do timestamp)"_s,
                 {}}});
    // Taken before any suspension has run; the reset merges these values back.
    runBare(r, {{u"insert into bench_state select wrk_id, stan, datazaw_od, datazaw_do from workers where wrk_id between ? "
                 "and ?"_s,
                 {r.suspendedFrom, r.suspendedTo}}});
    // A year missing from the fee tables would read as 0 and make the computed debts 0.
    r.feeRelv = t.queryValue(u"select val from skladki_relv where rok = %1"_s.arg(SuspensionStart.year())).toInt();
    r.feeNarv = t.queryValue(u"select val from skladki_narv where rok = %1"_s.arg(SuspensionStart.year())).toInt();
    commitAll(r);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Register r;
    try {
        prepare(r);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The number of iterations is fixed, as the library would otherwise add rounds until it had
    // timed long enough, each with an untimed reset of thousands of rows.
    const auto reg = [](const char* name, auto fn, Register* target, int iterations) {
        benchmark::RegisterBenchmark(name, fn, target)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations)->Repetitions(3);
    };
    reg("admission/bare update", admissionBare, &r, 1);
    reg("admission/list operation", admissionThroughListOperation, &r, 1);
    reg("suspension/bare insert select", suspensionBare, &r, 1);
    reg("suspension/group entry", suspensionThroughGroupEntry, &r, 1);
    for (const bool debts : {false, true}) {
        const std::string what = debts ? "RecalcDebts" : "RecalcLocalLimits";
        // Registered directly, because these functions take the extra debts flag. The names must
        // match those given to reporter.ratio() below.
        benchmark::RegisterBenchmark((what + "/bare statements").c_str(), recalcBare, &r, debts)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
        benchmark::RegisterBenchmark((what + "/command").c_str(), recalcThroughCommands, &r, debts)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
    }
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The first name is divided by the second: 900 ms against 400 ms prints 2.25, within the goal
    // of 3.00. A missed goal is only printed, and the exit code stays 0.
    std::printf("List admission of %d candidates: list operation / bare update = %.2f (goal within 3.00)\n", candidates,
                reporter.ratio("admission/list operation", "admission/bare update"));
    std::printf("Group suspension of %d members: group entry / bare insert = %.2f (goal within 3.00)\n", suspended,
                reporter.ratio("suspension/group entry", "suspension/bare insert select"));
    std::printf("RecalcLocalLimits over %d members: command / bare = %.2f (goal within 1.50)\n", registerMembers,
                reporter.ratio("RecalcLocalLimits/command", "RecalcLocalLimits/bare statements"));
    std::printf("RecalcDebts over %d members: command / bare = %.2f (goal within 1.50)\n", registerMembers,
                reporter.ratio("RecalcDebts/command", "RecalcDebts/bare statements"));
    std::printf("Resident growth over a run: admission %ld kB, group suspension %ld kB\n", r.growthAdmission,
                r.growthSuspension);
    return 0;
}
