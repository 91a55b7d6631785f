// Opening and fetching a page of a 30,000-row member list through the dataset layer, against a
// bare QSqlQuery running the same SQL on the same connection. Prints the ratio of the two.
#include "bench/support/BenchSupport.h"
#include "platform/Dataset.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlError>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

constexpr int memberRows = 30000;

// One list for the insert and the select. The 17 names must stay in step with the question marks
// and with the values built in fillMembers(), which are bound by position.
const char* const columns =
    "WRK_ID, NR_IDENT, PESEL, NAZWISKO, IMIONA, NRODOWE, IMIEOJCA, DATAURODZENIA, MIEJSCEURODZENIA, "
    "DATAPRZYJECIA, MIASTO, STAN, UWAGI, SALDO, DLUG, DATADODANIA, KONTO_OK";

// Creates and fills the table. A failed insert throws before the commit, so the rows are not left
// half written.
void fillMembers(Connection& conn)
{
    conn.exec(QStringLiteral(
        "CREATE TABLE B_WORKERS (WRK_ID INTEGER NOT NULL PRIMARY KEY, NR_IDENT VARCHAR(15), PESEL CHAR(11), "
        "NAZWISKO VARCHAR(35), IMIONA VARCHAR(30), NRODOWE VARCHAR(35), IMIEOJCA VARCHAR(30), DATAURODZENIA DATE, "
        "MIEJSCEURODZENIA VARCHAR(30), DATAPRZYJECIA DATE, MIASTO VARCHAR(30), STAN SMALLINT, UWAGI VARCHAR(200), "
        "SALDO NUMERIC(15,2), DLUG NUMERIC(15,2), DATADODANIA TIMESTAMP, KONTO_OK VARCHAR(26))"));
    QSqlDatabase db = conn.defaultTransaction().database();
    // One transaction around all the inserts; committing 30,000 times would make the filling far
    // slower.
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO B_WORKERS (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)").arg(QString::fromUtf8(columns)));
    const QStringList surnames{QStringLiteral("Kowalski"), QString::fromUtf8("Wiśniewski"), QString::fromUtf8("Łukasik"),
                               QStringLiteral("Nowak"), QString::fromUtf8("Żółkiewski")};
    // The values follow from i, so each run measures the same data. For i = 1234 the number is
    // MAZ/BO/01234, the surname Żółkiewski1234 (1234 % 5 = 4), STAN is 1 and SALDO is 234.34.
    for (int i = 1; i <= memberRows; ++i) {
        const QVariantList values{i, QStringLiteral("MAZ/BO/%1").arg(i, 5, 10, QChar(u'0')), QStringLiteral("80010112345"),
                                  surnames[i % surnames.size()] + QString::number(i), QStringLiteral("Jan Paweł"),
                                  QString(), QStringLiteral("Adam"), QDate(1980, 1, 1).addDays(i % 9000),
                                  QStringLiteral("Warszawa"), QDate(2005, 3, 1).addDays(i % 5000),
                                  QStringLiteral("Warszawa"), i % 9, QStringLiteral("uwagi %1").arg(i),
                                  QStringLiteral("%1.%2").arg(i % 1000).arg(i % 100, 2, 10, QChar(u'0')).toDouble(),
                                  0.0, QDateTime(QDate(2020, 1, 1), QTime(12, 0)), QStringLiteral("12345678901234567890123456")};
        for (int k = 0; k < values.size(); ++k)
            q.bindValue(k, values[k]);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    db.commit();
}

// The dialect adds the limit and the skip in the server's own syntax. Ordering by the primary key
// gives a page the same rows in each pass.
QString pageSql(const Dialect& dialect, int rows, int skip)
{
    return dialect.paged(QStringLiteral("SELECT %1 FROM B_WORKERS ORDER BY WRK_ID").arg(QString::fromUtf8(columns)), rows, skip);
}

// The baseline: runs the statement anew in each pass and reads every value of every row, as a
// caller showing the whole page would.
void bareQuery(benchmark::State& state, Connection* conn, int rows, int skip)
{
    const QString sql = pageSql(conn->dialect(), rows, skip);
    // The column count once: the driver's record() asks the server about every scaled column.
    const int n = QString::fromUtf8(columns).count(u',') + 1;
    for (auto _ : state) {
        QSqlQuery q(conn->defaultTransaction().database());
        // Lets the driver drop rows already passed instead of caching them for moving backwards,
        // which this loop does not do.
        q.setForwardOnly(true);
        if (!q.exec(sql))
            state.SkipWithError("query failed");
        int fetched = 0;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(q.value(i));
            ++fetched;
        }
        if (fetched != rows)
            state.SkipWithError("wrong row count");
    }
}

// The dataset is built once outside the loop, so what is timed is refresh() and one field read,
// not the setup.
void datasetPage(benchmark::State& state, Connection* conn, int rows, int skip)
{
    // The packet is as large as the page, so a page of 1,000 rows is not split into smaller
    // fetches.
    Dataset ds(*conn, DatasetDecl(QStringLiteral("IBTWorkers")).select(pageSql(conn->dialect(), rows, skip))
                          .table(QStringLiteral("B_WORKERS")).key(QStringLiteral("WRK_ID")).packet(rows));
    for (auto _ : state) {
        ds.refresh();
        if (ds.rowCount() != rows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(ds.money(QStringLiteral("SALDO")));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Connection conn;
    // A new database each time, so creating the table cannot collide with one from an earlier run.
    conn.params().databaseName = benchsupport::freshLocalDatabase();
    // The parameters have to be in place before open(), which connects with them.
    conn.params().setParams({QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA")});
    conn.open();
    std::printf("Filling %d member rows...\n", memberRows);
    fillMembers(conn);

    // The first page, and a page deep in the list (the server then skips 12,000 rows).
    const std::vector<std::pair<int, int>> pages{{50, 0}, {1000, 0}, {50, 12000}, {1000, 12000}};
    // Builds the name for both the registration and the later lookup, so the two cannot drift
    // apart: 50 rows from row 12,000 give "page50@12000".
    auto label = [](int rows, int skip) { return "page" + std::to_string(rows) + "@" + std::to_string(skip); };
    for (const auto& [rows, skip] : pages) {
        // Without UseRealTime() the library goes by CPU time, which is also what the summary
        // prints. The connection is passed by address and outlives the runs.
        benchmark::RegisterBenchmark(("bare/" + label(rows, skip)).c_str(), bareQuery, &conn, rows, skip)
            ->Unit(benchmark::kMicrosecond)->Repetitions(5);
        benchmark::RegisterBenchmark(("dataset/" + label(rows, skip)).c_str(), datasetPage, &conn, rows, skip)
            ->Unit(benchmark::kMicrosecond)->Repetitions(5);
    }
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The deepest page ends at row 13,000 of 30,000, so each page is full and the row checks hold.
    // A ratio of 1.20 means the dataset layer adds a fifth to the bare query.
    for (const auto& [rows, skip] : pages) {
        const double bare = reporter.times["bare/" + label(rows, skip)];
        const double ours = reporter.times["dataset/" + label(rows, skip)];
        if (bare > 0)
            std::printf("%5d rows from row %5d: dataset / bare QSqlQuery = %.2f (best CPU time of 5 runs; goal within 1.30)\n", rows, skip,
                        ours / bare);
    }
    return 0;
}
