#pragma once

#include "register/MemberQuery.h"

#include <QVariant>

#include <optional>

#include <functional>

namespace platform {
class Transaction;
}

namespace reg {

class CommandRegistry;
class TfmMain;

// What the advanced search, the list commands and the group commands need of the member list;
// the member list fills it in when it is made. Until then the commands that need it do nothing.
struct MemberListAccess {
    std::function<MemberQuery()> currentQuery;                 // the list's query, all its parts
    std::function<QVariant(const QString& field)> memberValue; // a field of the current member
    std::function<int()> searchListId;                         // the key of dbcbListSearch, 0 for none
    std::function<void(int listId)> showList;                  // ticks cbListSearch, sets the key, re-queries;
                                                               // 0 unticks it
    std::function<void()> clearSearch;                         // bbClearSearchClick
    std::function<void(bool on)> setAdSearch;                  // ticks or unticks cbAdSearch
    std::function<void()> requery;                             // leFiNrChange
    std::function<void()> listsChanged;                        // refills dbcbListSearch, keeping its choice
};
void setMemberListAccess(MemberListAccess access);
const MemberListAccess& memberListAccess();

// The advanced search's parts while cbAdSearch is ticked (the last accepted search).
SearchParts AdvancedSearchParts();
// "Wybierz opcje": the advanced search window, modally.
void ShowAdvancedSearch();
// Builds the advanced search's field catalogue for the office just logged in; releases it at logout.
void BuildSearchFieldCatalogue();
void FreeSearchFieldCatalogue();

// Registers the advanced search and list windows (fmAdvancedSearch, fmListy) and the commands of
// the lists, the group commands, help and news. In the national office the commands that work on
// the local database are disabled.
void RegisterSearchCommands(TfmMain& main, CommandRegistry& commands);
// After a login: the field catalogue for the office; in the national office the commands of the
// local database disabled.
void SearchSessionOpened(TfmMain& main);
// The commands that need the local database.
const QStringList& localDatabaseCommands();

} // namespace reg

namespace reg {

// The choice windows of the member side records in their "choose only" mode, which that subsystem
// supplies: a journal, a training or a function for the group commands. Each returns nothing when
// the window was cancelled.
class GroupChoices {
public:
    virtual ~GroupChoices() = default;
    struct Journal { int id = 0; QString access; QString title; }; // id 0: none chosen
    struct Training { int id = 0; bool invited = false; QString text; };
    struct Function { int id = 0; QString name; };
    virtual std::optional<Journal> chooseJournal() = 0;
    virtual std::optional<Training> chooseTraining() = 0;
    virtual std::optional<Function> chooseFunction() = 0;
};
void setGroupChoices(GroupChoices* choices);

// The list operations' window of the member status subsystem (TfmListaOpAdd), which it supplies:
// mode 0 a new operation, mode 1 the operation on which IBTZdefListy stands.
class ListOperations {
public:
    virtual ~ListOperations() = default;
    virtual void showListaOpAdd(int mode) = 0;
};
void setListOperations(ListOperations* operations);

// The operations tab's list-operation box: the rows of IBTZdefListyOp (shown NAZWA, key ID).
void FillListOperations(TfmMain& main);

// The journal, training and function commands over the selection: the choice, its checks and
// question, then one statement in one transaction. Exposed for the tests.
enum class GroupChoiceCommand { JournalAdd, JournalRemove, Training, Function };
void RunGroupChoiceCommand(platform::Transaction& transaction, GroupChoiceCommand command, const SqlStatement& members);

} // namespace reg
