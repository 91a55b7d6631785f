#pragma once

#include "register/GroupCommands.h"
#include "register/SqlStatement.h"

#include <functional>

namespace platform {
class Dataset;
class Transaction;
} // namespace platform

// The named member lists' writes on the local database: each command is one transaction.
namespace reg {

inline const QString NoListsText = QStringLiteral("Nie ma zdefiniowanych list!");
inline const QString NoListChosenText = QStringLiteral("Nie wybrano listy!");
inline const QString NoListSelectedText = QStringLiteral("Nie wybrano żadnej listy!");
inline const QString ListGoneText =
    QStringLiteral("Wybrana lista została usunięta przez innego użytkownika. Nikogo do niej nie dodano.");

// Adds the members of the selection (member keys) to the list; members already on it stay once.
// A list that another desk deleted meanwhile takes nobody: platform::DbRowGone with ListGoneText.
// The functions below work on the member register's lists unless given the other family's tables.
int addMembersToList(platform::Transaction& transaction, const SqlStatement& members, int listId,
                     const ListTables& tables = MemberListTables());
// Adds one member to the list unless already there.
int addMemberToList(platform::Transaction& transaction, int wrkId, int listId, const ListTables& tables = MemberListTables());
// Takes one member off the list, or every member when wrkId is 0.
int removeFromList(platform::Transaction& transaction, int listId, int wrkId = 0, const ListTables& tables = MemberListTables());
// Deletes the list with its members.
void deleteList(platform::Transaction& transaction, int listId, const ListTables& tables = MemberListTables());

// What the list commands need of the main window's member list.
struct ListCommandHost {
    std::function<int()> currentMemberId;        // 0 when the list is empty
    std::function<SqlStatement()> selection;     // the member keys of the whole current search
    std::function<int()> searchListId;           // the key of dbcbListSearch, 0 when it shows none
    std::function<int()> chooseList;             // the list window in mode "1": the chosen id, 0 for none
    std::function<void()> requery;               // leFiNrChange, back on the same member
};

// The main window's list commands: "Dodaj do listy", "Dodaj wszystkich", "Usuń z listy",
// "Wyczyść listę". `lists` is IBTZdefListy (its emptiness is asked first).
void ListAddCommand(platform::Transaction& transaction, platform::Dataset& lists, const ListCommandHost& host, bool all,
                    const ListTables& tables = MemberListTables());
void ListDelCommand(platform::Transaction& transaction, const ListCommandHost& host, bool all,
                    const ListTables& tables = MemberListTables());

} // namespace reg
