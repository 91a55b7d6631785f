// The recomputation of the cached balance columns at scale, each against the bare engine in the
// same run:
//  - RecalcLocalLimits and RecalcDebts on the 30,000-member local register and on the
//    150,000-member central one, through the function the member list's refresh runs (both in one
//    transaction) and as the same statements run bare in one transaction; goal within 1.2x. Every row's cache is made
//    stale before each run, so that both do the whole work, and the two take turns. The plans of the statements are
//    printed (Firebird through isql's PLANONLY, PostgreSQL through EXPLAIN).
//  - "Przelicz wpłaty" member by member over 1,000 members: the ledger's recomputation (one
//    transaction with the write guard each) against the bare procedure call per member.
//  - The payments tab following the member list over 200 members: the local module's payments,
//    balances and both balance-after-underpayment datasets re-read for each member and read whole,
//    against the same four selects run bare; goal within 1.5x.
//
// Run it with the servers of scripts/test started, e.g. scripts/bench balance_recalc_bench.
#include "bench/support/BenchSupport.h"
#include "finance/Balances.h"
#include "data/TdmFib.h"
#include "finance/Ledger.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int localMembers = 30000;
constexpr int centralMembers = 150000;
constexpr int recomputedMembers = 1000;

void check(QSqlQuery& q, bool ok)
{
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString() + "\n" + q.lastQuery().toStdString());
}

struct Office {
    platform::Connection connection;
    finance::Office office = finance::Office::Regional;
    QStringList statements;
    QString stale; // makes every member's cache stale
    std::vector<qint64> members;
};

platform::Transaction& tx(Office* o)
{
    return o->connection.transaction(QStringLiteral("ibTransInsert"));
}

void makeStale(benchmark::State& state, Office* o)
{
    state.PauseTiming();
    o->connection.exec(o->stale);
    state.ResumeTiming();
}

void throughCommands(benchmark::State& state, Office* o)
{
    for (auto _ : state) {
        makeStale(state, o);
        finance::RecalcLocalLimitsAndDebts(tx(o), o->office);
    }
}

void bareStatements(benchmark::State& state, Office* o)
{
    for (auto _ : state) {
        makeStale(state, o);
        platform::Transaction& t = tx(o);
        t.start();
        for (const QString& sql : o->statements) {
            QSqlQuery q(t.database());
            check(q, q.exec(sql));
        }
        t.commit();
    }
}

void ledgerRecompute(benchmark::State& state, Office* o)
{
    finance::Ledger ledger(tx(o), finance::Office::Regional, QStringLiteral("1"));
    for (auto _ : state)
        for (qint64 id : o->members)
            ledger.Recompute({id, QString()});
}

void bareRecompute(benchmark::State& state, Office* o)
{
    platform::Transaction& t = tx(o);
    for (auto _ : state) {
        for (qint64 id : o->members) {
            t.start();
            QSqlQuery q(t.database());
            check(q, q.prepare(QStringLiteral("EXECUTE PROCEDURE SET_WORKERS_WPLATY(?)")));
            q.addBindValue(id);
            check(q, q.exec());
            t.commit();
        }
    }
}

constexpr int followedMembers = 200;
const char* const TabDatasets[] = {"IBTWplaty", "IBTSaldo", "FbSD", "FbSDNarv"};

struct Tab {
    data::TdmFib fib;
    std::vector<qint64> members;
};

void tabFollowsMembers(benchmark::State& state, Tab* t)
{
    platform::Dataset& workers = t->fib[QStringLiteral("IBTWorkers")];
    for (auto _ : state) {
        int values = 0;
        for (int row = 0; row < followedMembers; ++row) {
            workers.moveTo(row);
            for (const char* name : TabDatasets) {
                platform::Dataset& d = t->fib[QString::fromLatin1(name)];
                d.flushPendingReread();
                for (int r = 0; r < d.rowCount(); ++r)
                    for (int f = 0; f < int(d.fields().size()); ++f)
                        values += d.valueAt(r, f).isValid() ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(values);
    }
}

void bareTabQueries(benchmark::State& state, Tab* t)
{
    const QSqlDatabase db = t->fib.ibTrans().database();
    for (auto _ : state) {
        for (qint64 id : t->members) {
            for (const char* name : TabDatasets) {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                check(q, q.prepare(t->fib[QString::fromLatin1(name)].selectSql()));
                q.bindValue(QStringLiteral(":WRK_ID"), id);
                check(q, q.exec());
                benchsupport::readAllValues(q);
            }
        }
    }
}

QString firebirdPlans(const QString& path, const QStringList& statements)
{
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
    if (!isql.waitForStarted())
        return QStringLiteral("(isql-fb not found)\n");
    QString script = QStringLiteral("SET PLANONLY ON;\n");
    for (const QString& sql : statements)
        script += sql + QStringLiteral(";\n");
    isql.write(script.toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    return QString::fromUtf8(isql.readAll());
}

QString postgresPlans(const QSqlDatabase& db, const QStringList& statements)
{
    QString out;
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        check(q, q.exec(QStringLiteral("explain ") + sql));
        out += sql + u'\n';
        while (q.next())
            out += QStringLiteral("  ") + q.value(0).toString() + u'\n';
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Office local;
    Office central;
    Tab tab;
    QTemporaryDir dir;
    try {
        const QString path = dir.filePath(QStringLiteral("recalc.fdb"));
        if (!QFile::copy(benchsupport::cachedRegisterDatabase(localMembers), path))
            throw std::runtime_error("cannot copy the register");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        local.statements = finance::LocalLimitsStatements(finance::Office::Regional)
            + finance::DebtStatements(finance::Office::Regional);
        // isql opens the file with an engine of its own: before this process opens it.
        std::printf("Local plans:\n%s\n", firebirdPlans(path, local.statements).toUtf8().constData());
        local.connection.params().databaseName = path;
        local.connection.params().userName = QStringLiteral("SYSDBA");
        local.connection.open();
        local.connection.exec(QStringLiteral("update use_modified set switcher = 1"));
        local.stale = QStringLiteral("update locallimits set nadpl = null, nadpl_k = null, saldo = null, saldo_k = null, "
                                     "dlug = null, dlug_k = null, internet = 0");
        // One run before the measured ones, so that neither side pays for a cold cache.
        finance::RecalcLocalLimits(tx(&local), local.office);
        finance::RecalcDebts(tx(&local), local.office);
        {
            QSqlQuery q(local.connection.defaultTransaction().database());
            check(q, q.exec(QStringLiteral("select first %1 wrk_id from workers order by wrk_id").arg(recomputedMembers)));
            while (q.next())
                local.members.push_back(q.value(0).toLongLong());
        }

        // The payments tab's datasets on the same register, following the member list.
        tab.fib.Connect(path, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                               QStringLiteral("password=masterkey")});
        platform::Dataset& workers = tab.fib[QStringLiteral("IBTWorkers")];
        workers.open();
        for (const char* name : TabDatasets)
            tab.fib[QString::fromLatin1(name)].open();
        for (int row = 0; row < followedMembers && workers.moveTo(row); ++row)
            tab.members.push_back(workers.value(QStringLiteral("WRK_ID")).toLongLong());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The central register needs a few gigabytes of the server's disk; without it the local part runs alone.
    bool centralReady = false;
    try {
        central.office = finance::Office::National;
        central.connection.params().setConnectString(benchsupport::centralUser() + u'/' + benchsupport::centralPassword()
                                                     + u'@' + benchsupport::filledCentralDatabase(centralMembers));
        central.connection.open();
        central.connection.exec(QStringLiteral("analyze"));
        central.statements = finance::LocalLimitsStatements(finance::Office::National)
            + finance::DebtStatements(finance::Office::National);
        central.stale = local.stale;
        finance::RecalcLocalLimits(tx(&central), central.office);
        finance::RecalcDebts(tx(&central), central.office);
        std::printf("Central plans:\n%s\n",
                    postgresPlans(central.connection.defaultTransaction().database(), central.statements).toUtf8().constData());
        centralReady = true;
    } catch (const std::exception& e) {
        std::printf("The central part is left out: %s\n", e.what());
    }
    const auto reg = [](const char* name, void (*fn)(benchmark::State&, Office*), Office* o, int iterations,
                        int repetitions = 3) {
        benchmark::RegisterBenchmark(name, fn, o)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations)->Repetitions(repetitions);
    };
    // Every run leaves the database a little larger and its garbage for the next: whichever of two
    // sides runs later is slower for that alone. The two sides take turns, and the best of each counts.
    const auto takeTurns = [&reg](const char* bare, const char* ours, Office* o, int iterations) {
        for (int turn = 0; turn < 3; ++turn) {
            reg(bare, bareStatements, o, iterations, 1);
            reg(ours, throughCommands, o, iterations, 1);
        }
    };
    takeTurns("local/bare statements", "local/recalc commands", &local, 2);
    reg("local/bare SET_WORKERS_WPLATY x1000", bareRecompute, &local, 1);
    reg("local/ledger recompute x1000", ledgerRecompute, &local, 1);
    benchmark::RegisterBenchmark("local/bare tab queries x200", bareTabQueries, &tab)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
    benchmark::RegisterBenchmark("local/tab follows members x200", tabFollowsMembers, &tab)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
    if (centralReady) {
        takeTurns("central/bare statements", "central/recalc commands", &central, 1);
    }
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ratio = [&](const char* ours, const char* bare) {
        const double b = reporter.times[bare];
        return b > 0 ? reporter.times[ours] / b : 0.0;
    };
    std::printf("RecalcLocalLimits + RecalcDebts, %d local members: commands / bare = %.2f (goal within 1.20)\n",
                localMembers, ratio("local/recalc commands", "local/bare statements"));
    if (centralReady)
        std::printf("RecalcLocalLimits + RecalcDebts, %d central members: commands / bare = %.2f (goal within 1.20)\n",
                    centralMembers, ratio("central/recalc commands", "central/bare statements"));
    else
        std::printf("RecalcLocalLimits + RecalcDebts, central members: not measured (see above)\n");
    std::printf("SET_WORKERS_WPLATY member by member, %d members: ledger / bare = %.2f (goal within 1.20)\n",
                recomputedMembers, ratio("local/ledger recompute x1000", "local/bare SET_WORKERS_WPLATY x1000"));
    std::printf("Payments tab following %d members (payments, balances, both after-underpayment queries): "
                "datasets / bare = %.2f (goal within 1.50)\n",
                followedMembers, ratio("local/tab follows members x200", "local/bare tab queries x200"));
    return 0;
}
