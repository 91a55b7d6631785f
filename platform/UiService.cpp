#include "platform/UiService.h"

#include "platform/FirebirdReads.h"
#include "platform/ScriptedUiService.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

UiService* g_installed = nullptr;

// Answers like the scripted service, and says on stderr what nobody saw, so that a program that
// forgot to install its service does not lose its messages silently.
class FallbackUiService : public ScriptedUiService {
public:
    void message(MessageKind, const QString& text, const QString& title) override
    {
        qWarning().noquote() << "message without a UI service:" << title << text;
    }
    bool askYesNo(const QString& text, const QString& title) override
    {
        qWarning().noquote() << "question without a UI service, answered no:" << title << text;
        return false;
    }
};

UiService& builtIn()
{
    static FallbackUiService service;
    return service;
}

QString captionOr(const QString& title)
{
    return title.isEmpty() ? UiService::applicationTitle() : title;
}

// The window a message box belongs to, so that a window manager keeps it in front of that window:
// the modal dialog in front, else the active window, else the program's visible main window. A
// splash screen is never one.
QWidget* messageParent()
{
    auto usable = [](QWidget* w) { return w && w->isVisible() && w->windowType() != Qt::SplashScreen; };
    if (QWidget* modal = QApplication::activeModalWidget(); usable(modal))
        return modal;
    if (QWidget* active = QApplication::activeWindow(); usable(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (usable(w) && w->inherits("QMainWindow"))
            return w;
    return nullptr;
}

// A wait cursor left on by the caller must not hide the pointer over a modal window.
class ArrowWhileModal {
public:
    ArrowWhileModal()
        : m_active(QApplication::overrideCursor() != nullptr)
    {
        if (m_active)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileModal()
    {
        if (m_active)
            QApplication::restoreOverrideCursor();
    }
    ArrowWhileModal(const ArrowWhileModal&) = delete;
    ArrowWhileModal& operator=(const ArrowWhileModal&) = delete;

private:
    bool m_active;
};

} // namespace

void UiService::information(const QString& text, const QString& title)
{
    message(MessageKind::Information, text, title);
}

namespace {
bool g_connectionLossTold = false;

// After a lost connection has been told, the errors that follow in the same action only go to the log.
bool quietAfterConnectionLoss(const QString& text)
{
    if (!g_connectionLossTold)
        return false;
    qWarning().noquote() << "after the lost connection:" << text;
    return true;
}
} // namespace

bool announceConnectionLost(const QString& text)
{
    if (g_connectionLossTold)
        return false;
    g_connectionLossTold = true;
    ui().message(MessageKind::Error, text);
    return true;
}

bool connectionLossTold()
{
    return g_connectionLossTold;
}

void beginUserAction()
{
    g_connectionLossTold = false;
    // The action reads what is committed now.
    firebirdreads::endReadSnapshots();
}

void UiService::warning(const QString& text, const QString& title)
{
    if (!quietAfterConnectionLoss(text))
        message(MessageKind::Warning, text, title);
}

void UiService::error(const QString& text, const QString& title)
{
    if (!quietAfterConnectionLoss(text))
        message(MessageKind::Error, text, title);
}

void UiService::plain(const QString& text, const QString& title)
{
    message(MessageKind::Plain, text, title);
}

QString UiService::applicationTitle()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

UiService& ui()
{
    return g_installed ? *g_installed : builtIn();
}

UiService* installUiService(UiService* service)
{
    UiService* previous = g_installed;
    g_installed = service;
    // Another service talks to the user anew.
    beginUserAction();
    return previous;
}

ScopedUiService::ScopedUiService(UiService& service)
    : m_previous(installUiService(&service))
{
}

ScopedUiService::~ScopedUiService()
{
    installUiService(m_previous);
}

namespace {
int g_busyDepth = 0;
// The jobs begun before the innermost modal window the service shows: they wait for its answer.
int g_waitingDepth = 0;

// A modal window of the service, for as long as it is open.
class WaitingForUser {
public:
    WaitingForUser() : m_previous(g_waitingDepth) { g_waitingDepth = g_busyDepth; }
    ~WaitingForUser() { g_waitingDepth = m_previous; }
    WaitingForUser(const WaitingForUser&) = delete;
    WaitingForUser& operator=(const WaitingForUser&) = delete;

private:
    int m_previous;
};
} // namespace

int busyDepth()
{
    return g_busyDepth;
}

bool jobAtWork()
{
    return g_busyDepth > g_waitingDepth;
}

JobInProgress::JobInProgress()
{
    ++g_busyDepth;
}

JobInProgress::~JobInProgress()
{
    --g_busyDepth;
}

WaitCursor::WaitCursor()
    : m_service(&ui())
{
    m_service->pushWaitCursor();
}

WaitCursor::~WaitCursor()
{
    m_service->popWaitCursor();
}

void QtUiService::message(MessageKind kind, const QString& text, const QString& title)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
    case MessageKind::Plain:
        break;
    case MessageKind::Information:
        icon = QMessageBox::Information;
        break;
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageKind::Error:
        icon = QMessageBox::Critical;
        break;
    }
    QMessageBox box(icon, captionOr(title), text, QMessageBox::Ok, messageParent());
    ArrowWhileModal arrow;
    WaitingForUser waiting;
    box.exec();
}

bool QtUiService::askYesNo(const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Question, captionOr(title), text, QMessageBox::Yes | QMessageBox::No,
                    messageParent());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Nie"));
    box.setDefaultButton(QMessageBox::Yes);
    ArrowWhileModal arrow;
    WaitingForUser waiting;
    return box.exec() == QMessageBox::Yes;
}

int QtUiService::execDialog(QDialog& dialog)
{
    ArrowWhileModal arrow;
    WaitingForUser waiting;
    return dialog.exec();
}

void QtUiService::beep()
{
    QApplication::beep();
}

void QtUiService::pushWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtUiService::popWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace platform
