/*
 * Builds the splash window from plain widgets, fills in the version and watches the application
 * for modal windows. The constructor lays out two panels, centres the window, runs FormCreate and
 * last installs the window as an event filter on the application object, which must therefore
 * exist already. From then on Advance moves the bar and eventFilter hides the window.
 */
#include "app/TfmStartLogo.h"

#include "app/Settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace app {

TfmStartLogo::TfmStartLogo(const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmStartLogo"));
    setFixedSize(504, 238);

    auto* upper = new QFrame(this);
    upper->setObjectName(QStringLiteral("Panel1"));
    // A child widget does not paint its palette's Window colour by itself; without this the white
    // set below would not show.
    upper->setAutoFillBackground(true);
    QPalette palette = upper->palette();
    palette.setColor(QPalette::Window, Qt::white);
    upper->setPalette(palette);

    Image1 = new QLabel(upper);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(96, 96);
    Image1->setStyleSheet(QStringLiteral("background:#1F4E8C;color:white;font:bold 56px;border-radius:10px;"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setText(QStringLiteral("V"));

    laProduct = new QLabel(QStringLiteral("VOSTRIN"), upper);
    laProduct->setObjectName(QStringLiteral("laProduct"));
    QFont big = laProduct->font();
    big.setPointSize(32);
    big.setBold(true);
    laProduct->setFont(big);
    laProduct->setStyleSheet(QStringLiteral("color:navy;"));

    laVersion = new QLabel(QStringLiteral("Wersja:"), upper);
    laVersion->setObjectName(QStringLiteral("laVersion"));

    auto* names = new QVBoxLayout;
    names->addStretch();
    names->addWidget(laProduct);
    names->addWidget(laVersion);
    names->addStretch();
    auto* upperLayout = new QHBoxLayout(upper);
    upperLayout->addWidget(Image1);
    upperLayout->addSpacing(16);
    upperLayout->addLayout(names, 1);

    auto* lower = new QFrame(this);
    lower->setObjectName(QStringLiteral("Panel2"));
    lower->setFrameShape(QFrame::StyledPanel);
    Label1 = new QLabel(QStringLiteral("Trwa uruchomianie programu:"), lower);
    Label1->setObjectName(QStringLiteral("Label1"));
    pBar = new QProgressBar(lower);
    pBar->setObjectName(QStringLiteral("pBar"));
    // The bar is full after eight calls of Advance. QProgressBar ignores a value outside its
    // range, so a ninth call leaves it at 8.
    pBar->setRange(0, 8);
    pBar->setValue(0);
    pBar->setTextVisible(false);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->addWidget(Label1);
    lowerLayout->addWidget(pBar);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(upper, 1);
    layout->addWidget(lower);

    // Without a screen the window keeps its default place. On a free area of 1920 x 1040 at (0, 0)
    // the centres are (959, 519) and (251, 118), so the window goes to (708, 401).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate(folder);
    QCoreApplication::instance()->installEventFilter(this);
}

bool TfmStartLogo::eventFilter(QObject* watched, QEvent* event)
{
    // The show event comes before the window is put on the screen.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        const auto* window = static_cast<QWidget*>(watched);
        // Windows that are not modal leave the splash up. The event is only watched: the base
        // class's result lets it go on to its window.
        if (window->isWindow() && window->isModal() && isVisible())
            hide();
    }
    return QWidget::eventFilter(watched, event);
}

void TfmStartLogo::FormCreate(const QString& folder)
{
    // The version comes from the program's constants; when they cannot be made (an item list is
    // missing) the label keeps its design text and the start-up reports the missing file.
    try {
        // A throw here comes before setText, so the label is still untouched in the handler.
        const Const constants(folder);
        laVersion->setText(QStringLiteral("Wersja: ") + constants.ProgramVersion);
    } catch (const ItemListError&) {
    }
}

void TfmStartLogo::Advance()
{
    pBar->setValue(pBar->value() + 1);
    // update() would wait for the event loop, which does not run while a start-up step is busy;
    // repaint() draws before returning.
    repaint();
}

} // namespace app
