#include "app/UserAccounts.h"

#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/UiService.h"

#include <QRegularExpression>

#include <functional>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace app {

namespace {

const QString FillAllText = u"Wypełnij wszystkie pola!"_s;
const char* const ServiceNotAttachedText = "Brak połączenia z usługą zarządzania użytkownikami.";
const QString AdminLoginText = u"Nie można stworzyć użytkownika o loginie 'admin'!"_s;
// What a national edit that keeps the password sends in place of it.
const QString KeptPasswordPlaceholder = u"xyz"_s;

// What of a central user's access an add gives, as bits.
enum MissingAccess { MissingAdminPrivileges = 1, MissingUsersGrant = 2, MissingRolesGrant = 4 };

QString existsText(const QString& login)
{
    return u"Użytkownik "_s + login + u" już istnieje!"_s;
}

// The server role of a central account: the procedures name it in lower case.
QString centralRole(const QString& login)
{
    if (!IsValidLogin(login))
        throw std::invalid_argument(QStringLiteral("„%1” nie jest poprawnym loginem.").arg(login).toStdString());
    return u"\""_s + login.toLower() + u"\""_s;
}

// Runs the work in a transaction started on `tx` and commits it; on any failure the transaction is
// rolled back and the failure passed on.
void inTransaction(platform::Transaction& tx, const std::function<void()>& work)
{
    tx.start();
    try {
        work();
        tx.commit();
    } catch (...) {
        if (tx.inTransaction()) {
            try {
                tx.rollback();
            } catch (...) {
            }
        }
        throw;
    }
}

bool lostLine(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::DbError& e) {
        return e.connectionLost();
    } catch (...) {
        return false;
    }
}

} // namespace

QString LoginRuleText()
{
    return u"Login może składać się tylko z liter, cyfr i znaku '_' i musi zaczynać się od litery!"_s;
}

bool IsValidLogin(const QString& login)
{
    static const QRegularExpression re(u"^[A-Za-z][A-Za-z0-9_]{0,30}$"_s);
    return re.match(login).hasMatch();
}

QString QuotedAccountName(const QString& name)
{
    if (!IsValidLogin(name))
        throw std::invalid_argument(QStringLiteral("„%1” nie jest poprawną nazwą konta.").arg(name).toStdString());
    return u"\""_s + name.toUpper() + u"\""_s;
}

// --- FbSecurityService ---------------------------------------------------------------------------

FbSecurityService::FbSecurityService() = default;
FbSecurityService::~FbSecurityService() = default;

void FbSecurityService::Attach(const QString& databaseName, const QString& login, const QString& password)
{
    Detach();
    auto connection = std::make_unique<platform::Connection>(u"fbSecurityService"_s);
    connection->params().databaseName = databaseName;
    connection->params().userName = login;
    connection->params().password = password;
    connection->open();
    m_connection = std::move(connection);
}

void FbSecurityService::Detach()
{
    if (m_connection)
        m_connection->close();
    m_connection.reset();
}

bool FbSecurityService::Attached() const
{
    return m_connection && m_connection->isOpen();
}

void FbSecurityService::exec(const QString& sql)
{
    if (!Attached())
        throw std::runtime_error(ServiceNotAttachedText);
    // In a transaction of its own: the server reports a refused account statement (an account
    // that exists already) only when the statement's transaction commits.
    platform::Transaction& tx = m_connection->defaultTransaction();
    inTransaction(tx, [&] { tx.exec(sql); });
}

void FbSecurityService::AddUser(const QString& login, const QString& firstName, const QString& lastName,
                                const QString& password)
{
    exec(u"CREATE USER "_s + QuotedAccountName(login) + u" PASSWORD "_s + platform::quoteSqlString(password) +
         u" FIRSTNAME "_s + platform::quoteSqlString(firstName) + u" LASTNAME "_s + platform::quoteSqlString(lastName));
}

void FbSecurityService::ModifyUser(const QString& login, const QString& firstName, const QString& lastName,
                                   const QString& password)
{
    QString sql = u"ALTER USER "_s + QuotedAccountName(login) + u" FIRSTNAME "_s + platform::quoteSqlString(firstName) +
                  u" LASTNAME "_s + platform::quoteSqlString(lastName);
    if (!password.isEmpty())
        sql += u" PASSWORD "_s + platform::quoteSqlString(password);
    exec(sql);
}

void FbSecurityService::DeleteUser(const QString& login)
{
    exec(u"DROP USER "_s + QuotedAccountName(login));
}

// --- UserAccounts --------------------------------------------------------------------------------

UserAccounts::UserAccounts(AdminBackend& backend, FbSecurityService* service, PasswordPolicy policy)
    : m_backend(backend), m_service(service), m_policy(std::move(policy))
{
}

QString UserAccounts::Check(const UserInput& u, bool adding) const
{
    const bool national = m_backend.IsNationalOffice();
    const bool passwordNeeded = !u.keepPassword || (national && adding);
    if (u.login.isEmpty() || u.name.isEmpty() || u.surname.isEmpty() || u.role.isEmpty() ||
        (passwordNeeded && u.password.isEmpty()))
        return FillAllText;
    // "admin" and "Admin" name the same server account in the national office.
    if (national && u.login.compare(u"admin"_s, Qt::CaseInsensitive) == 0)
        return AdminLoginText;
    if (!IsValidLogin(u.login))
        return LoginRuleText();
    if (!national && !IsValidLogin(u.role))
        return u"Niepoprawna nazwa roli '"_s + u.role + u"'!"_s;
    if (passwordNeeded)
        return NewPasswordRuleMessage(u.password, m_policy);
    return {};
}

QString UserAccounts::Add(const UserInput& user)
{
    m_warning.clear();
    if (QString m = Check(user, true); !m.isEmpty())
        return m;
    return m_backend.IsNationalOffice() ? AddNational(user) : AddRegional(user);
}

QString UserAccounts::Modify(const UserInput& user)
{
    if (QString m = Check(user, false); !m.isEmpty())
        return m;
    return m_backend.IsNationalOffice() ? ModifyNational(user) : ModifyRegional(user);
}

QString UserAccounts::CurrentRole(const QString& login)
{
    const QString sql = m_backend.IsNationalOffice()
                            ? u"select drole from users_narv where upper(username) = upper(:UNAME)"_s
                            : u"SELECT DROLE FROM USERS WHERE UPPER(USERNAME) = UPPER(:UNAME)"_s;
    return m_backend.connection().queryValue(sql, {{u"UNAME"_s, login}}).toString();
}

QString UserAccounts::AddRegional(const UserInput& u)
{
    // The login must be free in the users table; a server account of that name may exist already
    // (one made by an add whose line dropped before its users row was written).
    if (m_backend.execProc(u"IBTCheckUser"_s, {{u"UNAME"_s, u.login}}).toInt() > 0)
        return existsText(u.login);
    const AccountStep account = MakeServerAccount(u);
    // The users row and the grants go in one transaction. When they fail on a line that still
    // stands, an account made just now is dropped again, so no half-made user stays behind; one
    // that was there before is left as it was found.
    platform::WaitCursor wait;
    platform::Transaction& tx = m_backend.connection().transaction(u"ibTrans"_s);
    try {
        inTransaction(tx, [&] {
            m_backend.execProc(u"IBTAddUser"_s, {{u"UNAME"_s, u.login},
                                                 {u"PASS"_s, Md5Digest(u.password)},
                                                 {u"NAME"_s, u.name},
                                                 {u"SURNAME"_s, u.surname},
                                                 {u"DROLE"_s, u.role}});
            const QString name = QuotedAccountName(u.login);
            tx.exec(u"GRANT SELECT, UPDATE ON USERS TO "_s + name);
            tx.exec(u"GRANT SELECT ON ROLES TO "_s + name);
            tx.exec(u"GRANT "_s + QuotedAccountName(u.role) + u" TO "_s + name);
        });
    } catch (...) {
        // A lost line leaves the account for the next add to complete; the service could not drop it.
        if (account == AccountStep::Created && !lostLine(std::current_exception())) {
            try {
                m_service->DeleteUser(u.login);
            } catch (...) {
            }
        }
        throw;
    }
    if (account == AccountStep::Failed)
        m_warning = u"Error by adding new user"_s;
    m_backend.dataset(u"IBTUsers"_s).close();
    m_backend.dataset(u"IBTUsers"_s).open();
    return {};
}

UserAccounts::AccountStep UserAccounts::MakeServerAccount(const UserInput& u)
{
    if (!m_service)
        return AccountStep::Failed;
    try {
        m_service->AddUser(u.login, u.name, u.surname, u.password);
        return AccountStep::Created;
    } catch (const platform::DbError& e) {
        if (e.connectionLost())
            return AccountStep::Failed;
    } catch (const std::exception&) {
        return AccountStep::Failed;
    }
    // The server refused the account: when it exists already, it takes the names and the password
    // typed now, so that the account and the digest in its users row agree. The server's own
    // administrator is never changed from here.
    if (u.login.compare(u"SYSDBA"_s, Qt::CaseInsensitive) == 0)
        return AccountStep::Failed;
    try {
        m_service->ModifyUser(u.login, u.name, u.surname, u.password);
        return AccountStep::Existed;
    } catch (const std::exception&) {
        return AccountStep::Failed;
    }
}

QString UserAccounts::ModifyRegional(const UserInput& u)
{
    const QString oldRole = CurrentRole(u.login);
    try {
        if (!m_service)
            throw std::runtime_error(ServiceNotAttachedText);
        m_service->ModifyUser(u.login, u.name, u.surname, u.keepPassword ? QString() : u.password);
    } catch (const std::exception&) {
        return u"Bląd dodawania użytkownika!"_s;
    }
    platform::WaitCursor wait;
    platform::Transaction& tx = m_backend.connection().transaction(u"ibTrans"_s);
    inTransaction(tx, [&] {
        m_backend.execProc(u"IBTModifyUser"_s, {{u"UNAME"_s, u.login},
                                                {u"PASS"_s, u.keepPassword ? QString() : Md5Digest(u.password)},
                                                {u"NAME"_s, u.name},
                                                {u"SURNAME"_s, u.surname},
                                                {u"DROLE"_s, u.role}});
        const QString account = QuotedAccountName(u.login);
        // A user holds the grant of his present role only.
        if (!oldRole.isEmpty() && oldRole.compare(u.role, Qt::CaseInsensitive) != 0 && IsValidLogin(oldRole))
            tx.exec(u"REVOKE "_s + QuotedAccountName(oldRole) + u" FROM "_s + account);
        tx.exec(u"GRANT "_s + QuotedAccountName(u.role) + u" TO "_s + account);
    });
    m_backend.dataset(u"IBTUsers"_s).close();
    m_backend.dataset(u"IBTUsers"_s).open();
    return {};
}

QString UserAccounts::AddNational(const UserInput& u)
{
    if (m_backend.execProc(u"OraCheckUser"_s, {{u"UNAME"_s, u.login}}).toInt() > 0) {
        // An add whose line dropped after the account was made left the user without some of his
        // access: adding him again gives what is missing and writes nothing else.
        const int missing = MissingCentralAccess(u.login);
        if (missing == 0)
            return existsText(u.login);
        platform::WaitCursor wait;
        GrantCentralAccess(u.login, missing);
        m_backend.dataset(u"OraTableUsers"_s).refresh();
        return {};
    }
    platform::WaitCursor wait;
    m_backend.execProc(u"OraAddUser"_s, {{u"UNAME"_s, u.login},
                                         {u"HASH"_s, Md5Digest(u.password)},
                                         {u"PASS"_s, u.password},
                                         {u"NAME"_s, u.name},
                                         {u"SURNAME"_s, u.surname},
                                         {u"DROLE"_s, u.role}});
    GrantCentralAccess(u.login, (u.role == u"admin"_s ? MissingAdminPrivileges : 0) | MissingUsersGrant | MissingRolesGrant);
    m_backend.dataset(u"OraTableUsers"_s).refresh();
    return {};
}

int UserAccounts::MissingCentralAccess(const QString& login)
{
    // A grant counts as missing only when this administrator could give it: one without the grant
    // option gives nothing by it (the user reads both tables through his group anyway).
    static const QString sql = uR"(
with a as (
  select r.oid as account, u.drole
    from users_narv u join pg_roles r on r.rolname = lower(u.username)
   where upper(u.username) = upper(:UNAME) and not r.rolsuper and pg_has_role(r.oid, 'drav_user', 'MEMBER')
   limit 1),
g as (
  select t.privilege_type as kind, c.relname as tab
    from pg_class c cross join aclexplode(c.relacl) t, a
   where c.oid in ('users_narv'::regclass, 'roles_narv'::regclass) and t.grantee = a.account)
select coalesce((select
    case when a.drole = 'admin' and not pg_has_role(a.account, 'drav_admin', 'MEMBER') then 1 else 0 end
  + case when (not exists (select 1 from g where tab = 'users_narv' and kind = 'SELECT')
               and has_table_privilege('users_narv', 'SELECT WITH GRANT OPTION'))
           or (not exists (select 1 from g where tab = 'users_narv' and kind = 'UPDATE')
               and has_table_privilege('users_narv', 'UPDATE WITH GRANT OPTION')) then 2 else 0 end
  + case when not exists (select 1 from g where tab = 'roles_narv' and kind = 'SELECT')
              and has_table_privilege('roles_narv', 'SELECT WITH GRANT OPTION') then 4 else 0 end
  from a), 0))"_s;
    return m_backend.connection().queryValue(sql, {{u"UNAME"_s, login}}).toInt();
}

void UserAccounts::GrantCentralAccess(const QString& login, int missing)
{
    // Each a statement of its own, committed by itself.
    if (missing & MissingAdminPrivileges)
        m_backend.execProc(u"OraGrantNecessaryPrivs"_s, {{u"UNAME"_s, login}});
    const QString account = centralRole(login);
    if (missing & MissingUsersGrant)
        m_backend.connection().exec(u"grant select, update on users_narv to "_s + account);
    if (missing & MissingRolesGrant)
        m_backend.connection().exec(u"grant select on roles_narv to "_s + account);
}

QString UserAccounts::ModifyNational(const UserInput& u)
{
    const QString current = CurrentRole(u.login);
    platform::WaitCursor wait;
    const bool wasAdmin = current == u"admin"_s;
    const bool becomesAdmin = u.role == u"admin"_s;
    if (!wasAdmin && becomesAdmin)
        m_backend.execProc(u"OraGrantNecessaryPrivs"_s, {{u"UNAME"_s, u.login}});
    else if (wasAdmin && !becomesAdmin)
        m_backend.execProc(u"OraRevokeNecessaryPrivs"_s, {{u"UNAME"_s, u.login}});
    const bool change = !u.keepPassword;
    m_backend.execProc(u"OraModifyUser"_s, {{u"UNAME"_s, u.login},
                                            {u"HASH"_s, change ? Md5Digest(u.password) : KeptPasswordPlaceholder},
                                            {u"PASS"_s, change ? u.password : KeptPasswordPlaceholder},
                                            {u"NAME"_s, u.name},
                                            {u"SURNAME"_s, u.surname},
                                            {u"DROLE"_s, u.role},
                                            {u"PASSCHANGE"_s, change ? u"1"_s : u"0"_s}});
    m_backend.dataset(u"OraTableUsers"_s).refresh();
    return {};
}

QStringList UserAccounts::Delete(const QString& login)
{
    QStringList messages;
    if (login.isEmpty())
        return messages;
    platform::WaitCursor wait;
    if (m_backend.IsNationalOffice()) {
        m_backend.execProc(u"OraDelUser"_s, {{u"UNAME"_s, login}});
        m_backend.dataset(u"OraTableUsers"_s).refresh();
        return messages;
    }
    try {
        if (!m_service)
            throw std::runtime_error(ServiceNotAttachedText);
        m_service->DeleteUser(login);
    } catch (const std::exception&) {
        messages << u"Error while deleting user"_s;
    }
    m_backend.execProc(u"IBTDelUser"_s, {{u"UNAME"_s, login}});
    m_backend.dataset(u"IBTUsers"_s).close();
    m_backend.dataset(u"IBTUsers"_s).open();
    return messages;
}

} // namespace app
