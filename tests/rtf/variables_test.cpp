// Report variables: the typed name=value list, the shared variable object, local values, the text
// forms of numbers and dates.

#include "RtfFixture.h"

#include "rtf/RepParser.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

class RtfVariables : public ::testing::Test {
protected:
    void SetUp() override { saved = RepFormat(); }
    void TearDown() override { RepFormat() = saved; }
    TRepBaseReport report;
    TRepFormatSettings saved;
};

} // namespace

TEST_F(RtfVariables, NumbersAreStoredWithADotAndReadInTheLocale)
{
    RepFormat().decimalSeparator = QLatin1Char(',');
    report.CreateVar(QStringLiteral("Kwota"), 12.5);
    EXPECT_EQ(report.VarList().Strings(0), QStringLiteral("Kwota=12.5"));
    EXPECT_EQ(report.VarByName("kwota").AsString(), QStringLiteral("12,5"));
    EXPECT_EQ(double(report.VarByName("KWOTA").AsFloat()), 12.5);
    EXPECT_EQ(messageOf([&] { report.VarByName("Kwota").AsInteger(); }), QStringLiteral("'12.5' is not a valid integer value"));
    RepFormat().decimalSeparator = QLatin1Char('.');
    EXPECT_EQ(report.VarByName("kwota").AsString(), QStringLiteral("12.5"));
}

TEST_F(RtfVariables, VarByNameRetargetsOneSharedObject)
{
    report.CreateVar(QStringLiteral("Name"), QStringLiteral("x"));
    TRepReportVariable& a = report.VarByName("A");
    TRepReportVariable& b = report.VarByName("B");
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.Name(), QStringLiteral("B"));
    report.VarByName("NAME").SetAsString(QStringLiteral("y=z"));
    EXPECT_EQ(report.VarList().Strings(0), QStringLiteral("NAME=y=z"));
    EXPECT_EQ(report.VarByName("name").AsString(), QStringLiteral("y=z"));
    EXPECT_EQ(messageOf([&] { report.VarByName("brak").AsString(); }),
              QStringLiteral("Get variable: report variable not found: brak"));
    EXPECT_EQ(messageOf([&] { report.VarByName("brak").SetAsFloat(1); }),
              QStringLiteral("Set variable: report variable not found: brak"));
    EXPECT_EQ(report.VarList().Count(), 1);
}

TEST_F(RtfVariables, CreateVarRefusesDuplicatesAndKeepsOddNames)
{
    report.CreateVar(QStringLiteral(" Kwota "), QStringLiteral("1"));
    EXPECT_EQ(report.VarList().Strings(0), QStringLiteral("Kwota=1"));
    EXPECT_EQ(messageOf([&] { report.CreateVar(QStringLiteral("KWOTA"), QStringLiteral("2")); }),
              QStringLiteral("Can't add report variable KWOTA - variable already exists"));
    report.CreateVar(QString(), QStringLiteral("x"));
    EXPECT_EQ(report.VarList().Strings(1), QStringLiteral("=x"));
    EXPECT_EQ(report.GetVarNumber(QString()), 0);
    report.VarList().Add(QStringLiteral("a=b=c"));
    EXPECT_EQ(report.GetVarNumber(QStringLiteral("a")), 3);
    EXPECT_EQ(report.GetVarNumber(QStringLiteral("a=b")), 0);
    report.FreeVar(QStringLiteral("kwota"));
    report.FreeVar(QStringLiteral("brak"));
    EXPECT_EQ(report.VarList().Count(), 2);
    report.ClearVars();
    EXPECT_EQ(report.VarList().Count(), 0);
}

TEST_F(RtfVariables, BooleansUseTheReportsTexts)
{
    report.SetTrueValue(QStringLiteral("Tak"));
    report.SetFalseValue(QStringLiteral("Nie"));
    report.CreateVar(QStringLiteral("b"), true);
    EXPECT_EQ(report.VarList().Strings(0), QStringLiteral("b=Tak"));
    EXPECT_TRUE(report.VarByName("b").AsBoolean());
    report.VarByName("b").SetAsString(QStringLiteral("true"));
    EXPECT_TRUE(report.VarByName("b").AsBoolean());
    report.VarByName("b").SetAsString(QStringLiteral("Nie"));
    EXPECT_FALSE(report.VarByName("b").AsBoolean());

    report.SetTrueValue(QString());
    report.SetFalseValue(QString());
    report.VarByName("b").SetAsBoolean(true);
    EXPECT_EQ(report.VarList().Strings(0), QStringLiteral("b=True"));
    report.CreateVar(QStringLiteral("c"), true);
    EXPECT_EQ(report.VarList().Strings(1), QStringLiteral("c="));
}

TEST_F(RtfVariables, DateLiteralsAndTheirReaders)
{
    report.CreateVar(QStringLiteral("dt"), QStringLiteral("{2012-05-31,13:45:10:250}"));
    report.VarByName("dt").SetDataType(ekdtDateTime);
    EXPECT_EQ(report.VarByName("dt").AsDate(), rep::EncodeDate(2012, 5, 31));
    EXPECT_EQ(report.VarByName("dt").AsString(), QStringLiteral("2012-05-31 13:45:10"));
    EXPECT_EQ(rep::DateTimeToLiteral(report.VarByName("dt").AsDateTime()), QStringLiteral("{2012-05-31,13:45:10:250}"));

    report.CreateVar(QStringLiteral("d"), rep::EncodeDate(2012, 5, 31) + 0.5, true);
    EXPECT_EQ(report.VarList().Strings(1), QStringLiteral("d={2012-05-31}"));
    EXPECT_EQ(report.VarByName("d").AsDateTime(), rep::EncodeDate(2012, 5, 31));
    EXPECT_EQ(report.VarByName("d").AsString(), QStringLiteral("2012-05-31"));

    // 25 characters whose 12th is not a comma: a date at midnight
    EXPECT_EQ(rep::LiteralToDateTime(QStringLiteral("{2012-05-31;13:45:10:250}")), rep::EncodeDate(2012, 5, 31));
    EXPECT_EQ(messageOf([] { rep::LiteralToDate(QStringLiteral("{2012-5-1}")); }),
              QStringLiteral("{2012-5-1} is not a valid date value"));
    EXPECT_EQ(messageOf([] { rep::LiteralToDateTime(QStringLiteral("x")); }), QStringLiteral("x is not a valid datetime value"));
    EXPECT_EQ(messageOf([] { rep::LiteralToDate(QStringLiteral("{2012-02-30}")); }),
              QStringLiteral("Invalid argument to date encode"));
    EXPECT_EQ(rep::DateLiteralToText(QStringLiteral("{2012-05-31")), QStringLiteral("2012-05-31"));
}

TEST_F(RtfVariables, RenamingKeepsTheValueAndRefusesClashes)
{
    report.CreateVar(QStringLiteral("a"), QStringLiteral("1"));
    report.CreateVar(QStringLiteral("b"), QStringLiteral("2"));
    report.VarByName("a").ChangeVarName(QStringLiteral("c"));
    EXPECT_EQ(report.VarList().Strings(0), QStringLiteral("c=1"));
    EXPECT_EQ(messageOf([&] { report.VarByName("c").ChangeVarName(QStringLiteral("B")); }),
              QStringLiteral("Can't set variable name to B, because variable with the same name already exists"));
    EXPECT_EQ(messageOf([&] { report.VarByName("c").ChangeVarName(QStringLiteral("C")); }),
              QStringLiteral("Can't set variable name to C, because variable with the same name already exists"));
    EXPECT_EQ(messageOf([&] { report.VarByName("x").ChangeVarName(QStringLiteral("y")); }),
              QStringLiteral("Report variable not found: x"));
}

TEST_F(RtfVariables, TypeTagsPersistAsNumbers)
{
    report.CreateVar(QStringLiteral("s"), QStringLiteral("x"));
    report.VarList().Add(QStringLiteral("u=1"));
    report.CreateVar(QStringLiteral("n"), 1.0);
    const QByteArray data = report.VarDataTypes();
    EXPECT_EQ(data.toHex(), QByteArray("03000000" "00000000" "ffffffff" "01000000"));

    TRepBaseReport other;
    TRepVarList lines;
    lines.Add(QStringLiteral("s=x"));
    lines.Add(QStringLiteral("u=1"));
    lines.Add(QStringLiteral("n=1"));
    other.SetVarList(lines);
    other.SetVarDataTypes(data);
    EXPECT_EQ(other.VarList().Tag(0), ekdtString);
    EXPECT_FALSE(other.VarList().HasTag(0) == false);
    EXPECT_EQ(other.VarList().Tag(1), ekdtUnknown);
    EXPECT_EQ(other.VarList().Tag(2), ekdtNumber);
    EXPECT_EQ(DataTypeFromNumber(7), ekdtUnknown);
    EXPECT_EQ(DataTypeText(ekdtDateTime), QStringLiteral("DateTime"));
}

TEST_F(RtfVariables, LocalVariablesHoldTheirOwnValue)
{
    TRepReportVariable v(&report);
    EXPECT_FALSE(v.Local());
    v.SetLocal(true);
    v.SetAsFloat(0.1L + 0.2L);
    EXPECT_EQ(v.ValueText(), QStringLiteral("0.3"));
    EXPECT_EQ(v.DataType(), ekdtNumber);
    v.SetLocal(false);
    v.SetLocal(true);
    EXPECT_EQ(v.DataType(), ekdtUnknown);
    EXPECT_EQ(v.ValueText(), QString());
    v.SetAsInteger(123456789012345678LL);
    EXPECT_EQ(v.AsInteger(), 123456789012345678LL);
    EXPECT_EQ(report.VarList().Count(), 0);
    // an operand's number is at hand only when it is what the text reads back as
    long double number = 0;
    EXPECT_FALSE(v.NormalizedNumber(number));   // eighteen digits: the text rounds them
    v.SetAsFloat(123456789012345678.0L);
    EXPECT_TRUE(v.NormalizedNumber(number));
    EXPECT_EQ(number, rep::NormalizeFloat(123456789012345678.0L));
    // a local Boolean holds the text written, as a named one does, and reads back through it
    report.SetTrueValue(QStringLiteral("Tak"));
    report.SetFalseValue(QStringLiteral("TRUE"));
    v.SetAsBoolean(false);
    EXPECT_EQ(v.ValueText(), QStringLiteral("TRUE"));
    EXPECT_TRUE(v.AsBoolean());
    v.SetAsBoolean(true);
    EXPECT_EQ(v.ValueText(), QStringLiteral("Tak"));
}

TEST(RtfNumberText, FifteenSignificantDigitsInTheGeneralForm)
{
    const std::pair<long double, const char*> cases[] = {
        {0, "0"},         {-0.0L, "0"},        {1, "1"},          {-1.5L, "-1.5"},
        {1e15L, "1E15"},  {123456789012345.0L, "123456789012345"}, {0.0001L, "0.0001"},
        {0.00001L, "1E-5"}, {1.5e-7L, "1.5E-7"}, {2.0L / 3, "0.666666666666667"},
        {1e300L * 1e300L, "1E600"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(rep::FloatToText(value), QString::fromLatin1(text)) << text;
    EXPECT_EQ(rep::FloatToText(2.5L, QLatin1Char(',')), QStringLiteral("2,5"));
    EXPECT_THROW(rep::FloatToText(std::numeric_limits<long double>::infinity()), EOverflow);
    EXPECT_THROW(rep::NormalizeFloat(std::numeric_limits<long double>::quiet_NaN()), EInvalidOp);
    long double v = 0;
    EXPECT_TRUE(rep::TryTextToFloat(u" -1,5e3 ", QLatin1Char(','), v));
    EXPECT_EQ(double(v), -1500.0);
    EXPECT_FALSE(rep::TryTextToFloat(u"1,5", QLatin1Char('.'), v));
    EXPECT_FALSE(rep::TryTextToFloat(u"1.5x", QLatin1Char('.'), v));
    EXPECT_FALSE(rep::TryTextToFloat(u"", QLatin1Char('.'), v));
    qint64 i = 0;
    EXPECT_TRUE(rep::TryTextToInt64(u"-9223372036854775808", i));
    EXPECT_FALSE(rep::TryTextToInt64(u"9223372036854775808", i));
}

TEST(RtfNumberText, QuickNormalizationEqualsTheTextRoundTrip)
{
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-16, 17);
    for (int i = 0; i < 200000; ++i) {
        long double v = static_cast<long double>(mantissa(random)) * std::pow(10.0L, exponent(random));
        if (i % 3 == 0)
            v = -v;
        if (i % 5 == 0)   // values with few digits, as amounts are
            v = std::round(v * 100) / 100;
        ASSERT_EQ(rep::NormalizeFloat(v), rep::NormalizeFloatByText(v)) << double(v);
        // the same value as a double, as most fields give their numbers
        const long double d = static_cast<double>(v);
        ASSERT_EQ(rep::NormalizeFloat(d), rep::NormalizeFloatByText(d)) << double(d);
        // sums of amounts, with the binary tails their decimals leave
        const long double amount = (i % 1000) * 1.37 + 0.5 + i * 0.01;
        ASSERT_EQ(rep::NormalizeFloat(amount), rep::NormalizeFloatByText(amount)) << double(amount);
    }
    // a running total of amounts, as SUM keeps it
    long double total = 0;
    for (int i = 0; i < 100000; ++i) {
        const long double sum = total + static_cast<long double>((i % 1000) * 1.37 + 0.5 - (i % 13) * 7.01);
        total = rep::NormalizeFloat(sum);
        ASSERT_EQ(total, rep::NormalizeFloatByText(sum)) << double(sum);
    }
    for (long double v : {0.5L, 2.5L, 1.005L, 0.1L + 0.2L, 123456789.125L, 999999999999999.5L, 1e-13L, 9.99999999999999949e14L,
                          99999999999.9999L, 100000000000.0L - 0.0001L, 0.0001L, 0.00005L, 0.00015L, 12345.6789L, 12345.67895L,
                          (long double)1e-7, (long double)0x1p-23, (long double)0.1, (long double)99999999999999.99,
                          (long double)0x1.fffffffffffffp49, (long double)1.0000000000000002})
        EXPECT_EQ(rep::NormalizeFloat(v), rep::NormalizeFloatByText(v)) << double(v);
}

TEST(RtfNumberText, QuickFixedFormEqualsQtsConversion)
{
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> amount(0.0, 1e7);
    QVarLengthArray<char, 64> quick;
    auto same = [&quick](double v, int decimals) {
        rep::FixedDigits(v, decimals, quick);
        return QString::fromLatin1(quick.constData(), quick.size()) == rep::FixedDigitsByText(v, decimals);
    };
    for (int i = 0; i < 200000; ++i) {
        double v = amount(random);
        if (i % 2 == 0)   // amounts with whole grosze and halves of them: ties for the rounding
            v = std::round(v * 200) / 200;
        ASSERT_TRUE(same(v, i % 4)) << v << " with " << i % 4 << " decimals";
    }
    for (double v : {0.0, 0.5, 1.5, 2.5, 0.125, 0.375, 1.005, 2.675, 999999999999999.0, 123456789.0625, 1e300, 3e-9,
                     5e-324, 0.0005, 0.00049999999999999996, 0x1p-12, 999999999999999.875})
        for (int decimals = 0; decimals <= 5; ++decimals)
            EXPECT_TRUE(same(v, decimals)) << v << " with " << decimals << " decimals";
}

// A number's fixed form from the value its text reads back as, made in integers, against the
// way through that value: NormalizeFloat, the double nearest it, and its fixed digits.
TEST(RtfNumberText, FixedFormOfTheReadBackValueInIntegersEqualsTheWayThroughIt)
{
    QVarLengthArray<char, 64> quick, reference;
    long long decided = 0;
    auto check = [&](double v, int decimals) {
        std::uint64_t digits = 0;
        int k = 0;
        if (!rep::NormalizedDecimal(v, digits, k))
            return ::testing::AssertionSuccess();
        EXPECT_EQ(static_cast<long double>(digits) / std::pow(10.0L, k), std::fabs(rep::NormalizeFloat(v))) << v;
        if (!rep::NormalizedFixedDigits(digits, k, decimals, quick))
            return ::testing::AssertionSuccess();
        ++decided;
        rep::FixedDigits(std::fabs(double(rep::NormalizeFloat(v))), decimals, reference);
        if (QByteArray(quick.constData(), quick.size()) == QByteArray(reference.constData(), reference.size()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << QByteArray(quick.constData(), quick.size()).constData() << " against "
                                             << QByteArray(reference.constData(), reference.size()).constData();
    };
    // ties of the discarded digits, values one unit of the fifteenth digit off them, sums of
    // amounts, whole numbers, the ends of the range, and digits a fixed form cannot hold
    for (double v : {0.125, 0.375, 1.005, 2.675, 1.0049999999999999, 1.0050000000000001, 0.1 + 0.2, 1234.5, 999999999999999.0,
                     99999999999999.99, 9999999999999.995, 0.000000100000000001, 1e-7, 2e-7, 123456.78901234567, 0.5,
                     4503599627370495.5 / 8, 37.004999999999995, 1.1 * 1.1, 1e15 - 1, 0.045, 1.45, 8.675})
        for (int decimals = 0; decimals <= 18; ++decimals)
            for (double sign : {1.0, -1.0})
                EXPECT_TRUE(check(sign * v, decimals)) << sign * v << " with " << decimals << " decimals";
    std::mt19937_64 random(4242);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-7, 14);
    for (int i = 0; i < 300000; ++i) {
        double v = mantissa(random) * std::pow(10.0, exponent(random));
        if (i % 3 == 0)   // amounts, their halves and sums
            v = std::round(v * 200) / 200 + (i % 7) * 0.01;
        if (i % 4 == 0)   // a tie of the fifteenth digit's next one
            v = (std::floor(v * 1000) + 0.5) / 1000;
        ASSERT_TRUE(check(v, i % 6)) << v << " with " << i % 6 << " decimals";
    }
    EXPECT_GT(decided, 250000);
}

// A double's text as an exact decimal, made in integers, against the way through the text: the
// value NormalizeFloat gives and the text FloatToText writes.
TEST(RtfNumberText, DecimalOfADoubleIsItsTextAndTheValueItReadsBackAs)
{
    long long decided = 0;
    auto check = [&decided](double v) {
        rep::TRepDecimal d;
        if (!rep::DecimalOfDouble(v, d))
            return ::testing::AssertionSuccess();
        ++decided;
        if (d.units <= -1000000000000000 || d.units >= 1000000000000000 || d.scale < 0 || d.scale > 22)
            return ::testing::AssertionFailure() << "out of range: " << d.units << " / 10^" << d.scale;
        const long double value = rep::DecimalValue(d);
        if (value != rep::NormalizeFloat(v) || rep::NormalizeFloat(value) != value
            || rep::FloatToText(value) != rep::FloatToText(v))
            return ::testing::AssertionFailure() << d.units << " / 10^" << d.scale << " against "
                                                 << rep::FloatToText(v).toStdString();
        // the long double it reads back as gives the same decimal's value back
        rep::TRepDecimal back;
        if (!rep::DecimalOfLongDouble(value, back) || rep::DecimalValue(back) != value)
            return ::testing::AssertionFailure() << "not found again from " << rep::FloatToText(value).toStdString();
        return ::testing::AssertionSuccess();
    };
    // ties of the digit after the fifteenth, carries into a new digit, values a few units of the
    // last place off short decimals (sums and products of amounts), both sides of powers of ten,
    // the ends of the quick range, many digits, zero of both signs
    for (double v : {0.0, -0.0, 0.5, 2.5, 1.005, 2.675, 0.125, 4.61, 3 * 1.37 + 0.5, 0.1 + 0.2, 1.1 * 1.1, 2.0 / 3,
                     9.9999999999999995, 99999.999999999985, 0.99999999999999994, 100.00000000000001,
                     99.999999999999986, 999999999999999.0, 999999999999999.4, 99999999999.99, 99999999999.9999,
                     123456789012.345, 12345678901.2345, 1e-4, 0.00012345, 1.0000000000000002e-4, 9.9999999999999991e-5,
                     1e-7, 1.5e-7, 5e-324, 1e15, 1e300, 0.045, 1.45, 8.675, 37.004999999999995, 1234.5678,
                     4503599627370495.5 / 8, 0.30000000000000004, 1e14 + 0.1, 123456.78901234567})
        for (double sign : {1.0, -1.0})
            for (int ulps = -3; ulps <= 3; ++ulps) {
                double u = sign * v;
                for (int i = 0; i < std::abs(ulps); ++i)
                    u = std::nextafter(u, ulps < 0 ? -INFINITY : INFINITY);
                EXPECT_TRUE(check(u)) << u;
            }
    EXPECT_TRUE(check(std::numeric_limits<double>::quiet_NaN()));
    std::mt19937_64 random(777);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-8, 15);
    for (int i = 0; i < 300000; ++i) {
        double v = mantissa(random) * std::pow(10.0, exponent(random));
        if (i % 2 == 0)   // a few decimals, as amounts have, and the tails their arithmetic leaves
            v = std::round(v * std::pow(10.0, i % 5)) / std::pow(10.0, i % 5) * (i % 3 == 0 ? 1.37 : 1) + (i % 7) * 0.01;
        ASSERT_TRUE(check(i % 3 == 1 ? -v : v)) << v;
    }
    EXPECT_GT(decided, 270000);   // all but those from 10^15 on
    // a number once read back reads back as itself: an operand's normalized number is used as it is
    std::uniform_int_distribution<int> wide(-30, 30);
    for (int i = 0; i < 100000; ++i) {
        const long double v = static_cast<long double>(mantissa(random)) * std::pow(10.0L, wide(random)) / 3;
        const long double once = rep::NormalizeFloat(v);
        ASSERT_EQ(rep::NormalizeFloat(once), once) << double(v);
    }
    // amounts as money columns hold them are decided
    for (double v : {4.61, 3 * 1.37 + 0.5, 0.1 + 0.2, -1234.5678, 0.0001}) {
        rep::TRepDecimal d;
        EXPECT_TRUE(rep::DecimalOfDouble(v, d)) << v;
    }
}

// An amount's units found with one multiplication, against the way through the value its text
// reads back as: NormalizeFloat, the double nearest it, and its fixed digits.
TEST(RtfNumberText, ShortDecimalUnitsAreTheFixedFormOfTheReadBackValue)
{
    QVarLengthArray<char, 64> reference;
    long long decided = 0;
    auto check = [&](double v, int decimals, std::uint64_t limit = 1000000000000000ULL) {
        std::uint64_t units = 0;
        if (!rep::ShortDecimalUnits(v, decimals, limit, units))
            return ::testing::AssertionSuccess();
        ++decided;
        if (units >= limit)
            return ::testing::AssertionFailure() << units << " not below " << limit;
        rep::FixedDigits(std::fabs(double(rep::NormalizeFloat(v))), decimals, reference);
        QByteArray quick = QByteArray::number(qulonglong(units)).rightJustified(decimals + 1, '0');
        if (decimals > 0)
            quick.insert(quick.size() - decimals, '.');
        if (quick == QByteArray(reference.constData(), reference.size()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << quick.constData() << " against "
                                             << QByteArray(reference.constData(), reference.size()).constData();
    };
    // ties, carries, digits beyond the decimals, the ends of the range, zeros, tiny and huge values
    const double cases[] = {0.0, 0.5, 0.125, 0.375, 1.005, 2.675, 0.995, 9.995, 99.995, 0.045, 1.45, 8.675, 1369.13,
                            0.1 + 0.2, 1.1 * 1.1, 1e-7, 3e-9, 5e-324, 2.2250738585072014e-308, 1e-4, 0.00049999999999999996,
                            999999999999999.0, 1e15 - 1, 1e15, 99999999999999.99, 9999999999999.995, 999999999999.9949,
                            123456789012.345, 4503599627370495.5 / 8, 0x1p52, 0x1p53 + 2, 1e20, 1.7976931348623157e308,
                            12345678901234.56, 37.004999999999995, 100.0, 1234567.0, 0x1p-20, 0x1.fffffffffffffp49};
    for (double v : cases)
        for (int decimals = 0; decimals <= 18; ++decimals)
            for (double sign : {1.0, -1.0})
                for (std::uint64_t limit : {1000000000000000ULL, 100000ULL, 1ULL})
                    EXPECT_TRUE(check(sign * v, decimals, limit)) << sign * v << " with " << decimals << " decimals";
    std::uint64_t units = 7;
    EXPECT_TRUE(rep::ShortDecimalUnits(-0.0, 2, 1000, units));
    EXPECT_EQ(units, 0u);
    for (double v : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(rep::ShortDecimalUnits(v, 2, 1000000000000000ULL, units));
    EXPECT_FALSE(rep::ShortDecimalUnits(1.0, 2, 10000000000000000ULL, units));   // beyond 15 digits
    // amounts with whole grosze, their sums and the binary tails these leave, and values with more
    // digits than the decimals shown
    std::mt19937_64 random(777);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-9, 15);
    decided = 0;
    for (int i = 0; i < 300000; ++i) {
        double v = mantissa(random) * std::pow(10.0, exponent(random));
        if (i % 3 != 0)
            v = std::round(v * 100) / 100 + (i % 7) * 0.01 - (i % 5) * 1.37;
        ASSERT_TRUE(check(v, i % 5)) << v << " with " << i % 5 << " decimals";
    }
    EXPECT_GT(decided, 100000);
}

TEST(RtfNumberText, DateFromItsDayEqualsDateFromItsParts)
{
    for (const QDate date : {QDate(1, 1, 1), QDate(1899, 12, 30), QDate(2024, 2, 29), QDate(9999, 12, 31)})
        EXPECT_EQ(rep::EncodeDate(date), rep::EncodeDate(date.year(), date.month(), date.day())) << date.toString().toStdString();
    EXPECT_THROW(rep::EncodeDate(QDate(10000, 1, 1)), EConvertError);
    EXPECT_THROW(rep::EncodeDate(QDate(-1, 12, 31)), EConvertError);
    EXPECT_THROW(rep::EncodeDate(QDate()), EConvertError);
}

// A year, a month and a day with one character between them are written in one piece: the same as
// part by part (a format with an empty literal after the day takes that way).
TEST(RtfNumberText, DatesInOnePieceEqualTheirPartByPartForm)
{
    const qint64 base = QDate(1899, 12, 30).toJulianDay();
    for (qint64 day = -693593; day <= 2958465; day += 7) {
        // a time of day as well on every third day (the day number is the whole part towards zero)
        const double value = day % 3 != 0 ? double(day) : day < 0 ? day - 0.5 : day + 0.5;
        for (const char* format : {"yyyy-mm-dd", "yyyy/mm/dd", "YYYY.MM.DD"}) {
            const QString whole = QString::fromLatin1(format);
            ASSERT_EQ(rep::FormatDateTime(whole, value), rep::FormatDateTime(whole + QStringLiteral("''"), value))
                << format << " " << day;
        }
        ASSERT_EQ(rep::FormatDateTime(QStringLiteral("yyyy-mm-dd"), value),
                  QDate::fromJulianDay(base + day).toString(QStringLiteral("yyyy-MM-dd")).rightJustified(10, QLatin1Char('0')))
            << day;
    }
}

TEST(RtfNumberText, DayNumbersDecodeToTheCalendarsDate)
{
    // every day of the years 1 to 9999 and some beyond, also with a time of day (a day number is
    // the whole part towards zero)
    const qint64 base = QDate(1899, 12, 30).toJulianDay();
    for (qint64 day = -693700; day <= 2958600; ++day) {
        const QDate expected = QDate::fromJulianDay(base + day);
        for (double value : {double(day), day < 0 ? day - 0.75 : day + 0.75}) {
            int y = 0, m = 0, d = 0;
            rep::DecodeDate(value, y, m, d);
            ASSERT_EQ(QDate(y, m, d), expected) << value;
        }
        if (day >= 0 && day % 997 == 0) {
            // a time within half a millisecond of midnight is the next day's midnight
            int y = 0, m = 0, d = 0, h = 1, n = 1, s = 1, z = 1;
            rep::DecodeDate(day + 0.999999999, y, m, d);
            rep::DecodeTime(day + 0.999999999, h, n, s, z);
            ASSERT_EQ(QDate(y, m, d), expected.addDays(1)) << day;
            ASSERT_EQ(h + n + s + z, 0) << day;
        }
    }
}
