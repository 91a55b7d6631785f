/*
 * Checks how amounts in zloty are read from text and from doubles, held as a 64-bit count of
 * ten-thousandths, rounded, and written back. Most tests walk a table of literal inputs with the
 * expected count, where an empty optional means the text must be refused. Three readers with
 * different rules are covered: Money::parse takes up to four decimals, ScaledDecimal takes only
 * plain decimals with a dot, and ReadTypedAmount takes at most two decimals and treats a dot
 * before three digits as grouping. The tests share no state, so each can run alone and in any
 * order.
 */
#include "platform/Money.h"

#include "platform/AmountRange.h"
#include "tests/support/TypedAmounts.h"

#include <gtest/gtest.h>

#include <limits>

using platform::Money;

TEST(Money, ParsesTheFormsUsersType)
{
    struct Case {
        const char16_t* text;
        std::int64_t units; // ten-thousandths
    };
    // Dot and comma both mark decimals, a plain or no-break space groups thousands, and the
    // currency suffix is taken in either case. Units are the amount times 10 000, so 1234.56 gives
    // 12345600 and 0.0001 gives 1.
    const Case cases[] = {
        {u"0", 0},
        {u"1234.56", 12345600},
        {u"1 234,56", 12345600},
        {u"1\u00A0234,56 zł", 12345600},
        {u"-0,1", -1000},
        {u"+7", 70000},
        {u"0.0001", 1},
        {u"99999999999.99", 999999999999900},
        {u"  12,5 ZŁ ", 125000},
    };
    for (const auto& c : cases) {
        const auto m = Money::parse(QStringView(c.text));
        // Stops the test here on a refusal, because the next line reads through the optional.
        ASSERT_TRUE(m.has_value()) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(m->units(), c.units) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(Money, RefusesWhatIsNotAnAmount)
{
    // 0.00001 is finer than one unit and is refused instead of rounded to zero; "1,2 3" has a
    // space among its decimals; the last text has twenty digits, more than the 64-bit count can
    // hold.
    for (const char16_t* text : {u"", u"abc", u"12abc", u"1.2.3", u"0.00001", u"1,2 3", u"--1", u"zł",
                                 u"99999999999999999999"}) {
        EXPECT_FALSE(Money::parse(QStringView(text)).has_value()) << QString::fromUtf16(text).toStdString();
    }
}

TEST(Money, SumsExactlyWhereDoublesDrift)
{
    Money total;
    // Each pass adds 1000 + 2000 units, so a thousand passes give 3 000 000 units, which is
    // exactly 300 zł. In doubles 0.1 + 0.2 is already not 0.3.
    for (int i = 0; i < 1000; ++i)
        total += *Money::parse(u"0.10") + *Money::parse(u"0.20");
    EXPECT_EQ(total, Money::fromZloty(300));
    EXPECT_EQ(total.toPlainString(), QStringLiteral("300.00"));
}

TEST(Money, FormatsAndRoundsHalfAwayFromZero)
{
    // 12345650 units are 1234.5650 zł, exactly half a grosz above 1234.56, so the amount goes to
    // 1234.57, and its negative to -1234.57.
    EXPECT_EQ(Money::fromUnits(12345650).format(), QStringLiteral("1 234,57 zł"));
    EXPECT_EQ(Money::fromUnits(-12345650).format(), QStringLiteral("-1 234,57 zł"));
    // The edge of rounding to grosze: 49 units (0.0049) fall to zero and 50 units (0.0050) become
    // a whole grosz.
    EXPECT_EQ(Money::fromUnits(49).format(), QStringLiteral("0,00 zł"));
    EXPECT_EQ(Money::fromUnits(50).toPlainString(), QStringLiteral("0.01"));
    EXPECT_EQ(Money::fromZloty(1000000).formatNumber(), QStringLiteral("1 000 000,00"));
    EXPECT_EQ(Money::fromUnits(-12345678).formatNumber(4), QStringLiteral("-1 234,5678"));
    EXPECT_EQ(Money::fromUnits(12345000).formatNumber(0), QStringLiteral("1 235"));
    EXPECT_EQ(Money::fromUnits(999999999999900).toPlainString(), QStringLiteral("99999999999.99"));
    EXPECT_EQ(Money::fromUnits(12345678).toExactString(), QStringLiteral("1234.5678"));
    // The sign is carried by the whole part alone: -1234.565 gives -1234 here, and the grosze
    // below come rounded and positive, 57 and not 56 or -57.
    EXPECT_EQ(Money::fromUnits(-12345650).wholeZloty(), -1234);
    EXPECT_EQ(Money::fromUnits(-12345650).grosze(), 57);
}

TEST(Money, TakesDriverDoublesToTheNearestUnit)
{
    // The double nearest to 0.29 lies slightly below it, so cutting off the fraction instead of
    // rounding could give 2899.
    EXPECT_EQ(Money::fromDouble(0.29).units(), 2900);
    EXPECT_EQ(Money::fromDouble(1234.56).units(), 12345600);
    // Near 10^11 neighbouring doubles are about 0.000015 apart, still finer than one unit, so the
    // nearest unit is the right one.
    EXPECT_EQ(Money::fromDouble(99999999999.99).units(), 999999999999900);
    EXPECT_EQ(Money::fromDouble(-0.1).units(), -1000);
}

// The amount columns hold NUMERIC(18,4): up to 99 999 999 999 999,9999 either way. A text beyond it
// is refused as out of range, also where the 64-bit count would overflow; rounding and formatting
// hold at the very ends of the 64-bit range.
TEST(Money, RefusesAmountsTheColumnsCannotHoldAndRoundsAtTheEnds)
{
    using platform::MaxAmountUnits;
    struct Case {
        const char16_t* text;
        std::optional<std::int64_t> units;
        bool outOfRange;
    };
    // 100000000000000 zł is 10^18 units, one more than the limit; it would fit in 64 bits and is
    // refused by the column's range alone. 922337203685477,9999 would overflow the count itself.
    // With a trailing x the same large number is malformed, so it must not be reported as out of
    // range.
    const Case cases[] = {
        {u"99999999999999,9999", MaxAmountUnits, false},
        {u"-99 999 999 999 999,9999 zł", -MaxAmountUnits, false},
        {u"100000000000000", std::nullopt, true},
        {u"922337203685477,9999", std::nullopt, true},
        {u"-922337203685477,5808", std::nullopt, true},
        {u"9223372036854775807", std::nullopt, true},
        {u"99999999999999999999999999,5", std::nullopt, true},
        {u"100000000000000x", std::nullopt, false},
        {u"1.2.3", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        const auto m = Money::parse(QStringView(c.text));
        EXPECT_EQ(platform::AmountOutOfRange(QStringView(c.text)), c.outOfRange);
        // Both sides must agree on having a value before either optional is read below.
        ASSERT_EQ(m.has_value(), c.units.has_value());
        if (m) {
            EXPECT_EQ(m->units(), *c.units);
        }
    }
    EXPECT_EQ(platform::AmountOutOfRangeText(),
              QStringLiteral("Kwota jest za duża: największa kwota, jaką można zapisać, to 99 999 999 999 999,99 zł."));

    const Money top = Money::fromUnits(std::numeric_limits<std::int64_t>::max());
    const Money bottom = Money::fromUnits(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(top.rounded(2).units(), 9223372036854775800);
    // The last four digits, 5807, would round up to ...4780000, which is past the 64-bit maximum,
    // so the result stays at the whole zloty nearer zero. The lower end behaves the same way.
    EXPECT_EQ(top.rounded(0).units(), 9223372036854770000);
    EXPECT_EQ(bottom.rounded(2).units(), -9223372036854775800);
    EXPECT_EQ(bottom.rounded(0).units(), -9223372036854770000);
    EXPECT_EQ(top.toPlainString(), QStringLiteral("922337203685477.58"));
    // The magnitude of the lowest 64-bit value has no positive counterpart in the same type, so
    // formatting that simply negated the count would overflow here.
    EXPECT_EQ(bottom.toPlainString(4), QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(bottom.format(), QStringLiteral("-922 337 203 685 477,58 zł"));
    // Rounding to grosze carries the largest storable amount up to 10^14 zł, a text that
    // Money::parse refuses, as the table above shows.
    EXPECT_EQ(Money::fromUnits(MaxAmountUnits).format(), QStringLiteral("100 000 000 000 000,00 zł"));
}

// A decimal as SQL writes it becomes the scaled integer exactly, more decimals rounded half away from
// zero, and nothing else is taken for one.
TEST(Money, ReadsAPlainDecimalToItsScaledIntegerExactly)
{
    struct Case {
        const char16_t* text;
        int decimals;
        std::optional<std::int64_t> scaled;
        bool tooLarge;
    };
    // -1234.5678 at two decimals is -123456.78, hence -123457. The limit applies after rounding:
    // 9223372036854775807.5 at no decimals rounds to one past the maximum and is too large.
    // Commas, grouping spaces and exponents are refused, though a missing digit on one side of the
    // dot is not.
    const Case cases[] = {
        {u"99999999999999.9900", 4, 999999999999999900, false},
        {u"99999999999999.99", 2, 9999999999999999, false},
        {u"-1234.5678", 2, -123457, false},
        {u"-0.005", 2, -1, false},
        {u"0.0049", 2, 0, false},
        {u" 7 ", 4, 70000, false},
        {u"90.0000", 0, 90, false},
        {u".5", 0, 1, false},
        {u"5.", 1, 50, false},
        {u"-9223372036854775808", 0, std::numeric_limits<std::int64_t>::min(), false},
        {u"9223372036854775807", 0, std::numeric_limits<std::int64_t>::max(), false},
        {u"9223372036854775807.5", 0, std::nullopt, true},
        {u"922337203685477.5808", 4, std::nullopt, true},
        {u"", 2, std::nullopt, false},
        {u".", 2, std::nullopt, false},
        {u"abc", 2, std::nullopt, false},
        {u"1,5", 2, std::nullopt, false},
        {u"1 234.5", 2, std::nullopt, false},
        {u"1e3", 2, std::nullopt, false},
        {u"--1", 2, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // An empty result means either malformed or too large; only this flag tells them apart, so
        // it starts false for each case.
        bool tooLarge = false;
        EXPECT_EQ(platform::ScaledDecimal(QStringView(c.text), c.decimals, &tooLarge), c.scaled);
        EXPECT_EQ(tooLarge, c.tooLarge);
    }
    EXPECT_EQ(Money::fromDecimalText(u"99999999999999.99"), Money::fromUnits(999999999999999900));
}

// One reading of what a clerk types, in every amount box: a dot before three digits groups
// thousands, at most two decimals, and a text that is no amount is never another number.
TEST(TypedAmount, ReadsWhatTheClerkTypesAsHeMeantItOrNotAtAll)
{
    using platform::TypedAmount;
    auto cases = testsupport::TypedAmountCases();
    // Expected values come from the other reader, in plain dotted form. A literal that
    // Money::parse refused would give an empty optional and turn its case into one that expects a
    // refusal.
    const auto zl = [](const char* text) { return Money::parse(QString::fromLatin1(text)); };
    // In 1 234.56 the space groups and the dot marks decimals, but 1 234.567 fits neither reading.
    // 1234.567 has too many digits before the dot for a group and too many after it for decimals.
    // The last two are well grouped but reach 10^14 zł, so they are marked too large.
    const testsupport::TypedAmountCase more[] = {
        {QStringLiteral("1.234.567,5"), zl("1234567.5")},  {QStringLiteral("1 234.56"), zl("1234.56")},
        {QStringLiteral("12,5zł"), zl("12.5")},             {QStringLiteral("+7"), zl("7")},
        {QStringLiteral("12."), zl("12")},                   {QStringLiteral(",5"), zl("0.5")},
        {QStringLiteral("1.2345"), std::nullopt},            {QStringLiteral("1234.567"), std::nullopt},
        {QStringLiteral("0.500"), std::nullopt},             {QStringLiteral("1.23.456"), std::nullopt},
        {QStringLiteral("1,234.56"), std::nullopt},          {QStringLiteral("1,2,3"), std::nullopt},
        {QStringLiteral("12, 5"), std::nullopt},             {QStringLiteral("zł"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},                 {QStringLiteral("1 zł 2"), std::nullopt},
        {QStringLiteral("12 34"), std::nullopt},            {QStringLiteral("1 2 3,4"), std::nullopt},
        {QStringLiteral("7 654 321,09"), zl("7654321.09")}, {QStringLiteral("0 500"), std::nullopt},
        {QStringLiteral("1 234.567"), std::nullopt},        {QStringLiteral("1  234"), std::nullopt},
        {QStringLiteral("100.000.000.000.000"), std::nullopt, true},
        {QStringLiteral("-100 000 000 000 000"), std::nullopt, true},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const TypedAmount read = platform::ReadTypedAmount(c.typed);
        EXPECT_EQ(platform::ParseTypedAmount(c.typed), c.meant);
        // The status must separate a well-formed amount beyond the range from a text that is no
        // amount, since ParseTypedAmount gives an empty result for both.
        EXPECT_EQ(read.status, c.meant ? TypedAmount::Status::Ok
                               : c.tooLarge ? TypedAmount::Status::OutOfRange
                                            : TypedAmount::Status::NotAnAmount);
    }
}

// A whole number is read with the same grouping as an amount, and nothing else is one.
TEST(TypedWholeNumber, ReadsSignedDigitsGroupedAsAnAmountsAre)
{
    // 2 147 483 648 is one more than a 32-bit int holds. 1.234 is grouping and gives 1234, while
    // 1.5 is refused and not rounded. The nineteen-digit number would fit in 64 bits and is
    // refused all the same.
    const struct {
        const char* typed;
        std::optional<std::int64_t> meant;
    } cases[] = {
        {"42", 42}, {" -7 ", -7}, {"+7", 7}, {"2 147 483 648", 2147483648}, {"1.234", 1234}, {"0", 0},
        {"", std::nullopt}, {"-", std::nullopt}, {"1,5", std::nullopt}, {"1e3", std::nullopt}, {"+-5", std::nullopt},
        {"12 34", std::nullopt}, {"1.5", std::nullopt}, {"12zł", std::nullopt}, {"1234567890123456789", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ReadTypedWholeNumber(QString::fromUtf8(c.typed)), c.meant) << c.typed;
}
