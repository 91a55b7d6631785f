#pragma once

#include "platform/DbError.h"
#include "platform/DbSql.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSqlError;
class QSqlRecord;
class QSqlQuery;

namespace platform {

// How long a statement of this process waits for a row that another desk's transaction holds, in
// seconds, before it fails with DbError::lockTimedOut(): the default, and the bound of the links
// and transactions begun from now on (Firebird: the lock time-out of every transaction begun with
// the default parameters; PostgreSQL: the session's lock_timeout). At least 2 seconds.
constexpr int DefaultLockTimeoutSeconds = 10;
void setLockTimeoutSeconds(int seconds);
int lockTimeoutSeconds();

// While it lives, the Firebird transactions this thread begins (and the statements that run on
// their own) wait for a row another desk holds at most half the bound, at least a second, and a
// wait of theirs that ran out is told as one. A write whose statement may wait twice for one held
// row (a reference check of the row, then a trigger's update of it) is so told within the bound.
// At a bound of a second the server may end a wait at once, so an update conflict is then told as
// a wait as well.
class HalfLockWaits {
public:
    HalfLockWaits();
    ~HalfLockWaits();
    HalfLockWaits(const HalfLockWaits&) = delete;
    HalfLockWaits& operator=(const HalfLockWaits&) = delete;

private:
    int m_previous;
};

// How to reach a database. Build it from the parameter list the program composes
// ("lc_ctype=WIN1250", "user_name=...", "password=...", "sql_role_name=...") or set the fields.
struct ConnectionParams {
    Backend backend = Backend::Firebird;
    // Firebird: a bare path opens the file with the embedded engine; "host:path" or
    // "host/port:path" reaches a server. PostgreSQL: "host[:port]/dbname".
    QString databaseName;
    QString userName;
    QString password;
    QString role;                   // sql_role_name
    QString lcCtype = QStringLiteral("WIN1250");

    // Reads "name=value" items; unknown names are ignored, names match without regard to case.
    void setParams(const QStringList& items);
    // Reads the central connect string "login/password@database" (the password may hold '/',
    // the database part "host[:port]/dbname"); the back end becomes PostgreSQL.
    void setConnectString(const QString& connectString);
};

class Connection;
class Statement;

namespace firebirdreads {
class ReadTransaction;
class ExplicitTransaction;
}

// One named transaction (ibTrans, ibTransInsert, ...): a Qt SQL connection of its own to the same
// database. Without an explicit start() every statement commits by itself; start() opens a
// transaction that commit() or rollback() ends. The "retaining" forms end it the same way:
// datasets keep the rows they have fetched and their current row either way.
//
// A desk may reach the server over a slow link, where every message costs a round trip: the link
// keeps what it has prepared. A one-off statement (exec, queryValue, Query) is prepared once per
// text and run again as prepared; on Firebird a select run outside a transaction begun explicitly
// reads in the link's read-only snapshot, so that it begins no transaction of its own and all its
// rows come from one committed moment. The snapshot serves the reads of one action of the clerk: it
// ends when the clerk begins the next (platform::beginUserAction()), when the event loop waits, and
// before a read once the desk has written since it began (Connection::writeGeneration()).
class Transaction {
public:
    Transaction(Connection& connection, QString name);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    const QString& name() const { return m_name; }
    Connection& connection() const { return m_connection; }
    // The link's Qt SQL connection. A link of an open connection that has not served yet opens
    // here, at its first use; one that cannot open then is a connection lost (see Connection::open()).
    QSqlDatabase database() const;
    // Opens the link now, when its connection is open and the link waits for its first use: for a
    // link that should be ready before the work that first needs it.
    void openNow();

    bool inTransaction() const { return m_active; }
    void start();
    void commit();
    void rollback();
    // Rolls back after a failure that the caller goes on to report: a rollback that fails as well
    // (the connection is gone, and the server has undone the transaction) raises nothing more.
    void rollbackAfterFailure() noexcept;
    void commitRetaining() { commit(); }
    void rollbackRetaining() { rollback(); }

    // Runs a statement with ":NAME" placeholders, its values bound by name; returns the number of
    // rows it affected. Amounts given as Money are bound as exact text. Without values the text
    // runs exactly as written (DDL, procedure bodies).
    int exec(const QString& sql, const SqlParams& params = {});
    // Runs a composed statement with its own values; returns the number of rows it affected.
    int exec(const SqlStatement& statement);
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant queryValue(const QString& sql, const SqlParams& params = {});
    QVariant queryValue(const SqlStatement& statement);
    // The first column of the first row as an exact amount (no row or NULL gives no value).
    std::optional<Money> queryMoney(const QString& sql, const SqlParams& params = {});
    // The next value of a generator or sequence.
    qint64 nextValue(const QString& generator);

private:
    friend class Connection;
    // Opens the link; a PostgreSQL link waits for a held row at most `lockTimeout` seconds.
    void openLink(int lockTimeout = lockTimeoutSeconds());
    void closeLink();
    // The connection has opened without this link: it opens at its first use.
    void waitForFirstUse();
    void end(bool commit);
    int execStatement(Statement& statement);
    QVariant firstValue(Statement& statement);
    // A one-off statement of the text, kept prepared by the link (or, while the kept one is in use,
    // one of the caller's own in `own`); giveBack() when done with it.
    Statement& oneOff(const QString& sql, ParsedSql parsed, std::unique_ptr<Statement>& own);
    void giveBack(Statement& statement);
    // Lets the prepared statements go that no cursor reads now (before DDL changes what they name).
    void forgetPrepared(const Statement* running);
    // The link's shared read transaction (Firebird), made on first use.
    std::shared_ptr<firebirdreads::ReadTransaction> readTransaction();
    // Firebird statements prepared on the link that no statement holds now, by text: one that reads
    // in the shared read transaction, or one run in the explicit transaction (`owner` is that
    // transaction), taken by the next statement of the same text so that it is not prepared again.
    void keepPrepared(bool inExplicit, const QString& text, std::unique_ptr<QSqlQuery> query, const void* owner);
    std::unique_ptr<QSqlQuery> takePrepared(bool inExplicit, const QString& text, const void* owner);

    Connection& m_connection;
    QString m_name;
    QString m_qtName;
    bool m_active = false;
    // The connection is open and this link opens at its first use, with the lock time-out the
    // connection had when it opened.
    bool m_linkWaits = false;
    int m_waitingLockTimeout = 0;
    int m_linkGeneration = 0; // changes whenever the link or its explicit transaction changes
    int m_openGeneration = 0; // changes whenever the link opens or closes
    std::map<QString, std::unique_ptr<Statement>> m_oneOffs;
    std::shared_ptr<firebirdreads::ReadTransaction> m_readTransaction;
    // Firebird: the transaction begun explicitly, as the statements kept prepared on the link run in
    // it (known from the first start on the link's opening).
    std::shared_ptr<firebirdreads::ExplicitTransaction> m_explicitTransaction;
    struct KeptQuery {
        std::unique_ptr<QSqlQuery> query;
        const void* owner = nullptr;
    };
    std::map<std::pair<bool, QString>, KeptQuery> m_keptQueries;
    // The statements run on the link: their results are let go before the link closes, and the
    // kept reads' own transactions end.
    QSet<Statement*> m_statements;
    friend class Statement;
    friend class Query;
};

// A database connection with its named transactions. The first transaction named (by default
// the one given to the constructor) is the default one, used by statements that name none.
//
// Every error the database reports passes setErrorHook()'s function and is then thrown as
// DbError; the hook may rewrite the texts first (to keep secrets out of them, or to say in Polish
// what happened). Statements of datasets that change the cursor call setBusyHook()'s function with true
// before and false after.
class Connection {
public:
    explicit Connection(QString defaultTransaction = QStringLiteral("ibTrans"));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ConnectionParams& params() { return m_params; }
    const ConnectionParams& params() const { return m_params; }
    const Dialect& dialect() const { return m_dialect; }
    Backend backend() const { return m_params.backend; }

    // Opens the default transaction's link; throws DbError (after the hook) when the database
    // cannot be reached, with a message that names it. Every other named transaction's link opens
    // when it is first used (over a slow link each opening costs several round trips), with the
    // settings it would have had now; a link that cannot open then means the connection is lost.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // The named transaction, made on first use (and opened when the connection is open).
    Transaction& transaction(const QString& name);
    Transaction& defaultTransaction() { return transaction(m_defaultName); }

    // Shortcuts on the default transaction.
    int exec(const QString& sql, const SqlParams& params = {}) { return defaultTransaction().exec(sql, params); }
    int exec(const SqlStatement& statement) { return defaultTransaction().exec(statement); }
    QVariant queryValue(const QString& sql, const SqlParams& params = {})
    {
        return defaultTransaction().queryValue(sql, params);
    }
    QVariant queryValue(const SqlStatement& statement) { return defaultTransaction().queryValue(statement); }

    using ErrorHook = std::function<void(DbErrorInfo&)>;
    using BusyHook = std::function<void(bool busy)>;
    void setErrorHook(ErrorHook hook) { m_errorHook = std::move(hook); }
    void setBusyHook(BusyHook hook) { m_busyHook = std::move(hook); }
    void setBusy(bool busy) const
    {
        if (m_busyHook)
            m_busyHook(busy);
    }

    // Passes a Qt SQL error through the error hook and throws it as DbError. `link` is the Qt SQL
    // connection the statement ran on (else the default transaction's): a code that does not tell a
    // refusal from a lost server is settled by asking it.
    [[noreturn]] void raise(const QSqlError& error, const QString& statement = {}, const QSqlDatabase* link = nullptr) const;
    // Refuses a value of the statement that holds a character the database cannot store (see
    // unstorableCharacter), before anything is sent: a DbError of kind BadValue that names the
    // character (and the column, when given), through the error hook like the database's own.
    [[noreturn]] void refuseCharacter(char32_t character, const QString& statement = {}, const QString& column = {}) const;
    // Refuses a value before anything is sent (a text that is no number for a numeric field): a
    // DbError of kind BadValue with `message`, through the error hook like the database's own.
    [[noreturn]] void refuseValue(const QString& message) const;
    // The kind of a Qt SQL error of this connection's back end (see raise()).
    DbErrorKind kindOf(const QSqlError& error, const QSqlDatabase* link = nullptr) const;
    // Converts a value for binding: Money becomes its exact text; a date-time the office's clock
    // skipped is held as that reading (LocalClock.h); others pass unchanged.
    static QVariant bindable(const QVariant& value);
    // Changes whenever a statement that may write runs, or a transaction ends, on any of the
    // named transactions: a kept snapshot older than the last change is not reused.
    quint64 writeGeneration() const { return m_writeGeneration; }
    void noteWrite() { ++m_writeGeneration; }
    // Lets every prepared statement of the links go that no cursor reads now: a statement that
    // changes the schema runs after it, so that nothing prepared before names what it changes.
    void forgetPrepared(const Statement* running = nullptr);

private:
    friend class Transaction;
    // Passes a refusal of the layer's own through the error hook and throws it.
    [[noreturn]] void refuse(DbErrorInfo& info) const;

    ConnectionParams m_params;
    Dialect m_dialect{Backend::Firebird};
    QString m_defaultName;
    QString m_prefix;
    std::map<QString, std::unique_ptr<Transaction>> m_transactions;
    bool m_open = false;
    ErrorHook m_errorHook;
    BusyHook m_busyHook;
    quint64 m_writeGeneration = 0;
};

// The first character of the text that a text value cannot carry into a database of the back end: a
// NUL on both (no text column keeps one, and PostgreSQL's driver would cut the value at it), and on
// Firebird, whose databases hold Windows-1250, a character outside that set.
std::optional<char32_t> unstorableCharacter(Backend backend, QStringView text);
// The first character of the text that a Windows-1250 column cannot take (a NUL among them).
std::optional<char32_t> characterOutsideWindows1250(QStringView text);
// What is wrong with a text that a column of `length` characters (0: any) of a Windows-1250 or any
// other text set cannot take, as the second half of a sentence: "zawiera znak „😀” (U+1F600) spoza
// polskiego zestawu znaków (Windows-1250)", "zawiera znak NUL (U+0000)", "ma 2100 znaków, a pole
// mieści najwyżej 2000"; empty when the column takes it.
QString textRefusal(QStringView text, bool windows1250, int length = 0);
// A character as the user can tell it: "„😀” (U+1F600)"; a control character by its code alone,
// "U+0098", and NUL as "NUL (U+0000)".
QString describeCharacter(char32_t character);
// The user's message for a value refused for its character, naming it (and the column, when given).
QString unstorableCharacterText(char32_t character, const QString& column = {});

// A statement prepared once on one transaction and executed again with new values: each run binds
// every placeholder through the resolver (name upper-cased, without ':'), so that no value is ever
// pasted into the text. Placeholders the resolver names as amounts are bound as exact text.
class Statement {
public:
    using Resolver = std::function<QVariant(const QString& name)>;
    using MoneyTest = std::function<bool(const QString& name)>;
    Statement();
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Sets the text; the statement is prepared again on its next run unless the text sent to the
    // server stays the same. A verbatim text is run as it is, its ":NAME" left alone (procedure
    // bodies in DDL).
    void setSql(const QString& sql, MoneyTest isMoney = {}, bool verbatim = false);
    // Sets a composed statement, or a declared one already read; its own values are bound as they
    // are, named positions through the resolver.
    void setStatement(const SqlStatement& statement) { setParsed(statement.sql, ParsedSql::composed(statement)); }
    void setParsed(const QString& sql, ParsedSql parsed);
    // A select that must read committed rows: on Firebird, outside a transaction begun explicitly,
    // it is prepared once and runs in the link's read-only snapshot (see Transaction), so that a run
    // pays no prepare and sees one committed moment no older than the clerk's action. Every select
    // does so where it can (not one that takes a generator's value or locks rows); one set here
    // never falls back to a transaction of its own, and its failures are told.
    void setKeptReadCommitted(bool on);
    bool keptReadCommitted() const { return m_readCommitted; }
    // Scaled numbers (NUMERIC, DECIMAL) are read as their exact decimal text, not through a double:
    // a dataset's amounts to their last grosz. PostgreSQL's are always read so.
    void setExactNumbers(bool on) { m_exactNumbers = on; }
    const QString& sql() const { return m_sql; }
    bool isEmpty() const { return m_sql.isEmpty(); }
    // A text without values is run as it is, prepared anew each time; a statement run again and
    // again in one Firebird transaction says so here, and stays prepared like one with values.
    void setRunsAgain(bool again) { m_runsAgain = again; }
    const ParsedSql& parsed() const { return m_parsed; }
    // Runs on the transaction; a select is left positioned before its first row.
    //
    // A Firebird select outside a transaction begun explicitly reads in the link's read-only
    // snapshot (see setKeptReadCommitted). One that cannot is prepared anew for each run, so
    // that it reads a fresh snapshot (the driver runs a prepared select in the transaction it was
    // prepared in); with reuseSnapshot such a select kept by finish(true) runs again as prepared
    // while its snapshot is younger than snapshotReuseMs and nothing was written through the
    // connection since: the re-reads of a detail while its master scrolls.
    void exec(Transaction& transaction, const Resolver& valueOf, bool select, bool reuseSnapshot = false);
    static constexpr int snapshotReuseMs = 1000;
    QSqlQuery& query() { return *m_query; }
    const QSqlQuery& query() const { return *m_query; }
    // Moves a select to its next row; false at the end of the rows. A failure while reading them
    // (the server gone in the middle of a fetch) is not the end: it goes through the connection's
    // error path and is thrown as DbError.
    bool next();
    // True for INSERT, UPDATE, DELETE and the like (whose affected rows can be counted).
    bool isDataStatement() const;
    // Ends the run: a select's cursor is closed and, on Firebird, its own transaction ended;
    // keepPrepared keeps a Firebird select prepared, with its snapshot, for a reuse (see exec).
    void finish(bool keepPrepared = false);
    // Drops a select kept prepared, ending its transaction.
    void release();
    bool keepsSnapshot() const { return m_kept; }

private:
    // The value of a placeholder: the statement's own, or the resolver's for a named one.
    QVariant valueAt(int position, const Resolver& valueOf) const;
    // Drops the prepared query (and the snapshot its open cursor holds).
    void dropQuery();
    // Lets the prepared query go: one kept prepared on its link goes back to the link, for the next
    // statement of its text; any other is dropped.
    void putBack();
    // Runs a select kept prepared in the link's read-only snapshot (see
    // setKeptReadCommitted); false, with nothing raised, when such a read cannot serve a select not
    // set to read so (the caller then runs it the ordinary way).
    bool execReadCommitted(Transaction& transaction, const QVariantList& values);
    // Runs a statement in the link's Firebird transaction begun explicitly, prepared once for the
    // link whatever transaction it runs in; false, with nothing raised, when the driver must run it
    // (a statement of a kind the layer leaves to the driver).
    bool execInExplicitTransaction(Transaction& transaction, const QVariantList& values);
    // The values to bind, in order; a text the database cannot store is refused here, before
    // anything is sent.
    QVariantList valuesFor(const Connection& connection, const Resolver& valueOf) const;

    // Notes the transaction whose link the query runs on (none: no longer on any).
    void attach(Transaction* transaction);
    // Notes that the query was prepared (or taken) on the transaction's link as it is now.
    void heldOn(Transaction& transaction);
    void bindAll(const QVariantList& values);
    friend class Transaction;

    QString m_sql;
    ParsedSql m_parsed;
    std::unique_ptr<QSqlQuery> m_query;
    Transaction* m_attached = nullptr;
    Transaction* m_preparedOn = nullptr;
    int m_linkGeneration = -1;
    int m_openGeneration = -1;
    quint64 m_writeGeneration = 0;
    qint64 m_preparedAtMs = 0;
    bool m_kept = false;
    bool m_readCommitted = false;
    bool m_exactNumbers = false;
    bool m_readCommittedQuery = false; // m_query reads in the link's read-only snapshot
    const firebirdreads::ReadTransaction* m_readTransaction = nullptr; // the link's, when m_query was made
    bool m_explicitQuery = false;   // m_query runs in the link's explicit transaction, whichever is open
    const firebirdreads::ExplicitTransaction* m_explicitTransaction = nullptr; // the link's, when m_query was made
    bool m_explicitRefused = false; // the driver runs this text in an explicit transaction
    bool m_runsAgain = false;
    bool m_readCommittedRefused = false; // a run of this text in the snapshot failed: not tried again
    bool m_lent = false;                 // a one-off kept by its link, in use
};

// A one-off read of a composed statement: it runs on the transaction at once, through the
// connection's error path, and its rows are walked with next() and value().
//
//     for (platform::Query rows(transaction, statement); rows.next();)
//         names.append(rows.value(0).toString());
class Query {
public:
    Query(Transaction& transaction, const SqlStatement& statement);
    // A declared text with ":NAME" placeholders and their values.
    Query(Transaction& transaction, const QString& sql, const SqlParams& params);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool next();
    QVariant value(int column) const;
    QVariant value(const QString& column) const;
    // The current row with its column names.
    QSqlRecord record() const;

private:
    Transaction& m_transaction;
    std::unique_ptr<Statement> m_own;
    Statement* m_statement = nullptr;
    // The columns, read once: the Firebird driver asks the system tables about every scaled
    // column each time it describes a row, which a lookup by name per value would repeat.
    mutable std::optional<QSqlRecord> m_columns;
};

// Holds the busy hook on for as long as it lives (when `active`).
class BusyScope {
public:
    BusyScope(const Connection& connection, bool active) : m_connection(connection), m_active(active)
    {
        if (m_active)
            m_connection.setBusy(true);
    }
    ~BusyScope()
    {
        if (m_active)
            m_connection.setBusy(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    const Connection& m_connection;
    bool m_active;
};

} // namespace platform
