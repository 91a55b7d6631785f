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
