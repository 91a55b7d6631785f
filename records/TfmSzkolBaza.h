#pragma once

#include "records/RecordDialog.h"
#include "records/TrainingCatalogue.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
}

namespace records {

// "Baza szkoleń": the catalogue of trainings, narrowed by a period and the beginning of the
// organiser, counted, added to, edited and deleted from. Closing drops the filter.
class TfmSzkolBaza : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmSzkolBaza(data::TdmFib& fib, QWidget* parent = nullptr);

    CatalogueView catalogue;
    QPushButton* bbRecCount;
    QCheckBox *cbFiData, *cbFiOrg;
    QDateEdit *dtpDataOd, *dtpDataDo, *dtpAddData;
    QLineEdit *edFiOrg, *dbeEditData;
    QPlainTextEdit *meAddOpis, *meAddOrganizator, *dbmEditOpis, *dbmEditOrganizator;
    QPushButton *bbAddOk, *bbAddCancel, *bbEditOk, *bbEditCancel, *bbDelete, *bbClose;

    // The filter the controls ask for now.
    CatalogueFilter filter() const;

public slots:
    void FormShow();
    void edFiOrgChange();
    void bbRecCountClick();
    void bbAddOkClick();
    void bbAddCancelClick();
    void bbEditOkClick();
    void bbEditCancelClick();
    void bbDeleteClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void done(int result) override;

private:
    platform::Dataset& szkol() const;
    data::TdmFib& m_fib;
    platform::DataBinding* m_binding;
};

} // namespace records
