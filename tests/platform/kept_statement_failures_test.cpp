// Statements kept prepared on a Firebird link when something goes wrong under them: a value cut by a
// lost line is an error, never a value; a schema changed by another desk is met by preparing again.
#include "dataset_fixture.h"

#include "platform/DbError.h"
#include "platform/StatementCounters.h"
#include "tests/support/TcpProxy.h"

#include <QByteArray>

#include <vector>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

// A database of the private Firebird server and connections to it, straight or through a line.
class ServerDatabase {
public:
    explicit ServerDatabase(const QString& baseName)
        : m_server(testsupport::firebirdServer()), m_name(testsupport::freshServerDatabase(baseName))
    {
    }
    int port() const { return m_server.address.section(u'/', 1).toInt(); }
    ConnectionParams params() const { return paramsFor(m_name); }
    // The same database reached through `line`.
    ConnectionParams through(const testsupport::TcpProxy& line) const
    {
        QString name = m_name;
        return paramsFor(name.replace(m_server.address, u"127.0.0.1/"_s + QString::number(line.port())));
    }

private:
    ConnectionParams paramsFor(const QString& name) const
    {
        ConnectionParams p;
        p.databaseName = name;
        p.setParams({u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + m_server.sysdbaPassword});
        return p;
    }

    testsupport::FirebirdServer m_server;
    QString m_name;
};

// A blob of several MiB read while the line to the server drops is not given as the part that came,
// nor as no value: the read fails as a lost connection, on a read outside a transaction, on one
// inside a transaction begun explicitly and on one the driver runs (a select that locks its row)
// alike.
// Read whole first, through the same line.
TEST(KeptStatementFailures, ABlobCutByALostLineIsAnErrorOnEveryPath)
{
    const ServerDatabase database(u"blob_line"_s);
    QByteArray bytes;
    bytes.reserve(6 << 20);
    for (int i = 0; bytes.size() < (6 << 20); ++i)
        bytes.append(char((i * 131 + i / 7) % 256));
    {
        Connection direct;
        direct.params() = database.params();
        direct.open();
        direct.exec(u"CREATE TABLE T_BLOBS (ID INTEGER NOT NULL PRIMARY KEY, DANE BLOB SUB_TYPE 0)"_s);
        direct.exec(u"INSERT INTO T_BLOBS (ID, DANE) VALUES (:ID, :D)"_s, {{u"ID"_s, 1}, {u"D"_s, bytes}});
    }
    const QString sql = u"SELECT DANE FROM T_BLOBS WHERE ID = :ID"_s;
    const struct {
        QString text;
        bool inTransaction;
    } reads[] = {{sql, false}, {sql, true}, {sql + u" WITH LOCK"_s, false}};
    for (const auto& [text, inTransaction] : reads) {
        SCOPED_TRACE(text.toStdString() + (inTransaction ? " in a transaction begun explicitly" : ""));
        testsupport::TcpProxy line(database.port());
        Connection conn;
        conn.params() = database.through(line);
        conn.open();
        Transaction& tx = conn.defaultTransaction();
        if (inTransaction)
            tx.start();
        const auto read = [&tx, &text] {
            Query q(tx, text, {{u"ID"_s, 1}});
            return q.next() ? q.value(0).toByteArray() : QByteArray("no row");
        };
        const QByteArray whole = read();
        EXPECT_EQ(whole.size(), bytes.size());
        EXPECT_TRUE(whole == bytes);

        line.cutAfter(1 << 20);
        try {
            const QByteArray cut = read();
            ADD_FAILURE() << "a read cut by the lost line gave " << cut.size() << " bytes";
        } catch (const DbError& e) {
            EXPECT_EQ(e.info().kind, DbErrorKind::ConnectionLost) << e.info().ibMessage.toStdString();
            fprintf(stderr, "DBG %s | %s\n", qPrintable(e.info().message), qPrintable(e.info().ibMessage));
        }
        if (inTransaction)
            tx.rollbackAfterFailure();
    }
}

// Statements kept prepared on a desk's link while another desk widens the columns they read and
// write: each is prepared again once and runs again, so the value comes and goes whole, outside a
// transaction and inside one begun explicitly alike. A failure that preparing again does not mend is
// told after one more try.
TEST(KeptStatementFailures, AStatementKeptAcrossAChangeOfTheSchemaIsPreparedAgainOnce)
{
    const ServerDatabase database(u"schema"_s);
    Connection desk;
    desk.params() = database.params();
    std::vector<DbErrorInfo> errors;
    desk.setErrorHook([&errors](DbErrorInfo& e) { errors.push_back(e); });
    desk.open();
    // Another desk, logged in for the change alone.
    const auto otherDesk = [&database](const QString& sql, const SqlParams& params = {}) {
        Connection other;
        other.params() = database.params();
        other.open();
        other.exec(sql, params);
    };
    otherDesk(u"CREATE TABLE T_NAMES (ID INTEGER NOT NULL PRIMARY KEY, NAZWISKO VARCHAR(20), IMIONA VARCHAR(20),"
              " UWAGI VARCHAR(20))"_s);
    otherDesk(u"INSERT INTO T_NAMES (ID, NAZWISKO, IMIONA, UWAGI) VALUES (1, 'Nowak', 'Jan', 'brak')"_s);
    const QString longText = u"Brzęczyszczykiewicz-Chrząszczyżewoszycka"_s; // 40 characters
    Transaction& tx = desk.defaultTransaction();
    const auto read = [&tx](const QString& column) {
        Query q(tx, u"SELECT %1 FROM T_NAMES WHERE ID = :ID"_s.arg(column), {{u"ID"_s, 1}});
        return q.next() ? q.value(0).toString() : u"<no row>"_s;
    };
    const auto write = [&tx](const QString& column, const QString& value) {
        tx.exec(u"UPDATE T_NAMES SET %1 = :V WHERE ID = :ID"_s.arg(column), {{u"V"_s, value}, {u"ID"_s, 1}});
    };
    const auto prepares = [] { return statementcounters::read().prepares; };

    // Each statement runs once, and stays prepared on the link.
    EXPECT_EQ(read(u"NAZWISKO"_s), u"Nowak"_s);
    write(u"UWAGI"_s, u"bez uwag"_s);
    tx.start();
    write(u"IMIONA"_s, u"Janusz"_s);
    EXPECT_EQ(read(u"IMIONA"_s), u"Janusz"_s);
    tx.commit();

    otherDesk(u"ALTER TABLE T_NAMES ALTER NAZWISKO TYPE VARCHAR(60), ALTER IMIONA TYPE VARCHAR(120),"
              " ALTER UWAGI TYPE VARCHAR(60)"_s);
    otherDesk(u"UPDATE T_NAMES SET NAZWISKO = :V"_s, {{u"V"_s, longText}});

    // A read outside a transaction, of a value longer than the column it was prepared for.
    std::uint64_t before = prepares();
    EXPECT_EQ(read(u"NAZWISKO"_s), longText);
    EXPECT_EQ(prepares() - before, 1u);
    // A write outside a transaction, the driver's own statement.
    before = prepares();
    write(u"UWAGI"_s, longText);
    EXPECT_EQ(prepares() - before, 1u);
    EXPECT_EQ(read(u"UWAGI"_s), longText);
    // In a transaction begun explicitly: a value longer than the statement was prepared for, then
    // its read.
    const QString longerText = longText.repeated(3).left(110);
    tx.start();
    before = prepares();
    write(u"IMIONA"_s, longerText);
    EXPECT_EQ(read(u"IMIONA"_s), longerText);
    EXPECT_EQ(prepares() - before, 2u);
    tx.commit();
    EXPECT_EQ(read(u"IMIONA"_s), longerText);
    EXPECT_TRUE(errors.empty()) << errors.front().ibMessage.toStdString();

    // A value longer than the statement itself asks for is too long however often it is prepared:
    // told after one more try.
    const QString shortened = u"CAST(NAZWISKO AS VARCHAR(45))"_s;
    EXPECT_EQ(read(shortened), longText);
    otherDesk(u"UPDATE T_NAMES SET NAZWISKO = :V"_s, {{u"V"_s, longText + longText.left(10)}});
    before = prepares();
    EXPECT_THROW(read(shortened), DbError);
    EXPECT_EQ(prepares() - before, 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().kind, DbErrorKind::BadValue) << errors.front().ibMessage.toStdString();
}

} // namespace
