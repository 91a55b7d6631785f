// The payments of a statement line's member in the statement window: booking a line through
// TfmWplAddBank, editing through TfmWplEditBank and cancelling, driven through the window's
// commands on a regional register; the line's remark and period rules.
#include "finance/Allocation.h"
#include "finance/PaymentDialogs.h"
#include "finance/StatementPayments.h"
#include "finance/TfmWplBank.h"

#include "app/Session.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "tests/finance/FinanceFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace finance;

namespace {

TEST(LineRules, RemarksAndPeriod)
{
    // A line paid by hand keeps the words before the sender's account; the automatic allocation
    // keeps the account's tail. Both lose their double quotes.
    struct Case {
        const char* description;
        const char* byHand;
        const char* allocated;
    };
    // The cut is made at a quote standing directly before "z rachunku". In the third row the
    // quotes around "roczna" are merely dropped, giving "Składka roczna " by hand and "z rachunku
    // 1 i reszta" for the allocation. The fourth row has the words without a quote, so both sides
    // keep the full text. The space before the cut stays.
    const Case cases[] = {
        {"Składka 2024 \"z rachunku 12 3456 Jan Kowalski\"", "Składka 2024 ", "z rachunku 12 3456 Jan Kowalski"},
        {"\"Składka za rok 2024\"", "Składka za rok 2024", "Składka za rok 2024"},
        {"Składka \"roczna\" \"z rachunku 1\" i \"reszta\"", "Składka roczna ", "z rachunku 1 i reszta"},
        {"z rachunku bez cudzysłowu", "z rachunku bez cudzysłowu", "z rachunku bez cudzysłowu"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const QString description = QString::fromUtf8(c.description);
        EXPECT_EQ(LineRemarks(description), QString::fromUtf8(c.byHand)) << c.description;
        EXPECT_EQ(Allocation::RemarkOf(description, Office::Regional, 0), QString::fromUtf8(c.allocated)) << c.description;
    }

    // A line with no period set is valid, and so is one whose two dates are EmptyPaymentDate; the
    // order of the dates matters once real ones are given.
    LineToPay line;
    EXPECT_TRUE(LinePeriodValid(line));
    line.periodFrom = line.periodTo = EmptyPaymentDate();
    EXPECT_TRUE(LinePeriodValid(line));
    line.periodFrom = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
    // One day before the start, the smallest reversal in whole days.
    line.periodTo = QDateTime(QDate(2024, 1, 31), QTime(0, 0));
    EXPECT_FALSE(LinePeriodValid(line));
}

class StatementPaymentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same account as in the KONTO column of the lines below, which ties them to member 1.
        db.exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = '99 1111' WHERE WRK_ID = 1"));
        const char* lines[] = {
            "(501, '2024-02-01', 'Składka \"z rachunku 12 Jan', '99 1111', 150.50, NULL, NULL, 1, 0)",
            "(502, '2024-02-02', 'niezatwierdzona', '99 1111', 10, NULL, NULL, 0, 0)",
            "(503, '2024-02-03', 'przydzielona', '99 1111', 10, NULL, NULL, 1, 1)",
            "(504, '2024-02-04', 'okres', '99 1111', 10, '2024-03-01', '2024-01-01', 1, 0)",
        };
        for (const char* values : lines)
            db.exec(QStringLiteral("INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, OKRES_OD, OKRES_DO, ZATW, PRZYDZ) "
                                   "VALUES ")
                    + QString::fromUtf8(values));
        session.system.RELV_ID_ = QStringLiteral("1");
        // The registrations come before the window is built and before a test calls a command. The
        // null pointer is the place of the central database, which the national test fills.
        RegisterStatementWindow(*db.local, nullptr, session);
        RegisterStatementPayments([] { return QStringList{QStringLiteral("11 2222")}; });
        window = new TfmWplBank(*db.local, nullptr, session);
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the window is closed while the
        // database and session handed to it still exist.
        window->close();
        // The commands are reached through the class, not through one window, so they would
        // outlast this test; emptying them keeps its registrations out of the next.
        TfmWplBank::commands() = {};
    }
    void goToLine(qint64 id)
    {
        platform::Dataset* lines = window->linesDataset();
        if (!lines->isActive())
            lines->open();
        // Refreshed even when already open, since the tests change the tables by direct SQL behind
        // the window's back.
        lines->refresh();
        // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
        // with whatever row is current.
        ASSERT_TRUE(lines->locate(QStringLiteral("ID"), {id}));
    }
    // The member's payments as the window lists them, with the given one current.
    void goToPayment(qint64 lineId, qint64 paymentId)
    {
        // The order matters: the line is chosen first, then the waiting rereads are carried out,
        // IBTBankWrkW before the payments, so that locate searches the rows belonging to this
        // line.
        goToLine(lineId);
        platform::Dataset& payments = (*db.local)[QStringLiteral("IBTBankWpl")];
        fibtest::openWithMasters(payments);
        (*db.local)[QStringLiteral("IBTBankWrkW")].flushPendingReread();
        payments.flushPendingReread();
        ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {paymentId}));
    }
    // Finds a widget by type and object name. The result is null when neither matches, and the
    // scripts use it unchecked, so renaming a widget in a dialog means changing it here. Static,
    // so that scripts without captures can call it.
    template <typename T>
    static T* child(QDialog& d, const char* name)
    {
        return d.findChild<T*>(QString::fromLatin1(name));
    }
    // Reads the allocated flag from the table itself, not from the window's dataset: "1" once the
    // line is paid, "0" before.
    QString line(qint64 id)
    {
        return db.value(QStringLiteral("SELECT PRZYDZ FROM WPL_BANK WHERE ID = %1").arg(id)).toString();
    }

    fintest::OfficeDb db{Office::Regional};
    platform::ScriptedUiService ui;
    // Built from ui, so it has to be declared after it; members are destroyed in reverse order and
    // ui goes last of the two.
    platform::ScopedUiService scoped{ui};
    app::SessionState session;
    TfmWplBank* window = nullptr;
};

TEST_F(StatementPaymentsTest, BookingALineOffersItsWholeAmountAndMarksItInTheSameTransaction)
{
    goToLine(501);
    // Queued before the command, because addPayment runs the dialog and returns only after the
    // script has answered it.
    ui.queueDialogScript([](QDialog& d) {
        EXPECT_EQ(child<QLineEdit>(d, "edKwota")->text(), QStringLiteral("150,50"));
        EXPECT_FALSE(child<QComboBox>(d, "cbRodzaj")->isEnabled());
        EXPECT_EQ(child<QComboBox>(d, "cbRodzaj")->currentData().toInt(), 9);
        EXPECT_EQ(child<QLineEdit>(d, "edWyciag")->text(), QStringLiteral("2024-02-01"));
        EXPECT_EQ(child<QLineEdit>(d, "edSaldo")->text(), QStringLiteral("100,00 zł"));
        // The description is cut at the quote before "z rachunku" even though that quote is not
        // closed; the space before it remains.
        EXPECT_EQ(child<QPlainTextEdit>(d, "meUwagi")->toPlainText(), QStringLiteral("Składka "));
        // The line's own account is shown, although the registered account list holds just "11
        // 2222".
        EXPECT_EQ(child<QComboBox>(d, "cbKonto")->currentText(), QStringLiteral("99 1111"));
        QTest::mouseClick(child<QPushButton>(d, "bbOk"), Qt::LeftButton);
        return d.result();
    });
    TfmWplBank::commands().addPayment(*window);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    // The starting 100.00 plus the line's 150.50.
    EXPECT_EQ(db.balance(1), QStringLiteral("250.50"));
    EXPECT_EQ(line(501), QStringLiteral("1"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT RODZAJ || '|' || BWPLID || '|' || DOSTEP FROM WPLATY WHERE KWOTA = 150.5")).toString(),
              QStringLiteral("9|501|1"));
}

TEST_F(StatementPaymentsTest, LinesThatMayNotBePaidAreRefusedAndNothingIsWritten)
{
    struct Case {
        qint64 line;
        QString message;
    };
    const Case cases[] = {
        {503, StatementPaymentTexts::Allocated()},
        {502, StatementPaymentTexts::NotApproved()},
        {504, StatementPaymentTexts::WrongPeriod()},
    };
    for (const Case& c : cases) {
        goToLine(c.line);
        // A refusal does not accept the dialog, so the script checks that and ends it with
        // Rejected itself.
        ui.queueDialogScript([](QDialog& d) {
            QTest::mouseClick(child<QPushButton>(d, "bbOk"), Qt::LeftButton);
            EXPECT_TRUE(d.result() != QDialog::Accepted);
            return int(QDialog::Rejected);
        });
        TfmWplBank::commands().addPayment(*window);
        EXPECT_EQ(ui.lastMessage(), c.message) << c.line;
    }
    // Allocated by another clerk between the dialog and its OK: nothing is booked.
    db.exec(QStringLiteral("UPDATE WPL_BANK SET PRZYDZ = 1 WHERE ID = 501"));
    // Calls the booking directly, without the dialog and its checks, so the refusal has to come
    // from BookLinePayment reading the line's state.
    Ledger ledger = db.ledger();
    PaymentEntry e;
    e.amount = *Money::parse(u"150.5");
    e.paidOn = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
    e.periodFrom = e.periodTo = EmptyPaymentDate();
    EXPECT_THROW(BookLinePayment(ledger, db.tx(), db.member(1), e, 501), LedgerRefusal);
    // Balance and number of payments are as at the start, which covers the three refused lines as
    // well as the thrown booking.
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    EXPECT_EQ(db.payments(1), 3);
}

// OK checks the amount, then the member's balance, then the kind: a member in debt is told so even
// when the office's kind list lacks "wpłata na saldo". Nothing is written.
TEST_F(StatementPaymentsTest, OkChecksTheAmountThenTheBalanceThenTheKind)
{
    struct Case {
        const char* balance;
        bool kindListed;
        const char* amount;
        QString message;
    };
    // The second row has all three faults and reports the amount; the first has a debt and an
    // unlisted kind and reports the debt. The last two rows have one fault each.
    const Case cases[] = {
        {"-10", false, "150,50", TfmWplAdd::NegativeBalanceText()},
        {"-10", false, "0", TfmWplAdd::WrongAmountText()},
        {"-10", true, "150,50", TfmWplAdd::NegativeBalanceText()},
        {"100", false, "150,50", TfmWplAdd::NoKindText()},
    };
    const int payments = db.payments(1);
    for (const Case& c : cases) {
        // Set by direct SQL for each row, so the balance proves nothing afterwards; the line's
        // flag and the payment count are compared instead.
        db.exec(QStringLiteral("UPDATE SALDO SET KWOTA = %1 WHERE WRK_ID = 1").arg(QString::fromLatin1(c.balance)));
        db.exec(QStringLiteral("UPDATE DT_WPL_RODZAJ SET RELV = '%1' WHERE KOD = 9").arg(c.kindListed ? 1 : 0));
        goToLine(501);
        // Messages pile up across the rows, and the check below wants exactly one.
        ui.clearRecords();
        // Capturing the row by reference is fine because the script runs inside addPayment, within
        // the same pass of the loop.
        ui.queueDialogScript([&c](QDialog& d) {
            child<QLineEdit>(d, "edKwota")->setText(QString::fromLatin1(c.amount));
            QTest::mouseClick(child<QPushButton>(d, "bbOk"), Qt::LeftButton);
            EXPECT_TRUE(d.result() != QDialog::Accepted);
            return int(QDialog::Rejected);
        });
        TfmWplBank::commands().addPayment(*window);
        EXPECT_EQ(ui.messageTexts(), QStringList{c.message}) << c.balance << " " << c.kindListed << " " << c.amount;
        EXPECT_EQ(line(501), QStringLiteral("0"));
        EXPECT_EQ(db.payments(1), payments);
    }
}

TEST_F(StatementPaymentsTest, EditAndCancelActOnlyOnTheOfficesValidCharges)
{
    // Kind 9, a cancelled charge and the national payment may not change.
    for (const qint64 id : {102, 103, 104}) {
        goToPayment(501, id);
        EXPECT_FALSE(TfmWplBank::commands().paymentMayChange(*window)) << id;
    }
    goToPayment(501, 101);
    ASSERT_TRUE(TfmWplBank::commands().paymentMayChange(*window));
    // One dialog is used twice: OK with an empty amount has to be refused and leave it usable,
    // then OK with 100 goes through. Hence exactly one message at the end.
    ui.queueDialogScript([](QDialog& d) {
        auto* amount = child<QLineEdit>(d, "dbeKwota");
        EXPECT_EQ(amount->text(), QStringLiteral("150,00"));
        amount->clear();
        QTest::mouseClick(child<QPushButton>(d, "bbOk"), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible() || d.result() != QDialog::Accepted);
        amount->setText(QStringLiteral("100"));
        QTest::mouseClick(child<QPushButton>(d, "bbOk"), Qt::LeftButton);
        return d.result();
    });
    TfmWplBank::commands().editPayment(*window);
    EXPECT_EQ(ui.messageTexts(), QStringList{StatementPaymentTexts::IncompleteData()});
    // The payment is a charge, so lowering it from 150 to 100 gives 50 back: 100.00 becomes
    // 150.00.
    EXPECT_EQ(db.balance(1), QStringLiteral("150.00"));

    goToPayment(501, 101);
    // Answers the question asked by cancelPayment, so it has to be queued first.
    ui.queueAnswer(true);
    TfmWplBank::commands().cancelPayment(*window);
    // The row stays in the table and is only marked invalid.
    EXPECT_EQ(db.value(QStringLiteral("SELECT VALID FROM WPLATY WHERE ID = 101")).toString(), QStringLiteral("0"));
    // Cancelling returns the charge as edited, 100 and not the first 150: 150.00 becomes 250.00.
    EXPECT_EQ(db.balance(1), QStringLiteral("250.00"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT NOWPL FROM LOCALLIMITS WHERE WRK_ID = 1")).toInt(), 0);
    // Cancelled now: a second cancel does nothing.
    goToPayment(501, 101);
    EXPECT_FALSE(TfmWplBank::commands().paymentMayChange(*window));
}

TEST(NationalStatementPayments, ALineIsBookedAsOneLineOfTheNationalAllocation)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    fintest::OfficeDb db(Office::National);
    fintest::OfficeDb local(Office::Regional);
    // The national register matches a line by KONTO_KR, where the regional tests set KONTO_OK.
    db.exec(QStringLiteral("update workers set konto_kr = '991111' where wrk_id = 1"));
    db.exec(QStringLiteral("insert into wpl_bank (id, data, opis, konto, kwota, zatw, przydz, relv_id) values "
                           "(601, '2024-02-01', 'składka', '991111', 40, 1, 0, '1'), "
                           "(602, '2024-02-02', 'druga', '991111', 15, 0, 0, '1')"));
    app::SessionState session;
    session.settings.AppType = QStringLiteral("BK");
    RegisterStatementWindow(*local.local, db.central.get(), session);
    RegisterStatementPayments({});
    auto* window = new TfmWplBank(*local.local, db.central.get(), session);
    platform::Dataset* lines = window->linesDataset();
    // Closed first, so that the new date range applies when the set is opened again; both lines
    // are from February 2024 and fall inside it.
    lines->close();
    lines->setParam(QStringLiteral("DATA_OD"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    lines->setParam(QStringLiteral("DATA_DO"), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    lines->open();
    ASSERT_TRUE(lines->locate(QStringLiteral("ID"), {602}));
    TfmWplBank::commands().addPayment(*window);
    EXPECT_EQ(ui.lastMessage(), StatementPaymentTexts::NotApproved());
    ASSERT_TRUE(lines->locate(QStringLiteral("ID"), {601}));
    ui.clearRecords();
    // No dialog script is queued here, unlike in the regional tests: the line is booked straight
    // from its own data.
    TfmWplBank::commands().addPayment(*window);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(db.balance(1), QStringLiteral("140.00"));
    EXPECT_EQ(db.value(QStringLiteral("select przydz from wpl_bank where id = 601")).toInt(), 1);
    // One row of kind 9 linked to the line, in the national payments table and not in WPLATY.
    EXPECT_EQ(db.value(QStringLiteral("select count(*) from wplaty_narv where bwplid = 601 and rodzaj = 9")).toInt(), 1);
    // Allocated now: a second time is refused.
    ASSERT_TRUE(lines->locate(QStringLiteral("ID"), {601}));
    TfmWplBank::commands().addPayment(*window);
    EXPECT_EQ(ui.lastMessage(), StatementPaymentTexts::Allocated());
    // Still 140.00: the second attempt did not add the line's 40 again.
    EXPECT_EQ(db.balance(1), QStringLiteral("140.00"));
    // This test has no fixture, so it closes the window and empties the shared commands itself,
    // while the databases and session are still alive.
    window->close();
    TfmWplBank::commands() = {};
}

} // namespace
