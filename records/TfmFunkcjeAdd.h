#pragma once

#include "records/RecordDialog.h"

namespace data {
class TdmFib;
}

namespace records {

// "Dodawanie funkcji": adds a function held in the chamber to the current member, or, with
// SelectOnly, only hands the chosen function back to the group command.
class TfmFunkcjeAdd : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmFunkcjeAdd(data::TdmFib& fib, QWidget* parent = nullptr);

    bool SelectOnly = false;
    int SelectedFunkcjaId = 0;
    QString SelectedFunkcjaText;

    DictionaryBox* dbcbFunkcje;

public slots:
    void bbOkClick();

private:
    data::TdmFib& m_fib;
};

inline const QString NoFunctionText = QStringLiteral("Nie wybrano funkcji!");

} // namespace records
