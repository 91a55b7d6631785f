/*
 * Appends typed records to one byte buffer and reads them back, carrying along a template position
 * that the caller owns. A writer puts its payload between writeHeader and writeTrailer. A reader
 * is entered after ReadRecordHeader, takes the fields in the order they were written and ends in
 * readTrailer, which leaves the cursor on the next record. Texts live in a side table and records
 * hold only their indexes. Writing and reading share one cursor, so a Rewind or Seek has to come
 * between them.
 */
#include "rtf/RepCommandStream.h"

#include "rtf/RepCore.h"

#include <bit>
#include <cstring>

namespace {
// Payload bytes of an item: four text indexes (16), three format numbers (12), ftype (1), NField
// (4), DefinedType (1) and Defined (4). It must change together with writeItemPayload, or
// SkipRecord lands in the wrong place.
constexpr int kItemSize = 38;
}

// Keeps a reference, not a copy, so the caller's variable must outlive the stream; writing stamps
// records from it and reading overwrites it.
TRepCommandStream::TRepCommandStream(std::int32_t& templatePosition) : m_fpnt(templatePosition) {}

void TRepCommandStream::Create()
{
    m_data.clear();
    // Only preallocates; the buffer still grows past 1000 bytes.
    m_data.reserve(1000);
    m_pos = 0;
    m_strings.clear();
    m_cmPos = 0;
    m_lastId = repkind::Start;
    m_tableMarks = 0;
}

void TRepCommandStream::Free()
{
    m_data.clear();
    m_data.squeeze();
    m_pos = 0;
    m_strings.clear();
    m_cmPos = 0;
    m_lastId = repkind::Start;
}

// Keeps the records and the text table, so the same compiled stream can be run again from its
// first record. The caller's template position is left as it is.
void TRepCommandStream::Rewind()
{
    m_pos = 0;
    m_lastId = repkind::Start;
    m_lastFpnt = 0;
    m_cmPos = 0;
}

// Equal texts are not merged: each call adds an entry, and the first one gets index 0.
int TRepCommandStream::AddCommandString(const QString& text)
{
    m_strings.push_back(text);
    return int(m_strings.size()) - 1;
}

QString TRepCommandStream::CommandString(int index) const
{
    // An index outside the table gives an empty string, unlike a read past the end of the buffer,
    // which throws.
    if (index < 0 || size_t(index) >= m_strings.size())
        return QString();
    return m_strings[size_t(index)];
}

void TRepCommandStream::writeInt32(std::int32_t value)
{
    unsigned char b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = (std::uint32_t(value) >> (8 * i)) & 0xFF;
    // At the end of the buffer the value is appended; anywhere else it overwrites bytes in place,
    // which WriteTextMark and UpdateItem rely on.
    if (m_pos == m_data.size()) {
        m_data.append(reinterpret_cast<const char*>(b), 4);
    } else {
        if (m_pos + 4 > m_data.size())
            m_data.resize(m_pos + 4);
        std::memcpy(m_data.data() + m_pos, b, 4);
    }
    m_pos += 4;
}

void TRepCommandStream::writeInt16(std::int16_t value)
{
    const char b[2] = {char(std::uint16_t(value) & 0xFF), char(std::uint16_t(value) >> 8)};
    if (m_pos + 2 > m_data.size())
        m_data.resize(m_pos + 2);
    std::memcpy(m_data.data() + m_pos, b, 2);
    m_pos += 2;
}

void TRepCommandStream::writeInt8(std::uint8_t value)
{
    if (m_pos + 1 > m_data.size())
        m_data.resize(m_pos + 1);
    m_data[m_pos] = char(value);
    m_pos += 1;
}

// readInt32 copies four bytes straight into an integer, while writeInt32 lays them out low byte
// first; the two agree only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the command stream is read in place as little-endian");

void TRepCommandStream::endOfStream()
{
    throw EIOError(QStringLiteral("Unexpected end of the command stream"));
}

std::int16_t TRepCommandStream::readInt16()
{
    if (m_pos + 2 > m_data.size())
        throw EIOError(QStringLiteral("Unexpected end of the command stream"));
    const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData() + m_pos);
    m_pos += 2;
    return std::int16_t(std::uint16_t(p[0]) | (std::uint16_t(p[1]) << 8));
}

std::uint8_t TRepCommandStream::readInt8()
{
    if (m_pos + 1 > m_data.size())
        throw EIOError(QStringLiteral("Unexpected end of the command stream"));
    return std::uint8_t(m_data[m_pos++]);
}

void TRepCommandStream::writeHeader(int kind, int payloadLength)
{
    writeInt32(kind);
    m_lastId = kind;
    // The four document-table kinds are the adjacent numbers -17 to -20, so a range test covers
    // them; a new kind numbered inside that range would be counted too.
    if (kind <= repkind::FontTable && kind >= repkind::Info)
        ++m_tableMarks;
    writeInt32(m_fpnt);
    // The size also covers the 4-byte back link: an IF record with a payload of 14 stores 18.
    writeInt32(payloadLength + 4);
}

// On entry m_cmPos holds the start of the record being finished, which becomes its back link; it
// then moves to the end, where the next record starts.
void TRepCommandStream::writeTrailer()
{
    writeInt32(m_cmPos);
    m_cmPos = std::int32_t(m_pos);
}

// After a read m_cmPos is the start of the record just read, whereas after a write it is the end
// of the record just written.
void TRepCommandStream::readTrailer()
{
    m_cmPos = readInt32();
}

int TRepCommandStream::ReadRecordHeader()
{
    m_lastId = readInt32();
    // The old position is saved before the record's own stamp replaces it, so both are available
    // to the caller.
    m_lastFpnt = m_fpnt;
    m_fpnt = readInt32();
    m_skip = readInt32();
    return m_lastId;
}

void TRepCommandStream::SkipRecord()
{
    // m_skip includes the back link, so 4 is taken off to stop in front of it and let readTrailer
    // consume it.
    m_pos += m_skip - 4;
    readTrailer();
}

void TRepCommandStream::WriteStartRecord()
{
    writeHeader(repkind::Start, 0);
    writeTrailer();
}

void TRepCommandStream::WriteEndRecord()
{
    writeHeader(repkind::End, 0);
    writeTrailer();
}

void TRepCommandStream::WriteTextMark()
{
    // Consecutive text marks collapse into one record: marks at positions 120 and 150 leave a
    // single record stamped 150. Any other record written in between changes m_lastId and starts a
    // new run.
    if (m_lastId == repkind::Text) {
        // extend the text run: stamp the last record with the new end position
        m_pos = m_data.size() - 12;
        // A text record is 16 bytes long, so its position field begins 12 bytes before the end of
        // the buffer. After these 4 bytes, the size and back link (8 bytes) are stepped over,
        // which returns the cursor to the end.
        writeInt32(m_fpnt);
        m_pos += 8;
        return;
    }
    writeHeader(repkind::Text, 0);
    writeTrailer();
}

#define REP_MARK_WRITER(Name, Kind)                                                                \
    void TRepCommandStream::Name()                                                                 \
    {                                                                                              \
        writeHeader(Kind, 0);                                                                      \
        writeTrailer();                                                                            \
    }
REP_MARK_WRITER(WriteGroupMark, repkind::Group)
REP_MARK_WRITER(WriteTableStart, repkind::TableStart)
REP_MARK_WRITER(WriteTableEnd, repkind::TableEnd)
REP_MARK_WRITER(WriteFontTableMark, repkind::FontTable)
REP_MARK_WRITER(WriteColorTableMark, repkind::ColorTable)
REP_MARK_WRITER(WriteStyleSheetMark, repkind::StyleSheet)
REP_MARK_WRITER(WriteInfoMark, repkind::Info)
REP_MARK_WRITER(WriteExpressionEnd, repkind::ExpressionEnd)
#undef REP_MARK_WRITER

void TRepCommandStream::ReadMark()
{
    readTrailer();
}

void TRepCommandStream::WriteRtfCode(const QString& code)
{
    writeHeader(repkind::RtfCode, 4);
    writeInt32(AddCommandString(code));
    writeTrailer();
}

QString TRepCommandStream::ReadRtfCode()
{
    const QString code = CommandString(readInt32());
    readTrailer();
    return code;
}

void TRepCommandStream::writeBlock(int kind, const QString& commandCodes, const QString& paragraphCodes,
                                   int block)
{
    writeHeader(kind, 10);
    writeInt32(AddCommandString(commandCodes));
    writeInt32(AddCommandString(paragraphCodes));
    // The block number is stored in 16 bits, so it must lie between -32768 and 32767 to read back
    // unchanged.
    writeInt16(std::int16_t(block));
    writeTrailer();
}

void TRepCommandStream::WriteScan(const QString& c, const QString& p, int block) { writeBlock(repkind::Scan, c, p, block); }
void TRepCommandStream::WriteWhileScan(const QString& c, const QString& p, int block) { writeBlock(repkind::WhileScan, c, p, block); }
void TRepCommandStream::WriteScanEntry(const QString& c, const QString& p, int block) { writeBlock(repkind::ScanEntry, c, p, block); }
void TRepCommandStream::WriteScanFooter(const QString& c, const QString& p, int block) { writeBlock(repkind::ScanFooter, c, p, block); }
void TRepCommandStream::WriteEndScan(const QString& c, const QString& p, int block) { writeBlock(repkind::EndScan, c, p, block); }
void TRepCommandStream::WriteEndIf(const QString& c, const QString& p, int block) { writeBlock(repkind::EndIf, c, p, block); }

void TRepCommandStream::WriteIf(const QString& commandCodes, const QString& paragraphCodes, int block, bool skipOn)
{
    // The payload is that of the other block records plus a 4-byte flag (10 + 4), which is why IF
    // needs ReadIf and not ReadBlock.
    writeHeader(repkind::If, 14);
    writeInt32(AddCommandString(commandCodes));
    writeInt32(AddCommandString(paragraphCodes));
    writeInt16(std::int16_t(block));
    writeInt32(skipOn ? 1 : 0);
    writeTrailer();
}

TRepBlockRecord TRepCommandStream::ReadBlock()
{
    TRepBlockRecord r;
    r.commandCodes = CommandString(readInt32());
    r.paragraphCodes = CommandString(readInt32());
    r.block = readInt16();
    readTrailer();
    return r;
}

TRepBlockRecord TRepCommandStream::ReadIf()
{
    TRepBlockRecord r;
    r.commandCodes = CommandString(readInt32());
    r.paragraphCodes = CommandString(readInt32());
    r.block = readInt16();
    r.skipOn = readInt32();
    readTrailer();
    return r;
}

void TRepCommandStream::WriteScanStep(int block)
{
    writeHeader(repkind::ScanStep, 2);
    writeInt16(std::int16_t(block));
    writeTrailer();
}

int TRepCommandStream::ReadScanStep()
{
    const int block = readInt16();
    readTrailer();
    return block;
}

void TRepCommandStream::WriteSpare(int value)
{
    writeHeader(repkind::Spare, 2);
    writeInt16(std::int16_t(value));
    writeTrailer();
}

int TRepCommandStream::ReadSpare()
{
    const int value = readInt16();
    readTrailer();
    return value;
}

void TRepCommandStream::writeItemPayload(const TRepRowContent& item)
{
    writeInt32(AddCommandString(item.stestf));
    writeInt32(AddCommandString(item.Dalias));
    writeInt32(AddCommandString(item.Field));
    writeInt32(AddCommandString(item.sout));
    writeInt32(item.fmt.fmtnumber);
    writeInt32(item.fmt.precision);
    writeInt32(item.fmt.decimals);
    writeInt8(item.ftype);
    writeInt32(item.NField);
    writeInt8(item.DefinedType);
    writeInt32(item.Defined ? 1 : 0);
}

// The order and widths must mirror writeItemPayload exactly, since nothing in the payload
// identifies its fields.
TRepRowContent TRepCommandStream::readItemPayload()
{
    TRepRowContent item;
    item.stestf = CommandString(readInt32());
    item.Dalias = CommandString(readInt32());
    item.Field = CommandString(readInt32());
    item.sout = CommandString(readInt32());
    item.fmt.fmtnumber = readInt32();
    item.fmt.precision = readInt32();
    item.fmt.decimals = readInt32();
    item.ftype = TRepRcTypes(readInt8());
    item.NField = readInt32();
    item.DefinedType = TRepRcTypes(readInt8());
    item.Defined = readInt32() != 0;
    return item;
}

void TRepCommandStream::WriteItem(int kind, const TRepRowContent& item)
{
    writeHeader(kind, kItemSize);
    writeItemPayload(item);
    writeTrailer();
}

TRepRowContent TRepCommandStream::ReadItem()
{
    TRepRowContent item = readItemPayload();
    readTrailer();
    return item;
}

// The cursor must stand on the start of the record, not after its header. The record keeps its
// length, so later records and back links stay valid. Reading the header also moves the template
// position to this record's stamp.
void TRepCommandStream::UpdateItem(int nField, TRepRcTypes definedType, bool defined)
{
    ReadRecordHeader();
    // Steps over the four text indexes, the three format numbers and ftype (16 + 12 + 1) to reach
    // NField.
    m_pos += 29;
    writeInt32(nField);
    writeInt8(definedType);
    writeInt32(defined ? 1 : 0);
    readTrailer();
}

void TRepCommandStream::WriteExpression(const TRepRowContent& item, bool print, bool condition, int block)
{
    // The extra 10 bytes are the two 4-byte flags and the 2-byte block number that follow the
    // item, giving a payload of 48.
    writeHeader(repkind::Expression, kItemSize + 10);
    writeItemPayload(item);
    writeInt32(print ? 1 : 0);
    writeInt32(condition ? 1 : 0);
    writeInt16(std::int16_t(block));
    writeTrailer();
}

TRepExpressionRecord TRepCommandStream::ReadExpression()
{
    TRepExpressionRecord r;
    r.item = readItemPayload();
    r.print = readInt32() != 0;
    r.condition = readInt32() != 0;
    r.block = readInt16();
    readTrailer();
    return r;
}

void TRepCommandStream::WriteCall(const TRepCallRecord& call)
{
    // Five 4-byte integers; ReadCall takes them back in the same order.
    writeHeader(repkind::Call, 20);
    writeInt32(call.functionId);
    writeInt32(call.argCount);
    writeInt32(call.enclosingId);
    writeInt32(call.argPosition);
    writeInt32(call.iifNumber);
    writeTrailer();
}

TRepCallRecord TRepCommandStream::ReadCall()
{
    TRepCallRecord c;
    c.functionId = readInt32();
    c.argCount = readInt32();
    c.enclosingId = readInt32();
    c.argPosition = readInt32();
    c.iifNumber = readInt32();
    readTrailer();
    return c;
}
