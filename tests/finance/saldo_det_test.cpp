// The payment calculator: its arithmetic, the loads on both back ends and the window's rules.

#include "finance/Fees.h"
#include "finance/SaldoDetLogic.h"
#include "finance/TfmSaldoDet.h"

#include "platform/ScriptedUiService.h"
#include "tests/finance/FinanceFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>
#include <optional>
#include <vector>

using finance::CalculatorValues;
using finance::Office;
using platform::Money;

namespace {

// The text goes through Money::parse rather than through a double, so an expected amount such as
// 0.1 is exact. The parse result is dereferenced without a test, so a literal passed here has to
// be one that Money::parse accepts.
Money zl(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

TEST(SaldoDetLogic, TextToAmountReadsDatabaseTextsExactly)
{
    // A comma and a point both serve as the decimal sign, a space may group thousands, and four
    // decimals as in 150.0000 are read. Blank, unreadable and negative texts all come out as zero,
    // so a caller cannot tell them apart from a real zero by the result.
    const struct {
        const char* text;
        const char* amount;
    } cases[] = {
        {"", "0"}, {"   ", "0"}, {"-12.5", "0"}, {"12,50", "12.5"}, {"12.5", "12.5"},
        {"150.0000", "150"}, {"1 234,56", "1234.56"}, {"abc", "0"}, {"0.1", "0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finance::TextToAmount(QString::fromLatin1(c.text)), zl(c.amount)) << c.text;
    // A null value and a negative one give zero, as their texts do. The double 0.1 + 0.2 is
    // slightly more than 0.3 in binary, so this line holds only as long as the conversion rounds
    // the surplus away.
    EXPECT_EQ(finance::ValueToAmount(QVariant()), Money{});
    EXPECT_EQ(finance::ValueToAmount(QVariant(-3.5)), Money{});
    EXPECT_EQ(finance::ValueToAmount(QVariant(0.1 + 0.2)), zl("0.3"));
}

// The order of clamping matters in the second set of figures: 100 - 150 is -50 on the way, and the
// sum ends at 230. If the partial result were raised to zero first, the same figures would give 0
// + 80 + 150 + 50 = 280.
TEST(SaldoDetLogic, SumsClampOnlyTheResult)
{
    CalculatorValues overpaid;
    overpaid.nadplOk = zl("500");
    overpaid.sklOk = zl("300");
    overpaid.cbSklOk = true;
    EXPECT_EQ(finance::RecalcSums(overpaid).ok, Money{}); // not -200

    CalculatorValues v;
    v.niedopOk = zl("100");
    v.nadplOk = zl("150");
    v.dlugOk = zl("80");
    v.sklOk = zl("300");
    v.sklIIOk = zl("150");
    v.sklWpisowe = zl("50");
    // Fees enter a sum only through their ticks. The 300 in sklOk and the 400 in sklKr have no
    // tick set here, so the expected sums show that an amount alone does not count.
    v.cbSklIIOk = true;
    v.cbSklWpisowe = true;
    v.niedopKr = zl("10");
    v.nadplKr = zl("1");
    v.dlugKr = zl("2");
    v.sklKr = zl("400");
    v.sklOC = zl("99.99");
    v.cbSklOC = true;
    const auto sums = finance::RecalcSums(v);
    EXPECT_EQ(sums.ok, zl("230"));   // 100 - 150 + 80 + 150 + 50
    EXPECT_EQ(sums.kr, zl("110.99")); // 10 - 1 + 2 + 99.99

    // Both conditions are needed for a mark: an amount above zero and the flag. An amount of one
    // grosz is enough, and a ticked zero stays unmarked.
    EXPECT_TRUE(finance::MarkSignFont(zl("0.01"), true));
    EXPECT_FALSE(finance::MarkSignFont(zl("0.01"), false));
    EXPECT_FALSE(finance::MarkSignFont(Money{}, true));
}

// Each TEST_P on this fixture runs once per office, on an OfficeDb built for that office before
// the test body starts. SQL written here has to work on both back ends, or be chosen through
// national().
class SaldoDetDb : public ::testing::TestWithParam<Office> {
protected:
    fintest::OfficeDb db{GetParam()};
    bool national() const { return GetParam() == Office::National; }
    // The central tables carry a RELV_ID beside WRK_ID, and the rows inserted by these tests use
    // '1' there. The regional tables are filled without that column, so the regional run passes an
    // empty text.
    QString chamber() const { return national() ? QStringLiteral("1") : QString(); }
    // Deleting from 2030 onwards, not just 2030 and 2031, leaves 2032 without a row, which the
    // fallback check relies on. The 2031 values are twice those of 2030 (400 and 800, 300 and 600,
    // 120 and 240), so the amount read tells which year it came from.
    void fees()
    {
        const char* tables[] = {"SKLADKI_RELV", "SKLADKI_NARV", "SKLADKI_UBEZP"};
        const int values[] = {400, 300, 120};
        for (int i = 0; i < 3; ++i) {
            db.exec(QStringLiteral("DELETE FROM %1 WHERE ROK >= 2030").arg(QLatin1String(tables[i])));
            db.exec(QStringLiteral("INSERT INTO %1 (ID, ROK, VAL) VALUES (%2, 2030, %3)").arg(QLatin1String(tables[i])).arg(900 + i).arg(values[i]));
            db.exec(QStringLiteral("INSERT INTO %1 (ID, ROK, VAL) VALUES (%2, 2031, %3)").arg(QLatin1String(tables[i])).arg(910 + i).arg(values[i] * 2));
        }
    }
};

TEST_P(SaldoDetDb, MemberFiguresComeFromBothBalances)
{
    // Loading returns an optional, which is why each test asserts it before reading a field: with
    // no balance rows there are no figures at all, which is different from figures of zero.
    auto f = finance::LoadSaldoDetails(db.connection(), national(), 1, chamber(), QDate::currentDate());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->nadplOk, zl("100"));
    EXPECT_EQ(f->nadplKr, zl("100"));

    // A negative balance shows as no overpayment.
    db.exec(QStringLiteral("UPDATE SALDO_NARV SET KWOTA = -25 WHERE WRK_ID = 2"));
    f = finance::LoadSaldoDetails(db.connection(), national(), 2, chamber(), QDate::currentDate());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->nadplKr, Money{});

    // No balance rows: nothing.
    EXPECT_FALSE(finance::LoadSaldoDetails(db.connection(), national(), 3, chamber(), QDate::currentDate()));
}

TEST_P(SaldoDetDb, FeesFollowTheirOwnDates)
{
    fees();
    const QDate y30(2030, 6, 1), y31(2031, 1, 1);
    // The four dates straddle a year's end: the first and last fall in 2030, the middle two in
    // 2031. A fee read at another fee's date would therefore show up as half or double the
    // expected amount wherever the two years differ.
    const auto f = finance::LoadFeesAtDate(db.connection(), national(), y30, y31, y31, y30);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->sklOk, zl("400"));
    EXPECT_EQ(f->sklKr, zl("600"));
    EXPECT_EQ(f->sklOkII, zl("400")); // half of 800
    EXPECT_EQ(f->sklOC, zl("120"));

    // A year without its fee rows is at the latest earlier year's fees.
    const QDate y32(2032, 3, 1);
    const auto later = finance::LoadFeesAtDate(db.connection(), national(), y32, y32, y32, y32);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->sklOk, zl("800"));
    EXPECT_EQ(later->sklKr, zl("600"));
    EXPECT_EQ(later->sklOkII, zl("400"));
    EXPECT_EQ(later->sklOC, zl("240"));
}

// The calculator of either office for a member of a table, on a day of the table's: each "od" and
// each fee is checked against the underpayment the database gives for the same day. Members are
// admitted in 2020 and paid with a period, without one (as "Dodawanie" books a fee), both, and across
// the turn of a year; 2028 has no fee row, so 2027's holds.
TEST_P(SaldoDetDb, NextFeesStartAfterWhatIsPaidOrOwedOnTheDay)
{
    // All the fee tables are emptied first, so that the years and amounts listed below are the
    // only ones the database functions and the calculator can find.
    for (const char* table : {"SKLADKI_RELV", "SKLADKI_NARV", "SKLADKI_UBEZP", "SKLADKI_WPISOWE"})
        db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    const char* const fees[] = {"SKLADKI_RELV (ROK, VAL) VALUES (2026, 400)", "SKLADKI_RELV (ROK, VAL) VALUES (2027, 480)",
                                "SKLADKI_NARV (ROK, VAL) VALUES (2026, 120)", "SKLADKI_NARV (ROK, VAL) VALUES (2027, 132)",
                                "SKLADKI_UBEZP (ROK, VAL) VALUES (2026, 130)", "SKLADKI_WPISOWE (ROK, VAL) VALUES (2026, 300)"};
    for (const char* fee : fees)
        db.exec(QStringLiteral("INSERT INTO %1").arg(QLatin1String(fee)));

    // One payment to book. The national flag chooses between WPLATY_NARV and WPLATY, kind goes
    // into RODZAJ, and the three dates are the day of payment and the two ends of the period
    // covered.
    struct Paid {
        bool national;
        int kind;
        const char* amount;
        const char* paid;
        const char* from; // "2002-12-31": booked without a period
        const char* to;
    };
    struct Member {
        const char* name;
        std::vector<Paid> payments;
        const char* day;
        // Written with exactly two decimals, because the text is compared as it stands with what
        // the database casts to NUMERIC(18,2); "200" would not match "200.00".
        const char* owedOk; // the underpayment of the day
        const char* owedKr;
        const char* fromOk; // the next fees' days and amounts
        const char* feeOk;
        const char* fromKr;
        const char* feeKr;
    };
    // First case: paid to June, so July to December is owed, 6 x 400 / 12 = 200.00 and 6 x 120 /
    // 12 = 60.00. Third: 400 - 200 - 100 leaves 100.00, and 120 - 60 leaves 60.00. Fourth:
    // December 2026 at 400 / 12 = 33.33 plus two months of 2027 at 480 / 12 = 40 makes 113.33, and
    // nationally 10 + 2 x 11 = 32.00. The last case owes nothing, and its next fee starts only
    // after the paid year.
    const Member members[] = {
        {"paid with a period to June", {{false, 2, "400", "2025-07-01", "2025-07-01", "2026-06-30"},
                                        {true, 3, "120", "2025-07-01", "2025-07-01", "2026-06-30"}},
         "2026-12-14", "200.00", "60.00", "2027-01-01", "480.00", "2027-01-01", "132.00"},
        {"the year's fee without a period", {{false, 2, "400", "2026-02-10", "2002-12-31", "2002-12-31"},
                                             {true, 6, "250", "2026-02-10", "2002-12-31", "2002-12-31"}},
         "2026-12-14", "0.00", "0.00", "2027-01-01", "480.00", "2027-01-01", "132.00"},
        {"a period and a fee without one", {{false, 2, "200", "2026-01-05", "2026-01-01", "2026-06-30"},
                                            {false, 2, "100", "2026-08-01", "2002-12-31", "2002-12-31"},
                                            {true, 3, "60", "2026-01-05", "2026-01-01", "2026-06-30"}},
         "2026-12-14", "100.00", "60.00", "2027-01-01", "480.00", "2027-01-01", "132.00"},
        {"across the turn of the year", {{false, 2, "400", "2025-11-20", "2025-12-01", "2026-11-30"},
                                         {true, 3, "120", "2025-11-20", "2025-12-01", "2026-11-30"}},
         "2027-02-15", "113.33", "32.00", "2027-03-01", "480.00", "2027-03-01", "132.00"},
        {"paid ahead", {{false, 2, "480", "2026-12-01", "2027-01-01", "2027-12-31"},
                        {true, 3, "132", "2026-12-01", "2027-01-01", "2027-12-31"}},
         "2026-12-14", "0.00", "0.00", "2028-01-01", "480.00", "2028-01-01", "132.00"},
    };

    // The regional statement comes first and the central one second. Both arguments must take the
    // same placeholders, since the arg calls that follow do not depend on the office.
    const auto sql = [this](const char* local, const char* central) { return QString::fromUtf8(national() ? central : local); };
    int wrkId = 40;
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        // The number is raised before use, so the cases get members 41 to 45. A separate member
        // per case keeps the payments of one from counting in the underpayment of the next.
        ++wrkId;
        if (national()) {
            db.exec(QStringLiteral("insert into workers (wrk_id, relv_id, nr_ident, short_nr, nazwisko, imiona, stan, dataprzyjecia, "
                                   "datawaznosci) values (%1, '1', 'MAP/%1', '%1', 'Nowicki', 'Piotr', 1, '2020-01-01', '2002-12-31')")
                        .arg(wrkId));
            // The national branch books both balances itself, at zero: a member without balance
            // rows would make LoadSaldoDetails return nothing, and the assertion on its result
            // further down would stop the test.
            db.exec(QStringLiteral("insert into saldo (wrk_id, relv_id, kwota) values (%1, '1', 0)").arg(wrkId));
            db.exec(QStringLiteral("insert into saldo_narv (wrk_id, relv_id, kwota) values (%1, '1', 0)").arg(wrkId));
        } else {
            db.exec(QStringLiteral("INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, DATAPRZYJECIA, "
                                   "DATAWAZNOSCI) VALUES (%1, 'MAP/%1', '%1', 'Nowicki', 'Piotr', 1, '2020-01-01', '2002-12-31')")
                        .arg(wrkId));
        }
        for (const Paid& p : m.payments) {
            // Regional payments are the regional office's own, national ones the national office's.
            const QString table = p.national ? QStringLiteral("WPLATY_NARV") : QStringLiteral("WPLATY");
            // QString::arg fills the lowest markers still left, so the order of the calls below is
            // fixed by the numbering. The first call takes %1 and %2, three single calls take %3
            // to %5, and the last one takes %6 to %10. For the regional office %2 and %4 become
            // empty, which removes the RELV_ID column and its value together.
            db.exec(QStringLiteral("INSERT INTO %1 (WRK_ID, %2RODZAJ, KWOTA, DATAWPLATY, OKRES_OD, OKRES_DO, DOSTEP, VALID) "
                                   "VALUES (%3, %4%5, %6, '%7', '%8', '%9', '%10', '1')")
                        .arg(table, national() ? QStringLiteral("RELV_ID, ") : QString())
                        .arg(wrkId)
                        .arg(national() ? QStringLiteral("'1', ") : QString())
                        .arg(p.kind)
                        .arg(QLatin1String(p.amount), QLatin1String(p.paid), QLatin1String(p.from), QLatin1String(p.to),
                             p.national ? QStringLiteral("x") : QStringLiteral("1")));
        }
        const QDate day = QDate::fromString(QLatin1String(m.day), Qt::ISODate);
        // What the payments tab shows for the same day.
        const QString owed = sql("SELECT CAST(CAST(O.RES AS NUMERIC(18,2)) AS VARCHAR(20)) || '|' || "
                                 "CAST(CAST(K.RES AS NUMERIC(18,2)) AS VARCHAR(20)) "
                                 "FROM F_NIEDOPLATA_OKREGOWA_FW(%1, '%2') O, F_NIEDOPLATA_KRAJOWA_FW(%1, '%2') K",
                                 "select f_niedoplata_okregowa_fw(%1, '1', date '%2')::numeric(18,2)::text || '|' || "
                                 "f_niedoplata_krajowa_fw(%1, '1', date '%2')::numeric(18,2)::text")
                                 .arg(wrkId)
                                 .arg(QLatin1String(m.day));
        // This checks the table's expected figures against the database's own functions first. If
        // it fails, the expectation or the seeding is off; if only the later checks fail, the
        // difference lies in the calculator.
        EXPECT_EQ(db.value(owed).toString(), QLatin1String(m.owedOk) + u'|' + QLatin1String(m.owedKr));

        // The day of the case is passed in place of the current date, so the result does not
        // change with the day the test is run.
        const auto f = finance::LoadSaldoDetails(db.connection(), national(), wrkId, chamber(), day);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->niedopOk, zl(m.owedOk));
        EXPECT_EQ(f->niedopKr, zl(m.owedKr));
        EXPECT_EQ(f->odOk, QDate::fromString(QLatin1String(m.fromOk), Qt::ISODate));
        EXPECT_EQ(f->sklOk, zl(m.feeOk));
        // Dividing units by 100 gives cents, so dividing by 200 gives half the fee in cents: 480
        // is 4,800,000 units, which gives 24,000 cents, or 240.00.
        EXPECT_EQ(f->sklOkII, Money::fromCents(zl(m.feeOk).units() / 200));
        EXPECT_EQ(f->odKr, QDate::fromString(QLatin1String(m.fromKr), Qt::ISODate));
        EXPECT_EQ(f->sklKr, zl(m.feeKr));
        // Never a month both owed and asked for: a member who owes is asked from the month after the day's.
        const QDate nextMonth = QDate(day.year(), day.month(), 1).addMonths(1);
        EXPECT_GE(f->odOk, nextMonth);
        EXPECT_GE(f->odKr, nextMonth);
    }
}

// The TEST_P bodies run only through this instantiation, including the entry fee test further
// down. Another office would have to be added to this list to be covered.
INSTANTIATE_TEST_SUITE_P(Offices, SaldoDetDb, ::testing::Values(Office::Regional, Office::National), fintest::officeName);

// The context's callbacks capture the fixture and read its fields at the moment they are called. A
// test can therefore change workDate, today, member or wrongBackEnd after SetUp, and the window
// sees the new value at its next load.
class SaldoDetWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        finance::SaldoDetContext context;
        // The database is a regional one, so false is the matching answer. Setting the flag makes
        // the window send the central office's statements to it, which is how the failing load is
        // produced.
        context.national = [this] { return wrongBackEnd; };
        context.connection = [this] { return &db.connection(); };
        context.workDate = [this] { return workDate; };
        // An invalid QDate, the default, stands for the system's day. A test that depends on a
        // particular day must set today as well as workDate, because the two callbacks answer
        // independently.
        context.today = [this] { return today.isValid() ? today : QDate::currentDate(); };
        context.member = [this] { return member; };
        context.memberDay = [this](const QDate& day) { memberDays << day; };
        window = std::make_unique<finance::TfmSaldoDet>(context);
    }
    static QString text(QLineEdit* box) { return box->text(); }
    static bool bold(QLineEdit* box) { return box->font().bold(); }

    fintest::OfficeDb db{Office::Regional};
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    // Null in the tests of the general calculation. Otherwise it points at a dataset owned by db,
    // and that dataset has to be positioned on the member before the window is shown.
    const platform::Dataset* member = nullptr;
    QDate workDate{2030, 5, 17};
    QDate today; // the calendar's day; the system's when not set
    QList<QDate> memberDays; // told to the payments tab
    bool wrongBackEnd = false;
    // Declared last so that it is destroyed first: its callbacks reach into db and the other
    // fields, which have to outlive it. In the same way ui stands before scoped, which refers to
    // it.
    std::unique_ptr<finance::TfmSaldoDet> window;
};

TEST_F(SaldoDetWindow, TicksAndValuesSetInCodeKeepSumsAndFonts)
{
    // Member 0 selects the general calculation. It is set before PrepareShow, which fills the
    // boxes and dates for the chosen mode; here the work date of 17 May 2030 becomes 1 May.
    window->SetCalculatorMember(0, QString(), 0);
    window->PrepareShow();
    EXPECT_TRUE(window->cbSklOk->isChecked());
    EXPECT_FALSE(window->cbSklIIOk->isChecked());
    EXPECT_EQ(window->dtpDataSklOk->date(), QDate(2030, 5, 1));

    // Setting an amount in code must recalculate as typing does. The 300 appears in the sum at
    // once because its box is ticked, while the 150 set next changes neither the sum nor its own
    // font.
    finance::TfmSaldoDet::setAmount(window->edSklOk, zl("300"));
    finance::TfmSaldoDet::setAmount(window->edSklIIOk, zl("150"));
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edSumaOk), zl("300"));
    EXPECT_TRUE(bold(window->edSklOk));
    EXPECT_FALSE(bold(window->edSklIIOk));

    window->cbSklIIOk->setChecked(true); // the half-year fee replaces the yearly one
    EXPECT_FALSE(window->cbSklOk->isChecked());
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edSumaOk), zl("150"));
    EXPECT_FALSE(bold(window->edSklOk));
    window->cbSklOk->setChecked(true);
    EXPECT_FALSE(window->cbSklIIOk->isChecked());

    // The yearly fee has just been ticked again, so the sum would be 300 - 500 = -200 and is shown
    // as zero. The overpayment is still bold, since the font follows the box's own amount and not
    // the sum.
    finance::TfmSaldoDet::setAmount(window->edNadplOk, zl("500"));
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edSumaOk), Money{});
    EXPECT_TRUE(bold(window->edNadplOk));

    // A chosen date moves to the first day of its month; the fees wait for "Przelicz".
    const QString fee = text(window->edSklKr);
    window->dtpDataSklKr->setDate(QDate(2031, 3, 15));
    EXPECT_EQ(window->dtpDataSklKr->date(), QDate(2031, 3, 1));
    EXPECT_EQ(text(window->edSklKr), fee);
}

// The calculator's boxes take every key typed and read it as every amount box does; a box that
// holds no amount leaves the sums empty, never counted as nothing.
TEST_F(SaldoDetWindow, TypedAmountsAreReadWholeOrLeaveTheSumsEmpty)
{
    window->SetCalculatorMember(0, QString(), 0);
    window->PrepareShow();
    window->show();
    // The sum already holds the ticked fee, so each case is checked as this starting amount plus
    // what was typed, and the test does not depend on the seeded fee.
    const Money before = finance::TfmSaldoDet::amountOf(window->edSumaOk);
    const struct {
        const char* typed;
        // An empty box and an unreadable one differ: the empty text adds zero and keeps the sums,
        // while nullopt expects both sums to be blank. Points may group thousands before a decimal
        // comma and a trailing currency sign is accepted, but a comma before a point, scattered
        // spaces and three decimals are refused.
        std::optional<Money> added; // nothing: the sums are empty
    } cases[] = {
        {"1.234.567,89", zl("1234567.89")}, {"12,5 zł", zl("12.5")}, {"", Money{}},
        {"1,234.56", std::nullopt},         {"1 2 3,4", std::nullopt}, {"12,345", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* box = window->edNiedopOk;
        box->setFocus();
        // The previous case's text is removed with keys as well, so that each case starts from an
        // empty box and the comparison below sees only its own characters.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            // The char overload of keyClick cannot carry "ł", which lies outside Latin-1, so such
            // a character is sent as the text of an event with an unknown key.
            if (ch.unicode() < 128)
                QTest::keyClick(box, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        EXPECT_EQ(box->text(), QString::fromUtf8(c.typed));
        if (c.added) {
            EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edSumaOk), before + *c.added);
            EXPECT_FALSE(text(window->edSumaKr).isEmpty());
        } else {
            // The unreadable box belongs to the regional side, yet the national sum is blanked
            // too. The next readable case has to bring both back, which the other branch checks.
            EXPECT_EQ(text(window->edSumaOk), QString());
            EXPECT_EQ(text(window->edSumaKr), QString());
        }
    }
}

TEST_F(SaldoDetWindow, MemberModeLoadsHisDatesAndKeepsTheEntryTick)
{
    // The two validity dates differ so that each fee's date can be traced to its own column. The
    // expected dates agree with taking the day after and moving to the start of its month: 15
    // March 2013 gives 1 March 2013, and 31 December 2002 gives 1 January 2003.
    db.exec(QStringLiteral("UPDATE WORKERS SET DATAWAZNOSCI = '2013-03-15', DATAWAZNOSCI_UBEZP = '2002-12-31' WHERE WRK_ID = 1"));
    platform::Dataset& workers = (*db.local)[QStringLiteral("IBTWorkers")];
    fibtest::openWithMasters(workers);
    ASSERT_TRUE(workers.locate(QStringLiteral("WRK_ID"), {1}));
    member = &workers;

    // The tick and the debt are both set before the showing, to tell apart what it keeps from what
    // it resets: the entry tick survives, though its box is disabled, and the typed 70 goes back
    // to zero.
    window->cbSklWpisowe->setChecked(true);
    finance::TfmSaldoDet::setAmount(window->edDlugOk, zl("70"));
    window->SetCalculatorMember(1, QStringLiteral("1"), 1);
    window->PrepareShow();
    EXPECT_EQ(window->dtpDataSklOk->date(), QDate(2013, 3, 1));
    EXPECT_EQ(window->dtpDataSklOC->date(), QDate(2003, 1, 1));
    EXPECT_FALSE(window->dtpDataSklOk->isEnabled());
    EXPECT_EQ(text(window->edDlugOk), Money{}.format()); // a showing resets typed debts
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edNadplOk), zl("100"));
    EXPECT_FALSE(window->cbSklWpisowe->isEnabled());
    EXPECT_TRUE(window->cbSklWpisowe->isChecked());
    EXPECT_TRUE(ui.messages().empty());
}

// A member paid to the end of a month five months back owes this month and the five before it;
// the next fees run from the month after this one, at the fee of the year they start in, so that
// no month is both in the underpayment and in "Kolejna składka ... od".
TEST_F(SaldoDetWindow, AMemberPaidToMidYearIsNotAskedForAMonthTwice)
{
    workDate = QDate::currentDate(); // the day the database's underpayment counts to
    // For a work date of 14 December 2026 this steps back to 1 July and then to 30 June 2026,
    // leaving July to December unpaid. Starting from the first of the month avoids the day being
    // shortened in months of different length.
    const QDate paidTo = QDate(workDate.year(), workDate.month(), 1).addMonths(-5).addDays(-1);
    const QDate nextMonth = QDate(workDate.year(), workDate.month(), 1).addMonths(1);
    const QString to = paidTo.toString(Qt::ISODate);
    // The day is added before the year is taken off. From 28 February 2029 that gives 1 March
    // 2028; the other way round it would give 29 February 2028, and the period would not start
    // with a month.
    const QString from = paidTo.addDays(1).addYears(-1).toString(Qt::ISODate);
    db.exec(QStringLiteral("UPDATE WORKERS SET DATAPRZYJECIA = '2020-01-01', DATAWAZNOSCI = '%1', "
                           "DATAWAZNOSCI_UBEZP = '%1' WHERE WRK_ID = 1").arg(to));
    db.exec(QStringLiteral("INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
                           "VALUES (105, 1, '%1', 400, '%1', '%2', 2, '1', '1')").arg(from, to));
    db.exec(QStringLiteral("INSERT INTO WPLATY_NARV (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
                           "VALUES (106, 1, '%1', 120, '%1', '%2', 3, 'x', '1')").arg(from, to));
    const auto fee = [this](const char* table, int year) {
        // GetFeeForYear looks up just the year asked for and gives an empty text when there is no
        // row, which TextToAmount turns into zero. The expected amounts therefore do not fall back
        // to an earlier year.
        return finance::TextToAmount(finance::GetFeeForYear(db.connection(), QLatin1String(table), year));
    };
    const auto sixMonths = [&](const char* table) {
        // this month and the five before it, each at a twelfth of its year's fee, rounded by year
        std::map<int, int> months;
        for (QDate m = paidTo.addDays(1); m <= workDate; m = m.addMonths(1))
            ++months[m.year()];
        Money due;
        // Units divided by 100 are cents, and adding 6 before dividing by 12 rounds to the nearest
        // cent. Four months of a 400 fee give (160000 + 6) / 12 = 13333, or 133.33. When the six
        // months cross a year's end, each part is rounded separately before they are added.
        for (const auto& [year, n] : months)
            due += Money::fromCents((fee(table, year).units() / 100 * n + 6) / 12);
        return due;
    };
    platform::Dataset& workers = (*db.local)[QStringLiteral("IBTWorkers")];
    fibtest::openWithMasters(workers);
    ASSERT_TRUE(workers.locate(QStringLiteral("WRK_ID"), {1}));
    member = &workers;

    window->SetCalculatorMember(1, QStringLiteral("1"), 1);
    window->PrepareShow();
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edNiedopOk), sixMonths("skladki_relv"));
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edNiedopKr), sixMonths("skladki_narv"));
    EXPECT_EQ(window->dtpDataSklOk->date(), nextMonth);
    EXPECT_EQ(window->dtpDataSklIIOk->date(), nextMonth);
    EXPECT_EQ(window->dtpDataSklKr->date(), nextMonth);
    EXPECT_EQ(window->dtpDataSklOC->date(), paidTo.addDays(1)); // insurance is not in the underpayment
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edSklOk), fee("skladki_relv", nextMonth.year()));
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edSklKr), fee("skladki_narv", nextMonth.year()));
    EXPECT_TRUE(ui.messages().empty());

    // Paid up to the end of next year: nothing owed, the fees run from his validity on.
    const QString ahead = QDate(workDate.year() + 1, 12, 31).toString(Qt::ISODate);
    db.exec(QStringLiteral("UPDATE WPLATY SET OKRES_DO = '%1' WHERE ID = 105").arg(ahead));
    db.exec(QStringLiteral("UPDATE WPLATY_NARV SET OKRES_DO = '%1' WHERE ID = 106").arg(ahead));
    db.exec(QStringLiteral("UPDATE WORKERS SET DATAWAZNOSCI = '%1' WHERE WRK_ID = 1").arg(ahead));
    // The UPDATE went past the dataset that member points to, so its row is read again. Otherwise
    // the showing would still work from the old validity date.
    workers.refresh();
    window->PrepareShow();
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edNiedopOk), Money{});
    EXPECT_EQ(window->dtpDataSklOk->date(), QDate(workDate.year() + 2, 1, 1));
    EXPECT_EQ(window->dtpDataSklKr->date(), QDate(workDate.year() + 2, 1, 1));
}

// The program was started on 30 November and the clerk works on after midnight: every figure of a
// load is of the day the load reads, the underpayment and the next fees alike, and "Przelicz" reads
// the day again.
TEST_F(SaldoDetWindow, EveryFigureOfALoadIsOfOneDay)
{
    // The fees from 2026 onwards are replaced with known ones that differ between the two years,
    // so that a month charged at the wrong year's rate changes the total.
    for (const char* table : {"SKLADKI_RELV", "SKLADKI_NARV"})
        db.exec(QStringLiteral("DELETE FROM %1 WHERE ROK >= 2026").arg(QLatin1String(table)));
    for (const char* fee : {"SKLADKI_RELV (ROK, VAL) VALUES (2026, 400)", "SKLADKI_RELV (ROK, VAL) VALUES (2027, 480)",
                            "SKLADKI_NARV (ROK, VAL) VALUES (2026, 120)", "SKLADKI_NARV (ROK, VAL) VALUES (2027, 132)"})
        db.exec(QStringLiteral("INSERT INTO %1").arg(QLatin1String(fee)));
    db.exec(QStringLiteral("UPDATE WORKERS SET DATAPRZYJECIA = '2020-01-01', DATAWAZNOSCI = '2026-11-30' WHERE WRK_ID = 1"));
    db.exec(QStringLiteral("INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
                           "VALUES (107, 1, '2025-12-01', 400, '2025-12-01', '2026-11-30', 2, '1', '1')"));
    db.exec(QStringLiteral("INSERT INTO WPLATY_NARV (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
                           "VALUES (108, 1, '2025-12-01', 120, '2025-12-01', '2026-11-30', 3, 'x', '1')"));
    platform::Dataset& workers = (*db.local)[QStringLiteral("IBTWorkers")];
    fibtest::openWithMasters(workers);
    ASSERT_TRUE(workers.locate(QStringLiteral("WRK_ID"), {1}));
    member = &workers;
    // What the payments tab shows on a day.
    const auto owed = [this](const QDate& day) {
        return db.value(QStringLiteral("SELECT CAST(CAST(O.RES AS NUMERIC(18,2)) AS VARCHAR(20)) || '|' || "
                                       "CAST(CAST(K.RES AS NUMERIC(18,2)) AS VARCHAR(20)) "
                                       "FROM F_NIEDOPLATA_OKREGOWA_FW(1, '%1') O, F_NIEDOPLATA_KRAJOWA_FW(1, '%1') K")
                            .arg(day.toString(Qt::ISODate)))
            .toString();
    };
    // Joins the two boxes in the same two-decimal form as owed returns, so the window and the
    // database functions can be compared as plain texts.
    const auto shown = [this] {
        return finance::TfmSaldoDet::amountOf(window->edNiedopOk).toPlainString(2) + u'|' +
               finance::TfmSaldoDet::amountOf(window->edNiedopKr).toPlainString(2);
    };

    // The two days are set apart on purpose. The member is paid to 30 November, so on the work
    // date nothing would be owed, while on 1 December one month is: 400 / 12 = 33.33 and 120 / 12
    // = 10.00. The expected figures hold only if the load goes by today.
    workDate = QDate(2026, 11, 30);
    today = QDate(2026, 12, 1);
    window->SetCalculatorMember(1, QStringLiteral("1"), 1);
    window->PrepareShow();
    EXPECT_EQ(shown(), QStringLiteral("33.33|10.00"));
    EXPECT_EQ(shown(), owed(today));
    EXPECT_EQ(window->dtpDataSklOk->date(), QDate(2027, 1, 1));
    EXPECT_EQ(window->dtpDataSklKr->date(), QDate(2027, 1, 1));
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edSklOk), zl("480"));
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edSklKr), zl("132"));
    // 33.33 owed for December less the 100 on the balance, and 480 from January: December once.
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window->edSumaOk), zl("413.33"));

    today = QDate(2027, 1, 1);
    // The click reloads without another PrepareShow. On 1 January 2027 the debt is December at the
    // old fee plus January at the new one: 33.33 + 40 = 73.33, and 10 + 11 = 21.00. The next fees
    // move on to February, so January is not asked for twice.
    window->bbCalculate->click();
    EXPECT_EQ(shown(), QStringLiteral("73.33|21.00"));
    EXPECT_EQ(shown(), owed(today));
    EXPECT_EQ(window->dtpDataSklOk->date(), QDate(2027, 2, 1));
    EXPECT_EQ(window->dtpDataSklKr->date(), QDate(2027, 2, 1));
    EXPECT_TRUE(ui.messages().empty());
    // The payments tab is told the day of the showing, and of no general calculation.
    EXPECT_EQ(memberDays, QList<QDate>{QDate(2026, 12, 1)});
    window->SetCalculatorMember(0, QString(), 0);
    window->PrepareShow();
    EXPECT_EQ(memberDays.size(), 1);
}

// Next year's entry fee without its row in the fee table is the latest earlier year's, in both
// offices, and a ticked "Wpisowe" adds it to the sum.
TEST_P(SaldoDetDb, EntryFeeOfAYearWithoutItsRowIsTheLatestEarlierOne)
{
    const int next = QDate::currentDate().year() + 1;
    // Next year's row and this year's are both removed before this year's is written again as 275,
    // so the fallback has exactly one latest earlier row to find, whatever the seed held.
    db.exec(QStringLiteral("DELETE FROM SKLADKI_WPISOWE WHERE ROK >= %1").arg(next - 1));
    db.exec(QStringLiteral("INSERT INTO SKLADKI_WPISOWE (ID, ROK, VAL) VALUES (990, %1, 275)").arg(next - 1));
    // The lookup itself stays exact and returns an empty text for a year without a row. The
    // earlier year's fee is therefore found on the way into the window, which the check on
    // edSklWpisowe covers.
    EXPECT_EQ(finance::GetFeeForYear(db.connection(), QStringLiteral("skladki_wpisowe"), next), QString());
    // Only three callbacks are set. The general calculation shown here does without today, member
    // and memberDay.
    finance::SaldoDetContext context;
    context.national = [this] { return national(); };
    context.connection = [this] { return &db.connection(); };
    context.workDate = [] { return QDate::currentDate(); };
    finance::TfmSaldoDet window(context);
    window.SetCalculatorMember(0, QString(), 0);
    window.PrepareShow();
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window.edSklWpisowe), zl("275"));
    const Money without = finance::TfmSaldoDet::amountOf(window.edSumaOk);
    window.cbSklWpisowe->setChecked(true);
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window.edSumaOk), without + zl("275"));
    // A row of next year is that year's fee.
    db.exec(QStringLiteral("INSERT INTO SKLADKI_WPISOWE (ID, ROK, VAL) VALUES (991, %1, 310)").arg(next));
    window.PrepareShow();
    EXPECT_EQ(finance::TfmSaldoDet::amountOf(window.edSklWpisowe), zl("310"));
}

TEST_F(SaldoDetWindow, ALoadThatFailsIsShownAndKeepsTheFigures)
{
    window->SetCalculatorMember(1, QString(), 2);
    window->PrepareShow();
    const QString overpayment = text(window->edNadplOk);
    ASSERT_EQ(finance::TfmSaldoDet::amountOf(window->edNadplOk), zl("100"));
    // Switched only after a showing that succeeded, so the boxes hold real figures that a failing
    // load could wipe out. The click must leave the 100 in place.
    wrongBackEnd = true; // the central statement on the local database fails
    window->bbCalculate->click();
    EXPECT_EQ(text(window->edNadplOk), overpayment);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.lastMessage().startsWith(QStringLiteral("Nie udało się wczytać danych kalkulatora"))) << ui.lastMessage().toStdString();
    // The wait cursor has to be given back on the failing path too, so its depth returns to zero
    // after the error has been shown.
    EXPECT_EQ(ui.waitCursorDepth(), 0);
}

} // namespace
