// The texts and dates of the report functions and certificate records, apart from the database.
#include "output/ReportText.h"

#include <gtest/gtest.h>

using namespace output;
using platform::Money;

namespace {

// A null entry becomes nullopt, but a text that does not parse still gives an engaged optional
// holding an invalid QDate, so table dates must be written as yyyy-MM-dd.
std::optional<QDate> d(const char* text)
{
    if (!text)
        return std::nullopt;
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

TEST(ReportText, PolishDateWordsPutsTheMonthInTheGenitive)
{
    // The run length of the letter picks the form: for March, mm gives 03, mmm gives "mar" and
    // mmmm gives the genitive "marca". Quoted text is copied without its quotes, so the d of
    // "dnia" is not read as a day.
    const struct {
        const char* format;
        QDate date;
        const char* expected;
    } cases[] = {
        {"d mmmm yyyy", {2012, 12, 31}, "31 grudnia 2012"},
        {"d mmmm yyyy", {2012, 3, 5}, "5 marca 2012"},
        {"d mmmm yyyy", {2012, 5, 1}, "1 maja 2012"},
        {"d mmmm yyyy", {2012, 10, 9}, "9 października 2012"},
        {"dd.mm.yyyy", {2012, 3, 5}, "05.03.2012"},
        {"yyyy-mm-dd", {2012, 3, 5}, "2012-03-05"},
        {"-mm-yy", {2012, 3, 5}, "-03-12"},
        {"mmmm", {2012, 2, 1}, "lutego"},
        {"dddd, d mmm", {2012, 3, 5}, "poniedziałek, 5 mar"},
        {"\"dnia\" d mmmm", {2012, 6, 2}, "dnia 2 czerwca"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PolishDateWords(QString::fromUtf8(c.format), c.date), QString::fromUtf8(c.expected)) << c.format;
}

TEST(ReportText, AccountGroupsCutsAtFixedPlaces)
{
    // The cut is 2 digits, then six groups of 4, which uses up all 26 digits.
    EXPECT_EQ(AccountGroups(QStringLiteral("12102010260000420270001234")),
              QStringLiteral("12 1020 1026 0000 4202 7000 1234"));
    // Short input keeps its six separators: "12" and "345" are followed by five empty groups,
    // hence the five trailing spaces. An empty number leaves just the six spaces.
    EXPECT_EQ(AccountGroups(QStringLiteral("12345")), QStringLiteral("12 345     "));
    EXPECT_EQ(AccountGroups(QString()), QStringLiteral("      "));
}

TEST(ReportText, ChamberGenitiveTakesTheFirstWord)
{
    // An ending "ka" turns into "kiej" here, as in Górska to Górskiej.
    EXPECT_EQ(ChamberGenitive(QStringLiteral("Górska Izba Inżynierów")), QStringLiteral("Górskiej"));
    EXPECT_EQ(ChamberGenitive(QStringLiteral("Nadrzecka Izba")), QStringLiteral("Nadrzeckiej"));
    EXPECT_EQ(ChamberGenitive(QStringLiteral("Okręgowa Izba Inżynierów Budownictwa")), QStringLiteral("Okręgowa"));
    // A name without a space has no first word to take, so the result is empty.
    EXPECT_EQ(ChamberGenitive(QStringLiteral("Izba")), QString());
}

TEST(ReportText, BalanceTextShowsOnlyCredit)
{
    // Zero and a debt share one text without decimals, while 1250 cents are written with a decimal
    // comma.
    EXPECT_EQ(BalanceText(Money()), QStringLiteral("0 zł"));
    EXPECT_EQ(BalanceText(Money::fromZloty(-3)), QStringLiteral("0 zł"));
    EXPECT_EQ(BalanceText(Money::fromCents(1250)), QStringLiteral("12,50 zł"));
}

TEST(ReportText, CertificateStartContinuesTheLastCertificate)
{
    // When the new certificate continues the last one, it starts on the day after lastEnd, even
    // before validFrom: 2011-06-30 gives 2011-07-01, half a year earlier than 2012-01-01. A
    // suspension blocks this only if it ends after lastEnd; ending on the same day does not.
    const struct {
        const char* lastEnd;
        const char* suspensionEnd;
        const char* validFrom;
        const char* validTo;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "2012-01-01", "2012-12-31", "2012-01-01"},           // no certificate yet
        {"2011-12-31", nullptr, "2012-01-01", "2012-12-31", "2012-01-01"},      // continues at once
        {"2010-12-31", nullptr, "2012-01-01", "2012-12-31", "2012-01-01"},      // gap longer than 366 days
        {"2011-06-30", nullptr, "2012-01-01", "2012-06-30", "2011-07-01"},      // 365 days: continues
        {"2011-06-30", "2011-09-30", "2012-01-01", "2012-06-30", "2012-01-01"}, // suspended after it
        {"2011-06-30", "2011-06-30", "2012-01-01", "2012-06-30", "2011-07-01"}, // suspension ended before
        {"2012-06-30", nullptr, "2012-01-01", "2012-12-31", "2012-01-01"},      // overlapping
        {nullptr, nullptr, "2002-12-31", "2002-12-31", "2002-12-31"},          // no validity
    };
    // validTo is passed before validFrom, the reverse of the table's columns; both are QDate, so a
    // swap would still compile. These two columns and expected are dereferenced and must not be
    // null.
    for (const auto& c : cases)
        EXPECT_EQ(CertificateStart(d(c.lastEnd), d(c.suspensionEnd), *d(c.validTo), *d(c.validFrom)), *d(c.expected))
            << (c.lastEnd ? c.lastEnd : "none") << " " << c.validFrom;
}

TEST(ReportText, TemplateValidityStart)
{
    const QDate own(2012, 1, 1);
    // The own date gives way only to an earlier first date with no second date set: 2011-07-01
    // wins alone, but loses once 2011-08-01 is given, and 2012-02-01 is too late to win.
    EXPECT_EQ(TemplateValidityStart(std::nullopt, std::nullopt, own), own);
    EXPECT_EQ(TemplateValidityStart(d("2011-07-01"), std::nullopt, own), QDate(2011, 7, 1));
    EXPECT_EQ(TemplateValidityStart(d("2011-07-01"), d("2011-08-01"), own), own);
    EXPECT_EQ(TemplateValidityStart(d("2012-02-01"), std::nullopt, own), own);
}
