#pragma once

#include "platform/Money.h"
#include "platform/SqlStatement.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace platform {
class Transaction;
}

namespace finance {

using platform::Money;

// The ways of payment of the cash report's second box, by item index.
enum class PaymentWay { All = 0, CashDesk = 1, IndividualAccount = 2, MainAccount = 3 };

// The clerk's criteria of the cash report.
struct CashReportCriteria {
    QString surname;
    QString firstNames;
    bool amountFrom = false;
    Money lowest;
    bool amountTo = false;
    Money highest;
    int kind = 9; // -1: none chosen, which matches no payment
    int way = int(PaymentWay::CashDesk);
    bool statementDate = false;
    QDate statement;
    bool paidFrom = true;
    QDate firstDay;
    bool paidTo = true;
    QDate lastDay;
};

// The conditions of a search (each starting with " AND "), with their values, and the messages
// of the ranges left out because they were reversed.
struct CashReportConditions {
    platform::SqlStatement where;
    QStringList messages;
};

CashReportConditions BuildCashReportConditions(const CashReportCriteria& criteria, const platform::Dialect& dialect);

// The statement of the sum of absolute amounts (SUMA) and the count (L_REKORDOW) under the conditions.
platform::SqlStatement CashTotalsStatement(const platform::SqlStatement& where);

struct CashTotals {
    Money sum;
    qint64 count = 0;
};
// Runs the totals; database errors are thrown.
CashTotals LoadCashTotals(platform::Transaction& transaction, const platform::SqlStatement& where);

// A total as the report shows it: a plain number without trailing zeros ("150,5", "0").
QString CashTotalText(Money sum);

inline QString AmountRangeText()
{
    return QStringLiteral("Kwota wpłaty od nie może być mniejsza od kwoty wpłaty do!");
}
inline QString DateRangeText()
{
    return QStringLiteral("Data wpłaty od nie może być mniejsza od daty wpłaty do!");
}

} // namespace finance
