/*
 * Asks for a user name and password and carries a login through to the end. Each fresh showing
 * starts with empty fields; OK or Return runs the attempt in BitBtn1Click, which connects, opens
 * the local session, loads the system parameters and checks the password's age, in that order. A
 * failed connection or password check leaves the window open for another try, while accept closes
 * it after the last step. The end button closes the window and asks the application to terminate.
 */
#include "app/TfmLogowanie.h"

#include "app/Application.h"
#include "app/Session.h"
#include "platform/ErrorReport.h"
#include "platform/ShutdownSignals.h"
#include "platform/UiService.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

namespace app {

TfmLogowanie::TfmLogowanie(SessionState& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("fmLogowanie"));
    setWindowTitle(LoginCaption);
    // No system buttons: window managers that keep a close box on any title bar (openbox) get no
    // title bar to put it on; the caption stands at the window's top instead.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("QDialog#fmLogowanie{border:1px solid #1F4E8C;}"));
    auto* caption = new QLabel(LoginCaption, this);
    caption->setObjectName(QStringLiteral("lbCaption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("background:#1F4E8C;color:white;font-weight:bold;padding:4px;"));
    // The frameless window has no title bar, so this label follows the window title; the
    // setWindowTitle calls during a login change the visible caption through this connection.
    connect(this, &QWidget::windowTitleChanged, caption, &QLabel::setText);

    ProgramIcon = new QLabel(QStringLiteral("V"), this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setFixedSize(48, 48);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setStyleSheet(QStringLiteral("background:#1F4E8C;color:white;font:bold 28px;border-radius:6px;"));
    Version = new QLabel(QStringLiteral("VOSTRIN"), this);
    Version->setObjectName(QStringLiteral("Version"));
    QFont big = Version->font();
    big.setPointSize(18);
    big.setBold(true);
    Version->setFont(big);
    Label3 = new QLabel(QStringLiteral("Biuro Okręgowe"), this);
    Label3->setObjectName(QStringLiteral("Label3"));

    Label1 = new QLabel(QStringLiteral("Nazwa użytkownika:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Login = new QLineEdit(this);
    Login->setObjectName(QStringLiteral("Login"));
    Label2 = new QLabel(QStringLiteral("Hasło:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // QDialog presses an auto-default button on Return; together with the returnPressed
    // connections below, one key press would start the login twice.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("Zakończ pracę"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    auto* head = new QHBoxLayout;
    head->addWidget(ProgramIcon);
    auto* names = new QVBoxLayout;
    names->addWidget(Version);
    names->addWidget(Label3);
    head->addLayout(names, 1);
    auto* form = new QFormLayout;
    form->addRow(Label1, Login);
    form->addRow(Label2, Password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(1, 1, 1, 1);
    window->addWidget(caption);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(9, 9, 9, 9);
    window->addLayout(layout);
    layout->addLayout(head);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &TfmLogowanie::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfmLogowanie::BitBtn2Click);
    connect(Login, &QLineEdit::returnPressed, this, &TfmLogowanie::BitBtn1Click);
    connect(Password, &QLineEdit::returnPressed, this, &TfmLogowanie::BitBtn1Click);
}

void TfmLogowanie::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored, and must not wipe what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

// Escape does not close the window; the program's end on a signal closes it as it closes every dialog.
void TfmLogowanie::reject()
{
    // A window manager's close request ends up here too, through QDialog::closeEvent, and is
    // refused in the same way.
    if (platform::ShutdownSignals::underWay())
        QDialog::reject();
}

void TfmLogowanie::FormShow()
{
    Login->clear();
    Password->clear();
    setWindowTitle(LoginCaption);
    Login->setFocus();
}

void TfmLogowanie::BitBtn1Click()
{
    const QString user = Login->text();
    const QString password = Password->text();
    if (user.isEmpty()) {
        platform::ui().plain(QStringLiteral("Nie podano nazwy użytkownika!"));
        return;
    }
    if (password.isEmpty()) {
        platform::ui().plain(QStringLiteral("Nie podano hasła!"));
        return;
    }
    LocalLoginDatabase* db = localLoginDatabase();
    // Stays null when there is no local database module; the throw inside the try block then leads
    // to the same message as a failed connection. The object lives for one attempt, and a retry
    // builds a new one.
    RegionalLogin* login = nullptr;
    std::unique_ptr<RegionalLogin> owned;
    if (db) {
        owned = std::make_unique<RegionalLogin>(*db, m_session, loginHooks());
        login = owned.get();
    }

    try {
        if (!login)
            throw std::runtime_error(platform::programFaultText(QStringLiteral("brak modułu lokalnej bazy danych.")).toStdString());
        setWindowTitle(QStringLiteral("Trwa logowanie do systemu, proszę czekać..."));
        // Declared inside the try block, so it is destroyed before the handler shows its message.
        platform::WaitCursor wait;
        login->Connect(user, password);
    } catch (const std::exception&) {
        setWindowTitle(LoginCaption);
        platform::ui().error(QStringLiteral("Problemy z zalogowniem się do CBD!\nWpisz ponownie poprawny login i hasło."));
        return;
    }

    {
        platform::WaitCursor wait;
        try {
            // A failure here is reported but does not stop the login: the member requery and the
            // system parameters still follow.
            login->OpenSessionLocal();
        } catch (const std::exception&) {
            platform::ui().error(DatabaseReadErrorText);
        }
        if (loginHooks().requeryMembers)
            loginHooks().requeryMembers();
        try {
            login->LoadSystemParameters();
        } catch (const std::exception&) {
            // The password policy could not be read: the system parameters' own message, and the end.
            platform::ui().error(SystemTableErrorText);
            Application::instance().Terminate();
        }
    }
    setWindowTitle(LoginCaption);

    try {
        // An exception here shows its own text and keeps the window open even though the
        // connection was made; the next OK starts again from Connect.
        login->CheckPasswordAge(user, loginHooks().showPasswordWindow);
    } catch (const std::exception& e) {
        platform::ui().error(platform::exceptionText(e));
        return;
    }
    accept();
}

void TfmLogowanie::BitBtn2Click()
{
    // The reject override does nothing outside a shutdown, so the window is closed through done
    // directly.
    done(QDialog::Rejected);
    Application::instance().Terminate();
}

} // namespace app
