// Windows-1250, ISO-8859-2 and UTF-8 text through the one codec helper.
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tc = platform::textcodec;

namespace {
const QString Polish = QStringLiteral("Zażółć gęślą jaźń ŻÓŁW € „cytat”");
}

TEST(TextCodec, PolishLettersRoundTripInEveryEncoding)
{
    for (tc::Encoding e : {tc::Encoding::Utf8, tc::Encoding::Windows1250}) {
        EXPECT_EQ(tc::decode(tc::encode(Polish, e), e), Polish);
    }
    const QString noEuro = QStringLiteral("Zażółć gęślą jaźń ŻÓŁW");
    EXPECT_EQ(tc::decode(tc::encode(noEuro, tc::Encoding::Iso88592), tc::Encoding::Iso88592), noEuro);
    // The bytes are the code page's: ł is B3 in Windows-1250, ż is BF, Ś is 8C.
    EXPECT_EQ(tc::toWindows1250(QStringLiteral("łżŚ")), QByteArray("\xB3\xBF\x8C"));
    EXPECT_EQ(tc::fromWindows1250(QByteArray("\xB3\xBF\x8C")), QStringLiteral("łżŚ"));
}

TEST(TextCodec, Utf8WhenValidElseWindows1250)
{
    tc::Encoding used;
    EXPECT_EQ(tc::decodeUtf8OrWindows1250(Polish.toUtf8(), &used), Polish);
    EXPECT_EQ(used, tc::Encoding::Utf8);
    EXPECT_EQ(tc::decodeUtf8OrWindows1250(tc::toWindows1250(Polish), &used), Polish);
    EXPECT_EQ(used, tc::Encoding::Windows1250);
    EXPECT_EQ(tc::decodeUtf8OrWindows1250(QByteArray("\xEF\xBB\xBF") + "abc", &used), QStringLiteral("abc"));
    EXPECT_EQ(used, tc::Encoding::Utf8);
    EXPECT_EQ(tc::decodeUtf8OrWindows1250(QByteArray(), &used), QString());
    EXPECT_FALSE(tc::isValidUtf8(QByteArray("\xC5")));  // cut short
    EXPECT_FALSE(tc::isValidUtf8(QByteArray("\xC0\xAF"))); // overlong "/"
}

TEST(TextCodec, RepresentableInWindows1250)
{
    EXPECT_TRUE(tc::isRepresentableInWindows1250(Polish));
    EXPECT_TRUE(tc::isRepresentableInWindows1250(QString()));
    EXPECT_FALSE(tc::isRepresentableInWindows1250(QStringLiteral("Ж")));
    EXPECT_FALSE(tc::isRepresentableInWindows1250(QStringLiteral("a☺")));
    EXPECT_FALSE(tc::isRepresentableInWindows1250(QStringLiteral("中")));
    EXPECT_FALSE(tc::isRepresentableInWindows1250(QStringLiteral("🙂")));
}

TEST(TextCodec, CharsetNames)
{
    const QByteArray cp = tc::toWindows1250(QStringLiteral("łódź"));
    const QByteArray iso = tc::encode(QStringLiteral("łódź"), tc::Encoding::Iso88592);
    struct Case {
        const char* charset;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"windows-1250", cp}, {"CP1250", cp}, {" Windows-1250 ", cp}, {"iso-8859-2", iso}, {"ISO_8859-2", iso},
        {"latin2", iso},      {"utf-8", QStringLiteral("łódź").toUtf8()},
        {"", cp}, // no charset: UTF-8, falling back to Windows-1250
        {"x-unknown", QStringLiteral("łódź").toUtf8()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tc::decodeCharset(c.bytes, QString::fromLatin1(c.charset)), QStringLiteral("łódź")) << c.charset;
}

TEST(TextCodec, AFileInNoOneEncodingIsToldWithItsFirstSuchLine)
{
    const QByteArray mark = "\xEF\xBB\xBF";
    const QByteArray cp = tc::toWindows1250(QStringLiteral("Kowalski;Łódź\n"));
    const QByteArray utf = QStringLiteral("Wójcik-Żak;Kraków\n").toUtf8();
    const QByteArray ascii = "RW_ID;NAZWISKO\n";
    const struct {
        const char* what;
        QByteArray bytes;
        tc::Encoding encoding;
        int line; // 0: the file is in one encoding
    } cases[] = {
        {"UTF-8", ascii + utf + utf, tc::Encoding::Utf8, 0},
        {"UTF-8 with its mark", mark + ascii + utf, tc::Encoding::Utf8, 0},
        {"Windows-1250", ascii + cp + cp, tc::Encoding::Windows1250, 0},
        // "ŻÓŁW" in Windows-1250 holds D3 A3, a well-formed UTF-8 Cyrillic letter: still one encoding.
        {"Windows-1250 capitals", ascii + tc::toWindows1250(QStringLiteral("ŻÓŁW;GÓŁKA\n")), tc::Encoding::Windows1250, 0},
        {"a UTF-8 name in a Windows-1250 file", ascii + cp + utf + cp, tc::Encoding::Windows1250, 3},
        {"a Windows-1250 line in a UTF-8 file", ascii + utf + utf + cp, tc::Encoding::Windows1250, 4},
        {"both in one line", ascii + tc::toWindows1250(QStringLiteral("Łódź;")) + utf, tc::Encoding::Windows1250, 2},
        {"the UTF-8 mark over Windows-1250", mark + ascii + cp + cp, tc::Encoding::Utf8, 2},
    };
    for (const auto& c : cases) {
        const tc::HandWrittenEncoding judged = tc::judgeHandWrittenEncoding(c.bytes);
        EXPECT_EQ(judged.line, c.line) << c.what;
        EXPECT_EQ(judged.isMixed(), !judged.problem.isEmpty()) << c.what;
        if (c.line == 0) {
            EXPECT_EQ(judged.encoding, c.encoding) << c.what;
        }
        EXPECT_EQ(judged.bomLength, c.bytes.startsWith(mark) ? 3 : 0) << c.what;
        // Read leniently (item lists, statistics definitions), every line comes in its own encoding:
        // no mark, no replacement character, no letter read in the wrong code page.
        const QString text = tc::decodeUtf8OrWindows1250(c.bytes);
        EXPECT_FALSE(text.contains(QChar(0xFEFF)) || text.contains(QChar::ReplacementCharacter)) << c.what;
        EXPECT_FALSE(text.contains(QStringLiteral("ď»ż")) || text.contains(QStringLiteral("Ăł"))) << c.what;
        if (c.line > 0) {
            EXPECT_TRUE(text.contains(QStringLiteral("Wójcik-Żak")) || text.contains(QStringLiteral("Łódź")))
                << c.what;
        }
    }
    EXPECT_EQ(tc::decodeUtf8OrWindows1250(ascii + cp + utf), QStringLiteral("RW_ID;NAZWISKO\nKowalski;Łódź\nWójcik-Żak;Kraków\n"));
    EXPECT_EQ(tc::decodeUtf8OrWindows1250(mark + cp), QStringLiteral("Kowalski;Łódź\n"));
}

// What a word processor puts into a company name (quotes, dashes, an ellipsis, a no-break space, the
// euro sign) pasted as UTF-8 into a Windows-1250 file makes the file one of two encodings as a
// pasted letter does, and a lenient read gives each character as it was written.
TEST(TextCodec, PunctuationPastedAsUtf8IsEvidenceOfUtf8)
{
    const QByteArray head = tc::toWindows1250(QStringLiteral("RW_ID;NAZWA\n1;Łęcki\n"));
    const char16_t* pasted[] = {u"„Budex” – Lodz", u"“Alfa”", u"‘Beta’", u"Gamma — Delta", u"Omega…",
                                u"Cena 5\u00a0000", u"100 €", u"§ 7", u"20°", u"«Kappa»", u"2×3", u"Ă"};
    for (const char16_t* p : pasted) {
        const QString text = QString::fromUtf16(p);
        for (bool utf8First : {false, true}) {
            const QByteArray line = ("2;" + text + "\n").toUtf8();
            const QByteArray bytes = utf8First ? "RW_ID;NAZWA\n" + line + tc::toWindows1250(QStringLiteral("1;Łęcki\n"))
                                               : head + line;
            const tc::HandWrittenEncoding judged = tc::judgeHandWrittenEncoding(bytes);
            EXPECT_EQ(judged.line, 3) << text.toStdString() << utf8First;
            EXPECT_TRUE(judged.problem.contains(utf8First ? QStringLiteral("ten wiersz zapisano w Windows-1250, a wiersz 2 w UTF-8")
                                                          : QStringLiteral("ten wiersz zapisano w UTF-8, a wiersz 2 w Windows-1250")))
                << judged.problem.toStdString();
            EXPECT_TRUE(tc::decodeUtf8OrWindows1250(bytes).contains(text)) << text.toStdString();
        }
        // Wholly in one encoding, the same text is read as written.
        const QString file = QStringLiteral("RW_ID;NAZWA\n1;Łęcki\n2;") + text + QStringLiteral("\n");
        for (tc::Encoding e : {tc::Encoding::Utf8, tc::Encoding::Windows1250}) {
            const tc::HandWrittenEncoding judged = tc::judgeHandWrittenEncoding(tc::encode(file, e));
            EXPECT_FALSE(judged.isMixed()) << text.toStdString();
            EXPECT_EQ(judged.encoding, e) << text.toStdString();
            EXPECT_EQ(tc::decodeUtf8OrWindows1250(tc::encode(file, e)), file);
        }
    }
}

// Thousands of files of the kind offices write, in Windows-1250 and in UTF-8 (with and without the
// mark): names, towns, companies with their quotes and dashes, amounts, foreign names of the code
// page. Each is judged to be in its one encoding and read back as written: no valid file is refused.
TEST(TextCodec, ThousandsOfOfficeFilesAreReadInTheirOneEncoding)
{
    const QStringList words = QStringLiteral(
        "Zażółć gęślą jaźń ŻÓŁW GÓŁKA ŁÓDŹ Łódź Kraków Gdańsk Wrocław Poznań Szczecin Białystok Częstochowa "
        "Bielsko-Biała Zielona Góra Świętokrzyskie Śląsk Łęcki Wójcik-Żak Łucja Ćma Źródło Ńa Ęka ĄĘĆŁŃÓŚŹŻ "
        "ąęćłńóśźż ul. al. os. pl. Mickiewicza Kościuszki Żeromskiego Słowackiego Sienkiewicza „Budex” "
        "“Alfa” ‘Beta’ Sp. z o.o. S.A. – — … 1\u00a0250,00 zł € § 7 ust. 2 20° ± « » × ÷ © ® ™ • "
        "Müller Schön Dvořák Kováč Štefan Ľubomír Ďurica Nagy Ödön Ţepeş Ĺuboš Ătefan Âne Ëa ŐRSÉG "
        "inżynier budownictwa uprawnienia konstrukcyjno-budowlane bez ograniczeń w specjalności "
        "INŻ. MGR DR HAB. PROF. KOD 00-950 90-001 PESEL 62010100001 NIP 123-456-32-18")
                                  .split(QLatin1Char(' '));
    std::mt19937 random(20260514);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int files = 0;
    for (int f = 0; f < 4200; ++f) {
        QString text;
        const int lines = 1 + pick(40);
        for (int l = 0; l < lines; ++l) {
            const int fields = 1 + pick(8);
            for (int k = 0; k < fields; ++k) {
                if (k > 0)
                    text += QLatin1Char(';');
                const int n = 1 + pick(4);
                for (int w = 0; w < n; ++w)
                    text += (w > 0 ? QStringLiteral(" ") : QString()) + words[pick(int(words.size()))];
            }
            text += f % 2 ? QStringLiteral("\r\n") : QStringLiteral("\n");
        }
        const tc::Encoding e = f % 3 == 0 ? tc::Encoding::Utf8 : tc::Encoding::Windows1250;
        const bool mark = e == tc::Encoding::Utf8 && f % 2 == 0;
        const QByteArray bytes = (mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + tc::encode(text, e);
        const tc::HandWrittenEncoding judged = tc::judgeHandWrittenEncoding(bytes);
        EXPECT_FALSE(judged.isMixed()) << f << " " << judged.problem.toStdString() << " line " << judged.line;
        // A file of ASCII alone is the same text in either.
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
            EXPECT_EQ(judged.encoding, e) << f;
        }
        EXPECT_EQ(tc::decodeUtf8OrWindows1250(bytes), text) << f;
        ++files;
    }
    EXPECT_EQ(files, 4200);
}

// A Windows-1250 file of capitals holds pairs of Polish letters that happen to form UTF-8 ("ÓŁ" is
// D3 A3, a Cyrillic letter; "ĘŚ" is CA 8C, a phonetic one): it is still Windows-1250, whatever run of
// Polish letters, and whatever punctuation follows them. The same text in UTF-8 stays UTF-8.
TEST(TextCodec, RunsOfPolishLettersAreReadAsWritten)
{
    const QString letters = QStringLiteral("ĄĆĘŁŃÓŚŹŻąćęłńóśźż");
    QStringList runs = {QStringLiteral("SPÓŁKA"), QStringLiteral("SPÓŁDZIELNIA MIESZKANIOWA"), QStringLiteral("PÓŁTORAK"),
                        QStringLiteral("CZĘŚCI ZAMIENNE"), QStringLiteral("„PIEŃ”"), QStringLiteral("GÓŁ…")};
    for (QChar a : letters)
        for (QChar b : letters) {
            runs << QStringLiteral("X%1%2Y").arg(a, b);
            for (QChar c : letters)
                runs << QStringLiteral("%1%2%3").arg(a, b, c);
        }
    const QString after[] = {QStringLiteral("”"), QStringLiteral("»"), QStringLiteral("…"), QStringLiteral("–"),
                             QStringLiteral("’"), QStringLiteral("°")};
    std::mt19937 random(20261214);
    for (int k = 0; k < 2000; ++k) {
        QString run;
        for (int n = 2 + int(random() % 5); n > 0; --n)
            run += letters[int(random() % unsigned(letters.size()))];
        runs << run + after[random() % 6];
    }
    for (const QString& run : runs) {
        const QString file = QStringLiteral("RW_ID;NAZWA\r\n1;") + run + QStringLiteral("\r\n");
        for (tc::Encoding e : {tc::Encoding::Windows1250, tc::Encoding::Utf8}) {
            const QByteArray bytes = tc::encode(file, e);
            const tc::HandWrittenEncoding judged = tc::judgeHandWrittenEncoding(bytes);
            ASSERT_FALSE(judged.isMixed()) << run.toStdString() << " " << judged.problem.toStdString();
            ASSERT_EQ(judged.encoding, e) << run.toStdString();
            ASSERT_EQ(tc::decodeUtf8OrWindows1250(bytes), file) << run.toStdString();
        }
    }
}

// A character Windows-1250 lacks ("m²", "→") pasted as UTF-8 into a Windows-1250 file makes the file
// one of two encodings: never read as "mÂ˛". Pasted into a file of nothing else beyond ASCII, it is a
// UTF-8 file, read as written (and then refused by the database naming the character).
TEST(TextCodec, TypographyWindows1250LacksIsEvidenceOfUtf8)
{
    for (const QString& text : {QStringLiteral("Hala 100 m²"), QStringLiteral("Budex → Lodz"), QStringLiteral("x³"),
                                QStringLiteral("≤ 5 ½"), QStringLiteral("ok ✓")}) {
        for (const QString& head : {QStringLiteral("SPÓŁKA"), QStringLiteral("Łęcki")}) {
            const QByteArray bytes = tc::toWindows1250(QStringLiteral("RW_ID;NAZWA\n1;") + head + QStringLiteral("\n"))
                + (QStringLiteral("2;") + text + QStringLiteral("\n")).toUtf8();
            const tc::HandWrittenEncoding judged = tc::judgeHandWrittenEncoding(bytes);
            EXPECT_EQ(judged.line, 3) << text.toStdString();
            EXPECT_TRUE(judged.problem.contains(QStringLiteral("ten wiersz zapisano w UTF-8, a wiersz 2 w Windows-1250")))
                << judged.problem.toStdString();
            EXPECT_EQ(tc::decodeUtf8OrWindows1250(bytes), QStringLiteral("RW_ID;NAZWA\n1;") + head
                          + QStringLiteral("\n2;") + text + QStringLiteral("\n"));
        }
        const QString file = QStringLiteral("RW_ID;NAZWA\n2;") + text + QStringLiteral("\n");
        const tc::HandWrittenEncoding judged = tc::judgeHandWrittenEncoding(file.toUtf8());
        EXPECT_FALSE(judged.isMixed()) << text.toStdString();
        EXPECT_EQ(judged.encoding, tc::Encoding::Utf8);
        EXPECT_EQ(tc::decodeUtf8OrWindows1250(file.toUtf8()), file);
        EXPECT_GE(tc::firstOutsideWindows1250(file), 0);
    }
}

// A word of another alphabet is judged whole: "Ольга" holds "ь" (D1 8C), which alone would read as
// the Polish "ŃŚ", but Windows-1250 reads the word as "ĐžĐ»ŃŚĐłĐ°". A UTF-8 file with it is UTF-8
// (and the database then refuses its letters by name); pasted into a Windows-1250 file, it makes a
// file of two encodings.
TEST(TextCodec, AWordOfAnotherAlphabetIsReadWhole)
{
    const QString names = QStringLiteral("RW_ID;NAZWISKO\n1;Ольга Шевченко\n");
    for (const QString& file : {names, names + QStringLiteral("2;Łódź\n")}) {
        const tc::HandWrittenEncoding judged = tc::judgeHandWrittenEncoding(file.toUtf8());
        EXPECT_FALSE(judged.isMixed()) << judged.problem.toStdString();
        EXPECT_EQ(judged.encoding, tc::Encoding::Utf8);
        EXPECT_EQ(tc::decodeUtf8OrWindows1250(file.toUtf8()), file);
    }
    const QByteArray pasted = tc::toWindows1250(QStringLiteral("RW_ID;NAZWISKO\n1;ŁÓDŹ\n")) + QStringLiteral("2;Ольга\n").toUtf8();
    const tc::HandWrittenEncoding judged = tc::judgeHandWrittenEncoding(pasted);
    EXPECT_EQ(judged.line, 3);
    EXPECT_EQ(tc::decodeUtf8OrWindows1250(pasted), QStringLiteral("RW_ID;NAZWISKO\n1;ŁÓDŹ\n2;Ольга\n"));
}
