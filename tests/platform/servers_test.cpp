// The embedded engine and the private servers that scripts/test starts are reachable, and Polish
// letters survive the WIN1250 database and the central one.
#include "tests/support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Creates the table, writes one row and reads it back over the same connection. The caller needs a
// database without T_RT, which is why each test takes a fresh one. The checks are EXPECT because
// gtest's ASSERT macros return without a value and cannot stand in a function that returns a
// string.
QString roundTrip(QSqlDatabase& db, const QString& create)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(create)) << q.lastError().text().toStdString();
    // The text goes in as a bound value, so it passes through the driver's own conversion both on
    // the way in and on the way out.
    EXPECT_TRUE(q.prepare(QStringLiteral("INSERT INTO T_RT (N) VALUES (?)")));
    q.addBindValue(QStringLiteral("Żółć Gęślą"));
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT N FROM T_RT")));
    EXPECT_TRUE(q.next());
    return q.value(0).toString();
}

} // namespace

TEST(Servers, EmbeddedFirebirdKeepsPolishLetters)
{
    // A plain file path with no host makes the client library open the database itself, and no
    // password is given.
    const QString path = testsupport::freshLocalDatabase();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("embedded"));
        db.setDatabaseName(path);
        db.setUserName(QStringLiteral("SYSDBA"));
        // Sets the character set of the connection, so text is exchanged with the database as
        // WIN1250.
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=WIN1250"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        EXPECT_EQ(roundTrip(db, QStringLiteral("CREATE TABLE T_RT (N VARCHAR(40))")), QStringLiteral("Żółć Gęślą"));
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery object of a connection left when it is removed; the
    // inner block above destroys the handle first.
    QSqlDatabase::removeDatabase(QStringLiteral("embedded"));
}

TEST(Servers, FirebirdServerChecksThePassword)
{
    const auto server = testsupport::firebirdServer();
    const QString name = testsupport::freshServerDatabase();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("server"));
        db.setDatabaseName(name);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(QStringLiteral("wrong-password"));
        // The refusal proves that the server really checks the password; otherwise the successful
        // open below would say nothing. The same handle is then used again, since a new password
        // takes effect at the next open.
        EXPECT_FALSE(db.open());
        db.setPassword(server.sysdbaPassword);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("server"));
}

// Unlike the Firebird tests, host, port, user and password all come from the running private
// server, and only the database is new.
TEST(Servers, CentralDatabaseKeepsPolishLettersAndHasOrafce)
{
    const auto server = testsupport::postgresServer();
    const QString dbName = testsupport::freshCentralDatabase();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("central"));
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setPassword(server.password);
        db.setDatabaseName(dbName);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        EXPECT_EQ(roundTrip(db, QStringLiteral("CREATE TABLE T_RT (N VARCHAR(40))")), QStringLiteral("Żółć Gęślą"));
        QSqlQuery q(db);
        // The oracle schema and its nvl come from the orafce extension, so the query fails where
        // that is not installed. The cast gives the bare NULL a type to match the function by, and
        // nvl then returns its second argument, 'x'.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT oracle.nvl(NULL::text, 'x')"))) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("x"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("central"));
}
