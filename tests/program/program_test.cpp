// The program ends cleanly on SIGTERM, SIGINT and SIGHUP: the close work without its question, status
// 0; it reads a settings file saved as UTF-16 and writes it back so, and one it cannot write holds
// neither its start nor its end; and it ends without a crash when its display goes away.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fresh demo working folder as scripts/run makes it: the program and the delivered column layouts,
// the delivered ini file and item lists, a register of 20 members.
QString freshWorkingFolder(const QString& name)
{
    const QString folder = testsupport::tempDir() + u'/' + name;
    QDir().mkpath(folder);
    const QFileInfo program(QStringLiteral(VOSTRIN_PROGRAM));
    const QString copy = QDir(folder).filePath(program.fileName());
    if (::link(program.filePath().toLocal8Bit().constData(), copy.toLocal8Bit().constData()) != 0)
        QFile::copy(program.filePath(), copy);
    for (const QString& layout : program.dir().entryList({QStringLiteral("gridcolumns_*.cfg")}))
        QFile::copy(program.dir().filePath(layout), QDir(folder).filePath(layout));
    const QDir files(testsupport::sourceDir() + QStringLiteral("/db/local/demo/files"));
    for (const QString& file : files.entryList(QDir::Files))
        QFile::copy(files.filePath(file), QDir(folder).filePath(file));
    // without the window's placement, which the close writes back
    const QString ini = QDir(folder).filePath(QStringLiteral("vostrin_bo.ini"));
    QByteArray text = readAll(ini);
    const qsizetype section = text.indexOf("[FormPlacement]");
    if (section >= 0) {
        const qsizetype next = text.indexOf("\n[", section);
        text.remove(section, next < 0 ? text.size() - section : next + 1 - section);
    }
    QFile file(ini);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
    file.close();
    const QString database = QDir(folder).filePath(QStringLiteral("galmo.fdb"));
    QFile::copy(testsupport::freshLocalDatabase(name), database);
    QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess fill;
    fill.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fill.start(QStringLiteral("/usr/bin/python3"), {testsupport::sourceDir() + QStringLiteral("/db/local/demo/fill"), database,
                                                    QStringLiteral("--members"), QStringLiteral("20")});
    if (!fill.waitForFinished(120000) || fill.exitCode() != 0)
        throw std::runtime_error("db/local/demo/fill failed");
    return folder;
}

// The program has attached its database when one of its open files is the database file.
bool holdsFile(qint64 pid, const QString& path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(fds.filePath(fd)) == path)
            return true;
    return false;
}

// Starts the program in its working folder with the given environment; waits until it has opened its
// database and entered its event loop.
void startProgram(QProcess& program, const QString& folder, const QProcessEnvironment& env,
                  QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
{
    const QString database = QDir(folder).filePath(QStringLiteral("galmo.fdb"));
    program.setWorkingDirectory(folder);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(channels);
    // as a desktop starts it, whatever the test runner ignores
    program.setChildProcessModifier([] { ::signal(SIGHUP, SIG_DFL); });
    program.start(QDir(folder).filePath(QFileInfo(QStringLiteral(VOSTRIN_PROGRAM)).fileName()), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QElapsedTimer started;
    started.start();
    while (!holdsFile(program.processId(), database) && started.elapsed() < 180000 && program.state() == QProcess::Running)
        QThread::msleep(100);
    ASSERT_TRUE(holdsFile(program.processId(), database)) << "the program did not open its database";
    QThread::msleep(500); // into the event loop after the login
}

// The program has let go of its database: another process opens it and reads it at once.
void expectDatabaseOpens(const QString& database)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("after"));
        db.setDatabaseName(database);
        db.setUserName(QStringLiteral("SYSDBA"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("select count(*) from workers")) && q.next());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("after"));
}

// A virtual X display of its own, for as long as the test wants it.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // Xvfb picks a free display and writes its number on the given descriptor (here its output).
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return;
        QElapsedTimer started;
        started.start();
        while (!m_server.canReadLine() && started.elapsed() < 60000 && m_server.state() == QProcess::Running)
            m_server.waitForReadyRead(200);
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_display = u':' + QString::fromLatin1(number);
    }
    ~VirtualDisplay() { stop(); }
    // ":N", or empty when no display could be started.
    const QString& display() const { return m_display; }
    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        m_server.waitForFinished(10000);
    }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

// The display's connection breaks (the X server ends, a remote session drops) while the program runs,
// alone or together with SIGTERM: Qt ends the program at once, and no window may be touched on the
// way out. The program ends by itself, without a crash, and its database can be opened at once.
TEST(Program, EndsWithoutACrashWhenItsDisplayGoesAway)
{
    for (const bool sigterm : {false, true}) {
        SCOPED_TRACE(sigterm ? "with SIGTERM" : "display alone");
        VirtualDisplay display;
        ASSERT_FALSE(display.display().isEmpty()) << "Xvfb could not be started (scripts/setup installs it)";
        const QString folder = freshWorkingFolder(QStringLiteral("display_%1").arg(sigterm));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), display.display());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        QProcess program;
        startProgram(program, folder, env);
        if (sigterm)
            ::kill(pid_t(program.processId()), SIGTERM);
        display.stop();
        ASSERT_TRUE(program.waitForFinished(120000)) << "the program goes on without its display";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the program crashed";
        expectDatabaseOpens(QDir(folder).filePath(QStringLiteral("galmo.fdb")));
    }
}

TEST(Program, EndsCleanlyOnSigtermSigintAndSighup)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const QString folder = freshWorkingFolder(QStringLiteral("signal_%1").arg(signal));
        const QString database = QDir(folder).filePath(QStringLiteral("galmo.fdb"));
        const QString ini = QDir(folder).filePath(QStringLiteral("vostrin_bo.ini"));
        ASSERT_FALSE(readAll(ini).contains("[FormPlacement]"));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        startProgram(program, folder, env);

        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(120000)) << "the program goes on after the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        // The settings were written back and the database is closed: another process opens it at once.
        EXPECT_TRUE(readAll(ini).contains("[FormPlacement]"));
        expectDatabaseOpens(database);
    }
}

// The office's settings file saved by a Windows editor as UTF-16 is read (the program logs in to the
// office's database from it) and written back as UTF-16. Beside the program and read-only, with no
// configuration folder to be made, it is read all the same; at a signal its failed write-back is
// logged, no box waits for a clerk, and the program ends at once.
TEST(Program, ReadsAUtf16SettingsFileAndEndsPromptlyWhenItCannotBeWritten)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only, no configuration folder" : "writable");
        const QString folder = freshWorkingFolder(QStringLiteral("utf16_%1").arg(readOnly));
        const QString ini = QDir(folder).filePath(QStringLiteral("vostrin_bo.ini"));
        const QString text = QString::fromUtf8(readAll(ini)).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
            + QStringLiteral("; Łódź\r\n");
        QByteArray utf16("\xFF\xFE");
        utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        {
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(utf16);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        if (readOnly) {
            QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            QFile blocker(folder + QStringLiteral("/blocked"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/blocked/config"));
        }

        QProcess program;
        startProgram(program, folder, env, QProcess::SeparateChannels); // logs in from the file's settings
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(120000)) << "the program goes on after the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());

        const QByteArray after = readAll(ini);
        if (readOnly) {
            EXPECT_EQ(after, utf16) << "the file stays as the office wrote it";
            EXPECT_TRUE(errors.contains(QStringLiteral("Nie można zapisać ustawień programu w pliku"))) << errors.toStdString();
            QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else {
            ASSERT_TRUE(after.startsWith("\xFF\xFE"));
            const QString written = QString::fromUtf16(reinterpret_cast<const char16_t*>(after.constData() + 2),
                                                       (after.size() - 2) / 2);
            EXPECT_TRUE(written.startsWith(QStringLiteral("[DataBaseConfiguration]\r\n"))) << written.toStdString();
            EXPECT_TRUE(written.contains(QStringLiteral("\r\n[FormPlacement]\r\n"))) << written.toStdString();
            EXPECT_TRUE(written.contains(QStringLiteral("; Łódź\r\n"))) << written.toStdString();
            EXPECT_EQ(written.count(QStringLiteral("[Settings]")), 1) << written.toStdString();
        }
        expectDatabaseOpens(QDir(folder).filePath(QStringLiteral("galmo.fdb")));
    }
}
