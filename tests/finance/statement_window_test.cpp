// The import report window and the statement window's import, offscreen.
#include "app/Application.h"
#include "app/Session.h"
#include "finance/TfmWplBank.h"
#include "finance/TfmWplBankReport.h"
#include "platform/DbError.h"
#include "platform/ScriptedUiService.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"
#include "tests/finance/FinanceFixture.h"
#include "tests/support/FileSizeLimit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>

using namespace finance;

namespace {

// The parentheses matter: u8("...") calls this function, whereas u8"..." without them is a UTF-8
// literal of the language.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Drives one report through three imports: without errors, with errors that need confirming, and
// with a list too long for the file limit. The same dialog object is reused, so results and
// messages of an earlier round have to be reset before the next one is judged.
TEST(ImportReport, ErrorsMustBeConfirmedAndCanBeCopiedAndSaved)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    TfmWplBankReport report;

    // The total shown is the sum of the first two figures: 2 + 0 gives "2" here, 1 + 3 gives "4"
    // in the next round. The last argument goes to laTime.
    report.SetImportResult(2, 0, {}, 3);
    EXPECT_EQ(report.laCounterAll->text(), QStringLiteral("2"));
    EXPECT_EQ(report.laTime->text(), QStringLiteral("3"));
    EXPECT_FALSE(report.meErr->isEnabled());
    EXPECT_FALSE(report.bbSave->isEnabled());
    report.setResult(QDialog::Rejected);
    report.bbOk->click();
    EXPECT_EQ(report.result(), QDialog::Accepted);

    const QStringList errors{QStringLiteral("02,x,1"), u8("Zażółć gęślą jaźń")};
    report.SetImportResult(1, 3, errors, 0); // more errors than entries: some records are only counted
    EXPECT_EQ(report.laCounterAll->text(), QStringLiteral("4"));
    EXPECT_EQ(report.laCounterErr->text(), QStringLiteral("3"));
    EXPECT_TRUE(report.meErr->isEnabled());
    EXPECT_FALSE(report.cbErr->isChecked());
    // The first round left Accepted behind; without this reset a refused click would still read as
    // Accepted.
    report.setResult(QDialog::Rejected);
    report.bbOk->click();
    EXPECT_EQ(report.result(), QDialog::Rejected);
    EXPECT_EQ(ui.lastMessage(), u8("Nie potwierdzono zapoznania się z treścią niepoprawnie wczytanych rekordów!"));
    report.cbErr->setChecked(true);
    report.bbOk->click();
    EXPECT_EQ(report.result(), QDialog::Accepted);

    report.bbClipAll->click();
    // The clipboard gets plain line feeds between the entries and none after the last, unlike the
    // saved file, where each entry ends in CR LF.
    EXPECT_EQ(QApplication::clipboard()->text(), errors.join(u'\n'));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bledy.txt"));
    // The script plays the clerk in the save dialog: it picks the path, and the value it returns
    // is the dialog's result. It has to be queued before the click, because the dialog runs inside
    // the button's handler.
    ui.queueDialogScript([&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(path);
        return int(QDialog::Accepted);
    });
    report.bbSave->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Zapis pliku zakończony!"));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The bytes are compared, not decoded text, so the Windows-1250 encoding and the line ends are
    // both checked. The Polish letters in the second entry would differ if the file were written
    // as UTF-8.
    EXPECT_EQ(saved.readAll(), platform::textcodec::toWindows1250(u8("02,x,1\r\nZażółć gęślą jaźń\r\n")));
    saved.close();

    // On a full disk the clerk is told why, never "Zapis pliku zakończony!", and the saved list stays.
    report.SetImportResult(0, 300, QStringList(300, QStringLiteral("02,nieznany rachunek,12345678901234567890")), 0);
    // Drops the message of the successful save, so that the list compared below holds what this
    // failed save said and nothing older.
    ui.clearRecords();
    ui.queueDialogScript([&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(path);
        return int(QDialog::Accepted);
    });
    {
        // An entry takes 41 bytes and its line end 2, so 300 entries need 12900 bytes, well over
        // the 4096 allowed. The limit is held in a block of its own so that it is lifted before
        // the checks that follow.
        testsupport::FileSizeLimit full(4096);
        report.bbSave->click();
    }
    // Comparing the whole list shows that this was the sole message. The reason is the system's
    // text for EFBIG, the error a write past a process's file size limit gives.
    EXPECT_EQ(ui.messageTexts(), QStringList{platform::fileNotSavedText(path, QString::fromLocal8Bit(std::strerror(EFBIG)))});
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), platform::textcodec::toWindows1250(u8("02,x,1\r\nZażółć gęślą jaźń\r\n")));
    // Hidden files are listed too, so a half-written temporary file left beside the saved list
    // would fail this.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("bledy.txt")});
}

// Follows a regional import: the report comes first and the member check after it. The check is
// observed through the database, by whether a line has been given member 1's number.
TEST(StatementWindow, ImportShowsTheReportThenRunsTheCheck)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    fintest::OfficeDb db(Office::Regional);
    app::SessionState session;
    session.system.SHORTNRPREFIX = QStringLiteral("FYH");
    // These 18 digits recur in the account given to member 1 below, after its first two: 76 +
    // 123456780000000000 + 001234.
    session.system.BANK_ACC = QStringLiteral("123456780000000000");
    RegisterStatementWindow(*db.local, nullptr, session);
    // The check matches the first line to member 1 by his account.
    db.exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = '76123456780000000000001234' WHERE WRK_ID = 1"));
    // Counts afresh at each call, so the same question can be asked while the report is open and
    // again after the import returns.
    const auto checked = [&db] {
        return db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK WHERE NR_IDENT = 'MAP/0001'")).toInt();
    };

    // Not deleted by the test: closing the window schedules its deletion, so the pointer must not
    // be used after close().
    auto* window = new TfmWplBank(*db.local, nullptr, session);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Wczytywanie wpłat"));
    QString shown;
    // ImportFile does not return until the report is closed, so whatever is to happen in the
    // report is queued beforehand. Any other dialog is rejected, which leaves shown empty and
    // fails the comparison with "2/3".
    ui.queueDialogScript([&](QDialog& d) {
        auto* report = qobject_cast<TfmWplBankReport*>(&d);
        if (!report)
            return int(QDialog::Rejected);
        shown = report->laCounterOk->text() + u'/' + report->laCounterAll->text();
        EXPECT_EQ(checked(), 0); // the regional check follows the report
        report->bbOk->click();
        return report->result();
    });
    window->ImportFile(testsupport::fixturePath(QStringLiteral("statements/fyh.txt")));
    EXPECT_EQ(shown, QStringLiteral("2/3"));
    EXPECT_EQ(checked(), 1);
    // Three records were counted but two were read correctly, and those two are the lines listed.
    EXPECT_EQ(window->dbgBank->model()->rowCount(), 2);

    // Cancelling the file dialog still runs the check; a missing file does not.
    db.exec(QStringLiteral("UPDATE WPL_BANK SET NR_IDENT = NULL"));
    window->ImportFile(QStringLiteral("/nonexistent/wyciag.txt"));
    EXPECT_EQ(checked(), 0);
    // No script is queued for the file dialog, so it counts as cancelled. The numbers were cleared
    // above, so the 1 that follows comes from this run of the check.
    window->bbLoadClick();
    EXPECT_EQ(checked(), 1);
    window->close();
}

// Follows a national import, where the order is reversed: the check has already run when the
// report opens. The lines land in the central database, while the window still gets a regional
// database as its first argument.
TEST(StatementWindow, NationalImportChecksBeforeTheReportAndKeepsItsFigures)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    fintest::OfficeDb db(Office::National);
    fintest::OfficeDb local(Office::Regional);
    app::SessionState session;
    session.settings.AppType = QStringLiteral("BK");
    session.settings.BankAcc = QStringLiteral("123456780000000000");
    RegisterStatementWindow(*local.local, db.central.get(), session);
    db.exec(QStringLiteral("update workers set konto_kr = '03123456780000000000012345' where wrk_id = 1"));
    // Stricter than the regional count: the line must carry the member's number and be approved
    // (zatw = 1) as well.
    const auto checked = [&db] {
        return db.value(QStringLiteral("select count(*) from wpl_bank where nr_ident = 'MAP/0001' and zatw = 1")).toInt();
    };

    auto* window = new TfmWplBank(*local.local, db.central.get(), session);
    EXPECT_TRUE(window->national());
    // Starts at -1, a value no count can give, so a report that never opened is not mistaken for a
    // check that matched nothing.
    int checksBeforeReport = -1;
    ui.queueDialogScript([&](QDialog& d) {
        auto* report = qobject_cast<TfmWplBankReport*>(&d);
        if (!report)
            return int(QDialog::Rejected);
        checksBeforeReport = checked();
        // With errors in the import, OK is refused until this box is ticked.
        report->cbErr->setChecked(true);
        report->bbOk->click();
        return report->result();
    });
    window->ImportFile(testsupport::fixturePath(QStringLiteral("statements/krajowy.csv")));
    EXPECT_EQ(checksBeforeReport, 1);
    // The import counted four records although two lines are stored; the figure has to survive the
    // check and the closing of the report.
    EXPECT_EQ(LastImportRecordCount, 4);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK")).toInt(), 2);
    // The member of the line current at closing is kept for the next opening.
    LastStatementMember = QStringLiteral("x");
    window->close();
    // The "x" set just before closing shows that closing itself wrote this number.
    EXPECT_EQ(LastStatementMember, QStringLiteral("MAP/0001"));
}

// The lines window over both offices' lines: member 1 pays into account "11", nobody into "99".
class StatementLinesWindow : public ::testing::TestWithParam<Office> {
protected:
    void SetUp() override
    {
        // A question without a queued answer is answered No, so a test that means to delete has to
        // queue a Yes.
        ui.setDefaultAnswer(false);
        db = std::make_unique<fintest::OfficeDb>(GetParam());
        // The window needs a regional database even in the national office, so a second one is
        // made beside the central one.
        if (db->national()) {
            localDb = std::make_unique<fintest::OfficeDb>(Office::Regional);
            session.settings.AppType = QStringLiteral("BK");
            db->exec(QStringLiteral("update workers set konto_kr = '11' where wrk_id = 1"));
        } else {
            db->exec(QStringLiteral("UPDATE WORKERS SET KONTO_OK = '11' WHERE WRK_ID = 1"));
        }
        // id, date, account, amount, approved, allocated (and, regionally, the buffer)
        const char* rows[] = {"1, '2024-03-01', '11', 150, 0, 0", "2, '2024-03-02', '11', 300, 1, 0",
                              "3, '2024-03-03', '99', 20, 1, 1", "4, '2024-03-04', '99', 40, 0, 0",
                              "5, '2024-03-05', '11', 75, 0, 0"};
        for (const char* row : rows)
            db->exec(QStringLiteral("INSERT INTO WPL_BANK (ID, DATA, KONTO, KWOTA, ZATW, PRZYDZ) VALUES (%1)")
                         .arg(QString::fromLatin1(row)));
        if (!db->national()) {
            db->exec(QStringLiteral("UPDATE WPL_BANK SET ID_BUFOR = 0"));
            db->exec(QStringLiteral("UPDATE WPL_BANK SET ID_BUFOR = 7 WHERE ID = 5"));
        }
        // Gives each line one key, k1 to k5, so the number of keys left tells whether a deletion
        // took the key along with the line.
        for (int id = 1; id <= 5; ++id)
            db->exec(QStringLiteral("INSERT INTO WPL_BANK_KLUCZE (KLUCZ, ID_WPL_BANK) VALUES ('k%1', %1)").arg(id));
        window = new TfmWplBank(local(), db->central.get(), session);
        window->show();
    }
    void TearDown() override
    {
        // A QPointer becomes null when its window is destroyed, so a window that is already gone
        // is not closed again.
        if (window)
            window->close();
        // The commands are static and shared by all windows; left in place, they would enable
        // buttons in the tests that run later.
        TfmWplBank::commands() = {};
    }
    // The regional database the window was opened with, in either office. It is not always where
    // the lines are: nationally those are in db's central database.
    data::TdmFib& local() { return db->national() ? *localDb->local : *db->local; }
    int listed() { return window->dbgBank->model()->rowCount(); }
    // Asks the database and not the grid, so it also sees lines the current filter hides.
    int count(const QString& where)
    {
        return db->value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK WHERE ") + where).toInt();
    }
    int keys() { return db->value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK_KLUCZE")).toInt(); }
    // A failed ASSERT leaves just this helper; the calling test goes on from whatever line is
    // current.
    void goTo(qint64 id) { ASSERT_TRUE(window->linesDataset()->locate(QStringLiteral("ID"), {id})); }

    platform::ScriptedUiService ui;
    // Declared after ui, so it is destroyed first and the service is still alive when the guard
    // lets go of it.
    platform::ScopedUiService guard{ui};
    app::SessionState session;
    std::unique_ptr<fintest::OfficeDb> db;
    std::unique_ptr<fintest::OfficeDb> localDb;
    QPointer<TfmWplBank> window;
};

TEST_P(StatementLinesWindow, FiltersCountsAndKeepsTheCurrentLine)
{
    const bool national = db->national();
    // The national office lists everything until a selection changes; a regional one the basic buffer.
    EXPECT_EQ(listed(), national ? 5 : 4);
    goTo(2);
    window->cbZatw->setCurrentText(QStringLiteral("Tak"));
    EXPECT_EQ(listed(), 2);
    EXPECT_EQ(window->CurrentLineId(), 2);
    const platform::SqlStatement condition = window->ListedLinesCondition();
    // The regional condition binds one value, the basic buffer 0; the national one has no buffer
    // and binds nothing. The approval choice adds no bind in either office.
    EXPECT_EQ(condition.binds, national ? QVariantList{} : QVariantList{0});
    window->bbCount->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Liczba rekordów: 2"));
    window->cbPrzydz->setCurrentText(QStringLiteral("Nie"));
    EXPECT_EQ(listed(), 1);
    window->cbZatw->setCurrentText(QStringLiteral("---"));
    window->cbPrzydz->setCurrentText(QStringLiteral("---"));
    EXPECT_EQ(window->CurrentLineId(), 2);
    // A line whose approval is empty is not listed while the filter is on.
    db->exec(QStringLiteral("UPDATE WPL_BANK SET ZATW = NULL WHERE ID = 4"));
    window->RefreshAll();
    EXPECT_EQ(listed(), national ? 4 : 3);
    if (!national) {
        window->cbWplAll->click();
        EXPECT_EQ(listed(), 4);
        EXPECT_FALSE(window->cbBufor->isEnabled());
    }
}

TEST_P(StatementLinesWindow, TitlesOrderTheListInTheDatabase)
{
    auto* header = window->dbgBank->horizontalHeader();
    // Moves the window to the first line of the new order and returns its ID, so the current line
    // changes with each call.
    const auto firstId = [this] {
        window->linesDataset()->first();
        return window->CurrentLineId();
    };
    header->sectionClicked(3); // "Kwota"
    EXPECT_EQ(firstId(), db->national() ? 3 : 3);
    EXPECT_TRUE(window->ListedLinesOrder().startsWith(QStringLiteral("WPL_BANK.KWOTA")));
    header->sectionClicked(6); // "Tytułem" orders by the kind
    EXPECT_TRUE(window->ListedLinesOrder().startsWith(QStringLiteral("WPL_BANK.RODZAJ")));
    header->sectionClicked(10); // "Stan"
    EXPECT_TRUE(window->ListedLinesOrder().contains(QStringLiteral("STAN")));
    // An order the database could not run would leave no lines, so the count checks the composed
    // statement as a whole.
    EXPECT_GT(listed(), 0);
    header->sectionClicked(2); // "Nr członka"
    EXPECT_GT(listed(), 0);
}

TEST_P(StatementLinesWindow, MemberPanelFollowsTheLineByAccount)
{
    goTo(1);
    // Rereads of the panel are put off, so they are forced here before the texts are read. The
    // lines go first, since the member is found from the current line's account and the payments
    // and balance follow the member.
    window->linesDataset()->flushPendingReread();
    for (platform::Dataset* ds : {window->local().findDataset(QStringLiteral("IBTBankWrkW")),
                                  window->local().findDataset(QStringLiteral("IBTBankSaldo"))})
        if (ds)
            ds->flushPendingReread();
    if (db->national())
        for (const char* name : {"OraBankWrkW", "OraBankWpl", "OraBankSaldo", "OraBankSaldoNarv"})
            db->central->find(QString::fromLatin1(name))->flushPendingReread();
    else
        for (const char* name : {"IBTBankWpl", "IBTBankSaldo", "IBTBankSaldoNarv"})
            window->local().findDataset(QString::fromLatin1(name))->flushPendingReread();
    EXPECT_EQ(window->dbNazwisko->text(), QStringLiteral("Kowalski"));
    EXPECT_EQ(window->dbImiona->text(), QStringLiteral("Jan"));
    EXPECT_FALSE(window->dbStan->text().isEmpty());
    // The status must appear as a word, not as the bare code 1.
    EXPECT_NE(window->dbStan->text(), QStringLiteral("1"));
    EXPECT_GT(window->dbgWplaty->model()->rowCount(), 0);
    EXPECT_TRUE(window->dbtSaldoNarv->text().startsWith(QStringLiteral("100")));
    goTo(4);
    for (platform::Dataset* ds : {window->linesDataset()})
        ds->flushPendingReread();
    if (db->national())
        db->central->find(QStringLiteral("OraBankWrkW"))->flushPendingReread();
    else
        window->local().findDataset(QStringLiteral("IBTBankWrkW"))->flushPendingReread();
    EXPECT_EQ(window->dbNazwisko->text(), QString());

    window->SpeedButton1->click();
    EXPECT_EQ(QApplication::clipboard()->text(), window->dbNrIdent->text());
}

// Walks single approval, double click and approval of the whole list over the same lines, so each
// step starts from the state the previous one left. The counts near the end depend on that
// history.
TEST_P(StatementLinesWindow, ApprovesOneOrAllButNeverAnAllocatedLine)
{
    goTo(1);
    window->bbEdit->click();
    EXPECT_EQ(count(QStringLiteral("ID = 1 AND ZATW = 1")), 1);
    EXPECT_EQ(window->linesDataset()->integer(QStringLiteral("ZATW")), 1);
    window->bbEdit->click();
    EXPECT_EQ(count(QStringLiteral("ID = 1 AND ZATW = 0")), 1);
    // Another desk approved the line after this one showed it unapproved: its approval stands and
    // this desk is told.
    const qsizetype told = ui.messageTexts().size();
    db->exec(QStringLiteral("UPDATE WPL_BANK SET ZATW = 1 WHERE ID = 1"));
    window->bbEdit->click();
    EXPECT_EQ(count(QStringLiteral("ID = 1 AND ZATW = 1")), 1);
    EXPECT_EQ(window->linesDataset()->integer(QStringLiteral("ZATW")), 1);
    EXPECT_EQ(ui.messageTexts().size(), told + 1);
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(platform::dbtext::conflict));
    // The refused click reread the line, which now shows as approved, so this click takes the
    // approval away without a conflict.
    window->bbEdit->click();
    EXPECT_EQ(count(QStringLiteral("ID = 1 AND ZATW = 0")), 1);
    // An allocated line keeps its approval; an empty one becomes approved.
    db->exec(QStringLiteral("UPDATE WPL_BANK SET ZATW = 0 WHERE ID = 3"));
    goTo(3);
    window->bbEdit->click();
    EXPECT_EQ(count(QStringLiteral("ID = 3 AND ZATW = 0")), 1);
    db->exec(QStringLiteral("UPDATE WPL_BANK SET ZATW = NULL WHERE ID = 4"));
    goTo(4);
    // An empty approval counts as not approved: the click turns NULL into 1.
    window->bbEdit->click();
    EXPECT_EQ(count(QStringLiteral("ID = 4 AND ZATW = 1")), 1);
    // A double click approves too, in a regional office only, and never an allocated line.
    goTo(1);
    window->dbgBankDblClick();
    EXPECT_EQ(count(QStringLiteral("ID = 1 AND ZATW = 1")), db->national() ? 0 : 1);
    goTo(3);
    window->dbgBankDblClick();
    EXPECT_EQ(count(QStringLiteral("ID = 3 AND ZATW = 0")), 1);

    if (db->national()) {
        // Nationally every line with a member number.
        db->exec(QStringLiteral("UPDATE WPL_BANK SET NR_IDENT = 'MAP/0001' WHERE ID IN (1, 5)"));
        window->bbEditAll->click();
        EXPECT_EQ(count(QStringLiteral("ZATW = 1")), 4);
    } else {
        // Regionally the listed lines, allocated and unmatched ones too, not those of another buffer.
        window->bbEditAll->click();
        EXPECT_EQ(count(QStringLiteral("ZATW = 1")), 4);
        EXPECT_EQ(count(QStringLiteral("ID = 5 AND ZATW = 0")), 1);
    }
}

// Deletes by button, by the Delete key and by the group commands, and compares the lines left with
// the keys left. A key that stays keeps its bank record from being read again; a key that goes
// lets it in once more.
TEST_P(StatementLinesWindow, DeletesTakeTheKeysOfUnbookedLines)
{
    goTo(4);
    ui.queueAnswer(false);
    window->bbDel->click();
    EXPECT_EQ(count(QStringLiteral("ID = 4")), 1);
    EXPECT_EQ(ui.questionTexts().last(), QStringLiteral("Usunąć bieżący rekord?"));
    ui.queueAnswer(true);
    QTest::keyClick(window->dbgBank, Qt::Key_Delete);
    EXPECT_EQ(count(QStringLiteral("ID = 4")), 0);
    EXPECT_EQ(keys(), 4);
    EXPECT_NE(window->CurrentLineId(), 4);

    // The allocated line goes, its key stays: the booked record is not read again.
    ui.queueAnswer(true);
    window->bbDelPrzydz->click();
    EXPECT_EQ(count(QStringLiteral("ID = 3")), 0);
    EXPECT_EQ(keys(), 4);
    if (db->national()) {
        ui.queueAnswer(true);
        window->bbDelUnknown->click();
        EXPECT_EQ(ui.questionTexts().last(), QStringLiteral("Usunąć wszystkie NIEROZPOZNANE wpłaty z bufora wpłat?"));
        EXPECT_EQ(count(QStringLiteral("1 = 1")), 0);
        EXPECT_EQ(keys(), 1);
    } else {
        EXPECT_FALSE(window->bbDelUnknown->isEnabled());
        EXPECT_FALSE(window->bbDelAll->isEnabled());
        window->bbDelAllClick();
        EXPECT_EQ(count(QStringLiteral("1 = 1")), 3);
    }
}

// The window's buttons depend on commands set from outside and on the buffer shown. The test
// supplies the commands step by step and refilters after each step.
TEST_P(StatementLinesWindow, ForeignCommandsAreOfferedOnceSuppliedAndBuffersGateTheBasicOnes)
{
    EXPECT_FALSE(window->bbAdd->isEnabled());
    EXPECT_FALSE(window->bbPrint->isEnabled());
    EXPECT_FALSE(window->bbWplAdd->isEnabled());
    int allocations = 0;
    TfmWplBank::commands().allocate = [&allocations](TfmWplBank&) { ++allocations; };
    TfmWplBank::commands().editPayment = [](TfmWplBank&) {};
    TfmWplBank::commands().paymentMayChange = [](TfmWplBank&) { return false; };
    // Setting a command does not touch the buttons; applying the filter works out their state
    // again.
    window->ApplyStatementFilter();
    EXPECT_TRUE(window->bbAdd->isEnabled());
    // Having the edit command is not enough: paymentMayChange still answers false for this
    // payment.
    EXPECT_FALSE(window->bbWplEdit->isEnabled());
    window->bbAdd->click();
    EXPECT_EQ(allocations, 1);
    // A payment that may change is edited in a regional office only; the national one cancels it.
    TfmWplBank::commands().cancelPayment = [](TfmWplBank&) {};
    TfmWplBank::commands().paymentMayChange = [](TfmWplBank&) { return true; };
    window->ApplyStatementFilter();
    EXPECT_EQ(window->bbWplEdit->isEnabled(), !db->national());
    EXPECT_TRUE(window->bbWplDel->isEnabled());
    // Both prints once supplied; the certificates print works on the regional office's datasets.
    TfmWplBank::commands().printPayments = [](TfmWplBank&) {};
    TfmWplBank::commands().printCertificates = [](TfmWplBank&) {};
    window->ApplyStatementFilter();
    EXPECT_TRUE(window->bbPrint->isEnabled());
    EXPECT_EQ(window->bbPrintZasw->isEnabled(), !db->national());
    if (db->national())
        return;
    // Another buffer's list: no allocating or deleting there; all buffers leave the buttons alone.
    window->cbBufor->addItem(QStringLiteral("składki"), 7);
    window->cbBufor->setCurrentIndex(1);
    EXPECT_EQ(listed(), 1);
    EXPECT_FALSE(window->bbAdd->isEnabled());
    EXPECT_FALSE(window->bbDel->isEnabled());
    EXPECT_FALSE(window->bbDelPrzydz->isEnabled());
    window->cbWplAll->click();
    EXPECT_EQ(listed(), 5);
    EXPECT_FALSE(window->bbAdd->isEnabled());
}

TEST_P(StatementLinesWindow, CheckRunsOverTheListedLines)
{
    session.FeeRelv = 300;
    session.FeeRelvDefined = true;
    session.FeeEntry = 150;
    session.FeeEntryDefined = true;
    session.system.BANK_DAYS = 60;
    window->bbCheck->click();
    EXPECT_EQ(count(QStringLiteral("NR_IDENT = 'MAP/0001'")), db->national() ? 3 : 2);
    EXPECT_EQ(count(QStringLiteral("NR_IDENT IS NULL")), db->national() ? 2 : 3);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();
}

// A fee this year's table lacks matches no amount: the regional check reads a line by the fees it
// has and says once why; the national check reads no fee.
TEST_P(StatementLinesWindow, AFeeTheYearLacksMatchesNoAmountAndTheCheckSaysSoOnce)
{
    if (!db->national())
        db->exec(QStringLiteral("UPDATE WORKERS SET DATAWAZNOSCI = '2023-12-31', DATAWAZNOSCI_UBEZP = '2025-12-31' WHERE WRK_ID = 1"));
    session.FeesYear = 2024;
    session.system.BANK_DAYS = 90;
    // Packs the period, UBEZP and ZATW into one text, such as "2024-01-01|2024-06-30|1|1". Empty
    // dates become empty text and an empty UBEZP becomes -1. ZATW is taken as it is, and since
    // joining with NULL gives NULL in SQL, an empty one would blank the whole text.
    const auto line = [this](int id) {
        return db->value(QStringLiteral("SELECT COALESCE(CAST(CAST(OKRES_OD AS DATE) AS VARCHAR(10)), '') || '|' || "
                                        "COALESCE(CAST(CAST(OKRES_DO AS DATE) AS VARCHAR(10)), '') || '|' || "
                                        "COALESCE(UBEZP, -1) || '|' || ZATW FROM WPL_BANK WHERE ID = %1")
                             .arg(id))
            .toString();
    };
    const QStringList told{app::MissingFeesMessage(2024)};

    // No regional fee: 150 is the entry fee alone (one day), 300 pays nothing the check knows.
    session.FeeEntry = 150;
    session.FeeEntryDefined = true;
    window->bbCheck->click();
    if (db->national()) {
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();
        return;
    }
    EXPECT_EQ(ui.messageTexts(), told);
    // Validity ends on 2023-12-31, so the single day the entry fee gives is the day after it.
    EXPECT_EQ(line(1), QStringLiteral("2024-01-01|2024-01-01|1|1"));
    EXPECT_EQ(line(2), QStringLiteral("2023-12-31|2023-12-31|0|0"));

    // No entry fee: 300 is the year from the day after the validity end, 150 half of it.
    session.FeeRelv = 300;
    session.FeeRelvDefined = true;
    // FeeEntry still holds 150; the flag alone makes the check treat that fee as missing.
    session.FeeEntryDefined = false;
    ui.clearRecords();
    window->bbCheck->click();
    EXPECT_EQ(ui.messageTexts(), told);
    EXPECT_EQ(line(1), QStringLiteral("2024-01-01|2024-06-30|1|1"));
    EXPECT_EQ(line(2), QStringLiteral("2024-01-01|2024-12-31|1|1"));
}

// Runs every test of the suite twice, once per office; officeName puts the office in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Offices, StatementLinesWindow, ::testing::Values(Office::Regional, Office::National),
                         fintest::officeName);

// Gives the precedence from weakest to strongest: unapproved, allocated, selected. With approval 0
// and allocation 1 the allocated colour wins, and selecting that same line turns it navy. Empty
// values give no background, so an empty approval is not coloured as unapproved.
TEST(StatementWindowColours, AllocatedOverUnapprovedSelectionOverBoth)
{
    const app::WinColour struckOff = 0x8080FF;
    const QVariant none;
    struct Case {
        QVariant zatw, przydz;
        bool selected;
        std::optional<app::WinColour> background;
    } cases[] = {
        {0, 0, false, struckOff},     {1, 0, false, std::nullopt},        {0, 1, false, AllocatedLineColour},
        {1, 1, false, AllocatedLineColour}, {none, none, false, std::nullopt}, {0, 1, true, reg::ColourNavy},
    };
    for (const Case& c : cases) {
        const reg::RowColours colours = StatementLineColours(c.zatw, c.przydz, c.selected, struckOff);
        EXPECT_EQ(colours.background, c.background);
        // The text colour is set just for a selected line; the other rows keep the default text.
        EXPECT_EQ(colours.text.has_value(), c.selected);
    }
}

TEST(StatementWindowFind, LocatesByPrefixAndGoesOnAfterTheCurrentLine)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    fintest::OfficeDb db(Office::Regional);
    for (const char* row : {"1, 'MAP/0002'", "2, 'MAP/0001'", "3, 'MAP/0012'", "4, 'MAP/0001'"})
        db.exec(QStringLiteral("INSERT INTO WPL_BANK (ID, NR_IDENT, ZATW, PRZYDZ, ID_BUFOR) VALUES (%1, 0, 0, 0)")
                    .arg(QString::fromLatin1(row)));
    app::SessionState session;
    RegisterStatementWindow(*db.local, nullptr, session);
    // The window opens at the first line of the member whose line was current at the last closing.
    LastStatementMember = QStringLiteral("map/0001");
    auto* window = new TfmWplBank(*db.local, nullptr, session);
    window->show();
    EXPECT_EQ(window->CurrentLineId(), 2);
    // The Ctrl key in the grid opens the search.
    QTest::keyClick(window->dbgBank, Qt::Key_Control);
    EXPECT_TRUE(ui.dialogs().contains(QStringLiteral("fmWplBankFind")));
    // A second search dialog, driven directly on the window's own dataset, so its moves show in
    // CurrentLineId().
    TfmWplBankFind find;
    find.SetLines(window->linesDataset());
    find.bbSearch->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Nie podano numeru członkowskiego!"));
    find.NrIdent->setText(QStringLiteral("map/000"));
    find.bbSearch->click();

    EXPECT_EQ(window->CurrentLineId(), 1);
    find.NrIdent->setText(QStringLiteral("MAP/0001"));
    find.bbSearch->click();
    EXPECT_EQ(window->CurrentLineId(), 2);
    find.bbSearch->click();
    EXPECT_EQ(window->CurrentLineId(), 4);
    find.NrIdent->setText(QStringLiteral("XYZ"));
    find.bbSearch->click();
    // A search without a match leaves the current line where it was.
    EXPECT_EQ(window->CurrentLineId(), 4);
    window->close();

    // The next opening starts at the first line of the member current at closing.
    EXPECT_EQ(LastStatementMember, QStringLiteral("MAP/0001"));
    window = new TfmWplBank(*db.local, nullptr, session);
    window->show();
    EXPECT_EQ(window->CurrentLineId(), 2);
    window->close();
}

// Closes the window while rows are still unread, then checks that its dataset, which belongs to
// the database and outlives it, has nothing more to fetch.
TEST(StatementWindow, ClosesWithALongListPartlyRead)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    fintest::OfficeDb db(Office::Regional);
    db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 200) DO BEGIN "
                           "INSERT INTO WPL_BANK (ID, ZATW, PRZYDZ, ID_BUFOR) VALUES (:I, 0, 0, 0); I = I + 1; END END"));
    app::SessionState session;
    // Earlier tests may have left a number here; cleared, it gives the window no member to look
    // for when it opens.
    LastStatementMember.clear();
    QPointer<TfmWplBank> window = new TfmWplBank(*db.local, nullptr, session);
    window->show();
    // The grid reads in portions; if it held all 200 lines by now, the close below would not test
    // a partly read list.
    EXPECT_LT(window->dbgBank->model()->rowCount(), 200);
    window->close();
    // Nothing is left to read under the select the window had composed.
    platform::Dataset* lines = db.local->findDataset(QStringLiteral("IBTWplBank"));
    EXPECT_EQ(lines->fetchMore(), 0);
    // No event loop runs in the test, so the deletion that close() scheduled is carried out here;
    // only then can the QPointer be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(TfmWplBank::current(), nullptr);
}

} // namespace
