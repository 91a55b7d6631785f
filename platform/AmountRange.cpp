#include "platform/AmountRange.h"

#include "platform/Money.h"
#include "platform/UiService.h"

#include <algorithm>

namespace platform {

namespace {

bool isAsciiDigits(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    return true;
}

bool isGroupSpace(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F);
}

// The whole part of a typed amount as plain digits. Spaces (also no-break ones) or dots group it
// into thousands: the first group one to three digits with no leading zero, every other group
// exactly three digits ("1 234 567", "1.234.567"), one kind of mark in one amount.
std::optional<QString> wholeDigits(QStringView text)
{
    const bool spaced = std::any_of(text.begin(), text.end(), isGroupSpace);
    const bool dotted = text.contains(u'.');
    if (!spaced && !dotted)
        return isAsciiDigits(text) ? std::optional<QString>(text.toString()) : std::nullopt;
    if (spaced && dotted)
        return std::nullopt;
    QStringList groups;
    if (dotted) {
        groups = text.toString().split(u'.');
    } else {
        QString group;
        for (QChar c : text) {
            if (isGroupSpace(c)) {
                groups += group;
                group.clear();
            } else {
                group += c;
            }
        }
        groups += group;
    }
    const QString& first = groups.front();
    if (first.isEmpty() || first.size() > 3 || !isAsciiDigits(first) || first.front() == u'0')
        return std::nullopt;
    QString digits = first;
    for (qsizetype i = 1; i < groups.size(); ++i) {
        if (groups[i].size() != 3 || !isAsciiDigits(groups[i]))
            return std::nullopt;
        digits += groups[i];
    }
    return digits;
}

// Takes a leading sign off the text: "-" (also the typographic minus) or "+"; answers "-" or "".
QString takeSign(QStringView& t)
{
    if (t.isEmpty() || (t.front() != u'-' && t.front() != u'+' && t.front() != QChar(0x2212)))
        return {};
    const bool minus = t.front() != u'+';
    t = t.mid(1).trimmed();
    return minus ? QStringLiteral("-") : QString();
}

} // namespace

std::optional<std::int64_t> ReadTypedWholeNumber(QStringView typed)
{
    QStringView t = typed.trimmed();
    const QString sign = takeSign(t);
    const std::optional<QString> digits = wholeDigits(t);
    if (!digits || digits->isEmpty() || digits->size() > 18)
        return std::nullopt;
    const std::int64_t number = digits->toLongLong();
    return sign.isEmpty() ? number : -number;
}

TypedAmount ReadTypedAmount(QStringView typed)
{
    TypedAmount result;
    QStringView t = typed.trimmed();
    if (t.endsWith(u"zł", Qt::CaseInsensitive))
        t = t.chopped(2).trimmed();
    const QString sign = takeSign(t);
    // The decimal mark: a comma; else a dot that is not followed by a group of three digits.
    qsizetype mark = t.indexOf(u',');
    if (mark >= 0 && t.indexOf(u',', mark + 1) >= 0)
        return result;
    if (mark < 0) {
        const qsizetype dot = t.indexOf(u'.');
        if (dot >= 0 && t.indexOf(u'.', dot + 1) < 0 && t.size() - dot - 1 != 3)
            mark = dot;
    }
    const QStringView fraction = mark >= 0 ? t.mid(mark + 1) : QStringView();
    const std::optional<QString> whole = wholeDigits(mark >= 0 ? t.left(mark) : t);
    if (!whole || fraction.size() > 2 || !isAsciiDigits(fraction) || (whole->isEmpty() && fraction.isEmpty()))
        return result;
    const QString plain = sign + (whole->isEmpty() ? QStringLiteral("0") : *whole)
                          + (fraction.isEmpty() ? QString() : u'.' + fraction.toString());
    if (AmountOutOfRange(plain)) {
        result.status = TypedAmount::Status::OutOfRange;
        return result;
    }
    const std::optional<Money> amount = Money::parse(plain);
    if (!amount)
        return result;
    result.status = TypedAmount::Status::Ok;
    result.amount = *amount;
    return result;
}

std::optional<Money> ParseTypedAmount(QStringView text)
{
    const TypedAmount typed = ReadTypedAmount(text);
    return typed.status == TypedAmount::Status::Ok ? std::optional<Money>(typed.amount) : std::nullopt;
}

QString AmountOutOfRangeText()
{
    // The largest amount with the two decimals a clerk types.
    return QStringLiteral("Kwota jest za duża: największa kwota, jaką można zapisać, to %1.")
        .arg(Money::fromUnits(MaxAmountUnits - 99).format());
}

bool RefuseAmountOutOfRange(const QString& typed)
{
    if (ReadTypedAmount(typed).status != TypedAmount::Status::OutOfRange)
        return false;
    ui().warning(AmountOutOfRangeText());
    return true;
}

} // namespace platform
