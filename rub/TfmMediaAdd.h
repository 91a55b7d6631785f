#pragma once

#include "platform/Scanner.h"
#include "rub/ScannedPages.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace data {
class TdmRub;
}

namespace rub {

// "Skanowanie dokumentów": scans pages of the current person's documents, lets the user page
// through them, rotate or delete them and describe each, saves one to disk, and stores them all in
// the register: a document row per page with its JPEG and upload body.
class TfmMediaAdd : public QDialog {
    Q_OBJECT
public:
    explicit TfmMediaAdd(data::TdmRub& dm, QWidget* parent = nullptr);
    ~TfmMediaAdd() override;

    // Where the JPEG and the upload body of a stored page go; empty: the media work folder.
    QString folder;
    // What a scan asks of the scanner.
    platform::Scanner::Settings scanSettings;

    QComboBox* Sources;
    QPushButton *BStartStop, *BSelectSrc, *BAcquire, *BUploadImg, *BPrevPic, *BNextPic, *BDeleteImage, *BRotateImage,
        *BSaveImg, *bbOpisOk;
    QLabel *currImg, *Image1, *TxtAction;
    QLineEdit* Opis;
    QProgressBar* ProgressBar1;

    bool started() const { return m_started; }
    int position() const { return m_position; }
    const ScannedPages& pages() const { return m_pages; }
    platform::Scanner& scanner() { return m_scanner; }

public slots:
    void BStartStopClick();
    void BSelectSrcClick();
    void SourcesChange(int index);
    void BAcquireClick();
    void BPrevPicClick();
    void BNextPicClick();
    void bbOpisOkClick();
    void BRotateImageClick();
    void BDeleteImageClick();
    void BSaveImgClick();
    void BUploadImgClick();

private:
    void OnPostScan(const QImage& image, const QString& error);
    void fillSources();
    // The buttons after a start or stop.
    void setStarted(bool on);
    // The page at the position with the caption of the pattern, its description in `Opis`.
    void showPage(const char* caption, bool withDescription);
    void setPageButtons(bool on);

    data::TdmRub& m_dm;
    platform::Scanner m_scanner;
    ScannedPages m_pages;
    bool m_started = false;
    int m_position = -1;
};

} // namespace rub
