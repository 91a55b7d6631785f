// Dates bound into the local and the central database and read back keep their day and their clock,
// whatever the time zone of this machine and of the server.
#include "dataset_fixture.h"
#include "platform/DateEdit.h"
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

INSTANTIATE_TEST_SUITE_P(Backends, DateBinding, ::testing::Values(Backend::Firebird, Backend::PostgreSql), backendName);
