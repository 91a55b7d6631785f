#pragma once

#include "records/RecordDialog.h"

namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
}

namespace records {

// The catalogue of journals as the chooser and the mailing-list window show it: title, kind and
// the chamber that sends it.
void bindJournalGrid(platform::DataBinding& binding, QTableView* grid, platform::Dataset& journals);

// "Wybierz czasopismo": the journal chooser. In GroupMode 0 OK subscribes the current member to the
// chosen journal; in GroupMode 1 it only chooses one (the current DT_CZAS row) for a group command.
class TfmSubskrAdd : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmSubskrAdd(data::TdmFib& fib, QWidget* parent = nullptr);

    quint8 GroupMode = 0;
    QTableView* dbgAddCzas;

public slots:
    void FormShow();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void subscribe();
    data::TdmFib& m_fib;
    platform::DataBinding* m_binding;
};

} // namespace records
