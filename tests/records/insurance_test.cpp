// The insurance logic alone: the end of an insured year, the proposed start, the checks of a new
// period and the plain amount text of the export.
#include "records/TfmUbezp.h"

#include <gtest/gtest.h>

using platform::Money;
using records::InsuranceEntry;

// The day of the start plays no part: eleven months are added and the last day of that month is
// taken. 2012-03-15 leads to February 2013 and so the 28th, while 2011-03-31 leads to the leap
// February of 2012 and the 29th.
TEST(Insurance, EndIsTheLastDayOfTheEleventhMonthOn)
{
    const std::pair<QDate, QDate> cases[] = {
        {{2012, 3, 15}, {2013, 2, 28}}, {{2012, 1, 1}, {2012, 12, 31}},
        {{2012, 7, 1}, {2013, 6, 30}},  {{2011, 3, 31}, {2012, 2, 29}},
    };
    for (const auto& [start, end] : cases)
        EXPECT_EQ(records::insuranceEnd(start), end) << start.toString(Qt::ISODate).toStdString();
}

TEST(Insurance, StartContinuesTheValidityUnlessItIsTheDateOfAdding)
{
    // A validity up to 30 June is continued on 1 July. A validity equal to the date of adding, or
    // an invalid one, gives no proposal.
    EXPECT_EQ(records::proposedInsuranceStart(QDate(2012, 6, 30), QDate(2010, 1, 4)), QDate(2012, 7, 1));
    EXPECT_FALSE(records::proposedInsuranceStart(QDate(2010, 1, 4), QDate(2010, 1, 4)));
    EXPECT_FALSE(records::proposedInsuranceStart(QDate(), QDate(2010, 1, 4)));
}

TEST(Insurance, EntryChecks)
{
    // An entry that passes all checks, with a decimal comma in the premium. Each case below spoils
    // one field of it, so the message can come only from that field.
    const InsuranceEntry good{1, {2024, 1, 1}, {2024, 12, 31}, "50000", "300,50", "PZU", {}, {}, false, false};
    EXPECT_EQ(records::checkInsuranceEntry(good), QString());
    struct Case {
        const char* name;
        std::function<void(InsuranceEntry&)> change;
        QString message;
    };
    // An insurer of spaces counts as missing. The last case moves the start to 2025-01-01, one day
    // past the unchanged end.
    const Case cases[] = {
        {"no insurer", [](InsuranceEntry& e) { e.insurer = QStringLiteral("  "); }, records::NoInsurerText},
        {"premium 0", [](InsuranceEntry& e) { e.premiumText = QStringLiteral("0"); }, records::BadInsuranceText},
        {"sum 0,00", [](InsuranceEntry& e) { e.scopeText = QStringLiteral("0,00"); }, records::BadInsuranceText},
        {"premium abc", [](InsuranceEntry& e) { e.premiumText = QStringLiteral("abc"); }, records::BadInsuranceText},
        {"empty sum", [](InsuranceEntry& e) { e.scopeText.clear(); }, records::BadInsuranceText},
        {"start after end", [](InsuranceEntry& e) { e.from = QDate(2025, 1, 1); }, records::BadInsuranceText},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the changes from adding up.
        InsuranceEntry e = good;
        c.change(e);
        EXPECT_EQ(records::checkInsuranceEntry(e), c.message) << c.name;
    }
}

TEST(Insurance, PlainAmountTextHasACommaAndNoTrailingZeros)
{
    // Four decimals are held, so 12345000 units are 1234,5000 and lose three zeros. Zeros before
    // the comma stay, as 300 and 1000000 show.
    EXPECT_EQ(records::plainAmountText(Money::fromUnits(12345000)), QStringLiteral("1234,5"));
    EXPECT_EQ(records::plainAmountText(Money::fromZloty(300)), QStringLiteral("300"));
    EXPECT_EQ(records::plainAmountText(Money::fromUnits(1)), QStringLiteral("0,0001"));
    EXPECT_EQ(records::plainAmountText(Money::fromZloty(1000000)), QStringLiteral("1000000"));
    EXPECT_EQ(records::plainAmountText(Money()), QStringLiteral("0"));
}
