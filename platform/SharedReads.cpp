/*
 * Keeps one Firebird transaction going across many reads and decides when it begins again or ends.
 * A read comes in through transactionFor(), which searches the live instances for one that covers
 * the dataset on its connection; transactionForRead() then starts the transaction if it is not
 * running or the connection's write generation has moved on. Every such start registers a callback
 * that ends it along with the read snapshots. A write runs from writeTransaction() to
 * commitWrite() or abandonWrite(), and an end called for by that callback in between is put off.
 */
#include "platform/SharedReads.h"

#include "platform/Dataset.h"
#include "platform/ErrorReport.h"
#include "platform/FirebirdReads.h"

#include <algorithm>

namespace platform {

namespace {

std::vector<SharedReads*>& liveSharedReads()
{
    static std::vector<SharedReads*> live;
    return live;
}

} // namespace

SharedReads::SharedReads(Connection& connection, const std::vector<Dataset*>& datasets)
{
    // An object that returns here never joins the live list, so every entry of that list has a
    // transaction and the static functions can use it unchecked.
    if (connection.backend() != Backend::Firebird || !connection.isOpen())
        return;
    m_transaction = &connection.transaction(QString::fromLatin1(TransactionName));
    for (const Dataset* d : datasets)
        if (d && &d->connection() == &connection)
            m_datasets.push_back(d);
    liveSharedReads().push_back(this);
}

SharedReads::~SharedReads()
{
    // The static functions dereference the entries of the list, so the object leaves it before
    // anything else is torn down.
    std::erase(liveSharedReads(), this);
    firebirdreads::letGo(this);
    endWithAction();
}

void SharedReads::endWithAction() noexcept
{
    if (!m_transaction || !m_transaction->inTransaction())
        return;
    // Rows left unread would be lost with the transaction: they are read first. A failure here
    // only ends the reads early; the work itself is done.
    try {
        fetchOpenCursors();
    } catch (...) {
        logException(std::current_exception(), QString::fromLatin1(TransactionName));
    }
    // Tried apart from the fetch, so that a failed fetch still lets the transaction end.
    try {
        m_transaction->commit();
    } catch (...) {
        logException(std::current_exception(), QString::fromLatin1(TransactionName));
    }
}

void SharedReads::share(Dataset& dataset)
{
    for (SharedReads* reads : liveSharedReads())
        if (&reads->m_transaction->connection() == &dataset.connection() && !reads->covers(dataset))
            reads->m_datasets.push_back(&dataset);
}

bool SharedReads::covers(const Dataset& dataset) const
{
    const DatasetDecl& decl = dataset.declaration();
    // Equal names, whatever their case, mean the dataset reads where it writes. It is then left
    // out even if it or its master was given.
    if (decl.transactionName.compare(decl.updateTransactionName, Qt::CaseInsensitive) == 0)
        return false;
    // With A given, B under A and C under B, a call for C finds A on the third step.
    for (const Dataset* d = &dataset; d; d = d->master())
        if (std::find(m_datasets.begin(), m_datasets.end(), d) != m_datasets.end())
            return true;
    return false;
}

Transaction* SharedReads::transactionFor(const Dataset& dataset, bool opensCursor)
{
    for (SharedReads* reads : liveSharedReads()) {
        if (&reads->m_transaction->connection() != &dataset.connection() || !reads->covers(dataset))
            continue;
        Transaction& transaction = reads->transactionForRead();
        // A dataset is noted once and stays noted after its rows are read. The pointer is used
        // again at each later restart or end, so the dataset must outlive these reads.
        if (opensCursor && std::find(reads->m_cursors.begin(), reads->m_cursors.end(), &dataset) == reads->m_cursors.end())
            reads->m_cursors.push_back(const_cast<Dataset*>(&dataset));
        return &transaction;
    }
    return nullptr;
}

void SharedReads::fetchOpenCursors()
{
    for (Dataset* d : m_cursors)
        if (d->canFetchMore())
            d->fetchAll();
}

Transaction* SharedReads::writeTransaction(Connection& connection)
{
    for (SharedReads* reads : liveSharedReads())
        if (&reads->m_transaction->connection() == &connection) {
            // Taken as for a read, so an outdated snapshot is renewed before the write. The flag
            // follows because a failed start throws, and no write is then under way.
            Transaction& transaction = reads->transactionForRead();
            reads->m_writing = true;
            return &transaction;
        }
    return nullptr;
}

void SharedReads::commitWrite(Transaction& transaction)
{
    for (SharedReads* reads : liveSharedReads()) {
        if (reads->m_transaction != &transaction)
            continue;
        transaction.exec(QStringLiteral("COMMIT RETAIN"));
        // The transaction sees its own writes: they do not make the next read begin again.
        reads->m_generation = transaction.connection().writeGeneration();
        reads->m_writing = false;
        // The callback that came during the write did nothing but set this flag, so the end has to
        // be registered anew.
        if (std::exchange(reads->m_endAfterWrite, false))
            reads->endWhenIdle();
        return;
    }
    // No live reads own this transaction, so it gets an ordinary commit.
    transaction.commit();
}

void SharedReads::abandonWrite(Transaction& transaction) noexcept
{
    for (SharedReads* reads : liveSharedReads())
        if (reads->m_transaction == &transaction) {
            reads->m_writing = false;
            reads->m_endAfterWrite = false;
            try {
                reads->fetchOpenCursors();
            } catch (...) {
                logException(std::current_exception(), QString::fromLatin1(TransactionName));
            }
        }
    transaction.rollbackAfterFailure();
}

Transaction& SharedReads::transactionForRead()
{
    Connection& connection = m_transaction->connection();
    // With generation 7 noted and the connection at 8, a read fetches the open cursors, commits,
    // starts again and notes 8. During that restart the transaction is returned as it stands, so
    // that a fetch asking for it cannot begin a second restart.
    if (m_restarting || (m_transaction->inTransaction() && m_generation == connection.writeGeneration()))
        return *m_transaction;
    m_restarting = true;
    try {
        if (m_transaction->inTransaction()) {
            fetchOpenCursors();
            m_transaction->commit();
        }
        m_transaction->start();
    } catch (...) {
        // Left set, the flag would make every later call return the transaction without starting
        // it.
        m_restarting = false;
        throw;
    }
    m_restarting = false;
    m_generation = connection.writeGeneration();
    ++m_starts;
    endWhenIdle();
    return *m_transaction;
}

void SharedReads::endWhenIdle()
{
    // Whether a write is under way is checked when the callback runs, not when it is registered.
    firebirdreads::endWithReadSnapshots(this, [this] {
        // A write under way is never committed half-done: the transaction then ends after it.
        if (m_writing)
            m_endAfterWrite = true;
        else
            endWithAction();
    });
}

} // namespace platform
