#pragma once

#include "register/SearchCommands.h"

#include <optional>

namespace reg {
class CommandRegistry;
class TfmMain;
}

namespace records {

// Registers the journal catalogue, the journal chooser and the mailing-list window with the
// application object, and their commands ("TfmCzasBaza", "TfmSubskrAdd", "TfmCzasWysylka").
void RegisterJournals(reg::TfmMain& main, reg::CommandRegistry& commands);

// The journal chooser in its "choose only" mode for the group commands: the chosen journal, or
// nothing when the window was cancelled.
std::optional<reg::GroupChoices::Journal> chooseJournalForGroup();

} // namespace records
