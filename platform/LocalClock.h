#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>

// Date-times of the office's clock. The databases store a date-time as the clock showed it, with
// no zone; the program holds it as a local date-time. Some clock readings never happened where the
// office is: the hour skipped when summer time begins (2026-03-29 02:30 in Warsaw), and the
// midnights of the days whose clocks went from 23:59:59 straight to 01:00 (1945-04-29 and
// 1946-04-14 in Warsaw). A server on another clock, or an older register, still stores such
// readings. Qt makes a local date-time of them invalid, which would show nothing, bind NULL and
// compare equal to every other invalid value. Such a reading is held instead at the offset the
// clock had just before it skipped: a valid value whose date() and time() are the reading itself,
// so that it shows, binds and compares as stored. Every other reading stays a plain local
// date-time.
namespace platform {

// The reading as a date-time of the office's clock: local time, or the held value above when the
// clock skipped it. An invalid date or time gives an invalid date-time.
QDateTime localDateTime(const QDate& date, const QTime& time);

// Midnight of the day as a date-time of the office's clock, for a date stored in a timestamp
// column: the day is kept on every day, also on one that had no midnight. Invalid for an invalid
// date.
QDateTime dayStart(const QDate& date);

// True for a reading that the office's clock skipped, held as above (see localDateTime).
bool isSkippedReading(const QDateTime& value);

// A value read from a driver: a date-time that the driver could not make local (a skipped reading)
// becomes the held value; anything else passes unchanged.
QVariant fromDriverDateTime(const QVariant& value);

// A value to bind on PostgreSQL: its driver binds a date-time as a moment, which a skipped reading
// is not, so such a reading goes as the text of a timestamp; anything else passes unchanged.
// (Firebird's driver binds the date and the time as they are.)
QVariant boundOnPostgreSql(const QVariant& value);

} // namespace platform
