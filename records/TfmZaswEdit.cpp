/*
 * Edits the certificate that is current in IBTZasw, mixing bound controls with date pickers that
 * are filled and read by hand. FormShow copies the date columns into the pickers, unlocks the
 * fields that may change and refreshes the bound number and remarks. bbOkClick copies the pickers
 * back into the row and hands it to storeEdit, which calls FormShow again when the row has to be
 * reloaded. The pairing of pickers and columns rests on DateColumns and pickers() listing them in
 * the same order.
 */
#include "records/TfmZaswEdit.h"

#include "data/TdmFib.h"
#include "platform/DataBinding.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace records {

using platform::Dataset;

// Must keep the order of pickers(), as the two are matched by index: entry 3, DATAWAZNOSCI, goes
// with dtpDataWaznosci. Reordering only one of them would still compile but would load and store
// dates under the wrong columns.
const std::array<const char*, 6> TfmZaswEdit::DateColumns = {
    "DATAWYDANIA", "DATADRUKU", "DATAWAZNOSCI_OD", "DATAWAZNOSCI", "DATAWAZNOSCI_UBEZP_OD", "DATAWAZNOSCI_UBEZP"};

TfmZaswEdit::TfmZaswEdit(data::TdmFib& fib, QWidget* parent)
    : RecordDialog(QStringLiteral("fmZaswEdit"), QStringLiteral("Zaświadczenie"), parent), m_fib(fib),
      m_binding(new platform::DataBinding(this))
{
    Dataset& zasw = fib[QStringLiteral("IBTZasw")];
    // The pending edit is tied to the dialog, so that closing it without a successful OK does not
    // leave the certificate in edit state.
    ownPending(&zasw);
    auto* form = new QFormLayout;
    body()->addLayout(form);
    dtpDataWydania = newDateEdit(QStringLiteral("dtpDataWydania"), this);
    dtpDataDruku = newDateEdit(QStringLiteral("dtpDataDruku"), this);
    dtpDataWaznosciOd = newDateEdit(QStringLiteral("dtpDataWaznosciOd"), this);
    dtpDataWaznosci = newDateEdit(QStringLiteral("dtpDataWaznosci"), this);
    dtpDataWaznosciUbezpOd = newDateEdit(QStringLiteral("dtpDataWaznosciUbezpOd"), this);
    dtpDataWaznosciUbezp = newDateEdit(QStringLiteral("dtpDataWaznosciUbezp"), this);
    DBEdit1 = newLineEdit(QStringLiteral("DBEdit1"), 10, this);
    dbeNumer = newLineEdit(QStringLiteral("dbeNumer"), 50, this);
    dbmeOpis = newMemo(QStringLiteral("dbmeOpis"), 1500, this);
    form->addRow(QStringLiteral("Data wydania:"), dtpDataWydania);
    form->addRow(QStringLiteral("Data druku:"), dtpDataDruku);
    form->addRow(QStringLiteral("Data ważności od:"), dtpDataWaznosciOd);
    form->addRow(QStringLiteral("Data ważności do:"), dtpDataWaznosci);
    form->addRow(QStringLiteral("Data ważności ubezpieczenia od:"), dtpDataWaznosciUbezpOd);
    form->addRow(QStringLiteral("Data ważności ubezpieczenia do:"), dtpDataWaznosciUbezp);
    form->addRow(QStringLiteral("Oryginał:"), DBEdit1);
    form->addRow(QStringLiteral("Numer:"), dbeNumer);
    form->addRow(QStringLiteral("Uwagi:"), dbmeOpis);
    const auto [ok, cancel] = addButtons(QStringLiteral("Ok"), QStringLiteral("Anuluj"));
    connect(ok, &QPushButton::clicked, this, &TfmZaswEdit::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // All pickers start locked. FormShow unlocks four of them, and the two insurance pickers stay
    // disabled because nothing enables them later.
    for (QDateEdit* picker : pickers())
        picker->setEnabled(false);
    resize(480, 420);

    // This field is not bound; FormShow fills it with the display text, and it stays read-only
    // throughout.
    DBEdit1->setReadOnly(true);
    m_binding->bindEdit(dbeNumer, zasw, QStringLiteral("NR"), false);
    // Locked only until the first show, when FormShow makes the number editable.
    dbeNumer->setReadOnly(true);
    m_binding->bindMemo(dbmeOpis, zasw, QStringLiteral("UWAGI"), false);
}

std::array<QDateEdit*, 6> TfmZaswEdit::pickers() const
{
    return {dtpDataWydania, dtpDataDruku, dtpDataWaznosciOd, dtpDataWaznosci, dtpDataWaznosciUbezpOd, dtpDataWaznosciUbezp};
}

void TfmZaswEdit::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    FormShow();
}

void TfmZaswEdit::FormShow()
{
    Dataset& zasw = m_fib[QStringLiteral("IBTZasw")];
    const auto all = pickers();
    for (size_t i = 0; i < all.size(); ++i) {
        const QDate date = zasw.value(QString::fromLatin1(DateColumns[i])).toDate();
        // QDateEdit ignores an invalid date and would go on showing the previous certificate's
        // day, so a column without a date is shown as EmptyDate.
        all[i]->setDate(date.isValid() ? date : EmptyDate);
    }
    // Issue, printing and membership dates and the number may change; insurance and the copy flag not.
    for (QDateEdit* picker : {dtpDataWydania, dtpDataDruku, dtpDataWaznosciOd, dtpDataWaznosci})
        picker->setEnabled(true);
    m_binding->refreshAll();
    // The copy flag as the certificates grid shows it ("Tak" for an original), not its stored code.
    DBEdit1->setText(zasw.displayText(zasw.currentRow(), zasw.fieldIndex(QStringLiteral("KOPIA"))));
    dbeNumer->setReadOnly(false);
}

// Stores in two steps: the dates are first put into the row, then storeEdit writes the whole row.
// Number and remarks need no copying, as their binding carries them.
void TfmZaswEdit::bbOkClick()
{
    Dataset& zasw = m_fib[QStringLiteral("IBTZasw")];
    const PostOutcome picked = runReported(QString(), [&] {
        // Values can be set only on a row being edited, so an edit is started if none is open; one
        // the caller began is simply continued.
        if (zasw.state() != Dataset::State::Edit)
            zasw.edit();
        const auto all = pickers();
        for (size_t i = 0; i < all.size(); ++i)
            zasw.setValue(QString::fromLatin1(DateColumns[i]), all[i]->date());
    });
    // Posted says here that the dates were set without an error. On a failure the window stays
    // open and storeEdit is not reached.
    if (picked != PostOutcome::Posted)
        return;
    // A certificate another desk changed is shown as it now stands, with the clerk's changes on it,
    // for the next OK; one another desk deleted closes the window with nothing stored.
    if (storeEdit(zasw, QString(), [this] { FormShow(); }))
        accept();
}

} // namespace records
