// The demo and benchmark register that db/local/demo/fill writes: valid identifiers and account
// numbers, cached figures that agree with the database's own recomputation, a realistic spread of
// records, the same register for the same seed, and no second fill of a filled register.
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using FillResult = testsupport::ScriptResult;

// The database path goes first and the options follow it. The exit code is handed back unchecked,
// because one test expects the script to refuse.
FillResult fill(const QString& fdb, const QStringList& extra)
{
    return testsupport::runScript(QStringLiteral("db/local/demo/fill"), QStringList{fdb} + extra);
}

// Opens the file under a named Qt connection. The caller has to close it, let go of every handle
// and only then call removeDatabase with the same name, or the name can't be reused cleanly.
QSqlDatabase open(const QString& connection, const QString& fdb)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connection);
    db.setDatabaseName(fdb);
    db.setUserName(QStringLiteral("SYSDBA"));
    // The connection character set governs how text is converted between Qt and the database, so
    // the checks that search for letters such as 'ł' depend on it.
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=WIN1250"));
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

QStringList rows(QSqlDatabase& db, const QString& sql)
{
    return testsupport::queryRows(db, sql);
}

// Reads the first row as an integer, so the query should select a single column. No rows gives -1,
// which fails both kinds of check used below, "equals 0" and "greater than 0", instead of passing
// as a zero count.
int number(QSqlDatabase& db, const QString& sql)
{
    const QStringList r = rows(db, sql);
    return r.isEmpty() ? -1 : r.first().toInt();
}

// Multiplies the first ten digits by the weights and compares the eleventh with what brings the
// sum up to a multiple of ten. For 00000000017 the sum is 1 * 3 = 3, so the last digit must be 7.
// The outer % 10 turns 10 into 0 when the sum is already a multiple of ten.
bool peselValid(const QString& p)
{
    static const int w[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    if (p.size() != 11)
        return false;
    int sum = 0;
    for (int i = 0; i < 11; ++i)
        if (!p[i].isDigit())
            return false;
    for (int i = 0; i < 10; ++i)
        sum += p[i].digitValue() * w[i];
    return (10 - sum % 10) % 10 == p[10].digitValue();
}

// A Polish account number: 26 digits whose IBAN form (PL) leaves 1 modulo 97.
bool accountValid(const QString& a)
{
    if (a.size() != 26)
        return false;
    // The IBAN check moves the country code and check digits to the end and writes letters as
    // numbers, P as 25 and L as 21, hence 2521 before the first two digits.
    const QString iban = a.mid(2) + QStringLiteral("2521") + a.left(2);
    int rest = 0;
    for (QChar c : iban) {
        if (!c.isDigit())
            return false;
        // The 30-digit number fits no integer type, so the remainder is carried digit by digit. A
        // remainder of 96 followed by the digit 5 gives 965 % 97 = 92, and the value before the
        // modulo never exceeds 969.
        rest = (rest * 10 + c.digitValue()) % 97;
    }
    return rest == 1;
}

// The script runs once for the whole suite and the tests share its database file, while each test
// opens and drops its own connection.
class DemoRegister : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        path_ = new QString(testsupport::freshLocalDatabase(QStringLiteral("demo")));
        const FillResult r = fill(*path_, {QStringLiteral("--members"), QStringLiteral("400")});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete path_;
        path_ = nullptr;
    }
    void SetUp() override { db_ = open(QStringLiteral("demo"), *path_); }
    void TearDown() override
    {
        // The order matters: Qt warns that a connection is still in use if removeDatabase runs
        // while db_ refers to it, so the member is reset to an empty handle first.
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("demo"));
    }

    // Static because googletest builds a new fixture object for each test, while the path must
    // last from suite set-up to tear-down.
    static QString* path_;
    QSqlDatabase db_;
};
QString* DemoRegister::path_ = nullptr;

TEST_F(DemoRegister, IdentifiersAndAccountsAreValid)
{
    // The order of the columns fixes the meaning of f[0] to f[5] below. COALESCE makes a missing
    // account an empty string, which fails the check for KONTO_OK but is allowed for KONTO_KR.
    const QStringList members = rows(db_, QStringLiteral(
        "SELECT PESEL, COALESCE(KONTO_OK, ''), COALESCE(KONTO_KR, ''), NR_IDENT, SHORT_NR, TRANSGR FROM WORKERS"));
    ASSERT_EQ(members.size(), 400);
    static const QRegularExpression layout(QStringLiteral("^QEV/([A-Z]{2})/(\\d{4})/(\\d{2})$"));
    QSet<QString> pesels, numbers;
    int national = 0;
    for (const QString& m : members) {
        const QStringList f = m.split(u'|');
        EXPECT_TRUE(peselValid(f[0])) << f[0].toStdString();
        EXPECT_TRUE(accountValid(f[1])) << f[1].toStdString();
        if (!f[2].isEmpty()) {
            ++national;
            EXPECT_TRUE(accountValid(f[2])) << f[2].toStdString();
        }
        const auto match = layout.match(f[3]);
        // Stops the test on a mismatch, since the captures used next would be empty.
        ASSERT_TRUE(match.hasMatch()) << f[3].toStdString();
        // The short number is the last part of NR_IDENT followed by its four digits, except that
        // 02 is written as 01. QEV/AB/1234/05 gives 051234, and QEV/AB/1234/02 gives 011234.
        const QString yy = match.captured(3) == QLatin1String("02") ? QStringLiteral("01") : match.captured(3);
        EXPECT_EQ(f[4], yy + match.captured(2)) << f[3].toStdString();
        // Comparing two truth values checks both directions: TR requires the flag, and the flag
        // requires TR.
        EXPECT_EQ(match.captured(1) == QLatin1String("TR"), f[5] == QLatin1String("1")) << f[3].toStdString();
        pesels.insert(f[0]);
        numbers.insert(f[3]);
    }
    // A set drops repeats, so a size of 400 means that no two members share a value.
    EXPECT_EQ(pesels.size(), 400);
    EXPECT_EQ(numbers.size(), 400);
    EXPECT_GT(national, 380);
    // Polish letters reach the database
    EXPECT_GT(number(db_, QStringLiteral("SELECT COUNT(*) FROM WORKERS WHERE NAZWISKO CONTAINING 'ł' "
                                         "OR NAZWISKO CONTAINING 'ś' OR NAZWISKO CONTAINING 'ż'")), 0);
}

// The cached figures of LOCALLIMITS and the balances agree with the database's own functions,
// so the demo shows what a recomputation would show.
TEST_F(DemoRegister, CachedFiguresAgreeWithTheDatabase)
{
    EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM WORKERS W JOIN LOCALLIMITS L ON L.WRK_ID = W.WRK_ID "
                          "WHERE L.NIEDOP <> (SELECT RES FROM F_NIEDOPLATA_OKREGOWA_FW(W.WRK_ID)) "
                          "OR L.NIEDOP_K <> (SELECT RES FROM F_NIEDOPLATA_KRAJOWA_FW(W.WRK_ID))"), 0);
    // The cached balance is the credit less the debt, so a credit of 50 and a debt of 120 must be
    // stored as -70. The same rule holds for the _K columns, whose credit comes from SALDO_NARV.
    EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM LOCALLIMITS L JOIN SALDO S ON S.WRK_ID = L.WRK_ID "
                          "JOIN SALDO_NARV N ON N.WRK_ID = L.WRK_ID WHERE L.NADPL <> S.KWOTA OR L.NADPL_K <> N.KWOTA "
                          "OR L.SALDO <> L.NADPL - L.NIEDOP OR L.SALDO_K <> L.NADPL_K - L.NIEDOP_K"), 0);
    // some members owe fees, some have money on the balance
    EXPECT_GT(number(db_, "SELECT COUNT(*) FROM LOCALLIMITS WHERE NIEDOP > 0"), 0);
    EXPECT_GT(number(db_, "SELECT COUNT(*) FROM LOCALLIMITS WHERE NADPL > 0"), 0);
    // the debt of the latest valid suspension is the one cached
    EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM LOCALLIMITS L JOIN WORKERS W ON W.WRK_ID = L.WRK_ID "
                          "WHERE W.STAN <> 1 AND L.DLUG IS DISTINCT FROM COALESCE((SELECT Z.DLUG FROM ZAWIESZ Z "
                          "WHERE Z.WRK_ID = L.WRK_ID AND Z.ID = (SELECT MAX(ID) FROM ZAWIESZ Z1 WHERE "
                          "Z1.WRK_ID = L.WRK_ID AND Z1.VALID = '1')), 0)"), 0);
}

TEST_F(DemoRegister, RecordsAreSpreadAsInARealRegister)
{
    // Each string is spliced into the IN list, and a group passes as soon as one of its states
    // occurs.
    for (const char* states : {"1", "2, 3, 4", "5, 6, 7, 8", "9"})
        EXPECT_GT(number(db_, QStringLiteral("SELECT COUNT(*) FROM WORKERS WHERE STAN IN (%1)").arg(states)), 0) << states;
    EXPECT_GT(number(db_, "SELECT COUNT(*) FROM WORKERS WHERE STAN = 1"), 250);
    EXPECT_GE(number(db_, "SELECT COUNT(DISTINCT EXTRACT(YEAR FROM DATAWPLATY)) FROM WPLATY"), 5);
    EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM WORKERS W WHERE NOT EXISTS (SELECT 1 FROM DADR D WHERE D.WRK_ID = W.WRK_ID)"), 0);
    // A member in one of these states needs a ZAWIESZ row whose RODZAJ equals the state itself; a
    // row of another kind doesn't count.
    EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM WORKERS W WHERE (W.STAN BETWEEN 2 AND 8 OR W.STAN = 11) AND NOT EXISTS "
                          "(SELECT 1 FROM ZAWIESZ Z WHERE Z.WRK_ID = W.WRK_ID AND Z.RODZAJ = W.STAN)"), 0);
    EXPECT_GT(number(db_, "SELECT COUNT(*) FROM UBEZP"), 300);
    EXPECT_GT(number(db_, "SELECT COUNT(*) FROM UPRAWNIENIA"), 300);
    EXPECT_GT(number(db_, "SELECT COUNT(*) FROM WPLATY_NARV"), 300);
    EXPECT_GT(number(db_, "SELECT COUNT(*) FROM WPL_BANK W JOIN WORKERS M ON M.KONTO_OK = W.KONTO"), 0);
    EXPECT_GT(number(db_, "SELECT COUNT(*) FROM RUB_RUBERS"), 0);
    // an active member whose fees are paid holds a certificate valid to the end of a year
    EXPECT_GT(number(db_, "SELECT COUNT(*) FROM WORKERS W JOIN ZASW Z ON Z.WRK_ID = W.WRK_ID AND "
                          "Z.DATAWAZNOSCI = W.DATAWAZNOSCI WHERE W.STAN = 1"), 0);

    // the generators stand past the ids the register used
    QSqlQuery q(db_);
    ASSERT_TRUE(q.exec("INSERT INTO WORKERS (NAZWISKO) VALUES ('Nowy') RETURNING WRK_ID")) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    // The fixture fills 400 members, so the next id is 401. Changing the member count there means
    // changing this number too.
    EXPECT_EQ(q.value(0).toInt(), 401);
    // These inserts leave out the id, so the database has to supply one that the filled rows
    // haven't taken.
    for (const char* insert : {"INSERT INTO WPLATY (WRK_ID, KWOTA, RODZAJ) VALUES (1, 10, 9)",
                               "INSERT INTO ZASW (WRK_ID) VALUES (1)", "INSERT INTO UBEZP (WRK_ID) VALUES (1)",
                               "INSERT INTO UPRAWNIENIA (WRK_ID) VALUES (1)", "INSERT INTO ZAWIESZ (WRK_ID) VALUES (1)",
                               "INSERT INTO RUB_RUBERS (NAZWISKO) VALUES ('Nowa')"})
        EXPECT_TRUE(q.exec(insert)) << insert << ": " << q.lastError().text().toStdString();
}

// A demo member's card saves as it is: every member has the registered, correspondence and
// journal addresses the card requires, whose postcodes the dictionary knows; nothing of the register
// happened after today, and nobody bears the same given name twice.
TEST_F(DemoRegister, EveryCardSavesAsItIsAndNothingLiesAhead)
{
    // The comparison A.KOD > '' rejects NULL as well as an empty string. PADR isn't required here,
    // but its postcodes are checked against the dictionary further down.
    for (const char* table : {"DADR", "KADR", "CADR"})
        EXPECT_EQ(number(db_, QStringLiteral("SELECT COUNT(*) FROM WORKERS W WHERE NOT EXISTS (SELECT 1 FROM %1 A "
                                             "WHERE A.WRK_ID = W.WRK_ID AND A.KOD > '' AND A.POCZTA > '')").arg(table)), 0)
            << table;
    // Each entry is a table name with its condition, placed after FROM. A NULL date doesn't count
    // as lying ahead.
    for (const char* dates : {"WORKERS WHERE DATAPRZYJECIA > CURRENT_DATE OR DATAUCHWALY > CURRENT_DATE "
                              "OR DATADODANIA > CURRENT_DATE OR DATAWNIOSKU > CURRENT_DATE",
                              "WPLATY WHERE DATAWPLATY > CURRENT_DATE", "WPLATY_NARV WHERE DATAWPLATY > CURRENT_DATE",
                              "ZAWIESZ WHERE DATA_OD > CURRENT_DATE", "KORESP WHERE DATAWYSLANIA > CURRENT_DATE"})
        EXPECT_EQ(number(db_, QStringLiteral("SELECT COUNT(*) FROM %1").arg(dates)), 0) << dates;
    // Compares the text before the first space with all the text after it. For "Anna Anna" the
    // space is at 5, so characters 1 to 4 are compared with those from 6 on.
    EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM WORKERS WHERE POSITION(' ' IN IMIONA) > 0 AND "
                          "SUBSTRING(IMIONA FROM 1 FOR POSITION(' ' IN IMIONA) - 1) = "
                          "SUBSTRING(IMIONA FROM POSITION(' ' IN IMIONA) + 1)"), 0);
    // Without any two-part names the check above would pass with nothing to compare.
    EXPECT_GT(number(db_, "SELECT COUNT(*) FROM WORKERS WHERE POSITION(' ' IN IMIONA) > 0"), 0);
    // every postcode of an address finds its town in the dictionary, once
    for (const char* table : {"DADR", "KADR", "PADR", "CADR"})
        EXPECT_EQ(number(db_, QStringLiteral("SELECT COUNT(*) FROM %1 A WHERE A.KOD > '' AND NOT EXISTS (SELECT 1 FROM "
                                             "DT_KODY_POCZTOWE K WHERE K.KOD = A.KOD AND K.MIEJSCOWOSC = A.MIEJSCOWOSC)")
                                  .arg(table)), 0)
            << table;
    // Grouping is by the pair, so one postcode may serve several towns, but the same pair may not
    // appear twice.
    EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM (SELECT KOD, MIEJSCOWOSC FROM DT_KODY_POCZTOWE GROUP BY KOD, MIEJSCOWOSC "
                          "HAVING COUNT(*) > 1)"), 0);
}

TEST(DemoFill, SameSeedSameRegisterAndNoSecondFill)
{
    // A fixed date keeps the result independent of the day the test runs, and it is why the latest
    // payment year is expected to be 2025.
    const QStringList args = {"--members", "120", "--today", "2025-03-15"};
    const QString a = testsupport::freshLocalDatabase(QStringLiteral("seed_a"));
    const QString b = testsupport::freshLocalDatabase(QStringLiteral("seed_b"));
    const QString c = testsupport::freshLocalDatabase(QStringLiteral("seed_c"));
    // Neither a nor b is given a seed, so their equality also requires the script's default seed
    // to be constant.
    ASSERT_EQ(fill(a, args).exitCode, 0);
    ASSERT_EQ(fill(b, args).exitCode, 0);
    ASSERT_EQ(fill(c, args + QStringList{"--seed", "7"}).exitCode, 0);
    // The repeated fill comes before the dumps, so comparing a with b also shows that the refused
    // run left the dumped values of a as they were.
    const FillResult again = fill(a, args);
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains(QStringLiteral("zawiera już członków"))) << again.output.toStdString();

    // The fixed row order lets the dumps be compared as plain text.
    const QString dump = QStringLiteral(
        "SELECT W.WRK_ID, NR_IDENT, PESEL, NAZWISKO, IMIONA, KONTO_OK, STAN, L.SALDO, "
        "(SELECT SUM(KWOTA) FROM WPLATY P WHERE P.WRK_ID = W.WRK_ID) FROM WORKERS W "
        "JOIN LOCALLIMITS L ON L.WRK_ID = W.WRK_ID ORDER BY W.WRK_ID");
    QStringList dumps;
    for (const QString& path : {a, b, c}) {
        {
            // The inner block destroys this handle before removeDatabase runs, which frees the
            // name "dump" for the next file.
            QSqlDatabase db = open(QStringLiteral("dump"), path);
            dumps << rows(db, dump).join(u'\n');
            EXPECT_EQ(number(db, "SELECT COUNT(*) FROM WORKERS"), 120);
            EXPECT_EQ(number(db, "SELECT MAX(EXTRACT(YEAR FROM DATAWPLATY)) FROM WPLATY"), 2025);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("dump"));
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_NE(dumps[0], dumps[2]);
}

} // namespace
