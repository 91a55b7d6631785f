#pragma once

#include "platform/SqlStatement.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace platform {
class Transaction;
}

namespace member {

struct FeeCheckContext;

// A stored group operation over a list of persons (a row of ZDEF_LISTY with OPERACJA set).
struct ListOperation {
    enum Kind { Suspension = 1, Admission = 2, Correspondence = 3, Resumption = 4 };
    int id = 0;
    QString name;
    QString templateFile;
    int kind = Suspension;
    QString resolution;          // kinds 1, 2, 4
    QDate resolutionDate;        // kinds 1, 2, 4
    QDate presidiumDate;         // kinds 1, 2, 4
    QDate date;                  // start, admission, letter date or end of the suspension
    QString text;                // remark (1) or the letter's description (3)
    int correspondenceKind = 0;  // position in the correspondence kinds (3)
};

inline constexpr int ListOperationResolutionLength = 20;

std::optional<ListOperation> ReadListOperation(platform::Transaction& transaction, int id);
// Stores the operation (its name, template and the columns of its kind; other kinds' columns keep
// their values) and commits nothing; asNew inserts a row every time. Returns the row's ID.
int SaveListOperation(platform::Transaction& transaction, const ListOperation& operation, bool asNew);
// Stores a correction of a stored operation: of the columns `now` writes, those that differ from
// what the window showed (`shown`), and only while the row still holds in them what the window
// read (`read`). False, with nothing written, when another desk changed one of them or deleted the
// operation; true also when the clerk changed nothing.
bool SaveListOperationChanges(platform::Transaction& transaction, const ListOperation& read, const ListOperation& shown,
                              const ListOperation& now);
// The operation as it now stands (`stored`) with what the clerk changed since the window showed
// `shown` (`now`) put on it, where the other desk left the field as the window read it (`read`); a
// field both desks changed keeps the other desk's value, so that the clerk sees it before the next
// save stores anything over it.
ListOperation WithClerksChanges(const ListOperation& stored, const ListOperation& read, const ListOperation& shown,
                                const ListOperation& now);

struct ListRunOutcome {
    int members = 0;
    int written = 0;
    QStringList failedNumbers;
};
// Runs an admission (kind 2) or resumption (kind 4) for every member of the selection, each member
// on its own: what the checks refuse is left alone, an error is reported through `failed` with the
// member's number and what failed, and the run goes on. Other kinds change nothing. `step` runs
// after each member. Every message (the checks' own, the write guard's, `failed`) comes after what
// the run wrote so far is committed: no other desk waits on the run while the clerk reads it. A
// resumption's end of an entry changes the member's status: a member whose row another desk holds
// is told within the bound.
ListRunOutcome ExecuteListOperation(const FeeCheckContext& context, const platform::SqlStatement& members,
                                    const ListOperation& operation, const std::function<void()>& step = {},
                                    const std::function<void(const QString& number, const std::exception& error)>& failed = {});

// "Operacja dla <number> nie powiodła się!", with the lock-wait text on the next line when another
// desk held the member's row past the bound.
QString ListOperationFailure(const QString& number, const std::exception& error);

} // namespace member
