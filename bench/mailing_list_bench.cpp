// The journal mailing lists on a register of 30,000 members, 10,000 of whom receive the own
// chamber's journal and 1,000 the national one: the subscriber search with its count, saving the
// shown list, and its CSV and spreadsheet files. Each through the window's path (the statements,
// the list dataset, the save in one transaction, the streaming writers) and through bare runs of
// the same SQL (QSqlQuery; a batch of INSERTs; a bare fetch-and-write), in one run; then the
// ratios and the peak memory of each export at 1,000 and 10,000 rows.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/TextCodec.h"
#include "platform/XlsxWriter.h"
#include "records/JournalLogic.h"
#include "records/MailingListXlsx.h"
#include "records/TrainingCatalogue.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <fstream>
#include <string>

using platform::Dataset;
using platform::SqlStatement;

namespace {

// One measured case. id and access must match a CZ_ID and DOSTEP pair that registerWithSubscribers
// inserts, 1 with 'a' or 2 with 'x', or the search finds nobody. The label is only text: it
// becomes part of the benchmark name and of the key under which main looks up the times.
struct Journal {
    const char* label;
    int id;
    const char* access;
};
const Journal Journals[] = {{"1000 rows", 2, "x"}, {"10000 rows", 1, "a"}};

// Borrowed state for all runs: fib points to a local of main, and the registered lambdas hold a
// reference to the Bench itself, so both must live until the benchmarks have run.
struct Bench {
    data::TdmFib* fib = nullptr;
    QString folder;
};

SqlStatement searchOf(const Journal& j)
{
    return records::subscriberSearch(j.id, QString::fromLatin1(j.access), {});
}

// Takes the connection from the list dataset's own read transaction, so that the bare queries run
// on the connection that dataset reads through.
QSqlDatabase bareDb(Bench* b)
{
    return (*b->fib)[QStringLiteral("IBTListyWysDane")].readTransaction().database();
}

// A failed prepare, a failed run and an empty result all give the same invalid QVariant, so the
// caller can't tell them apart.
QVariant bareValue(QSqlDatabase db, const SqlStatement& s)
{
    QSqlQuery q(db);
    if (!reg::prepareStatement(q, s) || !q.exec() || !q.next())
        return {};
    return q.value(0);
}

// The window's search: the count, then the list dataset opened on the statement and read whole.
void oursSearch(benchmark::State& state, Bench* b, Journal j)
{
    Dataset& list = (*b->fib)[QStringLiteral("IBTListyWysDane")];
    for (auto _ : state) {
        // Built inside the loop, so building the statement counts towards the window's path;
        // bareSearch builds its two statements once, before the timing.
        const SqlStatement s = searchOf(j);
        benchmark::DoNotOptimize(records::queryStatementValue(b->fib->ibTrans(), records::rowCountOf(s)));
        // The dataset is shared by the search, save and CSV runs and may still be open on another
        // statement, so each use closes it before setting the new one.
        list.close();
        list.setSelect(s);
        list.open();
        // Reads the list to its end, to match the bare side, which reads all values of its query.
        list.fetchAll();
        if (list.rowCount() == 0)
            state.SkipWithError("no subscribers");
    }
}

void bareSearch(benchmark::State& state, Bench* b, Journal j)
{
    QSqlDatabase db = bareDb(b);
    const SqlStatement s = searchOf(j);
    const SqlStatement count = records::rowCountOf(s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bareValue(db, count));
        QSqlQuery q(db);
        // Forward-only spares Qt from keeping rows for moving back; it has to be set before the
        // query is executed.
        q.setForwardOnly(true);
        if (!reg::prepareStatement(q, s) || !q.exec() || benchsupport::readAllValues(q) == 0)
            state.SkipWithError("search failed");
    }
}

// Saving: the list row and one row per member shown, in one transaction; the shown list is read
// once before the timing; the list is deleted again outside the timing, so every run saves into
// the same table.
QList<qint64> shownOf(Bench* b, Journal j)
{
    Dataset& list = (*b->fib)[QStringLiteral("IBTListyWysDane")];
    list.close();
    list.setSelect(searchOf(j));
    list.open();
    return records::shownMembers(list);
}

void oursSave(benchmark::State& state, Bench* b, Journal j)
{
    platform::Transaction& tx = b->fib->ibTransInsert();
    // The name and the date appear again as literals in bareSave's INSERT; change both together,
    // or the two sides no longer store alike rows.
    const records::MailingList list{QStringLiteral("Lista"), QString(), QDate(2025, 1, 1), 1};
    const QList<qint64> members = shownOf(b, j);
    for (auto _ : state) {
        const qint64 id = records::saveMailingList(tx, j.id, QString::fromLatin1(j.access), list, members);
        state.PauseTiming();
        records::deleteMailingList(tx, id);
        state.ResumeTiming();
    }
}

void bareSave(benchmark::State& state, Bench* b, Journal j)
{
    QSqlDatabase db = b->fib->ibTransInsert().database();
    QVariantList members;
    // The range expression is evaluated once, so the list is searched a single time, before the
    // timed loop. The ids become QVariants because execBatch takes each bound column as a
    // QVariantList.
    for (qint64 id : shownOf(b, j))
        members.push_back(id);
    for (auto _ : state) {
        // One explicit transaction spans the list row and the member batch up to the commit below,
        // so the timing holds a single commit, however many members there are.
        db.transaction();
        QSqlQuery row(db);
        row.prepare(QStringLiteral("insert into listy_wysylkowe (id_cz, dostep, numer, nazwa, datagen) values (?, ?, 1, 'Lista', '2025-01-01') returning id"));
        row.addBindValue(j.id);
        row.addBindValue(QString::fromLatin1(j.access));
        if (!row.exec() || !row.next()) {
            state.SkipWithError("list row failed");
            break;
        }
        // The new id is copied out before finish() gives up the result it is read from; the member
        // rows below need it as their id_listy.
        const QVariant id = row.value(0);
        row.finish();
        QSqlQuery copy(db);
        copy.prepare(QStringLiteral("insert into listy_wysylkowe_dane (wrk_id, id_listy) values (?, ?)"));
        copy.addBindValue(members);
        // execBatch needs bound lists of equal length, one entry per row, so the one list id is
        // repeated: 1,000 members give two lists of 1,000 entries.
        copy.addBindValue(QVariantList(members.size(), id));
        if (!copy.execBatch()) {
            state.SkipWithError("members failed");
            break;
        }
        db.commit();
        // The pause comes after the commit, so the commit is timed and the clean-up is not.
        state.PauseTiming();
        QSqlQuery drop(db);
        drop.prepare(QStringLiteral("delete from listy_wysylkowe where id = ?"));
        drop.addBindValue(id);
        drop.exec();
        state.ResumeTiming();
    }
}

// The CSV: ours reads the list into the dataset as the window shows it and streams it; bare fetches
// and writes the same lines straight from the query.
void oursCsv(benchmark::State& state, Bench* b, Journal j)
{
    Dataset& list = (*b->fib)[QStringLiteral("IBTListyWysDane")];
    const QString path = b->folder + QStringLiteral("/ours.csv");
    for (auto _ : state) {
        list.close();
        list.setSelect(searchOf(j));
        list.open();
        // The search and the full read are inside the timing, as they are in bareCsv, so the ratio
        // covers the whole way from statement to file.
        list.fetchAll();
        benchmark::DoNotOptimize(records::writeMailingCsv(path, list));
    }
}

void bareCsv(benchmark::State& state, Bench* b, Journal j)
{
    QSqlDatabase db = bareDb(b);
    const SqlStatement s = searchOf(j);
    const QString path = b->folder + QStringLiteral("/bare.csv");
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QFile file(path);
        // The file is opened last, once the query has run. WriteOnly truncates it, so each round
        // starts from an empty file under the same name.
        if (!reg::prepareStatement(q, s) || !q.exec() || !file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("csv failed");
            // SkipWithError marks the run as failed but does not leave a range-based loop; the
            // break does.
            break;
        }
        const QSqlRecord r = q.record();
        // Positions are looked up by name once per query instead of once per row. The order here
        // is the order of the fields in each line.
        const int columns[] = {r.indexOf(QStringLiteral("NR_IDENT")), r.indexOf(QStringLiteral("IMIONA")),
                               r.indexOf(QStringLiteral("NAZWISKO")), r.indexOf(QStringLiteral("KOD")),
                               r.indexOf(QStringLiteral("POCZTA")), r.indexOf(QStringLiteral("MIEJSCOWOSC")),
                               r.indexOf(QStringLiteral("ULICAPREFIX")), r.indexOf(QStringLiteral("ULICA"))};
        while (q.next()) {
            QString line;
            for (int c : columns) {
                // Puts a separator before every field but the first. Testing only for an empty
                // line would lose separators after leading blank fields: an empty NR_IDENT
                // followed by Jan must give ";Jan", not "Jan".
                if (!line.isEmpty() || c != columns[0])
                    line += u';';
                line += q.value(c).toString();
            }
            // Each line is encoded and written by itself, so the whole text is never held in
            // memory. The file object ends with the round, so its final flush is timed too.
            file.write(platform::textcodec::toWindows1250(line) + "\r\n");
        }
    }
}

void oursXlsx(benchmark::State& state, Bench* b, Journal j)
{
    // The export runs its own ordered statement through the report dataset, not through the list;
    // bareXlsx runs the same statement.
    Dataset& report = (*b->fib)[QStringLiteral("ibqReport")];
    const QString path = b->folder + QStringLiteral("/ours.xlsx");
    for (auto _ : state)
        benchmark::DoNotOptimize(records::writeMailingXlsx(path, report, records::orderedBy(searchOf(j), QString())));
}

void bareXlsx(benchmark::State& state, Bench* b, Journal j)
{
    QSqlDatabase db = bareDb(b);
    const SqlStatement s = records::orderedBy(searchOf(j), QString());
    const QString path = b->folder + QStringLiteral("/bare.xlsx");
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!reg::prepareStatement(q, s) || !q.exec()) {
            state.SkipWithError("xlsx failed");
            break;
        }
        platform::XlsxWriter book(path);
        book.addSheet(QStringLiteral("GALMO"));
        const int columns = q.record().count();
        int row = 0;
        while (q.next()) {
            // Raised before the first write, so the records start at row 1 and nothing is written
            // to row 0.
            ++row;
            // The first column goes in as a number, the others as text, which is why the loop
            // below starts at 1. A value that can't be converted becomes 0.
            book.writeNumber(row, 0, q.value(0).toDouble());
            for (int c = 1; c < columns; ++c)
                book.writeText(row, c, q.value(c).toString());
        }
        // Inside the loop, so that finishing the file is part of the measured time.
        book.commit();
    }
}

// Returns the number after a key in the process status, or -1 if the key is not found or the file
// can't be read. The key includes its colon: for "VmRSS:" a line "VmRSS: 5120 kB" gives 5120.
long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string k;
    long v = 0;
    while (in >> k) {
        if (k == key) {
            in >> v;
            return v;
        }
        // Drops the rest of a line that did not match, so the next word read is again the start of
        // a line.
        std::string rest;
        std::getline(in, rest);
    }
    return -1;
}

// How much the resident memory rose at its peak while the work ran (the peak is reset first).
template <class Work>
long peakRiseKb(Work work)
{
    malloc_trim(0); // freed memory back to the system, so that the rise is this work's own
    {
        // Writing 5 here makes Linux set the peak, VmHWM, back to the current resident size. The
        // stream lives in its own block so that it is closed, and the value written out, before
        // the first reading; without the reset an earlier, higher peak would be counted as this
        // work's.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const long before = statusKb("VmRSS:");
    work();
    // Uses the peak and not the final size, so memory the work has already freed still counts:
    // 50,000 kB before and a peak of 58,000 kB give 8,000.
    return statusKb("VmHWM:") - before;
}

// The register with its subscriptions replaced: the first 10,000 members receive the own journal,
// every tenth of them also the national journal 2.
QString registerWithSubscribers()
{
    const QString fdb = benchsupport::registerCopy(30000);
    data::TdmFib fib;
    fib.Connect(fdb, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey")});
    platform::Transaction& tx = fib.ibTransInsert();
    // Clears the subscriptions that came with the copied register, so that only those inserted
    // below are counted.
    tx.exec(QStringLiteral("DELETE FROM CZAS"));
    // The first 10,000 members, active, with a journal address each, receive the journal.
    const QVariant last = tx.queryValue(QStringLiteral("SELECT WRK_ID FROM WORKERS ORDER BY WRK_ID ROWS 10000 TO 10000"));
    // The id of the 10,000th member in id order serves as an inclusive bound, so gaps in the ids
    // don't change how many members are taken.
    const platform::SqlParams upTo{{QStringLiteral("LAST"), last}};
    // Members who already have a CADR row keep it, and NOT EXISTS prevents a second one. The id in
    // the street makes the new addresses differ, and the Polish letters give the Windows-1250
    // conversion something to do.
    tx.exec(QStringLiteral("INSERT INTO CADR (WRK_ID, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA, PANSTWO) "
                           "SELECT W.WRK_ID, '00-950', 'Łódź', 'Łódź', 'ul.', 'Żółkiewskiego ' || W.WRK_ID, 130 "
                           "FROM WORKERS W WHERE W.WRK_ID <= :LAST AND NOT EXISTS (SELECT 1 FROM CADR C WHERE C.WRK_ID = W.WRK_ID)"),
            upTo);
    tx.exec(QStringLiteral("UPDATE WORKERS SET STAN = 1, OCHRONADANYCH = NULL WHERE WRK_ID <= :LAST "
                           "AND (STAN <> 1 OR OCHRONADANYCH IS NOT NULL)"),
            upTo);
    tx.exec(QStringLiteral("INSERT INTO CZAS (WRK_ID, CZ_ID, DOSTEP) SELECT WRK_ID, 1, 'a' FROM WORKERS WHERE WRK_ID <= :LAST"),
            upTo);
    // Selects from the rows just inserted for journal 1, so it must come after that INSERT. Over
    // 10,000 consecutive ids, those divisible by 10 make 1,000 subscribers.
    tx.exec(QStringLiteral("INSERT INTO CZAS (WRK_ID, CZ_ID, DOSTEP) SELECT WRK_ID, 2, 'x' FROM CZAS WHERE CZ_ID = 1 AND "
                           "MOD(WRK_ID, 10) = 0"));
    // Firebird's optimizer relies on stored index selectivity, which does not follow the data by
    // itself. Recomputed after the last INSERT, it describes the new subscriptions and not the
    // ones deleted above.
    tx.exec(QStringLiteral("SET STATISTICS INDEX CZAS_CZ_ID"));
    fib.Disconnect();
    return fdb;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Removes the folder and the exported files in it when main returns.
    QTemporaryDir folder;
    data::TdmFib fib;
    Bench b;
    try {
        std::printf("Local register of 30,000 members (made once, then kept in the build folder), "
                    "10,000 receiving the own journal and 1,000 the national one...\n");
        const QString fdb = registerWithSubscribers();
        fib.Connect(fdb, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey")});
        b.fib = &fib;
        b.folder = folder.path();
        // Prints the counts really found, so that a register that doesn't fit the labels shows up
        // before the timings are read.
        for (const Journal& j : Journals)
            std::printf("%s: %lld subscribers found\n", j.label,
                        records::queryStatementValue(fib.ibTrans(), records::rowCountOf(searchOf(j))).toLongLong());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    std::printf("Peak rise of resident memory during one export (the CSV reads the shown list, the spreadsheet "
                "streams from the report dataset), measured first:\n");
    Dataset& report = fib[QStringLiteral("ibqReport")];
    Dataset& list = fib[QStringLiteral("IBTListyWysDane")];
    // Done before the benchmarks because memory the process already holds from earlier runs could
    // be reused without raising the resident size, and the rise would come out too small.
    for (const Journal& j : Journals) {
        const long xlsx = peakRiseKb([&] {
            records::writeMailingXlsx(b.folder + QStringLiteral("/peak.xlsx"), report, records::orderedBy(searchOf(j), QString()));
        });
        const long csv = peakRiseKb([&] {
            list.close();
            list.setSelect(searchOf(j));
            list.open();
            list.fetchAll();
            records::writeMailingCsv(b.folder + QStringLiteral("/peak.csv"), list);
            // Closes the list within the measured work; the peak has been reached by then, and the
            // next journal's measurement starts with the list closed.
            list.close();
        });
        std::printf("%-10s spreadsheet %6ld kB  CSV (with the list read) %6ld kB\n", j.label, xlsx, csv);
    }

    using Run = void (*)(benchmark::State&, Bench*, Journal);
    // Both the registration and the final report walk this table and build the names in the same
    // way, so a kind added here appears in both.
    const std::pair<const char*, std::pair<Run, Run>> kinds[] = {
        {"search", {oursSearch, bareSearch}}, {"save", {oursSave, bareSave}},
        {"csv", {oursCsv, bareCsv}},          {"xlsx", {oursXlsx, bareXlsx}},
    };
    for (const auto& [kind, runs] : kinds)
        for (const Journal& j : Journals) {
            const std::string name = std::string(kind) + "/" + j.label;
            // The lambda runs long after this loop has ended, so it copies the journal and the
            // function pointer; only b, which lives in main, is held by reference. Real time is
            // used because CPU time would leave out waiting for the database and the disk.
            benchmark::RegisterBenchmark(("ours/" + name).c_str(), [&b, j, run = runs.first](benchmark::State& s) { run(s, &b, j); })
                ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
            benchmark::RegisterBenchmark(("bare/" + name).c_str(), [&b, j, run = runs.second](benchmark::State& s) { run(s, &b, j); })
                ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
        }
    // Takes the library's own options, such as a name filter, out of the command line, so it has
    // to come before the run.
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nBest wall time of 3 runs; ours = the window's path, bare = QSqlQuery of the same SQL "
                "(saving: one INSERT ... SELECT; files: a bare fetch-and-write).\n");
    for (const auto& [kind, runs] : kinds)
        for (const Journal& j : Journals) {
            const std::string name = std::string(kind) + "/" + j.label;
            const double o = reporter.times["ours/" + name], r = reporter.times["bare/" + name];
            // Search and save are held to 1.5 times the bare time, the two file exports to 2.0. A
            // search of 30 ms against 20 ms bare gives 1.50 and just meets its goal.
            const double goal = std::string(kind) == "search" || std::string(kind) == "save" ? 1.5 : 2.0;
            // Without a bare time, for instance when a filter left that run out, there is nothing
            // to divide by and the line is not printed.
            if (r > 0)
                std::printf("%-18s ours %9.2f ms  bare %9.2f ms  ours/bare %.2f (goal within %.2f)\n", name.c_str(), o, r,
                            o / r, goal);
        }

    fib.Disconnect();
    return 0;
}
