/*
 * Pins down the password functions: the digest, the age limit, the rules for a new password and
 * the checks made when a password is changed. The functions get everything they judge as
 * arguments, so the tests need no database or login, only tables of inputs and expected answers.
 * The message functions answer with the Polish text of the rule that was broken, and an empty
 * string means the password is accepted. A change to a text or to the order of the checks
 * therefore has to be made here too.
 */
#include "app/Passwords.h"
#include "tests/support/TimeZone.h"

#include <gtest/gtest.h>

using namespace app;

namespace {
// GoogleTest compares and prints std::string by content, so failures are readable and a const
// char* digest is compared as text, not as a pointer.
std::string s(const QString& t) { return t.toStdString(); }
}

TEST(Md5Digest, TestSuiteOfRfc1321)
{
    const std::pair<QString, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Polish letters are digested over their Windows-1250 bytes, not UTF-8.
        {"Zażółć gęślą jaźń", "4a8c3a1dbd87b7b85a7de5f8a53bb0a1"},
        {"Hasło1!", "76b2a8a2fe19ed82c566233550607f05"},
    };
    for (const auto& [password, digest] : cases)
        EXPECT_EQ(s(Md5Digest(password)), digest) << s(password);
}

TEST(PasswordPolicy, AgeLimit)
{
    const QDate today(2024, 6, 30);
    EXPECT_FALSE(IsPasswordTooOld(today, today.addDays(-30), 30)); // an age equal to the limit passes
    EXPECT_TRUE(IsPasswordTooOld(today, today.addDays(-31), 30));
    EXPECT_FALSE(IsPasswordTooOld(today, today, 0));
    // Without a date there is no age to count, so an invalid QDate is reported as too old even
    // against a limit of a year.
    EXPECT_TRUE(IsPasswordTooOld(today, QDate(), 365));              // never recorded as changed
    // A change with its time: whole days to the working date's midnight, fractions cut off.
    EXPECT_FALSE(IsPasswordTooOld(today, QDateTime(today.addDays(-31), QTime(10, 0)), 30));
    // From 30 May 10:00 to the midnight that starts 30 June is 30 days and 14 hours, cut to 30,
    // which the limit allows. From 30 May 00:00 it is a full 31, one too many.
    EXPECT_TRUE(IsPasswordTooOld(today, QDateTime(today.addDays(-31), QTime(0, 0)), 30));
}

// The age counts calendar days: a change in winter and a working date in summer (or the other way)
// are as many days apart in every time zone, the hour the clocks moved not cut off.
TEST(PasswordPolicy, AgeLimitAcrossTheClockChange)
{
    struct Case {
        QDate workDate;
        QDate changed;
        QTime at;
        int days; // the age
    };
    // From 15 March to 15 July is 16 + 30 + 31 + 30 + 15 = 122 days. Where the clocks go forward
    // in between, the elapsed time is an hour short of that, and dividing it by 24 hours would
    // give 121. The last row starts at 10:00 and so really does lose a day.
    const Case cases[] = {
        {QDate(2026, 7, 15), QDate(2026, 3, 15), QTime(0, 0), 122},
        {QDate(2026, 3, 30), QDate(2026, 3, 29), QTime(0, 0), 1},
        {QDate(2026, 12, 1), QDate(2026, 10, 1), QTime(0, 0), 61},
        {QDate(2026, 10, 26), QDate(2026, 10, 25), QTime(0, 0), 1},
        {QDate(2026, 7, 15), QDate(2026, 3, 15), QTime(10, 0), 121},
    };
    for (const char* zone : testsupport::TriedTimeZones) {
        // The zone has to be set before the change time is built, because a QDateTime made from a
        // date and a time is in local time.
        const testsupport::ScopedTimeZone clock(zone);
        for (const Case& c : cases) {
            const QDateTime changed(c.changed, c.at);
            SCOPED_TRACE(std::string(zone) + " " + s(changed.toString(Qt::ISODate)));
            // Passing at a limit of c.days and failing at one day less fixes the age at exactly
            // c.days.
            EXPECT_FALSE(IsPasswordTooOld(c.workDate, changed, c.days));
            EXPECT_TRUE(IsPasswordTooOld(c.workDate, changed, c.days - 1));
        }
    }
}

TEST(PasswordPolicy, NewPasswordRules)
{
    struct Case {
        QString password;
        PasswordPolicy policy;
        QString message;
    };
    const QString tooShort8 = "Nowe hasło powinno składać się przynajmniej z 8 znaków.";
    const QString tooManySpecial1 = "Liczba znaków specjalnych powinna być mniejsza niż 1";
    // The last row lists ordinary letters as special: ż and ó occur once each, so the count is 2
    // against a maximum of 1.
    const Case cases[] = {
        {"abcdefg", {0, 8, 5, ""}, tooShort8},
        {"abcdefgh", {0, 8, 5, ""}, ""},
        {"ab!cd!ef", {0, 8, 1, "!@#"}, tooManySpecial1},   // one special character twice
        {"ab!cdxef", {0, 8, 1, "!@#"}, ""},                // once
        {"ab!c@d#e", {0, 8, 3, "!@#"}, ""},                // exactly the maximum
        {"!!!!!!!!", {0, 8, 0, ""}, ""},                   // no special characters defined
        {"ab!", {0, 8, 0, "!"}, tooShort8},                // length is checked first
        {"zażółćąę", {0, 8, 1, "żó"}, "Liczba znaków specjalnych powinna być mniejsza niż 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s(NewPasswordRuleMessage(c.password, c.policy)), s(c.message)) << s(c.password);
    // Occurrences in the password are counted, two of ! and one of @. The @ listed twice does not
    // count twice, which would give 4.
    EXPECT_EQ(CountSpecialChars("a!b!c@", "!@@"), 3);
}

TEST(PasswordPolicy, ChangeChecksInOrder)
{
    const PasswordPolicy policy{30, 8, 1, "!@#"};
    // With 11 characters and one ! it meets the length and special-character rules itself, so
    // reusing it can fail only for being the same.
    const QString current = "Stare!haslo";
    struct Case {
        QString oldPassword, newPassword, confirmation;
        QString message;
    };
    // The first three rows break a later rule as well, for example an empty confirmation also
    // fails to match, and so show that empty fields are reported first. The refused rows after
    // them break one rule each.
    const Case cases[] = {
        {"", "Nowehaslo1", "Nowehaslo1", "Wypełnij wszystkie pola!"},
        {current, "", "", "Wypełnij wszystkie pola!"},
        {current, "Nowehaslo1", "", "Wypełnij wszystkie pola!"},
        {"zle", "Nowehaslo1", "Nowehaslo1", "Błędne stare hasło!"},
        {current, "Nowehaslo1", "Nowehaslo2", "Nowe hasło nie pasuje do potwierdzenia!"},
        {current, "Krotkie", "Krotkie", "Nowe hasło powinno składać się przynajmniej z 8 znaków."},
        {current, current, current, "Nowe hasło powinno różnić się od starego!"},
        {current, "Nowe!!haslo", "Nowe!!haslo", "Liczba znaków specjalnych powinna być mniejsza niż 1"},
        {current, "Nowe!haslo", "Nowe!haslo", ""},
        {current, "Żółwik2024", "Żółwik2024", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s(PasswordChangeMessage(c.oldPassword, c.newPassword, c.confirmation, current, policy)), s(c.message))
            << s(c.oldPassword) << " / " << s(c.newPassword);
}
