/*
 * Keeps report variables as name=value lines or as local values, and puts off making text until it
 * is read. A variable bound to a report finds its line through a cached index that holds while the
 * list's generation is unchanged; a local one keeps a typed value beside its text. Totals in a
 * line grow as whole-number decimals where that gives the same digits as floating point, and
 * AddDecimal refuses the rest. The cached forms and the text must agree, so writing text directly
 * drops the cached forms.
 */
#include "rtf/RepVariables.h"

#include "rtf/RepBaseReport.h"
#include "rtf/RepParser.h"

#include <array>
#include <cmath>

namespace rep {

namespace {

// The whole number nearest a value below 10^15 in magnitude (through a double: its error stays
// far below a half).
qint64 nearestWhole(long double scaled)
{
    const double d = static_cast<double>(scaled);
    // The cast cuts towards zero, so the half takes the value's sign: 12.5 becomes 13, and -2.6
    // becomes -3.1 and then -3.
    return static_cast<qint64>(d < 0 ? d - 0.5 : d + 0.5);
}

} // namespace

// The value's 15-digit text as a decimal: amounts (texts of up to four decimals) in units of 10^-4
// found with one multiplication, other values through NormalizedDecimal.
bool DecimalOfDouble(double value, TRepDecimal& decimal)
{
    if (value == 0) {
        decimal = TRepDecimal{};
        return true;
    }
    std::uint64_t units = 0;
    if (ShortDecimalUnits(value, 4, kPow10u[15], units)) {
        // The units come back unsigned and the sign is restored here: -12.5 becomes -125000 at
        // scale 4, trailing zeros kept.
        decimal = TRepDecimal{value < 0 ? -qint64(units) : qint64(units), 4};
        return true;
    }
    std::uint64_t digits = 0;
    int k = 0;
    if (!NormalizedDecimal(value, digits, k) || digits >= kPow10u[15])   // 10^15: no 15 digits
        return false;
    // Drops zeros behind the point only: 1250 at scale 3 becomes 125 at scale 2, while a whole
    // number at scale 0 keeps its zeros.
    while (k > 0 && digits % 10 == 0) {
        digits /= 10;
        --k;
    }
    decimal = TRepDecimal{value < 0 ? -qint64(digits) : qint64(digits), k};
    return true;
}

bool DecimalOfLongDouble(long double value, TRepDecimal& decimal)
{
    if (value == 0) {
        decimal = TRepDecimal{};
        return true;
    }
    const long double a = std::fabs(value);
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
    // well.
    if (!(a < 1e15L && a >= 1e-22L))
        return false;
    // The smallest scale that reproduces the value wins. For 0.25, scale 0 gives 0 and scale 1
    // gives 3 (0.3), neither of which matches; scale 2 gives 25, and 25 / 100 is the value.
    for (int scale = 0; scale < 23; ++scale) {
        const long double scaled = value * kPow10l[scale];
        // The scaled value only grows with the scale, so once it needs more than 15 digits no
        // later scale can fit.
        if (!(std::fabs(scaled) < 1e15L))
            return false;
        const qint64 units = nearestWhole(scaled);
        // This is the same division DecimalValue makes, so equality here means the decimal will
        // turn back into exactly this value.
        if (static_cast<long double>(units) / kPow10l[scale] == value) {
            decimal = TRepDecimal{units, scale};
            return true;
        }
    }
    return false;
}

long double DecimalValue(TRepDecimal decimal)
{
    // The units and a power of ten up to 10^22 are both exact in a long double, so the single
    // division rounds once and gives the nearest value.
    return static_cast<long double>(decimal.units) / kPow10l[decimal.scale];
}

// Repeats in one step what booleanText with its fallback writes and readBoolean then reads; the
// three must stay in agreement. With the texts "No" for true and "TRUE" for false, a false is
// written as "TRUE" and reads back as true.
bool BooleanReadsBackAs(const TRepBaseReport* owner, bool value)
{
    if (!owner)
        return value;   // "True" or "False", read back without an owner's texts
    const QString& trueText = owner->TrueValue();
    const QString& falseText = owner->FalseValue();
    const QStringView written = trueText == falseText ? QStringView(value ? u"True" : u"False")
                                                      : QStringView(value ? trueText : falseText);
    return written == trueText || written.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

} // namespace rep

TRepDataType TRepVarList::Tag(int index) const
{
    const Line& line = m_lines[size_t(index)];
    return line.tagged ? line.type : ekdtUnknown;
}

void TRepVarList::SetTag(int index, TRepDataType type)
{
    Line& line = m_lines[size_t(index)];
    line.tagged = true;
    line.type = type;
}

// Makes the floating-point forms that AddDecimal left pending. Both get the same value, because a
// decimal of at most 15 digits is its own text.
void TRepVarList::makeNumber(const Line& line)
{
    if (line.numberStale) {
        line.number = line.written = rep::DecimalValue(line.decimal);
        line.numberStale = false;
    }
}

// Brings a number line's text up to date before handing it out. The reference points into the line
// itself, so it must not be kept across a change to the list.
const QString& TRepVarList::lineText(const Line& line)
{
    if (line.textStale) {
        makeNumber(line);
        line.text = line.name + QLatin1Char('=') + rep::FloatToText(line.written);
        line.textStale = false;
    }
    return line.text;
}

void TRepVarList::SetStrings(int index, const QString& text)
{
    // The new text may carry another name, so every cached line index has to be looked up again.
    ++m_generation;
    Line& line = m_lines[size_t(index)];
    line.text = text;
    // A stale flag left set would let the next read overwrite the new text with the old number.
    // The type tag is kept; a caller who changes the type sets it afterwards.
    line.hasNumber = line.textStale = line.numberStale = false;
    line.decimalState = DecimalState::Unknown;
}

// Leaves the generation as it is, so cached indexes survive a running total. This holds only while
// the name passed is the one the line already answers to.
void TRepVarList::SetNumber(int index, const QString& name, long double value)
{
    Line& line = m_lines[size_t(index)];
    // Two forms are kept: number is what a reader gets, written is what the text will be made
    // from.
    line.number = rep::NormalizeFloat(value);
    line.written = value;
    line.numberStale = false;
    line.decimalState = DecimalState::Unknown;
    // Strings that already share their data are equal, so the usual repeated write needs no
    // assignment.
    if (!line.name.isSharedWith(name))
        line.name = name;
    line.hasNumber = line.textStale = true;
    line.tagged = true;
    line.type = ekdtNumber;
}

bool TRepVarList::CachedNumber(int index, long double& value) const
{
    const Line& line = m_lines[size_t(index)];
    if (!line.hasNumber)
        return false;
    makeNumber(line);
    value = line.number;
    return true;
}

namespace {

using Wide = __int128;

constexpr std::int64_t kDecimalLimit = 1000000000000000;   // 10^15: at most 15 digits
// Multipliers for the 64-bit path, indexed by the scale difference, 0 to 3.
constexpr qint64 kPow10i[4] = {1, 10, 100, 1000};

// Powers 10^0 to 10^22, one for each possible scale difference. Units below 10^15 times 10^22 stay
// below 10^37, so even a sum of two fits in 128 bits.
constexpr auto kWidePow10 = [] {
    std::array<Wide, 23> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

template <typename T>
T magnitude(T v)
{
    return v < 0 ? -v : v;
}

// The exact sum of two decimals, when it has at most 15 digits and is what the general way makes of
// them. The general way adds the two long doubles nearest the decimals and rounds that sum to 15
// digits. The sum of the long doubles lies within 2^-63 (|a| + |b|) of the exact sum, so its 15
// digits are the exact sum's while that is below 5e-17 of the exact sum: when |a| + |b| is at most
// 256 times the sum. Two numbers that nearly cancel go the general way.
template <typename T>
bool addAligned(T a, T b, int scale, rep::TRepDecimal& sum)
{
    T s = a + b;
    // Each division drops less than one, and the 2 makes up for both, so the test can only be too
    // strict. 100 and -99 give 0 + 0 + 2 > 1 and are refused; 300 and -200 give 1 + 0 + 2, well
    // below 100, and pass. An exact zero skips the test.
    if (s != 0 && magnitude(a) / 256 + magnitude(b) / 256 + 2 > magnitude(s))
        return false;
    // A sum too long by trailing zeros alone can still fit: 10^15 at scale 2 becomes 10^14 at
    // scale 1.
    while (magnitude(s) >= kDecimalLimit && scale > 0 && s % 10 == 0) {
        s /= 10;
        --scale;
    }
    if (magnitude(s) >= kDecimalLimit)
        return false;
    sum = rep::TRepDecimal{static_cast<qint64>(s), scale};
    return true;
}

bool addDecimals(rep::TRepDecimal x, rep::TRepDecimal y, rep::TRepDecimal& sum)
{
    // Both are brought to the finer scale: 1.5 (15 at scale 1) and 0.25 (25 at scale 2) become 150
    // + 25 = 175 at scale 2.
    const int scale = std::max(x.scale, y.scale);
    const int dx = scale - x.scale, dy = scale - y.scale;
    // in 64 bits while both stay below 10^18
    if (dx <= 3 && dy <= 3)
        return addAligned<qint64>(x.units * kPow10i[dx], y.units * kPow10i[dy], scale, sum);
    return addAligned<Wide>(Wide(x.units) * kWidePow10[size_t(dx)], Wide(y.units) * kWidePow10[size_t(dy)], scale, sum);
}

} // namespace

bool TRepVarList::AddDecimal(int index, const QString& name, rep::TRepDecimal value)
{
    Line& line = m_lines[size_t(index)];
    if (!line.hasNumber)
        return false;
    // Looked for once after SetNumber, and a failure is remembered as None so that later additions
    // do not search again. The number is current here, because it can be stale only while the
    // state is Known.
    if (line.decimalState == DecimalState::Unknown)
        line.decimalState = rep::DecimalOfLongDouble(line.number, line.decimal) ? DecimalState::Known : DecimalState::None;
    // The line's decimal is both operand and target. It goes in by value and is written only on
    // success, so a refusal leaves it unchanged.
    if (line.decimalState != DecimalState::Known || !addDecimals(line.decimal, value, line.decimal))
        return false;
    // Only the decimal has moved on; number, written and text are made from it at the next read,
    // so adding costs no division.
    line.numberStale = true;
    if (!line.name.isSharedWith(name))
        line.name = name;
    line.hasNumber = line.textStale = true;
    line.tagged = true;
    line.type = ekdtNumber;
    return true;
}

int TRepVarList::Add(const QString& text)
{
    ++m_generation;
    Line line;
    line.text = text;
    m_lines.push_back(std::move(line));
    return Count() - 1;
}

int TRepVarList::Add(const QString& text, TRepDataType type)
{
    ++m_generation;
    Line line;
    line.text = text;
    line.tagged = true;
    line.type = type;
    m_lines.push_back(std::move(line));
    return Count() - 1;
}

void TRepVarList::Delete(int index)
{
    // Later lines move down by one, which makes remembered indexes wrong.
    ++m_generation;
    m_lines.erase(m_lines.begin() + index);
}

QStringList TRepVarList::Lines() const
{
    QStringList out;
    for (const Line& line : m_lines)
        out.append(lineText(line));
    return out;
}

int TRepVarList::IndexOfName(QStringView identifier) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        // While the text is stale it may still show an earlier content, so the stored name is
        // compared. That also keeps a search from turning each running total into text.
        if (m_lines[i].textStale) {
            if (QStringView(m_lines[i].name).compare(identifier, Qt::CaseInsensitive) == 0 && !m_lines[i].name.isEmpty())
                return int(i);
            continue;
        }
        const QString& text = m_lines[i].text;
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign and lines that begin with one, as neither has a name.
        if (eq <= 0)
            continue;
        if (QStringView(text).left(eq).compare(identifier, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Splits at the first equals sign, so "a=b=c" yields "b=c". The view points into the line's text
// and lasts only until that line changes.
QStringView TRepVarList::ValueOf(int index) const
{
    const QString& text = lineText(m_lines[size_t(index)]);
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return QStringView();
    return QStringView(text).mid(eq + 1);
}

// --- TRepReportVariable

TRepReportVariable::TRepReportVariable(TRepBaseReport* owner) : m_owner(owner), m_local(owner == nullptr) {}

// Switching the mode discards the local value; setting the mode it already has keeps it.
void TRepReportVariable::SetLocal(bool local)
{
    if (local == m_local)
        return;
    m_local = local;
    ResetLocal();
}

void TRepReportVariable::ResetLocal()
{
    m_localType = ekdtUnknown;
    m_localText = QString();
    // The empty text is itself the value now, so nothing is left to be made from a cache.
    m_textValid = true;
    m_cache = Cache::None;
}

int TRepReportVariable::findLine() const
{
    const TRepVarList* list = m_owner ? &m_owner->VarList() : nullptr;
    if (!list)
        return -1;
    // The remembered index counts only for the same list at the same generation. Renaming through
    // SetVarName clears the list pointer, which forces a new search.
    if (list == m_lineList && list->Generation() == m_lineGeneration)
        return m_lineIndex;
    const int index = list->IndexOfName(m_name);
    // Only a hit is remembered, so a missing name is searched for again at each access.
    if (index >= 0) {
        m_lineList = list;
        m_lineGeneration = list->Generation();
        m_lineIndex = index;
    }
    return index;
}

// Turns a missing line into an EIOError that begins with the kind of access, as in "Get variable:
// report variable not found: Total".
int TRepReportVariable::lineOrThrow(const char* access) const
{
    const int index = findLine();
    if (index < 0)
        throw EIOError(QLatin1String(access) + QStringLiteral(": report variable not found: ") + m_name);
    return index;
}

bool TRepReportVariable::LineExists() const
{
    if (!m_owner)
        return false;
    const TRepVarList& list = m_owner->VarList();
    const QStringView name = QStringView(m_name).trimmed();
    // The remembered index belongs to the name as stored, so a name with blanks around it is
    // searched for directly in its trimmed form.
    if (name.size() != m_name.size())
        return list.IndexOfName(name) >= 0;
    return findLine() >= 0;
}

// Renames the variable together with its line in the owner's list, whereas a local variable has no
// line to rename. Both checks come before any change, so a throw leaves list and variable as they
// were.
void TRepReportVariable::ChangeVarName(const QString& newName)
{
    if (m_local) {
        m_name = newName;
        m_lineList = nullptr;
        return;
    }
    TRepVarList& list = m_owner->VarList();
    const int index = list.IndexOfName(m_name);
    if (index < 0)
        throw EIOError(QStringLiteral("Report variable not found: ") + m_name);
    if (list.IndexOfName(newName) >= 0)
        throw EIOError(QStringLiteral("Can't set variable name to ") + newName
                       + QStringLiteral(", because variable with the same name already exists"));
    const QString& line = list.Strings(index);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // The value after the equals sign is carried over, so "Total=5" renamed to Sum becomes
    // "Sum=5", and the line's tag stays. SetStrings raises the generation, so the cached index
    // needs no reset here.
    list.SetStrings(index, eq >= 0 && eq < line.size() - 1 ? newName + QLatin1Char('=') + line.mid(eq + 1)
                                                           : newName + QLatin1Char('='));
    m_name = newName;
}

TRepDataType TRepReportVariable::DataType() const
{
    if (m_local)
        return m_localType;
    return m_owner->VarList().Tag(lineOrThrow("Get variable"));
}

// Changes the type alone: neither a local value nor a line's text is converted.
void TRepReportVariable::SetDataType(TRepDataType type)
{
    if (m_local) {
        materialize();
        m_localType = type;
        return;
    }
    m_owner->VarList().SetTag(lineOrThrow("Set variable"), type);
}

void TRepReportVariable::writeText(const QString& text, TRepDataType type)
{
    if (m_local) {
        m_localText = text;
        m_textValid = true;
        m_localType = type;
        // A typed value cached earlier no longer matches the new text and would otherwise be
        // returned by the typed readers.
        m_cache = Cache::None;
        return;
    }
    TRepVarList& list = m_owner->VarList();
    const int index = lineOrThrow("Set variable");
    list.SetStrings(index, m_name + QLatin1Char('=') + text);
    // SetStrings keeps the old tag, so the new type has to be set as well. The index is still
    // right, since rewriting a line moves none.
    list.SetTag(index, type);
}

QString TRepReportVariable::booleanText(bool value, bool fallback) const
{
    const QString trueText = m_owner ? m_owner->TrueValue() : QStringLiteral("True");
    const QString falseText = m_owner ? m_owner->FalseValue() : QStringLiteral("False");
    // With equal texts for true and false the stored value could not be told apart on reading, so
    // the fixed words are used instead.
    if (fallback && trueText == falseText)
        return value ? QStringLiteral("True") : QStringLiteral("False");
    return value ? trueText : falseText;
}

// The owner's true text must match exactly, while the word TRUE is accepted in any case.
// Everything else, empty text included, is false.
bool TRepReportVariable::readBoolean(QStringView text) const
{
    if (m_owner && text == m_owner->TrueValue())
        return true;
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

// Makes a local variable's text from its cached value the first time it is wanted; it is const
// because only mutable fields change.
void TRepReportVariable::materialize() const
{
    if (m_textValid)
        return;
    switch (m_cache) {
    case Cache::Number: m_localText = rep::FloatToText(m_number); break;
    case Cache::Date: m_localText = rep::DateToLiteral(m_dateTime); break;
    case Cache::DateTime: m_localText = rep::DateTimeToLiteral(m_dateTime); break;
    // Uses the Boolean as written, not m_boolean, which holds what this text reads back as and may
    // differ.
    case Cache::Boolean: m_localText = booleanText(m_booleanWritten, true); break;
    case Cache::None: break;
    }
    m_textValid = true;
}

QString TRepReportVariable::ValueText() const
{
    if (m_local) {
        materialize();
        return m_localText;
    }
    return m_owner->VarList().ValueOf(lineOrThrow("Get variable")).toString();
}

// Gives the value for display: the stored form is turned into the locale's separator and date
// formats, chosen by the type tag.
QString TRepReportVariable::AsString() const
{
    const TRepDataType type = DataType();
    QString text = ValueText();
    if (type == ekdtNumber) {
        const QChar separator = RepFormat().decimalSeparator;
        if (separator != QLatin1Char('.')) {
            const qsizetype dot = text.indexOf(QLatin1Char('.'));
            if (dot >= 0)
                text[dot] = separator;
        }
    } else if (type == ekdtDateTime && text.size() > 11) {
        // The comma at index 11 marks a literal that has a time part; without it only the date is
        // shown. The length test above makes this index valid, and shorter texts are returned as
        // they stand.
        if (text[11] == QLatin1Char(','))
            return rep::DateTimeToText(rep::LiteralToDateTime(text));
        return rep::DateToText(rep::LiteralToDate(text));
    }
    return text;
}

void TRepReportVariable::SetAsString(const QString& value)
{
    writeText(value, ekdtString);
}

long double TRepReportVariable::AsFloat() const
{
    if (m_local && m_cache == Cache::Number)
        return m_number;
    long double cached = 0;
    // A number line answers without its text being made or parsed; a missing line throws here
    // already.
    if (!m_local && m_owner->VarList().CachedNumber(lineOrThrow("Get variable"), cached))
        return cached;
    const QString text = ValueText();
    const QString trimmed = rep::Trim(text);
    if (trimmed.isEmpty())
        return 0;
    // the stored "." stands for the locale's separator
    const QChar separator = RepFormat().decimalSeparator;
    long double value = 0;
    if (!rep::TryTextToFloat(trimmed, separator, value, true)) {
        // The message shows the number with the locale's separator: with a comma, a stored "1.2x"
        // is reported as '1,2x'.
        QString readable = trimmed;
        const qsizetype dot = readable.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            readable[dot] = separator;
        throw EConvertError(QLatin1Char('\'') + readable + QStringLiteral("' is not a valid floating point value"));
    }
    return value;
}

void TRepReportVariable::SetAsFloat(long double value)
{
    if (m_local) {
        m_number = rep::NormalizeFloat(value);
        m_numberNormalized = true;
        m_localType = ekdtNumber;
        m_cache = Cache::Number;
        // Marks the text as outdated, so repeated assignments cost no conversion until someone
        // reads it.
        m_textValid = false;
        return;
    }
    // Infinities, NaN and values too large for a double are stored as text at once, so number
    // lines hold finite values only.
    if (std::isfinite(double(value)))
        m_owner->VarList().SetNumber(lineOrThrow("Set variable"), m_name, value);
    else
        writeText(rep::FloatToText(value), ekdtNumber);
}

bool TRepReportVariable::NormalizedNumber(long double& value) const
{
    if (m_local) {
        // A number cached by SetAsInteger is refused here, because it was not normalised.
        if (m_cache != Cache::Number || !m_numberNormalized)
            return false;
        value = m_number;
        return true;
    }
    // Uses findLine, not lineOrThrow, so a missing line answers false without an exception.
    const int index = findLine();
    return index >= 0 && m_owner->VarList().CachedNumber(index, value);
}

// Reads the text even when a number is cached, so an integer keeps all the digits it was written
// with. Empty text counts as 0.
qint64 TRepReportVariable::AsInteger() const
{
    const QString trimmed = rep::Trim(ValueText());
    return trimmed.isEmpty() ? 0 : rep::TextToInt64(trimmed);
}

void TRepReportVariable::SetAsInteger(qint64 value)
{
    // Must come first: for a local variable writeText clears the cache that is filled below.
    writeText(QString::number(value), ekdtNumber);
    if (m_local) {
        m_number = static_cast<long double>(value);
        m_numberNormalized = false;   // its digits as written, perhaps more than fifteen
        m_cache = Cache::Number;
    }
}

double TRepReportVariable::AsDate() const
{
    if (m_local && (m_cache == Cache::Date || m_cache == Cache::DateTime)) {
        // The cached value may carry a time; decoding and encoding only the date part drops it.
        int y, m, d;
        rep::DecodeDate(m_dateTime, y, m, d);
        return rep::EncodeDate(y, m, d);
    }
    return rep::LiteralToDate(ValueText());
}

void TRepReportVariable::SetAsDate(double value)
{
    if (m_local) {
        int y, m, d;
        rep::DecodeDate(value, y, m, d);
        // The time is cut off before caching, so AsDateTime returns the bare date just as the date
        // literal would.
        m_dateTime = rep::EncodeDate(y, m, d);
        m_localType = ekdtDateTime;
        m_cache = Cache::Date;
        m_textValid = false;
        return;
    }
    writeText(rep::DateToLiteral(value), ekdtDateTime);
}

double TRepReportVariable::AsDateTime() const
{
    if (m_local && (m_cache == Cache::Date || m_cache == Cache::DateTime))
        return m_dateTime;
    return rep::LiteralToDateTime(ValueText());
}

void TRepReportVariable::SetAsDateTime(double value)
{
    if (m_local) {
        // Normalised before caching, so the cached value agrees with the one the text gives.
        m_dateTime = rep::NormalizeDateTime(value);
        m_localType = ekdtDateTime;
        m_cache = Cache::DateTime;
        m_textValid = false;
        return;
    }
    writeText(rep::DateTimeToLiteral(value), ekdtDateTime);
}

bool TRepReportVariable::AsBoolean() const
{
    // Returns what the text would read back as, which need not be the Boolean that was written.
    if (m_local && m_cache == Cache::Boolean)
        return m_boolean;
    return readBoolean(ValueText());
}

void TRepReportVariable::SetAsBoolean(bool value)
{
    if (m_local) {
        // what the stored text reads back as (the text itself is made only when it is asked for)
        SetLocalBoolean(value, rep::BooleanReadsBackAs(m_owner, value));
        return;
    }
    writeText(booleanText(value, true), ekdtBoolean);
}

// Writes only the local fields and does not check the mode, so the caller must know that the
// variable is local; a named variable's line would not change.
void TRepReportVariable::SetLocalBoolean(bool value, bool readsBackAs)
{
    m_booleanWritten = value;
    m_boolean = readsBackAs;
    m_localType = ekdtBoolean;
    m_cache = Cache::Boolean;
    m_textValid = false;
}

bool TRepReportVariable::AssignTyped(const TRepReportVariable& source)
{
    // Asking a named source without a line for its type throws before this variable is touched.
    switch (source.DataType()) {
    // Each case pairs the reader and writer of one type, so the value passes through that type and
    // the target takes the same tag.
    case ekdtString: SetAsString(source.AsString()); return true;
    case ekdtNumber: SetAsFloat(source.AsFloat()); return true;
    case ekdtBoolean: SetAsBoolean(source.AsBoolean()); return true;
    case ekdtDateTime: SetAsDateTime(source.AsDateTime()); return true;
    default: return false;
    }
}
