/*
 * Holds the database connection, its named transactions, the datasets of a catalogue and a table
 * of SQL commands. The constructor builds them in that order and then attaches event handlers,
 * through which opening, scrolling, displaying and writing a dataset reach the display rules, the
 * main window and the write guard. Guarded writes first read a switch in their own transaction and
 * are refused by an exception when it reads 0. Database errors arrive at one hook, which logs them
 * and gives a lost connection one fixed message.
 */
#include "data/TdmFib.h"

#include "app/CheckDigits.h"
#include "app/Settings.h"
#include "app/TextHelpers.h"
#include "platform/ErrorLog.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"

#include <QDate>

#include <stdexcept>

namespace data {

using namespace Qt::StringLiterals;
using platform::Dataset;
using platform::FieldDef;
using platform::RowRef;
using platform::Transaction;

namespace {

// Not owned: setDmFib sets it, and the destructor of the module it points to clears it.
TdmFib* g_dmFib = nullptr;

// A row of a dataset as the display rules read it.
class DatasetCellRow : public CellRow {
public:
    // Keeps a reference to the dataset, so it must not outlive it; displayText makes one for a
    // single call.
    DatasetCellRow(const Dataset& dataset, int row) : m_dataset(dataset), m_row(row) {}
    QVariant value(const QString& field) const override
    {
        const int i = m_dataset.fieldIndex(field);
        // A rule that names a field the dataset lacks fails loudly here instead of working on an
        // empty value.
        if (i < 0)
            throw std::out_of_range(platform::noFieldText(m_dataset.name(), field).toStdString());
        return m_dataset.valueAt(m_row, i);
    }
    // Rows count from 0 and positions from 1, so row 0 is position 1.
    int position() const override { return m_row + 1; }

private:
    const Dataset& m_dataset;
    int m_row;
};

// The rule or display format of each field of one dataset, looked up once when it opens.
struct FieldRules {
    std::vector<FieldRule> rules;
    std::vector<QString> formats;
    // The fields the rules were found for: a dataset opened again with the same fields (a lookup
    // asked again and again) keeps them.
    std::vector<std::pair<QString, platform::FieldType>> fields;

    // Order matters as well as content, because displayText finds a field's rule by its index. The
    // type is compared too, since the default format was chosen from it.
    bool holdFor(const std::vector<platform::FieldDef>& defs) const
    {
        // Equal sizes are also what makes indexing both vectors in the loop valid.
        if (defs.size() != fields.size())
            return false;
        for (size_t i = 0; i < defs.size(); ++i)
            if (defs[i].type != fields[i].second || defs[i].name != fields[i].first)
                return false;
        return true;
    }
};

// Narrows a column type to the kind LocalDisplayFormat needs to choose a format; whatever is not a
// date, timestamp or money counts as Other.
FormatKind formatKind(platform::FieldType type)
{
    switch (type) {
    case platform::FieldType::Date:
        return FormatKind::Date;
    case platform::FieldType::Timestamp:
        return FormatKind::DateTime;
    case platform::FieldType::Money:
        return FormatKind::Amount;
    default:
        return FormatKind::Other;
    }
}

// The datasets whose posts pass the write guard, and those whose deletes do.
const QStringList GuardedPosts{
    u"IBTWorkers"_s, u"IBTZawiesz"_s, u"IBTZapomogi"_s, u"IBTRaportKasowy"_s, u"IBTZasw"_s, u"IBTPortalInfo"_s,
    u"IBTUprawnienia"_s, u"IBTFunkcje"_s, u"IBTDeffieldsValues"_s, u"IBTKoresp"_s, u"IBTWplaty"_s,
    u"IBTWplatyBufory"_s, u"IBTUbezp"_s, u"IBTSzkol"_s, u"DT_SZKOL"_s, u"IBTBankWpl"_s, u"IBTPrzekWpl"_s,
    u"IBTSaldo"_s, u"IBTBankSaldo"_s, u"IBTPrzekSaldo"_s, u"IBTCzas"_s, u"DT_CZAS"_s, u"DT_FUNKCJE"_s,
    u"DT_OBWOD"_s, u"DT_CZAS_RODZAJ"_s, u"IBTZawod"_s, u"IBTJezyki"_s};
// The two lists are looked up separately, so a name may stand in just one: IBTWplaty is checked on
// posts alone, IBTDAdr on deletes alone.
const QStringList GuardedDeletes{
    u"IBTWorkers"_s, u"IBTZawiesz"_s, u"IBTZapomogi"_s, u"IBTRaportKasowy"_s, u"IBTUprawnienia"_s, u"IBTFunkcje"_s,
    u"IBTDeffieldsValues"_s, u"IBTKoresp"_s, u"IBTUbezp"_s, u"IBTSzkol"_s, u"DT_SZKOL"_s, u"IBTDAdr"_s,
    u"IBTKAdr"_s, u"IBTPAdr"_s, u"IBTCAdr"_s, u"IBTZawod"_s, u"IBTJezyki"_s, u"DT_CZAS"_s};

// A null type counts as 0 and, like any number outside 1 to 5, gives an empty text. The numbers
// are the same as in deffieldValueText, so a new type has to be added to both.
QString deffieldTypeName(const QVariant& type)
{
    switch (type.isNull() ? 0 : type.toInt()) {
    case 1:
        return u"Tekst"_s;
    case 2:
        return u"Liczba całkowita"_s;
    case 3:
        return u"Liczba dziesiętna"_s;
    case 4:
        return u"Data"_s;
    case 5:
        return u"Tak/nie"_s;
    default:
        return QString(u""_s);
    }
}

// F_TYPE decides which one of the VAL_ columns is read; the others are ignored even if they hold
// something. With type 4 and a VAL_DATE of 5 March 2024 the result is "2024-03-05".
QString deffieldValueText(const RowRef& r)
{
    const QVariant type = r.value(u"F_TYPE"_s);
    switch (type.isNull() ? 0 : type.toInt()) {
    case 1:
        return r.text(u"VAL_TXT"_s);
    case 2:
        return r.value(u"VAL_INT"_s).isNull() ? QString(u""_s) : r.text(u"VAL_INT"_s);
    case 3: {
        const QVariant v = r.value(u"VAL_DEC"_s);
        return v.isNull() ? QString(u""_s) : TextAsText(v);
    }
    case 4: {
        const QVariant v = r.value(u"VAL_DATE"_s);
        return v.isNull() ? QString(u""_s) : v.toDate().toString(u"yyyy-MM-dd"_s);
    }
    case 5: {
        const QVariant v = r.value(u"VAL_BOOL"_s);
        // Null has to be caught first: toInt() turns it into 0, which would show as "Nie". A value
        // other than 0 and 1, such as 2, shows as empty.
        if (v.isNull())
            return QString(u""_s);
        if (v.toInt() == 1)
            return u"Tak"_s;
        if (v.toInt() == 0)
            return u"Nie"_s;
        return QString(u""_s);
    }
    default:
        return QString(u""_s);
    }
}

} // namespace

// Null before setDmFib is called and again after the module it was given is destroyed.
TdmFib* dmFib()
{
    return g_dmFib;
}

// Takes no ownership: the caller keeps the module alive and destroys it.
void setDmFib(TdmFib* module)
{
    g_dmFib = module;
}

QString ConnectionLostText()
{
    return u"Utracono połączenie z bazą danych. Zapisz swoją pracę, zamknij program i uruchom go ponownie."_s;
}

// --- SqlComponent ------------------------------------------------------------------------------

SqlComponent::SqlComponent(TdmFib& module, QString name, QString transaction, QString sql, bool guarded,
                           Ending ending, bool changesCursor)
    : m_module(module), m_name(std::move(name)), m_transaction(std::move(transaction)),
      m_sql(std::move(sql)), m_guarded(guarded), m_ending(ending), m_changesCursor(changesCursor)
{
}

// Parameters set earlier stay. IBTTmpQuery and ibqWorkersUpdAll are created without SQL and need
// this call before they can run.
void SqlComponent::setSql(const QString& sql)
{
    m_sql = sql;
}

// Running the command does not clear the values, so a parameter not set again goes out with its
// last value.
void SqlComponent::setParam(const QString& name, const QVariant& value)
{
    platform::setSqlParam(m_params, name, value);
}

QVariant SqlComponent::param(const QString& name) const
{
    return platform::sqlParam(m_params, name);
}

// The common frame of ExecQuery and QueryValue: it opens a transaction if needed, checks the write
// switch, does the work and then commits or rolls back. Whoever opened the transaction normally
// ends it; Ending::CommitRetaining is the exception.
template <typename Work>
auto SqlComponent::run(Work work)
{
    // Thrown before any transaction is touched, so there is nothing to undo.
    if (m_sql.trimmed().isEmpty())
        throw std::logic_error(platform::programFaultText(QStringLiteral("polecenie %1 nie ma treści SQL.").arg(m_name)).toStdString());
    Transaction& tx = m_module.ibdGalmo.transaction(m_transaction);
    platform::BusyScope busy(m_module.ibdGalmo, m_changesCursor);
    // Must be read before tx.start(), as afterwards it could no longer tell our transaction from
    // the caller's.
    const bool own = !tx.inTransaction();
    // An unguarded command with Ending::None starts nothing here. If the work itself opens a
    // transaction, own is still true and the commit below ends it.
    if (own && (m_guarded || m_ending != Ending::None))
        tx.start();
    try {
        // The switch is read in the transaction that will do the write. A refusal throws and so
        // takes the rollback path below.
        if (m_guarded)
            m_module.CheckWriteAllowed(tx);
        auto result = work(tx);
        // In a transaction the caller had already opened, IBTSetWorkerWplaty (Commit) leaves the
        // commit to the caller, while IBTChBr (CommitRetaining) commits it at once, along with
        // whatever the caller did in it before.
        if (tx.inTransaction() && (own || m_ending == Ending::CommitRetaining))
            tx.commit();
        return result;
    } catch (...) {
        // A caller's transaction is left open after a failure, and the caller decides what becomes
        // of it. A commit that throws also ends up here.
        if (own && tx.inTransaction()) {
            try {
                // A failing rollback is swallowed so that the caller receives the first error, the
                // one that explains what went wrong.
                tx.rollback();
            } catch (...) {
            }
        }
        throw;
    }
}

int SqlComponent::ExecQuery()
{
    return run([this](Transaction& tx) { return tx.exec(m_sql, m_params); });
}

// Reading a value takes the same path as ExecQuery, so it also commits a transaction that was not
// open before.
QVariant SqlComponent::QueryValue()
{
    return run([this](Transaction& tx) { return tx.queryValue(m_sql, m_params); });
}

// --- TdmFib ------------------------------------------------------------------------------------

TdmFib::TdmFib(QObject* parent) : QObject(parent), ibdGalmo(u"ibTrans"_s)
{
    for (const char* t : {"ibTrans", "ibTransInsert", "ibTransDT", "ibTransXLS"})
        ibdGalmo.transaction(QString::fromLatin1(t));
    ibdGalmo.setErrorHook([this](platform::DbErrorInfo& info) { onDatabaseError(info); });
    // Calls have to come in pairs: each push of the wait cursor needs its pop.
    ibdGalmo.setBusyHook([](bool busy) {
        if (busy)
            platform::ui().pushWaitCursor();
        else
            platform::ui().popWaitCursor();
    });
    m_catalogue = std::make_unique<platform::DatasetCatalogue>(ibdGalmo, TdmFibCatalogue());
    // Keys are stored in upper case and findDataset raises the name it looks for, so the case of a
    // data source name does not matter.
    for (const auto& [source, name] : TdmFibDataSources())
        m_dataSources[source.toUpper()] = name;

    using E = SqlComponent::Ending;
    // One row for each command: name, transaction, SQL, whether the write switch is checked, and
    // how it ends. A row with empty SQL is a slot to be filled by setSql.
    const struct {
        const char* name;
        const char* transaction;
        const char* sql;
        bool guarded;
        E ending;
    } components[] = {
        {"IBTChBr", "ibTrans", "EXECUTE PROCEDURE CH_BR (?NR_IDENT, ?NNR_IDENT)", true, E::CommitRetaining},
        {"IBTSetWorkerWplaty", "ibTransInsert", "EXECUTE PROCEDURE SET_WORKERS_WPLATY (?WID)", true, E::Commit},
        {"IBTShiftDatesN", "ibTrans", "EXECUTE PROCEDURE SHIFT_DATES_N (?WID, ?M_SHIFT)", false, E::None},
        {"IBTAddUser", "ibTrans", "EXECUTE PROCEDURE ADDUSER (?UNAME, ?PASS, ?NAME, ?SURNAME, ?DROLE)", false, E::None},
        {"IBTModifyUser", "ibTrans", "EXECUTE PROCEDURE MODIFYUSER (?UNAME, ?PASS, ?NAME, ?SURNAME, ?DROLE)", false,
         E::None},
        {"IBTCheckUser", "ibTrans", "EXECUTE PROCEDURE CHECKUSER (?UNAME)", false, E::None},
        {"IBTDelUser", "ibTrans", "EXECUTE PROCEDURE DELUSER (?UNAME)", false, E::None},
        {"IBTTmpQuery", "ibTrans", "", false, E::None},
        {"ibqWorkersUpdAll", "ibTransInsert", "", true, E::Commit},
    };
    for (const auto& c : components) {
        const QString name = QString::fromLatin1(c.name);
        const bool keepsCursor = true; // no procedure or free statement changes the cursor
        m_components[name.toUpper()] = std::make_unique<SqlComponent>(
            *this, name, QString::fromLatin1(c.transaction), QString::fromLatin1(c.sql), c.guarded, c.ending, !keepsCursor);
    }
    // Comes last because it walks the catalogue and looks up four datasets by name; if one were
    // absent, dataset() would throw and the module would not be built.
    wireEvents();
}

TdmFib::~TdmFib()
{
    // Cleared only if it still points here, so a module set later is left alone. This precedes
    // Disconnect, so code that runs during the closing already gets null from dmFib().
    if (g_dmFib == this)
        g_dmFib = nullptr;
    // An exception leaving a destructor would end the program.
    try {
        Disconnect();
    } catch (...) {
    }
}

void TdmFib::Connect(const QString& databaseName, const QStringList& params)
{
    // An open connection is closed with its datasets before its parameters are replaced.
    if (ibdGalmo.isOpen())
        Disconnect();
    // Starting from fresh parameters keeps settings of the previous connection out of the new one.
    ibdGalmo.params() = platform::ConnectionParams();
    ibdGalmo.params().databaseName = databaseName;
    ibdGalmo.params().setParams(params);
    // Reset before opening; otherwise onDatabaseError could take an error on the new connection
    // for the old loss.
    m_connectionLost = false;
    ibdGalmo.open();
}

void TdmFib::Disconnect()
{
    // Datasets are closed while the connection they read through is still there.
    m_catalogue->closeAll();
    ibdGalmo.close();
}

// A dataset's own name wins over a data source name; the second is translated to its dataset
// through m_dataSources. Null if neither is known.
Dataset* TdmFib::findDataset(const QString& name) const
{
    if (Dataset* d = m_catalogue->find(name))
        return d;
    const auto it = m_dataSources.find(name.toUpper());
    return it == m_dataSources.end() ? nullptr : m_catalogue->find(it->second);
}

// For callers that cannot go on without the dataset: an unknown name throws instead of giving
// null.
Dataset& TdmFib::dataset(const QString& name) const
{
    Dataset* d = findDataset(name);
    if (!d)
        throw std::out_of_range(platform::noDatasetText(name).toStdString());
    return *d;
}

QStringList TdmFib::datasetNames() const
{
    QStringList names;
    for (const auto& d : m_catalogue->datasets())
        names << d->name();
    return names;
}

// There is one shared object for each name, so SQL and parameters set by one caller are still
// there for the next.
SqlComponent& TdmFib::component(const QString& name) const
{
    const auto it = m_components.find(name.toUpper());
    if (it == m_components.end())
        throw std::out_of_range(platform::programFaultText(QStringLiteral("brak polecenia %1 w module danych.").arg(name)).toStdString());
    return *it->second;
}

QStringList TdmFib::ReportDatasetNames()
{
    return {u"IBTWorkers"_s, u"IBTDAdr"_s,   u"IBTKAdr"_s, u"IBTCAdr"_s,   u"IBTPAdr"_s,
            u"IBTUprawnienia"_s, u"IBTWplaty"_s, u"IBTUbezp"_s, u"IBTDebts"_s, u"IBTSzkol"_s,
            u"IBTZawiesz"_s, u"IBTZasw"_s, u"IBTPortalInfo"_s};
}

// Does nothing without a connection, and passes over unknown names. Datasets already open are not
// read again. If one fails to open, the exception leaves those after it closed.
void TdmFib::EnsureOpen(const QStringList& names)
{
    if (!Connected())
        return;
    for (const QString& name : names) {
        Dataset* ds = findDataset(name);
        if (ds && !ds->isActive())
            ds->open();
    }
}

void TdmFib::EnsureReportDatasetsOpen()
{
    EnsureOpen(ReportDatasetNames() + QStringList{u"IBTSaldo"_s, u"IBTSaldoNarv"_s, u"IBTLocalLimits"_s});
}

// The statement lives for this call only; callers that check repeatedly should keep one and use
// the other overload.
bool TdmFib::IsWriteAllowed(Transaction& transaction)
{
    platform::Statement once;
    return IsWriteAllowed(transaction, once);
}

// Turns the answer into an exception, which is how the write guards and SqlComponent::run stop a
// write.
void TdmFib::CheckWriteAllowed(Transaction& transaction)
{
    if (!IsWriteAllowed(transaction))
        throw app::ExSynchroDB();
}

// The switch is read afresh on each call unless a SwitchReadOnce is in force for this transaction.
// The caller may pass the same statement again and again: it gets its SQL on first use only.
bool TdmFib::IsWriteAllowed(Transaction& transaction, platform::Statement& kept)
{
    // The stored answer holds for one transaction while it is open; a check on another one always
    // goes to the database.
    const bool once = m_switchReadIn == &transaction && transaction.inTransaction();
    // Tests whether an answer is stored, not what it is: a stored refusal is returned as well.
    if (once && m_switchAnswer)
        return *m_switchAnswer;
    if (kept.isEmpty()) {
        kept.setSql(app::SyncSwitchSql(platform::Backend::Firebird));
        kept.setRunsAgain(true);
    }
    kept.exec(transaction, [](const QString&) { return QVariant(); }, true);
    QVariant v;
    // Without a row v stays null, which counts as 0 below.
    if (kept.next())
        v = kept.query().value(0);
    kept.finish();
    // A table without a row, or an empty switch (an older system's), reads 0 and refuses, as the
    // application's own check does; a failure to read it reaches the caller as that error.
    const bool allowed = app::WholeNumberOf(v).value_or(0) != 0;
    // If the reading throws, nothing is stored and the next check reads again.
    if (once)
        m_switchAnswer = allowed;
    return allowed;
}

// While this object lives, the switch is read at most once in the open transaction given. The
// outer scope's state is saved first, so scopes can be nested: one for B inside one for A starts
// without an answer, and A's answer is back when B's scope ends.
TdmFib::SwitchReadOnce::SwitchReadOnce(TdmFib& module, Transaction& transaction)
    : m_module(module), m_previousTransaction(module.m_switchReadIn), m_previousAnswer(module.m_switchAnswer)
{
    m_module.m_switchReadIn = &transaction;
    m_module.m_switchAnswer.reset();
}

// Nested scopes must end in the reverse order of their start, as local variables do; otherwise an
// outdated transaction pointer would be put back.
TdmFib::SwitchReadOnce::~SwitchReadOnce()
{
    m_module.m_switchReadIn = m_previousTransaction;
    m_module.m_switchAnswer = m_previousAnswer;
}

void TdmFib::CheckWriteAllowed(Transaction& transaction, platform::Statement& kept)
{
    if (!IsWriteAllowed(transaction, kept))
        throw app::ExSynchroDB();
}

// Once one error has shown the connection to be lost, later errors of any kind get the same
// message until Connect resets the flag. An error while the connection is not open, such as a
// failed Connect, keeps its own text.
void TdmFib::onDatabaseError(platform::DbErrorInfo& info)
{
    // The module never reconnects: once the connection is gone, whatever fails on it fails for
    // that reason, and says so in the module's words, once in each thing the user does.
    if (ibdGalmo.isOpen() && (m_connectionLost || info.kind == platform::DbErrorKind::ConnectionLost)) {
        m_connectionLost = true;
        info.kind = platform::DbErrorKind::ConnectionLost;
        info.message = ConnectionLostText();
        platform::announceConnectionLost(info.message);
        info.shownToUser = true;
    }
    // Each error is logged, shown or not. For a lost connection the message is already the
    // replaced one, but ibMessage and sqlMessage still carry the details.
    platform::errorlog::writeLocalError(info.message, info.ibMessage, info.sqlMessage);
}

// The names tested here must also stand in the notifying list of wireEvents, or the branch is
// never reached from there. Without a main window nothing happens.
void TdmFib::notify(const QString& dataset)
{
    MainWindowNotifications* w = m_mainWindow;
    if (!w)
        return;
    if (dataset == u"IBTWorkers") {
        w->UpdatePaymentsTabState();
        w->UpdateTransferRefundButtons();
        w->UpdateInsuranceButtons();
        w->UpdateCorrespondenceButtons();
        w->UpdateSuspensionButtons();
    } else if (dataset == u"IBTWplaty" || dataset == u"IBTWplatyBufory") {
        w->UpdatePaymentsTabState();
    } else if (dataset == u"IBTSaldo" || dataset == u"IBTSaldoNarv" || dataset == u"FbSD" || dataset == u"FbSDNarv") {
        // The balances of the member shown are read after he became current: what depends on
        // them is decided again once they are there.
        w->UpdatePaymentsTabState();
        w->UpdateTransferRefundButtons();
    } else if (dataset == u"IBTUbezp") {
        w->UpdateInsuranceButtons();
    } else if (dataset == u"IBTKoresp") {
        w->UpdateCorrespondenceButtons();
    } else if (dataset == u"IBTZawiesz" || dataset == u"IBTZapomogi" || dataset == u"IBTRaportKasowy") {
        // A different call from UpdateSuspensionButtons above, which follows a change in
        // IBTWorkers.
        w->UpdateSuspensionRecordButtons();
    }
}

void TdmFib::wireEvents()
{
    // Keep in step with the names in notify.
    static const QStringList notifying{u"IBTWorkers"_s,  u"IBTWplaty"_s,   u"IBTWplatyBufory"_s, u"IBTSaldo"_s,
                                       u"IBTSaldoNarv"_s, u"FbSD"_s,        u"FbSDNarv"_s,        u"IBTUbezp"_s,
                                       u"IBTKoresp"_s,    u"IBTZawiesz"_s,  u"IBTZapomogi"_s,     u"IBTRaportKasowy"_s};
    for (const auto& owned : m_catalogue->datasets()) {
        Dataset& ds = *owned;
        const QString name = ds.name();

        // Display rules: each field's rule or format, found once per open.
        auto rules = std::make_shared<FieldRules>();
        const bool wantsNotify = notifying.contains(name);
        // The rules object is shared by this handler, which fills it, and displayText, which reads
        // it. It belongs to one dataset and lives as long as its handlers.
        ds.events.afterOpen = [this, rules, name, wantsNotify](Dataset& d) {
            if (!rules->holdFor(d.fields())) {
                // All three vectors are emptied and refilled together, one entry a field, so that
                // one index serves them all.
                rules->rules.clear();
                rules->formats.clear();
                rules->fields.clear();
                for (const FieldDef& f : d.fields()) {
                    const FieldRuleEntry* e = FindFieldRule(LocalFieldRules(), name, f.name);
                    rules->rules.push_back(e ? e->display : FieldRule::None);
                    // A field with a rule of its own gets an empty format; only the others are
                    // given one by name and kind.
                    rules->formats.push_back(e ? QString() : LocalDisplayFormat(name, f.name, formatKind(f.type)));
                    rules->fields.emplace_back(f.name, f.type);
                }
            }
            if (name == u"DT_IZBY") {
                d.fetchAll();
                // The table from RELV_ID to SKROT is rebuilt at each opening, so chambers no
                // longer in the dataset drop out.
                m_chambers.clear();
                for (int r = 0; r < d.rowCount(); ++r)
                    m_chambers.add(d.valueAt(r, d.fieldIndex(u"RELV_ID"_s)), d.valueAt(r, d.fieldIndex(u"SKROT"_s)));
                m_ruleContext.chambers = &m_chambers;
            }
            // Comes after the rules and chambers are ready, so that a window reading the dataset
            // in response gets the right texts.
            if (wantsNotify)
                notify(name);
        };
        ds.events.displayText = [this, rules](const Dataset& d, int row, const FieldDef& f, const QVariant& v) {
            const int i = d.fieldIndex(f.name);
            // Before the first opening the rules are empty, so any index is out of range and the
            // result is an empty string.
            if (i < 0 || i >= static_cast<int>(rules->rules.size()))
                return QString();
            // The rule comes before the format. It receives the whole row, because its text may
            // depend on other fields.
            if (rules->rules[i] != FieldRule::None)
                return DisplayText(rules->rules[i], v, DatasetCellRow(d, row), m_ruleContext);
            if (!rules->formats[i].isEmpty())
                return FormatDisplay(rules->formats[i], v);
            return QString();
        };
        // Moving to another row notifies just as opening does, since the buttons depend on the
        // current row.
        if (wantsNotify)
            ds.events.afterScroll = [this, name](Dataset&) { notify(name); };

        // The write guard: the switch is read in the write's own transaction.
        const bool guardPost = GuardedPosts.contains(name);
        const bool guardDelete = GuardedDeletes.contains(name);
        if (guardPost || guardDelete)
            ds.events.guardWrite = [this, guardPost, guardDelete](Dataset& d, Transaction& tx) {
                // One event serves both kinds of write, so the state tells them apart: Edit or
                // Insert means a post, anything else a delete. For IBTDAdr a delete therefore
                // reads the switch and a post does not.
                const bool posting = d.state() == Dataset::State::Edit || d.state() == Dataset::State::Insert;
                if (posting ? guardPost : guardDelete)
                    CheckWriteAllowed(tx);
            };
    }

    // Calculated fields.
    dataset(u"IBTWorkers"_s).events.onCalcFields = [](Dataset&, RowRef& r) {
        // With TRANSGR at 1 plec stays null and is not derived. A null TRANSGR reads as 0, so it
        // is derived from PESEL and IMIONA.
        if (r.value(u"TRANSGR"_s).toInt() == 1)
            r.setValue(u"plec"_s, QVariant());
        else
            r.setValue(u"plec"_s, app::IsMale(r.text(u"PESEL"_s), r.text(u"IMIONA"_s)) ? u"m"_s : u"k"_s);
    };
    dataset(u"IBTWplBank"_s).events.onCalcFields = [](Dataset&, RowRef& r) {
        const QString nr = r.text(u"NR_IDENT"_s);
        // Takes characters 8 to 13: "1234567890123" gives "890123".
        QString shortNr = nr.mid(7, 6);
        // For a number shorter than 7 characters mid() returns a null string. It is made an empty
        // text here, so that null in short_nr is left for a missing NR_IDENT.
        if (shortNr.isNull())
            shortNr = u""_s;
        r.setValue(u"short_nr"_s, nr.isEmpty() ? QVariant() : QVariant(shortNr));
    };
    dataset(u"DEFFIELDS"_s).events.onCalcFields = [](Dataset&, RowRef& r) {
        r.setValue(u"typ"_s, deffieldTypeName(r.value(u"F_TYPE"_s)));
    };
    dataset(u"IBTDeffieldsValues"_s).events.onCalcFields = [](Dataset&, RowRef& r) {
        // Worked out from F_TYPE and the VAL_ columns of the same row, so the dataset has to
        // supply them all.
        r.setValue(u"value"_s, deffieldValueText(r));
    };
}

} // namespace data
