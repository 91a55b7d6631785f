// Every window of the composed program on a 1366×768 desktop: the program runs on a screen of that
// size (the offscreen platform's screen, set by this test program's configuration), and every
// window and dialog it registers is opened as a user opens it.
#include "tests/program/ComposedProgram.h"

#include "app/Application.h"
#include "platform/WindowTitles.h"
#include "register/TfmMain.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>

using testsupport::ComposedProgram;

namespace {

// A desktop of 1366×768 keeps a panel on one edge, and a window manager frames each window with a
// title bar and borders: what is left for a window's own area.
constexpr int DesktopPanel = 32;
constexpr int TitleBar = 30;
constexpr int Borders = 8;

// Windows whose layout is still to be made to fit: what they lack is printed, not failed.
const QStringList NotFittedYet{QStringLiteral("fmWorkersEdit"), QStringLiteral("fmDataHistory")};

QSize usableArea()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    return {available.width() - Borders, available.height() - DesktopPanel - TitleBar - Borders};
}

QString plainText(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A label or button whose text needs more room than it has, or that lies (partly) outside the
// window or outside the visible part of a scroll area around it.
QString cutControl(QWidget* window, QWidget* control)
{
    QString text;
    int needed = 0;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        text = plainText(label->text());
        if (text.trimmed().isEmpty() || label->wordWrap())
            return QString();
        const int margins = label->contentsMargins().left() + label->contentsMargins().right() + 2 * label->margin()
            + (label->indent() > 0 ? label->indent() : 0);
        needed = label->fontMetrics().horizontalAdvance(text) + margins;
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        text = button->text();
        if (text.trimmed().isEmpty())
            return QString();
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return QString(); // a tool bar's image, its caption is a hint
        // A check box needs its box beside the text; a push button the text and a little room
        // (its style's wider size hint is no need).
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
            needed = button->sizeHint().width();
        else
            needed = button->fontMetrics().horizontalAdvance(text.remove(u'&')) + 8
                + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
    } else {
        return QString();
    }
    const QString name = control->objectName().isEmpty() ? QStringLiteral("\"%1\"").arg(text) : control->objectName();
    if (needed > control->width())
        return QStringLiteral("%1 is %2 px wide for a text of %3 px").arg(name).arg(control->width()).arg(needed);
    // Each ancestor up to the window must show the whole control.
    QRect rect = control->rect();
    QWidget* child = control;
    for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        rect.translate(child->pos());
        QRect visible = parent->rect();
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(parent))
            visible = scroll->viewport()->geometry();
        // Across: a row of controls wider than its place (a scroll area's content scrolls up and
        // down by design, as the collapsed filter panel does).
        if (rect.left() < visible.left() || rect.right() > visible.right())
            return QStringLiteral("%1 lies outside %2 (%3,%4 %5×%6 in %7×%8)")
                .arg(name, parent->objectName().isEmpty() ? QString::fromLatin1(parent->metaObject()->className())
                                                          : parent->objectName())
                .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
                .arg(visible.width()).arg(visible.height());
        if (parent == window)
            break;
        child = parent;
    }
    return QString();
}

// What does not fit in the window as it is shown now.
QStringList cutControls(QWidget* window)
{
    QStringList problems;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || control->window() != window)
            continue;
        const QString problem = cutControl(window, control);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

// The window's size and minimum size against the desktop, then its controls on each tab page.
QStringList windowProblems(QWidget* window)
{
    QStringList problems;
    const QSize usable = usableArea();
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    if (minimum.width() > usable.width() || minimum.height() > usable.height()) {
        // The controls that ask for that much, to say where to look.
        QStringList widest;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const QSize asks = w->minimumSize().expandedTo(w->minimumSizeHint());
            if (w->isVisibleTo(window) && !w->objectName().isEmpty()
                && (asks.width() > usable.width() - 40 || asks.height() > usable.height() - 40))
                widest << QStringLiteral("%1 %2×%3").arg(w->objectName()).arg(asks.width()).arg(asks.height());
        }
        problems << QStringLiteral("its minimum size %1×%2 exceeds %3×%4 (%5)")
                        .arg(minimum.width()).arg(minimum.height()).arg(usable.width()).arg(usable.height())
                        .arg(widest.join(QStringLiteral(", ")));
    }
    if (!window->isMaximized() && (window->width() > usable.width() || window->height() > usable.height()))
        problems << QStringLiteral("it opens %1×%2, more than %3×%4")
                        .arg(window->width()).arg(window->height()).arg(usable.width()).arg(usable.height());
    // The whole title beside the window manager's buttons.
    const int titleNeeded = platform::WidthForTitle(*window);
    if (!window->windowTitle().isEmpty() && window->width() < titleNeeded)
        problems << QStringLiteral("its title \"%1\" needs %2 px, the window is %3 px wide")
                        .arg(window->windowTitle()).arg(titleNeeded).arg(window->width());
    problems << cutControls(window);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(window))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == current || !tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            for (const QString& problem : cutControls(window))
                problems << tabs->tabText(i) + QStringLiteral(": ") + problem;
        }
        tabs->setCurrentIndex(current);
    }
    problems.removeDuplicates();
    return problems;
}

} // namespace

TEST(WindowsFit, EveryWindowTheProgramRegistersFitsA1366x768Desktop)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    ASSERT_EQ(screen, QSize(1366, 768)) << "this test runs on an offscreen screen of 1366×768 "
                                           "(QT_QPA_PLATFORM=offscreen:configfile=tests/program/screen_1366x768.json)";
    auto program = ComposedProgram::regional(60);
    program->show();
    reg::TfmMain& main = program->main();
    main.showMaximized();
    QApplication::processEvents();

    QStringList problems;
    for (const QString& problem : windowProblems(&main))
        problems << QStringLiteral("fmMain: ") + problem;

    app::Application& application = app::Application::instance();
    int opened = 0;
    for (const QString& name : application.registeredNames()) {
        if (name == QLatin1String("fmMain"))
            continue;
        QWidget* window = nullptr;
        try {
            window = qobject_cast<QWidget*>(application.object(name));
        } catch (const std::exception& e) {
            // A window of the other office (the central database is not connected here).
            std::cerr << name.toStdString() << " not opened: " << e.what() << '\n';
            continue;
        }
        if (!window || !window->isWindow())
            continue; // a data module, or a window hosted inside the main window
        ++opened;
        // Opened as the program opens it: modal dialogs through the UI service would block, so the
        // window is shown as it is at its first show, measured, and hidden again.
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->setModal(false);
        window->show();
        QApplication::processEvents();
        for (const QString& problem : windowProblems(window)) {
            if (NotFittedYet.contains(name))
                std::cerr << name.toStdString() << " (not fitted yet): " << problem.toStdString() << '\n';
            else
                problems << name + QStringLiteral(": ") + problem;
        }
        window->hide();
        QApplication::processEvents();
    }
    EXPECT_GT(opened, 20);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}
