#pragma once

#include "app/Session.h"
#include "member/Suspensions.h"

#include <QDialog>

#include <array>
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

// The controls the suspension entry and edit windows share, laid out alike.
struct SuspensionFormNames {
    const char* objectName;
    const char* caption;
    const char* reason;
    const char* numberFrom;
    const char* numberTo;
    const char* remarks;
    const char* entryFeeCaption;
    const char* okCaption;
    const char* cancelCaption;
};
struct SuspensionForm {
    QComboBox* reason = nullptr;
    QLineEdit* numberFrom = nullptr;
    std::array<QDateEdit*, 4> datesFrom{};  // resolution, start, request, presidium
    QLineEdit* numberTo = nullptr;
    std::array<QDateEdit*, 4> datesTo{};    // resolution, end, request, presidium
    QLineEdit* debt = nullptr;
    QLineEdit* debtNational = nullptr;
    QPlainTextEdit* remarks = nullptr;
    QCheckBox* entryFee = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
SuspensionForm buildSuspensionForm(QDialog& dialog, const SuspensionFormNames& names);

// A window of one entry: the controls both windows name alike.
class SuspensionDialog : public QDialog {
    Q_OBJECT
public:
    QDateEdit* dtpDataUchwalyOd = nullptr;
    QDateEdit* dtpOd = nullptr;
    QDateEdit* dtpDataWnioskuOd = nullptr;
    QDateEdit* dtpDataPrezOd = nullptr;
    QDateEdit* dtpDataUchwalyDo = nullptr;
    QDateEdit* dtpDo = nullptr;
    QDateEdit* dtpDataWnioskuDo = nullptr;
    QDateEdit* dtpDataPrezDo = nullptr;
    QLineEdit* edDlug = nullptr;
    QLineEdit* edDlugK = nullptr;
    QCheckBox* cbWpisowe = nullptr;
    QPushButton* bbOk = nullptr;
    QPushButton* bbCancel = nullptr;

protected:
    SuspensionDialog(const SuspensionFormNames& names, QWidget* parent);
    // Fills the reason list (the transfer last, when asked for) at its first item; whether the
    // system lets an entry fee be due again at the end.
    bool fillReasons(platform::Transaction& transaction, bool withTransfer);
    SuspensionForm m_form;
};

// "Zawieszenia i skreślenia": one suspension, strike-off or transfer entry for a member of the
// regional office, with his debts at the start.
class TfmZawieszAdd : public SuspensionDialog {
    Q_OBJECT
public:
    struct Context {
        data::TdmFib* fib = nullptr;
        app::FeeReader fee;
        int feeRelv = 0;  // the yearly fees of the current year
        int feeNarv = 0;
        int feeEntry = 0;  // the entry fee of the current year
        // The current year and whether its regional and national fees are defined: without them a
        // computed debt is refused rather than stored as 0.
        int feesYear = 0;
        bool debtFeesDefined = true;
        QDate today;
        // The chamber-transfer dialog for the member: true when the user confirmed a chamber.
        std::function<bool()> transfer;
        // After an entry is stored (and after a failed write): the member's details re-read.
        std::function<void()> refreshMember;
        std::function<void()> updateSuspensionButtons;
    };

    TfmZawieszAdd(Context context, int wrkId, QWidget* parent = nullptr);

    void bbOkClick();

    QComboBox*& cbPowod{m_form.reason};
    QLineEdit*& edUchwalaOd{m_form.numberFrom};
    QLineEdit*& edUchwalaDo{m_form.numberTo};
    QPlainTextEdit*& meUwagi{m_form.remarks};

    LastPaidPeriods LastPaid;
    bool MemberSuspended = false;
    bool DebtCarriedOver = false;
    platform::Money Debt, DebtNational;

private:
    void FormShow();
    void resolutionNumberChanged();
    void reasonChanged();
    void computeDebt();
    // The debts of the member read: carried over from a suspended member's latest entry, else computed.
    void readDebts(platform::Transaction& transaction);
    int chosenKind() const;

    Context m_context;
    SuspensionMember m_member;
    bool m_systemAllowsEntryFee = false;
};

// A new entry's resolution number and the fees of its start's year: the first refusal's message,
// or an empty text.
QString ResolutionAndFeesRefusal(const QString& resolution, const app::FeeReader& fee, int year);
// The same, the refusal told.
bool ResolutionAndFeesGiven(const QString& resolution, const app::FeeReader& fee, int year);

// The commands "TfmZawieszAdd", "TfmZawieszEdit", "bbFillDataClick" and "bbZawieszCancelClick" of the
// suspensions tab
// (and the start-up instance "fmZawieszCancel").
void RegisterSuspensionCommands(reg::CommandRegistry& commands, std::function<TfmZawieszAdd::Context()> context,
                                std::function<QWidget*()> parent);

} // namespace member
