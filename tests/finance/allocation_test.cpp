// The allocation of approved statement lines on both back ends: what a line becomes, two
// workstations allocating the same lines at once, a failing line, the usage statistics, and the
// line to the server cut at each round trip of the command, then the next login's retry.
#include "finance/Allocation.h"

#include "app/Session.h"
#include "finance/StatementCommands.h"
#include "finance/TfmWplBank.h"
#include "platform/ScriptedUiService.h"
#include "platform/UiService.h"

#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorLog.h"
#include "platform/TextCodec.h"
#include "platform/AmountRange.h"
#include "tests/finance/FinanceFixture.h"
#include "tests/support/TcpProxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <tuple>

using namespace Qt::StringLiterals;

using finance::Allocation;
using finance::AllocationResult;
using finance::AllocationSettings;
using finance::Money;
using finance::Office;
using fintest::OfficeDb;

namespace {

class AllocationTest : public ::testing::TestWithParam<Office> {
protected:
    AllocationTest()
    {
        // Members 1 and 2 pay to ACC1 and ACC2; 3 has no account.
        if (db.national())
            db.exec(QStringLiteral("update workers set konto_kr = 'ACC' || wrk_id where wrk_id in (1, 2)"));
        else
            db.exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = 'ACC' || WRK_ID WHERE WRK_ID IN (1, 2)"));
    }

    // A line of the statement of 2025-04-03 (stamped a day later).
    void line(int id, const char* account, const char* amount, const QString& zatw, const QString& przydz,
              const QString& opis = QStringLiteral("Wpłata"))
    {
        const QString sql = db.national()
            ? QStringLiteral("insert into wpl_bank (id, data, data_stempel, opis, konto, kwota, zatw, przydz, relv_id) values "
                             "(%1, '2025-04-03', '2025-04-04', '%2', '%3', %4, %5, %6, '1')")
            : QStringLiteral("INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR) VALUES "
                             "(%1, '2025-04-03', '%2', '%3', %4, %5, %6, 0)");
        db.exec(sql.arg(id).arg(QString(opis).replace(u'\'', QStringLiteral("''")), QString::fromLatin1(account),
                                QString::fromLatin1(amount), zatw, przydz));
    }

    AllocationSettings settings() const
    {
        AllocationSettings s;
        s.office = GetParam();
        s.ownChamber = QStringLiteral("1");
        s.today = QDate(2025, 5, 6);
        return s;
    }

    AllocationResult allocate(platform::Transaction& tx)
    {
        Allocation allocation(tx, settings());
        return allocation.Run(allocation.ApprovedLines({}, QStringLiteral("WPL_BANK.ID")));
    }

    int booked(int lineId)
    {
        return db.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BWPLID = %2").arg(db.paymentTable()).arg(lineId)).toInt();
    }
    int przydz(int lineId)
    {
        return db.value(QStringLiteral("SELECT COALESCE(PRZYDZ, 0) FROM WPL_BANK WHERE ID = %1").arg(lineId)).toInt();
    }

    // A run over every approved line, with the error log in the test's folder: it stops at line
    // `lineId` with the general failure, and the log names that line and holds `cause`.
    AllocationResult allocateStoppingAt(int lineId, const QString& cause)
    {
        platform::errorlog::setFolder(testsupport::tempDir());
        QFile::remove(platform::errorlog::filePath());
        const AllocationResult result = allocate(db.tx());
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(result.error, Allocation::FailureText(GetParam()));
        QFile log(platform::errorlog::filePath());
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        const QString logged = platform::textcodec::fromWindows1250(log.readAll());
        EXPECT_TRUE(logged.startsWith(Allocation::FailureText(GetParam()) + u" Wiersz wyciągu ID = %1: "_s.arg(lineId)))
            << logged.toStdString();
        EXPECT_TRUE(logged.contains(cause)) << logged.toStdString();
        platform::errorlog::setFolder({});
        return result;
    }

    // Makes the database refuse a payment of 33 zł.
    void failPaymentsOf33()
    {
        if (db.national()) {
            db.exec(QStringLiteral("create function drav.test_fail() returns trigger language plpgsql as $$ begin "
                                   "if new.kwota = 33 then raise exception 'injected'; end if; return new; end $$"));
            db.exec(QStringLiteral("create trigger test_fail before insert on drav.wplaty_narv for each row execute "
                                   "function drav.test_fail()"));
        } else {
            db.exec(QStringLiteral("CREATE EXCEPTION E_TEST_FAIL 'injected'"));
            db.exec(QStringLiteral("CREATE TRIGGER T_TEST_FAIL FOR WPLATY BEFORE INSERT AS BEGIN "
                                   "IF (NEW.KWOTA = 33) THEN EXCEPTION E_TEST_FAIL; END"));
        }
    }
    void acceptPaymentsOf33()
    {
        db.exec(db.national() ? QStringLiteral("drop trigger test_fail on drav.wplaty_narv")
                              : QStringLiteral("DROP TRIGGER T_TEST_FAIL"));
    }

    OfficeDb db{GetParam()};
};

TEST_P(AllocationTest, ApprovedLinesOfMembersBecomePaymentsOntoTheBalanceOnce)
{
    const QString opis = QStringLiteral("Przelew od Jana \"z rachunku 'PKO' 12 3456\" tytułem składki");
    line(1, "ACC1", "100.50", u"1"_s, u"0"_s, opis);
    line(2, "ACC1", "20", u"1"_s, u"NULL"_s); // an empty mark is not allocated
    line(3, "ACC9", "30", u"1"_s, u"0"_s);    // no member: left approved
    line(4, "ACC2", "0", u"1"_s, u"0"_s);     // nothing to book
    line(5, "ACC2", "-5", u"1"_s, u"0"_s);
    line(6, "ACC2", "40", u"0"_s, u"0"_s);    // not approved
    line(7, "ACC2", "50", u"1"_s, u"1"_s);    // allocated before
    line(8, "ACC2", "60", u"1"_s, u"0"_s, QString(2000, u'x'));

    const AllocationResult result = allocate(db.tx());
    EXPECT_FALSE(result.stopped) << result.error.toStdString();
    EXPECT_EQ(result.allocated, 3);
    EXPECT_EQ(result.noMember, 1);
    EXPECT_EQ(result.notPositive, 2);
    EXPECT_EQ(Allocation::NotPositiveText(result.notPositive),
              QStringLiteral("Pominięto wpłaty o kwocie 0 zł lub mniejszej: 2 (pozostały zaznaczone do przydzielenia)."));
    // Both lines of member 1 reach his balance; member 2 gets the third.
    EXPECT_EQ(db.balance(1), QStringLiteral("220.50"));
    EXPECT_EQ(db.balance(2), QStringLiteral("110.00"));
    for (const auto& [id, mark, payments] : {std::tuple{1, 1, 1}, {2, 1, 1}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0},
                                              {7, 1, 0}, {8, 1, 1}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(przydz(id), mark);
        EXPECT_EQ(booked(id), payments);
    }
    const QString row = db.value(QStringLiteral("SELECT RODZAJ || '|' || WYCIAG || '|' || UWAGI || '|' || KONTO || '|' || "
                                                "CAST(DATAWPLATY AS DATE) || '|' || COALESCE(CAST(CAST(DATA_STEMPEL AS DATE) AS VARCHAR(10)), '-') "
                                                "|| '|' || DOSTEP FROM %1 WHERE BWPLID = 1")
                                     .arg(db.paymentTable()))
                            .toString();
    // The remark from "z rachunku" on; the national office also drops the apostrophes. Regional
    // payments are dated today, national ones with the line's date and stamp.
    EXPECT_EQ(row, db.national() ? QStringLiteral("9|2025-04-03|z rachunku PKO 12 3456 tytułem składki|ACC1|2025-04-03|2025-04-04|x")
                                 : QStringLiteral("9|2025-04-03|z rachunku 'PKO' 12 3456 tytułem składki|ACC1|2025-05-06|-|1"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT CHAR_LENGTH(UWAGI) FROM %1 WHERE BWPLID = 8").arg(db.paymentTable())).toInt(),
              Allocation::RemarkLength(GetParam()));

    // A second run finds nothing left to book.
    const AllocationResult again = allocate(db.tx());
    EXPECT_EQ(again.allocated, 0);
    EXPECT_EQ(db.balance(1), QStringLiteral("220.50"));
}

// An empty balance, and a member without a balance row, who gets one.
TEST_P(AllocationTest, AnEmptyOrMissingBalanceBecomesTheAmountOfTheLine)
{
    db.exec(QStringLiteral("UPDATE %1 SET KWOTA = NULL WHERE WRK_ID = 1").arg(db.balanceTable()));
    db.exec(QStringLiteral("DELETE FROM %1 WHERE WRK_ID = 2").arg(db.balanceTable()));
    line(1, "ACC1", "100.50", u"1"_s, u"0"_s);
    line(2, "ACC2", "7.25", u"1"_s, u"0"_s);
    line(3, "ACC2", "2.75", u"1"_s, u"0"_s);
    EXPECT_EQ(allocate(db.tx()).allocated, 3);
    EXPECT_EQ(db.balance(1), QStringLiteral("100.50"));
    EXPECT_EQ(db.balance(2), QStringLiteral("10.00"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE WRK_ID = 2").arg(db.balanceTable())).toInt(), 1);
}

TEST_P(AllocationTest, TheSameLineCannotBecomeTwoPayments)
{
    line(1, "ACC1", "10", u"1"_s, u"0"_s);
    db.exec(QStringLiteral("INSERT INTO %1 (ID, WRK_ID, %2KWOTA, RODZAJ, BWPLID) VALUES (900, 1, %3 10, 9, 1)")
                .arg(db.paymentTable(), db.national() ? QStringLiteral("RELV_ID, ") : QString(),
                     db.national() ? QStringLiteral("'1',") : QString()));
    const AllocationResult result = allocate(db.tx());
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.error, Allocation::FailureText(GetParam()));
    EXPECT_EQ(przydz(1), 0);
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
}

TEST_P(AllocationTest, AFailingLineStopsTheRunAndTheNextRunBooksTheRest)
{
    const char* amounts[] = {"11", "22", "33", "44", "55"};
    for (int i = 0; i < 5; ++i)
        line(i + 1, "ACC1", amounts[i], u"1"_s, u"0"_s);
    failPaymentsOf33();
    // The error log names the line and what refused it.
    const AllocationResult first = allocateStoppingAt(3, u"injected"_s);
    EXPECT_EQ(first.allocated, 2);
    EXPECT_EQ(first.visited, 3);
    EXPECT_EQ(db.balance(1), QStringLiteral("133.00"));
    for (int id = 1; id <= 5; ++id) {
        EXPECT_EQ(przydz(id), id <= 2 ? 1 : 0) << id;
        EXPECT_EQ(booked(id), id <= 2 ? 1 : 0) << id;
    }
    acceptPaymentsOf33();
    const AllocationResult second = allocate(db.tx());
    EXPECT_FALSE(second.stopped);
    EXPECT_EQ(second.allocated, 3);
    EXPECT_EQ(db.balance(1), QStringLiteral("265.00"));
    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ(booked(id), 1) << id;
}

// A payment id generator that lags behind ids already stored (payments written with ids of their
// own) refuses the line's payment: the clerk gets the general failure, the error log the key.
TEST_P(AllocationTest, APaymentIdTakenAlreadyStopsTheRunAndTheLogNamesTheKey)
{
    line(1, "ACC1", "10", u"1"_s, u"0"_s);
    if (db.national())
        db.value(QStringLiteral("select setval('wplaty_narv_id_seq', 100)"));
    else
        db.exec(QStringLiteral("SET GENERATOR ID_WPL TO 100"));
    allocateStoppingAt(1, u"101"_s);
    EXPECT_EQ(przydz(1), 0);
    EXPECT_EQ(booked(1), 0);
}

// Lines that would carry a balance past the largest amount: the run stops at the first, saying so,
// with nothing of that line written; what came before it stays booked.
TEST_P(AllocationTest, ALineThatWouldCarryTheBalancePastTheLargestAmountStopsTheRun)
{
    db.exec(QStringLiteral("UPDATE %1 SET KWOTA = 99999999999994.99 WHERE WRK_ID = 1").arg(db.balanceTable()));
    line(1, "ACC1", "5.00", u"1"_s, u"0"_s);
    line(2, "ACC1", "0.01", u"1"_s, u"0"_s);
    line(3, "ACC2", "7.00", u"1"_s, u"0"_s);
    const AllocationResult result = allocate(db.tx());
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.error, platform::AmountOutOfRangeText());
    EXPECT_EQ(result.allocated, 1);
    OfficeDb other(db, OfficeDb::OtherDesk{});
    EXPECT_EQ(other.balance(1), QStringLiteral("99999999999999.99"));
    EXPECT_EQ(other.balance(2), QStringLiteral("50.00"));
    const QString state = QStringLiteral("SELECT COALESCE(PRZYDZ, 0) || '|' || (SELECT COUNT(*) FROM %1 WHERE BWPLID = %2) "
                                         "FROM WPL_BANK WHERE ID = %2");
    EXPECT_EQ(other.value(state.arg(db.paymentTable()).arg(1)).toString(), QStringLiteral("1|1"));
    EXPECT_EQ(other.value(state.arg(db.paymentTable()).arg(2)).toString(), QStringLiteral("0|0"));
    EXPECT_EQ(other.value(state.arg(db.paymentTable()).arg(3)).toString(), QStringLiteral("0|0"));
}

TEST_P(AllocationTest, TheWriteGuardStopsTheRunWithItsMessage)
{
    line(1, "ACC1", "10", u"1"_s, u"0"_s);
    db.setSwitch(0);
    const AllocationResult result = allocate(db.tx());
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.error, app::ExSynchroDB().Message());
    EXPECT_EQ(przydz(1), 0);
}

TEST_P(AllocationTest, TwoWorkstationsAllocatingTheSameLinesBookEachOnce)
{
    constexpr int Lines = 40;
    Money total;
    for (int i = 1; i <= Lines; ++i) {
        line(i, i % 2 ? "ACC1" : "ACC2", QByteArray::number(i).constData(), u"1"_s, u"0"_s);
        total += Money::fromZloty(i);
    }
    const platform::ConnectionParams params = db.connection().params();
    std::atomic<int> allocated{0};
    std::atomic<int> ready{0};
    QStringList errors;
    std::mutex errorsLock;
    const auto workstation = [&](int number) {
        platform::Connection connection(QStringLiteral("ibTransInsert"));
        connection.params() = params;
        try {
            connection.open();
            platform::Transaction& tx = connection.defaultTransaction();
            Allocation allocation(tx, settings());
            const auto lines = allocation.ApprovedLines({}, QStringLiteral("WPL_BANK.ID"));
            ++ready;
            while (ready < 2)
                QThread::yieldCurrentThread();
            const AllocationResult r = allocation.Run(lines);
            allocated += r.allocated;
            if (r.stopped) {
                std::lock_guard lock(errorsLock);
                errors << QStringLiteral("%1: %2").arg(number).arg(r.error);
            }
        } catch (const std::exception& e) {
            std::lock_guard lock(errorsLock);
            errors << QString::fromUtf8(e.what());
        }
        connection.close();
    };
    std::thread a(workstation, 1);
    std::thread b(workstation, 2);
    a.join();
    b.join();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(allocated.load(), Lines);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BWPLID IS NOT NULL").arg(db.paymentTable())).toInt(),
              Lines);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK WHERE PRZYDZ = 1")).toInt(), Lines);
    const Money both = *Money::parse(db.balance(1)) + *Money::parse(db.balance(2));
    EXPECT_EQ(both, Money::fromZloty(150) + total);
}

INSTANTIATE_TEST_SUITE_P(Offices, AllocationTest, ::testing::Values(Office::Regional, Office::National), fintest::officeName);

TEST(AllocationRemark, FromTheAccountTextOnQuotesOutAndCut)
{
    struct Case {
        const char* description;
        Office office;
        int length;
        const char* remark;
    };
    const Case cases[] = {
        {"Jan \"z rachunku 'A' 1\"", Office::Regional, 100, "z rachunku 'A' 1"},
        {"Jan \"z rachunku 'A' 1\"", Office::National, 100, "z rachunku A 1"},
        {"bez \"rachunku\" 'x'", Office::Regional, 100, "bez rachunku 'x'"},
        {"bez \"rachunku\" 'x'", Office::National, 100, "bez rachunku x"},
        {"abcdef", Office::Regional, 4, "abcd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Allocation::RemarkOf(QString::fromUtf8(c.description), c.office, c.length), QString::fromUtf8(c.remark))
            << c.description;
}

TEST(UsageStatistics, StoredAsTheStatisticsAccountAndAClosedPortThrowsWithoutThePassword)
{
    OfficeDb db(Office::National);
    const QString database = db.connection().params().databaseName;
    platform::Connection statistics(QStringLiteral("dbStat"));
    finance::StoreUsageStatistics(statistics, database, {4, 2, 1, 7});
    EXPECT_FALSE(statistics.isOpen());
    EXPECT_EQ(db.value(QStringLiteral("select lwb || ',' || twb || ',' || lwk || ',' || twk || ',' || uname from wpstat")).toString(),
              QStringLiteral("4,2,1,7,wsstat"));

    const auto s = testsupport::postgresServer();
    const QString closed = QStringLiteral("%1:1/%2").arg(s.host, database.section(u'/', -1));
    try {
        finance::StoreUsageStatistics(statistics, closed, {});
        ADD_FAILURE() << "a closed port was reached";
    } catch (const platform::DbError& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("k7rq3tzd")));
    }
    EXPECT_FALSE(statistics.isOpen());
    // Without a database nothing is opened: the client library would try a server of this machine.
    EXPECT_THROW(finance::StoreUsageStatistics(statistics, QString(), {}), platform::DbError);
    EXPECT_FALSE(statistics.isOpen());
}

TEST(UsageStatistics, ALineThatDropsWhileTheConnectionOpensIsToldAsALostLineNeverAsAMissingSchema)
{
    OfficeDb db(Office::National);
    const QString name = db.connection().params().databaseName.section(u'/', -1);
    const auto s = testsupport::postgresServer();
    const QString lost = QString::fromUtf8(platform::dbtext::connectionLost);
    const QString cannotOpen = QString::fromUtf8(platform::dbtext::cannotOpen);
    // The round trips of a whole store, counted through a line of its own.
    std::uint64_t trips = 0;
    {
        testsupport::TcpProxy line(s.port);
        platform::Connection statistics(QStringLiteral("dbStat"));
        finance::StoreUsageStatistics(statistics, QStringLiteral("%1:%2/%3").arg(s.host).arg(line.port()).arg(name), {});
        trips = line.roundTrips();
    }
    ASSERT_GT(trips, 3u);
    // The line dropped at each round trip in turn: before the link stands the database cannot be
    // opened; from then on (the schema check among them) the line is lost. Never a missing schema.
    int toldLost = 0;
    // (The last round trips are the goodbye of a connection whose work is done: those cuts lose nothing.)
    std::uint64_t firstStored = 0;
    for (std::uint64_t trip = 1; trip <= trips; ++trip) {
        testsupport::TcpProxy line(s.port);
        line.cutAtRoundTrip(trip);
        platform::Connection statistics(QStringLiteral("dbStat"));
        try {
            finance::StoreUsageStatistics(statistics, QStringLiteral("%1:%2/%3").arg(s.host).arg(line.port()).arg(name), {});
            if (!firstStored)
                firstStored = trip;
        } catch (const platform::DbError& e) {
            EXPECT_EQ(firstStored, 0u) << trip << ": failed after the store went through at round trip " << firstStored;
            EXPECT_FALSE(e.message().contains(QStringLiteral("nie jest bazą centralną"))) << trip << ": " << qPrintable(e.message());
            if (e.message() == lost) {
                EXPECT_TRUE(e.connectionLost()) << trip;
                ++toldLost;
            } else {
                EXPECT_TRUE(e.message().startsWith(cannotOpen)) << trip << ": " << qPrintable(e.message());
                EXPECT_EQ(toldLost, 0) << trip << ": a line lost once the link stood is told as lost";
            }
        }
        EXPECT_FALSE(statistics.isOpen());
    }
    EXPECT_GE(toldLost, 2);
    EXPECT_GT(firstStored, trips - 3) << "only the goodbye may be cut without a failure";
}

TEST(AllocationCommand, TheNationalRunKeepsItsBookingsAndRecomputesTheLimitsWhenTheStatisticsFail)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    OfficeDb db(Office::National);
    OfficeDb local(Office::Regional);
    db.exec(QStringLiteral("update workers set konto_kr = 'ACC1' where wrk_id = 1"));
    db.exec(QStringLiteral("insert into wpl_bank (id, data, data_stempel, opis, konto, kwota, zatw, przydz) values "
                           "(1, '2025-04-03', '2025-04-03', 'a', 'ACC1', 25, 1, 0), (2, '2025-04-03', '2025-04-03', 'b', "
                           "'ACC1', 0, 1, 0)"));
    app::SessionState session;
    session.settings.AppType = QStringLiteral("BK");
    const QString database = db.connection().params().databaseName;
    const auto s = testsupport::postgresServer();
    session.settings.DataBase = QStringLiteral("%1:1/%2").arg(s.host, database.section(u'/', -1));
    finance::LastImportRecordCount = 12;
    finance::LastImportSeconds = 3;

    auto* window = new finance::TfmWplBank(*local.local, db.central.get(), session);
    ASSERT_TRUE(window->national());
    finance::AllocateListedLines(*window);
    EXPECT_EQ(db.balance(1), QStringLiteral("125.00"));
    EXPECT_EQ(db.amount(QStringLiteral("select nadpl_k from locallimits where wrk_id = 1")), QStringLiteral("125.00"));
    EXPECT_EQ(db.value(QStringLiteral("select count(*) from wpstat")).toInt(), 0);
    const QStringList messages = ui.messageTexts();
    ASSERT_EQ(messages.size(), 2) << messages.join(u'\n').toStdString();
    // One word for the statistics, saying the line is booked, with the reason.
    EXPECT_TRUE(messages[0].startsWith(finance::StatisticsFailedText(1, {}))) << messages[0].toStdString();
    EXPECT_GT(messages[0].size(), finance::StatisticsFailedText(1, {}).size());
    EXPECT_FALSE(messages[0].contains(QStringLiteral("k7rq3tzd")));
    EXPECT_EQ(messages[1], Allocation::NotPositiveText(1));
    // The three beeps, 400 ms apart, while the interface goes on.
    QElapsedTimer waited;
    waited.start();
    while (ui.beeps() < 3 && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ui.beeps(), 3);

    // With the statistics server reachable the run leaves its row, written as the statistics account.
    session.settings.DataBase = database;
    db.exec(QStringLiteral("insert into wpl_bank (id, data, data_stempel, opis, konto, kwota, zatw, przydz) values "
                           "(3, '2025-04-03', '2025-04-03', 'c', 'ACC1', 5, 1, 0)"));
    finance::AllocateListedLines(*window);
    EXPECT_EQ(db.balance(1), QStringLiteral("130.00"));
    EXPECT_EQ(db.value(QStringLiteral("select lwb || ',' || twb || ',' || lwk || ',' || uname from wpstat")).toString(),
              QStringLiteral("12,3,0,wsstat"));
    window->close();
}

TEST(AllocationCommand, TheRegionalRunBooksTheListedLinesAndRecomputesTheCachedColumns)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    OfficeDb db(Office::Regional);
    db.exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = 'ACC2' WHERE WRK_ID = 2"));
    db.exec(QStringLiteral("INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR) VALUES "
                           "(1, '2025-04-03', 'a', 'ACC2', 70, 1, 0, 0)"));
    app::SessionState session;
    session.system.RELV_ID_ = QStringLiteral("1");
    auto* window = new finance::TfmWplBank(*db.local, nullptr, session);
    finance::AllocateListedLines(*window);
    EXPECT_EQ(db.balance(2), QStringLiteral("120.00"));
    EXPECT_EQ(db.amount(QStringLiteral("SELECT NADPL FROM LOCALLIMITS WHERE WRK_ID = 2")), QStringLiteral("120.00"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT NOWPL FROM LOCALLIMITS WHERE WRK_ID = 2")).toInt(), 0);
    EXPECT_EQ(db.value(QStringLiteral("SELECT NOWPL FROM LOCALLIMITS WHERE WRK_ID = 1")).toInt(), 1);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(ui.beeps(), 0);
    window->close();
}

// --- the line cut at each round trip of the command, then the next login's retry

// The round trips of a click are cut in slices that ctest runs side by side: slice s cuts round
// trips s + 1, s + 1 + AllocationCutSlices, and so on, so that together they try every one.
constexpr int AllocationCutSlices = 4;

class AllocationCutTest : public ::testing::TestWithParam<std::tuple<Office, int>> {
protected:
    // Lines 1 and 3 are member 1's, line 2 member 2's; member 3 pays nothing.
    static constexpr int Amounts[] = {10, 20, 30};
    static constexpr int MemberOf[] = {1, 2, 1};

    AllocationCutTest()
    {
        if (national()) {
            db.exec(u"update workers set konto_kr = 'ACC' || wrk_id where wrk_id in (1, 2)"_s);
            for (int i = 0; i < 3; ++i)
                db.exec(u"insert into wpl_bank (id, data, data_stempel, opis, konto, kwota, zatw, przydz) values "
                        "(%1, '2025-04-03', '2025-04-03', 'a', 'ACC%2', %3, 1, 0)"_s.arg(i + 1).arg(MemberOf[i]).arg(Amounts[i]));
        } else {
            db.exec(u"UPDATE WORKERS SET KONTO_OK = 'ACC' || WRK_ID WHERE WRK_ID IN (1, 2)"_s);
            for (int i = 0; i < 3; ++i)
                db.exec(u"INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR) VALUES "
                        "(%1, '2025-04-03', 'a', 'ACC%2', %3, 1, 0, 0)"_s.arg(i + 1).arg(MemberOf[i]).arg(Amounts[i]));
        }
        // The payments' id generator stands past the seeded payments' ids, as on a real database:
        // every cut run takes ids of it, and a generator at 101 meets a seeded payment.
        if (national())
            db.value(u"select setval('wplaty_narv_id_seq', 100000)"_s);
        else
            db.exec(u"SET GENERATOR ID_WPL TO 100000"_s);
        session.system.RELV_ID_ = u"1"_s;
        session.settings.AppType = u"BK"_s;
        session.settings.BankAcc = u"123456780000000000"_s;
    }

    Office office() const { return std::get<0>(GetParam()); }
    bool national() const { return office() == Office::National; }
    int serverPort() const
    {
        return national() ? testsupport::postgresServer().port : testsupport::firebirdServer().address.section(u'/', 1).toInt();
    }

    // Every line approved and not allocated again, balances and marks as seeded, no statistics.
    void reset()
    {
        db.exec(u"DELETE FROM %1 WHERE BWPLID IS NOT NULL"_s.arg(db.paymentTable()));
        db.exec(u"UPDATE WPL_BANK SET PRZYDZ = 0"_s);
        db.exec(u"UPDATE %1 SET KWOTA = 100 WHERE WRK_ID = 1"_s.arg(db.balanceTable()));
        db.exec(u"UPDATE %1 SET KWOTA = 50 WHERE WRK_ID = 2"_s.arg(db.balanceTable()));
        db.exec(u"UPDATE LOCALLIMITS SET NOWPL = 1"_s);
        if (national())
            db.exec(u"delete from wpstat"_s);
    }
    int look(const QString& sql)
    {
        // What is committed now, not what this desk's last read saw.
        platform::beginUserAction();
        return db.value(sql).toInt();
    }
    // The lines booked, each whole (marked, its payment, its amount on the member's balance), and no
    // member with a booked line left marked as not paying.
    int expectWholeLines()
    {
        const int booked = look(u"SELECT COUNT(*) FROM %1 WHERE BWPLID IS NOT NULL"_s.arg(db.paymentTable()));
        EXPECT_EQ(look(u"SELECT COUNT(*) FROM WPL_BANK WHERE PRZYDZ = 1"_s), booked);
        for (int member : {1, 2}) {
            const int paid = look(u"SELECT CAST(COALESCE(SUM(B.KWOTA), 0) AS INTEGER) FROM WPL_BANK B WHERE B.PRZYDZ = 1 AND B.KONTO = 'ACC%1'"_s.arg(member));
            EXPECT_EQ(db.balance(member), Money::fromZloty((member == 1 ? 100 : 50) + paid).toPlainString(2)) << member;
        }
        const QString stillMarked =
            national() ? u"select count(*) from locallimits l where l.nowpl <> 0 and exists (select 1 from wplaty_narv p "
                         "where p.wrk_id = l.wrk_id and p.relv_id = l.relv_id and p.bwplid is not null)"_s
                       : u"SELECT COUNT(*) FROM LOCALLIMITS L WHERE L.NOWPL <> 0 AND EXISTS (SELECT 1 FROM WPLATY P "
                         "WHERE P.WRK_ID = L.WRK_ID AND P.BWPLID IS NOT NULL)"_s;
        EXPECT_EQ(look(stillMarked), 0);
        return booked;
    }

    // A desk logged in through the line, or straight to the server, clicking "Przydziel
    // automatycznie i zatwierdź" in its statement window; what it was told.
    QStringList clickOnDesk(testsupport::TcpProxy* line, std::uint64_t cutAt = 0, std::uint64_t* trips = nullptr)
    {
        ui.clearRecords();
        std::unique_ptr<data::TdmFib> regional;
        std::unique_ptr<data::Tdb> central;
        data::TdmFib* local = localOffice ? localOffice->local.get() : nullptr;
        if (national()) {
            const auto s = testsupport::postgresServer();
            const QString database = u"%1:%2/%3"_s.arg(s.host).arg(line ? line->port() : s.port).arg(db.database);
            central = std::make_unique<data::Tdb>();
            central->SetLogin(s.user, s.password, database);
            central->Connect();
            session.settings.DataBase = database;
        } else {
            const QString address = testsupport::firebirdServer().address;
            regional = std::make_unique<data::TdmFib>();
            regional->Connect(line ? QString(db.database).replace(address, u"127.0.0.1/%1"_s.arg(line->port())) : db.database,
                              db.params);
            local = regional.get();
        }
        finance::RegisterStatementWindow(*local, central.get(), session);
        finance::RegisterStatementCommands(*local);
        {
            finance::TfmWplBank window(*local, central.get(), session);
            window.show();
            const std::uint64_t before = line ? line->roundTrips() : 0;
            if (line && cutAt)
                line->cutAtRoundTrip(cutAt);
            QTest::mouseClick(window.bbAdd, Qt::LeftButton);
            if (trips)
                *trips = line->roundTrips() - before;
            window.close();
        }
        const QStringList told = ui.messageTexts();
        if (central)
            central->Disconnect();
        if (regional)
            regional->Disconnect();
        return told;
    }

    platform::ScriptedUiService ui;
    platform::ScopedUiService uiGuard{ui};
    OfficeDb db{office(), true};
    // The national office's own regional module.
    std::unique_ptr<OfficeDb> localOffice = national() ? std::make_unique<OfficeDb>(Office::Regional) : nullptr;
    app::SessionState session;
};

TEST_P(AllocationCutTest, EveryCutLeavesWholeLinesPaidMembersClearedOneMessageAndTheRetryCompletes)
{
    std::uint64_t trips = 0;
    {
        testsupport::TcpProxy line(serverPort());
        const QStringList told = clickOnDesk(&line, 0, &trips);
        ASSERT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
        ASSERT_EQ(expectWholeLines(), 3);
    }
    ASSERT_GT(trips, 10u);
    int statisticsTold = 0;
    for (std::uint64_t k = 1 + std::uint64_t(std::get<1>(GetParam())); k <= trips; k += AllocationCutSlices) {
        SCOPED_TRACE(k);
        reset();
        QStringList told;
        {
            testsupport::TcpProxy line(serverPort());
            told = clickOnDesk(&line, k);
        }
        const int booked = expectWholeLines();
        const bool statisticsStored = national() && look(u"select count(*) from wpstat"_s) == 1;
        // Each cut is told once; only the goodbye of the statistics' own link, after their row,
        // may pass untold (the session's link is found lost at the next click).
        if (booked == 3 && (statisticsStored || !national()) && told.isEmpty()) {
            EXPECT_TRUE(national()) << "a cut of the regional run went untold";
        } else {
            EXPECT_EQ(told.size(), 1) << told.join(u" / "_s).toStdString();
        }
        for (const QString& text : told) {
            EXPECT_NE(text, Allocation::FailureText(office()));
            EXPECT_FALSE(text.startsWith(QString::fromUtf8(platform::dbtext::cannotOpen))) << text.toStdString();
            if (text.startsWith(finance::StatisticsFailedText(3, {}))) {
                ++statisticsTold;
                EXPECT_EQ(booked, 3);
                EXPECT_FALSE(statisticsStored);
            }
        }

        // The next login, straight to the server, allocates what is left, without a word.
        told = clickOnDesk(nullptr);
        EXPECT_TRUE(told.isEmpty()) << told.join(u" / "_s).toStdString();
        EXPECT_EQ(expectWholeLines(), 3);
        EXPECT_EQ(look(u"SELECT NOWPL FROM LOCALLIMITS WHERE WRK_ID = 3"_s), 1);
    }
    // The statistics' link is being set up over several round trips: every slice cuts one of them.
    if (national()) {
        EXPECT_GE(statisticsTold, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Slices, AllocationCutTest,
                         ::testing::Combine(::testing::Values(Office::Regional, Office::National),
                                            ::testing::Range(0, AllocationCutSlices)),
                         [](const ::testing::TestParamInfo<std::tuple<Office, int>>& info) {
                             return std::string(std::get<0>(info.param) == Office::National ? "Central" : "Local") + "Slice"
                                 + std::to_string(std::get<1>(info.param) + 1);
                         });

} // namespace
