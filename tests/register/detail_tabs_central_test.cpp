// The national office's detail tabs against the central PostgreSQL database: the controls show the
// central member, the tabs open and close their central datasets, the insurance buttons follow the
// row, and an insurance withdrawal and the member's recomputation are one unit.
#include "register/DetailTabs.h"

#include "platform/ScriptedUiService.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"
#include "tests/register/MainWindowTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace reg;
using platform::Dataset;

namespace {

// Member 10 has three valid insurance rows that differ in narv_akcpt ('1', '0', '2'), and only row
// 1 is on a list; member 20 has stan 6 and no insurance. The locallimits rows are needed because
// the fixture's member query joins that table, so a member without one would not be listed. The
// seeded datawaznosci_ubezp of 2030-12-31 matches no period's end, which lets a recomputed date be
// told from the seeded one.
const char* const Seed[] = {
    "insert into dt_izby values ('1', 'DOS', 'Dolnośląska')",
    "insert into workers (wrk_id, relv_id, nr_ident, nazwisko, imiona, stan, datawaznosci_ubezp) values "
    "(10, '1', 'DOS/BO/0001/01', 'Kowalski', 'Jan', 1, '2030-12-31'), "
    "(20, '1', 'DOS/BO/0002/02', 'Nowak', 'Ewa', 6, null)",
    "insert into locallimits (wrk_id, relv_id) values (10, '1'), (20, '1')",
    "insert into ubezp (id, wrk_id, relv_id, okres_od, okres_do, narv_akcpt, ind, valid, lista) values "
    "(1, 10, '1', '2024-01-01', '2024-12-31', '1', '1', '1', 'L/2024/7'), "
    "(2, 10, '1', '2023-01-01', '2023-12-31', '0', '1', '1', null), "
    "(3, 10, '1', '2022-01-01', '2022-12-31', '2', '1', '1', null)",
};

// Members are destroyed in reverse order of declaration: the tabs go first, then the window, then
// the data modules and the command registry they were built on. Keep tabs and main last.
class CentralDetailTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto s = testsupport::postgresServer();
        // The last test replaces a database function and never restores it, so the tests rely on
        // each SetUp getting a database of its own.
        const QString database = QStringLiteral("%1:%2/%3").arg(s.host).arg(s.port).arg(testsupport::freshCentralDatabase());
        central.SetLogin(s.user, s.password, database);
        central.Connect();
        for (const char* sql : Seed)
            central.dbBud().exec(QString::fromUtf8(sql));
        central.dbBud().exec(QStringLiteral("update use_modified set switcher = 1"));

        setup = regtest::mainWindowSetup(QStringLiteral("detailtabs_central"), commands, "[DataBaseConfiguration]\nAppType=BK\n");
        main = std::make_unique<TfmMain>(setup);
        // The local module is passed in but never connected here; the rows these tests read come
        // from central.
        tabs = std::make_unique<DetailTabs>(*main, local, &central);
        tabs->BindCentralDataSources();

        Dataset& workers = central[QStringLiteral("OraWorkers")];
        // The appended text starts with a comma and another table, so MemberSelect must end inside
        // its FROM clause with WORKERS_ in scope. Ordering by wrk_id puts member 10 first, and the
        // tests count on it being current after the open.
        workers.setSelectSql(data::Tdb::MemberSelect()
                             + QStringLiteral(", LOCALLIMITS l where l.wrk_id = WORKERS_.wrk_id and l.relv_id = WORKERS_.relv_id "
                                            "and WORKERS_.relv_id = '1' order by WORKERS_.wrk_id"));
        workers.open();
    }

    void show(const char* tab)
    {
        main->PageControl->setCurrentWidget(main->tabPage(QString::fromLatin1(tab)));
        // Details put off their re-read after a master moves; flushing it here makes the rows
        // ready for the checks that follow.
        for (const auto& ds : central.catalogue().datasets())
            ds->flushPendingReread();
    }

    // Reads from the database itself, so a check sees what was stored and not what a dataset still
    // holds in its buffer.
    QString scalar(const QString& sql) { return central.OraScalarText(sql, -1); }

    platform::ScriptedUiService ui;
    // Declared after ui, which it refers to, so that it is destroyed before it.
    platform::ScopedUiService scoped{ui};
    CommandRegistry commands;
    MainWindowSetup setup;
    data::TdmFib local;
    data::Tdb central;
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<DetailTabs> tabs;
};

TEST_F(CentralDetailTabsTest, TabsOpenTheirCentralDatasetsAndShowTheCentralMember)
{
    Dataset& ubezp = central[QStringLiteral("OraUbezp")];
    show("tsUbezpieczenia");
    EXPECT_TRUE(ubezp.isActive());
    auto* grid = main->findChild<QTableView*>(QStringLiteral("dbgUbezp"));
    EXPECT_EQ(grid->model()->rowCount(), 3);
    show("tsCzas");
    EXPECT_FALSE(ubezp.isActive());

    // The central history's event column.
    show("tsHistoria");
    auto* history = main->findChild<QTableView*>(QStringLiteral("dbgHistory"));
    // Three rows for member 10's three insurance periods. This is an ASSERT because the next check
    // reads cell (0, 0).
    ASSERT_EQ(history->model()->rowCount(), 3);
    EXPECT_FALSE(history->model()->index(0, 0).data().toString().isEmpty());
    EXPECT_EQ(history->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Zdarzenie"));

    show("tsDaneCzlonka");
    EXPECT_FALSE(central[QStringLiteral("OraQueryHistory")].isActive());
    EXPECT_EQ(main->findChild<QLineEdit*>(QStringLiteral("dbNazwisko"))->text(), QStringLiteral("Kowalski"));
    EXPECT_EQ(main->findChild<QLineEdit*>(QStringLiteral("dbeRelvId"))->text(), QStringLiteral("1"));
}

TEST_F(CentralDetailTabsTest, InsuranceButtonsFollowTheRow)
{
    show("tsUbezpieczenia");
    Dataset& ubezp = central[QStringLiteral("OraUbezp")];
    // Row 2 has narv_akcpt '0' and can still be accepted; row 1 already has '1', so the acceptance
    // button goes off when the cursor moves there.
    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {2}));
    EXPECT_TRUE(main->isControlEnabled(QStringLiteral("bbUbezpAkc")));
    EXPECT_TRUE(main->isControlEnabled(QStringLiteral("bbUbezpDel")));
    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {1}));
    EXPECT_FALSE(main->isControlEnabled(QStringLiteral("bbUbezpAkc")));

    // Running the command by name does not go through the disabled button; the accepted row must
    // still read '1' afterwards.
    main->runCommand(QStringLiteral("bbUbezpAkcClick"));
    EXPECT_EQ(scalar(QStringLiteral("select narv_akcpt from ubezp_ where id = 1")), QStringLiteral("1"));

    // The debt can be fetched for a struck-off member only.
    EXPECT_FALSE(main->isControlShown(QStringLiteral("bbDlug")));
    Dataset& workers = central[QStringLiteral("OraWorkers")];
    // Member 20 has stan 6. The button is checked without flushing the details, so it has to
    // follow the member row itself.
    ASSERT_TRUE(workers.locate(QStringLiteral("WRK_ID"), {20}));
    EXPECT_TRUE(main->isControlShown(QStringLiteral("bbDlug")));
}

// A row on an insurance list leaves the list; a row on none keeps its acceptance; the member's
// insurance dates are recomputed in the same unit.
TEST_F(CentralDetailTabsTest, WithdrawalAndRecomputationAreOneUnit)
{
    show("tsUbezpieczenia");
    Dataset& ubezp = central[QStringLiteral("OraUbezp")];
    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {1}));
    // The answer is queued first because the command asks its question while it runs.
    ui.queueAnswer(true);
    main->runCommand(QStringLiteral("bbUbezpDelClick"));
    EXPECT_EQ(ui.questionTexts(), QStringList{QStringLiteral("Usunąć bieżące ubezpieczenie?")});
    // The expected '03L/2024/7-' reads as valid '0', narv_akcpt '3', lista_old 'L/2024/7' and '-'
    // for a lista now null. lista_old has no coalesce, so a null there would make the whole text
    // null and fail the check.
    EXPECT_EQ(scalar(QStringLiteral("select valid || narv_akcpt || lista_old || coalesce(lista, '-') from ubezp_ where id = 1")),
              QStringLiteral("03L/2024/7-"));
    // The newest valid period is now 2023's.
    EXPECT_EQ(scalar(QStringLiteral("select to_char(datawaznosci_ubezp, 'YYYY-MM-DD') from workers_ where wrk_id = 10")),
              QStringLiteral("2023-12-31"));

    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {3}));
    ui.queueAnswer(true);
    main->runCommand(QStringLiteral("bbUbezpDelClick"));
    // Row 3 was on no list: valid drops to '0', narv_akcpt stays '2' and lista_old is still null,
    // giving '02-'.
    EXPECT_EQ(scalar(QStringLiteral("select valid || narv_akcpt || coalesce(lista_old, '-') from ubezp_ where id = 3")),
              QStringLiteral("02-"));

    // The recomputation fails: the withdrawal is not kept either.
    central.dbBud().exec(QStringLiteral(
        "create or replace function drav.set_workers(p_wid integer, p_oid varchar) returns void language plpgsql "
        "as $$ begin raise exception 'przeliczenie nie powiodło się'; end $$"));
    // The failing function keeps the argument types (integer, varchar), since PostgreSQL would
    // take other types as a new overload and leave the working one in place. Row 2 is still valid,
    // so its '1' below shows that the update was rolled back.
    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {2}));
    // Drops what the earlier withdrawals recorded, so any message found below comes from this
    // failure.
    ui.clearRecords();
    ui.queueAnswer(true);
    main->runCommand(QStringLiteral("bbUbezpDelClick"));
    EXPECT_FALSE(ui.messageTexts().isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("select valid from ubezp_ where id = 2")), QStringLiteral("1"));
    // The failed command must also leave the dataset out of edit state, or the row would stay half
    // edited for the next command.
    EXPECT_EQ(ubezp.state(), Dataset::State::Browse);

    // "No" changes nothing.
    ui.queueAnswer(false);
    main->runCommand(QStringLiteral("bbUbezpDelClick"));
    EXPECT_EQ(scalar(QStringLiteral("select valid from ubezp_ where id = 2")), QStringLiteral("1"));
}

} // namespace
