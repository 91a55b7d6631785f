/*
 * Reads, stores and corrects rows of zdef_listy, and runs an admission or a resumption over a list
 * of members. Every save takes its columns and values from columnsOf, so the operation's kind
 * decides which columns are touched. A correction compares the row with what was read inside the
 * update itself, and WithClerksChanges joins the clerk's edits with a row that has changed since.
 * The saves leave the commit to their caller, while the run gathers its whole list first and then
 * commits through MemberBatches as it goes.
 */
#include "member/ListOperation.h"

#include "app/Settings.h"
#include "data/TdmFib.h"
#include "member/FeeChecks.h"
#include "member/MemberBatches.h"
#include "platform/ErrorReport.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbSql.h"
#include "platform/UiService.h"

namespace member {

using namespace Qt::StringLiterals;
using platform::SqlStatement;

namespace {

using platform::textOrNull;

// An invalid date becomes a null that still carries the date type, so the bound value is a typed
// NULL and not a variant without a type.
QVariant dateOrNull(const QDate& date)
{
    return date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate));
}

// The columns an operation of the kind writes, with their values.
QList<std::pair<QString, QVariant>> columnsOf(const ListOperation& op)
{
    // These five columns belong to every kind. USERNAME is a constant, so a correction finds it
    // equal on both sides and leaves it out of the update.
    QList<std::pair<QString, QVariant>> c{{u"NAZWA"_s, textOrNull(op.name)},
                                          {u"TPL_WYDRUK"_s, textOrNull(op.templateFile)},
                                          {u"USERNAME"_s, u"sysdba"_s},
                                          {u"OPERACJA"_s, op.kind},
                                          {u"DATA_OD"_s, dateOrNull(op.date)}};
    // A letter returns early without the resolution and its dates: when a stored suspension
    // becomes a letter, the row keeps its old UCHWALA, DATA_UCHWALY and DATA_PREZYDIUM.
    if (op.kind == ListOperation::Correspondence) {
        c << std::pair{u"TEXT"_s, textOrNull(op.text)} << std::pair{u"KEY1"_s, QVariant(op.correspondenceKind)};
        return c;
    }
    // The cut to 20 characters happens here, so inserts, updates and comparisons all see the same
    // form: a resolution of 23 characters takes part as its first 20.
    c << std::pair{u"UCHWALA"_s, textOrNull(op.resolution.left(ListOperationResolutionLength))}
      << std::pair{u"DATA_UCHWALY"_s, dateOrNull(op.resolutionDate)}
      << std::pair{u"DATA_PREZYDIUM"_s, dateOrNull(op.presidiumDate)};
    if (op.kind == ListOperation::Suspension)
        c << std::pair{u"TEXT"_s, textOrNull(op.text)};
    return c;
}

} // namespace

QString ListOperationFailure(const QString& number, const std::exception& error)
{
    return platform::withLockWaitText(u"Operacja dla "_s + number + u" nie powiodła się!"_s, error);
}

std::optional<ListOperation> ReadListOperation(platform::Transaction& t, int id)
{
    platform::Query q(t, SqlStatement{u"select id, nazwa, tpl_wydruk, operacja, uchwala, data_uchwaly, data_prezydium, "
                                      "data_od, text, key1 from zdef_listy where id = ?"_s,
                                      {id}});
    if (!q.next())
        return std::nullopt;
    ListOperation op;
    op.id = q.value(0).toInt();
    op.name = q.value(1).toString();
    op.templateFile = q.value(2).toString();
    const int kind = q.value(3).toInt();
    // Kinds 1 to 3 are taken as stored; anything else is read as a resumption. A NULL arrives as 0
    // and therefore becomes 4.
    op.kind = kind >= 1 && kind <= 3 ? kind : ListOperation::Resumption;
    op.resolution = q.value(4).toString();
    op.resolutionDate = q.value(5).toDate();
    op.presidiumDate = q.value(6).toDate();
    op.date = q.value(7).toDate();
    op.text = q.value(8).toString();
    op.correspondenceKind = q.value(9).toInt();
    return op;
}

int SaveListOperation(platform::Transaction& t, const ListOperation& op, bool asNew)
{
    const auto columns = columnsOf(op);
    QStringList names;
    platform::SqlParams binds;
    // Names and binds are filled in the same pass, because the SQL below refers to each value by
    // its column's name.
    for (const auto& [name, value] : columns) {
        names << name;
        binds.emplace_back(name, value);
    }
    if (asNew) {
        // The ID is drawn from the sequence before the insert, so it can be returned without
        // reading the row back.
        const int id = static_cast<int>(t.nextValue(u"ID_ZDEF_LISTY"_s));
        binds.emplace_back(u"ID"_s, id);
        t.exec(u"insert into zdef_listy (id, "_s + names.join(u", "_s) + u") values (:ID, :"_s + names.join(u", :"_s) + u")"_s,
               binds);
        return id;
    }
    QStringList sets;
    for (const QString& name : names)
        sets << name + u" = :"_s + name;
    binds.emplace_back(u"ID"_s, op.id);
    t.exec(u"update zdef_listy set "_s + sets.join(u", "_s) + u" where id = :ID"_s, binds);
    return op.id;
}

bool SaveListOperationChanges(platform::Transaction& t, const ListOperation& read, const ListOperation& shown,
                              const ListOperation& now)
{
    // Both sides are compared in the form they would be stored in, after columnsOf has cut the
    // resolution and turned invalid dates into NULL.
    const auto before = columnsOf(shown);
    // What the row held in the columns `now` writes, as the window read it.
    ListOperation readAs = read;
    // With its own kind the read row could lack columns that `now` writes. When a suspension (1)
    // is changed to a letter (3), KEY1 gets an old value to check only because the kind is
    // replaced here.
    readAs.kind = now.kind;
    const auto readColumns = columnsOf(readAs);
    // No value means that the kind does not write the column at all, which differs from a column
    // written as NULL.
    auto valueIn = [](const QList<std::pair<QString, QVariant>>& columns, const QString& name) -> std::optional<QVariant> {
        for (const auto& [column, value] : columns)
            if (column == name)
                return value;
        return std::nullopt;
    };
    // The row as read knows an empty text or kind only as '' or 0, which an older register may hold as NULL.
    static const QStringList dates{u"DATA_OD"_s, u"DATA_UCHWALY"_s, u"DATA_PREZYDIUM"_s};
    static const QStringList numbers{u"OPERACJA"_s, u"KEY1"_s};
    QStringList sets, checks;
    platform::SqlParams binds;
    for (const auto& [name, value] : columnsOf(now)) {
        // A column the shown kind did not write has no shown value and is always stored: going
        // from 1 to 3 writes KEY1 even when it is 0.
        const std::optional<QVariant> shownValue = valueIn(before, name);
        if (shownValue && platform::sameFieldValue(*shownValue, value))
            continue;
        sets << name + u" = :"_s + name;
        binds.emplace_back(name, value);
        // The kind's old value must come from `read`, since readColumns already carries the new
        // kind.
        const QVariant old = name == u"OPERACJA"_s ? QVariant(read.kind) : valueIn(readColumns, name).value_or(QVariant());
        if (dates.contains(name)) {
            // Two NULL dates count as equal here, where a plain = would never match them and the
            // correction would be refused.
            checks << u"cast("_s + name + u" as date) is not distinct from :OLD_"_s + name;
            binds.emplace_back(u"OLD_"_s + name, old);
        } else if (numbers.contains(name)) {
            checks << u"coalesce("_s + name + u", 0) = :OLD_"_s + name;
            binds.emplace_back(u"OLD_"_s + name, old.isNull() ? QVariant(0) : old);
        } else {
            checks << u"coalesce("_s + name + u", '') = coalesce(cast(:OLD_"_s + name + u" as varchar(255)), '')"_s;
            binds.emplace_back(u"OLD_"_s + name, old);
        }
    }
    if (sets.isEmpty())
        return true;
    binds.emplace_back(u"ID"_s, read.id);
    // Check and write are one statement, so no other desk can slip in between them. The count is 0
    // when the row is gone or a checked column differs.
    return t.exec(u"update zdef_listy set "_s + sets.join(u", "_s) + u" where id = :ID and "_s + checks.join(u" and "_s), binds)
        == 1;
}

ListOperation WithClerksChanges(const ListOperation& stored, const ListOperation& read, const ListOperation& shown,
                                const ListOperation& now)
{
    ListOperation merged = stored;
    // The clerk's change is measured against `shown`, not `read`, so a difference made only by
    // showing the value is not taken for his. With name A read and shown and B typed, a stored A
    // becomes B, but a stored C stays C.
    auto take = [&](auto ListOperation::*field) {
        if (shown.*field != now.*field && stored.*field == read.*field)
            merged.*field = now.*field;
    };
    take(&ListOperation::name);
    take(&ListOperation::templateFile);
    take(&ListOperation::kind);
    take(&ListOperation::resolution);
    take(&ListOperation::resolutionDate);
    take(&ListOperation::presidiumDate);
    take(&ListOperation::date);
    take(&ListOperation::text);
    take(&ListOperation::correspondenceKind);
    return merged;
}

ListRunOutcome ExecuteListOperation(const FeeCheckContext& caller, const SqlStatement& keys, const ListOperation& op,
                                    const std::function<void()>& step,
                                    const std::function<void(const QString&, const std::exception&)>& failed)
{
    // Declared before the batches and therefore destroyed after them, so the bound still holds
    // while an unfinished batch is rolled back.
    std::optional<platform::HalfLockWaits> bounded;
    if (op.kind == ListOperation::Resumption)
        bounded.emplace();
    MemberBatches batches(caller.transaction);
    // The fees of the operation's year are read once for the whole list; a message of the checks
    // is shown only after what the run holds is committed.
    const FeeCheckContext context{caller.fib,     caller.transaction, CachedFeeReader(caller.fee),
                                  caller.workDate, caller.feeEntry,    [&batches] { batches.commitInHand(); }};
    ListRunOutcome outcome;
    const bool admission = op.kind == ListOperation::Admission;
    const bool resumption = op.kind == ListOperation::Resumption;
    // An admission decides by what one read of the whole list gives; a resumption ends each
    // member's newest entry in force, as his card lists it.
    QList<AcceptanceMember> members;
    // Runs parallel to `members`: the entry at index i belongs to the member at index i, and 0
    // stands for a member without a valid entry.
    QList<int> latestEntries;
    if (admission) {
        members = ReadAcceptanceMembers(context.transaction, keys, context.workDate);
    } else {
        // The query lives only as long as this loop, so its cursor is gone before the first batch
        // commits.
        for (platform::Query q(context.transaction,
                               SqlStatement{u"select w.wrk_id, w.nr_ident, (select first 1 z.id from zawiesz z where "
                                            "z.wrk_id = w.wrk_id and z.valid = '1' order by z.data_od desc, z.id desc) "
                                            "from workers w where w.wrk_id in ("_s
                                                + keys.sql + u") order by w.nr_ident, w.wrk_id"_s,
                                            keys.binds});
             q.next();) {
            AcceptanceMember m;
            m.wrkId = q.value(0).toInt();
            m.number = q.value(1).toString();
            members.append(std::move(m));
            latestEntries.append(q.value(2).toInt());
        }
    }
    outcome.members = static_cast<int>(members.size());
    // The other kinds only count the members and move the progress on; no batch is begun for them.
    if (!admission && !resumption) {
        for (qsizetype i = 0; i < members.size(); ++i)
            if (step)
                step();
        return outcome;
    }
    AcceptanceRecorder recorder(context, {op.date, op.resolutionDate, op.resolution});
    for (qsizetype i = 0; i < members.size(); ++i) {
        const AcceptanceMember& m = members.at(i);
        // The write guard is read as each batch begins; closed, it ends the run after its message.
        if (batches.beginMember() && !context.fib.IsWriteAllowed(context.transaction)) {
            // beginMember has already opened a transaction and counted this member, so that
            // transaction is ended before the message waits for the clerk.
            batches.commitInHand();
            platform::ui().plain(QString::fromUtf8(app::ExSynchroDB().what()));
            break;
        }
        try {
            const FeeCheckOutcome result =
                admission ? recorder.record(m)
                          : ApplyUnsuspendResolution(context, m.wrkId, latestEntries.at(i), op.date, op.resolutionDate,
                                                     op.resolution);
            // Any result besides Written and WriteRefused adds nothing to the outcome, and the run
            // goes on to the next member.
            if (result == FeeCheckOutcome::Written)
                ++outcome.written;
            // Refused by the guard that closed within the batch: its message was shown once.
            if (result == FeeCheckOutcome::WriteRefused)
                break;
        } catch (const std::exception& e) {
            // A lost connection ends the run; the batch in hand is undone, the ones before stay.
            if (platform::stopsTheLoop(e))
                throw;
            // The failed member's number is noted first, then the members before him in the batch
            // are committed, even when no `failed` callback was given.
            outcome.failedNumbers << m.number;
            batches.commitInHand();
            if (failed)
                failed(m.number, e);
        }
        // Reached for a failed member too, so the progress keeps pace with the list; a run ended
        // by the guard skips it.
        if (step)
            step();
    }
    // Also reached after a break, so what was written before the guard closed is kept.
    batches.commit();
    return outcome;
}

} // namespace member
