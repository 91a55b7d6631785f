// The program ends cleanly on SIGTERM and SIGINT: the close work without its question, status 0.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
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

} // namespace

TEST(Program, EndsCleanlyOnSigtermAndSigint)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const QString folder = freshWorkingFolder(QStringLiteral("signal_%1").arg(signal));
        const QString database = QDir(folder).filePath(QStringLiteral("galmo.fdb"));
        const QString ini = QDir(folder).filePath(QStringLiteral("vostrin_bo.ini"));
        ASSERT_FALSE(readAll(ini).contains("[FormPlacement]"));

        QProcess program;
        program.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QDir(folder).filePath(QFileInfo(QStringLiteral(VOSTRIN_PROGRAM)).fileName()), {});
        ASSERT_TRUE(program.waitForStarted(10000));

        QElapsedTimer started;
        started.start();
        while (!holdsFile(program.processId(), database) && started.elapsed() < 60000
               && program.state() == QProcess::Running)
            QThread::msleep(100);
        ASSERT_TRUE(holdsFile(program.processId(), database)) << "the program did not open its database";
        QThread::msleep(500); // into the event loop after the login

        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(10000)) << "the program goes on after the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        // The settings were written back and the database is closed: another process opens it at once.
        EXPECT_TRUE(readAll(ini).contains("[FormPlacement]"));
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
}
