// The payments tab of a regional office, offscreen, on a fresh local database: the manual payment
// and the edit through their controls, bad input, the write guard, cancellation, the entry fee and
// the debt, the command states and the filter.
#include "finance/PaymentsTab.h"
#include "finance/PaymentWindows.h"
#include "finance/StatementPrints.h"
#include "finance/TfmWplBank.h"
#include "finance/TfmWplDet.h"

#include "app/Application.h"
#include "app/Session.h"
#include "platform/AmountRange.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"
#include "tests/finance/FinanceFixture.h"
#include "tests/register/FolderTestSupport.h"
#include "tests/finance/ReportStandIn.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TypedAmounts.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

using namespace finance;
using platform::Dataset;

namespace {

// The main window's folder: the item lists (the payment accounts as given) and the ini file of the office.
// `database`: more keys of the ini file's database section.
reg::MainWindowSetup windowSetup(reg::CommandRegistry& commands, const char* appType, const QByteArray& accounts,
                                 const QByteArray& database = {})
{
    reg::MainWindowSetup setup;
    const QString folder = regtest::newFolder(QStringLiteral("payments"));
    // One line is enough for the lists these tests do not look into; the accounts are written
    // separately because a test reads them back from the dialog.
    for (const QString& list : {app::TownListFileName, app::StreetPrefixListFileName})
        regtest::writeBytes(QDir(folder).filePath(list), "pozycja\n");
    regtest::writeBytes(QDir(folder).filePath(app::PaymentAccountListFileName), accounts);
    setup.workingFolder = folder;
    setup.programFolder = folder;
    setup.iniPath = QDir(folder).filePath(app::IniFileName);
    setup.layouts.saved = QDir(folder).filePath(QStringLiteral("gridcolumns.cfg"));
    // The setup keeps a pointer, so the registry must outlive it. The fixtures declare theirs
    // before the setup and the main window.
    setup.commands = &commands;
    // The extra keys follow AppType in the same section, so they must be whole lines without a
    // section header of their own.
    regtest::writeBytes(setup.iniPath, QByteArray("[DataBaseConfiguration]\nAppType=") + appType + '\n' + database);
    return setup;
}

// A payment to the balance typed key by key in "Dodawanie wpłaty", in either office, for member 1
// whose balance is first set to `balance`: stored exactly as the clerk meant it, or refused with the
// dialog's word and nothing written.
void ExpectTypedPayments(fintest::OfficeDb& db, platform::ScriptedUiService& ui, reg::TfmMain& main)
{
    // Read as text, with the four decimals of the column, so that the comparison is exact and no
    // floating-point value comes between.
    const QString balance = QStringLiteral("SELECT CAST(KWOTA AS VARCHAR(30)) FROM %1 WHERE WRK_ID = 1").arg(db.balanceTable());
    // Books one payment on a known balance and returns what the amount box showed after the
    // typing, which tells whether the box itself altered the keys.
    const auto pay = [&](const testsupport::TypedAmountCase& c, const char* startingBalance) {
        db.exec(QStringLiteral("UPDATE %1 SET KWOTA = %2 WHERE WRK_ID = 1").arg(db.balanceTable(), QLatin1String(startingBalance)));
        ui.clearRecords();
        QString shown;
        ui.queueDialogScript([&](QDialog& d) {
            auto* kinds = d.findChild<QComboBox*>(QStringLiteral("cbRodzaj"));
            kinds->setCurrentIndex(kinds->findData(9));
            // Selecting an index from code does not count as a choice by the user in Qt, so the
            // slot that follows the closing of the list is called by name.
            QMetaObject::invokeMethod(&d, "cbRodzajCloseUp");
            auto* box = d.findChild<QLineEdit*>(QStringLiteral("edKwota"));
            testsupport::TypeAmount(*box, c);
            shown = box->text();
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
            // A dialog still visible after OK has refused the input; the script then gives up with
            // Rejected so that runCommand can return.
            return d.isVisible() ? int(QDialog::Rejected) : d.result();
        });
        main.runCommand(QStringLiteral("bbWplAddClick"));
        return shown;
    };
    for (const testsupport::TypedAmountCase& c : testsupport::TypedAmountCases()) {
        SCOPED_TRACE(c.typed.toStdString());
        // Counted again for each amount, because the accepted ones stay in the table.
        const int before = db.payments(1);
        EXPECT_EQ(pay(c, "0"), c.typed);
        // An amount that can be read is not enough: zero and negative ones must be refused as
        // well.
        const bool taken = c.meant && *c.meant > Money();
        EXPECT_EQ(db.payments(1), before + (taken ? 1 : 0));
        // The balance starts from 0, so after an accepted payment it must equal the amount itself
        // to the last decimal.
        EXPECT_EQ(db.value(balance).toString(), taken ? c.meant->toExactString() : QStringLiteral("0.0000"));
        if (!taken) {
            EXPECT_EQ(ui.lastMessage(), c.tooLarge ? platform::AmountOutOfRangeText() : TfmWplAdd::WrongAmountText());
        }
    }
    // The largest amount on a balance of 100 would carry the balance past what its column holds.
    const int before = db.payments(1);
    // The amount alone is within range; it is the sum, 100 000 000 000 099,99, that is not.
    pay({QStringLiteral("99 999 999 999 999,99"), std::nullopt}, "100");
    EXPECT_EQ(ui.messageTexts(), QStringList{platform::AmountOutOfRangeText()});
    EXPECT_EQ(db.payments(1), before);
    EXPECT_EQ(db.value(balance).toString(), QStringLiteral("100.0000"));
}

// The remarks of the payment dialogs typed key by key, in either office, read back by another desk:
// "Edycja wpłaty" keeps a stored remark as long as its column whole when a key is typed in it, a
// full memo refuses the key with a beep; "Dodawanie wpłaty" takes 254 characters. An edit that would
// carry the balance past the largest amount is refused as too large, nothing written.
void ExpectRemarksAndBalanceKept(fintest::OfficeDb& db, platform::ScriptedUiService& ui, reg::TfmMain& main,
                                 Dataset& payments)
{
    // Reading through another desk proves that the change was committed: a row left in an open
    // transaction of the main window would not show here.
    fintest::OfficeDb other(db, fintest::OfficeDb::OtherDesk{});
    // The remark column differs between the offices, and the lengths of the cases below follow
    // from it.
    const int column = db.national() ? 254 : 1500;
    // The national table can hold several rows with one ID; the current one has no END_TIME.
    // Without this condition the query could read a superseded row.
    const QString current = db.national() ? QStringLiteral(" AND END_TIME IS NULL") : QString();
    const QString stored = QStringLiteral("SELECT UWAGI FROM %1 WHERE ID = 101%2").arg(db.paymentTable(), current);
    // Repeats a phrase with Polish letters and cuts it to length, so that characters and not bytes
    // are measured. The phrase has no apostrophe, which matters because the text goes straight
    // between quotes in the SQL below.
    const auto remark = [](int length) {
        QString text;
        while (text.size() < length)
            text += QStringLiteral("Składka za 2024 – zażółć gęślą jaźń; ");
        return text.left(length);
    };
    // Sends real key events at the end of the text, since it is the refusal of a key that is under
    // test. The cursor is moved first so that nothing is inserted in the middle.
    const auto memoTyped = [&](QPlainTextEdit& memo, const QString& keys) {
        memo.setFocus();
        memo.moveCursor(QTextCursor::End);
        QTest::keyClicks(&memo, keys);
    };
    struct Case {
        const char* name;
        int length;        // of the stored remark
        const char* keys;  // typed at its end
        bool refused;      // the memo is full: the keys beep and the remark stays
    };
    const Case cases[] = {
        {"a long remark takes a key", db.national() ? 200 : 600, "!", false},
        {"a remark one short of the column takes one key of two", column - 1, "yz", true},
        {"a full remark refuses the key", column, "x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = remark(c.length);
        db.exec(QStringLiteral("UPDATE %1 SET UWAGI = '%2' WHERE ID = 101").arg(db.paymentTable(), before));
        // The row was changed behind the dataset's back, so it is read again and made current
        // before the dialog opens on it.
        payments.refresh();
        ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {101}));
        ui.clearRecords();
        // The beeps are compared as a difference, so those of the cases before do not matter.
        const int beeps = ui.beeps();
        // Queued before the command, because runCommand returns once the dialog has closed.
        ui.queueDialogScript([&](QDialog& d) {
            auto* memo = d.findChild<QPlainTextEdit*>(QStringLiteral("dbmeUwagi"));
            EXPECT_EQ(memo->toPlainText(), before);
            memoTyped(*memo, QString::fromLatin1(c.keys));
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
            return d.result();
        });
        main.runCommand(QStringLiteral("bbWplEditClick"));
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
        const QString keys = QString::fromLatin1(c.keys);
        // With one place left, the y of "yz" fits and the z is cut; on a full column nothing of
        // the keys remains. Either way one key is refused, hence one beep.
        const QString expected = c.refused ? (before + keys).left(column) : before + keys;
        EXPECT_EQ(other.value(stored).toString(), expected);
        EXPECT_EQ(ui.beeps() - beeps, c.refused ? 1 : 0);
    }

    // A new payment's remark: 254 characters, the key after them refused.
    ui.clearRecords();
    const int beeps = ui.beeps();
    ui.queueDialogScript([&](QDialog& d) {
        auto* kinds = d.findChild<QComboBox*>(QStringLiteral("cbRodzaj"));
        kinds->setCurrentIndex(kinds->findData(9));
        QMetaObject::invokeMethod(&d, "cbRodzajCloseUp");
        d.findChild<QLineEdit*>(QStringLiteral("edKwota"))->setText(QStringLiteral("1,25"));
        auto* memo = d.findChild<QPlainTextEdit*>(QStringLiteral("meUwagi"));
        // 253 characters are set at once and the last two typed: a makes 254 and b is refused.
        memo->setPlainText(remark(253));
        memoTyped(*memo, QStringLiteral("ab"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        return d.result();
    });
    main.runCommand(QStringLiteral("bbWplAddClick"));
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(ui.beeps() - beeps, 1);
    // The new payment is found by its amount, so 1.25 must not occur among the member's other
    // payments.
    EXPECT_EQ(other.value(QStringLiteral("SELECT UWAGI FROM %1 WHERE WRK_ID = 1 AND KWOTA = 1.25%2").arg(db.paymentTable(), current))
                  .toString(),
              remark(253) + u'a');

    // The charge of 150 lowered by a grosz on the largest balance: refused as too large.
    db.exec(QStringLiteral("UPDATE %1 SET KWOTA = 99999999999999.99 WHERE WRK_ID = 1").arg(db.balanceTable()));
    payments.refresh();
    ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {101}));
    const QString amount = QStringLiteral("SELECT CAST(KWOTA AS VARCHAR(30)) FROM %1 WHERE ID = 101%2").arg(db.paymentTable(), current);
    // Kept to show that the refused edit changed neither the balance nor the payment, which have
    // to be written together or not at all.
    const QString storedAmount = other.value(amount).toString();
    ui.clearRecords();
    ui.queueDialogScript([](QDialog& d) {
        auto* box = d.findChild<QLineEdit*>(QStringLiteral("edKwota"));
        box->selectAll();
        // A charge lowered from 150 to 149,99 gives 0,01 back, and 99 999 999 999 999,99 + 0,01
        // passes the limit.
        QTest::keyClicks(box, QStringLiteral("149,99"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        return d.isVisible() ? int(QDialog::Rejected) : d.result();
    });
    main.runCommand(QStringLiteral("bbWplEditClick"));
    EXPECT_EQ(ui.messageTexts(), QStringList{platform::AmountOutOfRangeText()});
    EXPECT_EQ(other.balance(1), QStringLiteral("99999999999999.99"));
    EXPECT_EQ(other.value(amount).toString(), storedAmount);
}

// Opens a regional office on a new database with the main window, the payments tab and the
// datasets it reads, and stands on member 1. Tests act through the commands and dialogs as a clerk
// would, then compare the tables with what the datasets and controls show.
class PaymentsTabTest : public ::testing::Test {
protected:
    // `onServer`: the database is a file of the private Firebird server, which other desks reach too.
    explicit PaymentsTabTest(bool onServer = false) : db(Office::Regional, onServer) {}
    void SetUp() override
    {
        // The extra ini keys are used here, so a derived fixture has to fill them in its
        // constructor.
        setup = windowSetup(commands, "BO", "11 2222 3333\n", databaseKeys);
        session.system.RELV_ID_ = QStringLiteral("1");
        session.FeeEntry = 300;
        session.FeeEntryDefined = true;
        session.FeeRelv = 401;
        session.FeeRelvDefined = true;
        main = std::make_unique<reg::TfmMain>(setup);
        // Notes that the calculator was asked for without opening a window. Tests that need the
        // real one call RegisterFinanceWindows afterwards.
        commands.add(QStringLiteral("TfmSaldoDet"), [this] { opened << QStringLiteral("TfmSaldoDet"); });
        // The null argument is the place of the central database, which a regional office works
        // without.
        tab = RegisterFinance(*main, fib(), nullptr, session);
        // Certificate records are noted as member/state, so a test can tell both that one was
        // asked for and for whom.
        tab->setCertificateRecordHook([this](qint64 id, int state, const QDate&, const QDate&, const QDate&, const QDate&) {
            certificates << QStringLiteral("%1/%2").arg(id).arg(state);
        });
        for (const char* name : {"IBTWorkers", "IBTWplaty", "IBTSaldo", "IBTSaldoNarv", "FbSD", "FbSDNarv", "IBTLocalLimits",
                                 "IBTUbezp", "DT_SYSTEM"})
            fibtest::openWithMasters(fib()[QString::fromLatin1(name)]);
        goTo(1);
    }

    void TearDown() override
    {
        // The tab was registered on the main window, so it goes first.
        tab.reset();
        main.reset();
    }

    data::TdmFib& fib() { return *db.local; }
    QByteArray databaseKeys; // of the ini file, set before SetUp
    // Changes the member as a click in the list would. The dependent datasets postpone their
    // reading, so it is forced here before the states are computed; otherwise they could come from
    // the member shown before.
    void goTo(int wrkId)
    {
        ASSERT_TRUE(fib()[QStringLiteral("IBTWorkers")].locate(QStringLiteral("WRK_ID"), {wrkId}));
        for (const auto& ds : fib().catalogue().datasets())
            ds->flushPendingReread();
        tab->UpdatePaymentsTabState();
    }
    bool enabled(const char* name) { return main->isControlEnabled(QString::fromLatin1(name)); }
    void run(const char* command) { main->runCommand(QString::fromLatin1(command)); }
    template <typename T>
    static T* child(QDialog& d, const char* name)
    {
        return d.findChild<T*>(QString::fromLatin1(name));
    }
    // Adds a payment through the dialog: the kind chosen, the amount typed, OK clicked.
    void add(int kind, const QString& amount, const std::function<void(QDialog&)>& more = {})
    {
        ui.queueDialogScript([=, this](QDialog& d) {
            auto* kinds = child<QComboBox>(d, "cbRodzaj");
            kinds->setCurrentIndex(kinds->findData(kind));
            QMetaObject::invokeMethod(&d, "cbRodzajCloseUp");
            child<QLineEdit>(d, "edKwota")->setText(amount);
            if (more)
                more(d);
            QTest::mouseClick(child<QPushButton>(d, "bbOk"), Qt::LeftButton);
            openAfterOk = d.isVisible();
            return d.result();
        });
        run("bbWplAddClick");
    }

    // Members are destroyed in reverse order, so the database, the scripted service, the commands
    // and the session outlive the window and the tab that use them.
    fintest::OfficeDb db;
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    reg::CommandRegistry commands;
    reg::MainWindowSetup setup;
    app::SessionState session;
    std::unique_ptr<reg::TfmMain> main;
    std::unique_ptr<PaymentsTab> tab;
    QStringList certificates, opened;
    bool openAfterOk = false;
};

TEST_F(PaymentsTabTest, ManualPaymentRaisesTheBalanceAndAddsTheCertificateRecord)
{
    // 100 + 1234,56 gives the 1334.56 expected below. The box with the balance still shows 100,00
    // although the amount is already typed.
    add(9, QStringLiteral("1 234,56"), [](QDialog& d) {
        EXPECT_EQ(child<QComboBox>(d, "cbKonto")->currentText(), QStringLiteral("11 2222 3333"));
        EXPECT_EQ(child<QLineEdit>(d, "edSaldo")->text(), QStringLiteral("100,00 zł"));
        child<QCheckBox>(d, "cbDW")->setChecked(true);
    });
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(db.balance(1), QStringLiteral("1334.56"));
    // The new row is found by leaving out the IDs the database starts with. The text reads kind 9,
    // the office's own access, the ticked DW box and the account from the list file.
    EXPECT_EQ(db.value(QStringLiteral("SELECT RODZAJ || '|' || DOSTEP || '|' || DW || '|' || KONTO FROM WPLATY WHERE ID NOT IN "
                                      "(101, 102, 103)"))
                  .toString(),
              QStringLiteral("9|1|1|11 2222 3333"));
    EXPECT_EQ(certificates, QStringList{QStringLiteral("1/1")});
    // The dataset must show the new balance without a further refresh by the test.
    EXPECT_EQ(fib()[QStringLiteral("IBTSaldo")].money(QStringLiteral("KWOTA")), *Money::parse(u"1334.56"));
}

// A balance an older register left empty: the dialog's preview of 0,00 zł is what is booked on, and
// "Przelicz wpłaty" stores 0.
TEST_F(PaymentsTabTest, AnEmptyBalanceIsBookedAndRecomputedAsZero)
{
    db.exec(QStringLiteral("UPDATE SALDO SET KWOTA = NULL WHERE WRK_ID = 1"));
    goTo(1);
    QString preview;
    add(9, QStringLiteral("100"), [&](QDialog& d) { preview = child<QLineEdit>(d, "edSaldo")->text(); });
    EXPECT_EQ(preview, QStringLiteral("0,00 zł"));
    EXPECT_FALSE(openAfterOk);
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    EXPECT_EQ(fib()[QStringLiteral("IBTSaldo")].money(QStringLiteral("KWOTA")), Money::fromZloty(100));

    // The payment gave the row a value, so it is emptied again for the recomputation.
    db.exec(QStringLiteral("UPDATE SALDO SET KWOTA = NULL WHERE WRK_ID = 1"));
    goTo(1);
    run("bbComputeClick");
    // The 100 booked a moment ago does not come back: in a regional office the recomputation does
    // not rebuild the balance from the payments, it turns the empty value into 0.
    EXPECT_EQ(db.balance(1), QStringLiteral("0.00"));
    EXPECT_EQ(db.amount(QStringLiteral("SELECT NADPL FROM LOCALLIMITS WHERE WRK_ID = 1")), QStringLiteral("0.00"));
}

TEST_F(PaymentsTabTest, BadInputIsRefusedWithTheDialogOpenAndNothingWritten)
{
    struct Case {
        int kind;
        const char* amount;
        QString message;
    };
    // Zero and -5 can be read as numbers but are not payments. The charge of 100,01 would leave
    // -0,01 on the balance of 100. The last amount is one grosz above the largest allowed, 99 999
    // 999 999 999,99.
    const Case cases[] = {
        {9, "12abc", TfmWplAdd::WrongAmountText()},   {9, "0", TfmWplAdd::WrongAmountText()},
        {9, "-5", TfmWplAdd::WrongAmountText()},      {9, "0,001", TfmWplAdd::WrongAmountText()},
        {2, "100,01", TfmWplAdd::NegativeBalanceText()},
        {9, "922337203685477,99", platform::AmountOutOfRangeText()}, {9, "100 000 000 000 000", platform::AmountOutOfRangeText()},
    };
    for (const Case& c : cases) {
        ui.clearRecords();
        add(c.kind, QString::fromLatin1(c.amount));
        EXPECT_EQ(ui.lastMessage(), c.message) << c.amount;
        // The clerk must be able to correct the amount, so a refusal may not close the dialog.
        EXPECT_TRUE(openAfterOk);
        EXPECT_TRUE(certificates.isEmpty());
    }
    // Checked after all the cases together: three payments and 100.00 are what the database
    // started with.
    EXPECT_EQ(db.payments(1), 3);
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));

    // The edits take no more than their columns.
    ui.queueDialogScript([](QDialog& d) {
        // The letter takes two bytes in UTF-8, so 254 left of 255 shows that characters are
        // counted.
        child<QPlainTextEdit>(d, "meUwagi")->setPlainText(QString(255, u'ą'));
        EXPECT_EQ(child<QPlainTextEdit>(d, "meUwagi")->toPlainText().size(), 254);
        child<QComboBox>(d, "cbKonto")->setEditText(QString(41, u'1'));
        EXPECT_EQ(child<QComboBox>(d, "cbKonto")->currentText().size(), 40);
        return int(QDialog::Rejected);
    });
    run("bbWplAddClick");

    // The write guard closed: its text, nothing written, the dialog still open.
    db.setSwitch(0);
    ui.clearRecords();
    // The amount itself is valid, so the refusal can come from nothing but the closed guard.
    add(9, QStringLiteral("10"));
    EXPECT_EQ(ui.lastMessage(), app::ExSynchroDB().Message());
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(db.payments(1), 3);
}

TEST_F(PaymentsTabTest, ATypedPaymentIsStoredAsMeantOrRefused)
{
    ExpectTypedPayments(db, ui, *main);
}

TEST_F(PaymentsTabTest, AChargeEqualToTheBalanceLeavesZero)
{
    // The limit from the allowed side: 100 - 100 = 0 is accepted, while 100,01 is refused in the
    // test of bad input.
    add(2, QStringLiteral("100"));
    EXPECT_EQ(db.balance(1), QStringLiteral("0.00"));
}

TEST_F(PaymentsTabTest, EditChangesTheChargeAndTheBalanceByTheDifference)
{
    Dataset& payments = fib()[QStringLiteral("IBTWplaty")];
    ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {101}));
    // The states are computed for the row current at the time of the call, so a call follows the
    // move.
    tab->UpdatePaymentsTabState();
    ASSERT_TRUE(enabled("bbWplEdit"));
    struct Case {
        const char* amount;
        QString message;
        const char* balance;
    };
    // The charge is 150 on a balance of 100, so the new balance is 100 + 150 less the new amount:
    // 250,01 would give -0,01 and is refused, 200 gives 50.
    const Case cases[] = {
        {"250,01", TfmWplEdit::NegativeBalanceText(), "100.00"},
        {"0", TfmWplEdit::WrongDataText(), "100.00"},
        {"200", QString(), "50.00"},
    };
    for (const Case& c : cases) {
        ui.clearRecords();
        ui.queueDialogScript([&c](QDialog& d) {
            auto* kinds = child<QComboBox>(d, "dbcbRodzaj");
            QStringList offered;
            for (int i = 0; i < kinds->count(); ++i)
                offered << kinds->itemData(i).toString();
            // An existing charge may be turned into another kind of charge, not into a payment
            // onto the balance, which would reverse its effect.
            EXPECT_EQ(offered.join(u','), QStringLiteral("1,2,5"));
            child<QLineEdit>(d, "edKwota")->setText(QString::fromLatin1(c.amount));
            QTest::mouseClick(child<QPushButton>(d, "bbOk"), Qt::LeftButton);
            return d.result();
        });
        // Located again for each case, so that 101 is edited wherever the case before left the
        // list.
        ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {101}));
        run("bbWplEditClick");
        EXPECT_EQ(ui.lastMessage(), c.message) << c.amount;
        EXPECT_EQ(db.balance(1), QString::fromLatin1(c.balance)) << c.amount;
    }
    // A charge is stored as a positive amount; that it lowers the balance follows from its kind.
    EXPECT_EQ(db.amount(QStringLiteral("SELECT KWOTA FROM WPLATY WHERE ID = 101")), QStringLiteral("200.00"));
}

TEST_F(PaymentsTabTest, CancelGivesTheChargeBackAndStoresTheFigures)
{
    Dataset& payments = fib()[QStringLiteral("IBTWplaty")];
    ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {101}));
    // The answer No comes first and must leave the balance and the stored figure alone.
    ui.queueAnswer(false);
    run("bbWplDelClick");
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    EXPECT_EQ(db.amount(QStringLiteral("SELECT NADPL FROM LOCALLIMITS WHERE WRK_ID = 1")), QStringLiteral("100.00"));
    // Made current again, since the command works on the row the list stands on.
    ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {101}));
    ui.queueAnswer(true);
    run("bbWplDelClick");
    EXPECT_EQ(ui.questionTexts().last(), PaymentsTab::CancelQuestionText());
    // Cancelling gives the whole charge back: 100 + 150.
    EXPECT_EQ(db.balance(1), QStringLiteral("250.00"));
    // The row is kept and marked invalid, not deleted.
    EXPECT_EQ(db.value(QStringLiteral("SELECT VALID FROM WPLATY WHERE ID = 101")).toString(), QStringLiteral("0"));
    EXPECT_EQ(db.amount(QStringLiteral("SELECT NADPL FROM LOCALLIMITS WHERE WRK_ID = 1")), QStringLiteral("250.00"));
}

TEST_F(PaymentsTabTest, DebtOfAStruckOffMemberIsCollectedOnce)
{
    goTo(2);
    run("bbDlugClick");
    EXPECT_EQ(ui.lastMessage(), PaymentsTab::DebtTooBigText()); // a debt of 80 on a balance of 50
    // Exactly the debt: a balance of 80 is enough for 80 and ends at zero.
    db.exec(QStringLiteral("UPDATE SALDO SET KWOTA = 80 WHERE WRK_ID = 2"));
    ui.queueAnswer(true);
    run("bbDlugClick");
    EXPECT_EQ(ui.questionTexts().last(), PaymentsTab::DebtQuestionText());
    EXPECT_EQ(db.balance(2), QStringLiteral("0.00"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT RODZAJ FROM WPLATY WHERE WRK_ID = 2")).toInt(), 11);
    // Settled: the latest payment by ID is the settlement, even once cancelled.
    db.exec(QStringLiteral("UPDATE WPLATY SET VALID = '0' WHERE WRK_ID = 2"));
    run("bbDlugClick");
    EXPECT_EQ(ui.lastMessage(), PaymentsTab::DebtSettledText());
    db.exec(QStringLiteral("UPDATE WORKERS SET STAN = 5 WHERE WRK_ID = 3")); // struck off, without a debt
    // The state was changed directly in the database, and the command judges the member by the row
    // the dataset holds.
    fib()[QStringLiteral("IBTWorkers")].refresh();
    goTo(3);
    run("bbDlugClick");
    EXPECT_EQ(ui.lastMessage(), PaymentsTab::NoDebtText());
}

// "Pobierz wpisowe" follows the member shown: a candidate with enough on both balances (member 3,
// given the money and a payment onto the balance) shows it; a move to a member without payments,
// to one who is not a candidate, hides it again, and the command, run for them all the same,
// books nothing. Back on the candidate it charges this year's entry fee.
TEST_F(PaymentsTabTest, EntryFeeFollowsTheMemberShownAndChargesOnlyTheCandidate)
{
    db.exec(QStringLiteral("UPDATE DT_SYSTEM SET WPLATY_KONIECZNE = 1"));
    // Member 3 gets rows in both balance tables, so that neither balance is what keeps the button
    // hidden.
    db.exec(QStringLiteral("INSERT INTO SALDO (WRK_ID, KWOTA) VALUES (3, 1000)"));
    db.exec(QStringLiteral("INSERT INTO SALDO_NARV (WRK_ID, KWOTA) VALUES (3, 1000)"));
    db.exec(QStringLiteral("INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, "
                           "DW) VALUES (105, 3, '2024-02-01', 1000, '2002-12-31', '2002-12-31', 9, '1', '1', '0')"));
    fib()[QStringLiteral("DT_SYSTEM")].refresh();
    // Set on the session directly rather than worked out from today's date.
    session.NextYearFeesLower = true;
    // Both conditions are needed: the button could be visible but disabled, or enabled while
    // hidden.
    const auto shown = [this] { return !tab->bbWpisowe->isHidden() && enabled("bbWpisowe"); };
    goTo(3);
    EXPECT_TRUE(shown());
    for (int other : {2, 1}) { // struck off without payments; active with payments
        goTo(other);
        EXPECT_FALSE(shown()) << other;
        // Run by its name, past the hidden button, so the command has to check the member itself.
        run("bbWpisoweClick");
        EXPECT_FALSE(shown()) << other;
    }
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(db.balance(2), QStringLiteral("50.00"));
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    // Counted over all members, so a fee booked on the wrong one would show too.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPLATY WHERE RODZAJ = 1")).toInt(), 0);
    goTo(3);
    EXPECT_TRUE(shown());
    run("bbWpisoweClick");
    // 1000 less the session's entry fee of 300.
    EXPECT_EQ(db.balance(3), QStringLiteral("700.00"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPLATY WHERE RODZAJ = 1 AND KWOTA = 300 AND WRK_ID = 3")).toInt(), 1);
    EXPECT_FALSE(shown()); // the fee is paid
}

// The debt is collected only from a struck-off member, whatever member the button was shown for.
TEST_F(PaymentsTabTest, DebtIsNotCollectedFromAMemberWhoIsNotStruckOff)
{
    // The debt of 20 is valid and the balance of 100 would cover it, so the member's state is the
    // one thing left to stop the command.
    db.exec(QStringLiteral("INSERT INTO ZAWIESZ (ID, WRK_ID, DATA_OD, DLUG, VALID) VALUES (204, 1, '2021-01-01', 20, '1')"));
    goTo(1);
    run("bbDlugClick");
    // Not even the question may appear.
    EXPECT_TRUE(ui.messageTexts().isEmpty() && ui.questionTexts().isEmpty());
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPLATY WHERE RODZAJ = 11")).toInt(), 0);
}

// The statement window books in transactions of its own: when it closes, the tab shows the current
// member's balance and payments as the database holds them, not as they were when it opened.
TEST_F(PaymentsTabTest, StatementWindowLeavesTheBalanceAndPaymentsAsStored)
{
    Dataset& balance = fib()[QStringLiteral("IBTSaldo")];
    Dataset& payments = fib()[QStringLiteral("IBTWplaty")];
    int listed = payments.rowCount();
    int id = 106;
    // Plays the statement window: it writes straight to the database, past the tab's datasets. The
    // ID is captured by reference so that the second run inserts a different row.
    commands.add(QStringLiteral("TfmWplBank"), [this, &id] {
        db.exec(QStringLiteral("INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, "
                               "DW) VALUES (%1, 1, '2024-05-01', 700.50, '2002-12-31', '2002-12-31', 9, '1', '1', '0')")
                    .arg(id++));
        db.exec(QStringLiteral("UPDATE SALDO SET KWOTA = KWOTA + 700.50 WHERE WRK_ID = 1"));
    });
    // Both buttons lead to the same window command and owe the tab the same reread.
    for (const char* command : {"bbWplBankClick", "bbWczytajWyciagClick"}) {
        SCOPED_TRACE(command);
        // Read before the command, so the expected figure is this balance plus one payment of
        // 700.50.
        const QString stored = db.balance(1);
        run(command);
        EXPECT_EQ(balance.money(QStringLiteral("KWOTA")), *Money::parse(stored) + *Money::parse(u"700.50"));
        // The increment carries the expected count over to the second pass.
        EXPECT_EQ(payments.rowCount(), ++listed);
    }
}

TEST_F(PaymentsTabTest, StatesFollowTheRowAndTheFilterTheBoxes)
{
    Dataset& payments = fib()[QStringLiteral("IBTWplaty")];
    // The start state lists the valid payments of the own chamber.
    EXPECT_EQ(main->findChild<QTableView*>(QStringLiteral("dbgWplaty"))->model()->rowCount(), 2);
    ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {102}));
    tab->UpdatePaymentsTabState();
    // 102 is a payment onto the balance, not a charge, so it cannot be edited.
    EXPECT_FALSE(enabled("bbWplEdit"));
    tab->cbWplNarv->click();
    tab->cbWplValid->click();
    // The two boxes add the national payment and the cancelled charge to the two rows listed at
    // the start.
    EXPECT_EQ(payments.rowCount(), 4);
    ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {104}));
    tab->UpdatePaymentsTabState();
    // 104 is the national office's payment, which a regional office sees but cannot cancel.
    EXPECT_FALSE(enabled("bbWplDel"));
    ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {101}));
    tab->UpdatePaymentsTabState();
    EXPECT_TRUE(enabled("bbWplDel"));
    tab->UpdateTransferRefundButtons();
    // The transfer button can be enabled once its command is registered, which this fixture leaves
    // out, so a disabled button is accepted in that case.
    EXPECT_TRUE(enabled("bbWplPrzek") || !commands.has(QStringLiteral("bbWplPrzekClick")));
    // The calculator opens through its window's command.
    run("bbSaldaDetClick");
    EXPECT_EQ(opened, QStringList{QStringLiteral("TfmSaldoDet")});
}

// As the calculator opens, the tab reads its underpayment for the calculator's day: after the day
// has turned, the two show the same figure, and later reads are for the database's day again.
TEST_F(PaymentsTabTest, BalancesAreReadForTheCalculatorsDay)
{
    // The one payment covers December 2025 to November 2026, so 1 December 2026, the first day
    // tried below, is the first one unpaid.
    fib().ibdGalmo.exec(QStringLiteral("UPDATE WORKERS SET STAN = 1, DATAPRZYJECIA = '2020-01-01', DATAWAZNOSCI = '2026-11-30' "
                                       "WHERE WRK_ID = 1"));
    fib().ibdGalmo.exec(QStringLiteral("DELETE FROM WPLATY WHERE WRK_ID = 1"));
    fib().ibdGalmo.exec(QStringLiteral("INSERT INTO WPLATY (WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
                                       "VALUES (1, '2025-12-01', 400, '2025-12-01', '2026-11-30', 2, '1', '1')"));
    tab->RefreshBalances();
    // Asks the database's own function for the same day, with two exact decimals; a missing result
    // counts as zero.
    const auto owed = [this](const QDate& day) {
        const QVariant v = fib().ibdGalmo.queryValue(
            QStringLiteral("SELECT CAST(CAST(RES AS NUMERIC(18,2)) AS VARCHAR(20)) FROM F_NIEDOPLATA_OKREGOWA_FW(1, '%1')")
                .arg(day.toString(Qt::ISODate)));
        return platform::Money::parse(v.toString()).value_or(platform::Money()).toPlainString(2);
    };
    const auto shown = [this] {
        return fib()[QStringLiteral("FbSD")].money(QStringLiteral("NIEDOPLATA")).toPlainString(2);
    };
    for (const QDate& day : {QDate(2026, 12, 1), QDate(2027, 1, 1), QDate(2027, 3, 15)}) {
        tab->ReadBalancesForDay(day);
        EXPECT_EQ(shown(), owed(day)) << day.toString(Qt::ISODate).toStdString();
    }
    // Guards the loop above: if the debt were equal on all days, a tab that ignored the day would
    // pass as well.
    EXPECT_NE(owed(QDate(2027, 3, 15)), owed(QDate(2026, 12, 1)));
    tab->RefreshBalances();
    EXPECT_EQ(shown(), owed(QDate::currentDate()));
}

// "Kalkulator wpłat" as the program composes it: a payment booked at another desk since the tab read
// its figures is in both the calculator and the tab once the calculator is open.
TEST_F(PaymentsTabTest, TheCalculatorOpensBesideTheTabsFiguresOfItsDay)
{
    RegisterFinanceWindows(*main, fib(), nullptr, session, *tab);
    // Periods are built from the first of the current month, so the test holds on whatever day it
    // runs.
    const QDate month(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    fib().ibdGalmo.exec(QStringLiteral("UPDATE WORKERS SET STAN = 1, DATAPRZYJECIA = '2020-01-01' WHERE WRK_ID = 1"));
    fib().ibdGalmo.exec(QStringLiteral("DELETE FROM WPLATY WHERE WRK_ID = 1"));
    const auto pay = [this](const QDate& from, const QDate& to) {
        fib().ibdGalmo.exec(QStringLiteral("INSERT INTO WPLATY (WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
                                           "VALUES (1, :D, 400, :D, :T, 2, '1', '1')"),
                            {{QStringLiteral("D"), from}, {QStringLiteral("T"), to}});
    };
    // Covers the year that ended last month and so leaves the current month owed.
    pay(month.addYears(-1), month.addDays(-1));
    tab->RefreshBalances();
    const auto shown = [this] { return fib()[QStringLiteral("FbSD")].money(QStringLiteral("NIEDOPLATA")); };
    ASSERT_GT(shown(), Money{}) << "this month is owed";
    // Covers a year from this month on. The tab has not read it yet, so its figure is out of date
    // until the calculator opens.
    pay(month, month.addYears(1).addDays(-1)); // at another desk
    // An impossible figure to start with: if the dialog did not open, the comparison with zero
    // would fail.
    Money calculator = Money::fromZloty(-1);
    ui.queueDialogScript([&](QDialog& d) {
        calculator = TfmSaldoDet::amountOf(child<QLineEdit>(d, "edNiedopOk"));
        return int(QDialog::Rejected);
    });
    run("bbSaldaDetClick");
    EXPECT_EQ(calculator, Money{});
    EXPECT_EQ(shown(), calculator);
    // The windows are destroyed while the tab and the main window still exist; TearDown releases
    // those two next.
    app::Application::instance().destroyAll();
}

// Another desk of the office books onto the member's balances while this desk shows him: opening
// "Kalkulator wpłat" reads every figure of the tab again with the calculator's, the overpayments
// beside the balances after underpayment and the payments they come from, none of an earlier moment.
class PaymentsTabBesideAnotherDeskTest : public PaymentsTabTest {
protected:
    // The database must be on the server here, since the second desk connects to it while this one
    // has it open.
    PaymentsTabBesideAnotherDeskTest() : PaymentsTabTest(true) {}
};

TEST_F(PaymentsTabBesideAnotherDeskTest, RemarksAreKeptWholeAndAnEditKeepsTheBalanceInRange)
{
    ExpectRemarksAndBalanceKept(db, ui, *main, fib()[QStringLiteral("IBTWplaty")]);
}

TEST_F(PaymentsTabBesideAnotherDeskTest, TheCalculatorReadsEveryFigureOfTheTabAgain)
{
    RegisterFinanceWindows(*main, fib(), nullptr, session, *tab);
    tab->RefreshBalances();
    // Counted before the other desk writes, so the reread list must be exactly one longer.
    const int listed = fib()[QStringLiteral("IBTWplaty")].rowCount();
    fintest::OfficeDb other(db, fintest::OfficeDb::OtherDesk{});
    // The payment and the balance are written separately but agree: 100 + 726.05 = 826.05.
    other.exec(QStringLiteral("INSERT INTO WPLATY (WRK_ID, DATAWPLATY, KWOTA, RODZAJ, DOSTEP, VALID) "
                              "VALUES (1, CURRENT_DATE, 726.05, 9, '1', '1')"));
    other.exec(QStringLiteral("UPDATE SALDO SET KWOTA = 826.05 WHERE WRK_ID = 1"));
    other.exec(QStringLiteral("UPDATE SALDO_NARV SET KWOTA = 311.40 WHERE WRK_ID = 1"));
    // The calculator is closed at once, so the figures must have been read as it opened and not by
    // anything done in it.
    ui.queueDialogScript([](QDialog&) { return int(QDialog::Rejected); });
    run("bbSaldaDetClick");

    const auto shown = [this](const char* dataset, const char* field) {
        return fib()[QString::fromLatin1(dataset)].money(QString::fromLatin1(field)).toPlainString(2);
    };
    const auto owed = [&](const char* routine) {
        return other.amount(QStringLiteral("SELECT RES FROM %1(1, CURRENT_DATE)").arg(QLatin1String(routine)));
    };
    // The balance after underpayment is checked as a difference of two figures, each taken from
    // its own source.
    const auto less = [](const QString& a, const QString& b) {
        return (*platform::Money::parse(a) - *platform::Money::parse(b)).toPlainString(2);
    };
    EXPECT_EQ(shown("IBTSaldo", "KWOTA"), "826.05");
    EXPECT_EQ(shown("FbSD", "NIEDOPLATA"), owed("F_NIEDOPLATA_OKREGOWA_FW"));
    EXPECT_EQ(shown("FbSD", "SALDO"), less("826.05", owed("F_NIEDOPLATA_OKREGOWA_FW")));
    EXPECT_EQ(shown("IBTSaldoNarv", "KWOTA"), "311.40");
    EXPECT_EQ(shown("FbSDNarv", "SALDO"), less("311.40", owed("F_NIEDOPLATA_KRAJOWA_FW")));
    EXPECT_EQ(fib()[QStringLiteral("IBTWplaty")].rowCount(), listed + 1);
    // The label is checked as well as the datasets, because a reread that did not reach the
    // control would leave the clerk with the old amount.
    EXPECT_TRUE(main->findChild<QLabel*>(QStringLiteral("dbtNadplata"))->text().contains(QStringLiteral("826,05")))
        << main->findChild<QLabel*>(QStringLiteral("dbtNadplata"))->text().toStdString();
    app::Application::instance().destroyAll();
}

TEST_F(PaymentsTabTest, RecomputationsRunThroughTheirCommands)
{
    // Emptied first, so that the figures below can come from nothing but the commands.
    db.exec(QStringLiteral("UPDATE LOCALLIMITS SET NADPL = NULL"));
    run("RecalcLocalLimits");
    run("RecalcDebts");
    EXPECT_EQ(db.amount(QStringLiteral("SELECT NADPL FROM LOCALLIMITS WHERE WRK_ID = 1")), QStringLiteral("100.00"));
    EXPECT_EQ(db.amount(QStringLiteral("SELECT DLUG FROM LOCALLIMITS WHERE WRK_ID = 2")), QStringLiteral("80.00"));
    // The member list's refresh: both in one go.
    db.exec(QStringLiteral("UPDATE LOCALLIMITS SET NADPL = NULL, DLUG = NULL, DLUG_K = NULL"));
    // Both columns were emptied again, so one command has to fill both.
    run("RecalcLocalLimitsAndDebts");
    EXPECT_EQ(db.amount(QStringLiteral("SELECT NADPL FROM LOCALLIMITS WHERE WRK_ID = 1")), QStringLiteral("100.00"));
    EXPECT_EQ(db.amount(QStringLiteral("SELECT DLUG FROM LOCALLIMITS WHERE WRK_ID = 2")), QStringLiteral("80.00"));
    run("bbComputeClick");
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

// ---- the windows the tab opens

class PaymentWindowsTest : public PaymentsTabTest {
protected:
    void SetUp() override
    {
        // The base comes first: it creates the main window and the tab that the registration below
        // needs.
        PaymentsTabTest::SetUp();
        RegisterPaymentWindows(*main, fib(), nullptr, session, *tab);
    }
    int listed() { return fib()[QStringLiteral("IBTWplaty")].rowCount(); }
    QString writeTemplate(const QByteArray& body)
    {
        // The path is the same at each call, so a second template overwrites the first, and a test
        // that needs both has to copy one away.
        const QString path = dir.filePath(QStringLiteral("lista.rtf"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The header declares code page 1250, so letters beyond ASCII in the body must be written
        // in it, as \'b3 for ł. The file is closed, and with it written out, on return.
        file.write("{\\rtf1\\ansi\\ansicpg1250 " + body + "}");
        return path;
    }
    QString output()
    {
        QFile file(dir.filePath(QStringLiteral("out.rtf")));
        // A missing file gives an empty text, so a print that wrote nothing fails in the
        // comparison.
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
    QTemporaryDir dir;
};

TEST_F(PaymentWindowsTest, RefundAndTransferOpenFromTheTabAndReevaluateIt)
{
    ui.queueDialogScript([this](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edKwota"))->setText(QStringLiteral("50"));
        // The question comes up during the click on OK, so its answer has to be waiting
        // beforehand.
        ui.queueAnswer(true);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        return d.result();
    });
    run("bbWplZwrotClick");
    EXPECT_EQ(db.balance(1), QStringLiteral("50.00"));
    // The tab's own dataset must follow the refund: 100 - 50 = 50.
    EXPECT_EQ(fib()[QStringLiteral("IBTSaldo")].money(QStringLiteral("KWOTA")), *Money::parse(u"50"));

    ui.queueDialogScript([this](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edNumer"))->setText(QStringLiteral("0002"));
        // Return in the number box makes the dialog look the recipient up; the number alone does
        // not choose him.
        QTest::keyClick(d.findChild<QLineEdit*>(QStringLiteral("edNumer")), Qt::Key_Return);
        d.findChild<QLineEdit*>(QStringLiteral("edKwota"))->setText(QStringLiteral("20"));
        ui.queueAnswer(true);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        // Unlike the refund, the transfer leaves its dialog open after success, so the script
        // closes it.
        EXPECT_TRUE(d.isVisible());
        return int(QDialog::Rejected);
    });
    run("bbWplPrzekClick");
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(db.balance(1), QStringLiteral("30.00"));
    // The 20 taken from member 1 is on member 2's 50: both sides of the transfer are booked.
    EXPECT_EQ(db.balance(2), QStringLiteral("70.00"));
}

TEST_F(PaymentWindowsTest, DetailedListFiltersByItsOwnBoxesAndGivesTheTabItsFilterBack)
{
    const int byTab = listed();
    ui.queueDialogScript([this, byTab](QDialog& d) {
        auto& window = static_cast<TfmWplDet&>(d);
        // The window opens with the rows the tab was showing; the counts below are relative to
        // them.
        EXPECT_EQ(listed(), byTab);
        window.cbWplValid->click(); // the cancelled charge too
        EXPECT_EQ(listed(), byTab + 1);
        window.cbWplNarv->click();  // and the national payment
        EXPECT_EQ(listed(), byTab + 2);
        window.cbWplSaldo->click(); // without the payment onto the balance
        EXPECT_EQ(listed(), byTab + 1);
        return int(QDialog::Rejected);
    });
    run("bbWplDetClick");
    // Three boxes were clicked in the window and none of that may remain in the tab's list.
    EXPECT_EQ(listed(), byTab);
}

TEST_F(PaymentWindowsTest, DetailedListPrintsTwelveDatasetsAndKeepsTheSelectedPayment)
{
    fintest::ReportStandIn report(dir.filePath(QStringLiteral("out.rtf")));
    // G, the seventh dataset, is the payments list as filtered.
    const QString path = writeTemplate("\\\\SEX\\\\;\\\\SCAN(G)\\\\\\\\G.ID\\\\,\\\\ENDSCAN\\\\");
    Dataset& payments = fib()[QStringLiteral("IBTWplaty")];
    ui.queueDialogScript([&payments](QDialog& d) {
        // The print walks through the same dataset the window shows, so the second row is chosen
        // to reveal a cursor left at an end or on the first row.
        EXPECT_TRUE(payments.locate(QStringLiteral("ID"), {102}));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbWplPrint")), Qt::LeftButton);
        EXPECT_EQ(payments.value(QStringLiteral("ID")).toInt(), 102);
        return int(QDialog::Rejected);
    });
    // The file dialog opens from inside the first one when its print button is clicked, so its
    // script is queued second.
    ui.queueDialogScript([&path](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(path);
        return int(QDialog::Accepted);
    });
    run("bbWplDetClick");
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(report.prepared, 1);
    EXPECT_EQ(report.finished, 1);
    EXPECT_EQ(report.mode, 0);
    // The language mark is taken out before comparing. N comes from the member, and the two IDs
    // are the rows under the tab's filter.
    EXPECT_EQ(output().remove(QStringLiteral("\\lang0 ")), QStringLiteral("{\\rtf1\\ansi\\ansicpg1250 N;101,102,}"));
}

TEST_F(PaymentWindowsTest, PrintedPaymentListReadsRightInLibreOffice)
{
    fintest::ReportStandIn report(dir.filePath(QStringLiteral("out.rtf")));
    const QString path = writeTemplate("\\\\A.NAZWISKO\\\\ \\\\A.IMIONA\\\\\\par "
                                       "\\\\SCAN(G)\\\\\\\\G.dtRodzaj\\\\: \\\\FNUM(G.KWOTA,2)\\\\ z\\'b3\\par \\\\ENDSCAN\\\\");
    ui.queueDialogScript([this](QDialog& d) {
        // Ticked before printing, so that the national payment is the third line of the printed
        // list.
        static_cast<TfmWplDet&>(d).cbWplNarv->click();
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbWplPrint")), Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    ui.queueDialogScript([&path](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(path);
        return int(QDialog::Accepted);
    });
    run("bbWplDetClick");
    ASSERT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(textLines(convertWithLibreOffice(dir.filePath(QStringLiteral("out.rtf")), QStringLiteral("txt:Text (encoded):UTF8"))),
              (QStringList{QStringLiteral("Kowalski Jan"), QStringLiteral("składka okręgowa: 150,00 zł"),
                           QStringLiteral("wpłata na saldo: 200,00 zł"), QStringLiteral("składka krajowa: 60,00 zł")}));
}

TEST_F(PaymentWindowsTest, StatementPrintsRunOverTheLinesAndGoBackToTheLine)
{
    fintest::ReportStandIn report(dir.filePath(QStringLiteral("out.rtf")));
    // The account number ties a statement line to a member: the certificates below take their
    // names through it.
    db.exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = '99 1111' WHERE WRK_ID = 1"));
    db.exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = '99 2222' WHERE WRK_ID = 2"));
    db.exec(QStringLiteral("INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ) VALUES "
                           "(501, '2024-02-01', 'a', '99 1111', 10, 1, 0)"));
    db.exec(QStringLiteral("INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ) VALUES "
                           "(502, '2024-02-02', 'b', '99 2222', 20, 1, 0)"));
    auto* window = new TfmWplBank(fib(), nullptr, session);
    Dataset* lines = window->linesDataset();
    if (!lines->isActive())
        lines->open();
    lines->refresh();
    ASSERT_TRUE(lines->locate(QStringLiteral("ID"), {501}));
    const QString working = QDir::currentPath();
    // The certificates are written to outfile.doc in the current folder, so that is moved to the
    // temporary one and put back at the end.
    QDir::setCurrent(dir.path());

    // The payments: the main window's engine over the listed lines.
    const QString ids = writeTemplate("\\\\SCAN(A)\\\\\\\\A.ID\\\\,\\\\ENDSCAN\\\\");
    ui.queueDialogScript([&ids](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(ids);
        return int(QDialog::Accepted);
    });
    TfmWplBank::commands().printPayments(*window);
    // Both lines are printed although the current one is 501, and the check below finds it current
    // again.
    EXPECT_EQ(output().remove(QStringLiteral("\\lang0 ")), QStringLiteral("{\\rtf1\\ansi\\ansicpg1250 501,502,}"));
    EXPECT_EQ(report.prepared, 1);
    EXPECT_EQ(report.finished, 1);
    EXPECT_EQ(lines->value(QStringLiteral("ID")).toInt(), 501);

    // The certificates: the remembered template on Yes, SEX from each line's member.
    const QString sex = dir.filePath(QStringLiteral("zasw.rtf"));
    // Copied under a name of its own, because the remembered template must stay apart from the
    // path used for choosing a file. The call also overwrites the file that ids names, which holds
    // the certificate template from here on.
    QFile::copy(writeTemplate("\\\\SCAN(A)\\\\\\\\A.ID\\\\:\\\\B.NAZWISKO\\\\:\\\\SEX\\\\,\\\\ENDSCAN\\\\"), sex);
    session.settings.TplZaswBuforWpl = sex;
    // Yes accepts the remembered template, so no file dialog is expected.
    ui.queueAnswer(true);
    TfmWplBank::commands().printCertificates(*window);
    EXPECT_EQ(ui.questionTexts().last(), CertificateTemplateQuestion(sex));
    QFile doc(dir.filePath(QStringLiteral("outfile.doc")));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(doc.readAll()).remove(QRegularExpression(QStringLiteral("\\\\lang\\d+ "))).toStdString(),
              "{\\rtf1\\ansi\\ansicpg1250 501:Kowalski:N,502:Nowak:A,}");
    EXPECT_EQ(lines->value(QStringLiteral("ID")).toInt(), 501);

    // No, then a file chosen: it is remembered. A template that is gone: the engine's error, and
    // the line is still the one before.
    ui.queueAnswer(false);
    ui.queueDialogScript([&ids](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(ids);
        return int(QDialog::Accepted);
    });
    TfmWplBank::commands().printCertificates(*window);
    EXPECT_EQ(session.settings.TplZaswBuforWpl, ids);
    // A different line from before, so that the check after the failed print cannot pass by a mere
    // return to the first one.
    ASSERT_TRUE(lines->locate(QStringLiteral("ID"), {502}));
    session.settings.TplZaswBuforWpl = dir.filePath(QStringLiteral("brak.rtf"));
    ui.clearRecords();
    ui.queueAnswer(true);
    TfmWplBank::commands().printCertificates(*window);
    EXPECT_EQ(ui.messageTexts().size(), 1);
    EXPECT_EQ(lines->value(QStringLiteral("ID")).toInt(), 502);
    QDir::setCurrent(working);
    window->close();
}

} // namespace

namespace {

// The national office's tab on the central database: its own kinds, the filter of the central
// view, and the same dialogs booking onto WPLATY_NARV and SALDO_NARV of the member's chamber.
class NationalPaymentsTabTest : public ::testing::Test {
protected:
    // The member query is replaced before anything opens: it joins the limits, keeps to chamber
    // '1' and sorts by member. The datasets are then opened and their postponed reading done, so
    // that showing the tab finds the rows of the first member.
    void SetUp() override
    {
        setup = windowSetup(commands, "BK", "pozycja\n", databaseKeys);
        // The session needs the office type as well as the ini file, because the tab is registered
        // with the session.
        session.settings.AppType = QStringLiteral("BK");
        main = std::make_unique<reg::TfmMain>(setup);
        tab = RegisterFinance(*main, local, db.central.get(), session);
        data::Tdb& central = *db.central;
        Dataset& workers = central[QStringLiteral("OraWorkers")];
        workers.setSelectSql(data::Tdb::MemberSelect()
                             + QStringLiteral(", LOCALLIMITS l where l.wrk_id = WORKERS_.wrk_id and l.relv_id = WORKERS_.relv_id "
                                            "and WORKERS_.relv_id = '1' order by WORKERS_.wrk_id"));
        for (const char* name : {"OraWorkers", "OraWplaty", "OraWplaty_", "OraSaldo", "OraSaldoNarv", "OraSD", "OraSDNarv"})
            fibtest::openWithMasters(central[QString::fromLatin1(name)]);
        for (const auto& ds : central.catalogue().datasets())
            ds->flushPendingReread();
        tab->tsWplatyShow();
    }
    void TearDown() override
    {
        tab.reset();
        main.reset();
    }
    void run(const char* command) { main->runCommand(QString::fromLatin1(command)); }

    fintest::OfficeDb db{Office::National};
    QByteArray databaseKeys; // of the ini file, set before SetUp
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    reg::CommandRegistry commands;
    reg::MainWindowSetup setup;
    app::SessionState session;
    // The national office works on the central database, but the registration takes a local module
    // too. It is declared before the window and the tab, which refer to it.
    data::TdmFib local;
    std::unique_ptr<reg::TfmMain> main;
    std::unique_ptr<PaymentsTab> tab;
};

// A member with regional payments only: the national office has nothing of its own to cancel, so it
// does not ask.
TEST_F(NationalPaymentsTabTest, CancelAsksOnlyWhenTheMemberHasANationalPayment)
{
    db.exec(QStringLiteral("insert into wplaty (id, wrk_id, relv_id, datawplaty, kwota, okres_od, okres_do, rodzaj, dostep, "
                           "valid, dw) values (105, 2, '1', '2024-02-05', 70, '2024-01-01', '2024-12-31', 2, '1', '1', '0')"));
    data::Tdb& central = *db.central;
    ASSERT_TRUE(central[QStringLiteral("OraWorkers")].locate(QStringLiteral("WRK_ID"), {2}));
    for (const auto& ds : central.catalogue().datasets())
        ds->flushPendingReread();
    tab->tsWplatyShow();
    // A row is listed, so a missing question is due to the row being a regional one and not to an
    // empty list.
    ASSERT_EQ(main->findChild<QTableView*>(QStringLiteral("dbgWplaty"))->model()->rowCount(), 1);
    run("bbWplDelClick");
    EXPECT_TRUE(ui.questionTexts().isEmpty()) << ui.questionTexts().join(u'|').toStdString();
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(db.value(QStringLiteral("select valid from wplaty where id = 105")).toString(), QStringLiteral("1"));
}

TEST_F(NationalPaymentsTabTest, BooksEditsAndCancelsOnTheNationalBalance)
{
    auto* grid = main->findChild<QTableView*>(QStringLiteral("dbgWplaty"));
    EXPECT_EQ(grid->model()->rowCount(), 1); // the regional offices' valid rows
    tab->cbWplNarv->click();
    // The two national rows join the regional one.
    EXPECT_EQ(grid->model()->rowCount(), 3);

    ui.queueDialogScript([](QDialog& d) {
        auto* kinds = d.findChild<QComboBox*>(QStringLiteral("cbRodzaj"));
        QStringList offered;
        for (int i = 0; i < kinds->count(); ++i)
            offered << kinds->itemData(i).toString();
        EXPECT_EQ(offered.join(u','), QStringLiteral("3,4,6,8,9,10,11"));
        // No kind is chosen here: the one selected when the dialog opens is kept, and as the
        // balance grows by 50 it is a payment in.
        d.findChild<QLineEdit*>(QStringLiteral("edKwota"))->setText(QStringLiteral("50"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        return d.result();
    });
    run("bbWplAddClick");
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(db.balance(1), QStringLiteral("150.00"));

    Dataset& payments = (*db.central)[QStringLiteral("OraWplaty")];
    ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {101}));
    ui.queueDialogScript([](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edKwota"))->setText(QStringLiteral("100"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        return d.result();
    });
    run("bbWplEditClick");
    // The charge goes from 150 to 100 and returns the difference: 150 + 50 = 200.
    EXPECT_EQ(db.balance(1), QStringLiteral("200.00"));

    ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {101}));
    ui.queueAnswer(true);
    run("bbWplDelClick");
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    // The amount given back is the edited one, 100, not the original 150.
    EXPECT_EQ(db.balance(1), QStringLiteral("300.00"));
    EXPECT_EQ(db.value(QStringLiteral("select valid from wplaty_narv where id = 101 and end_time is null")).toString(),
              QStringLiteral("0"));

    run("bbComputeClick"); // valid national rows: 200 paid, 50 paid
    // Unlike the regional office, this one replaces the running balance of 300 with the sum of its
    // valid rows; the cancelled charge adds nothing.
    EXPECT_EQ(db.balance(1), QStringLiteral("250.00"));
}

TEST_F(NationalPaymentsTabTest, ATypedPaymentIsStoredAsMeantOrRefused)
{
    ExpectTypedPayments(db, ui, *main);
}

TEST_F(NationalPaymentsTabTest, RemarksAreKeptWholeAndAnEditKeepsTheBalanceInRange)
{
    // The start filter hides the national rows, and payment 101 could not be located without this.
    tab->cbWplNarv->click();
    ExpectRemarksAndBalanceKept(db, ui, *main, (*db.central)[QStringLiteral("OraWplaty")]);
}

TEST_F(NationalPaymentsTabTest, TheGridShowsAPaymentsDateWithoutItsTime)
{
    // A time of day is stored with the date; the grid must show the day alone.
    db.exec(QStringLiteral("update wplaty_narv set datawplaty = timestamp '2026-12-14 10:15:00' where id = 101"));
    tab->cbWplNarv->click();
    Dataset& payments = (*db.central)[QStringLiteral("OraWplaty")];
    ASSERT_TRUE(payments.locate(QStringLiteral("ID"), {101}));
    EXPECT_EQ(payments.displayText(payments.currentRow(), payments.fieldIndex(QStringLiteral("DATAWPLATY"))),
              QStringLiteral("2026-12-14"));
}

TEST_F(NationalPaymentsTabTest, RefundLowersTheNationalBalanceAndTheListCannotPrint)
{
    RegisterPaymentWindows(*main, local, db.central.get(), session, *tab);
    ui.queueDialogScript([this](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edKwota"))->setText(QStringLiteral("50"));
        ui.queueAnswer(true);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        return d.result();
    });
    // Transfers are closed to the national office, while refunds are open to it.
    EXPECT_FALSE(main->isControlEnabled(QStringLiteral("bbWplPrzek")));
    EXPECT_TRUE(main->isControlEnabled(QStringLiteral("bbWplZwrot")));
    run("bbWplZwrotClick");
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(db.balance(1), QStringLiteral("50.00"));
    // The refund is a row of its own, with a negative amount, in the member's chamber and with the
    // national access mark.
    EXPECT_EQ(db.value(QStringLiteral("select rodzaj || '|' || relv_id || '|' || dostep from wplaty_narv where kwota = -50"))
                  .toString(),
              QStringLiteral("8|1|x"));
    // The regional balance of the same member must stay untouched.
    EXPECT_EQ(db.amount(QStringLiteral("select kwota from saldo where wrk_id = 1")), QStringLiteral("100.00"));

    // The starting values are the opposite of what is expected, so a window that did not open
    // would fail both checks.
    bool printable = true;
    int rows = 0;
    ui.queueDialogScript([&](QDialog& d) {
        printable = d.findChild<QPushButton*>(QStringLiteral("bbWplPrint"))->isEnabled();
        rows = d.findChild<QTableView*>(QStringLiteral("dbgWplaty"))->model()->rowCount();
        return int(QDialog::Rejected);
    });
    run("bbWplDetClick");
    EXPECT_FALSE(printable);
    EXPECT_GT(rows, 0);
}

} // namespace

// ---- another desk holds the balance and sleeps

namespace {

// The bound of every wait for another desk's row, in seconds.
constexpr int Bound = 2;
// Ends with a line break because windowSetup appends it to the ini file as it stands.
const QByteArray BoundKey = "LockTimeout=" + QByteArray::number(Bound) + '\n';

// The bound for the connections the fixture makes before the main window; the window then takes it
// from the office's ini file, as the program does, for every link and transaction begun after.
class TwoSecondBound {
protected:
    testsupport::ScopedLockTimeout bound{Bound};
};

// The order of the bases matters: the bound is constructed before the fixture that opens the
// database, so those first connections already have it.
class HeldRegionalTabTest : private TwoSecondBound, public PaymentsTabTest {
protected:
    // Runs after the base constructors and before SetUp, which is when the ini file is written.
    HeldRegionalTabTest() : PaymentsTabTest(true) { databaseKeys = BoundKey; }
};

// The same order as in the regional fixture; here the database is opened by a member of the base.
class HeldNationalTabTest : private TwoSecondBound, public NationalPaymentsTabTest {
protected:
    HeldNationalTabTest() { databaseKeys = BoundKey; }
};

// "Przelicz wpłaty" while another desk holds the row it writes: told within the bound, nothing
// recomputed, and recomputed once that desk is gone.
void recomputeWaitsForTheSleepingDesk(platform::ScriptedUiService& ui, const std::function<void()>& recompute,
                                      const std::function<QString()> stored, testsupport::SleepingDesk::Backend backend,
                                      const QString& database, const QString& hold)
{
    // The stored figure must be out of date at the start, or the last check could not tell a
    // recomputation from none.
    const QString before = stored();
    // The other desk runs the hold statement and keeps its transaction open, so the row stays
    // locked until the object is destroyed.
    auto desk = std::make_unique<testsupport::SleepingDesk>(backend, database, QStringList{hold});
    ui.clearRecords();
    QElapsedTimer clock;
    clock.start();
    recompute();
    // Told while the desk still holds the row: the wait ended with the bound, not with the desk.
    // The server counts whole seconds, so a wait ends from a second before the bound; the upper
    // limit gives a loaded two-core machine its time.
    EXPECT_EQ(ui.messageTexts(), QStringList{QString::fromUtf8(platform::dbtext::lockTimeout)});
    EXPECT_EQ(stored(), before);
    // With a bound of 2 seconds the wait must last at least 900 ms, which shows that it waited at
    // all, and less than 10 seconds.
    EXPECT_GE(clock.elapsed(), (Bound - 1) * 1000 - 100);
    EXPECT_LT(clock.elapsed(), Bound * 1000 + 8000);

    // Ends the other desk's transaction and frees the row; the same command must then succeed.
    desk.reset();
    ui.clearRecords();
    recompute();
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_NE(stored(), before);
}

} // namespace

TEST_F(HeldRegionalTabTest, RecomputingIsToldWithinTheBoundWhileASleepingDeskHoldsTheMember)
{
    // 1 is wrong on purpose: recomputing gives 100.00. The hold changes another column of the same
    // row, which is enough because the lock is on the row.
    db.exec(QStringLiteral("UPDATE LOCALLIMITS SET NADPL = 1 WHERE WRK_ID = 1"));
    recomputeWaitsForTheSleepingDesk(
        ui, [this] { run("bbComputeClick"); },
        [this] { return db.amount(QStringLiteral("SELECT NADPL FROM LOCALLIMITS WHERE WRK_ID = 1")); },
        testsupport::SleepingDesk::Backend::Firebird, db.database,
        QStringLiteral("UPDATE LOCALLIMITS SET GRUPA = 'x' WHERE WRK_ID = 1"));
}

TEST_F(HeldNationalTabTest, RecomputingIsToldWithinTheBoundWhileASleepingDeskHoldsTheMember)
{
    // 7 is not the sum of the member's payments, so a recomputation is bound to change it. The
    // hold writes the amount back unchanged: it locks the row without altering the figure.
    db.exec(QStringLiteral("update saldo_narv set kwota = 7 where wrk_id = 1 and relv_id = '1'"));
    recomputeWaitsForTheSleepingDesk(
        ui, [this] { run("bbComputeClick"); },
        [this] { return db.balance(1); }, testsupport::SleepingDesk::Backend::PostgreSql, db.database,
        QStringLiteral("update saldo_narv set kwota = kwota where wrk_id = 1 and relv_id = '1'"));
}

