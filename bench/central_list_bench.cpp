// The national office's member list: 150,000 members of 16 chambers in the central schema. Opens
// the list's first page with its count, filtered by a surname prefix and by a chamber, through the
// central data module and through a bare QSqlQuery running the same SQL, and prints the ratio of
// the two and how the server finds the rows (EXPLAIN).
//
// Run it with the servers of scripts/test started, e.g.:
//   . scripts/servers.sh; start_postgres /tmp/b; load_central_template .; build/bench/central_list_bench
#include "bench/support/BenchSupport.h"
#include "data/Tdb.h"
#include "platform/DbSql.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Used in the progress message alone. The number of rows comes from the literal 150000 in Fill's
// generate_series, so the two have to change together.
constexpr int memberCount = 150000;
// Serves both as the limit of the page query and as the row count each pass must return.
constexpr int pageSize = 50;

// One INSERT ... SELECT: chambers with their short names, members spread over them with surnames
// and first names drawn from lists of common Polish ones, and their limits.
const char* const Fill[] = {
    "insert into dt_izby (relv_id, skrot, nazwa) select substr('123456789ABCDEFG', i, 1), "
    "(array['DOS','KUP','LBL','LBS','LOD','MAP','MAZ','OPL','PDK','PDL','POM','SLK','SWK','WAM','WKP','ZAP'])[i], "
    "'Izba ' || i from generate_series(1, 16) i",
    "delete from dt_stan",
    "insert into dt_stan values (1, 'czynny'), (2, 'zawieszony'), (5, 'skreślony'), (9, 'kandydat')",
    "insert into workers (wrk_id, relv_id, nr_ident, pesel, nazwisko, imiona, miasto, stan, dataprzyjecia, "
    "datawaznosci) "
    "select g, substr('123456789ABCDEFG', 1 + g % 16, 1), "
    "(array['DOS','KUP','LBL','LBS','LOD','MAP','MAZ','OPL','PDK','PDL','POM','SLK','SWK','WAM','WKP','ZAP'])[1 + g % 16]"
    " || '/BO/' || lpad((g / 16)::text, 4, '0') || '/' || lpad((g % 100)::text, 2, '0'), "
    "lpad(((g * 7919) % 100000000000)::text, 11, '0'), "
    "(array['Nowak','Kowalski','Wiśniewski','Wójcik','Kowalczyk','Kamiński','Lewandowski','Zieliński',"
    "'Szymański','Woźniak','Dąbrowski','Kozłowski','Jankowski','Mazur','Kwiatkowski','Wojciechowski',"
    "'Krawczyk','Kaczmarek','Piotrowski','Grabowski','Zając','Pawłowski','Michalski','Król','Wieczorek',"
    "'Jabłoński','Wróbel','Nowakowski','Majewski','Olszewski','Stępień','Malinowski','Jaworski','Adamczyk',"
    "'Dudek','Nowicki','Pawlak','Górski','Witkowski','Walczak','Sikora','Baran','Rutkowski','Michalak',"
    "'Szewczyk','Ostrowski','Tomaszewski','Pietrzak','Marciniak','Wróblewski','Zalewski','Jakubowski',"
    "'Jasiński','Zawadzki','Sadowski','Bąk','Chmielewski','Włodarczyk','Borkowski','Czarnecki','Sawicki',"
    "'Sokołowski','Urbański','Kubiak','Maciejewski','Szczepański','Kucharski','Wilk','Kalinowski','Lis',"
    "'Mazurek','Wysocki','Adamski','Kaźmierczak','Wasilewski','Sobczak','Czerwiński','Andrzejewski',"
    "'Cieślak','Głowacki','Zakrzewski','Kołodziej','Sikorski','Krajewski','Gajewski','Szymczak','Szulc',"
    "'Baranowski','Laskowski','Brzeziński','Makowski','Ziółkowski','Przybylski','Łukasik','Żak','Żukowski'])"
    "[1 + (g * 31) % 96], "
    "(array['Jan','Anna','Piotr','Katarzyna','Krzysztof','Małgorzata','Andrzej','Agnieszka','Tomasz','Barbara',"
    "'Paweł','Ewa','Michał','Joanna','Marcin','Magdalena','Łukasz','Zofia','Grzegorz','Elżbieta'])[1 + g % 20], "
    "(array['Warszawa','Kraków','Łódź','Wrocław','Poznań','Gdańsk','Szczecin','Lublin','Białystok','Katowice'])"
    "[1 + g % 10], case when g % 13 = 0 then 5 when g % 17 = 0 then 9 else 1 end, "
    "timestamp '1995-01-01' + (g % 9000) * interval '1 day', timestamp '2024-01-01' + (g % 700) * interval '1 day' "
    "from generate_series(1, 150000) g",
    "insert into locallimits (wrk_id, relv_id, saldo, saldo_k) select wrk_id, relv_id, (wrk_id % 500) - 250, "
    "(wrk_id % 300) - 150 from workers",
    "analyze",
};

// One case to measure. The condition is spliced into the middle of a where clause, so it has to
// start with its own "and". The label becomes part of the benchmark names and so of the keys the
// times are looked up by.
struct Filter {
    const char* label;
    QString condition;
};

// The member query as the member list composes it on the central schema: the module's select, its
// limits, the filter; counted once, then its first page ordered by surname.
QString unpaged(const Filter& f)
{
    // The select must end inside its from clause, because the text added here goes on with ",
    // locallimits l where". The arg() call binds to the second literal only, so a percent sign in
    // the module's select is not taken for a placeholder.
    return data::Tdb::MemberSelect()
        + QStringLiteral(", locallimits l where WORKERS_.NR_IDENT is not null %1 and l.wrk_id = WORKERS_.wrk_id "
                         "and WORKERS_.relv_id = l.relv_id ")
              .arg(f.condition);
}
QString countSql(const Filter& f)
{
    const QString s = unpaged(f);
    // Swaps the select list for count(*) by cutting at the first lowercase "from ". The search is
    // case sensitive and takes the first match, so a subquery inside the select list would move
    // the cut to the wrong place.
    return QStringLiteral("select count(*) ") + s.mid(s.indexOf(QStringLiteral("from ")));
}
QString pageSql(const Filter& f)
{
    // Here too arg() touches only the last literal, which leaves the % of a pattern such as 'KOW%'
    // in the condition as it is.
    return unpaged(f) + QStringLiteral("order by WORKERS_.NAZWISKO limit %1").arg(pageSize);
}

// Times the count and the page through the data module. Both SQL texts are built before the loop,
// so composing them is not measured.
void throughTdb(benchmark::State& state, data::Tdb* db, const Filter* f)
{
    platform::Dataset& list = (*db)[QStringLiteral("OraWorkers")];
    const QString page = pageSql(*f);
    const QString count = countSql(*f);
    for (auto _ : state) {
        const int n = db->OraScalarText(count, 0).toInt();
        // The dataset belongs to the module and is the same object in each pass. Closing it first
        // makes open() start the page query again instead of meeting a list that is already open.
        list.close();
        list.setSelectSql(page, true);
        list.open();
        list.fetchAll();
        // The filter has to match at least a full page, or the limit would not be what ends the
        // list. The fill gives plenty: g % 16 = 6 yields MAZ for 9,375 members, and two of the 96
        // surnames start with "Kow", which makes 3,126 members.
        if (n < pageSize || list.rowCount() != pageSize)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(list.money(QStringLiteral("SALDO")));
    }
}

// The baseline: the same two statements as throughTdb(), with a new QSqlQuery for each in every
// pass, so nothing prepared is carried over from one pass to the next.
void bare(benchmark::State& state, data::Tdb* db, const Filter* f)
{
    // Borrows the connection of the module's named session transaction, so the baseline needs no
    // login of its own.
    QSqlDatabase conn = db->dbBud().transaction(data::Tdb::SessionName()).database();
    const QString page = pageSql(*f);
    const QString count = countSql(*f);
    for (auto _ : state) {
        QSqlQuery c(conn);
        if (!c.exec(count) || !c.next())
            state.SkipWithError("count failed");
        const int n = c.value(0).toInt();
        QSqlQuery q(conn);
        // Asks the driver for numeric values as strings, which keeps their digits, rather than as
        // doubles.
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.exec(page))
            state.SkipWithError("page failed");
        const int rows = benchsupport::readAllValues(q);
        if (n < pageSize || rows != pageSize)
            state.SkipWithError("wrong row count");
    }
}

// Prints the server's plan for a statement without running the statement. A failure is printed and
// ends this call only, so the other plans still follow.
void explain(data::Tdb& db, const char* label, const QString& sql)
{
    QSqlQuery q(db.dbBud().transaction(data::Tdb::SessionName()).database());
    if (!q.exec(QStringLiteral("explain ") + sql)) {
        std::printf("EXPLAIN failed: %s\n", q.lastError().text().toUtf8().constData());
        return;
    }
    QStringList plan;
    // EXPLAIN returns one row for each line of the plan, so the rows are joined again to search
    // and print them as one text.
    while (q.next())
        plan << q.value(0).toString();
    const QString text = plan.join(u'\n');
    // A substring test, so it also catches "Parallel Seq Scan on workers" and a table alias that
    // follows the name.
    const bool seqScan = text.contains(QStringLiteral("Seq Scan on workers"));
    std::printf("\nPlan of %s (%s):\n%s\n", label,
                seqScan ? "SEQUENTIAL SCAN of the member table" : "member table read through its indexes",
                text.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    // Created before the module, so it outlives it; Qt's SQL driver plugins need an application
    // object.
    QCoreApplication app(argc, argv);
    data::Tdb db;
    try {
        db.SetLogin(benchsupport::centralUser(), benchsupport::centralPassword(), benchsupport::freshCentralDatabase());
        db.Connect();
        std::printf("Filling %d members of 16 chambers...\n", memberCount);
        // The order counts: locallimits is filled by selecting from workers, and analyze comes
        // last so that the planner's statistics describe the full tables. As an example, g = 6
        // gives chamber '7' and the number MAZ/BO/0000/06.
        for (const char* sql : Fill)
            db.dbBud().exec(QString::fromUtf8(sql));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // What the user types goes into the statement through the quoting helper, as the filter does.
    const Filter filters[] = {
        {"surname prefix 'kow'",
         QStringLiteral(" AND UPPER(NAZWISKO) like %1").arg(platform::quoteSqlString(QStringLiteral("KOW%")))},
        {"chamber MAZ", QStringLiteral(" and WORKERS_.nr_ident like %1").arg(platform::quoteSqlString(QStringLiteral("MAZ/%")))},
    };
    // The registered benchmarks keep the address of each filter. Iterating by reference makes that
    // the array element, which lives until main() ends, and not a copy gone after one turn.
    for (const Filter& f : filters) {
        benchmark::RegisterBenchmark((std::string("bare/") + f.label).c_str(), bare, &db, &f)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
        benchmark::RegisterBenchmark((std::string("Tdb/") + f.label).c_str(), throughTdb, &db, &f)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    }
    benchmark::Initialize(&argc, argv);
    // The true goes with UseRealTime() above: the server does its work in another process, which
    // the CPU time of this one would not show.
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const Filter& f : filters) {
        // The keys must repeat the registered names exactly. With 20 ms for bare and 26 ms for Tdb
        // the ratio printed is 1.30, within the goal.
        const double b = reporter.times[std::string("bare/") + f.label];
        const double ours = reporter.times[std::string("Tdb/") + f.label];
        if (b > 0)
            std::printf("%-22s first page of %d with its count: Tdb / bare QSqlQuery = %.2f (best wall time of 5 runs; "
                        "goal within 1.50)\n",
                        f.label, pageSize, ours / b);
    }
    // The plans are read after the measuring, so these extra statements cannot disturb the times.
    for (const Filter& f : filters) {
        explain(db, (std::string(f.label) + ", page").c_str(), pageSql(f));
        explain(db, (std::string(f.label) + ", count").c_str(), countSql(f));
    }
    return 0;
}
