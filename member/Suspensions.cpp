/*
 * Holds the database work and the rules for a member's suspension entries in ZAWIESZ: reading the
 * member and an entry, finding the last paid periods, computing the debt, and adding, editing or
 * cancelling an entry. The caller passes the transaction to each database function, and none of
 * them commits. For a debt the payments are read first, then gaps are filled from the member's
 * dates, then the fee rule may move a side later, and the result goes into SuspensionDebt. Edits
 * and cancellations lock the row and compare it with what the window read before they write.
 */
#include "member/Suspensions.h"

#include "app/DateHelpers.h"
#include "member/RowConflicts.h"
#include "platform/DbConnection.h"
#include "platform/SqlStatement.h"

#include <QMetaType>
#include <QVariant>

#include <algorithm>

namespace member {

using platform::Money;
using platform::SqlStatement;

namespace {

// The same day as EmptyResolutionDate. Columns hold it for "no date"; StoredDate turns it into an
// invalid QDate on reading, and a new entry writes it into its open end fields.
const QDate NoDate(2002, 12, 31);


// The end of the latest valid payment period of two kinds. The table name is put into the text
// because a name cannot be bound, so it must come from constants in the code. Without a matching
// payment max gives NULL, and the result is an invalid date.
QDate lastPeriodEnd(platform::Transaction& t, const QString& table, int kindA, int kindB, int wrkId)
{
    return StoredDate(t.queryValue(SqlStatement{
        QStringLiteral("select cast(max(okres_do) as date) from %1 where wrk_id = ? and valid = '1' and (rodzaj = ? or rodzaj = ?)")
            .arg(table),
        {wrkId, kindA, kindB}}));
}


} // namespace

QDate StoredDate(const QVariant& v)
{
    const QDate d = v.toDate();
    // NULL and the no-date value both come out invalid, so callers need just one isValid test.
    return d == NoDate ? QDate() : d;
}

SuspensionMember ReadSuspensionMember(platform::Transaction& t, int wrkId, bool locked)
{
    // When the member has no row, the result carries the asked id with exists not set, so a caller
    // must look at exists before it trusts the state.
    SuspensionMember m;
    m.wrkId = wrkId;
    // The count takes in every entry of the member, cancelled ones too. The lock clause is added
    // only on request, for a caller that will write depending on what it read here.
    platform::Query q(t, SqlStatement{QStringLiteral("select stan, cast(datawaznosci as date), cast(datawaznosci_ubezp as date), "
                                                     "cast(dataprzyjecia as date), nr_ident, "
                                                     "(select count(*) from zawiesz z where z.wrk_id = w.wrk_id) "
                                                     "from workers w where wrk_id = ?")
                                          + (locked ? t.connection().dialect().rowLock() : QString()),
                                      {wrkId}});
    if (q.next()) {
        m.exists = true;
        m.state = q.value(0).toInt();
        m.validUntil = StoredDate(q.value(1));
        m.insuredUntil = StoredDate(q.value(2));
        m.admitted = StoredDate(q.value(3));
        m.number = q.value(4).toString();
        m.entries = q.value(5).toInt();
    }
    return m;
}

QString SuspendedMemberRefusal(const SuspensionMember& m, int kind)
{
    // For a member in state 3 with one entry, kind 2 is refused and kind 5 is accepted. The same
    // member without any entry is not refused, and an empty text means no objection.
    if (m.state >= 2 && m.state <= 4 && kind <= 4 && m.entries > 0)
        return QStringLiteral("Osobę zawieszonej można dodać jedynie skreślenie!");
    return {};
}

LastPaidPeriods ReadLastPaidPeriods(platform::Transaction& t, const SuspensionMember& m)
{
    // Kinds 2 and 5 in WPLATY give the regional side, kinds 3 and 6 in WPLATY_NARV the national
    // side. Sides without a payment are filled from the member's dates before the fee rule is
    // compared.
    const LastPaidPeriods paid = LastPaidWithFallbacks(m, {lastPeriodEnd(t, QStringLiteral("wplaty"), 2, 5, m.wrkId),
                                                           lastPeriodEnd(t, QStringLiteral("wplaty_narv"), 3, 6, m.wrkId)});
    // The fee rule is asked only for state 1 and can only move a side later, not earlier.
    return m.state == 1 ? LaterPaid(paid, ReadRulePaidPeriods(t, m.wrkId)) : paid;
}

namespace {

// A month the fee rule counts as year * 12 + month - 1, as its last day; none for NULL.
QDate monthEnd(const QVariant& month)
{
    if (month.isNull())
        return QDate();
    const int m = month.toInt();
    // With 24290 the year is 24290 / 12 = 2024 and the remainder 2 means March, so the result is
    // 31 March 2024.
    const QDate first(m / 12, m % 12 + 1, 1);
    return first.addDays(first.daysInMonth() - 1);
}

} // namespace

LastPaidPeriods ReadRulePaidPeriods(platform::Transaction& t, int wrkId)
{
    // Both sides in one round trip; the block's own names are quoted, so that the driver does not
    // take them for placeholders.
    platform::Query q(t, SqlStatement{QStringLiteral("execute block (wid integer = ?) returns (o integer, k integer) as begin "
                                                     "execute procedure paid_months (:\"WID\", 'O') returning_values :\"O\"; "
                                                     "execute procedure paid_months (:\"WID\", 'K') returning_values :\"K\"; "
                                                     "suspend; end"),
                                      {wrkId}});
    LastPaidPeriods p;
    // Without a row both sides stay invalid, the same as two NULL months.
    if (!q.next())
        return p;
    // The 'O' call fills the regional side and the 'K' call the national one; the order follows
    // the block's returns list.
    p.regional = monthEnd(q.value(0));
    p.national = monthEnd(q.value(1));
    return p;
}

QHash<int, LastPaidPeriods> ReadRulePaidPeriods(platform::Transaction& t, const QList<int>& wrkIds, const QSet<int>& always)
{
    // One statement for up to a thousand members (the server takes at most 1,500 values in a list):
    // the keys are the database's own whole numbers, written into the text as numbers. Besides the
    // admission, which the caller weighs, the rule counts a month the last period ends do not only
    // by a fee payment they do not read: one without a period (its end empty or the no-date value),
    // counted by its amount, or one of a side's kinds in the other side's table, which the rule reads
    // with its own. The rule is computed for the members who have one.
    constexpr qsizetype Chunk = 1000;
    QHash<int, LastPaidPeriods> paid;
    // 2,500 members make three statements, of 1,000, 1,000 and 500 keys. An empty list runs none.
    for (qsizetype from = 0; from < wrkIds.size(); from += Chunk) {
        QStringList keys, alwaysKeys;
        for (qsizetype i = from; i < std::min(from + Chunk, wrkIds.size()); ++i) {
            keys << QString::number(wrkIds[i]);
            // The forced keys are picked from the same chunk, so their list stays within the limit
            // too, and an id that is only in always is ignored.
            if (always.contains(wrkIds[i]))
                alwaysKeys << keys.last();
        }
        // An empty "in ()" is not valid SQL, so without forced keys the whole condition is left
        // out together with its "or".
        const QString chosen = alwaysKeys.isEmpty() ? QString() : QStringLiteral("w.wrk_id in (%1) or ").arg(alwaysKeys.join(u','));
        platform::Query q(t, SqlStatement::text(
                                 QStringLiteral("execute block returns (wid integer, o integer, k integer) as begin "
                                                "for select w.wrk_id from workers w where w.wrk_id in (%1) and (%2"
                                                "exists (select 1 from wplaty p where p.wrk_id = w.wrk_id and p.valid = '1' "
                                                "and p.rodzaj in (2, 5) and (p.okres_do is null or p.okres_do < '2003-01-01')) or "
                                                "exists (select 1 from wplaty_narv n where n.wrk_id = w.wrk_id and n.valid = '1' "
                                                "and n.rodzaj in (3, 6) and (n.okres_do is null or n.okres_do < '2003-01-01')) or "
                                                "exists (select 1 from wplaty_narv x where x.wrk_id = w.wrk_id and x.valid = '1' "
                                                "and x.rodzaj in (2, 5)) or "
                                                "exists (select 1 from wplaty y where y.wrk_id = w.wrk_id and y.valid = '1' "
                                                "and y.rodzaj in (3, 6))) "
                                                "into :\"WID\" do begin "
                                                "execute procedure paid_months (:\"WID\", 'O') returning_values :\"O\"; "
                                                "execute procedure paid_months (:\"WID\", 'K') returning_values :\"K\"; "
                                                "suspend; end end")
                                     .arg(keys.join(u','), chosen)));
        // A member the select passed over has no key in the result. That differs from a key with
        // two invalid dates, for which the rule ran and counted no month, so look the member up
        // with contains or find.
        while (q.next())
            paid.insert(q.value(0).toInt(), LastPaidPeriods{monthEnd(q.value(1)), monthEnd(q.value(2))});
    }
    return paid;
}

// Tells whether the admission month alone could move one of the sides later, so that a caller can
// pick the members for which the rule must be computed. Without an admission date the answer is
// no.
bool AdmissionCanCountLater(const QDate& admittedOrAdded, const LastPaidPeriods& paid)
{
    if (!admittedOrAdded.isValid())
        return false;
    // The rule counts every month before the admission month as paid.
    const int lastBeforeAdmission = admittedOrAdded.year() * 12 + admittedOrAdded.month() - 2;
    // For an admission on 15 May 2024 the last month before it is April, 24291. A side paid to 31
    // March is 24290 and counts as earlier; one paid to 30 April does not. A side without a date
    // is earlier as well.
    const auto earlier = [lastBeforeAdmission](const QDate& d) {
        return !d.isValid() || d.year() * 12 + d.month() - 1 < lastBeforeAdmission;
    };
    // One side is enough, since the rule is computed for both together.
    return earlier(paid.regional) || earlier(paid.national);
}

LastPaidPeriods LaterPaid(LastPaidPeriods paid, const LastPaidPeriods& other)
{
    // An invalid QDate sorts before every valid one, so a side known in just one of the two wins,
    // and two unknown sides stay unknown.
    paid.regional = std::max(paid.regional, other.regional);
    paid.national = std::max(paid.national, other.national);
    return paid;
}

LastPaidPeriods LastPaidWithFallbacks(const SuspensionMember& m, LastPaidPeriods p)
{
    // Each side is filled on its own and a date already found is kept. The order is payment, then
    // validity or insurance date, then admission; state 9 skips the middle step. A side stays
    // invalid when the admission date is missing too.
    if (m.state != 9) {
        if (!p.regional.isValid())
            p.regional = m.validUntil;
        if (!p.national.isValid())
            p.national = m.insuredUntil;
    }
    if (!p.regional.isValid())
        p.regional = m.admitted;
    if (!p.national.isValid())
        p.national = m.admitted;
    return p;
}

Money SuspensionDebt(const QDate& lastPaid, const QDate& start, int yearlyFee)
{
    // An unknown date on either side gives no debt, not an error, so a caller that must tell the
    // two apart has to test the dates first.
    if (!lastPaid.isValid() || !start.isValid())
        return Money();
    // A suspension from the first of a month leaves that month out: 1 May 2024 is counted to 30
    // April, while 15 May stays 15 May.
    const QDate reference = start.day() == 1 ? start.addDays(-1) : start;
    // The yearly fee is divided in whole zloty before it is multiplied: 1000 gives 83 a month,
    // with the remainder of 4 dropped.
    return Money::fromZloty(yearlyFee / 12) * app::MonthsBetween(lastPaid, reference);
}

std::optional<std::pair<Money, Money>> LatestEntryDebts(platform::Transaction& t, int wrkId)
{
    // The inner select skips cancelled entries, so the debts come from the newest entry that still
    // counts. They are read as text for Money::parse, and a NULL debt becomes an empty amount.
    // Without such an entry the result is nullopt.
    platform::Query q(t, SqlStatement{QStringLiteral("select cast(dlug as varchar(30)), cast(dlug_k as varchar(30)) from zawiesz "
                                                     "where wrk_id = ? and id = (select max(id) from zawiesz "
                                                     "where wrk_id = ? and valid = '1')"),
                                      {wrkId, wrkId}});
    if (!q.next())
        return std::nullopt;
    return std::pair{Money::parse(q.value(0).toString()).value_or(Money()),
                     Money::parse(q.value(1).toString()).value_or(Money())};
}

QStringList SuspensionReasons(platform::Transaction& t)
{
    QStringList reasons;
    // The position in this list is what ReasonKind turns back into a kind, so the order by kod
    // matters and DT_STAN must hold every code from 2 to 8. The transfer is added last, at index
    // 7.
    platform::Query q(t, SqlStatement::text(QStringLiteral("select stan from dt_stan where kod between 2 and 8 order by kod")));
    while (q.next())
        reasons << q.value(0).toString();
    reasons << QStringLiteral("skreślony - przeniesiony");
    return reasons;
}

int ReasonKind(int index)
{
    // Index 0 is kind 2 and index 6 is kind 8; from 7 on it is the transfer. This must stay in
    // step with SuspensionReasons.
    return index >= 7 ? TransferKind : index + 2;
}

EntryFeeBox EntryFeeRule(int kind, bool systemAllowsEntryFee, EntryFeeBox current)
{
    // The first value is the mark itself. Kind 3 sets it, kind 4 keeps the current mark as long as
    // the system allows the entry fee and clears it otherwise, and the remaining kinds clear it.
    switch (kind) {
    case 2:
        return {false, false};
    case 3:
        return {true, true};
    case 4:
        return systemAllowsEntryFee ? EntryFeeBox{current.checked, true} : EntryFeeBox{false, false};
    default:
        return {false, true};
    }
}

int InsertSuspensionEntry(platform::Transaction& t, const NewSuspensionEntry& e)
{
    // The id is drawn before the insert, so it can be returned without reading the row back.
    const int id = static_cast<int>(t.nextValue(QStringLiteral("ID_ZAW")));
    // The debts go in as amounts, exactly as computed.
    SqlStatement insert = SqlStatement::text(QStringLiteral("insert into zawiesz (id, wrk_id, rodzaj, data_od, uchwala_od, "
                                                            "datauchwaly_od, data_do, uchwala_do, datauchwaly_do, uwagi, "
                                                            "odwiesz_wpisowe, dlug, dlug_k, datawniosku_od, datawniosku_do) values ("));
    // The values follow the column list above one for one, fifteen of each, so a new column needs
    // its place in both. The entry starts open: its end dates get the no-date value and its end
    // resolution a null text.
    const QVariantList values{id, e.wrkId, e.kind, e.start, platform::textOrNull(e.resolution), e.resolutionDate, NoDate,
                              QVariant(QMetaType(QMetaType::QString)), NoDate, platform::textOrNull(e.remarks),
                              e.entryFeeDue ? 1 : 0, QVariant::fromValue(e.debt), QVariant::fromValue(e.debtNational),
                              e.requestDate, NoDate};
    // The comma goes before every value but the first, and the closing bracket is added after the
    // loop.
    for (qsizetype i = 0; i < values.size(); ++i)
        insert.append(i == 0 ? QString() : QStringLiteral(", ")).bind(values[i]);
    t.exec(insert.append(QStringLiteral(")")));
    return id;
}

} // namespace member

namespace member {

// Gives the reason why the selected entry cannot be cancelled, or an empty text when it can. The
// first reason that applies is shown, and the tests on known values come before the two that query
// the database.
QString CancelRefusal(platform::Transaction& t, int wrkId, int memberState, bool listEmpty, const SelectedEntry& entry)
{
    // Tested first because with an empty list there is no selected entry for the later tests to
    // look at.
    if (listEmpty)
        return QStringLiteral("Nie ma żadnego zawieszenia do anulowania!");
    if (memberState < 2 || memberState > 4)
        return QStringLiteral("Anulować zawieszenie można jedynie dla zawieszonego członka!");
    if (entry.kind >= 5 && entry.kind <= 8)
        return QStringLiteral("Nie można anulować skreślenia!");
    if (entry.valid == QLatin1String("0"))
        return QStringLiteral("Nie można anulować anulowanego zawieszenia!");
    // The highest id among kinds 2 to 4 counts, cancelled entries included. With entries 10 and
    // 12, entry 10 is refused.
    const QVariant latest = t.queryValue(SqlStatement{
        QStringLiteral("select max(id) from zawiesz where rodzaj between 2 and 4 and wrk_id = ?"), {wrkId}});
    if (latest.isNull() || latest.toInt() != entry.id)
        return QStringLiteral("Można anulować jedynie ostatnie zawieszenie!");
    // Only the payment with the latest date decides. A member without payments gives 0 and passes.
    const int newestPayment = t.queryValue(SqlStatement{
        QStringLiteral("select first 1 rodzaj from wplaty_all where wrk_id = ? order by datawplaty desc"), {wrkId}}).toInt();
    if (newestPayment == 7 || newestPayment == 8)
        return QStringLiteral("Nie można anulować zawieszenia, bo były wykonywane z salda okręgowego zwroty lub "
                              "przeksiegowania!\nW celu anulowania zawieszenia skontaktuj się z administratorem.");
    return {};
}

// Marks an entry as cancelled by setting valid to '0'; the row itself stays. The caller is
// expected to have asked CancelRefusal, as none of its rules are repeated here.
void CancelSuspensionEntry(platform::Transaction& t, const SuspensionEntry& read, bool byResolution,
                           const QString& resolution, const QDate& resolutionDate)
{
    // Read under a row lock, so that the comparison still holds when the update runs.
    const std::optional<SuspensionEntry> now = ReadSuspensionEntry(t, read.id, true);
    if (!now)
        throw RowGone();
    // Just the columns that a cancellation writes are compared; another desk's change to the
    // remarks, for example, does not stop it and is kept.
    if (now->resolutionTo != read.resolutionTo || now->resolutionToDate != read.resolutionToDate || now->valid != read.valid)
        RowChanged();
    // Without a resolution a fixed text takes the place of its number, and the resolution date in
    // the row is left as it was.
    const int written = byResolution
        ? t.exec(SqlStatement{QStringLiteral("update zawiesz set uchwala_do = ?, datauchwaly_do = ?, valid = '0' where id = ?"),
                              {resolution.trimmed(), resolutionDate, read.id}})
        : t.exec(SqlStatement{QStringLiteral("update zawiesz set uchwala_do = 'błąd danych', valid = '0' where id = ?"),
                              {read.id}});
    if (written != 1)
        RowChanged();
}

} // namespace member

namespace member {

// Reads one entry whole, or nullopt when it is gone. The window keeps the result as its read copy,
// and the update and the cancellation call this again with the lock to compare against that copy.
std::optional<SuspensionEntry> ReadSuspensionEntry(platform::Transaction& t, int entryId, bool locked)
{
    // The fields below are taken by position, so a column added in the middle shifts all that
    // follow.
    platform::Query q(t, SqlStatement{QStringLiteral("select id, wrk_id, rodzaj, cast(data_od as date), cast(data_do as date), "
                                                     "uchwala_od, uchwala_do, cast(datauchwaly_od as date), "
                                                     "cast(datauchwaly_do as date), cast(datawniosku_od as date), "
                                                     "cast(datawniosku_do as date), uwagi, coalesce(odwiesz_wpisowe, 0), "
                                                     "cast(dlug as varchar(30)), cast(dlug_k as varchar(30)), valid "
                                                     "from zawiesz where id = ?")
                                          + (locked ? t.connection().dialect().rowLock() : QString()),
                                      {entryId}});
    if (!q.next())
        return std::nullopt;
    SuspensionEntry e;
    e.id = q.value(0).toInt();
    e.wrkId = q.value(1).toInt();
    e.kind = q.value(2).toInt();
    // The dates are taken as stored, without StoredDate, so 31 December 2002 stays a valid date
    // here, unlike in ReadSuspensionMember.
    e.start = q.value(3).toDate();
    e.end = q.value(4).toDate();
    e.resolutionFrom = q.value(5).toString();
    e.resolutionTo = q.value(6).toString();
    e.resolutionFromDate = q.value(7).toDate();
    e.resolutionToDate = q.value(8).toDate();
    e.requestFrom = q.value(9).toDate();
    e.requestTo = q.value(10).toDate();
    e.remarks = q.value(11).toString();
    e.entryFeeDue = q.value(12).toInt() == 1;
    e.debt = Money::parse(q.value(13).toString()).value_or(Money());
    e.debtNational = Money::parse(q.value(14).toString()).value_or(Money());
    // Trimmed so that a padded column still equals "0" in the comparisons.
    e.valid = q.value(15).toString().trimmed();
    return e;
}

// Writes only the columns in which typed differs from read. Two desks can thus edit different
// columns of one entry without undoing each other, while a clash on the same column raises
// RowChanged.
void UpdateSuspensionEntry(platform::Transaction& t, const SuspensionEntry& read, const SuspensionEntry& typed)
{
    const std::optional<SuspensionEntry> now = ReadSuspensionEntry(t, read.id, true);
    if (!now)
        throw RowGone();
    // A cancellation at another desk is a change to every edit.
    if (now->valid != read.valid)
        RowChanged();
    const auto dateOrNull = [](const QDate& d) { return platform::dateOrNull(d); };
    SqlStatement sets;
    // Each column the clerk changed, written only while it still holds what the window read.
    const auto column = [&](const char* name, const auto& field, const auto& value) {
        // If the window read kind 2 and the clerk left it, a kind 4 stored meanwhile is neither
        // reported nor overwritten. If the clerk typed 3, the next test finds 4 instead of 2 and
        // stops.
        if (typed.*field == read.*field)
            return;
        // The conflict is raised while the statement is still being put together, so no column has
        // been written by then.
        if ((*now).*field != read.*field)
            RowChanged();
        sets.append((sets.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromLatin1(name) + QStringLiteral(" = "))
            .bind(value(typed.*field));
    };
    const auto same = [](int v) { return QVariant(v); };
    const auto text = [](const QString& v) { return platform::textOrNull(v); };
    const auto money = [](const Money& v) { return QVariant::fromValue(v); };
    // Each call names a column, the field that holds it and the conversion for binding. The start
    // date, the member and the id are not in the list, so a change to them in typed has no effect.
    column("rodzaj", &SuspensionEntry::kind, same);
    column("uchwala_od", &SuspensionEntry::resolutionFrom, text);
    column("datauchwaly_od", &SuspensionEntry::resolutionFromDate, dateOrNull);
    column("uchwala_do", &SuspensionEntry::resolutionTo, text);
    column("data_do", &SuspensionEntry::end, dateOrNull);
    column("datauchwaly_do", &SuspensionEntry::resolutionToDate, dateOrNull);
    column("uwagi", &SuspensionEntry::remarks, text);
    column("odwiesz_wpisowe", &SuspensionEntry::entryFeeDue, [](bool v) { return QVariant(v ? 1 : 0); });
    column("dlug", &SuspensionEntry::debt, money);
    column("dlug_k", &SuspensionEntry::debtNational, money);
    column("datawniosku_od", &SuspensionEntry::requestFrom, dateOrNull);
    column("datawniosku_do", &SuspensionEntry::requestTo, dateOrNull);
    // With no changed column there is nothing to write, but a deleted or cancelled entry has
    // already been reported above.
    if (sets.isEmpty())
        return;
    // The update is wrapped around the collected columns, which are not empty here, so the leading
    // comma fits. A cancelled entry stays '0'; any other value of valid, NULL included, becomes
    // '1'.
    sets.prepend(QStringLiteral("update zawiesz set "))
        .append(QStringLiteral(", valid = iif(valid = '0', '0', '1') where id = "))
        .bind(read.id);
    if (t.exec(sets) != 1)
        RowChanged();
}

// Changes the state only from the one the window read, with test and write in a single statement,
// so no separate lock is needed. From read state 1 to 2, a member who is already in 3 is left
// alone and RowChanged is raised.
void SetMemberState(platform::Transaction& t, int wrkId, int readState, int state)
{
    if (t.exec(SqlStatement{QStringLiteral("update workers set stan = ? where wrk_id = ? and stan = ?"), {state, wrkId, readState}}) == 1)
        return;
    // No row was updated; the count tells a deleted member from one whose state is different now.
    if (t.queryValue(SqlStatement{QStringLiteral("select count(*) from workers where wrk_id = ?"), {wrkId}}).toInt() == 0)
        throw RowGone();
    RowChanged();
}

QList<std::pair<int, QString>> ReasonsOfGroup(platform::Transaction& t, int kind)
{
    // Kind 3 gives the range 2 to 4 and kind 6 the range 5 to 8. A kind outside 2 to 8 gives the
    // whole range 2 to 8 and the transfer as well.
    const int low = kind >= 2 && kind <= 4 ? 2 : kind >= 5 && kind <= 8 ? 5 : 2;
    const int high = kind >= 2 && kind <= 4 ? 4 : 8;
    const bool withTransfer = kind < 2 || kind > 8;
    QList<std::pair<int, QString>> reasons;
    // The transfer is switched on by a bound 1 or 0, so one statement text serves both cases.
    platform::Query q(t, SqlStatement{QStringLiteral("select kod, stan from dt_stan where (kod between ? and ?) or (kod = ? and ? = 1) "
                                                     "order by kod"),
                                      {low, high, TransferKind, withTransfer ? 1 : 0}});
    while (q.next())
        reasons.append({q.value(0).toInt(), q.value(1).toString()});
    return reasons;
}

// An entry that starts on the same day is not later. Every kind counts, and so do cancelled
// entries.
bool HasLaterEntry(platform::Transaction& t, int wrkId, const QDate& start)
{
    return t.queryValue(SqlStatement{QStringLiteral("select count(*) from zawiesz where wrk_id = ? and data_od > ?"),
                                     {wrkId, start}})
               .toInt() > 0;
}

} // namespace member
