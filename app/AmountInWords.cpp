/*
 * Spells whole numbers and money amounts in Polish. The sign is split off first; the unsigned
 * magnitude is then cut into groups of three digits from the right, and the words of each higher
 * group are put in front of the text so far. Each group takes its number from HundredsInWords and
 * its noun from PolishPluralForm. Words carry their own trailing blank, "zero" excepted, and the
 * pieces are joined on that basis.
 */
#include "app/AmountInWords.h"

#include <array>

namespace app {

namespace {

const std::array<const char16_t*, 10> unitWords = {u"zero", u"jeden", u"dwa", u"trzy", u"cztery",
    u"pięć", u"sześć", u"siedem", u"osiem", u"dziewięć"};
// Indexed by the last digit: 13 takes entry 3.
const std::array<const char16_t*, 10> teenWords = {u"dziesięć", u"jedenaście", u"dwanaście",
    u"trzynaście", u"czternaście", u"piętnaście", u"szesnaście", u"siedemnaście", u"osiemnaście",
    u"dziewiętnaście"};
// Entries 0 and 1 are placeholders, because HundredsInWords reads this table only for a tens digit
// above 1.
const std::array<const char16_t*, 10> tensWords = {u"", u"", u"dwadzieścia", u"trzydzieści",
    u"czterdzieści", u"pięćdziesiąt", u"sześćdziesiąt", u"siedemdziesiąt", u"osiemdziesiąt",
    u"dziewięćdziesiąt"};
const std::array<const char16_t*, 10> hundredsWords = {u"", u"sto", u"dwieście", u"trzysta",
    u"czterysta", u"pięćset", u"sześćset", u"siedemset", u"osiemset", u"dziewięćset"};

struct GroupWords {
    const char16_t* one;
    const char16_t* twoToFour;
    const char16_t* fiveAndMore;
};
// Thousands, millions, thousand millions, and on to 10^18: enough for any 64-bit number.
const std::array<GroupWords, 6> groupWords = {{
    {u"tysiąc", u"tysiące", u"tysięcy"},
    {u"milion", u"miliony", u"milionów"},
    {u"miliard", u"miliardy", u"miliardów"},
    {u"bilion", u"biliony", u"bilionów"},
    {u"biliard", u"biliardy", u"biliardów"},
    {u"trylion", u"tryliony", u"trylionów"},
}};

QString word(const char16_t* text)
{
    return QString::fromUtf16(text);
}

QString magnitudeInWords(std::uint64_t n)
{
    if (n == 0)
        return QStringLiteral("zero");
    QString result;
    const auto lowest = static_cast<int>(n % 1000);
    // HundredsInWords(0) gives "zero", which would turn 1000 into "tysiąc zero".
    if (lowest > 0)
        result = HundredsInWords(lowest);
    n /= 1000;
    for (const GroupWords& group : groupWords) {
        if (n == 0)
            break;
        const auto g = static_cast<int>(n % 1000);
        n /= 1000;
        // An empty group loses its noun too: 1000005 gives "milion pięć ".
        if (g == 0)
            continue;
        // A single thousand or million stands without "jeden". Other groups get two blanks before
        // the noun, as in "dwa  tysiące ".
        if (g == 1) {
            result.prepend(word(group.one) + u' ');
        } else {
            result.prepend(HundredsInWords(g) + u' '
                           + PolishPluralForm(word(group.one), word(group.twoToFour),
                                              word(group.fiveAndMore), g)
                           + u' ');
        }
    }
    return result;
}

std::uint64_t magnitudeOf(std::int64_t n)
{
    // Negates in unsigned arithmetic, because -n would overflow for the smallest 64-bit value.
    return n < 0 ? ~static_cast<std::uint64_t>(n) + 1 : static_cast<std::uint64_t>(n);
}

} // namespace

QString PolishPluralForm(const QString& one, const QString& twoToFour, const QString& fiveAndMore,
                         std::int64_t n)
{
    if (n == 1)
        return one;
    const std::uint64_t m = magnitudeOf(n);
    const std::uint64_t lastDigit = m % 10;
    const std::uint64_t lastTwo = m % 100;
    // 22 and 104 take the second form; 12 and 112 end in 12 and take the third, as does 21, since
    // only exactly 1 is singular.
    if (lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14))
        return twoToFour;
    return fiveAndMore;
}

QString HundredsInWords(int n)
{
    if (n <= 0 || n > 999)
        return QStringLiteral("zero");
    // 215 splits into 2, 1 and 5: a tens digit of 1 picks "piętnaście" and suppresses the unit
    // word, giving "dwieście piętnaście ".
    const int h = n / 100;
    const int t = n / 10 % 10;
    const int u = n % 10;
    QString result;
    if (h > 0)
        result += word(hundredsWords[h]) + u' ';
    if (t > 1)
        result += word(tensWords[t]) + u' ';
    if (t == 1)
        result += word(teenWords[u]) + u' ';
    if (u > 0 && t != 1)
        result += word(unitWords[u]) + u' ';
    return result;
}

QString NumberInWords(std::int64_t n)
{
    if (n < 0)
        return QStringLiteral("minus ") + magnitudeInWords(magnitudeOf(n));
    return magnitudeInWords(static_cast<std::uint64_t>(n));
}

// 1.2350 is 12350 units, and (12350 + 50) / 100 makes 124 grosze: "jeden  zł., 24/100". Rounding
// works on the magnitude, so -1.2350 also gives 24 grosze.
QString AmountInWords(platform::Money amount)
{
    // Grosze, rounded half up from the ten-thousandths.
    const std::uint64_t grosze = (magnitudeOf(amount.units()) + 50) / 100;
    // The sign depends on the rounded value: -0.0049 rounds to 0 grosze and prints without "minus
    // ".
    QString result = amount.isNegative() && grosze > 0 ? QStringLiteral("minus ") : QString();
    result += magnitudeInWords(grosze / 100) + QStringLiteral(" zł., ") + QString::number(grosze % 100)
        + QStringLiteral("/100");
    return result;
}

} // namespace app
