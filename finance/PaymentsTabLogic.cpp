/*
 * Decides which payment commands are enabled for a member and which rows the payments list shows,
 * working only on the values passed in. ComputePaymentsTabState combines PaymentMayChange, the
 * cash receipt rule and EntryFeeRuleApplies into one state. PaymentsFilterSql and
 * PaymentsFilterAccepts express one filter twice, as SQL text and over a row's values, so a change
 * to one needs the same change in the other.
 */
#include "finance/PaymentsTabLogic.h"

#include "finance/CashReceiptRule.h"

namespace finance {

namespace {

std::optional<Money> feeValue(const QString& text)
{
    return Money::parse(text.trimmed());
}

} // namespace

bool EntryFeeRuleApplies(const PaymentsTabInput& in)
{
    return !in.national && in.memberState == 9 && in.nextYearFeesFlag && in.memberId != 0 && in.paymentsRequired;
}

bool PaymentMayChange(bool national, const QString& access, int kind, const QString& valid)
{
    // "x" marks a national payment; any other text, even an empty one, counts as regional.
    const bool own = national ? access == QLatin1String("x") : access != QLatin1String("x");
    // Kinds 7 and 8, which finance/Refunds.cpp gives to transfers and refunds, fall outside the
    // range.
    return own && kind >= 0 && kind <= 6 && valid == QLatin1String("1");
}

PaymentsTabState ComputePaymentsTabState(const PaymentsTabInput& in)
{
    PaymentsTabState s;
    if (in.national) {
        s.edit = in.hasPayments && PaymentMayChange(true, in.access, in.kind, in.valid);
        return s;
    }
    if (in.lacksRights) {
        // Left empty on the other paths, which tells the caller to leave those commands alone.
        s.paymentCommands = false;
        return s;
    }
    if (!in.hasPayments)
        return s;
    if (in.access != QLatin1String("x")) {
        s.edit = PaymentMayChange(false, in.access, in.kind, in.valid);
        s.printReceipt = TakesCashReceipt(in.kind, in.statement, in.valid);
    }
    if (EntryFeeRuleApplies(in) && in.validEntryFees == 0) {
        // A fee of next year that is not defined keeps the button hidden.
        const auto relv = feeValue(in.nextRelv), narv = feeValue(in.nextNarv), entry = feeValue(in.nextEntry),
                   insurance = feeValue(in.nextInsurance);
        if (relv && narv && entry && insurance) {
            // The division is on whole units, so an odd unit is dropped. With fees of 240, 120, 50
            // (entry) and 30 (insurance), the national balance must reach 150 and the regional one
            // 120 + 50 = 170.
            const Money halfRelv = Money::fromUnits(relv->units() / 2);
            s.entryFee = in.nationalBalance >= *narv + *insurance && in.balance >= halfRelv + *entry;
        }
    }
    return s;
}

bool TransferRefundEnabled(const TransferRefundInput& in)
{
    if (!in.national && in.lacksRights)
        return false;
    // A balance exactly equal to the underpayment leaves 0 and still passes.
    return in.hasBalanceRow && in.balance > Money() && !in.balanceLessUnderpayment.isNegative();
}

QString PaymentsFilterSql(const PaymentsFilter& f)
{
    QString owner;
    if (f.national && f.regional)
        owner = QStringLiteral(" (dostep='x' or dostep<>'x') ");
    else if (f.national)
        owner = QStringLiteral(" dostep='x' ");
    else if (f.regional)
        owner = QStringLiteral(" dostep<>'x' ");
    else
        owner = QStringLiteral(" dostep<>'*' ");
    const QString validity = f.onlyValid ? QStringLiteral(" valid='1' ") : QStringLiteral(" valid<>'*' ");
    const QString balance = f.withoutBalanceOperations ? QStringLiteral(" (rodzaj<7) ") : QStringLiteral(" rodzaj>=0 ");
    return owner + QStringLiteral(" and ") + validity + QStringLiteral(" and ") + balance;
}

bool PaymentsFilterAccepts(const PaymentsFilter& f, const QVariant& access, const QVariant& valid, const QVariant& kind)
{
    // SQL comparisons with null are not true, so the row is dropped before toString or toInt can
    // turn null into "" or 0.
    if (access.isNull() || valid.isNull() || kind.isNull())
        return false;
    const QString a = access.toString();
    bool owner = true;
    if (f.national && !f.regional)
        owner = a == QLatin1String("x");
    else if (f.regional && !f.national)
        owner = a != QLatin1String("x");
    else if (!f.regional && !f.national)
        owner = a != QLatin1String("*");
    const QString v = valid.toString();
    const bool validity = f.onlyValid ? v == QLatin1String("1") : v != QLatin1String("*");
    const int k = kind.toInt();
    const bool balance = f.withoutBalanceOperations ? k < 7 : k >= 0;
    return owner && validity && balance;
}

} // namespace finance
