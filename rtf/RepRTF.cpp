/*
 * Fills an RTF template with data in two phases. compile() scans the template once and writes
 * records to a command stream, while TRepScans builds the table of scan and IF blocks. runPhase()
 * then walks the records, copies template bytes, writes values and seeks back to repeat a scan.
 * The stream position and the template position m_pnt belong together, so a jump must restore
 * both. m_manageResult carries a condition's result to the block record that tests it, and
 * finishRun() drops the run's state whether the run succeeds or throws.
 */
#include "rtf/RepRTF.h"

#include "rtf/RepParser.h"
#include "rtf/RepStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

// --- the blocks of a run

TRepScanInfo& TRepScans::EnterScan(qint64 cmPosition, std::int32_t pnt, int kind, const QString& whileString,
                                   bool isWhile, bool noEof, bool page, TRepDataSet* dataSet)
{
    auto info = std::make_unique<TRepScanInfo>();
    info->m_owner = m_owner;
    // Numbers count from 1 in the order blocks are opened. The compile methods work out this same
    // ScCount() + 1 beforehand and write it into the records, so no other block may be entered
    // between that and this call.
    info->m_number = ScCount() + 1;
    info->m_level = ScLevel() + 1;
    // The entry starts out as the block's own record. A scan without SCANENTRY therefore repeats
    // from just after SCAN, and SetScanEntry moves the point later on.
    info->m_cmPosition = info->m_entryCmPosition = cmPosition;
    info->m_scanPnt = info->m_scanEntryPnt = pnt;
    info->m_kind = kind;
    info->m_whileString = whileString;
    info->m_isWhile = isWhile;
    info->m_noEof = noEof;
    info->m_newPage = page;
    info->m_dataSet = dataSet;
    // Two lists serve two needs: m_open knows which blocks still wait for their end, while m_infos
    // keeps the block's data for the run phase, which finds it by number.
    m_open.push_back(info->m_number);
    m_infos.push_back(std::move(info));
    return *m_infos.back();
}

// Takes the block off the open list but leaves its info in place, because the run phase still
// needs the positions and flags gathered here.
void TRepScans::ExitScan()
{
    if (!m_open.empty())
        m_open.pop_back();
}

// Applies to the innermost open block. Both positions are stored, since a repetition has to set
// the stream and the template back together.
void TRepScans::SetScanEntry(qint64 cmPosition, std::int32_t pnt)
{
    if (TRepScanInfo* top = CurrentTopScanInfo()) {
        top->m_entryCmPosition = cmPosition;
        top->m_scanEntryPnt = pnt;
        top->m_isEntry = true;
    }
}

// m_isFooter also decides later that ENDSCAN writes no second step to the next record, and it
// changes which codes computeBalance counts for one repetition.
void TRepScans::SetScanFooter(qint64 cmPosition, std::int32_t pnt)
{
    if (TRepScanInfo* top = CurrentTopScanInfo()) {
        top->m_footerCmPosition = cmPosition;
        top->m_scanFooterPnt = pnt;
        top->m_isFooter = true;
    }
}

// A while scan is left where its dataset stands: its condition has just been evaluated on that
// record, and moving would make the result stale. An empty bookmark list falls back to the first
// record.
void TRepScans::GoFirst()
{
    TRepScanInfo* info = CurrentScanInfo();
    if (!info || info->m_isWhile || !info->m_dataSet)
        return;
    if (info->m_useBookmarks && !info->m_bookmarks.isEmpty()) {
        info->m_bookmarkPos = 0;
        info->m_dataSet->GotoBookmark(info->m_bookmarks[0]);
    } else {
        info->m_dataSet->First();
    }
}

void TRepScans::GoNext()
{
    TRepScanInfo* info = CurrentScanInfo();
    if (!info || !info->m_dataSet)
        return;
    // With bookmarks the position may run up to the list's size but moves no dataset there;
    // NotDataSetEof reads that position as the end.
    if (info->m_useBookmarks) {
        if (++info->m_bookmarkPos < info->m_bookmarks.size())
            info->m_dataSet->GotoBookmark(info->m_bookmarks[info->m_bookmarkPos]);
    } else {
        info->m_dataSet->Next();
    }
}

bool TRepScans::NotDataSetEof()
{
    TRepScanInfo* info = CurrentScanInfo();
    if (!info)
        return false;
    // A while scan without a dataset has no end of its own. Reporting "not at the end" here leaves
    // the decision to the condition in NotEof.
    if (info->m_isWhile && !info->m_dataSet)
        return true;
    if (info->m_useBookmarks)
        return info->m_bookmarkPos < info->m_bookmarks.size();
    return info->m_dataSet && !info->m_dataSet->Eof();
}

// A while scan goes on when its dataset has a record and the last condition held; a plain scan
// ignores the condition. The caller passes the result in, so it must have been evaluated for the
// record now current.
bool TRepScans::NotEof(bool lastManageResult)
{
    const bool notEof = NotDataSetEof();
    TRepScanInfo* info = CurrentScanInfo();
    return info && info->m_isWhile ? notEof && lastManageResult : notEof;
}

// --- number and date output

namespace {

enum class FloatFormat { Exponent, Fixed, Number, Currency };

// Formats 2 and 7, like other numbers not listed, take the fixed form without thousands
// separators. 7 and 8 differ from 2 and 3 only afterwards, when the report's own separator or
// terminator is put in.
FloatFormat floatFormatOf(int fmtnumber)
{
    switch (fmtnumber) {
    case 1: return FloatFormat::Exponent;
    case 3: case 8: return FloatFormat::Number;
    case 4: return FloatFormat::Currency;
    default: return FloatFormat::Fixed;
    }
}

// "00", "01" … "99"
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";


// A number in the float formats of the report's number formats: precision significant digits,
// digits decimals (or exponent digits for the scientific form).
using NumberText = QVarLengthArray<QChar, 64>;

// Rounds a run of decimal digits to its first keep digits, a half away from zero (as the platform's
// float formats round); true when a carry made it one digit longer.
bool roundDigitsHalfUp(QByteArray& digits, qsizetype keep)
{
    // Just the first dropped digit decides, so the caller must supply enough digits beyond keep
    // for that to be the right one.
    const bool up = keep < digits.size() && digits[keep] >= '5';
    digits.truncate(keep);
    if (!up)
        return false;
    // The carry runs leftwards through nines: "1996" kept to 3 becomes "200" and returns false,
    // while "999" kept to 2 becomes "100" and returns true, one digit longer than asked.
    for (qsizetype i = keep - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.prepend('1');
    return true;
}

void layoutFixed(const QVarLengthArray<char, 64>& fixed, bool negativeValue, FloatFormat format, NumberText& out);

// Non-finite values are written as words. A magnitude of 10 to the precision or more goes to the
// exponent form unless the format is currency: 123456 with precision 5 in the number form gives
// 1.2346E+5, given a point as separator. Other values are rounded to their digits and laid out by
// layoutFixed.
void floatToStrF(long double value, FloatFormat format, int precision, int digits, NumberText& out)
{
    const TRepFormatSettings& fs = RepFormat();
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    auto append = [&out](QStringView text) { out.append(text.data(), text.size()); };
    if (!std::isfinite(double(value))) {
        append(value != value ? u"NAN" : value > 0 ? u"INF" : u"-INF");
        return;
    }
    static const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    const bool tooLarge = std::fabs(double(value)) >= powers[precision];
    if (format == FloatFormat::Exponent || (tooLarge && format != FloatFormat::Currency)) {
        // from 21 digits of the extended value (a double has too few for a precision of 17 or 18)
        const QByteArray s = rep::FormatC("%.20LE", std::fabs(value)).toLatin1();
        const qsizetype e = s.indexOf('E');
        int exponent = s.mid(e + 1).toInt();
        // Drops the point after the first digit, leaving a plain run of digits that
        // roundDigitsHalfUp can work on.
        QByteArray significant = s.left(1) + s.mid(2, e - 2);
        // A carry has added a digit, so the last zero goes and the exponent rises: 9.996 at
        // precision 3 becomes 1000, then 100 with exponent 1.
        if (roundDigitsHalfUp(significant, precision)) {
            significant.chop(1);
            ++exponent;
        }
        QString mantissa = value < 0 ? QStringLiteral("-") : QString();
        mantissa += QLatin1Char(significant[0]);
        if (precision > 1)
            mantissa += fs.decimalSeparator + QString::fromLatin1(significant.mid(1));
        // Only the scientific format pads its exponent, to at most four digits; a large number
        // that fell into this form shows its exponent unpadded.
        const int expDigits = format == FloatFormat::Exponent ? std::min(digits, 4) : 0;
        append(mantissa + QLatin1Char('E') + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               + QStringLiteral("%1").arg(std::abs(exponent), expDigits, 10, QLatin1Char('0')));
        return;
    }
    // the digits of the fixed form, at most precision of them significant and the other decimals
    // zeros; then the result built in one buffer
    const long double magnitude = std::fabs(value);
    int decimals = digits;
    bool extended = false;
    // below 10 to the power (the precision, at most 15, less the decimals) neither limit applies
    const int quick = std::min(precision, 15) - digits;
    // With precision 15 and 2 decimals the limit is 10 to the 13th. Below it the logarithm is not
    // needed, because the requested decimals fit within the precision.
    if (magnitude != 0 && (quick < 0 || magnitude >= powers[quick])) {
        const int exponent = int(std::floor(std::log10(magnitude)));   // the place of the first digit
        // Decimals are cut to what the precision leaves: 1234.5 with precision 6 and 4 decimals
        // has its first digit at place 3, so 6 - 1 - 3 = 2 decimals are computed and two zeros are
        // added further down.
        decimals = std::clamp(precision - 1 - exponent, 0, digits);
        extended = exponent + 1 + decimals > 15;
    }
    QVarLengthArray<char, 64> fixed;
    if (extended) {
        // more digits than a double holds: from the extended value, three decimals more rounded off
        QByteArray text = rep::FormatC("%.*Lf", decimals + 3, magnitude).toLatin1();
        const qsizetype point = text.indexOf('.');
        QByteArray all = text.left(point) + text.mid(point + 1);
        roundDigitsHalfUp(all, all.size() - 3);
        // Measured after the rounding, so that a carry which lengthened the digits falls into the
        // whole part and the decimals keep their count.
        const qsizetype whole = all.size() - decimals;
        fixed.append(all.constData(), whole);
        if (decimals > 0) {
            fixed.append('.');
            fixed.append(all.constData() + whole, decimals);
        }
    } else {
        rep::FixedDigits(double(magnitude), decimals, fixed);
    }
    // Fills up to the requested number of decimals with zeros. When no decimals were computed
    // there is no point yet, so it has to come first.
    if (decimals < digits) {
        if (decimals == 0)
            fixed.append('.');
        for (int i = decimals; i < digits; ++i)
            fixed.append('0');
    }
    layoutFixed(fixed, value < 0, format, out);
}

// The digits of a number's magnitude (whole part, decimals) laid out in a float format: sign,
// thousands separators, decimal separator and currency.
void layoutDigits(const char* whole, qsizetype intLength, const char* decimals, qsizetype decimalsLength, bool negative,
                  FloatFormat format, NumberText& out)
{
    const TRepFormatSettings& fs = RepFormat();
    const QChar separator = format != FloatFormat::Fixed ? fs.thousandSeparator : QChar();
    const QString& cur = fs.currencyString;
    const bool currency = format == FloatFormat::Currency;
    // Currency formats 0 and 2 put the symbol in front, others behind; all but 0 and 1 set a blank
    // between symbol and number.
    const bool curBefore = currency && (fs.currencyFormat == 0 || fs.currencyFormat == 2);
    const bool curAfter = currency && !curBefore;
    const bool curBlank = currency && fs.currencyFormat != 0 && fs.currencyFormat != 1;
    // One separator for each full group of three beyond the first digit: 7 whole digits give (7 -
    // 1) / 3 = 2. The count must agree with what the loop below writes, since the output is sized
    // from it in advance.
    const qsizetype separators = separator.isNull() || intLength == 0 ? 0 : (intLength - 1) / 3;
    // the whole text's length first, then its characters written in place
    const qsizetype length = (negative ? 1 : 0) + (currency ? cur.size() + (curBlank ? 1 : 0) : 0) + intLength
                             + separators + (decimalsLength > 0 ? 1 + decimalsLength : 0);
    const qsizetype at = out.size();
    out.resize(at + length);
    QChar* w = out.data() + at;
    auto put = [&w](QStringView text) {
        std::copy(text.begin(), text.end(), w);
        w += text.size();
    };
    if (negative)
        *w++ = QLatin1Char('-');
    if (curBefore) {
        put(cur);
        if (curBlank)
            *w++ = QLatin1Char(' ');
    }
    // the digits before the first separator, then groups of three
    qsizetype group = separators > 0 ? intLength - 3 * separators : intLength;
    // For 1234567 with two separators the first group is 7 - 6 = 1 digit, and the counter then
    // restarts at 3, which gives 1, 234 and 567. Without separators the group is the whole length
    // and does not run out within the loop.
    for (qsizetype i = 0; i < intLength; ++i) {
        if (group == 0) {
            *w++ = separator;
            group = 3;
        }
        *w++ = QLatin1Char(whole[i]);
        --group;
    }
    if (decimalsLength > 0) {
        *w++ = fs.decimalSeparator;
        for (qsizetype i = 0; i < decimalsLength; ++i)
            *w++ = QLatin1Char(decimals[i]);
    }
    if (curAfter) {
        if (curBlank)
            *w++ = QLatin1Char(' ');
        put(cur);
    }
}

// The fixed form's digits of a number's magnitude ("123.45") laid out in a float format.
void layoutFixed(const QVarLengthArray<char, 64>& fixed, bool negativeValue, FloatFormat format, NumberText& out)
{
    const char* dotAt = std::find(fixed.begin(), fixed.end(), '.');
    const qsizetype dot = dotAt == fixed.end() ? -1 : dotAt - fixed.begin();
    const qsizetype intLength = dot < 0 ? fixed.size() : dot;
    // Zero is judged by the rounded digits, so that -0.001 with two decimals is written as 0.00
    // and not with a minus sign.
    const bool zero = std::none_of(fixed.begin(), fixed.end(), [](char c) { return c >= '1' && c <= '9'; });
    const qsizetype decimalsLength = dot >= 0 && dot + 1 < fixed.size() ? fixed.size() - dot - 1 : 0;
    layoutDigits(fixed.constData(), intLength, fixed.constData() + dot + 1, decimalsLength, negativeValue && !zero,
                 format, out);
}

// floatToStrF of the value a double reads back as from its text (NormalizeFloat), for the fixed,
// number and currency forms with all their decimals, made in integers without that value; false
// where the quick path does not decide and floatToStrF must.
bool quickFloatToStrF(double raw, FloatFormat format, int precision, int digits, NumberText& out)
{
    // The exponent form needs digit rounding and a carry into the exponent, which stay with
    // floatToStrF. A false return from this method leaves out untouched, so the caller can simply
    // go on with the slower way.
    if (format == FloatFormat::Exponent)
        return false;
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    std::uint64_t decimal = 0;
    int k = 0;
    if (!rep::NormalizedDecimal(raw, decimal, k))
        return false;
    // below 10 to the power (the precision, at most 15, less the decimals): then neither the
    // exponent form nor fewer decimals apply (decimal / 10^k compared exactly)
    const int quick = std::min(precision, 15) - digits;
    if (quick < 0 || quick + k < 0)
        return false;
    // For 123.45, held as 12345 with k = 2, at precision 15 and 2 decimals the limit is 10 to the
    // 15th, so the quick way applies. From an exponent of 16 on no comparison is made.
    if (quick + k < 16 && decimal >= rep::kPow10u[quick + k])
        return false;
    std::uint64_t units = 0;
    if (!rep::NormalizedFixedUnits(decimal, k, digits, units))
        return false;
    // the units' digits, at least one before the decimals
    char text[40];
    char* const end = text + sizeof text;
    char* p = end;
    const bool zero = units == 0;
    // Written backwards from the end of the buffer; the loop runs at least once, so zero still
    // yields a digit.
    do {
        *--p = char('0' + units % 10);
        units /= 10;
    } while (units != 0);
    // Pads until a whole digit stands before the decimals: 5 units with 2 decimals become "005",
    // laid out as 0.05.
    while (end - p <= digits)
        *--p = '0';
    const qsizetype intLength = (end - p) - digits;
    layoutDigits(p, intLength, p + intLength, digits, raw < 0 && !zero, format, out);
    return true;
}

// The braces of an RTF text that count (not escaped by a backslash).
template <typename Text>
void countedBraces(const Text& text, qsizetype from, qsizetype to, QString& out, int& net)
{
    char16_t before = ' ';
    // The braces are kept in order for reduceBraces and summed for the net: "{a}}" adds "{}}" to
    // out and -1 to net. The previous character starts as a blank, so a brace at the very start
    // counts.
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = char16_t(uchar(text[i]));
        if ((c == '{' || c == '}') && before != '\\') {
            out += QChar(c);
            net += c == '{' ? 1 : -1;
        }
        before = c;
    }
}

void countedBraces(const QString& text, QString& out, int& net)
{
    const QByteArray bytes = text.toLatin1();
    countedBraces(bytes, 0, bytes.size(), out, net);
}

// Drops every "{" directly followed by "}" in one pass: what stays is what a skipped block must write.
QString reduceBraces(const QString& braces)
{
    // One pass does not empty nested pairs: "{{}}" leaves "{}". That is still balanced, which is
    // what matters for the group depth of the document.
    QString out;
    for (qsizetype i = 0; i < braces.size(); ++i) {
        if (braces[i] == QLatin1Char('{') && i + 1 < braces.size() && braces[i + 1] == QLatin1Char('}')) {
            ++i;
            continue;
        }
        out += braces[i];
    }
    return out;
}

// The comparison is case-sensitive, so the caller has to pass text already in upper case and a
// keyword in capitals.
bool startsWithUpper(const QString& upper, const char* word)
{
    return upper.startsWith(QLatin1String(word));
}

} // namespace

// --- the component

struct TRepRTF::CachedItem {
    int kind = 0;
    TRepRowContent item;
    // Stream and template positions after the record; taking the item again sets both without
    // reading it a second time.
    qint64 end = 0;
    std::int32_t endPnt = 0;
    // Set before the field is looked up, so a field that does not exist is searched for once per
    // run. Resolved with a null dataset means the field is missing.
    bool resolved = false;
    TRepDataSet* dataSet = nullptr;
    int field = -1;
    // of a resolved field: its type, and whether it is a number written in a numeric format
    TRepFieldType type = TRepFieldType::Unknown;
    bool formattedNumber = false;
    bool numericFormat = false;
    // how a resolved field is written when that is all there is to it: as its text, as a date
    // without its time, or as a number in a numeric format
    enum class Way : std::uint8_t { General, Text, Date, Number };
    // Stays General until the field is resolved, and for those whose format needs the full
    // treatment. A value other than General implies that dataSet and field are set.
    Way way = Way::General;
    bool shortDate = false;   // a date whose text is the short date of its day number
};

// What a text record copies depends on where the template position stood before it. The entry is
// therefore good only when the record is met again from pntBefore; from elsewhere runPhase reads
// it anew and replaces the entry.
struct TRepRTF::CachedText {
    qint64 next = 0;               // the record after it
    std::int32_t pntBefore = 0;    // the template position it was read at
    std::int32_t pntAfter = 0;
    qsizetype from = 0;            // the template bytes it copies
    qsizetype length = 0;
};

// Holds the stream position but no template position; where a block record is repeated as a step,
// the Step keeps that. runScanEnd also finds the entry record of a scan through these.
struct TRepRTF::CachedBlock {
    TRepBlockRecord record;
    qint64 end = 0;
};

// The program is built once from the expression's records and run again for each repetition. The
// end lies behind all records the program has read, not just behind the header.
struct TRepRTF::CachedExpression {
    std::unique_ptr<TRepExpressionProgram> program;
    qint64 end = 0;
    std::int32_t endPnt = 0;
};

// Thrown when the document is already complete, so the shown text adds the place where it was
// saved. The path is made absolute here, which keeps it valid if the working directory changes
// later.
EResultsNotOpened::EResultsNotOpened(const QString& message, const QString& document)
    : EIOError(message), m_document(QFileInfo(document).absoluteFilePath())
{
    m_shown = (message + QLatin1Char('\n') + SavedDocumentText(m_document)).toUtf8();
}

QString SavedDocumentText(const QString& document)
{
    return QStringLiteral("Dokument zapisano w pliku: ") + QDir::toNativeSeparators(document);
}

QString ResultsNotOpenedText(quint32 shellResult)
{
    return QStringLiteral("Failed to open report results. Error message: ") + TRepRTF::ShellErrorText(shellResult);
}

TRepRTF::TRepRTF() = default;
TRepRTF::~TRepRTF() = default;

QString TRepRTF::ShellErrorText(quint32 result)
{
    switch (result) {
    case 0: return QStringLiteral("The operating system is out of memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 5: return QStringLiteral("The operating system denied access to the specified file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11: return QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).");
    case 26: return QStringLiteral("A sharing violation occurred.");
    case 27: return QStringLiteral("The filename association is incomplete or invalid.");
    case 28: return QStringLiteral("The DDE transaction could not be completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30: return QStringLiteral("The DDE transaction could not be completed because other DDE transactions were being processed.");
    case 31: return QStringLiteral("There is no application associated with the given filename extension.");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.");
    default: return QStringLiteral("Reason unknown.");
    }
}

// A null stream sends the document to OutFile(), and the show command of -1 means that it is not
// opened afterwards.
void TRepRTF::Execute(const QList<TRepDataSet*>& dataSets)
{
    execute(dataSets, nullptr, -1);
}

void TRepRTF::ExecuteOpen(const QList<TRepDataSet*>& dataSets, int showCmd)
{
    execute(dataSets, nullptr, showCmd);
}

void TRepRTF::ExecuteStream(const QList<TRepDataSet*>& dataSets, QIODevice* stream)
{
    if (!stream)
        throw EIOError(QStringLiteral("ExecuteStream: no output stream"));
    execute(dataSets, stream, -1);
}

// Totals start afresh on the first pass of their block. runScan sets the flag, runScanEnd clears
// it before the next repetition, and skipped inner blocks get it set again. Outside a run, or for
// a block that is not known, the answer is to restart.
bool TRepRTF::TotalsRestart(int block) const
{
    if (!m_scs || block <= 0)
        return true;
    const TRepScanInfo* info = m_scs->Info(block);
    return !info || info->m_firstPass;
}

// Frames one run: it refuses a second run while one is on, disables the datasets' controls, builds
// the block table before RunTemplate needs it, and then raises the events in order. A failure in
// any step after that, an event handler included, marks the run as failed and is passed on to the
// caller.
void TRepRTF::execute(const QList<TRepDataSet*>& dataSets, QIODevice* stream, int showCmd)
{
    if (Executing())
        throw EIOError(QStringLiteral("Can't execute report while it is executing"));
    SetOutputStream(stream);
    m_executeSuccessful = true;
    m_documentWritten = false;
    m_lastErrMsg = QStringLiteral("No errors.");
    bool recorded = false;
    auto restoreControls = [&] {
        if (!m_disableControls || !recorded)
            return;
        // Cleared first, so that a failure while enabling does not start the same work over from
        // the catch block.
        recorded = false;
        // Enables until the depth recorded at the start is reached, which leaves controls disabled
        // that the application had disabled itself and also undoes extra disabling done during the
        // run.
        for (qsizetype i = 0; i < dataSets.size() && i < qsizetype(m_controlStatus.size()); ++i)
            while (dataSets[i]->ControlsDisabledDepth() > m_controlStatus[size_t(i)])
                dataSets[i]->EnableControls();
    };
    try {
        if (m_disableControls) {
            m_controlStatus.clear();
            for (TRepDataSet* ds : dataSets) {
                m_controlStatus.push_back(ds->ControlsDisabledDepth());
                ds->DisableControls();
            }
            recorded = true;
        }
        SetExecuting(true);
        m_scs = std::make_unique<TRepScans>(this);
        ResetIifNumber();
        SetRunDataSets(dataSets);
        // On return finishRun has already cleared the executing flag, the run's datasets and the
        // block table, so the events below see a report at rest. The document is counted as
        // written even if opening it fails afterwards.
        RunTemplate();
        m_documentWritten = true;
        SetOutputStream(nullptr);
        if (OnDocumentWritten)
            OnDocumentWritten(this);
        if (showCmd >= 0) {
            const quint32 result = ShellOpenFile(OutFile(), showCmd);
            // The shell reports success by a value above 32; 32 and below are the error codes that
            // ShellErrorText puts into words.
            if (result <= 32)
                throw EResultsNotOpened(ResultsNotOpenedText(result), OutFile());
        }
        if (OnFinished)
            OnFinished(this);
        restoreControls();
    } catch (const std::exception& e) {
        // Whatever ended the run (a database error of a template function too) is its outcome.
        m_executeSuccessful = false;
        // A report exception carries its message as QString; other exceptions are read as UTF-8.
        const auto* rep = dynamic_cast<const ERepException*>(&e);
        m_lastErrMsg = rep ? rep->message() : QString::fromUtf8(e.what());
        SetOutputStream(nullptr);
        // A second failure during the cleanup is swallowed here, so that the exception rethrown
        // below is the one that ended the run.
        try {
            restoreControls();
        } catch (...) {
        }
        throw;
    }
}

// Called from the destructor in RunTemplate, on return and on exception alike. Clearing the
// executing flag comes last, after the tables and caches of the run are gone.
void TRepRTF::finishRun()
{
    FreeTempStream();
    DiscardOutput();
    CommandStream().Free();
    // Releases the template when it came from a named file; one supplied otherwise stays for the
    // next run.
    if (!InFile().isEmpty())
        ReleaseTemplate();
    ResetDocumentTables();
    SetInTable(false);
    m_items.clear();
    m_expressions.clear();
    m_texts.clear();
    m_blocks.clear();
    // The steps hold plain pointers into the four caches cleared above, so they have to go with
    // them. Swapping with an empty vector also gives the memory back, which clear() would not
    // promise.
    std::vector<Step>().swap(m_steps);
    m_body = std::vector<char>();
    m_bodyLength = 0;
    m_scs.reset();
    SetRunDataSets({});
    SetExecuting(false);
}

void TRepRTF::RunTemplate()
{
    // The destructor runs finishRun on each way out of this method, including the refusal of a
    // template that is not RTF.
    struct Finish {
        TRepRTF* report;
        ~Finish() { report->finishRun(); }
    } finish{this};
    ResetDocumentTables();
    ResetScanner();
    m_langPrefix = "\\lang" + QByteArray::number(Lang()) + ' ';
    // A zero-padded copy of fixed size, so that textSpace can copy the language prefix as one
    // block. A prefix too long for it leaves the pad zeroed, and textSpace then copies the prefix
    // itself.
    std::memset(m_langPad, 0, sizeof m_langPad);
    if (m_langPrefix.size() <= qsizetype(sizeof m_langPad))
        std::memcpy(m_langPad, m_langPrefix.constData(), size_t(m_langPrefix.size()));
    // Room for two chunks at the start; makeBodySpace enlarges the buffer when a single piece
    // needs more.
    m_body.assign(size_t(2 * kBodyChunk), '\0');
    m_bodyLength = 0;
    m_manageResult = false;
    LoadTemplate();
    if (!TemplateBytes().startsWith("{\\rtf")) {
        if (!InFile().isEmpty())
            ReleaseTemplate();
        throw EBadRtfFormat(QStringLiteral("Template is not RTF file."));
    }
    const bool fileOutput = !UsesStream();
    // The previous document goes, also when this run writes into a stream: no document of an
    // earlier run is left to be taken for this one's.
    if (QFile::exists(OutFile()))
        QFile::remove(OutFile());
    try {
        compile();
        // Scanning the template during compile may have left the table state set, while the run
        // phase starts outside a table.
        SetInTable(false);
        // A document table inside a block may be met more than once or not at all: such a body
        // is gathered whole before the tables are written.
        BeginBody(CommandStream().TableMarkCount(), fileOutput && !m_tablesInBlock);
        // Compiling has moved the template position to the end. It must go back to the start
        // together with the stream, or the first text record would copy the wrong range.
        m_pnt = 0;
        CommandStream().Rewind();
        runPhase();
        AssembleOutput();
        CloseOutput();
    } catch (...) {
        // A failed run leaves no half-written file behind. The output is discarded before the file
        // is removed; a caller's stream is not touched here.
        if (fileOutput) {
            DiscardOutput();
            QFile::remove(OutFile());
        }
        throw;
    }
}

// --- compile phase

qint64 TRepRTF::recordOffset() const
{
    // Records are appended, so the present size is the offset of the next one. Callers must take
    // it directly before they write the record they want to find again.
    return const_cast<TRepRTF*>(this)->CommandStream().Data().size();
}

// Turns the template into records in template order. FindNextCommand passes over the plain text up
// to the next command, and compileCommand writes what the command needs. Checks on nesting happen
// here, so an ill-formed template fails before the body is begun.
void TRepRTF::compile()
{
    TRepCommandStream& cm = CommandStream();
    cm.Create();
    cm.WriteStartRecord();
    m_tablesInBlock = false;
    while (!AtTemplateEnd()) {
        const int tablesBefore = cm.TableMarkCount();
        const QString raw = FindNextCommand();
        // A change in the number of table marks shows that the scanner has just passed a document
        // table. Inside an open block this forces RunTemplate to gather the body whole.
        if (cm.TableMarkCount() != tablesBefore && m_scs->ScLevel() > 0)
            m_tablesInBlock = true;
        if (!CommandFound())
            continue;
        const SplitText split = SplitCommandText(raw);
        compileCommand(split.command, raw, split.codes);
    }
    cm.WriteEndRecord();
    // A block left open at the end is an error. Kind 0 is a scan; other kinds belong to an IF
    // chain, and the innermost one chooses the message.
    if (const TRepScanInfo* open = m_scs->CurrentTopScanInfo()) {
        if (open->m_kind == 0)
            throw EIllegalScanUse(QStringLiteral("Nesting error - endscan expected, but end of document found"));
        throw EIllegalIFUse(QStringLiteral("Endif expected, but end of document found"));
    }
}

// Keywords match at the start of the text in either case. SCAN(, IF( and ELSIF( need a closing
// bracket further on as well; without one, the text is tried as a value like the rest.
void TRepRTF::compileCommand(const QString& text, const QString& raw, const QString& codes)
{
    const QString up = text.toUpper();
    if (startsWithUpper(up, "SCAN(") && up.indexOf(QLatin1Char(')'), 5) >= 0)
        compileScan(text, codes);
    else if (startsWithUpper(up, "SCANENTRY"))
        compileScanEntry(text, codes);
    else if (startsWithUpper(up, "SCANFOOTER"))
        compileScanEnd(text, codes, true);
    else if (startsWithUpper(up, "ENDSCAN"))
        compileScanEnd(text, codes, false);
    else if (startsWithUpper(up, "IF(") && up.indexOf(QLatin1Char(')'), 4) >= 0)
        compileIf(text, codes);
    else if (startsWithUpper(up, "ENDIF"))
        compileEndIf(text, codes);
    else if (startsWithUpper(up, "ELSE"))
        compileElse(text, codes, false);
    else if (startsWithUpper(up, "ELSIF(") && up.indexOf(QLatin1Char(')'), 7) >= 0)
        compileElse(text, codes, true);
    else
        compileValue(text, raw, codes);
}

void TRepRTF::compileValue(const QString& text, const QString& raw, const QString& codes)
{
    TRepCommandStream& cm = CommandStream();
    TRepRowContent header;
    // The command with its delimiters, as it stood in the template. runItem writes it back when
    // the field or variable is missing and eoClearMissedFields is off.
    header.stestf = QStringLiteral("\\\\") + raw + QStringLiteral("\\\\");
    header.sout = codes;
    QString value = text;
    // Takes the format function off before the value is compiled, so that what goes on is its
    // first argument; the format itself travels in the header.
    rep::ParseFormatFunction(value, header.fmt, &cm);
    header.Field = value;
    TRepExpressionCompiler compiler(*this, cm);
    switch (compiler.CompileValue(value, header, true, false, m_scs->CurrentScanNum())) {
    // An unknown call follows the option for missed fields: either its formatting codes alone
    // remain, or a text mark is written, as for text that is no command at all.
    case TRepExpressionCompiler::Result::CallNotFound:
        if (HasOption(eoClearMissedFields))
            cm.WriteRtfCode(codes);
        else
            cm.WriteTextMark();
        break;
    case TRepExpressionCompiler::Result::NotACommand:
        cm.WriteTextMark();
        break;
    default:
        break;
    }
}

// Writes an expression whose result runExpression puts into m_manageResult. It has to stand
// directly before the block record that tests the result; the block number may be that of a block
// not yet entered.
void TRepRTF::compileCondition(const QString& text, int block)
{
    TRepRowContent header;
    header.stestf = text;
    header.Field = text;
    TRepExpressionCompiler(*this, CommandStream()).CompileCondition(text, header, block);
}

// Reads the dataset and options of a SCAN, then writes in a fixed order: the while condition, the
// scan record, the attached calls. The condition must be known when the scan record is run, and
// the attached calls must lie behind that record to be run again with each repetition that returns
// to it.
void TRepRTF::compileScan(const QString& text, const QString& codes)
{
    QStringList items;
    rep::SplitArguments(text, items);
    const QString first = items.value(0).trimmed();
    if (!first.endsWith(QLatin1Char(')')))
        throw EIllegalScanUse(QStringLiteral("Illegal using of \"scan\" keyword: ") + first);
    const qsizetype open = first.indexOf(QLatin1Char('('));
    // For "scan(orders)" the bracket is at 4 and the length is 12, so 12 - 4 - 2 = 6 characters
    // from position 5 give "orders".
    const QString alias = first.mid(open + 1, first.size() - open - 2).trimmed();
    TRepDataSet* dataSet = nullptr;
    if (!alias.isEmpty()) {
        const int index = DataSetIndex(alias);
        if (index < 0 || index >= RunDataSets().size())
            throw EIllegalScanUse(QStringLiteral("Scan Alias not found: ") + alias);
        dataSet = RunDataSets()[index];
    }
    bool page = false, noEof = false;
    QString whileItem;
    QStringList attached;
    for (qsizetype i = 1; i < items.size(); ++i) {
        const QString item = items[i].trimmed();
        const QString lower = item.toLower();
        if (lower == QLatin1String("page")) {
            page = true;
        } else if (lower == QLatin1String("noeof")) {
            // Eight characters are the shortest form with something between the brackets,
            // "while(x)".
            noEof = true;
        } else if (lower.size() >= 8 && lower.startsWith(QLatin1String("while(")) && lower.endsWith(QLatin1Char(')'))) {
            if (!whileItem.isEmpty())
                throw EIllegalScanUse(QStringLiteral("More than one \"while\" function is not allowed in command ") + text);
            whileItem = item;
        } else {
            attached.append(item);
        }
    }
    // A scan needs something that can end it, either a dataset or a condition.
    if (alias.isEmpty() && whileItem.isEmpty())
        throw EIllegalScanUse(QStringLiteral("Either \"scan\" with DataSet or \"while\" function must be present in command ")
                              + text);
    const QString paragraph = TakeCommandParagraph();
    // The number the block will get in EnterScan below. It is needed earlier because the
    // condition's record names it.
    const int number = m_scs->ScCount() + 1;
    if (!whileItem.isEmpty())
        compileCondition(whileItem, number);
    // Taken after the condition was written, so that it points at the scan record itself;
    // computeBalance and the jump back rely on that.
    const qint64 offset = recordOffset();
    if (whileItem.isEmpty())
        CommandStream().WriteScan(codes, paragraph, number);
    else
        CommandStream().WriteWhileScan(codes, paragraph, number);
    m_scs->EnterScan(offset, m_pnt, 0, whileItem, !whileItem.isEmpty(), noEof, page, dataSet);
    compileAttached(attached, text, number);
}

// Checks and compiles the calls listed after a block command, such as totals. They must be
// function calls without a format, because their results are not meant for output. VAR takes
// report variables; SUM, CTN and CTS take a source, a variable and an optional NORESET.
void TRepRTF::compileAttached(const QStringList& items, const QString& command, int block)
{
    for (const QString& item : items) {
        QString token;
        if (rep::ClassifyValueText(item, DotAsColon(), token) != repclass::Call)
            throw EIllegalScanUse(QStringLiteral("Cannot process expression ") + item + QStringLiteral(" in scan command ")
                                  + command);
        QString inner = item;
        TRepFieldFormat format;
        rep::ParseFormatFunction(inner, format, nullptr);
        if (format.fmtnumber != 0)
            throw EIllegalScanUse(QStringLiteral("Format function ") + item + QStringLiteral(" not allowed in scan command ")
                                  + command);
        QStringList args;
        int id = 0;
        if (!rep::ParseFunctionCall(UDFList(), item, args, id))
            throw EIllegalFunctionUse(QStringLiteral("Function not found: ") + item);
        auto illegal = [&item](const QString& arg, const char* why) {
            return EIllegalFunctionUse(QStringLiteral("Illegal function use: ") + arg + QLatin1String(why) + item);
        };
        // Reports the format function apart from the class: such a call would also class as Call,
        // which is allowed as the source of a total, so the class alone would let it through.
        auto classOf = [this](const QString& arg, bool& formatted) {
            QString plain = arg;
            TRepFieldFormat f;
            rep::ParseFormatFunction(plain, f, nullptr);
            formatted = f.fmtnumber != 0;
            QString t;
            return rep::ClassifyValueText(rep::Trim(arg), DotAsColon(), t);
        };
        bool formatted = false;
        if (id == repfn::VAR) {
            for (const QString& arg : args) {
                const int cls = classOf(arg, formatted);
                if (formatted)
                    throw illegal(arg, " - format function not allowed in scan command in expression ");
                if (cls != repclass::Variable)
                    throw illegal(arg, " - report variable expected as argument in expression ");
            }
        } else if (id == repfn::SUM || id == repfn::CTN || id == repfn::CTS) {
            const int first = classOf(args[0], formatted);
            if (formatted)
                throw illegal(args[0], " - format function not allowed in scan command in expression ");
            // The source may be a field in either notation, a variable or a call. Constants and
            // compound expressions are refused.
            if (first != repclass::DotField && first != repclass::ColonField && first != repclass::Variable
                && first != repclass::Call)
                throw illegal(args[0], " - datafield, variable or UDF expected as first argument in expression ");
            if (classOf(args[1], formatted) != repclass::Variable || formatted)
                throw illegal(args[1], " - report variable expected as second argument in expression ");
            if (args.size() > 2 && rep::Trim(args[2]).toUpper() != QLatin1String("NORESET"))
                throw illegal(args[2], " - symbol \")\" or keyword \"NORESET\" expected as third argument in expression ");
        }
        TRepRowContent header;
        header.stestf = item;
        header.Field = item;
        TRepExpressionCompiler(*this, CommandStream()).CompileValue(item, header, false, false, block);
    }
}

// Accepted once per scan, before its footer, and not within an IF that is still open inside the
// scan, since the innermost block must be of kind 0.
void TRepRTF::compileScanEntry(const QString& text, const QString& codes)
{
    QStringList items;
    rep::SplitArguments(text, items);
    TRepScanInfo* top = m_scs->CurrentTopScanInfo();
    if (!top)
        throw EIllegalScanUse(QStringLiteral("Error: Scanentry must be after scan: ") + text);
    if (top->m_isEntry)
        throw EIllegalScanUse(QStringLiteral("Error: Scanentry already exists for scan block: ") + text);
    if (top->m_isFooter)
        throw EIllegalScanUse(QStringLiteral("Error: Scanentry not allowed after scanfooter: ") + text);
    if (top->m_kind != 0)
        throw EIllegalScanUse(QStringLiteral("Error: Scanentry is not expected: ") + text);
    const QString paragraph = TakeCommandParagraph();
    // A later repetition returns behind this record instead of the SCAN record. What lies between
    // SCAN and SCANENTRY is therefore written once, like a heading.
    const qint64 offset = recordOffset();
    CommandStream().WriteScanEntry(codes, paragraph, top->m_number);
    m_scs->SetScanEntry(offset, m_pnt);
    compileAttached(items.mid(1), text, top->m_number);
}

// Serves SCANFOOTER and ENDSCAN, as both can close a repetition. The attached calls come first in
// the stream, so they still see the record just written before the step moves on.
void TRepRTF::compileScanEnd(const QString& text, const QString& codes, bool footer)
{
    QStringList items;
    rep::SplitArguments(text, items);
    compileAttached(items.mid(1), text, m_scs->CurrentScanNum());
    TRepScanInfo* top = m_scs->CurrentTopScanInfo();
    if (footer) {
        if (!top)
            throw EIllegalScanUse(QStringLiteral("Error: Scanfooter must be after Scan: ") + text);
        if (top->m_isFooter)
            throw EIllegalScanUse(QStringLiteral("Error: Scanfooter already exists for scan block: ") + text);
        if (top->m_kind != 0)
            throw EIllegalScanUse(QStringLiteral("Error: Scanfooter is not expected: ") + text);
    } else {
        if (!top)
            throw EIllegalScanUse(QStringLiteral("Error: Endscan must be after scan: ") + text);
        if (top->m_kind != 0)
            throw EIllegalScanUse(QStringLiteral("Error: Endscan is not expected: ") + text);
    }
    const QString paragraph = TakeCommandParagraph();
    TRepCommandStream& cm = CommandStream();
    // The step belongs to whichever comes first, the footer or, without one, ENDSCAN. Writing it
    // at both would skip a record.
    if (footer || !top->m_isFooter) {
        cm.WriteScanStep(top->m_number);
        // The condition is compiled a second time behind the step, so that it is evaluated on the
        // new record before the end record decides on another repetition.
        if (top->m_isWhile)
            compileCondition(top->m_whileString, top->m_number);
    }
    const qint64 offset = recordOffset();
    if (footer) {
        cm.WriteScanFooter(codes, paragraph, top->m_number);
        m_scs->SetScanFooter(offset, m_pnt);
    } else {
        cm.WriteEndScan(codes, paragraph, top->m_number);
        m_scs->ExitScan();
    }
}

void TRepRTF::compileIf(const QString& text, const QString& codes)
{
    QStringList items;
    rep::SplitArguments(text, items);
    if (items.size() > 1)
        throw EIllegalIFUse(QStringLiteral("Illegal using of \"if\" command: ") + text);
    const QString item = items.value(0).trimmed();
    if (!item.endsWith(QLatin1Char(')')))
        throw EIllegalIFUse(QStringLiteral("Illegal using of \"if\" keyword: ") + item);
    const QString paragraph = TakeCommandParagraph();
    const int number = m_scs->ScCount() + 1;
    // The condition comes before the IF record and carries the number that the block gets from
    // EnterScan below.
    compileCondition(item, number);
    const qint64 offset = recordOffset();
    CommandStream().WriteIf(codes, paragraph, number, false);
    // Kind 4 is an IF, 5 an else branch and 7 the condition of an ELSIF; 0 is a scan. IF blocks
    // are entered with the while flag too, which is why other code tests the kind as well.
    m_scs->EnterScan(offset, m_pnt, 4, item, true, false, false, nullptr);
}

// ELSE closes the current branch and opens an else branch; ELSIF is an else branch holding a
// nested condition. The ELSIF blocks of one chain are counted on the chain's innermost block, so
// that an IF nested in a branch closes only its own blocks.
void TRepRTF::compileElse(const QString& text, const QString& codes, bool elsIf)
{
    QStringList items;
    rep::SplitArguments(text, items);
    const QString item = items.value(0).trimmed();
    if (elsIf) {
        if (items.size() > 1)
            throw EIllegalIFUse(QStringLiteral("Illegal using of \"elsif\" command: ") + text);
        if (!item.endsWith(QLatin1Char(')')))
            throw EIllegalIFUse(QStringLiteral("Illegal using of \"elsif\" keyword: ") + item);
    } else if (items.size() > 1) {
        throw EIllegalIFUse(QStringLiteral("Illegal using of \"Else\" command: ") + text);
    }
    TRepScanInfo* top = m_scs->CurrentTopScanInfo();
    if (!top)
        throw EIllegalIFUse((elsIf ? QStringLiteral("Error: \"elseif\" must be after \"if\": ")
                                   : QStringLiteral("Error: \"else\" must be after \"if\": "))
                            + text);
    // An else branch has kind 5, so neither ELSE nor ELSIF can follow an ELSE in the same chain.
    if (top->m_kind != 4 && top->m_kind != 7)
        throw EIllegalIFUse((elsIf ? QStringLiteral("Error: \"elseif\" is not expected: ")
                                   : QStringLiteral("Error: \"else\" is not expected: "))
                            + text);
    const QString paragraph = TakeCommandParagraph();
    TRepCommandStream& cm = CommandStream();
    const int pending = top->m_pendingElsIf;
    // The codes are written once: with ELSE they go to the record that closes the old branch, with
    // ELSIF to the new IF record further down.
    if (elsIf)
        cm.WriteEndIf(QString(), QString(), top->m_number);
    else
        cm.WriteEndIf(codes, paragraph, top->m_number);
    m_scs->ExitScan();
    qint64 offset = recordOffset();
    // No condition is compiled for the else branch. It tests the result that runEndIf restores for
    // the branch before it, and the last argument makes it skip when that result was true.
    cm.WriteIf(QString(), QString(), m_scs->ScCount() + 1, true);
    TRepScanInfo& branch = m_scs->EnterScan(offset, m_pnt, 5, item, true, false, false, nullptr);
    branch.m_pendingElsIf = pending;
    if (!elsIf)
        return;
    branch.m_pendingElsIf = 0;
    const int number = m_scs->ScCount() + 1;
    compileCondition(item, number);
    offset = recordOffset();
    cm.WriteIf(codes, paragraph, number, false);
    // In IF, ELSIF, ELSIF the second ELSIF leaves two else branches and one ELSIF block open with
    // a count of 2. ENDIF then closes 2 blocks for the count and one more as its own.
    m_scs->EnterScan(offset, m_pnt, 7, item, true, false, false, nullptr).m_pendingElsIf = pending + 1;
}

void TRepRTF::compileEndIf(const QString& text, const QString& codes)
{
    QStringList items;
    rep::SplitArguments(text, items);
    if (items.size() > 1)
        throw EIllegalIFUse(QStringLiteral("Illegal using of \"endif\" command: ") + text);
    TRepScanInfo* top = m_scs->CurrentTopScanInfo();
    if (!top)
        throw EIllegalIFUse(QStringLiteral("Error: \"endif\" must be after \"if\": ") + text);
    if (top->m_kind == 0)
        throw EIllegalIFUse(QStringLiteral("Error: \"endif\" is not expected: ") + text);
    const QString paragraph = TakeCommandParagraph();
    TRepCommandStream& cm = CommandStream();
    // Closes the nested blocks from the inside out, without codes; the command's codes go with the
    // last end record, so they appear once however long the chain is.
    for (int pending = top->m_pendingElsIf; pending > 0; --pending) {
        cm.WriteEndIf(QString(), QString(), m_scs->CurrentScanNum());
        m_scs->ExitScan();
    }
    cm.WriteEndIf(codes, paragraph, m_scs->CurrentScanNum());
    m_scs->ExitScan();
}

// --- run phase

// The body is gathered in a buffer of its own and written out in large pieces.
void TRepRTF::makeBodySpace(qsizetype count)
{
    // Writes out what is gathered first, so that growing the buffer has no old text to carry over
    // and its size follows the largest single piece.
    flushBody();
    if (count > qsizetype(m_body.size()))
        m_body.resize(size_t(count));
}

// Text whose characters are all below 256 (RTF codes), one byte each.
void TRepRTF::outLatin1(const QString& text)
{
    const qsizetype n = text.size();
    char* dest = bodySpace(n);
    for (const QChar* c = text.constData(), *end = c + n; c != end; ++c)
        *dest++ = char(c->unicode());
    if (m_bodyLength >= kBodyChunk)
        flushBody();
}

void TRepRTF::flushBody()
{
    WriteBody(m_body.data(), m_bodyLength);
    m_bodyLength = 0;
}

char* TRepRTF::textSpace(qsizetype count)
{
    // The room is at least the size of the pad, because the prefix is copied as a full block even
    // when prefix and value are shorter.
    const qsizetype prefix = m_langPrefix.size();
    // the prefix copied as a whole block of fixed size when it fits one
    const qsizetype room = std::max<qsizetype>(prefix + count, sizeof m_langPad);
    char* start = bodySpace(room);
    if (prefix <= qsizetype(sizeof m_langPad))
        std::memcpy(start, m_langPad, sizeof m_langPad);
    else
        std::memcpy(start, m_langPrefix.constData(), size_t(prefix));
    return start + prefix;
}

// A value as RTF text in the report's language, then the codes that stood inside its command.
void TRepRTF::outText(QStringView value, const QString& sout)
{
    // The space asked for is the largest the text could need. WriteRtfText returns where it
    // stopped, and endText keeps the bytes up to there.
    endText(WriteRtfText(textSpace(MaxRtfTextSize(value.size())), value));
    outRaw(sout);
}

// The table is indexed by the record's stream offset, so finding a step costs one access. Offsets
// in between stay at Kind::None, which sends runPhase to read the record.
void TRepRTF::keepStep(qint64 offset, Step::Kind kind, void* entry, qint64 end, std::int32_t pnt, int value)
{
    if (size_t(offset) >= m_steps.size())
        m_steps.resize(size_t(offset) + 1);
    m_steps[size_t(offset)] = Step{entry, end, pnt, value, kind};
}

void TRepRTF::runScanStep(int block)
{
    m_scs->SetCurrentScan(block);
    // Stops at the end instead of stepping beyond it. A bookmark position thus goes no further
    // than the list's size.
    if (m_scs->NotDataSetEof())
        m_scs->GoNext();
    // Cleared so that another repetition needs the condition record behind this step to hold; the
    // result for the previous record must not carry over.
    if (m_scs->CurrentScanInfo()->m_isWhile)
        m_manageResult = false;
}

// Runs the records until the end mark. A record met for the first time is read, carried out and,
// for most kinds, kept as a step; later repetitions take the step and skip the reading. Stream
// position and m_pnt have to end up just as reading would have left them, since the next text
// record is measured from m_pnt.
void TRepRTF::runPhase()
{
    TRepCommandStream& cm = CommandStream();
    for (;;) {
        const qint64 offset = cm.Position();
        // a record met before is taken again from what was kept of it, without reading it
        if (size_t(offset) < m_steps.size()) {
            const Step& s = m_steps[size_t(offset)];
            if (s.kind == Step::Kind::Text) {
                // the same bytes when it is met from the same template position
                const auto* t = static_cast<const CachedText*>(s.entry);
                // From a different template position the kept range would be wrong; control then
                // falls through to the reading below.
                if (t->pntBefore == m_pnt) {
                    if (t->length > 0)
                        outTemplateBytes(t->from, t->length);
                    cm.Seek(s.end);
                    m_pnt = s.pnt;
                    continue;
                }
            } else if (s.kind == Step::Kind::Expression) {
                runExpression(*static_cast<CachedExpression*>(s.entry));
                continue;
            } else if (s.kind != Step::Kind::None) {
                // the others past their record, at its template position
                cm.Seek(s.end);
                m_pnt = s.pnt;
                switch (s.kind) {
                case Step::Kind::Item: runItem(*static_cast<CachedItem*>(s.entry)); break;
                case Step::Kind::If: runIf(*static_cast<const TRepBlockRecord*>(s.entry)); break;
                case Step::Kind::EndIf: runEndIf(*static_cast<const TRepBlockRecord*>(s.entry)); break;
                case Step::Kind::ScanEntry: runScanEntry(*static_cast<const TRepBlockRecord*>(s.entry)); break;
                case Step::Kind::ScanEnd: runScanEnd(*static_cast<const TRepBlockRecord*>(s.entry)); break;
                case Step::Kind::TableMark: SetInTable(s.value != 0); break;
                case Step::Kind::ScanStep: runScanStep(s.value); break;
                default: break;
                }
                continue;
            }
        }
        // an expression read while a block was skipped
        if (CachedExpression* e = m_expressions.find(offset)) {
            runExpression(*e);
            keepStep(offset, Step::Kind::Expression, e, 0, 0);
            continue;
        }
        // Saved before the header is read, since reading moves the template position and the kept
        // text is tied to where it started.
        const std::int32_t pntBefore = m_pnt;
        const int kind = cm.ReadRecordHeader();
        // the block records' own template position, which taking them again restores
        auto keepBlock = [&](Step::Kind step, const TRepBlockRecord& b) {
            keepStep(offset, step, const_cast<TRepBlockRecord*>(&b), cm.Position(), m_pnt);
        };
        switch (kind) {
        case repkind::End:
            cm.ReadMark();
            flushBody();
            return;
        case repkind::Text:
        case repkind::Group: {
            cm.ReadMark();
            const std::int32_t from = std::max<std::int32_t>(cm.LastFpnt(), 1);
            // Template positions count from 1 and m_pnt lies one behind the text: from 11 to 21
            // gives 10 bytes, starting at index 10. The end is held within the template, and an
            // empty or backward range copies nothing.
            const qsizetype length = m_pnt > from ? std::min<qsizetype>(m_pnt, m_lent + 1) - from : 0;
            if (length > 0)
                outBytes(TemplateBytes().constData() + from - 1, length);
            std::unique_ptr<CachedText>& t = m_texts[offset];
            // Replaces an entry made from another template position; keepStep renews the pointer
            // in the same breath, so no step is left pointing at the old one.
            t = std::make_unique<CachedText>(CachedText{cm.Position(), pntBefore, m_pnt, from - 1, length});
            keepStep(offset, Step::Kind::Text, t.get(), t->next, t->pntAfter);
            break;
        }
        case repkind::TableStart:
        case repkind::TableEnd:
            cm.ReadMark();
            SetInTable(kind == repkind::TableStart);
            keepStep(offset, Step::Kind::TableMark, nullptr, cm.Position(), m_pnt, kind == repkind::TableStart ? 1 : 0);
            break;
        case repkind::FontTable:
        case repkind::ColorTable:
        case repkind::StyleSheet:
        case repkind::Info:
            cm.ReadMark();
            // The table's place is noted relative to the body written so far, so gathered text
            // must go out first. No step is kept for this record.
            flushBody();
            AddOutTabEntry(kind);
            break;
        case repkind::RtfCode:
            outRaw(cm.ReadRtfCode());
            break;
        case repkind::Expression:
            runExpression(offset);
            keepStep(offset, Step::Kind::Expression, m_expressions.find(offset), 0, 0);
            break;
        case repkind::Scan:
        case repkind::WhileScan:
            // Scan records are read anew each time, but blockAt stores them. runScanEnd finds them
            // there when the scan has no SCANENTRY and its own record is the entry.
            runScan(blockAt(offset, false));
            break;
        case repkind::ScanEntry: {
            const TRepBlockRecord& b = blockAt(offset, false);
            keepBlock(Step::Kind::ScanEntry, b);
            runScanEntry(b);
            break;
        }
        case repkind::ScanStep: {
            const int block = cm.ReadScanStep();
            keepStep(offset, Step::Kind::ScanStep, nullptr, cm.Position(), m_pnt, block);
            runScanStep(block);
            break;
        }
        case repkind::ScanFooter:
        case repkind::EndScan: {
            const TRepBlockRecord& b = blockAt(offset, false);
            keepBlock(Step::Kind::ScanEnd, b);
            runScanEnd(b);
            break;
        }
        case repkind::If: {
            const TRepBlockRecord& b = blockAt(offset, true);
            keepBlock(Step::Kind::If, b);
            runIf(b);
            break;
        }
        case repkind::EndIf: {
            const TRepBlockRecord& b = blockAt(offset, false);
            keepBlock(Step::Kind::EndIf, b);
            runEndIf(b);
            break;
        }
        default:
            if (repkind::IsItem(kind)) {
                runItem(kind, offset);
                // runItem has just created this entry, so it exists; its end positions are those
                // behind the record.
                const CachedItem* c = m_items.find(offset);
                keepStep(offset, Step::Kind::Item, const_cast<CachedItem*>(c), c->end, c->endPnt);
            } else {
                cm.SkipRecord();
            }
            break;
        }
    }
}

// Shared by the normal run and by skipBlock, which may meet an expression first. A known one moves
// the stream past its records; a new one is expected with its header already read and the stream
// at its contents.
TRepRTF::CachedExpression& TRepRTF::expressionAt(qint64 offset)
{
    TRepCommandStream& cm = CommandStream();
    std::unique_ptr<CachedExpression>& e = m_expressions[offset];
    if (e) {
        cm.Seek(e->end);
        m_pnt = e->endPnt;
        return *e;
    }
    e = std::make_unique<CachedExpression>();
    const TRepExpressionRecord header = cm.ReadExpression();
    // The program reads its own records from the stream, so the end positions below can be taken
    // only after it is built.
    e->program = std::make_unique<TRepExpressionProgram>(*this, cm, header);
    e->end = cm.Position();
    e->endPnt = m_pnt;
    return *e;
}

void TRepRTF::runExpression(qint64 offset)
{
    runExpression(expressionAt(offset));
}

void TRepRTF::runExpression(CachedExpression& e)
{
    // the records of the expression are passed over: what they hold is in its program
    CommandStream().Seek(e.end);
    m_pnt = e.endPnt;
    const TRepExpressionRecord& h = e.program->Header();
    // Functions work on the current block, so the expression's own block is made current before it
    // runs.
    m_scs->SetCurrentScan(h.block);
    const TRepArg result = e.program->Run();
    if (h.print)
        writeExpressionResult(*e.program, result);
    if (h.condition) {
        m_manageResult = e.program->ConditionResult();
        // Keeps the condition of a true while scan for recordEvent, which must ask it again after
        // passing over a withheld record. The kind test leaves out IF blocks, as they carry the
        // while flag too.
        if (TRepScanInfo* info = m_scs->Info(h.block); info && info->m_isWhile && info->m_kind == 0)
            info->m_condition = e.program.get();
    }
}

// Variables and fields go through writeValue, which adds the codes itself. A picture or a stream
// is written first and its codes after; stream bytes go into the body as they are. Results of
// other types leave just the codes.
void TRepRTF::writeExpressionResult(const TRepExpressionProgram& program, const TRepArg& result)
{
    const TRepExpressionRecord& h = program.Header();
    switch (program.ResultType()) {
    case udfrTRepReportVariable:
        if (result.kind == TRepArg::Variable) {
            writeValue(result.variable->AsString(), h.item.fmt, h.item.sout);
        } else if (result.kind == TRepArg::Field) {
            writeValue(result.dataSet->AsText(result.field), h.item.fmt, h.item.sout);
        } else {
            outRaw(h.item.sout);
        }
        break;
    case udfrTPicture:
        if (result.kind == TRepArg::Picture && result.bytes)
            writeStoredPicture(*result.bytes, h.item.fmt.precision, QStringLiteral("function ") + h.item.Field);
        outRaw(h.item.sout);
        break;
    case udfrTMemoryStream:
        if (result.bytes && !result.bytes->isEmpty())
            outBytes(result.bytes->constData(), result.bytes->size());
        outRaw(h.item.sout);
        break;
    default:
        outRaw(h.item.sout);
        break;
    }
}

void TRepRTF::runItem(int kind, qint64 offset)
{
    TRepCommandStream& cm = CommandStream();
    std::unique_ptr<CachedItem>& c = m_items[offset];
    // A known item is not read again; both positions are moved past it and the kept contents are
    // used.
    if (c) {
        cm.Seek(c->end);
        m_pnt = c->endPnt;
    } else {
        c = std::make_unique<CachedItem>();
        c->kind = kind;
        c->item = cm.ReadItem();
        c->end = cm.Position();
        c->endPnt = m_pnt;
    }
    runItem(*c);
}

void TRepRTF::runItem(CachedItem& cached)
{
    CachedItem* const c = &cached;
    // At the end of the dataset the quick ways do not apply, because the general path writes a
    // blank there.
    if (c->way != CachedItem::Way::General && !c->dataSet->Eof()) {
        // the ways of the general path below that most fields take, without its tests
        TRepDataSet* ds = c->dataSet;
        TRepTextBuffer buffer;
        QStringView view;
        switch (c->way) {
        case CachedItem::Way::Number:
            // An empty number leaves the switch and falls to the general path, where its text is
            // taken instead of a formatted zero.
            if (ds->IsNull(c->field))
                break;
            writeFieldNumber(*ds, c->field, c->item);
            return;
        case CachedItem::Way::Date:
            // writeShortDate writes nothing when it returns false, so the date's text can still be
            // written in full.
            if (!c->shortDate || !writeShortDate(*ds, c->field, c->item.sout))
                outText(dateOnly(ds->TextOf(c->field, buffer)), c->item.sout);
            return;
        default:
            view = ds->TextOf(c->field, buffer);
            // Blanks at the end of a field's text are dropped, as in the general path; both places
            // must agree, or the output would depend on the way taken.
            while (!view.isEmpty() && view.back() == QLatin1Char(' '))
                view.chop(1);
            outText(view, c->item.sout);
            return;
        }
    }
    const int kind = c->kind;
    const TRepRowContent& item = c->item;
    // What stands for a missing field or variable: its formatting codes alone, or the command as
    // it was in the template.
    auto missing = [&] { outRaw(HasOption(eoClearMissedFields) ? item.sout : item.stestf); };
    // Kinds 0 and 2 to 5 are the variable, number, text, boolean and date classes of the parser.
    // Other kinds go on to the dataset field below.
    switch (kind) {
    case 0:
        if (VarList().IndexOfName(item.Field) < 0)
            missing();
        else
            writeValue(VarByName(item.Field).AsString(), item.fmt, item.sout);
        return;
    case 2: {
        // A temporary variable turns the literal into a number and back, so it reads like the
        // value of a number variable. It is local to this case.
        TRepReportVariable number(this);
        number.SetLocal(true);
        number.SetAsString(item.Field);
        number.SetDataType(ekdtNumber);
        writeValue(number.AsString(), item.fmt, item.sout);
        return;
    }
    case 3:
        writeValue(item.Field, item.fmt, item.sout);
        return;
    case 4: {
        TRepFieldFormat format = item.fmt;
        // A boolean literal without a format gets the boolean rule, so that it appears as the
        // report's own true or false text.
        if (format.fmtnumber == 0)
            format.fmtnumber = 10;
        writeValue(item.Field, format, item.sout);
        return;
    }
    case 5:
        writeValue(rep::DateLiteralToText(item.Field), item.fmt, item.sout);
        return;
    default:
        break;
    }
    if (!c->resolved) {
        c->resolved = true;
        if (rep::ResolveField(*this, item, c->dataSet, c->field)) {
            const TRepFieldType t = c->dataSet->FieldType(c->field);
            c->type = t;
            c->numericFormat = rep::IsNumericFormat(item.fmt.fmtnumber);
            c->formattedNumber = c->numericFormat
                                 && (t == TRepFieldType::Float || t == TRepFieldType::Currency || t == TRepFieldType::Smallint
                                     || t == TRepFieldType::Integer || t == TRepFieldType::Word
                                     || t == TRepFieldType::AutoInc || t == TRepFieldType::Largeint);
            const int fmt = item.fmt.fmtnumber;
            const bool date = t == TRepFieldType::Date || t == TRepFieldType::DateTime || t == TRepFieldType::Time;
            // Pictures and booleans have their own handling below and stay on the general way,
            // whatever their format.
            if (fmt != 5 && t != TRepFieldType::Graphic && t != TRepFieldType::Boolean) {
                if (c->formattedNumber)
                    c->way = CachedItem::Way::Number;
                else if (date && fmt != 9 && fmt != 6 && fmt != 11 && fmt >= 0 && fmt <= 11) {
                    // Dates go this way even with a number format, which has no effect on them;
                    // formats 6, 9 and 11 are left out because they write something other than the
                    // date's plain text.
                    c->way = CachedItem::Way::Date;
                    c->shortDate = t == TRepFieldType::Date && c->dataSet->DateTextIsShortDate(c->field);
                }
                else if (fmt == 0 && !date)
                    c->way = CachedItem::Way::Text;
            }
        }
    }
    if (!c->dataSet) {
        missing();
        return;
    }
    TRepDataSet* ds = c->dataSet;
    const int field = c->field;
    // Past the last record, or in an empty dataset, a field leaves one blank and its codes, so
    // that the formatting of the surrounding text carries on.
    if (ds->Eof()) {
        outRaw(QStringLiteral(" ") + item.sout);
        return;
    }
    const int fmt = item.fmt.fmtnumber;
    const TRepFieldType type = c->type;
    // Format 5 treats a field of another type as picture data too. Its precision holds the index
    // passed to OnImageFormat; a graphic field without the format passes 0.
    if (fmt == 5 || type == TRepFieldType::Graphic) {
        writeStoredPicture(ds->AsBlob(field), fmt == 5 ? item.fmt.precision : 0,
                           QStringLiteral("field ") + ds->FieldName(field));
        outRaw(item.sout);
        return;
    }
    if (fmt == 6) {
        writeHyperlink(ds->AsText(field), item.sout);
        return;
    }
    if (fmt == 11) {
        writeRtfPiece(ds->AsText(field), item.sout);
        return;
    }
    if (fmt > 11 || fmt < 0)
        throw EIllegalFunctionUse(QStringLiteral("Unknown format function ") + rep::FormatFunctionName(fmt));
    // the field's text, viewed where the dataset holds it or made in a buffer on the stack
    TRepTextBuffer buffer;
    QStringView view;
    QString text;
    if (type == TRepFieldType::Boolean) {
        view = ds->AsBoolean(field) ? TrueValue() : FalseValue();
    } else if (type == TRepFieldType::Date || type == TRepFieldType::DateTime || type == TRepFieldType::Time) {
        if (fmt == 9) {
            text = rep::FormatDateTime(dateTimeFormatText(item.fmt), ds->AsDateTime(field));
            view = text;
        } else {
            view = dateOnly(ds->TextOf(field, buffer));
        }
    } else {
        // Tried before the text is made. An empty number goes on as text, which numberRules hands
        // back unchanged when it is blank.
        if (c->formattedNumber && !ds->IsNull(field)) {
            writeFieldNumber(*ds, field, item);
            return;
        }
        view = ds->TextOf(field, buffer);
        while (!view.isEmpty() && view.back() == QLatin1Char(' '))
            view.chop(1);
        // A field that is no number type, such as text, is read as a number first; if it is none,
        // it is written as it stands.
        if (c->numericFormat) {
            text = numberRules(view.toString(), item.fmt);
            view = text;
        } else if (fmt == 9) {
            text = rep::FormatDateTime(dateTimeFormatText(item.fmt), rep::TextToDateTime(view.toString()));
            view = text;
        } else if (fmt == 10) {
            text = booleanRule(view.toString());
            view = text;
        }
    }
    outText(view, item.sout);
}

// A number field in a numeric format: the value its text reads back as, without making the text.
void TRepRTF::writeFieldNumber(const TRepDataSet& ds, int field, const TRepRowContent& item)
{
    // Three ways, quickest first: a double written directly as bytes, a double through a text
    // buffer, and an extended value through formatNumber for fields that give no double.
    double d = 0;
    const bool isDouble = ds.AsDouble(field, d);
    if (isDouble && writeShortNumber(d, item.fmt, item.sout))
        return;
    NumberText number;
    if (isDouble)
        outText(formatDouble(d, item.fmt, number), item.sout);
    else
        outText(formatNumber(ds.AsFloat(field), item.fmt, number, true), item.sout);
}

// The characters numbers in numeric formats and dates in the short date format are made of, as
// the RTF bytes they are written as: made for the process's formats and the report's own
// separators, and made again when one of them changes.
struct TRepRTF::ValuePieces {
    // a character's bytes, in a block copied whole
    struct Piece {
        char bytes[16] = {};
        int size = 0;
        Piece() = default;
        explicit Piece(QChar c)
        {
            static_assert(MaxRtfTextSize(1) <= qsizetype(sizeof bytes));
            size = int(WriteRtfText(bytes, QStringView(&c, 1)) - bytes);
        }
    };
    // numbers
    QChar decimalSeparator, thousandSeparator, rSeparator, rTerminator;
    // Compared by address and length, which costs less than comparing characters. Holding a copy
    // keeps the address from being reused by another string; an equal text at a new address merely
    // causes a rebuild.
    QString currency;   // held, so that its characters stay where they are while they are compared
    Piece decimal, thousand, rSeparatorBytes, rTerminatorBytes;
    QByteArray currencyBytes;
    // Whether a number written piece by piece is what its text gives: no separator or currency
    // character is a digit from 1 to 9 (a number is zero by its digits alone), the decimal
    // separator stands nowhere else (the report's own separators replace the first one), and the
    // currency neither begins nor ends with a blank or a control character (nothing is trimmed).
    bool plain = false;
    bool plainCurrency = false;
    // dates: the short date format when it is a year, a month and a day, and what stands between
    QString shortDate;
    QChar dateSeparator;
    bool yearMonthDay = false;
    Piece between[2];
};

inline const TRepRTF::ValuePieces& TRepRTF::numberPieces(const TRepFormatSettings& fs)
{
    // Checks just what numbers depend on. A miss rebuilds the dates' part as well, since both
    // share one object.
    const ValuePieces* p = m_valuePieces.get();
    if (p && p->decimalSeparator == fs.decimalSeparator && p->thousandSeparator == fs.thousandSeparator
        && p->rSeparator == DecimalRSeparator() && p->rTerminator == DecimalRTerminator()
        && p->currency.constData() == fs.currencyString.constData() && p->currency.size() == fs.currencyString.size())
        [[likely]] return *p;
    return makeValuePieces(fs);
}

inline const TRepRTF::ValuePieces& TRepRTF::datePieces(const TRepFormatSettings& fs)
{
    const ValuePieces* p = m_valuePieces.get();
    if (p && p->dateSeparator == fs.dateSeparator && p->shortDate.constData() == fs.shortDateFormat.constData()
        && p->shortDate.size() == fs.shortDateFormat.size())
        [[likely]] return *p;
    return makeValuePieces(fs);
}

const TRepRTF::ValuePieces& TRepRTF::makeValuePieces(const TRepFormatSettings& fs)
{
    auto pieces = std::make_unique<ValuePieces>();
    pieces->decimalSeparator = fs.decimalSeparator;
    pieces->thousandSeparator = fs.thousandSeparator;
    pieces->rSeparator = DecimalRSeparator();
    pieces->rTerminator = DecimalRTerminator();
    pieces->currency = fs.currencyString;
    pieces->decimal = ValuePieces::Piece(fs.decimalSeparator);
    pieces->thousand = ValuePieces::Piece(fs.thousandSeparator);
    pieces->rSeparatorBytes = ValuePieces::Piece(DecimalRSeparator());
    pieces->rTerminatorBytes = ValuePieces::Piece(DecimalRTerminator());
    AppendRtfText(pieces->currencyBytes, fs.currencyString);
    // Zero is not among them, because finishNumber judges a number to be zero by the absence of
    // the digits 1 to 9.
    auto nonZeroDigit = [](QChar c) { return c.unicode() >= '1' && c.unicode() <= '9'; };
    const QChar decimal = fs.decimalSeparator;
    pieces->plain = !nonZeroDigit(decimal) && !nonZeroDigit(fs.thousandSeparator) && decimal != QLatin1Char('0')
                    && decimal != QLatin1Char('-') && decimal != fs.thousandSeparator;
    const QString& cur = fs.currencyString;
    pieces->plainCurrency = !cur.isEmpty() && cur.front().unicode() > 32 && cur.back().unicode() > 32
                            && std::none_of(cur.begin(), cur.end(), nonZeroDigit);
    pieces->shortDate = fs.shortDateFormat;
    pieces->dateSeparator = fs.dateSeparator;
    QChar first, second;
    // Only when the format has the year, month and day form are the characters between filled in;
    // writeShortDate must therefore test yearMonthDay before using them.
    pieces->yearMonthDay = rep::YearMonthDayForm(fs.shortDateFormat, first, second);
    if (pieces->yearMonthDay) {
        pieces->between[0] = ValuePieces::Piece(first);
        pieces->between[1] = ValuePieces::Piece(second);
    }
    // The old object is freed here, so a reference got earlier from numberPieces or datePieces is
    // no longer valid. The writers fetch theirs afresh for each value.
    m_valuePieces = std::move(pieces);
    return *m_valuePieces;
}

// A double taken as its text reads back, in the format's fixed, number or currency form, written
// as RTF bytes straight from its digits when its text has no more decimals than the format shows
// (amounts, as a rule); false, with nothing written, where the general way must write it.
bool TRepRTF::writeShortNumber(double value, const TRepFieldFormat& format, const QString& sout)
{
    // The exponent form is left to the general way.
    const int fmt = format.fmtnumber;
    if (fmt == 1)
        return false;
    // below 10 to the power of the precision (at most 15): neither the exponent form nor fewer
    // decimals apply
    const int significant = std::min(std::clamp(format.precision, 1, 18), 15);
    const int decimals = std::clamp(format.decimals, 0, 18);
    std::uint64_t units = 0;
    // The units are the value without its decimal point: 1234.5 with 2 decimals gives 123450. They
    // must stay below 10 to the significant digits, so at most 15 digits have to be laid out.
    if (decimals > significant || !rep::ShortDecimalUnits(value, decimals, rep::kPow10u[significant], units))
        return false;
    const FloatFormat kind = floatFormatOf(fmt);
    const TRepFormatSettings& fs = RepFormat();
    const ValuePieces& pieces = numberPieces(fs);
    if (!pieces.plain || (kind == FloatFormat::Currency && !pieces.plainCurrency))
        return false;
    // Short runs are copied as blocks of fixed size, of which only their length counts: the room
    // asked for covers the blocks' overhang.
    const qsizetype currencySize = pieces.currencyBytes.size();
    // From here on the method must finish with endText, as the language prefix has been placed.
    // The tests that may return false therefore all come before this line.
    char* w = textSpace(2 * currencySize + 256);
    const bool zero = units == 0;
    // A suppressed zero counts as written: the prefix and the codes go out without a digit, just
    // as finishNumber's empty view does in the general way.
    if (zero && HasOption(eoNumericFormatClearZero)) {
        endText(w);
        outRaw(sout);
        return true;
    }
    // the digits, at least one before the decimals, two at a time
    char digits[64];
    // The digits end in the middle of the array, so that copies of up to 32 bytes from any digit
    // on stay inside it.
    char* const end = digits + 32;
    char* d = end;
    std::uint64_t n = units;
    // 123450 is taken as 50, then 34, then 12 from the pair table, written from right to left,
    // which halves the divisions.
    while (n >= 100) {
        const std::uint64_t q = n / 100;
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * (n - 100 * q), 2);
        n = q;
    }
    if (n >= 10) {
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * n, 2);
    } else {
        *--d = char('0' + n);
    }
    // Makes sure of one whole digit: 5 units with 2 decimals become "005", that is 0 and 05.
    while (end - d <= decimals)
        *--d = '0';
    const qsizetype intLength = (end - d) - decimals;
    // Copies 16 bytes whatever the count and moves on by the count; what lies beyond is
    // overwritten by the next piece or cut off by endText. The count must not exceed 16.
    auto put16 = [&w](const char* bytes, qsizetype count) {
        std::memcpy(w, bytes, 16);
        w += count;
    };
    auto putPiece = [&put16](const ValuePieces::Piece& piece) { put16(piece.bytes, piece.size); };
    auto putCurrency = [&] {
        std::memcpy(w, pieces.currencyBytes.constData(), size_t(currencySize));
        w += currencySize;
    };
    const bool currency = kind == FloatFormat::Currency;
    const bool curBefore = currency && (fs.currencyFormat == 0 || fs.currencyFormat == 2);
    const bool curBlank = currency && fs.currencyFormat != 0 && fs.currencyFormat != 1;
    // The sign comes before a leading currency symbol, and a value that rounds to zero gets none,
    // in step with layoutDigits.
    if (value < 0 && !zero)
        *w++ = '-';
    if (curBefore) {
        putCurrency();
        if (curBlank)
            *w++ = ' ';
    }
    // the whole part (at most 15 digits), in groups of three after the first in the number forms
    if (kind == FloatFormat::Fixed || pieces.thousandSeparator.isNull() || intLength <= 3) {
        put16(d, intLength);
    } else {
        // 1234567 starts with 7 - 3 * 2 = 1 digit; the loop then adds a separator and three digits
        // for each further group.
        qsizetype group = intLength - 3 * ((intLength - 1) / 3);
        put16(d, group);
        for (; group < intLength; group += 3) {
            putPiece(pieces.thousand);
            std::memcpy(w, d + group, 4);
            w += 3;
        }
    }
    const bool r = fmt == 7 || fmt == 8;
    // With formats 7 and 8, 12.00 is written as 12 and the terminator, without separator or
    // decimals, while 12.50 keeps its decimals behind the report's separator. finishNumber applies
    // the same rule to text.
    if (r && (decimals == 0 || units % rep::kPow10u[decimals] == 0)) {
        // the report's terminator where the decimals are all zeros
        putPiece(pieces.rTerminatorBytes);
    } else if (decimals > 0) {
        putPiece(r ? pieces.rSeparatorBytes : pieces.decimal);
        std::memcpy(w, d + intLength, 16);
        std::memcpy(w + 16, d + intLength + 16, 16);
        w += decimals;
    }
    if (currency && !curBefore) {
        if (curBlank)
            *w++ = ' ';
        putCurrency();
    }
    endText(w);
    outRaw(sout);
    return true;
}

// A date field whose text is the short date of its day number, written from that day when the
// short date is a year, a month and a day (where no blank can cut it); false, with nothing
// written, where its text must be made.
bool TRepRTF::writeShortDate(const TRepDataSet& ds, int field, const QString& sout)
{
    const ValuePieces& pieces = datePieces(RepFormat());
    if (!pieces.yearMonthDay)
        return false;
    char* w;
    // An empty field writes no characters, but still the prefix and the codes, as an empty text
    // would.
    if (ds.IsNull(field)) {
        w = textSpace(0);
    } else {
        int y, m, d;
        rep::DecodeDate(ds.AsDateTime(field), y, m, d);
        // The pair table covers 00 to 99, so a year needs to fit into four digits. The test comes
        // before textSpace, so that nothing has been placed when the method gives up.
        if (y < 0 || y > 9999)
            return false;
        // digits in pairs, and the characters between as blocks of which only their length counts
        w = textSpace(64);
        auto pair = [&w](int v) {
            std::memcpy(w, kDigitPairs + 2 * v, 2);
            w += 2;
        };
        auto between = [&w](const ValuePieces::Piece& piece) {
            std::memcpy(w, piece.bytes, sizeof piece.bytes);
            w += piece.size;
        };
        // The year goes out as two pairs, 2024 as 20 and 24; months and days below ten get their
        // leading zero from the table.
        pair(y / 100);
        pair(y % 100);
        between(pieces.between[0]);
        pair(m);
        between(pieces.between[1]);
        pair(d);
    }
    endText(w);
    outRaw(sout);
    return true;
}

// A date field's text without its time: cut at a blank that stands after the eighth character.
QStringView TRepRTF::dateOnly(QStringView text)
{
    const QChar* const begin = text.data();
    const QChar* const blank = std::find(begin, begin + text.size(), QLatin1Char(' '));
    // "2024-03-05 10:15" has its first blank at 10 and is cut there. "5 Mar 2024" has it at 1 and
    // stays whole, because only the first blank is looked at.
    if (blank != begin + text.size() && blank - begin >= 8)
        text.truncate(blank - begin);
    return text;
}

QString TRepRTF::dateTimeFormatText(const TRepFieldFormat& format)
{
    // For a date format, precision holds an index into the stream's string table, where compiling
    // has put the text. A negative index means that no text was given, which leads to the format
    // "c".
    const QString spec = rep::Trim(format.precision >= 0 ? CommandStream().CommandString(format.precision) : QString());
    if (spec.isEmpty())
        return QStringLiteral("c");
    if (IsQuotedText(spec))
        return spec.mid(1, spec.size() - 2);
    // A text without quotes names a report variable, whose present value is the format; it may
    // thus change during the run.
    return VarByName(spec).AsString();
}

QString TRepRTF::booleanRule(const QString& text) const
{
    // A text that is neither the report's true text nor TRUE in some case gives the false text, an
    // empty one included.
    return text == TrueValue() || text.toUpper() == QLatin1String("TRUE") ? TrueValue() : FalseValue();
}

// Text that is blank or no number comes back unchanged, with its outer blanks. Otherwise a first
// point is turned into the current decimal separator before the text is read, so 12.5 is also
// understood where the separator is a comma.
QString TRepRTF::numberRules(const QString& text, const TRepFieldFormat& format) const
{
    QString s = rep::Trim(text);
    if (s.isEmpty())
        return text;
    const QChar separator = RepFormat().decimalSeparator;
    if (separator != QLatin1Char('.')) {
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            s[dot] = separator;
    }
    long double value = 0;
    if (!rep::TryTextToFloat(s, separator, value))
        return text;
    return formatNumber(value, format);
}

QString TRepRTF::formatNumber(long double value, const TRepFieldFormat& format) const
{
    NumberText out;
    // The result is a view into the local buffer, so it must be copied into a string before the
    // method returns.
    return formatNumber(value, format, out).toString();
}

// The number in the format's form, in the caller's buffer (no text is allocated). With normalize,
// the value is first taken as its text reads back (NormalizeFloat).
QStringView TRepRTF::formatNumber(long double value, const TRepFieldFormat& format, NumberText& out, bool normalize) const
{
    const FloatFormat kind = floatFormatOf(format.fmtnumber);
    if (!out.isEmpty())
        out.clear();
    if (normalize) {
        const double d = static_cast<double>(value);
        // The quick way works on a double, so an extended value takes it just when the conversion
        // loses nothing. Otherwise it is normalised and laid out by floatToStrF.
        if (static_cast<long double>(d) != value || !quickFloatToStrF(d, kind, format.precision, format.decimals, out))
            floatToStrF(rep::NormalizeFloat(value), kind, format.precision, format.decimals, out);
    } else {
        floatToStrF(value, kind, format.precision, format.decimals, out);
    }
    return finishNumber(format, out);
}

// A double taken as its text reads back, in the format's form.
QStringView TRepRTF::formatDouble(double value, const TRepFieldFormat& format, NumberText& out) const
{
    const FloatFormat kind = floatFormatOf(format.fmtnumber);
    if (!out.isEmpty())
        out.clear();
    // Both ways append to the same buffer. This works because the quick one adds nothing unless it
    // succeeds.
    if (!quickFloatToStrF(value, kind, format.precision, format.decimals, out))
        floatToStrF(rep::NormalizeFloat(value), kind, format.precision, format.decimals, out);
    return finishNumber(format, out);
}

// The last step for numbers made as text: trims blanks, suppresses zero if the option asks for it,
// and puts in the report's separator or terminator for formats 7 and 8. The view returned points
// into out and lives as long as that buffer.
QStringView TRepRTF::finishNumber(const TRepFieldFormat& format, NumberText& out) const
{
    // without blanks around it
    qsizetype from = 0, to = out.size();
    while (from < to && out[from].unicode() <= 32)
        ++from;
    while (to > from && out[to - 1].unicode() <= 32)
        --to;
    if (from > 0)
        out.remove(0, from);
    if (to - from < out.size())
        out.resize(to - from);
    const bool zero = std::none_of(out.begin(), out.end(), [](QChar c) { return c.unicode() >= '1' && c.unicode() <= '9'; });
    if (zero && HasOption(eoNumericFormatClearZero))
        return {};
    if (format.fmtnumber == 7 || format.fmtnumber == 8) {
        const QChar separator = RepFormat().decimalSeparator;
        const qsizetype at = std::find(out.begin(), out.end(), separator) - out.begin();
        // Without a decimal separator the number is whole, so the terminator is simply added at
        // its end.
        if (at == out.size()) {
            out.append(DecimalRTerminator());
        } else {
            qint64 decimals = -1;
            // "12.00" is cut to 12 and gets the terminator; in "12.50" the decimals read as 50, so
            // only the separator is exchanged. Decimals that do not read as an integer also keep
            // their place.
            if (rep::TryTextToInt64(QStringView(out.constData(), out.size()).mid(at + 1), decimals) && decimals == 0) {
                out.resize(at);
                out.append(DecimalRTerminator());
            } else {
                out[at] = DecimalRSeparator();
            }
        }
    }
    return QStringView(out.constData(), out.size());
}

// Applies a format to a value that exists as text, such as a variable or a literal; fields have
// their own way in runItem. Pictures, hyperlinks and RTF pieces write their codes themselves and
// return, while the rest go through outText.
void TRepRTF::writeValue(const QString& text, const TRepFieldFormat& format, const QString& sout)
{
    QString value = text;
    switch (format.fmtnumber) {
    case 0:
        break;
    case 1: case 2: case 3: case 4: case 7: case 8:
        value = numberRules(text, format);
        break;
    case 5:
        writePictureFile(text, format.precision, sout);
        return;
    case 6:
        writeHyperlink(text, sout);
        return;
    case 9:
        value = rep::FormatDateTime(dateTimeFormatText(format), rep::TextToDateTime(text));
        break;
    case 10:
        value = booleanRule(text);
        break;
    case 11:
        writeRtfPiece(text, sout);
        return;
    default:
        throw EIllegalFunctionUse(QStringLiteral("Unknown format function ") + rep::FormatFunctionName(format.fmtnumber));
    }
    outText(value, sout);
}

// --- pictures, hyperlinks and inserted RTF pieces

bool TRepRTF::writePicture(const QByteArray& data, int formatIndex)
{
    rep::TRepPictureData picture;
    // Tested before anything is written, so on false the caller may still write a note or raise an
    // error in the picture's place.
    if (!rep::PreparePicture(data, picture))
        return false;
    TRepImageFormat format(picture.width, picture.height);
    if (OnImageFormat)
        OnImageFormat(formatIndex, format);
    // OnImageFormat may have set an index beyond the colour table, so it is brought back to 0
    // before it is used to read the table.
    if (format.Border().ColorIndex > ColorCount() - 1)
        format.ResetBorderColor();
    const TRepColor& c = ColorTable()[format.Border().ColorIndex];
    // The document numbers its colours in its own table, so the border's index is exchanged for
    // the number UseColor returns for that colour.
    const int colorNumber = RTFColor().UseColor(
        QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.r()).arg(c.g()).arg(c.b()));
    const QByteArray group = rep::PictureGroup(picture, format, colorNumber, HasOption(eoGraphicsBinary));
    outBytes(group.constData(), group.size());
    return true;
}

// A picture file that cannot be read leaves a note in the document and the run goes on.
void TRepRTF::writePictureFile(const QString& fileName, int formatIndex, const QString& sout)
{
    QFile file(fileName);
    // The tests run from left to right: an empty name is not opened and an unopened file is not
    // read. All three failures lead to the same note.
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly) || !writePicture(file.readAll(), formatIndex))
        outRaw(txt2rtf(QStringLiteral("#Can't load file ") + fileName));
    outRaw(sout);
}

// A picture held in a field or returned by a function: nothing when empty, an error when the data
// are no picture.
void TRepRTF::writeStoredPicture(const QByteArray& data, int formatIndex, const QString& source)
{
    if (!data.isEmpty() && !writePicture(data, formatIndex))
        throw EIOError(QStringLiteral("Can't load picture from ") + source);
}

void TRepRTF::writeHyperlink(const QString& text, const QString& sout)
{
    const QByteArray field = rep::HyperlinkField(text, Lang());
    outBytes(field.constData(), field.size());
    outRaw(sout);
}

void TRepRTF::writeRtfPiece(const QString& text, const QString& sout)
{
    // the piece in the document's code page; other characters as RTF escapes
    QByteArray piece;
    piece.reserve(text.size());
    // Characters below 128 pass unchanged, as they carry the piece's own RTF codes. The code page
    // comes next, and a character outside it takes the Unicode escape.
    for (const QChar c : text) {
        uchar byte = 0;
        if (c.unicode() < 128) {
            piece += char(c.unicode());
        } else if (AnsiByte(c, byte)) {
            piece += "\\'" + QByteArray::number(byte, 16);
        } else {
            // The escape takes a signed 16-bit number, so U+FB01, 64257, is written as -1279. The
            // question mark is for readers that do not know the escape.
            piece += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
        }
    }
    const QByteArray out =
        rep::InsertRtfPiece(piece, InTable(), HasOption(eoKeepFrtfPar), RTFFont(), RTFColor(), RTFStyle());
    outBytes(out.constData(), out.size());
    outRaw(sout);
}

// A block record once read, by its offset; the stream is left after it.
const TRepBlockRecord& TRepRTF::blockAt(qint64 offset, bool isIf)
{
    // The header of a new record must have been read before. isIf has to match the record's kind,
    // as an IF record is read by another method and carries the condition it skips on.
    TRepCommandStream& cm = CommandStream();
    std::unique_ptr<CachedBlock>& b = m_blocks[offset];
    if (b) {
        cm.Seek(b->end);
        return b->record;
    }
    b = std::make_unique<CachedBlock>();
    b->record = isIf ? cm.ReadIf() : cm.ReadBlock();
    b->end = cm.Position();
    return b->record;
}

void TRepRTF::runScanEntry(const TRepBlockRecord& b)
{
    // Reached once per run of the scan. For later repetitions runScanEnd writes this record's
    // paragraph codes itself and goes on behind it.
    m_scs->SetCurrentScan(b.block);
    outRaw(b.commandCodes);
    outRaw(b.paragraphCodes);
}

// Starts a scan: first pass, brace balance, the events, the first record. The balance is needed
// for a skip as well as for a repetition, so it is worked out before either can happen.
void TRepRTF::runScan(const TRepBlockRecord& b)
{
    TRepScanInfo& info = *m_scs->Info(b.block);
    m_scs->SetCurrentScan(b.block);
    outRaw(b.commandCodes);
    info.m_firstPass = true;
    info.m_repetitions = 0;
    if (!info.m_balance)
        computeBalance(info, true);
    if (OnScanBefore)
        OnScanBefore(info);
    // "noeof" asks whether the dataset has any record, wherever an earlier scan left it
    m_scs->GoFirst();
    // Without "noeof" an empty dataset still gets the body once, with a blank for each of its
    // fields. With it the whole block is left out.
    if (info.m_noEof && !m_scs->NotEof(m_manageResult)) {
        skipBlock(info, true);
        return;
    }
    info.m_isCompleted = false;
    // Every record withheld: the block is written as for an empty dataset.
    if (OnScanRecord && !recordEvent(info)) {
        skipBlock(info, true);
        return;
    }
    outRaw(b.paragraphCodes);
}

// The record event for the record the scan stands on; a record it withholds is passed over and the
// event comes for the next. False when it withheld every record left. A scan with a condition
// asks it again for the next record, and ends where it no longer holds.
bool TRepRTF::recordEvent(TRepScanInfo& info)
{
    for (;;) {
        info.m_withheld = false;
        OnScanRecord(info);
        // The flag is taken and cleared in one step. Without a dataset there is no next record to
        // go to, so a withheld record is kept.
        if (!std::exchange(info.m_withheld, false) || !info.m_dataSet)
            return true;
        m_scs->SetCurrentScan(info.m_number);
        m_scs->GoNext();
        // The step has changed the record, so the stored condition has to be asked anew before
        // NotEof may use its result. Running it can change the current block, hence the reset
        // below.
        if (info.m_isWhile && info.m_condition && m_scs->NotDataSetEof()) {
            info.m_condition->Run();
            m_manageResult = info.m_condition->ConditionResult();
            m_scs->SetCurrentScan(info.m_number);
        }
        if (!m_scs->NotEof(m_manageResult))
            return false;
    }
}

// Run for SCANFOOTER and ENDSCAN. The step record before it has already moved the dataset, so this
// decides just whether to go back to the entry or to go on past the block.
void TRepRTF::runScanEnd(const TRepBlockRecord& b)
{
    TRepCommandStream& cm = CommandStream();
    TRepScanInfo& info = *m_scs->Info(b.block);
    m_scs->SetCurrentScan(b.block);
    // From now on the totals of this block add up instead of restarting.
    info.m_firstPass = false;
    outRaw(b.commandCodes);
    bool again = m_scs->NotEof(m_manageResult) && !info.m_isCompleted;
    // The event may pass over records or mark the scan as completed, so both tests are made again
    // after it.
    if (again && OnScanRecord)
        again = recordEvent(info) && m_scs->NotEof(m_manageResult) && !info.m_isCompleted;
    if (again) {
        // The limit counts for scans with a condition, which might hold for ever; a plain scan
        // ends with its dataset.
        if (info.m_isWhile && ++info.m_repetitions > m_maxWhileRepetitions)
            throw EIllegalScanUse(QStringLiteral("Scan ") + info.m_whileString + QStringLiteral(" repeated more than ")
                                  + QString::number(m_maxWhileRepetitions) + QStringLiteral(" times"));
        // One repetition may open more groups than it closes. A net of +2 writes "}}" before the
        // next one starts, and a negative net writes opening braces, so the group depth is the
        // same at each start.
        if (info.m_fullBalance != 0)
            outRaw(QString(std::abs(info.m_fullBalance), info.m_fullBalance < 0 ? QLatin1Char('{') : QLatin1Char('}')));
        // back after the scan's entry record (kept since the scan began)
        const TRepBlockRecord* entry = nullptr;
        if (const CachedBlock* kept = m_blocks.find(info.m_entryCmPosition)) {
            cm.Seek(kept->end);
            entry = &kept->record;
        } else {
            // Without a kept record the entry is read again from its offset, which leaves the
            // stream behind it as well.
            cm.Seek(info.m_entryCmPosition);
            cm.ReadRecordHeader();
            entry = &blockAt(info.m_entryCmPosition, false);
        }
        // Goes back together with the stream; otherwise the first text record of the repetition
        // would be measured from the end of the block.
        m_pnt = info.m_scanEntryPnt;
        outRaw(entry->paragraphCodes);
        if (info.m_newPage)
            outRaw(QStringLiteral("\\page "));
        return;
    }
    outRaw(b.paragraphCodes);
    info.m_firstPass = true;
    // With a footer this method is reached twice at the end of the data. The flag set at the
    // footer keeps ENDSCAN from repeating the block or raising OnScanEof a second time.
    if (!info.m_isCompleted) {
        if (OnScanEof)
            OnScanEof(info);
        info.m_isCompleted = true;
    }
}

void TRepRTF::runIf(const TRepBlockRecord& b)
{
    TRepScanInfo& info = *m_scs->Info(b.block);
    // Read before this block is made current, so that the IF inherits the first-pass state of the
    // block around it and totals inside it restart along with that block.
    const TRepScanInfo* before = m_scs->CurrentScanInfo();
    info.m_firstPass = before ? before->m_firstPass : true;
    m_scs->SetCurrentScan(b.block);
    outRaw(b.commandCodes);
    if (!info.m_balance)
        computeBalance(info, false);
    // Conditions nested in the branch overwrite m_manageResult. runEndIf brings this value back,
    // and an ELSE that follows depends on it.
    info.m_scanManageResult = m_manageResult;
    // An IF carries skipOn 0 and is skipped when the condition is false; an else branch carries a
    // non-zero value and is skipped when it is true.
    if (m_manageResult == (b.skipOn != 0)) {
        skipBlock(info, false);
        return;
    }
    outRaw(b.paragraphCodes);
    info.m_isCompleted = false;
}

void TRepRTF::runEndIf(const TRepBlockRecord& b)
{
    TRepScanInfo& info = *m_scs->Info(b.block);
    m_scs->SetCurrentScan(b.block);
    info.m_firstPass = false;
    outRaw(b.commandCodes);
    outRaw(b.paragraphCodes);
    info.m_isCompleted = true;
    // The else branch behind this record has no condition of its own and tests the result restored
    // here.
    m_manageResult = info.m_scanManageResult;
}

// Walks from a block's record to its end record without writing; a scan's expressions run only
// their declaring step. Then the braces the block would have balanced and the end's codes are written.
void TRepRTF::skipBlock(TRepScanInfo& info, bool scan)
{
    TRepCommandStream& cm = CommandStream();
    // Depth is counted for the kind of block being skipped. Blocks of the other kind inside are
    // marked but do not count, as nesting was checked while compiling.
    const int openKind = scan ? repkind::Scan : repkind::If;
    const int closeKind = scan ? repkind::EndScan : repkind::EndIf;
    bool plain = true;   // nothing inside is marked or declared: the next skip may jump
    // Passed blocks count as being on their first pass again, so their totals restart when they
    // are next run. A block with such marks, or with declarations in a scan, has to be walked each
    // time.
    auto mark = [this, &plain](int number) {
        plain = false;
        m_scs->SetCurrentScan(number);
        if (TRepScanInfo* passed = m_scs->Info(number))
            passed->m_firstPass = true;
    };
    int depth = 0;
    TRepBlockRecord end;
    // The end found by an earlier walk is reused, including the template position, which a jump in
    // the stream alone would leave behind.
    if (info.m_skipEnd >= 0) {
        // a block that holds nothing to mark: straight past its end record
        cm.Seek(info.m_skipEnd);
        m_pnt = info.m_skipEndPnt;
        finishSkip(info, info.m_skipEndRecord, scan);
        return;
    }
    for (;;) {
        const qint64 offset = cm.Position();
        const int kind = cm.ReadRecordHeader();
        if (kind == repkind::End)
            throw EIOError(QStringLiteral("Unexpected end of the command stream"));
        if (kind == closeKind) {
            end = cm.ReadBlock();
            // At depth 0 this is the block's own end record; it is not marked, as finishSkip deals
            // with it.
            if (depth-- == 0)
                break;
            mark(end.block);
        } else if (kind == openKind || (scan && kind == repkind::WhileScan)) {
            mark((kind == repkind::If ? cm.ReadIf() : cm.ReadBlock()).block);
            ++depth;
        } else if (kind == repkind::If) {
            mark(cm.ReadIf().block);
        } else if (kind == repkind::Scan || kind == repkind::WhileScan || kind == repkind::ScanEntry
                   || kind == repkind::ScanFooter || kind == repkind::EndScan || kind == repkind::EndIf) {
            mark(cm.ReadBlock().block);
        } else if (kind == repkind::ScanStep) {
            mark(cm.ReadScanStep());
        } else if (kind == repkind::Expression && scan) {
            // The declaring step runs even though the scan writes nothing, so that its variables
            // are known to expressions after the block. In a skipped IF, expressions are passed
            // over entirely.
            plain = false;
            CachedExpression& e = expressionAt(offset);
            m_scs->SetCurrentScan(e.program->Header().block);
            e.program->Declare();
        } else {
            cm.SkipRecord();
        }
    }
    if (plain) {
        info.m_skipEnd = cm.Position();
        info.m_skipEndPnt = m_pnt;
        info.m_skipEndRecord = end;
    }
    finishSkip(info, end, scan);
}

// After a skipped block: the braces it would have balanced and its end record's codes.
void TRepRTF::finishSkip(TRepScanInfo& info, const TRepBlockRecord& end, bool scan)
{
    // Marking inner blocks has moved the current block, and both the codes and the event belong to
    // the one skipped.
    m_scs->SetCurrentScan(info.m_number);
    outRaw(info.m_emptyBalance);
    outRaw(end.commandCodes);
    outRaw(end.paragraphCodes);
    if (scan && OnScanEof)
        OnScanEof(info);
    // Tells a later end record and the record event that this block is done. For an IF no event is
    // raised.
    info.m_isCompleted = true;
}

// The braces of a block: what must be written in place of the block when it is skipped, and the
// net braces one repetition of a scan writes. The stream comes back to where it was.
void TRepRTF::computeBalance(TRepScanInfo& info, bool scan)
{
    TRepCommandStream& cm = CommandStream();
    // Called in the middle of a run, so both positions are saved; reading the records ahead moves
    // m_pnt as well as the stream.
    const qint64 savedPos = cm.Position();
    const std::int32_t savedPnt = m_pnt;
    // the block's own record, read again for its paragraph codes
    cm.Seek(info.m_cmPosition);
    cm.ReadRecordHeader();
    const TRepBlockRecord own = scan ? cm.ReadBlock() : cm.ReadIf();
    QString braces;
    int ignored = 0, full = 0;
    // True while the walk is in the part that repeats. With a SCANENTRY that part begins at the
    // entry; without one it begins right after the scan's own record.
    bool inBody = scan && !info.m_isEntry;
    auto count = [&](const QString& text, bool forFull) {
        int net = 0;
        countedBraces(text, braces, net);
        if (forFull)
            full += net;
    };
    // Just the paragraph codes are counted, because the block's command codes have already been
    // written before a skip is decided. The end record's codes are left out likewise, as
    // finishSkip writes them.
    count(own.paragraphCodes, inBody);
    int depth = 0;
    for (bool done = false; !done;) {
        const int kind = cm.ReadRecordHeader();
        // Contents of nested scans do not count towards the repetition, since those scans even out
        // their own repetitions.
        const bool body = inBody && depth == 0;
        switch (kind) {
        case repkind::End:
            cm.ReadMark();
            done = true;
            break;
        case repkind::Text: {
            cm.ReadMark();
            int net = 0;
            const std::int32_t from = std::max<std::int32_t>(cm.LastFpnt(), 1);
            countedBraces(TemplateBytes(), from - 1, std::min<qsizetype>(m_pnt - 1, TemplateBytes().size()), braces, net);
            if (body)
                full += net;
            break;
        }
        case repkind::RtfCode:
            count(cm.ReadRtfCode(), body);
            break;
        case repkind::Expression:
            count(cm.ReadExpression().item.sout, body);
            break;
        case repkind::If: {
            const TRepBlockRecord b = cm.ReadIf();
            count(b.commandCodes + b.paragraphCodes, body);
            if (!scan)
                ++depth;
            break;
        }
        case repkind::EndIf: {
            const TRepBlockRecord b = cm.ReadBlock();
            // The block's own ENDIF ends the walk when an IF is measured; within a scan, IF
            // records are counted but do not change the depth.
            if (!scan && depth == 0) {
                done = true;
                break;
            }
            count(b.commandCodes + b.paragraphCodes, body);
            if (!scan)
                --depth;
            break;
        }
        case repkind::Scan:
        case repkind::WhileScan: {
            const TRepBlockRecord b = cm.ReadBlock();
            countedBraces(b.commandCodes + b.paragraphCodes, braces, ignored);
            if (scan) {
                // Of a nested scan, the command codes at its start and the paragraph codes at its
                // end are counted for the outer repetition, as they are written once each time the
                // nested scan runs.
                if (depth == 0 && inBody)
                    count(b.commandCodes, true);
                ++depth;
            }
            break;
        }
        case repkind::EndScan: {
            const TRepBlockRecord b = cm.ReadBlock();
            if (scan && depth == 0) {
                // Without a footer the ENDSCAN command codes are written at the end of each
                // repetition, so they belong to its net. With a footer, the footer's command codes
                // take that place.
                if (!info.m_isFooter && inBody)
                    count(b.commandCodes, true);
                done = true;
                break;
            }
            countedBraces(b.commandCodes + b.paragraphCodes, braces, ignored);
            if (scan && --depth == 0 && inBody)
                count(b.paragraphCodes, true);
            break;
        }
        case repkind::ScanEntry:
        case repkind::ScanFooter: {
            const TRepBlockRecord b = cm.ReadBlock();
            if (scan && depth == 0 && b.block == info.m_number) {
                // one repetition runs from the entry's paragraph codes to the footer's command codes
                count(b.commandCodes, kind == repkind::ScanFooter && inBody);
                count(b.paragraphCodes, kind == repkind::ScanEntry);
                inBody = kind == repkind::ScanEntry;
            } else {
                count(b.commandCodes + b.paragraphCodes, body);
            }
            break;
        }
        default:
            if (repkind::IsItem(kind))
                count(cm.ReadItem().sout, body);
            else
                cm.SkipRecord();
            break;
        }
    }
    // The two results differ in extent: the reduced braces cover the whole block for a skip, the
    // net covers one repetition. Both depend on the template alone, so they are worked out once
    // per run.
    info.m_emptyBalance = reduceBraces(braces);
    info.m_fullBalance = full;
    info.m_balance = true;
    cm.Seek(savedPos);
    m_pnt = savedPnt;
}
