#pragma once

#include "platform/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <vector>

namespace data {
class TdmFib;
}

// The chamber's own member fields: their definitions (DEFFIELDS) and each member's values
// (DEFFIELDS_VALUES, one row for a field that is active for the member).
namespace member {

enum UserFieldType { TextField = 1, IntegerField = 2, DecimalField = 3, DateField = 4, YesNoField = 5 };

// The type names of the type box, item i standing for type i + 1.
QStringList UserFieldTypeNames();

// Defines a new field (editMode 0: name, type index 0..4, position) or renames and moves the
// current row of DEFFIELDS (editMode 1; the type stays). Refusals are shown through the UI service;
// answers whether the definition was stored. DEFFIELDS is read again afterwards.
bool StoreFieldDefinition(data::TdmFib& fib, int editMode, const QString& typedName, int typeIndex, int position);

struct UserField {
    int id = 0;
    QString name;
    int type = 0;
};

// A member's value of one field; `value` holds the type's value: QString, int, Money, QDate, bool.
struct UserFieldValue {
    int rowId = 0;       // the DEFFIELDS_VALUES row, 0 when the member has none
    bool active = false; // the member has (or is to have) a value
    QVariant value;
};

// The defined fields in their order.
std::vector<UserField> ReadUserFields(data::TdmFib& fib);
// The member's stored values by field id (decimals read exactly).
std::map<int, UserFieldValue> ReadUserFieldValues(data::TdmFib& fib, int wrkId);

// Whether two values of a field of the type are the same as stored (a text without its outer
// blanks, an amount exactly, a date by its day).
bool SameUserFieldValue(int type, const QVariant& a, const QVariant& b);
// Whether a member's value is the same: the same row (or none) and, when there is one, the same value.
bool SameUserFieldRow(int type, const UserFieldValue& a, const UserFieldValue& b);

struct FieldValuesResult {
    // Busy: another desk held a row past the bound; nothing stored, the window keeps the entries.
    enum class Outcome { Saved, WriteRefused, Conflict, Busy, Failed } outcome = Outcome::Failed;
    QString message; // the write guard's message, or what another desk did
};
inline constexpr const char* FieldValuesFailedText = "Błąd zapisu wartości dodatkowych pól!";

// Stores the member's values in one transaction, a field wherever `wanted` differs from `read`,
// the value as the window read it: an active field's value is inserted or updated, an inactive
// field's stored row deleted. Each write finds the member's row of the field as it was read; when
// another desk has changed it, stored it or deleted it meanwhile, nothing is stored (Conflict, with
// the message). A row to delete that another desk deleted already is simply gone. Nothing is
// stored after a failure.
FieldValuesResult SaveUserFieldValues(data::TdmFib& fib, int wrkId, const std::vector<UserField>& fields,
                                      const std::vector<UserFieldValue>& read, const std::vector<UserFieldValue>& wanted);

} // namespace member
