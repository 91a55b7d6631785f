/*
 * Shows the journals of the DT_CZAS dataset in a grid and lets the user add, edit and delete them.
 * The grid, the notes and the edit panel are bound to that dataset and follow its current row,
 * while the add panel's fields are unbound and reach the dataset only when an insert runs. Moving
 * to another row or resetting the rows makes the window test DOSTEP again, which switches the edit
 * and delete panels on or off. The edit and delete handlers repeat that test before they write.
 * Showing the window and a successful insert both reread the dataset and empty the add panel's
 * text fields.
 */
#include "records/TfmCzasBaza.h"

#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/UiService.h"
#include "records/JournalLogic.h"
#include "records/TrainingCatalogue.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace records {

using platform::Dataset;

namespace {

const int MemoLength = 1500; // UWAGI of the journals in both offices

} // namespace

// `fib` is kept by reference and must outlive the window. The binding object is a child of the
// window, so Qt deletes it together with the widgets it serves.
TfmCzasBaza::TfmCzasBaza(data::TdmFib& fib, std::function<QString()> ownChamber, QWidget* parent)
    : RecordDialog(QStringLiteral("fmCzasBaza"), QStringLiteral("Lista czasopism"), parent), m_fib(fib),
      m_ownChamber(std::move(ownChamber)), m_binding(new platform::DataBinding(this))
{
    Dataset& ds = czas();
    ownPending(&ds);
    auto* columns = new QHBoxLayout;
    body()->addLayout(columns);

    auto* available = new QGroupBox(QStringLiteral("Dostępne czasopisma"), this);
    auto* availableLayout = new QVBoxLayout(available);
    dbgCzas = newGrid(QStringLiteral("dbgCzas"), available);
    // The grid shows the kind through dtRodzaj, while both panels write the integer code in
    // RODZAJ.
    m_binding->bindGrid(dbgCzas, ds, {{QStringLiteral("TYTUL"), QStringLiteral("Tytuł")},
                                      {QStringLiteral("WYDAWNICTWO"), QStringLiteral("Wydawnictwo")},
                                      {QStringLiteral("dtRodzaj"), QStringLiteral("Rodzaj")}});
    dbgCzas->setColumnWidth(0, 260);
    dbgCzas->setColumnWidth(1, 180);
    availableLayout->addWidget(dbgCzas, 3);
    availableLayout->addWidget(new QLabel(QStringLiteral("Uwagi:"), available));
    dbmCzasUwagi = new QPlainTextEdit(available);
    dbmCzasUwagi->setObjectName(QStringLiteral("dbmCzasUwagi"));
    dbmCzasUwagi->setReadOnly(true);
    m_binding->bindMemo(dbmCzasUwagi, ds, QStringLiteral("UWAGI"));
    availableLayout->addWidget(dbmCzasUwagi, 1);
    columns->addWidget(available, 3);

    auto* side = new QVBoxLayout;
    columns->addLayout(side, 2);
    Dataset& kinds = m_fib[QStringLiteral("DT_CZAS_RODZAJ")];
    // Lays out the add and the edit panel alike from widgets the caller has made. The form layout
    // moves those widgets from the window into the group box, so disabling the returned box
    // disables every field and button in it. updatePanels relies on this for gbEdit; the add
    // panel's box is never disabled, so its result is dropped.
    const auto panel = [this, side](const QString& title, QLineEdit* tytul, QLineEdit* wydawnictwo, QComboBox* rodzaj,
                                    QPlainTextEdit* uwagi, QPushButton* ok, QPushButton* cancel) {
        auto* box = new QGroupBox(title, this);
        auto* form = new QFormLayout(box);
        form->addRow(QStringLiteral("Tytuł:"), tytul);
        form->addRow(QStringLiteral("Wydawnictwo:"), wydawnictwo);
        form->addRow(QStringLiteral("Rodzaj:"), rodzaj);
        form->addRow(QStringLiteral("Uwagi:"), uwagi);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        form->addRow(buttons);
        side->addWidget(box);
        return box;
    };
    meAddTytul = newLineEdit(QStringLiteral("meAddTytul"), 255, this);
    meAddWydawnictwo = newLineEdit(QStringLiteral("meAddWydawnictwo"), 255, this);
    dbCzasRodzaj = new DictionaryBox(QStringLiteral("dbCzasRodzaj"), this);
    dbCzasRodzaj->fill(kinds, QStringLiteral("RODZAJ"));
    meAddUwagi = newMemo(QStringLiteral("meAddUwagi"), MemoLength, this);
    bbAddOk = newButton(QStringLiteral("bbAddOk"), QStringLiteral("Ok"), this);
    bbAddCancel = newButton(QStringLiteral("bbAddCancel"), QStringLiteral("Anuluj"), this);
    panel(QStringLiteral("Dodawanie nowego czasopisma"), meAddTytul, meAddWydawnictwo, dbCzasRodzaj, meAddUwagi, bbAddOk,
          bbAddCancel);

    dbeTytul = newLineEdit(QStringLiteral("dbeTytul"), 255, this);
    dbeWydawnictwo = newLineEdit(QStringLiteral("dbeWydawnictwo"), 255, this);
    dbeCzasRodzaj = new QComboBox(this);
    dbeCzasRodzaj->setObjectName(QStringLiteral("dbeCzasRodzaj"));
    dbmUwagi = newMemo(QStringLiteral("dbmUwagi"), MemoLength, this);
    bbEditOk = newButton(QStringLiteral("bbEditOk"), QStringLiteral("Ok"), this);
    bbEditCancel = newButton(QStringLiteral("bbEditCancel"), QStringLiteral("Anuluj"), this);
    gbEdit = panel(QStringLiteral("Edycja wybranego czasopisma"), dbeTytul, dbeWydawnictwo, dbeCzasRodzaj, dbmUwagi,
                   bbEditOk, bbEditCancel);
    gbEdit->setObjectName(QStringLiteral("gbEdit"));
    // From here the fields work directly on the dataset's current row, so there is no copying from
    // the fields in bbEditOkClick: it only has to post what the binding holds.
    m_binding->bindEdit(dbeTytul, ds, QStringLiteral("TYTUL"), false);
    m_binding->bindEdit(dbeWydawnictwo, ds, QStringLiteral("WYDAWNICTWO"), false);
    m_binding->bindCombo(dbeCzasRodzaj, ds, QStringLiteral("RODZAJ"), dictionaryItems(kinds, QStringLiteral("RODZAJ")),
                         false);
    m_binding->bindMemo(dbmUwagi, ds, QStringLiteral("UWAGI"), false);

    gbDelete = new QGroupBox(QStringLiteral("Usuwanie czasopisma"), this);
    gbDelete->setObjectName(QStringLiteral("gbDelete"));
    auto* removeLayout = new QHBoxLayout(gbDelete);
    auto* hint = new QLabel(QStringLiteral("Aby usunąć aktualnie wybrane czasopismo kliknij Usuń"), gbDelete);
    hint->setWordWrap(true);
    removeLayout->addWidget(hint, 1);
    bbDelete = newButton(QStringLiteral("bbDelete"), QStringLiteral("Usuń"), gbDelete);
    removeLayout->addWidget(bbDelete);
    side->addWidget(gbDelete);
    side->addStretch();

    bbClose = newButton(QStringLiteral("bbClose"), QStringLiteral("Zamknij"), this);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(bbClose);
    body()->addLayout(foot);
    resize(1100, 640);

    // The panels depend on which row is current and on whether there are rows at all, so both a
    // move and a replacement of the rows must lead to updatePanels.
    connect(&ds, &Dataset::currentRowChanged, this, &TfmCzasBaza::updatePanels);
    connect(&ds, &Dataset::rowsReset, this, &TfmCzasBaza::updatePanels);
    connect(bbAddOk, &QPushButton::clicked, this, &TfmCzasBaza::bbAddOkClick);
    connect(bbAddCancel, &QPushButton::clicked, this, &TfmCzasBaza::bbAddCancelClick);
    connect(bbEditOk, &QPushButton::clicked, this, &TfmCzasBaza::bbEditOkClick);
    connect(bbEditCancel, &QPushButton::clicked, this, &TfmCzasBaza::bbEditCancelClick);
    connect(bbDelete, &QPushButton::clicked, this, &TfmCzasBaza::bbDeleteClick);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);
}

// The dataset belongs to the data module. The mailing window reads a dataset of the same name, so
// with a shared module a close or a move made here shows there too.
Dataset& TfmCzasBaza::czas() const
{
    return m_fib[QStringLiteral("DT_CZAS")];
}

// The activity, row count and current row tests must come first, because DOSTEP can be read only
// from an existing row; an empty table therefore gives false. The comparison is with the national
// value alone, not with the chamber's id, so a row with any other DOSTEP counts as own.
bool TfmCzasBaza::isOwnJournal() const
{
    const Dataset& ds = czas();
    return ds.isActive() && ds.rowCount() > 0 && ds.currentRow() >= 0
        && ds.text(QStringLiteral("DOSTEP")) != NationalAccess;
}

void TfmCzasBaza::updatePanels()
{
    const bool own = isOwnJournal();
    gbEdit->setEnabled(own);
    gbDelete->setEnabled(own);
}

void TfmCzasBaza::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    FormShow();
}

// Closing first drops the rows read earlier, so that the open runs the query again and the grid
// shows what the database holds now.
void TfmCzasBaza::reread()
{
    Dataset& ds = czas();
    ds.close();
    ds.open();
    ds.fetchAll();
}

// The rows are reread before the bound widgets are refreshed and the panels updated, since both
// depend on the current row. The kind is reset separately because bbAddCancelClick clears only the
// texts.
void TfmCzasBaza::FormShow()
{
    reread();
    bbAddCancelClick();
    dbCzasRodzaj->setCurrentIndex(-1);
    m_binding->refreshAll();
    updatePanels();
}

// The permission and the chosen kind are checked before the insert starts, so a refusal leaves
// both the dataset and the typed texts untouched.
void TfmCzasBaza::bbAddOkClick()
{
    Dataset& ds = czas();
    if (!acceptsWrites(ds, true, false, false))
        return;
    const QVariant kind = dbCzasRodzaj->code();
    // With no kind chosen the code is an invalid variant, and toInt would turn it into 0, a kind
    // nobody picked.
    if (!kind.isValid()) {
        platform::ui().error(QStringLiteral("Błąd dodawania czasopisma!"));
        return;
    }
    // The callback may be unset, and calling an empty std::function throws. The insert step below
    // captures this variable by reference and fills it in when it is still empty.
    QString chamber = m_ownChamber ? m_ownChamber() : QString();
    const bool added = insertReported(ds, QStringLiteral("Błąd dodawania czasopisma!"), [&](Dataset& row) {
        // Before a login has read the chamber's row, the database tells its id.
        if (chamber.isEmpty())
            chamber = queryStatementValue(m_fib.ibTrans(), platform::SqlStatement::text(
                                                               QStringLiteral("select own_relv_id() from rdb$database")))
                          .toString();
        row.setValue(QStringLiteral("TYTUL"), meAddTytul->text());
        row.setValue(QStringLiteral("WYDAWNICTWO"), meAddWydawnictwo->text());
        row.setValue(QStringLiteral("UWAGI"), meAddUwagi->toPlainText());
        row.setValue(QStringLiteral("RODZAJ"), kind.toInt());
        // Storing the own chamber's id here is what makes isOwnJournal accept the new row later,
        // so that it can be edited and deleted.
        row.setValue(QStringLiteral("DOSTEP"), chamber);
    });
    // After a failed insert the add panel keeps its texts, so the user can correct them and try
    // again.
    if (!added)
        return;
    reread();
    // The chosen kind stays selected, so several journals of one kind can be entered in a row.
    bbAddCancelClick();
}

void TfmCzasBaza::bbAddCancelClick()
{
    meAddUwagi->clear();
    meAddTytul->clear();
    meAddWydawnictwo->clear();
}

// The edit panel is disabled for national journals, but the row is tested again here: if it is not
// an own one, the pending change is dropped instead of posted.
void TfmCzasBaza::bbEditOkClick()
{
    Dataset& ds = czas();
    if (!isOwnJournal()) {
        cancelEdit(ds);
        return;
    }
    postEditReported(ds, QStringLiteral("Błąd edycji czasopisma!"));
}

void TfmCzasBaza::bbEditCancelClick()
{
    cancelEdit(czas());
}

void TfmCzasBaza::bbDeleteClick()
{
    Dataset& ds = czas();
    // The flags ask for the right to delete, where bbAddOkClick asks for the right to insert. The
    // question to the user comes only after all these tests, so nobody confirms a deletion that
    // could not start.
    if (!acceptsWrites(ds, false, false, true) || ds.rowCount() == 0 || !isOwnJournal())
        return;
    if (!platform::ui().askYesNo(QStringLiteral("Napewno usunąć wybrane czasopismo?")))
        return;
    // The database refuses to delete a journal that members still receive.
    if (deleteReported(ds, m_fib.ibTrans(), QStringLiteral("Błąd usuwania czasopisma")))
        platform::ui().information(QStringLiteral("Czasopismo zostało usunięte"));
}

} // namespace records
