// The running number of a new member in the program as main() puts it together: "Dodaj osobę" on a
// register whose numbers of the year were partly migrated from an older system (no short number, a
// short number off the rule, no cross-border flag) offers the number after the highest one held, and
// its OK never stores a number held already, also when an import stores that number meanwhile.
#include "tests/program/ComposedProgram.h"

#include "data/TdmFib.h"
#include "platform/ScriptedUiService.h"
#include "register/TfmMain.h"
#include "tests/register/QtPrinters.h"
#include "tests/support/HttpFake.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>

#include <gtest/gtest.h>

using testsupport::ComposedProgram;
using namespace Qt::StringLiterals;

namespace {

template <typename T>
T* control(QDialog& dialog, const QString& name)
{
    T* found = dialog.findChild<T*>(name);
    if (!found)
        ADD_FAILURE() << "no control " << name.toStdString();
    return found;
}

// Fills what a regular member needs besides the number the dialog offers.
void fillMember(QDialog& dialog)
{
    control<QLineEdit>(dialog, u"leImie"_s)->setText(u"Józef"_s);
    control<QLineEdit>(dialog, u"leNazwisko"_s)->setText(u"Źdźbło"_s);
    control<QLineEdit>(dialog, u"mePesel"_s)->setText(u"44051401359"_s);
    control<QComboBox>(dialog, u"cbDPoczta"_s)->setEditText(u"Warszawa"_s);
    control<QPushButton>(dialog, u"bbDK"_s)->click();
    if (control<QLineEdit>(dialog, u"leKontoOk"_s)->text().isEmpty())
        dialog.findChild<QAbstractButton*>(u"sbOKbank"_s)->click();
}

} // namespace

TEST(MemberNumberDialog, OffersTheNextNumberOfMigratedRowsAndNeverStoresOneTwice)
{
    testsupport::HttpFake central;
    auto program = ComposedProgram::regional(40);
    program->setIni(u"Settings/CbdServerHost"_s, u"127.0.0.1:%1"_s.arg(central.port()));
    // This year's numbers above the demo register's: by the rule, an old row with neither short
    // number nor flag, a short number off the rule, no short number.
    const QString year = QString::number(QDate::currentDate().year() % 100).rightJustified(2, u'0');
    auto insert = [&year](const QString& number, const QString& shortNr, const QString& transgr, const QString& surname) {
        return u"INSERT INTO WORKERS (NR_IDENT, SHORT_NR, TRANSGR, NAZWISKO, IMIONA, STAN) VALUES ('%1/%2', %3, %4, '%5', "
               "'Jan', 1)"_s.arg(number, year, shortNr, transgr, surname);
    };
    program->execLocal({insert(u"QEV/BD/8041"_s, u"'"_s + year + u"8041'"_s, u"0"_s, u"Ćwik"_s),
                        insert(u"QEV/BO/8042"_s, u"NULL"_s, u"NULL"_s, u"Dąb"_s),
                        insert(u"QEV/BO/8043"_s, u"'8043'"_s, u"0"_s, u"Żak"_s),
                        insert(u"QEV/IS/8044"_s, u"NULL"_s, u"0"_s, u"Łoś"_s)});
    program->show();
    platform::ScriptedUiService& ui = program->ui();
    ui.setDefaultDialogResult(QDialog::Accepted); // the check's result window, if any, goes on

    QString offered, branch, afterClash;
    QStringList clashMessages;
    ui.queueDialogScript([&](QDialog& dialog) {
        auto* years = control<QComboBox>(dialog, u"cbNrRok"_s);
        auto* running = control<QLineEdit>(dialog, u"edNrNr"_s);
        if (!years || !running)
            return int(QDialog::Rejected);
        years->setCurrentIndex(years->findText(year));
        emit years->activated(years->currentIndex());
        offered = running->text();
        branch = control<QComboBox>(dialog, u"cbNrBranza"_s)->currentText();
        fillMember(dialog);

        // An import stores the offered number meanwhile, as an older system wrote it.
        program->execLocal({insert(u"QEV/BD/"_s + offered, u"NULL"_s, u"NULL"_s, u"Import"_s)});
        ui.clearRecords();
        control<QPushButton>(dialog, u"bbOk"_s)->click();
        clashMessages = ui.messageTexts();
        afterClash = running->text();
        ui.clearRecords();
        control<QPushButton>(dialog, u"bbOk"_s)->click();
        return dialog.result();
    });
    program->main().runCommand(u"bbDodajOsobeClick"_s);

    EXPECT_EQ(offered, u"8045"_s);
    EXPECT_EQ(clashMessages, QStringList{u"W czasie wprowadzania danych dodano do bazy osobę o numerze 8045/%1, "
                                         "zostanie on ponownie wygenerowany!"_s.arg(year)});
    EXPECT_EQ(afterClash, u"8046"_s);
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const QSqlDatabase db = data::dmFib()->ibdGalmo.transaction(u"ibTrans"_s).database();
    EXPECT_EQ(testsupport::queryRows(db, u"SELECT NR_IDENT FROM WORKERS WHERE NAZWISKO = 'Źdźbło'"_s),
              QStringList{u"QEV/%1/8046/%2"_s.arg(branch, year)});
    // No running number of the ordinary sequence is held twice.
    EXPECT_EQ(testsupport::queryRows(db, u"SELECT RIGHT(NR_IDENT, 7) FROM WORKERS WHERE COALESCE(TRANSGR, 0) = 0 "
                                         "GROUP BY 1 HAVING COUNT(*) > 1"_s),
              QStringList());
}

// A register an earlier release left with a member stored cross-border under an ordinary branch
// (QEV/BO/…6 with the cross-border flag) beside ordinary numbers up to …5: a clerk who ticks the
// cross-border box and then chooses "BO" adds an ordinary member, numbered after both.
TEST(MemberNumberDialog, ABranchChosenAfterTheBoxMakesAnOrdinaryMemberNumberedAfterEveryHeldOne)
{
    testsupport::HttpFake central;
    auto program = ComposedProgram::regional(40);
    program->setIni(u"Settings/CbdServerHost"_s, u"127.0.0.1:%1"_s.arg(central.port()));
    const QString year = QString::number(QDate::currentDate().year() % 100).rightJustified(2, u'0');
    program->execLocal({u"INSERT INTO WORKERS (NR_IDENT, SHORT_NR, TRANSGR, NAZWISKO, IMIONA, STAN) VALUES "
                        "('QEV/BD/9005/%1', '%19005', 0, 'Ćwik', 'Jan', 1)"_s.arg(year),
                        u"INSERT INTO WORKERS (NR_IDENT, SHORT_NR, TRANSGR, NAZWISKO, IMIONA, STAN) VALUES "
                        "('QEV/BO/9006/%1', '%19006', 1, 'Dąb', 'Jan', 1)"_s.arg(year)});
    program->show();
    platform::ScriptedUiService& ui = program->ui();
    ui.setDefaultDialogResult(QDialog::Accepted);

    QString crossBorderOffer, ordinaryOffer;
    bool boxAfterBranch = true;
    ui.queueDialogScript([&](QDialog& dialog) {
        auto* years = control<QComboBox>(dialog, u"cbNrRok"_s);
        auto* branches = control<QComboBox>(dialog, u"cbNrBranza"_s);
        auto* running = control<QLineEdit>(dialog, u"edNrNr"_s);
        auto* box = control<QAbstractButton>(dialog, u"cbTransgr"_s);
        if (!years || !branches || !running || !box)
            return int(QDialog::Rejected);
        years->setCurrentIndex(years->findText(year));
        emit years->activated(years->currentIndex());
        box->click();
        crossBorderOffer = branches->currentText() + u'/' + running->text();
        branches->setCurrentIndex(branches->findText(u"BO"_s));
        emit branches->activated(branches->currentIndex());
        boxAfterBranch = box->isChecked();
        ordinaryOffer = branches->currentText() + u'/' + running->text();
        fillMember(dialog);
        ui.clearRecords();
        control<QPushButton>(dialog, u"bbOk"_s)->click();
        return dialog.result();
    });
    program->main().runCommand(u"bbDodajOsobeClick"_s);

    EXPECT_EQ(crossBorderOffer, u"TR/9007"_s);
    EXPECT_FALSE(boxAfterBranch);
    EXPECT_EQ(ordinaryOffer, u"BO/9007"_s);
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const QSqlDatabase db = data::dmFib()->ibdGalmo.transaction(u"ibTrans"_s).database();
    EXPECT_EQ(testsupport::queryRows(db, u"SELECT NR_IDENT, TRANSGR FROM WORKERS WHERE NAZWISKO = 'Źdźbło'"_s),
              QStringList{u"QEV/BO/9007/%1|0"_s.arg(year)});
}
