#pragma once

// The RTF layer of the report components: the RTF settings (character set, language, options),
// the document tables of the template being filled (fonts, colours, styles, information), the 16
// standard colours, the places where the tables go into the result, plain text to RTF text, unique
// output file names, and the scanner that finds the template commands in the RTF bytes.

#include "rtf/RepBaseReport.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

enum TRepRTFOption : unsigned {
    eoGraphicsWmfCompatible = 1u << 0,   // accepted, no effect: pictures go in as PNG or JPEG, never as metafiles
    eoGraphicsBinary = 1u << 1,
    eoClearMissedFields = 1u << 2,
    eoDotAsColon = 1u << 3,
    eoNumericFormatClearZero = 1u << 4,
    eoKeepFrtfPar = 1u << 5,
    eoProcessFormFields = 1u << 6,
};
using TRepRTFOptions = unsigned;

// Where a document table goes into the result: the temporary stream from n1 to n2 is copied, then
// the table id is written (-17 fonts, -18 colours, -19 styles, -20 information, 0 none).
struct TRepOutTabRec {
    std::int32_t n1 = 0;
    std::int32_t n2 = 0;
    std::int32_t id = 0;
};

class TRepColor {
public:
    TRepColor() = default;
    TRepColor(quint8 r, quint8 g, quint8 b) : m_r(r), m_g(g), m_b(b) {}
    quint8 r() const { return m_r; }
    quint8 g() const { return m_g; }
    quint8 b() const { return m_b; }
    void setR(quint8 v) { m_r = v; }
    void setG(quint8 v) { m_g = v; }
    void setB(quint8 v) { m_b = v; }
    // blue * 65536 + green * 256 + red
    quint32 color() const { return quint32(m_b) << 16 | quint32(m_g) << 8 | m_r; }
    void setColor(quint32 c) { m_r = quint8(c); m_g = quint8(c >> 8); m_b = quint8(c >> 16); }

private:
    quint8 m_r = 0, m_g = 0, m_b = 0;
};

using TRepFontStringList = QStringList;

class TRepColorStringList : public QStringList {
public:
    // Index of the entry (any case); a missing one is appended, after the automatic colour ";" when
    // the list was empty.
    int UseColor(const QString& entry);
};

class TRepBaseRTFReport : public TRepBaseReport {
public:
    TRepBaseRTFReport();

    // The character set and language every engine instance of the program's windows works with: the
    // East European character set (238) and Polish (1045), so that word processors read Polish
    // letters in the documents right. The engine's own defaults are 1 and 0.
    static constexpr quint8 WindowsCharset = 238;
    static constexpr quint16 WindowsLang = 1045;
    void UseWindowsSettings()
    {
        SetCharset(WindowsCharset);
        SetLang(WindowsLang);
    }

    quint8 Charset() const { return m_charset; }
    void SetCharset(quint8 charset) { m_charset = charset; }
    quint16 Lang() const { return m_lang; }
    void SetLang(quint16 lang) { m_lang = lang; }
    TRepRTFOptions Options() const { return m_options; }
    void SetOptions(TRepRTFOptions options);
    bool HasOption(TRepRTFOption option) const { return (m_options & option) != 0; }

    TRepFontStringList& RTFFont() { return m_rtfFont; }
    TRepColorStringList& RTFColor() { return m_rtfColor; }
    QStringList& RTFStyle() { return m_rtfStyle; }
    QStringList& RTFDocInfo() { return m_rtfDocInfo; }
    bool InTable() const { return m_inTable; }
    void SetInTable(bool on) { m_inTable = on; }
    static const std::vector<TRepColor>& ColorTable();
    static int ColorCount() { return 16; }

    // Plain text as RTF text in the Windows-1250 code page: tabs, line and page breaks, paragraph
    // marks, escaped backslashes and braces, \'hh for bytes from 0x80, \uN? outside the code page.
    static QString txt2rtf(const QString& s);
    static void AppendRtfText(QByteArray& out, QStringView s);
    // The same into a buffer with room for MaxRtfTextSize bytes; answers the end of what it wrote.
    static char* WriteRtfText(char* out, QStringView s);
    static constexpr qsizetype MaxRtfTextSize(qsizetype characters) { return 9 * characters; }   // "\u-32768?"
    // A byte of the document's code page (Windows-1250) as its character, and back.
    static QChar AnsiChar(uchar byte);
    static bool AnsiByte(QChar c, uchar& byte);

    // Directory + Prefix + hexadecimal digits + extension (".doc" by default): a name that no file
    // has yet. EIOError when the directory does not exist.
    static QString CreateFileName(const QString& directory, const QString& prefix);
    static QString CreateFileName(const QString& directory, const QString& prefix, const QString& extension);

    // --- the template scanner (positions are 1-based over the template bytes)
    // Writes the marks of the text before the next command and returns the command's raw text
    // between its delimiters; empty when the template ends first.
    QString FindNextCommand();
    // Whether the last FindNextCommand found a command (its text may be empty).
    bool CommandFound() const { return m_commandFound; }
    // The text the author typed and the RTF codes mixed into it.
    struct SplitText {
        QString command;
        QString codes;
    };
    static SplitText SplitCommandText(const QString& raw);
    // For block commands alone in their paragraph: consumes the paragraph mark after the command
    // and returns the RTF codes before it; otherwise an empty text.
    QString TakeCommandParagraph();

protected:
    // --- document tables and the assembly of the result
    void ResetDocumentTables();
    // A document table as it stands now (-17 fonts, with the colours when the template has no
    // colour table of its own; -18 colours; -19 styles); nothing for the information group.
    QByteArray TableText(int id) const;
    void WriteRtfCodeRecord();
    // The body of a run goes to the temporary stream while document tables are still to be met;
    // once the last of them has been met (or the template has none) and the result is a file, the
    // tables are written as they stand and the rest of the body goes straight into the file.
    // tableMarks: how many document tables the run meets, each once; direct: the body may go
    // straight into the output file.
    void BeginBody(int tableMarks, bool direct);
    void WriteBody(const char* data, qsizetype count);
    // Records the place of a document table in the body (the body written so far).
    void AddOutTabEntry(int id);
    // Puts the result together: the body with the tables at their places, in their final state.
    void AssembleOutput();
    void ResetScanner();

    std::vector<TRepOutTabRec> m_outTab;

private:
    // scanner helpers
    uchar byteAt(std::int32_t p) const;   // 26 past the end
    uchar ReadTemplateChar();
    QByteArray PeekTemplate(int n) const;   // the next n characters, the read position kept
    void consumePeeked(int n);
    bool peekWord(const char* word, bool noLetterAfter) const;
    bool isDelimiter(int& length) const;   // at the current backslash (already read)
    bool isBoundaryWord() const;
    int copyGroupKind() const;
    void passGroup();
    QString readInnerGroup();
    bool readGroupList(QStringList& list);
    void readFontTable();
    void readColorTable();
    int openingQuote(QString& form, int& skip) const;
    bool closingQuote(QString& form, int& skip) const;

    std::int32_t m_cur = 0;   // position of the character ReadTemplateChar gave last
    bool m_commandFound = false;
    quint8 m_charset = 1;
    quint16 m_lang = 0;
    TRepRTFOptions m_options = eoGraphicsBinary | eoDotAsColon;
    int m_quoteIndex = 0;
    int m_quoteSkip = 0;
    QString m_quoteStr;
    bool m_isFontTable = false, m_isColorTable = false, m_isStyle = false, m_isDocInfo = false;
    bool m_inTable = false, m_tableRowOpen = false;
    TRepFontStringList m_rtfFont;
    TRepColorStringList m_rtfColor;
    QStringList m_rtfStyle;
    QStringList m_rtfDocInfo;

    // the body of the run and where it goes
    void startDirectOutput();
    void copyBody(QIODevice& from, qint64 start, qint64 end);
    void rewriteTables();
    qint64 m_bodyWritten = 0;
    int m_tableMarksLeft = 0;
    bool m_directAllowed = false;
    bool m_direct = false;
    std::vector<QByteArray> m_writtenTables;   // in direct output: each place's table as written
};
