#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace app {

// MD5 of the password's Windows-1250 bytes as 32 lowercase hexadecimal digits; the digest kept in
// the users table beside each account.
QString Md5Digest(const QString& password);

// The chamber's password policy (from the system table).
struct PasswordPolicy {
    int validityDays = 0;     // PASSWORD_VALIDITY
    int minLength = 0;        // PASSWORD_MIN_LENGTH
    int maxSpecialChars = 0;  // PASSWORD_MAX_SPECIAL_CHARS
    QString specialChars;     // PASSWD_SPECIAL_CHARS
};

// True when the password, last changed on `changed`, is more than the policy's days old on
// `workDate` (an age equal to the limit is still good). A password never recorded as changed
// counts as changed on 1899-12-30, so it is always too old.
bool IsPasswordTooOld(const QDate& workDate, const QDate& changed, int validityDays);
// The same for a change stamped with its time: the age is the whole days from that moment to the
// working date's midnight, fractions cut off (a change at 10:00 31 days ago is 30 days old).
bool IsPasswordTooOld(const QDate& workDate, const QDateTime& changed, int validityDays);

// How many characters of the password occur among the special ones (each occurrence counts).
int CountSpecialChars(const QString& password, const QString& specialChars);

// The rules every new password meets (also for a user an administrator creates): its length, then
// the number of special characters. The message of the first rule broken, or an empty text.
QString NewPasswordRuleMessage(const QString& password, const PasswordPolicy& policy);

// The checks of a password change, in order: all three fields filled, the old password right,
// the confirmation equal, the length, a new password different from the old, the special
// characters. `currentPassword` is the one the user logged in with. The message of the first
// check that fails, or an empty text.
QString PasswordChangeMessage(const QString& oldPassword, const QString& newPassword,
                              const QString& confirmation, const QString& currentPassword,
                              const PasswordPolicy& policy);

} // namespace app
