#pragma once

namespace reg {
class CommandRegistry;
class TfmMain;
}

namespace member {

// Supplies the main window with the member card's new-member commands: "TfmWorkersAdd" (the
// dialog, which enables "Dodawanie nowego członka"), "bbDodajOsobeClick", "bbDodajTransgrClick",
// the member list's special-numbering test, the check result window fmPeselWrk, the member card
// ("TfmWorkersEdit"), the branch change and transfer commands, and the user-defined field windows.
void RegisterMember(reg::TfmMain& main, reg::CommandRegistry& commands);

// Opens a new "Dodawanie członka" dialog modally (1: for a cross-border candidate).
void OpenNewMemberDialog(reg::TfmMain& main, int transgrMode);
// Opens "Zmiana branży członka" for the current member (canCancel 0: the user must choose a branch).
void OpenBranchChange(reg::TfmMain& main, int canCancel);
// Opens "Zmiana izby okręgowej" for the current member; its modal result (accepted once stored).
int OpenTransfer(reg::TfmMain& main);
// Opens the field definition window of the administration panel (editMode 1: the current field).
void OpenFieldAdd(int editMode);

} // namespace member
