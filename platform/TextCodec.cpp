#include "platform/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <bitset>
#include <functional>
#include <vector>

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

namespace {

// What each byte of Windows-1250 decodes to; its undefined bytes decode to control characters.
const std::array<QChar, 256>& windows1250Table()
{
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t;
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString c = fromWindows1250(QByteArrayView(&byte, 1));
            t[b] = c.size() == 1 ? c[0] : QChar::ReplacementCharacter;
        }
        return t;
    }();
    return table;
}

// The characters of Windows-1250 beyond ASCII: what its bytes 0x80 to 0xFF decode to, apart from the
// control characters of its undefined bytes.
const std::bitset<0x10000>& windows1250Characters()
{
    static const std::bitset<0x10000> set = [] {
        std::bitset<0x10000> s;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const QChar c = windows1250Table()[b];
            if (!(c.unicode() >= 0x80 && c.unicode() <= 0x9F) && c != QChar::ReplacementCharacter)
                s.set(c.unicode());
        }
        return s;
    }();
    return set;
}

// The well-formed UTF-8 sequence of more than one byte at `p` (`remaining` bytes there): its
// length, or 0 when the bytes there are none.
int utf8Sequence(const unsigned char* p, qsizetype remaining, char32_t& code)
{
    const unsigned char b = p[0];
    int length = 0;
    char32_t lowest = 0;
    if (b >= 0xC2 && b <= 0xDF)
        length = 2, code = b & 0x1F, lowest = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        length = 3, code = b & 0x0F, lowest = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        length = 4, code = b & 0x07, lowest = 0x10000;
    if (length == 0 || remaining < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isPolishLetter(QChar c)
{
    static const QString letters = QStringLiteral("ĄĆĘŁŃÓŚŹŻąćęłńóśźż");
    return letters.contains(c);
}

// Whether the character, read from UTF-8, is one an office's text holds: a character Windows-1250
// has, a letter of the Latin alphabets, or the typography a word processor or a web page brings
// (superscripts, arrows, mathematical signs, symbols). None of them is what a run of Polish letters
// in Windows-1250 reads as in UTF-8: those are letters of other alphabets (Cyrillic, phonetic,
// Asian) or code points nobody writes.
bool isOfficeCharacter(char32_t code)
{
    if (code < 0x10000 && windows1250Characters().test(code))
        return true;
    return (code >= 0xA0 && code <= 0x17F) // Latin-1 and Latin Extended-A
        || (code >= 0x218 && code <= 0x21B) // Romanian letters with the comma below
        || (code >= 0x2000 && code <= 0x22FF) // punctuation, super- and subscripts, currencies, arrows, mathematics
        || (code >= 0x2460 && code <= 0x27BF) // enclosed numbers, boxes, shapes, symbols, dingbats
        || (code >= 0x1F300 && code <= 0x1FAFF); // pictographs and emoji
}

// Whether the bytes, read in Windows-1250, are Polish text: a Polish letter followed by Polish
// letters or by punctuation ("ÓŁ", "ĘŚ", "Ń”").
bool isPolishInWindows1250(QByteArrayView bytes)
{
    const std::array<QChar, 256>& table = windows1250Table();
    if (!isPolishLetter(table[uchar(bytes[0])]))
        return false;
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        const QChar c = table[uchar(bytes[i])];
        if (!isPolishLetter(c) && (c.isLetter() || !windows1250Characters().test(c.unicode())))
            return false;
    }
    return true;
}

// Whether the bytes, read in Windows-1250, put a letter after a character that is none: no word
// does, while a word of another alphabet in UTF-8 reads so ("Ольга" as "ĐžĐ»ŃŚĐłĐ°").
bool breaksAWordInWindows1250(QByteArrayView bytes)
{
    const std::array<QChar, 256>& table = windows1250Table();
    bool brokenOff = false;
    for (const char b : bytes) {
        const bool letter = table[uchar(b)].isLetter();
        if (letter && brokenOff)
            return true;
        brokenOff = brokenOff || !letter;
    }
    return false;
}

// Which reading of bytes beyond ASCII gives the office's text.
enum class Reading { Utf8, Windows1250, Neither };

// A run of bytes beyond ASCII that is well-formed UTF-8 throughout, its characters `codes`: UTF-8
// when they are all characters of an office's text, Windows-1250 when it reads as Polish text there,
// UTF-8 again when it is a word of another alphabet that Windows-1250 breaks up, else neither.
Reading readingOfRun(QByteArrayView run, const std::vector<char32_t>& codes)
{
    if (std::all_of(codes.begin(), codes.end(), isOfficeCharacter))
        return Reading::Utf8;
    if (isPolishInWindows1250(run))
        return Reading::Windows1250;
    const bool word = std::all_of(codes.begin(), codes.end(), [](char32_t c) { return QChar::isLetter(c); });
    return word && breaksAWordInWindows1250(run) ? Reading::Utf8 : Reading::Neither;
}

// Walks the bytes and gives each stretch beyond ASCII with the reading that gives the office's text:
// a run of well-formed UTF-8 whole (readingOfRun()); in a run with bytes that are no UTF-8, each of
// them as Windows-1250 and each UTF-8 sequence in it as UTF-8 when it is a character of an office's
// text, as Windows-1250 otherwise. ASCII between them comes as Reading::Neither.
void forEachStretch(QByteArrayView bytes, const std::function<void(QByteArrayView, Reading)>& stretch)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    std::vector<char32_t> codes;
    for (qsizetype i = 0; i < n;) {
        qsizetype end = i;
        while (end < n && (p[end] < 0x80) == (p[i] < 0x80))
            ++end;
        if (p[i] < 0x80) {
            stretch(bytes.sliced(i, end - i), Reading::Neither);
            i = end;
            continue;
        }
        codes.clear();
        bool wellFormed = true;
        for (qsizetype k = i; k < end;) {
            char32_t code = 0;
            const int length = utf8Sequence(p + k, end - k, code);
            wellFormed = wellFormed && length > 0;
            codes.push_back(code);
            k += std::max(length, 1);
        }
        if (wellFormed) {
            stretch(bytes.sliced(i, end - i), readingOfRun(bytes.sliced(i, end - i), codes));
            i = end;
            continue;
        }
        while (i < end) {
            char32_t code = 0;
            const int length = utf8Sequence(p + i, end - i, code);
            const bool office = length > 0 && isOfficeCharacter(code);
            stretch(bytes.sliced(i, office ? length : std::max(length, 1)), office ? Reading::Utf8 : Reading::Windows1250);
            i += office ? length : std::max(length, 1);
        }
    }
}

// The first line (from 1) that only Windows-1250 reads as the office's text (bytes that are no
// UTF-8, or Polish letters in Windows-1250 that are letters of another alphabet in UTF-8), and the
// first that only UTF-8 does (a Polish letter or a typographic character that Windows-1250 reads as
// unlikely characters, "Â˛" for "²").
struct Utf8Survey {
    int firstWindows1250Line = 0;
    int firstUtf8Line = 0;
};

Utf8Survey surveyUtf8(QByteArrayView bytes)
{
    Utf8Survey survey;
    int line = 1;
    forEachStretch(bytes, [&](QByteArrayView stretch, Reading reading) {
        if (reading == Reading::Windows1250 && survey.firstWindows1250Line == 0)
            survey.firstWindows1250Line = line;
        if (reading == Reading::Utf8 && survey.firstUtf8Line == 0)
            survey.firstUtf8Line = line;
        line += int(std::count(stretch.begin(), stretch.end(), '\n'));
    });
    return survey;
}

// A file of both encodings, stretch by stretch, each in the encoding that reads it as the office's
// text (Windows-1250 where neither does).
QString decodeMixed(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const std::array<QChar, 256>& table = windows1250Table();
    forEachStretch(bytes, [&](QByteArrayView stretch, Reading reading) {
        if (reading == Reading::Utf8) {
            out += QString::fromUtf8(stretch);
            return;
        }
        for (const char b : stretch)
            out += table[uchar(b)];
    });
    return out;
}

} // namespace

QString decodeUtf8OrWindows1250(QByteArrayView bytes, Encoding* used)
{
    const HandWrittenEncoding judged = judgeHandWrittenEncoding(bytes);
    if (used)
        *used = judged.isMixed() ? Encoding::Windows1250 : judged.encoding;
    const QByteArrayView text = bytes.sliced(judged.bomLength);
    return judged.isMixed() ? decodeMixed(text) : decode(text, judged.encoding);
}

HandWrittenEncoding judgeHandWrittenEncoding(QByteArrayView bytes)
{
    HandWrittenEncoding judged;
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    judged.bomLength = bom ? 3 : 0;
    const Utf8Survey survey = surveyUtf8(bytes.sliced(judged.bomLength));
    if (survey.firstWindows1250Line == 0) {
        judged.encoding = Encoding::Utf8;
        return judged;
    }
    judged.encoding = bom ? Encoding::Utf8 : Encoding::Windows1250;
    if (bom) {
        judged.line = survey.firstWindows1250Line;
        judged.problem = QStringLiteral("plik ma znacznik kodowania UTF-8, ale ten wiersz nie jest zapisany w UTF-8 "
                                        "(zapewne w Windows-1250); zapisz cały plik w jednym kodowaniu");
    } else if (survey.firstUtf8Line > 0) {
        // The line at which the file can no longer be read in one encoding; the other is named too.
        const bool utf8First = survey.firstUtf8Line < survey.firstWindows1250Line;
        judged.line = std::max(survey.firstWindows1250Line, survey.firstUtf8Line);
        judged.problem = utf8First
            ? QStringLiteral("plik łączy dwa kodowania znaków: ten wiersz zapisano w Windows-1250, a wiersz %1 w UTF-8; "
                             "zapisz cały plik w jednym kodowaniu")
                  .arg(survey.firstUtf8Line)
            : QStringLiteral("plik łączy dwa kodowania znaków: ten wiersz zapisano w UTF-8, a wiersz %1 w Windows-1250; "
                             "zapisz cały plik w jednym kodowaniu")
                  .arg(survey.firstWindows1250Line);
        if (survey.firstUtf8Line == survey.firstWindows1250Line)
            judged.problem = QStringLiteral("ten wiersz łączy dwa kodowania znaków (UTF-8 i Windows-1250); "
                                            "zapisz cały plik w jednym kodowaniu");
    }
    return judged;
}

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
