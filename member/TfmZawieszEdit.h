#pragma once

#include "member/FeeChecks.h"
#include "member/Suspensions.h"
#include "member/TfmZawieszAdd.h"

#include <QDialog>

namespace member {

// "Edycja zawieszeń i skreśleń": the member's entry, chiefly the end of a suspension by its
// resolution once his balances cover what falls due. Every check runs before anything is written;
// the member's status, both presidium dates and the entry are then one unit.
class TfmZawieszEdit : public SuspensionDialog {
    Q_OBJECT
public:
    TfmZawieszEdit(TfmZawieszAdd::Context context, int entryId, QWidget* parent = nullptr);

    void bbOkClick();
    void done(int result) override;

    QComboBox*& dbcbPowod{m_form.reason};
    QLineEdit*& dbeUchwalaOd{m_form.numberFrom};
    QLineEdit*& dbeUchwalaDo{m_form.numberTo};
    QPlainTextEdit*& DBMemo1{m_form.remarks};

private:
    void FormShow();
    void dbeUchwalaDoChange();
    void reasonChosen();
    // The entry as the controls hold it (the end date whether or not an end number is given).
    SuspensionEntry controlsEntry() const;

    TfmZawieszAdd::Context m_context;
    SuspensionEntry m_entry;       // as stored when the window read it
    SuspensionEntry m_shown;       // as the controls showed it
    QDate m_presidiumFrom, m_presidiumTo;           // the stored presidium dates (no-date value for none)
    QDate m_shownPresidiumFrom, m_shownPresidiumTo; // as the pickers showed them
    int m_state = 0;
    QDate m_insuredUntil;
    bool m_systemAllowsEntryFee = false;
};

} // namespace member
