#pragma once

#include <QSqlDatabase>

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

// A new query on the link, or none when the link is not an open Firebird one.
std::unique_ptr<QSqlQuery> readCommittedQuery(const QSqlDatabase& link);

} // namespace platform::firebirdreads
