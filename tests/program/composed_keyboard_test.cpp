// The composed program walked with the keyboard only, as a clerk without a mouse walks it: every
// grid lets the focus go, no hidden tab or cut-off control takes it, and Alt opens the menu bar of
// the area the clerk works in, its active item marked.
#include "tests/program/ComposedProgram.h"

#include "register/TfmMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::ComposedProgram;
using testsupport::settle;

namespace {

QWidget* focus()
{
    return QApplication::focusWidget();
}

std::string nameOf(const QObject* object)
{
    return object ? object->objectName().toStdString() + " (" + object->metaObject()->className() + ")" : "nothing";
}

// The program shown, its main window active, so that keys go where the focus is.
std::unique_ptr<ComposedProgram> activeProgram(std::unique_ptr<ComposedProgram> program)
{
    program->show();
    reg::TfmMain& main = program->main();
    main.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    settle();
    return program;
}

QTabWidget* tabsAround(QWidget* control)
{
    for (QWidget* area = control->parentWidget(); area; area = area->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(area))
            return tabs;
    }
    return nullptr;
}

// Shows the pages of every tab widget around the control, as a clerk's clicks on the tabs do.
void reveal(QWidget* control)
{
    for (QWidget* area = control; area; area = area->parentWidget()) {
        QTabWidget* tabs = tabsAround(area);
        if (tabs && tabs->indexOf(area) >= 0 && tabs->currentWidget() != area) {
            tabs->setCurrentWidget(area);
            settle();
        }
    }
}

// Shows the page of that name in whichever of the main window's tab widgets holds it.
void showPage(reg::TfmMain& main, const QString& name)
{
    QWidget* page = main.tabPage(name);
    ASSERT_NE(page, nullptr) << name.toStdString();
    reveal(page);
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = focus();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QApplication::processEvents();
}

// Alt pressed and released alone on the focus, as a clerk opens a menu bar.
void pressAlt()
{
    QWidget* target = focus();
    ASSERT_NE(target, nullptr);
    QTest::keyPress(target, Qt::Key_Alt);
    QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : target, Qt::Key_Alt);
    QApplication::processEvents();
}

} // namespace

// Tab and Shift+Tab leave every kind of grid, its current cell kept, and a memo; Ctrl+Tab changes
// the page of the tabs around a grid as from any other control.
TEST(ComposedKeyboard, EveryKindOfGridLetsTheFocusGo)
{
    struct Grid {
        const char* page;
        const char* grid;
    };
    const Grid grids[] = {
        {"tsEwidencja", "dbgMain"},        // the member list, where the focus starts after login
        {"tsUprawnienia", "dbgUprawnienia"}, // a member's detail tab
        {"tsWplaty", "dbgWplaty"},         // the payments' grid
        {"tsRub", "dbgRubers"},            // the register of building qualifications in its tab
        {"tsRub", "dbgOsobaUpraw"},        // a person's list inside the register
    };
    auto program = activeProgram(ComposedProgram::regional(20));
    reg::TfmMain& main = program->main();
    EXPECT_NE(focus(), nullptr);
    for (const Grid& entry : grids) {
        SCOPED_TRACE(entry.grid);
        showPage(main, QString::fromLatin1(entry.page));
        auto* grid = main.findChild<QAbstractItemView*>(QString::fromLatin1(entry.grid));
        ASSERT_NE(grid, nullptr);
        reveal(grid);
        ASSERT_TRUE(grid->isVisible());
        if (grid->model() && grid->model()->rowCount() > 0 && !grid->currentIndex().isValid())
            grid->setCurrentIndex(grid->model()->index(0, 0));
        const QModelIndex cell = grid->currentIndex();
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::NoModifier)},
                                             std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            grid->setFocus(Qt::OtherFocusReason);
            ASSERT_EQ(focus(), grid);
            press(key, modifiers);
            EXPECT_NE(focus(), grid) << "key " << key << " kept the focus in the grid";
            EXPECT_FALSE(grid->isAncestorOf(focus())) << nameOf(focus());
            EXPECT_EQ(grid->currentIndex(), cell);
        }
        QTabWidget* tabs = tabsAround(grid);
        ASSERT_NE(tabs, nullptr);
        const int page = tabs->currentIndex();
        grid->setFocus(Qt::OtherFocusReason);
        press(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_NE(tabs->currentIndex(), page) << "Ctrl+Tab stayed in the grid";
        EXPECT_TRUE(tabs->isTabVisible(tabs->currentIndex()));
        EXPECT_EQ(grid->currentIndex(), cell);
    }
    // A memo lets Tab go too, its text untouched.
    showPage(main, QStringLiteral("tsUprawnienia"));
    auto* memo = main.findChild<QPlainTextEdit*>(QStringLiteral("dbmdbgUprawnieniaUWAGI"));
    ASSERT_NE(memo, nullptr);
    reveal(memo);
    const QString text = memo->toPlainText();
    memo->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focus(), memo);
    press(Qt::Key_Tab);
    EXPECT_NE(focus(), memo);
    EXPECT_EQ(memo->toPlainText(), text);
}

namespace {

// Walks every tab widget the window shows with the arrow keys on its bar and with Ctrl+Tab and
// Ctrl+Shift+Tab; no hidden tab is ever current, and every shown one is reached. Gives the names of
// the hidden pages passed over.
QStringList walkEveryTabBar(reg::TfmMain& main)
{
    QStringList hiddenPassed;
    for (QTabWidget* tabs : main.findChildren<QTabWidget*>()) {
        if (!tabs->isVisible() || tabs->count() < 2)
            continue;
        SCOPED_TRACE(tabs->objectName().toStdString());
        QTabBar* bar = tabs->tabBar();
        QSet<int> shown;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->isTabVisible(i) && tabs->isTabEnabled(i))
                shown.insert(i);
            else if (!tabs->isTabVisible(i))
                hiddenPassed.append(tabs->widget(i)->objectName());
        }
        if (shown.isEmpty())
            continue;
        const int first = *std::min_element(shown.begin(), shown.end());
        const QList<std::pair<int, Qt::KeyboardModifiers>> walks = {
            {Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Left, Qt::NoModifier},
            {Qt::Key_Tab, Qt::ControlModifier}, {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_PageDown, Qt::ControlModifier}};
        for (const auto& [key, modifiers] : walks) {
            tabs->setCurrentIndex(key == Qt::Key_Left ? *std::max_element(shown.begin(), shown.end()) : first);
            settle();
            bar->setFocus(Qt::OtherFocusReason);
            QSet<int> reached{tabs->currentIndex()};
            for (int step = 0; step < tabs->count() + 1; ++step) {
                if (focus() != bar)
                    bar->setFocus(Qt::OtherFocusReason);
                press(key, modifiers);
                settle();
                const int current = tabs->currentIndex();
                EXPECT_TRUE(tabs->isTabVisible(current))
                    << "key " << key << " showed the hidden tab " << nameOf(tabs->widget(current));
                reached.insert(current);
            }
            EXPECT_EQ(reached, shown) << "key " << key;
        }
        tabs->setCurrentIndex(first);
        settle();
    }
    return hiddenPassed;
}

} // namespace

// No hidden tab is reached from the keyboard: "Upr. bud." stays hidden in both offices.
TEST(ComposedKeyboard, NoHiddenTabOfTheRegionalOfficeIsReached)
{
    auto program = activeProgram(ComposedProgram::regional(20));
    reg::TfmMain& main = program->main();
    showPage(main, QStringLiteral("tsRub")); // the register's own tabs, one of them hidden too
    showPage(main, QStringLiteral("tsEwidencja"));
    QStringList hidden = walkEveryTabBar(main);
    showPage(main, QStringLiteral("tsRub"));
    hidden += walkEveryTabBar(main);
    EXPECT_TRUE(hidden.contains(QStringLiteral("tsOsobaUpraw"))) << hidden.join(u',').toStdString();
}

TEST(ComposedKeyboard, NoHiddenTabOfTheNationalOfficeIsReached)
{
    auto program = activeProgram(ComposedProgram::national(300));
    const QStringList hidden = walkEveryTabBar(program->main());
    EXPECT_TRUE(hidden.contains(QStringLiteral("tsOsobaUpraw"))) << hidden.join(u',').toStdString();
}

// Tab and Shift+Tab walk round the whole main window and back without stopping on a control the
// clerk cannot see: the collapsed second row of the search panel takes no focus until "Więcej..."
// opens it.
namespace {

// Whether some of a control lies within every area that holds it, up to its window: what the clerk
// sees of it. A scroll area that takes the focus counts as seen where its own content covers it.
bool inSight(const QWidget* control)
{
    if (!control->isVisible())
        return false;
    QRect shown = control->rect();
    for (const QWidget* area = control; !area->isWindow() && area->parentWidget(); area = area->parentWidget()) {
        shown.translate(area->pos());
        shown &= area->parentWidget()->rect();
        if (shown.isEmpty())
            return false;
    }
    return true;
}

} // namespace

TEST(ComposedKeyboard, NoControlOutOfSightTakesTheFocus)
{
    auto program = activeProgram(ComposedProgram::regional(20));
    reg::TfmMain& main = program->main();
    showPage(main, QStringLiteral("tsFind"));
    auto* start = main.findChild<QLineEdit*>(QStringLiteral("leFiNr"));
    auto* secondRow = main.findChild<QLineEdit*>(QStringLiteral("leFiGrupa"));
    ASSERT_TRUE(start && secondRow);
    auto walk = [&](int key, Qt::KeyboardModifiers modifiers) {
        QList<QWidget*> stops;
        start->setFocus(Qt::OtherFocusReason);
        for (int step = 0; step < 500; ++step) {
            press(key, modifiers);
            QWidget* stop = focus();
            if (!stop || stop == start)
                break;
            EXPECT_TRUE(inSight(stop)) << "the focus went out of sight to " << nameOf(stop);
            if (stops.contains(stop)) {
                ADD_FAILURE() << "the focus goes round without coming back, stuck at " << nameOf(stop);
                break;
            }
            stops.append(stop);
        }
        EXPECT_EQ(focus(), start) << "the walk never came back";
        return stops;
    };
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::NoModifier)},
                                         std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        SCOPED_TRACE(key);
        const QList<QWidget*> stops = walk(key, modifiers);
        EXPECT_FALSE(stops.contains(secondRow));
        EXPECT_TRUE(stops.contains(main.dbgMain)) << "the member grid is passed by";
    }
    main.findChild<QPushButton*>(QStringLiteral("bbMore"))->click();
    settle();
    EXPECT_TRUE(walk(Qt::Key_Tab, Qt::NoModifier).contains(secondRow)) << "the opened row is out of reach";
}

// Alt opens the menu bar of the area that holds the focus: the register's own menus while the
// clerk works in the register's tab, the main window's elsewhere; the active item is marked, and
// the arrow keys reach every menu of that bar.
TEST(ComposedKeyboard, AltOpensTheMenuBarOfTheAreaInUse)
{
    auto program = activeProgram(ComposedProgram::regional(20));
    reg::TfmMain& main = program->main();
    showPage(main, QStringLiteral("tsRub"));
    QWidget* rub = main.findChild<QWidget*>(QStringLiteral("fmMainRub"));
    ASSERT_NE(rub, nullptr);
    QMenuBar* rubMenus = rub->findChild<QMenuBar*>(QStringLiteral("mmMain"));
    ASSERT_NE(rubMenus, nullptr);
    struct Area {
        const char* page;
        const char* control;
        QMenuBar* menus;
    };
    const Area areas[] = {
        {"tsRub", "dbgRubers", rubMenus},
        {"tsRub", "edNazwisko", rubMenus},
        {"tsEwidencja", "dbgMain", main.menuBar()},
        {"tsEwidencja", "leFiNazwisko", main.menuBar()},
    };
    for (const Area& area : areas) {
        SCOPED_TRACE(area.control);
        showPage(main, QString::fromLatin1(area.page));
        QWidget* control = main.findChild<QWidget*>(QString::fromLatin1(area.control));
        ASSERT_NE(control, nullptr);
        reveal(control);
        ASSERT_TRUE(control->isVisible());
        control->setFocus(Qt::OtherFocusReason);
        const QImage before = area.menus->grab().toImage();
        pressAlt();
        QAction* active = area.menus->activeAction();
        ASSERT_NE(active, nullptr) << "Alt opened no item of the expected bar; the focus is on " << nameOf(focus());
        EXPECT_EQ(focus(), area.menus);
        for (QMenuBar* other : main.findChildren<QMenuBar*>())
            EXPECT_TRUE(other == area.menus || !other->activeAction()) << nameOf(other) << " opened too";
        // The active item is drawn otherwise than before.
        const QRect item = area.menus->actionGeometry(active);
        const QImage after = area.menus->grab().toImage();
        EXPECT_NE(after.copy(item), before.copy(item)) << "the active item is not marked";
        // Right walks every menu the bar shows and comes round.
        QStringList expected, reached{active->text()};
        for (QAction* menu : area.menus->actions()) {
            if (menu->isVisible())
                expected.append(menu->text());
        }
        for (int step = 1; step < expected.size(); ++step) {
            press(Qt::Key_Right);
            ASSERT_NE(area.menus->activeAction(), nullptr);
            reached.append(area.menus->activeAction()->text());
        }
        EXPECT_EQ(reached, expected);
        press(Qt::Key_Escape);
        if (area.menus->activeAction())
            press(Qt::Key_Escape);
        EXPECT_EQ(area.menus->activeAction(), nullptr);
        EXPECT_EQ(focus(), control) << "Escape did not give the focus back";
    }
}
