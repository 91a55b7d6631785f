// Two desks of one office on one server database, each with a connection of its own: a desk whose
// window read a charge, a payment buffer or a statement line before the other desk changed or
// deleted it writes nothing over that desk's work; it is told, and its retry writes only its own
// change. A statement line and the parts moved from it always sum to what the bank paid.
#include "finance/PaymentBuffers.h"
#include "finance/PaymentDialogs.h"
#include "finance/Refunds.h"
#include "finance/TfmBuforPrzenies.h"
#include "finance/TfmBuforWplEdit.h"
#include "finance/TfmWplBuforEdit.h"
#include "finance/TfmWplEditBank.h"

#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/ScriptedUiService.h"
#include "tests/finance/FinanceFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <memory>

using namespace finance;
using fintest::OfficeDb;

namespace {

const QString Conflict = QString::fromUtf8(platform::dbtext::conflict);
const QString Deleted = QString::fromUtf8(platform::dbtext::deleted);

class TwoDesks : public ::testing::TestWithParam<Office> {
protected:
    QString own() const { return a.national() ? QStringLiteral("x") : QStringLiteral("1"); }
    QString current() const { return a.national() ? QStringLiteral(" AND END_TIME IS NULL") : QString(); }
    // A column of the payment as stored.
    QString stored(const char* column, qint64 id = 101)
    {
        return a.value(QStringLiteral("SELECT COALESCE(CAST(%1 AS VARCHAR(254)), '-') FROM %2 WHERE ID = %3%4")
                           .arg(QString::fromLatin1(column), a.paymentTable())
                           .arg(id)
                           .arg(current()))
            .toString();
    }
    QString amount(qint64 id = 101)
    {
        return a.amount(QStringLiteral("SELECT KWOTA FROM %1 WHERE ID = %2%3").arg(a.paymentTable()).arg(id).arg(current()));
    }
    // Desk A's account of member 1, as the payments tab gives it to the dialog.
    MemberAccount account()
    {
        MemberAccount m;
        m.office = a.office;
        m.transaction = &a.tx();
        m.ownAccess = own();
        m.member = a.member(1);
        m.balance = Money::parse(a.balance(1)).value_or(Money());
        m.kinds = {{2, QStringLiteral("składka okręgowa")}, {3, QStringLiteral("składka krajowa")}};
        return m;
    }
    // Desk B corrects the charge in its own edit.
    void otherDeskEdits(qint64 id, const std::function<void(PaymentEntry&)>& change)
    {
        Ledger ledger = b.ledger();
        const PaymentEntry read = ledger.ReadCharge(b.member(1), id)->entry;
        PaymentEntry e = read;
        change(e);
        ledger.Edit(b.member(1), id, read, e, TfmWplEdit::NegativeBalanceText());
    }

    platform::ScriptedUiService ui;
    platform::ScopedUiService guard{ui};
    OfficeDb a{GetParam(), true};
    OfficeDb b{a, OfficeDb::OtherDesk{}};
};

// The two windows that edit a charge: the payments tab's and, in a regional office, the statement
// window's.
std::vector<std::function<std::unique_ptr<TfmWplEdit>(MemberAccount, qint64, const PaymentEntry&)>> editWindows(Office office)
{
    std::vector<std::function<std::unique_ptr<TfmWplEdit>(MemberAccount, qint64, const PaymentEntry&)>> windows{
        [](MemberAccount m, qint64 id, const PaymentEntry& p) { return std::make_unique<TfmWplEdit>(std::move(m), id, p); }};
    if (office == Office::Regional)
        windows.emplace_back([](MemberAccount m, qint64 id, const PaymentEntry& p) {
            return std::make_unique<TfmWplEditBank>(std::move(m), id, p);
        });
    return windows;
}

TEST_P(TwoDesks, AnEditKeepsTheOtherDesksCorrectionAndARetryWritesOnlyItsOwn)
{
    qint64 id = 101;
    for (const auto& window : editWindows(GetParam())) {
        // A fresh charge of 150 for each window, on the balance as it stands.
        if (id != 101)
            a.exec(QStringLiteral("INSERT INTO %1 (ID, WRK_ID, %2DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, DW) "
                                  "VALUES (%3, 1, %4'2024-03-01', 150, '2024-01-01', '2024-12-31', %5, '%6', '1', '0')")
                       .arg(a.paymentTable(), a.national() ? QStringLiteral("RELV_ID, ") : QString())
                       .arg(id)
                       .arg(a.national() ? QStringLiteral("'1', ") : QString())
                       .arg(a.national() ? 3 : 2)
                       .arg(own()));
        const Money before = *Money::parse(a.balance(1));
        // Desk A opens the charge; desk B corrects its amount and remark meanwhile.
        std::unique_ptr<TfmWplEdit> dialog = window(account(), id, a.ledger().ReadCharge(a.member(1), id)->entry);
        dialog->show();
        otherDeskEdits(id, [](PaymentEntry& e) {
            e.amount = Money::fromZloty(170);
            e.remarks = QStringLiteral("korekta B");
        });
        // The clerk at desk A writes a remark of his own and the statement.
        dialog->dbmeUwagi->setPlainText(QStringLiteral("uwaga A"));
        dialog->bdeWyciag->setText(QStringLiteral("W-A"));
        dialog->bbOk->click();
        EXPECT_EQ(ui.lastMessage(), Conflict);
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(amount(id), QStringLiteral("170.00"));
        EXPECT_EQ(stored("UWAGI", id), QStringLiteral("korekta B"));
        EXPECT_EQ(stored("WYCIAG", id), QStringLiteral("-"));
        EXPECT_EQ(a.balance(1), (before - Money::fromZloty(20)).toPlainString(2));
        // The dialog shows the other desk's charge with the clerk's own change kept.
        EXPECT_EQ(dialog->edKwota->text(), QStringLiteral("170,00"));
        EXPECT_EQ(dialog->dbmeUwagi->toPlainText(), QStringLiteral("korekta B"));
        EXPECT_EQ(dialog->bdeWyciag->text(), QStringLiteral("W-A"));
        EXPECT_EQ(dialog->edSaldo->text(), (before - Money::fromZloty(20)).format());
        ui.clearRecords();
        dialog->bbOk->click();
        EXPECT_EQ(ui.lastMessage(), QString());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(amount(id) + stored("UWAGI", id) + stored("WYCIAG", id), QStringLiteral("170.00korekta BW-A"));
        EXPECT_EQ(a.balance(1), (before - Money::fromZloty(20)).toPlainString(2));

        // Changes of different columns both stand, at the first OK: desk B's amount, desk A's receipt mark.
        dialog = window(account(), id, a.ledger().ReadCharge(a.member(1), id)->entry);
        dialog->show();
        otherDeskEdits(id, [](PaymentEntry& e) { e.amount = Money::fromZloty(120); });
        dialog->cbDW->setChecked(true);
        dialog->bbOk->click();
        EXPECT_EQ(ui.lastMessage(), QString());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(amount(id) + stored("DW", id) + stored("WYCIAG", id), QStringLiteral("120.001W-A"));
        EXPECT_EQ(a.balance(1), (before + Money::fromZloty(30)).toPlainString(2));

        // A charge the other desk cancelled, or deleted, is never saved.
        for (const bool deleted : {false, true}) {
            dialog = window(account(), id, a.ledger().ReadCharge(a.member(1), id)->entry);
            dialog->show();
            if (deleted)
                b.exec(QStringLiteral("DELETE FROM %1 WHERE ID = %2").arg(b.paymentTable()).arg(id));
            else
                b.ledger().Cancel(b.member(1), id);
            const QString balance = a.balance(1);
            dialog->edKwota->setText(QStringLiteral("100"));
            dialog->dbmeUwagi->setPlainText(QStringLiteral("po anulowaniu"));
            ui.clearRecords();
            dialog->bbOk->click();
            EXPECT_EQ(ui.lastMessage(), deleted ? Deleted : Ledger::CancelledChargeText());
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            EXPECT_TRUE(dialog->otherDeskChanged());
            EXPECT_EQ(a.balance(1), balance);
            EXPECT_EQ(a.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = %2 AND UWAGI = 'po anulowaniu'")
                                  .arg(a.paymentTable())
                                  .arg(id))
                          .toInt(),
                      0);
            if (deleted)
                break;
            // Desk B's cancel is undone for the delete that follows.
            a.exec(QStringLiteral("UPDATE %1 SET VALID = '1' WHERE ID = %2%3").arg(a.paymentTable()).arg(id).arg(current()));
        }
        id = 105;
    }
}

INSTANTIATE_TEST_SUITE_P(Offices, TwoDesks, ::testing::Values(Office::Regional, Office::National), fintest::officeName);

class TwoBufferDesks : public ::testing::Test {
protected:
    TwoBufferDesks()
    {
        a.exec(QStringLiteral("DELETE FROM BUFORY_WPLAT"));
        kursy = AddPaymentBuffer(a.tx(), QStringLiteral("Kursy"), QStringLiteral("250"));
        zjazd = AddPaymentBuffer(a.tx(), QStringLiteral("Zjazd"), QStringLiteral("300"));
    }
    QString buffer(int id)
    {
        return a.value(QStringLiteral("SELECT COALESCE(MAX(NAZWA || '|' || KWOTY), '-') FROM BUFORY_WPLAT WHERE ID = %1").arg(id))
            .toString();
    }
    // The buffer edit of a desk, opened on the buffer as that desk reads it.
    std::unique_ptr<TfmBuforWplEdit> editOf(OfficeDb& desk, int id)
    {
        auto dialog = std::make_unique<TfmBuforWplEdit>();
        dialog->setTransaction(&desk.tx());
        for (const PaymentBuffer& p : LoadPaymentBufferTable(desk.local->ibTrans()).buffers)
            if (p.id == id)
                dialog->setBuffer(p.id, p.name, p.amounts);
        dialog->show();
        return dialog;
    }
    // The move dialog of a desk, opened on the line as that desk reads it.
    std::unique_ptr<TfmBuforPrzenies> moveOf(OfficeDb& desk, qint64 line)
    {
        auto dialog = std::make_unique<TfmBuforPrzenies>();
        const LineForMove read = *ReadLineForMove(desk.tx(), line);
        dialog->Prepare(desk.tx(), {300, 200, 100, 50}, line, read.buffer, read.amount,
                        LoadPaymentBufferTable(desk.local->ibTrans()).buffers);
        dialog->show();
        return dialog;
    }
    void part(TfmBuforPrzenies& dialog, const char* amount, int target)
    {
        if (dialog.cbWhole->isChecked())
            dialog.cbWhole->click();
        dialog.edKwota->setText(QString::fromLatin1(amount));
        dialog.cbBufor->setCurrentIndex(dialog.cbBufor->findData(target));
    }
    // The statement lines, "amount@buffer", by amount (largest first), then buffer.
    QString lines()
    {
        QStringList out;
        for (platform::Query row(a.local->ibTrans(),
                                 QStringLiteral("SELECT CAST(CAST(KWOTA AS NUMERIC(18,2)) AS VARCHAR(24)), ID_BUFOR FROM WPL_BANK "
                                                "ORDER BY KWOTA DESC, ID_BUFOR"),
                                 {});
             row.next();)
            out << row.value(0).toString() + u'@' + row.value(1).toString();
        return out.join(u' ');
    }

    platform::ScriptedUiService ui;
    platform::ScopedUiService guard{ui};
    OfficeDb a{Office::Regional, true};
    OfficeDb b{a, OfficeDb::OtherDesk{}};
    int kursy = 0;
    int zjazd = 0;
};

TEST_F(TwoBufferDesks, ABufferEditKeepsTheOtherDesksRenameAndNeverSavesADeletedBuffer)
{
    auto mine = editOf(a, kursy);
    auto theirs = editOf(b, kursy);
    theirs->edNazwa->setText(QStringLiteral("Kursy BHP"));
    theirs->bbOk->click();
    ASSERT_EQ(theirs->result(), QDialog::Accepted);
    // Desk A renames too: told, nothing written; the dialog closes on it.
    mine->edNazwa->setText(QStringLiteral("Szkolenia"));
    mine->bbOk->click();
    EXPECT_EQ(ui.lastMessage(), Conflict);
    EXPECT_EQ(mine->result(), QDialog::Rejected);
    EXPECT_EQ(buffer(kursy), QStringLiteral("Kursy BHP|250"));
    // Opened again, it shows the other desk's name; a change of the amounts alone writes only them,
    // also from a copy read before the other desk's next rename.
    mine = editOf(a, kursy);
    EXPECT_EQ(mine->edNazwa->text(), QStringLiteral("Kursy BHP"));
    theirs = editOf(b, kursy);
    theirs->edNazwa->setText(QStringLiteral("Kursy BHP 2025"));
    theirs->bbOk->click();
    ui.clearRecords();
    mine->edKwoty->setText(QStringLiteral("250;120,5"));
    mine->bbOk->click();
    EXPECT_EQ(ui.lastMessage(), QString());
    EXPECT_EQ(mine->result(), QDialog::Accepted);
    EXPECT_EQ(buffer(kursy), QStringLiteral("Kursy BHP 2025|250;120.5"));

    // A buffer the other desk deleted: told so, and it stays deleted.
    mine = editOf(a, zjazd);
    DeletePaymentBuffer(b.tx(), zjazd);
    mine->edNazwa->setText(QStringLiteral("Zjazd 2025"));
    mine->bbOk->click();
    EXPECT_EQ(ui.lastMessage(), Deleted);
    EXPECT_EQ(mine->result(), QDialog::Rejected);
    EXPECT_EQ(buffer(zjazd), QStringLiteral("-"));
}

// The buffered line's edit at desk A while desk B gives the line another buffer, or deletes it:
// A is told which, nothing of A's is written, and the dialog returns as not saved.
TEST_F(TwoBufferDesks, TheBufferedLineEditTellsAChangedOrDeletedLineAndSavesNothing)
{
    a.exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = 'ACC1' WHERE WRK_ID = 1"));
    platform::Dataset& members = a.local->dataset(QStringLiteral("IBTWorkers"));
    platform::Dataset& lines = a.local->dataset(QStringLiteral("IBTWplatyBufory"));
    const QString stored = QStringLiteral("SELECT COALESCE(MAX(ID_BUFOR), -1) FROM WPL_BANK WHERE ID = 100002");
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "changed");
        ui.clearRecords();
        a.exec(QStringLiteral("DELETE FROM WPL_BANK"));
        a.exec(QStringLiteral("INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR, RODZAJ) VALUES "
                              "(100002, '2025-04-03', 'Kurs BHP', 'ACC1', 250, 1, 0, %1, 0)")
                   .arg(kursy));
        fibtest::openWithMasters(lines);
        members.refresh();
        ASSERT_TRUE(members.locate(QStringLiteral("WRK_ID"), {1}));
        lines.refresh();
        lines.flushPendingReread();
        ASSERT_FALSE(lines.isEmpty());

        TfmWplBuforEdit dialog(*a.local);
        dialog.show();
        ASSERT_EQ(dialog.cbBufor->currentData().toInt(), kursy);
        if (deleted)
            b.exec(QStringLiteral("DELETE FROM WPL_BANK WHERE ID = 100002"));
        else
            b.exec(QStringLiteral("UPDATE WPL_BANK SET ID_BUFOR = 0 WHERE ID = 100002"));
        dialog.cbBufor->setCurrentIndex(dialog.cbBufor->findData(zjazd));
        dialog.bbOk->click();
        EXPECT_EQ(ui.lastMessage(), deleted ? Deleted : Conflict);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(a.value(stored).toInt(), deleted ? -1 : 0);
        EXPECT_EQ(lines.state(), platform::Dataset::State::Browse);
    }
}

TEST_F(TwoBufferDesks, PartsMovedAtTwoDesksSumToTheBankLine)
{
    a.exec(QStringLiteral("INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR, RODZAJ) VALUES "
                          "(100001, '2025-04-03', 'Opłata – zjazd', 'ACC1', 100, 1, 0, 0, 0)"));
    // Both desks open the line of 100,00 zł; desk A moves 30 to one buffer, desk B 40 to another.
    auto mine = moveOf(a, 100001);
    auto theirs = moveOf(b, 100001);
    auto whole = moveOf(b, 100001);
    part(*mine, "30", kursy);
    mine->bbOk->click();
    ASSERT_EQ(mine->result(), QDialog::Accepted);
    part(*theirs, "40", zjazd);
    theirs->bbOk->click();
    // Told; the dialog stays open on what is left: 70,00 zł, of which 30,00 stay after 40.
    EXPECT_EQ(ui.lastMessage(), Conflict);
    ASSERT_TRUE(theirs->isVisible());
    EXPECT_EQ(lines(), QStringLiteral("70.00@0 30.00@%1").arg(kursy));
    EXPECT_EQ(theirs->edSaldo->text(), QStringLiteral("30,00 zł"));
    theirs->edKwota->setText(QStringLiteral("70,01"));
    theirs->bbOk->click();
    EXPECT_EQ(ui.lastMessage(), WrongMoveAmountText());
    theirs->edKwota->setText(QStringLiteral("40"));
    theirs->bbOk->click();
    EXPECT_EQ(theirs->result(), QDialog::Accepted);
    EXPECT_EQ(lines(), QStringLiteral("40.00@%1 30.00@0 30.00@%2").arg(zjazd).arg(kursy));

    // A whole move read at 100,00: told, then offered the 30,00 left, which it moves whole.
    whole->cbBufor->setCurrentIndex(whole->cbBufor->findData(zjazd));
    ui.clearRecords();
    whole->bbOk->click();
    EXPECT_EQ(ui.lastMessage(), Conflict);
    ASSERT_TRUE(whole->isVisible());
    EXPECT_EQ(whole->edKwota->text(), QStringLiteral("30,00"));
    whole->bbOk->click();
    EXPECT_EQ(whole->result(), QDialog::Accepted);
    EXPECT_EQ(lines(), QStringLiteral("40.00@%1 30.00@%2 30.00@%1").arg(zjazd).arg(kursy));
    EXPECT_EQ(a.amount(QStringLiteral("SELECT SUM(KWOTA) FROM WPL_BANK")), QStringLiteral("100.00"));

    // A line the other desk deleted: told, nothing moved, and the dialog closes.
    mine = moveOf(a, 100001);
    b.exec(QStringLiteral("DELETE FROM WPL_BANK WHERE ID = 100001"));
    part(*mine, "10", kursy);
    mine->bbOk->click();
    EXPECT_EQ(ui.lastMessage(), Deleted);
    EXPECT_FALSE(mine->isVisible());
    EXPECT_EQ(lines(), QStringLiteral("40.00@%1 30.00@%2").arg(zjazd).arg(kursy));
}

// The central register has no foreign keys to its members: a payment, a refund or a transfer for a
// member another desk deleted is refused with a word, and neither a payment nor a balance row is
// written for him.
TEST(TwoNationalDesks, NothingIsBookedForAMemberAnotherDeskDeleted)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard{ui};
    OfficeDb a{Office::National};
    OfficeDb b{a, OfficeDb::OtherDesk{}};
    const QString gone = data::Tdb::MemberGoneText();
    const QString balanceRows = QStringLiteral("SELECT COUNT(*) FROM SALDO_NARV WHERE WRK_ID = %1");

    // "Dodawanie wpłaty" opened for member 3, who has no balance row yet; the other desk deletes him.
    MemberAccount account;
    account.office = Office::National;
    account.transaction = &a.tx();
    account.ownAccess = QStringLiteral("x");
    account.member = a.member(3);
    account.kinds = {{9, QStringLiteral("wpłata")}};
    TfmWplAdd add(account);
    add.show();
    b.exec(QStringLiteral("DELETE FROM WORKERS WHERE WRK_ID = 3 AND RELV_ID = '1'"));
    add.edKwota->setText(QStringLiteral("50"));
    add.bbOk->click();
    EXPECT_EQ(ui.messageTexts(), QStringList{gone});
    EXPECT_TRUE(add.isVisible());
    EXPECT_EQ(a.payments(3), 0);
    EXPECT_EQ(a.value(balanceRows.arg(3)).toInt(), 0);

    // A refund of member 1 and a transfer from member 2 to member 1, once the other desk deleted
    // member 1: the giver keeps his balance too.
    b.exec(QStringLiteral("DELETE FROM WORKERS WHERE WRK_ID = 1 AND RELV_ID = '1'"));
    const int paymentsOf1 = a.payments(1), paymentsOf2 = a.payments(2);
    Ledger ledger = a.ledger();
    const std::function<void()> bookings[] = {
        [&] { BookRefund(ledger, a.member(1), Money::fromZloty(10), QDate(2024, 5, 6), QString()); },
        [&] {
            BookTransfer(ledger, {a.member(2), QStringLiteral("MAP/0002")}, {a.member(1), QStringLiteral("MAP/0001")},
                         Money::fromZloty(20), QDate(2024, 5, 6), QString());
        },
    };
    for (const auto& book : bookings) {
        try {
            book();
            ADD_FAILURE() << "booked for a deleted member";
        } catch (const LedgerRefusal& refusal) {
            EXPECT_EQ(refusal.message(), gone);
        }
        EXPECT_EQ(a.payments(1), paymentsOf1);
        EXPECT_EQ(a.payments(2), paymentsOf2);
        EXPECT_EQ(a.balance(1), QStringLiteral("100.00"));
        EXPECT_EQ(a.balance(2), QStringLiteral("50.00"));
    }
}

} // namespace
