#pragma once

#include "member/Suspensions.h"
#include "platform/SqlStatement.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace data {
class TdmFib;
}

namespace member {

// One member of a group entry, as a single read of the whole selection gives him.
struct GroupMember {
    SuspensionMember member;
    LastPaidPeriods lastPaid;  // with the fallbacks applied
    // The regional and national debts of his latest valid entry, when he has one.
    std::optional<std::pair<platform::Money, platform::Money>> latestDebts;
};
// The members of the selection (its member keys), by number, with their states, last paid periods
// and latest entries' debts read at once.
QList<GroupMember> ReadGroupMembers(platform::Transaction& transaction, const platform::SqlStatement& keys);

// The debts a group entry stores for the member: a suspended member keeps those of his latest
// valid entry, an active one gets them computed from his last paid periods to the start; anybody
// else (and a suspended member without such an entry) none.
std::optional<std::pair<platform::Money, platform::Money>> GroupEntryDebts(const GroupMember& member, const QDate& start,
                                                                           int feeRelv, int feeNarv);

struct GroupEntryOutcome {
    int added = 0;
    int skipped = 0;            // already holding an entry of that kind from that day
    QStringList failedNumbers;  // the members whose entry could not be stored
};

// Adds the entry (its kind, start, resolution, remarks and entry-fee mark) to every member: the write guard is read once before anything, then each member's
// entry is stored and committed on its own, so that a failing member leaves the others' entries in
// place and a second run over the same group adds nothing. `step` runs after each member with the
// debts shown for him; `failed` with what failed when his entry could not be stored, called after
// what the run wrote so far is committed, so that its message holds no other desk. The guard's
// refusal throws app::ExSynchroDB before anything is written. A member whose row another desk
// holds is told within the bound (platform::HalfLockWaits: the entry's reference to him and the
// status it gives him each wait for his row).
GroupEntryOutcome AddGroupEntry(data::TdmFib& fib, const QList<GroupMember>& members, const NewSuspensionEntry& entry,
                                int feeRelv, int feeNarv,
                                const std::function<void(const GroupMember&, const std::optional<std::pair<platform::Money, platform::Money>>&)>& step = {},
                                const std::function<void(const GroupMember&, const std::exception&)>& failed = {});

} // namespace member
