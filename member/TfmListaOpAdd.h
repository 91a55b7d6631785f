#pragma once

#include "app/Session.h"
#include "member/ListOperation.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace app {
class TfmGuage;
}
namespace data {
class TdmFib;
}

namespace member {

// "Lista osób - przygotowanie operacji grupowej": a stored group operation over the persons the
// member list shows (a suspension or strike-off, an admission, a letter or a resumption), saved,
// run for every member of the search and printed through a template.
class TfmListaOpAdd : public QDialog {
    Q_OBJECT
public:
    struct Context {
        data::TdmFib* fib = nullptr;
        app::FeeReader fee;
        QDate today;
        int feeEntry = 0;
        app::TfmGuage* guage = nullptr;
        std::function<platform::SqlStatement()> selection;  // the member keys of the whole search
        std::function<void(const QString& command)> recompute;
        std::function<void(const QString& templateFile)> print;
        std::function<void()> afterSave;  // a new operation is offered in the main window
        std::function<bool(int kind)> mayExecute; // the user's rights to carry out an operation of a kind
    };

    explicit TfmListaOpAdd(Context context, QWidget* parent = nullptr);

    // 0 a new operation; otherwise the key of the stored operation shown.
    int ExistingOperation = 0;
    void FormShow();

    void bbListCreateClick();
    void bbExecClick();
    void bbPrintClick();

    QLineEdit* edNazwa;
    QLineEdit* edSzablon;
    QToolButton* SpeedButton1;
    QRadioButton* rbZawiesz;
    QRadioButton* rbPrzyjecie;
    QRadioButton* rbKoresp;
    QRadioButton* rbWzn;
    QTabWidget* pcOperacje;
    // suspension or strike-off
    QComboBox* cbPowod;
    QLineEdit* edUchwalaOd;
    QDateEdit* dtpDataUchwalyOd;
    QDateEdit* dtpOd;
    QDateEdit* dtpDataPrez;
    QPlainTextEdit* meUwagi;
    // admission
    QLineEdit* edNrUchwaly;
    QDateEdit* dtpDataUchwaly;
    QDateEdit* dtpDataPrzyjecia;
    QDateEdit* dtpDataPrez1;
    // correspondence
    QComboBox* cbRodzaj;
    QDateEdit* dtpData;
    QPlainTextEdit* meOpis;
    // resumption
    QLineEdit* edNrUchwalyWzn;
    QDateEdit* dtpDataUchwalyDo;
    QDateEdit* dtpDo;
    QDateEdit* dtpDataPrez2;

    QPushButton* bbListCreate;
    QPushButton* bbExec;
    QPushButton* bbPrint;
    QPushButton* bbClose;

    int chosenKind() const;
    void chooseKind(int kind);
    ListOperation operation() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void edUchwalaOdChange();
    void edNrUchwalyChange();
    void SpeedButton1Click();

    void showOperation(const ListOperation& operation);
    bool executionAllowed(int kind) const;
    void showStoredWithClerksChanges();

    Context m_context;
    bool m_loading = false;
    std::optional<ListOperation> m_read; // the stored operation as the window read it
    ListOperation m_shown;               // what the window showed of it
};

// Supplies the list operations' window to the main window's list-operation panel.
void RegisterListOperations(std::function<TfmListaOpAdd::Context()> context, std::function<QWidget*()> parent);

} // namespace member
