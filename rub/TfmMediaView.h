#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace rub {

// The preview of a stored document: on show it writes the download request of the document for
// the media server; the image area stays empty, since nothing here fetches the answer.
class TfmMediaView : public QDialog {
    Q_OBJECT
public:
    explicit TfmMediaView(QWidget* parent = nullptr);

    int mediaId() const { return m_mediaId; }
    // The folder the request goes to (the media work folder unless a test sets another).
    QString folder;

    QLabel* JvImage1;
    QPushButton* bbClose;

public slots:
    void SetMediaId(int id) { m_mediaId = id; }
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_mediaId = 0;
};

} // namespace rub
