// The statement imports on the real databases: the fixtures of every layout read end to end, a file
// read again or overlapping, lines the database refuses, bad files; the national import on the
// central server; the kind guess and the line insert on both back ends.
#include "finance/StatementImport.h"
#include "finance/StatementLines.h"
#include "platform/DbConnection.h"
#include "platform/ScriptedUiService.h"
#include "platform/TextCodec.h"
#include "tests/finance/FinanceFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace finance;

namespace {

const QString Prefix = QStringLiteral("123456780000000000");
const YearFees Fees{300, 120, 150, 70};

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// A folder of statement files written for one test.
class Files {
public:
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // Lines given in UTF-8, written in Windows-1250 with CR LF.
    QString lines(const QString& name, std::initializer_list<const char*> lines)
    {
        QByteArray content;
        for (const char* l : lines)
            content += platform::textcodec::toWindows1250(QString::fromUtf8(l)) + "\r\n";
        return write(name, content);
    }
    QString copyFixture(const char* fixture, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile::copy(testsupport::fixturePath(QStringLiteral("statements/") + QString::fromLatin1(fixture)), path);
        return path;
    }

private:
    QTemporaryDir m_dir;
};

class StatementImportTest : public ::testing::TestWithParam<Office> {
protected:
    StatementImportTest() : db(GetParam()), guard(ui) {}

    ImportSettings settings(const QString& code = QStringLiteral("QEV")) const
    {
        ImportSettings s;
        s.chamberCode = code;
        s.bankAccountPrefix = Prefix;
        s.fees = Fees;
        s.today = QDate::currentDate();
        return s;
    }
    ImportOutcome run(const QString& path, ImportResult& result, const QString& code = QStringLiteral("QEV"))
    {
        StatementImport import(db.tx(), db.office, settings(code));
        return db.national() ? import.RunNational(path, result) : import.RunRegional(path, result);
    }
    int lines() { return db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK")).toInt(); }
    int files() { return db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_WYCIAGI")).toInt(); }

    fintest::OfficeDb db;
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard;
    Files dir;
};

class RegionalImport : public StatementImportTest {};
class NationalImport : public StatementImportTest {};

TEST(KindForAmount, LastMatchingFeeWins)
{
    const struct {
        YearFees fees;
        const char* amount;
        int kind;
    } cases[] = {
        {{300, 120, 150, 70}, "150.00", 2}, // entry fee and half the regional fee
        {{300, 120, 150, 70}, "300.00", 5}, // the regional fee and half of it with the entry fee
        {{300, 120, 150, 70}, "450.00", 5},
        {{300, 120, 150, 70}, "120.00", 3},
        {{300, 120, 150, 70}, "70.00", 4},
        {{300, 120, 150, 70}, "190.00", 6},
        {{300, 120, 150, 70}, "150.01", 0},
        {{300, 120, 150, 70}, "-150.00", 0},
        {{300, 120, 150, 70}, "0.00", 0},
        {{301, 70, 100, 70}, "150.00", 2},  // half of 301 is 150
        {{301, 70, 100, 70}, "70.00", 4},   // the national fee equals insurance
        {{300, 120, 0, 70}, "0.00", 1},
        // A fee the year lacks matches nothing: no entry fee turns half the regional fee into kind 5,
        // and without any fee every amount stays kind 0 for the clerk.
        {{300, 120, std::nullopt, 70}, "150.00", 2},
        {{std::nullopt, 120, 150, 70}, "150.00", 1},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "0.00", 0},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "400.00", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindForAmount(*Money::parse(QString::fromLatin1(c.amount)), c.fees), c.kind) << c.amount;
}

TEST_P(StatementImportTest, AddStatementLineWritesTheLineOrNothing)
{
    const StatementLine line{QDate(2024, 3, 1), u8("Składka Łukasz"), QStringLiteral("12123456780000000000001234"),
                             Money::fromZloty(150), QDate(2024, 3, 2)};
    db.tx().start();
    EXPECT_TRUE(AddStatementLine(db.tx(), db.office, Fees, line));
    db.tx().commit();
    const QString stamp = db.national() ? QStringLiteral("CAST(DATA_STEMPEL AS DATE)") : QStringLiteral("ID_BUFOR");
    const QStringList rows = testsupport::queryRows(
        db.connection().defaultTransaction().database(),
        QStringLiteral("SELECT OPIS, KONTO, RODZAJ, UBEZP, ZATW, PRZYDZ, NR_IDENT, %1 FROM WPL_BANK").arg(stamp));
    const QString expected = db.national() ? u8("Składka Łukasz|12123456780000000000001234|2|0|0|0||2024-03-02")
                                           : u8("Składka Łukasz|12123456780000000000001234|2|0|0|0||0");
    EXPECT_EQ(rows.join(QStringLiteral("\n")).toStdString(), expected.toStdString());
    EXPECT_EQ(db.amount(QStringLiteral("SELECT KWOTA FROM WPL_BANK")), QStringLiteral("150.00"));

    // An account too long for its column: nothing is added and the transaction goes on.
    StatementLine bad = line;
    bad.account = QString(50, u'1');
    db.tx().start();
    EXPECT_FALSE(AddStatementLine(db.tx(), db.office, Fees, bad));
    EXPECT_TRUE(AddStatementLine(db.tx(), db.office, Fees, line));
    db.tx().commit();
    EXPECT_EQ(lines(), 2);
    if (db.national())
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("cos nie tak z danymi: 2024-03-01 2024-03-02 ") + bad.account
                                        + u8(" 150.00 2\nKonto ma 50 znaków, a pole mieści najwyżej 40."));
    else
        EXPECT_TRUE(ui.messages().empty());
}

// Every layout's fixture through the regional import: lines, their kinds and the file's row.
TEST_P(RegionalImport, EveryLayoutFixtureIsImported)
{
    const struct {
        const char* fixture;
        const char* code;
        int records;
        int stored;
    } fixtures[] = {
        {"qev_a.txt", "QEV", 2, 2}, {"qev_b.csv", "QEV", 3, 2}, {"trx.txt", "TRX", 4, 1}, {"fyh.txt", "FYH", 3, 2},
        {"noj.txt", "NOJ", 2, 2},   {"bvt.txt", "BVT", 1, 1},   {"cyl.csv", "CYŁ", 2, 2}, {"kyt.csv", "KYT", 2, 2},
        {"yiw.csv", "YIW", 1, 1},   {"jox.txt", "JOX", 3, 2},   {"vag.csv", "VAG", 3, 2},
    };
    int total = 0;
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.fixture);
        ImportResult result;
        const QString path = testsupport::fixturePath(QStringLiteral("statements/") + QString::fromLatin1(f.fixture));
        EXPECT_EQ(run(path, result, QString::fromUtf8(f.code)), ImportOutcome::Done);
        EXPECT_EQ(result.records, f.records);
        EXPECT_EQ(result.stored, f.stored);
        total += f.stored;
        EXPECT_EQ(lines(), total);
    }
    EXPECT_EQ(files(), 11);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK_KLUCZE")).toInt(), total);
    // QEV form A: 150.00 is kind 2 with these fees; its account is the payer's virtual account.
    EXPECT_EQ(db.value(QStringLiteral("SELECT RODZAJ FROM WPL_BANK WHERE KONTO = '12123456780000000000001234' AND KWOTA = 150 "
                                      "AND OPIS = 'Jan Kowalski Składka okręgowa'"))
                  .toInt(),
              2);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK WHERE OPIS = 'Ewa Źródło' OR OPIS LIKE '%Ewa Źródło%'")).toInt(), 1);
    EXPECT_EQ(db.value(QStringLiteral("SELECT FILENAME FROM WPL_WYCIAGI WHERE FILENAME LIKE 'QEV_A%'")).toString(),
              QStringLiteral("QEV_A.TXT"));
}

TEST_P(RegionalImport, ARecordIsPostedOnceWhateverTheFile)
{
    const QString first = dir.lines(QStringLiteral("marzec.txt"),
                                    {"01,20240301", "02,x,x,x,001234,15000,Jan", "02,x,x,x,001234,15000,Jan",
                                     "02,x,x,x,001235,2000,Ewa"});
    ImportResult result;
    ASSERT_EQ(run(first, result, QStringLiteral("FYH")), ImportOutcome::Done);
    EXPECT_EQ(result.stored, 3); // two identical payments in one file both stay
    EXPECT_EQ(lines(), 3);

    // The same name again, from another folder and in other letters: two questions; No leaves all as it was.
    QTemporaryDir other;
    const QString again = other.filePath(QStringLiteral("MARZEC.TXT"));
    QFile::copy(first, again);
    ui.queueAnswer(true);
    ui.queueAnswer(false);
    EXPECT_EQ(run(again, result, QStringLiteral("FYH")), ImportOutcome::Cancelled);
    ASSERT_EQ(ui.questions().size(), 2u);
    EXPECT_TRUE(ui.questions()[0].text.startsWith(QStringLiteral("Plik MARZEC.TXT był już wczytany dnia ")));
    EXPECT_TRUE(ui.questions()[0].text.endsWith(QStringLiteral("\nWczytać ponownie?")));
    EXPECT_TRUE(ui.questions()[1].text.endsWith(QStringLiteral("\nWczytać ponownie - jesteś pewien!! ?")));
    EXPECT_EQ(ui.questions()[1].title, QStringLiteral("Potwierdzenie"));

    // Yes to both: every record is listed as read before, nothing is added, no second file row.
    ui.queueAnswer(true);
    ui.queueAnswer(true);
    EXPECT_EQ(run(again, result, QStringLiteral("FYH")), ImportOutcome::Done);
    EXPECT_EQ(result.records, 3);
    EXPECT_EQ(result.stored, 0);
    EXPECT_EQ(result.errors.size(), 3);
    EXPECT_EQ(result.errors[0], QStringLiteral("Wpłata wczytana już wcześniej: 02,x,x,x,001234,15000,Jan"));
    EXPECT_EQ(lines(), 3);
    EXPECT_EQ(files(), 1);

    // An overlapping statement under a new name adds only its new record.
    const QString overlap = dir.lines(QStringLiteral("marzec2.txt"),
                                      {"01,20240301", "02,x,x,x,001235,2000,Ewa", "02,x,x,x,001236,3000,Adam"});
    EXPECT_EQ(run(overlap, result, QStringLiteral("FYH")), ImportOutcome::Done);
    EXPECT_EQ(result.stored, 1);
    EXPECT_EQ(lines(), 4);
    EXPECT_EQ(files(), 2);
}

TEST_P(RegionalImport, ALineTheDatabaseRefusesIsListedAndTheOthersStay)
{
    db.exec(QStringLiteral("CREATE EXCEPTION E_NO_13 'trzynaście'"));
    db.exec(QStringLiteral("CREATE TRIGGER WPL_BANK_NO_13 FOR WPL_BANK BEFORE INSERT AS BEGIN "
                           "IF (NEW.KWOTA = 13) THEN EXCEPTION E_NO_13; END"));
    db.exec(QStringLiteral("CREATE TRIGGER WPL_BANK_KLUCZE_NO_25 FOR WPL_BANK_KLUCZE BEFORE INSERT AS BEGIN "
                           "IF (EXISTS (SELECT 1 FROM WPL_BANK WHERE ID = NEW.ID_WPL_BANK AND KWOTA = 25)) "
                           "THEN EXCEPTION E_NO_13; END"));
    const QString path = dir.lines(QStringLiteral("t.txt"), {"01,20240301", "02,x,x,x,001234,1300,Feralny",
                                                              "02,x,x,x,001235,2000,Ewa"});
    ImportResult result;
    ASSERT_EQ(run(path, result, QStringLiteral("FYH")), ImportOutcome::Done);
    EXPECT_EQ(result.records, 2);
    EXPECT_EQ(result.stored, 1);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("02,x,x,x,001234,1300,Feralny")});
    EXPECT_TRUE(ui.messageTexts().contains(QStringLiteral("Błąd dodawania rekordu do bazy")));
    EXPECT_EQ(lines(), 1);
    // Its key went with it: once the database accepts it, a second reading brings it in.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK_KLUCZE")).toInt(), 1);

    // A key the database refuses takes its line away with it.
    const QString refused = dir.lines(QStringLiteral("t2.txt"), {"01,20240302", "02,x,x,x,001236,2500,Adam"});
    ASSERT_EQ(run(refused, result, QStringLiteral("FYH")), ImportOutcome::Done);
    EXPECT_EQ(result.stored, 0);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("02,x,x,x,001236,2500,Adam")});
    EXPECT_EQ(lines(), 1);
}

// A file of many records is added as one set: the records read before, a line the staging refuses
// (too long) and one the database refuses (a trigger) are each found, in the order of the file.
TEST_P(RegionalImport, ALargeFileFindsEachLineItCannotAdd)
{
    db.exec(QStringLiteral("CREATE EXCEPTION E_NO_13 'trzynaście'"));
    db.exec(QStringLiteral("CREATE TRIGGER WPL_BANK_NO_13 FOR WPL_BANK BEFORE INSERT AS BEGIN "
                           "IF (NEW.KWOTA = 13) THEN EXCEPTION E_NO_13; END"));
    const auto record = [](int i) {
        const int grosze = i == 150 ? 1300 : 1000 + i;
        const QByteArray name = i == 300 ? QByteArray(2100, 'x') : "Osoba " + QByteArray::number(i);
        return "02,x,x,x," + QByteArray::number(100000 + i) + "," + QByteArray::number(grosze) + "," + name;
    };
    QByteArray before = "01,20240301\r\n", file = before;
    for (int i = 0; i < 400; ++i) {
        if (i < 10)
            before += record(i) + "\r\n";
        file += record(i) + "\r\n";
    }
    ImportResult result;
    ASSERT_EQ(run(dir.write(QStringLiteral("poczatek.txt"), before), result, QStringLiteral("FYH")), ImportOutcome::Done);
    ASSERT_EQ(result.stored, 10);
    ui.clearRecords();

    ASSERT_EQ(run(dir.write(QStringLiteral("calosc.txt"), file), result, QStringLiteral("FYH")), ImportOutcome::Done);
    EXPECT_EQ(result.records, 400);
    EXPECT_EQ(result.stored, 388);
    ASSERT_EQ(result.errors.size(), 12);
    EXPECT_EQ(result.errors[0], QStringLiteral("Wpłata wczytana już wcześniej: ") + QString::fromLatin1(record(0)));
    EXPECT_EQ(result.errors[10], QString::fromLatin1(record(150)));
    EXPECT_EQ(result.errors[11], QString::fromLatin1(record(300)) + u8(" — opis ma %1 znaków, a pole mieści najwyżej 2000")
                                                                       .arg(record(300).size()));
    EXPECT_EQ(ui.messageTexts().filter(QStringLiteral("Błąd dodawania rekordu do bazy")).size(), 2);
    EXPECT_EQ(lines(), 398);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK_KLUCZE k JOIN WPL_BANK b ON b.ID = k.ID_WPL_BANK")).toInt(),
              398);
    // The lines keep the order of the file.
    QStringList expected;
    for (int i = 0; i < 400; ++i)
        if (i != 150 && i != 300)
            expected << QString::fromLatin1(record(i));
    EXPECT_EQ(testsupport::queryRows(db.connection().defaultTransaction().database(),
                                     QStringLiteral("SELECT OPIS FROM WPL_BANK ORDER BY ID")),
              expected);
    EXPECT_EQ(db.amount(QStringLiteral("SELECT KWOTA FROM WPL_BANK WHERE OPIS LIKE '%,Osoba 399'")), QStringLiteral("13.99"));
}

TEST_P(RegionalImport, BadFilesLeaveNothingBehind)
{
    ImportResult result;
    // A missing file.
    const QString missing = dir.write(QStringLiteral("x"), "") + QStringLiteral("_brak.txt");
    EXPECT_EQ(run(missing, result), ImportOutcome::NoFile);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Nie można odnaleźć pliku: ") + missing + QStringLiteral("\nSprawdź uprawnienia w systemie."));
    // A zero-length file.
    const QString empty = dir.write(QStringLiteral("pusty.txt"), "");
    EXPECT_EQ(run(empty, result), ImportOutcome::NoFile);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Plik: ") + empty + QStringLiteral(" jest pusty."));
    // One empty line: not an empty file; the layout gets an empty probe line and reads nothing.
    ui.clearRecords();
    EXPECT_EQ(run(dir.write(QStringLiteral("jedna.txt"), "\r\n"), result), ImportOutcome::Done);
    EXPECT_TRUE(ui.messageTexts().contains(QStringLiteral("Pusta linia 1")));
    EXPECT_EQ(result.records, 0);
    // Seven empty lines: the probe announces six.
    ui.clearRecords();
    EXPECT_EQ(run(dir.write(QStringLiteral("siedem.txt"), "\n\n\n\n\n\n\n"), result), ImportOutcome::Done);
    EXPECT_EQ(ui.messageTexts().filter(QStringLiteral("Pusta linia ")).size(), 6);
    // A chamber without a layout.
    ui.clearRecords();
    EXPECT_EQ(run(testsupport::fixturePath(QStringLiteral("statements/fyh.txt")), result, QStringLiteral("BEJ")),
              ImportOutcome::Done);
    EXPECT_TRUE(ui.messageTexts().contains(QStringLiteral("Brak reguł do identyfikacji wpłat")));
    EXPECT_EQ(result.records, 0);
    // A header of another layout: nothing, silently.
    ui.clearRecords();
    EXPECT_EQ(run(testsupport::fixturePath(QStringLiteral("statements/noj.txt")), result, QStringLiteral("FYH")),
              ImportOutcome::Done);
    EXPECT_EQ(result.records, 0);
    EXPECT_EQ(lines(), 0);
    const int filesBefore = files();

    // A date that does not exist stops the import: nothing of the file stays, not even its row.
    const QString badDate = dir.lines(QStringLiteral("zla_data.txt"), {"0", "1,x,x,x,x,x,\"1\",x,\"100\",20130201,A,B",
                                                                       "1,x,x,x,x,x,\"1\",x,\"100\",2013-02-30,A,B"});
    EXPECT_EQ(run(badDate, result), ImportOutcome::Stopped);
    EXPECT_EQ(ui.lastMessage(), u8("Linia 3: „2013-02-30” nie jest poprawną datą.\nWyciąg nie został wczytany."));
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(files(), filesBefore);
    // A line too long for the description is listed; the rest is stored, and CYŁ reads "150,5" as 150.50.
    QByteArray longLine = "\"2\",\"C\",\"a\",\"b\",\"2024-03-01\",\"1,00\",\"000000001234\",\"" + QByteArray(10000, 'x') + "\"";
    const QString longFile = dir.write(QStringLiteral("dlugi.csv"),
                                       "\"Rachunek:31847513684726951385274639\"\r\n" + longLine
                                           + "\r\n\"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"150,5\",\"000000001234\"\r\n");
    EXPECT_EQ(run(longFile, result, u8("CYŁ")), ImportOutcome::Done);
    EXPECT_EQ(result.records, 2);
    EXPECT_EQ(result.stored, 1);
    EXPECT_EQ(db.amount(QStringLiteral("SELECT KWOTA FROM WPL_BANK")), QStringLiteral("150.50"));
}

TEST_P(NationalImport, ReadsTheNationalLayoutAndGoesOnPastBadRecords)
{
    // The name was imported last year only: no question.
    db.exec(QStringLiteral("INSERT INTO WPL_WYCIAGI (DATA, FILENAME) VALUES ('%1-06-01', 'KRAJOWY.CSV')")
                .arg(QDate::currentDate().year() - 1));
    const QString path = dir.copyFixture("krajowy.csv", QStringLiteral("krajowy.csv"));
    ImportResult result;
    ASSERT_EQ(run(path, result), ImportOutcome::Done);
    EXPECT_TRUE(ui.questions().empty());
    EXPECT_EQ(result.records, 4); // the line marked "I" is not counted
    EXPECT_EQ(result.stored, 2);
    EXPECT_EQ(result.errors.size(), 2);
    EXPECT_TRUE(result.errors[0].contains(QStringLiteral("Zła kwota")));
    EXPECT_EQ(files(), 2);
    const QString shortAccount = VirtualAccountOf(Prefix, QStringLiteral("012345"));
    const QString longAccount = VirtualAccountOf(Prefix.left(Prefix.size() - 1), QStringLiteral("1234567"));
    EXPECT_EQ(testsupport::queryRows(db.connection().defaultTransaction().database(),
                                     QStringLiteral("SELECT KONTO, KWOTA::text, DATA::date::text, DATA_STEMPEL::date::text, RODZAJ "
                                                    "FROM WPL_BANK ORDER BY WPL_BANK.KWOTA")),
              (QStringList{shortAccount + QStringLiteral("|150.0000|2024-03-01|2024-03-02|2"), longAccount + QStringLiteral("|1200.5000|2024-03-01|2024-03-02|0")}));

    // This year the name is known: asked twice; read again, nothing is posted twice.
    ui.queueAnswer(true);
    ui.queueAnswer(true);
    ASSERT_EQ(run(path, result), ImportOutcome::Done);
    EXPECT_EQ(ui.questions().size(), 2u);
    EXPECT_EQ(result.stored, 0);
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(files(), 2);
    // Declined: nothing read.
    ui.queueAnswer(false);
    EXPECT_EQ(run(path, result), ImportOutcome::Cancelled);
}

// Many records go in sets of fifty: a line too long is refused before its set is sent, and a line
// the database refuses gets its message with its own values while the others of its set are stored
// all the same, each in a savepoint of its own (its refusal here breaks the call itself).
TEST_P(NationalImport, ALargeFileFindsEachLineItCannotAdd)
{
    const auto record = [](int i) {
        const QByteArray tail = i == 260 ? "\"" + QByteArray(2100, 'x') + "\"" : QByteArray("\"Osoba\"");
        return "\"" + QByteArray::number(i) + "\",\"C\",\"2024-03-02\",\"PLN\",\"2024-03-01\",\"" + QByteArray::number(100 + i)
            + "\",\"00\",\"00" + QByteArray::number(100000 + i) + "\"," + tail;
    };
    QByteArray before, file;
    for (int i = 0; i < 600; ++i) {
        if (i < 5)
            before += record(i) + "\r\n";
        file += record(i) + "\r\n";
    }
    ImportResult result;
    ASSERT_EQ(run(dir.write(QStringLiteral("poczatek.csv"), before), result), ImportOutcome::Done);
    ASSERT_EQ(result.stored, 5);
    ui.clearRecords();

    // 250 złoty are refused by the table, and by the call that adds a line, outside its own savepoint.
    db.exec(QStringLiteral("ALTER FUNCTION drav.wpl_bank_dodaj(varchar, timestamp, timestamp, varchar, varchar, numeric, smallint) "
                           "RENAME TO wpl_bank_dodaj_bez_progu"));
    db.exec(QStringLiteral(
        "CREATE FUNCTION drav.wpl_bank_dodaj(p_klucz varchar, p_data timestamp, p_stempel timestamp, p_opis varchar, "
        "p_konto varchar, p_kwota numeric, p_rodzaj smallint) RETURNS integer LANGUAGE plpgsql AS $$ BEGIN "
        "IF p_kwota = 250 THEN RAISE EXCEPTION 'prog'; END IF; "
        "RETURN drav.wpl_bank_dodaj_bez_progu(p_klucz, p_data, p_stempel, p_opis, p_konto, p_kwota, p_rodzaj); END $$"));
    db.exec(QStringLiteral("CREATE FUNCTION drav.wpl_bank_prog() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "IF NEW.kwota = 250 THEN RAISE EXCEPTION 'prog'; END IF; RETURN NEW; END $$"));
    db.exec(QStringLiteral("CREATE TRIGGER wpl_bank_prog BEFORE INSERT ON drav.wpl_bank FOR EACH ROW EXECUTE FUNCTION drav.wpl_bank_prog()"));

    ASSERT_EQ(run(dir.write(QStringLiteral("calosc.csv"), file), result), ImportOutcome::Done);
    EXPECT_EQ(result.records, 600);
    EXPECT_EQ(result.stored, 593);
    ASSERT_EQ(result.errors.size(), 7);
    EXPECT_TRUE(result.errors[0].startsWith(QStringLiteral("Wpłata wczytana już wcześniej: \"0\",")));
    EXPECT_EQ(result.errors[5], QString::fromLatin1(record(150)));
    EXPECT_EQ(result.errors[6], QString::fromLatin1(record(260)) + u8(" — opis ma %1 znaków, a pole mieści najwyżej 2000")
                                                                      .arg(record(260).size()));
    EXPECT_EQ(ui.messageTexts(),
              (QStringList{QStringLiteral("cos nie tak z danymi: 2024-03-01 2024-03-02 ") + VirtualAccountOf(Prefix, QStringLiteral("100150"))
                               + QStringLiteral(" 250.00 0"),
                           QStringLiteral("cos nie tak z danymi: 2024-03-01 2024-03-02 ") + VirtualAccountOf(Prefix, QStringLiteral("100260"))
                               + u8(" 360.00 0\nOpis ma %1 znaków, a pole mieści najwyżej 2000.").arg(record(260).size())}));
    EXPECT_EQ(lines(), 598);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK_KLUCZE k JOIN WPL_BANK b ON b.ID = k.ID_WPL_BANK")).toInt(),
              598);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(DISTINCT KONTO) FROM WPL_BANK")).toInt(), 598);
}

// A line with a NUL, one with a byte Windows-1250 leaves undefined and one too long for the
// description, in a Windows-1250 file: each line the database cannot take is listed with its cause
// and told of, and every other line of the file is stored, in both offices. The national line keeps
// the undefined byte's character and is listed, while the regional layouts put "?" in its place and
// store the line.
TEST_P(StatementImportTest, ALineTheDatabaseCannotTakeIsListedWithItsCauseAndTheOthersAreStored)
{
    const QByteArray tails[] = {"Anna", QByteArray("Nul", 3) + '\0' + "ek", "Kot \x98", QByteArray(2100, 'x'),
                                "Ewa", platform::textcodec::toWindows1250(u8("Żaneta Łęcka"))};
    QByteArray file = db.national() ? QByteArray() : QByteArray("01,20240301\r\n");
    QList<QByteArray> records;
    for (int i = 0; i < 6; ++i) {
        const QByteArray number = QByteArray::number(100000 + i);
        records << (db.national() ? "\"" + QByteArray::number(i) + "\",\"C\",\"2024-03-02\",\"PLN\",\"2024-03-01\",\"" + QByteArray::number(101 + i)
                                        + "\",\"00\",\"" + number + "\"," + tails[i]
                                  : "02,x,x,x," + number + "," + QByteArray::number(10100 + 100 * i) + "," + tails[i]);
        file += records.last() + "\r\n";
    }
    ImportResult result;
    ASSERT_EQ(run(dir.write(QStringLiteral("zle_znaki.csv"), file), result, QStringLiteral("FYH")), ImportOutcome::Done);
    EXPECT_EQ(result.records, 6);
    const QString emojiCause = u8("opis zawiera znak U+0098 spoza polskiego zestawu znaków (Windows-1250)");
    const QString overLong = u8("opis ma %1 znaków, a pole mieści najwyżej 2000").arg(records[3].size());
    const std::vector<std::pair<int, QString>> refused = db.national()
        ? std::vector<std::pair<int, QString>>{{1, u8("opis zawiera znak NUL (U+0000)")}, {2, emojiCause}, {3, overLong}}
        : std::vector<std::pair<int, QString>>{{1, u8("opis zawiera znak NUL (U+0000)")}, {3, overLong}};
    EXPECT_EQ(result.stored, 6 - int(refused.size()));
    QStringList errors, messages;
    for (const auto& [i, cause] : refused) {
        errors << platform::textcodec::fromWindows1250(records[i]) + u8(" — ") + cause;
        const QString sentence = cause.left(1).toUpper() + cause.mid(1) + u'.';
        messages << (db.national() ? QStringLiteral("cos nie tak z danymi: 2024-03-01 2024-03-02 ")
                                         + VirtualAccountOf(Prefix, QString::number(100000 + i))
                                         + QStringLiteral(" %1.00 0\n").arg(101 + i) + sentence
                                   : u8("Błąd dodawania rekordu do bazy\n") + sentence);
    }
    EXPECT_EQ(result.errors, errors);
    EXPECT_EQ(ui.messageTexts().filter(db.national() ? QStringLiteral("cos nie tak") : u8("Błąd dodawania")), messages);
    QStringList stored;
    for (int i = 0; i < 6; ++i)
        if (std::none_of(refused.begin(), refused.end(), [i](const auto& r) { return r.first == i; }))
            stored << platform::textcodec::fromWindows1250(records[i]).replace(QChar(0x98), u'?');
    EXPECT_EQ(testsupport::queryRows(db.connection().defaultTransaction().database(),
                                     QStringLiteral("SELECT OPIS FROM WPL_BANK ORDER BY KWOTA")),
              stored);
}

// A UTF-8 statement whose lines hold characters Windows-1250 lacks (Cyrillic, "ñ", "Ø"): each such
// line is refused naming the character (regionally its line too), told of and listed as the file
// holds it; the other lines are stored whole, in both offices.
TEST_P(StatementImportTest, AUtf8LineWithACharacterOutsideWindows1250IsRefusedNamingIt)
{
    const char* tails[] = {"Zofia Ćwik", "Иван Петров", "José Muñoz", "Łucja", "Øystein Berg"};
    QByteArray file = db.national() ? QByteArray() : QByteArray("01,20240301\r\n");
    QStringList records;
    for (int i = 0; i < 5; ++i) {
        const QString number = QString::number(200000 + i);
        records << (db.national() ? u8("\"%1\",\"C\",\"2024-03-02\",\"PLN\",\"2024-03-01\",\"%2\",\"00\",\"%3\",%4")
                                        .arg(i).arg(301 + i).arg(number, u8(tails[i]))
                                  : u8("02,x,x,x,%1,%2,%3").arg(number).arg(30100 + 100 * i).arg(u8(tails[i])));
        file += records.last().toUtf8() + "\r\n";
    }
    ImportResult result;
    ASSERT_EQ(run(dir.write(QStringLiteral("obce_znaki.csv"), file), result, QStringLiteral("FYH")), ImportOutcome::Done);
    EXPECT_EQ(result.records, 5);
    EXPECT_EQ(result.stored, 2) << result.errors.join(u'|').toStdString();
    const std::pair<int, const char*> refused[] = {{1, "„И” (U+0418)"}, {2, "„ñ” (U+00F1)"}, {4, "„Ø” (U+00D8)"}};
    QStringList errors;
    for (const auto& [i, character] : refused) {
        const QString what = db.national() ? u8("opis") : u8("linia %1").arg(i + 2);
        const QString cause = what + u8(" zawiera znak ") + u8(character) + u8(" spoza polskiego zestawu znaków (Windows-1250)");
        errors << records[i] + u8(" — ") + cause;
        if (!db.national()) {
            EXPECT_TRUE(ui.messageTexts().contains(u8("Błąd dodawania rekordu do bazy\n") + cause.left(1).toUpper() + cause.mid(1) + u'.'))
                << ui.messageTexts().join(u'|').toStdString();
        }
    }
    EXPECT_EQ(result.errors, errors);
    EXPECT_EQ(testsupport::queryRows(db.connection().defaultTransaction().database(),
                                     QStringLiteral("SELECT OPIS FROM WPL_BANK ORDER BY KWOTA")),
              (QStringList{records[0], records[3]}));
}

// A statement saved as UTF-8, with its byte-order mark or without, reads as the same statement saved
// in Windows-1250: its Polish letters whole, the layouts' marks ("Wpływ na rachunek" moves the title
// and the amount one field on) found. A file of both encodings, or one with the UTF-8 mark over
// Windows-1250, is refused naming its line, and nothing of it is written.
TEST_P(StatementImportTest, AFileIsReadInTheEncodingItWasSavedIn)
{
    using platform::textcodec::Encoding;
    // The records of one file, told apart by their amounts; a regional file of layout QEV (form B).
    const auto records = [this](int n) {
        if (db.national())
            return QStringList{
                u8("\"1\",\"C\",\"2024-03-02\",\"x\",\"2024-03-01\",\"%1\",\"00\",\"00012345\",\"Zażółć gęślą jaźń\"").arg(150 + n),
                u8("\"2\",\"C\",\"2024-03-02\",\"x\",\"2024-03-01\",\"%1\",\"00\",\"00012346\",\"Łucja Świątek\"").arg(200 + n)};
        return QStringList{
            u8("\"Data operacji\",\"Data waluty\",\"Typ transakcji\",\"Kwota\",\"Waluta\",\"Tytuł\""),
            u8("\"2024-03-04\",\"2024-03-01\",\"Wpływ na rachunek\",\"11222233334444555566667777\",\"Jan Kowalski, Kraków\","
               "\"Zażółć gęślą jaźń: ID=1234\",\"+%1.00\",\"PLN\"").arg(150 + n),
            u8("\"2024-03-05\",\"2024-03-05\",\"Wpłata gotówkowa w kasie\",\"Łucja Świątek\",\"Składka: ID=12345\","
               "\"+%1.00\",\"PLN\"").arg(200 + n)};
    };
    // The file's lines in one encoding, the last one in `last`.
    const auto file = [](const QStringList& lines, Encoding encoding, Encoding last, bool mark) {
        QByteArray bytes = mark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        for (qsizetype i = 0; i < lines.size(); ++i)
            bytes += platform::textcodec::encode(lines[i], i + 1 < lines.size() ? encoding : last) + "\r\n";
        return bytes;
    };
    const struct {
        const char* name;
        Encoding encoding;
        bool mark;
    } read[] = {
        {"windows-1250", Encoding::Windows1250, false},
        {"utf-8", Encoding::Utf8, false},
        {"utf-8 z BOM", Encoding::Utf8, true},
    };
    int n = 0;
    for (const auto& c : read) {
        SCOPED_TRACE(c.name);
        ++n;
        const QStringList lines = records(n);
        ImportResult result;
        ui.clearRecords();
        ASSERT_EQ(run(dir.write(QStringLiteral("wyciag_%1.csv").arg(n), file(lines, c.encoding, c.encoding, c.mark)), result),
                  ImportOutcome::Done);
        EXPECT_EQ(result.records, 2);
        EXPECT_EQ(result.stored, 2) << result.errors.join(u'|').toStdString();
        EXPECT_TRUE(ui.messageTexts().filter(u8("Błąd")).isEmpty()) << ui.messageTexts().join(u'|').toStdString();
        const QStringList expected = db.national() ? lines
                                                   : QStringList{u8("Zażółć gęślą jaźń: ID=1234"), u8("Składka: ID=12345")};
        EXPECT_EQ(testsupport::queryRows(db.connection().defaultTransaction().database(),
                                         QStringLiteral("SELECT OPIS FROM WPL_BANK WHERE KWOTA IN (%1, %2) ORDER BY KWOTA")
                                             .arg(150 + n)
                                             .arg(200 + n)),
                  expected);
    }
    EXPECT_EQ(files(), 3);
    EXPECT_EQ(lines(), 6);

    // The last line of another encoding than those before it, or the mark over Windows-1250.
    const int last = db.national() ? 2 : 3;
    const struct {
        const char* name;
        Encoding encoding, last;
        bool mark;
        int line;
        const char* problem;
    } refused[] = {
        {"utf-8, potem windows-1250", Encoding::Utf8, Encoding::Windows1250, false, last, "plik łączy dwa kodowania znaków"},
        {"windows-1250, potem utf-8", Encoding::Windows1250, Encoding::Utf8, false, last, "plik łączy dwa kodowania znaków"},
        {"BOM nad windows-1250", Encoding::Windows1250, Encoding::Windows1250, true, 1, "plik ma znacznik kodowania UTF-8"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ++n;
        ImportResult result;
        EXPECT_EQ(run(dir.write(QStringLiteral("wyciag_%1.csv").arg(n), file(records(n), c.encoding, c.last, c.mark)), result),
                  ImportOutcome::NoFile);
        EXPECT_TRUE(ui.lastMessage().startsWith(u8("Linia %1: %2").arg(c.line).arg(u8(c.problem)))) << ui.lastMessage().toStdString();
        EXPECT_TRUE(ui.lastMessage().endsWith(u8(".\nWyciąg nie został wczytany."))) << ui.lastMessage().toStdString();
        EXPECT_EQ(result.records, 0);
    }
    EXPECT_EQ(files(), 3);
    EXPECT_EQ(lines(), 6);
}

// The file is Windows-1250 throughout, the member number too: a letter in it reads as that letter.
TEST_P(NationalImport, TheMemberNumberIsReadAsWindows1250)
{
    const QByteArray file = "\"1\",\"C\",\"2024-03-02\",\"PLN\",\"2024-03-01\",\"150\",\"00\",\"\xA3" "12345\","
                            "\"Osoba\"\r\n";
    ImportResult result;
    ASSERT_EQ(run(dir.write(QStringLiteral("litera.csv"), file), result), ImportOutcome::Done);
    QStringList seen = result.errors + ui.messageTexts();
    for (int r = 0; r < lines(); ++r)
        seen << db.value(QStringLiteral("SELECT KONTO FROM WPL_BANK ORDER BY ID OFFSET %1 LIMIT 1").arg(r)).toString();
    const QString all = seen.join(u'|');
    EXPECT_TRUE(all.contains(QString::fromUtf8("Ł12345"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QString::fromUtf8("£"))) << all.toStdString();
}

TEST_P(NationalImport, AnEmptyOrMissingFileGetsNoRow)
{
    ImportResult result;
    EXPECT_EQ(run(dir.write(QStringLiteral("pusty.csv"), ""), result), ImportOutcome::NoFile);
    EXPECT_TRUE(ui.lastMessage().endsWith(QStringLiteral(" jest pusty.")));
    EXPECT_EQ(run(dir.write(QStringLiteral("a"), "") + QStringLiteral("_brak"), result), ImportOutcome::NoFile);
    EXPECT_TRUE(ui.lastMessage().startsWith(QStringLiteral("Nie można odnaleźć pliku: ")));
    EXPECT_EQ(files(), 0);
}

// The read of a file is dated by the server's clock, whatever the desk's says: a desk already in
// the next year records the file in the server's year and, nationally, checks that year for a file
// read before, as the name index does.
TEST_P(StatementImportTest, AFileIsDatedAndCheckedByTheServersClock)
{
    const QString now = db.national() ? QStringLiteral("SELECT LOCALTIMESTAMP(0)")
                                      : QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE");
    const QDateTime serverNow = db.value(now).toDateTime();
    ImportSettings desk = settings();
    desk.today = QDate(serverNow.date().year() + 1, 1, 1);
    const QString path = db.national() ? dir.copyFixture("krajowy.csv", QStringLiteral("zegar.csv"))
                                       : dir.copyFixture("qev_a.txt", QStringLiteral("zegar.txt"));
    const auto import = [&] {
        StatementImport run(db.tx(), db.office, desk);
        ImportResult result;
        return db.national() ? run.RunNational(path, result) : run.RunRegional(path, result);
    };
    ASSERT_EQ(import(), ImportOutcome::Done);
    const QDateTime readAt = db.value(QStringLiteral("SELECT DATA FROM WPL_WYCIAGI")).toDateTime();
    EXPECT_LE(std::abs(serverNow.secsTo(readAt)), 120) << readAt.toString(Qt::ISODate).toStdString();

    ui.clearRecords();
    ui.queueAnswer(false);
    EXPECT_EQ(import(), ImportOutcome::Cancelled);
    ASSERT_EQ(ui.questions().size(), 1u);
    EXPECT_TRUE(ui.questions()[0].text.startsWith(QStringLiteral("Plik ") + StatementImport::StoredFileName(path)
                                             + QStringLiteral(" był już wczytany dnia ") + readAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))))
        << ui.questions()[0].text.toStdString();
    EXPECT_EQ(files(), 1);
}

INSTANTIATE_TEST_SUITE_P(Offices, StatementImportTest, ::testing::Values(Office::Regional, Office::National),
                         fintest::officeName);
INSTANTIATE_TEST_SUITE_P(Local, RegionalImport, ::testing::Values(Office::Regional), fintest::officeName);
INSTANTIATE_TEST_SUITE_P(Central, NationalImport, ::testing::Values(Office::National), fintest::officeName);

} // namespace
