// The main window's frame driven offscreen through its object names: its tabs, menus and toolbar,
// commands supplied through the registry, the rights and the national office's restrictions, the
// settings it reads when it is made, the member grid's column menu and its row colours.
#include "register/TfmMain.h"

#include "app/Colours.h"
#include "platform/ScriptedUiService.h"
#include "register/CommandRegistry.h"
#include "register/GridLayout.h"
#include "register/RowColourDelegate.h"
#include "tests/register/FolderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace reg;

namespace {

// The fixed name goes to the shared helper in regtest; SetUp calls this once per test and keeps
// the result in folder, from which the ini, list and saved layout paths are built.
QString newFolder()
{
    return regtest::newFolder(QStringLiteral("mainwindow"));
}

void writeText(const QString& path, const QByteArray& text)
{
    regtest::writeBytes(path, text);
}

// A working folder with the item lists, an ini file with the given text and the layout files.
class MainWindowTest : public ::testing::Test {
protected:
    // Fills setup before a window exists, because TfmMain takes everything from it in its
    // constructor. The default and full column layouts come from the source tree, while the saved
    // layout points into the test's own folder, so saving does not touch the source files.
    void SetUp() override
    {
        folder = newFolder();
        // Each item list gets a single line, so the window finds the three files it is configured
        // with.
        for (const QString& list : {app::TownListFileName, app::StreetPrefixListFileName, app::PaymentAccountListFileName})
            writeText(QDir(folder).filePath(list), "pozycja\n");
        setup.workingFolder = folder;
        setup.programFolder = folder;
        setup.iniPath = QDir(folder).filePath(app::IniFileName);
        setup.layouts.saved = QDir(folder).filePath(QStringLiteral("config/gridcolumns.cfg"));
        setup.layouts.defaults = QDir(testsupport::sourceDir()).filePath(QStringLiteral("register/gridcolumns_def.cfg"));
        setup.layouts.allColumns = QDir(testsupport::sourceDir()).filePath(QStringLiteral("register/gridcolumns_all.cfg"));
        // The window works with the fixture's registry through a pointer. The tests hold their
        // windows in local variables, which are destroyed before the fixture, so the registry
        // outlives them.
        setup.commands = &commands;
    }

    // Writes the ini text first, since the settings are read while the window is being made. It
    // uses setup as it stands at the call, so a test can change a path and open another window.
    // Calling it without an argument replaces the ini with an empty one but leaves a saved column
    // layout in place.
    std::unique_ptr<TfmMain> open(const QByteArray& ini = {})
    {
        writeText(setup.iniPath, ini);
        return std::make_unique<TfmMain>(setup);
    }

    // A member model with the designed columns and rows of the given states.
    std::unique_ptr<QStandardItemModel> members(const QList<std::pair<int, int>>& stateAndForeign = {{1, 0}})
    {
        const GridLayout designed = designedMemberGridLayout();
        fields.clear();
        for (const GridColumn& column : designed.columns)
            fields.append(column.field);
        // The two state columns go last, which is why the loop below finds them at size - 2 and
        // size - 1. Appending another field after them would send the states to the wrong columns.
        fields << QStringLiteral("STAN") << QStringLiteral("OBCY");
        auto model = std::make_unique<QStandardItemModel>(int(stateAndForeign.size()), int(fields.size()));
        for (int row = 0; row < stateAndForeign.size(); ++row) {
            // Column 3 gets a short text; the colour test later samples this same column.
            model->setData(model->index(row, 3), QStringLiteral("Nazwisko %1").arg(row));
            model->setData(model->index(row, int(fields.size()) - 2), stateAndForeign[row].first);
            // STAN is stored as a number and OBCY as text, so {9, 1} becomes 9 and "1".
            model->setData(model->index(row, int(fields.size()) - 1), QString::number(stateAndForeign[row].second));
        }
        return model;
    }

    QString folder;
    MainWindowSetup setup;
    CommandRegistry commands;
    QStringList fields;
    platform::ScriptedUiService ui;
    // Must stay declared after ui: members are constructed in order of declaration and destroyed
    // in reverse, so the scope begins after the scripted service exists and ends before it goes.
    platform::ScopedUiService scopedUi{ui};
};

// Lists the texts of the column entries in the member grid's menu, in menu order. The action named
// "N1" divides the menu: what stands before it is fixed commands and is skipped, what follows is
// columns. With checkedOnly, unticked columns are left out too.
QStringList columnItems(TfmMain& window, bool checkedOnly)
{
    QStringList items;
    bool afterFixed = false;
    for (QAction* action : window.dbgPopUp->actions()) {
        if (action->objectName() == QLatin1String("N1")) {
            afterFixed = true;
            continue;
        }
        if (afterFixed && (!checkedOnly || action->isChecked()))
            items.append(action->text());
    }
    return items;
}

// Searches from the end, so that a column entry wins over a fixed entry higher up with the same
// text. Returns null when no entry has the title; the tests use the result directly and so must
// pass a title that exists.
QAction* columnItem(TfmMain& window, const QString& title)
{
    const QList<QAction*> actions = window.dbgPopUp->actions();
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        if (actions[i]->text() == title)
            return actions[i];
    }
    return nullptr;
}

// The position in fields is the model column, which is also the header's logical index, so the
// answer does not depend on where the column has been dragged on screen. The field must be in the
// list, since indexOf gives -1 otherwise.
bool columnHidden(TfmMain& window, const QStringList& fields, const QString& field)
{
    return window.dbgMain->horizontalHeader()->isSectionHidden(int(fields.indexOf(field)));
}

} // namespace

// Checks the frame as it stands with an empty ini, no rights applied and no commands supplied. The
// window is really shown, because part of the state is settled only at the first show.
TEST_F(MainWindowTest, OpensWithItsDesignedTabsStatusBarAndTimers)
{
    auto window = open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_EQ(window->windowTitle(), QStringLiteral("VOSTRIN - Biuro Okręgowe"));
    EXPECT_EQ(window->minimumSize(), QSize(130, 20));
    struct Tab {
        const char* name;
        const char* caption;
        bool shown;
    };
    const Tab tabs[] = {
        {"tsEwidencja", "Ewidencja członków TALV", true}, {"tsRub", "Rejestr Uprawnień Budowlanych", true},
        {"tsFind", "Parametry wyszukiwania", true},       {"tsLists", "Listy członków", false},
        {"tWorkers", "Lista członków", true},              {"tTasks", "Bieżące zadania", true},
        {"tsOsobaUpraw", "Upr. bud.", false},              {"tsWplatyBufory", "Wpłaty - bufory", true},
        {"tsZawieszenia", "Zawieszenia i skr.", true},     {"tsZatrud", "Zatrudnienie", false},
        {"tsFunkcje", "Funkcje", true},
    };
    for (const Tab& tab : tabs) {
        QWidget* page = window->tabPage(QString::fromUtf8(tab.name));
        ASSERT_NE(page, nullptr) << tab.name;
        // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
        // grandparent, not its parent.
        auto* owner = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
        ASSERT_NE(owner, nullptr) << tab.name;
        // A tab that is not shown must still be in its tab widget: indexOf would give -1 for a
        // removed page and the caption would come back empty. "tsLists" is such a case, hidden but
        // with its caption checked.
        EXPECT_EQ(owner->tabText(owner->indexOf(page)), QString::fromUtf8(tab.caption)) << tab.name;
        EXPECT_EQ(window->isControlShown(QString::fromUtf8(tab.name)), tab.shown) << tab.name;
    }
    EXPECT_FALSE(window->isControlEnabled(QStringLiteral("tsLists")));
    for (const char* active : {"tsEwidencja", "tsFind", "tWorkers", "tsDaneCzlonka"}) {
        QWidget* page = window->tabPage(QLatin1String(active));
        EXPECT_EQ(qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget())->currentWidget(), page) << active;
    }
    EXPECT_EQ(window->dbgMain->parentWidget(), window->tabPage(QStringLiteral("tWorkers")));
    EXPECT_EQ(window->dbgMain->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(window->dbgMain->editTriggers(), QAbstractItemView::NoEditTriggers);

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(window->statusPanel(i)->width(), 400);
    window->setStatusPanel(0, QStringLiteral(" Użytkownik: jan"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("StatusBarPanel0"))->text(), QStringLiteral(" Użytkownik: jan"));

    // Intervals are in milliseconds: 360000 is 6 minutes and 600000 is 10 minutes. Both timers are
    // set up but must not be running merely because the window was shown.
    EXPECT_EQ(window->refreshTimer->interval(), 360000);
    EXPECT_EQ(window->updateTimer->interval(), 600000);
    EXPECT_FALSE(window->refreshTimer->isActive());
    EXPECT_FALSE(window->updateTimer->isActive());
    // "Plik INI" goes at the first show.
    EXPECT_FALSE(window->isControlShown(QStringLiteral("mmiIniFile")));

    // Emits the menu's signal by hand, which runs the code that refreshes the entry without
    // popping up a menu. No member model is set here, so the dashes stand where the modification
    // data would be.
    window->modPopUp->aboutToShow();
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("pmiRecModif"))->text(), QStringLiteral("Modyfikacja danych: -----"));

    QFileDialog* xls = window->fileDialog(QStringLiteral("dlgSaveXLS"));
    ASSERT_NE(xls, nullptr);
    EXPECT_EQ(xls->windowTitle(), QStringLiteral("Wskaż plik do eksportu"));
    EXPECT_EQ(xls->nameFilters(), QStringList{QStringLiteral("Pliki MS Excel (*.xlsx)")});
    EXPECT_EQ(xls->defaultSuffix(), QStringLiteral("xlsx"));
    // The option is a negative one: false means the dialog asks before it overwrites an existing
    // file.
    EXPECT_FALSE(xls->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(window->fileDialog(QStringLiteral("dlgRepOpen"))->nameFilters(),
              (QStringList{QStringLiteral("Pliki raportów (*.rtf)"), QStringLiteral("Wszystkie pliki (*.*)")}));
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
}

// Looks up a sample of commands by object name and compares what the user reads. Menu entries are
// compared by text, toolbar buttons by icon text and tooltip, so one table serves both kinds.
TEST_F(MainWindowTest, MenusAndToolbarCarryTheirCaptionsAndHints)
{
    auto window = open();
    struct Sample {
        const char* name;
        const char* caption; // nullptr: not checked
        const char* hint;    // nullptr: not checked
    };
    const Sample samples[] = {
        // Main menu, one or two of every menu.
        {"Program1", "Program", nullptr},
        {"mmiLogout", "Wyloguj się", nullptr},
        {"mmiExit", "Koniec", nullptr},
        {"mmiDB", "Baza danych", nullptr},
        {"mmiTrimKonta", "Usuń spacje z numerów kont", nullptr},
        {"mmiStateColorSettings", "Ustawienia koloru stanu", nullptr},
        {"mmiExportXLS", "Eksport do MS Excell", nullptr},
        {"mmiPrintBufferTemplate", "Drukuj na podstawie szablonu", nullptr},
        {"mmiListyZ", "Zarządzanie listami", nullptr},
        {"mmiStats", "Statystyki", nullptr},
        {"mmiAdminPanel", "Panel administracyjny", nullptr},
        {"mmihelpOnLine", "Pomoc on-line", nullptr},
        // Member grid's pop-up menu.
        {"pmiSaveCol", "Zapisz uklad kolumn", nullptr},
        {"pmiLoadCol", "Wczytaj układ kolumn", nullptr},
        {"pmiAllCol", "Wszystkie kolumny", nullptr},
        // Toolbar: hints, and the captions of buttons that have one of their own.
        {"tbAdd", nullptr, "Dodawanie nowego członka"},
        {"tbQuest", nullptr, "Dodatkowe informacje o członku"},
        {"tbToPrintDelAll", "Odznacz wszystkie do wydruku", "Wyczyść bufor wydruku"},
        {"tbExportXLS", nullptr, "Eksport danych do pliku MS Excel"},
        {"tbKorespAddAll", nullptr, "Dadaj wszystkie rekordy do rejestru korespondencji"},
        {"tbEMailAll", nullptr, "Wyślij wiadomość e-mail"},
        {"tbFunkcjaAddAll", "Dodawanie funkcji", "Dodawanie funkcji"},
        {"tbWydrukOut", nullptr, "Odznacz drukowanie zaświadczenia"},
        {"tbListDelAll", nullptr, "Usuń wszystkich z listy"},
    };
    for (const Sample& sample : samples) {
        const QString name = QString::fromUtf8(sample.name);
        QAction* action = window->commandAction(name);
        ASSERT_NE(action, nullptr) << sample.name;
        // The "tb" prefix decides which checks apply. The comparison is case sensitive, and a
        // toolbar command added to the table under another prefix would be checked as a menu
        // entry, without its button or icon.
        if (name.startsWith(QLatin1String("tb"))) {
            auto* button = window->findChild<QToolButton*>(name);
            ASSERT_NE(button, nullptr) << sample.name;
            // The button must show the very action that commandAction returns; enabling,
            // triggering or renaming that action then reaches the button without further code.
            EXPECT_EQ(button->defaultAction(), action) << sample.name;
            EXPECT_FALSE(action->icon().isNull()) << sample.name;
            // an icon of the desktop's theme (or the installed fallback theme) that can be drawn
            EXPECT_FALSE(action->icon().name().isEmpty()) << sample.name;
            EXPECT_FALSE(action->icon().pixmap(24).isNull()) << sample.name;
            if (sample.caption) {
                EXPECT_EQ(action->iconText(), QString::fromUtf8(sample.caption)) << sample.name;
            }
        } else if (sample.caption) {
            EXPECT_EQ(action->text(), QString::fromUtf8(sample.caption)) << sample.name;
        }
        if (sample.hint) {
            EXPECT_EQ(action->toolTip(), QString::fromUtf8(sample.hint)) << sample.name;
        }
    }
    // With icons only, a button's caption is not drawn, so the tooltips checked above are what
    // explains the buttons to the user.
    EXPECT_EQ(window->tbMain->toolButtonStyle(), Qt::ToolButtonIconOnly);

    struct Operation {
        const char* name;
        const char* caption;
    };
    for (const Operation& op : {Operation{"bbWczytajWyciag", "Wczytaj wpłaty"}, Operation{"bbMore1", "Więcej..."},
                                Operation{"cbSingle1", "Pojedynczo na wydruku"}, Operation{"bbOperacjaNew", "Nowa operacja"}}) {
        // Searching by the base class finds any kind of button under the name, so the table need
        // not say which widget class each one is.
        auto* button = window->findChild<QAbstractButton*>(QLatin1String(op.name));
        ASSERT_NE(button, nullptr) << op.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(op.caption)) << op.name;
    }

    for (const char* hidden : {"tbExportWWW", "mmiExportWWW", "mmiKontaKr", "mmiCheckOsoba", "mmiMonitor"})
        EXPECT_FALSE(window->isControlShown(QLatin1String(hidden))) << hidden;
    // "Import numerów kont KR" runs nothing even when shown.
    QAction* kontaKr = window->commandAction(QStringLiteral("mmiKontaKr"));
    // property() gives an invalid QVariant for a dynamic property that was never set, so this
    // shows that no command is attached to the action.
    EXPECT_FALSE(kontaKr->property("vostrinCommand").isValid());
}

// Compares action pointers: where a button and a menu entry stand for the same command, both names
// must lead to one QAction. The second half then counts runs, since a command connected twice
// would run twice on one click.
TEST_F(MainWindowTest, SharedCommandIsOneActionAndRunsOnce)
{
    auto window = open();
    const std::pair<const char*, const char*> shared[] = {
        {"tbReport", "mmiRepTempl"}, {"tbExportXLS", "mmiExportXLS"}, {"tbExportCSV", "mmiExportCSV"},
        {"tbExportWWW", "mmiExportWWW"}, {"tbRecCount", "mmiRecCount"},
    };
    for (const auto& [tool, item] : shared)
        EXPECT_EQ(window->commandAction(QLatin1String(tool)), window->commandAction(QLatin1String(item))) << tool;
    // Buttons and items of different commands stay apart.
    EXPECT_NE(window->commandAction(QStringLiteral("tbToPrintAdd")), window->commandAction(QStringLiteral("mmiPrintBufferAdd")));
    EXPECT_NE(window->commandAction(QStringLiteral("tbExit")), window->commandAction(QStringLiteral("mmiExit")));

    int runs = 0;
    // The command is supplied before the click because a control without a command is disabled,
    // and a disabled button ignores the mouse. It is added after the window was made, so the
    // window has to pick up later additions as well.
    commands.add(QStringLiteral("mmiExportXLSClick"), [&runs] { ++runs; });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // One click must bring the count to 1; a double connection would give 2 here. Triggering
    // through the menu entry's name then brings it to 2.
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("tbExportXLS")), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    window->commandAction(QStringLiteral("mmiExportXLS"))->trigger();
    EXPECT_EQ(runs, 2);
}

// Follows a command from absent to supplied, removed and failing. A control is enabled only when
// its command is in the registry and the rights allow it, and the middle part takes away one of
// these conditions at a time.
TEST_F(MainWindowTest, SuppliedCommandsEnableTheirControlsAndFailuresAreShown)
{
    auto window = open();
    // One toolbar button, one menu entry and two buttons placed on the pages, so that each way of
    // attaching a command is covered.
    const QStringList controls = {QStringLiteral("tbAdd"), QStringLiteral("mmiStats"), QStringLiteral("bbDodajOsobe"),
                                  QStringLiteral("cbSingle1")};
    for (const QString& name : controls)
        EXPECT_FALSE(window->isControlEnabled(name)) << name.toStdString();
    // The window's own commands need no one.
    EXPECT_TRUE(window->isControlEnabled(QStringLiteral("tbExit")));
    EXPECT_TRUE(window->isControlEnabled(QStringLiteral("pmiSaveCol")));

    QStringList ran;
    for (const QString& command : {QStringLiteral("tbAddClick"), QStringLiteral("mmiStatsClick"),
                                   QStringLiteral("bbDodajOsobeClick"), QStringLiteral("cbSingle1Click")})
        commands.add(command, [&ran, command] { ran.append(command); });
    for (const QString& name : controls)
        EXPECT_TRUE(window->isControlEnabled(name)) << name.toStdString();
    window->commandAction(QStringLiteral("tbAdd"))->trigger();
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("bbDodajOsobe")), Qt::LeftButton);
    // All four commands were supplied but two were used, so exactly two names are expected, in the
    // order of use.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("tbAddClick"), QStringLiteral("bbDodajOsobeClick")}));

    // Rights that allow a command do not enable it while no one supplies it, and the other way round.
    commands.remove(QStringLiteral("tbAddClick"));
    window->setControlEnabled(QStringLiteral("tbAdd"), true);
    EXPECT_FALSE(window->isControlEnabled(QStringLiteral("tbAdd")));
    // The right is withdrawn first and the command supplied afterwards, which shows that a later
    // addition to the registry does not switch a forbidden control back on.
    window->setControlEnabled(QStringLiteral("mmiStats"), false);
    commands.add(QStringLiteral("mmiStatsClick"), [] {});
    EXPECT_FALSE(window->isControlEnabled(QStringLiteral("mmiStats")));

    // A failing command tells the user and the window goes on.
    commands.add(QStringLiteral("tbEditClick"), [] { throw std::runtime_error("Błąd odczytu bazy danych!"); });
    // The exception must not leave runCommand. It is turned into a false result and a message with
    // the exception's text, which the scripted service records instead of showing a dialog.
    EXPECT_FALSE(window->runCommand(QStringLiteral("tbEditClick")));
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Błąd odczytu bazy danych!"));
    commands.add(QStringLiteral("tbDelClick"), [] { throw app::ExSynchroDB(); });
    window->runCommand(QStringLiteral("tbDelClick"));
    EXPECT_EQ(ui.lastMessage(), app::ExSynchroDB().Message());

    // Tab pages run their show and hide commands as the user moves between them.
    commands.add(QStringLiteral("tsWplatyShow"), [&ran] { ran.append(QStringLiteral("tsWplatyShow")); });
    commands.add(QStringLiteral("tsDaneCzlonkaHide"), [&ran] { ran.append(QStringLiteral("tsDaneCzlonkaHide")); });
    // Cleared after the two commands are added, so the list holds nothing but what the page change
    // causes. The expected order matters: the old page's hide command runs before the new page's
    // show command.
    ran.clear();
    window->PageControl->setCurrentWidget(window->tabPage(QStringLiteral("tsWplaty")));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("tsDaneCzlonkaHide"), QStringLiteral("tsWplatyShow")}));
}

// Opens the window with AppType=BK and checks three things in turn: the controls that are switched
// off or hidden, the two member columns that must stay hidden, and who gets the administration
// panel.
TEST_F(MainWindowTest, NationalOfficeRestrictsTheFrame)
{
    // All the restricted commands are supplied, so what stays disabled is the restriction's doing.
    for (const char* command : {"tbAddClick", "tbEditClick", "tbDelClick", "bbDodajOsobeClick", "bbDrukujZaswClick",
                                "tbGrupaClick", "tbWydrukClick", "mmiExportXLSClick", "tbEMailAllClick",
                                "mmiPrintBufferAddClick", "tbToPrintAddClick"})
        commands.add(QLatin1String(command), [] {});
    auto window = open("[DataBaseConfiguration]\nAppType=BK\n");
    ASSERT_TRUE(window->IsNationalOffice());
    // The print buffer lives in a local database, which the national office does not open.
    for (const char* disabled : {"tbAdd", "tbEdit", "tbDel", "bbDodajOsobe", "bbDrukujZasw", "tbGrupa", "tbWydruk", "mmiDB",
                                 "mmiPrintBufferAdd", "tbToPrintAdd", "tPrintBuffer"})
        EXPECT_FALSE(window->isControlEnabled(QLatin1String(disabled))) << disabled;
    for (const char* hidden : {"tsFunkcje", "tsRub"})
        EXPECT_FALSE(window->isControlShown(QLatin1String(hidden))) << hidden;
    // A counter-check: these supplied commands stay enabled, so the restriction is not simply
    // disabling everything.
    for (const char* kept : {"mmiExportXLS", "tbEMailAll"})
        EXPECT_TRUE(window->isControlEnabled(QLatin1String(kept))) << kept;

    // The member grid shows no GRUPA and no WYDRUK column, whatever layout is loaded.
    auto model = members();
    window->setMemberGridModel(model.get(), fields);
    // Applied again once the model is set, because the header has no columns to hide before that.
    window->ApplyNationalRestrictions();
    EXPECT_TRUE(columnHidden(*window, fields, QStringLiteral("GRUPA")));
    EXPECT_TRUE(columnHidden(*window, fields, QStringLiteral("LOCALWYDRUK")));
    // Tries two ways round the restriction: loading the layout of all columns, and then triggering
    // the "Grupa" entry itself. Both columns must stay hidden and the entry unticked, while
    // NAZWISKO stays visible as proof that the grid is not just empty.
    window->pmiAllColClick();
    columnItem(*window, QStringLiteral("Grupa"))->trigger();
    EXPECT_TRUE(columnHidden(*window, fields, QStringLiteral("GRUPA")));
    EXPECT_TRUE(columnHidden(*window, fields, QStringLiteral("LOCALWYDRUK")));
    EXPECT_FALSE(columnHidden(*window, fields, QStringLiteral("NAZWISKO")));
    EXPECT_FALSE(columnItem(*window, QStringLiteral("Grupa"))->isChecked());

    // The administration panel only for the role "admin" and the schema owner.
    struct Admin {
        const char* roleId;
        const char* login;
        bool shown;
    };
    // Either condition is enough: role "admin" with an ordinary login, or login "drav" with an
    // empty role. "DRAV" in capitals with role "sysdba" meets neither and gets no panel.
    for (const Admin& admin : {Admin{"admin", "kowalski", true}, Admin{"", "drav", true}, Admin{"sysdba", "DRAV", false},
                               Admin{"biuro", "nowak", false}}) {
        // The command must be supplied for the enabled check to mean anything; without it the
        // entry would be disabled for the two permitted users as well.
        commands.add(QStringLiteral("mmiAdminPanelClick"), [] {});
        window->role.RoleId = QLatin1String(admin.roleId);
        window->UpdateAdminPanel(QLatin1String(admin.login));
        EXPECT_EQ(window->isControlShown(QStringLiteral("mmiAdminPanel")), admin.shown) << admin.login;
        EXPECT_EQ(window->isControlEnabled(QStringLiteral("mmiAdminPanel")), admin.shown) << admin.login;
    }
}

// Each round starts with EnableAllCommands, sets the privileges and then calls ApplyRights, which
// takes away what the role does not allow. Without the first step a control switched off in one
// round could stay off in the next. The window is shown because isVisible is false for any child
// of a hidden window.
TEST_F(MainWindowTest, RightsShowTabsAndEnableCommands)
{
    for (const char* command : {"tbAddClick", "tbEditClick", "tbDelClick", "mmiWorkersAkcClick", "tbKorespAddAllClick",
                                "mmiAdminPanelClick"})
        commands.add(QLatin1String(command), [] {});
    auto window = open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Only DANE_R: the member tabs, no member writes.
    window->EnableAllCommands();
    // This tab is shown when the window opens, but EnableAllCommands takes it away. It comes back
    // when ApplyRights finds a privilege of its register, as in the next round, or all rights, as
    // in the last.
    EXPECT_FALSE(window->isControlShown(QStringLiteral("tsRub")));
    window->role.AddPrivilege(QStringLiteral("DANE_R"));
    window->ApplyRights();
    EXPECT_TRUE(window->PageControl->isVisible());
    EXPECT_TRUE(window->isControlShown(QStringLiteral("tsDaneCzlonka")));
    EXPECT_TRUE(window->isControlShown(QStringLiteral("tsAdres")));
    EXPECT_FALSE(window->isControlShown(QStringLiteral("tsWplaty")));
    EXPECT_FALSE(window->isControlShown(QStringLiteral("tsZapomogi")));
    EXPECT_FALSE(window->isControlEnabled(QStringLiteral("tbAdd")));
    EXPECT_FALSE(window->isControlEnabled(QStringLiteral("mmiWorkersAkc")));
    EXPECT_FALSE(window->isControlShown(QStringLiteral("tsRub")));

    // View and edit of members and correspondence, and one privilege of the building-qualifications register.
    window->EnableAllCommands();
    // The list is assigned directly and "dane_e" is deliberately in small letters: the member
    // commands must still be enabled, so privileges are matched without regard to case.
    window->role.Privileges = {QStringLiteral("DANE_R"), QStringLiteral("dane_e"), QStringLiteral("KORESP_R"),
                               QStringLiteral("KORESP_E"), QStringLiteral("RUB_KARY_R")};
    window->ApplyRights();
    for (const char* enabled : {"tbAdd", "tbEdit", "tbDel", "mmiWorkersAkc", "tbKorespAddAll"})
        EXPECT_TRUE(window->isControlEnabled(QLatin1String(enabled))) << enabled;
    EXPECT_TRUE(window->isControlShown(QStringLiteral("tsKorespondencja")));
    EXPECT_TRUE(window->isControlShown(QStringLiteral("tsRub")));

    // No view privilege at all: the detail tabs go as a whole.
    window->EnableAllCommands();
    window->role.Privileges = {QStringLiteral("SZKOL_BAZA_R")};
    window->ApplyRights();
    EXPECT_FALSE(window->PageControl->isVisible());
    EXPECT_FALSE(window->isControlEnabled(QStringLiteral("tbAdd")));

    // All rights: every tab and command, and the administration panel in a regional office.
    window->EnableAllCommands();
    // Emptied first, so that whatever is allowed afterwards comes from the all-rights flag and not
    // from a privilege left over from an earlier round.
    window->role.Privileges.clear();
    window->role.SetAllRights();
    window->ApplyRights();
    window->UpdateAdminPanel(QStringLiteral("sysdba"));
    EXPECT_TRUE(window->PageControl->isVisible());
    for (const char* tab : {"tsDaneCzlonka", "tsWplaty", "tsUbezpieczenia", "tsZapomogi", "tsCzas", "tsRub"})
        EXPECT_TRUE(window->isControlShown(QLatin1String(tab))) << tab;
    for (const char* enabled : {"tbAdd", "mmiWorkersAkc", "tbKorespAddAll", "mmiAdminPanel"})
        EXPECT_TRUE(window->isControlEnabled(QLatin1String(enabled))) << enabled;
    // Tabs that no right shows stay hidden.
    EXPECT_FALSE(window->isControlShown(QStringLiteral("tsOsobaUpraw")));
}

// Opens one window per ini text and compares it with the expected row. An empty ini gives the
// defaults: position 2, 2, size 130 x 20, which is also the minimum size, font size 10 and no
// service button.
TEST_F(MainWindowTest, PlacementFontAndServiceButtonComeFromTheIni)
{
    struct Case {
        const char* ini;
        bool maximised;
        QRect geometry; // for a normal window
        int fontSize;
        bool service;
    };
    // QRect takes x before y, so Top=40 and Left=30 become QRect(30, 40, ...), followed by width
    // 1000 and height 700. State=1 means maximised, and its rectangle is left empty because it is
    // not compared. For the service button 1 shows it, while 0, -3 and a missing key do not.
    const Case cases[] = {
        {"", false, QRect(2, 2, 130, 20), 10, false},
        {"[FormPlacement]\nTop=40\nLeft=30\nHeight=700\nWidth=1000\nState=0\n[Settings]\nGridFontSize=14\nServiceButton=1\n",
         false, QRect(30, 40, 1000, 700), 14, true},
        {"[FormPlacement]\nTop=40\nLeft=30\nHeight=700\nWidth=1000\nState=1\n[Settings]\nServiceButton=-3\n", true, {}, 10,
         false},
        {"[Settings]\nServiceButton=0\n", false, QRect(2, 2, 130, 20), 10, false},
    };
    for (const Case& c : cases) {
        auto window = open(c.ini);
        // Read before the window is shown, so the placement must already be in force when the
        // constructor returns.
        EXPECT_EQ(window->windowState().testFlag(Qt::WindowMaximized), c.maximised) << c.ini;
        if (!c.maximised) {
            EXPECT_EQ(window->pos(), c.geometry.topLeft()) << c.ini;
            EXPECT_EQ(window->size(), c.geometry.size()) << c.ini;
        }
        EXPECT_EQ(window->dbgMain->font().pointSize(), c.fontSize) << c.ini;
        EXPECT_EQ(window->isControlShown(QStringLiteral("bService")), c.service) << c.ini;
        EXPECT_EQ(window->isControlEnabled(QStringLiteral("bService")), c.service) << c.ini;
        if (c.service) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            auto* button = window->findChild<QPushButton*>(QStringLiteral("bService"));
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(button->isEnabled());
            // No command is supplied in this test, yet the button is enabled, so the window
            // handles it itself. The click must leave the window open, and the check after the
            // loop confirms that no message appeared.
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(window->isVisible());
        }
    }
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
}

// Takes a column layout through its life: designed, changed, saved, replaced, loaded again, loaded
// by a second window, and finally three file failures. The saved file in the test folder links the
// steps, so their order cannot be changed.
TEST_F(MainWindowTest, ColumnMenuHidesColumnsAndLayoutsSaveAndLoad)
{
    auto window = open();
    auto model = members();
    window->setMemberGridModel(model.get(), fields);
    const GridLayout designed = designedMemberGridLayout();
    QStringList titles;
    for (const GridColumn& column : designed.columns)
        titles.append(column.title);
    // The lists are compared with their order, so the menu must offer the columns in the order of
    // the design. The second comparison shows that all of them start ticked.
    EXPECT_EQ(columnItems(*window, false), titles);
    EXPECT_EQ(columnItems(*window, true), titles);
    window->BuildColumnMenu(); // once only
    EXPECT_EQ(columnItems(*window, false), titles);

    // Unticking "Pesel" hides its column at once.
    columnItem(*window, QStringLiteral("Pesel"))->trigger();
    EXPECT_TRUE(columnHidden(*window, fields, QStringLiteral("PESEL")));
    // A width is changed as well as a visibility, so that loading can be shown to restore both;
    // 250 is expected again after the load.
    window->dbgMain->horizontalHeader()->resizeSection(int(fields.indexOf(QStringLiteral("NAZWISKO"))), 250);
    window->pmiSaveColClick();
    EXPECT_TRUE(QFile::exists(setup.layouts.saved));

    // "Wszystkie kolumny" brings every column back and ticks them; "Wczytaj" restores the saved one.
    window->pmiAllColClick();
    EXPECT_FALSE(columnHidden(*window, fields, QStringLiteral("PESEL")));
    EXPECT_TRUE(columnItem(*window, QStringLiteral("Pesel"))->isChecked());
    window->pmiLoadColClick();
    EXPECT_TRUE(columnHidden(*window, fields, QStringLiteral("PESEL")));
    EXPECT_FALSE(columnItem(*window, QStringLiteral("Pesel"))->isChecked());
    EXPECT_EQ(window->dbgMain->horizontalHeader()->sectionSize(int(fields.indexOf(QStringLiteral("NAZWISKO")))), 250);
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();

    // The saved layout is the one loaded at the next start.
    auto next = open();
    auto nextModel = members();
    next->setMemberGridModel(nextModel.get(), fields);
    EXPECT_TRUE(columnHidden(*next, fields, QStringLiteral("PESEL")));
    EXPECT_FALSE(columnItem(*next, QStringLiteral("Pesel"))->isChecked());

    // Failures: a damaged file and a folder that cannot be written; the grid stays as it was.
    writeText(setup.layouts.saved, "nie jest to układ kolumn\n");
    window->pmiLoadColClick();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Blad odczytu"));
    EXPECT_TRUE(columnHidden(*window, fields, QStringLiteral("PESEL")));
    writeText(QDir(folder).filePath(QStringLiteral("plik")), "");
    // "plik" is an ordinary file, so nothing can be created beneath it and the save fails without
    // any change to access rights. The new path takes effect through a newly opened window.
    setup.layouts.saved = QDir(folder).filePath(QStringLiteral("plik/gridcolumns.cfg"));
    auto readOnly = open();
    readOnly->pmiSaveColClick();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Blad zapisu"));
    setup.layouts.defaults = QDir(folder).filePath(QStringLiteral("brak.cfg"));
    auto missing = open();
    // Opening with unusable layout files may itself leave a message. Clearing the records makes
    // sure the text checked next comes from loading the default layout.
    ui.clearRecords();
    missing->pmiDefaultColClick();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Blad odczytu"));
}

// Draws the grids and reads the colour of single pixels, so it tests what the user sees and not
// just what the delegate is told.
TEST_F(MainWindowTest, MemberAndTaskRowsAreColouredBySettings)
{
    // The numbers hold red in the lowest byte, then green, then blue: 255 is red, 65280 (255 x
    // 256) is green and 16711680 (255 x 65536) is blue. The checks below expect exactly these for
    // rows 1, 2 and 3.
    auto window = open("[Settings]\nKolorZawieszonyNaZyczenie=255\nKolorKandydat=65280\nKolorKandydatPrzeniesiony=16711680\n");
    // Rows: active, suspended at own request, candidate, candidate transferred from another chamber.
    auto model = members({{1, 0}, {2, 0}, {9, 0}, {9, 1}});
    window->setMemberGridModel(model.get(), fields);
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Hover effects are turned off and the selection and current cell cleared, because a highlight
    // drawn over a cell would change the pixel that is sampled.
    window->dbgMain->viewport()->setAttribute(Qt::WA_Hover, false);
    window->tasksGrid->viewport()->setAttribute(Qt::WA_Hover, false);
    window->dbgMain->clearSelection();
    window->dbgMain->setCurrentIndex({});

    // Takes the pixel 3 in from the right edge at mid-height, away from the short text and the
    // grid line. The cell rectangle is in viewport coordinates and is used directly on the image,
    // which fits a device pixel ratio of 1.
    const auto cellColour = [&](QTableView* grid, int row) {
        const QImage image = grid->viewport()->grab().toImage();
        const QRect cell = grid->visualRect(grid->model()->index(row, 3));
        return QColor(image.pixel(cell.right() - 3, cell.center().y()));
    };
    EXPECT_EQ(cellColour(window->dbgMain, 1), QColor(255, 0, 0));
    EXPECT_EQ(cellColour(window->dbgMain, 2), QColor(0, 255, 0));
    EXPECT_EQ(cellColour(window->dbgMain, 3), QColor(0, 0, 255));
    // State 1 has no colour set in the ini, so the row must keep the plain background of the
    // palette.
    EXPECT_EQ(cellColour(window->dbgMain, 0), window->dbgMain->palette().color(QPalette::Base));
    window->dbgMain->selectRow(1);
    // Row 1 was red a moment ago; once selected it must be dark blue, so the selection takes
    // precedence over the state colour.
    EXPECT_EQ(cellColour(window->dbgMain, 1), QColor(0, 0, 128));

    // Tasks: a fee 5 days before expiry red, 15 days yellow, 25 days plain.
    QStandardItemModel tasks(3, 2);
    const int days[] = {5, 15, 25};
    for (int row = 0; row < 3; ++row) {
        // Dates are counted from the window's own WorkDate and not from the system clock, so the
        // distances stay 5, 15 and 25 days whenever the test runs.
        tasks.setData(tasks.index(row, 0), window->WorkDate.addDays(days[row]).toString(Qt::ISODate));
        tasks.setData(tasks.index(row, 1), QStringLiteral("1"));
    }
    // The names match the model columns by position: 0 is the expiry date and 1 the fee cell,
    // which is the one sampled below.
    window->setTasksGridModel(&tasks, {QStringLiteral("DATAWAZNOSCI"), QStringLiteral("F_1")});
    // The page is brought to the front before grabbing, so that the grid is laid out and its cells
    // have their real positions.
    window->MainPageControl->setCurrentWidget(window->tabPage(QStringLiteral("tTasks")));
    const auto taskColour = [&](int row) {
        const QImage image = window->tasksGrid->viewport()->grab().toImage();
        const QRect cell = window->tasksGrid->visualRect(tasks.index(row, 1));
        return QColor(image.pixel(cell.right() - 3, cell.center().y()));
    };
    EXPECT_EQ(taskColour(0), QColor(255, 0, 0));
    EXPECT_EQ(taskColour(1), QColor(255, 255, 0));
    EXPECT_EQ(taskColour(2), window->tasksGrid->palette().color(QPalette::Base));
}

