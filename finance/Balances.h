#pragma once

#include "finance/Ledger.h"

#include <QStringList>

namespace platform {
class Transaction;
}

namespace finance {

// The statements that bring the cached balance columns of every member's LOCALLIMITS up to date
// (overpayments from the balances, the old debts of DEBT2013 as underpayments, the balances after
// underpayment, the portal flag), in their order.
QStringList LocalLimitsStatements(Office office);
// The two statements that copy every inactive member's debts from his latest valid suspension and
// zero the debts where both are empty.
QStringList DebtStatements(Office office);

// Runs the statements in one transaction: all of them or, on an error, none (the error reaches the
// caller).
void RunInOneTransaction(platform::Transaction& transaction, const QStringList& statements);
void RecalcLocalLimits(platform::Transaction& transaction, Office office);
void RecalcDebts(platform::Transaction& transaction, Office office);
// Both, as the member list's refresh runs them, in one transaction: the limits, then the debts.
// A row both change is written once, and nobody sees the limits new and the debts old.
void RecalcLocalLimitsAndDebts(platform::Transaction& transaction, Office office);

// A member's six figures as the payments tab shows them.
struct MemberBalances {
    Money balanceLessDue;         // SALDO of the regional query
    Money nationalBalanceLessDue; // SALDO of the national query
    Money underpayment;           // NIEDOPLATA, regional
    Money nationalUnderpayment;
    Money overpayment;            // KWOTA of SALDO
    Money nationalOverpayment;    // KWOTA of SALDO_NARV
};
// Writes the figures into the member's LOCALLIMITS row, bound, in one statement.
void StoreMemberBalances(platform::Transaction& transaction, Office office, const MemberKey& member,
                         const MemberBalances& figures);

} // namespace finance
