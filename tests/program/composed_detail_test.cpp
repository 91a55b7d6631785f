// The regional office's detail tabs as a clerk uses them in the composed program: the hint naming
// who last changed a clicked row, the keys of the letters grid, the e-mail links, the certificate
// dialog, and the current debt after a suspension is cancelled and entered anew.
#include "tests/program/ComposedProgram.h"

#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "register/TfmMain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using testsupport::ComposedProgram;
using testsupport::selectMember;
using testsupport::settle;
using testsupport::showTab;

namespace {

platform::Dataset& local(const char* name)
{
    return (*data::dmFib())[QString::fromLatin1(name)];
}

QTableView* grid(reg::TfmMain& main, const char* name)
{
    auto* view = main.findChild<QTableView*>(QString::fromLatin1(name));
    EXPECT_NE(view, nullptr) << name;
    return view;
}

// Makes the grid's row current as a click on it does, and gives the click's cell.
QModelIndex pickRow(QTableView& view, int row)
{
    const QModelIndex cell = view.model()->index(row, 0);
    view.selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
    return cell;
}

int rowWhere(QTableView& view, const QString& column, const QString& text)
{
    const QAbstractItemModel* model = view.model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == column)
            for (int r = 0; r < model->rowCount(); ++r)
                if (model->index(r, c).data().toString() == text)
                    return r;
    return -1;
}

// Shows the tab and makes current the row of its grid whose column shows the text.
struct Picked {
    QTableView* grid = nullptr;
    QModelIndex cell;
};
Picked showRow(reg::TfmMain& main, const char* tab, const char* name, const QString& column, const QString& text)
{
    showTab(main, tab);
    QTableView* view = grid(main, name);
    const int row = view ? rowWhere(*view, column, text) : -1;
    if (row < 0) {
        ADD_FAILURE() << name << " lists no " << text.toStdString();
        return {view, {}};
    }
    return {view, pickRow(*view, row)};
}

void click(reg::TfmMain& main, const char* button)
{
    auto* b = main.findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isEnabled()) << button;
    b->click();
    settle();
}

// The list's first member, his details re-read after the test's own statements.
void firstMemberWith(ComposedProgram& program, const QStringList& statements)
{
    reg::TfmMain& main = program.main();
    selectMember(main, 0);
    const int wrkId = local("IBTWorkers").value(QStringLiteral("WRK_ID")).toInt();
    QStringList filled;
    for (const QString& s : statements)
        filled << QString(s).replace(QStringLiteral(":W"), QString::number(wrkId));
    program.execLocal(filled);
    // The list again, so that the member's row (his state) and his details are read anew.
    click(main, "bbRefresh");
    selectMember(main, 1);
    selectMember(main, 0);
    EXPECT_EQ(local("IBTWorkers").value(QStringLiteral("WRK_ID")).toInt(), wrkId);
}

} // namespace

// A click on a row of the qualifications, employment or insurance grid names who last changed the
// row; Delete on a national chamber's letter, which the buttons may not delete, does nothing, while on
// the chamber's own letter it asks; the registered and correspondence e-mails open the mail program;
// the certificate dialog shows "Oryginał" as the grid does.
TEST(ComposedDetailTabs, RegionalClicksKeysLinksAndCertificateFollowTheTabs)
{
    auto program = ComposedProgram::regional(20);
    program->show();
    reg::TfmMain& main = program->main();
    platform::ScriptedUiService& ui = program->ui();
    firstMemberWith(*program, {
        QStringLiteral("INSERT INTO UPRAWNIENIA (ID, WRK_ID, NR, DATAWYDANIA) VALUES (GEN_ID(ID_UPR, 1), :W, 'UPR/77', '2020-03-01')"),
        QStringLiteral("INSERT INTO UBEZP (ID, WRK_ID, OKRES_OD, OKRES_DO, ZAKRES, SKLADKI, IND, VALID) "
                       "VALUES (GEN_ID(ID_UBEZP, 1), :W, '2025-01-01', '2025-12-31', 50000, 300, '1', '1')"),
        QStringLiteral("INSERT INTO KORESP_NARV (ID, WRK_ID, DATAWYSLANIA, RODZAJ, DOSTEP, OPIS) "
                       "VALUES (GEN_ID(ID_KOR, 1), :W, '2025-05-05', 1, 'x', 'Pismo Biura Krajowego')"),
        QStringLiteral("INSERT INTO KORESP (ID, WRK_ID, DATAWYSLANIA, RODZAJ, DOSTEP, OPIS) "
                       "VALUES (GEN_ID(ID_KOR, 1), :W, '2025-06-06', 1, '1', 'Pismo izby')"),
        QStringLiteral("INSERT INTO ZASW (ID, WRK_ID, DATAWYDANIA, DATADRUKU, DATAWAZNOSCI_OD, DATAWAZNOSCI, KOPIA, NR) "
                       "VALUES (GEN_ID(ID_KOR, 1), :W, '2025-02-02', '2025-02-02', '2025-01-01', '2025-12-31', 0, 'Z/77')"),
        QStringLiteral("UPDATE DADR SET EMAIL = 'jan.nowak@example.pl' WHERE WRK_ID = :W"),
        QStringLiteral("UPDATE KADR SET EMAIL1 = ' anna.nowak@example.pl ' WHERE WRK_ID = :W"),
    });
    const QString byWhom = QStringLiteral("Zmodyfikował: SYSDBA");

    const Picked qualification = showRow(main, "tsUprawnienia", "dbgUprawnienia", QStringLiteral("Numer"), QStringLiteral("UPR/77"));
    ASSERT_TRUE(qualification.cell.isValid());
    QTableView* qualifications = qualification.grid;
    qualifications->setToolTip(QString());
    emit qualifications->clicked(qualification.cell);
    EXPECT_EQ(qualifications->toolTip(), byWhom);
    // The hint shows when the mouse rests over the row's cells.
    const QPoint over = qualifications->visualRect(qualification.cell).center();
    QHelpEvent rest(QEvent::ToolTip, over, qualifications->viewport()->mapToGlobal(over));
    QApplication::sendEvent(qualifications->viewport(), &rest);
    EXPECT_EQ(QToolTip::text(), byWhom);
    // The employment grid shows no rows of its own and names the qualification's author.
    qualifications->setToolTip(QString());
    emit grid(main, "DBGrid3")->clicked(QModelIndex());
    EXPECT_EQ(qualifications->toolTip(), byWhom);

    const Picked insurance = showRow(main, "tsUbezpieczenia", "dbgUbezp", QStringLiteral("Okres od"), QStringLiteral("2025-01-01"));
    ASSERT_TRUE(insurance.cell.isValid());
    emit insurance.grid->clicked(insurance.cell);
    EXPECT_EQ(insurance.grid->toolTip(), byWhom);

    const QString column = QStringLiteral("Miejsce rejestracji");
    const Picked national = showRow(main, "tsKorespondencja", "dbgKoresp", column, QStringLiteral("NARV"));
    ASSERT_TRUE(national.cell.isValid());
    EXPECT_FALSE(main.isControlEnabled(QStringLiteral("bbKorespDel")));
    ui.clearRecords();
    ui.setDefaultAnswer(true);
    QTest::keyClick(national.grid, Qt::Key_Delete);
    settle();
    EXPECT_TRUE(ui.questionTexts().isEmpty()) << ui.questionTexts().join(u'|').toStdString();
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_GE(rowWhere(*national.grid, column, QStringLiteral("NARV")), 0);
    // The chamber's own letter: the key asks as the button does.
    const Picked own = showRow(main, "tsKorespondencja", "dbgKoresp", QStringLiteral("Data wysłania"), QStringLiteral("2025-06-06"));
    ASSERT_TRUE(own.cell.isValid());
    ui.setDefaultAnswer(false);
    QTest::keyClick(own.grid, Qt::Key_Delete);
    settle();
    EXPECT_EQ(ui.questionTexts(), QStringList{QStringLiteral("Usunąć bieżący wpis do rejestru korespondencji?")});

    showTab(main, "tsAdres");
    ui.clearRecords();
    for (const char* link : {"dbtDEmail", "dbtKEmail1"}) {
        auto* label = main.findChild<QLabel*>(QString::fromLatin1(link));
        ASSERT_NE(label, nullptr) << link;
        QTest::mouseClick(label, Qt::LeftButton);
    }
    ASSERT_EQ(ui.openedUrls().size(), 2u);
    EXPECT_EQ(ui.openedUrls()[0].toString(), QStringLiteral("mailto:jan.nowak@example.pl"));
    EXPECT_EQ(ui.openedUrls()[1].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(ui.openedUrls()[1].path().trimmed(), QStringLiteral("anna.nowak@example.pl"));

    ASSERT_TRUE(showRow(main, "tsZasw", "dbgZasw", QStringLiteral("Oryginał"), QStringLiteral("Tak")).cell.isValid());
    QString shown;
    ui.queueDialogScript([&shown](QDialog& d) {
        shown = d.findChild<QLineEdit*>(QStringLiteral("DBEdit1"))->text();
        return int(QDialog::Rejected);
    });
    click(main, "bbZaswEdit");
    EXPECT_EQ(shown, QStringLiteral("Tak")) << ui.messageTexts().join(u'|').toStdString();
}

// The certificates tab: the register's group with the grid and the remarks under "Opis:"; the issue
// date's column is not shown, and the number's (the sixth) only where certificates are numbered
// automatically, also after the member list moved.
TEST(ComposedDetailTabs, CertificatesGridShowsTheNumberExactlyWhenNumberingIsOn)
{
    for (const int numbering : {1, 0}) {
        SCOPED_TRACE(numbering);
        auto program = ComposedProgram::regional(20);
        program->execLocal({QStringLiteral("UPDATE DT_SYSTEM SET AUTO_ZASW = %1").arg(numbering)});
        program->show();
        reg::TfmMain& main = program->main();
        firstMemberWith(*program, {QStringLiteral(
            "INSERT INTO ZASW (ID, WRK_ID, DATAWYDANIA, DATADRUKU, DATAWAZNOSCI_OD, DATAWAZNOSCI, KOPIA, NR, UWAGI) "
            "VALUES (GEN_ID(ID_KOR, 1), :W, '2025-02-02', '2025-02-02', '2025-01-01', '2025-12-31', 0, 'Z/88', 'Duplikat')")});
        const Picked row = showRow(main, "tsZasw", "dbgZasw", QStringLiteral("Nr"), QStringLiteral("Z/88"));
        ASSERT_TRUE(row.cell.isValid());
        QTableView* certificates = row.grid;
        const QAbstractItemModel* model = certificates->model();
        ASSERT_EQ(model->columnCount(), 6);
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Wydano"));
        EXPECT_EQ(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Nr"));
        auto shown = [&] {
            QStringList titles;
            for (int c = 0; c < model->columnCount(); ++c)
                if (!certificates->isColumnHidden(c))
                    titles << model->headerData(c, Qt::Horizontal).toString();
            return titles.join(u'|');
        };
        const QString expected = numbering == 1 ? QStringLiteral("Wydrukowano:|Ważne od|Ważne do|Oryginał|Nr")
                                                : QStringLiteral("Wydrukowano:|Ważne od|Ważne do|Oryginał");
        EXPECT_EQ(shown(), expected);
        selectMember(main, 1);
        selectMember(main, 0);
        ASSERT_TRUE(showRow(main, "tsZasw", "dbgZasw", QStringLiteral("Nr"), QStringLiteral("Z/88")).cell.isValid());
        EXPECT_EQ(shown(), expected);

        auto* group = qobject_cast<QGroupBox*>(certificates->parentWidget());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), QStringLiteral("Rejestr wydanych zaświadczeń"));
        auto* memo = group->findChild<QPlainTextEdit*>(QStringLiteral("dbmdbgZaswUWAGI"));
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("Duplikat"));
        const QList<QLabel*> labels = group->findChildren<QLabel*>();
        const bool captioned = std::any_of(labels.begin(), labels.end(), [memo](const QLabel* label) {
            return label->text() == QStringLiteral("Opis:") && label->buddy() == memo;
        });
        EXPECT_TRUE(captioned);
    }
}

// The current debt is the latest valid entry's, as "Odśwież" recomputes it: after the entry that
// carried 400,00 zł is cancelled as a mistake and a new one with no debt is entered, 0,00 zł.
TEST(ComposedDetailTabs, RefreshShowsTheDebtOfTheEntryThatReplacedACancelledOne)
{
    auto program = ComposedProgram::regional(20);
    program->show();
    reg::TfmMain& main = program->main();
    platform::ScriptedUiService& ui = program->ui();
    firstMemberWith(*program, {
        // Paid far ahead: a suspension entered now carries no debt.
        QStringLiteral("INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, VALID) "
                       "VALUES (GEN_ID(ID_WPL, 1), :W, '2024-01-02', 10, '2024-01-01', '2099-12-31', 2, '1')"),
        QStringLiteral("INSERT INTO WPLATY_NARV (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, VALID, DOSTEP) "
                       "VALUES (GEN_ID(ID_WPL, 1), :W, '2024-01-02', 10, '2024-01-01', '2099-12-31', 3, '1', 'x')"),
        QStringLiteral("INSERT INTO ZAWIESZ (ID, WRK_ID, RODZAJ, DATA_OD, DATA_DO, UCHWALA_OD, DATAUCHWALY_OD, DLUG, DLUG_K, VALID) "
                       "VALUES (GEN_ID(ID_ZAW, 1), :W, 2, '2025-01-01', '2002-12-31', 'U/1/2025', '2025-01-01', 400, 0, '1')"),
    });
    ASSERT_EQ(local("IBTWorkers").value(QStringLiteral("STAN")).toInt(), 2);
    showTab(main, "tsZawieszenia");
    auto* debt = main.findChild<QLineEdit*>(QStringLiteral("dbDlugOk"));
    ASSERT_NE(debt, nullptr);
    EXPECT_EQ(debt->text(), QStringLiteral("400,00 zł"));

    ui.clearRecords();
    ui.queueDialogScript([](QDialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        return d.result();
    });
    click(main, "bbZawieszCancel");
    ASSERT_EQ(local("IBTWorkers").value(QStringLiteral("STAN")).toInt(), 1) << ui.messageTexts().join(u'|').toStdString();

    QString offered;
    ui.queueDialogScript([&offered](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edUchwalaOd"))->setText(QStringLiteral("U/2/2026"));
        offered = d.findChild<QLineEdit*>(QStringLiteral("edDlug"))->text();
        d.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        return d.result();
    });
    click(main, "bbZawieszAdd");
    EXPECT_EQ(offered, QStringLiteral("0,00 zł"));
    ASSERT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();

    click(main, "bbRefresh");
    showTab(main, "tsZawieszenia");
    EXPECT_EQ(main.findChild<QLineEdit*>(QStringLiteral("dbDlugOk"))->text(), QStringLiteral("0,00 zł"));
}

namespace {

// Moves down the member list from its first row until `found` holds for the member shown; false
// when no member of the first rows has it.
bool memberWhere(reg::TfmMain& main, const std::function<bool()>& found)
{
    const int rows = std::min(main.dbgMain->model()->rowCount(), 60);
    for (int row = 0; row < rows; ++row) {
        selectMember(main, row);
        if (found())
            return true;
    }
    return false;
}

} // namespace

// National office: a click on an insurance row names nobody, and the registered address's e-mail
// opens the mail program as in a regional office.
TEST(ComposedDetailTabs, NationalInsuranceClickNamesNobodyAndTheEmailIsALink)
{
    auto program = ComposedProgram::national(300);
    program->show();
    reg::TfmMain& main = program->main();
    platform::ScriptedUiService& ui = program->ui();

    showTab(main, "tsUbezpieczenia");
    QTableView* insurance = grid(main, "dbgUbezp");
    ASSERT_NE(insurance, nullptr);
    ASSERT_TRUE(memberWhere(main, [insurance] { return insurance->model() && insurance->model()->rowCount() > 0; }));
    insurance->setToolTip(QString());
    emit insurance->clicked(pickRow(*insurance, 0));
    EXPECT_TRUE(insurance->toolTip().isEmpty()) << insurance->toolTip().toStdString();

    showTab(main, "tsAdres");
    auto* link = main.findChild<QLabel*>(QStringLiteral("dbtDEmail"));
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(memberWhere(main, [link] { return link->text().contains(u'@'); }));
    ui.clearRecords();
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(ui.openedUrls().size(), 1u);
    EXPECT_EQ(ui.openedUrls()[0].toString(), QStringLiteral("mailto:") + link->text());
}
