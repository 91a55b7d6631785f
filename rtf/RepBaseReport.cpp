/*
 * Keeps what a report run shares: variables, template bytes, dataset aliases and the device that
 * receives output. Variables are stored as name=value text with a type tag, so the overloads for
 * other types store text first and correct the tag afterwards. m_out points at the temporary
 * stream or the result without owning it, and OutText and OutBytes drop their data while it is
 * null. Bytes go through writeAll, and failures end in an EIOError. A result file needs OpenOutput
 * before writing and CloseOutput after it, because late write errors show at closing.
 */
#include "rtf/RepBaseReport.h"

#include "rtf/RepParser.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QtEndian>

TRepBaseReport::TRepBaseReport() : m_reportVariable(this), m_cm(m_pnt)
{
    m_reportVariable.SetLocal(false);
}

TRepBaseReport::~TRepBaseReport()
{
    FreeTemplate();
    FreeTempStream();
}

// --- variables

void TRepBaseReport::CreateVar(const QString& name, const QString& value)
{
    // Blanks around the name are cut before the search, so " x " and "x" are the same variable. A
    // duplicate throws and leaves the stored value as it was.
    const QString trimmed = name.trimmed();
    if (m_varList.IndexOfName(trimmed) >= 0)
        throw EIOError(QStringLiteral("Can't add report variable ") + name + QStringLiteral(" - variable already exists"));
    m_varList.Add(trimmed + QLatin1Char('=') + value, ekdtString);
}

void TRepBaseReport::CreateVar(const QString& name, double value)
{
    CreateVar(name, static_cast<long double>(value));
}

void TRepBaseReport::CreateVar(const QString& name, long double value)
{
    const QString text = rep::FloatToText(value);
    CreateVar(name, text);
    // The text overload has tagged the entry as a string; this relies on the new entry being the
    // last one.
    m_varList.SetTag(m_varList.Count() - 1, ekdtNumber);
}

void TRepBaseReport::CreateVar(const QString& name, double value, bool ignoreTime)
{
    CreateVar(name, ignoreTime ? rep::DateToLiteral(value) : rep::DateTimeToLiteral(value));
    m_varList.SetTag(m_varList.Count() - 1, ekdtDateTime);
}

void TRepBaseReport::CreateVar(const QString& name, bool value)
{
    // The text for true or false is taken now; changing those texts later does not alter this
    // variable.
    CreateVar(name, value ? m_trueValue : m_falseValue);
    m_varList.SetTag(m_varList.Count() - 1, ekdtBoolean);
}

// Answers the one shared accessor, pointed at the name. A reference kept from an earlier call
// follows the next name, so finish with one variable before asking for another.
TRepReportVariable& TRepBaseReport::VarByName(const QString& name)
{
    m_reportVariable.SetVarName(name);
    return m_reportVariable;
}

void TRepBaseReport::ClearVars()
{
    m_varList.Clear();
    // Points the shared accessor away from a variable that has just been deleted.
    m_reportVariable.SetVarName(QString());
}

void TRepBaseReport::FreeVar(const QString& name)
{
    const int index = m_varList.IndexOfName(name);
    if (index >= 0)
        m_varList.Delete(index);
}

int TRepBaseReport::GetVarNumber(const QString& identifier) const
{
    // Numbers start at 1, and a missing variable's index of -1 becomes 0.
    return m_varList.IndexOfName(identifier) + 1;
}

QByteArray TRepBaseReport::VarDataTypes() const
{
    QByteArray data;
    auto put = [&data](qint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
    };
    // The layout is a little-endian 32-bit count followed by one 32-bit number per variable, -1
    // for one without a tag. Three variables take 16 bytes.
    put(m_varList.Count());
    for (int i = 0; i < m_varList.Count(); ++i)
        put(m_varList.HasTag(i) ? DataTypeNumber(m_varList.Tag(i)) : -1);
    return data;
}

void TRepBaseReport::SetVarDataTypes(const QByteArray& data)
{
    if (data.size() < 4)
        return;
    const qint32 count = qFromLittleEndian<qint32>(data.constData());
    // Stops at the last complete number, whatever the count claims: with 10 bytes and a count of
    // 2, the first number ends at 8 and is used, the second would end at 12 and is not. Numbers
    // beyond the variable list are ignored.
    for (qint32 i = 0; i < count && 4 + 4 * (i + 1) <= data.size(); ++i) {
        const qint32 number = qFromLittleEndian<qint32>(data.constData() + 4 + 4 * i);
        if (i < m_varList.Count())
            m_varList.SetTag(i, DataTypeFromNumber(number));
    }
}

// --- template functions

void TRepBaseReport::SetUDFList(TRepUDFList* list)
{
    // Comes before the check for a running report, so setting the same list again during a run
    // does not throw. A null list passes the version check and takes the current one away.
    if (list == m_udfList.data())
        return;
    if (m_execute)
        throw EIllegalFunctionUse(QStringLiteral("Can't set UDFList while executing report"));
    if (list && list->Version != Version)
        throw EIllegalFunctionUse(QStringLiteral("TRepRTF version ") + QString::number(Version)
                                  + QStringLiteral(" doesn't equal TRepUDFList version ")
                                  + QString::number(list->Version));
    m_udfList = list;
}

// --- template

void TRepBaseReport::SetInFile(const QString& name)
{
    if (name == m_inFile)
        return;
    // Makes LoadTemplate read the new file instead of keeping a buffer given earlier.
    m_tmLoaded = false;
    m_inFile = name;
}

void TRepBaseReport::SetTemplateBuffer(const QByteArray& buffer, int size)
{
    if (m_execute)
        throw EIOError(QStringLiteral("Can't set template while executing report"));
    m_template = buffer.left(size);
    m_lent = size;
    m_tmLoaded = true;
    // With the name cleared, a later SetInFile counts as a change even for the file used before,
    // and so replaces the buffer.
    m_inFile.clear();
}

void TRepBaseReport::FreeTemplate()
{
    if (!m_tmLoaded)
        return;
    m_template.clear();
    m_tmLoaded = false;
    m_pnt = 1;
    m_lent = -1;
}

void TRepBaseReport::LoadTemplate()
{
    // Template positions are 1-based, and the position is reset for a buffer too, so a second run
    // starts at the beginning. m_tmLoaded is not set below, so a template from a file is read
    // again on the next load.
    m_pnt = 1;
    if (m_tmLoaded)
        return;
    const QFileInfo info(m_inFile);
    if (m_inFile.isEmpty() || !info.exists())
        throw EIOError(QStringLiteral("Can't read file ") + m_inFile);
    QFile file(m_inFile);
    const qint64 size = info.size();
    if (!file.open(QIODevice::ReadOnly))
        throw EIOError(QStringLiteral("Can't read report template from file: ") + m_inFile);
    m_template = file.read(size);
    m_lent = int(m_template.size());
    if (m_template.size() < size)
        throw EIOError(QStringLiteral("Can't read report template from file: ") + m_inFile);
}

void TRepBaseReport::ReleaseTemplate()
{
    m_template.clear();
}

// --- datasets

void TRepBaseReport::SetRunDataSets(const QList<TRepDataSet*>& dataSets)
{
    // Takes a snapshot of the names in upper case with their positions; a dataset renamed later is
    // still found under its old name. The pointers must not be null.
    m_dataSets = dataSets;
    m_aliases.clear();
    m_aliasOneCharExists = false;
    for (int i = 0; i < dataSets.size(); ++i) {
        const QString name = dataSets[i]->Name();
        m_aliases.append({name.toUpper(), i});
        if (name.size() == 1)
            m_aliasOneCharExists = true;
    }
}

int TRepBaseReport::DataSetIndex(const QString& alias) const
{
    const QString a = alias.trimmed().toUpper();
    if (a.isEmpty())
        return -1;
    auto lookup = [this, &a]() {
        for (const auto& entry : m_aliases)
            if (entry.first == a)
                return entry.second;
        return -1;
    };
    // A dataset really named with one character wins over the letter's position: if the first
    // dataset is called B, "b" gives 0, not 1.
    if (m_aliasOneCharExists && a.size() == 1) {
        const int index = lookup();
        if (index >= 0)
            return index;
    }
    // Otherwise a single letter is a position: A is 0, C is 2. It is not compared with the number
    // of datasets, so the caller has to check the range.
    if (a.size() == 1 && a[0] >= QLatin1Char('A') && a[0] <= QLatin1Char('Z'))
        return a[0].unicode() - 'A';
    return lookup();
}

// --- shared services

bool TRepBaseReport::IsQuoteChar(QChar c) const { return rep::IsQuoteChar(c); }
bool TRepBaseReport::IsClosingQuote(QChar open, QChar c) const { return rep::IsClosingQuote(open, c); }
bool TRepBaseReport::IsQuotedText(const QString& s) const { return rep::IsQuotedText(s); }
bool TRepBaseReport::Letter(QChar c) { return rep::Letter(c); }
bool TRepBaseReport::Digit(QChar c) { return rep::Digit(c); }

// Looks for a digit other than zero: "0,00" and "-0.0" are true, "0.05" is false. Empty text and
// text without digits are true as well.
bool TRepBaseReport::ZeroOut(const QString& s)
{
    for (const QChar c : s)
        if (rep::Digit(c) && c != QLatin1Char('0'))
            return false;
    return true;
}

bool TRepBaseReport::TotalsRestart(int) const
{
    return true;
}

quint32 TRepBaseReport::ShellOpenFile(const QString& fileName, int showCmd)
{
    // A set opener takes over completely, before the check that the file exists. The answers
    // follow ShellExecute, where values above 32 mean success; 33 here says that xdg-open was
    // started, not that the document was shown.
    if (m_shellOpener)
        return m_shellOpener(fileName, showCmd);
    if (!QFileInfo::exists(fileName))
        return 2;   // the file was not found
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(fileName).absoluteFilePath()}) ? 33 : 31;
}

QString TRepBaseReport::CreateTmpFileName(const QString& prefix)
{
    QTemporaryFile file(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX.tmp"));
    // The empty file stays on disk to hold its unique name, and the caller has to delete it.
    file.setAutoRemove(false);
    if (!file.open())
        throw EIOError(QStringLiteral("Can't create a temporary file in ") + QDir::tempPath());
    return file.fileName();
}

// --- output

void TRepBaseReport::OutText(const QString& text)
{
    if (!m_out)
        return;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            bytes.append(char(c.unicode()));
            continue;
        }
        // A new encoder for each character keeps an error from carrying over to the next one. A
        // character that Windows-1250 lacks becomes a question mark, so one character gives one
        // byte.
        QStringEncoder encoder("windows-1250");
        const QByteArray one = encoder.encode(QStringView(&c, 1));
        bytes.append(encoder.hasError() || one.size() != 1 ? '?' : one[0]);
    }
    writeAll(bytes.constData(), bytes.size());
}

void TRepBaseReport::OutBytes(const QByteArray& buffer, qsizetype offset, qsizetype count)
{
    if (m_out && count > 0)
        writeAll(buffer.constData() + offset, count);
}

// A write that took only part of the bytes is tried again with the rest: a full disk then fails it
// with the system's reason.
void TRepBaseReport::writeAll(const char* data, qint64 count)
{
    while (count > 0) {
        const qint64 written = m_out->write(data, count);
        // Zero bytes count as a failure too, or the loop would never end on a device that takes
        // nothing.
        if (written <= 0)
            WriteFailed(*m_out);
        data += written;
        count -= written;
    }
}

QString TRepBaseReport::WriteFailureText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Nie można zapisać pliku ") + QDir::toNativeSeparators(fileName) + QStringLiteral(": ")
        + (reason.isEmpty() ? QStringLiteral("nieznany błąd zapisu") : reason);
}

void TRepBaseReport::WriteFailed(const QIODevice& device)
{
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    // A device that is no file has no name of its own, so the message names the output file.
    throw EIOError(WriteFailureText(file ? file->fileName() : m_outFile, device.errorString()));
}

// Buffered bytes reach the file here: a full disk often shows only now. A flush that wrote part of
// them is tried once more, which writes the rest or fails with the system's reason.
void TRepBaseReport::CheckedFlush(QIODevice& device)
{
    if (auto* file = qobject_cast<QFileDevice*>(&device); file && !file->flush() && !file->flush())
        WriteFailed(device);
}

void TRepBaseReport::CreateTempStream()
{
    // Drops the temporary stream of an earlier run and deletes its file before a new one is made.
    FreeTempStream();
    // A result that goes into memory keeps its temporary body in memory too; in other cases it
    // goes to a file.
    if (m_useStream && qobject_cast<QBuffer*>(m_outStream)) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
        m_tmpStream = std::move(buffer);
        return;
    }
    // The name is stored before the file is opened, so FreeTempStream can delete the file even if
    // the opening fails.
    m_tmpFileName = CreateTmpFileName(QStringLiteral("ekr"));
    auto file = std::make_unique<QFile>(m_tmpFileName);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
        WriteFailed(*file);
    m_tmpStream = std::move(file);
}

void TRepBaseReport::FreeTempStream()
{
    // Clears m_out before its device is destroyed. When the output has already moved to the
    // result, m_out is left alone and writing goes on.
    if (m_out == m_tmpStream.get())
        m_out = nullptr;
    m_tmpStream.reset();
    if (!m_tmpFileName.isEmpty()) {
        QFile::remove(m_tmpFileName);
        m_tmpFileName.clear();
    }
}

void TRepBaseReport::OpenOutput()
{
    // A result stream is used from its start and must already be open and seekable.
    if (m_useStream) {
        m_outStream->seek(0);
        m_out = m_outStream;
        return;
    }
    auto file = std::make_unique<QFile>(m_outFile);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        WriteFailed(*file);
    m_outFileStream = std::move(file);
    m_out = m_outFileStream.get();
}

// The output is whole only when its last bytes were written and the file closed without an error.
void TRepBaseReport::CloseOutput()
{
    if (m_useStream) {
        if (m_out == m_outStream) {
            CheckedFlush(*m_outStream);
            // Rewinds the stream so that the caller reads the result from its start; the stream
            // itself stays open.
            m_outStream->seek(0);
        }
        return;
    }
    if (m_out == m_outFileStream.get())
        m_out = nullptr;
    // Moving the device into a local closes it even when the flush throws, and makes a second call
    // find nothing to do.
    const std::unique_ptr<QIODevice> device = std::move(m_outFileStream);
    auto* file = qobject_cast<QFileDevice*>(device.get());
    if (!file)
        return;
    CheckedFlush(*file);
    file->close();
    // close() returns nothing, so a failure while closing shows only in the error state.
    if (file->error() != QFileDevice::NoError)
        WriteFailed(*file);
}

// Closes the result file without checking for errors, for use where a failure is already being
// handled. The file itself is not deleted.
void TRepBaseReport::DiscardOutput() noexcept
{
    if (m_out == m_outFileStream.get())
        m_out = nullptr;
    try {
        m_outFileStream.reset();
    } catch (...) {
    }
}
