#include "app/Colours.h"

#include <QGuiApplication>
#include <QPalette>

namespace app {

namespace {

// Windows' system colour indices (GetSysColor) and the palette roles that stand for them here.
QPalette::ColorRole roleOfSystemColour(int index, QPalette::ColorGroup* group)
{
    *group = QPalette::Active;
    switch (index) {
    case 5: // window
        return QPalette::Base;
    case 7: // menu text
    case 8: // window text
        return QPalette::Text;
    case 13: // highlight
        return QPalette::Highlight;
    case 14: // highlighted text
        return QPalette::HighlightedText;
    case 16: // button shadow
        return QPalette::Mid;
    case 17: // grey text
        *group = QPalette::Disabled;
        return QPalette::Text;
    case 18: // button text
        return QPalette::ButtonText;
    case 20: // button highlight
        return QPalette::Light;
    case 21: // dark 3D shadow
        return QPalette::Shadow;
    case 22: // 3D light
        return QPalette::Midlight;
    case 23: // tooltip text
        return QPalette::ToolTipText;
    case 24: // tooltip background
        return QPalette::ToolTipBase;
    default: // button face, menu, workspace and the rest
        return QPalette::Window;
    }
}

} // namespace

QColor colourFromWin(WinColour value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    if ((bits & 0xFF000000u) != 0) {
        QPalette::ColorGroup group;
        const QPalette::ColorRole role = roleOfSystemColour(static_cast<int>(bits & 0xFFu), &group);
        return QGuiApplication::palette().color(group, role);
    }
    return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                  static_cast<int>((bits >> 16) & 0xFFu));
}

WinColour winFromColour(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return static_cast<WinColour>(static_cast<std::uint32_t>(rgb.red())
                                  | (static_cast<std::uint32_t>(rgb.green()) << 8)
                                  | (static_cast<std::uint32_t>(rgb.blue()) << 16));
}

} // namespace app
