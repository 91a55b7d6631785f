#include "program/Composition.h"

#include "app/Application.h"
#include "app/Services.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/TfmAdminPanel.h"
#include "app/TextHelpers.h"
#include "app/TfmGuage.h"
#include "data/AdminData.h"
#include "data/LoginAdapters.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "finance/PaymentWindows.h"
#include "finance/PaymentsTab.h"
#include "finance/StatementCommands.h"
#include "member/RegisterMember.h"
#include "output/Exports.h"
#include "output/MainReport.h"
#include "output/RegisterEMail.h"
#include "output/RegisterUpdateStats.h"
#include "platform/KeyboardNavigation.h"
#include "platform/PolishLanguage.h"
#include "platform/UiService.h"
#include "platform/TextLimits.h"
#include "platform/ScreenFit.h"
#include "platform/WindowTitles.h"
#include "records/Journals.h"
#include "records/SideRecords.h"
#include "register/CommandRegistry.h"
#include "register/DetailTabs.h"
#include "register/MainReportAccess.h"
#include "register/MemberList.h"
#include "register/MemberListPanel.h"
#include "register/SearchCommands.h"
#include "rtf/RepRTF.h"
#include "rub/RegisterRub.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {

const QString ApplicationTitle = QStringLiteral("VOSTRIN");

// The splash window's steps of the running composition (nothing in a test).
std::function<void()> g_advanceSplash;
std::function<void()> g_freeSplash;

void advanceSplash()
{
    if (g_advanceSplash)
        g_advanceSplash();
}

void freeSplash()
{
    if (g_freeSplash)
        g_freeSplash();
}

void showSessionInStatusBar(reg::TfmMain& main, const app::SessionState& session)
{
    main.setStatusPanel(0, session.StatusUser);
    main.setStatusPanel(1, session.StatusChamber);
}

// The datasets the template reports are given, of the active back end.
void setReportDatasets(reg::TfmMain& main, const app::SessionState& session)
{
    static const QStringList central = QStringLiteral(
        "OraWorkers OraDAdr OraKAdr OraCAdr OraPAdr OraUprawnienia OraWplaty OraUbezp OraDebts OraSzkol OraZawiesz OraZasw "
        "OraPortalInfo").split(u' ');
    const bool national = session.IsNationalOffice();
    const QStringList names = national ? central : data::TdmFib::ReportDatasetNames();
    for (int i = 0; i < names.size() && i < int(main.ReportDataSets.size()); ++i) {
        if (national)
            main.ReportDataSets[i] = data::db() ? data::db()->find(names[i]) : nullptr;
        else
            main.ReportDataSets[i] = data::dmFib() ? data::dmFib()->findDataset(names[i]) : nullptr;
    }
}

// The member list on the datasets of the office logged in to, then its query. With automatic login a
// regional office's chamber filter shows the own chamber, fixed.
void startMemberList(reg::TfmMain& main, const app::SessionState& session, bool query)
{
    reg::MemberList& list = *main.memberList;
    if (session.IsNationalOffice() && data::db()) {
        if (list.source().members != &(*data::db())[QStringLiteral("OraWorkers")])
            list.attach(reg::MemberListSource::central(*data::db()));
    } else if (!session.IsNationalOffice() && data::dmFib()) {
        const reg::MemberListSource source = reg::MemberListSource::local(*data::dmFib(), session.system.SHORTNRPREFIX);
        if (list.source().members != source.members || list.source().chamberCode != source.chamberCode)
            list.attach(source);
        if (session.settings.AutoLogin == 1) {
            reg::MemberList::RequerySuppression quiet(list);
            main.memberPanel->cbFiIzba->setChecked(main.memberPanel->selectChamber(session.system.RELV_ID_));
            main.memberPanel->cbFiIzba->setEnabled(false);
            main.memberPanel->cbFiIzbaList->setEnabled(false);
        }
    }
    if (query)
        list.leFiNrChange();
}

// The main window's template engine (owned by the main window); its output file lies in the report
// folder and is deleted at close.
output::MainReport* g_report = nullptr;

// The current member's detail tabs (owned by the composition); bound on the first show.
reg::DetailTabs* g_detailTabs = nullptr;

// After a login: a new output file for the template engine in the report folder.
void prepareReportOutput(const app::SessionState& session)
{
    if (!g_report)
        return;
    try {
        g_report->SetOutputFolder(session.settings.ReportsPath);
    } catch (const ERepException& e) {
        platform::ui().error(e.message());
    }
}

// The named lists of the office logged in to, as the items of the member list's list filter; read
// again first, unless the session has just read them (`readAgain` false).
void fillListSearch(reg::MemberListPanel& panel, const app::SessionState& session, bool readAgain = true)
{
    platform::Dataset* lists = nullptr;
    if (session.IsNationalOffice())
        lists = data::db() ? data::db()->find(QStringLiteral("OraZdefListy")) : nullptr;
    else
        lists = data::dmFib() ? data::dmFib()->findDataset(QStringLiteral("IBTZdefListy")) : nullptr;
    const int chosen = panel.dbcbListSearch->currentData().toInt();
    panel.dbcbListSearch->clear();
    if (!lists || !lists->isActive())
        return;
    if (readAgain)
        lists->refresh();
    lists->fetchAll();
    for (int row = 0; row < lists->rowCount(); ++row)
        panel.dbcbListSearch->addItem(lists->valueAt(row, lists->fieldIndex(QStringLiteral("NAZWA"))).toString(),
                                      lists->valueAt(row, lists->fieldIndex(QStringLiteral("ID"))).toInt());
    const int index = panel.dbcbListSearch->findData(chosen);
    panel.dbcbListSearch->setCurrentIndex(index);
}

// The search windows, the named lists and the group commands work on the member list: its query,
// its current member, its list and advanced-search filters and its re-query.
void connectSearchWithMemberList(reg::TfmMain& main, const app::SessionState& session)
{
    reg::MemberList& list = *main.memberList;
    reg::MemberListPanel& panel = *main.memberPanel;
    list.setAdvancedSearch([] { return reg::AdvancedSearchParts(); });

    reg::MemberListAccess access;
    access.currentQuery = [&list] { return list.currentQuery(); };
    access.memberValue = [&list](const QString& field) {
        platform::Dataset* members = list.source().members;
        return members && members->isActive() && !members->isEmpty() ? members->value(field) : QVariant();
    };
    access.searchListId = [&panel] {
        return panel.cbListSearch->isChecked() ? panel.dbcbListSearch->currentData().toInt() : 0;
    };
    access.showList = [&list, &panel, &session](int listId) {
        {
            reg::MemberList::RequerySuppression quiet(list);
            fillListSearch(panel, session);
            panel.dbcbListSearch->setCurrentIndex(panel.dbcbListSearch->findData(listId));
            panel.cbListSearch->setChecked(listId != 0);
        }
        list.leFiNrChange();
    };
    access.clearSearch = [&list] { list.bbClearSearchClick(); };
    access.setAdSearch = [&panel](bool on) { panel.cbAdSearch->setChecked(on); };
    access.requery = [&list] { list.leFiNrChange(); };
    access.listsChanged = [&panel, &session] { fillListSearch(panel, session); };
    reg::setMemberListAccess(std::move(access));

    reg::CommandRegistry& commands = reg::commandRegistry();
    commands.add(QStringLiteral("bbAdSearchClick"), [] { reg::ShowAdvancedSearch(); });
    commands.add(QStringLiteral("cbListSearchClick"), [&list, &panel, &session] {
        if (panel.cbListSearch->isChecked()) {
            reg::MemberList::RequerySuppression quiet(list);
            fillListSearch(panel, session);
        }
        list.leFiNrChange();
    });
    commands.add(QStringLiteral("dbcbListSearchCloseUp"), [&list] { list.leFiNrChange(); });
}

// The main window's first show: the login under the splash window, then the caption, the commands
// that follow the system parameters, the program update and the status bar.
void FormShow(reg::TfmMain& main, app::SessionState& session)
{
    advanceSplash();
    if (g_detailTabs)
        g_detailTabs->BindCentralDataSources();
    main.setControlVisible(QStringLiteral("mmiMonitor"), false);
    main.setControlVisible(QStringLiteral("bbNew"), false);
    const bool loggedIn = app::StartupLogin(session, app::instanceOf<QDialog>("fmLogowanie"), freeSplash);
    // A failed automatic login of a regional office has said so and taken the splash window away:
    // the window stays without a session, with no caption, first query, update or status of one.
    // A later login through the login window sets them.
    if (!loggedIn && session.settings.AutoLogin == 1 && session.settings.AppType == QLatin1String("BO"))
        return;
    if (loggedIn && session.settings.AutoLogin == 1)
        startMemberList(main, session, session.settings.StartEmpty != 1);
    main.setWindowTitle(app::MainWindowCaption(session, ApplicationTitle));
    // Templates are looked for first in the report folder.
    if (QFileDialog* templates = main.fileDialog(QStringLiteral("dlgRepOpen")))
        templates->setDirectory(session.settings.ReportsPath.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                       : session.settings.ReportsPath);
    if (session.system.VIRTUAL_ACC == 0)
        main.setControlEnabled(QStringLiteral("bbWplBank"), false);
    if (loggedIn && !session.IsNationalOffice())
        rub::StartRub(session.settings);
    advanceSplash();
    freeSplash();
    if (session.settings.AutoUpdate == 1) {
        if (app::ProgramUpdate* update = app::programUpdate())
            update->RunProgramUpdate(true);
    }
    main.setControlEnabled(QStringLiteral("bbWydrukKP"), false);
    showSessionInStatusBar(main, session);
    if (session.WorkDate < QDate(2012, 11, 7)
        && platform::ui().askYesNo(QStringLiteral(
            "Informacja!\n\nUruchomiono stronę internetową z bieżącymi informacjami na temat programu Vostrin.\n"
            "Jest ona zawsze dostępna z opcji menu 'Pomoc'->'Aktualności'.\n\nCzy chcesz ją teraz otworzyć?")))
        main.runCommand(QStringLiteral("mmiNewsClick"));
}

// The application core's part of the main window: the login of its first show, the logout, the
// password change, the update timer and the close.
// The certificates grid's sixth column, the certificate's number, shows only where certificates
// are numbered automatically (AUTO_ZASW = 1).
void showCertificateNumbers(reg::TfmMain& main)
{
    auto* grid = main.findChild<QTableView*>(QStringLiteral("dbgZasw"));
    if (!grid)
        return;
    const platform::Dataset* system = data::dmFib() ? data::dmFib()->findDataset(QStringLiteral("DT_SYSTEM")) : nullptr;
    const bool numbered = system && system->isActive() && !system->isEmpty()
        && app::WholeNumberOf(system->value(QStringLiteral("AUTO_ZASW"))).value_or(0) == 1;
    constexpr int numberColumn = 5;
    grid->setColumnHidden(numberColumn, !numbered);
}

void wireMainWindow(reg::TfmMain& main)
{
    app::Application& application = app::Application::instance();
    application.setSession(std::make_unique<app::SessionState>(main.ConstIni, main.role, main.WorkDate, main.FeeRelv,
                                                               main.FeeNarv, main.FeeEntry, main.FeeInsurance));
    app::SessionState& session = application.session();
    session.IniPath = main.setup().iniPath;

    app::LoginHooks& hooks = app::loginHooks();
    hooks.advanceSplash = advanceSplash;
    hooks.enableAllCommands = [&main, &session] {
        if (session.settings.AppType == QLatin1String("BO"))
            main.EnableAllCommands();
        else
            main.EnableNationalCommands();
    };
    hooks.applyRights = [&main] { main.ApplyRights(); };
    hooks.openSessionWindow = [&main, &session] {
        if (session.IsNationalOffice())
            main.ApplyNationalRestrictions();
        reg::SearchSessionOpened(main);
        // The session's datasets, opened just before, hold the lists as they are now.
        fillListSearch(*main.memberPanel, session, false);
        main.UpdateAdminPanel(session.settings.Login);
        setReportDatasets(main, session);
        prepareReportOutput(session);
        main.Const.MemberWhere = QStringLiteral(" NAZWISKO like '%' ");
        if (session.settings.AppType == QLatin1String("BO")) {
            // The member list and the member's data in front, as far as the rights show them; the
            // unsynchronised insurance list is not offered here.
            if (QWidget* list = main.tabPage(QStringLiteral("tWorkers")))
                main.MainPageControl->setCurrentWidget(list);
            if (QWidget* details = main.tabPage(QStringLiteral("tsDaneCzlonka"));
                details && main.PageControl->isTabVisible(main.PageControl->indexOf(details)))
                main.PageControl->setCurrentWidget(details);
            main.setControlVisible(QStringLiteral("bbUbezpNSynch"), false);
            showCertificateNumbers(main);
            // "Dodatkowe pola" has something to show only once the office has defined its fields.
            const platform::Dataset* fields =
                data::dmFib() ? data::dmFib()->findDataset(QStringLiteral("DEFFIELDS")) : nullptr;
            main.setControlEnabled(QStringLiteral("bbPolaValues"), fields && fields->isActive() && !fields->isEmpty());
            main.refreshTimer->stop();
            main.updateTimer->start();
            // Certificates stamped by a run that gave no document, left by a program that could not
            // take them back, wait for print again.
            if (g_report)
                g_report->TakeBackInterruptedRuns();
        } else {
            // The member list in front for a user who may see member data, and his data tab filled.
            QWidget* list = main.tabPage(QStringLiteral("tWorkers"));
            if (list && session.role.HasPrivilege(QStringLiteral("DANE_R"))) {
                main.MainPageControl->setCurrentWidget(list);
                main.runCommand(QStringLiteral("tsDaneCzlonkaShow"));
            }
            main.refreshTimer->start();
        }
    };
    hooks.requeryMembers = [&main, &session] { startMemberList(main, session, true); };

    reg::CommandRegistry& commands = reg::commandRegistry();
    reg::RegisterSearchCommands(main, commands);
    records::RegisterSideRecords(main, commands);
    records::RegisterJournals(main, commands);
    connectSearchWithMemberList(main, session);
    commands.add(QStringLiteral("FormShow"), [&main, &session] { FormShow(main, session); });
    commands.add(QStringLiteral("mmiLogoutClick"), [&main, &session] {
        reg::FreeSearchFieldCatalogue();
        app::Logout(session, *app::instanceOf<QDialog>("fmLogowanie"));
        showSessionInStatusBar(main, session);
    });
    commands.add(QStringLiteral("mmiPasswdChangeClick"), [] { app::mmiPasswdChangeClick(); });
    commands.add(QStringLiteral("mmiAdminPanelClick"), [&main, &session] {
        if (auto* panel = app::instanceOf<app::TfmAdminPanel>("fmAdminPanel"))
            panel->OpenFieldAdd = [](int editMode) { member::OpenFieldAdd(editMode); };
        data::ShowAdminPanel(session, main.Const.DeveloperMode);
    });
    commands.add(QStringLiteral("updateTimerTimer"), [&session] { app::updateTimerTimer(session); });
    output::RegisterUpdateAndStatistics(main, session);
    output::RegisterEMail(main, session);
    commands.add(QStringLiteral("refreshTimerTimer"), [] { app::RefreshMemberDetails(); });

    main.setCloseHandlers(app::FormCloseQuery, [&main, &session] {
        app::FormCloseWork(session, main.placement(), app::instanceOf<app::TfmGuage>("fmGuage"),
                            g_report ? g_report->RepRTF.OutFile() : QString(), [&session] {
            if (app::LocalLoginDatabase* local = app::localLoginDatabase())
                app::RegionalLogin(*local, session).CloseSession();
        });
    });
}

} // namespace

namespace program {

CompositionSetup CompositionSetup::forFolders(const QString& workingFolder, const QString& iniPath,
                                              const QString& programFolder)
{
    CompositionSetup setup;
    setup.folders.workingFolder = workingFolder;
    setup.folders.iniPath = iniPath;
    setup.folders.programFolder = programFolder;
    return setup;
}

struct Composition::Parts {
    std::unique_ptr<data::LocalSessionAdapter> localLogin;
    std::unique_ptr<data::CentralSessionAdapter> centralLogin;
    std::unique_ptr<reg::DetailTabs> detailTabs;
    std::unique_ptr<finance::PaymentsTab> payments;
    reg::TfmMain* main = nullptr;
    // The global instances registered before this composition (by whoever runs it).
    QStringList registeredBefore;

    ~Parts()
    {
        payments.reset();
        g_detailTabs = nullptr;
        detailTabs.reset();
        g_report = nullptr;
        app::setLocalLoginDatabase(nullptr);
        app::setCentralLoginDatabase(nullptr);
        app::Application& application = app::Application::instance();
        application.destroyAll();
        // The factories close over this composition's data modules: a program composed after this
        // one in the same process registers its own, and must never make windows on these.
        for (const QString& name : application.registeredNames())
            if (!registeredBefore.contains(name))
                application.unregisterObject(name);
        data::setDmFib(nullptr);
        data::setDb(nullptr);
        localLogin.reset();
        centralLogin.reset();
        g_advanceSplash = nullptr;
        g_freeSplash = nullptr;
        // The handlers close over this composition's main window and session: a program composed
        // after this one in the same process registers its own, and must never run these.
        reg::commandRegistry().clear();
    }
};

Composition::Composition(CompositionSetup setup)
    : m_parts(std::make_unique<Parts>())
{
    Parts& parts = *m_parts;
    g_advanceSplash = std::move(setup.advanceSplash);
    g_freeSplash = std::move(setup.freeSplash);
    app::Application& application = app::Application::instance();
    parts.registeredBefore = application.registeredNames();

    // The help file lies beside the program (app::HelpFilePath()).
    QApplication::setApplicationDisplayName(ApplicationTitle);
    // Polish, whatever the machine's language: Qt's own dialogs, calendars and edit menus too.
    platform::UsePolishLanguage();
    // No window larger than the screen: what does not fit scrolls (set first, so that it acts after
    // a window has been widened to its title).
    platform::FitWindowsToTheScreen();
    // No title bar cut to "Dane uż…".
    platform::WidenWindowsToTheirTitles();
    // No length limit cuts a character in two.
    platform::KeepLineEditCharactersWhole();
    // Tab leaves every grid, hidden tabs and controls take no focus, Alt opens the menu bar of the
    // area the clerk works in and shows its active item.
    platform::InstallKeyboardNavigation();

    app::RegisterCoreWindows();
    data::RegisterAdminPanel();
    rub::RegisterRub([]() -> app::Const& { return app::instanceOf<reg::TfmMain>("fmMain")->Const; });
    // The data modules, the login's databases on them.
    application.registerObject(QStringLiteral("dmFib"), [&parts] {
        auto* module = new data::TdmFib;
        data::setDmFib(module);
        parts.localLogin = std::make_unique<data::LocalSessionAdapter>(*module);
        app::setLocalLoginDatabase(parts.localLogin.get());
        return module;
    });
    application.registerObject(QStringLiteral("db"), [&parts] {
        auto* module = new data::Tdb;
        data::setDb(module);
        parts.centralLogin = std::make_unique<data::CentralSessionAdapter>(*module);
        app::setCentralLoginDatabase(parts.centralLogin.get());
        return module;
    });
    const reg::MainWindowSetup folders = setup.folders;
    application.registerObject(QStringLiteral("fmMain"), [folders] { return new reg::TfmMain(folders); });
    // The main window's constructor loads the item lists: a missing one ends the start-up here.
    application.createStartupObjects();
    auto* main = application.get<reg::TfmMain>(QStringLiteral("fmMain"));
    parts.main = main;
    wireMainWindow(*main);
    g_report = &output::RegisterOutput(*main, *data::dmFib(), application.session().system);
    output::RegisterExports(*main, *data::dmFib(), data::db(), *g_report);
    member::RegisterMember(*main, reg::commandRegistry());
    // The current member's detail tabs on the local module (and the central one in the national office).
    parts.detailTabs = std::make_unique<reg::DetailTabs>(*main, *data::dmFib(), data::db());
    g_detailTabs = parts.detailTabs.get();
    // The payments tab and the payment services.
    parts.payments = finance::RegisterFinance(*main, *data::dmFib(), data::db(), application.session());
    finance::RegisterFinanceWindows(*main, *data::dmFib(), data::db(), application.session(), *parts.payments);
    finance::RegisterPaymentWindows(*main, *data::dmFib(), data::db(), application.session(), *parts.payments);
    finance::RegisterStatementCommands(*data::dmFib());
    // A manual payment adds the member's waiting certificate through the main report.
    parts.payments->setCertificateRecordHook([](qint64 wrkId, int state, const QDate& validTo, const QDate& validFrom,
                                                const QDate& insuranceTo, const QDate& insuranceFrom) {
        if (reg::MainReportAccess* report = reg::mainReport())
            report->AddCertificateRecord(int(wrkId), state, validTo, validFrom, insuranceTo, insuranceFrom);
    });
    advanceSplash();
}

Composition::~Composition() = default;

reg::TfmMain& Composition::main() const
{
    return *m_parts->main;
}

void Composition::show()
{
    m_parts->main->show();
}

} // namespace program
