#pragma once

#include <QIcon>
#include <QStringList>

#include <span>

// The main window's design as data: its toolbar, menus, tab pages, operation buttons, file dialogs and
// the controls that the national office restricts. TfmMain builds itself from these tables.
namespace reg::frame {

enum Flag : unsigned {
    None = 0,
    Hidden = 1,    // invisible at design
    Disabled = 2,  // disabled at design
    Separator = 4, // a separator (menus and toolbar)
    Submenu = 8,   // a menu that holds the items of the next depth that follow it
    CheckBox = 16, // an operation control that is a check box
};

// One toolbar button, in order from the left. A button whose command a menu item also runs shares
// that item's action.
struct ToolEntry {
    const char* name;
    const char* caption; // the button's own caption (not displayed: the toolbar shows images)
    const char* hint;
    int image; // -1: none
    const char* command;
    unsigned flags;
};

// One item of a menu, depth 0 being the menu bar (or the pop-up menu itself).
struct MenuEntry {
    int depth;
    const char* name;
    const char* caption;
    int image;
    const char* command; // nullptr: the item runs nothing
    unsigned flags;
};

// A tab page of one of the window's page controls, with the commands run when it is shown or hidden.
struct TabEntry {
    const char* pageControl;
    const char* name;
    const char* caption;
    const char* onShow;
    const char* onHide;
    unsigned flags;
};

// A button or check box of the operations tab.
struct OperationEntry {
    const char* name;
    const char* caption;
    const char* command;
    unsigned flags;
    bool inListGroup; // inside the group box "Operacje na listach osób"
};

// A file dialog of the window: its title, filter (in the "Description|pattern|..." form), default
// extension, and whether it saves (and then asks before overwriting).
struct FileDialogEntry {
    const char* name;
    const char* title;
    const char* filter;
    const char* defaultSuffix;
    bool save;
    bool confirmOverwrite;
};

std::span<const ToolEntry> toolbar();
std::span<const MenuEntry> mainMenu();
std::span<const MenuEntry> memberGridMenu(); // the fixed items of the member grid's pop-up menu
std::span<const TabEntry> tabs();            // page controls pControl, PageControl1, MainPageControl, PageControl
std::span<const OperationEntry> operations();
std::span<const FileDialogEntry> fileDialogs();

// The commands the window runs itself; every other command is supplied by the subsystem that owns it.
const QStringList& frameCommands();

// Commands the national office enables before it reads the user's rights.
const QStringList& nationalCommandsEnabledBeforeLogin();
// The national office's restrictions of the frame: disabled controls, hidden controls, controls enabled
// again, and the member grid's columns hidden by their upper-case titles.
const QStringList& nationalDisabled();
const QStringList& nationalHidden();
const QStringList& nationalEnabled();
const QStringList& nationalHiddenColumnTitles();

// "Description|pattern|Description|pattern" as Qt's name filters ("Description (pattern)").
QStringList nameFilters(const QString& vclFilter);

// The icon theme the program is installed with (scripts/setup installs it): the fallback of the
// desktop's theme.
inline const QString FallbackIconTheme = QStringLiteral("breeze");

// The image of the toolbar's and menus' image list by its number, from the icon theme; a null icon for
// -1, an unknown number or a name no theme has. A disabled command shows the icon's disabled mode.
QIcon frameImage(int index);

} // namespace reg::frame
