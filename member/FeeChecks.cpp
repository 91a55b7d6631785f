/*
 * Decides whether a member's balances cover an admission or the end of a suspension, and stores
 * the resolution in workers or zawiesz. Fees arrive as texts from the context's reader and
 * balances from saldo and saldo_narv; they are compared as exact amounts. An admission passes the
 * write guard, then ReadAcceptanceMembers, then AcceptanceRecorder::record, which a run over many
 * members can call directly. An ending reads the member's state, passes the guard, then
 * coverEnding when it has a number, then updates the entry. Nothing here commits: the writes stay
 * on the caller's transaction.
 */
#include "member/FeeChecks.h"

#include "app/Settings.h"
#include "data/TdmFib.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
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

// Fills the date columns of a suspension entry that have no date yet, as the insert of new entries
// does; also the earliest payment day when an entry has no start.
const QDate NoDate(2002, 12, 31);


// The SQL must name its key :K. Without a value the result is zero, so the member counts as having
// no money.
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

// An unknown id leaves state at 0, which ApplyUnsuspendResolution treats as not suspended.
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

// A message of the checks, shown once the caller's run holds no rows.
void tell(const FeeCheckContext& c, const QString& text)
{
    if (c.beforeMessage)
        c.beforeMessage();
    platform::ui().plain(text);
}

// The write guard, read first in the unit's transaction: false after its message.
bool writeAllowed(const FeeCheckContext& c)
{
    // Only the closed guard becomes a message and false; any other exception goes on to the
    // caller.
    try {
        c.fib.CheckWriteAllowed(c.transaction);
        return true;
    } catch (const app::ExSynchroDB& e) {
        tell(c, platform::exceptionText(e));
        return false;
    }
}

} // namespace

// Trimming makes a text of blanks count as a missing fee in defined().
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
    // Shared, because the returned reader is copied by value into contexts: all its copies then
    // use one memory. An empty answer is remembered too, so a fee entered later is not seen by
    // this reader.
    auto known = std::make_shared<std::map<std::pair<QString, int>, QString>>();
    return [fee = std::move(fee), known](const QString& table, int year) {
        const auto key = std::pair{table, year};
        auto it = known->find(key);
        if (it == known->end())
            it = known->emplace(key, fee(table, year)).first;
        return it->second;
    };
}

QList<AcceptanceMember> ReadAcceptanceMembers(Transaction& t, const SqlStatement& keys, const QDate& workDate)
{
    // Each balance is a scalar subquery, so it relies on at most one row per member; no row gives
    // null, which ends as 0. The amounts travel as text to stay exact. A policy ending on the
    // working date itself does not count as insurance.
    SqlStatement read{QStringLiteral("select w.wrk_id, w.stan, coalesce(w.transgr, 0), w.nr_ident, "
                                     "(select count(*) from ubezp u where u.ind = '1' and u.wrk_id = w.wrk_id "
                                     "and u.valid = '1' and u.okres_do > ?), "
                                     "(select cast(s.kwota as varchar(30)) from saldo s where s.wrk_id = w.wrk_id), "
                                     "(select cast(n.kwota as varchar(30)) from saldo_narv n where n.wrk_id = w.wrk_id) "
                                     "from workers w where w.wrk_id in ("),
                      {workDate}};
    read.sql += keys.sql + QStringLiteral(") order by w.nr_ident, w.wrk_id");
    // The binds are positional: the working date stands before the selection's own values, as its
    // placeholder does in the text.
    read.binds += keys.binds;
    QList<AcceptanceMember> members;
    for (platform::Query q(t, read); q.next();) {
        AcceptanceMember m;
        m.wrkId = q.value(0).toInt();
        m.state = q.value(1).toInt();
        m.transgr = q.value(2).toInt();
        m.number = q.value(3).toString();
        m.insured = q.value(4).toInt() >= 1;
        m.regional = Money::parse(q.value(5).toString()).value_or(Money());
        m.national = Money::parse(q.value(6).toString()).value_or(Money());
        members.append(std::move(m));
    }
    return members;
}

// Kept for the recorder's lifetime, so a run sets each SQL text once and only executes it again
// per member.
struct AcceptanceRecorder::Statements {
    platform::Statement member;     // a member who is no candidate: the resolution only
    platform::Statement candidate;  // an admitted candidate
};

// The context is held by reference and must outlive the recorder.
AcceptanceRecorder::AcceptanceRecorder(const FeeCheckContext& context, AcceptanceResolution resolution)
    : m_context(context), m_resolution(std::move(resolution)), m_statements(std::make_unique<Statements>())
{
    m_statements->member.setSql(
        QStringLiteral("update workers set datauchwaly = :DATAUCHWALY, nruchwaly = :NRUCHWALY where wrk_id = :WRK_ID"));
    m_statements->candidate.setSql(QStringLiteral("update workers set datauchwaly = :DATAUCHWALY, dataprzyjecia = "
                                                  ":DATAPRZYJECIA, nruchwaly = :NRUCHWALY where wrk_id = :WRK_ID"));
}

// Defined here because unique_ptr needs the complete Statements type to destroy it.
AcceptanceRecorder::~AcceptanceRecorder() = default;

FeeCheckOutcome AcceptanceRecorder::record(const AcceptanceMember& member)
{
    Transaction& t = m_context.transaction;
    const auto write = [&](platform::Statement& statement) {
        // One binder serves both statements: each asks only for the names in its own SQL, and the
        // name left over is WRK_ID.
        statement.exec(t, [&](const QString& name) -> QVariant {
            if (name == u"DATAUCHWALY")
                return m_resolution.resolutionDate;
            if (name == u"DATAPRZYJECIA")
                return m_resolution.acceptanceDate;
            if (name == u"NRUCHWALY")
                return platform::textOrNull(m_resolution.number);
            return member.wrkId;
        }, false);
        statement.finish();
        return FeeCheckOutcome::Written;
    };
    if (member.state != 9)
        return write(m_statements->member);
    const FeesOfYear fees = FeesOfYear::read(m_context.fee, m_resolution.acceptanceDate.year());
    // The entry fee must be defined as well, though the balance test below does not add it in.
    if (!fees.defined(true)) {
        tell(m_context, MissingFeesMessage(fees.year));
        return FeeCheckOutcome::FeesMissing;
    }
    // A non-zero transgr skips the balance test, but not the check that the fees exist.
    if (member.transgr == 0) {
        // Read at the first candidate who needs it and kept for the run; -1 means not read yet.
        if (m_paymentFactor < 0)
            m_paymentFactor =
                t.queryValue(QStringLiteral("select first 1 coalesce(wplaty_konieczne, 0) from dt_system")).toInt();
        const int insuranceFactor = member.insured ? 0 : 1;
        // With factor 1, a national fee of 200 and insurance of 50, an uninsured candidate needs
        // 250 and an insured one 200. For a regional fee of 301, a balance of 150.50 doubles to
        // 301 and covers it; 150.49 gives 300.98 and does not.
        const Money nationalDue = (FeesOfYear::amount(fees.national) + FeesOfYear::amount(fees.insurance) * insuranceFactor)
                                  * m_paymentFactor;
        // Half the regional fee: compared doubled, so no amount is halved and rounded.
        const bool covered = member.national >= nationalDue
                             && member.regional * 2 >= FeesOfYear::amount(fees.regional) * m_paymentFactor;
        if (!covered) {
            tell(m_context,
                 QStringLiteral("Kandydat nie ma wystarczajacej kwoty na saldach do oplacenia składek na rok %1.").arg(fees.year));
            return FeeCheckOutcome::NotCovered;
        }
    }
    return write(m_statements->candidate);
}

FeeCheckOutcome CheckAcceptanceFees(const FeeCheckContext& c, int wrkId, const QDate& acceptanceDate,
                                    const QDate& resolutionDate, const QString& resolutionNumber)
{
    if (!writeAllowed(c))
        return FeeCheckOutcome::WriteRefused;
    // The single id is wrapped as a one-row select, so the reader for many members serves here
    // too; an id not in workers gives an empty list.
    const QList<AcceptanceMember> members =
        ReadAcceptanceMembers(c.transaction, SqlStatement{QStringLiteral("select cast(? as integer) from rdb$database"), {wrkId}},
                              c.workDate);
    if (members.isEmpty())
        return FeeCheckOutcome::Unchanged;
    return AcceptanceRecorder(c, {acceptanceDate, resolutionDate, resolutionNumber}).record(members.constFirst());
}

namespace {

// The balance test of ending a suspension; with an insurance validity, a member insured beyond
// the day after the end is told so and spared the insurance fee.
CoverAnswer coverEnding(const FeeCheckContext& c, int wrkId, int entryId, const QDate& endDate,
                        const std::optional<QDate>& insuredUntil)
{
    Transaction& t = c.transaction;
    // The member is active again from the day after, so an end on 2024-12-31 is measured by the
    // fees of 2025.
    const FeesOfYear fees = FeesOfYear::read(c.fee, endDate.addDays(1).year());
    if (!fees.defined(true)) {
        tell(c, MissingFeesMessage(fees.year));
        return CoverAnswer::FeesMissing;
    }
    // These defaults stand when the entry is not found for this member: no entry fee due, no
    // debts, no start.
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
    // The sum below still asks for the entry fee, so a paid one is credited to the balance to
    // offset it.
    if (entryFeeDue == 1 && entryFeePaid)
        regional += Money::fromZloty(c.feeEntry);
    // For a regional fee of 301, an entry fee of 100 due and a debt of 20, the left side is 301 +
    // 240 = 541, so the balance must reach 270.50.
    const Money regionalFee = FeesOfYear::amount(fees.regional);
    // Half the regional fee plus what else is due, compared doubled.
    if (regionalFee + (FeesOfYear::amount(fees.entry) * entryFeeDue + debt) * 2 > regional * 2)
        return CoverAnswer::NotCovered;
    int insuranceFactor = 1;
    // Strictly later: for an end on 2024-06-30, insurance until 2024-07-01 still owes the fee,
    // until 2024-07-02 does not. The message appears only once the regional test has passed.
    if (insuredUntil && insuredUntil->isValid() && *insuredUntil > endDate.addDays(1)) {
        tell(c, QStringLiteral("Osoba ma już ubezpieczenie krajowe."));
        insuranceFactor = 0;
    }
    // Unlike the regional fee, the national fee is required in full.
    if (FeesOfYear::amount(fees.national) + FeesOfYear::amount(fees.insurance) * insuranceFactor + debtNational > national)
        return CoverAnswer::NotCovered;
    return CoverAnswer::Covered;
}

} // namespace

// Passes no insurance validity, so the insurance fee is always part of the sum.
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
    // Tested before the guard, so a member who is not suspended ends here without any message.
    if (member.state < 2 || member.state > 4)
        return FeeCheckOutcome::Unchanged;
    if (!writeAllowed(c))
        return FeeCheckOutcome::WriteRefused;
    // A blank number skips both the balance test and the fee check; the dates are still written.
    const bool numbered = !resolutionNumber.trimmed().isEmpty();
    if (numbered) {
        switch (CheckUnsuspendFees(c, wrkId, entryId, endDate)) {
        case CoverAnswer::FeesMissing:
            return FeeCheckOutcome::FeesMissing;
        // coverEnding returns this answer silently, so the message is given here; missing fees
        // have already been reported.
        case CoverAnswer::NotCovered:
            tell(c, QStringLiteral("Nie można wpisać numeru uchwały (odwieszenie). Członek %1 nie ma "
                                   "wystarczającej ilości pieniędzy na saldach by przejść w stan 'czynny'!")
                        .arg(member.number));
            return FeeCheckOutcome::NotCovered;
        case CoverAnswer::Covered:
            break;
        }
        // Differs from the year tested above only for an end on 31 December: for 2024-12-31 the
        // balances were measured by 2025, and here the fees of 2024 must exist, the entry fee
        // excepted.
        const FeesOfYear fees = FeesOfYear::read(c.fee, endDate.year());
        if (!fees.defined(false)) {
            tell(c, MissingFeesMessage(fees.year));
            return FeeCheckOutcome::FeesMissing;
        }
    }
    // A valid of '0' is kept and anything else becomes '1'. Matching wrk_id besides id keeps
    // another member's entry untouched.
    t.exec(SqlStatement{QStringLiteral("update zawiesz set uchwala_do = ?, data_do = ?, datauchwaly_do = ?, "
                                       "valid = iif(valid = '0', '0', '1'), datawniosku_do = ? where id = ? and wrk_id = ?"),
                        {platform::textOrNull(resolutionNumber), endDate, resolutionDate, NoDate, entryId, wrkId}});
    return FeeCheckOutcome::Written;
}

} // namespace member
