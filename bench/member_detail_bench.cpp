// Moving the current member of the member list 1,000 times on a 30,000-member register, with the
// member's details (addresses, limits, payments, balances, history, debts) re-read after each move
// as when the scrolling stops, through the local data module; against bare prepared queries of the
// same SQL bound to the same member values on the same connection. Prints the ratio of the two.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "platform/DbSql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using platform::Dataset;

namespace {

using namespace Qt::StringLiterals;

// The program compares three ways of reading the same details for the same members. Main opens the
// member list and its detail datasets, then records the values the details bind for the first
// 1,000 rows. One benchmark moves the list and lets the datasets re-read; the other two take the
// SELECT texts of those datasets and run them with the recorded values, prepared once or anew each
// time. The reporter keeps the best time of each for the ratios. A last loop, outside the
// benchmarks, times each detail on its own.
constexpr int registerMembers = 30000;
constexpr int moves = 1000;

// Each entry is one query per move, so a pass over 1,000 moves runs 12,000 of them. A detail added
// here joins all three benchmarks and the closing breakdown.
const QStringList details{u"IBTDAdr"_s, u"IBTKAdr"_s,  u"IBTPAdr"_s,      u"IBTCAdr"_s, u"IBTLocalLimits"_s,
                          u"IBTWplaty"_s, u"IBTSaldo"_s, u"IBTSaldoNarv"_s, u"FbSD"_s,    u"FbSDNarv"_s,
                          u"IBTHistory"_s, u"IBTDebts"_s};

// The queries look their parameters up with at(), which throws for a missing name. A detail that
// binds another master field needs that field added to the list in main.
struct Member {
    std::map<QString, QVariant> values; // the master fields the details bind (upper-case names)
};

void throughModule(benchmark::State& state, data::TdmFib* dm)
{
    Dataset& w = (*dm)[u"IBTWorkers"_s];
    for (auto _ : state) {
        for (int i = 0; i < moves; ++i) {
            // The result needs no check, because main stops earlier if the register has fewer rows
            // than moves.
            w.moveTo(i);
            for (const QString& d : details) {
                Dataset& ds = (*dm)[d];
                // The move only marks the details for re-reading. Without this call the loop would
                // not pay for their queries.
                ds.flushPendingReread(); // the scrolling stopped
                benchmark::DoNotOptimize(ds.rowCount());
            }
        }
    }
}

void bareQueries(benchmark::State& state, data::TdmFib* dm, const std::vector<Member>* members)
{
    struct Prepared {
        std::unique_ptr<QSqlQuery> query;
        QStringList names;
        int columns = -1; // learned once: the driver's record() asks the server about scaled columns
    };
    std::vector<Prepared> prepared;
    for (const QString& d : details) {
        // Splits the dataset's SQL into a text with placeholders and the list of their names;
        // names[k] belongs to placeholder k, which is how the values are bound below.
        const platform::ParsedSql parsed((*dm)[d].selectSql());
        Prepared p{std::make_unique<QSqlQuery>(dm->ibTrans().database()), parsed.names()};
        // Rows are read once from first to last, so Qt need not keep them for moving back.
        p.query->setForwardOnly(true);
        if (!p.query->prepare(parsed.text()))
            state.SkipWithError(p.query->lastError().text().toStdString().c_str());
        // Moved because the query is held by a unique_ptr, which cannot be copied.
        prepared.push_back(std::move(p));
    }
    for (auto _ : state) {
        for (const Member& m : *members) {
            for (Prepared& p : prepared) {
                for (int k = 0; k < p.names.size(); ++k)
                    p.query->bindValue(k, m.values.at(p.names[k]));
                if (!p.query->exec()) {
                    state.SkipWithError(p.query->lastError().text().toStdString().c_str());
                    return;
                }
                if (p.columns < 0)
                    p.columns = p.query->record().count();
                // Every column of every row is fetched, so that the cost of turning the values
                // into QVariants is counted too.
                while (p.query->next())
                    for (int c = 0; c < p.columns; ++c)
                        benchmark::DoNotOptimize(p.query->value(c));
                // Releases the result but keeps the statement prepared, ready for the next
                // member's values.
                p.query->finish();
            }
        }
    }
}

// The same statements prepared anew for every run, each in a transaction of its own: what reading
// a fresh snapshot costs with this driver, whatever layer sits on top.
void bareReprepared(benchmark::State& state, data::TdmFib* dm, const std::vector<Member>* members)
{
    // Parsing happens once, before the timing, so the loop is charged for preparing and running
    // but not for parsing.
    std::vector<platform::ParsedSql> parsed;
    for (const QString& d : details)
        parsed.emplace_back((*dm)[d].selectSql());
    for (auto _ : state) {
        for (const Member& m : *members) {
            for (const platform::ParsedSql& p : parsed) {
                QSqlQuery q(dm->ibTrans().database());
                q.setForwardOnly(true);
                q.prepare(p.text());
                for (int k = 0; k < p.names().size(); ++k)
                    q.bindValue(k, m.values.at(p.names()[k]));
                if (!q.exec()) {
                    state.SkipWithError(q.lastError().text().toStdString().c_str());
                    return;
                }
                while (q.next())
                    benchmark::DoNotOptimize(q.value(0));
            }
        }
    }
}

// Prints as the console reporter does and also keeps the shortest time of each benchmark. Times of
// 310, 295 and 302 ms leave 295.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // With several repetitions the library also reports means, medians and deviations.
            // Those are not runs and must not enter the minimum.
            if (r.iterations <= 0 || r.run_type != Run::RT_Iteration)
                continue;
            // The function name is the name as registered, without the suffixes for iterations and
            // repetitions, so main can look it up by the same text.
            const std::string name = r.run_name.function_name;
            const double t = r.GetAdjustedRealTime();
            if (!times.count(name) || t < times[name])
                times[name] = t;
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("Preparing the %d-member register (made once, kept in the build folder)...\n", registerMembers);
    // The cached file is opened directly, without a copy, since the benchmarks only read.
    const QString database = benchsupport::cachedRegisterDatabase(registerMembers);

    data::TdmFib dm;
    dm.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s});
    Dataset& w = dm[u"IBTWorkers"_s];
    w.open();
    for (const QString& d : details)
        dm[d].open();
    // The members the moves visit, with the values their details bind.
    std::vector<Member> members;
    for (int i = 0; i < moves && w.moveTo(i); ++i) {
        Member m;
        for (const char* f : {"WRK_ID", "KONTO_OK", "NR_IDENT"})
            m.values[QString::fromLatin1(f)] = w.value(QString::fromLatin1(f));
        members.push_back(std::move(m));
    }
    // The averages divide by the fixed number of moves, and the breakdown indexes the first 200
    // members, so a shorter list cannot be used.
    if (static_cast<int>(members.size()) != moves) {
        std::fprintf(stderr, "the register has fewer than %d members\n", moves);
        return 1;
    }

    // A single iteration already makes all 1,000 moves, so the reported time is for the whole pass
    // and is divided by moves when printed.
    benchmark::RegisterBenchmark("module/1000moves", throughModule, &dm)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    benchmark::RegisterBenchmark("bare/1000moves", bareQueries, &dm, &members)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    benchmark::RegisterBenchmark("bare-reprepared/1000moves", bareReprepared, &dm, &members)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // These keys must equal the registered names. A name not found yields 0, and the tests below
    // then skip the ratio that would divide by it.
    const double ours = reporter.times["module/1000moves"];
    const double bare = reporter.times["bare/1000moves"];
    const double fresh = reporter.times["bare-reprepared/1000moves"];
    if (fresh > 0)
        std::printf("bare queries prepared anew for each run (a fresh snapshot each): %.3f ms per move; module / that = %.2f\n",
                    fresh / moves, ours / fresh);
    if (bare > 0)
        std::printf("per move (%lld detail queries): module %.3f ms, bare prepared queries %.3f ms; module / bare = %.2f "
                    "(best of 3 runs; goal within 1.50)\n",
                    static_cast<long long>(details.size()), ours / moves, bare / moves, ours / bare);
    // Where the time of a move goes: each detail's bare query over the first 200 members.
    for (const QString& d : details) {
        const platform::ParsedSql parsed(dm[d].selectSql());
        QSqlQuery q(dm.ibTrans().database());
        q.setForwardOnly(true);
        q.prepare(parsed.text());
        // The clock starts after preparing, so only binding, running and fetching are counted.
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 200; ++i) {
            for (int k = 0; k < parsed.names().size(); ++k)
                q.bindValue(k, members[i].values.at(parsed.names()[k]));
            q.exec();
            while (q.next()) {
            }
            q.finish();
        }
        // Nanoseconds for 200 members become milliseconds for one: 40,000,000 / 200 = 200,000 ns,
        // printed as 0.200.
        std::printf("  %-16s %.3f ms per member\n", qPrintable(d), t.nsecsElapsed() / 200 / 1e6);
    }
    dm.Disconnect();
    return 0;
}
