// The RTF settings, plain text as RTF, file names, and the scanner's reading of commands.

#include "RtfRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(RtfText, PlainTextBecomesRtfInTheDocumentsCodePage)
{
    const struct {
        const char* utf8;
        const char* rtf;
    } cases[] = {
        {"a\tb", "a\\tab b"},
        {"x\r\ny", "x\\par \ny"},
        {"C:\\{a}", "C:\\\\\\{a\\}"},
        {"\x0b|\x0c", "\\line |\\page "},
        // Polish letters are bytes of Windows-1250, not Latin-1 codes
        {"zażółć Łódź", "za\\'BF\\'F3\\'B3\\'E6 \\'A3\\'F3d\\'9F"},
        {"„cudzysłów”", "\\'84cudzys\\'B3\\'F3w\\'94"},
        // outside the code page: Unicode with a fallback
        {"Ωx€", "\\u937?x\\'80"},
        {"😀", "\\u-10179?\\u-8704?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRepBaseRTFReport::txt2rtf(QString::fromUtf8(c.utf8)), QString::fromLatin1(c.rtf)) << c.utf8;
}

TEST(RtfText, EveryCharacterIsConvertedWhereverItStandsInALongerText)
{
    // texts are converted in runs of several characters at a time: each character must come out as
    // it does alone, at any place in a text of any length
    const char16_t specials[] = {u'\\', u'{', u'}', u'\t', u'\n', u'\r', 0x0b, 0x1f, u' ', u'~', 0x7f, 0xa0, u'ł', u'Ω', 0xd83d};
    const QString plain = QStringLiteral("Kowalski-123 (30-001)");
    for (qsizetype length = 0; length <= plain.size(); ++length) {
        for (qsizetype at = -1; at < length; ++at) {
            for (const char16_t special : specials) {
                QString text = plain.left(length);
                if (at >= 0)
                    text[at] = QChar(special);
                QString expected;
                for (const QChar c : text)
                    expected += TRepBaseRTFReport::txt2rtf(QString(c));
                ASSERT_EQ(TRepBaseRTFReport::txt2rtf(text), expected) << text.toStdString();
            }
        }
    }
}

TEST(RtfText, FileNamesAreNewAndTheirFolderMustExist)
{
    QTemporaryDir dir;
    const QString a = TRepBaseRTFReport::CreateFileName(dir.path(), QStringLiteral("rep"));
    EXPECT_TRUE(a.startsWith(dir.path() + QStringLiteral("/rep")));
    EXPECT_TRUE(a.endsWith(QStringLiteral(".doc")));
    QFile(a).open(QIODevice::WriteOnly);
    for (int i = 0; i < 50; ++i) {
        const QString b = TRepBaseRTFReport::CreateFileName(dir.path(), QStringLiteral("rep"), QStringLiteral("rtf"));
        EXPECT_TRUE(b.endsWith(QStringLiteral(".rtf")));
        EXPECT_FALSE(QFile::exists(b));
    }
    EXPECT_FALSE(TRepBaseRTFReport::CreateFileName(QString(), QStringLiteral("rep")).contains(QLatin1Char('/')));
    try {
        TRepBaseRTFReport::CreateFileName(dir.path() + QStringLiteral("/brak"), QStringLiteral("rep"));
        FAIL() << "a missing folder was accepted";
    } catch (const EIOError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("CreateFileName: directory ") + dir.path()
                                   + QStringLiteral("/brak does not exist"));
    }
}

TEST(RtfText, ColoursAreAddedOnceAfterTheAutomaticColour)
{
    TRepColorStringList colours;
    EXPECT_EQ(colours.UseColor(QStringLiteral("\\red255\\green0\\blue0;")), 1);
    EXPECT_EQ(colours, QStringList({";", "\\red255\\green0\\blue0;"}));
    EXPECT_EQ(colours.UseColor(QStringLiteral("\\RED255\\green0\\blue0;")), 1);
    EXPECT_EQ(colours.UseColor(QStringLiteral("\\red0\\green0\\blue128;")), 2);
    EXPECT_EQ(TRepBaseRTFReport::ColorTable()[8].color(), 128u << 16);
    EXPECT_EQ(TRepBaseRTFReport::ColorTable()[15].color(), 0xC0C0C0u);
}

TEST(RtfScanner, CommandTextIsSeparatedFromTheRtfCodesInIt)
{
    const struct {
        const char* raw;
        const char* command;
        const char* codes;
    } cases[] = {
        {"SCAN(Workers)", "SCAN(Workers)", ""},
        {"Na}{\\rtlch\\b zwi{\\i sko", "Nazwisko", "}{\\rtlch\\b {\\i "},
        {"IIF(a, \\ldblquote x y\\rdblquote , 'b c')", "IIF(a,\u201cx y\u201d,'b c')", ""},
        {"A:[Nazwa pola] + 1", "A:Nazwa pola+1", ""},
        {"Imi\\'ea", "Imię", ""},
        {"Imi\xea", "Imię", ""},
        {"Imi\\u281\\'ea", "Imię", ""},
        {"Imi\\u281?", "Imię", ""},
        {"SC\nAN(A)", "SCAN(A)", "\n"},
        {"\\\\x\\{\\}", "\\x{}", ""},
        {"{\\*\\pn \\pnlvlblt{\\pntxtb X}}IF(a)", "IF(a)", "{\\*\\pn \\pnlvlblt{\\pntxtb X}}"},
        // a control word ends at its first character that is no letter or digit of its parameter
        // (as LibreOffice writes them, without a blank and before a line break)
        {"Na}{\\loch\\i\\loch\nzwi}{\\loch\nsko", "Nazwisko", "}{\\loch\\i\\loch\n}{\\loch\n"},
        {"\\f1Na\\fs-20zwi\\-sko", "Nazwisko", "\\f1\\fs-20\\-"},
    };
    for (const auto& c : cases) {
        const auto split = TRepBaseRTFReport::SplitCommandText(QString::fromLatin1(c.raw));
        EXPECT_EQ(split.command, QString::fromUtf8(c.command)) << c.raw;
        EXPECT_EQ(split.codes, QString::fromLatin1(c.codes)) << c.raw;
    }
}

TEST_F(RtfRun, CommandsAreFoundInBothDelimiterFormsAndAcrossFormatting)
{
    report.CreateVar(QStringLiteral("Imię"), QStringLiteral("Łucja"));
    report.CreateVar(QStringLiteral("Path"), QStringLiteral("a\\b"));
    EXPECT_EQ(fill("\\\\Imi\\'ea\\\\|\\'5cImi\\'ea\\'5c|\\\\Im{\\b i\xea}\\\\"),
              "\\lang1045 \\'A3ucja|\\lang1045 \\'A3ucja|\\lang1045 \\'A3ucja{\\b }");
    // a backslash inside a quoted constant does not end the command
    EXPECT_EQ(fill("\\\\\\ldblquote x\\\\y\\rdblquote \\\\!"), "\\lang1045 x\\\\y!");
    EXPECT_EQ(fill("\\\\'a\\'5cb'\\\\"), "\\lang1045 a\\\\b");
    // a line break inside a command, as a word processor wraps long lines
    EXPECT_EQ(fill("\\\\Pa\r\nth\\\\"), "\\lang1045 a\\\\b\n");
}

TEST_F(RtfRun, UnclosedCommandsStayText)
{
    report.CreateVar(QStringLiteral("X"), QStringLiteral("1"));
    // up to a paragraph, a group that is copied whole, and the end of the template
    EXPECT_EQ(fill("a \\\\X and more\\par \\\\X\\\\"), "a \\\\X and more\\par \\lang1045 1");
    EXPECT_EQ(fill("\\\\X{\\field{\\*\\fldinst x}}\\\\X\\\\"), "\\\\X{\\field{\\*\\fldinst x}}\\lang1045 1");
    EXPECT_EQ(fill("\\\\X"), "\\\\X");
    // a command longer than 10,000 bytes is no command
    const QByteArray longText = "\\\\X" + QByteArray(10010, 'y') + "\\\\";
    EXPECT_EQ(fill(longText), longText);
}

TEST_F(RtfRun, GroupsAndBinaryPicturesAreCopiedUnchanged)
{
    report.CreateVar(QStringLiteral("X"), QStringLiteral("1"));
    QByteArray picture = "{\\pict\\pngblip\\bin6 ";
    picture += QByteArray("}{\\\\\x01", 5) + '{';
    picture += "}";
    EXPECT_EQ(fill(picture + "\\\\X\\\\"), picture + "\\lang1045 1");
    // a field's result is copied unless form fields are processed
    const QByteArray field = "{\\field{\\*\\fldinst PAGE}{\\fldrslt \\\\X\\\\}}";
    EXPECT_EQ(fill(field), field);
    report.SetOptions(report.Options() | eoProcessFormFields);
    EXPECT_EQ(fill(field), "{\\field{\\*\\fldinst PAGE}{\\fldrslt \\lang1045 1}}");
}

TEST_F(RtfRun, DocumentTablesAreWrittenInTheirFinalState)
{
    const QByteArray out = fillTemplate(
        "{\\rtf1{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fnil Symbol;}}\r\n{\\colortbl;\\red1\\green2\\blue3;\\red4\\green5\\blue6;}"
        "{\\stylesheet{\\s0 Normal;}}{\\info{\\author X}}text}");
    EXPECT_EQ(out, "{\\rtf1{\\fonttbl{\\f0\\fcharset238 Arial;}{\\f1\\fnil Symbol;}}\r\n"
                   "{\\colortbl;\\red1\\green2\\blue3;\\red4\\green5\\blue6;}{\\stylesheet{\\s0 Normal;}}text}");
    const struct {
        const char* rtf;
        const char* message;
    } broken[] = {
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset Arial;}}}", "Can't read font table from input file"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}", "Can't read font table from input file"},
        {"{\\rtf1{\\colortbl;\\red1\\green2\\blue3;", "Can't read color table from input file"},
        {"{\\rtf1{\\colortbl;\\green2\\blue3;}}", "Can't read color table from input file"},
    };
    for (const auto& b : broken) {
        try {
            fillTemplate(b.rtf);
            ADD_FAILURE() << b.rtf;
        } catch (const EBadRtfFormat& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(b.message)) << b.rtf;
        }
    }
}

TEST_F(RtfRun, AColourAddedDuringTheRunGetsATableAfterTheFonts)
{
    report.OnScanRecord = [this](TRepScanInfo&) { report.RTFColor().UseColor(QStringLiteral("\\red255\\green0\\blue0;")); };
    EXPECT_EQ(fillTemplate("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\\\SCAN(B)\\\\x\\\\ENDSCAN\\\\}"),
              "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}x}");
}

TEST_F(RtfRun, ABlockCommandAloneInItsParagraphLeavesNoEmptyParagraph)
{
    report.CreateVar(QStringLiteral("T"), true);
    EXPECT_EQ(fill("\\pard a\\par \\pard\\b \\\\IF(T)\\\\\\b0\\par b\\par \\\\ENDIF\\\\\\par c"),
              "\\pard a\\par \\pard\\b \\b0b\\par c");
    // after other text on the line the paragraph mark stays
    EXPECT_EQ(fill("a\\par x \\\\IF(T)\\\\\\par b\\\\ENDIF\\\\"), "a\\par x \\par b");
    // a template whose lines the word processor wrapped inside the control words
    EXPECT_EQ(fill("\\\\IF(T)\\\r\n\\\\pa\r\nr b\\\\END\r\nIF\\\r\n\\"), "b\n");   // the line break inside ENDIF stays with its codes
}
