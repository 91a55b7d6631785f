#pragma once

#include <QDate>
#include <QString>

// Polish bank account check digits and PESEL numbers.
namespace app {

// The two check digits of a Polish account number (NRB) for its body, the digits after the check
// digits (as a rule 24): the IBAN check digits (mod 97-10) for the country PL, "02".."98". A body
// that is empty or holds anything but digits gives an empty text.
QString NrbCheckDigits(const QString& body);

// The text without its last character, followed by the digit before that character plus one
// (9 becoming 0): "10" gives "12", "59" gives "56", "99" gives "90". A one-character text uses
// its only digit. Account numbers already stored were made this way, so the rule must not change.
// An empty text, or one whose digit read is not a digit, is returned unchanged.
QString IncrementLastDigit(const QString& text);

// The check digit test: at least 11 characters whose first 11 are digits, and the 11th equal to
// the check digit of the first ten.
bool IsPeselValid(const QString& pesel);
// The first six PESEL digits for a birth date: year, month with its century offset, day. Empty for
// a date outside 1800-2299 or an invalid date.
QString PeselDatePart(const QDate& date);
// The birth date a PESEL encodes (the inverse of PeselDatePart); only the first six characters are
// read, and a shorter text stands for January and the first day. An invalid date when the
// characters read are not digits or make no date.
QDate PeselBirthDate(const QString& pesel);

// The sex of a person: from the 10th digit of a valid PESEL (odd: male), otherwise from the last
// letter of the first of the first names ("a": female); true without either.
bool IsMale(const QString& pesel, const QString& firstNames);

} // namespace app
