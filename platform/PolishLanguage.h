#pragma once

namespace platform {

// The program speaks Polish whatever the machine's LANG says: the Polish locale for every widget
// (calendars, number edits) and Qt's own texts in Polish (file dialogs, calendars, the edit menus
// of text boxes), from Qt's translations (Debian's qt6-translations-l10n). Dates the program
// shows or takes keep their own "yyyy-MM-dd". Call once the application object exists; calling
// again does nothing. False when Qt's Polish translations are not installed: the locale is set all
// the same, and Qt's texts stay in English.
bool UsePolishLanguage();

// Qt's own views show dates in the system's locale (the modification dates of the file dialogs):
// its time category becomes Polish, whatever the machine's settings; the other categories keep
// theirs (numbers stay as the libraries read and write them). Call before the application object
// is made.
void UsePolishDatesOfQtViews();

} // namespace platform
