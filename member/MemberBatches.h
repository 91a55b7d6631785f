#pragma once

namespace platform {
class Transaction;
}

namespace member {

// The writes of a run over many members, committed in batches. Each member's writes are single
// statements, which the database undoes whole when it refuses one, so a refused member leaves the
// others' writes in place; a run over thousands of members does not wait for a forced-write commit
// after each of them. No batch stays open while the clerk reads a message: the run commits what it
// holds first (commitInHand), so another desk saving one of these members never waits on a message
// box. Destroyed before commit() (an error outside the members' own writes), it rolls back the
// batch in hand.
class MemberBatches {
public:
    static constexpr int MembersPerCommit = 1000;

    explicit MemberBatches(platform::Transaction& transaction) : m_transaction(transaction) {}
    ~MemberBatches();
    MemberBatches(const MemberBatches&) = delete;
    MemberBatches& operator=(const MemberBatches&) = delete;

    // Before a member's writes: commits a full batch and begins the next one. True when a new
    // batch began (the caller may check what a batch needs, such as the write guard).
    bool beginMember();
    // Commits the batch in hand.
    void commit();
    // Before a message is shown: commits the members written so far (a member's writes are over
    // by the time his message is shown); the next member begins a new batch, the write guard read
    // again.
    void commitInHand() { commit(); }

private:
    platform::Transaction& m_transaction;
    int m_members = 0;
};

} // namespace member
