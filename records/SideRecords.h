#pragma once

namespace reg {
class CommandRegistry;
class TfmMain;
}

namespace records {

// Registers the member side-record windows with the application object under their instance
// names (fmUprAdd, fmSzkolAdd, ...), their commands with the main window's registry (the dialogs
// of the detail tabs, "bbZaswEditClick", "tbQuestClick"), the choices of the training and
// function group commands, and the training filter of the member list.
void RegisterSideRecords(reg::TfmMain& main, reg::CommandRegistry& commands);

} // namespace records
