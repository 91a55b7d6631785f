/*
 * Shows a dialog whose work happens each time it appears: showEvent calls FormShow, which clears
 * the image area and writes a download request for the id held in m_mediaId. The id therefore has
 * to be set before the dialog is shown, or the request goes out for the initial 0.
 */
#include "rub/TfmMediaView.h"

#include "platform/UiService.h"
#include "rub/MediaRequests.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rub {

TfmMediaView::TfmMediaView(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMediaView"));
    setWindowTitle(QStringLiteral("Dokument skanowany - podgląd"));
    JvImage1 = new QLabel(this);
    JvImage1->setObjectName(QStringLiteral("JvImage1"));
    JvImage1->setMinimumSize(480, 360);
    JvImage1->setFrameShape(QFrame::StyledPanel);
    JvImage1->setAlignment(Qt::AlignCenter);
    bbClose = new QPushButton(QStringLiteral("Zamknij"), this);
    bbClose->setObjectName(QStringLiteral("bbClose"));
    connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(JvImage1, 1);
    layout->addLayout(buttons);
}

void TfmMediaView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmMediaView::FormShow()
{
    JvImage1->clear();
    platform::WaitCursor wait;
    // An empty folder means the media work folder. The returned text is empty on success and
    // otherwise goes straight to the user.
    const QString failure = WriteDownloadRequest(m_mediaId, folder.isEmpty() ? mediaWorkFolder() : folder);
    if (!failure.isEmpty())
        platform::ui().error(failure);
}

} // namespace rub
