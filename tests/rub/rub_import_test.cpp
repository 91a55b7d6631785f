// The register's CSV imports: the splitter and the date rule by tables, the four imports on a real
// database, and broken files through the window's menu, each refused whole with its line named.
#include "app/Application.h"
#include "app/Session.h"
#include "app/TfmGuage.h"
#include "app/Settings.h"
#include "platform/FirebirdReads.h"
#include "platform/ScriptedUiService.h"
#include "platform/TextCodec.h"
#include "rub/CsvImport.h"
#include "rub/TfmMainRub.h"
#include "tests/rub/RubTestSupport.h"
#include "tests/support/TimeZone.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using rubtest::RubDb;

namespace {

// Turns a literal of this source, read as UTF-8, into a QString. The Polish letters in the
// expected texts depend on it: a Latin-1 conversion would split "Ł" into two characters and the
// comparisons would fail.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Writes the bytes into a file of the temporary folder and returns its path.
QString tempFile(const QString& name, const QByteArray& bytes)
{
    // The same name gives the same path, so a later call overwrites the earlier file. A test that
    // reuses a name must have imported the first file before it writes the second.
    const QString path = testsupport::tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    // The file is flushed and closed by the destructor of f on return, so the caller can hand the
    // path to an import at once.
    return path;
}

// Writes the lines in Windows-1250 with CR LF and returns the path.
QString csvFile(const QString& name, const QStringList& lines)
{
    return tempFile(name, platform::textcodec::toWindows1250(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

TEST(SplitDelimitedLine, FieldsAsWritten)
{
    // The delimiter ends a field rather than separating two: "a;b;" has two fields, ";" has one
    // empty field and an empty line has none, while "a;;b" keeps its empty middle. Quotes have no
    // meaning, so a semicolon between them still splits, and blanks around a field stay.
    const std::pair<const char*, QStringList> cases[] = {
        {"a;;b", {s("a"), s(""), s("b")}},  {";a", {s(""), s("a")}},       {"a;b;", {s("a"), s("b")}},
        {"", {}},                           {";", {s("")}},                {"\"x;y\"", {s("\"x"), s("y\"")}},
        {" a ; b", {s(" a "), s(" b")}},    {"Żółć;ę", {s("Żółć"), s("ę")}},
    };
    for (const auto& [line, fields] : cases) {
        // The list starts with an entry of its own to show that the splitter appends to what it is
        // given and does not clear it. A caller that reuses a list for the next line has to empty
        // it first.
        QStringList got{s("kept")};
        rub::SplitDelimitedLine(s(line), QLatin1Char(';'), got);
        EXPECT_EQ(got, QStringList{s("kept")} + fields) << line;
    }
}

TEST(ImportDate, MonthDayYearOrIsoOnly)
{
    // The month comes first, so "3/7/1962" is 7 March, and "13/1/1970" is refused rather than read
    // with day and month swapped. Month and day may have one digit in the slash form but not in
    // the ISO form, the year needs four digits, and a day the calendar lacks, such as 30 February,
    // is refused.
    const std::pair<const char*, QDate> cases[] = {
        {"12/31/1970", QDate(1970, 12, 31)}, {"1/2/1970", QDate(1970, 1, 2)}, {"1970-01-02", QDate(1970, 1, 2)},
        {"3/7/1962", QDate(1962, 3, 7)},     {"7/12/99", QDate()},            {"13/1/1970", QDate()},
        {"2/30/1970", QDate()},              {"1970-1-2", QDate()},           {"GP-7/12/1999", QDate()},
        {"31.12.1970", QDate()},
    };
    for (const auto& [text, date] : cases) {
        const auto got = rub::parseImportDate(s(text));
        // A refused text comes back without a value and is compared as a null QDate, which is how
        // the table marks the refusals.
        EXPECT_EQ(got.value_or(QDate()), date) << text;
    }
}

TEST(ImportValue, ConvertedForTheColumn)
{
    using K = rub::ColumnInfo::Kind;
    // The third member limits a text's length: PESEL takes 11 characters, so the 12 digits tried
    // below throw. The integer column here names no range and relies on the defaults of
    // ColumnInfo.
    const rub::ColumnInfo number{s("TYTUL"), K::Integer, 0}, text{s("PESEL"), K::Text, 11}, date{s("DATAWYD"), K::Date, 0};
    // An empty field becomes NULL for a number, not 0.
    EXPECT_TRUE(rub::convertImportValue(number, s("")).isNull());
    EXPECT_EQ(rub::convertImportValue(number, s("-12")).toLongLong(), -12);
    EXPECT_THROW(rub::convertImportValue(number, s("1a")), std::runtime_error);
    // With a range given, both ends belong to it: 32767 passes and 32768 throws.
    const rub::ColumnInfo small{s("TYTUL"), K::Integer, 0, -32768, 32767};
    EXPECT_EQ(rub::convertImportValue(small, s("32767")).toLongLong(), 32767);
    EXPECT_THROW(rub::convertImportValue(small, s("32768")), std::runtime_error);
    // Only the column's kind decides on the date rule. The text "7/12/99", refused as a date,
    // enters a text column unchanged.
    EXPECT_EQ(rub::convertImportValue(text, s("7/12/99")).toString(), s("7/12/99"));
    EXPECT_THROW(rub::convertImportValue(text, s("123456789012")), std::runtime_error);
    EXPECT_EQ(rub::convertImportValue(date, s("3/7/1962")).toDateTime().date(), QDate(1962, 3, 7));
    EXPECT_THROW(rub::convertImportValue(date, s("12/DO/1990")), std::runtime_error);
}

// Fixture for the imports on a real database. The database is shared through RubDb::get() and
// SetUp empties no table, so a new test needs PESEL numbers and surnames of its own, and has to
// compare row counts with a count taken beforehand instead of a fixed total.
class RubImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window's menu reads and writes id_mapping.txt by its bare name, so the current
        // folder decides which file the tests see.
        QDir::setCurrent(testsupport::tempDir());
        // Imports through the menu are refused while this switch is 0. It is set before each test
        // because BrokenFilesChangeNothing turns it off for one of its cases.
        db.exec(s("update use_modified set switcher = 1"));
    }
    // The table name goes into the SQL text itself, as a name cannot be bound as a parameter. Pass
    // literals only.
    int rows(const char* table) { return db.count(s("select count(*) from %1").arg(s(table))); }

    RubDb& db = RubDb::get();
    // Must stay declared after db: members are initialized in the order of their declaration, and
    // this one takes its connection from db.
    rub::CsvImport import{db.conn()};
};

// Traces one file through the matching rules. S1 finds the known person by PESEL although the
// names differ, S2 is new, the blank line is not counted, S3 is new, S4 finds S3's person by name,
// and S5 finds S2's person by name. That makes 5 read, 2 added and 3 existing.
TEST_F(RubImportTest, PersonsMatchByPeselOrNameAndMapTheirNumbers)
{
    const int known = db.person(s("Znany"), s("Adam"), s("60010100001"));
    // The columns stand in no particular order, and a line may end before the header does: S3 has
    // five fields of eight and S4 four. KIER and VALID carry values that must not reach the table,
    // as the checks further down show.
    const QString path = csvFile(s("osoby.csv"),
                                 {s("NAZWISKO;RW_ID;PESEL;IMIONA;DATAURODZENIA;KIER;VALID;TYTUL"),
                                  s("Inny;S1;60010100001;Ktoś;;5;0;"),
                                  s("Łęcki;S2;60010100002;Józef;12/31/1970;5;0;2"),
                                  s(""),
                                  s("O'Neill;S3;;;1970-01-02"),
                                  s("O'Neill;S4;;"),
                                  s("Łęcki;S5;;Józef")});
    // S1 holds an outdated number that the import has to replace, and X is a key the file does not
    // mention, which has to survive. The key file import behaves differently and replaces the
    // whole table.
    rub::IdMapping mapping{{s("S1"), s("old")}, {s("X"), s("9")}};
    std::vector<std::pair<QString, QString>> pairs;
    const rub::ImportCounts counts = import.importPersons(path, QDate(2026, 5, 4), mapping, &pairs);
    EXPECT_EQ(counts.read, 5);
    EXPECT_EQ(counts.added, 2);
    EXPECT_EQ(counts.existing, 3);
    EXPECT_EQ(rub::CsvImport::personsMessage(counts),
              s("Import kart osobowych zakończony sukcesem!\nWczytano 5 rekordów (2 nowych, 3 już istnieje)."));

    const int lecki = db.count(s("select rw_id from rub_rubers where pesel = '60010100002'"));
    const int oneill = db.count(s("select rw_id from rub_rubers where nazwisko = 'O''Neill'"));
    // An ASSERT, since the lines below index into the vector and would read past its end if pairs
    // were missing.
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0], std::pair(s("S1"), QString::number(known)));
    EXPECT_EQ(pairs[1], std::pair(s("S2"), QString::number(lecki)));
    EXPECT_EQ(pairs[2], std::pair(s("S3"), QString::number(oneill)));
    EXPECT_EQ(pairs[3], std::pair(s("S4"), QString::number(oneill))); // empty first names match
    EXPECT_EQ(pairs[4], std::pair(s("S5"), QString::number(lecki)));  // made by an earlier line
    EXPECT_EQ(mapping.value(s("S1")), QString::number(known));
    EXPECT_EQ(mapping.value(s("X")), s("9"));

    // A person found by PESEL is only mapped, not updated: the line's "Ktoś" does not replace
    // "Adam".
    EXPECT_EQ(db.value(s("select imiona from rub_rubers where rw_id = :R"), {{s("R"), known}}).toString(), s("Adam"));
    const platform::SqlParams byLecki{{s("R"), lecki}};
    EXPECT_EQ(db.value(s("select dataurodzenia from rub_rubers where rw_id = :R"), byLecki).toDate(), QDate(1970, 12, 31));
    // The date of entry is the one passed to importPersons, so the test does not depend on today's
    // date.
    EXPECT_EQ(db.value(s("select datadodania from rub_rubers where rw_id = :R"), byLecki).toDate(), QDate(2026, 5, 4));
    EXPECT_EQ(db.count(s("select kier from rub_rubers where rw_id = :R"), byLecki), 0);
    // Three columns are checked in one text: valid is 1 although the file says 0, the citizenship
    // is filled in without a column in the file, and the title 2 comes from the file. In SQL a
    // NULL in any of them would make the whole text NULL, so none may be missing.
    EXPECT_EQ(db.value(s("select valid || obywatelstwo || tytul from rub_rubers where rw_id = :R"), byLecki).toString(),
              s("1polskie2"));

    // Again: nobody new, the same pairs.
    std::vector<std::pair<QString, QString>> again;
    // The persons added by the first run are now found like any others, so all 5 lines count as
    // existing. Importing a file twice creates no doubles.
    const rub::ImportCounts second = import.importPersons(path, QDate(2026, 5, 4), mapping, &again);
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.existing, 5);
    EXPECT_EQ(again, pairs);
}

// A file saved as UTF-8 (LibreOffice's default on Linux), with or without its byte-order mark,
// gives the persons a Windows-1250 file gives; a Windows-1250 file whose Polish letters happen to
// leave invalid UTF-8 stays Windows-1250.
TEST_F(RubImportTest, FilesSavedAsUtf8GiveTheRowsOfWindows1250Files)
{
    // Each encoding has a PESEL of its own, while the names are the same in all three. A line with
    // an unknown PESEL makes a new person even when the names are already there, so each round
    // must add exactly one.
    const struct {
        const char* what;
        const char* pesel;
        QByteArray (*bytes)(const QString&);
    } cases[] = {
        {"Windows-1250", "61010100001", [](const QString& t) { return platform::textcodec::toWindows1250(t); }},
        {"UTF-8", "61010100002", [](const QString& t) { return t.toUtf8(); }},
        {"UTF-8 with its mark", "61010100003", [](const QString& t) { return QByteArray("\xEF\xBB\xBF") + t.toUtf8(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = s("NAZWISKO;RW_ID;PESEL;IMIONA\r\nWójcik-Żak;U1;%1;Łucja Ćma\r\n").arg(s(c.pesel));
        const QString path = testsupport::tempDir() + s("/osoby_kodowanie.csv");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes(text));
        // Closed by hand, because f is still in scope during the import and its buffered bytes
        // might not be on the disk yet.
        f.close();
        rub::IdMapping mapping;
        EXPECT_EQ(import.importPersons(path, QDate(2026, 5, 4), mapping).added, 1);
        EXPECT_EQ(db.value(s("select nazwisko || '/' || imiona from rub_rubers where pesel = :P"), {{s("P"), s(c.pesel)}})
                      .toString(),
                  s("Wójcik-Żak/Łucja Ćma"));
    }
}

TEST_F(RubImportTest, LinesOfOneFileMatchAsIfTakenInOrder)
{
    // T1 has no PESEL and is new. T2 has an unknown PESEL and is new despite the same names. T3
    // finds two persons of its names and takes the lower number, T1's. T4 is new, T5 finds it by
    // name, and T6 finds T2's person by PESEL although its names differ. That is 3 added and 3
    // existing.
    const QString path = csvFile(s("kolejne.csv"), {s("RW_ID;PESEL;NAZWISKO;IMIONA"), s("T1;;Kolejny;Jan"),
                                                    s("T2;64010100001;Kolejny;Jan"), s("T3;;Kolejny;Jan"),
                                                    s("T4;64010100002;Drugi;"), s("T5;;Drugi;"), s("T6;64010100001;Inny;Imię")});
    rub::IdMapping mapping;
    std::vector<std::pair<QString, QString>> pairs;
    const rub::ImportCounts counts = import.importPersons(path, QDate(2026, 5, 4), mapping, &pairs);
    EXPECT_EQ(counts.added, 3);
    EXPECT_EQ(counts.existing, 3);
    ASSERT_EQ(pairs.size(), 6u);
    const int first = pairs[0].second.toInt(), withPesel = pairs[1].second.toInt(), second = pairs[3].second.toInt();
    // New numbers follow the lines that made the persons; a line without PESEL takes the lowest
    // number of its names, one with a PESEL the person an earlier line made with it.
    EXPECT_LT(first, withPesel);
    EXPECT_LT(withPesel, second);
    // The number expected for each of T1 to T6, in the order of the lines.
    const int expected[] = {first, withPesel, first, second, second, withPesel};
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(pairs[i].second.toInt(), expected[i]) << pairs[i].first.toStdString();
    // T6 carried other names for this PESEL. The names of the line that made the person stay.
    EXPECT_EQ(db.value(s("select nazwisko || imiona from rub_rubers where rw_id = :R"), {{s("R"), withPesel}}).toString(),
              s("KolejnyJan"));
    EXPECT_EQ(db.count(s("select count(*) from rub_rubers where pesel = '64010100001'")), 1);
}

// Files longer than one block of staged rows: lines match across blocks, and a bad line after
// several blocks still takes the whole file back.
TEST_F(RubImportTest, LongFilesMatchAcrossBlocksAndFailWhole)
{
    QStringList lines{s("RW_ID;PESEL;NAZWISKO;IMIONA;DATAURODZENIA")};
    // Makes 300 lines about 70 persons, the same person returning every 70 lines. For i = 75 the
    // line has the key L75, the PESEL 66010100005 and the surname "Długi 5", as for i = 5.
    for (int i = 0; i < 300; ++i)
        lines << s("L%1;660101%2;Długi %3;Jan;1/2/1966").arg(i).arg(i % 70, 5, 10, QLatin1Char('0')).arg(i % 70);
    const int before = rows("rub_rubers");
    QStringList broken = lines;
    broken[250] = s("L249;66010199999;Zły;Jan;1966/2/1");
    rub::IdMapping mapping;
    // Caught by hand rather than with EXPECT_THROW, because the line number inside the exception
    // is checked too. FAIL() is reached only if the import accepts the file.
    try {
        import.importPersons(csvFile(s("dlugi_zly.csv"), broken), QDate(2026, 5, 4), mapping);
        FAIL();
    } catch (const rub::ImportLineError& e) {
        EXPECT_EQ(e.line(), 251);
    }
    EXPECT_EQ(rows("rub_rubers"), before);
    // The caller's mapping is as much part of the refusal as the table: the 249 sound lines before
    // the bad one must leave no pairs behind.
    EXPECT_TRUE(mapping.isEmpty());

    std::vector<std::pair<QString, QString>> pairs;
    const rub::ImportCounts counts = import.importPersons(csvFile(s("dlugi.csv"), lines), QDate(2026, 5, 4), mapping, &pairs);
    EXPECT_EQ(counts.read, 300);
    EXPECT_EQ(counts.added, 70);
    EXPECT_EQ(rows("rub_rubers"), before + 70);
    ASSERT_EQ(pairs.size(), 300u);
    for (size_t i = 70; i < pairs.size(); ++i)
        ASSERT_EQ(pairs[i].second, pairs[i % 70].second) << i;
    // The numbers of the new persons follow the lines that made them without a gap, so sorting by
    // number gives the order of the file.
    for (size_t i = 1; i < 70; ++i)
        ASSERT_EQ(pairs[i].second.toInt(), pairs[i - 1].second.toInt() + 1) << i;
}

TEST_F(RubImportTest, AddressesAndDecisionsAttachToMappedPersonsOnce)
{
    const int a = db.person(s("Adresowy"), s("Jan"), s("61010100001"));
    const int b = db.person(s("Adresowa"), s("Ewa"), s("61010100002"));
    // A and B lead to real persons, Z to a number that no person is expected to have. Q, used in
    // the address file, is missing from the mapping altogether.
    const rub::IdMapping mapping{{s("A"), QString::number(a)}, {s("B"), QString::number(b)}, {s("Z"), s("999999")}};
    // A person has one address: A's first line is added and A's second counts as existing. Z and Q
    // lead to nobody and are passed over without an error, so they appear only in the count of
    // lines read: 4 read, 1 added, 1 existing.
    const QString addresses = csvFile(s("adresy.csv"), {s("DMIASTO;RW_ID;PANSTWO_ID;DKOD"), s("Łódź;A;1;90-001"),
                                                         s("Kraków;A;1;30-001"), s("Gdańsk;Z;1;80-001"), s("Gdańsk;Q")});
    rub::ImportCounts counts = import.importAddresses(addresses, mapping);
    EXPECT_EQ(counts.read, 4);
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.existing, 1);
    // The address row also carries the ro_id of its person, which the file does not supply. The
    // expected text takes it from the person's own row.
    EXPECT_EQ(db.value(s("select dmiasto || dkod || ro_id from rub_dadr where rw_id = :R"), {{s("R"), a}}).toString(),
              s("Łódź90-001") + db.value(s("select ro_id from rub_rubers where rw_id = :R"), {{s("R"), a}}).toString());
    EXPECT_EQ(import.importAddresses(addresses, mapping).added, 0);

    // A decision is known by its number alone: the third line repeats GP-7/12/99 for another
    // person and counts as existing. The fourth leads to nobody. So 4 lines are read, 2 are added
    // and 1 is existing. The last column's name is in small letters, which the header allows.
    const QString decisions = csvFile(s("upraw.csv"), {s("RW_ID;NRDEC;DATAWYD;ORGAN_ID;MIEJSWYD_ID;POZREJ;UWAGI;panstwo_id"),
                                                       s("B;GP-7/12/99;3/7/1962;4;8;8;7/12/99;5"), s("B;12/DO/1990;;;;;"),
                                                       s("A;GP-7/12/99;;;;;"), s("Z;X-1;;;;;")});
    counts = import.importQualifications(decisions, mapping);
    EXPECT_EQ(counts.read, 4);
    EXPECT_EQ(counts.added, 2);
    EXPECT_EQ(counts.existing, 1);
    EXPECT_EQ(rub::CsvImport::qualificationsMessage(counts),
              s("Import uprawnień zakończony sukcesem!\nWczytano 4 rekordów (2 nowych, 1 już istnieje)."));
    const platform::SqlParams gp{{s("N"), s("GP-7/12/99")}};
    // The date of DATAWYD is stored in datawpis, read month first: 3/7/1962 is 7 March.
    EXPECT_EQ(db.value(s("select datawpis from rub_upraw where nrdec = :N"), gp).toDate(), QDate(1962, 3, 7));
    // The remark looks like a date but is stored as text. The digits after it, 401300, contain
    // none of the 8, 8 and 5 that the file gives for MIEJSWYD_ID, POZREJ and panstwo_id, so those
    // three fields are not taken from the file.
    EXPECT_EQ(db.value(s("select uwagi || miejswyd_id || pozrej || panstwo_id || dziedz_id from rub_upraw where nrdec = :N"), gp)
                  .toString(),
              s("7/12/99401300"));
    // This line left ORGAN_ID empty, and miejswyd_id reads as 0 here.
    EXPECT_EQ(db.count(s("select miejswyd_id from rub_upraw where nrdec = '12/DO/1990'")), 0);
    // New keys follow the lines.
    EXPECT_EQ(db.count(s("select id from rub_upraw where nrdec = '12/DO/1990'")),
              db.count(s("select id from rub_upraw where nrdec = :N"), gp) + 1);
    EXPECT_EQ(import.importQualifications(decisions, mapping).added, 0);
}

TEST(KeyMappingImport, PairsEnterOnlyFromASoundFile)
{
    rub::IdMapping mapping{{s("old"), s("1")}};
    // The key ends at the first "=", and what follows a second one is dropped: "16=204=7" gives 16
    // and 204. The blank line is not counted, and the pair "old" is gone, since a sound file
    // replaces the table.
    EXPECT_EQ(rub::CsvImport::importKeys(csvFile(s("k1.txt"), {s("15=203"), s("16=204=7"), s("")}), mapping), 2);
    EXPECT_EQ(mapping, (rub::IdMapping{{s("15"), s("203")}, {s("16"), s("204")}}));
    try {
        rub::CsvImport::importKeys(csvFile(s("k2.txt"), {s("1=2"), s("3")}), mapping);
        FAIL();
    } catch (const rub::ImportLineError& e) {
        EXPECT_EQ(e.line(), 2);
    }
    // Still the two pairs of the first file. The sound first line of the broken file would have
    // made the size 1 or 3, depending on whether it replaced the table or joined it.
    EXPECT_EQ(mapping.size(), 2);
}

// Two desks on one server database import overlapping files at the same moment, each in its own
// process through the register window's menu: every person and every address is stored once,
// persons with a PESEL and persons known by their names alike, and the counts of the closing
// messages add up as two imports one after the other.
TEST(RubImportTwoDesks, OverlappingFilesStoreEachPersonAndAddressOnce)
{
    const QString database = testsupport::freshServerDatabase(s("rub_desks"));
    const QString folder = testsupport::tempDir() + s("/desks");
    // Ready files left by an earlier run would let a desk start before the other has come, so the
    // folder is emptied first.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // Desk 1 holds persons 0-199 and names 0-19, desk 2 persons 100-299 and names 10-29.
    const int firsts[] = {0, 100};
    std::vector<std::unique_ptr<QProcess>> desks;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s("DESKS"), s("2"));
    // Both processes are started before either is waited for. A desk begins its import only when
    // the other has reported ready too, so waiting for the first inside this loop would make it
    // give up.
    for (int desk = 1; desk <= 2; ++desk) {
        QStringList persons{s("RW_ID;PESEL;NAZWISKO;IMIONA")}, addresses{s("RW_ID;DMIASTO;DKOD")};
        const int first = firsts[desk - 1];
        // For desk 2 and i = 100 the line is "D2-100;65010000100;Biurkowy 100;Jan". The key
        // differs between the desks while PESEL and name agree, so only the matching in the
        // database can bring the two lines together.
        for (int i = first; i < first + 200; ++i)
            persons << s("D%1-%2;6501%3;Biurkowy %2;Jan").arg(desk).arg(i).arg(i, 7, 10, QLatin1Char('0'));
        for (int i = first / 10; i < first / 10 + 20; ++i)
            persons << s("D%1-N%2;;Bezpeselowy %2;Łucja").arg(desk).arg(i);
        // One address for each person line, index 0 being the header. The key is the person's own,
        // so the address import depends on the mapping that the same desk's person import has just
        // made. The town differs by desk, and which one is stored depends on the desk that comes
        // first.
        for (int i = 1; i < persons.size(); ++i)
            addresses << persons[i].section(QLatin1Char(';'), 0, 0) + s(";Łódź %1;90-00%1").arg(desk);
        // Owned by the vector, so an ASSERT that leaves the test early still destroys the process
        // object, and QProcess kills a process that is still running when it is destroyed.
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        // The desk's errors go straight to the test's own error output. Only its standard output,
        // which holds the closing messages, is kept for reading below.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationDirPath() + s("/rub_import_desk"),
                       {database, csvFile(s("biurko%1.csv").arg(desk), persons), csvFile(s("adresy%1.csv").arg(desk), addresses),
                        folder + s("/desk%1").arg(desk), QString::number(desk)});
        desks.push_back(std::move(process));
    }
    // The closing messages' counts: added and existing, of persons and of addresses.
    int added[2] = {}, existing[2] = {};
    // Each desk's file has 200 persons with a PESEL and 20 without, so both its messages must
    // speak of 220 lines.
    static const QRegularExpression counts(s("Wczytano 220 rekordów \\((\\d+) nowych, (\\d+) już istnieje\\)\\."));
    const QString heads[] = {s("Import kart osobowych zakończony sukcesem!|"), s("Import danych adresowych zakończony sukcesem!|")};
    for (auto& desk : desks) {
        ASSERT_TRUE(desk->waitForFinished(60000));
        ASSERT_EQ(desk->exitCode(), 0);
        const QStringList lines = QString::fromUtf8(desk->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line for persons and one for addresses, in that order. An ASSERT, because the loop
        // below indexes both.
        ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(lines[i].startsWith(heads[i])) << lines[i].toStdString();
            const QRegularExpressionMatch m = counts.match(lines[i]);
            ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
            added[i] += m.captured(1).toInt();
            existing[i] += m.captured(2).toInt();
        }
    }
    // 300 persons with a PESEL and 30 by names; each desk's file holds 220 lines.
    EXPECT_EQ(added[0], 330);
    // The two files hold 440 lines for 330 persons. The 110 left over are the shared ones: 100
    // with a PESEL (100-199) and 10 by name (10-19).
    EXPECT_EQ(existing[0], 110);
    EXPECT_EQ(added[1], 330);
    EXPECT_EQ(existing[1], 110);

    // The result is read through a connection of the test's own, after both desks have ended, so
    // only what they committed is seen.
    platform::Connection check(s("deskCheck"));
    check.params().databaseName = database;
    check.params().userName = s("SYSDBA");
    check.params().password = testsupport::firebirdServer().sysdbaPassword;
    check.open();
    const auto count = [&check](const char* sql) { return check.queryValue(s(sql)).toInt(); };
    EXPECT_EQ(count("select count(*) from rub_rubers where nazwisko starting with 'Biurkowy '"), 300);
    // Together with the count above this excludes doubles: 300 rows with 300 different numbers.
    EXPECT_EQ(count("select count(distinct pesel) from rub_rubers where nazwisko starting with 'Biurkowy '"), 300);
    // Without a PESEL only the names tell these persons apart, so the number of rows is compared
    // with the number of different surnames.
    EXPECT_EQ(count("select count(*) from rub_rubers where nazwisko starting with 'Bezpeselowy '"), 30);
    EXPECT_EQ(count("select count(distinct nazwisko) from rub_rubers where nazwisko starting with 'Bezpeselowy '"), 30);
    // The join asks for the same ro_id as well, so an address that carries another ro_id than its
    // person would be missing from the 330. The letter B covers both groups of surnames.
    EXPECT_EQ(count("select count(*) from rub_dadr d join rub_rubers r on r.rw_id = d.rw_id and r.ro_id = d.ro_id"
                    " where r.nazwisko starting with 'B'"),
              330);
    check.close();
}

// The window's menu with broken files: each refused whole, its line named, nothing changed.
class RubImportMenuTest : public RubImportTest {
protected:
    // Builds the window over the fixture's session and database. A test keeps it in a local
    // variable, so it is gone before the fixture's members are destroyed.
    std::unique_ptr<rub::TfmMainRub> window()
    {
        session.role.SetAllRights();
        return std::make_unique<rub::TfmMainRub>(*db.rub, [this](const QString& n) { return db.fib.findDataset(n); },
                                                 session, rubtest::constants());
    }
    // Queues the answer to the file dialog, so it has to be called before the menu item is
    // triggered. The path is captured by value because the script runs only when the dialog opens,
    // after this function has returned.
    void pick(const QString& path)
    {
        ui.queueDialogScript([path](QDialog& d) {
            EXPECT_EQ(d.objectName(), s("dlgImportOpen"));
            static_cast<QFileDialog&>(d).selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    // The menu action runs the import to its end before this returns, so the tests can read the
    // closing message on the next line.
    void trigger(rub::TfmMainRub& w, const char* name) { w.findChild<QAction*>(s(name))->trigger(); }

    app::SessionState session;
    platform::ScriptedUiService ui;
    // Declared after ui, so it is destroyed first and the service is not left installed once ui is
    // gone.
    platform::ScopedUiService scope{ui};
};

TEST_F(RubImportMenuTest, PersonsFromTheMenuWriteTheMappingFile)
{
    auto w = window();
    QFile::remove(s("id_mapping.txt"));
    // M2 has neither PESEL nor first names and finds the person made by M1 through the surname and
    // the empty first names. Both keys therefore get the same number in the file and in the table.
    pick(csvFile(s("menu.csv"), {s("RW_ID;PESEL;NAZWISKO"), s("M1;62010100001;Menu"), s("M2;;Menu")}));
    trigger(*w, "mmiImportRubers");
    const int id = db.count(s("select rw_id from rub_rubers where pesel = '62010100001'"));
    EXPECT_EQ(ui.lastMessage(), s("Import kart osobowych zakończony sukcesem!\nWczytano 2 rekordów (1 nowych, 1 już istnieje)."));
    EXPECT_EQ(fileBytes(s("id_mapping.txt")), QStringLiteral("M1=%1\r\nM2=%1\r\n").arg(id).toLatin1());
    EXPECT_EQ(rub::RubIdMapping().value(s("M2")), QString::number(id));

    // "Mapowania kluczy" empties the table before the dialog, also when it is cancelled.
    trigger(*w, "mmiImportKeys");
    EXPECT_TRUE(rub::RubIdMapping().isEmpty());
}

// Birth dates on the days Warsaw's clocks skipped their midnight are imported as those days, in
// either of the file's date forms.
TEST_F(RubImportMenuTest, BirthDatesOnDaysWithoutMidnightImportAsThoseDays)
{
    // In force for the import and for the reading back, since the missing midnight exists only in
    // this time zone. Held in a variable so that it lasts until the end of the test.
    const testsupport::ScopedTimeZone clock("Europe/Warsaw");
    auto w = window();
    pick(csvFile(s("wiosna.csv"), {s("RW_ID;PESEL;NAZWISKO;IMIONA;DATAURODZENIA"), s("W1;45042907351;Wiosna;Adam;4/29/1945"),
                                   s("W2;46041407352;Wiosna;Ewa;1946-04-14")}));
    trigger(*w, "mmiImportRubers");
    EXPECT_EQ(ui.lastMessage(), s("Import kart osobowych zakończony sukcesem!\nWczytano 2 rekordów (2 nowych, 0 już istnieje)."));
    // The server itself turns the date into text, so no local-time conversion on the way back can
    // hide a shifted hour. The first 19 characters are date and time to the second, as in
    // "1945-04-29 00:00:00", and cut off the fractions.
    for (const auto& [p, day] : {std::pair{"45042907351", "1945-04-29"}, std::pair{"46041407352", "1946-04-14"}})
        EXPECT_EQ(db.value(s("select cast(dataurodzenia as varchar(30)) from rub_rubers where pesel = :P"), {{s("P"), s(p)}})
                      .toString()
                      .left(19),
                  s(day) + s(" 00:00:00"));
}

// While another desk's import holds the register, an import waits with the progress window saying
// so, and goes on with its own text once the other desk is done.
TEST_F(RubImportMenuTest, AnImportWaitsForAnotherDesksImportAndSaysSo)
{
    app::Application& application = app::Application::instance();
    // Registered only if no one has done so yet in this process. The import reports its progress
    // through this same window, which is how the test can read the text of the wait.
    if (!application.isRegistered(s("fmGuage")))
        application.registerObject(s("fmGuage"), [] { return new app::TfmGuage; });
    auto* guage = app::instanceOf<app::TfmGuage>("fmGuage");
    auto w = window();

    // The other desk: its own attachment, holding its turn.
    platform::Connection other(s("otherDesk"));
    // Same database and user, but a connection of its own. The lock must be held from another
    // attachment for the window's import to meet it as another desk's.
    other.params() = db.conn().params();
    other.open();
    auto otherTurn = platform::firebirdreads::RowLock::on(other.defaultTransaction().database(), 1);
    ASSERT_TRUE(otherTurn);
    QSqlError error;
    // Works whether or not row 1 exists already. The row stays locked by this change until the
    // lock is released, and the window's import has to wait for it.
    ASSERT_EQ(otherTurn->tryUpdate(s("UPDATE OR INSERT INTO RUB_IMPORT_LOCK (ID) VALUES (1) MATCHING (ID)"), error),
              platform::firebirdreads::RowLock::Outcome::Held)
        << error.text().toStdString();

    QStringList texts;
    QTimer watch;
    QElapsedTimer waited;
    waited.start();
    // The menu action does not return while the import waits, so the other desk has to be released
    // from this timer. That works only as long as the wait lets events run: an import that blocked
    // the thread would never see the lock released.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        texts << guage->laInfo->text();
        // The other desk ends as soon as the wait is shown (or after ten seconds, so that nothing hangs).
        if (texts.last().contains(s("na innym stanowisku")) || waited.elapsed() > 10000)
            otherTurn->release();
    });
    watch.start(20);
    QFile::remove(s("id_mapping.txt"));
    pick(csvFile(s("czeka.csv"), {s("RW_ID;PESEL;NAZWISKO"), s("W1;67010100001;Czekający")}));
    trigger(*w, "mmiImportRubers");
    // Stopped before the checks, since the timer's function refers to texts and to the lock, which
    // is destroyed further down.
    watch.stop();
    EXPECT_TRUE(texts.contains(s("Import kart osobowych\nTrwa import danych na innym stanowisku.\nProszę czekać...")))
        << texts.join(s(" / ")).toStdString();
    // Less than ten seconds means that the text released the lock and not the emergency limit in
    // the timer.
    EXPECT_LT(waited.elapsed(), 10000);
    EXPECT_EQ(ui.lastMessage(), s("Import kart osobowych zakończony sukcesem!\nWczytano 1 rekordów (1 nowych, 0 już istnieje)."));
    EXPECT_EQ(db.count(s("select count(*) from rub_rubers where pesel = '67010100001'")), 1);
    // The lock goes before the connection it was taken on is closed.
    otherTurn.reset();
    other.close();
}

TEST_F(RubImportMenuTest, BrokenFilesChangeNothing)
{
    auto w = window();
    // A real person behind the key P, so the address and decision cases fail by their broken line
    // and not because P leads to nobody.
    const int person = db.person(s("Zepsuty"), s("Jan"), s("63010100001"));
    QFile::remove(s("id_mapping.txt"));
    QFile mappingFile(s("id_mapping.txt"));
    // File and table start out with the same single pair, so an import that rewrote or emptied
    // either of them would be noticed.
    mappingFile.open(QIODevice::WriteOnly);
    mappingFile.write("P=" + QByteArray::number(person) + "\r\n");
    mappingFile.close();
    rub::RubIdMapping() = {{s("P"), QString::number(person)}};
    // A copy, not a reference, as RubIdMapping() hands out the one table that the imports change.
    const rub::IdMapping mappingBefore = rub::RubIdMapping();
    const QByteArray fileBefore = fileBytes(s("id_mapping.txt"));

    struct Case {
        const char* menu;
        QStringList lines;
        const char* message; // its start
        bool closed = false;
    };
    const Case cases[] = {
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO;DATAURODZENIA"), s("B1;63010100002;Dobry;"), s("B2;63010100003;Zła;31.12.1970")},
         "Błąd w wierszu 3: w kolumnie DATAURODZENIA"},
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO;TYTUL"), s("B1;63010100002;Dobry;"), s(""), s("B2;63010100003;Zły;dr")},
         "Błąd w wierszu 4: w kolumnie TYTUL"},
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO;KOLOR"), s("B1;63010100002;Dobry;x")}, "Błąd w wierszu 1: nieznana kolumna „KOLOR”"},
        {"mmiImportDadr", {s("RW_ID;DKOD;dkod"), s("P;90-001;90-002")}, "Błąd w wierszu 1: kolumna „dkod” występuje w nagłówku"},
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO"), s("B1;630101000020;Dobry")}, "Błąd w wierszu 2: w kolumnie PESEL"},
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO"), s("B1;63010100002;Dobry;x")}, "Błąd w wierszu 2: więcej pól"},
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO;TYTUL"), s("B1;63010100002;Dobry;1"), s("B2;63010100003;Zły;99999")},
         "Błąd w wierszu 3: w kolumnie TYTUL liczba 99999 jest spoza zakresu"},
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO;IMIONA"), s("B1;63010100002;Dobry"), s("B2;;;Jan")},
         "Błąd w wierszu 3: wiersz nie wskazuje osoby"},
        {"mmiImportDadr", {s("RW_ID;DKOD"), s("P;1234567")}, "Błąd w wierszu 2: w kolumnie DKOD"},
        // A value of ten thousand characters is quoted by its beginning, with the column's limit.
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO"), s("B1;63010100002;") + QString(10000, u'x')},
         "Błąd w wierszu 2: w kolumnie NAZWISKO tekst „xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…” ma 10000 znaków, "
         "a kolumna mieści najwyżej 35.\nNie zaimportowano"},
        {"mmiImportUpraw", {s("RW_ID;NRDEC;DATAWYD"), s("P;N-1;1/1/2000"), s("P;N-2;2000/1/1")}, "Błąd w wierszu 3: w kolumnie DATAWYD"},
        // A byte Windows-1250 leaves undefined (a UTF-8 emoji holds one), and a NUL: the character is named.
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO"), s("B1;63010100002;Dobry"), s("B2;63010100003;Ko") + QChar(0x98) + s("t")},
         "Błąd w wierszu 3: Tekst w kolumnie NAZWISKO zawiera znak U+0098 spoza polskiego zestawu znaków (Windows-1250), "
         "którego baza danych nie przyjmuje."},
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO"), s("B1;63010100002;Ko") + QChar(0) + s("t")},
         "Błąd w wierszu 2: Tekst w kolumnie NAZWISKO zawiera znak NUL (U+0000), którego baza danych nie przyjmuje."},
        {"mmiImportRubers", {s("RW_ID;PESEL;NAZWISKO"), s("B1;63010100002;Dobry")},
         "Trwa synchronizacja baz lub prace administratorskie!", true},
    };
    const int before[] = {rows("rub_rubers"), rows("rub_dadr"), rows("rub_upraw")};
    for (const Case& c : cases) {
        // The last case has nothing wrong in its file. Its import is refused because the switch is
        // 0.
        db.exec(s("update use_modified set switcher = :S"), {{s("S"), c.closed ? 0 : 1}});
        // Without this a case that showed no message could pass on the one before it.
        ui.clearRecords();
        pick(csvFile(s("broken.csv"), c.lines));
        trigger(*w, c.menu);
        EXPECT_TRUE(ui.lastMessage().startsWith(s(c.message))) << ui.lastMessage().toStdString();
        // Holds for the value of 10000 characters too, which a message quoting it whole would
        // exceed many times over.
        EXPECT_LT(ui.lastMessage().size(), 300) << c.message;
        // The message for the closed register has no such ending, as no file was at fault.
        if (!c.closed) {
            EXPECT_TRUE(ui.lastMessage().endsWith(s(".\nNie zaimportowano żadnych danych."))) << c.message;
        }
        const int after[] = {rows("rub_rubers"), rows("rub_dadr"), rows("rub_upraw")};
        EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after))) << c.message;
        EXPECT_EQ(rub::RubIdMapping(), mappingBefore) << c.message;
        EXPECT_EQ(fileBytes(s("id_mapping.txt")), fileBefore) << c.message;
    }
    // The key import below needs the register open again, after the last case switched it off.
    db.exec(s("update use_modified set switcher = 1"));

    // A mapping file with a line without "=" leaves the table as the dialog found it: empty.
    pick(csvFile(s("keys.txt"), {s("1=2"), s("3")}));
    trigger(*w, "mmiImportKeys");
    EXPECT_TRUE(ui.lastMessage().startsWith(s("Błąd w wierszu 2: brak znaku „=”")));
    EXPECT_TRUE(rub::RubIdMapping().isEmpty());
}

// A file in no one encoding is refused before anything is stored, the message naming the line: a
// UTF-8 name pasted into a Windows-1250 file, and Windows-1250 bytes behind the UTF-8 mark.
TEST_F(RubImportMenuTest, FilesInNoOneEncodingAreRefusedNamingTheLine)
{
    auto w = window();
    const int person = db.person(s("Mieszany"), s("Jan"), s("65010100001"));
    QFile::remove(s("id_mapping.txt"));
    {
        QFile mappingFile(s("id_mapping.txt"));
        ASSERT_TRUE(mappingFile.open(QIODevice::WriteOnly));
        mappingFile.write("P=" + QByteArray::number(person) + "\r\n");
    }
    rub::RubIdMapping() = {{s("P"), QString::number(person)}};
    const rub::IdMapping mappingBefore = rub::RubIdMapping();
    const QByteArray fileBefore = fileBytes(s("id_mapping.txt"));
    const auto cp = [](const char* text) { return platform::textcodec::toWindows1250(s(text)); };
    const QByteArray mark = "\xEF\xBB\xBF";
    // The message names two lines: the one in UTF-8, where the error is reported, and a
    // Windows-1250 line it disagrees with, so that the clerk can find both.
    const QString mixedText = s("plik łączy dwa kodowania znaków: ten wiersz zapisano w UTF-8, a wiersz 2 w Windows-1250; "
                                "zapisz cały plik w jednym kodowaniu.\nNie zaimportowano żadnych danych.");
    const QString markedText = s("plik ma znacznik kodowania UTF-8, ale ten wiersz nie jest zapisany w UTF-8 (zapewne w "
                                 "Windows-1250); zapisz cały plik w jednym kodowaniu.\nNie zaimportowano żadnych danych.");
    // In each case the Windows-1250 line cannot be UTF-8: "Ł" is the byte A3 there, which cannot
    // begin a UTF-8 character. Without the mark the later UTF-8 line is reported, with the mark
    // the first line that breaks its promise.
    const struct {
        const char* menu;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"mmiImportRubers",
         cp("RW_ID;PESEL;NAZWISKO\r\nE1;65010100002;Łęcki\r\n") + s("E2;65010100003;Wójcik-Żak\r\n").toUtf8(),
         s("Błąd w wierszu 3: ") + mixedText},
        {"mmiImportRubers", mark + cp("RW_ID;PESEL;NAZWISKO\r\nE1;65010100002;Łęcki\r\n"), s("Błąd w wierszu 2: ") + markedText},
        {"mmiImportDadr", cp("RW_ID;DMIASTO\r\nP;Łódź\r\n") + s("P;Kraków\r\n").toUtf8(), s("Błąd w wierszu 3: ") + mixedText},
    };
    const int before[] = {rows("rub_rubers"), rows("rub_dadr")};
    for (const auto& c : cases) {
        ui.clearRecords();
        const QString path = testsupport::tempDir() + s("/mieszany.csv");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        pick(path);
        trigger(*w, c.menu);
        // The whole message is compared, including both line numbers.
        EXPECT_EQ(ui.lastMessage(), c.message) << c.menu;
        const int after[] = {rows("rub_rubers"), rows("rub_dadr")};
        EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after))) << c.menu;
        EXPECT_EQ(rub::RubIdMapping(), mappingBefore) << c.menu;
        EXPECT_EQ(fileBytes(s("id_mapping.txt")), fileBefore) << c.menu;
    }
    // Looks for the surname as it would stand if its UTF-8 bytes were read as Windows-1250: "Ż" is
    // C5 BB, and C5 is "Ĺ" there.
    EXPECT_EQ(db.count(s("select count(*) from rub_rubers where nazwisko starting with 'W' and nazwisko containing 'Ĺ'")), 0);

    // The key mapping: a marked Windows-1250 file stores no pair, not even the sound first line.
    for (const QByteArray& bytes : {mark + "A1=10\r\n" + cp("Ł5=11\r\n"), cp("A1=10\r\nŁ5=11\r\n") + s("Ż6=12\r\n").toUtf8()}) {
        ui.clearRecords();
        const QString path = testsupport::tempDir() + s("/klucze.txt");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        pick(path);
        trigger(*w, "mmiImportKeys");
        EXPECT_TRUE(ui.lastMessage().startsWith(bytes.startsWith(mark) ? s("Błąd w wierszu 2: plik ma znacznik")
                                                                       : s("Błąd w wierszu 3: plik łączy")))
            << ui.lastMessage().toStdString();
        // Empty rather than as before, since the menu item clears the table before its dialog. The
        // pair A1 of the sound first line must not have entered it.
        EXPECT_TRUE(rub::RubIdMapping().isEmpty());
    }
    // The same pairs in one encoding go in whole.
    for (const QByteArray& bytes : {cp("A1=10\r\nŁ5=11\r\n"), mark + s("A1=10\r\nŁ5=11\r\n").toUtf8()}) {
        rub::IdMapping mapping;
        const QString path = testsupport::tempDir() + s("/klucze.txt");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        EXPECT_EQ(rub::CsvImport::importKeys(path, mapping), 2);
        // The key is "A1" in both rounds: the byte-order mark at the start of the second file must
        // not become part of the first key.
        EXPECT_EQ(mapping, (rub::IdMapping{{s("A1"), s("10")}, {s("Ł5"), s("11")}}));
    }
}

// A company name whose quotes and dash a word processor put in, pasted as UTF-8 into a Windows-1250
// file, makes the file one of two encodings as a pasted letter does: each import refuses it naming
// the line and stores nothing. The same text in a file wholly in UTF-8 is imported as written.
TEST_F(RubImportMenuTest, PunctuationPastedFromAWordProcessorIsNotGarbled)
{
    auto w = window();
    // Windows-1250 has these quotes and the dash, so the database can hold the text. It is the
    // mixture of encodings that gets the file refused, not the characters.
    const QString company = s("„Budex” – Lodz");
    const int person = db.person(s("Cytowany"), s("Jan"), s("67010100001"));
    rub::RubIdMapping() = {{s("C"), QString::number(person)}};
    const rub::IdMapping mappingBefore = rub::RubIdMapping();
    const auto cp = [](const QString& text) { return platform::textcodec::toWindows1250(text); };
    const QString refused = s("Błąd w wierszu 3: plik łączy dwa kodowania znaków: ten wiersz zapisano w UTF-8, a wiersz 2 w "
                              "Windows-1250; zapisz cały plik w jednym kodowaniu.\nNie zaimportowano żadnych danych.");
    const struct {
        const char* menu;
        QString head, first, pasted;
    } files[] = {
        {"mmiImportRubers", s("RW_ID;PESEL;NAZWISKO;UWAGI"), s("E1;67010100002;Łęcki;biuro"),
         s("E2;67010100003;Nowak;") + company},
        {"mmiImportUpraw", s("RW_ID;NRDEC;UWAGI"), s("C;Ł-1/DO;biuro"), s("C;Ł-2/DO;") + company},
        {"mmiImportKeys", s("A1=10"), s("Ł5=11"), company + s("=12")},
    };
    const auto writeFile = [](const QByteArray& bytes) { return tempFile(s("cudzyslowy.csv"), bytes); };
    // Finds the remark of the sound line as well as the pasted one, so neither half of a refused
    // file can have been stored.
    const auto stored = [this](const char* table) {
        return db.count(s("select count(*) from %1 where uwagi containing 'Budex' or uwagi containing 'biuro'").arg(s(table)));
    };
    const int before[] = {rows("rub_rubers"), rows("rub_upraw")};
    for (const auto& f : files) {
        SCOPED_TRACE(f.menu);
        ui.clearRecords();
        // The two parts are encoded separately and joined as bytes. Joining the texts first would
        // give a file in one encoding.
        pick(writeFile(cp(f.head + s("\r\n") + f.first + s("\r\n")) + (f.pasted + s("\r\n")).toUtf8()));
        trigger(*w, f.menu);
        EXPECT_EQ(ui.lastMessage(), refused);
        const int after[] = {rows("rub_rubers"), rows("rub_upraw")};
        EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
        // The key import is left out because its menu item empties the table before the dialog,
        // whatever the file holds.
        if (QByteArray(f.menu) != "mmiImportKeys") {
            EXPECT_EQ(rub::RubIdMapping(), mappingBefore);
        }
    }
    EXPECT_EQ(stored("rub_rubers") + stored("rub_upraw"), 0);

    // Wholly in UTF-8: every line, the name as written.
    rub::IdMapping mapping{{s("C"), QString::number(person)}};
    // Each call overwrites the same file, so its import has to run before the next call.
    const auto utf8 = [&](int i) {
        return writeFile((files[i].head + s("\r\n") + files[i].first + s("\r\n") + files[i].pasted + s("\r\n")).toUtf8());
    };
    EXPECT_EQ(import.importPersons(utf8(0), QDate(2026, 5, 4), mapping).added, 2);
    EXPECT_EQ(db.value(s("select uwagi from rub_rubers where pesel = '67010100003'")).toString(), company);
    EXPECT_EQ(import.importQualifications(utf8(1), mapping).added, 2);
    EXPECT_EQ(db.value(s("select uwagi from rub_upraw where nrdec = :N"), {{s("N"), s("Ł-2/DO")}}).toString(), company);
    rub::IdMapping keys;
    // Three pairs, because the first line is a pair here and not a header.
    EXPECT_EQ(rub::CsvImport::importKeys(utf8(2), keys), 3);
    EXPECT_EQ(keys.value(company), s("12"));
    EXPECT_EQ(keys.value(s("Ł5")), s("11"));
}

} // namespace

namespace {

// Files of every import written by a Windows office in capitals, whose Polish letters all stand in
// pairs that happen to be well-formed UTF-8 ("SPÓŁKA": Ó Ł are D3 A3), are read as Windows-1250.
// What a clerk pastes from a word processor or a web page beside ASCII alone is read as UTF-8:
// quotes and dashes are stored as written, a character Windows-1250 lacks ("m²", "→") is refused
// naming it and its line; pasted beside Windows-1250 letters, it makes the file one of two
// encodings, refused naming the line. Never is "mÂ˛" stored.
TEST_F(RubImportMenuTest, CapitalsAndPastedTypographyAreReadAsTheOfficeWroteThem)
{
    auto w = window();
    const int person = db.person(s("Kapitaliki"), s("Jan"), s("68010100001"));
    rub::RubIdMapping() = {{s("K"), QString::number(person)}};
    // An address each for the pasted lines: a person has one.
    for (int a = 1; a <= 18; ++a)
        rub::RubIdMapping().insert(s("A%1").arg(a),
                                   QString::number(db.person(s("Adres"), s("Jan"), s("690101%1").arg(10000 + a))));
    const auto cp = [](const QString& text) { return platform::textcodec::toWindows1250(text); };
    const auto writeFile = [](const QByteArray& bytes) { return tempFile(s("kapitaliki.csv"), bytes); };
    // "CZĘŚCI" shows why the capitals are hard to tell: Ę Ś are the bytes CA 8C, which also form
    // one valid UTF-8 character. In the line patterns %1 is the pasted text, %2 a running number
    // and %3 the end of a PESEL.
    const struct {
        const char* menu;
        QString head, first; // the first data line holds the capitals
        QString line;        // a data line with "%1" for the pasted text
    } files[] = {
        {"mmiImportRubers", s("RW_ID;PESEL;NAZWISKO;UWAGI"), s("K1;68010100002;PÓŁTORAK;SPÓŁDZIELNIA MIESZKANIOWA"),
         s("K%2;6801010%3;Nowak;%1")},
        {"mmiImportDadr", s("RW_ID;DMIASTO;DULICA"), s("K;PÓŁWIEŚ;CZĘŚCI ZAMIENNE"), s("A%2;Lodz;%1")},
        {"mmiImportUpraw", s("RW_ID;NRDEC;UWAGI"), s("K;SPÓŁKA-1;CZĘŚCI ZAMIENNE"), s("K;U-%2;%1")},
    };
    int n = 0;
    // Raises n with each call, so no pasted line is mistaken for one already imported. Each file
    // uses six numbers, two for each refused text and one for each stored one, 18 in all, which
    // the address persons above have to cover. For n = 1 the PESEL is 68010101001.
    const auto line = [&](const QString& form, const QString& pasted) {
        ++n;
        return QString(form).replace(s("%1"), pasted).replace(s("%2"), QString::number(n))
            .replace(s("%3"), QString::number(1000 + n));
    };
    const auto counts = [this] {
        return std::array{rows("rub_rubers"), rows("rub_dadr"), rows("rub_upraw")};
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.menu);
        // The capitals alone, in Windows-1250: imported as written.
        ui.clearRecords();
        pick(writeFile(cp(f.head + s("\r\n") + f.first + s("\r\n"))));
        trigger(*w, f.menu);
        EXPECT_TRUE(ui.lastMessage().contains(s("zakończony sukcesem!"))) << ui.lastMessage().toStdString();

        // Neither "²" nor "→" exists in Windows-1250, so both ways of pasting them must be
        // refused, each with its own message.
        for (const QString& pasted : {s("Hala 100 m²"), s("Budex → Lodz")}) {
            // Counted after the capitals have been stored, so that only the two refused files
            // below can change it.
            const auto before = counts();
            // Beside the capitals in Windows-1250: two encodings.
            ui.clearRecords();
            pick(writeFile(cp(f.head + s("\r\n") + f.first + s("\r\n")) + (line(f.line, pasted) + s("\r\n")).toUtf8()));
            trigger(*w, f.menu);
            EXPECT_EQ(ui.lastMessage(), s("Błąd w wierszu 3: plik łączy dwa kodowania znaków: ten wiersz zapisano w UTF-8, a "
                                          "wiersz 2 w Windows-1250; zapisz cały plik w jednym kodowaniu.\n"
                                          "Nie zaimportowano żadnych danych."));
            // Beside ASCII alone: a UTF-8 file whose character the database cannot hold.
            ui.clearRecords();
            pick(writeFile((f.head + s("\r\n") + line(f.line, pasted) + s("\r\n")).toUtf8()));
            trigger(*w, f.menu);
            EXPECT_TRUE(ui.lastMessage().startsWith(s("Błąd w wierszu 2: "))) << ui.lastMessage().toStdString();
            EXPECT_TRUE(ui.lastMessage().contains(pasted.contains(u'²') ? s("„²” (U+00B2)") : s("„→” (U+2192)")))
                << ui.lastMessage().toStdString();
            EXPECT_EQ(counts(), before);
        }
        // Quotes and dashes pasted beside ASCII: stored as written.
        for (const QString& pasted : {s("„Budex”"), s("a – b")}) {
            ui.clearRecords();
            pick(writeFile((f.head + s("\r\n") + line(f.line, pasted) + s("\r\n")).toUtf8()));
            trigger(*w, f.menu);
            EXPECT_TRUE(ui.lastMessage().contains(s("zakończony sukcesem!"))) << ui.lastMessage().toStdString();
        }
    }
    EXPECT_EQ(db.value(s("select uwagi from rub_rubers where pesel = '68010100002'")).toString(),
              s("SPÓŁDZIELNIA MIESZKANIOWA"));
    EXPECT_EQ(db.value(s("select nazwisko from rub_rubers where pesel = '68010100002'")).toString(), s("PÓŁTORAK"));
    EXPECT_EQ(db.count(s("select count(*) from rub_dadr where dmiasto = :M and dulica = :U"),
                       {{s("M"), s("PÓŁWIEŚ")}, {s("U"), s("CZĘŚCI ZAMIENNE")}}),
              1);
    EXPECT_EQ(db.count(s("select count(*) from rub_upraw where nrdec = :N and uwagi = :U"),
                       {{s("N"), s("SPÓŁKA-1")}, {s("U"), s("CZĘŚCI ZAMIENNE")}}),
              1);
    // One row in each of the three tables, so the sum is 3 for each text. A sum cannot tell which
    // table lacks a row; that would show in the message checked in the loop.
    for (const QString& pasted : {s("„Budex”"), s("a – b")})
        EXPECT_EQ(db.count(s("select count(*) from rub_rubers where uwagi = :U"), {{s("U"), pasted}})
                      + db.count(s("select count(*) from rub_dadr where dulica = :U"), {{s("U"), pasted}})
                      + db.count(s("select count(*) from rub_upraw where uwagi = :U"), {{s("U"), pasted}}),
                  3)
            << pasted.toStdString();
    // Counts texts whose UTF-8 bytes were read as Windows-1250. There "²", the bytes C2 B2,
    // becomes "Â˛", and "→", the bytes E2 86 92, begins with "â†".
    const auto garbled = [this](const char* table, const char* column) {
        return db.count(s("select count(*) from %1 where %2 containing :A or %2 containing :B")
                            .arg(s(table), s(column)),
                        {{s("A"), s("Â˛")}, {s("B"), s("â†")}});
    };
    EXPECT_EQ(garbled("rub_rubers", "uwagi") + garbled("rub_dadr", "dulica") + garbled("rub_upraw", "uwagi"), 0);

    // The key mapping in capitals.
    rub::IdMapping keys;
    // A key file has no header to judge by, so these two lines of capitals are all that the choice
    // of encoding can rest on.
    EXPECT_EQ(rub::CsvImport::importKeys(writeFile(cp(s("SPÓŁKA=12\r\nCZĘŚCI=13\r\n"))), keys), 2);
    EXPECT_EQ(keys, (rub::IdMapping{{s("SPÓŁKA"), s("12")}, {s("CZĘŚCI"), s("13")}}));
}

} // namespace
