#pragma once

class QWidget;

namespace platform {

// The width a window needs for a window manager to show its whole title: the title as the window
// manager gets it (Qt adds the program's name), in a bold font, beside the manager's icon and
// buttons.
int WidthForTitle(const QWidget& window);

// From now on every window and dialog is at least as wide as its title needs when it is shown, so
// that no title bar shows "Dane uż…".
void WidenWindowsToTheirTitles();

} // namespace platform
