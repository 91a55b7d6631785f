#pragma once

#include "app/Session.h"
#include "platform/DbConnection.h"

#include <memory>

namespace app {

// The local database for the login over a connection of its own, with only the system table as a
// session dataset: what the program logs in with while no data module has registered its own.
class PlainLocalDatabase : public LocalLoginDatabase {
public:
    PlainLocalDatabase();
    ~PlainLocalDatabase() override;

    platform::Connection& connection() override { return m_connection; }
    void openSessionDatasets(const QString& login) override;
    void closeSessionDatasets() override;
    platform::Dataset& systemTable() override;

private:
    platform::Connection m_connection{QStringLiteral("ibTrans")};
    std::unique_ptr<platform::Dataset> m_system;
};

} // namespace app
