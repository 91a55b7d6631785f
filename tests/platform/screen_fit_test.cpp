// Every window keeps within its screen: one designed larger is made smaller and scrolls its content,
// every button still within reach; one that fits keeps its design.
#include "platform/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A dialog whose row of buttons and whose column of lines need `size` at the least.
std::unique_ptr<QDialog> dialogNeeding(const QSize& size)
{
    auto dialog = std::make_unique<QDialog>();
    dialog->setObjectName(QStringLiteral("fmWide"));
    auto* layout = new QVBoxLayout(dialog.get());
    auto* lines = new QLabel(QStringLiteral("Wpłaty członka"), dialog.get());
    lines->setMinimumHeight(size.height());
    layout->addWidget(lines);
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QStringLiteral("Przycisk %1").arg(i + 1), dialog.get());
        button->setObjectName(QStringLiteral("bb%1").arg(i + 1));
        button->setMinimumWidth(size.width() / 4);
        row->addWidget(button);
    }
    layout->addLayout(row);
    return dialog;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(ScreenFit, AWindowLargerThanTheScreenScrollsWithinItAndKeepsEveryButtonWithinReach)
{
    platform::FitWindowsToTheScreen();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto dialog = dialogNeeding(area.size() + QSize(300, 200));
    dialog->show();
    settle();
    const QSize room = platform::RoomOnScreen(*dialog);
    EXPECT_LE(dialog->width(), room.width());
    EXPECT_LE(dialog->height(), room.height());
    EXPECT_TRUE(area.contains(dialog->geometry()));
    auto* scroll = dialog->findChild<QScrollArea*>(QString::fromLatin1(platform::ScrolledContentName));
    ASSERT_TRUE(scroll);
    // The controls keep their design, and the last button scrolls into view.
    auto* last = dialog->findChild<QPushButton*>(QStringLiteral("bb4"));
    ASSERT_TRUE(last);
    EXPECT_GE(last->width(), (area.width() + 300) / 4);
    scroll->ensureWidgetVisible(last);
    const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));

    // Shown again, it is not wrapped twice.
    dialog->hide();
    dialog->show();
    settle();
    EXPECT_EQ(dialog->findChildren<QScrollArea*>().size(), 1);
}

TEST(ScreenFit, AWindowThatFitsKeepsItsDesignAndAGrownOneIsFittedAgain)
{
    platform::FitWindowsToTheScreen();
    auto dialog = dialogNeeding(QSize(400, 100));
    dialog->resize(500, 200);
    dialog->show();
    settle();
    EXPECT_EQ(dialog->size(), QSize(500, 200));
    EXPECT_FALSE(dialog->findChild<QScrollArea*>());

    // Made larger than the screen while shown, as a window widened for what it shows.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    dialog->findChild<QPushButton*>(QStringLiteral("bb1"))->setMinimumWidth(area.width() + 100);
    settle();
    const QSize room = platform::RoomOnScreen(*dialog);
    EXPECT_LE(dialog->width(), room.width());
    EXPECT_TRUE(dialog->findChild<QScrollArea*>(QString::fromLatin1(platform::ScrolledContentName)));
}

// A main window wider than the screen scrolls its central widget and keeps its menu bar; a control
// looked up by name in the window is still its own, not a same-named one of a dialog it owns.
TEST(ScreenFit, AMainWindowScrollsItsCentralWidgetAndItsControlsAreStillFoundFirst)
{
    platform::FitWindowsToTheScreen();
    QMainWindow main;
    main.setObjectName(QStringLiteral("fmMain"));
    main.menuBar()->addMenu(QStringLiteral("Plik"));
    auto content = dialogNeeding(QGuiApplication::primaryScreen()->availableGeometry().size() + QSize(300, 0));
    QWidget* central = content.release();
    central->setWindowFlags(Qt::Widget);
    main.setCentralWidget(central);
    auto* owned = new QDialog(&main);
    auto* ownedButton = new QPushButton(QStringLiteral("Obcy"), owned);
    ownedButton->setObjectName(QStringLiteral("bb1"));
    main.showMaximized();
    settle();
    auto* scroll = qobject_cast<QScrollArea*>(main.centralWidget());
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->objectName(), QString::fromLatin1(platform::ScrolledContentName));
    EXPECT_EQ(scroll->widget(), central);
    EXPECT_TRUE(main.menuBar()->isVisible());
    EXPECT_NE(main.findChild<QPushButton*>(QStringLiteral("bb1")), ownedButton);
    EXPECT_TRUE(central->isAncestorOf(main.findChild<QPushButton*>(QStringLiteral("bb1"))));
}
