#pragma once

#include "app/AdminBackend.h"

namespace app {
class SessionState;
}

namespace data {

class TdmFib;
class Tdb;

// The administration windows' data: the local module in a regional office, the central module in
// the national office.
class AdminData : public app::AdminBackend {
public:
    AdminData(TdmFib* local, Tdb* central, bool nationalOffice);

    bool IsNationalOffice() const override { return m_national; }
    platform::Dataset& dataset(const QString& name) override;
    platform::Connection& connection() override;
    QVariant execProc(const QString& name, const platform::SqlParams& params) override;
    QString localDatabaseName() const override;

private:
    TdmFib* m_local;
    Tdb* m_central;
    bool m_national;
};

// Registers the administration panel "fmAdminPanel" with the application object: made on first use
// over the data module of the session's office.
void RegisterAdminPanel();
// "Panel administracyjny" of the main window's menu: the panel for the logged-in administrator,
// shown modally.
void ShowAdminPanel(app::SessionState& session, bool developerMode);

} // namespace data
