/*
 * Logs a user in to the regional or the national database and fills the session's role, fees and
 * status texts. StartupLogin picks the way from the settings: RegionalLogin connects twice, first
 * to read the role and then with it, while NationalLogin goes on using the connection on which it
 * read the role. Both then load the user's row and privileges, let the hooks adjust the windows,
 * and open the datasets and read the fees. LoggedIn becomes true near the end of that sequence and
 * carries the outcome to StartupLogin's caller. The database modules are plain pointers set from
 * outside and may be null.
 */
#include "app/Session.h"

#include "app/Application.h"
#include "app/TextHelpers.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
#include "platform/LocalClock.h"
#include "platform/Money.h"
#include "platform/UiService.h"

#include <QSqlRecord>

#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace app {

// The rows of a select, every value bound.
std::vector<QSqlRecord> queryRows(platform::Connection& connection, const QString& sql, const platform::SqlParams& params)
{
    // The whole result is copied out before returning, so the query is finished when the caller
    // runs its next statement on the same connection.
    std::vector<QSqlRecord> rows;
    for (platform::Query query(connection.defaultTransaction(), sql, params); query.next();)
        rows.push_back(query.record());
    return rows;
}

namespace {

QString timestampText(const QVariant& value)
{
    if (value.isNull())
        return {};
    const QDateTime t = value.toDateTime();
    // A value that cannot be read as a date and time is shown as its own text instead of being
    // dropped.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : value.toString();
}

bool isAdministratorRole(const QString& roleId)
{
    return roleId == QLatin1String("sysdba") || roleId == QLatin1String("SYSDBA");
}

// Clears the old privileges before anything is read for the new user, so a failed read cannot
// leave him with those of the user before. The role id "sysdba" sets AllRights to 1, "admin" sets
// it to 0.
void resetRole(Role& role, const QString& roleId)
{
    role.RoleId = roleId;
    role.Privileges.clear();
    role.AllRights = isAdministratorRole(roleId) ? 1 : 0;
}

void addPrivileges(Role& role, const std::vector<QSqlRecord>& rows)
{
    for (const QSqlRecord& row : rows) {
        const QString priv = row.value(0).toString().trimmed();
        // Blank names and "0" are not privileges and are left out of the role.
        if (!priv.isEmpty() && priv != QLatin1String("0"))
            role.AddPrivilege(priv);
    }
}

// The user's role from the users table; "sysdba" for the database's owner without a row. With
// `open` the connection is opened for the query and closed after it.
// Reads the user's role; with `open`, on a connection opened for it, which is closed again unless
// `keepOpen` (a connection that takes no role at its opening serves the session as it is).
QString readRoleId(LoginDatabase& db, const QString& table, const QString& userName, bool open, const QString& owner,
                   bool keepOpen = false)
{
    if (open)
        db.open();
    QString roleId;
    try {
        // The table name cannot be bound as a value and goes into the text, whereas the user name
        // is bound. UserRowCondition passes the table through checkedIdentifier.
        roleId = db.connection().queryValue(QStringLiteral("select drole from %1 where ").arg(table) + UserRowCondition(table),
                              {{QStringLiteral("USERNAME"), userName}})
                     .toString()
                     .trimmed();
    } catch (...) {
        // A connection opened here is closed before the error goes on. One that the caller opened
        // stays as it was.
        if (open)
            db.close();
        throw;
    }
    if (open && !keepOpen)
        db.close();
    // The owner is compared in upper case, so the callers must pass it in upper case. An empty
    // drole counts like a missing row, and any role that was read takes precedence over this rule.
    if (roleId.isEmpty() && userName.toUpper() == owner)
        roleId = QStringLiteral("sysdba");
    return roleId;
}

// Makes a hook optional: calling an empty std::function would throw std::bad_function_call.
void call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// Neither module is owned here. Whoever registers one must set null again before destroying it,
// because the pointers are handed out without further checks.
LocalLoginDatabase* g_localDb = nullptr;
CentralLoginDatabase* g_centralDb = nullptr;

} // namespace

void setLocalLoginDatabase(LocalLoginDatabase* db)
{
    g_localDb = db;
}

LocalLoginDatabase* localLoginDatabase()
{
    return g_localDb;
}

void setCentralLoginDatabase(CentralLoginDatabase* db)
{
    g_centralDb = db;
}

CentralLoginDatabase* centralLoginDatabase()
{
    return g_centralDb;
}

void LoginDatabase::open()
{
    connection().open();
}

void LoginDatabase::close()
{
    connection().close();
}

// The base module knows no datasets. RefreshMemberDetails takes the null as "not there" and skips
// that dataset.
platform::Dataset* LocalLoginDatabase::dataset(const QString&)
{
    return nullptr;
}

void LocalLoginDatabase::close()
{
    // The datasets read through the connection, so they are closed while it is still open.
    closeSessionDatasets();
    LoginDatabase::close();
}

void CentralLoginDatabase::setConnectString(const QString& connectString)
{
    connection().params().setConnectString(connectString);
}

// One shared set, returned by reference so that it can be filled in. The login classes take a copy
// when they are built, so a hook set later does not reach an existing login object.
LoginHooks& loginHooks()
{
    static LoginHooks hooks;
    return hooks;
}

// This constructor owns its data: the references are bound to members of the Own object, so m_own
// has to be initialised before them.
SessionState::SessionState()
    : m_own(std::make_unique<Own>())
    , settings(m_own->settings)
    , role(m_own->role)
    , WorkDate(m_own->workDate)
    , EmptyDate(platform::dayStart(QDate(2002, 12, 31)))
    , FeeRelv(m_own->fees[0])
    , FeeNarv(m_own->fees[1])
    , FeeEntry(m_own->fees[2])
    , FeeInsurance(m_own->fees[3])
{
}

// This constructor binds the session to objects held elsewhere. They must outlive the session, and
// a change made through either side is seen by the other.
SessionState::SessionState(ConstIni& settings_, Role& role_, QDate& workDate, int& feeRelv, int& feeNarv, int& feeEntry,
                           int& feeInsurance)
    : settings(settings_)
    , role(role_)
    , WorkDate(workDate)
    , EmptyDate(platform::dayStart(QDate(2002, 12, 31)))
    , FeeRelv(feeRelv)
    , FeeNarv(feeNarv)
    , FeeEntry(feeEntry)
    , FeeInsurance(feeInsurance)
{
}

FeeReader feeReaderOn(platform::Connection& connection)
{
    // The returned function holds the connection by reference, so the connection must outlive it.
    // The year is bound, while the table name, which cannot be, is checked first. A null value
    // becomes empty text, which ReadFees counts as a fee not defined.
    return [&connection](const QString& table, int year) {
        const QVariant v = connection.queryValue(
            QStringLiteral("select val from %1 where rok = :ROK").arg(platform::checkedIdentifier(table)),
            {{QStringLiteral("ROK"), year}});
        return v.isNull() ? QString() : v.toString();
    };
}

namespace {

// The amount as either back end writes it: "420" locally, "420.0000" from a NUMERIC column;
// nothing for a missing or fractional fee.
std::optional<int> feeAmount(const QString& text)
{
    const std::optional<qint64> n = WholeNumberOf(text);
    // The range is tested before the conversion to int, so 3000000000 gives no fee instead of a
    // wrapped number.
    if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
        return int(*n);
    return std::nullopt;
}

} // namespace

// A missing fee and a fee of 0 both give 0 here. ReadFees uses feeAmount directly because it has
// to tell them apart.
int wholeFee(const QString& text)
{
    return feeAmount(text).value_or(0);
}

QString MissingFeesMessage(int year)
{
    return QStringLiteral("Brak zdefiniowanych składek na rok %1\nSkontaktuj się z administratorem systemu.").arg(year);
}

// Fills the four amounts with their "defined" flags for the year of `today`, then compares with
// the next year. Through the cache the reader runs five times outside December (four fees and next
// year's regional one) and six times in December.
void ReadFees(SessionState& session, const FeeReader& reader, const QDate& today)
{
    // Each fee is read once, though the comparison below asks for some of them again.
    std::map<std::pair<QString, int>, QString> known;
    const auto fee = [&](const QString& table, int year) {
        const auto key = std::make_pair(table, year);
        auto it = known.find(key);
        if (it == known.end())
            it = known.emplace(key, reader(table, year)).first;
        return it->second;
    };
    const int year = today.year();
    session.FeesYear = year;
    const auto read = [&](const char* table, int& amount, bool& defined) {
        const std::optional<int> n = feeAmount(fee(QString::fromLatin1(table), year));
        // The flag keeps "no usable fee" distinct from a fee of 0, since the amount is 0 in both
        // cases.
        defined = n.has_value();
        amount = n.value_or(0);
    };
    read("skladki_relv", session.FeeRelv, session.FeeRelvDefined);
    read("skladki_narv", session.FeeNarv, session.FeeNarvDefined);
    read("skladki_wpisowe", session.FeeEntry, session.FeeEntryDefined);
    read("skladki_ubezp", session.FeeInsurance, session.FeeInsuranceDefined);

    // Next year's fees lower than this year's: in December the national and insurance fees
    // together, otherwise the regional fee. An unknown fee on either side gives no answer.
    session.NextYearFeesLower = false;
    // The comparison parses the text as money, so a fractional fee takes part in it although it
    // does not count as defined above.
    const auto amount = [&](const char* table, int y) {
        return platform::Money::parse(fee(QString::fromLatin1(table), y).trimmed());
    };
    if (today.month() == 12) {
        const auto narv = amount("skladki_narv", year), ubezp = amount("skladki_ubezp", year);
        const auto narvNext = amount("skladki_narv", year + 1), ubezpNext = amount("skladki_ubezp", year + 1);
        // With 30 and 20 this year against 28 and 21 next year, 50 > 49 gives true. Equal sums
        // give false.
        if (narv && ubezp && narvNext && ubezpNext)
            session.NextYearFeesLower = *narv + *ubezp > *narvNext + *ubezpNext;
    } else {
        const auto relv = amount("skladki_relv", year), relvNext = amount("skladki_relv", year + 1);
        if (relv && relvNext)
            session.NextYearFeesLower = *relv > *relvNext;
    }
}

QStringList LocalConnectionItems(const QString& login, const QString& password, const QString& roleId)
{
    QStringList items{QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=") + login,
                      QStringLiteral("password=") + password};
    // The first connection of a login is made without a role, because the role is not known until
    // the users table has been read. The entry is then left out, not sent empty.
    if (!roleId.isEmpty())
        items << QStringLiteral("sql_role_name=") + roleId;
    return items;
}

QString LocalDatabaseName(const QString& serverName, const QString& dataBase)
{
    // Server "srv1" and database "base.fdb" give "srv1:base.fdb"; "localhost" gives just
    // "base.fdb". The comparison is exact, so "LOCALHOST" is put in front like any other server.
    return serverName == QLatin1String("localhost") ? dataBase : serverName + u':' + dataBase;
}

// Narrows the match to one row when names differ only in letter case: with "abc" as ID 4 and "ABC"
// as ID 9, both logins mean row 4. The reads and the last_login updates share this condition and
// so meet the same row. An unknown name matches none.
QString UserRowCondition(const QString& table)
{
    return QStringLiteral("ID = (select min(ID) from %1 where upper(USERNAME) = upper(:USERNAME))")
        .arg(platform::checkedIdentifier(table));
}

QString UserStatusText(const QString& login)
{
    return QStringLiteral(" Użytkownik: ") + login;
}

// The format must agree with the to_timestamp pattern in LoadUserCentral, which turns this text
// back into a time.
QString LoginStampText(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// ---------------------------------------------------------------------------------------------
// RegionalLogin

RegionalLogin::RegionalLogin(LocalLoginDatabase& db, SessionState& session, LoginHooks hooks)
    : m_db(db), m_session(session), m_hooks(std::move(hooks)), m_fees(feeReaderOn(db.connection()))
{
}

void RegionalLogin::setParams(const QStringList& items)
{
    // Every attempt starts from fresh parameters: nothing of an earlier attempt (a role, a
    // password) stays.
    platform::Connection& c = m_db.connection();
    platform::ConnectionParams fresh;
    // The back end and the database name are not among the login items, so they are carried over
    // from the old parameters.
    fresh.backend = c.params().backend;
    fresh.databaseName = c.params().databaseName;
    fresh.setParams(items);
    c.params() = fresh;
}

// Opens the connection with the parameters set before and closes it again, which lets Connect open
// it anew with the role added.
QString RegionalLogin::GetUserRoleLocal(const QString& userName)
{
    m_session.role.RoleId = readRoleId(m_db, QStringLiteral("users"), userName, true, QStringLiteral("SYSDBA"));
    return m_session.role.RoleId;
}

// Prepares the role and the windows in a fixed order: commands enabled, old role cleared,
// privileges read, rights applied. A failed read is shown and not thrown, and applyRights still
// runs. The privilege rows are fetched completely before the first is added, so after such a
// failure the list is empty, not half filled.
void RegionalLogin::LoadUserLocal(const QString& roleId)
{
    call(m_hooks.enableAllCommands);
    resetRole(m_session.role, roleId);
    m_session.AdminPanelEnabled = m_session.role.AllRights != 0;
    // The login comes from the settings, not from a parameter, so Connect must store it there
    // before this call.
    const QString login = m_session.settings.Login;
    try {
        platform::Connection& c = m_db.connection();
        if (!c.isOpen())
            m_db.open();
        const QString own = UserRowCondition(QStringLiteral("users"));
        const auto users = queryRows(c, QStringLiteral("select NAME, SURNAME, LAST_LOGIN from users where ") + own,
                                     {{QStringLiteral("USERNAME"), login}});
        if (!users.empty()) {
            const QSqlRecord& user = users.front();
            m_session.settings.UserFirstName = user.value(0).toString();
            m_session.settings.UserSurname = user.value(1).toString();
            // The text uses the last_login read above. The update must stay after that read, or
            // the user would see the present login instead of the one before.
            m_session.StatusUser = UserStatusText(login) + QStringLiteral(" - ") + user.value(0).toString() + u' '
                + user.value(1).toString() + QStringLiteral(" - Ostatnio zalogowany: ") + timestampText(user.value(2));
            c.exec(QStringLiteral("update users set last_login = :NOW where ") + own,
                   {{QStringLiteral("NOW"), QDateTime::currentDateTime()}, {QStringLiteral("USERNAME"), login}});
        } else {
            m_session.StatusUser = UserStatusText(login);
        }
        addPrivileges(m_session.role, queryRows(c, QStringLiteral("select priv from roles_privs where role_id = :ROLE_ID"),
                                                {{QStringLiteral("ROLE_ID"), roleId}}));
    } catch (const std::exception&) {
        platform::ui().error(RightsReadErrorText);
    }
    call(m_hooks.applyRights);
}

// Opens the connection if needed, then the datasets, the fees and the session's windows. Connect
// or another loader of the role must have run before, since AllRights decides on the administrator
// message.
void RegionalLogin::OpenSessionLocal()
{
    platform::Connection& c = m_db.connection();
    if (!c.isOpen())
        m_db.open();
    m_db.openSessionDatasets(m_session.settings.Login);
    ReadFees(m_session, m_fees, QDate::currentDate());
    // A year without its fee rows is said, and the session opens all the same: the administrator
    // must be able to enter the fees. Commands that would store a figure computed from them refuse.
    if (!m_session.FeesDefined())
        platform::ui().plain(MissingFeesMessage(m_session.FeesYear));
    call(m_hooks.openSessionWindow);
    // Set after the steps that can throw, so a failed opening does not count as logged in.
    m_session.LoggedIn = true;
    if (m_session.role.AllRights)
        platform::ui().information(AdministratorLoginText);
}

void RegionalLogin::CloseSession()
{
    // For an office type other than "BO" the call changes nothing.
    if (m_session.settings.AppType != QLatin1String("BO"))
        return;
    // Goes through LocalLoginDatabase::close or its override, so the session's datasets are closed
    // as well as the connection.
    m_db.close();
    m_session.LoggedIn = false;
    m_session.StatusUser = UserStatusText(m_session.settings.Login);
    m_session.StatusChamber = m_session.system.FULLCOMPANYNAME;
}

// Reads the role on a first connection, then opens a second one with that role in its parameters,
// which serves the session. Errors reach the caller after the connection has been closed.
void RegionalLogin::Connect(const QString& login, const QString& password)
{
    if (m_db.connection().isOpen())
        m_db.close();
    m_session.LoggedIn = false;
    try {
        setParams(LocalConnectionItems(login, password));
        const QString roleId = GetUserRoleLocal(login);
        setParams(LocalConnectionItems(login, password, roleId));
        m_db.open();
        // The login and password enter the settings after the second opening succeeded, so a
        // refused attempt leaves the earlier ones in place.
        m_session.settings.Login = login;
        m_session.settings.Password = password;
        LoadUserLocal(roleId);
    } catch (...) {
        m_db.close();
        throw;
    }
}

// Turns any failure in connecting or opening into one message and false. A failure to read the
// privileges does not come here, because LoadUserLocal handles it itself; the login then goes on
// without them.
bool RegionalLogin::AutoLogin()
{
    try {
        Connect(m_session.settings.Login, m_session.settings.Password);
        call(m_hooks.advanceSplash);
        OpenSessionLocal();
        call(m_hooks.advanceSplash);
    } catch (const std::exception&) {
        m_db.close();
        m_session.LoggedIn = false;
        platform::ui().error(DatabaseReadErrorText);
        return false;
    }
    return true;
}

// An empty result means that no change is due, and an unknown login gives the same. The age is
// measured against the session's WorkDate, not the computer's clock.
std::optional<QDate> RegionalLogin::PasswordChangeDue(const QString& login)
{
    const auto rows = queryRows(m_db.connection(),
                                QStringLiteral("select PASSWORD_CHANGED from USERS where ") + UserRowCondition(QStringLiteral("USERS")),
                                {{QStringLiteral("USERNAME"), login}});
    if (rows.empty())
        return std::nullopt;
    const QVariant v = rows.front().value(0);
    // A null column becomes an invalid QDateTime, and IsPasswordTooOld decides what that means.
    const QDateTime changed = v.isNull() ? QDateTime() : v.toDateTime();
    if (!IsPasswordTooOld(m_session.WorkDate, changed, m_session.system.PASSWORD_VALIDITY))
        return std::nullopt;
    // A password never recorded as changed counts as changed at the start of the date scale.
    return changed.isValid() ? changed.date() : QDate(1899, 12, 30);
}

QString RegionalLogin::PasswordTooOldMessage(const QDate& changed, int validityDays)
{
    return QStringLiteral("Twoja ostatnia zmiana hasła miała miejsce w dniu: ") + changed.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(". To więcej niż ") + QString::number(validityDays) + QStringLiteral(" dni temu. Musisz je teraz zmienić.");
}

void RegionalLogin::CheckPasswordAge(const QString& login, const std::function<void()>& showPasswordWindow)
{
    const auto due = PasswordChangeDue(login);
    if (!due)
        return;
    // The user reads the reason before the password window opens. Without a window to show, the
    // message is all that happens.
    platform::ui().information(PasswordTooOldMessage(*due, m_session.system.PASSWORD_VALIDITY));
    if (showPasswordWindow)
        showPasswordWindow();
}

bool RegionalLogin::LoadSystemParameters()
{
    return m_session.system.LoadSystemParameters(m_db.systemTable());
}

// ---------------------------------------------------------------------------------------------
// NationalLogin

NationalLogin::NationalLogin(CentralLoginDatabase& db, SessionState& session, LoginHooks hooks)
    : m_db(db), m_session(session), m_hooks(std::move(hooks)), m_fees(feeReaderOn(db.connection()))
{
}

// The form is "login/password@database". If one of the three is empty the result is empty too,
// because a partial string would not name a complete login.
QString NationalLogin::ConnectString(const ConstIni& settings)
{
    if (settings.DataBase.isEmpty() || settings.Login.isEmpty() || settings.Password.isEmpty())
        return {};
    return settings.Login + u'/' + settings.Password + u'@' + settings.DataBase;
}

// With `open` false the caller must have opened the connection already. After an error it is
// closed if it was opened here.
QString NationalLogin::GetUserRoleCentral(const QString& userName, bool open)
{
    // The central connect string carries no role: the connection that read it stays open for the
    // session (LoadUserCentral and OpenSessionCentral use it as it is).
    m_session.role.RoleId = readRoleId(m_db, QStringLiteral("users_narv"), userName, open, QStringLiteral("DRAV"), true);
    return m_session.role.RoleId;
}

void NationalLogin::LoadUserCentral(const QString& roleId)
{
    call(m_hooks.enableAllCommands);
    resetRole(m_session.role, roleId);
    const QString login = m_session.settings.Login;
    // Set before the queries, so if they fail the status still names the login. The user's name
    // and last login are appended once they are read.
    m_session.StatusUser = UserStatusText(login);
    m_session.AdminPanelEnabled = m_session.role.AllRights != 0;
    try {
        platform::Connection& c = m_db.connection();
        if (!c.isOpen())
            m_db.open();
        const QString own = UserRowCondition(QStringLiteral("users_narv"));
        const auto users = queryRows(c, QStringLiteral("select name, surname, last_login from users_narv where ") + own,
                                     {{QStringLiteral("USERNAME"), login}});
        if (!users.empty()) {
            const QSqlRecord& user = users.front();
            m_session.StatusUser += QStringLiteral(" - ") + user.value(0).toString() + u' ' + user.value(1).toString()
                + QStringLiteral(" - Ostatnio zalogowany: ") + timestampText(user.value(2));
            // The time is bound as text and converted by the database with the given pattern,
            // unlike the regional update, which binds a date-time value.
            c.exec(QStringLiteral("update users_narv set last_login = to_timestamp(:NOW, 'YYYY-MM-DD HH24:MI:SS') where ") + own,
                   {{QStringLiteral("NOW"), LoginStampText(QDateTime::currentDateTime())}, {QStringLiteral("USERNAME"), login}});
        }
        addPrivileges(m_session.role, queryRows(c, QStringLiteral("select priv from roles_privs_narv where role_id = :ROLE_ID"),
                                                {{QStringLiteral("ROLE_ID"), roleId}}));
    } catch (const std::exception&) {
        platform::ui().error(RightsReadErrorText);
    }
    // Stands outside the try block, so the windows are adjusted to the role even after a failed
    // read.
    call(m_hooks.applyRights);
}

void NationalLogin::OpenSessionCentral()
{
    platform::Connection& c = m_db.connection();
    if (!c.isOpen())
        m_db.open();
    const QString login = m_session.settings.Login;
    // The panel follows the role id "admin" or the login "drav", compared exactly. This replaces
    // the value LoadUserCentral took from AllRights.
    const bool admin = m_session.role.RoleId == QLatin1String("admin") || login == QLatin1String("drav");
    m_session.AdminPanelEnabled = admin;
    m_session.AdminPanelVisible = admin;
    m_db.openSessionDatasets(login, m_session.role);
    ReadFees(m_session, m_fees, QDate::currentDate());
    m_session.NextYearFeesLower = false; // the December comparison is the regional office's
    if (!m_session.FeesDefined())
        platform::ui().plain(MissingFeesMessage(m_session.FeesYear));
    call(m_hooks.openSessionWindow);

    const auto policy = queryRows(c, QStringLiteral("SELECT password_validity, password_min_length, password_max_special_chars, "
                                                    "passwd_special_chars FROM dt_system WHERE relv_id = 'x'"),
                                  {});
    // The policy is loaded from exactly one row. With none, or with several, the values already in
    // the system object stay.
    if (policy.size() == 1) {
        const QSqlRecord& row = policy.front();
        m_session.system.LoadPasswordPolicy([&row](const QString& column) {
            const int i = row.indexOf(column.toLower());
            // A column missing from the result raises an error that names it, instead of passing
            // an invalid value into the policy.
            if (i < 0)
                throw std::out_of_range(platform::noFieldText(QStringLiteral("DT_SYSTEM"), column).toStdString());
            return row.value(i);
        });
    }
    m_session.LoggedIn = true;
    if (m_session.role.AllRights)
        platform::ui().information(AdministratorLoginText);
    m_session.StatusUser = UserStatusText(login);
}

bool NationalLogin::AutoLogin()
{
    m_session.CentralConnectString = ConnectString(m_session.settings);
    // An incomplete set of login data leaves the module's present connect string unchanged.
    if (!m_session.CentralConnectString.isEmpty())
        m_db.setConnectString(m_session.CentralConnectString);
    try {
        const QString roleId = GetUserRoleCentral(m_session.settings.Login, true);
        LoadUserCentral(roleId);
        call(m_hooks.advanceSplash);
        // Declared inside the try block, so the cursor is restored before the catch block shows
        // its message.
        platform::WaitCursor wait;
        OpenSessionCentral();
        call(m_hooks.advanceSplash);
    } catch (const std::exception&) {
        m_db.close();
        m_session.LoggedIn = false;
        platform::ui().error(DatabaseReadErrorText);
        return false;
    }
    return true;
}

} // namespace app

namespace app {

// Runs one of three ways: automatic regional login, automatic national login, or the login window.
// The result is the session's LoggedIn flag, so a window or a login object reports success by
// setting it.
bool StartupLogin(SessionState& session, QDialog* loginWindow, const std::function<void()>& hideSplash)
{
    const ConstIni& settings = session.settings;
    LocalLoginDatabase* local = localLoginDatabase();
    // RegionalLogin::setParams carries the database name over but does not set it, so it must be
    // in place before a regional login is tried, whether automatic or not.
    if (local)
        local->connection().params().databaseName = LocalDatabaseName(settings.ServerName, settings.DataBase);
    const bool regional = settings.AppType == QLatin1String("BO");

    if (settings.AutoLogin == 1 && regional) {
        if (!local) {
            // The splash is hidden before a message or window is shown here, so that it does not
            // cover it.
            call(hideSplash);
            platform::ui().error(DatabaseReadErrorText);
            return false;
        }
        RegionalLogin login(*local, session, loginHooks());
        if (!login.AutoLogin()) {
            call(hideSplash);
            return false;
        }
        // The system parameters hold the password policy the age is checked against.
        try {
            // Without the parameters there is no policy to check against, so the age check is
            // skipped and the user stays logged in.
            if (!login.LoadSystemParameters())
                return session.LoggedIn;
            login.CheckPasswordAge(settings.Login, loginHooks().showPasswordWindow);
        } catch (const platform::DbError& e) {
            // A database error is reported and the start goes on with the user logged in. Another
            // kind of exception also asks the application to terminate.
            platform::ui().error(e.message());
        } catch (const std::exception&) {
            platform::ui().error(SystemTableErrorText);
            Application::instance().Terminate();
        }
    } else if (settings.AutoLogin == 1) {
        CentralLoginDatabase* central = centralLoginDatabase();
        if (!central) {
            platform::ui().error(DatabaseReadErrorText);
            return false;
        }
        // The returned value is not needed: AutoLogin has already shown its message, and LoggedIn
        // holds the outcome for the return below.
        NationalLogin(*central, session, loginHooks()).AutoLogin();
    } else {
        call(hideSplash);
        if (loginWindow)
            platform::ui().execDialog(*loginWindow);
    }

    // After a successful login the text built there is kept. Otherwise it is reset to the bare
    // login, so no name from a failed attempt remains.
    session.StatusUser = session.LoggedIn ? session.StatusUser : UserStatusText(settings.Login);
    session.StatusChamber = session.system.FULLCOMPANYNAME;
    return session.LoggedIn;
}

void Logout(SessionState& session, QDialog& loginWindow)
{
    // The session is closed before the window opens, so cancelling the window leaves a regional
    // user logged out.
    if (LocalLoginDatabase* local = localLoginDatabase())
        RegionalLogin(*local, session, loginHooks()).CloseSession();
    platform::ui().execDialog(loginWindow);
}

// The title "X" with the company name "Y" gives "X  [Y]" in a regional office. The company name
// comes from the system parameters, so the caption has to be built again after they are loaded.
QString MainWindowCaption(const SessionState& session, const QString& applicationTitle)
{
    if (session.settings.AppType == QLatin1String("BO"))
        return applicationTitle + QStringLiteral("  [") + session.system.FULLCOMPANYNAME + u']';
    return applicationTitle + QStringLiteral(" - Biuro Krajowe");
}

} // namespace app
