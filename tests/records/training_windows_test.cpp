// The training catalogue, the member trainings and the training filter of the member list,
// offscreen against a fresh local database.
#include "records/TfmSzkolAdd.h"
#include "records/TfmSzkolFilter.h"
#include "register/MemberList.h"
#include "register/SearchCommands.h"
#include "tests/records/RecordsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <set>

using namespace recordstest;
using platform::Dataset;

namespace {

// Uses click() so that the box's click handler runs as it does for a user. A second click would
// untick the box, hence the test first; calling this again just replaces the text.
void filterOrganiser(QDialog& d, const QString& text)
{
    auto* box = d.findChild<QCheckBox*>(QStringLiteral("cbFiOrg"));
    if (!box->isChecked())
        box->click();
    d.findChild<QLineEdit*>(QStringLiteral("edFiOrg"))->setText(text);
}

} // namespace

// The script is queued first and runs when the button opens the dialog, so its checks are made
// while the dialog is showing. The steps build on each other: the filters are cleared before the
// add, and the count of 6 after it includes the new training.
TEST_F(RecordsTest, TrainingCatalogueFiltersCountsAddsAndDropsItsFilterOnClose)
{
    ui.queueDialogScript([&](QDialog& d) {
        Dataset& catalogue = ds("DT_SZKOL");
        EXPECT_EQ(catalogue.rowCount(), 5);
        child<QDateEdit>(d, "dtpDataOd")->setDate(QDate(2024, 3, 1));
        child<QDateEdit>(d, "dtpDataDo")->setDate(QDate(2024, 3, 31));
        EXPECT_EQ(catalogue.rowCount(), 5); // the dates count only while the period is ticked
        click(d, "cbFiData");
        EXPECT_EQ(catalogue.rowCount(), 4); // both ends included, the day after left out
        click(d, "bbRecCount");
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Liczba szkoleń spełniających podane kryteria: 4"));
        // The March period is still ticked here, so each count is of trainings that meet both
        // filters.
        const std::pair<const char*, int> organisers[] = {{"O'Brien", 1}, {"Żółć", 1}, {"%", 0}, {"_", 0}, {"QEV", 0}, {"Izba", 1}};
        for (const auto& [text, rows] : organisers) {
            filterOrganiser(d, QString::fromUtf8(text));
            EXPECT_EQ(catalogue.rowCount(), rows) << text;
        }
        // Both boxes are ticked by now, so these clicks untick them and the whole catalogue is
        // listed again before the add.
        click(d, "cbFiData");
        click(d, "cbFiOrg");
        // A training without description and organiser, refused once by the write guard.
        child<QDateEdit>(d, "dtpAddData")->setDate(QDate(2025, 1, 15));
        // With the switch at 0 the write is refused and the table keeps its 5 rows; the same click
        // after setSwitch(1) goes through.
        setSwitch(0);
        click(d, "bbAddOk");
        EXPECT_EQ(ui.lastMessage(), GuardText);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DT_SZKOL")).toInt(), 5);
        setSwitch(1);
        click(d, "bbAddOk");
        // The blank fields must be stored as NULL: a row holding empty strings would not be
        // counted here.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DT_SZKOL WHERE OPIS IS NULL AND ORGANIZATOR IS NULL")).toInt(), 1);
        // The answer has to be queued before the click, because the question is asked while the
        // click is being handled. A "no" leaves all 6 rows: the 5 from the start and the one just
        // added.
        ui.queueAnswer(false);
        click(d, "bbDelete");
        EXPECT_EQ(ui.questionTexts().last(), QStringLiteral("Napewno usunąć wybrane szkolenie?"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DT_SZKOL")).toInt(), 6);
        // The filter is left on when the dialog closes, so the 6 rows checked after run() show
        // that closing removed it from the shared dataset.
        filterOrganiser(d, QStringLiteral("Żółć"));
        click(d, "bbClose");
        return d.result();
    });
    run("bbSzkolBazaClick");
    EXPECT_EQ(ds("DT_SZKOL").rowCount(), 6);
}

// Tries the same training twice: first while an entry still refers to it, then after that entry is
// gone. Each attempt asks its question again, so each needs its own queued answer.
TEST_F(RecordsTest, TrainingCatalogueDeletesAnUnusedTraining)
{
    ui.queueDialogScript([&](QDialog& d) {
        ds("DT_SZKOL").fetchAll();
        EXPECT_TRUE(ds("DT_SZKOL").locate(QStringLiteral("ID"), {105}));
        ui.queueAnswer(true);
        click(d, "bbDelete"); // Nowak's entry refers to it
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Błąd usuwania szkolenia"));
        // Removes the referring entry directly in the table, which clears the way for the second
        // attempt.
        fib.ibTransInsert().exec(QStringLiteral("DELETE FROM SZKOL WHERE ID = 105"));
        ui.queueAnswer(true);
        // The Delete key in the grid must lead to the same question and deletion as the button.
        QTest::keyClick(child(d, "dbgSzkolenia"), Qt::Key_Delete);
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Szkolenie zostało usunięte"));
        click(d, "bbClose");
        return d.result();
    });
    run("bbSzkolBazaClick");
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DT_SZKOL WHERE ID = 105")).toInt(), 0);
}

TEST_F(RecordsTest, TrainingAddPicksFromTheFilteredCatalogueOrOnlyChooses)
{
    // Member 4 starts with no training entries, so the single row read at the end can only come
    // from this dialog.
    goTo(4);
    ui.queueDialogScript([&](QDialog& d) {
        // No organiser starts with a percent sign, so the list is empty and OK has nothing to add.
        filterOrganiser(d, QStringLiteral("%"));
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), records::NoTrainingText);
        filterOrganiser(d, QStringLiteral("O'Brien"));
        setSwitch(0);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), GuardText);
        // A refused write leaves the dialog open with its choice, so the next click on OK can
        // repeat the same add.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(count(QStringLiteral("SZKOL"), 4), 0);
        setSwitch(1);
        click(d, "bbOk");
        return d.result();
    });
    run("bbSzkolAddClick");
    EXPECT_EQ(ui.messageTexts().size(), 2);
    // The text joins the training's ID and the three marks: "103/100" is training 103, invited 1,
    // present 0, certificate 0.
    EXPECT_EQ(value(QStringLiteral("SELECT ID || '/' || ZAPROSZONY || OBECNY || ZASWIADCZENIE FROM SZKOL WHERE WRK_ID = 4")).toString(),
              QStringLiteral("103/100"));
    EXPECT_EQ(ds("DT_SZKOL").rowCount(), 5); // the dialog's filter went with it

    // The group command: the dialog only chooses, the command writes.
    ui.queueDialogScript([&](QDialog& d) {
        filterOrganiser(d, QStringLiteral("Żółć"));
        child<QCheckBox>(d, "cbZaprAdd")->setChecked(false);
        click(d, "bbOk");
        return d.result();
    });
    // Answers the command's own question, which comes after the dialog has closed with a choice.
    ui.queueAnswer(true);
    reg::RunGroupChoiceCommand(fib.ibTransInsert(), reg::GroupChoiceCommand::Training,
                               {QStringLiteral("select wrk_id from workers where wrk_id in (3, 4)"), {}});
    EXPECT_EQ(ui.questionTexts().last(),
              QStringLiteral("Czy na pewno chcesz dodać dla wybranych członków szkolenie 'Instalacje z 2024-03-31'?"));
    // Members 3 and 4 each get a row, and the invitation box unticked in the dialog arrives as
    // ZAPROSZONY = 0.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SZKOL WHERE ID = 104 AND ZAPROSZONY = 0")).toInt(), 2);
    auto* dialog = app::Application::instance().get<records::TfmSzkolAdd>(QStringLiteral("fmSzkolAdd"));
    // The command must leave the choose-only mode off again, or it would carry over to a later use
    // of this dialog object.
    EXPECT_FALSE(dialog->SelectOnly);
}

// Opens the same entry twice. Closing the window must drop the pending edit and leave the dataset
// browsing; OK must store the changed mark.
TEST_F(RecordsTest, TrainingEditCloseBoxDiscardsTheMarks)
{
    ds("IBTSzkol").first();
    const int idx = ds("IBTSzkol").value(QStringLiteral("IDX")).toInt();
    // Reads the three marks as one text straight from the table, so an edit still pending in the
    // dataset is not mistaken for a stored one.
    const QString marks = QStringLiteral("SELECT ZAPROSZONY || OBECNY || ZASWIADCZENIE FROM SZKOL WHERE IDX = %1").arg(idx);
    const QString before = value(marks).toString();
    ui.queueDialogScript([&](QDialog& d) {
        child<QCheckBox>(d, "dbcbObecn")->click();
        EXPECT_EQ(ds("IBTSzkol").state(), Dataset::State::Edit);
        d.close();
        return QDialog::Rejected;
    });
    run("bbSzkolEditClick");
    EXPECT_EQ(value(marks).toString(), before);
    EXPECT_EQ(ds("IBTSzkol").state(), Dataset::State::Browse);

    ui.queueDialogScript([&](QDialog& d) {
        child<QCheckBox>(d, "dbcbZasw")->click();
        click(d, "bbOk");
        return d.result();
    });
    run("bbSzkolEditClick");
    EXPECT_NE(value(marks).toString(), before);
}

// The training filter through the real member list: one case per option.
class TrainingFilterTest : public RecordsTest {
protected:
    // The order matters: the list needs its source before it can be queried, and the filter window
    // works through the access functions, so they are set before the button opens it. The lambdas
    // keep a reference to the member list, so it has to outlive them.
    void SetUp() override
    {
        RecordsTest::SetUp();
        reg::MemberList& list = *main->memberList;
        list.attach(reg::MemberListSource::local(fib, QStringLiteral("QEV")));
        reg::MemberListAccess access;
        access.currentQuery = [&list] { return list.currentQuery(); };
        access.requery = [&list] { list.leFiNrChange(); };
        reg::setMemberListAccess(access);
        list.leFiNrChange();
        run("bbSzkolFilterClick");
        window = app::Application::instance().get<records::TfmSzkolFilter>(QStringLiteral("fmSzkolFilter"));
        ASSERT_NE(window, nullptr);
    }

    // The access functions refer to this test's member list, so they are cleared before the base
    // class takes its setup down.
    void TearDown() override
    {
        reg::setMemberListAccess({});
        RecordsTest::TearDown();
    }

    // Fetches all rows before reading, so the set holds the whole list and not a first portion. A
    // set makes the comparison independent of row order, but it also hides a member listed twice.
    std::set<int> listed()
    {
        Dataset& members = *main->memberList->source().members;
        members.fetchAll();
        std::set<int> ids;
        for (int row = 0; row < members.rowCount(); ++row)
            ids.insert(members.valueAt(row, members.fieldIndex(QStringLiteral("WRK_ID"))).toInt());
        return ids;
    }

    // Sets both dates before ticking the period, so the filter is switched on with its final
    // range.
    void march()
    {
        window->dtpDataOd->setDate(QDate(2024, 3, 1));
        window->dtpDataDo->setDate(QDate(2024, 3, 31));
        window->cbFiData->click();
    }

    // Replaced for each case. The case lambdas read this member when they are called, so they act
    // on the window open at that moment and not on the one from SetUp.
    records::TfmSzkolFilter* window = nullptr;
};

// Each case closes the window, checks that the full list is back, opens a new window, sets one
// combination of options and applies it. Both results are compared: the members listed and the
// number shown in the window.
TEST_F(TrainingFilterTest, EveryOptionNarrowsTheMemberList)
{
    EXPECT_TRUE(main->Const.TrainingFilterOn);
    EXPECT_FALSE(main->isControlEnabled(QStringLiteral("bbSzkolFilter")));
    struct Case {
        const char* name;
        std::function<void()> set;
        std::set<int> members;
        QString sum;
    } cases[] = {
        {"all grey: members with entries", [] {}, {1, 2, 3}, QStringLiteral("8")},
        {"untrained", [&] { window->cbFiNiePrzeszk->click(); }, {4}, QStringLiteral("1")},
        {"invited to all of March", [&] { march(); window->cbFiZapr->setCheckState(Qt::Checked); window->cbZapTyp->setCurrentIndex(1); },
         {1}, QStringLiteral("4")},
        {"absent from all of March", [&] { march(); window->cbFiObecny->setCheckState(Qt::Unchecked); window->cbObeTyp->setCurrentIndex(1); },
         {2}, QStringLiteral("1")},
        {"present at least once in March", [&] { march(); window->cbFiObecny->setCheckState(Qt::Checked); }, {1, 3},
         QStringLiteral("5")},
        {"organiser O'Brien", [&] { window->cbFiOrg->click(); window->edFiOrg->setText(QStringLiteral("O'Brien")); }, {1, 3},
         QStringLiteral("3")},
        {"organiser Żółć", [&] { window->cbFiOrg->click(); window->edFiOrg->setText(QStringLiteral("Żółć")); }, {1},
         QStringLiteral("1")},
        {"organiser %", [&] { window->cbFiOrg->click(); window->edFiOrg->setText(QStringLiteral("%")); }, {}, QStringLiteral("0")},
        {"absent since new year, April", [&] {
             window->dtpDataOd->setDate(QDate(2024, 4, 1));
             window->dtpDataDo->setDate(QDate(2024, 4, 30));
             window->cbFiData->click();
             window->cbOnlyNew->click();
         }, {2}, QStringLiteral("1")},
        // Without "Okres od:" the box still counts from the start picker's date: members 1 and 3
        // attended in March; the sum counts all of member 2's entries.
        {"absent since new year, no period", [&] {
             window->dtpDataOd->setDate(QDate(2024, 4, 1));
             // Inside a lambda ASSERT_TRUE leaves just the lambda: on a failure the loop goes on
             // and presses OK without this option set.
             ASSERT_TRUE(window->cbOnlyNew->isEnabled());
             window->cbOnlyNew->click();
         }, {2}, QStringLiteral("2")},
    };
    for (const Case& c : cases) {
        // A fresh window per case, as the button makes it.
        window->close();
        // Closing the window must undo the previous case's filter. Were it to stay, the next case
        // would start from a narrowed list and its result would mean nothing.
        EXPECT_EQ(listed(), (std::set<int>{1, 2, 3, 4})) << c.name;
        EXPECT_FALSE(main->Const.TrainingFilterOn);
        ASSERT_TRUE(main->isControlEnabled(QStringLiteral("bbSzkolFilter")));
        run("bbSzkolFilterClick");
        window = app::Application::instance().get<records::TfmSzkolFilter>(QStringLiteral("fmSzkolFilter"));
        c.set();
        window->bbOk->click();
        EXPECT_EQ(listed(), c.members) << c.name;
        EXPECT_EQ(window->laWynik->text(), c.sum) << c.name;
        // The button must be usable again once the search is done, so that a user can change the
        // options and repeat it.
        EXPECT_TRUE(window->bbOk->isEnabled());
    }
    // Applies to all cases together: none of them may have shown a message, not even the one that
    // finds nobody.
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
}
