/*
 * The statement window's variant of the payment edit: it renames the amount box, sets the cancel
 * caption and supplies its own text for wrong data, leaving the rest to the base dialog.
 */
#include "finance/TfmWplEditBank.h"

#include "finance/StatementPayments.h"

#include <QLineEdit>
#include <QPushButton>

namespace finance {

TfmWplEditBank::TfmWplEditBank(MemberAccount account, qint64 paymentId, const PaymentEntry& payment, QWidget* parent)
    : TfmWplEdit(std::move(account), paymentId, payment, parent)
{
    setObjectName(QStringLiteral("fmWplEditBank"));
    edKwota->setObjectName(QStringLiteral("dbeKwota"));
    bbCancel->setText(QStringLiteral("Cancel"));
}

QString TfmWplEditBank::wrongDataText() const
{
    return StatementPaymentTexts::IncompleteData();
}

} // namespace finance
