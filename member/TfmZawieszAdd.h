#pragma once

#include "app/Session.h"
#include "member/Suspensions.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace data {
class TdmFib;
}
namespace reg {
class CommandRegistry;
}

namespace member {

// "Zawieszenia i skreślenia": one suspension, strike-off or transfer entry for a member of the
// regional office, with his debts at the start.
class TfmZawieszAdd : public QDialog {
    Q_OBJECT
public:
    struct Context {
        data::TdmFib* fib = nullptr;
        app::FeeReader fee;
        int feeRelv = 0;  // the yearly fees of the current year
        int feeNarv = 0;
        QDate today;
        // The chamber-transfer dialog for the member: true when the user confirmed a chamber.
        std::function<bool()> transfer;
        // After an entry is stored (and after a failed write): the member's details re-read.
        std::function<void()> refreshMember;
        std::function<void()> updateSuspensionButtons;
    };

    TfmZawieszAdd(Context context, int wrkId, QWidget* parent = nullptr);

    void bbOkClick();

    QLineEdit* edUchwalaOd = nullptr;
    QDateEdit* dtpDataUchwalyOd = nullptr;
    QDateEdit* dtpOd = nullptr;
    QDateEdit* dtpDataWnioskuOd = nullptr;
    QDateEdit* dtpDataPrezOd = nullptr;
    QLineEdit* edUchwalaDo = nullptr;
    QDateEdit* dtpDataUchwalyDo = nullptr;
    QDateEdit* dtpDo = nullptr;
    QDateEdit* dtpDataWnioskuDo = nullptr;
    QDateEdit* dtpDataPrezDo = nullptr;
    QLineEdit* edDlug = nullptr;
    QLineEdit* edDlugK = nullptr;
    QPlainTextEdit* meUwagi = nullptr;
    QCheckBox* cbWpisowe = nullptr;
    QComboBox* cbPowod = nullptr;
    QPushButton* bbOk = nullptr;
    QPushButton* bbCancel = nullptr;

    LastPaidPeriods LastPaid;
    bool MemberSuspended = false;
    bool DebtCarriedOver = false;
    platform::Money Debt, DebtNational;

private:
    void FormShow();
    void resolutionNumberChanged();
    void reasonChanged();
    void computeDebt();
    int chosenKind() const;

    Context m_context;
    SuspensionMember m_member;
    bool m_systemAllowsEntryFee = false;
};

// The commands "TfmZawieszAdd", "bbFillDataClick" and "bbZawieszCancelClick" of the suspensions tab
// (and the start-up instance "fmZawieszCancel").
void RegisterSuspensionCommands(reg::CommandRegistry& commands, std::function<TfmZawieszAdd::Context()> context,
                                std::function<QWidget*()> parent);

} // namespace member
