// The building-qualifications data module on a fresh local database: its datasets run on a
// connection the test owns (standing in for the local module's) with the local dictionaries
// DT_TYTUL, DT_KIER and DT_ORGAN declared here.
#include "data/TdmRub.h"

#include "app/Settings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>

using platform::Connection;
using platform::Dataset;
using platform::DatasetCatalogue;
using platform::DatasetDecl;

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace, where QString is declared. Inside the unnamed namespace below it would not be found,
// and failures would not show the text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The literals hold Polish letters in UTF-8, so the conversion is spelled out here instead of
// being left to a default encoding.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The names are what the module asks for through the lookup function given to it in SetUp, so they
// must match exactly. A name may differ from its table: DT_KIER reads DT_KIERUNEK.
std::vector<DatasetDecl> localDictionaries()
{
    std::vector<DatasetDecl> d;
    for (const auto& [name, select] : {std::pair{"DT_TYTUL", "SELECT KOD, TYTUL FROM DT_TYTUL"},
                                       std::pair{"DT_KIER", "SELECT ID, KIERUNEK FROM DT_KIERUNEK ORDER BY ID"},
                                       std::pair{"DT_ORGAN", "SELECT ID, NAZWA, MIEJSCE, RELV_ID_ FROM DT_ORGAN ORDER BY ID"}})
        d.push_back(DatasetDecl(s(name)).select(s(select)).transaction(s("ibTransDT")).readOnly().fetchAll());
    return d;
}

// Serves both the fixture's connection and the second user's in the scan test, so the two sessions
// differ in nothing but the connection object.
void connect(Connection& c, const QString& databaseName)
{
    c.params().databaseName = databaseName;
    c.params().setParams({s("lc_ctype=WIN1250"), s("user_name=SYSDBA"), s("password=")});
    c.open();
}

// Every test gets a new fixture object and a fresh database, so rows and switch settings left by
// one test cannot reach the next.
class RubModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        databaseName = testsupport::freshLocalDatabase(s("rub"));
        connect(conn, databaseName);
        // The dictionaries need the open connection and must exist and be open before the module,
        // whose lookups read from them.
        local = std::make_unique<DatasetCatalogue>(conn, localDictionaries());
        for (const auto& ds : local->datasets())
            ds->open();
        // The function captures the fixture and searches the catalogue whenever it is called, so
        // the catalogue has to live as long as the module.
        rub = std::make_unique<data::TdmRub>(conn, [this](const QString& name) { return local->find(name); });
        data::setDmRub(rub.get());
        seed();
    }
    // The module goes first because its lookup function reaches into the local catalogue. The
    // connection both of them use is a member and is destroyed after this.
    void TearDown() override
    {
        rub.reset();
        local.reset();
    }

    // One person with a decision and a penalty.
    void seed()
    {
        conn.exec(s("INSERT INTO RUB_RUBERS (NAZWISKO, IMIONA, TYTUL) VALUES ('Kowalski', 'Jan', 2)"));
        // The insert leaves the key to the database, so both halves, RW_ID and RO_ID, are read
        // back. The decision and the penalty below refer to the person by this pair.
        personId = value("SELECT RW_ID FROM RUB_RUBERS WHERE NAZWISKO = 'Kowalski'").toInt();
        personRo = value("SELECT RO_ID FROM RUB_RUBERS WHERE NAZWISKO = 'Kowalski'").toString();
        const platform::SqlParams person{{s("RW"), personId}, {s("RO"), personRo}};
        // The codes are picked so that lookups have something to resolve: STATUS_ID 1 is later
        // expected to show as "ważne", as TYTUL 2 of the person shows as "mgr inż.".
        conn.exec(s("INSERT INTO RUB_UPRAW (RW_ID, RO_ID, NRDEC, ORGAN_ID, MIEJSWYD_ID, STATUS_ID, SPECNOSC_ID, VALID)"
                    " VALUES (:RW, :RO, 'UAN-1/95', 1, 3, 1, 2, '1')"),
                  person);
        decisionId = value("SELECT ID FROM RUB_UPRAW WHERE NRDEC = 'UAN-1/95'").toInt();
        conn.exec(s("INSERT INTO RUB_KARA (RW_ID, RO_ID, NRDEC, RODZAJ_ID, VALID) VALUES (:RW, :RO, 'K-1/05', 1, '1')"), person);
        penaltyId = value("SELECT ID FROM RUB_KARA WHERE NRDEC = 'K-1/05'").toInt();
    }

    QVariant value(const char* sql, const platform::SqlParams& params = {})
    {
        return conn.queryValue(s(sql), params);
    }

    // Opens a dataset; a detail opens with its master placed on the seeded row.
    Dataset& openPositioned(const QString& name)
    {
        Dataset& ds = (*rub)[name];
        // Only the direct master is opened and placed; a master of that master is not looked at.
        // The master is placed before the detail opens, so the detail reads the rows of the seeded
        // record.
        if (Dataset* master = ds.master()) {
            const QString m = master->name();
            master->open();
            if (m == u"RubRubers") {
                EXPECT_TRUE(master->locate(s("RW_ID"), {personId})) << name.toStdString();
            } else if (m != u"RubZdefListy") { // the lists are empty
                // The ID depends on the master: RubUpraw stands on the seeded decision, RubKary on
                // the seeded penalty, and another master on ID 1. RubZdefListy is left wherever it
                // opens.
                EXPECT_TRUE(master->locate(s("ID"), {m == u"RubUpraw" ? decisionId : m == u"RubKary" ? penaltyId : 1}))
                    << name.toStdString();
            }
        }
        ds.open();
        // Moving the master can leave the detail's re-read pending. Callers count and edit rows at
        // once, so it is carried out here.
        ds.flushPendingReread();
        return ds;
    }

    // The condition on the table's key of the dataset's current row.
    std::pair<QString, platform::SqlParams> keyOf(const Dataset& ds)
    {
        // Key fields RW_ID and RO_ID would give "RW_ID = :K0 AND RO_ID = :K1" with two parameters.
        // The values are copied from the current row, so the result still identifies that row
        // after the dataset moves on or deletes it.
        QStringList conds;
        platform::SqlParams params;
        int n = 0;
        for (const QString& k : ds.declaration().keyFieldNames) {
            const QString p = QStringLiteral("K%1").arg(n++);
            conds << k + s(" = :") + p;
            params.push_back({p, ds.value(k)});
        }
        return {conds.join(s(" AND ")), params};
    }

    QString databaseName;
    // Declared before the catalogue and the module because members are destroyed in reverse order,
    // and both of those work on this connection.
    Connection conn;
    std::unique_ptr<DatasetCatalogue> local;
    std::unique_ptr<data::TdmRub> rub;
    int personId = 0, decisionId = 0, penaltyId = 0;
    QString personRo;
};

TEST_F(RubModuleTest, EveryDatasetOpensAndDeliversItsColumns)
{
    struct Case {
        const char* dataset;
        const char* field; // a field the dataset must deliver
        int rows;          // rows expected on the fresh database (-1: not checked)
    };
    const Case cases[] = {
        {"RubRubers", "TERYT", 1},        {"RubDadr", "DMIASTO", 0},          {"RubKadr", "KEMAIL", 0},
        {"RubUpraw", "NAZWISKO", 1},      {"RubOsobaUpraw", "PANSTWO_ID", 1}, {"RubUprawPodstawa", "TEXT_SHORT", 0},
        {"RubKary", "PESEL", 1},          {"RubOsobaKary", "DOTYCZY", 1},     {"RubKaryPodstawa", "ID_KARA", 0},
        {"RubMedia", "IMIONA", 0},        {"RubOsobaMedia", "ROZMIAR", 0},    {"DtAktyPrawneQuery", "PRZEJSCIOWY", 3},
        {"DtRubAktySpec", "ID_SPEC", 0},  {"DtRubAktySpecSpja", "ID_SPJA", 0}, {"DtRubAktySKWZ", "ID_WYKSZT", 0},
        {"DtRubAktyKara", "ID_KARA_RODZAJ", 0},
        {"DtUprSpec", "SPECJALNOSC", 9},  {"DtUprSpja", "SPECJALIZACJA", 4},  {"DtUprRodz", "RODZAJ", 3},
        {"DtUprZakrO", "ZAKRES", 2},      {"DtUprZakrP", "ZAKRES", 3},        {"DtWykszt", "WYKSZT", 4},
        {"DtUprStatus", "STATUS", 3},     {"DtRzeczStatus", "STATUS", 2},     {"DtKaraStatus", "STATUS", 3},
        {"DtKaraRodz", "RODZAJ", 3},      {"DtDziedzina", "RODZAJ", 3},       {"RubTerytWoj", "NAZWA", 7},
        {"RubTerytPow", "KOD", 2},        {"RubTerytGmi", "TYP_OB", 2},       {"RubTerytMiej", "NAZWA", 2},
        {"RubZdefListy", "OPIS", 1},      {"RubListMembers", "COUNT", 1},     {"OraTmpQuery", "PESEL", 1},
    };
    // Ties the table to the module's catalogue: a dataset added to the module without a line here
    // fails the test instead of going unchecked.
    EXPECT_EQ(std::size(cases), rub->catalogue().datasets().size()) << "a dataset of the module is missing here";
    // The administrator account's list is everyone's; another user's is not shown.
    conn.exec(s("INSERT INTO RUB_ZDEF_LISTY (ID, NAZWA, USERNAME) VALUES (1, 'Wspólna', 'SYSDBA')"));
    conn.exec(s("INSERT INTO RUB_ZDEF_LISTY (ID, NAZWA, USERNAME) VALUES (2, 'Ewy', 'ewa')"));
    // List 1 gets one member and list 2 gets two. RubListMembers must therefore count 1 for the
    // current list; 2 would mean the wrong list and 3 no restriction at all.
    conn.exec(s("INSERT INTO RUB_LISTY_DANE (ID_LISTY, RW_ID) VALUES (1, 1)"));
    conn.exec(s("INSERT INTO RUB_LISTY_DANE (ID_LISTY, RW_ID) VALUES (2, 1)"));
    conn.exec(s("INSERT INTO RUB_LISTY_DANE (ID_LISTY, RW_ID) VALUES (2, 2)"));
    // The parameters have to be set before the loop opens the datasets. With "anna" the list of
    // SYSDBA is shown and the one of "ewa" is not, which gives the single row expected of
    // RubZdefListy.
    rub->RubZdefListy->setParam(s("USERNAME"), s("anna"));
    // D is a prefix pattern for the two middle levels and a complete code for RubTerytMiej, hence
    // no percent sign in the third value.
    rub->RubTerytPow->setParam(s("D"), s("14%"));
    rub->RubTerytGmi->setParam(s("D"), s("1412%"));
    rub->RubTerytMiej->setParam(s("D"), s("1412052"));
    // This dataset takes its statement from the caller. The one chosen reads the persons' table,
    // so the single seeded person gives the expected row.
    rub->OraTmpQuery->setSelectSql(s("SELECT PESEL FROM RUB_RUBERS"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataset);
        Dataset& ds = openPositioned(s(c.dataset));
        EXPECT_TRUE(ds.isActive());
        EXPECT_GE(ds.fieldIndex(s(c.field)), 0);
        if (c.rows >= 0) {
            // Rows may arrive in portions, so the count is taken after the whole result has been
            // read.
            ds.fetchAll();
            EXPECT_EQ(ds.rowCount(), c.rows);
        }
    }
    // Lookups reach the module's own dictionaries and the local module's.
    EXPECT_EQ(rub->RubRubers->text(s("dtTytul")), s("mgr inż."));
    // The lookups show values of the current row, so the dataset is first placed on the seeded
    // decision whose codes are known.
    ASSERT_TRUE(rub->RubUpraw->locate(s("ID"), {decisionId}));
    EXPECT_EQ(rub->RubUpraw->text(s("OrganWyd")), s("Okręgowa Izba Inżynierów Budownictwa QEV"));
    EXPECT_EQ(rub->RubUpraw->text(s("MiejsceWyd")), s("Łódź"));
    EXPECT_EQ(rub->RubUpraw->text(s("Status")), s("ważne"));
    EXPECT_EQ(rub->RubUpraw->text(s("Spec")), s("konstrukcyjno-budowlana"));
    EXPECT_EQ(rub->RubOsobaKary->text(s("RodzajKary")), s("upomnienie"));
    EXPECT_EQ(rub->RubZdefListy->text(s("NAZWA")), s("Wspólna"));
    EXPECT_EQ(rub->RubListMembers->integer(s("COUNT")), 1) << "only the current list's rows count";
    EXPECT_EQ(data::dmRub(), rub.get());
}

// --- write, re-read and delete through every writable dataset

struct WriteCase {
    const char* dataset;
    // Values set on the new row; "$RW_ID" and "$RO_ID" stand for the seeded person's key.
    std::vector<std::pair<const char*, QVariant>> values;
    // Must not be a key field: the condition built after the insert is used again after the edit,
    // and a changed key would no longer match it.
    const char* changed;
    QVariant newValue;
    bool inserts = true; // false: the seeded row is changed and deleted instead
};

// Stands in the namespace of WriteCase so that GoogleTest finds it, and failures then name the
// dataset instead of dumping bytes.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.dataset;
}

// SetUp runs for every parameter, so each dataset is written in a database of its own and the
// cases do not depend on their order.
class RubWriteTest : public RubModuleTest, public ::testing::WithParamInterface<WriteCase> {};

// One row goes through insert, re-read, edit and delete. After each write the table is queried
// directly on the connection, so the test does not rely on the dataset's own view of the row.
TEST_P(RubWriteTest, RowIsWrittenReReadAndDeleted)
{
    const WriteCase& c = GetParam();
    // This dataset is filtered by user. The new list is written for "anna", so without the
    // parameter it could not be found again after the refresh. The comparison goes through
    // std::string because comparing two char pointers would compare addresses.
    if (c.dataset == std::string("RubZdefListy"))
        rub->RubZdefListy->setParam(s("USERNAME"), s("anna"));
    Dataset& ds = openPositioned(s(c.dataset));
    const QString table = ds.declaration().tableName;
    if (c.inserts) {
        ds.append();
        // The placeholders are replaced here because the test parameters are built before SetUp
        // has created the person and learned the real key.
        for (const auto& [field, v] : c.values)
            ds.setValue(s(field), v == s("$RW_ID") ? QVariant(personId) : v == s("$RO_ID") ? QVariant(personRo) : v);
        ds.post();
    } else {
        ASSERT_TRUE(ds.locate(s("ID"), {penaltyId}));
    }
    // An SQL comparison with null matches nothing, so the checks below would be meaningless with
    // an incomplete key. That is why this is an assertion that ends the test.
    for (const QString& k : ds.declaration().keyFieldNames)
        ASSERT_FALSE(ds.isNull(k)) << "the key " << k.toStdString() << " is known after the post";
    // Taken once, while the new row is current. The same condition must find one row now and none
    // after the delete.
    const auto [where, key] = keyOf(ds);
    const QString count = s("SELECT COUNT(*) FROM ") + table + s(" WHERE ") + where;
    EXPECT_EQ(conn.queryValue(count, key).toInt(), 1);
    for (const auto& [field, v] : c.values) {
        // For these two the stored value is the real key rather than the placeholder text, so
        // comparing them would fail.
        if (v != s("$RW_ID") && v != s("$RO_ID")) {
            // Compared as text because the database may return another numeric type than the one
            // in the case. Only field and table names go into the statement; the key values remain
            // parameters.
            EXPECT_EQ(conn.queryValue(s("SELECT %1 FROM %2 WHERE %3").arg(s(field), table, where), key).toString(), v.toString());
        }
    }

    // The row belongs where the dataset shows it: it is found again after a re-open.
    const QVariant firstKey = ds.value(ds.declaration().keyFieldNames.first());
    ds.refresh();
    ds.fetchAll();
    ASSERT_TRUE(ds.locate(ds.declaration().keyFieldNames.first(), {firstKey}));
    // The cases for details of RubRubers set no RO_ID, so a correct value here shows that the
    // dataset took it from its master.
    if (ds.master() && ds.master()->name() == u"RubRubers") {
        EXPECT_EQ(ds.text(s("RO_ID")), personRo) << "the person's chamber completes the key";
    }

    ds.edit();
    ds.setValue(s(c.changed), c.newValue);
    ds.post();
    EXPECT_EQ(ds.value(s(c.changed)).toString(), c.newValue.toString());
    EXPECT_EQ(conn.queryValue(s("SELECT %1 FROM %2 WHERE %3").arg(s(c.changed), table, where), key).toString(),
              c.newValue.toString());

    ds.remove();
    EXPECT_EQ(conn.queryValue(count, key).toInt(), 0);
}

const QVariant RW = s("$RW_ID"), RO = s("$RO_ID");

// The texts are chosen to be awkward: "O'Neill" and "x' or '1'='1" break a statement that pastes
// values in, and Polish letters show a wrong character set. The dataset name becomes the test
// name, so a dataset can appear only once.
INSTANTIATE_TEST_SUITE_P(
    EveryWritableDataset, RubWriteTest,
    ::testing::Values(
        WriteCase{"RubRubers", {{"NAZWISKO", s("Żółkiewski")}, {"IMIONA", s("Łukasz")}, {"PESEL", s("80010112345")}, {"TERYT", s("1412052")}}, "NAZWISKO", s("O'Neill")},
        WriteCase{"RubDadr", {{"DMIASTO", s("Łódź")}, {"DKOD", s("90-001")}}, "DULICA", s("Piotrkowska")},
        WriteCase{"RubKadr", {{"KMIASTO", s("Gdańsk")}, {"KEMAIL", s("a@b.pl")}}, "KULICA", s("Długa")},
        WriteCase{"RubUpraw", {{"RW_ID", RW}, {"RO_ID", RO}, {"NRDEC", s("GP-7/01")}, {"PANSTWO_ID", 1}}, "NRKANC", s("x' or '1'='1")},
        WriteCase{"RubOsobaUpraw", {{"NRDEC", s("ŚL-3/99")}, {"POZREJ", 12}}, "UWAGI", s("uwaga")},
        WriteCase{"RubUprawPodstawa", {{"ID_AKT", 1}}, "ID_AKT", 2},
        WriteCase{"RubKary", {{"RW_ID", RW}, {"RO_ID", RO}, {"DOTYCZY", s("kierownik budowy")}}, "NRDEC", s("K-9/10")},
        WriteCase{"RubOsobaKary", {}, "DOTYCZY", s("projektant"), false},
        WriteCase{"RubKaryPodstawa", {{"ID_AKT", 3}}, "ID_AKT", 1},
        WriteCase{"RubMedia", {{"RW_ID", RW}, {"RO_ID", RO}, {"X", 2480}, {"Y", 3508}}, "UWAGI", s("skan decyzji")},
        WriteCase{"RubOsobaMedia", {{"ROZMIAR", 1024}, {"UWAGI", s("strona 1")}}, "UWAGI", s("strona 2")},
        WriteCase{"DtAktyPrawneQuery", {{"TEXT_SHORT", s("Ustawa o samorządach zawodowych")}, {"TYP", 2}}, "TEXT", s("pełny tekst")},
        WriteCase{"DtRubAktySpec", {{"ID_SPEC", 2}}, "ID_SPEC", 3},
        WriteCase{"DtRubAktySpecSpja", {{"ID_SPEC", 3}, {"ID_SPJA", 1}}, "ID_SPJA", 2},
        WriteCase{"DtRubAktySKWZ", {{"ID_SPEC", 1}, {"ID_KIER", 2}, {"ID_WYKSZT", 1}, {"ID_ZAKR", 1}}, "ID_ZAKR", 2},
        WriteCase{"DtRubAktyKara", {{"ID_KARA_RODZAJ", 1}}, "ID_KARA_RODZAJ", 3},
        WriteCase{"RubZdefListy", {{"NAZWA", s("Rzeczoznawcy 2024")}, {"USERNAME", s("anna")}}, "OPIS", s("lista robocza")}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.dataset); });

// --- scans

TEST_F(RubModuleTest, TwoUsersStartingNewScansGetDistinctIdsAndTheRowsKeepThem)
{
    Connection other;
    connect(other, databaseName);
    // The second module gets an empty lookup function, so it has no local dictionaries. The test
    // reads only ids and keys through it.
    data::TdmRub second(other, {});
    Dataset* scans[] = {&openPositioned(s("RubOsobaMedia")), nullptr};
    second.RubRubers->open();
    // openPositioned works on the fixture's module alone, so the second user's master is placed by
    // hand on the same person before its scans open.
    ASSERT_TRUE(second.RubRubers->locate(s("RW_ID"), {personId}));
    second.RubOsobaMedia->open();
    scans[1] = second.RubOsobaMedia;

    std::set<qint64> ids;
    // A row started and abandoned does not hand its number to the next one.
    scans[0]->append();
    // The number is already known after append, before anything is posted.
    const qint64 abandoned = scans[0]->integer(s("ID"));
    scans[0]->cancel();
    // Both rows are started before either is posted. Numbers computed from the highest stored ID
    // would come out equal here, since neither user could see the other's row.
    for (Dataset* ds : scans) {
        ds->append();
        ids.insert(ds->integer(s("ID")));
    }
    ASSERT_EQ(ids.size(), 2u) << "both users were given the same scan id";
    EXPECT_FALSE(ids.count(abandoned));
    for (Dataset* ds : scans) {
        ds->setValue(s("UWAGI"), s("skan"));
        ds->post();
    }
    for (qint64 id : ids)
        EXPECT_EQ(value("SELECT COUNT(*) FROM RUB_MEDIA WHERE ID = :ID AND RW_ID = :RW", {{s("ID"), id}, {s("RW"), personId}}).toInt(), 1);

    // A document added through the register's full list takes its number from the same generator.
    rub->RubMedia->open();
    rub->RubMedia->append();
    // The full list has no person to take the key from, so both halves are set by hand.
    rub->RubMedia->setValue(s("RW_ID"), personId);
    rub->RubMedia->setValue(s("RO_ID"), personRo);
    rub->RubMedia->post();
    EXPECT_FALSE(ids.count(rub->RubMedia->integer(s("ID"))));
    // The generator only moves forward, so the new number has to exceed the largest one handed out
    // to the two users.
    EXPECT_GT(rub->RubMedia->integer(s("ID")), *ids.rbegin());
}

// --- administrative division

TEST_F(RubModuleTest, TerytCascadeBindsCodesAndKeepsQuotesInNames)
{
    // The codes nest by prefix: 99, then 9901 and 9902, then 9901011. Each name that the cascade
    // picks contains a quote, so it must pass unharmed both as a stored value and as a search
    // value.
    conn.exec(s("INSERT INTO DT_TERYT_WOJEWODZTWA VALUES ('99', :N)"), {{s("N"), s("WOJ. O'BRIEN")}});
    conn.exec(s("INSERT INTO DT_TERYT_POWIATY VALUES ('9901', :N)"), {{s("N"), s("powiat d'Arc")}});
    conn.exec(s("INSERT INTO DT_TERYT_POWIATY VALUES ('9902', 'powiat drugi')"));
    conn.exec(s("INSERT INTO DT_TERYT_GMINY VALUES ('9901011', :N, 'gmina wiejska')"), {{s("N"), s("Gmina 'Stara' Wieś")}});
    conn.exec(s("INSERT INTO DT_TERYT_MIEJSCOWOSCI VALUES ('9901011', :N)"), {{s("N"), s("Wólka x' or '1'='1")}});

    rub->RubTerytWoj->open();
    ASSERT_TRUE(rub->RubTerytWoj->locate(s("NAZWA"), {s("WOJ. O'BRIEN")}));
    // "99" becomes "99%" and matches both 9901 and 9902; one level down "9901%" matches the single
    // code 9901011. The last level compares the full code, so nothing is appended there.
    rub->RubTerytPow->setParam(s("D"), rub->RubTerytWoj->text(s("KOD")) + u'%');
    rub->RubTerytPow->open();
    rub->RubTerytPow->fetchAll();
    ASSERT_EQ(rub->RubTerytPow->rowCount(), 2);
    ASSERT_TRUE(rub->RubTerytPow->locate(s("NAZWA"), {s("powiat d'Arc")}));
    rub->RubTerytGmi->setParam(s("D"), rub->RubTerytPow->text(s("KOD")) + u'%');
    rub->RubTerytGmi->open();
    ASSERT_EQ(rub->RubTerytGmi->rowCount(), 1);
    EXPECT_EQ(rub->RubTerytGmi->text(s("NAZWA")), s("Gmina 'Stara' Wieś"));
    rub->RubTerytMiej->setParam(s("D"), rub->RubTerytGmi->text(s("KOD")));
    rub->RubTerytMiej->open();
    ASSERT_EQ(rub->RubTerytMiej->rowCount(), 1);
    EXPECT_EQ(rub->RubTerytMiej->text(s("NAZWA")), s("Wólka x' or '1'='1"));

    // A code with a quote is a value like any other: it matches nothing and breaks nothing.
    // (Firebird takes a parameter's length from the column it is compared with.)
    for (Dataset* ds : {rub->RubTerytPow, rub->RubTerytGmi, rub->RubTerytMiej}) {
        // "9901'11" has seven characters, like the real code 9901011, and so fits the column it is
        // compared with.
        ds->setParam(s("D"), ds == rub->RubTerytMiej ? s("9901'11") : s("9'%"));
        ds->refresh();
        EXPECT_TRUE(ds->isEmpty()) << ds->name().toStdString();
    }
    // The count includes the row inserted above and shows that the odd codes removed nothing.
    EXPECT_EQ(value("SELECT COUNT(*) FROM DT_TERYT_GMINY").toInt(), 6);
}

// --- write guard

TEST_F(RubModuleTest, ClosedGuardRefusesPostsOfTheGuardedDatasetsOnly)
{
    // Zero closes the switch. The posts of the guarded datasets must then fail, although the rows
    // themselves are filled in properly.
    conn.exec(s("UPDATE USE_MODIFIED SET SWITCHER = 0"));
    struct Case {
        const char* dataset;
        const char* field;
        QVariant value;
    };
    const Case guarded[] = {
        {"RubRubers", "NAZWISKO", s("Nowak")}, {"RubDadr", "DMIASTO", s("Kraków")},
        {"RubKadr", "KMIASTO", s("Kraków")},   {"RubUpraw", "RW_ID", personId},
        {"RubKary", "RW_ID", personId},        {"RubMedia", "RW_ID", personId},
    };
    for (const Case& c : guarded) {
        SCOPED_TRACE(c.dataset);
        Dataset& ds = openPositioned(s(c.dataset));
        const QString count = s("SELECT COUNT(*) FROM ") + ds.declaration().tableName;
        // Taken before the append, so the comparison after the refusal shows that no row reached
        // the table.
        const int before = conn.queryValue(count).toInt();
        ds.append();
        ds.setValue(s(c.field), c.value);
        ds.setValue(s("RO_ID"), personRo);
        EXPECT_THROW(ds.post(), app::ExSynchroDB);
        EXPECT_EQ(ds.state(), Dataset::State::Insert) << "the typed row stays for another try";
        EXPECT_EQ(conn.queryValue(count).toInt(), before);
        // The refused row is still being inserted and has to be dropped before a later case opens
        // or moves the same dataset.
        ds.cancel();
    }
    // The person's own lists are not guarded.
    Dataset& own = openPositioned(s("RubOsobaUpraw"));
    own.append();
    own.setValue(s("NRDEC"), s("bez blokady"));
    EXPECT_NO_THROW(own.post());

    // An edit is refused as well, and the stored row stays as it was.
    ASSERT_TRUE(rub->RubRubers->locate(s("RW_ID"), {personId}));
    rub->RubRubers->edit();
    rub->RubRubers->setValue(s("NAZWISKO"), s("Zmieniony"));
    EXPECT_THROW(rub->RubRubers->post(), app::ExSynchroDB);
    EXPECT_EQ(value("SELECT NAZWISKO FROM RUB_RUBERS WHERE RW_ID = :RW", {{s("RW"), personId}}).toString(), s("Kowalski"));

    // Open again, the waiting edit goes through.
    conn.exec(s("UPDATE USE_MODIFIED SET SWITCHER = 1"));
    // Nothing is typed again: the edit refused above is still pending, and the same post succeeds
    // once the switch is back at 1.
    rub->RubRubers->post();
    EXPECT_EQ(value("SELECT NAZWISKO FROM RUB_RUBERS WHERE RW_ID = :RW", {{s("RW"), personId}}).toString(), s("Zmieniony"));
}

// A switch without its row, or an empty one, refuses as a closed switch does.
TEST_F(RubModuleTest, MissingOrEmptySwitchRefusesTheGuardedPosts)
{
    const char* const setUps[] = {"DELETE FROM USE_MODIFIED", "UPDATE USE_MODIFIED SET SWITCHER = NULL"};
    // The column forbids null, so the second set-up could not run without this change.
    conn.exec(s("ALTER TABLE USE_MODIFIED ALTER SWITCHER DROP NOT NULL"));
    openPositioned(s("RubRubers"));
    for (const char* setUp : setUps) {
        SCOPED_TRACE(setUp);
        // Each round starts from exactly one open switch and then applies its own set-up, so a
        // refusal is caused by that set-up and not by what the round before left behind.
        conn.exec(s("DELETE FROM USE_MODIFIED"));
        conn.exec(s("INSERT INTO USE_MODIFIED (SWITCHER) VALUES (1)"));
        conn.exec(s(setUp));
        ASSERT_TRUE(rub->RubRubers->locate(s("RW_ID"), {personId}));
        rub->RubRubers->edit();
        rub->RubRubers->setValue(s("NAZWISKO"), s("Zmieniony"));
        EXPECT_THROW(rub->RubRubers->post(), app::ExSynchroDB);
        // Ends the refused edit so that the next round can locate the person and start a new one.
        rub->RubRubers->cancel();
        EXPECT_EQ(value("SELECT NAZWISKO FROM RUB_RUBERS WHERE RW_ID = :RW", {{s("RW"), personId}}).toString(), s("Kowalski"));
    }
}

TEST_F(RubModuleTest, GuardRefusalInsideMultiRowWriteLeavesNothingOfIt)
{
    // Opening the address this way also opens and places its master, so the person dataset is
    // ready for the append below.
    Dataset& address = openPositioned(s("RubDadr"));
    Dataset& person = *rub->RubRubers;
    platform::Transaction& tx = conn.transaction(s("ibTransInsert"));
    const int persons = value("SELECT COUNT(*) FROM RUB_RUBERS").toInt();
    try {
        // Both datasets post inside this unit, and nothing is final until commit. When the address
        // post throws, the unit is destroyed before the handler runs, and the person already
        // posted must disappear with it.
        platform::MultiRowWrite unit(tx, {&person, &address});
        person.append();
        person.setValue(s("NAZWISKO"), s("Wiśniewski"));
        person.post();
        // The switch is read in the transaction that writes, so it sees this unit's own change.
        tx.exec(s("UPDATE USE_MODIFIED SET SWITCHER = 0"));
        address.append();
        address.setValue(s("DMIASTO"), s("Kraków"));
        address.post();
        unit.commit();
        FAIL() << "the address was posted with the switch closed";
    } catch (const app::ExSynchroDB&) {
    }
    // The checks cover each trace the unit could leave: an open transaction, the posted person,
    // the address, the closed switch and a dataset still in insert state. The switch reads 1 again
    // because it was changed in the same transaction.
    EXPECT_FALSE(tx.inTransaction());
    EXPECT_EQ(value("SELECT COUNT(*) FROM RUB_RUBERS").toInt(), persons);
    EXPECT_EQ(value("SELECT COUNT(*) FROM RUB_DADR").toInt(), 0);
    EXPECT_EQ(value("SELECT SWITCHER FROM USE_MODIFIED").toInt(), 1);
    EXPECT_EQ(person.state(), Dataset::State::Browse);
}

} // namespace
