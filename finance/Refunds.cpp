/*
 * Books money leaving a member's regional or national balance: a refund, a return to a payment
 * buffer, or a transfer to another member. Amounts of 0 or less are refused with LedgerRefusal
 * before the ledger is called, while the check against the stored balance is left to the ledger,
 * which gets the refusal text to use. A transfer runs from FindTransferReceiver through
 * TransferRefusal, which only returns a text, to BookTransfer, which checks again and writes.
 */
#include "finance/Refunds.h"

#include "platform/DbConnection.h"
#include "platform/LocalClock.h"
#include "platform/SqlStatement.h"

#include <stdexcept>

namespace finance {

PaymentEntry RefundEntry(Money amount, const QDate& day, const QString& remarks)
{
    // The amount is stored with the sign it comes with: BookRefund passes it positive,
    // ReturnToBuffer negative.
    PaymentEntry e;
    e.kind = 8;
    e.amount = amount;
    e.paidOn = platform::dayStart(day);
    e.periodFrom = e.periodTo = EmptyPaymentDate();
    e.remarks = remarks;
    e.receipt = false;
    return e;
}

qint64 BookRefund(Ledger& ledger, const MemberKey& member, Money amount, const QDate& day, const QString& remarks)
{
    if (amount <= Money())
        throw LedgerRefusal(RefundTexts::ZeroAmount());
    return ledger.Refund(member, RefundEntry(amount, day, remarks), RefundTexts::BelowZero());
}

void ReturnToBuffer(Ledger& ledger, platform::Transaction& transaction, const YearFees& fees, const MemberKey& member,
                    Money amount, StatementLine line, int bufferId, const QDate& day)
{
    if (amount <= Money())
        throw LedgerRefusal(RefundTexts::ZeroAmount());
    // For 50 the payment row and the balance change are both -50, while the statement line carries
    // +50. `line` is the function's own copy, so the caller's line keeps its amount.
    PaymentEntry row = RefundEntry(-amount, day, RefundTexts::BufferRemarks());
    line.amount = amount;
    // The booking goes through `ledger` and the line through `transaction`, so they form one unit
    // only if both work on the same database transaction.
    ledger.InOneTransaction([&] {
        ledger.Book(member, row, -amount, RefundTexts::BelowZero());
        // A false result must become an exception here; otherwise the lambda would end normally
        // with the balance reduced and no line in the buffer.
        if (!AddStatementLine(transaction, Office::Regional, fees, line, bufferId))
            throw std::runtime_error(RefundTexts::LineNotAdded().toStdString());
    });
}

QString TransferRefusal(bool receiverFound, const QString& typed, Money amount, Money preview, const QString& giverNumber,
                        const QString& receiverNumber)
{
    if (!receiverFound || typed.trimmed().isEmpty())
        return RefundTexts::NoReceiver();
    if (amount <= Money())
        return RefundTexts::ZeroTransfer();
    // The preview may be exactly 0: the giver can transfer his whole balance.
    if (preview < Money())
        return RefundTexts::BelowZero();
    if (receiverNumber == giverNumber)
        return RefundTexts::SamePerson();
    return {};
}

void BookTransfer(Ledger& ledger, const TransferParty& giver, const TransferParty& receiver, Money amount,
                  const QDate& day, const QString& remarks)
{
    if (amount <= Money())
        throw LedgerRefusal(RefundTexts::ZeroTransfer());
    // Checked on both the id and the number, since the two sides come from the caller and
    // TransferRefusal compares numbers only.
    if (giver.member.wrkId == receiver.member.wrkId || giver.number == receiver.number)
        throw LedgerRefusal(RefundTexts::SamePerson());
    PaymentEntry row;
    row.kind = 7;
    row.paidOn = platform::dayStart(day);
    row.periodFrom = row.periodTo = EmptyPaymentDate();
    row.remarks = remarks;
    ledger.InOneTransaction([&] {
        PaymentEntry out = row;
        out.amount = -amount;
        out.fromWhom = receiver.number;
        // The giver is booked first and with a refusal text, so a balance that is too low stops
        // the lambda before the receiver's row. The receiver only gains, so his booking takes no
        // such text.
        ledger.Book(giver.member, out, -amount, RefundTexts::BelowZero());
        PaymentEntry in = row;
        in.amount = amount;
        in.fromWhom = giver.number;
        ledger.Book(receiver.member, in, amount);
    });
}

platform::SqlStatement TransferReceiverStatement(const platform::Dialect& dialect, const QString& typed)
{
    // Upper case here matches UPPER(NR_IDENT) in the query: "12a" becomes the pattern "%12A%".
    // WRK_ID in the ordering settles equal SHORT_NR values, so the one row kept is predictable.
    const QString text = typed.trimmed().toUpper();
    // The pattern goes in as a text of its own: the whole number, as every list shows it, is longer
    // than the column once the wildcards are added.
    platform::SqlStatement select =
        platform::SqlStatement::text(QStringLiteral("SELECT WRK_ID FROM WORKERS WHERE "))
            .append(dialect.like(QStringLiteral("UPPER(NR_IDENT)"),
                                 QStringLiteral("%") + platform::escapeLike(text) + QStringLiteral("%")))
            .append(QStringLiteral(" ORDER BY SHORT_NR, WRK_ID"));
    return dialect.paged(select, 1, 0);
}

qint64 FindTransferReceiver(platform::Transaction& transaction, const QString& typed)
{
    // Without this test a blank box would give the pattern "%%", which matches every number that
    // is not null, and the first member in the list would become the receiver.
    if (typed.trimmed().isEmpty())
        return 0;
    const QVariant id = transaction.queryValue(TransferReceiverStatement(transaction.connection().dialect(), typed));
    return id.isNull() ? 0 : id.toLongLong();
}

} // namespace finance
