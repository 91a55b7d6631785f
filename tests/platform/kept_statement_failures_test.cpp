// Statements kept prepared on a Firebird link when something goes wrong under them: a value cut by a
// lost line is an error, never a value.
#include "dataset_fixture.h"

#include "platform/DbError.h"
#include "tests/support/TcpProxy.h"

#include <QByteArray>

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

// A blob of several MiB read while the line to the server drops is not given as the part that came:
// the read fails as a lost connection, on a read outside a transaction and on one inside a
// transaction begun explicitly alike. Read whole first, through the same line.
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
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction begun explicitly" : "outside a transaction");
        testsupport::TcpProxy line(database.port());
        Connection conn;
        conn.params() = database.through(line);
        conn.open();
        Transaction& tx = conn.defaultTransaction();
        if (inTransaction)
            tx.start();
        const auto read = [&tx] {
            Query q(tx, u"SELECT DANE FROM T_BLOBS WHERE ID = :ID"_s, {{u"ID"_s, 1}});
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
        }
        if (inTransaction)
            tx.rollbackAfterFailure();
    }
}

} // namespace
