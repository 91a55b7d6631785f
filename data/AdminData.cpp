/*
 * Serves the administration panel from one of two data modules, chosen once by the office flag
 * given to the constructor. Dataset, connection and procedure calls all branch on that flag, so
 * the panel needs no knowledge of which database answers. RegisterAdminPanel must run before
 * ShowAdminPanel, which looks the panel up by its registered name, gives it the current session's
 * data and then opens it.
 */
#include "data/AdminData.h"

#include "app/Application.h"
#include "app/Session.h"
#include "app/TfmAdminPanel.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"

#include <stdexcept>

namespace data {

AdminData::AdminData(TdmFib* local, Tdb* central, bool nationalOffice)
    : m_local(local), m_central(central), m_national(nationalOffice)
{
    // Only the module of the chosen office is required; the other may be null. The methods below
    // use the chosen pointer without checking it again.
    if ((nationalOffice && !central) || (!nationalOffice && !local))
        throw std::invalid_argument(platform::programFaultText(QStringLiteral("brak modułu danych biura.")).toStdString());
}

platform::Dataset& AdminData::dataset(const QString& name)
{
    return m_national ? m_central->dataset(name) : m_local->dataset(name);
}

platform::Connection& AdminData::connection()
{
    return m_national ? m_central->dbBud() : m_local->ibdGalmo;
}

QVariant AdminData::execProc(const QString& name, const platform::SqlParams& params)
{
    if (m_national) {
        platform::Dataset& proc = m_central->dataset(name);
        proc.clearParams();
        for (const auto& [key, value] : params)
            proc.setParam(key, value);
        m_central->ExecProc(name);
        if (proc.fieldIndex(QStringLiteral("RESULT")) >= 0 && proc.rowCount() > 0)
            return proc.value(QStringLiteral("RESULT"));
        return {};
    }
    SqlComponent& c = m_local->component(name);
    c.clearParams();
    for (const auto& [key, value] : params)
        c.setParam(key, value);
    // This one component is run as a query because its caller needs the value; the other local
    // procedures return an empty QVariant.
    if (name == QLatin1String("IBTCheckUser"))
        return c.QueryValue();
    c.ExecProc();
    return {};
}

QString AdminData::localDatabaseName() const
{
    return m_local ? m_local->ibdGalmo.params().databaseName : QString();
}

void RegisterAdminPanel()
{
    app::Application& a = app::Application::instance();
    a.registerObject(QStringLiteral("fmAdminPanel"), [&a] {
        // The panel holds the backend by reference. Deleting it on destroyed, which QObject emits
        // from its own destructor, keeps it alive until the panel's destructor has finished.
        auto* backend = new AdminData(dmFib(), db(), a.session().IsNationalOffice());
        auto* panel = new app::TfmAdminPanel(*backend, app::AdminContext{});
        QObject::connect(panel, &QObject::destroyed, [backend] { delete backend; });
        return panel;
    });
}

void ShowAdminPanel(app::SessionState& session, bool developerMode)
{
    auto* panel = app::instanceOf<app::TfmAdminPanel>("fmAdminPanel");
    if (!panel)
        return;
    app::AdminContext context;
    context.Login = session.settings.Login;
    context.Password = session.settings.Password;
    context.ServerName = session.settings.ServerName;
    context.Policy = session.system.policy();
    context.DeveloperMode = developerMode;
    context.ShortNrPrefix = session.system.SHORTNRPREFIX;
    panel->SetContext(context);
    // The callback stays on the panel after the dialog closes and holds the session by reference,
    // so the session must outlive its last call.
    panel->ReloadCentralRights = [&session] {
        app::CentralLoginDatabase* central = app::centralLoginDatabase();
        if (!central)
            return;
        // With the main window's hooks: the reloaded rights reach its commands and tabs.
        app::NationalLogin login(*central, session, app::loginHooks());
        const QString role = login.GetUserRoleCentral(session.settings.Login, false);
        if (role == QLatin1String("admin") || role == QLatin1String("sysdba"))
            login.LoadUserCentral(role);
    };
    platform::ui().execDialog(*panel);
}

} // namespace data
