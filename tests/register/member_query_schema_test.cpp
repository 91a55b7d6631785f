// The composed statements against the program's own database schemas: every table and column
// they name exists; the central schema keeps old versions of member rows, and the search must see
// only the current ones of the member's own chamber.
#include "register/AdvancedSearch.h"
#include "register/MemberQuery.h"
#include "tests/register/RegisterTestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <algorithm>

using namespace reg;

namespace {

// The day passed to both builders as today, so the results do not depend on the clock. The members
// seeded below are valid to 5, 10, 15 or 20 January, on both sides of it.
const QDate kToday(2013, 1, 10);

// Reports a failed statement with its text and the driver's message, then gives false. gtest's
// ASSERT macros cannot be used in a function that returns a value, so the tests wrap this call in
// ASSERT_TRUE to stop when seeding fails.
bool exec(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    if (binds.isEmpty()) {
        const bool ok = q.exec(sql);
        EXPECT_TRUE(ok) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
        return ok;
    }
    if (!q.prepare(sql)) {
        ADD_FAILURE() << sql.toStdString() << "\n" << q.lastError().text().toStdString();
        return false;
    }
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        ADD_FAILURE() << sql.toStdString() << "\n" << q.lastError().text().toStdString();
        return false;
    }
    return true;
}

// prepareStatement has to bind the values too, as nothing is bound between it and exec. A
// statement without a result row gives -1, which fails both the exact counts and the checks for 0
// or more in the helpers below.
int countOf(QSqlDatabase& db, const SqlStatement& s)
{
    QSqlQuery q(db);
    EXPECT_TRUE(prepareStatement(q, s)) << s.sql.toStdString() << "\n" << q.lastError().text().toStdString();
    EXPECT_TRUE(q.exec()) << s.sql.toStdString() << "\n" << q.lastError().text().toStdString();
    return q.next() ? q.value(0).toInt() : -1;
}

// "relv_id:wrk_id" of the rows of a page in order, or the bare wrk_id in the local database.
QStringList pageOf(QSqlDatabase& db, const SqlStatement& s)
{
    QSqlQuery q(db);
    EXPECT_TRUE(prepareStatement(q, s)) << s.sql.toStdString() << "\n" << q.lastError().text().toStdString();
    EXPECT_TRUE(q.exec()) << s.sql.toStdString() << "\n" << q.lastError().text().toStdString();
    QStringList rows;
    while (q.next()) {
        // Qt looks up column names without regard to case, so one spelling serves Firebird's
        // upper-case and PostgreSQL's lower-case names.
        const QString id = q.value(QStringLiteral("WRK_ID")).toString();
        // The presence of RELV_ID picks the form. In the central database the same WRK_ID stands
        // in two chambers, so "1" alone would be ambiguous there and the row reads "k:1".
        rows.append(q.record().indexOf(QStringLiteral("RELV_ID")) < 0
                        ? id
                        : q.value(QStringLiteral("RELV_ID")).toString() + QLatin1Char(':') + id);
    }
    return rows;
}

// Every field of the catalogue runs without a value and with a typed value of its kind: the schema
// has its tables and columns, of types the comparisons fit.
void everyFieldResolves(QSqlDatabase& db, const SearchCatalogue& catalogue, const MemberQueryContext& context)
{
    MemberFilter filter;
    // Without this tick buildMemberQuery ignores the advanced parts, and the loop would run the
    // plain list over and over.
    filter.cbAdSearch = true;
    for (int i = 0; i < catalogue.Catalogue.size(); ++i) {
        const SearchCriteria& d = catalogue.Catalogue.at(i);
        const char* typed = d.Kind == FieldKind::Date ? "2010-01-01" : d.Kind == FieldKind::Number ? "1" : "a";
        for (const char* op : {"nie puste", "="}) {
            CriteriaRow r;
            r.field = i;
            // A criteria row carries positions, not names: the field's place in the catalogue and
            // the operator's place in operatorItems(). An operator missing from that list would
            // give -1.
            r.op = int(operatorItems().indexOf(QString::fromUtf8(op)));
            r.value = QString::fromUtf8(typed);
            AdvancedSearchInput input;
            input.rows = {r};
            const AdvancedSearchResult result = composeAdvancedSearch(input, catalogue, kToday);
            // An entry without a column has nothing to compare, so composing must refuse it and
            // there is no statement to run.
            if (d.Column.isEmpty()) {
                EXPECT_FALSE(result.ok);
                continue;
            }
            ASSERT_TRUE(result.ok);
            EXPECT_GE(countOf(db, buildMemberQuery(filter, context, result.parts).countStatement()), 0)
                << d.Caption.toStdString() << " " << op;
        }
    }
}

// The panel's filters that read other tables run, all at once.
void otherTablesResolve(QSqlDatabase& db, const MemberQueryContext& context)
{
    MemberFilter filter;
    filter.cbFiWydruk = TriState::Checked;
    filter.cbFiFunkcja = true;
    filter.cbFiFunkcjaList = 3;
    filter.cbListSearch = true;
    filter.dbcbListSearch = 1;
    filter.cbFiWplatyList = PaidItem;
    filter.cbFiZaswWaiting = true;
    // Makes the selection distinct, so the count and the page read it as a derived table and the
    // order columns have to be found in its output.
    filter.cbSingle = true;
    const MemberQuery query = buildMemberQuery(filter, context);
    // Nobody can pass: the ticked print mark asks for l.WYDRUK=1 while the waiting filter asks for
    // l.WYDRUK=0, and neither test seeds a function or a named list.
    EXPECT_EQ(countOf(db, query.countStatement()), 0);
    EXPECT_TRUE(pageOf(db, query.pageStatement(1)).isEmpty());
    const SqlStatement tasks = buildMemberQuery(MemberFilter{}, context).tasksStatement(QDate(2013, 1, 6), kToday);
    // The wrapper adds no question mark of its own, so the task list's values still fit their
    // places unchanged.
    EXPECT_GE(countOf(db, {QStringLiteral("select count(*) from (") + tasks.sql + QStringLiteral(") t"), tasks.binds}), 0);
}

} // namespace

// Seeds a fresh local database, then goes from the plain list through the panel's filters to the
// advanced search. The inner block ends the life of db before removeDatabase, because Qt wants no
// QSqlDatabase object left that refers to a connection being removed.
TEST(MemberQuerySchema, LocalDatabase)
{
    const QString path = testsupport::freshLocalDatabase();
    {
        QSqlDatabase db = regtest::addLocalConnection(QStringLiteral("local"), path);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();

        // The database gives every new member his limits row.
        const struct { int id; const char* nr; const char* shortNr; const char* surname; int stan; } members[] = {
            {1, "KRK/AB/0001/05", "000001", "O'Neill", 1}, {2, "KRK/AB/0002/05", "000002", "Kowalski", 1},
            {3, "KRK/CD/0003/06", "000003", "Łukasz", 1}, {4, "KRK/CD/0004/06", "000004", "Żak", 6},
        };
        // The list uses an inner join to locallimits, so a member without a limits row would be
        // absent from its results. The dates follow the ids: 5 January for member 1, 20 January
        // for member 4.
        for (const auto& m : members)
            ASSERT_TRUE(exec(db, QStringLiteral("insert into workers (wrk_id, nr_ident, short_nr, nazwisko, imiona, stan,"
                                                " transgr, datawaznosci) values (?, ?, ?, ?, 'Jan', ?, 0, ?)"),
                             {m.id, QString::fromUtf8(m.nr), QString::fromUtf8(m.shortNr), QString::fromUtf8(m.surname),
                              m.stan, QDateTime(QDate(2013, 1, 5 * m.id), QTime())}));
        for (const char* row : {"1, 2, 1, 3", "2, 2, 2, 1", "3, 3, 1, 1"})
            ASSERT_TRUE(exec(db, QStringLiteral("insert into jezyki (id, wrk_id, jezyk, poziom) values (%1)")
                                     .arg(QString::fromUtf8(row))));
        // The ids 7 and 8 and the types 1 and 2 are repeated in the catalogue below and must agree
        // with it. The type 1 field has its value in val_txt, the type 2 field in val_int.
        ASSERT_TRUE(exec(db, QStringLiteral("insert into deffields (id, name, f_type, f_position) values (7, 'Uwagi dodatkowe', 1, 1)")));
        ASSERT_TRUE(exec(db, QStringLiteral("insert into deffields (id, name, f_type, f_position) values (8, 'Liczba dzieci', 2, 2)")));
        ASSERT_TRUE(exec(db, QStringLiteral("insert into deffields_values (id, id_field, wrk_id, val_txt) values (1, 7, 1, 'most')")));
        ASSERT_TRUE(exec(db, QStringLiteral("insert into deffields_values (id, id_field, wrk_id, val_int) values (2, 8, 1, 5)")));
        ASSERT_TRUE(exec(db, QStringLiteral("insert into deffields_values (id, id_field, wrk_id, val_int) values (3, 8, 2, 5)")));

        const MemberQueryContext context{Dialect::Firebird, QStringLiteral("KRK"), kToday};
        MemberFilter filter;
        MemberQuery query = buildMemberQuery(filter, context);
        // Member 4 has state 6, and the default list leaves out states 5 to 8 and 11, so three of
        // the four remain.
        EXPECT_EQ(countOf(db, query.countStatement()), 3);
        EXPECT_EQ(pageOf(db, query.pageStatement(1)), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        EXPECT_EQ(pageOf(db, query.pageStatement(2, 1)), QStringList{QStringLiteral("2")});
        filter.leFiNazwisko = QStringLiteral("o'neill");
        EXPECT_EQ(pageOf(db, buildMemberQuery(filter, context).pageStatement(1)), QStringList{QStringLiteral("1")});
        // Needs the database to upper-case letters outside ASCII as well: the typed ł must meet
        // the Ł of Łukasz.
        filter.leFiNazwisko = QStringLiteral("łuk");
        EXPECT_EQ(pageOf(db, buildMemberQuery(filter, context).pageStatement(1)), QStringList{QStringLiteral("3")});
        filter = {};
        filter.leFiNr = QStringLiteral("KRK/CD");
        // KRK/CD covers members 3 and 4; this tick lets member 4 with state 6 back in, hence the
        // count of 2.
        filter.cbFiSkresleni = true;
        EXPECT_EQ(countOf(db, buildMemberQuery(filter, context).countStatement()), 2);
        otherTablesResolve(db, context);

        // Two languages of member 2 list him once; user-defined fields test their own values.
        const SearchCatalogue catalogue = buildSearchCatalogue(false, {}, {{7, QStringLiteral("Uwagi dodatkowe"), 1},
                                                                            {8, QStringLiteral("Liczba dzieci"), 2}});
        // Member 2 holds languages 1 and 2, so a plain join would list him twice. In the second
        // search both rows must hold: members 1 and 2 have 5 in field 8, but only member 1 has a
        // text in field 7, "most", which contains OS once case is ignored.
        const struct { QList<CriteriaRow> rows; QStringList found; } searches[] = {
            {{regtest::criteriaRow(catalogue, "język obcy", ">", "0")}, {QStringLiteral("2"), QStringLiteral("3")}},
            {{regtest::criteriaRow(catalogue, "Uwagi dodatkowe", "like", "OS"),
              regtest::criteriaRow(catalogue, "Liczba dzieci", "=", "5")}, {QStringLiteral("1")}},
            {{regtest::criteriaRow(catalogue, "Liczba dzieci", ">=", "5")}, {QStringLiteral("1"), QStringLiteral("2")}},
            {{regtest::criteriaRow(catalogue, "nazwisko", "=", "O'Neill")}, {QStringLiteral("1")}},
        };
        filter = {};
        filter.cbAdSearch = true;
        for (const auto& s : searches) {
            AdvancedSearchInput input;
            input.rows = s.rows;
            const AdvancedSearchResult result = composeAdvancedSearch(input, catalogue, kToday);
            ASSERT_TRUE(result.ok);
            query = buildMemberQuery(filter, context, result.parts);
            EXPECT_EQ(pageOf(db, query.pageStatement(1)), s.found);
            EXPECT_EQ(countOf(db, query.countStatement()), s.found.size());
        }
        everyFieldResolves(db, catalogue, context);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("local"));
}

TEST(MemberQuerySchema, CentralDatabase)
{
    const auto server = testsupport::postgresServer();
    const QString name = testsupport::freshCentralDatabase();
    {
        QSqlDatabase db = regtest::addCentralConnection(QStringLiteral("central"), server, name);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        // The statements name their tables without a schema, so the path has to be set on this
        // connection before the first insert.
        ASSERT_TRUE(exec(db, QStringLiteral("set search_path to drav, public, oracle")));

        // The same member id in two chambers; member k:1 changed its language from 1 to 2.
        const struct { const char* relv; int id; const char* nr; const char* surname; } members[] = {
            {"k", 1, "KRK/AB/0001/05", "O'Neill"}, {"m", 1, "MAZ/AB/0001/05", "Kowalski"},
            {"k", 2, "KRK/AB/0002/06", "Łukasz"}, {"m", 2, "MAZ/CD/0002/06", "Żak"},
        };
        for (const auto& m : members) {
            ASSERT_TRUE(exec(db, QStringLiteral("insert into workers (wrk_id, relv_id, nr_ident, short_nr, nazwisko, imiona,"
                                                " stan, transgr, datawaznosci) values (?, ?, ?, ?, ?, 'Jan', 1, 0, ?)"),
                             {m.id, QString::fromLatin1(m.relv), QString::fromUtf8(m.nr), QString::number(m.id),
                              QString::fromUtf8(m.surname), QDateTime(QDate(2013, 1, 5 * m.id), QTime())}));
            // Here the limits row is written by hand. The list joins it on both wrk_id and
            // relv_id, so it needs the member's own chamber.
            ASSERT_TRUE(exec(db, QStringLiteral("insert into locallimits (wrk_id, relv_id, wydruk) values (?, ?, 1)"),
                             {m.id, QString::fromLatin1(m.relv)}));
        }
        ASSERT_TRUE(exec(db, QStringLiteral("insert into jezyki (wrk_id, relv_id, jezyk, poziom) values (1, 'k', 1, 1)")));
        ASSERT_TRUE(exec(db, QStringLiteral("update jezyki set jezyk = 2 where wrk_id = 1 and relv_id = 'k'")));
        ASSERT_TRUE(exec(db, QStringLiteral("insert into jezyki (wrk_id, relv_id, jezyk, poziom) values (2, 'k', 2, 3)")));

        const MemberQueryContext context{Dialect::Postgres, QString(), kToday};
        MemberFilter filter;
        MemberQuery query = buildMemberQuery(filter, context);
        EXPECT_EQ(countOf(db, query.countStatement()), 4);
        // Polish order puts Ł between K and O: Kowalski, Łukasz, O'Neill, Żak. By byte values
        // Łukasz would come after O'Neill.
        EXPECT_EQ(pageOf(db, query.pageStatement(1)),
                  (QStringList{QStringLiteral("m:1"), QStringLiteral("k:2"), QStringLiteral("k:1"), QStringLiteral("m:2")}));
        EXPECT_EQ(pageOf(db, query.pageStatement(3, 2)), (QStringList{QStringLiteral("k:1"), QStringLiteral("m:2")}));

        filter.leFiNazwisko = QStringLiteral("o'ne");
        EXPECT_EQ(pageOf(db, buildMemberQuery(filter, context).pageStatement(1)), QStringList{QStringLiteral("k:1")});
        filter = {};
        filter.cbFiIzba = true;
        filter.cbFiIzbaList = QStringLiteral("MAZ");
        filter.cbFiRok = true;
        filter.cbFiRokList = QStringLiteral("06");
        // MAZ leaves m:1 and m:2, and the year 06 leaves m:2; k:2 has the same year but belongs to
        // the other chamber.
        EXPECT_EQ(pageOf(db, buildMemberQuery(filter, context).pageStatement(1)), QStringList{QStringLiteral("m:2")});

        otherTablesResolve(db, context);

        // The advanced search sees the current language only, of the member's own chamber.
        const SearchCatalogue catalogue = buildSearchCatalogue(true, {}, {});
        // k:1 had language 1 before the update, so finding it there would mean an old version was
        // read. m:2 shares its id with k:2 and would turn up under language 2 if the chamber were
        // not compared. The date limit is inclusive: members with id 1 are valid to 5 January,
        // those with id 2 to 10 January.
        const struct { const char* field; const char* op; const char* value; QStringList rows; } searches[] = {
            {"język obcy", "=", "1", {}},
            {"język obcy", "=", "2", {QStringLiteral("k:1"), QStringLiteral("k:2")}},
            {"znajomość języka", ">", "2", {QStringLiteral("k:2")}},
            {"nazwisko", "like", "'NEI", {QStringLiteral("k:1")}},
            {"ost. zaświadczenie do", "<=", "2013-01-05", {QStringLiteral("k:1"), QStringLiteral("m:1")}},
        };
        filter = {};
        filter.cbAdSearch = true;
        for (const auto& s : searches) {
            AdvancedSearchInput input;
            input.rows = {regtest::criteriaRow(catalogue, s.field, s.op, s.value)};
            const AdvancedSearchResult result = composeAdvancedSearch(input, catalogue, kToday);
            ASSERT_TRUE(result.ok) << s.field;
            query = buildMemberQuery(filter, context, result.parts);
            QStringList rows = pageOf(db, query.pageStatement(1));
            // Pages come by surname, which puts k:2 (Łukasz) before k:1 (O'Neill). The expected
            // lists are in text order, so the rows are sorted before comparing.
            rows.sort();
            EXPECT_EQ(rows, s.rows) << s.field << " " << s.value;
            EXPECT_EQ(countOf(db, query.countStatement()), s.rows.size()) << s.field;
        }
        everyFieldResolves(db, catalogue, context);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("central"));
}
