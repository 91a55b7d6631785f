// A desk waits for a row that another desk's transaction holds only as long as the bound: a desk
// that holds a row and then sleeps (a stopped process) costs the other desk that long and no
// longer, the other desk's statement fails as a lock time-out of its own (nothing written), and
// once the sleeping desk is gone the same write goes through. Both back ends, statements run by
// themselves and in a transaction begun explicitly, plain writes and locking reads alike.
#include "dataset_fixture.h"

#include <QElapsedTimer>

using namespace platform;
using namespace datasettest;

namespace {

ConnectionParams serverParams(Backend backend)
{
    if (backend == Backend::PostgreSql)
        return freshParams(Backend::PostgreSql);
    ConnectionParams p;
    p.databaseName = testsupport::freshServerDatabase(QStringLiteral("lock_wait"));
    p.setParams({QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                 QStringLiteral("password=") + testsupport::firebirdServer().sysdbaPassword});
    return p;
}

// What the sleeping desk's client is given as its database.
QString deskDatabase(const ConnectionParams& p)
{
    return p.backend == Backend::Firebird ? p.databaseName : p.databaseName.section(u'/', -1);
}

testsupport::SleepingDesk::Backend deskBackend(Backend backend)
{
    return backend == Backend::Firebird ? testsupport::SleepingDesk::Backend::Firebird
                                        : testsupport::SleepingDesk::Backend::PostgreSql;
}

class LockWait : public ::testing::TestWithParam<Backend> {};

} // namespace

TEST_P(LockWait, ARowASleepingDeskHoldsIsToldWithinTheBoundAndWrittenOnceItIsGone)
{
    constexpr int Seconds = 2;
    const testsupport::ScopedLockTimeout bound(Seconds);
    const ConnectionParams params = serverParams(GetParam());
    Connection desk;
    desk.params() = params;
    desk.open();
    desk.exec(QStringLiteral("CREATE TABLE T_HELD (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)"));
    desk.exec(QStringLiteral("INSERT INTO T_HELD (ID, V) VALUES (1, 0)"));
    desk.exec(QStringLiteral("INSERT INTO T_HELD (ID, V) VALUES (2, 0)"));
    // Every transaction of the connection carries the bound.
    if (GetParam() == Backend::Firebird) {
        const QString own = QStringLiteral("SELECT MON$LOCK_TIMEOUT FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = "
                                           "CURRENT_TRANSACTION");
        EXPECT_EQ(desk.queryValue(own).toInt(), Seconds);
        desk.defaultTransaction().start();
        EXPECT_EQ(desk.queryValue(own).toInt(), Seconds);
        desk.defaultTransaction().rollback();
    } else {
        EXPECT_EQ(desk.queryValue(QStringLiteral("SHOW lock_timeout")).toString(), QStringLiteral("2s"));
        // So does a link that opens at its first use, with the central search path.
        Transaction& later = desk.transaction(QStringLiteral("later"));
        EXPECT_EQ(later.queryValue(QStringLiteral("SHOW lock_timeout")).toString(), QStringLiteral("2s"));
        EXPECT_EQ(later.queryValue(QStringLiteral("SHOW search_path")).toString(), QStringLiteral("drav, public, oracle"));
    }

    auto sleeping = std::make_unique<testsupport::SleepingDesk>(deskBackend(GetParam()), deskDatabase(params),
                                                                QStringList{QStringLiteral("UPDATE T_HELD SET V = 9 WHERE ID = 1")});
    // The held row: by itself, in a transaction begun explicitly, and read for a write.
    const QString lockedRead = QStringLiteral("SELECT V FROM T_HELD WHERE ID = 1") + desk.dialect().rowLock();
    const struct {
        const char* what;
        bool explicitly;
        QString sql;
    } cases[] = {
        {"a statement by itself", false, QStringLiteral("UPDATE T_HELD SET V = 5 WHERE ID = 1")},
        {"a transaction begun explicitly", true, QStringLiteral("UPDATE T_HELD SET V = 5 WHERE ID = 1")},
        {"a locking read", true, lockedRead},
    };
    for (const auto& c : cases) {
        Transaction& tx = desk.defaultTransaction();
        if (c.explicitly) {
            tx.start();
            tx.exec(QStringLiteral("UPDATE T_HELD SET V = 7 WHERE ID = 2"));
        }
        QElapsedTimer clock;
        clock.start();
        try {
            tx.queryValue(c.sql);
            ADD_FAILURE() << c.what << ": the held row was written";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.lockTimedOut()) << c.what << ": " << e.info().ibMessage.toStdString();
            EXPECT_FALSE(e.changedMeanwhile()) << c.what;
            EXPECT_EQ(e.kind(), DbErrorKind::Conflict) << c.what;
            EXPECT_EQ(e.message(), QString::fromUtf8(dbtext::lockTimeout)) << c.what;
        }
        EXPECT_GE(clock.elapsed(), (Seconds - 1) * 1000 - 100) << c.what;
        EXPECT_LT(clock.elapsed(), Seconds * 1000 + 8000) << c.what;
        if (c.explicitly)
            tx.rollbackAfterFailure();
    }
    EXPECT_EQ(desk.queryValue(QStringLiteral("SELECT SUM(V) FROM T_HELD")).toInt(), 0);

    // The desk is gone: its row is let go, and the same write goes through.
    sleeping.reset();
    EXPECT_EQ(desk.exec(QStringLiteral("UPDATE T_HELD SET V = 5 WHERE ID = 1")), 1);
    EXPECT_EQ(desk.queryValue(QStringLiteral("SELECT V FROM T_HELD WHERE ID = 1")).toInt(), 5);
    desk.close();
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, LockWait, ::testing::Values(Backend::Firebird, Backend::PostgreSql),
                         [](const auto& info) {
                             return std::string(info.param == Backend::Firebird ? "Firebird" : "PostgreSql");
                         });

// A row another desk changed and committed after this desk's snapshot began is the server's update
// conflict, told as a change, not as a wait that ran out.
TEST(LockWaitFirebird, AnUpdateConflictIsAChangeNotATimeOut)
{
    const testsupport::ScopedLockTimeout bound(2);
    const ConnectionParams params = serverParams(Backend::Firebird);
    Connection desk, other;
    desk.params() = params;
    other.params() = params;
    desk.open();
    other.open();
    desk.exec(QStringLiteral("CREATE TABLE T_HELD (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)"));
    desk.exec(QStringLiteral("INSERT INTO T_HELD (ID, V) VALUES (1, 0)"));
    Transaction& tx = desk.defaultTransaction();
    tx.start();
    EXPECT_EQ(tx.queryValue(QStringLiteral("SELECT V FROM T_HELD WHERE ID = 1")).toInt(), 0);
    EXPECT_EQ(other.exec(QStringLiteral("UPDATE T_HELD SET V = 3 WHERE ID = 1")), 1);
    try {
        tx.exec(QStringLiteral("UPDATE T_HELD SET V = 4 WHERE ID = 1"));
        ADD_FAILURE() << "the other desk's change was overwritten";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.changedMeanwhile());
        EXPECT_FALSE(e.lockTimedOut());
        EXPECT_EQ(e.message(), QString::fromUtf8(dbtext::conflict));
    }
    tx.rollbackAfterFailure();
    EXPECT_EQ(other.queryValue(QStringLiteral("SELECT V FROM T_HELD WHERE ID = 1")).toInt(), 3);
}
