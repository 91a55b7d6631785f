// The plain rules of the payments: kind defaults and periods, amounts as the clerk types them, the
// payments tab's command states, the transfer and refund buttons, and the list filter.
#include "finance/Fees.h"
#include "finance/PaymentsTabLogic.h"

#include <gtest/gtest.h>

using namespace finance;

namespace {

// The parse result is dereferenced unchecked, so the text must be one Money::parse accepts. The
// calls here use plain ASCII with a dot before the decimals, not the comma a clerk types.
Money zl(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

TEST(PeriodEnd, EndsOnTheLastDayOfTheMonthReached)
{
    // Eleven months after 15 January fall on 15 December, and the result is that month's last day,
    // not the 15th.
    EXPECT_EQ(PeriodEnd(QDate(2013, 1, 15), 11), QDate(2013, 12, 31));
    EXPECT_EQ(PeriodEnd(QDate(2013, 1, 15), 5), QDate(2013, 6, 30));
    // Six months after 31 August would be 31 February. The end is 28 February, 2025 being no leap
    // year.
    EXPECT_EQ(PeriodEnd(QDate(2024, 8, 31), 6), QDate(2025, 2, 28));
}

TEST(PaymentKindDefaults, FillAmountAndPeriodByKind)
{
    // The four fees are told apart by their amounts: kind 2 takes the first, kind 3 the second,
    // kind 1 the third and kind 4 the fourth.
    const YearFees fees{401, 120, 300, 70};
    using P = KindDefaults::Period;
    struct Case {
        int kind;
        const char* current;
        // Empty where the kind proposes no amount, which is not the same as proposing zero.
        std::optional<const char*> amount;
        P period;
        int months;
    };
    // Kinds 2 and 5 depend on the balance. At 401 kind 2 proposes the full 401 for 11 more months;
    // at 400.99 it falls to 200, half of 401 without the grosze, for 5. Kind 5 adds the 300: 401 +
    // 300 = 701, or 200 + 300 = 500 one zloty lower. Kind 6 is 120 + 70 = 190 at a balance of 0.
    const Case cases[] = {
        {1, "0", "300", P::NoDate, 0},   {2, "401", "401", P::Months, 11}, {2, "500", "401", P::Months, 11},
        {2, "400.99", "200", P::Months, 5}, {3, "0", "120", P::Unchanged, 0}, {4, "0", "70", P::Unchanged, 0},
        {5, "701", "701", P::Months, 11}, {5, "700", "500", P::Months, 5},  {6, "0", "190", P::Unchanged, 0},
        {9, "55", std::nullopt, P::NoDate, 0}, {0, "5", std::nullopt, P::Unchanged, 0},
        {7, "5", std::nullopt, P::Unchanged, 0}, {10, "5", std::nullopt, P::Unchanged, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.current);
        const KindDefaults d = PaymentKindDefaults(c.kind, zl(c.current), fees);
        // Must be an ASSERT, because the comparison below dereferences the amount.
        ASSERT_EQ(d.amount.has_value(), c.amount.has_value());
        if (c.amount) {
            EXPECT_EQ(*d.amount, zl(*c.amount));
        }
        EXPECT_EQ(d.period, c.period);
        EXPECT_EQ(d.months, c.months);
    }
}

TEST(PaymentKindDefaults, AKindWhoseFeeIsMissingLeavesAmountAndPeriodToTheClerk)
{
    // The first and third fees are undefined. Kinds 1, 2 and 5 draw on them, while kind 6 still
    // has both of its parts, 120 and 70.
    const YearFees fees{std::nullopt, 120, std::nullopt, 70};
    for (int kind : {1, 2, 5}) {
        const KindDefaults d = PaymentKindDefaults(kind, zl("500"), fees);
        EXPECT_FALSE(d.amount.has_value()) << kind;
        EXPECT_EQ(d.period, KindDefaults::Period::Unchanged) << kind;
    }
    EXPECT_EQ(PaymentKindDefaults(6, zl("0"), fees).amount, zl("190"));
    // The other way round: with the second fee missing kind 6 has no sum to offer, and 70 alone is
    // not proposed.
    EXPECT_FALSE(PaymentKindDefaults(6, zl("0"), YearFees{400, std::nullopt, 300, 70}).amount.has_value());
}

TEST(ParseAmount, TakesTwoDecimalsWithCommaOrDotAndSpacedThousands)
{
    // A space between the thousands is dropped and the comma read as the decimal point.
    EXPECT_EQ(ParseAmount(QStringLiteral("1 234,56")), zl("1234.56"));
    EXPECT_EQ(ParseAmount(QStringLiteral("12.5")), zl("12.5"));
    EXPECT_EQ(ParseAmount(QStringLiteral("-5")), zl("-5"));
    // As the dialogs show an amount, the currency after it.
    EXPECT_EQ(ParseAmount(QStringLiteral("1 234,99 zł")), zl("1234.99"));
    EXPECT_EQ(ParseAmount(QStringLiteral("12,5zł")), zl("12.5"));
    // A third decimal is refused rather than rounded, also before the currency. The currency needs
    // a number in front of it and nothing after it. The strings are read as UTF-8 because of the
    // ł.
    for (const char* bad : {"12abc", "0,001", "", "1,2,3", "zł", "0,001 zł", "1 zł 2"})
        EXPECT_FALSE(ParseAmount(QString::fromUtf8(bad)).has_value()) << bad;
    // The text for an edit box pads to two decimals and uses a comma, but puts no space between
    // the thousands.
    EXPECT_EQ(AmountEditText(zl("1234.5")), QStringLiteral("1234,50"));
}

// Builds a row as a regional office sees it. Fields not set here keep their defaults, so a case
// changes just what it is about.
PaymentsTabInput regional(const char* access, int kind, const char* valid, const char* statement = "")
{
    PaymentsTabInput in;
    in.hasPayments = true;
    in.access = QString::fromLatin1(access);
    in.kind = kind;
    in.valid = QString::fromLatin1(valid);
    in.statement = QString::fromLatin1(statement);
    return in;
}

TEST(PaymentsTabState, EditCancelAndReceiptFollowTheCurrentPayment)
{
    // Every state but the payment right's one-way switch is decided on every path, so that a move
    // leaves nothing of the member shown before.
    struct Case {
        const char* name;
        PaymentsTabInput in;
        bool edit, receipt;
        // Empty means that the state leaves the payment commands as they are; the case without the
        // payment right is the one that expects false.
        std::optional<bool> commands;
    };
    PaymentsTabInput noRights = regional("1", 9, "1", "KASA");
    noRights.lacksRights = true;
    PaymentsTabInput empty;
    // Access "x" marks the national office's rows: its own here, but foreign in the regional case
    // further down.
    PaymentsTabInput national = regional("x", 3, "1");
    national.national = true;
    PaymentsTabInput nationalRegionalRow = regional("1", 2, "1");
    nationalRegionalRow.national = true;
    PaymentsTabInput nationalEmpty;
    nationalEmpty.national = true;
    // Editing needs a valid charge of the office's own. A receipt needs a kind 9 payment whose
    // statement is KASA, so the same payment with a bank statement number gets none.
    const Case cases[] = {
        {"own valid charge", regional("1", 2, "1"), true, false, std::nullopt},
        {"cancelled charge", regional("1", 2, "0"), false, false, std::nullopt},
        {"cash payment onto the balance", regional("1", 9, "1", "KASA"), false, true, std::nullopt},
        {"bank payment onto the balance", regional("1", 9, "1", "W/12"), false, false, std::nullopt},
        {"national row in a regional office", regional("x", 9, "1", "KASA"), false, false, std::nullopt},
        {"no payment right", noRights, false, false, false},
        {"no payments", empty, false, false, std::nullopt},
        {"national office, own row", national, true, false, std::nullopt},
        {"national office, regional row", nationalRegionalRow, false, false, std::nullopt},
        {"national office, empty list", nationalEmpty, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaymentsTabState s = ComputePaymentsTabState(c.in);
        EXPECT_EQ(s.edit, c.edit);
        EXPECT_EQ(s.printReceipt, c.receipt);
        EXPECT_EQ(s.paymentCommands, c.commands);
    }
}

TEST(PaymentsTabState, EntryFeeButtonNeedsACandidateWithEnoughOnBothBalances)
{
    // Both balances are set exactly at the limit. The regional one needs 300 plus half of 401,
    // here with its grosze: 300 + 200.50 = 500.50. The national one needs 100 + 50 = 150. One
    // grosz less on either hides the button.
    PaymentsTabInput in = regional("1", 9, "1");
    in.memberState = 9;
    in.nextYearFeesFlag = true;
    in.memberId = 7;
    in.paymentsRequired = true;
    in.nextRelv = QStringLiteral("401");
    in.nextNarv = QStringLiteral("100");
    in.nextEntry = QStringLiteral("300");
    in.nextInsurance = QStringLiteral("50");
    in.nationalBalance = zl("150");
    in.balance = zl("500.5");
    EXPECT_EQ(ComputePaymentsTabState(in).entryFee, true);
    struct Change {
        const char* name;
        std::function<void(PaymentsTabInput&)> apply;
    };
    const Change changes[] = {
        {"a valid entry fee already paid", [](PaymentsTabInput& i) { i.validEntryFees = 1; }},
        {"regional balance a grosz short", [](PaymentsTabInput& i) { i.balance = zl("500.49"); }},
        {"national balance short", [](PaymentsTabInput& i) { i.nationalBalance = zl("149.99"); }},
        {"next year's fee not defined", [](PaymentsTabInput& i) { i.nextInsurance.clear(); }},
        {"not a candidate", [](PaymentsTabInput& i) { i.memberState = 1; }},
        {"no payments", [](PaymentsTabInput& i) { i.hasPayments = false; }},
        {"outside December", [](PaymentsTabInput& i) { i.nextYearFeesFlag = false; }},
        {"payments not required", [](PaymentsTabInput& i) { i.paymentsRequired = false; }},
    };
    for (const Change& c : changes) {
        // Changes are applied to a fresh copy, so that a false result comes from that one change
        // and not from those before it.
        PaymentsTabInput changed = in;
        c.apply(changed);
        EXPECT_EQ(ComputePaymentsTabState(changed).entryFee, false) << c.name;
    }
}

TEST(TransferRefund, NeedAPositiveBalanceAndNoUnderpaymentBeyondIt)
{
    struct Case {
        bool national, lacksRights, row;
        const char* balance;
        const char* lessDue;
        bool enabled;
    };
    // Both figures count: a balance of 10 is not enough when the figure less what is due is -0.01.
    // The national rows show that the missing right does not stop that office, while a negative
    // second figure does.
    const Case cases[] = {
        {false, false, true, "0.01", "0.01", true},  {false, false, true, "0", "0", false},
        {false, false, true, "-5", "-5", false},     {false, false, true, "10", "-0.01", false},
        {false, true, true, "10", "10", false},      {false, false, false, "0", "0", false},
        {true, true, true, "10", "10", true},        {true, false, true, "10", "-1", false},
    };
    for (const Case& c : cases) {
        TransferRefundInput in{c.national, c.lacksRights, c.row, zl(c.balance), zl(c.lessDue)};
        EXPECT_EQ(TransferRefundEnabled(in), c.enabled) << c.balance << " " << c.lessDue;
    }
}

TEST(PaymentsFilter, TextsOfTheBoxes)
{
    // The default filter is not the all-false one: it lists valid rows other than 'x'. The whole
    // text is compared, spaces included.
    EXPECT_EQ(PaymentsFilterSql({}), QStringLiteral(" dostep<>'x'  and  valid='1'  and  rodzaj>=0 "));
    EXPECT_EQ(PaymentsFilterSql({false, false, false, false}),
              QStringLiteral(" dostep<>'*'  and  valid<>'*'  and  rodzaj>=0 "));
    // With both offices ticked the condition on dostep admits either side, and the last box
    // replaces rodzaj>=0 with rodzaj<7.
    EXPECT_EQ(PaymentsFilterSql({true, true, false, true}),
              QStringLiteral(" (dostep='x' or dostep<>'x')  and  valid<>'*'  and  (rodzaj<7) "));
    EXPECT_EQ(PaymentsFilterSql({false, true, true, false}), QStringLiteral(" dostep='x'  and  valid='1'  and  rodzaj>=0 "));
}

} // namespace
