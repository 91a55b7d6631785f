/*
 * Keeps a registry of named factories and the objects they made, together with the session state
 * and the request to end the program. An object is made when it is first asked for, or at start-up
 * for a fixed few, and its name is then appended to a list that destroyAll walks backwards. The
 * registry does not keep objects alive: one deleted elsewhere reads as not created, and the next
 * request makes it anew. destroyAll has to be called explicitly, since the destructor deletes no
 * registered object.
 */
#include "app/Application.h"

#include "app/Session.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace app {

// The QPointer turns null by itself when the object is deleted elsewhere, for example by its Qt
// parent.
struct Application::Entry {
    QString name;
    Factory factory;
    QPointer<QObject> object;
};

Application& Application::instance()
{
    static Application application;
    return application;
}

Application::Application() : m_session(std::make_unique<SessionState>()) {}

Application::~Application()
{
    // The program and the tests call destroyAll() while the Qt application object lives. Objects
    // still made here mean that the process is ending through exit() from inside the event loop, as
    // Qt ends it when the display's connection breaks: the windows' platform is half gone then, and
    // deleting a window would crash. The process is ending; nothing is deleted.
}

const QStringList& Application::CreationOrder()
{
    static const QStringList order = QStringLiteral(
        "dmFib db fmMain fmAdvancedSearch fmCzasWysylka fmAbout fmGuage fmLogowanie fmUserEdit fmAdminPanel "
        "fmSzkolBaza fmSzkolFilter fmPrzeksiegowanie fmNumerHist fmZwrot fmListy fmStats fmWorkersAkc fmSzkolAdd "
        "fmDBMonitor fmZmianaHasla fmUstawieniaKolorow fmUstawieniaZadan fmWplBankFind fmExportXLS fmPeselWrk "
        "fmZawieszCancel fmZaswEdit fmSubskrAdd fmCzasBaza fmWplDet fmWorkersQuest fmJezykEdit fmZawodAdd fmJezykAdd "
        "fmListyAdd fmListyEdit fmEMail fmWplBankReport dmRub fmMainRub fmRubAktyPrawne fmRubSlowniki "
        "fmRubAktyPrawneEdit fmMediaView fmRubListy fmRubListyAdd fmRubListyEdit fmCharInput fmDataHistory "
        "fmZapomogiAdd fmZapomogiEdit fmRaportKasowy fmHistoriaUprawnien fmBuforWplAdd fmBuforyWpl fmFunkcjeAdd "
        "fmListaZdarzen fmPortalInfo fmBuforPrzenies fmZwrotBufor fmWplBuforEdit fmBuforWplEdit fmSzkolEdit "
        "fmFieldAdd fmFieldValueEdit fmHTMLEdit fmHTMLFormTable fSkladkaEdit fParamEdit fmSaldoDet dbWeb fmCheckOsoba")
                                        .split(u' ');
    return order;
}

const QStringList& Application::StartupObjects()
{
    // These repeat the first three names of CreationOrder; createStartupObjects follows this list,
    // so keep the two in step.
    static const QStringList names{QStringLiteral("dmFib"), QStringLiteral("db"), QStringLiteral("fmMain")};
    return names;
}

// Entries sit behind unique_ptr, so the pointer returned stays valid when a factory registers
// further names and the vector grows.
Application::Entry* Application::find(const QString& name)
{
    for (auto& e : m_entries) {
        if (e->name == name)
            return e.get();
    }
    return nullptr;
}

const Application::Entry* Application::find(const QString& name) const
{
    return const_cast<Application*>(this)->find(name);
}

void Application::registerObject(const QString& name, Factory factory)
{
    if (Entry* e = find(name)) {
        // An instance already made stays as it is; the new factory serves the next making, for
        // example by recreate.
        e->factory = std::move(factory);
        return;
    }
    auto entry = std::make_unique<Entry>();
    entry->name = name;
    entry->factory = std::move(factory);
    m_entries.push_back(std::move(entry));
}

bool Application::isRegistered(const QString& name) const
{
    return find(name) != nullptr;
}

void Application::unregisterObject(const QString& name)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&name](const auto& e) { return e->name == name; });
    if (it == m_entries.end())
        return;
    // Deletes at once, unlike recreate, so an object must not unregister itself from one of its
    // own methods.
    delete (*it)->object.data();
    m_madeOrder.erase(std::remove(m_madeOrder.begin(), m_madeOrder.end(), name), m_madeOrder.end());
    m_entries.erase(it);
}

QStringList Application::registeredNames() const
{
    QStringList names;
    for (const auto& e : m_entries)
        names.append(e->name);
    return names;
}

bool Application::isCreated(const QString& name) const
{
    const Entry* e = find(name);
    return e && e->object;
}

// The name is recorded only after the factory returns. If the factory of fmMain asks for dmFib,
// dmFib is listed first and so destroyed after fmMain. A factory that throws leaves nothing
// recorded. It must not ask for its own name: the entry is still empty then, and the factory would
// be called again without end.
QObject* Application::make(Entry& entry)
{
    QObject* object = entry.factory();
    entry.object = object;
    if (object && object->objectName().isEmpty())
        object->setObjectName(entry.name);
    m_madeOrder.push_back(entry.name);
    return object;
}

QObject* Application::object(const QString& name)
{
    Entry* e = find(name);
    if (!e)
        return nullptr;
    return e->object ? e->object.data() : make(*e);
}

QObject* Application::recreate(const QString& name)
{
    Entry* e = find(name);
    if (!e)
        return nullptr;
    if (e->object) {
        // Deferred, because the call may come from the old object's own signal handler. Old and
        // new exist side by side until the event loop runs.
        e->object->deleteLater();
        e->object = nullptr;
        // The name moves to the end of the order, since make appends it again.
        m_madeOrder.erase(std::remove(m_madeOrder.begin(), m_madeOrder.end(), name), m_madeOrder.end());
    }
    return make(*e);
}

void Application::createStartupObjects()
{
    for (const QString& name : StartupObjects()) {
        if (Entry* e = find(name); e && !e->object)
            make(*e);
    }
}

void Application::destroyAll()
{
    while (!m_madeOrder.empty()) {
        // The list is read afresh on each pass, so an object made by a destructor during the
        // clean-up is destroyed too.
        const QString name = m_madeOrder.back();
        m_madeOrder.pop_back();
        if (Entry* e = find(name)) {
            // The pointer may already be null when the object was deleted elsewhere; deleting null
            // does nothing.
            delete e->object.data();
            e->object = nullptr;
        }
    }
}

QStringList Application::createdNames() const
{
    return QStringList(m_madeOrder.begin(), m_madeOrder.end());
}

SessionState& Application::session()
{
    return *m_session;
}

void Application::setSession(std::unique_ptr<SessionState> session)
{
    // The new session must not be null, as it is read here at once.
    if (session->IniPath.isEmpty())
        session->IniPath = m_session->IniPath;
    // Destroys the old session, so references obtained earlier from session() become invalid.
    m_session = std::move(session);
}

void Application::Terminate()
{
    m_terminate = true;
    // exit() has no effect before the event loop runs, so a zero timer carries it into the loop.
    // Without a Qt application object only the flag is set.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

} // namespace app
