// The member's event list and the insurance export at size. The event list of 1,000 members of the
// generated 150,000-member central register (db/central/demo/fill) is read the way the window reads
// it (the history dataset, then the rows turned into events) and through a bare QSqlQuery running
// the same union; 20,000 unsynchronised insurance periods of a regional database are written to a
// file the way the window writes them and by a bare fetch-and-write. Prints both ratios and how much
// the process grew while exporting 2,000 and 20,000 rows.
//
// Run it with the servers of scripts/test started, e.g.:
//   . scripts/servers.sh; start_postgres /tmp/b; load_central_template .; build/bench/member_history_bench
#include "bench/support/BenchSupport.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "records/TfmListaZdarzen.h"
#include "records/TfmUbezpNowe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

constexpr int centralMembers = 150000;
constexpr int listedMembers = 1000;
constexpr int exportRows = 20000;

struct MemberKey {
    QVariant wrkId;
    QVariant relvId;
};

void eventsThroughWindowPath(benchmark::State& state, Dataset* history, const std::vector<MemberKey>* keys)
{
    for (auto _ : state) {
        size_t events = 0;
        for (const MemberKey& key : *keys) {
            history->setParam(u"WRK_ID"_s, key.wrkId);
            history->setParam(u"RELV_ID"_s, key.relvId);
            const auto rows = records::readHistory(*history, u"1"_s);
            events += records::FillEventList(rows, records::EventFilter::All, QDate(2000, 1, 1)).size();
        }
        benchmark::DoNotOptimize(events);
    }
}

void eventsBare(benchmark::State& state, data::Tdb* db, const QString* sql, const std::vector<MemberKey>* keys)
{
    QSqlDatabase conn = db->dbBud().transaction(data::Tdb::SessionName()).database();
    // Prepared once and run for each member, as a careful hand-written loop would.
    QSqlQuery q(conn);
    q.setForwardOnly(true);
    q.prepare(*sql);
    for (auto _ : state) {
        int rows = 0;
        for (const MemberKey& key : *keys) {
            q.bindValue(u":WRK_ID"_s, key.wrkId);
            q.bindValue(u":RELV_ID"_s, key.relvId);
            if (!q.exec())
                state.SkipWithError("history failed");
            rows += benchsupport::readAllValues(q);
        }
        benchmark::DoNotOptimize(rows);
    }
}

void exportThroughWindowPath(benchmark::State& state, Dataset* list, const QString* path)
{
    for (auto _ : state)
        if (records::exportNewInsurance(*list, *path) != exportRows)
            state.SkipWithError("wrong line count");
}

void exportBare(benchmark::State& state, data::TdmFib* fib, const QString* path)
{
    const QString sql = (*fib)[u"IBTUbezpNowe"_s].selectSql();
    platform::Transaction& t = fib->ibTrans();
    for (auto _ : state) {
        QFile file(*path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("cannot write the file");
            break;
        }
        // One transaction of its own for each run, begun now: it sees every committed period.
        if (t.inTransaction())
            t.commit();
        t.start();
        QSqlQuery q(t.database());
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            state.SkipWithError("the select failed");
            break;
        }
        // The columns looked up once: describing a row makes the driver ask the system tables
        // about every scaled column.
        const QSqlRecord columns = q.record();
        const int number = columns.indexOf(u"NR_IDENT"_s), from = columns.indexOf(u"OKRES_OD"_s),
                  to = columns.indexOf(u"OKRES_DO"_s), scope = columns.indexOf(u"ZAKRES"_s),
                  premium = columns.indexOf(u"SKLADKI"_s);
        int rows = 0;
        while (q.next()) {
            const QByteArray line = q.value(number).toString().toLatin1() + ';'
                                    + q.value(from).toDate().toString(Qt::ISODate).toLatin1() + ';'
                                    + q.value(to).toDate().toString(Qt::ISODate).toLatin1() + ';'
                                    + q.value(scope).toString().toLatin1() + ';'
                                    + q.value(premium).toString().toLatin1() + "\r\n";
            file.write(line);
            ++rows;
        }
        q.finish();
        t.commit();
        if (rows != exportRows)
            state.SkipWithError("wrong line count");
    }
}

// Members and their periods: digits crossed to count without a recursion limit.
const char* const LocalFill[] = {
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) "
    "SELECT N, 'QEV/BO/' || LPAD(N, 5, '0'), LPAD(N, 5, '0'), 'Nazwisko ' || N, 'Jan', 1 FROM "
    "(SELECT A.D + 10 * B.D + 100 * C.D + 1000 * E.D + 1 AS N FROM "
    "(SELECT 0 AS D FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE "
    "UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE "
    "UNION ALL SELECT 6 FROM RDB$DATABASE UNION ALL SELECT 7 FROM RDB$DATABASE UNION ALL SELECT 8 FROM RDB$DATABASE "
    "UNION ALL SELECT 9 FROM RDB$DATABASE) A, "
    "(SELECT 0 AS D FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE "
    "UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE "
    "UNION ALL SELECT 6 FROM RDB$DATABASE UNION ALL SELECT 7 FROM RDB$DATABASE UNION ALL SELECT 8 FROM RDB$DATABASE "
    "UNION ALL SELECT 9 FROM RDB$DATABASE) B, "
    "(SELECT 0 AS D FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE "
    "UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE "
    "UNION ALL SELECT 6 FROM RDB$DATABASE UNION ALL SELECT 7 FROM RDB$DATABASE UNION ALL SELECT 8 FROM RDB$DATABASE "
    "UNION ALL SELECT 9 FROM RDB$DATABASE) C, "
    "(SELECT 0 AS D FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE "
    "UNION ALL SELECT 3 FROM RDB$DATABASE) E) WHERE N <= 2000",
    "INSERT INTO UBEZP_NOWE (ID, WRK_ID, OKRES_OD, OKRES_DO, ZAKRES, SKLADKI) "
    "SELECT W.WRK_ID * 10 + K.K, W.WRK_ID, DATEADD(K.K YEAR TO DATE '2010-07-01'), DATEADD(K.K YEAR TO DATE '2011-06-30'), "
    "50000 + W.WRK_ID, 300.5 FROM WORKERS W, "
    "(SELECT 0 AS K FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE "
    "UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE "
    "UNION ALL SELECT 6 FROM RDB$DATABASE UNION ALL SELECT 7 FROM RDB$DATABASE UNION ALL SELECT 8 FROM RDB$DATABASE "
    "UNION ALL SELECT 9 FROM RDB$DATABASE) K WHERE K.K %1",
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString exportPath = folder.filePath(u"ubezp_nowe.txt"_s);

    // --- the regional database and its unsynchronised periods
    data::TdmFib fib;
    fib.Connect(benchsupport::freshLocalDatabase(), {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s});
    fib.ibTransInsert().exec(QString::fromLatin1(LocalFill[0]));
    fib.ibTransInsert().exec(QString::fromLatin1(LocalFill[1]).arg(u"= 0"_s));
    if (fib.ibTransInsert().inTransaction())
        fib.ibTransInsert().commit();
    Dataset& list = fib[u"IBTUbezpNowe"_s];

    // How much the process grows while exporting a tenth of the rows and then all of them.
    long before = benchsupport::residentKb();
    records::exportNewInsurance(list, exportPath);
    const long growthTenth = benchsupport::residentKb() - before;
    fib.ibTransInsert().exec(QString::fromLatin1(LocalFill[1]).arg(u"> 0"_s));
    // The rows are committed, and the reading transaction sees them once it begins anew.
    for (platform::Transaction* tx : {&fib.ibTransInsert(), &fib.ibTrans()})
        if (tx->inTransaction())
            tx->commit();
    before = benchsupport::residentKb();
    records::exportNewInsurance(list, exportPath);
    const long growthAll = benchsupport::residentKb() - before;

    // --- the central register
    data::Tdb db;
    std::vector<MemberKey> keys;
    bool central = true;
    try {
        db.SetLogin(benchsupport::centralUser(), benchsupport::centralPassword(),
                    benchsupport::filledCentralDatabase(centralMembers));
        db.Connect();
        QSqlQuery q(db.dbBud().transaction(data::Tdb::SessionName()).database());
        q.exec(u"select wrk_id, relv_id from workers_ order by wrk_id limit %1"_s.arg(listedMembers));
        while (q.next())
            keys.push_back({q.value(0), q.value(1)});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The central part is left out: %s\n", e.what());
        central = false;
    }
    platform::DatasetDecl historyDecl = central ? db[u"OraQueryHistory"_s].declaration() : platform::DatasetDecl(u"-"_s);
    historyDecl.masterName.clear();
    std::unique_ptr<Dataset> history;
    if (central) {
        history = std::make_unique<Dataset>(db.dbBud(), historyDecl);
        benchmark::RegisterBenchmark("events/bare union", eventsBare, &db, &historyDecl.selectSql, &keys)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
        benchmark::RegisterBenchmark("events/window path", eventsThroughWindowPath, history.get(), &keys)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
    }
    benchmark::RegisterBenchmark("export/bare fetch and write", exportBare, &fib, &exportPath)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
    benchmark::RegisterBenchmark("export/window path", exportThroughWindowPath, &list, &exportPath)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (central)
        std::printf("Event lists of %zu members of %d: window path / bare union = %.2f (goal within 1.50)\n",
                    keys.size(), centralMembers, reporter.ratio("events/window path", "events/bare union"));
    else
        std::printf("Event lists: not measured (no central server)\n");
    std::printf("Export of %d rows: window path / bare fetch and write = %.2f (goal within 2.00)\n", exportRows,
                reporter.ratio("export/window path", "export/bare fetch and write"));
    std::printf("Resident growth while exporting %d rows: %ld kB; %d rows: %ld kB\n", exportRows / 10, growthTenth,
                exportRows, growthAll);
    return 0;
}
