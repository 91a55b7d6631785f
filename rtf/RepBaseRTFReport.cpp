/*
 * Turns plain text into RTF and joins a report's body with its document tables, which may still
 * grow while the body is being written. BeginBody sends the body to a temporary stream or straight
 * to the output, WriteBody counts its bytes, and AddOutTabEntry notes in m_outTab where a table
 * belongs. Once the last expected table is met, the body so far moves into the output and the rest
 * follows directly. AssembleOutput inserts the tables into a temporary body, or rewrites the
 * output when a table has changed since. ResetDocumentTables must empty m_outTab between runs, as
 * BeginBody leaves it alone.
 */
#include "rtf/RepBaseRTFReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QHash>
#include <QStringDecoder>

#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

int TRepColorStringList::UseColor(const QString& entry)
{
    for (qsizetype i = 0; i < size(); ++i)
        if (at(i).compare(entry, Qt::CaseInsensitive) == 0)
            return int(i);
    // Index 0 is kept for the automatic colour, so the first real colour of an empty list gets
    // index 1.
    if (isEmpty())
        append(QStringLiteral(";"));
    append(entry);
    return int(size() - 1);
}

TRepBaseRTFReport::TRepBaseRTFReport()
{
    SetOutFile(QStringLiteral("outfile.doc"));
    // Matches the default of m_options, which has eoDotAsColon set; SetOptions keeps the two in
    // step afterwards.
    SetDotAsColon(true);
}

void TRepBaseRTFReport::SetOptions(TRepRTFOptions options)
{
    m_options = options;
    SetDotAsColon((options & eoDotAsColon) != 0);
}

const std::vector<TRepColor>& TRepBaseRTFReport::ColorTable()
{
    // Entries are red, green, blue, so {0, 0, 255} is blue. ColorCount() answers a fixed 16 and
    // has to change together with this list.
    static const std::vector<TRepColor> table = {
        {0, 0, 0},     {0, 0, 255},   {0, 255, 255}, {0, 255, 0},     {255, 0, 255},   {255, 0, 0},
        {255, 255, 0}, {255, 255, 255}, {0, 0, 128}, {0, 128, 128},   {0, 128, 0},     {128, 0, 128},
        {128, 0, 0},   {128, 128, 0}, {128, 128, 128}, {192, 192, 192},
    };
    return table;
}

namespace {

const QString& ansiTable()
{
    static const QString table = [] {
        // Decoding the bytes 0 to 255 in order makes the position in the result equal to the byte.
        // That holds only for one UTF-16 unit per byte, so any other length falls back to Latin-1,
        // and AnsiChar can index with any byte.
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QStringDecoder decoder("windows-1250");
        QString s = decoder.decode(all);
        if (s.size() != 256)
            s = QString::fromLatin1(all);
        return s;
    }();
    return table;
}

} // namespace

QChar TRepBaseRTFReport::AnsiChar(uchar byte)
{
    return ansiTable()[byte];
}

bool TRepBaseRTFReport::AnsiByte(QChar c, uchar& byte)
{
    // every UTF-16 unit: 0 none, else the byte + 1 (the lowest byte when several stand for it)
    static const std::vector<std::uint16_t> bytes = [] {
        std::vector<std::uint16_t> table(65536, 0);
        // Runs downwards so that a lower byte overwrites a higher one with the same character.
        // Bytes without a character decode to the replacement character and are left out, or
        // U+FFFD would seem to have a byte. 'A' (65) is stored as 66, which keeps 0 free for
        // "none".
        for (int i = 255; i >= 0; --i)
            if (ansiTable()[i] != QChar(QChar::ReplacementCharacter))
                table[ansiTable()[i].unicode()] = std::uint16_t(i + 1);
        return table;
    }();
    const std::uint16_t entry = bytes[c.unicode()];
    if (entry == 0)
        return false;
    byte = uchar(entry - 1);
    return true;
}

QString TRepBaseRTFReport::txt2rtf(const QString& s)
{
    QByteArray out;
    AppendRtfText(out, s);
    return QString::fromLatin1(out);
}

void TRepBaseRTFReport::AppendRtfText(QByteArray& out, QStringView s)
{
    const qsizetype at = out.size();
    // Grows to the worst case first because WriteRtfText checks no bounds, then cuts back to what
    // was written. The write pointer is taken after the resize, which may move the buffer.
    out.resize(at + MaxRtfTextSize(s.size()));
    char* end = WriteRtfText(out.data() + at, s);
    out.resize(end - out.constData());
}

// Copies runs of plain characters and escapes the one that stops a run, then starts again. The
// caller must provide MaxRtfTextSize bytes; the block copies rely on that room too.
char* TRepBaseRTFReport::WriteRtfText(char* out, QStringView s)
{
    static const char hex[] = "0123456789ABCDEF";
    auto put = [&out](const char* text, int n) {
        std::memcpy(out, text, size_t(n));
        out += n;
    };
    // characters below 128 written as they are: all but tab, line and page breaks, paragraph
    // marks, backslash and braces
    static constexpr auto plain = [] {
        std::array<bool, 128> t{};
        for (int i = 0; i < 128; ++i)
            t[size_t(i)] = i != 9 && i != 11 && i != 12 && i != 13 && i != '\\' && i != '{' && i != '}';
        return t;
    }();
    const char16_t* p = s.utf16();
    const char16_t* const end = p + s.size();
    while (p != end) {
#ifdef __SSE2__
        // eight characters at a time while all of them are printable ASCII other than a backslash
        // or a brace, which is what most values are
        const __m128i space = _mm_set1_epi16(32), last = _mm_set1_epi16(126);
        const __m128i backslash = _mm_set1_epi16('\\'), open = _mm_set1_epi16('{'), close = _mm_set1_epi16('}');
        auto plainChunk = [&](__m128i v) {
            // The comparison is signed, so units from 0x8000 count as negative and fall below the
            // space; they are outside as they should be.
            const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(v, space), _mm_cmpgt_epi16(v, last));
            const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(v, backslash),
                                                 _mm_or_si128(_mm_cmpeq_epi16(v, open), _mm_cmpeq_epi16(v, close)));
            return _mm_movemask_epi8(_mm_or_si128(outside, special)) == 0;
        };
        while (end - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (!plainChunk(v))
                break;
            // Narrows eight 16-bit units to eight bytes; the test has limited them to 32..126, so
            // nothing is saturated.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
            out += 8;
            p += 8;
        }
        // Only a tail of 4 to 7 characters comes here. With 8 or more left, the loop above stopped
        // at a special character, and the scalar loop has to walk up to it.
        if (end - p >= 4 && end - p < 8) {
            // four of them (the upper half of the register is zero, which counts as outside: it
            // is left out of the test)
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            // Spaces fill the upper half, since they pass the test and leave the result to the
            // four real characters.
            const __m128i four = _mm_unpacklo_epi64(v, _mm_set1_epi16(' '));
            if (plainChunk(four)) {
                const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
                std::memcpy(out, &packed, 4);
                out += 4;
                p += 4;
            }
        }
#endif
        while (p != end && *p < 128 && plain[*p])
            *out++ = char(*p++);
        if (p == end)
            break;
        const QChar c(*p++);
        const char16_t u = c.unicode();
        if (u < 128) {
            switch (u) {
            case 9: put("\\tab ", 5); continue;
            case 11: put("\\line ", 6); continue;
            case 12: put("\\page ", 6); continue;
            case 13: put("\\par ", 5); continue;
            case '\\': put("\\\\", 2); continue;
            case '{': put("\\{", 2); continue;
            case '}': put("\\}", 2); continue;
            default: *out++ = char(u); continue;
            }
        }
        // a character of the document's code page as its byte, any other as Unicode
        uchar byte = 0;
        // For example, U+0142 is byte 0xB3 in Windows-1250 and becomes \'B3.
        if (AnsiByte(c, byte) && byte >= 0x80) {
            const char escape[4] = {'\\', '\'', hex[byte >> 4], hex[byte & 15]};
            put(escape, 4);
        } else {
            char number[8];
            const auto r = std::to_chars(number, number + sizeof number, int(qint16(u)));
            put("\\u", 2);
            put(number, int(r.ptr - number));
            *out++ = '?';
        }
    }
    return out;
}

QString TRepBaseRTFReport::CreateFileName(const QString& directory, const QString& prefix)
{
    return CreateFileName(directory, prefix, QStringLiteral(".doc"));
}

QString TRepBaseRTFReport::CreateFileName(const QString& directory, const QString& prefix, const QString& extension)
{
    // An empty directory is not checked and leaves the name relative to the current directory. A
    // path that exists but is no directory is refused like a missing one.
    QString dir = directory;
    if (!dir.isEmpty() && !QFileInfo(dir).isDir())
        throw EIOError(QStringLiteral("CreateFileName: directory ") + directory + QStringLiteral(" does not exist"));
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    QString ext = extension;
    if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    // the milliseconds since system start and a random part; a name some file already has is made again
    for (;;) {
        QElapsedTimer clock;
        clock.start();
        const quint32 ms = quint32(clock.msecsSinceReference());
        const quint32 random = QRandomGenerator::global()->bounded(65535u);
        // The time has no leading zeros, while the random part is padded to four digits: 255 ms
        // and 10 give "FF000A".
        const QString name = dir + prefix + QString::number(ms, 16).toUpper()
                             + QStringLiteral("%1").arg(random, 4, 16, QLatin1Char('0')).toUpper() + ext;
        if (!QFileInfo::exists(name))
            return name;
    }
}

// --- document tables and assembly

void TRepBaseRTFReport::ResetDocumentTables()
{
    m_rtfFont.clear();
    m_rtfColor.clear();
    m_rtfStyle.clear();
    m_rtfDocInfo.clear();
    m_outTab.clear();
}

QByteArray TRepBaseRTFReport::TableText(int id) const
{
    switch (id) {
    case -17: {
        QString text = QStringLiteral("{\\fonttbl");
        for (const QString& entry : std::as_const(m_rtfFont))
            text += entry;
        text += QLatin1Char('}');
        QByteArray bytes = text.toLatin1();
        // Without a colour table in the template no -18 mark is met, so colours collected during
        // the run would be lost; they go right behind the fonts instead.
        if (!m_isColorTable && !m_rtfColor.isEmpty())
            bytes += TableText(-18);
        return bytes;
    }
    case -18:
        return (QStringLiteral("{\\colortbl") + m_rtfColor.join(QString()) + QLatin1Char('}')).toLatin1();
    case -19:
        return (QStringLiteral("{\\stylesheet") + m_rtfStyle.join(QString()) + QLatin1Char('}')).toLatin1();
    default:
        return {};   // the information group stays out of the result
    }
}

void TRepBaseRTFReport::WriteRtfCodeRecord()
{
    const QByteArray text = CommandStream().ReadRtfCode().toLatin1();
    OutBytes(text, 0, text.size());
}

// Direct output needs a result that is a named file, because rewriteTables renames OutFile().
// Without table marks it starts at once; otherwise the body waits in the temporary stream until
// AddOutTabEntry has counted the marks down.
void TRepBaseRTFReport::BeginBody(int tableMarks, bool direct)
{
    m_bodyWritten = 0;
    m_tableMarksLeft = tableMarks;
    m_directAllowed = direct;
    m_direct = false;
    m_writtenTables.clear();
    if (direct && tableMarks == 0) {
        startDirectOutput();
        return;
    }
    CreateTempStream();
    OutputToTemp();
}

void TRepBaseRTFReport::WriteBody(const char* data, qsizetype count)
{
    if (count <= 0)
        return;
    // The bytes are wrapped, not copied, so data has to stay valid until the call returns.
    OutBytes(QByteArray::fromRawData(data, count), 0, count);
    m_bodyWritten += count;
}

void TRepBaseRTFReport::AddOutTabEntry(int id)
{
    TRepOutTabRec rec;
    // The ranges join without gaps: fonts met after 1200 body bytes and colours after 1500 give
    // (0, 1200, -17) and (1200, 1500, -18). Positions count body bytes alone, not the tables put
    // between them.
    rec.n1 = m_outTab.empty() ? 0 : m_outTab.back().n2;
    rec.n2 = std::int32_t(m_bodyWritten);
    rec.id = id;
    m_outTab.push_back(rec);
    // The countdown runs only while a switch is still possible. If fewer marks are met than
    // announced, the body stays in the temporary stream and AssembleOutput joins it.
    if (m_directAllowed && !m_direct && --m_tableMarksLeft == 0)
        startDirectOutput();
}

void TRepBaseRTFReport::copyBody(QIODevice& from, qint64 start, qint64 end)
{
    if (!from.seek(start))
        throw EIOError(QStringLiteral("Can't read the temporary report file"));
    QByteArray chunk;
    // Copies in pieces of at most 64 KiB to the current output. An empty read before the end means
    // the body is incomplete, so it fails rather than leave a short report.
    for (qint64 left = end - start; left > 0;) {
        chunk = from.read(std::min<qint64>(left, 1 << 16));
        if (chunk.isEmpty())
            throw EIOError(QStringLiteral("Can't read the temporary report file"));
        OutBytes(chunk, 0, chunk.size());
        left -= chunk.size();
    }
}

// No document table is left to be met: the body so far goes into the output with the tables as
// they stand, and the rest of the body follows it there.
void TRepBaseRTFReport::startDirectOutput()
{
    QIODevice* temp = TempStream();
    if (temp)
        CheckedFlush(*temp);
    // From here OutBytes writes to the result, which is why copyBody can read the temporary stream
    // without writing back into it.
    OpenOutput();
    qint64 from = 0;
    for (const TRepOutTabRec& rec : m_outTab) {
        if (temp)
            copyBody(*temp, rec.n1, rec.n2);
        // Kept as written, for AssembleOutput to compare and for rewriteTables to know how many
        // bytes to skip.
        m_writtenTables.push_back(TableText(rec.id));
        OutBytes(m_writtenTables.back(), 0, m_writtenTables.back().size());
        from = rec.n2;
    }
    if (temp)
        copyBody(*temp, from, m_bodyWritten);
    FreeTempStream();
    m_direct = true;
}

// Inserted RTF pieces and picture borders added to the tables after they were written: the file
// is written again with the tables in their final state.
void TRepBaseRTFReport::rewriteTables()
{
    CloseOutput();
    QString moved;
    {
        // Made beside the output file so that the rename stays within one file system. The file
        // must survive this block, as it holds the unique name that the rename then replaces.
        QTemporaryFile place(OutFile() + QStringLiteral(".XXXXXX"));
        place.setAutoRemove(false);
        if (!place.open())
            throw EIOError(QStringLiteral("Can't create file ") + place.fileTemplate());
        moved = place.fileName();
    }
    // Removes the moved file on return and on an exception alike. It is declared before old, so
    // old is closed first.
    struct RemoveMoved {
        QString name;
        ~RemoveMoved() { QFile::remove(name); }
    } removeMoved{moved};
    if (std::rename(QFile::encodeName(OutFile()).constData(), QFile::encodeName(moved).constData()) != 0)
        throw EIOError(QStringLiteral("Can't create file ") + moved);
    QFile old(moved);
    if (!old.open(QIODevice::ReadOnly))
        throw EIOError(QStringLiteral("Can't read the temporary report file"));
    OpenOutput();
    qint64 shift = 0;   // where a body position stands in the file written first
    for (size_t i = 0; i < m_outTab.size(); ++i) {
        copyBody(old, m_outTab[i].n1 + shift, m_outTab[i].n2 + shift);
        const QByteArray table = TableText(m_outTab[i].id);
        OutBytes(table, 0, table.size());
        // Skips the table as first written, not the new one. With 500 bytes of fonts at body
        // position 1200, the range 1200 to 1500 is read from 1700 to 2000.
        shift += m_writtenTables[i].size();
    }
    copyBody(old, (m_outTab.empty() ? 0 : m_outTab.back().n2) + shift, old.size());
}

// Leaves the output open in both modes, so CloseOutput has to follow.
void TRepBaseRTFReport::AssembleOutput()
{
    if (m_direct) {
        for (size_t i = 0; i < m_outTab.size(); ++i) {
            // One changed table is enough, since the rewrite renews all of them; with none
            // changed, the file stands as it is.
            if (TableText(m_outTab[i].id) != m_writtenTables[i]) {
                rewriteTables();
                break;
            }
        }
        return;
    }
    QIODevice* body = TempStream();
    CheckedFlush(*body);
    OpenOutput();
    qint64 from = 0;
    for (const TRepOutTabRec& rec : m_outTab) {
        copyBody(*body, rec.n1, rec.n2);
        const QByteArray table = TableText(rec.id);
        OutBytes(table, 0, table.size());
        from = rec.n2;
    }
    copyBody(*body, from, m_bodyWritten);
}
