/*
 * Keeps date and time readings that the local clock skips when it is put forward, by giving them a
 * fixed UTC offset in place of local time; that offset then marks them on the way from and to the
 * database.
 */
#include "platform/LocalClock.h"

namespace platform {

QDateTime localDateTime(const QDate& date, const QTime& time)
{
    QDateTime local(date, time);
    if (local.isValid() || !date.isValid() || !time.isValid())
        return local;
    // The offset a day before the reading: no clock changes twice within a day.
    const int before = QDateTime(date, time, Qt::UTC).addDays(-1).toLocalTime().offsetFromUtc();
    // Where the clock jumps from 02:00 at +01:00 to 03:00 at +02:00, the reading 02:30 becomes
    // 02:30+01:00, the same moment as 03:30+02:00.
    return QDateTime(date, time, Qt::OffsetFromUTC, before);
}

QDateTime dayStart(const QDate& date)
{
    return date.isValid() ? localDateTime(date, QTime(0, 0)) : QDateTime();
}

bool isSkippedReading(const QDateTime& value)
{
    return value.isValid() && value.timeSpec() != Qt::LocalTime;
}

QVariant fromDriverDateTime(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QDateTime)
        return value;
    const QDateTime* t = static_cast<const QDateTime*>(value.constData());
    // An invalid value whose date and time are each valid is taken for a skipped reading.
    if (t->isValid() || !t->date().isValid() || !t->time().isValid())
        return value;
    return QVariant(localDateTime(t->date(), t->time()));
}

QVariant boundOnPostgreSql(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QDateTime || value.isNull())
        return value;
    const QDateTime t = fromDriverDateTime(value).toDateTime();
    if (!isSkippedReading(t))
        return value;
    return t.date().toString(QStringLiteral("yyyy-MM-dd")) + t.time().toString(QStringLiteral(" HH:mm:ss.zzz"));
}

} // namespace platform
