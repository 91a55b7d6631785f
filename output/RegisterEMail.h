#pragma once

namespace app {
class SessionState;
}
namespace reg {
class TfmMain;
}

namespace output {

// Registers the e-mail window "fmEMail" (with its body editor) and the main window's command
// "tbEMailAllClick" that shows it.
void RegisterEMail(reg::TfmMain& main, app::SessionState& session);

} // namespace output
