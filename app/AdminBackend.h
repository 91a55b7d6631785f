#pragma once

#include "app/Passwords.h"
#include "platform/DbSql.h"

#include <QString>
#include <QVariant>

namespace platform {
class Connection;
class Dataset;
class Transaction;
} // namespace platform

namespace app {

// What the administration windows know of the logged-in administrator and the chamber.
struct AdminContext {
    QString Login;      // the administrator's account and password (server account service)
    QString Password;
    QString ServerName;
    PasswordPolicy Policy;
    bool DeveloperMode = false;
    QString ShortNrPrefix; // SHORTNRPREFIX of the chamber
};

// The data the administration windows work on: the local module's datasets and components in a
// regional office, the central module's in the national office. The data folder implements it.
class AdminBackend {
public:
    virtual ~AdminBackend() = default;
    virtual bool IsNationalOffice() const = 0;
    // The dataset of the active office by its name ("IBTUsers", "OraTableUsers", ...).
    virtual platform::Dataset& dataset(const QString& name) = 0;
    // The connection of the active office (composed statements, single values).
    virtual platform::Connection& connection() = 0;
    // Runs an account procedure ("IBTAddUser", "OraCheckUser", ...) with the values; gives its
    // RESULT when it has one.
    virtual QVariant execProc(const QString& name, const platform::SqlParams& params) = 0;
    // The local database as a client reaches it (the server account service attaches to it).
    virtual QString localDatabaseName() const = 0;
};

} // namespace app
