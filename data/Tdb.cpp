/*
 * Owns the two PostgreSQL connections of the central register with the datasets declared for them,
 * and attaches the module's behaviour to both. The constructor builds the connections, then the
 * catalogues on them, then binds the events, which look datasets up by name. After that control
 * arrives through those hooks: a guarded post passes guardPost before it is written, an open or
 * scroll reaches the main window through notify, and a failed statement goes through dbBudError,
 * which masks secrets and logs it. Two flags link the steps: one remembers a lost connection until
 * the next Connect, the other a transaction guardPost opened for the current post.
 */
#include "data/Tdb.h"

#include "app/Settings.h"
#include "platform/ErrorLog.h"
#include "platform/ErrorReport.h"
#include "platform/Money.h"
#include "platform/UiService.h"

#include <QHash>
#include <QRegularExpression>

#include <stdexcept>

using platform::Dataset;
using platform::DbError;
using platform::DbErrorInfo;

namespace data {

namespace {

// Not owned: setDb stores the pointer as given, and the destructor clears it when the module it
// points to goes away.
Tdb* g_db = nullptr;

// One row of a dataset as the display rules read it.
class DatasetRow : public CellRow {
public:
    DatasetRow(const Dataset& dataset, int row) : m_dataset(dataset), m_row(row) {}
    QVariant value(const QString& field) const override
    {
        // A rule that asks for a field the dataset does not have gets an exception naming both,
        // not an empty value that would look like NULL.
        const int i = m_dataset.fieldIndex(field);
        if (i < 0)
            throw std::out_of_range(platform::noFieldText(m_dataset.name(), field).toStdString());
        return m_dataset.valueAt(m_row, i);
    }
    int position() const override { return m_row + 1; }

private:
    // Held by reference, so a DatasetRow must not outlive its dataset; bindEvents builds one as a
    // temporary for a single DisplayText call.
    const Dataset& m_dataset;
    int m_row;
};

// The datasets whose posts the synchronisation switch guards.
const char* const GuardedDatasets[] = {
    "OraWplaty_", "OraBankWpl_", "OraSaldoNarv", "OraBankSaldoNarv", "OraUbezp", "DT_SYSTEM",
    "OraTableGlobalParams", "OraTableSkladkiNARV", "OraTableSkladkiRELV", "OraTableSkladkiUbezp",
    "OraTableSkladkiWpisowe",
};

QString valueText(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("");
    // Money is a custom type, so it gives its own exact text instead of going through QVariant's
    // general conversion.
    if (v.metaType() == QMetaType::fromType<platform::Money>())
        return v.value<platform::Money>().toExactString();
    return v.toString();
}

} // namespace

Tdb* db()
{
    return g_db;
}

void setDb(Tdb* module)
{
    g_db = module;
}

QString Tdb::ConnectionLostText()
{
    return QStringLiteral("Utracono połączenie z centralną bazą danych! Sprawdź połączenie sieciowe i uruchom "
                          "program ponownie.");
}

QString Tdb::CurrentMemberSource()
{
    return QStringLiteral("FROM WORKERS WHERE WRK_ID = :WRK_ID AND RELV_ID = :RELV_ID AND END_TIME IS NULL");
}

QString Tdb::MemberGoneText()
{
    return QStringLiteral("Członek został usunięty z rejestru przez innego użytkownika. Zmiany nie zostały zapisane.");
}

Tdb::Tdb(QObject* parent)
    : QObject(parent),
      m_dbBud(std::make_unique<platform::Connection>(SessionName())),
      m_dbStat(std::make_unique<platform::Connection>(QStringLiteral("dbStat")))
{
    m_dbBud->params().backend = platform::Backend::PostgreSql;
    m_dbStat->params().backend = platform::Backend::PostgreSql;
    m_dbBud->setErrorHook([this](DbErrorInfo& info) { dbBudError(info); });
    // The statistics open a link of their own to the session's server: one refused because that
    // server is shutting down, while the session stands, is the session's lost connection.
    m_dbStat->setErrorHook([this](DbErrorInfo& info) {
        // Other errors of the statistics link pass through unchanged. This one takes the session's
        // path through dbBudError, so it also sets m_connectionLost and is logged and announced
        // there.
        if (m_dbBud->isOpen() && info.sqlMessage == QLatin1StringView(platform::ServerShuttingDownState)) {
            info.kind = platform::DbErrorKind::ConnectionLost;
            dbBudError(info);
        }
    });
    // The catalogues refer to the connections, so they come after them; bindEvents comes last
    // because it walks the finished catalogue and throws for a name it cannot find.
    m_catalogue = std::make_unique<platform::DatasetCatalogue>(*m_dbBud, TdbCatalogue());
    m_statCatalogue = std::make_unique<platform::DatasetCatalogue>(*m_dbStat, TdbStatCatalogue());
    m_ruleContext.chambers = &m_chambers;
    bindEvents();
}

Tdb::~Tdb()
{
    // If another module has been registered since, its pointer is left in place.
    if (g_db == this)
        g_db = nullptr;
    // Datasets are closed before their connections, and in the destructor's body, while
    // m_chambers, which the DT_IZBY close handler clears, still exists.
    m_statCatalogue->closeAll();
    m_catalogue->closeAll();
    m_dbStat->close();
    m_dbBud->close();
}

// --- connection -------------------------------------------------------------------------------

void Tdb::SetConnectString(const QString& connectString)
{
    m_dbBud->params().setConnectString(connectString);
}

void Tdb::SetLogin(const QString& login, const QString& password, const QString& database)
{
    platform::ConnectionParams& p = m_dbBud->params();
    p.backend = platform::Backend::PostgreSql;
    p.userName = login;
    p.password = password;
    p.databaseName = database.trimmed();
}

void Tdb::Connect()
{
    const platform::ConnectionParams& p = m_dbBud->params();
    // The error is thrown directly, without a call to the connection, so dbBudError does not run
    // and nothing is logged.
    if (p.userName.isEmpty() || p.password.isEmpty() || p.databaseName.isEmpty()) {
        DbErrorInfo info;
        info.message = ReadErrorText();
        throw DbError(info);
    }
    // Cleared before the attempt: with the flag still set, dbBudError would report a wrong
    // password on the new login as a lost connection.
    m_connectionLost = false;
    m_dbBud->open();
}

void Tdb::Disconnect()
{
    m_catalogue->closeAll();
    m_dbBud->close();
}

// --- datasets ---------------------------------------------------------------------------------

Dataset* Tdb::find(const QString& name) const
{
    // The session's catalogue is searched first, so a name declared in both would give the dataset
    // on dbBud.
    if (Dataset* d = m_catalogue->find(name))
        return d;
    return m_statCatalogue->find(name);
}

Dataset& Tdb::dataset(const QString& name) const
{
    if (Dataset* d = find(name))
        return *d;
    throw std::out_of_range(platform::noDatasetText(name).toStdString());
}

Dataset* Tdb::DataSource(const QString& dataSourceName) const
{
    const QString name = TdbDataSourceDataset(dataSourceName);
    return name.isEmpty() ? nullptr : find(name);
}

QStringList Tdb::DatasetNames() const
{
    QStringList names;
    for (const auto& d : m_catalogue->datasets())
        names << d->name();
    for (const auto& d : m_statCatalogue->datasets())
        names << d->name();
    return names;
}

void Tdb::ExecProc(const QString& name)
{
    Dataset& proc = dataset(name);
    // Opening is what runs the procedure, so one still open from the last call is closed first.
    // Its parameters must be set before this call.
    proc.close();
    proc.open();
}

// --- services ---------------------------------------------------------------------------------

QString Tdb::OraScalarText(const QString& sql, int defaultNumber)
{
    return OraScalarText(sql, {}, defaultNumber);
}

QString Tdb::OraScalarText(const QString& sql, const platform::SqlParams& params, int defaultNumber)
{
    // One scratch dataset serves every call, so each call replaces the statement, parameters and
    // rows of the one before. Code that needs rows to survive a call has to use another dataset.
    Dataset& q = dataset(QStringLiteral("OraTmpQuery"));
    q.close();
    q.setSelectSql(sql);
    q.clearParams();
    for (const auto& [name, value] : params)
        q.setParam(name, value);
    q.open();
    // Only a result without rows or columns gives the default. With a default of 0, no row gives
    // "0", while a row holding NULL gives an empty text through valueText.
    if (q.rowCount() == 0 || q.fields().empty())
        return QString::number(defaultNumber);
    return valueText(q.valueAt(0, 0));
}

QString Tdb::IzbaSkrotOra(const QString& relvId)
{
    Dataset& izby = dataset(QStringLiteral("DT_IZBY"));
    if (!izby.isActive())
        return QString();
    // Repeated calls for the same chamber skip the search, as the current row already holds the
    // id.
    if (izby.currentRow() < 0 || izby.text(QStringLiteral("RELV_ID")) != relvId) {
        // An id no chamber has shows no name rather than the name of the row the lookup was on.
        if (!izby.locate(QStringLiteral("RELV_ID"), {relvId}))
            return QString();
    }
    return izby.text(QStringLiteral("SKROT"));
}

bool Tdb::IsWriteAllowedCentral()
{
    Dataset& sw = dataset(QStringLiteral("UseModified"));
    // Reopened on each call so that the answer is the switch as it stands now, not as it stood at
    // an earlier read. The first row by ID decides.
    sw.close();
    sw.open();
    if (!sw.first())
        return false;
    const QVariant v = sw.value(QStringLiteral("SWITCHER"));
    return !v.isNull() && v.toLongLong() != 0;
}

QString Tdb::Scrub(const QString& text) const
{
    QString out = text;
    // The length test also keeps out an empty password: QString::replace with an empty search text
    // would put the stars between all the letters.
    auto hide = [&out](const QString& secret) {
        // Very short secrets would blot out ordinary letters; the policy asks for longer ones.
        if (secret.size() >= 3)
            out.replace(secret, QStringLiteral("********"));
    };
    const platform::ConnectionParams& p = m_dbBud->params();
    hide(p.password);
    hide(m_dbStat->params().password);
    // A failing statement may carry the values last set on these two procedures. find is used, not
    // dataset, so that an undeclared name cannot throw from inside error handling.
    for (const char* proc : {"OraAddUser", "OraModifyUser"}) {
        if (Dataset* d = find(QString::fromLatin1(proc))) {
            hide(d->param(QStringLiteral("PASS")).toString());
            hide(d->param(QStringLiteral("HASH")).toString());
        }
    }
    // A doubled quote counts as part of the literal, so password 'a''b' becomes password
    // '********' as a whole and does not stop at the second quote.
    static const QRegularExpression literal(QStringLiteral("(password\\s*)'(?:[^']|'')*'"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The value runs to the next white space: password=abc host=x becomes password=********
    // host=x.
    static const QRegularExpression option(QStringLiteral("(password\\s*=\\s*)\\S+"),
                                           QRegularExpression::CaseInsensitiveOption);
    out.replace(literal, QStringLiteral("\\1'********'"));
    out.replace(option, QStringLiteral("\\1********"));
    return out;
}

// --- events -----------------------------------------------------------------------------------

void Tdb::dbBudError(DbErrorInfo& info)
{
    // Once the server has dropped the session every later statement fails for that reason and says
    // so in the module's words, once in each thing the user does.
    if (info.kind == platform::DbErrorKind::ConnectionLost || m_connectionLost) {
        // Stays set until Connect, so errors of any other kind that follow are rewritten as a lost
        // connection too.
        m_connectionLost = true;
        info.kind = platform::DbErrorKind::ConnectionLost;
        info.message = ConnectionLostText();
        platform::announceConnectionLost(info.message);
        info.shownToUser = true;
    }
    // The texts are masked in place, before the log is written, so whoever receives info after
    // this hook gets the masked texts as well.
    info.message = Scrub(info.message);
    info.ibMessage = Scrub(info.ibMessage);
    info.statement = Scrub(info.statement);
    // A post that the guard opened a transaction for and that failed: nothing of it stays.
    if (m_guardOpenedTransaction) {
        // Cleared before the rollback, so that an error of the rollback itself, should it come
        // back through this hook, does not start a second one.
        m_guardOpenedTransaction = false;
        try {
            m_dbBud->transaction(SessionName()).rollback();
        } catch (const DbError&) {
        }
    }
    QString text = info.message;
    if (!info.ibMessage.isEmpty() && info.ibMessage != info.message)
        text += u'\n' + info.ibMessage;
    platform::errorlog::writeCentralError(text);
}

void Tdb::guardPost(Dataset& ds)
{
    // A transaction that is already running, such as one holding several posts, is joined:
    // guardPost neither starts nor ends it, and its owner decides what becomes of it.
    platform::Transaction& tx = ds.updateTransaction();
    // The switch is read in the transaction that then writes the row.
    const bool opened = !tx.inTransaction();
    if (opened)
        tx.start();
    // Kept false while the switch is read, so a failure there is rolled back by the catch below
    // and not by dbBudError.
    m_guardOpenedTransaction = false;
    bool allowed = false;
    try {
        allowed = IsWriteAllowedCentral();
    } catch (...) {
        // The failure may already have ended the transaction, hence the second test. An error of
        // the rollback is dropped so that the first one reaches the caller.
        if (opened && tx.inTransaction()) {
            try {
                tx.rollback();
            } catch (const DbError&) {
            }
        }
        throw;
    }
    if (!allowed) {
        if (opened)
            tx.rollback();
        throw app::ExSynchroDB();
    }
    // Set only for a transaction opened here on a dataset that commits its own posts. Success
    // clears it in afterPost; failure makes dbBudError roll back.
    m_guardOpenedTransaction = opened && ds.autoCommit();
}

void Tdb::notify(Dataset& ds)
{
    if (!m_mainWindow)
        return;
    const QString& n = ds.name();
    if (n == u"OraWorkers") {
        // A new current member changes what every one of the window's five groups may offer, so
        // all are refreshed.
        m_mainWindow->UpdateInsuranceButtons();
        m_mainWindow->UpdatePaymentsTabState();
        m_mainWindow->UpdateCorrespondenceButtons();
        m_mainWindow->UpdateTransferRefundButtons();
        m_mainWindow->UpdateSuspensionButtons();
    } else if (n == u"OraTableKoresp" || n == u"OraCzas") {
        m_mainWindow->UpdateCorrespondenceButtons();
    } else if (n == u"OraUbezp") {
        m_mainWindow->UpdateInsuranceButtons();
    } else {
        // What is left are the payment and balance datasets from the list in bindEvents; a name
        // added to that list lands here unless it gets a branch of its own.
        m_mainWindow->UpdatePaymentsTabState();
        m_mainWindow->UpdateTransferRefundButtons();
    }
}

void Tdb::bindEvents()
{
    auto resolver = [this](const QString& name) { return find(name); };
    // The display rules of each dataset, by field name.
    QHash<QString, QHash<QString, FieldRule>> rules;
    // Rule fields are put in upper case here, while the field's name is looked up as it is, so a
    // rule applies only to fields named in upper case.
    for (const FieldRuleEntry& e : CentralFieldRules())
        rules[QString::fromLatin1(e.dataset)].insert(QString::fromLatin1(e.field).toUpper(), e.display);

    for (const auto& owned : m_catalogue->datasets()) {
        Dataset& ds = *owned;
        ds.setLookupResolver(resolver);
        const auto r = rules.constFind(ds.name());
        if (r != rules.cend()) {
            // Copied into the handler, because the rules table ends with this method while the
            // handler lives as long as the dataset.
            const QHash<QString, FieldRule> fieldRules = *r;
            ds.events.displayText = [this, fieldRules](const Dataset& d, int row, const platform::FieldDef& f,
                                                          const QVariant& v) {
                const auto rule = fieldRules.constFind(f.name);
                if (rule == fieldRules.cend())
                    return QString();
                return DisplayText(*rule, v, DatasetRow(d, row), m_ruleContext);
            };
        }
    }
    for (const char* name : GuardedDatasets) {
        Dataset& ds = dataset(QString::fromLatin1(name));
        ds.events.beforePost = [this](Dataset& d) { guardPost(d); };
        ds.events.afterPost = [this](Dataset&) { m_guardOpenedTransaction = false; };
    }
    // The payments tab's states also follow the member's balances, read after he became current.
    for (const char* name : {"OraWorkers", "OraTableKoresp", "OraCzas", "OraUbezp", "OraWplaty", "OraWplaty_",
                             "OraBankWpl_", "OraSaldo", "OraSaldoNarv", "OraSD", "OraSDNarv"}) {
        // OraWplaty_ and others stand in both lists without conflict, as the guard uses the post
        // events and this loop the open and scroll events. Assigning an event replaces its
        // handler.
        Dataset& ds = dataset(QString::fromLatin1(name));
        ds.events.afterOpen = [this](Dataset& d) { notify(d); };
        ds.events.afterScroll = [this](Dataset& d) { notify(d); };
    }
    // The owner rule's chamber names follow DT_IZBY.
    Dataset& izby = dataset(QStringLiteral("DT_IZBY"));
    izby.events.afterOpen = [this](Dataset& d) {
        // Cleared first so that a reopened DT_IZBY leaves no chamber behind that has since gone.
        // valueAt reads by row number, so the current row stays where it is.
        m_chambers.clear();
        d.fetchAll();
        const int id = d.fieldIndex(QStringLiteral("RELV_ID"));
        const int skrot = d.fieldIndex(QStringLiteral("SKROT"));
        for (int row = 0; row < d.rowCount(); ++row)
            m_chambers.add(d.valueAt(row, id), d.valueAt(row, skrot));
    };
    izby.events.afterClose = [this](Dataset&) { m_chambers.clear(); };
}

} // namespace data
