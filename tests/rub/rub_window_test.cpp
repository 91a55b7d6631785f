// The register's windows offscreen with the scripted UI service: the first show runs the four
// searches, typing re-queries once per pause, page keys, the rights, removals, the lists through
// the list manager, the modal start and the dictionaries window.
#include "app/Application.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "platform/ScriptedUiService.h"
#include "register/CommandRegistry.h"
#include "register/NamedLists.h"
#include "register/SearchCommands.h"
#include "register/TfmMain.h"
#include "rub/RegisterRub.h"
#include "rub/TfmMainRub.h"
#include "rub/TfmRubListy.h"
#include "rub/TfmRubSlowniki.h"
#include "tests/rub/RubTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <QScopeGuard>

#include <gtest/gtest.h>

using rubtest::RubDb;

namespace {

// These tests drive the register's window as a clerk would, with key presses, clicks and signals,
// then read the counter labels, the TdmRub datasets and the database tables. The fixture adds the
// rows that the expected counters rest on, and window() builds and shows a TfmMainRub over them.
// Dialogs never wait for a person: a script or an answer is queued on the ScriptedUiService before
// the command that opens the dialog, and runs while it is open. Card windows are found by name
// through app::Application, so a test registers a factory for each one it needs and calls
// destroyAll before the objects its factories refer to are gone.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

class RubWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two of the three surnames begin with "Kowal", so that prefix finds two people.
        // Kowalczyk, given the 9, is the one the candidates filter finds. All three decisions
        // belong to Nowak.
        db.person(s("Kowalski"), s("Jan"), s("70010112345"), 15);
        db.person(s("Kowalczyk"), s("Ewa"), s("71010112345"), QVariant(), 9);
        const int nowak = db.person(s("Nowak"), s("Piotr"), s("72010112345"));
        // The ID is kept because the edit and removal tests check this very row.
        decision = db.decision(s("rub_upraw"), nowak, s("UPR-12/01"));
        db.decision(s("rub_kara"), nowak, s("K-1/02"));
        db.decision(s("rub_media"), nowak, s("skan dyplomu"));
        // The login matches the username of the lists that the tests below insert, which makes
        // them this clerk's lists.
        session.settings.Login = s("jan");
        session.role.SetAllRights();
    }

    // Showing the window is what runs the searches, so the rows and the rights have to be in place
    // beforehand. Tests with narrower rights change session.role before they call this.
    std::unique_ptr<rub::TfmMainRub> window()
    {
        auto w = std::make_unique<rub::TfmMainRub>(*db.rub, [this](const QString& n) { return db.fib.findDataset(n); },
                                                   session, rubtest::constants());
        w->show();
        return w;
    }

    // Finds a control by its object name. EXPECT is used because the ASSERT macros return without
    // a value and so cannot stand in a function that returns one; after a miss the caller gets
    // null.
    template <class T>
    T* child(QObject& w, const char* name)
    {
        T* c = w.findChild<T*>(s(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    RubDb& db = RubDb::get();
    app::SessionState session;
    platform::ScriptedUiService ui;
    // Declared after ui and so destroyed before it: the scripted service is taken out of use while
    // it still exists.
    platform::ScopedUiService scope{ui};
    int decision = 0;
};

TEST_F(RubWindowTest, ShowRunsTheSearchesAndTypingRequeriesAfterAPause)
{
    auto w = window();
    EXPECT_EQ(w->RubersRecCounter->text(), s("1-3 z 3"));
    EXPECT_EQ(w->UprawRecCounter->text(), s("1-1 z 1"));
    EXPECT_EQ(w->KaryRecCounter->text(), s("1-1 z 1"));
    EXPECT_EQ(w->MediaRecCounter->text(), s("1-1 z 1"));
    EXPECT_FALSE(w->mmiImport->menuAction()->isVisible());

    QTest::keyClicks(w->edNazwisko, s("kowal"));
    auto* typing = child<QTimer>(*w, "tsOsobyTyping");
    EXPECT_TRUE(typing->isActive());
    EXPECT_EQ(w->RubersRecCounter->text(), s("1-3 z 3")); // not per key
    // The pause ends the search; a loaded machine may take its time over it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->RubersRecCounter->text() == s("1-2 z 2"); }, 60000))
        << w->RubersRecCounter->text().toStdString();
    // The pause timer does not repeat, so one burst of typing gives one search.
    EXPECT_FALSE(typing->isActive());
    // Enter runs at once; "kandydaci" keeps the candidate.
    w->cbTypOsoby->setCurrentIndex(1);
    // "kowal" is still in the edit, so the two filters work together: of Kowalski and Kowalczyk
    // only the second is a candidate.
    QTest::keyClick(w->edNazwisko, Qt::Key_Return);
    EXPECT_EQ(w->RubersRecCounter->text(), s("1-1 z 1"));
    EXPECT_EQ(db.rub->RubRubers->text(s("NAZWISKO")), s("Kowalczyk"));

    // With Remote 1 only Enter and the button search.
    session.settings.Remote = 1;
    // The setting is changed while the window is open, so the window has to read it at each key
    // press and not just when it is built.
    QTest::keyClicks(w->edNrDec, s("12"));
    EXPECT_FALSE(child<QTimer>(*w, "tsUprawTyping")->isActive());
    QTest::keyClick(w->edNrDec, Qt::Key_Return);
    EXPECT_EQ(w->UprawRecCounter->text(), s("1-1 z 1"));
    QTest::keyClicks(w->edPozycjaRej, s("12a"));
    // The edit takes digits only: the "a" never gets in, and 12 is left to search by.
    EXPECT_EQ(w->edPozycjaRej->text(), s("12"));
    QTest::keyClick(w->edPozycjaRej, Qt::Key_Return);
    // The number filter still holds "12", which alone found the decision. The position filter is
    // added to it, and no decision meets both.
    EXPECT_EQ(w->UprawRecCounter->text(), s("1-0 z 0"));
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(RubWindowTest, HostileTextInEveryFilterEditIsSearchedForLiterally)
{
    rubtest::Hostiles::get();
    auto w = window();
    // The edit, its tab's counter, and how many rows a hostile text finds through it (each text
    // stands once as a surname, first names, decision number and description; no PESEL or
    // signature holds one).
    const std::tuple<const char*, QLabel*, const char*> edits[] = {
        {"edPesel", w->RubersRecCounter, "1-0 z 0"},   {"edNazwisko", w->RubersRecCounter, "1-1 z 1"},
        {"edImiona", w->RubersRecCounter, "1-1 z 1"},  {"edNrDec", w->UprawRecCounter, "1-1 z 1"},
        {"edNrKanc", w->UprawRecCounter, "1-0 z 0"},   {"edNazwiskoU", w->UprawRecCounter, "1-1 z 1"},
        {"edImionaU", w->UprawRecCounter, "1-1 z 1"},  {"edNrDecK", w->KaryRecCounter, "1-1 z 1"},
        {"edNrKancK", w->KaryRecCounter, "0"},         {"edNazwiskoK", w->KaryRecCounter, "1-1 z 1"},
        {"edImionaK", w->KaryRecCounter, "1-1 z 1"},   {"edUwagi", w->MediaRecCounter, "1-1 z 1"},
        {"edNazwiskoM", w->MediaRecCounter, "1-1 z 1"}, {"edImionaM", w->MediaRecCounter, "1-1 z 1"},
    };
    // The edits are taken one at a time so that each expected count belongs to a single filter.
    for (const auto& [name, counter, found] : edits) {
        auto* edit = child<QLineEdit>(*w, name);
        for (const char* text : rubtest::Hostile) {
            edit->setText(s(text));
            QTest::keyClick(edit, Qt::Key_Return);
            // edNrKancK expects a bare 0 where edNrKanc expects "1-0 z 0", because the penalties
            // counter drops the range when nothing is found.
            EXPECT_EQ(counter->text(), s(found)) << name << " " << text;
        }
        // Clearing the edit and searching once more takes its filter away. Otherwise the last
        // hostile text would also narrow the searches of the next edit on the same tab.
        edit->clear();
        QTest::keyClick(edit, Qt::Key_Return);
    }
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(u'\n').toStdString();
}

TEST_F(RubWindowTest, RecordCountColoursAndAFailingEditThatLeavesTheSearchAsItWas)
{
    auto w = window();
    const std::pair<const char*, const char*> counts[] = {{"tsOsoby", "Liczba kart osobowych: 3"},
                                                          {"tsUpraw", "Liczba uprawnień budowlanych: 1"},
                                                          {"tsKary", "Liczba kar: 1"},
                                                          {"tsMedia", "Liczba dokumentów skanowanych: 1"}};
    for (const auto& [page, text] : counts) {
        // The command reports on the tab in front, so the tab has to be chosen before it is
        // triggered.
        w->PageControl1->setCurrentWidget(child<QWidget>(*w, page));
        w->tbRecCount->trigger();
        EXPECT_EQ(ui.lastMessage(), s(text));
    }

    app::ConstIni colours;
    colours.StateColours[13] = 0x008080;
    colours.StateColours[14] = 0x0000FF;
    // The order of precedence, from the top: a true third argument gives navy and white over both
    // states; without it 15 wins over 9 and takes StateColours[14]; 9 alone takes
    // StateColours[13]; a 2 with no first state keeps the default colours.
    EXPECT_EQ(rub::personRowColours(15, 9, true, colours), (reg::RowColours{reg::ColourNavy, reg::ColourWhite}));
    EXPECT_EQ(rub::personRowColours(15, 9, false, colours).background, 0x0000FF);
    EXPECT_EQ(rub::personRowColours(QVariant(), 9, false, colours).background, 0x008080);
    EXPECT_TRUE(rub::personRowColours(QVariant(), 2, false, colours).isDefault());

    // The qualification edit from the person's list: the card sees the one row in edit state; a
    // card that fails leaves the search with its statement and current row.
    w->edNrDec->setText(s("UPR"));
    w->bbUprawRefreshClick();
    // Taken after the refresh, so it is the statement with the "UPR" filter, the one the edit has
    // to put back.
    const QString searchSql = db.rub->RubUpraw->selectSql();
    ASSERT_TRUE(db.rub->RubRubers->locate(s("PESEL"), {s("72010112345")}));
    // The person's own list follows the current person through a pending re-read. Carrying it out
    // now makes sure that the edit starts from Nowak's decision.
    db.rub->RubOsobaUpraw->flushPendingReread();
    app::Application& application = app::Application::instance();
    // An empty dialog under the card's name stands in for the real card, as only the datasets
    // around it matter here.
    application.registerObject(s("fmRubUprawEdit"), [] {
        auto* d = new QDialog;
        d->setObjectName(s("fmRubUprawEdit"));
        return d;
    });
    int seen = 0;
    platform::Dataset::State state{};
    // The dataset is looked at from inside the dialog, because the single row and its edit state
    // last only while the card is open. The throw then acts as a card that fails midway.
    ui.queueDialogScript([this, &seen, &state](QDialog&) -> int {
        seen = db.rub->RubUpraw->rowCount();
        state = db.rub->RubUpraw->state();
        throw std::runtime_error("the card failed");
    });
    // Called directly and not through a click, since Qt does not support exceptions that pass
    // through its signal and event handling.
    EXPECT_THROW(w->bbUprEditClick(), std::runtime_error);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(state, platform::Dataset::State::Edit);
    EXPECT_EQ(db.rub->RubUpraw->selectSql(), searchSql);
    EXPECT_EQ(db.rub->RubUpraw->state(), platform::Dataset::State::Browse);
    // The statement alone is not enough: the row that was current before the edit has to be
    // current again.
    EXPECT_EQ(db.rub->RubUpraw->value(s("ID")).toInt(), decision);
    application.destroyAll();
}

TEST_F(RubWindowTest, CardWindowsOpenByNameAndAnEditedPersonGetsItsMissingAddresses)
{
    app::Application& application = app::Application::instance();
    for (const char* name : {"fmRubWorkersAdd", "fmRubWorkersEdit", "fmRubKaraAdd"})
        application.registerObject(s(name), [name] {
            auto* d = new QDialog;
            d->setObjectName(s(name));
            return d;
        });
    auto w = window();
    w->tbAddClick();
    w->PageControl1->setCurrentWidget(child<QWidget>(*w, "tsUpraw"));
    w->tbAddClick(); // no qualification card in this program: nothing happens
    w->PageControl1->setCurrentWidget(child<QWidget>(*w, "tsMedia"));
    w->tbAddClick();
    // Only the persons tab opened a card. The penalty card is registered too but is not asked for,
    // since no step goes to that tab.
    EXPECT_EQ(ui.dialogs(), QStringList{s("fmRubWorkersAdd")});

    w->PageControl1->setCurrentWidget(child<QWidget>(*w, "tsOsoby"));
    ASSERT_TRUE(db.rub->RubRubers->locate(s("PESEL"), {s("71010112345")}));
    platform::Dataset::State person{}, registered{}, correspondence{};
    // The three states are read while the card is open; once it is closed without saving they are
    // back to browsing and would show nothing.
    ui.queueDialogScript([&](QDialog&) {
        person = db.rub->RubRubers->state();
        registered = db.rub->RubDadr->state();
        correspondence = db.rub->RubKadr->state();
        return int(QDialog::Rejected);
    });
    emit w->dbgRubers->doubleClicked(w->dbgRubers->currentIndex());
    EXPECT_EQ(ui.dialogs().last(), s("fmRubWorkersEdit"));
    EXPECT_EQ(person, platform::Dataset::State::Edit);
    // This person has neither address yet, so opening the card starts a new row for each, ready to
    // be filled in beside the edited person.
    EXPECT_EQ(registered, platform::Dataset::State::Insert);
    EXPECT_EQ(correspondence, platform::Dataset::State::Insert);
    // Closed without saving: nothing stays pending.
    EXPECT_EQ(db.rub->RubRubers->state(), platform::Dataset::State::Browse);
    EXPECT_EQ(db.rub->RubDadr->state(), platform::Dataset::State::Browse);
    application.destroyAll();
}

TEST_F(RubWindowTest, ATitleClickSortsTheRowsAndStaysForTheNextSearch)
{
    auto w = window();
    platform::Dataset& persons = *db.rub->RubRubers;
    // Reads the rows by index in the order the dataset holds them, without moving the current row.
    auto surnames = [&persons] {
        QStringList names;
        for (int row = 0; row < persons.rowCount(); ++row)
            names << persons.valueAt(row, persons.fieldIndex(s("NAZWISKO"))).toString();
        return names;
    };
    EXPECT_EQ(surnames(), (QStringList{s("Kowalczyk"), s("Kowalski"), s("Nowak")}));
    QHeaderView* header = w->dbgRubers->horizontalHeader();
    // The click goes to the header's viewport, five pixels into the first column, well away from
    // the edge where a drag would resize it. The surnames change from alphabetical order to the
    // order of their PESELs: 70, 71, 72.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(surnames(), (QStringList{s("Kowalski"), s("Kowalczyk"), s("Nowak")}));
    // With paging off a re-query keeps the clicked column's order.
    w->cbRubersPaging->click();
    EXPECT_EQ(w->RubersRecCounter->text(), s("3"));
    EXPECT_EQ(surnames(), (QStringList{s("Kowalski"), s("Kowalczyk"), s("Nowak")}));
}

TEST_F(RubWindowTest, PageKeysMoveOnlyTheirOwnTab)
{
    // 137 penalties for one person, on top of the one from the fixture, make 138: two full pages
    // and a third of 38.
    db.exec(s("execute block as declare i integer = 1; begin while (i <= 137) do begin "
              "insert into rub_kara (rw_id, ro_id, nrdec, valid) select first 1 rw_id, ro_id, 'KP-' || :i, '1' "
              "from rub_rubers; i = i + 1; end end"));
    auto w = window();
    w->PageControl1->setCurrentWidget(child<QWidget>(*w, "tsKary"));
    EXPECT_EQ(w->KaryRecCounter->text(), s("1-50 z 138"));
    // Page Down asks for the next page only when the current row is the last one of this page, so
    // the row is moved there first.
    db.rub->RubKary->last();
    QTest::keyClick(w->dbgKary, Qt::Key_PageDown);
    EXPECT_EQ(w->KaryRecCounter->text(), s("51-100 z 138"));
    // The new page starts at its first row. That is also why the Page Up below goes straight back
    // a page with no move in between.
    EXPECT_EQ(db.rub->RubKary->currentRow(), 0);
    // The persons search has a position of its own, which a page key in the penalties grid must
    // not move.
    EXPECT_EQ(w->RubersRecCounter->text(), s("1-3 z 3"));
    QTest::keyClick(w->dbgKary, Qt::Key_PageUp);
    EXPECT_EQ(w->KaryRecCounter->text(), s("1-50 z 138"));
    db.rub->RubKary->first();
    // On the first row of the first page there is nowhere to go, so the page and the counter stay.
    QTest::keyClick(w->dbgKary, Qt::Key_PageUp);
    EXPECT_EQ(w->KaryRecCounter->text(), s("1-50 z 138"));
    w->cbKaryPaging->click();
    EXPECT_EQ(w->KaryRecCounter->text(), s("138"));
}

TEST_F(RubWindowTest, RightsShowTabsAndRefuseCommands)
{
    // The rights are set before the window is made. With a single read privilege the decisions tab
    // shows and the persons and documents tabs do not.
    session.role.AllRights = 0;
    session.role.Privileges = {s("RUB_UPRAW_R")};
    auto w = window();
    EXPECT_FALSE(w->PageControl1->isTabVisible(0));
    EXPECT_TRUE(w->PageControl1->isTabVisible(1));
    EXPECT_FALSE(w->PageControl1->isTabVisible(3));
    EXPECT_FALSE(w->bbUprAdd->isEnabled());
    EXPECT_FALSE(w->mmiSlowniki->isVisible());
    w->PageControl1->setCurrentIndex(1);
    // The command can still be triggered here and answers with a message, unlike the edit and
    // delete commands on the documents tab below, which are disabled.
    w->tbAdd->trigger();
    EXPECT_EQ(ui.lastMessage(), s("Brak stosownych uprawnień!"));
    w->PageControl1->setCurrentWidget(child<QWidget>(*w, "tsMedia"));
    EXPECT_FALSE(w->tbEdit->isEnabled());
    EXPECT_FALSE(w->tbDel->isEnabled());
}

// A double click on a person's qualification stands for "Edytuj": it opens the edit window only for
// a user whose rights enable that button, and tells the others so, opening nothing.
TEST_F(RubWindowTest, ADoubleClickOnAPersonsQualificationFollowsTheEditButton)
{
    app::Application& application = app::Application::instance();
    application.registerObject(s("fmRubUprawEdit"), [] {
        auto* d = new QDialog;
        d->setObjectName(s("fmRubUprawEdit"));
        return d;
    });
    // A failed ASSERT leaves the test at once, and the guard still destroys the registered
    // windows. Declared before the main windows, it runs after they are gone.
    const auto destroy = qScopeGuard([&application] { application.destroyAll(); });
    const auto doubleClick = [this](rub::TfmMainRub& w) {
        // An ASSERT inside the lambda ends only the lambda, not the test that called it.
        ASSERT_TRUE(db.rub->RubRubers->locate(s("PESEL"), {s("72010112345")}));
        db.rub->RubOsobaUpraw->flushPendingReread();
        ASSERT_EQ(db.rub->RubOsobaUpraw->rowCount(), 1);
        // Earlier dialogs and messages are forgotten, so what is checked afterwards comes from
        // this double click alone.
        ui.clearRecords();
        emit w.dbgOsobaUpraw->doubleClicked(w.dbgOsobaUpraw->model()->index(0, 0));
    };
    {
        // The block closes the window with full rights before the narrower rights are set and the
        // second window is built over the same datasets.
        auto w = window();
        ASSERT_TRUE(w->bbUprEdit->isEnabled());
        doubleClick(*w);
        EXPECT_TRUE(ui.dialogs().contains(s("fmRubUprawEdit"))) << ui.dialogs().join(u'|').toStdString();
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();
    }
    session.role.AllRights = 0;
    session.role.Privileges = {s("RUB_DANE_R"), s("RUB_UPRAW_R")};
    auto w = window();
    ASSERT_FALSE(w->bbUprEdit->isEnabled());
    doubleClick(*w);
    EXPECT_EQ(ui.lastMessage(), s("Brak stosownych uprawnień!"));
    EXPECT_TRUE(ui.dialogs().isEmpty()) << ui.dialogs().join(u'|').toStdString();
    EXPECT_EQ(db.rub->RubOsobaUpraw->state(), platform::Dataset::State::Browse);
}

TEST_F(RubWindowTest, RemovalAsksThenMarksTheRowRemoved)
{
    auto w = window();
    ASSERT_TRUE(db.rub->RubRubers->locate(s("PESEL"), {s("72010112345")}));
    db.rub->RubOsobaUpraw->flushPendingReread();
    ASSERT_EQ(db.rub->RubOsobaUpraw->rowCount(), 1);
    const platform::SqlParams id{{s("I"), decision}};
    // One answer is queued for each question. After a "no" the decision has to stay valid.
    ui.queueAnswer(false);
    w->bbUprDel->click();
    EXPECT_EQ(db.value(s("select valid from rub_upraw where id = :I"), id).toString(), s("1"));
    ui.queueAnswer(true);
    w->bbUprDel->click();
    EXPECT_EQ(ui.questionTexts().last(), s("Usunąć bieżący rekord uprawnień?"));
    // The row is still in the table with valid set to 0. Removal marks it, and the person's list,
    // empty below, leaves out rows marked so.
    EXPECT_EQ(db.value(s("select valid from rub_upraw where id = :I"), id).toString(), s("0"));
    EXPECT_TRUE(db.rub->RubOsobaUpraw->isEmpty());
    // The edit from the person's list with no card window leaves the search as it was.
    w->bbRubersRefreshClick();
    const QString before = db.rub->RubUpraw->selectSql();
    w->bbUprEditClick();
    EXPECT_EQ(db.rub->RubUpraw->selectSql(), before);
}

TEST_F(RubWindowTest, ListsAddEveryFoundPersonAndForgetACancelledChoice)
{
    db.exec(s("insert into rub_zdef_listy (nazwa, username) values ('Moja', 'jan')"));
    const int list = db.count(s("select max(id) from rub_zdef_listy"));
    app::Application& application = app::Application::instance();
    // The factory is registered before the main window exists, so it captures this variable by
    // reference and finds the window through it when the manager loads a list.
    rub::TfmMainRub* shown = nullptr;
    application.registerObject(s("fmRubListy"), [this, &shown] {
        auto* lists = new rub::TfmRubListy(*db.rub->RubZdefListy, *db.rub->RubListMembers,
                                           db.conn().transaction(s("ibTrans")));
        lists->loadList = [&shown](int id) { shown->ShowList(id); };
        return lists;
    });
    auto w = window();
    shown = w.get();
    ASSERT_EQ(w->dbcbListSearch->count(), 1);
    w->edNazwisko->setText(s("Kowal"));
    w->bbRubersRefreshClick();
    ui.queueDialogScript([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), s("Listy osób - Moduł RUB"));
        // Opened to choose the list that people are added to, the manager does not offer loading.
        // Opened by the search button further down, it does.
        EXPECT_FALSE(d.findChild<QPushButton*>(s("bbListRead"))->isEnabled());
        d.findChild<QPushButton*>(s("bbOk"))->click();
        return d.result();
    });
    w->mmiListAddAll->trigger();
    const platform::SqlParams l{{s("L"), list}};
    // Both people found by "Kowal" are added, not only the current one.
    EXPECT_EQ(db.count(s("select count(*) from rub_listy_dane where id_listy = :L"), l), 2);
    w->mmiListAddAll->trigger(); // closed with "Zamknij": the earlier choice is not taken
    EXPECT_EQ(ui.lastMessage(), s("Nie wybrano listy!"));
    EXPECT_EQ(db.count(s("select count(*) from rub_listy_dane where id_listy = :L"), l), 2);

    // "Wczytaj" in the manager makes the list the persons filter; then "Usuń z listy" of the
    // current person.
    w->edNazwisko->clear();
    ui.queueDialogScript([](QDialog& d) {
        EXPECT_TRUE(d.findChild<QPushButton*>(s("bbListRead"))->isEnabled());
        d.findChild<QPushButton*>(s("bbListRead"))->click();
        // Loading happens on the click itself, through loadList, so the filter is set even though
        // the dialog then ends as rejected.
        return int(QDialog::Rejected);
    });
    w->sbListSearch->click();
    EXPECT_TRUE(w->cbListSearch->isChecked());
    EXPECT_EQ(w->RubersRecCounter->text(), s("1-2 z 2"));
    // Takes the current person off the list that is loaded as the filter, and the search runs
    // again, leaving one of two. The next command empties the list.
    w->mmiListDel->trigger();
    EXPECT_EQ(w->RubersRecCounter->text(), s("1-1 z 1"));
    w->mmiListClear->trigger();
    EXPECT_EQ(db.count(s("select count(*) from rub_listy_dane where id_listy = :L"), l), 0);
    application.destroyAll();
}

// Lists made in the manager get their IDs from the database, one after another.
TEST_F(RubWindowTest, ListsCreatedInTheManagerGetTheirKeysFromTheGenerator)
{
    db.exec(s("delete from rub_listy_dane"));
    db.exec(s("delete from rub_zdef_listy"));
    // A step of 0 reads the generator without moving it on, so the first list made below must get
    // last + 1.
    const int last = db.count(s("select gen_id(rub_zdef_listy_seq, 0) from rdb$database"));
    app::Application& application = app::Application::instance();
    application.registerObject(s("fmRubListy"), [this] {
        return new rub::TfmRubListy(*db.rub->RubZdefListy, *db.rub->RubListMembers, db.conn().transaction(s("ibTrans")));
    });
    auto w = window();
    // Builds a script for the manager that queues a second script for the window where the name is
    // typed. The inner one has to be queued before the create button is clicked, because that
    // click opens the window. The name is copied into both, as they run after this call has
    // returned.
    const auto create = [this](const QString& name) {
        return [this, name](QDialog& manager) {
            ui.queueDialogScript([name](QDialog& add) {
                EXPECT_EQ(add.windowTitle(), s("Tworzenie nowej listy"));
                add.findChild<QLineEdit*>(s("dbListName"))->setText(name);
                add.findChild<QPushButton*>(s("bbOk"))->click();
                return add.result();
            });
            manager.findChild<QPushButton*>(s("bbListCreate"))->click();
            return int(QDialog::Rejected);
        };
    };
    for (const QString& name : {s("Pierwsza"), s("Druga")}) {
        ui.queueDialogScript(create(name));
        w->sbListSearch->click();
    }
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    const platform::SqlParams first{{s("N"), s("Pierwsza")}}, second{{s("N"), s("Druga")}};
    EXPECT_EQ(db.count(s("select id from rub_zdef_listy where nazwa = :N and username = 'jan'"), first), last + 1);
    EXPECT_EQ(db.count(s("select id from rub_zdef_listy where nazwa = :N and username = 'jan'"), second), last + 2);
    // The window's own choice of lists has both new entries although the manager was closed as
    // rejected each time, so it is filled again whatever the result.
    EXPECT_EQ(w->dbcbListSearch->count(), 2);
    application.destroyAll();
}

// A list another desk deletes while the clerk chooses it in the manager takes nobody, and the
// clerk is told why.
TEST_F(RubWindowTest, AListDeletedAtAnotherDeskWhileChosenTakesNobody)
{
    db.exec(s("insert into rub_zdef_listy (nazwa, username) values ('Znikająca', 'jan')"));
    const int list = db.count(s("select max(id) from rub_zdef_listy"));
    app::Application& application = app::Application::instance();
    application.registerObject(s("fmRubListy"), [this] {
        return new rub::TfmRubListy(*db.rub->RubZdefListy, *db.rub->RubListMembers, db.conn().transaction(s("ibTrans")));
    });
    // The other desk is a separate connection to the same database, so its deletion is committed
    // apart from the clerk's own transaction.
    data::TdmFib other;
    other.Connect(db.fib.ibTransInsert().database().databaseName(), fibtest::localParams());
    auto w = window();
    w->edNazwisko->setText(s("Kowal"));
    w->bbRubersRefreshClick();
    for (QAction* command : {w->mmiListAdd, w->mmiListAddAll}) {
        SCOPED_TRACE(command->objectName().toStdString());
        // The deletion falls between the clerk's finding the list and pressing OK. The manager
        // still shows the row, so only the attempt to add people can discover that the list is
        // gone.
        ui.queueDialogScript([&](QDialog& d) {
            EXPECT_TRUE(db.rub->RubZdefListy->locate(s("ID"), {list}));
            reg::deleteList(other.ibdGalmo.transaction(s("ibTrans")), list, reg::RubListTables());
            d.findChild<QPushButton*>(s("bbOk"))->click();
            return d.result();
        });
        command->trigger();
        EXPECT_EQ(ui.lastMessage(), reg::ListGoneText);
        EXPECT_EQ(db.count(s("select count(*) from rub_listy_dane where id_listy = :L"), {{s("L"), list}}), 0);
        // The list is put back under the same ID for the second command, and the dataset is read
        // again so that the manager can find it.
        db.exec(s("insert into rub_zdef_listy (id, nazwa, username) values (:L, 'Znikająca', 'jan')"), {{s("L"), list}});
        db.rub->RubZdefListy->refresh();
    }
    other.Disconnect();
    db.exec(s("delete from rub_zdef_listy where id = :L"), {{s("L"), list}});
    application.destroyAll();
}

TEST_F(RubWindowTest, StartRubShowsTheRegisterModallyAndTheMenuKeepsTheSetting)
{
    app::Application& application = app::Application::instance();
    application.registerObject(s("fmMainRub"), [this] {
        return new rub::TfmMainRub(*db.rub, [this](const QString& n) { return db.fib.findDataset(n); }, session,
                                   rubtest::constants());
    });
    // The setting decides whether StartRub opens anything: 1 shows the register, and 0 further
    // down opens no second dialog.
    session.settings.StartRub = 1;
    QString shownIn;
    ui.queueDialogScript([&shownIn](QDialog& d) {
        // The register is looked for among the dialog's children, because StartRub hosts it inside
        // a modal window. The counter shows that its searches had already run by then.
        auto* rub = d.findChild<rub::TfmMainRub*>();
        if (rub)
            shownIn = rub->isHidden() ? QString() : rub->RubersRecCounter->text();
        return int(QDialog::Accepted);
    });
    rub::StartRub(session.settings);
    EXPECT_EQ(ui.dialogs(), QStringList{s("fmMainRubStart")});
    EXPECT_EQ(shownIn, s("1-3 z 3"));
    auto* w = application.get<rub::TfmMainRub>(s("fmMainRub"));
    // After the dialog has closed the register has no parent. Had it stayed a child, Qt would have
    // deleted it together with the dialog.
    EXPECT_EQ(w->parent(), nullptr);
    EXPECT_TRUE(w->mmiStartRub->isChecked());
    // Triggering the menu entry switches it off and writes 0 to the session's settings at once.
    w->mmiStartRub->trigger();
    EXPECT_EQ(session.settings.StartRub, 0);
    session.settings.StartRub = 0;
    rub::StartRub(session.settings);
    EXPECT_FALSE(w->mmiStartRub->isChecked());
    EXPECT_EQ(ui.dialogs().size(), 1);

    // The service flag shows the import menu.
    rubtest::constants().DeveloperMode = true;
    w->show();
    EXPECT_TRUE(w->mmiImport->menuAction()->isVisible());
    // The constants are shared between tests, and another test expects the import menu to be
    // hidden, so the flag is put back.
    rubtest::constants().DeveloperMode = false;
    application.destroyAll();
}

TEST_F(RubWindowTest, TheMemberRegistersTabHostsTheRegisterOnItsFirstShowing)
{
    const QString folder = testsupport::tempDir() + QStringLiteral("/main");
    QDir().mkpath(folder);
    // The main window gets a working folder with its three list files present but empty.
    for (const QString& list : {app::TownListFileName, app::StreetPrefixListFileName, app::PaymentAccountListFileName}) {
        QFile f(QDir(folder).filePath(list));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    reg::CommandRegistry commands;
    reg::MainWindowSetup setup;
    setup.workingFolder = setup.programFolder = folder;
    setup.iniPath = QDir(folder).filePath(app::IniFileName);
    setup.layouts.saved = QDir(folder).filePath(QStringLiteral("gridcolumns.cfg"));
    setup.layouts.defaults = QDir(testsupport::sourceDir()).filePath(QStringLiteral("register/gridcolumns_def.cfg"));
    setup.layouts.allColumns = QDir(testsupport::sourceDir()).filePath(QStringLiteral("register/gridcolumns_all.cfg"));
    setup.commands = &commands;
    auto main = std::make_unique<reg::TfmMain>(setup);
    reg::RegisterSearchCommands(*main, commands);
    // The function reaches main through a reference, so it must not be called after main has been
    // reset.
    rub::RegisterRub([&main]() -> app::Const& { return main->Const; });
    main->setControlVisible(QStringLiteral("tsRub"), true);
    commands.run(QStringLiteral("tsRubShow"));
    // The tab is shown twice to check that the second showing keeps the register hosted by the
    // first. The window on the tab has to be the very one that the application holds by name.
    commands.run(QStringLiteral("tsRubShow"));
    auto* rub = main->tsRub->findChild<rub::TfmMainRub*>(QStringLiteral("fmMainRub"));
    ASSERT_NE(rub, nullptr);
    EXPECT_EQ(rub, app::Application::instance().get<rub::TfmMainRub>(QStringLiteral("fmMainRub")));
    EXPECT_EQ(rub->RubersRecCounter->text(), s("1-3 z 3"));
    EXPECT_TRUE(main->RubHosted);
    // The register sits inside main's tab, and Qt would delete it along with main. Destroying it
    // through the application first keeps the application from holding a window that is gone.
    app::Application::instance().destroyAll();
    main.reset();
    // Puts the fixture's TdmRub back as the current one for the code that runs after this test.
    data::setDmRub(db.rub.get());
}

TEST_F(RubWindowTest, DictionariesAreReadOnlyAndCloseOnlyByButton)
{
    // The register's own datasets are asked for first and TdmFib's only when it has none of that
    // name, so its own one wins if both hold the name.
    rub::TfmRubSlowniki w([this](const QString& n) {
        platform::Dataset* own = db.rub->find(n);
        return own ? own : db.fib.findDataset(n);
    });
    w.show();
    EXPECT_EQ(w.PageControl1->count(), 6);
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        if (b != w.bbClose) {
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        }
    }
    for (QTableView* g : w.findChildren<QTableView*>()) {
        EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Every grid is checked, not just the one in front, so the dictionaries on all the tabs
        // have to be loaded once the window is shown.
        EXPECT_GT(g->model()->rowCount(), 0) << g->objectName().toStdString();
    }
    w.PageControl1->setCurrentIndex(3);
    // A plain close, as from the title bar, is refused and the window stays. The close button and,
    // at the end, Escape do hide it.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    w.bbClose->click();
    EXPECT_FALSE(w.isVisible());
    w.show();
    // Closing only hides the window, so the tab chosen earlier is still in front when it is shown
    // again.
    EXPECT_EQ(w.PageControl1->currentIndex(), 3);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

} // namespace
