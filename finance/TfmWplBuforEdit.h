#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace data {
class TdmFib;
}

namespace finance {

// "Edycja wpłaty w buforze": another buffer for a member's buffered statement line (the current
// row of IBTWplatyBufory).
class TfmWplBuforEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfmWplBuforEdit(data::TdmFib& local, QWidget* parent = nullptr);

    QLineEdit* edKwota;
    QComboBox* cbBufor;
    QPlainTextEdit* dbmUwagi;
    QPushButton* bbOk;
    QPushButton* bbCancel;

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_local;
};

} // namespace finance
