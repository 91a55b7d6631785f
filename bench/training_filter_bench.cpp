// The training filter of the member list on a register of 30,000 members, each with three training
// entries from a catalogue of 60 trainings: the first page of the filtered list with its count and
// the sum of the listed members' entries, for "invited to at least one training" and for "invited
// to all trainings" of a period. Each through the filter's statements with the member list's query
// builder and dataset, and through bare QSqlQuery runs of the same SQL with the same values; then
// the ratios and how Firebird finds the rows.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "records/RecordLogic.h"
#include "records/TrainingCatalogue.h"
#include "register/MemberList.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using platform::Dataset;
using namespace reg;

namespace {

struct Bench {
    data::TdmFib* fib = nullptr;
    MemberQueryContext context;
};

records::TrainingFilterState period(bool all)
{
    // Invited, in the second half of last year: a quarter of the catalogue.
    records::TrainingFilterState s;
    const int year = QDate::currentDate().year() - 1;
    s.period = true;
    s.from = QDate(year, 7, 1);
    s.to = QDate(year, 12, 31);
    s.marks = {records::Mark::Ticked, records::Mark::Grey, records::Mark::Grey};
    s.all = {all, false, false};
    return s;
}

// The filter's own work at OK: the catalogue count, the member list's count and first page with the
// filter, and the sum over the listed members.
void ours(benchmark::State& state, Bench* b, bool all)
{
    Dataset& members = (*b->fib)[QStringLiteral("IBTWorkers")];
    platform::Transaction& tx = b->fib->ibTrans();
    for (auto _ : state) {
        const records::TrainingFilter filter(period(all));
        const int trainings = records::queryStatementValue(tx, filter.catalogueCount()).toInt();
        const MemberQuery q = buildMemberQuery({}, b->context, {}, filter.memberCondition(trainings));
        MemberListState list;
        countMemberSelection(members, q, list, true);
        openMemberStatement(members, list.listStatement(q, true), true);
        members.fetchAll();
        benchmark::DoNotOptimize(records::queryStatementValue(tx, filter.sumStatement(q.memberKeysStatement(), trainings)));
        if (members.rowCount() == 0)
            state.SkipWithError("nobody passes the filter");
    }
}

QVariant bareValue(QSqlDatabase db, const SqlStatement& s)
{
    QSqlQuery q(db);
    if (!prepareStatement(q, s) || !q.exec() || !q.next())
        return {};
    return q.value(0);
}

void bare(benchmark::State& state, Bench* b, bool all)
{
    // The same statements, composed once: only the database's work is timed.
    QSqlDatabase db = (*b->fib)[QStringLiteral("IBTWorkers")].readTransaction().database();
    const records::TrainingFilter filter(period(all));
    const int trainings = bareValue(db, filter.catalogueCount()).toInt();
    const MemberQuery q = buildMemberQuery({}, b->context, {}, filter.memberCondition(trainings));
    const SqlStatement sum = filter.sumStatement(q.memberKeysStatement(), trainings);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bareValue(db, filter.catalogueCount()));
        benchmark::DoNotOptimize(bareValue(db, q.countStatement()));
        QSqlQuery page(db);
        page.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!prepareStatement(page, q.pageStatement(1)) || !page.exec() || benchsupport::readAllValues(page) == 0)
            state.SkipWithError("page failed");
        benchmark::DoNotOptimize(bareValue(db, sum));
    }
}

// The generated register with its trainings replaced: 60 catalogue trainings over the last two
// years and three entries a member.
QString registerWithTrainings()
{
    const QString fdb = benchsupport::registerCopy(30000);
    data::TdmFib fib;
    fib.Connect(fdb, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey")});
    platform::Transaction& tx = fib.ibTransInsert();
    tx.exec(QStringLiteral("DELETE FROM SZKOL"));
    tx.exec(QStringLiteral("DELETE FROM DT_SZKOL"));
    const QDate start(QDate::currentDate().year() - 2, 1, 1);
    const char* const organisers[] = {"Izba QEV", "Politechnika", "Stowarzyszenie Inżynierów"};
    for (int i = 0; i < 60; ++i)
        tx.exec(QStringLiteral("INSERT INTO DT_SZKOL (ID, DATA, ORGANIZATOR, OPIS) VALUES (:ID, :DATA, :ORG, :OPIS)"),
                {{QStringLiteral("ID"), 1000 + i},
                 {QStringLiteral("DATA"), start.addDays(i * 12).startOfDay()},
                 {QStringLiteral("ORG"), QString::fromUtf8(organisers[i % 3])},
                 {QStringLiteral("OPIS"), QStringLiteral("Szkolenie %1").arg(i + 1)}});
    tx.exec(QStringLiteral(
        "INSERT INTO SZKOL (ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) "
        "SELECT 1000 + MOD(W.WRK_ID * 7 + K.N * 19, 60), W.WRK_ID, CASE WHEN MOD(W.WRK_ID + K.N, 4) < 3 THEN 1 ELSE 0 END, "
        "MOD(W.WRK_ID + K.N, 2), MOD(W.WRK_ID + K.N, 3) / 2 FROM WORKERS W CROSS JOIN "
        "(SELECT 0 AS N FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE) K"));
    // Members invited to every training of the period: 50 of them.
    tx.exec(QStringLiteral("INSERT INTO SZKOL (ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) SELECT D.ID, W.WRK_ID, 1, 1, 0 "
                           "FROM DT_SZKOL D CROSS JOIN (SELECT FIRST 50 WRK_ID FROM WORKERS ORDER BY WRK_ID) W"));
    tx.exec(QStringLiteral("SET STATISTICS INDEX FK_SZKOL_WORKERS"));
    fib.Disconnect();
    return fdb;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString fdb;
    data::TdmFib fib;
    Bench b;
    try {
        std::printf("Local register of 30,000 members (made once, then kept in the build folder), "
                    "with 60 trainings and three entries a member...\n");
        fdb = registerWithTrainings();
        fib.Connect(fdb, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey")});
        b.fib = &fib;
        b.context = {Dialect::Firebird, fib.ibdGalmo.queryValue(QStringLiteral("select SHORTNRPREFIX from DT_SYSTEM")).toString(),
                     QDate::currentDate()};
        openMemberStatement(fib[QStringLiteral("IBTWorkers")], buildMemberQuery({}, b.context).pageStatement(1), false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    const char* const kinds[] = {"invited to at least one", "invited to all of a period"};
    for (int k = 0; k < 2; ++k) {
        const bool all = k == 1;
        benchmark::RegisterBenchmark((std::string("ours/") + kinds[k]).c_str(),
                                     [&b, all](benchmark::State& s) { ours(s, &b, all); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
        benchmark::RegisterBenchmark((std::string("bare/") + kinds[k]).c_str(),
                                     [&b, all](benchmark::State& s) { bare(s, &b, all); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    }
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nBest wall time of 5 runs of the catalogue count, the list's count and first page, and the sum;\n"
                "ours = the filter's statements through the member list's builder and dataset, bare = QSqlQuery of the same SQL.\n");
    for (const char* kind : kinds) {
        const double o = reporter.times[std::string("ours/") + kind], r = reporter.times[std::string("bare/") + kind];
        if (r > 0)
            std::printf("%-28s ours %8.2f ms  bare %8.2f ms  ours/bare %.2f (goal within 1.50)\n", kind, o, r, o / r);
    }

    std::vector<std::pair<std::string, SqlStatement>> plans;
    for (int k = 0; k < 2; ++k) {
        const records::TrainingFilter filter(period(k == 1));
        const int trainings = records::queryStatementValue(fib.ibTrans(), filter.catalogueCount()).toInt();
        const MemberQuery q = buildMemberQuery({}, b.context, {}, filter.memberCondition(trainings));
        plans.emplace_back(std::string("first page, ") + kinds[k], q.pageStatement(1));
        plans.emplace_back(std::string("sum, ") + kinds[k], filter.sumStatement(q.memberKeysStatement(), trainings));
    }
    fib.Disconnect();
    for (const auto& [label, statement] : plans)
        benchsupport::localPlan(fdb, label.c_str(), statement);
    return 0;
}
