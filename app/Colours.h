#pragma once

#include "app/Settings.h"

#include <QColor>

namespace app {

// Colours of the ini file (Windows colour values, see WinColour) to and from Qt colours. A system
// colour is taken from the application's palette (the Windows "window" colour is the background of
// edits and grids, so the palette's Base); an unknown system colour gives the palette's Window.
QColor colourFromWin(WinColour value);
// The 0x00BBGGRR value of an opaque colour (alpha is dropped).
WinColour winFromColour(const QColor& colour);

} // namespace app
