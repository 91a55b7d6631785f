/*
 * Runs throwaway Firebird and PostgreSQL servers for tests that take a server away in mid-work,
 * and a watcher thread that picks the moment. Both server classes leave the process work to a bash
 * script and read port, password and pid or folder from the words it prints. Later stop, restart
 * and connect calls reuse those values, so they depend on the constructor having succeeded.
 * StopWhen polls over a connection of its own and calls the given function when its query counts
 * above zero.
 */
#include "tests/support/PrivateServer.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>

namespace testsupport {

namespace {

// Blocks until the script ends, for at most 300000 ms (five minutes); a time-out, a crash or a
// non-zero exit code throws with the script's error output in the message.
QStringList runServerScript(const QStringList& args)
{
    QProcess p;
    // Kept apart so that diagnostics on standard error never mix with the words parsed as results.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral("/bin/bash"), QStringList{sourceDir() + QStringLiteral("/tests/support/private_server.sh")} + args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("private_server.sh " + args.join(u' ').toStdString() + " failed:\n"
                                 + p.readAllStandardError().toStdString());
    // Any whitespace separates words, so "5433\nabc 77" gives three entries; a value holding a
    // space would be split in two.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified().split(u' ', Qt::SkipEmptyParts);
}

// Probes by making a real connection to loopback and closing it at once.
bool listening(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

} // namespace

PrivateFirebird::PrivateFirebird()
{
    m_root = tempDir() + QStringLiteral("/private_fb");
    QDir().mkpath(m_root);
    const QStringList out = runServerScript({QStringLiteral("firebird"), QStringLiteral("start"), m_root});
    if (out.size() < 3)
        throw std::runtime_error("private_server.sh firebird start printed nothing");
    m_port = out[0].toInt();
    m_password = out[1];
    m_pid = out[2].toLongLong();
}

PrivateFirebird::~PrivateFirebird()
{
    kill();
}

void PrivateFirebird::kill()
{
    // A second call does nothing, so the destructor may follow an explicit kill().
    if (m_pid <= 0)
        return;
    ::kill(pid_t(m_pid), SIGKILL);
    m_pid = 0;
    // The signal returns before the process is gone; probe until the port refuses, 100 times at
    // most with 50 ms between, then return either way.
    for (int i = 0; i < 100 && listening(m_port); ++i)
        QThread::msleep(50);
}

void PrivateFirebird::restart()
{
    const QStringList out =
        runServerScript({QStringLiteral("firebird"), QStringLiteral("restart"), m_root, QString::number(m_port)});
    // The new process has a new pid, which the next kill() needs. If the script printed nothing,
    // value(0) is empty and the pid becomes 0, which kill() ignores.
    m_pid = out.value(0).toLongLong();
}

QString PrivateFirebird::databaseName(const QString& path) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(path);
}

PrivatePostgres::PrivatePostgres()
{
    const QString root = tempDir() + QStringLiteral("/private_pg");
    QDir().mkpath(root);
    const QStringList out = runServerScript({QStringLiteral("postgres"), QStringLiteral("start"), root});
    if (out.size() < 4)
        throw std::runtime_error("private_server.sh postgres start printed nothing");
    m_port = out[0].toInt();
    m_password = out[1];
    // Later commands get the folder the script reported, not the one passed to it.
    m_root = out[3];
}

PrivatePostgres::~PrivatePostgres()
{
    // An exception leaving a destructor would end the whole test program, so a failed removal is
    // dropped.
    try {
        runServerScript({QStringLiteral("postgres"), QStringLiteral("remove"), m_root});
    } catch (const std::exception&) {
    }
}

void PrivatePostgres::stop(const QString& mode)
{
    runServerScript({QStringLiteral("postgres"), QStringLiteral("stop"), m_root, mode});
}

void PrivatePostgres::restart()
{
    runServerScript({QStringLiteral("postgres"), QStringLiteral("restart"), m_root, QString::number(m_port)});
}

QString PrivatePostgres::freshDatabase()
{
    // Static, so names stay distinct across all servers of the program: lost_1, lost_2 and so on.
    static int counter = 0;
    const QString name = QStringLiteral("lost_%1").arg(++counter);
    const QString connection = QStringLiteral("private_pg_admin");
    {
        // Connects to "postgres" because PostgreSQL refuses to copy a template that has other
        // sessions. The block destroys the query and the handle before removeDatabase(), which Qt
        // requires.
        QSqlDatabase admin = open(connection, QStringLiteral("postgres"));
        QSqlQuery q(admin);
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE central").arg(name)))
            throw std::runtime_error("cannot create " + name.toStdString() + ": " + q.lastError().text().toStdString());
        admin.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return name;
}

QString PrivatePostgres::connectString(const QString& database) const
{
    return QStringLiteral("postgres/%1@127.0.0.1:%2/%3").arg(m_password).arg(m_port).arg(database);
}

QSqlDatabase PrivatePostgres::open(const QString& connectionName, const QString& database) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(m_port);
    db.setUserName(QStringLiteral("postgres"));
    db.setPassword(m_password);
    db.setDatabaseName(database);
    if (!db.open())
        throw std::runtime_error("cannot open " + database.toStdString() + ": " + db.lastError().text().toStdString());
    // The setting belongs to the session, so each new connection needs it; unqualified names are
    // looked up in drav first.
    QSqlQuery(db).exec(QStringLiteral("set search_path = drav, public, oracle"));
    return db;
}

StopWhen::StopWhen(std::function<QSqlDatabase(const QString&)> connect, QString condition, std::function<void()> stop)
{
    m_thread = std::thread([this, connect = std::move(connect), condition = std::move(condition), stop = std::move(stop)] {
        // Shared by all watches, so that two running at once never use the same connection name.
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("stop_when_%1").arg(++counter);
        {
            QSqlDatabase db = connect(name);
            // Long enough for the slowest run under test; a watch that never fires fails the test.
            for (int polls = 0; polls < 6000 && !m_quit; ++polls) {
                QSqlQuery q(db);
                // A failing query counts as "not yet" and is tried again on the next poll.
                if (q.exec(condition) && q.next() && q.value(0).toLongLong() > 0) {
                    q.finish();
                    stop();
                    // Set only after stop() has returned, so a true result means the stop is
                    // complete.
                    m_fired = true;
                    break;
                }
                q.finish();
                QThread::msleep(5);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
}

StopWhen::~StopWhen()
{
    // Ends the watch at its next poll; the join must follow because the thread uses this object's
    // members.
    m_quit = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool StopWhen::fired()
{
    // Does not set m_quit: if the condition is never met, this waits for the remaining polls, 5 ms
    // or more each. Later calls skip the join and return the same answer.
    if (m_thread.joinable())
        m_thread.join();
    return m_fired;
}

} // namespace testsupport
