// Start-up to a usable main window with the automatic login of a regional office: the splash
// window, the main window (item lists, ini file, column layout) with its member detail tabs, the
// two-step login on a fresh local database (embedded engine) through the local data module, its
// session datasets opened, up to the shown main window. Beside it the bare engine: one connection
// that reads the user's role and the system table. Prints both, their ratio and how many datasets
// the login left open. (The member list's first page joins the measure once the member list is
// wired in.)
#include "app/Application.h"
#include "data/LoginAdapters.h"
#include "data/TdmFib.h"
#include "app/Session.h"
#include "app/TfmStartLogo.h"
#include "bench/support/BenchSupport.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "register/DetailTabs.h"
#include "register/TfmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString g_database;
QTemporaryDir g_folder;
int g_openAfterLogin = -1;

void prepareFolder()
{
    for (const char* name : {"adr_mias.items", "adr_pref.items", "wpl_kont.items"}) {
        QFile f(g_folder.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write("Warszawa\nKraków\n");
    }
    QFile ini(g_folder.filePath(QStringLiteral("vostrin_bo.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[DataBaseConfiguration]\nAppType=BO\nServerName=localhost\nDataBase=%1\nAutoLogin=1\n"
                             "Login=SYSDBA\nPassword=masterkey\n[Settings]\nAutoUpdate=0\n")
                  .arg(g_database)
                  .toUtf8());
}

void BM_StartupToMainWindow(benchmark::State& state)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    for (auto _ : state) {
        app::Application application;
        auto splash = std::make_unique<app::TfmStartLogo>(g_folder.path());
        splash->show();
        reg::MainWindowSetup setup;
        setup.workingFolder = setup.programFolder = g_folder.path();
        setup.iniPath = g_folder.filePath(QStringLiteral("vostrin_bo.ini"));
        setup.layouts = reg::gridLayoutFiles(g_folder.path(), g_folder.path());
        application.registerObject(QStringLiteral("fmMain"), [&setup] { return new reg::TfmMain(setup); });
        application.createStartupObjects();
        auto* main = application.get<reg::TfmMain>(QStringLiteral("fmMain"));
        application.setSession(std::make_unique<app::SessionState>(main->ConstIni, main->role, main->WorkDate, main->FeeRelv,
                                                                   main->FeeNarv, main->FeeEntry, main->FeeInsurance));
        app::SessionState& session = application.session();
        data::TdmFib dm;
        data::LocalSessionAdapter local(dm);
        app::setLocalLoginDatabase(&local);
        auto tabs = std::make_unique<reg::DetailTabs>(*main, dm);
        main->show();
        if (!app::StartupLogin(session, nullptr, [&] { splash.reset(); }))
            state.SkipWithError("login failed");
        splash.reset();
        QCoreApplication::processEvents();
        state.PauseTiming();
        g_openAfterLogin = 0;
        for (const auto& ds : dm.catalogue().datasets())
            g_openAfterLogin += ds->isActive() ? 1 : 0;
        tabs.reset();
        app::setLocalLoginDatabase(nullptr);
        dm.Disconnect();
        application.destroyAll();
        state.ResumeTiming();
    }
}

void BM_BareEngineLogin(benchmark::State& state)
{
    for (auto _ : state) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bare"));
            db.setDatabaseName(g_database);
            db.setUserName(QStringLiteral("SYSDBA"));
            db.setPassword(QStringLiteral("masterkey"));
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("select drole from users where username = 'SYSDBA'"));
            q.exec(QStringLiteral("select * from DT_SYSTEM"));
            q.next();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    }
}

BENCHMARK(BM_StartupToMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareEngineLogin)->Unit(benchmark::kMillisecond)->Iterations(10);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    g_database = benchsupport::freshLocalDatabase();
    prepareFolder();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["BM_StartupToMainWindow/iterations:10"];
    const double bare = reporter.times["BM_BareEngineLogin/iterations:10"];
    if (bare > 0)
        std::printf("start-up to the main window: %.1f ms; bare engine login: %.1f ms; ratio %.2f\n", ours, bare, ours / bare);
    std::printf("local datasets open after the login: %d\n", g_openAfterLogin);
    return 0;
}
