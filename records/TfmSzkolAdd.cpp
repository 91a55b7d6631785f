/*
 * Holds two dialogs around the training entries of a member. The first narrows the DT_SZKOL
 * catalogue by day and organiser, records the chosen row in its Selected fields, and then either
 * hands that back or appends an IBTSzkol entry. The second edits three marks of the current
 * IBTSzkol row through bound check boxes. Both reach their datasets through the shared data
 * module, which is why the first one takes its catalogue filter off again when it closes.
 */
#include "records/TfmSzkolAdd.h"

#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace records {

using platform::Dataset;

TfmSzkolAdd::TfmSzkolAdd(data::TdmFib& fib, QWidget* parent)
    : RecordDialog(QStringLiteral("fmSzkolAdd"), QStringLiteral("Dodawanie do rejestru szkoleń"), parent), m_fib(fib),
      m_binding(new platform::DataBinding(this))
{
    Dataset& ds = fib[QStringLiteral("DT_SZKOL")];
    catalogue = buildCatalogueView(this, *m_binding, ds, QStringLiteral("dbmSzkolOpis"), QStringLiteral("dbmSzkolOrganizator"));
    auto* top = new QHBoxLayout;
    body()->addLayout(top, 1);
    top->addWidget(catalogue.grid, 3);
    auto* memos = new QVBoxLayout;
    memos->addWidget(new QLabel(QStringLiteral("Opis:"), this));
    memos->addWidget(catalogue.description);
    memos->addWidget(new QLabel(QStringLiteral("Organizator:"), this));
    memos->addWidget(catalogue.organiser);
    top->addLayout(memos, 2);

    auto* search = new QGroupBox(QStringLiteral("Wyszukiwanie"), this);
    auto* searchLayout = new QGridLayout(search);
    cbFiData = new QCheckBox(QStringLiteral("Data:"), search);
    cbFiData->setObjectName(QStringLiteral("cbFiData"));
    dtpData = newDateEdit(QStringLiteral("dtpData"), search);
    cbFiOrg = new QCheckBox(QStringLiteral("Organizator:"), search);
    cbFiOrg->setObjectName(QStringLiteral("cbFiOrg"));
    edFiOrg = newLineEdit(QStringLiteral("edFiOrg"), 254, search);
    searchLayout->addWidget(cbFiData, 0, 0);
    searchLayout->addWidget(dtpData, 0, 1);
    searchLayout->addWidget(cbFiOrg, 1, 0);
    searchLayout->addWidget(edFiOrg, 1, 1);
    body()->addWidget(search);
    cbZaprAdd = new QCheckBox(QStringLiteral("ustaw zaproszony na Tak"), this);
    cbZaprAdd->setObjectName(QStringLiteral("cbZaprAdd"));
    cbZaprAdd->setChecked(true);
    body()->addWidget(cbZaprAdd);
    const auto [ok, cancel] = addButtons(QStringLiteral("OK"), QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &TfmSzkolAdd::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(820, 560);

    // Typing refilters even while the organiser box is unticked; filter() then simply leaves the
    // text out. The boxes use clicked, which setChecked() does not emit, so FormShow() can reset
    // them without starting a query for each.
    connect(edFiOrg, &QLineEdit::textChanged, this, &TfmSzkolAdd::edFiOrgChange);
    connect(cbFiData, &QCheckBox::clicked, this, &TfmSzkolAdd::edFiOrgChange);
    connect(cbFiOrg, &QCheckBox::clicked, this, &TfmSzkolAdd::edFiOrgChange);
    // The date counts only while its box is ticked. The box starts unticked, so setting today's
    // date below does not touch the catalogue.
    connect(dtpData, &QDateEdit::dateChanged, this, [this] {
        if (cbFiData->isChecked())
            edFiOrgChange();
    });
    // FormCreate
    dtpData->setDate(QDate::currentDate());
    edFiOrg->clear();
}

CatalogueFilter TfmSzkolAdd::filter() const
{
    // A single day serves as both ends of the period: with 15 May picked, from and to are both 15
    // May. An unticked box leaves its part of the filter as constructed.
    CatalogueFilter f;
    if (cbFiData->isChecked())
        f.from = f.to = dtpData->date();
    if (cbFiOrg->isChecked())
        f.organiserPrefix = edFiOrg->text();
    return f;
}

void TfmSzkolAdd::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    FormShow();
}

void TfmSzkolAdd::FormShow()
{
    Dataset& ds = m_fib[QStringLiteral("DT_SZKOL")];
    if (!ds.isActive())
        ds.open();
    // Each showing starts with both conditions off. The date and the organiser text keep their
    // last values and apply again once their box is ticked. The explicit call is needed because
    // setChecked() does not emit clicked.
    cbFiData->setChecked(false);
    cbFiOrg->setChecked(false);
    edFiOrgChange();
    catalogue.grid->setFocus();
}

void TfmSzkolAdd::edFiOrgChange()
{
    applyCatalogueFilter(m_fib[QStringLiteral("DT_SZKOL")], filter());
}

void TfmSzkolAdd::bbOkClick()
{
    const Dataset& ds = m_fib[QStringLiteral("DT_SZKOL")];
    // Cleared first so that a choice from an earlier showing cannot pass for a new one. 0 means
    // nothing chosen, and a null ID also converts to 0 and ends in the warning.
    SelectedSzkolId = 0;
    if (ds.isActive() && ds.rowCount() > 0 && ds.currentRow() >= 0)
        SelectedSzkolId = ds.value(QStringLiteral("ID")).toInt();
    SelectedZaproszony = cbZaprAdd->isChecked() ? 1 : 0;
    if (SelectedSzkolId == 0) {
        platform::ui().warning(NoTrainingText);
        return;
    }
    SelectedSzkolText = trainingText(ds.text(QStringLiteral("OPIS")), ds.date(QStringLiteral("DATA")));
    // The Selected fields are complete at this point, so the caller can read them after accept();
    // no entry is written in this mode.
    if (SelectOnly) {
        accept();
        return;
    }
    Dataset& entries = m_fib[QStringLiteral("IBTSzkol")];
    const PostOutcome outcome = runReported(QStringLiteral("Błąd dodawania szkolenia!"), [&] {
        if (!entries.isActive())
            m_fib.EnsureOpen({entries.name()});
        entries.append();
        entries.setValue(QStringLiteral("ID"), SelectedSzkolId);
        entries.setValue(QStringLiteral("ZAPROSZONY"), SelectedZaproszony);
        // A new entry starts as not present and without a certificate; only ZAPROSZONY follows the
        // check box. 1 and 0 are also the values TfmSzkolEdit binds its boxes with.
        entries.setValue(QStringLiteral("OBECNY"), 0);
        entries.setValue(QStringLiteral("ZASWIADCZENIE"), 0);
        entries.post();
    });
    if (outcome != PostOutcome::Posted) {
        // The failed append must not stay pending in the shared dataset. The dialog remains open
        // with the choice intact.
        if (isPending(entries))
            entries.cancel();
        return;
    }
    // Reopening runs the query again, so the list shows the stored entry as the database returns
    // it.
    entries.close();
    entries.open();
    accept();
}

// accept() and reject() both end here, so the reset covers OK and cancel alike. A caller that
// wants SelectOnly has to set it before each showing, while the Selected fields survive for it to
// read.
void TfmSzkolAdd::done(int result)
{
    // Choosing holds for one showing, and the catalogue's filter stays with this dialog.
    SelectOnly = false;
    m_fib[QStringLiteral("DT_SZKOL")].setFilter({});
    RecordDialog::done(result);
}

TfmSzkolEdit::TfmSzkolEdit(data::TdmFib& fib, QWidget* parent)
    : RecordDialog(QStringLiteral("fmSzkolEdit"), QStringLiteral("Edycja rejestru szkoleń"), parent), m_fib(fib),
      m_binding(new platform::DataBinding(this))
{
    Dataset& entries = fib[QStringLiteral("IBTSzkol")];
    ownPending(&entries);
    const std::pair<QCheckBox**, std::pair<const char*, const char*>> boxes[] = {
        {&dbcbZapr, {"dbcbZapr", "Zaproszony"}},
        {&dbcbObecn, {"dbcbObecn", "Obecny"}},
        {&dbcbZasw, {"dbcbZasw", "Otrzymał zaświadczenie"}},
    };
    // Matched to boxes by position, so both lists must keep the same order: index 1 ties dbcbObecn
    // to OBECNY.
    const char* const fields[] = {"ZAPROSZONY", "OBECNY", "ZASWIADCZENIE"};
    int i = 0;
    for (const auto& [box, names] : boxes) {
        *box = new QCheckBox(QString::fromUtf8(names.second), this);
        (*box)->setObjectName(QString::fromLatin1(names.first));
        body()->addWidget(*box);
        m_binding->bindCheck(*box, entries, QString::fromLatin1(fields[i++]), 1, 0, false);
    }
    const auto [ok, cancel] = addButtons(QStringLiteral("OK"), QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &TfmSzkolEdit::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 170);
}

void TfmSzkolEdit::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    // The dialog can be shown again for another entry, so the boxes are reloaded from the row that
    // is current now.
    m_binding->refreshAll();
}

void TfmSzkolEdit::bbOkClick()
{
    // When the dataset is not in edit state there is nothing to store and the window just closes;
    // storeEdit() is then not called at all.
    Dataset& entries = m_fib[QStringLiteral("IBTSzkol")];
    // An entry another desk changed is shown as it now stands, with the clerk's marks on it, for the
    // next OK; one another desk deleted closes the window with nothing stored.
    if (entries.state() != Dataset::State::Edit || storeEdit(entries, QString()))
        accept();
}

} // namespace records
