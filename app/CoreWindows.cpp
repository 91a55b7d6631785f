/*
 * Tells the application how to make the login, password, progress and character windows by name,
 * and links the login's hook to the password window. Registration makes no window; the factories
 * run later and take the session from the application.
 */
#include "app/Application.h"
#include "app/Services.h"
#include "app/Session.h"
#include "app/TfmCharInput.h"
#include "app/TfmGuage.h"
#include "app/TfmLogowanie.h"
#include "app/TfmZmianaHasla.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace app {

namespace {

// Dialogs are centred on the main window once it exists.
QWidget* mainWindow()
{
    Application& a = Application::instance();
    return a.isCreated(QStringLiteral("fmMain")) ? a.get<QWidget>(QStringLiteral("fmMain")) : nullptr;
}

} // namespace

void RegisterCoreWindows()
{
    Application& a = Application::instance();
    // mainWindow() is called inside the factory, so the parent is looked up when the window is
    // made and not now, when fmMain may not exist yet.
    a.registerObject(QStringLiteral("fmGuage"), [] { return new TfmGuage(mainWindow()); });
    a.registerObject(QStringLiteral("fmLogowanie"), [&a] { return new TfmLogowanie(a.session(), mainWindow()); });
    a.registerObject(QStringLiteral("fmZmianaHasla"), [&a] { return new TfmZmianaHasla(a.session(), mainWindow()); });
    a.registerObject(QStringLiteral("fmCharInput"), [] { return new TfmCharInput; });
    // A password too old at login opens the password window.
    loginHooks().showPasswordWindow = [] { mmiPasswdChangeClick(); };
}

QString HelpFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vostrin_bo.hlp"));
}

} // namespace app
