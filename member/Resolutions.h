#pragma once

#include <QDate>

namespace platform {
class Transaction;
}

namespace member {

// The presidium dates of a member's resolutions (table UCHWALY): one row per resolution, the
// admission identified by the member, a suspension entry's start and end resolutions by the
// member and the entry.
enum class ResolutionKind { Admission = 1, SuspensionStart = 2, SuspensionEnd = 3 };

// The no-date value that stands for "no presidium date".
QDate EmptyResolutionDate();

// The stored presidium date, or the no-date value when the resolution has no row. The entry id
// is ignored for the admission.
QDate GetResolutionDate(platform::Transaction& transaction, ResolutionKind kind, int wrkId, int entryId = 0);

// Stores the presidium date on the caller's transaction (the caller commits with the rest of its
// unit): one row per resolution, inserted or updated in one statement. The no-date value writes
// nothing, and leaves a stored date as it is.
void SetResolutionDate(platform::Transaction& transaction, ResolutionKind kind, int wrkId, int entryId,
                       const QDate& date);
// The same for a date a window showed: `read` is the date it read (the no-date value for none).
// Nothing is written while the stored date is no longer the one read, or another desk stored the
// row meanwhile (RowChanged of member/RowConflicts.h).
void SetResolutionDate(platform::Transaction& transaction, ResolutionKind kind, int wrkId, int entryId,
                       const QDate& date, const QDate& read);
inline void SetAdmissionResolutionDate(platform::Transaction& transaction, int wrkId, const QDate& date)
{
    SetResolutionDate(transaction, ResolutionKind::Admission, wrkId, 0, date);
}

} // namespace member
