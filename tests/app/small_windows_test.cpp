// The small windows of the application core driven offscreen through their controls: the progress
// window, the about window, the task and colour settings and the foreign-character window; and the
// colour conversions and threshold checks under them.
#include "app/ClickPanel.h"
#include "app/Colours.h"
#include "app/Settings.h"
#include "app/TaskThresholds.h"
#include "app/TfmAbout.h"
#include "app/TfmCharInput.h"
#include "app/TfmGuage.h"
#include "app/TfmUstawieniaKolorow.h"
#include "app/TfmUstawieniaZadan.h"
#include "platform/IniFile.h"
#include "platform/ScriptedUiService.h"
#include "tests/support/TestSupport.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace app;

namespace {

// Reads from an ini path that no test here writes, so the tests start from the program's defaults.
// Later checks lean on them: the fee box must come out as 30, 20 and 10. The result is returned by
// value, so a test can change its copy freely.
ConstIni defaultSettings()
{
    const platform::IniFile ini(testsupport::tempDir() + QStringLiteral("/none.ini"));
    ConstIni settings;
    settings.LoadSettings(ini, testsupport::tempDir());
    return settings;
}

// ASSERT_NE needs a void function and returns from this helper alone. After a null widget the test
// is marked failed, but the caller goes on with its next line.
void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Searches all descendants for both the object name and the type, and gives null when either does
// not match. Asking for a base type such as QWidget also finds a subclass with that name.
template <typename T>
T* child(QWidget& window, const char* name)
{
    return window.findChild<T*>(QLatin1String(name));
}

} // namespace

TEST(Colours, ConvertWindowsValuesBothWays)
{
    struct Case {
        WinColour win;
        QColor colour;
    };
    // Red sits in the lowest byte and blue in the third, the reverse of the usual RGB notation. So
    // 0x00A4FFD8 splits into blue A4, green FF and red D8, a row with three different bytes that
    // would expose a swapped pair.
    const Case cases[] = {
        {0x000000FF, QColor(255, 0, 0)},
        {0x0000FF00, QColor(0, 255, 0)},
        {0x00FF0000, QColor(0, 0, 255)},
        {0x00A4FFD8, QColor(0xD8, 0xFF, 0xA4)},
        {0x00000000, QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colourFromWin(c.win), c.colour) << c.win;
        EXPECT_EQ(winFromColour(c.colour), c.win) << c.win;
    }
    // Alpha and colour model do not leak into the stored value.
    EXPECT_EQ(winFromColour(QColor::fromHsv(0, 255, 255, 10)), 0x000000FF);
}

TEST(Colours, SystemColoursComeFromThePalette)
{
    // The expected colours are taken from the running palette and not written as constants, so the
    // test holds under whatever theme the platform supplies.
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(colourFromWin(WindowSystemColour), palette.color(QPalette::Base));
    EXPECT_EQ(colourFromWin(static_cast<WinColour>(0xFF00000Du)), palette.color(QPalette::Highlight));
    EXPECT_EQ(colourFromWin(static_cast<WinColour>(0xFF000063u)), palette.color(QPalette::Window));
}

// Pins the order of the checks: yellow against alarm, red against yellow, then the alarm against
// 0, with the whole fee box before the insurance box. An empty return value means stored;
// otherwise it is the message and the settings keep their old values.
TEST(TaskThresholds, ChecksInOrderAndStoresOnlyWhenBothBoxesPass)
{
    struct Case {
        AlarmThresholds fees, insurance;
        QString expected; // beginning of the message; empty: stored
    };
    const AlarmThresholds good{30, 20, 10};
    // The comparisons are strict. In {30, 30, 10} yellow equals the alarm and is refused, and in
    // {30, 20, 20} red equals yellow. In the last row {1, 0, -1} passes: the numbers fall and the
    // alarm is above 0, so a negative red is accepted.
    const Case cases[] = {
        {good, good, {}},
        {{30, 30, 10}, good, QStringLiteral("Składki: Liczba dni zgłoszenia ŻÓŁTEGO")},
        {{30, 20, 20}, good, QStringLiteral("Składki: Liczba dni zgłoszenia CZERWONEGO")},
        // An alarm of 0 fails at the first check: yellow cannot lie below it.
        {{0, 0, 0}, good, QStringLiteral("Składki: Liczba dni zgłoszenia ŻÓŁTEGO")},
        {good, {30, 40, 10}, QStringLiteral("Ubezpieczenia: Liczba dni zgłoszenia ŻÓŁTEGO")},
        {good, {5, 3, 3}, QStringLiteral("Ubezpieczenia: Liczba dni zgłoszenia CZERWONEGO")},
        // The insurance box is checked only when the fee box passes.
        {{30, 30, 10}, {30, 40, 10}, QStringLiteral("Składki:")},
        {{2, 1, 0}, {1, 0, -1}, {}},
    };
    for (const Case& c : cases) {
        // Settings are made anew for each row. A row that stores its values would otherwise change
        // the 30 and 20 that the refused rows expect to find untouched.
        ConstIni settings = defaultSettings();
        const QString failure = storeTaskThresholds(settings, c.fees, c.insurance);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            EXPECT_EQ(settings.SkladkaAlertYellow, c.fees.yellow);
            EXPECT_EQ(settings.UbezpAlertRed, c.insurance.red);
        } else {
            // Only the beginning, which names the box and the colour, and the closing exclamation
            // mark are compared; the wording between them is left open.
            EXPECT_TRUE(failure.startsWith(c.expected)) << failure.toStdString();
            EXPECT_TRUE(failure.endsWith(QLatin1Char('!')));
            EXPECT_EQ(settings.SkladkaAlert, 30);
            EXPECT_EQ(settings.SkladkaAlertYellow, 20);
            EXPECT_EQ(settings.UbezpAlertYellow, 20);
        }
    }
    // The one way to reach the alarm message is with numbers that fall correctly: -1, -2, -3 pass
    // both order checks and then fail because -1 is not above 0.
    EXPECT_EQ(checkAlarmThresholds({-1, -2, -3}, QStringLiteral("Składki:")),
              QStringLiteral("Składki: Liczba dni zgłoszenia alarmu musi być większa od 0!"));
}

TEST(TfmUstawieniaZadan, ShowsThresholdsRefusesBadOnesAndRequeriesOnceOnOk)
{
    platform::ScriptedUiService ui;
    // Declared after the service it refers to, so it is destroyed first and does not outlast it.
    platform::ScopedUiService scope(ui);
    ConstIni settings = defaultSettings();
    // Set before the window is built, so the 45 read back in the script shows that the window
    // takes its values from this object.
    settings.UbezpAlert = 45;
    int requeries = 0;
    TfmUstawieniaZadan window(settings, [&] { ++requeries; });

    // The script runs inside execDialog below and its return value becomes the dialog's result. It
    // captures locals by reference, so they must live until that call returns.
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_EQ(child<QSpinBox>(d, "UbezpAlert")->value(), 45);
        EXPECT_EQ(child<QSpinBox>(d, "SkladkaAlertRed")->value(), 10);
        EXPECT_EQ(child<QSpinBox>(d, "SkladkaAlert")->maximum(), 100);
        // 30 equals the fee alarm, and yellow must lie strictly below it, so OK has to refuse.
        child<QSpinBox>(d, "SkladkaAlertYellow")->setValue(30);
        click(child<QPushButton>(d, "bbOk"));
        EXPECT_TRUE(d.isVisible()); // refused, still open
        EXPECT_EQ(ui.messageTexts().size(), 1);
        EXPECT_TRUE(ui.lastMessage().startsWith(QStringLiteral("Składki:")));
        // Now both boxes pass: 30, 25, 10 for the fees, and an insurance red of 5 below its yellow
        // of 20.
        child<QSpinBox>(d, "SkladkaAlertYellow")->setValue(25);
        child<QSpinBox>(d, "UbezpAlertRed")->setValue(5);
        click(child<QPushButton>(d, "bbOk"));
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    EXPECT_EQ(ui.execDialog(window), QDialog::Accepted);
    EXPECT_EQ(requeries, 1);
    EXPECT_EQ(settings.SkladkaAlertYellow, 25);
    EXPECT_EQ(settings.UbezpAlertRed, 5);

    // "Anuluj" changes nothing and re-queries nothing.
    ui.queueDialogScript([&](QDialog& d) {
        child<QSpinBox>(d, "SkladkaAlert")->setValue(99);
        click(child<QPushButton>(d, "BitBtn2"));
        return d.result();
    });
    // The same window is run a second time. The 99 typed into it must not reach the settings, and
    // the counter must stay at 1 from the first run.
    EXPECT_EQ(ui.execDialog(window), QDialog::Rejected);
    EXPECT_EQ(settings.SkladkaAlert, 30);
    EXPECT_EQ(requeries, 1);
}

TEST(TfmUstawieniaKolorow, ChosenColoursGoToSettingsAtOnceAndShowAgain)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope(ui);
    ConstIni settings = defaultSettings();
    settings.StateColours[5] = WindowSystemColour; // a system colour must survive a cancelled choice
    int repaints = 0;
    // Held by pointer so that a second window can take its place later in the test.
    auto window = std::make_unique<TfmUstawieniaKolorow>(settings, [&] { ++repaints; });

    ui.queueDialogScript([&](QDialog& d) {
        // isVisibleTo asks whether the widget would show if the dialog did, so the answer does not
        // depend on the dialog being on the screen.
        EXPECT_FALSE(child<QWidget>(d, "p12")->isVisibleTo(&d));
        EXPECT_FALSE(child<QLabel>(d, "Label12")->isVisibleTo(&d));
        EXPECT_EQ(child<ClickPanel>(d, "p1")->palette().color(QPalette::Window), colourFromWin(WindowSystemColour));

        click(child<ClickPanel>(d, "p1"));
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Zmiana koloru stanu 'czynnego' jest niemożliwa!"));
        // The one dialog recorded is the settings window itself, whose script is running now.
        EXPECT_EQ(ui.dialogs().size(), 1); // no colour dialog for the active state

        // Queued from inside the running script, just before the click, because that click opens
        // the nested colour dialog which consumes it. The stored 0x008080 has 80 in its red and
        // green bytes and 00 in blue, hence the expected starting colour.
        ui.queueDialogScript([](QDialog& cd) {
            EXPECT_EQ(static_cast<QColorDialog&>(cd).currentColor(), QColor(0x80, 0x80, 0x00)); // 0x008080
            static_cast<QColorDialog&>(cd).setCurrentColor(QColor(10, 20, 30));
            return int(QDialog::Accepted);
        });
        click(child<ClickPanel>(d, "p13"));
        EXPECT_EQ(settings.StateColours[13], winFromColour(QColor(10, 20, 30)));
        EXPECT_EQ(child<ClickPanel>(d, "p13")->palette().color(QPalette::Window), QColor(10, 20, 30));

        // A colour is picked before the dialog is rejected, so the check below proves that a
        // cancelled pick is dropped and the stored system value is not replaced by a plain RGB
        // one.
        ui.queueDialogScript([](QDialog& cd) {
            static_cast<QColorDialog&>(cd).setCurrentColor(QColor(1, 2, 3));
            return int(QDialog::Rejected);
        });
        click(child<ClickPanel>(d, "p5"));
        EXPECT_EQ(settings.StateColours[5], WindowSystemColour);
        return int(QDialog::Rejected); // closed without OK: the colour stays chosen
    });
    ui.execDialog(*window);
    // Choosing a colour writes to the settings but does not call the callback; that waits for OK.
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(settings.StateColours[13], winFromColour(QColor(10, 20, 30)));

    // A new showing, also of a new window, shows the colours as they are now; OK repaints the grid.
    settings.StateColours[14] = 0x00112233;
    window = std::make_unique<TfmUstawieniaKolorow>(settings, [&] { ++repaints; });
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_EQ(child<ClickPanel>(d, "p13")->palette().color(QPalette::Window), QColor(10, 20, 30));
        EXPECT_EQ(child<ClickPanel>(d, "p14")->palette().color(QPalette::Window), QColor(0x33, 0x22, 0x11));
        click(child<QPushButton>(d, "BitBtn1"));
        return d.result();
    });
    EXPECT_EQ(ui.execDialog(*window), QDialog::Accepted);
    EXPECT_EQ(repaints, 1);
}

TEST(TfmCharInput, ChosenLetterIsHighlightedAndAppendedAtTheEnd)
{
    TfmCharInput window;
    const auto& panels = window.Panels();
    // An assertion, not an expectation, because the lines below index up to 39. Names count from 1
    // and indexes from 0, so Panel12 is panels[11].
    ASSERT_EQ(panels.size(), 40);
    EXPECT_EQ(panels[0]->objectName(), QStringLiteral("Panel1"));
    EXPECT_EQ(panels[9]->text(), QStringLiteral("Á"));
    EXPECT_EQ(panels[37]->text(), QStringLiteral("Ž"));
    for (int empty : {7, 38, 39}) {
        EXPECT_FALSE(panels[empty]->isEnabled()) << empty;
        EXPECT_TRUE(panels[empty]->text().isEmpty());
    }
    window.show();

    QLineEdit edit;
    edit.setText(QStringLiteral("Dvořá"));
    // The cursor is put after the first letter so that an insertion at the cursor would give a
    // different text from one at the end.
    edit.setCursorPosition(1);
    // Nothing chosen yet: nothing happens.
    window.SetTargetControl(&edit, TfmCharInput::EditTarget);
    click(window.bbInsert);
    EXPECT_EQ(edit.text(), QStringLiteral("Dvořá"));

    click(child<ClickPanel>(window, "Panel12")); // Č
    click(child<ClickPanel>(window, "Panel37")); // ž
    // Two letters were clicked, so this also checks that the first lost its highlight: one panel
    // is bold at 10 points and all the others are plain at 8.
    for (ClickPanel* p : panels) {
        const bool chosen = p == window.ChosenPanel();
        EXPECT_EQ(p->font().bold(), chosen) << p->objectName().toStdString();
        EXPECT_EQ(p->font().pointSize(), chosen ? 10 : 8);
    }
    EXPECT_EQ(window.ChosenPanel()->text(), QStringLiteral("ž"));

    // Inserting does not clear the choice, so two clicks add the letter twice and leave the cursor
    // behind the last one.
    click(window.bbInsert);
    click(window.bbInsert);
    EXPECT_EQ(edit.text(), QStringLiteral("Dvořážž"));
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());
    EXPECT_TRUE(window.isVisible()); // stays open for more letters

    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(QStringLiteral("Brn"));
    window.SetTargetControl(&combo, TfmCharInput::ComboTarget);
    click(child<ClickPanel>(window, "Panel36")); // Ý
    click(window.bbInsert);
    EXPECT_EQ(combo.currentText(), QStringLiteral("BrnÝ"));

    // A kind other than 1 or 2, or a control that is gone, receives nothing and breaks nothing.
    window.SetTargetControl(&edit, 3);
    click(window.bbInsert);
    EXPECT_EQ(edit.text(), QStringLiteral("Dvořážž"));
    {
        // The inner block destroys this control while the window still has it as its target; the
        // click after the block must cope with that.
        QLineEdit gone;
        window.SetTargetControl(&gone, TfmCharInput::EditTarget);
    }
    click(window.bbInsert);

    // Escape closes; the chosen letter stays for the next showing.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_EQ(window.ChosenPanel()->text(), QStringLiteral("Ý"));
    EXPECT_TRUE(window.ChosenPanel()->font().bold());
    click(window.bbCancel);
    EXPECT_FALSE(window.isVisible());
}

TEST(TfmAbout, ShowsVersionAndOffice)
{
    const QString folder = testsupport::tempDir();
    // Const reads these item lists when it is built, and a missing one ends in an exception.
    // Opening for writing creates them empty, and each file is closed again at the end of its
    // pass.
    for (const QString& name : {TownListFileName, StreetPrefixListFileName, PaymentAccountListFileName}) {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const Const constants(folder);
    ConstIni settings = defaultSettings();
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope(ui);
    // The labels are reachable only while the script runs, so their texts are copied out here and
    // compared after Execute returns.
    QString office, version;
    ui.setDefaultDialogResult(QDialog::Accepted);
    for (const char* type : {"BO", "BK"}) {
        settings.AppType = QLatin1String(type);
        ui.queueDialogScript([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("O programie"));
            EXPECT_EQ(child<QLabel>(d, "Version")->text(), QStringLiteral("VOSTRIN"));
            office = child<QLabel>(d, "Label3")->text();
            version = child<QLabel>(d, "laVersion")->text();
            click(child<QPushButton>(d, "BitBtn1"));
            return d.result();
        });
        TfmAbout::Execute(constants, settings);
        EXPECT_EQ(version, QStringLiteral("Wersja: 2.100"));
        // The exact text "BK" selects the national office, and "BO" gives the regional one.
        EXPECT_EQ(office, settings.AppType == QLatin1String("BK") ? QStringLiteral("Biuro Krajowe")
                                                                 : QStringLiteral("Biuro Okręgowe"));
    }
}

TEST(TfmGuage, StepsKeepTheInterfaceAliveAndACancellableJobCanBeStopped)
{
    QWidget mainWindow;
    mainWindow.show();
    TfmGuage guage(&mainWindow);
    EXPECT_EQ(guage.windowTitle(), QStringLiteral("VOSTRIN"));
    EXPECT_EQ(guage.laInfo->text(), QStringLiteral("Przetwarzanie danych\r\nProszę czekać ..."));
    EXPECT_TRUE(guage.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(guage.windowFlags() & Qt::WindowCloseButtonHint);

    // A job that cannot stop has no button, and Escape neither stops it nor closes the window.
    guage.Start(QStringLiteral("Zamykanie bazy danych \nProszę czekać..."), -1);
    EXPECT_TRUE(guage.isVisible());
    EXPECT_FALSE(guage.ProgressBar->isVisible());
    EXPECT_FALSE(guage.bbCancel->isVisible());
    QTest::keyClick(&guage, Qt::Key_Escape);
    EXPECT_TRUE(guage.isVisible());
    EXPECT_FALSE(guage.Cancelled());
    guage.Finish();
    EXPECT_FALSE(guage.isVisible());
    EXPECT_TRUE(guage.ProgressBar->isVisibleTo(&guage)); // the bar is back for the next caller

    // A cancellable job: the click arrives while the job steps, the job sees the flag and ends.
    const int records = 1000;
    int done = 0;
    {
        // The guard starts the window here and finishes it at the end of the block, so the checks
        // after the block see it closed.
        TfmGuage::Run run(guage, QStringLiteral("Eksport"), records, true);
        EXPECT_TRUE(guage.bbCancel->isVisible());
        EXPECT_EQ(guage.ProgressBar->maximum(), records);
        EXPECT_EQ(guage.ProgressBar->value(), 0);
        // A zero timer fires when events are next processed. Nothing but Step() can do that inside
        // the loop, so the click arrives only if Step() lets events through.
        QTimer::singleShot(0, guage.bbCancel, [&] { click(guage.bbCancel); });
        for (int i = 0; i < records && !guage.Cancelled(); ++i) {
            QThread::msleep(1);
            // Counted before the step, so that the number of finished records and the bar's value
            // agree even when the cancel arrives during that very step.
            ++done;
            guage.Step();
        }
        EXPECT_TRUE(guage.Cancelled());
        EXPECT_EQ(guage.ProgressBar->value(), done);
    }
    EXPECT_LT(done, records);
    EXPECT_FALSE(guage.isVisible());
    EXPECT_FALSE(guage.bbCancel->isVisibleTo(&guage));

    // The guard closes the window also when the job throws; a new start clears the flag.
    try {
        // The previous job ended cancelled, so a false flag here shows that starting resets it.
        // The exception then leaves the block, and the guard's destructor has to close the window.
        TfmGuage::Run run(guage, QStringLiteral("Import"), 3);
        EXPECT_FALSE(guage.Cancelled());
        throw std::runtime_error("job failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(guage.isVisible());
    EXPECT_FALSE(guage.Running());
}
