#pragma once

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
class CommandRegistry : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    explicit CommandRegistry(QObject* parent = nullptr);

    // Registers (or replaces) the handler of a command; an empty handler removes it.
    void add(const QString& command, Handler handler);
    void remove(const QString& command);
    bool has(const QString& command) const;
    // Runs the command's handler; false when none is registered.
    bool run(const QString& command) const;

signals:
    // A command was registered or removed.
    void changed(const QString& command);

private:
    QHash<QString, Handler> m_handlers;
};

// The program's registry, which the subsystems fill at start-up.
CommandRegistry& commandRegistry();

} // namespace reg
