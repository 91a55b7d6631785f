#pragma once

#include "platform/DbError.h"

namespace platform {

class Dataset;

// The text for a row another desk deleted while this desk had it open: nothing was written.
inline const char* const RowDeletedText = dbtext::deleted;

// Whether the database still holds the dataset's current row: its write table has a row of the
// current row's key (read in the dataset's read transaction). A dataset without a write table or
// a key answers true.
bool IsRowStored(const Dataset& dataset);

} // namespace platform
