#pragma once

#include <QDate>
#include <QString>

namespace data {
class TdmFib;
}

// A member's branch change (the branch is part of the member number) and the transfer of a member
// to another chamber.
namespace member {

// The parts of a number around its branch: "QEV/" + "BD" + "/0007/12".
struct BranchSplit {
    QString prefix; // the chamber code and "/"
    QString branch;
    QString rest;   // "/" running number "/" year code
};
BranchSplit SplitForBranchChange(const QString& number, const QString& chamberCode);

inline constexpr const char* BranchChangeFailedText = "Błąd zmiany nr członka!";

struct ChangeResult {
    enum class Outcome { Done, WriteRefused, Failed } outcome = Outcome::Failed;
    QString message; // the write guard's message
};

// Renames the member's number through CH_BR and marks the current insurance period for acceptance,
// both in one transaction of ibTransInsert; nothing stays after a failure.
ChangeResult ChangeBranch(data::TdmFib& fib, const QString& oldNumber, const QString& newNumber);

inline constexpr const char* TransferFailedText = "Operacja przeniesienia do innej izby nie powiodła się!";
inline constexpr const char* AlreadyTransferredText = "Operacje wyslania danych już wykonano w przeszlosci.";

// Records the destination chamber of the current member and appends the note "YYYY-MM-DD: SKROT"
// to the remarks, in one transaction; a desk that holds the member is waited for once, within the
// bound. AlreadyTransferred: the member was sent before, nothing written.
struct TransferResult {
    enum class Outcome { Done, AlreadyTransferred, Failed } outcome = Outcome::Failed;
    // Failed: what to tell, the failure text followed, on a line of its own, by the wait's text when
    // another desk held the member past the bound.
    QString message;
};
TransferResult TransferMember(data::TdmFib& fib, const QString& chamberId, const QString& chamberShortName,
                              const QDate& today);
// The remarks with the transfer note appended.
QString RemarksWithTransfer(const QString& remarks, const QDate& today, const QString& chamberShortName);

} // namespace member
