#pragma once

#include "finance/PaymentDialogs.h"

#include <QDialog>

#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace finance {

// "Zwrot do bufora wpłat": returns all or part of the regional balance to a payment buffer as a
// new statement line. Made once and shown again for each return.
class TfmZwrotBufor : public QDialog {
    Q_OBJECT
public:
    explicit TfmZwrotBufor(QWidget* parent = nullptr);

    // Prepares a showing: the member's account (its balance is the available amount), the payment
    // current in the list (its date and remarks go to the new line) and the buffers (ID, NAZWA).
    void Prepare(MemberAccount account, const PaymentEntry& currentPayment,
                 std::vector<std::pair<int, QString>> buffers);

    QLineEdit* edSaldo;
    QLineEdit* edKwota;
    QCheckBox* cbWhole;
    QComboBox* cbBufor;
    QCheckBox* cbPodst;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    static QString QuestionText(const QString& amount)
    {
        return QStringLiteral("Dokonać zwrotu kwoty %1 zł do bufora wpłat?").arg(amount);
    }
    static QString DoneText() { return QStringLiteral("Operacja wykonana!"); }

public slots:
    void FormShow();
    void edKwotaChange();
    void cbWholeClick();
    void cbPodstClick();
    void bbOkClick();
    void bbCancelClick();

private:
    MemberAccount m_account;
    PaymentEntry m_payment;
};

} // namespace finance
