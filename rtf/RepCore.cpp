#include "rtf/RepCore.h"
#include "platform/CNumbers.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QVarLengthArray>
#include <QTime>
#include <array>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

QString DataTypeText(TRepDataType type)
{
    switch (type) {
    case ekdtString: return QStringLiteral("String");
    case ekdtNumber: return QStringLiteral("Number");
    case ekdtBoolean: return QStringLiteral("Boolean");
    case ekdtDateTime: return QStringLiteral("DateTime");
    default: return QStringLiteral("Unknown");
    }
}

int DataTypeNumber(TRepDataType type)
{
    switch (type) {
    case ekdtString: return 0;
    case ekdtNumber: return 1;
    case ekdtBoolean: return 2;
    case ekdtDateTime: return 3;
    default: return -1;
    }
}

TRepDataType DataTypeFromNumber(int number)
{
    switch (number) {
    case 0: return ekdtString;
    case 1: return ekdtNumber;
    case 2: return ekdtBoolean;
    case 3: return ekdtDateTime;
    default: return ekdtUnknown;
    }
}

ERepException::ERepException(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

TRepFormatSettings& RepFormat()
{
    static TRepFormatSettings settings;
    return settings;
}

namespace rep {

namespace {

constexpr qint64 kMSecsPerDay = 86400000;

qint64 dateBaseJulianDay()
{
    static const qint64 base = QDate(1899, 12, 30).toJulianDay();
    return base;
}

// Digits and exponent of a value at 15 significant digits: "%.14Le" gives d.dddddddddddddde±x.
struct Decimal15 {
    bool negative = false;
    char digits[20] = {};
    int count = 0;
    int exponent = 0;   // of the first digit
};

Decimal15 toDecimal15(long double value)
{
    Decimal15 d;
    char buf[64];
    {
        const platform::CNumericScope numbers;
        std::snprintf(buf, sizeof buf, "%.14Le", value);
    }
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits[d.count++] = *p;
    if (*p == 'e')
        d.exponent = std::atoi(p + 1);
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    return d;
}

void checkFinite(long double value)
{
    if (std::isnan(value))
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    if (std::isinf(value))
        throw EOverflow(QStringLiteral("Floating point overflow"));
}

QString quoted(QStringView text)
{
    return QLatin1Char('\'') + text.toString() + QLatin1Char('\'');
}

} // namespace

QString FloatToText(long double value, QChar decimalSeparator)
{
    checkFinite(value);
    if (value == 0)
        return QStringLiteral("0");
    const Decimal15 d = toDecimal15(value);
    QString out;
    if (d.negative)
        out += QLatin1Char('-');
    const int pointPos = d.exponent + 1;   // digits before the decimal point
    if (pointPos > 15 || pointPos < -3) {
        out += QLatin1Char(d.digits[0]);
        if (d.count > 1) {
            out += decimalSeparator;
            out += QLatin1String(d.digits + 1, d.count - 1);
        }
        out += QLatin1Char('E');
        out += QString::number(d.exponent);
    } else if (pointPos <= 0) {
        out += QLatin1Char('0');
        out += decimalSeparator;
        out += QString(-pointPos, QLatin1Char('0'));
        out += QLatin1String(d.digits, d.count);
    } else {
        for (int i = 0; i < pointPos; ++i)
            out += QLatin1Char(i < d.count ? d.digits[i] : '0');
        if (d.count > pointPos) {
            out += decimalSeparator;
            out += QLatin1String(d.digits + pointPos, d.count - pointPos);
        }
    }
    return out;
}

long double NormalizeFloatByText(long double value)
{
    checkFinite(value);
    if (value == 0)
        return 0;
    char buf[64];
    {
        const platform::CNumericScope numbers;
        std::snprintf(buf, sizeof buf, "%.14Le", value);
    }
    return strtold_l(buf, nullptr, platform::CNumbers());
}

namespace {


// The whole part of a non-negative long double below 2^62. Converting a long double to an integer
// directly switches the x87 rounding mode twice, which is slow; the double's conversion is not,
// and the result is corrected by comparing in full precision.
long long floorNonNegative(long double x)
{
    long long w = static_cast<long long>(static_cast<double>(x));
    while (static_cast<long double>(w) > x)
        --w;
    while (static_cast<long double>(w + 1) <= x)
        ++w;
    return w;
}

// The binary exponent of a positive, finite, normal long double: value = m * 2^e, 1 <= m < 2.
int binaryExponent(long double value)
{
    static_assert(std::numeric_limits<long double>::digits == 64, "the x87 extended format is read here");
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof bytes);
    return ((bytes[9] & 0x7f) << 8 | bytes[8]) - 16383;
}

// 15 significant digits of a positive value m / 2^shift (m a whole number below 2^64) in integers:
// m * 10^k, shifted right by shift, is the digits' whole number r with its exact remainder, and
// r / 10^k the value its text reads back as. False at an exact tie (the text's rounding decides
// there) and where m * 10^k would not fit in 128 bits.
bool decimal15(std::uint64_t m, int shift, int binaryExponent, std::uint64_t& digits, int& k)
{
    using Wide = unsigned __int128;
    static const auto pow10 = [] {
        std::array<Wide, 23> p{};
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    // the fewest bits: a double's 53 take powers up to 10^22, all 64 up to 10^19
    const int zeros = std::min(std::countr_zero(m), shift - 1);
    m >>= zeros;
    shift -= zeros;
    const int largest = m < (std::uint64_t(1) << 53) ? 22 : 19;
    // the place of the first digit from the binary exponent, one too low at most
    k = 14 - ((binaryExponent * 78913) >> 18);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (k < 0 || k > largest)
            return false;
        const Wide scaled = m * pow10[size_t(k)];
        const Wide whole = scaled >> shift;
        if (whole >= 1000000000000000ULL) {   // 16 digits: one place fewer
            --k;
            continue;
        }
        if (whole < 100000000000000ULL)
            return false;
        const Wide remainder = scaled - (whole << shift);
        const Wide half = Wide(1) << (shift - 1);
        if (remainder == half)
            return false;
        digits = static_cast<std::uint64_t>(whole) + (remainder > half ? 1 : 0);
        return true;
    }
    return false;
}

// The whole number nearest scaled / 2^shift (shift from 1 to below the bits of Wide) when it is
// below limit and the quotient lies within 2^-51 of itself of it (see ShortDecimalUnits).
template <typename Wide>
bool nearWhole(Wide scaled, int shift, std::uint64_t limit, std::uint64_t& units)
{
    const Wide one = Wide(1) << shift;
    const Wide rest = scaled & (one - 1);
    const bool up = rest >= one >> 1;
    const Wide nearest = (scaled >> shift) + (up ? 1 : 0);
    if (nearest >= limit || (up ? one - rest : rest) > scaled >> 51)
        return false;
    units = static_cast<std::uint64_t>(nearest);
    return true;
}

// A positive value m / 2^shift whose 15 significant digits have at most four decimals, as amounts
// do: the value they read back as, found with one multiplication; false for other values.
bool amountOf(std::uint64_t m, int shift, long double& result)
{
    std::uint64_t units = 0;
    if (shift > 120 || !nearWhole(static_cast<unsigned __int128>(m) * 10000, shift, 1000000000000000ULL, units))
        return false;
    result = static_cast<long double>(units) / 10000.0L;
    return true;
}

bool normalizeMantissa(std::uint64_t m, int shift, int binaryExponent, long double& result)
{
    std::uint64_t r = 0;
    int k = 0;
    if (!decimal15(m, shift, binaryExponent, r, k))
        return false;
    result = static_cast<long double>(r) / kPow10l[k];
    return true;
}

} // namespace

namespace {


// A whole number n of units 10^-decimals in fixed form: its digits with the point put in place.
void appendFixed(std::uint64_t n, int decimals, QVarLengthArray<char, 64>& out)
{
    char digits[48];
    char* p = digits + sizeof digits;
    int count = 0;
    do {
        if (count++ == decimals && decimals > 0)
            *--p = '.';
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n != 0 || count <= decimals);
    out.append(p, digits + sizeof digits - p);
}

} // namespace

void FixedDigits(double value, int decimals, QVarLengthArray<char, 64>& out)
{
    if (!out.isEmpty())
        out.clear();
    // with up to three decimals in integers: the double is m / 2^shift, m * 10^decimals stays
    // below 2^63, and its whole part and remainder give the rounding exactly
    if (decimals >= 0 && decimals <= 3 && value >= 0 && value < 1e15) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const int biased = int(bits >> 52) & 0x7ff;
        const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (biased != 0 ? std::uint64_t(1) << 52 : 0);
        const int shift = 1075 - (biased != 0 ? biased : 1);   // at least 3 below 1e15
        const std::uint64_t product = m * kPow10u[decimals];
        std::uint64_t n = 0;
        if (shift < 64) {
            n = product >> shift;
            if (product - (n << shift) >= std::uint64_t(1) << (shift - 1))
                ++n;
        } else if (shift == 64 && product >= std::uint64_t(1) << 63) {
            n = 1;
        }
        appendFixed(n, decimals, out);
        return;
    }
    const QByteArray text = FixedDigitsByText(value, decimals).toLatin1();
    out.append(text.constData(), text.size());
}

bool NormalizedDecimal(double value, std::uint64_t& digits, int& k)
{
    const double a = std::fabs(value);
    if (!(a >= 1e-7 && a < 1e15))   // zero, not a number, infinite, or out of the quick range
        return false;
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int biased = int(bits >> 52) & 0x7ff;   // a normal number above 1e-7
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int shift = 1075 - biased;   // at least 3 below 1e15
    if (shift < 64 && (m & ((std::uint64_t(1) << shift) - 1)) == 0) {
        // whole numbers of up to 15 digits read back as themselves
        digits = m >> shift;
        k = 0;
        return true;
    }
    return decimal15(m, shift, biased - 1023, digits, k);
}

bool NormalizedFixedUnits(std::uint64_t digits, int k, int decimals, std::uint64_t& units)
{
    // The double nearest the long double nearest digits / 10^k lies within digits * 1.12e-16
    // units of 10^-k of it. With no more decimals than the value has, the fixed form is the
    // digits padded with zeros when they stay below 4e15 units (less than half a unit away);
    // with fewer, the discarded digits decide the rounding unless they are exactly a half, where
    // the double's own bits do.
    if (decimals < 0 || decimals > 18 || k < 0)
        return false;
    if (k <= decimals) {
        const int up = decimals - k;
        // below 4e15 units
        static constexpr auto limits = [] {
            std::array<std::uint64_t, 16> a{};
            for (size_t i = 0; i < a.size(); ++i)
                a[i] = 4000000000000000ULL / kPow10u[i];
            return a;
        }();
        if (up > 15 || digits >= limits[size_t(up)])
            return false;
        units = digits * kPow10u[up];
        return true;
    }
    const int down = k - decimals;
    if (down > 19)
        return false;
    // a division by a constant power of ten, which is made with a multiplication
    std::uint64_t whole = 0;
    switch (down) {
#define REP_DIVIDE(n) case n: whole = digits / kPow10u[n]; break;
        REP_DIVIDE(1) REP_DIVIDE(2) REP_DIVIDE(3) REP_DIVIDE(4) REP_DIVIDE(5) REP_DIVIDE(6) REP_DIVIDE(7)
        REP_DIVIDE(8) REP_DIVIDE(9) REP_DIVIDE(10) REP_DIVIDE(11) REP_DIVIDE(12) REP_DIVIDE(13) REP_DIVIDE(14)
        REP_DIVIDE(15) REP_DIVIDE(16) REP_DIVIDE(17) REP_DIVIDE(18) REP_DIVIDE(19)
#undef REP_DIVIDE
    }
    const std::uint64_t unit = kPow10u[down];
    const std::uint64_t rest = digits - whole * unit, half = unit / 2;
    if (rest == half)
        return false;
    units = whole + (rest > half ? 1 : 0);
    return true;
}

bool ShortDecimalUnits(double value, int decimals, std::uint64_t limit, std::uint64_t& units)
{
    // The magnitude is m / 2^shift, and m * 10^decimals / 2^shift lies within half a unit of a
    // whole number u. When u is below 10^15, the value is below 10^(15 - decimals), so its 15
    // significant digits reach at least as far as the decimals do and u / 10^decimals is one of
    // the numbers they can write. When moreover the value lies closer to it than 2^-51 of itself
    // (less than half the fifteenth digit's unit), those digits write exactly u / 10^decimals.
    using Wide = unsigned __int128;
    if (decimals < 0 || decimals > 18 || limit > kPow10u[15])
        return false;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits &= ~(std::uint64_t(1) << 63);
    if (bits == 0) {
        units = 0;
        return true;
    }
    const int biased = int(bits >> 52);
    const int shift = 1075 - biased;
    // a normal number below 2^52, not so small that the product is shifted out of 128 bits
    if (biased == 0 || shift < 1 || shift > 120)
        return false;
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    if (decimals <= 3 && shift < 63)   // in 64 bits, as amounts take it
        return nearWhole(m * kPow10u[decimals], shift, limit, units);
    return nearWhole(Wide(m) * kPow10u[decimals], shift, limit, units);
}

bool NormalizedFixedDigits(std::uint64_t digits, int k, int decimals, QVarLengthArray<char, 64>& out)
{
    std::uint64_t units = 0;
    if (!NormalizedFixedUnits(digits, k, decimals, units))
        return false;
    if (!out.isEmpty())
        out.clear();
    appendFixed(units, decimals, out);
    return true;
}

QString FixedDigitsByText(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

long double NormalizeFloat(long double value)
{
    const long double a = std::fabs(value);
    if (!(a <= std::numeric_limits<long double>::max()))   // not a number, or infinite
        checkFinite(value);
    if (value == 0)
        return 0;
    if (a < 1e15L) {
        // the value's bits: a = m / 2^shift, m with its leading bit set (a normal number)
        static_assert(std::numeric_limits<long double>::digits == 64, "the x87 extended format is read here");
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &a, sizeof bytes);
        std::uint64_t m;
        std::memcpy(&m, bytes, sizeof m);
        const int biased = (bytes[9] & 0x7f) << 8 | bytes[8];
        const int shift = 16383 + 63 - biased;   // at least 14 below 1e15
        if (biased != 0 && (m >> 63) != 0 && shift <= 120) {
            // whole numbers of up to 15 digits read back as themselves
            if (shift < 64 && (m & ((std::uint64_t(1) << shift) - 1)) == 0)
                return value;
            long double result = 0;
            if (amountOf(m, shift, result))
                return value < 0 ? -result : result;
            if (a >= 1e-7L && normalizeMantissa(m, shift, biased - 16383, result))
                return value < 0 ? -result : result;
        } else if (static_cast<long double>(floorNonNegative(a)) == a) {
            return value;
        }
    }
    if (a >= 1e-13L && a < 1e15L) {
        // 15 significant digits as a whole number r of units 10^-k: r / 10^k is then the value
        // its text reads back as (both exact, the quotient correctly rounded)
        // the decimal exponent from the binary one, one off at most: the steps below correct it
        int k = 14 - ((binaryExponent(a) * 78913) >> 18);   // floor(e * log10 2) for small e
        if (k >= 0 && k <= 27) {
            long double scaled = a * kPow10l[k];
            if (scaled >= 1e15L && k > 0)
                scaled = a * kPow10l[--k];
            else if (scaled < 1e14L && k < 27)
                scaled = a * kPow10l[++k];
            // the product carries an error of about 2^-14: near a tie the text decides
            if (scaled >= 1e14L && scaled < 1e15L) {
                const long long whole = floorNonNegative(scaled);
                const long double fraction = scaled - static_cast<long double>(whole);
                if (std::fabs(fraction - 0.5L) > 1e-3L) {
                    const long double r = static_cast<long double>(fraction > 0.5L ? whole + 1 : whole);
                    const long double result = r / kPow10l[k];
                    return value < 0 ? -result : result;
                }
            }
        }
    }
    return NormalizeFloatByText(value);
}

bool TryTextToFloat(QStringView text, QChar decimalSeparator, long double& value, bool dotAlso)
{
    // the number in C form, on the stack for ordinary lengths
    char small[128];
    std::string large;
    const bool useLarge = text.size() >= qsizetype(sizeof small) - 1;
    if (useLarge)
        large.reserve(size_t(text.size()) + 1);
    size_t length = 0;
    auto put = [&](char c) {
        if (useLarge)
            large += c;
        else
            small[length] = c;
        ++length;
    };
    auto isDigitAt = [&](qsizetype i) { return text[i].unicode() >= '0' && text[i].unicode() <= '9'; };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        put(char(text[i++].unicode()));
    int mantissaDigits = 0;
    while (i < n && isDigitAt(i)) {
        put(char(text[i++].unicode()));
        ++mantissaDigits;
    }
    if (i < n && (text[i] == decimalSeparator || (dotAlso && text[i] == QLatin1Char('.')))) {
        put('.');
        ++i;
        while (i < n && isDigitAt(i)) {
            put(char(text[i++].unicode()));
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        put('e');
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            put(char(text[i++].unicode()));
        int expDigits = 0;
        while (i < n && isDigitAt(i)) {
            put(char(text[i++].unicode()));
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i != n)
        return false;
    if (!useLarge)
        small[length] = '\0';
    value = strtold_l(useLarge ? large.c_str() : small, nullptr, platform::CNumbers());
    return true;
}

long double TextToFloat(QStringView text, QChar decimalSeparator)
{
    long double value = 0;
    if (!TryTextToFloat(text, decimalSeparator, value))
        throw EConvertError(quoted(text) + QStringLiteral(" is not a valid floating point value"));
    return value;
}

bool TryTextToInt64(QStringView text, qint64& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0')
               && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return false;
    unsigned long long acc = 0;
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (acc > (limit - digit) / base)
            return false;
        acc = acc * base + digit;
    }
    value = negative ? qint64(0 - acc) : qint64(acc);
    return true;
}

qint64 TextToInt64(QStringView text)
{
    qint64 value = 0;
    if (!TryTextToInt64(text, value))
        throw EConvertError(quoted(text) + QStringLiteral(" is not a valid integer value"));
    return value;
}

double EncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > QDate(year, month, 1).daysInMonth())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return double(QDate(year, month, day).toJulianDay() - dateBaseJulianDay());
}

double EncodeDate(const QDate& date)
{
    // the days of the years 1 to 9999 directly; anything else as its parts, which gives the error
    const qint64 julianDay = date.toJulianDay();
    if (date.isValid() && julianDay >= 1721426 && julianDay <= 5373484)
        return double(julianDay - dateBaseJulianDay());
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    return EncodeDate(y, m, d);
}

double EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0
        || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return double(((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec) / kMSecsPerDay;
}

double EncodeDateTime(double date, double time)
{
    return date < 0 ? date - time : date + time;
}

namespace {

// std::llround for the milliseconds of dates, without the library call: the whole part towards
// zero and the exact fraction beside it, a half away from zero.
qint64 roundMilliseconds(double ms)
{
    if (!(std::fabs(ms) < 9e15))
        return std::llround(ms);
    const auto whole = static_cast<qint64>(ms);
    const double fraction = ms - static_cast<double>(whole);
    return fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole;
}

} // namespace

void DecodeDate(double value, int& year, int& month, int& day)
{
    constexpr double first = -693593, last = 2958465;   // 0001-01-01 and 9999-12-31
    qint64 days;   // since 1899-12-30
    if (value >= first && value <= last && value == double(int(value))) {
        // a date without a time of day
        days = int(value);
    } else {
        days = roundMilliseconds(value * kMSecsPerDay) / kMSecsPerDay;
        if (days < first || days > last) {
            // years beyond 1 to 9999 through QDate, which has no year 0
            QDate::fromJulianDay(dateBaseJulianDay() + days).getDate(&year, &month, &day);
            return;
        }
    }
    // The proleptic Gregorian calendar's arithmetic on days counted from 0000-03-01, so that the
    // leap day ends a year: the century of 36,524.25 days, the year of 365.25 days within it and
    // the months of 30.6 days from March, each a multiplication and a shift in 32 or 64 bits.
    const std::uint32_t z = std::uint32_t(days + 693899);   // 1899-12-30 is day 693,899 after 0000-03-01
    const std::uint32_t quarterDays = 4 * z + 3;
    const std::uint32_t century = quarterDays / 146097;
    const std::uint32_t dayOfCentury = quarterDays % 146097 / 4;
    const std::uint64_t yearFraction = std::uint64_t(2939745) * (4 * dayOfCentury + 3);   // 2^32 / 1461 * 4
    const std::uint32_t yearOfCentury = std::uint32_t(yearFraction >> 32);
    const std::uint32_t dayOfYear = std::uint32_t(yearFraction) / 2939745 / 4;
    const std::uint32_t monthFraction = 2141 * dayOfYear + 197913;   // 65536 / 30.6 per day, from March
    const std::uint32_t monthFromMarch = monthFraction >> 16;          // 3 to 14
    const bool nextYear = dayOfYear >= 306;                          // January and February
    day = int((monthFraction & 0xffff) / 2141 + 1);
    month = int(nextYear ? monthFromMarch - 12 : monthFromMarch);
    year = int(100 * century + yearOfCentury + (nextYear ? 1 : 0));
}

void DecodeTime(double value, int& hour, int& minute, int& second, int& msec)
{
    qint64 ms = std::llabs(roundMilliseconds(value * kMSecsPerDay)) % kMSecsPerDay;
    msec = int(ms % 1000);
    ms /= 1000;
    second = int(ms % 60);
    ms /= 60;
    minute = int(ms % 60);
    hour = int(ms / 60);
}

double NormalizeDateTime(double value)
{
    int y, m, d, h, n, s, z;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, z);
    return EncodeDateTime(EncodeDate(y, m, d), EncodeTime(h, n, s, z));
}

QString DateToLiteral(double value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return QString::asprintf("{%04d-%02d-%02d}", y, m, d);
}

QString DateTimeToLiteral(double value)
{
    int y, m, d, h, n, s, z;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, z);
    return QString::asprintf("{%04d-%02d-%02d,%02d:%02d:%02d:%03d}", y, m, d, h, n, s, z);
}

namespace {

double literalDate(const QString& text)
{
    return EncodeDate(int(TextToInt64(QStringView(text).mid(1, 4))),
                      int(TextToInt64(QStringView(text).mid(6, 2))),
                      int(TextToInt64(QStringView(text).mid(9, 2))));
}

} // namespace

double LiteralToDate(const QString& text)
{
    if (text.size() < 12)
        throw ERepException(text + QStringLiteral(" is not a valid date value"));
    return literalDate(text);
}

double LiteralToDateTime(const QString& text)
{
    if (text.size() < 12)
        throw ERepException(text + QStringLiteral(" is not a valid datetime value"));
    const double date = literalDate(text);
    double time = 0;
    if (text.size() == 25 && text[11] == QLatin1Char(','))
        time = EncodeTime(int(TextToInt64(QStringView(text).mid(12, 2))),
                          int(TextToInt64(QStringView(text).mid(15, 2))),
                          int(TextToInt64(QStringView(text).mid(18, 2))),
                          int(TextToInt64(QStringView(text).mid(21, 3))));
    return EncodeDateTime(date, time);
}

QString DateLiteralToText(const QString& text)
{
    return DateToText(literalDate(text));
}

namespace {

// A date-time format text read once into the parts it writes: literal text, separators, the
// fields with their widths, and names.
struct DateFormatPart {
    enum Kind : std::uint8_t {
        Literal, Year, Month, MonthName, Day, DayName, ShortDate, Hour, Minute, Second, Msec, General,
        DateSeparator, TimeSeparator,
    };
    Kind kind = Literal;
    int width = 1;        // digits at least; for names 3 short, 4 long
    QString literal;
};

std::vector<DateFormatPart> compileDateFormat(const QString& format)
{
    std::vector<DateFormatPart> parts;
    // format letters are ASCII: their lower case without the full case tables
    auto lower = [](QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z' ? QChar(c.unicode() + 32) : c; };
    auto literal = [&parts](QStringView text) {
        if (parts.empty() || parts.back().kind != DateFormatPart::Literal)
            parts.push_back({DateFormatPart::Literal, 1, {}});
        parts.back().literal += text;
    };
    bool lastWasHour = false;
    const qsizetype n = format.size();
    qsizetype i = 0;
    auto runOf = [&](QChar c) {
        qsizetype j = i;
        while (j < n && lower(format[j]) == c)
            ++j;
        const int count = int(j - i);
        i = j;
        return count;
    };
    using P = DateFormatPart;
    while (i < n) {
        const QChar c = lower(format[i]);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(format[i], i + 1);
            const qsizetype stop = end < 0 ? n : end;
            literal(QStringView(format).mid(i + 1, stop - i - 1));
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('y')) {
            parts.push_back({P::Year, runOf(c) <= 2 ? 2 : 4, {}});
            lastWasHour = false;
        } else if (c == QLatin1Char('m')) {
            const int count = runOf(c);
            if (lastWasHour && count <= 2)
                parts.push_back({P::Minute, count, {}});
            else
                parts.push_back({count <= 2 ? P::Month : P::MonthName, count, {}});
            lastWasHour = false;
        } else if (c == QLatin1Char('d')) {
            const int count = runOf(c);
            parts.push_back({count <= 2 ? P::Day : count <= 4 ? P::DayName : P::ShortDate, count, {}});
            lastWasHour = false;
        } else if (c == QLatin1Char('h')) {
            parts.push_back({P::Hour, runOf(c) == 1 ? 1 : 2, {}});
            lastWasHour = true;
        } else if (c == QLatin1Char('n')) {
            parts.push_back({P::Minute, runOf(c) == 1 ? 1 : 2, {}});
        } else if (c == QLatin1Char('s')) {
            parts.push_back({P::Second, runOf(c) == 1 ? 1 : 2, {}});
        } else if (c == QLatin1Char('z')) {
            parts.push_back({P::Msec, runOf(c) < 3 ? 1 : 3, {}});
        } else if (c == QLatin1Char('c')) {
            ++i;
            parts.push_back({P::General, 1, {}});
        } else if (c == QLatin1Char('/')) {
            ++i;
            parts.push_back({P::DateSeparator, 1, {}});
        } else if (c == QLatin1Char(':')) {
            ++i;
            parts.push_back({P::TimeSeparator, 1, {}});
        } else {
            literal(QStringView(format).mid(i++, 1));
        }
    }
    return parts;
}

// A compiled format, with what it needs: the time of day, or a nested format (the short date, the
// general form) whose own formatting may evict it from the cache below.
struct CompiledDateFormat {
    std::vector<DateFormatPart> parts;
    bool time = false;
    bool nested = false;
    // a year of four digits, a month and a day of two, in that order, one character between them
    // (as the short date format "yyyy-mm-dd"): written in one piece, with the characters between
    // (null for the date separator)
    bool yearMonthDay = false;
    QChar between[2];
};
using DateFormatParts = std::shared_ptr<const CompiledDateFormat>;

// The parts of the formats used last: reports use a few formats many times.
const DateFormatParts& dateFormatParts(const QString& format)
{
    struct Entry {
        QString format;
        DateFormatParts parts;
    };
    static thread_local Entry cache[4];
    static thread_local int next = 0;
    // the same characters first (each entry holds its text, so they stay where they are)
    for (const Entry& e : cache)
        if (e.format.constData() == format.constData() && e.format.size() == format.size() && e.parts)
            return e.parts;
    for (const Entry& e : cache)
        if (e.parts && e.format == format)
            return e.parts;
    Entry& e = cache[next];
    next = (next + 1) % 4;
    auto compiled = std::make_shared<CompiledDateFormat>();
    compiled->parts = compileDateFormat(format);
    using P = DateFormatPart;
    for (const DateFormatPart& part : compiled->parts) {
        compiled->time = compiled->time || part.kind == P::Hour || part.kind == P::Minute || part.kind == P::Second
                         || part.kind == P::Msec;
        compiled->nested = compiled->nested || part.kind == P::ShortDate || part.kind == P::General;
    }
    const std::vector<DateFormatPart>& parts = compiled->parts;
    auto between = [](const DateFormatPart& part) {
        return part.kind == P::DateSeparator || (part.kind == P::Literal && part.literal.size() == 1);
    };
    compiled->yearMonthDay = parts.size() == 5 && parts[0].kind == P::Year && parts[0].width == 4 && between(parts[1])
                             && parts[2].kind == P::Month && parts[2].width == 2 && between(parts[3])
                             && parts[4].kind == P::Day && parts[4].width == 2;
    if (compiled->yearMonthDay)
        for (int i = 0; i < 2; ++i)
            if (const DateFormatPart& part = parts[size_t(2 * i + 1)]; part.kind == P::Literal)
                compiled->between[i] = part.literal.front();
    e.format = format;
    e.parts = std::move(compiled);
    return e.parts;
}

// A date in a year-month-day format, false for a year it cannot write.
bool writeYearMonthDay(const CompiledDateFormat& compiled, double value, char16_t* w)
{
    int y, mo, d;
    DecodeDate(value, y, mo, d);
    if (y < 0 || y > 9999)
        return false;
    static constexpr auto pairs = [] {
        std::array<char16_t, 200> p{};
        for (unsigned i = 0; i < 100; ++i) {
            p[2 * i] = char16_t('0' + i / 10);
            p[2 * i + 1] = char16_t('0' + i % 10);
        }
        return p;
    }();
    auto two = [&w](unsigned v) {
        std::memcpy(w, &pairs[2 * v], 2 * sizeof(char16_t));
        w += 2;
    };
    auto between = [&compiled](int i) {
        return (compiled.between[i].isNull() ? RepFormat().dateSeparator : compiled.between[i]).unicode();
    };
    two(unsigned(y) / 100);
    two(unsigned(y) % 100);
    *w++ = between(0);
    two(unsigned(mo));
    *w++ = between(1);
    two(unsigned(d));
    return true;
}

} // namespace

bool YearMonthDayForm(const QString& format, QChar& first, QChar& second)
{
    const CompiledDateFormat& compiled = *dateFormatParts(format);
    if (!compiled.yearMonthDay)
        return false;
    first = compiled.between[0].isNull() ? RepFormat().dateSeparator : compiled.between[0];
    second = compiled.between[1].isNull() ? RepFormat().dateSeparator : compiled.between[1];
    return true;
}

void AppendDateTime(const QString& format, double value, TRepTextBuffer& out)
{
    const DateFormatParts& cached = dateFormatParts(format);
    if (cached->yearMonthDay) {
        char16_t text[10];
        if (writeYearMonthDay(*cached, value, text)) {
            out.append(reinterpret_cast<const QChar*>(text), 10);
            return;
        }
    }
    DateFormatParts held;   // a nested format may evict the cached entry: it is held then
    if (cached->nested)
        held = cached;
    const CompiledDateFormat& compiled = *cached;
    int y, mo, d, h = 0, mi = 0, s = 0, z = 0;
    DecodeDate(value, y, mo, d);
    const TRepFormatSettings& fs = RepFormat();
    if (compiled.time)
        DecodeTime(value, h, mi, s, z);
    static const QLocale polish(QLocale::Polish, QLocale::Poland);
    auto add = [&out](QStringView text) { out.append(text.data(), text.size()); };
    // a number with at least width digits, written straight into the result
    auto pad = [&out](int v, int width) {
        char digits[12];
        int count = 0;
        unsigned u = unsigned(v < 0 ? -v : v);
        do {
            digits[count++] = char('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0)
            digits[count++] = '-';
        for (int k = count; k < width; ++k)
            out.append(QLatin1Char('0'));
        while (count > 0)
            out.append(QLatin1Char(digits[--count]));
    };
    using P = DateFormatPart;
    for (const DateFormatPart& part : compiled.parts) {
        switch (part.kind) {
        case P::Literal: add(part.literal); break;
        case P::Year: part.width == 2 ? pad(y % 100, 2) : pad(y, 4); break;
        case P::Month: pad(mo, part.width); break;
        case P::MonthName:
            add(polish.monthName(mo, part.width == 3 ? QLocale::ShortFormat : QLocale::LongFormat));
            break;
        case P::Day: pad(d, part.width); break;
        case P::DayName:
            add(polish.dayName(QDate(y, mo, d).dayOfWeek(), part.width == 3 ? QLocale::ShortFormat : QLocale::LongFormat));
            break;
        case P::ShortDate: add(FormatDateTime(fs.shortDateFormat, value)); break;
        case P::Hour: pad(h, part.width); break;
        case P::Minute: pad(mi, part.width); break;
        case P::Second: pad(s, part.width); break;
        case P::Msec: pad(z, part.width); break;
        case P::General: add(DateTimeToText(value)); break;
        case P::DateSeparator: out.append(fs.dateSeparator); break;
        case P::TimeSeparator: out.append(fs.timeSeparator); break;
        }
    }
}

QString FormatDateTime(const QString& format, double value)
{
    // the result is gathered in a buffer and made a text once
    TRepTextBuffer out;
    AppendDateTime(format, value, out);
    return QString(out.constData(), out.size());
}

QString DateToText(double value)
{
    return FormatDateTime(RepFormat().shortDateFormat, value);
}

QString TimeToText(double value)
{
    return FormatDateTime(RepFormat().longTimeFormat, value);
}

QString DateTimeToText(double value)
{
    int h, n, s, z;
    DecodeTime(value, h, n, s, z);
    QString out = DateToText(value);
    if (h != 0 || n != 0 || s != 0 || z != 0)
        out += QLatin1Char(' ') + TimeToText(value);
    return out;
}

namespace {

// Whole numbers of a date or time text, split at the given separator; false when anything else
// stands in the text.
bool splitNumbers(QStringView text, QChar separator, QList<int>& numbers)
{
    numbers.clear();
    for (QStringView part : text.split(separator)) {
        qint64 v = 0;
        if (part.trimmed().isEmpty() || !TryTextToInt64(part.trimmed(), v) || v < 0 || v > 99999)
            return false;
        numbers.append(int(v));
    }
    return true;
}

bool tryDate(QStringView text, double& value)
{
    const TRepFormatSettings& fs = RepFormat();
    QList<int> parts;
    if (!splitNumbers(text.trimmed(), fs.dateSeparator, parts) || parts.size() < 2 || parts.size() > 3)
        return false;
    const QString order = fs.shortDateFormat.toLower();
    const qsizetype py = order.indexOf(QLatin1Char('y')), pm = order.indexOf(QLatin1Char('m')),
                    pd = order.indexOf(QLatin1Char('d'));
    int y = QDate::currentDate().year(), m = 0, d = 0;
    if (parts.size() == 3) {
        // positions of year, month and day by their order in the format
        QList<QPair<qsizetype, int*>> order3{{py, &y}, {pm, &m}, {pd, &d}};
        std::sort(order3.begin(), order3.end(), [](auto a, auto b) { return a.first < b.first; });
        for (int i = 0; i < 3; ++i)
            *order3[i].second = parts[i];
        if (y < 100)
            y += y < 50 ? 2000 : 1900;
    } else {
        m = pm < pd ? parts[0] : parts[1];
        d = pm < pd ? parts[1] : parts[0];
    }
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > QDate(y, m, 1).daysInMonth())
        return false;
    value = EncodeDate(y, m, d);
    return true;
}

bool tryTime(QStringView text, double& value)
{
    const TRepFormatSettings& fs = RepFormat();
    QStringView t = text.trimmed();
    int msec = 0;
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        qint64 z = 0;
        if (!TryTextToInt64(t.mid(dot + 1), z) || z < 0 || z > 999)
            return false;
        msec = int(z);
        t = t.left(dot);
    }
    QList<int> parts;
    if (!splitNumbers(t, fs.timeSeparator, parts) || parts.size() < 2 || parts.size() > 3)
        return false;
    const int h = parts[0], m = parts[1], s = parts.size() > 2 ? parts[2] : 0;
    if (h > 23 || m > 59 || s > 59)
        return false;
    value = EncodeTime(h, m, s, msec);
    return true;
}

} // namespace

double TextToDate(const QString& text)
{
    double value = 0;
    if (!tryDate(text, value))
        throw EConvertError(quoted(text) + QStringLiteral(" is not a valid date"));
    return value;
}

double TextToTime(const QString& text)
{
    double value = 0;
    if (!tryTime(text, value))
        throw EConvertError(quoted(text) + QStringLiteral(" is not a valid time"));
    return value;
}

double TextToDateTime(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    double date = 0, time = 0;
    const bool ok = blank < 0 ? tryDate(t, date)
                              : tryDate(t.left(blank), date) && tryTime(t.mid(blank + 1), time);
    if (!ok)
        throw EConvertError(quoted(text) + QStringLiteral(" is not a valid date and time"));
    return EncodeDateTime(date, time);
}

QString FormatC(const char* format, ...)
{
    const platform::CNumericScope numbers;
    char small[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0)
        return QString();
    if (size_t(length) < sizeof small)
        return QString::fromLatin1(small, length);
    QByteArray large(length + 1, Qt::Uninitialized);
    va_start(args, format);
    std::vsnprintf(large.data(), size_t(large.size()), format, args);
    va_end(args);
    return QString::fromLatin1(large.constData(), length);
}

double Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return EncodeDateTime(EncodeDate(d.year(), d.month(), d.day()),
                          EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
}

namespace {

struct FloatSection {
    QString prefix, suffix;
    int intZeros = 0, intHashes = 0, fracZeros = 0, fracHashes = 0;
    bool thousands = false, hasPoint = false;
    bool exponent = false, exponentPlus = false;
    int expDigits = 0;
    QChar expChar = QLatin1Char('E');
};

QList<QString> splitSections(const QString& format)
{
    QList<QString> sections{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections.append(QString());
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

FloatSection parseSection(const QString& text)
{
    FloatSection s;
    bool seenPlaceholder = false, afterNumber = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        QString literal;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = text.indexOf(c, i + 1);
            literal = text.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end;
        } else if (!afterNumber && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            seenPlaceholder = true;
            int& counter = s.hasPoint ? (c == QLatin1Char('0') ? s.fracZeros : s.fracHashes)
                                      : (c == QLatin1Char('0') ? s.intZeros : s.intHashes);
            ++counter;
            continue;
        } else if (!afterNumber && c == QLatin1Char('.')) {
            s.hasPoint = true;
            seenPlaceholder = true;
            continue;
        } else if (!afterNumber && c == QLatin1Char(',')) {
            s.thousands = true;
            continue;
        } else if (seenPlaceholder && !afterNumber && (c == QLatin1Char('E') || c == QLatin1Char('e'))
                   && i + 1 < n && (text[i + 1] == QLatin1Char('+') || text[i + 1] == QLatin1Char('-'))) {
            s.exponent = true;
            s.expChar = c;
            s.exponentPlus = text[i + 1] == QLatin1Char('+');
            i += 2;
            while (i < n && text[i] == QLatin1Char('0')) {
                ++s.expDigits;
                ++i;
            }
            --i;
            afterNumber = true;
            continue;
        } else {
            literal = c;
        }
        if (seenPlaceholder) {
            afterNumber = true;
            s.suffix += literal;
        } else {
            s.prefix += literal;
        }
    }
    return s;
}

QString formatSection(const FloatSection& s, long double value)
{
    const TRepFormatSettings& fs = RepFormat();
    const int maxDecimals = std::min(s.fracZeros + s.fracHashes, 64);
    QString number;
    if (s.exponent) {
        const int intDigits = std::max(1, s.intZeros + s.intHashes);
        int exp = 0;
        long double mantissa = value;
        if (value != 0) {
            exp = int(std::floor(std::log10(value))) - (intDigits - 1);
            mantissa = value / std::pow(10.0L, exp);
            // rounding may carry into another digit
            const long double limit = std::pow(10.0L, intDigits);
            const long double rounded = std::round(mantissa * std::pow(10.0L, maxDecimals)) / std::pow(10.0L, maxDecimals);
            if (rounded >= limit) {
                ++exp;
                mantissa = value / std::pow(10.0L, exp);
            }
        }
        FloatSection plain = s;
        plain.exponent = false;
        plain.prefix.clear();
        plain.suffix.clear();
        plain.thousands = false;
        number = formatSection(plain, mantissa);
        number += s.expChar;
        if (exp < 0)
            number += QLatin1Char('-');
        else if (s.exponentPlus)
            number += QLatin1Char('+');
        number += QString::number(std::abs(exp)).rightJustified(s.expDigits, QLatin1Char('0'));
        return s.prefix + number + s.suffix;
    }
    QString text = FormatC("%.*Lf", maxDecimals, value);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    QString frac = point < 0 ? QString() : text.mid(point + 1);
    while (frac.size() > s.fracZeros && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (whole == QLatin1String("0") && s.intZeros == 0)
        whole.clear();
    whole = whole.rightJustified(s.intZeros, QLatin1Char('0'));
    if (s.thousands) {
        const QByteArray digits = whole.toLatin1();
        whole.clear();
        AppendGroupedDigits(digits.constData(), digits.size(), fs.thousandSeparator, whole);
    }
    number = whole;
    if (!frac.isEmpty())
        number += fs.decimalSeparator + frac;
    return s.prefix + number + s.suffix;
}

} // namespace

QString FormatFloat(const QString& format, long double value)
{
    checkFinite(value);
    if (format.isEmpty())
        return FloatToText(value, RepFormat().decimalSeparator);
    const QList<QString> sections = splitSections(format);
    if (value == 0 && sections.size() > 2 && !sections[2].isEmpty())
        return formatSection(parseSection(sections[2]), 0);
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return formatSection(parseSection(sections[1]), -value);
    const QString body = formatSection(parseSection(sections[0]), std::fabs(value));
    return value < 0 ? QLatin1Char('-') + body : body;
}

} // namespace rep
