/*
 * Maps field types to the engine's data types and implements data sets, with a row store held in
 * memory as the concrete one. Rows are appended as variants and wrapped in cells that note the
 * held type and null state once, so that reads can skip the general variant conversions. A cursor,
 * made of a row index and the begin and end flags, picks the row, and the As... readers and TextOf
 * convert a cell of it on demand. The column's type decides how dates and fractional numbers are
 * written, while the type held in the cell decides the rest.
 */
#include "rtf/RepDataSet.h"

#include <QDate>
#include <QDateTime>

#include <charconv>

TRepDataType FieldDataType(TRepFieldType type)
{
    switch (type) {
    case TRepFieldType::String: case TRepFieldType::Memo: case TRepFieldType::FixedChar:
    case TRepFieldType::WideString:
        return ekdtString;
    case TRepFieldType::Smallint: case TRepFieldType::Integer: case TRepFieldType::Word:
    case TRepFieldType::Float: case TRepFieldType::Currency: case TRepFieldType::AutoInc:
    case TRepFieldType::Largeint:
        return ekdtNumber;
    case TRepFieldType::Boolean:
        return ekdtBoolean;
    case TRepFieldType::Date: case TRepFieldType::Time: case TRepFieldType::DateTime:
        return ekdtDateTime;
    default:
        return ekdtUnknown;
    }
}

TRepDataSet::~TRepDataSet() = default;

// Linear search that ignores case; with duplicate names the lowest index wins, and -1 means no
// such field.
int TRepDataSet::FindField(QStringView name) const
{
    for (int i = 0; i < FieldCount(); ++i)
        if (QStringView(FieldName(i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QByteArray TRepDataSet::AsBlob(int) const
{
    return QByteArray();
}

// The text is copied into the caller's buffer because the string from AsText ends with this call.
// The returned view holds only until the buffer is changed or destroyed.
QStringView TRepDataSet::TextOf(int field, TRepTextBuffer& buffer) const
{
    const QString text = AsText(field);
    if (!buffer.isEmpty())
        buffer.clear();
    buffer.append(text.constData(), text.size());
    return QStringView(buffer.constData(), buffer.size());
}

// --- TRepMemoryDataSet

TRepMemoryDataSet::TRepMemoryDataSet(QString name, QList<Column> columns)
    : m_name(std::move(name)), m_columns(std::move(columns))
{
}

void TRepMemoryDataSet::AppendRow(QList<QVariant> values)
{
    // Fits the row to the columns: missing values become null variants and surplus ones are
    // dropped.
    values.resize(m_columns.size());
    std::vector<Cell> row;
    row.reserve(size_t(values.size()));
    for (QVariant& v : values)
        row.emplace_back(std::move(v));
    m_rows.push_back(std::move(row));
    // The first row puts the cursor on itself and clears the end flag; later appends leave the
    // cursor where it is.
    if (m_rows.size() == 1)
        First();
}

void TRepMemoryDataSet::First()
{
    m_row = 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void TRepMemoryDataSet::Next()
{
    // Adding 1 on the left avoids size() - 1, which would wrap around on an empty set. At the last
    // row the index stays put and only the end flag is raised.
    if (size_t(m_row) + 1 < m_rows.size()) {
        ++m_row;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void TRepMemoryDataSet::Prior()
{
    if (m_row > 0) {
        --m_row;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void TRepMemoryDataSet::Last()
{
    // An empty set gives -1 here, which max turns into 0; both flags then end up true. With rows,
    // both end up false.
    m_row = std::max<int>(0, int(m_rows.size()) - 1);
    m_eof = true;
    m_bof = m_rows.empty();
    if (!m_rows.empty())
        m_eof = false;
}

// A bookmark is a plain row index; one out of range leaves the cursor and flags untouched.
void TRepMemoryDataSet::GotoBookmark(qint64 bookmark)
{
    if (bookmark >= 0 && bookmark < qint64(m_rows.size())) {
        m_row = int(bookmark);
        m_eof = m_bof = false;
    }
}

const TRepMemoryDataSet::Cell& TRepMemoryDataSet::nullCell()
{
    static const Cell null;
    return null;
}

bool TRepMemoryDataSet::IsNull(int field) const
{
    return cell(field).null;
}

namespace {

// Gives days since 1899-12-30, so 1900-01-01 at 06:00 is 2.25. Null gives 0, and a value that is
// neither a date nor a date-time is taken as a day number already.
double variantDateTime(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QDate) {
        return rep::EncodeDate(*static_cast<const QDate*>(v.constData()));
    }
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        const QTime t = dt.time();
        return rep::EncodeDateTime(rep::EncodeDate(dt.date()),
                                   rep::EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
    }
    return v.toDouble();
}

} // namespace

// Type and null state are read from the member, since v has been moved from by then; value must
// therefore be declared before them in the class.
TRepMemoryDataSet::Cell::Cell(QVariant v) : value(std::move(v)), typeId(value.typeId()), null(value.isNull())
{
    // a date's day number once (a date the engine cannot encode fails when it is read)
    if (typeId == QMetaType::QDate && !null) {
        // The failure is swallowed so that one bad date doesn't stop the row from being appended;
        // hasDay stays false, and dateTime() repeats the conversion and raises the error to the
        // reader.
        try {
            day = variantDateTime(value);
            hasDay = true;
        } catch (const ERepException&) {
        }
    }
}

double TRepMemoryDataSet::Cell::dateTime() const
{
    return hasDay ? day : variantDateTime(value);
}

QString TRepMemoryDataSet::AsText(int field) const
{
    const Cell& c = cell(field);
    const QVariant& v = c.value;
    if (c.null)
        return QString();
    // The column type comes first: a number in a date column is written as a date, and 1234.5 in a
    // Float column uses the process's decimal separator, as "1234,5" with a comma.
    switch (m_columns[field].type) {
    case TRepFieldType::Date: return rep::DateToText(c.dateTime());
    case TRepFieldType::Time: return rep::TimeToText(c.dateTime());
    case TRepFieldType::DateTime: return rep::DateTimeToText(c.dateTime());
    case TRepFieldType::Float: case TRepFieldType::Currency:
        return rep::FloatToText(v.toDouble(), RepFormat().decimalSeparator);
    default:
        // texts and whole numbers without the general conversion
        switch (c.typeId) {
        case QMetaType::QString: return *static_cast<const QString*>(v.constData());
        case QMetaType::Int: return QString::number(*static_cast<const int*>(v.constData()));
        case QMetaType::LongLong: return QString::number(*static_cast<const qlonglong*>(v.constData()));
        default: return v.toString();
        }
    }
}

// Gives the same text as AsText but avoids a temporary string where it can. The view points either
// into the cell's own string or into the buffer, so it must not outlive either.
QStringView TRepMemoryDataSet::TextOf(int field, TRepTextBuffer& buffer) const
{
    const Cell& c = cell(field);
    const QVariant& v = c.value;
    auto digits = [&buffer](qint64 n) {
        // The longest 64-bit number takes 20 characters with its sign, so to_chars can't run out
        // of room and its error code needs no check.
        char text[24];
        const auto r = std::to_chars(text, text + sizeof text, n);
        const qsizetype count = r.ptr - text;
        buffer.resize(count);
        QChar* out = buffer.data();
        for (qsizetype i = 0; i < count; ++i)
            out[i] = QLatin1Char(text[i]);
        return QStringView(buffer.constData(), count);
    };
    // texts and whole numbers as they are held (a null one of them reads as empty text either way)
    const TRepFieldType type = m_columns[field].type;
    // Date, time and fractional columns are kept out because their text depends on the column
    // type, not on how the value is held.
    if (type != TRepFieldType::Date && type != TRepFieldType::Time && type != TRepFieldType::DateTime
        && type != TRepFieldType::Float && type != TRepFieldType::Currency) {
        switch (c.typeId) {
        case QMetaType::QString: return *static_cast<const QString*>(v.constData());
        case QMetaType::Int: return digits(*static_cast<const int*>(v.constData()));
        case QMetaType::LongLong: return digits(*static_cast<const qlonglong*>(v.constData()));
        default: return TRepDataSet::TextOf(field, buffer);
        }
    }
    // Without this test a null date would be written as day 0, 1899-12-30.
    if (c.null)
        return QStringView();
    if (type == TRepFieldType::Date) {
        // AppendDateTime adds to what the buffer holds, so text from an earlier field must go
        // first.
        if (!buffer.isEmpty())
            buffer.clear();
        rep::AppendDateTime(RepFormat().shortDateFormat, c.dateTime(), buffer);
        return QStringView(buffer.constData(), buffer.size());
    }
    return TRepDataSet::TextOf(field, buffer);
}

long double TRepMemoryDataSet::AsFloat(int field) const
{
    const Cell& c = cell(field);
    if (c.typeId == QMetaType::Double)
        return *static_cast<const double*>(c.value.constData());
    // Text is read with "." whatever the process's decimal separator is, and text that isn't a
    // number raises EConvertError.
    if (c.typeId == QMetaType::QString)
        return rep::TextToFloat(*static_cast<const QString*>(c.value.constData()), QLatin1Char('.'));
    return c.value.toDouble();
}

bool TRepMemoryDataSet::AsDouble(int field, double& value) const
{
    const Cell& c = cell(field);
    if (c.typeId == QMetaType::Double) {
        value = *static_cast<const double*>(c.value.constData());
        return true;
    }
    return TRepDataSet::AsDouble(field, value);
}

qint64 TRepMemoryDataSet::AsInteger(int field) const
{
    const Cell& c = cell(field);
    if (c.typeId == QMetaType::Int)
        return *static_cast<const int*>(c.value.constData());
    if (c.typeId == QMetaType::LongLong)
        return *static_cast<const qlonglong*>(c.value.constData());
    return c.value.toLongLong();
}

qint64 TRepMemoryDataSet::AsCurrency(int field) const
{
    // Currency is a whole number of ten-thousandths, so 12.5 becomes 125000; halves round away
    // from zero.
    return std::llround(AsFloat(field) * 10000.0L);
}

bool TRepMemoryDataSet::AsBoolean(int field) const
{
    const Cell& c = cell(field);
    if (c.typeId == QMetaType::Bool)
        return *static_cast<const bool*>(c.value.constData());
    return c.value.toBool();
}

double TRepMemoryDataSet::AsDateTime(int field) const
{
    return cell(field).dateTime();
}

QByteArray TRepMemoryDataSet::AsBlob(int field) const
{
    return cell(field).value.toByteArray();
}
