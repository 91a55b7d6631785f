// The checks of aid payments, the catalogue filter and the composed training filter, without a
// database.
#include "records/RecordLogic.h"

#include "platform/AmountRange.h"
#include "tests/support/TypedAmounts.h"

#include <gtest/gtest.h>

using namespace records;
using platform::Money;

namespace {

// The defaults describe a payment that passes the checks, so a case spells out just the part it
// wants to break. Both dates default to the same day, which is the closest pair still accepted.
AidInput aid(const char* number, const char* amount, const char* description = "Zapomoga losowa",
             QDate resolution = {2024, 5, 1}, QDate payment = {2024, 5, 1})
{
    // The braces fill AidInput by position, in the order number, resolution, amount, payment,
    // description. That differs from the parameter order above, so a field moved in the struct has
    // to be moved here too.
    return {QString::fromUtf8(number), resolution, QString::fromUtf8(amount), payment, QString::fromUtf8(description)};
}

// Turns the two-way result into one comparable text: the refusal message, or an empty string when
// the check returned an amount.
QString messageOf(const std::variant<QString, Money>& result)
{
    return std::holds_alternative<QString>(result) ? std::get<QString>(result) : QString();
}

} // namespace

TEST(AidChecks, FirstFailingCheckInOrder)
{
    struct Case {
        AidInput input;
        QString message;
    } cases[] = {
        {aid("", "0,00"), AidNumberMissingText}, // empty number and zero amount: only the first
        {aid("U/1", "10,00", ""), AidDescriptionMissingText},
        {aid("U/1", "10,00", "Opis", {2024, 5, 2}, {2024, 5, 1}), AidDatesText},
        {aid("U/1", "0,00"), AidAmountText},
        {aid("U/1", "-5,00"), AidAmountText},
        {aid("U/1", "12abc"), AidAmountInvalidText},
        {aid("U/1", "1 234,567"), AidAmountInvalidText},
        {aid("U/1", ""), AidAmountInvalidText},
        {aid("U/1", "922337203685477,99"), platform::AmountOutOfRangeText()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(checkAid(c.input)), c.message) << c.input.amountText.toStdString();
}

TEST(AidChecks, PolishAmountsParseExactly)
{
    // The space groups thousands and the comma starts the cents, so "1 234,56" has to give exactly
    // 123456 cents.
    const auto same = checkAid(aid("U/1", "1 234,56")); // a payment on the day of its resolution
    ASSERT_TRUE(std::holds_alternative<Money>(same));
    EXPECT_EQ(std::get<Money>(same), Money::fromCents(123456));
    // A single decimal digit means tenths: "0,1" is 10 cents, not 1.
    EXPECT_EQ(parseAmount(QStringLiteral("0,1")), Money::fromCents(10));
    EXPECT_EQ(parseAmount(QStringLiteral("12.50")), Money::fromCents(1250));
    EXPECT_FALSE(parseAmount(QStringLiteral("1,2,3")));
}

// The aid amount reads a typed text as every amount box does: the amount meant, or a refusal.
TEST(AidChecks, ATypedAmountIsTakenAsMeantOrRefused)
{
    for (const testsupport::TypedAmountCase& c : testsupport::TypedAmountCases()) {
        const auto result = checkAid({QStringLiteral("U/1"), {2024, 5, 1}, c.typed, {2024, 5, 1}, QStringLiteral("Opis")});
        // The expected refusal follows the order of the checks: an unreadable or too large text
        // first, then an amount of zero or less. The first test also keeps *c.meant from being
        // read when it holds no value.
        const QString refusal = !c.meant      ? (c.tooLarge ? platform::AmountOutOfRangeText() : AidAmountInvalidText)
                                : *c.meant <= Money() ? AidAmountText
                                                      : QString();
        EXPECT_EQ(messageOf(result), refusal) << c.typed.toStdString();
        if (refusal.isEmpty()) {
            EXPECT_EQ(std::get<Money>(result), *c.meant) << c.typed.toStdString();
        }
    }
}

TEST(CatalogueFilter, PeriodIncludesBothEndsAndOrganiserMatchesItsBeginningLiterally)
{
    CatalogueFilter period;
    period.from = QDate(2024, 3, 1);
    period.to = QDate(2024, 3, 31);
    EXPECT_TRUE(period.accepts({2024, 3, 1}, {}));
    EXPECT_TRUE(period.accepts({2024, 3, 31}, {}));
    EXPECT_FALSE(period.accepts({2024, 4, 1}, {}));
    EXPECT_FALSE(period.accepts({2024, 2, 29}, {}));
    // With the ends swapped no day can satisfy both: 15 March is before the start of 1 April and
    // after the end of 1 March.
    CatalogueFilter backwards;
    backwards.from = QDate(2024, 4, 1);
    backwards.to = QDate(2024, 3, 1);
    EXPECT_FALSE(backwards.accepts({2024, 3, 15}, {}));

    struct Case {
        const char* prefix;
        const char* organiser;
        bool passes;
    } cases[] = {
        {"Izba", "Izba QEV", true},         {"QEV", "Izba QEV", false},     {"O'Brien", "O'Brien Consulting", true},
        {"%", "Politechnika", false},       {"%", "%-owa szkoła", true},   {"_", "X", false},
        {"Żółć", "Żółć i spółka", true},    {"", "cokolwiek", true},
    };
    // The prefix is compared as plain text from the first character, so "QEV" does not find "Izba
    // QEV" and "%" finds just a name that starts with a percent sign. An empty prefix lets any
    // organiser through.
    for (const Case& c : cases) {
        CatalogueFilter f;
        f.organiserPrefix = QString::fromUtf8(c.prefix);
        EXPECT_EQ(f.accepts({2024, 1, 1}, QString::fromUtf8(c.organiser)), c.passes) << c.prefix << " / " << c.organiser;
    }
    EXPECT_FALSE(CatalogueFilter().predicate());
}

TEST(TrainingFilter, TypedTextIsBoundNeverPartOfTheStatement)
{
    TrainingFilterState s;
    s.organiser = true;
    // The quotes would end a string literal if this text were pasted into the statement.
    s.organiserText = QStringLiteral("x' or '1'='1");
    s.period = true;
    s.from = QDate(2024, 1, 1);
    s.to = QDate(2024, 12, 31);
    s.marks = {Mark::Ticked, Mark::Unticked, Mark::Grey};
    s.all = {true, false, false};
    const TrainingFilter filter(s);
    for (const reg::SqlStatement& st : {filter.catalogueCount(), filter.memberCondition(3),
                                        filter.sumStatement({QStringLiteral("select wrk_id from workers"), {}}, 3)}) {
        EXPECT_FALSE(st.sql.contains(QStringLiteral("or '1'"))) << st.sql.toStdString();
        // One placeholder per bound value: a value pasted into the text, or a bind left over,
        // would make the two counts differ.
        EXPECT_EQ(st.sql.count(u'?'), st.binds.size()) << st.sql.toStdString();
    }
}
