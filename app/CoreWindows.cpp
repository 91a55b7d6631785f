#include "app/Application.h"
#include "app/Services.h"
#include "app/Session.h"
#include "app/TfmCharInput.h"
#include "app/TfmGuage.h"
#include "app/TfmLogowanie.h"
#include "app/TfmZmianaHasla.h"

#include <QCoreApplication>
#include <QDir>

namespace app {

void RegisterCoreWindows()
{
    Application& a = Application::instance();
    a.registerObject(QStringLiteral("fmGuage"), [] { return new TfmGuage; });
    a.registerObject(QStringLiteral("fmLogowanie"), [&a] { return new TfmLogowanie(a.session()); });
    a.registerObject(QStringLiteral("fmZmianaHasla"), [&a] { return new TfmZmianaHasla(a.session()); });
    a.registerObject(QStringLiteral("fmCharInput"), [] { return new TfmCharInput; });
    // A password too old at login opens the password window.
    loginHooks().showPasswordWindow = [] { mmiPasswdChangeClick(); };
}

QString HelpFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vostrin_bo.hlp"));
}

} // namespace app
