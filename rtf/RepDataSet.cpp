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
    values.resize(m_columns.size());
    m_rows.append(std::move(values));
    if (m_rows.size() == 1)
        First();
}

void TRepMemoryDataSet::First()
{
    m_row = 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
}

void TRepMemoryDataSet::Next()
{
    if (m_row + 1 < m_rows.size()) {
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
    m_row = std::max<int>(0, int(m_rows.size()) - 1);
    m_eof = true;
    m_bof = m_rows.isEmpty();
    if (!m_rows.isEmpty())
        m_eof = false;
}

void TRepMemoryDataSet::GotoBookmark(qint64 bookmark)
{
    if (bookmark >= 0 && bookmark < m_rows.size()) {
        m_row = int(bookmark);
        m_eof = m_bof = false;
    }
}

const QVariant& TRepMemoryDataSet::value(int field) const
{
    static const QVariant null;
    if (m_rows.isEmpty() || field < 0 || field >= m_columns.size())
        return null;
    return m_rows[m_row][field];
}

bool TRepMemoryDataSet::IsNull(int field) const
{
    return value(field).isNull();
}

namespace {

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

QString TRepMemoryDataSet::AsText(int field) const
{
    const QVariant& v = value(field);
    if (v.isNull())
        return QString();
    switch (m_columns[field].type) {
    case TRepFieldType::Date: return rep::DateToText(variantDateTime(v));
    case TRepFieldType::Time: return rep::TimeToText(variantDateTime(v));
    case TRepFieldType::DateTime: return rep::DateTimeToText(variantDateTime(v));
    case TRepFieldType::Float: case TRepFieldType::Currency:
        return rep::FloatToText(v.toDouble(), RepFormat().decimalSeparator);
    default:
        // texts and whole numbers without the general conversion
        switch (v.typeId()) {
        case QMetaType::QString: return *static_cast<const QString*>(v.constData());
        case QMetaType::Int: return QString::number(*static_cast<const int*>(v.constData()));
        case QMetaType::LongLong: return QString::number(*static_cast<const qlonglong*>(v.constData()));
        default: return v.toString();
        }
    }
}

QStringView TRepMemoryDataSet::TextOf(int field, TRepTextBuffer& buffer) const
{
    const QVariant& v = value(field);
    auto digits = [&buffer](qint64 n) {
        char text[24];
        const auto r = std::to_chars(text, text + sizeof text, n);
        if (!buffer.isEmpty())
            buffer.clear();
        for (const char* c = text; c != r.ptr; ++c)
            buffer.append(QLatin1Char(*c));
        return QStringView(buffer.constData(), buffer.size());
    };
    // texts and whole numbers as they are held (a null one of them reads as empty text either way)
    const TRepFieldType type = m_columns[field].type;
    if (type != TRepFieldType::Date && type != TRepFieldType::Time && type != TRepFieldType::DateTime
        && type != TRepFieldType::Float && type != TRepFieldType::Currency) {
        switch (v.typeId()) {
        case QMetaType::QString: return *static_cast<const QString*>(v.constData());
        case QMetaType::Int: return digits(*static_cast<const int*>(v.constData()));
        case QMetaType::LongLong: return digits(*static_cast<const qlonglong*>(v.constData()));
        default: return TRepDataSet::TextOf(field, buffer);
        }
    }
    if (v.isNull())
        return QStringView();
    if (type == TRepFieldType::Date) {
        if (!buffer.isEmpty())
            buffer.clear();
        rep::AppendDateTime(RepFormat().shortDateFormat, variantDateTime(v), buffer);
        return QStringView(buffer.constData(), buffer.size());
    }
    return TRepDataSet::TextOf(field, buffer);
}

long double TRepMemoryDataSet::AsFloat(int field) const
{
    const QVariant& v = value(field);
    if (v.typeId() == QMetaType::Double)
        return *static_cast<const double*>(v.constData());
    if (v.typeId() == QMetaType::QString)
        return rep::TextToFloat(v.toString(), QLatin1Char('.'));
    return v.toDouble();
}

qint64 TRepMemoryDataSet::AsInteger(int field) const
{
    return value(field).toLongLong();
}

qint64 TRepMemoryDataSet::AsCurrency(int field) const
{
    return std::llround(AsFloat(field) * 10000.0L);
}

bool TRepMemoryDataSet::AsBoolean(int field) const
{
    return value(field).toBool();
}

double TRepMemoryDataSet::AsDateTime(int field) const
{
    return variantDateTime(value(field));
}

QByteArray TRepMemoryDataSet::AsBlob(int field) const
{
    return value(field).toByteArray();
}
