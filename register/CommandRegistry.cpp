/*
 * Keeps handlers by command name and runs them if the current rights allow it. Rights are held
 * apart from handlers, so a command can be governed before it is added or after it is removed. The
 * changed signal reports a command whose handler or permission may differ from before.
 */
#include "register/CommandRegistry.h"

#include "platform/UiService.h"

#include <QStringList>

namespace reg {

CommandRegistry::CommandRegistry(QObject* parent)
    : QObject(parent)
{
}

void CommandRegistry::add(const QString& command, Handler handler)
{
    if (!handler) {
        remove(command);
        return;
    }
    m_handlers.insert(command, std::move(handler));
    emit changed(command);
}

void CommandRegistry::remove(const QString& command)
{
    if (m_handlers.remove(command) > 0)
        emit changed(command);
}

void CommandRegistry::clear()
{
    // The names are copied first because the map is emptied before any signal; a listener
    // therefore finds no old handler.
    const QStringList commands = m_handlers.keys();
    m_handlers.clear();
    for (const QString& command : commands)
        emit changed(command);
}

bool CommandRegistry::has(const QString& command) const
{
    return m_handlers.contains(command);
}

bool CommandRegistry::run(const QString& command) const
{
    const auto found = m_handlers.constFind(command);
    if (found == m_handlers.constEnd())
        return false;
    if (!permitted(command)) {
        platform::ui().warning(app::NoRightsText);
        return false;
    }
    // A copy: the handler may replace itself while it runs.
    const Handler handler = *found;
    handler();
    return true;
}

void CommandRegistry::govern(const QString& command, const app::CommandRight& right)
{
    m_rights.insert(command, right);
    emit changed(command);
}

bool CommandRegistry::permitted(const QString& command) const
{
    if (!m_rightsTest)
        return true;
    const auto found = m_rights.constFind(command);
    // A command without a governing right is allowed even when a test is set.
    return found == m_rights.constEnd() || m_rightsTest(*found);
}

void CommandRegistry::setRightsTest(const void* owner, RightsTest test)
{
    // Only the current owner can clear the test: if B has replaced A's test, a late clearing by A
    // changes nothing.
    if (!test && owner != m_rightsOwner)
        return;
    m_rightsTest = std::move(test);
    m_rightsOwner = m_rightsTest ? owner : nullptr;
    rightsChanged();
}

void CommandRegistry::rightsChanged()
{
    for (auto it = m_rights.constBegin(); it != m_rights.constEnd(); ++it)
        emit changed(it.key());
}

CommandRegistry& commandRegistry()
{
    static CommandRegistry registry;
    return registry;
}

} // namespace reg
