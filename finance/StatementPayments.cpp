/*
 * Puts the add, edit and cancel payment commands behind the bank statement window, for the
 * national and the regional office. Adding rereads the line from the database and turns away one
 * already allocated or not yet approved; the national office then runs its automatic allocation on
 * that single line, while the regional one finds the member through the line's account and opens a
 * dialog. Editing and cancelling work on the current row of the window's payment list and first
 * ask whether that payment may change. Booking marks the line and records the payment in one
 * transaction, so that a line is paid out once.
 */
#include "finance/StatementPayments.h"

#include "finance/Allocation.h"
#include "finance/PaymentsGrid.h"
#include "finance/PaymentsTab.h"
#include "finance/PaymentsTabLogic.h"
#include "finance/TfmWplAddBank.h"
#include "finance/TfmWplBank.h"
#include "finance/TfmWplEditBank.h"

#include "app/Session.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/UiService.h"

namespace finance {

// Gives no value when the line no longer exists. The flags count as set only when the column holds
// exactly 1, so a NULL in ZATW or PRZYDZ reads as not approved or not allocated.
std::optional<LineToPay> ReadLineToPay(platform::Transaction& transaction, qint64 lineId)
{
    platform::Query row(transaction,
                        QStringLiteral("SELECT ID, DATA, OPIS, KONTO, KWOTA, OKRES_OD, OKRES_DO, ZATW, PRZYDZ "
                                       "FROM WPL_BANK WHERE ID = :ID"),
                        {{QStringLiteral("ID"), lineId}});
    if (!row.next())
        return std::nullopt;
    LineToPay line;
    line.id = row.value(0).toLongLong();
    line.date = row.value(1).toDate();
    line.description = row.value(2).toString();
    line.account = row.value(3).toString();
    // Column 4, KWOTA, is passed over here because the amount comes from a query of its own below;
    // the indexes follow the SELECT list, so a column added in the middle shifts these.
    line.periodFrom = row.value(5).toDateTime();
    line.periodTo = row.value(6).toDateTime();
    line.approved = row.value(7).toInt() == 1;
    line.allocated = row.value(8).toInt() == 1;
    // The amount read exactly, not through the driver's floating point.
    line.amount = transaction
                      .queryMoney(QStringLiteral("SELECT KWOTA FROM WPL_BANK WHERE ID = :ID"), {{QStringLiteral("ID"), lineId}})
                      .value_or(Money());
    return line;
}

// Keeps the part of the description before the sender's account and drops the quotes: "SKLADKA""z
// rachunku 12" is cut to "SKLADKA" and ends as SKLADKA. The cut has to come first, since the
// marker itself begins with a quote and could not be found once the quotes are gone.
QString LineRemarks(const QString& description)
{
    QString text = description;
    const qsizetype cut = text.indexOf(QStringLiteral("\"z rachunku"));
    if (cut >= 0)
        text.truncate(cut);
    text.remove(u'"');
    return text;
}

// A period open at either end is accepted, and so is one whose two ends are equal; only a start
// after the end fails.
bool LinePeriodValid(const LineToPay& line)
{
    if (line.periodFrom.isNull() || line.periodTo.isNull())
        return true;
    return line.periodFrom <= line.periodTo;
}

// Books the entry as kind 9, whatever kind it came with, and returns the id of the new payment.
// The caller's entry is left as it was. A line that cannot be marked raises LedgerRefusal, which
// the caller has to handle.
qint64 BookLinePayment(Ledger& ledger, platform::Transaction& transaction, const MemberKey& member,
                       const PaymentEntry& entry, qint64 lineId)
{
    PaymentEntry row = entry;
    row.kind = 9;
    qint64 id = 0;
    ledger.InOneTransaction([&] {
        // The line first: a line allocated meanwhile books nothing.
        const int marked = transaction.exec(Allocation::MarkLineSql(), {{QStringLiteral("ID"), lineId}});
        // No row updated means the line was not there to be marked; throwing here, before Book,
        // keeps a second payment from being made for it.
        if (marked == 0)
            throw LedgerRefusal(StatementPaymentTexts::Allocated());
        id = ledger.Book(member, row, row.amount);
        // The payment's id exists only after Book, so the link back to the statement line is
        // written as a separate update inside the same transaction.
        transaction.exec(QStringLiteral("UPDATE WPLATY SET BWPLID = :LINE WHERE ID = :ID"),
                         {{QStringLiteral("LINE"), lineId}, {QStringLiteral("ID"), id}});
    });
    return id;
}

namespace {

// A missing or closed dataset counts as having no rows, so callers need no null check of their own
// before asking.
bool hasRows(const platform::Dataset* d)
{
    return d && d->isActive() && !d->isEmpty();
}

// The payments of the line's member as the window lists them.
platform::Dataset* linePayments(TfmWplBank& window)
{
    return window.national() ? window.central()->find(QStringLiteral("OraBankWpl"))
                             : window.local().findDataset(QStringLiteral("IBTBankWpl"));
}

// The member the current line belongs to (by the line's account), with his virtual account.
struct LineMember {
    MemberKey key;
    QString virtualAccount;
};

// The link is the account number alone. When several members share it, the lowest WRK_ID is taken,
// so repeated calls settle on the same member. The regional key leaves its second part empty, as
// that query reads no RELV_ID.
std::optional<LineMember> memberOfLine(TfmWplBank& window, qint64 lineId)
{
    if (window.national()) {
        platform::Transaction& tx = window.central()->dbBud().defaultTransaction();
        platform::Query row(tx,
                            QStringLiteral("select w.WRK_ID, w.RELV_ID, w.KONTO_KR from WORKERS_ w join WPL_BANK b on "
                                           "b.KONTO = w.KONTO_KR where b.ID = :ID order by w.WRK_ID limit 1"),
                            {{QStringLiteral("ID"), lineId}});
        if (!row.next())
            return std::nullopt;
        return LineMember{{row.value(0).toLongLong(), row.value(1).toString()}, row.value(2).toString()};
    }
    platform::Query row(window.local().ibTrans(),
                        QStringLiteral("SELECT FIRST 1 W.WRK_ID, W.KONTO_OK FROM WORKERS W JOIN WPL_BANK B ON "
                                       "B.KONTO = W.KONTO_OK WHERE B.ID = :ID ORDER BY W.WRK_ID"),
                        {{QStringLiteral("ID"), lineId}});
    if (!row.next())
        return std::nullopt;
    return LineMember{{row.value(0).toLongLong(), {}}, row.value(1).toString()};
}

// Gathers what the regional dialogs need to know about the member. Balance and kinds are read
// through ibTrans, while the account is handed ibTransInsert as its transaction. A member without
// a balance row gets a default Money, and only kinds with RELV = '1' are offered.
MemberAccount regionalAccount(TfmWplBank& window, const LineMember& member, const QStringList& accounts)
{
    data::TdmFib& local = window.local();
    app::SessionState& session = window.session();
    MemberAccount a;
    a.office = Office::Regional;
    a.transaction = &local.ibTransInsert();
    a.ownAccess = session.system.RELV_ID_;
    a.member = member.key;
    a.virtualAccount = member.virtualAccount;
    a.balance = local.ibTrans()
                    .queryMoney(QStringLiteral("SELECT KWOTA FROM SALDO WHERE WRK_ID = :WRK_ID"),
                                {{QStringLiteral("WRK_ID"), member.key.wrkId}})
                    .value_or(Money());
    for (platform::Query kinds(local.ibTrans(),
                               QStringLiteral("SELECT KOD, RODZAJ FROM DT_WPL_RODZAJ WHERE RELV = '1' ORDER BY KOD"), {});
         kinds.next();)
        a.kinds.emplace_back(kinds.value(0).toInt(), kinds.value(1).toString());
    a.accountList = accounts;
    a.fees = SessionFees(session);
    a.today = QDate::currentDate();
    return a;
}

// With no current payment the answer is no. Edit and cancel rely on this: a yes also means that
// linePayments is not null and has a row, which they then read without checking again.
bool mayChange(TfmWplBank& window)
{
    const platform::Dataset* p = linePayments(window);
    if (!hasRows(p))
        return false;
    return PaymentMayChange(window.national(), p->text(QStringLiteral("DOSTEP")), p->value(QStringLiteral("RODZAJ")).toInt(),
                            p->text(QStringLiteral("VALID")));
}

// The national office books a line as one line of its automatic allocation: the payment onto the
// national balance of the member whose account is the line's, the line marked, one transaction.
void allocateNationalLine(TfmWplBank& window, qint64 lineId)
{
    platform::Transaction& tx = window.central()->dbBud().transaction(data::Tdb::SessionName());
    AllocationSettings settings;
    settings.office = Office::National;
    settings.today = QDate::currentDate();
    Allocation allocation(tx, settings);
    AllocationResult result;
    // The wait cursor lives only inside the try block, so it is gone before any of the messages
    // below opens.
    try {
        platform::WaitCursor wait;
        result = allocation.Run(allocation.ApprovedLines(
            platform::SqlStatement::text(QStringLiteral("WPL_BANK.ID = ")).bind(lineId), QString()));
    } catch (const std::exception& failure) {
        platform::ui().warning(BookingFailureText(failure, TfmWplAdd::FailureText()));
        return;
    }
    if (result.stopped)
        platform::ui().warning(result.error);
    else if (result.taken > 0)
        platform::ui().warning(StatementPaymentTexts::Allocated());
    // The window is reloaded only when something was booked; a stopped or already taken line
    // leaves the list as it stands.
    if (result.allocated > 0)
        window.RefreshAll();
}

// The line is read afresh instead of from the grid, so a change made at another desk since the
// last refresh is seen. Allocation is tested before approval, so a line that is allocated but not
// approved is reported as allocated.
void addPayment(TfmWplBank& window, const QStringList& accounts)
{
    platform::Transaction& read =
        window.national() ? window.central()->dbBud().defaultTransaction() : window.local().ibTrans();
    const std::optional<LineToPay> line = ReadLineToPay(read, window.CurrentLineId());
    if (!line)
        return;
    if (line->allocated) {
        platform::ui().warning(StatementPaymentTexts::Allocated());
        return;
    }
    if (!line->approved) {
        platform::ui().warning(StatementPaymentTexts::NotApproved());
        return;
    }
    if (window.national()) {
        allocateNationalLine(window, line->id);
        return;
    }
    // A line whose account belongs to no member ends the command without a message.
    const std::optional<LineMember> member = memberOfLine(window, line->id);
    if (!member)
        return;
    TfmWplAddBank dialog(regionalAccount(window, *member, accounts), *line, &window);
    if (platform::ui().execDialog(dialog) == QDialog::Accepted)
        window.RefreshAll();
}

// Regional only: in the national office the command does nothing.
void editPayment(TfmWplBank& window, const QStringList& accounts)
{
    if (window.national() || !mayChange(window))
        return;
    const std::optional<LineMember> member = memberOfLine(window, window.CurrentLineId());
    if (!member)
        return;
    const platform::Dataset& p = *linePayments(window);
    TfmWplEditBank dialog(regionalAccount(window, *member, accounts), p.value(QStringLiteral("ID")).toLongLong(), PaymentEntryOf(p),
                          &window);
    // Closing the dialog without accepting still reloads the window when the dialog found the
    // payment changed from another desk.
    if (platform::ui().execDialog(dialog) == QDialog::Accepted || dialog.otherDeskChanged())
        window.RefreshAll();
}

// The member is looked up before the question is put, so the clerk is not asked about a payment
// that has no member to cancel it for.
void cancelPayment(TfmWplBank& window)
{
    if (!mayChange(window))
        return;
    const std::optional<LineMember> member = memberOfLine(window, window.CurrentLineId());
    if (!member || !platform::ui().askYesNo(PaymentsTab::CancelQuestionText()))
        return;
    const qint64 id = linePayments(window)->value(QStringLiteral("ID")).toLongLong();
    try {
        platform::WaitCursor wait;
        if (window.national()) {
            Ledger ledger(window.central()->dbBud().transaction(data::Tdb::SessionName()), Office::National,
                          QStringLiteral("x"));
            ledger.Cancel(member->key, id);
        } else {
            Ledger ledger(window.local().ibTransInsert(), Office::Regional, window.session().system.RELV_ID_);
            ledger.Cancel(member->key, id);
        }
    } catch (const std::exception& failure) {
        platform::ui().warning(BookingFailureText(failure, PaymentsTab::CancelFailureText()));
    }
    // Runs after a failure as well, so the list shows what the database holds now and not what it
    // held before the attempt.
    window.RefreshAll();
}

} // namespace

// Replaces the window's four command hooks. The account list is asked for each time a dialog
// command runs, so it is current then, and an empty function stands for an empty list. The lambdas
// hold their own copy of it, so the caller's may go away.
void RegisterStatementPayments(std::function<QStringList()> accountList)
{
    TfmWplBank::Commands& commands = TfmWplBank::commands();
    commands.addPayment = [accountList](TfmWplBank& window) { addPayment(window, accountList ? accountList() : QStringList()); };
    commands.editPayment = [accountList](TfmWplBank& window) { editPayment(window, accountList ? accountList() : QStringList()); };
    commands.cancelPayment = [](TfmWplBank& window) { cancelPayment(window); };
    commands.paymentMayChange = [](TfmWplBank& window) { return mayChange(window); };
}

} // namespace finance
