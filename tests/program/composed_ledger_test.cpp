// The figures of the payments tab a clerk relies on, in the program as main() puts it together: the
// national office's fees and the payment kinds its statement import guesses from them, the buttons
// that follow the member shown, and the demo registers, whose balances a recomputation leaves as
// their ledgers give them.
#include "tests/program/ComposedProgram.h"

#include "tests/support/TestSupport.h"

#include "app/Application.h"
#include "app/Session.h"

#include "finance/Fees.h"
#include "finance/StatementLines.h"
#include "platform/Money.h"
#include "register/MemberListPanel.h"
#include "register/TfmMain.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QDateEdit>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

using testsupport::ComposedProgram;
using testsupport::ProgramDatabase;
using testsupport::showTab;
using testsupport::selectMember;
using testsupport::settle;

namespace {


QString labelText(const reg::TfmMain& main, const char* name)
{
    const auto* label = main.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The rows of the member list's grid, all fetched.
int listedRows(const reg::TfmMain& main)
{
    QAbstractItemModel* model = main.dbgMain->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    return model->rowCount();
}

// The row of the member list whose "Nr" is the member number given; -1 when it is not listed.
int rowOfNumber(const reg::TfmMain& main, const QString& number)
{
    const QAbstractItemModel* model = main.dbgMain->model();
    const int rows = listedRows(main);
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == QStringLiteral("Nr"))
            for (int row = 0; row < rows; ++row)
                if (model->index(row, column).data().toString() == number)
                    return row;
    return -1;
}

int wholeZloty(const QString& amount)
{
    const std::optional<platform::Money> m = platform::Money::parse(amount);
    EXPECT_TRUE(m && m->units() % platform::Money::Scale == 0) << amount.toStdString();
    return m ? int(m->wholeZloty()) : -1;
}

} // namespace

// The national office reads the central fee tables' amounts ("400.0000" is 400), and its statement
// import stores a line paying the national fee as the kind that amount gives.
TEST(ComposedLedger, NationalFeesAreTheCentralAmountsAndGuideTheImportsKinds)
{
    auto program = ComposedProgram::national(100);
    program->show();
    reg::TfmMain& main = program->main();
    ProgramDatabase db(*program);
    const int year = QDate::currentDate().year();
    const auto fee = [&](const char* table) {
        return wholeZloty(db.rows(QStringLiteral("select val from %1 where rok = %2 order by id limit 1")
                                      .arg(QString::fromLatin1(table))
                                      .arg(year))
                              .value(0));
    };
    const finance::YearFees fees{fee("skladki_relv"), fee("skladki_narv"), fee("skladki_wpisowe"), fee("skladki_ubezp")};
    ASSERT_GT(fees.narv, 0);
    EXPECT_EQ(main.FeeRelv, fees.relv);
    EXPECT_EQ(main.FeeNarv, fees.narv);
    EXPECT_EQ(main.FeeEntry, fees.entry);
    EXPECT_EQ(main.FeeInsurance, fees.insurance);

    // A statement of the national office with one line paying this year's national fee.
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    const QString path = QDir(program->workingFolder()).filePath(QStringLiteral("wyciag_krajowy.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("\"1\",\"C\",\"%1\",\"x\",\"%1\",\"%2\",\"00\",\"00012345\",\"Skladka krajowa\"\r\n")
                   .arg(day)
                   .arg(*fees.narv)
                   .toLatin1());
    file.close();
    platform::ScriptedUiService& ui = program->ui();
    ui.queueDialogScript([](QDialog& window) {
        window.findChild<QPushButton*>(QStringLiteral("bbLoad"))->click();
        return int(QDialog::Rejected);
    });
    ui.queueDialogScript([&path](QDialog& files) {
        static_cast<QFileDialog&>(files).selectFile(path);
        return int(QDialog::Accepted);
    });
    ui.queueDialogScript([](QDialog&) { return int(QDialog::Accepted); }); // the import's report
    ui.clearRecords();
    main.findChild<QPushButton*>(QStringLiteral("bbWczytajWyciag"))->click();
    settle();
    EXPECT_TRUE(ui.dialogs().contains(QStringLiteral("dlgOpen"))) << ui.dialogs().join(u'|').toStdString();
    const int guessed = finance::KindForAmount(platform::Money::fromZloty(*fees.narv), fees);
    EXPECT_NE(guessed, 0);
    EXPECT_EQ(db.rows(QStringLiteral("select rodzaj from wpl_bank where opis like '%Skladka krajowa%'")).join(u',').toStdString(),
              std::to_string(guessed))
        << ui.messageTexts().join(u'|').toStdString();
}

namespace {

// The states of the payments tab's buttons that follow the member's balances.
struct BalanceButtons {
    bool entryFee; // "Pobierz wpisowe": shown and enabled
    bool transfer; // "Przeksięgowanie"
    bool refund;   // "Zwrot"
    bool operator==(const BalanceButtons&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BalanceButtons& b)
{
    return out << "{wpisowe " << b.entryFee << ", przeksięgowanie " << b.transfer << ", zwrot " << b.refund << "}";
}

BalanceButtons balanceButtons(const reg::TfmMain& main)
{
    const auto* entryFee = main.findChild<QToolButton*>(QStringLiteral("bbWpisowe"));
    const auto* transfer = main.findChild<QPushButton*>(QStringLiteral("bbWplPrzek"));
    const auto* refund = main.findChild<QPushButton*>(QStringLiteral("bbWplZwrot"));
    if (!entryFee || !transfer || !refund) {
        ADD_FAILURE() << "the payments tab lacks a button";
        return {};
    }
    return {!entryFee->isHidden() && entryFee->isEnabled(), transfer->isEnabled(), refund->isEnabled()};
}

} // namespace

// The buttons that follow the balances are those of the member shown, whichever way the clerk moves
// between a candidate who can pay his entry fee and one who cannot, with the payments tab shown and
// with another tab shown while he moves.
TEST(ComposedLedger, PaymentsTabButtonsFollowTheMemberShown)
{
    auto program = ComposedProgram::regional(30);
    QString numbers[2];
    {
        ProgramDatabase db(*program);
        const QStringList two = db.rows(QStringLiteral("select first 2 wrk_id || '|' || nr_ident from workers "
                                                       "where stan = 1 order by wrk_id"));
        ASSERT_EQ(two.size(), 2);
        for (int i = 0; i < 2; ++i)
            numbers[i] = two[i].section(u'|', 1);
        const QString able = two[0].section(u'|', 0, 0), unable = two[1].section(u'|', 0, 0);
        const int next = QDate::currentDate().year() + 1;
        program->execLocal({
            // Candidates both; payments are required before admission.
            QStringLiteral("update workers set stan = 9 where wrk_id in (%1, %2)").arg(able, unable),
            QStringLiteral("update dt_system set wplaty_konieczne = 1"),
            // Next year's fees lower than this year's (the regional fee, and in December the
            // national fee with insurance): the entry fee is taken now.
            QStringLiteral("update skladki_relv set val = val - 10 where rok = %1").arg(next),
            QStringLiteral("update skladki_narv set val = val - 10 where rok = %1").arg(next),
            // No entry fee paid yet; each has a payment of his own.
            QStringLiteral("update wplaty set valid = '0' where rodzaj = 1 and wrk_id in (%1, %2)").arg(able, unable),
            QStringLiteral("insert into wplaty (id, wrk_id, datawplaty, kwota, okres_od, okres_do, rodzaj, dostep, valid, dw) "
                           "select gen_id(id_wpl, 1), wrk_id, current_timestamp, 10, timestamp '2002-12-31', "
                           "timestamp '2002-12-31', 9, (select first 1 relv_id_ from dt_system), '1', '0' from workers "
                           "where wrk_id in (%1, %2)").arg(able, unable),
            // The first can pay the fees of the year and the entry fee; the second has 10 zł, on
            // the national balance.
            QStringLiteral("update or insert into saldo (wrk_id, kwota) values (%1, 5000) matching (wrk_id)").arg(able),
            QStringLiteral("update or insert into saldo_narv (wrk_id, kwota) values (%1, 5000) matching (wrk_id)").arg(able),
            QStringLiteral("update or insert into saldo (wrk_id, kwota) values (%1, 0) matching (wrk_id)").arg(unable),
            QStringLiteral("update or insert into saldo_narv (wrk_id, kwota) values (%1, 10) matching (wrk_id)").arg(unable),
        });
    }
    program->show();
    reg::TfmMain& main = program->main();
    const int rows[2] = {rowOfNumber(main, numbers[0]), rowOfNumber(main, numbers[1])};
    ASSERT_GE(rows[0], 0);
    ASSERT_GE(rows[1], 0);
    const BalanceButtons expected[2] = {{true, true, true}, {false, false, false}};
    const auto check = [&](int member, const char* how) {
        SCOPED_TRACE(how);
        showTab(main, "tsWplaty");
        EXPECT_EQ(balanceButtons(main), expected[member]) << numbers[member].toStdString();
    };

    // Another tab first, before the payments tab was ever shown.
    showTab(main, "tsAdres");
    selectMember(main, rows[0]);
    check(0, "first showing");
    // Moves with the payments tab shown, both ways.
    for (int member : {1, 0, 1}) {
        selectMember(main, rows[member]);
        EXPECT_EQ(balanceButtons(main), expected[member]) << "tab shown, moved to " << numbers[member].toStdString();
    }
    // Moves with another tab shown.
    for (int member : {0, 1, 0}) {
        showTab(main, "tsAdres");
        selectMember(main, rows[member]);
        check(member, "moved on another tab");
    }
}

namespace {

// Rows of the member list to recompute: the first few, and some of those whose figures the
// recomputation works out (members owing fees, members with money on a balance).
QList<int> rowsToRecompute(const reg::TfmMain& main, ProgramDatabase& db, bool national)
{
    QList<int> rows;
    for (int row = 0; row < std::min(listedRows(main), 6); ++row)
        rows << row;
    const QString figures = national ? QStringLiteral("select w.nr_ident from workers_ w join locallimits l using (wrk_id, relv_id) "
                                                      "where %1 order by w.relv_id, w.wrk_id limit 3")
                                     : QStringLiteral("select first 3 w.nr_ident from workers w join locallimits l on "
                                                      "l.wrk_id = w.wrk_id where %1 order by w.wrk_id");
    for (const char* condition : {"l.niedop > 0", "l.niedop_k > 0", "l.nadpl > 0"})
        for (const QString& number : db.rows(figures.arg(QString::fromLatin1(condition))))
            if (const int row = rowOfNumber(main, number); row >= 0 && !rows.contains(row))
                rows << row;
    return rows;
}

// What a recomputation may change for the members listed: their balances, the cached figures of the
// member lists and, centrally, the validity dates the payments give.
QStringList ledgerFigures(ProgramDatabase& db, bool national)
{
    if (national)
        return db.rows(QStringLiteral(
            "select w.relv_id, w.wrk_id, s.kwota, n.kwota, l.nadpl, l.nadpl_k, l.niedop, l.niedop_k, l.saldo, l.saldo_k, "
            "w.datawaznosci, w.datawaznosci_ubezp_od, w.datawaznosci_ubezp from workers_ w "
            "left join saldo_relv s using (wrk_id, relv_id) left join saldo_narv n using (wrk_id, relv_id) "
            "left join locallimits l using (wrk_id, relv_id) order by w.relv_id, w.wrk_id"));
    return db.rows(QStringLiteral(
        "select w.wrk_id, s.kwota, n.kwota, l.nadpl, l.nadpl_k, l.niedop, l.niedop_k, l.saldo, l.saldo_k from workers w "
        "left join saldo s on s.wrk_id = w.wrk_id left join saldo_narv n on n.wrk_id = w.wrk_id "
        "left join locallimits l on l.wrk_id = w.wrk_id order by w.wrk_id"));
}

// The balances the payments tab shows.
QStringList shownBalances(const reg::TfmMain& main)
{
    QStringList shown;
    for (const char* name : {"dbtNadplata", "dbtNiedoplata", "dbtSaldo", "dbtNadplataNarv", "dbtNiedoplataNarv", "dbtSaldoNarv"})
        shown << labelText(main, name);
    return shown;
}

// "Przelicz wpłaty" on every listed member of a demo register changes nothing the tab shows or the
// database holds: the demo's balances are what its ledger gives.
void expectAFixedPointOfTheRecompute(ComposedProgram& program, bool national)
{
    program.show();
    reg::TfmMain& main = program.main();
    ProgramDatabase db(program);
    const QStringList before = ledgerFigures(db, national);
    auto* compute = main.findChild<QPushButton*>(QStringLiteral("bbCompute"));
    ASSERT_NE(compute, nullptr);
    showTab(main, "tsWplaty");
    const QList<int> rows = rowsToRecompute(main, db, national);
    ASSERT_GE(rows.size(), 6);
    for (int row : rows) {
        selectMember(main, row);
        const QStringList shown = shownBalances(main);
        program.ui().clearRecords();
        compute->click();
        settle();
        EXPECT_TRUE(program.ui().messageTexts().isEmpty()) << row << ": " << program.ui().messageTexts().join(u'|').toStdString();
        EXPECT_EQ(shownBalances(main).join(u'|').toStdString(), shown.join(u'|').toStdString()) << "row " << row;
    }
    const QStringList after = ledgerFigures(db, national);
    EXPECT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < std::min(after.size(), before.size()); ++i)
        EXPECT_EQ(after[i].toStdString(), before[i].toStdString());
}

} // namespace

TEST(ComposedLedger, TheRegionalDemoIsAFixedPointOfItsRecompute)
{
    auto program = ComposedProgram::regional(40);
    expectAFixedPointOfTheRecompute(*program, false);
}

// Nationally the members' fees are charges on the national balance paid by money paid in; with no
// member listed the command has nothing to recompute and says nothing.
TEST(ComposedLedger, TheNationalDemoIsAFixedPointOfItsRecomputeAndNoMemberIsNoWork)
{
    auto program = ComposedProgram::national(100);
    expectAFixedPointOfTheRecompute(*program, true);
    {
        ProgramDatabase db(*program);
        EXPECT_GT(db.value(QStringLiteral("select count(*) from wplaty_narv where rodzaj = 6 and valid = '1'")).toInt(), 0);
    }

    reg::TfmMain& main = program->main();
    ProgramDatabase db(*program);
    const QString balances = db.value(QStringLiteral("select count(*) from saldo_narv")).toString();
    QLineEdit* number = main.memberPanel->leFiNr;
    number->setText(QStringLiteral("ZZZ/NIKT"));
    QTest::keyClick(number, Qt::Key_Return);
    settle();
    ASSERT_EQ(listedRows(main), 0);
    showTab(main, "tsWplaty");
    program->ui().clearRecords();
    main.findChild<QPushButton*>(QStringLiteral("bbCompute"))->click();
    settle();
    EXPECT_TRUE(program->ui().messageTexts().isEmpty()) << program->ui().messageTexts().join(u'|').toStdString();
    EXPECT_EQ(db.value(QStringLiteral("select count(*) from saldo_narv")).toString().toStdString(), balances.toStdString());
}

namespace {

// The fee rows of a year gone, as at the turn of a year before the fees are entered.
QStringList withoutFeesOf(int year, const QStringList& tables)
{
    QStringList statements;
    for (const QString& table : tables)
        statements << QStringLiteral("delete from %1 where rok = %2").arg(table).arg(year);
    return statements;
}

// The id and number of the first active member that meets the condition; empty when there is none.
std::pair<QString, QString> firstActiveMember(const ComposedProgram& program, const QString& condition)
{
    ProgramDatabase db(program, QStringLiteral("composed_active"));
    const QStringList found = db.rows(
        QStringLiteral("select first 1 wrk_id || '|' || nr_ident from workers where stan = 1 and %1 order by wrk_id").arg(condition));
    if (found.isEmpty())
        return {};
    return {found[0].section(u'|', 0, 0), found[0].section(u'|', 1)};
}

void clickButton(reg::TfmMain& main, const char* name)
{
    auto* button = main.findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled() && !button->isHidden()) << name;
    button->click();
    settle();
}

// An amount as a label or a box shows it ("1 234,56 zł").
std::optional<platform::Money> shownAmount(QString text)
{
    text.remove(QStringLiteral("zł"));
    text.remove(QChar(u' '));
    text.remove(QChar(0x00A0));
    text.remove(QChar(0x202F));
    text.replace(u',', u'.');
    return text.isEmpty() ? std::optional(platform::Money{}) : platform::Money::parse(text);
}

// The program was started on the last day of last month and the clerk works on after midnight: for
// members who owe and one who does not, the calculator counts the day it is opened on, as the
// payments tab does, and asks for the next fees only from the month after the last one owed.
void expectTheCalculatorOfTheDayTheTabShows(ComposedProgram& program, bool national)
{
    program.show();
    reg::TfmMain& main = program.main();
    ProgramDatabase db(program);
    const QDate today = QDate::currentDate();
    main.WorkDate = QDate(today.year(), today.month(), 1).addDays(-1);
    showTab(main, "tsWplaty");
    const QString members = national ? QStringLiteral("select w.nr_ident from workers_ w join locallimits l using (wrk_id, relv_id) "
                                                      "where w.stan = 1 and %1 order by w.relv_id, w.wrk_id limit 3")
                                     : QStringLiteral("select first 3 w.nr_ident from workers w join locallimits l on "
                                                      "l.wrk_id = w.wrk_id where w.stan = 1 and %1 order by w.wrk_id");
    QList<int> rows;
    for (int row = 0; row < std::min(listedRows(main), 3); ++row)
        rows << row;
    for (const char* condition : {"l.niedop > 0", "l.niedop_k > 0", "l.niedop = 0 and l.niedop_k = 0"})
        for (const QString& number : db.rows(members.arg(QString::fromLatin1(condition))))
            if (const int row = rowOfNumber(main, number); row >= 0 && !rows.contains(row))
                rows << row;
    ASSERT_GE(rows.size(), 4);
    const QDate nextMonth = QDate(today.year(), today.month(), 1).addMonths(1);
    int owing = 0;
    for (int row : rows) {
        SCOPED_TRACE(row);
        selectMember(main, row);
        const auto tabOk = shownAmount(labelText(main, "dbtNiedoplata"));
        const auto tabKr = shownAmount(labelText(main, "dbtNiedoplataNarv"));
        ASSERT_TRUE(tabOk && tabKr) << labelText(main, "dbtNiedoplata").toStdString();
        std::optional<platform::Money> okOwed, krOwed;
        QDate okFrom, krFrom;
        program.ui().clearRecords();
        program.ui().queueDialogScript([&](QDialog& d) {
            okOwed = shownAmount(d.findChild<QLineEdit*>(QStringLiteral("edNiedopOk"))->text());
            krOwed = shownAmount(d.findChild<QLineEdit*>(QStringLiteral("edNiedopKr"))->text());
            okFrom = d.findChild<QDateEdit*>(QStringLiteral("dtpDataSklOk"))->date();
            krFrom = d.findChild<QDateEdit*>(QStringLiteral("dtpDataSklKr"))->date();
            d.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
            return int(QDialog::Rejected);
        });
        clickButton(main, "bbSaldaDet");
        EXPECT_TRUE(program.ui().messageTexts().isEmpty()) << program.ui().messageTexts().join(u'|').toStdString();
        ASSERT_TRUE(okOwed && krOwed);
        EXPECT_EQ(*okOwed, *tabOk);
        EXPECT_EQ(*krOwed, *tabKr);
        // Nothing owed is asked for twice: after an underpayment the fees run from next month on.
        if (*okOwed > platform::Money{}) {
            EXPECT_EQ(okFrom, nextMonth);
        }
        if (*krOwed > platform::Money{}) {
            EXPECT_EQ(krFrom, nextMonth);
        }
        owing += *okOwed > platform::Money{} || *krOwed > platform::Money{};
    }
    EXPECT_GE(owing, 1);
}

} // namespace

// A year without its fee rows: the login says so and the program opens; a suspension whose debt
// would be computed from the year's fees is refused with nothing stored, while a payment is booked
// with the amount the clerk typed, as the dialog shows amounts.
TEST(ComposedLedger, AYearWithoutItsFeesIsSaidAndNoFigureIsStoredFromIt)
{
    auto program = ComposedProgram::regional(30);
    const int year = QDate::currentDate().year();
    const auto [wrk, number] = firstActiveMember(*program, QStringLiteral("dataprzyjecia < '%1-01-01'").arg(year - 1));
    ASSERT_FALSE(wrk.isEmpty());
    program->execLocal(withoutFeesOf(year, {QStringLiteral("skladki_relv"), QStringLiteral("skladki_narv"),
                                            QStringLiteral("skladki_wpisowe"), QStringLiteral("skladki_ubezp")}));
    program->show();
    reg::TfmMain& main = program->main();
    platform::ScriptedUiService& ui = program->ui();
    EXPECT_TRUE(ui.messageTexts().contains(app::MissingFeesMessage(year))) << ui.messageTexts().join(u'|').toStdString();
    ASSERT_TRUE(app::Application::instance().session().LoggedIn);
    EXPECT_EQ(main.FeeRelv, 0);
    const int row = rowOfNumber(main, number);
    ASSERT_GE(row, 0);
    selectMember(main, row);

    ProgramDatabase db(*program);
    const QString entriesOf = QStringLiteral("select count(*) from zawiesz where wrk_id = %1").arg(wrk);
    const int entries = db.count(entriesOf);
    // A suspension from last year, whose fees are there: its debt is the current year's fee a month.
    showTab(main, "tsZawieszenia");
    ui.clearRecords();
    QString offered = QStringLiteral("<not shown>");
    ui.queueDialogScript([&](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edUchwalaOd"))->setText(QStringLiteral("U/7/%1").arg(year));
        d.findChild<QDateEdit*>(QStringLiteral("dtpOd"))->setDate(QDate(year - 1, 6, 15));
        offered = d.findChild<QLineEdit*>(QStringLiteral("edDlug"))->text();
        d.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        return d.result();
    });
    clickButton(main, "bbZawieszAdd");
    EXPECT_EQ(offered, QString()) << "no debt computed as 0";
    EXPECT_EQ(ui.messageTexts(), QStringList{app::MissingFeesMessage(year)});
    EXPECT_EQ(db.count(entriesOf), entries);

    // A payment: the kind leaves the amount to the clerk, who types it as the dialog shows amounts.
    showTab(main, "tsWplaty");
    ui.clearRecords();
    const QString balanceOf = QStringLiteral("select coalesce((select kwota from saldo where wrk_id = %1), 0) from rdb$database").arg(wrk);
    const auto before = platform::Money::parse(db.value(balanceOf).toString());
    ASSERT_TRUE(before.has_value());
    QString kindAmount;
    ui.queueDialogScript([&](QDialog& d) {
        auto* kind = d.findChild<QComboBox*>(QStringLiteral("cbRodzaj"));
        auto* amount = d.findChild<QLineEdit*>(QStringLiteral("edKwota"));
        amount->setText(QStringLiteral("150"));
        kind->setCurrentIndex(kind->findData(2));
        emit kind->activated(kind->currentIndex());
        kindAmount = amount->text();
        kind->setCurrentIndex(kind->findData(9));
        emit kind->activated(kind->currentIndex());
        amount->clear();
        amount->insert(QStringLiteral("1 234,99 zł")); // typed, as the dialog shows amounts
        d.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        return d.result();
    });
    clickButton(main, "bbWplAdd");
    EXPECT_EQ(kindAmount, QStringLiteral("150"));
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(db.count(QStringLiteral("select count(*) from wplaty where wrk_id = %1 and rodzaj = 9 and kwota = 1234.99 "
                                      "and valid = '1'").arg(wrk)),
              1);
    EXPECT_EQ(platform::Money::parse(db.value(balanceOf).toString()), *before + platform::Money::parse(QStringLiteral("1234.99")).value());
}

// This year's entry fee missing alone: the login says so, and "Pobierz wpisowe", shown by next year's
// fees, books nothing rather than a charge of 0.
TEST(ComposedLedger, WithoutThisYearsEntryFeeItsChargeIsRefused)
{
    auto program = ComposedProgram::regional(30);
    const int year = QDate::currentDate().year();
    const auto [wrk, number] = firstActiveMember(*program, QStringLiteral("1 = 1"));
    ASSERT_FALSE(wrk.isEmpty());
    QStringList statements = withoutFeesOf(year, {QStringLiteral("skladki_wpisowe")});
    statements << QStringLiteral("update workers set stan = 9 where wrk_id = %1").arg(wrk)
               << QStringLiteral("update dt_system set wplaty_konieczne = 1")
               << QStringLiteral("update skladki_relv set val = val - 10 where rok = %1").arg(year + 1)
               << QStringLiteral("update skladki_narv set val = val - 10 where rok = %1").arg(year + 1)
               << QStringLiteral("update wplaty set valid = '0' where rodzaj = 1 and wrk_id = %1").arg(wrk)
               << QStringLiteral("insert into wplaty (id, wrk_id, datawplaty, kwota, okres_od, okres_do, rodzaj, dostep, valid, dw) "
                                 "select gen_id(id_wpl, 1), %1, current_timestamp, 10, timestamp '2002-12-31', "
                                 "timestamp '2002-12-31', 9, (select first 1 relv_id_ from dt_system), '1', '0' "
                                 "from rdb$database").arg(wrk)
               << QStringLiteral("update or insert into saldo (wrk_id, kwota) values (%1, 5000) matching (wrk_id)").arg(wrk)
               << QStringLiteral("update or insert into saldo_narv (wrk_id, kwota) values (%1, 5000) matching (wrk_id)").arg(wrk);
    program->execLocal(statements);
    program->show();
    reg::TfmMain& main = program->main();
    platform::ScriptedUiService& ui = program->ui();
    EXPECT_TRUE(ui.messageTexts().contains(app::MissingFeesMessage(year))) << ui.messageTexts().join(u'|').toStdString();
    const int row = rowOfNumber(main, number);
    ASSERT_GE(row, 0);
    selectMember(main, row);
    showTab(main, "tsWplaty");
    ASSERT_TRUE(balanceButtons(main).entryFee);

    ProgramDatabase db(*program);
    const QString chargesOf = QStringLiteral("select count(*) from wplaty where wrk_id = %1 and rodzaj = 1").arg(wrk);
    const int charges = db.count(chargesOf);
    ui.clearRecords();
    clickButton(main, "bbWpisowe");
    EXPECT_EQ(ui.messageTexts(), QStringList{app::MissingFeesMessage(year)});
    EXPECT_EQ(db.count(chargesOf), charges);
    EXPECT_EQ(platform::Money::parse(db.value(QStringLiteral("select kwota from saldo where wrk_id = %1").arg(wrk)).toString()),
              platform::Money::fromZloty(5000));
}

TEST(ComposedLedger, TheRegionalCalculatorCountsTheDayTheTabShows)
{
    auto program = ComposedProgram::regional(40);
    expectTheCalculatorOfTheDayTheTabShows(*program, false);
}

TEST(ComposedLedger, TheNationalCalculatorCountsTheDayTheTabShows)
{
    auto program = ComposedProgram::national(100);
    expectTheCalculatorOfTheDayTheTabShows(*program, true);
}
