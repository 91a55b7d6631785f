// The legal basis of a decision on 500 legal acts with 20,000 link rows: one run of the filter for
// a building qualification with a speciality and a field of study chosen, through the filter class
// and through its seven statements as bare queries prepared once; how many runs and statements one
// change of a list in the picker window costs; and the acts search of kind 1 with all five lines
// ticked, through the window's dataset and through a bare query of the same statement.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "data/TdmRub.h"
#include "platform/Dataset.h"
#include "platform/SqlStatement.h"
#include "rub/LegalActsSearch.h"
#include "rub/LegalBasisFilter.h"
#include "rub/TfmRubUprawAkty.h"

#include <QApplication>
#include <QComboBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// 400 acts of kind 1 (every tenth expired in 2005), 50 of kind 2, 50 of kind 3; each act of kind 1
// has 10 speciality rows, 25 field/education/scope rows and 10 specialisation rows, each of the
// others 20 rows: 20,000 link rows.
const char* const Fill = R"(execute block as
  declare i integer = 1;
  declare j integer;
  declare typ integer;
  declare n integer = 1;
begin
  while (i <= 500) do begin
    typ = iif(i <= 400, 1, iif(i <= 450, 2, 3));
    insert into dt_rub_akty_prawne (id, text_short, text, data_od, data_do, typ, valid)
    values (1000 + :i, 'Akt ' || :i, 'Treść aktu ' || :i, '2000-01-01',
            iif(mod(:i, 10) = 0, '2005-12-31', '2099-12-31'), :typ, iif(mod(:i, 17) = 0, '0', '1'));
    j = 0;
    if (typ = 1) then begin
      while (j < 25) do begin
        if (j < 10) then begin
          insert into dt_rub_akty_spec (id, id_akt, id_spec, data_od, data_do)
          values (:n, 1000 + :i, mod(:i + :j, 9) + 1, '2000-01-01', '2099-12-31');
          insert into dt_rub_akty_spec_spja (id, id_akt, id_spec, id_spja, data_od, data_do)
          values (:n, 1000 + :i, mod(:i + :j, 9) + 1, mod(:j, 4) + 1, '2000-01-01', '2099-12-31');
        end
        insert into dt_rub_akty_skwz (id, id_akt, id_spec, id_kier, id_wykszt, id_zakr, data_od, data_do)
        values (:n, 1000 + :i, mod(:i + :j, 9) + 1, mod(:j, 6) + 1, mod(:j, 4) + 1, mod(:j, 2) + 1, '2000-01-01', '2099-12-31');
        n = n + 1;
        j = j + 1;
      end
    end else begin
      while (j < 20) do begin
        if (typ = 2) then
          insert into dt_rub_akty_spec (id, id_akt, id_spec, data_od, data_do)
          values (:n + 100000, 1000 + :i, mod(:i + :j, 9) + 1, '2000-01-01', '2099-12-31');
        else
          insert into dt_rub_akty_kara (id, id_akt, id_kara_rodzaj, data_od, data_do)
          values (:n, 1000 + :i, mod(:j, 3) + 1, '2000-01-01', '2099-12-31');
        n = n + 1;
        j = j + 1;
      end
    end
    i = i + 1;
  end
end)";

// On this day the acts that ended on 2005-12-31 are over, while the link rows, which run from 2000
// to 2099, all apply.
const QDate Day(2015, 6, 1);

// The keys are the names of the picker's lists. The filled data has rows for this pair: act 1009
// with j = 0 gets speciality mod(9, 9) + 1 = 1 and field mod(0, 6) + 1 = 1.
std::map<QString, int> chosen()
{
    return {{QStringLiteral("cbSpec"), 1}, {QStringLiteral("cbKier"), 1}};
}

// Each of the five ids is 1, a combination the filled rows contain: act 1009 has all five in its
// rows for j = 0, and it is valid and still open on Day.
rub::ActsSearchCriteria allFive()
{
    rub::ActsSearchCriteria c;
    c.kind = 0;
    c.date = Day;
    c.spec = 1;
    c.zakr = 1;
    c.wykszt = 1;
    c.kier = 1;
    c.spja = 1;
    return c;
}

// Holds plain pointers to objects that main owns; main sets both before a benchmark runs and keeps
// them until all have finished.
struct Bench {
    data::TdmFib* fib = nullptr;
    data::TdmRub* rub = nullptr;
    // Both sides of each comparison go through this named transaction or its database connection,
    // so they read the same data under the same conditions.
    platform::Transaction& tr() const { return fib->ibdGalmo.transaction(QStringLiteral("ibTrans")); }
};

// The filter object is built once outside the loop, so an iteration measures one run and not the
// construction.
void oursFilter(benchmark::State& state, Bench* b)
{
    rub::LegalBasisFilter filter(b->tr());
    for (auto _ : state) {
        const rub::BasisFilterResult r = filter.run(1, Day, false, chosen());
        // Guards the comparison: bareFilter runs the whole statement list, so a run with fewer
        // statements or without a result would not be the same work.
        if (r.statements != 7 || r.acts.empty())
            state.SkipWithError("unexpected filter result");
    }
}

// Takes its statements from the filter class with the same arguments as oursFilter, so the SQL on
// both sides cannot drift apart. Preparing them is done before the loop and is not timed.
void bareFilter(benchmark::State& state, Bench* b)
{
    std::vector<std::unique_ptr<QSqlQuery>> queries;
    for (const platform::SqlStatement& s : rub::LegalBasisFilter::statements(1, Day, false, chosen())) {
        auto q = std::make_unique<QSqlQuery>(b->tr().database());
        if (!platform::prepareStatement(*q, s)) {
            state.SkipWithError(q->lastError().text().toUtf8().constData());
            return;
        }
        queries.push_back(std::move(q));
    }
    for (auto _ : state) {
        for (auto& q : queries) {
            if (!q->exec()) {
                state.SkipWithError(q->lastError().text().toUtf8().constData());
                // SkipWithError only marks the run as failed; the return is what leaves the loop.
                return;
            }
            // The rows are read inside the loop, so fetching them counts as well as executing.
            benchsupport::readAllValues(*q);
        }
    }
}

void oursSearch(benchmark::State& state, Bench* b)
{
    platform::Dataset& acts = *b->rub->DtAktyPrawneQuery;
    for (auto _ : state) {
        // The dataset is still open from the pass before, so it is closed before it gets a new
        // select.
        acts.close();
        acts.setSelect(rub::LegalActsSearchStatement(allFive()), true);
        acts.open();
        // Asks for the whole result, to match bareSearch, which reads every row.
        acts.fetchAll();
        benchmark::DoNotOptimize(acts.rowCount());
    }
}

void bareSearch(benchmark::State& state, Bench* b)
{
    const platform::SqlStatement s = rub::LegalActsSearchStatement(allFive());
    for (auto _ : state) {
        // Unlike in bareFilter, the query is made and prepared anew in each pass, because
        // oursSearch also hands its dataset the statement anew each time.
        QSqlQuery q(b->tr().database());
        if (!platform::prepareStatement(q, s) || !q.exec()) {
            state.SkipWithError(q.lastError().text().toUtf8().constData());
            return;
        }
        benchsupport::readAllValues(q);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // fib is declared before rub, so it is destroyed after it, also on an early return. The lookup
    // function given to rub refers to fib.
    auto fib = std::make_unique<data::TdmFib>();
    std::unique_ptr<data::TdmRub> rub;
    Bench b;
    try {
        const QString work = benchsupport::freshLocalDatabase();
        fib->Connect(work, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                            QStringLiteral("password=masterkey")});
        // The four link tables are emptied before dt_rub_akty_prawne, whose ids they hold in
        // id_akt. Rows already in the database would change the counts and could clash with the
        // generated ids.
        for (const char* table : {"dt_rub_akty_spec", "dt_rub_akty_skwz", "dt_rub_akty_spec_spja", "dt_rub_akty_kara",
                                  "dt_rub_akty_prawne"})
            fib->ibdGalmo.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        std::printf("500 legal acts with 20,000 link rows...\n");
        // The link rows add up as 400 acts times 45 (25 + 10 + 10) plus 100 acts times 20, which
        // is 18,000 + 2,000.
        fib->ibdGalmo.exec(QString::fromUtf8(Fill));
        rub = std::make_unique<data::TdmRub>(fib->ibdGalmo, [&fib](const QString& n) { return fib->findDataset(n); });
        b.fib = fib.get();
        b.rub = rub.get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // One change of a list in the picker: how many filter runs and statements it costs.
    {
        rub::TfmRubUprawAkty picker(b.tr());
        picker.SetActType(1);
        rub::LegalBasisValues values;
        values.proceedingsDate = Day;
        picker.setValues(values);
        picker.show();
        // Setting up and showing the picker may already run the filter; this count is subtracted
        // below so that only the two changes are reported.
        const int runs = picker.filterRuns();
        // Setting an index from code sends the same change signal as a user's choice, provided the
        // index really changes.
        picker.cbSpec->setCurrentIndex(1);
        picker.cbKier->setCurrentIndex(1);
        std::printf("picker: two changes of a list ran the filter %d time(s), %zu statements each\n",
                    picker.filterRuns() - runs, rub::LegalBasisFilter::statements(1, Day, false, chosen()).size());
    }

    const char* const kinds[] = {"filter run, kind 1, speciality and field chosen", "acts search, kind 1, five lines ticked"};
    // The name is path, slash, kind, as in "ours/filter run, ...". The summary below builds the
    // same string to find the time, so the two must change together. Wall time is used because
    // waiting for the database is part of the cost.
    auto add = [](const char* kind, const char* path, auto fn) {
        benchmark::RegisterBenchmark((std::string(path) + "/" + kind).c_str(), fn)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    };
    Bench* pb = &b;
    add(kinds[0], "ours", [pb](benchmark::State& s) { oursFilter(s, pb); });
    add(kinds[0], "bare", [pb](benchmark::State& s) { bareFilter(s, pb); });
    add(kinds[1], "ours", [pb](benchmark::State& s) { oursSearch(s, pb); });
    add(kinds[1], "bare", [pb](benchmark::State& s) { bareSearch(s, pb); });

    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nBest wall time of 5 runs; ours = the filter class (the acts window's dataset), bare = the same "
                "statements through QSqlQuery (the filter's seven prepared once).\n");
    for (const char* kind : kinds) {
        const double ours = reporter.times[std::string("ours/") + kind], bare = reporter.times[std::string("bare/") + kind];
        // A benchmark without a time for the bare side gets no summary line, which also avoids a
        // division by zero.
        if (bare > 0)
            std::printf("%-48s ours %8.3f ms  bare %8.3f ms  ours/bare %.2f (goal within 1.50)\n", kind, ours, bare, ours / bare);
    }
    // rub works on fib's database, so it goes before the connection is closed.
    rub.reset();
    fib->Disconnect();
    return 0;
}
