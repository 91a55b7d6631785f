#include "platform/Money.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {

constexpr std::int64_t pow10(int n)
{
    std::int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Groups the digits of a non-negative whole number by three with the given separator.
QString groupThousands(std::int64_t whole, QChar separator)
{
    QString digits = QString::number(whole);
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace

Money Money::fromDouble(double value)
{
    return Money(static_cast<std::int64_t>(std::llround(value * Scale)));
}

std::optional<Money> Money::parse(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.endsWith(u"zł", Qt::CaseInsensitive))
        t = t.chopped(2).trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1).trimmed();
    }
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    bool inFraction = false;
    bool anyDigit = false;
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / Scale;
    for (QChar c : t) {
        if (c.isDigit() && c.unicode() < 128) {
            anyDigit = true;
            const int d = c.unicode() - '0';
            if (inFraction) {
                if (++fractionDigits > 4)
                    return std::nullopt;
                fraction = fraction * 10 + d;
            } else {
                if (whole > (limit - d) / 10)
                    return std::nullopt;
                whole = whole * 10 + d;
            }
        } else if (c == u',' || c == u'.') {
            if (inFraction)
                return std::nullopt;
            inFraction = true;
        } else if (c == u' ' || c == QChar(0x00A0)) {
            if (inFraction)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    std::int64_t units = whole * Scale + fraction * pow10(4 - fractionDigits);
    return Money(negative ? -units : units);
}

Money Money::rounded(int decimals) const
{
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    const std::int64_t step = pow10(4 - decimals);
    const std::int64_t magnitude = m_units < 0 ? -m_units : m_units;
    const std::int64_t r = (magnitude + step / 2) / step * step;
    return Money(m_units < 0 ? -r : r);
}

std::int64_t Money::wholeZloty() const
{
    const std::int64_t r = rounded(2).m_units;
    return r / Scale;
}

int Money::grosze() const
{
    const std::int64_t r = rounded(2).m_units;
    return static_cast<int>(((r < 0 ? -r : r) % Scale) / 100);
}

QString Money::toPlainString(int decimals) const
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    const std::int64_t r = rounded(decimals).m_units;
    const std::int64_t magnitude = r < 0 ? -r : r;
    QString s = QString::number(magnitude / Scale);
    if (decimals > 0) {
        const std::int64_t frac = (magnitude % Scale) / pow10(4 - decimals);
        s += u'.' + QString::number(frac).rightJustified(decimals, u'0');
    }
    return r < 0 ? u'-' + s : s;
}

QString Money::toExactString() const
{
    return toPlainString(4);
}

QString Money::formatNumber(int decimals) const
{
    decimals = decimals < 0 ? 0 : decimals > 4 ? 4 : decimals;
    const std::int64_t r = rounded(decimals).m_units;
    const std::int64_t magnitude = r < 0 ? -r : r;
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
