#pragma once

#include "records/RecordDialog.h"

#include <array>

class QLineEdit;
class QPlainTextEdit;

namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
}

namespace records {

// "Zaświadczenie": corrects the dates and the number of the current certificate row, which the
// caller has put into edit state; every close but a successful OK cancels the edit.
class TfmZaswEdit : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmZaswEdit(data::TdmFib& fib, QWidget* parent = nullptr);

    // Issue, printing, membership from and until, insurance from and until.
    QDateEdit *dtpDataWydania, *dtpDataDruku, *dtpDataWaznosciOd, *dtpDataWaznosci, *dtpDataWaznosciUbezpOd,
        *dtpDataWaznosciUbezp;
    QLineEdit *DBEdit1, *dbeNumer;
    QPlainTextEdit* dbmeOpis;

    // The date columns in the order of the pickers.
    static const std::array<const char*, 6> DateColumns;

public slots:
    void FormShow();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::array<QDateEdit*, 6> pickers() const;

    data::TdmFib& m_fib;
    platform::DataBinding* m_binding;
};

// The date that stands for "no date".
inline const QDate EmptyDate{2002, 12, 31};

} // namespace records
