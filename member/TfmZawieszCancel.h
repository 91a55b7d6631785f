#pragma once

#include "member/Suspensions.h"

#include <QDialog>

#include <functional>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace data {
class TdmFib;
}

namespace member {

// "Anulowanie zawieszenia": cancels the member's latest suspension entry, as a mistake or by a
// resolution. Made once; the cause and date chosen last stay for the next use.
class TfmZawieszCancel : public QDialog {
    Q_OBJECT
public:
    explicit TfmZawieszCancel(QWidget* parent = nullptr);

    // Shows the dialog modally for the entry; true when it was cancelled.
    bool cancelEntry(data::TdmFib& fib, int entryId);
    void bbOkClick();

    // After a cancellation: the member's details re-read and the tab's buttons updated.
    std::function<void()> afterCancel;

    QRadioButton* rbBlad = nullptr;
    QRadioButton* rbUchwala = nullptr;
    QLineEdit* dbeUchwalaDo = nullptr;
    QDateEdit* dtpDataUchwalyDo = nullptr;
    QPushButton* bbOk = nullptr;
    QPushButton* bbCancel = nullptr;

private:
    void causeChanged();

    data::TdmFib* m_fib = nullptr;
    SuspensionEntry m_read; // the entry as the dialog read it, the last time it read it
    bool m_readAgain = false; // read again after another desk's change
};

} // namespace member
