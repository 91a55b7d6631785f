#include "platform/WindowTitles.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

namespace platform {

namespace {

// The window manager's icon and buttons beside the title.
constexpr int TitleButtons = 100;

class TitleWidthFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The show event comes before the window is put on the screen.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && !window->windowTitle().isEmpty() && window->windowType() != Qt::SplashScreen
                && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip) {
                // Widened, not held there: a minimum width set here would stop the layout from
                // widening the window for what its controls show later (texts read after the show).
                const int needed = WidthForTitle(*window);
                if (window->width() < needed && needed <= window->maximumWidth())
                    window->resize(needed, window->height());
            }
        }
        return false;
    }
};

} // namespace

int WidthForTitle(const QWidget& window)
{
    QString title = window.windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !title.contains(program))
        title += QStringLiteral(" \u2014 ") + program;
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + TitleButtons;
}

void WidenWindowsToTheirTitles()
{
    static TitleWidthFilter* filter = nullptr;
    if (filter)
        return;
    filter = new TitleWidthFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

void WidenToShow(QLineEdit& edit, const QString& sample)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    // What the frame and the edit's margins take around its text.
    const int around = edit.width() - edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).width()
        + edit.textMargins().left() + edit.textMargins().right() + 4;
    const int needed = edit.fontMetrics().horizontalAdvance(sample) + around;
    if (edit.minimumWidth() < needed)
        edit.setMinimumWidth(needed);
}

} // namespace platform
