// Selects kept prepared for lookups asked again and again: each run sees what others committed, the
// values come as the driver gives them, and the kept transaction never stands in the way of closing
// or reopening the link.
#include "dataset_fixture.h"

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

INSTANTIATE_TEST_SUITE_P(Backends, KeptReadsTest, ::testing::Values(Backend::Firebird, Backend::PostgreSql), backendName);

} // namespace
