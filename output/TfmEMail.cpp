/*
 * Runs the window that writes an e-mail and sends it to the members of a list or to one test
 * address. Showing the window resets the form; the send button leads through send(), which checks
 * the list and the account, gathers addresses, builds one message, sends it in batches and then
 * logs the members reached. The environment supplies the connection, the list and the progress
 * window through functions that may be unset. Attachments live in two parallel lists, the visible
 * names and AttachmentPaths, which must change together.
 */
#include "output/TfmEMail.h"

#include "app/TextHelpers.h"
#include "app/TfmGuage.h"
#include "output/EmailSend.h"
#include "output/MailMessage.h"
#include "output/SavedMessage.h"
#include "output/TfmHTMLEdit.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
#include "platform/DbError.h"
#include "platform/SmtpClient.h"
#include "platform/UiService.h"
#include "register/MemberQuery.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSqlRecord>
#include <QTextEdit>
#include <QVBoxLayout>

// Warnings are on by default; debug and info lines of this category need a logging rule.
Q_LOGGING_CATEGORY(lcEMail, "vostrin.email", QtWarningMsg)

namespace output {

namespace {

const QString GatheringCaption = QStringLiteral("Trwa zbieranie adresów e-mail...");
const QString SendingCaption = QStringLiteral("Trwa wysyłanie wiadomości...");
const QString SendErrorMessage = QStringLiteral("Błąd wysyłania wiadomości!");
const QString ReadErrorMessage = QStringLiteral("Błąd odczytu pliku!");

// Buttons in a QDialog are auto-default unless told otherwise. Turning that off keeps Enter on the
// one button that is made the default, whichever button has the focus.
QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption, const char* icon = nullptr)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    if (icon)
        button->setIcon(ThemeIcon(icon));
    button->setAutoDefault(false);
    return button;
}

// Puts the caption back and the message up at every end of the command.
struct CaptionGuard {
    // Not owned. The guard lives on the stack of a method of this same window, so the pointer
    // stays valid.
    QWidget* window;
    ~CaptionGuard() { window->setWindowTitle(TfmEMail::IdleCaption()); }
};

} // namespace

// Builds the whole form in code. Widgets get a parent here or through the layout, so Qt deletes
// them with the dialog.
TfmEMail::TfmEMail(EmailEnvironment environment, QWidget* parent)
    : QDialog(parent)
    , m_env(std::move(environment))
{
    setObjectName(QStringLiteral("fmEMail"));
    setWindowTitle(IdleCaption());
    resize(900, 680);

    auto* kinds = new QGroupBox(QStringLiteral("Wyślij do wybranych członków na adres:"), this);
    cbDEmail = new QCheckBox(QStringLiteral("domowy"), kinds);
    cbDEmail->setObjectName(QStringLiteral("cbDEmail"));
    cbDEmail->setChecked(true);
    cbKEmail = new QCheckBox(QStringLiteral("korespondencyjny"), kinds);
    cbKEmail->setObjectName(QStringLiteral("cbKEmail"));
    cbPEmail = new QCheckBox(QStringLiteral("służbowy (praca)"), kinds);
    cbPEmail->setObjectName(QStringLiteral("cbPEmail"));
    auto* kindsLayout = new QHBoxLayout(kinds);
    kindsLayout->addWidget(cbDEmail);
    kindsLayout->addWidget(cbKEmail);
    kindsLayout->addWidget(cbPEmail);
    kindsLayout->addStretch();

    edSubject = new QLineEdit(this);
    edSubject->setObjectName(QStringLiteral("edSubject"));
    cbTest = new QCheckBox(QStringLiteral("Tryb testowy:"), this);
    cbTest->setObjectName(QStringLiteral("cbTest"));
    edAddrTest = new QLineEdit(this);
    edAddrTest->setObjectName(QStringLiteral("edAddrTest"));
    edAddrTest->setEnabled(false);

    attsViewList = new QListWidget(this);
    attsViewList->setObjectName(QStringLiteral("attsViewList"));
    attsViewList->setFlow(QListView::LeftToRight);
    attsViewList->setWrapping(true);
    attsViewList->setMaximumHeight(60);
    bbAttach = pushButton(this, "bbAttach", QString(), "mail-attachment");
    bbAttach->setToolTip(QStringLiteral("Dodaj załącznik"));
    // An icon theme may lack this icon; the text keeps the button from being blank.
    if (bbAttach->icon().isNull())
        bbAttach->setText(QStringLiteral("+"));
    bbClearAttach = pushButton(this, "bbClearAttach", QString(), "list-remove");
    bbClearAttach->setToolTip(QStringLiteral("Usuń załącznik"));
    if (bbClearAttach->icon().isNull())
        bbClearAttach->setText(QStringLiteral("-"));
    bbClearAttach->setEnabled(false);

    bodyPanel = new QWidget(this);
    bodyPanel->setObjectName(QStringLiteral("bodyPanel"));
    auto* bodyLayout = new QVBoxLayout(bodyPanel);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    fmHTMLEdit = new TfmHTMLEdit(bodyPanel);
    bodyLayout->addWidget(fmHTMLEdit);

    bbOk = pushButton(this, "bbOk", QStringLiteral("Wyślij"), "mail-send");
    bbOk->setDefault(true);
    bbCancel = pushButton(this, "bbCancel", QStringLiteral("Zamknij bez wysyłania"), "window-close");
    bbSave = pushButton(this, "bbSave", QStringLiteral("Zapisz do pliku"), "document-save");
    bbOpen = pushButton(this, "bbOpen", QStringLiteral("Wczytaj z pliku"), "document-open");

    auto* form = new QGridLayout;
    form->addWidget(kinds, 0, 0, 1, 4);
    form->addWidget(new QLabel(QStringLiteral("Temat:"), this), 1, 0);
    form->addWidget(edSubject, 1, 1, 1, 3);
    form->addWidget(cbTest, 2, 0);
    form->addWidget(edAddrTest, 2, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("Załącz pliki:"), this), 3, 0, Qt::AlignTop);
    form->addWidget(attsViewList, 3, 1);
    form->addWidget(bbAttach, 3, 2, Qt::AlignTop);
    form->addWidget(bbClearAttach, 3, 3, Qt::AlignTop);
    form->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbOpen);
    buttons->addWidget(bbSave);
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Treść wiadomości:"), this));
    layout->addWidget(bodyPanel, 1);
    layout->addLayout(buttons);

    connect(bbAttach, &QPushButton::clicked, this, &TfmEMail::bbAttachClick);
    connect(bbClearAttach, &QPushButton::clicked, this, &TfmEMail::bbClearAttachClick);
    // clicked comes from the user's action and not from setChecked(), so code that changes the box
    // must set the state of edAddrTest itself, as FormShow does.
    connect(cbTest, &QCheckBox::clicked, this, &TfmEMail::cbTestClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmEMail::bbCancelClick);
    connect(bbOk, &QPushButton::clicked, this, &TfmEMail::bbOkClick);
    connect(bbSave, &QPushButton::clicked, this, &TfmEMail::bbSaveClick);
    connect(bbOpen, &QPushButton::clicked, this, &TfmEMail::bbOpenClick);
}

void TfmEMail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Gives a lookup by column name over the first row of the settings table, which differs between
// the national office and the others. Without a connection or after a database error the result is
// empty and *error holds the text for the user, so error must not be null.
std::optional<SettingsRow> TfmEMail::settingsRow(QString* error)
{
    platform::Connection* connection = m_env.connection ? m_env.connection() : nullptr;
    if (!connection) {
        *error = QStringLiteral("Brak połączenia z bazą danych!");
        return std::nullopt;
    }
    const bool national = m_env.national && m_env.national();
    const QString table = national ? QStringLiteral("system_config_bk") : QStringLiteral("SYSTEM_CONFIG_BO");
    try {
        platform::Query rows(connection->defaultTransaction(),
                             platform::SqlStatement::text(QStringLiteral("select * from ") + table));
        // An empty table is no error: the empty record answers each column with an invalid
        // QVariant, which reads as an empty text.
        const QSqlRecord record = rows.next() ? rows.record() : QSqlRecord();
        // The record is captured by value, because the lookup is used after the query is gone.
        return SettingsRow([record](const QString& column) { return record.value(column); });
    } catch (const platform::DbError& e) {
        *error = e.message();
        return std::nullopt;
    }
}

void TfmEMail::FormShow()
{
    // The test address defaults once a run to the one of the office's own settings.
    if (m_firstShow) {
        // Cleared before the read, so a failed read isn't repeated at the next show. The error
        // text is dropped here, and the address field simply stays as it was; send() reads the
        // settings again and does report a failure.
        m_firstShow = false;
        QString error;
        if (const std::optional<SettingsRow> row = settingsRow(&error))
            edAddrTest->setText((*row)(QStringLiteral("E_MAIL_TEST_ADDRESS")).toString().trimmed());
    }
    fmHTMLEdit->show();
    edSubject->clear();
    bbAttach->setEnabled(true);
    cbTest->setChecked(false);
    edAddrTest->setEnabled(false);
    // Both attachment lists are emptied together, since a row number in one is used as an index
    // into the other.
    AttachmentPaths.clear();
    attsViewList->clear();
    bbClearAttach->setEnabled(false);
}

// Shows only the file name but keeps the full path. Both are appended, so row i of the list stands
// for AttachmentPaths[i]; the same file may be added twice.
void TfmEMail::addAttachment(const QString& path)
{
    attsViewList->addItem(QFileInfo(path).fileName());
    AttachmentPaths.append(path);
    bbClearAttach->setEnabled(attsViewList->count() > 0);
}

void TfmEMail::bbAttachClick()
{
    QFileDialog dialog(this, QStringLiteral("Dodaj załącznik"));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (platform::ui().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    addAttachment(dialog.selectedFiles().constFirst());
}

void TfmEMail::bbClearAttachClick()
{
    bbAttach->setEnabled(true);
    const int index = attsViewList->currentRow();
    // A list can have a current row that isn't selected, for instance after the selection was
    // cleared. Only a row the user sees marked is removed.
    if (index < 0 || !attsViewList->currentItem() || !attsViewList->currentItem()->isSelected())
        return;
    // The same index goes from both lists. takeItem() hands the item over to the caller, hence the
    // delete.
    AttachmentPaths.removeAt(index);
    delete attsViewList->takeItem(index);
    bbClearAttach->setEnabled(attsViewList->count() > 0);
}

void TfmEMail::cbTestClick()
{
    edAddrTest->setEnabled(cbTest->isChecked());
}

void TfmEMail::bbCancelClick()
{
    reject();
}

void TfmEMail::bbOkClick()
{
    // Declared outside the try block, so the idle caption returns only after the error box has
    // been closed, and also on each early return inside send().
    CaptionGuard caption{this};
    try {
        send();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

// Checks come first and the server last: list, account, addresses, message, sending, log, closing
// box. Each failed check shows its reason and returns before anything is sent. Database errors
// that aren't caught here go to bbOkClick.
void TfmEMail::send()
{
    platform::ui().pushWaitCursor();
    // Pairs with the push above on every return and exception, so the wait cursor can't stay
    // behind.
    struct CursorBack {
        ~CursorBack() { platform::ui().popWaitCursor(); }
    } cursorBack;
    const bool national = m_env.national && m_env.national();
    const bool testSend = cbTest->isChecked();
    platform::Connection* connection = m_env.connection ? m_env.connection() : nullptr;
    const std::optional<reg::MemberQuery> list = m_env.memberQuery ? m_env.memberQuery() : std::nullopt;
    // Taken once before the work starts, so the log entries carry one common time however long the
    // sending takes.
    const QDateTime moment = QDateTime::currentDateTime();

    // The members of the list, counted first.
    int memberCount = 0;
    if (connection && list)
        memberCount = connection->defaultTransaction().queryValue(list->countStatement()).toInt();
    // A test send needs no members, so an empty list stops only a real one.
    if (memberCount == 0 && !testSend) {
        platform::ui().information(QStringLiteral("Nie wybrano żadnej osoby do wysłania wiadomości e-mail!"));
        return;
    }

    QString error;
    // Either step can fail, and both are given the same error text; ReadMailAccount runs only when
    // there is a row.
    const std::optional<SettingsRow> row = settingsRow(&error);
    const std::optional<MailAccount> account = row ? ReadMailAccount(*row, &error) : std::nullopt;
    if (!account) {
        platform::ui().information(error);
        return;
    }

    setWindowTitle(GatheringCaption);
    RecipientList recipients(*account);
    QList<MemberAddresses> members;
    if (testSend) {
        const QString address = edAddrTest->text().trimmed();
        // The trimmed address is written back, so the user sees exactly what is checked and used.
        edAddrTest->setText(address);
        if (!app::IsEmailValid(address)) {
            platform::ui().information(QStringLiteral("Nie poprawny adres testowy!"));
            return;
        }
        recipients.addAddress(address);
    } else {
        AddressKinds kinds;
        kinds.home = cbDEmail->isChecked();
        kinds.correspondence = cbKEmail->isChecked();
        kinds.work = cbPEmail->isChecked();
        // With no kind ticked nothing is gathered, and the check below ends the command with the
        // empty-list message.
        if (kinds.any() && list && connection) {
            const GatheredMembers gathered = GatherMemberAddresses(connection->defaultTransaction(), *list, kinds);
            // Kept beyond the gathering, because the accepted addresses are matched back to
            // members after the send. It stays empty in a test send.
            members = gathered.members;
            for (const MemberAddresses& member : members)
                recipients.addMember(member);
        }
        if (recipients.members().isEmpty()) {
            platform::ui().information(
                QStringLiteral("Lista adresatów jest pusta, nikt z wybranych członków nie ma adresu e-mail!"));
            return;
        }
    }

    MailContent content;
    content.subject = edSubject->text();
    content.from = account->sender;
    content.html = fmHTMLEdit->EditorHtmlSource();
    content.images = fmHTMLEdit->EditorImageList();
    // imageFiles gets one entry per image in the same order, so both lists can be read by a common
    // index.
    for (const QString& image : content.images)
        content.imageFiles.append(fmHTMLEdit->ImageFile(image));
    content.attachments = AttachmentPaths;
    // Built once, before the client exists; the same bytes go to all batches.
    const QByteArray message = BuildMailMessage(content);

    setWindowTitle(SendingCaption);
    platform::SmtpOptions options;
    options.host = account->server.host;
    options.port = account->server.port;
    options.user = account->user;
    options.password = account->password;
    options.caFile = m_env.caFile;
    options.totalTimeoutMs = m_env.smtpTimeoutMs;
    platform::SmtpClient client(options);
    app::TfmGuage* guage = m_env.guage ? m_env.guage() : nullptr;
    SendReport report;
    {
        // Rounds up to whole groups of 25 for the progress range: 25 addresses give 49 / 25 = 1,
        // 26 give 50 / 25 = 2.
        const int batches = static_cast<int>((recipients.addresses().size() + 24) / 25);
        // The run ends with this block, before the message boxes below appear. Without a progress
        // window it stays empty.
        std::optional<app::TfmGuage::Run> run;
        if (guage)
            run.emplace(*guage, SendingCaption, batches);
        report = SendInBatches(client, account->sender, recipients.addresses(), message, [guage](int done, int) {
            if (guage) {
                guage->SetPosition(done);
                guage->ProcessMessages();
            }
        });
    }
    // No return here: batches accepted before the connection broke must still reach the log below.
    // The technical reason goes to the log output, the user gets the general text.
    if (report.connectionFailed) {
        qCWarning(lcEMail).noquote() << report.connectionError;
        platform::ui().error(SendErrorMessage);
    } else {
        // One box after the send, a line per problem, so the connection never waits on the user.
        QStringList problems = report.failedBatches;
        // Put in front, so the invalid addresses are named before the failed batches.
        if (!report.invalid.isEmpty())
            problems.prepend(InvalidAddressesMessage(report.invalid));
        if (!problems.isEmpty())
            platform::ui().information(problems.join(QLatin1Char('\n')));
    }

    // The members reached are logged even when the server failed part-way: they did get the message.
    if (account->logsCorrespondence() && !testSend && !report.accepted.isEmpty()) {
        // Built from the accepted addresses, so a member whose addresses were all refused gets no
        // entry.
        const QList<Recipient> reached = MembersReached(members, report.accepted);
        try {
            std::optional<app::TfmGuage::Run> run;
            if (guage)
                run.emplace(*guage, QString(), static_cast<int>(reached.size()));
            WriteCorrespondence(*connection, national, reached, moment,
                                CorrespondenceDescription(fmHTMLEdit->EditorPlainText()), [guage](int index) {
                                    if (guage) {
                                        guage->SetPosition(index);
                                        guage->ProcessMessages();
                                    }
                                });
        } catch (const std::exception& e) {
            // The mail can't be called back, so a failed log entry is only reported and the method
            // goes on to its closing message.
            qCWarning(lcEMail) << "correspondence log:" << e.what();
            // A lost connection has been told of by the data module; the closing message says the
            // messages went out.
            if (!platform::stopsTheLoop(e))
                platform::ui().information(QStringLiteral("Problemy z zapisaniem wysyłki do rejestru korespondencji. "
                                                          "Wiadomości jednak zostały wysłane !"));
        }
    }
    // The error box has already told of the failure; a closing count would contradict it.
    if (report.connectionFailed)
        return;
    // With 40 addresses accepted and 2 refused, the box gives 40, 2 and the number of members
    // behind the 40.
    if (report.refusedCount > 0) {
        // The message did not reach every address: the box says how far it went instead.
        platform::ui().information(QStringLiteral("Wiadomość nie została wysłana na wszystkie adresy!\n"
                                                  "Wysłano na adresy: %1\nOdrzucone przez serwer: %2\n"
                                                  "W tym do członków: %3")
                                       .arg(report.accepted.size())
                                       .arg(report.refusedCount)
                                       .arg(MembersReached(members, report.accepted).size()));
        return;
    }
    platform::ui().information(QStringLiteral("Wiadomość została wysłana. Liczba adresów: %1\nW tym do %2 członków!")
                                   .arg(report.addressCount)
                                   .arg(memberCount));
}

void TfmEMail::bbSaveClick()
{
    fmHTMLEdit->SaveDialog();
}

void TfmEMail::bbOpenClick()
{
    QFileDialog dialog(this, QStringLiteral("Wczytaj z pliku"));
    dialog.setObjectName(QStringLiteral("OpenDialog2"));
    dialog.setNameFilters({QStringLiteral("E-mail (*.html *.htm *.eml)")});
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (platform::ui().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The file to load into the editor: the chosen one itself, or for an eml file the body file
    // that the import produced.
    QString page = path;
    // The suffix is compared in lower case, so "EML" is imported as well.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("eml")) {
        try {
            const QString folder = m_env.emailsFolder ? m_env.emailsFolder() : EmailsFolder();
            const ImportedMessage imported = ImportEmlFile(path, folder);
            edSubject->setText(imported.subject);
            page = imported.bodyFile;
        } catch (const SavedMessageWriteError& e) {
            // A failure to write the imported parts shows its own text, as the chosen file isn't
            // to blame; other failures get the general read message. Both leave the editor's
            // content alone.
            qCWarning(lcEMail) << "e-mail import:" << e.what();
            platform::ui().error(platform::exceptionText(e));
            return;
        } catch (const std::exception& e) {
            qCWarning(lcEMail) << "e-mail import:" << e.what();
            platform::ui().error(ReadErrorMessage);
            return;
        }
    }
    if (!fmHTMLEdit->LoadFromFile(page)) {
        platform::ui().error(ReadErrorMessage);
        return;
    }
    fmHTMLEdit->Editor->setFocus();
    fmHTMLEdit->show();
}

} // namespace output
