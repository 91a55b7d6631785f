#pragma once

#include <QSize>

class QWidget;

namespace platform {

// The room a window's own area has on its screen: the screen's free area (without the desktop's
// panels) less the window manager's title bar and borders, and less a panel where the screen names
// none.
QSize RoomOnScreen(const QWidget& window);

// Keeps a top-level window within its screen's free area, whatever its design asks: a window larger
// than the room is made smaller and moved onto the screen; one whose controls need more than the
// room gets its content in a scroll area (once), so that every button can still be reached (a main
// window's central widget, its bars staying as they are). A maximised or full-screen window keeps
// its size.
void FitToScreen(QWidget& window);
// The object name of the scroll area that took a window's content.
inline constexpr const char* ScrolledContentName = "vostrinScrolledContent";

// From now on every window is fitted to its screen when it is shown, and again when it grows
// beyond the screen while shown.
void FitWindowsToTheScreen();

} // namespace platform
