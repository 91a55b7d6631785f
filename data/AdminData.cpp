#include "data/AdminData.h"

#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"

#include <stdexcept>

namespace data {

AdminData::AdminData(TdmFib* local, Tdb* central, bool nationalOffice)
    : m_local(local), m_central(central), m_national(nationalOffice)
{
    if ((nationalOffice && !central) || (!nationalOffice && !local))
        throw std::invalid_argument("the office's data module is missing");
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
    if (name == QLatin1String("IBTCheckUser"))
        return c.QueryValue();
    c.ExecProc();
    return {};
}

QString AdminData::localDatabaseName() const
{
    return m_local ? m_local->ibdGalmo.params().databaseName : QString();
}

} // namespace data
