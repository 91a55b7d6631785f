#pragma once

#include "app/ConstDB.h"
#include "app/Role.h"
#include "app/Settings.h"

#include "platform/DbSql.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlRecord;

class QDialog;

namespace platform {
class Connection;
class Dataset;
}

namespace app {

// The state of the logged-in user's work that every window reads. The main window owns the
// settings, the rights, the working date and the fees: a session made on the main window's fields
// works on them; a session made without them has storage of its own (before the main window
// exists, and in tests).
class SessionState {
    struct Own {
        ConstIni settings;
        Role role;
        QDate workDate = QDate::currentDate();
        int fees[4] = {0, 0, 0, 0};
    };
    std::unique_ptr<Own> m_own; // first: the references below may refer into it

public:
    SessionState();
    SessionState(ConstIni& settings, Role& role, QDate& workDate, int& feeRelv, int& feeNarv, int& feeEntry,
                 int& feeInsurance);
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    ConstIni& settings;
    ConstDB system;
    Role& role;

    QDate& WorkDate;                               // today at start-up
    QDateTime EmptyDate;                           // 2002-12-31: "no date"
    QString EmptyDateText = QStringLiteral("----------");

    // Fees of the current year; 0 when the fee table has no whole amount for it.
    int& FeeRelv;
    int& FeeNarv;
    int& FeeEntry;
    int& FeeInsurance;
    // The year the fees were read for, and which of them its fee tables hold. A missing fee is 0
    // above: it may leave a box for the clerk, but no figure computed from it is stored.
    int FeesYear = 0;
    bool FeeRelvDefined = false;
    bool FeeNarvDefined = false;
    bool FeeEntryDefined = false;
    bool FeeInsuranceDefined = false;
    bool FeesDefined() const { return FeeRelvDefined && FeeNarvDefined && FeeEntryDefined && FeeInsuranceDefined; }
    bool NextYearFeesLower = false;

    // The national office's connect string: Login "/" Password "@" DataBase.
    QString CentralConnectString;
    // The first and second panels of the main window's status bar.
    QString StatusUser;
    QString StatusChamber;
    // The administration menu item.
    bool AdminPanelEnabled = false;
    bool AdminPanelVisible = true;
    // A session is open (regional: the local connection with the user's role and his datasets).
    bool LoggedIn = false;
    // The ini file the settings were read from and are written back to.
    QString IniPath;

    bool IsNationalOffice() const { return settings.IsNationalOffice(); }
};

// A database as the login needs it: its connection, opened and closed through the data module
// that owns it.
class LoginDatabase {
public:
    virtual ~LoginDatabase() = default;
    // The connection the login sets the parameters of and queries on.
    virtual platform::Connection& connection() = 0;
    // Opens the connection with the parameters set; throws platform::DbError.
    virtual void open();
    // Closes the session's datasets and the connection.
    virtual void close();
};

// The local database; the local data module implements it.
class LocalLoginDatabase : public LoginDatabase {
public:
    // Opens the datasets of the user's work (OpenSessionLocal's datasets); throws on failure.
    virtual void openSessionDatasets(const QString& login) = 0;
    // Closes the datasets of the session (the connection is closed by the caller).
    virtual void closeSessionDatasets() = 0;
    // The system table DT_SYSTEM, open on its first row.
    virtual platform::Dataset& systemTable() = 0;
    // A dataset of the module by name, or nullptr.
    virtual platform::Dataset* dataset(const QString& name);
    void close() override;
};

// The central database; the central data module implements it.
class CentralLoginDatabase : public LoginDatabase {
public:
    // The account and server: "login/password@host[:port]/dbname".
    virtual void setConnectString(const QString& connectString);
    // Opens the central session's datasets (OpenSessionCentral's); throws on failure.
    virtual void openSessionDatasets(const QString& login, const Role& role) = 0;
};

// What the main window does at the steps of a login that touch its controls. Every function may be
// left empty.
struct LoginHooks {
    std::function<void()> enableAllCommands;   // before the rights are read
    std::function<void()> applyRights;         // after they are read
    std::function<void()> advanceSplash;
    std::function<void()> openSessionWindow;   // the main window's part of opening a session
    std::function<void()> requeryMembers;      // the member list's re-query after a login
    std::function<void()> showPasswordWindow;  // the password change, modally
};

// The database modules and the main window register themselves here at start-up (not owned).
void setLocalLoginDatabase(LocalLoginDatabase* db);
LocalLoginDatabase* localLoginDatabase();
void setCentralLoginDatabase(CentralLoginDatabase* db);
CentralLoginDatabase* centralLoginDatabase();
LoginHooks& loginHooks();

// The fee of a table in a year as text (empty when there is none): the fee service of the payments.
using FeeReader = std::function<QString(const QString& table, int year)>;
// The fee service on a connection: "select val from <table> where rok = :ROK".
FeeReader feeReaderOn(platform::Connection& connection);

// A fee as a whole number, written as either back end writes it ("420", "420.0000"): a missing
// or fractional fee is unknown (0) rather than a failure.
int wholeFee(const QString& text);

// Reads the four fees of the year into the session and compares this year's with next year's in
// December (national + insurance fee), else the regional fee. A missing fee counts as 0 and is
// marked as not defined.
void ReadFees(SessionState& session, const FeeReader& fee, const QDate& today);

// "Brak zdefiniowanych składek na rok <year>\nSkontaktuj się z administratorem systemu."
QString MissingFeesMessage(int year);

// The connection parameters of a regional login, composed afresh for every attempt.
QStringList LocalConnectionItems(const QString& login, const QString& password, const QString& roleId = {});
// The local database name: the path alone on "localhost", otherwise server ":" path.
QString LocalDatabaseName(const QString& serverName, const QString& dataBase);

// The regional login: a first connection with the user's name and password reads his role, a
// second one with the role opens the session.
class RegionalLogin {
public:
    RegionalLogin(LocalLoginDatabase& db, SessionState& session, LoginHooks hooks = {});

    // Connects with the parameters set, reads the user's role, disconnects. "sysdba" for the
    // database administrator without a row. Throws when the connection fails.
    QString GetUserRoleLocal(const QString& userName);
    // Reads the user's details and rights, stamps the last login. A failure while reading shows
    // "Blad odczytu uprawnień!"; the rights read so far stay.
    void LoadUserLocal(const QString& roleId);
    // Opens the session's datasets and reads the fees; throws on failure.
    void OpenSessionLocal();
    // Closes the regional session (nothing in the national office).
    void CloseSession();

    // The whole connection: the parameters with login and password, the role, the second
    // connection with the role, the user's rights. Throws when any of it fails; the connection is
    // then closed again and nothing of the session stays open.
    void Connect(const QString& login, const QString& password);

    // The automatic login from the ini file at start-up. On failure "Błąd odczytu bazy danych!" and
    // false; the connection stays closed.
    bool AutoLogin();

    // The date of the user's last password change when it is older than the policy allows; the
    // caller then shows the message and the password-change window.
    std::optional<QDate> PasswordChangeDue(const QString& login);
    // The message about a password too old.
    static QString PasswordTooOldMessage(const QDate& changed, int validityDays);
    // Asks for the password change when it is due: the message, then `showPasswordWindow`.
    void CheckPasswordAge(const QString& login, const std::function<void()>& showPasswordWindow);

    // Reads DT_SYSTEM into the session's system parameters.
    bool LoadSystemParameters();

    void setFeeReader(FeeReader reader) { m_fees = std::move(reader); }
    LocalLoginDatabase& database() { return m_db; }

private:
    void setParams(const QStringList& items);

    LocalLoginDatabase& m_db;
    SessionState& m_session;
    LoginHooks m_hooks;
    FeeReader m_fees;
};

// The national office's automatic login on the central database.
class NationalLogin {
public:
    NationalLogin(CentralLoginDatabase& db, SessionState& session, LoginHooks hooks = {});

    // The connect string from the ini keys when all three are filled; else empty (the module keeps
    // its own settings).
    static QString ConnectString(const ConstIni& settings);

    QString GetUserRoleCentral(const QString& userName, bool open);
    void LoadUserCentral(const QString& roleId);
    void OpenSessionCentral();

    // The whole automatic login. Any failure, also of the connection, shows "Błąd odczytu bazy
    // danych!" and returns false.
    bool AutoLogin();

    void setFeeReader(FeeReader reader) { m_fees = std::move(reader); }

private:
    CentralLoginDatabase& m_db;
    SessionState& m_session;
    LoginHooks m_hooks;
    FeeReader m_fees;
};

inline const QString DatabaseReadErrorText = QStringLiteral("Błąd odczytu bazy danych!");
inline const QString RightsReadErrorText = QStringLiteral("Blad odczytu uprawnień!");
inline const QString AdministratorLoginText = QStringLiteral(
    "Zalogowałeś/zalogowałaś się jako administrator bazy danych.\nZalecane jest utworzenie użytkowników w Panelu Administracyjnym!");

// The rows of a select on the connection's default transaction, every value bound.
std::vector<QSqlRecord> queryRows(platform::Connection& connection, const QString& sql, const platform::SqlParams& params);

// The condition that finds a user's own row of a users table (USERS, users_narv) for the login
// bound as :USERNAME. Both offices' servers take a login in any letter case (Firebird upper-cases
// it, the central accounts are named in lower case), and the editor stores the login as it was
// typed: the row is found as the server finds the account, letter case aside. The tables' unique
// index on the upper-cased name keeps one row per login; should an older database hold two that
// differ only in case, the first made (the lower ID) is the user's, however he types his login,
// and the other is neither read nor written by his session.
QString UserRowCondition(const QString& table);

// " Użytkownik: " + login.
QString UserStatusText(const QString& login);
// The current date and time as the last-login stamp is written.
QString LoginStampText(const QDateTime& now);

} // namespace app

namespace app {

// The login part of the main window's first show: the local database's name, then the automatic
// login from the ini file (regional or national) or the login window, then the system parameters
// and the password age. `hideSplash` is called before the login window is shown and when the
// automatic regional login fails. Returns whether a session is open.
bool StartupLogin(SessionState& session, QDialog* loginWindow, const std::function<void()>& hideSplash);

// The logout: the regional session is closed and the login window shown modally.
void Logout(SessionState& session, QDialog& loginWindow);

// The main window's caption after the login: the title and "  [" chamber "]" in a regional office,
// the title and " - Biuro Krajowe" in the national one.
QString MainWindowCaption(const SessionState& session, const QString& applicationTitle);

} // namespace app
