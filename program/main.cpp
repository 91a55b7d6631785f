#include "app/Application.h"
#include "app/Settings.h"
#include "app/TfmStartLogo.h"
#include "platform/ErrorReport.h"
#include "platform/PolishLanguage.h"
#include "platform/ShutdownSignals.h"
#include "platform/UiService.h"
#include "program/Composition.h"
#include "register/TfmMain.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

// Qt aborts with a terse platform error when there is no display; say what to do instead.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv)
{
    if (!displayAvailable()) {
        std::fputs("Brak ekranu: program potrzebuje środowiska graficznego (zmienna DISPLAY nie jest ustawiona).\n"
                    "Bez monitora uruchom go w wirtualnym ekranie: xvfb-run -a scripts/run\n",
                    stderr);
        return 1;
    }
    platform::UsePolishSystemLocaleOfQt();
    platform::ReportingApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vostrin_bo"));
    platform::QtUiService uiService;
    platform::ScopedUiService uiGuard(uiService);

    app::Application& application = app::Application::instance();
    // SIGTERM, SIGINT and SIGHUP end the program as the close command does, without its question.
    platform::ShutdownSignals shutdownSignals([&application] {
        if (application.isCreated(QStringLiteral("fmMain")))
            application.get<reg::TfmMain>(QStringLiteral("fmMain"))->closeWithoutQuestion();
        application.Terminate();
    });
    platform::ShutdownSignals::endAtOnceOnExitFromTheEventLoop();
    // The splash window lives from the start until the main window's first show has logged in. Like
    // every window it is owned here, not by a static object, so that an exit() from inside the event
    // loop (Qt's, when the display's connection breaks) leaves it alone.
    std::unique_ptr<app::TfmStartLogo> splash;
    std::unique_ptr<program::Composition> composition;
    int result = 1;
    try {
        splash = std::make_unique<app::TfmStartLogo>();
        splash->show();
        splash->repaint();

        program::CompositionSetup setup;
        setup.advanceSplash = [&splash] {
            if (splash)
                splash->Advance();
        };
        setup.freeSplash = [&splash] { splash.reset(); };
        composition = std::make_unique<program::Composition>(std::move(setup));
        QCoreApplication::processEvents();

        composition->show();
        splash.reset();
        result = application.terminateRequested() ? 0 : qapp.exec();
    } catch (const app::ItemListError& e) {
        platform::ui().error(e.Message());
    } catch (const std::exception& e) {
        platform::ui().error(platform::exceptionText(e));
    } catch (...) {
        platform::ui().error(QString());
    }
    splash.reset();
    composition.reset();
    return result;
}
