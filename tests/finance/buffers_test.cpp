// Payment buffers: the amount lists, the table from amount to buffer, deleting a buffer, moving a
// statement line (or part of it) to a buffer, and their dialogs offscreen.
#include "app/Application.h"
#include "finance/PaymentBuffers.h"
#include "finance/StatementCommands.h"
#include "finance/StatementLines.h"
#include "finance/TfmBuforPrzenies.h"
#include "finance/TfmBuforWplAdd.h"
#include "finance/TfmBuforWplEdit.h"
#include "finance/TfmBuforyWpl.h"
#include "finance/TfmWplBank.h"
#include "app/Session.h"
#include "finance/TfmWplBuforEdit.h"
#include "platform/ScriptedUiService.h"
#include "register/CommandRegistry.h"
#include "tests/finance/FinanceFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace finance;

namespace {

// The parse result is dereferenced without a check, so the text has to be a literal that
// Money::parse accepts, such as "250.00" or "42".
Money zl(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

TEST(AmountList, TheRulesOfTheDialogsAndTheTable)
{
    // A null stored text means the row does not compare it; the two length rows and the empty rows
    // use that. The amounts field counts what was parsed even when the status is a failure:
    // "150;;75" is BadNumber yet yields 2.
    struct Case {
        QString text;
        AmountList::Status status;
        QString stored;
        int amounts;
    };
    // A comma becomes a point and outer spaces go, while inner ones stay, so " 200.5 ; 30 " is
    // kept as "200.5 ; 30". One trailing semicolon is allowed, a gap between two is not. The last
    // two rows sit on the length limit: fifty times "1;" is 100 characters and passes, one more
    // character is TooLong.
    const Case cases[] = {
        {QStringLiteral("150,50;75"), AmountList::Status::Ok, QStringLiteral("150.50;75"), 2},
        {QStringLiteral("150;"), AmountList::Status::Ok, QStringLiteral("150;"), 1},
        {QStringLiteral(" 200.5 ; 30 "), AmountList::Status::Ok, QStringLiteral("200.5 ; 30"), 2},
        {QStringLiteral("150;;75"), AmountList::Status::BadNumber, QStringLiteral("150;;75"), 2},
        {QStringLiteral("abc"), AmountList::Status::BadNumber, QStringLiteral("abc"), 0},
        {QStringLiteral("1 500"), AmountList::Status::BadNumber, QStringLiteral("1 500"), 0},
        {QStringLiteral(";"), AmountList::Status::BadNumber, QStringLiteral(";"), 0},
        {QString(), AmountList::Status::Empty, QString(), 0},
        {QStringLiteral("   "), AmountList::Status::Empty, QString(), 0},
        {QStringLiteral("1;").repeated(50) + QStringLiteral("1"), AmountList::Status::TooLong, {}, 51},
        {QStringLiteral("1;").repeated(50), AmountList::Status::Ok, {}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const AmountList list = ParseAmountList(c.text);
        EXPECT_EQ(list.status, c.status);
        if (!c.stored.isNull()) {
            EXPECT_EQ(list.stored, c.stored);
        }
        EXPECT_EQ(int(list.amounts.size()), c.amounts);
    }
    // The caller supplies the text for a failure that has no message of its own, and BufferRefusal
    // returns it for a list that is too long. An empty result means the input is accepted.
    const QString failure = BufferFailureAddText();
    EXPECT_EQ(BufferRefusal(QStringLiteral("  "), QStringLiteral("150"), failure), QStringLiteral("Nie podano nazwy bufora!"));
    EXPECT_EQ(BufferRefusal(QStringLiteral("A"), QString(), failure),
              QStringLiteral("Bufor bez podanych kwot jest buforem podstawowym. Nie może istnieć drugi bufor podstawowy!"));
    EXPECT_EQ(BufferRefusal(QStringLiteral("A"), QStringLiteral("150;;75"), failure), QStringLiteral("Niepoprawy format kwoty!"));
    // Fifty-one times "1;" makes 102 characters, over the limit of 100, so the supplied failure
    // text comes back instead of a format message.
    EXPECT_EQ(BufferRefusal(QStringLiteral("A"), QStringLiteral("1;").repeated(51), failure), failure);
    EXPECT_EQ(BufferRefusal(QStringLiteral("A"), QStringLiteral("150;"), failure), QString());
}

TEST(BufferMove, RefusalsComeInTheDialogsOrder)
{
    struct Case {
        bool toBasic;
        int chosen;
        int current;
        const char* refusal;
    };
    // Buffer 0 is the basic one. With nothing chosen and the line already in buffer 0, the missing
    // choice is reported, not the equal numbers. When toBasic is set the chosen number is ignored:
    // choosing 5 from buffer 0 is still refused as already basic.
    const Case cases[] = {
        {false, 0, 0, "Nie wybrano bufora!"},
        {false, 0, 5, "Nie wybrano bufora!"},
        {false, 5, 5, "Wpłata już jest w tym buforze!"},
        {true, 0, 0, "Wpłata już jest w tym buforze podstawowym!"},
        {true, 5, 0, "Wpłata już jest w tym buforze podstawowym!"},
        {false, 6, 5, ""},
        {true, 0, 5, ""},
    };
    for (const Case& c : cases) {
        BufferMove move;
        move.toBasic = c.toBasic;
        move.chosenBuffer = c.chosen;
        move.currentBuffer = c.current;
        // The texts hold Polish letters, so they are decoded as UTF-8; fromLatin1, used for the
        // plain amounts, would garble them.
        EXPECT_EQ(BufferMoveRefusal(move), QString::fromUtf8(c.refusal)) << c.toBasic << c.chosen << c.current;
    }
}

class BuffersDb : public ::testing::Test {
protected:
    // The members are initialised before this body runs, although they are declared below it, so
    // db is ready here. Clearing the table first leaves exactly two buffers. Both list 250 on
    // purpose, so that the tests can tell which one wins, while 99,5 belongs to a and 300 to b.
    BuffersDb()
    {
        db.exec(QStringLiteral("DELETE FROM BUFORY_WPLAT"));
        a = AddPaymentBuffer(tx(), QStringLiteral("Kursy"), QStringLiteral("250;99,5"));
        b = AddPaymentBuffer(tx(), QStringLiteral("Zjazd"), QStringLiteral("250;300"));
    }
    // Tests start and commit this transaction themselves around AddStatementLine; the calls that
    // add, delete or move are handed it without an explicit start.
    platform::Transaction& tx() { return db.local->ibTransInsert(); }
    // Test lines take ids far from the generator's, which new lines take.
    static constexpr int Id = 100000;
    // Inserts a row directly, bypassing AddStatementLine and its routing by amount, so the buffer
    // is the one given. The amount goes into the SQL as text and needs a decimal point. A non-zero
    // przydz makes the line allocated, which blocks moving it.
    void line(int id, const char* amount, int buffer, int przydz = 0)
    {
        id += Id;
        db.exec(QStringLiteral("INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR, RODZAJ) VALUES "
                               "(%1, '2025-04-03', 'Opłata – zjazd', 'ACC1', %2, 1, %3, %4, 0)")
                    .arg(id)
                    .arg(QString::fromLatin1(amount))
                    .arg(przydz)
                    .arg(buffer));
    }
    // Takes the same short id as line(). The cast fixes two decimals, so a line of 250 in the
    // basic buffer reads "250.00|0".
    QString lineText(int id)
    {
        id += Id;
        return db.value(QStringLiteral("SELECT CAST(KWOTA AS NUMERIC(18,2)) || '|' || ID_BUFOR FROM WPL_BANK WHERE ID = %1").arg(id))
            .toString();
    }

    fintest::OfficeDb db{Office::Regional};
    int a = 0;
    int b = 0;
};

TEST_F(BuffersDb, AnAmountGoesToTheFirstBufferListingItAndImportsAskTheTable)
{
    const PaymentBufferTable table = LoadPaymentBufferTable(db.local->ibTrans());
    ASSERT_EQ(table.buffers.size(), 2u);
    EXPECT_EQ(table.buffers[0].amounts, QStringLiteral("250;99.5"));
    // Both buffers list 250; the one added first gets it. The match is by value, so "250.00" finds
    // the stored "250".
    EXPECT_EQ(table.BufferForAmount(zl("250.00")), a);
    EXPECT_EQ(table.BufferForAmount(zl("99.50")), a);
    EXPECT_EQ(table.BufferForAmount(zl("300")), b);
    // Amounts must match exactly: one grosz more than 250 is in no list and falls to the basic
    // buffer.
    EXPECT_EQ(table.BufferForAmount(zl("250.01")), BasicBuffer);

    // A line added without a buffer of its own is routed by the table the buffers supply.
    SetDefaultBufferForAmount([&table](Money m) { return table.BufferForAmount(m); });
    const YearFees fees{300, 200, 100, 50};
    // 300 is listed by b alone and 42 by neither buffer, which covers a routed line and one left
    // in the basic buffer.
    for (const char* amount : {"300", "42"}) {
        StatementLine l{QDate(2025, 4, 3), QStringLiteral("x"), QStringLiteral("ACC1"), zl(amount), {}};
        tx().start();
        ASSERT_TRUE(AddStatementLine(tx(), Office::Regional, fees, l));
        tx().commit();
    }
    // The function set above holds a reference to the local table and outlives this test unless it
    // is cleared, so it must go before the table does.
    SetDefaultBufferForAmount({});
    EXPECT_EQ(db.value(QStringLiteral("SELECT ID_BUFOR FROM WPL_BANK WHERE KWOTA = 300")).toInt(), b);
    EXPECT_EQ(db.value(QStringLiteral("SELECT ID_BUFOR FROM WPL_BANK WHERE KWOTA = 42")).toInt(), BasicBuffer);
}

// One line lies in the deleted buffer and one in the other, to show that the deletion resets just
// the lines of its own buffer and leaves their amounts alone.
TEST_F(BuffersDb, DeletingABufferGivesItsLinesBackToTheBasicOne)
{
    line(1, "250", a);
    line(2, "300", b);
    DeletePaymentBuffer(tx(), a);
    EXPECT_EQ(lineText(1), QStringLiteral("250.00|0"));
    EXPECT_EQ(lineText(2), QStringLiteral("300.00|%1").arg(b));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM BUFORY_WPLAT")).toInt(), 1);
}

TEST_F(BuffersDb, MovingAPartLeavesTheRestAndTheWholeChangesTheBuffer)
{
    const YearFees fees{300, 200, 100, 50};
    line(1, "150", a);
    BufferMove move;
    move.lineId = Id + 1;
    move.currentBuffer = a;
    move.fullAmount = zl("150");
    // The amount is below the full one, so the line is split: 150 less 50 leaves 100 in a, and a
    // new row of 50 goes to b.
    move.chosenBuffer = b;
    move.amount = zl("50");
    ASSERT_EQ(MoveLineToBuffer(tx(), fees, move), MoveResult::Moved);
    EXPECT_EQ(lineText(1), QStringLiteral("100.00|%1").arg(a));
    // The new row is found as the one whose id differs from the original. It copies the
    // description but starts with ZATW 0, although the original has 1, and is not allocated.
    EXPECT_EQ(db.value(QStringLiteral("SELECT CAST(KWOTA AS NUMERIC(18,2)) || '|' || ID_BUFOR || '|' || ZATW || '|' || "
                                      "PRZYDZ || '|' || OPIS FROM WPL_BANK WHERE ID <> %1").arg(Id + 1))
                  .toString(),
              QStringLiteral("50.00|%1|0|0|Opłata – zjazd").arg(b));

    // The line now holds 100, and the full amount has to follow it by hand. An amount equal to the
    // full one moves the line itself, without a new row. The chosen buffer is still b here, but
    // toBasic takes precedence, so the line ends in 0.
    move.fullAmount = zl("100");
    move.amount = zl("100");
    move.toBasic = true;
    ASSERT_EQ(MoveLineToBuffer(tx(), fees, move), MoveResult::Moved);
    EXPECT_EQ(lineText(1), QStringLiteral("100.00|0"));

    // An allocated line stays where it is, part or whole.
    line(2, "80", a, 1);
    move.lineId = Id + 2;
    move.fullAmount = zl("80");
    for (const char* amount : {"80", "30"}) {
        move.amount = zl(amount);
        EXPECT_EQ(MoveLineToBuffer(tx(), fees, move), MoveResult::Allocated);
    }
    EXPECT_EQ(lineText(2), QStringLiteral("80.00|%1").arg(a));
    // Three rows are the first line, the part split from it and the allocated line; the refused
    // move of 30 left no fourth one behind.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK")).toInt(), 3);
}

TEST_F(BuffersDb, TheDialogsRefuseBadInputAndStoreGoodInput)
{
    platform::ScriptedUiService ui;
    // While the guard lives, messages go to the scripted service, where lastMessage() reads them;
    // it has to exist before a dialog reports anything.
    platform::ScopedUiService guard(ui);
    TfmBuforWplAdd add;
    add.setTransaction(&tx());
    add.show();
    add.edNazwa->setText(QStringLiteral("Szkolenia"));
    // A refused amount leaves the dialog open, so the same instance is corrected and confirmed
    // again.
    for (const char* amounts : {"150;;75", "abc"}) {
        add.edKwoty->setText(QString::fromLatin1(amounts));
        add.bbOk->click();
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Niepoprawy format kwoty!"));
        EXPECT_TRUE(add.isVisible());
    }
    add.edKwoty->setText(QStringLiteral(" "));
    add.bbOk->click();
    EXPECT_EQ(ui.lastMessage(),
              QStringLiteral("Bufor bez podanych kwot jest buforem podstawowym. Nie może istnieć drugi bufor podstawowy!"));
    // The amounts take no more than their column holds.
    add.edKwoty->setText(QStringLiteral("1;").repeated(51));
    // The 102 characters are cut to 100, that is fifty times "1;", which the parser accepts, so
    // typing here cannot reach the too-long refusal.
    EXPECT_EQ(add.edKwoty->text().size(), 100);
    add.edKwoty->setText(QStringLiteral("150,50;75"));
    add.bbOk->click();
    EXPECT_FALSE(add.isVisible());
    // storedId() gives the id of the row the dialog has just written, so it is read after the
    // accepted click.
    EXPECT_EQ(db.value(QStringLiteral("SELECT KWOTY FROM BUFORY_WPLAT WHERE ID = %1").arg(add.storedId())).toString(),
              QStringLiteral("150.50;75"));

    TfmBuforWplEdit edit;
    edit.setTransaction(&tx());
    // The edit dialog applies the same refusals as the add dialog, and writes back to the row
    // whose id is given here.
    edit.setBuffer(a, QStringLiteral("Kursy"), QStringLiteral("250;99.5"));
    edit.show();
    edit.edNazwa->clear();
    edit.bbOk->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Nie podano nazwy bufora!"));
    edit.edNazwa->setText(QStringLiteral("Kursy BHP"));
    edit.edKwoty->setText(QStringLiteral("120,5"));
    edit.bbOk->click();
    EXPECT_FALSE(edit.isVisible());
    EXPECT_EQ(db.value(QStringLiteral("SELECT NAZWA || '|' || KWOTY FROM BUFORY_WPLAT WHERE ID = %1").arg(a)).toString(),
              QStringLiteral("Kursy BHP|120.5"));
}

TEST_F(BuffersDb, TheMoveDialogRefusesInOrderAndMovesPartOfALine)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    line(1, "150", a);
    TfmBuforPrzenies dialog;
    dialog.Prepare(tx(), {300, 200, 100, 50}, Id + 1, a, zl("150"), LoadPaymentBufferTable(db.local->ibTrans()).buffers);
    dialog.show();
    // The dialog opens set to move the whole line, with the amount field locked until that box is
    // cleared.
    EXPECT_TRUE(dialog.cbWhole->isChecked());
    EXPECT_FALSE(dialog.edKwota->isEnabled());
    // No buffer is selected after Prepare, so confirming at once gives the first refusal in the
    // order BufferMoveRefusal keeps.
    dialog.bbOk->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Nie wybrano bufora!"));
    dialog.cbBufor->setCurrentIndex(dialog.cbBufor->findData(a));
    dialog.bbOk->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Wpłata już jest w tym buforze!"));
    EXPECT_TRUE(dialog.isVisible());

    dialog.cbBufor->setCurrentIndex(dialog.cbBufor->findData(b));
    dialog.cbWhole->click();
    EXPECT_TRUE(dialog.edKwota->isEnabled());
    // One grosz above the line's 150 is refused, and the dialog stays open for a correction.
    dialog.edKwota->setText(QStringLiteral("150,01"));
    dialog.bbOk->click();
    EXPECT_EQ(ui.lastMessage(), WrongMoveAmountText());
    EXPECT_TRUE(dialog.isVisible());
    dialog.edKwota->setText(QStringLiteral("50"));
    // The remainder follows the typed amount at once: 150 less 50 shows 100,00 zł before anything
    // is stored.
    EXPECT_EQ(dialog.edSaldo->text(), QStringLiteral("100,00 zł"));
    dialog.bbOk->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(lineText(1), QStringLiteral("100.00|%1").arg(a));
    EXPECT_EQ(db.value(QStringLiteral("SELECT ID_BUFOR FROM WPL_BANK WHERE KWOTA = 50")).toInt(), b);

    // Nothing to move: said, and the dialog closes.
    dialog.Prepare(tx(), {}, Id + 1, a, zl("100"), LoadPaymentBufferTable(db.local->ibTrans()).buffers);
    dialog.show();
    // Moving to the basic buffer needs no choice from the list, so the list is disabled.
    dialog.cbPodst->click();
    EXPECT_FALSE(dialog.cbBufor->isEnabled());
    dialog.cbWhole->click();
    dialog.edKwota->setText(QStringLiteral("0"));
    // Unlike the refusals above, a zero amount closes the dialog after its message, and the line
    // keeps both its amount and its buffer.
    dialog.bbOk->click();
    EXPECT_EQ(ui.lastMessage(), ZeroAmountMoveText());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(lineText(1), QStringLiteral("100.00|%1").arg(a));
}

TEST_F(BuffersDb, TheBufferedLineDialogChangesTheLinesBufferThroughItsCommand)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    // The member's account is set to the one line() writes, so that the lines dataset, which
    // follows the current member, finds the test line.
    db.exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = 'ACC1' WHERE WRK_ID = 1"));
    line(1, "250", a);
    RegisterStatementCommands(*db.local);
    platform::Dataset& members = db.local->dataset(QStringLiteral("IBTWorkers"));
    platform::Dataset& lines = db.local->dataset(QStringLiteral("IBTWplatyBufory"));
    fibtest::openWithMasters(lines);
    ASSERT_TRUE(members.locate(QStringLiteral("WRK_ID"), {1}));
    // Moving to the member leaves the reread of the dependent lines pending; it is forced here so
    // that the command finds a current line.
    lines.flushPendingReread();
    ASSERT_FALSE(lines.isEmpty());

    // The script is queued before the command runs, because it is played when the command opens
    // its dialog. Its return value stands for the dialog's result. The cast relies on that command
    // opening a TfmWplBuforEdit.
    ui.queueDialogScript([&](QDialog& d) {
        auto& dialog = static_cast<TfmWplBuforEdit&>(d);
        EXPECT_EQ(dialog.edKwota->text(), QStringLiteral("250,00 zł"));
        EXPECT_EQ(dialog.cbBufor->currentData().toInt(), a);
        dialog.cbBufor->setCurrentIndex(dialog.cbBufor->findData(b));
        dialog.bbOk->click();
        return dialog.result();
    });
    reg::commandRegistry().run(QStringLiteral("TfmWplBuforEdit"));
    EXPECT_EQ(lineText(1), QStringLiteral("250.00|%1").arg(b));

    // The choice is changed back to a and then cancelled, so the line must still be in b.
    ui.queueDialogScript([&](QDialog& d) {
        auto& dialog = static_cast<TfmWplBuforEdit&>(d);
        dialog.cbBufor->setCurrentIndex(dialog.cbBufor->findData(a));
        dialog.bbCancel->click();
        return dialog.result();
    });
    reg::commandRegistry().run(QStringLiteral("TfmWplBuforEdit"));
    EXPECT_EQ(lineText(1), QStringLiteral("250.00|%1").arg(b));
    // The forms are destroyed inside the test body, while the fixture's database still exists.
    app::Application::instance().destroyAll();
}

TEST_F(BuffersDb, TheStatementWindowsBufferCommands)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    app::SessionState session;
    session.FeeRelv = 300;
    session.FeeRelvDefined = true;
    RegisterStatementCommands(*db.local);
    line(1, "150", BasicBuffer);
    // This line is allocated and the first one is not, so the move command meets both cases below.
    line(2, "80", BasicBuffer, 1);
    auto* window = new TfmWplBank(*db.local, nullptr, session);
    QComboBox* cbBufor = window->cbBufor;
    TfmWplBank::Commands& commands = TfmWplBank::commands();

    // The list: the basic buffer, then the buffers in the order they were made.
    commands.fillBuffers(*window);
    // Three entries are the basic buffer plus a and b from the fixture.
    ASSERT_EQ(cbBufor->count(), 3);
    EXPECT_EQ(cbBufor->itemText(0), QStringLiteral("podstawowy"));
    EXPECT_EQ(cbBufor->itemData(1).toInt(), a);
    EXPECT_EQ(cbBufor->currentIndex(), 0);
    // An import while the window is open asks its table.
    const YearFees fees{300, 200, 100, 50};
    tx().start();
    ASSERT_TRUE(AddStatementLine(tx(), Office::Regional, fees,
                                 {QDate(2025, 4, 3), QStringLiteral("x"), QStringLiteral("ACC1"), zl("99.5"), {}}));
    tx().commit();
    // The test sets no routing function itself; a gets the line because it lists 99.5, through the
    // table the open window supplies.
    EXPECT_EQ(db.value(QStringLiteral("SELECT ID_BUFOR FROM WPL_BANK WHERE KWOTA = 99.5")).toInt(), a);

    // An allocated line does not move; another one moves whole to the chosen buffer.
    platform::Dataset& lines = *window->linesDataset();
    // The move command works on the dataset's current row, so the row is located first. No dialog
    // script is queued here, since an allocated line is refused before a dialog opens.
    ASSERT_TRUE(lines.locate(QStringLiteral("ID"), {Id + 2}));
    commands.moveToBuffer(*window);
    EXPECT_EQ(ui.lastMessage(), AllocatedLineMoveText());
    ASSERT_TRUE(lines.locate(QStringLiteral("ID"), {Id + 1}));
    ui.queueDialogScript([&](QDialog& d) {
        auto& dialog = static_cast<TfmBuforPrzenies&>(d);
        dialog.show();
        dialog.cbBufor->setCurrentIndex(dialog.cbBufor->findData(b));
        // The whole-line box is left as Prepare set it, so all 150 goes to b and the row keeps its
        // id.
        dialog.bbOk->click();
        return dialog.result();
    });
    commands.moveToBuffer(*window);
    EXPECT_EQ(lineText(1), QStringLiteral("150.00|%1").arg(b));

    // Buffer management ends with the list read again.
    ui.queueDialogScript([&](QDialog& d) {
        auto& buffers = static_cast<TfmBuforyWpl&>(d);
        buffers.show();
        // The inner script is queued from within the outer one, just before the click that opens
        // the add dialog, so that it is played for that dialog.
        ui.queueDialogScript([](QDialog& add) {
            auto& form = static_cast<TfmBuforWplAdd&>(add);
            form.show();
            form.edNazwa->setText(QStringLiteral("Zapomogi"));
            form.edKwoty->setText(QStringLiteral("500"));
            form.bbOk->click();
            return form.result();
        });
        buffers.bbListCreate->click();
        buffers.bbClose->click();
        return buffers.result();
    });
    commands.manageBuffers(*window);
    // The three entries become four, with the new buffer last, which shows that the list was read
    // again without a further call to fillBuffers.
    EXPECT_EQ(cbBufor->count(), 4);
    EXPECT_EQ(cbBufor->itemText(3), QStringLiteral("Zapomogi"));
    window->close();
    // The window was given a reference to the local session, so the forms are destroyed before the
    // session goes out of scope.
    app::Application::instance().destroyAll();
}

} // namespace
