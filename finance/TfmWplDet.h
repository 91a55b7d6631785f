#pragma once

#include "finance/PaymentsTabLogic.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QPushButton;
class QTableView;

namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
}
namespace reg {
class TfmMain;
}

namespace finance {

class PaymentsTab;

// "Wpłaty": the current member's payments in a large grid with their details, both balances and
// four filter boxes of its own, and a print through a template of the clerk's choice. It shows the
// payments tab's dataset; hiding it (every way of closing) gives the tab its own filter back. Made
// once and shown again.
class TfmWplDet : public QDialog {
    Q_OBJECT
public:
    TfmWplDet(reg::TfmMain& main, data::TdmFib& local, PaymentsTab& payments);
    ~TfmWplDet() override;

    QTableView* dbgWplaty;
    QCheckBox* cbWplRelv;
    QCheckBox* cbWplNarv;
    QCheckBox* cbWplValid;
    QCheckBox* cbWplSaldo;
    QPushButton* bbWplPrint;
    QPushButton* bbClose;

    PaymentsFilter filter() const;

public slots:
    void FormShow();
    void BuildPaymentFilter();
    void bbWplPrintClick();
    void bbCloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void bindToOffice();
    reg::TfmMain& m_main;
    data::TdmFib& m_local;
    PaymentsTab& m_payments;
    std::unique_ptr<platform::DataBinding> m_binding;
};

// The text of "SEX" for first names: their last character in upper case (empty for none).
QString SexOfNames(const QString& names);

} // namespace finance
