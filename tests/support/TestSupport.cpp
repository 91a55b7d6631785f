/*
 * Provides the databases, server connections and child processes that tests run against, with
 * paths and server details taken from the environment. Local and Firebird databases are file
 * copies of one template, while a PostgreSQL database is created by the server from a template
 * database; uniqueSuffix() keeps their names apart. A missing server variable or a failed copy
 * throws, whereas openCentral() and queryRows() record a test failure and carry on. A sleeping
 * desk feeds a script to a database client, polls the server's session tables until rows are held
 * and stops the client; ending it kills the client and polls until the session is gone.
 */
#include "tests/support/TestSupport.h"

#include "platform/DbConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <csignal>
#include <stdexcept>

namespace testsupport {

namespace {

// A variable set to an empty text counts as unset and gives the fallback too.
QString envOr(const char* name, const char* fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString::fromUtf8(fallback) : QString::fromUtf8(v);
}

void copyTemplate(const QString& target)
{
    const QString templ = envOr("VOSTRIN_TEMPLATE_FDB", VOSTRIN_DEFAULT_TEMPLATE_FDB);
    // QFile::copy does not overwrite, so a leftover file at the target would make the copy fail.
    QFile::remove(target);
    if (!QFile::copy(templ, target))
        throw std::runtime_error(("cannot copy the template database " + templ + " (build it first)").toStdString());
    // The copy starts with the template's permissions, so a read-only template would give a
    // read-only database. Group write lets a server under another account of the file's group open
    // it.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                      | QFileDevice::WriteGroup);
}

} // namespace

QString uniqueSuffix()
{
    // Process ids come round again, and the servers keep what an earlier program left behind: a token
    // drawn once per program tells two programs of one process id apart.
    static const QString run = QString::number(QRandomGenerator::system()->bounded(1u << 30), 36);
    static std::atomic<int> counter{0};
    // The second call in process 4321 gives something like "4321_k3x9ab_2". A number below 2^30
    // takes at most 6 digits in base 36, so a 7-digit process id leaves 5 digits of the 20
    // characters for the counter.
    return QStringLiteral("%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(run).arg(++counter);
}

QString sourceDir()
{
    return envOr("VOSTRIN_SOURCE_DIR", VOSTRIN_DEFAULT_SOURCE_DIR);
}

QString fixturePath(const QString& relative)
{
    return sourceDir() + QStringLiteral("/tests/fixtures/") + relative;
}

QString tempDir()
{
    // Made at the first call and deleted with its contents when the program's statics are
    // destroyed. If making it fails, later calls throw as well, since the object is not built
    // again.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vostrin-test-XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    return dir.path();
}

QString freshLocalDatabase(const QString& baseName)
{
    const QString path = tempDir() + u'/' + baseName + u'_' + uniqueSuffix() + QStringLiteral(".fdb");
    copyTemplate(path);
    return path;
}

QString requireEnv(const char* name)
{
    const QByteArray v = qgetenv(name);
    if (v.isEmpty())
        throw std::runtime_error(std::string("environment variable ") + name
                                 + " is not set: this test needs the servers that scripts/test starts; "
                                   "run the tests with scripts/test");
    return QString::fromUtf8(v);
}

QString FirebirdServer::databaseName(const QString& fileName) const
{
    return address + u':' + dataDir + u'/' + fileName;
}

FirebirdServer firebirdServer()
{
    // The values follow the field order of FirebirdServer: address, password, folder. All three
    // are QStrings, so a swapped pair would still compile.
    return {requireEnv("VOSTRIN_TEST_FB_SERVER"), requireEnv("VOSTRIN_TEST_FB_PASSWORD"),
            requireEnv("VOSTRIN_TEST_FB_DATA")};
}

QString freshServerDatabase(const QString& baseName)
{
    const FirebirdServer server = firebirdServer();
    const QString file = baseName + u'_' + uniqueSuffix() + QStringLiteral(".fdb");
    // The file is copied through the file system, not by the server, so the data folder must be
    // reachable under the same path from this process and from the server.
    copyTemplate(server.dataDir + u'/' + file);
    return server.databaseName(file);
}

PostgresServer postgresServer()
{
    PostgresServer s;
    s.host = requireEnv("VOSTRIN_TEST_PG_HOST");
    s.port = requireEnv("VOSTRIN_TEST_PG_PORT").toInt();
    s.user = requireEnv("VOSTRIN_TEST_PG_USER");
    s.password = requireEnv("VOSTRIN_TEST_PG_PASSWORD");
    s.templateDb = requireEnv("VOSTRIN_TEST_PG_TEMPLATE");
    return s;
}

QString freshCentralDatabase()
{
    const PostgresServer s = postgresServer();
    // The name goes unquoted into CREATE DATABASE, where it may not begin with a digit as
    // uniqueSuffix() does. PostgreSQL folds unquoted names to lower case, so a capital here would
    // make the returned name differ from the real one.
    const QString name = QStringLiteral("vt_") + uniqueSuffix();
    const QString conn = QStringLiteral("testsupport_admin_") + name;
    {
        // The inner block ends the query and this handle before removeDatabase(), which needs that
        // no copy of the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        // The session sits on the "postgres" database because one on the template itself would
        // block the copy.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            throw std::runtime_error("cannot reach the test PostgreSQL server: " + db.lastError().text().toStdString());
        QSqlQuery q(db);
        // The template must have no other sessions while it is copied; retry briefly if one lingers.
        bool ok = false;
        // Any failure is retried, up to 50 times with 100 ms between, so a lasting error surfaces
        // after about 5 seconds with the text of the last attempt.
        for (int attempt = 0; attempt < 50 && !ok; ++attempt) {
            ok = q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, s.templateDb));
            if (!ok)
                QThread::msleep(100);
        }
        if (!ok)
            throw std::runtime_error("cannot create a test database: " + q.lastError().text().toStdString());
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return name;
}

QSqlDatabase openCentral(const QString& connectionName, const QString& database)
{
    const PostgresServer s = postgresServer();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setDatabaseName(database);
    // gtest's ASSERT macros work only in functions returning void; with EXPECT the caller gets the
    // handle back even when it did not open.
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    QSqlQuery(db).exec(QStringLiteral("set search_path = drav, public, oracle"));
    return db;
}

QStringList queryRows(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    // After a failed query next() gives nothing, so the caller gets an empty list besides the
    // recorded failure.
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
    QStringList out;
    while (q.next()) {
        QStringList cells;
        // A null cell becomes an empty text: the row (1, null, 'x') reads "1||x", the same as with
        // an empty string in the middle.
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join(u'|');
    }
    return out;
}

ScriptResult runScript(const QString& relativePath, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{sourceDir() + u'/' + relativePath} + args);
    // The wait is four minutes. It also returns false when the interpreter could not be started,
    // so -1 covers that case too.
    if (!p.waitForFinished(240000))
        return {-1, QString::fromUtf8(p.readAll())};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// The earlier bound is kept for the destructor, so nested objects must end in reverse order, as
// scopes do.
ScopedLockTimeout::ScopedLockTimeout(int seconds) : m_before(platform::lockTimeoutSeconds())
{
    platform::setLockTimeoutSeconds(seconds);
}

ScopedLockTimeout::~ScopedLockTimeout()
{
    platform::setLockTimeoutSeconds(m_before);
}

SleepingDesk::SleepingDesk(Backend backend, const QString& database, const QStringList& statements)
    : m_backend(backend), m_database(database)
{
    // The name is the server's to tell this desk's session from every other: sleeping desks of other
    // test programs sit on the same server at the same time.
    static int counter = 0;
    m_name = QStringLiteral("sleeping_desk_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nobody reads the client's output, so it is discarded; its errors still reach the test
    // program's own error stream.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString script;
    if (backend == Backend::Firebird) {
        m_process->start(QStringLiteral("/usr/bin/isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                             QStringLiteral("-password"), firebirdServer().sysdbaPassword, database});
        script = QStringLiteral("SET TRANSACTION WAIT;\n");
    } else {
        const PostgresServer s = postgresServer();
        // psql takes the password from PGPASSWORD instead of prompting; the environment has to be
        // set before start().
        env.insert(QStringLiteral("PGPASSWORD"), s.password);
        m_process->setProcessEnvironment(env);
        m_process->start(QStringLiteral("/usr/bin/psql"),
                         {QStringLiteral("-X"), QStringLiteral("-q"),
                          QStringLiteral("host=%1 port=%2 user=%3 dbname=%4 application_name=%5")
                              .arg(s.host)
                              .arg(s.port)
                              .arg(s.user, database, m_name)});
        // BEGIN keeps psql from committing each statement by itself, so the locks stay until the
        // session ends.
        script = QStringLiteral("SET search_path = drav, public, oracle;\nBEGIN;\n");
    }
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("the sleeping desk's client did not start");
    // Read while the client runs, since QProcess gives 0 once it has ended; count() finds the
    // Firebird session by this id.
    m_pid = m_process->processId();
    // The semicolon is added here, so statements are passed without one.
    for (const QString& statement : statements)
        script += statement + QStringLiteral(";\n");
    // The input channel stays open afterwards: at end of input the client would exit and its
    // transaction would end.
    m_process->write(script.toUtf8());
    m_process->waitForBytesWritten(10000);
    QElapsedTimer clock;
    clock.start();
    // Statements that write nothing, such as plain selects, never satisfy this and end in the
    // exception.
    while (count(true) == 0) {
        if (clock.elapsed() > 30000 || m_process->state() == QProcess::NotRunning)
            throw std::runtime_error("the sleeping desk did not hold its rows");
        QThread::msleep(50);
    }
    ::kill(pid_t(m_pid), SIGSTOP);
}

SleepingDesk::~SleepingDesk()
{
    // An exception leaving a destructor would terminate the program, so it is turned into a test
    // failure.
    try {
        end();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

void SleepingDesk::end()
{
    // Makes a second call harmless, such as the destructor's after an explicit end().
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_pid), SIGKILL);
    // SIGKILL ends even a stopped process, where SIGTERM would stay pending until it was
    // continued.
    m_process->waitForFinished(10000);
    QElapsedTimer clock;
    clock.start();
    // The server notices the broken connection on its own time, so the client's death alone does
    // not mean its locks are gone.
    while (count(false) > 0) {
        if (clock.elapsed() > 30000)
            throw std::runtime_error("the server kept the sleeping desk's session");
        QThread::msleep(50);
    }
}

int SleepingDesk::count(bool holding) const
{
    QSqlDatabase db;
    if (QSqlDatabase::contains(m_name)) {
        // The false leaves a closed connection closed, so that the open below can report its
        // error.
        db = QSqlDatabase::database(m_name, false);
    } else if (m_backend == Backend::Firebird) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
        db.setDatabaseName(m_database);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(firebirdServer().sysdbaPassword);
    } else {
        const PostgresServer s = postgresServer();
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(m_database);
    }
    if (!db.isOpen() && !db.open())
        throw std::runtime_error("cannot watch the sleeping desk: " + db.lastError().text().toStdString());
    QString sql;
    if (m_backend == Backend::Firebird) {
        // With holding, a transaction counts once it has inserted, updated or deleted a record;
        // otherwise the attachment alone counts.
        sql = holding ? QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS A JOIN MON$TRANSACTIONS T ON "
                                       "T.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID JOIN MON$RECORD_STATS R ON "
                                       "R.MON$STAT_ID = T.MON$STAT_ID WHERE A.MON$REMOTE_PID = %1 AND "
                                       "R.MON$RECORD_UPDATES + R.MON$RECORD_INSERTS + R.MON$RECORD_DELETES > 0")
                      : QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = %1");
        sql = sql.arg(m_pid);
    } else {
        // PostgreSQL assigns backend_xid at a transaction's first write, and "idle in transaction"
        // means the client has no statement still running.
        sql = QStringLiteral("select count(*) from pg_stat_activity where application_name = '%1' "
                             "and datname = current_database()").arg(m_name)
            + (holding ? QStringLiteral(" and state = 'idle in transaction' and backend_xid is not null") : QString());
    }
    int n = -1;
    {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next())
            throw std::runtime_error("cannot watch the sleeping desk: " + q.lastError().text().toStdString());
        n = q.value(0).toInt();
    }
    // Firebird's monitoring tables keep one picture a transaction: the next look begins a new one.
    db.close();
    return n;
}

} // namespace testsupport
