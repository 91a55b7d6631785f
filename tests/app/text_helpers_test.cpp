#include "app/TextHelpers.h"

#include <gtest/gtest.h>

using namespace app;

namespace {
std::string s(const QString& t) { return t.toStdString(); }

struct FieldCase {
    QByteArray line;
    int n;
    QByteArray expected;
};
}

TEST(DelimitedField, CutsAtEverySeparator)
{
    const FieldCase cases[] = {
        {"a,b,c", 1, "a"},
        {"a,b,c", 3, "c"},
        {"a,b,c", 4, ""},       // beyond the last field
        {"a,b,c,", 4, ""},      // a closing separator makes no field
        {"a,b,c", 0, ""},
        {"a,b,c", -1, ""},
        {",a,b", 1, ""},        // the line begins with the separator
        {",a,b", 2, "a"},
        {"a,,c", 2, ""},
        {"\"x,y\",z", 1, "\"x"}, // quotes do not protect a separator
        {"\"x,y\",z", 2, "y\""},
        {"", 1, ""},            // an empty line has one empty field
        {"", 2, ""},
        {"\xb1\xea;\xb3", 2, "\xb3"}, // Windows-1250 bytes pass untouched
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDelimitedField(c.line, c.n, c.line.contains(';') ? ';' : ','), c.expected)
            << c.line.toStdString() << " field " << c.n;
}

TEST(DelimitedField, UnquotedRemovesOnlyASurroundingPair)
{
    const FieldCase cases[] = {
        {"1,\"word\",2", 2, "word"},
        {"1,\"word,2", 2, "\"word"}, // only a leading quote
        {"1,word\",2", 2, "word\""},
        {"\"\",x", 1, ""},
        {"\",x", 1, "\""},           // one quote is no pair
        {"1,,2", 2, ""},             // an empty field stays empty
        {"", 1, ""},
        {"\"a\"\"b\"", 1, "a\"\"b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDelimitedFieldUnquoted(c.line, c.n, ','), c.expected) << c.line.toStdString();
}

TEST(NarrowStrings, TrimAndRight)
{
    EXPECT_EQ(TrimStdString(" \t\r\nab c\x01\x20"), "ab c");
    EXPECT_EQ(TrimStdString("\xa5wiat\xb9"), "\xa5wiat\xb9"); // Polish letters at the ends stay
    EXPECT_EQ(TrimStdString("   "), "");
    EXPECT_EQ(TrimStdString(""), "");

    EXPECT_EQ(RightStdString("abcdef", 3), "def");
    EXPECT_EQ(RightStdString("ab", 5), "ab");
    EXPECT_EQ(RightStdString("ab", 0), "");
    EXPECT_EQ(RightStdString("ab", -2), "");
}

TEST(Texts, RemoveSpacesAndCharPos)
{
    EXPECT_EQ(RemoveSpaces("12 3456 7890\t1"), "1234567890\t1");
    EXPECT_EQ(RemoveSpaces(""), "");
    EXPECT_EQ(CharPos(u'@', "ab@c@"), 3);
    EXPECT_EQ(CharPos(u'@', "abc"), 0);
    EXPECT_EQ(CharPos(u'a', "abc"), 1);
}

TEST(Replace, FirstAndAll)
{
    struct Case {
        QString text, searched, replacement, first, all;
    };
    const Case cases[] = {
        {"a\"b\"c", "\"", "", "ab\"c", "abc"},
        {"1,50", ",", ".", "1.50", "1.50"},
        {"2024/01/02", "/", "-", "2024-01/02", "2024-01-02"},
        {"abc", "x", "y", "abc", "abc"},
        {"abc", "", "y", "abc", "abc"},
        {"", "a", "b", "", ""},
        {"aab", "ab", "b", "ab", "b"},          // an occurrence formed by a replacement is replaced too
        {"xAx", "A", "A", "xAx", "xAx"},        // searched equal to the replacement
        {"a.b.c", ".", "..", "a..b.c", "a..b..c"}, // replacement containing the searched text ends
        {"windows-1250", "windows-1250", "UTF-8", "UTF-8", "UTF-8"},
        {"zażółć\n", "\n", " ", "zażółć ", "zażółć "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s(ReplaceFirst(c.text, c.searched, c.replacement)), s(c.first)) << s(c.text);
        EXPECT_EQ(s(ReplaceAll(c.text, c.searched, c.replacement)), s(c.all)) << s(c.text);
    }
}

TEST(Replace, AllEndsQuickly)
{
    const QString text = QString("x\n").repeated(200000);
    EXPECT_EQ(ReplaceAll(text, "\n", " "), QString("x ").repeated(200000));
    // Each replacement here forms a new occurrence and doubles what follows.
    const QString growing = ReplaceAll(QString("a").repeated(40) + "b", "ab", "bbaa");
    EXPECT_LT(growing.size(), 1000000);
}

TEST(Texts, StripQuotesAndCommas)
{
    const std::pair<QString, QString> cases[] = {
        {"',ul. Długa 5,'", "ul. Długa 5"},
        {"  ,'Kraków, Rynek',  ", "Kraków, Rynek"}, // a comma inside stays
        {"'a'\nb'", "a' b"},
        {"x\ny\r\n", "x y"},                        // trailing CR LF trimmed, inner LF becomes a blank
        {"a\nb", "a b"},
        {",,''", ""},
        {"", ""},
        {"', a ,'", " a "},                         // blanks exposed later stay
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(s(StripQuotesAndCommas(text)), s(expected)) << s(text);
}

TEST(Texts, SplitToVector)
{
    const std::pair<QString, QStringList> cases[] = {
        {"a;;b;", {"a", "", "b"}},
        {"a;b", {"a", "b"}},
        {"", {""}},
        {";", {""}},
        {";a", {"", "a"}},
        {"a;;", {"a", ""}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SplitToVector(text, u';'), expected) << s(text);
}

TEST(Texts, SqlDateLiteral)
{
    EXPECT_EQ(SqlDateLiteral("2024-03-01", true), "to_date('2024-03-01','YYYY-MM-DD')");
    EXPECT_EQ(SqlDateLiteral("2024-03-01", false), "2024-03-01");
    EXPECT_EQ(SqlDateLiteral("2024-03-01' or '1'='1", true), "to_date('2024-03-01'' or ''1''=''1','YYYY-MM-DD')");
    EXPECT_EQ(SqlDateLiteral("x'y", false), "x''y");
}

TEST(Checks, Email)
{
    const std::pair<QString, bool> cases[] = {
        {"a@bc.de", true},
        {"jan.kowalski@poczta.example.pl", true},
        {"x_y-z@a-b.pl", true},
        {"abc.de", false},          // no at sign
        {"@bc.de", false},          // nothing before it
        {"a@b.c", false},           // domain of three characters
        {"a@bcd", false},           // domain without a dot
        {"a@.bcde", false},         // domain starting with a dot
        {"a@bcd.e", false},         // one character after the first dot
        {"a@b.cd", true},
        {"a b@cd.ef", false},       // a blank
        {"a@cd.ef ", false},
        {"a@b@cd.ef", false},       // a second at sign
        {"łukasz@cd.ef", false},    // letters outside ASCII
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsEmailValid(text), expected) << s(text);
    EXPECT_TRUE(IsEmailPartValid(""));
}

TEST(Checks, Postcode)
{
    const std::pair<QString, bool> cases[] = {
        {"00-950", true},
        {"31-042 Kraków", true},
        {"31042", false},
        {"310420", false},
        {"31-04", false},
        {"31-04a", false},
        {"3a-042", false},
        {"", false},
        {"٣١-٠٤٢", false}, // digits of another script
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsPostcodeValid(text), expected) << s(text);
}

// A number read from either back end: the local database hands integers over, the central one a
// NUMERIC column as text with the column's decimals.
TEST(Numbers, WholeNumberOfAValueInAnyForm)
{
    const std::pair<QVariant, std::optional<qint64>> cases[] = {
        {QVariant(420), 420},
        {QVariant(qint64(-7)), -7},
        {QVariant(420.0), 420},
        {QVariant(420.5), std::nullopt},
        {QVariant(QStringLiteral("420")), 420},
        {QVariant(QStringLiteral(" 420 ")), 420},
        {QVariant(QStringLiteral("420.0000")), 420},
        {QVariant(QStringLiteral("420,00")), 420},
        {QVariant(QStringLiteral("420.000000000")), 420}, // more decimals than an amount keeps
        {QVariant(QStringLiteral("-1.0000")), -1},
        {QVariant(QStringLiteral("420.5000")), std::nullopt},
        {QVariant(QStringLiteral("0.0001")), std::nullopt},
        {QVariant(QStringLiteral("abc")), std::nullopt},
        {QVariant(QStringLiteral("")), std::nullopt},
        {QVariant(), std::nullopt},
        {QVariant(QMetaType::fromType<int>()), std::nullopt}, // NULL
        {QVariant(true), 1},
        {QVariant(QStringLiteral("5..")), std::nullopt},
        {QVariant(QStringLiteral("5.")), std::nullopt},
        {QVariant(QStringLiteral("1,00.0")), std::nullopt},
        {QVariant(QStringLiteral("1.000,0")), std::nullopt},
        {QVariant(QStringLiteral("922337203685477.0000")), std::nullopt}, // beyond what a column holds
        {QVariant(QStringLiteral("99999999999999.0000")), 99999999999999},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(WholeNumberOf(value), expected) << s(value.toString());
}

// What a postcode box stores: no postcode for a box holding only the mask's hyphen and blank places,
// otherwise the text without the blank places.
TEST(Postcodes, AnEmptyMaskedBoxIsNoPostcodeAndBlankPlacesAreNotStored)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"-", ""}, {"__-___", ""}, {"  -   ", ""}, {"12-___", "12-"}, {"10-1__", "10-1"},
        {"00-950", "00-950"}, {"10115", "10115"}, {"SW1A 1AA", "SW1A 1AA"},
    };
    for (const auto& [shown, stored] : cases) {
        EXPECT_EQ(StoredPostcode(QString::fromLatin1(shown)), QString::fromLatin1(stored)) << shown;
        EXPECT_EQ(NoPostcode(QString::fromLatin1(shown)), QByteArray(stored).isEmpty()) << shown;
    }
}
