#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace app {

class SessionState;

// The program's owner of the long-lived data modules and windows. Each is registered by its
// global-instance name ("dmFib", "fmMain", "fmGuage") with a factory; the data modules and the main
// window are made at start-up in the fixed creation order, every other window when it is first
// asked for, so that start-up does not build dozens of dialogs nobody opens. All of them live until
// the program ends and are destroyed in the reverse order of their making.
//
//     Application::instance().registerObject("fmGuage", [] { return new TfmGuage; });
//     auto* guage = Application::instance().get<TfmGuage>("fmGuage");
class Application {
public:
    using Factory = std::function<QObject*()>;

    static Application& instance();

    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The names of the start-up objects in their creation order.
    static const QStringList& CreationOrder();
    // The objects made at start-up rather than on first use (the data modules and the main window).
    static const QStringList& StartupObjects();

    // Registers (or replaces, while not yet made) the factory of a global instance.
    void registerObject(const QString& name, Factory factory);
    bool isRegistered(const QString& name) const;
    // Forgets the factory of a name, its instance destroyed first if made.
    void unregisterObject(const QString& name);
    // Every registered name, in the order of registration.
    QStringList registeredNames() const;
    bool isCreated(const QString& name) const;
    // The instance, made on first use; nullptr when nothing is registered under the name.
    QObject* object(const QString& name);
    template <class T>
    T* get(const QString& name)
    {
        return qobject_cast<T*>(object(name));
    }
    // Replaces the instance by a new one from the factory (windows made anew on each use); the old
    // one is deleted later, when control returns to the event loop.
    QObject* recreate(const QString& name);

    // Makes the registered start-up objects in the creation order; a factory's exception reaches
    // the caller (the start-up then ends).
    void createStartupObjects();
    // Destroys every instance made, newest first.
    void destroyAll();
    // The names of the instances made so far, in the order they were made.
    QStringList createdNames() const;

    // The state of the logged-in user's work: settings, system parameters, rights, dates, fees.
    SessionState& session();
    // Replaces the session (by one made on the main window's fields); the ini path moves over
    // unless the new one has its own.
    void setSession(std::unique_ptr<SessionState> session);

    // Asks the program to end when control returns to the event loop (also when no loop runs yet,
    // in which case the start-up sees terminateRequested() and does not enter it).
    void Terminate();
    bool terminateRequested() const { return m_terminate; }
    void clearTerminate() { m_terminate = false; }

private:
    struct Entry;
    Entry* find(const QString& name);
    const Entry* find(const QString& name) const;
    QObject* make(Entry& entry);

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<QString> m_madeOrder;
    std::unique_ptr<SessionState> m_session;
    bool m_terminate = false;
};

// Registers the application core's own start-up windows (fmGuage, fmLogowanie, fmZmianaHasla,
// fmCharInput) with the application object.
void RegisterCoreWindows();

// The help file: beside the program.
QString HelpFilePath();

// The global instance of a start-up window or module, made on first use.
template <class T>
T* instanceOf(const char* name)
{
    return Application::instance().get<T>(QString::fromLatin1(name));
}

} // namespace app
