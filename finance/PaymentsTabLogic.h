#pragma once

#include "platform/Money.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace finance {

using platform::Money;

// What the payments tab's command states depend on.
struct PaymentsTabInput {
    bool national = false;
    bool lacksRights = false; // regional: a role without all rights and without WPLATY_E
    bool hasPayments = false;
    // The current payment.
    QString access; // DOSTEP
    int kind = 0;   // RODZAJ
    QString valid;
    QString statement; // WYCIAG
    // The entry-fee rule (regional office).
    int memberState = 0;
    bool nextYearFeesFlag = false; // set after a December login
    qint64 memberId = 0;
    bool paymentsRequired = false; // WPLATY_KONIECZNE of DT_SYSTEM is 1
    int validEntryFees = 0;        // valid kind-1 payments of the member
    QString nextRelv, nextNarv, nextEntry, nextInsurance; // next year's fees as the tables give them
    Money balance;                 // KWOTA of SALDO
    Money nationalBalance;         // KWOTA of SALDO_NARV
};

// The commands' states. Every state that follows the member or his payment is decided for every
// member, so that nothing of the member shown before stays enabled; only the payment right, which
// no move changes, is a one-way switch.
struct PaymentsTabState {
    std::optional<bool> paymentCommands; // the seven commands the payment right governs (false only)
    bool edit = false;                   // "Edycja" and "Anulowanie"
    bool printReceipt = false;           // "Wydruk KP"
    bool entryFee = false;               // "Pobierz wpisowe": enabled and shown
};

PaymentsTabState ComputePaymentsTabState(const PaymentsTabInput& in);

// Whether a payment may be edited or cancelled by the office: its own (nationally DOSTEP "x",
// regionally any other), a charge of kind 0 to 6, still valid.
bool PaymentMayChange(bool national, const QString& access, int kind, const QString& valid);

// Whether the entry-fee rule needs the database's count and next year's fees.
bool EntryFeeRuleApplies(const PaymentsTabInput& in);

// "Przeksięgowanie" and "Zwrot": the balance and the balance after underpayment of the office.
struct TransferRefundInput {
    bool national = false;
    bool lacksRights = false;
    bool hasBalanceRow = false;
    Money balance;                 // KWOTA of SALDO (national: SALDO_NARV)
    Money balanceLessUnderpayment; // SALDO of FbSD (national: of the national query)
};
bool TransferRefundEnabled(const TransferRefundInput& in);

// The four filter boxes of the payments list.
struct PaymentsFilter {
    bool regional = true;  // "wpłaty RELV"
    bool national = false; // "wpłaty NARV"
    bool onlyValid = true; // "tylko ważne"
    bool withoutBalanceOperations = false; // "bez operacji na saldzie"
};
// The filter text of the central payments view.
QString PaymentsFilterSql(const PaymentsFilter& f);
// The same condition over a row's DOSTEP, VALID and RODZAJ (SQL's null rules: a null never passes).
bool PaymentsFilterAccepts(const PaymentsFilter& f, const QVariant& access, const QVariant& valid, const QVariant& kind);

} // namespace finance
