// The local database made from db/local/: the objects the data modules and the program's own
// statements use exist, the database keeps keys, UNAME, derived rows and the change log, the
// dictionaries hold their fixed rows, text sorts in Polish order, and the routines work.
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// googletest finds these overloads by argument-dependent lookup, so they belong in the global
// namespace, where the Qt types are declared; inside the anonymous namespace below, that lookup
// would miss them. The list is joined with a comma and a blank, so a text that itself contains one
// looks like two entries in a failure message.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }

namespace {

// Fixture for the tests that work as SYSDBA. googletest builds a new object for each test, so each
// gets its own connection and its own database from testsupport::freshLocalDatabase(). The tests
// depend on that: the sorting test expects exactly its five surnames in WORKERS, and the branch
// test reads the one row of WPL_BANK without a condition. The helpers report with EXPECT, so a
// failed statement marks the test as failed but lets it go on.
class LocalSchema : public ::testing::Test {
protected:
    // The driver, file, account and options must be set before open(), because they are read when
    // the connection is made.
    void SetUp() override
    {
        // Qt keeps connections in a registry by name, and adding a second one under a used name
        // replaces the first. The static counter outlives the fixture objects, so the tests of one
        // process get schema_1, schema_2 and so on.
        static int counter = 0;
        name_ = QStringLiteral("schema_%1").arg(++counter);
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name_);
        db_.setDatabaseName(testsupport::freshLocalDatabase());
        // The account matters to the results: the UNAME checks expect SYSDBA in the changed rows.
        db_.setUserName(QStringLiteral("SYSDBA"));
        // Makes WIN1250 the character set of the connection. The tests send and compare Polish
        // letters such as Ł, Ż and ź, which have to survive the way to the database and back.
        db_.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=WIN1250"));
        // A fatal failure in SetUp makes googletest skip the test body but still call TearDown, so
        // the connection name is released even when the database could not be opened.
        ASSERT_TRUE(db_.open()) << db_.lastError().text().toStdString();
    }
    void TearDown() override
    {
        // The order matters. The connection is closed, then the member is overwritten with an
        // empty handle, and only then is the name removed. Qt warns that a connection is still in
        // use when removeDatabase() runs while a QSqlDatabase or an open query refers to it.
        // Queries held by the test body are gone by now, since its locals end before TearDown.
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }

    // Runs a statement; fails the test with the database's message when it fails.
    QSqlQuery run(const QString& sql)
    {
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one. The query comes back positioned before its first row, so
        // callers must call next() before they read from it.
        QSqlQuery q(db_);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
        return q;
    }
    // Runs a statement that must fail; returns the database's message.
    QString refused(const QString& sql)
    {
        // The mirror of run(): an accepted statement is the failure here. Callers that care why
        // the database refused look for a number or a word in the returned message; the others may
        // ignore it, since the refusal itself is already checked.
        QSqlQuery q(db_);
        EXPECT_FALSE(q.exec(sql)) << "accepted: " << sql.toStdString();
        return q.lastError().text();
    }
    // Takes the first column of the first row. It also serves INSERT ... RETURNING and EXECUTE
    // PROCEDURE with output values, which deliver their result as a row. Without a row the test is
    // marked failed and an invalid QVariant comes back, which toInt() turns into 0; the check on
    // next() is what keeps a comparison with 0 from passing by accident. A NULL in an existing row
    // can be told apart with isNull().
    QVariant value(const QString& sql)
    {
        QSqlQuery q = run(sql);
        EXPECT_TRUE(q.next()) << "no row: " << sql.toStdString();
        return q.value(0);
    }
    // Collects the first column in the order the database delivers it, so a test of sorting needs
    // an ORDER BY in its statement. A NULL becomes an empty text, and a result without rows gives
    // an empty list, which is how the branch test sees that a number has no history yet.
    QStringList column(const QString& sql)
    {
        QSqlQuery q = run(sql);
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        // Also reached when the statement failed: run() has then reported the error, and the list
        // is empty.
        return out;
    }
    // Adds a member through a bound statement, as the member dataset does (no WRK_ID sent), and
    // returns the id the database gave.
    int addMember(const QString& surname, const QString& number, int state = 1,
                  const QString& admitted = QStringLiteral("2024-02-01"))
    {
        // The five bound values must follow the order of the question marks: NR_IDENT, SHORT_NR,
        // NAZWISKO, STAN, DATAPRZYJECIA. The fixed values matter to other tests. UNAME is sent as
        // 'intruz' so that a test can see the database overwrite it, DATAWAZNOSCI 2024-12-31 is
        // the start of the date-shift check, and TRANSGR 0 is a condition of the running-number
        // query.
        QSqlQuery q(db_);
        EXPECT_TRUE(q.prepare(QStringLiteral(
            "INSERT INTO WORKERS (NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, TRANSGR, DATAPRZYJECIA, "
            "DATAWAZNOSCI_OD, DATAWAZNOSCI, UNAME) VALUES (?, ?, ?, 'Jan', ?, 0, ?, '2024-01-01', "
            "'2024-12-31', 'intruz') RETURNING WRK_ID")));
        q.addBindValue(number);
        // The short number is the two-digit year followed by the running number, cut from fixed
        // positions counted from 0. For QEV/BD/0001/24, mid(12, 2) gives "24" and mid(7, 4) gives
        // "0001", so "240001" is stored. A number with a longer prefix or branch code would be cut
        // in the wrong places.
        q.addBindValue(number.mid(12, 2) + number.mid(7, 4));
        q.addBindValue(surname);
        q.addBindValue(state);
        q.addBindValue(admitted);
        // When the insert is refused the test is marked failed and the function returns 0, because
        // reading a value without a row yields an invalid QVariant.
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        EXPECT_TRUE(q.next());
        return q.value(0).toInt();
    }

    // Kept apart from db_ because TearDown still needs the name after the handle has been emptied.
    QString name_;
    QSqlDatabase db_;
};

// Every table, view, procedure and generator that a dataset, a routine call or a statement of the
// program names.
TEST_F(LocalSchema, EveryObjectTheProgramNamesExists)
{
    // Tables and views share this list because RDB$RELATIONS holds both. The names are in capitals
    // because Firebird stores unquoted identifiers that way and QStringList::contains() compares
    // case by default. The check runs one way: an object in the database that is not listed here
    // does not fail the test.
    const QStringList relations = {
        "WORKERS", "LOCALLIMITS", "DADR", "KADR", "PADR", "CADR", "PRZENOSINY", "BUFOR_WYDRUKU",
        "ZMIANANRU", "KONTA_KR_ZAKRESY", "WPLATY", "WPLATY_NARV", "WPLATY_ALL", "SALDO", "SALDO_NARV",
        "DEBT2013", "WPL_BANK", "BUFORY_WPLAT", "WPL_WYCIAGI", "NR_KP_WPLATY", "SKLADKI_RELV",
        "SKLADKI_NARV", "SKLADKI_WPISOWE", "SKLADKI_UBEZP", "GLOBAL_PARAMS", "ZAWIESZ", "UBEZP",
        "UBEZP_NOWE", "UPRAWNIENIA", "KORESP", "KORESP_NARV", "KORESP_ALL", "SZKOL", "DT_SZKOL", "ZASW",
        "CZAS", "DT_CZAS_O", "DT_CZAS_", "LISTY_WYSYLKOWE", "LISTY_WYSYLKOWE_DANE", "ZAWOD", "JEZYKI",
        "ZAPOMOGI", "UCHWALY", "PELNIONAFUNKCJA", "DEFFIELDS", "DEFFIELDS_VALUES", "PORTAL_USERS", "ZDEF_LISTY",
        "LISTY_DANE", "NR_ZASW", "NR_CERT", "NR_KP", "USERS", "ROLES", "ROLES_PRIVS", "PRIVS", "LOGS_ALL",
        "USE_MODIFIED", "DT_SYSTEM", "SYSTEM_CONFIG_BO", "DT_STAN", "DT_TYTUL", "DT_REJON", "DT_FUNKCJA",
        "DT_UPR_SPJA", "DT_UPR_SPEC", "DT_UPR_RODZ", "DT_UPR_ZAKR", "DT_UPR_TYP", "DT_KOR_RODZAJ",
        "DT_WPL_RODZAJ", "DT_UBEZP_RODZAJ", "DT_CZAS_RODZAJ", "DT_BRANZA", "DT_PANSTWO", "DT_JEZYK",
        "DT_JEZYK_POZIOM", "DT_ZAWOD", "DT_POWIAT", "DT_FUNKCJE", "DT_OBWOD", "DT_WYKSZT", "DT_KIERUNEK",
        "DT_ORGAN", "DT_IZBY", "DT_KODY_POCZTOWE", "DT_POWIAT_OBWOD", "RUB_RUBERS", "RUB_DADR", "RUB_KADR",
        "RUB_UPRAW", "RUB_UPRAW_PODSTAWA", "RUB_KARA", "RUB_KARA_PODSTAWA", "RUB_MEDIA", "RUB_ZDEF_LISTY",
        "RUB_LISTY_DANE", "DT_RUB_UPR_SPEC", "DT_RUB_UPR_SPJA", "DT_RUB_UPR_RODZ", "DT_RUB_UPR_ZAKR_O",
        "DT_RUB_UPR_ZAKR_P", "DT_RUB_STATUS", "DT_RUB_KARA_RODZAJ", "DT_RUB_WYKSZT", "DT_RUB_UPR_SPEC_DATY",
        "DT_RUB_UPR_SPJA_DATY", "DT_RUB_AKTY_PRAWNE", "DT_RUB_AKTY_SPEC", "DT_RUB_AKTY_SPEC_SPJA",
        "DT_RUB_AKTY_SKWZ", "DT_RUB_AKTY_KARA", "DT_TERYT_WOJEWODZTWA", "DT_TERYT_POWIATY",
        "DT_TERYT_GMINY", "DT_TERYT_MIEJSCOWOSCI"};
    const QStringList procedures = {
        "CH_BR", "SET_WORKERS_WPLATY", "SHIFT_DATES_N", "ADDUSER", "MODIFYUSER", "CHECKUSER", "DELUSER",
        "GET_NUM_HIST", "F_NIEDOPLATA_OKREGOWA_FW", "F_NIEDOPLATA_KRAJOWA_FW", "F_SKLADKA_OKREGOWA_FW",
        "F_SKLADKA_POL_OKREGOWA_FW", "F_SKLADKA_KRAJOWA_FW", "F_SKLADKA_UBEZP_FW", "F_SKLADKA_OKREGOWA",
        "F_SKLADKA_POL_OKREGOWA", "F_SKLADKA_KRAJOWA", "F_SKLADKA_UBEZP", "ADD_PRINT_BUFFER"};
    const QStringList generators = {"ID_WPL", "ID_UBEZP", "ID_ZAW", "ID_UPR", "ID_SZK", "IDX_SZK",
                                    "ID_WPL_BANK", "ID_KOR", "RUB_MEDIA_SEQ"};

    // Names in the system tables are padded with blanks, so without TRIM no entry would equal the
    // plain names above. The COALESCE lets a NULL system flag count as a user object, as 0 does,
    // and keeps Firebird's own tables out.
    const QStringList haveRelations =
        column("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    const QStringList haveProcedures =
        column("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    const QStringList haveGenerators =
        column("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    // EXPECT inside the loop lets one run report every missing name instead of stopping at the
    // first.
    for (const QString& n : relations)
        EXPECT_TRUE(haveRelations.contains(n)) << "missing table or view " << n.toStdString();
    for (const QString& n : procedures)
        EXPECT_TRUE(haveProcedures.contains(n)) << "missing procedure " << n.toStdString();
    for (const QString& n : generators)
        EXPECT_TRUE(haveGenerators.contains(n)) << "missing generator " << n.toStdString();
    // Here the name is compared inside SQL, where trailing blanks of a CHAR value do not count, so
    // no TRIM is needed. Counting gives one row with 0 for a missing role, which makes the failure
    // a wrong number rather than a missing row.
    for (const char* role : {"ADMINISTRATOR", "PRACOWNIK", "KSIEGOWOSC", "ODCZYT"})
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM RDB$ROLES WHERE RDB$ROLE_NAME = '%1'").arg(role)).toInt(), 1)
            << role;
    // Every role of ROLES is an SQL role the account can be granted and connect with.
    EXPECT_EQ(value("SELECT COUNT(*) FROM ROLES R WHERE NOT EXISTS (SELECT 1 FROM RDB$ROLES S "
                    "WHERE TRIM(S.RDB$ROLE_NAME) = R.ROLE_ID)").toInt(), 0);
}

// The statements of the data modules and of the program, with their columns, run against the
// schema (parameters replaced by a literal).
TEST_F(LocalSchema, TheProgramsStatementsRun)
{
    // One member is enough. The statements are checked for being accepted and executed, not for
    // the rows they return, and the id serves as the value of their parameters.
    const int wid = addMember(QStringLiteral("Nowak"), QStringLiteral("QEV/BD/0001/24"));
    // Neighbouring literals are joined by the compiler and only a comma ends a statement. A
    // forgotten comma would merge two statements into one, and a forgotten blank at the end of a
    // piece would join two words, so check both when adding an entry. The UPDATE entries do change
    // the database, so they run on the rows left by the entries before them.
    const QStringList statements = {
        // member and its details as the datasets read them
        "SELECT NR_IDENT, PESEL, TYTUL, IMIONA, NAZWISKO, NRODOWE, IMIEOJCA, DATAURODZENIA, OBYWATELSTWO, MIASTO, "
        "REJON, DATADODANIA, DATAWAZNOSCI, DATAWAZNOSCI_OD, DATAWAZNOSCI_UBEZP, DATAWAZNOSCI_UBEZP_OD, DATAZAW_OD, "
        "DATAZAW_DO, l.GRUPA, l.INTERNET, UWAGI, STAN, TRANSGR, DATAWYDRUKU, OBWOD, KONTO_OK, KONTO_KR, SZK, FUNKCJA, "
        "SHORT_NR, MODIFIED, DATAPRZYJECIA, DATAUCHWALY, NRUCHWALY, WORKERS.WRK_ID, MIEJSCEURODZENIA, OBCY, DATAWNIOSKU, "
        "OCHRONADANYCH, WORKERS.UNAME, l.WYDRUK as localWydruk, l.dlug as dlugOk, l.dlug_k as dlugK, l.saldo, l.saldo_k "
        "FROM WORKERS left join locallimits l on l.wrk_id=workers.wrk_id WHERE WORKERS.WRK_ID = :OLD_WRK_ID",
        "SELECT WRK_ID, NOWPL, WYDRUK, GRUPA, WYDRUK1, INTERNET, DLUG, DLUG_K, SALDO, SALDO_K, NIEDOP, NIEDOP_K, NADPL, "
        "NADPL_K FROM LOCALLIMITS where WRK_ID=:WRK_ID",
        "SELECT KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA, TELEFON, TELEFONKOM, FAX, EMAIL, TELEFON1, PANSTWO, UNAME "
        "FROM DADR WHERE WRK_ID=:WRK_ID",
        "SELECT KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA, TELEFON, TELEFONKOM, FAX, EMAIL, EMAIL1, NAZWA, PANSTWO, "
        "UNAME FROM KADR WHERE WRK_ID=:WRK_ID",
        "SELECT NAZWA, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA, TELEFON1, TELEFON2, FAX, NIP, KONTO, EMAIL, PANSTWO, "
        "DATA_OD, DATA_DO, STANOWISKO, OBIEKT, ZAKRES, UNAME FROM PADR WHERE WRK_ID=:WRK_ID",
        "SELECT KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA, NAZWA, PANSTWO, UNAME FROM CADR WHERE WRK_ID=:WRK_ID",
        "SELECT WRK_ID, DST_IZBY, UNAME FROM PRZENOSINY WHERE WRK_ID=:WRK_ID",
        "select * from workers where (stan <5 or stan=9) and (PESEL STARTING WITH :pesel or (upper(nazwisko) STARTING "
        "WITH :nazwisko and upper(imiona) STARTING with :imiona and (pesel='' or pesel is null))) order by short_nr",
        "select * from get_num_hist(:nr_ident)",
        "select WRK_ID, OKRES_OD, OKRES_DO, 1, 0 from wplaty WHERE WRK_ID=:WRK_ID and wplaty.rodzaj in (2,5) union "
        "select WRK_ID, OKRES_OD, OKRES_DO, 2, 0 from wplaty_narv WHERE WRK_ID=:WRK_ID and wplaty_narv.rodzaj in (3,6) "
        "union select WRK_ID, OKRES_OD, OKRES_DO, 3, 0 from ubezp WHERE WRK_ID=:WRK_ID union select WRK_ID, DATA_OD, "
        "DATA_DO, 4, cast(rodzaj as integer) from zawiesz WHERE WRK_ID=:WRK_ID order by 2 desc",
        "SELECT WORKERS.WRK_ID, NAZWISKO FROM bufor_wydruku, WORKERS where bufor_wydruku.WRK_ID=WORKERS.WRK_ID and "
        "bufor_wydruku.USERNAME=:USERNAME",
        // payments and balances
        "SELECT ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, KONTO, WYCIAG, UWAGI, DOSTEP, VALID, "
        "OD_KOGO, DW, UNAME FROM WPLATY where WRK_ID=:WRK_ID union SELECT ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, "
        "OKRES_DO, RODZAJ, KONTO, WYCIAG, UWAGI, DOSTEP, VALID, OD_KOGO, DW, UNAME FROM WPLATY_NARV where "
        "WRK_ID=:WRK_ID order by 3 desc, 7 desc",
        "SELECT WRK_ID, KWOTA, MODIFIED, UNAME FROM SALDO where WRK_ID=:wrk_id",
        "SELECT WRK_ID, KWOTA, UNAME FROM SALDO_NARV where WRK_ID=:wrk_id",
        "select kwota-coalesce(f.res,0) as saldo, coalesce(f.res,0) as niedoplata from saldo, "
        "f_niedoplata_okregowa_fw(:WRK_ID) f WHERE WRK_ID=:WRK_ID",
        "select kwota-f.res as saldo, f.res as niedoplata from saldo_narv, f_niedoplata_krajowa_fw(:WRK_ID) f WHERE "
        "WRK_ID=:WRK_ID",
        "select dlug, dlug_k from zawiesz where wrk_id=:wrk_id and id=(select max(id) from zawiesz where "
        "wrk_id=:wrk_id and valid='1')",
        "SELECT wpl_bank.ID, DATA, OPIS, KONTO, KWOTA, OKRES_OD, OKRES_DO, NR_IDENT, RODZAJ, UBEZP, ZATW, PRZYDZ, "
        "DATA_STEMPEL, MODIFIED, ID_BUFOR, bufory_wplat.nazwa FROM WPL_BANK left join bufory_wplat on "
        "wpl_bank.id_bufor=bufory_wplat.id where KONTO=:KONTO_OK and id_bufor<>0 order by 2 desc, 1 desc",
        "SELECT NAZWA, KWOTY, ID FROM BUFORY_WPLAT",
        "SELECT WP.ID, WP.WRK_ID, WP.DATAWPLATY, WP.KWOTA, WP.OKRES_OD, WP.OKRES_DO, R.RODZAJ, WP.KONTO, WP.WYCIAG, "
        "WP.DOSTEP, WP.VALID, WP.OD_KOGO, WP.DW, WP.DATA_STEMPEL, WP.BWPLID, WP.MODIFIED, WP.UWAGI, WP.UNAME, W.IMIONA, "
        "W.NAZWISKO, KP.NR FROM WPLATY WP LEFT JOIN WORKERS W ON WP.WRK_ID = W.WRK_ID LEFT JOIN DT_WPL_RODZAJ R ON "
        "R.KOD = WP.RODZAJ LEFT JOIN NR_KP_WPLATY KP ON KP.ID_WPLATY = WP.ID",
        "SELECT ID, DATA, OPIS, KONTO, KWOTA, OKRES_OD, OKRES_DO, w.NR_IDENT, RODZAJ, UBEZP, ZATW, PRZYDZ, ID_BUFOR, "
        "w.stan FROM WPL_BANK left join workers w on w.nr_ident=wpl_bank.nr_ident",
        "SELECT ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, KONTO, WYCIAG, UWAGI, DOSTEP, VALID, OD_KOGO, "
        "DW FROM WPLATY_ALL where WRK_ID=:WRK_ID order by DATAWPLATY desc, rodzaj desc",
        "SELECT DATA, FILENAME FROM WPL_WYCIAGI",
        "SELECT ID, ROK, VAL FROM SKLADKI_NARV order by rok desc",
        "SELECT ID, ROK, VAL FROM SKLADKI_RELV order by rok desc",
        "SELECT ID, ROK, VAL FROM SKLADKI_WPISOWE order by rok desc",
        "SELECT ID, ROK, VAL FROM SKLADKI_UBEZP order by rok desc",
        "SELECT ID, PARAM, VAL FROM GLOBAL_PARAMS",
        "select count(*) from wplaty_all where rodzaj=1 and wrk_id=1",
        // side records
        "SELECT ID, WRK_ID, NR, DATAWYDANIA, SPECJALNOSC, RODZAJ, ZAKRES, SPECJALIZACJA, WYDANEPRZEZ, UWAGI, TYP, UNAME "
        "FROM UPRAWNIENIA WHERE WRK_ID=:WRK_ID ORDER BY DATAWYDANIA DESC",
        "SELECT ID, WRK_ID, RODZAJ, OKRES_OD, OKRES_DO, ZAKRES, SKLADKI, UBEZPIECZYCIEL, WYCIAG, UWAGI, NARV_AKCPT, IND, "
        "VALID, MODIFIED, UNAME FROM UBEZP where WRK_ID=:WRK_ID order by OKRES_OD desc, valid desc",
        "SELECT ID, WRK_ID, RODZAJ, OKRES_OD, OKRES_DO, ZAKRES, SKLADKI, UBEZPIECZYCIEL, WYCIAG, UWAGI, NARV_AKCPT FROM "
        "UBEZP_NOWE",
        "SELECT ID, WRK_ID, RODZAJ, DATA_OD, DATA_DO, UCHWALA_OD, UCHWALA_DO, DATAUCHWALY_OD, DATAUCHWALY_DO, UWAGI, "
        "ODWIESZ_WPISOWE, DLUG, DLUG_K, VALID, DATAWNIOSKU_OD, DATAWNIOSKU_DO, UNAME FROM ZAWIESZ where "
        "wrk_id=:wrk_id order by DATA_OD desc",
        "SELECT ID, WRK_ID, DATAWYSLANIA, RODZAJ, ODEBRANA, DOSTEP, OPIS, UNAME FROM KORESP_ALL WHERE WRK_ID=:WRK_ID "
        "order by datawyslania desc",
        "SELECT IDX, szkol.ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE, szkol.UNAME FROM SZKOL, DT_SZKOL WHERE "
        "WRK_ID=:WRK_ID and szkol.id=dt_szkol.id order by dt_szkol.data desc",
        "SELECT ID, DATA, ORGANIZATOR, OPIS, UNAME FROM DT_SZKOL ORDER BY DATA DESC",
        "SELECT ID, WRK_ID, DATAWYDANIA, DATADRUKU, DATAWAZNOSCI_OD, DATAWAZNOSCI, DATAWAZNOSCI_UBEZP_OD, "
        "DATAWAZNOSCI_UBEZP, KOPIA, UWAGI, NR, UNAME FROM ZASW WHERE WRK_ID=:WRK_ID order by DATAWAZNOSCI desc",
        "select first 1 skip 0 datawydania,datadruku from zasw where wrk_id=:wrk_id order by id desc",
        "SELECT ID, WRK_ID, CZ_ID, DOSTEP, UNAME FROM CZAS where WRK_ID=:WRK_ID order by cz_id,dostep",
        "SELECT ID, DOSTEP, TYTUL, WYDAWNICTWO, RODZAJ, UWAGI, UNAME FROM DT_CZAS_ order by tytul,id,dostep",
        "SELECT ID, ID_CZ, NUMER, NAZWA, UWAGI, DATAGEN, DOSTEP FROM LISTY_WYSYLKOWE",
        "select workers.wrk_id, short_nr, nr_ident,nazwisko,imiona, cadr.nazwa, cadr.poczta, cadr.miejscowosc, "
        "cadr.ulica, cadr.kod, cadr.ulicaprefix from workers, cadr, czas where workers.wrk_id=cadr.wrk_id and "
        "workers.wrk_id=czas.wrk_id",
        "select workers.wrk_id from workers, cadr, listy_wysylkowe_dane where workers.wrk_id=cadr.wrk_id and "
        "workers.wrk_id=listy_wysylkowe_dane.wrk_id and listy_wysylkowe_dane.id_listy=1",
        "select data_prez from uchwaly where typ=2 and wrk_id=1 and id_zawiesz=1",
        "SELECT ID, WRK_ID, ZAWOD, UNAME FROM ZAWOD WHERE WRK_ID=:WRK_ID order by zawod",
        "SELECT ID, WRK_ID, JEZYK, POZIOM, UNAME FROM JEZYKI WHERE WRK_ID=:WRK_ID order by jezyk",
        "SELECT ID, WRK_ID, DATA_WYPLATY, KWOTA_WYPLATY, UWAGI, NUMER_UCHWALY, DATA_UCHWALY, UNAME FROM ZAPOMOGI where "
        "wrk_id=:wrk_id order by DATA_WYPLATY desc",
        "SELECT p.ID, WRK_ID, ID_FUNKCJA, NAZWA FROM PELNIONAFUNKCJA p left join dt_funkcje on "
        "p.id_funkcja=dt_funkcje.id WHERE WRK_ID=:WRK_ID order by id_funkcja",
        "SELECT v.ID, ID_FIELD, WRK_ID, VAL_TXT, VAL_INT, VAL_DEC, VAL_DATE, VAL_BOOL, f.name, f.f_type FROM "
        "DEFFIELDS_VALUES v left join deffields f on v.id_field=f.id WHERE WRK_ID=:WRK_ID order by f.f_position",
        "SELECT ID, WRK_ID, PASSWD, EMAIL, EMAIL_VERIFED, ACT, ACCEPT_MAILING_TRAINING, ACCEPT_MAILING_INFO_ADVERT, "
        "ACCEPT_MAILING_NEW_CERT, CREATED_AT, UPDATED_AT, LAST_LOGIN, EMAIL_CONFIRMATION_CODE, START_PASSWORD FROM "
        "PORTAL_USERS WHERE WRK_ID=:WRK_ID",
        // dictionaries and configuration
        "SELECT KOD, STAN FROM DT_STAN where (kod>=2 and kod<=8) or kod=11 ORDER BY KOD",
        "SELECT KOD, TYTUL FROM DT_TYTUL", "SELECT KOD, REJON, UNAME FROM DT_REJON",
        "SELECT KOD, FUNKCJA, UNAME FROM DT_FUNKCJA", "SELECT KOD, SPECJALIZACJA FROM DT_UPR_SPJA",
        "SELECT KOD, SPECJALNOSC FROM DT_UPR_SPEC", "SELECT KOD, RODZAJ FROM DT_UPR_RODZ",
        "SELECT KOD, ZAKRES FROM DT_UPR_ZAKR", "SELECT KOD, TYP FROM DT_UPR_TYP", "SELECT KOD, RODZAJ FROM DT_KOR_RODZAJ",
        "SELECT KOD, RODZAJ FROM DT_WPL_RODZAJ WHERE RELV='1' ORDER BY KOD", "SELECT KOD, RODZAJ FROM DT_UBEZP_RODZAJ",
        "SELECT RELV_ID, SKROT, NAZWA FROM DT_IZBY", "SELECT KOD, BRANZA, NAZWA FROM DT_BRANZA order by kod",
        "SELECT KOD, PANSTWO FROM DT_PANSTWO order by kod", "SELECT KOD, JEZYK FROM DT_JEZYK order by kod",
        "SELECT KOD, POZIOM FROM DT_JEZYK_POZIOM order by kod", "SELECT KOD, ZAWOD FROM DT_ZAWOD order by kod",
        "SELECT ID, WYKSZT FROM DT_WYKSZT ORDER BY ID", "SELECT ID, KIERUNEK FROM DT_KIERUNEK ORDER BY ID",
        "SELECT ID, NAZWA, MIEJSCE, RELV_ID_ FROM DT_ORGAN ORDER BY ID", "SELECT ID, DT_POWIAT FROM DT_POWIAT ORDER BY ID",
        "SELECT ID, NAZWA FROM DT_FUNKCJE order by id", "SELECT ID, NAZWA FROM DT_OBWOD order by id",
        "SELECT KOD, RODZAJ FROM DT_CZAS_RODZAJ",
        "SELECT ID, NAME, F_TYPE, F_POSITION FROM DEFFIELDS ORDER BY F_POSITION",
        "SELECT DB_VERSION, SHORTCOMPANYNAME, FULLCOMPANYNAME, CITY, SHORTNRPREFIX, WEBUPDATEURL, WEBSITEURL, "
        "ODWIESZ_WPISOWE, WPLATY_KONIECZNE, RELV_ID_, VIRTUAL_ACC, BANK_ACC, BANK_DAYS, BANK_OK, AUTO_ZASW, KOD, ULICA, "
        "TELEFON1, TELEFON2, FAX, EMAIL, PARAM1, PARAM2, PARAM3, PARAM4, PARAM5, PNAME1, PNAME2, PNAME3, PNAME4, PNAME5, "
        "PASSWORD_VALIDITY, PASSWORD_MIN_LENGTH, PASSWORD_MAX_SPECIAL_CHARS, PASSWD_SPECIAL_CHARS FROM DT_SYSTEM",
        "SELECT E_MAIL_SENDER, E_MAIL_USER, E_MAIL_PASS, E_MAIL_SMTP, E_MAIL_SENDER_TEST, E_MAIL_USER_TEST, "
        "E_MAIL_PASS_TEST, E_MAIL_SMTP_TEST, E_MAIL_TEST, E_MAIL_TEST_ADDRESS FROM SYSTEM_CONFIG_BO",
        "select miejscowosc from dt_kody_pocztowe where kod='05-300' ",
        "select distinct id_obwod from dt_kody_pocztowe k, dt_powiat_obwod o where kod='05-300' and k.id_powiat=o.id_powiat ",
        // users, rights, log, lists, counters
        "SELECT ID, USERNAME, NAME, SURNAME, DROLE, MODIFIED FROM USERS",
        "select PASSWORD_CHANGED, PASSWD, LAST_LOGIN from USERS where USERNAME='jan'",
        "SELECT ID, ROLE_ID, ROLE_NAME, MODIFIED, DANE_R, DANE_E, WPLATY_R, WPLATY_E, UBEZP_R, UBEZP_E, SZKOL_R, SZKOL_E, "
        "SZKOL_BAZA_R, SZKOL_BAZA_E, ZAWIESZ_R, ZAWIESZ_E, UPRAW_R, UPRAW_E, KORESP_R, KORESP_E, ZASW_R, ZASW_E, CZAS_R, "
        "CZAS_E, LISTYWYS_R, LISTYWYS_E FROM ROLES",
        "SELECT p.*, a.DESCR FROM roles_privs p left join privs a on a.priv=p.priv where role_id=:role_id",
        "SELECT * FROM PRIVS ORDER BY ID",
        "SELECT FIRST 50 ID, EVENT_TIME, TABLE_NAME, USER_NAME, WRK_ID, OPERATION, DOSTEP FROM LOGS_ALL "
        "ORDER BY EVENT_TIME DESC, ID DESC",
        "SELECT SWITCHER FROM USE_MODIFIED",
        "SELECT NAZWA, USERNAME, OPIS, ID, TEXT, UCHWALA, DATA_UCHWALY, DATA_PREZYDIUM, DATA_OD, OPERACJA, TPL_WYDRUK, "
        "KEY1 FROM ZDEF_LISTY where (username=:username or username='sysdba' or username='SYSDBA') and operacja is not null",
        "SELECT count(*) FROM LISTY_DANE where id_listy=:MAS_ID",
        "SELECT NR FROM NR_ZASW", "SELECT NR FROM NR_CERT", "SELECT NR FROM NR_KP", "SELECT NR, ID_WPLATY FROM NR_KP_WPLATY",
        // the program's own recomputation statements
        "update locallimits l set l.nadpl=(select s1.kwota from saldo s1 where l.wrk_id=s1.wrk_id) \t\t\twhere "
        "l.wrk_id in (select s.wrk_id from saldo s where l.wrk_id=s.wrk_id and l.nadpl<>s.kwota);",
        "update locallimits l set l.niedop=(select d1.o from debt2013 d1 where d1.wrk_id=l.wrk_id) \twhere l.wrk_id "
        "in (select d.wrk_id from debt2013 d where d.o>0 and d.oo=0); ",
        "update locallimits l set l.internet=1 where exists (select * from portal_users p where p.act=1 and "
        "p.wrk_id=l.wrk_id) ",
        "update locallimits l set l.dlug=(select z.dlug from zawiesz z where l.wrk_id=z.wrk_id and z.id=(select max(id) "
        "from zawiesz z1 where z1.wrk_id=l.wrk_id and z1.valid=1)), l.dlug_k=(select z.dlug_k from zawiesz z where "
        "l.wrk_id=z.wrk_id and z.id=(select max(id) from zawiesz z1 where z1.wrk_id=l.wrk_id and z1.valid=1)) where "
        "l.wrk_id in (select wrk_id from workers where workers.stan<>1) ",
        "select f1.suma SKL_OC,f2.suma SKL_KR,f3.suma SKL_OK,f4.suma SKL_OK_II,f5.res niedoplata_kr,f6.res niedoplata_ok "
        ", saldo.kwota as nadplata_OK, saldo_narv.kwota as nadplata_KR from workers w, saldo, saldo_narv , "
        "f_skladka_ubezp_fw(1) f1, f_skladka_krajowa_fw(1) f2, f_skladka_okregowa_fw(1) f3, "
        "f_skladka_pol_okregowa_fw(1) f4, f_niedoplata_krajowa_fw(1) f5 , f_niedoplata_okregowa_fw(1) f6   where "
        "w.wrk_id=1 and saldo.wrk_id=w.wrk_id  and saldo_narv.wrk_id=w.wrk_id ",
        "select f1.suma SKL_OK, f2.suma SKL_KR, f3.suma SKL_OK_II, f4.suma SKL_OC from f_skladka_okregowa('2024-03-01') "
        "f1, f_skladka_krajowa('2024-03-01') f2, f_skladka_pol_okregowa('2024-03-01') f3, f_skladka_ubezp('2024-03-01') f4",
        "select max(substr(konto_ok,21,26)) from workers", "select first from konta_kr_zakresy where relv_id='a' ",
        // building-qualifications register
        "select * from rub_rubers", "select * from rub_dadr where rw_id=:rw_id", "select * from rub_kadr where rw_id=:rw_id",
        "select u.*, r.imiona, r.nazwisko, r.pesel from rub_upraw u left join rub_rubers r on r.rw_id=u.rw_id and "
        "r.ro_id=u.ro_id where u.rw_id=:rw_id and u.valid=1",
        "select p.ID, p.ID_UPRAW, p.ID_AKT, a.TEXT_SHORT from RUB_UPRAW_PODSTAWA p left join dt_rub_akty_prawne a on "
        "a.id=p.id_akt where id_upraw=:id",
        "select u.*, r.imiona, r.nazwisko, r.pesel from rub_kara u left join rub_rubers r on r.rw_id=u.rw_id and "
        "r.ro_id=u.ro_id",
        "select p.ID, p.ID_KARA, p.ID_AKT from RUB_KARA_PODSTAWA p where id_kara=:id",
        "select u.* from rub_media u where u.rw_id=:rw_id and u.valid=1",
        "select distinct * from dt_rub_akty_prawne", "select * from DT_RUB_AKTY_SPEC where id_akt=:id",
        "select * from DT_RUB_AKTY_SPEC_SPJA where id_akt=:id", "select * from DT_RUB_AKTY_SKWZ where id_akt=:id",
        "select * from DT_RUB_AKTY_KARA where id_akt=:id", "select ID, SPECJALNOSC, LABEL from dt_rub_upr_spec",
        "select ID, SPECJALIZACJA, LABEL from dt_rub_upr_spja", "select * from dt_rub_upr_rodz",
        "select ID, ZAKRES, LABEL from dt_rub_upr_zakr_o", "select ID, ZAKRES, LABEL from dt_rub_upr_zakr_p",
        "select * from dt_rub_wykszt", "select ID, STATUS, TYP from dt_rub_status where typ=1",
        "select ID, RODZAJ from dt_rub_kara_rodzaj", "select ID_SPEC, DATA_OD, DATA_DO from DT_RUB_UPR_SPEC_DATY",
        "select ID_SPJA, DATA_OD, DATA_DO from DT_RUB_UPR_SPJA_DATY",
        "select * from dt_teryt_wojewodztwa order by nazwa", "select * from dt_teryt_powiaty where kod like :d order by nazwa",
        "select KOD, NAZWA, TYP_OB from dt_teryt_gminy where kod like :d order by nazwa",
        "select * from dt_teryt_miejscowosci where kod=:d order by nazwa",
        "SELECT NAZWA, USERNAME, OPIS, ID FROM RUB_ZDEF_LISTY where (username=:username or username='sysdba' or "
        "username='SYSDBA')",
        "select count(*) from rub_listy_dane where id_listy=:id"};

    // Matches a colon followed by letters or underscores, such as :WRK_ID or :d. It does not know
    // about quotes, so a colon directly before a letter inside an SQL text literal would be
    // replaced too. A time such as '10:00' is left alone because digits do not match.
    static const QRegularExpression parameter(QStringLiteral(":[A-Za-z_]+"));
    // The loop takes a copy because replace() changes the text in place and the list is const.
    // Every parameter gets the member's id in quotes: with id 1, "where kod like :d" becomes
    // "where kod like '1'", and "WRK_ID=:WRK_ID" becomes "WRK_ID='1'". The quotes let the same
    // value stand for text and numbers, since Firebird converts a quoted number when it meets a
    // numeric column. run() only records a failure, so one pass shows all the statements that
    // break.
    for (QString sql : statements) {
        sql.replace(parameter, QStringLiteral("'%1'").arg(wid));
        run(sql);
    }
}

// Checks the collation with surnames added out of order, so that the order of insertion cannot
// pass for sorting. Ordered by character code, Łukasz and Żak would both come after Zenon.
// Treating Ż as a plain Z would put Żak before Zenon, since a comes before e. The expected list is
// right only when Ł stands between L and M, and Ż follows Z.
TEST_F(LocalSchema, TextsSortAndSearchInPolishOrder)
{
    // The numbers run from 0020 to 0024: arg() pads the counter to four digits with zeros, which
    // keeps the fixed positions that addMember() cuts the short number from.
    int running = 20; // a running number is given once per year
    for (const char* s : {"Żak", "Maj", "Łukasz", "Zenon", "Lis"})
        addMember(QString::fromUtf8(s), QStringLiteral("QEV/BD/%1/24").arg(running++, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(column("SELECT NAZWISKO FROM WORKERS ORDER BY NAZWISKO"),
              QStringList({"Lis", "Łukasz", "Maj", "Zenon", "Żak"}));
    // the PESEL search upper-cases the typed surname and the stored one
    EXPECT_EQ(column(QStringLiteral("SELECT NAZWISKO FROM WORKERS WHERE UPPER(NAZWISKO) STARTING WITH 'ŁU'")),
              QStringList({"Łukasz"}));
    // The test adds none of these titles; they are rows the database is made with. The comparison
    // also shows that ż and ą come back unchanged over the WIN1250 connection.
    EXPECT_EQ(column("SELECT TYTUL FROM DT_CZAS_ ORDER BY TYTUL"),
              QStringList({"Biuletyn Izby QEV", "Inżynier Budownictwa", "Przegląd Budowlany"}));
}

// A new member gets his key, the rows of his derived figures and balances; UNAME records who last
// changed a row whatever the statement sends; member-data changes are logged.
TEST_F(LocalSchema, DatabaseKeepsKeysDerivedRowsUnameAndLog)
{
    // Two members are needed: the second shows the step of the key and later attends the training,
    // so that deleting the first does not touch the attendance row.
    const int a = addMember(QStringLiteral("Kowalski"), QStringLiteral("QEV/BD/0003/24"));
    const int b = addMember(QStringLiteral("Nowak"), QStringLiteral("QEV/BD/0004/24"));
    EXPECT_GT(a, 0);
    // Holds only while one insert takes exactly one key and nothing else draws a key between the
    // two inserts.
    EXPECT_EQ(b, a + 1);
    // The test never inserts into these three tables for the member, so a count of 1 means that
    // adding the member created the rows, and created them once.
    for (const char* t : {"LOCALLIMITS", "SALDO", "SALDO_NARV"})
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE WRK_ID = %2").arg(t).arg(a)).toInt(), 1) << t;
    // addMember() sent 'intruz', so SYSDBA here shows that the value of the statement was replaced
    // on insert. The next steps repeat the check for an update that sends 'ktos' and for an
    // address row that sends no UNAME at all.
    EXPECT_EQ(value(QStringLiteral("SELECT UNAME FROM WORKERS WHERE WRK_ID = %1").arg(a)).toString(), "SYSDBA");

    run(QStringLiteral("UPDATE WORKERS SET UNAME = 'ktos', MIASTO = 'Łódź' WHERE WRK_ID = %1").arg(a));
    EXPECT_EQ(value(QStringLiteral("SELECT UNAME FROM WORKERS WHERE WRK_ID = %1").arg(a)).toString(), "SYSDBA");
    run(QStringLiteral("INSERT INTO DADR (WRK_ID, MIEJSCOWOSC) VALUES (%1, 'Kraków')").arg(a));
    EXPECT_EQ(value(QStringLiteral("SELECT UNAME FROM DADR WHERE WRK_ID = %1").arg(a)).toString(), "SYSDBA");

    // keys from the generators when the statement sends none, shared ID_KOR
    const int pay1 = value(QStringLiteral("INSERT INTO WPLATY (WRK_ID, KWOTA, RODZAJ, DATAWPLATY) VALUES (%1, 100, 9, "
                                          "'2024-03-01') RETURNING ID").arg(a)).toInt();
    // GEN_ID with a step of 1 advances the generator and returns the new value. If that is one
    // more than the payment's id, the id came from ID_WPL and the insert took a single step. The
    // call uses up a value, so the next payment would skip one.
    const int nextPay = value("SELECT GEN_ID(ID_WPL, 1) FROM RDB$DATABASE").toInt();
    EXPECT_EQ(nextPay, pay1 + 1);
    // The insert did not send DOSTEP, so the value was filled in by the database.
    EXPECT_EQ(value(QStringLiteral("SELECT DOSTEP FROM WPLATY WHERE ID = %1").arg(pay1)).toString(), "a");
    const int letter = value(QStringLiteral("INSERT INTO KORESP (WRK_ID,DATAWYSLANIA,RODZAJ,OPIS,ODEBRANA) values('%1',"
                                            "'2024-01-02 10:00:00','3','x',0) RETURNING ID").arg(a)).toInt();
    const int cert = value(QStringLiteral("INSERT INTO ZASW (WRK_ID) VALUES (%1) RETURNING ID").arg(a)).toInt();
    // A letter and a certificate are rows of different tables, yet their ids are neighbours
    // because both come from one generator. The two inserts must stay next to each other: another
    // row numbered by that generator in between would break the equality.
    EXPECT_EQ(cert, letter + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT DOSTEP FROM KORESP_ALL WHERE ID = %1").arg(letter)).toString(), "a");

    // a scanned document started with the generator's current value is stored under the next one
    const int current = value("SELECT GEN_ID(RUB_MEDIA_SEQ, 0) FROM RDB$DATABASE").toInt();
    const int person = value("INSERT INTO RUB_RUBERS (NAZWISKO, PESEL) VALUES ('Wiśniewska', '85010112346') "
                             "RETURNING RW_ID").toInt();
    EXPECT_EQ(value(QStringLiteral("SELECT RO_ID FROM RUB_RUBERS WHERE RW_ID = %1").arg(person)).toString(), "a");
    // GEN_ID with a step of 0 reads the generator without moving it, so current is the last value
    // handed out. The insert then takes the next one. The check also needs the person inserted in
    // between not to draw from RUB_MEDIA_SEQ.
    EXPECT_EQ(value(QStringLiteral("INSERT INTO RUB_MEDIA (RW_ID, UWAGI, VALID) VALUES (%1, 'skan', '1') RETURNING ID")
                        .arg(person)).toInt(), current + 1);

    // The log is read in the order of its ids, so the list repeats the steps above: the member
    // added, his MIASTO changed, his address added. The filter on TABLE_NAME keeps entries for
    // payments, letters or other tables out of the comparison. A new change to this member's
    // WORKERS or DADR row earlier in the test would need its own entry here.
    EXPECT_EQ(column(QStringLiteral("SELECT TABLE_NAME || ':' || OPERATION FROM LOGS_ALL WHERE WRK_ID = %1 "
                                    "AND TABLE_NAME IN ('WORKERS', 'DADR') ORDER BY ID").arg(a)),
              QStringList({"WORKERS:I", "WORKERS:U", "DADR:I"}));

    // a training members attended stays in the catalogue, and so does their attendance
    const int training = value("INSERT INTO DT_SZKOL (DATA, ORGANIZATOR, OPIS) VALUES ('2024-05-01', 'Izba', 'BIM') "
                               "RETURNING ID").toInt();
    run(QStringLiteral("INSERT INTO SZKOL (ID, WRK_ID, OBECNY) VALUES (%1, %2, 1)").arg(training).arg(b));
    refused(QStringLiteral("DELETE FROM DT_SZKOL WHERE ID = %1").arg(training));
    // The refusal alone would not show that nothing was lost, so the attendance row is counted
    // again after it.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SZKOL WHERE ID = %1").arg(training)).toInt(), 1);

    // deleting a struck-off member takes his rows with him
    run(QStringLiteral("DELETE FROM WORKERS WHERE WRK_ID = %1").arg(a));
    // Each table listed here held a row of this member: the first two were made with him, and the
    // payment, letter, certificate and address were inserted above. That is why a count of 0
    // proves a deletion. A table added to the list needs such a row first.
    for (const char* t : {"LOCALLIMITS", "SALDO", "WPLATY", "KORESP", "ZASW", "DADR"})
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE WRK_ID = %2").arg(t).arg(a)).toInt(), 0) << t;
}

// Compares rows the database is created with, so a change to the fixed rows of a dictionary has to
// be repeated here. For the one-row tables it checks the limit from both sides: a second row is
// refused, and an emptied table accepts one again.
TEST_F(LocalSchema, DictionariesAndOneRowTablesHoldTheirRows)
{
    // the suspension window takes the reasons between the first two and the last three states
    EXPECT_EQ(column("SELECT KOD FROM DT_STAN ORDER BY KOD"),
              QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "11", "12"}));
    EXPECT_EQ(value("SELECT STAN FROM DT_STAN WHERE KOD = 8").toString(), QStringLiteral("skreślony zmarł"));
    // Only the texts and their order are compared here. The codes behind them matter as well,
    // because the program selects by number: the period query takes rodzaj in (2,5) from WPLATY
    // and (3,6) from WPLATY_NARV. Inserting a kind in the middle and renumbering the rest would
    // change which payments those statements find.
    EXPECT_EQ(column("SELECT RODZAJ FROM DT_WPL_RODZAJ ORDER BY KOD"),
              QStringList({"N/O", "wpisowe", "składka okręgowa", "składka krajowa", "ubezpieczenie",
                           "wpisowe + składka okręgowa", "składka krajowa + ubezpieczenie", "przeksięgowanie",
                           "zwrot", "wpłata na saldo", "wypłata z salda", "uregulowanie długu"}));
    // The same condition as the program's own query on DT_WPL_RODZAJ, so these are the codes that
    // query offers. The order 9, 10, 11 also shows that KOD sorts as a number; as text, 10 and 11
    // would come before 2.
    EXPECT_EQ(column("SELECT KOD FROM DT_WPL_RODZAJ WHERE RELV = '1' ORDER BY KOD"),
              QStringList({"1", "2", "5", "9", "10", "11"}));
    EXPECT_EQ(value("SELECT SKROT FROM DT_IZBY WHERE RELV_ID = 'x'").toString(), "NARV");
    EXPECT_EQ(value("SELECT COUNT(*) FROM PRIVS WHERE PRIV LIKE '%RUB%'").toInt(), 12);
    EXPECT_EQ(value("SELECT VAL FROM SKLADKI_RELV WHERE ROK = 2024").toString(), "400");

    struct OneRow { const char* table; const char* insert; };
    // Each entry pairs a table with an insert that would give it a second row. The count before
    // the attempt shows that the one row is there, and the count after it shows that the refusal
    // neither added nor removed anything.
    for (const OneRow& t : {OneRow{"DT_SYSTEM", "INSERT INTO DT_SYSTEM (SHORTNRPREFIX) VALUES ('XXX')"},
                            OneRow{"SYSTEM_CONFIG_BO", "INSERT INTO SYSTEM_CONFIG_BO (E_MAIL_USER) VALUES ('x')"},
                            OneRow{"NR_ZASW", "INSERT INTO NR_ZASW (NR) VALUES (5)"},
                            OneRow{"NR_CERT", "INSERT INTO NR_CERT (NR) VALUES (5)"},
                            OneRow{"NR_KP", "INSERT INTO NR_KP (NR) VALUES (5)"},
                            OneRow{"USE_MODIFIED", "INSERT INTO USE_MODIFIED (SWITCHER) VALUES (0)"}}) {
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.table)).toInt(), 1) << t.table;
        refused(t.insert);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.table)).toInt(), 1) << t.table;
    }
    // Still 1 although the loop tried to insert 0, so the refused statement did not replace the
    // existing value.
    EXPECT_EQ(value("SELECT SWITCHER FROM USE_MODIFIED").toInt(), 1);
    EXPECT_EQ(value("SELECT RELV_ID_ FROM DT_SYSTEM").toString(), "a");
    // an emptied counter takes one row again
    run("DELETE FROM NR_ZASW");
    // Accepted because the table is empty at this point, so the rule is about the number of rows
    // and does not forbid inserting as such.
    run("INSERT INTO NR_ZASW (NR) VALUES (7)");
    EXPECT_EQ(value("SELECT NR FROM NR_ZASW").toInt(), 7);
}

// A branch change renames the member with the rows that refer to him and is listed by the number
// history, newest first; a change of an unknown number or to a taken one is refused.
TEST_F(LocalSchema, BranchChangeAndNumberHistory)
{
    // The first member is moved twice. The second only occupies the number QEV/BO/0008/12, which
    // the last refusal needs as a taken one.
    const int a = addMember(QStringLiteral("Kowalski"), QStringLiteral("QEV/XX/0007/12"));
    addMember(QStringLiteral("Nowak"), QStringLiteral("QEV/BO/0008/12"));
    // A bank entry refers to the member by the text of his number and not by WRK_ID, so a change
    // of number has to be carried into it; otherwise the payment would lose its owner.
    run("INSERT INTO WPL_BANK (NR_IDENT, KWOTA) VALUES ('QEV/XX/0007/12', 50)");

    EXPECT_TRUE(column("SELECT RNR_IDENT FROM GET_NUM_HIST('QEV/XX/0007/12')").isEmpty());
    // The second change starts from the result of the first, so the two form a chain from XX over
    // BD to BM. Run the other way round, the first call would meet a number that no member has.
    run("EXECUTE PROCEDURE CH_BR ('QEV/XX/0007/12', 'QEV/BD/0007/12')");
    run("EXECUTE PROCEDURE CH_BR ('QEV/BD/0007/12', 'QEV/BM/0007/12')");
    EXPECT_EQ(value(QStringLiteral("SELECT NR_IDENT FROM WORKERS WHERE WRK_ID = %1").arg(a)).toString(), "QEV/BM/0007/12");
    EXPECT_EQ(value("SELECT NR_IDENT FROM WPL_BANK").toString(), "QEV/BM/0007/12");
    // The history is asked for with the current number and is followed backwards: the change that
    // led to BM comes first, and the BD it started from leads on to the change from XX.
    EXPECT_EQ(column("SELECT RNR_IDENT || '>' || RDST_NR_IDENT FROM GET_NUM_HIST('QEV/BM/0007/12')"),
              QStringList({"QEV/BD/0007/12>QEV/BM/0007/12", "QEV/XX/0007/12>QEV/BD/0007/12"}));

    // The message has to name the number that caused the refusal: the unknown source in the first
    // call, the occupied target in the second. Looking for it in the text tells the two reasons
    // apart.
    EXPECT_TRUE(refused("EXECUTE PROCEDURE CH_BR ('QEV/XX/9999/12', 'QEV/BD/9999/12')").contains("QEV/XX/9999/12"));
    EXPECT_TRUE(refused("EXECUTE PROCEDURE CH_BR ('QEV/BM/0007/12', 'QEV/BO/0008/12')").contains("QEV/BO/0008/12"));
    // Two successful changes left two rows, so the refused calls recorded nothing.
    EXPECT_EQ(value("SELECT COUNT(*) FROM ZMIANANRU").toInt(), 2);

    // the next running number of a year code reads characters 8 to 11
    EXPECT_EQ(value("select max(substr(nr_ident,8,11)) from workers where nr_ident like '%/12' and transgr=0")
                  .toString(), "0008");
}

// Unpaid fees count a twelfth of the yearly fee for every month from admission (or the end of the
// paid period) to this month; the recomputation stores them with the balances in LOCALLIMITS.
TEST_F(LocalSchema, UnpaidFeesAndRecomputation)
{
    // The expected sums follow the calendar, so the test gives different figures in different
    // months. The member is admitted on 10 January of the current year, and the month of admission
    // counts in full, which makes the number of unpaid months equal to the number of the current
    // month.
    const QDate today = QDate::currentDate();
    const int a = addMember(QStringLiteral("Kowalski"), QStringLiteral("QEV/BD/0009/24"), 1,
                            QStringLiteral("%1-01-10").arg(today.year()));
    // State 9 is the only thing that matters about this member: no fee is expected from him,
    // although his admission date lies in the past.
    const int candidate = addMember(QStringLiteral("Nowak"), QStringLiteral("QEV/XX/0010/24"), 9);
    const QString year = QString::number(today.year());
    // The fees are read instead of written into the test, so it keeps working when the amounts
    // change. Both tables need a row for the current year; without one, value() reports a missing
    // row.
    const int fee = value("SELECT VAL FROM SKLADKI_RELV WHERE ROK = " + year).toInt();
    const int feeNarv = value("SELECT VAL FROM SKLADKI_NARV WHERE ROK = " + year).toInt();
    // months of this year's fee in grosze, rounded half up
    const auto due = [](int yearly, int months) { return months > 0 ? (qint64(yearly) * 100 * months + 6) / 12 : 0; };
    // Amounts are compared as whole grosze, because sums converted to double can differ in the
    // last digits even when the money is the same.
    const auto grosze = [](const QVariant& v) { return qRound64(v.toDouble() * 100); };

    // With a yearly fee of 400 and five months, due() computes (400 * 100 * 5 + 6) / 12 = 200006 /
    // 12 = 16667 grosze, that is 166.67. Adding 6, half of the divisor, before the integer
    // division is what rounds 16666.67 up.
    EXPECT_EQ(grosze(value(QStringLiteral("SELECT RES FROM F_NIEDOPLATA_OKREGOWA_FW(%1)").arg(a))),
              due(fee, today.month()));
    EXPECT_EQ(value(QStringLiteral("SELECT RES FROM F_NIEDOPLATA_OKREGOWA_FW(%1)").arg(candidate)).toInt(), 0);
    // For an unknown id the routine still returns a row, but with NULL in it. That differs from
    // the 0 of a member who owes nothing, and callers who calculate with the result have to allow
    // for it.
    EXPECT_TRUE(value("SELECT RES FROM F_NIEDOPLATA_OKREGOWA_FW(999999)").isNull());

    // the first half of the year paid (the second half's fee was cancelled), and money on the balance
    run(QStringLiteral("INSERT INTO WPLATY (WRK_ID, KWOTA, RODZAJ, OKRES_OD, OKRES_DO, VALID) VALUES (%1, %2, 2, "
                       "'%3-01-01', '%3-06-30', '1')").arg(a).arg(fee / 2).arg(year));
    // This payment covers July to December but has VALID '0', so it must not move the end of the
    // paid period. If it counted, the shortfall checked below would be 0 in the second half of the
    // year.
    run(QStringLiteral("INSERT INTO WPLATY (WRK_ID, KWOTA, RODZAJ, OKRES_OD, OKRES_DO, VALID) VALUES (%1, %2, 2, "
                       "'%3-07-01', '%3-12-31', '0')").arg(a).arg(fee / 2).arg(year));
    // An UPDATE is enough because the SALDO row was created together with the member. The matching
    // row of SALDO_NARV is left alone, which the check of SALDO_K relies on.
    run(QStringLiteral("UPDATE SALDO SET KWOTA = 25.5 WHERE WRK_ID = %1").arg(a));
    run(QStringLiteral("EXECUTE PROCEDURE SET_WORKERS_WPLATY (%1)").arg(a));
    QSqlQuery q = run(QStringLiteral("SELECT NADPL, NIEDOP, SALDO, NIEDOP_K, SALDO_K FROM LOCALLIMITS WHERE WRK_ID = %1")
                          .arg(a));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 25.5);
    // The valid payment reaches to 30 June, so only the months from July on are owed. In September
    // that is 9 - 6 = 3 months; up to June the difference is zero or negative and due() returns 0.
    EXPECT_EQ(grosze(q.value(1)), due(fee, today.month() - 6));
    // The stored balance is the money held less the shortfall. With a yearly fee of 400 in
    // September, that is 2550 - 10000 = -7450 grosze.
    EXPECT_EQ(grosze(q.value(2)), 2550 - due(fee, today.month() - 6));
    EXPECT_EQ(grosze(q.value(3)), due(feeNarv, today.month()));
    // No payment towards this second fee was entered, so it is owed from January, and with nothing
    // on SALDO_NARV the balance is the whole debt with a minus sign.
    EXPECT_EQ(grosze(q.value(4)), -due(feeNarv, today.month()));
    EXPECT_FALSE(refused("EXECUTE PROCEDURE SET_WORKERS_WPLATY (999999)").isEmpty());

    // the next fees run after what he has paid or owes; the half-year fee is half the yearly one
    q = run(QStringLiteral("SELECT f1.SUMA, f2.SUMA FROM F_SKLADKA_OKREGOWA_FW(%1) f1, F_SKLADKA_POL_OKREGOWA_FW(%1) f2")
                .arg(a));
    // Both routines are expected to return one row, so joining them without a condition gives one
    // row as well. If either returned none, the join would be empty and the test would stop here.
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), value("SELECT VAL FROM SKLADKI_RELV WHERE ROK = 2025").toInt());
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), q.value(0).toDouble() / 2);

    run(QStringLiteral("EXECUTE PROCEDURE SHIFT_DATES_N (%1, 6)").arg(a));
    // Six months after 31 December 2024 would be 31 June, which does not exist, so the last day of
    // June is expected. The cast drops the time of day, so only dates are compared.
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(DATAWAZNOSCI AS DATE) FROM WORKERS WHERE WRK_ID = %1").arg(a)).toDate(),
              QDate(2025, 6, 30));
}

// Follows one account through its life: added, found, changed with and without a new password, and
// deleted. The steps build on each other, so the order has to stay.
TEST_F(LocalSchema, UserProcedures)
{
    run("EXECUTE PROCEDURE ADDUSER ('jan', 'e10adc3949ba59abbe56e057f20f883e', 'Jan', 'Kowalski', 'PRACOWNIK')");
    // The account was added as 'jan' and is found as 'JAN', so the lookup ignores case. ADDUSER
    // must follow the same rule, which is why adding 'Jan' is refused below.
    EXPECT_EQ(value("EXECUTE PROCEDURE CHECKUSER ('JAN')").toInt(), 1);
    EXPECT_EQ(value("EXECUTE PROCEDURE CHECKUSER ('ewa')").toInt(), 0);
    // The message is checked for the Polish word for "exists", so a refusal for some other reason,
    // such as a bad argument, does not pass.
    EXPECT_TRUE(refused("EXECUTE PROCEDURE ADDUSER ('Jan', 'x', 'Jan', 'K', 'PRACOWNIK')").contains("istnieje"));

    // an empty password keeps the digest; a new one replaces it
    run("EXECUTE PROCEDURE MODIFYUSER ('jan', '', 'Jan', 'Kowalski-Nowak', 'KSIEGOWOSC')");
    // All three columns are read after the same call: surname and role must be the new ones, while
    // PASSWD must be what ADDUSER stored.
    QSqlQuery q = run("SELECT SURNAME, DROLE, PASSWD FROM USERS WHERE USERNAME = 'jan'");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Kowalski-Nowak");
    EXPECT_EQ(q.value(1).toString(), "KSIEGOWOSC");
    EXPECT_EQ(q.value(2).toString(), "e10adc3949ba59abbe56e057f20f883e");
    run("EXECUTE PROCEDURE MODIFYUSER ('jan', '0c9669ec677a29edba9daea8a68227df', 'Jan', 'K', 'KSIEGOWOSC')");
    EXPECT_EQ(value("SELECT PASSWD FROM USERS WHERE USERNAME = 'jan'").toString(), "0c9669ec677a29edba9daea8a68227df");

    // Changing an account that does not exist has to fail and not quietly create it or do nothing.
    EXPECT_FALSE(refused("EXECUTE PROCEDURE MODIFYUSER ('ewa', '', 'Ewa', 'K', 'ODCZYT')").isEmpty());
    run("EXECUTE PROCEDURE DELUSER ('jan')");
    EXPECT_EQ(value("EXECUTE PROCEDURE CHECKUSER ('jan')").toInt(), 0);
    // The second deletion finds no account and must raise an error, so a mistyped name is noticed
    // by the caller.
    EXPECT_FALSE(refused("EXECUTE PROCEDURE DELUSER ('jan')").isEmpty());
}

} // namespace

namespace {

// On the Firebird server, with real accounts: an account granted a role connects with it, writes
// what the role allows, and UNAME and the change log name that account.
TEST(LocalSchemaServer, RolesGrantWritesAndUnameNamesTheAccount)
{
    // A plain TEST, without the fixture, because the point is to connect several times to one
    // server database with different accounts and roles. Each connection lives in its own block
    // and is removed after it.
    const auto server = testsupport::firebirdServer();
    const QString name = testsupport::freshServerDatabase(QStringLiteral("roles"));
    // Firebird accounts belong to the server and not to a single database, so two runs at the same
    // time would collide on fixed names. The process id keeps them apart.
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    // The names are in capitals because the statements below use them without quotes and Firebird
    // then stores them in capitals. The later comparisons of UNAME with this text depend on that.
    const QString clerk = QStringLiteral("PRAC") + suffix;
    const QString reader = QStringLiteral("CZYT") + suffix;

    // Opens the shared test database under a connection name of its own. A failed open is
    // reported, but the handle is returned all the same, so the statements that follow fail too.
    auto connect = [&](const QString& conn, const QString& user, const QString& password, const QString& role) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), conn);
        db.setDatabaseName(name);
        db.setUserName(user);
        db.setPassword(password);
        // A role granted to an account takes effect when it is named at the connection, so it goes
        // into the connect options. With an empty role the option is left out, which the last
        // check of the reader uses.
        QString options = QStringLiteral("ISC_DPB_LC_CTYPE=WIN1250");
        if (!role.isEmpty())
            options += QStringLiteral(";ISC_DPB_SQL_ROLE_NAME=") + role;
        db.setConnectOptions(options);
        EXPECT_TRUE(db.open()) << user.toStdString() << ": " << db.lastError().text().toStdString();
        return db;
    };
    // Returns the query together with the result, so the caller can read the rows or the error
    // text afterwards. Unlike run(), it reports nothing by itself, because here a refusal is often
    // the expected outcome.
    auto exec = [](QSqlDatabase& db, const QString& sql) {
        QSqlQuery q(db);
        const bool ok = q.exec(sql);
        return std::make_pair(ok, q);
    };

    {
        // The inner blocks end the lifetime of the handle and of the queries before
        // removeDatabase() is called; Qt would otherwise warn that the connection is still in use.
        QSqlDatabase admin = connect(QStringLiteral("roles_admin"), QStringLiteral("SYSDBA"), server.sysdbaPassword, {});
        // accounts left by an interrupted earlier run go first
        exec(admin, QStringLiteral("DROP USER %1").arg(clerk));
        // The result is ignored on purpose: normally there is no such account and the statement
        // fails.
        exec(admin, QStringLiteral("DROP USER %1").arg(reader));
        // The accounts have to exist before a role can be granted to them, so the order of the
        // four statements matters.
        for (const QString& sql : {QStringLiteral("CREATE USER %1 PASSWORD 'Haslo123'").arg(clerk),
                                   QStringLiteral("CREATE USER %1 PASSWORD 'Haslo123'").arg(reader),
                                   QStringLiteral("GRANT PRACOWNIK TO %1").arg(clerk),
                                   QStringLiteral("GRANT ODCZYT TO %1").arg(reader)}) {
            auto [ok, q] = exec(admin, sql);
            EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("roles_admin"));

    {
        QSqlDatabase db = connect(QStringLiteral("roles_clerk"), clerk, QStringLiteral("Haslo123"), QStringLiteral("PRACOWNIK"));
        ASSERT_TRUE(db.transaction());
        auto [ok, q] = exec(db, QStringLiteral("INSERT INTO WORKERS (NAZWISKO, STAN) VALUES ('Źdźbło', 9) RETURNING WRK_ID"));
        ASSERT_TRUE(ok) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        const int wid = q.value(0).toInt();
        // Releases the open result of the INSERT ... RETURNING before the commit. The id has
        // already been copied, so the row is no longer needed.
        q.finish();
        ASSERT_TRUE(db.commit()) << db.lastError().text().toStdString();
        // Run as the clerk to show that the role may call the recomputation, which writes to
        // LOCALLIMITS.
        auto [ok2, q2] = exec(db, QStringLiteral("EXECUTE PROCEDURE SET_WORKERS_WPLATY (%1)").arg(wid));
        EXPECT_TRUE(ok2) << q2.lastError().text().toStdString();
        // Reads the account name from three places in one row: the member, his LOCALLIMITS row,
        // which the clerk never inserted himself, and the log. FIRST 1 is needed because a
        // subquery used as a column may return only one row, and the member can have several log
        // entries.
        auto [ok3, q3] = exec(db, QStringLiteral("SELECT W.UNAME, L.UNAME, (SELECT FIRST 1 USER_NAME FROM LOGS_ALL "
                                                 "WHERE WRK_ID = W.WRK_ID) FROM WORKERS W JOIN LOCALLIMITS L ON "
                                                 "L.WRK_ID = W.WRK_ID WHERE W.WRK_ID = %1").arg(wid));
        ASSERT_TRUE(ok3 && q3.next()) << q3.lastError().text().toStdString();
        EXPECT_EQ(q3.value(0).toString(), clerk);
        EXPECT_EQ(q3.value(1).toString(), clerk);
        EXPECT_EQ(q3.value(2).toString(), clerk);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("roles_clerk"));

    {
        QSqlDatabase db = connect(QStringLiteral("roles_reader"), reader, QStringLiteral("Haslo123"), QStringLiteral("ODCZYT"));
        EXPECT_TRUE(exec(db, QStringLiteral("SELECT COUNT(*) FROM WORKERS")).first);
        EXPECT_FALSE(exec(db, QStringLiteral("INSERT INTO WORKERS (NAZWISKO) VALUES ('Obcy')")).first);
        EXPECT_FALSE(exec(db, QStringLiteral("DELETE FROM WPLATY")).first);
        // The one write expected of the reading role: noting the time of a login. No account is
        // called 'x', so no row changes and only the permission is tested.
        EXPECT_TRUE(exec(db, QStringLiteral("UPDATE USERS SET LAST_LOGIN = CURRENT_TIMESTAMP WHERE USERNAME = 'x'")).first);
        // it runs the routines that only read, none that writes what it may not, and takes no keys
        for (const char* sql : {"SELECT RES FROM F_NIEDOPLATA_OKREGOWA_FW(1)", "SELECT RES FROM F_NIEDOPLATA_KRAJOWA_FW(1)",
                                "SELECT SUMA FROM F_SKLADKA_OKREGOWA(CURRENT_DATE)", "SELECT SUMA FROM F_SKLADKA_UBEZP_FW(1)",
                                "SELECT * FROM GET_NUM_HIST('x')", "SELECT OWN_RELV_ID() FROM RDB$DATABASE",
                                "SELECT COUNT(*) FROM SHOWBADPESELS('WORKERS', 'PESEL', 'DATAURODZENIA', 'WRK_ID')",
                                "EXECUTE PROCEDURE CHECKUSER ('x')"})
            EXPECT_TRUE(exec(db, QString::fromLatin1(sql)).first) << sql;
        for (const char* sql : {"EXECUTE PROCEDURE WPL_BANK_DODAJ (NULL, 999999, CURRENT_TIMESTAMP, 'x', '1', 1, 2, 0)",
                                "EXECUTE PROCEDURE SET_WORKERS_WPLATY (1)", "EXECUTE PROCEDURE DELUSER ('x')",
                                "SELECT GEN_ID(ID_WPL, 1) FROM RDB$DATABASE"}) {
            auto [ok, q] = exec(db, QString::fromLatin1(sql));
            EXPECT_FALSE(ok) << sql;
            // A failure alone would prove little: DELUSER for an unknown account is refused even
            // for SYSDBA, as the test of the user procedures shows. Only the text about the
            // missing permission tells that the role was the reason.
            EXPECT_TRUE(q.lastError().text().contains(QStringLiteral("no permission"))) << sql << ": " << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("roles_reader"));

    {
        // without a role the account reads nothing of the register
        QSqlDatabase db = connect(QStringLiteral("roles_none"), reader, QStringLiteral("Haslo123"), {});
        // The same account read this table a moment ago with its role, so the right to read
        // belongs to the role and not to the account.
        EXPECT_FALSE(exec(db, QStringLiteral("SELECT COUNT(*) FROM WORKERS")).first);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("roles_none"));

    {
        QSqlDatabase admin = connect(QStringLiteral("roles_admin2"), QStringLiteral("SYSDBA"), server.sysdbaPassword, {});
        // Dropping the test database would not remove the accounts, since they belong to the
        // server, so they are deleted here once their own connections are closed.
        exec(admin, QStringLiteral("DROP USER %1").arg(clerk));
        exec(admin, QStringLiteral("DROP USER %1").arg(reader));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("roles_admin2"));
}

} // namespace
