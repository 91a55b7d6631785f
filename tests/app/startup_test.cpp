// Start-up and shutdown of the application core: the application object's registry, the splash
// window, the system parameters, and the main window's small services (back-end predicate, SQL log,
// the close and its ini write-back, the update timer).
#include "app/Application.h"
#include "app/ConstDB.h"
#include "app/Services.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/TfmGuage.h"
#include "app/TfmLogowanie.h"
#include "app/TfmStartLogo.h"
#include "app/TfmZmianaHasla.h"
#include "platform/ErrorReport.h"
#include "platform/IniFile.h"
#include "platform/ScriptedUiService.h"
#include "platform/ShutdownSignals.h"
#include "platform/TextCodec.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace app;

namespace {

// Creates a folder with one-line item lists, optionally without the payment account list. Existing
// files are not removed, so a test that needs a list to be missing must use a name of its own, as
// logo_bare and logo_bare2 do. EXPECT is used because ASSERT cannot stand in a function that
// returns a value.
QString folderWithItemLists(const QString& name, bool withPaymentAccounts = true)
{
    const QString folder = testsupport::tempDir() + u'/' + name;
    QDir().mkpath(folder);
    QStringList files{TownListFileName, StreetPrefixListFileName};
    if (withPaymentAccounts)
        files << PaymentAccountListFileName;
    for (const QString& f : files) {
        QFile file(QDir(folder).filePath(f));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Kraków\n");
    }
    return folder;
}

// Decodes the file as Windows-1250, the encoding expected of the SQL log. A file that cannot be
// opened reads as an empty string.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return platform::textcodec::fromWindows1250(file.readAll());
}

// Writes "+name" when built and "-name" when destroyed, so one list shows both orders. The list is
// held by reference and must still exist when the object is destroyed.
class Counted : public QObject {
public:
    Counted(QStringList& log, QString name) : m_log(log), m_name(std::move(name)) { m_log << "+" + m_name; }
    ~Counted() override { m_log << "-" + m_name; }

private:
    QStringList& m_log;
    QString m_name;
};

} // namespace

TEST(Application, StartupObjectsFirstOthersOnFirstUseDestroyedNewestFirst)
{
    Application a;
    QStringList log;
    // The names are registered in an order unlike the expected one, so creation in order of
    // registration would fail the test.
    for (const char* name : {"fmGuage", "fmMain", "db", "dmFib", "fmLogowanie"}) {
        const QString n = QString::fromLatin1(name);
        // The name is captured by value because the loop variable is gone by the time the factory
        // runs; the log is shared by reference.
        a.registerObject(n, [&log, n] { return new Counted(log, n); });
    }
    a.createStartupObjects();
    // Three of the five registered objects are made at start-up. The other two wait for their
    // first use, and fmLogowanie, which nobody asks for, does not appear in the log at all.
    EXPECT_EQ(log, (QStringList{"+dmFib", "+db", "+fmMain"}));
    EXPECT_FALSE(a.isCreated("fmGuage"));

    QObject* guage = a.object("fmGuage");
    ASSERT_NE(guage, nullptr);
    EXPECT_EQ(guage->objectName(), "fmGuage");
    EXPECT_EQ(a.object("fmGuage"), guage) << "one instance, made once";
    EXPECT_EQ(a.object("fmNieMa"), nullptr);

    // A window made anew replaces the global instance.
    QObject* again = a.recreate("fmGuage");
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(a.object("fmGuage"), again);
    // No event loop runs here, so a deferred deletion of the replaced window would stay pending.
    // Delivering it now puts its entry into the log before the log is cleared, and the final list
    // then holds a single "-fmGuage".
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    log.clear();
    a.destroyAll();
    // fmGuage was made last and so goes first; the start-up objects follow in the reverse of their
    // creation.
    EXPECT_EQ(log, (QStringList{"-fmGuage", "-fmMain", "-db", "-dmFib"}));
    // The list's length and the place of dmRub directly before fmMainRub are pinned, so adding or
    // moving an entry must be matched here.
    EXPECT_EQ(Application::CreationOrder().size(), 73);
    EXPECT_EQ(Application::CreationOrder().indexOf("dmRub") + 1, Application::CreationOrder().indexOf("fmMainRub"));
}

TEST(Application, AFailingFactoryReachesTheStartUp)
{
    Application a;
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // returning void. The exception must pass through createStartupObjects to whoever started the
    // program.
    a.registerObject("fmMain", []() -> QObject* { throw ItemListError(TownListFileName); });
    EXPECT_THROW(a.createStartupObjects(), ItemListError);
}

TEST(StartLogo, ShowsTheVersionAndABarOfEightSteps)
{
    TfmStartLogo splash(folderWithItemLists("logo"));
    EXPECT_EQ(splash.laVersion->text(), "Wersja: 2.100");
    EXPECT_EQ(splash.pBar->maximum(), 8);
    EXPECT_EQ(splash.pBar->value(), 0);
    splash.Advance();
    // Looks the bar up by object name, which checks the name together with the single step made by
    // Advance().
    EXPECT_EQ(splash.findChild<QProgressBar*>("pBar")->value(), 1);
    EXPECT_EQ(splash.size(), QSize(504, 238));

    // Without an item list the label keeps its design text; the start-up reports the file.
    TfmStartLogo bare(folderWithItemLists("logo_bare", false));
    EXPECT_EQ(bare.laVersion->text(), "Wersja:");
    try {
        // Unlike the splash, which tolerates the missing list, this constructor must throw, and
        // its message must name the file.
        Const c(folderWithItemLists("logo_bare2", false));
        FAIL() << "a missing item list must end the start-up";
    } catch (const ItemListError& e) {
        EXPECT_TRUE(e.Message().contains(PaymentAccountListFileName)) << e.Message().toStdString();
    }
}

TEST(StartLogo, StepsAsideForTheFirstMessageOrDialogOfTheStartUp)
{
    TfmStartLogo splash(folderWithItemLists("logo_aside"));
    splash.show();
    QWidget mainWindow;
    mainWindow.show();
    EXPECT_TRUE(splash.isVisible()) << "a window that waits for nobody leaves the splash in front";

    QDialog message;
    message.setModal(true);
    // Starts as true, so the test also fails if the filter never sees the Show event.
    bool splashWhenShown = true;
    // Records whether the splash is visible at the moment the dialog receives its Show event. A
    // check after show() alone could not tell a splash hidden just before from one hidden just
    // after.
    struct Watch : QObject {
        TfmStartLogo* splash;
        bool* seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                *seen = splash->isVisible();
            // False passes the event on, so the dialog is shown as usual.
            return false;
        }
    } watch;
    watch.splash = &splash;
    watch.seen = &splashWhenShown;
    message.installEventFilter(&watch);
    message.show();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splashWhenShown) << "the splash must be gone before the message is on the screen";
    message.hide();
}

TEST(SystemParameters, LoadsTheRowAndAMissingColumnEndsTheProgram)
{
    // BANK_DAYS is present but empty, which is a different case from a missing column: it reads as
    // 0 and the load succeeds.
    QVariantMap row{{"PASSWORD_VALIDITY", 30}, {"PASSWORD_MIN_LENGTH", 8}, {"PASSWORD_MAX_SPECIAL_CHARS", 2},
                    {"PASSWD_SPECIAL_CHARS", "!@#"}, {"WEBUPDATEURL", "http://u/update"}, {"WEBSITEURL", "http://w"},
                    {"SHORTNRPREFIX", "MAO"}, {"SHORTCOMPANYNAME", "MOIIB"}, {"FULLCOMPANYNAME", "Małopolska Izba"},
                    {"CITY", "Kraków"}, {"DB_VERSION", "2.1"}, {"RELV_ID_", "M"}, {"VIRTUAL_ACC", 1},
                    {"BANK_ACC", "1020"}, {"BANK_DAYS", QVariant()}, {"BANK_OK", "1"}};
    // Stands in for the database row. It throws for an unknown column, which is how the loader
    // learns that one is missing.
    const auto reader = [&row](const QString& column) {
        if (!row.contains(column))
            throw std::out_of_range(column.toStdString());
        return row.value(column);
    };
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    // The application object is shared by the tests in this process, so an earlier terminate
    // request must be cleared before the flag is checked.
    Application::instance().clearTerminate();

    ConstDB db;
    EXPECT_TRUE(db.LoadSystemParameters(reader));
    EXPECT_TRUE(db.LoadSystemParameters(reader)) << "loading twice gives the same";
    EXPECT_EQ(db.FULLCOMPANYNAME, "Małopolska Izba");
    EXPECT_EQ(db.RELV_ID_, "M");
    EXPECT_EQ(db.VIRTUAL_ACC, 1);
    EXPECT_EQ(db.BANK_DAYS, 0) << "an empty number reads 0";
    EXPECT_EQ(db.DefaultPeriodMonths, 12);
    EXPECT_EQ(db.policy().specialChars, "!@#");
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_FALSE(Application::instance().terminateRequested());

    // With this column gone the load returns false, shows the message and asks the program to end.
    // BANK_ACC is read before BANK_OK, so its value is already in place when the failure comes.
    row.remove("BANK_OK");
    ConstDB partial;
    EXPECT_FALSE(partial.LoadSystemParameters(reader));
    EXPECT_EQ(ui.lastMessage(), "Błąd odczytu tabeli systemowej - DT_SYSTEM");
    EXPECT_EQ(partial.BANK_ACC, "1020") << "what was read before the failure stays";
    EXPECT_TRUE(Application::instance().terminateRequested());
    Application::instance().clearTerminate();

    // The password policy is the caller's to handle.
    row.insert("BANK_OK", "1");
    // A column that exists but holds no number takes another path: the exception leaves
    // LoadSystemParameters instead of becoming a message and false.
    row.insert("PASSWORD_MIN_LENGTH", "osiem");
    EXPECT_THROW(partial.LoadSystemParameters(reader), std::invalid_argument);
    // Drops whatever events are still posted, for all objects, so that none of them reaches the
    // event processing of a later test.
    QCoreApplication::removePostedEvents(nullptr);
}

TEST(Services, BackEndPredicateAndSqlLog)
{
    SessionState& s = Application::instance().session();
    // The comparison is exact: lower-case "bk" and an empty type do not count as the national
    // office.
    for (const auto& [type, national] : std::vector<std::pair<QString, bool>>{{"BK", true}, {"bk", false}, {"BO", false}, {"", false}}) {
        s.settings.AppType = type;
        EXPECT_EQ(IsNationalOffice(), national) << type.toStdString();
    }
    s.settings.AppType = "BO";
    // Without the database modules writing is allowed.
    EXPECT_TRUE(IsWriteAllowed());
    EXPECT_TRUE(IsWriteAllowedCentral("M"));

    const QString folder = testsupport::tempDir() + "/sqllog";
    QDir().mkpath(folder);
    LogSql("select 1 from rdb$database", folder);
    LogSql("select NAZWISKO from WORKERS where NAZWISKO = 'Żółć'", folder);
    // The second statement alone is in the file, so each call replaces the previous content. It
    // ends with CR LF, and the Polish letters survive the Windows-1250 round trip.
    EXPECT_EQ(readFile(folder + "/log.sql"), "select NAZWISKO from WORKERS where NAZWISKO = 'Żółć'\r\n");
    LogSql("x", "/proc/nie/ma"); // nothing happens

    // The name DRAV is matched without regard to case and shown as the system; another name is
    // shown as it stands.
    EXPECT_EQ(ModifiedByHint("DRAV"), "Zmodyfikował: system");
    EXPECT_EQ(ModifiedByHint("drav"), "Zmodyfikował: system");
    EXPECT_EQ(ModifiedByHint("JAN"), "Zmodyfikował: JAN");
}

TEST(Services, PasswordCommandShowsTheRegisteredWindow)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    RegisterCoreWindows();
    // Registration must have filled the hook before it is called on the next line.
    ASSERT_TRUE(loginHooks().showPasswordWindow);
    loginHooks().showPasswordWindow();
    EXPECT_EQ(ui.dialogs(), QStringList{"fmZmianaHasla"});
    EXPECT_TRUE(Application::instance().isCreated("fmZmianaHasla"));
    EXPECT_FALSE(Application::instance().isCreated("fmLogowanie")) << "made only when first used";
    // Both the application object and the hooks are global, so the windows made here are destroyed
    // and the hooks emptied before the next test.
    Application::instance().destroyAll();
    loginHooks() = {};
}

TEST(Services, CloseAsksThenWritesBackAndClosesEvenOnAReadOnlyFile)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    ui.queueAnswer(false);
    EXPECT_FALSE(FormCloseQuery());
    ui.queueAnswer(true);
    EXPECT_TRUE(FormCloseQuery());
    EXPECT_EQ(ui.questionTexts(), (QStringList{"Zakończyć pracę z programem?", "Zakończyć pracę z programem?"}));

    const QString folder = testsupport::tempDir() + "/close";
    QDir().mkpath(folder);
    const QString iniPath = folder + "/vostrin_bo.ini";
    {
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file differs from the session on purpose: another DataBase, and a key the program
        // does not know. Both must still be there after the write-back.
        f.write("[DataBaseConfiguration]\r\nDataBase=edited.fdb\r\n[Settings]\r\nNieznany=7\r\n");
    }
    const QString report = folder + "/galmo_rep_out1.rtf";
    // The temporary QFile creates an empty report and closes it at the end of the statement; the
    // close of the program has to delete it.
    QFile(report).open(QIODevice::WriteOnly);

    SessionState s;
    s.IniPath = iniPath;
    s.settings.DataBase = "galmo.fdb";
    s.settings.StartRub = 1;
    s.settings.SkladkaAlert = 45;
    FormPlacement placement;
    placement.Top = 5;
    placement.State = 1;
    TfmGuage guage;
    int closed = 0;
    // One call does the whole close: it writes the settings and the window placement, removes the
    // report, takes the progress window down and calls the callback. Its return value tells
    // whether the settings were saved.
    EXPECT_TRUE(FormCloseWork(s, placement, &guage, report, [&] { ++closed; }));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(QFile::exists(report));
    EXPECT_FALSE(guage.isVisible());
    const platform::IniFile written(iniPath);
    EXPECT_EQ(written.readString("DataBaseConfiguration", "DataBase"), "edited.fdb") << "never written back";
    EXPECT_EQ(written.readInteger("Settings", "Nieznany", 0), 7);
    EXPECT_EQ(written.readInteger("Settings", "StartRub", 0), 1);
    EXPECT_EQ(written.readInteger("TasksSettings", "SkladkaAlert", 0), 45);
    EXPECT_EQ(written.readInteger("FormPlacement", "State", 0), 1);
    EXPECT_EQ(written.readInteger("FormPlacement", "Top", 0), 5);

    // No folder can be made under /proc, so the write fails. The callback must run nevertheless,
    // which takes the counter from 1 to 2.
    s.IniPath = "/proc/vostrin/vostrin_bo.ini";
    EXPECT_FALSE(FormCloseWork(s, placement, &guage, QString(), [&] { ++closed; }));
    EXPECT_EQ(closed, 2) << "the session is closed all the same";
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_TRUE(ui.lastMessage().startsWith("Nie można zapisać ustawień programu w pliku /proc/vostrin/vostrin_bo.ini!"))
        << ui.lastMessage().toStdString();
}

// Closing at a signal (a session's end, a service stop) on a settings file that cannot be written:
// nobody is there to close a box, so the failure is logged and the close goes on to its end.
TEST(Services, CloseAtASignalLogsASettingsFileThatCannotBeWritten)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    QStringList logged;
    // The new writer refers to the local list, so the previous one is kept and put back before the
    // list goes out of scope.
    const auto previous = platform::setErrorLogWriter([&logged](const QString&, const QString& text) { logged << text; });
    SessionState s;
    s.IniPath = "/proc/vostrin/vostrin_bo.ini";
    FormPlacement placement;
    int closed = 0;
    // Starts as true, so the false expected below can come only from FormCloseWork.
    bool saved = true;
    {
        platform::ShutdownSignals shutdownSignals([&] { saved = FormCloseWork(s, placement, nullptr, QString(), [&] { ++closed; }); });
        std::raise(SIGTERM);
        QElapsedTimer timer;
        timer.start();
        // Processes events in slices of up to 20 ms until the close has run. The limit of 10
        // seconds turns a signal that is not handled into a failed check instead of an endless
        // wait.
        while (closed == 0 && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    platform::setErrorLogWriter(previous);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("Nie można zapisać ustawień programu w pliku /proc/vostrin/vostrin_bo.ini!"))
        << logged[0].toStdString();
}

// A settings file holding `bytes`, alone in a fresh folder `name` of the temporary folder.
static QString settingsFileIn(const QString& name, const QByteArray& bytes)
{
    const QString folder = testsupport::tempDir() + u'/' + name;
    // Leftovers of an earlier run would spoil the caller that lists the folder and expects a
    // single file, and a read-only file left behind could not be opened for writing.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString iniPath = folder + "/vostrin_bo.ini";
    QFile f(iniPath);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << iniPath.toStdString();
    f.write(bytes);
    return iniPath;
}

TEST(Services, CloseOnAFullDiskTellsTheClerkAndLeavesTheSettingsFileWhole)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    QByteArray before = "[DataBaseConfiguration]\r\nDataBase=galmo.fdb\r\n[Settings]\r\nStartRub=1\r\n";
    before += "[Reports]\r\nTplZasw=" + QByteArray(3000, 'z') + ".rtf\r\n"; // a file of a few kilobytes
    const QString iniPath = settingsFileIn("close_full", before);
    const QString folder = QFileInfo(iniPath).path();
    SessionState s;
    s.IniPath = iniPath;
    s.settings.DataBase = "galmo.fdb";
    // The file holds 1, so there is a real change to write back.
    s.settings.StartRub = 0;
    s.settings.SkladkaAlert = 45;
    FormPlacement placement;
    placement.Top = 5;
    int closed = 0;
    {
        // Room for less than the file: its write-back fails at the final flush.
        testsupport::FileSizeLimit full(2048);
        // The limit lasts for this block only. With the 3000-byte value the file is well over 2048
        // bytes, so writing it out whole cannot succeed.
        EXPECT_FALSE(FormCloseWork(s, placement, nullptr, QString(), [&] { ++closed; }));
    }
    EXPECT_EQ(closed, 1) << "the session is closed all the same";
    // EFBIG is the system's error for a write beyond the file size limit, and its text must be
    // passed on to the clerk.
    EXPECT_EQ(ui.lastMessage(), SettingsNotSavedText(iniPath, QString::fromLocal8Bit(std::strerror(EFBIG))));
    QFile after(iniPath);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before) << "every setting is still there for the next start";
    // Hidden files are listed too, so a temporary file left by the failed write would be noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"vostrin_bo.ini"});
}

TEST(Services, CloseOnAReadOnlySettingsFileTellsWhyInPolishNamingTheFileOnce)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    const QString iniPath = settingsFileIn("close_read_only", "[Settings]\r\nStartRub=1\r\n");
    QFile::setPermissions(iniPath, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    SessionState s;
    s.IniPath = iniPath;
    s.settings.StartRub = 0;
    FormPlacement placement;
    int closed = 0;
    EXPECT_FALSE(FormCloseWork(s, placement, nullptr, QString(), [&] { ++closed; }));
    EXPECT_EQ(closed, 1);
    // Compares the whole list of messages, so a second box or a repeated path would fail the test.
    EXPECT_EQ(ui.messageTexts(),
              QStringList{"Nie można zapisać ustawień programu w pliku " + iniPath + "!\nPlik jest tylko do odczytu."});
    // Gives the owner write permission back so that the file does not stay read-only in the
    // temporary folder.
    QFile::setPermissions(iniPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(Services, UpdateTickRunsTheSilentUpdateOnlyWithAutoUpdate)
{
    // Records the argument of each run, so the list shows both how often the update ran and
    // whether it was silent.
    struct Update : ProgramUpdate {
        QList<bool> runs;
        void RunProgramUpdate(bool silent) override { runs << silent; }
    } update;
    setProgramUpdate(&update);
    SessionState s;
    s.settings.AutoUpdate = 0;
    updateTimerTimer(s);
    EXPECT_TRUE(update.runs.isEmpty());
    s.settings.AutoUpdate = 1;
    updateTimerTimer(s);
    EXPECT_EQ(update.runs, QList<bool>{true});
    // The registered pointer refers to a local object, so it must be withdrawn before the test
    // ends.
    setProgramUpdate(nullptr);
}

TEST(LoginWindows, EnterLogsInEndEndsAndEveryShowStartsEmpty)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    SessionState s;
    TfmLogowanie login(s);
    login.show();
    login.Login->setText("jan");
    // Enter in either field tries to log in. Here the name is given and the password is empty;
    // below both are empty and the message is about the name, so the name is checked first.
    QTest::keyClick(login.Password, Qt::Key_Return);
    EXPECT_EQ(ui.lastMessage(), "Nie podano hasła!");
    login.Login->clear();
    QTest::keyClick(login.Login, Qt::Key_Return);
    EXPECT_EQ(ui.lastMessage(), "Nie podano nazwy użytkownika!");
    QTest::keyClick(&login, Qt::Key_Escape);
    EXPECT_TRUE(login.isVisible()) << "only a login or the end button closes it";

    // Cleared just before the click, so the request seen afterwards comes from the end button.
    Application::instance().clearTerminate();
    QTest::mouseClick(login.BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(login.isVisible());
    EXPECT_TRUE(Application::instance().terminateRequested()) << "the end also with nobody logged in";
    Application::instance().clearTerminate();
    QCoreApplication::removePostedEvents(nullptr);

    // The text is entered while the window is hidden, so the empty field after show() proves that
    // showing clears it.
    login.Login->setText("jan");
    login.show();
    EXPECT_TRUE(login.Login->text().isEmpty());
    EXPECT_EQ(login.windowTitle(), "Logowanie do systemu VOSTRIN");

    TfmZmianaHasla change(s);
    EXPECT_EQ(change.windowTitle(), "Zmiana hasła");
    change.OldPasswd->setText("a");
    change.NewPasswd1->setText("b");
    change.show();
    EXPECT_TRUE(change.OldPasswd->text().isEmpty());
    EXPECT_TRUE(change.NewPasswd1->text().isEmpty());
    // Showing the window has just emptied the fields filled above, so OK must refuse and leave the
    // window to be closed by the cancel button.
    QTest::mouseClick(change.bbOk, Qt::LeftButton);
    EXPECT_EQ(ui.lastMessage(), "Wypełnij wszystkie pola!");
    QTest::mouseClick(change.bbAnuluj, Qt::LeftButton);
    EXPECT_FALSE(change.isVisible());
}
