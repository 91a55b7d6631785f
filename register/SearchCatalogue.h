#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The fields the advanced search offers: what each compares, in which table, of which kind, and
// the values a dictionary lists for it.
namespace reg {

enum class FieldKind { None, String, Number, Date };

struct SearchCriteria {
    QString Column;    // the compared column
    QString Caption;   // what the field boxes show
    QString TableName; // table or view holding the column
    FieldKind Kind = FieldKind::None;
    QStringList ValueCodes;    // what a listed value compares with
    QStringList ValueCaptions; // what the value box shows, entry i for code i
    // A condition that goes with every comparison of this field (an open suspension, a valid
    // insurance period, the user-defined field's own rows).
    QString Guard;
    // The name the field's table goes by in the statement when it is not the table's own: every
    // user-defined field has rows of its own in the same value table.
    QString Alias;

    int ValueCount() const { return int(ValueCodes.size()); }
    QString tableKey() const { return Alias.isEmpty() ? TableName : Alias; }
    // The column as the statement names it: "jezyki.jezyk".
    QString qualifiedColumn() const { return tableKey() + QLatin1Char('.') + Column; }
};

// A dictionary whose rows become a field's listed values: the dataset (local) or table (central)
// and the fields that give a value's code and caption.
struct DictionaryRef {
    QString dataset;
    QString codeField;
    QString captionField;
    bool operator==(const DictionaryRef&) const = default;
};

struct DictionaryEntry {
    QString code;
    QString caption;
};

// Rows of the dictionaries by dataset name, in the dictionaries' own order.
using DictionaryRows = QHash<QString, QList<DictionaryEntry>>;

// One row of DEFFIELDS, in F_POSITION order.
struct UserFieldRow {
    int id = 0;
    QString name;
    int fType = 0;
};

struct SearchCatalogue {
    bool national = false;
    QString memberTable;     // MemberTableName: "workers" or "workers_"
    QString suspensionTable; // SuspensionTableName: "zawiesz" or "zawiesz_"
    QList<SearchCriteria> Catalogue; // sorted by caption
};

inline constexpr int FixedFieldCount = 60;

// The dictionaries the catalogue lists values from, for the office (the national office lists no
// functions and no electoral circuits).
QList<DictionaryRef> searchDictionaries(bool national);

// The fixed fields with the dictionaries' rows, then (regional office only) one field per
// user-defined field; captions sorted in Polish order, letter case ignored.
SearchCatalogue buildSearchCatalogue(bool national, const DictionaryRows& dictionaries,
                                     const QList<UserFieldRow>& userFields);

} // namespace reg
