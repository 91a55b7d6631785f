/*
 * Builds the scanning window and keeps its widgets in step with the scanned pages. BStartStopClick
 * opens a scanner, BAcquireClick asks it for a scan, and the result comes back later through the
 * scanner's finished signal to OnPostScan, which adds the page and shows it. All page work meets
 * in m_pages and the index m_position: browsing moves the index, while rotating, describing,
 * deleting and saving act on the page it points to. Handlers check that index against the page
 * count before they use it. BUploadImgClick hands the whole set to StorePages.
 */
#include "rub/TfmMediaAdd.h"

#include "data/TdmRub.h"
#include "platform/ErrorReport.h"
#include "platform/Jpeg.h"
#include "platform/WholeFile.h"
#include "platform/UiService.h"
#include "register/TfmMainTables.h"
#include "rub/MediaRequests.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace rub {

namespace {

// The captions hold Polish letters as UTF-8 bytes, so they are decoded explicitly and do not
// depend on the system's code page.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Both patterns are filled by showPage through asprintf, which checks nothing at run time: each
// must keep four %i in the order page number, width, height, depth. The first is used right after
// a scan, the second when browsing.
const char* const ScannedCaption = "Image N %i (%i x %i x %i bpp)";
const char* const PageCaption = "Obraz nr %i (%i x %i x %i bpp)";
const QString NoImages = QStringLiteral("Brak obrazów graficznych");

} // namespace

TfmMediaAdd::TfmMediaAdd(data::TdmRub& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(u("fmMediaAdd"));
    setWindowTitle(u("Skanowanie dokumentów"));
    scanSettings.mode = u("Color");
    scanSettings.resolution = 150;

    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(u(caption), this);
        b->setObjectName(u(name));
        return b;
    };
    Sources = new QComboBox(this);
    Sources->setObjectName(u("Sources"));
    Sources->setMinimumContentsLength(24);
    BStartStop = button("BStartStop", "Uruchom skaner");
    BSelectSrc = button("BSelectSrc", "Zmień skaner");
    BAcquire = button("BAcquire", "Pobierz obraz");
    BUploadImg = button("BUploadImg", "Zapisz w bazie danych");
    BSaveImg = button("BSaveImg", "Zapisz na dysku");
    BPrevPic = button("BPrevPic", "Previous image");
    BNextPic = button("BNextPic", "Next image");
    BDeleteImage = button("BDeleteImage", "Delete image");
    BRotateImage = button("BRotateImage", "Obróć obraz");
    bbOpisOk = button("bbOpisOk", "OK");
    currImg = new QLabel(u("Brak obrazów"), this);
    currImg->setObjectName(u("currImg"));
    Image1 = new QLabel(this);
    Image1->setObjectName(u("Image1"));
    Image1->setMinimumSize(420, 480);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::StyledPanel);
    Opis = new QLineEdit(this);
    Opis->setObjectName(u("Opis"));
    Opis->setMaxLength(100);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(u("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    TxtAction = new QLabel(this);
    TxtAction->setObjectName(u("TxtAction"));

    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(u("Źródło obrazu:"), this));
    left->addWidget(Sources);
    for (QPushButton* b : {BStartStop, BSelectSrc, BAcquire, BSaveImg, BUploadImg})
        left->addWidget(b);
    left->addStretch();
    left->addWidget(TxtAction);
    left->addWidget(ProgressBar1);
    main->addLayout(left);
    auto* right = new QVBoxLayout;
    right->addWidget(Image1, 1);
    currImg->setAlignment(Qt::AlignCenter);
    right->addWidget(currImg);
    auto* browse = new QHBoxLayout;
    browse->addWidget(BPrevPic);
    browse->addWidget(BNextPic);
    browse->addStretch();
    browse->addWidget(BDeleteImage);
    browse->addWidget(BRotateImage);
    right->addLayout(browse);
    auto* description = new QHBoxLayout;
    description->addWidget(new QLabel(u("Opis obrazu:"), this));
    description->addWidget(Opis, 1);
    description->addWidget(bbOpisOk);
    right->addLayout(description);
    main->addLayout(right, 1);

    // Until a scanner is started there is no source to choose and no page to act on, so only the
    // start button and the description controls stay enabled. setStarted opens the source
    // controls, and OnPostScan the page buttons.
    for (QWidget* w : std::initializer_list<QWidget*>{Sources, BSelectSrc, BAcquire, BUploadImg, BSaveImg, BPrevPic, BNextPic,
                                                      BDeleteImage, BRotateImage})
        w->setEnabled(false);

    // Wraps a handler without arguments so that the click runs it inside platform::runReported
    // under the window's name. An exception must not travel out of a slot through Qt's event loop,
    // and handlers such as BSaveImgClick let theirs go up to this wrapper.
    auto reported = [this](void (TfmMediaAdd::*handler)()) {
        return [this, handler] { platform::runReported([this, handler] { (this->*handler)(); }, objectName()); };
    };
    connect(BStartStop, &QPushButton::clicked, this, reported(&TfmMediaAdd::BStartStopClick));
    connect(BSelectSrc, &QPushButton::clicked, this, reported(&TfmMediaAdd::BSelectSrcClick));
    connect(BAcquire, &QPushButton::clicked, this, reported(&TfmMediaAdd::BAcquireClick));
    connect(BPrevPic, &QPushButton::clicked, this, reported(&TfmMediaAdd::BPrevPicClick));
    connect(BNextPic, &QPushButton::clicked, this, reported(&TfmMediaAdd::BNextPicClick));
    connect(bbOpisOk, &QPushButton::clicked, this, reported(&TfmMediaAdd::bbOpisOkClick));
    connect(BRotateImage, &QPushButton::clicked, this, reported(&TfmMediaAdd::BRotateImageClick));
    connect(BDeleteImage, &QPushButton::clicked, this, reported(&TfmMediaAdd::BDeleteImageClick));
    connect(BSaveImg, &QPushButton::clicked, this, reported(&TfmMediaAdd::BSaveImgClick));
    connect(BUploadImg, &QPushButton::clicked, this, reported(&TfmMediaAdd::BUploadImgClick));
    // The activated signal comes only from a choice by the user, so refilling the list in
    // fillSources does not reopen a scanner; currentIndexChanged would fire there as well.
    connect(Sources, &QComboBox::activated, this, &TfmMediaAdd::SourcesChange);
    connect(&m_scanner, &platform::Scanner::progress, ProgressBar1, &QProgressBar::setValue);
    connect(&m_scanner, &platform::Scanner::finished, this, &TfmMediaAdd::OnPostScan);
}

TfmMediaAdd::~TfmMediaAdd() = default;

void TfmMediaAdd::fillSources()
{
    // The open device's name is read before the list is rebuilt, so that the selection can return
    // to it. Each entry shows the label and carries the device name as its data. findData gives -1
    // for a device that is no longer listed, and max turns that into 0, the first entry.
    const QString current = m_scanner.deviceName();
    Sources->clear();
    for (const platform::Scanner::Device& d : platform::Scanner::devices())
        Sources->addItem(d.label, d.name);
    Sources->setCurrentIndex(std::max(0, Sources->findData(current)));
}

void TfmMediaAdd::setPageButtons(bool on)
{
    for (QPushButton* b : {BPrevPic, BNextPic, BSaveImg, BUploadImg, BDeleteImage, BRotateImage})
        b->setEnabled(on);
}

void TfmMediaAdd::setStarted(bool on)
{
    m_started = on;
    BStartStop->setText(on ? u("Zatrzymaj skaner") : u("Uruchom skaner"));
    for (QWidget* w : std::initializer_list<QWidget*>{BAcquire, BSelectSrc, Sources})
        w->setEnabled(on);
    // The page buttons go off after a start as well as after a stop; the next page that arrives in
    // OnPostScan enables them again.
    setPageButtons(false);
    m_position = 0;
    currImg->setText(NoImages);
}

void TfmMediaAdd::BStartStopClick()
{
    if (m_started) {
        m_scanner.close();
        Sources->clear();
        setStarted(false);
        return;
    }
    // A scanner that cannot be started leaves the window as it was, without a word.
    const auto devices = platform::Scanner::devices();
    // The first listed device is tried, and the size test stands first because front() on an empty
    // list is undefined. fillSources runs only after a successful open, since it selects the entry
    // by the open device's name.
    const bool on = !devices.empty() && m_scanner.open(devices.front().name);
    if (on)
        fillSources();
    setStarted(on);
}

void TfmMediaAdd::BSelectSrcClick()
{
    fillSources();
}

void TfmMediaAdd::SourcesChange(int index)
{
    const QString name = Sources->itemData(index).toString();
    // Choosing the device that is already open does nothing, so it is not opened a second time. An
    // entry without a device name is ignored too.
    if (!m_started || name.isEmpty() || name == m_scanner.deviceName())
        return;
    if (!m_scanner.open(name))
        platform::ui().warning(m_scanner.lastError());
}

void TfmMediaAdd::BAcquireClick()
{
    // The limit is tested before the scanner starts, so the user does not wait for a page that
    // could not be kept.
    if (m_pages.isFull()) {
        platform::ui().warning(u("Można zeskanować najwyżej %1 stron.").arg(ScannedPages::MaxPages));
        return;
    }
    if (!m_scanner.acquire(scanSettings)) {
        platform::ui().warning(m_scanner.lastError());
        return;
    }
    // Off until OnPostScan, so a second scan cannot be asked for while one is running. The
    // description is cleared here, at the start, so text typed during the scan survives and can be
    // confirmed for the new page.
    BAcquire->setEnabled(false);
    TxtAction->setText(u("Image scan..."));
    ProgressBar1->setValue(0);
    Opis->clear();
}

void TfmMediaAdd::OnPostScan(const QImage& image, const QString& error)
{
    // Comes before the early returns, so a failed scan also gives the button back, unless the
    // scanner has been stopped meanwhile.
    BAcquire->setEnabled(m_started);
    TxtAction->clear();
    // A null image means that no page came. Without an error text the scan ends silently; in both
    // cases the pages and the position stay as they were.
    if (image.isNull()) {
        if (!error.isEmpty())
            platform::ui().warning(error);
        return;
    }
    if (!m_pages.add(image)) {
        platform::ui().warning(u("Nie można zachować zeskanowanego obrazu."));
        return;
    }
    // The new page is the last one: with three pages the position becomes 2, Previous is enabled
    // and Next is not. The description is not loaded, which keeps what was typed while scanning.
    m_position = m_pages.count() - 1;
    showPage(ScannedCaption, false);
    BPrevPic->setEnabled(m_position > 0);
    BNextPic->setEnabled(false);
    for (QPushButton* b : {BSaveImg, BUploadImg, BDeleteImage, BRotateImage})
        b->setEnabled(true);
}

void TfmMediaAdd::showPage(const char* caption, bool withDescription)
{
    const QSize size = m_pages.size(m_position);
    // Positions count from 0 and captions from 1, so position 0 is shown as image 1. The caller
    // must make sure that the position names an existing page.
    currImg->setText(QString::asprintf(caption, m_position + 1, size.width(), size.height(), m_pages.depth(m_position)));
    const QPixmap pixmap = QPixmap::fromImage(m_pages.image(m_position));
    // Only the pixmap on screen is scaled; the page in m_pages keeps its full size. A 1000 x 2000
    // page in a 420 x 480 label is drawn as 240 x 480.
    Image1->setPixmap(pixmap.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (withDescription)
        Opis->setText(m_pages.description(m_position));
}

void TfmMediaAdd::BPrevPicClick()
{
    // Both buttons are recomputed even when no move was possible, so their state follows the
    // position and the count.
    if (m_position > 0 && m_position < m_pages.count()) {
        --m_position;
        showPage(PageCaption, true);
    }
    BPrevPic->setEnabled(m_position > 0);
    BNextPic->setEnabled(m_position < m_pages.count() - 1);
}

void TfmMediaAdd::BNextPicClick()
{
    if (m_position >= 0 && m_position < m_pages.count() - 1) {
        ++m_position;
        showPage(PageCaption, true);
    }
    BNextPic->setEnabled(m_position < m_pages.count() - 1);
    BPrevPic->setEnabled(m_position > 0);
}

void TfmMediaAdd::bbOpisOkClick()
{
    // The text reaches the page only here. Moving to another page loads that page's description
    // over anything left unconfirmed.
    if (m_position >= 0 && m_position < m_pages.count())
        m_pages.setDescription(m_position, Opis->text());
}

void TfmMediaAdd::BRotateImageClick()
{
    if (m_position < 0 || m_position >= m_pages.count())
        return;
    if (!m_pages.rotate(m_position)) {
        platform::ui().warning(u("Nie można obrócić obrazu."));
        return;
    }
    // The caption is rebuilt because a turn can swap width and height. The description field is
    // left alone, so unconfirmed text in it stays.
    showPage(PageCaption, false);
}

void TfmMediaAdd::BDeleteImageClick()
{
    if (m_position < 0 || m_position >= m_pages.count())
        return;
    m_pages.remove(m_position);
    // With the last page gone there is nothing for showPage to draw, so the window is emptied by
    // hand. Position 0 with a count of 0 fails the range checks of the other handlers.
    if (m_pages.count() == 0) {
        Image1->clear();
        Opis->clear();
        setPageButtons(false);
        m_position = 0;
        currImg->setText(NoImages);
        return;
    }
    // The index stays where it was unless it now lies past the end: deleting at position 2 of
    // three pages gives min(2, 1) = 1, while deleting at 0 stays at 0.
    m_position = std::min(m_position, m_pages.count() - 1);
    showPage(PageCaption, true);
    BPrevPic->setEnabled(m_position > 0);
    BNextPic->setEnabled(m_position < m_pages.count() - 1);
}

void TfmMediaAdd::BSaveImgClick()
{
    if (m_position < 0 || m_position >= m_pages.count())
        return;
    QFileDialog dialog(this);
    dialog.setObjectName(u("SaveDialog1"));
    const QStringList filters = reg::frame::nameFilters(u("JPEG files|*.jpg|BMP files|*.bmp|TIFF files|*.tif"));
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(u("jpg"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (platform::ui().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    const QImage page = m_pages.image(m_position);
    // The file format follows the chosen filter, not the typed extension: 0 is JPEG, 1 BMP, 2
    // TIFF, so the order of the filter string above matters. An unmatched filter gives -1 and is
    // taken as JPEG.
    const int kind = std::max<int>(0, int(filters.indexOf(dialog.selectedNameFilter())));
    if (kind == 0) {
        platform::writeJpeg(page, path); // its failure reaches the user
        return;
    }
    // Encoded and checked in memory first: a format the page cannot be written in, or a full disk,
    // leaves the old file of that name whole.
    if (const QString reason = platform::writeWholeImage(page, path, kind == 1 ? "BMP" : "TIFF"); !reason.isEmpty())
        platform::ui().error(platform::fileNotSavedText(path, reason));
}

void TfmMediaAdd::BUploadImgClick()
{
    platform::WaitCursor wait;
    // The callback moves the position to the page StorePages reports and shows it, so the user can
    // follow the progress. An empty result means success; otherwise it is the text to show.
    const QString failure = StorePages(m_dm, m_pages, folder.isEmpty() ? mediaWorkFolder() : folder, [this](int page) {
        m_position = page;
        showPage(PageCaption, true);
    });
    if (!failure.isEmpty())
        platform::ui().error(failure);
}

} // namespace rub
