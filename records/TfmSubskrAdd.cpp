/*
 * Lets the user pick a row of the DT_CZAS catalogue and, unless it only has to choose, stores a
 * subscription for the current IBTWorkers row. Showing the dialog opens and loads the catalogue,
 * and OK checks that a row is current before anything else. The store step counts matching
 * subscriptions first, then locks the journal and appends an IBTCzas row under one write unit. The
 * dialog accepts only after the row was posted, so a refused one stays open for another choice.
 */
#include "records/TfmSubskrAdd.h"

#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/DbError.h"
#include "platform/UiService.h"
#include "records/JournalLogic.h"
#include "records/TrainingCatalogue.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTableView>

namespace records {

using platform::Dataset;

void bindJournalGrid(platform::DataBinding& binding, QTableView* grid, Dataset& journals)
{
    binding.bindGrid(grid, journals, {{QStringLiteral("TYTUL"), QStringLiteral("Tytuł")},
                                      {QStringLiteral("dtRodzaj"), QStringLiteral("Rodzaj")},
                                      {QStringLiteral("DOSTEP"), QStringLiteral("Wysyłane z")}});
    grid->setColumnWidth(0, 200);
    grid->setColumnWidth(1, 100);
}

TfmSubskrAdd::TfmSubskrAdd(data::TdmFib& fib, QWidget* parent)
    : RecordDialog(QStringLiteral("fmSubskrAdd"), QStringLiteral("Wybierz czasopismo"), parent), m_fib(fib),
      m_binding(new platform::DataBinding(this))
{
    ownPending(&fib[QStringLiteral("IBTCzas")]);
    auto* available = new QGroupBox(QStringLiteral("Dostępne czasopisma"), this);
    auto* layout = new QVBoxLayout(available);
    dbgAddCzas = newGrid(QStringLiteral("dbgAddCzas"), available);
    bindJournalGrid(*m_binding, dbgAddCzas, fib[QStringLiteral("DT_CZAS")]);
    layout->addWidget(dbgAddCzas);
    body()->addWidget(available, 1);
    const auto [ok, cancel] = addButtons(QStringLiteral("OK"), QStringLiteral("Anuluj"));
    connect(ok, &QPushButton::clicked, this, &TfmSubskrAdd::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(620, 420);
}

void TfmSubskrAdd::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    FormShow();
}

void TfmSubskrAdd::FormShow()
{
    Dataset& ds = m_fib[QStringLiteral("DT_CZAS")];
    // The dataset is reached through the shared data module and may already be open, so it is
    // opened only when it is not.
    if (!ds.isActive())
        ds.open();
    ds.fetchAll();
    dbgAddCzas->setFocus();
}

void TfmSubskrAdd::bbOkClick()
{
    const Dataset& ds = m_fib[QStringLiteral("DT_CZAS")];
    // Both modes depend on the current row: subscribe() reads ID and DOSTEP from it, and in
    // GroupMode 1 that row is itself the result. A closed or empty catalogue therefore ends here.
    if (!ds.isActive() || ds.rowCount() == 0 || ds.currentRow() < 0) {
        platform::ui().warning(NoJournalText);
        return;
    }
    if (GroupMode == 1) {
        accept();
        return;
    }
    subscribe();
}

void TfmSubskrAdd::subscribe()
{
    const Dataset& journal = m_fib[QStringLiteral("DT_CZAS")];
    const Dataset& member = m_fib[QStringLiteral("IBTWorkers")];
    Dataset& entries = m_fib[QStringLiteral("IBTCzas")];
    if (!member.isActive() || member.rowCount() == 0 || member.currentRow() < 0)
        return;
    // Kept as local values, so the count, the lock and the stored row all refer to the same
    // journal.
    const qint64 journalId = journal.integer(QStringLiteral("ID"));
    const QString access = journal.text(QStringLiteral("DOSTEP"));
    const QString duplicate =
        duplicateSubscriptionText(member.text(QStringLiteral("NR_IDENT")), journal.text(QStringLiteral("TYTUL")));
    setDuplicateText(duplicate);
    bool already = false;
    PostOutcome outcome = runReported(QString(), [&] {
        // A null result converts to 0 and counts as not subscribed; 1 or more sets the flag.
        const QVariant n = queryStatementValue(
            m_fib.ibTrans(), subscriptionCount(member.integer(QStringLiteral("WRK_ID")), journalId, access));
        already = n.toInt() > 0;
    });
    if (outcome != PostOutcome::Posted)
        return;
    if (already) {
        platform::ui().warning(duplicate);
        return;
    }
    // Tells a vanished journal apart from other failures, since the outcome alone does not say
    // which it was.
    bool gone = false;
    outcome = runReported(QString(), [&] {
        if (!entries.isActive())
            m_fib.EnsureOpen({entries.name()});
        // A row left pending by an earlier attempt has to go before append() starts a new one.
        if (isPending(entries))
            entries.cancel();
        // The journal is read and locked in the transaction that stores the subscription: one
        // another desk deleted meanwhile is refused, and a delete under way waits for this one.
        platform::MultiRowWrite unit(entries.updateTransaction(), {&entries});
        if (!lockJournal(entries.updateTransaction(), journalId, access)) {
            gone = true;
            // Thrown before append() and commit(), so nothing of the subscription is written.
            throw platform::DbRowGone(JournalGoneText);
        }
        entries.append();
        entries.setValue(QStringLiteral("CZ_ID"), journalId);
        entries.setValue(QStringLiteral("DOSTEP"), access);
        unit.commit();
    });
    if (outcome != PostOutcome::Posted) {
        // A refused subscription is not left pending for the next showing.
        if (isPending(entries))
            entries.cancel();
        // The catalogue shows the journals that are left.
        if (gone)
            runReported(QString(), [&] {
                Dataset& catalogue = m_fib[QStringLiteral("DT_CZAS")];
                catalogue.refresh();
                catalogue.fetchAll();
            });
        return;
    }
    accept();
}

} // namespace records
