// The main window's member list on the national scale: 30,000 members in a local database
// (db/local/demo/fill) and 150,000 in the central one (db/central/demo/fill). The first page with its
// count, filtered by a surname prefix; the first and the tenth page of the whole list; a sort by
// surname (a title click on the page in a regional office, the list's own order in the national
// office). Each through the member list's query builder and dataset, and through a bare QSqlQuery of
// the same SQL with the same values; then the ratios and how the servers find the rows.
//
// Run it with a PostgreSQL server of scripts/servers.sh started (VOSTRIN_TEST_PG_* set). The central
// register is generated into a new database unless VOSTRIN_BENCH_CENTRAL_DB ("host:port/dbname")
// names one that holds it already.
#include "bench/support/BenchSupport.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "register/MemberList.h"

#include <QCollator>
#include <QCoreApplication>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

using platform::Dataset;
using namespace reg;

namespace {

// Measures what the member list's builder and dataset cost on top of plain Qt SQL, by timing the
// same statements along both paths on two registers. main connects the registers, describes each
// by a Side and registers the timed functions with a pointer to it. Both paths start from query()
// and read over the same connection, so the ratio leaves out differences of link or settings. The
// Sides and the connection objects behind them must live until the benchmarks have run. Ratios are
// worked out from the reporter's times afterwards, and the plans are read last.
struct Side {
    std::string name;
    Dataset* members = nullptr;
    // Holds the SQL dialect and the date, taken once at the start, so the statements stay the same
    // if a run passes midnight.
    MemberQueryContext context;
};

MemberQuery query(const Side& side, const QString& surname)
{
    MemberFilter filter;
    filter.leFiNazwisko = surname;
    return buildMemberQuery(filter, side.context);
}

// Pages and rows both count from 1: page 1 starts at row 1, page 10 at row 9 * PageSize + 1.
SqlStatement pageOf(const MemberQuery& q, int page)
{
    return q.pageStatement((page - 1) * PageSize + 1);
}

// ---- through the builder and the dataset ----

void oursFirstWithCount(benchmark::State& state, Side* side)
{
    const MemberQuery q = query(*side, QStringLiteral("KOW"));
    for (auto _ : state) {
        // A new state each round, so no count is carried over from the round before. The list
        // statement is asked for after countMemberSelection has filled it.
        MemberListState list;
        countMemberSelection(*side->members, q, list, false);
        openMemberStatement(*side->members, list.listStatement(q, true), true);
        side->members->fetchAll();
        // A prefix with too few members would give a short, cheap page whose time says nothing
        // about a full one.
        if (list.MemberCount < PageSize || side->members->rowCount() != PageSize)
            state.SkipWithError("too few members with the surname prefix");
    }
}

void oursPage(benchmark::State& state, Side* side, int page)
{
    const MemberQuery q = query(*side, {});
    for (auto _ : state) {
        openMemberStatement(*side->members, pageOf(q, page), true);
        side->members->fetchAll();
        if (side->members->rowCount() != PageSize)
            state.SkipWithError("short page");
    }
}

void oursSort(benchmark::State& state, Side* side, bool national)
{
    const MemberQuery q = query(*side, {});
    for (auto _ : state) {
        openMemberStatement(*side->members, pageOf(q, 1), true);
        // A regional title click sorts the page; the national list comes ordered by surname.
        if (!national)
            side->members->setSort({{QStringLiteral("NAZWISKO")}, {QStringLiteral("IMIONA")}});
        side->members->fetchAll();
        benchmark::DoNotOptimize(side->members->text(QStringLiteral("NAZWISKO")));
    }
    // The dataset is shared with this side's other benchmarks; a sort left on it could add work to
    // their page runs.
    side->members->setSort({});
}

// ---- bare queries of the same statements ----

QSqlDatabase bareConnection(const Side& side)
{
    // A QSqlDatabase is a handle, so the copy works on the very connection the dataset reads
    // through.
    return side.members->readTransaction().database();
}

// Reads to the end and returns the row count, which callers hold against PageSize;
// QSqlQuery::size() gives -1 with drivers that report no size. With names given, both name columns
// must be in the result, as indexOf answers -1 for a missing one.
int readAll(QSqlQuery& q, std::vector<std::pair<QString, QString>>* names = nullptr)
{
    const int columns = q.record().count();
    const int surname = q.record().indexOf(QStringLiteral("NAZWISKO"));
    const int first = q.record().indexOf(QStringLiteral("IMIONA"));
    int rows = 0;
    while (q.next()) {
        // Each value is asked for, since next() alone can leave the conversion to QVariant undone
        // and flatter the bare side.
        for (int i = 0; i < columns; ++i)
            benchmark::DoNotOptimize(q.value(i));
        if (names)
            names->emplace_back(q.value(surname).toString(), q.value(first).toString());
        ++rows;
    }
    return rows;
}

bool run(QSqlQuery& q, const SqlStatement& s)
{
    // Set before preparing, because Qt does not apply a changed precision policy to a query
    // already active.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return prepareStatement(q, s) && q.exec();
}

void bareFirstWithCount(benchmark::State& state, Side* side)
{
    const MemberQuery q = query(*side, QStringLiteral("KOW"));
    QSqlDatabase db = bareConnection(*side);
    for (auto _ : state) {
        QSqlQuery count(db);
        if (!run(count, q.countStatement()) || !count.next())
            state.SkipWithError("count failed");
        benchmark::DoNotOptimize(count.value(0).toInt());
        QSqlQuery page(db);
        if (!run(page, pageOf(q, 1)) || readAll(page) != PageSize)
            state.SkipWithError("page failed");
    }
}

void barePage(benchmark::State& state, Side* side, int page)
{
    const MemberQuery q = query(*side, {});
    QSqlDatabase db = bareConnection(*side);
    for (auto _ : state) {
        QSqlQuery rows(db);
        if (!run(rows, pageOf(q, page)) || readAll(rows) != PageSize)
            state.SkipWithError("page failed");
    }
}

void bareSort(benchmark::State& state, Side* side, bool national)
{
    const MemberQuery q = query(*side, {});
    QSqlDatabase db = bareConnection(*side);
    // Made once, outside the timing. In Polish order Ł stands between L and M, while by code point
    // (U+0141) it would follow Z (U+005A).
    QCollator polish(QLocale(QLocale::Polish, QLocale::Poland));
    for (auto _ : state) {
        QSqlQuery rows(db);
        std::vector<std::pair<QString, QString>> names;
        if (!run(rows, pageOf(q, 1)) || readAll(rows, &names) != PageSize)
            state.SkipWithError("page failed");
        if (!national)
            std::stable_sort(names.begin(), names.end(), [&](const auto& a, const auto& b) {
                // The first name decides only on equal surnames: for KOWAL JAN and KOWAL ANNA c is
                // 0, so ANNA comes first. Rows equal in both keep the server's order, as the sort
                // is stable.
                const int c = polish.compare(a.first, b.first);
                return c != 0 ? c < 0 : polish.compare(a.second, b.second) < 0;
            });
        benchmark::DoNotOptimize(names.front());
    }
}

// ---- plans ----

void centralPlan(QSqlDatabase db, const char* label, const SqlStatement& s)
{
    QSqlQuery q(db);
    // Plain EXPLAIN plans the statement without running it. With the values written in as
    // literals, the planner can weigh the actual prefix.
    if (!q.exec(QStringLiteral("explain ") + benchsupport::withLiterals(s))) {
        std::printf("EXPLAIN failed: %s\n", q.lastError().text().toUtf8().constData());
        return;
    }
    QStringList plan;
    while (q.next())
        plan << q.value(0).toString();
    std::printf("\ncentral, %s:\n%s\n", label, plan.join(u'\n').toUtf8().constData());
}

void centralRegister(data::Tdb& db)
{
    QString database = qEnvironmentVariable("VOSTRIN_BENCH_CENTRAL_DB");
    if (database.isEmpty()) {
        database = benchsupport::filledCentralDatabase(150000);
    }
    db.SetLogin(benchsupport::centralUser(), benchsupport::centralPassword(), database);
    db.Connect();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString fdb;
    // Declared before the Sides, whose dataset pointers lead into these two objects.
    data::TdmFib fib;
    data::Tdb central;
    Side local{"local", nullptr, {}};
    Side national{"central", nullptr, {}};
    try {
        std::printf("Local register of 30,000 members (made once, then kept in the build folder)...\n");
        fdb = benchsupport::cachedRegisterDatabase(30000);
        fib.Connect(fdb, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                          QStringLiteral("password=masterkey")});
        local.members = &fib[QStringLiteral("IBTWorkers")];
        local.context = {Dialect::Firebird, fib.ibdGalmo.queryValue(QStringLiteral("select SHORTNRPREFIX from DT_SYSTEM")).toString(),
                         QDate::currentDate()};
        centralRegister(central);
        national.members = &central[QStringLiteral("OraWorkers")];
        national.context = {Dialect::Postgres, QString(), QDate::currentDate()};
        // The columns once, as the list knows them after its first run.
        for (Side* side : {&local, &national})
            openMemberStatement(*side->members, pageOf(query(*side, {}), 1), false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // These texts go into the registered names, the time lookups and the printed rows. The later
    // test against kinds[0] compares pointers, which works because that loop walks this same
    // array.
    const char* const kinds[] = {"first page with count, surname KOW", "first page", "tenth page", "sort by surname"};
    for (Side* side : {&local, &national}) {
        const bool isNational = side == &national;
        // Names read side/path/kind, such as "local/ours/tenth page"; the lookup after the run
        // builds the same string, so change both together. Wall time is taken because waiting for
        // the PostgreSQL server does not count as this process's CPU time.
        auto add = [&](const char* kind, const std::string& path, auto fn) {
            benchmark::RegisterBenchmark((side->name + "/" + path + "/" + kind).c_str(), fn)
                ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
        };
        // The lambdas copy the side pointer, since the loop variable is gone by the time they run.
        add(kinds[0], "ours", [side](benchmark::State& s) { oursFirstWithCount(s, side); });
        add(kinds[0], "bare", [side](benchmark::State& s) { bareFirstWithCount(s, side); });
        add(kinds[1], "ours", [side](benchmark::State& s) { oursPage(s, side, 1); });
        add(kinds[1], "bare", [side](benchmark::State& s) { barePage(s, side, 1); });
        add(kinds[2], "ours", [side](benchmark::State& s) { oursPage(s, side, 10); });
        add(kinds[2], "bare", [side](benchmark::State& s) { barePage(s, side, 10); });
        add(kinds[3], "ours", [side, isNational](benchmark::State& s) { oursSort(s, side, isNational); });
        add(kinds[3], "bare", [side, isNational](benchmark::State& s) { bareSort(s, side, isNational); });
    }
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nBest wall time of 5 runs; ours = the member list's builder and dataset, bare = QSqlQuery of the same SQL.\n");
    for (const Side* side : {&local, &national}) {
        auto t = [&](const char* path, const char* kind) { return reporter.times[side->name + "/" + path + "/" + kind]; };
        // A kind without a bare time, for instance one left out by a benchmark filter, gets no
        // row, which also avoids dividing by 0. With 18 ms ours and 12 ms bare the ratio is 1.50,
        // just on the goal. Goals are only printed and do not change the exit code.
        for (const char* kind : kinds)
            if (t("bare", kind) > 0)
                std::printf("%-8s %-36s ours %8.2f ms  bare %8.2f ms  ours/bare %.2f%s\n", side->name.c_str(), kind,
                            t("ours", kind), t("bare", kind), t("ours", kind) / t("bare", kind),
                            kind == kinds[0] ? " (goal within 1.50)" : "");
        if (t("ours", kinds[1]) > 0)
            std::printf("%-8s tenth page / first page (ours) %.2f (goal within 2.00)\n", side->name.c_str(),
                        t("ours", kinds[2]) / t("ours", kinds[1]));
    }

    const MemberQuery centralKow = query(national, QStringLiteral("KOW"));
    QSqlDatabase centralDb = bareConnection(national);
    centralPlan(centralDb, "first page, surname KOW", pageOf(centralKow, 1));
    centralPlan(centralDb, "count, surname KOW", centralKow.countStatement());
    centralPlan(centralDb, "tenth page", pageOf(query(national, {}), 10));
    const MemberQuery localKow = query(local, QStringLiteral("KOW"));
    const MemberQuery localAll = query(local, {});
    // The local plans are given the database path, not this connection, which is closed first.
    // Nothing may read through local.members from here on.
    fib.Disconnect();
    benchsupport::localPlan(fdb, "first page, surname KOW", pageOf(localKow, 1));
    benchsupport::localPlan(fdb, "count, surname KOW", localKow.countStatement());
    benchsupport::localPlan(fdb, "tenth page", pageOf(localAll, 10));
    return 0;
}
