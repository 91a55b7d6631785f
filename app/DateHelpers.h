#pragma once

#include <QDate>

class QDateTimeEdit;

namespace app {

// Year, and month 1..12, of today's date.
int CurrentYear();
int CurrentMonth();

// Calendar months from the month of one date to the month of another; days are not looked at.
// 0 when the second month is not later than the first.
int MonthsBetween(const QDate& from, const QDate& to);

// Sets the picker to midnight of the first day of the month it shows; nothing without a picker.
void SetFirstDayOfMonth(QDateTimeEdit* picker);

} // namespace app
