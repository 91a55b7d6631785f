// The administration panel and the user editor of a regional office, driven through their controls
// against a database on the private Firebird server: accounts that then log in, refused input with
// nothing run, counters posted with a compare-and-set, dictionaries and the e-mail settings.
#include "app/AdminPanelLogic.h"
#include "app/Application.h"
#include "app/Session.h"
#include "app/TfmAdminPanel.h"
#include "app/TfmUserEdit.h"
#include "app/UserAccounts.h"
#include "data/AdminData.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/ScriptedUiService.h"
#include "tests/data/AdminTestSupport.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

// Gives the limits that the refused and accepted passwords below are built around. "Haslo1!"
// passes with seven characters and one special, "Ha1!" is too short with four, and "Has!@#lo" is
// long enough but has three specials where two are allowed.
app::PasswordPolicy policy()
{
    app::PasswordPolicy p;
    p.minLength = 6;
    p.maxSpecialChars = 2;
    p.specialChars = u"!@#"_s;
    return p;
}

// Server accounts live outside the database, so the fresh database of the next run does not clear
// them and a fixed login could collide. The number is the clock's milliseconds without leading
// zeros: 1700000012345 gives 12345, so "VTU" becomes "VTU12345". It repeats after about 28 hours,
// and two calls in one millisecond differ by their stems alone. Letters and digits let the name
// stand unquoted in CREATE USER.
QString uniqueLogin(const char* stem)
{
    return QString::fromLatin1(stem) + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
}

// Gives each test a fresh database with the panel open on it as SYSDBA. The panel works through
// dm, while the checks read through a second connection, so they see what was committed and not
// what the panel merely holds. That second connection also plays the other workstation.
class RegionalAdmin : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = testsupport::firebirdServer();
        database = testsupport::freshServerDatabase(u"admin"_s);
        // The data module connects first, because the backend and the panel built below work
        // through it.
        dm.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword});
        context.Login = u"SYSDBA"_s;
        // The password is given a second time here because the panel also attaches to the server's
        // user management with it; with a wrong one in the context the panel opens but reports
        // that service.
        context.Password = server.sysdbaPassword;
        context.Policy = policy();
        backend = std::make_unique<data::AdminData>(&dm, nullptr, false);
        panel = std::make_unique<app::TfmAdminPanel>(*backend, context);
        panel->show();
    }
    void TearDown() override
    {
        // The panel goes before the accounts are dropped, while the backend and data module it
        // uses still stand.
        panel.reset();
        // Each drop has its own try, so a login that the test has already deleted, or that was not
        // made at all, does not keep the others from being dropped.
        for (const QString& login : made)
            try {
                admin().exec(u"DROP USER "_s + login);
            } catch (...) {
            }
    }

    // Opened at the first call and kept for the rest of the test. It needs the database name and
    // password that SetUp fills in.
    platform::Connection& admin()
    {
        if (!adminConnection) {
            adminConnection = std::make_unique<platform::Connection>(u"testAdmin"_s);
            adminConnection->params().databaseName = database;
            adminConnection->params().userName = u"SYSDBA"_s;
            adminConnection->params().password = server.sysdbaPassword;
            adminConnection->open();
        }
        return *adminConnection;
    }
    // Reads one number, so it serves for MIN(ID) or a counter's NR as well as for COUNT(*). A NULL
    // turns into 0 through QVariant, which is why ids read this way are also checked to be above
    // 0.
    qint64 count(const QString& sql, const platform::SqlParams& params = {})
    {
        return admin().queryValue(sql, params).toLongLong();
    }
    // Logs in as the account with the role; gives the role the server granted ("NONE" when not).
    QString loginRole(const QString& login, const QString& password, const QString& role)
    {
        // A new connection for each call, since the server checks the password and settles the
        // role when a connection attaches.
        platform::Connection c(u"asUser"_s);
        c.params().databaseName = database;
        c.params().userName = login;
        c.params().password = password;
        c.params().role = role;
        // A wrong password or a dropped account surfaces here as platform::DbError, which the
        // EXPECT_THROW checks wait for.
        c.open();
        // Throws when the account may not read USERS. It is run whatever role was granted, so a
        // login that ends up with "NONE" must still be able to read the table.
        c.queryValue(u"SELECT COUNT(*) FROM USERS"_s);
        return c.queryValue(u"SELECT CURRENT_ROLE FROM RDB$DATABASE"_s).toString().trimmed();
    }
    qint64 accountCount(const QString& login)
    {
        // The server stores an unquoted user name in capitals, so the login is raised before
        // comparing: "vtshort" would be kept as VTSHORT.
        return count(u"SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = :U"_s, {{u"U"_s, login.toUpper()}});
    }
    qint64 rowCount(const QString& login)
    {
        // Both sides are raised to capitals, so a row counts whatever letter case its login was
        // stored in.
        return count(u"SELECT COUNT(*) FROM USERS WHERE UPPER(USERNAME) = :U"_s, {{u"U"_s, login.toUpper()}});
    }
    // The user has his server account with the password, his users row with its digest, and his
    // grants: he logs in with his role and reads the users table.
    void expectWholeUser(const QString& login, const QString& password)
    {
        // The login is compared exactly as typed, and the role column must agree with the role
        // that the login below is granted.
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM USERS WHERE USERNAME = :U AND PASSWD = :P AND DROLE = 'PRACOWNIK'"_s,
                        {{u"U"_s, login}, {u"P"_s, app::Md5Digest(password)}}),
                  1);
        // Declared outside the macro so that a refused login is recorded as a failure and the test
        // goes on; the role then stays empty and the next check fails too.
        QString role;
        EXPECT_NO_THROW(role = loginRole(login, password, u"PRACOWNIK"_s));
        EXPECT_EQ(role, u"PRACOWNIK"_s);
    }
    // With keep set, the editor is told to leave the password as it is, and the password argument
    // is passed empty.
    void runEditor(QPushButton* button, const QString& login, const QString& password, const QString& role,
                   bool keep = false)
    {
        admintest::runUserEditor(ui, button, {login, password, role, keep});
    }

    // Members are destroyed in reverse order: the connection and panel first, then the backend,
    // the data module and at the end the scripted UI. Moving ui or dm below the panel would take
    // them away while the panel still refers to them.
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    testsupport::FirebirdServer server;
    QString database;
    data::TdmFib dm;
    app::AdminContext context;
    std::unique_ptr<data::AdminData> backend;
    std::unique_ptr<app::TfmAdminPanel> panel;
    std::unique_ptr<platform::Connection> adminConnection;
    QStringList made;
};

TEST_F(RegionalAdmin, UserMadeInTheEditorLogsInChangesRoleAndIsDeleted)
{
    const QString login = uniqueLogin("VTU");
    // Noted before the editor runs, so the account is dropped in TearDown even if an ASSERT ends
    // the test early.
    made << login;
    runEditor(panel->bbAddUser, login, u"Haslo1!"_s, u"PRACOWNIK"_s);
    // An ASSERT, because the rest of the test needs this account to exist.
    ASSERT_EQ(ui.messageTexts(), QStringList()) << ui.lastMessage().toStdString();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM USERS WHERE USERNAME = :U AND PASSWD = :P AND DROLE = 'PRACOWNIK'"_s,
                    {{u"U"_s, login}, {u"P"_s, app::Md5Digest(u"Haslo1!"_s)}}),
              1);
    EXPECT_EQ(loginRole(login, u"Haslo1!"_s, u"PRACOWNIK"_s), u"PRACOWNIK"_s);

    // Another role, the password kept: the old role's grant is gone, the new one works.
    Dataset& users = dm[u"IBTUsers"_s];
    // The edit and delete buttons act on the row the dataset stands on, so the row is looked up
    // before each of them.
    ASSERT_TRUE(users.locate(u"USERNAME"_s, {login}));
    runEditor(panel->bbEditUser, login, QString(), u"ODCZYT"_s, true);
    ASSERT_EQ(ui.messageTexts(), QStringList()) << ui.lastMessage().toStdString();
    EXPECT_EQ(loginRole(login, u"Haslo1!"_s, u"ODCZYT"_s), u"ODCZYT"_s);
    // The server lets a user attach with a role he was not granted and gives him "NONE", so a
    // revoked role shows as this value and not as an exception.
    EXPECT_EQ(loginRole(login, u"Haslo1!"_s, u"PRACOWNIK"_s), u"NONE"_s);
    // Keeping the password must leave the digest alone as well; storing the digest of the empty
    // text would part the table from the server account.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM USERS WHERE USERNAME = :U AND PASSWD = :P"_s,
                    {{u"U"_s, login}, {u"P"_s, app::Md5Digest(u"Haslo1!"_s)}}),
              1);

    // A new password replaces the old one on the server and in the table.
    ASSERT_TRUE(users.locate(u"USERNAME"_s, {login}));
    runEditor(panel->bbEditUser, login, u"Nowe22@"_s, u"ODCZYT"_s);
    EXPECT_EQ(loginRole(login, u"Nowe22@"_s, u"ODCZYT"_s), u"ODCZYT"_s);
    // The role asked for is one the account holds, so the old password is the sole reason for the
    // refusal.
    EXPECT_THROW(loginRole(login, u"Haslo1!"_s, u"ODCZYT"_s), platform::DbError);

    // Adding the same login again is refused before anything is made.
    runEditor(panel->bbAddUser, login, u"Haslo1!"_s, u"PRACOWNIK"_s);
    EXPECT_EQ(ui.lastMessage(), u"Użytkownik "_s + login + u" już istnieje!"_s);

    ASSERT_TRUE(users.locate(u"USERNAME"_s, {login}));
    QTest::mouseClick(panel->bbDelUser, Qt::LeftButton);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM USERS WHERE USERNAME = :U"_s, {{u"U"_s, login}}), 0);
    // With the row gone from USERS, the server account has to be gone too, or the login would
    // still open the database.
    EXPECT_THROW(loginRole(login, u"Nowe22@"_s, u"ODCZYT"_s), platform::DbError);
}

TEST_F(RegionalAdmin, BadLoginsAndPasswordsAreRefusedAndNothingRuns)
{
    // Taken before the cases run and compared after them, so one row added by a refused case would
    // show.
    const qint64 users = count(u"SELECT COUNT(*) FROM USERS"_s);
    // Two logins break the login rule, with an apostrophe and with a semicolon and blanks. Then
    // come a password of four characters, one with three special characters, an empty login and an
    // empty password. Each case has one fault, so the message tells which check stopped it.
    const struct {
        QString login, password, message;
    } cases[] = {
        {u"a'b"_s, u"Haslo1!"_s, app::LoginRuleText()},
        {u"x; drop table users"_s, u"Haslo1!"_s, app::LoginRuleText()},
        {u"vtshort"_s, u"Ha1!"_s, u"Nowe hasło powinno składać się przynajmniej z 6 znaków."_s},
        {u"vtspecial"_s, u"Has!@#lo"_s, u"Liczba znaków specjalnych powinna być mniejsza niż 2"_s},
        {QString(), u"Haslo1!"_s, u"Wypełnij wszystkie pola!"_s},
        {u"vtempty"_s, QString(), u"Wypełnij wszystkie pola!"_s},
    };
    for (const auto& c : cases) {
        // Without this, the message of the case before could pass for the answer to this one.
        ui.clearRecords();
        runEditor(panel->bbAddUser, c.login, c.password, u"PRACOWNIK"_s);
        EXPECT_EQ(ui.lastMessage(), c.message) << c.login.toStdString();
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM USERS"_s), users);
    // Names are in capitals as the server keeps them, and 'A''B' is the SQL spelling of the login
    // a'b.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME IN ('VTSHORT', 'VTSPECIAL', 'VTEMPTY', 'A''B')"_s), 0);
    // The second case carries a DROP TABLE in its login; the table still standing shows that the
    // text did not run as a statement.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'USERS'"_s), 1);
}

TEST_F(RegionalAdmin, AnAddCompletesAnAccountWithoutItsRowAndLeavesNoHalfMadeUser)
{
    // A users row of that login already: refused before any server account is made.
    const QString inTable = uniqueLogin("VTROW");
    // The row goes in through the other connection and the test refreshes no dataset, so the add
    // has to find the login without help from here.
    admin().exec(u"INSERT INTO USERS (USERNAME, NAME, SURNAME, DROLE) VALUES (:U, 'A', 'B', 'ODCZYT')"_s, {{u"U"_s, inTable}});
    runEditor(panel->bbAddUser, inTable, u"Haslo1!"_s, u"PRACOWNIK"_s);
    EXPECT_EQ(ui.lastMessage(), u"Użytkownik "_s + inTable + u" już istnieje!"_s);
    // With no account made there is nothing to drop later, which is why this login is not put into
    // made.
    EXPECT_EQ(accountCount(inTable), 0);

    // A server account without its users row (an add whose line dropped): the add completes it,
    // and the account takes the password typed now, the one whose digest the row keeps.
    const QString onServer = uniqueLogin("VTSRV");
    made << onServer;
    // CREATE USER takes no parameters, so the login is joined into the text; uniqueLogin yields a
    // name that needs no quotes.
    admin().exec(u"CREATE USER "_s + onServer + u" PASSWORD 'Inne123'"_s);
    ASSERT_EQ(accountCount(onServer), 1);
    ui.clearRecords();
    runEditor(panel->bbAddUser, onServer, u"Haslo1!"_s, u"PRACOWNIK"_s);
    EXPECT_EQ(ui.messageTexts(), QStringList());
    expectWholeUser(onServer, u"Haslo1!"_s);
    // The account must have been altered and not merely accepted: its first password no longer
    // opens the database.
    EXPECT_THROW(loginRole(onServer, u"Inne123"_s, u"PRACOWNIK"_s), platform::DbError);

    // The role's grant fails after the account was made: the row is rolled back, the account dropped.
    const QString noRole = uniqueLogin("VTNR");
    made << noRole;
    // This puts a row into the program's table of roles without CREATE ROLE on the server, so the
    // editor can offer the role while granting it fails.
    admin().exec(u"INSERT INTO ROLES (ROLE_ID, ROLE_NAME) VALUES ('BRAKROLI', 'Brak roli')"_s);
    // The row was added by another connection, and the panel's dataset shows it after a refresh.
    dm[u"IBTRoles"_s].refresh();
    ui.clearRecords();
    runEditor(panel->bbAddUser, noRole, u"Haslo1!"_s, u"BRAKROLI"_s);
    EXPECT_EQ(ui.messageTexts().size(), 1);
    EXPECT_EQ(rowCount(noRole), 0);
    // Neither half may stay behind: a row alone would have the next add refused, and an account
    // alone could still log in.
    EXPECT_EQ(accountCount(noRole), 0);
    // An account that was there before is not dropped.
    ui.clearRecords();
    const QString noRoleOnServer = uniqueLogin("VTNS");
    made << noRoleOnServer;
    // The same failing grant as above, but over an account made beforehand. Undoing the add may
    // remove what the add itself made and nothing more.
    admin().exec(u"CREATE USER "_s + noRoleOnServer + u" PASSWORD 'Inne123'"_s);
    runEditor(panel->bbAddUser, noRoleOnServer, u"Haslo1!"_s, u"BRAKROLI"_s);
    EXPECT_EQ(ui.messageTexts().size(), 1);
    EXPECT_EQ(rowCount(noRoleOnServer), 0);
    EXPECT_EQ(accountCount(noRoleOnServer), 1);
}

// The line drops at each round trip of an add in turn, the request lost or its answer; the next
// login adds the same user again, straight to the server. Each cut is told once, and after the
// next add the user is whole: his server account, his users row with the digest of the password
// the account takes, and his grants.
TEST_F(RegionalAdmin, AnAddCutAtEveryRoundTripIsToldOnceAndTheNextAddCompletesIt)
{
    // The address has the form host/port, so the part after the first slash is the port:
    // "localhost/3055" gives 3055.
    const int port = server.address.section(u'/', 1).toInt();
    auto add = [&](const QString& login, admintest::Cut cut) {
        // Each attempt gets its own proxy, data module, backend and panel, because the cut leaves
        // that connection unusable. They are destroyed from the panel back to the proxy, so the
        // line outlives what talks through it.
        testsupport::TcpProxy line(port);
        data::TdmFib desk;
        // Just the address part of the database name is exchanged, so the desk opens the same
        // database through the proxy. The replacement is done on a copy, as replace changes the
        // string it is called on and the fixture's connections need the direct name.
        desk.Connect(QString(database).replace(server.address, u"127.0.0.1/"_s + QString::number(line.port())),
                     {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword});
        data::AdminData deskBackend(&desk, nullptr, false);
        app::TfmAdminPanel deskPanel(deskBackend, context);
        return admintest::addThroughLine(ui, deskPanel, line, {login, u"Haslo1!"_s, u"PRACOWNIK"_s}, cut);
    };
    // The next add types another password: an account the cut left behind takes it.
    auto retry = [&](const QString& login, const QStringList& cut) {
        // Read before the second add, which would itself create the row. A standing row means the
        // first add was committed and only its answer was lost, so the second add must be refused
        // and "Haslo1!" stays valid. With no row, the second add runs through and "Inne22@" is the
        // password.
        const bool rowStood = rowCount(login) == 1;
        runEditor(panel->bbAddUser, login, u"Inne22@"_s, u"PRACOWNIK"_s);
        EXPECT_EQ(ui.messageTexts(), rowStood ? QStringList{u"Użytkownik "_s + login + u" już istnieje!"_s} : QStringList())
            << cut.join(u" / "_s).toStdString();
        expectWholeUser(login, rowStood ? u"Haslo1!"_s : u"Inne22@"_s);
    };
    admintest::cutAtEveryRoundTrip(ui, uniqueLogin("VTC"), made, add, retry);
}

TEST(UserChecks, PasswordRulesAtTheirLimitsAndTheReservedLogin)
{
    // A backend without data: the dataset, connection and procedure calls throw, so a check that
    // reached for the database would fail the test. That keeps the password and login rules
    // testable without a server.
    struct Office : app::AdminBackend {
        bool national = false;
        bool IsNationalOffice() const override { return national; }
        Dataset& dataset(const QString&) override { throw std::logic_error("no data"); }
        platform::Connection& connection() override { throw std::logic_error("no data"); }
        QVariant execProc(const QString&, const platform::SqlParams&) override { throw std::logic_error("no data"); }
        QString localDatabaseName() const override { return {}; }
    } office;
    app::UserAccounts accounts(office, nullptr, policy());
    // Fills in a valid name and role, leaving the login and password as the sole things that can
    // be refused.
    auto check = [&](const QString& login, const QString& password) {
        return accounts.Check({login, u"Jan"_s, u"Nowak"_s, password, false, u"admin"_s}, true);
    };
    EXPECT_EQ(check(u"jan"_s, u"ab!@cd"_s), QString());  // exactly the maximum of special characters
    // Six characters, so the length is in order and the three special ones decide.
    EXPECT_EQ(check(u"jan"_s, u"a!b@c#"_s), u"Liczba znaków specjalnych powinna być mniejsza niż 2"_s);
    EXPECT_EQ(check(u"jan"_s, u"abcdef"_s), QString()); // exactly the minimum length
    EXPECT_EQ(check(u"jan"_s, u"abcde"_s), u"Nowe hasło powinno składać się przynajmniej z 6 znaków."_s);
    EXPECT_EQ(check(u"admin"_s, u"abcdef"_s), QString()); // a regional office may have an "admin"
    // Changed after accounts was built, so the kind of office has to be asked at each check and
    // not remembered from the constructor.
    office.national = true;
    EXPECT_EQ(check(u"admin"_s, u"abcdef"_s), u"Nie można stworzyć użytkownika o loginie 'admin'!"_s);
    // The reserved login is matched without regard to letter case.
    EXPECT_EQ(check(u"Admin"_s, u"abcdef"_s), u"Nie można stworzyć użytkownika o loginie 'admin'!"_s);
    // The same login with no password and both flags turned round: it is refused here too, and the
    // answer is about the login, not the empty password.
    EXPECT_EQ(accounts.Check({u"admin"_s, u"Jan"_s, u"Nowak"_s, QString(), true, u"admin"_s}, false),
              u"Nie można stworzyć użytkownika o loginie 'admin'!"_s);
}

TEST_F(RegionalAdmin, TheRegionalPanelHidesTheSwitchAndTheCentralCommands)
{
    // isHidden reads the widget's own flag. isVisible would also be false for a control that
    // merely sits on a tab not in front, and would prove nothing here.
    EXPECT_TRUE(panel->cbSwitcher->isHidden());
    EXPECT_FALSE(panel->BitBtn4->isEnabled());
    EXPECT_TRUE(panel->bbSave->isHidden());
    EXPECT_FALSE(panel->pnCounters->isHidden());
    // Tabs are found by their page, so the check does not depend on their order.
    EXPECT_TRUE(panel->PageControl1->isTabVisible(panel->PageControl1->indexOf(panel->tsLocalParams)));
    EXPECT_FALSE(panel->PageControl1->isTabVisible(panel->PageControl1->indexOf(panel->tsModifLogs)));
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
}

// The parameter and dictionary boxes take no more than the regional columns hold, and show the
// longest text a column holds whole.
TEST_F(RegionalAdmin, TextBoxesTakeWhatTheRegionalColumnsHold)
{
    const QString city(50, u'C');
    admin().exec(u"UPDATE DT_SYSTEM SET CITY = '%1'"_s.arg(city));
    // The city was changed through the other connection, so the panel has to read its values again
    // before the box can show it.
    panel->FormShow();
    QLineEdit* box = panel->findChild<QLineEdit*>(u"dbeCITY"_s);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), city);
    for (QLineEdit* e : {panel->edFunkcja, panel->edObwod}) {
        // Typed one key at a time as a user would: of 31 characters the box must stop at 30.
        QTest::keyClicks(e, QString(31, u'x'));
        EXPECT_EQ(e->text().size(), 30) << e->objectName().toStdString();
    }
}

TEST_F(RegionalAdmin, CountersArePostedOnlyOverTheValueThatWasRead)
{
    // The panel read the counter when it opened. The save compares the stored value with the one
    // read, finds 50 instead, and must not write the 7.
    panel->dbeNrZasw->setText(u"7"_s);
    admin().exec(u"UPDATE NR_ZASW SET NR = 50"_s); // another workstation moves the counter
    QTest::mouseClick(panel->bbLocalSave, Qt::LeftButton);
    EXPECT_TRUE(ui.lastMessage().contains(u"zmieniona na innym stanowisku"_s)) << ui.lastMessage().toStdString();
    EXPECT_EQ(count(u"SELECT NR FROM NR_ZASW"_s), 50);
    // The box now holds the stored value, and that value is what the next save compares with.
    EXPECT_EQ(panel->dbeNrZasw->text(), u"50"_s);

    ui.clearRecords();
    // This time 50 was read and 50 is stored, so 51 goes in; the other counter is saved by the
    // same click.
    panel->dbeNrZasw->setText(u"51"_s);
    panel->dbeNrCert->setText(u"9"_s);
    QTest::mouseClick(panel->bbLocalSave, Qt::LeftButton);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(count(u"SELECT NR FROM NR_ZASW"_s), 51);
    EXPECT_EQ(count(u"SELECT NR FROM NR_CERT"_s), 9);

    // Text that is no number must leave the counter as it was, at 0; the 12 that follows is stored
    // and confirmed with a message.
    panel->dbeNrKP->setText(u"abc"_s);
    QTest::mouseClick(panel->bbLicznikKPEdit, Qt::LeftButton);
    EXPECT_EQ(count(u"SELECT NR FROM NR_KP"_s), 0);
    panel->dbeNrKP->setText(u"12"_s);
    QTest::mouseClick(panel->bbLicznikKPEdit, Qt::LeftButton);
    EXPECT_EQ(ui.lastMessage(), u"Wartość licznika KP została pomyślnie zmieniona."_s);
    EXPECT_EQ(count(u"SELECT NR FROM NR_KP"_s), 12);
}

// One "Ok" stores both counters or neither: a counter refused, for its text or because another desk
// moved it, leaves the other as stored too.
TEST_F(RegionalAdmin, OneOkStoresBothCountersOrNeither)
{
    const qint64 zasw = count(u"SELECT NR FROM NR_ZASW"_s);
    const qint64 cert = count(u"SELECT NR FROM NR_CERT"_s);
    // The boxes must start from the stored values, or the changes below would be refused for the
    // wrong reason.
    ASSERT_EQ(panel->dbeNrZasw->text(), QString::number(zasw));
    ASSERT_EQ(panel->dbeNrCert->text(), QString::number(cert));
    // No number, nothing at all and a negative number get the same answer.
    for (const QString& typed : {u"abc"_s, QString(), u"-1"_s}) {
        ui.clearRecords();
        // A valid change is put beside the bad one in each round, so there is something that could
        // wrongly be stored on its own.
        panel->dbeNrCert->setText(QString::number(cert + 9));
        panel->dbeNrZasw->setText(typed);
        QTest::mouseClick(panel->bbLocalSave, Qt::LeftButton);
        EXPECT_EQ(ui.messageTexts(), QStringList{u"Wartość licznika \"Ostatni numer zaświadczenia\" musi być liczbą całkowitą!"_s});
        EXPECT_EQ(count(u"SELECT NR FROM NR_CERT"_s), cert) << typed.toStdString();
        EXPECT_EQ(count(u"SELECT NR FROM NR_ZASW"_s), zasw);
    }

    ui.clearRecords();
    panel->dbeNrCert->setText(QString::number(cert + 9));
    panel->dbeNrZasw->setText(u"7"_s);
    admin().exec(u"UPDATE NR_ZASW SET NR = 50"_s); // another workstation moves the second counter
    QTest::mouseClick(panel->bbLocalSave, Qt::LeftButton);
    EXPECT_TRUE(ui.lastMessage().contains(u"\"Ostatni numer zaświadczenia\" została w międzyczasie zmieniona"_s))
        << ui.lastMessage().toStdString();
    // The first counter was unchanged elsewhere and could have been written; it must not stay
    // written once the second is refused.
    EXPECT_EQ(count(u"SELECT NR FROM NR_CERT"_s), cert);
    EXPECT_EQ(count(u"SELECT NR FROM NR_ZASW"_s), 50);
    // Both boxes fall back to what is stored, the typed cert + 9 included, so the save that
    // follows starts from current values.
    EXPECT_EQ(panel->dbeNrCert->text(), QString::number(cert));
    EXPECT_EQ(panel->dbeNrZasw->text(), u"50"_s);

    ui.clearRecords();
    panel->dbeNrCert->setText(QString::number(cert + 9));
    panel->dbeNrZasw->setText(u"51"_s);
    QTest::mouseClick(panel->bbLocalSave, Qt::LeftButton);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(count(u"SELECT NR FROM NR_CERT"_s), cert + 9);
    EXPECT_EQ(count(u"SELECT NR FROM NR_ZASW"_s), 51);
}

TEST_F(RegionalAdmin, DictionaryNamesAreTrimmedBoundAndKeptUnique)
{
    // Emptied so that the counts below are exact; the refresh after it brings the panel's dataset
    // in line.
    admin().exec(u"DELETE FROM DT_OBWOD"_s);
    dm[u"DT_OBWOD"_s].refresh();
    // The outer blanks are cut and the apostrophes inside are kept, which the name has to survive
    // on its way into SQL.
    panel->edObwod->setText(u"  Okręg 'Północ'  "_s);
    QTest::mouseClick(panel->bbObwodAdd, Qt::LeftButton);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DT_OBWOD WHERE NAZWA = :N"_s, {{u"N"_s, u"Okręg 'Północ'"_s}}), 1);
    EXPECT_TRUE(panel->edObwod->text().isEmpty());
    // With its trailing blank cut this equals the stored name, so the comparison must be made on
    // the trimmed text.
    panel->edObwod->setText(u"Okręg 'Północ' "_s);
    QTest::mouseClick(panel->bbObwodAdd, Qt::LeftButton);
    EXPECT_EQ(ui.lastMessage(), u"Okręg 'Okręg 'Północ'' już istnieje!"_s);
    panel->edObwod->setText(u"okręg 'północ'"_s); // another letter case is another name
    QTest::mouseClick(panel->bbObwodAdd, Qt::LeftButton);
    // Nothing is left after trimming, so no entry is added. The two rows counted next are the name
    // with capitals and the one without.
    panel->edObwod->setText(u"   "_s);
    QTest::mouseClick(panel->bbObwodAdd, Qt::LeftButton);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DT_OBWOD"_s), 2);
    // The ids come from the dictionary's generator, one after the other.
    const qint64 first = count(u"SELECT MIN(ID) FROM DT_OBWOD"_s);
    EXPECT_GT(first, 0);
    // The refused duplicate was tried between the two adds, so a refusal must not use up an id.
    EXPECT_EQ(count(u"SELECT MAX(ID) FROM DT_OBWOD"_s), first + 1);

    // An entry still in use stays, with the count of members who use it.
    admin().exec(u"INSERT INTO WORKERS (NAZWISKO, IMIONA, STAN, SHORT_NR, OBWOD) VALUES ('Nowak', 'Jan', 1, '900', 1)"_s);
    Dataset& districts = dm[u"DT_OBWOD"_s];
    // The member is moved to the real id, as deleting the old rows does not set the generator back
    // and the first new id need not be 1.
    admin().exec(u"UPDATE WORKERS SET OBWOD = :ID WHERE SHORT_NR = '900'"_s, {{u"ID"_s, first}});
    ASSERT_TRUE(districts.locate(u"ID"_s, {first}));
    QTest::mouseClick(panel->bbObwodDel, Qt::LeftButton);
    EXPECT_EQ(ui.lastMessage(), u"Jest 1 osób o okręgu 'Okręg 'Północ''. Nie można go usunąć!"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DT_OBWOD"_s), 2);
    // The second entry has no members, so the same button removes it.
    ASSERT_TRUE(districts.locate(u"ID"_s, {first + 1}));
    QTest::mouseClick(panel->bbObwodDel, Qt::LeftButton);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DT_OBWOD"_s), 1);

    // Functions: a fresh database's generator stands at the entries it was made with.
    const qint64 top = count(u"SELECT MAX(ID) FROM DT_FUNKCJE"_s);
    panel->edFunkcja->setText(u"Skarbnik"_s);
    QTest::mouseClick(panel->bbFunkcjaAdd, Qt::LeftButton);
    EXPECT_EQ(count(u"SELECT ID FROM DT_FUNKCJE WHERE NAZWA = 'Skarbnik'"_s), top + 1);
    // Typed again because a successful add empties the box.
    panel->edFunkcja->setText(u"Skarbnik"_s);
    QTest::mouseClick(panel->bbFunkcjaAdd, Qt::LeftButton);
    EXPECT_EQ(ui.lastMessage(), u"Funkcja 'Skarbnik' juz istnieje!"_s);
}

TEST_F(RegionalAdmin, DictionaryIdsComeFromTheGeneratorAndADeleteIsOneTransaction)
{
    // Another workstation adds an entry while this one inserts: a trigger does it in a transaction
    // of its own, once, with the generator as the program does. Both entries keep ids of their own.
    admin().exec(u"CREATE TABLE RACE_FLAG (ARMED SMALLINT)"_s);
    admin().exec(u"INSERT INTO RACE_FLAG (ARMED) VALUES (1)"_s);
    // The inner INSERT fires this trigger again. The flag is cleared before it, in the same
    // autonomous transaction, so the second run finds nothing armed and the nesting stops. That
    // transaction commits on its own, as another workstation's would. An id worked out beforehand
    // as MAX(ID) + 1 could then collide with the one taken here.
    admin().exec(u"CREATE TRIGGER DT_OBWOD_RACE FOR DT_OBWOD BEFORE INSERT AS BEGIN "
                 "IF (EXISTS (SELECT 1 FROM RACE_FLAG WHERE ARMED = 1)) THEN "
                 "IN AUTONOMOUS TRANSACTION DO BEGIN "
                 "UPDATE RACE_FLAG SET ARMED = 0; "
                 "INSERT INTO DT_OBWOD (ID, NAZWA) VALUES (GEN_ID(ID_DT_OBWOD, 1), 'Z innego stanowiska'); "
                 "END END"_s);
    panel->edObwod->setText(u"Nowy okręg"_s);
    QTest::mouseClick(panel->bbObwodAdd, Qt::LeftButton);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    const qint64 other = count(u"SELECT ID FROM DT_OBWOD WHERE NAZWA = 'Z innego stanowiska'"_s);
    const qint64 mine = count(u"SELECT ID FROM DT_OBWOD WHERE NAZWA = :N"_s, {{u"N"_s, u"Nowy okręg"_s}});
    // Above 0 means that the row was found with an id; two missing values would otherwise both
    // read as 0.
    EXPECT_GT(other, 0);
    EXPECT_GT(mine, 0);
    EXPECT_NE(other, mine);

    // A delete the database refuses after the check (here a trigger) leaves the entry in the
    // dictionary and on the grid, and the user is told.
    admin().exec(u"CREATE EXCEPTION DT_OBWOD_KEEP 'Okręg jest chroniony'"_s);
    // Guards one name alone, so the other entry can still be deleted further down.
    admin().exec(u"CREATE TRIGGER DT_OBWOD_NO_DELETE FOR DT_OBWOD BEFORE DELETE AS BEGIN "
                 "IF (OLD.NAZWA = 'Nowy okręg') THEN EXCEPTION DT_OBWOD_KEEP; END"_s);
    Dataset& districts = dm[u"DT_OBWOD"_s];
    ASSERT_TRUE(districts.locate(u"ID"_s, {mine}));
    QTest::mouseClick(panel->bbObwodDel, Qt::LeftButton);
    EXPECT_TRUE(ui.lastMessage().contains(u"Okręg jest chroniony"_s)) << ui.lastMessage().toStdString();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DT_OBWOD WHERE ID = :ID"_s, {{u"ID"_s, mine}}), 1);
    // A failed delete must not leave the dataset in the middle of an operation, or the next click
    // would meet it in the wrong state.
    EXPECT_EQ(districts.state(), Dataset::State::Browse);
    EXPECT_TRUE(districts.locate(u"ID"_s, {mine}));
    // The entry the other workstation added goes.
    ASSERT_TRUE(districts.locate(u"ID"_s, {other}));
    QTest::mouseClick(panel->bbObwodDel, Qt::LeftButton);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DT_OBWOD WHERE ID = :ID"_s, {{u"ID"_s, other}}), 0);
    EXPECT_FALSE(districts.locate(u"ID"_s, {other}));
}

TEST_F(RegionalAdmin, MailServerTextsAreCheckedBeforeSaving)
{
    // The port may be left out, but once there is a colon a number must follow it. In the last
    // case the production name is in order and the test name is not, and nothing may be saved.
    const struct {
        QString production, test, message;
    } cases[] = {
        {u"smtp.x.pl"_s, QString(), QString()},
        {u"smtp.x.pl:587"_s, u"test.x.pl:25"_s, QString()},
        {u"smtp.x.pl:"_s, QString(), u"Format nazwy serwera produkcyjnego SMTP to 'nazwa_serwera:numer_portu'!"_s},
        {u"smtp.x.pl:abc"_s, QString(), u"Format nazwy serwera produkcyjnego SMTP to 'nazwa_serwera:numer_portu'!"_s},
        {QString(), u"test.x.pl:"_s, u"Format nazwy serwera testowego SMTP to 'nazwa_serwera:numer_portu'!"_s},
    };
    // The last production name that was accepted. It goes from empty to "smtp.x.pl" and then
    // "smtp.x.pl:587", and stays there through the three refused cases, so a refused text that
    // reached the table would show.
    QString saved;
    for (const auto& c : cases) {
        ui.clearRecords();
        panel->edEMailSmtp->setText(c.production);
        panel->edEMailSmtpTest->setText(c.test);
        panel->edEMailUser->setText(u"biuro"_s);
        QTest::mouseClick(panel->bbEMailOK, Qt::LeftButton);
        EXPECT_EQ(ui.lastMessage(), c.message) << c.production.toStdString();
        if (c.message.isEmpty())
            saved = c.production;
        EXPECT_EQ(admin().queryValue(u"SELECT FIRST 1 E_MAIL_SMTP FROM SYSTEM_CONFIG_BO"_s).toString(), saved);
    }
    // Digits alone are not enough: 70000 is above 65535, the highest TCP port.
    EXPECT_EQ(app::SmtpServerMessage(u"smtp.x.pl:70000"_s, true).isEmpty(), false);
}

TEST_F(RegionalAdmin, RolePrivilegesAndUserDefinedFields)
{
    Dataset& roles = dm[u"IBTRoles"_s];
    panel->PageControl1->setCurrentWidget(panel->tsRoles);
    // Opening the tab puts the roles into edit state, and leaving it below has to end that state.
    EXPECT_EQ(roles.state(), Dataset::State::Edit);
    const QString role = roles.text(u"ROLE_ID"_s);
    auto privileges = [&] {
        return count(u"SELECT COUNT(*) FROM ROLES_PRIVS WHERE ROLE_ID = :R AND PRIV = 'DANE_R'"_s, {{u"R"_s, role}});
    };
    // The role may hold this privilege from the start, so the checks count from here and not from
    // zero.
    const qint64 before = privileges();
    ASSERT_EQ(panel->PrivList->currentIndex(), -1);
    QTest::mouseClick(panel->bbUprawAdd, Qt::LeftButton); // nothing chosen: nothing added
    EXPECT_EQ(privileges(), before);
    // Chosen by the privilege's code, which is the item's data, and not by the text on display.
    panel->PrivList->setCurrentIndex(panel->PrivList->findData(u"DANE_R"_s));
    QTest::mouseClick(panel->bbUprawAdd, Qt::LeftButton);
    QTest::mouseClick(panel->bbUprawAdd, Qt::LeftButton); // the same privilege may be added twice
    EXPECT_EQ(privileges(), before + 2);
    Dataset& granted = dm[u"RolesPrivs"_s];
    ASSERT_TRUE(granted.locate(u"PRIV"_s, {u"DANE_R"_s}));
    QTest::mouseClick(panel->bbUprawDel, Qt::LeftButton);
    // Of two equal rows one click removes one, so the delete must address the row and not the
    // privilege's name.
    EXPECT_EQ(privileges(), before + 1);
    panel->PageControl1->setCurrentWidget(panel->TabSheet1);
    EXPECT_EQ(roles.state(), Dataset::State::Browse);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();

    // User-defined fields: an empty one goes without a question, a filled one only on "yes".
    int opened = -1;
    panel->OpenFieldAdd = [&](int mode) { opened = mode; };
    QTest::mouseClick(panel->bbPoleAdd, Qt::LeftButton);
    EXPECT_EQ(opened, 0);
    admin().exec(u"INSERT INTO DEFFIELDS (ID, NAME, F_TYPE, F_POSITION) VALUES (901, 'Hobby', 1, 1)"_s);
    admin().exec(u"INSERT INTO DEFFIELDS (ID, NAME, F_TYPE, F_POSITION) VALUES (902, 'Pusty', 1, 2)"_s);
    admin().exec(u"INSERT INTO WORKERS (NAZWISKO, IMIONA, STAN, SHORT_NR) VALUES ('Lis', 'Ewa', 1, '901')"_s);
    // The member's key is given by the database, so it is picked up by his number instead of being
    // written here.
    admin().exec(u"INSERT INTO DEFFIELDS_VALUES (ID, ID_FIELD, WRK_ID, VAL_TXT) "
                 "SELECT 901, 901, WRK_ID, 'szachy' FROM WORKERS WHERE SHORT_NR = '901'"_s);
    Dataset& fields = dm[u"DEFFIELDS"_s];
    fields.refresh();
    ASSERT_TRUE(fields.locate(u"ID"_s, {902}));
    QTest::mouseClick(panel->bbPoleDel, Qt::LeftButton);
    EXPECT_TRUE(ui.questionTexts().isEmpty());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DEFFIELDS WHERE ID = 902"_s), 0);
    ASSERT_TRUE(fields.locate(u"ID"_s, {901}));
    // Queued before the click, because the question is asked and answered while the click is being
    // handled.
    ui.queueAnswer(false);
    QTest::mouseClick(panel->bbPoleDel, Qt::LeftButton);
    EXPECT_EQ(ui.questionTexts(),
              QStringList{u"Jest 1 osób z wypełnionym polem 'Hobby'. Czy na pewno chcesz usunąć pole i jego wartości u osób?"_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DEFFIELDS_VALUES WHERE ID_FIELD = 901"_s), 1);
    ASSERT_TRUE(fields.locate(u"ID"_s, {901}));
    ui.queueAnswer(true);
    QTest::mouseClick(panel->bbPoleDel, Qt::LeftButton);
    // The values go together with the field, so no value is left pointing at a field that is gone.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DEFFIELDS_VALUES WHERE ID_FIELD = 901"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DEFFIELDS WHERE ID = 901"_s), 0);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
}

TEST_F(RegionalAdmin, ARoleNameWaitsForOkAndLeavingTheTabOrClickingARowDropsIt)
{
    Dataset& roles = dm[u"IBTRoles"_s];
    panel->PageControl1->setCurrentWidget(panel->tsRoles);
    QTableView* grid = panel->dbgRoles;
    // Clicking another row needs a second row to click.
    ASSERT_GE(grid->model()->rowCount(), 2);
    const int row = roles.currentRow();
    const QString role = roles.text(u"ROLE_ID"_s);
    const QString stored = roles.text(u"ROLE_NAME"_s);
    // Reads what is stored, through the other connection, while shown reads what the grid
    // displays; the two differ as long as a name waits for "Ok".
    auto name = [&] { return admin().queryValue(u"SELECT ROLE_NAME FROM ROLES WHERE ROLE_ID = :R"_s, {{u"R"_s, role}}).toString(); };
    auto shown = [&] { return grid->model()->index(row, 0).data().toString(); };
    // Edits the cell through the grid's own editor, as a user would. The ASSERT inside leaves this
    // lambda alone and not the test, so the checks after the call still run.
    auto type = [&](const QString& text) {
        const QModelIndex cell = grid->model()->index(row, 0);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
        ASSERT_NE(editor, nullptr);
        // With the old text selected, insert replaces it instead of adding to it.
        editor->selectAll();
        editor->insert(text); // typed, Polish letters included
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits the editor's text queued
    };
    struct Case {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"another tab", [&] { panel->PageControl1->setCurrentWidget(panel->TabSheet1); }},
        {"another row", [&] {
             // Picks row 0, or row 1 when the edited one is row 0, and clicks the middle of its
             // cell in viewport coordinates.
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row == 0 ? 1 : 0, 0)).center());
         }},
    };
    for (const Case& c : cases) {
        // The first way of leaving ends on another tab, so each round goes back to the roles and
        // into edit state again.
        panel->PageControl1->setCurrentWidget(panel->tsRoles);
        type(u"Księgowość"_s);
        EXPECT_EQ(roles.state(), Dataset::State::Edit) << c.name;
        EXPECT_EQ(shown(), u"Księgowość"_s) << c.name;
        EXPECT_EQ(name(), stored) << c.name; // nothing stored before "Ok"
        c.leave();
        EXPECT_EQ(name(), stored) << c.name;
        EXPECT_EQ(shown(), stored) << c.name;
    }
    panel->PageControl1->setCurrentWidget(panel->tsRoles);
    type(u"Księgowość"_s);
    QTest::mouseClick(panel->bbOk, Qt::LeftButton);
    EXPECT_EQ(name(), u"Księgowość"_s);
    EXPECT_EQ(roles.state(), Dataset::State::Browse);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
}

TEST_F(RegionalAdmin, TheLocalWriteGuardRefusesADictionaryEntry)
{
    // With the switch at 0, local writes are held back; setting it to 1 further down lets them
    // through.
    admin().exec(u"UPDATE USE_MODIFIED SET SWITCHER = 0"_s);
    const qint64 before = count(u"SELECT COUNT(*) FROM DT_FUNKCJE"_s);
    panel->edFunkcja->setText(u"Sekretarz"_s);
    QTest::mouseClick(panel->bbFunkcjaAdd, Qt::LeftButton);
    EXPECT_EQ(ui.lastMessage(), u"Trwa synchronizacja baz lub prace administratorskie!\nProszę spróbować za chwilę."_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DT_FUNKCJE"_s), before);
    admin().exec(u"UPDATE USE_MODIFIED SET SWITCHER = 1"_s);
    // The name is not typed again: the refusal must leave it in the box for a second try.
    QTest::mouseClick(panel->bbFunkcjaAdd, Qt::LeftButton);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DT_FUNKCJE"_s), before + 1);
}

TEST_F(RegionalAdmin, AServiceThatCannotAttachIsReportedAndThePanelStillOpens)
{
    // The panel attaches to the service when it is shown, so it is hidden, given the other context
    // and shown again.
    panel->hide();
    ui.clearRecords();
    app::AdminContext wrong = context;
    wrong.Password = u"zle-haslo"_s;
    panel->SetContext(wrong);
    panel->show();
    EXPECT_EQ(ui.messageTexts(), QStringList{u"Nie można połączyć sie z usługa zarządzania użytkownikami :( !"_s});
    // The data module was connected with the right password in SetUp, so the list of users stays
    // open although the service does not.
    EXPECT_TRUE(dm[u"IBTUsers"_s].isActive());
    // The account cannot be made; the users row and the grants still are, and the window closes
    // after telling it, so that "Usuń" reaches what was made.
    const QString login = uniqueLogin("VTNS");
    ui.clearRecords();
    runEditor(panel->bbAddUser, login, u"Haslo1!"_s, u"PRACOWNIK"_s);
    EXPECT_EQ(ui.messageTexts(), QStringList{u"Error by adding new user"_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM USERS WHERE USERNAME = :U"_s, {{u"U"_s, login}}), 1);
    // The server records a role's grant with the role in the relation name column and the user in
    // capitals.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = :U AND RDB$RELATION_NAME = 'PRACOWNIK'"_s,
                    {{u"U"_s, login.toUpper()}}),
              1);
    EXPECT_EQ(accountCount(login), 0);
}

TEST_F(RegionalAdmin, TheMenuCommandShowsThePanelForTheLoggedInAdministrator)
{
    // The menu command takes its data module from this global, so it is set before the panel is
    // asked for.
    data::setDmFib(&dm);
    app::Application& application = app::Application::instance();
    app::SessionState& session = application.session();
    session.settings.AppType = u"BO"_s;
    session.settings.Login = u"SYSDBA"_s;
    session.settings.Password = server.sysdbaPassword;
    session.system.SHORTNRPREFIX = u"QEV"_s;
    data::RegisterAdminPanel();
    // Starts as true so that the check below fails if the dialog script did not run.
    bool fieldsTab = true;
    // Queued before the command, since the script runs while the panel's dialog is open. The cast
    // relies on that dialog being the panel, which the dialogs check after it confirms by name.
    ui.queueDialogScript([&](QDialog& d) {
        auto& shown = static_cast<app::TfmAdminPanel&>(d);
        fieldsTab = shown.PageControl1->isTabVisible(shown.PageControl1->indexOf(shown.tsDeffields));
        return 0;
    });
    data::ShowAdminPanel(session, false);
    EXPECT_EQ(ui.dialogs(), QStringList{u"fmAdminPanel"_s});
    EXPECT_FALSE(fieldsTab); // the chamber "QEV" keeps its user-defined fields out of sight
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    // The application's windows go first, while the data module is still set. Then the global is
    // cleared, because dm ends with this test and the pointer would outlive it.
    application.destroyAll();
    data::setDmFib(nullptr);
}

} // namespace
