/*
 * Lets the report engine walk platform datasets: one adapter turns cursor moves and typed field
 * reads into calls on a dataset, and a list presents several of them by position. Moves and value
 * reads go through rows(), which carries out a pending re-read first, and the typed getters build
 * on value(), which yields a null variant when there is nothing to read. The adapter keeps one
 * piece of cursor state of its own, m_pastEnd, set by a Next() that finds no further row and
 * cleared by the other moves and by the dataset's signals.
 */
#include "data/ReportDataSet.h"

#include "data/FieldRules.h"
#include "platform/Dataset.h"
#include "platform/Money.h"
#include "platform/SharedReads.h"
#include "platform/UiService.h"
#include "rtf/RepRTF.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

namespace data {

namespace {

// Day 0 of the report's day numbers, so 1900-01-01 is day 2.
const QDate DayZero(1899, 12, 30);

} // namespace

// Whole days since DayZero plus the elapsed part of the day: 1900-01-01 18:00 gives 2.75. An
// invalid moment gives 0, the same number as DayZero at midnight.
double ReportDayNumber(const QDateTime& moment)
{
    if (!moment.isValid())
        return 0;
    const double days = double(DayZero.daysTo(moment.date()));
    return days + double(moment.time().msecsSinceStartOfDay()) / 86400000.0;
}

TRepBaseReport::ShellOpener DesktopDocumentOpener()
{
    return [](const QString& file, int) -> quint32 {
        const QString document = QFileInfo(file).absoluteFilePath();
        // The failure handler holds its own copy of the path, so it does not depend on the
        // caller's string still existing when it runs.
        const bool started = platform::ui().openWithDesktop(
            QUrl::fromLocalFile(document), [document](const platform::OpenFailure& failure) {
                platform::ui().error(ResultsNotOpenedText(failure.code) + QLatin1Char('\n') + SavedDocumentText(document));
            });
        // Follows the ShellExecute convention, where a result above 32 means success.
        return started ? 33 : 31;
    };
}

ReportDataSet::ReportDataSet(platform::Dataset& dataset) : m_dataset(dataset)
{
    // A re-read (the member's details following the member) starts on its first row again.
    const auto reread = [this] { m_pastEnd = false; };
    m_connections = {QObject::connect(&dataset, &platform::Dataset::rowsReset, reread),
                     QObject::connect(&dataset, &platform::Dataset::opened, reread),
                     QObject::connect(&dataset, &platform::Dataset::closed, reread)};
}

ReportDataSet::~ReportDataSet()
{
    // The lambdas capture this and were connected without a context object, so Qt would not drop
    // them with the adapter; a later signal from the dataset would write to a destroyed object.
    for (const QMetaObject::Connection& c : m_connections)
        QObject::disconnect(c);
}

QString ReportDataSet::Name() const
{
    return m_dataset.name();
}

platform::Dataset& ReportDataSet::rows() const
{
    // Without this a move or read could act on rows that are about to be replaced.
    m_dataset.flushPendingReread();
    return m_dataset;
}

void ReportDataSet::First()
{
    rows().first();
    m_pastEnd = false;
}

void ReportDataSet::Next()
{
    // With three rows, First() and two Next() calls stand on the third with Eof() still false; the
    // next call finds no row and makes it true. A loop testing Eof() before each row therefore
    // still handles the last one.
    m_pastEnd = !rows().next();
}

void ReportDataSet::Prior()
{
    rows().prior();
    m_pastEnd = false;
}

void ReportDataSet::Last()
{
    rows().last();
    m_pastEnd = false;
}

bool ReportDataSet::Eof() const
{
    // The engine's end: no row at all, or a move beyond the last one (the dataset's own end flag
    // is already set on the last row).
    const platform::Dataset& ds = rows();
    // rows() has to run before m_pastEnd is looked at, because a re-read it triggers can clear the
    // flag. A closed dataset counts as being at its end and at its start.
    return !ds.isActive() || ds.isEmpty() || m_pastEnd;
}

bool ReportDataSet::Bof() const
{
    const platform::Dataset& ds = rows();
    return !ds.isActive() || ds.atStart();
}

int ReportDataSet::FieldCount() const
{
    return int(m_dataset.fields().size());
}

QString ReportDataSet::FieldName(int field) const
{
    // The index must lie between 0 and FieldCount() - 1; value() does its own range check.
    return m_dataset.fields()[size_t(field)].name;
}

TRepFieldType ReportDataSet::FieldType(int field) const
{
    switch (m_dataset.fields()[size_t(field)].type) {
    case platform::FieldType::Text: return TRepFieldType::String;
    case platform::FieldType::Integer: return TRepFieldType::Largeint;
    case platform::FieldType::Money: return TRepFieldType::Currency;
    case platform::FieldType::Float: return TRepFieldType::Float;
    case platform::FieldType::Date: return TRepFieldType::Date;
    case platform::FieldType::Timestamp: return TRepFieldType::DateTime;
    case platform::FieldType::Time: return TRepFieldType::Time;
    case platform::FieldType::Blob: return TRepFieldType::Blob;
    case platform::FieldType::Boolean: return TRepFieldType::Boolean;
    }
    return TRepFieldType::Unknown;
}

QVariant ReportDataSet::value(int field) const
{
    // rows() comes first so that the row and field checks see the re-read data. m_pastEnd plays no
    // part: after a Next() beyond the end, reads still follow the dataset's current row.
    if (!rows().isActive() || m_dataset.currentRow() < 0 || field < 0 || field >= FieldCount())
        return {};
    return m_dataset.value(m_dataset.fields()[size_t(field)].name);
}

bool ReportDataSet::IsNull(int field) const
{
    return value(field).isNull();
}

QString ReportDataSet::AsText(int field) const
{
    const QVariant v = value(field);
    // Returning here also covers a field index out of range, so the indexing below is valid. The
    // other getters rely on the same order.
    if (v.isNull())
        return {};
    switch (m_dataset.fields()[size_t(field)].type) {
    // An amount's text as the office's desktop writes it: "120,5" (a numeric format reads the value).
    case platform::FieldType::Money: return TextAsText(QVariant::fromValue(m_dataset.money(FieldName(field))));
    case platform::FieldType::Float: return TextAsText(v);
    case platform::FieldType::Date: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case platform::FieldType::Timestamp: {
        const QDateTime t = v.toDateTime();
        return t.time() == QTime(0, 0) ? t.date().toString(QStringLiteral("yyyy-MM-dd"))
                                       : t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    default: return v.toString();
    }
}

long double ReportDataSet::AsFloat(int field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    // The cast precedes the division so that the decimals survive.
    if (m_dataset.fields()[size_t(field)].type == platform::FieldType::Money)
        return static_cast<long double>(m_dataset.money(FieldName(field)).units()) / platform::Money::Scale;
    if (v.metaType().id() == QMetaType::QDate || v.metaType().id() == QMetaType::QDateTime)
        return AsDateTime(field);
    return static_cast<long double>(v.toDouble());
}

qint64 ReportDataSet::AsInteger(int field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    if (m_dataset.fields()[size_t(field)].type == platform::FieldType::Money)
        return m_dataset.money(FieldName(field)).units() / platform::Money::Scale;
    // Amounts never get here: the branch above drops their decimals toward zero, 120,5 giving 120
    // and -120,5 giving -120.
    return v.toLongLong();
}

qint64 ReportDataSet::AsCurrency(int field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    if (m_dataset.fields()[size_t(field)].type == platform::FieldType::Money)
        return m_dataset.money(FieldName(field)).units();
    // Text that parses as an amount is converted directly; only what does not parse goes through a
    // double.
    if (const auto parsed = platform::Money::parse(v.toString()))
        return parsed->units();
    return platform::Money::fromDouble(v.toDouble()).units();
}

bool ReportDataSet::AsBoolean(int field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return false;
    // QVariant's own conversion takes any text other than empty, "0" or "false" as true, so "Nie"
    // would count as true; here only "1" and "true" do.
    if (v.metaType().id() == QMetaType::QString)
        return v.toString().trimmed() == QLatin1String("1") || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return v.toBool();
}

double ReportDataSet::AsDateTime(int field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    if (v.metaType().id() == QMetaType::QDate)
        return double(DayZero.daysTo(v.toDate()));
    if (v.metaType().id() == QMetaType::QDateTime)
        return ReportDayNumber(v.toDateTime());
    // A time alone is just the fraction of a day: 06:00 gives 0.25.
    if (v.metaType().id() == QMetaType::QTime)
        return double(v.toTime().msecsSinceStartOfDay()) / 86400000.0;
    return v.toDouble();
}

QByteArray ReportDataSet::AsBlob(int field) const
{
    return value(field).toByteArray();
}

qint64 ReportDataSet::Bookmark() const
{
    // A row index, not a key: after a re-read the same number can stand for a different record.
    return rows().currentRow();
}

void ReportDataSet::GotoBookmark(qint64 bookmark)
{
    rows().moveTo(int(bookmark));
    m_pastEnd = false;
}

ReportDataSetList::ReportDataSetList(const std::vector<platform::Dataset*>& datasets)
{
    std::vector<platform::Connection*> connections;
    // Collects each connection once, skipping null entries: datasets on connections A, B, A give
    // two shared reads, each handed the whole list.
    for (platform::Dataset* ds : datasets)
        if (ds && std::find(connections.begin(), connections.end(), &ds->connection()) == connections.end())
            connections.push_back(&ds->connection());
    for (platform::Connection* connection : connections)
        m_sharedReads.push_back(std::make_unique<platform::SharedReads>(*connection, datasets));
    // A dataset the back end does not have keeps its place (letters address by position) as an
    // empty one.
    for (platform::Dataset* ds : datasets) {
        if (ds) {
            m_adapters.push_back(std::make_unique<ReportDataSet>(*ds));
            // m_list holds plain pointers; the adapters are owned through unique_ptr, so their
            // addresses stay the same as the vector grows.
            m_list.append(m_adapters.back().get());
        } else {
            m_placeholders.push_back(std::make_unique<TRepMemoryDataSet>(QString(), QList<TRepMemoryDataSet::Column>{}));
            m_list.append(m_placeholders.back().get());
        }
    }
}

ReportDataSetList::~ReportDataSetList() = default;

} // namespace data
