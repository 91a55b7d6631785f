#pragma once

#include "app/Role.h"
#include "app/Settings.h"
#include "platform/SqlStatement.h"
#include "register/GridLayout.h"

#include <QDate>
#include <QHash>
#include <QMainWindow>

#include <array>
#include <functional>

class QAbstractItemModel;
class QFileDialog;
class QLabel;
class QMenu;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;

namespace platform {
class Dataset;
}

namespace reg {

class CommandRegistry;
class MemberList;
class MemberListPanel;

// Where the main window finds its files, and the registry of the commands other parts supply.
struct MainWindowSetup {
    QString workingFolder; // the item lists (bare file names)
    QString programFolder; // an empty report folder means this one
    QString iniPath;       // the ini file the create handler reads
    GridLayoutFiles layouts;
    CommandRegistry* commands = nullptr; // nullptr: the program's registry

    // The running program's folders: the working folder, the program's folder, the ini file as
    // app::resolveIniPath finds it, the layouts as reg::gridLayoutFiles() finds them.
    static MainWindowSetup forProgram();
};

// The member register's main window: its tab pages, toolbar, menus, status bar, timers, the member
// grid's column menu and row colours, and the session state the rest of the program reads.
//
// Every menu item, tool button and operation button runs a command by its handler's name. The window
// runs its own few commands (closing, the column menu); the others are supplied through the
// CommandRegistry, and their controls stay disabled until a handler is registered. The rights and the
// national office's restrictions switch controls by their object names on top of that (a control
// whose command is missing stays disabled whatever the rights allow). A command that writes an area's
// data is governed by that area's rights in the registry (app::GovernedCommands): once a login has
// applied its rights, its controls are enabled by the same answer that every run of it asks, and the
// record buttons' own states only narrow that. Grid events (clicks, keys,
// title clicks) are connected by the code that owns the grid's data, to the grids' own signals.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    // Throws app::ItemListError when an item list of the working folder is missing.
    explicit TfmMain(const MainWindowSetup& setup = MainWindowSetup::forProgram(), QWidget* parent = nullptr);
    ~TfmMain() override;

    // ---- Session state ----
    bool RubHosted = false;
    app::Const Const;
    app::ConstIni ConstIni;
    QString EmptyDateText = QStringLiteral("----------");
    QDate EmptyDate{2002, 12, 31};
    QDate WorkDate;
    app::Role role;
    int PageFirst = 0;
    int PageLast = 0;
    int FeeRelv = 0;
    int FeeNarv = 0;
    int FeeEntry = 0;
    int FeeInsurance = 0;
    bool PrintFlag = false;
    // The member list's whole selection and its task list, each with its values.
    platform::SqlStatement UnpagedMemberQuery;
    platform::SqlStatement TasksQuery;
    QString MemberTableName = QStringLiteral("WORKERS_");
    QByteArray SavedBookmark;
    // Members, registered, correspondence, journal and workplace address, qualifications, payments,
    // insurance, debts, trainings, suspensions, certificates, portal account.
    std::array<platform::Dataset*, 13> ReportDataSets{};

    bool IsNationalOffice() const { return ConstIni.IsNationalOffice(); }
    const MainWindowSetup& setup() const { return m_setup; }

    // ---- Controls ----
    QTabWidget* pControl = nullptr;
    QWidget* tsEwidencja = nullptr;
    QWidget* tsRub = nullptr;
    QToolBar* tbMain = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTabWidget* MainPageControl = nullptr;
    QTabWidget* PageControl = nullptr;
    QTableView* dbgMain = nullptr;
    QTableView* dbgPrintBuffer = nullptr;
    QTableView* tasksGrid = nullptr;
    QMenu* dbgPopUp = nullptr;
    QMenu* modPopUp = nullptr;
    QTimer* refreshTimer = nullptr;
    QTimer* updateTimer = nullptr;
    // The member list's filter panel on tsFind and its controller.
    MemberListPanel* memberPanel = nullptr;
    MemberList* memberList = nullptr;

    // The page of a tab by its name ("tsWplaty"), or nullptr.
    QWidget* tabPage(const QString& name) const;
    // The action of a menu item or tool button by either name ("tbReport" and "mmiRepTempl" are one
    // action), or nullptr.
    QAction* commandAction(const QString& name) const;
    // The status bar's panels: 0 the user, 1 the chamber.
    QLabel* statusPanel(int index) const;
    void setStatusPanel(int index, const QString& text);
    // A file dialog of the window, made with its title, filters and default extension; owned by the
    // window. Nullptr for an unknown name.
    QFileDialog* fileDialog(const QString& name);

    // Enables or disables, shows or hides a control by its object name: a menu item or tool button
    // (its action), a tab page, a menu, or any other control. A name without a control is ignored.
    void setControlEnabled(const QString& name, bool enabled);
    void setControlVisible(const QString& name, bool visible);
    // Whether a named control is enabled (for a command: allowed and supplied) and not hidden.
    bool isControlEnabled(const QString& name) const;
    bool isControlShown(const QString& name) const;

    // Runs a command by its handler's name; a command without a handler does nothing (false). A
    // failure is shown to the user and the window goes on.
    bool runCommand(const QString& command);
    // Makes a control built elsewhere follow a command as the window's own controls do: enabled only
    // while the command is supplied and the rights allow it. `handler`, when given, is the command the
    // control runs, whose rights it follows, where `command` is only what it needs to be there.
    void bindCommandControl(QObject* control, const QString& command, const QString& handler = {});
    CommandRegistry& commands() const { return m_commands; }

    // The member grid's data: the model and the field each of its columns shows. The current column
    // layout is applied to it. `rowState` gives a row's STAN and OBCY for its colour; without one
    // they are read from the model's columns of those fields.
    using MemberRowState = std::function<std::pair<QVariant, QVariant>(int row)>;
    void setMemberGridModel(QAbstractItemModel* model, const QStringList& fields, MemberRowState rowState = {});
    const QStringList& memberGridFields() const { return m_memberFields; }
    // The layout the member grid shows now.
    GridLayout memberGridLayout() const;
    // The tasks grid's data; rows are coloured by DATAWAZNOSCI and F_1 of the model's columns.
    void setTasksGridModel(QAbstractItemModel* model, const QStringList& fields);

    // The placement the close stores: the position and size of the normal window, State 1 when maximised.
    app::FormPlacement placement() const;

    // Asked before the window closes (false keeps it open) and run when it closes.
    void setCloseHandlers(std::function<bool()> closeQuery, std::function<void()> close);
    // Closes the window with the close work but without the question (the end of a session asked for
    // from outside, e.g. by a signal); the close work runs once however often the window is closed.
    void closeWithoutQuestion();

    // ---- Rights ----
    // Enables the regional office's commands before a login reads the new rights; hides tsRub.
    void EnableAllCommands();
    // Enables the commands the national office uses before its login reads the rights.
    void EnableNationalCommands();
    // Shows the detail tabs and enables the commands the user's rights (`role`) grant.
    void ApplyRights();
    // The national office's restrictions of the frame: member writes, certificate printing, group
    // commands and the database menu disabled; the functions and building-qualifications tabs and a
    // few buttons hidden; the member grid's GRUPA and WYDRUK columns hidden.
    void ApplyNationalRestrictions();
    // The administration panel: in a regional office enabled for the all-rights user; in the national
    // office enabled and shown only for the role "admin" and the schema owner "drav".
    void UpdateAdminPanel(const QString& login);

public slots:
    void FormCreate();
    void tbExitClick();
    void mmiExitClick();
    void bServiceClick();
    void modPopUpPopup();
    void BuildColumnMenu();
    void ApplyColumnMenu();
    void ColumnMenuItemClick();
    void RepaintMemberGrid();
    void pmiSaveColClick();
    void pmiLoadColClick();
    void pmiDefaultColClick();
    void pmiAllColClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildFrame();
    void buildMenus();
    void buildToolbar();
    QWidget* buildOperations();
    QWidget* buildListsPage();
    void buildGrids();
    QAction* newCommandAction(const QString& name, const QString& caption, int image, const char* command, unsigned flags);
    void bindControl(QObject* control, const QString& command, unsigned flags, const QString& handler = {});
    void refreshCommand(const QString& command);
    void refreshControl(QObject* control);
    bool commandAvailable(const QString& command) const;
    void tabChanged(QTabWidget* tabs, int index);
    bool loadLayout(const QString& path, bool atStart);
    void hideNationalColumns();
    void widenMemberColumns();
    void fitFindPanel();
    void hideRawStateColumn();
    void syncColumnActions();

    MainWindowSetup m_setup;
    CommandRegistry& m_commands;
    QHash<QString, QAction*> m_actions;              // menu items and tool buttons by name
    QHash<QString, QAction*> m_commandActionsByName; // the shared action of a command
    QHash<QString, QList<QObject*>> m_commandControls;
    QHash<QString, QTabWidget*> m_tabOwners;
    QHash<QTabWidget*, QWidget*> m_currentPages;
    QHash<QString, QFileDialog*> m_fileDialogs;
    std::array<QLabel*, 2> m_statusPanels{};
    QStringList m_memberFields;
    QStringList m_taskFields;
    MemberRowState m_memberRowState;
    GridLayout m_gridLayout;
    QList<ColumnMenuItem> m_columnMenu;
    QList<QAction*> m_columnActions;
    std::function<bool()> m_closeQuery;
    std::function<void()> m_close;
    bool m_shown = false;
    bool m_closeAsked = false;
    // The member grid's columns grow to the texts of each page shown (never narrower): with a designed
    // or delivered layout, not with one the user saved, whose widths stay as saved.
    bool m_widenMemberColumns = true;
    int m_findPanelHeight = 0; // the search tab's height without a scroll bar; 0 until measured
    bool m_closed = false;
    // The rights govern the commands from the first login's rights on.
    bool m_rightsApplied = false;
};

} // namespace reg
