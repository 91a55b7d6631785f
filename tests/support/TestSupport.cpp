#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace testsupport {

namespace {

QString envOr(const char* name, const char* fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString::fromUtf8(fallback) : QString::fromUtf8(v);
}

int counter = 0;

QString uniqueSuffix()
{
    return QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

void copyTemplate(const QString& target)
{
    const QString templ = envOr("VOSTRIN_TEMPLATE_FDB", VOSTRIN_DEFAULT_TEMPLATE_FDB);
    QFile::remove(target);
    if (!QFile::copy(templ, target))
        throw std::runtime_error(("cannot copy the template database " + templ + " (build it first)").toStdString());
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                      | QFileDevice::WriteGroup);
}

} // namespace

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
    return {requireEnv("VOSTRIN_TEST_FB_SERVER"), requireEnv("VOSTRIN_TEST_FB_PASSWORD"),
            requireEnv("VOSTRIN_TEST_FB_DATA")};
}

QString freshServerDatabase(const QString& baseName)
{
    const FirebirdServer server = firebirdServer();
    const QString file = baseName + u'_' + uniqueSuffix() + QStringLiteral(".fdb");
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
    const QString name = QStringLiteral("vt_") + uniqueSuffix();
    const QString conn = QStringLiteral("testsupport_admin_") + name;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            throw std::runtime_error("cannot reach the test PostgreSQL server: " + db.lastError().text().toStdString());
        QSqlQuery q(db);
        // The template must have no other sessions while it is copied; retry briefly if one lingers.
        bool ok = false;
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
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    QSqlQuery(db).exec(QStringLiteral("set search_path = drav, public, oracle"));
    return db;
}

QStringList queryRows(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
    QStringList out;
    while (q.next()) {
        QStringList cells;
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
    if (!p.waitForFinished(240000))
        return {-1, QString::fromUtf8(p.readAll())};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

} // namespace testsupport
