#pragma once

#include "data/Tdb.h"
#include "data/TdmFib.h"

#include <QObject>
#include <QString>

#include <span>

class QTableView;
class QAbstractButton;

namespace platform {
class DataBinding;
class Dataset;
}

namespace reg {

class CommandRegistry;
class TfmMain;

namespace detail {

// What the detail tabs are made of; DetailTabsTables.cpp holds the rows.
// Consent: a tick box over a column that records a restriction, so that "0" (no restriction) is
// the consent it shows ticked. Link: a text shown as a link, whose click runs the command named
// after the control ("dbtDEmail" runs "dbtDEmailClick").
enum class FieldKind { Edit, Memo, Consent, Label, Link };
// A control bound to a field of a data source ("dsWorkers"): local through TdmFib, central through Tdb.
struct FieldEntry {
    const char* tab;
    const char* group;  // the group box caption; empty: the tab itself
    const char* label;  // the caption beside the control; empty: none
    const char* name;   // the control's object name
    const char* source; // data source name
    const char* field;
    FieldKind kind;
    // The data source the national office shows the field from, when not the central one of
    // `source`: the member's whole row ("dsWorkersW") rather than the member list's columns.
    const char* nationalSource = "";
};
// A grid: "FIELD|Title;FIELD|Title" (no title: the field's caption; "FIELD|Title|hidden": a column
// the grid has but does not show), and the memos under it ("FIELD;FIELD|Caption": a caption above
// the memo). With a group, the grid and its memos stand in a group box of that caption.
struct GridEntry {
    const char* tab;
    const char* grid;
    const char* source;
    const char* columns;
    const char* memos;
    const char* group = "";
};
enum ButtonFlags : unsigned { Hidden = 1, Disabled = 2 };
// A button: its click runs `handler` through the main window; `needs` is the command (a dialog a
// later subsystem supplies) without which the button stays disabled; empty: always available.
struct ButtonEntry {
    const char* tab;
    const char* name;
    const char* caption;
    const char* handler;
    const char* needs;
    unsigned flags;
    const char* hint;
    const char* beside = ""; // the edit the button stands beside; empty: the tab's button column
};
// Where a group box of fields stands: its column among the tab's groups (tabs with a grid put their
// groups beside the grid).
struct GroupEntry {
    const char* tab;
    const char* group;
    int column;
};
// A record command of a tab: its guards, in this order, and what it does when they pass.
enum Guard : unsigned {
    CanInsert = 1,       // the dataset is open and accepts new rows
    CanEdit = 2,         // the dataset is open and accepts changes
    CanDelete = 4,       // the dataset is open and accepts deletes
    WorkersEdit = 8,     // the member dataset accepts changes
    MemberRow = 16,      // the member list has a row
    MemberRowAny = 32,   // the local or, failing that, the central member list has a row
    HasRow = 64,         // the dataset has a current row
    NotEditing = 128,    // the dataset is not already in edit state
    // The national office writes to the central database: there the local dataset's guards give
    // way to the central session's being connected.
    CentralInNational = 256,
};
enum class Action { Dialog, EditDialog, Delete };
struct RecordCommand {
    const char* handler;
    const char* dataset; // local dataset, opened on the command's first use; empty for commands without one
    unsigned guards;
    Action action;
    const char* target;  // the dialog's command, or the delete question
    bool reopen;         // re-open the dataset after the dialog
};
// A tab's show and hide handlers: the central datasets they open and close in the national office.
struct TabHandlers {
    const char* tab;
    const char* show;   // empty: another part supplies it
    const char* hide;   // empty: none
    const char* central; // "OraUbezp;OraX"
};
// Local datasets a tab shows through controls that other parts of the program build:
// "IBTWplaty;IBTSaldo". The datasets of the tab's own fields and grids need no row here.
struct TabDatasets {
    const char* tab;
    const char* datasets;
};
// A grid key: the command Delete and Insert run there (empty: the key does nothing).
struct GridKeys {
    const char* grid;
    const char* onDelete;
    const char* onInsert;
};

std::span<const FieldEntry> fields();
std::span<const GridEntry> grids();
std::span<const ButtonEntry> buttons();
std::span<const GroupEntry> groups();
std::span<const RecordCommand> recordCommands();
std::span<const TabHandlers> tabHandlers();
std::span<const GridKeys> gridKeys();
std::span<const TabDatasets> tabDatasets();

} // namespace detail

// The current member's detail tabs of the main window: their controls bound to the datasets of the
// local module (and, in the national office, of the central one), the tabs' show and hide handlers,
// the record commands of every tab with their guards and questions, and the button-state methods
// the data modules call.
//
// Every command runs by its handler's name through the main window (TfmMain::runCommand), so a
// refused write (ExSynchroDB) or a database error is shown and the window goes on. The dialogs that
// later parts of the program supply are commands of the registry named after their window class
// ("TfmUprAdd", "TfmKorespEdit", ...): the handler shows the dialog modally (or, for
// "TfmSzkolFilter", non-modally). A button whose dialog is not registered stays disabled.
//
// A tab's local datasets open when the tab is first shown (the visible tab's at login), and from
// then on follow the current member for the rest of the session; a record command opens its own
// dataset when it is first run.
class DetailTabs : public QObject, public data::MainWindowNotifications, public data::Tdb::MainWindow {
    Q_OBJECT
public:
    // Builds the tabs into the main window's detail pages and registers their handlers in the main
    // window's command registry; registers itself with the data modules for the button-state calls.
    // `central` may be null.
    DetailTabs(TfmMain& main, data::TdmFib& local, data::Tdb* central = nullptr);
    ~DetailTabs() override;

    platform::DataBinding& binding() const { return *m_binding; }
    // Binds the controls to the central data sources where the central module has them.
    void BindToCentral();
    // The first show's binding: a regional office hides the central member's identifiers (and
    // detaches the chamber id); the national office binds the detail tabs, the training chooser's
    // catalogue and the journal chooser's grid to the central module.
    void BindCentralDataSources();

    // Button-state methods.
    void UpdateCorrespondenceButtons() override;
    void UpdateInsuranceButtons() override;
    void UpdateSuspensionButtons() override;
    void UpdateSuspensionRecordButtons() override;
    // The payments tab's methods belong to the payments; they run the registry's commands of these names.
    void UpdatePaymentsTabState() override;
    void UpdateTransferRefundButtons() override;
    // Opens the local datasets of the visible detail tab.
    void SessionDatasetsOpened() override;

public slots:
    // Record commands with their own logic; the others are rows of detail::recordCommands().
    void bbUbezpAddClick();
    void bbUbezpEditClick();
    void bbUbezpDelClick();
    void bbUbezpAkcClick();
    void bbSzkolFilterClick();
    void bbDataHistoryClick();
    void bbFunkcjaClick();
    void SpeedButton1Click();
    void sbCopyWrkIdClick();
    void sbCopyRelvIdClick();
    void bbUprawDetClick();
    void cbShowValidZawieszClick();
    // Who last changed the clicked row: the qualifications grid (also for DBGrid3) and the insurance grid.
    void dbgUprawnieniaCellClick();
    void dbgUbezpCellClick();

private:
    void build();
    void registerHandlers();
    void collectTabDatasets();
    void openTabDatasets(const QWidget* page);
    void runRecordCommand(const detail::RecordCommand& command);
    bool guardsPass(unsigned guards, platform::Dataset* ds) const;
    void openCentral(const QString& names, bool open);
    void copyToClipboard(const QString& editName);
    void setEnabled(const QString& name, bool on);
    void setShown(const QString& name, bool on);
    bool lacks(const QString& privilege) const;
    bool central() const;
    platform::Dataset* local(const QString& name) const;
    platform::Dataset* centralDataset(const QString& name) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool keyCommandOffered(const QString& grid, const QString& command) const;

    TfmMain& m_main;
    data::TdmFib& m_local;
    data::Tdb* m_central;
    CommandRegistry& m_commands;
    platform::DataBinding* m_binding;
    QStringList m_registered;
    QHash<QString, QStringList> m_tabDatasets; // tab -> the local datasets it shows
};

// Deletes the current member's addresses (registered, workplace, correspondence, journal mailing:
// each row that exists) as one unit: either all of them go or, on a refusal or an error, none.
void DeleteMemberAddresses(data::TdmFib& local);

} // namespace reg
