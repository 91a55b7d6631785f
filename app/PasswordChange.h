#pragma once

#include "platform/DbError.h"

#include <QDate>
#include <QString>

namespace platform {
class Connection;
}

namespace app {

class SessionState;

// The server took the new password but the digest could not be stored beside the account.
class PasswordDigestError : public platform::DbError {
public:
    using platform::DbError::DbError;
};

// Changes a user's password on the database server and the digest kept beside the account. The
// server's password is changed first and the digest after it, so that a failure never leaves the
// stored digest ahead of the password the server checks.
class PasswordChanger {
public:
    virtual ~PasswordChanger() = default;
    // Throws platform::DbError when the server refuses (a wrong old password): nothing is changed;
    // PasswordDigestError when the server's password was changed but the digest was not stored.
    virtual void ChangePassword(const QString& login, const QString& oldPassword, const QString& newPassword,
                                const QDate& workDate) = 0;
};

// A regional office: the Firebird account, reached with the old password through a connection of
// its own to the local database's server, then USERS' digest and date on the session's connection.
class LocalPasswordChanger : public PasswordChanger {
public:
    explicit LocalPasswordChanger(platform::Connection& session) : m_session(session) {}
    void ChangePassword(const QString& login, const QString& oldPassword, const QString& newPassword,
                        const QDate& workDate) override;

private:
    platform::Connection& m_session;
};

// The national office: the account function of the central schema (an administrator's right),
// which changes the server role's password and the digest in one step, on a connection made with
// the old password (so the server checks it first).
class CentralPasswordChanger : public PasswordChanger {
public:
    explicit CentralPasswordChanger(platform::Connection& session) : m_session(session) {}
    void ChangePassword(const QString& login, const QString& oldPassword, const QString& newPassword,
                        const QDate& workDate) override;

private:
    platform::Connection& m_session;
};

// The changer the password window uses: the one registered, else the regional one on the local
// login database's connection, in the national office the central one (nullptr when there is none).
PasswordChanger* passwordChanger(const SessionState& session);
void setPasswordChanger(PasswordChanger* changer);

} // namespace app
