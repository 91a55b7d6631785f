/*
 * Wires the member windows into the application: factories are registered under window names, and
 * the commands that open those windows under command names. A factory runs when its window is
 * asked for, so it reads the data module and the session as they are then, not as they were at
 * registration. The suspension, list and admission commands registered through other functions
 * receive context functions instead of ready values for the same reason. The Open functions make a
 * window, set its mode and then run it modally.
 */
#include "member/RegisterMember.h"

#include "app/Application.h"
#include "app/Session.h"
#include "data/TdmFib.h"
#include "member/CentralCheck.h"
#include "member/MemberNumbers.h"
#include "member/TfmPeselWrk.h"
#include "member/TfmFieldAdd.h"
#include "member/TfmNrChange.h"
#include "member/TfmWorkersAdd.h"
#include "member/TfmWorkersAkc.h"
#include "member/TfmWorkersEdit.h"
#include "platform/Dataset.h"
#include "member/TfmZawieszAdd.h"
#include "member/TfmZawieszAddAll.h"
#include "member/TfmListaOpAdd.h"
#include "app/Services.h"
#include "platform/UiService.h"

#include <QDialog>
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/SearchCommands.h"
#include "register/TfmMain.h"

namespace member {

using namespace Qt::StringLiterals;

namespace {

// A window made anew through the application object, owned by the main window while it is shown.
template <typename Window>
Window* freshWindow(reg::TfmMain& main, const QString& name)
{
    // Gives null for a name without a factory, for a factory that made nothing and for an object
    // of another class, so callers test the result before they use it.
    app::Application& application = app::Application::instance();
    if (!application.isRegistered(name))
        return nullptr;
    auto* window = qobject_cast<Window*>(application.recreate(name));
    // The window's own flags are passed on because setParent without flags clears them, and the
    // dialog would become an embedded child of the main window.
    if (window)
        window->setParent(&main, window->windowFlags());
    return window;
}

bool memberDatasetEditable()
{
    // The tests run from left to right and each needs the one before it: no data module, no
    // dataset, a closed one, an empty one or one declared without update all give false.
    data::TdmFib* fib = data::dmFib();
    platform::Dataset* workers = fib ? fib->findDataset(u"IBTWorkers"_s) : nullptr;
    return workers && workers->isActive() && !workers->isEmpty() && workers->declaration().canUpdate;
}

} // namespace

void OpenNewMemberDialog(reg::TfmMain& main, int transgrMode)
{
    if (auto* dialog = freshWindow<TfmWorkersAdd>(main, u"fmWorkersAdd"_s)) {
        // The mode belongs to this one opening; the window was made anew, so nothing of an earlier
        // candidate is carried over.
        dialog->TransgrMode = transgrMode;
        platform::ui().execDialog(*dialog);
    }
}

void OpenBranchChange(reg::TfmMain& main, int canCancel)
{
    if (auto* dialog = freshWindow<TfmNrChange>(main, u"fmNrChange"_s)) {
        // Set before FormShow, so that the flag is already in place when the window prepares
        // itself.
        dialog->CanCancel = canCancel;
        dialog->FormShow();
        platform::ui().execDialog(*dialog);
    }
}

int OpenTransfer(reg::TfmMain& main)
{
    // A window that could not be made counts as Rejected, so a caller that compares with Accepted
    // sees no transfer.
    auto* dialog = freshWindow<TfmZmianaIzby>(main, u"fmZmianaIzby"_s);
    if (!dialog)
        return QDialog::Rejected;
    dialog->FormShow();
    return platform::ui().execDialog(*dialog);
}

void OpenFieldAdd(int editMode)
{
    // This window is taken with get, not made anew by freshWindow, and is not given to the main
    // window. The mode and FormShow are therefore applied at every opening.
    if (auto* dialog = app::Application::instance().get<TfmFieldAdd>(u"fmFieldAdd"_s)) {
        dialog->EditMode = editMode;
        dialog->FormShow();
        platform::ui().execDialog(*dialog);
    }
}

// Collects what the suspension, list and admission windows need from the data module and the
// session. It is called afresh for each request, so the fees and the work date are copies of the
// values at that moment.
static TfmZawieszAdd::Context SuspensionContext()
{
    TfmZawieszAdd::Context c;
    c.fib = data::dmFib();
    // Without a data module the context goes back with fib null and the rest unset; the fee reader
    // below needs the module's database.
    if (!c.fib)
        return c;
    app::SessionState& session = app::Application::instance().session();
    c.fee = app::feeReaderOn(c.fib->ibdGalmo);
    c.feeRelv = session.FeeRelv;
    c.feeNarv = session.FeeNarv;
    c.feeEntry = session.FeeEntry;
    c.feesYear = session.FeesYear;
    // Both yearly fees must be defined; one alone does not count.
    c.debtFeesDefined = session.FeeRelvDefined && session.FeeNarvDefined;
    c.today = session.WorkDate;
    c.refreshMember = [] { app::RefreshMemberDetails(); };
    // The module pointer is captured by value because c is a local that is returned. The main
    // window is looked up when the callback runs, since it may not be there at every moment.
    c.updateSuspensionButtons = [fib = c.fib] {
        if (fib->mainWindow())
            fib->mainWindow()->UpdateSuspensionButtons();
    };
    return c;
}

// The factories and commands keep main and commands by reference, so both must outlive the last
// call of any of them.
void RegisterMember(reg::TfmMain& main, reg::CommandRegistry& commands)
{
    app::Application& application = app::Application::instance();
    application.registerObject(u"fmPeselWrk"_s, []() -> QObject* {
        data::TdmFib* fib = data::dmFib();
        return fib ? new TfmPeselWrk((*fib)[u"IBTPeselWrk"_s]) : nullptr;
    });
    application.registerObject(u"fmWorkersAdd"_s, [&main]() -> QObject* {
        MemberAddContext context;
        context.fib = data::dmFib();
        context.session = &app::Application::instance().session();
        context.streetPrefixes = main.Const.StreetPrefixList;
        // Asks for the window registered just above, whose factory gives null without a data
        // module.
        context.peselWrk = app::Application::instance().get<TfmPeselWrk>(u"fmPeselWrk"_s);
        context.http.connectTimeoutMs = CentralConnectTimeoutMs;
        context.http.totalTimeoutMs = CentralTotalTimeoutMs;
        context.requery = [&main] { main.memberList->leFiNrChange(); };
        return new TfmWorkersAdd(std::move(context));
    });
    application.registerObject(u"fmWorkersEdit"_s, [&main]() -> QObject* {
        MemberCardContext context;
        context.fib = data::dmFib();
        context.session = &app::Application::instance().session();
        context.streetPrefixes = main.Const.StreetPrefixList;
        context.requery = [&main] { main.memberList->leFiNrChange(); };
        return new TfmWorkersEdit(std::move(context));
    });
    application.registerObject(u"fmNrChange"_s, [&main]() -> QObject* {
        data::TdmFib* fib = data::dmFib();
        if (!fib)
            return nullptr;
        // The prefix is read when the window is made. OpenBranchChange makes it anew each time, so
        // a changed prefix is picked up at the next opening.
        return new TfmNrChange(*fib, app::Application::instance().session().system.SHORTNRPREFIX,
                               [&main] { main.memberList->leFiNrChange(); });
    });
    application.registerObject(u"fmZmianaIzby"_s, []() -> QObject* {
        data::TdmFib* fib = data::dmFib();
        return fib ? new TfmZmianaIzby(*fib, app::Application::instance().session().WorkDate) : nullptr;
    });
    application.registerObject(u"fmFieldAdd"_s, []() -> QObject* {
        data::TdmFib* fib = data::dmFib();
        return fib ? new TfmFieldAdd(*fib) : nullptr;
    });
    application.registerObject(u"fmFieldValueEdit"_s, []() -> QObject* {
        data::TdmFib* fib = data::dmFib();
        return fib ? new TfmFieldValueEdit(*fib) : nullptr;
    });
    commands.add(reg::MemberList::EditDialogCommand(), [&main] {
        if (auto* card = freshWindow<TfmWorkersEdit>(main, u"fmWorkersEdit"_s))
            platform::ui().execDialog(*card);
    });
    commands.add(u"mmiNrChangeClick"_s, [&main] {
        data::TdmFib* fib = data::dmFib();
        // Without an editable current member the command ends silently. The test also ensures that
        // the TRANSGR value below is read from an open dataset with a row.
        if (!fib || !memberDatasetEditable())
            return;
        if ((*fib)[u"IBTWorkers"_s].value(u"TRANSGR"_s).toInt() == 1) {
            platform::ui().warning(u"Członkowie transgraniczni nie mogą zmieniać branży!"_s);
            return;
        }
        OpenBranchChange(main, 1);
    });
    commands.add(u"mmiZmianaIzbyClick"_s, [&main] {
        data::TdmFib* fib = data::dmFib();
        platform::Dataset* workers = fib ? fib->findDataset(u"IBTWorkers"_s) : nullptr;
        // The state is tested before the right to edit, so a closed list or a member with STAN 2
        // gets the warning, while a member with STAN 1 in a dataset that cannot be updated gets no
        // message and no window.
        if (!workers || !workers->isActive() || workers->value(u"STAN"_s).toInt() != 1) {
            platform::ui().warning(u"Można przenieść do innej izby jedynie czynnego członka!"_s);
            return;
        }
        if (memberDatasetEditable())
            OpenTransfer(main);
    });
    commands.add(u"TfmFieldValueEdit"_s, [] {
        auto* dialog = app::Application::instance().get<TfmFieldValueEdit>(u"fmFieldValueEdit"_s);
        if (!dialog)
            return;
        dialog->FormShow();
        platform::ui().execDialog(*dialog);
    });
    main.memberList->SpecialNumberingChamber = [] {
        // The prefix is read at each call, so the list follows a change in the session.
        return IsSpecialNumberingChamber(app::Application::instance().session().system.SHORTNRPREFIX);
    };
    commands.add(reg::MemberList::AddDialogCommand(), [&main] { OpenNewMemberDialog(main, 0); });
    // Goes through the command name, which is resolved at the click, so the order of registration
    // does not matter.
    commands.add(u"bbDodajOsobeClick"_s, [&commands] { commands.run(u"tbAddClick"_s); });
    commands.add(u"bbDodajTransgrClick"_s, [&main] {
        // This button opens the dialog directly and not by way of tbAddClick, so it asks for the
        // right to add by itself.
        if (main.memberList->CanAddMember())
            OpenNewMemberDialog(main, 1);
    });
    RegisterSuspensionCommands(
        commands,
        [&main] {
            TfmZawieszAdd::Context c = SuspensionContext();
            // Only this registration adds the transfer callback; the group suspension and the
            // admission get the context without it. The modal result is reduced to whether the
            // transfer was stored.
            c.transfer = [&main] { return OpenTransfer(main) == QDialog::Accepted; };
            return c;
        },
        [&main] { return &main; });
    // An admitted candidate whose number still carries no branch must choose one.
    commands.add(u"TfmNrChangeForced"_s, [&main] { OpenBranchChange(main, 0); });
    RegisterGroupSuspensionCommand(commands, SuspensionContext, [&main] { return &main; });
    RegisterListOperations(
        [&main] {
            const TfmZawieszAdd::Context s = SuspensionContext();
            TfmListaOpAdd::Context c;
            c.fib = s.fib;
            c.fee = s.fee;
            c.today = s.today;
            c.feeEntry = s.feeEntry;
            // The module pointer is copied into the callback because s ends with this function.
            // Open list datasets are refreshed first and closed ones stay closed; the operations
            // view is filled after that.
            c.afterSave = [&main, fib = s.fib] {
                for (const QString& name : {u"IBTZdefListy"_s, u"IBTZdefListyOp"_s})
                    if ((*fib)[name].isActive())
                        (*fib)[name].refresh();
                reg::FillListOperations(main);
            };
            return c;
        },
        [&main] { return &main; });
    // The last callback runs the forced branch change registered above, which opens the window
    // with canCancel 0.
    RegisterAdmissionCommand(commands, SuspensionContext, [&main] { return &main; },
                             [&commands] { commands.run(u"TfmNrChangeForced"_s); });
}

} // namespace member
