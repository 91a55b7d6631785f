#pragma once

#include "platform/DbError.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace app {

// The rights of the logged-in user: the role id, a flag that grants everything, and the role's
// privilege names (an area followed by "_R" to view it or "_E" to edit it). Each login empties
// the privileges and fills the object anew.
class Role {
public:
    // In the order added; duplicates stay. Look-ups ignore letter case.
    QStringList Privileges;
    // 1: every privilege is granted.
    int AllRights = 0;
    // DROLE of the user's row; "sysdba" for the database administrator; empty without a role.
    QString RoleId;

    void SetAllRights();
    void AddPrivilege(const QString& name);
    bool HasPrivilege(const QString& name) const;
    int PrivilegeCount() const;
    // The name at a 0-based index; throws std::out_of_range outside 0..count-1.
    QString PrivilegeAt(int index) const;
};

// What a refused command tells the user.
inline const QString NoRightsText = QString::fromUtf8(platform::dbtext::noRights);

// Whether the user of a role lacks a privilege, in the sense the record buttons and the payments
// use: he has a role id, the role does not grant everything, and the privilege is not among its
// own. A user without a role id never lacks one.
bool Lacks(const Role& role, const QString& privilege);

// The rights that govern a command, whatever door runs it (a button, a key, a double click,
// another window): one answer for the command and for the controls that stand for it.
struct CommandRight {
    enum class Test {
        ViewAndEdit, // the "_R" and "_E" privileges of each area named, as the main window's rights enable commands
        NotLacking,  // none of the privileges named lacking (see Lacks)
    };
    Test test = Test::ViewAndEdit;
    QStringList names;        // areas ("DANE") for ViewAndEdit; privileges ("WPLATY_E") for NotLacking
    bool regionalOnly = false; // the national office runs the command without a test

    bool allows(const Role& role, bool nationalOffice) const;
};

// The payments' rights: a regional user may book, change and allocate payments unless he lacks
// WPLATY_E; the national office has no test.
CommandRight PaymentRights();

// The main window's commands that write an area's data, each with the rights that govern it.
const QList<std::pair<QString, CommandRight>>& GovernedCommands();

// What the main window shows and enables for a user's rights: the controls by their object names.
struct RightsState {
    // The detail tab control as a whole: hidden when no detail tab may be viewed.
    bool detailTabsVisible = false;
    // Each detail tab and whether it is shown.
    QList<std::pair<QString, bool>> tabs;
    // Each command and whether it is enabled (view and edit privilege of its area).
    QList<std::pair<QString, bool>> commands;
    // True: show the building-qualifications tab. False: leave it as it is (never hidden here).
    bool showRubTab = false;
};

// The controls that are enabled before a regional login reads the new rights (the
// building-qualifications tab "tsRub" is hidden at the same time).
const QStringList& CommandsEnabledBeforeLogin();

// Which tabs and commands the rights grant.
RightsState RightsFor(const Role& role);

} // namespace app
