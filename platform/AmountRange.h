#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace platform {

// The amount columns hold NUMERIC(18,4): up to 99 999 999 999 999,9999 either way, in units of
// Money (ten-thousandths of a złoty). Money::parse refuses a text beyond it.
inline constexpr std::int64_t MaxAmountUnits = 999'999'999'999'999'999;

// True for a text written as an amount (as Money::parse reads one) whose value the amount columns
// cannot hold.
bool AmountOutOfRange(QStringView text);
// The message for such an amount where a clerk typed it.
QString AmountOutOfRangeText();
// An amount a clerk typed that the amount columns cannot hold: shows why and answers true (the
// caller then stops); any other text answers false and is left to the caller's own checks.
bool RefuseAmountOutOfRange(const QString& typed);

} // namespace platform
