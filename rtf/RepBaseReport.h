#pragma once

// The base of the report components: report variables, the template buffer and its reading
// position, the output and temporary streams, the compiled command stream, the bound list of
// template functions, and the datasets of a run with their aliases.

#include "rtf/RepCommandStream.h"
#include "rtf/RepCore.h"
#include "rtf/RepDataSet.h"
#include "rtf/RepUDF.h"
#include "rtf/RepVariables.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class TRepBaseReport {
public:
    static constexpr int Version = 309;

    // Opens a file with its associated program; answers the shell's result (above 32 is success).
    using ShellOpener = std::function<quint32(const QString& fileName, int showCmd)>;

    TRepBaseReport();
    virtual ~TRepBaseReport();
    TRepBaseReport(const TRepBaseReport&) = delete;
    TRepBaseReport& operator=(const TRepBaseReport&) = delete;

    // --- variables
    TRepVarList& VarList() { return m_varList; }
    const TRepVarList& VarList() const { return m_varList; }
    void SetVarList(const TRepVarList& list) { m_varList.Assign(list); }
    void CreateVar(const QString& name, const QString& value);
    void CreateVar(const QString& name, const char* value) { CreateVar(name, QString::fromUtf8(value)); }
    void CreateVar(const QString& name, double value);
    void CreateVar(const QString& name, long double value);
    void CreateVar(const QString& name, int value) { CreateVar(name, static_cast<long double>(value)); }
    void CreateVar(const QString& name, qint64 value) { CreateVar(name, static_cast<long double>(value)); }
    void CreateVar(const QString& name, double value, bool ignoreTime);   // a date-time
    void CreateVar(const QString& name, bool value);
    TRepReportVariable& VarByName(const QString& name);
    void ClearVars();
    void FreeVar(const QString& name);
    int GetVarNumber(const QString& identifier) const;   // 1-based, 0 when missing
    const QString& TrueValue() const { return m_trueValue; }
    void SetTrueValue(const QString& value) { m_trueValue = value; }
    const QString& FalseValue() const { return m_falseValue; }
    void SetFalseValue(const QString& value) { m_falseValue = value; }
    // The persisted type tags of the variable list: a count, then each line's type number.
    QByteArray VarDataTypes() const;
    void SetVarDataTypes(const QByteArray& data);

    QChar DecimalRTerminator() const { return m_decimalRTerminator; }
    void SetDecimalRTerminator(QChar c) { m_decimalRTerminator = c; }
    QChar DecimalRSeparator() const { return m_decimalRSeparator; }
    void SetDecimalRSeparator(QChar c) { m_decimalRSeparator = c; }

    // --- template functions
    TRepUDFList* UDFList() const { return m_udfList.data(); }
    void SetUDFList(TRepUDFList* list);

    // --- files and the template
    const QString& InFile() const { return m_inFile; }
    void SetInFile(const QString& name);
    const QString& OutFile() const { return m_outFile; }
    void SetOutFile(const QString& name) { m_outFile = name; }
    void SetTemplateBuffer(const QByteArray& buffer, int size);
    void FreeTemplate();
    bool Executing() const { return m_execute; }

    // --- datasets of a run
    // Stores the datasets of a run and their aliases (the dataset's name in upper case).
    void SetRunDataSets(const QList<TRepDataSet*>& dataSets);
    const QList<TRepDataSet*>& RunDataSets() const { return m_dataSets; }
    virtual int DataSetIndex(const QString& alias) const;

    // --- shared services
    virtual bool IsQuoteChar(QChar c) const;
    virtual bool IsClosingQuote(QChar open, QChar c) const;
    virtual bool IsQuotedText(const QString& s) const;
    virtual quint32 ShellOpenFile(const QString& fileName, int showCmd);
    void SetShellOpener(ShellOpener opener) { m_shellOpener = std::move(opener); }
    static QString CreateTmpFileName(const QString& prefix);
    // "Nie można zapisać pliku NAME: REASON": what a run that could not write its document ends with.
    static QString WriteFailureText(const QString& fileName, const QString& reason);
    static bool Letter(QChar c);
    static bool Digit(QChar c);
    static bool ZeroOut(const QString& s);

    // Whether a running total attached to the given block starts again (outside every block, or
    // in a block's first pass). The runner of templates answers it for its blocks.
    virtual bool TotalsRestart(int block) const;

    // Conditional calls of a run are numbered 1, 2, 3 ... in compile order.
    void ResetIifNumber() { m_iifNumber = 0; }
    int NextIifNumber() { return ++m_iifNumber; }

    // Whether alias.field in an expression is read as alias:field.
    bool DotAsColon() const { return m_dotAsColon; }
    void SetDotAsColon(bool on) { m_dotAsColon = on; }

protected:
    // --- template reading (positions are 1-based)
    void LoadTemplate();
    void ReleaseTemplate();
    bool AtTemplateEnd() const { return m_pnt > m_lent; }
    void SkipTemplate(int n) { m_pnt += n; }
    const QByteArray& TemplateBytes() const { return m_template; }

    // --- output
    void OutText(const QString& text);
    void OutBytes(const QByteArray& buffer, qsizetype offset, qsizetype count);
    void DetachOutput() { m_out = nullptr; }
    void OutputToTemp() { m_out = m_tmpStream.get(); }
    void CreateTempStream();
    void FreeTempStream();
    void OpenOutput();
    // Flushes and closes the output, checked: a failed write raises the write failure.
    void CloseOutput();
    // Drops the output file without a check (a run that failed already).
    void DiscardOutput() noexcept;
    void writeAll(const char* data, qint64 count);
    void CheckedFlush(QIODevice& device);
    [[noreturn]] void WriteFailed(const QIODevice& device);
    void SetOutputStream(QIODevice* stream) { m_outStream = stream; m_useStream = stream != nullptr; }
    QIODevice* TempStream() const { return m_tmpStream.get(); }
    bool UsesStream() const { return m_useStream; }

    TRepCommandStream& CommandStream() { return m_cm; }
    void SetExecuting(bool on) { m_execute = on; }

    std::int32_t m_pnt = 0;
    std::int32_t m_lent = -1;
    std::int32_t m_lastBoundaryPnt = -1;
    std::int32_t m_kwdPnt = -1;

private:
    TRepVarList m_varList;
    TRepReportVariable m_reportVariable;
    QString m_trueValue = QStringLiteral("True");
    QString m_falseValue = QStringLiteral("False");
    QChar m_decimalRTerminator = QLatin1Char('=');
    QChar m_decimalRSeparator = QLatin1Char('-');
    QPointer<TRepUDFList> m_udfList;
    QString m_inFile;
    QString m_outFile;
    QList<QPair<QString, int>> m_aliases;
    bool m_aliasOneCharExists = false;
    QList<TRepDataSet*> m_dataSets;
    bool m_execute = false;
    bool m_dotAsColon = true;
    QByteArray m_template;
    bool m_tmLoaded = false;
    std::unique_ptr<QIODevice> m_tmpStream;
    QString m_tmpFileName;
    QIODevice* m_outStream = nullptr;
    bool m_useStream = false;
    QIODevice* m_out = nullptr;
    std::unique_ptr<QIODevice> m_outFileStream;
    int m_iifNumber = 0;
    TRepCommandStream m_cm;
    ShellOpener m_shellOpener;
};
