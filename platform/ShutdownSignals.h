#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

// Ends the program cleanly on SIGTERM, SIGINT and SIGHUP (a terminal or a desktop session that goes
// away; a program started with hang-ups ignored, as nohup starts it, keeps ignoring them). The signal
// handler only writes a byte into a pipe; the GUI thread reads it and runs the shutdown work given
// here, once. While a long job holds the wait cursor (a group command, a report run), the work waits
// until the job has finished, so its transaction is committed or rolled back whole; a job waiting for
// the user in a message box or dialog is not at work, and its box is closed. Open modal dialogs are
// closed first, as if cancelled, so that the work runs from the main loop and not under a handler
// still waiting for its dialog; a dialog that Escape does not close asks underWay() and closes all the
// same. A second signal ends the process at once.
//
// The embedded database engine puts handlers of its own in place of ours when it loads; a new
// database link puts ours back (reinstall()).
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(std::function<void()> shutdown, QObject* parent = nullptr);
    ~ShutdownSignals() override;
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    // A signal has been received (the work may still be waiting for a job to end).
    bool requested() const { return m_requested; }
    // A signal has been received by the program's instance: the program is ending.
    static bool underWay();

    // Puts the handlers back when an instance is installed; nothing otherwise. Called whenever a
    // database link opens.
    static void reinstall();

    // Qt ends the process with exit() from inside its event loop when the display's connection
    // breaks. The exit handlers of the libraries then run in the middle of the program's work: the
    // embedded database engine's shutdown, its database still attached, can wait for ever or crash.
    // From this call on, an exit while the application object still lives ends the process at once,
    // with status 1, before those handlers (also before those of libraries loaded later, such as the
    // engine's plugins loaded with the first database link); the engine recovers the attachment left
    // behind as after a power cut, and nothing committed is lost. An orderly end, after the
    // application object is gone, is left alone.
    static void endAtOnceOnExitFromTheEventLoop();

private slots:
    void readSignal();
    void runWhenIdle();

private:
    std::function<void()> m_shutdown;
    QSocketNotifier* m_notifier = nullptr;
    static constexpr int MaxUnwinding = 200;
    static constexpr int UnwindingPause = 20; // ms
    bool m_requested = false;
    bool m_done = false;
    int m_unwinding = 0;
};

} // namespace platform
