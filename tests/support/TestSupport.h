#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

// Helpers every test program shares: fresh database files, the addresses of the servers that
// scripts/test starts, and the source tree's fixtures.
namespace testsupport {

// The project's source folder (fixtures live under tests/fixtures/).
QString sourceDir();
QString fixturePath(const QString& relative);

// A suffix for the names of what a test leaves on the servers (databases, accounts, files): no
// other call of this program, nor any other test program run on the same servers, gives it again,
// whatever the process ids. Digits, lower-case letters and "_"; at most 20 characters.
QString uniqueSuffix();

// A temporary folder that lives as long as the test program.
QString tempDir();

// A fresh copy of the template local database (made from db/local/) in the program's temporary
// folder; each call gives a new file.
QString freshLocalDatabase(const QString& baseName = QStringLiteral("galmo"));

// Reads an environment variable that scripts/test sets; throws with a message saying how to run
// the tests when it is missing, so that such a test fails instead of passing silently.
QString requireEnv(const char* name);

// The private Firebird server: "127.0.0.1/port", SYSDBA's password, and a folder the server can
// keep database files in.
struct FirebirdServer {
    QString address;
    QString sysdbaPassword;
    QString dataDir;
    // "address:path" for a database file in dataDir.
    QString databaseName(const QString& fileName) const;
};
FirebirdServer firebirdServer();
// A fresh copy of the template database placed in the server's data folder; returns its
// "host/port:path" name.
QString freshServerDatabase(const QString& baseName = QStringLiteral("galmo"));

// The private PostgreSQL server, and a fresh database made from the central template.
struct PostgresServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString templateDb;
};
PostgresServer postgresServer();
// Creates a new database from the central template and returns its name.
QString freshCentralDatabase();

// A connection of the given name to a database of the private PostgreSQL server, as its
// administrator, with the central search path; a failure to open fails the test.
QSqlDatabase openCentral(const QString& connectionName, const QString& database);

// The rows of a query, the columns of a row joined by "|"; a query that fails fails the test.
QStringList queryRows(const QSqlDatabase& db, const QString& sql);

// The bound of every wait for another desk's row, for as long as it lives (PostgreSQL links take it
// when they open: make it before the connection).
class ScopedLockTimeout {
public:
    explicit ScopedLockTimeout(int seconds);
    ~ScopedLockTimeout();
    ScopedLockTimeout(const ScopedLockTimeout&) = delete;
    ScopedLockTimeout& operator=(const ScopedLockTimeout&) = delete;

private:
    int m_before;
};

// Another desk in a process of its own that holds rows and then sleeps: the back end's command-line
// client (isql-fb as SYSDBA on a Firebird "host/port:path", psql as the administrator on a database of
// the private PostgreSQL server) runs the statements in a transaction it leaves open; once the server
// shows the rows held, the process is stopped (SIGSTOP), as a desk whose machine went to sleep.
// end() kills it and waits until the server has let its rows go; the destructor does the same.
class SleepingDesk {
public:
    enum class Backend { Firebird, PostgreSql };
    SleepingDesk(Backend backend, const QString& database, const QStringList& statements);
    ~SleepingDesk();
    SleepingDesk(const SleepingDesk&) = delete;
    SleepingDesk& operator=(const SleepingDesk&) = delete;
    void end();

private:
    // How many of the server's sessions of this desk hold written rows (holding) or exist at all.
    int count(bool holding) const;

    Backend m_backend;
    QString m_database;
    QString m_name; // the PostgreSQL application name, the watching connection's name
    qint64 m_pid = 0;
    std::unique_ptr<QProcess> m_process;
};

// Runs a script of the source tree with Debian's Python 3 and gives its exit code (-1 when it did
// not end in time) and its output and errors together.
struct ScriptResult {
    int exitCode = -1;
    QString output;
};
ScriptResult runScript(const QString& relativePath, const QStringList& args,
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

} // namespace testsupport
