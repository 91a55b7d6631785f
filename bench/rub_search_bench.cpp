// The building-qualifications register's searches on 30,000 persons, 60,000 qualification decisions,
// 15,000 penalties and 30,000 scanned documents (generated once, then kept in the build folder):
// the persons' first page with its count under a surname prefix, the tenth page, a qualifications
// search matching anywhere in the decision number, and "Dodaj wszystkich" of every person onto a
// list. Each through the window's search class and dataset and through a bare QSqlQuery of the same
// SQL with the same values (the list through one bare INSERT ... SELECT); then the ratios and how
// Firebird finds the rows.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "data/TdmRub.h"
#include "platform/Dataset.h"
#include "register/NamedLists.h"
#include "rub/PagedSearch.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

using rub::PagedSearch;

namespace {

// One pass writes person i, two decisions, a penalty when i is even and one document, so 30,000
// passes give the 60,000, 15,000 and 30,000 rows beside the persons. Remainders 1 and 4 of mod(i,
// 12) give Kowalski and Kowalczyk, so the prefix KOW selects 2 of 12 persons, 5,000 rows. The B
// decision of every tenth person is written with valid '0'.
const char* const Fill = R"(execute block as
  declare i integer = 1;
begin
  while (i <= 30000) do begin
    insert into rub_rubers (rw_id, ro_id, pesel, nazwisko, imiona, rstan, valid)
    values (:i, 'X', lpad(:i, 11, '0'),
            decode(mod(:i, 12), 0, 'Nowak', 1, 'Kowalski', 2, 'Wiśniewski', 3, 'Wójcik', 4, 'Kowalczyk',
                   5, 'Kamiński', 6, 'Lewandowski', 7, 'Zieliński', 8, 'Szymański', 9, 'Woźniak', 10, 'Dąbrowski',
                   'Łukasiewicz') || ' ' || mod(:i, 997),
            decode(mod(:i, 5), 0, 'Jan', 1, 'Anna', 2, 'Piotr', 3, 'Ewa', 'Łukasz'), mod(:i, 2) * 9, '1');
    insert into rub_upraw (rw_id, ro_id, nrdec, pozrej, specnosc_id, status_id, valid)
    values (:i, 'X', 'UAN/' || :i || '/A', :i, mod(:i, 9) + 1, 1, '1');
    insert into rub_upraw (rw_id, ro_id, nrdec, pozrej, specnosc_id, status_id, valid)
    values (:i, 'X', 'UAN/' || :i || '/B', :i, mod(:i, 9) + 1, 1, iif(mod(:i, 10) = 0, '0', '1'));
    if (mod(:i, 2) = 0) then
      insert into rub_kara (rw_id, ro_id, nrdec, rodzaj_id, valid) values (:i, 'X', 'K/' || :i, 1, '1');
    insert into rub_media (rw_id, ro_id, uwagi, valid) values (:i, 'X', 'skan ' || :i, '1');
    i = i + 1;
  end
end)";

const QString Surname = QStringLiteral("KOW");
// The digits in a decision number come from i alone, so UAN/12/A and UAN/12/B match together, as
// do UAN/5123/A and UAN/5123/B.
const QString Number = QStringLiteral("12");

// Gives back the path of the filled database. The file name carries the number of persons, so it
// has to change together with the loop bound in Fill.
QString fillDatabase()
{
    return benchsupport::cachedDatabase(QStringLiteral("rub_30000.fdb"),
                                        [](const QString& work) { benchsupport::runIsqlBlock(work, Fill); });
}

// Pointers to the two data modules, which main owns and sets before the first benchmark runs.
// Nothing here may be used after main releases them.
struct Bench {
    data::TdmFib* fib = nullptr;
    data::TdmRub* rub = nullptr;
    // Both sides of a comparison work in this one transaction and on its connection, so the ratio
    // holds no difference in connection settings.
    platform::Transaction& tr() const { return fib->ibdGalmo.transaction(QStringLiteral("ibTrans")); }
    QSqlDatabase db() const { return tr().database(); }
};

// Sets the surname and leaves the filter's other fields at their defaults. The ours and bare sides
// both take their condition from here, so they search for the same persons.
reg::SqlCondition surnameCondition()
{
    rub::PersonsFilter f;
    f.surname = Surname;
    return rub::personsCondition(f);
}

reg::SqlCondition numberCondition()
{
    rub::DecisionsFilter f;
    f.number = Number;
    return rub::qualificationsCondition(f);
}

// Takes the value of each column of each row, because stepping through the rows alone would leave
// out the cost of fetching values. DoNotOptimize keeps the compiler from dropping the unused
// results. The query must already be executed, and the row count returned lets the caller check
// that a whole page came.
int readAll(QSqlQuery& q)
{
    int rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            benchmark::DoNotOptimize(q.value(i));
        ++rows;
    }
    return rows;
}

// A statement that fails to prepare is not executed. The error stays in q, where the caller can
// read it.
bool run(QSqlQuery& q, const reg::SqlStatement& s)
{
    return reg::prepareStatement(q, s) && q.exec();
}

// The first page with its count, as a changed filter runs it.
void oursFirst(benchmark::State& state, Bench* b, PagedSearch::Spec spec, reg::SqlCondition condition,
               platform::Dataset* ds)
{
    // The search is built anew in each pass, so the count is part of each measurement; a search
    // kept from the pass before would already have its total.
    for (auto _ : state) {
        PagedSearch search(spec);
        search.setCondition(condition);
        search.run(*ds, true, b->tr());
        // Brings in the remaining rows within the timed part, to match readAll on the bare side.
        ds->fetchAll();
        if (ds->rowCount() != reg::PageSize || search.total < reg::PageSize)
            state.SkipWithError("too few rows");
    }
}

void bareFirst(benchmark::State& state, Bench* b, PagedSearch::Spec spec, reg::SqlCondition condition)
{
    // The search class serves here just as the source of the SQL and its values. Its paging stays
    // at the defaults, which stand for the first page.
    PagedSearch search(spec);
    search.setCondition(condition);
    for (auto _ : state) {
        QSqlQuery count(b->db());
        // The count gives one row, and next() must step onto it before value(0) can be read.
        if (!run(count, search.countStatement()) || !count.next())
            state.SkipWithError("count failed");
        benchmark::DoNotOptimize(count.value(0).toInt());
        QSqlQuery page(b->db());
        if (!run(page, search.pageStatement()) || readAll(page) != reg::PageSize)
            state.SkipWithError("page failed");
    }
}

// The tenth page of every person, counted before (a page key does not count again).
void oursTenth(benchmark::State& state, Bench* b)
{
    PagedSearch search(PagedSearch::persons());
    search.setCondition(rub::personsCondition({}));
    // This untimed run does the counting, so the loop measures the page alone.
    search.run(*b->rub->RubRubers, true, b->tr());
    for (auto _ : state) {
        // Rows are numbered from 1 and both ends belong to the page: with 20 rows to a page, the
        // tenth would run from 181 to 200.
        search.paging.pageFirst = 9 * reg::PageSize + 1;
        search.paging.pageLast = 10 * reg::PageSize;
        search.run(*b->rub->RubRubers, true, b->tr());
        b->rub->RubRubers->fetchAll();
        if (b->rub->RubRubers->rowCount() != reg::PageSize)
            state.SkipWithError("short page");
    }
}

void bareTenth(benchmark::State& state, Bench* b)
{
    PagedSearch search(PagedSearch::persons());
    search.setCondition(rub::personsCondition({}));
    // The same first row as in oursTenth. No count is made on this side either, so the two loops
    // compare one page read with another.
    search.paging.pageFirst = 9 * reg::PageSize + 1;
    for (auto _ : state) {
        QSqlQuery page(b->db());
        if (!run(page, search.pageStatement()) || readAll(page) != reg::PageSize)
            state.SkipWithError("page failed");
    }
}

// Creates the list on the first call and returns the same id afterwards, so both ways of adding
// fill one list. The first call comes from emptyList while the clock is stopped, which keeps the
// insert out of the times.
int listId(Bench* b)
{
    static int id = [b] {
        b->fib->ibdGalmo.exec(QStringLiteral("insert into rub_zdef_listy (nazwa, username) values ('bench', 'sysdba')"));
        // The highest id is the new row's, since nothing else writes to this working copy between
        // the two statements.
        return b->fib->ibdGalmo.queryValue(QStringLiteral("select max(id) from rub_zdef_listy")).toInt();
    }();
    return id;
}

// Takes the members off the list with the clock stopped. The bare INSERT skips persons already
// listed, so without this its second pass would add 0 rows and fail the check for 30,000.
void emptyList(benchmark::State& state, Bench* b)
{
    state.PauseTiming();
    b->fib->ibdGalmo.exec(QStringLiteral("delete from rub_listy_dane where id_listy = :L"), {{QStringLiteral("L"), listId(b)}});
    state.ResumeTiming();
}

void oursAddAll(benchmark::State& state, Bench* b)
{
    PagedSearch search(PagedSearch::persons());
    search.setCondition(rub::personsCondition({}));
    for (auto _ : state) {
        emptyList(state, b);
        // The empty filter selects all persons, and the selection is handed over as a statement,
        // not as ids read beforehand. Any count but 30,000 marks the run as failed.
        if (reg::addMembersToList(b->tr(), search.selection(QStringLiteral("rw_id")), listId(b), reg::RubListTables()) != 30000)
            state.SkipWithError("not every person added");
    }
}

void bareAddAll(benchmark::State& state, Bench* b)
{
    for (auto _ : state) {
        emptyList(state, b);
        QSqlQuery q(b->db());
        // The first list id fills the inserted column, the second limits the NOT EXISTS test to
        // the same list. The row count is looked at only after a successful execution.
        if (!run(q, {QStringLiteral("insert into rub_listy_dane (id_listy, rw_id) select ?, r.rw_id from rub_rubers r"
                                    " where 1=1 and not exists (select 1 from rub_listy_dane x where x.id_listy = ?"
                                    " and x.rw_id = r.rw_id)"),
                     {listId(b), listId(b)}})
            || q.numRowsAffected() != 30000)
            state.SkipWithError(q.lastError().text().toUtf8().constData());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString fdb;
    // Declared before rub, so that it is destroyed after it when main returns early: rub is built
    // on this module's connection and looks up datasets through it.
    auto fib = std::make_unique<data::TdmFib>();
    std::unique_ptr<data::TdmRub> rub;
    Bench b;
    try {
        std::printf("Register of 30,000 persons (made once, then kept in the build folder)...\n");
        fdb = fillDatabase();
        // Plans first: the embedded engine keeps the file to one process.
        PagedSearch persons(PagedSearch::persons());
        persons.setCondition(surnameCondition());
        benchsupport::localPlan(fdb, "persons, first page, surname KOW", persons.pageStatement());
        benchsupport::localPlan(fdb, "persons, count, surname KOW", persons.countStatement());
        PagedSearch upraw(PagedSearch::qualifications());
        upraw.setCondition(numberCondition());
        benchsupport::localPlan(fdb, "qualifications, first page, number contains 12", upraw.pageStatement());

        // A copy, so that the lists written here stay out of the kept file.
        const QString work = benchsupport::freshLocalDatabase();
        // QFile::copy does not overwrite an existing file, so the fresh database at that path has
        // to go first.
        QFile::remove(work);
        QFile::copy(fdb, work);
        fib->Connect(work, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                            QStringLiteral("password=masterkey")});
        rub = std::make_unique<data::TdmRub>(fib->ibdGalmo, [&fib](const QString& n) { return fib->findDataset(n); });
        b.fib = fib.get();
        b.rub = rub.get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // These texts name the benchmarks and later serve as keys for their times, so a changed label
    // stays consistent as long as both uses read this array.
    const char* const kinds[] = {"persons first page with count, surname KOW", "persons tenth page",
                                 "qualifications first page with count, number *12*", "Dodaj wszystkich, 30,000 persons"};
    auto add = [](const char* kind, const char* path, auto fn) {
        benchmark::RegisterBenchmark((std::string(path) + "/" + kind).c_str(), fn)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    };
    // The lambdas copy this pointer and follow it when a benchmark runs, so b must live until the
    // runs are over.
    Bench* pb = &b;
    add(kinds[0], "ours", [pb](benchmark::State& s) { oursFirst(s, pb, PagedSearch::persons(), surnameCondition(), pb->rub->RubRubers); });
    add(kinds[0], "bare", [pb](benchmark::State& s) { bareFirst(s, pb, PagedSearch::persons(), surnameCondition()); });
    add(kinds[1], "ours", [pb](benchmark::State& s) { oursTenth(s, pb); });
    add(kinds[1], "bare", [pb](benchmark::State& s) { bareTenth(s, pb); });
    add(kinds[2], "ours", [pb](benchmark::State& s) { oursFirst(s, pb, PagedSearch::qualifications(), numberCondition(), pb->rub->RubUpraw); });
    add(kinds[2], "bare", [pb](benchmark::State& s) { bareFirst(s, pb, PagedSearch::qualifications(), numberCondition()); });
    add(kinds[3], "ours", [pb](benchmark::State& s) { oursAddAll(s, pb); });
    add(kinds[3], "bare", [pb](benchmark::State& s) { bareAddAll(s, pb); });

    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nBest wall time of 5 runs; ours = the search class and its dataset (the list command's "
                "statement), bare = QSqlQuery of the same SQL (one hand-written INSERT ... SELECT).\n");
    for (const char* kind : kinds) {
        const double ours = reporter.times[std::string("ours/") + kind], bare = reporter.times[std::string("bare/") + kind];
        // A kind without a bare time, for instance one left out by a benchmark filter, gets no
        // line, and the division never meets zero. A ratio of 1.50 means 3 ms against 2 ms. The
        // goals are chosen by comparing pointers, which works because kind is taken from kinds
        // itself.
        if (bare > 0)
            std::printf("%-52s ours %8.2f ms  bare %8.2f ms  ours/bare %.2f%s\n", kind, ours, bare, ours / bare,
                        kind == kinds[0] ? " (goal within 1.50)" : kind == kinds[3] ? " (goal within 2.00)" : "");
    }
    // The datasets go before the connection they were built on is closed.
    rub.reset();
    fib->Disconnect();
    return 0;
}
