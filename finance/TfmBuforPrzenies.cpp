/*
 * Moves a statement line, or part of its amount, to another payment buffer. Prepare hands over the
 * line, its amount and the list of buffers before the dialog is shown; showEvent then resets the
 * fields through FormShow, and the edit and click slots keep the remaining amount in step. Both
 * that display and the OK button take the sum to move from amount(). bbOkClick has
 * MoveLineToBuffer do the move on the transaction given to Prepare, and after a conflict reread()
 * loads the line's new state so that the clerk can try again.
 */
#include "finance/TfmBuforPrzenies.h"

#include "finance/Fees.h"
#include "platform/DbError.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace finance {

TfmBuforPrzenies::TfmBuforPrzenies(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmBuforPrzenies"));
    setWindowTitle(QStringLiteral("Przenieś do bufora"));
    edSaldo = new QLineEdit(this);
    edSaldo->setObjectName(QStringLiteral("edSaldo"));
    edSaldo->setReadOnly(true);
    edSaldo->setAlignment(Qt::AlignRight);
    edKwota = new QLineEdit(this);
    edKwota->setObjectName(QStringLiteral("edKwota"));
    edKwota->setAlignment(Qt::AlignRight);
    cbWhole = new QCheckBox(QStringLiteral("całość"), this);
    cbWhole->setObjectName(QStringLiteral("cbWhole"));
    cbBufor = new QComboBox(this);
    cbBufor->setObjectName(QStringLiteral("cbBufor"));
    cbPodst = new QCheckBox(QStringLiteral("bufor podstawowy (wejściowy)"), this);
    cbPodst->setObjectName(QStringLiteral("cbPodst"));
    bbOk = new QPushButton(QIcon::fromTheme(QStringLiteral("go-next")), QStringLiteral("Przenieś"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbCancel = new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-cancel")), QStringLiteral("Anuluj"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Dostępne:"), edSaldo);
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(edKwota, 1);
    amountRow->addWidget(cbWhole);
    form->addRow(QStringLiteral("Kwota:"), amountRow);
    form->addRow(QStringLiteral("Wybierz bufor:"), cbBufor);
    form->addRow(QString(), cbPodst);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(edKwota, &QLineEdit::textChanged, this, &TfmBuforPrzenies::edKwotaChange);
    // clicked comes from the clerk and not from setChecked, so code that sets a box must also set
    // what its slot would have enabled or disabled, as FormShow does.
    connect(cbWhole, &QCheckBox::clicked, this, &TfmBuforPrzenies::cbWholeClick);
    connect(cbPodst, &QCheckBox::clicked, this, &TfmBuforPrzenies::cbPodstClick);
    connect(bbOk, &QPushButton::clicked, this, &TfmBuforPrzenies::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmBuforPrzenies::Prepare(platform::Transaction& transaction, const YearFees& fees, qint64 lineId, int currentBuffer,
                               Money fullAmount, const std::vector<PaymentBuffer>& buffers)
{
    // Kept as a pointer and not owned: the transaction has to outlive the use of the dialog.
    m_tx = &transaction;
    m_fees = fees;
    m_lineId = lineId;
    m_currentBuffer = currentBuffer;
    m_full = fullAmount;
    // The chosen buffer stays as it was when the same buffer is still listed.
    const QVariant chosen = cbBufor->currentData();
    cbBufor->clear();
    for (const PaymentBuffer& b : buffers)
        cbBufor->addItem(b.name, b.id);
    // findData gives -1 when the earlier buffer is no longer listed, which leaves nothing
    // selected, as on the first call.
    cbBufor->setCurrentIndex(chosen.isValid() ? cbBufor->findData(chosen) : -1);
}

void TfmBuforPrzenies::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfmBuforPrzenies::FormShow()
{
    edKwota->setText(AmountEditText(m_full));
    edKwota->setEnabled(false);
    cbWhole->setChecked(true);
    cbPodst->setChecked(false);
    cbBufor->setEnabled(true);
    // Called outright because setText emits textChanged only when the text differs, and above it
    // ran before cbWhole was ticked again.
    edKwotaChange();
}

// With cbWhole ticked the text is not parsed at all. Otherwise, for a line of 100.00, a typed
// 30.00 is returned, while 100.01, -1.00 or unreadable text gives none. Zero passes here and is
// dealt with by bbOkClick.
std::optional<Money> TfmBuforPrzenies::amount() const
{
    if (cbWhole->isChecked())
        return m_full;
    const std::optional<Money> typed = ParseAmount(edKwota->text());
    if (!typed || typed->isNegative() || *typed > m_full)
        return std::nullopt;
    return typed;
}

void TfmBuforPrzenies::edKwotaChange()
{
    const std::optional<Money> moved = amount();
    // What would stay on the line: 100.00 less 30.00 shows 70.00, and an amount that cannot be
    // moved shows blank.
    edSaldo->setText(moved ? (m_full - *moved).format() : QString());
}

void TfmBuforPrzenies::cbWholeClick()
{
    if (cbWhole->isChecked())
        edKwota->setText(AmountEditText(m_full));
    // Unticking leaves the full amount in the field as the text to start editing from.
    edKwota->setEnabled(!cbWhole->isChecked());
    edKwotaChange();
}

void TfmBuforPrzenies::cbPodstClick()
{
    // Clearing the selection makes bbOkClick send BasicBuffer as the chosen buffer. Unticking
    // frees the list again but does not bring the earlier choice back.
    if (cbPodst->isChecked())
        cbBufor->setCurrentIndex(-1);
    cbBufor->setEnabled(!cbPodst->isChecked());
}

void TfmBuforPrzenies::bbOkClick()
{
    BufferMove move;
    move.lineId = m_lineId;
    move.currentBuffer = m_currentBuffer;
    move.fullAmount = m_full;
    move.toBasic = cbPodst->isChecked();
    // No selection also yields BasicBuffer; toBasic, set above, is what tells the ticked basic
    // buffer from a list left without a choice.
    move.chosenBuffer = cbBufor->currentIndex() >= 0 ? cbBufor->currentData().toInt() : BasicBuffer;
    const std::optional<Money> typed = amount();
    // An unreadable amount goes into the check as zero, so a refusal of the buffer choice is shown
    // first. typed is tested separately afterwards, or the bad text would pass for a zero move and
    // close the dialog.
    move.amount = typed.value_or(Money());
    if (const QString refusal = BufferMoveRefusal(move); !refusal.isEmpty()) {
        platform::ui().warning(refusal);
        return;
    }
    // The amount lies between 0 and the line's.
    if (!typed) {
        platform::ui().warning(WrongMoveAmountText());
        return;
    }
    // Nothing to move: the clerk is told and the dialog closes without touching the database.
    if (move.amount <= Money()) {
        platform::ui().information(ZeroAmountMoveText());
        accept();
        return;
    }
    if (!m_tx) {
        reject();
        return;
    }
    try {
        // All three results leave the switch for the accept() at the end, so Accepted does not by
        // itself mean that the amount was moved.
        switch (MoveLineToBuffer(*m_tx, m_fees, move)) {
        case MoveResult::Moved:
            break;
        case MoveResult::Allocated:
            platform::ui().warning(AllocatedLineMoveText());
            break;
        case MoveResult::PartNotStored:
            platform::ui().error(MoveFailedText());
            break;
        }
    } catch (const platform::DbRowGone& gone) {
        platform::ui().warning(gone.message());
    } catch (const platform::DbError& e) {
        if (e.kind() != platform::DbErrorKind::Conflict) {
            platform::ui().error(MoveFailedText());
        } else {
            // Another desk moved from the line (or changed it): what it left is offered again.
            platform::ui().warning(e.message());
            // True keeps the dialog open with the fresh amount; false falls through to accept(),
            // reread() having told the clerk why.
            if (reread())
                return;
        }
    }
    accept();
}

// Needs m_tx to be set, which bbOkClick checks before it gets here. The members change only after
// all the checks have passed.
bool TfmBuforPrzenies::reread()
{
    std::optional<LineForMove> line;
    try {
        line = ReadLineForMove(*m_tx, m_lineId);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
        return false;
    }
    if (!line) {
        platform::ui().warning(QString::fromUtf8(platform::dbtext::deleted));
        return false;
    }
    if (line->allocated) {
        platform::ui().warning(AllocatedLineMoveText());
        return false;
    }
    // The next OK builds its move from these two, so they must both follow the line as it is now
    // stored.
    m_currentBuffer = line->buffer;
    m_full = line->amount;
    if (cbWhole->isChecked())
        edKwota->setText(AmountEditText(m_full));
    // A typed amount stays as it was. If the line fell from 100.00 to 60.00 and 80.00 was typed,
    // edSaldo goes blank here and OK no longer takes that amount.
    edKwotaChange();
    return true;
}

} // namespace finance
