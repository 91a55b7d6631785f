/*
 * Takes an amount and remarks, checks the amount against the balance handed to the constructor and
 * books the refund through a Ledger. The balance box is a preview: each change of the amount
 * recalculates it from the opening balance, which stays fixed. The OK handler starts again from
 * the typed text, asks for confirmation and accepts the dialog only when the booking threw
 * nothing, so a refusal or a failure leaves the input on screen.
 */
#include "finance/TfmZwrot.h"

#include "finance/Refunds.h"
#include "platform/DateEdit.h"
#include "platform/AmountRange.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "platform/TextLimits.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace finance {

TfmZwrot::TfmZwrot(MemberAccount account, Money openingBalance, QWidget* parent)
    : QDialog(parent), m_account(std::move(account)), m_opening(openingBalance)
{
    setObjectName(QStringLiteral("fmZwrot"));
    setWindowTitle(QStringLiteral("Zwrot nadpłaty"));
    dtpData = new platform::DateEdit;
    dtpData->setObjectName(QStringLiteral("dtpData"));
    dtpData->setReadOnly(true);
    edKwota = new QLineEdit;
    edKwota->setObjectName(QStringLiteral("edKwota"));
    edSaldo = new QLineEdit;
    edSaldo->setObjectName(QStringLiteral("edSaldo"));
    edSaldo->setReadOnly(true);
    edUwagi = new QPlainTextEdit;
    platform::LimitPlainTextLength(edUwagi, 254); // UWAGI of the payments in both offices
    edUwagi->setObjectName(QStringLiteral("edUwagi"));
    edUwagi->setFixedHeight(70);
    bbOk = new QPushButton(QStringLiteral("Zaksięguj zwrot"));
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Data:"), dtpData);
    form->addRow(QStringLiteral("Kwota:"), edKwota);
    form->addRow(QStringLiteral("Saldo:"), edSaldo);
    form->addRow(QStringLiteral("Uwagi:"), edUwagi);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(edKwota, &QLineEdit::textChanged, this, &TfmZwrot::edKwotaChange);
    connect(bbOk, &QPushButton::clicked, this, &TfmZwrot::bbOkClick);
    // Must stay last: FormShow writes to boxes that have to exist by now.
    FormShow();
}

void TfmZwrot::FormShow()
{
    edKwota->setText(AmountEditText(Money()));
    dtpData->setDate(m_account.today.isValid() ? m_account.today : QDate::currentDate());
    // setText signals only a changed text, so this call fills the balance box in the other case
    // too.
    edKwotaChange();
}

void TfmZwrot::edKwotaChange()
{
    // Text that is no amount counts as zero. With an opening balance of 50, typing 20 shows 30,
    // and 70 shows -20, which is refused only on OK.
    edSaldo->setText((m_opening - ParseAmount(edKwota->text()).value_or(Money())).format());
}

void TfmZwrot::bbOkClick()
{
    if (platform::RefuseAmountOutOfRange(edKwota->text()))
        return;
    const std::optional<Money> amount = ParseAmount(edKwota->text());
    // The empty result is tested first because dereferencing it would be undefined; negative
    // amounts get the same message as zero.
    if (!amount || *amount <= Money()) {
        platform::ui().warning(RefundTexts::ZeroAmount());
        return;
    }
    // Refunding the whole balance is allowed: 50 from 50 leaves 0 and passes, 50.01 does not.
    if (m_opening - *amount < Money()) {
        platform::ui().warning(RefundTexts::BelowZero());
        return;
    }
    if (!platform::ui().askYesNo(QuestionText(AmountEditText(*amount))))
        return;
    try {
        // Declared inside the try block, so it is destroyed before the handler opens its warning.
        platform::WaitCursor wait;
        Ledger ledger(*m_account.transaction, m_account.office, m_account.ownAccess);
        BookRefund(ledger, m_account.member, *amount, dtpData->date(), edUwagi->toPlainText());
    } catch (const std::exception& failure) {
        // The national office names the step; a regional one shows the failure's own message.
        platform::ui().warning(BookingFailureText(failure, m_account.office == Office::National
                                                               ? TfmWplAdd::FailureText()
                                                               : platform::exceptionText(failure)));
        return;
    }
    accept();
}

} // namespace finance
