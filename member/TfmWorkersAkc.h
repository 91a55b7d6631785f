#pragma once

#include "member/TfmZawieszAdd.h"

#include <QDate>
#include <QDialog>

#include <functional>

class QDateEdit;
class QLineEdit;
class QPushButton;

namespace reg {
class CommandRegistry;
}

namespace member {

// What the admission reads of the member.
struct AdmissionMember {
    int wrkId = 0;
    int state = 0;
    QString resolution;     // NRUCHWALY
    QDate resolutionDate;   // DATAUCHWALY, invalid when none
    QDate admitted;         // DATAPRZYJECIA
    QString number;         // NR_IDENT
    QString fromOtherChamber;  // OBCY
    int transgr = 0;
    bool workPeriodKnown = false;  // a workplace row with both work dates
    bool entryFeePaid = false;
};
AdmissionMember ReadAdmissionMember(platform::Transaction& transaction, int wrkId);
// Why a candidate may not be admitted yet (empty: he may); members and candidates that already
// hold a resolution number are never held back.
QString AdmissionRefusal(const AdmissionMember& member);
// Whether the member number still carries the placeholder branch "XX".
bool HasPlaceholderBranch(const QString& memberNumber);

// "Przyjęcie członka - uchwała": the admission resolution of a candidate, or the correction of a
// member's. Made once; the resolution date of the last admission is offered for the next.
class TfmWorkersAkc : public QDialog {
    Q_OBJECT
public:
    explicit TfmWorkersAkc(QWidget* parent = nullptr);

    // Shows the dialog for the member; true when an admission or correction was recorded.
    bool admit(const TfmZawieszAdd::Context& context, const AdmissionMember& member);
    void bbOkClick();

    QDate AdmissionResolutionDate;

    QLineEdit* edNrUchwaly = nullptr;
    QDateEdit* dtpDataUchwaly = nullptr;
    QDateEdit* dtpDataPrzyjecia = nullptr;
    QDateEdit* dtpDataPrezydium = nullptr;
    QPushButton* bbOk = nullptr;
    QPushButton* bbCancel = nullptr;

private:
    void FormShow();
    void numberChanged();

    TfmZawieszAdd::Context m_context;
    AdmissionMember m_member;
};

// "mmiWorkersAkcClick" and the start-up instance "fmWorkersAkc"; `branchChange` opens the branch
// and number change that cannot be cancelled, for a member numbered in the placeholder branch.
void RegisterAdmissionCommand(reg::CommandRegistry& commands, std::function<TfmZawieszAdd::Context()> context,
                              std::function<QWidget*()> parent, std::function<void()> branchChange);

} // namespace member
