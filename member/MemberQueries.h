#pragma once

#include "platform/DbSql.h"

#include <QList>
#include <QVariant>

namespace platform {
class Connection;
}

namespace member {

// The first column of every row of a select, its values bound, read in the read transaction.
QList<QVariant> QueryColumn(platform::Connection& connection, const QString& sql, const platform::SqlParams& params);

} // namespace member

#include <QVariantMap>
#include <optional>

namespace member {

// The first row of a select by upper-case column name, its values bound; none without a row.
std::optional<QVariantMap> QueryRow(platform::Connection& connection, const QString& sql, const platform::SqlParams& params);

} // namespace member
