#pragma once

class QLineEdit;
class QString;
class QWidget;

namespace platform {

// The width a window needs for a window manager to show its whole title: the title as the window
// manager gets it (Qt adds the program's name), in a bold font, beside the manager's icon and
// buttons.
int WidthForTitle(const QWidget& window);

// From now on every window and dialog is at least as wide as its title needs when it is shown, so
// that no title bar shows "Dane uż…".
void WidenWindowsToTheirTitles();

// Makes the edit at least as wide as it needs to show `sample` whole (an account number in its
// groups of digits, a date), in its own font, frame and margins.
void WidenToShow(QLineEdit& edit, const QString& sample);
// A bank account number as shown, 2 and 6×4 digits.
inline constexpr const char* AccountNumberSample = "00 0000 0000 0000 0000 0000 0000";

} // namespace platform
