#pragma once

#include "app/Settings.h"

#include <QDate>
#include <QVariant>

#include <optional>

// The colours of the register's grid rows, as pure functions of the row's values and the settings.
// Colours are Windows colour values (app::WinColour, turned into QColor by app::colourFromWin); a
// missing colour means the grid's own.
namespace reg {

// Windows' named colours the grids use.
inline constexpr app::WinColour ColourBlack = 0x000000;
inline constexpr app::WinColour ColourWhite = 0xFFFFFF;
inline constexpr app::WinColour ColourNavy = 0x800000;
inline constexpr app::WinColour ColourRed = 0x0000FF;
inline constexpr app::WinColour ColourYellow = 0x00FFFF;
inline constexpr app::WinColour ColourGrayText = static_cast<app::WinColour>(0xFF000011u); // system colour 17

struct RowColours {
    std::optional<app::WinColour> background;
    std::optional<app::WinColour> text;

    bool isDefault() const { return !background && !text; }
    bool operator==(const RowColours&) const = default;
};

// The membership state a member row is coloured by: `STAN` as a number (0 when empty or not a
// number). In a regional office a candidate (9) transferred from another chamber (`OBCY` reads as the
// number 1) is coloured as state 12.
int colouredMemberState(const QVariant& state, const QVariant& foreign, bool nationalOffice);

// A member grid row: white on navy when selected; else the state's colour from the settings behind
// black text; active members (1) and states without a colour key keep the grid's colours.
RowColours memberRowColours(const QVariant& state, const QVariant& foreign, bool selected, const app::ConstIni& settings);

// The kinds of task in the task list (`F_1`).
inline const QString FeeTaskKind = QStringLiteral("1");
inline const QString InsuranceTaskKind = QStringLiteral("2");

// A task list row by the days from `today` to the expiry date (`DATAWAZNOSCI`, a date or a text that
// begins "YYYY-MM-DD"): red background below the red threshold, yellow from there below the yellow
// threshold (the fee or insurance thresholds by the task kind), red text once expired. An expiry that
// cannot be read keeps the grid's colours.
RowColours taskRowColours(const QVariant& expiry, const QVariant& taskKind, const QDate& today, const app::ConstIni& settings);

// An insurance, suspension or other withdrawable row: grey background when its `VALID` reads "0".
RowColours withdrawnRowColours(const QVariant& valid);

} // namespace reg
