#include "member/FeeChecks.h"

#include "app/Settings.h"
#include "data/TdmFib.h"
#include "platform/DbConnection.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"

#include <QMetaType>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <QVariant>

namespace member {

using platform::Money;
using platform::SqlStatement;
using platform::Transaction;

namespace {

const QDate NoDate(2002, 12, 31);


Money moneyOf(Transaction& t, const QString& sql, int key)
{
    return t.queryMoney(sql, {{QStringLiteral("K"), key}}).value_or(Money());
}

Money regionalBalance(Transaction& t, int wrkId)
{
    return moneyOf(t, QStringLiteral("select kwota from saldo where wrk_id = :K"), wrkId);
}

Money nationalBalance(Transaction& t, int wrkId)
{
    return moneyOf(t, QStringLiteral("select kwota from saldo_narv where wrk_id = :K"), wrkId);
}

struct MemberState {
    int state = 0;
    int transgr = 0;
    QString number;
};

MemberState readMember(Transaction& t, int wrkId)
{
    platform::Query q(t, SqlStatement{QStringLiteral("select stan, coalesce(transgr, 0), nr_ident from workers where wrk_id = ?"),
                                      {wrkId}});
    MemberState m;
    if (q.next()) {
        m.state = q.value(0).toInt();
        m.transgr = q.value(1).toInt();
        m.number = q.value(2).toString();
    }
    return m;
}

// The write guard, read first in the unit's transaction: false after its message.
bool writeAllowed(const FeeCheckContext& c)
{
    try {
        c.fib.CheckWriteAllowed(c.transaction);
        return true;
    } catch (const app::ExSynchroDB& e) {
        platform::ui().plain(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

FeesOfYear FeesOfYear::read(const app::FeeReader& fee, int year)
{
    FeesOfYear f;
    f.year = year;
    f.regional = fee(QStringLiteral("skladki_relv"), year).trimmed();
    f.national = fee(QStringLiteral("skladki_narv"), year).trimmed();
    f.entry = fee(QStringLiteral("skladki_wpisowe"), year).trimmed();
    f.insurance = fee(QStringLiteral("skladki_ubezp"), year).trimmed();
    return f;
}

bool FeesOfYear::defined(bool withEntry) const
{
    return !regional.isEmpty() && !national.isEmpty() && !insurance.isEmpty() && (!withEntry || !entry.isEmpty());
}

Money FeesOfYear::amount(const QString& text)
{
    return Money::parse(text).value_or(Money());
}

app::FeeReader CachedFeeReader(app::FeeReader fee)
{
    auto known = std::make_shared<std::map<std::pair<QString, int>, QString>>();
    return [fee = std::move(fee), known](const QString& table, int year) {
        const auto key = std::pair{table, year};
        auto it = known->find(key);
        if (it == known->end())
            it = known->emplace(key, fee(table, year)).first;
        return it->second;
    };
}

QString MissingFeesMessage(int year)
{
    return QStringLiteral("Brak zdefiniowanych składek na rok %1\nSkontaktuj się z administratorem systemu.").arg(year);
}

FeeCheckOutcome CheckAcceptanceFees(const FeeCheckContext& c, int wrkId, const QDate& acceptanceDate,
                                    const QDate& resolutionDate, const QString& resolutionNumber)
{
    Transaction& t = c.transaction;
    if (!writeAllowed(c))
        return FeeCheckOutcome::WriteRefused;
    const MemberState member = readMember(t, wrkId);
    if (member.state != 9) {
        t.exec(SqlStatement{QStringLiteral("update workers set datauchwaly = ?, nruchwaly = ? where wrk_id = ?"),
                            {resolutionDate, platform::textOrNull(resolutionNumber), wrkId}});
        return FeeCheckOutcome::Written;
    }
    const FeesOfYear fees = FeesOfYear::read(c.fee, acceptanceDate.year());
    if (!fees.defined(true)) {
        platform::ui().plain(MissingFeesMessage(fees.year));
        return FeeCheckOutcome::FeesMissing;
    }
    if (member.transgr == 0) {
        const int policies = t.queryValue(SqlStatement{
                                  QStringLiteral("select count(*) from ubezp where ind = '1' and wrk_id = ? "
                                                 "and valid = '1' and okres_do > ?"),
                                  {wrkId, c.workDate}}).toInt();
        const int insuranceFactor = policies >= 1 ? 0 : 1;
        const int paymentFactor = t.queryValue(QStringLiteral("select first 1 coalesce(wplaty_konieczne, 0) from dt_system")).toInt();
        const Money nationalDue = (FeesOfYear::amount(fees.national) + FeesOfYear::amount(fees.insurance) * insuranceFactor)
                                  * paymentFactor;
        bool covered = nationalBalance(t, wrkId) >= nationalDue;
        // Half the regional fee: compared doubled, so no amount is halved and rounded.
        if (covered)
            covered = regionalBalance(t, wrkId) * 2 >= FeesOfYear::amount(fees.regional) * paymentFactor;
        if (!covered) {
            platform::ui().plain(
                QStringLiteral("Kandydat nie ma wystarczajacej kwoty na saldach do oplacenia składek na rok %1.").arg(fees.year));
            return FeeCheckOutcome::NotCovered;
        }
    }
    t.exec(SqlStatement{QStringLiteral("update workers set datauchwaly = ?, dataprzyjecia = ?, nruchwaly = ? where wrk_id = ?"),
                        {resolutionDate, acceptanceDate, platform::textOrNull(resolutionNumber), wrkId}});
    return FeeCheckOutcome::Written;
}

namespace {

// The balance test of ending a suspension; with an insurance validity, a member insured beyond
// the day after the end is told so and spared the insurance fee.
CoverAnswer coverEnding(const FeeCheckContext& c, int wrkId, int entryId, const QDate& endDate,
                        const std::optional<QDate>& insuredUntil)
{
    Transaction& t = c.transaction;
    const FeesOfYear fees = FeesOfYear::read(c.fee, endDate.addDays(1).year());
    if (!fees.defined(true)) {
        platform::ui().plain(MissingFeesMessage(fees.year));
        return CoverAnswer::FeesMissing;
    }
    int entryFeeDue = 0;
    Money debt, debtNational;
    QDate start;
    {
        platform::Query q(t, SqlStatement{QStringLiteral("select coalesce(odwiesz_wpisowe, 0), cast(dlug as varchar(30)), "
                                                         "cast(dlug_k as varchar(30)), cast(data_od as date) "
                                                         "from zawiesz where id = ? and wrk_id = ?"),
                                          {entryId, wrkId}});
        if (q.next()) {
            entryFeeDue = q.value(0).toInt() == 1 ? 1 : 0;
            debt = Money::parse(q.value(1).toString()).value_or(Money());
            debtNational = Money::parse(q.value(2).toString()).value_or(Money());
            start = q.value(3).toDate();
        }
    }
    Money regional = regionalBalance(t, wrkId);
    const Money national = nationalBalance(t, wrkId);
    const bool entryFeePaid = t.queryValue(SqlStatement{QStringLiteral("select count(*) from wplaty_all where rodzaj = 1 "
                                                                       "and wrk_id = ? and valid = '1' and datawplaty >= ?"),
                                                        {wrkId, start.isValid() ? start : NoDate}}).toInt() >= 1;
    if (entryFeeDue == 1 && entryFeePaid)
        regional += Money::fromZloty(c.feeEntry);
    const Money regionalFee = FeesOfYear::amount(fees.regional);
    // Half the regional fee plus what else is due, compared doubled.
    if (regionalFee + (FeesOfYear::amount(fees.entry) * entryFeeDue + debt) * 2 > regional * 2)
        return CoverAnswer::NotCovered;
    int insuranceFactor = 1;
    if (insuredUntil && insuredUntil->isValid() && *insuredUntil > endDate.addDays(1)) {
        platform::ui().plain(QStringLiteral("Osoba ma już ubezpieczenie krajowe."));
        insuranceFactor = 0;
    }
    if (FeesOfYear::amount(fees.national) + FeesOfYear::amount(fees.insurance) * insuranceFactor + debtNational > national)
        return CoverAnswer::NotCovered;
    return CoverAnswer::Covered;
}

} // namespace

CoverAnswer CheckUnsuspendFees(const FeeCheckContext& c, int wrkId, int entryId, const QDate& endDate)
{
    return coverEnding(c, wrkId, entryId, endDate, std::nullopt);
}

CoverAnswer CheckEndingFees(const FeeCheckContext& c, int wrkId, int entryId, const QDate& endDate, const QDate& insuredUntil)
{
    return coverEnding(c, wrkId, entryId, endDate, insuredUntil);
}

FeeCheckOutcome ApplyUnsuspendResolution(const FeeCheckContext& c, int wrkId, int entryId, const QDate& endDate,
                                         const QDate& resolutionDate, const QString& resolutionNumber)
{
    Transaction& t = c.transaction;
    const MemberState member = readMember(t, wrkId);
    if (member.state < 2 || member.state > 4)
        return FeeCheckOutcome::Unchanged;
    if (!writeAllowed(c))
        return FeeCheckOutcome::WriteRefused;
    const bool numbered = !resolutionNumber.trimmed().isEmpty();
    if (numbered) {
        switch (CheckUnsuspendFees(c, wrkId, entryId, endDate)) {
        case CoverAnswer::FeesMissing:
            return FeeCheckOutcome::FeesMissing;
        case CoverAnswer::NotCovered:
            platform::ui().plain(QStringLiteral("Nie można wpisać numeru uchwały (odwieszenie). Członek %1 nie ma "
                                                      "wystarczającej ilości pieniędzy na saldach by przejść w stan 'czynny'!")
                                           .arg(member.number));
            return FeeCheckOutcome::NotCovered;
        case CoverAnswer::Covered:
            break;
        }
        const FeesOfYear fees = FeesOfYear::read(c.fee, endDate.year());
        if (!fees.defined(false)) {
            platform::ui().plain(MissingFeesMessage(fees.year));
            return FeeCheckOutcome::FeesMissing;
        }
    }
    t.exec(SqlStatement{QStringLiteral("update zawiesz set uchwala_do = ?, data_do = ?, datauchwaly_do = ?, "
                                       "valid = iif(valid = '0', '0', '1'), datawniosku_do = ? where id = ? and wrk_id = ?"),
                        {platform::textOrNull(resolutionNumber), endDate, resolutionDate, NoDate, entryId, wrkId}});
    return FeeCheckOutcome::Written;
}

} // namespace member
