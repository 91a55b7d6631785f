/*
 * Connects the register of qualifications to the application object: factories for its data module
 * and windows, and the step that shows the register at start-up. The factories that need data go
 * through module(), which has "dmRub" built first, and give nullptr when the local module is not
 * there. Windows reach each other by name through the application object at the moment of a
 * callback, so none of them keeps a pointer to another.
 */
#include "rub/RegisterRub.h"
#include "rub/RegisterDecisions.h"

#include "app/Application.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "data/TdmFib.h"
#include "data/TdmRub.h"
#include "platform/UiService.h"
#include "rub/TfmMainRub.h"
#include "rub/TfmMediaAdd.h"
#include "rub/TfmMediaView.h"
#include "rub/TfmRubListy.h"
#include "rub/TfmRubSlowniki.h"
#include "rub/TfmRubWorkersAdd.h"
#include "rub/TfmRubWorkersEdit.h"

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

namespace rub {

namespace {

// The data module as an object of the application (which owns QObjects).
class RubModule : public QObject {
public:
    // The module works on the local module's connection and its lookup lambda holds `local` by
    // reference, so the local module has to outlive this object.
    explicit RubModule(data::TdmFib& local)
        : dm(local.ibdGalmo, [&local](const QString& name) { return local.findDataset(name); })
    {
        setObjectName(QStringLiteral("dmRub"));
        // The published pointer leads into this object, so it is good only as long as the object
        // lives.
        data::setDmRub(&dm);
    }

    data::TdmRub dm;
};

data::TdmRub* module()
{
    app::Application::instance().object(QStringLiteral("dmRub"));
    return data::dmRub();
}

platform::Dataset* localDictionary(const QString& name)
{
    return data::dmFib() ? data::dmFib()->findDataset(name) : nullptr;
}

} // namespace

void RegisterRub(std::function<app::Const&()> constants)
{
    app::Application& application = app::Application::instance();
    RegisterDecisionWindows();
    application.registerObject(QStringLiteral("dmRub"), []() -> QObject* {
        return data::dmFib() ? new RubModule(*data::dmFib()) : nullptr;
    });
    // `constants` is copied into the factory and called only when the window is built, so Const
    // need not be ready at registration.
    application.registerObject(QStringLiteral("fmMainRub"), [constants]() -> QObject* {
        data::TdmRub* dm = module();
        if (!dm)
            return nullptr;
        return new TfmMainRub(*dm, localDictionary, app::Application::instance().session(), constants());
    });
    application.registerObject(QStringLiteral("fmMediaView"), []() -> QObject* { return new TfmMediaView; });
    application.registerObject(QStringLiteral("fmMediaAdd"), []() -> QObject* {
        data::TdmRub* dm = module();
        return dm ? new TfmMediaAdd(*dm) : nullptr;
    });
    application.registerObject(QStringLiteral("fmRubSlowniki"), []() -> QObject* {
        data::TdmRub* dm = module();
        if (!dm)
            return nullptr;
        // The register's own datasets come first; a name they do not have is looked up among the
        // local dictionaries.
        return new TfmRubSlowniki([dm](const QString& name) {
            platform::Dataset* own = dm->find(name);
            return own ? own : localDictionary(name);
        });
    });
    application.registerObject(QStringLiteral("fmRubWorkersAdd"), [constants]() -> QObject* {
        data::TdmRub* dm = module();
        if (!dm)
            return nullptr;
        auto* w = new TfmRubWorkersAdd(*dm, localDictionary, constants().StreetPrefixList);
        // The order counts: clearing after setText could take the PESEL away again, and the
        // refresh has to run with the PESEL already in the field.
        w->showPerson = [](const QString& pesel) {
            auto* main = app::Application::instance().get<TfmMainRub>(QStringLiteral("fmMainRub"));
            if (!main)
                return;
            main->bbRubersClearClick();
            main->edPesel->setText(pesel);
            main->bbRubersRefreshClick();
        };
        return w;
    });
    application.registerObject(QStringLiteral("fmRubWorkersEdit"), [constants]() -> QObject* {
        data::TdmRub* dm = module();
        return dm ? new TfmRubWorkersEdit(*dm, localDictionary, constants().StreetPrefixList) : nullptr;
    });
    application.registerObject(QStringLiteral("fmRubListy"), []() -> QObject* {
        data::TdmRub* dm = module();
        if (!dm)
            return nullptr;
        auto* w = new TfmRubListy(*dm->RubZdefListy, *dm->RubListMembers,
                                  dm->ibdGalmo().transaction(QStringLiteral("ibTrans")));
        w->loadList = [](int listId) {
            if (auto* main = app::Application::instance().get<TfmMainRub>(QStringLiteral("fmMainRub")))
                main->ShowList(listId);
        };
        return w;
    });
}

// The menu tick is set before the early return, so it is right for both outcomes; a value other
// than 1 unticks it and shows nothing.
void StartRub(app::ConstIni& settings)
{
    auto* rub = app::Application::instance().get<TfmMainRub>(QStringLiteral("fmMainRub"));
    if (!rub)
        return;
    rub->mmiStartRub->setChecked(settings.StartRub == 1);
    if (settings.StartRub != 1)
        return;
    QDialog window;
    window.setObjectName(QStringLiteral("fmMainRubStart"));
    window.setWindowTitle(rub->windowTitle());
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The register goes back to being a window of its own whatever happens, so that the window
    // does not take it along when it goes.
    struct GiveBack {
        // Declared after `window`, so it is destroyed before it, also when execDialog throws.
        // addWidget makes the register a child of the window, and a QWidget deletes its children:
        // without the new parent here the application would be left with a dead main window.
        TfmMainRub* rub;
        ~GiveBack()
        {
            rub->hide();
            rub->setParent(nullptr, Qt::FramelessWindowHint);
        }
    } giveBack{rub};
    layout->addWidget(rub);
    rub->show();
    platform::ui().execDialog(window);
}

} // namespace rub
