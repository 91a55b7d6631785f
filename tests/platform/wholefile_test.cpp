// Files replaced whole or not at all, on a disk that fills up mid-write.
#include "platform/IniFile.h"
#include "platform/WholeFile.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

using testsupport::FileSizeLimit;

namespace {

const QByteArray OldContent = "stary plik\r\n";

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void writePlain(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QImage page()
{
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    return image;
}

} // namespace

TEST(WholeFile, AFullDiskLeavesTheOldFileWholeAndGivesTheSystemsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plik.txt"));
    // Qt's own QSaveFile::commit() reports success over an empty or cut file in both of the first
    // two: what fills the disk is its final flush.
    const struct {
        const char* what;
        qsizetype size;
        rlim_t limit;
        qsizetype piece; // the writes' size; 0: one write of the whole
    } cases[] = {
        {"small file, no room at all", 100, 0, 0},
        {"6000 bytes, 4 KiB of room", 6000, 4096, 0},
        {"streamed in pieces past the room", 200000, 65536, 1000},
    };
    for (const auto& c : cases) {
        writePlain(path, OldContent);
        const QByteArray bytes(c.size, 'x');
        QString reason;
        {
            FileSizeLimit full(c.limit);
            if (c.piece == 0) {
                reason = platform::writeWholeFile(path, bytes);
            } else {
                platform::WholeFileWriter file(path);
                ASSERT_TRUE(file.open());
                for (qsizetype at = 0; at < bytes.size() && file.write(QByteArrayView(bytes).sliced(at, c.piece)); at += c.piece) {
                }
                EXPECT_FALSE(file.commit()) << c.what;
                reason = file.errorString();
            }
        }
        EXPECT_FALSE(reason.isEmpty()) << c.what;
        EXPECT_EQ(reason, QString::fromLocal8Bit(std::strerror(EFBIG))) << c.what;
        EXPECT_EQ(read(path), OldContent) << c.what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plik.txt")})
            << c.what << ": no temporary file is left";
    }
    // With room the same writes go through, a new file too.
    EXPECT_EQ(platform::writeWholeFile(path, "nowy"), QString());
    EXPECT_EQ(read(path), QByteArray("nowy"));
    const QString fresh = dir.filePath(QStringLiteral("nowy.txt"));
    EXPECT_EQ(platform::writeWholeFile(fresh, ""), QString());
    EXPECT_TRUE(QFile::exists(fresh));
    // A folder that is not there is told as well.
    EXPECT_FALSE(platform::writeWholeFile(dir.filePath(QStringLiteral("brak/plik.txt")), "x").isEmpty());
    EXPECT_EQ(platform::fileNotSavedText(QStringLiteral("/tmp/a.csv"), QStringLiteral("Plik jest za duży")),
              QStringLiteral("Nie można zapisać pliku /tmp/a.csv: Plik jest za duży"));
}

TEST(WholeFile, AnAppendedEntryIsWholeOrNotThere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wpisy.zasw"));
    platform::AppendingFile file(path);
    ASSERT_EQ(file.create(), QString());
    EXPECT_EQ(file.append("naglowek\n"), QString());
    EXPECT_EQ(file.append("1\t101\n"), QString());
    // The disk fills in the middle of an entry: the entry goes again, the reason is the system's,
    // and the next entry with room follows the last whole one.
    {
        FileSizeLimit full(read(path).size() + 4);
        EXPECT_EQ(file.append("2\t102\t2012-11-20\n"), QString::fromLocal8Bit(std::strerror(EFBIG)));
    }
    EXPECT_EQ(read(path), QByteArray("naglowek\n1\t101\n"));
    EXPECT_EQ(file.append("3\t103\n"), QString());
    file.close();
    EXPECT_EQ(read(path), QByteArray("naglowek\n1\t101\n3\t103\n"));
    // A file is made only where none is: another's is left as it is.
    platform::AppendingFile second(path);
    EXPECT_EQ(second.create(), QString::fromLocal8Bit(std::strerror(EEXIST)));
    EXPECT_EQ(second.append("x"), QStringLiteral("plik nie jest otwarty"));
    EXPECT_EQ(read(path), QByteArray("naglowek\n1\t101\n3\t103\n"));
}

TEST(WholeFile, AnIniFileThatCannotBeSavedStaysWholeAndKeepsItsChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vostrin_bo.ini"));
    const QByteArray before = "[Settings]\r\nStartRub=0\r\n";
    writePlain(path, before);
    platform::IniFile ini(path);
    ini.writeString(QStringLiteral("Settings"), QStringLiteral("Opis"), QString(5000, QLatin1Char('z')));
    {
        FileSizeLimit full(1024);
        EXPECT_FALSE(ini.save());
    }
    EXPECT_FALSE(ini.errorString().isEmpty());
    EXPECT_EQ(read(path), before);
    EXPECT_TRUE(ini.save()) << "the changes stay in memory for a later save";
    EXPECT_EQ(platform::IniFile(path).readString(QStringLiteral("Settings"), QStringLiteral("Opis")).size(), 5000);
}

TEST(WholeFile, ImagesAreCheckedBeforeTheOldFileIsTouched)
{
    QTemporaryDir dir;
    const QImage image = page();
    for (const char* format : {"PNG", "BMP", "TIFF", "JPEG"}) {
        const QString path = dir.filePath(QStringLiteral("strona.") + QString::fromLatin1(format).toLower());
        writePlain(path, OldContent);
        {
            FileSizeLimit full(256);
            EXPECT_FALSE(platform::writeWholeImage(image, path, format).isEmpty()) << format;
        }
        EXPECT_EQ(read(path), OldContent) << format << ": a full disk leaves the old file";
        ASSERT_EQ(platform::writeWholeImage(image, path, format), QString()) << format;
        EXPECT_EQ(QImage(path).size(), image.size()) << format;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QFile::remove(path);
    }
    // A format that cannot be written, and no image at all, are refused before anything is written.
    const QString path = dir.filePath(QStringLiteral("strona.xyz"));
    writePlain(path, OldContent);
    EXPECT_FALSE(platform::writeWholeImage(image, path, "XYZ").isEmpty());
    EXPECT_FALSE(platform::writeWholeImage(QImage(), path, "PNG").isEmpty());
    EXPECT_EQ(read(path), OldContent);
}
