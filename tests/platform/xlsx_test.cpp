// The spreadsheet writer: typed cells read back from the written file, the temporary file beside
// the target replaced over it only on commit, the modes of written files.
#include "platform/XlsxWriter.h"

#include "platform/FileReplace.h"
#include "platform/IniFile.h"

#include "tests/support/PolishCLibrary.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using platform::Money;
using platform::XlsxWriter;

namespace {

// Removes whatever an earlier run left under this name, so the folder listings checked later hold
// only files of this run. Two tests must not share a name, since the second would delete the first
// one's files.
QString freshFolder(const QString &name)
{
    const QString dir = testsupport::tempDir() + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Returns the script's output as one entry per line, with blank lines dropped. A non-zero exit
// code is recorded as a failure with the script's output, but the test goes on and compares what
// was read.
QStringList readBack(const QString &path)
{
    const auto result = testsupport::runScript(QStringLiteral("tests/support/xlsx_read.py"), {path});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    return result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The ASSERT leaves only this helper: the calling test runs on with the failure recorded.
void writeOld(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
}

// A missing file and an empty one both give an empty array, so comparing with "old" catches a
// target that was deleted as well as one that was cut.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Rows and columns are counted from 0 here and read back as A1 names: row 1, column 2 is C2.
TEST(XlsxWriter, TypedCellsNamesAndCountReadBackAndReplaceTheTarget)
{
    const QString dir = freshFolder(QStringLiteral("xlsx_ok"));
    const QString target = dir + QStringLiteral("/lista.xlsx");
    writeOld(target);
    {
        XlsxWriter w(target);
        // The temporary file has to lie in the target's own folder, because a rename replaces a
        // file in one step only within one file system.
        EXPECT_TRUE(w.temporaryPath().startsWith(dir + QLatin1Char('/')));
        w.addSheet(QStringLiteral("GALMO"));
        w.writeText(0, 0, QStringLiteral("NAZWISKO"), true);
        w.writeText(0, 1, QStringLiteral("KWOTA"), true);
        w.writeText(0, 2, QStringLiteral("DATA"), true);
        w.writeText(1, 0, QStringLiteral("Żółć-O'Brien; \"x\""));
        // Cents become a plain number with two decimals: 123456789 reads back as 1234567.89.
        w.writeMoney(1, 1, Money::fromCents(123456789));
        // Dates are stored as the count of days since 30 December 1899, which makes this one
        // 37621.
        w.writeDate(1, 2, QDate(2002, 12, 31));
        w.writeText(2, 0, QStringLiteral("Łukasz"));
        w.writeNumber(2, 1, -0.5);
        w.writeDate(2, 2, QDate());  // an empty date is no cell at all
        // The time is the fraction of the day: 3:04:05 is 11045 of 86400 seconds, hence
        // 46024.12783564815.
        w.writeDateTime(2, 3, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        w.writeText(3, 0, QStringLiteral("Liczba rekordów:"));
        // The last argument is the result stored beside the formula, 2 for the two names in A2:A3.
        // The leading equals sign is not kept in the file, neither here nor in the defined name
        // below.
        w.writeFormula(3, 1, QStringLiteral("=COUNTA(A2:A3)"), 2);
        w.defineName(QStringLiteral("__MAIN__"), QStringLiteral("=GALMO!$A$1:$C$3"));
        w.commit();
    }
    const QStringList cells = readBack(target);
    const QStringList expected{
        QStringLiteral("sheet\tGALMO"),
        QStringLiteral("name\t__MAIN__\tGALMO!$A$1:$C$3"),
        QStringLiteral("cell\tA1\ts\tNAZWISKO"),
        QStringLiteral("cell\tB1\ts\tKWOTA"),
        QStringLiteral("cell\tC1\ts\tDATA"),
        QStringLiteral("cell\tA2\ts\tŻółć-O'Brien; \"x\""),
        QStringLiteral("cell\tB2\tn\t1234567.89"),
        QStringLiteral("cell\tC2\td\t37621"),
        QStringLiteral("cell\tA3\ts\tŁukasz"),
        QStringLiteral("cell\tB3\tn\t-0.5"),
        QStringLiteral("cell\tD3\td\t46024.12783564815"),
        QStringLiteral("cell\tA4\ts\tLiczba rekordów:"),
        QStringLiteral("cell\tB4\tf\tCOUNTA(A2:A3)|2"),
    };
    // Joined into one string, the comparison covers order and count too, and a missing cell such
    // as C3 shows up as a difference.
    EXPECT_EQ(cells.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("lista.xlsx")});
}

// A Polish desktop's C library writes 45,67, which a spreadsheet reads as 45: every number in the
// file keeps its decimal point.
TEST(XlsxWriter, NumbersKeepTheirDecimalPointUnderAPolishDesktop)
{
    const QString target = freshFolder(QStringLiteral("xlsx_polish")) + QStringLiteral("/kwoty.xlsx");
    {
        // Declared before the writer and therefore destroyed after it, so the locale covers
        // everything from opening the file to the commit. Reading back happens outside the block.
        const PolishCLibrary polish;
        ASSERT_TRUE(polish.active()) << "the pl_PL.UTF-8 locale is missing: run scripts/setup (locales-all)";
        XlsxWriter w(target);
        w.addSheet(QStringLiteral("GALMO"));
        w.writeMoney(0, 0, Money::fromCents(4567));
        w.writeNumber(0, 1, -1234.5);
        // Noon is half a day, so the serial number ends in .5, a fraction that a decimal comma
        // would cut off.
        w.writeDateTime(0, 2, QDateTime(QDate(2026, 1, 2), QTime(12, 0)));
        w.writeFormula(1, 0, QStringLiteral("=A1/2"), 22.835);
        w.commit();
    }
    const QStringList cells = readBack(target);
    const QStringList expected{
        QStringLiteral("sheet\tGALMO"),
        QStringLiteral("cell\tA1\tn\t45.67"),
        QStringLiteral("cell\tB1\tn\t-1234.5"),
        QStringLiteral("cell\tC1\td\t46024.5"),
        QStringLiteral("cell\tA2\tf\tA1/2|22.835"),
    };
    EXPECT_EQ(cells.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST(XlsxWriter, FailuresLeaveTheTargetAndNoTemporaryFile)
{
    const QString dir = freshFolder(QStringLiteral("xlsx_fail"));
    const QString target = dir + QStringLiteral("/lista.xlsx");
    writeOld(target);

    {   // Abandoned: never committed.
        XlsxWriter w(target);
        w.addSheet(QStringLiteral("GALMO"));
        w.writeText(0, 0, QStringLiteral("x"));
    }
    // The writer was destroyed at the end of the block without a commit, and the target still has
    // its first content.
    EXPECT_EQ(contentOf(target), QByteArray("old"));

    {   // Rows go forward only: an earlier row is an error, not a silently lost cell.
        XlsxWriter w(target);
        w.addSheet(QStringLiteral("GALMO"));
        w.writeText(5, 0, QStringLiteral("x"));
        EXPECT_THROW(w.writeText(4, 0, QStringLiteral("y")), std::runtime_error);
        // Square brackets are not allowed in a sheet's name.
        EXPECT_THROW(w.addSheet(QStringLiteral("a[b]")), std::runtime_error);
    }
    EXPECT_EQ(contentOf(target), QByteArray("old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("lista.xlsx")});

    EXPECT_THROW(XlsxWriter(dir + QStringLiteral("/missing/lista.xlsx")), std::runtime_error);
    // Braces are needed: with parentheses the statement would declare a variable called dir
    // instead of building a writer on the folder's path.
    EXPECT_THROW(XlsxWriter{dir}, std::runtime_error);

    {   // A target that turns into a folder before the rename: the rename fails, the folder stays.
        const QString blocked = dir + QStringLiteral("/blocked.xlsx");
        XlsxWriter w(blocked);
        w.addSheet(QStringLiteral("GALMO"));
        w.writeText(0, 0, QStringLiteral("x"));
        // The folder is made only after the writer, because a target that is already a folder is
        // refused by the constructor, as checked above.
        QDir().mkpath(blocked + QStringLiteral("/inside"));
        EXPECT_THROW(w.commit(), std::runtime_error);
        EXPECT_TRUE(QFileInfo(blocked).isDir());
    }
    // QDir::Files leaves the blocked.xlsx folder out, so only the untouched list may appear here.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("lista.xlsx")});
}

// Files the program writes get the mode the user's umask gives new files, whichever writer writes
// them (the spreadsheet's temporary file is created private); a file written over keeps its mode.
TEST(WrittenFiles, GetTheUsersDefaultModeAndAReplacedFileKeepsItsOwn)
{
    const QString dir = freshFolder(QStringLiteral("file_modes"));
    // Each entry writes a complete file to the path it is given. A writer added here goes through
    // both loops below, for new files and for replaced ones.
    const struct {
        const char *name;
        std::function<void(const QString &)> write;
    } writers[] = {
        {"arkusz.xlsx",
         [](const QString &path) {
             XlsxWriter w(path);
             w.addSheet(QStringLiteral("GALMO"));
             w.writeText(0, 0, QStringLiteral("x"));
             w.commit();
         }},
        {"ustawienia.ini",
         [](const QString &path) {
             platform::IniFile ini(path);
             ini.writeString(QStringLiteral("Settings"), QStringLiteral("Paging"), QStringLiteral("1"));
             EXPECT_TRUE(ini.save());
         }},
    };
    // The mask 07777 drops the file type from st_mode and keeps the permission bits. If stat
    // fails, the zeroed structure gives mode 0 and the comparison fails as well.
    auto modeOf = [](const QString &path) {
        struct stat s {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &s), 0) << path.toStdString();
        return s.st_mode & 07777;
    };
    // The umask belongs to the whole process, so the value found here is put back at the end for
    // the tests that follow.
    const mode_t saved = ::umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        ::umask(mask);
        // Mask 022 gives 0644, 027 gives 0640 and 077 gives 0600.
        EXPECT_EQ(platform::defaultFileMode(), 0666 & ~mask);
        for (const auto &writer : writers) {
            // The mask, printed in octal, is part of the name (22_arkusz.xlsx), so each round
            // writes a new file. One left by an earlier round would keep its old mode.
            const QString path = dir + QStringLiteral("/%1_%2").arg(int(mask), 0, 8).arg(writer.name);
            writer.write(path);
            EXPECT_EQ(modeOf(path), 0666 & ~mask) << path.toStdString();
        }
    }
    ::umask(022);
    for (const auto &writer : writers) {
        const QString path = dir + QStringLiteral("/kept_") + writer.name;
        writer.write(path);
        // Under umask 022 a new file gets 0644. Mode 0640 differs from that, so the check after
        // the second write can tell a kept mode from a default one.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        writer.write(path);
        EXPECT_EQ(modeOf(path), 0640u) << path.toStdString();
    }
    ::umask(saved);
}
