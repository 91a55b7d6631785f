// The report component's services, the template function list and the compiled command stream.

#include "RtfFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Opens the protected services of the base report to the tests.
class OpenReport : public TRepBaseReport {
public:
    using TRepBaseReport::AtTemplateEnd;
    using TRepBaseReport::CloseOutput;
    using TRepBaseReport::CreateTempStream;
    using TRepBaseReport::FreeTempStream;
    using TRepBaseReport::LoadTemplate;
    using TRepBaseReport::OpenOutput;
    using TRepBaseReport::OutText;
    using TRepBaseReport::OutputToTemp;
    using TRepBaseReport::SetExecuting;
    using TRepBaseReport::SetOutputStream;
    using TRepBaseReport::TempStream;
    using TRepBaseReport::TemplateBytes;
};

// Googletest's ASSERT macros return without a value, so this helper has to be void. A failed open
// marks the test as failed and leaves only the helper; the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST_F(RtfFixture, DataSetAliasesByNameOrLetter)
{
    report.SetRunDataSets(dataSets());
    EXPECT_EQ(report.DataSetIndex(QStringLiteral(" workers ")), 0);
    EXPECT_EQ(report.DataSetIndex(QStringLiteral("dadr")), 1);
    EXPECT_EQ(report.DataSetIndex(QStringLiteral("b")), 1);
    // A single letter is turned into its distance from A without regard to the run's length: Z
    // gives 25 although two datasets are set. A caller has to check the index against the list
    // before using it.
    EXPECT_EQ(report.DataSetIndex(QStringLiteral("Z")), 25);
    EXPECT_EQ(report.DataSetIndex(QString()), -1);
    EXPECT_EQ(report.DataSetIndex(QStringLiteral("Brak")), -1);
    // A dataset's own name goes before the letter reading: b would mean position 1, but the third
    // dataset is called B, so 2 is expected. No dataset is called A, so that letter still gives 0.
    TRepMemoryDataSet named(QStringLiteral("B"), {});
    report.SetRunDataSets({workers.get(), addresses.get(), &named});
    EXPECT_EQ(report.DataSetIndex(QStringLiteral("b")), 2);
    EXPECT_EQ(report.DataSetIndex(QStringLiteral("A")), 0);
}

TEST(RtfReportServices, CharacterClassesAndZeroTexts)
{
    EXPECT_TRUE(TRepBaseReport::ZeroOut(QStringLiteral("0,00")));
    // An empty text counts as zero, so a blank value and 0,00 are treated alike.
    EXPECT_TRUE(TRepBaseReport::ZeroOut(QString()));
    EXPECT_FALSE(TRepBaseReport::ZeroOut(QStringLiteral("0,01")));
    EXPECT_TRUE(TRepBaseReport::Letter(QLatin1Char('z')));
    // U+0105 is the Polish a with ogonek, a letter to Unicode but not to this check.
    EXPECT_FALSE(TRepBaseReport::Letter(QChar(0x0105)));
    EXPECT_TRUE(TRepBaseReport::Digit(QLatin1Char('9')));
}

TEST(RtfReportServices, TemplateComesFromTheFileOnEveryRunOrFromAKeptBuffer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("szablon.rtf"));
    writeFile(path, "{\\rtf1 pierwszy}");
    OpenReport report;
    report.SetInFile(path);
    report.LoadTemplate();
    EXPECT_EQ(report.TemplateBytes(), QByteArray("{\\rtf1 pierwszy}"));
    // The path is not set again: the second load must read the file anew and not reuse the bytes
    // of the first.
    writeFile(path, "{\\rtf1 drugi}");
    report.LoadTemplate();
    EXPECT_EQ(report.TemplateBytes(), QByteArray("{\\rtf1 drugi}"));
    EXPECT_FALSE(report.AtTemplateEnd());

    // The second argument is the length in bytes, 13 for this text. Setting a buffer also clears
    // the input file name.
    report.SetTemplateBuffer(QByteArray("{\\rtf1 bufor}"), 13);
    EXPECT_TRUE(report.InFile().isEmpty());
    report.LoadTemplate();
    EXPECT_EQ(report.TemplateBytes(), QByteArray("{\\rtf1 bufor}"));
    report.SetInFile(QString());   // the same name keeps the buffer
    report.LoadTemplate();
    EXPECT_EQ(report.TemplateBytes(), QByteArray("{\\rtf1 bufor}"));
    // The name now differs from the empty one, so the buffer is given up and the file's latest
    // contents, the second text, are read.
    report.SetInFile(path);
    report.LoadTemplate();
    EXPECT_EQ(report.TemplateBytes(), QByteArray("{\\rtf1 drugi}"));

    // Naming a missing file is accepted; the error comes only when the template is loaded.
    report.SetInFile(dir.filePath(QStringLiteral("brak.rtf")));
    EXPECT_EQ(messageOf([&] { report.LoadTemplate(); }), QStringLiteral("Can't read file ") + dir.filePath("brak.rtf"));

    // Declared after the report, so it is destroyed first while still bound to it; this relies on
    // the list unbinding itself, which the next test checks.
    TRepUDFList functions;
    // Only the executing flag is raised, no run is started: the setters have to refuse by the flag
    // alone and leave the earlier state, here no function list.
    report.SetExecuting(true);
    EXPECT_EQ(messageOf([&] { report.SetTemplateBuffer(QByteArray("x"), 1); }),
              QStringLiteral("Can't set template while executing report"));
    EXPECT_EQ(messageOf([&] { report.SetUDFList(&functions); }),
              QStringLiteral("Can't set UDFList while executing report"));
    EXPECT_EQ(report.UDFList(), nullptr);
    report.SetExecuting(false);
    report.SetUDFList(&functions);
    EXPECT_EQ(report.UDFList(), &functions);
}

TEST(RtfReportServices, UnboundWhenTheFunctionListGoesAway)
{
    TRepBaseReport report;
    {
        TRepUDFList functions;
        report.SetUDFList(&functions);
    }
    // The list died with the inner block, so a pointer kept in the report would dangle here.
    EXPECT_EQ(report.UDFList(), nullptr);
}

TEST(RtfReportServices, OutputIsEightBitWindows1250)
{
    QTemporaryDir dir;
    OpenReport report;
    report.SetOutFile(dir.filePath(QStringLiteral("wynik.rtf")));
    report.OpenOutput();
    report.OutText(QStringLiteral("ząb \u20ac \u4e2d"));
    report.CloseOutput();
    QFile f(report.OutFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // In Windows-1250 the a with ogonek is B9 and the euro sign 80; the Chinese character has no
    // place there and becomes a question mark. The literal is split after B9 because the b that
    // follows is a hexadecimal digit and would be taken into the escape.
    EXPECT_EQ(f.readAll(), QByteArray("z\xb9" "b \x80 ?"));

    report.CreateTempStream();
    report.OutputToTemp();
    report.OutText(QStringLiteral("abc"));
    auto* temp = qobject_cast<QFile*>(report.TempStream());
    ASSERT_NE(temp, nullptr);
    // The name is taken before the stream is freed, as the pointer must not be used afterwards.
    const QString tempName = temp->fileName();
    EXPECT_TRUE(QFileInfo(tempName).fileName().startsWith(QStringLiteral("ekr")));
    report.FreeTempStream();
    EXPECT_FALSE(QFile::exists(tempName));
}

TEST(RtfReportServices, ShellOpenGoesThroughTheInjectedOpener)
{
    TRepBaseReport report;
    QString opened;
    int shown = 0;
    report.SetShellOpener([&](const QString& file, int showCmd) {
        opened = file;
        shown = showCmd;
        return quint32(42);
    });
    EXPECT_EQ(report.ShellOpenFile(QStringLiteral("/tmp/x.rtf"), 5), 42u);
    EXPECT_EQ(opened, QStringLiteral("/tmp/x.rtf"));
    EXPECT_EQ(shown, 5);
}

TEST(RtfTemplateFunctions, NamesAreCheckedAndFoundInAnyCase)
{
    TRepUDFList functions;
    TRepUDF& datePl = functions.Add(QStringLiteral("  DatePL "), 1, 2, udfrTRepReportVariable);
    EXPECT_EQ(datePl.Name(), QStringLiteral("DatePL"));
    EXPECT_EQ(functions.FindFunction(QStringLiteral(" datepl ")), 0);
    EXPECT_EQ(functions.FindFunction(QStringLiteral("slownie")), -1);
    // The list holds no other function yet, so the duplicate check counts the function being
    // renamed too: even a change of case in its own name is refused.
    EXPECT_EQ(messageOf([&] { datePl.SetName(QStringLiteral("DATEPL")); }),
              QStringLiteral("User defined function with name DATEPL already exists"));
    TRepUDF& other = functions.Add();
    EXPECT_EQ(messageOf([&] { other.SetName(QStringLiteral("1abc")); }), QStringLiteral("Illegal function name 1abc"));
    EXPECT_EQ(messageOf([&] { other.SetName(QStringLiteral("ab c")); }), QStringLiteral("Illegal function name ab c"));
    EXPECT_EQ(messageOf([&] { other.SetName(QStringLiteral("zaźółć")); }), QStringLiteral("Illegal function name zaźółć"));
    // Outer blanks are trimmed before the name is checked, while a blank inside is refused. A
    // digit is allowed after the first character.
    other.SetName(QStringLiteral("  next2 "));
    EXPECT_EQ(other.Name(), QStringLiteral("next2"));
    EXPECT_EQ(other.GetDisplayName(), QStringLiteral("next2"));
    // The limit set last wins and pulls the other along, so the minimum never exceeds the maximum:
    // a minimum of 3 raises the maximum from 1 to 3, then a maximum of 2 lowers the minimum to 2.
    other.SetArgMaxCount(1);
    other.SetArgMinCount(3);
    EXPECT_EQ(other.ArgMaxCount(), 3);
    other.SetArgMaxCount(2);
    EXPECT_EQ(other.ArgMinCount(), 2);
    EXPECT_EQ(other.ResultType(), udfrTRepReportVariable);

    TRepUDFList copy;
    copy.SetFunctions(functions);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.FindFunction(QStringLiteral("NEXT2")), 1);
}

TEST(RtfCommandStream, RecordsRoundTripWithBackLinksAndMergedText)
{
    // The stream shares this variable: writing a record stores the template position found in it,
    // and reading a header puts the stored position back.
    std::int32_t fpnt = 1;
    TRepCommandStream cm(fpnt);
    cm.Create();
    cm.WriteStartRecord();
    fpnt = 5;
    cm.WriteTextMark();
    fpnt = 9;
    cm.WriteTextMark();   // extends the run before
    cm.WriteScan(QStringLiteral("\\b"), QString(), 1);
    fpnt = 12;
    cm.WriteIf(QStringLiteral("\\i"), QStringLiteral("\\par"), 2, true);
    TRepRowContent item;
    item.stestf = QStringLiteral("\\\\A.NAZWISKO\\\\");
    item.Dalias = QStringLiteral("A");
    item.Field = QStringLiteral("NAZWISKO");
    item.fmt = TRepFieldFormat{3, 12, 2};
    cm.WriteItem(-2, item);
    cm.WriteSpare(7);
    cm.WriteCall(TRepCallRecord{-16, 2, -62, 1, 3});
    cm.WriteEndRecord();

    cm.Rewind();
    // Cleared so that the positions checked below can only come from the stream.
    fpnt = 0;
    EXPECT_EQ(cm.ReadRecordHeader(), repkind::Start);
    cm.ReadMark();
    EXPECT_EQ(cm.ReadRecordHeader(), repkind::Text);
    // The two marks at 5 and 9 became one record ending at 9. LastFpnt gives the position of the
    // record before, the start at 1, so the text runs from 1 to 9.
    EXPECT_EQ(fpnt, 9);
    EXPECT_EQ(cm.LastFpnt(), 1);
    cm.ReadMark();
    EXPECT_EQ(cm.ReadRecordHeader(), repkind::Scan);
    const TRepBlockRecord scan = cm.ReadBlock();
    EXPECT_EQ(scan.commandCodes, QStringLiteral("\\b"));
    EXPECT_EQ(scan.block, 1);
    EXPECT_EQ(cm.ReadRecordHeader(), repkind::If);
    const TRepBlockRecord cond = cm.ReadIf();
    EXPECT_EQ(cond.paragraphCodes, QStringLiteral("\\par"));
    EXPECT_EQ(cond.skipOn, 1);
    EXPECT_EQ(fpnt, 12);

    EXPECT_EQ(cm.ReadRecordHeader(), -2);
    // Measured after the header: the item's remaining 38 + 4 = 42 bytes. ReadItem and UpdateItem
    // must both stop exactly there, or the next header would be read from the wrong place.
    const qint64 afterItem = cm.Position() + 38 + 4;
    TRepRowContent read = cm.ReadItem();
    EXPECT_EQ(cm.Position(), afterItem);
    EXPECT_EQ(read.Field, QStringLiteral("NAZWISKO"));
    EXPECT_EQ(read.fmt.precision, 12);
    EXPECT_FALSE(read.Defined);
    // resolve the item in place and read it again
    cm.Seek(cm.CmPos());
    // Called from the start of the record, not from behind its header as ReadItem is. It
    // overwrites the field number, type and defined flag without changing the record's length.
    cm.UpdateItem(4, rcdata, true);
    EXPECT_EQ(cm.Position(), afterItem);
    cm.Seek(cm.CmPos());
    cm.ReadRecordHeader();
    read = cm.ReadItem();
    EXPECT_EQ(read.NField, 4);
    EXPECT_EQ(read.DefinedType, rcdata);
    EXPECT_TRUE(read.Defined);

    EXPECT_EQ(cm.ReadRecordHeader(), repkind::Spare);
    cm.SkipRecord();   // a kind the reader does not handle is passed over by its size
    EXPECT_EQ(cm.ReadRecordHeader(), repkind::Call);
    const TRepCallRecord call = cm.ReadCall();
    EXPECT_EQ(call.functionId, -16);
    EXPECT_EQ(call.iifNumber, 3);
    EXPECT_EQ(cm.ReadRecordHeader(), repkind::End);
    cm.ReadMark();
    EXPECT_TRUE(cm.AtEnd());
    // A position outside the stream, past its end or negative, gives an empty string and no error.
    EXPECT_EQ(cm.CommandString(999), QString());
    EXPECT_EQ(cm.CommandString(-1), QString());
}

TEST(RtfCommandStream, CommandsWithoutTextBetweenThemHaveNoTextMark)
{
    // The position stays at 1 throughout. The commands add no text record of their own, but the
    // explicit mark writes one even though no template text lies before it.
    std::int32_t fpnt = 1;
    TRepCommandStream cm(fpnt);
    cm.Create();
    cm.WriteStartRecord();
    cm.WriteScanStep(1);
    cm.WriteEndScan(QString(), QString(), 1);
    cm.WriteTextMark();
    cm.WriteEndRecord();
    cm.Rewind();
    QList<int> kinds;
    // Skipping by size after each header walks the records without decoding them; the end is
    // reached only once the End record has been passed, so its kind is collected too.
    while (!cm.AtEnd()) {
        kinds.append(cm.ReadRecordHeader());
        cm.SkipRecord();
    }
    EXPECT_EQ(kinds, (QList<int>{repkind::Start, repkind::ScanStep, repkind::EndScan, repkind::Text, repkind::End}));
}
