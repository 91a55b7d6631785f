#include "app/Application.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/TfmStartLogo.h"
#include "platform/IniFile.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QMainWindow>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace {

// Qt aborts with a terse platform error when there is no display; say what to do instead.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Until the member register's main window is wired in, an empty frame stands for it.
QObject* makeMainWindow()
{
    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("fmMain"));
    window->resize(1200, 800);
    return window;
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
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vostrin_bo"));
    platform::QtUiService uiService;
    platform::ScopedUiService uiGuard(uiService);

    app::Application& application = app::Application::instance();
    int result = 1;
    try {
        auto splash = std::make_unique<app::TfmStartLogo>();
        splash->show();
        splash->repaint();

        QApplication::setApplicationDisplayName(QStringLiteral("VOSTRIN"));
        qapp.setProperty("helpFile", app::HelpFilePath());

        app::SessionState& session = application.session();
        session.constants = std::make_unique<app::Const>();
        const QString programFolder = QCoreApplication::applicationDirPath();
        session.IniPath = app::resolveIniPath(
            programFolder, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        session.settings.LoadSettings(platform::IniFile(session.IniPath), programFolder);

        app::RegisterCoreWindows();
        application.registerObject(QStringLiteral("fmMain"), makeMainWindow);
        application.createStartupObjects();

        splash->Advance();
        QCoreApplication::processEvents();

        if (auto* main = application.get<QWidget>(QStringLiteral("fmMain"))) {
            main->setWindowTitle(QApplication::applicationDisplayName());
            main->show();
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
    application.destroyAll();
    return result;
}
