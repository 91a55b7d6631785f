// The bank statement layouts of the chambers: lines in, what the import is asked to do out.
#include "finance/StatementLayouts.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace finance;

namespace {

// Eighteen digits: with the six of a member number and two check digits they make up the 26 of a
// full account, as VirtualAccountIsAValidAccountNumber counts.
const QString Prefix = QStringLiteral("123456780000000000");

// Expected accounts come from the same VirtualAccountOf that the test at the end checks on its
// own, so the table of layouts proves which member number was picked, not how the check digits are
// computed.
QString acc(const char* digits)
{
    // The digits are those expected after the layout has cut or padded the number: ID=1234 in QEV
    // B becomes 001234, TRX's 0001234 loses one zero and VAG's 1234567 becomes 234567, while JOX's
    // seven digits stay whole.
    return VirtualAccountOf(Prefix, QString::fromLatin1(digits));
}

// The file of the lines (written in UTF-8 here, read as the bank writes them: Windows-1250).
StatementFile fileOf(std::initializer_list<const char*> lines, int probeIndex = 0)
{
    StatementFile f;
    // Converted line by line, so the layouts get one byte for a Polish letter. The lines carry no
    // line ending; FixturesReadWhole strips it too before it calls a layout.
    for (const char* l : lines)
        f.lines.push_back(platform::textcodec::toWindows1250(QString::fromUtf8(l)));
    f.probeIndex = probeIndex;
    return f;
}

StatementContext context()
{
    // The date is fixed so that rows without a header date can expect it literally: FYH with the
    // header "01," stores its record under 2024-05-06 and says so in a message.
    return {Prefix, QDate(2024, 5, 6)};
}

// One line per event: "S date account amount | description", "L entry", "C", "M text", "U text".
QStringList summary(const StatementEvents& events)
{
    QStringList out;
    for (const auto& e : events) {
        // There is no default branch: an event of a kind added later would leave no line here and
        // the comparisons would miss it, so a new kind needs its own case.
        switch (e.kind) {
        case StatementEvent::Kind::Store:
            // One arg call with five strings fills the places in a single pass, so a percent sign
            // followed by a digit in a description is not taken for a place. "(quiet)" marks a
            // record whose store failure is not announced, as the VAG rows expect.
            out << QStringLiteral("S %1 %2 %3 | %4%5")
                       .arg(e.date.toString(Qt::ISODate), e.account, e.amount.toPlainString(2), e.description,
                            e.announceStoreFailure ? QString() : QStringLiteral(" (quiet)"));
            break;
        case StatementEvent::Kind::Listed: out << QStringLiteral("L ") + e.text; break;
        case StatementEvent::Kind::Counted: out << QStringLiteral("C"); break;
        case StatementEvent::Kind::Message: out << QStringLiteral("M ") + e.text; break;
        case StatementEvent::Kind::Unreadable: out << QStringLiteral("U ") + e.text; break;
        }
    }
    return out;
}

// Literals with Polish letters have to be decoded as UTF-8; fromLatin1, enough for the digits in
// acc, would turn "ł" into two characters.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

struct LayoutCase {
    const char* name;
    StatementLayout layout;
    // Keep the struct an aggregate: brace initialisation in place makes the array behind this list
    // live as long as the case. Copied in through a constructor, the list would point at an array
    // that is already gone.
    std::initializer_list<const char*> lines;
    QStringList expected;
};

// Each row compares the whole event list, order included, so an extra, missing or moved event
// fails. Lines that yield nothing are tested by their absence: the QEV A trailer and blank line,
// the QEV B interest row, the "I" rows of CYŁ, KYT and YIW. An empty expected list means that the
// header was refused and the record under it ignored.
TEST(StatementLayouts, ReadTheRecordsOfEachLayout)
{
    // The two texts differ only in the space after the line break: the TRX row expects it, the FYH
    // row does not.
    const QString today = s("Błąd odczytu daty wyciągu\nWstawniono: 2024-05-06");
    const QString todaySpaced = s("Błąd odczytu daty wyciągu\n Wstawniono: 2024-05-06");
    // A wrong account does not stop the import: the message comes first, then the record is stored
    // with what was read. FYH's "12345" has five digits instead of six, NOJ's account 25 instead
    // of 26, and JOX's "AB12XY" leaves the account empty.
    const QString badAccount = s("M Niepoprawny nr konta w wyciągu");
    // Amounts without a decimal mark are grosze: QEV A's +15000 is 150.00 and its 5 is 0.05. With
    // a mark they are złoty: CYŁ's 150,5 is 150.50, and QEV B's +1.200.00 is 1200.00, the first
    // point separating thousands. QEV B dates a record by its second column, hence 2024-03-01 and
    // not 2024-03-04. VAG lists a line with the date 20240230 or the amount 15O00 and reads on,
    // where the layouts in UnreadableDateOrAmountStops give up.
    const LayoutCase cases[] = {
        {"QEV A", ReadQev,
         {"0,x", "1,x,x,x,x,x,\"12123456780000000000001234\",x,\"+15000\",20240301,Jan,Składka",
          "1,x,x,x,x,x,\"12123456780000000000001234\",x,\"-15000\",2024-03-02,Ewa,Zwrot", "2,trailer", "",
          "1,x,x,x,x,x,\"1\",x,\"5\",20240303,A,B"},
         {s("S 2024-03-01 12123456780000000000001234 150.00 | Jan Składka"),
          s("S 2024-03-02 12123456780000000000001234 -150.00 | Ewa Zwrot"), s("S 2024-03-03 1 0.05 | A B")}},
        {"QEV B", ReadQev,
         {"\"Data\",\"Waluta\",\"Typ transakcji\"",
          "\"2024-03-04\",\"2024-03-01\",\"Wpływ na rachunek\",\"1122\",\"Jan, Kraków\",\"Skł'adka: ID=1234\",\"+150.00\",\"PLN\"",
          "\"2024-03-05\",\"2024-03-05\",\"Wpłata gotówkowa w kasie\",\"Ewa\",\"Wpisowe: ID=12345\",\"+1.200.00\",\"PLN\"",
          "\"2024-03-05\",\"2024-03-05\",\"Przelew\",\"Ewa\",\"Tytuł: ID=123456789\",\"+0.05\",\"PLN\"",
          "\"2024-03-31\",\"2024-03-31\",\"Naliczenie odsetek\",\"\",\"\",\"+0.12\",\"PLN\"",
          "\"2024-03-06\",\"2024-03-06\",\"Inny\",\"Adam\",\"Darowizna\",\"+50.00\",\"PLN\""},
         {s("S 2024-03-01 ") + acc("001234") + s(" 150.00 | Składka: ID=1234"),
          s("S 2024-03-05 ") + acc("012345") + s(" 1200.00 | Wpisowe: ID=12345"),
          s("S 2024-03-05 ") + acc("234567") + s(" 0.05 | Tytuł: ID=123456789"),
          s("L \"2024-03-06\"#\"2024-03-06\"#\"Inny\"#\"Adam\"#\"Darowizna\"#\"+50.00\"#\"PLN\"")}},
        {"TRX", ReadTrx,
         {"110,20120315,nagłówek", "111,x,15000,\"ID=0001234\",\"Jan\"", "  ", "111,x,2500,\"Bez numeru\"",
          "111,x,-700,\"ID=0000012\""},
         {s("L 110,20120315,nagłówek"), s("S 2012-03-15 ") + acc("001234") + s(" 150.00 | 111,x,15000,\"ID=0001234\",\"Jan\""),
          s("L 111,x,2500,\"Bez numeru\""), s("S 2012-03-15 ") + acc("000012") + s(" -7.00 | 111,x,-700,\"ID=0000012\"")}},
        {"TRX without a date", ReadTrx, {"111,,100,\"ID=0000001\""},
         {QStringLiteral("M ") + todaySpaced, s("S 2024-05-06 ") + acc("000001") + s(" 1.00 | 111,,100,\"ID=0000001\"")}},
        {"FYH", ReadFyh, {"01,20240301", "02,x,x,x,001234,15000,Jan", "02,x,x,x,12345,2000,Krótki", "03,suma"},
         {s("S 2024-03-01 ") + acc("001234") + s(" 150.00 | 02,x,x,x,001234,15000,Jan"), badAccount,
          s("S 2024-03-01 12345 20.00 | 02,x,x,x,12345,2000,Krótki"), s("C")}},
        {"FYH without a date", ReadFyh, {"01,", "02,x,x,x,001234,100,Jan"},
         {QStringLiteral("M ") + today, s("S 2024-05-06 ") + acc("001234") + s(" 1.00 | 02,x,x,x,001234,100,Jan")}},
        {"FYH bad header", ReadFyh, {"00,20240301", "02,x,x,x,001234,15000,Jan"}, {}},
        {"NOJ", ReadNoj, {"K|01032024", "W|x|1234.56|Jan|12123456780000000000001234", "W|x|150.00|Ewa|1212345678000000000000123", "S|2|x"},
         {s("S 2024-03-01 12123456780000000000001234 1234.56 | W|x|1234.56|Jan|12123456780000000000001234"), badAccount,
          s("S 2024-03-01 1212345678000000000000123 150.00 | W|x|150.00|Ewa|1212345678000000000000123")}},
        {"BVT", ReadBvt, {"K|x|31122023", "W|x|10.00|Jan|12123456780000000000001234"},
         {s("S 2023-12-31 12123456780000000000001234 10.00 | W|x|10.00|Jan|12123456780000000000001234")}},
        {"CYŁ", ReadCyl,
         {"\"rachunek:31847513684726951385274639\"", "\x7f", "\"1\",\"I\",\"a\",\"b\",\"2024-03-01\",\"9,00\",\"000000001234\"",
          "\"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"150,5\",\"000000001234\"",
          "\"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"-1,00\",\"000000000000001234\"",
          "\"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"2,00\",\"12\""},
         {s("S 2024-03-01 ") + acc("001234") + s(" 150.50 | \"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"150,5\",\"000000001234\""),
          s("S 2024-03-01 ") + acc("000012") + s(" -1.00 | \"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"-1,00\",\"000000000000001234\""),
          badAccount, s("S 2024-03-01 \"12\" 2.00 | \"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"2,00\",\"12\"")}},
        {"CYŁ other account", ReadCyl, {"\"RACHUNEK:11111111111111111111111111\"", "\"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"1,00\",\"000000001234\""}, {}},
        {"KYT", ReadKyt,
         {"nagłówek", "\"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"150,00\",\"0001234\"",
          "\"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"20,50\",\"0001234567\"", "\"1\",\"I\",\"a\",\"b\",\"2024-03-01\",\"1,00\",\"1\"",
          "\"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"1,00\",\"0000\""},
         {s("S 2024-03-01 ") + acc("001234") + s(" 150.00 | \"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"150,00\",\"0001234\""),
          badAccount, s("S 2024-03-01 1234567 20.50 | \"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"20,50\",\"0001234567\""),
          s("L \"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"1,00\",\"0000\"")}},
        {"YIW", ReadYiw,
         {"\"Rachunek:74315826497315824693157842,\"\"Izba\"\"", "\"\"1\"\",\"\"I\"\",\"\"a\"\",\"\"b\"\",\"\"2024-03-01\"\",\"\"1,00\"\",\"\"001234\"\"",
          "\"\"1\"\",\"\"C\"\",\"\"a\"\",\"\"b\"\",\"\"2024-03-01\"\",\"\"150,00\"\",\"\"001234\"\""},
         {s("S 2024-03-01 ") + acc("001234") + s(" 150.00 | \"\"1\"\",\"\"C\"\",\"\"a\"\",\"\"b\"\",\"\"2024-03-01\"\",\"\"150,00\"\",\"\"001234\"\"")}},
        {"JOX", ReadJox, {"111,20240301,15000,Jan,ABCD1234567XY", "222,x", "111,20240301,100,Ewa,AB12XY"},
         {s("S 2024-03-01 ") + acc("1234567") + s(" 150.00 | 111,20240301,15000,Jan,ABCD1234567XY"), s("C"), badAccount,
          s("S 2024-03-01  1.00 | 111,20240301,100,Ewa,AB12XY")}},
        {"JOX bad header", ReadJox, {"110,20240301", "111,20240301,15000,Jan,ABCD1234567XY"}, {}},
        {"VAG", ReadVag,
         {"\"01\"", "\"02\",\"x\",\"20240301\",\"15000\",\"a\",\"b\",\"12\"", "\"02\",\"x\",\"20240230\",\"1\",\"a\",\"b\",\"12\"",
          "\"02\",\"x\",\"20240301\",\"15O00\",\"a\",\"b\",\"12\"", "\"02\",\"x\",\"20240302\",\"1\",\"a\",\"b\",\"1234567\"",
          "\"03\",\"x\""},
         {s("S 2024-03-01 ") + acc("000012") + s(" 150.00 | \"02\",\"x\",\"20240301\",\"15000\",\"a\",\"b\",\"12\" (quiet)"),
          s("L \"02\",\"x\",\"20240230\",\"1\",\"a\",\"b\",\"12\""), s("L \"02\",\"x\",\"20240301\",\"15O00\",\"a\",\"b\",\"12\""),
          s("S 2024-03-02 ") + acc("234567") + s(" 0.01 | \"02\",\"x\",\"20240302\",\"1\",\"a\",\"b\",\"1234567\" (quiet)")}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure report, since the rows share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary(c.layout(fileOf(c.lines), context())), c.expected);
    }
}

// A date or amount that cannot be read stops the layout at that line, which the message names.
TEST(StatementLayouts, UnreadableDateOrAmountStops)
{
    const struct {
        const char* name;
        StatementLayout layout;
        std::initializer_list<const char*> lines;
        const char* message;
    } cases[] = {
        {"no such day", ReadQev, {"0", "1,x,x,x,x,x,\"1\",x,\"100\",2013-02-30,A,B", "1,x,x,x,x,x,\"1\",x,\"100\",20130201,A,B"},
         "U Linia 2: „2013-02-30” nie jest poprawną datą.\nWyciąg nie został wczytany."},
        {"thousands", ReadNoj, {"K|01032024", "W|x|1.500,00|Jan|12123456780000000000001234"},
         "U Linia 2: „1.500,00” nie jest poprawną kwotą.\nWyciąg nie został wczytany."},
        {"letter O", ReadFyh, {"01,20240301", "02,x,x,x,001234,15O00,Jan"},
         "U Linia 2: „15O00” nie jest poprawną kwotą.\nWyciąg nie został wczytany."},
        {"QEV B without grosze", ReadQev, {"\"h\"", "\"2024-03-05\",\"2024-03-05\",\"Kasa\",\"Ewa\",\"W: ID=12345\",\"+150.5\",\"PLN\""},
         "U Linia 2: „+150.5” nie jest poprawną kwotą.\nWyciąg nie został wczytany."},
        {"QEV B whole", ReadQev, {"\"h\"", "\"2024-03-05\",\"2024-03-05\",\"Kasa\",\"Ewa\",\"W: ID=12345\",\"+150\",\"PLN\""},
         "U Linia 2: „+150” nie jest poprawną kwotą.\nWyciąg nie został wczytany."},
        {"KYT one decimal", ReadKyt, {"h", "\"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"150,5\",\"0001234\""},
         "U Linia 2: „150,5” nie jest poprawną kwotą.\nWyciąg nie został wczytany."},
        {"NOJ one decimal", ReadNoj, {"K|01032024", "W|x|150.5|Jan|12123456780000000000001234"},
         "U Linia 2: „15,.5” nie jest poprawną kwotą.\nWyciąg nie został wczytany."},
        {"bad header date", ReadFyh, {"01,20241399", "02,x,x,x,001234,100,Jan"},
         "U Linia 2: „2024-13-99” nie jest poprawną datą.\nWyciąg nie został wczytany."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList events = summary(c.layout(fileOf(c.lines), context()));
        // Has to be fatal: back() on an empty list is undefined.
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.back(), QString::fromUtf8(c.message));
        // The "no such day" row has a readable record after the bad line, so a single event there
        // shows that reading really ended.
        EXPECT_EQ(events.size(), 1);
    }
}

// The layout is found by the exact code and returned as a function pointer. An unknown code and a
// lower-case "qev" both give null, so a caller has to test the result before calling it.
TEST(StatementLayouts, ChosenByTheChamberCode)
{
    EXPECT_EQ(LayoutForChamber(s("CYŁ")), &ReadCyl);
    EXPECT_EQ(LayoutForChamber(s("QEV")), &ReadQev);
    EXPECT_EQ(LayoutForChamber(s("VAG")), &ReadVag);
    EXPECT_EQ(LayoutForChamber(s("BEJ")), nullptr);
    EXPECT_EQ(LayoutForChamber(s("qev")), nullptr);
}

TEST(StatementLayouts, DescriptionKeepsPolishLettersAndMasksUndefinedBytes)
{
    StatementFile f = fileOf({"01,20240301", "02,x,x,x,001234,100,Zażółć gęślą jaźń"});
    // Appended after the conversion, because Windows-1250 assigns no character to these two bytes
    // and no text could produce them. Each comes out as one question mark.
    f.lines[1] += "\x81\x98";
    const StatementEvents events = ReadFyh(f, context());
    // Fatal, so that events[0] is not read from an empty list.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].description, s("02,x,x,x,001234,100,Zażółć gęślą jaźń??"));
}

TEST(StatementLayouts, VirtualAccountIsAValidAccountNumber)
{
    const QString account = VirtualAccountOf(Prefix, QStringLiteral("001234"));
    // Two check digits, the 18 digits of Prefix and the six of the member.
    EXPECT_EQ(account.size(), 26);
    EXPECT_TRUE(account.endsWith(Prefix + QStringLiteral("001234")));
    // The NRB check: the body, the country code and the check digits, read as one number, leave 1 mod 97.
    const QString rearranged = account.mid(2) + QStringLiteral("2521") + account.left(2);
    // The rearranged number has 30 digits, too many for a built-in integer, so the remainder is
    // carried from digit to digit: a rest of 12 followed by a 5 gives 125 % 97 = 28. The rest
    // stays below 97, so the int cannot overflow.
    int rest = 0;
    for (QChar c : rearranged)
        rest = (rest * 10 + c.digitValue()) % 97;
    EXPECT_EQ(rest, 1);
}

TEST(StatementLayouts, AmountReaders)
{
    namespace st = statementtext;
    EXPECT_EQ(st::decimalComma("150,5"), Money::fromCents(15050));
    // Up to four decimals are kept, and a unit is a ten-thousandth of a złoty: -0,1234 is -1234
    // units.
    EXPECT_EQ(st::decimalComma("-0,1234"), Money::fromUnits(-1234));
    EXPECT_EQ(st::decimalComma("7"), Money::fromZloty(7));
    // In turn: nothing, no whole part, five decimals, a point for the comma, a space between
    // thousands, a sign without digits, a comma without decimals.
    for (const char* bad : {"", ",5", "1,23456", "1.5", "1 000,00", "+", "1,"})
        EXPECT_FALSE(st::decimalComma(bad)) << bad;
    // The sign of the złoty part covers the grosze too: "-150" and "05" make -150.05, not -149.95.
    EXPECT_EQ(st::zlotyAndGrosze("-150", "05"), Money::fromCents(-15005));
    // The grosze part needs two digits; a lone "5" could be read as 5 or 50 grosze.
    EXPECT_FALSE(st::zlotyAndGrosze("150", "5"));
    EXPECT_FALSE(st::zlotyAndGrosze("", "05"));
    // Leading zeros go first, then the number is padded to six: 00012345 becomes 12345, then
    // 012345. Seven significant digits stay as they are, and zeros alone give an empty number,
    // which is why KYT lists its "0000" line instead of storing it.
    EXPECT_EQ(st::memberNumber("00012345"), "012345");
    EXPECT_EQ(st::memberNumber("1234567"), "1234567");
    EXPECT_EQ(st::memberNumber("000"), "");
    // The calendar is checked, not just the digits: 30 February is refused, while 29 February
    // passes in the leap year 2024.
    EXPECT_FALSE(st::compactOrIsoDate("20130230"));
    EXPECT_EQ(st::compactOrIsoDate("20240229"), QDate(2024, 2, 29));
    EXPECT_FALSE(st::isoDate("01.03.2024"));
}

// Every fixture of the tests' statements gives its records.
TEST(StatementLayouts, FixturesReadWhole)
{
    // The counts cover stored and listed events; a message, such as the one for a wrong account,
    // changes neither.
    const struct {
        const char* file;
        StatementLayout layout;
        int stored;
        int listed;
    } fixtures[] = {
        {"qev_a.txt", ReadQev, 2, 0}, {"qev_b.csv", ReadQev, 2, 1}, {"trx.txt", ReadTrx, 1, 3},
        {"fyh.txt", ReadFyh, 2, 0},   {"noj.txt", ReadNoj, 2, 0},   {"bvt.txt", ReadBvt, 1, 0},
        {"cyl.csv", ReadCyl, 2, 0},   {"kyt.csv", ReadKyt, 2, 0},   {"yiw.csv", ReadYiw, 1, 0},
        {"jox.txt", ReadJox, 2, 0},   {"vag.csv", ReadVag, 2, 1},
    };
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.file);
        QFile file(testsupport::fixturePath(QStringLiteral("statements/") + QString::fromLatin1(f.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        StatementFile sf;
        // Splitting at the line feed leaves the carriage return of a Windows line ending on the
        // line, so it is cut off next. A file that ends with a line feed also yields a last, empty
        // line, which the layout has to accept.
        for (QByteArray line : file.readAll().split('\n'))
            sf.lines.push_back(line.endsWith('\r') ? line.chopped(1) : line);
        int stored = 0, listed = 0;
        for (const auto& e : f.layout(sf, context())) {
            stored += e.kind == StatementEvent::Kind::Store;
            listed += e.kind == StatementEvent::Kind::Listed;
            // The event's text names the line and the value, so a failure shows what in the
            // fixture could not be read.
            EXPECT_NE(e.kind, StatementEvent::Kind::Unreadable) << e.text.toStdString();
        }
        EXPECT_EQ(stored, f.stored);
        EXPECT_EQ(listed, f.listed);
    }
}

} // namespace
