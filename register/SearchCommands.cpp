/*
 * Connects the main window's search, list and group commands to the windows and statements that
 * carry them out. RegisterSearchCommands binds handler names to functions and registers factories
 * for the windows; SearchSessionOpened then fills in what depends on the database logged in to.
 * Handlers reach the member list through the callbacks in g_access, read at the moment of the
 * click, so the list can be supplied after registration. Most of the list and group commands run
 * through local(), which keeps them off the national office's database and shows their database
 * errors.
 */
#include "register/SearchCommands.h"

#include "app/Application.h"
#include "app/Services.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/TfmAbout.h"
#include "app/TfmGuage.h"
#include "app/TfmUstawieniaKolorow.h"
#include "app/TfmUstawieniaZadan.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "data/TdbWeb.h"
#include "data/TfmCheckOsoba.h"
#include "data/TfmDBMonitor.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/GroupCommands.h"
#include "register/NamedLists.h"
#include "register/SmallCommands.h"
#include "register/TfmAdvancedSearch.h"
#include "register/TfmGroupAll.h"
#include "register/TfmKorespAddAll.h"
#include "register/TfmListy.h"
#include "register/TfmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>

namespace reg {

namespace {

// The member list's callbacks, any of which may be empty; the code here tests one before calling
// it.
MemberListAccess g_access;
// Not owned. While it is null, RunGroupChoiceCommand returns without doing anything.
GroupChoices* g_choices = nullptr;
ListOperations* g_operations = nullptr;
// Set together with g_commands in RegisterSearchCommands; the operation handlers use both when
// they are clicked, so the window and the registry have to outlive them.
TfmMain* g_main = nullptr;
CommandRegistry* g_commands = nullptr;

app::SessionState& session()
{
    return app::Application::instance().session();
}

TfmAdvancedSearch* advancedSearch()
{
    return app::instanceOf<TfmAdvancedSearch>("fmAdvancedSearch");
}

TfmListy* listWindow()
{
    return app::instanceOf<TfmListy>("fmListy");
}

platform::Transaction& groupTransaction(data::TdmFib& dm)
{
    // Takes the transaction that ibqWorkersUpdAll is assigned to, so the group commands count and
    // write in the same one.
    return dm.ibdGalmo.transaction(dm.ibqWorkersUpdAll().transactionName());
}

// The member keys of the whole current search; nothing without a member list.
std::optional<SqlStatement> selection()
{
    if (!g_access.currentQuery)
        return std::nullopt;
    return g_access.currentQuery().memberKeysStatement();
}

int selectionCount(platform::Transaction& transaction, const SqlStatement& keys)
{
    // The wrapping text adds no placeholder of its own, so the binds of the inner statement fit
    // unchanged.
    const SqlStatement count{QStringLiteral("select count(*) from (") + keys.sql + QStringLiteral(") k"), keys.binds};
    return transaction.queryValue(count).toInt();
}

int currentMemberId()
{
    // An empty or non-numeric WRK_ID also reads as 0, which the list commands take as no current
    // member.
    return g_access.memberValue ? g_access.memberValue(QStringLiteral("WRK_ID")).toInt() : 0;
}

// Runs a command of the local database: a database error is shown and written to the log as every
// other; the national office has none of these commands.
void local(const std::function<void(data::TdmFib&)>& work)
{
    data::TdmFib* dm = data::dmFib();
    // The command is dropped without a message here; SearchSessionOpened disables the matching
    // controls in the national office.
    if (!dm || !dm->Connected() || app::IsNationalOffice())
        return;
    try {
        work(*dm);
    } catch (const app::ExSynchroDB& e) {
        platform::ui().error(e.Message());
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

ListCommandHost listHost()
{
    ListCommandHost host;
    host.currentMemberId = currentMemberId;
    // The empty statement stands for a missing member list; listAdd returns before it could be
    // run.
    host.selection = [] { return selection().value_or(SqlStatement{}); };
    host.searchListId = [] { return g_access.searchListId ? g_access.searchListId() : 0; };
    host.chooseList = [] {
        TfmListy* w = listWindow();
        // The window is kept between uses, so without clearing, closing it with no choice would
        // return the list chosen last time.
        w->SelectedListId.clear();
        w->OpenMode = QStringLiteral("1");
        w->Login = session().settings.Login;
        platform::ui().execDialog(*w);
        // Empty text converts to 0, which ListAddCommand reports as no list chosen.
        return w->SelectedListId.toInt();
    };
    host.requery = [] {
        if (g_access.requery)
            g_access.requery();
    };
    return host;
}

// A list made, renamed or removed in the lists' windows can be chosen in the search panel at once.
void listsChanged()
{
    if (g_access.listsChanged)
        g_access.listsChanged();
}

void listAdd(bool all)
{
    local([all](data::TdmFib& dm) {
        // Checked before ListAddCommand, so the user is not asked to choose a list when there is
        // no selection to add.
        if (all && !g_access.currentQuery)
            return;
        ListAddCommand(dm.ibTrans(), dm[QStringLiteral("IBTZdefListy")], listHost(), all);
    });
    // Called even when nobody was added, since lists may have been changed in the window that
    // chooseList opened.
    listsChanged();
}

void listDel(bool all)
{
    local([all](data::TdmFib& dm) { ListDelCommand(dm.ibTrans(), listHost(), all); });
}

void manageLists()
{
    local([](data::TdmFib&) {
        TfmListy* w = listWindow();
        w->OpenMode = QStringLiteral("2");
        w->Login = session().settings.Login;
        platform::ui().execDialog(*w);
    });
    listsChanged();
}

void correspondenceForAllCommand()
{
    local([](data::TdmFib& dm) {
        const auto keys = selection();
        if (!keys)
            return;
        platform::Transaction& tr = groupTransaction(dm);
        const int n = selectionCount(tr, *keys);
        // An empty selection ends the command without a question; otherwise the user confirms the
        // number counted just before.
        if (n == 0 || !platform::ui().askYesNo(correspondenceQuestion(n)))
            return;
        TfmKorespAddAll w(tr, app::instanceOf<QWidget>("fmMain"));
        w.SelectionSql = *keys;
        w.guage = app::instanceOf<app::TfmGuage>("fmGuage");
        platform::ui().execDialog(w);
    });
}

void groupChangeCommand()
{
    local([](data::TdmFib& dm) {
        const auto keys = selection();
        if (!keys)
            return;
        TfmGroupAll w(groupTransaction(dm), app::instanceOf<QWidget>("fmMain"));
        w.SelectionSql = *keys;
        w.guage = app::instanceOf<app::TfmGuage>("fmGuage");
        w.requery = g_access.requery;
        platform::ui().execDialog(w);
    });
}

void trimAccountsCommand()
{
    local([](data::TdmFib& dm) {
        const auto keys = selection();
        if (!keys)
            return;
        // The progress note and the wait cursor belong to this scope, so they also go away when
        // the clean-up throws and local() shows the error.
        app::TfmGuage::Run run(*app::instanceOf<app::TfmGuage>("fmGuage"),
                               QStringLiteral("Usuwanie spacji z numerów kont\nProszę czekać..."), -1);
        platform::WaitCursor wait;
        runInOneTransaction(groupTransaction(dm), accountCleanUpForAll(*keys), true);
    });
}

void groupChoiceCommand(GroupChoiceCommand command)
{
    local([command](data::TdmFib& dm) {
        if (const auto keys = selection())
            RunGroupChoiceCommand(groupTransaction(dm), command, *keys);
    });
}

// The key of the operation chosen in dbcbListyOperacji, 0 for none.
int operationKey(TfmMain& main)
{
    auto* box = main.findChild<QComboBox*>(QStringLiteral("dbcbListyOperacji"));
    // The item data is the ID that FillListOperations stored; right after filling, the index is -1
    // and the result 0.
    return box && box->currentIndex() >= 0 ? box->currentData().toInt() : 0;
}

// "Nowa operacja" and "Zatwierdź" open the operations' window: they exist while it is supplied.
void registerOperationCommands()
{
    // Both setListOperations and RegisterSearchCommands call this, in either order; the commands
    // appear once both have run.
    if (!g_commands || !g_main)
        return;
    if (!g_operations) {
        g_commands->remove(QStringLiteral("bbOperacjaNewClick"));
        g_commands->remove(QStringLiteral("bbOperacjaCommitClick"));
        return;
    }
    // An operation carried out over the list may have changed the current member's dues and balances:
    // the payments tab reads them again when the window closes.
    const auto showOperation = [](int mode) {
        // g_operations is used without a test because setListOperations removes both commands when
        // it is given null.
        g_operations->showListaOpAdd(mode);
        listsChanged();
        for (const char* refresh : {"RefreshBalances", "UpdatePaymentsTabState", "UpdateTransferRefundButtons"})
            g_commands->run(QString::fromLatin1(refresh));
    };
    // Mode 0 opens the window for a new operation, mode 1 for carrying out the one chosen in the
    // box.
    g_commands->add(QStringLiteral("bbOperacjaNewClick"), [showOperation] { showOperation(0); });
    g_commands->add(QStringLiteral("bbOperacjaCommitClick"), [showOperation] {
        // The choice is checked outside local(), so the warning appears even without a local
        // connection.
        const int key = operationKey(*g_main);
        if (key == 0) {
            platform::ui().warning(QStringLiteral("Nie wybrano żadnej operacji na listach!"));
            return;
        }
        local([key, showOperation](data::TdmFib& dm) {
            // showListaOpAdd takes only a mode, so the chosen operation is handed over by making
            // it the current row of this dataset.
            platform::Dataset& lists = dm[QStringLiteral("IBTZdefListy")];
            if (!lists.isActive())
                lists.open();
            // An operation made since the lists were read is found after a refresh.
            if (!lists.locate(QStringLiteral("ID"), {key})) {
                lists.refresh();
                lists.locate(QStringLiteral("ID"), {key});
            }
            showOperation(1);
        });
    });
}

} // namespace

// Passing null withdraws the two operation commands; passing an object adds them, or leaves that
// to RegisterSearchCommands if the registry is not known yet.
void setListOperations(ListOperations* operations)
{
    g_operations = operations;
    registerOperationCommands();
}

void FillListOperations(TfmMain& main)
{
    auto* box = main.findChild<QComboBox*>(QStringLiteral("dbcbListyOperacji"));
    data::TdmFib* dm = data::dmFib();
    if (!box || !dm || !dm->Connected())
        return;
    platform::Dataset& operations = (*dm)[QStringLiteral("IBTZdefListyOp")];
    if (!operations.isActive())
        operations.open();
    // All rows are fetched first so that rowCount covers the whole dataset and no operation is
    // left out of the box.
    operations.fetchAll();
    box->clear();
    for (int row = 0; row < operations.rowCount(); ++row) {
        operations.moveTo(row);
        // The ID travels as item data, and operationKey reads it back from there.
        box->addItem(operations.value(QStringLiteral("NAZWA")).toString(), operations.value(QStringLiteral("ID")));
    }
    // A combo box selects its first item when one is added to an empty box; the reset keeps an
    // operation from looking chosen before the user picks one.
    box->setCurrentIndex(-1);
}

void setGroupChoices(GroupChoices* choices)
{
    g_choices = choices;
}

// Every case runs the same course: choose, build the statements, ask, write. A cancelled choice
// ends it silently, while a choice with id 0 brings a warning. It catches the database errors of
// the write itself, so a caller need not go through local() for them.
void RunGroupChoiceCommand(platform::Transaction& transaction, GroupChoiceCommand command, const SqlStatement& members)
{
    if (!g_choices)
        return;
    QList<SqlStatement> statements;
    QString question;
    QString failure;
    // What the statements decide on, read again in their transaction before they write.
    std::function<void(platform::Transaction&)> check;
    switch (command) {
    case GroupChoiceCommand::JournalAdd:
    case GroupChoiceCommand::JournalRemove: {
        const auto journal = g_choices->chooseJournal();
        if (!journal)
            return;
        if (journal->id == 0) {
            platform::ui().warning(QStringLiteral("Nie wybrano żadnego czasopisma!"));
            return;
        }
        if (command == GroupChoiceCommand::JournalAdd) {
            question = QStringLiteral("Czy na pewno chcesz dodać dla wybranych członków czasopismo '%1'?").arg(journal->title);
            statements = journalForAll(members, journal->id, journal->access);
            failure = QStringLiteral("Błąd dodawania czasopism!");
            // A journal another desk deleted from the catalogue meanwhile is given to nobody; one
            // being deleted waits for these subscriptions.
            check = [id = journal->id, access = journal->access](platform::Transaction& t) {
                // The id and access are copied into the lambda because the chosen journal is gone
                // when runInOneTransaction calls it. Throwing here stops the run before the
                // statements write.
                if (!lockJournal(t, id, access))
                    throw platform::DbRowGone(JournalGoneForAllText);
            };
        } else {
            question = QStringLiteral("Czy na pewno chcesz usunąć wybranym członków czasopismo '%1'?").arg(journal->title);
            statements = journalRemovalForAll(members, journal->id, journal->access);
            failure = QStringLiteral("Błąd usuwania czasopism!");
        }
        break;
    }
    case GroupChoiceCommand::Training: {
        const auto training = g_choices->chooseTraining();
        if (!training)
            return;
        if (training->id == 0) {
            platform::ui().warning(QStringLiteral("Nie wybrano żadnego szkolenia!"));
            return;
        }
        question = QStringLiteral("Czy na pewno chcesz dodać dla wybranych członków szkolenie '%1'?").arg(training->text);
        statements = trainingForAll(members, training->id, training->invited);
        failure = QStringLiteral("Błąd dodawania osoby na szkolenie!");
        break;
    }
    case GroupChoiceCommand::Function: {
        const auto function = g_choices->chooseFunction();
        if (!function)
            return;
        if (function->id == 0) {
            platform::ui().warning(QStringLiteral("Nie wybrano żadnej funkcji!"));
            return;
        }
        question = QStringLiteral("Czy na pewno chcesz dodać dla wybranych członków funkcję '%1'?").arg(function->name);
        statements = functionForAll(members, function->id);
        failure = QStringLiteral("Błąd dodawania funkcji dla osoby!");
        break;
    }
    }
    // Asked before the transaction's work begins, so the journal's lock is not held while the user
    // thinks.
    if (!platform::ui().askYesNo(question))
        return;
    try {
        platform::WaitCursor wait;
        runInOneTransaction(transaction, statements, true, check);
    } catch (const app::ExSynchroDB& e) {
        platform::ui().error(e.Message());
    } catch (const platform::DbRowGone& e) {
        // Handled ahead of the general database error so that the message thrown by the check is
        // shown, as a warning, in place of the failure text.
        platform::ui().warning(e.message());
    } catch (const platform::DbError& e) {
        // A member's row held by another desk past the bound: the one statement over all members
        // was rolled back whole, and the clerk is told so.
        platform::ui().error(e.lockTimedOut() ? platform::wholeRunHeldText() : failure);
    }
}

void setMemberListAccess(MemberListAccess access)
{
    // Replaces all callbacks at once; commands already registered use the new ones from their next
    // click.
    g_access = std::move(access);
}

const MemberListAccess& memberListAccess()
{
    return g_access;
}

SearchParts AdvancedSearchParts()
{
    // isCreated is asked first so that reading the search does not create the window; a window
    // never opened holds no search.
    return app::Application::instance().isCreated(QStringLiteral("fmAdvancedSearch")) ? advancedSearch()->Parts
                                                                                       : SearchParts{};
}

void ShowAdvancedSearch()
{
    platform::ui().execDialog(*advancedSearch());
}

void BuildSearchFieldCatalogue()
{
    platform::Connection* c = app::ActiveConnection();
    if (!c || !c->isOpen())
        return;
    const bool national = app::IsNationalOffice();
    // The dictionaries the login has just opened in the office's data module serve as they are.
    const DictionaryDatasets datasets = [national](const QString& name) -> platform::Dataset* {
        if (national) {
            data::Tdb* central = data::db();
            return central ? central->find(name) : nullptr;
        }
        data::TdmFib* local = data::dmFib();
        return local ? local->findDataset(name) : nullptr;
    };
    // The window gets a lookup by name, so the same code can read the dictionaries from the
    // central or the local module.
    advancedSearch()->BuildSearchFieldCatalogue(c->defaultTransaction(), national, datasets);
}

void FreeSearchFieldCatalogue()
{
    // A window that does not exist has no catalogue to free, and fetching it here would create it.
    if (app::Application::instance().isCreated(QStringLiteral("fmAdvancedSearch")))
        advancedSearch()->FreeSearchFieldCatalogue();
}

const QStringList& localDatabaseCommands()
{
    // These are control names, without the "Click" of the handlers. SearchSessionOpened disables
    // them in the national office; a new command that goes through local() belongs here too, or
    // its button would stay enabled there and do nothing.
    static const QStringList commands = {
        "mmiListAdd", "tbListAdd", "mmiListAddAll", "tbListAddAll", "mmiListDel", "tbListDel",
        "mmiListClear", "tbListDelAll", "mmiListyZ", "tbKorespAddAll", "tbGrupa", "mmiTrimKonta",
        "tbSubskrAddAll", "tbSubskrDelAll", "tbSzkolAddAll", "tbFunkcjaAddAll", "bbListy",
        "bbOperacjaNew", "bbOperacjaCommit",
    };
    return commands;
}

// Call this once the main window exists. Handlers and factories capture it by reference, so it has
// to outlive them. Commands added through missing() give way to handlers already in the registry,
// so whoever wants to supply their own must register before this.
void RegisterSearchCommands(TfmMain& main, CommandRegistry& commands)
{
    app::Application& a = app::Application::instance();
    a.registerObject(QStringLiteral("fmAdvancedSearch"), [&main] {
        auto* w = new TfmAdvancedSearch(&main);
        TfmAdvancedSearch::Host host;
        host.trialCount = [](const SearchParts& parts) {
            platform::Connection* c = app::ActiveConnection();
            if (!c)
                return false;
            // The member list's own count with the new search in place of the old one; before the
            // list is there, the whole register's.
            const bool national = app::IsNationalOffice();
            MemberQuery q = g_access.currentQuery
                ? g_access.currentQuery()
                : buildMemberQuery({}, {national ? Dialect::Postgres : Dialect::Firebird, QString(), QDate::currentDate()});
            const SearchParts old = AdvancedSearchParts();
            // The current query already holds the joins of the search in force. removeOne takes
            // out a single copy of each, so an equal join needed by another part of the query
            // stays.
            for (const QString& join : old.joins)
                q.joins.removeOne(join);
            if (!old.condition.isEmpty())
                q.conditions.removeOne(old.condition);
            q.joins += parts.joins;
            q.conditions.append(parts.condition);
            // A refused count passes the connection's error path (error_db.log) and reaches the
            // window, which says the criteria are wrong.
            c->queryValue(q.countStatement());
            // The count itself is not used: getting here means that the database accepted the
            // statement.
            return true;
        };
        host.setAdSearch = [](bool on) {
            if (g_access.setAdSearch)
                g_access.setAdSearch(on);
        };
        host.requery = [] {
            if (g_access.requery)
                g_access.requery();
        };
        // Worked out at each call, so a work date changed later is followed; without a valid one
        // the computer's date serves.
        host.today = [&main] { return main.WorkDate.isValid() ? main.WorkDate : QDate::currentDate(); };
        w->setHost(host);
        return w;
    });
    a.registerObject(QStringLiteral("fmListy"), [&main]() -> QObject* {
        data::TdmFib* dm = data::dmFib();
        // The window works on two datasets and a transaction of the local module, so it cannot be
        // built without that module.
        if (!dm)
            return nullptr;
        auto* w = new TfmListy((*dm)[QStringLiteral("IBTZdefListy")], (*dm)[QStringLiteral("IBTListMembers")],
                               dm->ibTrans(), &main);
        w->loadList = [](int listId) {
            if (g_access.showList)
                g_access.showList(listId);
        };
        return w;
    });

    // Registers one handler under the menu item's and the tool button's names; a null second name
    // means there is only one control.
    const auto both = [&commands](const char* menu, const char* tool, const CommandRegistry::Handler& handler) {
        commands.add(QString::fromLatin1(menu), handler);
        if (tool)
            commands.add(QString::fromLatin1(tool), handler);
    };
    both("mmiListAddClick", "tbListAddClick", [] { listAdd(false); });
    both("mmiListAddAllClick", "tbListAddAllClick", [] { listAdd(true); });
    both("mmiListDelClick", "tbListDelClick", [] { listDel(false); });
    both("mmiListClearClick", "tbListDelAllClick", [] { listDel(true); });
    both("mmiListyZClick", "sbListSearchClick", manageLists);
    both("bbListyClick", nullptr, [&main] {
        TfmListy* w = listWindow();
        platform::ui().execDialog(*w);
        if (auto* name = main.findChild<QLineEdit*>(QStringLiteral("ListName")))
            name->setText(w->SelectedListId);
    });
    // The operations tab: the members of a list operation, and the operations' window.
    const auto operationTicked = [&main] {
        auto* box = main.findChild<QCheckBox*>(QStringLiteral("cbListyOperacji"));
        return box && box->isChecked();
    };
    const auto showOperation = [&main](bool on) {
        // The earlier search is cleared first, so that the operation's members are not narrowed by
        // it.
        if (g_access.clearSearch)
            g_access.clearSearch();
        // Key 0 is passed when the box is unticked and also when it is ticked with no operation
        // chosen.
        if (g_access.showList)
            g_access.showList(on ? operationKey(main) : 0);
    };
    // The helper lambdas are copied into the handler, because it runs long after this function has
    // returned.
    both("cbListyOperacjiClick", nullptr, [=] { showOperation(operationTicked()); });
    both("dbcbListyOperacjiCloseUp", nullptr, [=] {
        // Picking another operation while the box is unticked leaves the member list as it is.
        if (operationTicked())
            showOperation(true);
    });
    // Both pointers have to be set before the next call, which returns at once without them.
    g_main = &main;
    g_commands = &commands;
    registerOperationCommands();
    both("tbKorespAddAllClick", nullptr, correspondenceForAllCommand);
    both("tbGrupaClick", nullptr, groupChangeCommand);
    both("mmiTrimKontaClick", nullptr, trimAccountsCommand);
    both("tbSubskrAddAllClick", nullptr, [] { groupChoiceCommand(GroupChoiceCommand::JournalAdd); });
    both("tbSubskrDelAllClick", nullptr, [] { groupChoiceCommand(GroupChoiceCommand::JournalRemove); });
    both("tbSzkolAddAllClick", nullptr, [] { groupChoiceCommand(GroupChoiceCommand::Training); });
    both("tbFunkcjaAddAllClick", nullptr, [] { groupChoiceCommand(GroupChoiceCommand::Function); });
    both("mmihelpOnLineClick", nullptr, mmihelpOnLineClick);
    both("mmiNewsClick", nullptr, mmiNewsClick);
    // The address tab's e-mail links: the current address row of the office's module.
    const std::pair<const char*, const char*> links[] = {
        {"dbtDEmailClick", "dsDAdr|EMAIL"}, {"dbtKEmailClick", "dsKAdr|EMAIL"}, {"dbtKEmail1Click", "dsKAdr|EMAIL1"}};
    for (const auto& [command, source] : links) {
        // "dsKAdr|EMAIL1" splits into the data source dsKAdr and the field EMAIL1; the lambda
        // keeps its own copies.
        const QString dataSource = QString::fromLatin1(source).section(u'|', 0, 0);
        const QString field = QString::fromLatin1(source).section(u'|', 1, 1);
        commands.add(QString::fromLatin1(command), [dataSource, field] {
            platform::Dataset* ds = nullptr;
            // The module is chosen at the click, not at registration, because it depends on the
            // office.
            if (app::IsNationalOffice()) {
                if (data::Tdb* central = data::db())
                    ds = central->DataSource(dataSource);
            } else if (data::TdmFib* dm = data::dmFib()) {
                ds = dm->findDataset(dataSource);
            }
            // An open dataset may still have no current row, and then there is no address to open.
            if (ds && ds->isActive() && ds->currentRow() >= 0)
                EmailLinkClick(ds->value(field).toString());
        });
    }

    // Windows of the application core and the data modules that the menu opens.
    const auto missing = [&commands](const char* name, const CommandRegistry::Handler& handler) {
        // Adds the handler only when the name is still free, so one registered earlier is kept.
        if (!commands.has(QString::fromLatin1(name)))
            commands.add(QString::fromLatin1(name), handler);
    };
    missing("mmiAboutClick", [&main] { app::TfmAbout::Execute(main.Const, session().settings, &main); });
    missing("mmiTaskSettingsClick", [&main] {
        app::TfmUstawieniaZadan w(session().settings, g_access.requery, &main);
        platform::ui().execDialog(w);
    });
    missing("mmiStateColorSettingsClick", [&main] {
        app::TfmUstawieniaKolorow w(session().settings, [&main] { main.RepaintMemberGrid(); }, &main);
        platform::ui().execDialog(w);
    });
    // The building-qualifications register moves into its tab on the tab's first visit and stays.
    missing("tsRubShow", [&main] {
        // RubHosted makes the move happen once; a missing or hidden tab ends the command before
        // the register's window is asked for.
        if (main.RubHosted || !main.tsRub || !main.isControlShown(QStringLiteral("tsRub")))
            return;
        auto* rub = app::Application::instance().get<QWidget>(QStringLiteral("fmMainRub"));
        // RubHosted is still false here, so the next visit to the tab tries again.
        if (!rub)
            return;
        platform::WaitCursor wait;
        // The Qt::Widget flag turns the former window into an ordinary child. Changing the parent
        // also hides a widget, which is why show() follows.
        rub->setParent(main.tsRub, Qt::Widget);
        if (!main.tsRub->layout())
            new QVBoxLayout(main.tsRub);
        main.tsRub->layout()->setContentsMargins(0, 0, 0, 0);
        main.tsRub->layout()->addWidget(rub);
        rub->show();
        main.RubHosted = true;
    });
    // "Sprawdź osobę w innej izbie": the member check of the central register's web service.
    app::Application& application = app::Application::instance();
    // Registering stores a factory; the factory of fmCheckOsoba asks for this object, so the web
    // module is needed only once the check is opened.
    application.registerObject(QStringLiteral("dbWeb"), [] { return new data::TdbWeb; });
    application.registerObject(QStringLiteral("fmCheckOsoba"), [&main, &application]() -> QObject* {
        auto* web = application.get<data::TdbWeb>(QStringLiteral("dbWeb"));
        return web ? new data::TfmCheckOsoba(*web, &main) : nullptr;
    });
    missing("mmiCheckOsobaClick", [&application] {
        if (auto* check = application.get<QDialog>(QStringLiteral("fmCheckOsoba")))
            platform::ui().execDialog(*check);
    });
    missing("mmiMonitorClick", [&main] {
        // The monitor is a child of the main window and is looked up by type, so a second click
        // shows the same window again, and it is deleted with the main window.
        auto* monitor = main.findChild<data::TfmDBMonitor*>();
        if (!monitor)
            monitor = new data::TfmDBMonitor(&main);
        monitor->show();
    });
}

// Meant for the moment after login, when the connection and the office are known, and after
// RegisterSearchCommands, whose factory creates the window that receives the catalogue.
void SearchSessionOpened(TfmMain& main)
{
    if (!app::IsNationalOffice())
        FillListOperations(main);
    if (app::IsNationalOffice())
        for (const QString& name : localDatabaseCommands())
            main.setControlEnabled(name, false);
    // A failure to build the catalogue is shown and goes no further, so the session still opens.
    try {
        BuildSearchFieldCatalogue();
    } catch (const std::exception& e) {
        platform::ui().error(platform::exceptionText(e));
    }
}

} // namespace reg
