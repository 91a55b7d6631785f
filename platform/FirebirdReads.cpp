#include "platform/FirebirdReads.h"

#include "platform/LocalClock.h"
#include "platform/NullValues.h"
#include "platform/StatementCounters.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::firebirdreads {

namespace {

// The dates of the wire format count days from this one; times count ten-thousandths of a second.
const QDate BaseDate(1858, 11, 17);

// Column or parameter descriptions with their value buffers.
class Descriptors {
public:
    Descriptors() { resize(8); }
    ~Descriptors()
    {
        freeBuffers();
        std::free(m_da);
    }
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;

    XSQLDA* da() { return m_da; }
    const XSQLDA* da() const { return m_da; }
    int count() const { return m_da->sqld; }
    XSQLVAR& at(int i) { return m_da->sqlvar[i]; }
    const XSQLVAR& at(int i) const { return m_da->sqlvar[i]; }
    bool fits() const { return m_da->sqld <= m_da->sqln; }

    void resize(int n)
    {
        freeBuffers();
        std::free(m_da);
        m_da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
        m_da->version = SQLDA_VERSION1;
        m_da->sqln = short(n);
    }
    // Gives every described variable a buffer and a null indicator (input variables are all made
    // nullable, so that a null value can be sent to any of them).
    void allocate()
    {
        freeBuffers();
        for (int i = 0; i < count(); ++i) {
            XSQLVAR& v = at(i);
            v.sqltype |= 1;
            const int size = (v.sqltype & ~1) == SQL_VARYING ? v.sqllen + int(sizeof(short)) : std::max<int>(v.sqllen, 8);
            v.sqldata = static_cast<ISC_SCHAR*>(std::calloc(1, size_t(size)));
            v.sqlind = static_cast<ISC_SHORT*>(std::calloc(1, sizeof(ISC_SHORT)));
        }
        m_allocated = count();
    }

private:
    void freeBuffers()
    {
        if (!m_da)
            return;
        for (int i = 0; i < m_allocated; ++i) {
            std::free(m_da->sqlvar[i].sqldata);
            std::free(m_da->sqlvar[i].sqlind);
            m_da->sqlvar[i].sqldata = nullptr;
            m_da->sqlvar[i].sqlind = nullptr;
        }
        m_allocated = 0;
    }

    XSQLDA* m_da = nullptr;
    int m_allocated = 0;
};

QMetaType::Type typeOf(const XSQLVAR& v)
{
    const bool scaled = v.sqlscale < 0;
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
    case SQL_TEXT:
        return QMetaType::QString;
    case SQL_SHORT:
    case SQL_LONG:
        return scaled ? QMetaType::Double : QMetaType::Int;
    case SQL_INT64:
        return scaled ? QMetaType::Double : QMetaType::LongLong;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType::Double;
    case SQL_TIMESTAMP:
        return QMetaType::QDateTime;
    case SQL_TYPE_TIME:
        return QMetaType::QTime;
    case SQL_TYPE_DATE:
        return QMetaType::QDate;
    case SQL_BLOB:
        return QMetaType::QByteArray;
    case SQL_BOOLEAN:
        return QMetaType::Bool;
    default:
        return QMetaType::UnknownType;
    }
}

bool hasError(const ISC_STATUS* status)
{
    return status[0] == 1 && status[1] > 0;
}

// The status vector's error as the driver words it: the server's words and its SQLCODE.
QSqlError errorOf(const ISC_STATUS* status, const char* what, QSqlError::ErrorType type)
{
    const ISC_LONG sqlcode = isc_sqlcode(status);
    QString message;
    char buffer[512];
    const ISC_STATUS* vector = status;
    while (fb_interpret(buffer, sizeof(buffer), &vector)) {
        if (!message.isEmpty())
            message += QStringLiteral(" - ");
        message += QString::fromUtf8(buffer);
    }
    return QSqlError(QCoreApplication::translate("QIBaseResult", what), message, type,
                     sqlcode != -1 ? QString::number(sqlcode) : QString());
}

// Whether the error is a wait for another transaction's lock that ended, or an update that met
// another transaction's change: the update can be tried again.
bool isLockConflict(const ISC_STATUS* status)
{
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        if (*p == isc_arg_gds
            && (p[1] == isc_lock_timeout || p[1] == isc_lock_conflict || p[1] == isc_update_conflict || p[1] == isc_deadlock))
            return true;
        p += *p == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// The attachment of an open Firebird link, or 0.
isc_db_handle attachmentOf(const QSqlDatabase& link)
{
    if (!link.isValid() || !link.isOpen() || !link.driver() || link.driverName() != QStringLiteral("QIBASE"))
        return 0;
    const QVariant handle = link.driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(isc_db_handle)))
        return 0;
    return *static_cast<const isc_db_handle*>(handle.constData());
}

} // namespace

namespace {

class ClientResult;

// One read-only snapshot of the database, ended when the last one holding it lets it go: the link's
// read transaction while it serves, and every cursor read in it while the cursor is open.
struct Snapshot {
    Snapshot() = default;
    ~Snapshot()
    {
        if (!handle)
            return;
        // It only read: a commit that fails (the link gone) loses nothing, and the handle is let go.
        ISC_STATUS_ARRAY status{};
        isc_commit_transaction(status, &handle);
        if (hasError(status)) {
            ISC_STATUS_ARRAY ignored;
            isc_rollback_transaction(ignored, &handle);
        }
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    isc_tr_handle handle = 0;
};

} // namespace

class ReadTransaction {
public:
    explicit ReadTransaction(isc_db_handle attachment);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

    // The snapshot the next read runs in, begun now when none runs; none, with `status` set, when
    // the server refused to begin it.
    std::shared_ptr<Snapshot> snapshot(ISC_STATUS* status);
    // Ends the snapshot: each cursor open in it is read to its end first.
    void end();

    isc_db_handle attachment;
    std::shared_ptr<Snapshot> current;
    quint64 generation = 0;             // the caller's mark of the moment the snapshot began
    std::vector<ClientResult*> results; // the queries reading in it
    Qt::HANDLE thread;
};

class ExplicitTransaction {
public:
    ExplicitTransaction(isc_db_handle attachment, isc_tr_handle* handle) : attachment(attachment), handle(handle) {}

    isc_db_handle attachment;
    isc_tr_handle* handle; // where the driver keeps it: 0 while none is open
};

namespace {

// The marker of a prepare refused for the kind of its statement (see refusedKind).
const char RefusedKind[] = "A statement of this kind is run by the driver";

// A statement on the client library, prepared once on a link's attachment: a select that reads in
// the link's read-only snapshot or in a read-only, read-committed transaction of its own, or a statement
// run in whatever transaction the link's driver has begun explicitly when it runs.
class ClientResult final : public QSqlResult {
public:
    ClientResult(const QSqlDriver* driver, isc_db_handle attachment, std::shared_ptr<ReadTransaction> shared)
        : QSqlResult(driver), m_attachment(attachment), m_shared(std::move(shared))
    {
        if (m_shared)
            m_shared->results.push_back(this);
    }

    ClientResult(const QSqlDriver* driver, std::shared_ptr<ExplicitTransaction> explicitTransaction)
        : QSqlResult(driver), m_attachment(explicitTransaction->attachment), m_explicit(std::move(explicitTransaction))
    {
    }

    ~ClientResult() override
    {
        dropStatement();
        if (m_transaction)
            isc_commit_transaction(m_status, &m_transaction);
        if (m_shared)
            std::erase(m_shared->results, this);
    }

    // The link's read snapshot ends: a cursor open in it reads its rows to the end now.
    void snapshotEnding(const Snapshot* snapshot)
    {
        if (m_cursorOpen && m_cursorSnapshot.get() == snapshot)
            readToEnd();
    }

    // The transaction the statement ran in is about to end, and its cursor with it: the cursor is
    // closed now, and a later fetch from it fails as one from a cursor the server closed would.
    void transactionEnding()
    {
        if (!m_cursorOpen)
            return;
        closeCursor();
        m_cursorEnded = true;
    }

protected:
    QVariant data(int i) override { return i >= 0 && i < int(m_row.size()) ? m_row[size_t(i)] : QVariant(); }
    bool isNull(int i) override { return data(i).isNull(); }
    bool reset(const QString& sql) override { return prepare(sql) && exec(); }
    bool fetch(int i) override { return i == at() + 1 && fetchNext(); }
    bool fetchFirst() override { return at() == QSql::BeforeFirstRow && fetchNext(); }
    bool fetchLast() override { return false; }
    bool fetchPrevious() override { return false; }
    int size() override { return -1; }
    QVariant handle() const override { return QVariant::fromValue<quintptr>(m_statement); }

    // The rows the last run changed (or read, for a select), as the driver counts them: a procedure
    // (a statement returning a row among them) counts every row it inserted, updated or deleted.
    int numRowsAffected() override
    {
        if (!m_statement)
            return -1;
        char counted = 0;
        switch (m_type) {
        case isc_info_sql_stmt_select:
            counted = isc_info_req_select_count;
            break;
        case isc_info_sql_stmt_update:
            counted = isc_info_req_update_count;
            break;
        case isc_info_sql_stmt_delete:
            counted = isc_info_req_delete_count;
            break;
        case isc_info_sql_stmt_insert:
            counted = isc_info_req_insert_count;
            break;
        case isc_info_sql_stmt_exec_procedure:
            break;
        default:
            return -1;
        }
        const char items[] = {isc_info_sql_records};
        char answer[64] = {};
        isc_dsql_sql_info(m_status, &m_statement, short(sizeof(items)), items, short(sizeof(answer)), answer);
        if (failed("Could not get statement info", QSqlError::StatementError) || answer[0] != isc_info_sql_records)
            return -1;
        int result = -1;
        for (const char* p = answer + 3; p < answer + sizeof(answer) - 3 && *p != isc_info_end;) {
            const char item = *p++;
            const short length = short(isc_vax_integer(p, 2));
            p += 2;
            if (length < 0 || p + length > answer + sizeof(answer))
                break;
            const int value = int(isc_vax_integer(p, length));
            p += length;
            if (counted == 0) {
                if (item == isc_info_req_insert_count || item == isc_info_req_update_count
                    || item == isc_info_req_delete_count)
                    result = std::max(result, 0) + value;
            } else if (item == counted) {
                return value;
            }
        }
        return result;
    }

    bool prepare(const QString& sql) override
    {
        m_text = sql;
        m_justPrepared = true;
        setActive(false);
        setAt(QSql::BeforeFirstRow);
        dropStatement();
        if (m_explicit && !transaction()) {
            setLastError(QSqlError(QString::fromLatin1(RefusedKind), QString(), QSqlError::StatementError));
            return false;
        }
        // A read in the link's snapshot is prepared in it (begun now when none runs).
        std::shared_ptr<Snapshot> snapshot;
        if (m_shared && !(snapshot = m_shared->snapshot(m_status))) {
            failed("Could not start transaction", QSqlError::TransactionError);
            return false;
        }
        isc_tr_handle& in = snapshot ? snapshot->handle : transaction();
        if (!m_explicit && !in) {
            static const char readCommitted[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                                 isc_tpb_rec_version};
            isc_start_transaction(m_status, &in, 1, &m_attachment, short(sizeof(readCommitted)), readCommitted);
            if (failed("Could not start transaction", QSqlError::TransactionError)) {
                in = 0;
                return false;
            }
        }
        isc_dsql_allocate_statement(m_status, &m_attachment, &m_statement);
        if (failed("Could not allocate statement"))
            return false;
        const QByteArray text = sql.toUtf8();
        isc_dsql_prepare(m_status, &in, &m_statement, 0, text.constData(), SQL_DIALECT_V6, m_columns.da());
        if (failed("Could not prepare statement"))
            return dropStatement();
        if (!describe(m_columns, isc_dsql_describe, "Could not describe statement", true)
            || !describe(m_params, isc_dsql_describe_bind, "Could not describe input statement", false))
            return dropStatement();
        const char items[] = {isc_info_sql_stmt_type};
        char answer[16] = {};
        isc_dsql_sql_info(m_status, &m_statement, short(sizeof(items)), items, short(sizeof(answer)), answer);
        if (failed("Could not get query info"))
            return dropStatement();
        const int length = isc_vax_integer(answer + 1, 2);
        m_type = answer[0] == isc_info_sql_stmt_type ? int(isc_vax_integer(answer + 3, short(length))) : -1;
        if (!served()) {
            setLastError(QSqlError(QString::fromLatin1(RefusedKind), QString(), QSqlError::StatementError));
            return dropStatement();
        }
        m_columns.allocate();
        m_params.allocate();
        m_columnTypes.clear();
        for (int i = 0; i < m_columns.count(); ++i)
            m_columnTypes.push_back(typeOf(m_columns.at(i)));
        // As the driver has it: a procedure's row (or a statement's RETURNING) is read like a select's.
        setSelect(m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_exec_procedure);
        return true;
    }

    bool exec() override
    {
        // A statement prepared for this run cannot have been prepared before a change of the schema.
        m_preparedAgain = m_justPrepared;
        return execute();
    }

    bool execute()
    {
        m_justPrepared = false;
        setActive(false);
        setAt(QSql::BeforeFirstRow);
        if (!m_statement)
            return false;
        closeCursor();
        forgetPending();
        const QVariantList& values = boundValues();
        if (values.size() > m_params.count()) {
            setLastError(QSqlError(QStringLiteral("Parameter count mismatch"), QString(), QSqlError::StatementError));
            return false;
        }
        m_cursorEnded = false;
        m_procedureRow = false;
        // A read in the link's snapshot runs in the one running now (begun now when none runs), and
        // its cursor keeps that snapshot until it is closed.
        if (m_shared && !(m_cursorSnapshot = m_shared->snapshot(m_status))) {
            failed("Could not start transaction", QSqlError::TransactionError);
            return false;
        }
        if (!transaction()) {
            setLastError(QSqlError(QCoreApplication::translate("QIBaseResult", "Unable to execute query"),
                                   QStringLiteral("no transaction is open"), QSqlError::TransactionError));
            return false;
        }
        for (int i = 0; i < m_params.count(); ++i)
            if (!bind(m_params.at(i), i < values.size() ? values[i] : QVariant()))
                return false;
        if (m_type == isc_info_sql_stmt_exec_procedure)
            isc_dsql_execute2(m_status, &transaction(), &m_statement, SQL_DIALECT_V6, m_params.da(),
                              m_columns.count() > 0 ? m_columns.da() : nullptr);
        else
            isc_dsql_execute(m_status, &transaction(), &m_statement, SQL_DIALECT_V6, m_params.da());
        if (failed("Unable to execute query"))
            return runAgain();
        m_cursorOpen = m_type == isc_info_sql_stmt_select;
        if (!m_cursorOpen)
            m_cursorSnapshot.reset();
        m_procedureRow = m_type == isc_info_sql_stmt_exec_procedure && m_columns.count() > 0;
        setActive(true);
        return true;
    }

    bool fetchNext() override
    {
        if (m_procedureRow) {
            // The row the run returned is the one row to read.
            m_procedureRow = false;
            if (!readRow(m_row))
                return false;
            setAt(at() + 1);
            return true;
        }
        if (!m_pending.empty()) {
            // Read to the end in the snapshot that has ended since.
            m_row = std::move(m_pending.front());
            m_pending.pop_front();
            setAt(at() + 1);
            return true;
        }
        if (m_pendingError) {
            setLastError(*std::exchange(m_pendingError, std::nullopt));
            return false;
        }
        if (m_readToEnd) {
            m_readToEnd = false;
            setAt(QSql::AfterLastRow);
            return false;
        }
        if (m_cursorEnded) {
            m_cursorEnded = false;
            setLastError(QSqlError(QCoreApplication::translate("QIBaseResult", "Could not fetch next item"),
                                   QStringLiteral("the transaction of the cursor has ended"), QSqlError::StatementError));
            return false;
        }
        if (!m_cursorOpen)
            return false;
        const ISC_STATUS code = isc_dsql_fetch(m_status, &m_statement, SQL_DIALECT_V6, m_columns.da());
        if (code == 100) {
            closeCursor();
            setAt(QSql::AfterLastRow);
            return false;
        }
        if (failed("Could not fetch next item", QSqlError::StatementError) || !readRow(m_row)) {
            closeCursor();
            return at() == QSql::BeforeFirstRow && runAgain() && fetchNext();
        }
        setAt(at() + 1);
        return true;
    }

    void detachFromResultSet() override
    {
        closeCursor();
        forgetPending();
        m_procedureRow = false;
        m_cursorEnded = false;
    }

    QSqlRecord record() const override
    {
        QSqlRecord record;
        for (int i = 0; i < m_columns.count(); ++i) {
            const XSQLVAR& v = m_columns.at(i);
            QSqlField f(QString::fromUtf8(v.aliasname, v.aliasname_length).simplified(), QMetaType(m_columnTypes[size_t(i)]),
                        QString::fromUtf8(v.relname, v.relname_length));
            f.setLength(v.sqllen);
            f.setPrecision(std::abs(v.sqlscale));
            f.setSqlType(v.sqltype);
            record.append(f);
        }
        return record;
    }

private:
    // The transaction the statement runs in: the driver's explicit one, the link's shared read
    // transaction, or its own.
    isc_tr_handle& transaction()
    {
        if (m_explicit)
            return *m_explicit->handle;
        if (m_shared)
            return m_cursorSnapshot ? m_cursorSnapshot->handle : m_noTransaction;
        return m_transaction;
    }

    // Whether the statement prepared is of a kind this result runs: a read-committed one reads
    // selects alone; one in the explicit transaction runs selects, writes and procedures, and leaves
    // the rest (a select that locks its rows, DDL, transaction control) and arrays to the driver.
    bool served() const
    {
        if (!m_explicit)
            return m_type == isc_info_sql_stmt_select;
        switch (m_type) {
        case isc_info_sql_stmt_select:
        case isc_info_sql_stmt_insert:
        case isc_info_sql_stmt_update:
        case isc_info_sql_stmt_delete:
        case isc_info_sql_stmt_exec_procedure:
            break;
        default:
            return false;
        }
        for (const Descriptors* d : {&m_columns, &m_params})
            for (int i = 0; i < d->count(); ++i)
                if ((d->at(i).sqltype & ~1) == SQL_ARRAY)
                    return false;
        return true;
    }

    // Reads the row fetched into `row`; false, with the error set and no row kept, when a value of
    // it could not be read whole (a blob whose reading failed).
    bool readRow(std::vector<QVariant>& row)
    {
        row.resize(size_t(m_columns.count()));
        for (int i = 0; i < m_columns.count(); ++i) {
            std::optional<QVariant> v = value(i);
            if (!v) {
                row.clear();
                return false;
            }
            row[size_t(i)] = std::move(*v);
        }
        return true;
    }

    // Fetches the rows the cursor has left, in its snapshot, for the fetches that follow; a failure
    // is theirs to tell.
    void readToEnd()
    {
        while (true) {
            const ISC_STATUS code = isc_dsql_fetch(m_status, &m_statement, SQL_DIALECT_V6, m_columns.da());
            if (code == 100) {
                m_readToEnd = true;
                break;
            }
            if (hasError(m_status)) {
                m_pendingError = errorOf(m_status, "Could not fetch next item", QSqlError::StatementError);
                break;
            }
            if (!readRow(m_pending.emplace_back())) {
                m_pending.pop_back();
                m_pendingError = lastError();
                break;
            }
        }
        closeCursor();
    }

    // After a failure before the statement gave its first row: a statement prepared before the schema
    // changed under it (a column widened, an object dropped) is prepared again and run again, once a
    // run; false, with the error of the last attempt set, otherwise.
    bool runAgain()
    {
        if (m_preparedAgain || !changedSchema(lastError()))
            return false;
        m_preparedAgain = true;
        statementcounters::countPrepare();
        const QString text = m_text;
        if (!prepare(text) || !execute())
            return false;
        setLastError(QSqlError()); // the failure that led here is mended
        return true;
    }

    // Takes the status vector's error as the query's last error; false when there was none.
    bool failed(const char* what, QSqlError::ErrorType type = QSqlError::UnknownError)
    {
        if (!hasError(m_status))
            return false;
        setLastError(errorOf(m_status, what, type));
        return true;
    }

    // Describes the columns (already described once by the prepare) or the parameters, again with
    // room for all of them when they did not fit.
    using DescribeCall = ISC_STATUS (*)(ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*);
    bool describe(Descriptors& descriptors, DescribeCall call, const char* what, bool described)
    {
        for (int pass = described ? 1 : 0; pass < 2; ++pass) {
            if (pass == 1) {
                if (descriptors.fits())
                    return true;
                descriptors.resize(descriptors.count());
            }
            call(m_status, &m_statement, SQL_DIALECT_V6, descriptors.da());
            if (failed(what))
                return false;
        }
        return descriptors.fits();
    }

    bool dropStatement()
    {
        m_cursorOpen = false;
        m_cursorSnapshot.reset();
        forgetPending();
        if (m_statement) {
            ISC_STATUS_ARRAY ignored;
            isc_dsql_free_statement(ignored, &m_statement, DSQL_drop);
            m_statement = 0;
        }
        return false;
    }

    void closeCursor()
    {
        if (!m_cursorOpen)
            return;
        m_cursorOpen = false;
        ISC_STATUS_ARRAY ignored;
        isc_dsql_free_statement(ignored, &m_statement, DSQL_close);
        // The snapshot ends with the cursor when the link has begun another since.
        m_cursorSnapshot.reset();
    }

    void forgetPending()
    {
        m_pending.clear();
        m_pendingError.reset();
        m_readToEnd = false;
    }

    bool bind(XSQLVAR& v, const QVariant& value)
    {
        // No value is sent as NULL, whatever the statement describes the parameter as taking.
        if (isNullValue(value)) {
            *v.sqlind = -1;
            return true;
        }
        *v.sqlind = 0;
        const double scale = std::pow(10.0, -v.sqlscale);
        switch (v.sqltype & ~1) {
        case SQL_VARYING: {
            QByteArray bytes = value.toString().toUtf8();
            // Cut a text longer than the parameter at a whole character.
            int length = std::min<int>(int(bytes.size()), v.sqllen);
            while (length > 0 && length < bytes.size() && (uchar(bytes[length]) & 0xC0) == 0x80)
                --length;
            const short n = short(length);
            std::memcpy(v.sqldata, &n, sizeof(short));
            std::memcpy(v.sqldata + sizeof(short), bytes.constData(), size_t(length));
            break;
        }
        case SQL_TEXT: {
            const QByteArray bytes = value.toString().toUtf8().leftJustified(v.sqllen, ' ', true);
            std::memcpy(v.sqldata, bytes.constData(), size_t(v.sqllen));
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            // A text, a whole number or a Money exactly; a double as the driver sends it.
            qint64 n = 0;
            const ExactNumber exact = firebirdnulls::scaledParameter(v, value, n);
            if (exact == ExactNumber::NotANumber || exact == ExactNumber::TooLarge) {
                ISC_STATUS_ARRAY refused{};
                firebirdnulls::refusal(refused, exact, value.toString());
                setLastError(errorOf(refused, "Unable to execute query", QSqlError::StatementError));
                return false;
            }
            if (exact == ExactNumber::None)
                n = v.sqlscale < 0 ? qint64(std::floor(0.5 + value.toDouble() * scale)) : value.toLongLong();
            firebirdnulls::writeScaled(v, n);
            break;
        }
        case SQL_FLOAT: {
            const float n = float(value.toDouble());
            std::memcpy(v.sqldata, &n, sizeof(n));
            break;
        }
        case SQL_DOUBLE: {
            const double n = value.toDouble();
            std::memcpy(v.sqldata, &n, sizeof(n));
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime dt = value.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = ISC_DATE(BaseDate.daysTo(dt.date()));
            ts.timestamp_time = ISC_TIME(QTime(0, 0).msecsTo(dt.time()) * 10);
            std::memcpy(v.sqldata, &ts, sizeof(ts));
            break;
        }
        case SQL_TYPE_DATE: {
            const ISC_DATE d = ISC_DATE(BaseDate.daysTo(value.toDate()));
            std::memcpy(v.sqldata, &d, sizeof(d));
            break;
        }
        case SQL_TYPE_TIME: {
            const ISC_TIME t = ISC_TIME(QTime(0, 0).msecsTo(value.toTime()) * 10);
            std::memcpy(v.sqldata, &t, sizeof(t));
            break;
        }
        case SQL_BOOLEAN: {
            const FB_BOOLEAN b = value.toBool() ? FB_TRUE : FB_FALSE;
            std::memcpy(v.sqldata, &b, sizeof(b));
            break;
        }
        case SQL_NULL:
            break;
        case SQL_BLOB:
            // Written in the explicit transaction, as the driver writes it: the value's bytes.
            if (m_explicit)
                return writeBlob(v, value.toByteArray());
            [[fallthrough]];
        default:
            setLastError(QSqlError(QStringLiteral("A parameter of this type cannot be read-committed"), QString(),
                                   QSqlError::StatementError));
            return false;
        }
        return true;
    }

    bool writeBlob(XSQLVAR& v, const QByteArray& bytes)
    {
        isc_blob_handle handle = 0;
        ISC_QUAD id{};
        isc_create_blob2(m_status, &m_attachment, &transaction(), &handle, &id, 0, nullptr);
        if (failed("Unable to create BLOB", QSqlError::StatementError))
            return false;
        constexpr qsizetype Chunk = 16383;
        for (qsizetype at = 0; at < bytes.size(); at += Chunk) {
            isc_put_segment(m_status, &handle, ushort(std::min(Chunk, bytes.size() - at)), bytes.constData() + at);
            if (failed("Unable to write BLOB", QSqlError::StatementError)) {
                ISC_STATUS_ARRAY ignored;
                isc_cancel_blob(ignored, &handle);
                return false;
            }
        }
        isc_close_blob(m_status, &handle);
        if (failed("Unable to write BLOB", QSqlError::StatementError))
            return false;
        std::memcpy(v.sqldata, &id, sizeof(id));
        return true;
    }

    // A scaled whole number: asked for high precision, its exact decimal text ("-1234.5600"), never
    // through a double; otherwise the double the driver gives.
    QVariant scaledValue(qint64 n, int sqlscale, double scale)
    {
        if (numericalPrecisionPolicy() != QSql::HighPrecision)
            return QVariant(double(n) * scale);
        const int decimals = -sqlscale;
        const quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
        QString digits = QString::number(magnitude).rightJustified(decimals + 1, u'0');
        digits.insert(digits.size() - decimals, u'.');
        return QVariant(n < 0 ? u'-' + digits : digits);
    }

    // The column's value; none, with the error set, when it could not be read whole.
    std::optional<QVariant> value(int i)
    {
        const XSQLVAR& v = m_columns.at(i);
        const QMetaType::Type type = m_columnTypes[size_t(i)];
        const bool scaled = v.sqlscale < 0;
        QVariant result;
        if ((v.sqltype & 1) && *v.sqlind) {
            result = QVariant(QMetaType(type));
        } else {
            const char* buffer = v.sqldata;
            const double scale = scaled ? std::pow(10.0, v.sqlscale) : 1.0;
            switch (v.sqltype & ~1) {
            case SQL_VARYING: {
                short n = 0;
                std::memcpy(&n, buffer, sizeof(n));
                result = QString::fromUtf8(buffer + sizeof(short), n);
                break;
            }
            case SQL_TEXT:
                result = QString::fromUtf8(buffer, v.sqllen);
                break;
            case SQL_SHORT: {
                short n = 0;
                std::memcpy(&n, buffer, sizeof(n));
                result = scaled ? scaledValue(n, v.sqlscale, scale) : QVariant(int(n));
                break;
            }
            case SQL_LONG: {
                qint32 n = 0;
                std::memcpy(&n, buffer, sizeof(n));
                result = scaled ? scaledValue(n, v.sqlscale, scale) : QVariant(int(n));
                break;
            }
            case SQL_INT64: {
                qint64 n = 0;
                std::memcpy(&n, buffer, sizeof(n));
                result = scaled ? scaledValue(n, v.sqlscale, scale) : QVariant(n);
                break;
            }
            case SQL_FLOAT: {
                float n = 0;
                std::memcpy(&n, buffer, sizeof(n));
                result = double(n);
                break;
            }
            case SQL_DOUBLE: {
                double n = 0;
                std::memcpy(&n, buffer, sizeof(n));
                result = n;
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, buffer, sizeof(ts));
                result = localDateTime(BaseDate.addDays(ts.timestamp_date), QTime(0, 0).addMSecs(int(ts.timestamp_time / 10)));
                break;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE d = 0;
                std::memcpy(&d, buffer, sizeof(d));
                result = BaseDate.addDays(d);
                break;
            }
            case SQL_TYPE_TIME: {
                ISC_TIME t = 0;
                std::memcpy(&t, buffer, sizeof(t));
                result = QTime(0, 0).addMSecs(int(t / 10));
                break;
            }
            case SQL_BLOB: {
                ISC_QUAD id;
                std::memcpy(&id, buffer, sizeof(id));
                std::optional<QByteArray> bytes = blob(id);
                if (!bytes)
                    return std::nullopt;
                result = std::move(*bytes);
                break;
            }
            case SQL_BOOLEAN:
                result = bool(*reinterpret_cast<const FB_BOOLEAN*>(buffer));
                break;
            default:
                break;
            }
        }
        if (scaled && type == QMetaType::Double && result.metaType().id() == QMetaType::Double) {
            switch (numericalPrecisionPolicy()) {
            case QSql::LowPrecisionInt32:
                result.convert(QMetaType(QMetaType::Int));
                break;
            case QSql::LowPrecisionInt64:
                result.convert(QMetaType(QMetaType::LongLong));
                break;
            case QSql::HighPrecision:
                result.convert(QMetaType(QMetaType::QString));
                break;
            case QSql::LowPrecisionDouble:
                break;
            }
        }
        return result;
    }

    // The blob's bytes, all of them; none, with the server's error set, when opening, reading or
    // closing it failed (a line lost in the middle of it among them): a part is never given as the
    // value.
    std::optional<QByteArray> blob(ISC_QUAD id)
    {
        isc_blob_handle handle = 0;
        isc_open_blob2(m_status, &m_attachment, &transaction(), &handle, &id, 0, nullptr);
        if (failed("Unable to open BLOB", QSqlError::StatementError))
            return std::nullopt;
        QByteArray bytes;
        char chunk[16384];
        while (true) {
            unsigned short length = 0;
            const ISC_STATUS code = isc_get_segment(m_status, &handle, &length, sizeof(chunk), chunk);
            // A whole segment, or the part of a longer one that fills the buffer.
            if (code == 0 || code == isc_segment) {
                bytes.append(chunk, length);
                continue;
            }
            // Only the end of the blob ends the reading; any other status is a failure.
            if (code == isc_segstr_eof)
                break;
            if (!failed("Unable to read BLOB", QSqlError::StatementError))
                setLastError(QSqlError(QCoreApplication::translate("QIBaseResult", "Unable to read BLOB"),
                                       QStringLiteral("status %1").arg(code), QSqlError::StatementError));
            ISC_STATUS_ARRAY ignored;
            isc_cancel_blob(ignored, &handle);
            return std::nullopt;
        }
        isc_close_blob(m_status, &handle);
        if (failed("Unable to close BLOB", QSqlError::StatementError))
            return std::nullopt;
        return bytes;
    }

    ISC_STATUS_ARRAY m_status{};
    isc_db_handle m_attachment = 0;
    isc_tr_handle m_transaction = 0;
    std::shared_ptr<ReadTransaction> m_shared;
    std::shared_ptr<Snapshot> m_cursorSnapshot; // the link's snapshot the open cursor reads in
    isc_tr_handle m_noTransaction = 0;
    std::deque<std::vector<QVariant>> m_pending; // rows read to the end when the snapshot ended
    std::optional<QSqlError> m_pendingError;     // and the failure that ended that reading
    bool m_readToEnd = false;                    // the rows above are the last
    std::shared_ptr<ExplicitTransaction> m_explicit;
    isc_stmt_handle m_statement = 0;
    int m_type = -1; // of the statement prepared (isc_info_sql_stmt_...)
    Descriptors m_columns;
    Descriptors m_params;
    std::vector<QMetaType::Type> m_columnTypes;
    std::vector<QVariant> m_row;
    bool m_cursorOpen = false;
    bool m_cursorEnded = false;  // closed with its transaction, not read to its end
    bool m_procedureRow = false; // a procedure's row waits to be read
    QString m_text;                // of the statement prepared
    bool m_justPrepared = false;   // and not run since
    bool m_preparedAgain = false;  // in this run, after a failure a changed schema explains
};

} // namespace

namespace {

// The read transactions of the links alive, so that their snapshots end when the desk goes idle.
std::mutex g_liveMutex;
std::vector<ReadTransaction*> g_live;

// The other holders of a snapshot (endWithReadSnapshots), by thread.
struct Holder {
    const void* owner;
    Qt::HANDLE thread;
    std::function<void()> end;
};
std::vector<Holder> g_holders;

// The snapshots of this thread end whenever its event loop is about to wait: the desk has done
// what it was asked and waits for the clerk (a modal window's loop among them).
void endSnapshotsWhenIdle()
{
    thread_local QAbstractEventDispatcher* watched = nullptr;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || dispatcher == watched)
        return;
    watched = dispatcher;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] { endReadSnapshots(); });
    QObject::connect(dispatcher, &QObject::destroyed, [dispatcher] {
        if (watched == dispatcher)
            watched = nullptr;
    });
}

} // namespace

ReadTransaction::ReadTransaction(isc_db_handle attachment) : attachment(attachment), thread(QThread::currentThreadId())
{
    const std::lock_guard lock(g_liveMutex);
    g_live.push_back(this);
}

ReadTransaction::~ReadTransaction()
{
    {
        const std::lock_guard lock(g_liveMutex);
        std::erase(g_live, this);
    }
    current.reset();
}

std::shared_ptr<Snapshot> ReadTransaction::snapshot(ISC_STATUS* status)
{
    if (current)
        return current;
    // Read only: it writes nothing to begin, and sees one committed moment of the database.
    static const char readOnlySnapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency};
    auto begun = std::make_shared<Snapshot>();
    isc_start_transaction(status, &begun->handle, 1, &attachment, short(sizeof(readOnlySnapshot)), readOnlySnapshot);
    if (hasError(status)) {
        begun->handle = 0;
        return nullptr;
    }
    endSnapshotsWhenIdle();
    current = std::move(begun);
    return current;
}

void ReadTransaction::end()
{
    if (!current)
        return;
    for (ClientResult* result : std::vector<ClientResult*>(results))
        result->snapshotEnding(current.get());
    current.reset();
}

void endWithReadSnapshots(const void* owner, std::function<void()> end)
{
    endSnapshotsWhenIdle();
    const std::lock_guard lock(g_liveMutex);
    for (Holder& h : g_holders)
        if (h.owner == owner) {
            h.end = std::move(end);
            return;
        }
    g_holders.push_back({owner, QThread::currentThreadId(), std::move(end)});
}

void letGo(const void* owner)
{
    const std::lock_guard lock(g_liveMutex);
    std::erase_if(g_holders, [owner](const Holder& h) { return h.owner == owner; });
}

void endReadSnapshots()
{
    // The other holders first: what they read to end their snapshot may begin a link's.
    std::vector<std::function<void()>> ends;
    {
        const std::lock_guard lock(g_liveMutex);
        for (auto it = g_holders.begin(); it != g_holders.end();) {
            if (it->thread == QThread::currentThreadId()) {
                ends.push_back(std::move(it->end));
                it = g_holders.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::function<void()>& end : ends)
        end();
    std::vector<ReadTransaction*> running;
    {
        const std::lock_guard lock(g_liveMutex);
        for (ReadTransaction* t : g_live)
            if (t->current && t->thread == QThread::currentThreadId())
                running.push_back(t);
    }
    for (ReadTransaction* t : running)
        t->end();
}

void readAtGeneration(ReadTransaction& transaction, quint64 generation)
{
    if (transaction.current && transaction.generation != generation)
        transaction.end();
    if (!transaction.current)
        transaction.generation = generation;
}

std::shared_ptr<ReadTransaction> readTransaction(const QSqlDatabase& link)
{
    const isc_db_handle attachment = attachmentOf(link);
    if (!attachment)
        return nullptr;
    return std::make_shared<ReadTransaction>(attachment);
}

std::unique_ptr<QSqlQuery> readCommittedQuery(const QSqlDatabase& link, std::shared_ptr<ReadTransaction> shared)
{
    const isc_db_handle attachment = attachmentOf(link);
    if (!attachment || (shared && shared->attachment != attachment))
        return nullptr;
    return std::make_unique<QSqlQuery>(new ClientResult(link.driver(), attachment, std::move(shared)));
}

std::shared_ptr<ExplicitTransaction> explicitTransaction(const QSqlDatabase& link, void* driverHandle)
{
    const isc_db_handle attachment = attachmentOf(link);
    if (!attachment || !driverHandle)
        return nullptr;
    return std::make_shared<ExplicitTransaction>(attachment, static_cast<isc_tr_handle*>(driverHandle));
}

std::unique_ptr<QSqlQuery> explicitTransactionQuery(const QSqlDatabase& link, std::shared_ptr<ExplicitTransaction> transaction)
{
    if (!transaction || attachmentOf(link) != transaction->attachment)
        return nullptr;
    return std::make_unique<QSqlQuery>(new ClientResult(link.driver(), std::move(transaction)));
}

bool changedSchema(const QSqlError& error)
{
    // The SQLCODEs of an unknown table, procedure or column, and a string truncation (among the
    // arithmetic exceptions) as the server reports a value longer than the statement described.
    const QString code = error.nativeErrorCode();
    if (code == u"-204" || code == u"-205" || code == u"-206")
        return true;
    return code == u"-802" && error.databaseText().contains(QLatin1String("string right truncation"));
}

bool refusedKind(const QSqlQuery& query)
{
    return query.lastError().driverText() == QLatin1String(RefusedKind);
}

void transactionEnding(QSqlQuery& query)
{
    if (auto* result = dynamic_cast<ClientResult*>(const_cast<QSqlResult*>(query.result())))
        result->transactionEnding();
}

struct RowLock::Handles {
    isc_db_handle attachment = 0;
    isc_tr_handle transaction = 0;
    std::vector<char> parameters; // of the transaction
};

RowLock::RowLock() : m_handles(std::make_unique<Handles>()) {}

RowLock::~RowLock()
{
    release();
}

std::unique_ptr<RowLock> RowLock::on(const QSqlDatabase& link, int seconds)
{
    const isc_db_handle attachment = attachmentOf(link);
    if (!attachment)
        return nullptr;
    std::unique_ptr<RowLock> lock(new RowLock);
    lock->m_handles->attachment = attachment;
    // Read committed, so that an update that met a change committed meanwhile runs again on it;
    // a wait that ends after `seconds`.
    const ISC_LONG wait = std::max(seconds, 1);
    lock->m_handles->parameters = {isc_tpb_version3,    isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                   isc_tpb_wait,        isc_tpb_lock_timeout, char(sizeof(ISC_LONG)),
                                   char(wait & 0xff),   char((wait >> 8) & 0xff), char((wait >> 16) & 0xff),
                                   char((wait >> 24) & 0xff)};
    return lock;
}

RowLock::Outcome RowLock::tryUpdate(const QString& sql, QSqlError& error, std::optional<qint64>* returned)
{
    Handles& h = *m_handles;
    ISC_STATUS_ARRAY status{};
    if (!h.transaction) {
        isc_start_transaction(status, &h.transaction, 1, &h.attachment, short(h.parameters.size()), h.parameters.data());
        if (hasError(status)) {
            h.transaction = 0;
            error = errorOf(status, "Could not start transaction", QSqlError::TransactionError);
            return Outcome::Failed;
        }
    }
    const QByteArray text = sql.toUtf8();
    if (returned) {
        // One nullable 64-bit whole number: the server converts the column to it.
        std::vector<char> area(XSQLDA_LENGTH(1));
        auto* out = reinterpret_cast<XSQLDA*>(area.data());
        out->version = SQLDA_VERSION1;
        out->sqln = 1;
        out->sqld = 1;
        ISC_INT64 value = 0;
        short nullFlag = 0;
        XSQLVAR& column = out->sqlvar[0];
        column.sqltype = SQL_INT64 + 1;
        column.sqlscale = 0;
        column.sqllen = sizeof(ISC_INT64);
        column.sqldata = reinterpret_cast<ISC_SCHAR*>(&value);
        column.sqlind = &nullFlag;
        isc_dsql_exec_immed2(status, &h.attachment, &h.transaction, 0, text.constData(), SQL_DIALECT_V6, nullptr, out);
        if (!hasError(status)) {
            *returned = nullFlag < 0 ? std::nullopt : std::optional<qint64>(value);
            return Outcome::Held;
        }
    } else {
        isc_dsql_execute_immediate(status, &h.attachment, &h.transaction, 0, text.constData(), SQL_DIALECT_V6, nullptr);
        if (!hasError(status))
            return Outcome::Held;
    }
    if (isLockConflict(status))
        return Outcome::Busy;
    error = errorOf(status, "Unable to execute query", QSqlError::StatementError);
    release();
    return Outcome::Failed;
}

bool RowLock::commit(QSqlError& error)
{
    Handles& h = *m_handles;
    if (!h.transaction)
        return true;
    ISC_STATUS_ARRAY status{};
    isc_commit_retaining(status, &h.transaction);
    if (!hasError(status))
        return true;
    error = errorOf(status, "Unable to commit transaction", QSqlError::TransactionError);
    release();
    return false;
}

void RowLock::release()
{
    if (!m_handles->transaction)
        return;
    ISC_STATUS_ARRAY ignored;
    isc_rollback_transaction(ignored, &m_handles->transaction);
    m_handles->transaction = 0;
}

} // namespace platform::firebirdreads
