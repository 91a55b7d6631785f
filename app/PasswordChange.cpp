/*
 * Changes a user's password on the server and the digest kept with the account, in a regional or
 * the national office. Both ways first open a short-lived connection with the old password, so a
 * wrong one stops the change before anything is written. passwordChanger() picks the way: a
 * registered changer wins, otherwise the session's office decides.
 */
#include "app/PasswordChange.h"

#include "app/Passwords.h"
#include "app/Session.h"
#include "platform/DbConnection.h"
#include "platform/LocalClock.h"

#include <QSqlRecord>

#include <memory>

namespace app {

namespace {
PasswordChanger* g_changer = nullptr;
}

namespace {

// A connection to the session's database as the user with his old password: the server checks it.
void openAs(platform::Connection& server, const platform::Connection& session, const QString& login, const QString& password)
{
    // The parameters are built afresh from the backend and database name, so the session's own
    // user and password are not carried over.
    platform::ConnectionParams params;
    params.backend = session.params().backend;
    params.databaseName = session.params().databaseName;
    params.setParams({QStringLiteral("user_name=") + login, QStringLiteral("password=") + password});
    server.params() = params;
    server.open();
}

} // namespace

void LocalPasswordChanger::ChangePassword(const QString& login, const QString& oldPassword, const QString& newPassword,
                                          const QDate& workDate)
{
    {
        // The statement names no user (it changes the connected one) and takes the new password as
        // a quoted literal.
        platform::Connection server(QStringLiteral("passwd"));
        // The connection lives in a block of its own and is closed before USERS is touched through
        // the session.
        openAs(server, m_session, login, oldPassword);
        server.exec(QStringLiteral("ALTER CURRENT USER SET PASSWORD ") + platform::quoteSqlString(newPassword));
        server.close();
    }
    // From here on the server already has the new password. A failure is rethrown under its own
    // type with the same details, so that the caller can tell it from a refusal, where nothing
    // changed.
    try {
        m_session.exec(QStringLiteral("update USERS set PASSWORD_CHANGED = :CHANGED, PASSWD = :PASSWD where ")
                           + UserRowCondition(QStringLiteral("USERS")),
                       {{QStringLiteral("CHANGED"), platform::dayStart(workDate)},
                        {QStringLiteral("PASSWD"), Md5Digest(newPassword)},
                        {QStringLiteral("USERNAME"), login}});
    } catch (const platform::DbError& e) {
        throw PasswordDigestError(e.info());
    }
}

void CentralPasswordChanger::ChangePassword(const QString& login, const QString& oldPassword, const QString& newPassword,
                                            const QDate&)
{
    // The working date is not used here. Password and digest go in one call, so there is no
    // half-done state to report as PasswordDigestError.
    platform::Connection central(QStringLiteral("passwd"));
    openAs(central, m_session, login, oldPassword);
    // The session's own account: its server password and the digest beside it, in one call that
    // every user of the program may make.
    central.queryValue(QStringLiteral("select sys.changeownpassword(:HASH, :PASS)"),
                       {{QStringLiteral("HASH"), Md5Digest(newPassword)}, {QStringLiteral("PASS"), newPassword}});
    central.close();
}

PasswordChanger* passwordChanger(const SessionState& session)
{
    if (g_changer)
        return g_changer;
    if (session.IsNationalOffice()) {
        static std::unique_ptr<CentralPasswordChanger> central;
        static CentralLoginDatabase* centralFor = nullptr;
        CentralLoginDatabase* db = centralLoginDatabase();
        if (!db)
            return nullptr;
        // The changer keeps a reference to the connection of the database it was made for, so it
        // is made again when another database is registered. The pointer returned stays owned here
        // and is not valid after such a replacement.
        if (!central || centralFor != db) {
            central = std::make_unique<CentralPasswordChanger>(db->connection());
            centralFor = db;
        }
        return central.get();
    }
    static std::unique_ptr<LocalPasswordChanger> local;
    static LocalLoginDatabase* localFor = nullptr;
    LocalLoginDatabase* db = localLoginDatabase();
    if (!db)
        return nullptr;
    if (!local || localFor != db) {
        local = std::make_unique<LocalPasswordChanger>(db->connection());
        localFor = db;
    }
    return local.get();
}

void setPasswordChanger(PasswordChanger* changer)
{
    g_changer = changer;
}

} // namespace app
