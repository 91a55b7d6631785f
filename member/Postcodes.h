#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class Connection;
}

// Towns, district and electoral circuit of a postcode, from the local postcode tables. Only a
// regional office ("BO") has them; elsewhere the answers are empty.
namespace member {

class Postcodes {
public:
    Postcodes(platform::Connection& connection, QString appType)
        : m_connection(connection), m_appType(std::move(appType))
    {
    }
    // The towns of the postcode in database order.
    QStringList TownFromPostcode(const QString& postcode) const;
    // The district id, 0 when none; of several, the last one returned.
    int DistrictFromPostcode(const QString& postcode) const;
    // The circuit id, 0 when none; of several, the last one returned.
    int CircuitFromPostcode(const QString& postcode) const;

private:
    bool active() const { return m_appType == QLatin1String("BO"); }
    QList<QVariant> column(const QString& sql, const QString& postcode) const;

    platform::Connection& m_connection;
    QString m_appType;
};

} // namespace member
