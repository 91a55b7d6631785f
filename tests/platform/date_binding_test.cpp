// Dates bound into the local and the central database and read back keep their day and their clock,
// whatever the time zone of this machine and of the server, also on the days and at the hours the
// clock skipped.
#include "dataset_fixture.h"
#include "platform/BlockInsert.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/LocalClock.h"
#include "tests/support/TimeZone.h"

using namespace platform;
using namespace datasettest;

namespace {

class DateBinding : public ::testing::TestWithParam<Backend> {};

// The stored value as the server writes it: "YYYY-MM-DD HH:MM:SS".
QString storedText(Connection& c, const QString& column, int id)
{
    return c.queryValue(QStringLiteral("SELECT CAST(%1 AS VARCHAR(40)) FROM T_DATES WHERE ID = :ID").arg(column),
                        {{QStringLiteral("ID"), id}})
        .toString()
        .left(19);
}

} // namespace

TEST_P(DateBinding, KeepsTheDayAndTheClockInEveryTimeZone)
{
    const ConnectionParams params = freshParams(GetParam());
    if (GetParam() == Backend::PostgreSql) {
        // The server's own clock is far from every zone tried here.
        Connection admin;
        admin.params() = params;
        admin.open();
        const QString name = admin.queryValue(QStringLiteral("SELECT current_database()")).toString();
        admin.exec(QStringLiteral("ALTER DATABASE \"%1\" SET timezone TO 'Pacific/Honolulu'").arg(name));
        admin.close();
    }
    const QDate days[] = {QDate(2026, 1, 15), QDate(2026, 7, 15), QDate(2026, 3, 29), QDate(2026, 10, 25)};
    int id = 0;
    for (const char* zone : testsupport::TriedTimeZones) {
        const testsupport::ScopedTimeZone clock(zone);
        Connection c;
        c.params() = params;
        c.open();
        if (id == 0)
            c.exec(QStringLiteral("CREATE TABLE T_DATES (ID INTEGER NOT NULL PRIMARY KEY, D DATE, TS TIMESTAMP, EVE TIMESTAMP)"));
        for (const QDate& day : days) {
            SCOPED_TRACE(std::string(zone) + " " + day.toString(Qt::ISODate).toStdString());
            // The day as a date picker gives it, and an evening of that day.
            DateEdit picker;
            picker.setDate(day);
            const QDateTime evening(day, QTime(23, 30));
            c.exec(QStringLiteral("INSERT INTO T_DATES (ID, D, TS, EVE) VALUES (:ID, :D, :TS, :EVE)"),
                   {{QStringLiteral("ID"), ++id}, {QStringLiteral("D"), picker.dateTime()},
                    {QStringLiteral("TS"), dateOrNull(day)}, {QStringLiteral("EVE"), evening}});
            const QString text = day.toString(u"yyyy-MM-dd");
            EXPECT_EQ(storedText(c, QStringLiteral("D"), id), text);
            EXPECT_EQ(storedText(c, QStringLiteral("TS"), id), text + QStringLiteral(" 00:00:00"));
            EXPECT_EQ(storedText(c, QStringLiteral("EVE"), id), text + QStringLiteral(" 23:30:00"));
            const SqlParams key{{QStringLiteral("ID"), id}};
            EXPECT_EQ(c.queryValue(QStringLiteral("SELECT D FROM T_DATES WHERE ID = :ID"), key).toDate(), day);
            EXPECT_EQ(c.queryValue(QStringLiteral("SELECT TS FROM T_DATES WHERE ID = :ID"), key).toDateTime(),
                      QDateTime(day, QTime(0, 0)));
            EXPECT_EQ(c.queryValue(QStringLiteral("SELECT EVE FROM T_DATES WHERE ID = :ID"), key).toDateTime(), evening);
            // A date compared in SQL finds its row.
            EXPECT_EQ(c.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_DATES WHERE ID = :ID AND TS = :DAY AND D = :DAY"),
                                   {{QStringLiteral("ID"), id}, {QStringLiteral("DAY"), dateOrNull(day)}})
                          .toInt(),
                      1);
        }
        // The server's current date is the office's.
        EXPECT_EQ(c.queryValue(QStringLiteral("SELECT CAST(CURRENT_DATE AS VARCHAR(10)) FROM T_DATES WHERE ID = 1")).toString(),
                  QDate::currentDate().toString(u"yyyy-MM-dd"));
        c.close();
    }
}

// Readings Warsaw's clock skipped, as a server on another clock or an older register stored them:
// the hour of the spring change, and the midnights of the two days whose clocks went from 23:59:59
// to 01:00. Each reads as a valid value that shows as stored, finds its row and writes back as
// stored, through a one-off read, a dataset (whose post checks the row still holds what it read)
// and Firebird's kept read-committed select.
TEST_P(DateBinding, SkippedReadingsReadShowAndWriteBackAsStored)
{
    const testsupport::ScopedTimeZone clock("Europe/Warsaw");
    Connection c;
    c.params() = freshParams(GetParam());
    c.open();
    c.exec(QStringLiteral("CREATE TABLE T_CLOCK (ID INTEGER NOT NULL PRIMARY KEY, TS TIMESTAMP, COPY TIMESTAMP, NOTE VARCHAR(20))"));
    const QString stored[] = {QStringLiteral("2026-03-29 02:30:00"), QStringLiteral("1945-04-29 00:00:00"),
                              QStringLiteral("1946-04-14 00:00:00"), QStringLiteral("2026-03-29 03:30:00")};
    for (int i = 0; i < 4; ++i)
        c.exec(QStringLiteral("INSERT INTO T_CLOCK (ID, TS) VALUES (%1, CAST('%2' AS TIMESTAMP))").arg(i + 1).arg(stored[i]));
    Dataset rows(c, DatasetDecl(QStringLiteral("IBTClock"))
                        .select(QStringLiteral("SELECT ID, TS, COPY, NOTE FROM T_CLOCK ORDER BY ID"))
                        .table(QStringLiteral("T_CLOCK"))
                        .key(QStringLiteral("ID")));
    rows.open();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(stored[i].toStdString());
        const QDateTime expected = QDateTime::fromString(stored[i], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const SqlParams key{{QStringLiteral("ID"), i + 1}};
        const QDateTime read = c.queryValue(QStringLiteral("SELECT TS FROM T_CLOCK WHERE ID = :ID"), key).toDateTime();
        ASSERT_TRUE(read.isValid());
        EXPECT_EQ(read.date(), expected.date());
        EXPECT_EQ(read.time(), expected.time());
        // Only the readings the clock skipped are held apart; 03:30 is an ordinary local time.
        EXPECT_EQ(isSkippedReading(read), i < 3);
        EXPECT_EQ(DateTimeText(read), i == 0 || i == 3 ? stored[i] : stored[i].left(10));
        EXPECT_EQ(c.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_CLOCK WHERE TS = :TS"), {{QStringLiteral("TS"), read}}).toInt(), 1);

        ASSERT_TRUE(rows.locate(QStringLiteral("ID"), {i + 1}));
        const QDateTime held = rows.timestamp(QStringLiteral("TS"));
        ASSERT_TRUE(held.isValid());
        EXPECT_EQ(held.time(), expected.time());
        EXPECT_EQ(rows.displayText(rows.currentRow(), rows.fieldIndex(QStringLiteral("TS"))), DateTimeText(read));
        // A post checks the row still holds what was read: the skipped reading matches.
        rows.edit();
        rows.setValue(QStringLiteral("NOTE"), QStringLiteral("zmiana"));
        rows.setValue(QStringLiteral("COPY"), held);
        EXPECT_NO_THROW(rows.post());
        for (const char* column : {"TS", "COPY"})
            EXPECT_EQ(c.queryValue(QStringLiteral("SELECT CAST(%1 AS VARCHAR(40)) FROM T_CLOCK WHERE ID = :ID").arg(QLatin1String(column)), key)
                          .toString()
                          .left(19),
                      stored[i])
                << column;
        // A day without a midnight, bound from the date alone, is that midnight too.
        if (i == 1 || i == 2) {
            EXPECT_EQ(c.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_CLOCK WHERE TS = :DAY"),
                                   {{QStringLiteral("DAY"), dateOrNull(expected.date())}})
                          .toInt(),
                      1);
        }
    }
    if (GetParam() == Backend::Firebird) {
        Statement kept;
        kept.setKeptReadCommitted(true);
        kept.setSql(QStringLiteral("SELECT TS FROM T_CLOCK WHERE ID = :ID"));
        kept.exec(c.defaultTransaction(), [](const QString&) { return QVariant(1); }, true);
        ASSERT_TRUE(kept.next());
        const QDateTime read = kept.query().value(0).toDateTime();
        EXPECT_TRUE(read.isValid());
        EXPECT_EQ(read.time(), QTime(2, 30));
        kept.finish();
        kept.release();
    }
}

// Every day from 1900 to 2099 keeps its day through the date editor, as a date and as midnight of a
// timestamp, bound into the database and read back, in the offices' zone and in one whose clock
// changed at midnight (Sao Paulo: 2018-11-04 had no midnight there).
TEST_P(DateBinding, EveryDayFrom1900To2099KeepsItsDay)
{
    const QDate first(1900, 1, 1);
    const QDate last(2099, 12, 31);
    const ConnectionParams params = freshParams(GetParam());
    int table = 0;
    for (const char* zone : {"Europe/Warsaw", "America/Sao_Paulo"}) {
        const testsupport::ScopedTimeZone clock(zone);
        SCOPED_TRACE(zone);
        Connection c;
        c.params() = params;
        c.open();
        const QString name = QStringLiteral("T_DAYS%1").arg(++table);
        c.exec(QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, D DATE, TS TIMESTAMP)").arg(name));
        DateEdit picker;
        picker.setDateRange(first, last);
        Transaction& tx = c.defaultTransaction();
        tx.start();
        std::optional<BlockInsert> block;
        if (GetParam() == Backend::Firebird)
            block.emplace(tx, name,
                          std::vector<BlockInsert::Column>{BlockInsert::Column::of(QStringLiteral("ID"), QStringLiteral("INTEGER")),
                                                           BlockInsert::Column::of(QStringLiteral("D"), QStringLiteral("DATE")),
                                                           BlockInsert::Column::of(QStringLiteral("TS"), QStringLiteral("TIMESTAMP"))},
                          [](int tag, const DbError& e) { ADD_FAILURE() << tag << " " << e.message().toStdString(); });
        SqlStatement rows;
        int pending = 0;
        int id = 0;
        int pickerMoved = 0;
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            picker.setDate(day);
            if (picker.date() != day || picker.text() != day.toString(u"yyyy-MM-dd")) {
                ++pickerMoved;
                continue;
            }
            const QDateTime midnight = dayStart(picker.date());
            if (block) {
                block->add({++id, picker.date(), midnight}, id);
                continue;
            }
            rows.append(pending == 0 ? QStringLiteral("INSERT INTO %1 (ID, D, TS) VALUES (").arg(name) : QStringLiteral(", ("))
                .bind(++id).append(QStringLiteral(", ")).bind(picker.date()).append(QStringLiteral(", ")).bind(midnight)
                .append(QStringLiteral(")"));
            if (++pending == 500) {
                tx.exec(rows);
                rows = SqlStatement();
                pending = 0;
            }
        }
        if (block)
            block->flush();
        else if (pending > 0)
            tx.exec(rows);
        block.reset();
        tx.commit();
        EXPECT_EQ(pickerMoved, 0);
        ASSERT_EQ(id, int(first.daysTo(last)) + 1);
        // Stored as midnight of its own day, and read back as that day.
        EXPECT_EQ(c.queryValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CAST(TS AS DATE) = D AND CAST(TS AS TIME) = CAST('00:00:00' AS TIME)")
                                   .arg(name))
                      .toInt(),
                  id);
        int wrong = 0;
        QDate day = first;
        for (Query read(tx, SqlStatement::text(QStringLiteral("SELECT D, TS FROM %1 ORDER BY ID").arg(name))); read.next(); day = day.addDays(1)) {
            const QDateTime ts = read.value(1).toDateTime();
            if (read.value(0).toDate() != day || !ts.isValid() || ts.date() != day || ts.time() != QTime(0, 0)
                || DateTimeText(ts) != day.toString(u"yyyy-MM-dd"))
                ADD_FAILURE() << day.toString(Qt::ISODate).toStdString() << " " << ++wrong;
            if (wrong > 5)
                break;
        }
        if (tx.inTransaction())
            tx.commit();
        c.close();
    }
}

// Midnight of every day, held for a timestamp, keeps its day in zones whose clocks skipped a
// midnight or a whole day (Apia went from 2011-12-29 to 2011-12-31).
TEST(LocalClock, EveryDayHasAMidnightThatKeepsItsDay)
{
    for (const char* zone : {"Europe/Warsaw", "America/Sao_Paulo", "Pacific/Apia", "America/New_York", "UTC"}) {
        const testsupport::ScopedTimeZone clock(zone);
        int wrong = 0;
        for (QDate day(1900, 1, 1); day <= QDate(2099, 12, 31) && wrong < 5; day = day.addDays(1)) {
            const QDateTime midnight = dayStart(day);
            if (!midnight.isValid() || midnight.date() != day || midnight.time() != QTime(0, 0))
                ADD_FAILURE() << zone << " " << day.toString(Qt::ISODate).toStdString() << " " << ++wrong;
        }
    }
    const testsupport::ScopedTimeZone clock("Europe/Warsaw");
    // An ordinary midnight stays a plain local time; the skipped one compares equal to the first
    // moment of its day.
    EXPECT_FALSE(isSkippedReading(dayStart(QDate(1945, 4, 30))));
    EXPECT_TRUE(isSkippedReading(dayStart(QDate(1945, 4, 29))));
    EXPECT_EQ(dayStart(QDate(1945, 4, 29)), QDate(1945, 4, 29).startOfDay());
    EXPECT_FALSE(dayStart(QDate()).isValid());
}

INSTANTIATE_TEST_SUITE_P(Backends, DateBinding, ::testing::Values(Backend::Firebird, Backend::PostgreSql), backendName);
