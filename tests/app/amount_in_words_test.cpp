/*
 * Checks how numbers and money are spelled in Polish, from the plural form chosen for a count,
 * through one group of three digits, to whole amounts and the ends of the 64-bit range. The
 * expected texts build on each other: the blank that closes a group's words returns as the double
 * blank before a scale name or the currency. Every table runs in a loop that prints the failing
 * input.
 */
#include "app/AmountInWords.h"

#include <gtest/gtest.h>

#include <limits>

using namespace app;
using platform::Money;

namespace {
std::string s(const QString& t) { return t.toStdString(); }
}

TEST(AmountInWords, PluralForms)
{
    // Only 1 itself takes the first form, so 21 and 101 are "many". A last digit of 2 to 4 gives
    // "few" (22, 1002) unless the last two digits are 12 to 14, as in 112.
    const std::pair<std::int64_t, const char*> cases[] = {
        {1, "one"}, {2, "few"}, {4, "few"}, {5, "many"}, {0, "many"}, {11, "many"}, {12, "many"},
        {14, "many"}, {21, "many"}, {22, "few"}, {101, "many"}, {112, "many"}, {1002, "few"},
    };
    for (const auto& [n, form] : cases)
        EXPECT_EQ(s(PolishPluralForm("one", "few", "many", n)), form) << n;
}

TEST(AmountInWords, Hundreds)
{
    // Zero alone has no closing blank, hence "zero zł." but "jeden  zł." in the amounts.
    const std::pair<int, QString> cases[] = {
        {0, "zero"},
        {7, "siedem "},
        {10, "dziesięć "},
        {15, "piętnaście "},
        {20, "dwadzieścia "},
        {100, "sto "},
        {205, "dwieście pięć "},
        {310, "trzysta dziesięć "},
        {999, "dziewięćset dziewięćdziesiąt dziewięć "},
    };
    for (const auto& [n, words] : cases)
        EXPECT_EQ(s(HundredsInWords(n)), s(words)) << n;
}

TEST(AmountInWords, Amounts)
{
    // fromUnits counts ten-thousandths: 123450 is 12.3450. A single thousand, million or bilion is
    // named without "jeden".
    const std::pair<Money, QString> cases[] = {
        {Money::fromZloty(0), "zero zł., 0/100"},
        {Money::fromCents(5), "zero zł., 5/100"},
        {Money::fromZloty(1), "jeden  zł., 0/100"},
        {Money::fromZloty(112), "sto dwanaście  zł., 0/100"},
        {Money::fromZloty(1000), "tysiąc  zł., 0/100"},
        {Money::fromZloty(2000), "dwa  tysiące  zł., 0/100"},
        {Money::fromZloty(13000), "trzynaście  tysięcy  zł., 0/100"},
        {Money::fromCents(123450), "tysiąc dwieście trzydzieści cztery  zł., 50/100"},
        {Money::fromUnits(123450), "dwanaście  zł., 35/100"}, // 12.345 rounds half up
        {Money::fromUnits(123449), "dwanaście  zł., 34/100"},
        {Money::fromUnits(99995), "dziesięć  zł., 0/100"},    // 9.9995 carries into the złoty
        {Money::fromZloty(1000000), "milion  zł., 0/100"},
        {Money::fromZloty(1001000), "milion tysiąc  zł., 0/100"},
        {Money::fromCents(2147483648),
         "dwadzieścia jeden  milionów czterysta siedemdziesiąt cztery  tysiące osiemset trzydzieści "
         "sześć  zł., 48/100"},
        {Money::fromZloty(5000000000), "pięć  miliardów  zł., 0/100"},
        {Money::fromZloty(1002000000000), "bilion dwa  miliardy  zł., 0/100"},
        {Money::fromCents(-1250), "minus dwanaście  zł., 50/100"},
        {Money::fromCents(-30), "minus zero zł., 30/100"},
        {Money::fromUnits(-40), "zero zł., 0/100"},           // rounds to nothing: no "minus"
    };
    for (const auto& [amount, words] : cases)
        EXPECT_EQ(s(AmountInWords(amount)), s(words)) << amount.toPlainString(4).toStdString();
}

TEST(AmountInWords, WholeRangeOfMoney)
{
    // The maximum is 922337203685477.5807, so the grosze round up to 58.
    const QString highest = AmountInWords(Money::fromUnits(std::numeric_limits<std::int64_t>::max()));
    EXPECT_TRUE(highest.startsWith("dziewięćset dwadzieścia dwa  biliony trzysta trzydzieści siedem  miliardów"))
        << s(highest);
    EXPECT_TRUE(highest.endsWith(" zł., 58/100")) << s(highest);
    // The minimum has no positive counterpart in 64 bits, so plain negation would overflow.
    const QString lowest = AmountInWords(Money::fromUnits(std::numeric_limits<std::int64_t>::min()));
    EXPECT_TRUE(lowest.startsWith("minus dziewięćset dwadzieścia dwa  biliony")) << s(lowest);

    EXPECT_EQ(s(NumberInWords(0)), "zero");
    EXPECT_EQ(s(NumberInWords(-5)), "minus pięć ");
    EXPECT_TRUE(NumberInWords(std::numeric_limits<std::int64_t>::max()).startsWith("dziewięć  trylionów "));
    // The empty thousands and millions groups must add no word.
    EXPECT_FALSE(NumberInWords(1000000001).contains("zero"));
}
