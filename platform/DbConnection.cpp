#include "platform/DbConnection.h"

#include "platform/DbLinkProbe.h"
#include "platform/ErrorReport.h"
#include "platform/FirebirdReads.h"
#include "platform/LocalClock.h"
#include "platform/FirebirdWaits.h"
#include "platform/NullValues.h"
#include "platform/ShutdownSignals.h"
#include "platform/StatementCounters.h"
#include "platform/TextCodec.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimeZone>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {

// Counts the writes and ended transactions of every connection of the program: a desk's writes
// through one of its connections are its own as much as those through another to the same database.
std::atomic<quint64> g_deskWrites{0};

// The PostgreSQL driver sends a date-time as its moment in UTC, and the server writes it into a
// timestamp column on the session's clock; a date-time read comes back on that clock and is taken as
// local time. The session therefore runs on this machine's time zone, whatever the server's own is:
// midnight of a day is stored and read back as midnight of that day, and the server's current date
// is the office's. A zone the server does not know leaves the server's own.
void useLocalTimeZone(const QSqlDatabase& db)
{
    static const QRegularExpression zoneName(QStringLiteral("^[A-Za-z0-9_+/-]+$"));
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    if (!zoneName.match(zone).hasMatch())
        return;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET TIME ZONE '%1'").arg(zone));
}

} // namespace

void setLockTimeoutSeconds(int seconds)
{
    firebirdwaits::setLockTimeout(seconds);
}

int lockTimeoutSeconds()
{
    return firebirdwaits::lockTimeout();
}

HalfLockWaits::HalfLockWaits()
    : m_previous(firebirdwaits::setThreadLockTimeout(std::max(firebirdwaits::lockTimeout() / 2, 1)))
{
}

HalfLockWaits::~HalfLockWaits()
{
    firebirdwaits::setThreadLockTimeout(m_previous);
}

DbError::DbError(DbErrorInfo info) : std::runtime_error(info.message.toStdString()), m_info(std::move(info)) {}

DbConflict DbConflict::changed()
{
    DbErrorInfo info;
    info.message = QString::fromUtf8(dbtext::conflict);
    return DbConflict(std::move(info));
}

namespace {
DbErrorInfo goneInfo(const QString& message)
{
    DbErrorInfo info;
    info.message = message.isEmpty() ? QString::fromUtf8(dbtext::deleted) : message;
    return info;
}
} // namespace

DbRowGone::DbRowGone(const QString& message) : DbConflict(goneInfo(message)) {}

// ---------------------------------------------------------------------------------------------
// ConnectionParams

void ConnectionParams::setParams(const QStringList& items)
{
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = item.left(eq).trimmed().toLower();
        const QString value = item.mid(eq + 1);
        if (key == u"lc_ctype")
            lcCtype = value.trimmed();
        else if (key == u"user_name")
            userName = value;
        else if (key == u"password")
            password = value;
        else if (key == u"sql_role_name")
            role = value.trimmed();
    }
}

void ConnectionParams::setConnectString(const QString& connectString)
{
    backend = Backend::PostgreSql;
    const qsizetype at = connectString.lastIndexOf(u'@');
    const QString account = at < 0 ? connectString : connectString.left(at);
    databaseName = at < 0 ? QString() : connectString.mid(at + 1).trimmed();
    const qsizetype slash = account.indexOf(u'/');
    userName = slash < 0 ? account : account.left(slash);
    password = slash < 0 ? QString() : account.mid(slash + 1);
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Connection& connection, QString name) : m_connection(connection), m_name(std::move(name))
{
    m_qtName = m_connection.m_prefix + m_name;
}

Transaction::~Transaction()
{
    closeLink();
    m_oneOffs.clear();
    for (Statement* statement : std::as_const(m_statements))
        statement->m_attached = nullptr;
    if (QSqlDatabase::contains(m_qtName))
        QSqlDatabase::removeDatabase(m_qtName);
}

QSqlDatabase Transaction::database() const
{
    if (m_linkWaits)
        const_cast<Transaction*>(this)->openNow();
    return QSqlDatabase::database(m_qtName, false);
}

void Transaction::openNow()
{
    if (!m_linkWaits)
        return;
    // Once: a link that cannot open is not tried again, as one lost later is not.
    m_linkWaits = false;
    openLink(m_waitingLockTimeout);
}

void Transaction::waitForFirstUse()
{
    m_linkWaits = true;
    m_waitingLockTimeout = lockTimeoutSeconds();
}

void Transaction::openLink(int lockTimeout)
{
    const ConnectionParams& p = m_connection.m_params;
    QSqlDatabase db = QSqlDatabase::contains(m_qtName)
        ? QSqlDatabase::database(m_qtName, false)
        : QSqlDatabase::addDatabase(p.backend == Backend::PostgreSql ? QStringLiteral("QPSQL")
                                                                      : QStringLiteral("QIBASE"),
                                    m_qtName);
    if (!db.isValid())
        m_connection.raise(db.lastError());
    if (db.isOpen())
        return;
    db.setUserName(p.userName);
    db.setPassword(p.password);
    if (p.backend == Backend::PostgreSql) {
        // "host[:port]/dbname"
        QString host = p.databaseName;
        QString dbName;
        const qsizetype slash = host.indexOf(u'/');
        if (slash >= 0) {
            dbName = host.mid(slash + 1);
            host = host.left(slash);
        }
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0) {
            db.setPort(host.mid(colon + 1).toInt());
            host = host.left(colon);
        }
        db.setHostName(host);
        db.setDatabaseName(dbName);
    } else {
        QStringList options;
        if (!p.lcCtype.isEmpty())
            options << QStringLiteral("ISC_DPB_LC_CTYPE=") + p.lcCtype;
        if (!p.role.isEmpty())
            options << QStringLiteral("ISC_DPB_SQL_ROLE_NAME=") + p.role;
        db.setConnectOptions(options.join(u';'));
        db.setDatabaseName(p.databaseName);
    }
    QElapsedTimer opening;
    opening.start();
    // A link that cannot serve is closed and dropped, and the refusal passes the error hook. Once
    // the connection stands, a link of it that cannot be opened means the server is gone for it.
    const auto refuse = [&](const QSqlError& e, const QString& message, bool lineLost = false) {
        DbErrorInfo info;
        info.ibMessage = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
        info.sqlMessage = e.nativeErrorCode();
        // A server that answered with a refusal may be shutting down: it is asked once (at most two
        // seconds more). One that did not answer for a good while (a network's time-out) is not
        // asked again; a busy machine takes some seconds to be refused, so the line lies at ten.
        if (p.backend == Backend::PostgreSql && !db.isOpen() && opening.elapsed() < 10000
            && linkprobe::postgresShuttingDown(db))
            info.sqlMessage = QString::fromLatin1(ServerShuttingDownState);
        if (m_connection.m_open || lineLost) {
            info.kind = DbErrorKind::ConnectionLost;
            info.message = QString::fromUtf8(dbtext::connectionLost);
        } else {
            info.message = message + u'\n' + info.ibMessage;
        }
        // The statements kept from an earlier opening let their queries go while the driver they
        // were made by still exists.
        for (Statement* statement : std::as_const(m_statements))
            statement->dropQuery();
        m_keptQueries.clear();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_qtName);
        if (m_connection.m_errorHook)
            m_connection.m_errorHook(info);
        throw DbError(info);
    };
    if (!db.open())
        refuse(db.lastError(), QString::fromUtf8(dbtext::cannotOpen) + u' ' + p.databaseName);
    if (p.backend == Backend::PostgreSql) {
        // The central statements name their tables and orafce's functions without a schema: a
        // database without the schema drav or without orafce is not the central database.
        // A wait for a row another session holds ends after the bound (SQLSTATE 55P03). The
        // settings and the check are one statement: one round trip.
        std::optional<QSqlError> failure;
        bool noSchema = false;
        {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT count(*), set_config('search_path', 'drav, public, oracle', false), "
                                       "set_config('lock_timeout', '%1', false) FROM pg_namespace "
                                       "WHERE nspname IN ('drav', 'oracle')")
                            .arg(qint64(lockTimeout) * 1000))
                || !q.next()) {
                failure = q.lastError();
            } else if (q.value(0).toInt() != 2) {
                failure = QSqlError(QString(), QStringLiteral("search_path: drav, public, oracle"));
                noSchema = true;
            }
        }
        // Only a check that ran and found no schema says so; one that failed (the line dropped
        // while the link opened) is told for what it is.
        if (noSchema)
            refuse(*failure, QString::fromUtf8(dbtext::noCentralSchema).arg(p.databaseName));
        if (failure && m_connection.kindOf(*failure, &db) == DbErrorKind::ConnectionLost)
            refuse(*failure, QString(), true);
        if (failure)
            refuse(*failure, QString::fromUtf8(dbtext::cannotOpen) + u' ' + p.databaseName);
        useLocalTimeZone(db);
    }
    ++m_linkGeneration;
    ++m_openGeneration;
    ShutdownSignals::reinstall();
}

void Transaction::closeLink()
{
    m_linkWaits = false;
    // The statements' results go first, while the server still hears them: a result let go after
    // the link has closed cannot free its statement there (PostgreSQL's driver then complains); a
    // kept read's own transaction ends before the attachment does (it cannot end while one is open).
    for (Statement* statement : m_statements) {
        if (statement->m_readCommittedQuery || statement->m_explicitQuery)
            statement->dropQuery();
        else if (statement->m_query)
            statement->m_query->clear();
        // A read that could not use the read transaction of this link may use that of the next.
        statement->m_readCommittedRefused = false;
    }
    m_keptQueries.clear();
    m_readTransaction.reset();
    m_explicitTransaction.reset();
    ++m_openGeneration;
    if (!QSqlDatabase::contains(m_qtName))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
    if (m_active)
        db.rollback();
    m_active = false;
    db.close();
    ++m_linkGeneration;
}

void Transaction::start()
{
    if (m_active)
        return;
    QSqlDatabase db = database();
    if (!db.isOpen())
        m_connection.raise(QSqlError(QString(), QString::fromUtf8(dbtext::notConnected)));
    ++m_linkGeneration;
    firebirdwaits::StartWatch watch;
    if (!db.transaction())
        m_connection.raise(db.lastError(), {}, &db);
    m_active = true;
    if (!m_explicitTransaction && m_connection.backend() == Backend::Firebird)
        m_explicitTransaction = firebirdreads::explicitTransaction(db, watch.handle());
}

void Transaction::commit()
{
    end(true);
}

void Transaction::rollback()
{
    end(false);
}

void Transaction::rollbackAfterFailure() noexcept
{
    try {
        rollback();
    } catch (const DbError&) {
        // Logged by the connection's error hook; the failure in hand is the one to report.
    }
}

void Transaction::end(bool commit)
{
    if (!m_active)
        return;
    m_active = false;
    ++m_linkGeneration;
    m_connection.noteWrite();
    ++g_deskWrites;
    // The cursors open in the transaction end with it.
    for (Statement* statement : std::as_const(m_statements))
        if (statement->m_explicitQuery)
            firebirdreads::transactionEnding(*statement->m_query);
    QSqlDatabase db = database();
    if (!(commit ? db.commit() : db.rollback()))
        m_connection.raise(db.lastError(), {}, &db);
}

namespace {

Statement::Resolver resolverFor(const SqlParams& params)
{
    return [&params](const QString& name) -> QVariant {
        for (const auto& [key, value] : params) {
            QStringView k(key);
            if (k.startsWith(u':') || k.startsWith(u'?'))
                k = k.mid(1);
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return QVariant();
    };
}

Statement::MoneyTest moneyParamsOf(const SqlParams& params)
{
    return [&params](const QString& name) {
        for (const auto& [key, value] : params) {
            QStringView k(key);
            if (k.startsWith(u':') || k.startsWith(u'?'))
                k = k.mid(1);
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return value.metaType() == QMetaType::fromType<Money>();
        }
        return false;
    };
}

// Whether a select can read in the link's read-only transaction, which outlives it: not one that
// takes a generator's value, locks the rows it reads, or asks about its transaction (the monitoring
// tables hold still for the whole of a transaction).
bool readCommittedServes(const QString& sql)
{
    return !sql.contains(QStringLiteral("GEN_ID"), Qt::CaseInsensitive)
        && !sql.contains(QStringLiteral("MON$"), Qt::CaseInsensitive)
        && !sql.contains(QStringLiteral("TRANSACTION"), Qt::CaseInsensitive)
        && !sql.contains(QStringLiteral("NEXT VALUE"), Qt::CaseInsensitive)
        && !sql.contains(QStringLiteral("WITH LOCK"), Qt::CaseInsensitive)
        && !sql.contains(QStringLiteral("FOR UPDATE"), Qt::CaseInsensitive);
}

// Whether a statement changes the schema (what prepared statements name).
bool changesSchema(const QString& sql)
{
    static const QRegularExpression ddl(QStringLiteral("^\\s*(CREATE|ALTER|DROP|RECREATE|COMMENT|SET\\s+GENERATOR)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(sql).hasMatch();
}

bool looksLikeSelect(const QString& sql)
{
    const QString t = sql.trimmed();
    return t.startsWith(QStringLiteral("select"), Qt::CaseInsensitive)
        || t.startsWith(QStringLiteral("with"), Qt::CaseInsensitive);
}

} // namespace

namespace {
// How many one-off texts a link keeps prepared; beyond it the ones not in use are let go.
constexpr size_t KeptOneOffs = 256;
} // namespace

Statement& Transaction::oneOff(const QString& sql, ParsedSql parsed, std::unique_ptr<Statement>& own)
{
    // Kept by the text sent: the same text runs as prepared, whatever values it carries.
    const QString key = parsed.text();
    auto it = m_oneOffs.find(key);
    if (it == m_oneOffs.end()) {
        if (m_oneOffs.size() >= KeptOneOffs)
            for (auto i = m_oneOffs.begin(); i != m_oneOffs.end();)
                i = i->second->m_lent ? std::next(i) : m_oneOffs.erase(i);
        if (m_oneOffs.size() < KeptOneOffs)
            it = m_oneOffs.emplace(key, std::make_unique<Statement>()).first;
    }
    Statement* st = nullptr;
    if (it != m_oneOffs.end() && !it->second->m_lent) {
        st = it->second.get();
        st->m_lent = true;
    } else {
        own = std::make_unique<Statement>();
        st = own.get();
    }
    st->setParsed(sql, std::move(parsed));
    return *st;
}

void Transaction::giveBack(Statement& statement)
{
    statement.m_lent = false;
}

void Transaction::forgetPrepared(const Statement* running)
{
    for (auto i = m_oneOffs.begin(); i != m_oneOffs.end();)
        i = i->second->m_lent ? std::next(i) : m_oneOffs.erase(i);
    for (Statement* statement : std::as_const(m_statements))
        if (statement != running && statement->m_query && !statement->m_query->isActive())
            statement->dropQuery();
    m_keptQueries.clear();
    // Reads begin in a new read transaction, which knows the schema as it is now; a read still
    // open ends the old one when it is done.
    m_readTransaction.reset();
}

void Transaction::keepPrepared(bool inExplicit, const QString& text, std::unique_ptr<QSqlQuery> query, const void* owner)
{
    if (m_keptQueries.size() >= KeptOneOffs)
        m_keptQueries.erase(m_keptQueries.begin());
    m_keptQueries[{inExplicit, text}] = KeptQuery{std::move(query), owner};
}

std::unique_ptr<QSqlQuery> Transaction::takePrepared(bool inExplicit, const QString& text, const void* owner)
{
    const auto it = m_keptQueries.find({inExplicit, text});
    if (it == m_keptQueries.end())
        return nullptr;
    std::unique_ptr<QSqlQuery> query = it->second.owner == owner ? std::move(it->second.query) : nullptr;
    m_keptQueries.erase(it);
    return query;
}

std::shared_ptr<firebirdreads::ReadTransaction> Transaction::readTransaction()
{
    if (!m_readTransaction)
        m_readTransaction = firebirdreads::readTransaction(database());
    return m_readTransaction;
}

int Transaction::execStatement(Statement& st)
{
    const int n = st.isDataStatement() ? st.query().numRowsAffected() : 0;
    st.finish();
    return n;
}

QVariant Transaction::firstValue(Statement& st)
{
    QVariant v;
    if (st.query().isSelect() && st.next())
        v = fromDriverDateTime(st.query().value(0));
    st.finish();
    return v;
}

namespace {

ParsedSql parsedOf(const QString& sql, const SqlParams& params)
{
    return params.empty() ? ParsedSql::verbatim(sql) : ParsedSql(sql, moneyParamsOf(params));
}

// A one-off statement of the transaction for the length of a call.
class OneOff {
public:
    OneOff(Transaction& transaction, const QString& sql, ParsedSql parsed, Statement& (Transaction::*take)(const QString&, ParsedSql, std::unique_ptr<Statement>&),
           void (Transaction::*back)(Statement&))
        : m_transaction(transaction), m_back(back), m_statement(&(transaction.*take)(sql, std::move(parsed), m_own))
    {
    }
    ~OneOff()
    {
        m_statement->finish();
        (m_transaction.*m_back)(*m_statement);
    }
    OneOff(const OneOff&) = delete;
    OneOff& operator=(const OneOff&) = delete;
    Statement& operator*() { return *m_statement; }

private:
    Transaction& m_transaction;
    void (Transaction::*m_back)(Statement&);
    std::unique_ptr<Statement> m_own;
    Statement* m_statement;
};

} // namespace

int Transaction::exec(const QString& sql, const SqlParams& params)
{
    OneOff st(*this, sql, parsedOf(sql, params), &Transaction::oneOff, &Transaction::giveBack);
    (*st).exec(*this, resolverFor(params), false);
    return execStatement(*st);
}

int Transaction::exec(const SqlStatement& statement)
{
    OneOff st(*this, statement.sql, ParsedSql::composed(statement), &Transaction::oneOff, &Transaction::giveBack);
    (*st).exec(*this, {}, false);
    return execStatement(*st);
}

QVariant Transaction::queryValue(const QString& sql, const SqlParams& params)
{
    OneOff st(*this, sql, parsedOf(sql, params), &Transaction::oneOff, &Transaction::giveBack);
    (*st).exec(*this, resolverFor(params), looksLikeSelect(sql));
    return firstValue(*st);
}

QVariant Transaction::queryValue(const SqlStatement& statement)
{
    OneOff st(*this, statement.sql, ParsedSql::composed(statement), &Transaction::oneOff, &Transaction::giveBack);
    (*st).exec(*this, {}, looksLikeSelect(statement.sql));
    return firstValue(*st);
}

std::optional<Money> Transaction::queryMoney(const QString& sql, const SqlParams& params)
{
    const QVariant v = queryValue(sql, params);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        return Money::fromDouble(v.toDouble());
    if (v.metaType().id() == QMetaType::QString)
        return Money::parse(v.toString());
    return Money::fromZloty(v.toLongLong());
}

qint64 Transaction::nextValue(const QString& generator)
{
    return queryValue(m_connection.dialect().nextValueSql(generator)).toLongLong();
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement() = default;

Statement::~Statement()
{
    putBack();
    attach(nullptr);
}

void Statement::attach(Transaction* transaction)
{
    if (m_attached == transaction)
        return;
    if (m_attached)
        m_attached->m_statements.remove(this);
    m_attached = transaction;
    if (m_attached)
        m_attached->m_statements.insert(this);
}

void Statement::putBack()
{
    if ((m_readCommittedQuery || m_explicitQuery) && m_attached && m_attached == m_preparedOn
        && m_openGeneration == m_attached->m_openGeneration) {
        m_query->finish();
        const void* owner = m_explicitQuery ? static_cast<const void*>(m_explicitTransaction)
                                            : static_cast<const void*>(m_readTransaction);
        m_attached->keepPrepared(m_explicitQuery, m_parsed.text(), std::move(m_query), owner);
    }
    dropQuery();
}

void Statement::dropQuery()
{
    m_readCommittedQuery = false;
    m_explicitQuery = false;
    m_query.reset();
    m_preparedOn = nullptr;
}

void Statement::setKeptReadCommitted(bool on)
{
    if (m_readCommitted == on)
        return;
    m_readCommitted = on;
    putBack();
}

void Statement::setSql(const QString& sql, MoneyTest isMoney, bool verbatim)
{
    setParsed(sql, verbatim ? ParsedSql::verbatim(sql) : ParsedSql(sql, isMoney));
}

void Statement::setParsed(const QString& sql, ParsedSql parsed)
{
    // The same text sent with the same placeholders stays prepared.
    const bool same = m_query && parsed.text() == m_parsed.text() && parsed.names() == m_parsed.names();
    if (!same)
        putBack();
    m_sql = sql;
    m_parsed = std::move(parsed);
    if (!same) {
        m_readCommittedRefused = false;
        m_explicitRefused = false;
    }
    m_kept = false;
}

void Statement::release()
{
    m_kept = false;
    if (m_readCommittedQuery || m_explicitQuery)
        return; // it holds no transaction of its own
    if (m_query && m_preparedOn && m_preparedOn->connection().backend() == Backend::Firebird && m_query->isSelect()) {
        m_query.reset();
        m_preparedOn = nullptr;
    }
}

bool Statement::next()
{
    // The driver gives a row whose blob it could not read without it, and the error set: no row.
    if (m_query->next() && m_query->lastError().type() == QSqlError::NoError)
        return true;
    const QSqlError e = m_query->lastError();
    if (e.type() != QSqlError::NoError && m_attached) {
        const QSqlDatabase db = m_attached->database();
        m_attached->connection().raise(e, m_sql, &db);
    }
    return false;
}

void Statement::finish(bool keepPrepared)
{
    if (!m_query)
        return;
    if (m_readCommittedQuery || m_explicitQuery) {
        // Its cursor closes; the statement (and a read's transaction) stay for the next run.
        m_query->finish();
        return;
    }
    if (m_query->isSelect() && m_preparedOn && m_preparedOn->connection().backend() == Backend::Firebird) {
        if (m_preparedOn->inTransaction() && m_linkGeneration == m_preparedOn->m_linkGeneration) {
            // Prepared in a transaction begun explicitly: kept for the next run in it.
            m_kept = false;
            m_query->finish();
            return;
        }
        if (keepPrepared) {
            m_kept = true;
            return;
        }
        m_kept = false;
        // Dropping the statement commits the read transaction it kept open.
        m_query.reset();
        m_preparedOn = nullptr;
        return;
    }
    m_query->finish();
}

void Statement::exec(Transaction& transaction, const Resolver& valueOf, bool select, bool reuseSnapshot)
{
    Connection& connection = transaction.connection();
    const QString lead = m_sql.trimmed().left(6);
    const bool reads = select && (lead.startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive)
                                  || lead.startsWith(QStringLiteral("WITH "), Qt::CaseInsensitive));
    if (!reads) {
        connection.noteWrite();
        ++g_deskWrites;
    }
    QSqlDatabase db = transaction.database();
    if (!db.isOpen())
        connection.raise(QSqlError(QString(), QString::fromUtf8(dbtext::notConnected)), m_sql);
    const QVariantList values = valuesFor(connection, valueOf);
    statementcounters::countStatement();
    const bool schema = !reads && changesSchema(m_sql);
    if (schema)
        connection.forgetPrepared(this);
    if (reads && connection.backend() == Backend::Firebird && !transaction.inTransaction()
        && (m_readCommitted || (!m_readCommittedRefused && readCommittedServes(m_parsed.text())))
        && execReadCommitted(transaction, values))
        return;
    if (connection.backend() == Backend::Firebird && transaction.inTransaction() && !schema && !m_explicitRefused
        && execInExplicitTransaction(transaction, values))
        return;
    if (m_readCommittedQuery || m_explicitQuery)
        putBack();
    // Firebird runs a statement in the transaction it was prepared in, and keeps a select's own
    // transaction (a snapshot) open across runs: a select is prepared again for every run so that
    // it sees what others committed since, and any statement is prepared again once the named
    // transaction has been started or ended since it was prepared.
    const bool keptUsable = reuseSnapshot && m_kept && m_query && m_preparedOn == &transaction
        && m_linkGeneration == transaction.m_linkGeneration && m_writeGeneration == connection.writeGeneration()
        && QDateTime::currentMSecsSinceEpoch() - m_preparedAtMs < snapshotReuseMs;
    const bool fresh = select && connection.backend() == Backend::Firebird && !keptUsable && !transaction.inTransaction();
    m_kept = false;
    if (connection.backend() == Backend::PostgreSql && !m_parsed.names().isEmpty()
        && (m_sql.trimmed().startsWith(QStringLiteral("CALL "), Qt::CaseInsensitive)
            || m_sql.trimmed().startsWith(QStringLiteral("DO "), Qt::CaseInsensitive))) {
        // PostgreSQL cannot prepare these: the driver writes each value as an escaped literal, as
        // it does for the values of every prepared statement it executes.
        if (!m_parsed.markersKnown())
            throw std::logic_error(
                programFaultText(QStringLiteral("złożone polecenie CALL lub DO nie może przekazać wartości do PostgreSQL."))
                    .toStdString());
        QStringList literals;
        for (const QVariant& v : values) {
            QSqlField f(QString(), v.metaType());
            f.setValue(v);
            literals << db.driver()->formatValue(f);
        }
        m_query = std::make_unique<QSqlQuery>(db);
        attach(&transaction);
        m_preparedOn = &transaction;
        m_linkGeneration = transaction.m_linkGeneration;
        statementcounters::countPrepare();
        if (!m_query->exec(m_parsed.withLiterals(literals)))
            connection.raise(m_query->lastError(), m_sql, &db);
        return;
    }
    if (m_parsed.names().isEmpty() && !(m_runsAgain && connection.backend() == Backend::Firebird)) {
        // Nothing to bind (DDL among them, which PostgreSQL cannot prepare): run the text as it is.
        m_query = std::make_unique<QSqlQuery>(db);
        attach(&transaction);
        if (connection.backend() == Backend::PostgreSql || m_exactNumbers)
            m_query->setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (connection.backend() == Backend::Firebird && select)
            m_query->setForwardOnly(true);
        m_preparedOn = &transaction;
        m_linkGeneration = transaction.m_linkGeneration;
        statementcounters::countPrepare();
        if (!m_query->exec(m_parsed.text()))
            connection.raise(m_query->lastError(), m_sql, &db);
        return;
    }
    // A PostgreSQL statement outlives the transactions it runs in; the Firebird driver ties a
    // prepared statement to the transaction it was prepared in.
    const bool linkChanged = connection.backend() == Backend::PostgreSql
        ? m_openGeneration != transaction.m_openGeneration
        : m_linkGeneration != transaction.m_linkGeneration;
    const bool reused = !(fresh || !m_query || m_preparedOn != &transaction || linkChanged);
    if (!reused) {
        m_query = std::make_unique<QSqlQuery>(db);
        attach(&transaction);
        if (connection.backend() == Backend::PostgreSql) {
            // The whole result comes to the client at once; amounts come as exact text.
            m_query->setNumericalPrecisionPolicy(QSql::HighPrecision);
        } else if (select) {
            m_query->setForwardOnly(true);
        }
        statementcounters::countPrepare();
        if (!m_query->prepare(m_parsed.text())) {
            const QSqlError e = m_query->lastError();
            m_query.reset();
            connection.raise(e, m_sql, &db);
        }
        m_preparedOn = &transaction;
        m_linkGeneration = transaction.m_linkGeneration;
        m_openGeneration = transaction.m_openGeneration;
        m_writeGeneration = connection.writeGeneration();
        m_preparedAtMs = QDateTime::currentMSecsSinceEpoch();
    }
    bindAll(values);
    if (!(connection.backend() == Backend::Firebird ? firebirdnulls::exec(*m_query) : m_query->exec())) {
        const QSqlError e = m_query->lastError();
        // Firebird's driver keeps the transaction of a failed statement that runs on its own open,
        // with the snapshot it began with: the statement is dropped, so that its next run (the
        // corrected post) begins afresh and sees what others committed meanwhile.
        if (connection.backend() == Backend::Firebird)
            dropQuery();
        if (reused && connection.backend() == Backend::Firebird && firebirdreads::changedSchema(e)) {
            // Prepared before the schema changed under it: prepared again, and run again, once.
            exec(transaction, valueOf, select);
            return;
        }
        connection.raise(e, m_sql, &db);
    }
}

QVariantList Statement::valuesFor(const Connection& connection, const Resolver& valueOf) const
{
    QVariantList values;
    values.reserve(m_parsed.names().size());
    for (int i = 0; i < m_parsed.names().size(); ++i) {
        const QVariant v = valueAt(i, valueOf);
        if (v.metaType().id() == QMetaType::QString)
            if (const auto c = unstorableCharacter(connection.backend(), *static_cast<const QString*>(v.constData())))
                connection.refuseCharacter(*c, m_sql);
        values << (connection.backend() == Backend::PostgreSql ? boundOnPostgreSql(Connection::bindable(v))
                                                               : Connection::bindable(v));
    }
    return values;
}

bool Statement::execReadCommitted(Transaction& transaction, const QVariantList& values)
{
    Connection& connection = transaction.connection();
    QSqlDatabase db = transaction.database();
    // A select not set to read so that such a read cannot serve runs the ordinary way, where its
    // failure, if any, is told.
    const auto refused = [&](const QSqlError& e) {
        dropQuery();
        if (m_readCommitted)
            connection.raise(e, m_sql, &db);
        m_readCommittedRefused = true;
        return false;
    };
    const std::shared_ptr<firebirdreads::ReadTransaction> shared = transaction.readTransaction();
    // A read after a write this desk committed sees it: the snapshot begun before the write ends.
    if (shared)
        firebirdreads::readAtGeneration(*shared, connection.writeGeneration() + g_deskWrites);
    if (!m_readCommittedQuery || m_preparedOn != &transaction || m_openGeneration != transaction.m_openGeneration
        || m_readTransaction != shared.get()) {
        putBack();
        m_readTransaction = shared.get();
        m_query = transaction.takePrepared(false, m_parsed.text(), shared.get());
        if (!m_query) {
            m_query = firebirdreads::readCommittedQuery(db, shared);
            if (!m_query)
                return refused(QSqlError(QString(), QString::fromUtf8(dbtext::notConnected)));
            m_query->setForwardOnly(true);
            statementcounters::countPrepare();
            if (!m_query->prepare(m_parsed.text()))
                return refused(m_query->lastError());
        }
        m_readCommittedQuery = true;
        heldOn(transaction);
    }
    bindAll(values);
    if (!m_query->exec())
        return refused(m_query->lastError());
    return true;
}

bool Statement::execInExplicitTransaction(Transaction& transaction, const QVariantList& values)
{
    Connection& connection = transaction.connection();
    QSqlDatabase db = transaction.database();
    if (!m_explicitQuery || m_preparedOn != &transaction || m_openGeneration != transaction.m_openGeneration
        || m_explicitTransaction != transaction.m_explicitTransaction.get()) {
        putBack();
        m_explicitTransaction = transaction.m_explicitTransaction.get();
        m_query = transaction.takePrepared(true, m_parsed.text(), m_explicitTransaction);
        if (!m_query) {
            m_query = firebirdreads::explicitTransactionQuery(db, transaction.m_explicitTransaction);
            if (!m_query) {
                m_explicitRefused = true;
                return false;
            }
            m_query->setForwardOnly(true);
            statementcounters::countPrepare();
            if (!m_query->prepare(m_parsed.text())) {
                const QSqlError e = m_query->lastError();
                const bool driversOwn = firebirdreads::refusedKind(*m_query);
                dropQuery();
                if (driversOwn) {
                    m_explicitRefused = true;
                    return false;
                }
                connection.raise(e, m_sql, &db);
            }
        }
        m_explicitQuery = true;
        heldOn(transaction);
    }
    bindAll(values);
    if (!m_query->exec()) {
        // As a statement of the driver's: a failed one is prepared anew for its next run.
        const QSqlError e = m_query->lastError();
        dropQuery();
        connection.raise(e, m_sql, &db);
    }
    return true;
}

void Statement::heldOn(Transaction& transaction)
{
    m_preparedOn = &transaction;
    m_linkGeneration = transaction.m_linkGeneration;
    m_openGeneration = transaction.m_openGeneration;
    attach(&transaction);
}

void Statement::bindAll(const QVariantList& values)
{
    if (m_exactNumbers)
        m_query->setNumericalPrecisionPolicy(QSql::HighPrecision);
    for (int i = 0; i < values.size(); ++i)
        m_query->bindValue(i, values[i]);
}

QVariant Statement::valueAt(int position, const Resolver& valueOf) const
{
    const QString& name = m_parsed.names().at(position);
    return name.isEmpty() ? m_parsed.fixedValue(position) : valueOf(name);
}

bool Statement::isDataStatement() const
{
    static const QStringList dml{QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                                 QStringLiteral("MERGE"), QStringLiteral("UPDATE OR INSERT")};
    const QString t = m_sql.trimmed();
    for (const QString& k : dml)
        if (t.startsWith(k, Qt::CaseInsensitive))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Query

Query::Query(Transaction& transaction, const SqlStatement& statement) : m_transaction(transaction)
{
    m_statement = &transaction.oneOff(statement.sql, ParsedSql::composed(statement), m_own);
    try {
        m_statement->exec(transaction, {}, true);
    } catch (...) {
        m_statement->finish();
        transaction.giveBack(*m_statement);
        throw;
    }
}

Query::Query(Transaction& transaction, const QString& sql, const SqlParams& params) : m_transaction(transaction)
{
    m_statement = &transaction.oneOff(sql, ParsedSql(sql, moneyParamsOf(params)), m_own);
    try {
        m_statement->exec(transaction, resolverFor(params), true);
    } catch (...) {
        m_statement->finish();
        transaction.giveBack(*m_statement);
        throw;
    }
}

Query::~Query()
{
    m_statement->finish();
    m_transaction.giveBack(*m_statement);
}

bool Query::next()
{
    return m_statement->next();
}

QVariant Query::value(int column) const
{
    return fromDriverDateTime(m_statement->query().value(column));
}

QVariant Query::value(const QString& column) const
{
    if (!m_columns)
        m_columns = m_statement->query().record();
    const int index = m_columns->indexOf(column);
    if (index < 0) {
        qWarning("Query::value: unknown column '%s'", qPrintable(column));
        return QVariant();
    }
    return fromDriverDateTime(m_statement->query().value(index));
}

QSqlRecord Query::record() const
{
    return m_statement->query().record();
}

// ---------------------------------------------------------------------------------------------
// Connection

namespace {
std::atomic<int> connectionCounter{0};
}

Connection::Connection(QString defaultTransaction) : m_defaultName(std::move(defaultTransaction))
{
    m_prefix = QStringLiteral("vostrin_db%1_").arg(++connectionCounter);
}

Connection::~Connection()
{
    m_transactions.clear();
}

void Connection::open()
{
    if (m_open)
        return;
    m_dialect = Dialect(m_params.backend);
    Transaction& first = defaultTransaction();
    first.openLink();
    for (auto& [name, tr] : m_transactions)
        if (tr.get() != &first)
            tr->waitForFirstUse();
    m_open = true;
}

void Connection::close()
{
    for (auto& [name, tr] : m_transactions)
        tr->closeLink();
    m_open = false;
}

void Connection::forgetPrepared(const Statement* running)
{
    for (auto& [name, tr] : m_transactions)
        tr->forgetPrepared(running);
}

Transaction& Connection::transaction(const QString& name)
{
    auto it = m_transactions.find(name);
    if (it == m_transactions.end()) {
        it = m_transactions.emplace(name, std::make_unique<Transaction>(*this, name)).first;
        if (m_open)
            it->second->waitForFirstUse();
    }
    return *it->second;
}

QVariant Connection::bindable(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toExactString();
    // A reading the office's clock skipped (a day without its midnight among them) is bound as the
    // reading itself, never as the invalid local time Qt makes of it.
    return fromDriverDateTime(value);
}
DbErrorKind Connection::kindOf(const QSqlError& error, const QSqlDatabase* link) const
{
    QSqlDatabase fallback;
    if (!link) {
        const auto it = m_transactions.find(m_defaultName);
        if (it != m_transactions.end())
            fallback = it->second->database();
        link = &fallback;
    }
    // A link that its driver closed by itself while the connection stands: the server dropped it
    // (PostgreSQL's driver lets a broken connection go at once).
    if (m_open && link->isValid() && !link->isOpen())
        return DbErrorKind::ConnectionLost;
    // An error the layer composed itself (no connection, no central schema) has no code to read; a
    // driver that failed without a word is asked about its link like any other.
    if (error.type() == QSqlError::NoError && !error.text().trimmed().isEmpty())
        return DbErrorKind::Other;
    const QString code = error.nativeErrorCode();
    if (m_params.backend == Backend::PostgreSql) {
        if (code.startsWith(QStringLiteral("08")) || code == u"57P01" || code == u"57P02" || code == u"57P03"
            || linkprobe::postgresLinkLost(*link))
            return DbErrorKind::ConnectionLost;
        if (code.startsWith(QStringLiteral("40")) || code == u"55P03")
            return DbErrorKind::Conflict;
        if (code.startsWith(QStringLiteral("23")))
            return DbErrorKind::Constraint;
        if (code.startsWith(QStringLiteral("22")))
            return DbErrorKind::BadValue;
        return DbErrorKind::Other;
    }
    // Firebird: the driver gives the SQLCODE. -902 (and -901) gather the fatal failures, a lost
    // server among them: the attachment's own status codes tell which.
    bool numeric = false;
    const int sqlcode = code.toInt(&numeric);
    if ((!numeric || sqlcode == -902 || sqlcode == -901)
        && (firebirdwaits::takeLinkLost() || linkprobe::firebirdLinkLost(*link)))
        return DbErrorKind::ConnectionLost;
    switch (sqlcode) {
    case -913: // deadlock, update conflicts with a concurrent update
        return DbErrorKind::Conflict;
    case -803: // unique or primary key
    case -530: // foreign key
    case -625: // NOT NULL
    case -297: // CHECK
        return DbErrorKind::Constraint;
    case -802: // arithmetic overflow, string truncation, transliteration
    case -413: // conversion of a value
        return DbErrorKind::BadValue;
    default:
        return DbErrorKind::Other;
    }
}

QString privilegeRefusedText(const QString& code, const QString& serverWords, const QString& statement)
{
    // Firebird: "no permission for INSERT access to TABLE BUFOR_WYDRUKU"; PostgreSQL: "permission
    // denied for table bufor_wydruku", whose operation is the statement's own.
    static const QRegularExpression firebird(QStringLiteral(R"re(no permission for (\w+) access to (\w+) "?([\w$]+)"?)re"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression postgres(QStringLiteral(R"re(permission denied for (\w+) "?([\w$.]+)"?)re"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression firstWord(QStringLiteral(R"(^\s*(\w+))"));
    const bool isFirebird = code == u"-551";
    if (!isFirebird && code != u"42501")
        return {};
    const QRegularExpressionMatch m = (isFirebird ? firebird : postgres).match(serverWords);
    QString operation;
    QString kind;
    QString name;
    if (m.hasMatch()) {
        operation = isFirebird ? m.captured(1) : firstWord.match(statement).captured(1);
        kind = m.captured(isFirebird ? 2 : 1);
        name = m.captured(isFirebird ? 3 : 2);
    }
    static const QHash<QString, QString> operations = {
        {QStringLiteral("SELECT"), QStringLiteral("odczytu danych")},
        {QStringLiteral("INSERT"), QStringLiteral("dopisania danych do")},
        {QStringLiteral("UPDATE"), QStringLiteral("zmiany danych")},
        {QStringLiteral("DELETE"), QStringLiteral("usunięcia danych z")},
        {QStringLiteral("EXECUTE"), QStringLiteral("wykonania")},
        {QStringLiteral("USAGE"), QStringLiteral("użycia")},
        {QStringLiteral("REFERENCES"), QStringLiteral("odwołania do")},
    };
    static const QHash<QString, QString> kinds = {
        {QStringLiteral("TABLE"), QStringLiteral("tabeli")},         {QStringLiteral("RELATION"), QStringLiteral("tabeli")},
        {QStringLiteral("VIEW"), QStringLiteral("widoku")},          {QStringLiteral("COLUMN"), QStringLiteral("kolumny")},
        {QStringLiteral("PROCEDURE"), QStringLiteral("procedury")},  {QStringLiteral("FUNCTION"), QStringLiteral("funkcji")},
        {QStringLiteral("GENERATOR"), QStringLiteral("generatora")}, {QStringLiteral("SEQUENCE"), QStringLiteral("generatora")},
        {QStringLiteral("PACKAGE"), QStringLiteral("pakietu")},      {QStringLiteral("SCHEMA"), QStringLiteral("schematu")},
    };
    const QString noRights = QString::fromUtf8(dbtext::noRights);
    const QString object = kinds.value(kind.toUpper());
    QString action = operations.value(operation.toUpper());
    if (!isFirebird && !object.isEmpty()) {
        // PostgreSQL names the object only: a routine is run, a sequence or schema used, and a
        // table reached by the statement's own operation (or by one that starts otherwise, WITH).
        const QString upper = kind.toUpper();
        if (upper == u"FUNCTION" || upper == u"PROCEDURE")
            action = operations.value(QStringLiteral("EXECUTE"));
        else if (upper == u"SEQUENCE" || upper == u"SCHEMA")
            action = operations.value(QStringLiteral("USAGE"));
        else if (action.isEmpty())
            action = QStringLiteral("dostępu do");
    }
    if (action.isEmpty() || object.isEmpty())
        return serverWords.trimmed().isEmpty() ? noRights : noRights + u'\n' + serverWords.trimmed();
    return noRights + u'\n' + QStringLiteral("Odmówiono %1 %2 %3.").arg(action, object, name);
}

void Connection::raise(const QSqlError& error, const QString& statement, const QSqlDatabase* link) const
{
    DbErrorInfo info;
    info.ibMessage = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    const QString code = error.nativeErrorCode();
    if (!code.isEmpty())
        info.sqlMessage = (m_params.backend == Backend::PostgreSql ? QStringLiteral("SQLSTATE ")
                                                                    : QStringLiteral("SQLCODE "))
            + code;
    info.statement = statement;
    info.kind = kindOf(error, link);
    // A wait for another desk's row that ran out: PostgreSQL says so by its code; Firebird's
    // driver keeps only the words, and the client call noted it (FirebirdWaits).
    const bool timedOut = m_params.backend == Backend::PostgreSql ? code == u"55P03" : firebirdwaits::takeLockTimeout();
    if (timedOut && info.kind != DbErrorKind::ConnectionLost) {
        info.kind = DbErrorKind::Conflict;
        info.lockTimeout = true;
    }
    // The user reads Polish: the kind's text, the server's own words (when it said any) on the next line.
    const auto withServerWords = [&info](const char* text) {
        const QString polish = QString::fromUtf8(text);
        return info.ibMessage.trimmed().isEmpty() ? polish : polish + u'\n' + info.ibMessage.trimmed();
    };
    switch (info.kind) {
    case DbErrorKind::ConnectionLost:
        info.message = QString::fromUtf8(dbtext::connectionLost);
        break;
    case DbErrorKind::Conflict:
        info.message = QString::fromUtf8(info.lockTimeout ? dbtext::lockTimeout : dbtext::conflict);
        break;
    case DbErrorKind::Constraint:
        info.message = (code == u"23505" || code == u"-803") ? QString::fromUtf8(dbtext::duplicate)
                                                               : withServerWords(dbtext::constraint);
        break;
    case DbErrorKind::BadValue:
        if (code == u"22021" || code == u"22P05")
            info.message = QString::fromUtf8(dbtext::outsideCharset);
        else if (code == u"22001"
                 || (code == u"-802" && info.ibMessage.contains(QLatin1String("string right truncation"), Qt::CaseInsensitive)))
            // Firebird's -802 gathers a text too long, a number out of range and a failed
            // transliteration: only the first is told as a text too long.
            info.message = QString::fromUtf8(dbtext::tooLong);
        else
            info.message = withServerWords(dbtext::badValue);
        break;
    case DbErrorKind::Other:
        // A text of the layer's own is Polish already.
        if (error.type() == QSqlError::NoError && !info.ibMessage.trimmed().isEmpty())
            info.message = info.ibMessage;
        else if (const QString refusedRight = privilegeRefusedText(code, info.ibMessage, statement); !refusedRight.isEmpty())
            info.message = refusedRight;
        else
            info.message = withServerWords(dbtext::refused);
        break;
    }
    if (m_errorHook)
        m_errorHook(info);
    throw DbError(info);
}

void Connection::refuseCharacter(char32_t character, const QString& statement, const QString& column) const
{
    DbErrorInfo info;
    info.kind = DbErrorKind::BadValue;
    info.message = unstorableCharacterText(character, column);
    info.statement = statement;
    info.refusedCharacter = character;
    refuse(info);
}

void Connection::refuseValue(const QString& message) const
{
    DbErrorInfo info;
    info.kind = DbErrorKind::BadValue;
    info.message = message;
    refuse(info);
}

void Connection::refuse(DbErrorInfo& info) const
{
    if (m_errorHook)
        m_errorHook(info);
    throw DbError(info);
}

// ---------------------------------------------------------------------------------------------
// Texts a database cannot store

std::optional<char32_t> characterOutsideWindows1250(QStringView text)
{
    const qsizetype zero = text.indexOf(QChar(0));
    const qsizetype outside = textcodec::firstOutsideWindows1250(zero < 0 ? text : text.left(zero));
    if (outside >= 0)
        return text.mid(outside, 2).toUcs4().value(0);
    if (zero >= 0)
        return U'\0';
    return std::nullopt;
}

std::optional<char32_t> unstorableCharacter(Backend backend, QStringView text)
{
    if (backend == Backend::Firebird)
        return characterOutsideWindows1250(text);
    if (text.contains(QChar(0)))
        return U'\0';
    return std::nullopt;
}

QString describeCharacter(char32_t c)
{
    const QString code = QStringLiteral("U+%1").arg(QString::number(uint(c), 16).toUpper(), 4, QLatin1Char('0'));
    if (c == 0)
        return QStringLiteral("NUL (U+0000)");
    if (QChar::category(c) == QChar::Other_Control || QChar::category(c) == QChar::Other_Format)
        return code;
    return QStringLiteral("„") + QString::fromUcs4(&c, 1) + QStringLiteral("” (") + code + u')';
}

namespace {

QString characterRefusal(char32_t c)
{
    if (c == 0)
        return QStringLiteral("zawiera znak ") + describeCharacter(c);
    return QStringLiteral("zawiera znak ") + describeCharacter(c) + QStringLiteral(" spoza polskiego zestawu znaków (Windows-1250)");
}

} // namespace

QString textRefusal(QStringView text, bool windows1250, int length)
{
    if (const auto c = windows1250 ? characterOutsideWindows1250(text) : unstorableCharacter(Backend::PostgreSql, text))
        return characterRefusal(*c);
    if (length > 0 && text.size() > length)
        return QStringLiteral("ma %1 znaków, a pole mieści najwyżej %2").arg(text.size()).arg(length);
    return {};
}

QString unstorableCharacterText(char32_t character, const QString& column)
{
    const QString where = column.isEmpty() ? QString() : QStringLiteral(" w kolumnie ") + column;
    return QStringLiteral("Tekst") + where + u' ' + characterRefusal(character)
        + QStringLiteral(", którego baza danych nie przyjmuje. Usuń go i spróbuj ponownie.");
}

} // namespace platform
