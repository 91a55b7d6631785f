/*
 * Serves the login with a system table that is made on first use and opened again after a close,
 * since closing keeps the dataset object.
 */
#include "app/PlainLocalDatabase.h"

#include "platform/Dataset.h"

namespace app {

// Defined here because destroying the unique_ptr needs the complete Dataset type from the include
// above.
PlainLocalDatabase::PlainLocalDatabase() = default;
PlainLocalDatabase::~PlainLocalDatabase() = default;

void PlainLocalDatabase::openSessionDatasets(const QString&)
{
    systemTable();
}

void PlainLocalDatabase::closeSessionDatasets()
{
    if (m_system)
        m_system->close();
}

platform::Dataset& PlainLocalDatabase::systemTable()
{
    if (!m_system)
        m_system = std::make_unique<platform::Dataset>(
            m_connection, platform::DatasetDecl(QStringLiteral("DT_SYSTEM")).select(QStringLiteral("select * from DT_SYSTEM")).readOnly());
    if (!m_system->isActive())
        m_system->open();
    return *m_system;
}

} // namespace app
