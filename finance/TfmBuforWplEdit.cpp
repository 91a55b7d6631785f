#include "finance/TfmBuforWplEdit.h"

#include "finance/PaymentBuffers.h"
#include "platform/DbError.h"
#include "platform/UiService.h"

#include <QLineEdit>

namespace finance {

TfmBuforWplEdit::TfmBuforWplEdit(QWidget* parent) : BufferForm(QStringLiteral("Bufor wpłat - Edycja"), parent)
{
    setObjectName(QStringLiteral("fmBuforWplEdit"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void TfmBuforWplEdit::setBuffer(int id, const QString& name, const QString& amounts)
{
    m_read = {id, name, amounts};
    edNazwa->setText(name);
    edKwoty->setText(amounts);
}

void TfmBuforWplEdit::bbOkClick()
{
    // A refused text keeps the dialog open with what was typed.
    if (!m_tx || !accepted(BufferFailureEditText()))
        return;
    try {
        EditPaymentBuffer(*m_tx, m_read, edNazwa->text(), edKwoty->text());
    } catch (const platform::DbError& e) {
        // Another desk held the buffer past the bound: nothing stored, the dialog keeps what was typed.
        if (e.lockTimedOut()) {
            platform::ui().warning(e.message());
            return;
        }
        // Another desk changed or deleted the buffer (or holds it): its work stands, and the clerk
        // is told so; the list shows the buffer as it is now.
        if (e.kind() == platform::DbErrorKind::Conflict)
            platform::ui().warning(e.message());
        else
            platform::ui().error(BufferFailureEditText());
        reject();
        return;
    }
    accept();
}

} // namespace finance
