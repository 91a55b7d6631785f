#pragma once

// Report variables: the report's list of typed name=value lines, and the variable object that
// gives typed access to one line, or holds a value of its own (a local variable).

#include "rtf/RepCore.h"

#include <QString>
#include <QStringList>
#include <vector>

class TRepBaseReport;

namespace rep {

// A number as an exact decimal: a whole number of units 10^-scale, with at most 15 significant digits
// (|units| below 10^15) and a scale from 0 to 22. Such a decimal is its own text, and the value that
// text reads back as is the long double nearest it.
struct TRepDecimal {
    qint64 units = 0;
    int scale = 0;
};
// A double's text (15 significant digits) as a decimal, perhaps with trailing zeros: NormalizeFloat
// of the value is DecimalValue of it. False where integers do not decide it (values below 1e-7 or from
// 1e15 on, exact ties), and NormalizeFloat answers there.
bool DecimalOfDouble(double value, TRepDecimal& decimal);
// The decimal whose nearest long double is the value, when there is one.
bool DecimalOfLongDouble(long double value, TRepDecimal& decimal);
// The long double nearest the decimal.
long double DecimalValue(TRepDecimal decimal);

// What a Boolean written into a local variable of the owner reads back as: the text written is the
// owner's true or false text (or "True"/"False" when the two are equal), read back by AsBoolean.
bool BooleanReadsBackAs(const TRepBaseReport* owner, bool value);

} // namespace rep

// The report's variable list: lines name=value, each with an optional type tag.
class TRepVarList {
public:
    int Count() const { return int(m_lines.size()); }
    // Changes whenever a line is added, removed or rewritten, so that a variable may keep the index
    // of its line between changes.
    quint64 Generation() const { return m_generation; }
    const QString& Strings(int index) const { return lineText(m_lines[size_t(index)]); }
    void SetStrings(int index, const QString& text);
    bool HasTag(int index) const { return m_lines[size_t(index)].tagged; }
    TRepDataType Tag(int index) const;   // ekdtUnknown without a tag
    void SetTag(int index, TRepDataType type);
    int Add(const QString& text);                      // a line without a type tag
    int Add(const QString& text, TRepDataType type);   // a line with a type tag
    void Delete(int index);
    void Clear()
    {
        m_lines.clear();
        ++m_generation;
    }
    // Replaces the lines by those of another list (with their tags).
    void Assign(const TRepVarList& other)
    {
        m_lines = other.m_lines;
        ++m_generation;
    }
    QStringList Lines() const;

    // 0-based index of the first line whose name (text before the first equals sign, which must
    // not be the first character) equals the identifier ignoring case; -1 when none.
    int IndexOfName(QStringView identifier) const;
    // The value of a line: the text after the first equals sign; empty without one.
    QStringView ValueOf(int index) const;

    // A number written into a line as name=number (tagged as a number). The line's text is made
    // when it is read, so that a total added to on every record is not turned into text each time.
    void SetNumber(int index, const QString& name, long double value);
    // The number a line holds when SetNumber or AddDecimal wrote it last: the value its text reads
    // back as.
    bool CachedNumber(int index, long double& value) const;
    // Adds a decimal to a number line as SetNumber(index, name, CachedNumber + DecimalValue(value))
    // would, in integers: the line then holds the exact sum. False, with the line unchanged, where
    // integers do not decide it (the line's number has no such decimal, the sum needs more than 15
    // digits, or the two nearly cancel), and the caller takes the general way.
    bool AddDecimal(int index, const QString& name, rep::TRepDecimal value);

private:
    // Whether a number line's exact decimal is known, known not to exist, or not looked for yet.
    enum class DecimalState : std::uint8_t { Unknown, Known, None };
    struct Line {
        mutable QString text;
        bool tagged = false;
        TRepDataType type = ekdtUnknown;
        bool hasNumber = false;
        mutable bool textStale = false;
        // the number as an exact decimal: known when AddDecimal wrote it, or looked for once it is needed
        mutable DecimalState decimalState = DecimalState::Unknown;
        mutable bool numberStale = false;   // written and number are still to be made from the decimal
        mutable rep::TRepDecimal decimal;
        mutable long double written = 0;   // as given
        mutable long double number = 0;    // as its text reads back
        QString name;                      // the name written before the number
    };
    static const QString& lineText(const Line& line);
    static void makeNumber(const Line& line);
    std::vector<Line> m_lines;
    quint64 m_generation = 0;
};

// A report variable. A named (non-local) variable is a name bound to its owner's list: every access
// looks the name up again. A local variable holds its own value and type.
class TRepReportVariable {
public:
    explicit TRepReportVariable(TRepBaseReport* owner = nullptr);

    TRepBaseReport* Owner() const { return m_owner; }
    bool Local() const { return m_local; }
    void SetLocal(bool local);
    // A local variable becomes empty text of unknown type again.
    void ResetLocal();
    const QString& Name() const { return m_name; }
    void SetVarName(const QString& name)
    {
        m_name = name;
        m_lineList = nullptr;
    }
    void ChangeVarName(const QString& newName);

    // Whether the owner's list has a line of this variable's name (blanks around it ignored).
    bool LineExists() const;
    // The 0-based line of a named variable in its owner's list, -1 when there is none.
    int LineIndex() const { return findLine(); }

    TRepDataType DataType() const;
    void SetDataType(TRepDataType type);
    QString DataTypeText() const { return ::DataTypeText(DataType()); }
    int DataTypeNumber() const { return ::DataTypeNumber(DataType()); }

    // The stored text of the value, as the list holds it (numbers with ".", dates as literals).
    QString ValueText() const;

    QString AsString() const;
    void SetAsString(const QString& value);
    long double AsFloat() const;
    void SetAsFloat(long double value);
    // The number the value's text reads back as (what NormalizeFloat leaves as it is), when it is at
    // hand without reading the text: a local number SetAsFloat wrote, or a line SetNumber or
    // AddDecimal wrote. False otherwise, and AsFloat reads it.
    bool NormalizedNumber(long double& value) const;
    qint64 AsInteger() const;
    void SetAsInteger(qint64 value);
    double AsDate() const;
    void SetAsDate(double value);
    double AsDateTime() const;
    void SetAsDateTime(double value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    // A local variable: SetAsBoolean when the caller already knows what the value reads back as
    // (rep::BooleanReadsBackAs).
    void SetLocalBoolean(bool value, bool readsBackAs);

    // Copies another variable's value with its own type (the writer of that type); an unknown type
    // leaves this variable untouched and answers false.
    bool AssignTyped(const TRepReportVariable& source);

private:
    enum class Cache : std::uint8_t { None, Number, Date, DateTime, Boolean };

    int findLine() const;   // -1 when the list has no line of this name
    int lineOrThrow(const char* access) const;
    void writeText(const QString& text, TRepDataType type);
    QString booleanText(bool value, bool fallback) const;
    bool readBoolean(QStringView text) const;
    void materialize() const;   // local: make the text from the cached typed value

    TRepBaseReport* m_owner = nullptr;
    QString m_name;
    // the line of a named variable as last found, valid while the list has not changed
    mutable const TRepVarList* m_lineList = nullptr;
    mutable quint64 m_lineGeneration = 0;
    mutable int m_lineIndex = -1;
    bool m_local = true;
    // local value: the text (valid when m_textValid) and the typed value it reads back as
    TRepDataType m_localType = ekdtUnknown;
    mutable QString m_localText;
    mutable bool m_textValid = true;
    Cache m_cache = Cache::None;
    long double m_number = 0;
    bool m_numberNormalized = false;   // m_number is what its text reads back as
    double m_dateTime = 0;
    bool m_boolean = false;          // what the Boolean written reads back as
    bool m_booleanWritten = false;   // the Boolean written, whose text the variable holds
};
