#pragma once

#include "app/Role.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace reg {

// The main window's commands that other parts of the program supply: the member card, payments,
// printing, exports, e-mail, the building-qualifications register, the login and the member list
// register here what a menu item, tool button, tab page or timer of the main window runs, by the
// handler's name ("tbAddClick", "mmiExportXLSClick", "tsRubShow", "refreshTimerTimer"). The main
// window enables a command's controls once a handler is registered; until then they stay disabled.
//
// A command that writes an area's data is governed by the rights of that area: every run of it, by
// whatever door (a button, a key, a double click, another window), asks the same answer, and a
// refusal tells the user and runs nothing. The controls of the command are enabled by that answer.
class CommandRegistry : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    explicit CommandRegistry(QObject* parent = nullptr);

    // Registers (or replaces) the handler of a command; an empty handler removes it.
    void add(const QString& command, Handler handler);
    void remove(const QString& command);
    // Forgets every handler: they act on the windows and session of the program that registered
    // them, which is ending. The rights that govern the commands stay.
    void clear();
    bool has(const QString& command) const;
    // Runs the command's handler; false when none is registered, or when the rights refuse it
    // (the user is told).
    bool run(const QString& command) const;

    // The rights that govern a command, kept whatever handler it has.
    void govern(const QString& command, const app::CommandRight& right);
    // Whether the logged-in user may run the command: always for one no rights govern, and for
    // every command while no rights test is set.
    bool permitted(const QString& command) const;
    // How a command's rights are asked of the logged-in user; `owner` identifies who set it, so that
    // only he clears it (a null test).
    using RightsTest = std::function<bool(const app::CommandRight&)>;
    void setRightsTest(const void* owner, RightsTest test);
    // The rights of the login changed: every governed command's controls are to be updated.
    void rightsChanged();

signals:
    // A command was registered or removed.
    void changed(const QString& command);

private:
    QHash<QString, Handler> m_handlers;
    QHash<QString, app::CommandRight> m_rights;
    RightsTest m_rightsTest;
    const void* m_rightsOwner = nullptr;
};

// The program's registry, which the subsystems fill at start-up.
CommandRegistry& commandRegistry();

} // namespace reg
