/*
 * Edits the current row of IBTUprawnienia through controls bound directly to its columns. The
 * constructor makes the bindings and loads the dictionary items; each show refreshes the controls
 * from the row that is current then. The caller must have started the edit before showing the
 * window, and bbOkClick stores it through storeEdit. Because the controls work on the dataset
 * itself, a close without OK has to cancel the edit, which ownPending arranges.
 */
#include "records/TfmUprEdit.h"

#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/UiService.h"
#include "records/TfmUprAdd.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace records {

using platform::Dataset;

TfmUprEdit::TfmUprEdit(data::TdmFib& fib, QWidget* parent)
    : RecordDialog(QStringLiteral("fmUprEdit"), QStringLiteral("Edycja uprawnień"), parent), m_fib(fib),
      m_binding(new platform::DataBinding(this))
{
    Dataset& upr = fib[QStringLiteral("IBTUprawnienia")];
    // Ties the pending edit to this dialog, so that Cancel or closing the window does not leave
    // the row in edit state.
    ownPending(&upr);
    auto* form = new QFormLayout;
    body()->addLayout(form);
    dbeNr = newLineEdit(QStringLiteral("dbeNr"), 30, this);
    dbeData = newLineEdit(QStringLiteral("dbeData"), 10, this);
    auto box = [this](const char* name) {
        auto* b = new QComboBox(this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    dbcbSpec = box("dbcbSpec");
    dbcbSpja = box("dbcbSpja");
    dbcbRodzaj = box("dbcbRodzaj");
    dbcbZakres = box("dbcbZakres");
    cbUprTyp = box("cbUprTyp");
    dbmeWydane = newMemo(QStringLiteral("dbmeWydane"), 254, this);
    dbmeUwagi = newMemo(QStringLiteral("dbmeUwagi"), 254, this);
    form->addRow(QStringLiteral("Numer:"), dbeNr);
    form->addRow(QStringLiteral("Data wydania:"), dbeData);
    form->addRow(QStringLiteral("Typ:"), cbUprTyp);
    form->addRow(QStringLiteral("Specjalność:"), dbcbSpec);
    form->addRow(QStringLiteral("Specjalizacja:"), dbcbSpja);
    form->addRow(QStringLiteral("Rodzaj:"), dbcbRodzaj);
    form->addRow(QStringLiteral("Zakres:"), dbcbZakres);
    form->addRow(QStringLiteral("Wydane przez:"), dbmeWydane);
    form->addRow(QStringLiteral("Uwagi:"), dbmeUwagi);
    const auto [ok, cancel] = addButtons(QStringLiteral("OK"), QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &TfmUprEdit::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 460);

    m_binding->bindEdit(dbeNr, upr, QStringLiteral("NR"), false);
    m_binding->bindEdit(dbeData, upr, QStringLiteral("DATAWYDANIA"), false);
    // Each entry gives the control, the qualification's column, the dictionary dataset and the
    // dictionary's text column. The last one, for example, binds cbUprTyp to TYP with the texts of
    // TYP in DT_UPR_TYP.
    const std::tuple<QComboBox*, const char*, const char*, const char*> lists[] = {
        {dbcbSpec, "SPECJALNOSC", "DT_UPR_SPEC", "SPECJALNOSC"},
        {dbcbSpja, "SPECJALIZACJA", "DT_UPR_SPJA", "SPECJALIZACJA"},
        {dbcbRodzaj, "RODZAJ", "DT_UPR_RODZ", "RODZAJ"},
        {dbcbZakres, "ZAKRES", "DT_UPR_ZAKR", "ZAKRES"},
        {cbUprTyp, "TYP", "DT_UPR_TYP", "TYP"},
    };
    for (const auto& [control, field, dictionary, text] : lists) {
        const auto items = dictionaryItems(fib[QString::fromLatin1(dictionary)], QString::fromLatin1(text));
        m_binding->bindCombo(control, upr, QString::fromLatin1(field), items, false);
        // The popup is made tall enough for the whole dictionary: seven entries give 7, and an
        // empty dictionary gives 1 instead of 0.
        control->setMaxVisibleItems(std::max<int>(1, int(items.size())));
    }
    m_binding->bindMemo(dbmeWydane, upr, QStringLiteral("WYDANEPRZEZ"), false);
    m_binding->bindMemo(dbmeUwagi, upr, QStringLiteral("UWAGI"), false);
}

void TfmUprEdit::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    // The bindings are made once in the constructor, while the current row may differ at each
    // show, so the controls are loaded again here.
    m_binding->refreshAll();
    dbeNr->setFocus();
}

void TfmUprEdit::bbOkClick()
{
    // Tests what the controls show. A refusal leaves both the window and the row's edit open, so
    // the user can go on typing.
    if (dbeNr->text().isEmpty() || dbmeWydane->toPlainText().isEmpty()) {
        platform::ui().warning(IncompleteDataText);
        return;
    }
    Dataset& upr = m_fib[QStringLiteral("IBTUprawnienia")];
    // A qualification another desk changed is shown as it now stands, for the next OK; one another
    // desk deleted closes the window with nothing stored.
    if (upr.state() != Dataset::State::Edit || storeEdit(upr, QString()))
        accept();
}

} // namespace records
