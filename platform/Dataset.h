#pragma once

#include "platform/DbConnection.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace platform {

class Dataset;

enum class FieldType { Text, Integer, Money, Float, Date, Timestamp, Time, Blob, Boolean };
enum class FieldKind { Data, Calculated, Lookup };

// One field of a dataset: from the select (Data), computed in memory (Calculated) or looked up
// in another dataset (Lookup).
struct FieldDef {
    QString name; // upper-case
    FieldType type = FieldType::Text;
    FieldKind kind = FieldKind::Data;
    QString caption;        // default column title; the field name when empty
    QString displayFormat;  // "yyyy-mm-dd", "yyyy-mm-dd hh:mm", "#,##0.00 zł"; empty = by type
    int tag = 0;            // a mark the callers use (export choices)
    // Lookup: the value of `lookupResult` in the row of dataset `lookupDataset` whose
    // `lookupKeys` equal this row's `keyFields` (several keys separated by ';').
    QString keyFields, lookupDataset, lookupKeys, lookupResult;
};

// A declaration of one dataset: one row of a data module's catalogue. The layer derives the
// insert, update, delete and re-read statements from it; explicit statements override them.
//
//   DatasetDecl("IBTUbezp")
//       .select("SELECT * FROM UBEZP where WRK_ID=:WRK_ID order by OKRES_OD desc, valid desc")
//       .table("UBEZP").key("ID").generator("ID_UBEZP")
//       .master("IBTWorkers").refreshesMaster().keepsSort().rereadAfterPost(true).dropsVanished()
//       .initial("NARV_AKCPT", "0").initial("VALID", "1")
//       .lookup("dtRodzaj", "RODZAJ", "DT_UBEZP_RODZAJ", "KOD", "RODZAJ");
//
// Parameters: a placeholder ":NAME" of the select takes the caller's value set with
// Dataset::setParam, else the master's field NAME (":MAS_NAME" likewise). In the write statements
// ":NAME" is the row's new value of field NAME, ":OLD_NAME" the value it had when it was read and
// ":MAS_NAME" the master's field NAME. Every placeholder is bound, never pasted.
struct DatasetDecl {
    explicit DatasetDecl(QString name) : name(std::move(name)) {}

    QString name;
    QString selectSql;
    QStringList selectColumns; // the select list, when the select was declared from it
    QString transactionName = QStringLiteral("ibTrans");
    QString updateTransactionName = QStringLiteral("ibTransInsert");
    QString tableName;           // the table written; none = read-only
    // The row's key. "ROWID" is PostgreSQL's row identifier, which the select must then deliver
    // as "ctid AS ROWID" (the central tables without a key). Without a key, updates find the row
    // by the values it was read with.
    QStringList keyFieldNames;
    QString generatorName;       // the key's generator / sequence
    bool keyFromDatabase = false; // the database assigns the key: the insert returns it
    bool canInsert = true, canUpdate = true, canDelete = true;
    QStringList insertColumnNames, updateColumnNames; // empty = every select field that the table has
    QStringList excludedColumnNames{QStringLiteral("UNAME")}; // never written
    // Written, but left out of the check that the row still holds what was read (a column the
    // select reads from elsewhere than the table written).
    QStringList uncheckedColumnNames;
    QString insertSql, updateSql, deleteSql, refreshSql; // explicit statements
    QString masterName;
    bool waits = false;           // re-read once the master's scrolling stops
    bool refreshesMasterRow = false;
    bool staysOpenWithoutMaster = false;
    bool fetchAllRows = false;
    bool keepsSortOrder = false;
    bool rereadAfterPostRow = true;
    bool dropsVanishedRows = false;
    bool emptyTextAsNull = true;
    bool changesCursor = true;
    bool mustAffectRows = false;  // an update or delete that meets no row is an error, even with explicit statements
    int packetRows = 50;          // rows read at a time when not fetching all
    // A lookup opened again and again (a dialog's search): its select stays prepared and reads in
    // its link's read-only snapshot (Statement::setKeptReadCommitted).
    bool keptReadCommitted = false;
    // The select's cursor reads in this named transaction, begun explicitly (one read-only
    // snapshot) when the select runs and ended once its last row is read, the dataset closes or
    // the desk goes idle (the rest is then read), so that what is read beside each batch of its
    // rows (Dataset::rowsRead) sees the moment the rows show.
    // Firebird only; none: the cursor reads in a transaction of its own, as every select.
    QString cursorTransactionName;
    std::vector<std::pair<QString, QVariant>> initialValues;
    std::vector<FieldDef> extraFields; // calculated and lookup fields
    std::vector<std::pair<QString, FieldType>> fieldTypes; // types forced on select fields
    std::vector<std::pair<QString, QString>> captions;
    std::vector<std::pair<QString, int>> tags;
    std::vector<std::pair<QString, QString>> displayFormats;

    DatasetDecl& select(QString sql) { selectSql = std::move(sql); return *this; }
    // A select written from its column list, kept in the declaration for the queries composed
    // in its place (the member list): "select <columns> <rest>".
    DatasetDecl& select(const QStringList& columns, const QString& rest)
    {
        selectColumns = columns;
        selectSql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + rest;
        return *this;
    }
    DatasetDecl& transaction(QString read, QString update = QStringLiteral("ibTransInsert"))
    {
        transactionName = std::move(read);
        updateTransactionName = std::move(update);
        return *this;
    }
    DatasetDecl& table(QString t) { tableName = std::move(t); return *this; }
    // "ID" or "ID;DOSTEP".
    DatasetDecl& key(const QString& fields) { keyFieldNames = fields.toUpper().split(u';', Qt::SkipEmptyParts); return *this; }
    DatasetDecl& generator(QString g) { generatorName = std::move(g); return *this; }
    DatasetDecl& keyAssignedByDatabase() { keyFromDatabase = true; return *this; }
    // "IUD", "U", "" (read-only).
    DatasetDecl& writes(const QString& iud)
    {
        canInsert = iud.contains(u'I');
        canUpdate = iud.contains(u'U');
        canDelete = iud.contains(u'D');
        return *this;
    }
    DatasetDecl& readOnly() { tableName.clear(); return writes(QString()); }
    DatasetDecl& insertColumns(const QString& fields) { insertColumnNames = fields.toUpper().split(u';', Qt::SkipEmptyParts); return *this; }
    DatasetDecl& updateColumns(const QString& fields) { updateColumnNames = fields.toUpper().split(u';', Qt::SkipEmptyParts); return *this; }
    DatasetDecl& unchecked(const QString& fields) { uncheckedColumnNames += fields.toUpper().split(u';', Qt::SkipEmptyParts); return *this; }
    DatasetDecl& exclude(const QString& fields) { excludedColumnNames += fields.toUpper().split(u';', Qt::SkipEmptyParts); return *this; }
    DatasetDecl& insertStatement(QString sql) { insertSql = std::move(sql); return *this; }
    DatasetDecl& updateStatement(QString sql) { updateSql = std::move(sql); return *this; }
    DatasetDecl& deleteStatement(QString sql) { deleteSql = std::move(sql); return *this; }
    DatasetDecl& refreshStatement(QString sql) { refreshSql = std::move(sql); return *this; }
    DatasetDecl& master(QString m) { masterName = std::move(m); return *this; }
    DatasetDecl& waitsForScrolling() { waits = true; return *this; }
    DatasetDecl& refreshesMaster() { refreshesMasterRow = true; return *this; }
    DatasetDecl& staysOpen() { staysOpenWithoutMaster = true; return *this; }
    DatasetDecl& fetchAll() { fetchAllRows = true; return *this; }
    DatasetDecl& keepsSort() { keepsSortOrder = true; return *this; }
    DatasetDecl& rereadAfterPost(bool on) { rereadAfterPostRow = on; return *this; }
    DatasetDecl& noReread() { return rereadAfterPost(false); }
    DatasetDecl& dropsVanished() { dropsVanishedRows = true; return *this; }
    DatasetDecl& emptyTextAsEmptyString() { emptyTextAsNull = false; return *this; }
    DatasetDecl& keepsCursor() { changesCursor = false; return *this; }
    DatasetDecl& mustAffectRow() { mustAffectRows = true; return *this; }
    DatasetDecl& packet(int rows) { packetRows = rows; return *this; }
    DatasetDecl& readsCommitted() { keptReadCommitted = true; return *this; }
    DatasetDecl& cursorSnapshot(QString transaction) { cursorTransactionName = std::move(transaction); return *this; }
    DatasetDecl& initial(const QString& field, QVariant value) { initialValues.emplace_back(field.toUpper(), std::move(value)); return *this; }
    DatasetDecl& calculated(const QString& field, FieldType type = FieldType::Text);
    DatasetDecl& lookup(const QString& field, const QString& keyFields, const QString& dataset,
                        const QString& lookupKeys, const QString& resultField);
    DatasetDecl& type(const QString& field, FieldType t) { fieldTypes.emplace_back(field.toUpper(), t); return *this; }
    DatasetDecl& money(const QString& fields);
    DatasetDecl& caption(const QString& field, QString text) { captions.emplace_back(field.toUpper(), std::move(text)); return *this; }
    DatasetDecl& tag(const QString& field, int mark) { tags.emplace_back(field.toUpper(), mark); return *this; }
    DatasetDecl& format(const QString& field, QString fmt) { displayFormats.emplace_back(field.toUpper(), std::move(fmt)); return *this; }
};

// A date and time shown without a format of its own: "yyyy-MM-dd", followed by " HH:mm:ss" when
// the time is not midnight (a date column holds its days at midnight).
QString DateTimeText(const QDateTime& t);

// Whether two field values are the same: both null, equal amounts, or the same text.
bool sameFieldValue(const QVariant& a, const QVariant& b);

// The values of one row, in the order of the dataset's fields.
using RowValues = std::vector<QVariant>;

// Read and write access to one row's values by field name, handed to the calculate hook.
class RowRef {
public:
    RowRef(const Dataset& dataset, RowValues& values) : m_dataset(dataset), m_values(values) {}
    QVariant value(const QString& field) const;
    void setValue(const QString& field, const QVariant& value);
    QString text(const QString& field) const { return value(field).toString(); }

private:
    const Dataset& m_dataset;
    RowValues& m_values;
};

// A dataset at run time: its rows (fetched as needed), a current row, states and events.
//
// Reading: open(), then next()/prior()/first()/last()/moveTo() and value()/text()/integer()/
// money()/date() by field name. Writing: append() or insert() (state Insert), edit() (state Edit),
// setValue(), then post() or cancel(); remove() deletes the current row. Errors are thrown as
// DbError; a post the database refuses leaves the state and the typed values as they were.
// A post or delete whose row another user changed since it was read, in any column it writes,
// throws DbConflict (nothing written; the typed values stay); deleting a row another user deleted
// already just drops it. After a post the row holds what the database stored (an empty text as
// NULL, a date at its column's precision), so that its next post is no conflict.
//
// Further rules a data module relies on:
// - Automatic commit (the default): each post and delete commits at once in the update
//   transaction. For a write of several rows use MultiRowWrite.
// - After a post the row is re-read (unless the declaration says noReread()); a row that is gone
//   then is dropped when the declaration says dropsVanished(), otherwise kept as it was.
// - A detail re-reads when its master's current row changes (at once, or 150 ms after the last
//   move with waitsForScrolling()); it opens and closes with its master once it was opened.
// - A detail's pending edit is posted before its master's current row changes (a move, an insert, a
//   delete, a re-read, a sort or filter) or the master posts; when the database refuses it, the
//   error goes to the caller and the master stays where it was, with the detail still in edit.
//   Errors of the delayed re-read reach the error reporter (platform/ErrorReport.h).
// - Writes stay prepared and are bound again for each row. A Firebird select outside a
//   transaction begun explicitly stays prepared too and reads in its link's read-only snapshot,
//   so that each run sees one committed moment no older than the clerk's action (see Statement and
//   Transaction). Rows read in packets come from the moment of the first: no snapshot is held while
//   the desk waits for the clerk, so a cursor still open then is read to its end in its moment
//   (the rows wait in memory for the packets that follow), as is one reading in a snapshot of its
//   own (cursorSnapshot), whose rest is fetched then with what is read beside it.
// - The connection must outlive its datasets.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset(Connection& connection, DatasetDecl decl, QObject* parent = nullptr);
    ~Dataset() override;

    const QString& name() const { return m_decl.name; }
    const DatasetDecl& declaration() const { return m_decl; }
    Connection& connection() const { return m_connection; }

    // --- statements and parameters
    // Replaces the select text (the member list and other composed lists); a re-open uses it.
    // sameColumns: the new text delivers the same columns (another filter or page), so the field
    // list is kept (Firebird's driver asks the server about every amount column when it is read).
    void setSelectSql(const QString& sql, bool sameColumns = false);
    // The same with a composed statement, whose own values fill its placeholders.
    void setSelect(const SqlStatement& statement, bool sameColumns = false);
    QString selectSql() const { return m_decl.selectSql; }
    // The select as it runs: its text and, for a composed one, its values (to be set back later).
    SqlStatement selectStatement() const { return {m_decl.selectSql, m_selectValues.value_or(QVariantList())}; }
    void setParam(const QString& name, const QVariant& value);
    void clearParams() { m_params.clear(); }
    QVariant param(const QString& name) const;

    // --- master–detail
    void setMaster(Dataset* master);
    Dataset* master() const { return m_master; }
    // Holds the details where they stand while the caller moves this dataset through rows it does not
    // stay on (a re-open followed by a locate): when the last hold ends, they follow the row it then
    // stands on, once.
    class DetailsHold {
    public:
        explicit DetailsHold(Dataset& master);
        ~DetailsHold();
        DetailsHold(const DetailsHold&) = delete;
        DetailsHold& operator=(const DetailsHold&) = delete;

    private:
        Dataset& m_master;
    };
    // Does a pending delayed re-read ("waits") now; tests and callers that need the rows at once.
    void flushPendingReread();
    bool hasPendingReread() const;
    // Whether this dataset waits for its master's scrolling to stop before it re-reads (the
    // declaration's "waits" at first). Switching the wait off does a pending re-read at once, so
    // that the rows follow the master's current row from here on.
    void setWaitsForScrolling(bool on);
    bool waitsForScrolling() const { return m_waits; }
    // While on, a move of the master does not re-read this dataset: the rows are only noted as no
    // longer following, and read for the master's current row by the next flushPendingReread() (a
    // caller about to use them; hasPendingReread() tells). A long walk of the master that uses a
    // detail for some of its rows reads it for those alone. Switching it off does a pending re-read
    // at once, so that the rows follow the master's current row again.
    void setFollowsOnDemand(bool on);
    bool followsOnDemand() const { return m_onDemand; }
    // The rows are to be read again (another write changed them): at their next use while following
    // on demand, else at once, keeping the position.
    void rereadBeforeUse();
    // Lookup fields find their source datasets through this function (set by the data module).
    void setLookupResolver(std::function<Dataset*(const QString&)> resolver) { m_lookupResolver = std::move(resolver); }

    // --- open, close, fetch
    void open();
    // Opens the dataset; a detail whose master is not open yet opens with it instead, reading
    // once, for the row the master then stands on (no read for no master row before).
    void openWithMaster();
    void close();
    // Closes and opens again, keeping the current row's position where it can.
    void refresh();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    // Rows fetched so far (after the filter); more may follow while canFetchMore().
    int rowCount() const { return static_cast<int>(m_view.size()); }
    bool canFetchMore() const;
    // Reads up to `rows` more rows (the declaration's packet when 0); returns how many came.
    int fetchMore(int rows = 0);
    void fetchAll();
    bool isEmpty() const { return m_view.empty() && !canFetchMore(); }

    // --- fields
    const std::vector<FieldDef>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when missing
    const FieldDef& field(const QString& name) const; // throws when missing
    // A value of the field as the grids show it (its display format; no display event).
    QString formatValue(const FieldDef& f, const QVariant& v) const;

    // --- navigation (positions count the rows after the filter, from 0)
    int currentRow() const { return m_current; }
    bool moveTo(int row);
    bool first() { return moveTo(0); }
    bool next();
    bool prior() { return m_current > 0 && moveTo(m_current - 1); }
    bool last();
    bool atEnd() const { return m_eof; }
    bool atStart() const { return m_bof; }
    // Finds the first row whose fields (';'-separated) equal the values and makes it current.
    bool locate(const QString& fields, const QVariantList& values, bool caseInsensitive = false,
                bool partial = false);

    // --- values of the current row (the edit buffer in Edit and Insert)
    QVariant value(const QString& field) const;
    QVariant valueAt(int row, int fieldIndex) const;
    QString text(const QString& field) const { return value(field).toString(); }
    qint64 integer(const QString& field) const { return value(field).toLongLong(); }
    Money money(const QString& field) const;
    QDate date(const QString& field) const { return value(field).toDate(); }
    QDateTime timestamp(const QString& field) const { return value(field).toDateTime(); }
    bool isNull(const QString& field) const { return value(field).isNull(); }
    // The value as it was read (before this edit).
    QVariant oldValue(const QString& field) const;
    // Sets a field of the edit buffer (Edit or Insert state); the value is converted to the
    // field's type (an amount from Money, text or a number; a date from text "yyyy-MM-dd").
    void setValue(const QString& field, const QVariant& value);
    void clearValue(const QString& field) { setValue(field, QVariant()); }
    // The field as shown: dates "yyyy-mm-dd", amounts "#,##0.00 zł", or the display hook's text.
    QString displayText(int row, int fieldIndex) const;

    // --- writing: a new row gets its initial values, its master's link and its generator key
    // before onNewRecord runs
    void append(); // after the rows fetched so far
    void insert(); // before the current row
    void edit();
    void post();
    void cancel();
    void remove();
    // What the details do when a re-read changed the row they hang on.
    enum class Details { Follow, Stay };
    // Re-reads the current row; drops it when it vanished and the dataset drops vanished rows. The
    // details follow a changed row unless the caller knows they cannot have changed (Stay).
    void refreshCurrentRow(Details details = Details::Follow);
    bool autoCommit() const { return m_autoCommit; }
    void setAutoCommit(bool on) { m_autoCommit = on; }
    Transaction& readTransaction() const;
    Transaction& updateTransaction() const;

    // --- local sort and filter
    struct SortKey {
        QString field;
        bool ascending = true;
    };
    // Sorts the fetched rows (all rows are fetched first); texts in Polish order.
    void setSort(std::vector<SortKey> keys);
    const std::vector<SortKey>& sort() const { return m_sort; }
    // A client-side filter over the fetched rows; an empty function shows every row.
    void setFilter(std::function<bool(const RowRef&)> accept);

    // --- events: plain functions the data module sets; an exception thrown by a before-hook
    // stops the operation (the state stays as it was)
    struct Events {
        std::function<void(Dataset&)> beforeOpen, afterOpen, beforeClose, afterClose;
        std::function<void(Dataset&)> beforePost, afterPost, beforeDelete, afterDelete;
        std::function<void(Dataset&)> beforeInsert, afterInsert, beforeEdit, afterScroll;
        std::function<void(Dataset&)> onNewRecord;
        std::function<void(Dataset&, RowRef&)> onCalcFields;
        // Display rule of a field: the text shown for a value of the given row (a null text = by
        // type). The rule may read the row's other fields through valueAt(row, ...).
        std::function<QString(const Dataset&, int row, const FieldDef&, const QVariant&)> displayText;
        // Runs inside the update transaction of a post or delete, before its statement: a check
        // that must see the same database state as the write. Throwing stops the write (rolled back,
        // the state and typed values kept).
        std::function<void(Dataset&, Transaction&)> guardWrite;
    } events;

signals:
    // For views: each change of the shown rows comes as an "about to" signal before it and a
    // signal after it (the table model turns them into its own begin/end calls).
    void opened();
    void closed();
    void aboutToReset();
    void rowsReset();                          // rows replaced (open, close, sort, filter)
    void aboutToAppendRows(int first, int last);
    void rowsAppended(int first, int last);    // rows fetched at the end, or a new row
    // A batch of the select's rows was read: the rows shown first to last (none when last < first),
    // `newCursor` for the first batch of a run of the select. Sent before the transaction the
    // cursor reads in ends, so that a read through it sees what the rows saw (cursorSnapshot).
    // Connect directly; a receiver must not throw.
    void rowsRead(platform::Transaction& transaction, int first, int last, bool newCursor);
    void aboutToInsertRow(int row);
    void rowInserted(int row);
    void aboutToRemoveRow(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentRowChanged(int row);
    void stateChanged();

private:
    struct Row {
        RowValues values;
    };
    void ensureFields(const QSqlQuery& query);
    void readRow(QSqlQuery& query, RowValues& out);
    void calculate(RowValues& values);
    QVariant convertIn(const FieldDef& f, const QVariant& v) const;
    QVariant lookupValue(const FieldDef& f, const RowValues& values) const;
    QVariant resolveParam(const QString& name, const RowValues* newValues, const RowValues* oldValues) const;
    QVariant masterValue(const QString& name) const;
    void prepareWriteStatements();
    void keepStoredText(const ParsedSql& statement);
    // The columns an insert or update writes; `table` holds the table's own columns once read (one
    // probe serves both statements).
    QStringList writeColumns(bool forInsert, std::optional<QSqlRecord>& table);
    // Whether the dataset reads its table whole ("SELECT * FROM <table> ..."), its fields read.
    bool readsWholeTable() const;
    QString derivedRefreshSql() const;
    QString derivedRefreshCondition() const;
    QString unchangedCondition(const QString& column, FieldType type) const;
    QString keyColumn(const QString& keyField) const;
    bool keysAreRowId() const;
    bool isMoneyParam(const QString& name) const;
    void ensureBrowse();
    void newRow(bool atEnd);
    void openLookupSources();
    void doOpen(bool keepPosition, bool reuseSnapshot = false);
    int fetchRows(int rows);
    void readRestWhenIdle();
    void endCursorTransaction() noexcept;
    void rebuildView();
    void applySort();
    bool accepts(RowValues& values) const;
    void setCurrent(int row, bool notify = true, bool details = true);
    void setState(State s);
    void masterScrolled();
    void masterOpened();
    void masterClosed();
    void rereadFromMaster();
    void rereadAfterWait();
    void postDetails();
    bool rereadRow(RowValues& values, bool* vanished);
    void dropViewRow(int viewRow);
    void detailsFollowChange(const RowValues& before, const RowValues& after);
    RowValues* currentValues();
    const RowValues* currentValues() const;

    // The value of `result` by key text, built when a lookup field of another dataset first reads
    // this one after its rows changed: grids look lookups up for every visible cell.
    const QHash<QString, QVariant>& lookupIndex(const QStringList& keys, const QString& result) const;
    struct LookupIndex {
        quint64 generation = 0;
        QHash<QString, QVariant> values;
    };
    mutable std::map<QString, LookupIndex> m_lookupIndexes;
    quint64 m_rowsGeneration = 1; // changes with every change of the rows

    Connection& m_connection;
    DatasetDecl m_decl;
    std::vector<FieldDef> m_fields;
    bool m_fieldsKnown = false;
    std::vector<std::pair<QString, QVariant>> m_params;
    std::optional<QVariantList> m_selectValues; // the values of a composed select
    Dataset* m_master = nullptr;
    std::vector<Dataset*> m_details;
    bool m_waits = false;
    bool m_onDemand = false;      // follows the master on demand (setFollowsOnDemand)
    bool m_demandPending = false; // the rows do not follow the master's current row yet
    bool m_wantedOpen = false;
    bool m_lookupsWithMaster = false; // openWithMaster(): the lookup sources open when the master does
    int m_detailsHeld = 0;       // DetailsHold scopes now open
    bool m_detailsMissed = false; // the details were told nothing of a move while held
    QTimer* m_rereadTimer = nullptr;
    QTimer* m_releaseTimer = nullptr; // ends a snapshot kept for the next re-read
    bool m_reuseRun = false;          // this run's select may be kept for the next re-read
    std::function<Dataset*(const QString&)> m_lookupResolver;

    Statement m_select, m_refresh, m_insert, m_update, m_delete;
    // The fields the re-read's columns fill (-1: none), for the statement text and field count given.
    std::vector<int> m_refreshColumns;
    QString m_refreshColumnsSql;
    size_t m_refreshColumnsFields = 0;
    bool m_writesPrepared = false;
    // The derived insert and update return values of the row (a key, the dates as stored).
    bool m_insertReturns = false, m_updateReturns = false;
    bool m_cursorOpen = false;
    bool m_resetting = false;
    Transaction* m_cursorReads = nullptr;       // the transaction the open select reads in
    Transaction* m_cursorTransaction = nullptr; // its own snapshot, begun for it (cursorSnapshot)
    bool m_cursorFresh = false;                 // no batch of the select was read yet

    std::vector<std::unique_ptr<Row>> m_rows; // every fetched row
    std::vector<Row*> m_view;                  // the rows shown, in order
    int m_current = -1;
    bool m_bof = true, m_eof = true;
    State m_state = State::Inactive;
    RowValues m_buffer;     // edit buffer in Edit / Insert
    bool m_autoCommit = true;
    std::vector<SortKey> m_sort;
    std::function<bool(const RowRef&)> m_filter;
};

// Posts rows of several datasets as one unit: automatic commit is off on them while it lives,
// their writes share the update transaction, and commit() ends it. Destroyed without commit() (an
// exception on the way) it rolls back, cancels pending inserts and edits, switches automatic
// commit back on and re-reads the datasets, so that nothing of the unit stays in the database.
class MultiRowWrite {
public:
    MultiRowWrite(Transaction& transaction, std::vector<Dataset*> datasets);
    ~MultiRowWrite();
    MultiRowWrite(const MultiRowWrite&) = delete;
    MultiRowWrite& operator=(const MultiRowWrite&) = delete;
    void commit();

private:
    Transaction& m_transaction;
    std::vector<Dataset*> m_datasets;
    bool m_done = false;
};

} // namespace platform
