// The template scanner: walks the RTF bytes of a template, copies what is no command as text
// marks, recognises the document tables, table rows and groups that are copied whole, and gives
// each command typed between two escaped backslashes as clean text plus the RTF codes inside it.

#include "rtf/RepBaseRTFReport.h"

#include "rtf/RepParser.h"

#include <QStringDecoder>

namespace {

// Turns template bytes into marks in the command stream and command texts by moving two 1-based
// positions: m_cur, the byte ReadTemplateChar last returned, and m_pnt, the next one to read.
// FindNextCommand drives the walk, looking ahead with PeekTemplate and stepping over what it
// recognised with consumePeeked. Once it has found a command, TakeCommandParagraph can test
// whether that command has its paragraph to itself, from the m_kwdPnt and m_lastBoundaryPnt the
// walk left behind. SplitCommandText works on a string and moves neither position. ResetScanner
// belongs before a new pass, because its flags let each header table be collected once.
constexpr int kCommandLimit = 10000;

bool asciiLetter(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool asciiDigit(uchar c)
{
    return c >= '0' && c <= '9';
}

QChar ansiChar(uchar b)
{
    return TRepBaseRTFReport::AnsiChar(b);
}

// Maps each byte to the character of the same number, so string offsets still count bytes and
// ansiChar can decode the code page later.
QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace

// Positions run from 1 to m_lent; outside that range the answer is 26, so lookahead past the end
// needs no check of its own.
uchar TRepBaseRTFReport::byteAt(std::int32_t p) const
{
    return p >= 1 && p <= m_lent ? uchar(TemplateBytes()[p - 1]) : uchar(26);
}

// Skips control bytes other than tab and line feed and leaves m_cur on the byte it returns. The
// last byte of the template is returned even if it is a control byte. At the end it gives 26
// without moving m_pnt.
uchar TRepBaseRTFReport::ReadTemplateChar()
{
    for (;;) {
        if (m_pnt > m_lent) {
            m_cur = m_pnt;
            return 26;
        }
        const uchar c = byteAt(m_pnt);
        m_cur = m_pnt++;
        if (c < 32 && c != 10 && c != 9 && m_pnt <= m_lent)
            continue;
        return c;
    }
}

// Unlike ReadTemplateChar it also skips line feeds, so a keyword broken across lines still
// matches. The result is filled up with 26 to exactly n bytes, which lets callers index it without
// checking its size.
QByteArray TRepBaseRTFReport::PeekTemplate(int n) const
{
    QByteArray out;
    std::int32_t p = m_pnt;
    while (out.size() < n) {
        if (p > m_lent) {
            out += char(26);
            continue;
        }
        const uchar c = byteAt(p++);
        if (c < 32 && c != 9 && p <= m_lent)
            continue;
        out += char(c);
    }
    return out;
}

// Must skip the same bytes as PeekTemplate, or m_pnt would land inside the keyword just matched.
// It leaves m_cur where it was.
void TRepBaseRTFReport::consumePeeked(int n)
{
    for (int taken = 0; taken < n && m_pnt <= m_lent;) {
        const uchar c = byteAt(m_pnt++);
        if (c < 32 && c != 9 && m_pnt <= m_lent)
            continue;
        ++taken;
    }
}

// The template side is upper-cased, so word has to be given in capitals. With noLetterAfter a
// longer word is refused: PAR does not match \pard, but it does match \par followed by a blank, a
// digit or a backslash.
bool TRepBaseRTFReport::peekWord(const char* word, bool noLetterAfter) const
{
    const int len = int(qstrlen(word));
    const QByteArray p = PeekTemplate(len + 1).toUpper();
    if (!p.startsWith(word))
        return false;
    return !noLetterAfter || !asciiLetter(uchar(p[len]));
}

// Expects the first backslash to have been read already, and looks for the second one, either
// plain or written as \'5c. The length counts only the bytes still to be consumed, 1 or 3. Two
// backslashes followed by an asterisk are no delimiter.
bool TRepBaseRTFReport::isDelimiter(int& length) const
{
    const QByteArray p = PeekTemplate(3).toUpper();
    if (p[0] == '\\' && p[1] != '*') {
        length = 1;
        return true;
    }
    if (p == "'5C") {
        length = 3;
        return true;
    }
    return false;
}

bool TRepBaseRTFReport::isBoundaryWord() const
{
    for (const char* word : {"TROWD", "ROW", "CELL", "PAGE", "SECT", "LINE", "PAR"})
        if (peekWord(word, true))
            return true;
    return false;
}

// Called with the opening brace just read. The callers here only ask whether the answer is
// nonzero; a field counts only while eoProcessFormFields is off.
int TRepBaseRTFReport::copyGroupKind() const
{
    if (!HasOption(eoProcessFormFields) && peekWord("\\FIELD", true))
        return 1;
    for (const char* word : {"\\*\\FLDINST", "\\PICT", "\\OBJECT", "\\SHPRSLT"})
        if (peekWord(word, true))
            return 2;
    return 0;
}

// Passes the group whose opening brace was just read, up to its balancing brace or the end of the
// template. Escaped braces and the data of \binN are no braces.
void TRepBaseRTFReport::passGroup()
{
    // The opening brace is already behind m_pnt, hence 1. Bytes are taken with byteAt because
    // ReadTemplateChar would drop control bytes, and the length of \binN counts every byte.
    int depth = 1;
    while (depth > 0 && m_pnt <= m_lent) {
        const uchar c = byteAt(m_pnt++);
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
        } else if (c == '\\') {
            const uchar next = byteAt(m_pnt);
            if (next == '\\' || next == '{' || next == '}') {
                ++m_pnt;
            } else if (next == 'b' && byteAt(m_pnt + 1) == 'i' && byteAt(m_pnt + 2) == 'n'
                       && asciiDigit(byteAt(m_pnt + 3))) {
                // For \bin5 ab}cd} the count is 5, one blank is passed and the five bytes ab}cd
                // are jumped over, so only the last brace closes the group.
                std::int32_t p = m_pnt + 3;
                qint64 n = 0;
                // The bound stops a long run of digits from overflowing n; the jump below is then
                // cut to one past the template's end.
                while (asciiDigit(byteAt(p)) && n < (qint64(1) << 40))
                    n = n * 10 + (byteAt(p++) - '0');
                if (byteAt(p) == ' ')
                    ++p;
                m_pnt = std::int32_t(std::min<qint64>(p + n, qint64(m_lent) + 1));
            }
        }
    }
}

QString TRepBaseRTFReport::readInnerGroup()
{
    // m_cur is still on the opening brace, while m_pnt ends one past the closing one, so the piece
    // cut out holds both braces. A group from 10 to 14 leaves m_pnt at 15 and gives 5 bytes.
    const std::int32_t start = m_cur;
    passGroup();
    return latin1(TemplateBytes().mid(start - 1, m_pnt - start));
}

// Appends every inner group of a table group to the list, up to the table's closing brace.
bool TRepBaseRTFReport::readGroupList(QStringList& list)
{
    // Text between the inner groups is dropped. A backslash takes the next character with it, so
    // an escaped brace neither opens an entry nor ends the table. False means the template ended
    // before the closing brace.
    while (!AtTemplateEnd()) {
        const uchar c = ReadTemplateChar();
        if (c == '{')
            list.append(readInnerGroup());
        else if (c == '}')
            return true;
        else if (c == '\\' && !AtTemplateEnd())
            ReadTemplateChar();
    }
    return false;
}

void TRepBaseRTFReport::readFontTable()
{
    const QString failure = QStringLiteral("Can't read font table from input file");
    // The 8 bytes of \fonttbl.
    consumePeeked(8);
    if (!readGroupList(m_rtfFont))
        throw EBadRtfFormat(failure);
    const QString charset = QString::number(m_charset);
    // Each font is moved to the report's character set: with m_charset 238, \fcharset0 becomes
    // \fcharset238. Entries without the word stay as they are, and the word without a number is an
    // error.
    for (QString& entry : m_rtfFont) {
        const qsizetype at = entry.indexOf(QLatin1String("fcharset"));
        if (at < 0)
            continue;
        qsizetype digits = at + 8;
        while (digits < entry.size() && asciiDigit(uchar(entry[digits].unicode())))
            ++digits;
        if (digits == at + 8)
            throw EBadRtfFormat(failure);
        entry.replace(at + 8, digits - at - 8, charset);
    }
    CommandStream().WriteFontTableMark();
    m_isFontTable = true;
}

void TRepBaseRTFReport::readColorTable()
{
    const QString failure = QStringLiteral("Can't read color table from input file");
    consumePeeked(9);
    QString text;
    // Counts the table's own brace, already read, so nested groups do not end the table early.
    int depth = 1;
    for (;;) {
        if (AtTemplateEnd())
            throw EBadRtfFormat(failure);
        const uchar c = ReadTemplateChar();
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            break;
        text += QChar(c);
    }
    // What stands before the first colour, usually the lone semicolon of the automatic colour,
    // becomes an entry of its own, which keeps the later colour numbers in step. For
    // ;\red255\green0\blue0; the entries are the semicolon and \red255\green0\blue0;
    const qsizetype firstBackslash = text.indexOf(QLatin1Char('\\'));
    if (firstBackslash >= 1)
        m_rtfColor.append(text.left(firstBackslash).trimmed());
    // the n-th green and blue belong to the n-th red; a missing component reads as 0
    auto values = [&text](const char* word) {
        QList<int> list;
        const QString key = QLatin1Char('\\') + QLatin1String(word);
        for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
            qsizetype p = at + key.size();
            int v = 0;
            const qsizetype start = p;
            // The bound on v keeps a long run of digits from overflowing the int.
            while (p < text.size() && asciiDigit(uchar(text[p].unicode())) && v < 100000)
                v = v * 10 + (text[p++].unicode() - '0');
            if (p > start)
                list.append(v);
        }
        return list;
    };
    const QList<int> reds = values("red"), greens = values("green"), blues = values("blue");
    if (greens.size() > reds.size() || blues.size() > reds.size())
        throw EBadRtfFormat(failure);
    for (qsizetype i = 0; i < reds.size(); ++i)
        m_rtfColor.append(QStringLiteral("\\red%1\\green%2\\blue%3;")
                              .arg(reds[i])
                              .arg(i < greens.size() ? greens[i] : 0)
                              .arg(i < blues.size() ? blues[i] : 0));
    CommandStream().WriteColorTableMark();
    m_isColorTable = true;
}

// Tests the character at m_cur and answers the kind of quote it opens, 0 for none. The kind later
// decides which forms may close it. skip counts the whole form including the byte already read, so
// the caller consumes skip - 1; form keeps the spelling of the template, so \'93 gives skip 4.
int TRepBaseRTFReport::openingQuote(QString& form, int& skip) const
{
    const uchar c = byteAt(m_cur);
    skip = 1;
    form = QChar(c);
    switch (c) {
    case 0x93: case 0x94: return 1;
    case 0xAB: case 0xBB: return 3;
    case '"': return 4;
    case '\'': return 5;
    case '`': return 6;
    case '~': return 7;
    case '\\': break;
    default: return 0;
    }
    const QByteArray p = PeekTemplate(10).toUpper();
    auto take = [&](int len, int kind) {
        skip = len + 1;
        form = QLatin1Char('\\') + latin1(PeekTemplate(len));
        return kind;
    };
    if (p.startsWith("'93") || p.startsWith("'94"))
        return take(3, 1);
    if (p.startsWith("'AB") || p.startsWith("'BB"))
        return take(3, 3);
    if ((p.startsWith("LQUOTE") || p.startsWith("RQUOTE")) && !asciiLetter(uchar(p[6])))
        return take(6, 2);
    if (p.startsWith("LDBLQUOTE") || p.startsWith("RDBLQUOTE"))
        return take(9, 8);
    return 0;
}

// Only forms that fit m_quoteIndex close the text; any other quote inside is plain content. Kinds
// 1 and 8 are interchangeable here, so a text opened with \ldblquote may end with the byte 0x94,
// and one opened with \lquote may end with an apostrophe.
bool TRepBaseRTFReport::closingQuote(QString& form, int& skip) const
{
    const uchar c = byteAt(m_cur);
    skip = 1;
    form = QChar(c);
    const int k = m_quoteIndex;
    switch (c) {
    case 0x94: return k == 1 || k == 8;
    case 0xBB: return k == 3;
    case '"': return k == 4;
    case '\'': return k == 2 || k == 5;
    case '`': return k == 6;
    case '~': return k == 7;
    case '\\': break;
    default: return false;
    }
    const QByteArray p = PeekTemplate(10).toUpper();
    auto take = [&](int len) {
        skip = len + 1;
        form = QLatin1Char('\\') + latin1(PeekTemplate(len));
        return true;
    };
    if (p.startsWith("'94") && (k == 1 || k == 8))
        return take(3);
    if (p.startsWith("'BB") && k == 3)
        return take(3);
    if (p.startsWith("RDBLQUOTE") && (k == 1 || k == 8))
        return take(9);
    if (p.startsWith("RQUOTE") && !asciiLetter(uchar(p[6])) && (k == 2 || k == 5))
        return take(6);
    return false;
}

void TRepBaseRTFReport::ResetScanner()
{
    m_isFontTable = m_isColorTable = m_isStyle = m_isDocInfo = false;
    m_inTable = m_tableRowOpen = false;
    m_quoteIndex = m_quoteSkip = 0;
    m_quoteStr.clear();
    // Positions start at 1, so -1 stands for no boundary or command met yet.
    m_lastBoundaryPnt = -1;
    m_kwdPnt = -1;
}

// Returns the text between the delimiters, without them. An empty string does not tell whether a
// command was found, since a command may be empty: m_commandFound does. It also returns without a
// command when an opening delimiter has no partner, although the template may go on.
QString TRepBaseRTFReport::FindNextCommand()
{
    m_commandFound = false;
    TRepCommandStream& cm = CommandStream();
    // Writes a mark as if the scanner still stood on the backslash, so a table starts before its
    // first control word and not after the backslash.
    auto stampAtCurrent = [this](auto write) {
        const std::int32_t saved = m_pnt;
        m_pnt = m_cur;
        write();
        m_pnt = saved;
    };
    for (;;) {
        if (AtTemplateEnd())
            return {};
        const uchar c = ReadTemplateChar();
        if (c == '{') {
            // Each header table is taken out once; a later group of the same name falls through to
            // the tests below and is handled like other content.
            if (!m_isFontTable && peekWord("\\FONTTBL", true)) {
                readFontTable();
            } else if (!m_isColorTable && peekWord("\\COLORTBL", true)) {
                readColorTable();
            } else if (!m_isStyle && peekWord("\\STYLESHEET", true)) {
                consumePeeked(11);
                readGroupList(m_rtfStyle);
                cm.WriteStyleSheetMark();
                m_isStyle = true;
            } else if (!m_isDocInfo && peekWord("\\INFO", true)) {
                consumePeeked(5);
                readGroupList(m_rtfDocInfo);
                cm.WriteInfoMark();
                m_isDocInfo = true;
            } else if (copyGroupKind()) {
                // The group is passed whole, so backslashes in a picture or field instruction are
                // not mistaken for delimiters.
                passGroup();
                cm.WriteGroupMark();
            } else {
                cm.WriteTextMark();
            }
            continue;
        }
        if (c == '\\') {
            // Remembered so that TakeCommandParagraph can see what stands between this word and
            // the next command.
            if (isBoundaryWord())
                m_lastBoundaryPnt = m_cur;
            int length = 0;
            if (peekWord("TROWD", true)) {
                stampAtCurrent([&cm] { cm.WriteTableStart(); });
                m_inTable = m_tableRowOpen = true;
            } else if (peekWord("ROW", true)) {
                // The word is consumed before the marks are written, so \row still belongs to the
                // table that ends here.
                consumePeeked(3);
                cm.WriteTextMark();
                cm.WriteTableEnd();
                m_inTable = m_tableRowOpen = false;
                continue;
            } else if (peekWord("INTBL", false)) {
                stampAtCurrent([&cm] { cm.WriteTableStart(); });
                m_inTable = true;
            } else if (m_inTable && !m_tableRowOpen && peekWord("PARD", false)) {
                consumePeeked(4);
                cm.WriteTextMark();
                cm.WriteTableEnd();
                m_inTable = false;
                continue;
            } else if (isDelimiter(length)) {
                // Position of the opening delimiter's first backslash; TakeCommandParagraph
                // measures the text in front of the command up to here.
                m_kwdPnt = m_cur;
                consumePeeked(length);
                break;
            }
        }
        cm.WriteTextMark();
    }

    // the command text, up to the closing delimiter
    const std::int32_t start = m_pnt;
    QString text;
    bool closed = false;
    m_quoteIndex = 0;
    // A form longer than four characters is a control word such as \rquote, whose following blank
    // belongs to it. It is kept next to the word, and SplitCommandText drops the two together;
    // \'93 has four characters, so a blank after it is real text.
    auto blankAfterWord = [&](const QString& form) {
        if (form.size() > 4 && byteAt(m_pnt) == ' ') {
            text += QLatin1Char(' ');
            ++m_pnt;
        }
    };
    while (!AtTemplateEnd() && m_pnt - start < kCommandLimit) {
        const uchar c = ReadTemplateChar();
        QString form;
        int skip = 0;
        // While a quote is open, delimiters, boundary words and copied groups do not end the
        // command; only a fitting closing quote changes that state.
        if (m_quoteIndex == 0) {
            if (const int kind = openingQuote(form, skip)) {
                text += form;
                consumePeeked(skip - 1);
                blankAfterWord(form);
                m_quoteIndex = kind;
                m_quoteStr = form;
                m_quoteSkip = skip;
                continue;
            }
        } else if (closingQuote(form, skip)) {
            text += form;
            consumePeeked(skip - 1);
            blankAfterWord(form);
            m_quoteIndex = 0;
            m_quoteStr.clear();
            continue;
        }
        if (c != '\\') {
            text += QChar(c);
            // A picture, object or similar group cannot be part of a command, so the attempt is
            // given up and the opening delimiter becomes text.
            if (m_quoteIndex == 0 && c == '{' && copyGroupKind())
                break;
            continue;
        }
        const QByteArray p = PeekTemplate(3);
        // Inside quotes an escaped backslash is content. It is taken as a pair, so its second half
        // is not read as the start of another control word.
        if (m_quoteIndex != 0 && (p.toUpper() == "'5C" || p[0] == '\\')) {
            const int len = p[0] == '\\' ? 1 : 3;
            text += QLatin1Char('\\') + latin1(p.left(len));
            consumePeeked(len);
            continue;
        }
        int length = 0;
        if (m_quoteIndex == 0 && isDelimiter(length)) {
            consumePeeked(length);
            closed = true;
            break;
        }
        // Taken whole because the apostrophe of \'b9 or the tilde of \~ would otherwise be read
        // next as an opening quote.
        if (p[0] == '\'' || p[0] == '~') {
            const int len = p[0] == '~' ? 1 : 3;
            text += QLatin1Char('\\') + latin1(p.left(len));
            consumePeeked(len);
            continue;
        }
        text += QLatin1Char('\\');
        // A command may not run over the end of a paragraph, cell, row, line, page or section, so
        // one missing delimiter cannot swallow the paragraphs after it.
        if (m_quoteIndex == 0 && isBoundaryWord())
            break;
    }
    if (closed) {
        m_commandFound = true;
        return text;
    }
    // no command: the opening delimiter is plain text and the scan goes on after it
    m_pnt = start;
    m_quoteIndex = 0;
    m_quoteStr.clear();
    cm.WriteTextMark();
    return {};
}

// Sorts the raw text into what the user typed and the RTF codes mixed into it, each in its
// original order. From \b SCAN(\b0 x) the command is SCAN(x) and the codes are \b and \b0 with
// their blanks.
TRepBaseRTFReport::SplitText TRepBaseRTFReport::SplitCommandText(const QString& raw)
{
    SplitText r;
    // The added blanks let the lookahead run past the end of raw; n keeps the real length.
    const QString s = raw + QString(10, QLatin1Char(' '));
    const qsizetype n = raw.size();
    auto at = [&s](qsizetype i) { return i < s.size() ? s[i].unicode() : char16_t(' '); };
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i].unicode();
        if (c == '\\') {
            const char16_t d = at(i + 1);
            if (d == '\\' || d == '{' || d == '}') {
                r.command += QChar(d);
                i += 2;
                continue;
            }
            if (d == '~') {
                r.command += QLatin1Char(' ');
                i += 2;
                continue;
            }
            if (d == '\'') {
                bool ok = false;
                const int v = s.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    // \'00 gives no character. If the two characters are not hexadecimal, the
                    // sequence goes on to be treated as a control symbol.
                    if (v != 0)
                        r.command += ansiChar(uchar(v));
                    i += 4;
                    continue;
                }
            }
            qsizetype j = i + 1;
            // Clamping to 255 keeps a wide character such as U+0141 from being cut to 0x41 and
            // taken for the letter A.
            while (j < n && asciiLetter(uchar(std::min<char16_t>(at(j), 255))) && at(j) < 128)
                ++j;
            const QString word = s.mid(i + 1, j - i - 1);
            const bool wordEnds = !(at(j) < 128 && (asciiLetter(uchar(at(j))) || asciiDigit(uchar(at(j)))));
            if (wordEnds && (word == QLatin1String("lquote") || word == QLatin1String("rquote")
                             || word == QLatin1String("ldblquote") || word == QLatin1String("rdblquote"))) {
                r.command += word.size() == 6 ? QChar(u'\'') : word[0] == QLatin1Char('l') ? QChar(0x201C) : QChar(0x201D);
                i = j + (at(j) == ' ' ? 1 : 0);
                continue;
            }
            if (word == QLatin1String("u") && (at(j) == '-' || asciiDigit(uchar(std::min<char16_t>(at(j), 255))))) {
                // \uN and its one-character fallback
                qsizetype k = j + 1;
                while (k < n && at(k) < 128 && asciiDigit(uchar(at(k))))
                    ++k;
                const int code = s.mid(j, k - j).toInt();
                r.command += QChar(char16_t(code < 0 ? code + 65536 : code));
                if (at(k) == ' ')
                    ++k;
                if (at(k) == '\\' && at(k + 1) == '\'')
                    k += 4;
                else if (k < n && at(k) != '\\' && at(k) != '{' && at(k) != '}')
                    ++k;
                i = k;
                continue;
            }
            // A control word ends at the first character that is neither a letter nor its numeric
            // parameter, and one blank after it belongs to it; what follows is text again, however a
            // word processor broke its lines. A backslash before any other character is a control
            // symbol of two characters.
            qsizetype k = j;
            if (j == i + 1) {
                // A lone backslash at the very end has no second character, hence the limit n.
                k = std::min(i + 2, n);
            } else {
                // A minus is part of the parameter only with a digit after it; otherwise it is
                // text, as in a subtraction right after a control word.
                if (at(k) == '-' && at(k + 1) < 128 && asciiDigit(uchar(at(k + 1))))
                    ++k;
                while (k < n && at(k) < 128 && asciiDigit(uchar(at(k))))
                    ++k;
                if (k < n && at(k) == ' ')
                    ++k;
            }
            r.codes += s.mid(i, k - i);
            i = k;
            continue;
        }
        if (c == '{') {
            // A \*\pn numbering group goes to the codes whole, because the text inside it, such as
            // a bullet or a bracket, would otherwise be read as part of the command.
            if (s.mid(i + 1, 5) == QLatin1String("\\*\\pn")
                && (at(i + 6) == ' ' || (at(i + 6) < 128 && asciiLetter(uchar(at(i + 6)))))) {
                int depth = 0;
                qsizetype k = i;
                do {
                    if (at(k) == '\\') {
                        k += 2;
                        continue;
                    }
                    if (at(k) == '{')
                        ++depth;
                    else if (at(k) == '}')
                        --depth;
                    ++k;
                } while (depth > 0 && k < n);
                // Stepping over an escape may carry k past n, so the piece is cut at the real end
                // and takes none of the added blanks.
                r.codes += s.mid(i, std::min(k, n) - i);
                i = k;
                continue;
            }
            r.codes += QLatin1Char('{');
            ++i;
            continue;
        }
        // every character of the code page above 127, not only the quotes among them: a letter typed as
        // a byte stays in the command just as its \'hh form does
        if ((c >= 32 && c <= 91) || c == ']' || (c >= 95 && c <= 122) || c == '|' || c == '~' || c >= 0x80) {
            r.command += c >= 0x80 && c <= 0xFF ? ansiChar(uchar(c)) : QChar(c);
            ++i;
            continue;
        }
        // Line feeds, closing braces and the caret end up here, so a line break in the template
        // file does not get into the command.
        r.codes += QChar(c);
        ++i;
    }
    // blanks survive only inside quotes or square brackets; the brackets go
    const QString t = rep::Trim(r.command);
    // A second pass over the bare command: SUM( [net price] ) becomes SUM(net price). Brackets
    // inside quotes are content and stay.
    QString out;
    bool bracket = false;
    bool quoted = false;
    QChar open;
    for (const QChar c : t) {
        if (quoted) {
            out += c;
            if (rep::IsClosingQuote(open, c))
                quoted = false;
        } else if (rep::IsQuoteChar(c)) {
            quoted = true;
            open = c;
            out += c;
        } else if (c == QLatin1Char('[') || c == QLatin1Char(']')) {
            bracket = c == QLatin1Char('[');
        } else if (c != QLatin1Char(' ') || bracket) {
            out += c;
        }
    }
    r.command = rep::Trim(out);
    return r;
}

// Meant to follow a successful FindNextCommand, with m_pnt just behind the closing delimiter. If
// nothing but codes shares the paragraph with the command, it consumes the rest through \par and
// returns the codes found before that word, so the paragraph need not appear in the document.
// Otherwise m_pnt is put back and the result is empty.
QString TRepBaseRTFReport::TakeCommandParagraph()
{
    bool alone = m_lastBoundaryPnt < 0 || m_lastBoundaryPnt > m_kwdPnt;
    if (!alone)
        alone = SplitCommandText(latin1(TemplateBytes().mid(m_lastBoundaryPnt - 1, m_kwdPnt - m_lastBoundaryPnt)))
                    .command.isEmpty();
    const std::int32_t saved = m_pnt;
    if (alone) {
        QString collected;
        while (!AtTemplateEnd() && collected.size() < kCommandLimit) {
            const uchar c = ReadTemplateChar();
            collected += QChar(c);
            if (c == '\\' && peekWord("PAR", false)) {
                // The byte after the word tells \par from \pard and other longer words, which are
                // collected as codes.
                const uchar after = uchar(PeekTemplate(4)[3]);
                if (asciiLetter(after) || asciiDigit(after))
                    continue;
                const std::int32_t mark = m_cur;
                // Takes off the backslash of \par, which was collected before the word was
                // recognised.
                collected.chop(1);
                if (!SplitCommandText(collected).command.isEmpty())
                    break;
                // This \par was consumed here and not by FindNextCommand, so it has to be recorded
                // as the boundary for the next command.
                m_lastBoundaryPnt = mark;
                consumePeeked(3);
                if (byteAt(m_pnt) == ' ')
                    ++m_pnt;
                return collected;
            }
        }
    }
    // Reached when there is text beside the command, or no \par within the limit; the scan then
    // resumes right after the command.
    m_pnt = saved;
    return {};
}
