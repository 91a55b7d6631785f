#pragma once

#include "app/AdminBackend.h"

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

} // namespace data
