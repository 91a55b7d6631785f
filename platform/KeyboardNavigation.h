#pragma once

class QTextEdit;
class QWidget;

namespace platform {

// Makes the keyboard reach every control of the program and never stick in one. Once for the
// application:
// - Tab and Shift+Tab leave a grid and a memo as they leave any other control (the arrow keys
//   move a grid's current cell), so Ctrl+Tab in a grid changes the page of the tabs around it as
//   elsewhere; an editor that indents with Tab keeps it (KeepTabKey);
// - a tab that is hidden is passed over by the arrow keys on its tab bar and by Ctrl+Tab,
//   Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp;
// - Tab and Shift+Tab pass over a control that the clerk cannot see because the area around it
//   is cut off (a collapsed panel), except where a scroll area brings it into view;
// - in a window with more than one menu bar (a second window's own menus inside a tab), Alt
//   opens the menu bar of the area that holds the focus;
// - the menu bar item that Alt or the arrow keys make active is shown marked.
void InstallKeyboardNavigation();

// Makes a text edit take the Tab key (an editor that indents with it) where memos let it go.
void KeepTabKey(QTextEdit* editor);

// True when the control lies wholly outside what the areas around it show.
bool ClippedAway(const QWidget* control);

} // namespace platform
