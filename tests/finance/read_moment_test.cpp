// A desk reads while another desk, a process of its own, commits over and over: every read the
// clerk's action makes outside a transaction of its own shows one committed moment, the balance
// window's figures as much as a grid read in packets.
#include "finance/SaldoDetLogic.h"

#include "platform/Dataset.h"
#include "platform/UiService.h"
#include "tests/finance/FinanceFixture.h"
#include "tests/finance/ReadMoment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <map>
#include <tuple>

using namespace Qt::StringLiterals;
using platform::Money;

namespace {

// The other desk, committing until the desk's work is done.
class WritingDesk {
public:
    WritingDesk(const QString& mode, const QString& database)
        : m_stop(testsupport::tempDir() + u"/read_moment_stop_"_s + QString::number(QCoreApplication::applicationPid()))
    {
        QFile::remove(m_stop);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() + u"/read_moment_desk"_s, {mode, database, m_stop});
        EXPECT_TRUE(m_process.waitForStarted(30000));
    }
    // Stops the desk; how many commits it made.
    int stop()
    {
        QFile(m_stop).open(QIODevice::WriteOnly);
        EXPECT_TRUE(m_process.waitForFinished(60000));
        EXPECT_EQ(m_process.exitCode(), 0);
        QFile::remove(m_stop);
        return QString::fromUtf8(m_process.readAllStandardOutput()).trimmed().toInt();
    }

private:
    QString m_stop;
    QProcess m_process;
};

using Figures = std::tuple<Money, Money, Money, Money>;

Figures figures(fintest::OfficeDb& db)
{
    const auto f = finance::LoadSaldoDetails(db.connection(), false, 1, QString(), QDate::currentDate());
    EXPECT_TRUE(f);
    return f ? Figures{f->nadplOk, f->niedopOk, f->nadplKr, f->niedopKr} : Figures{};
}

// The balance window's one statement, read in a loop, each read a clerk's action, while the other
// desk books a fee payment with its balance rows and takes them back: every read shows the figures
// before the booking or after it, never a mixture of both.
TEST(ReadMoment, BalanceFiguresAreNeverAPairThatWasNotCommitted)
{
    fintest::OfficeDb db(finance::Office::Regional, true);
    // Member 1 owes the regional fees of the last two years until the payment is booked.
    db.exec(u"UPDATE WORKERS SET DATAPRZYJECIA = DATEADD(-2 YEAR TO CURRENT_DATE) WHERE WRK_ID = 1"_s);
    for (int back = 0; back <= 2; ++back)
        db.exec(u"UPDATE OR INSERT INTO SKLADKI_RELV (ID, ROK, VAL) VALUES (%1, EXTRACT(YEAR FROM CURRENT_DATE) - %2, 1200) "
                "MATCHING (ROK)"_s.arg(990 + back).arg(back));
    const Figures before = figures(db);
    for (const char* sql : readmoment::Book)
        db.exec(QString::fromLatin1(sql));
    const Figures booked = figures(db);
    for (const char* sql : readmoment::TakeBack)
        db.exec(QString::fromLatin1(sql));
    ASSERT_EQ(figures(db), before);
    // Every figure of the two moments but the national underpayment differs.
    ASSERT_NE(std::get<0>(booked), std::get<0>(before));
    ASSERT_NE(std::get<1>(booked), std::get<1>(before));
    ASSERT_NE(std::get<2>(booked), std::get<2>(before));

    WritingDesk other(u"book"_s, db.database);
    std::map<Figures, int> seen;
    QElapsedTimer clock;
    clock.start();
    int reads = 0;
    while (clock.elapsed() < 60000 && (reads < 1500 || seen[before] < 20 || seen[booked] < 20)) {
        platform::beginUserAction();
        ++seen[figures(db)];
        ++reads;
    }
    const int commits = other.stop();
    EXPECT_GT(commits, 20);
    EXPECT_GT(seen[before], 0);
    EXPECT_GT(seen[booked], 0);
    EXPECT_EQ(seen[before] + seen[booked], reads) << "of " << reads << " reads, " << seen.size() << " different figures";
}

// A grid of 20,000 rows read in packets, one packet a clerk's action, while the other desk moves
// amounts between the rows: the rows always sum to what every committed moment holds.
TEST(ReadMoment, ACursorReadInPacketsSumsRightWhileAmountsMove)
{
    fintest::OfficeDb db(finance::Office::Regional, true);
    db.exec(u"CREATE TABLE T_MOVES (ID INTEGER NOT NULL PRIMARY KEY, KWOTA NUMERIC(18,4))"_s);
    db.exec(u"EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO T_MOVES (ID, KWOTA) VALUES (:I, 100); I = I + 1; END END"_s.arg(readmoment::MoveRows));
    const Money total = Money::fromZloty(100) * readmoment::MoveRows;
    platform::Dataset grid(db.connection(), platform::DatasetDecl(u"IBTMoves"_s)
                                               .select(u"SELECT ID, KWOTA FROM T_MOVES ORDER BY ID"_s)
                                               .readOnly()
                                               .money(u"KWOTA"_s)
                                               .packet(500));
    WritingDesk other(u"move"_s, db.database);
    int wrong = 0;
    for (int read = 0; read < 15; ++read) {
        platform::beginUserAction();
        grid.close();
        grid.open();
        while (grid.canFetchMore()) {
            platform::beginUserAction();
            QCoreApplication::processEvents();
            grid.fetchMore();
        }
        ASSERT_EQ(grid.rowCount(), readmoment::MoveRows);
        Money sum;
        for (bool more = grid.first(); more; more = grid.next())
            sum += grid.money(u"KWOTA"_s);
        if (sum != total)
            ++wrong;
    }
    EXPECT_GT(other.stop(), 15);
    EXPECT_EQ(wrong, 0);
}

} // namespace
