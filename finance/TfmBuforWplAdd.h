#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace platform {
class Transaction;
}

namespace finance {

// The form of a payment buffer: its name and the amounts it accepts.
class BufferForm : public QDialog {
    Q_OBJECT
public:
    QLineEdit* edNazwa;
    QLineEdit* edKwoty;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    // The transaction the buffer is written on (the local update transaction).
    void setTransaction(platform::Transaction* transaction) { m_tx = transaction; }

public slots:
    virtual void bbOkClick() = 0;

protected:
    BufferForm(const QString& caption, QWidget* parent);
    // The refusal of the typed name and amounts (shown), or true when they may be stored.
    bool accepted(const QString& failureText);
    platform::Transaction* m_tx = nullptr;
};

// "Bufor wpłat - dodawanie": a new buffer.
class TfmBuforWplAdd : public BufferForm {
    Q_OBJECT
public:
    explicit TfmBuforWplAdd(QWidget* parent = nullptr);
    // The id of the buffer stored by the last "Ok" (0: none).
    int storedId() const { return m_storedId; }

public slots:
    void FormShow();
    void bbOkClick() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_storedId = 0;
};

} // namespace finance
