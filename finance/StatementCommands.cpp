/*
 * Carries out the statement window's commands: allocating its approved lines, moving a line to
 * another payment buffer, and managing the buffers. RegisterStatementCommands wires these
 * functions into the window's command table and registers the dialogs they open by name. The
 * amount-to-buffer table is one shared static record tied to the open window, filled by
 * LoadPaymentBuffers or on demand by StatementWindowBuffers, and read through the callback that
 * picks a buffer for an amount. Allocation runs in a fixed order: bookings, recomputed balances,
 * window refresh, then the national usage statistics.
 */
#include "finance/StatementCommands.h"

#include "app/Application.h"
#include "app/Session.h"
#include "app/TfmGuage.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "finance/Allocation.h"
#include "finance/Balances.h"
#include "finance/StatementLines.h"
#include "finance/TfmBuforPrzenies.h"
#include "finance/TfmBuforWplAdd.h"
#include "finance/TfmBuforWplEdit.h"
#include "finance/TfmBuforyWpl.h"
#include "finance/TfmWplBank.h"
#include "finance/TfmWplBuforEdit.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace finance {

namespace {

// The amount-to-buffer table lives as long as the statement window it was loaded for.
struct WindowBuffers {
    // Turns null when the window is destroyed, so a new window created at the same address is not
    // taken for the old one.
    QPointer<TfmWplBank> window;
    PaymentBufferTable table;
    // Tells an empty table that was already handled (national office, or a failed read) from one
    // that was not loaded yet.
    bool loaded = false;
};

WindowBuffers& windowBuffers()
{
    static WindowBuffers buffers;
    return buffers;
}

// Bookings and the balance recalculation after them both go through the transaction chosen here,
// so the recalculation sees what was booked.
platform::Transaction& updateTransaction(TfmWplBank& window)
{
    return window.national() ? window.central()->dbBud().transaction(data::Tdb::SessionName())
                             : window.local().ibTransInsert();
}

// The three beeps at the end of a national run, 400 ms apart, without holding the interface.
void beepThreeTimes()
{
    platform::ui().beep();
    // Both delays count from now, so the beeps fall at 0, 400 and 800 ms; the timers need a
    // running event loop.
    for (int delay : {400, 800})
        QTimer::singleShot(delay, [] { platform::ui().beep(); });
}

// The member's details that a national run does not follow while it works: closed for the run,
// opened again at its end (also after a failure).
class DetailsClosed {
public:
    explicit DetailsClosed(data::Tdb* central)
    {
        if (!central)
            return;
        // A dataset that is missing or already closed is skipped, and so stays closed at the end
        // of the run too.
        for (const char* name : {"OraBankSaldo", "OraBankWpl"})
            if (platform::Dataset* ds = central->find(QString::fromLatin1(name)); ds && ds->isActive()) {
                ds->close();
                m_closed.push_back(ds);
            }
    }
    ~DetailsClosed()
    {
        for (platform::Dataset* ds : m_closed) {
            // An exception must not leave a destructor, and catching inside the loop lets the
            // second dataset reopen when the first one fails.
            try {
                ds->open();
            } catch (const platform::DbError&) {
            }
        }
    }

private:
    // Not owned: the datasets must outlive this object.
    std::vector<platform::Dataset*> m_closed;
};

void moveToBuffer(TfmWplBank& window)
{
    const qint64 id = window.CurrentLineId();
    if (window.national() || id == 0)
        return;
    platform::Transaction& tx = window.local().ibTransInsert();
    std::optional<LineForMove> line;
    try {
        line = ReadLineForMove(tx, id);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
        return;
    }
    if (!line)
        return;
    // Checked on the row just read from the database, not on what the window's list shows.
    if (line->allocated) {
        platform::ui().warning(AllocatedLineMoveText());
        return;
    }
    auto* dialog = app::instanceOf<TfmBuforPrzenies>("fmBuforPrzenies");
    if (!dialog)
        return;
    try {
        // The dialog gets the same transaction the line was read in, while the buffer list is read
        // afresh through the other local transaction.
        dialog->Prepare(tx, SessionFees(window.session()), id, line->buffer, line->amount,
                        LoadPaymentBufferTable(window.local().ibTrans()).buffers);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
        return;
    }
    platform::ui().execDialog(*dialog);
    window.RefreshAll();
}

void manageBuffers(TfmWplBank& window)
{
    if (window.national())
        return;
    if (auto* buffers = app::instanceOf<TfmBuforyWpl>("fmBuforyWpl"))
        platform::ui().execDialog(*buffers);
    // Refilling the box goes back to the basic buffer with its signals blocked, so the filter has
    // to be applied explicitly afterwards.
    LoadPaymentBuffers(window);
    window.ApplyStatementFilter();
}

} // namespace

void LoadPaymentBuffers(TfmWplBank& window)
{
    WindowBuffers& held = windowBuffers();
    held.window = &window;
    held.table = {};
    // Set before the read: if it fails, the table stays empty and StatementWindowBuffers does not
    // try again for this window.
    held.loaded = true;
    if (!window.national()) {
        try {
            held.table = LoadPaymentBufferTable(window.local().ibTrans());
        } catch (const platform::DbError& e) {
            platform::ui().error(e.message());
        }
    }
    auto* box = window.findChild<QComboBox*>(QStringLiteral("cbBufor"));
    if (!box)
        return;
    // Filled quietly: the caller re-reads the lines once, for the buffer it leaves chosen.
    const QSignalBlocker quiet(box);
    box->clear();
    // The basic buffer is added first, so index 0 below selects it; each entry carries its buffer
    // id as item data.
    box->addItem(BasicBufferName(), BasicBuffer);
    for (const PaymentBuffer& b : held.table.buffers)
        box->addItem(b.name, b.id);
    box->setMaxVisibleItems(box->count());
    box->setCurrentIndex(0);
}

// The reference points into the shared record, so its contents change with the next load or when
// the window is gone. A database error while reading is passed to the caller.
const PaymentBufferTable& StatementWindowBuffers()
{
    WindowBuffers& held = windowBuffers();
    TfmWplBank* window = TfmWplBank::current();
    if (!window) {
        held = {};
        return held.table;
    }
    if (!held.loaded || held.window != window) {
        held.window = window;
        held.loaded = true;
        held.table = {};
        if (!window->national())
            held.table = LoadPaymentBufferTable(window->local().ibTrans());
    }
    return held.table;
}

// The count is filled in before the reason, so a percent sign followed by a digit in the
// database's message is not taken for a placeholder.
QString StatisticsFailedText(int allocated, const QString& reason)
{
    return QStringLiteral("Przydzielono wpłat: %1; wszystkie zostały zapisane.\n"
                          "Nie udało się zapisać statystyki użycia programu:\n%2")
        .arg(allocated)
        .arg(reason);
}

void AllocateListedLines(TfmWplBank& window)
{
    const bool national = window.national();
    const Office office = national ? Office::National : Office::Regional;
    app::SessionState& session = window.session();
    platform::Transaction& tx = updateTransaction(window);
    AllocationSettings settings;
    settings.office = office;
    settings.ownChamber = session.system.RELV_ID_;
    settings.today = QDate::currentDate();
    Allocation allocation(tx, settings);

    AllocationResult result;
    // Set only for a national run that booked something and did not stop; its presence decides
    // below whether statistics are stored.
    std::optional<UsageStatistics> statistics;
    {
        // The inner block ends the closing of the details, so they are open again before the
        // recalculation and the refresh; the early return reopens them as well.
        std::optional<DetailsClosed> closed;
        if (national)
            closed.emplace(window.central());
        std::vector<AllocationLine> lines;
        try {
            platform::WaitCursor wait;
            lines = allocation.ApprovedLines(window.ListedLinesCondition(), window.ListedLinesOrder());
        } catch (const platform::DbError& e) {
            platform::ui().error(e.message());
            return;
        }
        // Started after the lines are read, so the recorded time covers the allocation and not the
        // query.
        QElapsedTimer clock;
        clock.start();
        if (national) {
            auto* guage = app::instanceOf<app::TfmGuage>("fmGuage");
            std::optional<app::TfmGuage::Run> run;
            if (guage && !lines.empty())
                run.emplace(*guage, QStringLiteral("Przydzielanie wpłat\nProszę czekać..."), int(lines.size()));
            result = allocation.Run(lines, [guage](int visited) {
                // The progress window may be missing, or not running when there were no lines; the
                // allocation goes on either way.
                if (guage && guage->Running()) {
                    guage->SetPosition(visited);
                    guage->ProcessMessages();
                }
            });
        } else {
            platform::WaitCursor wait;
            result = allocation.Run(lines);
        }
        // A stopped run does not return here: lines booked before the stop still need their
        // balances recomputed.
        if (result.stopped && !result.error.isEmpty())
            platform::ui().error(result.error);
        if (national) {
            beepThreeTimes();
            // A run that booked lines and stopped at none leaves its statistics row.
            if (result.allocated > 0 && !result.stopped) {
                statistics.emplace();
                statistics->lwb = LastImportRecordCount;
                statistics->twb = LastImportSeconds;
                // Milliseconds to whole seconds, rounding up from a remainder of 200: 1199 ms
                // gives 1, 1200 ms gives 2.
                statistics->twk = int((clock.elapsed() + 800) / 1000);
            }
        }
    }
    // The cached balance columns follow the bookings, whatever happened after them.
    try {
        platform::WaitCursor wait;
        RecalcLocalLimits(tx, office);
        if (statistics)
            statistics->lwk = NationalKind6Count(tx, session.WorkDate);
    } catch (const platform::DbError& e) {
        platform::showDbError(e);
        // An error that stops the loop drops the statistics; after any other they are still
        // stored, with lwk left as it was if the count was not reached.
        if (platform::stopsTheLoop(e))
            statistics.reset();
    }
    window.RefreshAll();
    // The statistics go last, over a connection of their own, once everything on the session's
    // connection is done: their failure is then the one thing the clerk is told, with the word that
    // every line is booked. After a lost connection, told already, nothing more is tried.
    if (statistics && !platform::connectionLossTold()) {
        // The ini key names the service, as it does for the session's own connection; a session
        // connected without it (the key empty) names its own database, so that the statistics never
        // go to a server of this machine's default socket.
        const QString service = session.settings.DataBase.trimmed();
        try {
            platform::WaitCursor wait;
            StoreUsageStatistics(window.central()->dbStat(),
                                 service.isEmpty() ? window.central()->dbBud().params().databaseName : service, *statistics);
        } catch (const platform::DbError& e) {
            // An error the user has already seen is not told a second time.
            if (!e.info().shownToUser)
                platform::ui().warning(StatisticsFailedText(result.allocated, window.central()->Scrub(e.message())));
        }
    }
    if (result.notPositive > 0 && !platform::connectionLossTold())
        platform::ui().information(Allocation::NotPositiveText(result.notPositive));
}

// The factories keep a reference to the local data module, so it must outlive the application's
// registrations.
void RegisterStatementCommands(data::TdmFib& local)
{
    app::Application& application = app::Application::instance();
    // A name already registered keeps its first factory, so a repeated call does not replace it.
    const auto once = [&application](const QString& name, app::Application::Factory factory) {
        if (!application.isRegistered(name))
            application.registerObject(name, std::move(factory));
    };
    once(QStringLiteral("fmBuforyWpl"), [&local] { return new TfmBuforyWpl(local); });
    once(QStringLiteral("fmBuforWplAdd"), [] { return new TfmBuforWplAdd; });
    once(QStringLiteral("fmBuforWplEdit"), [] { return new TfmBuforWplEdit; });
    once(QStringLiteral("fmBuforPrzenies"), [] { return new TfmBuforPrzenies; });
    once(QStringLiteral("fmWplBuforEdit"), [&local] { return new TfmWplBuforEdit(local); });

    TfmWplBank::Commands& commands = TfmWplBank::commands();
    commands.allocate = AllocateListedLines;
    commands.manageBuffers = manageBuffers;
    commands.moveToBuffer = moveToBuffer;
    commands.fillBuffers = LoadPaymentBuffers;
    SetDefaultBufferForAmount([](Money amount) {
        try {
            return StatementWindowBuffers().BufferForAmount(amount);
        } catch (const platform::DbError&) {
            // A failed read must not block the caller that asks for a default, so the amount falls
            // to the basic buffer.
            return BasicBuffer;
        }
    });
    // The dialog is looked up when the command runs, not at registration.
    reg::commandRegistry().add(QStringLiteral("TfmWplBuforEdit"), [] {
        if (auto* dialog = app::instanceOf<TfmWplBuforEdit>("fmWplBuforEdit"))
            platform::ui().execDialog(*dialog);
    });
}

} // namespace finance
