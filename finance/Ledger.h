#pragma once

#include "platform/DbSql.h"
#include "platform/Money.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace platform {
class Transaction;
}

namespace finance {

using platform::Money;

// Which office books: a regional office on its local WPLATY and SALDO, the national office on the
// central WPLATY_NARV and SALDO_NARV of the member's chamber.
enum class Office { Regional, National };

// The member an operation concerns: his id and, in the central database, his chamber (RELV_ID).
struct MemberKey {
    qint64 wrkId = 0;
    QString chamber;
};

// The columns of a payment row that a booking states. Empty texts are stored as null.
struct PaymentEntry {
    int kind = 9;
    Money amount;
    QDateTime paidOn;
    QDateTime periodFrom; // the no-date 2002-12-31 when the payment covers no period
    QDateTime periodTo;
    QString fromWhom;     // OD_KOGO
    QString account;      // KONTO
    QString statement;    // WYCIAG
    QString remarks;      // UWAGI
    bool receipt = false; // DW
};

// The columns of a charge that an edit may change, each with its member of PaymentEntry:
// f(column, member) for each, in a fixed order.
template <typename F>
void ForEachEditedColumn(F&& f)
{
    f("DATAWPLATY", &PaymentEntry::paidOn);
    f("KWOTA", &PaymentEntry::amount);
    f("OKRES_OD", &PaymentEntry::periodFrom);
    f("OKRES_DO", &PaymentEntry::periodTo);
    f("RODZAJ", &PaymentEntry::kind);
    f("KONTO", &PaymentEntry::account);
    f("WYCIAG", &PaymentEntry::statement);
    f("UWAGI", &PaymentEntry::remarks);
    f("DW", &PaymentEntry::receipt);
}
// Whether two values of a column are the same: times to the millisecond the drivers deliver.
inline bool SameValue(const QDateTime& a, const QDateTime& b)
{
    return a.isValid() == b.isValid() && (!a.isValid() || qAbs(a.msecsTo(b)) < 1);
}
template <typename T>
bool SameValue(const T& a, const T& b)
{
    return a == b;
}

// A charge as it is stored now, with the member's stored balance: what an edit shows.
struct StoredCharge {
    PaymentEntry entry;
    Money balance;
};

// A booking the ledger refused on its own rules (a balance that would go below 0, a payment that
// cannot be cancelled); nothing was written. The message is the user's text.
class LedgerRefusal : public std::runtime_error {
public:
    explicit LedgerRefusal(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// UWAGI's length in the office's payment table.
inline int RemarksColumnLength(Office office)
{
    return office == Office::Regional ? 1500 : 254;
}

// The no-date value of payment periods.
QDateTime EmptyPaymentDate();
// Charges: the kinds 0 to 6 that an office may edit and cancel.
bool IsChargeKind(int kind);

// The balances a booking may leave: at most the largest amount the program announces
// (99 999 999 999 999,99 zł) either way. The ledger keeps every balance it moves within them,
// whatever another desk booked meanwhile; a dialog that knows the balance asks first, so that the
// clerk hears of it before anything is sent.
bool BalanceInRange(Money balance);
// The same rule as a condition of a balance's update: `newBalance`, the SQL expression of the
// balance the update leaves, within that range.
QString BalanceRangeCondition(const QString& newBalance);

// Every booking of a member's account as one call in one transaction: the write guard is read first
// in it (ExSynchroDB when writing is not allowed), the payment row is written with every column
// stated, a missing balance row is created with 0, and the balance moves by a delta computed on the
// server (KWOTA = KWOTA + delta), so that what another clerk booked meanwhile is never lost. A bound
// booking refuses (LedgerRefusal with the given text) when the balance would go below 0; every
// booking refuses (LedgerRefusal with platform::AmountOutOfRangeText()) a balance BalanceInRange
// does not take. Any failure rolls the whole transaction back.
class Ledger {
public:
    // `transaction`: the local update transaction or the central session's; `ownAccess`: DOSTEP of
    // the rows this office books (the own chamber's id, or "x" in the national office).
    Ledger(platform::Transaction& transaction, Office office, QString ownAccess);

    Office office() const { return m_office; }
    QString paymentTable() const;
    QString balanceTable() const;

    // Inserts the payment row and moves the balance by `delta`; `refusal` non-empty bounds the
    // balance at 0. Returns the new row's ID.
    qint64 Book(const MemberKey& member, const PaymentEntry& entry, Money delta, const QString& refusal = {});

    // Runs `work` as one transaction: the bookings it makes through this ledger commit together or
    // not at all, and the write guard is read once, first.
    void InOneTransaction(const std::function<void()>& work);

    // A refund of an overpayment of `entry.amount`: the row (kind 8) stores the amount negative and
    // the balance goes down by it. Refused with `refusal` when the balance after underpayment, read with the balance
    // row locked, is below the amount. Returns the new row's ID.
    qint64 Refund(const MemberKey& member, const PaymentEntry& entry, const QString& refusal);

    // Changes a valid charge of the office (located by ID and DOSTEP): `read` is the row as the window
    // read it, `entry` the same with the clerk's changes. Only the columns that differ are written,
    // and only while the row (read with a lock) still holds in each of them what the window read:
    // otherwise nothing is written and platform::DbConflict is thrown (platform::DbRowGone when the
    // charge was deleted or cancelled). A changed amount moves the balance by the difference, bounded
    // at 0 with `refusal`. Only the charge kinds 0 to 6 may stand before and after.
    void Edit(const MemberKey& member, qint64 id, const PaymentEntry& read, const PaymentEntry& entry,
              const QString& refusal);
    // The valid charge of the office as it is stored now, with the member's balance; none when it is
    // no longer a valid charge of the office.
    std::optional<StoredCharge> ReadCharge(const MemberKey& member, qint64 id);

    // Cancels a valid charge of the office: VALID "0", its amount back onto the balance, NOWPL of the
    // member's limits 0; centrally the member's figures are recomputed in the same transaction.
    // Returns the amount given back.
    Money Cancel(const MemberKey& member, qint64 id);

    // "Przelicz wpłaty": the database recomputes the member. Regionally SET_WORKERS_WPLATY; nationally
    // SET_WORKERS_NARV2 with the national balance read under a lock, its result stored as the balance.
    void Recompute(const MemberKey& member);

    // The texts of the refusals.
    static QString NotCancellableText();
    static QString NotEditableText();
    static QString CancelledChargeText();

private:
    template <typename Work>
    auto inTransaction(Work work);
    void checkWriteAllowed();
    // Makes the member's balance row (as 0) when he has none.
    void ensureBalanceRow(const MemberKey& member);
    void moveBalance(const MemberKey& member, Money delta, const QString& refusal);
    QString memberCondition(const QString& alias = {}) const;
    // A row of the office's own, valid charges of the member, by ID: its values and its condition.
    platform::SqlParams ownRowKey(const MemberKey& member, qint64 id) const;
    QString ownValidRow() const;
    // The stored amount of that row, read with a row lock in the transaction.
    std::optional<Money> lockedAmount(const QString& where, const platform::SqlParams& key);
    // The valid charge's row as stored (locked for the transaction when `locked`).
    std::optional<PaymentEntry> chargeRow(const MemberKey& member, qint64 id, bool locked);
    // Why a charge an edit read is no longer there to write: thrown.
    [[noreturn]] void chargeGone(const MemberKey& member, qint64 id);
    Money lockedBalanceLessDue(const MemberKey& member);
    platform::Transaction& m_tx;
    int m_depth = 0; // bookings inside InOneTransaction share its transaction
    Office m_office;
    QString m_ownAccess;
};

} // namespace finance
