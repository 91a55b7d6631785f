#include "platform/ScreenFit.h"

#include "platform/ApplicationFilter.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QVariant>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

// A window manager's borders on both sides, its title bar and borders above and below.
constexpr int FrameWidth = 8;
constexpr int FrameHeight = 38;
// A desktop's panel on one edge, where the screen's free area does not leave it out.
constexpr int PanelHeight = 32;

bool isFitted(const QWidget& window)
{
    const Qt::WindowType type = window.windowType();
    return window.isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen
        && type != Qt::Desktop && type != Qt::Drawer && type != Qt::Sheet;
}

QScreen* screenOf(const QWidget& window)
{
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

bool isMaximised(const QWidget& window)
{
    return window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

QSize neededSize(const QWidget& window)
{
    return window.minimumSize().expandedTo(window.minimumSizeHint());
}

// A scroll area in the place of `content`, as the window's only child of its layout.
QScrollArea* scrollAreaFor(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QString::fromLatin1(ScrolledContentName));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The controls inside take the focus; the area itself is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    return scroll;
}

// Puts the window's content into a scroll area, keeping the controls, their layout and their
// order; the content keeps the size its design gives it (`designed`, nothing squeezed), the window's
// room is what is shown.
bool scrollContent(QWidget& window, const QSize& room, const QSize& designed)
{
    if (window.findChild<QScrollArea*>(QString::fromLatin1(ScrolledContentName), Qt::FindDirectChildrenOnly))
        return false;
    const QSize explicitMinimum = window.minimumSize();
    // A main window keeps its menu, tool and status bars: only its central widget scrolls.
    if (auto* main = qobject_cast<QMainWindow*>(&window)) {
        QWidget* central = main->centralWidget();
        if (!central)
            return false;
        // The scroll area takes the central widget's place among the window's children too: a
        // control looked up by its name in the window is then still found in the window's own
        // content before a same-named one in a dialog the window owns.
        const QObjectList siblings = main->children();
        QWidget* follower = nullptr;
        for (qsizetype i = siblings.indexOf(central) + 1; i < siblings.size() && !follower; ++i)
            follower = qobject_cast<QWidget*>(siblings.at(i));
        central->setMinimumSize(central->minimumSize().expandedTo(central->minimumSizeHint()));
        main->takeCentralWidget();
        QScrollArea* scroll = scrollAreaFor(central, main);
        main->setCentralWidget(scroll);
        if (follower)
            scroll->stackUnder(follower);
        return true;
    }
    QLayout* layout = window.layout();
    if (!layout)
        return false;
    auto* content = new QWidget;
    content->setObjectName(window.objectName() + QStringLiteral("Content"));
    // The layout moves over with every control it places; what was shown is shown at once, not
    // later from the event loop as Qt would.
    content->setLayout(layout);
    for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!(child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            child->setVisible(true);
    content->setMinimumSize(designed.expandedTo(explicitMinimum));
    // The window's own minimum is the scroll area's from now on.
    window.setMinimumSize(0, 0);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollAreaFor(content, &window));
    if (window.minimumWidth() > room.width() || window.minimumHeight() > room.height())
        window.setMinimumSize(window.minimumSize().boundedTo(room));
    return true;
}

} // namespace

QSize RoomOnScreen(const QWidget& window)
{
    const QScreen* screen = screenOf(window);
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QRect area = screen->availableGeometry();
    int height = area.height() - FrameHeight;
    if (area.height() == screen->geometry().height())
        height -= PanelHeight;
    return QSize(area.width() - FrameWidth, height);
}

void FitToScreen(QWidget& window)
{
    if (!isFitted(window))
        return;
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A maximised window has the whole free area, frameless or framed by the manager alone.
    const bool maximised = isMaximised(window);
    const QSize room = maximised ? area.size() : RoomOnScreen(window);
    if (QLayout* layout = window.layout())
        layout->activate();
    // The size the window's design gives it: what it opens with, at least what its controls need.
    const QSize designed = window.size().expandedTo(neededSize(window));
    bool changed = false;
    if (designed.width() > room.width() || designed.height() > room.height())
        changed = scrollContent(window, room, designed);
    if (maximised)
        return;
    if (window.minimumWidth() > room.width() || window.minimumHeight() > room.height())
        window.setMinimumSize(window.minimumSize().boundedTo(room));
    QSize fitted = window.size();
    if (changed) {
        // As large as the design, within the room: a scroll bar across takes a little height, one up
        // and down a little width.
        const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
        fitted = designed + QSize(designed.height() > room.height() ? bar : 0, designed.width() > room.width() ? bar : 0);
    }
    fitted = fitted.boundedTo(room);
    if (fitted != window.size()) {
        window.resize(fitted);
        changed = true;
    }
    // The whole window, its frame included, on the screen.
    const QPoint at = window.pos();
    const int x = std::clamp(at.x(), area.left(),
                             std::max(area.left(), area.left() + area.width() - window.width() - FrameWidth));
    const int y = std::clamp(at.y(), area.top(),
                             std::max(area.top(), area.top() + area.height() - window.height() - FrameHeight));
    if (QPoint(x, y) != at && (changed || window.isVisible()))
        window.move(x, y);
}

namespace {

// At its first show a window the program did not size opens at the size its layout asks for, within
// the room (Qt's own first size takes at most two thirds of the screen, which on a small screen
// squeezes amounts and names below what they show).
void openAsDesigned(QWidget& window)
{
    static const char* const Opened = "vostrinOpenedAsDesigned";
    if (window.property(Opened).toBool())
        return;
    window.setProperty(Opened, true);
    if (window.testAttribute(Qt::WA_Resized) || isMaximised(window))
        return;
    const QSize wanted = window.sizeHint().boundedTo(RoomOnScreen(window)).expandedTo(window.size());
    if (wanted != window.size())
        window.resize(wanted);
}

class ScreenFitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Resize) || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!isFitted(*window))
            return false;
        if (type == QEvent::Show) {
            // Before the window is put on the screen; once more after its own show handler, which may
            // fill it with what makes it grow.
            openAsDesigned(*window);
            FitToScreen(*window);
        }
        else if (!window->isVisible())
            return false;
        const QSize room = RoomOnScreen(*window);
        const bool tooLarge = isMaximised(*window)
            ? neededSize(*window).width() > window->width() || neededSize(*window).height() > window->height()
            : window->width() > room.width() || window->height() > room.height();
        if (type == QEvent::Show || tooLarge)
            QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] {
                if (window && window->isVisible())
                    FitToScreen(*window);
            });
        return false;
    }
};

} // namespace

void FitWindowsToTheScreen()
{
    InstallApplicationFilterOnce<ScreenFitFilter>();
}

} // namespace platform
