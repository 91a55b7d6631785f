/*
 * Changes the password of the logged-in user and keeps the session in step with the server. OK
 * first has PasswordChangeMessage check the three fields, then lets the session's PasswordChanger
 * do the change, and last stores the new password in the session settings. A broken rule or a
 * database error leaves the window open for another try.
 */
#include "app/TfmZmianaHasla.h"

#include "app/PasswordChange.h"
#include "app/Passwords.h"
#include "app/Session.h"
#include "platform/DbError.h"
#include "platform/UiService.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace app {

namespace {

QLineEdit* passwordEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

TfmZmianaHasla::TfmZmianaHasla(SessionState& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("fmZmianaHasla"));
    setWindowTitle(QStringLiteral("Zmiana hasła"));
    // The title bar is asked for without a close button, which leaves the two buttons and Escape
    // as ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    OldPasswd = passwordEdit("OldPasswd", this);
    NewPasswd = passwordEdit("NewPasswd", this);
    NewPasswd1 = passwordEdit("NewPasswd1", this);
    bbOk = new QPushButton(QStringLiteral("OK"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    // QDialog makes its push buttons auto-default, so Enter in a field would press one of them.
    // With this off on both buttons, Enter does not send a half-filled form.
    bbOk->setAutoDefault(false);
    bbAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
    bbAnuluj->setObjectName(QStringLiteral("bbAnuluj"));
    bbAnuluj->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Podaj obecne hasło:"), OldPasswd);
    form->addRow(QStringLiteral("Podaj nowe hasło:"), NewPasswd);
    form->addRow(QStringLiteral("Powtórz nowe hasło:"), NewPasswd1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbAnuluj);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(bbOk, &QPushButton::clicked, this, &TfmZmianaHasla::bbOkClick);
    connect(bbAnuluj, &QPushButton::clicked, this, &TfmZmianaHasla::bbAnulujClick);
}

void TfmZmianaHasla::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show made by the program clears the fields; restoring a minimised window keeps what
    // was typed.
    if (!event->spontaneous())
        FormShow();
}

void TfmZmianaHasla::FormShow()
{
    OldPasswd->clear();
    NewPasswd->clear();
    NewPasswd1->clear();
    OldPasswd->setFocus();
}

void TfmZmianaHasla::bbOkClick()
{
    const QString oldPassword = OldPasswd->text();
    const QString newPassword = NewPasswd->text();
    const QString rule = PasswordChangeMessage(oldPassword, newPassword, NewPasswd1->text(), m_session.settings.Password,
                                               m_session.system.policy());
    // An empty text means that the rules are met; until then the database is not touched.
    if (!rule.isEmpty()) {
        platform::ui().plain(rule);
        return;
    }
    PasswordChanger* changer = passwordChanger(m_session);
    try {
        // A missing changer is turned into a DbError so that it is told by the same handler as a
        // server error.
        if (!changer)
            throw platform::DbError({QString::fromUtf8(platform::dbtext::notConnected), {}, {}, {}});
        // The wait cursor's scope is the try block: it ends on a throw too, before a handler opens
        // its message.
        platform::WaitCursor wait;
        changer->ChangePassword(m_session.settings.Login, oldPassword, newPassword, m_session.WorkDate);
    } catch (const PasswordDigestError& e) {
        // The server already checks the new password: the session goes on with it.
        m_session.settings.Password = newPassword;
        // The window stays open, and another try is now checked with the new password as the
        // session's present one.
        platform::ui().error(e.message());
        return;
    } catch (const platform::DbError& e) {
        // The session keeps its old password here, since the change was not confirmed.
        platform::ui().error(e.message());
        return;
    }
    // Set only after ChangePassword has returned; the next change in this session is checked
    // against this value.
    m_session.settings.Password = newPassword;
    platform::ui().plain(QStringLiteral("Hasło zostało pomyślnie zmienione."));
    accept();
}

void TfmZmianaHasla::bbAnulujClick()
{
    reject();
}

} // namespace app
