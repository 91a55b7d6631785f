/*
 * Refuses day thresholds that are out of order and copies both alarms into the settings only after
 * both have passed.
 */
#include "app/TaskThresholds.h"

#include "app/Settings.h"

namespace app {

QString checkAlarmThresholds(const AlarmThresholds& t, const QString& box)
{
    // Equal numbers fail too: alarm 30 with yellow 30 stops here, while 30, 14 and 7 pass all
    // three tests.
    if (t.yellow >= t.alarm)
        return box + QStringLiteral(" Liczba dni zgłoszenia ŻÓŁTEGO alarmu musi być mniejsza od liczby dni "
                                    "zgłoszenia alarmu!");
    if (t.red >= t.yellow)
        return box + QStringLiteral(" Liczba dni zgłoszenia CZERWONEGO alarmu musi być mniejsza od liczby dni "
                                    "zgłoszenia ŻÓŁTEGO alarmu!");
    // Reached only with red below yellow below alarm, so 0, -1, -2 is refused here.
    if (t.alarm <= 0)
        return box + QStringLiteral(" Liczba dni zgłoszenia alarmu musi być większa od 0!");
    return {};
}

QString storeTaskThresholds(ConstIni& settings, const AlarmThresholds& fees, const AlarmThresholds& insurance)
{
    QString failure = checkAlarmThresholds(fees, QStringLiteral("Składki:"));
    if (failure.isEmpty())
        failure = checkAlarmThresholds(insurance, QStringLiteral("Ubezpieczenia:"));
    if (!failure.isEmpty())
        return failure;
    // Nothing is assigned before this point, so a refusal leaves the old six values together.
    settings.SkladkaAlert = fees.alarm;
    settings.SkladkaAlertYellow = fees.yellow;
    settings.SkladkaAlertRed = fees.red;
    settings.UbezpAlert = insurance.alarm;
    settings.UbezpAlertYellow = insurance.yellow;
    settings.UbezpAlertRed = insurance.red;
    return {};
}

} // namespace app
