/*
 * Reads a member's fees, balances and underpayments from the database and works out what he owes
 * each side. LoadSaldoDetails and LoadFeesAtDate each build one statement in a national or a
 * regional form; both forms return the same column names, so the reading code after them is
 * shared. Amounts pass through ValueToAmount, which turns null, unreadable and negative values
 * into 0. RecalcSums needs no database and works on the figures handed to it.
 */
#include "finance/SaldoDetLogic.h"

#include "platform/DbConnection.h"
#include "platform/LocalClock.h"
#include "platform/SqlStatement.h"

#include <QDateTime>
#include <QVariant>

namespace finance {

using platform::SqlStatement;

Money TextToAmount(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const std::optional<Money> amount = Money::parse(trimmed);
    if (!amount || amount->isNegative())
        return {};
    return *amount;
}

Money ValueToAmount(const QVariant& value)
{
    // Null is tested first. Money and floating-point values are then converted directly, and the
    // rest goes through its text, so "12,50" and "12.50" both give 12.50.
    if (value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<Money>()) {
        const Money m = value.value<Money>();
        return m.isNegative() ? Money{} : m;
    }
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
        const Money m = Money::fromDouble(value.toDouble());
        return m.isNegative() ? Money{} : m;
    }
    return TextToAmount(value.toString());
}

bool MarkSignFont(Money value, bool flag)
{
    // A zero amount is not marked even when its flag is set.
    return flag && value > Money{};
}

CalculatorSums RecalcSums(const CalculatorValues& v)
{
    // With underpayment 0, overpayment 100, debt 30 and a ticked fee of 50, the sum is -20 and 0
    // is returned. Clamping earlier would lose the 70 of overpayment that remains after the debt
    // and ask for the full 50.
    Money ok = v.niedopOk - v.nadplOk + v.dlugOk;
    if (v.cbSklOk)
        ok += v.sklOk;
    if (v.cbSklIIOk)
        ok += v.sklIIOk;
    if (v.cbSklWpisowe)
        ok += v.sklWpisowe;
    // The national side is summed apart from the regional one, so an overpayment on one side does
    // not reduce what is due to the other.
    Money kr = v.niedopKr - v.nadplKr + v.dlugKr;
    if (v.cbSklKr)
        kr += v.sklKr;
    if (v.cbSklOC)
        kr += v.sklOC;
    return {ok.isNegative() ? Money{} : ok, kr.isNegative() ? Money{} : kr};
}

namespace {

// The day every function of the member's figures works on: a date bound once per use.
SqlStatement onDay(const QDate& day)
{
    // The cast gives the bound parameter an explicit type, so the database need not infer one from
    // the function call around it.
    return SqlStatement::text(QStringLiteral("cast(")).bind(day).append(QStringLiteral(" as date)"));
}

SqlStatement memberFiguresStatement(bool national, qint64 wrkId, const QString& relvId, const QDate& day)
{
    if (national) {
        SqlStatement s = SqlStatement::text(QStringLiteral("select "));
        // Only these fixed names are pasted into the SQL text; the member, the chamber and the day
        // are bound. The aliases are the names LoadSaldoDetails looks up, so renaming one here
        // means renaming it there.
        const struct {
            const char* function;
            const char* column;
        } columns[] = {
            {"f_skladka_ubezp_fw", "SKL_OC"},          {"f_skladka_krajowa_fw", "SKL_KR"},
            {"f_skladka_okregowa_fw", "SKL_OK"},       {"f_skladka_pol_okregowa_fw", "SKL_OK_II"},
            {"f_niedoplata_krajowa_fw", "NIEDOPLATA_KR"}, {"f_niedoplata_okregowa_fw", "NIEDOPLATA_OK"},
        };
        for (const auto& c : columns)
            s.append(QStringLiteral("%1(w.wrk_id, w.relv_id, ").arg(QLatin1String(c.function)))
                .append(onDay(day))
                .append(QStringLiteral(") as %1, ").arg(QLatin1String(c.column)));
        const struct {
            const char* table;
            const char* column;
        } starts[] = {{"skladki_relv", "OD_OK"}, {"skladki_narv", "OD_KR"}, {"skladki_ubezp", "OD_OC"}};
        for (const auto& c : starts)
            s.append(QStringLiteral("next_fee_start(w.wrk_id, w.relv_id, '%1', ").arg(QLatin1String(c.table)))
                .append(onDay(day))
                .append(QStringLiteral(") as %1, ").arg(QLatin1String(c.column)));
        // A member is matched on wrk_id together with relv_id, in both balance joins and in the
        // condition. The joins are inner, so a member without a row in either balance table yields
        // no row at all.
        return s
            .append(QStringLiteral("saldo_relv.kwota as NADPLATA_OK, saldo_narv.kwota as NADPLATA_KR from workers_ w"
                                   " join saldo_relv on saldo_relv.relv_id = w.relv_id and saldo_relv.wrk_id = w.wrk_id"
                                   " join saldo_narv on saldo_narv.relv_id = w.relv_id and saldo_narv.wrk_id = w.wrk_id"
                                   " where w.wrk_id = "))
            .bind(wrkId)
            .append(QStringLiteral(" and w.relv_id = "))
            .bind(relvId);
    }
    // The regional form needs no relvId. It takes both the amount (SUMA) and the start day (OD) of
    // a fee from the same procedure call, where the national form asks next_fee_start separately.
    SqlStatement s = SqlStatement::text(
        QStringLiteral("select f1.SUMA as SKL_OC, f2.SUMA as SKL_KR, f3.SUMA as SKL_OK, f4.SUMA as SKL_OK_II,"
                       " f5.RES as NIEDOPLATA_KR, f6.RES as NIEDOPLATA_OK, s.KWOTA as NADPLATA_OK, n.KWOTA as NADPLATA_KR,"
                       " f3.OD as OD_OK, f2.OD as OD_KR, f1.OD as OD_OC"
                       " from WORKERS w join SALDO s on s.WRK_ID = w.WRK_ID join SALDO_NARV n on n.WRK_ID = w.WRK_ID"));
    // The order is tied to the select list above: the first name becomes f1, read as SKL_OC, and
    // the sixth f6, read as NIEDOPLATA_OK. Swapping two entries would still give valid SQL but put
    // amounts under the wrong names.
    const char* const procedures[] = {"F_SKLADKA_UBEZP_FW",      "F_SKLADKA_KRAJOWA_FW",     "F_SKLADKA_OKREGOWA_FW",
                                      "F_SKLADKA_POL_OKREGOWA_FW", "F_NIEDOPLATA_KRAJOWA_FW", "F_NIEDOPLATA_OKREGOWA_FW"};
    int n = 0;
    // Each procedure is cross joined, so one that returns no row would leave the whole result
    // empty.
    for (const char* procedure : procedures)
        s.append(QStringLiteral(" cross join %1(").arg(QLatin1String(procedure)))
            .bind(wrkId)
            .append(QStringLiteral(", "))
            .append(onDay(day))
            .append(QStringLiteral(") f%1").arg(++n));
    return s.append(QStringLiteral(" where w.WRK_ID = ")).bind(wrkId);
}

QDate dateValue(const QVariant& v)
{
    if (v.isNull())
        return {};
    // The column may arrive as a date or as a date with time; for the latter only the day is kept.
    return v.metaType().id() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
}

} // namespace

std::optional<MemberFigures> LoadSaldoDetails(platform::Connection& connection, bool national, qint64 wrkId,
                                              const QString& relvId, const QDate& day)
{
    platform::Query rows(connection.defaultTransaction(), memberFiguresStatement(national, wrkId, relvId, day));
    // No row means no figures, which the caller can tell apart from a member whose figures are all
    // 0.
    if (!rows.next())
        return std::nullopt;
    const auto at = [&rows](const char* column) { return ValueToAmount(rows.value(QLatin1String(column))); };
    MemberFigures f;
    f.sklKr = at("SKL_KR");
    f.sklOC = at("SKL_OC");
    f.sklOk = at("SKL_OK");
    f.sklOkII = at("SKL_OK_II");
    // The overpayments are the stored balances (KWOTA), so a negative balance is read as 0 here
    // and not as a debt.
    f.nadplKr = at("NADPLATA_KR");
    f.nadplOk = at("NADPLATA_OK");
    f.niedopKr = at("NIEDOPLATA_KR");
    f.niedopOk = at("NIEDOPLATA_OK");
    // A null start day stays an invalid QDate, so test isValid() before calculating with it.
    f.odOk = dateValue(rows.value(QStringLiteral("OD_OK")));
    f.odKr = dateValue(rows.value(QStringLiteral("OD_KR")));
    f.odOC = dateValue(rows.value(QStringLiteral("OD_OC")));
    return f;
}

std::optional<FeesAtDate> LoadFeesAtDate(platform::Connection& connection, bool national, const QDate& ok,
                                         const QDate& kr, const QDate& okII, const QDate& oc)
{
    SqlStatement s;
    // The dates are bound in the order regional, national, half-year regional, insurance in both
    // branches, and each may be a different day. The national branch binds the start of the day as
    // a timestamp, the regional one the plain date.
    if (national) {
        // Scalar functions of a timestamp: a select without a table.
        const auto at = [](const QDate& d) { return SqlStatement::text(QStringLiteral("cast(")).bind(platform::dayStart(d)).append(QStringLiteral(" as timestamp)")); };
        s = SqlStatement::text(QStringLiteral("select f_skladka_okregowa("))
                .append(at(ok))
                .append(QStringLiteral(") as SKL_OK, f_skladka_krajowa("))
                .append(at(kr))
                .append(QStringLiteral(") as SKL_KR, f_skladka_pol_okregowa("))
                .append(at(okII))
                .append(QStringLiteral(") as SKL_OK_II, f_skladka_ubezp("))
                .append(at(oc))
                .append(QStringLiteral(") as SKL_OC"));
    } else {
        s = SqlStatement::text(QStringLiteral("select f1.SUMA as SKL_OK, f2.SUMA as SKL_KR, f3.SUMA as SKL_OK_II, f4.SUMA as SKL_OC"
                                              " from F_SKLADKA_OKREGOWA("))
                .bind(ok)
                .append(QStringLiteral(") f1 cross join F_SKLADKA_KRAJOWA("))
                .bind(kr)
                .append(QStringLiteral(") f2 cross join F_SKLADKA_POL_OKREGOWA("))
                .bind(okII)
                .append(QStringLiteral(") f3 cross join F_SKLADKA_UBEZP("))
                .bind(oc)
                .append(QStringLiteral(") f4"));
    }
    platform::Query rows(connection.defaultTransaction(), s);
    // The national select has no FROM and gives one row, with missing fees as null and so 0. The
    // regional cross joins give no row as soon as one procedure returns none.
    if (!rows.next())
        return std::nullopt;
    const auto at = [&rows](const char* column) { return ValueToAmount(rows.value(QLatin1String(column))); };
    // Filled by position: the order must follow the fields of FeesAtDate. All four are Money, so a
    // swap would compile unnoticed.
    return FeesAtDate{at("SKL_OK"), at("SKL_KR"), at("SKL_OK_II"), at("SKL_OC")};
}

} // namespace finance
