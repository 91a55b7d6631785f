/*
 * Lets the clerk move one buffered statement line to another buffer, working directly on the
 * current row of the shared IBTWplatyBufory dataset. Showing the dialog puts that row into the
 * Edit state, and the row stays there until "Zapisz" posts it or another way of closing cancels
 * it. The dataset's state is thus the link between the methods: saving and closing both test it to
 * learn whether an edit is open.
 */
#include "finance/TfmWplBuforEdit.h"

#include "data/TdmFib.h"
#include "finance/PaymentBuffers.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/StoredRow.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace finance {

namespace {

// Looked up afresh at each use; the callers handle a null result.
platform::Dataset* bufferedLines(data::TdmFib& local)
{
    return local.findDataset(QStringLiteral("IBTWplatyBufory"));
}

} // namespace

TfmWplBuforEdit::TfmWplBuforEdit(data::TdmFib& local, QWidget* parent) : QDialog(parent), m_local(local)
{
    setObjectName(QStringLiteral("fmWplBuforEdit"));
    setWindowTitle(QStringLiteral("Edycja wpłaty w buforze"));
    edKwota = new QLineEdit(this);
    edKwota->setObjectName(QStringLiteral("edKwota"));
    edKwota->setReadOnly(true);
    edKwota->setAlignment(Qt::AlignRight);
    cbBufor = new QComboBox(this);
    cbBufor->setObjectName(QStringLiteral("cbBufor"));
    dbmUwagi = new QPlainTextEdit(this);
    dbmUwagi->setObjectName(QStringLiteral("dbmUwagi"));
    dbmUwagi->setReadOnly(true);
    bbOk = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), QStringLiteral("Zapisz"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbCancel = new QPushButton(QIcon::fromTheme(QStringLiteral("window-close")), QStringLiteral("Zamknij"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Kwota:"), edKwota);
    form->addRow(QStringLiteral("Bufor:"), cbBufor);
    form->addRow(QStringLiteral("Uwagi:"), dbmUwagi);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(440);
    connect(bbOk, &QPushButton::clicked, this, &TfmWplBuforEdit::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmWplBuforEdit::bbCancelClick);
}

void TfmWplBuforEdit::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// The fields are cleared first, so when there is no row, or loading fails, the dialog stays blank
// instead of showing the previous line.
void TfmWplBuforEdit::FormShow()
{
    cbBufor->clear();
    edKwota->clear();
    dbmUwagi->clear();
    platform::Dataset* lines = bufferedLines(m_local);
    if (!lines || !lines->isActive() || lines->isEmpty())
        return;
    try {
        // The buffers are read before edit() is called: if reading them fails, the row has not
        // been put into the Edit state by this method.
        for (const PaymentBuffer& b : LoadPaymentBufferTable(m_local.ibTrans()).buffers)
            cbBufor->addItem(b.name, b.id);
        lines->edit();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
        return;
    }
    edKwota->setText(lines->money(QStringLiteral("KWOTA")).format());
    dbmUwagi->setPlainText(lines->text(QStringLiteral("OPIS")));
    // findData gives -1 when the line's buffer is not in the list, which leaves the box without a
    // choice. bbOkClick then keeps the stored ID_BUFOR as it is.
    cbBufor->setCurrentIndex(cbBufor->findData(int(lines->integer(QStringLiteral("ID_BUFOR")))));
}

void TfmWplBuforEdit::bbOkClick()
{
    platform::Dataset* lines = bufferedLines(m_local);
    // No edit is open when FormShow found no row or failed, so "Zapisz" then closes like "Zamknij"
    // and posts nothing.
    if (!lines || lines->state() != platform::Dataset::State::Edit) {
        reject();
        return;
    }
    try {
        if (cbBufor->currentIndex() >= 0)
            lines->setValue(QStringLiteral("ID_BUFOR"), cbBufor->currentData());
        lines->post();
    } catch (const platform::DbConflict& e) {
        // Another desk changed the line, or deleted it: nothing was written, and the clerk is told
        // which. The dialog closes as not saved; the tab shows the line as it now stands.
        lines->cancel();
        // DbRowGone already says that the row was deleted. For any other conflict the database is
        // asked whether the row still exists, and if that question fails too, the conflict's own
        // message is shown.
        bool gone = dynamic_cast<const platform::DbRowGone*>(&e) != nullptr;
        try {
            gone = gone || !platform::IsRowStored(*lines);
        } catch (const platform::DbError&) {
        }
        platform::ui().warning(gone ? QString::fromUtf8(platform::RowDeletedText) : e.message());
        // The base class is called directly because the edit was cancelled above; the override
        // would have nothing left to drop.
        QDialog::reject();
        return;
    } catch (const std::exception& e) {
        lines->cancel();
        platform::ui().error(platform::exceptionText(e));
        QDialog::reject();
        return;
    }
    accept();
}

void TfmWplBuforEdit::bbCancelClick()
{
    reject();
}

// Escape and the caption bar's close button reach this override as well as "Zamknij". The state
// test avoids cancelling when FormShow never opened an edit.
void TfmWplBuforEdit::reject()
{
    // Every way of closing without "Zapisz" drops the change.
    if (platform::Dataset* lines = bufferedLines(m_local); lines && lines->state() == platform::Dataset::State::Edit)
        lines->cancel();
    QDialog::reject();
}

} // namespace finance
