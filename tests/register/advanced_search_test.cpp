/*
 * Checks how the rows and options of the advanced search become an SQL condition, its bound values
 * and its joins, without running any SQL. Two catalogues, one for a regional office and one for
 * the national office, are built once and shared. Rows are written with the captions and operators
 * a user sees, looked up in the catalogue, and passed to the composer with a fixed day. Expected
 * SQL is written once with placeholders and turned into each office's form before the comparison.
 * The tests then go from single rows to connectives, brackets and options, and end with input that
 * must be bound as plain text or refused.
 */
#include "register/AdvancedSearch.h"

#include <QCollator>
#include <QLocale>

#include "tests/register/RegisterTestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace reg;
using regtest::fieldIndex;

namespace {

// A fixed day keeps the results repeatable: the option for suspended members binds the current
// date, and the expected values name this constant.
const QDate kToday(2013, 1, 10);

// Gives rows for two dictionaries only. The others stay empty on purpose, which lets a test show
// that a field such as "tytuł" then offers no listed values.
DictionaryRows dictionaries()
{
    DictionaryRows rows;
    rows.insert(QStringLiteral("DT_JEZYK"), {{QStringLiteral("1"), QStringLiteral("angielski")},
                                              {QStringLiteral("2"), QStringLiteral("niemiecki")}});
    rows.insert(QStringLiteral("DT_FUNKCJE"), {{QStringLiteral("3"), QStringLiteral("skarbnik")}});
    return rows;
}

// Each row is a field's id, caption and type number. Types 1 to 5 each lead to a value column of
// their own; 9 is a type the catalogue does not know, kept here to show that such a field is
// listed but cannot be searched.
const QList<UserFieldRow> kUserFields = {
    {7, QStringLiteral("Uprawnienia dodatkowe"), 1},
    {8, QStringLiteral("Liczba dzieci"), 2},
    {9, QStringLiteral("Kwota zapomogi"), 3},
    {10, QStringLiteral("Data egzaminu"), 4},
    {11, QStringLiteral("Członek stowarzyszenia"), 5},
    {12, QStringLiteral("Pole nieznane"), 9},
};

// Both catalogues are built on the first call and kept until the program ends, so the returned
// references stay valid and every test sees the same field positions.
const SearchCatalogue& catalogueOf(bool national)
{
    static const SearchCatalogue regional = buildSearchCatalogue(false, dictionaries(), kUserFields);
    static const SearchCatalogue central = buildSearchCatalogue(true, dictionaries(), kUserFields);
    return national ? central : regional;
}

// "workers" / "workers_" style names: {M} the member table, {S} the suspension table, {_} the
// central suffix of views, {R:x} the chamber-id equality of table x with the member table.
QString officeText(const char* text, bool national)
{
    // The simple placeholders go first because {R:...} may contain them: "{R:dadr{_}}" matches the
    // pattern below only after {_} has become "_" or nothing.
    QString s = QString::fromUtf8(text);
    const QString m = national ? QStringLiteral("workers_") : QStringLiteral("workers");
    s.replace(QLatin1String("{M}"), m);
    s.replace(QLatin1String("{S}"), national ? QStringLiteral("zawiesz_") : QStringLiteral("zawiesz"));
    s.replace(QLatin1String("{_}"), national ? QStringLiteral("_") : QString());
    // The regional form casts each text or number parameter to varchar(1000), while the national
    // form uses a bare "?". Dates are written as a plain "?" in the expected texts, since they are
    // not cast in either office.
    s.replace(QLatin1String("{T}"), national ? QStringLiteral("?") : QStringLiteral("cast(? as varchar(1000))"));
    static const QRegularExpression relv(QStringLiteral("\\{R:([a-z_0-9]+)\\}"));
    QRegularExpressionMatch match;
    // Searches again from the start after each replacement, because the positions shift. For the
    // national office "{R:zasw_}" becomes " and zasw_.relv_id = workers_.relv_id"; for a regional
    // one it disappears. The inserted text holds no placeholder, so the loop ends.
    while ((match = relv.match(s)).hasMatch())
        s.replace(match.capturedStart(), match.capturedLength(),
                  national ? QStringLiteral(" and %1.relv_id = %2.relv_id").arg(match.captured(1), m) : QString());
    return s;
}

// Runs the composer on rows alone, with the date filters and options left at their defaults, so
// whatever comes out is due to the rows.
AdvancedSearchResult compose(bool national, const QList<CriteriaRow>& rows)
{
    AdvancedSearchInput input;
    input.rows = rows;
    return composeAdvancedSearch(input, catalogueOf(national), kToday);
}

} // namespace

// Compares the catalogues of the two offices: which fields they hold, which tables they read and
// which values they offer for choosing.
TEST(SearchCatalogue, FixedAndUserFields)
{
    const SearchCatalogue& regional = catalogueOf(false);
    const SearchCatalogue& central = catalogueOf(true);
    EXPECT_EQ(regional.Catalogue.size(), FixedFieldCount + kUserFields.size());
    // User-defined fields belong to the regional catalogue; the national one keeps just the fixed
    // fields although it was given the same list.
    EXPECT_EQ(central.Catalogue.size(), FixedFieldCount);
    EXPECT_EQ(regional.memberTable, QStringLiteral("workers"));
    EXPECT_EQ(central.suspensionTable, QStringLiteral("zawiesz_"));

    const SearchCriteria& language = regional.Catalogue.at(fieldIndex(regional, QStringLiteral("język obcy")));
    EXPECT_EQ(language.TableName, QStringLiteral("jezyki"));
    // Codes and captions are parallel lists: the position chosen by its caption picks the code
    // that is bound, so both must keep the dictionary's order.
    EXPECT_EQ(language.ValueCodes, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(language.ValueCaptions, (QStringList{QStringLiteral("angielski"), QStringLiteral("niemiecki")}));
    // A dictionary without rows leaves the value to be typed.
    EXPECT_EQ(regional.Catalogue.at(fieldIndex(regional, QStringLiteral("tytuł"))).ValueCount(), 0);
    // The national office lists no functions and no electoral circuits.
    EXPECT_EQ(regional.Catalogue.at(fieldIndex(regional, QStringLiteral("pełniona funkcja"))).ValueCount(), 1);
    EXPECT_EQ(central.Catalogue.at(fieldIndex(central, QStringLiteral("pełniona funkcja"))).ValueCount(), 0);
    // The list of dictionaries to load must agree with the catalogue: the functions are not asked
    // for at the national office, but the trainings still are.
    EXPECT_FALSE(searchDictionaries(true).contains(DictionaryRef{QStringLiteral("DT_FUNKCJE"), QStringLiteral("id"), QStringLiteral("nazwa")}));
    EXPECT_TRUE(searchDictionaries(false).contains(DictionaryRef{QStringLiteral("DT_FUNKCJE"), QStringLiteral("id"), QStringLiteral("nazwa")}));
    EXPECT_TRUE(searchDictionaries(true).contains(DictionaryRef{QStringLiteral("DT_SZKOL"), QStringLiteral("ID"), QStringLiteral("data")}));

    // Office table names.
    EXPECT_EQ(central.Catalogue.at(fieldIndex(central, QStringLiteral("zaświadczenie do"))).TableName, QStringLiteral("zasw_"));
    EXPECT_EQ(central.Catalogue.at(fieldIndex(central, QStringLiteral("typ zaśw."))).TableName, QStringLiteral("zasw_"));
    // The two overpayment fields read separate tables, and these names carry no "_" suffix even in
    // the national catalogue, unlike zasw_ and workers_.
    EXPECT_EQ(central.Catalogue.at(fieldIndex(central, QStringLiteral("nadpłata RELV"))).TableName, QStringLiteral("saldo_relv"));
    EXPECT_EQ(central.Catalogue.at(fieldIndex(central, QStringLiteral("nadpłata NARV"))).TableName, QStringLiteral("saldo_narv"));
    EXPECT_EQ(central.Catalogue.at(fieldIndex(central, QStringLiteral("nazwisko"))).TableName, QStringLiteral("workers_"));

    // One line per user field: the column its type selects, its kind, and the number of listed
    // values. Only the yes/no type offers a choice; the unknown type gets neither a column nor a
    // kind.
    const struct { const char* caption; const char* column; FieldKind kind; int values; } user[] = {
        {"Uprawnienia dodatkowe", "val_txt", FieldKind::String, 0},
        {"Liczba dzieci", "val_int", FieldKind::Number, 0},
        {"Kwota zapomogi", "val_dec", FieldKind::Number, 0},
        {"Data egzaminu", "val_date", FieldKind::Date, 0},
        {"Członek stowarzyszenia", "val_bool", FieldKind::Number, 2},
        {"Pole nieznane", "", FieldKind::None, 0},
    };
    for (const auto& u : user) {
        const SearchCriteria& d = regional.Catalogue.at(fieldIndex(regional, QString::fromUtf8(u.caption)));
        EXPECT_EQ(d.TableName, QStringLiteral("deffields_values")) << u.caption;
        EXPECT_EQ(d.Column, QString::fromUtf8(u.column)) << u.caption;
        EXPECT_EQ(d.Kind, u.kind) << u.caption;
        EXPECT_EQ(d.ValueCount(), u.values) << u.caption;
    }
    const SearchCriteria& yesNo = regional.Catalogue.at(fieldIndex(regional, QStringLiteral("Członek stowarzyszenia")));
    // "Tak" comes first with code 1, so a row with value index 0 searches for yes.
    EXPECT_EQ(yesNo.ValueCodes, (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_EQ(yesNo.ValueCaptions, (QStringList{QStringLiteral("Tak"), QStringLiteral("Nie")}));
}

TEST(SearchCatalogue, CaptionsInPolishOrder)
{
    const SearchCatalogue& regional = catalogueOf(false);
    QCollator collator{QLocale(QLocale::Polish, QLocale::Poland)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Comparing neighbours is enough to prove the whole order. Equal captions are allowed, since
    // the comparison ignores case.
    for (int i = 1; i < regional.Catalogue.size(); ++i)
        EXPECT_LE(collator.compare(regional.Catalogue.at(i - 1).Caption, regional.Catalogue.at(i).Caption), 0) << i;
    // Code-point order would put these the other way round.
    EXPECT_LT(fieldIndex(regional, QStringLiteral("pełniona funkcja")), fieldIndex(regional, QStringLiteral("PESEL")));
    // In Polish "ś" follows "s" and so comes before "w", although its code point is higher than
    // that of "w". The line above rests on case: by code point the capital "P" would put "PESEL"
    // first.
    EXPECT_LT(fieldIndex(regional, QStringLiteral("zaświadczenie do")), fieldIndex(regional, QStringLiteral("zawieszenie do (aktualne)")));
}

// One criterion of every kind and operator, on both offices: the condition and its values.
TEST(AdvancedSearch, EveryKindAndOperator)
{
    const QDate date(2010, 1, 1);
    // Each case gives the row as a user fills it in, then the expected SQL and values. A value
    // index of -1 means the text was typed; otherwise it is the position in the field's list. So
    // "niemiecki" at index 1 binds its code "2", and "Tak" at index 0 binds "1".
    const struct {
        const char* field; const char* op; const char* value; int valueIndex; const char* sql; QVariantList binds;
    } cases[] = {
        // Text typed into a text field: upper-cased, "%" around it for like.
        {"nazwisko", "like", "kow", -1, "(upper({M}.nazwisko) like {T})", {QStringLiteral("%KOW%")}},
        {"nazwisko", "not like", "kow", -1, "(upper({M}.nazwisko) not like {T})", {QStringLiteral("%KOW%")}},
        {"nazwisko", "=", "Żółć", -1, "(upper({M}.nazwisko) = {T})", {QStringLiteral("ŻÓŁĆ")}},
        {"nazwisko", "<>", "a", -1, "(upper({M}.nazwisko) <> {T})", {QStringLiteral("A")}},
        {"PESEL", ">", "7", -1, "(upper({M}.pesel) > {T})", {QStringLiteral("7")}},
        {"PESEL", ">=", "7", -1, "(upper({M}.pesel) >= {T})", {QStringLiteral("7")}},
        {"PESEL", "<", "7", -1, "(upper({M}.pesel) < {T})", {QStringLiteral("7")}},
        {"PESEL", "<=", "7", -1, "(upper({M}.pesel) <= {T})", {QStringLiteral("7")}},
        {"nazwisko", "is null", "", -1, "({M}.nazwisko is null)", {}},
        {"nazwisko", "is not null", "ignored", -1, "({M}.nazwisko is not null)", {}},
        {"ulica (adres zam.)", "puste", "", -1,
         "exists (select 1 from dadr{_} where dadr{_}.wrk_id = {M}.wrk_id{R:dadr{_}} and ((dadr{_}.ulica is null or dadr{_}.ulica = '')))", {}},
        {"ulica (adres zam.)", "nie puste", "", -1,
         "exists (select 1 from dadr{_} where dadr{_}.wrk_id = {M}.wrk_id{R:dadr{_}} and ((dadr{_}.ulica is not null and dadr{_}.ulica <> '')))", {}},
        // Numbers: checked and bound in one form.
        {"numer skrócony", "=", " 12 ", -1, "({M}.short_nr = {T})", {QStringLiteral("12")}},
        {"saldo RELV", ">=", "12,50", -1,
         "exists (select 1 from locallimits where locallimits.wrk_id = {M}.wrk_id{R:locallimits} and (locallimits.saldo >= {T}))",
         {QStringLiteral("12.50")}},
        {"dług RELV", "<", "-3", -1,
         "exists (select 1 from locallimits where locallimits.wrk_id = {M}.wrk_id{R:locallimits} and (locallimits.dlug < {T}))",
         {QStringLiteral("-3")}},
        {"wrk_id", "<>", "+5", -1, "({M}.wrk_id <> {T})", {QStringLiteral("5")}},
        {"wrk_id", "is null", "", -1, "({M}.wrk_id is null)", {}},
        // Dates.
        {"data urodzenia", ">=", "2010-01-01", -1, "({M}.dataurodzenia >= ?)", {date}},
        {"data urodzenia", "<=", "2010-01-01", -1, "({M}.dataurodzenia <= ?)", {date}},
        {"data urodzenia", "puste", "", -1, "({M}.dataurodzenia is null)", {}},
        {"data urodzenia", "nie puste", "", -1, "({M}.dataurodzenia is not null)", {}},
        {"ubezpieczenie od", ">", "2010-01-01", -1,
         "exists (select 1 from ubezp{_} where ubezp{_}.wrk_id = {M}.wrk_id{R:ubezp{_}} and ((ubezp{_}.valid='1' and ubezp{_}.okres_od > ?)))", {date}},
        {"zawieszenie od (aktualne)", "=", "2010-01-01", -1,
         "exists (select 1 from {S} where {S}.wrk_id = {M}.wrk_id{R:{S}} and (({S}.data_do=date '2002-12-31' and {M}.STAN>1 "
         "and {M}.STAN<5 and {S}.data_od = ?)))", {date}},
        {"zawieszenie do (aktualne)", "<", "2010-01-01", -1,
         "exists (select 1 from {S} where {S}.wrk_id = {M}.wrk_id{R:{S}} and (({S}.data_do={M}.datazaw_do and {M}.STAN>1 "
         "and {M}.STAN<5 and {S}.data_do < ?)))", {date}},
        {"skreślenie od (aktualne)", ">=", "2010-01-01", -1,
         "exists (select 1 from {S} where {S}.wrk_id = {M}.wrk_id{R:{S}} and (({S}.rodzaj={M}.stan and {M}.STAN>4 "
         "and {M}.STAN<9 and {S}.data_od >= ?)))", {date}},
        // Listed values: the chosen item's code; text typed into the box instead is checked as a number.
        {"język obcy", "=", "niemiecki", 1,
         "exists (select 1 from jezyki{_} where jezyki{_}.wrk_id = {M}.wrk_id{R:jezyki{_}} and (jezyki{_}.jezyk = {T}))", {QStringLiteral("2")}},
        {"język obcy", "<>", "2", -1,
         "exists (select 1 from jezyki{_} where jezyki{_}.wrk_id = {M}.wrk_id{R:jezyki{_}} and (jezyki{_}.jezyk <> {T}))", {QStringLiteral("2")}},
        {"aktywne konto internetowe", "=", "Tak", 0,
         "exists (select 1 from portal_users where portal_users.wrk_id = {M}.wrk_id{R:portal_users} and (portal_users.act = {T}))",
         {QStringLiteral("1")}},
        {"typ zaśw.", "=", "Duplikat", 1,
         "exists (select 1 from zasw{_} where zasw{_}.wrk_id = {M}.wrk_id{R:zasw{_}} and (zasw{_}.kopia = {T}))", {QStringLiteral("1")}},
        {"zaświadczenie do", "<", "2010-01-01", -1,
         "exists (select 1 from zasw{_} where zasw{_}.wrk_id = {M}.wrk_id{R:zasw{_}} and (zasw{_}.datawaznosci < ?))", {date}},
    };
    // Both offices run the same cases; the values must be identical, and just the SQL differs, in
    // the way officeText describes. A column of the member table is tested directly, while a
    // column of another table is wrapped in an exists tied to the member by wrk_id.
    for (const bool national : {false, true}) {
        const SearchCatalogue& catalogue = catalogueOf(national);
        for (const auto& c : cases) {
            const AdvancedSearchResult result = compose(national, {regtest::criteriaRow(catalogue, c.field, c.op, c.value, c.valueIndex)});
            // Stops the test at the first refusal, because a refused search has empty parts and
            // the comparisons below would add nothing but noise.
            ASSERT_TRUE(result.ok) << c.field << " " << c.op;
            EXPECT_EQ(result.parts.condition.sql, officeText(c.sql, national)) << c.field << " " << c.op << " " << national;
            EXPECT_EQ(result.parts.condition.binds, c.binds) << c.field << " " << c.op;
            EXPECT_TRUE(result.parts.joins.isEmpty());
        }
    }
}

// Each value of a user-defined field is a row of its own in one table. A single row cannot have
// id_field 7 and 11 at once, so each field needs its own alias, dfv7 and dfv11, for both
// conditions to hold for one member.
TEST(AdvancedSearch, UserDefinedFieldsTestTheirOwnRows)
{
    const SearchCatalogue& catalogue = catalogueOf(false);
    const AdvancedSearchResult result = compose(false, {
        regtest::criteriaRow(catalogue, "Uprawnienia dodatkowe", "like", "most"),
        regtest::criteriaRow(catalogue, "Członek stowarzyszenia", "=", "Tak", 0),
    });
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.parts.condition.sql,
              QStringLiteral("exists (select 1 from deffields_values dfv11, deffields_values dfv7 where dfv11.wrk_id = workers.wrk_id "
                             "and dfv7.wrk_id = workers.wrk_id and ((dfv7.id_field=7 and upper(dfv7.val_txt) like cast(? as varchar(1000))) and "
                             "(dfv11.id_field=11 and dfv11.val_bool = cast(? as varchar(1000)))))"));
    // The values follow the order of the placeholders in the condition, which is the order of the
    // rows. The table list is ordered differently, dfv11 before dfv7, and must not affect them.
    EXPECT_EQ(result.parts.condition.binds, (QVariantList{QStringLiteral("%MOST%"), QStringLiteral("1")}));
}

TEST(AdvancedSearch, ConnectivesBracketsAndTables)
{
    for (const bool national : {false, true}) {
        const SearchCatalogue& catalogue = catalogueOf(national);
        // An empty first row writes no connective; a table used twice is named once.
        CriteriaRow empty;
        // The connective belongs to the row before the gap it fills. Nothing stands before or in
        // this row, so its "or" must not appear.
        empty.connective = 1;
        CriteriaRow a = regtest::criteriaRow(catalogue, "język obcy", "=", "", 0);
        // The bracket opens at the first language row and closes at the second, which keeps the
        // "or" between the two. The name test that follows is joined with the default "and" and
        // applies to both.
        a.leftBracket = 1;
        a.connective = 1; // lub
        CriteriaRow b = regtest::criteriaRow(catalogue, "znajomość języka", "=", "3");
        b.rightBracket = 1;
        // The name is a column of the member table, yet its test lands inside the exists: once any
        // row needs another table, the whole condition moves in there together.
        CriteriaRow c = regtest::criteriaRow(catalogue, "nazwisko", "like", "x");
        AdvancedSearchResult result = compose(national, {empty, a, b, c});
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.parts.condition.sql,
                  officeText("exists (select 1 from jezyki{_} where jezyki{_}.wrk_id = {M}.wrk_id{R:jezyki{_}} and "
                             "((jezyki{_}.jezyk = {T} or jezyki{_}.poziom = {T}) and upper({M}.nazwisko) like {T}))", national));
        EXPECT_EQ(result.parts.condition.binds,
                  (QVariantList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("%X%")}));

        // Row 15 is joined by the connective of row 14.
        QList<CriteriaRow> rows(RowCount);
        rows[0] = regtest::criteriaRow(catalogue, "nazwisko", "=", "a");
        // Row 14 is otherwise empty, and still its connective is the one used. The connective of
        // the first row, an "and" by default, is passed over, so the rule is: the row directly
        // before the next filled one decides.
        rows[13].connective = 1;
        rows[14] = regtest::criteriaRow(catalogue, "imię", "=", "b");
        result = compose(national, rows);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.parts.condition.sql, officeText("(upper({M}.nazwisko) = {T} or upper({M}.imiona) = {T})", national));
    }
}

// (date filters) and (rows) and (options): an "or" among the rows cannot escape them.
TEST(AdvancedSearch, DateFiltersAndOptions)
{
    // Combines two date filters, two rows joined by "or", and three options, to show how the
    // groups are bracketed. Without brackets around the rows, "and" would bind tighter than "or"
    // and members outside the date filters would be found.
    for (const bool national : {false, true}) {
        const SearchCatalogue& catalogue = catalogueOf(national);
        AdvancedSearchInput input;
        CriteriaRow a = regtest::criteriaRow(catalogue, "nazwisko", "=", "a");
        a.connective = 1;
        // "is not null" on this field still carries the fixed part that marks a current
        // suspension, so the row becomes four tests in brackets of their own.
        input.rows = {a, regtest::criteriaRow(catalogue, "zawieszenie od (aktualne)", "is not null")};
        input.cbFiDataWaznosciDo = true;
        input.dtpFiDataWaznosciDo = QDate(2013, 1, 1);
        // This filter reads the suspension table, as the second row does; the table must be named
        // once and both tests must concern the same suspension row.
        input.cbFiDataZawieszOd = true;
        input.dtpFiDataZawieszOd = QDate(2012, 1, 1);
        // Needs the current date twice, once against the start and once against the end of the
        // suspension, so kToday is expected two times among the values.
        input.cbZawiesz = true;
        input.cbUbezpBezSkl = true;
        // This option adds a join and no condition, so it leaves no trace in the bracketed groups
        // and is checked apart, through parts.joins.
        input.cbPesel = true;
        const AdvancedSearchResult result = composeAdvancedSearch(input, catalogue, kToday);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.parts.condition.sql,
                  officeText("exists (select 1 from {S} where {S}.wrk_id = {M}.wrk_id{R:{S}} and "
                             "(({M}.DATAWAZNOSCI = ? and {S}.DATA_OD = ?) and "
                             "(upper({M}.nazwisko) = {T} or ({S}.data_do=date '2002-12-31' and {M}.STAN>1 and {M}.STAN<5 "
                             "and {S}.data_od is not null)) and "
                             "(({M}.STAN>1 and {M}.STAN<5 and {M}.datazaw_od <= ? and {M}.datazaw_do >= ?) and "
                             "({M}.DATAWAZNOSCI < {M}.DATAWAZNOSCI_UBEZP_OD))))", national));
        // The order has to match the "?" signs from left to right: the two filter dates, the
        // upper-cased name, then today twice. The option comparing two columns and the join bind
        // nothing.
        EXPECT_EQ(result.parts.condition.binds,
                  (QVariantList{QDate(2013, 1, 1), QDate(2012, 1, 1), QStringLiteral("A"), kToday, kToday}));
        EXPECT_EQ(result.parts.joins,
                  QStringList{officeText("join showBadPesels('{M}','pesel','dataurodzenia','wrk_id') bad on bad.wid = {M}.wrk_id"
                                         "{R:bad} and bad.verdict<>0", national)});
    }
}

// Rows that are not filled in far enough to ask a question are skipped without an error: a blank
// row, one with an operator and value but no field, and one with a field and operator but no
// value. The result is accepted and empty, which callers must tell apart from a refusal.
TEST(AdvancedSearch, NothingAskedForGivesNoParts)
{
    const SearchCatalogue& catalogue = catalogueOf(false);
    CriteriaRow noField;
    noField.op = int(operatorItems().indexOf(QStringLiteral("=")));
    noField.value = QStringLiteral("x");
    // The helper leaves the value empty and the index at -1, so nothing was typed and nothing was
    // chosen.
    CriteriaRow noValue = regtest::criteriaRow(catalogue, "nazwisko", "=");
    const AdvancedSearchResult result = compose(false, {CriteriaRow{}, noField, noValue});
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.parts.isEmpty());
}

// Text fields accept any characters, because the text is bound and never becomes SQL. Numbers,
// dates, brackets and positions are checked instead, and one bad row refuses the whole search.
TEST(AdvancedSearch, InjectionAndBadValues)
{
    const char* hostile[] = {"O'Neill", "x' or '1'='1", "1) or (1=1", ";--"};
    for (const bool national : {false, true}) {
        const SearchCatalogue& catalogue = catalogueOf(national);
        // The SQL for a harmless name serves as the model: a search for any other text with the
        // same operator must give exactly the same statement and differ in its bound value alone.
        const QString reference = compose(national, {regtest::criteriaRow(catalogue, "nazwisko", "=", "abc")}).parts.condition.sql;
        // A text field searches for the text literally.
        for (const char* value : hostile) {
            for (const char* op : {"=", "like"}) {
                const AdvancedSearchResult result = compose(national, {regtest::criteriaRow(catalogue, "nazwisko", op, value)});
                ASSERT_TRUE(result.ok) << value;
                EXPECT_FALSE(result.parts.condition.sql.contains(QString::fromUtf8(value))) << value;
                // Upper-casing is the one change made to the text itself, as the column is
                // compared in upper case too. "x' or '1'='1" is bound as "X' OR '1'='1", and for
                // like it gets a "%" at each end.
                const QString upper = QString::fromUtf8(value).toUpper();
                EXPECT_EQ(result.parts.condition.binds.value(0).toString(),
                          QLatin1String(op) == QLatin1String("=") ? upper : QLatin1Char('%') + upper + QLatin1Char('%'));
            }
            EXPECT_EQ(compose(national, {regtest::criteriaRow(catalogue, "nazwisko", "=", value)}).parts.condition.sql, reference);
        }
        // Values that are not of the field's kind, and rows that cannot be composed, are refused.
        CriteriaRow unbalanced = regtest::criteriaRow(catalogue, "nazwisko", "=", "a");
        unbalanced.leftBracket = 1;
        CriteriaRow closesNothing = regtest::criteriaRow(catalogue, "nazwisko", "=", "a");
        closesNothing.rightBracket = 1;
        // These brackets balance but hold no criterion, which would give "()" in the SQL. A valid
        // row follows in the case list, to show that the search is refused even when there is
        // something else to look for.
        CriteriaRow emptyBrackets;
        emptyBrackets.leftBracket = 1;
        emptyBrackets.rightBracket = 1;
        // The null operator gives -1, no choice at all; the next line then replaces it with a
        // position past the end of the operator list.
        CriteriaRow badOperator = regtest::criteriaRow(catalogue, "nazwisko", nullptr, "a");
        badOperator.op = 12;
        CriteriaRow badBracket = regtest::criteriaRow(catalogue, "nazwisko", "=", "a");
        badBracket.leftBracket = 5;
        CriteriaRow badField;
        // The catalogue counts from 0, so its size is the first position that no longer exists.
        // The operator and value are filled in to keep the row from being skipped as unfinished.
        badField.field = int(catalogue.Catalogue.size());
        badField.op = 0;
        badField.value = QStringLiteral("a");
        // Note the difference from an unfinished row: a value without an operator is refused,
        // while an operator without a value is ignored. A number field given just spaces is
        // refused as well, since something was typed.
        const struct { const char* what; QList<CriteriaRow> rows; } refused[] = {
            {"number 12abc", {regtest::criteriaRow(catalogue, "wrk_id", "=", "12abc")}},
            {"number O'Neill", {regtest::criteriaRow(catalogue, "saldo RELV", ">", "O'Neill")}},
            {"number injection", {regtest::criteriaRow(catalogue, "wrk_id", "=", "1) or (1=1")}},
            {"number ;--", {regtest::criteriaRow(catalogue, "wrk_id", "=", ";--")}},
            {"number blank", {regtest::criteriaRow(catalogue, "wrk_id", "=", "  ")}},
            {"listed typed text", {regtest::criteriaRow(catalogue, "język obcy", "=", "x' or '1'='1")}},
            {"date 2012-13-45", {regtest::criteriaRow(catalogue, "data urodzenia", "=", "2012-13-45")}},
            {"date injection", {regtest::criteriaRow(catalogue, "data urodzenia", "=", "x' or '1'='1")}},
            {"date other form", {regtest::criteriaRow(catalogue, "data urodzenia", "=", "01.02.2010")}},
            {"like on a number", {regtest::criteriaRow(catalogue, "wrk_id", "like", "1")}},
            {"like on a listed value", {regtest::criteriaRow(catalogue, "język obcy", "like", "", 0)}},
            {"value without operator", {regtest::criteriaRow(catalogue, "nazwisko", nullptr, "a")}},
            {"unbalanced", {unbalanced}},
            {"closes nothing", {closesNothing}},
            {"empty brackets", {emptyBrackets, regtest::criteriaRow(catalogue, "nazwisko", "=", "a")}},
            {"operator out of list", {badOperator}},
            {"bracket out of list", {badBracket}},
            {"field out of catalogue", {badField}},
        };
        // A refusal has three signs that go together: ok is false, the message is the common one,
        // and no parts are left that a caller could use by mistake.
        for (const auto& r : refused) {
            const AdvancedSearchResult result = compose(national, r.rows);
            EXPECT_FALSE(result.ok) << r.what;
            EXPECT_EQ(result.message, InvalidCriteriaMessage) << r.what;
            EXPECT_TRUE(result.parts.isEmpty()) << r.what;
        }
    }
    // A user-defined field of an unknown type cannot be searched.
    EXPECT_FALSE(compose(false, {regtest::criteriaRow(catalogueOf(false), "Pole nieznane", "=", "a")}).ok);
}

// Tests the two parsers directly, at the edges of what they accept.
TEST(AdvancedSearch, ValueParsing)
{
    // Pairs of typed text and the form to be bound; an empty second text means refused. Spaces
    // around the number and a leading plus are dropped and a comma becomes a point, so "12,50"
    // gives "12.50". Exponents, a second separator and digits of other scripts are not accepted.
    const struct { const char* text; const char* number; } numbers[] = {
        {"12", "12"}, {" -3 ", "-3"}, {"+7", "7"}, {"12,50", "12.50"}, {"0.5", "0.5"},
        {"12abc", ""}, {"1e5", ""}, {"", ""}, {"1,2,3", ""}, {"١٢", ""},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(parseSearchNumber(QString::fromUtf8(n.text)), QString::fromUtf8(n.number)) << n.text;
    // 2012 is a leap year, so 29 February exists there, while the same day of 2013 is refused
    // below.
    EXPECT_EQ(parseSearchDate(QStringLiteral("2012-02-29")), QDate(2012, 2, 29));
    // The form is strict: year, month and day in that order with two digits for the last two, and
    // nothing after them. "2012-1-5" is therefore refused although its meaning is clear.
    for (const char* bad : {"2013-02-29", "2012-13-45", "2012-1-5", "12-01-2012", "2012-01-01x"})
        EXPECT_FALSE(parseSearchDate(QString::fromUtf8(bad)).isValid()) << bad;
}
