/*
 * Matches bank statement lines to members and works out for each line the period paid, the
 * insurance flag and the approval flag. CheckLine holds the rules and touches no database.
 * CheckRegionalLines reads the joined rows, runs CheckLine on each line and writes back only the
 * lines whose result differs from what is stored. CheckNationalLines does its work with two
 * updates inside the database.
 */
#include "finance/StatementCheck.h"

#include "platform/SqlStatement.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"

#include <QDateTime>

#include <cstdlib>
#include <optional>

namespace finance {

using platform::Money;

CheckedState CheckLine(const CheckedLine& line, const CheckedMember& member, const CheckFees& fees, const QDate& today,
                       int bankDays)
{
    const Money a = line.amount;
    // A sum that holds a fee the year lacks is no amount: it matches nothing.
    const std::optional<Money> r = fees.relv ? std::optional(Money::fromZloty(*fees.relv)) : std::nullopt;
    const std::optional<Money> h = fees.relv ? std::optional(Money::fromZloty(*fees.relv / 2)) : std::nullopt;
    const std::optional<Money> e = fees.entry ? std::optional(Money::fromZloty(*fees.entry)) : std::nullopt;
    // With one argument the second term is 0, so the amount must equal that fee exactly; a fee
    // without a value makes the match false. For a yearly fee of 240 and an entry fee of 50, the
    // amounts recognised are 50, 120, 170, 240 and 290.
    const auto matches = [a](std::optional<Money> x, std::optional<Money> y = Money{}) { return x && y && a == *x + *y; };
    const bool paysEntry = matches(e);
    const bool paysHalf = matches(h) || matches(h, e);
    const bool paysYear = matches(r) || matches(r, e);
    const bool withEntry = matches(h, e) || matches(r, e);
    const bool paysFee = paysHalf || paysYear || paysEntry;
    const bool candidate = member.stan == 9;

    CheckedState state;
    state.nrIdent = member.nrIdent;
    // When the amount matches no fee, both ends stay at the member's current validity.
    QDate start = member.validTo;
    QDate end = member.validTo;
    if (paysFee) {
        if (candidate) {
            // A candidate starts on the first of next month: checked on 15 March, the period
            // begins on 1 April.
            start = QDate(today.year(), today.month(), 1).addMonths(1);
        } else {
            // A member continues the day after his validity ends, so no day is lost or paid twice.
            // Without a valid end date the start stays invalid, and so does the end computed from
            // it.
            start = member.validTo.isValid() ? member.validTo.addDays(1) : QDate();
        }
        if (paysEntry)
            end = start;
        // A payment that includes the entry fee counts from the month after the bank's date and
        // replaces the start chosen above, so this must come before the two ends below are
        // computed.
        if (withEntry && line.date.isValid())
            start = QDate(line.date.year(), line.date.month(), 1).addMonths(1);
        // From 1 April the half year ends on 30 September and the full year on 31 March. These
        // tests follow the entry-fee one and overwrite its end if the amounts happen to coincide.
        if (paysHalf)
            end = start.isValid() ? start.addMonths(6).addDays(-1) : QDate();
        if (paysYear)
            end = start.isValid() ? start.addYears(1).addDays(-1) : QDate();
    }
    // Only the reported period is blanked for a candidate; `start` keeps its real value because
    // the insurance and approval tests below need it.
    state.periodFrom = candidate ? NoPeriodDate : start;
    state.periodTo = candidate ? NoPeriodDate : end;

    // Either condition is enough: insurance that runs past the start day, or a national balance
    // that reaches the limit. Insurance ending on the start day itself does not count.
    const bool insured = (start.isValid() && member.insuranceTo.isValid() && start < member.insuranceTo)
        || member.nationalBalance >= InsuredNationalBalance;
    state.ubezp = paysFee && insured ? 1 : 0;
    const bool approvableState = member.stan == 1 || member.stan == 9 || member.stan == 10;
    // The distance counts in both directions and the limit is exclusive: with bankDays 30, a start
    // 29 days before or after the bank's date passes and one 30 days away does not.
    const bool recent = start.isValid() && line.date.isValid() && std::abs(line.date.daysTo(start)) < bankDays;
    state.zatw = state.ubezp == 1 && approvableState && recent ? 1 : 0;
    return state;
}

namespace {

Money amountOf(const QVariant& text)
{
    if (text.isNull())
        return {};
    // Unreadable text gives 0 like null does, so one bad amount does not stop the whole check.
    return Money::parse(text.toString().trimmed()).value_or(Money{});
}

QDate dateOf(const QVariant& v)
{
    if (v.isNull())
        return {};
    return v.metaType().id() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
}

} // namespace

CheckOutcome CheckRegionalLines(platform::Transaction& tx, const platform::SqlStatement& condition,
                                const CheckFees& fees, const QDate& today, int bankDays)
{
    // The loop reads these columns by position, 0 to 12, so a new one belongs at the end. Amounts
    // are fetched as text for Money::parse. The join to WORKERS leaves out lines whose account
    // belongs to no member, while the left join keeps members without a national balance, which
    // then counts as 0.
    platform::SqlStatement select = platform::SqlStatement::text(QStringLiteral(
        "select WPL_BANK.ID, cast(WPL_BANK.KWOTA as varchar(40)), WPL_BANK.DATA, WPL_BANK.NR_IDENT, WPL_BANK.OKRES_OD, "
        "WPL_BANK.OKRES_DO, WPL_BANK.UBEZP, WPL_BANK.ZATW, w.NR_IDENT, w.STAN, w.DATAWAZNOSCI, w.DATAWAZNOSCI_UBEZP, "
        "cast(s.KWOTA as varchar(40)) "
        "from WPL_BANK join WORKERS w on w.KONTO_OK = WPL_BANK.KONTO left join SALDO_NARV s on s.WRK_ID = w.WRK_ID"));
    if (!condition.isEmpty())
        select.append(QStringLiteral(" where ")).append(condition);
    // Ordering by line id puts the rows of one line next to each other, which the duplicate test
    // in the loop relies on; WRK_ID decides which member comes first.
    select.append(QStringLiteral(" order by WPL_BANK.ID, w.WRK_ID"));

    CheckOutcome outcome;
    platform::MultiRowWrite unit(tx, {});
    platform::Statement update;
    update.setSql(QStringLiteral("update WPL_BANK set NR_IDENT = :NR_IDENT, OKRES_OD = :OKRES_OD, OKRES_DO = :OKRES_DO, "
                                 "UBEZP = :UBEZP, ZATW = :ZATW where ID = :ID"));
    struct Change {
        qint64 id;
        CheckedState state;
    };
    // Changes are collected first, and the block below ends the query before the first update runs
    // on the same table.
    std::vector<Change> changes;
    {
        platform::Query rows(tx, select);
        std::optional<qint64> previous;
        while (rows.next()) {
            const qint64 id = rows.value(0).toLongLong();
            // A line whose account two members share goes to the first of them.
            if (previous == id)
                continue;
            previous = id;
            ++outcome.matched;
            const CheckedLine line{amountOf(rows.value(1)), dateOf(rows.value(2))};
            const CheckedMember member{rows.value(8).toString(), rows.value(9).toInt(), dateOf(rows.value(10)),
                                       dateOf(rows.value(11)), amountOf(rows.value(12))};
            const CheckedState state = CheckLine(line, member, fees, today, bankDays);
            // A null flag is read as -1, which CheckLine does not return, so a line not yet
            // checked always differs and gets written.
            const CheckedState stored{rows.value(3).toString(), dateOf(rows.value(4)), dateOf(rows.value(5)),
                                      rows.value(6).isNull() ? -1 : rows.value(6).toInt(),
                                      rows.value(7).isNull() ? -1 : rows.value(7).toInt()};
            if (!(state == stored))
                changes.push_back({id, state});
        }
    }
    for (const Change& c : changes) {
        // Supplies each parameter by its name; the one not listed is :ID, so a new parameter needs
        // its own branch before the last return.
        update.exec(tx, [&c](const QString& name) -> QVariant {
            if (name == u"NR_IDENT")
                return platform::textOrNull(c.state.nrIdent);
            if (name == u"OKRES_OD")
                return platform::dateOrNull(c.state.periodFrom);
            if (name == u"OKRES_DO")
                return platform::dateOrNull(c.state.periodTo);
            if (name == u"UBEZP")
                return c.state.ubezp;
            if (name == u"ZATW")
                return c.state.zatw;
            return c.id;
        }, false);
        update.finish();
    }
    unit.commit();
    outcome.changed = static_cast<int>(changes.size());
    return outcome;
}

void CheckNationalLines(platform::Transaction& tx)
{
    platform::MultiRowWrite unit(tx, {});
    // Must run before the approval update, so that lines given a number here are approved in the
    // same pass.
    tx.exec(QStringLiteral("update wpl_bank set nr_ident=fnrbykkr(konto) where nr_ident is null "));
    // Approves every line that has a number, including those numbered before this call; lines
    // still without one are left as they are.
    tx.exec(QStringLiteral("update wpl_bank set zatw=1 where nr_ident is not null "));
    unit.commit();
}

} // namespace finance
