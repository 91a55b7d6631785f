#pragma once

#include "app/Session.h"

namespace data {

class Tdb;
class TdmFib;

// The local data module as the login's database: its connection ibdGalmo, connected and
// disconnected through the module, and the datasets a regional session opens.
class LocalSessionAdapter : public app::LocalLoginDatabase {
public:
    explicit LocalSessionAdapter(TdmFib& module) : m_module(module) {}

    platform::Connection& connection() override;
    void open() override;
    void close() override;
    // The dictionaries and the session's datasets of the first screen, those with the user's name
    // as their parameter given it; then the main window opens the details its visible page shows.
    void openSessionDatasets(const QString& login) override;
    void closeSessionDatasets() override;
    platform::Dataset& systemTable() override;
    platform::Dataset* dataset(const QString& name) override;

    // The datasets a regional session opens, in their order.
    static const QStringList& SessionDatasets();
    // The member's details that a regional session opens where they are first used (their tab,
    // their dialog, a report; TdmFib::EnsureOpen), not at login.
    static const QStringList& FirstUseDatasets();

private:
    TdmFib& m_module;
};

// The central data module as the national login's database.
class CentralSessionAdapter : public app::CentralLoginDatabase {
public:
    explicit CentralSessionAdapter(Tdb& module) : m_module(module) {}

    platform::Connection& connection() override;
    void open() override;
    void close() override;
    void setConnectString(const QString& connectString) override;
    // The national session's dictionaries; the member data's datasets only with the right to view
    // member data.
    void openSessionDatasets(const QString& login, const app::Role& role) override;

    static const QStringList& SessionDatasets();
    static const QStringList& MemberDataDatasets();

private:
    Tdb& m_module;
};

} // namespace data
