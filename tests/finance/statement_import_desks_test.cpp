// Two desks of one office, each its own process on the server database, import the same statement
// file at the same moment, in both offices: the file is recorded once, every line is stored once,
// the desk that comes second is asked as for a file read before and lists each line as read
// already, nobody is told of a line that could not be stored, and no message or question comes
// while an import's transaction holds rows.
#include "finance/StatementImport.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ScriptedUiService.h"
#include "tests/finance/FinanceFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace finance;
using namespace Qt::StringLiterals;

namespace {

class StatementImportDesks : public ::testing::TestWithParam<Office> {};

// A file of `count` records in the office's layout; one regional record names no member account,
// so its layout's message comes with every import of the file.
QByteArray statementFile(Office office, int count)
{
    QByteArray file;
    if (office == Office::Regional) {
        file = "\"Rachunek:31847513684726951385274639\"\r\n";
        for (int i = 0; i < count; ++i) {
            const QByteArray member = i == 7 ? QByteArray("\"12\"") : "\"00000" + QByteArray::number(1000000 + i) + "\"";
            file += "\"1\",\"C\",\"a\",\"b\",\"2024-03-01\",\"" + QByteArray::number(100 + i) + ",00\"," + member
                + ",\"Wplata " + QByteArray::number(i) + "\"\r\n";
        }
    } else {
        for (int i = 0; i < count; ++i)
            file += "\"" + QByteArray::number(i) + "\",\"C\",\"2024-03-02\",\"PLN\",\"2024-03-01\",\"" + QByteArray::number(100 + i)
                + "\",\"00\",\"00" + QByteArray::number(100000 + i) + "\",\"Osoba\"\r\n";
    }
    return file;
}

TEST_P(StatementImportDesks, OneFileImportedAtTwoDesksAtOnceIsRecordedOnceAndEachLineStoredOnce)
{
    const Office office = GetParam();
    const bool national = office == Office::National;
    fintest::OfficeDb db(office, true);
    const int count = 400;
    const QString folder = testsupport::tempDir() + u"/import_desks_"_s + fintest::officeName({office, 0}).c_str();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = folder + u"/wyciag_desk.csv"_s;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(statementFile(office, count));
    }
    QString database = db.database;
    if (national) {
        const auto s = testsupport::postgresServer();
        database = u"%1:%2/%3"_s.arg(s.host).arg(s.port).arg(db.database);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DESKS"_s, u"2"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int desk = 1; desk <= 2; ++desk) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationDirPath() + u"/statement_import_desk"_s,
                       {national ? u"BK"_s : u"BO"_s, database, path, folder, QString::number(desk)});
        desks.push_back(std::move(process));
    }
    std::vector<QStringList> said;
    for (auto& desk : desks) {
        ASSERT_TRUE(desk->waitForFinished(120000));
        ASSERT_EQ(desk->exitCode(), 0);
        said.push_back(QString::fromUtf8(desk->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts));
    }

    // One desk stored every line; the other was asked about the file read before, answered yes, and
    // found each line read already.
    const QString all = u"outcome %1 records %2 stored %2 listed 0"_s.arg(int(ImportOutcome::Done)).arg(count);
    const QString none = u"outcome %1 records %2 stored 0 listed %2"_s.arg(int(ImportOutcome::Done)).arg(count);
    const int first = said[0].contains(all) ? 0 : 1;
    const QStringList& firstDesk = said[size_t(first)];
    const QStringList& secondDesk = said[size_t(1 - first)];
    ASSERT_TRUE(firstDesk.contains(all)) << said[0].join(u'\n').toStdString() << "\n--\n" << said[1].join(u'\n').toStdString();
    EXPECT_TRUE(secondDesk.contains(none)) << secondDesk.join(u'\n').toStdString();
    EXPECT_EQ(secondDesk.filter(u"question: Plik WYCIAG_DESK.CSV był już wczytany dnia "_s).size(), 2)
        << secondDesk.join(u'\n').toStdString();
    EXPECT_EQ(secondDesk.filter(u"listed: Wpłata wczytana już wcześniej: "_s).size(), count);
    EXPECT_TRUE(firstDesk.filter(u"question: "_s).isEmpty()) << firstDesk.join(u'\n').toStdString();
    for (const QStringList& lines : said) {
        EXPECT_TRUE(lines.filter(u"HELD "_s).isEmpty()) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.filter(u"Błąd dodawania rekordu do bazy"_s).isEmpty()) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.filter(u"cos nie tak z danymi"_s).isEmpty()) << lines.join(u'\n').toStdString();
        if (!national) {
            EXPECT_EQ(lines.filter(u"message: Niepoprawny nr konta w wyciągu"_s).size(), 1) << lines.join(u'\n').toStdString();
        }
    }

    EXPECT_EQ(db.value(u"SELECT COUNT(*) FROM WPL_WYCIAGI WHERE UPPER(FILENAME) = 'WYCIAG_DESK.CSV'"_s).toInt(), 1);
    EXPECT_EQ(db.value(u"SELECT COUNT(*) FROM WPL_BANK"_s).toInt(), count);
    EXPECT_EQ(db.value(u"SELECT COUNT(DISTINCT OPIS) FROM WPL_BANK"_s).toInt(), count);
}

// Another desk's import of the same file is still open, its machine asleep: the import of the file
// here waits the bound once on the file's name, is told that another desk holds it, and writes
// nothing; once that desk is gone the file is read as a new one.
TEST_P(StatementImportDesks, AFileAnotherDeskIsStillImportingIsToldOnceAndNothingIsWritten)
{
    const Office office = GetParam();
    const bool national = office == Office::National;
    testsupport::ScopedLockTimeout bound{2};
    fintest::OfficeDb db(office, true);
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    const int count = 20;
    QTemporaryDir folder;
    const QString path = folder.filePath(u"wyciag_held.csv"_s);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(statementFile(office, count));
    }
    ImportSettings settings;
    settings.chamberCode = u"CYŁ"_s;
    settings.bankAccountPrefix = u"123456780000000000"_s;
    settings.fees = {300, 120, 150, 70};
    const auto import = [&](ImportResult& result) {
        StatementImport run(db.tx(), office, settings);
        return national ? run.RunNational(path, result) : run.RunRegional(path, result);
    };
    const auto toldBesidesPath = [&] {
        QStringList told;
        for (const QString& text : ui.messageTexts())
            if (text != path)
                told << text;
        return told;
    };
    auto desk = std::make_unique<testsupport::SleepingDesk>(
        national ? testsupport::SleepingDesk::Backend::PostgreSql : testsupport::SleepingDesk::Backend::Firebird,
        db.database,
        QStringList{u"INSERT INTO WPL_WYCIAGI (DATA, FILENAME) VALUES (%1, 'WYCIAG_HELD.CSV')"_s.arg(
            national ? u"LOCALTIMESTAMP(0)"_s : u"CURRENT_TIMESTAMP"_s)});

    ImportResult result;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(import(result), ImportOutcome::Stopped);
    // One wait of the bound, not one after another; a loaded machine is given its time.
    EXPECT_LT(clock.elapsed(), 2000 + 20000);
    EXPECT_EQ(toldBesidesPath(), QStringList{QString::fromUtf8(platform::dbtext::lockTimeout)});
    EXPECT_TRUE(ui.questions().empty());
    EXPECT_EQ(result.records, 0);
    EXPECT_EQ(db.value(u"SELECT COUNT(*) FROM WPL_BANK"_s).toInt(), 0);
    EXPECT_EQ(db.value(u"SELECT COUNT(*) FROM WPL_WYCIAGI"_s).toInt(), 0);

    desk.reset();
    ui.clearRecords();
    EXPECT_EQ(import(result), ImportOutcome::Done);
    EXPECT_EQ(result.stored, count);
    EXPECT_TRUE(ui.questions().empty());
    EXPECT_EQ(db.value(u"SELECT COUNT(*) FROM WPL_WYCIAGI WHERE FILENAME = 'WYCIAG_HELD.CSV'"_s).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Offices, StatementImportDesks, ::testing::Values(Office::Regional, Office::National),
                         fintest::officeName);

} // namespace
