/*
 * Books approved bank statement lines as member payments, in Firebird's SQL for the regional
 * office and PostgreSQL's for the national one. ApprovedLines reads the candidates and Run takes
 * them in turn; a positive one gets a transaction of its own, in which the line is marked, the
 * payment inserted and the balance moved, or nothing is kept. The statements are set up once and
 * ask for their values by parameter name, and the member returned by the payment feeds the ones
 * after it. Two independent functions at the end count national payments and store a usage row.
 */
#include "finance/Allocation.h"

#include "app/Settings.h"
#include "platform/AmountRange.h"
#include "platform/ErrorReport.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorLog.h"
#include "platform/LocalClock.h"

#include <QElapsedTimer>

namespace finance {

namespace {

// The statistics account's fixed password. It is never logged or shown: the connection's errors
// pass through the central module's scrubbing before anyone sees them.
constexpr char StatisticsPassword[] = "k7rq3tzd";
constexpr char StatisticsAccount[] = "wsstat";

// Attempts at a line that keeps meeting another workstation's lock before it is skipped.
constexpr int ConflictAttempts = 5;

QDateTime atMidnight(const QDate& date)
{
    return platform::dayStart(date);
}

// The cause of a line that stopped the run with the general failure text goes to the error log,
// named with the line, so that what the clerk was told can be traced to what refused it.
void logLineFailure(Office office, const AllocationLine& line, const std::exception& failure)
{
    // Only a DbError carries the statement and the server's own text; for other exceptions this is
    // null and the plain exception text is used.
    const auto* db = dynamic_cast<const platform::DbError*>(&failure);
    // The failure's text is put in last, so a percent sign followed by a digit inside it is not
    // taken for a placeholder.
    QString message = QStringLiteral("%1 Wiersz wyciągu ID = %2: %3")
                          .arg(Allocation::FailureText(office))
                          .arg(line.id)
                          .arg(db ? db->message() : platform::exceptionText(failure));
    if (db && !db->info().statement.isEmpty())
        message += u'\n' + db->info().statement;
    // The regional log takes the server's text and the SQL message as separate fields; the central
    // one takes a single text, so there the server's text is added on a new line.
    const QString serverText = db ? db->info().ibMessage : QString();
    const QString sqlCode = db ? db->info().sqlMessage : QString();
    if (office == Office::Regional)
        platform::errorlog::writeLocalError(message, serverText, sqlCode);
    else
        platform::errorlog::writeCentralError(serverText.isEmpty() ? message : message + u'\n' + serverText);
    // A new exception is wrapped here instead of the caught one, so that this log also names the
    // statement line.
    platform::logException(std::make_exception_ptr(std::runtime_error(message.toStdString())),
                           QStringLiteral("Przydzielanie wpłat"));
}

} // namespace

// The statements of one line, in the order allocateLine runs them. The order matters: the mark
// claims the line before any money moves, and the payment yields the member the last three need.
// newBalance runs only when balance wrote nothing.
struct Allocation::Prepared {
    platform::Statement guard;
    platform::Statement mark;
    platform::Statement payment;
    platform::Statement balance;
    platform::Statement newBalance;
    platform::Statement paid;
};

Allocation::Allocation(platform::Transaction& transaction, AllocationSettings settings)
    : m_tx(transaction), m_settings(std::move(settings)), m_prepared(std::make_unique<Prepared>())
{
    // Needs the settings and the transaction already in place, since the office and the
    // connection's backend decide the SQL.
    prepare();
}

// Defined here because the owning pointer can delete Prepared only where that type is complete.
Allocation::~Allocation() = default;

QString Allocation::FailureText(Office office)
{
    return office == Office::Regional ? QStringLiteral("Błąd dodawania wpłaty!") : QStringLiteral("Bląd dodawania wpłaty!");
}

QString Allocation::NotPositiveText(int count)
{
    return QStringLiteral("Pominięto wpłaty o kwocie 0 zł lub mniejszej: %1 (pozostały zaznaczone do przydzielenia).")
        .arg(count);
}

// Cuts the description down to the part that starts at the quoted account phrase, or keeps it
// whole when the phrase is absent. The search includes the opening quote, so it has to come before
// the quotes are removed. For example, Wpłata "z rachunku 12" 'A' gives z rachunku 12 'A'
// regionally and z rachunku 12 A nationally.
QString Allocation::RemarkOf(const QString& description, Office office, int maxLength)
{
    const qsizetype from = description.indexOf(QStringLiteral("\"z rachunku"));
    QString remark = from < 0 ? description : description.mid(from);
    remark.remove(u'"');
    if (office == Office::National)
        remark.remove(u'\'');
    // The limit counts what is left after the quotes are gone; a limit of zero or less means none.
    if (maxLength > 0 && remark.size() > maxLength)
        remark.truncate(maxLength);
    return remark;
}

void Allocation::prepare()
{
    // The office must fit the database behind the transaction: one branch uses FIRST 1 and
    // RDB$DATABASE, which only Firebird knows, the other PostgreSQL's limit and on conflict.
    const bool regional = m_settings.office == Office::Regional;
    const auto isAmount = [](const QString& name) { return name == u"KWOTA"; };
    m_prepared->guard.setSql(app::SyncSwitchSql(m_tx.connection().backend()));
    // The balance moves only within the range every booking keeps; a member without a balance row
    // gets one, and one whose balance the line would carry past it gets nothing.
    const QString newBalance = BalanceRangeCondition(QStringLiteral("COALESCE(KWOTA, 0) + CAST(:KWOTA AS NUMERIC(18,4))"));
    // Each write of a line says in its own answer whether it wrote a row (the row it returns), so
    // that no further request asks for the rows it affected. The mark comes first and holds only for
    // a line still approved and not allocated: the losing workstation finds nothing to mark, or
    // meets the winner's lock.
    m_prepared->mark.setSql(MarkLineSql() + QStringLiteral(" RETURNING ID"));
    // The payment goes to the member whose account is the line's (no such member, no row), and
    // returns him for the balance.
    if (regional) {
        // When several members share the account, FIRST 1 with the ordering gives the payment to
        // the lowest WRK_ID, so one line never makes two payments. The casts give the parameters a
        // type, which Firebird cannot infer for a bare parameter in a select list. BWPLID keeps
        // the bank line's ID with the payment.
        m_prepared->payment.setSql(
            QStringLiteral("INSERT INTO WPLATY (WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, KONTO, WYCIAG, UWAGI, "
                           "DOSTEP, VALID, DW, BWPLID) "
                           "SELECT FIRST 1 W.WRK_ID, CAST(:DATAWPLATY AS TIMESTAMP), CAST(:KWOTA AS NUMERIC(18,4)), "
                           "CAST(:EMPTY AS TIMESTAMP), CAST(:EMPTY AS TIMESTAMP), 9, CAST(:KONTO AS VARCHAR(40)), "
                           "CAST(:WYCIAG AS VARCHAR(15)), CAST(:UWAGI AS VARCHAR(1500)), CAST(:DOSTEP AS VARCHAR(1)), '1', '0', "
                           "CAST(:ID AS INTEGER) FROM WORKERS W WHERE W.KONTO_OK = CAST(:KONTO AS VARCHAR(40)) "
                           "ORDER BY W.WRK_ID RETURNING WRK_ID"),
            isAmount);
        // An empty answer has two possible causes, no balance row or a sum out of range; the
        // insert that follows tells them apart.
        m_prepared->balance.setSql(QStringLiteral("UPDATE SALDO SET KWOTA = COALESCE(KWOTA, 0) + CAST(:KWOTA AS NUMERIC(18,4)) "
                                                  "WHERE WRK_ID = CAST(:WRK_ID AS INTEGER) AND %1 RETURNING WRK_ID")
                                       .arg(newBalance),
                                   isAmount);
        // RDB$DATABASE always has one row, so this inserts one balance row or, when the member
        // already has one, none.
        m_prepared->newBalance.setSql(QStringLiteral("INSERT INTO SALDO (WRK_ID, KWOTA) SELECT FIRST 1 CAST(:WRK_ID AS INTEGER), "
                                                     "CAST(:KWOTA AS NUMERIC(18,4)) FROM RDB$DATABASE WHERE NOT EXISTS "
                                                     "(SELECT 1 FROM SALDO WHERE WRK_ID = CAST(:WRK_ID AS INTEGER)) "
                                                     "RETURNING WRK_ID"),
                                      isAmount);
        // The last condition leaves a row that is already 0 untouched, so no needless row version
        // or lock is made.
        m_prepared->paid.setSql(QStringLiteral("UPDATE LOCALLIMITS SET NOWPL = 0 WHERE WRK_ID = CAST(:WRK_ID AS INTEGER) "
                                               "AND NOWPL <> 0"));
    } else {
        // Nationally a member is known by WRK_ID and RELV_ID together, so both are returned and
        // both are used by the statements below. The account is compared with KONTO_KR here, not
        // with KONTO_OK.
        m_prepared->payment.setSql(
            QStringLiteral("insert into WPLATY_NARV (WRK_ID, RELV_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, KONTO, "
                           "WYCIAG, UWAGI, DATA_STEMPEL, BWPLID) "
                           "select W.WRK_ID, W.RELV_ID, CAST(:DATAWPLATY AS TIMESTAMP), CAST(:KWOTA AS NUMERIC(18,4)), "
                           "CAST(:EMPTY AS TIMESTAMP), CAST(:EMPTY AS TIMESTAMP), 9, CAST(:KONTO AS VARCHAR(40)), "
                           "CAST(:WYCIAG AS VARCHAR(15)), CAST(:UWAGI AS VARCHAR(254)), CAST(:STEMPEL AS TIMESTAMP), "
                           "CAST(:ID AS INTEGER) from WORKERS_ W where W.KONTO_KR = CAST(:KONTO AS VARCHAR(40)) "
                           "order by W.RELV_ID, W.WRK_ID limit 1 returning WRK_ID, RELV_ID"),
            isAmount);
        m_prepared->balance.setSql(QStringLiteral("update SALDO_NARV set KWOTA = COALESCE(KWOTA, 0) + CAST(:KWOTA AS NUMERIC(18,4)) "
                                                  "where WRK_ID = CAST(:WRK_ID AS INTEGER) and RELV_ID = CAST(:RELV_ID AS "
                                                  "VARCHAR(1)) and %1 returning WRK_ID")
                                       .arg(newBalance),
                                   isAmount);
        // An existing row makes this return nothing instead of raising an error, which in
        // PostgreSQL would abort the whole transaction.
        m_prepared->newBalance.setSql(QStringLiteral("insert into SALDO_NARV (WRK_ID, RELV_ID, KWOTA) values (CAST(:WRK_ID AS "
                                                     "INTEGER), CAST(:RELV_ID AS VARCHAR(1)), CAST(:KWOTA AS NUMERIC(18,4))) "
                                                     "on conflict do nothing returning WRK_ID"),
                                      isAmount);
        m_prepared->paid.setSql(QStringLiteral("update LOCALLIMITS set NOWPL = 0 where WRK_ID = CAST(:WRK_ID AS INTEGER) and "
                                               "RELV_ID = CAST(:RELV_ID AS VARCHAR(1)) and NOWPL <> 0"));
    }
}

std::vector<AllocationLine> Allocation::ApprovedLines(const platform::SqlStatement& condition, const QString& order)
{
    const bool regional = m_settings.office == Office::Regional;
    platform::SqlStatement select = platform::SqlStatement::text(
        QStringLiteral("SELECT WPL_BANK.ID, CAST(WPL_BANK.KWOTA AS VARCHAR(32)), WPL_BANK.KONTO, WPL_BANK.DATA, "
                       "WPL_BANK.DATA_STEMPEL, WPL_BANK.OPIS FROM WPL_BANK"));
    // Lets the caller's condition and order name the member's columns through w. It is a left join
    // so that a line without a matching member is still listed.
    if (regional)
        select.append(QStringLiteral(" LEFT JOIN WORKERS w ON w.NR_IDENT = WPL_BANK.NR_IDENT"));
    select.append(QStringLiteral(" WHERE WPL_BANK.ZATW = 1 AND COALESCE(WPL_BANK.PRZYDZ, 0) = 0"));
    // The brackets keep an OR inside the caller's condition from letting in lines that are
    // unapproved or already allocated.
    if (!condition.isEmpty())
        select.append(QStringLiteral(" AND (")).append(condition).append(QStringLiteral(")"));
    select.append(QStringLiteral(" ORDER BY ") + (order.trimmed().isEmpty() ? QStringLiteral("WPL_BANK.ID") : order));
    std::vector<AllocationLine> lines;
    for (platform::Query rows(m_tx, select); rows.next();) {
        AllocationLine line;
        line.id = rows.value(0).toLongLong();
        // The amount comes as text and is parsed, with no floating-point step between. Text that
        // does not parse becomes zero, which Run then counts as not positive.
        line.amount = Money::parse(rows.value(1).toString()).value_or(Money());
        line.account = rows.value(2).toString();
        line.date = rows.value(3).toDateTime();
        line.stampDate = rows.value(4).toDateTime();
        line.description = rows.value(5).toString();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Makes one attempt at one line in one transaction. Only Allocated commits; Taken, NoMember and
// Conflict leave the line as it was found, and any other failure is rolled back and thrown on to
// Run.
Allocation::LineOutcome Allocation::allocateLine(const AllocationLine& line)
{
    const Office office = m_settings.office;
    const QString remark = RemarkOf(line.description, office, RemarkLength(office));
    QVariantList member; // WRK_ID (and nationally RELV_ID) of the member the payment went to
    // Looks up a parameter by name at the moment a statement runs. It sees member by reference, so
    // WRK_ID and RELV_ID have values only after the payment has returned them.
    const auto valueOf = [&](const QString& name) -> QVariant {
        if (name == u"WRK_ID" || name == u"RELV_ID")
            return member.value(name == u"WRK_ID" ? 0 : 1);
        if (name == u"ID")
            return line.id;
        if (name == u"KWOTA")
            return QVariant::fromValue(line.amount);
        // A regional payment is dated with the day in the settings, which stays the same for the
        // whole run; a national one keeps the statement line's date.
        if (name == u"DATAWPLATY")
            return office == Office::Regional ? atMidnight(m_settings.today) : line.date;
        if (name == u"EMPTY")
            return EmptyPaymentDate();
        if (name == u"KONTO")
            return line.account;
        if (name == u"WYCIAG")
            return line.date.isValid() ? line.date.date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
        if (name == u"UWAGI")
            return platform::textOrNull(remark);
        if (name == u"DOSTEP")
            return m_settings.ownChamber;
        // A missing stamp date is sent as a null that still has the date-time type.
        if (name == u"STEMPEL")
            return line.stampDate.isValid() ? QVariant(line.stampDate) : QVariant(QMetaType(QMetaType::QDateTime));
        return {};
    };
    // The row a write returned, empty when it wrote nothing (Firebird then returns a row of NULLs).
    const auto returned = [&](platform::Statement& st) {
        st.exec(m_tx, valueOf, true);
        QVariantList row;
        // The first column decides whether a row was written, so each RETURNING list has to begin
        // with a key that cannot be null.
        if (st.next() && !st.query().isNull(0))
            for (int c = 0; c < st.query().record().count(); ++c)
                row << st.query().value(c);
        st.finish();
        return row;
    };
    m_tx.start();
    try {
        m_prepared->guard.exec(m_tx, valueOf, true);
        // The switch is read inside the line's own transaction and again for each line, so a
        // synchronisation that begins during a run stops it at the next line. No row, NULL and 0
        // all refuse.
        const QVariant sw = m_prepared->guard.next() ? m_prepared->guard.query().value(0) : QVariant();
        m_prepared->guard.finish();
        if (sw.isNull() || sw.toInt() == 0)
            throw app::ExSynchroDB();
        if (returned(m_prepared->mark).isEmpty()) {
            m_tx.rollback();
            return LineOutcome::Taken;
        }
        member = returned(m_prepared->payment);
        // The rollback also takes back the mark, so the line stays approved and can be allocated
        // once a member has this account.
        if (member.isEmpty()) {
            m_tx.rollback();
            return LineOutcome::NoMember;
        }
        // The insert is tried only when the update wrote nothing. With no balance row the insert
        // returns the member and the booking goes on; with a row whose sum would leave the range
        // both come back empty, and the refusal undoes the mark and the payment.
        if (returned(m_prepared->balance).isEmpty() && returned(m_prepared->newBalance).isEmpty())
            throw LedgerRefusal(platform::AmountOutOfRangeText());
        // The member has paid: his no-payment mark goes with the booking that settles it.
        m_prepared->paid.exec(m_tx, valueOf, false);
        m_prepared->paid.finish();
        m_tx.commit();
        return LineOutcome::Allocated;
    } catch (const platform::DbError& e) {
        // The transaction may already have ended by the time the exception arrives, so it is
        // rolled back only if still open.
        if (m_tx.inTransaction())
            m_tx.rollbackAfterFailure();
        // A line another desk booked meanwhile is tried again; one whose rows another desk held
        // past the bound stops the run and is told.
        if (e.changedMeanwhile())
            return LineOutcome::Conflict;
        throw;
    } catch (...) {
        if (m_tx.inTransaction())
            m_tx.rollbackAfterFailure();
        throw;
    }
}

// Lines booked before a stop stay booked, as each was committed by itself. A visited line adds to
// exactly one of the four counters, except the one that stops the run, which shows only in
// visited.
AllocationResult Allocation::Run(const std::vector<AllocationLine>& lines, const std::function<void(int visited)>& progress)
{
    AllocationResult result;
    for (const AllocationLine& line : lines) {
        ++result.visited;
        if (line.amount <= Money()) {
            // Nothing is written for such a line, so ApprovedLines will list it again.
            ++result.notPositive;
        } else {
            try {
                // Starting from Conflict lets the first attempt run. If the other workstation has
                // committed by the second attempt, the mark finds nothing and the loop ends with
                // Taken; five conflicts in a row give up on the line, which is then counted as
                // taken too.
                LineOutcome outcome = LineOutcome::Conflict;
                for (int attempt = 0; attempt < ConflictAttempts && outcome == LineOutcome::Conflict; ++attempt)
                    outcome = allocateLine(line);
                switch (outcome) {
                case LineOutcome::Allocated:
                    ++result.allocated;
                    break;
                case LineOutcome::NoMember:
                    ++result.noMember;
                    break;
                case LineOutcome::Taken:
                case LineOutcome::Conflict:
                    ++result.taken;
                    break;
                }
            } catch (const app::ExSynchroDB& e) {
                result.stopped = true;
                result.error = e.Message();
            } catch (const LedgerRefusal& e) {
                result.stopped = true;
                result.error = e.message();
            } catch (const platform::DbError& e) {
                // A lost connection has been told of by its module: the run ends without a second word.
                result.stopped = true;
                // With the connection lost, error stays empty and the caller has to look at
                // connectionLost. A lock timeout shows its own message and is not logged; other
                // database errors show the general text and leave their cause in the log.
                result.connectionLost = platform::stopsTheLoop(e);
                if (!result.connectionLost)
                    result.error = e.lockTimedOut() ? e.message() : FailureText(m_settings.office);
                if (!result.connectionLost && !e.lockTimedOut())
                    logLineFailure(m_settings.office, line, e);
            } catch (const std::exception& e) {
                result.stopped = true;
                result.error = FailureText(m_settings.office);
                logLineFailure(m_settings.office, line, e);
            }
        }
        // Called after the stopping line as well: with three lines and a stop at the second, it
        // receives 1 and then 2.
        if (progress)
            progress(result.visited);
        if (result.stopped)
            break;
    }
    return result;
}

// Counts rows that began after the midnight opening workDate; the comparison is strict, so a row
// stamped exactly at that midnight is left out. An answer without a value counts as 0.
int NationalKind6Count(platform::Transaction& central, const QDate& workDate)
{
    const QVariant n = central.queryValue(
        platform::SqlStatement::text(QStringLiteral("select count(*) from wplaty_ where rodzaj=6 and dostep='x' and end_time "
                                                    "is null and begin_time>to_timestamp("))
            .bind(workDate.toString(QStringLiteral("yyyy-MM-dd")))
            .append(QStringLiteral(",'YYYY-MM-DD')")));
    return n.isValid() ? n.toInt() : 0;
}

// Writes one row over a connection opened for it alone. It is closed first because the parameters
// are about to change, and closed again on success and on failure; errors go on to the caller.
void StoreUsageStatistics(platform::Connection& statistics, const QString& database, const UsageStatistics& row)
{
    statistics.close();
    platform::ConnectionParams& p = statistics.params();
    p.backend = platform::Backend::PostgreSql;
    p.userName = QString::fromLatin1(StatisticsAccount);
    p.password = QString::fromLatin1(StatisticsPassword);
    // Trimming makes a name of spaces only count as empty in the check below.
    p.databaseName = database.trimmed();
    // Without a database the client library would try a server of this machine on its default
    // socket: nothing is opened.
    if (p.databaseName.isEmpty()) {
        platform::DbErrorInfo info;
        info.message = QString::fromUtf8(platform::dbtext::notConnected);
        throw platform::DbError(info);
    }
    try {
        statistics.open();
        platform::Transaction& tx = statistics.defaultTransaction();
        tx.start();
        tx.exec(platform::SqlStatement::text(QStringLiteral("insert into wpstat (lwb, twb, lwk, twk) values ("))
                    .bind(row.lwb)
                    .append(QStringLiteral(","))
                    .bind(row.twb)
                    .append(QStringLiteral(","))
                    .bind(row.lwk)
                    .append(QStringLiteral(","))
                    .bind(row.twk)
                    .append(QStringLiteral(")")));
        tx.commit();
    } catch (...) {
        // Also reached when open itself fails, so the caller gets the connection back closed in
        // either case.
        statistics.close();
        throw;
    }
    statistics.close();
}

} // namespace finance
