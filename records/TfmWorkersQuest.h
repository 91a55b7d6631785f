#pragma once

#include "records/RecordDialog.h"

class QTableView;

namespace data {
class TdmFib;
class Tdb;
}
namespace platform {
class DataBinding;
}

namespace records {

class TfmZawodAdd;
class TfmJezykAdd;

// "Dodatkowe informacje o członku": the current member's professions and languages. In the
// national office it shows the central rows, read-only.
class TfmWorkersQuest : public RecordDialog {
    Q_OBJECT
public:
    // The dialogs it opens are the application's start-up instances, found by these functions.
    struct Dialogs {
        std::function<QDialog*()> zawodAdd, jezykAdd, jezykEdit;
    };
    TfmWorkersQuest(data::TdmFib& fib, data::Tdb* central, Dialogs dialogs, QWidget* parent = nullptr);

    QTableView *dbgZawod, *dbgJezyki;
    QPushButton *bbZawodAdd, *bbZawodDel, *bbJezykAdd, *bbJezykDel, *bbJezykEdit, *bbExit;

public slots:
    void FormShow();
    void FormClose();
    void bbZawodAddClick();
    void bbJezykAddClick();
    void bbJezykEditClick();
    void bbZawodDelClick();
    void bbJezykDelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startAndShow(const QString& dataset, QDialog* dialog, bool edit);
    void deleteCurrent(const QString& dataset, const QString& question);

    data::TdmFib& m_fib;
    data::Tdb* m_central;
    Dialogs m_dialogs;
    platform::DataBinding* m_binding;
    QStringList m_openedCentral;
};

} // namespace records
