#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace data {
class TdmFib;
}

// Writes a new member with its four addresses and its group as one unit.
namespace member {

using ColumnValues = std::vector<std::pair<QString, QVariant>>;

// The rows of a new member, column by column, as the dialog composed them.
struct NewMemberRecord {
    ColumnValues workers; // WORKERS, the admission data of a cross-border member included
    ColumnValues dadr, kadr, cadr, padr;
    QString grupa;
};

struct InsertResult {
    enum class Outcome {
        Stored,
        WriteRefused,         // the synchronisation switch is off: its message
        NumberTaken,          // another member took the running number meanwhile
        NationalAccountTaken, // another member took the national account meanwhile
        Failed,               // any other database error
    } outcome = Outcome::Failed;
    int wrkId = 0;
    QString message; // the write guard's message
};

inline constexpr const char* InsertFailedText = "Błąd dodawania do bazy!";
// The names of the unique indexes that keep running numbers and national accounts single.
inline constexpr const char* RunningNumberIndex = "WORKERS_UQ_RUNNING";
inline constexpr const char* NationalAccountIndex = "WORKERS_UQ_KONTO_KR";

// Inserts the member through IBTWorkers and the address datasets in one transaction of
// ibTransInsert, the write guard read first in it, and sets the group of the limits row that the
// database makes with the member. Nothing stays after a failure. `openMembers` opens the member
// list when IBTWorkers is closed.
InsertResult InsertNewMember(data::TdmFib& fib, const NewMemberRecord& record, const std::function<void()>& openMembers);

} // namespace member
