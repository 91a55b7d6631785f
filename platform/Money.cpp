/*
 * Turns decimal texts and doubles into whole counts of ten-thousandths and back into text, in
 * integer arithmetic except where a double comes in. There are two readers: parseUnits takes
 * grouped texts with a comma or a currency suffix and is bounded by MaxAmountUnits, while
 * ScaledDecimal takes plain decimals at a scale of 0 to 18 and is bounded by 64 bits. The text
 * writers round first, then split the magnitude into whole and fraction digits and put the sign
 * back last. Nothing is shared between calls, so they may come in any order.
 */
#include "platform/Money.h"

#include "platform/AmountRange.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// n may be at most 18, as 10^19 does not fit the type; zero or less gives 1.
constexpr std::int64_t pow10(int n)
{
    std::int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// The magnitude of a value, also of the smallest one.
constexpr std::uint64_t magnitudeOf(std::int64_t v)
{
    // The cast comes before the negation, so the subtraction wraps: -2^63 gives 2^63, where -v
    // would overflow.
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Groups the digits of a non-negative whole number by three with the given separator.
QString groupThousands(std::uint64_t whole, QChar separator)
{
    QString digits = QString::number(whole);
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A separator goes in where the digits left are a multiple of three: 1234567 gets one at i
        // = 1 and i = 4. The test of i keeps 123456 from starting with one.
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// Why a text is no amount: not written as one, or beyond what the amount columns hold.
enum class ParseFailure { None, NotAnAmount, OutOfRange };

// The amount in units, or why there is none.
std::optional<std::int64_t> parseUnits(QStringView text, ParseFailure* failure)
{
    const auto fail = [failure](ParseFailure why) -> std::optional<std::int64_t> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    if (failure)
        *failure = ParseFailure::None;
    QStringView t = text.trimmed();
    if (t.endsWith(u"zł", Qt::CaseInsensitive))
        t = t.chopped(2).trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        // The second trim lets "- 5" through. Only one sign is taken; another one is a stray
        // character to the loop.
        t = t.mid(1).trimmed();
    }
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    bool inFraction = false;
    bool anyDigit = false;
    bool tooLarge = false;
    // The largest whole part. In the loop, whole > (limit - d) / 10 asks whether whole * 10 + d
    // would pass this limit without computing the product.
    constexpr std::int64_t limit = MaxAmountUnits / Money::Scale;
    for (QChar c : t) {
        // isDigit() is also true for digits of other scripts; the second test leaves only those
        // for which subtracting '0' gives 0 to 9.
        if (c.isDigit() && c.unicode() < 128) {
            anyDigit = true;
            const int d = c.unicode() - '0';
            if (inFraction) {
                // A fifth decimal is refused, not rounded, even when it is a zero: "1,00000" is no
                // amount.
                if (++fractionDigits > 4)
                    return fail(ParseFailure::NotAnAmount);
                fraction = fraction * 10 + d;
            } else if (tooLarge || whole > (limit - d) / 10) {
                // The rest is read on only to tell a long number from a malformed text.
                tooLarge = true;
            } else {
                whole = whole * 10 + d;
            }
        } else if (c == u',' || c == u'.') {
            if (inFraction)
                return fail(ParseFailure::NotAnAmount);
            inFraction = true;
        } else if (c == u' ' || c == QChar(0x00A0)) {
            // Spaces before the decimal mark are skipped wherever they stand, so "1 2 34" reads as
            // 1234; after the mark they are refused.
            if (inFraction)
                return fail(ParseFailure::NotAnAmount);
        } else {
            return fail(ParseFailure::NotAnAmount);
        }
    }
    if (!anyDigit)
        return fail(ParseFailure::NotAnAmount);
    if (tooLarge)
        return fail(ParseFailure::OutOfRange);
    // At most MaxAmountUnits: the whole part is at most its whole złoty, the fraction below a złoty.
    const std::int64_t units = whole * Money::Scale + fraction * pow10(4 - fractionDigits);
    // "-1,5" has whole 1 and fraction 5 of one digit: 10000 + 5 * 1000 = 15000, returned as
    // -15000.
    return negative ? -units : units;
}

} // namespace

// The digits of both parts are pushed into one number, padded with zeros to the scale: "-12.5"
// with 2 decimals pushes 1, 2, 5, 0 and gives -1250. Either side of the dot may be empty, but not
// both.
std::optional<std::int64_t> ScaledDecimal(QStringView text, int decimals, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    QStringView t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        // Not trimmed again, unlike in parseUnits: "- 5" fails the digit test below.
        t = t.mid(1);
    }
    // A second dot ends up in the fraction and fails the digit test.
    const qsizetype dot = t.indexOf(u'.');
    const QStringView whole = dot < 0 ? t : t.left(dot);
    const QStringView fraction = dot < 0 ? QStringView() : t.mid(dot + 1);
    const auto digitsOnly = [](QStringView s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; });
    };
    if ((whole.isEmpty() && fraction.isEmpty()) || !digitsOnly(whole) || !digitsOnly(fraction) || decimals < 0
        || decimals > 18)
        return std::nullopt;
    // In unsigned arithmetic with a check at every step: the magnitude of the smallest value is held.
    const std::uint64_t room = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                        : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    bool overflow = false;
    const auto push = [&](int digit) {
        // Once overflow is set it stays set, so it no longer matters what later digits do to the
        // magnitude.
        if (magnitude > (room - std::uint64_t(digit)) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + std::uint64_t(digit);
    };
    for (QChar c : whole)
        push(c.unicode() - '0');
    for (int i = 0; i < decimals; ++i)
        push(i < fraction.size() ? fraction[i].unicode() - '0' : 0);
    // The first digit beyond the scale rounds half away from zero.
    if (!overflow && fraction.size() > decimals && fraction[decimals].unicode() >= '5') {
        // At the limit there is no room for the step up: "9223372036854775807.5" with no decimals
        // is too large.
        if (magnitude == room)
            overflow = true;
        else
            ++magnitude;
    }
    if (overflow) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    // The unsigned negation lets a magnitude of 2^63 become the smallest value.
    return negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
}

std::optional<Money> Money::fromDecimalText(QStringView text)
{
    const std::optional<std::int64_t> units = ScaledDecimal(text, 4);
    return units ? std::optional<Money>(Money(*units)) : std::nullopt;
}

Money Money::fromDouble(double value)
{
    // llround takes halves away from zero. The product must be finite and fit 64 bits, as llround
    // defines no result beyond that.
    return Money(static_cast<std::int64_t>(std::llround(value * Scale)));
}

std::optional<Money> Money::parse(QStringView text)
{
    const std::optional<std::int64_t> units = parseUnits(text, nullptr);
    return units ? std::optional<Money>(Money(*units)) : std::nullopt;
}

bool AmountOutOfRange(QStringView text)
{
    // Stays None for a valid amount and becomes NotAnAmount for a malformed text, so both answer
    // false.
    ParseFailure failure = ParseFailure::None;
    parseUnits(text, &failure);
    return failure == ParseFailure::OutOfRange;
}

// Works on the magnitude, so both signs round alike: 12345 units to 2 decimals have step 100 and
// remainder 45, giving 12300; 12350 gives 12400, and -12350 gives -12400.
Money Money::rounded(int decimals) const
{
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    // In unsigned arithmetic: the magnitude of the smallest value and the step above the largest
    // one are not held by the signed type.
    const std::uint64_t step = static_cast<std::uint64_t>(pow10(4 - decimals));
    const std::uint64_t magnitude = magnitudeOf(m_units);
    std::uint64_t r = magnitude / step * step;
    if (magnitude % step >= step / 2)
        r += step;
    const std::uint64_t room = m_units < 0 ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                           : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // Near the ends of the range the step up may not fit; the value then goes towards zero, as the
    // cast below would otherwise change its sign.
    if (r > room)
        r -= step;
    return Money(m_units < 0 ? static_cast<std::int64_t>(0 - r) : static_cast<std::int64_t>(r));
}

std::int64_t Money::wholeZloty() const
{
    // Rounded first, as in grosze(), so that the two agree: 1.999 is 2 and 0, not 1 and 0. The
    // division drops the sign of -0.50, which gives 0.
    const std::int64_t r = rounded(2).m_units;
    return r / Scale;
}

int Money::grosze() const
{
    const std::int64_t r = rounded(2).m_units;
    return static_cast<int>((magnitudeOf(r) % Scale) / 100);
}

QString Money::toPlainString(int decimals) const
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    const std::int64_t r = rounded(decimals).m_units;
    const std::uint64_t magnitude = magnitudeOf(r);
    QString s = QString::number(magnitude / Scale);
    if (decimals > 0) {
        const std::uint64_t frac = (magnitude % Scale) / pow10(4 - decimals);
        s += u'.' + QString::number(frac).rightJustified(decimals, u'0');
    }
    // The sign comes from the rounded value, so -0.0010 at two decimals is "0.00", without a
    // minus.
    return r < 0 ? u'-' + s : s;
}

QString Money::toEditString(int decimals) const
{
    return toPlainString(decimals).replace(u'.', u',');
}

QString Money::toExactString() const
{
    // At four decimals rounded() returns the amount unchanged, so nothing is lost.
    return toPlainString(4);
}

QString Money::formatNumber(int decimals) const
{
    decimals = decimals < 0 ? 0 : decimals > 4 ? 4 : decimals;
    const std::int64_t r = rounded(decimals).m_units;
    const std::uint64_t magnitude = magnitudeOf(r);
    QString s = groupThousands(magnitude / Scale, u' ');
    if (decimals > 0)
        s += u',' + QString::number((magnitude % Scale) / pow10(4 - decimals)).rightJustified(decimals, u'0');
    return r < 0 ? u'-' + s : s;
}

QString Money::format() const
{
    return formatNumber() + QStringLiteral(" zł");
}

} // namespace platform
