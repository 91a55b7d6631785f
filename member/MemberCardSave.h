#pragma once

#include "member/BankAccounts.h"
#include "platform/SqlStatement.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace data {
class TdmFib;
}
namespace platform {
class Transaction;
}

// Saving the member card: the completeness checks, the uniqueness of the member's account numbers,
// the cleaning of the addresses, and the member, its four addresses, its limits and the insurance
// flag written as one unit.
namespace member {

// What the card holds outside the bound fields.
struct CardInput {
    QString shownFirstNames; // IMIONA as the card was shown
    QString shownSurname;    // NAZWISKO as the card was shown
    QDate birthDate;         // the birth-date picker (invalid: no birth date)
    QDate applicationDate;   // the application-date picker (2002-12-31 for none)
    bool resume = false;     // "wznowienie" ticked
    std::optional<QDateTime> workFrom, workTo; // the service period boxes that are ticked
    bool regionalGenerateEnabled = false;      // the regional account button is enabled
};

struct CardSaveResult {
    enum class Outcome {
        Saved,
        Incomplete,         // a section is missing: its message was shown
        NationalAccountTaken, // shown, a new national account is in the field
        RegionalAccountTaken, // shown, a new regional account is in the field
        WriteRefused,       // the write guard's message was shown
        Failed,             // the failure message was shown
    } outcome = Outcome::Failed;
    QString message; // what was shown
};

inline constexpr const char* IncompleteText = "Niekompletne dane!\n";
inline constexpr const char* CardSaveFailedText = "Proszę poczekać, trwa synchronizacja baz!";

// Sets the national-acceptance mark of the member's current insurance period (the row whose period
// equals the member's insurance validity, compared as dates, and which is valid) and flags it as
// modified; the row is posted through IBTUbezp, whose writes must go into `transaction` (the
// caller's unit holds the dataset). Answers whether a row was flagged.
bool MarkInsuranceForAcceptance(data::TdmFib& fib, platform::Transaction& transaction);

// Counts the other ordinary members holding the account in the column (konto_kr or konto_ok).
platform::SqlStatement AccountClashQuery(const char* column, const QString& account, const QVariant& wrkId);

class MemberCardSave {
public:
    MemberCardSave(data::TdmFib& fib, AccountSettings accounts) : m_fib(fib), m_accounts(std::move(accounts)) {}

    // Section 0 personal data, 1 registered address, 2 correspondence, 3 journal address; a failing
    // section leaves its message in LastCheckMessage.
    bool CheckCardSection(int section);
    QString LastCheckMessage;

    // Runs the save over IBTWorkers, the address datasets and IBTLocalLimits as the card left them
    // (edit or insert state). Every message goes through the UI service. On any failure nothing is
    // stored and the datasets are back in their edit or insert state with everything typed.
    CardSaveResult Save(const CardInput& input);

    // The card's account buttons: a new account for the member's number put into the field.
    void RegenerateNationalAccount();
    void RegenerateRegionalAccount();

private:
    bool accountTaken(const char* column, const QString& account);

    data::TdmFib& m_fib;
    AccountSettings m_accounts;
};

} // namespace member
