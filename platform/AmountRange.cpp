#include "platform/AmountRange.h"

#include "platform/Money.h"
#include "platform/UiService.h"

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

// The whole part of a typed amount as plain digits: spaces between the digits dropped, and dots
// when every group after one has three digits and the first has no leading zero ("1.234.567").
std::optional<QString> wholeDigits(QStringView typed)
{
    QString text;
    for (QChar c : typed)
        if (!isGroupSpace(c))
            text += c;
    if (!text.contains(u'.'))
        return isAsciiDigits(text) ? std::optional<QString>(text) : std::nullopt;
    const QStringList groups = text.split(u'.');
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

} // namespace

TypedAmount ReadTypedAmount(QStringView typed)
{
    TypedAmount result;
    QStringView t = typed.trimmed();
    if (t.endsWith(u"zł", Qt::CaseInsensitive))
        t = t.chopped(2).trimmed();
    QString sign;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+' || t.front() == QChar(0x2212))) {
        if (t.front() != u'+')
            sign = QStringLiteral("-");
        t = t.mid(1).trimmed();
    }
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
