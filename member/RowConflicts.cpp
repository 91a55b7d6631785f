#include "member/RowConflicts.h"

#include <QString>

namespace member {

void RowChanged()
{
    throw platform::DbConflict::changed();
}

void InsertAbsentRow(const std::function<void()>& insert)
{
    try {
        insert();
    } catch (const platform::DbConflict&) {
        throw;
    } catch (const platform::DbError& e) {
        // The unique key of the row, or the lock of another desk's row of that key.
        const bool duplicate = e.kind() == platform::DbErrorKind::Constraint
            && e.message() == QString::fromUtf8(platform::dbtext::duplicate);
        // A row held past the bound is not known to be changed: the wait's own error goes on.
        if (duplicate || e.changedMeanwhile())
            RowChanged();
        throw;
    }
}

} // namespace member
