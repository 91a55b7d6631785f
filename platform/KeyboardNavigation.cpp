#include "platform/KeyboardNavigation.h"

#include "platform/ApplicationFilter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>


namespace platform {

namespace {

constexpr const char* TakesTab = "vostrinTakesTab";

// The next tab in that direction that is shown and enabled; -1 when there is none. Wrapping goes
// round the ends, as Ctrl+Tab does; without it the search stops at the end, as the arrow keys do.
int nextShownTab(const QTabBar& bar, int from, int step, bool wrapping)
{
    const int count = bar.count();
    for (int i = 1; i < count; ++i) {
        int index = from + step * i;
        if (wrapping)
            index = ((index % count) + count) % count;
        else if (index < 0 || index >= count)
            return -1;
        if (bar.isTabVisible(index) && bar.isTabEnabled(index))
            return index;
    }
    return -1;
}

// The step of a key that changes the page of a tab widget: Ctrl+Tab and Ctrl+PgDn forwards,
// Ctrl+Shift+Tab and Ctrl+PgUp backwards; 0 for any other key.
int pageStep(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return 0;
    switch (key.key()) {
    case Qt::Key_Tab:
        return (modifiers & Qt::ShiftModifier) ? -1 : 1;
    case Qt::Key_Backtab:
        return -1;
    case Qt::Key_PageDown:
        return modifiers == Qt::ControlModifier ? 1 : 0;
    case Qt::Key_PageUp:
        return modifiers == Qt::ControlModifier ? -1 : 0;
    default:
        return 0;
    }
}

// The step of an arrow key on a tab bar (Qt moves a bar by Left and Right only); 0 for any other.
int arrowStep(const QTabBar& bar, const QKeyEvent& key)
{
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return 0;
    const int forward = bar.isRightToLeft() ? -1 : 1;
    switch (key.key()) {
    case Qt::Key_Right:
        return forward;
    case Qt::Key_Left:
        return -forward;
    default:
        return 0;
    }
}

// A control that Tab may give the focus to, as Qt chooses them, in that window.
bool takesTabFocus(const QWidget* control, const QWidget* window)
{
    return control->window() == window && control->isEnabled() && !control->focusProxy()
        && control->isVisibleTo(window) && (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The menu bars that this window shows.
QList<QMenuBar*> shownMenuBars(const QWidget* window)
{
    QList<QMenuBar*> bars;
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        if (bar->window() == window && bar->isVisible() && !bar->isNativeMenuBar())
            bars.append(bar);
    }
    return bars;
}

// The menu bar of the area that holds this control: the nearest area with a menu bar of its own.
QMenuBar* nearestMenuBar(QWidget* control, const QList<QMenuBar*>& bars)
{
    for (QWidget* area = control; area; area = area->isWindow() ? nullptr : area->parentWidget()) {
        for (QMenuBar* bar : bars) {
            if (bar == area || bar->parentWidget() == area)
                return bar;
        }
    }
    return nullptr;
}

bool isAltAlone(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Alt || key.key() == Qt::Key_Meta)
        && (key.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

// The styles that come with Qt mark a menu bar item only while its menu is open; this one marks
// the item that Alt or the arrow keys make active too, so that a command is never chosen blind.
class MarkedMenuBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_MenuBarItem && option && (option->state & State_Selected)
            && (option->state & State_Enabled) && !(option->state & State_Sunken)) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem marked(*item);
                marked.state |= State_Sunken;
                QProxyStyle::drawControl(element, &marked, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

class KeyboardNavigation : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            // Tab leaves a grid; the arrow keys move its cell.
            if (auto* grid = qobject_cast<QAbstractItemView*>(watched))
                grid->setTabKeyNavigation(false);
            else if (auto* memo = qobject_cast<QPlainTextEdit*>(watched))
                memo->setTabChangesFocus(true);
            else if (auto* text = qobject_cast<QTextEdit*>(watched))
                text->setTabChangesFocus(!text->property(TakesTab).toBool());
            return false;
        case QEvent::KeyPress:
            return keyPress(watched, static_cast<QKeyEvent*>(event));
        case QEvent::ShortcutOverride:
            return altOfOneOfTheMenuBars(watched, static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
            passOverClippedControl(watched, static_cast<QFocusEvent*>(event));
            return false;
        default:
            return false;
        }
    }

private:
    static bool keyPress(QObject* watched, QKeyEvent* key)
    {
        if (auto* bar = qobject_cast<QTabBar*>(watched)) {
            const int step = arrowStep(*bar, *key);
            if (step == 0)
                return false;
            const int index = nextShownTab(*bar, bar->currentIndex(), step, false);
            if (index >= 0)
                bar->setCurrentIndex(index);
            key->accept();
            return true;
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(watched)) {
            const int step = pageStep(*key);
            if (step == 0 || tabs->count() < 2)
                return false;
            const int index = nextShownTab(*tabs->tabBar(), tabs->currentIndex(), step, true);
            if (index >= 0) {
                tabs->setCurrentIndex(index);
                if (!QApplication::focusWidget())
                    tabs->tabBar()->setFocus(Qt::TabFocusReason);
            }
            key->accept();
            return true;
        }
        return false;
    }

    // Qt gives Alt to every menu bar of the window alike; with two, the area that holds the focus
    // decides which one it opens.
    static bool altOfOneOfTheMenuBars(QObject* watched, QKeyEvent* key)
    {
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control || !isAltAlone(*key))
            return false;
        QWidget* window = control->window();
        const QList<QMenuBar*> bars = shownMenuBars(window);
        if (bars.size() < 2)
            return false;
        QMenuBar* chosen = nearestMenuBar(control, bars);
        if (!chosen) {
            auto* main = qobject_cast<QMainWindow*>(window);
            chosen = main && bars.contains(main->menuBar()) ? main->menuBar() : bars.first();
        }
        // The chosen bar takes the press as Qt gives it from the window; accepted here, it goes no
        // further up to the others.
        static_cast<QObject*>(chosen)->eventFilter(window, key);
        key->accept();
        return true;
    }

    void passOverClippedControl(QObject* watched, QFocusEvent* focus)
    {
        if (m_passing || (focus->reason() != Qt::TabFocusReason && focus->reason() != Qt::BacktabFocusReason))
            return;
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control)
            return;
        if (!ClippedAway(control)) {
            bringIntoView(control);
            return;
        }
        const bool forward = focus->reason() == Qt::TabFocusReason;
        QWidget* window = control->window();
        for (QWidget* next = forward ? control->nextInFocusChain() : control->previousInFocusChain();
             next && next != control;
             next = forward ? next->nextInFocusChain() : next->previousInFocusChain()) {
            if (!takesTabFocus(next, window) || ClippedAway(next))
                continue;
            m_passing = true;
            next->setFocus(focus->reason());
            m_passing = false;
            bringIntoView(next);
            return;
        }
    }

    // Qt scrolls a control into view only when the focus moves inside its scroll area; Tab from
    // outside it must not leave the focus where the clerk cannot see it.
    static void bringIntoView(QWidget* control)
    {
        for (QWidget* area = control->parentWidget(); area; area = area->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget()
                && scroll->widget()->isAncestorOf(control))
                scroll->ensureWidgetVisible(control);
        }
    }

    bool m_passing = false;
};

} // namespace

void KeepTabKey(QTextEdit* editor)
{
    editor->setProperty(TakesTab, true);
    editor->setTabChangesFocus(false);
}

bool ClippedAway(const QWidget* control)
{
    if (!control->isVisible())
        return true;
    QRect shown = control->rect();
    for (const QWidget* area = control; !area->isWindow() && area->parentWidget(); area = area->parentWidget()) {
        const QWidget* parent = area->parentWidget();
        shown.translate(area->pos());
        // A scroll area scrolls a control that takes the focus into view, where it scrolls at all:
        // there the control counts as lying anywhere in its view.
        if (const auto* scroll = qobject_cast<const QScrollArea*>(parent->parentWidget());
            scroll && scroll->viewport() == parent) {
            if (scroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && shown.width() > 0) {
                shown.setLeft(0);
                shown.setRight(parent->width() - 1);
            }
            if (scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && shown.height() > 0) {
                shown.setTop(0);
                shown.setBottom(parent->height() - 1);
            }
        }
        shown &= parent->rect();
        if (shown.isEmpty())
            return true;
    }
    return false;
}

void InstallKeyboardNavigation()
{
    if (!InstallApplicationFilterOnce<KeyboardNavigation>())
        return;
    if (!dynamic_cast<MarkedMenuBarStyle*>(QApplication::style()))
        QApplication::setStyle(new MarkedMenuBarStyle(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace platform
