// The member's detail tabs, offscreen, against a fresh local database: the tabs follow the current
// member, the record commands with their guards and questions, the button states, the grid keys,
// the suspension filter, the member's addresses deleted as one unit, and the details opened where
// they are first needed.
#include "register/DetailTabs.h"
#include "app/Colours.h"
#include "register/RowColours.h"

#include "data/LoginAdapters.h"
#include "platform/StatementCounters.h"
#include "platform/DataBinding.h"
#include "platform/ScriptedUiService.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"
#include "tests/data/FibTestSupport.h"
#include "tests/register/FolderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using namespace reg;
using platform::Dataset;

namespace {

using regtest::writeBytes;

// The register: Kowalski (1, active) with every kind of side record, Nowak (2, struck off) with
// addresses only.
const char* const Fill[] = {
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (1, 'MAP/0001', '0001', 'Kowalski', 'Jan', 1)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (2, 'MAP/0002', '0002', 'Nowak', 'Ewa', 6)",
    "INSERT INTO DADR (WRK_ID, KOD, MIEJSCOWOSC) VALUES (1, '30-001', 'Kraków')",
    "INSERT INTO DADR (WRK_ID, KOD, MIEJSCOWOSC) VALUES (2, '31-002', 'Wieliczka')",
    "INSERT INTO KADR (WRK_ID, KOD, MIEJSCOWOSC) VALUES (2, '31-003', 'Bochnia')",
    "INSERT INTO PADR (WRK_ID, NAZWA) VALUES (2, 'Biuro Projektów')",
    "INSERT INTO CADR (WRK_ID, NAZWA) VALUES (2, 'Redakcja')",
    "INSERT INTO UPRAWNIENIA (ID, WRK_ID, NR, DATAWYDANIA) VALUES (11, 1, 'UAN-1/90', '1990-05-01')",
    "INSERT INTO UPRAWNIENIA (ID, WRK_ID, NR, DATAWYDANIA) VALUES (12, 1, 'UAN-2/95', '1995-05-01')",
    "INSERT INTO UBEZP (ID, WRK_ID, OKRES_OD, OKRES_DO, IND, VALID) VALUES (21, 1, '2024-01-01', '2024-12-31', '1', '1')",
    "INSERT INTO UBEZP (ID, WRK_ID, OKRES_OD, OKRES_DO, IND, VALID) VALUES (22, 1, '2023-01-01', '2023-12-31', '0', '1')",
    "INSERT INTO KORESP (ID, WRK_ID, DATAWYSLANIA, OPIS, DOSTEP) VALUES (31, 1, '2024-03-01', 'List okręgowy', 'o')",
    "INSERT INTO KORESP_NARV (ID, WRK_ID, DATAWYSLANIA, OPIS, DOSTEP) VALUES (32, 1, '2024-02-01', 'List krajowy', 'x')",
    "INSERT INTO ZAWIESZ (ID, WRK_ID, DATA_OD, VALID) VALUES (41, 1, '2020-01-01', '0')",
    "INSERT INTO ZAWIESZ (ID, WRK_ID, DATA_OD, VALID) VALUES (42, 1, '2021-01-01', '1')",
    "INSERT INTO ZAWIESZ (ID, WRK_ID, DATA_OD, VALID) VALUES (43, 1, '2022-01-01', NULL)",
    "INSERT INTO DT_SZKOL (ID, DATA, ORGANIZATOR, OPIS) VALUES (51, '2024-04-01', 'Izba', 'Prawo budowlane')",
    "INSERT INTO SZKOL (IDX, ID, WRK_ID) VALUES (52, 51, 1)",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (61, 1, 1, 'x')",
    "INSERT INTO ZAPOMOGI (ID, WRK_ID, DATA_WYPLATY, KWOTA_WYPLATY) VALUES (71, 1, '2024-05-01', 500)",
    "INSERT INTO DT_FUNKCJE (ID, NAZWA) VALUES (81, 'Członek rady')",
    "INSERT INTO PELNIONAFUNKCJA (ID, WRK_ID, ID_FUNKCJA) VALUES (82, 1, 81)",
    "INSERT INTO ZASW (ID, WRK_ID, DATAWYDANIA, NR) VALUES (91, 1, '2024-01-10', 'Z/1')",
};

// Every dialog the tabs reach through the registry, recorded as it runs with the state of its dataset.
const char* const Dialogs[] = {
    "TfmUprAdd", "TfmUprEdit", "TfmKorespAdd", "TfmKorespEdit", "TfmSzkolAdd", "TfmSzkolEdit", "TfmZawieszAdd",
    "TfmZawieszEdit", "TfmSubskrAdd", "TfmZapomogiAdd", "TfmZapomogiEdit", "TfmFunkcjeAdd", "TfmSzkolBaza",
    "TfmSzkolFilter", "TfmUbezpNowe", "TfmCzasBaza", "TfmCzasWysylka", "TfmNumerHist", "TfmHistoriaUprawnien",
    "TfmDataHistory", "TfmPortalInfo", "TfmFieldValueEdit",
};

class DetailTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString folder = regtest::newFolder(QStringLiteral("detailtabs"));
        for (const QString& list : {app::TownListFileName, app::StreetPrefixListFileName, app::PaymentAccountListFileName})
            writeBytes(QDir(folder).filePath(list), "pozycja\n");
        setup.workingFolder = folder;
        setup.programFolder = folder;
        setup.iniPath = QDir(folder).filePath(app::IniFileName);
        setup.layouts.saved = QDir(folder).filePath(QStringLiteral("gridcolumns.cfg"));
        setup.commands = &commands;
        writeBytes(setup.iniPath, "[DataBaseConfiguration]\nAppType=BO\n");
        for (const char* dialog : Dialogs)
            commands.add(QString::fromLatin1(dialog), [this, dialog] { ran << QString::fromLatin1(dialog); });

        fib.Connect(testsupport::freshLocalDatabase(QStringLiteral("detailtabs")), fibtest::localParams());
        for (const char* sql : Fill)
            fib.ibTransInsert().exec(QString::fromUtf8(sql));
        main = std::make_unique<TfmMain>(setup);
        tabs = std::make_unique<DetailTabs>(*main, fib);
        if (!openDetails)
            return;
        for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTPAdr", "IBTCAdr", "IBTLocalLimits",
                                 "IBTDataZasw", "IBTUprawnienia", "IBTUbezp", "IBTKoresp", "IBTZawiesz", "IBTSzkol",
                                 "IBTZasw", "IBTCzas", "IBTZapomogi", "IBTFunkcje", "IBTWplatyBufory"})
            fibtest::openWithMasters(fib[QString::fromLatin1(name)]);
        goTo(1);
    }

    void TearDown() override
    {
        tabs.reset();
        main.reset();
        fib.Disconnect();
    }

    // Makes the member current and lets the details read their rows.
    void goTo(int wrkId)
    {
        ASSERT_TRUE(fib[QStringLiteral("IBTWorkers")].locate(QStringLiteral("WRK_ID"), {wrkId}));
        for (const auto& ds : fib.catalogue().datasets())
            ds->flushPendingReread();
    }

    int count(const QString& table, int wrkId = 1)
    {
        return fib.ibTransInsert()
            .queryValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE WRK_ID = :W").arg(table), {{QStringLiteral("W"), wrkId}})
            .toInt();
    }

    QTableView* grid(const char* name) { return main->findChild<QTableView*>(QString::fromLatin1(name)); }
    bool enabled(const char* name) { return main->isControlEnabled(QString::fromLatin1(name)); }
    void run(const char* command) { main->runCommand(QString::fromLatin1(command)); }
    void setSwitch(int on) { fib.ibTransInsert().exec(QStringLiteral("UPDATE USE_MODIFIED SET SWITCHER = %1").arg(on)); }

    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    CommandRegistry commands;
    MainWindowSetup setup;
    data::TdmFib fib;
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<DetailTabs> tabs;
    QStringList ran;
    bool openDetails = true; // open every detail in SetUp, as if each tab had been shown
};

// The details as a session opens them: the visible tab's at login, the others when first needed.
class FirstUseTest : public DetailTabsTest {
protected:
    FirstUseTest() { openDetails = false; }

    void login()
    {
        data::LocalSessionAdapter(fib).openSessionDatasets(QStringLiteral("SYSDBA"));
    }
    bool active(const QString& name) { return fib[name].isActive(); }
    void show(const char* tab) { main->PageControl->setCurrentWidget(main->tabPage(QString::fromLatin1(tab))); }
};

TEST_F(DetailTabsTest, TabsFollowTheCurrentMember)
{
    auto* surname = main->findChild<QLineEdit*>(QStringLiteral("dbNazwisko"));
    auto* town = main->findChild<QLineEdit*>(QStringLiteral("dbDAdrMIEJSCOWOSC"));
    ASSERT_TRUE(surname && town);
    EXPECT_EQ(surname->text(), QStringLiteral("Kowalski"));
    EXPECT_EQ(town->text(), QStringLiteral("Kraków"));
    EXPECT_EQ(grid("dbgUprawnienia")->model()->rowCount(), 2);
    EXPECT_EQ(grid("dbgKoresp")->model()->rowCount(), 2);
    EXPECT_EQ(grid("dbgUbezp")->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Wyciąg"));
    EXPECT_EQ(grid("dbgFunkcje")->model()->index(0, 0).data().toString(), QStringLiteral("Członek rady"));

    goTo(2);
    EXPECT_EQ(surname->text(), QStringLiteral("Nowak"));
    EXPECT_EQ(town->text(), QStringLiteral("Wieliczka"));
    for (const char* name : {"dbgUprawnienia", "dbgKoresp", "dbgUbezp", "dbgZawiesz", "dbgSzkolenia", "DBGrid2",
                             "dgZapomogi", "dbgFunkcje", "dbgZasw"})
        EXPECT_EQ(grid(name)->model()->rowCount(), 0) << name;

    // Every column shows its title whole, also after the grids took another member's rows.
    for (const char* name : {"dbgKoresp", "dbgUbezp", "dbgZawiesz"}) {
        QHeaderView* header = grid(name)->horizontalHeader();
        for (int section = 0; section < header->count(); ++section)
            EXPECT_GE(header->sectionSize(section), header->sectionSizeHint(section))
                << name << " " << grid(name)->model()->headerData(section, Qt::Horizontal).toString().toStdString();
    }

    // A row picked in a grid is the dataset's current row.
    goTo(1);
    main->PageControl->setCurrentWidget(main->tabPage(QStringLiteral("tsHistoria")));
    {
        // The history's events are shown whole.
        QTableView* history = grid("dbgHistory");
        ASSERT_GT(history->model()->rowCount(), 0);
        QCoreApplication::processEvents();
        const QFontMetrics metrics(history->font());
        for (int column = 0; column < history->model()->columnCount(); ++column) {
            const QString text = history->model()->index(0, column).data().toString();
            EXPECT_GE(history->columnWidth(column), metrics.horizontalAdvance(text)) << text.toStdString();
        }
    }
    main->PageControl->setCurrentWidget(main->tabPage(QStringLiteral("tsDaneCzlonka")));
    grid("dbgUprawnienia")->selectRow(1);
    EXPECT_EQ(fib[QStringLiteral("IBTUprawnienia")].currentRow(), 1);
}

// Each delete command asks its question; yes deletes the current row, no keeps it.
TEST_F(DetailTabsTest, DeleteCommandsAskAndDelete)
{
    const struct {
        const char* command;
        const char* table;
        const char* question;
    } cases[] = {
        {"bbUprDelClick", "UPRAWNIENIA", "Usunąć bieżące uprawnienia?"},
        {"bbKorespDelClick", "KORESP", "Usunąć bieżący wpis do rejestru korespondencji?"},
        {"bbSzkolDelClick", "SZKOL", "Usunąć bieżący wpis do rejestru szkoleń?"},
        {"bbZawieszDelClick", "ZAWIESZ", "Usunąć bieżący wpis do rejestru zawieszeń?"},
        {"bbSubskrDelClick", "CZAS", "Usunąć bieżący wpis do rejestru czasopism?"},
        {"bbZapomogiDelClick", "ZAPOMOGI", "Usunąć bieżący wpis do rejestru zapomóg?"},
        {"bbFunkcjeDelClick", "PELNIONAFUNKCJA", "Usunąć bieżący wpis do rejestru funkcji?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const QString table = QString::fromLatin1(c.table);
        const int before = count(table);
        ui.clearRecords();
        ui.queueAnswer(false);
        run(c.command);
        EXPECT_EQ(ui.questionTexts(), QStringList{QString::fromUtf8(c.question)});
        EXPECT_EQ(count(table), before);
        ui.queueAnswer(true);
        run(c.command);
        EXPECT_EQ(count(table), before - 1);
        EXPECT_TRUE(ui.messageTexts().isEmpty());
    }
    // A member without such rows: nothing is asked.
    goTo(2);
    ui.clearRecords();
    for (const auto& c : cases)
        run(c.command);
    EXPECT_TRUE(ui.questionTexts().isEmpty());
}

// The add and edit commands reach their dialogs only when their guards pass.
TEST_F(DetailTabsTest, DialogCommandsCheckTheirGuards)
{
    const struct {
        const char* command;
        int member;
        const char* dialog; // empty: nothing runs
    } cases[] = {
        {"bbUprAddClick", 1, "TfmUprAdd"},          {"bbUprAddClick", 2, "TfmUprAdd"},
        {"bbUprEditClick", 1, "TfmUprEdit"},        {"bbUprEditClick", 2, ""},
        {"bbKorespEditClick", 2, ""},               {"bbKorespAddClick", 2, "TfmKorespAdd"},
        {"bbSzkolEditClick", 1, "TfmSzkolEdit"},    {"bbZawieszEditClick", 1, "TfmZawieszEdit"},
        {"bbZapomogiEditClick", 2, ""},             {"bbFunkcjeAddClick", 1, "TfmFunkcjeAdd"},
        {"bbSubskrAddClick", 2, "TfmSubskrAdd"},    {"bbPolaValuesClick", 1, "TfmFieldValueEdit"},
        {"bbDataHistoryClick", 1, "TfmDataHistory"}, {"BitBtn3Click", 1, "TfmNumerHist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.member));
        goTo(c.member);
        ran.clear();
        run(c.command);
        EXPECT_EQ(ran, c.dialog[0] ? QStringList{QString::fromLatin1(c.dialog)} : QStringList{});
        for (const auto& ds : fib.catalogue().datasets())
            if (ds->state() == Dataset::State::Edit)
                ds->cancel();
    }

    // The qualification edit leaves its dataset in edit state for the dialog and re-reads it after.
    Dataset& upr = fib[QStringLiteral("IBTUprawnienia")];
    goTo(1);
    Dataset::State seen = Dataset::State::Inactive;
    commands.add(QStringLiteral("TfmUprEdit"), [&] { seen = upr.state(); });
    run("bbUprEditClick");
    EXPECT_EQ(seen, Dataset::State::Edit);
    EXPECT_EQ(upr.state(), Dataset::State::Browse);

    // The suspension edit does nothing while its dataset is already being edited.
    Dataset& zaw = fib[QStringLiteral("IBTZawiesz")];
    zaw.edit();
    ran.clear();
    run("bbZawieszEditClick");
    EXPECT_TRUE(ran.isEmpty());
    zaw.cancel();

    // An empty member list: the add commands do nothing; the data history says whom to pick.
    fib[QStringLiteral("IBTWorkers")].close();
    ran.clear();
    for (const char* command : {"bbUprAddClick", "bbSzkolAddClick", "bbZapomogiAddClick", "bbPolaValuesClick"})
        run(command);
    EXPECT_TRUE(ran.isEmpty());
    run("bbDataHistoryClick");
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Wybierz osobę!"));
}

TEST_F(DetailTabsTest, InsuranceIsWithdrawnNotDeleted)
{
    Dataset& ubezp = fib[QStringLiteral("IBTUbezp")];
    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {21}));
    ui.queueAnswer(true);
    run("bbUbezpDelClick");
    EXPECT_EQ(ui.questionTexts(), QStringList{QStringLiteral("Usunąć bieżące ubezpieczenie?")});
    EXPECT_EQ(fib.ibTransInsert().queryValue(QStringLiteral("SELECT VALID FROM UBEZP WHERE ID = 21")).toString(),
              QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("UBEZP")), 2);

    // During synchronisation the withdrawal is refused: the message, the edit cancelled, the row as it was.
    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {22}));
    setSwitch(0);
    ui.clearRecords();
    ui.queueAnswer(true);
    run("bbUbezpDelClick");
    EXPECT_EQ(ui.lastMessage(), app::ExSynchroDB().Message());
    EXPECT_EQ(ubezp.state(), Dataset::State::Browse);
    EXPECT_EQ(fib.ibTransInsert().queryValue(QStringLiteral("SELECT VALID FROM UBEZP WHERE ID = 22")).toString(),
              QStringLiteral("1"));

    // So is a delete: the row stays.
    ui.queueAnswer(true);
    run("bbUprDelClick");
    EXPECT_EQ(ui.lastMessage(), app::ExSynchroDB().Message());
    EXPECT_EQ(count(QStringLiteral("UPRAWNIENIA")), 2);

    // The regional office adds no insurance: it is told whom to ask.
    run("bbUbezpAddClick");
    EXPECT_TRUE(ui.lastMessage().startsWith(QStringLiteral("W sprawie wprowadzenia do bazy ubezpieczenia")));
}

TEST_F(DetailTabsTest, ButtonStatesFollowTheRowsAndTheRights)
{
    Dataset& koresp = fib[QStringLiteral("IBTKoresp")];
    ASSERT_TRUE(koresp.locate(QStringLiteral("DOSTEP"), {QStringLiteral("x")}));
    EXPECT_TRUE(enabled("bbKorespAdd"));
    EXPECT_FALSE(enabled("bbKorespEdit"));
    EXPECT_FALSE(enabled("bbKorespDel"));
    ASSERT_TRUE(koresp.locate(QStringLiteral("DOSTEP"), {QStringLiteral("o")}));
    EXPECT_TRUE(enabled("bbKorespEdit"));
    EXPECT_TRUE(enabled("bbKorespDel"));

    Dataset& ubezp = fib[QStringLiteral("IBTUbezp")];
    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {22})); // entered by the national chamber
    EXPECT_FALSE(enabled("bbUbezpEdit"));
    EXPECT_FALSE(enabled("bbUbezpDel"));
    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {21}));
    EXPECT_TRUE(enabled("bbUbezpDel"));
    EXPECT_FALSE(enabled("bbUbezpAkc"));

    // Active member: suspension can be added, not cancelled; struck off: the debt can be fetched.
    tabs->UpdateSuspensionButtons();
    EXPECT_TRUE(enabled("bbZawieszAdd"));
    EXPECT_FALSE(main->isControlShown(QStringLiteral("bbDlug")));
    goTo(2);
    EXPECT_FALSE(enabled("bbZawieszAdd"));
    EXPECT_TRUE(main->isControlShown(QStringLiteral("bbDlug")));
    goTo(1);

    // A withdrawn suspension can be neither edited nor cancelled; a valid or unmarked one can.
    Dataset& zawiesz = fib[QStringLiteral("IBTZawiesz")];
    ASSERT_TRUE(zawiesz.locate(QStringLiteral("ID"), {41}));
    EXPECT_FALSE(enabled("bbZawieszEdit"));
    ASSERT_TRUE(zawiesz.locate(QStringLiteral("ID"), {43}));
    EXPECT_TRUE(enabled("bbZawieszEdit"));

    // A role without the edit privileges disables the buttons; an empty role id never lacks one.
    main->role.RoleId = QStringLiteral("biuro");
    main->role.AddPrivilege(QStringLiteral("KORESP_R"));
    tabs->UpdateCorrespondenceButtons();
    tabs->UpdateInsuranceButtons();
    tabs->UpdateSuspensionButtons();
    for (const char* name : {"bbKorespAdd", "bbKorespEdit", "bbKorespDel", "bbUbezpAdd", "bbUbezpDel", "bbZawieszAdd"})
        EXPECT_FALSE(enabled(name)) << name;
    main->role.RoleId.clear();
    tabs->UpdateCorrespondenceButtons();
    EXPECT_TRUE(enabled("bbKorespEdit"));

    // A button whose dialog nobody supplies stays disabled whatever the state says.
    commands.remove(QStringLiteral("TfmKorespAdd"));
    tabs->UpdateCorrespondenceButtons();
    EXPECT_FALSE(enabled("bbKorespAdd"));

    // Once a login's rights apply, the record states only narrow them: the debt books a payment and
    // is not offered without the payments' edit right; a move onto a suspension in force does not
    // offer its edit without the suspensions' one, and no other door runs it.
    main->role.RoleId = QStringLiteral("biuro");
    main->role.Privileges = {QStringLiteral("ZAWIESZ_R"), QStringLiteral("ZAWIESZ_E")};
    main->ApplyRights();
    goTo(2);
    EXPECT_FALSE(main->isControlShown(QStringLiteral("bbDlug")));
    EXPECT_FALSE(enabled("bbDlug"));
    goTo(1);
    main->role.Privileges = {QStringLiteral("ZAWIESZ_R")};
    main->ApplyRights();
    ASSERT_TRUE(zawiesz.locate(QStringLiteral("ID"), {41}));
    ASSERT_TRUE(zawiesz.locate(QStringLiteral("ID"), {43}));
    EXPECT_FALSE(enabled("bbZawieszEdit"));
    EXPECT_FALSE(enabled("bbZawieszCancel"));
    ui.clearRecords();
    EXPECT_FALSE(main->runCommand(QStringLiteral("bbZawieszEditClick")));
    EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("Brak stosownych uprawnień!")});
    EXPECT_EQ(zawiesz.state(), Dataset::State::Browse);
    // The same user with the right: the move offers the edit again.
    main->role.Privileges << QStringLiteral("ZAWIESZ_E");
    main->ApplyRights();
    ASSERT_TRUE(zawiesz.locate(QStringLiteral("ID"), {41}));
    ASSERT_TRUE(zawiesz.locate(QStringLiteral("ID"), {43}));
    EXPECT_TRUE(enabled("bbZawieszEdit"));
}

TEST_F(DetailTabsTest, GridKeys)
{
    const auto press = [this](const char* name, Qt::Key key) {
        QTableView* g = grid(name);
        g->setFocus();
        QTest::keyClick(g, key);
    };
    // The certificates and journals grids leave the correspondence alone.
    ui.setDefaultAnswer(true);
    press("dbgZasw", Qt::Key_Delete);
    press("DBGrid2", Qt::Key_Delete);
    press("dbgZawiesz", Qt::Key_Delete);
    press("dgZapomogi", Qt::Key_Insert);
    EXPECT_TRUE(ui.questionTexts().isEmpty());
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(count(QStringLiteral("KORESP")), 1);
    EXPECT_EQ(count(QStringLiteral("ZASW")), 1);

    press("dbgUprawnienia", Qt::Key_Insert);
    press("dbgKoresp", Qt::Key_Insert);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("TfmUprAdd"), QStringLiteral("TfmKorespAdd")}));
    ASSERT_TRUE(fib[QStringLiteral("IBTKoresp")].locate(QStringLiteral("ID"), {31}));
    press("dbgKoresp", Qt::Key_Delete);
    EXPECT_EQ(count(QStringLiteral("KORESP")), 0);
}

TEST_F(DetailTabsTest, OnlyValidSuspensions)
{
    auto* box = main->findChild<QCheckBox*>(QStringLiteral("cbShowValidZawiesz"));
    ASSERT_TRUE(box);
    box->click();
    EXPECT_EQ(grid("dbgZawiesz")->model()->rowCount(), 2);
    box->click();
    EXPECT_EQ(grid("dbgZawiesz")->model()->rowCount(), 3);
}

// Withdrawn insurance periods and suspensions are drawn grey in the tabs' own grids, whether their
// VALID column is shown (insurance) or not (suspensions); the others keep the grid's colours.
TEST_F(DetailTabsTest, WithdrawnRowsAreGreyed)
{
    fib.ibTransInsert().exec(QStringLiteral("UPDATE UBEZP SET VALID = '0' WHERE ID = 22"));
    fib[QStringLiteral("IBTUbezp")].refresh();
    main->resize(1366, 768);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    for (const auto& [tab, name, source] : {std::tuple{"tsUbezpieczenia", "dbgUbezp", "IBTUbezp"},
                                            std::tuple{"tsZawieszenia", "dbgZawiesz", "IBTZawiesz"}}) {
        SCOPED_TRACE(name);
        main->PageControl->setCurrentWidget(main->tabPage(QString::fromLatin1(tab)));
        QTableView* g = grid(name);
        ASSERT_TRUE(g);
        g->setSelectionMode(QAbstractItemView::NoSelection);
        g->clearSelection();
        g->viewport()->setAttribute(Qt::WA_Hover, false); // wherever the pointer was left
        QApplication::processEvents();
        const QImage image = g->viewport()->grab().toImage();
        const Dataset& rows = fib[QString::fromLatin1(source)];
        const int valid = rows.fieldIndex(QStringLiteral("VALID"));
        int greyed = 0, plain = 0;
        for (int row = 0; row < g->model()->rowCount(); ++row) {
            const QRect cell = g->visualRect(g->model()->index(row, 1));
            const QColor colour(image.pixel(cell.right() - 3, cell.center().y()));
            if (rows.valueAt(row, valid).toString() == QLatin1String("0")) {
                EXPECT_EQ(colour, app::colourFromWin(ColourGrayText)) << row;
                ++greyed;
            } else {
                EXPECT_EQ(colour, g->palette().color(QPalette::Base)) << row;
                ++plain;
            }
        }
        EXPECT_EQ(greyed, 1);
        EXPECT_GE(plain, 1);
    }
}

// A struck-off member's addresses go as one unit: a refusal of the last leaves all four.
TEST_F(DetailTabsTest, AddressesAreDeletedAsOneUnit)
{
    goTo(2);
    fib.ibTransInsert().exec(QStringLiteral("CREATE EXCEPTION E_TEST_CADR 'Adres zablokowany'"));
    fib.ibTransInsert().exec(QStringLiteral(
        "CREATE TRIGGER BD_TEST_CADR FOR CADR ACTIVE BEFORE DELETE AS BEGIN EXCEPTION E_TEST_CADR; END"));
    EXPECT_ANY_THROW(DeleteMemberAddresses(fib));
    for (const char* table : {"DADR", "KADR", "PADR", "CADR"})
        EXPECT_EQ(count(QString::fromLatin1(table), 2), 1) << table;

    fib.ibTransInsert().exec(QStringLiteral("DROP TRIGGER BD_TEST_CADR"));
    goTo(1);
    goTo(2);
    DeleteMemberAddresses(fib);
    for (const char* table : {"DADR", "KADR", "PADR", "CADR"})
        EXPECT_EQ(count(QString::fromLatin1(table), 2), 0) << table;
    EXPECT_EQ(count(QStringLiteral("WORKERS"), 2), 1);
}

// The small commands of the member tab and the history tab's own dataset.
TEST_F(DetailTabsTest, MemberTabCommandsAndHistory)
{
    QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("MAP/0001"));

    main->runCommand(QStringLiteral("bbFunkcjaClick"));
    EXPECT_EQ(main->PageControl->currentWidget(), main->tabPage(QStringLiteral("tsFunkcje")));

    Dataset& history = fib[QStringLiteral("IBTHistory")];
    main->PageControl->setCurrentWidget(main->tabPage(QStringLiteral("tsHistoria")));
    EXPECT_TRUE(history.isActive());
    history.flushPendingReread();
    // two insurance periods and the two valid suspensions: the cancelled one (VALID 0) is no event
    EXPECT_EQ(grid("dbgHistory")->model()->rowCount(), 4);
    main->PageControl->setCurrentWidget(main->tabPage(QStringLiteral("tsAdres")));
    EXPECT_FALSE(history.isActive());
}

// An editable bound control writes the user's edit into the dataset's edit buffer; posting stores it.
TEST_F(DetailTabsTest, BoundControlsWriteBack)
{
    Dataset& dadr = fib[QStringLiteral("IBTDAdr")];
    platform::DataBinding binding;
    QLineEdit town;
    QCheckBox box;
    QComboBox country;
    binding.bindEdit(&town, dadr, QStringLiteral("MIEJSCOWOSC"), false);
    binding.bindCombo(&country, dadr, QStringLiteral("PANSTWO"), {{QStringLiteral("Polska"), 1}, {QStringLiteral("Niemcy"), 2}},
                      false);
    binding.bindCheck(&box, fib[QStringLiteral("IBTWorkers")], QStringLiteral("OCHRONADANYCH"), 1, 0, false);
    EXPECT_EQ(town.text(), QStringLiteral("Kraków"));
    EXPECT_EQ(country.currentIndex(), -1);

    town.selectAll();
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("Łódź"));
    QCoreApplication::sendEvent(&town, &typed);
    EXPECT_EQ(dadr.state(), Dataset::State::Edit);
    country.setCurrentIndex(1);
    emit country.activated(1);
    dadr.post();
    EXPECT_EQ(fib.ibTransInsert().queryValue(QStringLiteral("SELECT MIEJSCOWOSC || PANSTWO FROM DADR WHERE WRK_ID = 1")).toString(),
              QStringLiteral("Łódź2"));

    box.click();
    EXPECT_EQ(fib[QStringLiteral("IBTWorkers")].value(QStringLiteral("OCHRONADANYCH")).toInt(), 1);
    fib[QStringLiteral("IBTWorkers")].cancel();
    EXPECT_FALSE(box.isChecked());

    // A control follows the member, and shows nothing once unbound.
    goTo(2);
    EXPECT_EQ(town.text(), QStringLiteral("Wieliczka"));
    binding.unbind(&town);
    EXPECT_TRUE(town.text().isEmpty());
}

} // namespace

// The login opens the member tab's details and no other, with the member list: they read once, for
// the member it stands on, and follow it; a logout and a new login open the visible tab's details
// again.
TEST_F(FirstUseTest, LoginOpensOnlyTheVisibleTabsDetails)
{
    ASSERT_EQ(main->PageControl->currentWidget()->objectName(), QStringLiteral("tsDaneCzlonka"));
    login();
    // Each session dataset is open, but a detail of a dataset not open yet, which opens with it.
    for (const QString& name : data::LocalSessionAdapter::SessionDatasets()) {
        const platform::Dataset* master = fib[name].master();
        EXPECT_EQ(active(name), !master || master->isActive()) << name.toStdString();
    }
    EXPECT_FALSE(active(QStringLiteral("IBTBankLocalLimits"))) << "the statement window's list opens it";
    EXPECT_FALSE(active(QStringLiteral("IBTWorkers"))) << "the member list opens it";
    QStringList closed = data::LocalSessionAdapter::FirstUseDatasets();
    closed << QStringLiteral("IBTKAdr") << QStringLiteral("IBTUprawnienia") << QStringLiteral("IBTWplaty")
           << QStringLiteral("IBTUbezp") << QStringLiteral("IBTKoresp") << QStringLiteral("IBTZawiesz")
           << QStringLiteral("IBTZasw") << QStringLiteral("IBTHistory");
    // No read for no member: the tab's details wait for the list.
    for (const QString& name : closed + QStringList{QStringLiteral("IBTDAdr"), QStringLiteral("IBTDataZasw")})
        EXPECT_FALSE(active(name)) << name.toStdString();

    const quint64 before = platform::statementcounters::read().statements;
    fib[QStringLiteral("IBTWorkers")].open();
    EXPECT_TRUE(active(QStringLiteral("IBTDAdr")));
    EXPECT_TRUE(active(QStringLiteral("IBTDataZasw")));
    // The list's two reads (its rows, their certificates), then each detail's once.
    EXPECT_EQ(platform::statementcounters::read().statements - before, 4u);
    for (const QString& name : closed)
        EXPECT_FALSE(active(name)) << name.toStdString();
    auto* town = main->findChild<QLineEdit*>(QStringLiteral("dbDAdrMiejscowosc"));
    goTo(1);
    EXPECT_EQ(town->text(), QStringLiteral("Kraków"));
    goTo(2);
    EXPECT_EQ(town->text(), QStringLiteral("Wieliczka"));

    // The logout closes the connection with every dataset.
    const QString database = fib.ibdGalmo.params().databaseName;
    fib.Disconnect();
    show("tsAdres");
    EXPECT_FALSE(active(QStringLiteral("IBTKAdr"))) << "nothing opens without a session";
    fib.Connect(database, fibtest::localParams());
    login();
    EXPECT_FALSE(active(QStringLiteral("IBTKAdr")));
    fib[QStringLiteral("IBTWorkers")].open();
    EXPECT_TRUE(active(QStringLiteral("IBTKAdr")));
    EXPECT_FALSE(active(QStringLiteral("IBTDataZasw")));
}

// Showing a tab opens its datasets, which from then on follow the current member; the other tabs'
// stay closed until shown.
TEST_F(FirstUseTest, ShowingATabOpensItsDetails)
{
    login();
    fib[QStringLiteral("IBTWorkers")].open();
    goTo(1);
    const struct {
        const char* tab;
        const char* dataset;
        int rowsOfMember1; // -1: not compared
        int rowsOfMember2;
    } cases[] = {
        {"tsAdres", "IBTKAdr", 0, 1},          {"tsAdres", "IBTPAdr", 0, 1},
        {"tsUprawnienia", "IBTUprawnienia", 2, 0}, {"tsUbezpieczenia", "IBTUbezp", 2, 0},
        {"tsZasw", "IBTZasw", 1, 0},           {"tsKorespondencja", "IBTKoresp", 2, 0},
        {"tsZawieszenia", "IBTZawiesz", 3, 0}, {"tsZawieszenia", "IBTLocalLimits", -1, -1},
        {"tsSzkolenia", "IBTSzkol", 1, 0},     {"tsCzas", "IBTCzas", 1, 0},
        {"tsZapomogi", "IBTZapomogi", 1, 0},   {"tsFunkcje", "IBTFunkcje", 1, 0},
        {"tsWplaty", "IBTWplaty", 0, 0},       {"tsWplaty", "FbSD", -1, -1},
        {"tsWplatyBufory", "IBTWplatyBufory", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataset);
        const QString name = QString::fromLatin1(c.dataset);
        if (QString::fromLatin1(c.tab) != main->PageControl->currentWidget()->objectName()) {
            EXPECT_FALSE(active(name)) << "closed until its tab is shown";
        }
        show(c.tab);
        EXPECT_TRUE(active(name));
        if (c.rowsOfMember1 >= 0) {
            goTo(1);
            EXPECT_EQ(fib[name].rowCount(), c.rowsOfMember1);
            goTo(2);
            EXPECT_EQ(fib[name].rowCount(), c.rowsOfMember2);
            goTo(1);
        }
    }
    // A tab shown again keeps its rows (nothing re-opens).
    Dataset& upr = fib[QStringLiteral("IBTUprawnienia")];
    upr.moveTo(1);
    show("tsUprawnienia");
    EXPECT_EQ(upr.currentRow(), 1);
}

// A record command whose window reads a detail opens it first; a template report gets every
// dataset it reads open, following the current member.
TEST_F(FirstUseTest, CommandsAndReportsOpenWhatTheyRead)
{
    login();
    fib[QStringLiteral("IBTWorkers")].open();
    goTo(1);
    Dataset& fields = fib[QStringLiteral("IBTDeffieldsValues")];
    bool openForDialog = false;
    commands.add(QStringLiteral("TfmFieldValueEdit"), [&] { openForDialog = fields.isActive(); });
    run("bbPolaValuesClick");
    EXPECT_TRUE(openForDialog);

    fib.EnsureReportDatasetsOpen();
    for (const QString& name : data::TdmFib::ReportDatasetNames() + QStringList{"IBTSaldo", "IBTSaldoNarv", "IBTLocalLimits"})
        EXPECT_TRUE(active(name)) << name.toStdString();
    goTo(1);
    EXPECT_EQ(fib[QStringLiteral("IBTUprawnienia")].rowCount(), 2);
    EXPECT_EQ(fib[QStringLiteral("IBTZasw")].text(QStringLiteral("NR")), QStringLiteral("Z/1"));
    goTo(2);
    EXPECT_EQ(fib[QStringLiteral("IBTUprawnienia")].rowCount(), 0);
    EXPECT_EQ(fib[QStringLiteral("IBTKAdr")].text(QStringLiteral("MIEJSCOWOSC")), QStringLiteral("Bochnia"));
}
