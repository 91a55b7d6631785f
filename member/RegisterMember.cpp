#include "member/RegisterMember.h"

#include "app/Application.h"
#include "app/Session.h"
#include "data/TdmFib.h"
#include "member/CentralCheck.h"
#include "member/MemberNumbers.h"
#include "member/TfmPeselWrk.h"
#include "member/TfmWorkersAdd.h"
#include "member/TfmWorkersAkc.h"
#include "member/TfmZawieszAdd.h"
#include "app/Services.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/TfmMain.h"

namespace member {

using namespace Qt::StringLiterals;

void OpenNewMemberDialog(reg::TfmMain& main, int transgrMode)
{
    app::Application& application = app::Application::instance();
    if (!application.isRegistered(u"fmWorkersAdd"_s))
        return;
    auto* dialog = qobject_cast<TfmWorkersAdd*>(application.recreate(u"fmWorkersAdd"_s));
    if (!dialog)
        return;
    dialog->setParent(&main, dialog->windowFlags());
    dialog->TransgrMode = transgrMode;
    platform::ui().execDialog(*dialog);
}

static TfmZawieszAdd::Context SuspensionContext()
{
    TfmZawieszAdd::Context c;
    c.fib = data::dmFib();
    if (!c.fib)
        return c;
    app::SessionState& session = app::Application::instance().session();
    c.fee = app::feeReaderOn(c.fib->ibdGalmo);
    c.feeRelv = session.FeeRelv;
    c.feeNarv = session.FeeNarv;
    c.feeEntry = session.FeeEntry;
    c.today = session.WorkDate;
    c.refreshMember = [] { app::RefreshMemberDetails(); };
    c.updateSuspensionButtons = [fib = c.fib] {
        if (fib->mainWindow())
            fib->mainWindow()->UpdateSuspensionButtons();
    };
    return c;
}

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
        context.peselWrk = app::Application::instance().get<TfmPeselWrk>(u"fmPeselWrk"_s);
        context.http.connectTimeoutMs = CentralConnectTimeoutMs;
        context.http.totalTimeoutMs = CentralTotalTimeoutMs;
        context.requery = [&main] { main.memberList->leFiNrChange(); };
        return new TfmWorkersAdd(std::move(context));
    });
    main.memberList->SpecialNumberingChamber = [] {
        return IsSpecialNumberingChamber(app::Application::instance().session().system.SHORTNRPREFIX);
    };
    commands.add(reg::MemberList::AddDialogCommand(), [&main] { OpenNewMemberDialog(main, 0); });
    commands.add(u"bbDodajOsobeClick"_s, [&commands] { commands.run(u"tbAddClick"_s); });
    commands.add(u"bbDodajTransgrClick"_s, [&main] {
        if (main.memberList->CanAddMember())
            OpenNewMemberDialog(main, 1);
    });
    RegisterSuspensionCommands(commands, SuspensionContext, [&main] { return &main; });
    RegisterAdmissionCommand(commands, SuspensionContext, [&main] { return &main; },
                             [&commands] { commands.run(u"TfmNrChangeForced"_s); });
}

} // namespace member
