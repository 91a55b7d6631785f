#pragma once

#include "platform/Money.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <QString>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

namespace platform {
class Transaction;
}

namespace member {

// A stored date, the no-date value (2002-12-31) counting as none.
QDate StoredDate(const QVariant& value);

// What the suspension entry reads of the member.
struct SuspensionMember {
    int wrkId = 0;
    int state = 0;
    QDate validUntil;    // DATAWAZNOSCI
    QDate insuredUntil;  // DATAWAZNOSCI_UBEZP
    QDate admitted;      // DATAPRZYJECIA
    QString number;      // NR_IDENT
    int entries = 0;     // his suspension, strike-off and transfer entries
    bool exists = false; // his row was there
};
// The member as stored; `locked` keeps his row from other desks' writes until the transaction ends.
SuspensionMember ReadSuspensionMember(platform::Transaction& transaction, int wrkId, bool locked = false);
// Why an entry of `kind` may not be added for the member as read, or an empty text: a suspended
// member who has entries may only be struck off or transferred.
QString SuspendedMemberRefusal(const SuspensionMember& member, int kind);

// The ends of the member's last paid regional (kinds 2, 5) and national (kinds 3, 6) fee periods;
// without payments, a member who is no candidate counts from his certificate and insurance
// validity, and anybody at last from his admission. An active member's months that the fee rule
// counts as paid are paid too (ReadRulePaidPeriods). A date that nothing gives stays invalid.
struct LastPaidPeriods {
    QDate regional, national;
};
LastPaidPeriods ReadLastPaidPeriods(platform::Transaction& transaction, const SuspensionMember& member);
// The fallbacks alone, over the paid periods read (invalid where the member has none).
LastPaidPeriods LastPaidWithFallbacks(const SuspensionMember& member, LastPaidPeriods paid);
// The last day of the last month of each side that the fee rule counts as paid (the rule of the
// underpayment and the calculator, by which a fee payment booked without a period pays months by
// its amount); invalid where the rule counts none of the member's months (he is not active).
LastPaidPeriods ReadRulePaidPeriods(platform::Transaction& transaction, int wrkId);
// The same for many members in one statement a thousand of them, computed only where it can count
// a later month than their last paid periods with the fallbacks: for the members of `always`, and
// for those with a fee payment the periods do not read (one without a period, or one of a side's
// kinds booked in the other side's table); the others are missing.
QHash<int, LastPaidPeriods> ReadRulePaidPeriods(platform::Transaction& transaction, const QList<int>& wrkIds,
                                                const QSet<int>& always = {});
// Whether the fee rule, which owes no month before the member's admission (`admittedOrAdded`, his
// admission date or else the day he was added), can count a later month than either paid period.
bool AdmissionCanCountLater(const QDate& admittedOrAdded, const LastPaidPeriods& paid);
// Each side's later date: a month either counts as paid is paid.
LastPaidPeriods LaterPaid(LastPaidPeriods paid, const LastPaidPeriods& other);

// The debt at the start of an entry: whole months from the month of the last paid period to the
// month before the start (the start month counts unless the entry starts on its first day), each
// month at the yearly fee divided by 12 with the fraction dropped.
platform::Money SuspensionDebt(const QDate& lastPaid, const QDate& start, int yearlyFee);

// The regional and national debts of the member's latest valid entry, when he has one.
std::optional<std::pair<platform::Money, platform::Money>> LatestEntryDebts(platform::Transaction& transaction, int wrkId);

// The reasons offered: the status texts of codes 2 to 8, then the transfer.
inline constexpr int TransferKind = 11;
QStringList SuspensionReasons(platform::Transaction& transaction);
// The entry kind (RODZAJ) of the reason at a position of that list.
int ReasonKind(int index);

// The "entry fee due again at the end" box as a reason leaves it.
struct EntryFeeBox {
    bool checked = false;
    bool enabled = false;
};
EntryFeeBox EntryFeeRule(int kind, bool systemAllowsEntryFee, EntryFeeBox current);

// A new entry in force and open.
struct NewSuspensionEntry {
    int wrkId = 0;
    int kind = 0;
    QDate start;
    QString resolution;
    QDate resolutionDate;
    QString remarks;
    bool entryFeeDue = false;
    platform::Money debt, debtNational;
    QDate requestDate;
};
// Inserts the entry on the caller's transaction; its ID.
int InsertSuspensionEntry(platform::Transaction& transaction, const NewSuspensionEntry& entry);

} // namespace member

namespace member {

// The entry chosen in the member's suspensions list.
struct SelectedEntry {
    int id = 0;
    int kind = 0;
    QString valid;
};
// Why the chosen entry may not be cancelled (the first reason, as shown), or an empty text: only
// the member's latest suspension, in force, while he is suspended, and not after a refund or a
// transfer between members as his newest payment.
QString CancelRefusal(platform::Transaction& transaction, int wrkId, int memberState, bool listEmpty,
                      const SelectedEntry& entry);

struct SuspensionEntry;
// Cancels the entry on the caller's transaction: by mistake ("błąd danych" as its end number) or
// by a resolution (its number and date). A cancelled entry stays in the register. `read` is the
// entry as the window read it: when another desk has changed its end or cancelled it since, or
// deleted it, nothing is written (RowChanged, RowGone of member/RowConflicts.h).
void CancelSuspensionEntry(platform::Transaction& transaction, const SuspensionEntry& read, bool byResolution,
                           const QString& resolution, const QDate& resolutionDate);

} // namespace member

namespace member {

// One stored entry, as the edit window shows and writes it.
struct SuspensionEntry {
    int id = 0;
    int wrkId = 0;
    int kind = 0;
    QDate start, end;
    QString resolutionFrom, resolutionTo;
    QDate resolutionFromDate, resolutionToDate;  // invalid when null
    QDate requestFrom, requestTo;                // invalid when null
    QString remarks;
    bool entryFeeDue = false;
    platform::Money debt, debtNational;
    QString valid;
};
// The stored entry; `locked` keeps the row from other desks' writes until the transaction ends.
std::optional<SuspensionEntry> ReadSuspensionEntry(platform::Transaction& transaction, int entryId, bool locked = false);
// Writes the editable columns in which `typed` differs from `read`, the entry as the window read
// it; a cancelled entry stays cancelled, an entry in force is marked in force. Nothing is written
// when another desk has changed any of those columns since, or cancelled the entry (RowChanged),
// or deleted it (RowGone).
void UpdateSuspensionEntry(platform::Transaction& transaction, const SuspensionEntry& read, const SuspensionEntry& typed);
// The member's status set to a suspension or strike-off code, only while it is still the status
// the window read (RowChanged, or RowGone for a member no longer there).
void SetMemberState(platform::Transaction& transaction, int wrkId, int readState, int state);
// The codes the reason of an entry may change to: its own group (suspensions 2-4, strike-offs 5-8;
// a transfer any of them) as (code, text) in code order.
QList<std::pair<int, QString>> ReasonsOfGroup(platform::Transaction& transaction, int kind);
// Whether the member has an entry that starts later than the given day (cancelled ones count).
bool HasLaterEntry(platform::Transaction& transaction, int wrkId, const QDate& start);

} // namespace member
