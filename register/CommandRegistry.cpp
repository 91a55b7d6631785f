#include "register/CommandRegistry.h"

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

bool CommandRegistry::has(const QString& command) const
{
    return m_handlers.contains(command);
}

bool CommandRegistry::run(const QString& command) const
{
    const auto found = m_handlers.constFind(command);
    if (found == m_handlers.constEnd())
        return false;
    // A copy: the handler may replace itself while it runs.
    const Handler handler = *found;
    handler();
    return true;
}

CommandRegistry& commandRegistry()
{
    static CommandRegistry registry;
    return registry;
}

} // namespace reg
