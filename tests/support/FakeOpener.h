#pragma once

// A fake desktop opener: an `xdg-open` first in PATH for the lifetime of the object. It runs in a
// working folder of its own (so a relative path does not reach the file), records each argument
// it is given on a line of its log, and ends with 2 when the argument is no existing file, as
// xdg-open does, else with the exit status set here.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class FakeOpener {
public:
    FakeOpener() : m_previousPath(qgetenv("PATH"))
    {
        setExitStatus(0);
        setSleepBeforeExit(0);
        QFile script(m_folder.filePath(QStringLiteral("xdg-open")));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n"
                     "here=\"$(dirname \"$0\")\"\n"
                     "cd \"$here/elsewhere\" || exit 1\n"
                     "printf '%s\\n' \"$1\" >> \"$here/opened.log\"\n"
                     "[ -f \"$1\" ] || exit 2\n"
                     "sleep \"$(cat \"$here/sleep\")\"\n"
                     "exit \"$(cat \"$here/status\")\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(m_folder.path()).mkdir(QStringLiteral("elsewhere"));
        qputenv("PATH", m_folder.path().toLocal8Bit() + ':' + m_previousPath);
    }
    ~FakeOpener() { qputenv("PATH", m_previousPath); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    void setExitStatus(int status) { write(QStringLiteral("status"), status); }
    // How long the opener stays, as one that runs the program it opened in the foreground.
    void setSleepBeforeExit(int seconds) { write(QStringLiteral("sleep"), seconds); }

    // The arguments recorded so far, in order.
    QStringList arguments() const
    {
        QFile log(m_folder.filePath(QStringLiteral("opened.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }

    // Runs the event loop until `count` arguments are recorded and their openers have ended and been
    // heard of (or the time runs out): what the program then says of them it has said.
    bool waitForOpened(int count, int timeoutMs = 60000) const
    {
        const bool opened = waitUntil([&] { return arguments().size() >= count; }, timeoutMs);
        // The opener exits right after it writes its line; let the program hear of it.
        waitUntil([] { return false; }, 1500);
        return opened;
    }

    // Runs the event loop until `done` holds or the time runs out; whether it holds.
    template <class Done>
    static bool waitUntil(Done done, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

private:
    void write(const QString& name, int value)
    {
        QFile file(m_folder.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray::number(value) + '\n');
    }

    QTemporaryDir m_folder;
    QByteArray m_previousPath;
};

} // namespace testsupport
