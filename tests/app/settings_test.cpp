/*
 * Checks how the program's settings are read from an ini file, corrected, written back and located
 * on disk, and how the item lists beside them are loaded. The tests work on real files in a
 * QTemporaryDir, which is deleted when the test ends. Most go through the same path: write bytes,
 * open them as an IniFile, let ConstIni take its values from it and compare the fields. Values
 * that are missing or out of range are replaced while loading, so what a field holds can differ
 * from what the file says.
 */
#include "app/Settings.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace app;

namespace {

// ASSERT_TRUE leaves only this helper, not the calling test, so after a failed open the test runs
// on with the file unwritten. The QFile closes as it goes out of scope, so the bytes can be read
// back once the helper returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened gives an empty array, which then fails the caller's content checks.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens the ini afresh on each call, so a second load of the same path sees what was written in
// between. The program folder is passed in because the default reports path is built from it.
ConstIni load(const QString& iniPath, const QString& programFolder = QStringLiteral("/opt/galmo"))
{
    platform::IniFile ini(iniPath);
    ConstIni c;
    c.LoadSettings(ini, programFolder);
    return c;
}

} // namespace

TEST(Settings, MissingFileGivesEveryDefault)
{
    QTemporaryDir dir;
    const ConstIni c = load(dir.filePath(QStringLiteral("nothing.ini")));
    EXPECT_EQ(c.AppType, QStringLiteral("BO"));
    EXPECT_FALSE(c.IsNationalOffice());
    EXPECT_EQ(c.ServerName, QStringLiteral("localhost"));
    EXPECT_EQ(c.DataBase, QStringLiteral("galmo.fdb"));
    EXPECT_EQ(c.LockTimeout, 10);
    // The default is the program folder with a slash added. A path given in the file is taken as
    // it stands, as the next test shows with /home/ala/Raporty.
    EXPECT_EQ(c.ReportsPath, QStringLiteral("/opt/galmo/"));
    EXPECT_EQ(c.AutoUpdate, 1);
    EXPECT_EQ(c.MediaServerPort, 8081);
    EXPECT_EQ(c.SkladkaAlert, 30);
    EXPECT_EQ(c.UbezpAlertRed, 10);
    EXPECT_EQ(c.KolorSkreslony, 0x8080FF);
    EXPECT_EQ(c.StateColours[2], 0xA4FFD8);
    EXPECT_EQ(c.StateColours[12], 0x0000FF);
    EXPECT_EQ(c.StateColours[1], -16777211);
    EXPECT_EQ(c.StateColours[0], 0);
    EXPECT_EQ(c.StateColours[10], 0);
}

TEST(Settings, ReadsTheFileWithItsRules)
{
    QTemporaryDir dir;
    // Several values here are ones the loader must not take over: the stored login counts only
    // with AutoLogin=1, Remote=abc is no number and becomes 0, and the seven-letter DefGrupa is
    // cut to its first five letters. The accented template name comes through only if the bytes
    // are decoded as Windows-1250.
    const QString path = dir.filePath(IniFileName);
    // Windows-1250 bytes, not-a-number values, a long group, and credentials with AutoLogin off.
    writeFile(path, platform::textcodec::toWindows1250(
                        u"[DataBaseConfiguration]\r\nAppType=BK\r\nAutoLogin=0\r\nLogin=jan\r\nPassword=tajne\r\nLockTimeout=1\r\n"
                        u"[reports]\r\nreportspath=/home/ala/Raporty\r\n"
                        u"[Settings]\r\nKolorCzynny=255\r\nKolorKandydat=-16777201\r\nRemote=abc\r\n"
                        u"DefGrupa=ABCDEFG\r\nCbdServerHost=cbd.izba.pl\r\n"
                        u"[Print]\r\nTplZasw=zaświadczenie.rtf\r\n"));
    const ConstIni c = load(path);
    EXPECT_TRUE(c.IsNationalOffice());
    EXPECT_TRUE(c.Login.isEmpty());
    EXPECT_TRUE(c.Password.isEmpty());
    EXPECT_EQ(c.ReportsPath, QStringLiteral("/home/ala/Raporty"));
    EXPECT_EQ(c.StateColours[1], -16777211) << "active members always take the window colour";
    EXPECT_EQ(c.StateColours[9], -16777201);
    EXPECT_EQ(c.Remote, 0);
    EXPECT_EQ(c.LockTimeout, 10) << "a wait under two seconds is no bound the server keeps";
    EXPECT_EQ(c.DefGrupa, QStringLiteral("ABCDE"));
    EXPECT_EQ(c.CbdServerHost, QStringLiteral("cbd.izba.pl"));
    EXPECT_EQ(c.TplZasw, QStringLiteral("zaświadczenie.rtf"));

    // The file is truncated and written anew, so nothing from the first half remains. This time
    // AutoLogin is on and the login and password are kept, and a LockTimeout of 25 stands where 1
    // was replaced by the default 10.
    writeFile(path, "[DataBaseConfiguration]\nAutoLogin=1\nLogin=jan\nPassword=tajne\nLockTimeout=25\n");
    const ConstIni auto_ = load(path);
    EXPECT_EQ(auto_.LockTimeout, 25);
    EXPECT_EQ(auto_.Login, QStringLiteral("jan"));
    EXPECT_EQ(auto_.Password, QStringLiteral("tajne"));
}

TEST(Settings, WriteBackKeepsWhatItDoesNotOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(IniFileName);
    writeFile(path, "; demo\n[DataBaseConfiguration]\nAppType=BO\nDataBase=galmo.fdb\nUnknown=keep me\n"
                    "[Settings]\nKolorCzynny=255\nGridFontSize=12\n");
    ConstIni c = load(path);
    c.SkladkaAlert = 45;
    c.TplZasw = QStringLiteral("nowy.rtf");
    // The ini is opened on the existing file, so the comment, the unknown key and GridFontSize are
    // there to be kept. The settings and the window placement go into the same object before one
    // save.
    platform::IniFile ini(path);
    c.StoreSettings(ini);
    FormPlacement placement;
    placement.State = 1;
    placement.store(ini);
    ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();

    const QString text = QString::fromUtf8(readFile(path));
    EXPECT_TRUE(text.startsWith(QStringLiteral("; demo\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Unknown=keep me")));
    EXPECT_TRUE(text.contains(QStringLiteral("GridFontSize=12")));
    // The file said 255, but loading had already replaced it with the window colour, and that
    // replacement is what gets stored.
    EXPECT_TRUE(text.contains(QStringLiteral("KolorCzynny=-16777211")));
    EXPECT_TRUE(text.contains(QStringLiteral("SkladkaAlert=45")));
    EXPECT_TRUE(text.contains(QStringLiteral("TplZasw=nowy.rtf")));
    EXPECT_TRUE(text.contains(QStringLiteral("State=1")));
    EXPECT_EQ(load(path).SkladkaAlert, 45);
}

TEST(Settings, IniPathFallsBackToTheUserFolderWhenTheProgramFolderIsReadOnly)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    const QString config = dir.filePath(QStringLiteral("config"));
    QDir().mkpath(program);
    writeFile(QDir(program).filePath(IniFileName), "[Settings]\nRemote=1\n");

    EXPECT_EQ(resolveIniPath(program, config), QDir(program).filePath(IniFileName));

    // Passing false stands for a program folder that cannot be written. The configuration folder
    // does not exist yet, so the call has to create it and copy the office's file there before it
    // returns the new path.
    const QString resolved = resolveIniPath(program, config, false);
    EXPECT_EQ(resolved, QDir(config).filePath(IniFileName));
    EXPECT_EQ(load(resolved).Remote, 1) << "seeded from the file beside the program";
    // Once seeded, the user's copy is the one kept, not overwritten from the program folder.
    writeFile(resolved, "[Settings]\nRemote=0\n");
    EXPECT_EQ(load(resolveIniPath(program, config, false)).Remote, 0);

    // A configuration folder that cannot be made (a file stands in its way): the office's file beside
    // the program is read, not the defaults.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    writeFile(blocked, "x");
    // A path below a plain file can never become a folder, so creating it fails on every platform,
    // whatever rights the test runs with.
    const QString unmakeable = blocked + QStringLiteral("/config");
    EXPECT_EQ(resolveIniPath(program, unmakeable, false), QDir(program).filePath(IniFileName));
    EXPECT_EQ(load(resolveIniPath(program, unmakeable, false)).Remote, 1);
    EXPECT_FALSE(QFileInfo::exists(unmakeable));
}

TEST(Settings, ItemListsLoadAndAMissingOneNamesTheFile)
{
    QTemporaryDir dir;
    // The town list ends with a line break and the street prefixes do not. Both must give just
    // their entries, two and three, with no empty one at the end.
    writeFile(dir.filePath(TownListFileName), platform::textcodec::toWindows1250(u"Kraków\r\nŁódź\r\n"));
    writeFile(dir.filePath(StreetPrefixListFileName), "ul.\nal.\npl.");
    try {
        Const c(dir.path());
        // Reached only if the constructor did not throw. The two lists already written are fine,
        // so the error has to name the third.
        FAIL() << "a missing list must stop the start";
    } catch (const ItemListError& e) {
        EXPECT_EQ(e.fileName, PaymentAccountListFileName);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("wpl_kont.items")));
    }
    // An empty file is a valid list with no entries; only a missing one is an error.
    writeFile(dir.filePath(PaymentAccountListFileName), "");
    const Const c(dir.path());
    EXPECT_EQ(c.TownList, (QStringList{QStringLiteral("Kraków"), QStringLiteral("Łódź")}));
    EXPECT_EQ(c.StreetPrefixList.size(), 3);
    EXPECT_TRUE(c.PaymentAccountList.isEmpty());
    // The version is fixed text in the program, so raising it there means changing it here.
    EXPECT_EQ(c.ProgramVersion, QStringLiteral("2.100"));
}

// The whole message is compared, its line break included, so any rewording has to be repeated
// here.
TEST(Settings, ExSynchroDBCarriesItsMessage)
{
    try {
        throw ExSynchroDB();
    } catch (const ExSynchroDB& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Trwa synchronizacja baz lub prace administratorskie!\nProszę spróbować za chwilę."));
    }
}
