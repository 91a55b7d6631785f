#pragma once

#include <QSqlDatabase>

// Asks a database link whether its connection is gone, in the client library's own terms: the
// Firebird attachment's status codes, PostgreSQL's connection status. Used when a statement failed
// with a code that does not tell a refusal from a lost server.
namespace platform::linkprobe {

// The Firebird status codes that say the server or the attachment is gone.
bool isLostConnectionStatus(long code);
// True when the Firebird attachment of the link answers with such a code.
bool firebirdLinkLost(const QSqlDatabase& link);
// True when the PostgreSQL link's connection is bad.
bool postgresLinkLost(const QSqlDatabase& link);
// True when the PostgreSQL server that the (closed) link names is running but refuses new sessions
// because it is shutting down or starting up (SQLSTATE 57P03); asked after a refused open.
bool postgresShuttingDown(const QSqlDatabase& link);

} // namespace platform::linkprobe
