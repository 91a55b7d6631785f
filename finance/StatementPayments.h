#pragma once

#include "finance/Ledger.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace app {
class SessionState;
}
namespace platform {
class Transaction;
}

namespace finance {

// A statement line as the payment of a line reads it.
struct LineToPay {
    qint64 id = 0;
    QDate date;           // DATA
    QString description;  // OPIS
    QString account;      // KONTO
    Money amount;         // KWOTA
    QDateTime periodFrom; // OKRES_OD (null when none)
    QDateTime periodTo;   // OKRES_DO
    bool approved = false;  // ZATW 1
    bool allocated = false; // PRZYDZ 1
};

struct StatementPaymentTexts {
    static QString Allocated() { return QStringLiteral("Wpłata została już przydzielona!"); }
    static QString NotApproved() { return QStringLiteral("Wpłata nie została jeszcze zatwierdzona!"); }
    static QString WrongPeriod() { return QStringLiteral("Niepoprawna kwota!"); }
    static QString IncompleteData() { return QStringLiteral("Niekompletne dane!"); }
};

// The local statement line by its ID; none when it is gone.
std::optional<LineToPay> ReadLineToPay(platform::Transaction& transaction, qint64 lineId);

// The remarks a line's payment starts with: the description cut at the first double quote that
// is followed by "z rachunku" (that quote and all after it go), less every other double quote.
QString LineRemarks(const QString& description);

// Whether a line's period passes the check of its payment: no period, or a start not after its end.
bool LinePeriodValid(const LineToPay& line);

// Books the payment of a line: the payment row (kind 9, its BWPLID naming the line), the balance
// raised, and the line marked allocated only when it is approved and not yet allocated, all in the
// ledger's one transaction. A line allocated meanwhile (or not approved) refuses with
// StatementPaymentTexts::Allocated and nothing is written. Returns the payment's ID.
qint64 BookLinePayment(Ledger& ledger, platform::Transaction& transaction, const MemberKey& member,
                       const PaymentEntry& entry, qint64 lineId);

// Fills the statement window's commands for the payments of the line's member: "Dodawanie wpłaty"
// (TfmWplAddBank; the national office books the line as one line of its automatic allocation),
// "Edycja wpłaty" (TfmWplEditBank, regional), "Anulowanie" and the predicate of the payments that
// may change. `accountList` gives the office's payment accounts (wpl_kont.items).
void RegisterStatementPayments(std::function<QStringList()> accountList);

} // namespace finance
