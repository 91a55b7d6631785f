// error_db.log in the working folder: the last error only, both forms, Windows-1250, and silence
// when it cannot be written.
#include "platform/ErrorLog.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace errorlog = platform::errorlog;

namespace {

// Runs the test in a working folder of its own.
class ErrorLog : public ::testing::Test {
protected:
    // The log is opened by a relative name, so each test moves into a folder named after itself,
    // and no test can read a log left by another.
    void SetUp() override
    {
        // Saved before setCurrent, because the working folder belongs to the whole process.
        // TearDown needs it even when a later step here fails, since GoogleTest still calls
        // TearDown then.
        m_previous = QDir::currentPath();
        const QString dir = testsupport::tempDir() + QStringLiteral("/errorlog_")
                            + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(dir);
        ASSERT_TRUE(QDir::setCurrent(dir));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    // Reads the raw bytes, so encoding and line ends are compared exactly. The marker tells a
    // missing log from an empty one.
    static QByteArray logBytes()
    {
        QFile f(QStringLiteral("error_db.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }

private:
    QString m_previous;
};

} // namespace

TEST_F(ErrorLog, LocalErrorsKeepOnlyTheLastInWindows1250)
{
    // This error is longer than the next one in every field, so a log that was appended to or not
    // truncated would show its remains.
    errorlog::writeLocalError(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint\nPK_WORKERS"),
                              QStringLiteral("attempt to store duplicate value"), QStringLiteral("SQLCODE -803"));
    errorlog::writeLocalError(QStringLiteral("Błąd zapisu: Żółć"), QStringLiteral("naruszenie klucza"),
                              QStringLiteral("SQLCODE -530"));
    // A Polish letter takes one byte in Windows-1250 and two in UTF-8, so a log written in UTF-8
    // would not match.
    EXPECT_EQ(logBytes(), platform::textcodec::toWindows1250(QStringLiteral("Błąd zapisu: Żółć\n"
                                                                            "IBMessage = naruszenie klucza\n"
                                                                            "SQLMessage = SQLCODE -530\n")));
}

TEST_F(ErrorLog, AnEmptyServerTextStillWritesItsLine)
{
    errorlog::writeLocalError(QStringLiteral("Unable to execute query"), QString(), QString());
    EXPECT_EQ(logBytes(), QByteArray("Unable to execute query\nIBMessage = \nSQLMessage = \n"));
}

TEST_F(ErrorLog, CentralErrorsAreTheExceptionText)
{
    // A local error goes first, so its IBMessage and SQLMessage lines would show if the central
    // form did not replace the whole log. The central form has no labels, just the text and a line
    // end.
    errorlog::writeLocalError(QStringLiteral("local"), QStringLiteral("x"), QStringLiteral("y"));
    errorlog::writeCentralError(QStringLiteral("ERROR: relation \"drav.workers\" does not exist\nQPSQL: Unable to "
                                               "create query"));
    EXPECT_EQ(logBytes(), QByteArray("ERROR: relation \"drav.workers\" does not exist\nQPSQL: Unable to create "
                                     "query\n"));
}

TEST_F(ErrorLog, ALogThatCannotBeWrittenIsSkippedSilently)
{
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("error_db.log"))); // the name is taken by a folder
    errorlog::writeLocalError(QStringLiteral("m"), QStringLiteral("s"), QStringLiteral("q"));
    errorlog::writeCentralError(QStringLiteral("c"));
    // Reaching this check shows that neither call threw, and the folder was not removed to make
    // room for the log.
    EXPECT_TRUE(QFileInfo(QStringLiteral("error_db.log")).isDir());
}

TEST_F(ErrorLog, TheLogGoesToTheWorkingFolderGivenNotTheCurrentOne)
{
    const QString given = QDir::currentPath() + QStringLiteral("/given");
    ASSERT_TRUE(QDir().mkpath(given));
    errorlog::setFolder(given);
    errorlog::writeCentralError(QStringLiteral("c"));
    // The folder setting outlives the test object, so it is put back before the assertions. A
    // failing ASSERT below would otherwise leave later tests logging into this folder.
    errorlog::setFolder(QString());
    EXPECT_FALSE(QFile::exists(QStringLiteral("error_db.log")));
    QFile f(given + QStringLiteral("/error_db.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("c\n"));
    EXPECT_EQ(errorlog::filePath(), QStringLiteral("error_db.log"));
}
