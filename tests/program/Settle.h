#pragma once

namespace testsupport {

// Lets the program finish what a click started: queued events and the detail datasets' deferred
// re-reads.
void settle();

} // namespace testsupport
