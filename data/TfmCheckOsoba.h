#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace data {

class TdbWeb;

// "Sprawdzenie": asks the central register's web service for the certificates of a member number
// and shows its answer as it came. Closing hides the window; the number and answer stay.
class TfmCheckOsoba : public QDialog {
    Q_OBJECT
public:
    explicit TfmCheckOsoba(TdbWeb& web, QWidget* parent = nullptr);

    QLabel* laNumer;
    QLineEdit* edNumer;
    QPushButton* bbOk;
    QPushButton* bbCancel;
    QPlainTextEdit* Memo1;

public slots:
    void bbOkClick();
    void bbCancelClick();

private:
    TdbWeb& m_web;
};

} // namespace data
