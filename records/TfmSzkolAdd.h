#pragma once

#include "records/RecordDialog.h"
#include "records/TrainingCatalogue.h"

class QCheckBox;
class QLineEdit;

namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
}

namespace records {

// "Dodawanie do rejestru szkoleń": picks a catalogue training and adds it to the current member, or,
// with SelectOnly, only hands it back to the group command.
class TfmSzkolAdd : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmSzkolAdd(data::TdmFib& fib, QWidget* parent = nullptr);

    bool SelectOnly = false;
    int SelectedSzkolId = 0;
    int SelectedZaproszony = 0;
    QString SelectedSzkolText;

    CatalogueView catalogue; // dbgSzkolenia, dbmSzkolOpis, dbmSzkolOrganizator
    QCheckBox *cbFiData, *cbFiOrg, *cbZaprAdd;
    QDateEdit* dtpData;
    QLineEdit* edFiOrg;

    CatalogueFilter filter() const;
    platform::DataBinding& binding() const { return *m_binding; }

public slots:
    void FormShow();
    void edFiOrgChange();
    void bbOkClick();

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_fib;
    platform::DataBinding* m_binding;
};

// "Edycja rejestru szkoleń": the three marks of the current training entry, which the caller has
// put into edit state; every close but a successful OK cancels the change.
class TfmSzkolEdit : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmSzkolEdit(data::TdmFib& fib, QWidget* parent = nullptr);
    QCheckBox *dbcbZapr, *dbcbObecn, *dbcbZasw;

public slots:
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_fib;
    platform::DataBinding* m_binding;
};

inline const QString NoTrainingText = QStringLiteral("Nie wybrano szkolenia!");

} // namespace records
