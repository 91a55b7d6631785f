#pragma once

#include "member/BankAccounts.h"
#include "platform/Dataset.h"
#include "platform/SqlStatement.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <utility>

#include <memory>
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

// The card's date pickers, as the save reads them: a birth date (invalid: none), an application date,
// and the service period's dates whose boxes are ticked.
struct CardDates {
    QDate birthDate;
    QDate applicationDate;
    std::optional<QDateTime> workFrom, workTo;
};

// What the card holds outside the bound fields.
struct CardInput {
    QString shownFirstNames; // IMIONA as the card was shown
    QString shownSurname;    // NAZWISKO as the card was shown
    QDate birthDate;         // the birth-date picker (invalid: no birth date)
    QDate applicationDate;   // the application-date picker (2002-12-31 for none)
    bool resume = false;     // "wznowienie" ticked
    std::optional<QDateTime> workFrom, workTo; // the service period boxes that are ticked
    bool regionalGenerateEnabled = false;      // the regional account button is enabled
    // The address (0 registered, 1 correspondence, 2 journal, 3 workplace) whose postcode box has
    // just said "Niepoprawny kod!" itself as the OK took the focus from it; -1 none. Its refusal
    // is then not told a second time.
    int postcodeTold = -1;
    // The PESEL box has just said its warning itself as the OK took the focus from it.
    bool peselTold = false;
    // The e-mail box (its address as for postcodeTold, and its field) that has just said
    // "Niepoprawny adres e-mail" itself as the OK took the focus from it; -1 none.
    int emailToldAddress = -1;
    QString emailToldField;
    // The pickers as the card last showed the member's row (when it opened, or when a failed save
    // showed the row again): a picker is written only when the clerk has moved it since, so that an
    // untouched picker never carries an older value over another desk's. Without them a picker is
    // written whenever it differs from the row.
    std::optional<CardDates> shown;
};

struct CardSaveResult {
    enum class Outcome {
        Saved,
        Incomplete,         // a section is missing: its message was shown
        PeselRefused,       // a PESEL the clerk changed is partly typed: the PESEL message
        PostcodeRefused,    // a home-country postcode the clerk changed is partly typed: "Niepoprawny kod!"
        EmailRefused,       // an e-mail address the clerk changed is no address: "Niepoprawny adres e-mail"
        NationalAccountTaken, // shown, a new national account is in the field
        RegionalAccountTaken, // shown, a new regional account is in the field
        WriteRefused,       // the write guard's message was shown
        ValueRefused,       // the database refused a value (a text too long, a number out of range): told
                            // as such, a text too long naming its field; nothing written
        Conflict,           // another desk changed what this card writes: the conflict message was shown
                            // and the card's datasets hold the rows as they now stand, with this
                            // clerk's changes that do not collide with that desk's
        Busy,               // another desk held a row past the bound: told, nothing written; the card's
                            // datasets hold the clerk's entries as for Conflict
        MemberGone,         // after a failure the member is no longer in the list: shown, nothing written
        WorkplaceFailed,    // the card was stored but for its workplace, whose cause was shown: IBTPAdr
                            // holds the workplace as it now stands with this clerk's changes, and the
                            // other datasets are in edit again, so that the next OK writes the workplace
        Failed,             // the failure message was shown
    } outcome = Outcome::Failed;
    QString message; // what was shown
    int address = -1; // PostcodeRefused, EmailRefused: the address (0 registered … 3 workplace) to complete
    QString field;    // EmailRefused: the address's field (EMAIL, EMAIL1)
};

inline constexpr const char* IncompleteText = "Niekompletne dane!\n";
inline constexpr const char* PostcodeRefusedText = "Niepoprawny kod!";
inline constexpr const char* EmailRefusedText = "Niepoprawny adres e-mail";
inline constexpr const char* PeselRefusedText = "Nie poprawny lub niezgodny z datą urodzenia nr PESEL!";
inline constexpr const char* CardSaveFailedText = "Proszę poczekać, trwa synchronizacja baz!";
// The line that names a field whose text its column cannot hold.
inline QString TooLongFieldText(const QString& field, int width)
{
    return QStringLiteral("Pole: %1 (najwyżej %2 znaków).").arg(field).arg(width);
}
// Followed by the cause: the database's reason, or the conflict text.
inline constexpr const char* WorkplaceNotSavedText =
    "Dane członka zostały zapisane, ale nie zapisano danych zakładu pracy:\n";
inline constexpr const char* MemberGoneText =
    "Członka nie ma już na liście: jego dane zmienił lub usunął inny użytkownik. Zmiany nie zostały zapisane.";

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
    // The first address (0 registered … 3 workplace) in the home country whose postcode the clerk
    // changed to a partly typed one; -1 none. A stored postcode left as it was is never refused.
    int PartlyTypedPostcode() const;
    // Whether the clerk changed the PESEL to a partly typed one (some of its eleven digits); a PESEL
    // stored so earlier and left as it was is never refused.
    bool PartlyTypedPesel() const;
    // The first e-mail address the clerk changed to one the e-mail check calls wrong: its address
    // (as for PartlyTypedPostcode) and field; address -1 none. A stored address left as it was is
    // never refused.
    std::pair<int, QString> WrongEmail() const;
    QString LastCheckMessage;

    // Runs the save over IBTWorkers, the address datasets and IBTLocalLimits as the card left them
    // (edit or insert state). Every message goes through the UI service. The workplace may fail on
    // its own: the rest is then saved without it, the cause is told and the workplace is read again
    // as below, for the next OK. On any other failure nothing is stored; the datasets, read again,
    // hold the member's rows as they now stand (found by WRK_ID) in edit, with the fields this clerk
    // changed since they were read put back, except where another desk changed the same field
    // meanwhile: that desk's value is then shown, and written only when the clerk presses OK again.
    // A row the card began that another desk stored meanwhile is edited as stored; a row another
    // desk deleted meanwhile is begun anew with what this clerk typed into it, stored by the next OK.
    CardSaveResult Save(const CardInput& input);
    // After a save that stored everything, the member's details are read again once this saver
    // goes rather than at the end of Save: a caller that reads the member list again first has them
    // read once, for the member the list then stands on.
    void HoldDetailsUntilDone() { m_holdDetailsUntilDone = true; }

    // The card's account buttons: a new account for the member's number put into the field.
    void RegenerateNationalAccount();
    void RegenerateRegionalAccount();

private:
    bool accountTaken(const char* column, const QString& account);

    data::TdmFib& m_fib;
    AccountSettings m_accounts;
    bool m_holdDetailsUntilDone = false;
    std::unique_ptr<platform::Dataset::DetailsHold> m_heldDetails;
};

} // namespace member
