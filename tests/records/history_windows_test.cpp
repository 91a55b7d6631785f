// Correspondence, the number history and the event list of a regional office, offscreen against a
// fresh local database, each reached through the command the main window runs.
#include "records/TfmKoresp.h"
#include "records/TfmListaZdarzen.h"
#include "tests/records/RecordsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>

using namespace recordstest;
using platform::Dataset;
using records::NoLetterDescriptionText;
using records::NoLetterKindText;
using records::NoPersonText;

namespace {


// Collects the texts of one column below the heading row. A cell without an item gives an empty
// string, so the result keeps one entry for each row and positions still match the grid.
QStringList gridColumn(QTableWidget* grid, int column)
{
    QStringList texts;
    for (int row = 1; row < grid->rowCount(); ++row)
        texts << (grid->item(row, column) ? grid->item(row, column)->text() : QString());
    return texts;
}

} // namespace

// One dialog is taken through three refusals and then a successful OK. Each step mends just what
// the previous message complained of, so every check is reached on its own and the dialog has to
// keep the input between clicks.
TEST_F(RecordsTest, CorrespondenceAddChecksItsInputStoresTheKindsCodeAndKeepsTheCurrentLetter)
{
    // The IDs are fixed so that the new letter can be found later as the one that is neither 51
    // nor 52.
    for (const char* sql : {
             "INSERT INTO KORESP (ID, WRK_ID, DATAWYSLANIA, RODZAJ, ODEBRANA, OPIS) VALUES (51, 1, '2024-01-05', 1, 1, 'Stare')",
             "INSERT INTO KORESP (ID, WRK_ID, DATAWYSLANIA, RODZAJ, ODEBRANA, OPIS) VALUES (52, 1, '2024-02-05', 1, 0, 'Nowsze')",
         })
        fib.ibTransInsert().exec(QString::fromUtf8(sql));
    fibtest::openWithMasters(ds("IBTKoresp"));
    ds("IBTKoresp").fetchAll();
    // The list is placed on the older letter on purpose: staying on 51 after the add can then be
    // told from jumping to the new letter. Without this position the last check would mean
    // nothing, hence the ASSERT.
    ASSERT_TRUE(ds("IBTKoresp").locate(QStringLiteral("ID"), {51}));

    ui.queueDialogScript([&](QDialog& d) {
        auto* kinds = child<QComboBox>(d, "cbRodzaj");
        EXPECT_EQ(kinds->currentIndex(), 0);
        EXPECT_EQ(child<QDateEdit>(d, "dtpData")->maximumDate(), QDate::currentDate()); // no future letters
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), NoLetterDescriptionText);
        // Index -1 leaves the combo box with nothing chosen. The description is filled in at the
        // same time, so the missing kind is the only thing left to refuse.
        kinds->setCurrentIndex(-1);
        child<QPlainTextEdit>(d, "meOpis")->setPlainText(QStringLiteral("x' or '1'='1"));
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), NoLetterKindText);
        kinds->setCurrentIndex(2);
        child<QDateEdit>(d, "dtpData")->setDate(QDate(2024, 3, 4));
        // With the switch at 0 the guard refuses a letter that is otherwise complete. The dataset
        // must be back in Browse, not left in a half-made insert, and the table still holds two
        // rows.
        setSwitch(0);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), GuardText);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ds("IBTKoresp").state(), Dataset::State::Browse);
        EXPECT_EQ(count(QStringLiteral("KORESP")), 2);
        // Nothing is typed again after the switch is turned back on, so the values checked below
        // are the ones the dialog kept through the refusal.
        setSwitch(1);
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("bbKorespAddClick");
    ASSERT_EQ(ui.dialogs().last(), QStringLiteral("fmKorespAdd"));
    // An ASSERT, because the queries below read "the" new letter and make sense only when exactly
    // one was added.
    ASSERT_EQ(count(QStringLiteral("KORESP")), 3);
    // A template for reading one column of the new letter: %1 becomes the column name.
    const QString newest = QStringLiteral("SELECT %1 FROM KORESP WHERE ID NOT IN (51, 52)");
    // The third entry of the list is the dictionary's code 3, and a new letter is not yet received.
    EXPECT_EQ(value(newest.arg("RODZAJ")).toInt(), value(QStringLiteral("SELECT KOD FROM DT_KOR_RODZAJ ORDER BY KOD ROWS 3 TO 3")).toInt());
    EXPECT_EQ(value(newest.arg("ODEBRANA")).toInt(), 0);
    EXPECT_EQ(value(newest.arg("OPIS")).toString(), QStringLiteral("x' or '1'='1"));
    EXPECT_EQ(value(newest.arg("DATAWYSLANIA")).toDate(), QDate(2024, 3, 4));
    EXPECT_EQ(ds("IBTKoresp").rowCount(), 3);
    EXPECT_EQ(ds("IBTKoresp").value(QStringLiteral("ID")).toInt(), 51); // the list stays where it was
}

// The same letter is edited twice. The first pass ends without OK and must leave no trace, the
// second changes every field and must store them all.
TEST_F(RecordsTest, CorrespondenceEditRecordsReceiptAndCancelDiscards)
{
    fib.ibTransInsert().exec(QStringLiteral(
        "INSERT INTO KORESP (ID, WRK_ID, DATAWYSLANIA, RODZAJ, ODEBRANA, OPIS) VALUES (51, 1, '2024-01-05', 1, 0, 'Pismo')"));
    fibtest::openWithMasters(ds("IBTKoresp"));

    // The text is changed but OK is never clicked. The dialog's end has to cancel the edit, which
    // shows as a dataset in Browse and the old text in the table.
    ui.queueDialogScript([&](QDialog& d) {
        child<QPlainTextEdit>(d, "dbmeOpis")->setPlainText(QStringLiteral("Zmienione"));
        return int(QDialog::Rejected);
    });
    run("bbKorespEditClick");
    EXPECT_EQ(ds("IBTKoresp").state(), Dataset::State::Browse);
    EXPECT_EQ(value(QStringLiteral("SELECT OPIS FROM KORESP WHERE ID = 51")).toString(), QStringLiteral("Pismo"));

    ui.queueDialogScript([&](QDialog& d) {
        // The window must open with the stored values, and not with what the abandoned edit left
        // behind.
        EXPECT_EQ(child<QDateEdit>(d, "dbeData")->date(), QDate(2024, 1, 5));
        EXPECT_FALSE(child<QCheckBox>(d, "DBCheckBox1")->isChecked());
        // click() is used instead of setChecked() because it also sends the clicked signal, as a
        // real click does.
        child<QCheckBox>(d, "DBCheckBox1")->click();
        child<QPlainTextEdit>(d, "dbmeOpis")->setPlainText(QStringLiteral("Żółć"));
        auto* kinds = child<QComboBox>(d, "dbcbRodzaj");
        kinds->setCurrentIndex(1);
        // setCurrentIndex() does not send activated, which Qt keeps for a choice made by the user.
        // The script sends it by hand, so that code listening for the user's choice runs.
        emit kinds->activated(1);
        child<QDateEdit>(d, "dbeData")->setDate(QDate(2024, 1, 7));
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("bbKorespEditClick");
    EXPECT_EQ(ds("IBTKoresp").state(), Dataset::State::Browse);
    EXPECT_EQ(value(QStringLiteral("SELECT ODEBRANA FROM KORESP WHERE ID = 51")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT OPIS FROM KORESP WHERE ID = 51")).toString(), QStringLiteral("Żółć"));
    // Index 1 in the box is the second code in KOD order, which ROWS 2 TO 2 reads from the
    // dictionary. The test therefore holds no code of its own.
    EXPECT_EQ(value(QStringLiteral("SELECT RODZAJ FROM KORESP WHERE ID = 51")).toInt(),
              value(QStringLiteral("SELECT KOD FROM DT_KOR_RODZAJ ORDER BY KOD ROWS 2 TO 2")).toInt());
    EXPECT_EQ(value(QStringLiteral("SELECT DATAWYSLANIA FROM KORESP WHERE ID = 51")).toDate(), QDate(2024, 1, 7));
}

// Runs the window twice: for a member with two changes of number and a user who may change the
// branch, then for a member with none and a user holding one data right alone.
TEST_F(RecordsTest, NumberHistoryListsEachReplacedNumberAndNeedsBothDataRightsToChangeBranch)
{
    for (const char* sql : {
             "INSERT INTO ZMIANANRU (ID, NR_IDENT, DST_NR_IDENT, DATA) VALUES (1, 'QEV/IE/0001', 'QEV/IS/0001', '2020-02-01')",
             "INSERT INTO ZMIANANRU (ID, NR_IDENT, DST_NR_IDENT, DATA) VALUES (2, 'QEV/IS/0001', 'QEV/BO/0001', '2022-06-15')",
         })
        fib.ibTransInsert().exec(QString::fromUtf8(sql));
    fibtest::openWithMasters(ds("IBTNumHist"));
    bool changed = false;
    // The command behind the button is registered as one that just sets a flag, so the click can
    // be observed without a branch change taking place.
    commands.add(QStringLiteral("mmiNrChangeClick"), [&] { changed = true; });

    ui.queueDialogScript([&](QDialog& d) {
        auto* grid = child<QTableView>(d, "DBGrid1");
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Data zmiany"));
        EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Poprzedni numer"));
        EXPECT_EQ(grid->model()->rowCount(), 2);
        // Newest change first: row 0 shows the number given up in 2022, row 1 the one given up in
        // 2020. The member's present number, QEV/BO/0001, is not listed as a previous one.
        EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("QEV/IS/0001"));
        // Only the beginning is compared, so anything the cell shows after the date does not
        // matter.
        EXPECT_TRUE(grid->model()->index(0, 0).data().toString().startsWith(QStringLiteral("2022-06-15")));
        EXPECT_EQ(grid->model()->index(1, 1).data().toString(), QStringLiteral("QEV/IE/0001"));
        auto* change = child<QPushButton>(d, "bbNrChange");
        EXPECT_TRUE(change->isEnabled());
        change->click();
        return int(QDialog::Accepted);
    });
    run("BitBtn3Click");
    EXPECT_EQ(ui.dialogs().last(), QStringLiteral("fmNumerHist"));
    EXPECT_TRUE(changed);

    // AllRights is cleared so that the list of privileges decides. DANE_R by itself must leave the
    // button disabled.
    main->role.AllRights = 0;
    main->role.Privileges = QStringList{QStringLiteral("DANE_R")};
    goTo(2); // never changed branch
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_EQ(child<QTableView>(d, "DBGrid1")->model()->rowCount(), 0);
        EXPECT_FALSE(child<QPushButton>(d, "bbNrChange")->isEnabled());
        return int(QDialog::Accepted);
    });
    run("BitBtn3Click");
}

// Checks which events are listed, the filter by kind, the move to another member and the answer
// when there is no member at all.
TEST_F(RecordsTest, EventListShowsValidPeriodsOnlyAndFollowsTheMember)
{
    // Rows 302, 312 and 322 carry VALID '0' and must not appear. Suspension 321 ends on
    // 2002-12-31, before its start on 2012-03-01, and its line is expected to show the start
    // alone. Member 2 gets an admission date and nothing else.
    for (const char* sql : {
             "UPDATE WORKERS SET DATAPRZYJECIA = '2010-05-04' WHERE WRK_ID IN (1, 2)",
             "INSERT INTO WPLATY (ID, WRK_ID, RODZAJ, KWOTA, OKRES_OD, OKRES_DO) VALUES (301, 1, 2, 100, '2023-07-01', '2023-12-31')",
             "INSERT INTO WPLATY (ID, WRK_ID, RODZAJ, KWOTA, OKRES_OD, OKRES_DO, VALID) VALUES (302, 1, 2, 100, '2024-07-01', '2024-12-31', '0')",
             "INSERT INTO UBEZP (ID, WRK_ID, OKRES_OD, OKRES_DO) VALUES (311, 1, '2024-01-01', '2024-12-31')",
             "INSERT INTO UBEZP (ID, WRK_ID, OKRES_OD, OKRES_DO, VALID) VALUES (312, 1, '2025-01-01', '2025-12-31', '0')",
             "INSERT INTO ZAWIESZ (ID, WRK_ID, RODZAJ, DATA_OD, DATA_DO) VALUES (321, 1, 1, '2012-03-01', '2002-12-31')",
             "INSERT INTO ZAWIESZ (ID, WRK_ID, RODZAJ, DATA_OD, DATA_DO, VALID) VALUES (322, 1, 1, '2013-03-01', '2013-04-01', '0')",
         })
        fib.ibTransInsert().exec(QString::fromUtf8(sql));
    ds("IBTWorkers").close(); // the admission dates are read anew
    fibtest::openWithMasters(ds("IBTWorkers"));
    fibtest::openWithMasters(ds("IBTHistory"));
    // The datasets have just been opened again, so the member is chosen explicitly and not left to
    // where the opening put the cursor.
    goTo(1);

    ui.queueDialogScript([&](QDialog& d) {
        auto* grid = child<QTableWidget>(d, "listGrid");
        EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Data"));
        EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("Zdarzenie"));
        // Ordered by starting date across the kinds: admission 2010, suspension 2012, payment
        // 2023, insurance 2024.
        EXPECT_EQ(gridColumn(grid, 2), (QStringList{QStringLiteral("przyjęty - status: CZYNNY"),
                                                    QStringLiteral("zawieszenie od 2012-03-01"),
                                                    QStringLiteral("ważność od 2023-07-01 do 2023-12-31"),
                                                    QStringLiteral("ubezpieczenie od 2024-01-01 do 2024-12-31")}));
        EXPECT_EQ(gridColumn(grid, 1).first(), QStringLiteral("2010-05-04"));
        EXPECT_EQ(child<QLabel>(d, "laNazwisko")->text(), QStringLiteral("Kowalski"));
        // The filter works on the open window: the same grid is filled again, and the admission
        // line goes along with the other kinds.
        child<QRadioButton>(d, "rbUbezp")->click();
        EXPECT_EQ(gridColumn(grid, 2), QStringList{QStringLiteral("ubezpieczenie od 2024-01-01 do 2024-12-31")});
        return int(QDialog::Accepted);
    });
    run("bbListaZdarzenClick");

    goTo(2); // another member, the filter back at every event
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_TRUE(child<QRadioButton>(d, "rbAll")->isChecked());
        // Member 2 has no periods, so the admission is the single line. Any line left over from
        // member 1 would show here.
        EXPECT_EQ(gridColumn(child<QTableWidget>(d, "listGrid"), 2), QStringList{QStringLiteral("przyjęty - status: CZYNNY")});
        EXPECT_EQ(child<QLabel>(d, "laNazwisko")->text(), QStringLiteral("Nowak"));
        return int(QDialog::Accepted);
    });
    run("bbListaZdarzenClick");

    // Forgets the dialogs and messages recorded so far. Otherwise the check for no dialogs would
    // see the two windows opened above.
    ui.clearRecords();
    // A closed member dataset stands for having no current person. The command must say so and
    // stop before it opens a window.
    ds("IBTWorkers").close();
    run("bbListaZdarzenClick");
    EXPECT_EQ(ui.lastMessage(), NoPersonText);
    EXPECT_TRUE(ui.dialogs().isEmpty());
}
