#include "app/DateHelpers.h"

#include <QDateTimeEdit>

namespace app {

int CurrentYear()
{
    return QDate::currentDate().year();
}

int CurrentMonth()
{
    return QDate::currentDate().month();
}

int MonthsBetween(const QDate& from, const QDate& to)
{
    const int y1 = from.year();
    const int m1 = from.month();
    const int y2 = to.year();
    const int m2 = to.month();
    if (y2 == y1 && m1 < m2)
        return m2 - m1;
    if (y1 >= y2)
        return 0;
    return (y2 - y1) * 12 + m2 - m1;
}

void SetFirstDayOfMonth(QDateTimeEdit* picker)
{
    if (!picker)
        return;
    // The day and the time are set as shown: a date-time would be converted to the picker's time
    // spec, and midnight of a local day is the evening before in UTC.
    const QDate shown = picker->date();
    picker->setTime(QTime(0, 0));
    picker->setDate(QDate(shown.year(), shown.month(), 1));
}

} // namespace app
