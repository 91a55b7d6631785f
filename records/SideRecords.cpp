/*
 * Connects the side-record windows to the rest of the program: it registers a factory for each
 * window under an instance name and binds command names to the code that shows them. Running a
 * command looks the window up by name in the application object, where the factory builds it with
 * the data module it needs, or yields null when that module is absent. Depending on the command,
 * the window is rebuilt for the showing or kept as one lasting instance. The same registration
 * also gives the group commands their selection dialogs and the member list its training
 * condition.
 */
#include "records/SideRecords.h"

#include "app/Application.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "records/Journals.h"
#include "records/TfmDataHistory.h"
#include "records/TfmFunkcjeAdd.h"
#include "records/TfmKoresp.h"
#include "records/TfmListaZdarzen.h"
#include "records/TfmNumerHist.h"
#include "records/TfmPortalInfo.h"
#include "records/TfmSzkolAdd.h"
#include "records/TfmSzkolBaza.h"
#include "records/TfmSzkolFilter.h"
#include "records/TfmUprAdd.h"
#include "records/TfmUprEdit.h"
#include "records/TfmUbezp.h"
#include "records/TfmUbezpNowe.h"
#include "records/TfmWorkersQuest.h"
#include "records/TfmZapomogiAdd.h"
#include "records/TfmZaswEdit.h"
#include "records/TfmZawodAdd.h"
#include "register/CommandRegistry.h"
#include "register/MainReportAccess.h"
#include "register/MemberList.h"
#include "register/SearchCommands.h"
#include "register/TfmMain.h"

namespace records {

namespace {

using platform::Dataset;

app::Application& application()
{
    return app::Application::instance();
}

// Shows a window made anew for this use, modally.
void showNew(const QString& name)
{
    // The cast gives null when the factory returned nothing or the object is not a dialog; the
    // command then ends without showing anything.
    if (auto* dialog = qobject_cast<QDialog*>(application().recreate(name)))
        platform::ui().execDialog(*dialog);
}

// Shows the one instance of a window, modally.
void showOnce(const QString& name)
{
    if (auto* dialog = application().get<QDialog>(name))
        platform::ui().execDialog(*dialog);
}

// The group commands take their journal, training and function from the dialogs in their "choose
// only" mode.
class SideRecordChoices : public reg::GroupChoices {
public:
    std::optional<Journal> chooseJournal() override { return chooseJournalForGroup(); }

    // Gives nullopt both when the window cannot be had and when the user leaves it without
    // accepting, so a caller cannot tell the two apart.
    std::optional<Training> chooseTraining() override
    {
        auto* dialog = application().get<TfmSzkolAdd>(QStringLiteral("fmSzkolAdd"));
        if (!dialog)
            return std::nullopt;
        // Must be set before the dialog runs: the TfmSzkolAdd command opens the window of the same
        // name without touching this flag.
        dialog->SelectOnly = true;
        if (platform::ui().execDialog(*dialog) != QDialog::Accepted)
            return std::nullopt;
        // The selection is read from the dialog's fields after it has closed with Accepted.
        // Exactly 1 in SelectedZaproszony becomes true; any other value becomes false.
        return Training{dialog->SelectedSzkolId, dialog->SelectedZaproszony == 1, dialog->SelectedSzkolText};
    }

    // Works as chooseTraining does, with the same two causes of nullopt, on the fmFunkcjeAdd
    // window.
    std::optional<Function> chooseFunction() override
    {
        auto* dialog = application().get<TfmFunkcjeAdd>(QStringLiteral("fmFunkcjeAdd"));
        if (!dialog)
            return std::nullopt;
        dialog->SelectOnly = true;
        if (platform::ui().execDialog(*dialog) != QDialog::Accepted)
            return std::nullopt;
        return Function{dialog->SelectedFunkcjaId, dialog->SelectedFunkcjaText};
    }
};

// Lives at namespace scope because its address is handed to the register code, which may use it
// long after RegisterSideRecords has returned.
SideRecordChoices g_choices;

// Accepts null, so a failed lookup can be passed straight in. The row count is asked only of an
// open dataset.
bool hasMember(const Dataset* members)
{
    return members && members->isActive() && members->rowCount() > 0;
}

// The member list's "Lista zdarzeń": the window for the selected local or central member.
void bbListaZdarzenClick()
{
    data::TdmFib* fib = data::dmFib();
    data::Tdb* central = data::db();
    // Either module may be absent. The warning appears only when neither list holds a row: with no
    // local rows and three central ones the window still opens.
    if (!hasMember(fib ? fib->findDataset(QStringLiteral("IBTWorkers")) : nullptr)
        && !hasMember(central ? central->find(QStringLiteral("OraWorkers")) : nullptr)) {
        platform::ui().warning(NoPersonText);
        return;
    }
    showOnce(QStringLiteral("fmListaZdarzen"));
}

} // namespace

// Only stores factories and callbacks; the windows are built later, on demand. Many of these
// lambdas hold `main` by reference, so it must outlive the registrations made here.
void RegisterSideRecords(reg::TfmMain& main, reg::CommandRegistry& commands)
{
    app::Application& a = application();
    // The module is looked up when a window is built, not at registration, so it need not exist
    // yet when this function runs.
    auto fib = [] { return data::dmFib(); };
    // Wraps a maker into a factory that checks the module first, so makers can take it by
    // reference. `make` and `fib` are copied into the stored factory because the local ones end
    // with this function; `main` becomes the window's parent.
    const auto dialog = [&a, &main, fib](const char* name, auto make) {
        a.registerObject(QString::fromLatin1(name), [&main, fib, make]() -> QObject* {
            data::TdmFib* module = fib();
            return module ? make(*module, &main) : nullptr;
        });
    };
    dialog("fmUprAdd", [](data::TdmFib& f, QWidget* p) { return new TfmUprAdd(f, p); });
    dialog("fmUprEdit", [](data::TdmFib& f, QWidget* p) { return new TfmUprEdit(f, p); });
    dialog("fmFunkcjeAdd", [](data::TdmFib& f, QWidget* p) { return new TfmFunkcjeAdd(f, p); });
    dialog("fmZaswEdit", [](data::TdmFib& f, QWidget* p) { return new TfmZaswEdit(f, p); });
    dialog("fmZapomogiAdd", [](data::TdmFib& f, QWidget* p) { return new TfmZapomogiAdd(f, p); });
    dialog("fmZapomogiEdit", [](data::TdmFib& f, QWidget* p) { return new TfmZapomogiEdit(f, p); });
    dialog("fmZawodAdd", [](data::TdmFib& f, QWidget* p) { return new TfmZawodAdd(f, p); });
    dialog("fmJezykAdd", [](data::TdmFib& f, QWidget* p) { return new TfmJezykAdd(f, p); });
    dialog("fmJezykEdit", [](data::TdmFib& f, QWidget* p) { return new TfmJezykEdit(f, p); });
    dialog("fmWorkersQuest", [](data::TdmFib& f, QWidget* p) {
        TfmWorkersQuest::Dialogs dialogs;
        // The three helper dialogs are fetched by name when asked for, so building this window
        // does not build them too.
        dialogs.zawodAdd = [] { return application().get<QDialog>(QStringLiteral("fmZawodAdd")); };
        dialogs.jezykAdd = [] { return application().get<QDialog>(QStringLiteral("fmJezykAdd")); };
        dialogs.jezykEdit = [] { return application().get<QDialog>(QStringLiteral("fmJezykEdit")); };
        return new TfmWorkersQuest(f, data::db(), dialogs, p);
    });
    dialog("fmKorespAdd", [](data::TdmFib& f, QWidget* p) { return new TfmKorespAdd(f, data::db(), p); });
    dialog("fmKorespEdit", [](data::TdmFib& f, QWidget* p) { return new TfmKorespEdit(f, p); });
    dialog("fmListaZdarzen", [](data::TdmFib& f, QWidget* p) { return new TfmListaZdarzen(f, data::db(), p); });
    dialog("fmNumerHist", [&main](data::TdmFib& f, QWidget* p) {
        TfmNumerHist::Host host;
        host.changeBranch = [&main] { main.runCommand(QStringLiteral("mmiNrChangeClick")); };
        host.hasPrivilege = [&main](const QString& privilege) { return main.role.HasPrivilege(privilege); };
        return new TfmNumerHist(f, data::db(), host, p);
    });
    // The counterpart of `dialog` for windows that cannot work without the central module. Makers
    // above that merely pass data::db() along may hand their window a null pointer.
    const auto centralDialog = [&a, &main](const char* name, auto make) {
        a.registerObject(QString::fromLatin1(name), [&main, make]() -> QObject* {
            data::Tdb* central = data::db();
            return central ? make(*central, &main) : nullptr;
        });
    };
    centralDialog("fmUbezpAdd", [](data::Tdb& c, QWidget* p) { return new TfmUbezpAdd(c, p); });
    centralDialog("fmUbezpEdit", [](data::Tdb& c, QWidget* p) { return new TfmUbezpEdit(c, p); });
    dialog("fmPortalInfo", [&main](data::TdmFib& f, QWidget* p) {
        TfmPortalInfo::Host host;
        host.canPrint = [] { return reg::mainReport() != nullptr; };
        host.print = [&main](const QString& names) {
            try {
                // A failed print ends as an error message here instead of an exception passing out
                // through the window that called back.
                printPortalLetter(main, names);
            } catch (const std::exception& e) {
                platform::ui().error(platform::exceptionText(e));
            }
        };
        return new TfmPortalInfo(f, data::db(), application().session(), host, p);
    });
    dialog("fmUbezpNowe", [](data::TdmFib& f, QWidget* p) { return new TfmUbezpNowe(f, p); });
    dialog("fmDataHistory", [](data::TdmFib& f, QWidget* p) { return new TfmDataHistory(f, application().session(), p); });
    dialog("fmHistoriaUprawnien",
           [](data::TdmFib& f, QWidget* p) { return new TfmHistoriaUprawnien(f, application().session(), p); });
    dialog("fmSzkolBaza", [](data::TdmFib& f, QWidget* p) { return new TfmSzkolBaza(f, p); });
    dialog("fmSzkolAdd", [](data::TdmFib& f, QWidget* p) { return new TfmSzkolAdd(f, p); });
    dialog("fmSzkolEdit", [](data::TdmFib& f, QWidget* p) { return new TfmSzkolEdit(f, p); });
    // The window reaches the list through these callbacks. setFilterOn sets the flag that the
    // condition callback at the end of this function tests, so the flag has to be on before a
    // requery for the condition to count.
    dialog("fmSzkolFilter", [&main](data::TdmFib& f, QWidget* p) {
        TfmSzkolFilter::Host host;
        host.setFilterOn = [&main](bool on) { main.Const.TrainingFilterOn = on; };
        host.requery = [] {
            // The access functions may be unset; a requery then does nothing, and the two
            // statements below come back empty.
            if (reg::memberListAccess().requery)
                reg::memberListAccess().requery();
        };
        host.memberKeys = [] {
            const auto& access = reg::memberListAccess();
            return access.currentQuery ? access.currentQuery().memberKeysStatement() : reg::SqlStatement{};
        };
        host.memberCount = [] {
            const auto& access = reg::memberListAccess();
            return access.currentQuery ? access.currentQuery().countStatement() : reg::SqlStatement{};
        };
        // The window is shown without blocking, so its end is reported by this callback, which
        // enables the button again.
        host.closed = [&main] { main.setControlEnabled(QStringLiteral("bbSzkolFilter"), true); };
        return new TfmSzkolFilter(f, host, p);
    });

    // Command name and instance name of windows rebuilt for each showing, so nothing entered in an
    // earlier one carries over.
    const std::pair<const char*, const char*> anew[] = {
        {"TfmUprAdd", "fmUprAdd"}, {"TfmUprEdit", "fmUprEdit"}, {"TfmFunkcjeAdd", "fmFunkcjeAdd"},
        {"TfmZapomogiAdd", "fmZapomogiAdd"}, {"TfmZapomogiEdit", "fmZapomogiEdit"}, {"TfmSzkolBaza", "fmSzkolBaza"},
        {"TfmKorespAdd", "fmKorespAdd"}, {"TfmKorespEdit", "fmKorespEdit"},
        {"TfmUbezpAdd", "fmUbezpAdd"}, {"TfmUbezpEdit", "fmUbezpEdit"},
        {"TfmUbezpNowe", "fmUbezpNowe"},
    };
    // The name is copied into the command as a QString, since the table is local and the command
    // runs later.
    for (const auto& [command, instance] : anew)
        commands.add(QString::fromLatin1(command), [name = QString::fromLatin1(instance)] { showNew(name); });
    commands.add(QStringLiteral("TfmSzkolAdd"), [] { showOnce(QStringLiteral("fmSzkolAdd")); });
    commands.add(QStringLiteral("TfmSzkolEdit"), [] { showOnce(QStringLiteral("fmSzkolEdit")); });
    commands.add(QStringLiteral("tbQuestClick"), [] { showOnce(QStringLiteral("fmWorkersQuest")); });
    commands.add(QStringLiteral("TfmZaswEdit"), [] { showNew(QStringLiteral("fmZaswEdit")); });
    commands.add(QStringLiteral("TfmNumerHist"), [] { showOnce(QStringLiteral("fmNumerHist")); });
    commands.add(QStringLiteral("TfmPortalInfo"), [] { showOnce(QStringLiteral("fmPortalInfo")); });
    commands.add(QStringLiteral("TfmDataHistory"), [] { showOnce(QStringLiteral("fmDataHistory")); });
    commands.add(QStringLiteral("TfmHistoriaUprawnien"), [] { showOnce(QStringLiteral("fmHistoriaUprawnien")); });
    commands.add(QStringLiteral("bbListaZdarzenClick"), [] { bbListaZdarzenClick(); });
    // Uses show() rather than execDialog, so the main window stays usable while the filter is
    // open.
    commands.add(QStringLiteral("TfmSzkolFilter"), [] {
        if (auto* window = qobject_cast<QWidget*>(application().recreate(QStringLiteral("fmSzkolFilter"))))
            window->show();
    });

    reg::setGroupChoices(&g_choices);
    if (main.memberList)
        main.memberList->setTrainingFilter([&main]() -> reg::SqlCondition {
            // isCreated is asked before get, because get would build the window just to read a
            // condition nobody has set. With the flag off or no window, the list receives an empty
            // condition.
            if (!main.Const.TrainingFilterOn || !application().isCreated(QStringLiteral("fmSzkolFilter")))
                return {};
            auto* window = application().get<TfmSzkolFilter>(QStringLiteral("fmSzkolFilter"));
            return window ? window->FilterCondition : reg::SqlCondition{};
        });
}

} // namespace records
