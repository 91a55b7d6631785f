#include "platform/WindowTitles.h"

#include "platform/ApplicationFilter.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeView>
#include <QWidget>

namespace platform {

namespace {

// The window manager's icon and buttons beside the title.
constexpr int TitleButtons = 100;
// The size a file dialog opens with.
constexpr QSize FileDialogSize(960, 560);

// A file dialog opens large enough, its names taking the width its sizes, kinds and dates leave.
void showFilesWhole(QWidget& dialog)
{
    if (dialog.height() < FileDialogSize.height()) {
        const QSize screen = dialog.screen() ? dialog.screen()->availableSize() : FileDialogSize;
        dialog.resize(FileDialogSize.boundedTo(screen));
    }
    for (auto* files : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = files->header();
        if (header->count() < 2)
            continue;
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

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
                // A file dialog shows its names, sizes, kinds and dates whole.
                if (qobject_cast<QFileDialog*>(window))
                    showFilesWhole(*window);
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
    InstallApplicationFilterOnce<TitleWidthFilter>();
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
