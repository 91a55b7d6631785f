#pragma once

#include <QSqlDatabase>
#include <QSqlError>

#include <memory>

class QSqlQuery;

// Reads on a Firebird link that stay prepared: a query whose select runs in a read-only,
// read-committed transaction of its own, begun when the query is first prepared and ended when the
// query is destroyed. Such a transaction costs the server no write to begin and holds back no
// garbage collection, so it can stay open for as long as a window asks the same question again and
// again; each run still sees every row committed before it. Qt's driver cannot begin such a
// transaction, so this query talks to the client library on the link's own attachment.
//
// The query is forward only and reads selects alone. Values come as the driver gives them (the same
// types, scaled numbers as doubles by the precision policy); errors carry the server's words and its
// SQLCODE as the driver's do, so that they pass the connection's error path alike. Destroy the query
// before the link closes.
namespace platform::firebirdreads {

// The read-only, read-committed transaction that the queries of one link share: begun when the
// first of them is prepared, ended when the last one that holds it is destroyed. A link keeps one
// for all its reads, so that a read begins no transaction of its own.
class ReadTransaction;
std::shared_ptr<ReadTransaction> readTransaction(const QSqlDatabase& link);

// A new query on the link, or none when the link is not an open Firebird one. Given `shared`, it
// reads in that transaction; otherwise in one of its own.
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
// until release(), which rolls the transaction back, so the rows themselves never change. Work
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
    // transaction still held them when the wait ended, Failed with `error` set otherwise.
    Outcome tryUpdate(const QString& sql, QSqlError& error);
    void release();

private:
    RowLock();
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};

} // namespace platform::firebirdreads
