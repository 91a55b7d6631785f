// The cash report on a register of 30,000 members with their payments: the default search (the
// cash-desk payments onto the balance of one day) and a surname fragment over a year, each as the
// window runs it (the list's first packet and the totals) and as bare QSqlQuery runs of the same
// SQL with the same values; then the transfer's search of its receiver through the dialog's bound
// query and bare. Prints the ratios and how Firebird finds the rows.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "finance/CashReportLogic.h"
#include "finance/Refunds.h"
#include "finance/TfmRaportKasowy.h"
#include "platform/Dataset.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using platform::Dataset;
using platform::SqlStatement;

namespace {

// What the benchmark functions share. The pointers own nothing: main holds the objects, and they
// have to outlive the benchmark runs.
struct Bench {
    data::TdmFib* fib = nullptr;
    finance::TfmRaportKasowy* window = nullptr;
    QDate day;       // a day with cash-desk payments
    SqlStatement base; // the list's select, as the window starts from it
};

enum class Search { Default, Surname };

// Puts the window into the state of one search. The reset comes first so that nothing of the
// previous search remains. The default search then only sets both dates to b.day; the surname
// search widens them to the whole year, so a day of 2023-05-17 gives 2023-01-01 to 2023-12-31.
void setCriteria(Bench& b, Search search)
{
    finance::TfmRaportKasowy& w = *b.window;
    w.ResetCashReport();
    w.dtpDataWplatyOd->setDate(b.day);
    w.dtpDataWplatyDo->setDate(b.day);
    if (search == Search::Surname) {
        w.edNazwisko->setText(QStringLiteral("kow"));
        // The enum value serves as the index, so the box's entries have to stand in the order of
        // PaymentWay.
        w.cbRodzajWplaty->setCurrentIndex(int(finance::PaymentWay::All));
        w.dtpDataWplatyOd->setDate(QDate(b.day.year(), 1, 1));
        w.dtpDataWplatyDo->setDate(QDate(b.day.year(), 12, 31));
    }
}

void ours(benchmark::State& state, Bench* b, Search search)
{
    // Outside the loop, so filling in the criteria is not timed.
    setCriteria(*b, search);
    Dataset& list = (*b->fib)[QStringLiteral("IBTRaportKasowy")];
    for (auto _ : state) {
        b->window->RunCashReport();
        // An empty list would time hardly any reading, so the run is reported as an error instead.
        if (list.rowCount() == 0)
            state.SkipWithError("the search found nothing");
        benchmark::DoNotOptimize(b->window->laSumaVal->text());
    }
}

// Runs a statement with its bound values and reads at most the given number of rows. False means
// that preparing or executing failed; a statement that finds nothing still returns true with a
// count of 0, so callers who need a row test the count as well.
bool runStatement(QSqlDatabase db, const SqlStatement& s, int rows, int* read = nullptr)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Asks the driver for numerics as text and not as doubles, so no digits are lost on the way.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!platform::prepareStatement(q, s) || !q.exec())
        return false;
    int n = 0;
    // Taken once, after exec, when the result's columns are known.
    const int columns = q.record().count();
    // The count is tested before next(), so no row beyond the limit is fetched: with rows = 1 the
    // loop ends after one next().
    while (n < rows && q.next()) {
        // Each value is really taken out of the driver, and DoNotOptimize keeps the compiler from
        // dropping the read.
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(q.value(c));
        ++n;
    }
    if (read)
        *read = n;
    return true;
}

void bare(benchmark::State& state, Bench* b, Search search)
{
    // The same statements, composed once: only the database's work is timed.
    setCriteria(*b, search);
    // List and totals share this one condition, so both cover the same payments.
    const SqlStatement where = finance::BuildCashReportConditions(b->window->criteria(), platform::Dialect::Firebird).where;
    const SqlStatement list = b->base + where;
    const SqlStatement totals = finance::CashTotalsStatement(where);
    // The dataset's own packet size, so that the bare list reads no more rows than the window's
    // first packet.
    const int packet = (*b->fib)[QStringLiteral("IBTRaportKasowy")].declaration().packetRows;
    QSqlDatabase db = b->fib->ibTrans().database();
    for (auto _ : state) {
        int read = 0;
        // Evaluated left to right: the totals run only after the list has succeeded and given a
        // row.
        if (!runStatement(db, list, packet, &read) || read == 0 || !runStatement(db, totals, 1))
            state.SkipWithError("bare statement failed");
    }
}

void oursReceiver(benchmark::State& state, Bench* b)
{
    for (auto _ : state)
        if (finance::FindTransferReceiver(b->fib->ibTrans(), QStringLiteral("0123")) == 0)
            state.SkipWithError("nobody found");
}

void bareReceiver(benchmark::State& state, Bench* b)
{
    // The same search text as in oursReceiver, composed once outside the timed loop.
    const SqlStatement s = finance::TransferReceiverStatement(platform::Dialect::Firebird, QStringLiteral("0123"));
    QSqlDatabase db = b->fib->ibTrans().database();
    for (auto _ : state) {
        int read = 0;
        if (!runStatement(db, s, 1, &read) || read == 0)
            state.SkipWithError("bare statement failed");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString fdb;
    data::TdmFib fib;
    Bench b;
    // Declared after fib, so it is destroyed before it on the early return as well; the window
    // works on one of fib's datasets.
    std::unique_ptr<finance::TfmRaportKasowy> window;
    try {
        std::printf("Local register of 30,000 members with their payments (made once, then kept in the build folder)...\n");
        fdb = benchsupport::registerCopy(30000);
        fib.Connect(fdb, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey")});
        b.fib = &fib;
        // The latest such day, so the search by day has at least one payment to find.
        b.day = fib.ibdGalmo
                    .queryValue(QStringLiteral("SELECT MAX(DATAWPLATY) FROM WPLATY WHERE WYCIAG = 'KASA' AND RODZAJ = 9 AND VALID = '1'"))
                    .toDate();
        Dataset& list = fib[QStringLiteral("IBTRaportKasowy")];
        window = std::make_unique<finance::TfmRaportKasowy>(list, [&b] { return b.day; });
        b.window = window.get();
        window->PrepareShow();
        // Copied before the first RunCashReport. The condition appended next is true for every row
        // and gives the search's own conditions a WHERE to follow.
        b.base = list.selectStatement();
        b.base.append(QStringLiteral(" WHERE 1 = 1"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    const std::pair<const char*, Search> searches[] = {{"default search", Search::Default},
                                                       {"surname over a year", Search::Surname}};
    for (const auto& [name, search] : searches) {
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const Search s = search;
        // The prefix and the search name together form the key under which the time is looked up
        // below, so the names there must match these.
        benchmark::RegisterBenchmark((std::string("ours/") + name).c_str(), [&b, s](benchmark::State& st) { ours(st, &b, s); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
        benchmark::RegisterBenchmark((std::string("bare/") + name).c_str(), [&b, s](benchmark::State& st) { bare(st, &b, s); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    }
    benchmark::RegisterBenchmark("ours/transfer receiver", [&b](benchmark::State& st) { oursReceiver(st, &b); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("bare/transfer receiver", [&b](benchmark::State& st) { bareReceiver(st, &b); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nBest wall time of 5 runs; ours = the cash report window's search (first packet of the list and the\n"
                "totals) and the transfer dialog's receiver search, bare = QSqlQuery of the same SQL and values.\n");
    for (const char* name : {"default search", "surname over a year", "transfer receiver"}) {
        const double o = reporter.times[std::string("ours/") + name], r = reporter.times[std::string("bare/") + name];
        // Guards the division when there is no bare time, for instance after a filter on the
        // command line left that run out. 12 ms against 10 ms prints 1.20, within the goal.
        if (r > 0)
            std::printf("%-22s ours %8.3f ms  bare %8.3f ms  ours/bare %.2f (goal within 1.50)\n", name, o, r, o / r);
    }

    std::vector<std::pair<std::string, SqlStatement>> plans;
    for (const auto& [name, search] : searches) {
        // The criteria are read from the live window, so the statements are composed before it is
        // destroyed. Two searches with two statements each and the receiver's make five plans.
        setCriteria(b, search);
        const SqlStatement where = finance::BuildCashReportConditions(window->criteria(), platform::Dialect::Firebird).where;
        plans.emplace_back(std::string("list, ") + name, b.base + where);
        plans.emplace_back(std::string("totals, ") + name, finance::CashTotalsStatement(where));
    }
    plans.emplace_back("transfer receiver", finance::TransferReceiverStatement(platform::Dialect::Firebird, QStringLiteral("0123")));
    // The window goes before the connection its dataset uses. The plans are then taken from the
    // database file by its path, with this connection closed.
    window.reset();
    fib.Disconnect();
    for (const auto& [label, statement] : plans)
        benchsupport::localPlan(fdb, label.c_str(), statement);
    return 0;
}
