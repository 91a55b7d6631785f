#pragma once

#include "rub/LegalActsSearch.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace data {
class TdmRub;
}
namespace platform {
class DataBinding;
class Dataset;
}

namespace rub {

// "Akty prawne": the legal acts of one kind, narrowed by what they must allow and by a date.
// The window lives for the program run and keeps its settings between openings; every opening
// repeats the search. Acts are shown, never changed: the grid is read-only and "Dodaj" and "Usuń"
// stay disabled.
class TfmRubAktyPrawne : public QDialog {
    Q_OBJECT
public:
    using DatasetByName = std::function<platform::Dataset*(const QString&)>;

    TfmRubAktyPrawne(data::TdmRub& dm, DatasetByName localDictionaries, QWidget* parent = nullptr);

    // The search as the controls now say.
    ActsSearchCriteria criteria() const;

    QComboBox* cbTypAktu;
    QCheckBox *cbStanPrawny, *CheckBox5;
    QDateEdit *dtpStanPrawny, *dtpStanPrawny1;
    QWidget *p1, *p2, *p3;
    QCheckBox *cbSpec, *cbZakr, *cbWykszt, *cbKier, *cbSpja, *cbSpec1, *cbKaraRodz;
    QComboBox *clSpec, *clZakr, *clWykszt, *clKier, *clSpja, *clSpec1, *clKaraRodz;
    QPushButton *bbFind, *BitBtn5, *BitBtn1, *BitBtn6, *bbClose;
    QTableView* dbgAktyPrawne;
    QLabel* recNumber;

    // "Szczegóły" opens this window on the current act; by default the application's
    // "fmRubAktyPrawneEdit".
    std::function<void()> showDetails;

public slots:
    void FormShow();
    void cbTypAktuChange();
    void bbFindClick();
    void BitBtn5Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillList(QComboBox* box, const QString& dataset, const QString& textField);

    data::TdmRub& m_dm;
    DatasetByName m_local;
    platform::DataBinding* m_binding;
};

} // namespace rub
