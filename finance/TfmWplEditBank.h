#pragma once

#include "finance/PaymentDialogs.h"

namespace finance {

// "Edycja wpłaty" of the statement window: the payment edit for a payment of the line's member.
class TfmWplEditBank : public TfmWplEdit {
    Q_OBJECT
public:
    TfmWplEditBank(MemberAccount account, qint64 paymentId, const PaymentEntry& payment, QWidget* parent = nullptr);

protected:
    QString wrongDataText() const override;
};

} // namespace finance
