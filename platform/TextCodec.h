#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The one place where text meets bytes in the encodings of Polish Windows offices: files and
// answers come in Windows-1250, ISO-8859-2 or UTF-8.
namespace platform::textcodec {

enum class Encoding { Utf8, Windows1250, Iso88592 };

QString decode(QByteArrayView bytes, Encoding encoding);
// Characters the encoding cannot hold become its substitution character.
QByteArray encode(QStringView text, Encoding encoding);

QString fromWindows1250(QByteArrayView bytes);
QByteArray toWindows1250(QStringView text);

bool isValidUtf8(QByteArrayView bytes);
// UTF-8 or Windows-1250 as judgeHandWrittenEncoding() finds; a leading UTF-8 byte-order mark is
// dropped either way. A file in no one encoding (see judgeHandWrittenEncoding()) is decoded
// character by character, each in the encoding it was written in, so that no mark, no replacement
// character and no letter read in the wrong code page ends up in the text. `used` receives the
// encoding taken (Windows-1250 for such a file).
QString decodeUtf8OrWindows1250(QByteArrayView bytes, Encoding* used = nullptr);

// What the bytes of a text file a clerk wrote by hand are in, judged from its whole content: each
// run of bytes beyond ASCII by which reading gives the office's text. Bytes that are no UTF-8, and
// UTF-8 that reads as Polish letters in Windows-1250 but as letters of another alphabet in UTF-8
// ("SPÓŁKA" holds D3 A3, the Cyrillic "ӣ"), are Windows-1250; UTF-8 that reads as letters or
// typographic characters ("²", "→", "„") or as a word of another alphabet, where Windows-1250 reads
// unlikely characters ("Â˛", "ĐžĐ»ŃŚĐłĐ°"), is UTF-8.
struct HandWrittenEncoding {
    // UTF-8 when the file starts with the UTF-8 byte-order mark or nothing in it is Windows-1250 (as
    // LibreOffice and editors on Linux save), else Windows-1250 (the files of Windows offices).
    Encoding encoding = Encoding::Utf8;
    int bomLength = 0; // of the byte-order mark to skip
    // A file in no one encoding: one that carries the UTF-8 mark but holds Windows-1250, or one that
    // holds both (a UTF-8 name, quotes and dashes from a word processor or "m²" pasted into a
    // Windows-1250 file). `line` is then the first line (from 1) that shows it, and `problem` says
    // what is wrong, in Polish, for a message that names the line; both are empty otherwise.
    int line = 0;
    QString problem;
    bool isMixed() const { return line > 0; }
};
HandWrittenEncoding judgeHandWrittenEncoding(QByteArrayView bytes);

// Whether every character of the text survives a Windows-1250 file: encoded and read back the same.
bool isRepresentableInWindows1250(QStringView text);
// The position of the first character of the text that a WIN1250 database column cannot hold, or -1:
// one outside Windows-1250, or one of the control characters that the five bytes the code page leaves
// undefined (0x81, 0x83, 0x88, 0x90, 0x98) are read as, which a file keeps but the database refuses.
qsizetype firstOutsideWindows1250(QStringView text);

// The encoding a charset name stands for ("windows-1250", "cp1250", "ISO-8859-2", "latin2",
// "utf-8", ...), or false when the name is none of them.
bool encodingForCharset(QStringView charset, Encoding* encoding);

// Decodes by a charset name (as a Content-Type header gives it). An empty or unknown name is
// decoded as UTF-8 with the Windows-1250 fallback.
QString decodeCharset(QByteArrayView bytes, QStringView charset);

} // namespace platform::textcodec
