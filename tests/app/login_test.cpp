// Logins against real servers: the regional two-step login on the private Firebird server (which
// checks passwords), through the login window and automatically; the national automatic login on
// the private PostgreSQL server; the password change on the server and in USERS.
#include "app/Application.h"
#include "app/PasswordChange.h"
#include "app/PlainLocalDatabase.h"
#include "app/Services.h"
#include "app/Passwords.h"
#include "app/Session.h"
#include "app/TfmLogowanie.h"
#include "app/TfmZmianaHasla.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/ScriptedUiService.h"
#include "platform/ShutdownSignals.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace app;

namespace {

// The local database as the login sees it; its session datasets may be made to fail.
class TestLocalDb : public PlainLocalDatabase {
public:
    explicit TestLocalDb(const QString& databaseName) { conn.params().databaseName = databaseName; }
    void openSessionDatasets(const QString& login) override
    {
        if (failSession)
            throw std::runtime_error("datasets");
        PlainLocalDatabase::openSessionDatasets(login);
    }

    platform::Connection& conn = connection();
    bool failSession = false;
};

// A server database with program users made as the user editor makes them: a server account,
// the grants on USERS and ROLES and the SQL role, and a USERS row.
class RegionalLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = testsupport::firebirdServer();
        dbName = testsupport::freshServerDatabase();
        admin.params().databaseName = dbName;
        admin.params().userName = "SYSDBA";
        admin.params().password = server.sysdbaPassword;
        admin.open();
        suffix = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
        session = std::make_unique<SessionState>();
        session->settings.AppType = "BO";
        db = std::make_unique<TestLocalDb>(dbName);
        setLocalLoginDatabase(db.get());
        Application::instance().clearTerminate();
    }
    void TearDown() override
    {
        setLocalLoginDatabase(nullptr);
        loginHooks() = {};
        db->conn.close();
        for (const QString& user : made)
            admin.exec("DROP USER " + user);
        admin.close();
        QCoreApplication::removePostedEvents(nullptr);
    }

    // A server account; with a role also the grants and a USERS row.
    QString makeUser(const QString& base, const QString& password, const QString& role, bool usersRow = true)
    {
        const QString name = (base + suffix).toUpper();
        admin.exec("CREATE OR ALTER USER " + name + " PASSWORD " + platform::quoteSqlString(password));
        made << name;
        admin.exec("GRANT SELECT, UPDATE ON USERS TO " + name);
        admin.exec("GRANT SELECT ON ROLES TO " + name);
        if (!role.isEmpty())
            admin.exec("GRANT " + role + " TO " + name);
        else
            admin.exec("GRANT SELECT ON ROLES_PRIVS TO " + name);
        admin.exec("GRANT SELECT ON DT_SYSTEM TO " + name);
        if (usersRow)
            admin.exec("execute procedure ADDUSER(:U, :P, :N, :S, :R)",
                       {{"U", name}, {"P", Md5Digest(password)}, {"N", "Jan"}, {"S", "Kowalski"}, {"R", role}});
        return name;
    }

    void fill(TfmLogowanie& w, const QString& login, const QString& password)
    {
        w.Login->setText(login);
        w.Password->setText(password);
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
    }

    // The session's user changes his password in the window, the new one typed twice; the message
    // it gives.
    QString changePassword(TfmZmianaHasla& w, const QString& oldPassword, const QString& newPassword)
    {
        ui.clearRecords();
        w.OldPasswd->setText(oldPassword);
        w.NewPasswd->setText(newPassword);
        w.NewPasswd1->setText(newPassword);
        QTest::mouseClick(w.bbOk, Qt::LeftButton);
        return ui.lastMessage();
    }
    QString changePassword(const QString& oldPassword, const QString& newPassword)
    {
        TfmZmianaHasla w(*session);
        w.show();
        return changePassword(w, oldPassword, newPassword);
    }

    testsupport::FirebirdServer server;
    QString dbName;
    QString suffix;
    platform::Connection admin{"admin"};
    QStringList made;
    std::unique_ptr<SessionState> session;
    std::unique_ptr<TestLocalDb> db;
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard{ui};
};

const QString LoginProblem = "Problemy z zalogowniem się do CBD!\nWpisz ponownie poprawny login i hasło.";

} // namespace

TEST_F(RegionalLoginTest, WrongThenRightPasswordInOneShowingOfTheWindow)
{
    const QString jan = makeUser("jan", "Dobre-haslo1", "PRACOWNIK");
    int requeries = 0;
    loginHooks().requeryMembers = [&] { ++requeries; };
    TfmLogowanie w(*session);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Logowanie do systemu VOSTRIN");

    fill(w, jan, "zle");
    EXPECT_EQ(ui.lastMessage(), LoginProblem);
    EXPECT_TRUE(w.isVisible()) << "the window stays for another try";
    EXPECT_EQ(w.Login->text(), jan) << "the typed texts stay";
    EXPECT_FALSE(db->conn.isOpen());
    EXPECT_FALSE(session->LoggedIn);

    fill(w, jan, "Dobre-haslo1");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(session->LoggedIn);
    EXPECT_TRUE(db->conn.isOpen());
    EXPECT_EQ(db->conn.params().role, "PRACOWNIK");
    EXPECT_EQ(db->conn.params().password, "Dobre-haslo1") << "the latest attempt's password";
    EXPECT_EQ(session->settings.Login, jan);
    EXPECT_EQ(session->role.RoleId, "PRACOWNIK");
    EXPECT_TRUE(session->role.HasPrivilege("DANE_E"));
    EXPECT_FALSE(session->role.HasPrivilege("WPLATY_E"));
    EXPECT_EQ(session->role.AllRights, 0);
    EXPECT_TRUE(session->StatusUser.startsWith(" Użytkownik: " + jan + " - Jan Kowalski - Ostatnio zalogowany: "));
    EXPECT_EQ(session->system.FULLCOMPANYNAME, "Okręgowa Izba Inżynierów Budownictwa QEV");
    EXPECT_EQ(session->system.PASSWORD_VALIDITY, 90);
    EXPECT_EQ(session->FeeRelv, 400);
    EXPECT_EQ(requeries, 1);
    EXPECT_FALSE(admin.queryValue("select LAST_LOGIN from USERS where USERNAME = :U", {{"U", jan}}).isNull());
    EXPECT_EQ(ui.messageTexts(), QStringList{LoginProblem});
}

// A signal while the login window is open, or while the box that greets the database's administrator
// is up in front of it (inside the login's wait cursor): the window closes at once, as every dialog
// does on a signal, and the shutdown follows.
TEST_F(RegionalLoginTest, ASignalEndsTheProgramWhileTheLoginWindowOrItsBoxIsOpen)
{
    platform::QtUiService real;
    platform::ScopedUiService realGuard(real);
    for (const bool box : {false, true}) {
        SCOPED_TRACE(box ? "the administrator's box" : "the login window");
        QStringList order;
        QElapsedTimer sinceSignal;
        platform::ShutdownSignals shutdown([&order] { order << "shutdown"; });
        TfmLogowanie w(*session);
        // Once the window, or the box in front of it, is up: the signal.
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            const bool up = box ? qobject_cast<QMessageBox*>(modal) != nullptr : modal == &w;
            if (up && !sinceSignal.isValid()) {
                sinceSignal.start();
                std::raise(SIGTERM);
            }
        });
        watch.start();
        if (box)
            QTimer::singleShot(0, &w, [&] {
                w.Login->setText("SYSDBA");
                w.Password->setText(server.sysdbaPassword);
                w.BitBtn1->click();
            });
        // Should nothing close them, the test ends all the same.
        QTimer::singleShot(8000, &w, [] {
            while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->done(QDialog::Rejected);
        });
        const int result = platform::ui().execDialog(w);
        order << QStringLiteral("window closed %1").arg(result);
        QElapsedTimer wait;
        wait.start();
        while (!order.contains("shutdown") && wait.elapsed() < 9000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(sinceSignal.isValid());
        EXPECT_LT(sinceSignal.elapsed(), 2000) << "the signal was not acted on at once";
        // After the box the login completes; the window alone closes as cancelled.
        EXPECT_EQ(order.join('|'), box ? "window closed 1|shutdown" : "window closed 0|shutdown");
        EXPECT_EQ(session->LoggedIn, box);
        db->conn.close();
        session->LoggedIn = false;
    }
}

TEST_F(RegionalLoginTest, EmptyFieldsAndNamesTheServerRefuses)
{
    TfmLogowanie w(*session);
    w.show();
    fill(w, "", "x");
    EXPECT_EQ(ui.lastMessage(), "Nie podano nazwy użytkownika!");
    fill(w, "jan", "");
    EXPECT_EQ(ui.lastMessage(), "Nie podano hasła!");
    const int users = admin.queryValue("select count(*) from USERS").toInt();
    for (const QString& login : {QString("x' or '1'='1"), QString("jan kowalski"), QString("O'Neill")}) {
        ui.clearRecords();
        fill(w, login, "x' or '1'='1");
        EXPECT_EQ(ui.lastMessage(), LoginProblem) << login.toStdString();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(db->conn.isOpen());
    }
    EXPECT_EQ(admin.queryValue("select count(*) from USERS").toInt(), users);
    EXPECT_FALSE(session->LoggedIn);
}

TEST_F(RegionalLoginTest, UserWithoutUsersRowLogsInWithoutRoleAndIsNeverAskedToChange)
{
    const QString ola = makeUser("ola", "Haslo-ola1", QString(), false);
    int passwordWindows = 0;
    loginHooks().showPasswordWindow = [&] { ++passwordWindows; };
    TfmLogowanie w(*session);
    w.show();
    fill(w, ola, "Haslo-ola1");
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(session->role.RoleId.isEmpty());
    EXPECT_TRUE(db->conn.params().role.isEmpty()) << "no sql_role_name without a role";
    EXPECT_EQ(session->StatusUser, " Użytkownik: " + ola);
    EXPECT_EQ(session->role.PrivilegeCount(), 0);
    EXPECT_EQ(passwordWindows, 0);
    // Without a role the account may not read the session's tables: that is reported, and the
    // login completes.
    EXPECT_EQ(ui.messageTexts(), QStringList{"Błąd odczytu bazy danych!"});
}

TEST_F(RegionalLoginTest, AutomaticLoginAndPasswordAge)
{
    const QString jan = makeUser("auto", "Auto-haslo1", "ODCZYT");
    admin.exec("update DT_SYSTEM set PASSWORD_VALIDITY = 30");
    session->settings.Login = jan;
    session->settings.Password = "Auto-haslo1";
    int splash = 0;
    RegionalLogin login(*db, *session, LoginHooks{{}, {}, [&] { ++splash; }, {}, {}, {}});
    ASSERT_TRUE(login.AutoLogin()) << ui.lastMessage().toStdString();
    EXPECT_EQ(splash, 2);
    EXPECT_TRUE(login.LoadSystemParameters());
    EXPECT_EQ(session->system.PASSWORD_VALIDITY, 30);

    // Whole days from the change to today's midnight, fractions cut off.
    session->WorkDate = QDate(2026, 3, 31);
    struct Case {
        QDateTime changed;
        bool due;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 2, 28), QTime(0, 0)), true},   // 31 days
        {QDateTime(QDate(2026, 2, 28), QTime(10, 0)), false}, // 30 days and a fraction
        {QDateTime(QDate(2026, 3, 1), QTime(0, 0)), false},   // 30 days
        {QDateTime(), true},                                  // never changed
    };
    for (const Case& c : cases) {
        admin.exec("update USERS set PASSWORD_CHANGED = :C where USERNAME = :U", {{"C", c.changed}, {"U", jan}});
        ui.clearRecords();
        int windows = 0;
        login.CheckPasswordAge(jan, [&] { ++windows; });
        EXPECT_EQ(windows, c.due ? 1 : 0) << c.changed.toString().toStdString();
        if (c.due && c.changed.isValid()) {
            EXPECT_EQ(ui.lastMessage(), "Twoja ostatnia zmiana hasła miała miejsce w dniu: 2026-02-28. To więcej niż 30 dni temu. "
                                        "Musisz je teraz zmienić.");
        }
    }
}

TEST_F(RegionalLoginTest, FailuresLeaveNoHalfOpenSession)
{
    const QString jan = makeUser("fail", "Fail-haslo1", "PRACOWNIK");
    session->settings.Login = jan;
    session->settings.Password = "zle";
    RegionalLogin wrong(*db, *session);
    EXPECT_FALSE(wrong.AutoLogin());
    EXPECT_EQ(ui.lastMessage(), "Błąd odczytu bazy danych!");
    EXPECT_FALSE(db->conn.isOpen());

    // The server down (nothing listens on the port).
    TestLocalDb down(QString(dbName).replace(server.address, "127.0.0.1/1"));
    session->settings.Password = "Fail-haslo1";
    RegionalLogin unreachable(down, *session);
    ui.clearRecords();
    EXPECT_FALSE(unreachable.AutoLogin());
    EXPECT_EQ(ui.messageTexts(), QStringList{"Błąd odczytu bazy danych!"});
    EXPECT_FALSE(down.conn.isOpen());

    // The datasets fail after a good connection: the automatic login reports it and closes.
    db->failSession = true;
    RegionalLogin datasets(*db, *session);
    ui.clearRecords();
    EXPECT_FALSE(datasets.AutoLogin());
    EXPECT_EQ(ui.lastMessage(), "Błąd odczytu bazy danych!");
    EXPECT_FALSE(db->conn.isOpen());
    EXPECT_FALSE(session->LoggedIn);

    // In the login window the same failure is reported and the login goes on.
    TfmLogowanie w(*session);
    w.show();
    ui.clearRecords();
    fill(w, jan, "Fail-haslo1");
    EXPECT_EQ(ui.messageTexts(), QStringList{"Błąd odczytu bazy danych!"});
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(RegionalLoginTest, SystemTableMissingAColumnEndsTheProgramInOrder)
{
    const QString jan = makeUser("dts", "Dts-haslo1", "PRACOWNIK");
    admin.exec("ALTER TABLE DT_SYSTEM DROP BANK_OK");
    TfmLogowanie w(*session);
    w.show();
    fill(w, jan, "Dts-haslo1");
    EXPECT_EQ(ui.lastMessage(), "Błąd odczytu tabeli systemowej - DT_SYSTEM");
    EXPECT_TRUE(Application::instance().terminateRequested());
    EXPECT_EQ(session->system.FULLCOMPANYNAME, "Okręgowa Izba Inżynierów Budownictwa QEV") << "read before the failure";
}

TEST_F(RegionalLoginTest, PasswordChangeOnTheServerThenTheDigest)
{
    const QString jan = makeUser("zmiana", "Stare-haslo1", "PRACOWNIK");
    TfmLogowanie login(*session);
    login.show();
    fill(login, jan, "Stare-haslo1");
    ASSERT_TRUE(session->LoggedIn) << ui.lastMessage().toStdString();
    session->WorkDate = QDate(2026, 5, 4);

    TfmZmianaHasla w(*session);
    w.show();
    const auto change = [&](const QString& oldPassword, const QString& newPassword) {
        return changePassword(w, oldPassword, newPassword);
    };
    EXPECT_EQ(change("zle", "Nowe-haslo2"), "Błędne stare hasło!");
    EXPECT_EQ(change("Stare-haslo1", "Krotk1"), "Nowe hasło powinno składać się przynajmniej z 8 znaków.");
    EXPECT_TRUE(w.isVisible());

    // The server refuses when the password it holds is not the one the session knows: nothing of
    // the change is stored.
    admin.exec("ALTER USER " + jan + " PASSWORD 'Inne-haslo9'");
    const QVariant digestBefore = admin.queryValue("select PASSWD from USERS where USERNAME = :U", {{"U", jan}});
    EXPECT_FALSE(change("Stare-haslo1", "Nowe'haslo2").isEmpty());
    EXPECT_EQ(admin.queryValue("select PASSWD from USERS where USERNAME = :U", {{"U", jan}}), digestBefore);
    EXPECT_EQ(session->settings.Password, "Stare-haslo1");
    admin.exec("ALTER USER " + jan + " PASSWORD 'Stare-haslo1'");

    EXPECT_EQ(change("Stare-haslo1", "Nowe'haslo2"), "Hasło zostało pomyślnie zmienione.");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(session->settings.Password, "Nowe'haslo2");
    EXPECT_EQ(admin.queryValue("select PASSWD from USERS where USERNAME = :U", {{"U", jan}}).toString(), Md5Digest("Nowe'haslo2"));
    EXPECT_EQ(admin.queryValue("select PASSWORD_CHANGED from USERS where USERNAME = :U", {{"U", jan}}).toDate(), QDate(2026, 5, 4));

    // The server now takes the new password and refuses the old one.
    platform::Connection check("check");
    check.params().databaseName = dbName;
    check.params().userName = jan;
    check.params().password = "Stare-haslo1";
    EXPECT_THROW(check.open(), platform::DbError);
    check.params().password = "Nowe'haslo2";
    EXPECT_NO_THROW(check.open());
}

// Every user may update USERS, and the database keeps him to his own row's login stamp and password:
// a read-only user whose login is stored in small letters logs in, is stamped and changes his
// password; on his own connection he sets no role and touches no other user's row, and a clerk
// whose role may write every table adds and removes no user. The administrator (SYSDBA, or a user
// with the role "sysdba") changes anything.
TEST_F(RegionalLoginTest, AUsersOwnConnectionChangesOnlyItsOwnLoginStampAndPassword)
{
    const QString reader = makeUser("czyt", "Czyt-haslo1", "ODCZYT");
    const QString clerk = makeUser("prac", "Prac-haslo1", "PRACOWNIK");
    const QString typed = reader.toLower();
    admin.exec("update USERS set USERNAME = :L, LAST_LOGIN = NULL where USERNAME = :U", {{"L", typed}, {"U", reader}});
    const auto row = [&](const QString& user, const char* column) {
        return admin.queryValue(QStringLiteral("select %1 from USERS where upper(USERNAME) = :U").arg(QLatin1String(column)),
                                {{"U", user}});
    };

    TfmLogowanie login(*session);
    login.show();
    fill(login, typed, "Czyt-haslo1");
    ASSERT_TRUE(session->LoggedIn) << ui.lastMessage().toStdString();
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join('\n').toStdString();
    EXPECT_TRUE(session->role.HasPrivilege("DANE_R")) << "the privileges are read after the stamp";
    EXPECT_FALSE(row(reader, "LAST_LOGIN").isNull());
    session->WorkDate = QDate(2026, 5, 4);
    EXPECT_EQ(changePassword("Czyt-haslo1", "Nowe-haslo2"), "Hasło zostało pomyślnie zmienione.");
    EXPECT_EQ(row(reader, "PASSWD").toString(), Md5Digest("Nowe-haslo2"));

    // What the database refuses, each named in its refusal.
    const QString clerkDigest = row(clerk, "PASSWD").toString();
    platform::Connection clerkLink("clerk");
    clerkLink.params().databaseName = dbName;
    clerkLink.params().userName = clerk;
    clerkLink.params().password = "Prac-haslo1";
    clerkLink.params().role = "PRACOWNIK";
    clerkLink.open();
    struct Refused {
        platform::Connection* link;
        QString sql;
        QString named;
    };
    const Refused refused[] = {
        {&db->conn, "update USERS set DROLE = 'sysdba' where USERNAME = '" + typed + "'", "DROLE"},
        {&db->conn, "update USERS set NAME = 'Ala', LAST_LOGIN = CURRENT_TIMESTAMP where USERNAME = '" + typed + "'", "NAME"},
        {&db->conn, "update USERS set PASSWD = 'x', DROLE = 'sysdba' where USERNAME = '" + clerk + "'", clerk},
        {&db->conn, "update USERS set LAST_LOGIN = CURRENT_TIMESTAMP", "innego użytkownika"},
        {&clerkLink, "delete from USERS where USERNAME = '" + clerk + "'", clerk},
        {&clerkLink, "insert into USERS (USERNAME, DROLE) values ('" + clerk + "X', 'sysdba')", clerk + "X"},
    };
    for (const Refused& r : refused) {
        try {
            r.link->exec(r.sql);
            ADD_FAILURE() << "not refused: " << r.sql.toStdString();
        } catch (const platform::DbError& e) {
            EXPECT_TRUE((e.info().ibMessage + e.message()).contains(r.named))
                << r.sql.toStdString() << ": " << e.info().ibMessage.toStdString();
        }
    }
    EXPECT_EQ(row(reader, "DROLE").toString(), "ODCZYT");
    EXPECT_EQ(row(reader, "NAME").toString(), "Jan");
    EXPECT_EQ(row(clerk, "PASSWD").toString(), clerkDigest);
    EXPECT_EQ(row(clerk, "DROLE").toString(), "PRACOWNIK");
    EXPECT_EQ(admin.queryValue("select count(*) from USERS where upper(USERNAME) starting with :U", {{"U", clerk}}).toInt(), 1);

    // A user the database's administrator gave the role "sysdba" changes anyone's row.
    const QString chief = makeUser("szef", "Szef-haslo1", QString());
    admin.exec("update USERS set DROLE = 'sysdba' where USERNAME = :U", {{"U", chief}});
    platform::Connection chiefLink("chief");
    chiefLink.params().databaseName = dbName;
    chiefLink.params().userName = chief;
    chiefLink.params().password = "Szef-haslo1";
    chiefLink.open();
    chiefLink.exec("update USERS set DROLE = 'KSIEGOWOSC', PASSWD = 'abc', NAME = 'Ewa' where USERNAME = :U", {{"U", clerk}});
    EXPECT_EQ(row(clerk, "DROLE").toString(), "KSIEGOWOSC");
    EXPECT_EQ(row(clerk, "NAME").toString(), "Ewa");
}

// The server takes a login in any letter case, and so does every look-up of the user's row: a
// user whose login the editor stored in small letters and who types it in capitals reads his
// role, is stamped, is asked about his password's age and stores the new password's digest. Two
// rows that differ only in case (an older database without the unique index on the upper-cased
// name) give the login the first made, however it is typed: the other is neither read nor written.
TEST_F(RegionalLoginTest, ALoginTypedInAnotherCaseFindsItsOwnRow)
{
    const QString typed = makeUser("wielkie", "Wiel-haslo1", "ODCZYT"); // upper case, as the server names it
    const QString stored = typed.toLower();
    admin.exec("update USERS set USERNAME = :L, LAST_LOGIN = NULL, PASSWORD_CHANGED = NULL where USERNAME = :U",
               {{"L", stored}, {"U", typed}});
    admin.exec("update DT_SYSTEM set PASSWORD_VALIDITY = 30");
    // A second row of the same login in mixed case, made after it, with the administrator's role.
    admin.exec("DROP INDEX USERS_USERNAME_UP");
    const QString mixed = typed.left(1) + typed.mid(1).toLower();
    admin.exec("insert into USERS (ID, USERNAME, NAME, SURNAME, DROLE) "
               "values ((select max(ID) + 1 from USERS), :U, 'Obcy', 'Wiersz', 'sysdba')",
               {{"U", mixed}});
    const auto column = [&](const QString& user, const char* name) {
        return admin.queryValue(QStringLiteral("select %1 from USERS where USERNAME = :U").arg(QLatin1String(name)),
                                {{"U", user}});
    };

    for (const QString& login : {typed, mixed}) {
        SCOPED_TRACE(login.toStdString());
        ui.clearRecords();
        int passwordWindows = 0;
        loginHooks().showPasswordWindow = [&] { ++passwordWindows; };
        TfmLogowanie w(*session);
        w.show();
        fill(w, login, "Wiel-haslo1");
        ASSERT_TRUE(session->LoggedIn) << ui.messageTexts().join('\n').toStdString();
        EXPECT_EQ(session->role.RoleId, "ODCZYT");
        EXPECT_EQ(session->role.AllRights, 0);
        EXPECT_TRUE(session->role.HasPrivilege("DANE_R"));
        EXPECT_EQ(session->StatusUser.section(" - ", 1, 1), "Jan Kowalski");
        EXPECT_EQ(passwordWindows, 1) << "a password never changed is too old";
        EXPECT_FALSE(column(stored, "LAST_LOGIN").isNull());
        EXPECT_TRUE(column(mixed, "LAST_LOGIN").isNull());
        loginHooks() = {};
    }
    EXPECT_EQ(session->settings.Login, mixed);

    session->WorkDate = QDate(2026, 5, 4);
    EXPECT_EQ(changePassword("Wiel-haslo1", "Nowe-haslo2"), "Hasło zostało pomyślnie zmienione.");
    EXPECT_EQ(column(stored, "PASSWD").toString(), Md5Digest("Nowe-haslo2"));
    EXPECT_EQ(column(stored, "PASSWORD_CHANGED").toDate(), QDate(2026, 5, 4));
    EXPECT_TRUE(column(mixed, "PASSWD").isNull());
    EXPECT_TRUE(column(mixed, "PASSWORD_CHANGED").isNull());
    RegionalLogin login(*db, *session);
    EXPECT_FALSE(login.PasswordChangeDue(typed)) << "the change is read back from the same row";
}

TEST_F(RegionalLoginTest, FirstShowLogsInAutomaticallyOrThroughTheWindowAndLogoutOffersItAgain)
{
    const QString jan = makeUser("start", "Start-haslo1", "PRACOWNIK");
    const QString hostAndPort = server.address; // "127.0.0.1/port"
    session->settings.ServerName = hostAndPort;
    session->settings.DataBase = QString(dbName).mid(hostAndPort.size() + 1);
    session->settings.AutoLogin = 1;
    session->settings.Login = jan;
    session->settings.Password = "Start-haslo1";
    int hidden = 0;
    TfmLogowanie window(*session);

    EXPECT_TRUE(StartupLogin(*session, &window, [&] { ++hidden; }));
    EXPECT_EQ(db->conn.params().databaseName, dbName) << "server, ':' and path";
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(ui.dialogs().isEmpty());
    EXPECT_EQ(session->StatusChamber, "Okręgowa Izba Inżynierów Budownictwa QEV");
    EXPECT_EQ(MainWindowCaption(*session, "VOSTRIN"), "VOSTRIN  [Okręgowa Izba Inżynierów Budownictwa QEV]");

    // The logout closes the session and offers the login window, where another user logs in.
    ui.queueDialogScript([&](QDialog&) {
        EXPECT_FALSE(db->conn.isOpen());
        fill(window, jan, "Start-haslo1");
        return window.result();
    });
    Logout(*session, window);
    EXPECT_EQ(ui.dialogs(), QStringList{"fmLogowanie"});
    EXPECT_TRUE(session->LoggedIn);
    EXPECT_TRUE(db->conn.isOpen());

    // Without automatic login the splash goes and the window asks; a failed automatic login
    // removes the splash and reports.
    db->conn.close();
    session->settings.AutoLogin = 0;
    ui.queueDialogScript([&](QDialog&) {
        fill(window, jan, "Start-haslo1");
        return window.result();
    });
    EXPECT_TRUE(StartupLogin(*session, &window, [&] { ++hidden; }));
    EXPECT_EQ(hidden, 1);
    session->settings.AutoLogin = 1;
    session->settings.Password = "zle";
    db->conn.close();
    ui.clearRecords();
    EXPECT_FALSE(StartupLogin(*session, &window, [&] { ++hidden; }));
    EXPECT_EQ(hidden, 2);
    EXPECT_EQ(ui.messageTexts(), QStringList{"Błąd odczytu bazy danych!"});
    EXPECT_TRUE(ui.dialogs().isEmpty()) << "no login window after a failed automatic login";
}

TEST_F(RegionalLoginTest, WriteGuardAndStatementsOnTheActiveBackEnd)
{
    const QString jan = makeUser("guard", "Guard-haslo1", "PRACOWNIK");
    session->settings.Login = jan;
    session->settings.Password = "Guard-haslo1";
    ASSERT_TRUE(RegionalLogin(*db, *session).AutoLogin());
    Application::instance().session().settings.AppType = "BO";

    struct Case {
        const char* sql;
        bool allowed;
    };
    const Case cases[] = {
        {"update USE_MODIFIED set SWITCHER = 0", false},
        {"update USE_MODIFIED set SWITCHER = 2", true},
        {"delete from USE_MODIFIED", false},
    };
    for (const Case& c : cases) {
        admin.exec(c.sql);
        EXPECT_EQ(IsWriteAllowed(), c.allowed) << c.sql;
    }
    admin.exec("insert into USE_MODIFIED (SWITCHER) values (1)");

    using platform::SqlStatement;
    // The values go in bound: a name with a quote is found and stored as it is.
    ExecSqlActive(SqlStatement::text("update ROLES set ROLE_NAME = ").bind("Prac'ownik").append(" where ROLE_ID = ").bind("PRACOWNIK"));
    EXPECT_EQ(QueryValueActive(SqlStatement::text("select ROLE_ID, ROLE_NAME from ROLES where ROLE_ID = ").bind("PRACOWNIK"), 1),
              "Prac'ownik");
    EXPECT_EQ(QueryValueActive(SqlStatement::text("select NAME from USERS where USERNAME = ").bind("x' or '1'='1"), 0), "");
    EXPECT_THROW(ExecSqlActive(SqlStatement::text("update NIE_MA set X = 1")), platform::DbError);
}

// ---------------------------------------------------------------------------------------------
// National office

namespace {

class TestCentralDb : public CentralLoginDatabase {
public:
    platform::Connection& connection() override { return conn; }
    void openSessionDatasets(const QString&, const Role&) override { ++sessions; }
    platform::Connection conn{"dbBud"};
    int sessions = 0;
};

} // namespace

TEST(NationalLogin, AutomaticLoginOnTheCentralDatabase)
{
    const auto pg = testsupport::postgresServer();
    const QString dbName = testsupport::freshCentralDatabase();
    const QString address = pg.host + ":" + QString::number(pg.port) + "/" + dbName;
    const QString login = "anna" + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    {
        platform::Connection owner("owner");
        owner.params().setConnectString(pg.user + "/" + pg.password + "@" + address);
        owner.open();
        owner.queryValue("select sys.adduser(:U, :H, :P, 'Anna', 'Nowak', 'admin')",
                         {{"U", login}, {"H", Md5Digest("Haslo-anny1")}, {"P", "Haslo-anny1"}});
        owner.queryValue("select sys.grantnecessaryprivs(:U)", {{"U", login}});
        owner.close();
    }
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    SessionState session;
    session.settings.AppType = "BK";
    session.settings.Login = login;
    session.settings.Password = "Haslo-anny1";
    session.settings.DataBase = address;
    TestCentralDb db;

    NationalLogin national(db, session);
    ASSERT_TRUE(national.AutoLogin()) << ui.lastMessage().toStdString();
    // A new central database holds no fees: the login says so and the session opens.
    EXPECT_TRUE(ui.messageTexts().contains(MissingFeesMessage(QDate::currentDate().year())))
        << ui.messageTexts().join('|').toStdString();
    EXPECT_TRUE(session.LoggedIn);
    EXPECT_EQ(session.CentralConnectString, login + "/Haslo-anny1@" + address);
    EXPECT_EQ(session.role.RoleId, "admin");
    EXPECT_TRUE(session.role.HasPrivilege("DANE_R"));
    EXPECT_TRUE(session.AdminPanelVisible);
    EXPECT_EQ(session.system.PASSWORD_MIN_LENGTH, 8);
    EXPECT_EQ(session.system.PASSWD_SPECIAL_CHARS, "!@#$%^&*");
    EXPECT_TRUE(session.system.FULLCOMPANYNAME.isEmpty()) << "only the policy is read";
    EXPECT_EQ(db.sessions, 1);
    EXPECT_FALSE(db.conn.queryValue("select last_login from users_narv where username = :U", {{"U", login}}).isNull());

    // An administrator changes his password through the account function: the server role's
    // password and the digest together.
    setCentralLoginDatabase(&db);
    session.WorkDate = QDate::currentDate();
    TfmZmianaHasla w(session);
    w.show();
    w.OldPasswd->setText("Haslo-anny1");
    w.NewPasswd->setText("Nowe-anny2");
    w.NewPasswd1->setText("Nowe-anny2");
    QTest::mouseClick(w.bbOk, Qt::LeftButton);
    setCentralLoginDatabase(nullptr);
    EXPECT_EQ(ui.lastMessage(), "Hasło zostało pomyślnie zmienione.");
    EXPECT_EQ(session.settings.Password, "Nowe-anny2");
    EXPECT_EQ(db.conn.queryValue("select passwd from users_narv where username = :U", {{"U", login}}).toString(),
              Md5Digest("Nowe-anny2"));
    EXPECT_EQ(db.conn.queryValue("select drole from users_narv where username = :U", {{"U", login}}).toString(), "admin");
    db.conn.close();
    {
        platform::Connection again("again");
        again.params().setConnectString(login + "/Nowe-anny2@" + address);
        EXPECT_NO_THROW(again.open());
    }
    session.settings.Password = "Haslo-anny1";

    // A user without administrator rights on the server changes her own password as well; only
    // her own account changes. Her login was typed in the editor with a capital, and the server
    // names her account in small letters: her row is found all the same.
    const QString olaStored = "Ola" + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    const QString ola = olaStored.toLower();
    {
        platform::Connection owner("owner2");
        owner.params().setConnectString(pg.user + "/" + pg.password + "@" + address);
        owner.open();
        owner.queryValue("select sys.adduser(:U, :H, :P, 'Ola', 'Lis', 'admin')",
                         {{"U", olaStored}, {"H", Md5Digest("Haslo-oli1")}, {"P", "Haslo-oli1"}});
        owner.close();
    }
    SessionState olaSession;
    olaSession.settings = session.settings;
    olaSession.settings.Login = ola;
    olaSession.settings.Password = "Haslo-oli1";
    TestCentralDb olaDb;
    NationalLogin olaLogin(olaDb, olaSession);
    ASSERT_TRUE(olaLogin.AutoLogin()) << ui.lastMessage().toStdString();
    EXPECT_EQ(olaSession.role.RoleId, "admin");
    EXPECT_FALSE(olaDb.conn.queryValue("select last_login from users_narv where username = :U", {{"U", olaStored}}).isNull());
    EXPECT_THROW(olaDb.conn.queryValue("select sys.modifyuser(:U, 'x', 'Obce-haslo1', 'A', 'N', 'admin', '1')",
                                       {{"U", login}}),
                 platform::DbError)
        << "another user's account stays out of reach";
    setCentralLoginDatabase(&olaDb);
    olaSession.WorkDate = QDate::currentDate();
    {
        TfmZmianaHasla olaWindow(olaSession);
        olaWindow.show();
        olaWindow.OldPasswd->setText("Haslo-oli1");
        olaWindow.NewPasswd->setText("Nowe-oli2");
        olaWindow.NewPasswd1->setText("Nowe-oli2");
        QTest::mouseClick(olaWindow.bbOk, Qt::LeftButton);
    }
    setCentralLoginDatabase(nullptr);
    EXPECT_EQ(ui.lastMessage(), "Hasło zostało pomyślnie zmienione.");
    olaDb.conn.close();
    {
        platform::Connection again("again2");
        again.params().setConnectString(ola + "/Nowe-oli2@" + address);
        EXPECT_NO_THROW(again.open());
        EXPECT_EQ(again.queryValue("select passwd from users_narv where username = :U", {{"U", olaStored}}).toString(),
                  Md5Digest("Nowe-oli2"));
    }

    // A wrong password is caught like the regional failure.
    SessionState other;
    other.settings = session.settings;
    other.settings.Password = "zle";
    TestCentralDb db2;
    NationalLogin wrong(db2, other);
    ui.clearRecords();
    EXPECT_FALSE(wrong.AutoLogin());
    EXPECT_EQ(ui.messageTexts(), QStringList{"Błąd odczytu bazy danych!"});
    EXPECT_FALSE(db2.conn.isOpen());
    EXPECT_FALSE(other.LoggedIn);
}

TEST(Fees, MissingOrFractionalFeesDoNotFailTheSession)
{
    struct Case {
        QMap<QString, QString> fees; // "table year" -> text
        QDate today;
        int relv;
        bool nextLower;
    };
    const auto key = [](const char* t, int y) { return QString::fromLatin1(t) + ' ' + QString::number(y); };
    const Case cases[] = {
        {{{key("skladki_relv", 2026), "400"}, {key("skladki_relv", 2027), "380"}}, QDate(2026, 6, 1), 400, true},
        {{{key("skladki_relv", 2026), "400.50"}, {key("skladki_relv", 2027), "400"}}, QDate(2026, 6, 1), 0, true},
        // a NUMERIC column of the central database: the amount, not its text, counts
        {{{key("skladki_relv", 2026), "420.0000"}, {key("skladki_relv", 2027), "400.0000"}}, QDate(2026, 6, 1), 420, true},
        {{{key("skladki_relv", 2026), "420,00"}}, QDate(2026, 6, 1), 420, false},
        {{{key("skladki_relv", 2026), "czterysta"}}, QDate(2026, 6, 1), 0, false},
        {{{key("skladki_relv", 2026), "400"}}, QDate(2026, 6, 1), 400, false}, // next year unknown
        {{}, QDate(2026, 6, 1), 0, false},
        {{{key("skladki_narv", 2026), "120"}, {key("skladki_ubezp", 2026), "130"}, {key("skladki_narv", 2027), "120"},
          {key("skladki_ubezp", 2027), "129.99"}},
         QDate(2026, 12, 1), 0, true},
        {{{key("skladki_narv", 2026), "120"}, {key("skladki_ubezp", 2026), "130"}}, QDate(2026, 12, 1), 0, false},
    };
    for (const Case& c : cases) {
        SessionState s;
        s.NextYearFeesLower = !c.nextLower;
        QMap<QString, int> reads;
        ReadFees(
            s,
            [&](const QString& t, int y) {
                ++reads[t + ' ' + QString::number(y)];
                return c.fees.value(t + ' ' + QString::number(y));
            },
            c.today);
        // Each fee is asked of the database once.
        for (auto it = reads.cbegin(); it != reads.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
        EXPECT_EQ(s.FeeRelv, c.relv);
        // Only a whole amount read counts as defined: a missing or fractional fee is no 0 to compute with.
        EXPECT_EQ(s.FeeRelvDefined, c.relv != 0);
        EXPECT_EQ(s.FeesYear, c.today.year());
        EXPECT_EQ(s.NextYearFeesLower, c.nextLower) << c.today.toString().toStdString();
    }
}
