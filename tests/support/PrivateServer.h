#pragma once

// Database servers of one test program's own (tests/support/private_server.sh), for tests that stop
// a server in the middle of the work: the servers of scripts/test go on serving the other tests.

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace testsupport {

class PrivateFirebird {
public:
    PrivateFirebird(); // throws std::runtime_error when the server does not start
    ~PrivateFirebird();
    PrivateFirebird(const PrivateFirebird&) = delete;
    PrivateFirebird& operator=(const PrivateFirebird&) = delete;

    // Kills the server as a crash would (SIGKILL): its clients lose their connections at once.
    void kill();
    // Starts it again on the same port with the same accounts.
    void restart();
    // The name that reaches a database file through this server.
    QString databaseName(const QString& path) const;
    const QString& password() const { return m_password; }

private:
    QString m_root;
    int m_port = 0;
    QString m_password;
    qint64 m_pid = 0;
};

class PrivatePostgres {
public:
    PrivatePostgres(); // throws std::runtime_error when the server does not start
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    // Stops the server with pg_ctl's mode ("fast": sessions are told and ended; "immediate": as a crash).
    void stop(const QString& mode);
    void restart();
    // A database made from the central schema, for one test.
    QString freshDatabase();
    // The central connect string "login/password@127.0.0.1:port/database".
    QString connectString(const QString& database) const;
    // A plain connection of the test's own to the database.
    QSqlDatabase open(const QString& connectionName, const QString& database) const;

private:
    QString m_root;
    int m_port = 0;
    QString m_password;
};

// Watches a database from a thread of its own and runs `stop` once `condition` (a query whose first
// value counts something) gives more than zero: the work under test is then in its middle. The
// connection is made by `connect` inside the thread, as Qt SQL requires.
class StopWhen {
public:
    StopWhen(std::function<QSqlDatabase(const QString& connectionName)> connect, QString condition,
             std::function<void()> stop);
    ~StopWhen();
    StopWhen(const StopWhen&) = delete;
    StopWhen& operator=(const StopWhen&) = delete;
    // Waits for the watch to end; true when it stopped the server.
    bool fired();

private:
    std::atomic<bool> m_fired{false};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

} // namespace testsupport
