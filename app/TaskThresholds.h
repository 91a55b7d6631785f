#pragma once

#include <QString>

namespace app {

class ConstIni;

// The day thresholds of one alarm of the task list (fees or insurance): a member shows in the
// list that many days ahead, in yellow and in red at the nearer thresholds.
struct AlarmThresholds {
    int alarm = 0;
    int yellow = 0;
    int red = 0;
};

// Why the thresholds cannot be kept, or an empty text: yellow must lie below the alarm, red below
// yellow, and the alarm above 0. `box` ("Składki:", "Ubezpieczenia:") begins the message.
QString checkAlarmThresholds(const AlarmThresholds& t, const QString& box);

// Both alarms are checked, the fees first; the first failure is returned and nothing is changed,
// else both are stored in the settings and the text is empty.
QString storeTaskThresholds(ConstIni& settings, const AlarmThresholds& fees, const AlarmThresholds& insurance);

} // namespace app
