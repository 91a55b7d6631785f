// Windows-1250, ISO-8859-2 and UTF-8 text through the one codec helper.
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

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
