/*
 * Turns the clerk's criteria into SQL conditions with bound values, and computes and formats the
 * totals under them. The conditions are built first and then appended to the totals statement,
 * whose aliases WP and W they rely on. A reversed range adds a message instead of a condition, so
 * the search still runs without it.
 */
#include "finance/CashReportLogic.h"

#include "finance/SaldoDetLogic.h"
#include "platform/DbConnection.h"
#include "platform/LocalClock.h"

namespace finance {

using platform::SqlStatement;

namespace {

// Lower-cases both the column and the typed text, so case does not matter. The text is escaped
// before the outer percent signs are added, which keeps those two as the wildcards.
SqlStatement containing(const platform::Dialect& dialect, const QString& column, const QString& typed)
{
    return SqlStatement::text(QStringLiteral(" AND "))
        .append(dialect.like(QStringLiteral("LOWER(%1)").arg(column), QLatin1Char('%') + platform::escapeLike(typed.toLower()) + QLatin1Char('%')));
}

} // namespace

CashReportConditions BuildCashReportConditions(const CashReportCriteria& c, const platform::Dialect& dialect)
{
    CashReportConditions out;
    SqlStatement& w = out.where;
    w.append(QStringLiteral(" AND WP.VALID = '1'"));
    if (!c.surname.isEmpty())
        w.append(containing(dialect, QStringLiteral("W.NAZWISKO"), c.surname));
    if (!c.firstNames.isEmpty())
        w.append(containing(dialect, QStringLiteral("W.IMIONA"), c.firstNames));

    // With 200 to 100 neither bound is applied. Equal bounds are a valid range: 100 to 100 finds
    // payments of exactly 100.
    if (c.amountFrom && c.amountTo && c.lowest > c.highest) {
        out.messages << AmountRangeText();
    } else {
        if (c.amountFrom)
            w.append(QStringLiteral(" AND WP.KWOTA >= ")).bind(QVariant::fromValue(c.lowest));
        if (c.amountTo)
            w.append(QStringLiteral(" AND WP.KWOTA <= ")).bind(QVariant::fromValue(c.highest));
    }

    w.append(QStringLiteral(" AND WP.RODZAJ = ")).bind(c.kind);

    // Finds the date anywhere in WYCIAG, so the pattern for 3 May 2024 is %2024-05-03%.
    if (c.statementDate)
        w.append(QStringLiteral(" AND ")).append(dialect.like(QStringLiteral("WP.WYCIAG"),
                                                             QLatin1Char('%') + c.statement.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('%')));
    // An index outside the enumeration adds no condition, just like All.
    switch (PaymentWay(c.way)) {
    case PaymentWay::CashDesk:
        w.append(QStringLiteral(" AND WP.WYCIAG = 'KASA'"));
        break;
    case PaymentWay::IndividualAccount:
        w.append(QStringLiteral(" AND WP.WYCIAG LIKE '20%'"));
        break;
    case PaymentWay::MainAccount:
        w.append(QStringLiteral(" AND WP.WYCIAG IS NULL"));
        break;
    case PaymentWay::All:
        break;
    }

    // The last day counts whole: payments before the next midnight.
    if (c.paidFrom && c.paidTo && c.firstDay > c.lastDay) {
        out.messages << DateRangeText();
    } else {
        if (c.paidFrom)
            w.append(QStringLiteral(" AND WP.DATAWPLATY >= ")).bind(platform::dayStart(c.firstDay));
        // A last day of 31 May gives "before 1 June 00:00", so a payment at 23:59 on 31 May is
        // included.
        if (c.paidTo)
            w.append(QStringLiteral(" AND WP.DATAWPLATY < ")).bind(platform::dayStart(c.lastDay.addDays(1)));
    }
    return out;
}

// "WHERE 1 = 1" lets conditions that start with " AND " follow directly, and keeps the statement
// valid with none. The left joins keep payments without a matching member, unless a name condition
// drops them.
SqlStatement CashTotalsStatement(const SqlStatement& where)
{
    return SqlStatement::text(QStringLiteral(
                                  "SELECT SUM(ABS(WP.KWOTA)) AS SUMA, COUNT(WP.KWOTA) AS L_REKORDOW FROM WPLATY WP "
                                  "LEFT JOIN WORKERS W ON W.WRK_ID = WP.WRK_ID LEFT JOIN DT_WPL_RODZAJ R ON R.KOD = WP.RODZAJ "
                                  "LEFT JOIN NR_KP_WPLATY KP ON KP.ID_WPLATY = WP.ID WHERE 1 = 1"))
        .append(where);
}

CashTotals LoadCashTotals(platform::Transaction& transaction, const SqlStatement& where)
{
    CashTotals totals;
    platform::Query rows(transaction, CashTotalsStatement(where));
    // An aggregate without GROUP BY returns one row even when no payment matches, with a count of
    // 0.
    if (rows.next()) {
        totals.sum = ValueToAmount(rows.value(0));
        totals.count = rows.value(1).toLongLong();
    }
    return totals;
}

QString CashTotalText(Money sum)
{
    QString text = sum.toPlainString(4);
    // Zeros are cut only after a decimal point, so a text of "100" could not shrink to "1".
    // 150.5000 becomes "150,5", and 200.0000 is cut to "200." and then to "200".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

} // namespace finance
