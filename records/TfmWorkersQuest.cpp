/*
 * Shows a member's professions and languages in two grids and starts the dialogs that add, edit or
 * delete them. FormShow chooses between the local datasets and the central ones, binds the grids
 * and switches the buttons to match. Adding and editing go through startAndShow, which prepares
 * the row before the dialog opens; deleting goes through deleteCurrent, which asks and then
 * commits. FormClose closes the central datasets this window opened, which m_openedCentral
 * remembers between show and hide.
 */
#include "records/TfmWorkersQuest.h"

#include "app/Services.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/UiService.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace records {

using platform::Dataset;

TfmWorkersQuest::TfmWorkersQuest(data::TdmFib& fib, data::Tdb* central, Dialogs dialogs, QWidget* parent)
    : RecordDialog(QStringLiteral("fmWorkersQuest"), QStringLiteral("Dodatkowe informacje o członku"), parent),
      m_fib(fib), m_central(central), m_dialogs(std::move(dialogs)), m_binding(new platform::DataBinding(this))
{
    auto* professions = new QGroupBox(QStringLiteral("Wykonywany zawód"), this);
    auto* languages = new QGroupBox(QStringLiteral("Znajomość języków obcych"), this);
    dbgZawod = newGrid(QStringLiteral("dbgZawod"), professions);
    dbgJezyki = newGrid(QStringLiteral("dbgJezyki"), languages);
    bbZawodAdd = newButton(QStringLiteral("bbZawodAdd"), QStringLiteral("Dodawanie"), professions);
    bbZawodDel = newButton(QStringLiteral("bbZawodDel"), QStringLiteral("Usuwanie"), professions);
    bbJezykAdd = newButton(QStringLiteral("bbJezykAdd"), QStringLiteral("Dodawanie"), languages);
    bbJezykDel = newButton(QStringLiteral("bbJezykDel"), QStringLiteral("Usuwanie"), languages);
    bbJezykEdit = newButton(QStringLiteral("bbJezykEdit"), QStringLiteral("Edycja"), languages);
    bbExit = newButton(QStringLiteral("bbExit"), QStringLiteral("Zamknij"), this);

    // The grid gets the spare width through its stretch of 1, and the stretch below the buttons
    // keeps them at the top of their column.
    auto groupLayout = [](QGroupBox* group, QTableView* grid, std::initializer_list<QPushButton*> buttons) {
        auto* row = new QHBoxLayout(group);
        row->addWidget(grid, 1);
        auto* column = new QVBoxLayout;
        for (QPushButton* b : buttons)
            column->addWidget(b);
        column->addStretch();
        row->addLayout(column);
    };
    groupLayout(professions, dbgZawod, {bbZawodAdd, bbZawodDel});
    groupLayout(languages, dbgJezyki, {bbJezykAdd, bbJezykEdit, bbJezykDel});
    body()->addWidget(professions);
    body()->addWidget(languages);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(bbExit);
    body()->addLayout(foot);
    resize(620, 520);

    connect(bbZawodAdd, &QPushButton::clicked, this, &TfmWorkersQuest::bbZawodAddClick);
    connect(bbZawodDel, &QPushButton::clicked, this, &TfmWorkersQuest::bbZawodDelClick);
    connect(bbJezykAdd, &QPushButton::clicked, this, &TfmWorkersQuest::bbJezykAddClick);
    connect(bbJezykEdit, &QPushButton::clicked, this, &TfmWorkersQuest::bbJezykEditClick);
    connect(bbJezykDel, &QPushButton::clicked, this, &TfmWorkersQuest::bbJezykDelClick);
    // Closing is a plain reject because the window holds no input of its own: each addition, edit
    // and deletion is dealt with when its button is pressed.
    connect(bbExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmWorkersQuest::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    FormShow();
}

// Releasing the central datasets on hide covers the Close button, Esc and the window frame alike.
void TfmWorkersQuest::hideEvent(QHideEvent* event)
{
    FormClose();
    RecordDialog::hideEvent(event);
}

void TfmWorkersQuest::FormShow()
{
    // A null m_central makes this false, so the central branch below can use the pointer without
    // testing it again.
    const bool national = app::IsNationalOffice() && m_central;
    for (QPushButton* b : {bbZawodAdd, bbZawodDel, bbJezykAdd, bbJezykDel, bbJezykEdit})
        b->setEnabled(!national);
    Dataset* zawod = nullptr;
    Dataset* jezyki = nullptr;
    if (national) {
        // The central rows of the member, read-only: the local tables are not the national office's.
        platform::WaitCursor wait;
        for (const QString& name : {QStringLiteral("OraZawod"), QStringLiteral("OraJezyki")}) {
            Dataset* ds = m_central->find(name);
            // Only a dataset that was closed is opened and noted. One that was already open
            // belongs to some other user of it, and FormClose leaves it open.
            if (ds && !ds->isActive()) {
                ds->open();
                m_openedCentral << name;
            }
        }
        // Either lookup may give null, in which case that grid is not bound.
        zawod = m_central->find(QStringLiteral("OraZawod"));
        jezyki = m_central->find(QStringLiteral("OraJezyki"));
    } else {
        m_fib.EnsureOpen({QStringLiteral("IBTZawod"), QStringLiteral("IBTJezyki")});
        zawod = &m_fib[QStringLiteral("IBTZawod")];
        jezyki = &m_fib[QStringLiteral("IBTJezyki")];
    }
    // The grids show the dictionaries' texts through the lookup fields of either office's datasets.
    if (zawod)
        m_binding->bindGrid(dbgZawod, *zawod, {{QStringLiteral("dtZawod"), QStringLiteral("Zawód")}});
    if (jezyki)
        m_binding->bindGrid(dbgJezyki, *jezyki, {{QStringLiteral("dtJezyk"), QStringLiteral("Język obcy")},
                                                 {QStringLiteral("dtJezykPoziom"), QStringLiteral("Poziom znajomości")}});
}

// Does nothing after a local show, since only the central branch fills the list; the local
// datasets stay open. A second call finds the list empty and returns as well.
void TfmWorkersQuest::FormClose()
{
    if (m_openedCentral.isEmpty() || !m_central)
        return;
    platform::WaitCursor wait;
    for (const QString& name : std::as_const(m_openedCentral))
        if (Dataset* ds = m_central->find(name))
            ds->close();
    // Without this the next hide would close these datasets again, even if by then someone else
    // had opened them.
    m_openedCentral.clear();
}

// Puts the dataset into append or edit state first and then runs the dialog on that row. The
// dialog's result is not looked at: posting or cancelling the row is left to the dialog.
void TfmWorkersQuest::startAndShow(const QString& dataset, QDialog* dialog, bool edit)
{
    // Tested before the dataset is touched, so a missing dialog does not leave a row pending with
    // nothing to finish it.
    if (!dialog)
        return;
    Dataset& rows = m_fib[dataset];
    if (!rows.isActive())
        m_fib.EnsureOpen({dataset});
    if (edit) {
        // With no rows there is nothing to edit, and the dialog is not shown. The dataset has to
        // be open before its rows can be counted, hence the order.
        if (rows.rowCount() == 0)
            return;
        rows.edit();
    } else {
        rows.append();
    }
    platform::ui().execDialog(*dialog);
}

void TfmWorkersQuest::bbZawodAddClick()
{
    // Calling an empty std::function throws, so an unset one is turned into a null dialog, which
    // startAndShow ignores.
    startAndShow(QStringLiteral("IBTZawod"), m_dialogs.zawodAdd ? m_dialogs.zawodAdd() : nullptr, false);
}

void TfmWorkersQuest::bbJezykAddClick()
{
    startAndShow(QStringLiteral("IBTJezyki"), m_dialogs.jezykAdd ? m_dialogs.jezykAdd() : nullptr, false);
}

void TfmWorkersQuest::bbJezykEditClick()
{
    startAndShow(QStringLiteral("IBTJezyki"), m_dialogs.jezykEdit ? m_dialogs.jezykEdit() : nullptr, true);
}

// Deletes the current row of a local dataset after a question. The conditions are tested first, so
// the user is not asked about a deletion that cannot take place.
void TfmWorkersQuest::deleteCurrent(const QString& dataset, const QString& question)
{
    Dataset& rows = m_fib[dataset];
    if (!rows.isActive() || !rows.declaration().canDelete || rows.rowCount() == 0)
        return;
    if (!platform::ui().askYesNo(question))
        return;
    // If remove() throws, the commit is skipped; a failure of the commit itself is reported in the
    // same way. commitRetaining makes the deletion permanent while keeping the transaction's
    // context, so the grids can go on using their open datasets.
    runReported(QString(), [&] {
        rows.remove();
        if (m_fib.ibTrans().inTransaction())
            m_fib.ibTrans().commitRetaining();
    });
}

void TfmWorkersQuest::bbZawodDelClick()
{
    deleteCurrent(QStringLiteral("IBTZawod"), QStringLiteral("Usunąć bieżący zawód?"));
}

void TfmWorkersQuest::bbJezykDelClick()
{
    deleteCurrent(QStringLiteral("IBTJezyki"), QStringLiteral("Usunąć bieżący język?"));
}

} // namespace records
