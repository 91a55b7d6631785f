#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace platform {

// An exact amount of money: a count of ten-thousandths of a złoty (the scale of the amount columns)
// in 64 bits. Every amount the system holds, sums or compares is a Money; floating point is used
// only where a database driver hands a value over as a double, and is rounded to the scale at once.
class Money {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t tenThousandths) { return Money(tenThousandths); }
    static constexpr Money fromCents(std::int64_t cents) { return Money(cents * 100); }
    static constexpr Money fromZloty(std::int64_t zloty) { return Money(zloty * Scale); }
    // The value a driver delivered as a double, rounded to the nearest ten-thousandth.
    static Money fromDouble(double value);

    // The amount a database or SQL writes as a plain decimal ("-1234.5600", "99999999999999.99"),
    // exactly, more decimals rounded half away from zero; none for any other text.
    static std::optional<Money> fromDecimalText(QStringView text);

    // Parses "1234.56", "1 234,56", "-0,1", "1234.5678 zł" and the like. Spaces (also non-breaking)
    // may group thousands; "," or "." is the decimal mark. More than four decimals, no digits,
    // stray characters or a value outside the 64-bit range give no value.
    static std::optional<Money> parse(QStringView text);

    constexpr std::int64_t units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }

    // Rounded to the given number of decimals (0..4), half away from zero.
    Money rounded(int decimals = 2) const;
    // Whole złoty and the grosze of the amount rounded to two places.
    std::int64_t wholeZloty() const;
    int grosze() const;

    // "1234.56": the plain text with a dot, rounded to the given decimals; as SQL accepts it.
    QString toPlainString(int decimals = 2) const;
    // "1234,56": the plain text with a decimal comma, as an amount's edit shows it.
    QString toEditString(int decimals = 2) const;
    // "1234.5600": every decimal of the scale, for binding as text.
    QString toExactString() const;
    // "1 234,56 zł": the display format "#,##0.00 zł" with Polish separators.
    QString format() const;
    // The same without the currency suffix: "1 234,56"; with other decimals (0..4) "1 234,5600".
    QString formatNumber(int decimals = 2) const;
    double toDouble() const { return static_cast<double>(m_units) / Scale; }

    friend constexpr Money operator+(Money a, Money b) { return Money(a.m_units + b.m_units); }
    friend constexpr Money operator-(Money a, Money b) { return Money(a.m_units - b.m_units); }
    friend constexpr Money operator-(Money a) { return Money(-a.m_units); }
    friend constexpr Money operator*(Money a, std::int64_t n) { return Money(a.m_units * n); }
    constexpr Money& operator+=(Money o) { m_units += o.m_units; return *this; }
    constexpr Money& operator-=(Money o) { m_units -= o.m_units; return *this; }
    friend constexpr auto operator<=>(Money, Money) = default;
    friend constexpr bool operator==(Money, Money) = default;

private:
    constexpr explicit Money(std::int64_t units) : m_units(units) {}
    std::int64_t m_units = 0;
};

// A decimal written plainly, as SQL writes one ("-12.5", "90.0000", "7"; spaces around it allowed,
// no grouping, a dot as the decimal mark), as a whole number of units of 10^-decimals, exactly; more
// decimals than that are rounded half away from zero. None for any other text, and for a value
// beyond 64 bits (`tooLarge` then set).
std::optional<std::int64_t> ScaledDecimal(QStringView text, int decimals, bool* tooLarge = nullptr);

} // namespace platform
