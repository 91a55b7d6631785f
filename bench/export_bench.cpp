// The exports of the main window on big selections, each against the bare engine in the same run:
//  - the spreadsheet export of the national office: 100,000 members of the central register (the
//    20 columns of the first member list and the registered address) through the export's
//    statement and writer, and through a bare QSqlQuery with bare libxlsxwriter writing the same
//    cells; and the peak memory the export adds at 10,000 and at 100,000 rows;
//  - the CSV export of a regional office over a register of 30,000 members, against a bare
//    QSqlQuery writing the same lines;
//  - "Dodaj wszystkie" of 10,000 members into the print buffer, against the bare INSERT ... SELECT.
//
// Run it with the servers of scripts/test started: scripts/bench export_bench
#include "bench/support/BenchSupport.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "output/CsvExport.h"
#include "output/PrintBuffer.h"
#include "output/SpreadsheetExport.h"
#include "platform/TextCodec.h"
#include "register/GroupCommands.h"
#include "register/MemberQuery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <string>

namespace {

// Compares three bulk operations with hand-written versions and measures the memory that one of
// them adds. main fills a PostgreSQL database with generated members, connects to a local Firebird
// register, takes the two memory peaks and then runs the timed pairs. The spreadsheet pair checks
// its rows against CentralMembers. The CSV pair shares a counter instead: the export stores its
// row count there and the bare run compares its own with it, so the export has to run first. The
// print buffer pair empties the buffer after each pass, outside the timing.
constexpr int CentralMembers = 100000;
// Serves both as the smaller spreadsheet for the memory comparison and as the number of members
// added to the print buffer.
constexpr int SmallSelection = 10000;
constexpr int LocalMembers = 30000;

// The order matters: the addresses and limits are selected from workers, so the members must exist
// first, and analyze comes last so that the planner has statistics on the full tables. Member g
// belongs to the chamber at position 1 + g % 16 of the letter string, so g = 1 gets '2' and g = 16
// gets '1'. The ids run from 1 to 100000 without gaps, which centralSelection relies on. The count
// is written out in the SQL and must change together with CentralMembers.
const char* const CentralFill[] = {
    "insert into dt_izby (relv_id, skrot, nazwa) select substr('123456789ABCDEFG', i, 1), 'I' || i, 'Izba ' || i "
    "from generate_series(1, 16) i",
    "insert into workers (wrk_id, relv_id, nr_ident, short_nr, pesel, nazwisko, imiona, dataurodzenia, obywatelstwo, "
    "miasto, datadodania, datawaznosci, datawaznosci_od, datawaznosci_ubezp, datawaznosci_ubezp_od, datazaw_od, "
    "datazaw_do, stan, konto_ok, konto_kr, dataprzyjecia, datauchwaly, nruchwaly, miejsceurodzenia, transgr) "
    "select g, substr('123456789ABCDEFG', 1 + g % 16, 1), 'IZ/' || lpad(g::text, 6, '0') || '/01', "
    "lpad(g::text, 6, '0'), lpad(((g * 7919) % 100000000000)::text, 11, '0'), "
    "(array['Nowak','Kowalski','Wiśniewski','Wójcik','Łukasik','Żak','Zieliński','Dąbrowski'])[1 + g % 8] || g, "
    "(array['Jan','Anna','Piotr','Zofia','Łukasz'])[1 + g % 5], timestamp '1950-01-01' + (g % 15000) * interval '1 day', "
    "'polskie', 'Warszawa', timestamp '2000-01-01' + (g % 8000) * interval '1 day', "
    "timestamp '2025-12-31', timestamp '2025-01-01', timestamp '2025-12-31', timestamp '2025-01-01', "
    "timestamp '2002-12-31', timestamp '2002-12-31', 1, lpad(g::text, 26, '1'), lpad(g::text, 26, '2'), "
    "timestamp '2001-01-01', timestamp '2001-01-01', 'U/' || g, 'Kraków', 0 from generate_series(1, 100000) g",
    "insert into dadr (wrk_id, relv_id, kod, miejscowosc, ulica) select wrk_id, relv_id, '00-001', 'Łódź', "
    "'Piotrkowska ' || wrk_id from workers",
    "insert into locallimits (wrk_id, relv_id) select wrk_id, relv_id from workers",
    "analyze",
};

// Returns the number after the given key in the process status, or -1 when the file cannot be
// opened or has no such line. The key includes the colon: for "VmHWM:" and a line "VmHWM:   51200
// kB" the rest is trimmed, split at the space, and 51200 is returned.
long long procStatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// On Linux, writing 5 to this file sets the peak resident size back to the current one. Without it
// the second measurement would start from the peak of the first.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QTemporaryDir& workDir()
{
    // Created on first use and deleted with its files when the program ends, so all runs share one
    // folder and overwrite their own files in it.
    static QTemporaryDir dir;
    return dir;
}

// The national list: every member of every chamber, or the first `limit` member ids.
reg::MemberQuery centralSelection(int limit)
{
    reg::MemberQuery q;
    q.dialect = platform::Dialect::Postgres;
    q.memberTable = QStringLiteral("workers_");
    q.selectList = {QStringLiteral("workers_.wrk_id")};
    // A limit of 0 selects everyone. A positive limit compares ids, yet works as a count because
    // the filled ids have no gaps: 10000 gives exactly 10,000 members.
    if (limit > 0)
        q.conditions.append(platform::SqlStatement::text(QStringLiteral("workers_.wrk_id <= ")).bind(limit));
    return q;
}

platform::SqlStatement spreadsheetStatement(int limit)
{
    output::ExportLists offered;
    output::ExportChoice choice;
    // Takes the first 20 items offered for members and chooses each of them, so the offer and the
    // choice stay in step. The three address columns below are likewise listed in both.
    for (const output::ExportItem& item : output::CentralMemberItems()) {
        if (offered.workers.size() < 20) {
            offered.workers.push_back(item);
            choice.workersFields << item.field;
        }
    }
    offered.dadr = {{QStringLiteral("Kod"), QStringLiteral("KOD")}, {QStringLiteral("Miejscowość"), QStringLiteral("MIEJSCOWOSC")},
                    {QStringLiteral("Ulica"), QStringLiteral("ULICA")}};
    choice.dadr = true;
    choice.dadrFields = {QStringLiteral("KOD"), QStringLiteral("MIEJSCOWOSC"), QStringLiteral("ULICA")};
    return *output::ComposeExportStatement(choice, offered, centralSelection(limit), true, QStringLiteral("SHORT_NR"));
}

void spreadsheetOurs(benchmark::State& state, data::Tdb* db)
{
    // Composed before the loop, so the timing covers only running the query and writing the file.
    const platform::SqlStatement statement = spreadsheetStatement(0);
    const QString target = workDir().filePath(QStringLiteral("ours.xlsx"));
    for (auto _ : state)
        if (output::WriteSpreadsheet(db->dbBud().defaultTransaction(), statement, target) != CentralMembers)
            state.SkipWithError("wrong row count");
}

void spreadsheetBare(benchmark::State& state, data::Tdb* db)
{
    // The same statement as the export's, but with the values written into the text, so the bare
    // side needs no binding.
    const QString sql = benchsupport::withLiterals(spreadsheetStatement(0));
    // Kept in a named variable because constData points into it, and the pointer must stay valid
    // for the whole loop.
    const QByteArray target = workDir().filePath(QStringLiteral("bare.xlsx")).toUtf8();
    QSqlDatabase conn = db->dbBud().defaultTransaction().database();
    for (auto _ : state) {
        lxw_workbook_options options = {};
        // In this mode libxlsxwriter flushes each row once a later one is begun, so the cells must
        // be written in row order, as the loops below do.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = nullptr;
        lxw_workbook* book = workbook_new_opt(target.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "GALMO");
        lxw_format* date = workbook_add_format(book);
        // A spreadsheet stores dates as plain numbers; without this format they would show as day
        // counts.
        format_set_num_format(date, "yyyy-mm-dd");
        QSqlQuery q(conn);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            state.SkipWithError("query failed");
        int row = 0;
        int columns = q.record().count();
        for (int c = 0; c < columns; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), q.record().fieldName(c).toUtf8().constData(), nullptr);
        while (q.next()) {
            // Raised before writing because row 0 holds the column names. After the loop it
            // therefore equals the number of members read.
            ++row;
            for (int c = 0; c < columns; ++c) {
                const QVariant v = q.value(c);
                // A null leaves the cell out altogether instead of writing an empty text.
                if (v.isNull())
                    continue;
                // The type of the value picks the kind of cell. Timestamps lose their time of day,
                // int and double become numbers, and everything else goes in as text, so a postal
                // code such as 00-001 stays as it is.
                if (v.metaType().id() == QMetaType::QDateTime) {
                    const QDate d = v.toDateTime().date();
                    lxw_datetime dt = {d.year(), d.month(), d.day(), 0, 0, 0};
                    worksheet_write_datetime(sheet, lxw_row_t(row), lxw_col_t(c), &dt, date);
                } else if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::Double) {
                    worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c), v.toDouble(), nullptr);
                } else {
                    worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
                }
            }
        }
        // Two rows below the last member: with 100,000 members the data ends at index 100000,
        // index 100001 stays blank and the label lands at 100002.
        worksheet_write_string(sheet, lxw_row_t(row + 2), 0, "Liczba rekordów:", nullptr);
        // Closing is what assembles the file and frees the workbook, so it belongs inside the
        // timed loop.
        workbook_close(book);
        if (row != CentralMembers)
            state.SkipWithError("wrong row count");
    }
}

// The peak memory one export adds, in kB.
long long spreadsheetPeakKb(data::Tdb& db, int limit)
{
    const platform::SqlStatement statement = spreadsheetStatement(limit);
    // The statement is composed before the reset, so that its memory is not counted as the
    // export's.
    resetPeak();
    // Right after the reset the peak equals the current size and serves as the baseline. If it
    // reads 60,000 kB here and 68,000 kB after the export, the result is 8,000.
    const long long before = procStatusKb("VmHWM:");
    output::WriteSpreadsheet(db.dbBud().defaultTransaction(), statement, workDir().filePath(QStringLiteral("peak.xlsx")));
    return procStatusKb("VmHWM:") - before;
}

// --- the local register ------------------------------------------------------------------------

// Every member, or those up to the member id `lastId`.
reg::MemberQuery localSelection(qint64 lastId)
{
    reg::MemberQuery q;
    q.memberTable = QStringLiteral("WORKERS");
    // The order and number of these 24 columns matter to csvBare, which reads them by position and
    // skips the first.
    q.selectList = {QStringLiteral("WORKERS.WRK_ID"), QStringLiteral("WORKERS.NR_IDENT"), QStringLiteral("WORKERS.TYTUL"),
                    QStringLiteral("WORKERS.NAZWISKO"), QStringLiteral("WORKERS.IMIONA"), QStringLiteral("WORKERS.NRODOWE"),
                    QStringLiteral("WORKERS.IMIEOJCA"), QStringLiteral("WORKERS.PESEL"), QStringLiteral("WORKERS.DATAURODZENIA"),
                    QStringLiteral("WORKERS.DATADODANIA"), QStringLiteral("WORKERS.OBYWATELSTWO"),
                    QStringLiteral("WORKERS.DATAWAZNOSCI_OD"), QStringLiteral("WORKERS.DATAWAZNOSCI"),
                    QStringLiteral("WORKERS.DATAWAZNOSCI_UBEZP_OD"), QStringLiteral("WORKERS.DATAWAZNOSCI_UBEZP"),
                    QStringLiteral("WORKERS.DATAZAW_OD"), QStringLiteral("WORKERS.DATAZAW_DO"), QStringLiteral("WORKERS.KONTO_OK"),
                    QStringLiteral("WORKERS.KONTO_KR"), QStringLiteral("WORKERS.OBWOD"), QStringLiteral("l.GRUPA"),
                    QStringLiteral("WORKERS.TRANSGR"), QStringLiteral("WORKERS.REJON"), QStringLiteral("WORKERS.STAN")};
    // A left join, so that members without a row in locallimits stay in the list; the alias l is
    // the one used by l.GRUPA above.
    q.joins = {QStringLiteral("left join locallimits l on l.wrk_id=WORKERS.wrk_id")};
    // As in centralSelection 0 means everyone, but the ids of this register are not assumed to be
    // gapless, so callers pass the id found by smallSelectionEnd, not a count.
    if (lastId > 0)
        q.conditions.append(platform::SqlStatement::text(QStringLiteral("WORKERS.WRK_ID <= ")).bind(lastId));
    q.orderBy = {{QStringLiteral("WORKERS"), QStringLiteral("SHORT_NR")}};
    return q;
}

void csvOurs(benchmark::State& state, data::TdmFib* fib, int* rows)
{
    const reg::MemberQuery q = localSelection(0);
    // The lookups are read once before the loop and are not part of the measured time.
    const output::MemberLookups lookups = output::MemberLookups::read(fib->ibTrans());
    // Leaves the row count where csvBare and the summary in main read it.
    for (auto _ : state)
        *rows = output::WriteMemberCsv(fib->ibTrans(), q.listStatement(), lookups, workDir().filePath(QStringLiteral("ours.csv")));
}

void csvBare(benchmark::State& state, data::TdmFib* fib, const int* rows)
{
    const QString sql = benchsupport::withLiterals(localSelection(0).listStatement());
    QSqlDatabase conn = fib->ibTrans().database();
    for (auto _ : state) {
        QFile f(workDir().filePath(QStringLiteral("bare.csv")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QSqlQuery q(conn);
        q.setForwardOnly(true);
        q.exec(sql);
        QByteArray buffer;
        int n = 0;
        while (q.next()) {
            QString line;
            // Starts at 1 to leave out WRK_ID and ends after the 24th column of localSelection; a
            // column added there has to be counted here.
            for (int c = 1; c < 24; ++c) {
                const QVariant v = q.value(c);
                // A null gives an empty text, and each value is followed by a semicolon, the last
                // one included.
                line += (v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date().toString(Qt::ISODate) : v.toString())
                    + QLatin1Char(';');
            }
            buffer += platform::textcodec::toWindows1250(line) + "\r\n";
            // Writes go out in blocks of a little over 64 KiB; the write after the loop takes the
            // remainder, which would otherwise be lost.
            if (buffer.size() > 65536) {
                f.write(buffer);
                buffer.clear();
            }
            ++n;
        }
        f.write(buffer);
        // The expected count comes from csvOurs and is still 0 if that has not run before.
        if (n != *rows)
            state.SkipWithError("wrong row count");
    }
}

// The member id that ends the first SmallSelection members.
qint64 smallSelectionEnd(data::TdmFib& fib)
{
    // The inner query takes the lowest 10,000 ids and the outer one their highest, so gaps do no
    // harm: with the ids 3, 5 and 9 and a size of 2 the answer would be 5.
    return fib.ibTrans()
        .queryValue(QStringLiteral("select max(wrk_id) from (select first %1 wrk_id from workers order by wrk_id)").arg(SmallSelection))
        .toLongLong();
}

// Empties the buffer and reads it through, so that the deleted rows are collected before the next run.
void emptyBuffer(data::TdmFib& fib)
{
    fib.ibTransInsert().exec(QStringLiteral("delete from bufor_wydruku"));
    fib.ibTransInsert().queryValue(QStringLiteral("select count(*) from bufor_wydruku"));
}

void addAllOurs(benchmark::State& state, data::TdmFib* fib)
{
    // The bound is looked up and the statement built once, before the loop, so only the insert in
    // its transaction is timed.
    const platform::SqlStatement insert = output::AddAllStatement(localSelection(smallSelectionEnd(*fib)), QStringLiteral("bench"));
    for (auto _ : state) {
        reg::runInOneTransaction(fib->ibTransInsert(), {insert}, false);
        state.PauseTiming();
        emptyBuffer(*fib);
        state.ResumeTiming();
    }
}

void addAllBare(benchmark::State& state, data::TdmFib* fib)
{
    QSqlDatabase conn = fib->ibTransInsert().database();
    const QString sql = QStringLiteral("insert into bufor_wydruku (wrk_id, username) select wrk_id, 'bench' from workers "
                                       "where wrk_id <= %1")
                            .arg(smallSelectionEnd(*fib));
    for (auto _ : state) {
        // Begin and commit are both timed, since the command on the other side runs in a
        // transaction as well.
        conn.transaction();
        QSqlQuery q(conn);
        if (!q.exec(sql))
            state.SkipWithError("insert failed");
        conn.commit();
        state.PauseTiming();
        emptyBuffer(*fib);
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    data::Tdb central;
    data::TdmFib fib;
    // Stays -1 until measured; the ratio printed at the end is computed only when the first peak
    // is above zero.
    long long peak10 = -1, peak100 = -1;
    try {
        central.SetLogin(benchsupport::centralUser(), benchsupport::centralPassword(), benchsupport::freshCentralDatabase());
        central.Connect();
        std::printf("Filling %d central members...\n", CentralMembers);
        // One string is one statement. The texts hold Polish letters, so they are decoded as
        // UTF-8.
        for (const char* sql : CentralFill)
            central.dbBud().exec(QString::fromUtf8(sql));
        std::printf("Making a local register of %d members (kept between runs)...\n", LocalMembers);
        fib.Connect(benchsupport::registerCopy(LocalMembers), {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey"),
                                                               QStringLiteral("lc_ctype=WIN1250")});
        // The peaks first, before the timed runs have grown the heap.
        peak10 = spreadsheetPeakKb(central, SmallSelection);
        // A limit of 0 takes all 100,000 members.
        peak100 = spreadsheetPeakKb(central, 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    int csvRows = 0;
    benchmark::RegisterBenchmark("xlsx/bare", spreadsheetBare, &central)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
    benchmark::RegisterBenchmark("xlsx/export", spreadsheetOurs, &central)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
    // Registered before csv/bare on purpose: the benchmarks run in this order, and the bare run
    // checks itself against the count this one stores.
    benchmark::RegisterBenchmark("csv/export", csvOurs, &fib, &csvRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
    benchmark::RegisterBenchmark("csv/bare", csvBare, &fib, &csvRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
    benchmark::RegisterBenchmark("addall/bare", addAllBare, &fib)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("addall/command", addAllOurs, &fib)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nspreadsheet of %d central members: export / bare QSqlQuery + libxlsxwriter = %.2f (goal within 1.50)\n",
                CentralMembers, reporter.ratio("xlsx/export", "xlsx/bare"));
    std::printf("CSV of %d local members: export / bare QSqlQuery + file = %.2f (goal within 1.50)\n", csvRows,
                reporter.ratio("csv/export", "csv/bare"));
    std::printf("\"Dodaj wszystkie\" of %d members: command statement / bare INSERT ... SELECT = %.2f (goal within 2.00)\n",
                SmallSelection, reporter.ratio("addall/command", "addall/bare"));
    // A ratio near 1 shows that memory does not grow with the rows: 8,000 kB and 8,400 kB print
    // 1.05. If the first peak is not above zero, 0.00 is printed.
    std::printf("peak memory the spreadsheet export adds: %lld kB at %d rows, %lld kB at %d rows (%.2f; goal within 1.20)\n",
                peak10, SmallSelection, peak100, CentralMembers, peak10 > 0 ? double(peak100) / double(peak10) : 0.0);
    return 0;
}
