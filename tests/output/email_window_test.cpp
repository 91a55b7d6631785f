// The e-mail window offscreen on a local database and the SMTP sink: a send with its
// correspondence rows, the refusals before anything is sent, the account's test mode, a dead
// server, attachments and saved messages; and the body editor's commands.
#include "output/MailMessage.h"
#include "output/TfmEMail.h"
#include "output/TfmHTMLEdit.h"
#include "output/TfmHTMLFormTable.h"
#include "platform/DbConnection.h"
#include "platform/KeyboardNavigation.h"
#include "platform/ScriptedUiService.h"
#include "register/MemberQuery.h"
#include "tests/platform/dataset_fixture.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QTextList>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextTable>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace output;

namespace {

// Reads the literal's bytes as UTF-8, so Polish letters in names and expected messages compare
// equal whatever 8-bit encoding the machine uses by default.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Shared ground for the window's tests: a database of three members, an SMTP sink, scripted
// dialogs and a window wired to them through callbacks. gtest builds a new fixture for each test,
// so rows, queued dialogs and window state don't pass from one test to the next; inside one test
// they do add up.
class EmailWindowTest : public ::testing::Test {
protected:
    // The connection has to be open before the inserts and before the dialect is read from it. The
    // window comes last, when the data its callbacks hand out is in place.
    void SetUp() override
    {
        m_connection.params() = datasettest::freshParams(platform::Backend::Firebird);
        m_connection.open();
        // A null third column means a member without an address: no dadr row is written for
        // Adamski. The default list therefore has three members but two addresses, and the
        // messages expected below count both numbers.
        const char* members[][3] = {{"1", "Nowak", "nowak@example.com"}, {"2", "Żak", "zak@example.com"},
                                    {"3", "Adamski", nullptr}};
        for (const auto& m : members) {
            m_connection.exec(platform::SqlStatement{s("insert into workers (wrk_id, nazwisko) values (?, ?)"),
                                                     {QString::fromLatin1(m[0]).toInt(), s(m[1])}});
            if (m[2])
                m_connection.exec(platform::SqlStatement{s("insert into dadr (wrk_id, email) values (?, ?)"),
                                                         {QString::fromLatin1(m[0]).toInt(), s(m[2])}});
        }
        setAccount(m_sink.server(), m_sink.password, 0);
        // The query lists workers by name and carries no condition, so by default it takes in
        // every member in the table. Tests narrow it through m_query.conditions.
        m_query.dialect = m_connection.dialect();
        m_query.memberTable = s("workers");
        m_query.selectList = {s("workers.wrk_id"), s("workers.nazwisko")};
        m_query.orderBy = {{s("workers"), s("nazwisko"), true}};
        EmailEnvironment env;
        // The callbacks capture this and are asked when the window needs a value. A test can
        // change m_query or the account after the window is built and the next send sees it;
        // memberQuery hands out a copy, so the window can't alter the fixture's query.
        env.national = [] { return false; };
        env.connection = [this] { return &m_connection; };
        env.memberQuery = [this] { return std::optional<reg::MemberQuery>(m_query); };
        env.emailsFolder = [this] { return m_dir.filePath(s("emails")); };
        env.smtpTimeoutMs = 20000;
        m_window = std::make_unique<TfmEMail>(std::move(env));
    }

    // Writes the ordinary and the test account in one go. Both get the same server, user and
    // password and differ in the sender alone, so the sender of a message in the sink tells which
    // account sent it. The statement is an update, so it relies on the row already being in
    // SYSTEM_CONFIG_BO.
    void setAccount(const QString& server, const QString& password, int testMode)
    {
        // The ten values bind by position: four for the ordinary account, four for the test
        // account, then the mode flag and the test address. A new column needs its mark and its
        // value at the same place in both lists.
        m_connection.exec(platform::SqlStatement{
            s("update SYSTEM_CONFIG_BO set E_MAIL_SENDER = ?, E_MAIL_USER = ?, E_MAIL_PASS = ?, E_MAIL_SMTP = ?, "
              "E_MAIL_SENDER_TEST = ?, E_MAIL_USER_TEST = ?, E_MAIL_PASS_TEST = ?, E_MAIL_SMTP_TEST = ?, "
              "E_MAIL_TEST = ?, E_MAIL_TEST_ADDRESS = ?"),
            {m_sender, m_sink.user, password, server, m_testSender, m_sink.user, password, server, testMode,
             s("kontrola@example.com")}});
    }

    // Counts the whole koresp table without a filter, so the expected numbers hold as long as a
    // test starts with the table empty.
    int correspondenceRows()
    {
        return m_connection.queryValue(s("select count(*) from koresp")).toInt();
    }

    // Queues the answer to the next file dialog, so it must be called before the click that opens
    // it. The script checks the object name first, which catches the wrong dialog opening. The
    // name is kept as a bare pointer until the script runs: pass a string literal.
    void pick(const QString& path, const char* dialog)
    {
        m_ui.queueDialogScript([path, dialog](QDialog& d) {
            EXPECT_EQ(d.objectName(), s(dialog));
            static_cast<QFileDialog&>(d).selectFile(path);
            return int(QDialog::Accepted);
        });
    }

    // Member order matters here: m_scope refers to m_ui, so m_ui must be built before it and
    // destroyed after it.
    platform::ScriptedUiService m_ui;
    platform::ScopedUiService m_scope{m_ui};
    testsupport::SmtpSink m_sink = testsupport::smtpSink();
    // Tests look up their mail in the sink by sender. Two separate senders keep the ordinary
    // account's messages apart from those of the account's test mode.
    QString m_sender = testsupport::uniqueSender(s("window"));
    QString m_testSender = testsupport::uniqueSender(s("windowtest"));
    QTemporaryDir m_dir;
    platform::Connection m_connection;
    reg::MemberQuery m_query;
    // Declared last and so destroyed first, while the connection, query and folder its callbacks
    // reach through this still exist.
    std::unique_ptr<TfmEMail> m_window;
};

} // namespace

// Follows one full send: attachment, mail in the sink, correspondence rows, then what a second
// showing resets. Nowak and Żak have addresses, so two recipients and two rows are expected, while
// the closing message also gives the three selected members.
TEST_F(EmailWindowTest, SendsToTheListAndLogsTheMembersReached)
{
    m_window->show();
    EXPECT_EQ(m_window->edAddrTest->text(), s("kontrola@example.com"));
    EXPECT_FALSE(m_window->edAddrTest->isEnabled());
    m_window->edSubject->setText(s("Zebranie"));
    // The body has an apostrophe, an en dash and Polish letters. The same text is compared with
    // the database below, so quoting in the SQL or a narrow character set would show up as a
    // difference.
    m_window->fmHTMLEdit->Editor->setHtml(s("<p>Zaproszenie na zebranie O'Neilla – Łódź</p>"));
    const QString file = m_dir.filePath(s("program.txt"));
    // The temporary QFile creates an empty file and closes it at the end of the statement; the
    // attachment needs no content because its name is what gets checked.
    QFile(file).open(QIODevice::WriteOnly);
    pick(file, "OpenDialog1");
    QTest::mouseClick(m_window->bbAttach, Qt::LeftButton);
    EXPECT_EQ(m_window->AttachmentPaths, QStringList({file}));
    EXPECT_TRUE(m_window->bbClearAttach->isEnabled());

    QTest::mouseClick(m_window->bbOk, Qt::LeftButton);
    EXPECT_EQ(m_ui.lastMessage(), s("Wiadomość została wysłana. Liczba adresów: 2\nW tym do 3 członków!"));
    // After the send neither the title nor the wait cursor may keep a trace of it; a depth of 0
    // means each switch to the wait cursor was paired with a switch back.
    EXPECT_EQ(m_window->windowTitle(), s("Wysyłanie wiadomości e-mail"));
    EXPECT_EQ(m_ui.waitCursorDepth(), 0);
    const QList<testsupport::SinkMessage> got = m_sink.messagesFrom(m_sender);
    ASSERT_EQ(got.size(), 1);
    // Both addresses stand as recipients of a single message, not one message per member.
    EXPECT_EQ(got[0].recipients, QStringList({"nowak@example.com", "zak@example.com"}));
    const std::optional<ParsedMail> mail = ParseMailMessage(got[0].data);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject, s("Zebranie"));
    // The parsed list holds containers as well as leaves: the outer multipart/mixed comes first
    // and the attachment last.
    EXPECT_EQ(mail->parts.value(0).mimeType, s("multipart/mixed"));
    EXPECT_EQ(mail->parts.last().fileName, s("program.txt"));
    EXPECT_EQ(correspondenceRows(), 2);
    // min() merely picks one value out of the two rows. The stored description is the body's plain
    // text, without the paragraph tags set in the editor.
    EXPECT_EQ(m_connection.queryValue(s("select min(opis) from koresp")).toString(),
              s("Zaproszenie na zebranie O'Neilla – Łódź"));

    // The next showing keeps the body and the test address, and empties the rest.
    m_window->edAddrTest->setText(s("inny@example.com"));
    m_window->hide();
    m_window->show();
    EXPECT_TRUE(m_window->edSubject->text().isEmpty());
    EXPECT_TRUE(m_window->AttachmentPaths.isEmpty());
    EXPECT_EQ(m_window->edAddrTest->text(), s("inny@example.com"));
    EXPECT_TRUE(m_window->fmHTMLEdit->EditorPlainText().contains(s("Łódź")));
}

// Runs a table of refusals through one window. Each case must end in exactly one message and an
// unchanged title; after the loop the sink and the correspondence table must still be empty.
TEST_F(EmailWindowTest, RefusesBeforeSendingWhatCannotBeSent)
{
    m_window->show();
    // name goes into the failure output, prepare makes the one change that spoils the send, and
    // message is the text the user must see.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* message;
    };
    // Ids start at 1, so the condition below 0 selects nobody. Port 70000 lies above 65535, the
    // highest a TCP port can be. In the last case members are selected, but with the address kind
    // unchecked none of them has an address left to use, which gives a different message from an
    // empty selection.
    const Case cases[] = {
        {"empty list", [this] { m_query.conditions = {platform::SqlStatement::text(s("workers.wrk_id < 0"))}; },
         "Nie wybrano żadnej osoby do wysłania wiadomości e-mail!"},
        {"no password", [this] { setAccount(m_sink.server(), QString(), 0); },
         "Nie skonfigurowano poprawnie poczty elektronicznej w Panelu administracyjnym!"},
        {"port too big", [this] { setAccount(s("127.0.0.1:70000"), m_sink.password, 0); },
         "Nie skonfigurowano poprawnie poczty elektronicznej w Panelu administracyjnym!"},
        {"bad test address",
         [this] {
             // The typed address counts when the window's test sending is on, so the box is
             // clicked first; without it the field is disabled.
             QTest::mouseClick(m_window->cbTest, Qt::LeftButton);
             m_window->edAddrTest->setText(s(" jan@ "));
         },
         "Nie poprawny adres testowy!"},
        {"no address kind", [this] { m_window->cbDEmail->setChecked(false); },
         "Lista adresatów jest pusta, nikt z wybranych członków nie ma adresu e-mail!"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new showing. The query, the address kind and the account are
        // then put back by hand, because earlier cases change them and they would spoil the next
        // one.
        m_window->hide();
        m_window->show();
        m_query.conditions.clear();
        m_window->cbDEmail->setChecked(true);
        setAccount(m_sink.server(), m_sink.password, 0);
        // Runs after the resets, which would otherwise undo its change. The records are cleared
        // just before the click so that the list compared below holds this case's messages alone.
        c.prepare();
        m_ui.clearRecords();
        QTest::mouseClick(m_window->bbOk, Qt::LeftButton);
        EXPECT_EQ(m_ui.messageTexts(), QStringList({s(c.message)})) << c.name;
        EXPECT_EQ(m_window->windowTitle(), s("Wysyłanie wiadomości e-mail")) << c.name;
    }
    // The address was typed as " jan@ " with blanks around it. It comes back trimmed, and it has
    // outlived the further showing that the last case began with.
    EXPECT_EQ(m_window->edAddrTest->text(), s("jan@"));
    EXPECT_TRUE(m_sink.messagesFrom(m_sender).isEmpty());
    EXPECT_EQ(correspondenceRows(), 0);
}

// One window goes through several sends in a row, and the sink keeps what it received. The counts
// therefore build up: one message from the ordinary sender after the typed-address send, still one
// after the dead server, two after the send with the picture.
TEST_F(EmailWindowTest, TestModesDeadServerAndSavedMessages)
{
    // The account's test mode: every address becomes the test address, no rows.
    setAccount(m_sink.server(), m_sink.password, 1);
    m_window->show();
    QTest::mouseClick(m_window->bbOk, Qt::LeftButton);
    // Both members' addresses turn into the one test address, so the count of addresses falls from
    // 2 to 1 while the count of members stays at 3.
    EXPECT_EQ(m_ui.lastMessage(), s("Wiadomość została wysłana. Liczba adresów: 1\nW tym do 3 członków!"));
    QList<testsupport::SinkMessage> got = m_sink.messagesFrom(m_testSender);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].recipients, QStringList({"kontrola@example.com"}));

    // The window's test sending: one message to the typed address, no rows.
    setAccount(m_sink.server(), m_sink.password, 0);
    // A click toggles the box, so what each click on cbTest does in this test depends on the steps
    // before it. Keep that in mind when adding or moving a send.
    QTest::mouseClick(m_window->cbTest, Qt::LeftButton);
    EXPECT_TRUE(m_window->edAddrTest->isEnabled());
    m_window->edAddrTest->setText(s("proba@example.com"));
    QTest::mouseClick(m_window->bbOk, Qt::LeftButton);
    got = m_sink.messagesFrom(m_sender);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].recipients, QStringList({"proba@example.com"}));
    EXPECT_EQ(correspondenceRows(), 0);

    // A dead server: the send fails whole, nothing is logged.
    setAccount(QStringLiteral("127.0.0.1:%1").arg(testsupport::closedLoopbackPort()), m_sink.password, 0);
    QTest::mouseClick(m_window->cbTest, Qt::LeftButton);
    m_ui.clearRecords();
    QTest::mouseClick(m_window->bbOk, Qt::LeftButton);
    EXPECT_EQ(m_ui.messageTexts(), QStringList({s("Błąd wysyłania wiadomości!")}));
    EXPECT_EQ(correspondenceRows(), 0);

    // An e-mail file: its subject and body; an HTML page leaves the subject alone.
    pick(testsupport::fixturePath(s("email/polish.eml")), "OpenDialog2");
    QTest::mouseClick(m_window->bbOpen, Qt::LeftButton);
    EXPECT_EQ(m_window->edSubject->text(), s("Zebranie członków"));
    EXPECT_TRUE(m_window->fmHTMLEdit->EditorPlainText().contains(s("Zażółć gęślą jaźń")));
    // The emails folder is the one the fixture's callback names. Nothing in the test creates it,
    // so opening the file has to make the folder as well as unpack the picture.
    EXPECT_TRUE(QFile::exists(m_dir.filePath(s("emails/logo.png"))));
    // Its picture goes out with the message, from the folder it was unpacked into.
    setAccount(m_sink.server(), m_sink.password, 0);
    QTest::mouseClick(m_window->cbTest, Qt::LeftButton);
    m_window->edAddrTest->setText(s("obrazek@example.com"));
    QTest::mouseClick(m_window->bbOk, Qt::LeftButton);
    got = m_sink.messagesFrom(m_sender);
    // The first of the two is the earlier message to the typed address, so the one with the
    // picture is at index 1.
    ASSERT_EQ(got.size(), 2);
    const std::optional<ParsedMail> sent = ParseMailMessage(got[1].data);
    ASSERT_TRUE(sent);
    QStringList types;
    // Joins type and content id into one string per part, so a single lookup proves that the
    // picture has the right type and the id logo.png on the same part.
    for (const MailPart& part : sent->parts)
        types.append(part.mimeType + QLatin1Char(' ') + part.contentId);
    EXPECT_TRUE(types.contains(s("image/png logo.png"))) << types.join(QLatin1Char(',')).toStdString();

    // The upper-case extension is part of the test: the window must take the file for an HTML page
    // whatever the case of its ending.
    const QString page = m_dir.filePath(s("strona.HTM"));
    // SaveToFile reports success as an empty string. The editor is cleared right after, so the
    // text found later can have come from the file and nowhere else.
    ASSERT_EQ(m_window->fmHTMLEdit->SaveToFile(page), QString());
    m_window->fmHTMLEdit->Editor->clear();
    pick(page, "OpenDialog2");
    QTest::mouseClick(m_window->bbOpen, Qt::LeftButton);
    EXPECT_EQ(m_window->edSubject->text(), s("Zebranie członków"));
    EXPECT_TRUE(m_window->fmHTMLEdit->EditorPlainText().contains(s("Zażółć gęślą jaźń")));
    // Clears the earlier records so that the list below proves the unreadable file gave one
    // message and no second one.
    m_ui.clearRecords();
    pick(testsupport::fixturePath(s("email/notmime.eml")), "OpenDialog2");
    QTest::mouseClick(m_window->bbOpen, Qt::LeftButton);
    EXPECT_EQ(m_ui.messageTexts(), QStringList({s("Błąd odczytu pliku!")}));
}

// Drives the editor without the e-mail window. Dialogs still go through the scripted service, so
// each script must be queued before the command that opens its dialog. The steps build on one
// document and their order matters.
TEST(HtmlEditTest, ToolbarTabsPicturesAndTables)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope(ui);
    QTemporaryDir dir;
    // As in the program, where memos let Tab go and this editor keeps it.
    platform::InstallKeyboardNavigation();
    TfmHTMLEdit edit;
    edit.show();
    EXPECT_EQ(edit.ComboBoxFontHTMLSize->count(), 7);
    // HTML sizes run from 1 to 7, matching the seven entries in the combo box; a number outside
    // that range gives 0 points.
    EXPECT_EQ(HtmlFontSizePoints(1), 8);
    EXPECT_EQ(HtmlFontSizePoints(7), 36);
    EXPECT_EQ(HtmlFontSizePoints(8), 0);

    // Tab gives four blanks; a modified Tab nothing.
    edit.Editor->setFocus();
    QTest::keyClicks(edit.Editor, s("a"));
    QTest::keyClick(edit.Editor, Qt::Key_Tab);
    QTest::keyClick(edit.Editor, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(edit.Editor, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClicks(edit.Editor, s("b"));
    // Of the three Tab keys the plain one alone leaves a trace: "a", four blanks, "b".
    EXPECT_EQ(edit.EditorPlainText(), s("a    b"));

    // A page without a charset: UTF-8, else Windows-1250 (as offices saved them).
    const struct {
        const char* name;
        QByteArray bytes;
    } pages[] = {{"utf8.html", QStringLiteral("<p>Zażółć</p>").toUtf8()},
                 {"cp1250.html", QByteArray("<p>Za\xbf\xf3\xb3\xe6</p>")},
                 {"declared.html", QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                              "charset=iso-8859-2\"></head><body><p>Za\xbf\xf3\xb3\xe6</p></body></html>")}};
    // All three pages must read as the same word. The last two hold the same bytes for it: 0xBF
    // can't begin a character in UTF-8, so the page without a declaration falls back to
    // Windows-1250, while the other follows the charset it names.
    for (const auto& page : pages) {
        const QString path = dir.filePath(s(page.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(page.bytes);
        // Closing flushes the bytes to disk; loading before that could find an empty file.
        file.close();
        ASSERT_TRUE(edit.LoadFromFile(path));
        EXPECT_EQ(edit.EditorPlainText().trimmed(), s("Zażółć")) << page.name;
    }
    EXPECT_FALSE(edit.LoadFromFile(dir.filePath(s("missing.html"))));
    // The last page is still in the editor, so it is emptied and the line typed again for the
    // formatting steps.
    edit.Editor->clear();
    QTest::keyClicks(edit.Editor, s("a    b"));

    // Bold, then size 5 (18 pt) on a selection.
    edit.Editor->selectAll();
    QTest::mouseClick(edit.ToolButtonBold, Qt::LeftButton);
    // Indexes start at 0 and HTML sizes at 1, so index 4 is size 5. The handler is then called
    // directly to apply it to the selection.
    edit.ComboBoxFontHTMLSize->setCurrentIndex(4);
    edit.ComboBoxFontHTMLSizeChange();
    EXPECT_EQ(edit.Editor->textCursor().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(edit.Editor->textCursor().charFormat().fontPointSize(), 18);

    // Pictures keep their path, each once, in document order.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    // The names run against the order of insertion: b.png goes in before a.png. A list sorted by
    // name would fail the check below, and both files hold the same bytes, so pictures must be
    // told apart by path.
    const QString first = dir.filePath(s("b.png"));
    const QString second = dir.filePath(s("a.png"));
    for (const QString& path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
    }
    // The whole text is still selected from the formatting step. Moving the caret to the end drops
    // that selection, so the picture is added instead of replacing the text.
    QTextCursor end = edit.Editor->textCursor();
    end.movePosition(QTextCursor::End);
    edit.Editor->setTextCursor(end);
    ui.queueDialogScript([first](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(first);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(edit.ToolButtonInsertPicture, Qt::LeftButton);
    edit.InsertPicture(second);
    edit.InsertPicture(first);
    // Three pictures went in, first, second and first again, by the button and by direct calls.
    // The list has two entries, each at the place of its first appearance.
    EXPECT_EQ(edit.EditorImageList(), QStringList({first, second}));
    EXPECT_TRUE(edit.EditorHtmlSource().contains(QStringLiteral("src=\"%1\"").arg(first)));

    // A table through the dialog, with a caption; its properties read back.
    TfmHTMLFormTable& dialog = *edit.fmHTMLFormTable;
    EXPECT_EQ(dialog.EditCols->value(), 5);
    EXPECT_EQ(dialog.EditRows->value(), 2);
    ui.queueDialogScript([](QDialog& d) {
        auto& table = static_cast<TfmHTMLFormTable&>(d);
        EXPECT_EQ(table.ButtonOK->text(), s("Wstaw tabelę"));
        table.EditCols->setValue(3);
        table.EditCaption->setText(s("Składki"));
        QTest::keyClicks(table.EditTableWidth, s("abc")); // letters are not taken
        table.EditTableWidth->setValue(300);               // a percentage stops at 100
        table.EditBorderWidth->setValue(2);
        return int(QDialog::Accepted);
    });
    edit.tableInsertTableClick();
    // Inserting leaves the caret inside the new table. The row, column and properties commands
    // that follow work from the caret, so they act on this table.
    QTextTable* table = edit.Editor->textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), 3);
    // The script left the row field alone, so the dialog's starting value of 2 applies. The width
    // of 100 is what remains of 300 after the spin box limits it.
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->format().width().rawValue(), 100);
    EXPECT_EQ(table->format().border(), 2);
    EXPECT_TRUE(edit.EditorPlainText().contains(s("Składki")));

    // Starting from 2 rows and 3 columns, the commands give 3 rows and 4 columns, and deleting one
    // brings the columns back to 3. The properties dialog below must therefore show 3 rows.
    edit.tableInsertRowClick();
    edit.tableInsertColumnClick();
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 4);
    edit.tableDeleteColumnClick();
    EXPECT_EQ(table->columns(), 3);

    // Changing: the dialog shows the table as it is, and keeps its values afterwards.
    ui.queueDialogScript([](QDialog& d) {
        auto& t = static_cast<TfmHTMLFormTable&>(d);
        EXPECT_EQ(t.ButtonOK->text(), s("Zmień"));
        EXPECT_EQ(t.EditRows->value(), 3);
        EXPECT_EQ(t.EditCaption->text(), s("Składki"));
        t.EditRows->setValue(4);
        t.EditCaption->setText(s("Opłaty"));
        t.RadioGroupCellVAlignment->setCurrentIndex(2);
        return int(QDialog::Accepted);
    });
    edit.tablePropsClick();
    EXPECT_EQ(table->rows(), 4);
    EXPECT_TRUE(edit.EditorPlainText().contains(s("Opłaty")));
    EXPECT_FALSE(edit.EditorPlainText().contains(s("Składki")));
    EXPECT_EQ(table->cellAt(edit.Editor->textCursor()).format().verticalAlignment(), QTextCharFormat::AlignMiddle);
    // The dialog is read after it closed: it holds the 4 rows set in the script.
    EXPECT_EQ(dialog.EditRows->value(), 4);
}

// Adds a fourth member whose address makes the server refuse the message data. The three addresses
// share one batch, so Nowak and Żak fail along with Wrona although their own addresses are good.
TEST_F(EmailWindowTest, AFailedBatchIsReportedAndItsMembersAreNotLogged)
{
    m_connection.exec(s("insert into workers (wrk_id, nazwisko) values (4, 'Wrona')"));
    m_connection.exec(s("insert into dadr (wrk_id, email) values (4, 'reject-data@example.com')"));
    m_window->show();
    QTest::mouseClick(m_window->bbOk, Qt::LeftButton);
    // Two boxes in this order: first the addresses of the failed batch by name, then the totals, 0
    // sent and 3 refused. Adamski has no address and appears in neither.
    EXPECT_EQ(m_ui.messageTexts(),
              QStringList({s("Problemy z wysłaniem wiadomości do nowak@example.com, reject-data@example.com, "
                             "zak@example.com !"),
                           s("Wiadomość nie została wysłana na wszystkie adresy!\nWysłano na adresy: 0\n"
                             "Odrzucone przez serwer: 3\nW tym do członków: 0")}));
    EXPECT_TRUE(m_sink.messagesFrom(m_sender).isEmpty());
    EXPECT_EQ(correspondenceRows(), 0);
}

// Thirty members of whom the server refuses twenty-five: the closing box counts what went out
// and what was refused, and only the five reached are logged.
TEST_F(EmailWindowTest, TheClosingBoxCountsTheAddressesTheServerRefused)
{
    // Removes the fixture's three members, so the thirty below are the whole list and ids 1 to 3
    // are free to use again.
    m_connection.exec(s("delete from dadr"));
    m_connection.exec(s("delete from workers"));
    for (int i = 1; i <= 30; ++i) {
        // The number is padded to two digits, so Członek02 sorts before Członek10 and the order by
        // name matches the order of ids.
        m_connection.exec(platform::SqlStatement{s("insert into workers (wrk_id, nazwisko) values (?, ?)"),
                                                 {i, s("Członek%1").arg(i, 2, 10, QLatin1Char('0'))}});
        // Multiples of 6 up to 30 are 6, 12, 18, 24 and 30: five addresses the server takes. The
        // other twenty-five are in the refused domain.
        const QString address = i % 6 == 0 ? s("czlonek%1@example.com").arg(i) : s("czlonek%1@refused.test").arg(i);
        m_connection.exec(platform::SqlStatement{s("insert into dadr (wrk_id, email) values (?, ?)"), {i, address}});
    }
    m_window->show();
    QTest::mouseClick(m_window->bbOk, Qt::LeftButton);
    EXPECT_EQ(m_ui.lastMessage(), s("Wiadomość nie została wysłana na wszystkie adresy!\nWysłano na adresy: 5\n"
                                    "Odrzucone przez serwer: 25\nW tym do członków: 5"));
    // Checks just that something went out, because how the thirty addresses are split into
    // messages is not what this test fixes.
    EXPECT_FALSE(m_sink.messagesFrom(m_sender).isEmpty());
    EXPECT_EQ(correspondenceRows(), 5);
}

// Works through the toolbar on one selected paragraph, then through the table commands on a small
// table. Commands act on the current selection, so each step relies on the caret the step before
// left behind.
TEST(HtmlEditTest, FormattingCommandsChangeTheDocument)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope(ui);
    TfmHTMLEdit edit;
    edit.Editor->setPlainText(s("pierwszy"));
    edit.Editor->selectAll();
    // textCursor() returns a copy, so the format is fetched anew at each call; a cursor stored
    // once would not follow the editor's caret.
    auto block = [&edit] { return edit.Editor->textCursor().blockFormat(); };

    QTest::mouseClick(edit.ToolButtonNumbering, Qt::LeftButton);
    ASSERT_NE(edit.Editor->textCursor().currentList(), nullptr);
    EXPECT_EQ(edit.Editor->textCursor().currentList()->format().style(), QTextListFormat::ListDecimal);
    // The list buttons toggle: a second click on the same button takes the paragraph out of its
    // list. Bullets are switched off the same way below, so the indent steps start from a plain
    // paragraph.
    QTest::mouseClick(edit.ToolButtonNumbering, Qt::LeftButton);
    EXPECT_EQ(edit.Editor->textCursor().currentList(), nullptr);
    QTest::mouseClick(edit.ToolButtonBullets, Qt::LeftButton);
    EXPECT_EQ(edit.Editor->textCursor().currentList()->format().style(), QTextListFormat::ListDisc);
    QTest::mouseClick(edit.ToolButtonBullets, Qt::LeftButton);

    QTest::mouseClick(edit.ToolButtonIncInd, Qt::LeftButton);
    QTest::mouseClick(edit.ToolButtonIncInd, Qt::LeftButton);
    QTest::mouseClick(edit.ToolButtonDecInd, Qt::LeftButton);
    // Two steps in and one step out leave an indent of 1.
    EXPECT_EQ(block().indent(), 1);
    QTest::mouseClick(edit.ToolButtonJustifyRight, Qt::LeftButton);
    // The mask keeps the horizontal bits, so other alignment flags can't disturb the comparison.
    EXPECT_EQ(block().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_TRUE(edit.ToolButtonJustifyRight->isChecked());
    EXPECT_FALSE(edit.ToolButtonJustifyLeft->isChecked());

    ui.queueDialogScript([](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(Qt::red);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(edit.ToolButtonForeColor, Qt::LeftButton);
    EXPECT_EQ(edit.Editor->textCursor().charFormat().foreground().color(), QColor(Qt::red));

    // The link dialog's field is found by its object name. Renaming edUrl would give a null
    // pointer here.
    ui.queueDialogScript([](QDialog& d) {
        d.findChild<QLineEdit*>(s("edUrl"))->setText(s("https://example.pl/izba"));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(edit.ToolButtonInsertHyperlink, Qt::LeftButton);
    EXPECT_TRUE(edit.EditorHtmlSource().contains(s("href=\"https://example.pl/izba\"")));

    // Drops the selection so the horizontal line goes after the text and doesn't replace it.
    QTextCursor end = edit.Editor->textCursor();
    end.movePosition(QTextCursor::End);
    edit.Editor->setTextCursor(end);
    QTest::mouseClick(edit.ToolButtonInsertHorizontalLine, Qt::LeftButton);
    EXPECT_TRUE(edit.EditorHtmlSource().contains(s("<hr")));

    // Merging two selected cells, then splitting them again.
    QTextTable* table = edit.Editor->textCursor().insertTable(2, 3);
    QTextCursor cells = table->cellAt(0, 0).firstCursorPosition();
    // The anchor stays in cell (0,0) while the position moves into (0,1). Qt treats a selection
    // across cells as a selection of whole cells, which is what merging needs.
    cells.setPosition(table->cellAt(0, 1).firstCursorPosition().position(), QTextCursor::KeepAnchor);
    edit.Editor->setTextCursor(cells);
    edit.tableMergeCellsClick();
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    edit.Editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    edit.tableSplitCellClick();
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 1);
    // The caret is in row 0 after the split, so that row goes and one of the two remains.
    edit.tableDeleteRowClick();
    EXPECT_EQ(table->rows(), 1);
}

namespace {

// The opening tags of one name in the HTML, in order (the name followed by a blank or '>').
QStringList openingTags(const QString& html, const QString& name)
{
    QStringList tags;
    // The name goes into the pattern unescaped, so a caller may pass a pattern in place of a plain
    // name, as the attribute comparison further down does.
    const QRegularExpression tag(QStringLiteral("<%1[\\s>][^>]*>?").arg(name));
    for (auto it = tag.globalMatch(html); it.hasNext();)
        tags.append(it.next().captured());
    return tags;
}

// The number of cells of each row as the HTML writes them.
QList<int> cellsPerRow(const QString& html)
{
    // Splits at the bare row tag; a row tag with attributes would not be seen as a row. Piece 0 is
    // what stands before the first row, so counting starts at 1. A cell spanning several columns
    // counts once, as it is one tag.
    QList<int> counts;
    const QStringList rows = html.split(s("<tr>"));
    for (qsizetype i = 1; i < rows.size(); ++i)
        counts.append(int(openingTags(rows[i], s("td")).size()));
    return counts;
}

// Selects from the first to the last position in the cell and returns that text. Qt marks a
// paragraph break in selected text with U+2029, not a newline, so a cell with several paragraphs
// would need that in its expected value.
QString cellText(QTextTable* table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// Writes a small picture and returns its path. The QFile closes when the function returns, so the
// data is on disk before a test uses it; the file lives as long as the caller's temporary folder.
QString writePng(const QTemporaryDir& dir, const char* name)
{
    const QString path = dir.filePath(s(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
    return path;
}

} // namespace

// Follows table and cell settings through their whole round: dialog to document, document to HTML,
// back into the dialog, and through a saved page. Later steps change the same table, so the
// expected tags depend on the ones before.
TEST(HtmlEditTest, TableAndCellPicturesNoWrapAndHeightReachTheMessage)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope(ui);
    QTemporaryDir dir;
    const QString tablePicture = writePng(dir, "tabela.png");
    // The name has a Polish letter. The HTML checks below compare with the raw path, so the path
    // must reach the attribute as it is, without percent-encoding.
    const QString cellPicture = writePng(dir, "komórka.png");
    TfmHTMLEdit edit;
    edit.show();

    // A 2 × 2 table with a picture, a green cell colour, cell pictures, no wrapping and a height.
    ui.queueDialogScript([&](QDialog& d) {
        auto& t = static_cast<TfmHTMLFormTable&>(d);
        t.EditRows->setValue(2);
        t.EditCols->setValue(2);
        t.EditBackground->setText(tablePicture);
        t.EditCellBackground->setText(cellPicture);
        QTest::mouseClick(t.CheckBoxNoWrap, Qt::LeftButton);
        t.EditCellHeight->setValue(40);
        QTest::mouseClick(t.ButtonCellBgColor, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    // Answers the colour dialog that the button click inside the first script opens. Scripts are
    // used in the order queued, so this one has to stand second, and it runs while the table
    // dialog is still open.
    ui.queueDialogScript([](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(0, 255, 0));
        return int(QDialog::Accepted);
    });
    edit.tableInsertTableClick();
    QTextTable* table = edit.Editor->textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    QTextCursor(table->cellAt(0, 0).firstCursorPosition()).insertText(s("długi tekst w komórce"));
    QString html = edit.EditorHtmlSource();
    QStringList tables = openingTags(html, s("table"));
    ASSERT_EQ(tables.size(), 1);
    EXPECT_TRUE(tables[0].contains(QStringLiteral("background=\"%1\"").arg(tablePicture))) << tables[0].toStdString();
    // The script sets no table colour, so the white comes from the dialog's own starting values.
    EXPECT_TRUE(tables[0].contains(s("bgcolor=\"#ffffff\""))) << tables[0].toStdString();
    QStringList cells = openingTags(html, s("td"));
    ASSERT_EQ(cells.size(), 4);
    for (const QString& cell : cells) {
        EXPECT_TRUE(cell.contains(QStringLiteral("background=\"%1\"").arg(cellPicture))) << cell.toStdString();
        EXPECT_TRUE(cell.contains(s("bgcolor=\"#00ff00\""))) << cell.toStdString();
        EXPECT_TRUE(cell.contains(s(" nowrap"))) << cell.toStdString();
        EXPECT_TRUE(cell.contains(s("height=\"40\""))) << cell.toStdString();
    }
    // Qt's own HTML export writes a paragraph with non-breakable lines as <pre>. The source must
    // carry nowrap on the cell in its place, although the document itself still holds the unbroken
    // lines checked below.
    EXPECT_FALSE(html.contains(s("<pre"))); // no typewriter text in mail readers
    // On screen the pictures show and the cells do not wrap.
    EXPECT_EQ(table->format().background().style(), Qt::TexturePattern);
    // A picture as background is a brush with the texture style; a plain colour would give a solid
    // pattern.
    EXPECT_EQ(table->cellAt(1, 1).format().background().style(), Qt::TexturePattern);
    EXPECT_TRUE(table->cellAt(0, 0).firstCursorPosition().blockFormat().nonBreakableLines());
    // The pictures travel with the message.
    EXPECT_TRUE(edit.EditorImageList().contains(tablePicture));
    EXPECT_TRUE(edit.EditorImageList().contains(cellPicture));

    // The dialog reads them back from the cell at the caret; a change reaches that cell only.
    TfmHTMLFormTable& dialog = *edit.fmHTMLFormTable;
    // Puts the dialog back to default values. It would otherwise still show what was typed at the
    // insertion, and the checks in the script would pass without anything being read from the
    // table.
    dialog.setTableProps(HtmlTableProps());
    dialog.setCellProps(HtmlCellProps());
    edit.Editor->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    ui.queueDialogScript([&](QDialog& d) {
        auto& t = static_cast<TfmHTMLFormTable&>(d);
        EXPECT_EQ(t.EditBackground->text(), tablePicture);
        EXPECT_EQ(t.EditCellBackground->text(), cellPicture);
        EXPECT_TRUE(t.CheckBoxNoWrap->isChecked());
        EXPECT_EQ(t.EditCellHeight->value(), 40);
        EXPECT_FALSE(t.CheckBoxCellHeightPercent->isChecked());
        EXPECT_EQ(t.cellProps().bgColor, QColor(0, 255, 0));
        EXPECT_EQ(t.tableProps().bgColor, QColor(Qt::white));
        // Each click flips its box: no wrapping goes off and the height becomes a percentage. The
        // cell keeps its colour and loses its picture, and the table loses its picture as well.
        QTest::mouseClick(t.CheckBoxNoWrap, Qt::LeftButton);
        QTest::mouseClick(t.CheckBoxCellHeightPercent, Qt::LeftButton);
        t.EditCellHeight->setValue(50);
        t.EditCellBackground->clear();
        t.EditBackground->clear();
        return int(QDialog::Accepted);
    });
    edit.tablePropsClick();
    // Confirms that the table dialog was the last one opened. Had it not come up, the checks
    // inside the script would simply not have run.
    EXPECT_TRUE(ui.dialogs().endsWith(s("fmHTMLFormTable")));
    html = edit.EditorHtmlSource();
    tables = openingTags(html, s("table"));
    EXPECT_FALSE(tables.value(0).contains(s("background="))) << tables.value(0).toStdString();
    EXPECT_TRUE(tables.value(0).contains(s("bgcolor=\"#ffffff\""))) << tables.value(0).toStdString();
    cells = openingTags(html, s("td"));
    ASSERT_EQ(cells.size(), 4);
    // Cells come in document order, so indexes 0 to 2 are the untouched cells and index 3 is cell
    // (1,1), where the caret was.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(cells[i].contains(s(" nowrap")) && cells[i].contains(s("height=\"40\""))) << cells[i].toStdString();
    EXPECT_FALSE(cells[3].contains(s("nowrap"))) << cells[3].toStdString();
    EXPECT_FALSE(cells[3].contains(s("background="))) << cells[3].toStdString();
    EXPECT_TRUE(cells[3].contains(s("height=\"50%\""))) << cells[3].toStdString();
    EXPECT_TRUE(cells[3].contains(s("bgcolor=\"#00ff00\""))) << cells[3].toStdString();
    EXPECT_FALSE(table->cellAt(1, 1).firstCursorPosition().blockFormat().nonBreakableLines());

    // A table inside a cell: each cell's attributes stand on its own tag.
    edit.Editor->setTextCursor(table->cellAt(0, 1).firstCursorPosition());
    ui.queueDialogScript([&tablePicture](QDialog& d) {
        auto& t = static_cast<TfmHTMLFormTable&>(d);
        t.EditRows->setValue(1);
        t.EditCols->setValue(2);
        // The percent box is not touched here and still stands checked from the previous use of
        // the dialog, so 7 comes out as 7%.
        t.EditCellHeight->setValue(7);
        t.EditCellBackground->clear();
        t.EditBackground->setText(tablePicture);
        return int(QDialog::Accepted);
    });
    edit.tableInsertTableClick();
    cells = openingTags(edit.EditorHtmlSource(), s("td"));
    QStringList heights;
    // Cuts out the value between height=" and the next quote, leaving one entry per cell in
    // document order.
    for (const QString& cell : cells)
        heights.append(cell.section(s("height=\""), 1).section(QLatin1Char('"'), 0, 0));
    // The inner table's two cells stand right after the cell (0,1) that contains them: 40 and 40
    // for the first row, 7% twice for the inner cells, then 40 and the 50% set earlier for the
    // second row.
    EXPECT_EQ(heights, QStringList({s("40"), s("40"), s("7%"), s("7%"), s("40"), s("50%")}));

    // A saved page read back keeps all of it, and shows the pictures again.
    const auto attributes = [&edit] {
        QStringList found;
        // Picks out just the attributes under test, so differences in other styling after a reload
        // don't matter.
        static const QRegularExpression kept(QStringLiteral("(background|bgcolor|height)=\"[^\"]*\"|nowrap"));
        // The pattern needs d, h or a as the second letter, so it takes table and td tags and
        // passes over tr and tbody.
        for (const QString& tag : openingTags(edit.EditorHtmlSource(), s("t[dha][a-z]*"))) {
            QStringList values;
            for (auto it = kept.globalMatch(tag); it.hasNext();)
                values.append(it.next().captured());
            found.append(values.join(QLatin1Char(' ')));
        }
        return found;
    };
    const QStringList saved = attributes();
    // Two tables with four and two cells make eight tags.
    EXPECT_EQ(saved.size(), 8);
    const QString page = dir.filePath(s("strona.html"));
    ASSERT_EQ(edit.SaveToFile(page), QString());
    edit.Editor->clear();
    ASSERT_TRUE(edit.LoadFromFile(page));
    EXPECT_EQ(attributes().join(s(" | ")).toStdString(), saved.join(s(" | ")).toStdString());
    // Clearing the editor destroyed the old table, so the pointer from before is no longer valid
    // and the table is looked up again. Block 0 is the paragraph in front of it; block 1 lies in
    // its first cell.
    table = QTextCursor(edit.Editor->document()->findBlockByNumber(1)).currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cellAt(0, 0).format().background().style(), Qt::TexturePattern);
    EXPECT_TRUE(table->cellAt(0, 0).firstCursorPosition().blockFormat().nonBreakableLines());
}

// QTextTable is a full grid, so a row can gain or lose a cell only through spans in the grid. The
// test therefore checks two views after each step: the number of cell tags per row in the HTML,
// and the cell texts by row.
TEST(HtmlEditTest, OneCellIsInsertedAndDeletedAtTheCaret)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope(ui);
    TfmHTMLEdit edit;
    QTextTable* table = edit.Editor->textCursor().insertTable(3, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            QTextCursor(table->cellAt(r, c).firstCursorPosition()).insertText(QStringLiteral("%1%2").arg(r).arg(c));
    }
    // Holds the table pointer by reference, so it goes on working when the pointer is set to
    // another table further down.
    auto texts = [&table] {
        QStringList rows;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList row;
            for (int c = 0; c < table->columns(); ++c) {
                // A cell spanning columns answers at each position it covers, and is taken just at
                // the column where it starts. A cell spanning rows has no such check and is listed
                // in every row it covers.
                if (table->cellAt(r, c).column() == c)
                    row.append(cellText(table, r, c));
            }
            rows.append(row.join(QLatin1Char('|')));
        }
        return rows;
    };

    // A new empty cell right of the caret's; the other rows keep their cells and texts.
    edit.Editor->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    edit.tableInsertCellClick();
    // The middle row now has four cells. The grid grew by one column, which the other two rows
    // take up without an extra tag.
    EXPECT_EQ(cellsPerRow(edit.EditorHtmlSource()), QList<int>({3, 4, 3}));
    EXPECT_EQ(texts(), QStringList({s("00|01|02"), s("10|11||12"), s("20|21|22")}));

    // The cell at the caret goes with its text: its left neighbour widens into its place...
    edit.Editor->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    edit.tableDeleteCellClick();
    EXPECT_EQ(cellsPerRow(edit.EditorHtmlSource()), QList<int>({3, 3, 3}));
    // Cell 11 is gone with its text and 10 covers its place. The empty string in the middle is the
    // cell inserted before.
    EXPECT_EQ(texts(), QStringList({s("00|01|02"), s("10||12"), s("20|21|22")}));
    // ...or, first in its row, its right neighbour, whose text stays as it was.
    edit.Editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    edit.tableDeleteCellClick();
    EXPECT_EQ(cellsPerRow(edit.EditorHtmlSource()), QList<int>({2, 3, 3}));
    EXPECT_EQ(texts(), QStringList({s("01|02"), s("10||12"), s("20|21|22")}));
    EXPECT_EQ(table->rows(), 3);

    // In a table of one row the column goes; a cell alone in its row takes the row.
    edit.Editor->clear();
    table = edit.Editor->textCursor().insertTable(1, 3);
    for (int c = 0; c < 3; ++c)
        QTextCursor(table->cellAt(0, c).firstCursorPosition()).insertText(QString(QLatin1Char('a' + c)));
    edit.Editor->setTextCursor(table->cellAt(0, 1).firstCursorPosition());
    edit.tableDeleteCellClick();
    EXPECT_EQ(texts(), QStringList({s("a|c")}));
    edit.tableInsertRowClick();
    // Makes the second row a single cell across both columns, so deleting that cell leaves nothing
    // in the row and the row itself must go.
    table->mergeCells(1, 0, 1, 2);
    edit.Editor->setTextCursor(table->cellAt(1, 0).firstCursorPosition());
    edit.tableDeleteCellClick();
    EXPECT_EQ(texts(), QStringList({s("a|c")}));

    // Beside a cell two rows high the new cell is two rows high as well.
    edit.tableInsertRowClick();
    table->mergeCells(0, 0, 2, 1);
    edit.Editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    edit.tableInsertCellClick();
    // The first row writes three tags: a, the new cell and c. The second writes one, since its
    // first two places are covered from above. That is why the new cell reports row 0 at (1,1),
    // and why a and the empty cell show up again in the second row of texts.
    EXPECT_EQ(cellsPerRow(edit.EditorHtmlSource()), QList<int>({3, 1}));
    EXPECT_EQ(table->cellAt(1, 1).row(), 0);
    EXPECT_EQ(texts(), QStringList({s("a||c"), s("a||")}));
}

// Covers two things on one document: editing a table from its caption, and the Ctrl shortcuts on a
// word typed after the table.
TEST(HtmlEditTest, PropertiesFromTheCaptionAndTheFormattingKeys)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope(ui);
    TfmHTMLEdit edit;
    edit.show();
    ui.queueDialogScript([](QDialog& d) {
        auto& t = static_cast<TfmHTMLFormTable&>(d);
        t.EditRows->setValue(2);
        t.EditCols->setValue(2);
        t.EditCaption->setText(s("Składki"));
        // Height 0 writes no height on the cells, so a height found later could only come from the
        // second use of the dialog.
        t.EditCellHeight->setValue(0);
        return int(QDialog::Accepted);
    });
    edit.tableInsertTableClick();
    QTextTable* table = edit.Editor->textCursor().currentTable();
    ASSERT_NE(table, nullptr);

    // With the caret on the caption the dialog shows the table; the cells stay as they were.
    QTextCursor caption(edit.Editor->document()->findBlockByNumber(1));
    ASSERT_EQ(caption.block().text(), s("Składki"));
    caption.movePosition(QTextCursor::EndOfBlock);
    edit.Editor->setTextCursor(caption);
    // Proves that the dialog opened. Without the flag a command that does nothing on a caption
    // would skip the script and its checks unnoticed.
    bool shown = false;
    ui.queueDialogScript([&shown](QDialog& d) {
        auto& t = static_cast<TfmHTMLFormTable&>(d);
        shown = true;
        EXPECT_EQ(t.ButtonOK->text(), s("Zmień"));
        EXPECT_EQ(t.EditCaption->text(), s("Składki"));
        EXPECT_EQ(t.EditRows->value(), 2);
        t.EditRows->setValue(3);
        t.EditCaption->setText(s("Opłaty"));
        // The caret is on the caption and in no cell, so this height has no cell to go to. The
        // check after the dialog makes sure 99 reaches none of them, while the row count and the
        // caption do change.
        t.EditCellHeight->setValue(99);
        return int(QDialog::Accepted);
    });
    edit.tablePropsClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(edit.Editor->document()->findBlockByNumber(1).text(), s("Opłaty"));
    EXPECT_FALSE(edit.EditorHtmlSource().contains(s("height=\"99\"")));

    // Ctrl+B, Ctrl+I and Ctrl+U on a selection; Ctrl+K asks for a link.
    edit.Editor->setFocus();
    // The end of the document is the paragraph after the table, so the word typed there stands
    // alone in its block.
    QTextCursor end = edit.Editor->textCursor();
    end.movePosition(QTextCursor::End);
    edit.Editor->setTextCursor(end);
    QTest::keyClicks(edit.Editor, s("slowo"));
    QTextCursor word = edit.Editor->textCursor();
    // Selects back to the start of the block, which is exactly the typed word; the three shortcuts
    // then format an existing selection.
    word.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    edit.Editor->setTextCursor(word);
    QTest::keyClick(edit.Editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(edit.Editor, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(edit.Editor, Qt::Key_U, Qt::ControlModifier);
    const QTextCharFormat format = edit.Editor->textCursor().charFormat();
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(format.fontItalic());
    EXPECT_TRUE(format.fontUnderline());
    ui.queueDialogScript([](QDialog& d) {
        EXPECT_EQ(d.objectName(), s("HyperlinkDialog"));
        d.findChild<QLineEdit*>(s("edUrl"))->setText(s("https://example.pl/składki"));
        return int(QDialog::Accepted);
    });
    QTest::keyClick(edit.Editor, Qt::Key_K, Qt::ControlModifier);
    // The address keeps its Polish letters as typed, without percent-encoding, and the linked word
    // must still be in the text.
    EXPECT_TRUE(edit.EditorHtmlSource().contains(s("href=\"https://example.pl/składki\"")));
    EXPECT_TRUE(edit.EditorPlainText().contains(s("slowo")));
    // Bold again takes it off.
    QTest::keyClick(edit.Editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_NE(edit.Editor->textCursor().charFormat().fontWeight(), QFont::Bold);
}
