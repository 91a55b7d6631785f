// Pictures and hyperlinks in filled documents: the picture format object, the picture types taken
// from their bytes, and a document with every kind of picture compared byte for byte.

#include "RtfRun.h"

#include "rtf/RepPicture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

// Covers pictures and links from size arithmetic up to finished documents. The first two tests
// check TRepImageFormat and PreparePicture alone. The RtfPictures fixture then supplies pictures
// from files, a data set and a function, and fillDocument runs a template over them; a test
// positions photos beforehand, since the current row decides what the B fields give. The last test
// converts the stored golden files, not a fresh run, so it speaks for the current output only
// while the golden comparison passes.
TEST(RtfImageFormat, ScaleSizeAndBorderRules)
{
    TRepImageFormat f(400, 300);
    EXPECT_DOUBLE_EQ(f.SizeXmm(), 400 * TRepImageFormat::MmPerPixel);
    f.FitScaleToX(200);   // proportional: both axes halve
    EXPECT_EQ(f.SizeX(), 200);
    EXPECT_EQ(f.SizeY(), 150);
    EXPECT_EQ(f.ScaleY(), 50);
    EXPECT_DOUBLE_EQ(f.SizeYmm(), 150 * TRepImageFormat::MmPerPixel);   // a scale keeps fractions

    TRepImageFormat g(400, 300);
    // With proportions off, fitting the width leaves the height at 300 pixels and its scale at
    // 100.
    g.SetProportional(false);
    g.FitScaleToX(200);
    EXPECT_EQ(g.SizeX(), 200);
    EXPECT_EQ(g.SizeY(), 300);
    EXPECT_EQ(g.ScaleY(), 100);

    TRepImageFormat h(400, 300);   // 105.84 x 79.38 mm
    h.SetSizeXmm(52.92);           // half the width: the height becomes whole millimetres
    EXPECT_EQ(h.SizeX(), 200);
    EXPECT_EQ(h.ScaleX(), 50);
    // Half of 79.38 mm is 39.69, which becomes 40 when a size in millimetres is set. The same
    // halving through FitScaleToX above keeps 39.69.
    EXPECT_DOUBLE_EQ(h.SizeYmm(), 40.0);
    h.SetSizeXmm(-1);   // ignored
    EXPECT_DOUBLE_EQ(h.SizeXmm(), 52.92);
    h.SetScaleX(0);     // 0 is taken as 1 %
    EXPECT_EQ(h.ScaleX(), 1);

    TRepImageFormat b(10, 10);
    // A point is 20 twips, so 0.02 points make 0.4 twips, which rounds to 0 and drops the
    // requested type.
    b.SetBorderType(ibDouble, 0.02, 3);   // rounds to 0 twips: no border
    EXPECT_EQ(b.Border().BrType, ibNone);
    b.SetBorderType(ibDouble, 9, 3);      // at most 3.5 points
    EXPECT_EQ(b.Border().BrType, ibDouble);
    // The limit of 3.5 points times 20 gives 70 twips; the 9 points asked for would have been 180.
    EXPECT_EQ(b.BorderTwips(), 70);
}

TEST(RtfPictureData, TypeComesFromTheBytes)
{
    const struct {
        const char* file;
        bool jpeg;
        int width, height;
    } cases[] = {
        {"tiny.png", false, 12, 8},
        {"tiny_jfif.jpg", true, 12, 8},
        {"tiny_exif.jpg", true, 12, 8},   // no JFIF segment
        {"tiny.gif", false, 4, 4},        // converted to PNG
    };
    for (const auto& c : cases) {
        rep::TRepPictureData p;
        // Stops the test at a file that cannot be prepared, since the checks below read p.
        ASSERT_TRUE(rep::PreparePicture(readFixture(QLatin1String(c.file)), p)) << c.file;
        EXPECT_EQ(p.jpeg, c.jpeg) << c.file;
        EXPECT_EQ(p.width, c.width) << c.file;
        EXPECT_EQ(p.height, c.height) << c.file;
        // The leading bytes must agree with the jpeg flag: FF D8 for JPEG, 89 followed by PNG
        // otherwise. For the GIF this proves that the bytes were really converted.
        EXPECT_TRUE(p.bytes.startsWith(c.jpeg ? "\xFF\xD8" : "\x89PNG")) << c.file;
        // Decoding the data catches a picture with a proper signature but a damaged body.
        EXPECT_FALSE(QImage::fromData(p.bytes).isNull()) << c.file;
    }
    rep::TRepPictureData p;
    EXPECT_FALSE(rep::PreparePicture("not a picture", p));
    EXPECT_FALSE(rep::PreparePicture(readFixture(QStringLiteral("tiny_jfif.jpg")).left(20), p));   // cut before its frame
    // Empty input is refused like any other data that are no picture.
    EXPECT_FALSE(rep::PreparePicture({}, p));
}

class RtfPictures : public RtfRun {
protected:
    void SetUp() override
    {
        // Must come first, because the lines below already use the report that the base fixture
        // prepares.
        RtfRun::SetUp();
        const char* const pictures[][2] = {
            {"png", "tiny.png"}, {"jfif", "tiny_jfif.jpg"}, {"exif", "tiny_exif.jpg"}, {"gif", "tiny.gif"}};
        // These variables hold file paths, not picture bytes, so FIMG(png) has to load the file
        // itself.
        for (const auto& p : pictures)
            report.CreateVar(QLatin1String(p[0]), testsupport::fixturePath(QStringLiteral("rtf/") + QLatin1String(p[1])));
        // The part before the bar is the address and the part after it the caption.
        report.CreateVar(QStringLiteral("Link"), QStringLiteral("https://example.org/izba?a=1|Strona izby"));
        photos = std::make_unique<TRepMemoryDataSet>(
            QStringLiteral("IBTPhotos"), QList<TRepMemoryDataSet::Column>{{"FOTO", TRepFieldType::Graphic},
                                                                          {"WWW", TRepFieldType::String}});
        // First row: a GIF and an address with a backslash, a character that RTF itself treats as
        // special.
        photos->AppendRow({readFixture(QStringLiteral("tiny.gif")), QStringLiteral("https://example.org/c:\\x")});
        // Second row: an empty picture and a link that has a caption but no address.
        photos->AppendRow({QByteArray(), QStringLiteral("|bez adresu")});
        // Returns picture bytes through result.picture, so FIMG(Zdjecie()) covers a picture that
        // comes from no file or field.
        functions.Add(QStringLiteral("Zdjecie"), 0, 0, udfrTPicture,
                      [](TRepBaseReport*, const TRepUDFArgs&, int, TRepUDFResult& result) {
                          *result.picture = readFixture(QStringLiteral("tiny.png"));
                      });
        report.SetUDFList(&functions);
        // The index is the second argument of FIMG: "FIMG(jfif,1)" gets the first branch and
        // "FIMG(exif, 2)" the second; other pictures keep their format.
        report.OnImageFormat = [](int index, TRepImageFormat& format) {
            if (index == 1) {
                // The JPEG is 12 pixels wide, so this doubles it.
                format.FitScaleToX(24);
                format.SetBorderType(ibSingle, 1, 5);
            } else if (index == 2) {
                format.SetBorderType(ibDotted, 0.5, 40);   // beyond the colour table: colour 0
            }
        };
    }

    QByteArray fillDocument(const QByteArray& body)
    {
        // kHead opens the outer RTF group and the added brace closes it, which accounts for the 1
        // in the length.
        report.SetTemplateBuffer(kHead + body + "}", int(kHead.size() + body.size() + 1));
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        // Order matters: photos is second, and the templates reach its fields with the prefix B.
        report.ExecuteStream({workers.get(), photos.get()}, &out);
        // Checks brace balance for every filled document, so a broken group is reported even where
        // a test looks only at a fragment.
        EXPECT_EQ(braceProblem(out.data()), QString());
        return out.data();
    }

    // The colour table holds just black after the automatic entry, so a colour added by a border
    // is easy to see in the result.
    static inline const QByteArray kHead =
        "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}"
        "{\\colortbl;\\red0\\green0\\blue0;}\\pard\\plain\\f0\\fs22 ";
    // Four backslashes in the source are two in the template, which is one escaped backslash in
    // RTF; such marks enclose each expression. A further pair before par starts the paragraph
    // command.
    static inline const QByteArray kPictures =
        "PNG \\\\FIMG(png)\\\\\\par JFIF \\\\FIMG(jfif,1)\\\\\\par EXIF \\\\FIMG(exif, 2)\\\\\\par "
        "GIF \\\\FIMG(gif)\\\\\\par pole \\\\B.FOTO\\\\\\par funkcja \\\\FIMG(Zdjecie())\\\\\\par "
        "brak \\\\FIMG('brak.png')\\\\\\par \\\\FLNK(Link)\\\\\\par \\\\FLNK(B.WWW)\\\\\\par ";

    std::unique_ptr<TRepMemoryDataSet> photos;
    TRepUDFList functions;
};

// Every kind of picture, a picture that cannot be loaded and two hyperlinks, byte for byte.
TEST_F(RtfPictures, DocumentFilledAsGolden)
{
    // The golden file was made for the row with the GIF, so the data set must stand there before
    // the run.
    photos->First();
    const QByteArray result = fillDocument(kPictures);
    expectGolden(result, QStringLiteral("pictures_filled.rtf"));
    // the border colour went into the document's colour table
    EXPECT_TRUE(result.contains("{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}")) << result.constData();
}

TEST_F(RtfPictures, HexadecimalFormEmptyFieldAndBadData)
{
    photos->Last();
    // Clearing this option makes the picture data come out as hexadecimal digits instead of raw
    // bytes.
    report.SetOptions(report.Options() & ~eoGraphicsBinary);
    // The bars show where each expression ends, so an empty picture field is visible as two bars
    // side by side.
    const QByteArray result = fillDocument("\\\\FIMG(gif)\\\\|\\\\B.FOTO\\\\|\\\\FLNK(B.WWW)\\\\");
    rep::TRepPictureData gif;
    // Repeats the conversion to PNG to get the expected bytes, so the check does not depend on a
    // stored encoding.
    ASSERT_TRUE(rep::PreparePicture(readFixture(QStringLiteral("tiny.gif")), gif));
    EXPECT_TRUE(result.contains("\\pngblip " + gif.bytes.toHex().toUpper() + "\r}|")) << result.constData();
    // an empty picture field writes nothing; a link without address writes an empty field
    EXPECT_TRUE(result.contains("}||{\\field{\\*\\fldinst {\\lang1045 HYPERLINK \"\" }}{\\fldrslt \\lang1045 }}"))
        << result.constData();
    // data that are no picture stop the run with a message naming the field
    photos->SetValue(0, 0, QByteArray("GIF8 and then nothing"));
    photos->First();
    EXPECT_THROW(fillDocument("\\\\B.FOTO\\\\"), EIOError);
    // The message can still be read from the report after the exception has left the run.
    EXPECT_EQ(report.LastErrMsg(), "Can't load picture from field FOTO");
}

// What a user sees: the filled documents opened by LibreOffice Writer and exported as PDF, with
// every picture on the page and the pieces' text where they were inserted; and as HTML, with the link.
TEST(RtfLibreOffice, PicturesLinksAndPiecesShowInPdf)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // A missing program fails the test instead of skipping it.
    ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice Writer is missing: run scripts/setup (libreoffice-writer)";
    ASSERT_FALSE(pdfimages.isEmpty() || pdftotext.isEmpty()) << "poppler-utils are missing: run scripts/setup";
    QTemporaryDir dir;
    // A profile inside the temporary directory keeps the run apart from the user's settings and
    // from a LibreOffice already open. The output format must stay fourth in this list, as it is
    // replaced by position later.
    QStringList args = {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                        QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                        QStringLiteral("--outdir"), dir.path()};
    for (const char* name : {"pictures_filled.rtf", "piece_filled.rtf"}) {
        ASSERT_TRUE(QFile::copy(testsupport::fixturePath(QStringLiteral("rtf/") + QLatin1String(name)),
                                dir.filePath(QLatin1String(name))));
        args.append(dir.filePath(QLatin1String(name)));
    }
    // Waits up to three minutes for a program and returns its standard output. EXPECT is used
    // because ASSERT cannot return from a lambda that yields a value.
    auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(180000)) << program.toStdString() << " did not finish";
        return process.readAllStandardOutput();
    };
    run(soffice, args);
    const QString picturesPdf = dir.filePath(QStringLiteral("pictures_filled.pdf"));
    const QString piecePdf = dir.filePath(QStringLiteral("piece_filled.pdf"));
    // Whether the conversion worked is judged by the files it leaves.
    ASSERT_TRUE(QFile::exists(picturesPdf) && QFile::exists(piecePdf)) << "LibreOffice made no PDF";

    // pdfimages -list: two heading lines, then one line per picture with its size in pixels
    QList<QByteArray> lines = run(pdfimages, {QStringLiteral("-list"), picturesPdf}).split('\n').mid(2);
    // The output ends with a newline, so splitting leaves an empty last piece that has to go.
    lines.removeAll(QByteArray());
    QStringList sizes;
    for (const QByteArray& line : lines) {
        // Columns are padded with blanks; after simplified, the third is the type and the next two
        // are width and height.
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.value(2) == "image")
            sizes.append(QString::fromLatin1(columns.value(3) + 'x' + columns.value(4)));
    }
    // Follows the template order: PNG, two JPEGs, GIF, the field's GIF and the function's PNG. The
    // scaled JPEG still shows 12x8, as scaling changes its size on the page and not its pixels,
    // and the missing file adds no entry.
    EXPECT_EQ(sizes, QStringList({"12x8", "12x8", "12x8", "4x4", "4x4", "12x8"})) << lines.join('\n').constData();

    const QString pictureText = QString::fromUtf8(run(pdftotext, {picturesPdf, QStringLiteral("-")}));
    EXPECT_TRUE(pictureText.contains(QStringLiteral("Strona izby"))) << pictureText.toStdString();
    EXPECT_TRUE(pictureText.contains(QStringLiteral("#Can't load file brak.png"))) << pictureText.toStdString();
    // the PDF export leaves links out: the link is looked for in the HTML export
    args[3] = QStringLiteral("html");
    // Drops piece_filled.rtf, the last argument, because only the document with links is needed as
    // HTML.
    args.removeLast();
    run(soffice, args);
    QFile html(dir.filePath(QStringLiteral("pictures_filled.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly)) << "LibreOffice made no HTML";
    const QString page = QString::fromUtf8(html.readAll());
    const qsizetype link = page.indexOf(QStringLiteral("<a href=\"https://example.org/izba?a=1\">"));
    // The caption is cut from this position, so the test cannot go on without it.
    ASSERT_GE(link, 0) << page.toStdString();
    QString caption = page.mid(link, page.indexOf(QStringLiteral("</a>"), link) - link);
    // Removes the link tag itself and any markup inside it, leaving only the visible caption.
    caption.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    EXPECT_EQ(caption.simplified(), QStringLiteral("Strona izby"));

    const QString pieceText = QString::fromUtf8(run(pdftotext, {QStringLiteral("-layout"), piecePdf, QStringLiteral("-")}));
    for (const char* text : {"Przed: Zawód inżynier budowlany", "mostowy po.", "jeden", "dwa", "koniec", "Koniec"})
        EXPECT_TRUE(pieceText.contains(QString::fromUtf8(text))) << text << "\n" << pieceText.toStdString();
    // This word must not reach the page, although the rest of the piece does.
    EXPECT_FALSE(pieceText.contains(QStringLiteral("nagłówek")));
}
