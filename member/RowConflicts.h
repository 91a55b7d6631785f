#pragma once

#include "platform/DbError.h"

#include <functional>

// What a window's write of a row it read earlier finds when another desk was quicker.
namespace member {

// Another desk changed the row since the window read it, or stored the row the window was adding:
// nothing was written. Raised with the conflict text.
[[noreturn]] void RowChanged();

// Another desk deleted the row the window read: nothing was written. Raised with the deleted text.
using RowGone = platform::DbRowGone;

// Runs the insert of a row the window read as absent: a row another desk stored meanwhile (the
// database refuses the second row of its key) is a changed row.
void InsertAbsentRow(const std::function<void()>& insert);

} // namespace member
