#pragma once

#include <QString>
#include <QVariant>

// The main window's short commands: help, news, e-mail links and the checks before the branch and
// chamber changes.
namespace reg {

inline const QString NewsUrl = QStringLiteral("https://redmine.vostrin.pl/projects/vostrin/news");

// The help document beside the program.
QString HelpDocumentPath();
// "Pomoc on-line": opens the help document with the desktop's viewer; a missing document is said.
void mmihelpOnLineClick();
// "Aktualności": the news page in the browser.
void mmiNewsClick();
// An address field's link: a valid address (blanks at the ends allowed) opens a new message in the
// mail program, passed as stored; anything else does nothing. True when the mail program was asked.
bool EmailLinkClick(const QString& address);
// "Zmiana branży członka": false, after the message, for a cross-border member.
bool NrChangeAllowed(const QVariant& transgr);
// "Zmiana izby": false, after the message, unless the member is active.
bool ZmianaIzbyAllowed(const QVariant& stan);

} // namespace reg
