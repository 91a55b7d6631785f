/*
 * Keeps the member fields that users define themselves: definitions in DEFFIELDS, and values in
 * DEFFIELDS_VALUES, where the field's type decides which column holds the value. A missing value
 * row means the member does not have the field, which is not the same as a row with an empty
 * value. SaveUserFieldValues needs the values as read and the wanted ones, both in the order of
 * the fields. It locks each row it is about to change, compares it with what was read and gives up
 * the save when another desk has altered it.
 */
#include "member/UserFields.h"

#include "app/Settings.h"
#include "data/TdmFib.h"
#include "member/RowConflicts.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/LocalClock.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"

#include <memory>

namespace member {

using namespace Qt::StringLiterals;
using platform::Dataset;
using platform::SqlStatement;

QStringList UserFieldTypeNames()
{
    // The order is part of the stored data: StoreFieldDefinition writes the index plus 1 as
    // F_TYPE, so the first name is type 1. Moving a name would give existing fields another type.
    return {u"Tekst"_s, u"Licza całkowita"_s, u"Liczba dziesiętna"_s, u"Data"_s, u"Wybór Tak/Nie"_s};
}

namespace {

const char* valueColumn(int type)
{
    switch (type) {
    case TextField: return "VAL_TXT";
    case IntegerField: return "VAL_INT";
    case DecimalField: return "VAL_DEC";
    case DateField: return "VAL_DATE";
    case YesNoField: return "VAL_BOOL";
    // A field of unknown type has no column, so the save writes no value for it. Its row can still
    // be deleted, as that needs only the id.
    default: return nullptr;
    }
}

QVariant stored(int type, const QVariant& value)
{
    switch (type) {
    // Trimmed here as in SameUserFieldValue, so text differing only in outer blanks is neither a
    // change nor stored with them.
    case TextField: return value.toString().trimmed();
    case IntegerField: return value.toInt();
    case DecimalField: return QVariant::fromValue(value.value<platform::Money>());
    case DateField: return platform::dayStart(value.toDate());
    case YesNoField: return value.toBool() ? 1 : 0;
    default: return {};
    }
}

// The value of a value row whose columns VAL_TXT, VAL_INT, VAL_DEC (as text), VAL_DATE and
// VAL_BOOL start at `first`.
QVariant valueOf(int type, const platform::Query& q, int first)
{
    switch (type) {
    case TextField: return q.value(first).toString();
    case IntegerField: return q.value(first + 1).toInt();
    case DecimalField:
        // Text that cannot be parsed as an amount gives a default Money.
        return QVariant::fromValue(platform::Money::parse(q.value(first + 2).toString()).value_or(platform::Money()));
    case DateField: return q.value(first + 3).toDate();
    case YesNoField: return q.value(first + 4).toInt() == 1;
    default: return {};
    }
}

// valueOf counts on this order: with `first` at 3 the date is read from column 6. The table must
// have the alias v in the query.
const char* const ValueColumns = "v.VAL_TXT, v.VAL_INT, cast(v.VAL_DEC as varchar(24)), v.VAL_DATE, v.VAL_BOOL";

// The member's row of the field as it stands, locked until the transaction ends.
UserFieldValue lockedRow(platform::Transaction& tx, int wrkId, const UserField& f)
{
    UserFieldValue v;
    platform::Query q(tx, SqlStatement{u"select v.ID, "_s + QString::fromLatin1(ValueColumns)
                                           + u" from DEFFIELDS_VALUES v where v.ID_FIELD = ? and v.WRK_ID = ?"_s
                                           + tx.connection().dialect().rowLock(),
                                       {f.id, wrkId}});
    // Without a row the result stays inactive, and there is nothing to lock, which matters for the
    // insert in SaveUserFieldValues.
    if (q.next()) {
        v.rowId = q.value(0).toInt();
        v.active = true;
        v.value = valueOf(f.type, q, 1);
    }
    return v;
}

void reopen(Dataset& d)
{
    if (d.isActive())
        d.close();
    d.open();
}

} // namespace

bool StoreFieldDefinition(data::TdmFib& fib, int editMode, const QString& typedName, int typeIndex, int position)
{
    const QString name = typedName.trimmed();
    if (name.isEmpty()) {
        platform::ui().warning(u"Nie podano nazwy!"_s);
        return false;
    }
    if (typeIndex < 0) {
        platform::ui().warning(u"Nie wybrano typu!"_s);
        return false;
    }
    Dataset& fields = fib[u"DEFFIELDS"_s];
    if (!fields.isActive())
        fields.open();
    // Mode 1 changes the dataset's current row, any other value adds a field. The type is written
    // only for a new field, since the values already stored sit in the column of the old type.
    if (editMode == 1) {
        if (fields.isEmpty())
            return false;
        fields.edit();
        fields.setValue(u"NAME"_s, name);
        fields.setValue(u"F_POSITION"_s, position);
    } else {
        SqlStatement count = SqlStatement::text(u"select count(*) from deffields where name = "_s).bind(name);
        if (fib.ibTransDT().queryValue(count).toInt() > 0) {
            platform::ui().warning(u"Pole '"_s + name + u"' już istnieje!"_s);
            return false;
        }
        fields.append();
        fields.setValue(u"NAME"_s, name);
        fields.setValue(u"F_TYPE"_s, typeIndex + 1);
        fields.setValue(u"F_POSITION"_s, position);
    }
    try {
        fields.post();
    } catch (...) {
        // Takes the dataset out of its edit or insert state, so the next call does not meet a
        // half-entered row; the caller still gets the exception.
        fields.cancel();
        throw;
    }
    // ReadUserFields reuses a dataset that is already open, so it is opened anew here to show the
    // stored definition.
    reopen(fields);
    return true;
}

std::vector<UserField> ReadUserFields(data::TdmFib& fib)
{
    Dataset& d = fib[u"DEFFIELDS"_s];
    if (!d.isActive())
        d.open();
    d.fetchAll();
    std::vector<UserField> fields;
    const int id = d.fieldIndex(u"ID"_s), name = d.fieldIndex(u"NAME"_s), type = d.fieldIndex(u"F_TYPE"_s);
    for (int row = 0; row < d.rowCount(); ++row)
        fields.push_back({d.valueAt(row, id).toInt(), d.valueAt(row, name).toString(), d.valueAt(row, type).toInt()});
    return fields;
}

std::map<int, UserFieldValue> ReadUserFieldValues(data::TdmFib& fib, int wrkId)
{
    // A field the member has no row for gets no key here. Whoever builds the lists for
    // SaveUserFieldValues has to put an inactive value in its place, or the positions no longer
    // match.
    std::map<int, UserFieldValue> values;
    SqlStatement select = SqlStatement::text(u"select v.ID, v.ID_FIELD, f.F_TYPE, "_s + QString::fromLatin1(ValueColumns)
                                             + u" from DEFFIELDS_VALUES v join DEFFIELDS f on f.ID = v.ID_FIELD where v.WRK_ID = "_s)
                              .bind(wrkId);
    for (platform::Query q(fib.ibTrans(), select); q.next();) {
        UserFieldValue v;
        v.rowId = q.value(0).toInt();
        v.active = true;
        // The values start at 3, after the row id, the field id and the type.
        v.value = valueOf(q.value(2).toInt(), q, 3);
        values[q.value(1).toInt()] = v;
    }
    return values;
}

bool SameUserFieldValue(int type, const QVariant& a, const QVariant& b)
{
    switch (type) {
    case TextField: return a.toString().trimmed() == b.toString().trimmed();
    case IntegerField: return a.toInt() == b.toInt();
    case DecimalField: return a.value<platform::Money>() == b.value<platform::Money>();
    case DateField: return a.toDate() == b.toDate();
    case YesNoField: return a.toBool() == b.toBool();
    // Values of an unknown type count as equal, so only the presence of the row can make a
    // difference for them.
    default: return true;
    }
}

bool SameUserFieldRow(int type, const UserFieldValue& a, const UserFieldValue& b)
{
    // A row deleted and added again elsewhere has another id and counts as changed, even when the
    // value is the same.
    if (a.active != b.active || a.rowId != b.rowId)
        return false;
    return !a.active || SameUserFieldValue(type, a.value, b.value);
}

FieldValuesResult SaveUserFieldValues(data::TdmFib& fib, int wrkId, const std::vector<UserField>& fields,
                                      const std::vector<UserFieldValue>& read, const std::vector<UserFieldValue>& wanted)
{
    FieldValuesResult result;
    platform::Transaction& tx = fib.ibTransInsert();
    // A transaction that is already running belongs to the caller: it is neither committed nor
    // rolled back here, so the caller must act on the outcome.
    const bool own = !tx.inTransaction();
    try {
        if (own)
            tx.start();
        fib.CheckWriteAllowed(tx);
        // One statement per kind of write and value column, prepared once for the whole save.
        std::map<QString, std::unique_ptr<platform::Statement>> statements;
        // Statements are kept by their SQL text, so two integer fields updated in one save share
        // one. The result is the number of rows written, which the callers compare with 1.
        auto write = [&](const QString& sql, bool money, const platform::SqlParams& values) {
            std::unique_ptr<platform::Statement>& st = statements[sql];
            if (!st) {
                st = std::make_unique<platform::Statement>();
                st->setSql(sql, [money](const QString& name) { return money && name == u"V"; });
            }
            st->exec(tx, [&values](const QString& name) { return platform::sqlParam(values, name); }, false);
            const int written = st->query().numRowsAffected();
            st->finish();
            return written;
        };
        // The three lists are matched by position, and the shortest one ends the loop.
        for (size_t i = 0; i < fields.size() && i < read.size() && i < wanted.size(); ++i) {
            const UserField& f = fields[i];
            const UserFieldValue& before = read[i];
            const UserFieldValue& after = wanted[i];
            const char* column = valueColumn(f.type);
            // An unchanged field is neither locked nor compared, so another desk's change to it
            // does not stop this save.
            if (before.active == after.active && (!after.active || SameUserFieldValue(f.type, before.value, after.value)))
                continue;
            if (after.active && !column)
                continue;
            // Locked before the comparison, so that the row cannot change between the check and
            // the write.
            const UserFieldValue now = lockedRow(tx, wrkId, f);
            if (!SameUserFieldRow(f.type, now, before)) {
                if (!after.active && !now.active)
                    continue; // deleted at another desk already
                if (before.active && !now.active)
                    throw RowGone();
                // If 5 was read and another desk stored 7 meanwhile, this is reached even when 7
                // is the value wanted here as well.
                RowChanged();
            }
            if (!after.active) {
                if (write(u"delete from DEFFIELDS_VALUES where ID = :ID"_s, false, {{u"ID"_s, before.rowId}}) != 1)
                    RowChanged();
                continue;
            }
            const QString col = QString::fromLatin1(column);
            const bool money = f.type == DecimalField;
            if (before.active) {
                if (write(u"update DEFFIELDS_VALUES set "_s + col + u" = :V where ID = :ID"_s, money,
                          {{u"V"_s, stored(f.type, after.value)}, {u"ID"_s, before.rowId}})
                    != 1)
                    RowChanged();
            } else {
                // A missing row cannot be locked, so another desk may still add it after the check
                // above; the insert therefore goes through InsertAbsentRow.
                InsertAbsentRow([&] {
                    write(u"insert into DEFFIELDS_VALUES (ID_FIELD, WRK_ID, "_s + col + u") values (:F, :W, :V)"_s, money,
                          {{u"F"_s, f.id}, {u"W"_s, wrkId}, {u"V"_s, stored(f.type, after.value)}});
                });
            }
        }
        if (own)
            tx.commit();
        result.outcome = FieldValuesResult::Outcome::Saved;
    } catch (const app::ExSynchroDB& e) {
        result.outcome = FieldValuesResult::Outcome::WriteRefused;
        result.message = e.Message();
    } catch (const platform::DbError& e) {
        // Another desk's row: told with what it did (a lock held by its unfinished write as a change).
        const bool conflict = e.kind() == platform::DbErrorKind::Conflict;
        // A lock timeout is looked at only within a conflict. Failed leaves the message empty, so
        // the caller has to supply its own text.
        result.outcome = !conflict        ? FieldValuesResult::Outcome::Failed
            : e.lockTimedOut() ? FieldValuesResult::Outcome::Busy
                               : FieldValuesResult::Outcome::Conflict;
        if (conflict)
            result.message = e.message();
    } catch (const std::exception&) {
        result.outcome = FieldValuesResult::Outcome::Failed;
    }
    // An error during the rollback is swallowed, because the outcome already found is what the
    // caller needs.
    if (result.outcome != FieldValuesResult::Outcome::Saved && own && tx.inTransaction()) {
        try {
            tx.rollback();
        } catch (...) {
        }
    }
    // Comes after the commit or rollback and runs after a failed save too, so the open view is
    // read again in either case. A failing refresh does not change the outcome.
    if (Dataset* shown = fib.findDataset(u"IBTDeffieldsValues"_s); shown && shown->isActive()) {
        try {
            shown->refresh();
        } catch (const std::exception&) {
        }
    }
    return result;
}

} // namespace member
