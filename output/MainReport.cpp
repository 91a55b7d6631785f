#include "output/MainReport.h"

#include "app/AmountInWords.h"
#include "app/Application.h"
#include "app/CheckDigits.h"
#include "app/ConstDB.h"
#include "app/Settings.h"
#include "app/TfmGuage.h"
#include "data/ReportDataSet.h"
#include "data/TdmFib.h"
#include "output/ReportText.h"
#include "platform/ErrorReport.h"
#include "platform/FirebirdReads.h"
#include "platform/WholeFile.h"
#include "platform/LocalClock.h"
#include "platform/SqlStatement.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/SharedReads.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/GroupCommands.h"
#include "register/MemberList.h"
#include "register/MemberListPanel.h"
#include "register/TfmMain.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSqlRecord>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace output {

namespace {

// The details of the member that follow the member a run stands on, read for him when first used
// (by the template, its functions or the stamping), and the copy print's.
const char* const RunFollowers[] = {"IBTDAdr",   "IBTKAdr",    "IBTCAdr",     "IBTPAdr",      "IBTUprawnienia",
                                    "IBTUbezp",  "IBTSzkol",   "IBTZawiesz",  "IBTZasw",      "IBTSaldo",
                                    "IBTSaldoNarv", "IBTPortalInfo", "IBTDebts", "IBTWplaty", "IBTLocalLimits"};
const char* const CopyFollowers[] = {"IBTDAdr", "IBTKAdr",  "IBTCAdr",    "IBTPAdr", "IBTUprawnienia",
                                     "IBTUbezp", "IBTSzkol", "IBTZawiesz", "IBTZasw", "IBTDebts", "IBTWplaty"};

QString applicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

app::TfmGuage* guage()
{
    try {
        return app::instanceOf<app::TfmGuage>("fmGuage");
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::optional<QDate> optionalDate(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    const QDate d = v.metaType().id() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// Another user's transaction holds or changed the row: a fresh transaction may succeed.
bool isConflict(const std::exception& e)
{
    const auto* db = dynamic_cast<const platform::DbError*>(&e);
    return db && db->kind() == platform::DbErrorKind::Conflict;
}

// Another user's transaction held the row past the bound: tried again, it would wait as long again,
// so the work stops and the user is told.
bool heldPastBound(const std::exception& e)
{
    const auto* db = dynamic_cast<const platform::DbError*>(&e);
    return db && db->lockTimedOut();
}

// The database a run's record names: as the server knows it, whatever way the desk reaches it.
constexpr const char* DatabaseIdentity = "SELECT RDB$GET_CONTEXT('SYSTEM', 'DB_NAME') FROM RDB$DATABASE";

// The run's record of its stamps could not be written: no stamp may be committed without it.
class RecordNotWritten : public std::runtime_error {
public:
    explicit RecordNotWritten(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A user-facing text of a failure.
QString failureText(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const platform::DbError*>(&e))
        return db->message();
    if (const auto* rep = dynamic_cast<const ERepException*>(&e))
        return rep->message();
    return platform::exceptionText(e);
}

} // namespace

MainReport::MainReport(reg::TfmMain& main, data::TdmFib& fib, const app::ConstDB& system, QObject* parent)
    : QObject(parent), m_main(main), m_fib(fib), m_system(system)
{
    RepRTF.SetOutFile(u"outfile.doc"_s);
    RepRTF.SetTrueValue(u"True"_s);
    RepRTF.SetFalseValue(u"False"_s);
    RepRTF.SetCharset(238);
    RepRTF.SetLang(1045);
    RepRTF.SetOptions(eoGraphicsBinary | eoDotAsColon);
    RepRTF.SetDisableControls(false);
    RepRTF.OnScanRecord = [this](TRepScanInfo& info) { RepRTFScanRecord(info); };
    RepRTF.OnDocumentWritten = [this](TRepRTF*) { noteDocumentWritten(); };
    RepRTF.SetShellOpener(data::DesktopDocumentOpener());
    AddReportFunctions(RepUDFList, *this);
    RepRTF.SetUDFList(&RepUDFList);
    if (platform::Dataset* listed = m_fib.findDataset(m_members.dataset))
        connect(listed, &platform::Dataset::rowsRead, this, &MainReport::noteWaitingOfListed, Qt::DirectConnection);
    if (platform::Dataset* lines = m_fib.findDataset(m_lines.dataset))
        connect(lines, &platform::Dataset::rowsRead, this, &MainReport::noteWaitingOfLines, Qt::DirectConnection);
}

MainReport::~MainReport()
{
    if (reg::mainReport() == this)
        reg::setMainReport(nullptr);
}

bool MainReport::national() const
{
    return m_main.IsNationalOffice();
}

platform::Dataset* MainReport::local(const char* name) const
{
    return m_fib.Connected() ? m_fib.findDataset(QString::fromLatin1(name)) : nullptr;
}

platform::Dataset& MainReport::scanMembers() const
{
    if (m_scanMembers)
        return *m_scanMembers;
    if (platform::Dataset* members = m_main.ReportDataSets[0])
        return *members;
    return m_fib.dataset(u"IBTWorkers"_s);
}

void MainReport::SetOutputFolder(const QString& folder)
{
    RepRTF.SetOutFile(TRepBaseRTFReport::CreateFileName(folder, u"galmo_rep_out"_s, u"rtf"_s));
}

// --- the bracket of a run ---------------------------------------------------------------------

std::vector<platform::Dataset*> MainReport::followingDatasets(bool copyPrint) const
{
    std::vector<platform::Dataset*> out;
    if (national()) {
        for (size_t i = 1; i < m_main.ReportDataSets.size(); ++i)
            if (m_main.ReportDataSets[i])
                out.push_back(m_main.ReportDataSets[i]);
        return out;
    }
    const auto add = [&](const char* name) {
        if (platform::Dataset* ds = local(name))
            out.push_back(ds);
    };
    if (copyPrint)
        for (const char* name : CopyFollowers)
            add(name);
    else
        for (const char* name : RunFollowers)
            add(name);
    return out;
}

void MainReport::PrepareTemplateReport()
{
    const bool copyPrint = m_nextRunIsCopy;
    m_nextRunIsCopy = false;
    if (m_running)
        throw reg::NestedReportRun();
    m_running = true;
    m_copyRun = copyPrint;
    try {
        platform::Dataset& members = scanMembers();
        if (!national())
            m_fib.EnsureReportDatasetsOpen();
        m_reportBookmark = members.isActive() ? members.currentRow() : -1;
        // A run over many members reads a detail only for those members it is used for: what the
        // template reads of it is still the member's own.
        m_following.clear();
        for (platform::Dataset* ds : followingDatasets(copyPrint)) {
            m_following.push_back(ds);
            ds->setFollowsOnDemand(true);
        }
        if (!national() && !copyPrint)
            if (platform::Dataset* limits = local("IBTLocalLimits"); limits && limits->isActive())
                limits->rereadBeforeUse();
        // The debts are read only during runs.
        m_openedDebts = false;
        if (platform::Dataset* debts = national() ? m_main.ReportDataSets[8] : local("IBTDebts")) {
            if (!debts->isActive())
                debts->open();
            m_openedDebts = true;
        }
        // Numbering is read once per run; the stamping of each member uses it.
        m_autoNumbering.reset();
        m_stampOutcome.reset();
        m_scannedRows.clear();
        m_waitingAtStart.clear();
        m_stampedElsewhere.clear();
        m_runStamps.clear();
        if (!national() && m_fib.Connected()) {
            m_autoNumbering = m_fib.ibTrans().queryValue(u"SELECT FIRST 1 AUTO_ZASW FROM DT_SYSTEM"_s).toInt() == 1;
            if (!copyPrint) {
                readWaitingCertificates();
                addListedWaiting(m_members);
            }
        }
        RepRTF.ClearVars();
        if (!copyPrint) {
            RepRTF.CreateVar(u"City"_s, m_system.CITY);
            RepRTF.CreateVar(u"ShortCompanyName"_s, m_system.SHORTCOMPANYNAME);
            RepRTF.CreateVar(u"FullCompanyName"_s, m_system.FULLCOMPANYNAME);
        }
        RepRTF.CreateVar(u"Date"_s, data::ReportDayNumber(platform::dayStart(QDate::currentDate())), true);
        const bool male = members.isActive() && !members.isEmpty()
            ? app::IsMale(members.text(u"PESEL"_s), members.text(u"IMIONA"_s))
            : true;
        RepRTF.CreateVar(u"SEX"_s, male ? u"M"_s : u"A"_s);
        RepRTF.CreateVar(u"zaswiadczenie"_s, 0);
    } catch (...) {
        // No run began, whatever putting the datasets back meets (the line to the server may be
        // gone): the next run and the next login's take-back are not refused.
        m_running = false;
        try {
            restoreDatasets();
        } catch (...) {
            platform::logException(std::current_exception(), u"MainReport"_s);
        }
        throw;
    }
}

void MainReport::PrepareCertificateRun(TRepRTF& engine, platform::Dataset& members, platform::Dataset& walked)
{
    m_nextRunIsCopy = false;
    if (m_running)
        throw reg::NestedReportRun();
    m_running = true;
    m_copyRun = false;
    m_runEngine = &engine;
    engine.OnDocumentWritten = [this](TRepRTF*) { noteDocumentWritten(); };
    m_scanMembers = &members;
    m_walked = &walked;
    m_reportBookmark = -1;
    m_scannedRows.clear();
    try {
        if (!national() && m_fib.Connected()) {
            m_autoNumbering = m_fib.ibTrans().queryValue(u"SELECT FIRST 1 AUTO_ZASW FROM DT_SYSTEM"_s).toInt() == 1;
            readWaitingCertificates();
            addListedWaiting(m_lines);
        }
    } catch (...) {
        FinishTemplateReport();
        throw;
    }
}

// What waits for print as the run begins: a member's certificate that no stamp of this run finds
// waiting any more was stamped (or deleted) at another desk meanwhile. Read once, through the print
// date's index.
void MainReport::readWaitingCertificates()
{
    platform::Statement select;
    select.setSql(u"SELECT WRK_ID, ID FROM ZASW WHERE DATADRUKU >= '2002-12-31' AND DATADRUKU < '2003-01-01' "
                  "ORDER BY WRK_ID, DATAWAZNOSCI DESC, ID"_s);
    select.exec(m_fib.ibTrans(), [](const QString&) { return QVariant(); }, true);
    QSqlQuery& q = select.query();
    while (q.next())
        m_waitingAtStart[q.value(0).toInt()].append(q.value(1).toInt());
    select.finish();
}

// What waits for print for the members of the list's rows first to last, read in the transaction
// the rows were read in, so at the moment the rows show: a member another desk stamps after that
// moment is printed with that desk's number, however long ago the list was read, and one stamped
// before it is listed with nothing waiting. Read by keys in batches of a fixed size (a short batch
// repeats its last key), one statement prepared once in the list's transaction; rows read during a
// run add to what the run found waiting as it began. A failed read leaves the run to what waits as
// it begins. The same for the lines of the bank statement, whose certificates the statement
// window prints: each line's member is the one of its account.
void MainReport::noteWaitingOfListed(platform::Transaction& transaction, int first, int last, bool fresh)
{
    noteWaitingOf(m_members, transaction, first, last, fresh);
}

void MainReport::noteWaitingOfLines(platform::Transaction& transaction, int first, int last, bool fresh)
{
    noteWaitingOf(m_lines, transaction, first, last, fresh);
}

void MainReport::noteWaitingOf(ListedWaiting& list, platform::Transaction& transaction, int first, int last, bool fresh)
{
    platform::Dataset* listed = m_fib.findDataset(list.dataset);
    if (!listed || national() || !m_fib.Connected())
        return;
    if (fresh && !m_running) {
        list.waiting.clear();
        // What this desk settled since is known to the other list's rows too, until it is read anew.
        if (&list == &m_members)
            m_settledSinceList.clear();
    }
    const int column = listed->fieldIndex(list.keyColumn);
    if (column < 0)
        return;
    QList<qlonglong> keys;
    QSet<qlonglong> seen;
    for (int row = std::max(first, 0); row <= last && row < listed->rowCount(); ++row) {
        const QVariant key = listed->valueAt(row, column);
        if (key.isValid() && !key.isNull() && !seen.contains(key.toLongLong())) {
            seen.insert(key.toLongLong());
            keys.append(key.toLongLong());
        }
    }
    const bool intoRun = m_running && !m_copyRun;
    // As many keys as the list reads rows at a time.
    constexpr qsizetype Batch = 100;
    if (!list.read) {
        QStringList markers;
        for (qsizetype i = 0; i < Batch; ++i)
            markers << u":K%1"_s.arg(i);
        list.read = std::make_unique<platform::Statement>();
        list.read->setSql(list.select.arg(markers.join(u", "_s)));
    }
    platform::Statement& select = *list.read;
    try {
        for (qsizetype from = 0; from < keys.size(); from += Batch) {
            const qsizetype last = std::min(from + Batch, keys.size()) - 1;
            select.exec(
                transaction,
                [&](const QString& name) { return QVariant(keys.at(std::min(from + name.mid(1).toLongLong(), last))); },
                true);
            QSqlQuery& q = select.query();
            while (q.next()) {
                const int wrkId = q.value(0).toInt();
                const int id = q.value(1).toInt();
                if (m_settledSinceList.contains(id))
                    continue;
                QList<int>& waiting = list.waiting[wrkId];
                if (!waiting.contains(id))
                    waiting.append(id);
                if (intoRun) {
                    QList<int>& atStart = m_waitingAtStart[wrkId];
                    if (!atStart.contains(id))
                        atStart.append(id);
                }
            }
            select.finish();
        }
    } catch (const std::exception&) {
        try {
            select.finish();
        } catch (const std::exception&) {
        }
        list.waiting.clear();
    }
}

// A certificate that waited when the list was read and was stamped at another desk before this
// run began counts as one stamped elsewhere during the run: after what waits now, in the order the
// stamps would have taken them.
void MainReport::addListedWaiting(const ListedWaiting& list)
{
    for (auto it = list.waiting.cbegin(); it != list.waiting.cend(); ++it) {
        QList<int>& waiting = m_waitingAtStart[it.key()];
        for (const int id : it.value())
            if (!waiting.contains(id))
                waiting.append(id);
    }
}

// Certificates a take-back set waiting again wait for the members of the lists as they stand: one
// another desk prints from now on is that desk's, not a fresh number here.
void MainReport::noteTakenBack(const std::vector<RunStamp>& stamps)
{
    for (const RunStamp& s : stamps) {
        if (s.certificateId == 0)
            continue;
        m_settledSinceList.remove(s.certificateId);
        for (ListedWaiting* list : {&m_members, &m_lines}) {
            QList<int>& waiting = list->waiting[s.wrkId];
            if (!waiting.contains(s.certificateId))
                waiting.append(s.certificateId);
        }
    }
}

// A certificate a run of this desk stamped, or found stamped elsewhere and printed, is no longer
// one the list saw waiting: the next run over the same list takes its own path for him.
void MainReport::forgetListedWaiting(int wrkId, int certificateId)
{
    m_settledSinceList.insert(certificateId);
    for (ListedWaiting* list : {&m_members, &m_lines}) {
        const auto it = list->waiting.find(wrkId);
        if (it == list->waiting.end())
            continue;
        it->removeOne(certificateId);
        if (it->isEmpty())
            list->waiting.erase(it);
    }
}

void MainReport::restoreDatasets()
{
    std::exception_ptr first;
    const auto attempt = [&first](auto&& work) {
        try {
            work();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    };
    attempt([this] {
        platform::Dataset& members = scanMembers();
        if (members.isActive() && m_reportBookmark >= 0 && m_reportBookmark < members.rowCount()
            && members.currentRow() != m_reportBookmark)
            members.moveTo(m_reportBookmark);
    });
    if (m_openedDebts) {
        platform::Dataset* debts = national() ? m_main.ReportDataSets[8] : local("IBTDebts");
        if (debts)
            attempt([debts] { debts->close(); });
        m_openedDebts = false;
    }
    // The details follow the member list again, each read once for the member it shows.
    for (platform::Dataset* ds : m_following)
        attempt([ds] { ds->setFollowsOnDemand(false); });
    m_following.clear();
    if (first)
        std::rethrow_exception(first);
}

// A run that ended by an error gave the clerk no document, so no certificate of it counts as
// printed. Each stamp was committed at once (holding the counter through the run would keep every
// other desk waiting); now each is taken back where the row is still as the stamp left it (see
// output::takeBackStamps), and the counter is lowered (see output::lowerCounter), unless the run ended
// because another desk held it: that desk's number comes after the run's, and nothing waits for it
// again. Where this fails (the line to the server is gone), the run's record keeps the stamps for
// the next login.
bool MainReport::takeBackStamps()
{
    if (m_runStamps.empty()) {
        if (m_record)
            m_record->close();
        m_record.reset();
        return true;
    }
    platform::Transaction& tx = m_fib.ibTransInsert();
    try {
        if (tx.inTransaction())
            tx.rollbackAfterFailure();
        tx.start();
        output::takeBackStamps(tx, m_record->runId(), m_runStamps);
        tx.commit();
        noteTakenBack(m_runStamps);
    } catch (const std::exception& e) {
        if (tx.inTransaction())
            tx.rollbackAfterFailure();
        m_runStamps.clear();
        // The file stays, and no longer held by this run.
        const bool kept = m_record != nullptr;
        m_record.reset();
        platform::ui().error(QString::fromUtf8(StampsKeptText) + failureText(e)
                             + (kept ? u"\n"_s + QString::fromUtf8(StampsLaterText) : QString()));
        return false;
    }
    if (!m_counterHeld)
        output::lowerCounter(tx, m_runStamps);
    m_runStamps.clear();
    if (m_record)
        m_record->close();
    m_record.reset();
    return true;
}

void MainReport::noteDocumentWritten()
{
    if (!m_running || !m_record)
        return;
    if (const QString reason = m_record->documentWritten(runEngine().OutFile()); !reason.isEmpty())
        platform::logException(std::make_exception_ptr(std::runtime_error(
                                   platform::fileNotSavedText(m_record->path(), reason).toStdString())),
                               u"MainReport"_s);
}

bool MainReport::forgetRunStamps() noexcept
{
    if (national() || !m_fib.Connected())
        return false;
    platform::Transaction& tx = m_fib.ibTransInsert();
    if (tx.inTransaction())
        return false;
    try {
        tx.start();
        output::forgetRun(tx, m_record->runId());
        tx.commit();
        return true;
    } catch (...) {
        if (tx.inTransaction())
            tx.rollbackAfterFailure();
        platform::logException(std::current_exception(), u"ZASW_RUN_STAMPS"_s);
        return false;
    }
}

void MainReport::TakeBackInterruptedRuns()
{
    if (national() || !m_fib.Connected() || m_running)
        return;
    const QStringList files = CertificateRunRecord::found();
    if (files.isEmpty())
        return;
    QList<int> members;
    QStringList documents; // of runs ended after their document was whole: their stamps stand
    platform::Transaction& tx = m_fib.ibTransInsert();
    for (const QString& file : files) {
        const std::unique_ptr<CertificateRunRecord> record = CertificateRunRecord::left(file);
        const std::optional<CertificateRunRecord::Found> found = record->takeOver();
        if (!found)
            continue;
        try {
            if (tx.inTransaction())
                tx.rollbackAfterFailure();
            tx.start();
            // A record of another database is left to a login to that one.
            if (tx.queryValue(QString::fromLatin1(DatabaseIdentity)).toString() != found->database) {
                tx.rollback();
                continue;
            }
            if (!found->document.isEmpty()) {
                output::forgetRun(tx, found->runId);
                tx.commit();
                record->remove();
                documents << found->document;
                continue;
            }
            const TakenBack undone = output::takeBackStamps(tx, found->runId, found->stamps);
            tx.commit();
            noteTakenBack(found->stamps);
            output::lowerCounter(tx, found->stamps);
            record->remove();
            for (const int wrkId : undone.members)
                if (!members.contains(wrkId))
                    members.append(wrkId);
        } catch (const std::exception& e) {
            if (tx.inTransaction())
                tx.rollbackAfterFailure();
            platform::ui().error(QString::fromUtf8(StampsKeptText) + failureText(e) + u'\n'
                                 + QString::fromUtf8(StampsLaterText));
            return;
        }
    }
    if (!documents.isEmpty())
        platform::ui().information(KeptRunText(documents), applicationTitle());
    if (members.isEmpty())
        return;
    // The members by name, as many as the message shows, in the order they were stamped.
    QStringList names;
    try {
        QStringList markers;
        platform::SqlParams keys;
        for (int i = 0; i < members.size() && i < InterruptedRunNamesShown; ++i) {
            markers << u":K%1"_s.arg(i);
            keys.emplace_back(u"K%1"_s.arg(i), members[i]);
        }
        platform::Query read(m_fib.ibTrans(),
                             u"SELECT WRK_ID, NAZWISKO, IMIONA, NR_IDENT FROM WORKERS WHERE WRK_ID IN ("_s
                                 + markers.join(u", "_s) + u')',
                             keys);
        QHash<int, QString> byMember;
        while (read.next()) {
            QStringList name;
            for (const int column : {1, 2})
                if (const QString part = read.value(column).toString().trimmed(); !part.isEmpty())
                    name << part;
            const QString number = read.value(3).toString().trimmed();
            byMember.insert(read.value(0).toInt(),
                            name.join(u' ') + (number.isEmpty() ? QString() : u" ("_s + number + u')'));
        }
        for (int i = 0; i < members.size() && i < InterruptedRunNamesShown; ++i)
            names << byMember.value(members[i], QString::number(members[i]));
    } catch (const std::exception&) {
        platform::logException(std::current_exception(), u"WORKERS"_s);
        names.clear();
        for (int i = 0; i < members.size() && i < InterruptedRunNamesShown; ++i)
            names << QString::number(members[i]);
    }
    if (platform::Dataset* limits = local("IBTLocalLimits"); limits && limits->isActive())
        limits->refresh();
    if (platform::Dataset* zasw = local("IBTZasw"); zasw && zasw->isActive())
        zasw->refresh();
    platform::ui().information(InterruptedRunText(names, int(members.size())), applicationTitle());
}

void MainReport::AbandonTemplateReport()
{
    if (!m_running)
        return;
    // The run is finished whatever taking its stamps back meets.
    try {
        // Only the opening of a document written whole failed: the clerk has it.
        if (runEngine().DocumentWritten()) {
            FinishTemplateReport();
            return;
        }
        if (!national() && m_fib.Connected())
            takeBackStamps();
    } catch (...) {
        m_stampedElsewhere.clear();
        FinishTemplateReport();
        throw;
    }
    // Nothing was printed: no member counts as printed at another desk either.
    m_stampedElsewhere.clear();
    FinishTemplateReport();
}

void MainReport::FinishTemplateReport()
{
    if (!m_running)
        return;
    m_running = false;
    // What the run stamped stands (its document is whole) or was taken back. The rows of stamps
    // that stand go; where they cannot (the line to the server dropped), the record stays, no
    // longer held, and the next login removes them.
    if (m_record && !m_runStamps.empty() && !forgetRunStamps())
        m_record.reset();
    if (m_record)
        m_record->close();
    m_record.reset();
    m_recordDatabase.clear();
    m_counter.reset();
    m_runStamps.clear();
    m_counterHeld = false;
    m_autoNumbering.reset();
    m_stampStatements.reset();
    const bool stamped = m_stampOutcome.has_value();
    m_stampOutcome.reset();
    m_scannedRows.clear();
    m_waitingAtStart.clear();
    const auto elsewhere = m_stampedElsewhere.size();
    m_stampedElsewhere.clear();
    if (elsewhere > 0)
        platform::ui().information(StampedElsewhereText(int(elsewhere)), applicationTitle());
    const bool otherEngine = m_runEngine != nullptr;
    if (m_runEngine)
        m_runEngine->OnDocumentWritten = nullptr;
    m_runEngine = nullptr;
    m_walked = nullptr;
    if (otherEngine) {
        m_scanMembers = nullptr;
        m_reportBookmark = -1;
    }
    // The copy print leaves the certificates as they are; other runs show what they stamped (read
    // as the details follow the list again, when they were read on demand), and an open counter
    // the numbers they took.
    platform::Dataset* zasw = !national() && !m_copyRun ? local("IBTZasw") : nullptr;
    if (zasw && zasw->followsOnDemand()) {
        zasw->rereadBeforeUse();
        zasw = nullptr;
    }
    restoreDatasets();
    if (!national() && !m_copyRun) {
        if (zasw && zasw->isActive())
            zasw->refresh();
        if (platform::Dataset* counter = local("IBTNrZasw");
            stamped && counter && counter->isActive() && counter->state() == platform::Dataset::State::Browse)
            counter->refresh();
    }
}

// --- the record event -------------------------------------------------------------------------

void MainReport::RepRTFScanRecord(TRepScanInfo& info)
{
    if (info.Number() == 1 && !ScanCertificateRecord())
        info.Withhold();
}

bool MainReport::ScanCertificateRecord()
{
    if (national())
        return true;
    platform::Dataset& members = scanMembers();
    if (!members.isActive() || members.isEmpty())
        return true;
    // Another engine's certificate run sets its own SEX, by its own rule; outside a run this
    // engine may have no variables yet.
    if (!m_runEngine && RepRTF.GetVarNumber(u"SEX"_s) > 0)
        RepRTF.VarByName(u"SEX"_s).SetAsString(
            app::IsMale(members.text(u"PESEL"_s), members.text(u"IMIONA"_s)) ? u"M"_s : u"A"_s);
    if (m_plainReportMode == 1)
        return true;
    return stamp(members);
}

qint64 MainReport::NextCounterValue(platform::Transaction& transaction, const QString& table)
{
    platform::Statement increment;
    return NextCounterValue(transaction, table, increment);
}

qint64 MainReport::NextCounterValue(platform::Transaction& transaction, const QString& table, platform::Statement& kept)
{
    if (kept.isEmpty()) {
        kept.setSql(u"UPDATE "_s + table + u" SET NR = NR + 1 RETURNING NR"_s);
        kept.setRunsAgain(true);
    }
    kept.exec(transaction, [](const QString&) { return QVariant(); }, true);
    std::optional<qint64> value;
    if (kept.next() && !kept.query().value(0).isNull())
        value = kept.query().value(0).toLongLong();
    kept.finish();
    if (value)
        return *value;
    transaction.exec(u"INSERT INTO "_s + table + u" (NR) VALUES (1)"_s);
    return 1;
}

// The next certificate number, taken in a read-committed transaction of the counter's own: an
// update there that finds another desk's transaction holding the counter waits, within the bound,
// for that desk's commit and goes on with the number it committed, where the update of a snapshot
// (the stamp's own transaction) would conflict once that desk commits. The counter stays held
// until the stamp keeps the number (keepNumber, just before the stamp commits) or gives it back
// (release). None when the counter table has no row. A wait that runs out is a lock time-out.
std::optional<qint64> MainReport::takeNumber()
{
    const QString sql = u"UPDATE NR_ZASW SET NR = NR + 1 RETURNING NR"_s;
    QSqlDatabase link = m_fib.ibTrans().database();
    const int bound = platform::lockTimeoutSeconds();
    if (!m_counter)
        m_counter = platform::firebirdreads::RowLock::on(link, bound);
    if (!m_counter)
        m_fib.ibdGalmo.raise(QSqlError(QString(), QString::fromUtf8(platform::dbtext::notConnected)), sql, &link);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlError error;
        std::optional<qint64> number;
        switch (m_counter->tryUpdate(sql, error, &number)) {
        case platform::firebirdreads::RowLock::Outcome::Held:
            return number;
        case platform::firebirdreads::RowLock::Outcome::Busy:
            // The server counts the bound in whole seconds of its clock; a refusal before the
            // bound ran out was a change committed meanwhile, met again on the next try.
            if (waited.elapsed() < qint64(bound) * 1000 - 1100)
                continue;
            {
                platform::DbErrorInfo info;
                info.message = QString::fromUtf8(platform::dbtext::lockTimeout);
                info.statement = sql;
                info.kind = platform::DbErrorKind::Conflict;
                info.lockTimeout = true;
                throw platform::DbError(info);
            }
        case platform::firebirdreads::RowLock::Outcome::Failed:
            m_fib.ibdGalmo.raise(error, sql, &link);
        }
    }
}

void MainReport::keepNumber()
{
    QSqlError error;
    if (!m_counter->commit(error)) {
        QSqlDatabase link = m_fib.ibTrans().database();
        m_fib.ibdGalmo.raise(error, u"COMMIT"_s, &link);
    }
}

struct MainReport::StampStatements {
    platform::Statement guard, stamp, clearMarks, giveBack, storedNumber, runStamp;
};

QString StampedElsewhereText(int members)
{
    return app::PolishPluralForm(u"Zaświadczenie"_s, u"Zaświadczenia"_s, u"Zaświadczenia"_s, members) + u' '
        + QString::number(members) + u' '
        + app::PolishPluralForm(u"członka"_s, u"członków"_s, u"członków"_s, members)
        + u" wydrukowano w międzyczasie na innym stanowisku."_s;
}

namespace {

// Runs a kept statement with the member's values and gives its first row (none for no row).
QVariantList runKeptRow(platform::Statement& statement, platform::Transaction& transaction, const QString& sql,
                        const platform::SqlParams& params)
{
    if (statement.isEmpty())
        statement.setSql(sql);
    statement.exec(
        transaction,
        [&params](const QString& name) { return platform::sqlParam(params, name); },
        true);
    QVariantList row;
    if (statement.next())
        for (int i = 0; i < statement.query().record().count(); ++i)
            row.append(platform::fromDriverDateTime(statement.query().value(i)));
    statement.finish();
    return row;
}

// Runs a kept statement with the member's values and, for a select, gives its first value.
QVariant runKept(platform::Statement& statement, platform::Transaction& transaction, const QString& sql,
                 const platform::SqlParams& params, bool select)
{
    if (select) {
        const QVariantList row = runKeptRow(statement, transaction, sql, params);
        return row.isEmpty() ? QVariant() : row.first();
    }
    if (statement.isEmpty())
        statement.setSql(sql);
    statement.exec(
        transaction,
        [&params](const QString& name) { return platform::sqlParam(params, name); },
        false);
    QVariant value;
    if (statement.isDataStatement())
        value = statement.query().numRowsAffected();
    statement.finish();
    return value;
}

} // namespace

// The stamp's entry goes to the run's record, on disk, and then its row under the run's identity
// to the stamp's transaction: what the stamp commits, the run can tell from any other desk's.
void MainReport::recordStamp(const RunStamp& stamp, platform::Transaction& transaction)
{
    m_runStamps.push_back(stamp);
    if (!m_record)
        m_record = std::make_unique<CertificateRunRecord>(runEngine().OutFile());
    if (const QString reason = m_record->append(m_recordDatabase, stamp); !reason.isEmpty()) {
        m_runStamps.pop_back();
        throw RecordNotWritten(platform::fileNotSavedText(m_record->path(), reason));
    }
    runKept(m_stampStatements->runStamp, transaction,
            u"INSERT INTO ZASW_RUN_STAMPS (RUN_ID, WRK_ID, ZASW_ID, NR) VALUES (:RUN, :WRK_ID, :ZASW_ID, :NR)"_s,
            {{u"RUN"_s, m_record->runId()},
             {u"WRK_ID"_s, stamp.wrkId},
             {u"ZASW_ID"_s, stamp.certificateId != 0 ? QVariant(stamp.certificateId) : QVariant(QMetaType(QMetaType::Int))},
             {u"NR"_s, stamp.taken.isValid() && !stamp.taken.isNull() ? stamp.taken
                                                                       : QVariant(QMetaType(QMetaType::LongLong))}},
            false);
}

// Stamps the member's newest waiting certificate: the issue and print dates and, with automatic
// numbering, the next number; then clears the member's print marks. The number, the stamp and the
// marks are one transaction. A refused mark is a failed statement of its own, which the database
// undoes by itself: the certificate stays stamped and the mark as it was. What the stamp gave the
// member is kept for the template's NrZasw: the number it stored, or none when it failed (his
// certificate then waits for the next run).
//
// Within a run the stamps go through the transaction the run reads in, committed at once and kept
// for the next member with the statements prepared in it (see platform::SharedReads); outside a
// run through a transaction of their own. The number is taken in the counter's own transaction
// (see takeNumber), which waits for another desk numbering at the same time and holds the counter
// until it is kept, just before the stamp commits; a stamp that fails gives it back. With
// numbering on, a number that cannot be had ends the run: no certificate is printed without one.
// Within a run the stamp is written to the run's record before it is committed.
//
// A member whose certificate waited as the run began or as his row of the list was read (or a
// take-back since set it waiting again), and whom another desk's stamp got to first
// (his stamp here then finds nothing waiting, or conflicts and begins again to find nothing), is
// that desk's to print: this run does not print him (false), touches neither his certificate nor
// his marks, and gives back the number taken for him, the counter still held. A paper carries only
// what the run that printed it stamped, so that the run's take-back, should it give no paper, undoes
// nothing another paper shows. Only a member with nothing waiting then uses up a number that no
// certificate receives.
bool MainReport::stamp(platform::Dataset& members)
{
    const QString flag = runEngine().VarByName(u"zaswiadczenie"_s).AsString();
    if (flag != u"1")
        return true;
    if (members.state() == platform::Dataset::State::Edit || members.state() == platform::Dataset::State::Insert)
        return true;
    const int wrkId = int(members.integer(u"WRK_ID"_s));
    // A run stamps the member of a row of its list once, however often the template comes back to it.
    const int row = m_running ? (m_walked ? m_walked->currentRow() : members.currentRow()) : -1;
    if (row >= 0)
        if (const auto met = m_scannedRows.constFind(row); met != m_scannedRows.cend() && met->outcome.wrkId == wrkId) {
            m_stampOutcome = met->outcome;
            return met->printed;
        }
    const bool printed = stampMember(members, wrkId);
    if (row >= 0 && m_stampOutcome)
        m_scannedRows.insert(row, {printed, *m_stampOutcome});
    return printed;
}

bool MainReport::stampMember(platform::Dataset& members, int wrkId)
{
    m_stampOutcome = StampOutcome{wrkId, QString()};
    m_lastStamped = wrkId;
    platform::Dataset* limits = local("IBTLocalLimits");
    if (!m_stampStatements)
        m_stampStatements = std::make_unique<StampStatements>();
    StampStatements& st = *m_stampStatements;
    constexpr int ConflictAttempts = 50;
    bool stamped = false;
    int stampedId = 0;
    // His certificates that waited as the run began and that no stamp of the run found yet.
    const auto waitedAt = m_waitingAtStart.constFind(wrkId);
    const QList<int>* waited =
        waitedAt != m_waitingAtStart.cend() && !waitedAt->isEmpty() ? &waitedAt.value() : nullptr;
    bool stampedElsewhere = false;
    QString number;
    QString taken; // the number taken from the counter and kept
    QVariant storedNumber, stampDate;
    std::optional<std::pair<QVariant, QVariant>> marksBefore;
    enum class Marks { Untouched, Cleared, Refused } marks = Marks::Untouched;
    // Another desk held the counter past the bound: every member after this one would wait as
    // long, so the run ends here (and takes its stamps back), told once by its caller.
    bool counterHeld = false;
    // This stamp's entry in the run's record, which is written before the stamp is committed.
    bool recorded = false;
    for (int attempt = 1;; ++attempt) {
        platform::Transaction* shared = platform::SharedReads::writeTransaction(m_fib.ibdGalmo);
        platform::Transaction& tx = shared ? *shared : m_fib.ibTransInsert();
        bool takingNumber = false;
        // The number is held in the counter's transaction (numberHeld), then kept there just
        // before the stamp commits (numberKept).
        bool numberHeld = false, numberKept = false;
        try {
            if (!shared)
                tx.start();
            const bool numbering = m_autoNumbering
                ? *m_autoNumbering
                : tx.queryValue(u"SELECT FIRST 1 AUTO_ZASW FROM DT_SYSTEM"_s).toInt() == 1;
            if (m_running && m_recordDatabase.isEmpty())
                m_recordDatabase = tx.queryValue(QString::fromLatin1(DatabaseIdentity)).toString();
            // The number first, so that the stamp stores it; the counter is held for the stamp's
            // few statements.
            number.clear();
            if (numbering) {
                takingNumber = true;
                try {
                    const std::optional<qint64> next = takeNumber();
                    numberHeld = next.has_value();
                    // A counter without its row gets it with the first number, in the stamp.
                    if (!next)
                        tx.exec(u"INSERT INTO NR_ZASW (NR) VALUES (1)"_s);
                    number = QString::number(next.value_or(1));
                } catch (const std::exception& e) {
                    counterHeld = heldPastBound(e);
                    throw;
                }
                takingNumber = false;
            }
            taken = number;
            m_fib.CheckWriteAllowed(tx, st.guard);
            const QVariant workDate =
                platform::dateOrNull(m_main.WorkDate.isValid() ? m_main.WorkDate : QDate::currentDate());
            const QVariant stored = numbering ? QVariant(number) : QVariant(QMetaType(QMetaType::QString));
            storedNumber = stored;
            stampDate = workDate;
            const QVariant id =
                runKept(st.stamp, tx,
                        u"UPDATE ZASW SET DATAWYDANIA = :D1, DATADRUKU = :D2, NR = :NR WHERE ID = (SELECT FIRST 1 "
                        "ID FROM ZASW WHERE WRK_ID = :WRK_ID AND CAST(DATADRUKU AS DATE) = DATE '2002-12-31' "
                        "ORDER BY DATAWAZNOSCI DESC, ID) RETURNING ID"_s,
                        {{u"D1"_s, workDate}, {u"D2"_s, workDate}, {u"NR"_s, stored}, {u"WRK_ID"_s, wrkId}}, true);
            stamped = id.isValid() && !id.isNull();
            stampedId = stamped ? id.toInt() : 0;
            stampedElsewhere = false;
            if (!stamped && waited) {
                if (numberHeld) {
                    m_counter->release();
                    numberHeld = false;
                } else if (numbering) {
                    runKept(st.giveBack, tx, u"UPDATE NR_ZASW SET NR = NR - 1"_s, {}, false);
                }
                number.clear();
                taken.clear();
                // A certificate another desk deleted meanwhile gives him no number.
                const QVariant elsewhere =
                    runKept(st.storedNumber, tx,
                            u"SELECT COALESCE(NR, '') FROM ZASW WHERE ID = :ID AND CAST(DATADRUKU AS DATE) <> "
                            "DATE '2002-12-31'"_s,
                            {{u"ID"_s, waited->first()}}, true);
                stampedElsewhere = elsewhere.isValid();
            }
            // The marks are cleared where the member is marked for printing, as the transaction
            // finds him: a member not marked has no row written. A member this run does not print
            // keeps them as they are.
            marks = Marks::Untouched;
            marksBefore.reset();
            if (!stampedElsewhere) {
                try {
                    const QVariantList before = runKeptRow(
                        st.clearMarks, tx,
                        u"update locallimits set WYDRUK1 = 0, WYDRUK = 0 where wrk_id = :WRK_ID and WYDRUK <> 0 "
                        "returning old.WYDRUK, old.WYDRUK1"_s,
                        {{u"WRK_ID"_s, wrkId}});
                    if (before.size() == 2 && !before[0].isNull()) {
                        marksBefore.emplace(before[0], before[1]);
                        marks = Marks::Cleared;
                    }
                } catch (const std::exception& e) {
                    // Another desk writing the member's limits at the same time is no refusal: the
                    // stamp begins again.
                    if (platform::stopsTheLoop(e) || isConflict(e))
                        throw;
                    marks = Marks::Refused;
                }
            }
            if (m_running && (stamped || marksBefore || !taken.isEmpty())) {
                recordStamp({wrkId, stamped ? stampedId : 0, stamped ? storedNumber : QVariant(), stampDate,
                             taken.isEmpty() ? QVariant() : QVariant(taken.toLongLong()), marksBefore},
                            tx);
                recorded = true;
            }
            // The number first: a stamp committed with a number the counter did not keep would
            // give that number again.
            if (numberHeld) {
                keepNumber();
                numberHeld = false;
                numberKept = true;
            }
            if (shared)
                platform::SharedReads::commitWrite(tx);
            else
                tx.commit();
            break;
        } catch (const app::ExSynchroDB&) {
            abandonStamp(tx, shared != nullptr);
            if (numberHeld)
                m_counter->release();
            platform::ui().warning(QString::fromUtf8(SynchroText));
            return true;
        } catch (const RecordNotWritten&) {
            // Nothing may be stamped that the run's record does not hold: the run ends here.
            abandonStamp(tx, shared != nullptr);
            if (numberHeld)
                m_counter->release();
            throw;
        } catch (const std::exception& e) {
            abandonStamp(tx, shared != nullptr);
            if (numberHeld)
                m_counter->release();
            // The entry written for a stamp not committed stays in the file; taking it back finds
            // nothing to undo. Its number, when the counter kept it, is the run's to give back.
            if (recorded && !numberKept)
                m_runStamps.pop_back();
            recorded = false;
            if (counterHeld) {
                m_counterHeld = true;
                throw;
            }
            if (isConflict(e) && !heldPastBound(e) && !takingNumber && attempt < ConflictAttempts)
                continue;
            // A lost connection ends the run (told of once by the data module); so does a number
            // that cannot be had with numbering on: no certificate is printed without its number.
            // A refused member does not.
            if (platform::stopsTheLoop(e) || takingNumber)
                throw;
            platform::ui().error(failureText(e));
            return true;
        }
    }
    m_stampOutcome->number = number;
    // Outside a run the counter's transaction ends with the stamp.
    if (!m_running)
        m_counter.reset();
    if (stamped)
        forgetListedWaiting(wrkId, stampedId);
    if (waited) {
        // What waited for him as the run began is stamped now, here or elsewhere (or is gone).
        QList<int>& left = m_waitingAtStart[wrkId];
        if (stamped) {
            left.removeOne(stampedId);
        } else {
            forgetListedWaiting(wrkId, left.first());
            left.removeFirst();
        }
        if (stampedElsewhere)
            m_stampedElsewhere.insert(wrkId);
    }
    // What the run shows of the member is read again: the certificates when one was stamped, here
    // or at another desk, and the member's row and limits when the marks changed (of the details
    // only the limits hold them, so the others are not read again for this member). A detail read
    // on demand is read again at its next use for him, if any.
    // Another engine's run prints members the list's details do not show: they are read once, at
    // the end of the run.
    if ((stamped || stampedElsewhere) && !m_runEngine)
        if (platform::Dataset* zasw = local("IBTZasw"); zasw && zasw->isActive() && !zasw->hasPendingReread())
            zasw->rereadBeforeUse();
    if (marks == Marks::Cleared) {
        try {
            members.refreshCurrentRow(platform::Dataset::Details::Stay);
            if (limits && limits->isActive() && !limits->hasPendingReread() && !limits->isEmpty()
                && limits->integer(u"WRK_ID"_s) == wrkId)
                limits->rereadBeforeUse();
        } catch (const std::exception&) {
            marks = Marks::Refused;
        }
    }
    if (marks == Marks::Refused)
        platform::ui().error(QString::fromUtf8(MarkErrorText));
    return !stampedElsewhere;
}

void MainReport::abandonStamp(platform::Transaction& transaction, bool shared) noexcept
{
    if (shared)
        platform::SharedReads::abandonWrite(transaction);
    else if (transaction.inTransaction())
        transaction.rollbackAfterFailure();
}

std::optional<QString> MainReport::StampedNumber()
{
    if (!m_running || m_copyRun || national() || m_plainReportMode != 0
        || runEngine().VarByName(u"zaswiadczenie"_s).AsString() != u"1")
        return std::nullopt;
    platform::Dataset& members = scanMembers();
    if (!m_stampOutcome || !members.isActive() || members.isEmpty()
        || members.integer(u"WRK_ID"_s) != m_stampOutcome->wrkId)
        return QString();
    return m_stampOutcome->number;
}

// --- runs -------------------------------------------------------------------------------------

std::vector<platform::Dataset*> MainReport::reportDatasets(int count) const
{
    std::vector<platform::Dataset*> out;
    for (int i = 0; i < count && i < int(m_main.ReportDataSets.size()); ++i)
        out.push_back(m_main.ReportDataSets[size_t(i)]);
    return out;
}

QString MainReport::chooseTemplate()
{
    QFileDialog* dialog = m_main.fileDialog(u"dlgRepOpen"_s);
    if (!dialog)
        return {};
    if (platform::ui().execDialog(*dialog) != QDialog::Accepted)
        return {};
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void MainReport::runTemplate(const QString& templateFile, int plainMode, int datasetCount, bool copyPrint)
{
    m_nextRunIsCopy = copyPrint;
    reg::TemplateReportRun run(*this);
    RepRTF.SetInFile(templateFile);
    m_plainReportMode = plainMode;
    const data::ReportDataSetList datasets(reportDatasets(datasetCount));
    RepRTF.ExecuteOpen(datasets.list(), 5);
    run.finish();
}

void MainReport::mmiRepTemplClick()
{
    const QString file = chooseTemplate();
    if (file.isEmpty())
        return;
    runTemplate(file, 1, 13, false);
}

void MainReport::bbDrukujZaswClick()
{
    QString templateFile;
    QString& stored = m_main.ConstIni.TplZasw;
    if (!stored.isEmpty()
        && platform::ui().askYesNo(u"Wydrukować zaświadczenia przy użyciu szablonu '"_s + stored + u"' ?"_s,
                                   applicationTitle()))
        templateFile = stored;
    if (templateFile.isEmpty()) {
        templateFile = chooseTemplate();
        if (!templateFile.isEmpty())
            stored = templateFile;
    }
    if (templateFile.isEmpty())
        return;
    SelectMembersForCertificates();
    runTemplate(templateFile, 0, 12, false);
}

void MainReport::bbZaswPrintClick()
{
    platform::Dataset* zasw = local("IBTZasw");
    if (!zasw || !zasw->isActive() || zasw->isEmpty()) {
        platform::ui().information(QString::fromUtf8(NoCertificatesText));
        return;
    }
    zasw->flushPendingReread();
    if (zasw->isEmpty()) {
        platform::ui().information(QString::fromUtf8(NoCertificatesText));
        return;
    }
    if (zasw->date(u"DATAWYDANIA"_s) == NoDate || zasw->timestamp(u"DATAWYDANIA"_s).date() == NoDate) {
        platform::ui().information(QString::fromUtf8(NotPrintedText));
        return;
    }
    // The copy is of the row selected now, whatever the template moves.
    struct Copied {
        QVariant issued, from, to, insuranceFrom, insuranceTo, number;
    } copied{zasw->value(u"DATAWYDANIA"_s), zasw->value(u"DATAWAZNOSCI_OD"_s), zasw->value(u"DATAWAZNOSCI"_s),
             zasw->value(u"DATAWAZNOSCI_UBEZP_OD"_s), zasw->value(u"DATAWAZNOSCI_UBEZP"_s), zasw->value(u"NR"_s)};
    const int member = int(scanMembers().integer(u"WRK_ID"_s));
    const bool addCopy = platform::ui().askYesNo(QString::fromUtf8(CopyQuestion), applicationTitle());
    const QString file = chooseTemplate();
    std::exception_ptr runError;
    if (!file.isEmpty()) {
        try {
            runTemplate(file, 1, 13, true);
        } catch (...) {
            runError = std::current_exception();
        }
    }
    if (addCopy) {
        platform::Dataset& members = scanMembers();
        if (members.integer(u"WRK_ID"_s) != member)
            members.locate(u"WRK_ID"_s, {member});
        zasw->flushPendingReread();
        zasw->append();
        try {
            zasw->setValue(u"WRK_ID"_s, member);
            zasw->setValue(u"DATAWYDANIA"_s, copied.issued);
            zasw->setValue(u"DATADRUKU"_s, platform::dateOrNull(m_main.WorkDate.isValid() ? m_main.WorkDate : QDate::currentDate()));
            zasw->setValue(u"DATAWAZNOSCI_OD"_s, copied.from);
            zasw->setValue(u"DATAWAZNOSCI"_s, copied.to);
            zasw->setValue(u"DATAWAZNOSCI_UBEZP_OD"_s, copied.insuranceFrom);
            zasw->setValue(u"DATAWAZNOSCI_UBEZP"_s, copied.insuranceTo);
            zasw->setValue(u"NR"_s, copied.number);
            zasw->setValue(u"UWAGI"_s, QString());
            zasw->setValue(u"KOPIA"_s, 1);
            zasw->post();
        } catch (...) {
            zasw->cancel();
            if (!runError)
                throw;
        }
    }
    if (runError)
        std::rethrow_exception(runError);
}

// --- print marks ------------------------------------------------------------------------------

void MainReport::setPrintMark(int mark)
{
    platform::Dataset& members = m_fib.dataset(u"IBTWorkers"_s);
    platform::Dataset* limits = local("IBTLocalLimits");
    if (!members.isActive() || members.isEmpty() || !members.declaration().canUpdate || !limits)
        return;
    if (!limits->isActive())
        limits->open();
    limits->flushPendingReread();
    if (limits->isEmpty() || limits->integer(u"WYDRUK"_s) == mark)
        return;
    try {
        reg::runInOneTransaction(m_fib.ibTransInsert(),
                                 {{u"update locallimits set WYDRUK = ? where wrk_id = ?"_s,
                                   {mark, members.value(u"WRK_ID"_s)}}},
                                 true);
    } catch (const app::ExSynchroDB& e) {
        platform::ui().warning(e.Message());
        return;
    } catch (const std::exception&) {
        platform::ui().error(QString::fromUtf8(MarkErrorText));
        return;
    }
    limits->refresh();
    members.refreshCurrentRow();
}

void MainReport::tbWydrukOutAllClick()
{
    platform::Dataset& members = m_fib.dataset(u"IBTWorkers"_s);
    if (!members.isActive() || members.isEmpty() || !members.declaration().canUpdate || !m_main.memberList)
        return;
    if (!platform::ui().askYesNo(QString::fromUtf8(ClearMarksQuestion), applicationTitle()))
        return;
    const int bookmark = members.currentRow();
    const QVariant current = members.value(u"WRK_ID"_s);
    // The progress window without its bar while the database works.
    std::optional<app::TfmGuage::Run> progress;
    if (app::TfmGuage* window = guage())
        progress.emplace(*window, u"Przetwarzanie danych\r\nProszę czekać ..."_s, -1);
    try {
        const reg::SqlStatement keys = m_main.memberList->currentQuery().memberKeysStatement();
        reg::runInOneTransaction(m_fib.ibTransInsert(),
                                 {{u"update locallimits set WYDRUK=0 where locallimits.wrk_id in ("_s + keys.sql
                                       + u") and locallimits.WYDRUK=1"_s,
                                   keys.binds}},
                                 true);
    } catch (const app::ExSynchroDB& e) {
        progress.reset();
        platform::ui().warning(e.Message());
        return;
    } catch (const std::exception&) {
        progress.reset();
        platform::ui().error(QString::fromUtf8(MarksErrorText));
        return;
    }
    m_main.memberList->leFiNrChange();
    if (!members.locate(u"WRK_ID"_s, {current}) && bookmark < members.rowCount())
        members.moveTo(bookmark);
}

void MainReport::cbSingleClick()
{
    auto* single1 = m_main.findChild<QCheckBox*>(u"cbSingle1"_s);
    if (single1 && m_main.memberPanel) {
        const QSignalBlocker block(single1);
        single1->setChecked(m_main.memberPanel->cbSingle->isChecked());
    }
}

void MainReport::cbSingle1Click()
{
    auto* single1 = m_main.findChild<QCheckBox*>(u"cbSingle1"_s);
    if (!single1 || !m_main.memberPanel || !m_main.memberList)
        return;
    {
        const QSignalBlocker block(m_main.memberPanel->cbSingle);
        m_main.memberPanel->cbSingle->setChecked(single1->isChecked());
    }
    m_main.memberList->leFiNrChange();
}

// --- the certificate tab ----------------------------------------------------------------------

void MainReport::bbZaswFillClick()
{
    platform::WaitCursor wait;
    platform::Dataset& members = m_fib.dataset(u"IBTWorkers"_s);
    if (!members.isActive() || members.isEmpty())
        return;
    const int wrkId = int(members.integer(u"WRK_ID"_s));
    AddCertificateRecord(wrkId, int(members.integer(u"STAN"_s)), members.timestamp(u"DATAWAZNOSCI"_s).date(),
                         members.timestamp(u"DATAWAZNOSCI_OD"_s).date(),
                         members.timestamp(u"DATAWAZNOSCI_UBEZP"_s).date(),
                         members.timestamp(u"DATAWAZNOSCI_UBEZP_OD"_s).date());
    GenerateCertificates(wrkId);
    if (platform::Dataset* zasw = local("IBTZasw"); zasw && zasw->isActive())
        zasw->refresh();
}

void MainReport::bbZaswEditClick()
{
    platform::Dataset* zasw = local("IBTZasw");
    reg::CommandRegistry& commands = m_main.commands();
    if (!zasw || !zasw->isActive() || zasw->isEmpty() || !zasw->declaration().canUpdate
        || !commands.has(QString::fromLatin1(CertificateEditCommand)))
        return;
    if (zasw->state() == platform::Dataset::State::Browse)
        zasw->edit();
    commands.run(QString::fromLatin1(CertificateEditCommand));
    if (zasw->state() != platform::Dataset::State::Browse)
        zasw->cancel();
}

void MainReport::bbZaswDelClick()
{
    platform::Dataset* zasw = local("IBTZasw");
    if (!zasw || !zasw->isActive() || zasw->isEmpty() || !zasw->declaration().canDelete)
        return;
    if (!platform::ui().askYesNo(QString::fromUtf8(DeleteCertificateQuestion), applicationTitle()))
        return;
    zasw->remove();
}

// --- certificate records ----------------------------------------------------------------------

void MainReport::insertCertificate(platform::Transaction& transaction, int wrkId, const QDate& validTo,
                                   const QDate& validFrom, const QDate& insuranceTo, const QDate& insuranceFrom)
{
    transaction.exec(
        u"insert into zasw(ID,wrk_id,DATAWYDANIA,DATADRUKU,DATAWAZNOSCI,DATAWAZNOSCI_OD,DATAWAZNOSCI_UBEZP,"
        "DATAWAZNOSCI_UBEZP_OD,NR,UWAGI,KOPIA) values(gen_id(ID_KOR, 1), :WRK_ID, '2002-12-31', '2002-12-31', :VALID_TO, "
        ":VALID_FROM, :INS_TO, :INS_FROM, null, '', 0)"_s,
        {{u"WRK_ID"_s, wrkId}, {u"VALID_TO"_s, platform::dateOrNull(validTo)}, {u"VALID_FROM"_s, platform::dateOrNull(validFrom)},
         {u"INS_TO"_s, platform::dateOrNull(insuranceTo)}, {u"INS_FROM"_s, platform::dateOrNull(insuranceFrom)}});
}

std::pair<std::optional<QDate>, std::optional<QDate>>
MainReport::LastCertificateAndSuspension(platform::Transaction& transaction, const QVariant& wrkId, CertificateDate date)
{
    const QString column = date == CertificateDate::End ? u"datawaznosci"_s : u"datawaznosci_od"_s;
    platform::Query last(transaction,
                         u"select (select max("_s + column
                             + u") from zasw where wrk_id = :WRK_ID), (select max(data_do) from zawiesz where wrk_id = "
                               ":WRK_ID) from rdb$database"_s,
                         {{u"WRK_ID"_s, wrkId}});
    if (!last.next())
        return {};
    return {optionalDate(last.value(0)), optionalDate(last.value(1))};
}

void MainReport::AddCertificateRecord(int wrkId, int /*state*/, const QDate& validTo, const QDate& validFrom,
                                      const QDate& insuranceTo, const QDate& insuranceFrom)
{
    platform::Dataset* zasw = local("IBTZasw");
    try {
        platform::Transaction& tx = m_fib.ibTrans();
        const auto [lastTo, lastSuspension] = LastCertificateAndSuspension(tx, wrkId, CertificateDate::End);
        // A certificate for this validity exists already, whatever the member's state.
        if (lastTo && *lastTo == validTo)
            return;
        const QDate from = CertificateStart(lastTo, lastSuspension, validTo, validFrom);
        if (!from.isValid() || from == NoDate)
            return;
        insertCertificate(tx, wrkId, validTo, from, insuranceTo, insuranceFrom);
    } catch (const app::ExSynchroDB&) {
        if (zasw && zasw->state() != platform::Dataset::State::Browse && zasw->isActive())
            zasw->cancel();
        platform::ui().warning(QString::fromUtf8(SynchroText));
    } catch (const std::exception& e) {
        if (zasw && zasw->state() != platform::Dataset::State::Browse && zasw->isActive())
            zasw->cancel();
        platform::ui().error(failureText(e));
    }
}

void MainReport::GenerateCertificates(int wrkId)
{
    try {
        platform::Transaction& tx = m_fib.ibTrans();
        const platform::SqlParams member{{u"WRK_ID"_s, wrkId}};
        const std::optional<QDate> feeFrom = optionalDate(tx.queryValue(
            u"select max(okres_od) from wplaty where rodzaj=2 and valid=1 and wrk_id=:WRK_ID and not exists "
            "(select * from zasw where datawaznosci_od=wplaty.okres_od and wrk_id=wplaty.wrk_id and kopia=0)"_s,
            member));
        const std::optional<QDate> feeTo = optionalDate(tx.queryValue(
            u"select max(okres_do) from wplaty where rodzaj=2 and valid=1 and wrk_id=:WRK_ID and not exists "
            "(select * from zasw where datawaznosci=wplaty.okres_do and wrk_id=wplaty.wrk_id and kopia=0)"_s,
            member));
        if (!feeFrom || !feeTo)
            return;
        const std::optional<QDate> insFrom = optionalDate(
            tx.queryValue(u"select max(okres_od) from ubezp where valid=1 and wrk_id=:WRK_ID and okres_od<=:FROM_DATE"_s,
                          {{u"WRK_ID"_s, wrkId}, {u"FROM_DATE"_s, platform::dateOrNull(*feeFrom)}}));
        const std::optional<QDate> insTo = optionalDate(
            tx.queryValue(u"select min(okres_do) from ubezp where valid=1 and wrk_id=:WRK_ID and okres_do>=:TO_DATE"_s,
                          {{u"WRK_ID"_s, wrkId}, {u"TO_DATE"_s, platform::dateOrNull(*feeTo)}}));
        if (!insFrom || !insTo)
            return;
        insertCertificate(tx, wrkId, *feeTo, *feeFrom, *insTo, *insFrom);
    } catch (const app::ExSynchroDB&) {
        platform::ui().warning(QString::fromUtf8(SynchroText));
    } catch (const std::exception& e) {
        platform::ui().error(failureText(e));
    }
}

void MainReport::SelectMembersForCertificates()
{
    if (national() || !m_fib.Connected())
        return;
    platform::WaitCursor wait;
    platform::Transaction& tx = m_fib.ibdGalmo.transaction(m_fib.IBTTmpQuery().transactionName());
    // In a transaction of its own the work can begin again when another desk got in its way;
    // within the caller's it cannot.
    const bool own = !tx.inTransaction();
    constexpr int ConflictAttempts = 20;
    for (int attempt = 1;; ++attempt) {
        if (own)
            tx.start();
        try {
            addWaitingCertificates(tx);
            if (own)
                tx.commit();
            break;
        } catch (const std::exception& e) {
            if (own && tx.inTransaction())
                tx.rollbackAfterFailure();
            if (!own || !isConflict(e) || heldPastBound(e) || attempt == ConflictAttempts)
                throw;
        } catch (...) {
            if (own && tx.inTransaction())
                tx.rollbackAfterFailure();
            throw;
        }
    }
    if (platform::Dataset* limits = local("IBTLocalLimits"); limits && limits->isActive())
        limits->refresh();
}

// The waiting certificates of the members marked for printing, and the marks of waiting
// certificates, in the caller's transaction. Each member who gets a certificate has his limits
// row written first (his mark of a waiting certificate, which he is to have): a second desk doing
// the same for him at the same time waits for this one and then conflicts, begins again and finds
// his certificate there, so that he never gets two. Nothing else is locked: the certificate
// counter is left to the stamps of the runs, whichever desk they are on.
void MainReport::addWaitingCertificates(platform::Transaction& tx)
{
    struct Candidate {
        int wrkId;
        QDate validTo, validFrom, insuranceTo, insuranceFrom;
        std::optional<QDate> lastTo, lastSuspension;
    };
    std::vector<Candidate> candidates;
    {
        platform::Statement select;
        select.setSql(
            u"select w.wrk_id, w.datawaznosci, w.datawaznosci_od, w.datawaznosci_ubezp, w.datawaznosci_ubezp_od, "
            "(select max(z.datawaznosci) from zasw z where z.wrk_id = w.wrk_id), "
            "(select max(s.data_do) from zawiesz s where s.wrk_id = w.wrk_id) "
            "from workers w join locallimits l on w.wrk_id = l.wrk_id "
            "where l.wydruk = 1 and w.stan = 1 and w.datawaznosci > '2002-12-31' "
            "and not exists (select 1 from zasw z where z.wrk_id = w.wrk_id and z.datawaznosci = w.datawaznosci) "
            "order by w.wrk_id"_s);
        select.exec(tx, [](const QString&) { return QVariant(); }, true);
        QSqlQuery& q = select.query();
        while (q.next())
            candidates.push_back({q.value(0).toInt(), q.value(1).toDateTime().date(), q.value(2).toDateTime().date(),
                                  q.value(3).toDateTime().date(), q.value(4).toDateTime().date(),
                                  optionalDate(q.value(5)), optionalDate(q.value(6))});
        select.finish();
    }
    if (!candidates.empty()) {
        platform::Statement mark;
        mark.setSql(u"update locallimits set wydruk1 = 1 where wrk_id = :WRK_ID"_s);
        platform::Statement insert;
        insert.setSql(u"insert into zasw(ID,wrk_id,DATAWYDANIA,DATADRUKU,DATAWAZNOSCI,DATAWAZNOSCI_OD,"
                      "DATAWAZNOSCI_UBEZP,DATAWAZNOSCI_UBEZP_OD,NR,UWAGI,KOPIA) values(gen_id(ID_KOR, 1), :WRK_ID, "
                      "'2002-12-31', '2002-12-31', :VALID_TO, :VALID_FROM, :INS_TO, :INS_FROM, null, '', 0)"_s);
        for (const Candidate& c : candidates) {
            const QDate from = CertificateStart(c.lastTo, c.lastSuspension, c.validTo, c.validFrom);
            if (!from.isValid() || from == NoDate)
                continue;
            mark.exec(tx, [&](const QString&) -> QVariant { return c.wrkId; }, false);
            insert.exec(tx, [&](const QString& name) -> QVariant {
                if (name == u"WRK_ID")
                    return c.wrkId;
                if (name == u"VALID_TO")
                    return platform::dateOrNull(c.validTo);
                if (name == u"VALID_FROM")
                    return platform::dateOrNull(from);
                if (name == u"INS_TO")
                    return platform::dateOrNull(c.insuranceTo);
                return platform::dateOrNull(c.insuranceFrom);
            }, false);
        }
        insert.finish();
        mark.finish();
    }
    // The mark of a waiting certificate, set where it is missing and cleared where nothing
    // waits any more; a mark already right is not written again. A member's certificates are
    // found through the member ("+ 0" keeps the print date's index out of it: thousands of
    // waiting rows would be gathered for every member).
    tx.exec(u"update locallimits l set l.wydruk1=0 where l.wydruk1=1 and not exists (select 1 from zasw z where "
            "z.wrk_id = l.wrk_id and z.datadruku + 0 = '2002-12-31')"_s);
    tx.exec(u"update locallimits l set l.wydruk1=1 where l.wydruk1 is distinct from 1 and exists (select 1 from "
            "zasw z where z.wrk_id = l.wrk_id and z.datadruku + 0 = '2002-12-31')"_s);
}

// --- registration -----------------------------------------------------------------------------

void MainReport::RegisterCommands()
{
    reg::CommandRegistry& commands = m_main.commands();
    const std::pair<const char*, void (MainReport::*)()> handlers[] = {
        {"mmiRepTemplClick", &MainReport::mmiRepTemplClick},
        {"bbDrukujZaswClick", &MainReport::bbDrukujZaswClick},
        {"bbZaswPrintClick", &MainReport::bbZaswPrintClick},
        {"tbWydrukClick", &MainReport::tbWydrukClick},
        {"tbWydrukOutClick", &MainReport::tbWydrukOutClick},
        {"tbWydrukOutAllClick", &MainReport::tbWydrukOutAllClick},
        {"cbSingle1Click", &MainReport::cbSingle1Click},
        {"bbZaswFillClick", &MainReport::bbZaswFillClick},
        {"bbZaswDelClick", &MainReport::bbZaswDelClick},
    };
    for (const auto& [name, handler] : handlers) {
        commands.add(QString::fromLatin1(name), [this, handler = handler] { (this->*handler)(); });
        m_commandNames << QString::fromLatin1(name);
    }
    // The member list's filter box runs the selection straight from its click: its failure is
    // shown here.
    commands.add(u"SelectMembersForCertificates"_s, [this] {
        try {
            SelectMembersForCertificates();
        } catch (const app::ExSynchroDB& e) {
            platform::ui().warning(e.Message());
        } catch (const std::exception& e) {
            platform::ui().error(failureText(e));
        }
    });
    m_commandNames << u"SelectMembersForCertificates"_s;
    // Commands that work through another subsystem's command exist only while that one does: the
    // edit button through the side records' dialog, the toolbar's print-buffer buttons through the
    // print buffer's menu commands.
    const std::pair<QString, QString> dependent[] = {
        {u"bbZaswEditClick"_s, QString::fromLatin1(CertificateEditCommand)},
        {u"tbToPrintAddClick"_s, u"mmiPrintBufferAddClick"_s},
        {u"tbToPrintDelClick"_s, u"mmiPrintBufferDelClick"_s},
        {u"tbToPrintAddAllClick"_s, u"mmiPrintBufferAddAllClick"_s},
        {u"tbToPrintDelAllClick"_s, u"mmiPrintBufferClearClick"_s},
    };
    for (const auto& [command, target] : dependent) {
        const auto follow = [this, command = command, target = target] {
            reg::CommandRegistry& registry = m_main.commands();
            if (!registry.has(target))
                registry.remove(command);
            else if (command == u"bbZaswEditClick")
                registry.add(command, [this] { bbZaswEditClick(); });
            else
                registry.add(command, [this, target] { m_main.runCommand(target); });
        };
        follow();
        m_commandNames << command;
        connect(&commands, &reg::CommandRegistry::changed, this, [follow, target = target](const QString& changed) {
            if (changed == target)
                follow();
        });
    }
    if (m_main.memberPanel)
        connect(m_main.memberPanel->cbSingle, &QCheckBox::clicked, this, [this] { cbSingleClick(); });
    reg::setMainReport(this);
}

void MainReport::UnregisterCommands()
{
    reg::CommandRegistry& commands = m_main.commands();
    disconnect(&commands, nullptr, this, nullptr);
    for (const QString& name : std::as_const(m_commandNames))
        commands.remove(name);
    m_commandNames.clear();
    if (reg::mainReport() == this)
        reg::setMainReport(nullptr);
}

MainReport& RegisterOutput(reg::TfmMain& main, data::TdmFib& fib, const app::ConstDB& system)
{
    auto* report = new MainReport(main, fib, system, &main);
    report->RegisterCommands();
    return *report;
}

} // namespace output
