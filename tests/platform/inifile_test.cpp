// The ini file: reads with defaults, names without regard to case, numbers that are not numbers,
// Windows-1250 and UTF-16 files, and write-back that keeps every other line.
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

using platform::IniFile;
namespace tc = platform::textcodec;

namespace {

// Shared by the whole test program and raised by newPath() for each path it gives, so that no two
// paths coincide and one test's file is not met by another. It never goes back to zero.
int g_files = 0;

// Only makes up a path: neither the file nor its ini_N folder is created here. Tests of a missing
// file rely on that.
QString newPath()
{
    return QStringLiteral("%1/ini_%2/vostrin_bo.ini").arg(testsupport::tempDir()).arg(++g_files);
}

// Makes the folder, writes the bytes as they are and returns the path. QFile closes and flushes
// when it goes out of scope, so the content is on disk before an IniFile opens it. The check is
// EXPECT because ASSERT needs a function that returns void.
QString writeFile(const QByteArray& bytes)
{
    const QString path = newPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A file that cannot be opened gives an empty array, just as an empty file does. Where the
// difference matters the tests ask QFile::exists instead.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The section Settings stands here twice, in two spellings, with Remote=1 in the first and
// Remote=0 in the second, to show which one is used. WriteBackKeepsEveryOtherLine repeats this
// text line by line in its expected result, so a change here has to be made there too.
const char* const Sample = "; Ustawienia programu\n"
                           "[DataBaseConfiguration]\n"
                           "AppType = BK\n"
                           "ServerName=\"serwer.izba\"\n"
                           "DataBase=\n"
                           "AutoLogin=abc\n"
                           "Nieznany=zostaje\n"
                           "\n"
                           "[Settings]\n"
                           "KolorCzynny=-16777211\n"
                           "Remote=1\n"
                           "AutoUpdate=0\n"
                           "Paging=2\n"
                           "StartEmpty=tak\n"
                           "MediaServerPort=12abc\n"
                           "WplKasa=99999999999\n"
                           "Hex=$FF\n"
                           "Spacje =  7  \n"
                           "CbdServerHost=Łódź\n"
                           "bez znaku równości\n"
                           ";WplKasa=5\n"
                           "Adres=http://izba.pl/?a=b\n"
                           "\n"
                           "[settings]\n"
                           "Remote=0\n";

} // namespace

TEST(IniFile, ReadsTextsNumbersAndSwitchesWithTheirDefaults)
{
    const IniFile ini(writeFile(Sample));
    // The texts are plain UTF-8 bytes, hence the fromUtf8 calls in the loop below.
    struct TextCase {
        const char* section;
        const char* key;
        const char* expected;
    };
    // The default, "domyślny", is no value in Sample, so a result equal to it can only mean that
    // the key was not found.
    const TextCase texts[] = {
        {"DataBaseConfiguration", "AppType", "BK"},
        {"databaseconfiguration", "APPTYPE", "BK"},        // names without regard to case
        {"DataBaseConfiguration", "ServerName", "serwer.izba"}, // quotes dropped
        {"DataBaseConfiguration", "DataBase", ""},         // present but empty: not the default
        {"DataBaseConfiguration", "Login", "domyślny"},    // missing key
        {"Reports", "ReportsPath", "domyślny"},            // missing section
        {"Settings", "CbdServerHost", "Łódź"},
        {"Settings", "Spacje", "7"},
        {"Settings", "Adres", "http://izba.pl/?a=b"}, // split at the first "="
        {"Settings", ";WplKasa", "domyślny"},         // a comment is no key
    };
    // Section and key are printed with a failure, since the line number is the same for each row.
    for (const TextCase& c : texts) {
        EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("domyślny")),
                  QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    }

    struct NumberCase {
        const char* key;
        // No key in Sample holds 42, so getting it back proves that the default was used.
        int expected; // the default is 42
    };
    // Remote gives 1, from the first of the two Settings sections, not 0 from the second. "$FF" is
    // read as hexadecimal: 15 * 16 + 15 = 255. "12abc" gives the default and not 12, because a
    // number must fill the whole value. 99999999999 is above 2147483647, the largest 32-bit
    // integer, and gives the default instead of a cut-off number.
    const NumberCase numbers[] = {
        {"KolorCzynny", -16777211}, {"Remote", 1},           {"Spacje", 7},
        {"Hex", 255},               {"StartEmpty", 42},      // not a number
        {"MediaServerPort", 42},    {"WplKasa", 42},         // beyond an integer
        {"Brak", 42},
    };
    for (const NumberCase& c : numbers)
        EXPECT_EQ(ini.readInteger(QStringLiteral("Settings"), QString::fromUtf8(c.key), 42), c.expected) << c.key;
    EXPECT_EQ(ini.readInteger(QStringLiteral("DataBaseConfiguration"), QStringLiteral("AutoLogin"), 0), 0);

    // Here and in the next two checks the default is the opposite of the expected answer, so a
    // read that missed the key would fail. Paging=2 shows that a number other than 0 or 1 counts
    // as true.
    EXPECT_TRUE(ini.readBool(QStringLiteral("Settings"), QStringLiteral("Remote"), false));
    EXPECT_FALSE(ini.readBool(QStringLiteral("Settings"), QStringLiteral("AutoUpdate"), true));
    EXPECT_TRUE(ini.readBool(QStringLiteral("Settings"), QStringLiteral("Paging"), false));
    // "tak" is no number, so the default comes back. Asking with both defaults proves that the
    // word itself is not taken for either answer.
    EXPECT_TRUE(ini.readBool(QStringLiteral("Settings"), QStringLiteral("StartEmpty"), true));
    EXPECT_FALSE(ini.readBool(QStringLiteral("Settings"), QStringLiteral("StartEmpty"), false));
    EXPECT_TRUE(ini.readBool(QStringLiteral("Settings"), QStringLiteral("Brak"), true));

    EXPECT_TRUE(ini.sectionExists(QStringLiteral("SETTINGS")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("Print")));
    // A key with nothing after its "=" still exists, which is why readString gives "" for it and
    // not the default.
    EXPECT_TRUE(ini.valueExists(QStringLiteral("DataBaseConfiguration"), QStringLiteral("database")));
    // A line without "=" is not a key, though it stays in the file when it is written back.
    EXPECT_FALSE(ini.valueExists(QStringLiteral("Settings"), QStringLiteral("bez znaku równości")));
}

TEST(IniFile, MissingEmptyOrUnreadableFilesGiveDefaults)
{
    // A folder at the file's path exists but cannot be read as a file; it must behave like a
    // missing one.
    const QString dirAsFile = testsupport::tempDir() + QStringLiteral("/ini_folder");
    QDir().mkpath(dirAsFile);
    // Four cases: a path with nothing there, a file of no bytes, a file of blank lines only, and
    // the folder.
    for (const QString& path : {newPath(), writeFile(""), writeFile("\n\n"), dirAsFile}) {
        const IniFile ini(path);
        EXPECT_EQ(ini.readString(QStringLiteral("DataBaseConfiguration"), QStringLiteral("AppType"),
                                 QStringLiteral("BO")),
                  QStringLiteral("BO"))
            << path.toStdString();
        // The default is 1 because a 0 could also come from a failed conversion.
        EXPECT_EQ(ini.readInteger(QStringLiteral("Settings"), QStringLiteral("AutoUpdate"), 1), 1);
        EXPECT_FALSE(ini.sectionExists(QStringLiteral("Settings")));
    }
    // Reading creates nothing.
    const QString missing = newPath();
    { const IniFile ini(missing); }
    // The object above is already destroyed at this point, so a file made by its destructor would
    // be noticed as well.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(IniFile, WriteBackKeepsEveryOtherLine)
{
    const QString path = writeFile(Sample);
    IniFile ini(path);
    // The line changed is Remote in the first Settings section, the same one that reads use. It
    // keeps the name as the file spells it, not "REMOTE".
    ini.writeInteger(QStringLiteral("settings"), QStringLiteral("REMOTE"), 0);   // in place, the file's spelling
    ini.writeString(QStringLiteral("Settings"), QStringLiteral("CbdServerHost"), QStringLiteral("Gdańsk"));
    // The new key goes after the last line with text in its section, before the blank line that
    // parts it from the next one. True is stored as 1.
    ini.writeBool(QStringLiteral("DataBaseConfiguration"), QStringLiteral("Nowy"), true); // end of its section
    // An unknown section is added at the end of the file, with a blank line before it.
    ini.writeInteger(QStringLiteral("TasksSettings"), QStringLiteral("SkladkaAlert"), 30); // new section
    // A line break inside a value would split it into two lines of the file, so the pair "\r\n"
    // becomes a single space and the value is stored as "a b".
    ini.writeString(QStringLiteral("Print"), QStringLiteral("TplZasw"), QStringLiteral("a\r\nb"));
    ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();

    const QByteArray expected = "; Ustawienia programu\n"
                                "[DataBaseConfiguration]\n"
                                "AppType = BK\n"
                                "ServerName=\"serwer.izba\"\n"
                                "DataBase=\n"
                                "AutoLogin=abc\n"
                                "Nieznany=zostaje\n"
                                "Nowy=1\n"
                                "\n"
                                "[Settings]\n"
                                "KolorCzynny=-16777211\n"
                                "Remote=0\n"
                                "AutoUpdate=0\n"
                                "Paging=2\n"
                                "StartEmpty=tak\n"
                                "MediaServerPort=12abc\n"
                                "WplKasa=99999999999\n"
                                "Hex=$FF\n"
                                "Spacje =  7  \n"
                                "CbdServerHost=Gdańsk\n"
                                "bez znaku równości\n"
                                ";WplKasa=5\n"
                                "Adres=http://izba.pl/?a=b\n"
                                "\n"
                                "[settings]\n"
                                "Remote=0\n"
                                "\n"
                                "[TasksSettings]\n"
                                "SkladkaAlert=30\n"
                                "\n"
                                "[Print]\n"
                                "TplZasw=a b\n";
    // Compared as std::string because gtest prints those readably and shows which lines differ.
    EXPECT_EQ(QString::fromUtf8(readFile(path)).toStdString(), QString::fromUtf8(expected).toStdString());

    // A new object reads from the disk, so these checks do not rest on what the first one holds in
    // memory. The default 5 differs from the stored 0.
    const IniFile again(path);
    EXPECT_EQ(again.readInteger(QStringLiteral("Settings"), QStringLiteral("Remote"), 5), 0);
    EXPECT_EQ(again.readString(QStringLiteral("Settings"), QStringLiteral("CbdServerHost")), QStringLiteral("Gdańsk"));
    EXPECT_TRUE(again.readBool(QStringLiteral("DataBaseConfiguration"), QStringLiteral("Nowy"), false));
}

TEST(IniFile, AWindows1250FileIsReadAndWrittenInWindows1250)
{
    // In Windows-1250 "Ł" is the single byte 0xA3, which cannot begin a character in UTF-8, so
    // these bytes are not valid UTF-8.
    const QByteArray original = tc::toWindows1250(QStringLiteral("[Settings]\r\n"
                                                                 "CbdServerHost=Łódź\r\n"
                                                                 "; zażółć\r\n"
                                                                 "DefGrupa=ŻÓŁW\r\n"));
    const QString path = writeFile(original);
    IniFile ini(path);
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Windows1250);
    EXPECT_EQ(ini.readString(QStringLiteral("Settings"), QStringLiteral("CbdServerHost")), QStringLiteral("Łódź"));
    ini.writeString(QStringLiteral("Settings"), QStringLiteral("CbdServerHost"), QStringLiteral("Gdańsk"));
    ASSERT_TRUE(ini.save());
    // Whole bytes are compared: the untouched lines, the comment and the "\r\n" endings must come
    // back exactly as they were.
    EXPECT_EQ(readFile(path), tc::toWindows1250(QStringLiteral("[Settings]\r\n"
                                                               "CbdServerHost=Gdańsk\r\n"
                                                               "; zażółć\r\n"
                                                               "DefGrupa=ŻÓŁW\r\n")));

    // A value with a letter that Windows-1250 lacks turns the file into UTF-8 rather than lose it.
    ini.writeString(QStringLiteral("Settings"), QStringLiteral("CbdServerHost"), QStringLiteral("Жешув"));
    ASSERT_TRUE(ini.save());
    // encoding() follows the change made by the save, so it tells what is on disk now.
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Utf8);
    const IniFile again(path);
    EXPECT_EQ(again.readString(QStringLiteral("Settings"), QStringLiteral("CbdServerHost")), QStringLiteral("Жешув"));
    // The line nobody wrote to must be converted too; left in its old bytes, it would make a file
    // of two encodings.
    EXPECT_EQ(again.readString(QStringLiteral("Settings"), QStringLiteral("DefGrupa")), QStringLiteral("ŻÓŁW"));
}

TEST(IniFile, AByteOrderMarkIsKept)
{
    // The escape \xBF ends at "[" because that is not a hexadecimal digit; a letter from A to F
    // there would be taken into it.
    const QString path = writeFile("\xEF\xBB\xBF[Settings]\nRemote=1\n");
    IniFile ini(path);
    // Reading 1 and not the default 0 shows that the mark is not taken as part of the first
    // section's name.
    EXPECT_EQ(ini.readInteger(QStringLiteral("Settings"), QStringLiteral("Remote"), 0), 1);
    ini.writeInteger(QStringLiteral("Settings"), QStringLiteral("Remote"), 0);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(path), QByteArray("\xEF\xBB\xBF[Settings]\nRemote=0\n"));
}

// A Windows editor's "Unicode" file: UTF-16 with its byte-order mark, read whole and written back so.
TEST(IniFile, AUtf16FileIsReadAndWrittenBackInUtf16)
{
    // QStringEncoder writes no byte-order mark unless asked, so it is put in front by hand. The
    // text holds zero bytes, which is why it travels as a QByteArray with its length and not as a
    // C string.
    const auto utf16 = [](const QString& text, bool bigEndian) {
        QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        return (bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE")) + QByteArray(encoder.encode(text));
    };
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const QString path = writeFile(utf16(QStringLiteral("[DataBaseConfiguration]\r\nDataBase=Łódź.fdb\r\n"
                                                            "[Settings]\r\nRemote=1\r\n"),
                                             bigEndian));
        IniFile ini(path);
        EXPECT_EQ(ini.encoding(), bigEndian ? IniFile::Encoding::Utf16BE : IniFile::Encoding::Utf16LE);
        EXPECT_EQ(ini.readString(QStringLiteral("DataBaseConfiguration"), QStringLiteral("DataBase")), QStringLiteral("Łódź.fdb"));
        EXPECT_EQ(ini.readInteger(QStringLiteral("Settings"), QStringLiteral("Remote"), 5), 1);
        ini.writeInteger(QStringLiteral("Settings"), QStringLiteral("Remote"), 0);
        // A new section in a "\r\n" file must get "\r\n" too, also for the blank line before it.
        ini.writeString(QStringLiteral("FormPlacement"), QStringLiteral("Top"), QStringLiteral("Żółw"));
        ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
        EXPECT_EQ(readFile(path), utf16(QStringLiteral("[DataBaseConfiguration]\r\nDataBase=Łódź.fdb\r\n"
                                                       "[Settings]\r\nRemote=0\r\n\r\n[FormPlacement]\r\nTop=Żółw\r\n"),
                                        bigEndian));
    }
}

TEST(IniFile, AMissingFileIsCreatedByTheFirstSave)
{
    // newPath() already ends in a file name, which serves here as one more folder, so several
    // levels have to be made.
    const QString path = newPath() + QStringLiteral("/deeper/vostrin_bo.ini"); // folders made as well
    IniFile ini(path);
    EXPECT_TRUE(ini.save()); // nothing written yet: nothing to do
    EXPECT_FALSE(QFile::exists(path));
    ini.writeInteger(QStringLiteral("Settings"), QStringLiteral("Remote"), 1);
    ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
    // A file made from nothing starts with its section, without the blank line that parts a new
    // section from earlier text. It has "\n" endings and no byte-order mark.
    EXPECT_EQ(readFile(path), QByteArray("[Settings]\nRemote=1\n"));
}

TEST(IniFile, AFileThatCannotBeWrittenReportsFailureAndStaysAsItWas)
{
    const QString readOnly = writeFile("[Settings]\nRemote=1\n");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The parent in this path is an ordinary file, so no folder can be made there.
    const QString parentIsAFile = writeFile("x") + QStringLiteral("/vostrin_bo.ini");
    const QString isAFolder = testsupport::tempDir() + QStringLiteral("/ini_is_a_folder");
    QDir().mkpath(isAFolder);

    // The reason in the clerk's words; the caller names the file.
    const std::pair<QString, QString> cases[] = {{readOnly, QStringLiteral("Plik jest tylko do odczytu.")},
                                                 {parentIsAFile, QStringLiteral("Nie można utworzyć folderu pliku.")},
                                                 {isAFolder, QStringLiteral("W miejscu pliku jest folder.")}};
    for (const auto& [path, reason] : cases) {
        IniFile ini(path);
        // Remote is 1 in the read-only file, so writing 0 is a real change; with nothing changed,
        // save() would have nothing to do and report success.
        ini.writeInteger(QStringLiteral("Settings"), QStringLiteral("Remote"), 0);
        EXPECT_FALSE(ini.save()) << path.toStdString();
        EXPECT_EQ(ini.errorString(), reason) << path.toStdString();
        EXPECT_TRUE(ini.isModified()); // the change is kept for another try
    }
    // A failed save must not leave the file emptied or half written.
    EXPECT_EQ(readFile(readOnly), QByteArray("[Settings]\nRemote=1\n"));
    // Write permission is given back so that the file can be removed later; Windows does not
    // delete read-only files.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
