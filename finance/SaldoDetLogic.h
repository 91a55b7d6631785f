#pragma once

#include "platform/Money.h"

#include <QDate>
#include <QString>

#include <optional>

namespace platform {
class Connection;
}

namespace finance {

using platform::Money;

// An amount read as text from the database: empty, unreadable or negative gives 0. The text is
// read exactly, with "." or "," as the decimal mark whatever the locale.
Money TextToAmount(const QString& text);
// A database value read as TextToAmount reads its text.
Money ValueToAmount(const QVariant& value);

// Whether an amount box shows bold: its value above 0 and the flag set.
bool MarkSignFont(Money value, bool flag);

// The calculator's figures of one side and which fees are ticked.
struct CalculatorValues {
    // Regional side.
    Money nadplOk, niedopOk, dlugOk;
    Money sklOk, sklIIOk, sklWpisowe;
    bool cbSklOk = false, cbSklIIOk = false, cbSklWpisowe = false;
    // National side.
    Money nadplKr, niedopKr, dlugKr;
    Money sklKr, sklOC;
    bool cbSklKr = false, cbSklOC = false;
};

struct CalculatorSums {
    Money ok; // to the regional chamber
    Money kr; // to the national organisation
};

// What each side has to pay: underpayment − overpayment + debt + the ticked fees, never below 0
// (only the result is clamped, so an overpayment first cancels the rest).
CalculatorSums RecalcSums(const CalculatorValues& v);

// A member's figures as the database gives them on one day.
struct MemberFigures {
    Money sklKr, sklOC, sklOk, sklOkII;
    Money nadplKr, nadplOk;
    Money niedopKr, niedopOk;
    // The days his next regional, national and insurance fees run from (invalid when the database
    // gives none): the first month that he has neither paid nor owes on the day, never before his
    // validity ends; the amounts above are the fees of those days' years.
    QDate odOk, odKr, odOC;
};

// The member's next fees, balances and underpayments as of `day`: from the local selectable
// procedures, or in the national office from the central scalar functions and the current balance
// rows of his chamber, in one statement. No value when he lacks a row in either balance table.
// Database errors are thrown.
std::optional<MemberFigures> LoadSaldoDetails(platform::Connection& connection, bool national, qint64 wrkId,
                                              const QString& relvId, const QDate& day);

// The fees valid at the dates.
struct FeesAtDate {
    Money sklOk, sklKr, sklOkII, sklOC;
};
// The yearly regional, yearly national, half-year regional and insurance fees valid at the
// respective dates. Database errors are thrown.
std::optional<FeesAtDate> LoadFeesAtDate(platform::Connection& connection, bool national, const QDate& ok,
                                         const QDate& kr, const QDate& okII, const QDate& oc);

} // namespace finance
