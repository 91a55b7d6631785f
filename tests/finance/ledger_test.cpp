// The ledger on both back ends: bookings move the balance on the server, refusals and failures
// leave nothing behind, edits and cancellations check the row themselves, a clerk's booking made
// meanwhile on another connection survives; the bulk recomputations of the cached figures.
#include "finance/Balances.h"
#include "finance/Fees.h"
#include "finance/Ledger.h"
#include "finance/PaymentsTabLogic.h"
#include "finance/Refunds.h"

#include "app/Settings.h"
#include "platform/AmountRange.h"
#include "platform/DbError.h"
#include "tests/finance/FinanceFixture.h"

#include <QSqlQuery>

#include <array>
#include <functional>
#include <tuple>
#include <utility>

using finance::Ledger;
using finance::LedgerRefusal;
using finance::Money;
using finance::Office;
using finance::PaymentEntry;
using fintest::OfficeDb;

namespace {

// Passed to a booking, this text also switches on the lower bound: a charge the balance cannot
// carry is refused with it. The tests pass an empty string, or leave it out, for a move without
// that bound.
const QString Refusal = QStringLiteral("Saldo nie może być ujemne!");

// Builds an entry with a positive amount; the direction of the move is passed to Book separately.
// The remarks and the account carry Polish letters and quotes, so they come back intact only if
// they are handled as values. The amount must be text that Money can parse, since the result is
// dereferenced unchecked.
PaymentEntry entry(int kind, const char* amount)
{
    PaymentEntry e;
    e.kind = kind;
    e.amount = *Money::parse(QString::fromLatin1(amount));
    e.paidOn = QDateTime(QDate(2025, 5, 6), QTime(0, 0));
    e.periodFrom = e.periodTo = finance::EmptyPaymentDate();
    e.remarks = QStringLiteral("Wpłata – zażółć gęślą jaźń");
    e.account = QStringLiteral("O'Neill' or '1'='1");
    return e;
}

// Every test of this suite runs once per office, and the parameter picks the back end that db is
// built on.
class LedgerTest : public ::testing::TestWithParam<Office> {
protected:
    OfficeDb db{GetParam()};
};

TEST_P(LedgerTest, BookingsMoveTheBalanceOnTheServerAndRefuseBelowZero)
{
    struct Case {
        const char* name;
        int kind;
        const char* amount;
        bool bounded;
        const char* balance; // afterwards
        bool refused;
    };
    // The cases run in order on one balance, which starts at 100: 100 + 100.25 = 200.25; a charge
    // of 200.26 is a cent too much and changes nothing; 200.25 empties it to 0.00; an unbounded
    // charge of 10 then takes it to -10.00.
    const Case cases[] = {
        {"payment onto the balance", 9, "100.25", false, "200.25", false},
        {"charge above the balance", 2, "200.26", true, "200.25", true},
        {"charge equal to the balance", 2, "200.25", true, "0.00", false},
        {"cancel-like unbounded move", 1, "10", false, "-10.00", false},
    };
    Ledger ledger = db.ledger();
    // Grows only when a booking succeeds, so the count after a refused case shows that no payment
    // row was left behind.
    int rows = db.payments(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaymentEntry e = entry(c.kind, c.amount);
        // Kind 9 adds to the balance and the other kinds used here take from it.
        const Money delta = c.kind == 9 ? e.amount : -e.amount;
        try {
            const qint64 id = ledger.Book(db.member(1), e, delta, c.bounded ? Refusal : QString());
            EXPECT_FALSE(c.refused);
            ++rows;
            // Joined in SQL, a NULL in one of the columns would make the whole text NULL, so the
            // comparison also shows that each of them was filled.
            const QString row = db.value(QStringLiteral("SELECT DOSTEP || '|' || VALID || '|' || DW || '|' || UWAGI || '|' "
                                                        "|| KONTO FROM %1 WHERE ID = %2")
                                             .arg(db.paymentTable())
                                             .arg(id))
                                    .toString();
            EXPECT_EQ(row, (db.national() ? QStringLiteral("x") : QStringLiteral("1"))
                               + QStringLiteral("|1|0|Wpłata – zażółć gęślą jaźń|O'Neill' or '1'='1"));
        } catch (const LedgerRefusal& r) {
            // A refusal in a case that should succeed fails here; a booking that should have been
            // refused fails at the check after Book.
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(r.message(), Refusal);
        }
        EXPECT_EQ(db.balance(1), QString::fromLatin1(c.balance));
        EXPECT_EQ(db.payments(1), rows);
    }
}

TEST_P(LedgerTest, AMissingBalanceRowIsCreated)
{
    // A charge the missing (zero) balance cannot carry is refused, and nothing of it is stored.
    const int rows = db.payments(3);
    // Member 3 has no balance row. The bound applies all the same, with the missing row counted as
    // 0, and the refused charge does not leave an empty row behind.
    EXPECT_THROW(db.ledger().Book(db.member(3), entry(2, "5"), -*Money::parse(u"5"), Refusal), LedgerRefusal);
    EXPECT_EQ(db.payments(3), rows);
    EXPECT_TRUE(db.balance(3).isEmpty()) << db.balance(3).toStdString();
    // The first payment creates the row, which then holds just the amount booked.
    db.ledger().Book(db.member(3), entry(9, "12.5"), *Money::parse(u"12.5"));
    EXPECT_EQ(db.balance(3), QStringLiteral("12.50"));
}

TEST_P(LedgerTest, AClosedGuardWritesNothing)
{
    // With the switch at 0 all three ways of writing have to stop with the same exception, before
    // they touch the payment or the balance.
    db.setSwitch(0);
    Ledger ledger = db.ledger();
    EXPECT_THROW(ledger.Book(db.member(1), entry(9, "5"), *Money::parse(u"5")), app::ExSynchroDB);
    EXPECT_THROW(ledger.Cancel(db.member(1), 101), app::ExSynchroDB);
    // The blank entry passed as the state read earlier does not describe charge 101. Getting the
    // guard's exception shows that the guard answers before that state matters.
    EXPECT_THROW(ledger.Edit(db.member(1), 101, PaymentEntry(), entry(2, "10"), Refusal), app::ExSynchroDB);
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    EXPECT_EQ(db.payments(1), db.national() ? 3 : 3);
    EXPECT_EQ(db.value(QStringLiteral("SELECT VALID FROM %1 WHERE ID = 101").arg(db.paymentTable())).toString(),
              QStringLiteral("1"));
}

TEST_P(LedgerTest, AFailureAtTheBalanceLeavesNoPaymentAndNoChange)
{
    // The failure is planted in the database itself, in the syntax of each back end, so that it
    // strikes when the balance is updated, inside the booking.
    if (db.national()) {
        db.exec(QStringLiteral("create function drav.fail_balance() returns trigger language plpgsql as "
                               "$$ begin raise exception 'awaria salda'; end $$"));
        // PostgreSQL fires triggers of the same kind in the order of their names, so t99 comes
        // after names that sort before it.
        db.exec(QStringLiteral("create trigger t99_fail before update on drav.saldo_narv for each row execute function "
                               "drav.fail_balance()"));
    } else {
        db.exec(QStringLiteral("CREATE EXCEPTION E_FAIL 'awaria salda'"));
        // Position 9 places the trigger behind those with a lower position, so their work is done
        // when the exception comes and has to be undone with the rest.
        db.exec(QStringLiteral("CREATE TRIGGER BU_SALDO_FAIL FOR SALDO ACTIVE BEFORE UPDATE POSITION 9 AS "
                               "BEGIN EXCEPTION E_FAIL; END"));
    }
    Ledger ledger = db.ledger();
    // The type of the error is left open, since it comes from the back end; what counts is the
    // state checked afterwards.
    EXPECT_ANY_THROW(ledger.Book(db.member(1), entry(9, "5"), *Money::parse(u"5")));
    EXPECT_ANY_THROW(ledger.Cancel(db.member(1), 101));
    EXPECT_EQ(db.payments(1), 3);
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT VALID FROM %1 WHERE ID = 101").arg(db.paymentTable())).toString(),
              QStringLiteral("1"));
    // A successful cancellation brings this cached figure to 0, so the 1 shows that the change was
    // undone along with the payment and the balance.
    EXPECT_EQ(db.value(QStringLiteral("SELECT NOWPL FROM LOCALLIMITS WHERE WRK_ID = 1")).toInt(), 1);
}

TEST_P(LedgerTest, EditMovesTheBalanceByTheDifferenceFromTheStoredAmount)
{
    // The charge 101 of 150 on a balance of 100; another clerk books 20 after the dialog opened.
    Ledger ledger = db.ledger();
    // Reads the charge anew for each edit and returns two entries: the state as read, which Edit
    // receives along with the new one, and a copy with the new amount. The charge has to exist, as
    // the result is dereferenced without a check.
    const auto edited = [&](qint64 id, const char* amount) {
        const PaymentEntry read = ledger.ReadCharge(db.member(1), id)->entry;
        PaymentEntry e = read;
        e.amount = *Money::parse(QString::fromLatin1(amount));
        return std::pair{read, e};
    };
    auto [read, e] = edited(101, "170");
    // The other clerk's booking is played by a plain update, which takes the balance from 100 to
    // 120. Raising the charge from 150 to 170 then costs 20 and leaves 100; a balance remembered
    // from the opening of the dialog would give 80.
    db.exec(QStringLiteral("UPDATE %1 SET KWOTA = KWOTA + 20 WHERE WRK_ID = 1").arg(db.balanceTable()));
    ledger.Edit(db.member(1), 101, read, e, Refusal);
    EXPECT_EQ(db.balance(1), QStringLiteral("100.00"));
    // Lowering the charge from 170 to 100 gives 70 back: 100 + 70 = 170.
    std::tie(read, e) = edited(101, "100");
    ledger.Edit(db.member(1), 101, read, e, Refusal);
    EXPECT_EQ(db.balance(1), QStringLiteral("170.00"));
    // Above what the balance holds: refused, nothing changed.
    std::tie(read, e) = edited(101, "270.01");
    // The step from 100 to 270.01 needs 170.01, one cent more than the balance of 170 holds.
    EXPECT_THROW(ledger.Edit(db.member(1), 101, read, e, Refusal), LedgerRefusal);
    EXPECT_EQ(db.balance(1), QStringLiteral("170.00"));
    // The national table can hold earlier versions of a payment under the same id; the current one
    // has no END_TIME. Without the condition the query could read an old amount.
    EXPECT_EQ(db.amount(QStringLiteral("SELECT KWOTA FROM %1 WHERE ID = 101%2")
                            .arg(db.paymentTable(), db.national() ? QStringLiteral(" AND END_TIME IS NULL") : QString())),
              QStringLiteral("100.00"));
    // Only charges of the office that are still valid, and only into a charge kind.
    e.kind = 9;
    EXPECT_THROW(ledger.Edit(db.member(1), 101, read, e, Refusal), LedgerRefusal);
    e.kind = read.kind;
    EXPECT_THROW(ledger.Edit(db.member(1), 102, read, e, Refusal), LedgerRefusal);
    // Two outcomes are kept apart: row 102 is refused by a rule of the ledger, while 103 and 104
    // count as rows no longer there to edit.
    EXPECT_THROW(ledger.Edit(db.member(1), 103, read, e, Refusal), platform::DbRowGone);
    EXPECT_THROW(ledger.Edit(db.member(1), 104, read, e, Refusal), platform::DbRowGone);
    EXPECT_EQ(db.balance(1), QStringLiteral("170.00"));
}

TEST_P(LedgerTest, CancelGivesTheChargeBackAndRefusesWhatIsNotAValidOwnCharge)
{
    Ledger ledger = db.ledger();
    // The return value is the amount given back. The charge of 150 returns to the balance of 100,
    // which makes 250.
    EXPECT_EQ(ledger.Cancel(db.member(1), 101), Money::fromZloty(150));
    EXPECT_EQ(db.balance(1), QStringLiteral("250.00"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT VALID FROM %1 WHERE ID = 101%2")
                           .arg(db.paymentTable(), db.national() ? QStringLiteral(" AND END_TIME IS NULL") : QString()))
                  .toString(),
              QStringLiteral("0"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT NOWPL FROM LOCALLIMITS WHERE WRK_ID = 1")).toInt(), 0);
    // 101 is in the list because it has just been cancelled: a second cancellation must not pay
    // the 150 out again. Here 103 and 104 also end in a refusal, where Edit reports a missing row.
    for (qint64 id : {101, 102, 103, 104})
        EXPECT_THROW(ledger.Cancel(db.member(1), id), LedgerRefusal) << id;
    EXPECT_EQ(db.balance(1), QStringLiteral("250.00"));
}

TEST_P(LedgerTest, AnotherClerksBookingBetweenOpeningAndOkSurvives)
{
    // The dialog read 100; the other clerk's connection books 30 before OK.
    platform::Connection& other = db.connection();
    platform::Transaction& clerk = other.transaction(QStringLiteral("otherClerk"));
    // The last argument is the DOSTEP value the bookings of this office carry, x for the national
    // one and 1 for the regional one.
    Ledger theirs(clerk, db.office, db.national() ? QStringLiteral("x") : QStringLiteral("1"));
    theirs.Book(db.member(1), entry(9, "30"), Money::fromZloty(30));
    // The other clerk's 30 makes the balance 130, so the bounded charge of 120 fits and leaves 10.
    // Measured against the 100 the dialog had read, it would be refused, so this passes only if
    // Book works from the stored balance.
    db.ledger().Book(db.member(1), entry(db.national() ? 3 : 2, "120"), -Money::fromZloty(120), Refusal);
    EXPECT_EQ(db.balance(1), QStringLiteral("10.00"));
}

TEST_P(LedgerTest, RecomputeRunsTheMembersProcedure)
{
    db.ledger().Recompute(db.member(1));
    if (db.national()) {
        // Valid national rows of member 1: 150 charged (kind 3), 200 paid (kind 9).
        EXPECT_EQ(db.balance(1), QStringLiteral("50.00"));
    } else {
        // The regional office keeps its balance and refreshes the cached overpayment from it,
        // where the national one rebuilds the balance from the payments.
        EXPECT_EQ(db.amount(QStringLiteral("SELECT NADPL FROM LOCALLIMITS WHERE WRK_ID = 1")), QStringLiteral("100.00"));
    }
}

// An older register holds empty balances: every booking and recomputation reads one as 0 and
// stores a number.
TEST_P(LedgerTest, AnEmptyBalanceCountsAsZeroAndIsStoredAsANumber)
{
    // The cases share one database and run in order, so what one of them books is still there for
    // the next. The balance alone is emptied again before each.
    struct Case {
        const char* name;
        std::function<void(Ledger&)> run;
        int wrkId;
        const char* balance; // afterwards
    };
    // Member 1's national rows: the charge 101 of 150 and the payment 102 of 200; member 2 has none.
    const Case cases[] = {
        {"payment onto the balance", [&](Ledger& l) { l.Book(db.member(1), entry(9, "100"), Money::fromZloty(100)); }, 1,
         "100.00"},
        {"edited charge",
         [&](Ledger& l) {
             // Lowering charge 101 from 150 to 100 gives 50 back to an empty balance. The next
             // case cancels the same charge and therefore returns 100, not 150. The national
             // recomputation later adds the 200 of payment 102 and the 100 booked first, without
             // the cancelled charge: 300.
             const PaymentEntry read = l.ReadCharge(db.member(1), 101)->entry;
             PaymentEntry e = read;
             e.amount = Money::fromZloty(100);
             l.Edit(db.member(1), 101, read, e, Refusal);
         },
         1, "50.00"},
        {"cancelled charge", [&](Ledger& l) { l.Cancel(db.member(1), 101); }, 1, "100.00"},
        {"recomputed without national payments", [&](Ledger& l) { l.Recompute(db.member(2)); }, 2, "0.00"},
        {"recomputed", [&](Ledger& l) { l.Recompute(db.member(1)); }, 1, db.national() ? "300.00" : "0.00"},
        {"transfer received",
         [&](Ledger& l) {
             // The recomputation above left member 2 at 0.00, so the sender first gets 100 to pay
             // the 30 from. The case checks the receiver, whose balance is the empty one.
             db.exec(QStringLiteral("UPDATE %1 SET KWOTA = 100 WHERE WRK_ID = 2").arg(db.balanceTable()));
             finance::BookTransfer(l, {db.member(2), QStringLiteral("MAP/0002")}, {db.member(1), QStringLiteral("MAP/0001")},
                                   Money::fromZloty(30), QDate(2025, 5, 6), QString());
         },
         1, "30.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty balance is a row with NULL in it, not a missing row; adding to NULL in SQL
        // gives NULL, which is what these cases would show if it were not read as 0.
        db.exec(QStringLiteral("UPDATE %1 SET KWOTA = NULL WHERE WRK_ID = %2").arg(db.balanceTable()).arg(c.wrkId));
        Ledger ledger = db.ledger();
        c.run(ledger);
        EXPECT_EQ(db.balance(c.wrkId), QString::fromLatin1(c.balance));
    }
    // The cached overpayment of an empty balance is 0 too.
    db.exec(QStringLiteral("UPDATE %1 SET KWOTA = NULL WHERE WRK_ID = 1").arg(db.balanceTable()));
    // The 5 is planted so that the 0.00 expected below can only come from the recomputation. The
    // national office caches its overpayment in NADPL_K, the regional one in NADPL.
    db.exec(QStringLiteral("UPDATE LOCALLIMITS SET NADPL = 5, NADPL_K = 5 WHERE WRK_ID = 1"));
    finance::RecalcLocalLimits(db.tx(), db.office);
    EXPECT_EQ(db.amount(QStringLiteral("SELECT %1 FROM LOCALLIMITS WHERE WRK_ID = 1")
                            .arg(db.national() ? QStringLiteral("NADPL_K") : QStringLiteral("NADPL"))),
              QStringLiteral("0.00"));
}

TEST_P(LedgerTest, BulkRecomputationFollowsBalancesOldDebtsAndSuspensions)
{
    const bool n = db.national();
    // The national table has one more column, RELV_ID; its value is slotted in with the leading
    // comma, so both offices share one statement.
    const QString relv = n ? QStringLiteral(", '1'") : QString();
    db.exec(QStringLiteral("INSERT INTO DEBT2013 (WRK_ID%1, O, K, OO, KO) VALUES (1%2, 50, 0, 0, 0)")
                .arg(n ? QStringLiteral(", RELV_ID") : QString(), relv));
    // Member 3 has a cached underpayment but no figures behind it.
    db.exec(QStringLiteral("UPDATE LOCALLIMITS SET NIEDOP = NULL, NADPL = 7, SALDO = 7, DLUG = NULL, DLUG_K = NULL WHERE WRK_ID = 3"));
    // An empty cache is the awkward case for an update that looks for differences, because NULL
    // compared with a number is neither equal nor unequal.
    db.exec(QStringLiteral("UPDATE LOCALLIMITS SET NADPL = NULL WHERE WRK_ID = 2"));
    platform::Transaction& tx = db.tx();
    finance::RecalcLocalLimits(tx, db.office);
    finance::RecalcDebts(tx, db.office);
    auto limits = [&](int wrkId, const char* column) {
        return db.amount(QStringLiteral("SELECT %1 FROM LOCALLIMITS WHERE WRK_ID = %2").arg(QLatin1String(column)).arg(wrkId));
    };
    EXPECT_EQ(limits(1, "NADPL"), QStringLiteral("100.00"));
    // The old debt of 50 inserted above becomes the underpayment, and the cached balance is the
    // overpayment less that: 100 - 50 = 50.
    EXPECT_EQ(limits(1, "NIEDOP"), QStringLiteral("50.00"));
    EXPECT_EQ(limits(1, "SALDO"), QStringLiteral("50.00"));
    EXPECT_EQ(limits(2, "NADPL"), QStringLiteral("50.00")); // a NULL cache is brought up to date too
    EXPECT_EQ(limits(3, "SALDO"), QString());              // NULL underpayment: NULL balance
    EXPECT_EQ(limits(2, "DLUG"), QStringLiteral("80.00"));  // the latest valid suspension
    EXPECT_EQ(limits(2, "DLUG_K"), QString());              // only both empty become 0
    EXPECT_EQ(limits(3, "DLUG"), QStringLiteral("0.00"));
    EXPECT_EQ(limits(1, "DLUG"), QStringLiteral("0.00"));   // active members keep theirs

    // Six figures are passed, and the first of them lands in SALDO.
    finance::StoreMemberBalances(tx, db.office, db.member(1),
                                 {*Money::parse(u"1234.5"), Money(), Money(), Money(), Money(), Money()});
    EXPECT_EQ(limits(1, "SALDO"), QStringLiteral("1234.50"));
}

// Every booking that moves a balance keeps it within the largest amount the program announces,
// whatever the booking: refused with that amount named, nothing of it stored (read by another desk).
class BalanceRangeTest : public ::testing::TestWithParam<Office> {
protected:
    // The second desk is built from the first, so it has to be declared after it and is destroyed
    // before it.
    OfficeDb db{GetParam(), true};
    OfficeDb other{db, OfficeDb::OtherDesk{}};
};

TEST_P(BalanceRangeTest, EveryBookingRefusesABalancePastTheLargestAmountWithNothingWritten)
{
    // Fourteen digits before the point and two after it. The neighbour a cent lower is used to
    // step exactly onto the limit and away from it.
    const char* const largest = "99999999999999.99";
    const char* const belowLargest = "99999999999999.98";
    const char* const lowest = "-99999999999999.99";
    const auto money = [](const char* text) { return *Money::parse(QString::fromLatin1(text)); };
    // Charges carry a different kind in each office, 3 in the national one and 2 in the regional
    // one.
    const int charge = db.national() ? 3 : 2;
    struct Case {
        const char* name;
        const char* balance; // member 1's, before
        std::function<void(Ledger&)> booking;
        const char* after;   // empty: refused
    };
    // The refused cases go past the limit by a single cent. The cancellation, for example, gives
    // back 150: 99999999999850.00 + 150 = 100000000000000.00, one cent above the largest. Moves
    // back into the range, such as a charge or a refund taken from the largest balance, have to go
    // through.
    const Case cases[] = {
        {"a payment onto the largest balance", largest,
         [&](Ledger& l) { l.Book(db.member(1), entry(9, "0.01"), money("0.01")); }, ""},
        {"a payment up to the largest balance", belowLargest,
         [&](Ledger& l) { l.Book(db.member(1), entry(9, "0.01"), money("0.01")); }, largest},
        {"an unbounded charge below the lowest balance", lowest,
         [&](Ledger& l) { l.Book(db.member(1), entry(charge, "0.01"), -money("0.01")); }, ""},
        {"a bounded charge from the largest balance", largest,
         [&](Ledger& l) { l.Book(db.member(1), entry(charge, "0.01"), -money("0.01"), Refusal); }, belowLargest},
        {"an edit that lowers a charge", largest,
         [&](Ledger& l) {
             // Lowering a charge raises the balance: from 150 to 149.99 gives back the one cent
             // that no longer fits.
             const PaymentEntry read = l.ReadCharge(db.member(1), 101)->entry;
             PaymentEntry e = read;
             e.amount = money("149.99");
             l.Edit(db.member(1), 101, read, e, Refusal);
         },
         ""},
        {"a cancellation", "99999999999850.00", [&](Ledger& l) { l.Cancel(db.member(1), 101); }, ""},
        {"a transfer's receiver", largest,
         [&](Ledger& l) {
             // The receiver's side is what fails here, so the sender's charge has to disappear
             // with it; the figures of member 2 are compared below for this reason.
             finance::BookTransfer(l, {db.member(2), QStringLiteral("MAP/0002")}, {db.member(1), QStringLiteral("MAP/0001")},
                                   money("0.01"), QDate(2025, 6, 2), {});
         },
         ""},
        {"a refund from the largest balance", largest,
         [&](Ledger& l) { finance::BookRefund(l, db.member(1), money("0.01"), QDate(2025, 6, 2), {}); }, belowLargest},
    };
    const QString current = db.national() ? QStringLiteral(" AND END_TIME IS NULL") : QString();
    // Amount and validity come back as one text, so a single comparison notices a change in
    // either. The cast makes the amount a string that can be joined.
    const QString charge101 =
        QStringLiteral("SELECT CAST(KWOTA AS VARCHAR(30)) || '|' || VALID FROM %1 WHERE ID = 101%2").arg(db.paymentTable(), current);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec(QStringLiteral("UPDATE %1 SET KWOTA = %2 WHERE WRK_ID = 1").arg(db.balanceTable(), QLatin1String(c.balance)));
        // Taken after the balance has been set and before the booking, since earlier cases that
        // succeeded have already added rows.
        const int payments1 = other.payments(1), payments2 = other.payments(2);
        const QString stored101 = other.value(charge101).toString();
        const QString balance2 = other.balance(2);
        Ledger ledger = db.ledger();
        // An empty expected balance marks a refusal: its first character is the terminating zero.
        const bool refused = !*c.after;
        try {
            c.booking(ledger);
            EXPECT_FALSE(refused);
        } catch (const LedgerRefusal& r) {
            EXPECT_TRUE(refused);
            // The message names the range even where the booking was given the text about a
            // negative balance, as in the edit.
            EXPECT_EQ(r.message(), platform::AmountOutOfRangeText());
        }
        // After a refusal the balance must be the one set before the booking, not merely one
        // within the range.
        EXPECT_EQ(other.balance(1).toStdString(), refused ? c.balance : c.after);
        if (refused) {
            EXPECT_EQ(other.payments(1), payments1);
            EXPECT_EQ(other.payments(2), payments2);
            EXPECT_EQ(other.value(charge101).toString(), stored101);
            EXPECT_EQ(other.balance(2), balance2);
        }
    }
    // Both limits belong to the range, and a cent beyond either does not. Money itself can hold
    // such sums, so the range has to be checked explicitly.
    EXPECT_TRUE(finance::BalanceInRange(money(largest)));
    EXPECT_TRUE(finance::BalanceInRange(money(lowest)));
    EXPECT_FALSE(finance::BalanceInRange(money(largest) + money("0.01")));
    EXPECT_FALSE(finance::BalanceInRange(money(lowest) - money("0.01")));
}

INSTANTIATE_TEST_SUITE_P(Offices, BalanceRangeTest, ::testing::Values(Office::Regional, Office::National), fintest::officeName);

INSTANTIATE_TEST_SUITE_P(Offices, LedgerTest, ::testing::Values(Office::Regional, Office::National), fintest::officeName);

} // namespace

namespace {

// The central filter text and the local predicate keep the same rows for all sixteen box states,
// nulls included.
TEST(PaymentsFilterEquality, CentralTextAndLocalPredicateAgree)
{
    OfficeDb db(Office::National);
    // Each of the first three rows has NULL in one of the three columns the filter looks at, and
    // the fourth holds values outside the usual ones. In SQL a comparison with NULL is not true,
    // so such a row drops out unless the text provides for it; the local predicate has to agree.
    db.exec(QStringLiteral("insert into wplaty_narv (id, wrk_id, relv_id, rodzaj, dostep, valid) values "
                           "(301, 1, '1', null, 'x', '1'), (302, 1, '1', 8, null, '1'), (303, 1, '1', 7, '1', null), "
                           "(304, 1, '1', 10, '*', '*')"));
    const QString base = QStringLiteral("select id, dostep, valid, rodzaj from wplaty_ where wrk_id = 1 and relv_id = '1'");
    QSqlQuery all(db.connection().defaultTransaction().database());
    ASSERT_TRUE(all.exec(base + QStringLiteral(" order by id")));
    std::vector<std::array<QVariant, 4>> rows;
    while (all.next())
        rows.push_back({all.value(0), all.value(1), all.value(2), all.value(3)});
    // The four rows above join those the fixture brings. With fewer rows the comparison could pass
    // without having met the cases it is for.
    ASSERT_EQ(rows.size(), 8u);
    for (int state = 0; state < 16; ++state) {
        // Each bit of the number drives one box: state 5, binary 0101, ticks the first and the
        // third.
        const finance::PaymentsFilter f{bool(state & 1), bool(state & 2), bool(state & 4), bool(state & 8)};
        QStringList central, local;
        QSqlQuery q(db.connection().defaultTransaction().database());
        // The parentheses keep the filter together: and binds more tightly than or, so an or
        // inside it could otherwise let in rows of other members.
        ASSERT_TRUE(q.exec(base + QStringLiteral(" and (") + finance::PaymentsFilterSql(f) + QStringLiteral(") order by id")));
        while (q.next())
            central << q.value(0).toString();
        // The rows were read in order of id, as the central query returns them, so the two lists
        // can be compared directly. The predicate takes DOSTEP, VALID and RODZAJ, in that order.
        for (const auto& r : rows)
            if (finance::PaymentsFilterAccepts(f, r[1], r[2], r[3]))
                local << r[0].toString();
        EXPECT_EQ(central, local) << "state " << state;
    }
}

} // namespace

namespace {

TEST(FeeLookups, FeesComeOnlyFromTheFeeTablesAndFailuresReadEmpty)
{
    OfficeDb db(Office::Regional);
    // A fee exists for 2099 and none is added for 2098, so the same lookup can show both a hit and
    // an empty answer.
    db.exec(QStringLiteral("INSERT INTO SKLADKI_RELV (ID, ROK, VAL) VALUES (901, 2099, 401)"));
    db.exec(QStringLiteral("INSERT INTO GLOBAL_PARAMS (ID, PARAM, VAL) VALUES (901, 'TEST_PARAM', '11 2222')"));
    platform::Connection& c = db.connection();
    // The table's name is accepted in lower and upper case.
    EXPECT_EQ(finance::GetFeeForYear(c, QStringLiteral("skladki_relv"), 2099), QStringLiteral("401"));
    EXPECT_EQ(finance::GetFeeForYear(c, QStringLiteral("SKLADKI_RELV"), 2099), QStringLiteral("401"));
    EXPECT_EQ(finance::GetFeeForYear(c, QStringLiteral("skladki_relv"), 2098), QString());
    // A table name cannot be bound as a value, so the function has to check it. WORKERS does exist
    // but is no fee table, and text with a condition attached is no table name; both give an empty
    // answer.
    EXPECT_EQ(finance::GetFeeForYear(c, QStringLiteral("workers"), 2099), QString());
    EXPECT_EQ(finance::GetFeeForYear(c, QStringLiteral("skladki_relv where 1=1 or rok"), 2099), QString());
    EXPECT_EQ(finance::GetGlobalParam(c, QStringLiteral("TEST_PARAM")), QStringLiteral("11 2222"));
    // The quotes are part of the name searched for, and no parameter is called that.
    EXPECT_EQ(finance::GetGlobalParam(c, QStringLiteral("x' or '1'='1")), QString());
    db.local->Disconnect();
    // Without a connection the two lookups differ: the fee reads as empty, just as for a year
    // without one, while the parameter lookup throws. A caller of the first cannot tell a failure
    // from a missing fee.
    EXPECT_EQ(finance::GetFeeForYear(c, QStringLiteral("skladki_relv"), 2099), QString());
    EXPECT_ANY_THROW(finance::GetGlobalParam(c, QStringLiteral("TEST_PARAM")));
}

} // namespace
