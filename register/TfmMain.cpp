/*
 * Builds the main window from the frame tables and runs its commands by name. Menus, toolbar,
 * buttons, tabs and timers lead to runCommand, which calls a slot of the window or passes the name
 * to the command registry. A bound control carries its command and an allowed flag as dynamic
 * properties, and refreshControl combines these with the registry's rights to enable it. The
 * constructor needs the controls built before it reads the settings, and ApplyRights puts the
 * rights test into force once the role is known. The member grid's header, m_gridLayout,
 * m_columnMenu and the ticks of the grid's menu describe the same columns, so a method that
 * changes one brings the others into step.
 */
#include "register/TfmMain.h"
#include "platform/DbConnection.h"
#include "platform/ErrorLog.h"
#include "platform/ErrorReport.h"

#include "platform/IniFile.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/MemberListPanel.h"
#include "register/RowColourDelegate.h"
#include "register/RowColours.h"
#include "register/TfmMainTables.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace reg {

namespace {

// Dynamic properties of the controls that run a command.
constexpr const char* CommandProperty = "vostrinCommand";
// The window's own permission for a control, kept apart from its enabled state. Without it a
// refresh after a change of rights could not tell a control switched off by the window from one
// switched off by rights.
constexpr const char* AllowedProperty = "vostrinAllowed";
// The command whose rights a control follows, where it is not the command it needs.
constexpr const char* HandlerProperty = "vostrinHandler";
// Keeps on a column's menu item the field name of that column.
constexpr const char* ColumnItemProperty = "vostrinColumnItem";

const QString SettingsSection = QStringLiteral("Settings");

// Table fields may be null, for instance the command of an entry that runs nothing; a null pointer
// becomes an empty string, so callers need no test.
QString text(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// The layout's constructor installs it on the page, and buildFrame later fills the page through
// layout(). The page has no parent until addTab takes it over.
QWidget* newPage(const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    new QVBoxLayout(page);
    return page;
}

// Rows are as high as the font plus 6 pixels. The height is fixed here from the current font, so
// code that changes a grid's font must set it again, as FormCreate does for the member grid.
void setUpGrid(QTableView* grid, const QString& name)
{
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
}

// The value of a row's field in a model whose columns show `fields`; invalid when the field is not shown.
QVariant fieldValue(const QAbstractItemModel* model, const QStringList& fields, int row, const QString& field)
{
    // The position in the list is taken as the model's column number, so `fields` must follow the
    // order of the model's columns. The search is case-sensitive.
    const qsizetype column = fields.indexOf(field);
    if (!model || column < 0)
        return {};
    const QModelIndex index = model->index(row, int(column));
    // The edit role comes first because it normally holds the raw value, while the display role
    // may hold formatted text; the latter serves models that give no edit value.
    const QVariant value = model->data(index, Qt::EditRole);
    return value.isValid() ? value : model->data(index, Qt::DisplayRole);
}

} // namespace

// The working folder is the process's current directory, so it depends on how the program was
// started, while the program folder is where the executable lies. The commands member is not set
// here, and the window uses the shared registry when it is null.
MainWindowSetup MainWindowSetup::forProgram()
{
    MainWindowSetup setup;
    setup.workingFolder = QDir::currentPath();
    setup.programFolder = QCoreApplication::applicationDirPath();
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    setup.iniPath = app::resolveIniPath(setup.programFolder, userConfig);
    setup.layouts = gridLayoutFiles();
    return setup;
}

TfmMain::TfmMain(const MainWindowSetup& setup, QWidget* parent)
    : QMainWindow(parent)
    , Const(setup.workingFolder)
    , WorkDate(QDate::currentDate())
    , m_setup(setup)
    , m_commands(setup.commands ? *setup.commands : commandRegistry())
    , m_gridLayout(designedMemberGridLayout())
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("VOSTRIN - Biuro Okręgowe"));
    // Database errors are logged beside log.sql, in the working folder this window was given.
    platform::errorlog::setFolder(setup.workingFolder);
    setMinimumSize(130, 20);
    // The controls must exist before the steps below: the registry's signal refreshes them,
    // FormCreate finds them by name, and MemberList is handed the panel built here.
    buildFrame();
    connect(&m_commands, &CommandRegistry::changed, this, &TfmMain::refreshCommand);
    for (const auto& [command, right] : app::GovernedCommands())
        m_commands.govern(command, right);
    // Until ApplyRights sets m_rightsApplied the test lets each command through, so before login
    // the allowed flags and the presence of a handler decide. Role and office are read at each
    // call, so a later change counts at the next refresh.
    m_commands.setRightsTest(this, [this](const app::CommandRight& right) {
        return !m_rightsApplied || right.allows(role, IsNationalOffice());
    });
    // FormCreate replaces this state with the saved one; if reading the settings fails before that
    // point, the window stays maximised.
    setWindowState(Qt::WindowMaximized);
    FormCreate();
    memberList = new MemberList(*this, *memberPanel);
}

TfmMain::~TfmMain()
{
    // The registry is not owned by the window and may outlive it. The test captures `this`, so it
    // has to be withdrawn before the members go.
    m_commands.setRightsTest(this, {});
}

// ---- Construction ----

void TfmMain::buildFrame()
{
    // The menus come before the toolbar, because a tool button looks up the menu action of the
    // same command and shares it.
    buildMenus();

    pControl = new QTabWidget;
    pControl->setObjectName(QStringLiteral("pControl"));
    QFont tabFont(QStringLiteral("Calibri"));
    tabFont.setBold(true);
    pControl->tabBar()->setFont(tabFont);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFixedHeight(116);
    MainPageControl = new QTabWidget;
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setFixedHeight(271);
    // Translates the page control names of the tab table into widgets. An entry must name one of
    // these four, as the widget found is used without a test.
    const QHash<QString, QTabWidget*> pageControls = {
        {QStringLiteral("pControl"), pControl},
        {QStringLiteral("PageControl1"), PageControl1},
        {QStringLiteral("MainPageControl"), MainPageControl},
        {QStringLiteral("PageControl"), PageControl},
    };

    buildGrids();
    for (const frame::TabEntry& entry : frame::tabs()) {
        const QString name = text(entry.name);
        QWidget* page = newPage(name);
        QTabWidget* owner = pageControls.value(text(entry.pageControl));
        const int index = owner->addTab(page, text(entry.caption));
        // tabChanged reads these two properties back and runs them as commands when the page is
        // entered or left.
        page->setProperty("onShow", text(entry.onShow));
        page->setProperty("onHide", text(entry.onHide));
        m_tabOwners.insert(name, owner);
        // Hiding or disabling goes by tab index, so it can be done only after addTab has returned
        // one.
        if (entry.flags & frame::Hidden)
            owner->setTabVisible(index, false);
        if (entry.flags & frame::Disabled)
            owner->setTabEnabled(index, false);
    }
    tsEwidencja = tabPage(QStringLiteral("tsEwidencja"));
    tsRub = tabPage(QStringLiteral("tsRub"));
    tabPage(QStringLiteral("tWorkers"))->layout()->addWidget(dbgMain);
    tabPage(QStringLiteral("tPrintBuffer"))->layout()->addWidget(dbgPrintBuffer);
    tabPage(QStringLiteral("tTasks"))->layout()->addWidget(tasksGrid);
    // The operations stand as close to the page's edges as the search parameters do, so that the
    // list group fits the page's height.
    tabPage(QStringLiteral("tsOperacje"))->layout()->setContentsMargins(2, 2, 2, 0);
    tabPage(QStringLiteral("tsOperacje"))->layout()->addWidget(buildOperations());
    tabPage(QStringLiteral("tsLists"))->layout()->addWidget(buildListsPage());
    memberPanel = new MemberListPanel;
    // On a narrow screen the filter panel scrolls sideways, so that its right part can be reached.
    auto* findScroll = new QScrollArea;
    findScroll->setObjectName(QStringLiteral("tsFindScroll"));
    findScroll->setFrameShape(QFrame::NoFrame);
    findScroll->setWidgetResizable(true);
    findScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    findScroll->setWidget(memberPanel);
    tabPage(QStringLiteral("tsFind"))->layout()->addWidget(findScroll);
    // The scroll bar's range changes when the window becomes too narrow or wide enough again, and
    // the panel's height has to follow.
    connect(findScroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TfmMain::fitFindPanel);
    for (const QString& name : {QStringLiteral("tWorkers"), QStringLiteral("tPrintBuffer"), QStringLiteral("tTasks"),
                                QStringLiteral("tsFind")})
        tabPage(name)->layout()->setContentsMargins(0, 0, 0, 0);

    buildToolbar();
    auto* ewidencja = static_cast<QVBoxLayout*>(tsEwidencja->layout());
    ewidencja->setContentsMargins(2, 2, 2, 2);
    ewidencja->setSpacing(2);
    ewidencja->addWidget(tbMain);
    ewidencja->addWidget(PageControl1);
    // The stretch factor gives the grids' pages the height left over by the toolbar and the two
    // page controls of fixed height.
    ewidencja->addWidget(MainPageControl, 1);
    ewidencja->addWidget(PageControl);
    // Connected only now because adding the first page to a tab widget already emits
    // currentChanged, which would run page commands while the frame is half built. Recording the
    // current page first gives the first real change a page to leave.
    for (QTabWidget* tabs : pageControls) {
        m_currentPages.insert(tabs, tabs->currentWidget());
        connect(tabs, &QTabWidget::currentChanged, this, [this, tabs](int index) { tabChanged(tabs, index); });
    }
    setCentralWidget(pControl);

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // The count must agree with statusPanel, which accepts the indexes 0 and 1 only.
    for (int i = 0; i < 2; ++i) {
        auto* panel = new QLabel;
        panel->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
        panel->setFixedWidth(400);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        bar->addWidget(panel);
        m_statusPanels[size_t(i)] = panel;
    }

    refreshTimer = new QTimer(this);
    refreshTimer->setObjectName(QStringLiteral("refreshTimer"));
    // Intervals are in milliseconds: 360000 is 6 minutes and the 600000 below is 10 minutes.
    // Setting an interval does not start a timer.
    refreshTimer->setInterval(360000);
    connect(refreshTimer, &QTimer::timeout, this, [this] { runCommand(QStringLiteral("refreshTimerTimer")); });
    updateTimer = new QTimer(this);
    updateTimer->setObjectName(QStringLiteral("updateTimer"));
    updateTimer->setInterval(600000);
    connect(updateTimer, &QTimer::timeout, this, [this] { runCommand(QStringLiteral("updateTimerTimer")); });

    modPopUp = new QMenu(this);
    modPopUp->setObjectName(QStringLiteral("modPopUp"));
    // The item starts without a caption; modPopUpPopup sets the text each time the menu is about
    // to open.
    QAction* recModif = modPopUp->addAction(QString());
    recModif->setObjectName(QStringLiteral("pmiRecModif"));
    connect(modPopUp, &QMenu::aboutToShow, this, &TfmMain::modPopUpPopup);
}

QAction* TfmMain::newCommandAction(const QString& name, const QString& caption, int image, const char* command,
                                   unsigned flags)
{
    // The window owns the action, so a menu and the toolbar can both show it without either
    // deleting it. An action without a command is stored by name but not bound, so rights do not
    // touch it.
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (flags & frame::Separator)
        action->setSeparator(true);
    // A negative image number means that the entry has no icon.
    if (image >= 0)
        action->setIcon(frame::frameImage(image));
    if (flags & frame::Hidden)
        action->setVisible(false);
    m_actions.insert(name, action);
    if (command) {
        const QString handler = text(command);
        // Lets buildToolbar find the action by its command. If two entries run the same command,
        // the later one replaces the earlier in this table.
        m_commandActionsByName.insert(handler, action);
        connect(action, &QAction::triggered, this, [this, handler] { runCommand(handler); });
        bindControl(action, handler, flags);
    }
    return action;
}

// Records what the control runs and whether the window allows it, then lists it under that
// command. A different handler is listed too, so that a change reported for either name refreshes
// the control.
void TfmMain::bindControl(QObject* control, const QString& command, unsigned flags, const QString& handler)
{
    control->setProperty(CommandProperty, command);
    control->setProperty(AllowedProperty, !(flags & frame::Disabled));
    m_commandControls[command].append(control);
    if (!handler.isEmpty() && handler != command) {
        control->setProperty(HandlerProperty, handler);
        m_commandControls[handler].append(control);
    }
    // Sets the initial state at once: a control whose command has no handler yet starts disabled,
    // and wakes when the registry reports the change.
    refreshControl(control);
}

void TfmMain::buildMenus()
{
    menuBar()->setObjectName(QStringLiteral("mmMain"));
    // Turns a flat table with depths into nested menus. A null `top` stands for the menu bar,
    // which is how the main menu is filled; the grid's menu passes itself.
    const auto fill = [this](std::span<const frame::MenuEntry> entries, QMenu* top) {
        QList<QMenu*> menus; // the open menu of each depth; empty for the menu bar
        for (const frame::MenuEntry& entry : entries) {
            const QString name = text(entry.name);
            // Closes menus until as many are open as the entry is deep. After a submenu at depth 0
            // one menu is open: an entry of depth 1 keeps it and goes inside, and a following
            // entry of depth 0 closes it and lands at the top again.
            while (menus.size() > entry.depth)
                menus.removeLast();
            QMenu* into = menus.isEmpty() ? top : menus.last();
            if (entry.flags & frame::Submenu) {
                QMenu* menu = into ? into->addMenu(text(entry.caption)) : menuBar()->addMenu(text(entry.caption));
                // The plain name goes to the menu's action, which is what gets shown, hidden or
                // enabled by name; the suffix keeps the two objects apart.
                menu->setObjectName(name + QStringLiteral("Menu"));
                menu->menuAction()->setObjectName(name);
                m_actions.insert(name, menu->menuAction());
                menus.append(menu);
                continue;
            }
            QAction* action = newCommandAction(name, text(entry.caption), entry.image, entry.command, entry.flags);
            if (into)
                into->addAction(action);
            else
                menuBar()->addAction(action);
        }
    };
    fill(frame::mainMenu(), nullptr);

    dbgPopUp = new QMenu(this);
    dbgPopUp->setObjectName(QStringLiteral("dbgPopUp"));
    fill(frame::memberGridMenu(), dbgPopUp);
    // Runs before each opening, so the command can adjust the items to the current row.
    connect(dbgPopUp, &QMenu::aboutToShow, this, [this] { runCommand(QStringLiteral("dbgPopUpPopup")); });
}

void TfmMain::buildToolbar()
{
    tbMain = new QToolBar;
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setIconSize(QSize(24, 24));
    tbMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbMain->setMovable(false);
    for (const frame::ToolEntry& entry : frame::toolbar()) {
        const QString name = text(entry.name);
        const QString hint = text(entry.hint);
        if (entry.flags & frame::Separator) {
            tbMain->addSeparator()->setObjectName(name);
            continue;
        }
        // This entry is a real push button. In a toolbar a widget is shown, hidden and enabled
        // through the action that addWidget returns, so that action, not the button, is registered
        // and bound.
        if (name == QLatin1String("bService")) {
            auto* button = new QPushButton(text(entry.caption));
            button->setObjectName(name);
            QAction* holder = tbMain->addWidget(button);
            holder->setObjectName(name);
            holder->setVisible(!(entry.flags & frame::Hidden));
            m_actions.insert(name, holder);
            connect(button, &QPushButton::clicked, this, [this] { runCommand(QStringLiteral("bServiceClick")); });
            bindControl(holder, QStringLiteral("bServiceClick"), entry.flags);
            continue;
        }
        // A shared action has one state for both places: disabling or hiding it under the button's
        // name also affects the menu item, and the hint set below belongs to both.
        QAction* action = m_commandActionsByName.value(text(entry.command));
        if (action)
            m_actions.insert(name, action); // the menu item's action, shared
        else
            action = newCommandAction(name, text(entry.caption), entry.image, entry.command, entry.flags);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        // The button's own caption; the toolbar shows images only.
        if (entry.caption[0] != '\0')
            action->setIconText(text(entry.caption));
        tbMain->addAction(action);
        // The toolbar makes the button when the action is added, so it can be named only after
        // that.
        tbMain->widgetForAction(action)->setObjectName(name);
    }
}

QWidget* TfmMain::buildOperations()
{
    auto* panel = new QWidget;
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(QStringLiteral("Operacje na listach osób"));
    group->setObjectName(QStringLiteral("GroupBox13"));
    auto* groupRow = new QHBoxLayout(group);
    // The page is as low as the search parameters' two rows: the group keeps its margins thin.
    groupRow->setContentsMargins(6, 0, 6, 0);
    // Each entry becomes a tick box or a push button by its flag, and goes into the group or
    // straight into the row. The group joins the row after the loop, so it stands to the right of
    // the loose buttons.
    for (const frame::OperationEntry& entry : frame::operations()) {
        const QString command = text(entry.command);
        QAbstractButton* button = nullptr;
        if (entry.flags & frame::CheckBox)
            button = new QCheckBox(text(entry.caption));
        else
            button = new QPushButton(text(entry.caption));
        button->setObjectName(text(entry.name));
        connect(button, &QAbstractButton::clicked, this, [this, command] { runCommand(command); });
        bindControl(button, command, entry.flags);
        (entry.inListGroup ? groupRow : row)->addWidget(button);
        // The list of operations is placed right after its tick box, inside the same group.
        if (entry.inListGroup && button->objectName() == QLatin1String("cbListyOperacji")) {
            auto* operations = new QComboBox;
            operations->setObjectName(QStringLiteral("dbcbListyOperacji"));
            // Narrow enough for the row to fit a 1366-pixel screen.
            operations->setMinimumWidth(100);
            // The tick box's caption stays whole; the list of operations takes the width left.
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // The activated signal comes from a choice made by the user, not from the program
            // setting the index, so filling the list does not run the command.
            connect(operations, qOverload<int>(&QComboBox::activated), this,
                    [this] { runCommand(QStringLiteral("dbcbListyOperacjiCloseUp")); });
            groupRow->addWidget(operations);
        }
    }
    row->addWidget(group);
    row->addStretch(1);
    return panel;
}

QWidget* TfmMain::buildListsPage()
{
    auto* panel = new QWidget;
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Bieżąca lista:")));
    auto* listName = new QLineEdit;
    listName->setObjectName(QStringLiteral("ListName"));
    // The user cannot type here; the program writes the name. textChanged is emitted for such
    // writes too, so setting the text is what runs ListNameChange.
    listName->setEnabled(false);
    connect(listName, &QLineEdit::textChanged, this, [this] { runCommand(QStringLiteral("ListNameChange")); });
    row->addWidget(listName);
    auto* lists = new QPushButton(QStringLiteral("Dostępne listy"));
    lists->setObjectName(QStringLiteral("bbListy"));
    connect(lists, &QPushButton::clicked, this, [this] { runCommand(QStringLiteral("bbListyClick")); });
    // Starts not allowed, whatever the registry says, until setControlEnabled allows it by name.
    bindControl(lists, QStringLiteral("bbListyClick"), frame::Disabled);
    row->addWidget(lists);
    row->addStretch(1);
    return panel;
}

void TfmMain::buildGrids()
{
    dbgMain = new QTableView;
    setUpGrid(dbgMain, QStringLiteral("dbgMain"));
    // For a scrolling view the requested position is relative to the viewport, hence the mapping
    // through viewport() below; mapping from the grid itself would shift the menu by the header's
    // height.
    dbgMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { dbgPopUp->popup(dbgMain->viewport()->mapToGlobal(pos)); });
    auto* memberDelegate = new RowColourDelegate(
        [this](const QModelIndex& index, bool selected) {
            // With a row-state function the colours do not depend on which fields the model shows.
            // Without one both values are read from the model, and a field missing from
            // m_memberFields gives an invalid value.
            const auto [state, foreign] = m_memberRowState
                ? m_memberRowState(index.row())
                : std::pair{fieldValue(index.model(), m_memberFields, index.row(), QStringLiteral("STAN")),
                            fieldValue(index.model(), m_memberFields, index.row(), QStringLiteral("OBCY"))};
            return memberRowColours(state, foreign, selected, ConstIni);
        },
        dbgMain);
    // Cells are aligned as their column in the layout (the number column is centred).
    memberDelegate->setCellAlignment([this](int column) -> std::optional<Qt::Alignment> {
        // Goes from column number to field name and from there to the layout's entry, so the
        // layout's columns may stand in another order than the model's. A column outside the field
        // list, or unknown to the layout, gets no alignment from here.
        const int known = column < m_memberFields.size() ? m_gridLayout.indexOf(m_memberFields[column]) : -1;
        if (known < 0)
            return std::nullopt;
        switch (m_gridLayout.columns[known].alignment) {
        case ColumnAlignment::Center:
            return Qt::AlignHCenter;
        case ColumnAlignment::Right:
            return Qt::AlignRight;
        case ColumnAlignment::Left:
            break;
        }
        return Qt::AlignLeft;
    });
    dbgMain->setItemDelegate(memberDelegate);

    dbgPrintBuffer = new QTableView;
    setUpGrid(dbgPrintBuffer, QStringLiteral("dbgPrintBuffer"));

    tasksGrid = new QTableView;
    setUpGrid(tasksGrid, QStringLiteral("tasksGrid"));
    tasksGrid->setItemDelegate(new RowColourDelegate(
        [this](const QModelIndex& index, bool selected) {
            // A selected task row takes the default colours before any field is read, whereas the
            // member grid passes the selection on to its colour function.
            if (selected)
                return RowColours{};
            const QAbstractItemModel* model = index.model();
            // WorkDate and ConstIni are read through the window at each painting, so a new value
            // shows at the next repaint.
            return taskRowColours(fieldValue(model, m_taskFields, index.row(), QStringLiteral("DATAWAZNOSCI")),
                                  fieldValue(model, m_taskFields, index.row(), QStringLiteral("F_1")), WorkDate,
                                  ConstIni);
        },
        tasksGrid));
}

// ---- Settings at creation ----

void TfmMain::FormCreate()
{
    // An exception is reported and ends the remaining steps, but does not leave the constructor:
    // the window still opens with what was set so far.
    try {
        const platform::IniFile ini(m_setup.iniPath);
        ConstIni.LoadSettings(ini, m_setup.programFolder);
        // The bound of every wait for another desk's row, for the connections made from here on.
        platform::setLockTimeoutSeconds(ConstIni.LockTimeout);

        // A missing key reads as 0, which both disables and hides the button; 1 or more does the
        // opposite. Being allowed is not enough to enable it, as refreshControl still asks for the
        // command and its rights.
        const bool service = ini.readInteger(SettingsSection, QStringLiteral("ServiceButton"), 0) >= 1;
        setControlEnabled(QStringLiteral("bService"), service);
        setControlVisible(QStringLiteral("bService"), service);

        app::FormPlacement placement;
        placement.load(ini, minimumHeight(), minimumWidth());
        // The saved placement is the window's size also when it opens maximised (a desktop without
        // a window manager shows it so), kept on the screen there: the maximised size saved on a
        // larger desktop must not put the window's edges, its filter panel's counter, out of sight.
        QRect placed(placement.Left, placement.Top, placement.Width, placement.Height);
        // screenAt gives null when the saved corner lies on no connected screen, for example after
        // a monitor was removed; the primary screen is then used.
        const QScreen* screen = QGuiApplication::screenAt(placed.topLeft());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen && placement.State == 1) {
            const QRect area = screen->availableGeometry();
            // The minimum size is applied last, so it wins over a screen smaller than it.
            placed.setSize(placed.size().boundedTo(area.size()).expandedTo(minimumSize()));
            // QRect::right() is the last pixel inside, hence the + 1. On an area from 0 to 1919, a
            // window 1000 wide saved at 1500 is limited to 1919 + 1 - 1000 = 920, so its right
            // edge meets the screen's.
            placed.moveTo(qBound(area.left(), placed.left(), area.right() + 1 - placed.width()),
                          qBound(area.top(), placed.top(), area.bottom() + 1 - placed.height()));
        }
        // The maximised state from the constructor is dropped first, so that the move and resize
        // set the normal geometry. Maximising afterwards keeps that rectangle as the size to
        // return to.
        setWindowState(Qt::WindowNoState);
        move(placed.topLeft());
        resize(placed.size());
        if (placement.State == 1)
            setWindowState(Qt::WindowMaximized);

        QFont gridFont = dbgMain->font();
        // The size is in points, 10 when the key is missing. The row height set by setUpGrid came
        // from the old font, so it is computed again below.
        gridFont.setPointSize(ini.readInteger(SettingsSection, QStringLiteral("GridFontSize"), 10));
        dbgMain->setFont(gridFont);
        dbgMain->verticalHeader()->setDefaultSectionSize(QFontMetrics(gridFont).height() + 6);

        // The menu must exist before the layout is loaded, because loadLayout writes the ticks
        // into m_columnMenu and copies them to the actions.
        BuildColumnMenu();
        loadLayout(m_setup.layouts.saved, true);
        // Needed even though loadLayout hides the national columns itself: it returns early when
        // no layout could be read, and the designed columns would then keep them.
        if (IsNationalOffice())
            ApplyNationalRestrictions();
    } catch (const std::exception& e) {
        platform::ui().error(platform::exceptionText(e));
    }
}

// ---- Commands ----

bool TfmMain::commandAvailable(const QString& command) const
{
    // A command exists if it is one of the window's own slots or has a handler in the registry.
    return frame::frameCommands().contains(command) || m_commands.has(command);
}

void TfmMain::refreshControl(QObject* control)
{
    const QString command = control->property(CommandProperty).toString();
    const QVariant handler = control->property(HandlerProperty);
    // Three conditions must hold together: the window allows the control, its command exists, and
    // the rights permit it. The rights are asked under the handler's name where one was given, the
    // existence still under the command's.
    const bool enabled = control->property(AllowedProperty).toBool() && commandAvailable(command)
        && m_commands.permitted(handler.isValid() ? handler.toString() : command);
    if (auto* action = qobject_cast<QAction*>(control))
        action->setEnabled(enabled);
    else if (auto* widget = qobject_cast<QWidget*>(control))
        widget->setEnabled(enabled);
}

void TfmMain::bindCommandControl(QObject* control, const QString& command, const QString& handler)
{
    // Flags of 0 mean that the control is allowed from the start, leaving its state to the command
    // and the rights.
    bindControl(control, command, 0, handler);
}

void TfmMain::refreshCommand(const QString& command)
{
    // Covers controls listed under the name as their command or as their handler; a name with no
    // controls gives an empty list.
    for (QObject* control : m_commandControls.value(command))
        refreshControl(control);
}

bool TfmMain::runCommand(const QString& command)
{
    try {
        // The window's own commands are called through the meta-object, so each name in the
        // frame's set must match a slot without parameters. The result then says whether the slot
        // could be called, not whether its work succeeded.
        if (frame::frameCommands().contains(command))
            return QMetaObject::invokeMethod(this, command.toLatin1().constData());
        return m_commands.run(command);
    } catch (const app::ExSynchroDB& e) {
        // This exception carries a message for the user and is shown as a warning, while others
        // become an error. In both cases the caller gets false, and nothing escapes into Qt's
        // event handling.
        platform::ui().warning(e.Message());
    } catch (const std::exception& e) {
        platform::ui().error(platform::exceptionText(e));
    }
    return false;
}

void TfmMain::tabChanged(QTabWidget* tabs, int index)
{
    // The signal names only the new index, so the page being left comes from m_currentPages. The
    // index is -1 when no tab is left, and the current page is then null.
    QWidget* previous = m_currentPages.value(tabs);
    QWidget* current = index >= 0 ? tabs->widget(index) : nullptr;
    // Updated before the commands run, so that a command which switches the tab again finds the
    // right page to leave.
    m_currentPages.insert(tabs, current);
    // The old page's command runs before the new page's. If only the index moved and the page is
    // the same, neither runs.
    if (previous && previous != current)
        runCommand(previous->property("onHide").toString());
    if (current && previous != current)
        runCommand(current->property("onShow").toString());
}

void TfmMain::tbExitClick()
{
    // close() sends a close event, so closeEvent still asks its question and may keep the window
    // open.
    close();
}

void TfmMain::mmiExitClick()
{
    close();
}

void TfmMain::bServiceClick()
{
}

void TfmMain::modPopUpPopup()
{
    // Looks up the item by the name buildFrame gave it and resets its text before the menu opens.
    if (QAction* item = modPopUp->findChild<QAction*>(QStringLiteral("pmiRecModif"), Qt::FindDirectChildrenOnly))
        item->setText(QStringLiteral("Modyfikacja danych: -----"));
}

void TfmMain::setCloseHandlers(std::function<bool()> closeQuery, std::function<void()> close)
{
    // Either function may be empty. A closeQuery that returns false keeps the window open; `close`
    // is called once, when the window really closes.
    m_closeQuery = std::move(closeQuery);
    m_close = std::move(close);
}

void TfmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again when a hidden window is shown once more, but FormShow must run a
    // single time. The flag is set before the command, so a show event raised during it does not
    // start it again.
    if (m_shown)
        return;
    m_shown = true;
    setControlVisible(QStringLiteral("mmiIniFile"), false);
    runCommand(QStringLiteral("FormShow"));
}

void TfmMain::closeWithoutQuestion()
{
    // Skips closeQuery but not the closing handler. The window is hidden rather than closed, and a
    // close event that arrives later is accepted at once because m_closed is set.
    m_closeAsked = true;
    if (!m_closed) {
        m_closed = true;
        if (m_close)
            m_close();
    }
    hide();
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    // The closing handler has already run, so a second close event must not repeat it.
    if (m_closed) {
        event->accept();
        return;
    }
    // After a refusal no flag is set, so the next attempt asks again.
    if (!m_closeAsked && m_closeQuery && !m_closeQuery()) {
        event->ignore();
        return;
    }
    // Set before the handler is called: if the handler closes the window itself, the nested event
    // takes the early exit above.
    m_closed = true;
    if (m_close)
        m_close();
    event->accept();
}

// ---- Controls by name ----

QWidget* TfmMain::tabPage(const QString& name) const
{
    // Finds the page by its name among its owner's tabs. The tab index is not stored, and an
    // unknown name gives null.
    QTabWidget* owner = m_tabOwners.value(name);
    if (!owner)
        return nullptr;
    for (int i = 0; i < owner->count(); ++i) {
        if (owner->widget(i)->objectName() == name)
            return owner->widget(i);
    }
    return nullptr;
}

QAction* TfmMain::commandAction(const QString& name) const
{
    // Null for an unknown name. A toolbar name may return the menu item's action, as the two are
    // shared.
    return m_actions.value(name);
}

QLabel* TfmMain::statusPanel(int index) const
{
    // An index other than 0 or 1 gives null, and setStatusPanel then drops the text without a
    // message.
    return index == 0 || index == 1 ? m_statusPanels[size_t(index)] : nullptr;
}

void TfmMain::setStatusPanel(int index, const QString& value)
{
    if (QLabel* panel = statusPanel(index))
        panel->setText(value);
}

QFileDialog* TfmMain::fileDialog(const QString& name)
{
    // A dialog is made at its first use and kept, so later calls under the same name get the same
    // object with whatever state it was left in. The window owns it as its parent.
    if (QFileDialog* dialog = m_fileDialogs.value(name))
        return dialog;
    for (const frame::FileDialogEntry& entry : frame::fileDialogs()) {
        if (name != QLatin1String(entry.name))
            continue;
        auto* dialog = new QFileDialog(this, text(entry.title));
        dialog->setObjectName(name);
        dialog->setNameFilters(frame::nameFilters(text(entry.filter)));
        dialog->setDefaultSuffix(text(entry.defaultSuffix));
        dialog->setAcceptMode(entry.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // A file to be saved need not exist yet, while one to be opened must.
        dialog->setFileMode(entry.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Qt's option is the negative one, so the table's wish to confirm is inverted.
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !entry.confirmOverwrite);
        m_fileDialogs.insert(name, dialog);
        return dialog;
    }
    // A name missing from the table gives null, so a caller has to be sure of the name or test the
    // result.
    return nullptr;
}

void TfmMain::setControlEnabled(const QString& name, bool enabled)
{
    // Names are looked up among the actions first, then the tabs, then the child widgets, and the
    // first match ends the search. The other methods that take a control's name keep the same
    // order; an unknown name is ignored.
    if (QAction* action = m_actions.value(name)) {
        if (action->property(CommandProperty).isValid()) {
            // For a control with a command only the window's permission changes. Passing true does
            // not override missing rights, and the control stays disabled until refreshControl
            // finds the other conditions met.
            action->setProperty(AllowedProperty, enabled);
            refreshControl(action);
        } else {
            action->setEnabled(enabled);
        }
        return;
    }
    if (QTabWidget* owner = m_tabOwners.value(name)) {
        owner->setTabEnabled(owner->indexOf(tabPage(name)), enabled);
        return;
    }
    if (auto* widget = findChild<QWidget*>(name)) {
        if (widget->property(CommandProperty).isValid()) {
            widget->setProperty(AllowedProperty, enabled);
            refreshControl(widget);
        } else {
            widget->setEnabled(enabled);
        }
    }
}

void TfmMain::setControlVisible(const QString& name, bool visible)
{
    // Visibility is set directly and does not depend on rights, so a refresh of the commands never
    // brings a hidden control back.
    if (QAction* action = m_actions.value(name)) {
        action->setVisible(visible);
        return;
    }
    if (QTabWidget* owner = m_tabOwners.value(name)) {
        owner->setTabVisible(owner->indexOf(tabPage(name)), visible);
        return;
    }
    if (auto* widget = findChild<QWidget*>(name))
        widget->setVisible(visible);
}

bool TfmMain::isControlEnabled(const QString& name) const
{
    // Reports the resulting state, not the window's permission: a control that setControlEnabled
    // allowed still reads as disabled while its rights are missing.
    if (QAction* action = m_actions.value(name))
        return action->isEnabled();
    if (QTabWidget* owner = m_tabOwners.value(name))
        return owner->isTabEnabled(owner->indexOf(tabPage(name)));
    if (auto* widget = findChild<QWidget*>(name))
        return widget->isEnabled();
    return false;
}

bool TfmMain::isControlShown(const QString& name) const
{
    if (QAction* action = m_actions.value(name))
        return action->isVisible();
    if (QTabWidget* owner = m_tabOwners.value(name))
        return owner->isTabVisible(owner->indexOf(tabPage(name)));
    // isVisible() would be false for a widget on a page that is not in front or before the window
    // is shown. isHidden() tells whether the widget itself was hidden.
    if (auto* widget = findChild<QWidget*>(name))
        return !widget->isHidden();
    return false;
}

// ---- Rights ----

void TfmMain::EnableAllCommands()
{
    // Sets the permission of the controls needed before login; those without a handler stay
    // disabled all the same.
    for (const QString& name : app::CommandsEnabledBeforeLogin())
        setControlEnabled(name, true);
    // The tab stays hidden until ApplyRights finds that the role may see it.
    setControlVisible(QStringLiteral("tsRub"), false);
}

void TfmMain::EnableNationalCommands()
{
    for (const QString& name : frame::nationalCommandsEnabledBeforeLogin())
        setControlEnabled(name, true);
}

void TfmMain::ApplyRights()
{
    // The role must be filled in before this call, as the tabs, the controls and the rights test
    // are worked out from it.
    const app::RightsState rights = app::RightsFor(role);
    PageControl->setVisible(rights.detailTabsVisible);
    for (const auto& [tab, visible] : rights.tabs)
        setControlVisible(tab, visible);
    for (const auto& [command, enabled] : rights.commands)
        setControlEnabled(command, enabled);
    // This step only shows the tab. It relies on EnableAllCommands having hidden it earlier.
    if (rights.showRubTab)
        setControlVisible(QStringLiteral("tsRub"), true);
    // The commands' own rights, and their controls with them.
    m_rightsApplied = true;
    // The flag has to be set first: the test given to the registry lets everything through until
    // then, so asking again earlier would change nothing.
    m_commands.rightsChanged();
    // The search panel shrinks to the rows above the named-list search, measured once the window
    // is laid out.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop with the window as context, so it is dropped if the window is
        // destroyed first.
        if (auto* listSearch = PageControl1->findChild<QWidget*>(QStringLiteral("cbListSearch"))) {
            const int top = listSearch->mapTo(PageControl1, QPoint(0, 0)).y();
            // A position of 2 or less leaves no usable height above the search row, as when the
            // page has not been laid out yet, and the panel then keeps its height.
            if (top > 2) {
                // No lower than the operations page needs: its list group keeps its buttons whole.
                QWidget* operations = tabPage(QStringLiteral("tsOperacje"));
                // The height taken by the tab bar and frame around a page. With a panel of 116 and
                // a page of 88 this is 28; if the operations need 50 and the search row starts at
                // 92, the result is max(90, 78) = 90.
                const int around = PageControl1->height() - PageControl1->currentWidget()->height();
                m_findPanelHeight = std::max(top - 2, around + operations->minimumSizeHint().height());
                fitFindPanel();
            }
        }
    });
}

void TfmMain::ApplyNationalRestrictions()
{
    // Enabling comes last, so a name that stands in both the disabled and the enabled list ends up
    // allowed.
    for (const QString& name : frame::nationalDisabled())
        setControlEnabled(name, false);
    for (const QString& name : frame::nationalHidden())
        setControlVisible(name, false);
    for (const QString& name : frame::nationalEnabled())
        setControlEnabled(name, true);
    hideNationalColumns();
}

void TfmMain::UpdateAdminPanel(const QString& login)
{
    const QString name = QStringLiteral("mmiAdminPanel");
    // Outside the national office the item's visibility is left alone and the role's AllRights
    // decides whether it is allowed. In the national office the role or the login decides, and the
    // item is hidden from everyone else.
    if (!IsNationalOffice()) {
        setControlEnabled(name, role.AllRights == 1);
        return;
    }
    const bool admin = role.RoleId == QLatin1String("admin") || login == QLatin1String("drav");
    setControlEnabled(name, admin);
    setControlVisible(name, admin);
}

// ---- Column layouts ----

void TfmMain::BuildColumnMenu()
{
    // Built once: a second call would add the same items again, since they are appended to the
    // grid's existing menu.
    if (!m_columnActions.isEmpty())
        return;
    // Actions are appended in the order of m_columnMenu, and the methods below pair the two lists
    // by index. Neither may be reordered alone.
    m_columnMenu = buildColumnMenu(m_gridLayout);
    for (const ColumnMenuItem& item : m_columnMenu) {
        QAction* action = dbgPopUp->addAction(item.caption);
        action->setCheckable(true);
        action->setChecked(item.checked);
        action->setProperty(ColumnItemProperty, item.field);
        connect(action, &QAction::triggered, this, &TfmMain::ColumnMenuItemClick);
        m_columnActions.append(action);
    }
}

void TfmMain::syncColumnActions()
{
    // setChecked does not emit triggered, so bringing the ticks into step does not start
    // ColumnMenuItemClick. The double bound covers lists of different length, such as before the
    // menu is built.
    for (qsizetype i = 0; i < m_columnActions.size() && i < m_columnMenu.size(); ++i)
        m_columnActions[i]->setChecked(m_columnMenu[i].checked);
}

void TfmMain::ApplyColumnMenu()
{
    // Takes the columns as the header shows them now, sets the menu's entries from them and then
    // the visible ticks. This is the opposite direction to ColumnMenuItemClick.
    applyColumnMenu(m_columnMenu, memberGridLayout());
    syncColumnActions();
}

void TfmMain::ColumnMenuItemClick()
{
    // Reads the ticks of the whole menu, not just the clicked item, so the entries match what the
    // user sees before they are applied to the grid.
    for (qsizetype i = 0; i < m_columnActions.size() && i < m_columnMenu.size(); ++i)
        m_columnMenu[i].checked = m_columnActions[i]->isChecked();
    applyColumnMenuToGrid(m_columnMenu, *dbgMain->horizontalHeader(), m_memberFields, m_gridLayout);
    // Applying the menu can show columns again, so the hidden state code and the national office's
    // restrictions have to be put back afterwards.
    hideRawStateColumn();
    if (IsNationalOffice())
        hideNationalColumns();
}

void TfmMain::RepaintMemberGrid()
{
    // The cells are painted on the viewport, so that is what must be updated; the delegate then
    // asks for each visible row's colours anew.
    dbgMain->viewport()->update();
}

bool TfmMain::loadLayout(const QString& path, bool atStart)
{
    // Passes the header, the layout and the menu entries together, so that one reading brings them
    // into agreement; the actions' ticks follow below.
    const GridLayoutReadResult read =
        loadGridLayoutInto(path, *dbgMain->horizontalHeader(), m_memberFields, m_gridLayout, m_columnMenu);
    if (!read.ok) {
        // No layout saved yet is no fault at start: the designed columns stay.
        if (!(atStart && read.missing))
            platform::ui().warning(LayoutLoadFailedText);
        return false;
    }
    if (IsNationalOffice())
        hideNationalColumns();
    syncColumnActions();
    // Comes after the national columns are hidden, because it decides by the layout's final
    // visibility of the state column.
    hideRawStateColumn();
    // Widths in the saved layout are kept as the user left them. The default and all-columns
    // layouts set the flag, so their columns are widened to their texts, now and whenever rows
    // arrive.
    m_widenMemberColumns = path != m_setup.layouts.saved;
    widenMemberColumns();
    return true;
}

// The member's state shows as its name ("czynny") in the "Stan" column; the dataset's state code beside
// it stays hidden unless the layout names it.
void TfmMain::hideRawStateColumn()
{
    const int named = m_gridLayout.indexOf(QStringLiteral("STAN"));
    if (named >= 0 && m_gridLayout.columns[named].visible)
        return;
    // Compared without regard to case, so the code column is found however the dataset spells its
    // name.
    for (qsizetype i = 0; i < m_memberFields.size(); ++i)
        if (m_memberFields[i].compare(QStringLiteral("STAN"), Qt::CaseInsensitive) == 0)
            dbgMain->horizontalHeader()->setSectionHidden(int(i), true);
}

// The search tab is as high as its rows, and higher by the scroll bar while the window is too narrow
// for them.
void TfmMain::fitFindPanel()
{
    // Before ApplyRights has measured the rows there is no height to apply, and the panel keeps
    // the one from buildFrame. Range changes can arrive that early.
    if (m_findPanelHeight <= 0)
        return;
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("tsFindScroll"));
    // A maximum above 0 means that the filter panel is wider than the space it has. A measured
    // height of 90 and a bar 15 high then give 105, so the bar does not cover the rows.
    const bool scrolls = scroll && scroll->horizontalScrollBar()->maximum() > 0;
    PageControl1->setFixedHeight(m_findPanelHeight + (scrolls ? scroll->horizontalScrollBar()->sizeHint().height() : 0));
}

void TfmMain::widenMemberColumns()
{
    constexpr int RowsMeasured = 50;
    constexpr int MaxColumnWidth = 400;
    const QAbstractItemModel* model = dbgMain->model();
    // With no rows there are no texts to measure. The model's signals call this again when rows
    // arrive, so returning here loses nothing.
    if (!m_widenMemberColumns || !model || model->rowCount() == 0)
        return;
    widenColumnsToTexts(*dbgMain, RowsMeasured, MaxColumnWidth);
}

void TfmMain::pmiSaveColClick()
{
    // An empty string means success. The user sees a general message, not the returned error text.
    const QString error = saveGridLayoutFrom(m_setup.layouts.saved, *dbgMain->horizontalHeader(), m_memberFields, m_gridLayout);
    if (!error.isEmpty())
        platform::ui().warning(LayoutSaveFailedText);
}

void TfmMain::pmiLoadColClick()
{
    // Asked for by the user, so unlike at start a missing file is reported.
    loadLayout(m_setup.layouts.saved, false);
}

void TfmMain::pmiDefaultColClick()
{
    // Leaves the saved layout file untouched; the user's own columns can be loaded again until
    // they are saved over.
    loadLayout(m_setup.layouts.defaults, false);
}

void TfmMain::pmiAllColClick()
{
    loadLayout(m_setup.layouts.allColumns, false);
}

void TfmMain::hideNationalColumns()
{
    bool changed = false;
    for (GridColumn& column : m_gridLayout.columns) {
        // The title is put in upper case before the lookup, so the list must hold its titles in
        // upper case.
        if (column.visible && frame::nationalHiddenColumnTitles().contains(column.title.toUpper())) {
            column.visible = false;
            changed = true;
        }
    }
    // If nothing visible was restricted, the header is left alone, and repeated calls cost little.
    if (!changed)
        return;
    // Applying the layout sets the header anew, so the raw state column must be hidden again, and
    // then the menu entries and ticks are taken from the changed layout.
    applyGridLayout(m_gridLayout, *dbgMain->horizontalHeader(), m_memberFields);
    hideRawStateColumn();
    applyColumnMenu(m_columnMenu, m_gridLayout);
    syncColumnActions();
}

GridLayout TfmMain::memberGridLayout() const
{
    // Reads the current columns from the header, with m_gridLayout as the base, and returns a
    // copy; the window's own layout does not change.
    return captureGridLayout(*dbgMain->horizontalHeader(), m_memberFields, m_gridLayout);
}

void TfmMain::setMemberGridModel(QAbstractItemModel* model, const QStringList& fields, MemberRowState rowState)
{
    // The model goes in first because the header has no sections to arrange without it. The fields
    // must match the model's columns in order, and the layout is applied once they are known.
    dbgMain->setModel(model);
    m_memberFields = fields;
    m_memberRowState = std::move(rowState);
    applyGridLayout(m_gridLayout, *dbgMain->horizontalHeader(), m_memberFields);
    hideRawStateColumn();
    // A null model just empties the grid. The unique connection keeps a model that is set twice
    // from widening the columns twice for one change.
    if (model) {
        // After the view has laid out the new rows.
        connect(model, &QAbstractItemModel::modelReset, this, &TfmMain::widenMemberColumns,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        connect(model, &QAbstractItemModel::rowsInserted, this, &TfmMain::widenMemberColumns,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        widenMemberColumns();
    }
}

void TfmMain::setTasksGridModel(QAbstractItemModel* model, const QStringList& fields)
{
    // The colour function finds its values by position in this list, so it must follow the order
    // of the model's columns.
    tasksGrid->setModel(model);
    m_taskFields = fields;
}

app::FormPlacement TfmMain::placement() const
{
    app::FormPlacement placement;
    // The normal geometry is the rectangle outside the maximised state, which is what FormCreate
    // restores before maximising. A minimised window is recorded with state 0, so it does not come
    // back minimised.
    const QRect normal = normalGeometry();
    placement.Top = normal.top();
    placement.Left = normal.left();
    placement.Height = normal.height();
    placement.Width = normal.width();
    placement.State = isMaximized() ? 1 : 0;
    return placement;
}

} // namespace reg
