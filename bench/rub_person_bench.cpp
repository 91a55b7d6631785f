// The person cards' TERYT lookup on 100,000 places, and the register's template report over 2,000
// persons with two qualification decisions and a penalty each (generated once, then kept in the
// build folder). The lookup through a card's TERYT picker against its one indexed statement run
// bare (a town no place has: the statement alone; a town with one place: the statement and the four
// lists); the report through the register's report class against the same per-person detail
// queries run bare and prepared once. Then the ratios, how Firebird finds the town, and the peak
// memory of the report runs.
#include "app/ConstDB.h"
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "data/TdmRub.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "rub/RubTemplateReport.h"
#include "rub/TerytPicker.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// 16 voivodeships, 20 districts each, 5 municipalities each (1,600), 62 or 63 places in each: 100,000
// places named in mixed case; 2,000 persons with two decisions and a penalty each.
const char* const Fill = R"(execute block as
  declare w integer = 1;
  declare p integer;
  declare g integer;
  declare i integer = 0;
  declare kod varchar(7);
begin
  while (w <= 16) do begin
    if (not exists (select 1 from dt_teryt_wojewodztwa where kod = lpad(:w * 2, 2, '0'))) then
      insert into dt_teryt_wojewodztwa values (lpad(:w * 2, 2, '0'), 'WOJEWÓDZTWO ' || :w);
    p = 1;
    while (p <= 20) do begin
      if (not exists (select 1 from dt_teryt_powiaty where kod = lpad(:w * 2, 2, '0') || lpad(:p + 70, 2, '0'))) then
        insert into dt_teryt_powiaty values (lpad(:w * 2, 2, '0') || lpad(:p + 70, 2, '0'), 'powiat ' || :w || '-' || :p);
      g = 1;
      while (g <= 5) do begin
        kod = lpad(:w * 2, 2, '0') || lpad(:p + 70, 2, '0') || lpad(:g, 2, '0') || '1';
        insert into dt_teryt_gminy values (:kod, 'Gmina ' || :w || '-' || :p || '-' || :g, 'gmina wiejska');
        g = g + 1;
      end
      p = p + 1;
    end
    w = w + 1;
  end
  for select kod from dt_teryt_gminy where typ_ob = 'gmina wiejska' and kod > '020' into :kod do begin
    g = 0;
    while (g < 63 and i < 100000) do begin
      insert into dt_teryt_miejscowosci values (:kod, 'Miejscowość Łąkowa ' || :i);
      i = i + 1;
      g = g + 1;
    end
  end
  i = 1;
  while (i <= 2000) do begin
    insert into rub_rubers (rw_id, ro_id, pesel, nazwisko, imiona, valid)
    values (:i, 'X', lpad(:i, 11, '0'), 'Wiśniewski ' || :i, iif(mod(:i, 2) = 0, 'Anna', 'Jan'), '1');
    insert into rub_upraw (rw_id, ro_id, nrdec, pozrej, specnosc_id, status_id, valid)
    values (:i, 'X', 'UAN/' || :i || '/A', :i, 1, 1, '1');
    insert into rub_upraw (rw_id, ro_id, nrdec, pozrej, specnosc_id, status_id, valid)
    values (:i, 'X', 'UAN/' || :i || '/B', :i, 2, 1, '1');
    insert into rub_kara (rw_id, ro_id, nrdec, rodzaj_id, valid) values (:i, 'X', 'K/' || :i, 1, '1');
    i = i + 1;
  end
end)";

// Written in lower case on purpose: the table holds "Miejscowość Łąkowa 54321", so the lookup
// finds it only if case is ignored. The number lies within the filled range 0 to 99,999, so one
// generated place has this name.
const QString FoundTown = QStringLiteral("miejscowość łąkowa 54321");
const QString UnknownTown = QStringLiteral("Nigdzie Takiej Nie Ma");

// The fill is passed as a function, so cachedDatabase decides when it has to run. In the block,
// 1,600 municipalities times 63 would make 100,800 places; the check on i stops it at 100,000.
QString fillDatabase()
{
    return benchsupport::cachedDatabase(QStringLiteral("rub_person_100000.fdb"),
                                        [](const QString& work) { benchsupport::runIsqlBlock(work, Fill); });
}

// Serves both the printed plan and the bare lookup, so the plan shown is that of the statement
// measured. The town is trimmed and put in upper case here, as "MIEJSCOWOŚĆ ŁĄKOWA 54321", to
// match upper(nazwa). Firebird can use an index on an expression only where the query has that
// same expression, so the left side must stay as it is.
reg::SqlStatement lookupStatement(const QString& town)
{
    return reg::SqlStatement::text(QStringLiteral("select kod from dt_teryt_miejscowosci where upper(nazwa) = ")).bind(town.trimmed().toUpper());
}

// What the benchmarks share. fib, rub and picker are plain pointers, while the report is owned
// here and must be released before the data module it was built on.
struct Bench {
    data::TdmFib* fib = nullptr;
    data::TdmRub* rub = nullptr;
    rub::TerytPicker* picker = nullptr;
    // The picker gets its town by calling back for this field, so a benchmark chooses the town by
    // setting it before the lookup.
    QString town;
    std::unique_ptr<rub::RubTemplateReport> report;
    QString templatePath;
    platform::Transaction& tr() const { return fib->ibdGalmo.transaction(QStringLiteral("ibTrans")); }
    QSqlDatabase db() const { return tr().database(); }
};

// Returns the number of rows read, which bareReport adds up for its check.
int readAll(QSqlQuery& q)
{
    return benchsupport::readAllValues(q);
}

// found tells whether the town is expected to have a place. It decides which outcome counts as an
// error.
void oursLookup(benchmark::State& state, Bench* b, const QString& town, bool found)
{
    b->town = town;
    for (auto _ : state) {
        state.PauseTiming();
        // Each lookup has to start from an empty picker, or the code left by the pass before could
        // hide a failed lookup. The clock is stopped meanwhile, so the reset is not measured.
        b->picker->ResetTerytPicker();
        state.ResumeTiming();
        b->picker->LookupTerytByTown();
        // True exactly when the outcome is wrong: the code is empty though a place was expected,
        // or filled though none was.
        if (b->picker->edTeryt->text().isEmpty() == found)
            state.SkipWithError("unexpected lookup result");
    }
}

// The lookup statement, and for a found town the four lists the picker fills, run bare.
void bareLookup(benchmark::State& state, Bench* b, const QString& town, bool found)
{
    // Query and statement are made anew in each pass, so preparing is part of the bare time.
    for (auto _ : state) {
        QSqlQuery q(b->db());
        if (!reg::prepareStatement(q, lookupStatement(town)) || !q.exec())
            state.SkipWithError(q.lastError().text().toUtf8().constData());
        QString code;
        // Were there several matches, the last code would win; the towns used here match one place
        // or none.
        while (q.next())
            code = q.value(0).toString();
        if (code.isEmpty() == found)
            state.SkipWithError("unexpected lookup result");
        // For an unknown town there is no code to fill lists from, so the pass ends with the
        // statement alone.
        if (!found)
            continue;
        // Each list is narrowed by the leading digits of the code. With 0271011 the districts are
        // those like 02%, the municipalities those like 0271%, and the places those with the full
        // code.
        const std::pair<const char*, QString> lists[] = {
            {"select * from dt_teryt_wojewodztwa order by nazwa", QString()},
            {"select * from dt_teryt_powiaty where kod like ? order by nazwa", code.left(2) + QLatin1Char('%')},
            {"select * from dt_teryt_gminy where kod like ? order by nazwa", code.left(4) + QLatin1Char('%')},
            {"select * from dt_teryt_miejscowosci where kod = ? order by nazwa", code}};
        for (const auto& [sql, value] : lists) {
            QSqlQuery list(b->db());
            list.prepare(QString::fromLatin1(sql));
            // The list of voivodeships has no question mark and an empty value, so nothing may be
            // bound to it.
            if (!value.isEmpty())
                list.addBindValue(value);
            if (!list.exec())
                state.SkipWithError(list.lastError().text().toUtf8().constData());
            readAll(list);
        }
    }
}

// The filled ids run from 1 without gaps, so rw_id <= 500 selects exactly 500 persons. The order
// puts the highest id last, which oursReport relies on to recognise a complete report.
void selectPersons(Bench* b, int persons)
{
    platform::Dataset& ds = *b->rub->RubRubers;
    // Called again with another number of persons, this finds the dataset open, so it is closed
    // before the select changes.
    ds.close();
    ds.setSelectSql(QStringLiteral("select * from rub_rubers where rw_id <= %1 order by rw_id").arg(persons));
    ds.open();
    // The person's decisions and penalties, open as the register window keeps them.
    for (platform::Dataset* detail : {b->rub->RubOsobaUpraw, b->rub->RubOsobaKary})
        if (!detail->isActive())
            detail->open();
}

// The persons are selected once before the loop; what is timed is the report run over datasets
// that are already open.
void oursReport(benchmark::State& state, Bench* b, int persons)
{
    selectPersons(b, persons);
    for (auto _ : state) {
        b->report->run(b->templatePath);
        // Reading the output back is only a check, so the clock stands still during it.
        state.PauseTiming();
        QFile out(b->report->RepRTF.OutFile());
        // An output that cannot be opened becomes an empty text, which then fails the check below.
        const QByteArray text = out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
        // Looks for the last person's second decision and penalty, such as "UAN/2000/B" and
        // "K/2000 ". The space after the penalty number comes from the template and marks its end;
        // without it K/20 would also be found inside K/200.
        if (!text.contains(QStringLiteral("UAN/%1/B").arg(persons).toLatin1()) || !text.contains(QStringLiteral("K/%1 ").arg(persons).toLatin1()))
            state.SkipWithError("the last person's decisions are missing");
        state.ResumeTiming();
    }
}

// The persons, and per person its decisions and penalties by prepared queries.
void bareReport(benchmark::State& state, Bench* b, int persons)
{
    for (auto _ : state) {
        // Both detail queries are prepared once per pass and executed again for each person, so
        // their preparation is counted once per report.
        QSqlQuery upraw(b->db()), kary(b->db());
        upraw.prepare(QStringLiteral("select u.*, r.imiona, r.nazwisko, r.pesel from rub_upraw u"
                                     " left join rub_rubers r on r.rw_id = u.rw_id and r.ro_id = u.ro_id"
                                     " where u.rw_id = ? and u.valid = 1"));
        kary.prepare(QStringLiteral("select u.* from rub_kara u where u.rw_id = ? and u.valid = 1"));
        QSqlQuery people(b->db());
        // Must be set before exec. Qt then need not keep the rows already passed, which suits a
        // single walk through the persons.
        people.setForwardOnly(true);
        if (!people.exec(QStringLiteral("select * from rub_rubers where rw_id <= %1 order by rw_id").arg(persons)))
            state.SkipWithError(people.lastError().text().toUtf8().constData());
        // The column is looked up once here rather than by name for each person.
        const int idColumn = people.record().indexOf(QStringLiteral("RW_ID"));
        int rows = 0;
        while (people.next()) {
            // Every column is read, since a report may use any of them; DoNotOptimize keeps the
            // compiler from dropping values nobody uses.
            for (int i = 0; i < people.record().count(); ++i)
                benchmark::DoNotOptimize(people.value(i));
            for (QSqlQuery* detail : {&upraw, &kary}) {
                detail->addBindValue(people.value(idColumn));
                if (!detail->exec())
                    state.SkipWithError(detail->lastError().text().toUtf8().constData());
                rows += readAll(*detail);
            }
        }
        // Each person has two decisions and one penalty, so 2,000 persons must give 6,000 rows.
        // Any other sum means that the bare side did different work.
        if (rows != persons * 3)
            state.SkipWithError("details missing");
    }
}

// Gives the highest resident memory the process has had so far, in kilobytes, or 0 if it cannot be
// read. The value never falls, so only the growth between two readings says something about the
// step between them.
long peakKilobytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::ScriptedUiService ui; // the report's result is not opened
    platform::ScopedUiService uiScope(ui);
    QTemporaryDir folder;
    // Files written under a relative path land in the temporary folder and vanish with it.
    QDir::setCurrent(folder.path());
    QString fdb;
    auto fib = std::make_unique<data::TdmFib>();
    std::unique_ptr<data::TdmRub> rub;
    // Declared before b, so it outlives the report in b, which is built with it.
    app::ConstDB system;
    Bench b;
    QLineEdit town;
    QWidget host;
    try {
        std::printf("TERYT of 100,000 places and 2,000 persons (made once, then kept in the build folder)...\n");
        fdb = fillDatabase();
        // Prints how Firebird would find the town, so a lost index shows up here and not only as a
        // slower time.
        benchsupport::localPlan(fdb, "TERYT lookup by town", lookupStatement(FoundTown));
        fib->Connect(fdb, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                           QStringLiteral("password=masterkey")});
        // The lookup function holds a reference to fib, so fib has to outlive rub.
        rub = std::make_unique<data::TdmRub>(fib->ibdGalmo, [&fib](const QString& n) { return fib->findDataset(n); });
        b.fib = fib.get();
        b.rub = rub.get();
        Bench* pb = &b;
        // The function captures a pointer to b, not the town itself, so each lookup sees the town
        // set last.
        b.picker = new rub::TerytPicker(*rub, [pb] { return pb->town; }, &host);
        b.picker->createGroup(&host);
        b.report = std::make_unique<rub::RubTemplateReport>(*rub, system);
        b.templatePath = folder.filePath(QStringLiteral("osoby.rtf"));
        // The file object ends with the try block, which flushes and closes the template before
        // the first report reads it.
        QFile t(b.templatePath);
        if (!t.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the template");
        // Four backslashes in the source are two in the file, which is how RTF writes one in the
        // text; the reader sees \SCAN(A)\. Scan A repeats the paragraph for each person, with scan
        // D for the decisions and scan E for the penalties inside it, each closed by its own
        // ENDSCAN. The space after E.NRDEC is the one the check in oursReport looks for.
        t.write("{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}\\f0\\fs20\n"
                "\\\\SCAN(A)\\\\\\\\A.NAZWISKO\\\\ \\\\A.IMIONA\\\\ \\\\A.PESEL\\\\: "
                "\\\\SCAN(D)\\\\\\\\D.NRDEC\\\\ \\\\ENDSCAN\\\\ kary: \\\\SCAN(E)\\\\\\\\E.NRDEC\\\\ \\\\ENDSCAN\\\\\\par\n"
                "\\\\ENDSCAN\\\\\n}");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    const char* const kinds[] = {"TERYT lookup, unknown town (the statement alone)", "TERYT lookup, one place (and the four lists)",
                                 "template report, 2,000 persons"};
    // The registered name is path, slash, kind; the summary at the end looks the times up under
    // the same string, so both must be changed together.
    auto add = [](const char* kind, const char* path, auto fn) {
        benchmark::RegisterBenchmark((std::string(path) + "/" + kind).c_str(), fn)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    };
    Bench* pb = &b;
    add(kinds[0], "ours", [pb](benchmark::State& s) { oursLookup(s, pb, UnknownTown, false); });
    add(kinds[0], "bare", [pb](benchmark::State& s) { bareLookup(s, pb, UnknownTown, false); });
    add(kinds[1], "ours", [pb](benchmark::State& s) { oursLookup(s, pb, FoundTown, true); });
    add(kinds[1], "bare", [pb](benchmark::State& s) { bareLookup(s, pb, FoundTown, true); });
    // 2,000 is the number of persons the fill makes; a larger one would fail the checks for the
    // last person and for the row count.
    add(kinds[2], "ours", [pb](benchmark::State& s) { oursReport(s, pb, 2000); });
    add(kinds[2], "bare", [pb](benchmark::State& s) { bareReport(s, pb, 2000); });

    // Peak memory of the report over a quarter of the persons, then over all of them: the output
    // streams to its file, so the peak should not grow with the persons.
    const long before = peakKilobytes();
    // The quarter runs before the whole, and both run before the benchmarks. The peak only rises,
    // so in another order the smaller report would show the memory of the larger one.
    selectPersons(pb, 500);
    b.report->run(b.templatePath);
    const long quarter = peakKilobytes();
    selectPersons(pb, 2000);
    b.report->run(b.templatePath);
    const long whole = peakKilobytes();

    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nBest wall time of 5 runs; ours = the card's TERYT picker / the register's report class, "
                "bare = QSqlQuery of the same statements (the detail queries prepared once).\n");
    for (const char* kind : kinds) {
        const double ours = reporter.times[std::string("ours/") + kind], bare = reporter.times[std::string("bare/") + kind];
        // Without a bare time above zero there is no ratio to print, so the line is left out.
        if (bare > 0)
            std::printf("%-52s ours %8.2f ms  bare %8.2f ms  ours/bare %.2f (goal within 2.00)\n", kind, ours, bare, ours / bare);
    }
    std::printf("Peak memory: %ld kB before the report, %ld kB after 500 persons, %ld kB after 2,000 persons\n", before,
                quarter, whole);
    // Taken down from the user to the used: the report works on rub and rub on fib's database, so
    // the connection is closed last.
    b.report.reset();
    rub.reset();
    fib->Disconnect();
    return 0;
}
