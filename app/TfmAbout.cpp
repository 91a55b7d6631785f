/*
 * Shows the modal "O programie" window. Execute builds it on the stack, the constructor draws the
 * logo and sets the version text, and the first step of each show picks the office name from the
 * settings.
 */
#include "app/TfmAbout.h"

#include "app/Settings.h"
#include "platform/UiService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace app {

namespace {

// Draws the logo in code, so no image file is needed; a QPixmap needs a running GUI application.
QPixmap logo()
{
    QPixmap pixmap(64, 64);
    // A new pixmap's content is undefined, so it is cleared first; the corners outside the rounded
    // square stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1F, 0x4E, 0x8C));
    painter.setPen(Qt::NoPen);
    // From 2 to 62 on both axes, which leaves a margin of 2 pixels in the 64-pixel picture.
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 8, 8);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(40);
    painter.setFont(font);
    // The square was drawn without a pen, but text is drawn with one, so it must be set again.
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("V"));
    return pixmap;
}

} // namespace

// The settings are kept by reference and must outlive the window; from the constants only the
// version text is taken, here.
TfmAbout::TfmAbout(const Const& constants, const ConstIni& settings, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("O programie"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(logo());

    Version = new QLabel(QStringLiteral("VOSTRIN"), this);
    Version->setObjectName(QStringLiteral("Version"));
    QFont big = Version->font();
    big.setPointSize(24);
    big.setBold(true);
    Version->setFont(big);

    Label3 = new QLabel(QStringLiteral("Biuro Okręgowe"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    laVersion = new QLabel(this);
    laVersion->setObjectName(QStringLiteral("laVersion"));
    auto* laOwner = new QLabel(QStringLiteral("Właściciel: Izba Inżynierów Budownictwa TALV"), this);
    laOwner->setObjectName(QStringLiteral("laOwner"));
    auto* laYears = new QLabel(QStringLiteral("2003-2026"), this);
    laYears->setObjectName(QStringLiteral("laYears"));

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(Version);
    texts->addWidget(Label3);
    texts->addWidget(laVersion);
    texts->addSpacing(12);
    texts->addWidget(laOwner);
    texts->addWidget(laYears);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);

    laVersion->setText(QStringLiteral("Wersja: ") + constants.ProgramVersion);
}

void TfmAbout::Execute(const Const& constants, const ConstIni& settings, QWidget* parent)
{
    // The window lives on the stack, so it is destroyed when execDialog returns.
    TfmAbout window(constants, settings, parent);
    platform::ui().execDialog(window);
}

void TfmAbout::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; the office name is not worked out again for them.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TfmAbout::FormShow()
{
    // Replaces the constructor's "Biuro Okręgowe", which is just the starting text, when the type
    // is BK.
    Label3->setText(m_settings.AppType == QLatin1String("BK") ? QStringLiteral("Biuro Krajowe")
                                                              : QStringLiteral("Biuro Okręgowe"));
}

} // namespace app
