// Certificates at scale, on a 30,000-member local register with 2,000 members marked for printing,
// each against the bare engine in the same run:
//  - SelectMembersForCertificates against one set-based script of the same inserts and updates;
//    goal within 3x;
//  - a certificate run over the marked members through the print command (the member list, the
//    report datasets following each member, the stamping) against the template engine over the
//    same rows in memory plus the bare stamping updates; goal within 3x;
//  - the same run over 500 members: the time per member at 2,000 should stay within 1.3x of that
//    at 500 (no work that grows with the list).
//
// Run it by hand: build/bench/certificate_run_bench (it makes the 30,000-member register the first
// time, which takes a few minutes). With VOSTRIN_BENCH_KEEP_OUTPUT set to a folder, the document of
// the last print command of each size is copied there (run2000.rtf, run500.rtf), to compare the
// output of two builds byte for byte: every run starts from the same certificate counter.
#include "app/ConstDB.h"
#include "app/Settings.h"
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "output/MainReport.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/MemberListPanel.h"
#include "register/TfmMain.h"
#include "rtf/RepRTF.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The two run sizes are used twice: to find the wrk_id bound that marks so many members, and as
// divisors for the time per member.
constexpr int registerMembers = 30000;
constexpr int markedMembers = 2000;
constexpr int smallRun = 500;

// Opens the RTF group and leaves it open; the closing brace at the end of each template finishes
// it. The code page 1250 declared here is what makes \'9c and \'bf in the templates come out as
// Polish letters.
const QByteArray TemplateHead = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}\\f0\\fs20\n";

// Turns Qt's false return into an exception with the database error and the statement. The query
// is passed by reference, so its error is read after the exec() in the second argument has run.
void check(QSqlQuery& q, bool ok)
{
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString() + "\n" + q.lastQuery().toStdString());
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

// What the benchmarks share. Members are destroyed in reverse order, so the main window goes
// before the data module and the command registry it was given, and the temporary folder with the
// database file goes last. The report is a plain pointer that this struct does not delete.
struct Bench {
    QTemporaryDir dir;
    platform::ScriptedUiService ui;
    reg::CommandRegistry commands;
    data::TdmFib fib;
    std::unique_ptr<reg::TfmMain> main;
    app::ConstDB system;
    output::MainReport* report = nullptr;
    QString commandTemplate, bareTemplate;
    int bound2000 = 0, bound500 = 0; // the marked members: active and valid, wrk_id up to the bound

    QSqlDatabase db() { return fib.ibTransInsert().database(); }

    void exec(const QString& sql)
    {
        fib.ibTransInsert().exec(sql);
    }

    // Finds the wrk_id of the count-th active and valid member, so that "wrk_id <= bound" under
    // the same conditions picks exactly that many. If the matching ids are 3, 7, 8 and 12, a count
    // of 3 gives 8. With fewer matches it is the highest of them, and with none the null turns
    // into 0, which marks nobody.
    int boundFor(int count)
    {
        return fib.ibdGalmo
            .queryValue(u"select max(wrk_id) from (select first %1 wrk_id from workers where stan = 1 and "
                        "datawaznosci > '2002-12-31' order by wrk_id)"_s.arg(count))
            .toInt();
    }

    // The first `count` active members marked, none with a certificate.
    void reset(int bound)
    {
        // These conditions must stay the same as in boundFor(), or the bound would no longer stand
        // for the wanted number of members.
        const QString members = u"(select wrk_id from workers where stan = 1 and datawaznosci > '2002-12-31' and "
                                "wrk_id <= %1)"_s.arg(bound);
        // Without this delete the next selection would find certificates with the same expiry date
        // and insert nothing, leaving no work to measure.
        exec(u"delete from zasw where wrk_id in "_s + members);
        // Clears marks across the whole table, not just up to the bound, so a run of 500 does not
        // inherit marks from a run of 2,000. It has to come before the new marks are set.
        exec(u"update locallimits set wydruk = 0, wydruk1 = 0 where wydruk <> 0 or wydruk1 <> 0"_s);
        exec(u"update locallimits set wydruk = 1 where wrk_id in "_s + members);
        // The counter is raised before it is read, so the first certificate of a run gets number
        // 1001.
        exec(u"update nr_zasw set nr = 1000"_s);
    }

    // The member list of the marked members, all of them in one list.
    void listMarked()
    {
        // Needs reset() to have run first, since it works on the members marked there and gives
        // them the certificates that the run will print.
        report->SelectMembersForCertificates();
        {
            // Changing the two boxes would otherwise be able to query the list for each change.
            // The block ends the suppression before leFiNrChange(), which then queries once with
            // both settings in place.
            reg::MemberList::RequerySuppression quiet(*main->memberList);
            main->memberPanel->cbPaging->setChecked(false);
            main->memberPanel->cbFiWydruk->setCheckState(Qt::Checked);
        }
        main->memberList->leFiNrChange();
        // Brings in the remaining rows now, so that the timed print command does not pay for
        // loading the list.
        fib[u"IBTWorkers"_s].fetchAll();
    }
};

// Each pass needs its own reset, because the certificates made by one pass would leave the next
// with nothing to insert. The reset is kept out of the timing.
void selectCommand(benchmark::State& state, Bench* b)
{
    for (auto _ : state) {
        state.PauseTiming();
        b->reset(b->bound2000);
        state.ResumeTiming();
        b->report->SelectMembersForCertificates();
    }
}

// The baseline for selectCommand(): three set-based statements in one transaction, with the commit
// inside the measured time.
void selectBare(benchmark::State& state, Bench* b)
{
    platform::Transaction& tx = b->fib.ibTransInsert();
    for (auto _ : state) {
        state.PauseTiming();
        b->reset(b->bound2000);
        state.ResumeTiming();
        tx.start();
        QSqlQuery q(tx.database());
        // The date 2002-12-31 in datawydania and datadruku stands for a certificate not yet issued
        // or printed; the stamping later looks for it. The "not exists" skips members who already
        // have a certificate with the same expiry date.
        check(q, q.exec(u"insert into zasw (id, wrk_id, datawydania, datadruku, datawaznosci, datawaznosci_od, "
                        "datawaznosci_ubezp, datawaznosci_ubezp_od, nr, uwagi, kopia) select gen_id(id_kor, 1), w.wrk_id, "
                        "'2002-12-31', '2002-12-31', w.datawaznosci, w.datawaznosci_od, w.datawaznosci_ubezp, "
                        "w.datawaznosci_ubezp_od, null, '', 0 from workers w join locallimits l on w.wrk_id = l.wrk_id "
                        "where l.wydruk = 1 and w.stan = 1 and w.datawaznosci > '2002-12-31' and not exists (select 1 "
                        "from zasw z where z.wrk_id = w.wrk_id and z.datawaznosci = w.datawaznosci)"_s));
        // Clears wydruk1 first and then sets it for members with an unprinted certificate. In the
        // opposite order the new marks would be wiped.
        check(q, q.exec(u"update locallimits set wydruk1 = 0 where wydruk1 = 1"_s));
        check(q, q.exec(u"update locallimits l set wydruk1 = 1 where exists (select 1 from zasw z where "
                        "z.wrk_id = l.wrk_id and z.datadruku = '2002-12-31')"_s));
        tx.commit();
    }
}

// Keeps the document of the print command for a comparison between builds.
void keepOutput(Bench* b, const char* name)
{
    // An unset variable and an empty one both mean that nothing is kept.
    const QString folder = qEnvironmentVariable("VOSTRIN_BENCH_KEEP_OUTPUT");
    if (folder.isEmpty())
        return;
    const QString target = QDir(folder).filePath(QString::fromLatin1(name));
    // QFile::copy() does not overwrite an existing file, so without the removal the document of an
    // earlier run would stay.
    QFile::remove(target);
    QFile::copy(b->report->RepRTF.OutFile(), target);
}

// Times the print command alone: marking, selecting and listing the members happen while the clock
// is stopped.
void runCommand(benchmark::State& state, Bench* b, int bound)
{
    for (auto _ : state) {
        state.PauseTiming();
        b->reset(bound);
        b->listMarked();
        // Questions the command asks are answered with yes by the scripted interface, so the run
        // does not wait for a person.
        b->ui.setDefaultAnswer(true);
        state.ResumeTiming();
        // A message shown during the print counts as a failure even if the command reports
        // success, since a run cut short would look fast.
        if (!b->main->runCommand(u"bbDrukujZaswClick"_s) || !b->ui.messages().empty())
            state.SkipWithError(("the print failed: " + b->ui.lastMessage().toStdString()).c_str());
        state.PauseTiming();
        // Drops the recorded messages so that the check in the next pass sees only its own.
        b->ui.clearRecords();
        keepOutput(b, bound == b->bound2000 ? "run2000.rtf" : "run500.rtf");
        // The clock was stopped after the command, so it has to be started again before the loop
        // goes round.
        state.ResumeTiming();
    }
}

// The engine over the same members in memory, and the stamping of each as bare statements.
void runBare(benchmark::State& state, Bench* b, int bound)
{
    // Only the template engine and the stamping are timed. Reading the members into memory is
    // preparation, as listing them is in runCommand().
    for (auto _ : state) {
        state.PauseTiming();
        b->reset(bound);
        b->report->SelectMembersForCertificates();
        // The column order is relied on below: AppendRow() fills by position, and the stamping
        // reads WRK_ID as column 0.
        TRepMemoryDataSet rows(u"IBTWorkers"_s, {{u"WRK_ID"_s, TRepFieldType::Integer},
                                                 {u"NAZWISKO"_s, TRepFieldType::String},
                                                 {u"IMIONA"_s, TRepFieldType::String},
                                                 {u"DATAWAZNOSCI"_s, TRepFieldType::DateTime},
                                                 {u"KONTO_OK"_s, TRepFieldType::String}});
        QSqlQuery read(b->db());
        check(read, read.exec(u"select w.wrk_id, w.nazwisko, w.imiona, w.datawaznosci, w.konto_ok from workers w join "
                              "locallimits l on l.wrk_id = w.wrk_id where l.wydruk = 1 order by w.nr_ident"_s));
        while (read.next())
            rows.AppendRow({read.value(0), read.value(1), read.value(2), read.value(3), read.value(4)});
        // Releases the cursor before the clock starts, so the open read does not reach into the
        // stamping transactions.
        read.finish();
        state.ResumeTiming();

        platform::Transaction& tx = b->fib.ibTransInsert();
        QSqlDatabase db = tx.database();
        TRepRTF engine;
        // Matches the \fcharset238 of the font in the template head.
        engine.SetCharset(238);
        engine.SetLang(1045);
        engine.SetOutFile(b->dir.filePath(u"bare.rtf"_s));
        engine.SetInFile(b->bareTemplate);
        // Called by the engine as it scans. It captures locals by reference, which holds because
        // Execute() runs before they go out of scope. Only calls with number 1 stamp, so others
        // leave the counter and the certificates alone.
        engine.OnScanRecord = [&](TRepScanInfo& info) {
            if (info.Number() != 1)
                return;
            // Each stamped record gets a transaction of its own, so the cost of a commit per
            // member is part of the baseline.
            tx.start();
            QSqlQuery q(db);
            // Raises the counter and reads the new value in one statement, so no second query is
            // needed: 1000 becomes 1001 and comes back as 1001.
            check(q, q.exec(u"update nr_zasw set nr = nr + 1 returning nr"_s) && q.next());
            const QString number = q.value(0).toString();
            QSqlQuery stamp(db);
            // Takes the unprinted certificate with the latest expiry date. Setting datadruku to
            // today also removes it from that search, so it cannot be stamped twice. The number is
            // bound first and the member second, in the order of the question marks.
            stamp.prepare(u"update zasw set datawydania = current_date, datadruku = current_date, nr = ? where id = "
                          "(select first 1 id from zasw where wrk_id = ? and datadruku = '2002-12-31' order by "
                          "datawaznosci desc)"_s);
            stamp.addBindValue(number);
            stamp.addBindValue(rows.AsInteger(0));
            check(stamp, stamp.exec());
            QSqlQuery marks(db);
            // Takes the member off the print list by clearing both the choice and the sign of a
            // waiting certificate.
            marks.prepare(u"update locallimits set wydruk = 0, wydruk1 = 0 where wrk_id = ?"_s);
            marks.addBindValue(rows.AsInteger(0));
            check(marks, marks.exec());
            tx.commit();
        };
        engine.Execute({&rows});
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Bench bench;
    // Declared after bench, so it is destroyed first and the scripted interface is still alive
    // when the guard lets go of it.
    platform::ScopedUiService uiGuard(bench.ui);
    try {
        const QString folder = bench.dir.path();
        const QString path = bench.dir.filePath(u"register.fdb"_s);
        // Works on a copy in the temporary folder, because the runs change certificates, marks and
        // the counter, and the cached register has to stay as it was made.
        if (!QFile::copy(benchsupport::cachedRegisterDatabase(registerMembers), path))
            throw std::runtime_error("cannot copy the register");
        for (const QString& list : {app::TownListFileName, app::StreetPrefixListFileName, app::PaymentAccountListFileName})
            write(QDir(folder).filePath(list), "pozycja\n");
        reg::MainWindowSetup setup;
        setup.workingFolder = folder;
        setup.programFolder = folder;
        setup.iniPath = QDir(folder).filePath(app::IniFileName);
        setup.layouts.saved = QDir(folder).filePath(u"gridcolumns.cfg"_s);
        setup.commands = &bench.commands;
        // The ini file is written before the main window is built from the setup that names it.
        write(setup.iniPath, "[DataBaseConfiguration]\nAppType=BO\n");
        bench.fib.Connect(path, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password=masterkey"_s});
        bench.main = std::make_unique<reg::TfmMain>(setup);
        bench.main->role.AllRights = 1;
        bench.main->WorkDate = QDate::currentDate();
        const QString code = bench.fib.ibdGalmo.queryValue(u"select trim(shortnrprefix) from dt_system"_s).toString();
        bench.main->memberList->attach(reg::MemberListSource::local(bench.fib, code));
        const QStringList names = data::TdmFib::ReportDatasetNames();
        // The slot of each dataset is its position in ReportDatasetNames(), so the order of that
        // list decides which dataset lands where.
        for (int i = 0; i < names.size(); ++i)
            bench.main->ReportDataSets[size_t(i)] = bench.fib.findDataset(names[i]);
        bench.fib.EnsureReportDatasetsOpen();
        bench.report = &output::RegisterOutput(*bench.main, bench.fib, bench.system);
        bench.report->SetOutputFolder(folder);
        bench.ui.setOpenUrlResult(true);

        bench.commandTemplate = QDir(folder).filePath(u"zasw.rtf"_s);
        write(bench.commandTemplate,
              TemplateHead
                  + "\\\\SET(zaswiadczenie,1)\\\\\\\\SCAN(A)\\\\Za\\'9cwiadczenie nr \\\\NrZasw()\\\\ dla \\\\A.NAZWISKO\\\\ "
                    "\\\\A.IMIONA\\\\ wa\\'bfne do \\\\DateToPL()\\\\ konto \\\\kontoOk()\\\\\\par\\\\ENDSCAN\\\\\n}");
        bench.bareTemplate = QDir(folder).filePath(u"bare.rtf.in"_s);
        // Uses only fields of the in-memory rows, with WRK_ID and KONTO_OK where the other
        // template calls NrZasw() and kontoOk(), so the plain engine needs no functions
        // registered.
        write(bench.bareTemplate,
              TemplateHead
                  + "\\\\SCAN(A)\\\\Za\\'9cwiadczenie nr \\\\A.WRK_ID\\\\ dla \\\\A.NAZWISKO\\\\ \\\\A.IMIONA\\\\ wa\\'bfne do "
                    "\\\\A.DATAWAZNOSCI\\\\ konto \\\\A.KONTO_OK\\\\\\par\\\\ENDSCAN\\\\\n}");
        bench.main->ConstIni.TplZasw = bench.commandTemplate;
        // Both bounds must be known before the registration below, which passes them by value.
        bench.bound2000 = bench.boundFor(markedMembers);
        bench.bound500 = bench.boundFor(smallRun);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // One iteration per repetition keeps the library from repeating these long passes to fill its
    // minimum time; the repetitions supply several times to choose from.
    benchmark::RegisterBenchmark("select/bare set-based script", selectBare, &bench)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
    benchmark::RegisterBenchmark("select/SelectMembersForCertificates", selectCommand, &bench)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
    benchmark::RegisterBenchmark("run2000/bare engine and stamping", runBare, &bench, bench.bound2000)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
    benchmark::RegisterBenchmark("run2000/print command", runCommand, &bench, bench.bound2000)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
    benchmark::RegisterBenchmark("run500/bare engine and stamping", runBare, &bench, bench.bound500)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
    benchmark::RegisterBenchmark("run500/print command", runCommand, &bench, bench.bound500)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names given to ratio() have to match the registered ones letter for letter.
    std::printf("SelectMembersForCertificates for %d of %d members: command / bare set-based script = %.2f (goal "
                "within 3.00)\n",
                markedMembers, registerMembers,
                reporter.ratio("select/SelectMembersForCertificates", "select/bare set-based script"));
    std::printf("Certificate run over %d members: print command / bare engine and stamping = %.2f (goal within 3.00)\n",
                markedMembers, reporter.ratio("run2000/print command", "run2000/bare engine and stamping"));
    std::printf("Certificate run over %d members: print command / bare engine and stamping = %.2f\n", smallRun,
                reporter.ratio("run500/print command", "run500/bare engine and stamping"));
    // For example, 4,000 ms for 2,000 members is 2.0 each and 900 ms for 500 is 1.8 each, which
    // gives 1.11. A cost growing with the list would push this up.
    const double per2000 = reporter.times["run2000/print command"] / markedMembers;
    const double per500 = reporter.times["run500/print command"] / smallRun;
    // Prints 0.00 when there is no time for the small run, instead of dividing by zero.
    std::printf("Time per member: at %d / at %d = %.2f (goal within 1.30)\n", markedMembers, smallRun,
                per500 > 0 ? per2000 / per500 : 0.0);
    return 0;
}
