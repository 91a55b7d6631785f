#include "app/CheckDigits.h"

#include <gtest/gtest.h>

using namespace app;

namespace {
std::string s(const QString& t) { return t.toStdString(); }
}

TEST(AccountNumbers, CheckDigitsAreThoseOfTheIban)
{
    const std::pair<QString, QString> cases[] = {
        {"109010140000071219812874", "61"}, // PL61 1090 1014 0000 0712 1981 2874
        {"114020040000300201355387", "27"},
        {"000000000000000000000000", "04"},
        {"000000000000000000000007", "09"}, // padded with "0"
        {"000000000000000000000036", "02"}, // the lowest result
        {"000000000000000000000054", "98"}, // the highest
        {"999999999999999999999999", "43"}, // 18 leading digits at the top of the range
        {"1090101400000712198128745", "51"}, // a longer body still gets mod 97 of all its digits
        {"", ""},
        {"10901014000007121981287a", ""},
        {"1090 1014 0000 0712 1981 2874", ""},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(s(NrbCheckDigits(body)), s(expected)) << s(body);
}

TEST(AccountNumbers, IncrementLastDigitReadsTheDigitBeforeTheLast)
{
    const std::pair<QString, QString> cases[] = {
        {"10", "12"},
        {"59", "56"},
        {"99", "90"},
        {"5", "6"},
        {"9", "0"},
        {"", ""},
        {"1234567873", "1234567878"},
        {"12345678x0", "12345678x0"},   // nothing to read: unchanged
        {"a", "a"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(s(IncrementLastDigit(text)), s(expected)) << s(text);
}

TEST(Pesel, CheckDigit)
{
    const std::pair<QString, bool> cases[] = {
        {"44051401359", true},
        {"44051401358", false},        // only the check digit changed
        {"04220912349", true},
        {"85850100003", true},
        {"00622900018", true},         // valid digits even where the date is not
        {"440514013591", true},        // characters after the eleventh are not read
        {"4405140135", false},         // too short
        {"4405140135x", false},
        {"44O51401359", false},
        {"", false},
    };
    for (const auto& [pesel, expected] : cases)
        EXPECT_EQ(IsPeselValid(pesel), expected) << s(pesel);
}

TEST(Pesel, DatePartAndBirthDateAcrossTheCenturies)
{
    struct Case {
        QDate date;
        QString part;
    };
    const Case cases[] = {
        {QDate(1800, 1, 1), "008101"},
        {QDate(1850, 5, 1), "508501"},
        {QDate(1899, 12, 31), "999231"},
        {QDate(1900, 1, 1), "000101"},
        {QDate(1944, 5, 14), "440514"},
        {QDate(2004, 2, 9), "042209"},
        {QDate(2099, 12, 31), "993231"},
        {QDate(2104, 1, 1), "044101"},
        {QDate(2204, 12, 31), "047231"},
        {QDate(2299, 12, 31), "997231"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s(PeselDatePart(c.date)), s(c.part)) << s(c.date.toString(Qt::ISODate));
        EXPECT_EQ(PeselBirthDate(c.part + "12345"), c.date) << s(c.part);
    }
    EXPECT_EQ(PeselDatePart(QDate(1799, 12, 31)), "");
    EXPECT_EQ(PeselDatePart(QDate(2300, 1, 1)), "");
    EXPECT_EQ(PeselDatePart(QDate()), "");
}

TEST(Pesel, BirthDateOfShortAndWrongTexts)
{
    const std::pair<QString, QDate> cases[] = {
        {"04220912349", QDate(2004, 2, 9)},
        {"85", QDate(1985, 1, 1)},           // two digits: 1 January of 19xx
        {"851", QDate(1985, 1, 1)},
        {"8512", QDate(1985, 12, 1)},
        {"85123", QDate(1985, 12, 1)},
        {"8", QDate(1900, 1, 1)},
        {"", QDate(1900, 1, 1)},
        {"00022900072", QDate()},            // 29 February 1900 is no date
        {"00622900018", QDate()},            // nor 29 February 2200
        {"001301", QDate()},                 // month field 13 belongs to no century
        {"009301", QDate()},
        {"000001", QDate()},
        {"850100", QDate()},                 // day 0
        {"8a0101", QDate()},
        {"85-101", QDate()},
    };
    for (const auto& [pesel, expected] : cases)
        EXPECT_EQ(PeselBirthDate(pesel), expected) << s(pesel);
}

TEST(Pesel, SexFromPeselOrFirstName)
{
    struct Case {
        QString pesel, names;
        bool male;
    };
    const Case cases[] = {
        {"44051401359", "Anna Maria", true},  // a valid PESEL decides whatever the names
        {"04220912349", "Jan", false},
        {"44051401358", "Anna Maria", false}, // failing PESEL: the first name decides
        {"44051401358", "Jan", true},
        {"44051401358", "", true},
        {"", "  maria  ", false},
        {"", "Kuba Jan", false},            // only the last letter counts
        {"", "Jan Maria", true},
        {"", "   ", true},                    // blanks only count as no names
        {"4405140135x", "Ewa", false},
        {"00000000000", "Ewa", false},        // zero is no PESEL
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMale(c.pesel, c.names), c.male) << s(c.pesel) << " " << s(c.names);
}
