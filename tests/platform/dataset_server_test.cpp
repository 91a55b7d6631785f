// Two users edit one row over two connections to one server database: the second post must not
// overwrite the first one's change.
#include "dataset_fixture.h"

using namespace platform;
using namespace datasettest;

namespace {

void lostUpdateIsDetected(const ConnectionParams& params)
{
    Connection first, second;
    first.params() = params;
    second.params() = params;
    first.open();
    second.open();
    createTables(first);
    first.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO, UWAGI, SALDO) VALUES (1, 'Nowak', 'stare', 10)"));
    Dataset a(first, membersDecl());
    Dataset b(second, membersDecl());
    a.open();
    b.open();
    a.edit();
    b.edit();
    a.setValue(QStringLiteral("UWAGI"), QStringLiteral("od pierwszego"));
    a.post();
    b.setValue(QStringLiteral("SALDO"), QStringLiteral("20"));
    try {
        b.post();
        FAIL() << "the second post overwrote the first";
    } catch (const DbConflict& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(dbtext::conflict));
    }
    EXPECT_EQ(b.state(), Dataset::State::Edit);
    EXPECT_EQ(b.money(QStringLiteral("SALDO")), Money::fromZloty(20));
    EXPECT_EQ(first.queryValue(QStringLiteral("SELECT UWAGI FROM T_MEMBERS WHERE WRK_ID = 1")).toString(),
              QStringLiteral("od pierwszego"));
    EXPECT_EQ(first.defaultTransaction().queryMoney(QStringLiteral("SELECT SALDO FROM T_MEMBERS WHERE WRK_ID = 1")),
              Money::fromZloty(10));
    // Nor can the row the first user changed be deleted unseen.
    b.cancel();
    EXPECT_THROW(b.remove(), DbConflict);
    EXPECT_EQ(b.rowCount(), 1);
    EXPECT_EQ(first.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_MEMBERS")).toInt(), 1);
    // The second user re-reads and applies the change again.
    b.refreshCurrentRow();
    EXPECT_EQ(b.text(QStringLiteral("UWAGI")), QStringLiteral("od pierwszego"));
    b.edit();
    b.setValue(QStringLiteral("SALDO"), QStringLiteral("20"));
    b.post();
    EXPECT_EQ(first.defaultTransaction().queryMoney(QStringLiteral("SELECT SALDO FROM T_MEMBERS WHERE WRK_ID = 1")),
              Money::fromZloty(20));
    // Once seen, the row can be deleted.
    a.refreshCurrentRow();
    a.remove();
    EXPECT_EQ(first.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_MEMBERS")).toInt(), 0);
    a.close();
    b.close();
}

} // namespace

TEST(DatasetServer, LostUpdateIsDetectedOnTheFirebirdServer)
{
    const auto server = testsupport::firebirdServer();
    ConnectionParams p;
    p.databaseName = testsupport::freshServerDatabase(QStringLiteral("lost_update"));
    p.setParams({QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                 QStringLiteral("password=") + server.sysdbaPassword});
    lostUpdateIsDetected(p);
}

TEST(DatasetServer, LostUpdateIsDetectedOnTheCentralDatabase)
{
    lostUpdateIsDetected(freshParams(Backend::PostgreSql));
}

TEST(DatasetServer, WrongPasswordIsRefusedWithAClearError)
{
    ConnectionParams p;
    p.databaseName = testsupport::freshServerDatabase(QStringLiteral("password"));
    p.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=zle-haslo")});
    Connection c;
    c.params() = p;
    EXPECT_THROW(c.open(), DbError);
    EXPECT_FALSE(c.isOpen());
}

namespace {

// A row of every kind of column, as another desk sees it over a connection of its own.
class ColumnCheck : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        const bool firebird = GetParam() == Backend::Firebird;
        conn.exec(firebird ? QStringLiteral("CREATE TABLE T_KINDS (ID INTEGER NOT NULL PRIMARY KEY, UWAGI VARCHAR(40),"
                                            " TS TIMESTAMP, TS0 TIMESTAMP, TM TIME, D DOUBLE PRECISION, B BLOB SUB_TYPE 0)")
                           : QStringLiteral("CREATE TABLE T_KINDS (ID INTEGER NOT NULL PRIMARY KEY, UWAGI VARCHAR(40),"
                                            " TS TIMESTAMP, TS0 TIMESTAMP(0), TM TIME, D DOUBLE PRECISION, B BYTEA)"));
        // Fractions finer than the millisecond the drivers deliver, and a third that no decimal
        // text holds exactly.
        conn.exec(QStringLiteral("INSERT INTO T_KINDS (ID, UWAGI, TS, TM, D, B) VALUES (1, 'a', "
                                 "CAST('2024-05-06 10:20:30.1234' AS TIMESTAMP), CAST('23:59:59.9996' AS TIME), "
                                 "CAST(1 AS DOUBLE PRECISION) / 3, %1)")
                      .arg(firebird ? QStringLiteral("CAST('abc' AS BLOB SUB_TYPE 0)") : QStringLiteral("CAST('abc' AS BYTEA)")));
        other.params() = conn.params();
        other.open();
    }

    static platform::DatasetDecl kindsDecl()
    {
        return platform::DatasetDecl(QStringLiteral("IBTKinds"))
            .select(QStringLiteral("SELECT ID, UWAGI, TS, TS0, TM, D, B FROM T_KINDS ORDER BY ID"))
            .table(QStringLiteral("T_KINDS"))
            .key(QStringLiteral("ID"));
    }

    platform::Connection other;
};

} // namespace

// A desk saves its copy of a row only while the row holds what it read in every column it writes:
// dates and times at the millisecond it was given, numbers and blobs exactly. A finer fraction the
// desk never saw, and the server's rounding of what the desk itself wrote, are no change.
TEST_P(ColumnCheck, EveryWrittenColumnIsCheckedAtThePrecisionRead)
{
    Dataset desk(conn, kindsDecl());
    desk.open();
    auto saveRemark = [&desk](const QString& text) {
        desk.edit();
        desk.setValue(QStringLiteral("UWAGI"), text);
        desk.post();
    };
    ASSERT_NO_THROW(saveRemark(QStringLiteral("b")));
    desk.edit();
    desk.setValue(QStringLiteral("TS0"), QDateTime(QDate(2024, 5, 6), QTime(10, 20, 30, 600)));
    desk.post();
    ASSERT_NO_THROW(saveRemark(QStringLiteral("c")));
    EXPECT_EQ(desk.timestamp(QStringLiteral("TS0")).time(),
              GetParam() == Backend::Firebird ? QTime(10, 20, 30, 600) : QTime(10, 20, 31));

    const struct {
        const char* column;
        const char* firebird;
        const char* postgres;
    } changes[] = {
        {"TS", "CAST('2024-05-06 10:20:30.1254' AS TIMESTAMP)", "CAST('2024-05-06 10:20:30.1254' AS TIMESTAMP)"},
        {"TS0", "NULL", "NULL"},
        {"TS0", "CAST('2030-12-31' AS TIMESTAMP)", "CAST('2030-12-31' AS TIMESTAMP)"},
        {"TM", "CAST('00:00:00' AS TIME)", "CAST('00:00:00' AS TIME)"},
        {"D", "0.25", "0.25"},
        {"B", "CAST('abd' AS BLOB SUB_TYPE 0)", "CAST('abd' AS BYTEA)"},
    };
    for (const auto& change : changes) {
        const QString column = QString::fromLatin1(change.column);
        SCOPED_TRACE(column.toStdString());
        other.exec(QStringLiteral("UPDATE T_KINDS SET %1 = %2 WHERE ID = 1")
                       .arg(column, QString::fromLatin1(GetParam() == Backend::Firebird ? change.firebird : change.postgres)));
        const QVariant theirs = other.queryValue(QStringLiteral("SELECT %1 FROM T_KINDS").arg(column));
        EXPECT_THROW(saveRemark(QStringLiteral("stale")), DbConflict);
        desk.cancel();
        EXPECT_THROW(desk.remove(), DbConflict);
        EXPECT_EQ(other.queryValue(QStringLiteral("SELECT %1 FROM T_KINDS").arg(column)), theirs);
        EXPECT_EQ(other.queryValue(QStringLiteral("SELECT UWAGI FROM T_KINDS")).toString(), QStringLiteral("c"));
        desk.refreshCurrentRow();
        ASSERT_NO_THROW(saveRemark(QStringLiteral("c")));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ColumnCheck, ::testing::Values(Backend::Firebird, Backend::PostgreSql), backendName);
