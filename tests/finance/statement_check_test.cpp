// The check of statement lines: the state of one line, and the check over the listed lines on both
// databases.
#include "finance/StatementCheck.h"
#include "platform/SqlStatement.h"
#include "tests/finance/FinanceFixture.h"

#include <gtest/gtest.h>

using namespace finance;
using platform::Money;

namespace {

QDate d(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

struct LineCase {
    const char* name;
    CheckFees fees;
    Money amount;
    const char* statementDate;
    int stan;
    const char* validTo;
    const char* insuranceTo;
    Money nationalBalance;
    int bankDays;
    const char* from; // expected period
    const char* to;
    int ubezp;
    int zatw;
};

TEST(CheckLine, EdgeTable)
{
    const QDate today = d("2012-02-10");
    const CheckFees fees300{300, 150};
    const CheckFees fees400{400, 150};
    const CheckFees noRelv{std::nullopt, 150};
    const CheckFees noEntry{400, std::nullopt};
    const LineCase cases[] = {
        // 150 is both the entry fee and half the fee: the end moves to the start, then six months on.
        {"entry and half fee", fees300, Money::fromZloty(150), "2012-01-05", 1, "2011-12-31", "2012-12-31", {}, 60,
         "2012-01-01", "2012-06-30", 1, 1},
        // 300 is the fee and half the fee plus entry: the month after the statement's, for a year.
        {"fee and half plus entry", fees300, Money::fromZloty(300), "2012-03-15", 1, "2011-12-31", "2013-12-31", {}, 60,
         "2012-04-01", "2013-03-31", 1, 1},
        {"yearly fee", fees400, Money::fromZloty(400), "2012-01-10", 1, "2011-12-31", "2013-12-31", {}, 60,
         "2012-01-01", "2012-12-31", 1, 1},
        {"fee plus entry", fees400, Money::fromZloty(550), "2012-03-15", 1, "2011-12-31", "2013-12-31", {}, 60,
         "2012-04-01", "2013-03-31", 1, 1},
        // A candidate's period starts next month (from today) but is stored as no date.
        {"candidate", fees400, Money::fromZloty(400), "2012-02-01", 9, "", "2012-12-31", {}, 60, "2002-12-31",
         "2002-12-31", 1, 1},
        {"no regional fee", fees400, Money::fromZloty(123), "2012-01-10", 1, "2011-12-31", "2013-12-31",
         Money::fromZloty(500), 60, "2011-12-31", "2011-12-31", 0, 0},
        {"national balance 160.00", fees400, Money::fromZloty(400), "2012-01-10", 1, "2011-12-31", "2011-06-30",
         Money::fromCents(16000), 60, "2012-01-01", "2012-12-31", 1, 1},
        {"national balance 159.99", fees400, Money::fromZloty(400), "2012-01-10", 1, "2011-12-31", "2011-06-30",
         Money::fromCents(15999), 60, "2012-01-01", "2012-12-31", 0, 0},
        {"insurance ends on the start", fees400, Money::fromZloty(400), "2012-01-10", 1, "2011-12-31", "2012-01-01",
         {}, 60, "2012-01-01", "2012-12-31", 0, 0},
        {"BANK_DAYS away", fees400, Money::fromZloty(400), "2012-03-01", 1, "2011-12-31", "2013-12-31", {}, 60,
         "2012-01-01", "2012-12-31", 1, 0},
        {"one day less", fees400, Money::fromZloty(400), "2012-02-29", 1, "2011-12-31", "2013-12-31", {}, 60,
         "2012-01-01", "2012-12-31", 1, 1},
        {"before the start counts too", fees400, Money::fromZloty(400), "2011-11-03", 1, "2011-12-31", "2013-12-31", {},
         60, "2012-01-01", "2012-12-31", 1, 1},
        {"suspended", fees400, Money::fromZloty(400), "2012-01-10", 2, "2011-12-31", "2013-12-31", {}, 60, "2012-01-01",
         "2012-12-31", 1, 0},
        {"state 10", fees400, Money::fromZloty(400), "2012-01-10", 10, "2011-12-31", "2013-12-31", {}, 60, "2012-01-01",
         "2012-12-31", 1, 1},
        // Half an odd fee is rounded down: 301 / 2 = 150.
        {"half an odd fee", {301, 100}, Money::fromZloty(150), "2012-01-10", 1, "2011-12-31", "2013-12-31", {}, 60,
         "2012-01-01", "2012-06-30", 1, 1},
        {"fractional amount", fees400, Money::fromCents(40001), "2012-01-10", 1, "2011-12-31", "2013-12-31", {}, 60,
         "2011-12-31", "2011-12-31", 0, 0},
        // Without a validity end a member's fee has no start: no period and no approval.
        {"no validity end", fees400, Money::fromZloty(400), "2012-01-10", 1, "", "2013-12-31", {}, 60, "", "", 0, 0},
        // A fee the year's table lacks is no amount: no sum with it matches. Without the regional
        // fee the entry fee alone keeps its one-day period, and the fee is left to the clerk.
        {"no regional fee: the entry fee", noRelv, Money::fromZloty(150), "2012-01-10", 1, "2011-12-31", "2013-12-31",
         {}, 60, "2012-01-01", "2012-01-01", 1, 1},
        {"no regional fee: 400", noRelv, Money::fromZloty(400), "2012-01-10", 1, "2011-12-31", "2013-12-31", {}, 60,
         "2011-12-31", "2011-12-31", 0, 0},
        // Without the entry fee a yearly fee runs from the day after the validity end.
        {"no entry fee: 400", noEntry, Money::fromZloty(400), "2012-03-15", 1, "2011-12-31", "2013-12-31", {}, 90,
         "2012-01-01", "2012-12-31", 1, 1},
        {"no entry fee: half", noEntry, Money::fromZloty(200), "2012-01-10", 1, "2011-12-31", "2013-12-31", {}, 60,
         "2012-01-01", "2012-06-30", 1, 1},
        {"no fees at all", CheckFees{}, Money::fromZloty(150), "2012-01-10", 1, "2011-12-31", "2013-12-31", {}, 60,
         "2011-12-31", "2011-12-31", 0, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckedMember member{QStringLiteral("MAP/0001"), c.stan, d(c.validTo), d(c.insuranceTo), c.nationalBalance};
        const CheckedState s = CheckLine({c.amount, d(c.statementDate)}, member, c.fees, today, c.bankDays);
        EXPECT_EQ(s.nrIdent, QStringLiteral("MAP/0001"));
        EXPECT_EQ(s.periodFrom, d(c.from));
        EXPECT_EQ(s.periodTo, d(c.to));
        EXPECT_EQ(s.ubezp, c.ubezp);
        EXPECT_EQ(s.zatw, c.zatw);
    }
}

TEST(CheckLines, RegionalChecksTheListedLinesInOneGo)
{
    fintest::OfficeDb db(Office::Regional);
    db.exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = '11', DATAWAZNOSCI = '2011-12-31', "
                           "DATAWAZNOSCI_UBEZP = '2013-12-31' WHERE WRK_ID = 1"));
    db.exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = '22', DATAWAZNOSCI = '2011-12-31' WHERE WRK_ID = 2"));
    db.exec(QStringLiteral("UPDATE SALDO_NARV SET KWOTA = 200 WHERE WRK_ID = 2"));
    const char* lines[] = {
        // paid to member 1, a yearly fee
        "INSERT INTO WPL_BANK (ID, DATA, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR) VALUES (1, '2012-01-10', '11', 400, 0, 0, 0)",
        // allocated already: checked again, the mark stays
        "INSERT INTO WPL_BANK (ID, DATA, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR) VALUES (2, '2012-01-10', '11', 400, 0, 1, 0)",
        // member 2 (struck off) insured by his national balance, never approved
        "INSERT INTO WPL_BANK (ID, DATA, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR) VALUES (3, '2012-01-10', '22', 400, 1, 0, 0)",
        // no member: nothing changes
        "INSERT INTO WPL_BANK (ID, DATA, KONTO, KWOTA, NR_IDENT, ZATW, PRZYDZ, ID_BUFOR) VALUES (4, '2012-01-10', '99', 400, 'X', 1, 0, 0)",
        // in another buffer: not listed, not checked
        "INSERT INTO WPL_BANK (ID, DATA, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR) VALUES (5, '2012-01-10', '11', 400, 0, 0, 7)",
    };
    for (const char* sql : lines)
        db.exec(QString::fromLatin1(sql));

    const auto listed = platform::SqlStatement::text(QStringLiteral("WPL_BANK.ID_BUFOR = ")).bind(0);
    const CheckOutcome outcome = CheckRegionalLines(db.tx(), listed, {400, 150}, d("2012-02-10"), 60);
    EXPECT_EQ(outcome.matched, 3);
    EXPECT_EQ(outcome.changed, 3);
    const auto row = [&](int id) {
        return db.value(QStringLiteral("SELECT COALESCE(NR_IDENT, '') || '|' || COALESCE(CAST(CAST(OKRES_OD AS DATE) AS VARCHAR(10)), '') "
                                       "|| '|' || COALESCE(CAST(CAST(OKRES_DO AS DATE) AS VARCHAR(10)), '') || '|' || "
                                       "COALESCE(UBEZP, -1) || '|' || ZATW || '|' || PRZYDZ FROM WPL_BANK WHERE ID = %1")
                            .arg(id))
            .toString();
    };
    EXPECT_EQ(row(1), QStringLiteral("MAP/0001|2012-01-01|2012-12-31|1|1|0"));
    EXPECT_EQ(row(2), QStringLiteral("MAP/0001|2012-01-01|2012-12-31|1|1|1"));
    EXPECT_EQ(row(3), QStringLiteral("MAP/0002|2012-01-01|2012-12-31|1|0|0"));
    EXPECT_EQ(row(4), QStringLiteral("X|||-1|1|0"));
    EXPECT_EQ(row(5), QStringLiteral("|||-1|0|0"));

    // A second check finds nothing to change.
    EXPECT_EQ(CheckRegionalLines(db.tx(), listed, {400, 150}, d("2012-02-10"), 60).changed, 0);
    // A failing check leaves nothing of itself.
    db.exec(QStringLiteral("UPDATE WPL_BANK SET ZATW = 0 WHERE ID = 1"));
    const auto broken = platform::SqlStatement::text(QStringLiteral("NO_SUCH_COLUMN = 1"));
    EXPECT_THROW(CheckRegionalLines(db.tx(), broken, {400, 150}, d("2012-02-10"), 60), platform::DbError);
    EXPECT_EQ(db.value(QStringLiteral("SELECT ZATW FROM WPL_BANK WHERE ID = 1")).toInt(), 0);
    EXPECT_FALSE(db.tx().inTransaction());
}

TEST(CheckLines, NationalMatchesByAccountAndApproves)
{
    fintest::OfficeDb db(Office::National);
    db.exec(QStringLiteral("update workers set konto_kr = '55' where wrk_id = 1"));
    db.exec(QStringLiteral("insert into wpl_bank (id, data, konto, kwota, zatw, przydz) values "
                           "(1, '2012-01-10', '55', 150, 0, 0), (2, '2012-01-10', '66', 150, 0, 0), "
                           "(3, '2012-01-10', '66', 150, 0, 0)"));
    db.exec(QStringLiteral("update wpl_bank set nr_ident = 'MAP/0003' where id = 3"));
    CheckNationalLines(db.tx());
    EXPECT_EQ(db.value(QStringLiteral("select nr_ident || '|' || zatw from wpl_bank where id = 1")).toString(),
              QStringLiteral("MAP/0001|1"));
    EXPECT_EQ(db.value(QStringLiteral("select coalesce(nr_ident, '') || '|' || zatw from wpl_bank where id = 2")).toString(),
              QStringLiteral("|0"));
    EXPECT_EQ(db.value(QStringLiteral("select nr_ident || '|' || zatw from wpl_bank where id = 3")).toString(),
              QStringLiteral("MAP/0003|1"));
}

} // namespace
