// Refunds, returns to a payment buffer and transfers between members: the bookings on both back
// ends, their refusals, failures in the middle that leave nothing behind, the receiver's search,
// and the three dialogs driven through their controls.
#include "finance/Refunds.h"
#include "finance/TfmPrzeksiegowanie.h"
#include "finance/TfmZwrot.h"
#include "finance/TfmZwrotBufor.h"

#include "app/Settings.h"
#include "platform/AmountRange.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "tests/finance/FinanceFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace finance;
using fintest::OfficeDb;

namespace {

// Builds an amount from text with a decimal dot. The text must parse, because the result is
// dereferenced unchecked, so pass only literals or balances as the database helper prints them.
Money money(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Handed to each booking in place of the clock. The transfer test expects this date in DATAWPLATY
// as the text 2025-06-02, so the two change together.
const QDate Today(2025, 6, 2);

// Runs each test once per office. The office parameter decides which back end, payment table and
// balance the helpers of db use, and the tests branch on db.national() where the two differ.
class RefundTest : public ::testing::TestWithParam<Office> {
protected:
    // The member's balance after underpayment, as the dialog opens with it.
    Money lessDue(int wrkId)
    {
        // The national underpayment is a scalar function with a second argument, while the
        // regional one is a procedure read like a table through its RES column. COALESCE turns a
        // null into 0, and value_or below covers a query that gives no value at all.
        const auto due = db.national()
                             ? db.connection().defaultTransaction().queryMoney(
                                   QStringLiteral("select coalesce(drav.f_niedoplata_krajowa_fw(%1, '1'), 0)").arg(wrkId))
                             : db.connection().defaultTransaction().queryMoney(
                                   QStringLiteral("SELECT COALESCE(RES, 0) FROM F_NIEDOPLATA_OKREGOWA_FW(%1)").arg(wrkId));
        // With a balance of 100.00 and an underpayment of 30.00 this gives 70.00, the most a
        // refund may take.
        return money(db.balance(wrkId).toLatin1().constData()) - due.value_or(Money());
    }
    // GetParam is already valid here, since GoogleTest sets the parameter before it constructs the
    // fixture. Each test therefore starts with its own OfficeDb for the right office.
    OfficeDb db{GetParam()};
};

TEST_P(RefundTest, RefundWritesKindEightAndLowersTheBalanceOfTheOffice)
{
    Ledger ledger = db.ledger();
    // The returned id is the key of the new payment row, and the queries below find the row by it.
    // The remark holds a dash and Polish letters, so it also shows that such text comes back
    // unchanged from both back ends.
    const qint64 id = BookRefund(ledger, db.member(1), money("50"), Today, QStringLiteral("zwrot – Łódź"));
    EXPECT_EQ(db.balance(1), QStringLiteral("50.00"));
    // Five columns are joined into one text so that a single comparison covers them all. In
    // standard SQL a null in one of them makes the whole text null, which then fails the
    // comparison.
    const QString row = db.value(QStringLiteral("SELECT RODZAJ || '|' || DW || '|' || VALID || '|' || DOSTEP || '|' || UWAGI "
                                                "FROM %1 WHERE ID = %2")
                                     .arg(db.paymentTable())
                                     .arg(id))
                            .toString();
    // Kind 8 is the refund. DOSTEP depends on the office: x in the national table, 1 in the
    // regional one.
    EXPECT_EQ(row, QStringLiteral("8|0|1|%1|zwrot – Łódź").arg(db.national() ? QStringLiteral("x") : QStringLiteral("1")));
    // A refund is stored with a minus sign: 50 asked for becomes -50.00 in the row, and the
    // balance falls from 100.00 to 50.00.
    EXPECT_EQ(db.amount(QStringLiteral("SELECT KWOTA FROM %1 WHERE ID = %2").arg(db.paymentTable()).arg(id)),
              QStringLiteral("-50.00"));
    // The period start is a fixed date and does not follow the booking date passed in.
    EXPECT_EQ(db.value(QStringLiteral("SELECT OKRES_OD FROM %1 WHERE ID = %2").arg(db.paymentTable()).arg(id)).toDate(),
              QDate(2002, 12, 31));
    if (db.national()) {
        EXPECT_EQ(db.value(QStringLiteral("SELECT RELV_ID FROM WPLATY_NARV WHERE ID = %1").arg(id)).toString(),
                  QStringLiteral("1"));
    }
    // The other office's balance is not touched.
    const QString other = db.national() ? QStringLiteral("SALDO") : QStringLiteral("SALDO_NARV");
    // A national run reads the regional table SALDO here and a regional run reads SALDO_NARV. Both
    // must still hold the starting 100.00.
    EXPECT_EQ(db.amount(QStringLiteral("SELECT KWOTA FROM %1 WHERE WRK_ID = 1").arg(other)), QStringLiteral("100.00"));
}

TEST_P(RefundTest, RefusalsAndAClosedGuardWriteNothing)
{
    // Taken before any booking, because the upper limit is the balance less the underpayment and
    // not the balance itself.
    const Money available = lessDue(1);
    struct Case {
        Money amount;
        QString message;
    };
    // Zero and negative amounts share one message. The last case is one hundredth above the limit;
    // it reaches the other message only while the limit is not negative, as otherwise the amount
    // itself would not be positive.
    const Case cases[] = {
        {Money(), RefundTexts::ZeroAmount()},
        {money("-5"), RefundTexts::ZeroAmount()},
        {available + money("0.01"), RefundTexts::BelowZero()},
    };
    Ledger ledger = db.ledger();
    for (const Case& c : cases) {
        // A try block rather than EXPECT_THROW, because the message has to be compared too. A call
        // that returns normally is recorded as a failure and the loop goes on.
        try {
            BookRefund(ledger, db.member(1), c.amount, Today, {});
            ADD_FAILURE() << c.amount.toPlainString(2).toStdString();
        } catch (const LedgerRefusal& refusal) {
            EXPECT_EQ(refusal.message(), c.message);
        }
    }
    // Switch 0 closes the write guard. The refusal is then ExSynchroDB, a different type from the
    // LedgerRefusal that bad amounts raise.
    db.setSwitch(0);
    EXPECT_THROW(BookRefund(ledger, db.member(1), money("1"), Today, {}), app::ExSynchroDB);
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    // Member 1 starts with three payments, so an unchanged count shows that neither the refusals
    // nor the closed guard left a row.
    EXPECT_EQ(db.payments(1), 3);
    // The whole balance after underpayment may go.
    db.setSwitch(1);
    // The limit itself is allowed, and taking it leaves exactly zero. The check skips the booking
    // when nothing is available, since a zero amount would be refused.
    if (available > Money()) {
        BookRefund(ledger, db.member(1), available, Today, {});
        EXPECT_EQ(lessDue(1), Money());
    }
}

// Without this line the RefundTest cases would have no parameter to run with. officeName supplies
// the suffix that tells the two runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(Offices, RefundTest, ::testing::Values(Office::Regional, Office::National), fintest::officeName);

// ---- regional only: the return to a buffer and the transfer

class RegionalTest : public ::testing::Test {
protected:
    // The bank line as it should reach the buffer: its description, account and date are expected
    // back in OPIS, KONTO and DATA of WPL_BANK.
    StatementLine paymentLine()
    {
        StatementLine line;
        line.date = QDate(2024, 2, 1);
        line.stampDate = line.date;
        line.description = QStringLiteral("składka – wpłata");
        line.account = QStringLiteral("11 2222 3333");
        return line;
    }
    // Counts the whole table without a filter, which works because the tests start with no buffer
    // lines.
    int lines() { return db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK")).toInt(); }
    // A trigger that refuses the rows `condition` picks in `table`.
    void failOn(const QString& table, const QString& condition)
    {
        // The exception and trigger names are fixed, so this can be called only once per test
        // database.
        db.exec(QStringLiteral("CREATE EXCEPTION E_TEST_FAIL 'injected failure'"));
        // Position 99 runs the check after triggers with lower positions, so the condition sees
        // the row as they left it. The condition is pasted in as SQL and refers to the new row as
        // NEW.
        db.exec(QStringLiteral("CREATE TRIGGER TEST_FAIL FOR %1 ACTIVE BEFORE INSERT POSITION 99 AS BEGIN IF (%2) THEN "
                               "EXCEPTION E_TEST_FAIL; END")
                    .arg(table, condition));
    }
    // Shared by the direct calls to ReturnToBuffer and, through account(), by the dialogs.
    YearFees fees{401, 100, 300, 50};
    OfficeDb db{Office::Regional};
};

TEST_F(RegionalTest, ReturnToBufferWritesRefundBalanceAndLineTogether)
{
    Ledger ledger = db.ledger();
    // The amount equals the whole balance of 100.00, which is still allowed; the next test shows
    // 100.01 refused.
    ReturnToBuffer(ledger, db.tx(), fees, db.member(1), money("100"), paymentLine(), 1, Today);
    EXPECT_EQ(db.balance(1), QStringLiteral("0.00"));
    // The refund row is found by its amount. Its remark is a fixed text and not the description of
    // the returned line.
    EXPECT_EQ(db.value(QStringLiteral("SELECT UWAGI || '|' || RODZAJ FROM WPLATY WHERE KWOTA = -100")).toString(),
              QStringLiteral("zwrot do bufora wpłat|8"));
    // The cast drops the time of day so the date compares as plain text. ID_BUFOR is the 1 passed
    // to ReturnToBuffer.
    EXPECT_EQ(db.value(QStringLiteral("SELECT OPIS || '|' || KONTO || '|' || ID_BUFOR || '|' || CAST(DATA AS DATE) FROM WPL_BANK")).toString(),
              QStringLiteral("składka – wpłata|11 2222 3333|1|2024-02-01"));
    // The line carries the amount with a plus sign, while the member's payment row above carries
    // -100.
    EXPECT_EQ(db.amount(QStringLiteral("SELECT KWOTA FROM WPL_BANK")), QStringLiteral("100.00"));
}

TEST_F(RegionalTest, ReturnRefusalsAndAFailedLineLeaveNothing)
{
    Ledger ledger = db.ledger();
    for (const auto& [amount, message] : {std::pair{Money(), RefundTexts::ZeroAmount()},
                                          std::pair{money("100.01"), RefundTexts::BelowZero()}}) {
        try {
            ReturnToBuffer(ledger, db.tx(), fees, db.member(1), amount, paymentLine(), 0, Today);
            ADD_FAILURE();
        } catch (const LedgerRefusal& refusal) {
            EXPECT_EQ(refusal.message(), message);
        }
    }
    // The condition is true for every row, so any insert into WPL_BANK fails. The 40 below passes
    // the amount checks, which leaves the trigger as the reason for the throw.
    failOn(QStringLiteral("WPL_BANK"), QStringLiteral("1 = 1"));
    EXPECT_ANY_THROW(ReturnToBuffer(ledger, db.tx(), fees, db.member(1), money("40"), paymentLine(), 0, Today));
    // An unchanged balance and payment count show that the refund was undone along with the line.
    // Were they written in separate transactions, the member could lose 40 with no buffer line to
    // show for it.
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    EXPECT_EQ(db.payments(1), 3);
    EXPECT_EQ(lines(), 0);
}

TEST_F(RegionalTest, TransferMovesBothBalancesWithRowsNamingEachOther)
{
    Ledger ledger = db.ledger();
    BookTransfer(ledger, {db.member(1), QStringLiteral("MAP/0001")}, {db.member(2), QStringLiteral("MAP/0002")}, money("60"),
                 Today, QStringLiteral("pomyłka"));
    // The giver goes from 100 to 40 and the receiver from 50 to 110.
    EXPECT_EQ(db.balance(1), QStringLiteral("40.00"));
    EXPECT_EQ(db.balance(2), QStringLiteral("110.00"));
    // OD_KOGO names the other side: the giver's row holds the receiver's number, and the
    // receiver's row below holds the giver's. Both rows have kind 7.
    EXPECT_EQ(db.value(QStringLiteral("SELECT OD_KOGO || '|' || RODZAJ || '|' || UWAGI || '|' || CAST(DATAWPLATY AS DATE) FROM WPLATY "
                                      "WHERE WRK_ID = 1 AND KWOTA = -60"))
                  .toString(),
              QStringLiteral("MAP/0002|7|pomyłka|2025-06-02"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT OD_KOGO || '|' || RODZAJ FROM WPLATY WHERE WRK_ID = 2 AND KWOTA = 60")).toString(),
              QStringLiteral("MAP/0001|7"));
    // The giver's stored balance bounds the next one.
    EXPECT_THROW(BookTransfer(ledger, {db.member(1), QStringLiteral("MAP/0001")}, {db.member(2), QStringLiteral("MAP/0002")},
                              money("40.01"), Today, {}),
                 LedgerRefusal);
    // The refused 40.01 was one hundredth more than the 40.00 left, and it changed nothing.
    EXPECT_EQ(db.balance(1), QStringLiteral("40.00"));
}

TEST_F(RegionalTest, TransferFailingAtTheReceiversRowLeavesBothAccountsAsBefore)
{
    // Both rows of a transfer have kind 7, but only the receiver's is positive. The giver's -60
    // passes the trigger and the receiver's 60 is refused, so the failure falls in the middle of
    // the booking.
    failOn(QStringLiteral("WPLATY"), QStringLiteral("NEW.RODZAJ = 7 AND NEW.KWOTA > 0"));
    Ledger ledger = db.ledger();
    EXPECT_ANY_THROW(BookTransfer(ledger, {db.member(1), QStringLiteral("MAP/0001")},
                                  {db.member(2), QStringLiteral("MAP/0002")}, money("60"), Today, {}));
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    EXPECT_EQ(db.balance(2), QStringLiteral("50.00"));
    // The giver keeps his three payments and the receiver still has none, so neither half of the
    // transfer was left behind.
    EXPECT_EQ(db.payments(1), 3);
    EXPECT_EQ(db.payments(2), 0);
}

TEST_F(RegionalTest, TransferChecksInTheDialogsOrder)
{
    const QString none;
    // The preview is the giver's balance after the transfer, worked out by the caller: 100 less 10
    // gives 90, and 100 less 100.01 gives -0.01.
    struct Case {
        bool found;
        const char* typed;
        const char* amount;
        const char* preview;
        const char* receiver;
        QString message;
    };
    // Blank text counts as no receiver even when a member was found before. A negative preview
    // refuses the transfer, while an empty message means it may go ahead.
    const Case cases[] = {
        {false, "0002", "10", "90", "", RefundTexts::NoReceiver()},
        {true, "   ", "10", "90", "MAP/0002", RefundTexts::NoReceiver()},
        {true, "0002", "0", "100", "MAP/0002", RefundTexts::ZeroTransfer()},
        {true, "0002", "100.01", "-0.01", "MAP/0002", RefundTexts::BelowZero()},
        {true, "0001", "10", "90", "MAP/0001", RefundTexts::SamePerson()},
        {true, "0002", "10", "90", "MAP/0002", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransferRefusal(c.found, QString::fromLatin1(c.typed), money(c.amount), money(c.preview),
                                  QStringLiteral("MAP/0001"), QString::fromLatin1(c.receiver)),
                  c.message)
            << c.typed << ' ' << c.amount;
}

TEST_F(RegionalTest, ReceiverSearchIsBoundAndTakesTheFirstBySortNumber)
{
    // This number holds the wildcard characters % and _ as plain text, and its sort number 0000
    // puts the member ahead of the others.
    db.exec(QStringLiteral("INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES "
                           "(4, 'MAP/%_04', '0000', 'O''Brien', 'Ann', 1)"));
    struct Case {
        const char* typed;
        qint64 found;
    };
    // "%_" finds only member 4, because wildcards typed by the clerk are taken literally; "%0"
    // therefore finds no one. "MAP" fits several numbers and gives 4, the lowest sort number, and
    // "map/000" gives 1 before 2. The quoted text is only data, and 0 means that nobody was found.
    const Case cases[] = {
        {"0002", 2}, {"map/000", 1}, {"%_", 4}, {"%0", 0}, {"x' or '1'='1", 0}, {"", 0}, {"MAP", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTransferReceiver(db.tx(), QString::fromLatin1(c.typed)), c.found) << c.typed;
}

// The receiver is found by his number as every list shows it, longer with the search's wildcards
// than the number's column, and by any part of it; a text longer than any number finds no one.
TEST_F(RegionalTest, TheReceiverIsFoundByHisWholeNumber)
{
    db.exec(QStringLiteral("INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES "
                           "(5, 'QEV/BK/0001/24', '0005', 'Żółkiewski', 'Stanisław', 1)"));
    struct Case {
        QString typed;
        qint64 found;
    };
    // Case and surrounding blanks are ignored, and a part of the number is enough. One digit too
    // many finds no one. The last text has 14 times 80, or 1120, characters and must give 0 rather
    // than a database error.
    const Case cases[] = {
        {QStringLiteral("QEV/BK/0001/24"), 5},
        {QStringLiteral(" qev/bk/0001/24\t"), 5},
        {QStringLiteral("BK/0001/2"), 5},
        {QStringLiteral("QEV/BK/0001/245"), 0},
        {QStringLiteral("QEV/BK/0001/24").repeated(80), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTransferReceiver(db.tx(), c.typed), c.found) << c.typed.left(20).toStdString();
}

// ---- the dialogs

class DialogTest : public RegionalTest {
protected:
    // Builds what a dialog is opened with. The balance is read at the moment of the call, so a
    // test that changes it in the database must do so first.
    MemberAccount account(int wrkId)
    {
        MemberAccount a;
        a.office = Office::Regional;
        // A plain pointer into the fixture's database. It stays valid because the dialogs are
        // locals of the test and are destroyed before the fixture.
        a.transaction = &db.tx();
        a.ownAccess = QStringLiteral("1");
        a.member = db.member(wrkId);
        // Expected again as KONTO of the buffer line that the return dialog writes.
        a.virtualAccount = QStringLiteral("99 1111");
        a.balance = money(db.balance(wrkId).toLatin1().constData());
        a.fees = fees;
        a.today = Today;
        return a;
    }
    // Sends real mouse events, so the click goes through the button's own handling instead of
    // calling the dialog's code directly.
    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Records messages and questions and gives the queued answers, so no test waits for a person.
    // It is declared before scoped, which refers to it and must be destroyed first.
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
};

TEST_F(DialogTest, RefundDialogChecksThenBooksAndCloses)
{
    // The 80 is the balance after underpayment that the caller hands in. The stored balance is
    // 100, and the checks below use the smaller figure.
    TfmZwrot dialog(account(1), money("80"));
    dialog.show();
    EXPECT_EQ(dialog.edSaldo->text(), QStringLiteral("80,00 zł"));
    // Empty text and text that is no amount are treated like zero. 80,01 is a valid amount but one
    // hundredth over the limit. No answer is queued, since these attempts should end in a message.
    for (const auto& [typed, message] : {std::pair{"", RefundTexts::ZeroAmount()}, std::pair{"12abc", RefundTexts::ZeroAmount()},
                                         std::pair{"80,01", RefundTexts::BelowZero()}}) {
        dialog.edKwota->setText(QString::fromLatin1(typed));
        click(dialog.bbOk);
        EXPECT_EQ(ui.lastMessage(), message) << typed;
        EXPECT_TRUE(dialog.isVisible());
    }
    dialog.edKwota->setText(QStringLiteral("50"));
    // The remaining amount follows the typed text at once, before OK is pressed: 80 less 50 is 30.
    EXPECT_EQ(dialog.edSaldo->text(), QStringLiteral("30,00 zł"));
    // Answering no leaves the dialog open and the database untouched, so the same amount can be
    // confirmed afterwards.
    ui.queueAnswer(false);
    click(dialog.bbOk);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    ui.queueAnswer(true);
    click(dialog.bbOk);
    EXPECT_EQ(ui.questionTexts().last(), QStringLiteral("Dokonać zwrotu kwoty 50,00 zł?"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The stored balance falls from 100 to 50; the 30 shown in the dialog had the underpayment
    // already taken off.
    EXPECT_EQ(db.balance(1), QStringLiteral("50.00"));
}

TEST_F(DialogTest, ReturnDialogReturnsTheWholeBalanceToTheBasicBuffer)
{
    TfmZwrotBufor dialog;
    PaymentEntry payment;
    payment.paidOn = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
    payment.remarks = QStringLiteral("przelew");
    dialog.Prepare(account(1), payment, {{1, QStringLiteral("Wpłaty nierozpoznane")}});
    dialog.show();
    // The dialog opens set to return the whole balance, so the amount is filled in and locked, and
    // nothing remains.
    EXPECT_FALSE(dialog.edKwota->isEnabled());
    EXPECT_EQ(dialog.edKwota->text(), QStringLiteral("100,00"));
    EXPECT_EQ(dialog.edSaldo->text(), QStringLiteral("0,00 zł"));
    // Part of it, then "całość" again.
    dialog.cbWhole->setChecked(false);
    dialog.edKwota->setText(QStringLiteral("0"));
    click(dialog.bbOk);
    EXPECT_EQ(ui.lastMessage(), RefundTexts::ZeroAmount());
    EXPECT_EQ(lines(), 0);
    // Ticking the box again must replace the typed 0 with the full 100. The final balance of 0.00
    // proves that it did.
    dialog.cbWhole->setChecked(true);
    // The basic buffer makes the choice from the list pointless, so the list is disabled. The line
    // is then stored with ID_BUFOR 0, although buffer 1 was offered.
    dialog.cbPodst->setChecked(true);
    EXPECT_FALSE(dialog.cbBufor->isEnabled());
    ui.queueAnswer(true);
    click(dialog.bbOk);
    EXPECT_EQ(ui.lastMessage(), TfmZwrotBufor::DoneText());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(db.balance(1), QStringLiteral("0.00"));
    // The description comes from the payment's remarks and the account number from the member's
    // virtual account.
    EXPECT_EQ(db.value(QStringLiteral("SELECT OPIS || '|' || KONTO || '|' || ID_BUFOR FROM WPL_BANK")).toString(),
              QStringLiteral("przelew|99 1111|0"));
}

TEST_F(DialogTest, TransferDialogFindsTheReceiverBooksAndStaysOpen)
{
    fibtest::openWithMasters(db.local->operator[](QStringLiteral("DT_STAN")));
    // Captured by reference in the dialog's callback, so it is declared before the dialog and
    // outlives it.
    int refreshed = 0;
    TfmPrzeksiegowanie dialog(*db.local, account(1), QStringLiteral("MAP/0001"), [&] { ++refreshed; });
    dialog.show();
    dialog.edKwota->setText(QStringLiteral("60"));
    click(dialog.bbOk);
    EXPECT_EQ(ui.lastMessage(), RefundTexts::NoReceiver());
    // The giver's own number in small letters still finds him, and the transfer is then refused as
    // going to the same person.
    dialog.edNumer->setText(QStringLiteral("map/0001"));
    // Enter in the number field runs the search; the receiver's fields are checked only after it.
    QTest::keyClick(dialog.edNumer, Qt::Key_Return);
    click(dialog.bbOk);
    EXPECT_EQ(ui.lastMessage(), RefundTexts::SamePerson());
    dialog.edNumer->setText(QStringLiteral("0002"));
    QTest::keyClick(dialog.edNumer, Qt::Key_Return);
    EXPECT_EQ(dialog.receiverId(), 2);
    EXPECT_EQ(dialog.dbNrIdent->text(), QStringLiteral("MAP/0002"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("dbNazwisko"))->text(), QStringLiteral("Nowak"));
    EXPECT_FALSE(dialog.findChild<QLineEdit*>(QStringLiteral("dbStan"))->text().isEmpty());
    ui.queueAnswer(true);
    click(dialog.bbOk);
    // The callback ran once for the one booking; the two refused attempts before it did not count.
    // The dialog stays open, with the amount back at zero and the balance shown as 100 less 60.
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.edKwota->text(), QStringLiteral("0,00"));
    EXPECT_EQ(dialog.edSaldo->text(), QStringLiteral("40,00 zł"));
    EXPECT_EQ(db.balance(2), QStringLiteral("110.00"));
    // The receiver's list shows the new row.
    EXPECT_EQ(db.local->operator[](QStringLiteral("IBTPrzekWpl")).rowCount(), 1);
    // Checked against the balance left by the first transfer: 60 is more than 40. With the opening
    // balance of 100 it would have passed.
    dialog.edKwota->setText(QStringLiteral("60"));
    click(dialog.bbOk);
    EXPECT_EQ(ui.lastMessage(), RefundTexts::BelowZero());
    EXPECT_EQ(db.balance(1), QStringLiteral("40.00"));
}

// The whole number typed and Enter find the receiver; a transfer that would carry his balance past
// the largest amount is refused as too large, nothing of it stored (read by another desk).
TEST_F(DialogTest, TransferFindsTheReceiverByHisWholeNumberAndKeepsHisBalanceInRange)
{
    db.exec(QStringLiteral("INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES "
                           "(5, 'QEV/BK/0001/24', '0005', 'Żółkiewski', 'Stanisław', 1)"));
    // Leaves room for just 0.09 below the largest amount, 99999999999999.99. The statement works
    // whether or not the member already has a balance row.
    db.exec(QStringLiteral("UPDATE OR INSERT INTO SALDO (WRK_ID, KWOTA) VALUES (5, 99999999999999.90) MATCHING (WRK_ID)"));
    fibtest::openWithMasters(db.local->operator[](QStringLiteral("DT_STAN")));
    // A second desk on the same database, so the checks below show what was really stored and not
    // what the dialog's own transaction sees.
    OfficeDb other(db, OfficeDb::OtherDesk{});
    TfmPrzeksiegowanie dialog(*db.local, account(1), QStringLiteral("MAP/0001"), [] {});
    dialog.show();
    dialog.edNumer->setFocus();
    // Typed key by key as a clerk would, so any limit the field puts on its input applies to the
    // number's 14 characters.
    QTest::keyClicks(dialog.edNumer, QStringLiteral("QEV/BK/0001/24"));
    QTest::keyClick(dialog.edNumer, Qt::Key_Return);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(dialog.receiverId(), 5);
    EXPECT_EQ(dialog.dbNrIdent->text(), QStringLiteral("QEV/BK/0001/24"));
    struct Case {
        const char* amount;
        const char* giver;    // member 1's balance afterwards
        const char* receiver; // member 5's
        QString message;
    };
    // The order matters, as the second case starts from the balances the first one left. 0,09
    // fills the receiver up to the largest amount and leaves the giver 99.91; a further 0,01 would
    // pass the limit, so both balances stay.
    const Case cases[] = {
        {"0,09", "99.91", "99999999999999.99", {}},
        {"0,01", "99.91", "99999999999999.99", platform::AmountOutOfRangeText()},
    };
    for (const Case& c : cases) {
        // The list of messages is compared as a whole below, so those of the previous case must go
        // first.
        ui.clearRecords();
        const int rows = other.payments(1) + other.payments(5);
        dialog.edKwota->setText(QString::fromLatin1(c.amount));
        ui.queueAnswer(true);
        click(dialog.bbOk);
        EXPECT_EQ(ui.messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.amount;
        EXPECT_EQ(other.balance(1), QString::fromLatin1(c.giver)) << c.amount;
        EXPECT_EQ(other.balance(5), QString::fromLatin1(c.receiver)) << c.amount;
        // A stored transfer adds two rows, one for each member. A refused one adds none.
        EXPECT_EQ(other.payments(1) + other.payments(5), rows + (c.message.isEmpty() ? 2 : 0)) << c.amount;
    }
}

TEST_F(DialogTest, ClosedWriteGuardKeepsEachDialogOpenWithNothingWritten)
{
    db.setSwitch(0);
    // The expected text is taken from the exception itself, so the test holds whatever its
    // wording.
    const QString guard = app::ExSynchroDB().Message();
    {
        TfmZwrot dialog(account(1), money("80"));
        dialog.show();
        dialog.edKwota->setText(QStringLiteral("10"));
        // The answer is yes and the amount is valid, so the closed guard is the only thing left to
        // stop the booking.
        ui.queueAnswer(true);
        click(dialog.bbOk);
        EXPECT_EQ(ui.lastMessage(), guard);
        EXPECT_TRUE(dialog.isVisible());
    }
    {
        TfmZwrotBufor dialog;
        // No payment data and no buffers are needed. The whole balance is preset, so OK can be
        // pressed without typing an amount.
        dialog.Prepare(account(1), {}, {});
        dialog.show();
        ui.queueAnswer(true);
        click(dialog.bbOk);
        EXPECT_EQ(ui.lastMessage(), guard);
        EXPECT_TRUE(dialog.isVisible());
    }
    {
        TfmPrzeksiegowanie dialog(*db.local, account(1), QStringLiteral("MAP/0001"));
        dialog.show();
        dialog.edNumer->setText(QStringLiteral("0002"));
        QTest::keyClick(dialog.edNumer, Qt::Key_Return);
        dialog.edKwota->setText(QStringLiteral("10"));
        ui.queueAnswer(true);
        click(dialog.bbOk);
        EXPECT_EQ(ui.lastMessage(), guard);
        EXPECT_TRUE(dialog.isVisible());
        // The amount stays as typed, whereas a successful transfer resets it to 0,00, so the clerk
        // can try again.
        EXPECT_EQ(dialog.edKwota->text(), QStringLiteral("10"));
    }
    // Checked once after all three dialogs, so a write by any of them would show here.
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    EXPECT_EQ(db.balance(2), QStringLiteral("50.00"));
    EXPECT_EQ(db.payments(1), 3);
    EXPECT_EQ(lines(), 0);
}

TEST_F(DialogTest, ReturnOfANegativeBalanceIsRefusedLikeZero)
{
    // Must come before account(1), which reads the balance into the dialog's data.
    db.exec(QStringLiteral("UPDATE SALDO SET KWOTA = -20 WHERE WRK_ID = 1"));
    TfmZwrotBufor dialog;
    dialog.Prepare(account(1), {}, {});
    dialog.show();
    click(dialog.bbOk);
    EXPECT_EQ(ui.lastMessage(), RefundTexts::ZeroAmount());
    // The refusal comes before the confirmation question, so the clerk is never asked to confirm
    // an impossible return.
    EXPECT_TRUE(ui.questionTexts().isEmpty());
    EXPECT_EQ(lines(), 0);
}

} // namespace

TEST_F(DialogTest, ARegionalRefundTheDatabaseRefusesShowsTheDatabasesMessage)
{
    db.exec(QStringLiteral("CREATE EXCEPTION E_TEST_REFUND 'Zwrot wstrzymany przez test'"));
    // Only kind 8, the refund, is refused. The text comes from the database itself, so seeing it
    // in the dialog shows that the message is passed on and not replaced by a general one.
    db.exec(QStringLiteral("CREATE TRIGGER TEST_REFUND FOR WPLATY ACTIVE BEFORE INSERT POSITION 99 AS BEGIN "
                           "IF (NEW.RODZAJ = 8) THEN EXCEPTION E_TEST_REFUND; END"));
    TfmZwrot dialog(account(1), money("80"));
    dialog.show();
    dialog.edKwota->setText(QStringLiteral("10"));
    ui.queueAnswer(true);
    click(dialog.bbOk);
    // Compared with contains, so text the database layer may put around the message does not
    // matter.
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("Zwrot wstrzymany przez test"))) << ui.lastMessage().toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
}
