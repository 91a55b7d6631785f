// The register's searches on a real database: hostile text in every filter is searched for
// literally, paging at the edges, the count only on a changed statement, the current row found
// again, removed decisions never listed, a failing statement that leaves the next search working,
// the rights table, and the register's lists.
#include "platform/DbError.h"
#include "register/NamedLists.h"
#include "rub/PagedSearch.h"
#include "rub/RubRights.h"
#include "tests/rub/RubTestSupport.h"

#include <gtest/gtest.h>

using rub::PagedSearch;
using rubtest::RubDb;

namespace {

// Each search test fills a filter struct, turns it into an SqlCondition with the matching rub::
// condition function and hands that to a PagedSearch, which runs it into a dataset of the shared
// TdmRub. Results are read back as column values, counter texts or row counts, so the generated
// SQL is judged by what the database returns. Setting a condition and running it are separate
// steps, and nothing is loaded until run is called. The list tests use a search's statements
// directly, without running it into a dataset, and the last one opens a second connection to act
// as another desk. The rights test needs no database.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Gives one column's values in row order with duplicates kept, so comparing the result with a
// QStringList checks the number of rows and their order as well as the texts. fetchAll comes
// before rowCount so that the loop covers the whole result.
QStringList column(platform::Dataset& ds, const char* field)
{
    QStringList values;
    ds.fetchAll();
    for (int row = 0; row < ds.rowCount(); ++row)
        values.append(ds.valueAt(row, ds.fieldIndex(s(field))).toString());
    return values;
}

// Runs with paging off, so the returned list holds every match and not just the first page. The
// tests of paging call run themselves.
QStringList search(PagedSearch& search, platform::Dataset& ds, const reg::SqlCondition& condition, const char* field)
{
    search.setCondition(condition);
    search.run(ds, false, RubDb::get().conn().transaction(QStringLiteral("ibTrans")));
    return column(ds, field);
}

TEST(RubSearch, HostileTextIsFoundLiterallyThroughEveryFilter)
{
    // Called only for its effect: the rows that hold the hostile texts have to be in the tables
    // before the first search below.
    rubtest::Hostiles::get();
    data::TdmRub& rub = *RubDb::get().rub;
    PagedSearch persons(PagedSearch::persons()), upraw(PagedSearch::qualifications()), kary(PagedSearch::penalties()),
        media(PagedSearch::documents());
    for (const char* text : rubtest::Hostile) {
        const QString t = s(text);
        SCOPED_TRACE(text);
        // Exactly one row is expected each time. A text taken as a pattern would bring in more
        // rows, and one that was altered or broke the statement would bring none.
        const QStringList one{t};
        rub::PersonsFilter p;
        p.surname = t;
        EXPECT_EQ(search(persons, *rub.RubRubers, rub::personsCondition(p), "NAZWISKO"), one);
        p = {};
        // The filter gets the text in lower case while the expected value keeps its stored case,
        // so this also checks that case is ignored. Resetting p first keeps the surname from
        // narrowing the result too.
        p.firstNames = t.toLower();
        EXPECT_EQ(search(persons, *rub.RubRubers, rub::personsCondition(p), "IMIONA"), one);

        for (int field = 0; field < 3; ++field) {
            // A fresh filter for each pass leaves just one of number, surname and first names set.
            // Pass 2 filters by first names yet compares NAZWISKO, which works because the person
            // found holds the same text in both.
            rub::DecisionsFilter d;
            (field == 0 ? d.number : field == 1 ? d.surname : d.firstNames) = t.toLower();
            EXPECT_EQ(search(upraw, *rub.RubUpraw, rub::qualificationsCondition(d), field == 0 ? "NRDEC" : "NAZWISKO"), one);
            EXPECT_EQ(search(kary, *rub.RubKary, rub::penaltiesCondition(d), field == 0 ? "NRDEC" : "NAZWISKO"), one);
        }
        rub::DocumentsFilter m;
        m.description = t.toLower();
        EXPECT_EQ(search(media, *rub.RubMedia, rub::documentsCondition(m), "UWAGI"), one);
        m = {};
        m.surname = t;
        EXPECT_EQ(search(media, *rub.RubMedia, rub::documentsCondition(m), "NAZWISKO"), one);
    }
    // A PESEL fragment with a wildcard finds nothing rather than every row.
    rub::PersonsFilter p;
    p.pesel = s("%");
    EXPECT_TRUE(search(persons, *rub.RubRubers, rub::personsCondition(p), "PESEL").isEmpty());
    // The counterpart of the empty result above: eight zeros are an ordinary fragment and find six
    // people, so "%" found nothing because it was taken literally, not because the PESEL filter
    // never matches.
    p.pesel = s("00000000");
    EXPECT_EQ(search(persons, *rub.RubRubers, rub::personsCondition(p), "PESEL").size(), 6);
    // A text longer than the column finds nothing instead of failing.
    p = {};
    p.surname = QString(200, u'A');
    EXPECT_TRUE(search(persons, *rub.RubRubers, rub::personsCondition(p), "PESEL").isEmpty());
}

// A text longer than the usual bound text goes in whole through every kind of filter (a prefix, a
// fragment, a fragment of any case) and finds nothing, as no column holds it. One longer than any
// text the server binds is refused as too long, and the next search works.
TEST(RubSearch, ALongTextIsSearchedForWholeOrRefusedAsTooLong)
{
    rubtest::Hostiles::get();
    data::TdmRub& rub = *RubDb::get().rub;
    PagedSearch persons(PagedSearch::persons()), media(PagedSearch::documents());
    const QString name = s(rubtest::Hostile[0]);
    const QString longText = QString(1500, u'Q');
    rub::PersonsFilter p;
    // The three kinds of filter in turn: the surname is matched as a prefix, the PESEL as a
    // fragment, and the description as a fragment whatever its case.
    p.surname = longText;
    EXPECT_TRUE(search(persons, *rub.RubRubers, rub::personsCondition(p), "NAZWISKO").isEmpty());
    p = {};
    p.pesel = longText;
    EXPECT_TRUE(search(persons, *rub.RubRubers, rub::personsCondition(p), "NAZWISKO").isEmpty());
    rub::DocumentsFilter m;
    m.description = longText;
    EXPECT_TRUE(search(media, *rub.RubMedia, rub::documentsCondition(m), "UWAGI").isEmpty());

    p = {};
    p.surname = QString(9000, u'Q');
    // The steps of the search helper are written out here because run has to stand inside the try
    // block. Building and setting the condition are not expected to throw.
    persons.setCondition(rub::personsCondition(p));
    platform::Transaction& tr = RubDb::get().conn().transaction(QStringLiteral("ibTrans"));
    try {
        persons.run(*rub.RubRubers, true, tr);
        ADD_FAILURE() << "a text of 9,000 characters was bound";
    } catch (const platform::DbError& e) {
        // Another DbError would land in this handler too, so the message is compared to make sure
        // the refusal is about length.
        EXPECT_EQ(e.message(), QString::fromUtf8(platform::dbtext::tooLong));
    }
    // The same PagedSearch object is used again after the refusal, so a failed run must not leave
    // it unusable.
    p.surname = name;
    EXPECT_EQ(search(persons, *rub.RubRubers, rub::personsCondition(p), "NAZWISKO"), QStringList{name});
}

TEST(RubSearch, PositionAndDictionaryFiltersBindNumbers)
{
    const rub::DecisionsFilter none;
    rub::DecisionsFilter f;
    // Each of these stands for "not set": "12a" is no number, 0 is no speciality and -1 no status.
    // The condition must therefore equal that of a default filter, with no clause and no bind
    // added.
    f.position = s("12a");
    f.speciality = 0;
    f.status = -1;
    EXPECT_EQ(rub::qualificationsCondition(f), rub::qualificationsCondition(none));
    f.position = s("12");
    f.speciality = 3;
    const reg::SqlCondition c = rub::qualificationsCondition(f);
    // The binds follow the order position, speciality. The text "12" has become the number 12, and
    // the status, still -1, adds nothing.
    EXPECT_EQ(c.binds, (QVariantList{12, 3}));
    EXPECT_FALSE(c.sql.contains(s("12")));

    rub::PersonsFilter p;
    p.candidates = true;
    p.listId = 7;
    const reg::SqlCondition pc = rub::personsCondition(p);
    // The candidates choice is fixed SQL text without a bind, so the list's 7 is the only bound
    // value.
    EXPECT_TRUE(pc.sql.contains(s("rstan = 9")));
    EXPECT_EQ(pc.binds, QVariantList{7});
}

TEST(RubSearch, PagesAtTheEdgesAndCountsOnlyAChangedStatement)
{
    RubDb& db = RubDb::get();
    // 137 rows give two full pages and a short one: 50 + 50 + 37. lpad fills the PESEL up to
    // eleven characters, so 1 becomes 55555555551 and 137 becomes 55555555137.
    db.exec(s("execute block as declare i integer = 1; begin while (i <= 137) do begin "
              "insert into rub_rubers (pesel, nazwisko, imiona) values (lpad(:i, 11, '5'), 'Pager', 'Jan' || :i); "
              "i = i + 1; end end"));
    platform::Dataset& ds = *db.rub->RubRubers;
    platform::Transaction& tr = db.conn().transaction(QStringLiteral("ibTrans"));
    PagedSearch search(PagedSearch::persons());
    rub::PersonsFilter f;
    f.surname = s("pag");
    search.setCondition(rub::personsCondition(f));
    search.run(ds, true, tr);
    EXPECT_EQ(search.counterText(true), s("1-50 z 137"));
    EXPECT_EQ(column(ds, "NAZWISKO").size(), 50);
    EXPECT_FALSE(search.pageUp());
    // pageDown only moves the position and tells whether there was a page to move to. The rows and
    // the counter follow with the next run.
    ASSERT_TRUE(search.pageDown());
    search.run(ds, true, tr);
    EXPECT_EQ(search.counterText(true), s("51-100 z 137"));
    ASSERT_TRUE(search.pageDown());
    search.run(ds, true, tr);
    EXPECT_EQ(search.counterText(true), s("101-137 z 137"));
    EXPECT_EQ(column(ds, "NAZWISKO").size(), 37);
    EXPECT_FALSE(search.pageDown());

    // Paging off shows every row and the count.
    search.run(ds, false, tr);
    EXPECT_EQ(search.counterText(false), s("137"));
    EXPECT_EQ(column(ds, "NAZWISKO").size(), 137);
    // The same statement is not counted again: a new row does not change the total.
    db.person(s("Pagerek"), s("Ewa"), s("55555555999"));
    // The position also survived the run without paging: this is still the third page, starting at
    // row 101. The statement now matches 138 rows, but the total kept from the first count is
    // shown.
    search.run(ds, true, tr);
    EXPECT_EQ(search.counterText(true), s("101-137 z 137"));
    // "pager" matches the same people as "pag", including Pagerek, but the changed condition goes
    // back to the first page and counts again: 137 + 1 = 138.
    f.surname = s("pager");
    search.setCondition(rub::personsCondition(f));
    search.run(ds, true, tr);
    EXPECT_EQ(search.counterText(true), s("1-50 z 138"));

    f.surname = s("nobody here");
    search.setCondition(rub::personsCondition(f));
    search.run(ds, true, tr);
    EXPECT_EQ(search.counterText(true), s("1-0 z 0"));
    PagedSearch penalties(PagedSearch::penalties());
    rub::DecisionsFilter d;
    d.number = s("nothing like it");
    penalties.setCondition(rub::penaltiesCondition(d));
    penalties.run(*db.rub->RubKary, true, tr);
    // With nothing found the penalties counter shows a bare 0, while the persons counter above
    // keeps its range form, "1-0 z 0".
    EXPECT_EQ(penalties.counterText(true), s("0"));
}

TEST(RubSearch, KeepsTheCurrentRowAndHidesRemovedDecisions)
{
    RubDb& db = RubDb::get();
    const int rw = db.person(s("Relokacja"), s("Anna"), s("81010112345"));
    db.person(s("Relokacja"), s("Bogdan"), s("82010112345"));
    // The last argument marks the decision as removed. The one added later leaves it out and is
    // listed.
    db.decision(s("rub_upraw"), rw, s("REL-1/99"), s("0"));
    platform::Dataset& ds = *db.rub->RubRubers;
    PagedSearch persons(PagedSearch::persons());
    rub::PersonsFilter f;
    f.surname = s("Relok");
    persons.setCondition(rub::personsCondition(f));
    platform::Transaction& tr = db.conn().transaction(QStringLiteral("ibTrans"));
    persons.run(ds, true, tr);
    ASSERT_TRUE(ds.locate(s("PESEL"), {s("82010112345")}));
    // "b" keeps Bogdan and drops Anna, so the person who was current is still in the new result
    // and has to be current after the run.
    f.firstNames = s("b");
    persons.setCondition(rub::personsCondition(f));
    persons.run(ds, true, tr);
    EXPECT_EQ(ds.text(s("PESEL")), s("82010112345"));

    PagedSearch upraw(PagedSearch::qualifications());
    rub::DecisionsFilter d;
    // "REL-1" begins both REL-1/99 and REL-1/00, so only the removed mark can explain why one is
    // hidden and the other found.
    d.number = s("REL-1");
    EXPECT_TRUE(search(upraw, *db.rub->RubUpraw, rub::qualificationsCondition(d), "NRDEC").isEmpty());
    db.decision(s("rub_upraw"), rw, s("REL-1/00"));
    EXPECT_EQ(search(upraw, *db.rub->RubUpraw, rub::qualificationsCondition(d), "NRDEC"), QStringList{s("REL-1/00")});
}

TEST(RubSearch, AFailingStatementIsReportedAndTheNextSearchWorks)
{
    RubDb& db = RubDb::get();
    db.person(s("Ktoś"), s("Jan"), s("60010112345"));
    platform::Dataset& ds = *db.rub->RubRubers;
    platform::Transaction& tr = db.conn().transaction(QStringLiteral("ibTrans"));
    PagedSearch search(PagedSearch::persons());
    // The condition is written by hand, past the filter functions, to name a column that does not
    // exist. The database then rejects the whole statement.
    search.setCondition({s("no_such_column = ?"), {1}});
    EXPECT_THROW(search.run(ds, true, tr), platform::DbError);
    EXPECT_FALSE(ds.isActive());
    search.setCondition(rub::personsCondition({}));
    EXPECT_NO_THROW(search.run(ds, true, tr));
    EXPECT_TRUE(ds.isActive());
    // The person added at the start guarantees at least one match, so a zero total would mean that
    // the count was not made again after the failure.
    EXPECT_GT(search.total, 0);
}

TEST(RubRights, TableGivesEachControlItsPrivileges)
{
    struct Case {
        QStringList privileges;
        QStringList passing;
    };
    // The passing controls are listed in the order of the rights table, since the comparison is
    // between lists. An edit privilege alone gives nothing: RUB_UPRAW_E without RUB_UPRAW_R passes
    // no rule.
    const Case cases[] = {
        {{}, {}},
        {{s("RUB_UPRAW_R")}, {s("tsUpraw"), s("tsOsobaUpraw"), s("PageControl")}},
        {{s("RUB_UPRAW_R"), s("RUB_UPRAW_E")},
         {s("tsUpraw"), s("tsOsobaUpraw"), s("bbUprAdd"), s("bbUprEdit"), s("bbUprDel"), s("PageControl")}},
        {{s("RUB_UPRAW_E")}, {}},
        {{s("RUB_KARY_R")}, {s("tsKary"), s("tsOsobaKary"), s("PageControl")}},
        {{s("RUB_MEDIA_R"), s("RUB_MEDIA_E")},
         {s("tsMedia"), s("tsOsobaMedia"), s("bbScan"), s("bbView"), s("bbMediaDel"), s("PageControl")}},
        {{s("RUB_DANE_R"), s("RUB_DICT_E"), s("RUB_AKTY_E")},
         {s("tsOsoby"), s("mmiAktyPrawne"), s("mmiSlowniki"), s("PageControl")}},
    };
    for (const Case& c : cases) {
        QStringList passing;
        for (const rub::RightRule& rule : rub::RubRightsTable()) {
            if (rub::rulePasses(rule, [&c](const QString& p) { return c.privileges.contains(p); }))
                passing.append(rule.control);
        }
        EXPECT_EQ(passing, c.passing) << c.privileges.join(u' ').toStdString();
    }
}

TEST(RubLists, AddsOnceRemovesAndDeletesOnTheRegistersTables)
{
    RubDb& db = RubDb::get();
    platform::Transaction& tr = db.conn().transaction(QStringLiteral("ibTrans"));
    const int a = db.person(s("Listowa"), s("Ala"), s("70010112345"));
    db.person(s("Listowa"), s("Ola"), s("70010112346"));
    db.exec(s("insert into rub_zdef_listy (nazwa, username) values ('L1', 'sysdba')"));
    const int list = db.count(s("select max(id) from rub_zdef_listy"));
    PagedSearch search(PagedSearch::persons());
    rub::PersonsFilter f;
    f.surname = s("Listowa");
    search.setCondition(rub::personsCondition(f));
    const reg::ListTables& tables = reg::RubListTables();
    EXPECT_EQ(reg::addMemberToList(tr, a, list, tables), 1);
    // The selection is passed on as a statement, so the search need not have been run. It covers
    // Ala and Ola, but Ala is already on the list, so one person is added, and the repeat adds
    // none.
    EXPECT_EQ(reg::addMembersToList(tr, search.selection(s("rw_id")), list, tables), 1);
    EXPECT_EQ(reg::addMembersToList(tr, search.selection(s("rw_id")), list, tables), 0);
    // The list filter now finds both; adding the filtered search to the same list adds nothing.
    f.listId = list;
    search.setCondition(rub::personsCondition(f));
    EXPECT_EQ(reg::addMembersToList(tr, search.selection(s("rw_id")), list, tables), 0);
    EXPECT_EQ(rub::countRows(tr, search.countStatement()), 2);
    EXPECT_EQ(reg::removeFromList(tr, list, a, tables), 1);
    EXPECT_EQ(rub::countRows(tr, search.countStatement()), 1);
    reg::deleteList(tr, list, tables);
    EXPECT_EQ(db.count(s("select count(*) from rub_listy_dane where id_listy = :L"), {{s("L"), list}}), 0);
    EXPECT_EQ(db.count(s("select count(*) from rub_zdef_listy where id = :L"), {{s("L"), list}}), 0);
    // The member register's lists are untouched by the register's.
    EXPECT_EQ(reg::MemberListTables().members, s("listy_dane"));
}

// Another desk's deletion of a list, its persons first and then the list: a person added to the
// list between its two statements, whom that desk's snapshot does not see, makes the database
// refuse the deletion whole (the list keeps its persons), and the next try deletes it with every
// person. A list already deleted takes nobody, and the database keeps no person on a list it does
// not hold.
TEST(RubLists, AListDeletedAtAnotherDeskKeepsNoPersons)
{
    RubDb& db = RubDb::get();
    platform::Transaction& tr = db.conn().transaction(QStringLiteral("ibTrans"));
    const reg::ListTables& tables = reg::RubListTables();
    const int a = db.person(s("Usuwana"), s("Ewa"), s("70010112399"));
    data::TdmFib other;
    // A second connection to the same database, whose name is read from the first, so that the two
    // desks have transactions of their own.
    other.Connect(db.fib.ibTransInsert().database().databaseName(), fibtest::localParams());
    platform::Transaction& desk = other.ibdGalmo.transaction(QStringLiteral("ibTrans"));
    const auto newList = [&db] {
        db.exec(s("insert into rub_zdef_listy (nazwa, username) values ('Wspólna', 'sysdba')"));
        return db.count(s("select max(id) from rub_zdef_listy"));
    };
    const auto persons = [&db](int list) {
        return db.count(s("select count(*) from rub_listy_dane where id_listy = :L"), {{s("L"), list}});
    };

    int list = newList();
    desk.start();
    // This deletes nothing, as the list is still empty, but the transaction is already open. The
    // person added next through the other connection is therefore outside its snapshot when it
    // comes to delete the list.
    desk.exec(s("delete from rub_listy_dane where id_listy = :L"), {{s("L"), list}});
    EXPECT_EQ(reg::addMemberToList(tr, a, list, tables), 1);
    EXPECT_THROW(desk.exec(s("delete from rub_zdef_listy where id = :L"), {{s("L"), list}}), platform::DbError);
    // The refused statement leaves the transaction open. Rolling it back lets deleteList begin
    // with a new snapshot, one that sees the added person.
    desk.rollback();
    EXPECT_EQ(persons(list), 1);
    reg::deleteList(desk, list, tables);
    EXPECT_EQ(persons(list), 0);
    EXPECT_EQ(db.count(s("select count(*) from rub_zdef_listy where id = :L"), {{s("L"), list}}), 0);

    list = newList();
    reg::deleteList(desk, list, tables);
    try {
        reg::addMemberToList(tr, a, list, tables);
        ADD_FAILURE() << "a person added to a deleted list";
    } catch (const platform::DbRowGone& e) {
        EXPECT_EQ(e.message(), reg::ListGoneText);
    }
    // The refusal must also close the transaction that addMemberToList worked in, or the next
    // command on it would start inside a leftover one.
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(persons(list), 0);
    // A plain insert that goes round addMemberToList, to show that the database itself refuses a
    // person on a missing list.
    EXPECT_THROW(db.exec(s("insert into rub_listy_dane (id_listy, rw_id) values (:L, :R)"), {{s("L"), list}, {s("R"), a}}),
                 platform::DbError);
    EXPECT_EQ(persons(list), 0);
    other.Disconnect();
}

} // namespace
