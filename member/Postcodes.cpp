/*
 * Answers postcode questions with one select each, all sent through a shared helper that binds the
 * postcode as KOD and holds the application type check.
 */
#include "member/Postcodes.h"

#include "member/MemberQueries.h"

namespace member {

using namespace Qt::StringLiterals;

QList<QVariant> Postcodes::column(const QString& sql, const QString& postcode) const
{
    // Outside "BO" no select is run, and the empty list becomes no towns or the id 0 in the
    // callers.
    if (!active())
        return {};
    return QueryColumn(m_connection, sql, {{u"KOD"_s, postcode}});
}

QStringList Postcodes::TownFromPostcode(const QString& postcode) const
{
    QStringList towns;
    for (const QVariant& v : column(u"SELECT MIEJSCOWOSC FROM DT_KODY_POCZTOWE WHERE KOD = :KOD"_s, postcode))
        towns.append(v.toString());
    return towns;
}

int Postcodes::DistrictFromPostcode(const QString& postcode) const
{
    const QList<QVariant> rows = column(u"SELECT DISTINCT ID_POWIAT FROM DT_KODY_POCZTOWE WHERE KOD = :KOD"_s, postcode);
    return rows.isEmpty() ? 0 : rows.last().toInt();
}

int Postcodes::CircuitFromPostcode(const QString& postcode) const
{
    // Several rows come back when the postcode lies in several districts or a district has several
    // circuits; rows 12 and 15, in that order, give 15.
    const QList<QVariant> rows = column(u"SELECT DISTINCT O.ID_OBWOD FROM DT_KODY_POCZTOWE K, DT_POWIAT_OBWOD O "
                                        "WHERE K.KOD = :KOD AND K.ID_POWIAT = O.ID_POWIAT"_s,
                                        postcode);
    return rows.isEmpty() ? 0 : rows.last().toInt();
}

} // namespace member
