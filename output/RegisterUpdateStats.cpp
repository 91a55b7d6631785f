/*
 * Builds the update service and the factory of the statistics window and puts both behind menu
 * commands. The update is a single object kept by this file: app::setProgramUpdate receives a bare
 * pointer to it and the menu command runs the same one. Its settings are handed over as a
 * callback, not as values. main and session are captured by reference and must outlive what is
 * registered here.
 */
#include "output/RegisterUpdateStats.h"

#include "app/Application.h"
#include "app/Services.h"
#include "app/Session.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "output/ProgramUpdate.h"
#include "output/TfmStats.h"
#include "platform/IniFile.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"

#include "platform/UiService.h"

#include <QCoreApplication>
#include <QProcess>

#include <memory>

namespace output {

namespace {

// Owns the service; resetting it leaves the pointer given to app::setProgramUpdate dangling until
// a new one is set.
std::unique_ptr<ProgramUpdate> g_update;

} // namespace

void RegisterUpdateAndStatistics(reg::TfmMain& main, app::SessionState& session)
{
    auto settings = [&main, &session] {
        UpdateSettings s;
        s.base = session.system.WEBUPDATEURL;
        s.programVersion = main.Const.ProgramVersion;
        s.folder = UpdateFolder();
        // Without an ini path the built-in fallback stays; with one, that same value is the
        // default handed to readString.
        if (!session.IniPath.isEmpty())
            s.fallbackBase = platform::IniFile(session.IniPath)
                                 .readString(QStringLiteral("Settings"), QStringLiteral("WebUpdateFallbackURL"),
                                             s.fallbackBase);
        return s;
    };
    auto launch = [](const QString& path) { return QProcess::startDetached(path, {}); };
    auto closeMain = [&main] {
        main.closeWithoutQuestion();
        app::Application::instance().Terminate();
    };
    g_update = std::make_unique<ProgramUpdate>(settings, launch, closeMain);
    app::setProgramUpdate(g_update.get());
    reg::commandRegistry().add(QStringLiteral("mmiWebUpdateClick"), [] { g_update->RunProgramUpdate(false); });

    // The statistics run on the office's own database: the local one, or the central one in the
    // national office.
    app::Application::instance().registerObject(QStringLiteral("fmStats"), [&session] {
        auto national = [&session] { return session.IsNationalOffice(); };
        // The connection is chosen again for each query, so the kind of office at that moment
        // decides.
        auto run = [&session](const QString& sql) {
            platform::Connection& connection
                = session.IsNationalOffice() ? data::db()->dbBud() : data::dmFib()->ibdGalmo;
            return RunStatsQuery(connection, sql);
        };
        return new TfmStats(QCoreApplication::applicationDirPath(), national, run);
    });
    reg::commandRegistry().add(QStringLiteral("mmiStatsClick"),
                               [] { platform::ui().execDialog(*app::instanceOf<TfmStats>("fmStats")); });
}

} // namespace output
