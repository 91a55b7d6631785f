/*
 * Moves all or part of the balance in m_account to a payment buffer as a statement line. Prepare
 * has to run before a showing: it replaces the account, the payment and the buffer list, then
 * resets the boxes through FormShow. Each check box locks a neighbour: one fills and locks the
 * amount, the other selects and locks the buffer list. The OK handler reads the amount back from
 * its box and accepts only after the return was booked without an exception.
 */
#include "finance/TfmZwrotBufor.h"

#include "finance/Refunds.h"
#include "platform/AmountRange.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace finance {

TfmZwrotBufor::TfmZwrotBufor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmZwrotBufor"));
    setWindowTitle(QStringLiteral("Zwrot do bufora wpłat"));
    edSaldo = new QLineEdit;
    edSaldo->setObjectName(QStringLiteral("edSaldo"));
    edSaldo->setReadOnly(true);
    edKwota = new QLineEdit;
    edKwota->setObjectName(QStringLiteral("edKwota"));
    cbWhole = new QCheckBox(QStringLiteral("całość"));
    cbWhole->setObjectName(QStringLiteral("cbWhole"));
    cbBufor = new QComboBox;
    cbBufor->setObjectName(QStringLiteral("cbBufor"));
    cbBufor->setMinimumWidth(220);
    cbPodst = new QCheckBox(QStringLiteral("bufor podstawowy (wejściowy)"));
    cbPodst->setObjectName(QStringLiteral("cbPodst"));
    bbOk = new QPushButton(QStringLiteral("Zwróć"));
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("Anuluj"));
    bbCancel->setObjectName(QStringLiteral("bbCancel"));

    auto* amount = new QHBoxLayout;
    amount->addWidget(edKwota);
    amount->addWidget(cbWhole);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Dostępne:"), edSaldo);
    form->addRow(QStringLiteral("Kwota:"), amount);
    form->addRow(QStringLiteral("Wybierz bufor:"), cbBufor);
    form->addRow(QString(), cbPodst);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(edKwota, &QLineEdit::textChanged, this, &TfmZwrotBufor::edKwotaChange);
    connect(cbWhole, &QCheckBox::toggled, this, &TfmZwrotBufor::cbWholeClick);
    connect(cbPodst, &QCheckBox::toggled, this, &TfmZwrotBufor::cbPodstClick);
    connect(bbOk, &QPushButton::clicked, this, &TfmZwrotBufor::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmZwrotBufor::bbCancelClick);
}

void TfmZwrotBufor::Prepare(MemberAccount account, const PaymentEntry& currentPayment,
                            std::vector<std::pair<int, QString>> buffers)
{
    m_account = std::move(account);
    m_payment = currentPayment;
    cbBufor->clear();
    // The buffer's ID travels as item data, so later lookups go by ID and not by position in the
    // list.
    for (const auto& [id, name] : buffers)
        cbBufor->addItem(name, id);
    // Comes after the account is stored, because FormShow reads its balance.
    FormShow();
}

void TfmZwrotBufor::FormShow()
{
    edKwota->setText(AmountEditText(m_account.balance));
    edKwota->setEnabled(false);
    {
        // The amount and its lock are already set above, so cbWholeClick need not run; signals
        // work again when this scope ends.
        const QSignalBlocker block(cbWhole);
        cbWhole->setChecked(true);
    }
    cbPodst->setChecked(false);
    // setChecked signals only a change, so the direct call makes sure the buffer list is unlocked
    // even if the box was already clear.
    cbPodstClick();
    edKwotaChange();
}

void TfmZwrotBufor::edKwotaChange()
{
    // Shows what would remain: a balance of 100 with 30 typed gives 70, and text that is no amount
    // leaves 100.
    edSaldo->setText((m_account.balance - ParseAmount(edKwota->text()).value_or(Money())).format());
}

void TfmZwrotBufor::cbWholeClick()
{
    // Unticking keeps the amount as a starting value and merely unlocks the box.
    if (cbWhole->isChecked())
        edKwota->setText(AmountEditText(m_account.balance));
    edKwota->setEnabled(!cbWhole->isChecked());
}

void TfmZwrotBufor::cbPodstClick()
{
    // If no buffer has ID 0, findData gives -1 and the list shows no selection; the OK handler
    // still uses 0 because it looks at the tick first.
    if (cbPodst->isChecked())
        cbBufor->setCurrentIndex(cbBufor->findData(0));
    cbBufor->setEnabled(!cbPodst->isChecked());
}

void TfmZwrotBufor::bbOkClick()
{
    if (platform::RefuseAmountOutOfRange(edKwota->text()))
        return;
    // The amount box takes only 0 .. the available amount; nothing moves for 0.
    const std::optional<Money> amount = ParseAmount(edKwota->text());
    if (!amount || *amount <= Money()) {
        platform::ui().warning(RefundTexts::ZeroAmount());
        return;
    }
    // An amount equal to the balance passes, which is the case when the whole is returned.
    if (*amount > m_account.balance) {
        platform::ui().warning(RefundTexts::BelowZero());
        return;
    }
    if (!platform::ui().askYesNo(QuestionText(AmountEditText(*amount))))
        return;
    // The condition covers both tests before the "?": a ticked box or an empty selection gives
    // buffer 0, otherwise the selected item's ID is used.
    const int buffer = cbPodst->isChecked() || cbBufor->currentIndex() < 0 ? 0 : cbBufor->currentData().toInt();
    StatementLine line;
    // The line carries the date of the current payment; today's date goes to ReturnToBuffer
    // separately.
    line.date = m_payment.paidOn.date();
    line.stampDate = line.date;
    line.description = m_payment.remarks;
    line.account = m_account.virtualAccount;
    try {
        platform::WaitCursor wait;
        // The office is fixed here and not taken from the account.
        Ledger ledger(*m_account.transaction, Office::Regional, m_account.ownAccess);
        ReturnToBuffer(ledger, *m_account.transaction, m_account.fees, m_account.member, *amount, line, buffer,
                       m_account.today.isValid() ? m_account.today : QDate::currentDate());
    } catch (const std::exception& failure) {
        platform::ui().warning(BookingFailureText(failure, platform::exceptionText(failure)));
        return;
    }
    platform::ui().information(DoneText());
    accept();
}

void TfmZwrotBufor::bbCancelClick()
{
    reject();
}

} // namespace finance
