#pragma once

#include "register/SqlStatement.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class Transaction;
}

namespace app {
class TfmGuage;
}

namespace reg {

// "Grupowe dodawanie do rejestru korespondencji": one letter for every member of the current
// search, all of them or none.
class TfmKorespAddAll : public QDialog {
    Q_OBJECT
public:
    // The kinds come from DT_KOR_RODZAJ in KOD order; the stored kind is the position in that list.
    TfmKorespAddAll(platform::Transaction& transaction, QWidget* parent = nullptr);

    SqlStatement SelectionSql;      // the member keys of the whole current search
    app::TfmGuage* guage = nullptr;

    QDateEdit* dtpData;
    QComboBox* cbRodzaj;
    QPlainTextEdit* meOpis;
    QPushButton* bbOk;
    QPushButton* bbCancel;

public slots:
    void FormShow();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    platform::Transaction& m_transaction;
};

// The question before the window: "Napewno dodać wszystkie rekordy (N) do rejestru korepondencji?".
QString correspondenceQuestion(int memberCount);

} // namespace reg
