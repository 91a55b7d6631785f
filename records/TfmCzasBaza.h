#pragma once

#include "records/RecordDialog.h"

#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;

namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
}

namespace records {

// "Lista czasopism": the catalogue of the chamber's own journals and the national chamber's,
// added to, edited and deleted from. The national chamber's journals are read-only here.
class TfmCzasBaza : public RecordDialog {
    Q_OBJECT
public:
    // `ownChamber` gives the own chamber's id, the DOSTEP of a new journal.
    TfmCzasBaza(data::TdmFib& fib, std::function<QString()> ownChamber, QWidget* parent = nullptr);

    QTableView* dbgCzas;
    QPlainTextEdit* dbmCzasUwagi;
    QLineEdit *meAddTytul, *meAddWydawnictwo, *dbeTytul, *dbeWydawnictwo;
    DictionaryBox* dbCzasRodzaj;
    QComboBox* dbeCzasRodzaj;
    QPlainTextEdit *meAddUwagi, *dbmUwagi;
    QGroupBox *gbEdit, *gbDelete;
    QPushButton *bbAddOk, *bbAddCancel, *bbEditOk, *bbEditCancel, *bbDelete, *bbClose;

public slots:
    void FormShow();
    void bbAddOkClick();
    void bbAddCancelClick();
    void bbEditOkClick();
    void bbEditCancelClick();
    void bbDeleteClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    platform::Dataset& czas() const;
    // The edit and delete panels serve the own chamber's journals only.
    void updatePanels();
    bool isOwnJournal() const;
    void reread();
    data::TdmFib& m_fib;
    std::function<QString()> m_ownChamber;
    platform::DataBinding* m_binding;
};

} // namespace records
