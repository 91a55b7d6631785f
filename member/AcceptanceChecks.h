#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class Transaction;
}

// The checks that the OK button of the new-member dialog runs before it writes the member.
namespace member {

// A postcode box as shown (unfilled places as "_") and whether its address is in the home country.
struct PostcodeBox {
    QString text;
    bool home = true;
};

// The values of the new-member form the checks read.
struct NewMemberForm {
    QString peselText; // unfilled positions as blanks
    QString branch;
    QString names, surname, citizenship; // as typed
    QString running, yearCode;
    QString number; // the whole member number, as it would be stored
    QString kontoOk, kontoKr;
    QString dPoczta, kPoczta, cPoczta; // post offices of the three required addresses
    PostcodeBox dKod, kKod, cKod, pKod;
    bool crossBorder = false;
    QString pNazwa; // workplace name
    bool dataOdTicked = false, dataDoTicked = false;
    QDate dataOd, dataDo;
    QString obiekt, zakres;
};

// What the dialog must do after a failed step besides showing the message.
enum class Regenerate { None, RunningNumber, NationalAccount, RegionalAccount };

struct CheckFailure {
    QString message; // empty: the step has told the user itself (the central check)
    QString page;    // the address page to bring to front, or empty
    QString focus;   // the control to focus, or empty
    Regenerate regenerate = Regenerate::None;
};

// The steps that ask the databases: the central check (true: go on) and the re-checks of the
// generated number and accounts (true: another member holds the value already).
struct AcceptanceServices {
    std::function<bool()> centralCheck;
    std::function<bool(const QString& number, const QString& running, const QString& yearCode, bool crossBorder)>
        numberTaken;
    std::function<bool(const QString& account)> nationalAccountTaken;
    std::function<bool(const QString& account)> regionalAccountTaken;
    int virtualAcc = 0;
};

// Runs the checks in their fixed order and returns the first failure; none when the member may be
// written.
std::optional<CheckFailure> RunAcceptanceChecks(const NewMemberForm& form, const AcceptanceServices& services);

// Whether the required data of the kind (0 number and names, 1 to 3 the three addresses) are
// given; `missing` receives the reason. A home-country address whose postcode is partly typed is
// not given.
bool CheckRequiredData(const NewMemberForm& form, int kind, QString* missing);

// The re-checks, bound: a member of the same kind holding the running number and year code under
// any prefix and branch, or any member holding the whole number; an ordinary member holding the
// national or regional account.
bool MemberNumberTaken(platform::Transaction& transaction, const QString& number, const QString& running,
                       const QString& yearCode, bool crossBorder);
bool NationalAccountTaken(platform::Transaction& transaction, const QString& account);
bool RegionalAccountTaken(platform::Transaction& transaction, const QString& account);

// A home-country postcode with some but not all of its places typed.
bool PostcodePartlyTyped(const PostcodeBox& postcode);

// The messages of the re-checks, naming the value.
QString NumberTakenText(const QString& running, const QString& yearCode);
QString NationalAccountTakenText(const QString& account);
QString RegionalAccountTakenText(const QString& account);

} // namespace member
