#pragma once

#include "finance/Fees.h"
#include "finance/PaymentBuffers.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace platform {
class Transaction;
}

namespace finance {

// "Przenieś do bufora": moves a statement line, or part of its amount, to another buffer.
class TfmBuforPrzenies : public QDialog {
    Q_OBJECT
public:
    explicit TfmBuforPrzenies(QWidget* parent = nullptr);

    // The line to move and where it may go: set before the dialog is shown.
    void Prepare(platform::Transaction& transaction, const YearFees& fees, qint64 lineId, int currentBuffer,
                 Money fullAmount, const std::vector<PaymentBuffer>& buffers);

    QLineEdit* edSaldo;
    QLineEdit* edKwota;
    QCheckBox* cbWhole;
    QComboBox* cbBufor;
    QCheckBox* cbPodst;
    QPushButton* bbOk;
    QPushButton* bbCancel;

public slots:
    void FormShow();
    void bbOkClick();
    void edKwotaChange();
    void cbWholeClick();
    void cbPodstClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The amount to move: the whole one, or what the clerk typed (none when it is not an amount).
    std::optional<Money> amount() const;
    // After another desk's change: the line read again, its amount offered anew ("Dostępne:" and
    // the most "Kwota:" takes); false, the clerk told why, when there is nothing left to move.
    bool reread();

    platform::Transaction* m_tx = nullptr;
    YearFees m_fees;
    qint64 m_lineId = 0;
    int m_currentBuffer = 0;
    Money m_full;
};

} // namespace finance
