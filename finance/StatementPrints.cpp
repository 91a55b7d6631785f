#include "finance/StatementPrints.h"

#include "finance/KeptRow.h"
#include "finance/TfmWplBank.h"
#include "finance/TfmWplDet.h"

#include "app/Session.h"
#include "data/ReportDataSet.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/ErrorReport.h"
#include "platform/LocalClock.h"
#include "platform/UiService.h"
#include "register/MainReportAccess.h"
#include "register/TfmMain.h"
#include "rtf/RepRTF.h"

#include <QDateTime>
#include <QFileDialog>

#include <memory>

namespace finance {

namespace {

QString chooseTemplate(reg::TfmMain& main)
{
    QFileDialog* dialog = main.fileDialog(QStringLiteral("dlgRepOpen"));
    if (!dialog || platform::ui().execDialog(*dialog) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

// The six variables of a statement print, SEX a logical true until a handler sets it.
void createVariables(TRepRTF& engine, const app::SessionState& session)
{
    engine.ClearVars();
    engine.CreateVar(QStringLiteral("City"), session.system.CITY);
    engine.CreateVar(QStringLiteral("ShortCompanyName"), session.system.SHORTCOMPANYNAME);
    engine.CreateVar(QStringLiteral("FullCompanyName"), session.system.FULLCOMPANYNAME);
    engine.CreateVar(QStringLiteral("Date"), data::ReportDayNumber(platform::dayStart(QDate::currentDate())), true);
    engine.CreateVar(QStringLiteral("SEX"), true);
    engine.CreateVar(QStringLiteral("zaswiadczenie"), 0);
}

// The statement window's own engine: "outfile.doc" in the working folder, the main window's
// template functions, SEX from the current line's member before each record.
TRepRTF& statementEngine(reg::MainReportAccess& report)
{
    static std::unique_ptr<TRepRTF> engine;
    if (!engine) {
        engine = std::make_unique<TRepRTF>();
        engine->SetOutFile(QStringLiteral("outfile.doc"));
        engine->SetTrueValue(QStringLiteral("True"));
        engine->SetFalseValue(QStringLiteral("False"));
        engine->SetCharset(238);
        engine->SetLang(1045);
        engine->SetOptions(eoGraphicsBinary | eoDotAsColon);
        engine->SetDisableControls(false);
        engine->SetShellOpener(data::DesktopDocumentOpener());
    }
    engine->SetUDFList(&report.functions());
    return *engine;
}

// Inside the handler that caught it: the message of the run's failure (a database error the clerk
// was told of already is only logged).
void reportFailure()
{
    platform::reportException(std::current_exception(), QStringLiteral("fmWplBank"));
}

} // namespace

QString CertificateTemplateQuestion(const QString& path)
{
    return QStringLiteral("Wydrukować zaświadczenia z bufora wpłat przy użyciu szablonu '") + path + QStringLiteral("' ?");
}

void PrintStatementPayments(reg::TfmMain& main, TfmWplBank& window)
{
    reg::MainReportAccess* report = reg::mainReport();
    platform::Dataset* lines = window.linesDataset();
    if (!report || !lines)
        return;
    const QString file = chooseTemplate(main);
    if (file.isEmpty())
        return;
    const KeptRow kept(lines, QStringLiteral("ID"));
    try {
        reg::TemplateReportRun run(*report);
        TRepRTF& engine = report->engine();
        createVariables(engine, window.session());
        engine.SetInFile(file);
        report->setPlainReportMode(0);
        const data::ReportDataSetList datasets({lines});
        engine.ExecuteOpen(datasets.list(), 5);
        run.finish();
    } catch (const std::exception&) {
        reportFailure();
    }
}

void PrintStatementCertificates(reg::TfmMain& main, TfmWplBank& window)
{
    reg::MainReportAccess* report = reg::mainReport();
    if (!report || window.national())
        return;
    QString templateFile;
    QString& stored = window.session().settings.TplZaswBuforWpl;
    if (!stored.isEmpty() && platform::ui().askYesNo(CertificateTemplateQuestion(stored)))
        templateFile = stored;
    if (templateFile.isEmpty()) {
        templateFile = chooseTemplate(main);
        if (!templateFile.isEmpty())
            stored = templateFile;
    }
    if (templateFile.isEmpty())
        return;
    data::TdmFib& local = window.local();
    platform::Dataset& lines = local[QStringLiteral("IBTWplBank")];
    platform::Dataset& member = local[QStringLiteral("IBTBankWrkW")];
    const KeptRow kept(&lines, QStringLiteral("ID"));
    TRepRTF& engine = statementEngine(*report);
    const auto sexOfMember = [&member] {
        return member.isActive() && !member.isEmpty() ? SexOfNames(member.text(QStringLiteral("IMIONA"))) : QString();
    };
    // Before each record: SEX of the line's member and, for the first block of a template that
    // declares itself a certificate template, the stamp of that member's waiting certificate, so
    // that the number printed is the one stored on it.
    engine.OnScanRecord = [&engine, report, sexOfMember](TRepScanInfo& info) {
        engine.VarByName(QStringLiteral("SEX")).SetAsString(sexOfMember());
        if (info.Number() == 1 && !report->ScanCertificateRecord())
            info.Withhold();
    };
    // The member follows every move of the lines during the run, and waits again after it.
    const bool waited = member.waitsForScrolling();
    try {
        createVariables(engine, window.session());
        engine.VarByName(QStringLiteral("SEX")).SetAsString(sexOfMember());
        engine.SetInFile(templateFile);
        member.setWaitsForScrolling(false);
        if (!member.isActive())
            member.open();
        // The run's stamps are the report's: a document never given takes them back.
        reg::TemplateReportRun run(*report, engine, member, lines);
        report->setPlainReportMode(0);
        const data::ReportDataSetList datasets({&lines, &member});
        engine.ExecuteOpen(datasets.list(), 5);
        run.finish();
    } catch (const std::exception&) {
        reportFailure();
    }
    member.setWaitsForScrolling(waited);
}

void RegisterStatementPrints(reg::TfmMain& main)
{
    TfmWplBank::Commands& commands = TfmWplBank::commands();
    commands.printPayments = [&main](TfmWplBank& window) { PrintStatementPayments(main, window); };
    commands.printCertificates = [&main](TfmWplBank& window) { PrintStatementCertificates(main, window); };
}

} // namespace finance
