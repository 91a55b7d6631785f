#include "finance/TfmWplAddBank.h"

#include "platform/UiService.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace finance {

namespace {

MemberAccount withoutCashDesk(MemberAccount account)
{
    account.cashDesk = false;
    return account;
}

} // namespace

TfmWplAddBank::TfmWplAddBank(MemberAccount account, LineToPay line, QWidget* parent)
    : TfmWplAdd(withoutCashDesk(std::move(account)), parent), m_line(std::move(line))
{
    setObjectName(QStringLiteral("fmWplAddBank"));
    cbRodzaj->setCurrentIndex(cbRodzaj->findData(9));
    cbRodzaj->setEnabled(false);
    // The whole amount of the line; the clerk may correct it.
    edKwota->setText(AmountEditText(m_line.amount));
    edSaldo->setText(memberAccount().balance.format());
    edWyciag->setText(m_line.date.toString(QStringLiteral("yyyy-MM-dd")));
    meUwagi->setPlainText(LineRemarks(m_line.description));
    dtpData->setFocus();
}

// A line is paid onto the balance: a member whose balance is already below 0 gets no payment booked
// from a line, whatever its amount.
bool TfmWplAddBank::balanceRefuses(Money, bool) const
{
    return memberAccount().balance < Money();
}

bool TfmWplAddBank::checkBooking(const PaymentEntry&)
{
    if (!LinePeriodValid(m_line)) {
        platform::ui().warning(StatementPaymentTexts::WrongPeriod());
        return false;
    }
    return true;
}

qint64 TfmWplAddBank::book(Ledger& ledger, const PaymentEntry& entry, Money, const QString&)
{
    return BookLinePayment(ledger, *memberAccount().transaction, memberAccount().member, entry, m_line.id);
}

} // namespace finance
