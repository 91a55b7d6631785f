// The message sent to members, read back with GMime: its MIME layout, the HTML in ISO-8859-2 with
// the pictures by content id, the files beside the body; and the unpacking of saved e-mail files.
#include "output/MailMessage.h"
#include "output/SavedMessage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace output;

namespace {

// The assertion leaves just this helper: after a failed open the calling test runs on with the
// failure recorded. ASSERT macros need a void function, hence no return value.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, the same as an empty file. A check that some text
// is absent therefore also passes when the file is missing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Flattens the part tree into lines, two spaces for each level: a text/html part at depth 3
// becomes six spaces and "text/html". One list comparison then covers types, order and nesting.
QStringList layout(const ParsedMail& mail)
{
    QStringList lines;
    for (const MailPart& part : mail.parts)
        lines.append(QString(part.depth * 2, QLatin1Char(' ')) + part.mimeType);
    return lines;
}

const QByteArray PngBytes = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

} // namespace

TEST(MailMessageTest, LaysOutTheHtmlPicturesAndFilesAndNamesNoRecipient)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("logo.png"));
    const QString file = dir.filePath(QStringLiteral("umowa.pdf"));
    writeFile(picture, PngBytes);
    writeFile(file, "%PDF-1.4 test");

    MailContent content;
    // Letters such as "ł" and the en dash are outside ASCII, so the header has to carry them as
    // encoded words and still give back the same text.
    content.subject = QStringLiteral("Zebranie członków – ważne");
    content.from = QStringLiteral("izba@example.pl");
    // The body claims utf-8 and holds a euro sign, which ISO-8859-2 lacks, so both the charset
    // declaration and that character have to change. The picture stands in it twice but should be
    // attached once.
    content.html = QStringLiteral("<html><head><meta charset=\"utf-8\" /></head><body><p>Zażółć gęślą jaźń € ")
        + QStringLiteral("</p><img src=\"%1\" /><img src=\"%1\" /></body></html>").arg(picture);
    content.images = {picture};
    // "removed.txt" is not created. The layout below has a single file part, so an attachment that
    // is gone is left out and the message is still built.
    content.attachments = {file, dir.filePath(QStringLiteral("removed.txt"))};
    const QByteArray bytes = BuildMailMessage(content);

    // Each line feed must belong to a CRLF pair, so the two counts have to agree. Bytes without
    // any line feed pass too.
    EXPECT_FALSE(bytes.contains("\n") && bytes.count("\n") != bytes.count("\r\n")) << "bare line feeds";
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; })) << "8-bit bytes";
    // The match begins at the CRLF before the header, so the search for the line's end starts two
    // bytes later; otherwise it would find the same CRLF again. "=?" opens an encoded word.
    const qsizetype subject = bytes.indexOf("\r\nSubject: ");
    EXPECT_TRUE(bytes.mid(subject, bytes.indexOf("\r\n", subject + 2) - subject).contains("=?"))
        << "subject not encoded";
    const std::optional<ParsedMail> mail = ParseMailMessage(bytes);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject, content.subject);
    EXPECT_EQ(mail->from, QStringLiteral("izba@example.pl"));
    EXPECT_TRUE(mail->toHeader.isEmpty() && mail->ccHeader.isEmpty() && mail->bccHeader.isEmpty());
    // Parts are listed parent first, then children. The indices 2 to 5 used below count in this
    // order, so a change of layout shifts them all.
    EXPECT_EQ(layout(*mail), (QStringList{"multipart/mixed", "  multipart/alternative", "    multipart/related",
                                          "      text/html", "      image/png", "  application/pdf"}));
    EXPECT_EQ(mail->parts[2].typeParameter, QStringLiteral("text/html"));

    const MailPart& html = mail->parts[3];
    EXPECT_EQ(html.charset, QStringLiteral("iso-8859-2"));
    EXPECT_EQ(html.transferEncoding, QStringLiteral("quoted-printable"));
    // The Polish letters exist in ISO-8859-2 and come back as characters; the euro sign travels as
    // the numeric reference of its code point, 8364.
    EXPECT_TRUE(html.text.contains(QStringLiteral("Zażółć gęślą jaźń &#8364;"))) << html.text.toStdString();
    EXPECT_EQ(html.text.count(QStringLiteral("src=\"cid:logo.png\"")), 2);
    // The sender's local folder must not reach the members: the picture paths are replaced by
    // content ids.
    EXPECT_FALSE(html.text.contains(dir.path()));
    EXPECT_TRUE(html.text.contains(QStringLiteral("charset=\"iso-8859-2\"")));

    const MailPart& image = mail->parts[4];
    EXPECT_EQ(image.disposition, QStringLiteral("inline"));
    EXPECT_EQ(image.contentId, QStringLiteral("logo.png"));
    EXPECT_EQ(image.fileName, QStringLiteral("logo.png"));
    EXPECT_EQ(image.content, PngBytes);
    const MailPart& attached = mail->parts[5];
    EXPECT_EQ(attached.disposition, QStringLiteral("attachment"));
    EXPECT_EQ(attached.fileName, QStringLiteral("umowa.pdf"));
    EXPECT_EQ(attached.content, QByteArray("%PDF-1.4 test"));

    // Without files the alternative part is the top.
    content.attachments.clear();
    const std::optional<ParsedMail> bare = ParseMailMessage(BuildMailMessage(content));
    ASSERT_TRUE(bare);
    // value(0) gives an empty part when the list is empty, so the check fails instead of reading
    // out of range.
    EXPECT_EQ(bare->parts.value(0).mimeType, QStringLiteral("multipart/alternative"));
}

TEST(SavedMessageTest, UnpacksFilesUnderSafeNamesAndWritesTheBodyAsUtf8)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("emails")); // made by the import
    const ImportedMessage imported = ImportEmlFile(testsupport::fixturePath(QStringLiteral("email/polish.eml")), folder);
    EXPECT_EQ(imported.subject, QStringLiteral("Zebranie członków"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"email.html", "logo.png", "x.sh"}));
    // Neither the parent of the import folder nor the folder above that may receive the script,
    // which is where one or two ".." steps in a part name would lead.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.sh"))));
    EXPECT_FALSE(QFile::exists(QFileInfo(dir.path()).dir().filePath(QStringLiteral("x.sh"))));
    EXPECT_EQ(readFile(folder + QStringLiteral("/x.sh")), QByteArray("echo hi\n"));

    const QString body = QString::fromUtf8(readFile(imported.bodyFile));
    EXPECT_TRUE(body.contains(QStringLiteral("Zażółć gęślą jaźń"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("src=\"logo.png\"")));
    // The body is written again as UTF-8, so the declaration inside it has to change too, or a
    // browser would decode the Polish letters wrongly.
    EXPECT_TRUE(body.contains(QStringLiteral("charset=utf-8")));
    EXPECT_FALSE(body.contains(QStringLiteral("windows-1250")));
    EXPECT_TRUE(body.endsWith(QLatin1Char('\n')));

    // The last text part wins; plain text is shown as text.
    const ImportedMessage plain
        = ImportEmlFile(testsupport::fixturePath(QStringLiteral("email/html_then_plain.eml")), folder);
    const QString plainBody = QString::fromUtf8(readFile(plain.bodyFile));
    // The angle brackets are escaped, so a plain text that looks like markup is displayed and not
    // interpreted.
    EXPECT_TRUE(plainBody.contains(QStringLiteral("Zwykły &lt;tekst&gt;"))) << plainBody.toStdString();
    EXPECT_FALSE(plainBody.contains(QStringLiteral("<p>HTML</p>")));

    // A message without text leaves no earlier body behind.
    const ImportedMessage empty = ImportEmlFile(testsupport::fixturePath(QStringLiteral("email/notext.eml")), folder);
    EXPECT_EQ(empty.subject, QStringLiteral("tylko plik"));
    // All imports here share one folder, so the previous message's body is at hand to be mistaken
    // for this one's. An empty body file name would read as empty and pass as well.
    EXPECT_FALSE(QString::fromUtf8(readFile(empty.bodyFile)).contains(QStringLiteral("Zwykły")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/a.pdf")));

    EXPECT_THROW(ImportEmlFile(testsupport::fixturePath(QStringLiteral("email/notmime.eml")), folder),
                 SavedMessageError);
    EXPECT_THROW(ImportEmlFile(dir.filePath(QStringLiteral("missing.eml")), folder), SavedMessageError);
}

// Both slashes and backslashes end a folder name, whatever the platform, and the last piece is
// kept. Characters such as ":", "*" and "?" are dropped, while spaces and Polish letters stay.
// ".." leaves nothing, so a caller has to be ready for an empty name.
TEST(SavedMessageTest, PartNamesLoseTheirFolders)
{
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {{"../../x.sh", "x.sh"}, {"..\\..\\evil.exe", "evil.exe"}, {"/etc/passwd", "passwd"},
                 {"a:b*c?.txt", "abc.txt"}, {"..", ""}, {"", ""}, {"zdjęcie 1.jpg", "zdjęcie 1.jpg"}};
    for (const auto& c : cases)
        EXPECT_EQ(SafePartFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe)) << c.name;
}
