#include "app/CheckDigits.h"

#include "app/TextHelpers.h"

namespace app {

QString NrbCheckDigits(const QString& body)
{
    if (body.isEmpty() || !isAsciiDigits(body))
        return {};
    // The body followed by "PL" as 25 21 and two zeros, modulo 97, digit by digit: the same value
    // as the mod 97 of the whole number, with no limit on its length.
    const QString number = body + QStringLiteral("252100");
    int remainder = 0;
    for (const QChar c : number)
        remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
    const int check = 98 - remainder;
    return QStringLiteral("%1").arg(check, 2, 10, QLatin1Char('0'));
}

QString IncrementLastDigit(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QChar read = text.size() >= 2 ? text[text.size() - 2] : text[0];
    if (!isAsciiDigit(read))
        return text;
    const int next = (read.unicode() - u'0' + 1) % 10;
    return text.left(text.size() - 1) + QChar(u'0' + next);
}

bool IsPeselValid(const QString& pesel)
{
    if (pesel.size() < 11)
        return false;
    static constexpr int weights[10] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int i = 0; i < 11; ++i) {
        if (!isAsciiDigit(pesel[i]))
            return false;
        if (i < 10)
            sum += (pesel[i].unicode() - u'0') * weights[i];
    }
    const int check = (10 - sum % 10) % 10;
    return pesel[10].unicode() - u'0' == check;
}

namespace {

// The century bands of the PESEL month field: the first year of the century and its offset.
struct CenturyBand {
    int firstYear;
    int monthOffset;
};
constexpr CenturyBand centuryBands[] = {{1800, 80}, {1900, 0}, {2000, 20}, {2100, 40}, {2200, 60}};

// The number in the characters [from, from + 2) of the text; -1 when they are not two digits.
int twoDigits(const QString& text, int from)
{
    const QChar a = text[from];
    const QChar b = text[from + 1];
    if (!isAsciiDigit(a) || !isAsciiDigit(b))
        return -1;
    return (a.unicode() - u'0') * 10 + (b.unicode() - u'0');
}

} // namespace

QString PeselDatePart(const QDate& date)
{
    if (!date.isValid())
        return {};
    for (const CenturyBand& band : centuryBands) {
        if (date.year() >= band.firstYear && date.year() < band.firstYear + 100) {
            return QStringLiteral("%1%2%3")
                .arg(date.year() % 100, 2, 10, QLatin1Char('0'))
                .arg(date.month() + band.monthOffset, 2, 10, QLatin1Char('0'))
                .arg(date.day(), 2, 10, QLatin1Char('0'));
        }
    }
    return {};
}

QDate PeselBirthDate(const QString& pesel)
{
    if (pesel.size() < 2)
        return QDate(1900, 1, 1);
    const int yearDigits = twoDigits(pesel, 0);
    const int monthField = pesel.size() >= 4 ? twoDigits(pesel, 2) : 1;
    const int day = pesel.size() >= 6 ? twoDigits(pesel, 4) : 1;
    if (yearDigits < 0 || monthField < 0 || day < 0)
        return {};
    for (const CenturyBand& band : centuryBands) {
        const int month = monthField - band.monthOffset;
        if (month >= 1 && month <= 12)
            return QDate(band.firstYear + yearDigits, month, day); // invalid when the day is not
    }
    return {};
}

bool IsMale(const QString& pesel, const QString& firstNames)
{
    const qint64 value = !pesel.isEmpty() && isAsciiDigits(pesel) ? pesel.toLongLong() : 0;
    if (pesel.size() == 11 && value > 0 && IsPeselValid(pesel))
        return (pesel[9].unicode() - u'0') % 2 == 1;
    // Names of women end in "a" (Anna, Maria); names of blanks only count as no names.
    const QString names = firstNames.trimmed();
    if (names.isEmpty())
        return true;
    const QString first = SplitToVector(names, u' ').front();
    return first.back().toUpper() != u'A';
}

} // namespace app
