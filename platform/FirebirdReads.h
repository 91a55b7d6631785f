#pragma once

#include <QSqlDatabase>
#include <QSqlError>

#include <functional>
#include <memory>
#include <optional>

class QSqlQuery;

// Reads on a Firebird link that stay prepared: a query whose select runs in the link's read-only
// snapshot, or in a read-only, read-committed transaction of its own, begun when the query is first
// prepared and ended when the query is destroyed. Qt's driver cannot begin such transactions, so
// this query talks to the client library on the link's own attachment.
//
// The query is forward only and reads selects alone. Values come as the driver gives them (the same
// types, scaled numbers as doubles), but that a scaled number asked for in high precision comes as its
// exact decimal text, and a value bound to a whole-number or scaled parameter goes exactly (see
// exactScaledNumber in NullValues.h); errors carry the server's words and its
// SQLCODE as the driver's do, so that they pass the connection's error path alike. Destroy the query
// before the link closes.
namespace platform::firebirdreads {

// The read-only snapshot that the queries of one link share: one select, and every row of its
// cursor, comes from one committed moment of the database. The object serves the link for as long
// as it lives; the snapshot in it begins at the first read after the last one ended, and ends when
// endReadSnapshots() or readAtGeneration() end it (a read-only snapshot that stayed open would hold
// back the server's garbage collection for the whole office). Before it ends, each cursor open in it
// is read to its end, so that its later fetches answer from that moment.
class ReadTransaction;
std::shared_ptr<ReadTransaction> readTransaction(const QSqlDatabase& link);

// Ends the snapshots of this thread's links: the clerk begins an action, or the event loop is about
// to wait (which ends them by itself once a snapshot has begun).
void endReadSnapshots();
// Work of this thread that holds a snapshot beside the links' (a dataset whose cursor reads in a
// transaction begun for it, a run's shared reads) ends it with them: `end` runs once, at the next
// endReadSnapshots(), unless letGo(owner) came first; it must not throw. Given again for an owner,
// the new `end` replaces the old.
void endWithReadSnapshots(const void* owner, std::function<void()> end);
void letGo(const void* owner);
// The link's next read runs in a snapshot begun at the caller's moment `generation` (the desk's
// count of its writes): one begun at another moment ends first, so that the read sees the writes.
void readAtGeneration(ReadTransaction& transaction, quint64 generation);

// A new query on the link, or none when the link is not an open Firebird one. Given `shared`, it
// reads in that transaction's snapshot; otherwise in a read-committed transaction of its own.
std::unique_ptr<QSqlQuery> readCommittedQuery(const QSqlDatabase& link, std::shared_ptr<ReadTransaction> shared = {});

// The transaction that a link's driver begins explicitly, as statements of the layer's own find it
// at each run: `driverHandle` is where the driver keeps its handle (firebirdwaits::StartWatch), which
// stays in place for as long as the link's driver lives. None when the link is not an open Firebird
// one or the place is unknown.
class ExplicitTransaction;
std::shared_ptr<ExplicitTransaction> explicitTransaction(const QSqlDatabase& link, void* driverHandle);

// A new query on the link that is prepared once and runs, each time, in the transaction the driver
// has begun explicitly at that moment: selects, writes (with the rows they changed), procedures and
// statements returning a row (read with next(), as the driver has it), blob values and columns.
// Values and errors as the driver's. Its prepare refuses, with refusedKind() true, a statement of
// another kind (a select that locks its rows, DDL, transaction control) or one with arrays, and one
// prepared while no transaction is open: the driver runs those. None when the link is not the
// transaction's. Destroy it before the link closes.
std::unique_ptr<QSqlQuery> explicitTransactionQuery(const QSqlDatabase& link, std::shared_ptr<ExplicitTransaction> transaction);
bool refusedKind(const QSqlQuery& query);
// Whether a Firebird error is one that a statement prepared before the schema changed under it may
// meet: a value longer than the statement described (a column widened since), an unknown or dropped
// table, view, procedure or column. Such a statement is worth preparing again.
bool changedSchema(const QSqlError& error);
// Before the explicit transaction ends: the query's cursor, if open, is closed, and a later fetch
// from it fails, as the driver's would once the server has closed it with its transaction.
void transactionEnding(QSqlQuery& query);

// A lock on rows that desks on one database take in turn: an update run in a read-committed write
// transaction of its own on the link holds its rows against every other transaction's update
// until release(), which rolls the transaction back, so the rows themselves never change (unless
// commit() keeps them). Work
// begun after the update ran sees everything a desk committed before letting its lock go. A wait
// for another desk's lock ends after the given number of seconds, so that the caller can tell the
// user and try again. Destroy it before the link closes.
class RowLock {
public:
    enum class Outcome { Held, Busy, Failed };

    // A lock on the link whose waits last at most `seconds` (at least 1), or none when the link
    // is not an open Firebird one.
    static std::unique_ptr<RowLock> on(const QSqlDatabase& link, int seconds);
    ~RowLock();
    RowLock(const RowLock&) = delete;
    RowLock& operator=(const RowLock&) = delete;

    // Runs the update: Held when it ran (its rows are held until release), Busy when another
    // transaction still held them when the wait ended, Failed with `error` set otherwise. Given
    // `returned`, the update returns one whole number (RETURNING), put there: none when it is NULL
    // or no row was updated.
    Outcome tryUpdate(const QString& sql, QSqlError& error, std::optional<qint64>* returned = nullptr);
    // Keeps what the updates wrote: commits them, which lets their rows go, and goes on in the same
    // transaction for the next update. False, with `error` set and nothing kept, when it failed.
    bool commit(QSqlError& error);
    void release();

private:
    RowLock();
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};

} // namespace platform::firebirdreads
