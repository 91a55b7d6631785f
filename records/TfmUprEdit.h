#pragma once

#include "records/RecordDialog.h"

class QLineEdit;
class QPlainTextEdit;

namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
}

namespace records {

// "Edycja uprawnień": edits the current qualification in place; the caller has put it into edit
// state, and every close but a successful OK cancels the edit.
class TfmUprEdit : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmUprEdit(data::TdmFib& fib, QWidget* parent = nullptr);

    QLineEdit *dbeNr, *dbeData;
    QComboBox *dbcbSpec, *dbcbSpja, *dbcbRodzaj, *dbcbZakres, *cbUprTyp;
    QPlainTextEdit *dbmeWydane, *dbmeUwagi;

public slots:
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_fib;
    platform::DataBinding* m_binding;
};

} // namespace records
