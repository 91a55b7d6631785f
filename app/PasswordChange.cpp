#include "app/PasswordChange.h"

#include "app/Passwords.h"
#include "app/Session.h"
#include "platform/DbConnection.h"

#include <memory>

namespace app {

namespace {
PasswordChanger* g_changer = nullptr;
}

void LocalPasswordChanger::ChangePassword(const QString& login, const QString& oldPassword, const QString& newPassword,
                                          const QDate& workDate)
{
    {
        // The server checks the old password when this connection is made; the statement names no
        // user (it changes the connected one) and takes the new password as a quoted literal.
        platform::Connection server;
        platform::ConnectionParams params;
        params.backend = m_session.params().backend;
        params.databaseName = m_session.params().databaseName;
        params.setParams({QStringLiteral("user_name=") + login, QStringLiteral("password=") + oldPassword});
        server.params() = params;
        server.open();
        server.exec(QStringLiteral("ALTER CURRENT USER SET PASSWORD ") + platform::quoteSqlString(newPassword));
        server.close();
    }
    try {
        m_session.exec(QStringLiteral("update USERS set PASSWORD_CHANGED = :CHANGED, PASSWD = :PASSWD where USERNAME = :USERNAME"),
                       {{QStringLiteral("CHANGED"), QDateTime(workDate, QTime(0, 0))},
                        {QStringLiteral("PASSWD"), Md5Digest(newPassword)},
                        {QStringLiteral("USERNAME"), login}});
    } catch (const platform::DbError& e) {
        throw PasswordDigestError(e.info());
    }
}

PasswordChanger* passwordChanger()
{
    if (g_changer)
        return g_changer;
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
