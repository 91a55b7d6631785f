/*
 * Starts the program and ties its parts together. It checks for a display, then sets up Qt, the
 * settings, the window registry and a login database before the main window is created. The main
 * window is shown first, and the login then runs under the splash window, with the session object
 * carrying its results into the caption and the status bar. The event loop is entered only if
 * nothing has asked to terminate by then. An exception during this work ends in a message, and the
 * registered objects are destroyed before the exit code is returned.
 */
#include "app/Application.h"
#include "app/PlainLocalDatabase.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/TfmStartLogo.h"
#include "platform/IniFile.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace {

// Qt aborts with a terse platform error when there is no display; say what to do instead.
bool displayAvailable()
{
    // Any one of the three is enough, so QT_QPA_PLATFORM=offscreen passes with no screen at all. A
    // variable set to an empty text counts as missing.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Until the member register's main window is wired in, a frame with its status bar stands for it.
QObject* makeMainWindow()
{
    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("fmMain"));
    window->resize(1200, 800);
    // firstShow looks the panels up by these names and uses the result directly, so a name has to
    // change in both places.
    for (const char* name : {"StatusUser", "StatusChamber"}) {
        auto* panel = new QLabel(window);
        panel->setObjectName(QString::fromLatin1(name));
        window->statusBar()->addWidget(panel, 1);
    }
    return window;
}

// The login of the main window's first show, under the splash window.
void firstShow(QMainWindow& main, std::unique_ptr<app::TfmStartLogo>& splash)
{
    app::SessionState& session = app::Application::instance().session();
    // Tests the pointer because the login may already have called hide; the later advance() then
    // does nothing.
    const auto advance = [&splash] {
        if (splash)
            splash->Advance();
    };
    const auto hide = [&splash] { splash.reset(); };
    app::loginHooks().advanceSplash = advance;
    advance();
    auto* loginWindow = app::instanceOf<QDialog>("fmLogowanie");
    if (app::StartupLogin(session, loginWindow, hide))
        main.setWindowTitle(app::MainWindowCaption(session, QApplication::applicationDisplayName()));
    advance();
    hide();
    main.findChild<QLabel*>(QStringLiteral("StatusUser"))->setText(session.StatusUser);
    main.findChild<QLabel*>(QStringLiteral("StatusChamber"))->setText(session.StatusChamber);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, whose construction is where Qt would abort; hence stderr and
    // not a message box.
    if (!displayAvailable()) {
        std::fputs("Brak ekranu: program potrzebuje środowiska graficznego (zmienna DISPLAY nie jest ustawiona).\n"
                    "Bez monitora uruchom go w wirtualnym ekranie: xvfb-run -a scripts/run\n",
                    stderr);
        return 1;
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vostrin_bo"));
    platform::QtUiService uiService;
    platform::ScopedUiService uiGuard(uiService);

    app::Application& application = app::Application::instance();
    // Stays 1 when an exception cuts the start short.
    int result = 1;
    try {
        // Owned inside the try, so unwinding removes the splash before a handler shows its
        // message.
        auto splash = std::make_unique<app::TfmStartLogo>();
        splash->show();
        splash->repaint();

        // The help file lies beside the program (app::HelpFilePath()).
        QApplication::setApplicationDisplayName(QStringLiteral("VOSTRIN"));

        app::SessionState& session = application.session();
        session.constants = std::make_unique<app::Const>();
        const QString programFolder = QCoreApplication::applicationDirPath();
        session.IniPath = app::resolveIniPath(
            programFolder, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        session.settings.LoadSettings(platform::IniFile(session.IniPath), programFolder);

        app::RegisterCoreWindows();
        // The local data module registers the login's database when it is wired in.
        static app::PlainLocalDatabase plainLocal;
        // Only a fallback: a database registered earlier is kept. The object is static because its
        // address outlives this block.
        if (!app::localLoginDatabase())
            app::setLocalLoginDatabase(&plainLocal);
        application.registerObject(QStringLiteral("fmMain"), makeMainWindow);
        application.createStartupObjects();

        splash->Advance();
        QCoreApplication::processEvents();

        if (auto* main = application.get<QMainWindow>(QStringLiteral("fmMain"))) {
            main->setWindowTitle(QApplication::applicationDisplayName());
            main->show();
            firstShow(*main, splash);
        }
        splash.reset();
        if (!application.terminateRequested())
            result = qapp.exec();
        else
            result = 0;
    } catch (const app::ItemListError& e) {
        platform::ui().error(e.Message());
    } catch (const std::exception& e) {
        platform::ui().error(QString::fromUtf8(e.what()));
    } catch (...) {
        platform::ui().error(QString());
    }
    // Runs after a failed start too, and while qapp still exists, which widgets need for their
    // destruction.
    application.destroyAll();
    return result;
}
