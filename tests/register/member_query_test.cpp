/*
 * Checks the SQL text and the bound values of the member list's statements without opening a
 * database. A test fills a MemberFilter, has buildMemberQuery turn it into a MemberQuery for a
 * regional (Firebird) or national (PostgreSQL) context, and compares the statements that query
 * gives out. Much of the text is compared literally, so a change of brackets, spacing or the order
 * of conditions in the builder shows up here. The order matters beyond looks, because values are
 * bound by position. The last tests follow the paging and the list state, which decide the page to
 * show and when the members must be counted again.
 */
#include "register/MemberQuery.h"

#include "tests/register/QtPrinters.h"

#include <gtest/gtest.h>

using namespace reg;

namespace {

const QDate kToday(2013, 1, 10);

MemberQueryContext regional()
{
    return {Dialect::Firebird, QStringLiteral("KRK"), kToday};
}

MemberQueryContext national()
{
    return {Dialect::Postgres, QString(), kToday};
}

MemberQueryContext contextOf(Dialect dialect)
{
    return dialect == Dialect::Firebird ? regional() : national();
}

// The list's condition for a panel state, without the conditions every run adds.
SqlCondition whereOf(const MemberFilter& filter, const MemberQueryContext& context)
{
    // The text begins with the where keyword: the task list test puts it straight after the from
    // clause. It also holds the default conditions on state and TRANSGR, so callers compare
    // against a reference or look for a fragment.
    return buildMemberQuery(filter, context).where();
}

} // namespace

TEST(MemberQuery, NumberBoxPatterns)
{
    // Regional patterns start with the chamber code: "12" becomes "KRK/%12%", and an empty box
    // "KRK/%%". A typed % means the user sets the wildcards, so "12%03" gets only the prefix and a
    // final %. Text that starts with the code in any case keeps one prefix, in upper case:
    // "krk/ab" gives "KRK/ab%". An underscore or exclamation mark is escaped with "!", so "a_b!"
    // is searched literally. National patterns have no prefix, and spaces around the text are
    // dropped.
    const struct { Dialect dialect; const char* typed; const char* sql; const char* pattern; } cases[] = {
        {Dialect::Firebird, "", "workers.NR_IDENT like cast(? as varchar(1000)) escape '!'", "KRK/%%"},
        {Dialect::Firebird, "12", "workers.NR_IDENT like cast(? as varchar(1000)) escape '!'", "KRK/%12%"},
        // The user places the wildcards.
        {Dialect::Firebird, "12%03", "workers.NR_IDENT like cast(? as varchar(1000)) escape '!'", "KRK/12%03%"},
        // A number typed with the chamber code is not prefixed again.
        {Dialect::Firebird, "KRK/AB/1234/05", "workers.NR_IDENT like cast(? as varchar(1000)) escape '!'", "KRK/AB/1234/05%"},
        {Dialect::Firebird, "krk/ab", "workers.NR_IDENT like cast(? as varchar(1000)) escape '!'", "KRK/ab%"},
        {Dialect::Firebird, "KRK", "workers.NR_IDENT like cast(? as varchar(1000)) escape '!'", "KRK%"},
        // Text that looks like SQL is a value like any other.
        {Dialect::Firebird, "IS NOT NULL", "workers.NR_IDENT like cast(? as varchar(1000)) escape '!'", "KRK/%IS NOT NULL%"},
        {Dialect::Firebird, "O'Neill", "workers.NR_IDENT like cast(? as varchar(1000)) escape '!'", "KRK/%O'Neill%"},
        {Dialect::Firebird, "a_b!", "workers.NR_IDENT like cast(? as varchar(1000)) escape '!'", "KRK/%a!_b!!%"},
        {Dialect::Postgres, "", "workers_.NR_IDENT is not null", nullptr},
        {Dialect::Postgres, "  12 ", "workers_.NR_IDENT like ? escape '!'", "%12%"},
        {Dialect::Postgres, "IS NOT NULL", "workers_.NR_IDENT like ? escape '!'", "%IS NOT NULL%"},
    };
    for (const auto& c : cases) {
        const MemberQueryContext context = contextOf(c.dialect);
        const SqlCondition condition = memberNumberCondition(QString::fromUtf8(c.typed), context,
                                                             c.dialect == Dialect::Firebird ? "workers" : "workers_");
        EXPECT_EQ(condition.sql, QString::fromUtf8(c.sql)) << c.typed;
        // An empty national box only asks that the number be present, so its text has no question
        // mark and nothing may be bound.
        const QVariantList binds = c.pattern ? QVariantList{QString::fromUtf8(c.pattern)} : QVariantList{};
        EXPECT_EQ(condition.binds, binds) << c.typed;
    }
}

TEST(MemberQuery, RegionalStatementsShareTheirParts)
{
    MemberFilter filter;
    filter.leFiNazwisko = QStringLiteral("kow");
    const MemberQuery q = buildMemberQuery(filter, regional());

    // The question marks stand in the order number, surname, and the values below must follow it.
    // The default conditions hide states 5 to 8 and 11. TRANSGR needs its "is null" branch because
    // in SQL null<>1 is not true, and members without a value would otherwise drop out.
    const QString where = QStringLiteral(
        " where (workers.NR_IDENT like cast(? as varchar(1000)) escape '!')"
        " and (upper(workers.NAZWISKO) starting with cast(? as varchar(1000)))"
        " and ((workers.STAN<5 or workers.STAN>8) and workers.STAN<>11)"
        " and ((workers.TRANSGR<>1 or workers.TRANSGR is null))");
    const QString from = QStringLiteral(" from workers join locallimits l on l.wrk_id = workers.wrk_id");
    const QVariantList binds = {QStringLiteral("KRK/%%"), QStringLiteral("KOW")};

    const SqlStatement count = q.countStatement();
    EXPECT_EQ(count.sql, QStringLiteral("select count(*)") + from + where);
    EXPECT_EQ(count.binds, binds);

    // The argument is the first row counted from 1, so 51 skips 50 rows and takes the next 50.
    // Both numbers stand in the text, which is why the page binds the same values as the count.
    const SqlStatement page = q.pageStatement(51);
    EXPECT_TRUE(page.sql.startsWith(QStringLiteral("select first 50 skip 50 workers.NR_IDENT, workers.PESEL")));
    // WRK_ID settles the order of members with equal SHORT_NR; without it such a member could
    // appear on two pages or on none.
    EXPECT_TRUE(page.sql.endsWith(from + where + QStringLiteral(" order by workers.SHORT_NR, workers.WRK_ID")));
    EXPECT_TRUE(page.sql.contains(QStringLiteral("l.WYDRUK as localWydruk, l.dlug as dlugOk")));
    EXPECT_EQ(page.binds, binds);

    // Left without an order so that it can be nested in another select; listStatement is the same
    // text with the order added.
    const SqlStatement unpaged = q.unpagedStatement();
    EXPECT_TRUE(unpaged.sql.endsWith(from + where));
    EXPECT_FALSE(unpaged.sql.contains(QStringLiteral("order by")));
    EXPECT_EQ(q.listStatement().sql, unpaged.sql + QStringLiteral(" order by workers.SHORT_NR, workers.WRK_ID"));

    EXPECT_EQ(q.memberKeysStatement().sql, QStringLiteral("select distinct workers.wrk_id") + from + where);
    EXPECT_EQ(q.memberKeysStatement().binds, binds);
}

// The cut has to apply to the sorted list. An Oracle rownum filter in the same select numbers the
// rows before they are sorted, which would give an arbitrary set of 50, so the text must hold
// none. Row 101 becomes offset 100.
TEST(MemberQuery, NationalPagesAreOrderedBeforeTheyAreCut)
{
    MemberFilter filter;
    filter.leFiNr = QStringLiteral("12");
    const MemberQuery q = buildMemberQuery(filter, national());
    const SqlStatement page = q.pageStatement(101);
    EXPECT_TRUE(page.sql.startsWith(QStringLiteral("select workers_.NR_IDENT, workers_.WRK_ID, workers_.NAZWISKO")));
    // The chamber is part of the key in the national register: joined on wrk_id alone, a member
    // would also get the limits of another chamber's member with the same number.
    EXPECT_TRUE(page.sql.contains(
        QStringLiteral(" from workers_ join locallimits l on l.wrk_id = workers_.wrk_id and l.relv_id = workers_.relv_id where ")));
    EXPECT_TRUE(page.sql.endsWith(QStringLiteral(
        " order by workers_.NAZWISKO collate \"pl-PL-x-icu\", workers_.RELV_ID, workers_.WRK_ID limit 50 offset 100")));
    EXPECT_FALSE(page.sql.contains(QStringLiteral("rownum")));
    // The count and the page bind the same number pattern.
    EXPECT_EQ(page.binds, QVariantList{QStringLiteral("%12%")});
    EXPECT_EQ(q.countStatement().binds, page.binds);
    // 55 is the length of the expected beginning and has to change with it.
    EXPECT_EQ(q.memberKeysStatement().sql.left(55), QStringLiteral("select distinct workers_.wrk_id, workers_.relv_id from "));
}

// PostgreSQL lets a distinct select be ordered only by expressions in its select list, and the
// collated surname is not one of them. The distinct select therefore becomes derived table m,
// ordered and cut from outside, so the order columns must be among its output. The count wraps it
// too, to count the distinct rows rather than the joined ones.
TEST(MemberQuery, DistinctSelectionIsOrderedOutside)
{
    MemberFilter filter;
    filter.cbSingle = true;
    for (const Dialect dialect : {Dialect::Firebird, Dialect::Postgres}) {
        const MemberQuery q = buildMemberQuery(filter, contextOf(dialect));
        const QString unpaged = q.unpagedStatement().sql;
        EXPECT_TRUE(unpaged.startsWith(QStringLiteral("select distinct ")));
        const QString page = q.pageStatement(1).sql;
        if (dialect == Dialect::Firebird) {
            EXPECT_EQ(page, QStringLiteral("select first 50 skip 0 * from (") + unpaged
                                + QStringLiteral(") m order by m.SHORT_NR, m.WRK_ID"));
        } else {
            EXPECT_EQ(page, QStringLiteral("select * from (") + unpaged
                                + QStringLiteral(") m order by m.NAZWISKO collate \"pl-PL-x-icu\", m.RELV_ID, m.WRK_ID"
                                                 " limit 50 offset 0"));
        }
        EXPECT_EQ(q.countStatement().sql, QStringLiteral("select count(*) from (") + unpaged + QStringLiteral(") m"));
    }
}

// Whatever is typed into a box, the statement's text stays the same and the value is bound as a
// literal search text.
TEST(MemberQuery, TypedTextIsOnlyEverBound)
{
    const QStringList inputs = {QStringLiteral("O'Neill"), QStringLiteral("x' or '1'='1"), QStringLiteral("%"),
                                QStringLiteral("_"), QStringLiteral(";--"), QStringLiteral("Żółć")};
    using Setter = void (*)(MemberFilter&, const QString&);
    // For each box, whether its text is upper-cased before binding and the length it is cut to.
    const struct { const char* box; Setter set; bool upper; int length; } boxes[] = {
        {"leFiNazwisko", [](MemberFilter& f, const QString& v) { f.leFiNazwisko = v; }, true, NameMaxLength},
        {"leFiImiona", [](MemberFilter& f, const QString& v) { f.leFiImiona = v; }, true, NameMaxLength},
        {"leFiMiasto", [](MemberFilter& f, const QString& v) { f.leFiMiasto = v; }, true, CityMaxLength},
        {"leFiPesel", [](MemberFilter& f, const QString& v) { f.leFiPesel = v; }, false, PeselMaxLength},
        {"leFiGrupa", [](MemberFilter& f, const QString& v) { f.leFiGrupa = v; }, false, GroupMaxLength},
    };
    for (const Dialect dialect : {Dialect::Firebird, Dialect::Postgres}) {
        const MemberQueryContext context = contextOf(dialect);
        for (const auto& box : boxes) {
            // The group is a regional filter only.
            if (dialect == Dialect::Postgres && QLatin1String(box.box) == QLatin1String("leFiGrupa"))
                continue;
            MemberFilter plain;
            box.set(plain, QStringLiteral("abc"));
            // The text built for a harmless "abc" is the measure: an input that altered the SQL
            // itself would make the two texts differ.
            const SqlCondition reference = whereOf(plain, context);
            for (const QString& input : inputs) {
                MemberFilter filter;
                box.set(filter, input);
                const SqlCondition where = whereOf(filter, context);
                EXPECT_EQ(where.sql, reference.sql) << box.box << " " << input.toStdString();
                // The number box binds its pattern first in a regional office.
                ASSERT_EQ(where.binds.size(), dialect == Dialect::Firebird ? 2 : 1) << box.box;
                const QString value = (box.upper ? input.toUpper() : input).left(box.length);
                // The regional surname condition uses "starting with", which knows no wildcards,
                // so the value is bound as it is. The national one expects a like pattern: special
                // characters are escaped and one % is added. A typed "%" is thus bound regionally
                // as "%", nationally as its escaped form followed by the wildcard.
                const QString expected = dialect == Dialect::Firebird ? value : escapeLike(value) + QLatin1Char('%');
                EXPECT_EQ(where.binds.last().toString(), expected) << box.box << " " << input.toStdString();
            }
        }
        // The number box: the text differs by the rules above, never by the value.
        MemberFilter plain;
        // The reference must not be empty, since an empty national box gives "is not null" instead
        // of a like condition.
        plain.leFiNr = QStringLiteral("abc");
        for (const QString& input : inputs) {
            MemberFilter filter;
            filter.leFiNr = input;
            EXPECT_EQ(whereOf(filter, context).sql, whereOf(plain, context).sql) << input.toStdString();
        }
    }
}

TEST(MemberQuery, PanelControlsGiveTheirConditions)
{
    using Setter = void (*)(MemberFilter&);
    // List positions are not state codes: item 1 means STAN 1 or 10, item 2 means 2 to 4, item 10
    // means 8 and item 12 means 11. The year is matched at the end of the number: "KRK/__/____/05"
    // fits KRK/AB/0001/05, each underscore standing for one character. "01+02" makes two patterns
    // joined by or, in brackets of their own so that the neighbouring and conditions cannot split
    // them. The paid and unpaid limits meet at today: a date equal to it counts as paid.
    const struct { const char* what; Setter set; Dialect dialect; const char* fragment; QVariantList binds; } cases[] = {
        {"paid", [](MemberFilter& f) { f.cbFiWplatyList = PaidItem; }, Dialect::Firebird,
         "(workers.DATAWAZNOSCI >= ?)", {kToday}},
        {"unpaid", [](MemberFilter& f) { f.cbFiWplatyList = UnpaidItem; }, Dialect::Postgres,
         "(workers_.DATAWAZNOSCI < ?)", {kToday}},
        {"year", [](MemberFilter& f) { f.cbFiRok = true; f.cbFiRokList = QStringLiteral("05"); }, Dialect::Firebird,
         "(workers.NR_IDENT like cast(? as varchar(1000)) escape '!')", {QStringLiteral("KRK/__/____/05")}},
        {"year 01+02", [](MemberFilter& f) { f.cbFiRok = true; f.cbFiRokList = QStringLiteral("01+02"); },
         Dialect::Firebird, "((workers.NR_IDENT like cast(? as varchar(1000)) escape '!' or workers.NR_IDENT like cast(? as varchar(1000)) escape '!'))",
         {QStringLiteral("KRK/__/____/01"), QStringLiteral("KRK/__/____/02")}},
        // The national register holds every chamber's numbers.
        {"national year", [](MemberFilter& f) { f.cbFiRok = true; f.cbFiRokList = QStringLiteral("05"); },
         Dialect::Postgres, "(workers_.NR_IDENT like ? escape '!')", {QStringLiteral("%/__/____/05")}},
        {"chamber", [](MemberFilter& f) { f.cbFiIzba = true; f.cbFiIzbaList = QStringLiteral("MAZ"); },
         Dialect::Postgres, "(workers_.NR_IDENT like ? escape '!')", {QStringLiteral("MAZ/%")}},
        {"state czynny", [](MemberFilter& f) { f.cbFiStan = true; f.cbFiStanList = 1; }, Dialect::Firebird,
         "((workers.STAN=1 or workers.STAN=10))", {}},
        {"state zawieszony", [](MemberFilter& f) { f.cbFiStan = true; f.cbFiStanList = 2; }, Dialect::Firebird,
         "((workers.STAN>1 and workers.STAN<5))", {}},
        {"state skreślony zmarł", [](MemberFilter& f) { f.cbFiStan = true; f.cbFiStanList = 10; }, Dialect::Firebird,
         "(workers.STAN=8)", {}},
        {"state przeniesiony", [](MemberFilter& f) { f.cbFiStan = true; f.cbFiStanList = 12; }, Dialect::Firebird,
         "(workers.STAN=11)", {}},
        {"cross-border", [](MemberFilter& f) { f.cbFiTypCzlonka = CrossBorderMembersItem; }, Dialect::Firebird,
         "(workers.TRANSGR=1)", {}},
        {"marked", [](MemberFilter& f) { f.cbFiWydruk = TriState::Unchecked; }, Dialect::Firebird, "(l.WYDRUK=0)", {}},
        {"waiting", [](MemberFilter& f) { f.cbFiZaswWaiting = true; }, Dialect::Firebird,
         "(l.WYDRUK1=1 and l.WYDRUK=0)", {}},
        // The national print-mark filter tests the member's own certificates.
        {"national print marks", [](MemberFilter& f) { f.cbFiWydruk = TriState::Checked; }, Dialect::Postgres,
         "(l.WYDRUK=1) and (exists (select 1 from zasw_ zas1 where zas1.wrk_id = workers_.wrk_id and "
         "zas1.relv_id = workers_.relv_id and (zas1.datadruku = date '2002-12-31' or "
         "(zas1.datawaznosci = workers_.datawaznosci and l.wydruk1=0))))", {}},
        {"function", [](MemberFilter& f) { f.cbFiFunkcja = true; f.cbFiFunkcjaList = 4; }, Dialect::Firebird,
         "(exists (select 1 from pelnionafunkcja pf where pf.wrk_id = workers.wrk_id and pf.id_funkcja = ?))", {4}},
        {"named list", [](MemberFilter& f) { f.cbListSearch = true; f.dbcbListSearch = 7; }, Dialect::Postgres,
         "(exists (select 1 from listy_dane li where li.wrk_id = workers_.wrk_id and li.relv_id = workers_.relv_id "
         "and li.id_listy = ?))", {7}},
    };
    for (const auto& c : cases) {
        MemberFilter filter;
        c.set(filter);
        const SqlCondition where = whereOf(filter, contextOf(c.dialect));
        EXPECT_TRUE(where.sql.contains(QString::fromUtf8(c.fragment))) << c.what << "\n" << where.sql.toStdString();
        // The number condition's value (if any) comes first; the control's values follow it.
        const QVariantList tail = where.binds.mid(where.binds.size() - c.binds.size());
        EXPECT_EQ(tail, c.binds) << c.what;
    }

    // Off, or unticked, the controls add nothing.
    MemberFilter unticked;
    unticked.cbFiStanList = 3;
    unticked.cbFiRokList = QStringLiteral("05");
    unticked.cbFiFunkcjaList = 4;
    unticked.dbcbListSearch = 7;
    unticked.leFiGrupa = QString();
    // In this box the words count as no filter at all, unlike in the number box, where they are
    // searched for as text.
    unticked.leFiPesel = QStringLiteral("IS NOT NULL");
    EXPECT_EQ(whereOf(unticked, regional()), whereOf(MemberFilter{}, regional()));
    // Showing struck-off members drops their condition.
    MemberFilter struck;
    struck.cbFiSkresleni = true;
    EXPECT_FALSE(whereOf(struck, regional()).sql.contains(QStringLiteral("STAN<5")));
}

TEST(MemberQuery, AdvancedSearchAndTrainingFilterJoinTheParts)
{
    SearchParts advanced;
    advanced.joins = {QStringLiteral("join showBadPesels('workers','pesel','dataurodzenia','wrk_id') bad on bad.wid = workers.wrk_id and bad.verdict<>0")};
    // The condition holds an or. The builder must put brackets around it, or the and conditions
    // beside it would bind to one branch only.
    advanced.condition = {QStringLiteral("(upper(workers.nazwisko) like ? or workers.wrk_id = ?)"),
                          {QStringLiteral("%A%"), QStringLiteral("3")}};
    const SqlCondition training = {QStringLiteral("exists (select 1 from szkol s where s.wrk_id = workers.wrk_id and s.id = ?)"), {9}};
    MemberFilter filter;
    // Unticked, the advanced search is ignored.
    EXPECT_EQ(buildMemberQuery(filter, regional(), advanced).unpagedStatement(),
              buildMemberQuery(filter, regional()).unpagedStatement());
    filter.cbAdSearch = true;
    const MemberQuery q = buildMemberQuery(filter, regional(), advanced, training);
    const SqlStatement count = q.countStatement();
    // The added join refers to workers.wrk_id, so it has to follow the tables of the list itself.
    EXPECT_TRUE(count.sql.contains(QStringLiteral(
        "join locallimits l on l.wrk_id = workers.wrk_id join showBadPesels('workers','pesel','dataurodzenia','wrk_id') bad")));
    EXPECT_TRUE(count.sql.endsWith(QStringLiteral(" and ((upper(workers.nazwisko) like ? or workers.wrk_id = ?))"
                                                  " and (exists (select 1 from szkol s where s.wrk_id = workers.wrk_id and s.id = ?))")));
    // The values follow the question marks: number pattern first, then the two of the advanced
    // search, then the training filter's.
    EXPECT_EQ(count.binds, (QVariantList{QStringLiteral("KRK/%%"), QStringLiteral("%A%"), QStringLiteral("3"), 9}));
    EXPECT_EQ(q.pageStatement(1).binds, count.binds);
}

TEST(MemberQuery, TaskListUsesTheListsParts)
{
    MemberFilter filter;
    filter.cbFiFunkcja = true;
    filter.cbFiFunkcjaList = 4;
    const MemberQuery q = buildMemberQuery(filter, regional());
    const QDate d1(2013, 2, 9), d2(2013, 3, 1);
    const SqlStatement tasks = q.tasksStatement(d1, d2);
    const SqlCondition where = q.where();
    const QString from = q.fromClause();
    // The two halves differ in the date column they test and in F_1, which also keeps the union
    // from merging a member's two rows when both dates are equal. Only members with STAN 1 are
    // listed. The order by uses positions because it applies to the union's result: 6 is the date,
    // 1 the member number.
    EXPECT_EQ(tasks.sql,
              QStringLiteral("select workers.NR_IDENT, workers.WRK_ID, workers.NAZWISKO, workers.IMIONA, workers.PESEL, "
                             "workers.DATAWAZNOSCI as DATAWAZNOSCI, 1 as F_1")
                  + from + where.sql + QStringLiteral(" and workers.DATAWAZNOSCI <= ? and workers.STAN=1 union ")
                  + QStringLiteral("select workers.NR_IDENT, workers.WRK_ID, workers.NAZWISKO, workers.IMIONA, workers.PESEL, "
                                   "workers.DATAWAZNOSCI_UBEZP as DATAWAZNOSCI, 2 as F_1")
                  + from + where.sql + QStringLiteral(" and workers.DATAWAZNOSCI_UBEZP <= ? and workers.STAN=1 order by 6, 1"));
    // The function filter's table is named inside its own condition.
    EXPECT_TRUE(where.sql.contains(QStringLiteral("from pelnionafunkcja pf where")));
    // The where text stands in both halves, so its values are bound twice, each time followed by
    // that half's limit: pattern, 4, 9 February, pattern, 4, 1 March.
    QVariantList binds = where.binds;
    binds.append(d1);
    binds += where.binds;
    binds.append(d2);
    EXPECT_EQ(tasks.binds, binds);
}

TEST(MemberQuery, LogTextShowsTheValues)
{
    const SqlStatement s = {QStringLiteral("select 1 from workers where nazwisko = ? and dataurodzenia = ? and wrk_id = ?"),
                            {QStringLiteral("O'Neill\nx"), QDate(2010, 1, 2), 5}};
    // The SQL keeps its question marks and the values follow as SQL comment lines. A quote is
    // doubled and a line break is written as \n, so that a value stays on its one comment line.
    // Dates come in ISO form and numbers without quotes.
    EXPECT_EQ(statementLogText(s),
              QStringLiteral("select 1 from workers where nazwisko = ? and dataurodzenia = ? and wrk_id = ?\n"
                             "-- ?1 = 'O''Neill\\nx'\n-- ?2 = '2010-01-02'\n-- ?3 = 5"));
}

TEST(MemberQuery, RecordCounter)
{
    // The last row is cut to the count, so a page of 101 to 150 out of 120 reads 101-120, and an
    // empty list reads 1-0. Without paging only the count is shown.
    const struct { bool paging; int first, last, count; const char* text; } cases[] = {
        {true, 1, 50, 120, "1-50 z 120"},
        {true, 51, 100, 120, "51-100 z 120"},
        {true, 101, 150, 120, "101-120 z 120"},
        {true, 1, 50, 0, "1-0 z 0"},
        {false, 51, 100, 120, "120"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordCounterText(c.paging, c.first, c.last, c.count), QString::fromUtf8(c.text));
}

TEST(MemberQuery, PagingAtTheEdges)
{
    MemberPaging paging;
    EXPECT_FALSE(paging.previous()); // the first page
    // A page follows only if the count exceeds the current last row: 50 and 100 are below 120, so
    // two steps succeed and reach 101-150. From there 120 gives no further page, nor does 150,
    // which fills the page exactly.
    EXPECT_TRUE(paging.next(120));
    EXPECT_TRUE(paging.next(120));
    EXPECT_EQ(paging, (MemberPaging{101, 150}));
    EXPECT_FALSE(paging.next(120)); // the last page
    EXPECT_FALSE(paging.next(150));
    EXPECT_EQ(recordCounterText(true, paging.pageFirst, paging.pageLast, 120), QStringLiteral("101-120 z 120"));
    // Rows deleted: the page that emptied gives way to the last one that holds rows.
    EXPECT_FALSE(paging.fit(101));
    // With 101 rows, row 101 still holds the third page. With 100 that page is empty and the
    // paging falls back to 51-100. With no rows at all it returns to the first page, the lowest it
    // can go. The result tells whether the page moved.
    EXPECT_TRUE(paging.fit(100));
    EXPECT_EQ(paging, (MemberPaging{51, 100}));
    EXPECT_TRUE(paging.fit(0));
    EXPECT_EQ(paging, MemberPaging{});
    EXPECT_FALSE(paging.next(50));
    EXPECT_TRUE(paging.next(51));
    EXPECT_TRUE(paging.previous());
    EXPECT_EQ(paging, MemberPaging{});
}

TEST(MemberQuery, CountRunsOnlyWhenTheSelectionChanges)
{
    MemberListState state;
    MemberFilter filter;
    const MemberQuery first = buildMemberQuery(filter, regional());
    // True tells the caller to run the count and hand it over through setCount; a state that has
    // seen no query yet needs one.
    EXPECT_TRUE(state.startRun(first));
    state.setCount(120);
    EXPECT_EQ(state.counterText(true), QStringLiteral("1-50 z 120"));
    EXPECT_TRUE(state.paging.next(state.MemberCount));
    // Paging keeps the selection: no count, the page stays.
    EXPECT_FALSE(state.startRun(buildMemberQuery(filter, regional())));
    EXPECT_EQ(state.counterText(true), QStringLiteral("51-100 z 120"));
    EXPECT_EQ(state.listStatement(first, true), first.pageStatement(51));
    EXPECT_EQ(state.listStatement(first, false), first.listStatement());
    EXPECT_EQ(state.counterText(false), QStringLiteral("120"));
    // Another value of a filter is another selection: first page, new count.
    filter.leFiNazwisko = QStringLiteral("a");
    // "a" and "b" give the same SQL text, as the value is only bound. The comparison therefore has
    // to include the bound values; by text alone, the second search would keep the count of the
    // first.
    EXPECT_TRUE(state.startRun(buildMemberQuery(filter, regional())));
    EXPECT_EQ(state.paging, MemberPaging{});
    filter.leFiNazwisko = QStringLiteral("b");
    EXPECT_TRUE(state.startRun(buildMemberQuery(filter, regional())));
    filter.cbSingle = true;
    // The conditions are unchanged here; only the select becomes distinct, and that alone can
    // change the count.
    EXPECT_TRUE(state.startRun(buildMemberQuery(filter, regional())));
}
