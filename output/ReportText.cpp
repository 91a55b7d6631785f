/*
 * Computes the Polish texts and validity dates that go onto printed documents. The functions work
 * on their arguments and constant tables alone, with no shared state and no required order of
 * calls. Missing or unsuitable input mostly yields an empty text or the member's own date instead
 * of an error, so a caller that must tell these cases apart has to check beforehand.
 */
#include "output/ReportText.h"

#include <QStringList>

namespace output {

namespace {

const char* const Nominative[] = {"styczeń", "luty",     "marzec",   "kwiecień", "maj",      "czerwiec",
                                  "lipiec",  "sierpień", "wrzesień", "październik", "listopad", "grudzień"};
const char* const Genitive[] = {"stycznia", "lutego",   "marca",     "kwietnia",     "maja",     "czerwca",
                                "lipca",    "sierpnia", "września", "października", "listopada", "grudnia"};
const char* const ShortMonths[] = {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru"};
// Sunday first, as the day of the week counts in the format.
const char* const LongDays[] = {"niedziela", "poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota"};
const char* const ShortDays[] = {"N", "Pn", "Wt", "Śr", "Cz", "Pt", "So"};

// Keeps the last two digits, so one helper serves days, months and years: 5 gives "05" and 2012
// gives "12".
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n % 100, 2, 10, QLatin1Char('0'));
}

// Counts how often c repeats from the given place, in either case of letter; c itself must be
// lower case.
int runLength(const QString& text, int from, QChar c)
{
    int n = 0;
    while (from + n < text.size() && text[from + n].toLower() == c)
        ++n;
    return n;
}

} // namespace

// A month outside 1..12 gives an empty text, never a read beyond the table.
QString MonthNominative(int month)
{
    return month >= 1 && month <= 12 ? QString::fromUtf8(Nominative[month - 1]) : QString();
}

QString MonthGenitive(int month)
{
    return month >= 1 && month <= 12 ? QString::fromUtf8(Genitive[month - 1]) : QString();
}

// Walks the pattern once, taking a run of the same letter as one field. Characters that are
// neither quoted nor part of a field are copied, so "dd.mm.yyyy" keeps its dots.
QString PolishDateWords(const QString& format, const QDate& date)
{
    if (!date.isValid())
        return {};
    QString out;
    int i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        const QChar lower = c.toLower();
        if (c == u'"' || c == u'\'') {
            const int end = format.indexOf(c, i + 1);
            // A quote without its partner runs to the end of the pattern.
            const int stop = end < 0 ? int(format.size()) : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (lower == u'd') {
            const int n = runLength(format, i, u'd');
            // Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0, where the
            // day tables begin.
            const int weekday = date.dayOfWeek() % 7;
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += twoDigits(date.day());
            else if (n == 3)
                out += QString::fromUtf8(ShortDays[weekday]);
            else
                out += QString::fromUtf8(LongDays[weekday]);
            i += n;
            continue;
        }
        if (lower == u'm') {
            const int n = runLength(format, i, u'm');
            if (n == 1)
                out += QString::number(date.month());
            else if (n == 2)
                out += twoDigits(date.month());
            else if (n == 3)
                out += QString::fromUtf8(ShortMonths[date.month() - 1]);
            else
                out += MonthNominative(date.month());
            i += n;
            continue;
        }
        if (lower == u'y') {
            const int n = runLength(format, i, u'y');
            // One or two letters give two digits; three or more give the whole year.
            out += n <= 2 ? twoDigits(date.year()) : QString::number(date.year());
            i += n;
            continue;
        }
        out += c;
        ++i;
    }
    // The month is first written in the nominative and put into the genitive here, in the finished
    // text, because a Polish date needs "5 marca", not "5 marzec".
    const QString nominative = MonthNominative(date.month());
    const int at = out.indexOf(nominative);
    if (at >= 0)
        out.replace(at, nominative.size(), MonthGenitive(date.month()));
    return out;
}

QString AccountGroups(const QString& account)
{
    QStringList groups{account.mid(0, 2)};
    // Two digits and six groups of four make 26. mid() past the end gives an empty text, so the
    // six blanks stay even for a short account.
    for (int from = 2; from < 26; from += 4)
        groups << account.mid(from, 4);
    return groups.join(u' ');
}

QString ChamberGenitive(const QString& fullName)
{
    const int blank = fullName.indexOf(u' ');
    if (blank < 0)
        return {};
    QString word = fullName.left(blank + 1).trimmed();
    // Only the first match in the word is changed, and a word with neither ending is returned as
    // it is.
    if (const int at = word.indexOf(QStringLiteral("ska")); at >= 0)
        word.replace(at, 3, QStringLiteral("skiej"));
    if (const int at = word.indexOf(QStringLiteral("cka")); at >= 0)
        word.replace(at, 3, QStringLiteral("ckiej"));
    return word;
}

QString BalanceText(platform::Money balance)
{
    return balance > platform::Money() ? balance.format() : QStringLiteral("0 zł");
}

QDate CertificateStart(const std::optional<QDate>& lastCertificateEnd, const std::optional<QDate>& lastSuspensionEnd,
                       const QDate& validTo, const QDate& validFrom)
{
    if (!lastCertificateEnd || !lastCertificateEnd->isValid())
        return validFrom;
    // With an earlier end of 2011-12-31 the next day is 2012-01-01. For a member's start of
    // 2012-03-01 and a new end of 2012-12-31 the distance is 365 days, so 2012-01-01 is returned;
    // a new end of 2013-01-02 makes it 367 and the member's start is used.
    const QDate next = lastCertificateEnd->addDays(1);
    if (next >= validFrom)
        return validFrom;
    if (lastSuspensionEnd && lastSuspensionEnd->isValid() && next < *lastSuspensionEnd)
        return validFrom;
    if (next.daysTo(validTo) > 366)
        return validFrom;
    return next;
}

QDate TemplateValidityStart(const std::optional<QDate>& lastCertificateStart,
                            const std::optional<QDate>& lastSuspensionEnd, const QDate& memberStart)
{
    if (!lastCertificateStart || !lastCertificateStart->isValid())
        return memberStart;
    const QDate r = *lastCertificateStart;
    if (r >= memberStart)
        return memberStart;
    // The comparison is strict: a suspension that ended on the very day the certificate started
    // does not set that start aside.
    if (lastSuspensionEnd && lastSuspensionEnd->isValid() && r < *lastSuspensionEnd)
        return memberStart;
    return r;
}

} // namespace output
