#pragma once

#include "app/Session.h"
#include "platform/Money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace data {
class TdmFib;
}
namespace platform {
class Transaction;
struct SqlStatement;
}

namespace member {

// The four fees of a year as the fee tables hold them; an empty text is a year without a fee.
struct FeesOfYear {
    int year = 0;
    QString regional, national, entry, insurance;

    static FeesOfYear read(const app::FeeReader& fee, int year);
    // The regional, national and insurance fees are all defined (the entry fee too when asked).
    bool defined(bool withEntry) const;
    // A fee as an exact amount; an empty or unreadable text is no amount (0).
    static platform::Money amount(const QString& text);
};

// The fee reader that asks the database once per table and year and remembers the answers: a run
// over many members reads the year's fees once.
app::FeeReader CachedFeeReader(app::FeeReader fee);

// The message of a year without its fee rows (the session's own).
using app::MissingFeesMessage;

// How a resolution that depends on the member's balances ended. Written: stored on the caller's
// transaction (the caller commits); the other outcomes have shown their message and wrote nothing.
enum class FeeCheckOutcome { Written, Unchanged, FeesMissing, NotCovered, WriteRefused };

// What the resolutions read besides the database: the fees, the working date and the entry fee
// of the current year, the write guard of the local data module. A run over many members that
// holds its writes in a batch gives `beforeMessage`, called before each message is shown: it
// commits what the run holds, so that no other desk waits on its rows while the clerk reads.
struct FeeCheckContext {
    data::TdmFib& fib;
    platform::Transaction& transaction;
    app::FeeReader fee;
    QDate workDate;
    int feeEntry = 0;
    std::function<void()> beforeMessage = {};
};

// Records an admission resolution on the member: a candidate (STAN 9) only when the fees of the
// acceptance year exist and, for an ordinary member, his balances cover the national and
// insurance fees and half the regional fee (times WPLATY_KONIECZNE; a valid insurance policy
// running past the working date spares the insurance fee); then DATAUCHWALY, DATAPRZYJECIA and
// NRUCHWALY. A member who is no candidate gets the resolution date and number only.
FeeCheckOutcome CheckAcceptanceFees(const FeeCheckContext& context, int wrkId, const QDate& acceptanceDate,
                                    const QDate& resolutionDate, const QString& resolutionNumber);

// What an admission decides by, read for many members at once.
struct AcceptanceMember {
    int wrkId = 0;
    int state = 0;
    int transgr = 0;
    QString number;
    bool insured = false;  // a valid insurance policy running past the working date
    platform::Money regional, national;
};
// The members of the selection (its member keys), by number.
QList<AcceptanceMember> ReadAcceptanceMembers(platform::Transaction& transaction, const platform::SqlStatement& keys,
                                              const QDate& workDate);

// An admission resolution and what it writes.
struct AcceptanceResolution {
    QDate acceptanceDate;
    QDate resolutionDate;
    QString number;
};
// Records the resolution on a member already read, as CheckAcceptanceFees does, without reading
// the write guard or the member again: its write is one statement on the context's transaction.
// The fees and WPLATY_KONIECZNE are read through the context (the caller may cache them).
class AcceptanceRecorder {
public:
    AcceptanceRecorder(const FeeCheckContext& context, AcceptanceResolution resolution);
    ~AcceptanceRecorder();
    FeeCheckOutcome record(const AcceptanceMember& member);

private:
    struct Statements;
    const FeeCheckContext& m_context;
    AcceptanceResolution m_resolution;
    std::unique_ptr<Statements> m_statements;
    int m_paymentFactor = -1;
};

// Whether the member's balances cover ending the suspension entry on endDate: the fees of the
// year of the day after, the debts recorded with the entry and the entry fee when it is due
// again (an entry fee paid since the suspension began counts as paid).
enum class CoverAnswer { Covered, NotCovered, FeesMissing };
CoverAnswer CheckUnsuspendFees(const FeeCheckContext& context, int wrkId, int entryId, const QDate& endDate);
// The same test of the suspension edit: a member whose national insurance runs beyond the day
// after the end is told so and owes no insurance fee.
CoverAnswer CheckEndingFees(const FeeCheckContext& context, int wrkId, int entryId, const QDate& endDate,
                            const QDate& insuredUntil);

// Records the ending resolution on the member's suspension entry (a member who is not
// suspended is left alone): with a number, only when the balances cover it and the fees of the
// end date's year exist. A cancelled entry stays cancelled.
FeeCheckOutcome ApplyUnsuspendResolution(const FeeCheckContext& context, int wrkId, int entryId, const QDate& endDate,
                                         const QDate& resolutionDate, const QString& resolutionNumber);

} // namespace member
