#pragma once

// The texts and dates the report functions and the certificate records compute, apart from any
// window or database.

#include "platform/Money.h"

#include <QDate>
#include <QString>

#include <optional>

namespace output {

// The no-date value of the register: a date column holding it means "none".
inline const QDate NoDate{2002, 12, 31};

// The Polish month names, nominative ("styczeń") and genitive ("stycznia"); month 1..12.
QString MonthNominative(int month);
QString MonthGenitive(int month);

// The date formatted by the pattern ("d" day, "dd" two digits, "ddd"/"dddd" day names, "m"/"mm"
// month, "mmm"/"mmmm" month names, "yy"/"yyyy" year, text in quotes as it stands) with Polish
// names, then the first nominative month name replaced by its genitive: "d mmmm yyyy" gives
// "31 grudnia 2012", "dd.mm.yyyy" gives "05.03.2012".
QString PolishDateWords(const QString& format, const QDate& date);

// A 26-digit account number in its printed groups: "12 3456 7890 …"; a shorter text gives shorter
// or empty groups in the same places.
QString AccountGroups(const QString& account);

// The chamber's first word in the genitive ("Górska" → "Górskiej"); empty for a name without a
// blank.
QString ChamberGenitive(const QString& fullName);

// The balance as a template prints it: "0 zł" unless it is above zero.
QString BalanceText(platform::Money balance);

// The start of a new certificate's validity, from the latest validity end among the member's
// certificates and the latest end of the member's suspensions: the day after the earlier
// certificate when that continues it (no suspension ended after that day, and at most 366 days
// to the new end), else the member's own validity start.
QDate CertificateStart(const std::optional<QDate>& lastCertificateEnd, const std::optional<QDate>& lastSuspensionEnd,
                       const QDate& validTo, const QDate& validFrom);

// The validity start a template prints for the member's certificate: the latest start among the
// member's certificates when it is before the member's own start and no suspension ended after it,
// else the member's own start.
QDate TemplateValidityStart(const std::optional<QDate>& lastCertificateStart,
                            const std::optional<QDate>& lastSuspensionEnd, const QDate& memberStart);

} // namespace output
