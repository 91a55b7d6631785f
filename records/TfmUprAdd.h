#pragma once

#include "records/RecordDialog.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

namespace data {
class TdmFib;
}

namespace records {

// "Dodawnie uprawnień": adds a qualification to the current member. The lists store the chosen
// entry's dictionary code.
class TfmUprAdd : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmUprAdd(data::TdmFib& fib, QWidget* parent = nullptr);

    QLineEdit* leNr;
    QDateEdit* dtpData;
    DictionaryBox *cbSpec, *cbSpja, *cbRodzaj, *cbZakres, *cbUprTyp;
    QPlainTextEdit *meWydane, *meUwagi;

public slots:
    void FormShow();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_fib;
};

inline const QString IncompleteDataText = QStringLiteral("Niekompletne dane!");

} // namespace records
