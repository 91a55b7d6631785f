/*
 * Chooses between the regional and the central database by the office type, runs statements on the
 * chosen one, re-reads the member's datasets, puts change hints on controls and carries out the
 * steps of closing the program. The back end is looked up again at each call through
 * IsNationalOffice and ActiveConnection, so no connection is kept here. ActiveConnection may
 * return null, and its users treat that differently: the write check lets the write pass, while
 * the statement functions throw. The state held here is the program update pointer, which is set
 * from outside.
 */
#include "app/Services.h"

#include "app/Application.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/TextHelpers.h"
#include "app/TfmGuage.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
#include "platform/IniFile.h"
#include "platform/ShutdownSignals.h"
#include "platform/TextCodec.h"
#include "platform/UiService.h"
#include "platform/WholeFile.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <exception>
#include <stdexcept>

namespace app {

namespace {
// Not owned: setProgramUpdate stores it and nothing here deletes it. While it is null, the timer's
// tick does nothing.
ProgramUpdate* g_update = nullptr;
}

bool IsNationalOffice()
{
    return Application::instance().session().IsNationalOffice();
}

int ReadSyncSwitch(platform::Connection& connection)
{
    const QVariant v = connection.queryValue(SyncSwitchSql(connection.backend()));
    // Text that is not a whole number also reads 0, which the write checks take as writing
    // switched off.
    return int(WholeNumberOf(v).value_or(0));
}

platform::Connection* ActiveConnection()
{
    if (IsNationalOffice()) {
        CentralLoginDatabase* central = centralLoginDatabase();
        return central ? &central->connection() : nullptr;
    }
    LocalLoginDatabase* local = localLoginDatabase();
    return local ? &local->connection() : nullptr;
}

bool IsWriteAllowed()
{
    platform::Connection* c = ActiveConnection();
    // The null test comes first, so the switch is read only through an existing connection.
    return !c || ReadSyncSwitch(*c) != 0;
}

bool IsWriteAllowedCentral(const QString& /*chamberId*/)
{
    CentralLoginDatabase* central = centralLoginDatabase();
    return !central || ReadSyncSwitch(central->connection()) != 0;
}

namespace {

// Turns a missing module into a DbError that carries the statement's SQL, so the callers can use
// the reference without a test of their own.
platform::Connection& activeConnectionFor(const platform::SqlStatement& statement)
{
    platform::Connection* c = ActiveConnection();
    if (!c)
        throw platform::DbError({QString::fromUtf8(platform::dbtext::notConnected), {}, {}, statement.sql});
    return *c;
}

} // namespace

void ExecSqlActive(const platform::SqlStatement& statement)
{
    activeConnectionFor(statement).exec(statement);
}

// With number 2, a regional office gets the third column, since columns count from 0, or empty
// text without a row. The national office gets the first column, or "2" without a row.
QString QueryValueActive(const platform::SqlStatement& statement, int number)
{
    platform::Connection& c = activeConnectionFor(statement);
    platform::Query query(c.defaultTransaction(), statement);
    const bool national = IsNationalOffice();
    if (!query.next())
        return national ? QString::number(number) : QString();
    return query.value(national ? 0 : number).toString();
}

void RefreshMemberDetails()
{
    LocalLoginDatabase* local = localLoginDatabase();
    if (!local || !local->connection().isOpen())
        return;
    // Gives null both for a dataset the module does not have and for one in Edit or Insert state,
    // where a re-read would disturb the user's unsaved entry.
    const auto usable = [local](const char* name) -> platform::Dataset* {
        platform::Dataset* ds = local->dataset(QString::fromLatin1(name));
        if (!ds || ds->state() == platform::Dataset::State::Edit || ds->state() == platform::Dataset::State::Insert)
            return nullptr;
        return ds;
    };
    const auto reopen = [](platform::Dataset& ds) {
        ds.close();
        ds.open();
    };
    // These two are refreshed in place and must already be open with rows. The datasets further
    // down are closed and opened, which also opens one that was closed before.
    for (const char* name : {"IBTWorkers", "IBTDAdr"}) {
        if (platform::Dataset* ds = usable(name); ds && ds->isActive() && !ds->isEmpty()) {
            platform::WaitCursor wait;
            ds->refresh();
        }
    }
    if (platform::Dataset* ds = usable("IBTUbezp")) {
        platform::WaitCursor wait;
        // The position is remembered as a row number, not as a key, and must be taken before the
        // dataset is closed.
        const int row = ds->currentRow();
        reopen(*ds);
        ds->moveTo(row);
    }
    if (platform::Dataset* ds = usable("IBTWplaty")) {
        platform::WaitCursor wait;
        // The key has to be read before reopening, while the old row is still current. Without a
        // current row the search is skipped and the dataset stays where opening put it.
        const bool had = ds->isActive() && ds->currentRow() >= 0;
        const QVariantList key = had ? QVariantList{ds->value(QStringLiteral("ID")), ds->value(QStringLiteral("DOSTEP"))}
                                     : QVariantList{};
        reopen(*ds);
        if (had && !ds->locate(QStringLiteral("ID;DOSTEP"), key))
            ds->first();
    }
    for (const char* name : {"IBTSaldo", "IBTSaldoNarv", "IBTZawiesz"}) {
        if (platform::Dataset* ds = usable(name)) {
            platform::WaitCursor wait;
            reopen(*ds);
        }
    }
}

void LogSql(const QString& sql, const QString& folder)
{
    // A log only: one that cannot be written keeps the statement before, whole, and stops nothing.
    platform::writeWholeFile(folder.isEmpty() ? QStringLiteral("log.sql") : QDir(folder).filePath(QStringLiteral("log.sql")),
                             platform::textcodec::toWindows1250(sql) + "\r\n");
}

QString ModifiedByHint(const QString& uname)
{
    // Just these two spellings count as the owner; a mixed-case "Drav" would be shown as it is.
    const bool owner = uname == QLatin1String("drav") || uname == QLatin1String("DRAV");
    return QStringLiteral("Zmodyfikował: ") + (owner ? QStringLiteral("system") : uname);
}

namespace {

// A grid asks its cells for their hints, and its cells have none: the hint set on the grid shows
// over them instead.
class GridHint : public QObject {
public:
    static constexpr const char* Name = "modifiedByHint";

    // The grid becomes the parent and deletes this object with itself, so m_grid stays valid for
    // the filter's whole life.
    explicit GridHint(QAbstractScrollArea& grid) : QObject(&grid), m_grid(grid)
    {
        setObjectName(QLatin1StringView(Name));
        // The viewport is the widget under the mouse and receives the tooltip events, so a filter
        // on the grid itself would miss them.
        grid.viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || m_grid.toolTip().isEmpty())
            return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), m_grid.toolTip(), m_grid.viewport());
        // Reporting the event as handled keeps the grid from asking the cell for a hint and
        // replacing this one.
        return true;
    }

private:
    QAbstractScrollArea& m_grid;
};

} // namespace

void ShowModifiedByHint(QWidget& control, const QString& uname)
{
    if (IsNationalOffice())
        return;
    control.setToolTip(ModifiedByHint(uname));
    // The name search keeps a grid to one filter however often the hint changes. Later calls need
    // only the new tooltip text, because the filter reads it when the event comes.
    if (auto* grid = qobject_cast<QAbstractScrollArea*>(&control);
        grid && !grid->findChild<QObject*>(QLatin1StringView(GridHint::Name), Qt::FindDirectChildrenOnly))
        new GridHint(*grid);
}

void ShowModifiedByHint(QWidget& control, const platform::Dataset* dataset)
{
    // The row and the field are checked before the text is read. If a check fails, the control
    // keeps the hint it had.
    if (!dataset || !dataset->isActive() || dataset->currentRow() < 0 || dataset->currentRow() >= dataset->rowCount()
        || dataset->fieldIndex(QStringLiteral("UNAME")) < 0)
        return;
    ShowModifiedByHint(control, dataset->text(QStringLiteral("UNAME")));
}

void mmiPasswdChangeClick()
{
    if (auto* window = instanceOf<QDialog>("fmZmianaHasla"))
        platform::ui().execDialog(*window);
}

bool FormCloseQuery()
{
    return platform::ui().askYesNo(CloseQuestionText);
}

QString SettingsNotSavedText(const QString& path, const QString& reason)
{
    // Both places are filled by one arg call, so a "%2" inside the path is not mistaken for a
    // placeholder.
    return QStringLiteral("Nie można zapisać ustawień programu w pliku %1!\n%2").arg(QDir::toNativeSeparators(path), reason);
}

bool FormCloseWork(SessionState& session, const FormPlacement& placement, TfmGuage* guage,
                   const QString& reportOutputFile, const std::function<void()>& closeSession)
{
    if (guage) {
        guage->Start(ClosingInfoText, -1);
        guage->ProcessMessages();
    }
    bool saved = true;
    QString failure;
    // Storing and closing have separate try blocks, so an exception while writing the settings
    // cannot prevent closeSession from running.
    try {
        platform::IniFile ini(session.IniPath.isEmpty() ? IniFileName : session.IniPath);
        session.settings.StoreSettings(ini);
        placement.store(ini);
        if (!ini.save()) {
            saved = false;
            failure = SettingsNotSavedText(ini.fileName(), ini.errorString());
        }
        // This runs even when save reported a failure, but an exception in the steps above skips
        // it.
        if (!reportOutputFile.isEmpty() && QFile::exists(reportOutputFile))
            QFile::remove(reportOutputFile);
    } catch (const std::exception& e) {
        saved = false;
        failure = SettingsNotSavedText(session.IniPath, platform::exceptionText(e));
    }
    try {
        if (closeSession)
            closeSession();
    } catch (const std::exception& e) {
        // An error from closing is shown at once and does not change the result, which tells only
        // about this first block.
        platform::ui().error(platform::exceptionText(e));
    }
    if (guage) {
        guage->ProcessMessages();
        guage->Finish();
    }
    // The failure is kept until the progress window has finished, so that the message does not
    // appear during it.
    if (!saved) {
        // Ending at a signal, nobody may be there to close a box: the failure goes to the log and
        // the program ends.
        if (platform::ShutdownSignals::underWay())
            platform::logException(std::make_exception_ptr(std::runtime_error(failure.toStdString())),
                                   QStringLiteral("FormClose"));
        else
            platform::ui().warning(failure);
    }
    return saved;
}

void setProgramUpdate(ProgramUpdate* update)
{
    g_update = update;
}

ProgramUpdate* programUpdate()
{
    return g_update;
}

void updateTimerTimer(const SessionState& session)
{
    if (session.settings.AutoUpdate == 1 && g_update)
        g_update->RunProgramUpdate(true);
}

} // namespace app
