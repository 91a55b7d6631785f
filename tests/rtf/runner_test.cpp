// Filling templates: scans and conditions, values and their formats, the run's error protocol,
// and a letter as a word processor saves it, compared byte for byte.

#include "RtfRun.h"

#include "tests/support/PolishCLibrary.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriteLimit.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <set>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(RtfRun, ScanWritesHeaderOnceBodyPerRecordAndFooterOnce)
{
    EXPECT_EQ(fill("\\\\SCAN(IBTWorkers)\\\\<\\\\SCANENTRY\\\\\\\\A.NAZWISKO\\\\;\\\\SCANFOOTER\\\\>\\\\ENDSCAN\\\\"),
              "<\\lang1045 Nowak;\\lang1045 \\'AFak;\\lang1045 Lis;>");
    // "page" breaks before each repetition, dataset letters address by position
    EXPECT_EQ(fill("\\\\SCAN(a),page, noeof\\\\\\\\A.NAZWISKO\\\\\\\\ENDSCAN\\\\"),
              "\\lang1045 Nowak\\page \\lang1045 \\'AFak\\page \\lang1045 Lis");
    // an empty dataset: once with blank fields, or left out with noeof
    EXPECT_EQ(fill("\\\\SCAN(B)\\\\[\\\\B.MIASTO\\\\]\\\\ENDSCAN\\\\"), "[ ]");
    EXPECT_EQ(fill("\\\\SCAN(B),noeof\\\\[\\\\B.MIASTO\\\\]\\\\ENDSCAN\\\\."), ".");
}

TEST_F(RtfRun, ScanEventsAndTotals)
{
    QStringList events;
    report.OnScanBefore = [&](TRepScanInfo& i) { events << QStringLiteral("before %1").arg(i.Number()); };
    report.OnScanRecord = [&](TRepScanInfo& i) {
        events << QStringLiteral("record %1").arg(i.Number());
        report.VarByName(QStringLiteral("Nr")).SetAsString(QString::number(events.size()));
    };
    report.OnScanEof = [&](TRepScanInfo& i) { events << QStringLiteral("eof %1").arg(i.Number()); };
    report.CreateVar(QStringLiteral("Nr"), QString());
    EXPECT_EQ(fill("\\\\SCAN(A),SUM(A.KWOTA,Suma),CTN(A.KWOTA,Ile)\\\\\\\\Nr\\\\,\\\\ENDSCAN\\\\=\\\\Suma\\\\/\\\\Ile\\\\"),
              "\\lang1045 2,\\lang1045 3,\\lang1045 4,=\\lang1045 112,5/\\lang1045 3");
    EXPECT_EQ(events, QStringList({"before 1", "record 1", "record 1", "record 1", "eof 1"}));
    // a nested scan's total restarts with every outer record unless NORESET is given
    report.OnScanRecord = nullptr;
    report.CreateVar(QStringLiteral("N"), 0);
    EXPECT_EQ(fill("\\\\SCAN(A),SET(N,0)\\\\\\\\SCAN(), while(N<2), SET(N,N+1), SUM(A.KWOTA,S), SUM(A.KWOTA,T,noreset)\\\\"
                   "\\\\ENDSCAN\\\\\\\\S\\\\/\\\\T\\\\ \\\\ENDSCAN\\\\"),
              "\\lang1045 21/\\lang1045 21 \\lang1045 4/\\lang1045 25 \\lang1045 200/\\lang1045 225 ");
}

TEST_F(RtfRun, ARecordTheEventWithholdsIsNotWritten)
{
    // By the records' order (Nowak, Żak, Lis): the records withheld, and what is written.
    const struct {
        std::set<int> withheld;
        QByteArray written;
    } cases[] = {
        {{}, "[\\lang1045 Nowak;\\lang1045 \\'AFak;\\lang1045 Lis;]"},
        {{0}, "[\\lang1045 \\'AFak;\\lang1045 Lis;]"},
        {{1, 2}, "[\\lang1045 Nowak;]"},
        {{0, 1, 2}, "[]"},
    };
    for (const auto& c : cases) {
        int record = 0;
        report.OnScanRecord = [&](TRepScanInfo& i) {
            if (c.withheld.count(record++))
                i.Withhold();
        };
        EXPECT_EQ(fill("[\\\\SCAN(A)\\\\\\\\A.NAZWISKO\\\\;\\\\ENDSCAN\\\\]"), c.written) << c.written.constData();
        EXPECT_EQ(record, 3);
    }
}

TEST_F(RtfRun, AScanWithAConditionPassesWithheldRecordsAndAsksItAgain)
{
    // The condition holds up to Lis: a withheld record is passed over, and where the record after
    // it no longer meets the condition the scan ends there, unwritten.
    const struct {
        std::set<int> withheld;
        QByteArray written;
    } cases[] = {
        {{}, "[\\lang1045 Nowak;\\lang1045 \\'AFak;]"},
        {{0}, "[\\lang1045 \\'AFak;]"},
        {{1}, "[\\lang1045 Nowak;]"},
    };
    for (const auto& c : cases) {
        int record = 0;
        report.OnScanRecord = [&](TRepScanInfo& i) {
            if (c.withheld.count(record++))
                i.Withhold();
        };
        // A scan with a condition begins where its dataset stands.
        workers->First();
        EXPECT_EQ(fill("[\\\\SCAN(A), while(A.NAZWISKO<>'Lis')\\\\\\\\A.NAZWISKO\\\\;\\\\ENDSCAN\\\\]"),
                  c.written)
            << c.written.constData();
    }
}

TEST_F(RtfRun, ScanOverTheRowsSelectedInAGrid)
{
    report.OnScanBefore = [](TRepScanInfo& i) {
        i.SetSelectedRows({2, 0});
        i.SetUseSelectedRows(true);
    };
    EXPECT_EQ(fill("\\\\SCAN(A)\\\\\\\\A.NAZWISKO\\\\;\\\\ENDSCAN\\\\"), "\\lang1045 Lis;\\lang1045 Nowak;");
}

TEST_F(RtfRun, WhileScanThatNeverEndsStopsWithAClearError)
{
    report.SetMaxWhileRepetitions(50);
    EXPECT_EQ(errorOf("\\\\SCAN(),while(1=1)\\\\x\\\\ENDSCAN\\\\"),
              QStringLiteral("Scan while(1=1) repeated more than 50 times"));
    report.CreateVar(QStringLiteral("I"), 0);
    EXPECT_EQ(fill("\\\\SCAN(),while(I<3), SET(I, I+1)\\\\\\\\I\\\\\\\\ENDSCAN\\\\"),
              "\\lang1045 1\\lang1045 2\\lang1045 3");
}

TEST_F(RtfRun, ConditionsWriteExactlyOneBranch)
{
    report.CreateVar(QStringLiteral("N"), 0);
    const QByteArray chain = "\\\\IF(N=1)\\\\one\\\\ELSIF(N=2)\\\\two\\\\ELSIF(N=3)\\\\three\\\\ELSE\\\\other\\\\ENDIF\\\\";
    for (const auto& [n, expected] : {std::pair{1, "one"}, {2, "two"}, {3, "three"}, {4, "other"}}) {
        report.VarByName(QStringLiteral("N")).SetAsInteger(n);
        EXPECT_EQ(fill(chain), expected) << n;
    }
    // an IF nested in an ELSIF branch closes only its own block; inner conditions do not move
    // the ELSE of the outer chain
    const QByteArray nested = "\\\\IF(N=1)\\\\a\\\\ELSIF(N=2)\\\\b\\\\IF(N=9)\\\\x\\\\ENDIF\\\\\\\\ELSE\\\\c\\\\ENDIF\\\\.";
    report.VarByName(QStringLiteral("N")).SetAsInteger(2);
    EXPECT_EQ(fill(nested), "b.");
    report.VarByName(QStringLiteral("N")).SetAsInteger(5);
    EXPECT_EQ(fill(nested), "c.");
    EXPECT_EQ(fill("\\\\IF(N=5)\\\\\\\\IF(N=1)\\\\x\\\\ENDIF\\\\y\\\\ELSE\\\\z\\\\ENDIF\\\\"), "y");
}

TEST_F(RtfRun, SkippedAndRepeatedBlocksKeepTheBracesBalanced)
{
    report.CreateVar(QStringLiteral("F"), false);
    // the skipped part closes a group in one cell and opens one in the next
    EXPECT_EQ(fill("{\\b a\\\\IF(F)\\\\x}\\cell{\\i y\\\\ENDIF\\\\z}"), "{\\b a}{z}");
    // the command codes of a skipped IF and a scan over an empty dataset still balance
    EXPECT_EQ(fill("{\\\\I{\\b F}(F)\\\\}x{\\\\END}IF\\\\"), "{{\\b }}{}");
    EXPECT_EQ(fill("\\\\SCAN(B),noeof\\\\{\\b \\\\B.MIASTO\\\\\\\\ENDSCAN\\\\}."), "{}.");
    // a scan body that leaves a group open is closed before each repetition
    EXPECT_EQ(fill("\\\\SCAN(A)\\\\{\\b \\\\A.NAZWISKO\\\\\\\\ENDSCAN\\\\}"),
              "{\\b \\lang1045 Nowak}{\\b \\lang1045 \\'AFak}{\\b \\lang1045 Lis}");
}

TEST_F(RtfRun, ValuesAndTheirFormats)
{
    report.CreateVar(QStringLiteral("Kwota"), 1234.5);
    report.CreateVar(QStringLiteral("Zero"), 0);
    report.CreateVar(QStringLiteral("Dzien"), rep::EncodeDate(2024, 3, 5), true);
    report.CreateVar(QStringLiteral("Tak"), true);
    report.CreateVar(QStringLiteral("Fmt"), QStringLiteral("dd.mm.yyyy"));
    report.CreateVar(QStringLiteral("Tekst"), QString::fromUtf8("{Łódź}\tx"));
    const struct {
        const char* command;
        const char* out;
    } cases[] = {
        {"Kwota", "1234,5"},
        {"FFIX(Kwota,2)", "1234,50"},
        {"FNUM(Kwota,2)", "1\\'A0234,50"},
        {"FCUR(Kwota)", "1\\'A0234,50 z\\'B3"},
        {"FEXP(Kwota,4:2)", "1,235E+03"},
        // at most the precision's significant digits, worked out from the extended value
        {"FFIX(3.14159,3:4)", "3,1400"},
        {"FNUM(1234.5678,5:2)", "1\\'A0234,60"},
        {"FFIX(1234567.1,18:10)", "1234567,1000000000"},
        {"FEXP(0.1)", "1,00000000000000000E-01"},
        {"FFIX(1234567890123456789)", "1,23456789012345679E+18"},
        {"FFIXR(Kwota,2)", "1234-50"},
        {"FNUMR(1200,2)", "1\\'A0200="},
        {"FDTM(Dzien,'d.m.yy')", "5.3.24"},
        {"FDTM(Dzien,Fmt)", "05.03.2024"},
        {"FBOOL(Tak)", "True"},
        {"Tekst", "\\{\\'A3\\'F3d\\'9F\\}\\tab x"},
        {"'sta\\'b3a'", "sta\\'B3a"},
        {"12.5", "12,5"},
        {"\\{2024-03-05\\}", "2024-03-05"},
        {"Kwota*2", "2469"},
        {"IIF(Tak, 'a', 'b')", "a"},
        {"UPPER(A.NAZWISKO)", "NOWAK"},
        {"FFIX(A.KWOTA,1)", "10,5"},
        {"A.(0)", "Nowak"},
        {"A:AKTYWNY", "True"},
        {"A.DATA", "2024-01-31"},
        {"FDTM(A.DATA,'hh:nn')", "10:30"},
    };
    workers->First();
    for (const auto& c : cases)
        EXPECT_EQ(fill(QByteArray("\\\\") + c.command + "\\\\"), QByteArray("\\lang1045 ") + c.out) << c.command;
    report.SetOptions(report.Options() | eoNumericFormatClearZero);
    EXPECT_EQ(fill("\\\\FFIX(Zero,2)\\\\"), "\\lang1045 ");
}

// A Polish desktop's C library reads and writes numbers with a decimal comma: the stored values
// keep their point and every amount of a letter its grosze, in each format and number function.
TEST_F(RtfRun, AmountsKeepTheirGroszeUnderAPolishDesktop)
{
    const PolishCLibrary polish;
    ASSERT_TRUE(polish.active()) << "the pl_PL.UTF-8 locale is missing: run scripts/setup (locales-all)";
    report.CreateVar(QStringLiteral("Kwota"), 1234.5);
    report.CreateVar(QStringLiteral("Tekst"), QStringLiteral("1234.56"));
    EXPECT_EQ(report.VarList().Strings(0), QStringLiteral("Kwota=1234.5"));
    report.VarByName(QStringLiteral("Kwota")).SetAsFloat(1234.56L);
    EXPECT_EQ(report.VarList().Strings(0), QStringLiteral("Kwota=1234.56"));
    EXPECT_EQ(double(report.VarByName(QStringLiteral("Kwota")).AsFloat()), 1234.56);
    const struct {
        const char* command;
        const char* out;
    } cases[] = {
        {"Kwota", "1234,56"},
        {"FFIX(Kwota,2)", "1234,56"},
        {"FNUM(Kwota,2)", "1\\'A0234,56"},
        {"FCUR(Kwota)", "1\\'A0234,56 z\\'B3"},
        {"FEXP(Kwota,4:2)", "1,235E+03"},
        {"FFIX(1234567.1,18:10)", "1234567,1000000000"},
        {"FFIX(1234567890123456789)", "1,23456789012345679E+18"},
        {"FFIX(A.KWOTA,2)", "10,50"},
        {"FFIX(Kwota/3,3)", "411,520"},
        {"STR(Kwota)", "1234.56"},
        {"STR(Kwota,10,2)", "   1234.56"},
        {"STR(Kwota,0,1)", "1234.6"},
        {"ROUND(Kwota,1)", "1234,6"},
        {"FFIX(ROUND(1234.5678,2),2)", "1234,57"},
        {"VAL(Tekst)+0.01", "1234,57"},
        {"VAL(\"12,5\")*2", "25"},
        {"FORMATFLOAT(\"#,##0.00\",Kwota)", "1\\'A0234,56"},
        {"FORMATFLOAT(\"0.0000\",Kwota)", "1234,5600"},
    };
    workers->First();
    for (const auto& c : cases)
        EXPECT_EQ(fill(QByteArray("\\\\") + c.command + "\\\\"), QByteArray("\\lang1045 ") + c.out) << c.command;
}

// A field item keeps how it writes its field after the first record: every later record of a scan
// is written as a single record is.
TEST_F(RtfRun, FieldsOfEveryRecordOfAScanAreWrittenAsTheFirstIs)
{
    using T = TRepFieldType;
    workers = std::make_unique<TRepMemoryDataSet>(
        QStringLiteral("IBTRows"),
        QList<TRepMemoryDataSet::Column>{{"T", T::String}, {"N", T::Integer}, {"K", T::Float}, {"Z", T::Float},
                                         {"D", T::DateTime}, {"B", T::Boolean}, {"C", T::Currency}});
    workers->AppendRow({"Kowal  ", 7, 1234.5, QVariant(), QDateTime(QDate(2024, 1, 31), QTime(10, 30)), true, 12.5});
    workers->AppendRow({QString::fromUtf8("Łoś"), QVariant(), -0.125, 3.0, QDateTime(QDate(2024, 2, 29), QTime(0, 0)),
                        false, QVariant()});
    workers->AppendRow({"", 0, 0.1 + 0.2, 1e20, QDateTime(QDate(1999, 12, 31), QTime(23, 59)), QVariant(), -0.005});
    const QByteArray body = "\\\\A.T\\\\|\\\\A.N\\\\|\\\\FNUM(A.K,2)\\\\|\\\\FFIX(A.Z,1)\\\\|\\\\A.D\\\\|\\\\FNUM(A.D,2)\\\\|"
                            "\\\\FDTM(A.D,'hh:nn')\\\\|\\\\A.B\\\\|\\\\FCUR(A.C)\\\\|\\\\FFIXR(A.K,1)\\\\;";
    QByteArray each;
    for (int row = 0; row < workers->RecordCount(); ++row) {
        workers->GotoBookmark(row);
        each += fill(body);
    }
    workers->First();
    EXPECT_EQ(fill("\\\\SCAN(A)\\\\" + body + "\\\\ENDSCAN\\\\"), each);
    EXPECT_TRUE(each.contains("Kowal|")) << each.constData();
}

// A number field in a numeric format is written as its text would be, which is how a report
// variable holding the same number is written: over ties, carries, more digits than the format
// shows, large and small magnitudes, zeros, a null, and the separators and currency a chamber may set.
TEST_F(RtfRun, NumberFieldsAreWrittenAsTheirTextIs)
{
    struct Restore {
        TRepFormatSettings format = RepFormat();
        ~Restore() { RepFormat() = format; }
    } restore;
    QList<QVariant> values;
    for (double v : {0.0, -0.0, 0.5, 0.125, 1.005, 2.675, 0.995, 9.995, 99.995, 1234.5, 1369.13, 0.1 + 0.2, 1e-7, 3e-9,
                     5e-324, 1e-4, 0.045, 8.675, 999999999999999.0, 99999999999999.99, 9999999999999.995, 1e15, 1e15 - 1,
                     123456789012.345, 12345678901234.56, 1e20, 1.7976931348623157e308, 100.0, 1234567.0, 7.0, 0.05,
                     999.995, 999999.999})
        values << v << -v;
    for (int i = 0; i < 60; ++i)   // amounts and their sums
        values << (i % 1000) * 1.37 + 0.5 + i * 0.01 << (i % 700) * -2.25 + 100;
    values << QVariant();
    using T = TRepFieldType;
    workers = std::make_unique<TRepMemoryDataSet>(QStringLiteral("IBTNumbers"),
                                                  QList<TRepMemoryDataSet::Column>{{"K", T::Float}});
    for (const QVariant& v : values)
        workers->AppendRow({v});
    const TRepFormatSettings original = RepFormat();
    const struct {
        const char* name;
        std::function<void(TRepFormatSettings&)> set;
    } settings[] = {
        {"default", [](TRepFormatSettings&) {}},
        {"currency before", [](TRepFormatSettings& f) { f.currencyFormat = 0; }},
        {"currency after, no blank", [](TRepFormatSettings& f) { f.currencyFormat = 1; }},
        {"currency before, a blank", [](TRepFormatSettings& f) { f.currencyFormat = 2; }},
        {"full stop and comma, euro", [](TRepFormatSettings& f) {
             f.decimalSeparator = QLatin1Char('.');
             f.thousandSeparator = QLatin1Char(',');
             f.currencyString = QString::fromUtf8("€");
         }},
        {"blank thousands, currency ending in a blank", [](TRepFormatSettings& f) {
             f.thousandSeparator = QLatin1Char(' ');
             f.currencyString = QStringLiteral("PLN ");
         }},
        {"currency beginning with a blank", [](TRepFormatSettings& f) {
             f.currencyFormat = 0;
             f.currencyString = QString::fromUtf8(" zł");
         }},
        {"no currency", [](TRepFormatSettings& f) { f.currencyString.clear(); }},
        {"one separator for both", [](TRepFormatSettings& f) { f.thousandSeparator = f.decimalSeparator; }},
        {"no thousands separator", [](TRepFormatSettings& f) { f.thousandSeparator = QChar(); }},
        {"a digit in the currency", [](TRepFormatSettings& f) { f.currencyString = QStringLiteral("z1"); }},
        {"a brace and a backslash", [](TRepFormatSettings& f) {
             f.decimalSeparator = QLatin1Char('{');
             f.thousandSeparator = QLatin1Char('\\');
             f.currencyString = QStringLiteral("}");
         }},
    };
    const char* formats[] = {"FFIX(%1,0)", "FFIX(%1,1)", "FFIX(%1)",      "FFIX(%1,4)",   "FFIX(%1,18:15)", "FNUM(%1,2)",
                             "FNUM(%1,12:2)", "FNUM(%1,5:2)", "FNUM(%1,15:0)", "FNUM(%1,18:3)", "FCUR(%1)", "FCUR(%1,3:1)",
                             "FFIXR(%1,2)", "FNUMR(%1,0)", "FNUMR(%1,3)", "FEXP(%1,4:2)"};
    for (const auto& setting : settings) {
        for (const bool clearZero : {false, true}) {
            RepFormat() = original;
            setting.set(RepFormat());
            report.SetDecimalRSeparator(clearZero ? QChar(0x0142) : QLatin1Char('-'));   // "ł"
            report.SetDecimalRTerminator(clearZero ? QChar(0x2014) : QLatin1Char('='));  // an em dash
            report.SetOptions(clearZero ? report.Options() | eoNumericFormatClearZero
                                        : report.Options() & ~TRepRTFOptions(eoNumericFormatClearZero));
            report.ClearVars();
            for (int i = 0; i < values.size(); ++i) {
                const QString name = QStringLiteral("V%1").arg(i);
                if (values[i].isNull())
                    report.CreateVar(name, QString());
                else
                    report.CreateVar(name, values[i].toDouble());
            }
            for (const char* format : formats) {
                const QByteArray field = QByteArray(format).replace("%1", "A.K");
                QByteArray variables;
                for (int i = 0; i < values.size(); ++i)
                    variables += "\\\\" + QByteArray(format).replace("%1", "V" + QByteArray::number(i)) + "\\\\|";
                workers->First();
                const QByteArray written = fill("\\\\SCAN(A)\\\\\\\\" + field + "\\\\|\\\\ENDSCAN\\\\");
                ASSERT_EQ(QString::fromLatin1(written), QString::fromLatin1(fill(variables)))
                    << setting.name << ", " << format << (clearZero ? ", zeros cleared" : "");
            }
        }
    }
}

// A date field whose text is its short date is written from its day number as its text is: over
// the calendar's ends, leap days, days before 1899, a null, and short dates with other characters
// between, with characters RTF escapes, and of other forms.
TEST_F(RtfRun, DateFieldsAreWrittenAsTheirTextIs)
{
    struct Restore {
        TRepFormatSettings format = RepFormat();
        ~Restore() { RepFormat() = format; }
    } restore;
    // the same rows in a dataset whose dates' texts are made as any dataset's are
    class OwnTexts : public TRepMemoryDataSet {
    public:
        using TRepMemoryDataSet::TRepMemoryDataSet;
        bool DateTextIsShortDate(int) const override { return false; }
    };
    const QList<TRepMemoryDataSet::Column> columns{{"D", TRepFieldType::Date}};
    workers = std::make_unique<TRepMemoryDataSet>(QStringLiteral("IBTDates"), columns);
    std::unique_ptr<TRepMemoryDataSet> own = std::make_unique<OwnTexts>(QStringLiteral("IBTDates"), columns);
    for (const QVariant& day : {QVariant(QDate(1, 1, 1)), QVariant(QDate(1600, 2, 29)), QVariant(QDate(1899, 12, 29)),
                                QVariant(QDate(1899, 12, 30)), QVariant(), QVariant(QDate(2000, 2, 29)),
                                QVariant(QDate(2024, 12, 31)), QVariant(QDate(9999, 12, 31))}) {
        workers->AppendRow({day});
        own->AppendRow({day});
    }
    const QByteArray body = "\\\\SCAN(A)\\\\\\\\A.D\\\\|\\\\FNUM(A.D,2)\\\\;\\\\ENDSCAN\\\\";
    for (const char* format : {"yyyy-mm-dd", "yyyy/mm/dd", "YYYY.MM.DD", "yyyy{mm}dd", "yyyy\\mm\\dd", "yyyy mm dd",
                               "yyyy\u2013mm\u2013dd", "yyyy\u2192mm\u2192dd", "dd.mm.yyyy", "yyyy-mm-dd hh:nn", "d mmmm yyyy",
                               "yy-mm-dd", "yyyy-m-d", "yyyy-mm-dd'r.'"}) {
        for (const QChar separator : {QChar(u'-'), QChar(u'\u0142'), QChar(u'}')}) {
            RepFormat().shortDateFormat = QString::fromUtf8(format);
            RepFormat().dateSeparator = separator;
            const QByteArray fromDays = fill(body);
            std::swap(workers, own);
            const QByteArray fromTexts = fill(body);
            std::swap(workers, own);
            EXPECT_EQ(QString::fromLatin1(fromDays), QString::fromLatin1(fromTexts)) << format;
        }
    }
}

// The currency's place by the process's currency format, with a minus sign in front of all.
TEST_F(RtfRun, CurrencyStandsWhereTheCurrencyFormatPutsIt)
{
    const int saved = RepFormat().currencyFormat;
    report.CreateVar(QStringLiteral("Plus"), 1234.5);
    report.CreateVar(QStringLiteral("Minus"), -1234.5);
    const struct {
        int format;
        const char* plus;
        const char* minus;
    } cases[] = {
        {0, "z\\'B31\\'A0234,50", "-z\\'B31\\'A0234,50"},
        {1, "1\\'A0234,50z\\'B3", "-1\\'A0234,50z\\'B3"},
        {2, "z\\'B3 1\\'A0234,50", "-z\\'B3 1\\'A0234,50"},
        {3, "1\\'A0234,50 z\\'B3", "-1\\'A0234,50 z\\'B3"},
    };
    for (const auto& c : cases) {
        RepFormat().currencyFormat = c.format;
        EXPECT_EQ(fill("\\\\FCUR(Plus)\\\\"), QByteArray("\\lang1045 ") + c.plus) << c.format;
        EXPECT_EQ(fill("\\\\FCUR(Minus)\\\\"), QByteArray("\\lang1045 ") + c.minus) << c.format;
    }
    RepFormat().currencyFormat = saved;
    EXPECT_EQ(fill("\\\\FNUM(Minus,0)\\\\ \\\\FFIX(Minus,1)\\\\"), "\\lang1045 -1\\'A0235 \\lang1045 -1234,5");
}

// A date-time field shows its date alone, also when the short date is only eight characters long.
TEST_F(RtfRun, DateTimeFieldWithAShortDateShowsItsDateAlone)
{
    struct Restore {
        QString format = RepFormat().shortDateFormat;
        ~Restore() { RepFormat().shortDateFormat = format; }
    } restore;
    RepFormat().shortDateFormat = QStringLiteral("yy-mm-dd");
    workers->First();
    EXPECT_EQ(fill("\\\\A.DATA\\\\"), "\\lang1045 24-01-31");
    RepFormat().shortDateFormat = QStringLiteral("d-m-yy");
    EXPECT_EQ(fill("\\\\A.DATA\\\\"), "\\lang1045 31-1-24 10:30:00");
}

TEST_F(RtfRun, MissingNamesAreWrittenAsTheyStood)
{
    EXPECT_EQ(fill("\\\\Brak\\\\|\\\\A.BRAK\\\\|\\\\A.(9)\\\\|\\\\NIEMA(1)\\\\|\\\\=x\\\\"),
              "\\\\Brak\\\\|\\\\A.BRAK\\\\|\\\\A.(9)\\\\|\\\\NIEMA(1)\\\\|\\\\=x\\\\");
    report.SetOptions(report.Options() | eoClearMissedFields);
    EXPECT_EQ(fill("\\\\Br{\\b ak}\\\\|\\\\NIE{\\i MA(1)}\\\\"), "{\\b }|{\\i }");
}

TEST_F(RtfRun, BadTemplatesGiveTheirMessages)
{
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"\\\\SCAN(A)\\\\x", "Nesting error - endscan expected, but end of document found"},
        {"\\\\IF(1=1)\\\\x", "Endif expected, but end of document found"},
        {"\\\\ENDSCAN\\\\", "Error: Endscan must be after scan: ENDSCAN"},
        {"\\\\SCAN(A)\\\\\\\\SCANFOOTER\\\\\\\\SCANENTRY\\\\", "Error: Scanentry not allowed after scanfooter: SCANENTRY"},
        {"\\\\SCAN(A)\\\\\\\\SCANFOOTER\\\\\\\\SCANFOOTER\\\\", "Error: Scanfooter already exists for scan block: SCANFOOTER"},
        {"\\\\SCAN(A)\\\\\\\\IF(1=1)\\\\\\\\ENDSCAN\\\\", "Error: Endscan is not expected: ENDSCAN"},
        {"\\\\IF(1=1)\\\\\\\\ELSE\\\\\\\\ELSE\\\\", "Error: \"else\" is not expected: ELSE"},
        {"\\\\ENDIF\\\\", "Error: \"endif\" must be after \"if\": ENDIF"},
        {"\\\\SCAN(Brak)\\\\", "Scan Alias not found: Brak"},
        {"\\\\SCAN(A), noeof, FNUM(x)\\\\", "Format function FNUM(x) not allowed in scan command SCAN(A),noeof,FNUM(x)"},
        {"\\\\SCAN(A), NIEMA(1)\\\\", "Function not found: NIEMA(1)"},
        {"\\\\SCAN()\\\\", "Either \"scan\" with DataSet or \"while\" function must be present in command SCAN()"},
        {"\\\\IF(1=1),x\\\\", "Illegal using of \"if\" command: IF(1=1),x"},
        {"\\\\UPPER(NIEMA(1))\\\\", "Function not found: NIEMA(1)"},
        {"\\\\UPPER(A.BRAK)\\\\", "Illegal function use: UPPER(A.BRAK) - dataset field BRAK not found"},
        {"\\\\UPPER(FNUM(1))\\\\", "Illegal function use: expression FNUM(1) has format function FNUM, which is not allowed "
                                   "within another expression"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.body), QString::fromLatin1(c.message)) << c.body;
}

namespace {

// The engine's temporary files go to a folder of the test's own while this lives, so that other
// tests running at the same time cannot leave theirs where the test looks.
class OwnTempFolder {
public:
    OwnTempFolder() : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", m_folder.path().toLocal8Bit()); }
    ~OwnTempFolder() { m_old.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", m_old); }
    OwnTempFolder(const OwnTempFolder&) = delete;
    OwnTempFolder& operator=(const OwnTempFolder&) = delete;
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_old;
};

} // namespace

TEST_F(RtfRun, FailedRunsLeaveNoOutputFileAndRestoreControls)
{
    QTemporaryDir dir;
    const OwnTempFolder tempFolder;
    ASSERT_EQ(QFileInfo(QDir::tempPath()).canonicalFilePath(), QFileInfo(tempFolder.path()).canonicalFilePath());
    report.SetOutFile(dir.filePath(QStringLiteral("wynik.rtf")));
    workers->DisableControls();
    auto runFile = [&](const QString& inFile) {
        report.SetInFile(inFile);
        try {
            report.Execute(dataSets());
        } catch (const ERepException& e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };
    const QString bad = dir.filePath(QStringLiteral("bad.rtf"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(" {\\rtf1 x}");
    f.close();
    QFile(report.OutFile()).open(QIODevice::WriteOnly);
    EXPECT_EQ(runFile(bad), QStringLiteral("Template is not RTF file."));
    EXPECT_TRUE(QFile::exists(report.OutFile()));   // left untouched
    EXPECT_EQ(runFile(dir.filePath(QStringLiteral("none.rtf"))), QStringLiteral("Can't read file ") + dir.filePath("none.rtf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\\rtf1 \\\\SCAN(A)\\\\ x }");
    f.close();
    EXPECT_EQ(runFile(bad), QStringLiteral("Nesting error - endscan expected, but end of document found"));
    EXPECT_FALSE(QFile::exists(report.OutFile()));
    EXPECT_EQ(workers->ControlsDisabledDepth(), 1);
    EXPECT_EQ(empty->ControlsDisabledDepth(), 0);
    EXPECT_EQ(QDir(tempFolder.path()).entryList({QStringLiteral("ekr*")}).size(), 0);

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\\rtf1 \\\\SCAN(A)\\\\x\\\\ENDSCAN\\\\}");
    f.close();
    EXPECT_EQ(runFile(bad), QStringLiteral("no error"));
    EXPECT_TRUE(report.ExecuteSuccessful());
    EXPECT_EQ(report.LastErrMsg(), QStringLiteral("No errors."));
    EXPECT_EQ(readAll(report.OutFile()), "{\\rtf1 xxx}");
    EXPECT_EQ(workers->ControlsDisabledDepth(), 1);
}

TEST_F(RtfRun, StreamRunsDeleteTheOutputFileAndRunsDoNotNest)
{
    QTemporaryDir dir;
    report.SetOutFile(dir.filePath(QStringLiteral("wynik.rtf")));
    QFile(report.OutFile()).open(QIODevice::WriteOnly);
    EXPECT_EQ(fill("x"), "x");
    // An earlier run's document is not left to be taken for this one's.
    EXPECT_FALSE(QFile::exists(report.OutFile()));
    QString inner;
    report.OnScanRecord = [&](TRepScanInfo&) {
        try {
            report.Execute({});
        } catch (const EIOError& e) {
            inner = e.message();
        }
    };
    EXPECT_EQ(fill("\\\\SCAN(A)\\\\\\\\ENDSCAN\\\\"), "");
    EXPECT_EQ(inner, QStringLiteral("Can't execute report while it is executing"));
}

// A run ended by an error that is not the engine's own (a database error in an event handler or a
// template function) ends as the engine's own errors end it, into a file or a stream: recorded, the
// controls back at their depth, no document left.
TEST_F(RtfRun, ARunEndedByAnyErrorIsRecordedAndLeavesNoDocument)
{
    QTemporaryDir dir;
    report.SetOutFile(dir.filePath(QStringLiteral("wynik.rtf")));
    workers->DisableControls();
    int records = 0;
    report.OnScanRecord = [&](TRepScanInfo&) {
        if (++records == 2)
            throw std::runtime_error("Błąd odczytu bazy danych");
    };
    const QByteArray rtf = "{\\rtf1 \\\\SCAN(A)\\\\x\\\\ENDSCAN\\\\}";
    report.SetTemplateBuffer(rtf, int(rtf.size()));
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream);
        QFile(report.OutFile()).open(QIODevice::WriteOnly);   // an earlier document
        records = 0;
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        EXPECT_THROW(stream ? report.ExecuteStream(dataSets(), &out) : report.Execute(dataSets()), std::runtime_error);
        EXPECT_FALSE(report.ExecuteSuccessful());
        EXPECT_EQ(report.LastErrMsg(), QStringLiteral("Błąd odczytu bazy danych"));
        EXPECT_FALSE(QFile::exists(report.OutFile()));
        EXPECT_EQ(workers->ControlsDisabledDepth(), 1);
        EXPECT_EQ(empty->ControlsDisabledDepth(), 0);
    }
}

// A document the disk cannot take, whether a write fails on the way or only the last bytes when
// the file is flushed, ends the run with the system's reason: no part of it is left and nothing
// is opened. With room again the same run writes it whole.
TEST_F(RtfRun, ADocumentTheDiskCannotTakeEndsTheRunWithTheSystemsReason)
{
    QTemporaryDir dir;
    const OwnTempFolder tempFolder;
    report.SetOutFile(dir.filePath(QStringLiteral("wynik.rtf")));
    int opened = 0;
    report.SetShellOpener([&](const QString&, int) { ++opened; return quint32(33); });
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const int size : {6000, 40000}) {
        SCOPED_TRACE(size);
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}}" + QByteArray(size, 'x') + "}";
        report.SetTemplateBuffer(rtf, int(rtf.size()));
        QString message;
        {
            testsupport::WriteLimit full(4096);
            ASSERT_TRUE(full.active());
            try {
                report.ExecuteOpen(dataSets(), 5);
            } catch (const EIOError& e) {
                message = e.message();
            }
        }
        EXPECT_EQ(message, TRepBaseReport::WriteFailureText(report.OutFile(), reason));
        EXPECT_FALSE(report.ExecuteSuccessful());
        EXPECT_FALSE(report.DocumentWritten());
        EXPECT_EQ(report.LastErrMsg(), message);
        EXPECT_FALSE(QFile::exists(report.OutFile()));
        EXPECT_EQ(QDir(tempFolder.path()).entryList({QStringLiteral("ekr*")}).size(), 0);
        EXPECT_EQ(opened, 0);
        report.ExecuteOpen(dataSets(), 5);
        EXPECT_TRUE(report.ExecuteSuccessful());
        EXPECT_EQ(QFileInfo(report.OutFile()).size(), rtf.size() + 2);   // the font's character set 238
        EXPECT_EQ(opened, 1);
        opened = 0;
    }
}

TEST_F(RtfRun, OpeningTheResultReportsTheShellsFailure)
{
    QTemporaryDir dir;
    report.SetOutFile(dir.filePath(QStringLiteral("wynik.rtf")));
    report.SetTemplateBuffer("{\\rtf1 x}", 9);
    int shown = 0;
    report.SetShellOpener([&](const QString&, int cmd) { shown = cmd; return quint32(31); });
    const QString message = QStringLiteral("Failed to open report results. Error message: There is no application "
                                           "associated with the given filename extension.");
    try {
        report.ExecuteOpen({}, 5);
        FAIL() << "no error";
    } catch (const EIOError& e) {
        // The engine's message as it stands; the clerk reads where the document, which is kept, was saved.
        EXPECT_EQ(e.message(), message);
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  message + QStringLiteral("\nDokument zapisano w pliku: ") + QDir::toNativeSeparators(report.OutFile()));
    }
    EXPECT_EQ(shown, 5);
    EXPECT_FALSE(report.ExecuteSuccessful());
    EXPECT_EQ(report.LastErrMsg(), message);
    EXPECT_TRUE(report.DocumentWritten());
    EXPECT_EQ(readAll(report.OutFile()), "{\\rtf1 x}");
}

TEST_F(RtfRun, LetterFilledAsGolden)
{
    report.CreateVar(QStringLiteral("Imię"), QStringLiteral("Łucja"));
    report.CreateVar(QStringLiteral("Nazwisko"), QStringLiteral("Żółkiewska"));
    report.CreateVar(QStringLiteral("Data"), rep::EncodeDate(2024, 3, 5), true);
    report.SetInFile(testsupport::fixturePath(QStringLiteral("rtf/letter.rtf")));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    report.ExecuteStream(dataSets(), &out);
    EXPECT_EQ(braceProblem(out.data()), QString());
    const QByteArray expected = readAll(testsupport::fixturePath(QStringLiteral("rtf/letter_filled.rtf")));
    EXPECT_EQ(out.data(), expected) << out.data().constData();
}

// What a user sees: the filled letter opened by LibreOffice Writer and saved as text.
TEST_F(RtfRun, FilledLetterReadsRightInLibreOffice)
{
    report.CreateVar(QStringLiteral("Imię"), QStringLiteral("Łucja"));
    report.CreateVar(QStringLiteral("Nazwisko"), QStringLiteral("Żółkiewska"));
    report.CreateVar(QStringLiteral("Data"), rep::EncodeDate(2024, 3, 5), true);
    QTemporaryDir dir;
    report.SetInFile(testsupport::fixturePath(QStringLiteral("rtf/letter.rtf")));
    report.SetOutFile(dir.filePath(QStringLiteral("list.rtf")));
    report.Execute(dataSets());
    EXPECT_EQ(textLines(convertWithLibreOffice(report.OutFile(), QStringLiteral("txt:Text (encoded):UTF8"))),
              QStringList({"Szanowny Pan Łucja Żółkiewska", "Kraków, 2024-03-05", "Nowak", "10,50 zł", "Żak",
                           "2,00 zł", "Lis", "100,00 zł", "Razem: 112-50", "Prosimy o wpłatę.",
                           "Brak: \\Nieznana\\ i \\C:\\Windows"}));
}

// A template written by LibreOffice Writer itself: it ends control words without a blank and breaks
// its lines after them, also inside a field name that is partly italic.
TEST_F(RtfRun, ATemplateWrittenByLibreOfficeFills)
{
    report.CreateVar(QStringLiteral("Imię"), QStringLiteral("Łucja"));
    report.CreateVar(QStringLiteral("Nazwisko"), QStringLiteral("Żółkiewska"));
    report.CreateVar(QStringLiteral("Data"), rep::EncodeDate(2024, 3, 5), true);
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(testsupport::fixturePath(QStringLiteral("rtf/letter_writer.html")),
                            dir.filePath(QStringLiteral("szablon.html"))));
    const QString templ = convertWithLibreOffice(dir.filePath(QStringLiteral("szablon.html")), QStringLiteral("rtf"),
                                                 {QStringLiteral("--infilter=HTML (StarWriter)")});
    ASSERT_FALSE(templ.isEmpty());
    ASSERT_TRUE(readAll(templ).contains("\\loch\n")) << "LibreOffice wrote the template differently";
    report.SetInFile(templ);
    report.SetOutFile(dir.filePath(QStringLiteral("list.rtf")));
    report.Execute(dataSets());
    EXPECT_EQ(textLines(convertWithLibreOffice(report.OutFile(), QStringLiteral("txt:Text (encoded):UTF8"))),
              QStringList({"Szanowny Pan Łucja Żółkiewska,", "Łódź, 2024-03-05", "Członkowie: Nowak;Żak;Lis;"}));
}

namespace {

// A run over the given datasets into memory: the filled body of a minimal document.
QByteArray fillOver(TRepRTF& report, const QList<TRepDataSet*>& dataSets, const QByteArray& body)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}}" + body + "}";
    report.ClearVars();
    report.SetTemplateBuffer(rtf, int(rtf.size()));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    report.ExecuteStream(dataSets, &out);
    const QByteArray result = out.data();
    const qsizetype head = result.indexOf(";}}") + 3;
    return result.mid(head, result.size() - head - 1);
}

} // namespace

// A total of a field attached to a scan is added in integers while that decides it exactly; an
// operand that passes through a function (IIF(TRUE,B.X,0) is the same number) takes the general way. The
// two must write the same text after every record: ties, carries, sums that nearly cancel (the
// total set to 12345678.9012345 before -12345678.9012344 is added), many digits, restarts in an outer
// scan, a total set by the template, null values.
TEST_F(RtfRun, TotalsOfFieldsEqualTheGeneralWay)
{
    using T = TRepFieldType;
    TRepMemoryDataSet values(QStringLiteral("Values"),
                             {{"X", T::Float}, {"N", T::Largeint}, {"C", T::Currency}, {"K", T::Integer}});
    const QList<QVariant> xs = {0.5, 2.675, 1.005, 3 * 1.37 + 0.5, 1e14, -1e14 + 0.01, 0.1, 0.2, -0.3,
                                2.0 / 3, 999999999.99, 999999999999999.0, -999999999999999.0, 1e-5, 12.345678912345,
                                -0.0, QVariant(), 123456789.125, 0.30000000000000004, -4.609999999999999,
                                -12345678.9012344, 7.5};
    for (int i = 0; i < xs.size(); ++i)
        values.AppendRow({xs[i], i % 2 ? QVariant(qint64(999999999999999) - i) : QVariant(-i * 7),
                          (i % 5) * 1234.5678 - 3000, i});
    TRepMemoryDataSet outer(QStringLiteral("Outer"), {{"R", T::Integer}});
    outer.AppendRow({1});
    outer.AppendRow({2});
    const QByteArray shortcut =
        "\\\\SCAN(Outer)\\\\\\\\SCAN(Values),SUM(B.X,t),SUM(B.N,n),SUM(B.C,c),SUM(B.X,r,NORESET)\\\\"
        "\\\\t\\\\;\\\\n\\\\;\\\\c\\\\;\\\\r\\\\;\\\\IF(B.K=8)\\\\\\\\SET(t,0.1)\\\\\\\\ENDIF\\\\"
        "\\\\IF(B.K=19)\\\\\\\\SET(t,12345678.9012345)\\\\\\\\ENDIF\\\\|\\\\ENDSCAN\\\\\\\\ENDSCAN\\\\";
    QByteArray general = shortcut;
    general.replace("SUM(B.X,", "SUM(IIF(TRUE,B.X,0),").replace("SUM(B.N,", "SUM(IIF(TRUE,B.N,0),")
        .replace("SUM(B.C,", "SUM(IIF(TRUE,B.C,0),");
    ASSERT_NE(general, shortcut);
    const QList<TRepDataSet*> dataSets = {&outer, &values};
    const QByteArray expected = fillOver(report, dataSets, general);
    const QByteArray filled = fillOver(report, dataSets, shortcut);
    const QList<QByteArray> records = filled.split('|'), expectedRecords = expected.split('|');
    ASSERT_EQ(records.size(), expectedRecords.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        EXPECT_EQ(QString::fromLatin1(records[i]), QString::fromLatin1(expectedRecords[i])) << "record " << i;
    EXPECT_TRUE(filled.contains("\\lang1045 0,5;")) << filled.constData();
    EXPECT_EQ(filled.count('|'), 2 * xs.size());
}

// A condition of one Boolean field: its result is what the field's value reads back as through the
// report's true and false texts, also when a handler changes them during the run.
TEST_F(RtfRun, ConditionsOfABooleanFieldReadThroughTheReportsTexts)
{
    using T = TRepFieldType;
    TRepMemoryDataSet flags(QStringLiteral("Flags"), {{"B", T::Boolean}});
    for (const QVariant& b : {QVariant(true), QVariant(false), QVariant()})
        flags.AppendRow({b});
    const QByteArray body = "\\\\SCAN(A)\\\\\\\\IF(A.B)\\\\T\\\\ELSE\\\\F\\\\ENDIF\\\\\\\\ENDSCAN\\\\";
    struct Case {
        const char* trueText;
        const char* falseText;
        const char* expected;
    };
    // a false written as "TRUE" reads back as true; equal texts write "True" and "False"
    for (const Case& c : {Case{"True", "False", "TFF"}, Case{"Tak", "TRUE", "TTT"}, Case{"X", "X", "TFF"},
                          Case{"yes", "no", "TFF"}}) {
        report.SetTrueValue(QString::fromLatin1(c.trueText));
        report.SetFalseValue(QString::fromLatin1(c.falseText));
        EXPECT_EQ(fillOver(report, {&flags}, body), QByteArray(c.expected)) << c.trueText << "/" << c.falseText;
    }
    report.SetTrueValue(QStringLiteral("True"));
    report.SetFalseValue(QStringLiteral("False"));
    int records = 0;
    report.OnScanRecord = [&](TRepScanInfo&) {
        if (++records == 2)
            report.SetFalseValue(QStringLiteral("true"));
    };
    EXPECT_EQ(fillOver(report, {&flags}, body), QByteArray("TTT"));
}
