#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextEdit;

namespace data {
class TdmRub;
}
namespace platform {
class DataBinding;
class Transaction;
}

namespace rub {

// "Edycja aktu prawnego": one legal act, the current row of the acts search, with its dates,
// texts and marks and what it allows on the pages of its kind. The window writes nothing: its
// texts may be edited but are never stored, and its other editing controls have no action.
class TfmRubAktyPrawneEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfmRubAktyPrawneEdit(data::TdmRub& dm, QWidget* parent = nullptr);

    QDateEdit *dtpDataOd, *dtpDataDo;
    QCheckBox *cbValid, *cbPrzejsciowy;
    QTextEdit *edTextShort, *edText;
    QPushButton *bbOk, *bbCancel;
    QTabWidget* PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4;
    QCheckBox *cbAll, *cbAll1, *cbAll2, *cbAll3;
    QDateEdit *dtpAspektOd, *dtpAspektDo, *dtpAspekt1Od, *dtpAspekt1Do, *dtpAspekt2Od, *dtpAspekt2Do, *dtpAspekt3Od,
        *dtpAspekt3Do;
    QComboBox *cbSpec, *cbSpec1, *cbZakr1, *cbWykszt1, *cbKier1, *cbSpec2, *cbSpja2, *cbKara3;
    QPushButton *bbAdd, *bbDel, *bbAdd1, *bbDel1, *bbAdd2, *bbDel2, *bbAdd3, *bbDel3;
    QTableView *dbgSpec, *dbg1, *dbg2, *dbg3;

public slots:
    void FormShow();
    void cbAllClick();
    void cbAll1Click();
    void cbAll2Click();
    void cbAll3Click();
    void dtpDataDoCloseUp();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillList(QComboBox* box, const QString& select, const QString& textColumn);
    void FillActSpecialities(const QVariant& actId);
    // Whether a link row of the act has 0 in every one of the columns.
    bool anyRow(const QString& table, const QString& zeroColumns, const QVariant& actId);

    data::TdmRub& m_dm;
    platform::Transaction& m_reads;
    platform::DataBinding* m_binding;
};

} // namespace rub
