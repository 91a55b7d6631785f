#pragma once

// The report component that fills an RTF template: it compiles the template's commands into the
// command stream, runs the stream over the datasets of the run (scans, conditions, values) into a
// temporary body, and assembles the filled document in a file or a caller's stream.

#include "rtf/RepBaseRTFReport.h"
#include "rtf/RepEvaluator.h"
#include "rtf/RepPicture.h"

#include <QIODevice>
#include <QList>
#include <QVarLengthArray>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class TRepRTF;

// ExecuteOpen's failure after the document was written whole: the desktop could not open it. Its
// message is the engine's own; the text the clerk reads (what()) adds on the next line where the
// document was saved, for it is kept.
class EResultsNotOpened : public EIOError {
public:
    EResultsNotOpened(const QString& message, const QString& document);
    // The document's path, absolute.
    const QString& document() const { return m_document; }
    const char* what() const noexcept override { return m_shown.constData(); }

private:
    QString m_document;
    QByteArray m_shown;
};

// "Dokument zapisano w pliku: <path>".
QString SavedDocumentText(const QString& document);
// The engine's message of a document the desktop did not open, for the shell's error number.
QString ResultsNotOpenedText(quint32 shellResult);

// What the report knows of one block (a scan, a condition or an else branch) during a run.
class TRepScanInfo {
public:
    TRepRTF* OwnerReport() const { return m_owner; }
    int Number() const { return m_number; }
    int ScanLevel() const { return m_level; }
    TRepDataSet* DataSet() const { return m_dataSet; }
    int RepLngId() const { return m_kind; }   // 0 scan, 4 IF, 5 else branch, 7 ELSIF condition
    bool IsEntry() const { return m_isEntry; }
    bool IsFooter() const { return m_isFooter; }
    bool IsWhile() const { return m_isWhile; }
    const QString& WhileString() const { return m_whileString; }
    bool NewPage() const { return m_newPage; }
    bool NoEof() const { return m_noEof; }
    bool IsCompleted() const { return m_isCompleted; }
    bool FirstPass() const { return m_firstPass; }
    // Rows of a grid's selection: a scan walks only these bookmarks when UseSelectedRows is set.
    bool UseSelectedRows() const { return m_useBookmarks; }
    void SetUseSelectedRows(bool on) { m_useBookmarks = on; }
    const QList<qint64>& SelectedRows() const { return m_bookmarks; }
    void SetSelectedRows(const QList<qint64>& rows) { m_bookmarks = rows; }
    // Asked by the record event of a scan over a dataset: the record is not written, and the scan
    // goes on with the next one, for which the event comes again.
    void Withhold() { m_withheld = true; }

private:
    friend class TRepScans;
    friend class TRepRTF;

    TRepRTF* m_owner = nullptr;
    qint64 m_cmPosition = 0;
    std::int32_t m_scanPnt = 0;
    int m_number = 0;
    int m_level = 0;
    qint64 m_entryCmPosition = 0;
    std::int32_t m_scanEntryPnt = 0;
    bool m_isEntry = false;
    qint64 m_footerCmPosition = 0;
    std::int32_t m_scanFooterPnt = 0;
    bool m_isFooter = false;
    TRepDataSet* m_dataSet = nullptr;
    bool m_useBookmarks = false;
    bool m_withheld = false;
    // A scan with a condition: the program of its condition, last run for it.
    TRepExpressionProgram* m_condition = nullptr;
    QList<qint64> m_bookmarks;
    int m_bookmarkPos = 0;
    bool m_newPage = false;
    bool m_noEof = false;
    bool m_isCompleted = false;
    bool m_firstPass = true;
    bool m_isWhile = false;
    QString m_whileString;
    bool m_scanManageResult = false;
    bool m_balance = false;
    int m_fullBalance = 0;
    QString m_emptyBalance;
    int m_kind = 0;
    int m_pendingElsIf = 0;   // ELSIF blocks of this chain that its ENDIF closes as well
    qint64 m_repetitions = 0;
    // a skipped block that holds no blocks and no declarations: where its end record ends
    qint64 m_skipEnd = -1;
    std::int32_t m_skipEndPnt = 0;
    TRepBlockRecord m_skipEndRecord;
};

// The blocks of one run: created while compiling, in template order, numbered from 1.
class TRepScans {
public:
    explicit TRepScans(TRepRTF* owner) : m_owner(owner) {}

    TRepScanInfo& EnterScan(qint64 cmPosition, std::int32_t pnt, int kind, const QString& whileString, bool isWhile,
                            bool noEof, bool page, TRepDataSet* dataSet);
    void ExitScan();
    // The positions of the innermost open scan's SCANENTRY or SCANFOOTER.
    void SetScanEntry(qint64 cmPosition, std::int32_t pnt);
    void SetScanFooter(qint64 cmPosition, std::int32_t pnt);
    int ScCount() const { return int(m_infos.size()); }
    int ScLevel() const { return int(m_open.size()); }
    int CurrentScanNum() const { return m_open.empty() ? 0 : m_open.back(); }
    TRepScanInfo* CurrentTopScanInfo() { return m_open.empty() ? nullptr : Info(m_open.back()); }
    TRepScanInfo* CurrentScanInfo() { return Info(m_current); }
    TRepScanInfo* Info(int number) { return number >= 1 && number <= ScCount() ? m_infos[size_t(number - 1)].get() : nullptr; }
    void SetCurrentScan(int number) { m_current = number; }

    void GoFirst();
    void GoNext();
    bool NotDataSetEof();
    bool NotEof(bool lastManageResult);

private:
    TRepRTF* m_owner;
    std::vector<std::unique_ptr<TRepScanInfo>> m_infos;
    std::vector<int> m_open;
    int m_current = 0;
};

class TRepRTF : public TRepBaseRTFReport {
public:
    using ScanEvent = std::function<void(TRepScanInfo& info)>;

    TRepRTF();
    ~TRepRTF() override;

    // Fills the template into OutFile.
    void Execute(const QList<TRepDataSet*>& dataSets);
    // Fills it and opens OutFile with its associated program.
    void ExecuteOpen(const QList<TRepDataSet*>& dataSets, int showCmd);
    // Fills it into the caller's stream, which is left at position 0.
    void ExecuteStream(const QList<TRepDataSet*>& dataSets, QIODevice* stream);

    bool ExecuteSuccessful() const { return m_executeSuccessful; }
    const QString& LastErrMsg() const { return m_lastErrMsg; }
    // Whether the last run wrote its document whole, also when it then failed to open it.
    bool DocumentWritten() const { return m_documentWritten; }
    bool DisableControls() const { return m_disableControls; }
    void SetDisableControls(bool on) { m_disableControls = on; }
    // How often a while scan may repeat before the run stops with an error.
    qint64 MaxWhileRepetitions() const { return m_maxWhileRepetitions; }
    void SetMaxWhileRepetitions(qint64 limit) { m_maxWhileRepetitions = limit; }

    ScanEvent OnScanBefore;
    ScanEvent OnScanRecord;
    ScanEvent OnScanEof;
    std::function<void(TRepRTF* sender)> OnFinished;
    // The document was written whole and closed, before it goes to the desktop (a run into a
    // stream too): what depends on the document existing may say so now.
    std::function<void(TRepRTF* sender)> OnDocumentWritten;
    // Before a picture is written: its index (FIMG's second argument, 0 without one) and its
    // size, scale and border, which the handler may change.
    std::function<void(int formatIndex, TRepImageFormat& format)> OnImageFormat;

    bool TotalsRestart(int block) const override;
    bool LastManageResult() const { return m_manageResult; }

    static QString ShellErrorText(quint32 result);

protected:
    virtual void RunTemplate();

private:
    struct CachedItem;
    struct CachedExpression;
    struct CachedText;
    struct CachedBlock;

    void execute(const QList<TRepDataSet*>& dataSets, QIODevice* stream, int showCmd);
    void finishRun();

    // compile phase
    void compile();
    void compileCommand(const QString& text, const QString& raw, const QString& codes);
    void compileValue(const QString& text, const QString& raw, const QString& codes);
    void compileScan(const QString& text, const QString& codes);
    void compileScanEntry(const QString& text, const QString& codes);
    void compileScanEnd(const QString& text, const QString& codes, bool footer);
    void compileAttached(const QStringList& items, const QString& command, int block);
    void compileIf(const QString& text, const QString& codes);
    void compileElse(const QString& text, const QString& codes, bool elsIf);
    void compileEndIf(const QString& text, const QString& codes);
    void compileCondition(const QString& text, int block);
    qint64 recordOffset() const;

    // run phase
    void runPhase();
    void runItem(int kind, qint64 offset);
    void runItem(CachedItem& cached);
    CachedExpression& expressionAt(qint64 offset);
    void runExpression(qint64 offset);
    void runExpression(CachedExpression& e);
    void writeExpressionResult(const TRepExpressionProgram& program, const TRepArg& result);
    const TRepBlockRecord& blockAt(qint64 offset, bool isIf);
    void runScan(const TRepBlockRecord& b);
    void runScanEntry(const TRepBlockRecord& b);
    void runScanStep(int block);
    void runScanEnd(const TRepBlockRecord& b);
    void runIf(const TRepBlockRecord& b);
    void runEndIf(const TRepBlockRecord& b);
    bool recordEvent(TRepScanInfo& info);
    void skipBlock(TRepScanInfo& info, bool scan);
    void finishSkip(TRepScanInfo& info, const TRepBlockRecord& end, bool scan);
    void computeBalance(TRepScanInfo& info, bool scan);
    static constexpr qsizetype kBodyChunk = 1 << 16;
    // Room for count more bytes of the body (written out first when the buffer is full).
    char* bodySpace(qsizetype count)
    {
        if (m_bodyLength + count > qsizetype(m_body.size())) [[unlikely]]
            makeBodySpace(count);
        char* at = m_body.data() + m_bodyLength;
        m_bodyLength += count;
        return at;
    }
    void makeBodySpace(qsizetype count);
    void outRaw(const QString& text)
    {
        if (!text.isEmpty())
            outLatin1(text);
    }
    void outLatin1(const QString& text);
    void outBytes(const char* data, qsizetype count)
    {
        std::memcpy(bodySpace(count), data, size_t(count));
        if (m_bodyLength >= kBodyChunk) [[unlikely]]
            flushBody();
    }
    // A piece of the template, most often a few bytes between two values: copied as a block of
    // fixed size when that fits the template, without a call.
    void outTemplateBytes(qsizetype from, qsizetype count)
    {
        constexpr qsizetype block = 16;
        if (count > block || from + block > TemplateBytes().size()) {
            outBytes(TemplateBytes().constData() + from, count);
            return;
        }
        std::memcpy(bodySpace(block), TemplateBytes().constData() + from, block);
        m_bodyLength -= block - count;
        if (m_bodyLength >= kBodyChunk) [[unlikely]]
            flushBody();
    }
    // Room for the language prefix and count bytes of text after it, with the prefix written;
    // answers where the text goes. endText gives back the room the text did not take.
    char* textSpace(qsizetype count);
    void endText(const char* end) { m_bodyLength = end - m_body.data(); }
    void outText(QStringView value, const QString& sout);
    void flushBody();
    void writeValue(const QString& text, const TRepFieldFormat& format, const QString& sout);
    QString numberRules(const QString& text, const TRepFieldFormat& format) const;
    QString formatNumber(long double value, const TRepFieldFormat& format) const;
    QStringView formatNumber(long double value, const TRepFieldFormat& format, QVarLengthArray<QChar, 64>& out,
                             bool normalize = false) const;
    QStringView formatDouble(double value, const TRepFieldFormat& format, QVarLengthArray<QChar, 64>& out) const;
    QStringView finishNumber(const TRepFieldFormat& format, QVarLengthArray<QChar, 64>& out) const;
    QString booleanRule(const QString& text) const;
    QString dateTimeFormatText(const TRepFieldFormat& format);
    void writeFieldNumber(const TRepDataSet& ds, int field, const TRepRowContent& item);
    struct ValuePieces;
    const ValuePieces& numberPieces(const TRepFormatSettings& fs);
    const ValuePieces& datePieces(const TRepFormatSettings& fs);
    const ValuePieces& makeValuePieces(const TRepFormatSettings& fs);
    bool writeShortNumber(double value, const TRepFieldFormat& format, const QString& sout);
    bool writeShortDate(const TRepDataSet& ds, int field, const QString& sout);
    static QStringView dateOnly(QStringView text);
    // pictures, hyperlinks and inserted RTF pieces
    bool writePicture(const QByteArray& data, int formatIndex);
    void writePictureFile(const QString& fileName, int formatIndex, const QString& sout);
    void writeStoredPicture(const QByteArray& data, int formatIndex, const QString& source);
    void writeHyperlink(const QString& text, const QString& sout);
    void writeRtfPiece(const QString& text, const QString& sout);

    std::unique_ptr<TRepScans> m_scs;
    bool m_manageResult = false;
    bool m_disableControls = true;
    std::vector<int> m_controlStatus;
    bool m_executeSuccessful = false;
    bool m_documentWritten = false;
    QString m_lastErrMsg = QStringLiteral("No errors.");
    qint64 m_maxWhileRepetitions = 1000000;
    QByteArray m_langPrefix;
    char m_langPad[16] = {};   // the prefix, padded to a block copied whole
    bool m_tablesInBlock = false;   // a document table of the template stands inside a block
    std::vector<char> m_body;    // the body not yet written, and room for more
    qsizetype m_bodyLength = 0;
    std::unique_ptr<ValuePieces> m_valuePieces;   // the characters of numbers and dates as RTF bytes

    // What a record holds once read, by the record's offset in the command stream.
    template <typename T>
    struct OffsetCache {
        std::vector<std::unique_ptr<T>> entries;
        std::unique_ptr<T>& operator[](qint64 offset)
        {
            if (size_t(offset) >= entries.size())
                entries.resize(size_t(offset) + 1);
            return entries[size_t(offset)];
        }
        // What is kept for the record at that offset, null when nothing is.
        T* find(qint64 offset) const { return size_t(offset) < entries.size() ? entries[size_t(offset)].get() : nullptr; }
        void clear() { std::vector<std::unique_ptr<T>>().swap(entries); }
    };
    OffsetCache<CachedItem> m_items;
    OffsetCache<CachedExpression> m_expressions;
    OffsetCache<CachedText> m_texts;
    OffsetCache<CachedBlock> m_blocks;

    // How a record met before is taken again, by its offset: what was kept of it (a text, an
    // item, a block's record), where the next record starts and the record's template position.
    struct Step {
        enum class Kind : std::uint8_t { None, Text, Item, Expression, If, EndIf, ScanEntry, ScanEnd, TableMark, ScanStep };
        void* entry = nullptr;
        qint64 end = 0;
        std::int32_t pnt = 0;
        int value = 0;   // a table mark: whether it starts the table; a scan step: its block
        Kind kind = Kind::None;
    };
    std::vector<Step> m_steps;
    void keepStep(qint64 offset, Step::Kind kind, void* entry, qint64 end, std::int32_t pnt, int value = 0);
};
