#pragma once

// The compiled command stream: records written one after another into memory, with a table of the
// texts they refer to. Every record is: kind, template position, size (payload + 4), payload, and a
// back link to its own start. All integers are little-endian.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

enum TRepRcTypes : std::uint8_t { rcdata = 0, rcsimple = 1, rcnottext = 2 };

// The format function of an item: its number in the format table, and its format text.
struct TRepFieldFormat {
    std::int32_t fmtnumber = 0;
    std::int32_t precision = 18;   // ImgFmt for FIMG, NDtStr for FDTM
    std::int32_t decimals = 2;
};

// An output item or an expression operand.
struct TRepRowContent {
    QString stestf;   // the command as written, for messages
    QString Dalias;   // dataset alias of a field item
    QString Field;    // field name, variable name, constant text or expression text
    QString sout;     // RTF codes found inside the command
    std::int32_t NField = -1;
    TRepFieldFormat fmt;
    TRepRcTypes ftype = rcsimple;
    TRepRcTypes DefinedType = rcsimple;
    bool Defined = false;
};

// Payload of the block records (scan, scan entry and footer, end scan, if, end if).
struct TRepBlockRecord {
    QString commandCodes;
    QString paragraphCodes;
    int block = 0;
    int skipOn = 0;   // IF only
};

struct TRepCallRecord {
    std::int32_t functionId = 0;
    std::int32_t argCount = 0;
    std::int32_t enclosingId = 0;
    std::int32_t argPosition = 0;
    std::int32_t iifNumber = 0;
};

struct TRepExpressionRecord {
    TRepRowContent item;
    bool print = false;
    bool condition = false;
    int block = 0;
};

namespace repkind {
constexpr int Start = -9999;
constexpr int End = -10000;
constexpr int Text = -5;
constexpr int Group = -10;
constexpr int TableStart = -6;
constexpr int TableEnd = -7;
constexpr int FontTable = -17;
constexpr int ColorTable = -18;
constexpr int StyleSheet = -19;
constexpr int Info = -20;
constexpr int RtfCode = -16;
constexpr int Scan = -3;
constexpr int WhileScan = -21;
constexpr int ScanEntry = -11;
constexpr int ScanFooter = -12;
constexpr int EndScan = -4;
constexpr int EndIf = -24;
constexpr int If = -23;
constexpr int ScanStep = -22;
constexpr int Spare = -26;
constexpr int Expression = -13;
constexpr int ExpressionEnd = -14;
constexpr int Call = -15;
// item kinds: variable 0, number 2, string 3, Boolean 4, date 5, field alias.field -1, alias:field -2
constexpr bool IsItem(int kind) { return kind == 0 || (kind >= 2 && kind <= 5) || kind == -1 || kind == -2; }
} // namespace repkind

class TRepCommandStream {
public:
    // The stream stamps records with the template position held in `templatePosition`.
    explicit TRepCommandStream(std::int32_t& templatePosition);

    // Empty stream and string table (the start record is written by the caller).
    void Create();
    void Free();
    void Rewind();

    int AddCommandString(const QString& text);
    QString CommandString(int index) const;
    int StringCount() const { return int(m_strings.size()); }

    const QByteArray& Data() const { return m_data; }
    qint64 Position() const { return m_pos; }
    void Seek(qint64 position) { m_pos = position; }
    bool AtEnd() const { return m_pos >= m_data.size(); }
    // How many document-table marks (fonts, colours, styles, information) were written.
    int TableMarkCount() const { return m_tableMarks; }

    // State of writing and reading.
    std::int32_t LastId() const { return m_lastId; }
    std::int32_t CmPos() const { return m_cmPos; }
    std::int32_t LastFpnt() const { return m_lastFpnt; }
    std::int32_t Skip() const { return m_skip; }

    void WriteStartRecord();
    void WriteEndRecord();
    void WriteTextMark();
    void WriteGroupMark();
    void WriteTableStart();
    void WriteTableEnd();
    void WriteFontTableMark();
    void WriteColorTableMark();
    void WriteStyleSheetMark();
    void WriteInfoMark();
    void WriteRtfCode(const QString& code);
    void WriteScan(const QString& commandCodes, const QString& paragraphCodes, int block);
    void WriteWhileScan(const QString& commandCodes, const QString& paragraphCodes, int block);
    void WriteScanEntry(const QString& commandCodes, const QString& paragraphCodes, int block);
    void WriteScanFooter(const QString& commandCodes, const QString& paragraphCodes, int block);
    void WriteEndScan(const QString& commandCodes, const QString& paragraphCodes, int block);
    void WriteEndIf(const QString& commandCodes, const QString& paragraphCodes, int block);
    void WriteIf(const QString& commandCodes, const QString& paragraphCodes, int block, bool skipOn);
    void WriteScanStep(int block);
    void WriteSpare(int value);
    void WriteItem(int kind, const TRepRowContent& item);
    void WriteExpression(const TRepRowContent& item, bool print, bool condition, int block);
    void WriteExpressionEnd();
    void WriteCall(const TRepCallRecord& call);

    // Reads the header of the next record: kind into LastId, the template position into the
    // template position (the old one into LastFpnt), the size into Skip. Returns the kind.
    int ReadRecordHeader();
    // Skips the payload and back link of a record whose header was just read.
    void SkipRecord();
    // Readers of each kind, called right after ReadRecordHeader; they read the back link too.
    void ReadMark();   // text, group, table and document-table marks, start and end records
    QString ReadRtfCode();
    TRepBlockRecord ReadBlock();   // scan kinds, end scan, end if
    TRepBlockRecord ReadIf();
    int ReadScanStep();
    int ReadSpare();
    TRepRowContent ReadItem();
    TRepExpressionRecord ReadExpression();
    TRepCallRecord ReadCall();
    // Rewrites the resolution of the item record that starts at the current position and leaves
    // the stream after it.
    void UpdateItem(int nField, TRepRcTypes definedType, bool defined);

private:
    void writeHeader(int kind, int payloadLength);
    void writeTrailer();
    void readTrailer();
    void writeInt32(std::int32_t value);
    void writeInt16(std::int16_t value);
    void writeInt8(std::uint8_t value);
    std::int32_t readInt32()
    {
        if (m_pos + 4 > m_data.size())
            endOfStream();
        std::uint32_t v;
        std::memcpy(&v, m_data.constData() + m_pos, 4);   // little-endian, as written
        m_pos += 4;
        return std::int32_t(v);
    }
    [[noreturn]] static void endOfStream();
    std::int16_t readInt16();
    std::uint8_t readInt8();
    void writeBlock(int kind, const QString& commandCodes, const QString& paragraphCodes, int block);
    void writeItemPayload(const TRepRowContent& item);
    TRepRowContent readItemPayload();

    std::int32_t& m_fpnt;
    QByteArray m_data;
    qint64 m_pos = 0;
    std::vector<QString> m_strings;
    std::int32_t m_lastId = -9999;
    std::int32_t m_cmPos = 0;
    std::int32_t m_lastFpnt = 0;
    std::int32_t m_skip = 0;
    int m_tableMarks = 0;
};
