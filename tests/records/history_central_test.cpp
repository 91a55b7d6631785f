// The national office's correspondence, number history and event list against the test PostgreSQL
// server: the central rows, written with every value bound.
#include "app/Application.h"
#include "app/Session.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/ScriptedUiService.h"
#include "records/TfmKoresp.h"
#include "records/TfmListaZdarzen.h"
#include "records/TfmNumerHist.h"
#include "tests/records/CentralFixture.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

using platform::Dataset;

using CentralHistoryTest = recordstest::CentralRecordsTest;

// The national add stores each letter with its values bound (a text with quotes stays as typed),
// shows no statement, lists the letter at once and stays open for the next one.
TEST_F(CentralHistoryTest, CorrespondenceAddStoresTheTextLiterallyAndStaysOpen)
{
    // Opened before the dialog and never refreshed by the test, so the row count checked further
    // down can only come from the add reading the list again.
    Dataset& letters = central[QStringLiteral("OraTableKoresp")];
    letters.open();
    // An apostrophe, a text that would change the meaning of a statement it was pasted into, and
    // Polish letters outside ASCII. Each must come back from the server exactly as typed.
    const QString texts[] = {QStringLiteral("O'Brien"), QStringLiteral("x' or '1'='1"), QStringLiteral("Żółć")};
    records::TfmKorespAdd add(local, &central);
    // The script is queued first because execDialog below runs it while the dialog is open.
    ui.queueDialogScript([&](QDialog& d) {
        auto* kinds = d.findChild<QComboBox*>(QStringLiteral("cbRodzaj"));
        EXPECT_EQ(kinds->count(), 3);
        // Indexes count from zero, so 2 is the third kind. It is chosen once, before the loop, and
        // the query below expects code 3 on all three letters, so the choice must outlast each
        // add.
        kinds->setCurrentIndex(2);
        for (const QString& text : texts) {
            d.findChild<QPlainTextEdit*>(QStringLiteral("meOpis"))->setPlainText(text);
            d.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
            EXPECT_TRUE(d.isVisible());
        }
        // OK never closes this dialog, so the script has to end it. Rejected does not take back
        // the letters already stored.
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(add);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();
    // The third kind of the dictionary, by its code.
    EXPECT_EQ(value(QStringLiteral("select count(*) from koresp_narv where wrk_id = 10 and relv_id = '1' and rodzaj = 3 "
                                   "and odebrana = 0 and datawyslania::date = date '%1'")
                        .arg(QDate::currentDate().toString(Qt::ISODate))).toInt(), 3);
    // The text is bound here as well, so each lookup compares with what was typed. A count of 1
    // rules out both a changed text and a letter stored twice.
    for (const QString& text : texts)
        EXPECT_EQ(central.dbBud().queryValue(QStringLiteral("select count(*) from koresp_narv where opis = :OPIS"),
                                             {{QStringLiteral("OPIS"), text}}).toInt(), 1)
            << text.toStdString();
    EXPECT_EQ(value(QStringLiteral("select dostep from koresp_narv limit 1")).toString(), QStringLiteral("x"));
    EXPECT_EQ(letters.rowCount(), 3); // re-read

    // A statement the server refuses: the failure is told, nothing is stored and the dialog stays.
    central.dbBud().exec(QStringLiteral("alter table koresp_narv add constraint opis_short check (length(opis) < 5) not valid"));
    // The constraint is added as "not valid", so PostgreSQL leaves the stored rows alone although
    // "O'Brien" has 7 characters, but checks each new one. The text typed below has 13 characters
    // and breaks the limit of fewer than 5.
    records::TfmKorespAdd failing(local, &central);
    ui.queueDialogScript([&](QDialog& d) {
        d.findChild<QPlainTextEdit*>(QStringLiteral("meOpis"))->setPlainText(QStringLiteral("za długi opis"));
        d.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        EXPECT_EQ(ui.lastMessage(), records::LetterAddFailedText);
        EXPECT_TRUE(d.isVisible());
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(failing);
    // The three letters of the first part are still the only ones.
    EXPECT_EQ(value(QStringLiteral("select count(*) from koresp_narv")).toInt(), 3);
}

// The central register has no foreign keys to its members: a letter for a member another
// connection deleted while the dialog was open is refused with a word, and nothing is stored.
TEST_F(CentralHistoryTest, CorrespondenceForAMemberAnotherDeskDeletedIsRefused)
{
    // A second connection with the same parameters plays the other desk, so the delete comes from
    // outside the connection the dialog works on.
    platform::Connection other;
    other.params() = central.dbBud().params();
    other.open();
    records::TfmKorespAdd add(local, &central);
    ui.queueDialogScript([&](QDialog& d) {
        // Deleted from within the script: the member is there when the dialog is built and gone by
        // the time OK is clicked.
        other.exec(QStringLiteral("delete from workers where wrk_id = 10 and relv_id = '1'"));
        d.findChild<QPlainTextEdit*>(QStringLiteral("meOpis"))->setPlainText(QStringLiteral("Wezwanie"));
        d.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        // The whole list is compared, so the refusal must be the only message shown.
        EXPECT_EQ(ui.messageTexts(), QStringList{data::Tdb::MemberGoneText()});
        EXPECT_TRUE(d.isVisible());
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(add);
    EXPECT_EQ(value(QStringLiteral("select count(*) from koresp_narv")).toInt(), 0);
}

// The grid lists the numbers the member gave up, newest change first, by following the rows back
// from DOS/BO/0001 to DOS/IS/0001 and then to DOS/IE/0001.
TEST_F(CentralHistoryTest, NumberHistoryFollowsTheChainAndTheBranchChangeStaysDisabled)
{
    // The third row belongs to another chain, ending in DOS/BO/0009. It must stay out, which is
    // why two rows are expected and not three.
    central.dbBud().exec(QStringLiteral(
        "insert into zmiananru (nr_ident, dst_nr_ident, data) values ('DOS/IE/0001', 'DOS/IS/0001', '2020-02-01'), "
        "('DOS/IS/0001', 'DOS/BO/0001', '2022-06-15'), ('DOS/XX/0009', 'DOS/BO/0009', '2021-01-01')"));
    // The second callback answers true whatever it is asked, so it cannot be the reason the branch
    // change button is disabled.
    records::TfmNumerHist history(local, &central, {[] {}, [](const QString&) { return true; }});
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("bbNrChange"))->isEnabled());
        auto* grid = d.findChild<QTableView*>(QStringLiteral("DBGrid1"));
        EXPECT_EQ(grid->model()->rowCount(), 2);
        EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("DOS/IS/0001"));
        EXPECT_EQ(grid->model()->index(1, 1).data().toString(), QStringLiteral("DOS/IE/0001"));
        return int(QDialog::Accepted);
    });
    platform::ui().execDialog(history);
}

// Six rows go in, yet just three of them appear, after the admission line taken from the member.
// The payment and the insurance with valid '0' are left out, and so is the row of wplaty_narv.
TEST_F(CentralHistoryTest, EventListLeavesOutCancelledAndSupersededRows)
{
    for (const char* sql : {
             "insert into wplaty (wrk_id, relv_id, rodzaj, kwota, okres_od, okres_do) values (10, '1', 2, 100, '2023-07-01', '2023-12-31')",
             "insert into wplaty (wrk_id, relv_id, rodzaj, kwota, okres_od, okres_do, valid) values (10, '1', 5, 100, '2024-07-01', '2024-12-31', '0')",
             "insert into wplaty_narv (wrk_id, relv_id, rodzaj, kwota, okres_od, okres_do) values (10, '1', 3, 100, '2023-01-01', '2023-12-31')",
             "insert into ubezp (wrk_id, relv_id, okres_od, okres_do) values (10, '1', '2024-01-01', '2024-12-31')",
             "insert into ubezp (wrk_id, relv_id, okres_od, okres_do, valid) values (10, '1', '2025-01-01', '2025-12-31', '0')",
             "insert into zawiesz (wrk_id, relv_id, rodzaj, data_od, data_do) values (10, '1', 1, '2012-03-01', '2012-09-30')",
         })
        central.dbBud().exec(QString::fromUtf8(sql));
    records::TfmListaZdarzen events(local, &central);
    ui.queueDialogScript([&](QDialog& d) {
        auto* grid = d.findChild<QTableWidget*>(QStringLiteral("listGrid"));
        QStringList texts;
        // Row 0 of the grid holds the column headings, so the events start at row 1. Column 2 is
        // the description.
        for (int row = 1; row < grid->rowCount(); ++row)
            texts << grid->item(row, 2)->text();
        // Comparing the complete list also checks the order, which runs by starting date: 2012,
        // 2023, 2024 after the admission.
        EXPECT_EQ(texts, (QStringList{QStringLiteral("przyjęty - status: CZYNNY"),
                                      QStringLiteral("zawieszenie od 2012-03-01 do 2012-09-30"),
                                      QStringLiteral("ważność od 2023-07-01 do 2023-12-31"),
                                      QStringLiteral("ubezpieczenie od 2024-01-01 do 2024-12-31")}));
        return int(QDialog::Accepted);
    });
    platform::ui().execDialog(events);
}
