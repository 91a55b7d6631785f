/*
 * Decides whether a database link is dead from the native client handle behind the Qt driver. The
 * Firebird check sends a small request on the attachment and searches the returned status vector;
 * the PostgreSQL check reads the state libpq already holds. The shutdown question is a separate
 * ping that needs no open session. An invalid link or unusable handle gives false, so false means
 * "not shown to be lost".
 */
#include "platform/DbLinkProbe.h"

#include <QSqlDriver>
#include <QVariant>

#include <ibase.h>
#include <libpq-fe.h>

#include <vector>

namespace platform::linkprobe {

bool isLostConnectionStatus(long code)
{
    switch (code) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_shutdown:
    case isc_att_shutdown:
    case isc_net_server_shutdown:
    case isc_bad_db_handle:
        return true;
    default:
        return false;
    }
}

bool firebirdLinkLost(const QSqlDatabase& link)
{
    if (!link.isValid() || !link.isOpen() || !link.driver())
        return false;
    const QVariant handle = link.driver()->handle();
    // The cast below reads raw memory, so the variant must hold a value of exactly the handle's
    // size.
    if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(isc_db_handle)))
        return false;
    isc_db_handle attachment = *static_cast<const isc_db_handle*>(handle.constData());
    if (!attachment)
        return false;
    ISC_STATUS_ARRAY status{};
    const char items[] = {isc_info_attachment_id, isc_info_end};
    char answer[32];
    // Zero means the request succeeded: the link is alive and the answer's content does not
    // matter.
    if (!isc_database_info(status, &attachment, short(sizeof(items)), items, short(sizeof(answer)), answer))
        return false;
    // The vector holds (kind, value) pairs after its first code: any code of a lost link counts.
    const ISC_STATUS* const end = status + ISC_STATUS_LENGTH - 1;
    // Stopping one slot before the array's end keeps the second read of a pair inside it. With
    // gds, code, cstring, 5, text, end, the first pass tests the code; the second takes 5 and
    // skips the text.
    for (const ISC_STATUS* s = status; s < end && *s != isc_arg_end;) {
        const ISC_STATUS kind = *s++;
        const ISC_STATUS value = *s++;
        if (kind == isc_arg_gds && isLostConnectionStatus(long(value)))
            return true;
        if (kind == isc_arg_cstring)
            ++s; // a counted string: its length, then its text
    }
    return false;
}

bool postgresLinkLost(const QSqlDatabase& link)
{
    if (!link.isValid() || !link.driver())
        return false;
    const QVariant handle = link.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
        return false;
    const PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

bool postgresShuttingDown(const QSqlDatabase& link)
{
    // These byte arrays must outlive the ping, because the lists below keep bare pointers into
    // them.
    const QByteArray host = link.hostName().toUtf8();
    const QByteArray port = link.port() > 0 ? QByteArray::number(link.port()) : QByteArray();
    const QByteArray name = link.databaseName().toUtf8();
    const QByteArray user = link.userName().toUtf8();
    const QByteArray timeout("2");
    std::vector<const char*> keys, values;
    const auto add = [&](const char* key, const QByteArray& value) {
        if (!value.isEmpty()) {
            keys.push_back(key);
            values.push_back(value.constData());
        }
    };
    add("host", host);
    add("port", port);
    add("dbname", name);
    add("user", user);
    add("connect_timeout", timeout);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The server answers a ping with "rejecting" only for a session it cannot take now.
    return PQpingParams(keys.data(), values.data(), 0) == PQPING_REJECT;
}

} // namespace platform::linkprobe
