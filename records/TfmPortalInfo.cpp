/*
 * Shows the current member's portal account, asks the portal for a new start password and prints
 * the letter that carries it. FormShow fills the widgets from the member and account datasets,
 * which are looked up afresh at each use, and FormClose empties them again when the dialog hides.
 * A reset sends one HTTPS request, sorts the reply into status, password or unusable text, and
 * passes only a password on to storePassword. The letter is printed through the host's callback;
 * printPortalLetter does that work on the main window's template engine.
 */
#include "records/TfmPortalInfo.h"

#include "app/Services.h"
#include "app/Session.h"
#include "data/ReportDataSet.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "records/RecordDialog.h"
#include "register/MainReportAccess.h"
#include "register/TfmMain.h"
#include "rtf/RepRTF.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace records {

using platform::Dataset;

namespace {

constexpr int MaxPasswordLength = 40; // START_PASSWORD

// Accepts null, so the results of memberDataSet and accountDataSet can be passed in unchecked.
bool hasRow(const Dataset* d)
{
    return d && d->isActive() && d->rowCount() > 0;
}

// The box is disabled because the dialog only displays the consents and has no code to save a
// change.
QCheckBox* consentBox(const QString& name, const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setEnabled(false);
    return box;
}

QLabel* valueLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Strips carriage returns and line feeds from the end only, in any mix: "abc123\r\n" becomes
// "abc123". Line breaks inside the text stay, and classifyPortalReply rejects them as control
// characters.
QString portalReplyText(const QByteArray& body)
{
    QString text = QString::fromUtf8(body);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

// The order of the tests matters: length is checked first, so an empty reply or "OK" is a status.
// From 3 to 40 characters the reply is a password, unless it starts with "<" like a page of markup
// or holds a control character such as a tab or an inner line break. A reply of 41 characters is
// unusable.
PortalReply classifyPortalReply(const QString& reply)
{
    if (reply.size() < 3)
        return PortalReply::Status;
    if (reply.size() > MaxPasswordLength || reply.startsWith(QLatin1Char('<')))
        return PortalReply::Unusable;
    for (const QChar c : reply)
        if (c.category() == QChar::Other_Control)
            return PortalReply::Unusable;
    return PortalReply::Password;
}

// The slash is replaced before the encoding, so "12/345" goes out as "12_345" and the member
// number stays a single path segment. Only the number is encoded; the host and the key are
// inserted as given.
QString portalResetUrl(const QString& host, const QString& accessKey, const QString& nrIdent)
{
    QString member = nrIdent;
    member.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("https://") + host + QStringLiteral("/portal_users/userPassReset/vostrin/") + accessKey
           + QLatin1Char('/') + platform::HttpClient::encodeComponent(member);
}

// Only the very last character of the whole text counts: "Anna" gives "A", "Jan" gives "N", and
// "Jan Maria" gives "A". An empty text gives an empty mark.
QString portalLetterSex(const QString& names)
{
    return names.isEmpty() ? QString() : names.right(1).toUpper();
}

// The engine and the dialog are checked before the dialog is run, so without an engine the user is
// not asked for a file. An accepted dialog with no file selected also returns false.
bool printPortalLetter(reg::TfmMain& main, const QString& names)
{
    reg::MainReportAccess* report = reg::mainReport();
    QFileDialog* dialog = main.fileDialog(QStringLiteral("dlgRepOpen"));
    if (!report || !dialog || platform::ui().execDialog(*dialog) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    const QString file = dialog->selectedFiles().constFirst();
    // The run's variables (City, company names, Date, zaswiadczenie) come with the run; the letter
    // addresses the member by the last letter of the names.
    reg::TemplateReportRun run(*report);
    TRepRTF& engine = report->engine();
    engine.VarByName(QStringLiteral("SEX")).SetAsString(portalLetterSex(names));
    engine.SetInFile(file);
    report->setPlainReportMode(1);
    // The list is a named local so that it lives until ExecuteOpen has returned. run.finish() is
    // reached only when the report ran without an exception.
    const data::ReportDataSetList datasets({main.ReportDataSets.begin(), main.ReportDataSets.end()});
    engine.ExecuteOpen(datasets.list(), 5);
    run.finish();
    return true;
}

// The host's callbacks are moved into the dialog, while the session and the datasets' owners are
// held by reference or pointer and must outlive it.
TfmPortalInfo::TfmPortalInfo(data::TdmFib& fib, data::Tdb* central, app::SessionState& session, Host host,
                             QWidget* parent)
    : QDialog(parent), m_fib(fib), m_central(central), m_session(session), m_host(std::move(host))
{
    setObjectName(QStringLiteral("fmPortalInfo"));
    setWindowTitle(QStringLiteral("Portal internetowy TALV"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    edLogin = valueLabel(QStringLiteral("edLogin"), this);
    edPasswd = new QLineEdit(this);
    edPasswd->setObjectName(QStringLiteral("edPasswd"));
    edPasswd->setReadOnly(true);
    edEmail = valueLabel(QStringLiteral("edEmail"), this);
    edActive = valueLabel(QStringLiteral("edActive"), this);
    edLastLogin = valueLabel(QStringLiteral("edLastLogin"), this);
    form->addRow(QStringLiteral("Login:"), edLogin);
    form->addRow(QStringLiteral("Hasło:"), edPasswd);
    form->addRow(QStringLiteral("E-mail:"), edEmail);
    form->addRow(QStringLiteral("Stan aktywności konta:"), edActive);
    form->addRow(QStringLiteral("Ostatnio zalogowany:"), edLastLogin);
    cbZgoda1 = consentBox(QStringLiteral("cbZgoda1"),
                          QStringLiteral("zgoda na wysyłanie pocztą elektroniczną informacji o szkoleniach"), this);
    cbZgoda2 = consentBox(QStringLiteral("cbZgoda2"),
                          QStringLiteral("zgoda na wysyłanie pocztą elektroniczną materiałów reklamowych"), this);
    cbZgoda3 = consentBox(QStringLiteral("cbZgoda3"),
                          QStringLiteral("zgoda na wysyłanie pocztą elektroniczną nowych zaświadczeń (załącznik PDF)"), this);
    for (QCheckBox* box : {cbZgoda1, cbZgoda2, cbZgoda3})
        layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    bbReset = new QPushButton(QStringLiteral("Resetuj"), this);
    bbReset->setObjectName(QStringLiteral("bbReset"));
    bbPrint = new QPushButton(QStringLiteral("Drukuj hasło"), this);
    bbPrint->setObjectName(QStringLiteral("bbPrint"));
    bbOk = new QPushButton(QStringLiteral("Zamknij"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    // Buttons in a QDialog are auto-default unless told otherwise. Turning that off here keeps the
    // Enter key from starting a reset or a print.
    for (QPushButton* b : {bbReset, bbPrint})
        b->setAutoDefault(false);
    buttons->addWidget(bbReset);
    buttons->addWidget(bbPrint);
    buttons->addStretch();
    buttons->addWidget(bbOk);
    layout->addLayout(buttons);
    connect(bbOk, &QPushButton::clicked, this, &TfmPortalInfo::bbOkClick);
    connect(bbReset, &QPushButton::clicked, this, &TfmPortalInfo::bbResetClick);
    connect(bbPrint, &QPushButton::clicked, this, &TfmPortalInfo::bbPrintClick);
    // Puts the dialog into its empty state; it has to come after all the widgets exist, because it
    // writes to them.
    FormClose();
    resize(560, 330);
}

// A national office without a central register gets null here and does not fall back to the local
// member, so callers test the result through hasRow.
Dataset* TfmPortalInfo::memberDataSet() const
{
    if (app::IsNationalOffice())
        return m_central ? m_central->find(QStringLiteral("OraWorkers")) : nullptr;
    return m_fib.findDataset(QStringLiteral("IBTWorkers"));
}

// Makes the same choice of side as memberDataSet, so the account and the member come from the same
// database.
Dataset* TfmPortalInfo::accountDataSet() const
{
    if (app::IsNationalOffice())
        return m_central ? m_central->find(QStringLiteral("OraPortalInfo")) : nullptr;
    return m_fib.findDataset(QStringLiteral("IBTPortalInfo"));
}

void TfmPortalInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Accepting or rejecting the dialog hides it, so a start password does not stay in the field of a
// hidden dialog.
void TfmPortalInfo::hideEvent(QHideEvent* event)
{
    FormClose();
    QDialog::hideEvent(event);
}

void TfmPortalInfo::FormShow()
{
    Dataset* member = memberDataSet();
    Dataset* account = accountDataSet();
    // A dataset that is already open is used as it stands. When opening fails, the error is shown
    // and the form goes on as if there were no account, with an empty password.
    try {
        if (account && !account->isActive())
            account->open();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
    edLogin->setText(hasRow(member) ? member->text(QStringLiteral("NR_IDENT")) : QString());
    const bool row = hasRow(account);
    // For an active account the password field gets a fixed mask, the stored start password is not
    // read, and the letter cannot be printed.
    if (row && account->integer(QStringLiteral("ACT")) == 1) {
        edPasswd->setText(QStringLiteral("********"));
        edActive->setText(QStringLiteral("Aktywne"));
        edLastLogin->setText(account->timestamp(QStringLiteral("LAST_LOGIN")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        edEmail->setText(account->text(QStringLiteral("EMAIL")));
        cbZgoda1->setChecked(account->integer(QStringLiteral("ACCEPT_MAILING_TRAINING")) == 1);
        cbZgoda2->setChecked(account->integer(QStringLiteral("ACCEPT_MAILING_INFO_ADVERT")) == 1);
        cbZgoda3->setChecked(account->integer(QStringLiteral("ACCEPT_MAILING_NEW_CERT")) == 1);
        bbPrint->setEnabled(false);
        return;
    }
    // Any other account shows its stored start password; without an account row the field is
    // empty. Whether the letter can be printed then depends on the host alone.
    showInactive(row ? account->text(QStringLiteral("START_PASSWORD")) : QString());
    for (QCheckBox* box : {cbZgoda1, cbZgoda2, cbZgoda3})
        box->setChecked(false);
    bbPrint->setEnabled(m_host.canPrint && m_host.canPrint());
}

// Sets only the four account fields. The login, the consent boxes and the print button are left to
// the callers, since storePassword uses this too.
void TfmPortalInfo::showInactive(const QString& password)
{
    edPasswd->setText(password);
    edActive->setText(QStringLiteral("Nie aktywne"));
    edLastLogin->setText(QStringLiteral("-"));
    edEmail->setText(QStringLiteral("-"));
}

void TfmPortalInfo::FormClose()
{
    edLogin->clear();
    showInactive(QString());
    for (QCheckBox* box : {cbZgoda1, cbZgoda2, cbZgoda3})
        box->setChecked(false);
    bbPrint->setEnabled(false);
    // Closing the central dataset makes the next FormShow open it again. The local one stays open
    // between shows.
    if (app::IsNationalOffice())
        if (Dataset* account = accountDataSet())
            account->close();
}

// Nothing is sent without a member row and the user's consent. The portal changes the password
// first and the database follows in storePassword, so a failure there leaves the two apart, which
// is why the password is then kept on screen.
void TfmPortalInfo::bbResetClick()
{
    const Dataset* member = memberDataSet();
    if (!hasRow(member) || !platform::ui().askYesNo(PortalResetQuestion))
        return;
    QString reply;
    {
        platform::WaitCursor wait;
        // Works on a copy, so the fallback to the environment variable does not alter the public
        // http field. A CA file set there takes precedence.
        platform::HttpOptions options = http;
        if (options.caFile.isEmpty())
            options.caFile = qEnvironmentVariable("VOSTRIN_CA_FILE");
        platform::HttpClient client(options);
        client.addSecret(PortalAccessKey);
        const platform::HttpResponse response =
            client.get(portalResetUrl(m_session.settings.PortalHost, PortalAccessKey, member->text(QStringLiteral("NR_IDENT"))));
        if (!response.ok()) {
            platform::ui().warning(PortalNoConnectionText);
            return;
        }
        reply = portalReplyText(response.body);
    }
    // A status reply ends the reset without a message and leaves the form as it was; only a
    // password goes on to be stored.
    switch (classifyPortalReply(reply)) {
    case PortalReply::Status:
        return;
    case PortalReply::Unusable:
        platform::ui().warning(PortalNoConnectionText);
        return;
    case PortalReply::Password:
        break;
    }
    storePassword(reply);
}

// The national office only re-reads its account dataset and writes nothing, while a regional
// office stores the password itself. In both cases the password shown afterwards is the one from
// the reply and not a value read back.
void TfmPortalInfo::storePassword(const QString& password)
{
    Dataset* account = accountDataSet();
    if (!account)
        return;
    try {
        if (app::IsNationalOffice()) {
            account->close();
            account->open();
        } else {
            if (!account->isActive())
                account->open();
            if (account->rowCount() > 0)
                account->edit();
            else
                account->append();
            // A newly appended row has no owner yet and takes the current member's WRK_ID; a row
            // that already has one keeps it.
            if (account->isNull(QStringLiteral("WRK_ID")))
                if (const Dataset* member = memberDataSet(); hasRow(member))
                    account->setValue(QStringLiteral("WRK_ID"), member->value(QStringLiteral("WRK_ID")));
            account->setValue(QStringLiteral("START_PASSWORD"), password);
            // With ACT at 0, the next FormShow treats the account as not active and shows the
            // start password in place of the mask.
            account->setValue(QStringLiteral("ACT"), 0);
            account->post();
            // Reads the rows again after the post, so the open dataset reflects what the database
            // now holds.
            account->close();
            account->open();
        }
    } catch (const std::exception& e) {
        // The portal holds the new password already: it stays shown, so that it is not lost.
        if (isPending(*account))
            account->cancel();
        showInactive(password);
        // The two known exception types carry their own message and are tried first; any other
        // exception goes through exceptionText. The return below keeps the success message from
        // following the error.
        const auto* guard = dynamic_cast<const app::ExSynchroDB*>(&e);
        const auto* database = dynamic_cast<const platform::DbError*>(&e);
        const QString reason = guard ? guard->Message() : database ? database->message() : platform::exceptionText(e);
        platform::ui().error(reason + QLatin1Char('\n') + PortalPasswordNotStoredText);
        return;
    }
    showInactive(password);
    platform::ui().information(PortalResetDoneText);
}

// Without a member row the callback still runs, with empty names.
void TfmPortalInfo::bbPrintClick()
{
    const Dataset* member = memberDataSet();
    if (m_host.print)
        m_host.print(hasRow(member) ? member->text(QStringLiteral("IMIONA")) : QString());
}

} // namespace records
