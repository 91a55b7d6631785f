#pragma once

#include "app/AdminBackend.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class Connection;
}

namespace app {

// What an administrator is told when a login holds anything but letters, digits and '_'.
QString LoginRuleText();
// True for a login that may name a database account: a letter, then letters, digits and '_', at
// most 31 characters. Such a name is safe in the account statements.
bool IsValidLogin(const QString& login);
// The account or role name for composed account statements: upper case inside double quotes
// (the name the server keeps for an unquoted one). Throws std::invalid_argument for a name that is
// not a valid login.
QString QuotedAccountName(const QString& name);

// The regional office's user-administration service: Firebird server accounts, created, changed
// and dropped with the account statements over a connection of the administrator to the local
// database.
class FbSecurityService {
public:
    FbSecurityService();
    ~FbSecurityService();
    FbSecurityService(const FbSecurityService&) = delete;
    FbSecurityService& operator=(const FbSecurityService&) = delete;

    // Throws platform::DbError when the server refuses the administrator.
    void Attach(const QString& databaseName, const QString& login, const QString& password);
    void Detach();
    bool Attached() const;

    void AddUser(const QString& login, const QString& firstName, const QString& lastName, const QString& password);
    // An empty password leaves the account's password as it is.
    void ModifyUser(const QString& login, const QString& firstName, const QString& lastName, const QString& password);
    void DeleteUser(const QString& login);

private:
    void exec(const QString& sql);
    std::unique_ptr<platform::Connection> m_connection;
};

// What the user editor sends.
struct UserInput {
    QString login;
    QString name;
    QString surname;
    QString password;
    bool keepPassword = false; // "Nie zmieniaj hasła": the account keeps its password
    QString role;              // the role's key (DROLE)
};

// Adding, changing and deleting program users on the active office: the regional office's server
// account, users row and role grants; the national office's account procedures. Each call returns
// the message the administrator is shown when it refuses (then nothing was written), or an empty
// text; database errors are thrown as platform::DbError.
class UserAccounts {
public:
    UserAccounts(AdminBackend& backend, FbSecurityService* service, PasswordPolicy policy);

    // An add of a login whose earlier add was cut short completes it: a regional server account
    // without its users row gets the row and the grants (and the password typed now), a central
    // user the grants he lacks; a whole user is refused as existing.
    QString Add(const UserInput& user);
    QString Modify(const UserInput& user);
    // Deletes the account; an empty login does nothing. The messages of steps that failed while
    // the rest went on.
    QStringList Delete(const QString& login);

    // The checks before anything is written, in the order the office makes them.
    QString Check(const UserInput& user, bool adding) const;

    // What the administrator is told after an add that went through with one of its steps failed
    // (a regional server account the service could not make); empty when every step went through.
    QString Warning() const { return m_warning; }

private:
    // How the regional server account of a new user came to be.
    enum class AccountStep { Created, Existed, Failed };
    AccountStep MakeServerAccount(const UserInput& user);
    // What of a central user's access is missing after an add that was cut short, as bits; zero
    // also when the login is not a program account of this database.
    int MissingCentralAccess(const QString& login);
    void GrantCentralAccess(const QString& login, int missing);
    QString AddRegional(const UserInput& user);
    QString ModifyRegional(const UserInput& user);
    QString AddNational(const UserInput& user);
    QString ModifyNational(const UserInput& user);
    QString CurrentRole(const QString& login);

    AdminBackend& m_backend;
    FbSecurityService* m_service;
    PasswordPolicy m_policy;
    QString m_warning;
};

} // namespace app
