#pragma once

#include "register/MemberQuery.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QTimer;
class QModelIndex;

namespace data {
class TdmFib;
class Tdb;
}
namespace platform {
class Dataset;
class DbError;
class DatasetModel;
}

namespace reg {

class CommandRegistry;
class MemberListPanel;
class TfmMain;

// The datasets the member list works on: in a regional office the local module's, in the national
// office the central module's (no addresses, limits or print buffer there).
struct MemberListSource {
    platform::Dataset* members = nullptr;   // IBTWorkers / OraWorkers
    platform::Dataset* tasks = nullptr;     // IBTTasks / OraTasks
    // Registered, correspondence, journal mailing and workplace address, in that order.
    std::vector<platform::Dataset*> addresses;
    platform::Dataset* limits = nullptr;      // IBTLocalLimits
    platform::Dataset* printBuffer = nullptr; // IBTWorkersPrint
    platform::Dataset* chambers = nullptr;    // DT_IZBY
    platform::Dataset* functions = nullptr;   // DT_FUNKCJE / OraTableDtFunkcja (key, name)
    // The dictionaries that the member dataset's lookup fields read ("dtStan" from DT_STAN, ...).
    std::vector<platform::Dataset*> dictionaries;
    QString chamberCode;                      // the own chamber's member-number prefix
    bool national = false;

    static MemberListSource local(data::TdmFib& module, const QString& chamberCode);
    static MemberListSource central(data::Tdb& module);
};

// The database work of one run of the member list, apart from the window: counts the selection
// when it differs from the previous run's (or when recount is set, keeping the page where it still
// holds rows) and returns whether it did; then opens the statement in the dataset, its values bound.
bool countMemberSelection(platform::Dataset& members, const MemberQuery& query, MemberListState& state, bool recount);
void openMemberStatement(platform::Dataset& dataset, const SqlStatement& statement, bool sameColumns);

// The messages of the member list.
inline constexpr const char* InvalidQueryText = "Niepoprawne zapytanie, nie można wyświetlić wyników na ekranie!";
// %1: the character, as platform::describeCharacter names it.
inline constexpr const char* FilterCharacterText =
    "Wyszukiwany tekst zawiera znak %1, którego rejestr członków nie może przechowywać, więc nikogo nie znajdzie. "
    "Usuń ten znak z pól wyszukiwania.";
// What the list says when its statement fails: the character a filter text holds that the register
// cannot hold, or that the statement was refused.
QString ListFailureText(const platform::DbError& error);
inline constexpr const char* NotStruckOffText = "Nie można usunąć danych członka, który nie jest skreślony!";
inline constexpr const char* DeleteMemberQuestion = "Napewno całkowicie usunąć członka?";
inline constexpr const char* DeleteAddressesQuestion = "Napewno usunąć dane adresowe członka?";

// The member list of the main window: it turns the filter panel into the member query, counts the
// selection when it changed, opens one page of it in the member grid, finds the current member
// again, writes log.sql, and runs the member commands, the title-click sort and the task list.
//
// Every re-query goes through leFiNrChange, which does nothing while re-querying is suppressed
// (start-up, a reset of the filters): hold a RequerySuppression for as long as several controls
// change, then call leFiNrChange once.
class MemberList : public QObject {
    Q_OBJECT
public:
    // The dialogs of the member card, run through the command registry by these names.
    static QString AddDialogCommand() { return QStringLiteral("TfmWorkersAdd"); }
    static QString EditDialogCommand() { return QStringLiteral("TfmWorkersEdit"); }
    // How long typing must pause before the list follows it, in milliseconds.
    static constexpr int TypingPauseMs = 300;
    // The task rows whose texts size the task grid's columns.
    static constexpr int TaskRowsMeasured = 50;

    MemberList(TfmMain& main, MemberListPanel& panel);
    ~MemberList() override;

    // Gives the list its datasets (after a login) and fills the panel's dictionaries. Runs no query.
    void attach(const MemberListSource& source);
    void detach();
    const MemberListSource& source() const { return m_source; }

    class RequerySuppression {
    public:
        explicit RequerySuppression(MemberList& list) : m_list(list), m_previous(list.RequerySuppressed)
        {
            list.RequerySuppressed = true;
        }
        ~RequerySuppression() { m_list.RequerySuppressed = m_previous; }
        RequerySuppression(const RequerySuppression&) = delete;
        RequerySuppression& operator=(const RequerySuppression&) = delete;

    private:
        MemberList& m_list;
        bool m_previous;
    };
    bool RequerySuppressed = false;

    // Whether the own chamber numbers its cross-border members specially (they then have bank
    // accounts too); supplied by the member card, false until then.
    std::function<bool()> SpecialNumberingChamber;
    // Whether the member and its four addresses accept a new row (what "Dodawanie nowego członka"
    // tests before it opens the dialog).
    bool CanAddMember() const { return writable(true, false, false); }

    // What the filter panel does not hold: the advanced search's parts (used while "Wyszukiwanie
    // zaaw." is ticked) and the training filter's condition (empty while it is not shown).
    void setAdvancedSearch(std::function<SearchParts()> parts) { m_advanced = std::move(parts); }
    void setTrainingFilter(std::function<SqlCondition()> condition) { m_training = std::move(condition); }

    // The query of the last run (the selection lists, group commands and exports take), its state,
    // the task list statement and the number of runs that reached the database.
    const MemberQuery& currentQuery() const { return m_query; }
    const MemberListState& state() const { return m_state; }
    const SqlStatement& tasksQuery() const { return m_tasksQuery; }
    QString MemberSortField = QStringLiteral("NR_IDENT");
    int runs() const { return m_runs; }

public slots:
    // The re-query entry.
    void leFiNrChange();
    void BuildMemberQuery();
    void bbClearSearchClick();
    void bbRefreshClick();
    void bbMoreClick();
    void cbPagingClick();
    void cbFiWydrukClick();
    void cbFiTypCzlonkaChange();
    void tsFindShow();
    void tWorkersShow();
    void tTasksShow();
    void tbAddClick();
    void tbEditClick();
    void tbDelClick();
    void dbgMainTitleClick(int column);
    void mmiRecCountClick();
    void dbgMainDblClick();
    void dbgMainCellClick();
    void dbgPopUpPopup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectPanel();
    void registerCommands();
    void unregisterCommands();
    void updateDialogCommands();
    void typed();
    void fillDictionaries();
    bool shown(const char* tab) const;
    bool connected() const;
    // Runs the query; recount: count again though the selection did not change (rows went away).
    void run(bool recount);
    void runTasks(const MemberQuery& query);
    bool pageKey(int key);
    void applyClientSort();
    void widenTaskColumns();
    void syncGridRow(int row);
    bool writable(bool insert, bool update, bool remove) const;

    TfmMain& m_main;
    MemberListPanel& m_panel;
    CommandRegistry& m_commands;
    MemberListSource m_source;
    MemberQuery m_query;
    MemberListState m_state;
    SqlStatement m_tasksQuery;
    std::function<SearchParts()> m_advanced;
    std::function<SqlCondition()> m_training;
    QTimer* m_typing = nullptr;
    QPointer<platform::DatasetModel> m_memberModel;
    QPointer<platform::DatasetModel> m_taskModel;
    QStringList m_registered;
    int m_runs = 0;
    bool m_syncing = false;
};

} // namespace reg
