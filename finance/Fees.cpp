/*
 * Reads yearly fees and global parameters from the database and derives from the fees the amount
 * and period a payment form proposes. SessionFees packs the session's fees as optional values,
 * PaymentKindDefaults works out the proposal without touching widgets, and
 * ApplyPaymentKindDefaults writes it into the form. The fee lookups return empty text on failure,
 * whereas GetGlobalParam lets errors through. A delegate also shades the rows of cancelled
 * payments.
 */
#include "finance/Fees.h"

#include "app/Session.h"
#include "platform/AmountRange.h"
#include "platform/DbConnection.h"
#include "platform/DbSql.h"

#include <QApplication>

#include <algorithm>
#include <QDateEdit>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>

namespace finance {

// The fee query puts the table name into its SQL text, where it cannot be bound as a value, so
// only these names, in any letter case, get that far.
bool IsFeeTable(const QString& table)
{
    static const QStringList tables{QStringLiteral("skladki_relv"), QStringLiteral("skladki_narv"),
                                    QStringLiteral("skladki_wpisowe"), QStringLiteral("skladki_ubezp")};
    return tables.contains(table.toLower());
}

namespace {

// The fee text of a table's year, or of the latest earlier year that has a row; empty for anything
// else and on a failure.
QString feeText(platform::Connection& connection, const QString& table, int year, bool orEarlier)
{
    if (!IsFeeTable(table))
        return {};
    try {
        if (!orEarlier)
            return app::feeReaderOn(connection)(table.toLower(), year);
        // With rows for 2020 and 2022, a request for 2021 reads the 2020 fee. If no row is early
        // enough, max(rok) is null and the comparison matches nothing.
        const QVariant v = connection.queryValue(
            QStringLiteral("select val from %1 where rok = (select max(rok) from %1 where rok <= :ROK)")
                .arg(platform::checkedIdentifier(table.toLower())),
            {{QStringLiteral("ROK"), year}});
        return v.isNull() ? QString() : v.toString();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QString GetFeeForYear(platform::Connection& connection, const QString& table, int year)
{
    return feeText(connection, table, year, false);
}

QString GetFeeForYearOrEarlier(platform::Connection& connection, const QString& table, int year)
{
    return feeText(connection, table, year, true);
}

QString GetGlobalParam(platform::Connection& connection, const QString& name)
{
    const QVariant v = connection.queryValue(QStringLiteral("select val from global_params where param = :PARAM"),
                                             {{QStringLiteral("PARAM"), name}});
    return v.isNull() ? QString() : v.toString();
}

// addMonths shortens a day the target month lacks, and the result is then moved to that month's
// last day. From 1 January 2024, 11 months give 31 December and 5 months give 30 June.
QDate PeriodEnd(const QDate& from, int months)
{
    const QDate moved = from.addMonths(months);
    return QDate(moved.year(), moved.month(), moved.daysInMonth());
}

void SetPeriodEnd(int months, const QDateEdit& from, QDateEdit& to)
{
    to.setDate(PeriodEnd(from.date(), months));
}

YearFees SessionFees(const app::SessionState& session)
{
    // Keeps an undefined fee apart from a defined fee of 0: the first suppresses a proposal, the
    // second is proposed as an amount.
    const auto fee = [](int amount, bool defined) { return defined ? std::optional<int>(amount) : std::nullopt; };
    return {fee(session.FeeRelv, session.FeeRelvDefined), fee(session.FeeNarv, session.FeeNarvDefined),
            fee(session.FeeEntry, session.FeeEntryDefined), fee(session.FeeInsurance, session.FeeInsuranceDefined)};
}

// A kind whose required fees are not all defined leaves the result as constructed, so the form's
// amount stays untouched.
KindDefaults PaymentKindDefaults(int kind, Money current, const YearFees& fees)
{
    KindDefaults d;
    const auto money = [](const std::optional<int>& fee) { return Money::fromZloty(fee.value_or(0)); };
    const Money relv = money(fees.relv);
    const Money entry = money(fees.entry);
    // Halves in whole złoty before the conversion, so a fee of 75 gives 37.
    const Money halfRelv = Money::fromZloty(fees.relv.value_or(0) / 2);
    switch (kind) {
    case 1:
        if (!fees.entry)
            break;
        d.amount = entry;
        d.period = KindDefaults::Period::NoDate;
        break;
    case 2: {
        if (!fees.relv)
            break;
        // The amount already entered decides between a full and a half fee: with relv 100, an
        // entry of 60 proposes 50 and 5 months, while 100 or more proposes 100 and 11 months.
        const bool full = current >= relv;
        d.amount = full ? relv : halfRelv;
        d.period = KindDefaults::Period::Months;
        d.months = full ? 11 : 5;
        break;
    }
    case 3:
        if (fees.narv)
            d.amount = money(fees.narv);
        break;
    case 4:
        if (fees.insurance)
            d.amount = money(fees.insurance);
        break;
    case 5: {
        if (!fees.relv || !fees.entry)
            break;
        // Only the relv part is halved; the entry fee is always due whole. With relv 100 and entry
        // 20, 120 stays 120 for 11 months, but 119 becomes 70 for 5 months.
        const bool full = current >= relv + entry;
        d.amount = full ? relv + entry : halfRelv + entry;
        d.period = KindDefaults::Period::Months;
        d.months = full ? 11 : 5;
        break;
    }
    case 6:
        if (fees.insurance && fees.narv)
            d.amount = money(fees.insurance) + money(fees.narv);
        break;
    case 9:
        d.period = KindDefaults::Period::NoDate;
        break;
    default:
        break;
    }
    return d;
}

QString AmountEditText(Money amount)
{
    return amount.toEditString(2);
}

std::optional<Money> ParseAmount(const QString& text)
{
    return platform::ParseTypedAmount(text);
}

void ApplyPaymentKindDefaults(int kind, QLineEdit& amount, QDateEdit* from, QDateEdit* to, const YearFees& fees)
{
    // Text that does not parse counts as zero, which leads to the half fee wherever that fee is
    // above zero.
    const KindDefaults d = PaymentKindDefaults(kind, ParseAmount(amount.text()).value_or(Money()), fees);
    // Either date field may be null; then only the amount is applied.
    if (from && to) {
        // Kinds without a period get one fixed date in both fields, which are then locked. This
        // function does not unlock them again.
        if (d.period == KindDefaults::Period::NoDate) {
            from->setDate(QDate(2002, 12, 31));
            to->setDate(QDate(2002, 12, 31));
            from->setEnabled(false);
            to->setEnabled(false);
        } else if (d.period == KindDefaults::Period::Months) {
            SetPeriodEnd(d.months, *from, *to);
        }
    }
    if (d.amount)
        amount.setText(AmountEditText(*d.amount));
}

PaymentRowDelegate::PaymentRowDelegate(std::function<bool(int row)> cancelled, QObject* parent)
    : QStyledItemDelegate(parent), m_cancelled(std::move(cancelled))
{
}

void PaymentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // An empty predicate means no row is shaded. The fill comes before the base class paints, so
    // the cell's text is drawn over it.
    if (m_cancelled && m_cancelled(index.row())) {
        painter->fillRect(option.rect, QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    }
    QStyledItemDelegate::paint(painter, option, index);
}

} // namespace finance
