#pragma once

#include "register/SqlStatement.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace platform {
class Transaction;
}

namespace app {
class TfmGuage;
}

namespace reg {

// "Zmian grupy i stanu": one group for every member of the current search, in one statement.
class TfmGroupAll : public QDialog {
    Q_OBJECT
public:
    TfmGroupAll(platform::Transaction& transaction, QWidget* parent = nullptr);

    SqlStatement SelectionSql;      // the member keys of the whole current search
    app::TfmGuage* guage = nullptr; // the progress window, when there is one
    std::function<void()> requery;  // leFiNrChange, back on the same member

    QCheckBox* CheckGrupa;
    QLineEdit* edGrupa;
    QPushButton* bbOk;
    QPushButton* bbCancel;

public slots:
    void bbOkClick();

private:
    platform::Transaction& m_transaction;
};

} // namespace reg
