#pragma once

#include "finance/Ledger.h"
#include "platform/Money.h"
#include "platform/SqlStatement.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Connection;
class Transaction;
}

namespace finance {

// An approved, not yet allocated statement line as the allocation reads it.
struct AllocationLine {
    qint64 id = 0;
    Money amount;
    QString account;     // KONTO
    QDateTime date;      // DATA
    QDateTime stampDate; // DATA_STEMPEL
    QString description; // OPIS
};

// What the allocation needs to know about the office.
struct AllocationSettings {
    Office office = Office::Regional;
    QString ownChamber; // DOSTEP of a regional office's payments
    QDate today = QDate::currentDate();
};

// How a run ended.
struct AllocationResult {
    int visited = 0;     // lines looked at
    int allocated = 0;   // lines booked onto their member's balance
    int notPositive = 0; // approved lines of 0 zł or less: skipped, left approved
    int noMember = 0;    // approved lines whose account matches no member
    int taken = 0;       // lines allocated meanwhile by another workstation (or no longer approved)
    bool stopped = false; // a line failed: the run ended there, the lines before it stay booked
    QString error;        // the message of that failure (empty for a lost connection, told of already)
    bool connectionLost = false; // the failure was the connection going away
};

// The allocation of approved statement lines: every line becomes, in one transaction of its own, a
// payment of kind 9 onto the balance of the member whose account matches the line, with the line's
// id in BWPLID, the member's balance grows by the line's amount on the server, and his no-payment
// mark (NOWPL of LOCALLIMITS) is cleared. The line is marked allocated first, and only when it is
// still approved and not allocated: a line another workstation is allocating (an update or lock
// conflict) or has allocated is skipped, so no line is ever booked twice. A database failure of any
// other kind rolls the line back and stops the run.
class Allocation {
public:
    Allocation(platform::Transaction& transaction, AllocationSettings settings);
    ~Allocation();

    // The approved, unallocated lines among those the condition selects (without "where"; the
    // lines table is WPL_BANK, regionally joined to the line's member as "w"), in the given order
    // (without "order by").
    std::vector<AllocationLine> ApprovedLines(const platform::SqlStatement& condition, const QString& order);

    // Allocates the lines in their order; `progress` is told after each line how many were visited.
    AllocationResult Run(const std::vector<AllocationLine>& lines, const std::function<void(int visited)>& progress = {});

    // The payment's remark from a line's description: from the first `"z rachunku` to the end (the
    // whole description without it), quote characters removed (nationally apostrophes too), cut
    // to `maxLength` characters.
    static QString RemarkOf(const QString& description, Office office, int maxLength);
    // UWAGI's length in the office's payment table.
    static int RemarkLength(Office office) { return RemarksColumnLength(office); }
    // Marks a line allocated, only while it is approved and not yet allocated: the statement that
    // comes first in every booking of a line, so that a line is never booked twice.
    static QString MarkLineSql()
    {
        return QStringLiteral("UPDATE WPL_BANK SET PRZYDZ = 1 WHERE ID = :ID AND ZATW = 1 AND COALESCE(PRZYDZ, 0) = 0");
    }

    static QString FailureText(Office office);
    static QString NotPositiveText(int count);

private:
    enum class LineOutcome { Allocated, NoMember, Taken, Conflict };
    LineOutcome allocateLine(const AllocationLine& line);
    void prepare();

    platform::Transaction& m_tx;
    AllocationSettings m_settings;
    struct Prepared;
    std::unique_ptr<Prepared> m_prepared;
};

// The figures of one usage-statistics row of the national office.
struct UsageStatistics {
    int lwb = 0; // records read by the last national import
    int twb = 0; // its seconds
    int lwk = 0; // current national payments of kind 6 begun since the work date
    int twk = 0; // seconds of the allocation run
};

// The count of the national office's current kind-6 payments begun after the start of the day.
int NationalKind6Count(platform::Transaction& central, const QDate& workDate);
// Connects the statistics connection as the statistics account to `database` (host[:port]/dbname),
// stores the row, commits and disconnects. Throws platform::DbError; the connection is closed
// in every case.
void StoreUsageStatistics(platform::Connection& statistics, const QString& database, const UsageStatistics& row);

} // namespace finance
