/*
 * Keeps the rows of one SELECT in memory, lets the current row be edited, and writes changes back
 * with INSERT, UPDATE and DELETE statements that are derived where the declaration gives none. The
 * select fills m_rows packet by packet; m_view points to the accepted rows in display order, and
 * row numbers count in m_view. An edit works on m_buffer, which replaces the row's values after
 * the write succeeded. A master tells its details when it opens, moves or closes, and they read
 * again with its values as parameters. The aboutTo signals and their counterparts must stay around
 * each change of m_view. MultiRowWrite joins the posts of several datasets in one transaction.
 */
#include "platform/Dataset.h"

#include "platform/AmountRange.h"
#include "platform/LocalClock.h"
#include "platform/ErrorReport.h"
#include "platform/FirebirdReads.h"
#include "platform/FirebirdWaits.h"
#include "platform/SharedReads.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Each further move of the master restarts this wait, so moves 100 ms apart lead to one re-read,
// 150 ms after the last of them.
constexpr int masterScrollDelayMs = 150;

// The select is put in brackets as a derived table for the re-read of one row, and a semicolon
// inside the brackets would be a syntax error. "SELECT 1;; " gives "SELECT 1".
QString stripSemicolon(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(u';'))
        sql.chop(1);
    return sql;
}

// The first answer only: ensureFields() lets the declaration's fieldTypes overrule it afterwards.
// A driver type not listed here is handled as text.
FieldType typeOf(const QSqlField& f)
{
    switch (f.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QChar:
        return FieldType::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        // A scaled NUMERIC/DECIMAL column (both drivers report its scale as the precision).
        return f.precision() > 0 ? FieldType::Money : FieldType::Float;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::Timestamp;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    case QMetaType::Bool:
        return FieldType::Boolean;
    default:
        return FieldType::Text;
    }
}

// The one conversion of a driver's amount to Money: a dataset reads a scaled NUMERIC as its exact
// text on both back ends; a double (a statement of the driver's own) is rounded to the column's scale.
QVariant moneyFromDriver(const QVariant& v, int scale)
{
    // No amount stays no value, so that NULL and an amount of zero remain distinct.
    if (v.isNull())
        return QVariant();
    if (v.metaType().id() == QMetaType::QString) {
        const QString text = v.toString();
        if (const auto m = Money::parse(text))
            return QVariant::fromValue(*m);
        // A driver's exact text of more decimals than an amount keeps.
        if (const auto m = Money::fromDecimalText(text))
            return QVariant::fromValue(*m);
        // A double the driver wrote as text in its own way ("1e+15").
        bool isNumber = false;
        const double d = text.toDouble(&isNumber);
        return isNumber ? QVariant::fromValue(Money::fromDouble(d)) : QVariant();
    }
    if (v.metaType() == QMetaType::fromType<Money>())
        return v;
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
        // The calls in this file pass a scale of 4, which skips the rounding below; a scale of 2
        // would turn 1.239 into 1.24.
        Money m = Money::fromDouble(v.toDouble());
        if (scale > 0 && scale < 4)
            m = m.rounded(scale);
        return QVariant::fromValue(m);
    }
    // What is left counts as a whole number of zloty: an integer 12 is the amount 12.00.
    return QVariant::fromValue(Money::fromZloty(v.toLongLong()));
}

// A whole number written as such or as a NUMERIC column writes one ("90.0000"); none otherwise.
std::optional<qint64> wholeNumber(const QString& text, bool* tooLarge = nullptr)
{
    // Only zeros or spaces may follow the first dot, so "90.0000" goes on to ScaledDecimal() and
    // "90.5" does not. That early return leaves tooLarge as it was, so the caller reports "not a
    // number" rather than "too large".
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0 && !std::all_of(text.begin() + dot + 1, text.end(), [](QChar c) { return c == u'0' || c.isSpace(); }))
        return std::nullopt;
    return ScaledDecimal(text, 0, tooLarge);
}

// A text typed for a numeric field that is no number it can hold: refused, naming the field, and
// never stored as 0.
[[noreturn]] void refuseNumber(const Connection& connection, const FieldDef& f, const QString& text, bool tooLarge)
{
    const QString field = f.caption.isEmpty() ? f.name : f.caption;
    const QString why = tooLarge ? (f.type == FieldType::Money ? AmountOutOfRangeText() : QString::fromUtf8(dbtext::badValue))
                                 : QString::fromUtf8(dbtext::notANumber);
    // The function is marked [[noreturn]], so refuseValue() has to throw: convertIn() dereferences
    // the parsed value right after the call without a further test.
    connection.refuseValue(why + QStringLiteral("\nPole: %1 („%2”).").arg(field, text));
}

// Translates a format whose "mm" means both months and minutes into Qt's, where months are "MM".
// "yyyy-mm-dd hh:mm" is cut at position 11; the left part becomes "yyyy-MM-dd " and "hh:mm" stays.
// Without "hh" the whole text counts as a date and every "mm" becomes months.
QString qtDateFormat(const QString& vclFormat)
{
    // "yyyy-mm-dd hh:mm": months are "mm" before the time, minutes after "hh".
    QString out = vclFormat;
    const qsizetype h = out.indexOf(QStringLiteral("hh"));
    QString datePart = h < 0 ? out : out.left(h);
    const QString timePart = h < 0 ? QString() : out.mid(h);
    datePart.replace(QStringLiteral("mm"), QStringLiteral("MM"));
    return datePart + timePart;
}

// Ends a failed write's transaction. The write's own error goes on to the caller; a rollback that
// fails as well (a lost connection) is only logged, so that it does not hide that error.
void rollbackAfterFailure(Transaction& tx)
{
    try {
        tx.rollback();
    } catch (...) {
        logException(std::current_exception(), tx.name());
    }
}

} // namespace

// A time of exactly midnight is left out, so a timestamp at 00:00:00 reads like a plain date.
// Milliseconds are not shown, and an invalid time gives an empty text.
QString DateTimeText(const QDateTime& t)
{
    if (!t.isValid())
        return QString();
    QString text = t.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (t.time() != QTime(0, 0))
        text += t.time().toString(QStringLiteral(" HH:mm:ss"));
    return text;
}

// Two NULLs are equal, a NULL and a value are not. As soon as one side is Money both are compared
// as amounts, so the text "12.50" equals the amount 12.5; otherwise the texts are compared, so the
// integer 5 equals "5".
bool sameFieldValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.metaType() == QMetaType::fromType<Money>() || b.metaType() == QMetaType::fromType<Money>())
        return moneyFromDriver(a, 4) == moneyFromDriver(b, 4);
    return a.toString() == b.toString();
}

// ---------------------------------------------------------------------------------------------
// DatasetDecl

DatasetDecl& DatasetDecl::calculated(const QString& field, FieldType type)
{
    // The name is kept in upper case like the column names ensureFields() takes from the driver.
    // The field gets a slot in each row that stays empty until the onCalcFields handler fills it.
    FieldDef f;
    f.name = field.toUpper();
    f.type = type;
    f.kind = FieldKind::Calculated;
    extraFields.push_back(f);
    return *this;
}

// keyFields and lookupKeys are lists separated by semicolons and paired by position; lists of
// different length make lookupValue() show nothing. The dataset's name goes to the lookup resolver
// unchanged, unlike the field names, which are turned to upper case.
DatasetDecl& DatasetDecl::lookup(const QString& field, const QString& keyFields, const QString& dataset,
                                 const QString& lookupKeys, const QString& resultField)
{
    FieldDef f;
    f.name = field.toUpper();
    f.kind = FieldKind::Lookup;
    f.keyFields = keyFields.toUpper();
    f.lookupDataset = dataset;
    f.lookupKeys = lookupKeys.toUpper();
    f.lookupResult = resultField.toUpper();
    extraFields.push_back(f);
    return *this;
}

DatasetDecl& DatasetDecl::money(const QString& fields)
{
    // "A;B" marks both fields. ensureFields() applies the marks after the extra fields were added,
    // so a calculated or lookup field can be declared an amount as well.
    for (const QString& f : fields.toUpper().split(u';', Qt::SkipEmptyParts))
        fieldTypes.emplace_back(f, FieldType::Money);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// RowRef

QVariant RowRef::value(const QString& field) const
{
    // An unknown field gives no value here, where Dataset::value() would throw. Looked-up results
    // are not stored in a row, so a filter or a calculation does not find them through this call.
    const int i = m_dataset.fieldIndex(field);
    return i < 0 || i >= static_cast<int>(m_values.size()) ? QVariant() : m_values[i];
}

// Stores the value as it comes, without convertIn(), a check of the state or a signal. The handler
// therefore has to supply the field's own type: applySort() reads an amount with value<Money>(),
// for example. Unknown fields are ignored.
void RowRef::setValue(const QString& field, const QVariant& value)
{
    const int i = m_dataset.fieldIndex(field);
    if (i >= 0 && i < static_cast<int>(m_values.size()))
        m_values[i] = value;
}

// ---------------------------------------------------------------------------------------------
// Dataset

Dataset::Dataset(Connection& connection, DatasetDecl decl, QObject* parent)
    : QObject(parent), m_connection(connection), m_decl(std::move(decl))
{
    setObjectName(m_decl.name);
    m_waits = m_decl.waits;
    m_select.setKeptReadCommitted(m_decl.keptReadCommitted);
    // With exact numbers scaled columns arrive as text, which moneyFromDriver() turns into an
    // amount without a detour through a double.
    for (Statement* st : {&m_select, &m_refresh, &m_insert, &m_update, &m_delete})
        st->setExactNumbers(true);
    // lookupIndex() compares this counter to learn whether its hash is still good, so a change of
    // the rows has to be announced by one of these signals. Being connected first, the counter is
    // raised before slots connected later run, and a slot that looks something up already gets the
    // new rows.
    const auto changed = [this] { ++m_rowsGeneration; };
    connect(this, &Dataset::opened, this, changed);
    connect(this, &Dataset::closed, this, changed);
    connect(this, &Dataset::rowsReset, this, changed);
    connect(this, &Dataset::rowsAppended, this, changed);
    connect(this, &Dataset::rowInserted, this, changed);
    connect(this, &Dataset::rowRemoved, this, changed);
    connect(this, &Dataset::rowChanged, this, changed);
}

Dataset::~Dataset()
{
    // The select is finished before the transaction it reads in is ended.
    if (m_cursorTransaction) {
        m_select.finish();
        endCursorTransaction();
    }
    if (m_master)
        std::erase(m_master->m_details, this);
    // Details are not owned. They live on without a master, and must not keep a pointer to this
    // one.
    for (Dataset* d : m_details)
        d->m_master = nullptr;
}

// A shared read takes precedence over the dataset's declared transaction. This holds for what
// reads through here: the re-read of a row, the probe for the table's columns and the next
// generator value.
Transaction& Dataset::readTransaction() const
{
    if (Transaction* shared = SharedReads::transactionFor(*this, false))
        return *shared;
    return m_connection.transaction(m_decl.transactionName);
}

// MultiRowWrite compares the address returned here with its own transaction, so the same name has
// to lead to the same object at each call.
Transaction& Dataset::updateTransaction() const
{
    return m_connection.transaction(m_decl.updateTransactionName);
}

void Dataset::setSelect(const SqlStatement& statement, bool sameColumns)
{
    setSelectSql(statement.sql, sameColumns);
    // Set after the call above, which resets the values of the former select.
    m_selectValues = statement.binds;
}

// Takes effect at the next open; rows already read stay. Pass sameColumns as true just when the
// new select delivers the same columns in the same order: the field list is then kept, and
// readRow() takes values by position.
void Dataset::setSelectSql(const QString& sql, bool sameColumns)
{
    m_selectValues.reset();
    m_decl.selectSql = sql;
    // An empty statement makes doOpen() set the select again even when the text is the same as
    // before and only the bound values differ.
    m_select.setSql(QString());
    if (!sameColumns) {
        m_fieldsKnown = false;
        m_writesPrepared = false;
        m_refreshColumnsSql.clear();
    } else if (m_decl.refreshSql.isEmpty()) {
        // The derived re-read is made from the select.
        m_writesPrepared = false;
    }
}

// The value is used the next time a statement runs. The rows on hand are not read again by this
// call.
void Dataset::setParam(const QString& name, const QVariant& value)
{
    setSqlParam(m_params, name, value);
}

QVariant Dataset::param(const QString& name) const
{
    return sqlParam(m_params, name);
}

// Keeps both ends of the link in step: the detail's pointer and the master's list. A null master
// just detaches. Nothing is read here; the new master's values count from the next read on.
void Dataset::setMaster(Dataset* master)
{
    if (m_master)
        std::erase(m_master->m_details, this);
    m_master = master;
    if (m_master)
        m_master->m_details.push_back(this);
}

// --- fields -----------------------------------------------------------------------------------

int Dataset::fieldIndex(const QString& name) const
{
    // Compares without regard to case, and the first match wins, so a column of the select hides
    // an extra field of the same name. Before the first open the list is empty and each name gives
    // -1.
    for (int i = 0; i < static_cast<int>(m_fields.size()); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The reference points into m_fields. It is not to be kept over a change of the select, since the
// next open may rebuild the list.
const FieldDef& Dataset::field(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw std::out_of_range(noFieldText(m_decl.name, name).toStdString());
    return m_fields[i];
}

void Dataset::ensureFields(const QSqlQuery& query)
{
    if (m_fieldsKnown)
        return;
    // The order is a rule: the select's columns come first, in the select's order, because
    // readRow() uses a field's index as the query's column number. Extra fields follow, and then
    // the declaration's types, captions, tags and formats are laid over by name; names that match
    // no field are skipped.
    m_fields.clear();
    const QSqlRecord rec = query.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField sf = rec.field(i);
        FieldDef f;
        f.name = sf.name().toUpper();
        f.type = typeOf(sf);
        m_fields.push_back(f);
    }
    for (const FieldDef& extra : m_decl.extraFields)
        m_fields.push_back(extra);
    for (const auto& [name, type] : m_decl.fieldTypes)
        if (const int i = fieldIndex(name); i >= 0)
            m_fields[i].type = type;
    for (const auto& [name, caption] : m_decl.captions)
        if (const int i = fieldIndex(name); i >= 0)
            m_fields[i].caption = caption;
    for (const auto& [name, mark] : m_decl.tags)
        if (const int i = fieldIndex(name); i >= 0)
            m_fields[i].tag = mark;
    for (const auto& [name, fmt] : m_decl.displayFormats)
        if (const int i = fieldIndex(name); i >= 0)
            m_fields[i].displayFormat = fmt;
    // The default formats come last, when the types are settled, so a column that the declaration
    // turned into an amount gets the amount's format. A declared format is left as it is.
    for (int i = 0; i < static_cast<int>(m_fields.size()); ++i) {
        FieldDef& f = m_fields[i];
        if (f.displayFormat.isEmpty()) {
            if (f.type == FieldType::Date)
                f.displayFormat = QStringLiteral("yyyy-mm-dd");
            else if (f.type == FieldType::Money)
                f.displayFormat = QStringLiteral("#,##0.00 zł");
        }
    }
    m_fieldsKnown = true;
}

// Brings a value from the program or the user into the field's type; fromDriver() does the same
// for values read. A numeric text that does not fit is refused by an exception, so setValue() has
// not touched the buffer by then.
QVariant Dataset::convertIn(const FieldDef& f, const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    // A text for a numeric field is its number; an empty one no value.
    const bool numeric = f.type == FieldType::Money || f.type == FieldType::Integer || f.type == FieldType::Float;
    if (numeric && v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty())
        return QVariant();
    switch (f.type) {
    case FieldType::Money:
        if (v.metaType().id() == QMetaType::QString) {
            const QString text = v.toString();
            const auto m = Money::parse(text);
            if (!m)
                refuseNumber(m_connection, f, text, AmountOutOfRange(text));
            return QVariant::fromValue(*m);
        }
        return moneyFromDriver(v, 4);
    case FieldType::Integer:
        if (v.metaType().id() == QMetaType::QString) {
            bool tooLarge = false;
            const QString text = v.toString();
            const std::optional<qint64> n = wholeNumber(text, &tooLarge);
            if (!n)
                refuseNumber(m_connection, f, text, tooLarge);
            return QVariant(qlonglong(*n));
        }
        return v.metaType().id() == QMetaType::LongLong ? v : QVariant(v.toLongLong());
    case FieldType::Float:
        if (v.metaType().id() == QMetaType::QString) {
            // The decimal comma the clerk types, or the dot.
            QString text = v.toString().trimmed();
            text.replace(u',', u'.');
            bool ok = false;
            const double d = text.toDouble(&ok);
            if (!ok || !std::isfinite(d))
                refuseNumber(m_connection, f, v.toString(), false);
            return QVariant(d);
        }
        return QVariant(v.toDouble());
    case FieldType::Date:
        if (v.metaType().id() == QMetaType::QString)
            return QVariant(QDate::fromString(v.toString(), Qt::ISODate));
        return QVariant(v.toDate());
    case FieldType::Timestamp:
        if (v.metaType().id() == QMetaType::QString)
            return fromDriverDateTime(QVariant(QDateTime::fromString(v.toString(), Qt::ISODate)));
        // A date alone is midnight of its day (Qt would take the first hour of a day without one).
        if (v.metaType().id() == QMetaType::QDate)
            return QVariant(dayStart(v.toDate()));
        return fromDriverDateTime(QVariant(v.toDateTime()));
    case FieldType::Text:
        return v.metaType().id() == QMetaType::QString ? v : QVariant(v.toString());
    default:
        return v;
    }
}

// The one place where a driver's value becomes a field's value.
static QVariant fromDriver(FieldType type, QVariant v)
{
    // Unlike convertIn() this refuses nothing: a read row has to be shown, so a text that does not
    // fit is converted as far as it goes.
    if (v.isNull())
        return QVariant();
    switch (type) {
    case FieldType::Money:
        return moneyFromDriver(v, 4);
    case FieldType::Integer:
        if (v.metaType().id() == QMetaType::QString) {
            // A NUMERIC column's text ("90.0000") is its whole number.
            if (const std::optional<qint64> n = wholeNumber(v.toString()))
                return QVariant(qlonglong(*n));
            // A text with real decimals is rounded, halves away from zero: "90.5" gives 91 and
            // "90.4" gives 90.
            return QVariant(qlonglong(std::llround(v.toString().toDouble())));
        }
        return v;
    case FieldType::Float:
        return v.metaType().id() == QMetaType::QString ? QVariant(v.toString().toDouble()) : v;
    case FieldType::Timestamp:
        return fromDriverDateTime(v);
    default:
        return v;
    }
}

// Data fields take the query's column of the same index; the other fields get an empty slot, which
// keeps values and m_fields the same length. The calculation runs last, as its handler may read
// the data fields.
void Dataset::readRow(QSqlQuery& query, RowValues& out)
{
    const int n = static_cast<int>(m_fields.size());
    out.resize(n);
    for (int i = 0; i < n; ++i) {
        const FieldDef& f = m_fields[i];
        out[i] = f.kind == FieldKind::Data ? fromDriver(f.type, query.value(i)) : QVariant();
    }
    calculate(out);
}

// Called for a row just read, a new record's buffer and a row just posted; setValue() does not
// call it, so calculated fields keep their values while the user types. The handler has to read
// through the RowRef: the row is not necessarily the current one, and Dataset::value() would look
// there.
void Dataset::calculate(RowValues& values)
{
    if (!events.onCalcFields)
        return;
    RowRef ref(*this, values);
    events.onCalcFields(*this, ref);
}

namespace {

// A lookup key as text: values that sameFieldValue() takes as equal give the same text.
QString lookupKeyText(const QVariant& v)
{
    // The control character in front keeps a missing value apart from an empty text and from the
    // plain word "null".
    if (v.isNull())
        return QStringLiteral("\x01null");
    if (v.metaType() == QMetaType::fromType<Money>())
        return moneyFromDriver(v, 4).value<Money>().toExactString();
    return v.toString();
}

} // namespace

// Keeps one hash for each combination of key fields and result field, rebuilt on the first lookup
// after the rows changed. It covers m_rows rather than m_view, so a filter on the dictionary does
// not hide entries, and it covers just the rows fetched so far; a further packet raises the
// counter and leads to a rebuild.
const QHash<QString, QVariant>& Dataset::lookupIndex(const QStringList& keys, const QString& result) const
{
    LookupIndex& index = m_lookupIndexes[keys.join(u';') + u'|' + result];
    if (index.generation == m_rowsGeneration)
        return index.values;
    index.values.clear();
    // Noted before the checks below, so that an index left empty for want of a field is not built
    // again at each call.
    index.generation = m_rowsGeneration;
    std::vector<int> keyIdx;
    for (const QString& k : keys)
        keyIdx.push_back(fieldIndex(k));
    const int resultIdx = fieldIndex(result);
    if (resultIdx < 0 || std::find(keyIdx.begin(), keyIdx.end(), -1) != keyIdx.end())
        return index.values;
    for (const auto& row : m_rows) {
        // Key parts are joined with a separator character: 5 and "A" give "5", the separator, "A".
        // Without it the pairs ("1", "23") and ("12", "3") would be the same key. lookupValue()
        // has to build its key in the same way.
        QString key;
        for (size_t k = 0; k < keyIdx.size(); ++k)
            key += (k ? QStringLiteral("\x1f") : QString()) + lookupKeyText(row->values[keyIdx[k]]);
        if (!index.values.contains(key)) // the first row of a key wins
            index.values.insert(key, row->values[resultIdx]);
    }
    return index.values;
}

// The result is looked up at each reading and not stored in the row, so it follows changes in the
// dictionary. A missing resolver, a closed dictionary, lists that do not pair up and a key that is
// not found all give no value. The keys come from `values`, so during an edit the buffer decides.
QVariant Dataset::lookupValue(const FieldDef& f, const RowValues& values) const
{
    Dataset* source = m_lookupResolver ? m_lookupResolver(f.lookupDataset) : nullptr;
    if (!source || !source->isActive())
        return QVariant();
    const QStringList mine = f.keyFields.split(u';', Qt::SkipEmptyParts);
    const QStringList theirs = f.lookupKeys.split(u';', Qt::SkipEmptyParts);
    if (mine.size() != theirs.size())
        return QVariant();
    QString key;
    for (qsizetype k = 0; k < mine.size(); ++k) {
        const int i = fieldIndex(mine[k]);
        const QVariant v = i < 0 ? QVariant() : values[i];
        key += (k ? QStringLiteral("\x1f") : QString()) + lookupKeyText(v);
    }
    return source->lookupIndex(theirs, f.lookupResult).value(key);
}

// --- parameters -------------------------------------------------------------------------------

QVariant Dataset::masterValue(const QString& name) const
{
    // A closed master or one without a current row gives no value, and the detail's select then
    // runs with NULL. While the master is being edited its value() returns the buffer, so a detail
    // read meanwhile uses the values not yet posted.
    if (!m_master || !m_master->isActive())
        return QVariant();
    const int i = m_master->fieldIndex(name);
    if (i < 0)
        return QVariant();
    return m_master->value(name);
}

// The order decides: "OLD_" names take the value as read, "MAS_" names the master's, then come the
// row being written, the parameters set by hand and at last a master's field of the same name. In
// an update :OLD_NR is the number read and :NR the new one. The select passes no rows, so its
// names go to the master or the parameters.
QVariant Dataset::resolveParam(const QString& name, const RowValues* newValues, const RowValues* oldValues) const
{
    if (oldValues && name.startsWith(QStringLiteral("OLD_"))) {
        const int i = fieldIndex(name.mid(4));
        if (i >= 0)
            return (*oldValues)[i];
    }
    if (name.startsWith(QStringLiteral("MAS_")))
        return masterValue(name.mid(4));
    if (newValues) {
        const int i = fieldIndex(name);
        if (i >= 0) {
            // Whether an empty text is sent as NULL must agree with keepStoredText(), which puts
            // the same NULL in the row. Otherwise the next update would compare the column with a
            // text the database does not hold.
            const QVariant& v = (*newValues)[i];
            if (m_fields[i].type == FieldType::Text && v.metaType().id() == QMetaType::QString
                && v.toString().isEmpty())
                return m_decl.emptyTextAsNull ? QVariant() : QVariant(QString(u""_s));
            return v;
        }
    }
    // A parameter set by hand comes before the master's field of the same name and so replaces it.
    for (const auto& [k, v] : m_params)
        if (k == name)
            return v;
    if (m_master && m_master->fieldIndex(name) >= 0)
        return masterValue(name);
    return QVariant();
}

// Tells the statement which placeholders stand for amounts, by names treated much as in
// resolveParam(); a change to the prefixes there belongs here too. It is asked when a statement's
// text is set. At the first open the dataset has no fields yet, so the answer then rests on the
// parameters set so far and the master's fields. A field whose own name begins with "OLD_" or
// "MAS_" keeps that name.
bool Dataset::isMoneyParam(const QString& name) const
{
    QString n = name;
    const Dataset* owner = this;
    if (n.startsWith(QStringLiteral("OLD_")) && fieldIndex(n) < 0)
        n = n.mid(4);
    else if (n.startsWith(QStringLiteral("MAS_")) && fieldIndex(n) < 0) {
        n = n.mid(4);
        owner = m_master;
    }
    for (const auto& [k, v] : m_params)
        if (k == name && v.metaType() == QMetaType::fromType<Money>())
            return true;
    if (owner) {
        const int i = owner->fieldIndex(n);
        if (i >= 0)
            return owner->m_fields[i].type == FieldType::Money;
    }
    if (m_master) {
        const int i = m_master->fieldIndex(n);
        if (i >= 0)
            return m_master->m_fields[i].type == FieldType::Money;
    }
    return false;
}

// --- write statements ---------------------------------------------------------------------------

QStringList Dataset::writeColumns(bool forInsert, std::optional<QSqlRecord>& columns)
{
    // A declared list is used as it is. `columns` belongs to the caller and is filled by the first
    // call that needs it, so the insert list and the update list cost one question to the server
    // together.
    const QStringList& explicitList = forInsert ? m_decl.insertColumnNames : m_decl.updateColumnNames;
    if (!explicitList.isEmpty())
        return explicitList;
    if (!columns && readsWholeTable()) {
        // The columns its rows came with are the table's: nothing to ask the server.
        QSqlRecord read;
        for (const FieldDef& f : m_fields)
            if (std::none_of(m_decl.extraFields.begin(), m_decl.extraFields.end(),
                             [&f](const FieldDef& extra) { return extra.name == f.name; }))
                read.append(QSqlField(f.name));
        columns = read;
    }
    if (!columns) {
        // The table's columns as the connection sees them (schema search path included).
        QSqlQuery probe(readTransaction().database());
        probe.setForwardOnly(true);
        // The condition lets no row through; the answer still describes the table's columns.
        if (!probe.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(checkedIdentifier(m_decl.tableName))))
            m_connection.raise(probe.lastError(), probe.lastQuery());
        columns = probe.record();
        probe.finish();
        probe.clear();
    }
    const QSqlRecord& table = *columns;
    QStringList cols;
    for (const FieldDef& f : m_fields) {
        if (f.kind != FieldKind::Data || m_decl.excludedColumnNames.contains(f.name))
            continue;
        // The key made by the database is left out of the insert and comes back through RETURNING.
        if (forInsert && m_decl.keyFromDatabase && m_decl.keyFieldNames.contains(f.name))
            continue;
        // Columns that a select takes from joined tables or names itself are not in the table and
        // are left out, so a dataset over a join still writes its own table.
        if (table.indexOf(f.name) < 0 && table.indexOf(f.name.toLower()) < 0)
            continue;
        cols << f.name;
    }
    return cols;
}

bool Dataset::readsWholeTable() const
{
    // "SELECT * FROM <table>", bare or with a condition or an order: the select names no other
    // table and no column of its own.
    static const QRegularExpression whole(QStringLiteral(R"(^\s*SELECT\s+\*\s+FROM\s+([A-Za-z_][A-Za-z0-9_$]*)(\s+(WHERE|ORDER\s+BY)\b[\s\S]*)?$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // "SELECT * FROM T ORDER BY NR" passes with T as the captured table. A second table, a join or
    // an alias after the name does not match, and the caller then asks the server for the columns.
    const auto reads = [this](const QString& sql) {
        const QRegularExpressionMatch m = whole.match(sql);
        return m.hasMatch() && m.captured(1).compare(m_decl.tableName, Qt::CaseInsensitive) == 0;
    };
    // The known fields came from the select that ran, so that one has to read the whole table too,
    // not just the declared text, which may have been replaced since.
    return m_fieldsKnown && reads(m_decl.selectSql) && (m_select.isEmpty() || reads(m_select.sql()));
}

bool Dataset::keysAreRowId() const
{
    return m_connection.backend() == Backend::PostgreSql && m_decl.keyFieldNames.size() == 1
        && m_decl.keyFieldNames.first() == u"ROWID";
}

QString Dataset::keyColumn(const QString& keyField) const
{
    // "ROWID" stands for the back end's row identifier, which the select delivers as ROWID.
    if (keyField.compare(QStringLiteral("ROWID"), Qt::CaseInsensitive) == 0)
        return m_connection.dialect().rowIdColumn();
    return checkedIdentifier(keyField);
}

// The condition that a column still holds what this row read (":OLD_<column>"). Dates and times
// compare at the millisecond, the precision the drivers deliver: Firebird keeps tenths of a
// millisecond and PostgreSQL microseconds, and a difference the row cannot even hold is no change.
// Blobs compare whole (both servers accept them in a comparison; the value read travels again),
// floating-point numbers as read (both drivers give them back exactly as the server holds them).
QString Dataset::unchangedCondition(const QString& column, FieldType type) const
{
    const bool firebird = m_connection.backend() == Backend::Firebird;
    const QString old = u":OLD_"_s + column;
    // The CAST gives the placeholder a type that the server could not infer from IS NULL or from
    // the interval arithmetic. The bounds are open: a value read as 10:00:00.123 matches a stored
    // 10:00:00.1234, but not one a full millisecond away.
    if (type == FieldType::Timestamp) {
        const QString read = u"CAST(%1 AS TIMESTAMP)"_s.arg(old);
        const QString within = firebird
            ? u"%1 > DATEADD(-1 MILLISECOND TO %2) AND %1 < DATEADD(1 MILLISECOND TO %2)"_s
            : u"%1 > %2 - INTERVAL '1 millisecond' AND %1 < %2 + INTERVAL '1 millisecond'"_s;
        // Two NULLs count as unchanged. With NULL on one side the comparison is unknown, so the
        // row is not found and the write ends as a conflict.
        return u"(%1 IS NULL AND %2 IS NULL OR "_s.arg(column, read) + within.arg(column, read) + u')';
    }
    if (type == FieldType::Time) {
        // Times of day subtract without wrapping at midnight: Firebird in seconds, PostgreSQL as an
        // interval.
        const QString read = u"CAST(%1 AS TIME)"_s.arg(old);
        const QString within = firebird ? u"ABS(%1 - %2) < 0.001"_s : u"ABS(EXTRACT(EPOCH FROM %1 - %2)) < 0.001"_s;
        return u"(%1 IS NULL AND %2 IS NULL OR "_s.arg(column, read) + within.arg(column, read) + u')';
    }
    // A plain "=" is unknown when both sides are NULL, and a row with an empty column could then
    // not be updated.
    return u"%1 IS NOT DISTINCT FROM %2"_s.arg(column, old);
}

// The key is compared under the name the select delivers, not through keyColumn(), because the
// condition stands outside the bracketed select and sees just its result.
QString Dataset::derivedRefreshCondition() const
{
    QStringList conds;
    for (const QString& k : m_decl.keyFieldNames)
        conds << QStringLiteral("R_.%1 = :OLD_%1").arg(checkedIdentifier(k));
    return QStringLiteral(" WHERE ") + conds.join(" AND "_L1);
}

// With the select "SELECT * FROM A" and the key NR this gives "SELECT * FROM (SELECT * FROM A) R_
// WHERE R_.NR = :OLD_NR". The wrapping keeps joins and conditions, so a row that no longer meets
// the select's own condition counts as vanished. Without key fields there is no re-read.
QString Dataset::derivedRefreshSql() const
{
    if (m_decl.keyFieldNames.isEmpty())
        return QString();
    return QStringLiteral("SELECT * FROM (%1) R_").arg(stripSemicolon(m_decl.selectSql)) + derivedRefreshCondition();
}

void Dataset::prepareWriteStatements()
{
    // The statements are built at the first write or re-read of a row and kept until
    // setSelectSql() discards them. A statement that is neither declared nor derivable stays
    // empty, and post() and remove() refuse on that.
    if (m_writesPrepared)
        return;
    auto money = [this](const QString& n) { return isMoneyParam(n); };
    const QString table = m_decl.tableName.isEmpty() ? QString() : checkedIdentifier(m_decl.tableName);
    QStringList keyConds;
    // The old value is used for the key as well, so an update that changes the key still finds its
    // row.
    for (const QString& k : m_decl.keyFieldNames)
        keyConds << QStringLiteral("%1 = :OLD_%2").arg(keyColumn(k), checkedIdentifier(k));

    // PostgreSQL stores a time stamp at its column's precision (timestamp(0) rounds to the second):
    // a derived insert or update returns the dates and times as stored, and the row keeps those, so
    // that its next update finds what it wrote. Firebird stores what Qt binds (milliseconds) as it is.
    const bool returnsStored = m_connection.backend() == Backend::PostgreSql;
    auto storedDates = [&](const QStringList& cols) {
        QStringList dates;
        for (const QString& c : cols)
            if (const int i = fieldIndex(c); i >= 0 && (m_fields[i].type == FieldType::Timestamp || m_fields[i].type == FieldType::Time))
                dates << checkedIdentifier(c);
        return returnsStored ? dates : QStringList();
    };
    auto returningClause = [](const QStringList& cols) {
        return cols.isEmpty() ? QString() : QStringLiteral(" RETURNING ") + cols.join(", "_L1);
    };

    std::optional<QSqlRecord> tableColumns;
    QString insertSql = m_decl.insertSql;
    m_insertReturns = false;
    if (insertSql.isEmpty() && !table.isEmpty() && m_decl.canInsert) {
        const QStringList cols = writeColumns(true, tableColumns);
        QStringList params;
        for (const QString& c : cols)
            params << u':' + checkedIdentifier(c);
        // The columns NR and NAME give "INSERT INTO T (NR, NAME) VALUES (:NR, :NAME)"; the
        // placeholders carry the fields' names so that resolveParam() finds them in the buffer.
        insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(", "_L1), params.join(", "_L1));
        QStringList returned;
        if (keysAreRowId())
            returned << QStringLiteral("ctid AS ROWID");
        else if (m_decl.keyFromDatabase && !m_decl.keyFieldNames.isEmpty())
            returned << m_decl.keyFieldNames;
        returned << storedDates(cols);
        insertSql += returningClause(returned);
        // post() reads a returned row by this mark, so it has to follow what the clause above
        // really contains.
        m_insertReturns = !returned.isEmpty();
    }
    // An update or delete finds the row by its key and only while it still holds what was read
    // in the columns this dataset writes: another user's change is neither overwritten nor
    // deleted unseen.
    const QStringList cols = table.isEmpty() ? QStringList() : writeColumns(false, tableColumns);
    QStringList conds = keyConds;
    // The key is among the conditions already. Columns declared as unchecked are written without
    // comparing them, so a change of theirs in the meantime does not stop the write.
    for (const QString& c : cols) {
        if (m_decl.keyFieldNames.contains(c) || m_decl.uncheckedColumnNames.contains(c))
            continue;
        conds << unchangedCondition(checkedIdentifier(c), field(c).type);
    }
    QString updateSql = m_decl.updateSql;
    m_updateReturns = false;
    if (updateSql.isEmpty() && !table.isEmpty() && m_decl.canUpdate) {
        QStringList sets;
        for (const QString& c : cols)
            sets << QStringLiteral("%1 = :%1").arg(checkedIdentifier(c));
        // No update is built without a condition, since it would change the whole table.
        if (!sets.isEmpty() && !conds.isEmpty()) {
            updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(", "_L1), conds.join(" AND "_L1));
            // PostgreSQL gives an updated row a new row identifier: the update returns it.
            QStringList returned;
            if (keysAreRowId())
                returned << QStringLiteral("ctid AS ROWID");
            returned << storedDates(cols);
            updateSql += returningClause(returned);
            m_updateReturns = !returned.isEmpty();
        }
    }
    // A derived delete asks for key fields in addition to the column comparisons, because equal
    // column values alone can fit more than one row.
    QString deleteSql = m_decl.deleteSql;
    if (deleteSql.isEmpty() && !table.isEmpty() && m_decl.canDelete && !keyConds.isEmpty())
        deleteSql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, conds.join(" AND "_L1));
    const QString refreshSql = m_decl.refreshSql.isEmpty() ? derivedRefreshSql() : m_decl.refreshSql;

    m_insert.setSql(insertSql, money);
    m_update.setSql(updateSql, money);
    m_delete.setSql(deleteSql, money);
    if (m_decl.refreshSql.isEmpty() && m_selectValues && !refreshSql.isEmpty()) {
        // A composed select keeps its own values; the key's placeholders follow them.
        const SqlStatement head{QStringLiteral("SELECT * FROM (%1) R_").arg(stripSemicolon(m_decl.selectSql)),
                                *m_selectValues};
        // The parsed form is joined from two pieces that together spell refreshSql. A change to
        // the text in derivedRefreshSql() has to be made in `head` too.
        m_refresh.setParsed(refreshSql, ParsedSql::composed(head).append(ParsedSql(derivedRefreshCondition(), money)));
    } else {
        m_refresh.setSql(refreshSql, money);
    }
    m_writesPrepared = true;
}

// --- open / close / fetch ---------------------------------------------------------------------

void Dataset::open()
{
    // The wish is remembered apart from the state: masterOpened() opens just those details that
    // were wanted open.
    m_wantedOpen = true;
    if (isActive())
        return;
    doOpen(false);
    openLookupSources();
}

void Dataset::openWithMaster()
{
    // With a closed master the read is put off until masterOpened(). The second mark makes that
    // call open the dictionaries too, as open() would have done here.
    if (isActive())
        return;
    if (m_master && !m_master->isActive()) {
        m_wantedOpen = true;
        m_lookupsWithMaster = true;
        return;
    }
    open();
}

// A lookup field shows nothing while its dictionary is closed: open the dictionaries this dataset
// looks up in, once, when it opens.
void Dataset::openLookupSources()
{
    if (!m_lookupResolver)
        return;
    for (const FieldDef& f : m_fields) {
        if (f.kind != FieldKind::Lookup)
            continue;
        Dataset* source = m_lookupResolver(f.lookupDataset);
        if (!source || source == this || source->isActive() || !m_connection.isOpen())
            continue;
        // A dictionary that fails to open leaves its lookup field empty; the dataset stays usable and
        // the user is told why.
        runReported([source] { source->open(); }, source->name());
    }
}

// A pending edit is posted first, and a refused post throws before any row is dropped. The
// position is kept by row number, not by key. A closed dataset is opened.
void Dataset::refresh()
{
    m_wantedOpen = true;
    ensureBrowse();
    doOpen(true);
}

// Runs the select and replaces the rows. Listeners hear aboutToReset, rowsReset, stateChanged,
// opened and currentRowChanged in this order, and the details come last. A failing select or first
// fetch leaves the dataset inactive without rows but still sends rowsReset and stateChanged, so
// that views do not stay in the middle of a reset.
void Dataset::doOpen(bool keepPosition, bool reuseSnapshot)
{
    // The details' edits are posted while their master row still exists. This dataset's own edit
    // is dropped by the next step, so callers that want it kept call ensureBrowse() first.
    postDetails();
    if (m_state == State::Edit || m_state == State::Insert)
        cancel();
    // Taken after the cancel, which may have removed an inserted row and moved the position.
    const int oldPosition = m_current;
    if (events.beforeOpen)
        events.beforeOpen(*this);
    // This read covers one that is still waiting, so the timer and the mark are cleared.
    if (m_rereadTimer)
        m_rereadTimer->stop();
    m_demandPending = false;
    {
        BusyScope busy(m_connection, m_decl.changesCursor);
        // The snapshot of a cursor still open ends before the select runs again.
        if (m_cursorTransaction) {
            m_select.finish();
            endCursorTransaction();
        }
        // The text is set just when it differs, so that a select kept prepared by an earlier read
        // can be used again.
        if (m_select.isEmpty() || m_select.sql() != m_decl.selectSql) {
            if (m_selectValues)
                m_select.setStatement({m_decl.selectSql, *m_selectValues});
            else
                m_select.setSql(m_decl.selectSql, [this](const QString& n) { return isMoneyParam(n); });
        }
        emit aboutToReset();
        // Until this is cleared fetchRows() leaves out its append signals, which must not come
        // inside a reset.
        m_resetting = true;
        m_rows.clear();
        m_view.clear();
        m_current = -1;
        m_cursorOpen = false;
        m_state = State::Inactive;
        try {
            m_reuseRun = reuseSnapshot;
            Transaction* reads = SharedReads::transactionFor(*this, true);
            // On Firebird a cursor read in packets can have a transaction of its own, which ends
            // when the last row is read. A shared read goes first, and without either the ordinary
            // read transaction is used.
            if (!reads && !m_decl.cursorTransactionName.isEmpty() && m_connection.backend() == Backend::Firebird) {
                Transaction& own = m_connection.transaction(m_decl.cursorTransactionName);
                {
                    const firebirdwaits::ReadOnlyStarts readOnly;
                    own.start();
                }
                // Noted after the start succeeded, so the member does not name a transaction that
                // failed to begin.
                m_cursorTransaction = &own;
                reads = &own;
            }
            m_cursorReads = reads ? reads : &readTransaction();
            // Makes the first fetch send rowsRead even when the select has no rows.
            m_cursorFresh = true;
            m_select.exec(*m_cursorReads, [this](const QString& n) { return resolveParam(n, nullptr, nullptr); },
                          true, reuseSnapshot && !m_cursorTransaction);
        } catch (...) {
            endCursorTransaction();
            m_resetting = false;
            emit rowsReset();
            emit stateChanged();
            throw;
        }
        // The query has run and can describe its columns; the fields must be known before the
        // first row is read.
        ensureFields(m_select.query());
        m_cursorOpen = true;
        m_state = State::Browse;
        if (!m_decl.keepsSortOrder)
            m_sort.clear();
        // A sort order concerns the whole result, so a sorted dataset reads to the end at once.
        // Otherwise one packet is enough to begin with.
        try {
            if (m_decl.fetchAllRows || !m_sort.empty())
                fetchRows(-1);
            else
                fetchRows(m_decl.packetRows);
        } catch (...) {
            endCursorTransaction();
            m_cursorOpen = false;
            m_resetting = false;
            m_state = State::Inactive;
            m_rows.clear();
            m_view.clear();
            emit rowsReset();
            emit stateChanged();
            throw;
        }
        if (!m_sort.empty())
            applySort();
        m_resetting = false;
    }
    emit rowsReset();
    emit stateChanged();
    emit opened();
    // With packets of 50 and an old position of 120, two more packets are fetched until row 120
    // exists. If just 80 rows are left the last one, 79, becomes current; without rows the
    // position is -1.
    int row = keepPosition ? std::max(oldPosition, 0) : 0;
    while (keepPosition && row >= rowCount() && canFetchMore())
        fetchMore();
    if (row >= rowCount())
        row = rowCount() - 1;
    if (events.afterOpen)
        events.afterOpen(*this);
    // The details are not told of a scroll here, because masterOpened() below also opens those
    // that were waiting for their master.
    setCurrent(row, true, false);
    if (m_detailsHeld > 0) {
        m_detailsMissed = true;
        return;
    }
    // A copy of the list is walked, since handlers running during a detail's read may attach or
    // detach details.
    for (Dataset* d : std::vector<Dataset*>(m_details))
        d->masterOpened();
}

// While a hold exists the master's moves are only noted in m_detailsMissed. Holds may be nested;
// the counter lets the last one to end do the catching up.
Dataset::DetailsHold::DetailsHold(Dataset& master) : m_master(master)
{
    ++m_master.m_detailsHeld;
}

// Walking through 200 rows under a hold costs one re-read per detail, for the row the master
// stands on at the end. The re-reads go through runReported() because an exception must not leave
// a destructor.
Dataset::DetailsHold::~DetailsHold()
{
    if (--m_master.m_detailsHeld > 0 || !m_master.m_detailsMissed)
        return;
    m_master.m_detailsMissed = false;
    // Left by a failure, the caller's handling decides what the master shows next.
    if (!m_master.isActive() || std::uncaught_exceptions() > 0)
        return;
    // A failing read is the detail's own to report, as after any move of the master.
    for (Dataset* d : std::vector<Dataset*>(m_master.m_details))
        platform::runReported([d] { d->isActive() ? d->masterScrolled() : d->masterOpened(); }, d->name());
}

// A pending edit is dropped with the buffer and not posted. Clearing m_wantedOpen keeps a detail
// closed when its master opens again, which is why masterClosed() saves and restores that mark
// around this call.
void Dataset::close()
{
    m_wantedOpen = false;
    if (!isActive())
        return;
    if (events.beforeClose)
        events.beforeClose(*this);
    if (m_rereadTimer)
        m_rereadTimer->stop();
    m_demandPending = false;
    emit aboutToReset();
    m_select.finish();
    endCursorTransaction();
    m_cursorOpen = false;
    m_rows.clear();
    m_view.clear();
    m_buffer.clear();
    m_current = -1;
    m_bof = m_eof = true;
    m_state = State::Inactive;
    emit rowsReset();
    emit stateChanged();
    emit closed();
    if (events.afterClose)
        events.afterClose(*this);
    for (Dataset* d : std::vector<Dataset*>(m_details))
        d->masterClosed();
}

// The end is known only after a fetch has met it: with packets of 50 and exactly 50 rows this
// stays true until the next fetch finds nothing.
bool Dataset::canFetchMore() const
{
    return isActive() && m_cursorOpen;
}

// Reads up to `rows` rows of the cursor, or all of them when negative. The count and the return
// value mean rows read, not rows accepted, so under a filter a packet may add few rows to the view
// or none.
int Dataset::fetchRows(int rows)
{
    if (!m_cursorOpen)
        return 0;
    QSqlQuery& q = m_select.query();
    const int firstView = rowCount();
    std::vector<Row*> accepted;
    if (rows > 0) {
        accepted.reserve(rows);
        m_rows.reserve(m_rows.size() + rows);
    }
    int n = 0;
    QSqlError error;
    while (rows < 0 || n < rows) {
        if (!q.next() || q.lastError().type() != QSqlError::NoError) {
            // The end of the rows, or a failure while reading them, which must not pass for the end
            // (the driver gives a row whose blob it could not read without it, and the error set).
            error = q.lastError();
            // Marked closed for an error as well, so that a cursor that failed is not read
            // further.
            m_cursorOpen = false;
            // A detail following its scrolling master keeps its select prepared for the next
            // re-read, for a moment: the snapshot is then ended.
            const bool keep = m_reuseRun && !m_cursorTransaction && error.type() == QSqlError::NoError;
            m_select.finish(keep);
            if (keep) {
                if (!m_releaseTimer) {
                    m_releaseTimer = new QTimer(this);
                    m_releaseTimer->setSingleShot(true);
                    m_releaseTimer->setInterval(Statement::snapshotReuseMs);
                    // A new read may have opened the cursor by the time the timer fires; its
                    // statement is then left alone.
                    connect(m_releaseTimer, &QTimer::timeout, this, [this] {
                        if (!m_cursorOpen)
                            m_select.release();
                    });
                }
                m_releaseTimer->start();
            }
            break;
        }
        // m_rows owns each row through its pointer, and m_view holds plain pointers to them. A row
        // therefore keeps its address when m_rows grows.
        auto row = std::make_unique<Row>();
        readRow(q, row->values);
        ++n;
        if (accepts(row->values))
            accepted.push_back(row.get());
        m_rows.push_back(std::move(row));
    }
    if (!accepted.empty()) {
        // While the rows are being replaced (open) the views hear of them only once, at the end.
        const int last = firstView + static_cast<int>(accepted.size()) - 1;
        // Listeners get the first and last new index: with 50 rows in the view and 3 accepted, 50
        // and 52. The first signal has to come before the view grows, the second after it.
        if (!m_resetting)
            emit aboutToAppendRows(firstView, last);
        m_view.insert(m_view.end(), accepted.begin(), accepted.end());
        if (!m_resetting)
            emit rowsAppended(firstView, last);
    }
    // Listeners may read what belongs to these rows in the same transaction, so the signal comes
    // before the transaction is ended below. A first fetch without accepted rows reports an empty
    // range, from 0 to -1.
    if (error.type() == QSqlError::NoError && m_cursorReads && (!accepted.empty() || m_cursorFresh)) {
        const bool fresh = std::exchange(m_cursorFresh, false);
        emit rowsRead(*m_cursorReads, firstView, firstView + static_cast<int>(accepted.size()) - 1, fresh);
    }
    if (error.type() != QSqlError::NoError) {
        // The failure is told first (the error log keeps it), then the snapshot ends.
        try {
            m_connection.raise(error, m_select.sql());
        } catch (...) {
            endCursorTransaction();
            throw;
        }
    }
    if (!m_cursorOpen)
        endCursorTransaction();
    else if (m_cursorTransaction)
        readRestWhenIdle();
    return n;
}

// A cursor reading in a snapshot begun for it must not hold that snapshot while the desk waits for
// the clerk (the server would keep every record version made since for the whole office): when the
// desk goes idle, or the clerk begins another action, its rest is read in that moment, with what
// is read beside its rows, and the snapshot ends. A failure then is told once the desk is awake.
void Dataset::readRestWhenIdle()
{
    firebirdreads::endWithReadSnapshots(this, [this] {
        try {
            fetchAll();
        } catch (...) {
            // The exception is kept because it is gone once this handler is left. With this
            // dataset as the timer's context the report is dropped if the dataset is destroyed
            // first.
            const std::exception_ptr failure = std::current_exception();
            QTimer::singleShot(0, this, [this, failure] { reportException(failure, name()); });
        }
    });
}

// Ends the snapshot begun for the select's cursor. It only read: a failure to end it (the link
// gone, which the error hook has noted) loses nothing.
void Dataset::endCursorTransaction() noexcept
{
    firebirdreads::letGo(this);
    // Cleared before the commit, so that a second call finds nothing to end: a failing fetch calls
    // this in fetchRows() and again in doOpen().
    Transaction* transaction = std::exchange(m_cursorTransaction, nullptr);
    m_cursorReads = nullptr;
    if (!transaction || !transaction->inTransaction())
        return;
    try {
        transaction->commit();
    } catch (const std::exception&) {
        transaction->rollbackAfterFailure();
    }
}

int Dataset::fetchMore(int rows)
{
    if (!canFetchMore())
        return 0;
    BusyScope busy(m_connection, m_decl.changesCursor);
    return fetchRows(rows > 0 ? rows : m_decl.packetRows);
}

void Dataset::fetchAll()
{
    if (!canFetchMore())
        return;
    BusyScope busy(m_connection, m_decl.changesCursor);
    fetchRows(-1);
}

// --- master–detail ----------------------------------------------------------------------------

void Dataset::masterOpened()
{
    // A detail that is already open, after a refresh of the master or because it stays open
    // without one, reads again or is marked for it; a closed one is opened.
    if (!m_wantedOpen)
        return;
    if (isActive()) {
        if (m_onDemand)
            masterScrolled();
        else
            rereadFromMaster();
        return;
    }
    doOpen(false);
    // The mark is taken back after doOpen(), so a failing read leaves it for the next attempt.
    if (std::exchange(m_lookupsWithMaster, false))
        openLookupSources();
}

void Dataset::masterClosed()
{
    if (m_decl.staysOpenWithoutMaster || !isActive())
        return;
    // close() clears the wish to be open; it is put back so that the detail returns with its
    // master.
    const bool wanted = m_wantedOpen;
    close();
    m_wantedOpen = wanted;
}

void Dataset::masterScrolled()
{
    if (!isActive())
        return;
    // The detail follows in one of three ways: on demand it is only marked, with a wait the timer
    // starts afresh, otherwise it reads at once. In the first two cases the rows of the former
    // master row are still there until the re-read.
    if (m_onDemand) {
        if (m_rereadTimer)
            m_rereadTimer->stop();
        m_demandPending = true;
        return;
    }
    if (m_waits) {
        if (!m_rereadTimer) {
            m_rereadTimer = new QTimer(this);
            m_rereadTimer->setSingleShot(true);
            m_rereadTimer->setInterval(masterScrollDelayMs);
            connect(m_rereadTimer, &QTimer::timeout, this, [this] {
                runReported([this] { rereadAfterWait(); }, name());
            });
        }
        m_rereadTimer->start();
        return;
    }
    rereadFromMaster();
}

void Dataset::rereadFromMaster()
{
    // A pending edit is posted first, as moving to another row would.
    ensureBrowse();
    // The position starts at the first row, as these are another master row's rows. The second
    // argument allows the prepared select and its snapshot to be used again.
    doOpen(false, true);
}

// The delayed re-read once the master's scrolling stopped. Edits pending when the master moved were
// posted then; one begun while the re-read waited belongs to a row of the previous master row: it
// is posted now, and when the database refuses it the edit is cancelled and the rows follow the
// master all the same, so that nothing stays in edit under another master row. The refusal goes
// on to the caller.
void Dataset::rereadAfterWait()
{
    if (!isActive())
        return;
    try {
        ensureBrowse();
    } catch (...) {
        const std::exception_ptr refused = std::current_exception();
        cancel();
        doOpen(false, true);
        std::rethrow_exception(refused);
    }
    doOpen(false, true);
}

// Works from the deepest level upwards, so a detail's own details are posted before it. A refused
// post throws through the caller and thereby stops the move, read or write that was about to
// follow.
void Dataset::postDetails()
{
    for (Dataset* d : std::vector<Dataset*>(m_details)) {
        if (!d->isActive())
            continue;
        d->postDetails();
        d->ensureBrowse();
    }
}

bool Dataset::hasPendingReread() const
{
    return m_demandPending || (m_rereadTimer && m_rereadTimer->isActive());
}

void Dataset::setFollowsOnDemand(bool on)
{
    if (on == m_onDemand)
        return;
    m_onDemand = on;
    if (on) {
        // A re-read waiting for the scrolling to stop now waits for the rows' use.
        if (m_rereadTimer && m_rereadTimer->isActive()) {
            m_rereadTimer->stop();
            m_demandPending = true;
        }
        return;
    }
    flushPendingReread();
}

// A dataset that follows on demand is only marked here, and flushPendingReread() does the reading
// when the rows are needed. Others read at once.
void Dataset::rereadBeforeUse()
{
    if (!isActive())
        return;
    if (m_onDemand)
        m_demandPending = true;
    else
        refresh();
}

void Dataset::setWaitsForScrolling(bool on)
{
    m_waits = on;
    if (!on)
        flushPendingReread();
}

// Code that uses the rows of a detail which waits or follows on demand calls this first. Both
// marks are cleared before the read, so a listener that calls back during it finds nothing
// pending.
void Dataset::flushPendingReread()
{
    if (!hasPendingReread())
        return;
    if (m_rereadTimer)
        m_rereadTimer->stop();
    m_demandPending = false;
    if (isActive())
        rereadFromMaster();
}

// --- navigation -------------------------------------------------------------------------------

void Dataset::setCurrent(int row, bool notify, bool details)
{
    // Does not check the row: callers pass a valid one, or -1 for none. On the last row fetched
    // m_eof stays false while the cursor is open, so row 49 of 50 is not the end until a fetch has
    // found no more.
    m_current = row;
    m_bof = row <= 0;
    m_eof = row < 0 || (row >= rowCount() - 1 && !canFetchMore());
    if (!notify)
        return;
    emit currentRowChanged(row);
    if (events.afterScroll)
        events.afterScroll(*this);
    // Under a hold the move is only noted, and the end of the hold lets the details catch up once.
    if (details && m_detailsHeld > 0)
        m_detailsMissed = true;
    else if (details)
        for (Dataset* d : std::vector<Dataset*>(m_details))
            d->masterScrolled();
}

void Dataset::ensureBrowse()
{
    if (m_state == State::Edit || m_state == State::Insert)
        post();
}

// Fetches packets until the row exists and returns false when it does not. Staying on the same row
// still posts this dataset's own edit, but leaves the details' edits alone.
bool Dataset::moveTo(int row)
{
    if (!isActive() || row < 0)
        return false;
    while (row >= rowCount() && canFetchMore())
        fetchMore();
    if (row >= rowCount())
        return false;
    // The details' pending edits belong to the current row: they are posted before it changes, and
    // a refused post keeps this dataset where it is.
    if (row != m_current)
        postDetails();
    // The post may drop a row that vanished and move the position itself, so the comparison with
    // m_current is made again after it.
    ensureBrowse();
    if (row != m_current)
        setCurrent(row);
    return true;
}

// When there is no further row the current one stays as it is, with a pending edit not posted, and
// m_eof is set.
bool Dataset::next()
{
    if (!isActive())
        return false;
    if (m_current + 1 >= rowCount() && canFetchMore())
        fetchMore();
    if (m_current + 1 >= rowCount()) {
        m_eof = true;
        return false;
    }
    return moveTo(m_current + 1);
}

// Reads the whole result first. Without rows the target is -1, which moveTo() answers with false.
bool Dataset::last()
{
    fetchAll();
    return moveTo(rowCount() - 1);
}

// Searches from the first row, not from the current one, and fetches packets as it goes, so a
// search without a hit reads everything. Fields and values are paired by position, and different
// counts give false. A hit goes through moveTo(), which posts pending edits. `partial` and
// `caseInsensitive` concern text fields alone.
bool Dataset::locate(const QString& fields, const QVariantList& values, bool caseInsensitive, bool partial)
{
    if (!isActive())
        return false;
    std::vector<int> idx;
    for (const QString& f : fields.split(u';', Qt::SkipEmptyParts))
        idx.push_back(fieldIndex(f.trimmed()));
    if (idx.size() != static_cast<size_t>(values.size()))
        return false;
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0;; ++r) {
        while (r >= rowCount()) {
            if (!canFetchMore())
                return false;
            fetchMore();
        }
        bool match = true;
        for (size_t k = 0; k < idx.size() && match; ++k) {
            if (idx[k] < 0)
                return false;
            // Read through valueAt(), so that lookup fields can be searched and the row being
            // edited is compared by its buffer.
            const QVariant v = valueAt(r, idx[k]);
            const QVariant& want = values[static_cast<int>(k)];
            if (v.isNull() || want.isNull()) {
                match = v.isNull() && want.isNull();
            } else if (m_fields[idx[k]].type == FieldType::Text) {
                const QString a = v.toString(), b = want.toString();
                match = partial ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
            } else {
                match = sameFieldValue(v, want);
            }
        }
        if (match)
            return moveTo(r);
    }
}

// --- values -----------------------------------------------------------------------------------

RowValues* Dataset::currentValues()
{
    // During an edit the buffer is the current row, so value() returns what was entered though
    // nothing is posted yet. Without a current row the answer is a null pointer, which value()
    // turns into no value.
    if (m_state == State::Edit || m_state == State::Insert)
        return &m_buffer;
    if (m_current < 0 || m_current >= rowCount())
        return nullptr;
    return &m_view[m_current]->values;
}

const RowValues* Dataset::currentValues() const
{
    return const_cast<Dataset*>(this)->currentValues();
}

// An unknown name is a fault of the program and throws; a missing current row is a normal state
// and gives no value.
QVariant Dataset::value(const QString& field) const
{
    const int i = fieldIndex(field);
    if (i < 0)
        throw std::out_of_range(noFieldText(m_decl.name, field).toStdString());
    const RowValues* values = currentValues();
    if (!values)
        return QVariant();
    if (m_fields[i].kind == FieldKind::Lookup)
        return lookupValue(m_fields[i], *values);
    return (*values)[i];
}

// Made for views, which may ask for any cell: an index out of range gives no value instead of an
// exception. The row being edited is read from the buffer, the others as stored.
QVariant Dataset::valueAt(int row, int fieldIndex) const
{
    if (row < 0 || row >= rowCount() || fieldIndex < 0 || fieldIndex >= static_cast<int>(m_fields.size()))
        return QVariant();
    const RowValues& values = (row == m_current && (m_state == State::Edit || m_state == State::Insert))
        ? m_buffer
        : m_view[row]->values;
    if (m_fields[fieldIndex].kind == FieldKind::Lookup)
        return lookupValue(m_fields[fieldIndex], values);
    return values[fieldIndex];
}

// NULL comes back as a default Money(). A caller that has to tell NULL from an amount asks value()
// instead.
Money Dataset::money(const QString& field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return Money();
    return moneyFromDriver(v, 4).value<Money>();
}

QVariant Dataset::oldValue(const QString& field) const
{
    // The stored row is not touched before post() succeeded, so it still holds what was read. A
    // new record has no old values.
    const int i = fieldIndex(field);
    if (i < 0 || m_current < 0 || m_current >= rowCount() || m_state == State::Insert)
        return QVariant();
    return m_view[m_current]->values[i];
}

void Dataset::setValue(const QString& field, const QVariant& value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw std::logic_error(
            programFaultText(QStringLiteral("zbiór danych %1 nie jest w trybie zmiany ani dopisywania.").arg(m_decl.name))
                .toStdString());
    const int i = fieldIndex(field);
    if (i < 0)
        throw std::out_of_range(noFieldText(m_decl.name, field).toStdString());
    // A refusal in convertIn() leaves the buffer as it was. The signal goes out for the whole row,
    // since displayed lookup fields may depend on the field changed.
    m_buffer[i] = convertIn(m_fields[i], value);
    emit rowChanged(m_current);
}

QString Dataset::displayText(int row, int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= static_cast<int>(m_fields.size()))
        return QString();
    const FieldDef& f = m_fields[fieldIndex];
    const QVariant v = valueAt(row, fieldIndex);
    // A handler returns a null QString to leave the field to formatValue(); an empty text that is
    // not null is shown as it is.
    if (events.displayText) {
        const QString t = events.displayText(*this, row, f, v);
        if (!t.isNull())
            return t;
    }
    return formatValue(f, v);
}

QString Dataset::formatValue(const FieldDef& f, const QVariant& v) const
{
    if (v.isNull())
        return QString(u""_s);
    switch (f.type) {
    case FieldType::Money:
        return moneyFromDriver(v, 4).value<Money>().format();
    case FieldType::Date:
        return v.toDate().toString(qtDateFormat(f.displayFormat));
    case FieldType::Timestamp:
        if (!f.displayFormat.isEmpty())
            return v.toDateTime().toString(qtDateFormat(f.displayFormat));
        return DateTimeText(v.toDateTime());
    default:
        // A date that comes without a date type of its own (a lookup into a dictionary's date).
        if (v.metaType().id() == QMetaType::QDateTime)
            return DateTimeText(v.toDateTime());
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        return v.toString();
    }
}

// --- writing ----------------------------------------------------------------------------------

void Dataset::append()
{
    newRow(true);
}

void Dataset::insert()
{
    newRow(false);
}

// Fills a new record in a fixed order: initial values, the master's linking fields, the generated
// key, and then the onNewRecord handler, which can therefore see and replace all of them. The row
// is put in the view at once and exists in memory alone until post().
void Dataset::newRow(bool atEnd)
{
    if (!isActive())
        throw std::logic_error(programFaultText(QStringLiteral("zbiór danych %1 jest zamknięty.").arg(m_decl.name)).toStdString());
    postDetails();
    ensureBrowse();
    if (events.beforeInsert)
        events.beforeInsert(*this);
    RowValues values(m_fields.size());
    for (const auto& [name, v] : m_decl.initialValues)
        if (const int i = fieldIndex(name); i >= 0)
            values[i] = convertIn(m_fields[i], v);
    // A detail writes its master's linking fields as its own.
    if (m_master && m_master->isActive()) {
        // The select's placeholders tell the linking fields: with "WHERE ID_W = :ID_W" a new
        // detail row takes ID_W from the master, provided both datasets have such a field. A
        // declared initial value is not replaced.
        for (const QString& name : m_select.parsed().names()) {
            const int mine = fieldIndex(name);
            if (mine >= 0 && m_master->fieldIndex(name) >= 0 && values[mine].isNull())
                values[mine] = convertIn(m_fields[mine], m_master->value(name));
        }
    }
    // The key is fetched now, so it is known before the post and replaces any initial value. A
    // number taken for a record that is then cancelled is not given back, so gaps in the numbering
    // are normal.
    if (!m_decl.generatorName.isEmpty() && !m_decl.keyFieldNames.isEmpty()) {
        const int k = fieldIndex(m_decl.keyFieldNames.first());
        if (k >= 0)
            values[k] = convertIn(m_fields[k], readTransaction().nextValue(m_decl.generatorName));
    }
    // append(): after the rows fetched so far; insert(): before the current row.
    const int row = atEnd || m_current < 0 ? rowCount() : m_current;
    auto r = std::make_unique<Row>();
    r->values = values;
    if (row == rowCount()) {
        emit aboutToAppendRows(row, row);
        m_view.push_back(r.get());
        m_rows.push_back(std::move(r));
        emit rowsAppended(row, row);
    } else {
        // The place before the current row holds in the view only. m_rows takes the row at its
        // end, where rebuildView() will find it after a new filter or sort order.
        emit aboutToInsertRow(row);
        m_view.insert(m_view.begin() + row, r.get());
        m_rows.push_back(std::move(r));
        emit rowInserted(row);
    }
    m_buffer = std::move(values);
    // The state is set before the handler below runs, because setValue() refuses outside an edit
    // or insert. The position is set silently, and currentRowChanged follows when the record is
    // filled.
    m_state = State::Insert;
    setCurrent(row, false);
    if (events.onNewRecord)
        events.onNewRecord(*this);
    calculate(m_buffer);
    emit stateChanged();
    // Sent directly and not through setCurrent(), so the details keep their rows for now. They
    // follow when the post reports a change or when cancel() sets the position.
    emit currentRowChanged(row);
    if (events.afterInsert)
        events.afterInsert(*this);
}

// Works on a copy and locks nothing in the database; a change by someone else shows when the post
// finds no matching row. A beforeEdit handler that throws prevents the edit, as the state changes
// after it.
void Dataset::edit()
{
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (!isActive() || m_current < 0 || m_current >= rowCount())
        throw std::logic_error(QStringLiteral("Nie wybrano rekordu do zmiany (%1).").arg(m_decl.name).toStdString());
    if (events.beforeEdit)
        events.beforeEdit(*this);
    m_buffer = m_view[m_current]->values;
    setState(State::Edit);
}

void Dataset::setState(State s)
{
    m_state = s;
    emit stateChanged();
}

void Dataset::cancel()
{
    if (m_state == State::Insert) {
        const int row = m_current;
        Row* r = m_view[row];
        // Set before the signals, so that a listener reading values during the removal gets them
        // from the stored rows and not from the buffer.
        m_state = State::Browse;
        emit aboutToRemoveRow(row);
        // The view lets go of the row before its owner m_rows frees it, so that no pointer in the
        // view is left dangling.
        m_view.erase(m_view.begin() + row);
        std::erase_if(m_rows, [r](const std::unique_ptr<Row>& p) { return p.get() == r; });
        emit rowRemoved(row);
        m_buffer.clear();
        emit stateChanged();
        // The row that moved up becomes current, or the last one: after cancelling row 3 of 0 to 3
        // it is row 2, and without rows -1.
        setCurrent(std::min(row, rowCount() - 1));
        return;
    }
    if (m_state == State::Edit) {
        m_buffer.clear();
        setState(State::Browse);
        emit rowChanged(m_current);
    }
}

void Dataset::post()
{
    // Writes the buffer and moves it into the row when the database has taken it. If the statement
    // or the commit fails, the dataset stays in its edit or insert state with the buffer, so the
    // user can correct the entry or cancel.
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // The details first: the re-read after this post must not meet their edits.
    postDetails();
    if (events.beforePost)
        events.beforePost(*this);
    prepareWriteStatements();
    const bool inserting = m_state == State::Insert;
    Statement& st = inserting ? m_insert : m_update;
    if (st.isEmpty())
        throw std::logic_error(programFaultText(QStringLiteral("zbiór danych %1 nie pozwala %2 wierszy.")
                                                    .arg(m_decl.name, inserting ? u"dopisywać"_s : u"zmieniać"_s))
                                   .toStdString());
    Transaction& tx = updateTransaction();
    // The first part covers a declared insert that returns the key; the two marks speak for the
    // derived statements.
    const bool returning = (inserting && m_decl.keyFromDatabase && !m_decl.keyFieldNames.isEmpty())
        || (inserting ? m_insertReturns : m_updateReturns);
    {
        BusyScope busy(m_connection, m_decl.changesCursor);
        // Automatic commit off: the writes wait in the update transaction for the caller's commit.
        // A returned key keeps Firebird's statement transaction open, so it gets one of its own.
        const bool ownTransaction = !tx.inTransaction() && (!m_autoCommit || returning || events.guardWrite);
        if (ownTransaction)
            tx.start();
        try {
            // Runs in the transaction of the write, so that what it checks and what is written
            // belong together. An exception from it ends the post before the statement is sent.
            if (events.guardWrite)
                events.guardWrite(*this, tx);
            const RowValues& oldValues = m_view[m_current]->values;
            st.exec(tx, [&](const QString& n) { return resolveParam(n, &m_buffer, &oldValues); }, returning);
            // The conditions found no row, because it was deleted or changed since it was read. Qt
            // gives -1 when the driver cannot tell the number, and that does not count as a
            // conflict.
            if (!inserting && st.query().numRowsAffected() == 0) {
                DbErrorInfo info;
                info.message = QString::fromUtf8(dbtext::conflict);
                info.statement = st.sql();
                throw DbConflict(info);
            }
            keepStoredText(st.parsed());
            if (returning && st.next()) {
                const QSqlRecord returned = st.query().record();
                for (int c = 0; c < returned.count(); ++c)
                    if (const int i = fieldIndex(returned.fieldName(c)); i >= 0)
                        m_buffer[i] = convertIn(m_fields[i], st.query().value(c));
            }
            // The cursor of a returned row is closed before its transaction is committed.
            st.finish();
            if (m_autoCommit && tx.inTransaction())
                tx.commit();
        } catch (...) {
            st.finish();
            // Only a transaction begun here is rolled back, and only with automatic commit. One
            // that the caller opened or will commit is left for the caller to end.
            if (ownTransaction && m_autoCommit && tx.inTransaction())
                rollbackAfterFailure(tx);
            throw;
        }
    }
    const int row = m_current;
    // Kept so that the details are read again just when the row really differs. An insert leaves
    // it empty, which differs from the new row.
    const RowValues before = inserting ? RowValues() : m_view[row]->values;
    m_view[row]->values = std::move(m_buffer);
    m_buffer.clear();
    m_state = State::Browse;
    calculate(m_view[row]->values);
    bool vanished = false;
    // Done only after a commit, because the read transaction may not see a write that is still
    // open in the update transaction.
    if (m_decl.rereadAfterPostRow && m_autoCommit)
        rereadRow(m_view[row]->values, &vanished);
    emit stateChanged();
    if (vanished && m_decl.dropsVanishedRows) {
        dropViewRow(row);
    } else {
        emit rowChanged(row);
        detailsFollowChange(before, m_view[row]->values);
    }
    if (events.afterPost)
        events.afterPost(*this);
    if (m_decl.refreshesMasterRow && m_master && m_master->isActive() && m_autoCommit)
        m_master->refreshCurrentRow();
}

// The row keeps what the database stored: an empty text written as NULL is NULL, as a re-read
// would give it, so that the row's next update finds what it wrote. (What the statement returns,
// which may be a text a trigger filled, comes after.)
void Dataset::keepStoredText(const ParsedSql& statement)
{
    if (!m_decl.emptyTextAsNull)
        return;
    for (const QString& name : statement.names()) {
        // These placeholders compare or take a master's value. They write no column, so they say
        // nothing about what was stored.
        if ((name.startsWith(QStringLiteral("OLD_")) || name.startsWith(QStringLiteral("MAS_")))
            && fieldIndex(name.mid(4)) >= 0)
            continue;
        const int i = fieldIndex(name);
        if (i >= 0 && m_fields[i].type == FieldType::Text && m_buffer[i].metaType().id() == QMetaType::QString
            && m_buffer[i].toString().isEmpty())
            m_buffer[i] = QVariant();
    }
}

void Dataset::remove()
{
    // A new record is not in the database yet, so deleting it means giving it up. A pending edit
    // is dropped too, and the conditions below then compare with the row as read.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (!isActive() || m_current < 0 || m_current >= rowCount())
        return;
    postDetails();
    if (events.beforeDelete)
        events.beforeDelete(*this);
    prepareWriteStatements();
    if (m_delete.isEmpty())
        throw std::logic_error(
            programFaultText(QStringLiteral("zbiór danych %1 nie pozwala usuwać wierszy.").arg(m_decl.name)).toStdString());
    Transaction& tx = updateTransaction();
    {
        BusyScope busy(m_connection, m_decl.changesCursor);
        const bool ownTransaction = !tx.inTransaction() && (!m_autoCommit || events.guardWrite);
        if (ownTransaction)
            tx.start();
        try {
            if (events.guardWrite)
                events.guardWrite(*this, tx);
            const RowValues& values = m_view[m_current]->values;
            // The row serves as both new and old values, so a declared delete may write :NR or
            // :OLD_NR.
            m_delete.exec(tx, [&](const QString& n) { return resolveParam(n, &values, &values); }, false);
            // The count is taken before finish() closes the statement.
            const int deleted = m_delete.query().numRowsAffected();
            m_delete.finish();
            // Datasets declared this way treat a delete without effect as a conflict whatever the
            // reason. For the others a declared statement may delete nothing, and a derived one is
            // examined below.
            if (deleted == 0 && m_decl.mustAffectRows) {
                DbErrorInfo info;
                info.message = QString::fromUtf8(dbtext::conflict);
                info.statement = m_delete.sql();
                throw DbConflict(info);
            }
            if (deleted == 0 && m_decl.deleteSql.isEmpty()) {
                // Nothing deleted: a row someone else deleted already is simply gone from the rows,
                // a row someone else changed stays until the user has seen the change.
                RowValues probe = values;
                // The check reads into a copy, so the row shown stays as the user knows it. A
                // dataset without a re-read statement leaves this false and so ends in the
                // conflict.
                bool vanished = false;
                rereadRow(probe, &vanished);
                if (!vanished) {
                    DbErrorInfo info;
                    info.message = QString::fromUtf8(dbtext::conflict);
                    info.statement = m_delete.sql();
                    throw DbConflict(info);
                }
            }
            if (m_autoCommit && tx.inTransaction())
                tx.commit();
        } catch (...) {
            m_delete.finish();
            if (ownTransaction && m_autoCommit && tx.inTransaction())
                rollbackAfterFailure(tx);
            throw;
        }
    }
    dropViewRow(m_current);
    if (events.afterDelete)
        events.afterDelete(*this);
    if (m_decl.refreshesMasterRow && m_master && m_master->isActive() && m_autoCommit)
        m_master->refreshCurrentRow();
}

// Frees the row, so references to its values are invalid afterwards. The position moves to the row
// that followed, or to the new last one, and the details are told.
void Dataset::dropViewRow(int viewRow)
{
    Row* r = m_view[viewRow];
    emit aboutToRemoveRow(viewRow);
    m_view.erase(m_view.begin() + viewRow);
    std::erase_if(m_rows, [r](const std::unique_ptr<Row>& p) { return p.get() == r; });
    emit rowRemoved(viewRow);
    setCurrent(std::min(viewRow, rowCount() - 1));
}

// Returns false in two cases that callers tell apart by `vanished`: it is left alone when there is
// no re-read statement and set when the row is gone. Fields that the re-read does not deliver keep
// their values.
bool Dataset::rereadRow(RowValues& values, bool* vanished)
{
    prepareWriteStatements();
    if (m_refresh.isEmpty())
        return false;
    BusyScope busy(m_connection, m_decl.changesCursor);
    m_refresh.exec(readTransaction(), [&](const QString& n) { return resolveParam(n, &values, &values); }, true);
    if (!m_refresh.next()) {
        m_refresh.finish();
        if (vanished)
            *vanished = true;
        return false;
    }
    QSqlQuery& q = m_refresh.query();
    // The re-read may leave out columns of the select (UNAME): match them by name, once for the
    // statement (the Firebird driver asks the system tables about each column to describe a row).
    if (m_refreshColumnsSql != m_refresh.sql() || m_refreshColumnsFields != m_fields.size()) {
        const QSqlRecord rec = q.record();
        // Holds the field's index for each column of the re-read, with -1 for columns to be
        // skipped. If the re-read gives NR, X and NAME and the fields are NR and NAME, the list is
        // 0, -1, 1.
        m_refreshColumns.assign(size_t(rec.count()), -1);
        for (int c = 0; c < rec.count(); ++c) {
            const int i = fieldIndex(rec.fieldName(c));
            if (i >= 0 && m_fields[i].kind == FieldKind::Data)
                m_refreshColumns[size_t(c)] = i;
        }
        m_refreshColumnsSql = m_refresh.sql();
        m_refreshColumnsFields = m_fields.size();
    }
    for (size_t c = 0; c < m_refreshColumns.size(); ++c)
        if (const int i = m_refreshColumns[c]; i >= 0)
            values[i] = fromDriver(m_fields[i].type, q.value(int(c)));
    m_refresh.finish();
    calculate(values);
    return true;
}

void Dataset::refreshCurrentRow(Details details)
{
    // Does nothing while the row is being edited, so a pending edit is not mixed with fresh
    // values.
    if (m_state != State::Browse || m_current < 0 || m_current >= rowCount())
        return;
    postDetails();
    const int row = m_current;
    // A copy, because the re-read overwrites the row and the details need the comparison.
    const RowValues before = m_view[row]->values;
    bool vanished = false;
    rereadRow(m_view[row]->values, &vanished);
    if (vanished && m_decl.dropsVanishedRows) {
        dropViewRow(row);
        return;
    }
    emit rowChanged(row);
    if (details == Details::Follow)
        detailsFollowChange(before, m_view[row]->values);
}

// After an insert `before` is empty and so differs from the new row, which makes the details read
// for it.
void Dataset::detailsFollowChange(const RowValues& before, const RowValues& after)
{
    // Details re-read only when the row they hang on really changed.
    if (m_details.empty() || before == after)
        return;
    if (m_detailsHeld > 0) {
        m_detailsMissed = true;
        return;
    }
    for (Dataset* d : std::vector<Dataset*>(m_details))
        d->masterScrolled();
}

// --- sort and filter --------------------------------------------------------------------------

bool Dataset::accepts(RowValues& values) const
{
    // Asked when rows are fetched and when the view is rebuilt, not after a post: a row edited so
    // that it no longer fits stays in view until then.
    if (!m_filter)
        return true;
    RowRef ref(*this, values);
    return m_filter(ref);
}

// m_rows keeps the rows the filter turned away, so a wider filter needs no new read. The view
// returns to the order of m_rows, which is why callers sort afterwards. It sends no signals;
// callers put aboutToReset and rowsReset around it.
void Dataset::rebuildView()
{
    m_view.clear();
    for (auto& r : m_rows)
        if (accepts(r->values))
            m_view.push_back(r.get());
}

void Dataset::applySort()
{
    if (m_sort.empty())
        return;
    // Fixed to Polish whatever the machine's locale, so that "Ł" comes after "L" and not behind
    // "Z" as its character code would place it.
    QCollator collator{QLocale(QLocale::Polish, QLocale::Poland)};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::vector<std::pair<int, bool>> keys;
    for (const SortKey& k : m_sort)
        if (const int i = fieldIndex(k.field); i >= 0)
            keys.emplace_back(i, k.ascending);
    auto compare = [&](const QVariant& a, const QVariant& b, FieldType t) -> int {
        // NULL counts as smaller than any value: such rows come first in ascending and last in
        // descending order.
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
        switch (t) {
        case FieldType::Text:
            return collator.compare(a.toString(), b.toString());
        case FieldType::Money: {
            const Money x = a.value<Money>(), y = b.value<Money>();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        default: {
            const QPartialOrdering o = QVariant::compare(a, b);
            return o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
        }
        }
    };
    // The keys are tried in turn and the first difference decides. Rows equal in all of them keep
    // their order, which the stable sort guarantees.
    std::stable_sort(m_view.begin(), m_view.end(), [&](const Row* x, const Row* y) {
        for (const auto& [i, asc] : keys) {
            const QVariant a = m_fields[i].kind == FieldKind::Lookup ? lookupValue(m_fields[i], x->values) : x->values[i];
            const QVariant b = m_fields[i].kind == FieldKind::Lookup ? lookupValue(m_fields[i], y->values) : y->values[i];
            const int c = compare(a, b, m_fields[i].type);
            if (c != 0)
                return asc ? c < 0 : c > 0;
        }
        return false;
    });
}

void Dataset::setSort(std::vector<SortKey> keys)
{
    // Edits are posted before the view is rearranged, since the buffer belongs to a row by its
    // position m_current.
    postDetails();
    ensureBrowse();
    m_sort = std::move(keys);
    if (!isActive())
        return;
    // All rows are needed, because later packets are put at the end of the view without regard to
    // the order.
    fetchAll();
    // The row is remembered by its address, which the rearranging does not change, so the user
    // stays on the same record at its new place. An empty list of keys brings back the order of
    // m_rows.
    Row* current = m_current >= 0 && m_current < rowCount() ? m_view[m_current] : nullptr;
    emit aboutToReset();
    rebuildView();
    applySort();
    emit rowsReset();
    const auto it = std::find(m_view.begin(), m_view.end(), current);
    setCurrent(it == m_view.end() ? (rowCount() > 0 ? 0 : -1) : static_cast<int>(it - m_view.begin()));
}

// Unlike setSort() this fetches nothing more, as later packets pass the filter in fetchRows(), and
// it goes to the first row. An empty function removes the filter. The filter also stays in force
// over a new open.
void Dataset::setFilter(std::function<bool(const RowRef&)> accept)
{
    postDetails();
    ensureBrowse();
    m_filter = std::move(accept);
    if (!isActive())
        return;
    emit aboutToReset();
    rebuildView();
    applySort();
    emit rowsReset();
    setCurrent(rowCount() > 0 ? 0 : -1);
}

// ---------------------------------------------------------------------------------------------
// MultiRowWrite

MultiRowWrite::MultiRowWrite(Transaction& transaction, std::vector<Dataset*> datasets)
    : m_transaction(transaction), m_datasets(std::move(datasets))
{
    // Checked for all datasets before any is changed: when a constructor throws, the destructor
    // does not run and could not turn automatic commit on again.
    for (Dataset* d : m_datasets)
        if (&d->updateTransaction() != &m_transaction)
            throw std::invalid_argument(programFaultText(QStringLiteral("zbiór danych %1 zapisuje w innej transakcji niż %2.")
                                                            .arg(d->name(), m_transaction.name()))
                                            .toStdString());
    for (Dataset* d : m_datasets)
        d->setAutoCommit(false);
    m_transaction.start();
}

// Pending edits are posted in the order of the list, without a commit of their own, and then
// committed together. m_done is set last, so a failing post or commit leaves the undoing to the
// destructor.
void MultiRowWrite::commit()
{
    for (Dataset* d : m_datasets)
        if (d->state() == Dataset::State::Edit || d->state() == Dataset::State::Insert)
            d->post();
    m_transaction.commit();
    for (Dataset* d : m_datasets)
        d->setAutoCommit(true);
    m_done = true;
}

MultiRowWrite::~MultiRowWrite()
{
    if (m_done)
        return;
    rollbackAfterFailure(m_transaction);
    // The cancel has to come before the refresh below, which would otherwise post the pending
    // edit, now with automatic commit. The refresh is needed because rows already posted in this
    // unit still show in memory what the rollback took back.
    for (Dataset* d : m_datasets) {
        d->cancel();
        d->setAutoCommit(true);
    }
    // The error that ended the unit is on its way to the user; a failing re-read is only logged.
    for (Dataset* d : m_datasets) {
        try {
            if (d->isActive())
                d->refresh();
        } catch (...) {
            logException(std::current_exception(), d->name());
        }
    }
}

} // namespace platform
