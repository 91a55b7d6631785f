#pragma once

#include "finance/Fees.h"
#include "finance/Ledger.h"
#include "finance/StatementLines.h"
#include "platform/SqlStatement.h"

#include <QDate>
#include <QString>

namespace platform {
class Transaction;
}

namespace finance {

// Refunds, returns to a payment buffer and transfers between members: each one transaction of the
// ledger, refused before anything is written when its rules say no.
struct RefundTexts {
    static QString ZeroAmount() { return QStringLiteral("Podaj niezerową kwotę do zwrotu!"); }
    static QString BelowZero() { return QStringLiteral("Saldo nie może być mniejsze od 0!"); }
    static QString BufferRemarks() { return QStringLiteral("zwrot do bufora wpłat"); }
    static QString LineNotAdded() { return QStringLiteral("Nie udało się dodać linii wyciągu do bufora wpłat!"); }
    static QString NoReceiver() { return QStringLiteral("Nie wybrano osoby docelowej!"); }
    static QString ZeroTransfer() { return QStringLiteral("Podaj niezerową kwotę przeksięgowania!"); }
    static QString SamePerson() { return QStringLiteral("Nie można dokonać przeksięgowania na tą samą osobę!"); }
};

// The refund row of `amount` (kind 8, no period, no receipt) dated `day`.
PaymentEntry RefundEntry(Money amount, const QDate& day, const QString& remarks);

// Refunds `amount` from the member's balance (regional SALDO, national SALDO_NARV): refused with
// RefundTexts::ZeroAmount for 0 or less and RefundTexts::BelowZero when the balance after
// underpayment does not cover it.
qint64 BookRefund(Ledger& ledger, const MemberKey& member, Money amount, const QDate& day, const QString& remarks);

// Returns `amount` of the member's regional balance to a payment buffer: the refund row (remarks
// "zwrot do bufora wpłat"), the balance and the new statement line (`line` with the amount set
// here) in the ledger's one transaction. Refused for 0 or less and when the stored balance does
// not cover it.
void ReturnToBuffer(Ledger& ledger, platform::Transaction& transaction, const YearFees& fees, const MemberKey& member,
                    Money amount, StatementLine line, int bufferId, const QDate& day);

// One side of a transfer: the member and his number (NR_IDENT).
struct TransferParty {
    MemberKey member;
    QString number;
};

// The check of a transfer before its question, in the dialog's order; an empty text when it may go
// on. `receiverFound`: a search found a member; `typed`: the number box's text; `preview`: the
// giver's balance after the transfer as the dialog shows it.
QString TransferRefusal(bool receiverFound, const QString& typed, Money amount, Money preview, const QString& giverNumber,
                        const QString& receiverNumber);

// Moves `amount` from the giver's regional balance to the receiver's: two kind-7 rows naming each
// other in OD_KOGO and both balances, one transaction; refused (nothing written) when the giver's
// stored balance would go below 0.
void BookTransfer(Ledger& ledger, const TransferParty& giver, const TransferParty& receiver, Money amount,
                  const QDate& day, const QString& remarks);

// The bound search of the transfer's receiver: the first member, by SHORT_NR, whose number
// contains the typed text (case ignored, "%" and "_" taken literally); 0 when none.
qint64 FindTransferReceiver(platform::Transaction& transaction, const QString& typed);
platform::SqlStatement TransferReceiverStatement(const platform::Dialect& dialect, const QString& typed);

} // namespace finance
