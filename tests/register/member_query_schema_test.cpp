// The composed statements against the program's own database schemas: the central one keeps old
// versions of member rows, and the search must see only the current ones.
#include "register/AdvancedSearch.h"
#include "register/MemberQuery.h"
#include "tests/register/RegisterTestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>

using namespace reg;

namespace {

const QDate kToday(2013, 1, 10);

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

int countOf(QSqlDatabase& db, const SqlStatement& s)
{
    QSqlQuery q(db);
    EXPECT_TRUE(prepareStatement(q, s)) << s.sql.toStdString() << "\n" << q.lastError().text().toStdString();
    EXPECT_TRUE(q.exec()) << s.sql.toStdString() << "\n" << q.lastError().text().toStdString();
    return q.next() ? q.value(0).toInt() : -1;
}

// "relv_id:wrk_id" of the rows of a page, in order.
QStringList pageOf(QSqlDatabase& db, const SqlStatement& s)
{
    QSqlQuery q(db);
    EXPECT_TRUE(prepareStatement(q, s)) << s.sql.toStdString() << "\n" << q.lastError().text().toStdString();
    EXPECT_TRUE(q.exec()) << s.sql.toStdString() << "\n" << q.lastError().text().toStdString();
    QStringList rows;
    while (q.next())
        rows.append(q.value(QStringLiteral("RELV_ID")).toString() + QLatin1Char(':')
                    + q.value(QStringLiteral("WRK_ID")).toString());
    return rows;
}

} // namespace

TEST(MemberQuerySchema, CentralDatabase)
{
    const auto server = testsupport::postgresServer();
    const QString name = testsupport::freshCentralDatabase();
    {
        QSqlDatabase db = regtest::addCentralConnection(QStringLiteral("central"), server, name);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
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
        EXPECT_EQ(pageOf(db, buildMemberQuery(filter, context).pageStatement(1)), QStringList{QStringLiteral("m:2")});

        // Every panel filter that reads another table runs against the schema.
        filter = {};
        filter.cbFiWydruk = TriState::Checked;
        filter.cbFiFunkcja = true;
        filter.cbFiFunkcjaList = 3;
        filter.cbListSearch = true;
        filter.dbcbListSearch = 1;
        filter.cbFiWplatyList = PaidItem;
        filter.cbSingle = true;
        query = buildMemberQuery(filter, context);
        EXPECT_EQ(countOf(db, query.countStatement()), 0);
        EXPECT_TRUE(pageOf(db, query.pageStatement(1)).isEmpty());
        const SqlStatement tasks = buildMemberQuery(MemberFilter{}, context).tasksStatement(QDate(2013, 1, 6), kToday);
        EXPECT_GE(countOf(db, {QStringLiteral("select count(*) from (") + tasks.sql + QStringLiteral(") t"), tasks.binds}), 0);

        // The advanced search sees the current language only, of the member's own chamber.
        const SearchCatalogue catalogue = buildSearchCatalogue(true, {}, {});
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
            rows.sort();
            EXPECT_EQ(rows, s.rows) << s.field << " " << s.value;
            EXPECT_EQ(countOf(db, query.countStatement()), s.rows.size()) << s.field;
        }
        // Every field of the catalogue with one operator: the schema has the tables and columns.
        for (int i = 0; i < catalogue.Catalogue.size(); ++i) {
            CriteriaRow r;
            r.field = i;
            r.op = int(operatorItems().indexOf(QStringLiteral("is not null")));
            AdvancedSearchInput input;
            input.rows = {r};
            const AdvancedSearchResult result = composeAdvancedSearch(input, catalogue, kToday);
            ASSERT_TRUE(result.ok);
            EXPECT_GE(countOf(db, buildMemberQuery(filter, context, result.parts).countStatement()), 0)
                << catalogue.Catalogue.at(i).Caption.toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("central"));
}
