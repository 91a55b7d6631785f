#include "platform/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <bitset>

namespace platform::textcodec {

namespace {

const char* codecName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Windows1250:
        return "windows-1250";
    case Encoding::Iso88592:
        return "ISO-8859-2";
    }
    return "UTF-8";
}

QByteArrayView withoutBom(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\xEF\xBB\xBF")))
        return bytes.sliced(3);
    return bytes;
}

} // namespace

QString decode(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return QString::fromUtf8(withoutBom(bytes));
    QStringDecoder decoder(codecName(encoding));
    return decoder.decode(bytes);
}

QByteArray encode(QStringView text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    QStringEncoder encoder(codecName(encoding));
    return encoder.encode(text);
}

QString fromWindows1250(QByteArrayView bytes)
{
    return decode(bytes, Encoding::Windows1250);
}

QByteArray toWindows1250(QStringView text)
{
    return encode(text, Encoding::Windows1250);
}

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeUtf8OrWindows1250(QByteArrayView bytes, Encoding* used)
{
    const Encoding encoding = isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Windows1250;
    if (used)
        *used = encoding;
    return decode(bytes, encoding);
}

Encoding handWrittenEncoding(QByteArrayView bytes, int* bomLength)
{
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (bomLength)
        *bomLength = bom ? 3 : 0;
    return bom || isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Windows1250;
}

namespace {

// The characters of Windows-1250 beyond ASCII: what its bytes 0x80 to 0xFF decode to, apart from the
// control characters of its undefined bytes.
const std::bitset<0x10000>& windows1250Characters()
{
    static const std::bitset<0x10000> set = [] {
        std::bitset<0x10000> s;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = char(b);
            const QString c = fromWindows1250(QByteArrayView(&byte, 1));
            if (c.size() == 1 && !(c[0].unicode() >= 0x80 && c[0].unicode() <= 0x9F) && c[0] != QChar::ReplacementCharacter)
                s.set(c[0].unicode());
        }
        return s;
    }();
    return set;
}

} // namespace

qsizetype firstOutsideWindows1250(QStringView text)
{
    const std::bitset<0x10000>& set = windows1250Characters();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A surrogate is half of a character beyond the 16-bit range, none of which is in the set.
        if (c >= 0x80 && !set.test(c))
            return i;
    }
    return -1;
}

bool isRepresentableInWindows1250(QStringView text)
{
    QStringEncoder encoder(codecName(Encoding::Windows1250));
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return false;
    // A best-fit mapping would pass the encoder but not come back the same.
    return fromWindows1250(bytes) == text;
}

bool encodingForCharset(QStringView charset, Encoding* encoding)
{
    const QString name = charset.trimmed().toString().toLower();
    Encoding found;
    if (name == u"utf-8" || name == u"utf8")
        found = Encoding::Utf8;
    else if (name == u"windows-1250" || name == u"cp1250" || name == u"x-cp1250" || name == u"cp-1250")
        found = Encoding::Windows1250;
    else if (name == u"iso-8859-2" || name == u"iso8859-2" || name == u"iso_8859-2" || name == u"latin2"
             || name == u"l2")
        found = Encoding::Iso88592;
    else
        return false;
    if (encoding)
        *encoding = found;
    return true;
}

QString decodeCharset(QByteArrayView bytes, QStringView charset)
{
    Encoding encoding;
    if (encodingForCharset(charset, &encoding))
        return decode(bytes, encoding);
    return decodeUtf8OrWindows1250(bytes);
}

} // namespace platform::textcodec
