#pragma once

#include <QString>
#include <QStringView>

#include "platform/Money.h"

#include <cstdint>
#include <optional>

namespace platform {

// The amount columns hold NUMERIC(18,4): up to 99 999 999 999 999,9999 either way, in units of
// Money (ten-thousandths of a złoty). Money::parse refuses a text beyond it.
inline constexpr std::int64_t MaxAmountUnits = 999'999'999'999'999'999;

// True for a text written as an amount (as Money::parse reads one) whose value the amount columns
// cannot hold.
bool AmountOutOfRange(QStringView text);
// The message for such an amount where a clerk typed it.
QString AmountOutOfRangeText();
// An amount as a clerk types it into any amount box, read one way in every window: "120,50",
// "120.50", "1 234,56" (spaces, also no-break ones, group thousands), "1.234,56" and "1.234" (a
// dot before three digits groups thousands, as Polish writes them: 1234), "120,50 zł", a sign
// ("-0,01", also with the typographic minus). At most two decimals; anything else is no amount,
// and a text that is one is never read as another number.
struct TypedAmount {
    enum class Status { Ok, NotAnAmount, OutOfRange };
    Status status = Status::NotAnAmount;
    // The amount, for Status::Ok.
    Money amount;
};
TypedAmount ReadTypedAmount(QStringView text);
// The amount a clerk typed, when the text is one the amount columns hold.
std::optional<Money> ParseTypedAmount(QStringView text);

// A whole number as a clerk types it into a number box: an optional sign and digits, grouped into
// thousands as an amount's are ("-1 234", "1.234"). Anything else, or a number of more than 18
// digits, is no number; the caller checks the range its column holds.
std::optional<std::int64_t> ReadTypedWholeNumber(QStringView text);

// An amount a clerk typed that the amount columns cannot hold: shows why and answers true (the
// caller then stops); any other text answers false and is left to the caller's own checks.
bool RefuseAmountOutOfRange(const QString& typed);

} // namespace platform
