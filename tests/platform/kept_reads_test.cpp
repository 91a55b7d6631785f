// Selects kept prepared for lookups asked again and again: each run sees what others committed, the
// values come as the driver gives them, and the kept transaction never stands in the way of closing
// or reopening the link.
#include "dataset_fixture.h"

#include "platform/StatementCounters.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace platform;
using namespace datasettest;

namespace {

class KeptReadsTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        addMember(1, QStringLiteral("Kowalski"), 12.5);
        other.params() = conn.params();
        other.open();
    }

    // A second desk on the same database.
    Connection other;
};

DatasetDecl searchDecl()
{
    return DatasetDecl(QStringLiteral("IBTSearch"))
        .select(QStringLiteral("SELECT WRK_ID, NAZWISKO FROM T_MEMBERS WHERE UPPER(NAZWISKO) LIKE :NAZWISKO "
                               "ORDER BY WRK_ID"))
        .readOnly()
        .readsCommitted();
}

TEST_P(KeptReadsTest, KeptLookupSeesWhatOthersCommitAndSurvivesTransactionsAndReconnects)
{
    Dataset search(conn, searchDecl());
    const auto found = [&search] {
        search.setParam(QStringLiteral("NAZWISKO"), QStringLiteral("KOW%"));
        search.close();
        search.open();
        search.fetchAll();
        return search.rowCount();
    };
    EXPECT_EQ(found(), 1);

    // Another desk stores a member: the next run sees him.
    other.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (2, 'Kowalewski')"));
    EXPECT_EQ(found(), 2);

    // A transaction begun and ended on the same named transaction in between, with a row of its own.
    Transaction& tx = conn.defaultTransaction();
    tx.start();
    tx.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (3, 'Kowal')"));
    // Inside the transaction the search reads in it, and so sees its own row.
    EXPECT_EQ(found(), 3);
    tx.rollback();
    EXPECT_EQ(found(), 2);

    // The link closes with the statement kept, and opens again: nothing stays attached.
    conn.close();
    if (GetParam() == Backend::Firebird) {
        EXPECT_EQ(other.queryValue(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                                  "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"))
                      .toInt(),
                  0);
    }
    conn.open();
    other.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (4, 'Kowalczyk')"));
    EXPECT_EQ(found(), 3);
    EXPECT_TRUE(errors.empty());
}

TEST_P(KeptReadsTest, KeptStatementStaysPreparedAndReadsValuesAsTheDriverDoes)
{
    conn.exec(QStringLiteral("UPDATE T_MEMBERS SET IMIONA = 'Zażółć', DATA_UR = '1977-01-01', STAN = 9 WHERE WRK_ID = 1"));
    conn.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID) VALUES (2)"));
    conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA, KWOTA2, VALID) VALUES (1, 1, 1234.5678, 3.25, '1')"));
    const QString sql = QStringLiteral(
        "SELECT m.WRK_ID, m.NAZWISKO, m.IMIONA, m.SALDO, m.DATA_UR, m.STAN, p.KWOTA, p.KWOTA2, p.VALID, "
        "CAST(m.DATA_UR AS TIMESTAMP) AS CHWILA FROM T_MEMBERS m LEFT JOIN T_PAYMENTS p ON p.WRK_ID = m.WRK_ID "
        "WHERE m.WRK_ID >= :FROM_ID ORDER BY m.WRK_ID");
    const auto rows = [&](Statement& st) {
        QStringList out;
        st.exec(conn.defaultTransaction(), [](const QString&) { return QVariant(1); }, true);
        const QSqlRecord columns = st.query().record();
        for (int i = 0; i < columns.count(); ++i)
            out << columns.fieldName(i) + u':' + QString::fromLatin1(columns.field(i).metaType().name()) + u':'
                    + QString::number(columns.field(i).precision());
        while (st.query().next())
            for (int i = 0; i < columns.count(); ++i) {
                const QVariant v = st.query().value(i);
                out << QString::fromLatin1(v.metaType().name()) + u'=' + (v.isNull() ? QStringLiteral("null") : v.toString());
            }
        st.finish();
        return out;
    };
    Statement plain;
    plain.setSql(sql);
    Statement kept;
    kept.setSql(sql);
    kept.setKeptReadCommitted(true);
    const QStringList expected = rows(plain);
    EXPECT_EQ(rows(kept), expected);
    const QSqlQuery* prepared = &kept.query();
    EXPECT_EQ(rows(kept), expected);
    // Run again without a new prepare.
    EXPECT_EQ(&kept.query(), prepared);

    // A select the server refuses passes the connection's error path.
    kept.setSql(QStringLiteral("SELECT NO_SUCH_COLUMN FROM T_MEMBERS WHERE WRK_ID = :ID"));
    EXPECT_THROW(kept.exec(conn.defaultTransaction(), [](const QString&) { return QVariant(1); }, true), DbError);
    EXPECT_FALSE(errors.empty());
}

// A desk on a slow link: a one-off statement is prepared once per text and link, and what it
// answers stays right when another desk commits, in a transaction of the desk's own, when the
// schema changes, when the link is opened again, and when its values change type.
TEST_P(KeptReadsTest, OneOffStatementsArePreparedOnceAndStayRight)
{
    using platform::statementcounters::read;
    const QString byId = QStringLiteral("SELECT COUNT(*) FROM T_MEMBERS WHERE WRK_ID = :ID");
    const QString likeName = QStringLiteral("SELECT COUNT(*) FROM T_MEMBERS WHERE NAZWISKO LIKE :N");
    const auto like = [&](const QString& n) { return conn.queryValue(likeName, {{QStringLiteral("N"), n}}).toInt(); };
    EXPECT_EQ(like(QStringLiteral("Kow%")), 1);
    EXPECT_EQ(conn.queryValue(byId, {{QStringLiteral("ID"), 1}}).toInt(), 1);

    // Another desk's commit is seen by the next run, which prepares nothing; values of another type.
    other.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (2, 'Kowalewski')"));
    auto before = read();
    EXPECT_EQ(like(QStringLiteral("Kow%")), 2);
    EXPECT_EQ(conn.queryValue(byId, {{QStringLiteral("ID"), QStringLiteral("2")}}).toInt(), 1);
    EXPECT_EQ(conn.queryValue(byId, {{QStringLiteral("ID"), QVariant()}}).toInt(), 0);
    for (int id : {1, 2})
        conn.exec(QStringLiteral("UPDATE T_MEMBERS SET STAN = :S WHERE WRK_ID = :ID"),
                  {{QStringLiteral("S"), id * 10}, {QStringLiteral("ID"), id}});
    EXPECT_EQ(read().statements - before.statements, 5u);
    EXPECT_EQ(read().prepares - before.prepares, 1u); // the update's first run
    EXPECT_EQ(other.queryValue(QStringLiteral("SELECT SUM(STAN) FROM T_MEMBERS")).toInt(), 30);

    // In a transaction of its own the desk sees its own row; after the rollback it is gone.
    Transaction& tx = conn.defaultTransaction();
    tx.start();
    tx.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (3, 'Kowal')"));
    EXPECT_EQ(like(QStringLiteral("Kow%")), 3);
    tx.rollback();
    EXPECT_EQ(like(QStringLiteral("Kow%")), 2);

    // The same text read again while its first reading is still open.
    {
        Query outer(conn.defaultTransaction(), QStringLiteral("SELECT WRK_ID FROM T_MEMBERS WHERE WRK_ID >= :F ORDER BY WRK_ID"),
                    {{QStringLiteral("F"), 1}});
        ASSERT_TRUE(outer.next());
        {
            Query inner(conn.defaultTransaction(), QStringLiteral("SELECT WRK_ID FROM T_MEMBERS WHERE WRK_ID >= :F ORDER BY WRK_ID"),
                        {{QStringLiteral("F"), 2}});
            ASSERT_TRUE(inner.next());
            EXPECT_EQ(inner.value(0).toInt(), 2);
            EXPECT_FALSE(inner.next());
        }
        EXPECT_EQ(outer.value(0).toInt(), 1);
        ASSERT_TRUE(outer.next());
        EXPECT_EQ(outer.value(0).toInt(), 2);
    }

    // The schema changes under statements read before: they answer with what is there now, and
    // nothing they kept stands in the way of the change.
    const QString all = QStringLiteral("SELECT * FROM T_MEMBERS WHERE WRK_ID = :ID");
    const auto columns = [&] {
        Query q(conn.defaultTransaction(), all, {{QStringLiteral("ID"), 1}});
        EXPECT_TRUE(q.next());
        return q.record().count();
    };
    const int columnsBefore = columns();
    EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_STAN WHERE KOD = :K"), {{QStringLiteral("K"), 1}}).toInt(), 0);
    conn.exec(QStringLiteral("ALTER TABLE T_MEMBERS ADD EXTRA_NOTE VARCHAR(10)"));
    conn.exec(QStringLiteral("DROP TABLE T_STAN"));
    EXPECT_EQ(columns(), columnsBefore + 1);

    // The link closes and opens again: the statements are prepared anew and read as before.
    conn.close();
    conn.open();
    EXPECT_EQ(like(QStringLiteral("Kow%")), 2);
    EXPECT_EQ(conn.queryValue(byId, {{QStringLiteral("ID"), 1}}).toInt(), 1);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().message.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Backends, KeptReadsTest, ::testing::Values(Backend::Firebird, Backend::PostgreSql), backendName);

} // namespace
