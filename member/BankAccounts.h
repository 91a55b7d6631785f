#pragma once

#include <QString>

namespace app {
class SessionState;
}
namespace platform {
class Transaction;
}

// The members' individual bank account numbers: the regional one derived from the member number by
// the chamber's rule, the national one the next free number of the chamber's range.
namespace member {

// What the generators read of the own chamber, and where they read the stored numbers.
struct AccountSettings {
    QString chamberCode; // SHORTNRPREFIX
    QString bankAcc;     // BANK_ACC: the account body the member digits are appended to
    QString bankOk;      // BANK_OK: the chamber's common regional account
    int virtualAcc = 0;  // VIRTUAL_ACC: 1 = individual regional numbers
    QString relvId;      // RELV_ID_
};

// The own chamber's account settings of the session (empty without one).
AccountSettings AccountSettingsOf(const app::SessionState* session);

// The digit that each of three chambers puts in for the branch of the number.
struct BranchDigits {
    QString d1; // JOX
    QString g3; // NOJ
    QString d2; // BEJ
};
BranchDigits BranchDigitsFor(const QString& branch);

inline constexpr const char* AccountFailedText = "Nie można automatycznie wygenerować nr konta.\n";
inline constexpr const char* BadMemberNumberText = "Niepoprawny numer członkowski";
inline constexpr const char* AccountErrorText = "Błąd generacji nr konta";
inline constexpr const char* NoFreeNationalAccountText = "Brak wolnych numerów kont krajowych!";

// The regional account of the member number, check digits first; empty when the chamber's rule
// gives none (a message says why when the data do not allow one).
QString GenerateRegionalAccount(platform::Transaction& transaction, const AccountSettings& settings,
                                const QString& memberNumber);
// The national account of the member number; empty for a cross-border member of an ordinary
// chamber, and after the message when the chamber's range is used up.
QString GenerateNationalAccount(platform::Transaction& transaction, const AccountSettings& settings,
                                const QString& memberNumber);
// Every stored regional number counts as current.
bool IsRegionalAccountCurrent(const QString& account, const QString& memberNumber);

// The member part that follows the highest stored one within the chamber's range, or -1 when the
// range is used up. Without a range row for the chamber (hasRange false) only the first part is
// handed out.
long long NextNationalPart(long long highest, bool hasRange, long long first, long long last);

// The statements, for the benchmark's comparison.
QString HighestNationalPartSql();
QString HighestRegionalSequenceSql();

} // namespace member
