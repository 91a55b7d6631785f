#pragma once

#include <QStringList>

namespace data {

// The select lists of the member datasets (IBTWorkers, OraWorkers), as their declarations are
// written from them: the member list composes its queries from the same columns.
const QStringList& LocalMemberListColumns();
const QStringList& CentralMemberListColumns();

} // namespace data
