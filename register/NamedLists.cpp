/*
 * Builds the SQL that adds members to a named list, takes them off or deletes the list, and hands
 * it to runInOneTransaction. Table and key names come from ListTables, so the same statements
 * serve both families of lists. The two commands at the end settle the list and the member through
 * ListCommandHost's callbacks, warn when there is no list to work on, and then call the functions
 * above.
 */
#include "register/NamedLists.h"

#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/UiService.h"
#include "register/GroupCommands.h"

namespace reg {

int addMembersToList(platform::Transaction& transaction, const SqlStatement& members, int listId, const ListTables& tables)
{
    // The list is read in the transaction that adds, so that a list deleted meanwhile is told as
    // such; one deleted after the read is refused by the database's key.
    const auto listExists = [&](platform::Transaction& t) {
        if (!t.queryValue(SqlStatement{QStringLiteral("select id from %1 where id = ?").arg(tables.lists), {listId}}).isValid())
            throw platform::DbRowGone(ListGoneText);
    };
    return runInOneTransaction(transaction, addToList(members, listId, tables), false, listExists);
}

int addMemberToList(platform::Transaction& transaction, int wrkId, int listId, const ListTables& tables)
{
    // A wrkId with no row in the source table selects nothing, so nobody is added.
    return addMembersToList(
        transaction, {QStringLiteral("select %1 from %2 where %1 = ?").arg(tables.key, tables.source), {wrkId}}, listId, tables);
}

int removeFromList(platform::Transaction& transaction, int listId, int wrkId, const ListTables& tables)
{
    SqlStatement s{QStringLiteral("delete from %1 where id_listy = ?").arg(tables.members), {listId}};
    // The extra condition and its bind are added together, so placeholders and binds stay in step.
    if (wrkId != 0) {
        s.sql += QStringLiteral(" and %1 = ?").arg(tables.key);
        s.binds.append(wrkId);
    }
    return runInOneTransaction(transaction, {s}, false);
}

void deleteList(platform::Transaction& transaction, int listId, const ListTables& tables)
{
    // The member rows refer to the list by id_listy, so they go before the list's own row.
    runInOneTransaction(transaction,
                        {{QStringLiteral("delete from %1 where id_listy = ?").arg(tables.members), {listId}},
                         {QStringLiteral("delete from %1 where id = ?").arg(tables.lists), {listId}}},
                        false);
}

void ListAddCommand(platform::Transaction& transaction, platform::Dataset& lists, const ListCommandHost& host, bool all,
                    const ListTables& tables)
{
    if (lists.isEmpty()) {
        platform::ui().warning(NoListsText);
        return;
    }
    const int listId = host.chooseList ? host.chooseList() : 0;
    if (listId == 0) {
        platform::ui().warning(NoListChosenText);
        return;
    }
    platform::WaitCursor wait;
    if (all)
        addMembersToList(transaction, host.selection(), listId, tables);
    else if (const int wrkId = host.currentMemberId())
        addMemberToList(transaction, wrkId, listId, tables);
}

void ListDelCommand(platform::Transaction& transaction, const ListCommandHost& host, bool all, const ListTables& tables)
{
    const int listId = host.searchListId ? host.searchListId() : 0;
    if (listId == 0) {
        platform::ui().warning(NoListChosenText);
        return;
    }
    const int wrkId = all ? 0 : host.currentMemberId();
    // removeFromList reads 0 as the whole list, so without this return a missing current member
    // would clear it.
    if (!all && wrkId == 0)
        return;
    {
        // The inner block ends the wait cursor before the requery starts.
        platform::WaitCursor wait;
        removeFromList(transaction, listId, wrkId, tables);
    }
    if (host.requery)
        host.requery();
}

} // namespace reg
