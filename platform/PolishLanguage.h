#pragma once

namespace platform {

// The program speaks Polish whatever the machine's LANG says: the Polish locale for every widget
// (calendars, number edits) and Qt's own texts in Polish (file dialogs, calendars, the edit menus
// of text boxes), from Qt's translations (Debian's qt6-translations-l10n). Dates the program
// shows or takes keep their own "yyyy-MM-dd". Call once the application object exists; calling
// again does nothing. False when Qt's Polish translations are not installed: the locale is set all
// the same, and Qt's texts stay in English.
bool UsePolishLanguage();

// Some of Qt's own views format with the system's locale rather than the program's (the sizes and
// modification dates of the file dialogs). Qt reads the system's locale once from the environment:
// here it reads Polish, and the environment is given back as it was before the application object
// exists, so the C library (its numbers and messages, set from the environment when the
// application object is made) and the programs started from here keep the machine's settings.
// Call before the application object is made.
void UsePolishSystemLocaleOfQt();

} // namespace platform
