#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QDialog;

namespace platform {

enum class MessageKind { Plain, Information, Warning, Error };

// Why the desktop's opener gave up on what it was handed: the shell's error number (2 the file was
// not found, 5 access denied, 27 the association is incomplete, 31 no application is associated,
// 1 no reason known) and the cause in the clerk's words.
struct OpenFailure {
    quint32 code = 31;
    QString reason;
};
using OpenFailed = std::function<void(const OpenFailure&)>;

// Everything that talks to the user modally or to the desktop goes through this service: message
// boxes, yes/no questions, modal dialogs, opening files and addresses, the wait cursor and the
// beep. The program installs the Qt implementation; tests install ScriptedUiService, which records
// what was shown and answers from a script, so no test waits on a modal loop.
class UiService {
public:
    virtual ~UiService() = default;

    // A message box with one OK button. An empty title means the application title.
    virtual void message(MessageKind kind, const QString& text, const QString& title = {}) = 0;
    // A yes/no question with the question icon; true only for "yes". An empty title means the
    // application title.
    virtual bool askYesNo(const QString& text, const QString& title = {}) = 0;
    // Shows the dialog modally and returns its result (QDialog::Accepted, QDialog::Rejected or the
    // value given to done()).
    virtual int execDialog(QDialog& dialog) = 0;
    // Hands a file, folder or address (http, mailto) to the desktop's default action and goes on at
    // once: the program never waits for the program that opens it. A local file goes as its absolute
    // path. False when no opener could be started; nothing is told then, the caller tells. An opener
    // that starts and ends with an error is reported when it ends, once, through `failed`, from the
    // event loop and never while a job is at work.
    virtual bool openWithDesktop(const QUrl& url, const OpenFailed& failed) = 0;
    virtual void beep() = 0;

    // Use WaitCursor rather than these two.
    virtual void pushWaitCursor() = 0;
    virtual void popWaitCursor() = 0;

    // Shorthands.
    void information(const QString& text, const QString& title = {});
    void warning(const QString& text, const QString& title = {});
    void error(const QString& text, const QString& title = {});
    void plain(const QString& text, const QString& title = {});
    // openWithDesktop, whose failure, at once or later, is told here in one box: "Nie można otworzyć:"
    // with what was to be opened and, on the next line, the cause. False when no opener could be started.
    bool openUrl(const QUrl& url);
    bool openFile(const QString& path);

    // The caption of questions and messages without a title of their own: the application's
    // display name.
    static QString applicationTitle();
};

// The installed service. Until one is installed, a built-in scripted service answers (every
// question "no", every dialog rejected) and writes messages and questions to stderr, so code run
// outside the program never blocks.
UiService& ui();
// Installs a service (not owned) and returns the one it replaces; nullptr restores the built-in one.
UiService* installUiService(UiService* service);

// A lost database connection is told once per user action: the first error of a click or a key
// press that finds the connection gone shows `text`; what fails after it in the same action (the
// rest of a loop, the refreshes that follow, a timer) is only logged, and so is every further error
// or warning message of that action, which can only be a consequence. The data modules' error hooks
// call it. True when the text was shown now.
bool announceConnectionLost(const QString& text);
// True once a lost connection has been told in the current user action.
bool connectionLossTold();
// Starts a new user action: the next lost connection is told again, and the reads of the action
// see what is committed now (the links' read snapshots end). The application object calls it for
// every click and key press that reaches the program outside a message box.
void beginUserAction();

// Installs a service for the lifetime of the guard and restores the previous one afterwards.
class ScopedUiService {
public:
    explicit ScopedUiService(UiService& service);
    ~ScopedUiService();
    ScopedUiService(const ScopedUiService&) = delete;
    ScopedUiService& operator=(const ScopedUiService&) = delete;

private:
    UiService* m_previous;
};

// A job in progress for the lifetime of the guard (every WaitCursor is one as well): work that must
// not be cut off half-way, such as the program's shutdown on a signal, waits until none is left.
class JobInProgress {
public:
    JobInProgress();
    ~JobInProgress();
    JobInProgress(const JobInProgress&) = delete;
    JobInProgress& operator=(const JobInProgress&) = delete;
};

// How many JobInProgress guards are alive.
int busyDepth();
// Whether a job is at work: one in progress that is not waiting, in a message box, question or dialog
// the service shows, for the user's answer (a box shown inside a wait cursor waits for the user, and
// can be closed like any other).
bool jobAtWork();

// The wait cursor for the lifetime of the guard; guards nest, and the cursor ends with the last one
// even when the work in between throws. The guard ends on the service it began on.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    JobInProgress m_busy;
    UiService* m_service;
};


// The program's implementation: real message boxes, QDesktopServices, the application's override
// cursor.
class QtUiService : public UiService {
public:
    void message(MessageKind kind, const QString& text, const QString& title = {}) override;
    bool askYesNo(const QString& text, const QString& title = {}) override;
    int execDialog(QDialog& dialog) override;
    bool openWithDesktop(const QUrl& url, const OpenFailed& failed) override;
    void beep() override;
    void pushWaitCursor() override;
    void popWaitCursor() override;
};

// The desktop's opener (xdg-open) started on the url's absolute path or the address and heard of when
// it ends: an exit with an error, however late, calls `failed` as openWithDesktop says; an end by a
// signal does so only within its first seconds. Without xdg-open, Qt's own way of the desktop,
// unwatched. False when nothing could be started.
bool LaunchDesktopOpener(const QUrl& url, const OpenFailed& failed);
// How long an opener ended by a signal counts as failed.
constexpr int OpenerWatchMs = 5000;
// The failure of the shell's error number, with its reason.
OpenFailure MakeOpenFailure(quint32 code);
// A local file's url made absolute; any other url as it is.
QUrl AbsoluteUrl(const QUrl& url);

} // namespace platform
