/*
 * Builds the form shared by adding and editing a payment buffer, and the dialog that adds one.
 * BufferForm lays out the fields and checks the typed texts in accepted(), while each derived form
 * does its own storing in bbOkClick. The caller sets the transaction before showing the form;
 * TfmBuforWplAdd then stores the buffer and keeps its id for storedId().
 */
#include "finance/TfmBuforWplAdd.h"

#include "finance/PaymentBuffers.h"
#include "platform/DbError.h"
#include "platform/UiService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace finance {

BufferForm::BufferForm(const QString& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    edNazwa = new QLineEdit(this);
    edNazwa->setObjectName(QStringLiteral("edNazwa"));
    edNazwa->setMaxLength(100);
    edKwoty = new QLineEdit(this);
    edKwoty->setMaxLength(100); // KWOTY of BUFORY_WPLAT
    edKwoty->setObjectName(QStringLiteral("edKwoty"));
    bbOk = new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-ok")), QStringLiteral("Ok"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    bbCancel = new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-cancel")), QStringLiteral("Anuluj"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Nazwa bufora"), this));
    layout->addWidget(edNazwa);
    layout->addWidget(new QLabel(QStringLiteral("Akceptowane kwoty (jedna lub więcej rodzielone średnikami):"), this));
    layout->addWidget(edKwoty);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // The virtual call is resolved at the click, so it reaches the bbOkClick of the derived form.
    connect(bbOk, &QPushButton::clicked, this, [this] { bbOkClick(); });
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// An empty refusal means that the texts may be stored. failureText is handed on to the check, so
// each form brings its own wording.
bool BufferForm::accepted(const QString& failureText)
{
    const QString refusal = BufferRefusal(edNazwa->text(), edKwoty->text(), failureText);
    if (refusal.isEmpty())
        return true;
    platform::ui().warning(refusal);
    return false;
}

TfmBuforWplAdd::TfmBuforWplAdd(QWidget* parent) : BufferForm(QStringLiteral("Bufor wpłat - dodawanie"), parent)
{
    setObjectName(QStringLiteral("fmBuforWplAdd"));
}

void TfmBuforWplAdd::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfmBuforWplAdd::FormShow()
{
    edNazwa->clear();
    edKwoty->clear();
    // Without this a cancelled showing would still report the id stored by an earlier one.
    m_storedId = 0;
}

void TfmBuforWplAdd::bbOkClick()
{
    if (!m_tx || !accepted(BufferFailureAddText()))
        return;
    try {
        m_storedId = AddPaymentBuffer(*m_tx, edNazwa->text(), edKwoty->text());
    } catch (const platform::DbError&) {
        // The throw skipped the assignment, so m_storedId is still 0, and the dialog stays open
        // with the typed texts.
        platform::ui().error(BufferFailureAddText());
        return;
    }
    accept();
}

} // namespace finance
