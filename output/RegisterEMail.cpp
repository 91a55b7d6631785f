/*
 * Ties the e-mail window to the running program through a factory and a command. The factory fills
 * an environment of callbacks, so the window asks for the session's office, the connection and the
 * member selection when it needs them, not when it is registered. The callbacks keep references to
 * main and session, which must outlive them.
 */
#include "output/RegisterEMail.h"

#include "app/Application.h"
#include "app/Services.h"
#include "app/Session.h"
#include "app/TfmGuage.h"
#include "output/SavedMessage.h"
#include "output/TfmEMail.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/TfmMain.h"

namespace output {

void RegisterEMail(reg::TfmMain& main, app::SessionState& session)
{
    app::Application::instance().registerObject(QStringLiteral("fmEMail"), [&main, &session] {
        EmailEnvironment env;
        env.national = [&session] { return session.IsNationalOffice(); };
        env.connection = [] { return app::ActiveConnection(); };
        // The member list may be missing; nullopt then stands for no selection.
        env.memberQuery = [&main]() -> std::optional<reg::MemberQuery> {
            if (!main.memberList)
                return std::nullopt;
            return main.memberList->currentQuery();
        };
        env.guage = [] { return app::instanceOf<app::TfmGuage>("fmGuage"); };
        env.emailsFolder = [] { return EmailsFolder(); };
        return new TfmEMail(std::move(env));
    });
    reg::commandRegistry().add(QStringLiteral("tbEMailAllClick"),
                               [] { platform::ui().execDialog(*app::instanceOf<TfmEMail>("fmEMail")); });
}

} // namespace output
