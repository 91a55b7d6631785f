// The cash report: its conditions with bound values, the totals and the window's searches.

#include "finance/CashReportLogic.h"
#include "finance/TfmRaportKasowy.h"

#include "platform/AmountRange.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "tests/finance/FinanceFixture.h"
#include "tests/support/LibreOffice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using finance::CashReportCriteria;
using platform::Money;

namespace {

// Today's date for the windows under test, handed to them through their clock, and the day the
// default criteria ask for. The seeded payments lie on, just before and just after it, so moving
// it changes the ids and totals expected below.
const QDate Day(2030, 5, 31);

class CashReportTest : public ::testing::Test {
protected:
    // Payments 303 to 306 miss the default search, each for its own reason: 303 is paid at
    // midnight of the next day, 304 carries a statement number instead of KASA, 305 has VALID '0',
    // and 306 is of kind 10 and a day early. The 999 of 305 would stand out in a total it slipped
    // into.
    void SetUp() override
    {
        // The surnames hold an apostrophe, Polish letters, a percent sign and an underscore, the
        // characters a quoted literal or a LIKE pattern can misread. The apostrophe is doubled for
        // the SQL text; the stored name has one.
        const char* seed[] = {
            "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (11, 'MAP/0011', '0011', 'O''Brien', 'Sean', 1)",
            "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (12, 'MAP/0012', '0012', 'Łukasiewicz', 'Ignacy', 1)",
            "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (13, 'MAP/0013', '0013', 'Pro%cent', 'Ala', 1)",
            "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (14, 'MAP/0014', '0014', 'Pod_kreslnik', 'Ola', 1)",
            // Onto the balance at the cash desk: the last day at 23:59 counts, the next day does not.
            "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, RODZAJ, DOSTEP, VALID, DW, WYCIAG) VALUES (301, 11, '2030-05-31 23:59:00', 100.50, 9, '1', '1', '0', 'KASA')",
            "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, RODZAJ, DOSTEP, VALID, DW, WYCIAG) VALUES (302, 12, '2030-05-31 08:00:00', 20, 9, '1', '1', '0', 'KASA')",
            "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, RODZAJ, DOSTEP, VALID, DW, WYCIAG) VALUES (303, 13, '2030-06-01 00:00:00', 7, 9, '1', '1', '0', 'KASA')",
            "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, RODZAJ, DOSTEP, VALID, DW, WYCIAG) VALUES (304, 14, '2030-05-31 10:00:00', 9, 9, '1', '1', '0', '2030-05-31/1')",
            "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, RODZAJ, DOSTEP, VALID, DW, WYCIAG) VALUES (305, 11, '2030-05-31 11:00:00', 999, 9, '1', '0', '0', 'KASA')",
            // A payment out of the balance counts by its absolute value.
            "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, RODZAJ, DOSTEP, VALID, DW, WYCIAG) VALUES (306, 12, '2030-05-30 12:00:00', -30, 10, '1', '1', '0', NULL)",
            "INSERT INTO NR_KP_WPLATY (NR, ID_WPLATY) VALUES (77, 301)",
        };
        // The literals contain Ł, so they are decoded as UTF-8 before they reach the database.
        for (const char* sql : seed)
            db.exec(QString::fromUtf8(sql));
    }

    // A range of a single day, with the remaining fields as the constructor leaves them. Those
    // stand for kind 9 paid at the cash desk, which is why the plain defaults find 301 and 302.
    CashReportCriteria defaults() const
    {
        CashReportCriteria c;
        c.firstDay = c.lastDay = c.statement = Day;
        return c;
    }
    // The ids found, ascending.
    QList<int> ids(const CashReportCriteria& c)
    {
        // The condition text is appended straight after 1 = 1, so it has to continue that clause
        // by itself. The left join keeps a payment whose worker row is missing, and the order by
        // id lets the tests compare plain lists.
        const auto conditions = finance::BuildCashReportConditions(c, db.connection().dialect());
        platform::SqlStatement s = platform::SqlStatement::text(
            QStringLiteral("SELECT WP.ID FROM WPLATY WP LEFT JOIN WORKERS W ON WP.WRK_ID = W.WRK_ID WHERE 1 = 1"));
        s.append(conditions.where).append(QStringLiteral(" ORDER BY WP.ID"));
        QList<int> out;
        for (platform::Query rows(db.connection().defaultTransaction(), s); rows.next();)
            out << rows.value(0).toInt();
        return out;
    }

    // Built before SetUp runs, which already needs the open register for its inserts.
    fintest::OfficeDb db{finance::Office::Regional};
};

TEST_F(CashReportTest, NamesAreFoundLiterally)
{
    // The match ignores case, Ł included: both spellings of łuk find 302. As wildcards, % and _
    // would match 301 and 302 here, so their empty results show that they are taken as plain
    // characters.
    const struct {
        const char* surname;
        QList<int> found;
    } cases[] = {
        {"o'brien", {301}}, {"%", {}}, {"_", {}}, {"łuk", {302}}, {"ŁUK", {302}}, {"", {301, 302}},
    };
    for (const auto& c : cases) {
        CashReportCriteria criteria = defaults();
        criteria.surname = QString::fromUtf8(c.surname);
        EXPECT_EQ(ids(criteria), c.found) << c.surname;
    }
    // The counterpart of the empty results above: with the date bounds and the way of payment
    // lifted, 303 and 304 come within reach, and % and _ find the one surname that contains each
    // of them.
    CashReportCriteria all = defaults();
    all.way = int(finance::PaymentWay::All);
    all.paidFrom = all.paidTo = false;
    all.surname = QStringLiteral("%");
    EXPECT_EQ(ids(all), QList<int>{303});
    all.surname = QStringLiteral("_");
    EXPECT_EQ(ids(all), QList<int>{304});
}

TEST_F(CashReportTest, RangesWaysAndKinds)
{
    CashReportCriteria c = defaults();
    c.paidFrom = false; // "Data wpłaty do:" alone includes the whole last day
    EXPECT_EQ(ids(c), (QList<int>{301, 302}));

    c = defaults();
    // 304 is the valid payment of kind 9 on this day whose WYCIAG holds a statement number, so the
    // way of payment alone swaps the result from 301 and 302 to it.
    c.way = int(finance::PaymentWay::IndividualAccount);
    EXPECT_EQ(ids(c), QList<int>{304});
    c.way = int(finance::PaymentWay::All);
    // With every way allowed, the statement date does the narrowing: 304's WYCIAG begins with
    // 2030-05-31, while KASA holds no date and drops out.
    c.statementDate = true;
    EXPECT_EQ(ids(c), QList<int>{304});

    c = defaults();
    c.kind = 10;
    c.way = int(finance::PaymentWay::All);
    // Payment 306 was made on 30 May, so the range has to start earlier than the default day to
    // reach it.
    c.firstDay = QDate(2030, 5, 1);
    EXPECT_EQ(ids(c), QList<int>{306});

    // Reversed ranges: the message, and the search runs without them.
    c = defaults();
    c.firstDay = QDate(2030, 6, 2);
    c.amountFrom = c.amountTo = true;
    c.lowest = Money::fromZloty(50);
    c.highest = Money::fromZloty(10);
    auto conditions = finance::BuildCashReportConditions(c, db.connection().dialect());
    // Both ranges are reported in one pass, the amounts before the dates; the order of the list is
    // part of the check.
    EXPECT_EQ(conditions.messages, (QStringList{finance::AmountRangeText(), finance::DateRangeText()}));
    // 303, paid on 1 June, appears because the date range is dropped as a whole, not just its
    // reversed start. The kind, the way and the VALID flag still apply, so 304, 305 and 306 stay
    // out.
    EXPECT_EQ(ids(c), (QList<int>{301, 302, 303}));

    c = defaults();
    c.amountFrom = c.amountTo = true;
    // Both bounds are inclusive: 20.00 and 100.50 are exactly the amounts of 302 and 301. Raising
    // the lower one by a cent, to 20.01, then drops 302.
    c.lowest = Money::fromZloty(20);
    c.highest = Money::fromCents(10050);
    EXPECT_EQ(ids(c), (QList<int>{301, 302}));
    c.lowest = Money::fromCents(2001);
    EXPECT_EQ(ids(c), QList<int>{301});
    // The amount bounds still admit 301, so the empty result comes from the kind alone: -1 matches
    // no payment instead of lifting the condition.
    c.kind = -1;
    EXPECT_TRUE(ids(c).isEmpty());
}

TEST_F(CashReportTest, WindowListsAndTotals)
{
    platform::ScriptedUiService ui;
    // Installed before the window exists, so that its messages and opened files reach the scripted
    // service. Locals are destroyed in reverse order, so the window goes first.
    platform::ScopedUiService scoped{ui};
    platform::Dataset& list = (*db.local)[QStringLiteral("IBTRaportKasowy")];
    finance::TfmRaportKasowy window(list, [] { return Day; });
    window.PrepareShow();
    EXPECT_TRUE(window.cbRodzajWplaty->isEnabled());
    window.RunCashReport();
    EXPECT_EQ(list.rowCount(), 2);
    // 100.50 and 20 make 120.50, shown without the trailing zero. Payment 305 would have added
    // 999.
    EXPECT_EQ(window.laSumaVal->text(), QStringLiteral("120,5"));
    EXPECT_EQ(window.lalRekordowVal->text(), QStringLiteral("2"));
    ASSERT_TRUE(list.locate(QStringLiteral("ID"), {301}));
    // The receipt number comes from NR_KP_WPLATY, where only 301 has a row. The kind, stored as 9,
    // is displayed by its name.
    EXPECT_EQ(list.value(QStringLiteral("NR")).toInt(), 77);
    EXPECT_EQ(list.text(QStringLiteral("RODZAJ")), QStringLiteral("wpłata na saldo"));

    // The print: the listed rows and the sum in the template, the clerk's row kept.
    ASSERT_TRUE(list.locate(QStringLiteral("ID"), {302}));
    window.setTemplatePath(QStringLiteral(VOSTRIN_FINANCE_TEMPLATE));
    ui.setOpenUrlResult(true);
    window.bbRaportPrint->click();
    EXPECT_EQ(list.value(QStringLiteral("ID")).toInt(), 302);
    // An assertion, because the next line takes the first entry and an empty list has none.
    ASSERT_EQ(ui.openedUrls().size(), 1u) << ui.lastMessage().toStdString();
    QFile out(ui.openedUrls().front().toLocalFile());
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray filled = out.readAll();
    // Two number formats meet in the print: the sum drops its trailing zero (120,5), while a row's
    // amount keeps two decimals (100,50).
    for (const char* expected : {"Sean", "Ignacy", "120,5", "2030-05-31", "100,50", "77"})
        EXPECT_TRUE(filled.contains(expected)) << expected << "\n" << filled.constData();
    out.close();
    out.remove();

    // No program opens it: the report is kept, and the clerk reads the engine's message and where
    // the report lies.
    ui.setOpenUrlResult(false);
    window.bbRaportPrint->click();
    // The failed attempt is recorded too, and the list still holds the first one, hence two
    // entries with the newest at the back.
    ASSERT_EQ(ui.openedUrls().size(), 2u);
    const QString kept = ui.openedUrls().back().toLocalFile();
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Failed to open report results. Error message: There is no application "
                                               "associated with the given filename extension.\nDokument zapisano w pliku: ")
                                    + QDir::toNativeSeparators(kept));
    QFile::remove(kept);

    // "wypłata z salda" lists every way of payment; the absolute value is summed.
    window.cbRodzaj->setCurrentIndex(10);
    // The position in the list is the kind's number, so index 10 selects the kind of 306. The way
    // of payment has no effect for it, and its box is disabled.
    EXPECT_FALSE(window.cbRodzajWplaty->isEnabled());
    window.dtpDataWplatyOd->setDate(QDate(2030, 5, 1));
    window.RunCashReport();
    // Payment 306 is stored as -30 and enters the sum as 30.
    EXPECT_EQ(window.laSumaVal->text(), QStringLiteral("30"));

    // Reversed dates: the message and a search without them.
    window.dtpDataWplatyOd->setDate(QDate(2030, 7, 1));
    window.RunCashReport();
    EXPECT_EQ(ui.lastMessage(), finance::DateRangeText());
    // The start, 1 July, lies after the end, 31 May. Without the dates, 306 is still the one valid
    // payment of kind 10.
    EXPECT_EQ(window.lalRekordowVal->text(), QStringLiteral("1"));

    // Clearing goes back to kind 9 and also closes the list, so no rows of the last search stay
    // beside a sum of 0.
    window.bbClear->click();
    EXPECT_EQ(window.cbRodzaj->currentIndex(), 9);
    EXPECT_EQ(window.laSumaVal->text(), QStringLiteral("0"));
    EXPECT_FALSE(list.isActive());
}

// The amount bounds take every key typed and read it as every amount box does; a ticked bound that
// holds no amount is refused naming its box, and nothing is searched.
TEST_F(CashReportTest, AmountBoundsReadWhatIsTypedOrRefuseIt)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    platform::Dataset& list = (*db.local)[QStringLiteral("IBTRaportKasowy")];
    finance::TfmRaportKasowy window(list, [] { return Day; });
    window.PrepareShow();
    // A widget has to be visible to take the keyboard focus that typeInto asks for.
    window.show();
    // Sends single keys instead of calling setText, which would bypass the box's own key handling.
    // The text of the previous case is selected and deleted first, and the final check shows that
    // no typed character was swallowed.
    const auto typeInto = [](QLineEdit* box, const QString& typed) {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, typed);
        EXPECT_EQ(box->text(), typed);
    };
    // Dots can group thousands, as in 1.234.567,89, or mark the decimals, as in 100.50. From 20,01
    // the 20.00 of 302 falls out and one payment is left. 12 34 is no valid grouping, and 100 000
    // 000 000 000 is a well-formed amount that is too large, so it gets a message of its own.
    const struct {
        QString from, to; // typed into the ticked bounds
        QString found;    // the number of payments listed; empty: refused
        QString message;
    } cases[] = {
        {QStringLiteral("20,01"), QStringLiteral("1.234.567,89"), QStringLiteral("1"), {}},
        {QStringLiteral("20"), QStringLiteral("100.50"), QStringLiteral("2"), {}},
        {QString(), QStringLiteral("100"), {}, QString::fromUtf8("Pole \"Kwota od\" wymaga kwoty z co najwyżej dwoma miejscami po przecinku!")},
        {QStringLiteral("0"), QStringLiteral("12 34"), {}, QString::fromUtf8("Pole \"Kwota do\" wymaga kwoty z co najwyżej dwoma miejscami po przecinku!")},
        {QStringLiteral("0"), QStringLiteral("100 000 000 000 000"), {}, platform::AmountOutOfRangeText()},
    };
    window.cbKwotaOd->setChecked(true);
    window.cbKwotaDo->setChecked(true);
    for (const auto& c : cases) {
        SCOPED_TRACE((c.from + QStringLiteral(" / ") + c.to).toStdString());
        ui.clearRecords();
        // A marker that no search would write: if it is still there after the click, the count was
        // not refreshed.
        window.lalRekordowVal->setText(QStringLiteral("-"));
        typeInto(window.edKwotaOd, c.from);
        typeInto(window.edKwotaDo, c.to);
        window.bbGenerujRaport->click();
        if (c.found.isEmpty()) {
            EXPECT_EQ(ui.messageTexts(), QStringList{c.message});
            EXPECT_EQ(window.lalRekordowVal->text(), QStringLiteral("-")) << "nothing searched";
        } else {
            EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
            EXPECT_EQ(window.lalRekordowVal->text(), c.found);
        }
    }
    // An unticked bound is no condition, whatever its box holds.
    window.cbKwotaOd->setChecked(false);
    // The boxes still hold 0 and the amount refused last. With the ticks gone that text raises no
    // message, and both payments of the day are listed.
    window.cbKwotaDo->setChecked(false);
    ui.clearRecords();
    window.bbGenerujRaport->click();
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(window.lalRekordowVal->text(), QStringLiteral("2"));
}

TEST(CashReportText, TotalsArePlainNumbers)
{
    // Zero is a bare 0, a trailing zero is cut, and 1234 gets no thousands separator.
    EXPECT_EQ(finance::CashTotalText(Money{}), QStringLiteral("0"));
    EXPECT_EQ(finance::CashTotalText(Money::fromCents(12050)), QStringLiteral("120,5"));
    EXPECT_EQ(finance::CashTotalText(Money::fromZloty(1234)), QStringLiteral("1234"));
}

TEST_F(CashReportTest, PrintedReportReadsRightInLibreOffice)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    platform::Dataset& list = (*db.local)[QStringLiteral("IBTRaportKasowy")];
    finance::TfmRaportKasowy window(list, [] { return Day; });
    window.PrepareShow();
    // Opening the search to every way of payment brings in 304, so the sum becomes 100.50 + 20 + 9
    // = 129.50, printed as 129,5.
    window.cbRodzajWplaty->setCurrentIndex(int(finance::PaymentWay::All));
    window.RunCashReport();
    window.setTemplatePath(QStringLiteral(VOSTRIN_FINANCE_TEMPLATE));
    ui.setOpenUrlResult(true);
    window.bbRaportPrint->click();
    ASSERT_EQ(ui.openedUrls().size(), 1u) << ui.lastMessage().toStdString();
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("raport.rtf"));
    // The copy gets a known name in a directory that is deleted with its object; the printed file
    // itself is removed by hand on the next line.
    ASSERT_TRUE(QFile::copy(ui.openedUrls().front().toLocalFile(), copy));
    QFile::remove(ui.openedUrls().front().toLocalFile());
    // Reading the document through LibreOffice checks what a reader sees, Polish letters included,
    // where the raw bytes of the RTF would show only its encoding.
    const QString text = textLines(convertWithLibreOffice(copy, QStringLiteral("txt:Text (encoded):UTF8"))).join(u'\n');
    for (const char* expected : {"Raport kasowy", "2030-05-31", "wpłata na saldo", "77", "O'Brien", "Sean", "Łukasiewicz",
                                 "Ignacy", "Pod_kreslnik", "100,50 zł", "20,00 zł", "9,00 zł", "SUMA: 129,5 zł"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

} // namespace
