/*
 * Decides what a user's role lets him see and do. A role is a list of privilege names, mostly an
 * area with "_R" for viewing or "_E" for editing, plus a flag that grants everything. RightsFor()
 * turns it into the states of tabs and buttons, while GovernedCommands() ties the click handlers
 * to a CommandRight whose allows() tests the same role. The two work from separate tables, so a
 * change to an area's commands may be needed in both.
 */
#include "app/Role.h"

#include "platform/ErrorReport.h"

#include <stdexcept>

namespace app {

void Role::SetAllRights()
{
    AllRights = 1;
}

void Role::AddPrivilege(const QString& name)
{
    // Duplicates are kept, so PrivilegeCount() counts a name added twice as two.
    Privileges.append(name);
}

bool Role::HasPrivilege(const QString& name) const
{
    // The whole name is compared without regard to case: "dane_r" matches "DANE_R", but "SZKOL_R"
    // does not grant "SZKOL_BAZA_R". No value of AllRights other than 1 grants everything.
    return AllRights == 1 || Privileges.contains(name, Qt::CaseInsensitive);
}

int Role::PrivilegeCount() const
{
    return static_cast<int>(Privileges.size());
}

QString Role::PrivilegeAt(int index) const
{
    // Valid indices run from 0 to PrivilegeCount() - 1; with an empty list any index throws.
    if (index < 0 || index >= Privileges.size())
        throw std::out_of_range(
            platform::programFaultText(QStringLiteral("uprawnienie nr %1 spoza listy uprawnień roli.").arg(index)).toStdString());
    return Privileges[index];
}

namespace {

struct AreaControls {
    const char* area;
    QStringList controls;
};

// Detail tabs by the area whose "_R" privilege shows them.
const QList<AreaControls>& tabTable()
{
    static const QList<AreaControls> table = {
        {"DANE", {"tsDaneCzlonka", "tsAdres"}},
        {"WPLATY", {"tsWplaty", "tsWplatyBufory"}},
        {"UBEZP", {"tsUbezpieczenia"}},
        {"SZKOL", {"tsSzkolenia"}},
        {"ZAWIESZ", {"tsZawieszenia"}},
        {"UPRAW", {"tsUprawnienia"}},
        {"KORESP", {"tsKorespondencja"}},
        {"ZASW", {"tsZasw"}},
        {"CZAS", {"tsCzas"}},
        {"ZAPOMOGI", {"tsZapomogi"}},
    };
    return table;
}

// Commands by the area whose "_R" and "_E" privileges together enable them. "bbSaveList" is the
// save button of the journal mailing-list window.
const QList<AreaControls>& commandTable()
{
    static const QList<AreaControls> table = {
        {"DANE", {"tbAdd", "tbEdit", "tbDel", "mmiWorkersAkc", "mmiZmianaIzby", "mmiNrChange"}},
        {"SZKOL_BAZA", {"bbSzkolBaza"}},
        {"UBEZP", {"bbUbezpAdd", "bbUbezpEdit", "bbUbezpDel", "bbUbezpNSynch"}},
        {"UPRAW", {"bbUprAdd", "bbUprEdit", "bbUprDel"}},
        {"SZKOL", {"bbSzkolAdd", "bbSzkolEdit", "bbSzkolDel"}},
        {"KORESP", {"tbKorespAddAll"}},
        {"ZAWIESZ", {"tbZawieszAddAll"}},
        {"ZAPOMOGI", {"bbZapomogiAdd", "bbZapomogiEdit", "bbZapomogiDel"}},
        {"CZAS", {"bbCzasMngt"}},
        {"LISTYWYS", {"bbCzasWysylka", "bbSaveList"}},
    };
    return table;
}

} // namespace

const QStringList& CommandsEnabledBeforeLogin()
{
    // The list is wider than the table RightsFor() works from: it has no entry there for tbQuest
    // or the bbWpl buttons, for example, so their state is not part of a role's RightsState.
    static const QStringList controls = {
        "tbAdd", "tbEdit", "tbDel", "tbQuest",
        "mmiWorkersAkc", "mmiZmianaIzby", "mmiNrChange",
        "bbSzkolBaza",
        "bbUbezpAdd", "bbUbezpEdit", "bbUbezpDel", "bbUbezpNSynch",
        "bbUprAdd", "bbUprEdit", "bbUprDel",
        "bbSzkolAdd", "bbSzkolEdit", "bbSzkolDel",
        "tbKorespAddAll", "tbZawieszAddAll",
        "bbKorespAdd", "bbKorespEdit", "bbKorespDel",
        "bbWplAdd", "bbWplEdit", "bbWplDel", "bbWplPrzek", "bbWplZwrot", "bbCompute", "bbWplBank",
        "bbZawieszAdd", "bbZawieszEdit", "bbFillData",
        "tbSubskrAddAll", "tbSubskrDelAll",
        "bbCzasMngt", "bbSubskrAdd", "bbSubskrDel", "bbCzasWysylka",
        "bbZapomogiAdd", "bbZapomogiEdit", "bbZapomogiDel",
    };
    return controls;
}

bool Lacks(const Role& role, const QString& privilege)
{
    // A role with an empty RoleId lacks nothing, although HasPrivilege() may say no for the same
    // name. This is the difference between the two tests in CommandRight: without a role,
    // NotLacking passes, while ViewAndEdit fails unless AllRights is 1.
    return !role.RoleId.isEmpty() && role.AllRights != 1 && !role.HasPrivilege(privilege);
}

bool CommandRight::allows(const Role& role, bool nationalOffice) const
{
    // Such a right is tested in regional offices alone; in the national office it is granted
    // before the role is looked at.
    if (regionalOnly && nationalOffice)
        return true;
    // The names must all pass, and an empty list allows the command.
    for (const QString& name : names) {
        // NotLacking takes a name as it stands, so its rows give the full "WPLATY_E". ViewAndEdit
        // adds the suffixes itself, so its rows give the bare area: "DANE" asks for both "DANE_R"
        // and "DANE_E".
        const bool has = test == Test::NotLacking
            ? !Lacks(role, name)
            : role.HasPrivilege(name + QLatin1String("_R")) && role.HasPrivilege(name + QLatin1String("_E"));
        if (!has)
            return false;
    }
    return true;
}

const QList<std::pair<QString, CommandRight>>& GovernedCommands()
{
    using T = CommandRight::Test;
    // The table is built once, at the first call, and later calls return the same list. Its keys
    // are handler names such as "tbAddClick", not the control names such as "tbAdd" that
    // RightsFor() uses.
    static const QList<std::pair<QString, CommandRight>> table = [] {
        QList<std::pair<QString, CommandRight>> rows;
        const auto add = [&rows](const CommandRight& right, std::initializer_list<const char*> commands) {
            for (const char* command : commands)
                rows.append({QLatin1String(command), right});
        };
        // The areas' commands as the main window's rights enable them, and the other doors to the
        // same writes: the operations tab's adds, the group commands, the journals tab, the member's
        // values of the office's own fields.
        add({T::ViewAndEdit, {"DANE"}},
            {"tbAddClick", "tbEditClick", "tbDelClick", "mmiWorkersAkcClick", "mmiZmianaIzbyClick", "mmiNrChangeClick",
             "bbDodajOsobeClick", "bbDodajTransgrClick", "mmiTrimKontaClick", "tbGrupaClick", "bbPolaValuesClick"});
        add({T::ViewAndEdit, {"SZKOL_BAZA"}}, {"bbSzkolBazaClick"});
        add({T::ViewAndEdit, {"UPRAW"}}, {"bbUprAddClick", "bbUprEditClick", "bbUprDelClick"});
        add({T::ViewAndEdit, {"SZKOL"}}, {"bbSzkolAddClick", "bbSzkolEditClick", "bbSzkolDelClick", "tbSzkolAddAllClick"});
        add({T::ViewAndEdit, {"KORESP"}}, {"tbKorespAddAllClick"});
        add({T::ViewAndEdit, {"ZAWIESZ"}}, {"tbZawieszAddAllClick"});
        add({T::ViewAndEdit, {"ZAPOMOGI"}}, {"bbZapomogiAddClick", "bbZapomogiEditClick", "bbZapomogiDelClick"});
        add({T::ViewAndEdit, {"CZAS"}},
            {"bbCzasMngtClick", "bbSubskrAddClick", "bbSubskrDelClick", "tbSubskrAddAllClick", "tbSubskrDelAllClick"});
        add({T::ViewAndEdit, {"LISTYWYS"}}, {"bbCzasWysylkaClick"});
        add({T::ViewAndEdit, {"ZASW"}}, {"bbZaswEditClick", "bbZaswDelClick", "bbZaswFillClick"});
        // The suspension tab's record commands and the payments', as their buttons' states test them
        // in a regional office; the collection of a debt books a payment on a struck-off member.
        add({T::NotLacking, {"ZAWIESZ_E"}, true},
            {"bbZawieszAddClick", "bbZawieszEditClick", "bbZawieszDelClick", "bbFillDataClick", "bbZawieszCancelClick"});
        // The payment right comes from PaymentRights(), so that this table and other callers of
        // that function test the same thing.
        add(PaymentRights(),
            {"bbWplAddClick", "bbWplEditClick", "bbWplDelClick", "bbWplPrzekClick", "bbWplZwrotClick", "bbComputeClick",
             "bbWplBankClick", "bbZwrotBuforClick", "BitBtn1Click", "bbWpisoweClick"});
        // Collecting a debt needs both the suspension and the payment privilege: a regional role
        // with a RoleId and WPLATY_E alone is refused.
        add({T::NotLacking, {"ZAWIESZ_E", "WPLATY_E"}, true}, {"bbDlugClick"});
        return rows;
    }();
    return table;
}

CommandRight PaymentRights()
{
    return {CommandRight::Test::NotLacking, {QStringLiteral("WPLATY_E")}, true};
}

RightsState RightsFor(const Role& role)
{
    RightsState state;
    for (const AreaControls& row : tabTable()) {
        const bool visible = role.HasPrivilege(QLatin1String(row.area) + QLatin1String("_R"));
        // Becomes true with the first visible tab and stays so: a role with just "WPLATY_R" shows
        // tsWplaty and tsWplatyBufory, and with them the detail tabs as a whole.
        state.detailTabsVisible = state.detailTabsVisible || visible;
        for (const QString& tab : row.controls)
            state.tabs.append({tab, visible});
    }
    for (const AreaControls& row : commandTable()) {
        const QString area = QLatin1String(row.area);
        // Viewing alone is not enough: a role with "SZKOL_R" but no "SZKOL_E" sees the tsSzkolenia
        // tab, while bbSzkolAdd, bbSzkolEdit and bbSzkolDel are listed as disabled. Disabled
        // commands are listed too, so the caller can switch off what was on before.
        const bool enabled = role.HasPrivilege(area + QLatin1String("_R"))
            && role.HasPrivilege(area + QLatin1String("_E"));
        for (const QString& command : row.controls)
            state.commands.append({command, enabled});
    }
    state.showRubTab = role.AllRights == 1;
    for (const QString& privilege : role.Privileges) {
        // The text may stand anywhere in the privilege's name, and one match is enough. Unlike
        // HasPrivilege(), this search is case-sensitive.
        if (privilege.contains(QLatin1String("RUB"))) {
            state.showRubTab = true;
            break;
        }
    }
    return state;
}

} // namespace app
