// The import report window and the statement window's import, offscreen.
#include "app/Application.h"
#include "app/Session.h"
#include "finance/TfmWplBank.h"
#include "finance/TfmWplBankReport.h"
#include "platform/ScriptedUiService.h"
#include "platform/TextCodec.h"
#include "tests/finance/FinanceFixture.h"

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
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace finance;

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(ImportReport, ErrorsMustBeConfirmedAndCanBeCopiedAndSaved)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    TfmWplBankReport report;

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
    report.setResult(QDialog::Rejected);
    report.bbOk->click();
    EXPECT_EQ(report.result(), QDialog::Rejected);
    EXPECT_EQ(ui.lastMessage(), u8("Nie potwierdzono zapoznania się z treścią niepoprawnie wczytanych rekordów!"));
    report.cbErr->setChecked(true);
    report.bbOk->click();
    EXPECT_EQ(report.result(), QDialog::Accepted);

    report.bbClipAll->click();
    EXPECT_EQ(QApplication::clipboard()->text(), errors.join(u'\n'));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bledy.txt"));
    ui.queueDialogScript([&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(path);
        return int(QDialog::Accepted);
    });
    report.bbSave->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Zapis pliku zakończony!"));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), platform::textcodec::toWindows1250(u8("02,x,1\r\nZażółć gęślą jaźń\r\n")));
}

TEST(StatementWindow, ImportShowsTheReportThenRunsTheCheck)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    fintest::OfficeDb db(Office::Regional);
    app::SessionState session;
    session.system.SHORTNRPREFIX = QStringLiteral("FYH");
    session.system.BANK_ACC = QStringLiteral("123456780000000000");
    RegisterStatementWindow(*db.local, nullptr, session);
    int checks = 0;
    TfmWplBank::SetCheckHandler([&checks](TfmWplBank&) { ++checks; });

    auto* window = new TfmWplBank(*db.local, nullptr, session);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Wczytywanie wpłat"));
    QString shown;
    ui.queueDialogScript([&](QDialog& d) {
        auto* report = qobject_cast<TfmWplBankReport*>(&d);
        if (!report)
            return int(QDialog::Rejected);
        shown = report->laCounterOk->text() + u'/' + report->laCounterAll->text();
        EXPECT_EQ(checks, 0); // the regional check follows the report
        report->bbOk->click();
        return report->result();
    });
    window->ImportFile(testsupport::fixturePath(QStringLiteral("statements/fyh.txt")));
    EXPECT_EQ(shown, QStringLiteral("2/3"));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(window->dbgBank->model()->rowCount(), 2);

    // Cancelling the file dialog still runs the check; a missing file does not.
    window->bbLoadClick();
    EXPECT_EQ(checks, 2);
    window->ImportFile(QStringLiteral("/nonexistent/wyciag.txt"));
    EXPECT_EQ(checks, 2);
    window->close();
    TfmWplBank::SetCheckHandler({});
}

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
    int checks = 0;
    TfmWplBank::SetCheckHandler([&checks](TfmWplBank&) { ++checks; });

    auto* window = new TfmWplBank(*local.local, db.central.get(), session);
    EXPECT_TRUE(window->national());
    int checksBeforeReport = -1;
    ui.queueDialogScript([&](QDialog& d) {
        auto* report = qobject_cast<TfmWplBankReport*>(&d);
        if (!report)
            return int(QDialog::Rejected);
        checksBeforeReport = checks;
        report->cbErr->setChecked(true);
        report->bbOk->click();
        return report->result();
    });
    window->ImportFile(testsupport::fixturePath(QStringLiteral("statements/krajowy.csv")));
    EXPECT_EQ(checksBeforeReport, 1);
    EXPECT_EQ(LastImportRecordCount, 4);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK")).toInt(), 2);
    // Nothing was current: the member kept for the next opening is empty.
    LastStatementMember = QStringLiteral("x");
    window->close();
    EXPECT_EQ(LastStatementMember, QString());
    TfmWplBank::SetCheckHandler({});
}

} // namespace
