#pragma once

#include "register/SqlStatement.h"

#include <QDate>

#include <functional>

namespace platform {
class Transaction;
}

// The group commands over the members of the current search, and the named lists' writes: each
// is one set-based statement (or a few) over the distinct members of the whole unpaged search,
// run in one transaction of its own.
namespace reg {

// The statements of one group command; `members` is the selection's member keys (MemberQuery::
// memberKeysStatement: "select distinct workers.wrk_id from ...").
QList<SqlStatement> correspondenceForAll(const SqlStatement& members, const QDate& sent, int kind, const QString& text);
QList<SqlStatement> journalForAll(const SqlStatement& members, int journalId, const QString& access);

// The national chamber's journals: listed beside the own chamber's, never changed here.
inline const QString NationalAccess = QStringLiteral("x");
// The messages for a journal another desk deleted from the catalogue before the subscriptions to it
// were stored: one member's, and the group command's.
inline const QString JournalGoneText =
    QStringLiteral("Czasopismo zostało usunięte z katalogu przez innego użytkownika. Subskrypcja nie została zapisana.");
inline const QString JournalGoneForAllText = QStringLiteral(
    "Czasopismo zostało usunięte z katalogu przez innego użytkownika. Żadna subskrypcja nie została zapisana.");
// Reads and locks the journal (ID, DOSTEP) in the transaction that writes subscriptions to it, so
// that another desk cannot delete it before that transaction ends; false when the catalogue no
// longer holds it. The national chamber's journals are looked for first among their own.
bool lockJournal(platform::Transaction& transaction, qint64 journalId, const QString& access);
QList<SqlStatement> journalRemovalForAll(const SqlStatement& members, int journalId, const QString& access);
QList<SqlStatement> trainingForAll(const SqlStatement& members, int trainingId, bool invited);
QList<SqlStatement> functionForAll(const SqlStatement& members, int functionId);
QList<SqlStatement> groupChangeForAll(const SqlStatement& members, const QString& group);
QList<SqlStatement> accountCleanUpForAll(const SqlStatement& members);

// The tables of one family of named lists: the member register's lists of members and the
// building-qualifications register's lists of persons. Only these two exist; no caller composes one.
struct ListTables {
    QString lists;   // the list definitions, keyed by ID
    QString members; // one row per list member: ID_LISTY and the key column
    QString key;     // the member's key column in `members` and in `source`
    QString source;  // the table the key comes from
};
const ListTables& MemberListTables();
const ListTables& RubListTables();

// Adds the members of the selection to a list (those already on it are left alone); the
// selection's rows carry the key column of `tables`.
QList<SqlStatement> addToList(const SqlStatement& members, int listId, const ListTables& tables = MemberListTables());

// Runs the statements in one transaction on `transaction`: everything or nothing. With `guarded`
// the synchronisation switch is read first, in the same transaction, and a closed switch throws
// app::ExSynchroDB before anything is written; then `check` (when given) reads there what the
// statements decide on, and throws to write nothing. A database error throws platform::DbError.
// Returns the rows the statements affected.
int runInOneTransaction(platform::Transaction& transaction, const QList<SqlStatement>& statements, bool guarded,
                        const std::function<void(platform::Transaction&)>& check = {});

} // namespace reg
