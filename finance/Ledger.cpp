/*
 * Books, edits, cancels, refunds and recomputes member payments, keeping each member's stored
 * balance in step with his payment rows. The writing operations run through inTransaction, which
 * checks the write switch, commits at the end and rolls back on an exception; nested calls join
 * the outer transaction through the shared depth counter. The office chosen at construction picks
 * the tables, the member key and the SQL variants. Bookings, charge edits and cancellations change
 * the payment row first and then hand a delta to moveBalance, so a refused balance also undoes the
 * row. Recompute instead leaves the figures to a database routine.
 */
#include "finance/Ledger.h"

#include "app/Settings.h"
#include "data/Tdb.h"
#include "platform/AmountRange.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/LocalClock.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace finance {

namespace {

// An empty text becomes a null that still carries the string type, so the column holds NULL rather
// than an empty string.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

QVariant money(Money m)
{
    return QVariant::fromValue(m);
}

// The largest balance either way: the largest amount a clerk can type.
constexpr Money LargestBalance = Money::fromUnits(platform::MaxAmountUnits - 99);

// The row-lock clause of a select on either back end.
QString withLock(platform::Transaction& tx)
{
    return tx.connection().dialect().rowLock();
}

} // namespace

// The text is kept twice: what() carries it as UTF-8 for generic handlers, while message() returns
// the QString unchanged.
LedgerRefusal::LedgerRefusal(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

QDateTime EmptyPaymentDate()
{
    return platform::dayStart(QDate(2002, 12, 31));
}

// The same bounds stand as SQL in ownValidRow; the two must change together, or a kind accepted
// here would not be found there. Kind 8, the refund, lies outside and so can be neither edited nor
// cancelled.
bool IsChargeKind(int kind)
{
    return kind >= 0 && kind <= 6;
}

// Both limits are inclusive, as BETWEEN is in BalanceRangeCondition, so moveBalance's check in C++
// agrees with the condition its UPDATE ran with.
bool BalanceInRange(Money balance)
{
    return balance <= LargestBalance && -LargestBalance <= balance;
}

// The limit goes into the SQL as a literal with two decimals, so the caller binds nothing for it.
// The expression is inserted as it stands and may contain named parameters of its own, as
// moveBalance's :DELTA does.
QString BalanceRangeCondition(const QString& newBalance)
{
    const QString largest = LargestBalance.toPlainString(2);
    return QStringLiteral("%1 BETWEEN -%2 AND %2").arg(newBalance, largest);
}

// The transaction is held by reference, so it must outlive the ledger.
Ledger::Ledger(platform::Transaction& transaction, Office office, QString ownAccess)
    : m_tx(transaction), m_office(office), m_ownAccess(std::move(ownAccess))
{
}

QString Ledger::paymentTable() const
{
    return m_office == Office::Regional ? QStringLiteral("WPLATY") : QStringLiteral("WPLATY_NARV");
}

QString Ledger::balanceTable() const
{
    return m_office == Office::Regional ? QStringLiteral("SALDO") : QStringLiteral("SALDO_NARV");
}

QString Ledger::NotCancellableText()
{
    return QStringLiteral("Tej wpłaty nie można anulować!");
}

QString Ledger::NotEditableText()
{
    return QStringLiteral("Problem z edycją wpłaty! Spróbuj ponownie!");
}

// The return type is deduced from the body, so this definition has to stand above its callers in
// this file. The work is a callable without arguments; its result, if it has one, is passed on
// after the commit.
template <typename Work>
auto Ledger::inTransaction(Work work)
{
    // A nested call neither commits nor rolls back. An exception from it therefore has to travel
    // up to the outermost call, since only there is the whole transaction undone.
    if (m_depth > 0)
        return work();
    // The counter goes back down in a destructor, so it is right again after a return, after an
    // exception from the work and when start() itself throws. A counter left above 0 would make
    // later bookings run without a transaction of their own.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_depth);
    m_tx.start();
    try {
        checkWriteAllowed();
        // A void result cannot be stored in a variable, so work without a result needs its own
        // branch. In the other branch the result is taken before the commit and returned only once
        // the commit has succeeded.
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            m_tx.commit();
        } else {
            auto result = work();
            m_tx.commit();
            return result;
        }
    } catch (...) {
        // The transaction may already have ended when the exception arrives, for example after a
        // failed start, so it is rolled back only while open. The original exception goes on to
        // the caller.
        if (m_tx.inTransaction())
            m_tx.rollback();
        throw;
    }
}

// Runs inside the transaction that will do the writing, before its first write. A switch that is
// null or has no row counts as closed, just like 0.
void Ledger::checkWriteAllowed()
{
    const QVariant sw = m_tx.queryValue(app::SyncSwitchSql(m_tx.connection().backend()));
    if (sw.isNull() || sw.toInt() == 0)
        throw app::ExSynchroDB();
}

// Builds the text only; the caller must bind WRK_ID and, for the national office, RELV_ID as well.
// An alias such as "s" gives "s.WRK_ID = :WRK_ID", an empty one leaves the columns bare.
QString Ledger::memberCondition(const QString& alias) const
{
    const QString p = alias.isEmpty() ? QString() : alias + u'.';
    return m_office == Office::Regional ? QStringLiteral("%1WRK_ID = :WRK_ID").arg(p)
                                        : QStringLiteral("%1WRK_ID = :WRK_ID AND %1RELV_ID = :RELV_ID").arg(p);
}

// Can be called whether or not the row exists: each variant inserts nothing when it is there, so
// an existing balance is not reset to 0.
void Ledger::ensureBalanceRow(const MemberKey& member)
{
    if (m_office == Office::Regional) {
        m_tx.exec(QStringLiteral("INSERT INTO SALDO (WRK_ID, KWOTA) SELECT CAST(:WRK_ID AS INTEGER), 0 FROM "
                                 "RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM SALDO WHERE WRK_ID = :WRK_ID)"),
                  {{QStringLiteral("WRK_ID"), member.wrkId}});
    } else {
        m_tx.exec(QStringLiteral("insert into SALDO_NARV (WRK_ID, RELV_ID, KWOTA) values (:WRK_ID, :RELV_ID, 0) "
                                 "on conflict do nothing"),
                  {{QStringLiteral("WRK_ID"), member.wrkId}, {QStringLiteral("RELV_ID"), member.chamber}});
    }
}

void Ledger::moveBalance(const MemberKey& member, Money delta, const QString& refusal)
{
    // An empty balance, as an older register holds it, is a balance of 0. The move is made only
    // when the balance it leaves is one the program keeps (and, bounded, not below 0): the
    // balance's own condition, so that another desk's booking meanwhile is counted too.
    QString sql = QStringLiteral("UPDATE %1 SET KWOTA = COALESCE(KWOTA, 0) + :DELTA WHERE %2 AND %3")
                      .arg(balanceTable(), memberCondition(), BalanceRangeCondition(QStringLiteral("COALESCE(KWOTA, 0) + :DELTA")));
    // Only a bounded move has the lower limit. With a balance of 30 and a delta of -50, a given
    // refusal text stops the update, while an empty one lets the balance become -20.
    if (!refusal.isEmpty())
        sql += QStringLiteral(" AND COALESCE(KWOTA, 0) + :DELTA >= 0");
    platform::SqlParams params{{QStringLiteral("DELTA"), money(delta)}, {QStringLiteral("WRK_ID"), member.wrkId}};
    if (m_office == Office::National)
        params.emplace_back(QStringLiteral("RELV_ID"), member.chamber);
    // Nearly every member has his balance row: it is written at once, and made (as 0) only when the
    // write found none. The write runs again whether this desk made the row or another desk's row
    // showed meanwhile: a move is never dropped because the row came from elsewhere.
    if (m_tx.exec(sql, params) > 0)
        return;
    // No row written means either that the balance row is missing or that a condition refused the
    // move. Creating the row settles the first case; in the second this changes nothing and the
    // repeated update misses again.
    ensureBalanceRow(member);
    if (m_tx.exec(sql, params) > 0)
        return;
    // Refused: which of the conditions said no is read only now.
    // The balance is read as text, exact however large; one past what Money holds is out of range.
    params.erase(params.begin());
    // The first parameter, DELTA, was just removed because this select has no such placeholder.
    // DELTA must therefore stay first in the list built above.
    const QVariant stored = m_tx.queryValue(
        QStringLiteral("SELECT CAST(KWOTA AS VARCHAR(32)) FROM %1 WHERE %2").arg(balanceTable(), memberCondition()), params);
    const std::optional<Money> balance = stored.isNull() ? std::optional<Money>(Money()) : Money::parse(stored.toString());
    // Range is tested before the lower bound, so a move that breaks both is reported as out of
    // range.
    if (!balance || !BalanceInRange(*balance + delta))
        throw LedgerRefusal(platform::AmountOutOfRangeText());
    if (!refusal.isEmpty())
        throw LedgerRefusal(refusal);
    // An unbounded move whose balance now reads as in range was stopped by neither rule as far as
    // can be seen here, so the row must have changed between the update and this read.
    throw platform::DbConflict::changed();
}

// The delta is independent of entry.amount: the caller decides its sign and size, and no check
// compares the two. Refund passes the same negative amount for both, whereas a charge takes money
// off the balance, which is why Cancel adds it back.
qint64 Ledger::Book(const MemberKey& member, const PaymentEntry& entry, Money delta, const QString& refusal)
{
    return inTransaction([&] {
        // The row takes its number from the generator as it is written, and returns it.
        const QString newId = m_tx.connection().dialect().nextValueExpression(
            m_office == Office::Regional ? QStringLiteral("ID_WPL") : QStringLiteral("wplaty_narv_id_seq"));
        platform::SqlParams params{
            {QStringLiteral("WRK_ID"), member.wrkId},
            {QStringLiteral("DATAWPLATY"), entry.paidOn},
            {QStringLiteral("KWOTA"), money(entry.amount)},
            {QStringLiteral("OKRES_OD"), entry.periodFrom},
            {QStringLiteral("OKRES_DO"), entry.periodTo},
            {QStringLiteral("RODZAJ"), entry.kind},
            {QStringLiteral("KONTO"), textOrNull(entry.account)},
            {QStringLiteral("WYCIAG"), textOrNull(entry.statement)},
            {QStringLiteral("UWAGI"), textOrNull(entry.remarks)},
            {QStringLiteral("DOSTEP"), m_ownAccess},
            {QStringLiteral("OD_KOGO"), textOrNull(entry.fromWhom)},
            {QStringLiteral("DW"), entry.receipt ? QStringLiteral("1") : QStringLiteral("0")},
        };
        // Column names and value expressions are matched by position, so both lists have to be
        // extended in the same order. VALID is the literal '1': a new row always starts as valid.
        QString columns = QStringLiteral("ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, KONTO, WYCIAG, UWAGI, "
                                         "DOSTEP, VALID, OD_KOGO, DW");
        QString values = newId + QStringLiteral(", :WRK_ID, :DATAWPLATY, :KWOTA, :OKRES_OD, :OKRES_DO, :RODZAJ, :KONTO, :WYCIAG, "
                                        ":UWAGI, :DOSTEP, '1', :OD_KOGO, :DW");
        // The regional register's keys refuse a payment of a member another desk deleted; the
        // central one has none, so the payment is written only beside the member's current row.
        QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING ID");
        // The national insert selects its values from the member's current row. If that source
        // yields no row, nothing is inserted and RETURNING delivers nothing, which is recognised
        // below as a member who is gone.
        if (m_office == Office::National) {
            columns += QStringLiteral(", RELV_ID");
            values += QStringLiteral(", :RELV_ID");
            params.emplace_back(QStringLiteral("RELV_ID"), member.chamber);
            insertSql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 ") + data::Tdb::CurrentMemberSource()
                + QStringLiteral(" RETURNING ID");
        }
        // The inner scope ends the insert query before the balance is moved on the same
        // transaction.
        qint64 id = 0;
        {
            platform::Query insert(m_tx, insertSql.arg(paymentTable(), columns, values), params);
            if (insert.next())
                id = insert.value(0).toLongLong();
            else if (m_office == Office::National)
                throw LedgerRefusal(data::Tdb::MemberGoneText());
        }
        // Without a number the booking stops here, before the balance is touched, and the
        // exception rolls back whatever was inserted.
        if (id == 0)
            throw std::runtime_error(QStringLiteral("Baza danych nie zwróciła numeru zapisanej wpłaty.").toStdString());
        moveBalance(member, delta, refusal);
        return id;
    });
}

// Bookings made by the work find the depth already above 0 and so join this transaction. A refusal
// caught inside the work would not undo what was written before it; it has to leave the work for
// the rollback to happen.
void Ledger::InOneTransaction(const std::function<void()>& work)
{
    inTransaction([&] { work(); });
}

// Gives what the member has beyond his dues: a balance of 100 with an underpayment of 30 gives 70.
// The balance row stays locked until the transaction ends, so it must be called inside one.
Money Ledger::lockedBalanceLessDue(const MemberKey& member)
{
    // A row lock needs a row: without this, a member with no balance row would leave nothing for
    // the select below to lock.
    ensureBalanceRow(member);
    platform::SqlParams key{{QStringLiteral("WRK_ID"), member.wrkId}};
    if (m_office == Office::National)
        key.emplace_back(QStringLiteral("RELV_ID"), member.chamber);
    const Money balance =
        m_tx.queryMoney(QStringLiteral("SELECT KWOTA FROM %1 WHERE %2").arg(balanceTable(), memberCondition()) + withLock(m_tx),
                        key)
            .value_or(Money());
    // The underpayment is asked for after the lock is taken, and a null answer counts as nothing
    // due.
    const std::optional<Money> due =
        m_office == Office::Regional
            ? m_tx.queryMoney(QStringLiteral("SELECT COALESCE(RES, 0) FROM F_NIEDOPLATA_OKREGOWA_FW(:WRK_ID)"), key)
            : m_tx.queryMoney(QStringLiteral("select coalesce(drav.f_niedoplata_krajowa_fw(CAST(:WRK_ID AS INTEGER), "
                                             "CAST(:RELV_ID AS VARCHAR)), 0)"),
                              key);
    return balance - due.value_or(Money());
}

// The entry carries the amount as a positive number; kind and sign are set here on a copy. With 70
// available, a refund of 70 passes and writes a row of -70, while 70,01 is refused.
qint64 Ledger::Refund(const MemberKey& member, const PaymentEntry& entry, const QString& refusal)
{
    PaymentEntry row = entry;
    row.kind = 8;
    row.amount = -entry.amount;
    // Check and booking share one transaction, because Book joins it. The lock taken by the check
    // therefore still holds when the balance moves, and no other desk can spend the overpayment in
    // between.
    return inTransaction([&] {
        if (lockedBalanceLessDue(member) - entry.amount < Money())
            throw LedgerRefusal(refusal);
        return Book(member, row, row.amount, refusal);
    });
}

// The names bound here are those that ownValidRow and memberCondition use, so key and condition
// belong together. DOSTEP keeps an office from reaching a row booked under another access value.
platform::SqlParams Ledger::ownRowKey(const MemberKey& member, qint64 id) const
{
    platform::SqlParams key{{QStringLiteral("ID"), id}, {QStringLiteral("DOSTEP"), m_ownAccess},
                            {QStringLiteral("WRK_ID"), member.wrkId}};
    if (m_office == Office::National)
        key.emplace_back(QStringLiteral("RELV_ID"), member.chamber);
    return key;
}

// Centrally a row counts only while its END_TIME is empty, so superseded rows are left out.
// Cancelled rows and kinds outside 0 to 6 do not match either.
QString Ledger::ownValidRow() const
{
    const QString current = m_office == Office::National ? QStringLiteral(" AND END_TIME IS NULL") : QString();
    return QStringLiteral("ID = :ID AND DOSTEP = :DOSTEP AND VALID = '1' AND RODZAJ BETWEEN 0 AND 6 AND %1%2")
        .arg(memberCondition(), current);
}

// The caller supplies a condition and its matching parameters. No value comes back when no row
// matches.
std::optional<Money> Ledger::lockedAmount(const QString& where, const platform::SqlParams& key)
{
    return m_tx.queryMoney(QStringLiteral("SELECT KWOTA FROM %1 WHERE %2").arg(paymentTable(), where) + withLock(m_tx), key);
}

namespace {

// The value an edited column is written with.
QVariant columnValue(int v)
{
    return v;
}
QVariant columnValue(Money v)
{
    return money(v);
}
QVariant columnValue(const QDateTime& v)
{
    return v;
}
// Clearing a text in an edit stores NULL, the same as Book does for a text left empty.
QVariant columnValue(const QString& v)
{
    return textOrNull(v);
}
// Written as the "1" or "0" that Book stores and chargeRow compares with.
QVariant columnValue(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString Ledger::CancelledChargeText()
{
    return QStringLiteral("Wpłata została anulowana przez innego użytkownika. Zmiany nie zostały zapisane.");
}

// The select list and the numbered reads below depend on each other's order. The amount is fetched
// as text and parsed into Money, which avoids a detour through floating point; a null or
// unreadable one becomes 0.
std::optional<PaymentEntry> Ledger::chargeRow(const MemberKey& member, qint64 id, bool locked)
{
    const QString sql = QStringLiteral("SELECT DATAWPLATY, CAST(KWOTA AS VARCHAR(32)), OKRES_OD, OKRES_DO, RODZAJ, KONTO, "
                                       "WYCIAG, UWAGI, DW, OD_KOGO FROM %1 WHERE %2")
                            .arg(paymentTable(), ownValidRow())
        + (locked ? m_tx.connection().dialect().rowLock() : QString());
    platform::Query row(m_tx, sql, ownRowKey(member, id));
    if (!row.next())
        return std::nullopt;
    PaymentEntry e;
    e.paidOn = row.value(0).toDateTime();
    e.amount = Money::parse(row.value(1).toString()).value_or(Money());
    e.periodFrom = row.value(2).toDateTime();
    e.periodTo = row.value(3).toDateTime();
    e.kind = row.value(4).toInt();
    e.account = row.value(5).toString();
    e.statement = row.value(6).toString();
    e.remarks = row.value(7).toString();
    e.receipt = row.value(8).toString() == QLatin1String("1");
    e.fromWhom = row.value(9).toString();
    return e;
}

// Looks the row up again without the conditions on VALID and RODZAJ, to learn which of them
// failed. No row means deleted, VALID other than "1" means cancelled, and a kind outside 0 to 6
// means not editable. If all of them hold now, the row changed between the two reads and a
// conflict is reported.
void Ledger::chargeGone(const MemberKey& member, qint64 id)
{
    const QString current = m_office == Office::National ? QStringLiteral(" AND END_TIME IS NULL") : QString();
    platform::Query row(m_tx,
                        QStringLiteral("SELECT VALID, RODZAJ FROM %1 WHERE ID = :ID AND DOSTEP = :DOSTEP AND %2%3")
                            .arg(paymentTable(), memberCondition(), current),
                        ownRowKey(member, id));
    if (!row.next())
        throw platform::DbRowGone();
    if (row.value(0).toString() != QLatin1String("1"))
        throw platform::DbRowGone(CancelledChargeText());
    if (!IsChargeKind(row.value(1).toInt()))
        throw LedgerRefusal(NotEditableText());
    throw platform::DbConflict::changed();
}

// Reads without locks and outside inTransaction, so the write switch is not asked. The values can
// be out of date by the time the clerk saves, which is why Edit compares them again under a lock.
// A missing balance row reads as 0.
std::optional<StoredCharge> Ledger::ReadCharge(const MemberKey& member, qint64 id)
{
    std::optional<PaymentEntry> entry = chargeRow(member, id, false);
    if (!entry)
        return std::nullopt;
    platform::SqlParams key{{QStringLiteral("WRK_ID"), member.wrkId}};
    if (m_office == Office::National)
        key.emplace_back(QStringLiteral("RELV_ID"), member.chamber);
    const Money balance =
        m_tx.queryMoney(QStringLiteral("SELECT KWOTA FROM %1 WHERE %2").arg(balanceTable(), memberCondition()), key)
            .value_or(Money());
    return StoredCharge{std::move(*entry), balance};
}

// Compares three states of the row: what the window read, what the clerk wants and what is stored
// now. If the clerk raised the amount from 100 to 120 while another desk changed the remarks, only
// KWOTA is compared and written, and both changes survive.
void Ledger::Edit(const MemberKey& member, qint64 id, const PaymentEntry& read, const PaymentEntry& entry,
                  const QString& refusal)
{
    // This covers the new kind; the stored kind is covered by the condition chargeRow reads with.
    if (!IsChargeKind(entry.kind))
        throw LedgerRefusal(NotEditableText());
    inTransaction([&] {
        // The lock keeps the row as compared until the update below has run.
        const std::optional<PaymentEntry> stored = chargeRow(member, id, true);
        if (!stored)
            chargeGone(member, id);
        // Only what the clerk changed is written, and only over what the window read.
        platform::SqlParams params = ownRowKey(member, id);
        QStringList sets;
        // Each column's field has its own type, so the generic lambda picks the matching SameValue
        // and columnValue. The column name doubles as parameter name, which works because no
        // editable column is also part of the row key.
        ForEachEditedColumn([&](const char* column, auto field) {
            if (SameValue(read.*field, entry.*field))
                return;
            if (!SameValue((*stored).*field, read.*field))
                throw platform::DbConflict::changed();
            const QString name = QString::fromLatin1(column);
            sets << QStringLiteral("%1 = :%1").arg(name);
            params.emplace_back(name, columnValue(entry.*field));
        });
        // Nothing was changed by the clerk, so neither the row nor the balance is written.
        if (sets.isEmpty())
            return;
        if (m_tx.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(paymentTable(), sets.join(QStringLiteral(", ")), ownValidRow()),
                      params)
            != 1)
            throw platform::DbConflict::changed();
        // A charge lowers the balance, so the delta is old minus new: from 100 to 120 it is -20,
        // from 100 to 80 it is 20. If the move is refused, the row update above is rolled back
        // with it.
        if (!SameValue(read.amount, entry.amount))
            moveBalance(member, read.amount - entry.amount, refusal);
    });
}

// A second cancellation of the same payment finds no valid row and is refused, so the amount goes
// back only once.
Money Ledger::Cancel(const MemberKey& member, qint64 id)
{
    return inTransaction([&] {
        const platform::SqlParams key = ownRowKey(member, id);
        const QString where = ownValidRow();
        // The stored amount is read under a lock and used for the balance, rather than one passed
        // in by the caller that may be out of date.
        const std::optional<Money> amount = lockedAmount(where, key);
        if (!amount)
            throw LedgerRefusal(NotCancellableText());
        // LOCALLIMITS is addressed by the member alone, so it needs parameters without the
        // payment's ID and DOSTEP.
        platform::SqlParams limits{{QStringLiteral("WRK_ID"), member.wrkId}};
        if (m_office == Office::National)
            limits.emplace_back(QStringLiteral("RELV_ID"), member.chamber);
        m_tx.exec(QStringLiteral("UPDATE LOCALLIMITS SET NOWPL = 0 WHERE %1").arg(memberCondition()), limits);
        m_tx.exec(QStringLiteral("UPDATE %1 SET VALID = '0' WHERE %2").arg(paymentTable(), where), key);
        // The empty refusal leaves out the lower bound: giving back 50 on a balance of -80 leaves
        // -30, which must not be refused for being below 0. The range limit still applies.
        moveBalance(member, *amount, {});
        // Runs last, so that the recalculation sees the cancelled row and the moved balance within
        // the same transaction.
        if (m_office == Office::National)
            m_tx.queryValue(QStringLiteral("select drav.set_workers(CAST(:WID AS INTEGER), CAST(:OID AS VARCHAR(1)))"),
                            {{QStringLiteral("WID"), member.wrkId}, {QStringLiteral("OID"), member.chamber}});
        return *amount;
    });
}

// Regionally the procedure does all the work. Nationally the function receives the current balance
// and returns a new one, which is stored as an absolute value rather than a delta.
void Ledger::Recompute(const MemberKey& member)
{
    inTransaction([&] {
        if (m_office == Office::Regional) {
            // The balance is written back as it reads: an empty one becomes 0.
            m_tx.exec(QStringLiteral("UPDATE SALDO SET KWOTA = 0 WHERE WRK_ID = :WRK_ID AND KWOTA IS NULL"),
                      {{QStringLiteral("WRK_ID"), member.wrkId}});
            m_tx.exec(QStringLiteral("EXECUTE PROCEDURE SET_WORKERS_WPLATY(:WID)"), {{QStringLiteral("WID"), member.wrkId}});
            return;
        }
        // The row has to exist before it can be locked, and the update at the end needs it too.
        // The lock keeps another desk's booking from being overwritten by the value computed here.
        ensureBalanceRow(member);
        const platform::SqlParams key{{QStringLiteral("WRK_ID"), member.wrkId}, {QStringLiteral("RELV_ID"), member.chamber}};
        const Money current =
            m_tx.queryMoney(QStringLiteral("select KWOTA from SALDO_NARV where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID")
                                + withLock(m_tx),
                            key)
                .value_or(Money());
        const QString result = m_tx.queryValue(QStringLiteral("select drav.set_workers_narv2(CAST(:WID AS INTEGER), :NSALDO, CAST(:OID AS VARCHAR(1)))"),
                                               {{QStringLiteral("WID"), member.wrkId},
                                                {QStringLiteral("NSALDO"), money(current)},
                                                {QStringLiteral("OID"), member.chamber}})
                                   .toString();
        // A result that does not parse as an amount stops the recompute, and the rollback leaves
        // the earlier balance in place.
        const std::optional<Money> recomputed = Money::parse(result);
        if (!recomputed)
            throw std::runtime_error(
                QStringLiteral("Procedura SET_WORKERS_NARV2 zwróciła saldo, które nie jest kwotą: „%1”.").arg(result).toStdString());
        platform::SqlParams params = key;
        params.emplace_back(QStringLiteral("KWOTA"), money(*recomputed));
        m_tx.exec(QStringLiteral("update SALDO_NARV set KWOTA = :KWOTA where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID"),
                  params);
    });
}

} // namespace finance
