#pragma once

#include "finance/PaymentDialogs.h"

#include <QDialog>

#include <functional>
#include <memory>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
class Dataset;
}

namespace finance {

// "Przeksięgowanie": moves money from the current member's regional balance to another member's,
// found by his number. The dialog stays open for further transfers.
class TfmPrzeksiegowanie : public QDialog {
    Q_OBJECT
public:
    // `giver`: the current member's account (the balance as stored); `afterTransfer` runs after each
    // booked transfer (the payments tab re-reads its lists and buttons).
    TfmPrzeksiegowanie(data::TdmFib& local, MemberAccount giver, QString giverNumber,
                       std::function<void()> afterTransfer = {}, QWidget* parent = nullptr);
    ~TfmPrzeksiegowanie() override;

    QLineEdit* edKwota;
    QLineEdit* edSaldo;
    QDateEdit* dtpData;
    QPlainTextEdit* edUwagi;
    QLineEdit* edNumer;
    QLineEdit* dbNrIdent;
    QToolButton* SpeedButton1;
    QTableView* dbgWplaty;
    QPushButton* bbOk;

    static QString QuestionText(const QString& amount)
    {
        return QStringLiteral("Dokonać przeksięgowania kwoty %1 zł?").arg(amount);
    }
    // The receiver found by the last search (0: none).
    qint64 receiverId() const { return m_receiver; }

public slots:
    void FormShow();
    void edNumerKeyPress();
    void edKwotaChange();
    void bbOkClick();
    void SpeedButton1Click();

private:
    platform::Dataset& ds(const char* name) const;
    void closeReceiver();
    void readOpeningBalance();

    data::TdmFib& m_local;
    MemberAccount m_giver;
    QString m_giverNumber;
    std::function<void()> m_afterTransfer;
    std::unique_ptr<platform::DataBinding> m_binding;
    Money m_opening;
    qint64 m_receiver = 0;
};

} // namespace finance
