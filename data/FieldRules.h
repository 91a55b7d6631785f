#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>
#include <span>
#include <vector>

// Display and entry rules of the data modules' fields: how a stored value is shown in grids and
// edits (a dash line for the no-date sentinel, "Tak"/"Nie" for yes/no codes, chamber short names,
// account numbers in groups, signed payment amounts) and how typed text is stored back.
//
// The rules run for every visible cell on every repaint, so they read only the value, the row at
// hand and lookup maps filled beforehand; none of them touches a dataset or the database.
namespace data {

enum class FieldRule {
    None,
    DateOrDash,       // NULL empty, the no-date sentinel as the dash line, else "yyyy-mm-dd"
    Cut10,            // the text as text, at most 10 characters (a date without its time)
    Cut16,            // at most 16 characters (a date and time to the minute)
    Cut19,            // at most 19 characters (a date and time to the second)
    AsText,           // the text as text, unchanged
    YesNoWithEmpty,   // NULL empty, 1 "Tak", anything else "Nie"
    YesNoPlain,       // 1 "Tak", anything else (NULL too) "Nie"
    YesNoByCode,      // "1" "Tak", "0" "Nie", anything else empty
    YesNoByCodePlain, // "1" "Tak", anything else (NULL too) "Nie"
    Acceptance,       // "1", "2", "3" "Tak", "0" "Nie", anything else empty
    NotACopy,         // NULL empty, 0 "Tak", 1 "Nie", anything else empty (column "Oryginał")
    Switch,           // NULL empty, 0 "Nie", 1 "Tak", anything else empty
    Owner,            // NULL empty, "x" "NARV", else the chamber's short name
    Account,          // trimmed; 26 characters grouped 2+4+4+4+4+4+4
    PaymentAccount,   // trimmed; 26 characters grouped 2+4+4+4+6+6
    Amount,           // a payment amount signed by the row's kind RODZAJ, with " zł"
    AmountPlain,      // the amount and " zł"
    EmptyForNull,     // NULL empty, else the text as text
    RowNumber,        // the row's position from 1
    EventKind,        // the member's event list; a suspension's kind read from the row's F_2
    EventKindCentral, // the central event list; a suspension's kind read from the row's column "2"
    TaskKind,         // the task list
    LineFeeds,        // every line break shown as one line feed
};

enum class EntryRule {
    None,
    YesNo, // "Tak" or "1" stores 1; "Nie", "0" or nothing stores 0; any other text is refused
};

// The row a cell belongs to, as a rule reads it.
class CellRow {
public:
    virtual ~CellRow() = default;
    // Another field of the same row; a field the row lacks is the data layer's field-not-found error.
    virtual QVariant value(const QString& field) const = 0;
    // The row's position in its dataset, 1 for the first.
    virtual int position() const = 0;
};

// A row held as a map of field names to values, for rows that come from no dataset. Field names
// are found in any case.
class CellValues : public CellRow {
public:
    CellValues() = default;
    CellValues(const QHash<QString, QVariant>& values, int position = 1);
    // Throws std::out_of_range naming the field when the row lacks it.
    QVariant value(const QString& field) const override;
    int position() const override { return m_position; }

private:
    QHash<QString, QVariant> m_values;
    int m_position = 1;
};

// A code → text dictionary filled from rows (the chambers' RELV_ID → SKROT of DT_IZBY, or any other
// dictionary read when it opens). Keys are compared as text, exactly and case-sensitively; the first
// row of a key wins.
class LookupMap {
public:
    void clear() { m_texts.clear(); }
    void add(const QVariant& key, const QVariant& text);
    // Every row's keyColumn → textColumn; rows too short for either column are skipped.
    void fill(const std::vector<std::vector<QVariant>>& rows, int keyColumn, int textColumn);
    bool isEmpty() const { return m_texts.isEmpty(); }
    qsizetype size() const { return m_texts.size(); }
    // The text of the key; empty for a key the dictionary lacks.
    QString text(const QString& key) const { return m_texts.value(key); }

private:
    QHash<QString, QString> m_texts;
};

// The chamber's short name for its id; empty when the dictionary is not loaded or lacks the id.
QString IzbaSkrot(const LookupMap* chambers, const QString& chamberId);

// What the rules read besides the cell: the no-date sentinel and its text (kept by the main
// window) and the chambers' short names.
struct FieldRuleContext {
    QDateTime emptyDate{QDate(2002, 12, 31), QTime(0, 0)};
    QString emptyDateText = QStringLiteral("----------");
    const LookupMap* chambers = nullptr;
};

// The value converted to text without a display format: dates "yyyy-mm-dd", followed by the time
// "hh:mm:ss" when it is not midnight; numbers and amounts in their shortest decimal form with a
// decimal comma; NULL the empty text.
QString TextAsText(const QVariant& value);

// The text a field with the rule shows for the value (for display and for editing alike). Rules
// that read the row (Amount, EventKind, RowNumber) read it from `row`.
QString DisplayText(FieldRule rule, const QVariant& value, const CellRow& row, const FieldRuleContext& context);

// What an entry rule makes of the typed text: the value to store, or a refusal with the message
// the user sees (the field then keeps its value).
struct EntryResult {
    bool accepted = false;
    QVariant value;
    QString message;
};
EntryResult EntryValue(EntryRule rule, const QString& text);

// --- which fields use which rule

struct FieldRuleEntry {
    const char* dataset;
    const char* field;
    FieldRule display;
    EntryRule entry = EntryRule::None;
};

// The local data module's fields and the central module's.
std::span<const FieldRuleEntry> LocalFieldRules();
std::span<const FieldRuleEntry> CentralFieldRules();
// The entry of the dataset's field (dataset names exact, field names in any case), or none. A linear
// search: look a field's rule up once when its dataset opens, not for every cell.
const FieldRuleEntry* FindFieldRule(std::span<const FieldRuleEntry> table, const QString& dataset, const QString& field);

// --- display formats of the fields without a rule

enum class FormatKind { Other, Date, DateTime, Amount };

// A field's own display format in the local module: a listed format of the dataset's field, else
// "yyyy-mm-dd" for a date, "#,##0.00 zł" for an amount, and empty (as stored) for anything else.
QString LocalDisplayFormat(const QString& dataset, const QString& field, FormatKind kind);

// The value in a display format: date formats of "yyyy", "mm", "dd", "hh", "mm" after the hour and
// "AMPM" (a 12-hour clock), and number formats "#,##0" with an optional "." and zeros for the
// decimals and a literal suffix (" zł"). NULL gives the empty text; an empty format the text as text.
QString FormatDisplay(const QString& format, const QVariant& value);

} // namespace data
