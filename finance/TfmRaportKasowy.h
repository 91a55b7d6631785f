#pragma once

#include "finance/CashReportLogic.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace platform {
class DataBinding;
class Dataset;
}
namespace reg {
class CommandRegistry;
}

namespace finance {

// "Raport kasowy": the regional office's valid payments matching the clerk's criteria, their sum
// and count. Made once and only hidden when closed.
class TfmRaportKasowy : public QDialog {
    Q_OBJECT
public:
    TfmRaportKasowy(platform::Dataset& payments, std::function<QDate()> workDate, QWidget* parent = nullptr);
    ~TfmRaportKasowy() override;

    // What a showing does: the list back to its own select, the criteria reset.
    void PrepareShow();
    void ResetCashReport();
    void RunCashReport();
    void ShowCashTotals(const platform::SqlStatement& conditions);
    CashReportCriteria criteria() const;
    // Fills "raport_kasowy.rtf" with the listed payments and the sum, and opens the result.
    void PrintCashReport();
    // The template: beside the program unless set.
    QString templatePath() const;
    void setTemplatePath(const QString& path) { m_templatePath = path; }

    QLineEdit *edNazwisko, *edImie, *edKwotaOd, *edKwotaDo;
    QCheckBox *cbKwotaOd, *cbKwotaDo, *cbDataWyciagu, *cbDataWplatyOd, *cbDataWplatyDo;
    QComboBox *cbRodzaj, *cbRodzajWplaty;
    QDateEdit *dtpDataWyciagu, *dtpDataWplatyOd, *dtpDataWplatyDo;
    QPushButton *bbClear, *bbGenerujRaport, *bbRaportPrint, *bbCancel;
    QTableView* dgRaportKasowy;
    QLabel *laSumaVal, *lalRekordowVal;

private:
    void kindChosen(int index);

    platform::Dataset& m_payments;
    std::function<QDate()> m_workDate;
    std::unique_ptr<platform::DataBinding> m_binding;
    platform::SqlStatement m_baseSql;
    platform::SqlStatement m_whereSql;
    QString m_templatePath;
};

// Registers the cash report (made once, on first use) and the command "TfmRaportKasowy".
void RegisterRaportKasowy(reg::CommandRegistry& commands, std::function<platform::Dataset*()> payments,
                          std::function<QDate()> workDate);

} // namespace finance
