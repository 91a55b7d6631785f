// The logins on the real data modules: a regional user of each editing or reading role opens the
// session's datasets through the local module on the Firebird server; the national administrator
// through the central module on PostgreSQL; the logout closes them. The member's details open on
// their first use.
#include "app/Passwords.h"
#include "app/Services.h"
#include "app/Session.h"
#include "data/LoginAdapters.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// The suffix is the clock in milliseconds modulo 100000000, so 1700000012345 with base "prac"
// gives "prac12345", without padding. It repeats after about 28 hours, and two calls with the same
// base in one millisecond give the same name.
QString uniqueName(const char* base)
{
    return QString::fromLatin1(base) + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
}

} // namespace

TEST(LoginAdapters, RegionalRolesOpenTheSessionOnTheLocalModule)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    QDir::setCurrent(testsupport::tempDir());
    const auto server = testsupport::firebirdServer();
    const QString dbName = testsupport::freshServerDatabase("adapters");
    // This administrator connection stays open across both roles: it creates each user before the
    // login and drops it after the logout.
    platform::Connection admin("admin");
    admin.params().databaseName = dbName;
    admin.params().userName = "SYSDBA";
    admin.params().password = server.sysdbaPassword;
    admin.open();

    for (const char* role : {"PRACOWNIK", "ODCZYT"}) {
        // Firebird folds an unquoted user name to upper case, while ADDUSER receives the name as a
        // plain value. Upper-casing it here keeps the two spellings equal.
        const QString user = uniqueName(role[0] == 'P' ? "prac" : "odcz").toUpper();
        admin.exec("CREATE OR ALTER USER " + user + " PASSWORD 'Haslo-123'");
        admin.exec("GRANT SELECT, UPDATE ON USERS TO " + user);
        admin.exec("GRANT SELECT ON ROLES TO " + user);
        admin.exec("GRANT " + QString::fromLatin1(role) + " TO " + user);
        // The server account above takes the plain password and this entry takes its digest. Both
        // must come from the same text that the session settings carry below.
        admin.exec("execute procedure ADDUSER(:U, :P, 'Ewa', 'Lis', :R)",
                   {{"U", user}, {"P", app::Md5Digest("Haslo-123")}, {"R", QString::fromLatin1(role)}});

        data::TdmFib dm;
        data::LocalSessionAdapter local(dm);
        dm.ibdGalmo.params().databaseName = dbName;
        app::SessionState session;
        session.settings.AppType = "BO";
        session.settings.Login = user;
        session.settings.Password = "Haslo-123";
        // The scripted UI is shared by both passes, so messages of the previous role must go
        // before the check that this login showed none.
        ui.clearRecords();
        app::RegionalLogin login(local, session);
        ASSERT_TRUE(login.AutoLogin()) << role << ": " << ui.lastMessage().toStdString();
        EXPECT_TRUE(ui.messages().empty()) << role << ": " << ui.lastMessage().toStdString();
        // The test never sets the role on the connection, and the expected value changes with the
        // pass, so the login must have derived it from the user.
        EXPECT_EQ(dm.ibdGalmo.params().role, role);
        // Each session dataset is open, but a detail of a dataset not open yet, which opens with it.
        for (const QString& name : data::LocalSessionAdapter::SessionDatasets()) {
            const platform::Dataset* master = dm.dataset(name).master();
            // For a detail whose master is closed the right side is false, so a detail opened too
            // early fails here just as a missing one does.
            EXPECT_EQ(dm.dataset(name).isActive(), !master || master->isActive()) << role << ": " << name.toStdString();
        }
        // Tries the rule on one pair: the test opens IBTBankWrkW alone, and IBTBankLocalLimits
        // must become active with it.
        dm.dataset("IBTBankWrkW").open();
        EXPECT_TRUE(dm.dataset("IBTBankLocalLimits").isActive()) << role;
        dm.dataset("IBTBankWrkW").close();
        // The member's details wait for their first use, and the role may open them then.
        const QStringList later = data::LocalSessionAdapter::FirstUseDatasets() + data::TdmFib::ReportDatasetNames();
        // Without this check before the two calls, the loop after them would also pass if the
        // login had opened these datasets itself.
        for (const QString& name : later)
            EXPECT_FALSE(dm.dataset(name).isActive()) << role << ": " << name.toStdString();
        dm.EnsureReportDatasetsOpen();
        dm.EnsureOpen(data::LocalSessionAdapter::FirstUseDatasets());
        for (const QString& name : later)
            EXPECT_TRUE(dm.dataset(name).isActive()) << role << ": " << name.toStdString();
        // Needs the open connection, so it comes before CloseSession.
        EXPECT_TRUE(login.LoadSystemParameters());
        EXPECT_EQ(session.system.RELV_ID_, "a");
        EXPECT_EQ(session.FeeRelv, 400);

        session.settings.AppType = "BO";
        login.CloseSession();
        EXPECT_FALSE(dm.Connected());
        EXPECT_FALSE(dm.dataset("DT_IZBY").isActive());
        // Firebird accounts belong to the server rather than to dbName, so the user would outlive
        // the test database if it were not dropped.
        admin.exec("DROP USER " + user);
    }
}

TEST(LoginAdapters, NationalAdministratorOpensTheSessionOnTheCentralModule)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    QDir::setCurrent(testsupport::tempDir());
    const auto pg = testsupport::postgresServer();
    const QString dbName = testsupport::freshCentralDatabase();
    // Has the form host:port/database. The owner's connect string puts user/password@ in front of
    // it, while the session gets the bare address and carries its login and password separately.
    const QString address = pg.host + ":" + QString::number(pg.port) + "/" + dbName;
    const QString login = uniqueName("kraj");
    {
        // The owner connection lives only in this block, so the login that follows runs on the
        // connection of its own module.
        platform::Connection owner("owner");
        owner.params().setConnectString(pg.user + "/" + pg.password + "@" + address);
        owner.open();
        owner.queryValue("select sys.adduser(:U, :H, 'Haslo-kraj1', 'Adam', 'Kraj', 'admin')",
                         {{"U", login}, {"H", app::Md5Digest("Haslo-kraj1")}});
    }
    data::Tdb db;
    data::CentralSessionAdapter central(db);
    app::SessionState session;
    session.settings.AppType = "BK";
    session.settings.Login = login;
    session.settings.Password = "Haslo-kraj1";
    session.settings.DataBase = address;
    app::NationalLogin national(central, session);
    ASSERT_TRUE(national.AutoLogin()) << ui.lastMessage().toStdString();
    EXPECT_EQ(session.role.RoleId, "admin");
    // Every session dataset is open, but a detail of a dataset not open yet (the member list, a
    // member's payments): it opens with its master, reading once, for the row the master stands on.
    const QStringList sessionDatasets =
        data::CentralSessionAdapter::SessionDatasets() + data::CentralSessionAdapter::MemberDataDatasets();
    // The central login is expected to open the member data too, so both lists go through the same
    // rule.
    for (const QString& name : sessionDatasets) {
        const platform::Dataset* master = db.dataset(name).master();
        EXPECT_EQ(db.dataset(name).isActive(), !master || master->isActive()) << name.toStdString();
    }
    // The loop compares a detail with its master and would accept both open; this line pins the
    // detail as closed after the login.
    EXPECT_FALSE(db.dataset("OraTableZapomogi").isActive()) << "the member list opens it";
    EXPECT_EQ(session.system.PASSWORD_VALIDITY, 90);
    db.Disconnect();
}

TEST(LoginAdapters, RefreshMemberDetailsKeepsThePaymentRowAndSkipsAnEditedMember)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    QDir::setCurrent(testsupport::tempDir());
    data::TdmFib dm;
    data::LocalSessionAdapter local(dm);
    // RefreshMemberDetails takes no argument and reaches the adapter through this registration.
    // The adapter is a local variable, so the registration is cleared at the end of the test.
    app::setLocalLoginDatabase(&local);
    app::RefreshMemberDetails(); // not connected: nothing happens
    dm.Connect(testsupport::freshLocalDatabase("refresh"),
               {"lc_ctype=WIN1250", "user_name=SYSDBA", "password=masterkey"});
    platform::Transaction& w = dm.ibTransInsert();
    w.exec("INSERT INTO WORKERS (NAZWISKO, IMIONA, STAN, SHORT_NR) VALUES ('Nowak', 'Jan', 1, '1')");
    // The insert gives no WRK_ID, so the database assigns it and the highest one is read back. The
    // pay helper does the same for a payment.
    const QVariant wrk = w.queryValue("SELECT MAX(WRK_ID) FROM WORKERS");
    const auto pay = [&](const char* date) {
        w.exec("INSERT INTO WPLATY (WRK_ID, DATAWPLATY, KWOTA, RODZAJ, DOSTEP) VALUES (:W, :D, 100, 2, 'a')",
               {{"W", wrk}, {"D", QDateTime(QDate::fromString(date, Qt::ISODate), QTime(0, 0))}});
        return w.queryValue("SELECT MAX(ID) FROM WPLATY");
    };
    pay("2026-01-10");
    const QVariant kept = pay("2026-02-10");

    platform::Dataset& members = dm["IBTWorkers"];
    members.open();
    platform::Dataset& payments = dm["IBTWplaty"];
    for (const char* name : {"IBTWplaty", "IBTUbezp", "IBTSaldo", "IBTZawiesz", "IBTDAdr"}) {
        dm[name].open();
        // Carries out a re-read that is still pending, so that the locate below searches loaded
        // rows.
        dm[name].flushPendingReread();
    }
    ASSERT_TRUE(payments.locate("ID", {kept}));
    // Added after the payments were read, so a row count of 3 further down can come only from a
    // new read.
    pay("2026-03-10");
    members.edit();
    // Left unposted on purpose: a refresh that re-read the member would lose this text.
    members.setValue("IMIONA", "Janusz");

    app::RefreshMemberDetails();
    EXPECT_EQ(members.state(), platform::Dataset::State::Edit) << "a member being edited is left alone";
    EXPECT_EQ(members.text("IMIONA"), "Janusz");
    EXPECT_EQ(payments.rowCount(), 3);
    EXPECT_EQ(payments.value("ID"), kept) << "the same payment stays current";

    // The current payment gone: the first row.
    w.exec("DELETE FROM WPLATY WHERE ID = :I", {{"I", kept}});
    // Ends the edit, so the member is no longer skipped. Of the three payments January and March
    // remain, and the position falls back to row 0 because the kept ID is not found.
    members.cancel();
    app::RefreshMemberDetails();
    EXPECT_EQ(payments.rowCount(), 2);
    EXPECT_EQ(payments.currentRow(), 0);
    app::setLocalLoginDatabase(nullptr);
}
