#pragma once

#include "platform/Money.h"

#include <QString>

#include <cstdint>

// Numbers and money amounts in Polish words, as receipts and certificates print them.
namespace app {

// The form of a counted noun: one (n = 1), two to four (2-4 except 12-14 at the end), five and more.
QString PolishPluralForm(const QString& one, const QString& twoToFour, const QString& fiveAndMore,
                         std::int64_t n);

// 1..999 in words, each word followed by a blank; 0 (and anything outside 1..999) gives "zero"
// without a blank.
QString HundredsInWords(int n);

// The whole number in words: groups of three digits with their group words ("tysiące", "milionów",
// up to trillions), each word followed by a blank. 0 gives "zero"; a negative number starts with
// "minus ".
QString NumberInWords(std::int64_t n);

// "<złoty in words> zł., <grosze>/100", the grosze without leading zeros, the amount rounded half
// up to the grosz: 1234.50 gives "tysiąc dwieście trzydzieści cztery  zł., 50/100". A negative
// amount starts with "minus ".
QString AmountInWords(platform::Money amount);

} // namespace app
