// The UI service: the scripted one records and answers without blocking; the wait cursor always
// ends, also nested and when the work throws; installing restores what was there.
#include "platform/ScriptedUiService.h"
#include "platform/UiService.h"
#include "tests/support/FakeOpener.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using platform::MessageKind;
using platform::ScriptedUiService;
using platform::ui;

TEST(ScriptedUiService, RecordsMessagesAndAnswersQuestionsFromItsQueue)
{
    // The display name is process-wide and stands in as the title of a question asked without one,
    // which is why the first question is later expected under "VOSTRIN".
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VOSTRIN"));
    ScriptedUiService scripted;
    // From here to the end of the scope ui() returns the scripted service, so the calls below go
    // through the same entry point as the program's own code.
    platform::ScopedUiService installed(scripted);

    ui().warning(QStringLiteral("Niepoprawna kwota wpłaty!"));
    ui().information(QStringLiteral("Nie poprawny nr PESEL!"), QStringLiteral("Ostrzeżenie"));
    // Answers are taken in the order queued: the first question gets true, the second false, and
    // the third finds the queue empty.
    scripted.queueAnswer(true);
    scripted.queueAnswer(false);
    EXPECT_TRUE(ui().askYesNo(QStringLiteral("Zakończyć pracę z programem?")));
    EXPECT_FALSE(ui().askYesNo(QStringLiteral("Usunąć bieżącą wpłatę?"), QStringLiteral("Potwierdzenie")));
    EXPECT_FALSE(ui().askYesNo(QStringLiteral("Trzecie?"))); // queue empty: the default, "no"
    // Changes what an empty queue answers, so the fourth question gets true with nothing queued
    // for it.
    scripted.setDefaultAnswer(true);
    EXPECT_TRUE(ui().askYesNo(QStringLiteral("Czwarte?")));
    ui().beep();

    ASSERT_EQ(scripted.messages().size(), 2u);
    EXPECT_EQ(scripted.messages()[0].kind, MessageKind::Warning);
    EXPECT_EQ(scripted.messages()[1].title, QStringLiteral("Ostrzeżenie"));
    EXPECT_EQ(scripted.lastMessage(), QStringLiteral("Nie poprawny nr PESEL!"));
    EXPECT_EQ(scripted.questionTexts(),
              (QStringList{QStringLiteral("Zakończyć pracę z programem?"), QStringLiteral("Usunąć bieżącą wpłatę?"),
                           QStringLiteral("Trzecie?"), QStringLiteral("Czwarte?")}));
    EXPECT_EQ(scripted.questions()[0].title, QStringLiteral("VOSTRIN")); // the application title
    EXPECT_EQ(scripted.questions()[1].title, QStringLiteral("Potwierdzenie"));
    EXPECT_EQ(scripted.beeps(), 1);
}

// Scripts and plain results are used up in the order queued, one for each execDialog call: the
// first call runs the script, the second takes the prepared Accepted, the third finds nothing
// left.
TEST(ScriptedUiService, RunsDialogScriptsOnTheShownDialog)
{
    ScriptedUiService scripted;
    platform::ScopedUiService installed(scripted);

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("fmWplAdd"));
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("edKwota"));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("bbOk"));
    // The script presses the button instead of naming a result, so this connection is what turns
    // its click into Accepted.
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    // Written by the script through a reference, and the script runs only inside execDialog, so
    // the variable has to outlive that call.
    bool shownDuringScript = false;
    scripted.queueDialogScript([&](QDialog& d) {
        shownDuringScript = d.isVisible();
        d.findChild<QLineEdit*>(QStringLiteral("edKwota"))->setText(QStringLiteral("12,50"));
        d.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        // click() runs accept() before it returns, so the result read here is already Accepted.
        return d.result();
    });
    scripted.queueDialogResult(QDialog::Accepted);

    EXPECT_EQ(ui().execDialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(shownDuringScript);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("12,50"));
    EXPECT_EQ(ui().execDialog(dialog), QDialog::Accepted); // a prepared result closes it
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ui().execDialog(dialog), QDialog::Rejected); // nothing prepared: rejected, as by Esc
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The object name is recorded for every call, however the dialog ended: three calls give the
    // same name three times.
    EXPECT_EQ(scripted.dialogs(), QStringList(3, QStringLiteral("fmWplAdd")));
}

TEST(ScriptedUiService, RecordsOpenedFilesAndAddresses)
{
    ScriptedUiService scripted;
    platform::ScopedUiService installed(scripted);
    EXPECT_TRUE(ui().openFile(QStringLiteral("/tmp/raport out.rtf")));
    EXPECT_TRUE(ui().openUrl(QUrl(QStringLiteral("mailto:biuro@izba.pl"))));
    EXPECT_TRUE(scripted.messageTexts().isEmpty());
    // An address nothing could be started for is told with the address and the cause.
    scripted.setOpenUrlResult(false);
    EXPECT_FALSE(ui().openUrl(QUrl(QStringLiteral("https://izba.pl/"))));
    // The whole list is compared, so this also proves that the two successful openings before it
    // told nothing.
    EXPECT_EQ(scripted.messageTexts(),
              QStringList({QStringLiteral("Nie można otworzyć: https://izba.pl/\n"
                                          "Brak programu, który otwiera ten rodzaj plików lub adresów.")}));
    // The refused address is recorded too: one file and two addresses make three entries.
    ASSERT_EQ(scripted.openedUrls().size(), 3u);
    // A file is kept as a file URL, so the path has to come back through toLocalFile(), its space
    // intact.
    EXPECT_EQ(scripted.openedUrls()[0].toLocalFile(), QStringLiteral("/tmp/raport out.rtf"));
    EXPECT_EQ(scripted.openedUrls()[1].scheme(), QStringLiteral("mailto"));
}

namespace {

struct OpenerCase {
    const char* name;
    int exitStatus;   // of the fake opener, for a file that exists
    bool fileExists;
    const char* told; // the cause the clerk reads under the path; empty: nothing told
};

// GoogleTest finds this overload by the argument's type and prints the row's name in a failure,
// not the raw bytes of the struct.
void PrintTo(const OpenerCase& c, std::ostream* os)
{
    *os << c.name;
}

class DesktopOpenerTest : public ::testing::TestWithParam<OpenerCase> {};

} // namespace

TEST_P(DesktopOpenerTest, GetsTheAbsolutePathAndAFailureIsToldOnceWithThePath)
{
    // The file is named relative to the working folder; the opener works in another one.
    const OpenerCase& c = GetParam();
    testsupport::FakeOpener opener;
    // Set before openFile, because the opener is started inside that call.
    opener.setExitStatus(c.exitStatus);
    QTemporaryDir folder;
    // The working folder belongs to the whole process, so it is remembered here and put back right
    // after the call under test.
    const QString working = QDir::currentPath();
    QDir::setCurrent(folder.path());
    if (c.fileExists) {
        QFile page(QStringLiteral("pomoc ł.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    ScriptedUiService scripted;
    // The scripted service now really starts the opener, here the fake one, while messages are
    // still recorded and not shown.
    scripted.setOpensThroughDesktop(true);
    platform::ScopedUiService installed(scripted);
    const QString path = QDir(folder.path()).absoluteFilePath(QStringLiteral("pomoc ł.html"));
    const bool started = ui().openFile(QStringLiteral("pomoc ł.html"));
    // Put back ahead of the assertions below: a failing ASSERT returns at once and would leave
    // later tests in a folder that is being deleted.
    QDir::setCurrent(working);
    // True in every row, the missing file included: the return value tells that the opener was
    // started, and how it ended comes later as a message.
    EXPECT_TRUE(started);
    ASSERT_TRUE(opener.waitForOpened(1));
    EXPECT_EQ(opener.arguments(), QStringList({path}));
    // An empty cause has the terminating zero as its first character, which gives an empty list;
    // any other cause gives exactly one message of path, line break and cause.
    const QStringList told = c.told[0] ? QStringList({QStringLiteral("Nie można otworzyć: ") + path + u'\n' + QString::fromUtf8(c.told)})
                                       : QStringList();
    // The failure is told after openFile has returned, so the test waits for the expected number
    // of messages before it compares them.
    EXPECT_TRUE(testsupport::FakeOpener::waitUntil([&] { return scripted.messageTexts().size() >= told.size(); }));
    EXPECT_EQ(scripted.messageTexts(), told);
}

// Statuses 3 and 5 have causes of their own, while 4 and 1 share the general one. In the last row
// the file is missing, so its cause is expected although the status set is 0. The names become
// part of the test names, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Desktop, DesktopOpenerTest,
    ::testing::Values(OpenerCase{"Opens", 0, true, ""},
                      OpenerCase{"NoProgramForIt", 3, true, "Brak programu, który otwiera ten rodzaj plików lub adresów."},
                      OpenerCase{"TheProgramFailed", 4, true, "Program otwierający zakończył się błędem."},
                      OpenerCase{"NoAccess", 5, true, "Brak dostępu do pliku."},
                      OpenerCase{"OpenerMisused", 1, true, "Program otwierający zakończył się błędem."},
                      OpenerCase{"NoSuchFile", 0, false, "Nie znaleziono pliku."}),
    [](const ::testing::TestParamInfo<OpenerCase>& info) { return std::string(info.param.name); });

TEST(DesktopOpener, AnOpenerThatGivesUpLateIsNotWaitedForAndToldOnceWhenItEnds)
{
    // xdg-open on a loaded machine may take several seconds to find no program for a page: the
    // program goes on at once, and the failure is told when the opener ends, once.
    testsupport::FakeOpener opener;
    // The sleep is in whole seconds and the division rounds down, so the 2 added keeps it more
    // than a second beyond the watch: a watch of 4500 ms would give 4 + 2 = 6 s.
    opener.setSleepBeforeExit(platform::OpenerWatchMs / 1000 + 2);
    opener.setExitStatus(3);
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("pomoc.html"));
    // The page has to exist, or the cause told would be the missing file and not the opener's
    // status 3.
    QFile(page).open(QIODevice::WriteOnly);
    ScriptedUiService scripted;
    scripted.setOpensThroughDesktop(true);
    platform::ScopedUiService installed(scripted);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(ui().openFile(page));
    EXPECT_LT(clock.elapsed(), 2500) << "the program waited for the opener";
    ASSERT_TRUE(opener.waitForOpened(1));
    // The opener has noted its argument but is still asleep, so nothing may have been told yet.
    EXPECT_TRUE(scripted.messageTexts().isEmpty());
    const QString told = QStringLiteral("Nie można otworzyć: ") + page
                         + QStringLiteral("\nBrak programu, który otwiera ten rodzaj plików lub adresów.");
    // The sleep ends at most 2 s after the watch would, which leaves about 6 s for a slow machine.
    EXPECT_TRUE(testsupport::FakeOpener::waitUntil([&] { return !scripted.messageTexts().isEmpty(); },
                                                    platform::OpenerWatchMs + 8000));
    EXPECT_GT(clock.elapsed(), platform::OpenerWatchMs);
    // The result is ignored on purpose: running out of time is the good outcome. The half second
    // gives a second message the chance to arrive, and the comparison below would then show it.
    testsupport::FakeOpener::waitUntil([&] { return scripted.messageTexts().size() > 1; }, 500);
    EXPECT_EQ(scripted.messageTexts(), QStringList{told});
}

namespace {

// Where a page leads a browser that opens it: its refresh's address, or nothing.
QString forwardedAddress(const QString& page)
{
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString html = QString::fromUtf8(file.readAll());
    // The capture stops at the first double quote, so a quote left bare in the address would cut
    // it short and fail the caller's comparison.
    const QRegularExpressionMatch refresh
        = QRegularExpression(QStringLiteral("http-equiv=\"refresh\" content=\"0; url=([^\"]*)\"")).match(html);
    if (!refresh.hasMatch())
        return QString();
    // The attribute as the browser reads it.
    QString address = refresh.captured(1);
    // Undoes the one HTML escape the test's address needs: "R&amp;D" becomes "R&D". Percent
    // escapes stay for QUrl to read.
    address.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return address;
}

} // namespace

TEST(DesktopOpener, APlaceInALocalDocumentReachesTheBrowser)
{
    // The opener takes a local file by its path and would drop "#kontekst-400": it gets a page that
    // leads the browser to the document at that place, for a document in any folder.
    testsupport::FakeOpener opener;
    QTemporaryDir folder;
    // The quote, the ampersand, the spaces and the Polish letters each need care in a URL or in an
    // HTML attribute, so a missed escape shows up in the address read back.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Pomoc \"R&D\" łódź")));
    const QString document = folder.filePath(QStringLiteral("Pomoc \"R&D\" łódź/vostrin_bo.html"));
    {
        QFile page(document);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    ScriptedUiService scripted;
    scripted.setOpensThroughDesktop(true);
    platform::ScopedUiService installed(scripted);
    QUrl wanted = QUrl::fromLocalFile(document);
    wanted.setFragment(QStringLiteral("kontekst-400"));
    EXPECT_TRUE(ui().openUrl(wanted));
    // The same place once more: the page is written anew, not refused.
    EXPECT_TRUE(ui().openUrl(wanted));
    ASSERT_TRUE(opener.waitForOpened(2));
    const QStringList got = opener.arguments();
    ASSERT_EQ(got.size(), 2);
    // Both calls ask for the same place and get the same page path, so the second one had to write
    // over an existing page.
    EXPECT_EQ(got[0], got[1]);
    EXPECT_NE(got[0], document);
    EXPECT_TRUE(got[0].endsWith(QStringLiteral(".html"))) << got[0].toStdString();
    // Strict parsing turns a badly escaped address into an invalid URL, where the default tolerant
    // mode would repair it and hide the mistake.
    const QUrl reached(forwardedAddress(got[0]), QUrl::StrictMode);
    EXPECT_EQ(reached, wanted) << reached.toString().toStdString();
    EXPECT_EQ(reached.toLocalFile(), document);
    EXPECT_EQ(reached.fragment(), QStringLiteral("kontekst-400"));
    EXPECT_TRUE(scripted.messageTexts().isEmpty()) << scripted.messageTexts().join(u'\n').toStdString();

    // A document that is not there goes by its path, and the opener's answer is told.
    const QString missing = folder.filePath(QStringLiteral("brak.html"));
    QUrl gone = QUrl::fromLocalFile(missing);
    gone.setFragment(QStringLiteral("kontekst-400"));
    EXPECT_TRUE(ui().openUrl(gone));
    ASSERT_TRUE(opener.waitForOpened(3));
    // This third call hands over the document's own path with no page in between and the fragment
    // dropped. value() gives an empty string if the entry is absent, so the check fails without
    // stopping the program.
    EXPECT_EQ(opener.arguments().value(2), missing);
    EXPECT_TRUE(testsupport::FakeOpener::waitUntil([&] { return !scripted.messageTexts().isEmpty(); }));
    EXPECT_EQ(scripted.messageTexts(),
              QStringList{QStringLiteral("Nie można otworzyć: ") + missing + QStringLiteral("\nNie znaleziono pliku.")});
}

TEST(UiService, InstallingRestoresThePreviousService)
{
    platform::UiService* before = &ui();
    // Declared outside the blocks so that both services outlive the guards that install them.
    ScriptedUiService outer, inner;
    {
        platform::ScopedUiService a(outer);
        EXPECT_EQ(&ui(), &outer);
        {
            platform::ScopedUiService b(inner);
            EXPECT_EQ(&ui(), &inner);
        }
        EXPECT_EQ(&ui(), &outer);
    }
    // Compared by address with the service found at the start, so the test holds whether or not
    // something was installed before it.
    EXPECT_EQ(&ui(), before);
    // With nothing installed a built-in scripted service answers without blocking.
    EXPECT_FALSE(ui().askYesNo(QStringLiteral("?")));
}

TEST(WaitCursor, NestsAndEndsAlsoWhenTheWorkThrows)
{
    ScriptedUiService scripted;
    platform::ScopedUiService installed(scripted);
    try {
        platform::WaitCursor outer;
        {
            platform::WaitCursor inner;
            EXPECT_EQ(scripted.waitCursorDepth(), 2);
        }
        EXPECT_EQ(scripted.waitCursorDepth(), 1);
        // Brings the depth back to 2, so the exception has two live guards to unwind, not just
        // one.
        platform::WaitCursor again;
        throw std::runtime_error("database failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(scripted.waitCursorDepth(), 0);
    // The count is of guards ever begun (outer, inner, again) and does not fall when they end,
    // unlike the depth.
    EXPECT_EQ(scripted.waitCursorCount(), 3);
}

TEST(WaitCursor, TheProgramsCursorEndsWithTheLastGuard)
{
    platform::QtUiService real;
    platform::ScopedUiService installed(real);
    // An override cursor left over from earlier would make the checks below meaningless, so the
    // test stops here if there is one.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        platform::WaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            platform::WaitCursor inner;
        }
        // The inner guard has ended, but the outer one still holds the wait cursor.
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

// Acts on the next message box the program's service shows, from inside its modal loop.
void onNextMessageBox(std::function<void(QMessageBox&)> action)
{
    // Call this before the code that shows the box: that code blocks until the box closes, and the
    // ticks arrive through the box's own event loop. What the action captures by reference has to
    // live until then.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // The cast gives null when no modal widget is up or when it is not a message box; the
        // timer then simply tries again 10 ms later.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            // The timer is in the middle of its own signal here, so it is deleted later from the
            // event loop and not on the spot.
            timer->deleteLater();
            action(*box);
        }
    });
    timer->start();
}

} // namespace

TEST(QtUiService, AsksInPolishUnderTheApplicationTitle)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VOSTRIN"));
    platform::QtUiService real;
    struct Case {
        const char* button;
        bool answer;
    };
    for (const Case& c : {Case{"Tak", true}, Case{"Nie", false}}) {
        QString title;
        QStringList buttons;
        onNextMessageBox([&](QMessageBox& box) {
            title = box.windowTitle();
            for (QAbstractButton* b : box.buttons())
                buttons.append(b->text());
            // A second loop, so that every button's text is noted before a click closes the box.
            for (QAbstractButton* b : box.buttons()) {
                if (b->text() == QLatin1String(c.button))
                    b->click();
            }
        });
        EXPECT_EQ(real.askYesNo(QStringLiteral("Zakończyć pracę z programem?")), c.answer);
        EXPECT_EQ(title, QStringLiteral("VOSTRIN"));
        // The order of the buttons depends on the platform's style, so they are sorted before the
        // comparison.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("Nie"), QStringLiteral("Tak")}));
    }

    QString shown;
    // Starts as a shape the test does not expect, so the arrow can only have come from the
    // handler.
    Qt::CursorShape cursorOverBox = Qt::BlankCursor;
    onNextMessageBox([&](QMessageBox& box) {
        shown = box.windowTitle() + u'|' + box.text();
        cursorOverBox = QApplication::overrideCursor()->shape();
        box.accept();
    });
    {
        platform::ScopedUiService installed(real);
        // The guard reaches its cursor through the installed service, so it is declared after the
        // installation and ends before it.
        platform::WaitCursor busy; // a message during long work still shows the arrow
        ui().error(QStringLiteral("Błąd odczytu bazy danych!"), QStringLiteral("Błąd"));
        // The arrow lasted only as long as the box; the guard is still alive, so the wait cursor
        // is back.
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(shown, QStringLiteral("Błąd|Błąd odczytu bazy danych!"));
    EXPECT_EQ(cursorOverBox, Qt::ArrowCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtUiService, AMessageBelongsToTheWindowInFrontNeverToASplash)
{
    platform::QtUiService real;
    // Shown first and left visible throughout, so it is there as a wrong choice of parent in both
    // cases.
    QWidget splash(nullptr, Qt::SplashScreen);
    splash.show();
    QMainWindow main;
    main.show();
    QDialog dialog(&main);
    struct Case {
        const char* name;
        bool dialogOpen;
        QWidget* expected;
    };
    for (const Case& c : {Case{"main window", false, &main}, Case{"modal dialog", true, &dialog}}) {
        if (c.dialogOpen) {
            dialog.setModal(true);
            dialog.show();
        }
        // A marker no real widget has as its address, and never dereferenced: if the handler did
        // not run, the comparison fails instead of passing on a leftover value.
        QWidget* parent = reinterpret_cast<QWidget*>(1);
        onNextMessageBox([&](QMessageBox& box) {
            parent = box.parentWidget();
            box.accept();
        });
        real.information(QStringLiteral("Zalogowałeś/zalogowałaś się jako administrator bazy danych"));
        EXPECT_EQ(parent, c.expected) << c.name;
        dialog.hide();
    }
}
