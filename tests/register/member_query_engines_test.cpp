// The composed statements run on both engines, over a small register of the tables they name in
// otherwise empty databases: pages and counts, the panel's filters with hostile text, an advanced
// search of a few criteria and the task list, with bound values only.
#include "register/AdvancedSearch.h"
#include "register/MemberQuery.h"
#include "tests/register/RegisterTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>

using namespace reg;

namespace {

// Builds a five-member register twice, once in a Firebird file and once in a PostgreSQL database,
// and puts both through the same checks. Each test creates an empty database, opens it, has
// fixture create and fill the tables, then passes the connection to searches, which builds queries
// and has run execute their count and page statements. The expected ids follow from the member
// rows and from the dates, balances and languages fixture derives, so a change there shifts the
// expectations. This fixed date is handed to the builders as today, which keeps the results
// independent of the clock.
const QDate kToday(2013, 1, 10);

// Rows of the small register the tests search: wrk_id, number, short number, surname, first name, state.
struct Member { int id; const char* nr; const char* shortNr; const char* surname; const char* name; int stan; };
// Member 4 has state 6, so the searches leave it out unless cbFiSkresleni is set. The surnames
// cover an apostrophe, the shared stem of Kowalski and Kowalska, and initials outside ASCII whose
// place depends on Polish sorting.
const Member kMembers[] = {
    {1, "KRK/AB/0001/05", "1", "O'Neill", "Sean", 1},
    {2, "KRK/AB/0002/05", "2", "Kowalski", "Jan", 1},
    {3, "KRK/CD/0003/06", "3", "Łukasz", "Anna", 1},
    {4, "KRK/CD/0004/06", "4", "Kowalska", "Ewa", 6},
    {5, "KRK/EF/0005/07", "5", "Żak", "Piotr", 1},
};

// A failed assertion returns from this helper only, so the caller carries on with its next
// statement; the message holds the SQL text to show which one failed.
void exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
}

// Creates the tables the statements name and fills them from kMembers. The central variant gives
// some tables a trailing underscore and every table a relv_id column; the local one sets the
// character set and Polish collation on the name and town columns instead.
void fixture(QSqlDatabase& db, bool central)
{
    const QString m = central ? QStringLiteral("workers_") : QStringLiteral("workers");
    const QString ts = QStringLiteral("timestamp");
    const QString relv = central ? QStringLiteral(", relv_id varchar(1)") : QString();
    const QString col = central ? QString() : QStringLiteral(" collate pxw_plk");
    const QString cs = central ? QString() : QStringLiteral(" character set win1250");
    // The character set placeholder %4 stands before the collation %3 because Firebird expects
    // them in that order; both are empty for the central database.
    exec(db, QStringLiteral("create table %1 (wrk_id smallint, nr_ident varchar(15), short_nr varchar(6), pesel varchar(11),"
                            " tytul smallint, imiona varchar(30)%4%3, nazwisko varchar(35)%4%3, nrodowe varchar(35), imieojca varchar(20),"
                            " dataurodzenia %2, obywatelstwo varchar(35), miasto varchar(40)%4%3, rejon smallint, datadodania %2,"
                            " datawaznosci %2, datawaznosci_od %2, datawaznosci_ubezp %2, datawaznosci_ubezp_od %2,"
                            " datazaw_od %2, datazaw_do %2, uwagi varchar(1500), stan smallint, transgr smallint,"
                            " datawydruku %2, obwod smallint, konto_ok varchar(40), konto_kr varchar(40), szk smallint,"
                            " funkcja varchar(32), modified smallint, dataprzyjecia %2, datauchwaly %2, nruchwaly varchar(20),"
                            " miejsceurodzenia varchar(40), obcy varchar(1), datawniosku %2, ochronadanych varchar(1),"
                            " uname varchar(15), grupa varchar(5)%5)")
                  .arg(m, ts, col, cs, relv));
    exec(db, QStringLiteral("create table locallimits (wrk_id smallint, wydruk integer, grupa varchar(5), wydruk1 smallint,"
                            " internet smallint, dlug numeric(18,4), dlug_k numeric(18,4), saldo numeric(18,4),"
                            " saldo_k numeric(18,4), niedop numeric(18,4), niedop_k numeric(18,4), uname varchar(15)%1)").arg(relv));
    const QString jezyki = central ? QStringLiteral("jezyki_") : QStringLiteral("jezyki");
    exec(db, QStringLiteral("create table %1 (id integer, wrk_id smallint, jezyk smallint, poziom smallint%2)").arg(jezyki, relv));
    exec(db, QStringLiteral("create table pelnionafunkcja (id integer, wrk_id integer, id_funkcja integer%1)").arg(relv));
    exec(db, QStringLiteral("create table listy_dane (id_listy smallint, wrk_id smallint%1)").arg(relv));
    exec(db, QStringLiteral("create table %1 (id integer, wrk_id smallint, datadruku %2, datawaznosci %2, kopia smallint%3)")
                  .arg(central ? QStringLiteral("zasw_") : QStringLiteral("zasw"), ts, relv));
    exec(db, QStringLiteral("create table %1 (wrk_id smallint, ulica varchar(45), kod varchar(6)%2)")
                  .arg(central ? QStringLiteral("dadr_") : QStringLiteral("dadr"), relv));
    for (const Member& member : kMembers) {
        QSqlQuery q(db);
        // The relv_id value is a literal at the end of the list, so the eight bound values keep
        // the same positions on both engines. They must be added in the order of the column list.
        ASSERT_TRUE(q.prepare(QStringLiteral("insert into %1 (wrk_id, nr_ident, short_nr, nazwisko, imiona, stan, transgr,"
                                             " datawaznosci, dataurodzenia%2) values (?, ?, ?, ?, ?, ?, 0, ?, ?%3)")
                                  .arg(m, central ? QStringLiteral(", relv_id") : QString(),
                                       central ? QStringLiteral(", 'k'") : QString())));
        q.addBindValue(member.id);
        q.addBindValue(QString::fromUtf8(member.nr));
        q.addBindValue(QString::fromUtf8(member.shortNr));
        q.addBindValue(QString::fromUtf8(member.surname));
        q.addBindValue(QString::fromUtf8(member.name));
        q.addBindValue(member.stan);
        // Validity dates fall five days apart: member 1 gets 5 January 2013, member 2 gets 10
        // January, which equals kToday, and member 5 gets 25 January. The paid filter and the task
        // list rely on this spacing.
        q.addBindValue(QDateTime(QDate(2013, 1, member.id * 5), QTime(0, 0)));
        // Births run from 1 January 1971 for member 1 to 1 January 1975 for member 5.
        q.addBindValue(QDateTime(QDate(1970 + member.id, 1, 1), QTime(0, 0)));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        // The first arg call fills both %1 places with the id, leaving %2 and %3 for the second
        // call. Member 2 gets "values (2, 1, 0, 2.5)", so each balance is the id plus a half.
        exec(db, QStringLiteral("insert into locallimits (wrk_id, wydruk, wydruk1, saldo%2) values (%1, 1, 0, %1.5%3)")
                      .arg(member.id)
                      .arg(central ? QStringLiteral(", relv_id") : QString(), central ? QStringLiteral(", 'k'") : QString()));
    }
    // Two languages of member 2 and one of member 3.
    const char* languages[] = {"1, 2, 1, 3", "2, 2, 2, 1", "3, 3, 1, 1"};
    for (const char* row : languages)
        exec(db, QStringLiteral("insert into %1 (id, wrk_id, jezyk, poziom%2) values (%3%4)")
                      .arg(jezyki, central ? QStringLiteral(", relv_id") : QString(), QString::fromUtf8(row),
                           central ? QStringLiteral(", 'k'") : QString()));
}

// The count and the rows (wrk_id in list order) of a statement pair.
struct Found { int count = -1; QList<int> ids; };

// Runs both statements of one query. The count takes no row range, so it covers the whole result
// whatever page is asked for. Checks here are EXPECT, since ASSERT cannot be used in a function
// that returns a value. If the count cannot be read it stays -1, which no test can mistake for an
// expected 0.
Found run(QSqlDatabase& db, const MemberQuery& query, int firstRow = 1, int rows = PageSize)
{
    Found found;
    QSqlQuery q(db);
    const SqlStatement count = query.countStatement();
    EXPECT_TRUE(prepareStatement(q, count)) << count.sql.toStdString() << "\n" << q.lastError().text().toStdString();
    EXPECT_TRUE(q.exec()) << count.sql.toStdString() << "\n" << q.lastError().text().toStdString();
    if (q.next())
        found.count = q.value(0).toInt();
    const SqlStatement page = query.pageStatement(firstRow, rows);
    QSqlQuery p(db);
    EXPECT_TRUE(prepareStatement(p, page)) << page.sql.toStdString() << "\n" << p.lastError().text().toStdString();
    EXPECT_TRUE(p.exec()) << page.sql.toStdString() << "\n" << p.lastError().text().toStdString();
    // Looking a column up by name ignores case in Qt, so WRK_ID is found although PostgreSQL
    // reports unquoted names in lower case.
    while (p.next())
        found.ids.append(p.value(QStringLiteral("WRK_ID")).toInt());
    return found;
}

// Holds the checks both engines share. Expectations differ only where list order or the typed
// number depends on the dialect; elsewhere the same ids must come back from both.
void searches(QSqlDatabase& db, Dialect dialect)
{
    const MemberQueryContext context{dialect, dialect == Dialect::Firebird ? QStringLiteral("KRK") : QString(), kToday};
    const bool central = dialect == Dialect::Postgres;
    // Regional lists go by the short number, national ones by surname in Polish order.
    const QList<int> all = central ? QList<int>{2, 3, 1, 5} : QList<int>{1, 2, 3, 5};

    MemberFilter filter;
    Found f = run(db, buildMemberQuery(filter, context));
    EXPECT_EQ(f.count, 4);
    EXPECT_EQ(f.ids, all);
    // Pages follow one order.
    f = run(db, buildMemberQuery(filter, context), 3, 2);
    // Rows count from 1, so a page of two starting at row 3 is the last half of the four: 3 and 5
    // locally, 1 and 5 centrally.
    EXPECT_EQ(f.ids, all.mid(2, 2));

    // With this flag the state 6 member counts too, so "kowal" finds both Kowalski and Kowalska,
    // and in spite of the lower case.
    filter.cbFiSkresleni = true;
    filter.leFiNazwisko = QStringLiteral("kowal");
    f = run(db, buildMemberQuery(filter, context));
    EXPECT_EQ(f.count, 2);

    for (const char* typed : {"O'Neill", "o'n"}) {
        MemberFilter apostrophe;
        apostrophe.leFiNazwisko = QString::fromUtf8(typed);
        EXPECT_EQ(run(db, buildMemberQuery(apostrophe, context)).ids, QList<int>{1}) << typed;
    }
    // The percent sign and the underscore must match as plain characters. Taken as LIKE wildcards
    // they would fit every member and the count would not be 0.
    for (const char* typed : {"x' or '1'='1", "%", "_", ";--"}) {
        MemberFilter hostile;
        hostile.leFiNazwisko = QString::fromUtf8(typed);
        hostile.leFiNr = QString::fromUtf8(typed);
        EXPECT_EQ(run(db, buildMemberQuery(hostile, context)).count, 0) << typed;
    }
    // Lower-case input has to find "Łukasz", so case folding must work for Polish letters on both
    // engines.
    MemberFilter polish;
    polish.leFiNazwisko = QStringLiteral("łuk");
    EXPECT_EQ(run(db, buildMemberQuery(polish, context)).ids, QList<int>{3});

    MemberFilter number;
    number.leFiNr = central ? QStringLiteral("AB/0002") : QStringLiteral("KRK/AB/0002");
    EXPECT_EQ(run(db, buildMemberQuery(number, context)).ids, QList<int>{2});

    // Members 1 and 2 have numbers ending in /05.
    MemberFilter year;
    year.cbFiRok = true;
    year.cbFiRokList = QStringLiteral("05");
    EXPECT_EQ(run(db, buildMemberQuery(year, context)).count, 2);

    // Member 1 ran out on 5 January and is missing, while member 2, valid until kToday itself, is
    // still listed. Member 4 has a later date but is left out by its state.
    MemberFilter paid;
    paid.cbFiWplatyList = PaidItem;
    paid.cbSingle = true;
    EXPECT_EQ(run(db, buildMemberQuery(paid, context)).ids, (QList<int>{2, 3, 5}));

    // Advanced search: two languages of member 2 list it once; a number and a date criterion.
    const SearchCatalogue catalogue = buildSearchCatalogue(central, {}, {});
    AdvancedSearchInput input;
    CriteriaRow language = regtest::criteriaRow(catalogue, "język obcy", ">", "0");
    CriteriaRow balance = regtest::criteriaRow(catalogue, "saldo RELV", ">=", "1,5");
    balance.connective = 1;
    CriteriaRow born = regtest::criteriaRow(catalogue, "data urodzenia", "<", "1973-06-01");
    CriteriaRow street = regtest::criteriaRow(catalogue, "ulica (adres zam.)", "puste");
    // Member 1 meets the balance and birth criteria but has no language row, so its absence from
    // the result shows that the language criterion is needed as well. The balance is typed with a
    // decimal comma.
    input.rows = {language, balance, born};
    AdvancedSearchResult advanced = composeAdvancedSearch(input, catalogue, kToday);
    ASSERT_TRUE(advanced.ok);
    // Resetting drops cbFiSkresleni and the surname, which would otherwise narrow or widen the
    // advanced searches below. This filter is reused for all of them.
    filter = {};
    filter.cbAdSearch = true;
    f = run(db, buildMemberQuery(filter, context, advanced.parts));
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.ids, (QList<int>{2, 3}));

    // Numbers and dates alone, typed as users type them.
    const struct { const char* field; const char* op; const char* value; QList<int> ids; } single[] = {
        {"saldo RELV", ">=", "3,5", {3, 5}},
        {"wrk_id", "=", "2", {2}},
        {"data urodzenia", "<", "1973-06-01", {1, 2, 3}},
        {"nazwisko", "like", "'nei", {1}},
    };
    // Each criterion runs alone, so a wrong comparison cannot hide behind another one. A balance
    // of at least 3,5 includes member 3 at exactly 3.5 but not member 4 at 4.5, because the state
    // exclusion still applies.
    for (const auto& one : single) {
        AdvancedSearchInput alone;
        alone.rows = {regtest::criteriaRow(catalogue, one.field, one.op, one.value)};
        const AdvancedSearchResult result = composeAdvancedSearch(alone, catalogue, kToday);
        ASSERT_TRUE(result.ok) << one.field;
        QList<int> ids = run(db, buildMemberQuery(filter, context, result.parts)).ids;
        // List order differs by engine, for instance 2, 3, 1 centrally against 1, 2, 3 locally, so
        // the ids are sorted before comparing.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, one.ids) << one.field;
    }

    // The street criterion carries no value to bind, and the fixture creates the address table
    // without rows.
    input.rows = {street};
    input.cbUbezpBezSkl = false;
    input.cbZawiesz = true;
    advanced = composeAdvancedSearch(input, catalogue, kToday);
    ASSERT_TRUE(advanced.ok);
    EXPECT_EQ(run(db, buildMemberQuery(filter, context, advanced.parts)).count, 0);

    // With 12 January as the limit, members 1 and 2 (5 and 10 January) are due and member 3 (15
    // January) is not. Both engines must give the same order here, unlike the member list, where
    // surnames put 2 before 1.
    const SqlStatement tasks = buildMemberQuery(MemberFilter{}, context).tasksStatement(QDate(2013, 1, 12), kToday);
    QSqlQuery q(db);
    ASSERT_TRUE(prepareStatement(q, tasks)) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    QList<int> taskIds;
    // In the task statement wrk_id is read by position, as the second column.
    while (q.next())
        taskIds.append(q.value(1).toInt());
    EXPECT_EQ(taskIds, (QList<int>{1, 2}));
}

// An empty WIN1250 database file made by the same script as the template database.
QString emptyLocalDatabase()
{
    // The counter gives each call within the process its own file name.
    static int counter = 0;
    const QString path = testsupport::tempDir() + QStringLiteral("/register_%1.fdb").arg(++counter);
    // Waits for the script to end; a script that cannot start or crashes also gives a nonzero code
    // and ends in the exception.
    const int rc = QProcess::execute(testsupport::sourceDir() + QStringLiteral("/db/make_local_db"), {path});
    if (rc != 0)
        throw std::runtime_error("cannot make an empty local database");
    return path;
}

// An empty database on the test server, its name.
QString emptyCentralDatabase(const testsupport::PostgresServer& server)
{
    // Returns only the name; the caller opens its own connection to the new database. The unique
    // suffix keeps runs on the same server from colliding.
    const QString name = QStringLiteral("register_") + testsupport::uniqueSuffix();
    {
        QSqlDatabase admin = regtest::addCentralConnection(QStringLiteral("admin"), server, QStringLiteral("postgres"));
        if (!admin.open())
            throw std::runtime_error(admin.lastError().text().toStdString());
        QSqlQuery q(admin);
        // A database name cannot be a bound value, so it is put into the text. PostgreSQL accepts
        // an encoding that differs from the server default only when copying template0.
        if (!q.exec(QStringLiteral("create database %1 template template0 encoding 'UTF8'").arg(name)))
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    // Qt requires that no QSqlDatabase or QSqlQuery still uses a connection when it is removed,
    // hence the inner block that destroys both first.
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    return name;
}

} // namespace

// Runs the shared checks on a fresh Firebird file. The inner block ends the connection object's
// life before its name is removed.
TEST(MemberQueryEngines, LocalDatabase)
{
    const QString path = emptyLocalDatabase();
    {
        QSqlDatabase db = regtest::addLocalConnection(QStringLiteral("local"), path);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        fixture(db, false);
        searches(db, Dialect::Firebird);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("local"));
}

// Runs the same checks on a new PostgreSQL database, with the central table names and the Postgres
// dialect, which must be chosen together.
TEST(MemberQueryEngines, CentralDatabase)
{
    const auto server = testsupport::postgresServer();
    const QString name = emptyCentralDatabase(server);
    {
        QSqlDatabase db = regtest::addCentralConnection(QStringLiteral("central"), server, name);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        fixture(db, true);
        searches(db, Dialect::Postgres);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("central"));
}
