#include "finance/TfmWplBank.h"

#include "app/Application.h"
#include "app/Session.h"
#include "app/TfmGuage.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "finance/TfmWplBankReport.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/TfmMainTables.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>
#include <vector>

namespace finance {

QString LastStatementMember;
int LastImportRecordCount = 0;
int LastImportSeconds = 0;

namespace {

TfmWplBank::CheckHandler& checkHandler()
{
    static TfmWplBank::CheckHandler handler;
    return handler;
}

const QString ReportName = QStringLiteral("fmWplBankReport");

QPointer<TfmWplBank>& openWindow()
{
    static QPointer<TfmWplBank> window;
    return window;
}

} // namespace

TfmWplBankReport* fmWplBankReport()
{
    return app::instanceOf<TfmWplBankReport>("fmWplBankReport");
}

void TfmWplBank::SetCheckHandler(CheckHandler handler)
{
    checkHandler() = std::move(handler);
}

TfmWplBank::Commands& TfmWplBank::commands()
{
    static Commands all;
    return all;
}

TfmWplBank* TfmWplBank::current()
{
    return openWindow().data();
}

platform::SqlStatement TfmWplBank::ListedLinesCondition() const
{
    return platform::SqlStatement::text(QStringLiteral("1 = 1"));
}

QString TfmWplBank::ListedLinesOrder() const
{
    return QStringLiteral("ID");
}

qint64 TfmWplBank::CurrentLineId() const
{
    platform::Dataset* lines = linesDataset();
    if (!lines || !lines->isActive() || lines->isEmpty())
        return 0;
    return lines->value(QStringLiteral("ID")).toLongLong();
}

void TfmWplBank::RefreshAll()
{
    reopenLines();
}

TfmWplBank::TfmWplBank(data::TdmFib& local, data::Tdb* central, app::SessionState& session, QWidget* parent)
    : QDialog(parent), m_local(local), m_central(central), m_session(session), m_binding(new platform::DataBinding(this))
{
    setObjectName(QStringLiteral("fmWplBank"));
    setWindowTitle(QStringLiteral("Wczytywanie wpłat"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setAttribute(Qt::WA_DeleteOnClose);
    openWindow() = this;

    dbgBank = new QTableView(this);
    dbgBank->setObjectName(QStringLiteral("dbgBank"));
    dbgBank->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgBank->setWordWrap(false);
    dbmOpis = new QPlainTextEdit(this);
    dbmOpis->setObjectName(QStringLiteral("dbmOpis"));
    dbmOpis->setReadOnly(true);
    dbmOpis->setMaximumHeight(90);
    bbLoad = new QPushButton(QIcon::fromTheme(QStringLiteral("document-open")), QStringLiteral("Wczytaj wyciąg"), this);
    bbLoad->setObjectName(QStringLiteral("bbLoad"));
    bbLoad->setToolTip(QStringLiteral("Wczytaj dane z pliku wyciągu"));
    bbExit = new QPushButton(QIcon::fromTheme(QStringLiteral("application-exit")), QStringLiteral("Zamknij"), this);
    bbExit->setObjectName(QStringLiteral("bbExit"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbLoad);
    buttons->addStretch();
    buttons->addWidget(bbExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(dbgBank, 1);
    layout->addWidget(dbmOpis);

    connect(bbLoad, &QPushButton::clicked, this, &TfmWplBank::bbLoadClick);
    connect(bbExit, &QPushButton::clicked, this, &TfmWplBank::bbExitClick);

    // The national office shows the central lines, a regional one its own.
    if (platform::Dataset* lines = linesDataset()) {
        m_binding->bindGrid(dbgBank, *lines);
        m_binding->bindMemo(dbmOpis, *lines, QStringLiteral("OPIS"));
        if (!national() && !lines->isActive()) {
            try {
                lines->open();
            } catch (const platform::DbError&) {
            }
        }
    }
}

TfmWplBank::~TfmWplBank() = default;

bool TfmWplBank::national() const
{
    return m_session.IsNationalOffice() && m_central;
}

platform::Dataset* TfmWplBank::linesDataset() const
{
    if (national())
        return m_central->find(QStringLiteral("OraWplBank"));
    return m_local.findDataset(QStringLiteral("IBTWplBank"));
}

ImportSettings TfmWplBank::settings(bool nationalOffice) const
{
    ImportSettings s;
    s.chamberCode = m_session.system.SHORTNRPREFIX;
    s.bankAccountPrefix = nationalOffice ? m_session.settings.BankAcc : m_session.system.BANK_ACC;
    s.fees = {m_session.FeeRelv, m_session.FeeNarv, m_session.FeeEntry, m_session.FeeInsurance};
    s.today = QDate::currentDate();
    return s;
}

void TfmWplBank::reopenLines()
{
    platform::Dataset* lines = linesDataset();
    if (!lines)
        return;
    try {
        if (lines->isActive())
            lines->refresh();
        else if (!national())
            lines->open();
    } catch (const platform::DbError&) {
    }
}

void TfmWplBank::showReport(const ImportResult& result)
{
    TfmWplBankReport* report = fmWplBankReport();
    if (!report)
        return;
    report->SetImportResult(result.stored, result.notStored(), result.errors, result.seconds);
    platform::ui().execDialog(*report);
}

void TfmWplBank::bbLoadClick()
{
    QFileDialog dialog(this, QStringLiteral("Wskaż plik wyciągu"));
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setNameFilters(reg::frame::nameFilters(
        QStringLiteral("Wszystkie pliki (*.*)|*.*|Pliki tekstowe (*.txt)|*.txt|Pliki CSV (*.csv)|*.csv")));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QString path;
    if (platform::ui().execDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        path = dialog.selectedFiles().constFirst();
    ImportFile(path);
}

void TfmWplBank::ImportFile(const QString& path)
{
    // A database that fails outside a file's transaction (the look-up of files read before) ends the
    // import with its message; nothing was written.
    try {
        importFile(path);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmWplBank::importFile(const QString& path)
{
    QPointer<TfmWplBank> self(this);
    ImportResult result;
    if (!national()) {
        StatementImport import(m_local.ibTransInsert(), Office::Regional, settings(false));
        const ImportOutcome outcome = import.RunRegional(path, result);
        if (outcome == ImportOutcome::NoFile || outcome == ImportOutcome::Stopped)
            return;
        if (outcome == ImportOutcome::Done) {
            reopenLines();
            showReport(result);
        }
        if (self)
            bbCheckClick();
        return;
    }
    // The national office: the member shown beside the lines is not followed while reading; what
    // was open opens again afterwards.
    std::vector<platform::Dataset*> closed;
    for (const char* name : {"OraBankWrkW", "OraBankSaldo", "OraBankSaldoNarv"})
        if (platform::Dataset* ds = m_central->find(QString::fromLatin1(name)); ds && ds->isActive()) {
            ds->close();
            closed.push_back(ds);
        }
    const auto reopen = [&closed] {
        for (platform::Dataset* ds : closed) {
            try {
                ds->open();
            } catch (const platform::DbError&) {
            }
        }
    };
    ImportOutcome outcome;
    {
        auto* guage = app::instanceOf<app::TfmGuage>("fmGuage");
        std::optional<app::TfmGuage::Run> run;
        StatementImport import(m_central->dbBud().transaction(data::Tdb::SessionName()), Office::National,
                               settings(true));
        outcome = import.RunNational(path, result, [&](int done, int total) {
            if (!guage)
                return;
            if (!run)
                run.emplace(*guage, QStringLiteral("Wczytywanie wyciągu\nProszę czekać..."), total);
            guage->SetPosition(done);
            guage->ProcessMessages();
        });
    }
    if (outcome != ImportOutcome::Done) {
        reopen();
        return;
    }
    bbCheckClick();
    LastImportSeconds = result.seconds;
    LastImportRecordCount = result.records;
    if (self) {
        showReport(result);
        reopenLines();
    }
    reopen();
}

void TfmWplBank::bbCheckClick()
{
    if (checkHandler())
        checkHandler()(*this);
}

void TfmWplBank::bbExitClick()
{
    reg::commandRegistry().run(QStringLiteral("SelectMembersForCertificates"));
    close();
}

void TfmWplBank::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    LastStatementMember.clear();
    if (platform::Dataset* lines = linesDataset(); lines && lines->isActive() && !lines->isEmpty()) {
        try {
            LastStatementMember = lines->value(QStringLiteral("NR_IDENT")).toString();
        } catch (const std::exception&) {
        }
    }
    const QStringList details = national()
        ? QStringList{QStringLiteral("OraBankWrkW"), QStringLiteral("OraBankSaldo"), QStringLiteral("OraBankSaldoNarv"),
                      QStringLiteral("OraWplWyciagi")}
        : QStringList{QStringLiteral("IBTBankWrkW"), QStringLiteral("IBTBankSaldo"), QStringLiteral("IBTBankSaldoNarv"),
                      QStringLiteral("IBTWplWyciagi")};
    for (const QString& name : details) {
        platform::Dataset* ds = national() ? m_central->find(name) : m_local.findDataset(name);
        if (ds)
            ds->close();
    }
}

void TfmWplBank::closeEvent(QCloseEvent* event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TfmWplBank::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void RegisterStatementWindow(data::TdmFib& local, data::Tdb* central, app::SessionState& session)
{
    app::Application& application = app::Application::instance();
    if (!application.isRegistered(ReportName))
        application.registerObject(ReportName, [] { return new TfmWplBankReport; });
    reg::commandRegistry().add(QStringLiteral("TfmWplBank"), [&local, central, &session] {
        // A new window each time; it frees itself when closed.
        auto* window = new TfmWplBank(local, central, session);
        // Maximised; the whole screen also where no window manager maximises it.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window->setGeometry(screen->availableGeometry());
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        platform::ui().execDialog(*window);
    });
}

} // namespace finance
