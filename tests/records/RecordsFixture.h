/*
 * Builds the main window for a test on a database of its own and takes it down again. SetUp seeds
 * the database, publishes it through data::setDmFib, constructs the window and tabs, registers the
 * side-record commands and opens the datasets, ending on member 1. Tests then move with goTo,
 * start windows with run, drive them through scripts queued on the UI service, and read the
 * outcome with value and count.
 */
#pragma once

// The main window with its detail tabs and the side-record windows registered, on a fresh local
// database holding four active members and a small training catalogue.
#include "app/Application.h"
#include "data/TdmFib.h"
#include "platform/ScriptedUiService.h"
#include "records/SideRecords.h"
#include "register/CommandRegistry.h"
#include "register/DetailTabs.h"
#include "register/TfmMain.h"
#include "tests/data/FibTestSupport.h"
#include "tests/register/MainWindowTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace recordstest {

// Members 1-4; trainings 101-104 in March 2024 (103 by "O'Brien", 104 by "Żółć i spółka"), 105
// a day after the period; entries with mixed marks.
inline const char* const Fill[] = {
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (1, 'QEV/BO/0001', '0001', 'Kowalski', 'Jan', 1)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (2, 'QEV/BO/0002', '0002', 'Nowak', 'Ewa', 1)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (3, 'QEV/BO/0003', '0003', 'Wiśniewski', 'Piotr', 1)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (4, 'QEV/BO/0004', '0004', 'Zając', 'Anna', 1)",
    "INSERT INTO DT_SZKOL (ID, DATA, ORGANIZATOR, OPIS) VALUES (101, '2024-03-01', 'Izba QEV', 'Prawo budowlane')",
    "INSERT INTO DT_SZKOL (ID, DATA, ORGANIZATOR, OPIS) VALUES (102, '2024-03-10', 'Politechnika', 'Konstrukcje')",
    "INSERT INTO DT_SZKOL (ID, DATA, ORGANIZATOR, OPIS) VALUES (103, '2024-03-20', 'O''Brien Consulting', 'BIM')",
    "INSERT INTO DT_SZKOL (ID, DATA, ORGANIZATOR, OPIS) VALUES (104, '2024-03-31', 'Żółć i spółka', 'Instalacje')",
    "INSERT INTO DT_SZKOL (ID, DATA, ORGANIZATOR, OPIS) VALUES (105, '2024-04-01', 'Izba QEV', 'Etyka')",
    // Kowalski: invited to all four of March, present at three, a certificate from one.
    "INSERT INTO SZKOL (IDX, ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) VALUES (901, 101, 1, 1, 1, 1)",
    "INSERT INTO SZKOL (IDX, ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) VALUES (902, 102, 1, 1, 1, 0)",
    "INSERT INTO SZKOL (IDX, ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) VALUES (903, 103, 1, 1, 1, 0)",
    "INSERT INTO SZKOL (IDX, ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) VALUES (904, 104, 1, 1, 0, 0)",
    // Nowak: invited to one of March and absent; attended the April one.
    "INSERT INTO SZKOL (IDX, ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) VALUES (905, 101, 2, 1, 0, 0)",
    "INSERT INTO SZKOL (IDX, ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) VALUES (906, 105, 2, 1, 1, 1)",
    // Wiśniewski: not invited, attended the O'Brien training twice (a duplicate entry).
    "INSERT INTO SZKOL (IDX, ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) VALUES (907, 103, 3, 0, 1, 0)",
    "INSERT INTO SZKOL (IDX, ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE) VALUES (908, 103, 3, 0, 1, 0)",
    // Zając: no trainings.
    "INSERT INTO ZASW (ID, WRK_ID, DATAWYDANIA, DATAWAZNOSCI_UBEZP_OD, DATAWAZNOSCI_UBEZP, NR, KOPIA) "
    "VALUES (91, 1, '2024-01-10', '2024-01-01', '2024-12-31', 'Z/1', 0)",
    "INSERT INTO ZAPOMOGI (ID, WRK_ID, NUMER_UCHWALY, DATA_UCHWALY, DATA_WYPLATY, KWOTA_WYPLATY, UWAGI) "
    "VALUES (71, 1, 'U/7', '2024-05-01', '2024-05-02', 500, 'Pożar domu')",
};

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup = regtest::mainWindowSetup(QStringLiteral("records"), commands, "[DataBaseConfiguration]\nAppType=BO\n");

        fib.Connect(testsupport::freshLocalDatabase(QStringLiteral("records")), fibtest::localParams());
        data::setDmFib(&fib);
        // Seeding comes before the datasets are opened below, so they read these rows at once;
        // rows inserted later need a refresh to show up.
        for (const char* sql : Fill)
            fib.ibTransInsert().exec(QString::fromUtf8(sql));
        main = std::make_unique<reg::TfmMain>(setup);
        main->role.AllRights = 1;
        tabs = std::make_unique<reg::DetailTabs>(*main, fib);
        records::RegisterSideRecords(*main, commands);
        for (const char* name : {"IBTWorkers", "IBTUprawnienia", "IBTSzkol", "IBTZasw", "IBTZapomogi", "IBTFunkcje",
                                 "IBTZawod", "IBTJezyki", "DT_SZKOL"})
            fibtest::openWithMasters(fib[QString::fromLatin1(name)]);
        goTo(1);
    }

    void TearDown() override
    {
        // Windows still held by the application go first, then the tabs, which refer to the main
        // window, then the window itself. The global pointer is cleared before Disconnect so that
        // nothing reaches a closed database through it.
        app::Application::instance().destroyAll();
        tabs.reset();
        main.reset();
        data::setDmFib(nullptr);
        fib.Disconnect();
    }

    // Makes the member current and brings the detail datasets up to date at once. Moving the
    // master leaves their rereads pending, so without the flush a test could still read the
    // previous member's rows. A failed locate ends just this function; the caller runs on.
    void goTo(int wrkId)
    {
        ASSERT_TRUE(fib[QStringLiteral("IBTWorkers")].locate(QStringLiteral("WRK_ID"), {wrkId}));
        for (const auto& ds : fib.catalogue().datasets())
            ds->flushPendingReread();
    }

    QVariant value(const QString& sql) { return fib.ibTransInsert().queryValue(sql); }
    // Counts a member's rows in a table that has a WRK_ID column, asking the database rather than
    // a dataset. On the seed data SZKOL gives 4 for member 1 (901-904) and 2 for member 3, since
    // both duplicate entries count.
    int count(const QString& table, int wrkId = 1)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE WRK_ID = %2").arg(table).arg(wrkId)).toInt();
    }
    void run(const char* command) { main->runCommand(QString::fromLatin1(command)); }
    // There is no WHERE, so each row of USE_MODIFIED is set; on an empty table nothing changes.
    void setSwitch(int on) { fib.ibTransInsert().exec(QStringLiteral("UPDATE USE_MODIFIED SET SWITCHER = %1").arg(on)); }
    platform::Dataset& ds(const char* name) { return fib[QString::fromLatin1(name)]; }

    template <class T = QWidget>
    static T* child(QDialog& d, const char* name)
    {
        // Searches the whole widget tree below the dialog by type and object name. A miss is
        // recorded as a failure but does not stop the test; the caller gets null, which is why
        // click checks for it.
        T* w = d.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(QDialog& d, const char* name)
    {
        // QAbstractButton::click does nothing on a disabled button, so such a click leaves the
        // dialog as it was.
        if (auto* b = child<QAbstractButton>(d, name))
            b->click();
    }
    // The result the scripted service closes a dialog with that the script left open.
    static int leftOpen(QDialog& d) { return d.isVisible() ? QDialog::Rejected : d.result(); }

    // Members are destroyed from the bottom up, so ui outlives scoped, and commands and fib
    // outlive the window and tabs that use them.
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    reg::CommandRegistry commands;
    reg::MainWindowSetup setup;
    data::TdmFib fib;
    std::unique_ptr<reg::TfmMain> main;
    std::unique_ptr<reg::DetailTabs> tabs;
};

inline const QString GuardText = QStringLiteral("Trwa synchronizacja baz lub prace administratorskie!\nProszę spróbować za chwilę.");

} // namespace recordstest
