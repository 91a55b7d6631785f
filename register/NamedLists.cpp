#include "register/NamedLists.h"

#include "platform/Dataset.h"
#include "platform/UiService.h"
#include "register/GroupCommands.h"

namespace reg {

int addMembersToList(platform::Transaction& transaction, const SqlStatement& members, int listId)
{
    return runInOneTransaction(transaction, addToList(members, listId), false);
}

int addMemberToList(platform::Transaction& transaction, int wrkId, int listId)
{
    return addMembersToList(transaction, {QStringLiteral("select wrk_id from workers where wrk_id = ?"), {wrkId}}, listId);
}

int removeFromList(platform::Transaction& transaction, int listId, int wrkId)
{
    SqlStatement s{QStringLiteral("delete from listy_dane where id_listy = ?"), {listId}};
    if (wrkId != 0) {
        s.sql += QStringLiteral(" and wrk_id = ?");
        s.binds.append(wrkId);
    }
    return runInOneTransaction(transaction, {s}, false);
}

void deleteList(platform::Transaction& transaction, int listId)
{
    runInOneTransaction(transaction,
                        {{QStringLiteral("delete from listy_dane where id_listy = ?"), {listId}},
                         {QStringLiteral("delete from zdef_listy where id = ?"), {listId}}},
                        false);
}

void ListAddCommand(platform::Transaction& transaction, platform::Dataset& lists, const ListCommandHost& host, bool all)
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
        addMembersToList(transaction, host.selection(), listId);
    else if (const int wrkId = host.currentMemberId())
        addMemberToList(transaction, wrkId, listId);
}

void ListDelCommand(platform::Transaction& transaction, const ListCommandHost& host, bool all)
{
    const int listId = host.searchListId ? host.searchListId() : 0;
    if (listId == 0) {
        platform::ui().warning(NoListChosenText);
        return;
    }
    const int wrkId = all ? 0 : host.currentMemberId();
    if (!all && wrkId == 0)
        return;
    {
        platform::WaitCursor wait;
        removeFromList(transaction, listId, wrkId);
    }
    if (host.requery)
        host.requery();
}

} // namespace reg
