#include "platform/ShutdownSignals.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <link.h>
#include <unistd.h>

namespace platform {

namespace {

// A service stop, Ctrl+C, and a terminal or desktop session that goes away.
constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A hang-up the program was started to ignore (nohup) stays ignored.
bool g_ignoredAtStart[std::size(HandledSignals)] = {};

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signals = 0;
ShutdownSignals* g_instance = nullptr;

extern "C" void onShutdownSignal(int signal)
{
    g_signals = g_signals + 1;
    if (g_signals > 1)
        _exit(128 + signal);
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

void installHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        if (!g_ignoredAtStart[i])
            sigaction(HandledSignals[i], &action, nullptr);
    }
}

bool g_endAtOnce = false;
int g_librariesGuarded = -1;

int loadedLibraries()
{
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info*, size_t, void* data) {
            ++*static_cast<int*>(data);
            return 0;
        },
        &count);
    return count;
}

// Exit handlers run in the reverse order of their registration: the guard is put in place again
// whenever libraries were loaded since it last was (the database engine loads its plugins, and they
// register their handlers, when the first database is attached), so that it runs before theirs.
void guardExit()
{
    const int libraries = loadedLibraries();
    if (libraries == g_librariesGuarded)
        return;
    g_librariesGuarded = libraries;
    std::atexit([] {
        if (QCoreApplication::instance()) {
            std::fflush(nullptr);
            std::_Exit(1);
        }
    });
}

void restoreDefaults()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        if (!g_ignoredAtStart[i])
            sigaction(HandledSignals[i], &action, nullptr);
    }
}

} // namespace

ShutdownSignals::ShutdownSignals(std::function<void()> shutdown, QObject* parent)
    : QObject(parent), m_shutdown(std::move(shutdown))
{
    if (g_instance)
        return; // one per process; a second one stays inert
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_signals = 0;
    g_instance = this;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        struct sigaction current = {};
        g_ignoredAtStart[i] = HandledSignals[i] == SIGHUP && sigaction(SIGHUP, nullptr, &current) == 0
            && current.sa_handler == SIG_IGN;
    }
    installHandlers();
}

ShutdownSignals::~ShutdownSignals()
{
    if (g_instance != this)
        return;
    restoreDefaults();
    g_instance = nullptr;
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

bool ShutdownSignals::underWay()
{
    return g_instance && g_instance->m_requested;
}

void ShutdownSignals::reinstall()
{
    if (g_instance)
        installHandlers();
    if (g_endAtOnce)
        guardExit();
}

void ShutdownSignals::endAtOnceOnExitFromTheEventLoop()
{
    g_endAtOnce = true;
    guardExit();
}

void ShutdownSignals::readSignal()
{
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_requested)
        return;
    m_requested = true;
    runWhenIdle();
}

void ShutdownSignals::runWhenIdle()
{
    if (m_done)
        return;
    if (jobAtWork()) {
        QTimer::singleShot(50, this, &ShutdownSignals::runWhenIdle);
        return;
    }
    // The open dialogs are closed as the clerk closes them, the one on top first, and the work that
    // follows each (a check after a cancelled file choice, a refresh after an editor) still has the
    // database; the shutdown waits until control is back in the main loop. A dialog that will not
    // close holds it back only for a while.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && m_unwinding < MaxUnwinding) {
        ++m_unwinding;
        // Put in place before the dialog closes: closing may ask a question in a loop of its own.
        QTimer::singleShot(UnwindingPause, this, &ShutdownSignals::runWhenIdle);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    m_done = true;
    if (m_shutdown)
        m_shutdown();
}

} // namespace platform
