#pragma once

#include "records/RecordDialog.h"
#include "records/RecordLogic.h"

class QLineEdit;
class QPlainTextEdit;

namespace platform {
class OptionalDateEdit;
}

namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
}

namespace records {

// The controls both aid dialogs share, with the checks of their OK.
class AidDialog : public RecordDialog {
    Q_OBJECT
public:
    AidDialog(data::TdmFib& fib, const QString& objectName, const QString& caption, bool bound, QWidget* parent);

    QLineEdit* numberEdit;
    // A date the row does not hold shows empty and stays so unless the clerk picks a day.
    platform::OptionalDateEdit* dtpDataUchwaly;
    QLineEdit* edKwotaWyplaty;
    platform::OptionalDateEdit* dtpDataWyplaty;
    QPlainTextEdit* descriptionMemo;

protected:
    // The checks in their order; the amount when they pass, else nothing (the message was shown).
    std::optional<platform::Money> checked() const;
    // Sets the five columns of the aid row from the controls.
    void writeRow(platform::Dataset& aid, const platform::Money& amount) const;
    platform::Dataset& aid() const;

    data::TdmFib& m_fib;
    platform::DataBinding* m_binding = nullptr;
};

// "Dodawanie zapomogi": adds an aid payment to the current member.
class TfmZapomogiAdd : public AidDialog {
    Q_OBJECT
public:
    explicit TfmZapomogiAdd(data::TdmFib& fib, QWidget* parent = nullptr);
    QLineEdit* edNrUchwaly() const { return numberEdit; }
    QPlainTextEdit* meOpis() const { return descriptionMemo; }

public slots:
    void FormShow();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// "Edytowanie zapomogi": edits the current aid payment, which the caller has put into edit state.
class TfmZapomogiEdit : public AidDialog {
    Q_OBJECT
public:
    explicit TfmZapomogiEdit(data::TdmFib& fib, QWidget* parent = nullptr);

public slots:
    void FormShow();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace records
