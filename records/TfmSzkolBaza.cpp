/*
 * Maintains the DT_SZKOL catalogue in one window, with the grid, the memos, the filter and the
 * buttons all working on the dataset that szkol() returns. Any change to the search controls leads
 * to edFiOrgChange(), which rebuilds the whole filter and applies it. New trainings are typed into
 * unbound controls and copied over on Ok, while the edit group is bound to the current row.
 * Showing the window resets the conditions and the add memos, and closing it takes the filter off
 * the shared dataset.
 */
#include "records/TfmSzkolBaza.h"

#include "app/Settings.h"
#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/DbError.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace records {

using platform::Dataset;

TfmSzkolBaza::TfmSzkolBaza(data::TdmFib& fib, QWidget* parent)
    : RecordDialog(QStringLiteral("fmSzkolBaza"), QStringLiteral("Baza szkoleń"), parent), m_fib(fib),
      m_binding(new platform::DataBinding(this))
{
    Dataset& ds = szkol();
    ownPending(&ds);
    auto* columns = new QHBoxLayout;
    body()->addLayout(columns);

    auto* defined = new QGroupBox(QStringLiteral("Zdefiniowane szkolenia"), this);
    auto* definedLayout = new QVBoxLayout(defined);
    catalogue = buildCatalogueView(defined, *m_binding, ds, QStringLiteral("dbmSzkolOpis"), QStringLiteral("dbmSzkolOrganizator"));
    // The dialog sees the grid's key presses before the grid does, which is how the Delete key
    // reaches eventFilter().
    catalogue.grid->installEventFilter(this);
    // Replacing the header discards the table's former one together with its column widths, so the
    // width and the header options are set only after the new one is in place.
    auto* header = new BoldTitleHeader(catalogue.grid);
    header->setObjectName(QStringLiteral("dbgSzkoleniaHeader"));
    catalogue.grid->setHorizontalHeader(header);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignCenter);
    // A header built by hand is not clickable by default, and without this sectionClicked would
    // not be emitted.
    header->setSectionsClickable(true);
    catalogue.grid->setColumnWidth(0, 90);
    // dbgSzkoleniaTitleClick: the clicked title in bold, the order of the rows unchanged.
    connect(header, &QHeaderView::sectionClicked, header, &BoldTitleHeader::setBoldSection);
    definedLayout->addWidget(catalogue.grid, 3);
    definedLayout->addWidget(new QLabel(QStringLiteral("Opis:"), defined));
    definedLayout->addWidget(catalogue.description, 1);
    definedLayout->addWidget(new QLabel(QStringLiteral("Organizator:"), defined));
    definedLayout->addWidget(catalogue.organiser, 1);
    bbRecCount = newButton(QStringLiteral("bbRecCount"), QStringLiteral("Licza szkoleń"), defined);
    definedLayout->addWidget(bbRecCount, 0, Qt::AlignLeft);
    columns->addWidget(defined, 1);

    auto* side = new QVBoxLayout;
    columns->addLayout(side);
    auto* search = new QGroupBox(QStringLiteral("Wyszukiwanie"), this);
    auto* searchLayout = new QGridLayout(search);
    cbFiData = new QCheckBox(QStringLiteral("Data od:"), search);
    cbFiData->setObjectName(QStringLiteral("cbFiData"));
    dtpDataOd = newDateEdit(QStringLiteral("dtpDataOd"), search);
    dtpDataDo = newDateEdit(QStringLiteral("dtpDataDo"), search);
    cbFiOrg = new QCheckBox(QStringLiteral("Organizator:"), search);
    cbFiOrg->setObjectName(QStringLiteral("cbFiOrg"));
    edFiOrg = newLineEdit(QStringLiteral("edFiOrg"), 254, search);
    searchLayout->addWidget(cbFiData, 0, 0);
    searchLayout->addWidget(dtpDataOd, 0, 1);
    searchLayout->addWidget(new QLabel(QStringLiteral("do"), search), 0, 2);
    searchLayout->addWidget(dtpDataDo, 0, 3);
    searchLayout->addWidget(cbFiOrg, 1, 0);
    searchLayout->addWidget(edFiOrg, 1, 1, 1, 3);
    side->addWidget(search);

    // The add and edit groups: a date, the description and the organiser, and their two buttons.
    const auto group = [this, side](const QString& title, QWidget* date, QPlainTextEdit* description,
                                    QPlainTextEdit* organiser, QPushButton* ok, QPushButton* cancel) {
        // The controls arrive with the dialog as their parent; placing them in the box's layout
        // makes the box their parent instead, so they show inside it.
        auto* box = new QGroupBox(title, this);
        auto* form = new QFormLayout(box);
        auto* buttons = new QHBoxLayout;
        // The stretch takes the free width and pushes both buttons to the right edge.
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        // Low memos, so that the window fits a 768-pixel screen; they scroll.
        description->setMinimumHeight(48);
        organiser->setMinimumHeight(48);
        form->addRow(QStringLiteral("Data:"), date);
        form->addRow(QStringLiteral("Opis:"), description);
        form->addRow(QStringLiteral("Organizator:"), organiser);
        form->addRow(buttons);
        side->addWidget(box);
    };
    dtpAddData = newDateEdit(QStringLiteral("dtpAddData"), this);
    // The add and edit memos are given the same numbers, 8000 for the description and 254 for the
    // organiser. Change them in pairs, so that a text accepted in one group also fits the other.
    meAddOpis = newMemo(QStringLiteral("meAddOpis"), 8000, this);
    meAddOrganizator = newMemo(QStringLiteral("meAddOrganizator"), 254, this);
    bbAddOk = newButton(QStringLiteral("bbAddOk"), QStringLiteral("Ok"), this);
    bbAddCancel = newButton(QStringLiteral("bbAddCancel"), QStringLiteral("Anuluj"), this);
    group(QStringLiteral("Dodawanie nowego szkolenia"), dtpAddData, meAddOpis, meAddOrganizator, bbAddOk, bbAddCancel);
    dbeEditData = newLineEdit(QStringLiteral("dbeEditData"), 10, this);
    dbmEditOpis = newMemo(QStringLiteral("dbmEditOpis"), 8000, this);
    dbmEditOrganizator = newMemo(QStringLiteral("dbmEditOrganizator"), 254, this);
    bbEditOk = newButton(QStringLiteral("bbEditOk"), QStringLiteral("Ok"), this);
    bbEditCancel = newButton(QStringLiteral("bbEditCancel"), QStringLiteral("Anuluj"), this);
    group(QStringLiteral("Edycja wybranego szkolenia"), dbeEditData, dbmEditOpis, dbmEditOrganizator, bbEditOk, bbEditCancel);

    auto* remove = new QGroupBox(QStringLiteral("Usuwanie szkolenia"), this);
    auto* removeLayout = new QHBoxLayout(remove);
    removeLayout->addWidget(new QLabel(QStringLiteral("Aby usunąć aktualnie wybrane szkolenie kliknij Usuń"), remove), 1);
    bbDelete = newButton(QStringLiteral("bbDelete"), QStringLiteral("Usuń"), remove);
    removeLayout->addWidget(bbDelete);
    side->addWidget(remove);

    bbClose = newButton(QStringLiteral("bbClose"), QStringLiteral("Zamknij"), this);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(bbClose);
    body()->addLayout(foot);
    resize(1100, 640);

    // Only the edit group is bound. The add controls stay apart from the dataset, so typing a new
    // training does not alter the current row.
    m_binding->bindEdit(dbeEditData, ds, QStringLiteral("DATA"), false);
    m_binding->bindMemo(dbmEditOpis, ds, QStringLiteral("OPIS"), false);
    m_binding->bindMemo(dbmEditOrganizator, ds, QStringLiteral("ORGANIZATOR"), false);

    connect(edFiOrg, &QLineEdit::textChanged, this, &TfmSzkolBaza::edFiOrgChange);
    connect(cbFiData, &QCheckBox::clicked, this, &TfmSzkolBaza::edFiOrgChange);
    connect(cbFiOrg, &QCheckBox::clicked, this, &TfmSzkolBaza::edFiOrgChange);
    // Moving either date refilters only while the period box is ticked; otherwise the dates have
    // no part in the filter and the query would be wasted.
    for (QDateEdit* date : {dtpDataOd, dtpDataDo})
        connect(date, &QDateEdit::dateChanged, this, [this] {
            if (cbFiData->isChecked())
                edFiOrgChange();
        });
    connect(bbRecCount, &QPushButton::clicked, this, &TfmSzkolBaza::bbRecCountClick);
    connect(bbAddOk, &QPushButton::clicked, this, &TfmSzkolBaza::bbAddOkClick);
    connect(bbAddCancel, &QPushButton::clicked, this, &TfmSzkolBaza::bbAddCancelClick);
    connect(bbEditOk, &QPushButton::clicked, this, &TfmSzkolBaza::bbEditOkClick);
    connect(bbEditCancel, &QPushButton::clicked, this, &TfmSzkolBaza::bbEditCancelClick);
    connect(bbDelete, &QPushButton::clicked, this, &TfmSzkolBaza::bbDeleteClick);
    // Closing goes through reject() and so through done(), where the filter is removed.
    connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Looks the dataset up by name on each call, so no pointer to it is kept here. The method can be
// const and still return a modifiable dataset because m_fib is a reference.
Dataset& TfmSzkolBaza::szkol() const
{
    return m_fib[QStringLiteral("DT_SZKOL")];
}

// The period takes its two ends from separate controls: 1 March and 31 March cover the month, and
// the same day in both covers that day. The two conditions are independent, so with both boxes
// ticked the filter carries the period and the organiser prefix together.
CatalogueFilter TfmSzkolBaza::filter() const
{
    CatalogueFilter f;
    if (cbFiData->isChecked()) {
        f.from = dtpDataOd->date();
        f.to = dtpDataDo->date();
    }
    if (cbFiOrg->isChecked())
        f.organiserPrefix = edFiOrg->text();
    return f;
}

void TfmSzkolBaza::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    FormShow();
}

void TfmSzkolBaza::FormShow()
{
    // The dataset may already be open from another window, so it is opened only when needed.
    if (!szkol().isActive())
        szkol().open();
    cbFiData->setChecked(false);
    cbFiOrg->setChecked(false);
    // setChecked() does not emit clicked, so the filter has to be applied by hand after the boxes
    // are cleared. The dates and the organiser text are kept and count again once their box is
    // ticked.
    edFiOrgChange();
    meAddOpis->clear();
    meAddOrganizator->clear();
    // Comes last because applying the filter can change the current row, which the bound controls
    // have to show.
    m_binding->refreshAll();
}

// Takes no argument and reads every search control anew, so one slot serves all the signals and
// the order of the changes does not matter.
void TfmSzkolBaza::edFiOrgChange()
{
    applyCatalogueFilter(szkol(), filter());
}

void TfmSzkolBaza::bbRecCountClick()
{
    // Needed before counting, because rowCount() may cover only the rows loaded so far. With 300
    // matches and 50 of them loaded, the message would otherwise say 50.
    szkol().fetchAll();
    platform::ui().information(QStringLiteral("Liczba szkoleń spełniających podane kryteria: %1").arg(szkol().rowCount()));
}

void TfmSzkolBaza::bbAddOkClick()
{
    // The callback copies the unbound add controls into the new row, and the error text is shown
    // if the insert fails.
    const bool added = insertReported(szkol(), QStringLiteral("Błąd dodawania szkolenia!"), [this](Dataset& ds) {
        ds.setValue(QStringLiteral("DATA"), dtpAddData->date());
        ds.setValue(QStringLiteral("OPIS"), meAddOpis->toPlainText());
        ds.setValue(QStringLiteral("ORGANIZATOR"), meAddOrganizator->toPlainText());
    });
    // After a failure the memos keep their text, so the clerk can correct it and press Ok again.
    if (!added)
        return;
    Dataset& ds = szkol();
    // Reading the catalogue again brings the new training in as the query returns it, and
    // fetchAll() loads the whole list.
    ds.close();
    ds.open();
    ds.fetchAll();
    // The date is left alone, so several trainings of the same day can be entered one after
    // another.
    meAddOpis->clear();
    meAddOrganizator->clear();
}

// Nothing reaches the dataset before Ok, so clearing the two memos is all that cancelling takes.
// The date stays as picked.
void TfmSzkolBaza::bbAddCancelClick()
{
    meAddOpis->clear();
    meAddOrganizator->clear();
}

void TfmSzkolBaza::bbEditOkClick()
{
    // The window stays open whatever the outcome, ready for another row.
    postEditReported(szkol(), QStringLiteral("Błąd edycji szkolenia!"));
}

void TfmSzkolBaza::bbEditCancelClick()
{
    cancelEdit(szkol());
}

void TfmSzkolBaza::bbDeleteClick()
{
    Dataset& ds = szkol();
    Dataset* entries = m_fib.findDataset(QStringLiteral("IBTSzkol"));
    // Removing a training requires the right to delete IBTSzkol entries as well as catalogue rows.
    // The pointer is tested before declaration() is read, since the lookup may find nothing. All
    // these cases return without a message and before the question is asked.
    if (!acceptsWrites(ds, false, false, true) || ds.rowCount() == 0 || !entries || !entries->declaration().canDelete)
        return;
    if (!platform::ui().askYesNo(QStringLiteral("Napewno usunąć wybrane szkolenie?")))
        return;
    // The confirmation appears only when the deletion is reported as done.
    if (deleteReported(ds, m_fib.ibTrans(), QStringLiteral("Błąd usuwania szkolenia")))
        platform::ui().information(QStringLiteral("Szkolenie zostało usunięte"));
}

bool TfmSzkolBaza::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, since only a key event may be read as QKeyEvent.
    // Limiting this to the grid leaves Delete working as usual in the text fields.
    if (watched == catalogue.grid && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        bbDeleteClick();
        // Returning true consumes the key, so the grid does not handle it a second time. The
        // deletion still asks its question first.
        return true;
    }
    return RecordDialog::eventFilter(watched, event);
}

void TfmSzkolBaza::done(int result)
{
    // No other window inherits the catalogue's filter.
    RecordDialog::done(result);
    // accept() and reject() both pass through done(), so the close button and Escape equally leave
    // the dataset unfiltered.
    szkol().setFilter({});
}

} // namespace records
