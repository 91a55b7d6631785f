#pragma once

#include "finance/PaymentDialogs.h"
#include "finance/StatementPayments.h"

namespace finance {

// "Dodawanie wpłaty" of a statement line: the manual payment's dialog with the kind fixed to
// "wpłata na saldo", the line's amount, date and description offered, and the line marked
// allocated in the same transaction as the payment.
class TfmWplAddBank : public TfmWplAdd {
    Q_OBJECT
public:
    TfmWplAddBank(MemberAccount account, LineToPay line, QWidget* parent = nullptr);

protected:
    bool balanceRefuses(Money amount, bool charge) const override;
    bool checkBooking(const PaymentEntry& entry) override;
    qint64 book(Ledger& ledger, const PaymentEntry& entry, Money delta, const QString& refusal) override;

private:
    LineToPay m_line;
};

} // namespace finance
