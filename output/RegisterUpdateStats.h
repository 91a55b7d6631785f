#pragma once

namespace app {
class SessionState;
}
namespace reg {
class TfmMain;
}

// Printing, exports and e-mail in the program.
namespace output {

// Registers the program update (the menu command "mmiWebUpdateClick", which reports when there is
// no newer version, and the service the show handler and the update timer run silently) and the
// statistics window "fmStats" with its menu command "mmiStatsClick".
void RegisterUpdateAndStatistics(reg::TfmMain& main, app::SessionState& session);

} // namespace output
