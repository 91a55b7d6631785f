/*
 * Connects the journal windows with the application object and the command registry.
 * RegisterJournals stores factories under the dialog names; the commands and chooseJournalForGroup
 * later ask for a dialog by that name and run it modally. TfmSubskrAdd serves both a command and
 * the chooser, told apart by GroupMode, which has to be set before each showing.
 */
#include "records/Journals.h"

#include "app/Application.h"
#include "app/Session.h"
#include "app/TfmGuage.h"
#include "data/TdmFib.h"
#include "platform/UiService.h"
#include "records/TfmCzasBaza.h"
#include "records/TfmCzasWysylka.h"
#include "records/TfmSubskrAdd.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"

namespace records {

namespace {

app::Application& application()
{
    return app::Application::instance();
}

void showOnce(const QString& name)
{
    if (auto* dialog = application().get<QDialog>(name))
        platform::ui().execDialog(*dialog);
}

} // namespace

// An empty optional means the window was cancelled or could not be had; a default Journal means it
// was accepted with no current row in DT_CZAS. Callers have to tell the two apart.
std::optional<reg::GroupChoices::Journal> chooseJournalForGroup()
{
    auto* dialog = application().get<TfmSubskrAdd>(QStringLiteral("fmSubskrAdd"));
    data::TdmFib* fib = data::dmFib();
    if (!dialog || !fib)
        return std::nullopt;
    dialog->GroupMode = 1;
    if (platform::ui().execDialog(*dialog) != QDialog::Accepted)
        return std::nullopt;
    // The choice is read from the dataset's current row, not from the dialog.
    const platform::Dataset& journal = (*fib)[QStringLiteral("DT_CZAS")];
    if (!journal.isActive() || journal.currentRow() < 0)
        return reg::GroupChoices::Journal{};
    return reg::GroupChoices::Journal{int(journal.integer(QStringLiteral("ID"))), journal.text(QStringLiteral("DOSTEP")),
                                      journal.text(QStringLiteral("TYTUL"))};
}

void RegisterJournals(reg::TfmMain& main, reg::CommandRegistry& commands)
{
    app::Application& a = application();
    // The factories hold main by reference, so it must outlive their registration. Without the
    // data module they give nullptr.
    a.registerObject(QStringLiteral("fmCzasBaza"), [&main]() -> QObject* {
        data::TdmFib* fib = data::dmFib();
        if (!fib)
            return nullptr;
        return new TfmCzasBaza(*fib, [] { return application().session().system.RELV_ID_; }, &main);
    });
    a.registerObject(QStringLiteral("fmSubskrAdd"), [&main]() -> QObject* {
        data::TdmFib* fib = data::dmFib();
        return fib ? new TfmSubskrAdd(*fib, &main) : nullptr;
    });
    a.registerObject(QStringLiteral("fmCzasWysylka"), [&main]() -> QObject* {
        data::TdmFib* fib = data::dmFib();
        if (!fib)
            return nullptr;
        TfmCzasWysylka::Host host;
        // The role is read on each call, not when the window is made. Outside the national office
        // the role's first bbSaveList entry decides; a role without one may not save.
        host.saveAllowed = [&main] {
            if (main.IsNationalOffice())
                return true;
            for (const auto& [command, enabled] : app::RightsFor(main.role).commands)
                if (command == QLatin1String("bbSaveList"))
                    return enabled;
            return false;
        };
        host.nationalOffice = [&main] { return main.IsNationalOffice(); };
        host.guage = [] { return app::instanceOf<app::TfmGuage>("fmGuage"); };
        host.workDate = [&main] { return main.WorkDate.isValid() ? main.WorkDate : QDate::currentDate(); };
        return new TfmCzasWysylka(*fib, host, &main);
    });
    commands.add(QStringLiteral("TfmCzasBaza"), [] { showOnce(QStringLiteral("fmCzasBaza")); });
    commands.add(QStringLiteral("TfmCzasWysylka"), [] { showOnce(QStringLiteral("fmCzasWysylka")); });
    commands.add(QStringLiteral("TfmSubskrAdd"), [] {
        if (auto* dialog = application().get<TfmSubskrAdd>(QStringLiteral("fmSubskrAdd"))) {
            // Undoes the 1 that chooseJournalForGroup may have left in the same dialog object.
            dialog->GroupMode = 0;
            platform::ui().execDialog(*dialog);
        }
    });
}

} // namespace records
