// The member's status follows his entries and his admission resolution on the database side:
// each case writes a sequence of rows for one fresh member and reads back STAN and the
// suspension dates.
#include "tests/support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// One row of the table below. The test adds a member with state and resolution, runs steps in
// their order, then compares the member's row with the three expected values. The pointers are to
// string literals, so copies of a case stay valid.
struct StatusCase {
    const char* name;
    int state;               // the member's STAN when added
    // nullptr is stored as SQL NULL, while "-" is stored as text. The cases expect a member with
    // either of them to count as not admitted.
    const char* resolution;  // his NRUCHWALY, nullptr for none
    // Each element is run as one statement. The id replaces the mark as plain text, so the
    // characters ":W" must not occur in a step for any other purpose.
    std::vector<const char*> steps;  // ":W" is the member's id
    int expectedState;
    const char* expectedFrom;  // DATAZAW_OD as "yyyy-MM-dd", "" for null
    const char* expectedTo;
};

// Entries of the member, by kind and start.
#define ENTRY(kind, from) \
    "INSERT INTO ZAWIESZ (WRK_ID, RODZAJ, DATA_OD, DATA_DO, UCHWALA_OD, DATAUCHWALY_DO) VALUES (:W, " #kind ", '" from \
    "', '2002-12-31', '1/Z', '2002-12-31')"
// Finds the entry by the highest ID of its kind, so that a step needs no key known beforehand. The
// kind is turned into text as written, so it has to be a literal number. The leading space
// separates it from the SET clause it is joined to.
#define WHERE_KIND(kind) " WHERE ID = (SELECT MAX(ID) FROM ZAWIESZ WHERE WRK_ID = :W AND RODZAJ = " #kind ")"

// The end 2002-12-31 that ENTRY writes stands for no end. Example: kind 2 from 2024-01-01 and kind
// 5 from 2025-01-01 are added, then kind 5 is cancelled, so STAN must return to 2 and the start to
// 2024-01-01. New cases fit best at the end, because tests are named by position.
const StatusCase Cases[] = {
    {"a suspension in force gives its kind and dates", 1, "7/P/2020", {ENTRY(3, "2025-01-10")}, 3, "2025-01-10",
     "2002-12-31"},
    {"a suspension ended by number and date is over", 1, "7/P/2020",
     {ENTRY(3, "2025-01-10"), "UPDATE ZAWIESZ SET UCHWALA_DO = '5/O/2025', DATA_DO = '2025-06-30'" WHERE_KIND(3)}, 1,
     "2025-01-10", "2025-06-30"},
    {"an open end of 2222-12-31 is no end: the suspension stands", 1, "7/P/2020",
     {ENTRY(2, "2025-01-10"), "UPDATE ZAWIESZ SET UCHWALA_DO = '5/O/2025', DATA_DO = '2222-12-31'" WHERE_KIND(2)}, 2,
     "2025-01-10", "2002-12-31"},
    {"an end date without a number is no end", 1, "7/P/2020",
     {ENTRY(2, "2025-01-10"), "UPDATE ZAWIESZ SET UCHWALA_DO = '  ', DATA_DO = '2025-06-30'" WHERE_KIND(2)}, 2,
     "2025-01-10", "2002-12-31"},
    {"cancelling the only entry of an admitted member makes him active", 1, "7/P/2020",
     {ENTRY(4, "2025-01-10"), "UPDATE ZAWIESZ SET VALID = '0'" WHERE_KIND(4)}, 1, "", ""},
    {"cancelling the only entry of a member without resolution makes him a candidate", 1, "-",
     {ENTRY(4, "2025-01-10"), "UPDATE ZAWIESZ SET VALID = '0'" WHERE_KIND(4)}, 9, "", ""},
    {"cancelling the newest entry falls back to the one before", 1, "7/P/2020",
     {ENTRY(2, "2024-01-01"), ENTRY(5, "2025-01-01"), "UPDATE ZAWIESZ SET VALID = '0'" WHERE_KIND(5)}, 2,
     "2024-01-01", "2002-12-31"},
    {"cancelling an older entry leaves the newest one's status", 1, "7/P/2020",
     {ENTRY(2, "2024-01-01"), ENTRY(5, "2025-01-01"), "UPDATE ZAWIESZ SET VALID = '0'" WHERE_KIND(2)}, 5,
     "2025-01-01", "2002-12-31"},
    {"an entry older than the newest changes nothing", 1, "7/P/2020", {ENTRY(6, "2025-01-01"), ENTRY(3, "2023-05-05")},
     6, "2025-01-01", "2002-12-31"},
    {"the same start: the later entry is the newer", 1, "7/P/2020", {ENTRY(2, "2025-01-01"), ENTRY(7, "2025-01-01")},
     7, "2025-01-01", "2002-12-31"},
    {"an entry added already cancelled changes nothing", 3, "7/P/2020",
     {"INSERT INTO ZAWIESZ (WRK_ID, RODZAJ, DATA_OD, VALID) VALUES (:W, 5, '2025-01-01', '0')"}, 3, "", ""},
    {"a cancellation undone brings the entry back", 1, "7/P/2020",
     {ENTRY(8, "2025-01-01"), "UPDATE ZAWIESZ SET VALID = '0'" WHERE_KIND(8), "UPDATE ZAWIESZ SET VALID = '1'" WHERE_KIND(8)},
     8, "2025-01-01", "2002-12-31"},
    {"a reason change leaves the status the program wrote", 1, "7/P/2020",
     {ENTRY(3, "2025-01-10"), "UPDATE ZAWIESZ SET RODZAJ = 4" WHERE_KIND(3)}, 3, "2025-01-10", "2002-12-31"},
    {"remarks and debts leave a resumed member active", 1, "7/P/2020",
     {ENTRY(6, "2025-01-10"), "UPDATE WORKERS SET STAN = 1 WHERE WRK_ID = :W",
      "UPDATE ZAWIESZ SET UWAGI = 'wznowiony', DLUG = 10, DATAWNIOSKU_OD = '2025-01-01'" WHERE_KIND(6)},
     1, "2025-01-10", "2002-12-31"},
    {"an end removed suspends again", 1, "7/P/2020",
     {ENTRY(3, "2025-01-10"), "UPDATE ZAWIESZ SET UCHWALA_DO = '5/O', DATA_DO = '2025-06-30'" WHERE_KIND(3),
      "UPDATE ZAWIESZ SET UCHWALA_DO = NULL, DATA_DO = '2002-12-31'" WHERE_KIND(3)},
     3, "2025-01-10", "2002-12-31"},
    {"a candidate's admission number makes him active", 9, nullptr,
     {"UPDATE WORKERS SET NRUCHWALY = '15/P/2026' WHERE WRK_ID = :W"}, 1, "", ""},
    {"a dash is no admission number", 9, nullptr, {"UPDATE WORKERS SET NRUCHWALY = '-' WHERE WRK_ID = :W"}, 9, "", ""},
    {"a status written with the number stands", 9, "-",
     {"UPDATE WORKERS SET NRUCHWALY = '15/P/2026', STAN = 2 WHERE WRK_ID = :W"}, 2, "", ""},
    {"a number for a suspended member changes nothing", 3, nullptr,
     {"UPDATE WORKERS SET NRUCHWALY = '15/P/2026' WHERE WRK_ID = :W"}, 3, "", ""},
};

#undef ENTRY
#undef WHERE_KIND

// googletest finds this by the argument's namespace, so it must stay beside StatusCase. A failure
// then shows the case's sentence instead of the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

// All cases share one database and one connection, and each commits its rows. They are kept apart
// only by each having a member of its own.
class MemberStatus : public ::testing::TestWithParam<StatusCase> {
protected:
    static void SetUpTestSuite()
    {
        // Qt keeps the connection under its name after this local handle is gone, which is how
        // db() and the teardown reach it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("status"));
        db.setDatabaseName(testsupport::freshLocalDatabase(QStringLiteral("member_status")));
        db.setUserName(QStringLiteral("SYSDBA"));
        // Has to be set before open() to take effect. The character set covers the Polish letters
        // in the inserted surname.
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=WIN1250"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    static void TearDownTestSuite()
    {
        // The temporary handle ends with this statement, so none is left here when the connection
        // is removed. Qt warns about a connection removed while in use.
        QSqlDatabase::database(QStringLiteral("status")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("status"));
    }
    static QSqlDatabase db() { return QSqlDatabase::database(QStringLiteral("status")); }
};

TEST_P(MemberStatus, FollowsTheEntries)
{
    // Counts the cases run in this process, not their place in the table, and gives each member a
    // distinct number.
    static int running = 0;
    const StatusCase& c = GetParam();
    // Pads to four digits: the first case run gets QEV/BO/0001/20.
    const QString number = QStringLiteral("QEV/BO/%1/20").arg(++running, 4, 10, QLatin1Char('0'));
    QSqlDatabase connection = db();
    ASSERT_TRUE(connection.transaction());
    QSqlQuery add(connection);
    ASSERT_TRUE(add.prepare(QStringLiteral("INSERT INTO WORKERS (NR_IDENT, SHORT_NR, NAZWISKO, STAN, TRANSGR, NRUCHWALY, "
                                           "DATAPRZYJECIA) VALUES (?, ?, 'Żółć', ?, 0, ?, '2020-02-01') RETURNING WRK_ID")));
    add.addBindValue(number);
    add.addBindValue(running);
    add.addBindValue(c.state);
    // A null QVariant of string type binds SQL NULL; an empty string would be a value.
    add.addBindValue(c.resolution ? QVariant(QString::fromUtf8(c.resolution)) : QVariant(QMetaType(QMetaType::QString)));
    // RETURNING hands the new key back as a row, so next() must follow exec() before the value can
    // be read.
    ASSERT_TRUE(add.exec() && add.next()) << add.lastError().text().toStdString();
    const QString id = add.value(0).toString();
    add.finish();
    for (const char* step : c.steps) {
        QSqlQuery q(connection);
        const QString sql = QString::fromUtf8(step).replace(QStringLiteral(":W"), id);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
    }
    QSqlQuery read(connection);
    // Read in the same transaction as the steps, so their uncommitted effects are visible. The
    // casts drop any time of day, leaving plain dates to compare.
    ASSERT_TRUE(read.exec(QStringLiteral("SELECT STAN, CAST(DATAZAW_OD AS DATE), CAST(DATAZAW_DO AS DATE) FROM WORKERS "
                                         "WHERE WRK_ID = ") + id) && read.next())
        << read.lastError().text().toStdString();
    const int state = read.value(0).toInt();
    // A null date becomes an invalid QDate, whose text is empty, and so matches the "" in the
    // table.
    const std::string from = read.value(1).toDate().toString(Qt::ISODate).toStdString();
    const std::string to = read.value(2).toDate().toString(Qt::ISODate).toStdString();
    read.finish();
    // Ends the transaction before the comparisons, so the next case can begin its own on the
    // shared connection.
    ASSERT_TRUE(connection.commit()) << connection.lastError().text().toStdString();
    EXPECT_EQ(state, c.expectedState);
    EXPECT_EQ(from, c.expectedFrom);
    EXPECT_EQ(to, c.expectedTo);
}

// Test names may hold only letters, digits and underscores, which the case sentences do not fit,
// so the index is used.
INSTANTIATE_TEST_SUITE_P(Cases, MemberStatus, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<StatusCase>& info) { return std::to_string(info.index); });

} // namespace
