#pragma once

#include "platform/Money.h"

#include <QDate>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QDateEdit;
class QLineEdit;

namespace app {
class SessionState;
}

namespace platform {
class Connection;
}

namespace finance {

using platform::Money;

// The four fee tables a fee can be read from.
bool IsFeeTable(const QString& table);

// The fee of a table in a year as text: empty when the table is not one of the four fee tables, the
// year has no row, or the database fails (the connection's error path has written error_db.log).
QString GetFeeForYear(platform::Connection& connection, const QString& table, int year);
// The same for the year or, when it has no row, the latest earlier year that has one: the fee that
// holds in a year as the fee routines of the database take it.
QString GetFeeForYearOrEarlier(platform::Connection& connection, const QString& table, int year);

// VAL of GLOBAL_PARAMS for the name; empty when there is no such row. Database errors reach the
// caller.
QString GetGlobalParam(platform::Connection& connection, const QString& name);

// The last day of the month that lies `months` calendar months after `from`.
QDate PeriodEnd(const QDate& from, int months);
// Sets `to` to PeriodEnd(from's date, months).
void SetPeriodEnd(int months, const QDateEdit& from, QDateEdit& to);

// The fee amounts of the year, in whole złoty; none where the year's fee table has no row.
struct YearFees {
    std::optional<int> relv = 0;
    std::optional<int> narv = 0;
    std::optional<int> entry = 0;
    std::optional<int> insurance = 0;
};
// The session's fees of the current year, a missing one as none.
YearFees SessionFees(const app::SessionState& session);

// What choosing a payment kind fills in: the amount (none: unchanged) and the period.
struct KindDefaults {
    enum class Period { Unchanged, NoDate, Months };
    std::optional<Money> amount;
    Period period = Period::Unchanged;
    int months = 0; // with Period::Months: SetPeriodEnd's months
};
// The defaults of a kind for the amount the edit holds now. A kind whose fee is missing changes
// neither the amount nor the period: the clerk fills them in.
KindDefaults PaymentKindDefaults(int kind, Money current, const YearFees& fees);

// Applies the defaults of `kind` to the amount edit (two decimals) and the period pickers (either may
// be null). NoDate sets both pickers to 2002-12-31 and disables them.
void ApplyPaymentKindDefaults(int kind, QLineEdit& amount, QDateEdit* from, QDateEdit* to, const YearFees& fees);

// The amount as a payment edit shows it: "1234,56".
QString AmountEditText(Money amount);
// A payment amount typed by the clerk, read as every amount box reads one (platform::ReadTypedAmount);
// no value when the text is not such an amount.
std::optional<Money> ParseAmount(const QString& text);

// Draws a cancelled payment (VALID "0") on a grey background in every payments grid; `cancelled`
// answers for a row of the grid's model.
class PaymentRowDelegate : public QStyledItemDelegate {
public:
    PaymentRowDelegate(std::function<bool(int row)> cancelled, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<bool(int row)> m_cancelled;
};

} // namespace finance
