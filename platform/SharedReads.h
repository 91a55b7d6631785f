#pragma once

#include <QtGlobal>

#include <vector>

namespace platform {

class Connection;
class Dataset;
class Transaction;

// Reads of several datasets through one transaction for as long as it lives: a template run, which
// moves a member dataset and lets a dozen details re-read for each member. Each of those re-reads
// would otherwise begin and end a transaction of its own, on Firebird a synchronous write of the
// database header every time.
//
// The datasets given, and every dataset that has one of them as its master (at any depth), read
// through the connection's transaction `ibTransReport`, unless they read in the transaction they
// write in (they must see their own writes before these are committed). Their selects stay
// prepared across re-reads. The transaction begins again before a read whenever something was
// written through the connection since it began, so that every read sees what was written before
// it (the certificates a run stamps), as before. It serves one action of the clerk: it ends when
// the clerk begins another or the desk waits for him (the event loop goes idle), as the links'
// own read snapshots do, and begins again at the next read. Rows not yet fetched when it ends are
// fetched first. On PostgreSQL it does nothing.
class SharedReads {
public:
    SharedReads(Connection& connection, const std::vector<Dataset*>& datasets);
    ~SharedReads();
    SharedReads(const SharedReads&) = delete;
    SharedReads& operator=(const SharedReads&) = delete;

    static constexpr const char* TransactionName = "ibTransReport";

    // Lets the shared reads in force on the dataset's connection, if any, read it as well (a dataset
    // the run reads again besides those it was given).
    static void share(Dataset& dataset);
    // For the dataset layer: the transaction a dataset reads in while shared reads cover it, or
    // none; `opensCursor` for a select whose rows may be fetched later.
    static Transaction* transactionFor(const Dataset& dataset, bool opensCursor);

    // Writes the reads must see at once (the stamps of a certificate run) go through the shared
    // transaction itself: writeTransaction() gives it, begun afresh when it has to be (none when no
    // shared reads are in force on the connection). commitWrite() commits what was written and
    // keeps the transaction, its snapshot and every statement prepared in it, so that the reads
    // and writes that follow run as prepared, until the action ends (see above). abandonWrite()
    // rolls the write back (after the rows of open cursors were read); the next read begins afresh.
    static Transaction* writeTransaction(Connection& connection);
    static void commitWrite(Transaction& transaction);
    static void abandonWrite(Transaction& transaction) noexcept;

    // How often the transaction began (tests).
    int starts() const { return m_starts; }

private:
    bool covers(const Dataset& dataset) const;
    Transaction& transactionForRead();
    void fetchOpenCursors();
    // The action is over: the rows of open cursors are read, and the transaction ends.
    void endWithAction() noexcept;
    void endWhenIdle();

    Transaction* m_transaction = nullptr;
    std::vector<const Dataset*> m_datasets; // those given, and those shared later
    std::vector<Dataset*> m_cursors;        // those whose select ran in the transaction
    quint64 m_generation = 0;
    bool m_restarting = false;
    bool m_writing = false; // a write was begun in the transaction and not yet committed or rolled back
    bool m_endAfterWrite = false; // the desk went idle meanwhile
    int m_starts = 0;
};

} // namespace platform
