/*
 * Collects a new qualification in unbound controls and appends it to IBTUprawnienia when OK is
 * pressed. The constructor fills the five dictionary lists once; each show then runs FormShow,
 * which empties the texts and selects the usual entries. Nothing touches the dataset until
 * bbOkClick has checked the input, so Cancel has no row to undo. A failed post drops the appended
 * row but leaves the window and its contents in place for another try.
 */
#include "records/TfmUprAdd.h"

#include "data/TdmFib.h"
#include "platform/UiService.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace records {

using platform::Dataset;

TfmUprAdd::TfmUprAdd(data::TdmFib& fib, QWidget* parent)
    : RecordDialog(QStringLiteral("fmUprAdd"), QStringLiteral("Dodawnie uprawnień"), parent), m_fib(fib)
{
    auto* form = new QFormLayout;
    body()->addLayout(form);
    leNr = newLineEdit(QStringLiteral("leNr"), 30, this);
    dtpData = newDateEdit(QStringLiteral("dtpData"), this);
    cbSpec = new DictionaryBox(QStringLiteral("cbSpec"), this);
    cbSpja = new DictionaryBox(QStringLiteral("cbSpja"), this);
    cbRodzaj = new DictionaryBox(QStringLiteral("cbRodzaj"), this);
    cbZakres = new DictionaryBox(QStringLiteral("cbZakres"), this);
    cbUprTyp = new DictionaryBox(QStringLiteral("cbUprTyp"), this);
    meWydane = newMemo(QStringLiteral("meWydane"), 254, this);
    meUwagi = newMemo(QStringLiteral("meUwagi"), 254, this);
    form->addRow(QStringLiteral("Numer:"), leNr);
    form->addRow(QStringLiteral("Data wydania:"), dtpData);
    form->addRow(QStringLiteral("Typ:"), cbUprTyp);
    form->addRow(QStringLiteral("Specjalność:"), cbSpec);
    form->addRow(QStringLiteral("Specjalizacja:"), cbSpja);
    form->addRow(QStringLiteral("Rodzaj:"), cbRodzaj);
    form->addRow(QStringLiteral("Zakres:"), cbZakres);
    form->addRow(QStringLiteral("Wydane przez:"), meWydane);
    form->addRow(QStringLiteral("Uwagi:"), meUwagi);
    const auto [ok, cancel] = addButtons(QStringLiteral("OK"), QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &TfmUprAdd::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 460);

    // FormCreate: the lists of the four dictionaries and of the types.
    cbSpec->fill(fib[QStringLiteral("DT_UPR_SPEC")], QStringLiteral("SPECJALNOSC"));
    cbSpja->fill(fib[QStringLiteral("DT_UPR_SPJA")], QStringLiteral("SPECJALIZACJA"));
    cbRodzaj->fill(fib[QStringLiteral("DT_UPR_RODZ")], QStringLiteral("RODZAJ"));
    cbZakres->fill(fib[QStringLiteral("DT_UPR_ZAKR")], QStringLiteral("ZAKRES"));
    cbUprTyp->fill(fib[QStringLiteral("DT_UPR_TYP")], QStringLiteral("TYP"));
}

void TfmUprAdd::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    FormShow();
}

// Resets the controls for a fresh entry. It only selects among the entries the constructor loaded,
// so it needs the lists filled beforehand.
void TfmUprAdd::FormShow()
{
    leNr->clear();
    dtpData->setDate(QDate::currentDate());
    meWydane->clear();
    meUwagi->clear();
    // The usual speciality, specialisation, kind and scope stand at these places of the lists.
    const std::pair<DictionaryBox*, int> defaults[] = {{cbSpec, 2}, {cbSpja, 0}, {cbRodzaj, 1}, {cbZakres, 1}};
    // The position is capped at the last entry: with two specialities the wanted index 2 becomes
    // 1, and with an empty list it becomes -1, which a combo box takes as no selection.
    for (const auto& [box, position] : defaults)
        box->setCurrentIndex(std::min(position, box->count() - 1));
    // Type 1 where the dictionary has it, else its first entry.
    cbUprTyp->setCode(1);
    // The count test leaves an empty type list unselected.
    if (cbUprTyp->currentIndex() < 0 && cbUprTyp->count() > 0)
        cbUprTyp->setCurrentIndex(0);
    leNr->setFocus();
}

void TfmUprAdd::bbOkClick()
{
    // Checked before append(), so a refused OK leaves no half-filled row behind in the dataset.
    if (leNr->text().isEmpty() || meWydane->toPlainText().isEmpty()) {
        platform::ui().warning(IncompleteDataText);
        return;
    }
    Dataset& upr = m_fib[QStringLiteral("IBTUprawnienia")];
    // Opening, appending, setting and posting run as one reported step: an exception in any of
    // them skips the rest, and the outcome then decides whether the window closes.
    const PostOutcome outcome = runReported(QStringLiteral("Błąd dodawania uprawnień!"), [&] {
        if (!upr.isActive())
            upr.open();
        upr.append();
        upr.setValue(QStringLiteral("NR"), leNr->text());
        upr.setValue(QStringLiteral("DATAWYDANIA"), dtpData->date());
        // The boxes give the dictionary code of the chosen entry, not the text shown or its place
        // in the list.
        upr.setValue(QStringLiteral("SPECJALNOSC"), cbSpec->code());
        upr.setValue(QStringLiteral("SPECJALIZACJA"), cbSpja->code());
        upr.setValue(QStringLiteral("RODZAJ"), cbRodzaj->code());
        upr.setValue(QStringLiteral("ZAKRES"), cbZakres->code());
        upr.setValue(QStringLiteral("WYDANEPRZEZ"), meWydane->toPlainText());
        upr.setValue(QStringLiteral("UWAGI"), meUwagi->toPlainText());
        upr.setValue(QStringLiteral("TYP"), cbUprTyp->code());
        upr.post();
    });
    if (outcome == PostOutcome::Posted) {
        accept();
        return;
    }
    // The failure may have come from open(), before any row was appended, so cancel() is called
    // only when a row is pending. Without the cancel, the next OK would append while the failed
    // row was still there.
    if (isPending(upr))
        upr.cancel();
}

} // namespace records
