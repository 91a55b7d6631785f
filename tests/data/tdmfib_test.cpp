// The local data module on a real database made from db/local/: every dataset opens, every
// writable one writes, re-reads and deletes a row, keys come back from the database, the write
// guard refuses writes while the switch is off, errors land in error_db.log, and the display rules
// and calculated fields work on real rows.
#include "app/Settings.h"
#include "data/TdmFib.h"
#include "platform/DbError.h"
#include "platform/ErrorLog.h"
#include "platform/Money.h"
#include "platform/TextCodec.h"
#include "platform/ScriptedUiService.h"
#include "tests/data/FibTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using data::TdmFib;
using platform::Dataset;

namespace {

using namespace Qt::StringLiterals;

class TdmFibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_ = std::make_unique<platform::ScopedUiService>(script_);
        QDir::setCurrent(testsupport::tempDir());
        QFile::remove(platform::errorlog::filePath());
        dm_.Connect(testsupport::freshLocalDatabase(u"fib"_s), fibtest::localParams());
    }

    // A member inserted through IBTWorkers, current afterwards.
    qint64 addMember(const QString& surname = u"Kowalski"_s, const QString& firstName = u"Jan"_s)
    {
        Dataset& w = dm_[u"IBTWorkers"_s];
        if (!w.isActive())
            w.open();
        w.append();
        w.setValue(u"NAZWISKO"_s, surname);
        w.setValue(u"IMIONA"_s, firstName);
        w.setValue(u"PESEL"_s, u"80010112345"_s);
        w.setValue(u"NR_IDENT"_s, u"MAP/BO/1234/01"_s);
        w.setValue(u"SHORT_NR"_s, u"123401"_s);
        w.setValue(u"STAN"_s, 1);
        w.setValue(u"KONTO_OK"_s, u"12345678901234567890123456"_s);
        w.post();
        return w.integer(u"WRK_ID"_s);
    }

    QVariant scalar(const QString& sql) { return dm_.ibdGalmo.transaction(u"ibTransInsert"_s).queryValue(sql); }

    platform::ScriptedUiService script_;
    std::unique_ptr<platform::ScopedUiService> ui_;
    TdmFib dm_;
};

// The options of the catalogue that callers cannot see by opening a dataset.
TEST_F(TdmFibTest, CatalogueOptions)
{
    const QStringList quiet{
        u"IBTLogs"_s, u"IBTSkladkiNARV"_s, u"IBTSkladkiRELV"_s, u"IBTSkladkiWpisowe"_s, u"IBTSkladkiUbezp"_s,
        u"IBTGlobalParams"_s, u"IBTLocalLimits"_s, u"IBTTasks"_s, u"IBTHistory"_s, u"IBTWorkersPrint"_s,
        u"IBTUbezpNowe"_s, u"IBTUsers"_s, u"IBTRoles"_s, u"IBTSaldo"_s, u"IBTSaldoNarv"_s, u"IBTNumHist"_s,
        u"IBTZdefListy"_s, u"IBTZdefListyOp"_s, u"IBTListyWys"_s, u"IBTListyWysDane"_s, u"IBTListMembers"_s,
        u"IBTDataZasw"_s, u"IBTNrZasw"_s, u"IBTNrCert"_s, u"IBTNrKP"_s, u"IBTNrKPWplaty"_s, u"IBTBuforyWplat"_s,
        u"IBTBankLocalLimits"_s, u"IBTPrzekLocalLimits"_s, u"UseModified"_s, u"IBTDebts"_s, u"IBTPeselWrk"_s,
        u"DT_CZAS"_s, u"DT_FUNKCJE"_s, u"DT_OBWOD"_s, u"FbSD"_s, u"FbSDNarv"_s};
    const QStringList dropping{
        u"IBTDAdr"_s, u"IBTKAdr"_s, u"IBTPAdr"_s, u"IBTCAdr"_s, u"IBTUprawnienia"_s, u"IBTWplaty"_s,
        u"IBTWplatyBufory"_s, u"IBTUbezp"_s, u"IBTZawiesz"_s, u"IBTZapomogi"_s, u"IBTRaportKasowy"_s, u"DT_SZKOL"_s,
        u"IBTSzkol"_s, u"IBTWplBank"_s, u"IBTBankWrkW"_s, u"IBTBankWpl"_s, u"IBTWplWyciagi"_s, u"IBTPrzekWrkW"_s,
        u"IBTPrzekWpl"_s, u"IBTKoresp"_s, u"IBTZasw"_s, u"IBTCzas"_s, u"DT_CZAS_RODZAJ"_s, u"IBTZawod"_s,
        u"IBTJezyki"_s, u"IBTFunkcje"_s, u"IBTPortalInfo"_s, u"IBTDeffieldsValues"_s};
    for (const QString& name : dm_.datasetNames()) {
        const platform::DatasetDecl& d = dm_[name].declaration();
        EXPECT_EQ(d.changesCursor, !quiet.contains(name)) << name.toStdString();
        EXPECT_EQ(d.dropsVanishedRows, dropping.contains(name)) << name.toStdString();
        EXPECT_EQ(d.emptyTextAsNull, name != u"IBTWorkers" && name != u"IBTPAdr") << name.toStdString();
    }
    const QStringList sorting{
        u"IBTWorkers"_s, u"IBTWplaty"_s, u"IBTWplatyBufory"_s, u"IBTWplBank"_s, u"IBTUprawnienia"_s, u"IBTUbezp"_s,
        u"IBTZawiesz"_s, u"IBTKoresp"_s, u"IBTSzkol"_s, u"IBTZasw"_s, u"IBTCzas"_s, u"IBTZapomogi"_s, u"IBTFunkcje"_s,
        u"IBTDeffieldsValues"_s, u"IBTPortalInfo"_s, u"DT_SZKOL"_s};
    // The payments of the bank and transfer windows and the letters are re-read after a post: the
    // database fills the owner (DOSTEP) of a new row, and an edit right after the insert finds the
    // row only by what it holds.
    const QStringList notReread{
        u"IBTWorkers"_s, u"IBTDAdr"_s, u"IBTKAdr"_s, u"IBTPAdr"_s, u"IBTCAdr"_s, u"IBTWplaty"_s, u"IBTWplatyBufory"_s,
        u"IBTUprawnienia"_s, u"IBTSzkol"_s, u"IBTZasw"_s, u"IBTCzas"_s, u"IBTZawod"_s, u"IBTJezyki"_s,
        u"IBTFunkcje"_s, u"IBTDeffieldsValues"_s, u"IBTPortalInfo"_s, u"DT_SZKOL"_s,
        u"IBTPrzenosiny"_s}; // insert-only: nothing reads a transfer back
    const QStringList refreshing{
        u"IBTLocalLimits"_s, u"IBTNumHist"_s, u"IBTWplaty"_s, u"IBTSaldo"_s, u"IBTSaldoNarv"_s, u"FbSD"_s,
        u"FbSDNarv"_s, u"IBTWplatyBufory"_s, u"IBTBankWpl"_s, u"IBTBankLocalLimits"_s, u"IBTPrzekWpl"_s,
        u"IBTPrzekSaldo"_s, u"IBTPrzekSaldoNarv"_s, u"IBTPrzekLocalLimits"_s, u"IBTUbezp"_s, u"IBTZawiesz"_s,
        u"IBTZapomogi"_s, u"IBTListMembers"_s};
    const QStringList waiting{
        u"IBTDAdr"_s, u"IBTKAdr"_s, u"IBTPAdr"_s, u"IBTCAdr"_s, u"IBTNumHist"_s, u"IBTHistory"_s, u"IBTWplaty"_s,
        u"IBTSaldo"_s, u"IBTSaldoNarv"_s, u"FbSD"_s, u"FbSDNarv"_s, u"IBTDebts"_s, u"IBTWplatyBufory"_s,
        u"IBTBankSaldo"_s, u"IBTBankSaldoNarv"_s, u"IBTBankLocalLimits"_s, u"IBTPrzekLocalLimits"_s,
        u"IBTUprawnienia"_s, u"IBTUbezp"_s, u"IBTZawiesz"_s, u"IBTKoresp"_s, u"IBTSzkol"_s, u"IBTZasw"_s,
        u"IBTDataZasw"_s, u"IBTCzas"_s, u"IBTZawod"_s, u"IBTJezyki"_s, u"IBTZapomogi"_s, u"IBTFunkcje"_s,
        u"IBTDeffieldsValues"_s, u"IBTPortalInfo"_s, u"IBTListMembers"_s};
    for (const QString& name : dm_.datasetNames()) {
        const platform::DatasetDecl& d = dm_[name].declaration();
        EXPECT_EQ(d.keepsSortOrder, sorting.contains(name)) << name.toStdString();
        EXPECT_EQ(d.refreshesMasterRow, refreshing.contains(name)) << name.toStdString();
        EXPECT_EQ(d.waits, waiting.contains(name)) << name.toStdString();
        if (!d.tableName.isEmpty() && !d.keyFieldNames.isEmpty()) {
            EXPECT_EQ(d.rereadAfterPostRow, !notReread.contains(name)) << name.toStdString();
        }
    }
    for (const char* dt : {"DT_STAN", "DT_PANSTWO", "DT_SYSTEM", "DEFFIELDS", "RolesPrivs", "DT_PRIVS"})
        EXPECT_EQ(dm_[QString::fromLatin1(dt)].declaration().transactionName, u"ibTransDT"_s) << dt;
    EXPECT_EQ(dm_[u"ibqReport"_s].declaration().transactionName, u"ibTransXLS"_s);
    EXPECT_EQ(dm_[u"IBTWplaty"_s].declaration().updateTransactionName, u"ibTransInsert"_s);
    EXPECT_FALSE(dm_[u"DT_IZBY"_s].declaration().fetchAllRows);
    EXPECT_TRUE(dm_[u"DT_TYTUL"_s].declaration().fetchAllRows);
}

// The member list shows the group of LOCALLIMITS but writes the member's own: an edit is not taken
// for another user's change when the two differ.
TEST_F(TdmFibTest, MemberEditWhileItsListedGroupDiffers)
{
    const qint64 id = addMember();
    dm_.ibTransInsert().exec(u"UPDATE LOCALLIMITS SET GRUPA = 'G2' WHERE WRK_ID = :W"_s, {{u"W"_s, id}});
    Dataset& w = dm_[u"IBTWorkers"_s];
    w.refresh();
    ASSERT_EQ(w.text(u"GRUPA"_s), u"G2"_s);
    w.edit();
    w.setValue(u"UWAGI"_s, u"po zmianie"_s);
    EXPECT_NO_THROW(w.post());
    EXPECT_EQ(scalar(u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = %1"_s.arg(id)).toString(), u"po zmianie"_s);
}

// An empty text is stored as an empty string in the member and workplace datasets, as NULL elsewhere.
TEST_F(TdmFibTest, EmptyTextsAreStoredByDataset)
{
    const qint64 id = addMember();
    Dataset& w = dm_[u"IBTWorkers"_s];
    w.edit();
    w.setValue(u"UWAGI"_s, QString(u""_s));
    w.post();
    for (const QString& name : {u"IBTPAdr"_s, u"IBTKAdr"_s}) {
        Dataset& adr = dm_[name];
        adr.open();
        adr.flushPendingReread();
        adr.append();
        adr.setValue(u"ULICA"_s, QString(u""_s));
        adr.post();
    }
    const auto isNull = [&](const QString& sql) { return scalar(sql.arg(id)).isNull(); };
    EXPECT_FALSE(isNull(u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = %1"_s));
    EXPECT_EQ(scalar(u"SELECT '[' || UWAGI || ']' FROM WORKERS WHERE WRK_ID = %1"_s.arg(id)).toString(), u"[]"_s);
    EXPECT_FALSE(isNull(u"SELECT ULICA FROM PADR WHERE WRK_ID = %1"_s));
    EXPECT_TRUE(isNull(u"SELECT ULICA FROM KADR WHERE WRK_ID = %1"_s));
}

TEST_F(TdmFibTest, EveryDatasetOpensOnTheSchema)
{
    addMember();
    const QStringList names = dm_.datasetNames();
    EXPECT_GE(names.size(), 100);
    for (const QString& name : names) {
        Dataset& ds = dm_[name];
        try {
            if (!ds.isActive())
                ds.open();
            ds.flushPendingReread();
        } catch (const std::exception& e) {
            ADD_FAILURE() << name.toStdString() << ": " << e.what();
        }
        EXPECT_TRUE(ds.isActive()) << name.toStdString();
    }
    // The data sources reach their datasets.
    EXPECT_EQ(&dm_[u"dsWorkers"_s], &dm_[u"IBTWorkers"_s]);
    EXPECT_EQ(&dm_[u"dsdtStan"_s], &dm_[u"DT_STAN"_s]);
    EXPECT_EQ(&dm_[u"dsPrzekWkrW"_s], &dm_[u"IBTPrzekWrkW"_s]);
    EXPECT_EQ(&dm_[u"dsNrKPWplaty"_s], &dm_[u"IBTNrKP"_s]);
    EXPECT_EQ(&dm_[u"dsDtPanstwo1"_s], &dm_[u"DT_PANSTWO"_s]);
    for (const QString& report : TdmFib::ReportDatasetNames())
        EXPECT_NE(dm_.findDataset(report), nullptr) << report.toStdString();
    EXPECT_EQ(dm_[u"DT_SYSTEM"_s].rowCount(), 1);
    EXPECT_GT(dm_[u"DT_STAN"_s].rowCount(), 5);
}

// One writable dataset: the values a new row gets, and the field changed by the edit.
struct WriteCase {
    const char* dataset;
    const char* mode; // "IUD" a whole cycle, "U" an edit of a row that exists, "I" an insert only
    std::vector<std::pair<const char*, QVariant>> values;
    const char* editField;
    QVariant editValue;
};

// The current row's field holds the value as it was typed (amounts compared exactly).
bool holds(const Dataset& ds, const QString& field, const QVariant& expected)
{
    switch (ds.field(field).type) {
    case platform::FieldType::Money:
        return ds.money(field) == *platform::Money::parse(expected.toString());
    case platform::FieldType::Date:
    case platform::FieldType::Timestamp:
        return ds.value(field).toDate() == expected.toDate();
    case platform::FieldType::Text:
        return ds.text(field) == expected.toString();
    default:
        return ds.integer(field) == expected.toLongLong();
    }
}

class TdmFibWrites : public TdmFibTest {
protected:
    // What the details need: a member with an account, a training, a user-defined field, a payment
    // buffer holding a bank line of the member's account, a bank line and a transfer side.
    void prepare()
    {
        member_ = addMember();
        auto& tx = dm_.ibdGalmo.transaction(u"ibTransInsert"_s);
        tx.exec(u"INSERT INTO DT_SZKOL (ID, DATA, ORGANIZATOR, OPIS) VALUES (GEN_ID(ID_SZK, 1), '2024-03-01', 'Izba', 'BHP')"_s);
        tx.exec(u"INSERT INTO DEFFIELDS (NAME, F_TYPE, F_POSITION) VALUES ('Hobby', 1, 1)"_s);
        tx.exec(u"INSERT INTO BUFORY_WPLAT (NAZWA) VALUES ('Bufor A')"_s);
        tx.exec(u"INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ID_BUFOR) VALUES (GEN_ID(ID_WPL_BANK, 1), "
                "'2024-01-02', 'wpłata', '12345678901234567890123456', 100, (SELECT MAX(ID) FROM BUFORY_WPLAT))"_s);
        training_ = scalar(u"SELECT MAX(ID) FROM DT_SZKOL"_s).toLongLong();
        field_ = scalar(u"SELECT MAX(ID) FROM DEFFIELDS"_s).toLongLong();
        for (const char* name : {"IBTWplBank", "IBTPrzekWrkW", "IBTRoles", "IBTZdefListy"})
            dm_[QString::fromLatin1(name)].open();
        dm_[u"IBTWplBank"_s].locate(u"KONTO"_s, {u"12345678901234567890123456"_s});
        dm_[u"IBTPrzekWrkW"_s].locate(u"WRK_ID"_s, {member_});
    }

    void open(Dataset& ds) { fibtest::openWithMasters(ds); }

    // Locates the row by its key (or by the edited field when the dataset has none).
    bool find(Dataset& ds, const QStringList& keys, const QVariantList& keyValues)
    {
        ds.refresh();
        ds.flushPendingReread();
        ds.fetchAll();
        return ds.locate(keys.join(u';'), keyValues);
    }

    qint64 member_ = 0, training_ = 0, field_ = 0;
};

TEST_F(TdmFibWrites, EveryWritableDatasetWritesRereadsAndDeletes)
{
    prepare();
    const QVariant day = QDate(2024, 5, 6);
    const std::vector<WriteCase> cases = {
        {"IBTWorkers", "IUD", {{"NAZWISKO", u"Ścibor"_s}, {"GRUPA", u"G1"_s}, {"DATAURODZENIA", day}}, "UWAGI", u"nowy"_s},
        {"IBTDAdr", "IUD", {{"MIEJSCOWOSC", u"Kraków"_s}, {"KOD", u"30-001"_s}}, "ULICA", u"Długa"_s},
        {"IBTKAdr", "IUD", {{"MIEJSCOWOSC", u"Łódź"_s}, {"EMAIL", u"a@b.pl"_s}}, "ULICA", u"Żółta"_s},
        {"IBTPAdr", "IUD", {{"NAZWA", u"Biuro"_s}}, "MIEJSCOWOSC", u"Gdańsk"_s},
        {"IBTCAdr", "IUD", {{"NAZWA", u"Dom"_s}}, "MIEJSCOWOSC", u"Opole"_s},
        {"IBTLocalLimits", "U", {}, "NOWPL", 1},
        {"IBTPrzenosiny", "I", {{"DST_IZBY", u"b"_s}}, "DST_IZBY", u"b"_s},
        {"IBTWplaty", "IUD", {{"DATAWPLATY", day}, {"KWOTA", u"150,25"_s}, {"RODZAJ", 2}}, "UWAGI", u"zwrot części"_s},
        {"IBTSaldo", "U", {}, "KWOTA", u"12,5"_s},
        {"IBTSaldoNarv", "U", {}, "KWOTA", u"-3"_s},
        {"IBTWplatyBufory", "U", {}, "OPIS", u"przeniesiona"_s},
        {"IBTBuforyWplat", "IUD", {{"NAZWA", u"Bufor B"_s}}, "NAZWA", u"Bufor C"_s},
        {"IBTWplBank", "IUD", {{"DATA", day}, {"KWOTA", u"10"_s}, {"KONTO", u"99"_s}}, "OPIS", u"opis"_s},
        {"IBTBankWpl", "IUD", {{"DATAWPLATY", day}, {"KWOTA", u"20"_s}, {"RODZAJ", 3}}, "UWAGI", u"bank"_s},
        {"IBTBankSaldo", "U", {}, "KWOTA", u"7"_s},
        {"IBTBankLocalLimits", "U", {}, "NOWPL", 1},
        {"IBTWplWyciagi", "IUD", {{"DATA", day}, {"FILENAME", u"a.txt"_s}}, "FILENAME", u"b.txt"_s},
        {"IBTPrzekWpl", "IUD", {{"DATAWPLATY", day}, {"KWOTA", u"30"_s}, {"RODZAJ", 7}}, "UWAGI", u"przeks."_s},
        {"IBTPrzekSaldo", "U", {}, "KWOTA", u"8"_s},
        {"IBTUprawnienia", "IUD", {{"NR", u"12/94"_s}, {"SPECJALNOSC", 1}, {"TYP", u"B"_s}}, "UWAGI", u"bez ograniczeń"_s},
        {"IBTUbezp", "IUD", {{"OKRES_OD", day}, {"RODZAJ", 1}}, "UWAGI", u"polisa"_s},
        {"IBTZawiesz", "IUD", {{"RODZAJ", 2}, {"DATA_OD", day}}, "UWAGI", u"na wniosek"_s},
        {"IBTKoresp", "IUD", {{"DATAWYSLANIA", day}, {"RODZAJ", 1}}, "OPIS", u"pismo"_s},
        {"IBTSzkol", "IUD", {{"ID", training_}, {"ZAPROSZONY", 1}}, "OBECNY", 1},
        {"IBTZasw", "IUD", {{"DATAWYDANIA", day}, {"NR", 5}}, "UWAGI", u"kopia"_s},
        {"IBTCzas", "IUD", {{"CZ_ID", 1}, {"DOSTEP", u"a"_s}}, "CZ_ID", 2},
        {"IBTZawod", "IUD", {{"ZAWOD", 1}}, "ZAWOD", 2},
        {"IBTJezyki", "IUD", {{"JEZYK", 1}, {"POZIOM", 2}}, "POZIOM", 3},
        {"IBTZapomogi", "IUD", {{"DATA_WYPLATY", day}, {"KWOTA_WYPLATY", u"500"_s}}, "UWAGI", u"zapomoga"_s},
        {"IBTFunkcje", "IUD", {{"ID_FUNKCJA", 1}}, "ID_FUNKCJA", 2},
        {"IBTDeffieldsValues", "IUD", {{"ID_FIELD", field_}, {"VAL_INT", 4}}, "VAL_TXT", u"brydż"_s},
        {"IBTPortalInfo", "IUD", {{"EMAIL", u"jan@example.pl"_s}}, "EMAIL", u"jan2@example.pl"_s},
        {"DT_SZKOL", "IUD", {{"DATA", day}, {"ORGANIZATOR", u"PZITB"_s}}, "OPIS", u"Kurs"_s},
        {"DT_CZAS", "IUD", {{"TYTUL", u"Inżynier"_s}, {"RODZAJ", 1}, {"DOSTEP", u"a"_s}}, "TYTUL", u"Inżynier Budownictwa"_s},
        {"IBTListyWys", "IUD", {{"NAZWA", u"Lista"_s}}, "UWAGI", u"marzec"_s},
        {"DT_FUNKCJE", "IUD", {{"ID", 99}, {"NAZWA", u"Skarbnik"_s}}, "NAZWA", u"Sekretarz"_s},
        {"DT_OBWOD", "IUD", {{"ID", 99}, {"NAZWA", u"Okręg X"_s}}, "NAZWA", u"Okręg Y"_s},
        {"DEFFIELDS", "IUD", {{"NAME", u"Pole"_s}, {"F_TYPE", 2}}, "F_POSITION", 3},
        {"DT_SYSTEM_CONFIG_BO", "U", {}, "E_MAIL_SMTP", u"smtp.example.pl"_s},
        {"IBTRoles", "IUD", {{"ROLE_ID", u"R_TEST"_s}, {"ROLE_NAME", u"Testowa"_s}}, "DANE_R", 1},
        {"RolesPrivs", "IUD", {{"PRIV", u"DANE_R"_s}}, "PRIV", u"DANE_E"_s},
        {"IBTZdefListy", "IUD", {{"NAZWA", u"Moja lista"_s}, {"USERNAME", u"SYSDBA"_s}}, "OPIS", u"opis"_s},
        {"IBTZdefListyOp", "IUD", {{"NAZWA", u"Z operacją"_s}, {"USERNAME", u"SYSDBA"_s}, {"OPERACJA", 1}}, "OPIS", u"op"_s},
        {"IBTNrZasw", "U", {}, "NR", 17},
        {"IBTNrCert", "U", {}, "NR", 18},
        {"IBTNrKP", "U", {}, "NR", 19},
        {"IBTNrKPWplaty", "I", {{"NR", 19}, {"ID_WPLATY", 1}}, "ID_WPLATY", 1},
    };
    for (const WriteCase& c : cases) {
        const QString name = QString::fromLatin1(c.dataset);
        SCOPED_TRACE(c.dataset);
        Dataset& ds = dm_[name];
        try {
            open(ds);
            const QString mode = QString::fromLatin1(c.mode);
            const QString editField = QString::fromLatin1(c.editField);
            QStringList keys = ds.declaration().keyFieldNames;
            if (mode == u"U") {
                ASSERT_GT(ds.rowCount(), 0) << "no row to edit";
                ds.edit();
                ds.setValue(editField, c.editValue);
                ds.post();
                QVariantList keyValues;
                for (const QString& k : keys)
                    keyValues << ds.value(k);
                if (keys.isEmpty() || keys.contains(editField)) {
                    keys = {editField};
                    keyValues = {ds.value(editField)};
                }
                ASSERT_TRUE(find(ds, keys, keyValues));
                EXPECT_TRUE(holds(ds, editField, c.editValue)) << "the edit was not stored";
                continue;
            }
            ds.append();
            for (const auto& [field, value] : c.values)
                ds.setValue(QString::fromLatin1(field), value);
            if (mode == u"I") {
                ds.post();
                ASSERT_TRUE(find(ds, {editField}, {c.editValue})) << "the new row was not stored";
                continue;
            }
            // The edited field starts empty, unless the row cannot be stored without it.
            bool given = false;
            for (const auto& [field, value] : c.values)
                given = given || editField == QString::fromLatin1(field);
            if (!given)
                ds.setValue(editField, QVariant());
            ds.post();
            // The key is known at once: the row can be changed and deleted right after its insert.
            QVariantList keyValues;
            for (const QString& k : keys) {
                EXPECT_FALSE(ds.isNull(k)) << "key " << k.toStdString() << " unknown after the insert";
                keyValues << ds.value(k);
            }
            ds.edit();
            ds.setValue(editField, c.editValue);
            ds.post();
            ASSERT_TRUE(find(ds, keys, keyValues)) << "the row is not there after the re-read";
            const Dataset::State state = ds.state();
            EXPECT_EQ(state, Dataset::State::Browse);
            EXPECT_TRUE(holds(ds, editField, c.editValue)) << "the edit was not stored";
            for (const auto& [field, value] : c.values) {
                const QString f = QString::fromLatin1(field);
                if (f != editField) {
                    EXPECT_TRUE(holds(ds, f, value)) << field;
                }
            }
            ds.remove();
            EXPECT_FALSE(find(ds, keys, keyValues)) << "the row is still there after the delete";
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

QString readLog()
{
    QFile f(platform::errorlog::filePath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return platform::textcodec::fromWindows1250(f.readAll());
}

// Keys the database assigns are learned with the insert, so the new row can be changed and deleted
// at once, and a row re-read after its post does not vanish.
TEST_F(TdmFibTest, RowsKeyedByTheDatabaseAreAddressableRightAfterTheirInsert)
{
    addMember();
    Dataset& aid = dm_[u"IBTZapomogi"_s];
    aid.open();
    aid.flushPendingReread();
    aid.append();
    aid.setValue(u"DATA_WYPLATY"_s, QDate(2024, 2, 1));
    aid.setValue(u"KWOTA_WYPLATY"_s, u"250"_s);
    aid.post();
    ASSERT_EQ(aid.rowCount(), 1) << "the new row vanished at its re-read";
    const qint64 id = aid.integer(u"ID"_s);
    EXPECT_GT(id, 0);
    aid.edit();
    aid.setValue(u"UWAGI"_s, u"zmiana"_s);
    aid.post();
    EXPECT_EQ(scalar(u"SELECT UWAGI FROM ZAPOMOGI WHERE ID = %1"_s.arg(id)).toString(), u"zmiana"_s);
    aid.remove();
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM ZAPOMOGI"_s).toInt(), 0);
}

// A letter of the national office may carry the same id as the regional letter just written: the
// re-read after the post shows the regional row, and editing it again is no conflict.
TEST_F(TdmFibTest, ARegionalLetterRereadsItselfNotANationalLetterOfTheSameId)
{
    const qint64 member = addMember();
    const qint64 nextId = scalar(u"SELECT GEN_ID(ID_KOR, 0) + 1 FROM RDB$DATABASE"_s).toLongLong();
    dm_.ibdGalmo.transaction(u"ibTransInsert"_s)
        .exec(u"INSERT INTO KORESP_NARV (ID, WRK_ID, RODZAJ, OPIS) VALUES (%1, %2, 1, 'krajowa')"_s.arg(nextId).arg(member));
    dm_.ibdGalmo.transaction(u"ibTransInsert"_s).commit();
    Dataset& letters = dm_[u"IBTKoresp"_s];
    letters.open();
    letters.flushPendingReread();
    letters.append();
    letters.setValue(u"RODZAJ"_s, 1);
    letters.setValue(u"OPIS"_s, u"okręgowa"_s);
    letters.post();
    ASSERT_EQ(letters.integer(u"ID"_s), nextId);
    EXPECT_EQ(letters.text(u"OPIS"_s), u"okręgowa"_s);
    EXPECT_NE(letters.text(u"DOSTEP"_s), u"x"_s);
    letters.edit();
    letters.setValue(u"OPIS"_s, u"okręgowa 2"_s);
    EXPECT_NO_THROW(letters.post());
    EXPECT_EQ(scalar(u"SELECT OPIS FROM KORESP WHERE ID = %1"_s.arg(nextId)).toString(), u"okręgowa 2"_s);
    EXPECT_EQ(scalar(u"SELECT OPIS FROM KORESP_NARV WHERE ID = %1"_s.arg(nextId)).toString(), u"krajowa"_s);
}

// The one-row counters: an update or delete that meets no row (another office moved the counter on,
// or emptied the table) is an error the caller sees, and nothing is written.
TEST_F(TdmFibTest, CounterWritesThatMeetNoRowAreErrors)
{
    for (const QString& name : {u"IBTNrZasw"_s, u"IBTNrCert"_s, u"IBTNrKP"_s}) {
        SCOPED_TRACE(name.toStdString());
        Dataset& counter = dm_[name];
        counter.open();
        ASSERT_EQ(counter.integer(u"NR"_s), 0);
        const QString table = counter.declaration().tableName;
        dm_.ibTransInsert().exec(u"UPDATE %1 SET NR = 5"_s.arg(table));
        counter.edit();
        counter.setValue(u"NR"_s, 1);
        EXPECT_THROW(counter.post(), platform::DbConflict);
        EXPECT_EQ(counter.state(), Dataset::State::Edit);
        EXPECT_EQ(scalar(u"SELECT NR FROM %1"_s.arg(table)).toInt(), 5);
        counter.cancel();
        if (counter.declaration().canDelete) {
            dm_.ibTransInsert().exec(u"DELETE FROM %1"_s.arg(table));
            EXPECT_THROW(counter.remove(), platform::DbConflict);
        }
    }
    // With the row there, a delete empties the table and an insert fills it again.
    Dataset& zasw = dm_[u"IBTNrZasw"_s];
    dm_.ibTransInsert().exec(u"INSERT INTO NR_ZASW (NR) VALUES (7)"_s);
    zasw.refresh();
    zasw.remove();
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM NR_ZASW"_s).toInt(), 0);
    zasw.append();
    zasw.setValue(u"NR"_s, 8);
    zasw.post();
    EXPECT_EQ(scalar(u"SELECT NR FROM NR_ZASW"_s).toInt(), 8);
}

TEST_F(TdmFibTest, ChamberShortNamesComeFromTheDictionary)
{
    EXPECT_EQ(dm_.IzbaSkrot(u"a"_s), QString()) << "nothing before the dictionary opens";
    dm_[u"DT_IZBY"_s].open();
    EXPECT_EQ(dm_.IzbaSkrot(u"a"_s), u"QEV"_s);
    EXPECT_EQ(dm_.IzbaSkrot(u"x"_s), u"NARV"_s);
    EXPECT_EQ(dm_.IzbaSkrot(u"z"_s), QString()) << "an unknown chamber has no name, not the previous one's";
    EXPECT_EQ(dm_.IzbaSkrot(QString()), QString());
}

// The change log grows without end: it opens newest first with one packet of rows and reads on as
// the grid scrolls.
TEST_F(TdmFibTest, ChangeLogOpensNewestFirstAPacketAtATime)
{
    dm_.ibTransInsert().exec(u"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 1000) DO BEGIN "
                             "INSERT INTO LOGS (TABLE_NAME, USER_NAME, WRK_ID, OPERATION, DOSTEP) VALUES "
                             "('WORKERS', 'SYSDBA', :I, 'U', 'a'); I = I + 1; END END"_s);
    const qint64 newest = scalar(u"SELECT MAX(ID) FROM LOGS"_s).toLongLong();
    const int total = scalar(u"SELECT COUNT(*) FROM LOGS"_s).toInt();
    Dataset& logs = dm_[u"IBTLogs"_s];
    logs.open();
    EXPECT_EQ(logs.integer(u"ID"_s), newest);
    EXPECT_LT(logs.rowCount(), 200);
    EXPECT_TRUE(logs.canFetchMore());
    logs.fetchMore();
    EXPECT_GT(logs.rowCount(), 100);
    logs.fetchAll();
    EXPECT_EQ(logs.rowCount(), total);
    EXPECT_GT(logs.valueAt(0, logs.fieldIndex(u"ID"_s)).toLongLong(), logs.valueAt(1, logs.fieldIndex(u"ID"_s)).toLongLong());
}

// A name outside the database's character set: a clear message, the row stays in insert with
// what was typed, nothing is stored.
TEST_F(TdmFibTest, EmojiInAMembersNameIsRefusedWithNothingStored)
{
    Dataset& w = dm_[u"IBTWorkers"_s];
    w.open();
    w.append();
    w.setValue(u"NAZWISKO"_s, u"Kowalski 😀"_s);
    w.setValue(u"IMIONA"_s, u"Łucja"_s);
    try {
        w.post();
        FAIL() << "the post was accepted";
    } catch (const platform::DbError& e) {
        EXPECT_TRUE(e.message().startsWith(u"Tekst zawiera znak „😀” (U+1F600) spoza polskiego zestawu znaków"_s));
    }
    EXPECT_EQ(w.state(), Dataset::State::Insert);
    EXPECT_EQ(w.text(u"NAZWISKO"_s), u"Kowalski 😀"_s);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM WORKERS"_s).toInt(), 0);
    // Polish letters are fine.
    w.setValue(u"NAZWISKO"_s, u"Żółkiewska-Gęślą"_s);
    w.post();
    EXPECT_EQ(scalar(u"SELECT NAZWISKO FROM WORKERS"_s).toString(), u"Żółkiewska-Gęślą"_s);
}

// A post the database refuses keeps the edit and the typed values; error_db.log holds the error in
// its three parts, and the next error replaces it.
TEST_F(TdmFibTest, RefusedPostKeepsTheEditAndLogsTheError)
{
    Dataset& functions = dm_[u"DT_FUNKCJE"_s];
    functions.open();
    functions.append();
    functions.setValue(u"ID"_s, 1); // taken
    functions.setValue(u"NAZWA"_s, u"Skarbnik"_s);
    try {
        functions.post();
        FAIL() << "the duplicate was accepted";
    } catch (const platform::DbError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(platform::dbtext::duplicate));
    }
    EXPECT_EQ(functions.state(), Dataset::State::Insert);
    EXPECT_EQ(functions.text(u"NAZWA"_s), u"Skarbnik"_s);
    const QString log = readLog();
    const QStringList lines = log.split(u'\n');
    ASSERT_GE(lines.size(), 4) << log.toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8(platform::dbtext::duplicate));
    EXPECT_TRUE(log.contains(u"\nIBMessage = "_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"PRIMARY or UNIQUE KEY"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"\nSQLMessage = "_s)) << log.toStdString();
    EXPECT_TRUE(log.endsWith(u'\n'));
    functions.cancel();

    // A second error leaves only itself in the file.
    dm_.IBTTmpQuery().setSql(u"SELECT NOSUCHCOLUMN FROM DT_STAN"_s);
    EXPECT_THROW(dm_.IBTTmpQuery().QueryValue(), platform::DbError);
    const QString second = readLog();
    EXPECT_TRUE(second.contains(u"NOSUCHCOLUMN"_s)) << second.toStdString();
    EXPECT_FALSE(second.contains(u"PRIMARY or UNIQUE KEY"_s));
}

} // namespace
