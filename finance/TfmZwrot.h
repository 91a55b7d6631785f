#pragma once

#include "finance/PaymentDialogs.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace finance {

// "Zwrot nadpłaty": refunds an overpayment from the member's balance of the office (kind 8).
class TfmZwrot : public QDialog {
    Q_OBJECT
public:
    // `openingBalance`: the balance after underpayment the dialog checks against.
    TfmZwrot(MemberAccount account, Money openingBalance, QWidget* parent = nullptr);

    QDateEdit* dtpData;
    QLineEdit* edKwota;
    QLineEdit* edSaldo;
    QPlainTextEdit* edUwagi;
    QPushButton* bbOk;

    static QString QuestionText(const QString& amount) { return QStringLiteral("Dokonać zwrotu kwoty %1 zł?").arg(amount); }

public slots:
    void FormShow();
    void edKwotaChange();
    void bbOkClick();

private:
    MemberAccount m_account;
    Money m_opening;
};

} // namespace finance
