#pragma once

namespace reg {
class CommandRegistry;
class TfmMain;
}

namespace member {

// Supplies the main window with the member card's new-member commands: "TfmWorkersAdd" (the
// dialog, which enables "Dodawanie nowego członka"), "bbDodajOsobeClick", "bbDodajTransgrClick",
// the member list's special-numbering test, and the check result window fmPeselWrk.
void RegisterMember(reg::TfmMain& main, reg::CommandRegistry& commands);

// Opens a new "Dodawanie członka" dialog modally (1: for a cross-border candidate).
void OpenNewMemberDialog(reg::TfmMain& main, int transgrMode);

} // namespace member
