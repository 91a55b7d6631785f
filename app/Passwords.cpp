/*
 * Holds the rules for passwords: the digest, the age and the checks on a new one. The functions
 * keep no state; the policy and the dates come from the caller. The checks return the message to
 * show, with an empty text meaning that the password passed.
 */
#include "app/Passwords.h"

#include "platform/LocalClock.h"

#include <QCryptographicHash>
#include <QStringEncoder>

namespace app {

QString Md5Digest(const QString& password)
{
    QStringEncoder toWindows1250("windows-1250");
    // The encoding is part of the digest: "ą" is the one byte B9 in Windows-1250 but two bytes in
    // UTF-8, so another encoding would no longer match the stored digests.
    const QByteArray bytes = toWindows1250.encode(password);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool IsPasswordTooOld(const QDate& workDate, const QDate& changed, int validityDays)
{
    // An invalid date goes on as an invalid date-time, so the fallback date is kept in one place,
    // the other overload.
    return IsPasswordTooOld(workDate, changed.isValid() ? platform::dayStart(changed) : QDateTime(), validityDays);
}

bool IsPasswordTooOld(const QDate& workDate, const QDateTime& changed, int validityDays)
{
    // Days are counted on the calendar and the clock as read: a summer-time hour between the two
    // dates must not cut a day off the age.
    constexpr qint64 msecsPerDay = 86400000;
    const QDateTime since = changed.isValid() ? changed : platform::dayStart(QDate(1899, 12, 30));
    // A change on 1 March at 18:00 seen on 31 March gives 30 * 86400000 - 64800000 = 2527200000
    // ms, which divides to 29 whole days: good with a limit of 29, too old with 28. A change on
    // the working date itself gives a negative number that the division cuts to 0.
    const qint64 msecs = since.date().daysTo(workDate) * msecsPerDay - since.time().msecsSinceStartOfDay();
    return msecs / msecsPerDay > validityDays;
}

int CountSpecialChars(const QString& password, const QString& specialChars)
{
    int count = 0;
    for (const QChar c : password) {
        if (specialChars.contains(c))
            ++count;
    }
    return count;
}

namespace {

QString lengthMessage(const QString& password, const PasswordPolicy& policy)
{
    if (password.size() < policy.minLength) {
        return QStringLiteral("Nowe hasło powinno składać się przynajmniej z %1 znaków.").arg(policy.minLength);
    }
    return {};
}

QString specialCharsMessage(const QString& password, const PasswordPolicy& policy)
{
    if (CountSpecialChars(password, policy.specialChars) > policy.maxSpecialChars)
        return QStringLiteral("Liczba znaków specjalnych powinna być mniejsza niż %1").arg(policy.maxSpecialChars);
    return {};
}

} // namespace

QString NewPasswordRuleMessage(const QString& password, const PasswordPolicy& policy)
{
    QString message = lengthMessage(password, policy);
    if (message.isEmpty())
        message = specialCharsMessage(password, policy);
    return message;
}

QString PasswordChangeMessage(const QString& oldPassword, const QString& newPassword,
                              const QString& confirmation, const QString& currentPassword,
                              const PasswordPolicy& policy)
{
    if (oldPassword.isEmpty() || newPassword.isEmpty() || confirmation.isEmpty())
        return QStringLiteral("Wypełnij wszystkie pola!");
    // The digest of the current password serves two checks: the old password must match it and the
    // new one must not.
    const QString currentDigest = Md5Digest(currentPassword);
    if (Md5Digest(oldPassword) != currentDigest)
        return QStringLiteral("Błędne stare hasło!");
    if (newPassword != confirmation)
        return QStringLiteral("Nowe hasło nie pasuje do potwierdzenia!");
    // The two rules are called separately, not through NewPasswordRuleMessage, because the
    // comparison with the current password comes between them and decides which message is shown
    // first.
    if (QString message = lengthMessage(newPassword, policy); !message.isEmpty())
        return message;
    if (Md5Digest(newPassword) == currentDigest)
        return QStringLiteral("Nowe hasło powinno różnić się od starego!");
    return specialCharsMessage(newPassword, policy);
}

} // namespace app
