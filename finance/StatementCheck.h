#pragma once

// The check of statement lines: matching each line to the member whose account it was paid to,
// and deciding the period it pays for and whether it is approved for allocation.

#include "platform/Money.h"
#include "platform/SqlStatement.h"

#include <QDate>
#include <QString>

#include <optional>

namespace platform {
class Transaction;
}

namespace finance {

// A national balance of at least this much keeps the member's insurance covered.
inline constexpr platform::Money InsuredNationalBalance = platform::Money::fromZloty(160);
// The date stored as a line's period when the line has none (a candidate's payment).
inline const QDate NoPeriodDate{2002, 12, 31};

struct CheckedLine {
    platform::Money amount;
    QDate date; // the statement's date
};

struct CheckedMember {
    QString nrIdent;
    int stan = 0;
    QDate validTo;          // DATAWAZNOSCI
    QDate insuranceTo;      // DATAWAZNOSCI_UBEZP
    platform::Money nationalBalance;
};

// The year's fees the amounts are compared with; a fee the year's table lacks is none: no sum that
// contains it is compared.
struct CheckFees {
    std::optional<int> relv;  // the year's regional fee
    std::optional<int> entry; // the entry fee
    bool complete() const { return relv && entry; }
};

// What the check writes into a line.
struct CheckedState {
    QString nrIdent;
    QDate periodFrom; // NoPeriodDate for a candidate; empty when the member has no validity end
    QDate periodTo;
    int ubezp = 0;
    int zatw = 0;
    bool operator==(const CheckedState&) const = default;
};

// The state of one line paid to the member. Amounts equal to half the regional fee, the fee, the
// entry fee or a fee plus the entry fee pay a regional fee and get a period (a sum with a missing
// fee in it matches nothing); a line is approved when
// it pays a regional fee, the member's insurance stays covered, the member is active, a candidate
// or state 10, and the statement lies less than bankDays days from the period's start.
CheckedState CheckLine(const CheckedLine& line, const CheckedMember& member, const CheckFees& fees, const QDate& today,
                       int bankDays);

struct CheckOutcome {
    int matched = 0; // lines with a member
    int changed = 0; // lines written
};

// Regional office: checks the lines that `condition` selects (a condition over the columns of
// WPL_BANK, named with the table's name)
// in one transaction: one read of the lines with their members and national balances, one prepared
// update for each line whose state changed. Lines without a member stay as they are; the allocated
// mark is never touched. A failure rolls everything back and is thrown.
CheckOutcome CheckRegionalLines(platform::Transaction& tx, const platform::SqlStatement& condition,
                                const CheckFees& fees, const QDate& today, int bankDays);

// National office: fills the member number of the lines that have none from their account and
// approves every line that has a member, both in one transaction.
void CheckNationalLines(platform::Transaction& tx);

} // namespace finance
