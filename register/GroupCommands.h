#pragma once

#include "register/SqlStatement.h"

#include <QDate>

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
QList<SqlStatement> journalRemovalForAll(const SqlStatement& members, int journalId, const QString& access);
QList<SqlStatement> trainingForAll(const SqlStatement& members, int trainingId, bool invited);
QList<SqlStatement> functionForAll(const SqlStatement& members, int functionId);
QList<SqlStatement> groupChangeForAll(const SqlStatement& members, const QString& group);
QList<SqlStatement> accountCleanUpForAll(const SqlStatement& members);

// Adds the members of the selection to a list (those already on it are left alone).
QList<SqlStatement> addToList(const SqlStatement& members, int listId);

// Runs the statements in one transaction on `transaction`: everything or nothing. With `guarded`
// the synchronisation switch is read first, in the same transaction, and a closed switch throws
// app::ExSynchroDB before anything is written. A database error throws platform::DbError. Returns
// the rows the statements affected.
int runInOneTransaction(platform::Transaction& transaction, const QList<SqlStatement>& statements, bool guarded);

} // namespace reg
