/*
 * Checks how a user's privileges turn into what the program shows and enables. A Role holds a role
 * id, an all-rights flag and a list of privilege names. RightsFor turns it into named tabs and
 * commands, each with an on or off value, while CommandRight::allows answers for a single command.
 * Names ending in _R stand for viewing an area and those in _E for editing it. The roles are built
 * by hand, so no login or window is involved.
 */
#include "app/Role.h"

#include <QSet>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace app;

TEST(Role, PrivilegesAndAllRights)
{
    Role role;
    EXPECT_EQ(role.AllRights, 0);
    EXPECT_EQ(role.RoleId, "");
    EXPECT_EQ(role.PrivilegeCount(), 0);
    EXPECT_FALSE(role.HasPrivilege("DANE_R"));

    role.AddPrivilege("DANE_R");
    role.AddPrivilege("UBEZP_E");
    role.AddPrivilege("DANE_R");
    EXPECT_EQ(role.PrivilegeCount(), 3); // duplicates are counted
    // The lookup ignores letter case, unlike the decision on the building qualifications tab
    // further down.
    EXPECT_TRUE(role.HasPrivilege("dane_r"));
    EXPECT_TRUE(role.HasPrivilege("Ubezp_E"));
    EXPECT_FALSE(role.HasPrivilege("UBEZP_R"));
    EXPECT_EQ(role.PrivilegeAt(1), "UBEZP_E");
    // Positions start at 0, so with three entries 2 is the last valid one. A position outside the
    // list throws instead of giving an empty name.
    EXPECT_THROW(role.PrivilegeAt(3), std::out_of_range);
    EXPECT_THROW(role.PrivilegeAt(-1), std::out_of_range);

    Role admin;
    admin.SetAllRights();
    EXPECT_EQ(admin.AllRights, 1);
    // The flag answers for names that were never added, and the list stays empty. Code that wants
    // to know what a role may do must ask HasPrivilege, not walk the list.
    EXPECT_TRUE(admin.HasPrivilege("NO_SUCH_AREA_E"));
    EXPECT_EQ(admin.PrivilegeCount(), 0);
}

namespace {

// Looks a control up by name. A missing name is recorded as a failure, because the false returned
// for it would otherwise satisfy EXPECT_FALSE and a misspelt or removed control would go
// unnoticed. ADD_FAILURE does not end the test, so the remaining names are still checked.
bool stateOf(const QList<std::pair<QString, bool>>& list, const QString& name)
{
    for (const auto& [control, on] : list) {
        if (control == name)
            return on;
    }
    ADD_FAILURE() << "no control " << name.toStdString();
    return false;
}

} // namespace

TEST(Rights, TabsAndCommandsFollowThePrivileges)
{
    Role role;
    role.AddPrivilege("DANE_R");
    role.AddPrivilege("UBEZP_R");
    role.AddPrivilege("SZKOL_R");
    role.AddPrivilege("SZKOL_E");
    role.AddPrivilege("LISTYWYS_E"); // edit without view enables nothing
    const RightsState state = RightsFor(role);

    EXPECT_TRUE(state.detailTabsVisible);
    EXPECT_TRUE(stateOf(state.tabs, "tsDaneCzlonka"));
    EXPECT_TRUE(stateOf(state.tabs, "tsAdres"));
    EXPECT_TRUE(stateOf(state.tabs, "tsUbezpieczenia"));
    for (const char* hidden : {"tsWplaty", "tsWplatyBufory", "tsZawieszenia", "tsUprawnienia", "tsKorespondencja",
                               "tsZasw", "tsCzas", "tsZapomogi"})
        EXPECT_FALSE(stateOf(state.tabs, hidden)) << hidden;

    // Viewing does not carry editing: tsUbezpieczenia is shown under UBEZP_R, yet the bbUbezp
    // buttons stay off for want of UBEZP_E. Only the SZKOL area has both halves here, so its three
    // buttons are on.
    for (const char* off : {"tbAdd", "tbEdit", "tbDel", "mmiWorkersAkc", "mmiZmianaIzby", "mmiNrChange",
                            "bbUbezpAdd", "bbUbezpEdit", "bbUbezpDel", "bbUbezpNSynch", "bbCzasWysylka", "bbSaveList"})
        EXPECT_FALSE(stateOf(state.commands, off)) << off;
    for (const char* on : {"bbSzkolAdd", "bbSzkolEdit", "bbSzkolDel"})
        EXPECT_TRUE(stateOf(state.commands, on)) << on;
    EXPECT_FALSE(state.showRubTab);
}

TEST(Rights, NoViewPrivilegeHidesTheTabControl)
{
    Role role;
    role.AddPrivilege("SZKOL_BAZA_R");
    role.AddPrivilege("SZKOL_BAZA_E");
    const RightsState state = RightsFor(role);
    EXPECT_FALSE(state.detailTabsVisible);
    // This pair of privileges governs a command but opens no tab, so the command can be on while
    // the whole tab control is hidden.
    EXPECT_TRUE(stateOf(state.commands, "bbSzkolBaza"));
}

TEST(Rights, AllRightsGrantEverything)
{
    Role role;
    role.RoleId = "sysdba";
    role.SetAllRights();
    const RightsState state = RightsFor(role);
    EXPECT_TRUE(state.detailTabsVisible);
    // The loop below would pass on an empty list, so the size is checked as well. Adding or
    // removing a tab means changing this number.
    EXPECT_EQ(state.tabs.size(), 12);
    for (const auto& [tab, visible] : state.tabs)
        EXPECT_TRUE(visible) << tab.toStdString();
    for (const auto& [command, enabled] : state.commands)
        EXPECT_TRUE(enabled) << command.toStdString();
    EXPECT_TRUE(state.showRubTab);
    // Every command the rights govern is enabled again before a login, but the mailing-list
    // window's save button, which lives in another window.
    for (const auto& [command, enabled] : state.commands) {
        if (command != "bbSaveList") {
            EXPECT_TRUE(CommandsEnabledBeforeLogin().contains(command)) << command.toStdString();
        }
    }
}

TEST(Rights, BuildingQualificationsTab)
{
    // Either RUB_ name is enough by itself, and the member-data privileges neither help nor
    // hinder. The lower-case row is refused although HasPrivilege would find that name, so the two
    // ways of comparing must not be swapped.
    const std::pair<QStringList, bool> cases[] = {
        {{"RUB_KARY_R"}, true},
        {{"DANE_R", "RUB_DANE_R"}, true},
        {{"DANE_R", "DANE_E"}, false},
        {{"rub_kary_r"}, false}, // the register's privileges are written in capitals
        {{}, false},
    };
    for (const auto& [privileges, shown] : cases) {
        Role role;
        for (const QString& p : privileges)
            role.AddPrivilege(p);
        EXPECT_EQ(RightsFor(role).showRubTab, shown) << privileges.join(',').toStdString();
    }
}

TEST(Rights, ANewLoginHoldsOnlyItsOwnPrivileges)
{
    Role role;
    role.RoleId = "sysdba";
    role.SetAllRights();
    role.AddPrivilege("DANE_E");
    // The next login sets the role and flag and empties the list before filling it.
    role.RoleId = "ksiegowa";
    // Both resets are needed: with the flag left at 1, HasPrivilege would still say yes to DANE_E,
    // and without the clear DANE_E would still be in the list.
    role.AllRights = 0;
    role.Privileges.clear();
    role.AddPrivilege("WPLATY_R");
    EXPECT_FALSE(role.HasPrivilege("DANE_E"));
    EXPECT_TRUE(role.HasPrivilege("WPLATY_R"));
    EXPECT_FALSE(stateOf(RightsFor(role).commands, "tbAdd"));
}

// A command's rights: an area's view and edit privileges as the main window's rights enable
// commands, or the record buttons' "does not lack", which spares a user without a role id and the
// all-rights role; the payments' test is the regional office's alone.
TEST(Rights, CommandRightsAskTheAreaOrTheLackOfAPrivilege)
{
    // ViewAndEdit is given an area without a suffix and asks for both DANE_R and DANE_E.
    // NotLacking is given full privilege names, and all of them must be held: the second case has
    // ZAWIESZ_E but not WPLATY_E, so debt is refused.
    const CommandRight dane{CommandRight::Test::ViewAndEdit, {"DANE"}};
    const CommandRight debt{CommandRight::Test::NotLacking, {"ZAWIESZ_E", "WPLATY_E"}, true};
    struct Case {
        const char* roleId;
        int allRights;
        QStringList privileges;
        bool national;
        bool dane, debt, payments;
    };
    // The second row completes the DANE pair with a lower-case dane_e, so letter case does not
    // matter here either. The national row holds no privileges, yet debt is allowed while dane is
    // still refused: being the national office does not lift the view and edit test.
    const Case cases[] = {
        {"PRACOWNIK", 0, {"DANE_R"}, false, false, false, false},
        {"PRACOWNIK", 0, {"DANE_R", "dane_e", "ZAWIESZ_E"}, false, true, false, false},
        {"PRACOWNIK", 0, {"ZAWIESZ_E", "WPLATY_E"}, false, false, true, true},
        {"PRACOWNIK", 0, {}, true, false, true, true}, // nationally no payments' test
        {"", 0, {}, false, false, true, true},         // no role id: lacks nothing, has no area
        {"sysdba", 1, {}, false, true, true, true},
    };
    for (const Case& c : cases) {
        Role role;
        role.RoleId = c.roleId;
        role.AllRights = c.allRights;
        role.Privileges = c.privileges;
        const std::string trace = std::string(c.roleId) + ":" + c.privileges.join(',').toStdString();
        EXPECT_EQ(dane.allows(role, c.national), c.dane) << trace;
        EXPECT_EQ(debt.allows(role, c.national), c.debt) << trace;
        EXPECT_EQ(PaymentRights().allows(role, c.national), c.payments) << trace;
    }
    // Every governed command is named once.
    QStringList names;
    for (const auto& [command, right] : GovernedCommands())
        names << command;
    // A set drops repeats, so the two sizes differ as soon as a name occurs twice, which would
    // give one command two entries that could disagree.
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());
}
