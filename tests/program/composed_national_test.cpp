// What the national office offers in the composed program: every control it leaves enabled does its
// work there (a letter to a member), and what only a regional office can do is disabled. And the
// login window, which only a regional office shows, carries no system buttons.
#include "tests/program/ComposedProgram.h"

#include "platform/ScriptedUiService.h"
#include "register/TfmMain.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

using testsupport::ComposedProgram;
using testsupport::ProgramDatabase;
using testsupport::showTab;
using testsupport::commandControls;
using testsupport::runEveryControl;
using testsupport::selectMember;
using testsupport::settle;

namespace {


// The member of the list's current row, as a condition on the central tables.
QString currentMember(const reg::TfmMain& main)
{
    const QString number = testsupport::columnText(*main.dbgMain, main.dbgMain->currentIndex().row(), QStringLiteral("Nr"));
    return QStringLiteral("(wrk_id, relv_id) = (select wrk_id, relv_id from workers_ where nr_ident = '%1')").arg(number);
}

// What a control must be in the national office: disabled, or the window it opens there.
constexpr const char* Disabled = "";
struct Offered {
    const char* control;
    const char* window; // Disabled, or the window's object name
    const char* reason;
};
const Offered NationalControls[] = {
    {"bbKorespAdd", "fmKorespAdd", "the national chamber's letters are stored centrally"},
    {"mmiExportCSV", Disabled, "the CSV export lists the regional register"},
    {"tbExportCSV", Disabled, "the CSV export lists the regional register"},
    {"bbZaswPrint", Disabled, "certificates are the chamber's"},
    {"bbZaswEdit", Disabled, "certificates are the chamber's"},
    {"bbZaswDel", Disabled, "certificates are the chamber's"},
    {"bbZaswFill", Disabled, "certificates are the chamber's"},
    {"bbZwrotBufor", Disabled, "the payment buffers are the chamber's"},
    {"bbDataHistory", Disabled, "the data history follows the regional member"},
    {"bbHistoriaUprawnien", Disabled, "the qualification history follows the regional member"},
    {"mmiLogout", Disabled, "the login window logs in to a regional database only"},
    {"bbRaportKasowy", Disabled, "the cash report lists the regional office's own payments"},
    {"bbSzkolBaza", Disabled, "the training catalogue is the chamber's"},
    {"bbCzasMngt", Disabled, "the journal catalogue is the chamber's"},
    {"bbCzasWysylka", Disabled, "the mailing lists are the chamber's"},
};

} // namespace

// Each control of the table is what the table says nationally: disabled, or opening its window
// without a message. The letter the correspondence tab's "Dodawanie" stores is the central one,
// listed at once, and the dialog stays for the next letter.
TEST(ComposedNational, ControlsOfferOnlyWhatTheNationalOfficeDoes)
{
    auto program = ComposedProgram::national(400);
    program->show();
    reg::TfmMain& main = program->main();
    ProgramDatabase db(*program);
    selectMember(main, 1);

    QStringList faults;
    QStringList others;
    for (const auto& [control, command] : commandControls(main))
        others << command;
    for (const Offered& o : NationalControls) {
        const QString name = QLatin1String(o.control);
        if (!main.findChild<QObject*>(name)) {
            faults << name + QStringLiteral(": no such control");
            continue;
        }
        if (QLatin1String(o.window).isEmpty()) {
            if (main.isControlEnabled(name))
                faults << QStringLiteral("%1: enabled (%2)").arg(name, QLatin1String(o.reason));
            continue;
        }
        QString command;
        for (const auto& [c, bound] : commandControls(main))
            if (c->objectName() == name)
                command = bound;
        QStringList skipped = others;
        skipped.removeAll(command);
        const QStringList seen = runEveryControl(*program, skipped).value(QLatin1String(o.control));
        if (seen != QStringList{QLatin1String(o.window)})
            faults << QStringLiteral("%1: %2 instead of %3").arg(QLatin1String(o.control), seen.join(u'|'), QLatin1String(o.window));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();

    // A letter: bound values in the central table, the list re-read, the dialog still open.
    showTab(main, "tsKorespondencja");
    auto* letters = main.findChild<QTableView*>(QStringLiteral("dbgKoresp"));
    ASSERT_TRUE(letters && letters->model());
    const int listed = letters->model()->rowCount();
    const QString member = currentMember(main);
    const int stored = db.value(QStringLiteral("select count(*) from koresp_narv where ") + member).toInt();
    bool stayed = false;
    program->ui().clearRecords();
    program->ui().queueDialogScript([&](QDialog& dialog) {
        auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("cbRodzaj"));
        kind->setCurrentIndex(1);
        dialog.findChild<QDateEdit*>(QStringLiteral("dtpData"))->setDate(QDate::currentDate().addDays(-3));
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("meOpis"))->setPlainText(QStringLiteral("Wezwanie O'Briena"));
        dialog.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        stayed = dialog.isVisible();
        return int(QDialog::Rejected);
    });
    main.findChild<QPushButton*>(QStringLiteral("bbKorespAdd"))->click();
    settle();
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(program->ui().messageTexts().isEmpty()) << program->ui().messageTexts().join(u'|').toStdString();
    EXPECT_EQ(db.value(QStringLiteral("select count(*) from koresp_narv where %1 and opis = 'Wezwanie O''Briena' "
                                      "and datawyslania::date = date '%2' and odebrana = 0 and dostep = 'x' "
                                      "and rodzaj = (select kod from dt_kor_rodzaj order by kod offset 1 limit 1)")
                          .arg(member, QDate::currentDate().addDays(-3).toString(Qt::ISODate)))
                  .toInt(),
              1);
    EXPECT_EQ(db.value(QStringLiteral("select count(*) from koresp_narv where ") + member).toInt(), stored + 1);
    EXPECT_EQ(letters->model()->rowCount(), listed + 1);
}

// The login window has no system buttons: no frame of the window manager to put a close box on,
// its caption inside the window; it logs in as before.
TEST(ComposedNational, TheLoginWindowHasNoSystemButtons)
{
    auto program = ComposedProgram::regional(10);
    program->setIni(QStringLiteral("DataBaseConfiguration/AutoLogin"), QStringLiteral("0"));
    bool shown = false;
    program->ui().queueDialogScript([&](QDialog& login) {
        shown = true;
        EXPECT_EQ(login.objectName(), QStringLiteral("fmLogowanie"));
        EXPECT_TRUE(login.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_FALSE(login.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        auto* caption = login.findChild<QLabel*>(QStringLiteral("lbCaption"));
        EXPECT_TRUE(caption && caption->isVisible() && caption->text() == QStringLiteral("Logowanie do systemu VOSTRIN"));
        login.findChild<QLineEdit*>(QStringLiteral("Login"))->setText(QStringLiteral("SYSDBA"));
        login.findChild<QLineEdit*>(QStringLiteral("Password"))->setText(QStringLiteral("masterkey"));
        login.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        return login.result();
    });
    program->show();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(program->main().windowTitle().startsWith(QStringLiteral("VOSTRIN  ["))) << program->main().windowTitle().toStdString();
}
