/*
 * Opens the help document, the news page and new mail messages through the platform's UI service,
 * and decides whether a member's branch or chamber may change, with a warning on refusal.
 */
#include "register/SmallCommands.h"

#include "app/Application.h"
#include "app/TextHelpers.h"
#include "platform/UiService.h"

#include <QFileInfo>
#include <QUrl>

namespace reg {

QString HelpDocumentPath()
{
    QString path = app::HelpFilePath();
    // Only the suffix goes and the dot stays, so a path ending in manual.chm becomes manual.html.
    path.chop(QFileInfo(path).suffix().size());
    return path + QStringLiteral("html");
}

void mmihelpOnLineClick()
{
    const QString path = HelpDocumentPath();
    if (!QFileInfo::exists(path)) {
        platform::ui().warning(QStringLiteral("Brak pliku pomocy: %1").arg(path));
        return;
    }
    platform::ui().openFile(path);
}

void mmiNewsClick()
{
    platform::ui().openUrl(QUrl(NewsUrl));
}

bool EmailLinkClick(const QString& address)
{
    if (!app::IsEmailValid(address.trimmed()))
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    return platform::ui().openUrl(url);
}

bool NrChangeAllowed(const QVariant& transgr)
{
    // A null value converts to 0 and passes here, whereas ZmianaIzbyAllowed refuses that same 0,
    // as it lets only 1 through.
    if (transgr.toInt() == 1) {
        platform::ui().warning(QStringLiteral("Członkowie transgraniczni nie mogą zmieniać branży!"));
        return false;
    }
    return true;
}

bool ZmianaIzbyAllowed(const QVariant& stan)
{
    if (stan.toInt() != 1) {
        platform::ui().warning(QStringLiteral("Można przenieść do innej izby jedynie czynnego członka!"));
        return false;
    }
    return true;
}

} // namespace reg
