/*
 * Registers factories for the decision and legal-acts windows under their object names. No window
 * is built at registration: a factory runs when its object is wanted, obtains the register's data
 * module first and gives nullptr when there is none.
 */
#include "rub/RegisterDecisions.h"

#include "app/Application.h"
#include "data/TdmFib.h"
#include "data/TdmRub.h"
#include "rub/TfmRubAktyPrawne.h"
#include "rub/TfmRubAktyPrawneEdit.h"
#include "rub/TfmRubKaraEdit.h"
#include "rub/TfmRubUprawEdit.h"

namespace rub {

namespace {

// The result of object() is dropped on purpose: the call is there to have the module constructed,
// and its constructor sets the pointer that dmRub() then returns.
data::TdmRub* module()
{
    app::Application::instance().object(QStringLiteral("dmRub"));
    return data::dmRub();
}

platform::Dataset* localDictionary(const QString& name)
{
    return data::dmFib() ? data::dmFib()->findDataset(name) : nullptr;
}

template <class Window>
void registerDecisionWindow(const char* name)
{
    // The lambda captures nothing: the window type comes from the template parameter, and module
    // and session are fetched when it runs.
    app::Application::instance().registerObject(QString::fromLatin1(name), []() -> QObject* {
        data::TdmRub* dm = module();
        return dm ? new Window(*dm, localDictionary, app::Application::instance().session()) : nullptr;
    });
}

} // namespace

void RegisterDecisionWindows()
{
    registerDecisionWindow<TfmRubUprawAdd>("fmRubUprawAdd");
    registerDecisionWindow<TfmRubUprawEdit>("fmRubUprawEdit");
    registerDecisionWindow<TfmRubKaraAdd>("fmRubKaraAdd");
    registerDecisionWindow<TfmRubKaraEdit>("fmRubKaraEdit");
    app::Application& application = app::Application::instance();
    application.registerObject(QStringLiteral("fmRubAktyPrawne"), []() -> QObject* {
        data::TdmRub* dm = module();
        return dm ? new TfmRubAktyPrawne(*dm, localDictionary) : nullptr;
    });
    application.registerObject(QStringLiteral("fmRubAktyPrawneEdit"), []() -> QObject* {
        data::TdmRub* dm = module();
        return dm ? new TfmRubAktyPrawneEdit(*dm) : nullptr;
    });
}

} // namespace rub
