// The legal-basis picker, the qualification and penalty decision windows and the legal-acts
// windows offscreen with the scripted UI service, on the acts fixture.
#include "app/Application.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "platform/ScriptedUiService.h"
#include "rub/RegisterDecisions.h"
#include "rub/TfmMainRub.h"
#include "rub/TfmRubAktyPrawne.h"
#include "rub/TfmRubAktyPrawneEdit.h"
#include "rub/TfmRubKaraEdit.h"
#include "rub/TfmRubUprawAkty.h"
#include "rub/TfmRubUprawEdit.h"
#include "tests/rub/LegalActsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using rubtest::RubDb;

namespace {

// Decodes the literal as UTF-8, so Polish texts such as "Błąd dodawania kary!" compare equal to
// what the widgets and the database hold.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Both numbers carry a correct PESEL check digit, because the windows refuse one that does not
// fit. For 80010112340 the weights 1,3,7,9,1,3,7,9,1,3 give the sum 60, hence the final 0. A new
// person added here needs a number that passes the same sum.
const char* const Nowak = "80010112340";    // has a registered address
const char* const Kowalska = "85020234563"; // has none

// Chooses by the key stored with the entry, not by its position. A key the list does not offer
// gives findData -1, which leaves the box without a selection and raises no error here; the test
// then fails only at a later check.
void select(QComboBox* box, int key)
{
    box->setCurrentIndex(box->findData(key));
}

// The result is a set, so the order of the list is ignored and an act listed twice looks the same
// as one listed once. Check count() as well where duplicates matter.
std::set<int> listKeys(const QListWidget* list)
{
    std::set<int> keys;
    for (int i = 0; i < list->count(); ++i)
        keys.insert(list->item(i)->data(Qt::UserRole).toInt());
    return keys;
}

// Puts an act into the basis list directly, without the picker. The id is not looked up, so a test
// can add one the tables do not have, such as 999, to provoke a failing insert.
void addAct(QListWidget* list, int id)
{
    // Passing the list to the constructor appends the item and makes the list its owner. An item
    // removed with takeItem belongs to the caller again, which is why the tests delete it.
    auto* item = new QListWidgetItem(QStringLiteral("Akt %1").arg(id), list);
    item->setData(Qt::UserRole, id);
}

// Shared ground of the tests: the database with acts and two persons, a session with a fixed work
// date, and a scripted UI service that records messages and plays the part of the user in modal
// dialogs. A test queues a dialog script or an answer first, then clicks the button that needs it,
// then reads the messages, widgets and rows. Windows get their person-card callbacks replaced by
// counters, so no card really opens.
class DecisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rubtest::loadLegalActs(db);
        static bool persons = false;
        if (!persons) {
            persons = true;
            db.person(s("Nowak"), s("Jan"), s(Nowak));
            // Copies rw_id and ro_id from the person's own row, so the address belongs to exactly
            // that person. City and street come out in the windows as "Kraków, Długa 5".
            db.exec(s("insert into rub_dadr (rw_id, ro_id, dmiasto, dulica) select rw_id, ro_id, 'Kraków', 'Długa 5'"
                      " from rub_rubers where pesel = '80010112340'"));
            db.person(s("Kowalska"), s("Ewa"), s(Kowalska));
        }
        session.system.RELV_ID_ = s("a");
        // A fixed date makes the defaults of the windows predictable. On this day acts 101, 102
        // and 105 of type 1 are in force, 104 has expired and 103 is withdrawn.
        session.WorkDate = QDate(2015, 6, 1);
        db.fib.findDataset(s("DT_ORGAN"))->open();
    }

    platform::Dataset* local(const QString& name) { return db.fib.findDataset(name); }
    // The returned function captures the fixture, so a window that keeps it must not outlive the
    // test. The windows here are locals of the test body and go first.
    rub::DecisionWindow::DatasetByName dictionaries()
    {
        return [this](const QString& name) { return local(name); };
    }

    // The acts search over every kind, and the details window of the act it has current.
    struct ActDetails {
        // Runs the search once with kind index 3, every kind, so that acts of all three types are
        // in the result and show() can reach each of them. An act inserted after this point is not
        // in the result until the search runs again.
        ActDetails(DecisionTest& t) : search(*t.db.rub, t.dictionaries()), window(*t.db.rub), acts(*t.db.rub->DtAktyPrawneQuery)
        {
            // Replaced by an empty function, so the search window never opens details by itself;
            // the test drives its own details window.
            search.showDetails = [] {};
            search.show();
            search.cbTypAktu->setCurrentIndex(3);
            search.bbFind->click();
        }
        // Moves the shared result to the act, then shows the window on it. The ASSERT leaves only
        // this function, so after a failed locate the calling test goes on with the window as it
        // was.
        void show(int id)
        {
            ASSERT_TRUE(acts.locate(QStringLiteral("ID"), {id}));
            // Showing a widget that is already visible does nothing in Qt. Hiding it first makes
            // each call a real show, on the act that is current now.
            window.hide();
            window.show();
        }
        rub::TfmRubAktyPrawne search;
        rub::TfmRubAktyPrawneEdit window;
        // The same dataset serves both windows: the search fills it and the details window is
        // shown for its current row.
        platform::Dataset& acts;
    };

    // Builds a decision window the way the tests need it: callbacks first, then the person, then
    // show, so that nothing can reach a real person card. Without a PESEL the window starts with
    // no person handed in, as the edit windows and the look-up test want it.
    template <class Window>
    std::unique_ptr<Window> window(const QString& pesel = {})
    {
        auto w = std::make_unique<Window>(*db.rub, dictionaries(), session);
        // Records the PESEL and answers false, meaning that no person was added. A test that wants
        // the add card to succeed puts its own function here.
        w->addPersonCard = [this](const QString& p) {
            addCards.append(p);
            return false;
        };
        w->editPersonCard = [this] { ++editCards; };
        if (!pesel.isEmpty())
            w->SetPesel(pesel);
        w->show();
        return w;
    }

    // The picker of a qualification: the values chosen in order, then OK.
    void pickQualification(int spec, int zakrP, int zakrO, int wykszt, int kier)
    {
        // Only queued here: the script runs when the window under test opens the picker, so this
        // must be called before "Podstawa" is clicked. The values are captured by copy because the
        // function has returned by then. The cast to a reference throws if some other dialog
        // opens.
        ui.queueDialogScript([=](QDialog& d) {
            auto& p = dynamic_cast<rub::TfmRubUprawAkty&>(d);
            // The speciality goes first because the choices narrow the later lists; a field of
            // study picked before it could be filtered away again.
            select(p.cbSpec, spec);
            select(p.cbZakrP, zakrP);
            select(p.cbZakrO, zakrO);
            select(p.cbWykszt, wykszt);
            select(p.cbKier, kier);
            p.bbOk->click();
            return p.result();
        });
    }

    void pickPenalty(int kind)
    {
        // Works like pickQualification, to be queued before the click, but the penalty picker
        // needs just the kind.
        ui.queueDialogScript([=](QDialog& d) {
            auto& p = dynamic_cast<rub::TfmRubUprawAkty&>(d);
            select(p.cbKaraRodzaj, kind);
            p.bbOk->click();
            return p.result();
        });
    }

    int rwId(const char* pesel) { return db.count(s("select rw_id from rub_rubers where pesel = :P"), {{s("P"), s(pesel)}}); }
    // Counts rows whatever their valid flag, so a removed decision is counted too. The table name
    // is put into the text, while the number is bound.
    int countWhere(const char* table, const QString& number)
    {
        return db.count(s("select count(*) from %1 where nrdec = :N").arg(s(table)), {{s("N"), number}});
    }
    // Collects the acts linked to one decision. Being a set it hides repeated link rows; the
    // penalty edit test therefore compares the highest link id as well.
    std::set<int> basisOf(const char* table, const char* link, const QVariant& id)
    {
        std::set<int> acts;
        // The query lives in the loop header, so it ends with the loop and is not left open while
        // the test goes on to save.
        for (platform::Query rows(db.conn().transaction(s("ibTrans")),
                                  platform::SqlStatement::text(s("select id_akt from %1 where %2 = ").arg(s(table), s(link))).bind(id));
             rows.next();)
            acts.insert(rows.value(0).toInt());
        return acts;
    }

    // The decision's row put into edit state as the register's main window does.
    void editRow(platform::Dataset& ds, platform::Dataset& basis, const char* table, int id)
    {
        // Closed before its statement is replaced, then opened on the single row with this id. The
        // join supplies the person's names and PESEL, which the edit window shows and which the
        // decision's own table lacks.
        ds.close();
        ds.setSelect(platform::SqlStatement::text(s("select u.*, r.imiona, r.nazwisko, r.pesel from %1 u left join rub_rubers r"
                                                    " on r.rw_id = u.rw_id and r.ro_id = u.ro_id where u.id = ")
                                                      .arg(s(table)))
                         .bind(id));
        ds.open();
        // The basis rows have to be those of the row just opened, so the dataset is opened, or its
        // waiting reread carried out, before a window reads it. Edit state comes last, when both
        // are in place.
        if (!basis.isActive())
            basis.open();
        basis.flushPendingReread();
        ds.edit();
    }

    // Fetched while the fixture is being constructed, when GoogleTest already knows the running
    // test, so get() can decide which database belongs to it.
    RubDb& db = RubDb::get();
    app::SessionState session;
    platform::ScriptedUiService ui;
    // Declared after ui and thus destroyed before it: the scripted service is withdrawn while the
    // object still exists. Keep this order.
    platform::ScopedUiService scope{ui};
    QStringList addCards;
    int editCards = 0;
};

// --- the picker

TEST_F(DecisionTest, PickerNarrowsOncePerChangeChecksOkInOrderAndHandsBackTheChoice)
{
    // Type, mode and values are set before the picker is shown. Here it is a new qualification
    // (type 1, mode 0).
    rub::TfmRubUprawAkty p(db.conn().transaction(s("ibTrans")));
    p.SetActType(1);
    p.SetEditMode(0);
    rub::LegalBasisValues in;
    in.proceedingsDate = QDate(2015, 6, 1);
    in.decisionDate = QDate(2015, 7, 1);
    in.spec = 4; // not allowed by an act in force: stays on the placeholder
    p.setValues(in);
    p.show();
    EXPECT_EQ(p.filterRuns(), 2);
    // With both dates given, the decision date of 1 July wins over the proceedings date of 1 June.
    EXPECT_EQ(p.dtpStanPrawny1->date(), QDate(2015, 7, 1));
    // Index 0 is the placeholder. Speciality 4 is named only by act 104, which ended in 1999, so
    // the value handed in finds no entry.
    for (QComboBox* box : {p.cbSpec, p.cbZakrO, p.cbZakrP, p.cbWykszt, p.cbKier, p.cbSpja})
        EXPECT_EQ(box->currentIndex(), 0) << box->objectName().toStdString();
    EXPECT_EQ(listKeys(p.lbAktyDost), (std::set<int>{101, 102, 105}));
    // The button for removing an act belongs to the simplified mode, and the picker starts in the
    // normal one.
    EXPECT_FALSE(p.sbAktDel->isVisible());

    // The preview shows the clicked act's full text.
    QListWidgetItem* first = p.lbAktyDost->item(0);
    // Making an item current from code is not a click, so the click handler is called by hand to
    // fill the preview.
    p.lbAktyDost->setCurrentItem(first);
    p.lbAktyDostClick();
    EXPECT_EQ(p.aktPreview1->toPlainText(), s("Pełna treść aktu %1").arg(first->data(Qt::UserRole).toInt()));

    // OK names the first list still on its placeholder; each choice runs the filter once.
    const std::pair<QComboBox*, const char*> steps[] = {
        {p.cbSpec, "Nie wybrano specjalności!"},
        {p.cbZakrP, "Nie wybrano zakresu przeznaczenia uprawnień!"},
        {p.cbZakrO, "Nie wybrano zakresu ograniczenia uprawnień!"},
        {p.cbWykszt, "Nie wybrano wykształcenia!"},
        {p.cbKier, "Nie wybrano kierunku wykształcenia!"},
    };
    // Each round clicks OK while one more list is still open, then fills that list, so the next
    // message must name the next list. The special list cbSpja is not among the steps: OK accepts
    // it on its placeholder, and it comes back as 0.
    for (const auto& [box, message] : steps) {
        p.bbOk->click();
        EXPECT_EQ(ui.lastMessage(), s(message));
        EXPECT_TRUE(p.isVisible());
        // Taken after the refused OK, so the difference of one counts only the filter run caused
        // by the choice.
        const int runs = p.filterRuns();
        select(box, 1);
        EXPECT_EQ(p.filterRuns(), runs + 1) << message;
    }
    // The two entries are the placeholder and field of study 1, the one just chosen.
    EXPECT_EQ(p.cbKier->count(), 2); // narrowed by the speciality
    // Messages stay recorded, so the accepted OK is shown by their number not growing, not by an
    // empty list.
    const int messages = static_cast<int>(ui.messages().size());
    p.bbOk->click();
    EXPECT_EQ(static_cast<int>(ui.messages().size()), messages);
    ASSERT_TRUE(p.chosen().has_value());
    const rub::LegalBasisValues& out = *p.chosen();
    EXPECT_EQ(std::vector<int>({out.spec, out.zakrP, out.zakrO, out.wykszt, out.kier, out.spja}),
              std::vector<int>({1, 1, 1, 1, 1, 0}));
    std::set<int> acts;
    for (const rub::BasisItem& a : out.acts)
        acts.insert(a.id);
    // Act 102 was offered at first but is for speciality 2, so choosing 1 drops it. Act 105 stays
    // because its rows of zeros fit every choice.
    EXPECT_EQ(acts, (std::set<int>{101, 105}));
}

// Mode 1 takes over the speciality of the decision but not its education and field of study,
// although both are handed in; the clerk has to choose them again. Cancel leaves chosen() without
// a value, which a caller must tell apart from an empty choice.
TEST_F(DecisionTest, PickerOfAnEditStartsWithoutEducationAndCancelHandsBackNothing)
{
    rub::TfmRubUprawAkty p(db.conn().transaction(s("ibTrans")));
    p.SetActType(1);
    p.SetEditMode(1);
    rub::LegalBasisValues in;
    in.proceedingsDate = QDate(2015, 6, 1);
    in.spec = 1;
    in.wykszt = 1;
    in.kier = 1;
    p.setValues(in);
    p.show();
    EXPECT_EQ(p.cbSpec->currentData().toInt(), 1);
    EXPECT_EQ(p.cbWykszt->currentIndex(), 0);
    EXPECT_EQ(p.cbKier->currentIndex(), 0);
    p.bbCancel->click();
    EXPECT_FALSE(p.chosen().has_value());
}

// Type 3 turns the picker to penalties. The normal mode shows the acts for the kind and keeps them
// fixed; the simplified mode offers more acts and lets them be removed, down to none, which OK
// then refuses.
TEST_F(DecisionTest, PenaltyPickerRemovesActsOnlyInSimplifiedModeAndRefusesAnEmptyBasis)
{
    rub::TfmRubUprawAkty p(db.conn().transaction(s("ibTrans")));
    p.SetActType(3);
    p.SetEditMode(1);
    rub::LegalBasisValues in;
    in.proceedingsDate = QDate(2015, 6, 1);
    in.karaRodzaj = 1;
    p.setValues(in);
    p.show();
    EXPECT_EQ(p.cbKaraRodzaj->currentData().toInt(), 1);
    // Only 106 names kind 1. Act 107, whose link row holds kind 0, joins it in the simplified mode
    // below, while 109 is withdrawn and appears in neither.
    EXPECT_EQ(listKeys(p.lbAktyDost), (std::set<int>{106}));
    p.lbAktyDost->setCurrentRow(0);
    // The handler is called directly, not through the button, so it is the handler itself that
    // must refuse in the normal mode.
    p.sbAktDelClick();
    EXPECT_EQ(p.lbAktyDost->count(), 1); // not in the normal mode
    p.cbSimple->click();
    EXPECT_TRUE(p.sbAktDel->isVisible());
    EXPECT_EQ(listKeys(p.lbAktyDost), (std::set<int>{106, 107}));
    // Removes the first row until none is left. The loop relies on each click taking one act away.
    while (p.lbAktyDost->count() > 0) {
        p.lbAktyDost->setCurrentRow(0);
        p.sbAktDel->click();
    }
    p.bbOk->click();
    EXPECT_EQ(ui.lastMessage(), s("Nie wybrano żadnej podstawy prawnej!"));
    EXPECT_FALSE(p.chosen().has_value());
}

// --- qualification decisions

TEST_F(DecisionTest, QualificationAddStoresTheDecisionAndItsBasisTogether)
{
    // Follows a new qualification from the person to the stored rows: defaults, the refused and
    // the accepted picker, then OK. The decision and its basis are read back from the database,
    // not from the window.
    auto w = window<rub::TfmRubUprawAdd>(s(Nowak));
    EXPECT_EQ(w->laNazwisko->text(), s("Jan Nowak"));
    EXPECT_EQ(w->laAdres->text(), s("Kraków, Długa 5"));
    EXPECT_EQ(rub::DecisionWindow::key(w->cbOrganWyd).toInt(), 1);
    EXPECT_EQ(rub::DecisionWindow::key(w->cbMiejsceWyd).toInt(), 1);
    EXPECT_EQ(rub::DecisionWindow::key(w->cbStatus).toInt(), 1);
    EXPECT_EQ(w->dtpDataWpisu->value(), session.WorkDate);

    // "Podstawa" refuses without the proceedings date.
    w->dtpStanPrawny->setValue(QDate());
    w->bbPodstPrawna->click();
    EXPECT_EQ(ui.lastMessage(), s("Nie podano daty wszczęcia postępowania!"));
    w->dtpStanPrawny->setValue(QDate(2015, 6, 1));
    // Forgets the refusal just provoked, so that the check for no messages after OK covers only
    // the steps from here on.
    ui.clearRecords();
    // The two scopes differ on purpose, 2 for zakrP and 1 for zakrO: if they were swapped on the
    // way to the row, the check of zakres_p_id would fail.
    pickQualification(1, 2, 1, 1, 1);
    w->bbPodstPrawna->click();
    EXPECT_EQ(listKeys(w->lbPodstPrawna), (std::set<int>{101, 105}));
    EXPECT_EQ(w->WyksztId, 1);
    EXPECT_EQ(w->KierId, 1);

    // The apostrophe would end a quoted SQL string early, so this number is stored and found only
    // if it travels as a bound value.
    const QString number = s("O'Brien-1/2012");
    w->edNrDec->setText(number);
    w->edPozycjaRej->setText(s("12"));
    // Two days after the session's work date, which the field showed at first, so the stored date
    // proves that the entered value was used and not the default.
    w->dtpDataWpisu->setValue(QDate(2015, 6, 3));
    w->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(w->RememberedPesel.isEmpty());
    const QVariant id = db.value(s("select id from rub_upraw where nrdec = :N"), {{s("N"), number}});
    ASSERT_TRUE(id.isValid());
    const auto column = [&](const char* name) {
        return db.value(s("select %1 from rub_upraw where id = :I").arg(s(name)), {{s("I"), id}});
    };
    EXPECT_EQ(column("rw_id").toInt(), rwId(Nowak));
    EXPECT_EQ(column("specnosc_id").toInt(), 1);
    EXPECT_EQ(column("zakres_p_id").toInt(), 2);
    // Nothing was chosen in the special list, and an add stores that as 0, not as null.
    EXPECT_EQ(column("speccja_id").toInt(), 0);
    EXPECT_EQ(column("dziedz_id").toInt(), 1);
    EXPECT_EQ(column("pozrej").toInt(), 12);
    EXPECT_EQ(column("datawpis").toDate(), QDate(2015, 6, 3));
    EXPECT_EQ(column("stan_prawny").toDate(), QDate(2015, 6, 1));
    EXPECT_EQ(column("valid").toString(), s("1"));
    EXPECT_EQ(basisOf("rub_upraw_podstawa", "id_upraw", id), (std::set<int>{101, 105}));
}

TEST_F(DecisionTest, QualificationAddChecksRefuseInOrderAndWriteNothing)
{
    // Belongs to the other person and has valid 0, yet its number still counts as taken in the
    // last case below.
    db.decision(s("rub_upraw"), rwId(Kowalska), s("UPR-1/2010"), s("0")); // a removed decision
    using Change = std::function<void(rub::TfmRubUprawAdd&)>;
    // Each entry breaks a single thing in a window that is otherwise ready to be stored, so the
    // message shown can come only from the check for that thing.
    const std::pair<Change, const char*> cases[] = {
        {[](rub::TfmRubUprawAdd& w) { w.edNrDec->setText(s("   ")); }, "Nie podano numeru decyzji!"},
        {[](rub::TfmRubUprawAdd& w) { w.lbPodstPrawna->clear(); }, "Nie wybrano żadnej podstawy prawnej!"},
        {[](rub::TfmRubUprawAdd& w) { w.RwId.clear(); }, "Nie wybrano osoby!"},
        {[](rub::TfmRubUprawAdd& w) { rub::DecisionWindow::setKey(w.cbSpec, QVariant()); }, "Nie wybrano specjalności!"},
        {[](rub::TfmRubUprawAdd& w) { w.edPozycjaRej->setText(s("12a")); },
         "Numer pozycji rejestru powinien być liczbą całkowitą!"},
        {[](rub::TfmRubUprawAdd& w) { w.edNrDec->setText(s("UPR-1/2010")); }, "Uprawnienia o nr decyzji UPR-1/2010 już istnieją!"},
    };
    const int before = db.count(s("select count(*) from rub_upraw"));
    for (const auto& [change, message] : cases) {
        auto w = window<rub::TfmRubUprawAdd>(s(Nowak));
        // The complete input that the cases start from: a number, an act and a speciality, on top
        // of the person handed in. The change comes after it, since anything set later could undo
        // the fault.
        w->edNrDec->setText(s("UPR-NEW"));
        addAct(w->lbPodstPrawna, 101);
        rub::DecisionWindow::setKey(w->cbSpec, 1);
        change(*w);
        w->bbOk->click();
        EXPECT_EQ(ui.lastMessage(), s(message));
        EXPECT_TRUE(w->isVisible()) << message;
        EXPECT_EQ(db.count(s("select count(*) from rub_upraw")), before) << message;
    }
}

// The decision and its basis rows are one unit: when a basis row is refused, the decision must
// vanish too, and the window must stay usable so that a second OK can succeed with the corrected
// list.
TEST_F(DecisionTest, AFailedBasisRowLeavesNoDecisionAndTheSameOkThenStoresIt)
{
    db.exec(s("create exception e_basis_test 'refused'"));
    // The trigger refuses act 999 alone, so the same table goes on accepting 101 and the second
    // attempt needs no change to the database.
    db.exec(s("create trigger t_basis_test for rub_upraw_podstawa before insert as begin"
              " if (new.id_akt = 999) then exception e_basis_test; end"));
    auto w = window<rub::TfmRubUprawAdd>(s(Nowak));
    w->edNrDec->setText(s("UPR-TRIG"));
    rub::DecisionWindow::setKey(w->cbSpec, 1);
    addAct(w->lbPodstPrawna, 101);
    addAct(w->lbPodstPrawna, 999);
    w->bbOk->click();
    EXPECT_EQ(ui.lastMessage(), s("Błąd dodawania uprawnień budowlanych!"));
    EXPECT_TRUE(w->isVisible());
    // Zero rows here means the decision written along with the refused basis row was taken back as
    // well.
    EXPECT_EQ(countWhere("rub_upraw", s("UPR-TRIG")), 0);

    // Row 1 is act 999, added second. takeItem hands the item over, so it has to be deleted here.
    delete w->lbPodstPrawna->takeItem(1);
    ui.clearRecords();
    w->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(countWhere("rub_upraw", s("UPR-TRIG")), 1);
    const QVariant id = db.value(s("select id from rub_upraw where nrdec = 'UPR-TRIG'"));
    EXPECT_EQ(basisOf("rub_upraw_podstawa", "id_upraw", id), (std::set<int>{101}));
    // The trigger uses the exception, so it has to be dropped first.
    db.exec(s("drop trigger t_basis_test"));
    db.exec(s("drop exception e_basis_test"));
}

TEST_F(DecisionTest, AClosedWriteGuardShowsItsTextAndWritesNothing)
{
    auto w = window<rub::TfmRubKaraAdd>(s(Nowak));
    w->edNrDec->setText(s("K-GUARD"));
    addAct(w->lbPodstPrawna, 106);
    // The guard is closed only when the window is already filled in, and opened again straight
    // after the click. The refusal thus comes from saving, and the checks below read with the
    // guard open.
    db.exec(s("update use_modified set switcher = 0"));
    w->bbOk->click();
    db.exec(s("update use_modified set switcher = 1"));
    EXPECT_EQ(ui.lastMessage(), app::ExSynchroDB().Message());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(countWhere("rub_kara", s("K-GUARD")), 0);
}

TEST_F(DecisionTest, PersonLookUpByPesel)
{
    // Refusals.
    const std::pair<const char*, const char*> refused[] = {
        {"  ", "Wpisz nr PESEL!"}, {"8001011234", "Niepoprawny nr PESEL!"}, {"80010112341", "Niepoprawny nr PESEL!"}};
    // Three ways to be refused: nothing but spaces, ten digits instead of eleven, and eleven
    // digits with a wrong check digit, 1 where the sum of 60 asks for 0.
    for (const auto& [pesel, message] : refused) {
        auto w = window<rub::TfmRubUprawAdd>();
        w->edPesel->setText(s(pesel));
        w->bbOsoba->click();
        EXPECT_EQ(ui.lastMessage(), s(message)) << pesel;
        EXPECT_TRUE(w->RwId.isEmpty());
    }

    // Typing the eleventh digit chooses the person; a person without an address shows ", ".
    auto w = window<rub::TfmRubUprawAdd>();
    // Real key events, one per digit: the eleventh has to start the look-up without a click on the
    // button.
    QTest::keyClicks(w->edPesel, s(Kowalska));
    EXPECT_EQ(w->RwId.toInt(), rwId(Kowalska));
    // City and street are both empty, so only the separator between them remains.
    EXPECT_EQ(w->laAdres->text(), s(", "));

    // The second click with the same PESEL opens the card on that person alone, and the persons
    // dataset comes back as it was.
    platform::Dataset& persons = *db.rub->RubRubers;
    // Gives the persons dataset a statement of its own, recognisable by the bound 0, so that the
    // test can tell whether exactly this one is put back after the card.
    persons.close();
    persons.setSelect(platform::SqlStatement::text(s("select * from rub_rubers where rw_id > ")).bind(0));
    persons.open();
    const int rows = persons.rowCount();
    // These checks run inside the callback, the only time at which the dataset is narrowed to the
    // one person and in edit state.
    w->editPersonCard = [&] {
        ++editCards;
        EXPECT_EQ(persons.rowCount(), 1);
        EXPECT_EQ(persons.text(s("PESEL")), s(Kowalska));
        EXPECT_EQ(persons.state(), platform::Dataset::State::Edit);
    };
    w->bbOsoba->click();
    EXPECT_EQ(editCards, 1);
    EXPECT_EQ(persons.rowCount(), rows);
    // An equal row count could be chance; the bound 0 shows that the earlier statement itself has
    // returned.
    EXPECT_EQ(persons.selectStatement().binds, QVariantList{0});
    // Another PESEL chooses the other person.
    w->edPesel->setText(s(Nowak));
    // The text no longer matches the remembered PESEL, so this click looks up a person instead of
    // opening the card, and editCards stays at 1.
    w->bbOsoba->click();
    EXPECT_EQ(w->RwId.toInt(), rwId(Nowak));
    EXPECT_EQ(editCards, 1);
    // Any close forgets the remembered PESEL.
    w->close();
    EXPECT_TRUE(w->RememberedPesel.isEmpty());

    // Nobody has the PESEL: the add card gets it; the qualification window then looks again, the
    // penalty window does not.
    for (const char* pesel : {"90030345675", "75040456780"}) {
        const bool qualification = QString::fromLatin1(pesel) == QLatin1String("90030345675");
        std::unique_ptr<rub::DecisionWindow> d;
        if (qualification)
            d = window<rub::TfmRubUprawAdd>();
        else
            d = window<rub::TfmRubKaraAdd>();
        // Stands in for a card that was filled in and saved: the person exists afterwards and the
        // answer is true. What differs then is the window: the qualification finds the new person,
        // the penalty still shows none.
        d->addPersonCard = [&](const QString& p) {
            addCards.append(p);
            db.person(s("Nowy"), s("Adam"), p);
            return true;
        };
        d->edPesel->setText(s(pesel));
        d->bbOsoba->click();
        EXPECT_EQ(addCards.last(), s(pesel));
        EXPECT_EQ(d->RwId.isEmpty(), !qualification) << pesel;
        EXPECT_EQ(d->laNazwisko->text(), qualification ? s("Adam Nowy") : s("(brak danych)"));
    }
}

TEST_F(DecisionTest, QualificationEditKeepsEmptyColumnsChecksItsNumberAndRewritesTheBasis)
{
    const int rw = rwId(Nowak);
    // Leaves stan_prawny, datawpis and speccja_id null, the columns whose treatment on saving is
    // checked at the end.
    db.exec(s("insert into rub_upraw (rw_id, ro_id, nrdec, datawyd, status_id, specnosc_id, zakres_o_id, zakres_p_id, valid)"
              " select rw_id, ro_id, 'UPR-ED', '2014-03-04', 1, 2, 2, 1, '1' from rub_rubers where rw_id = :R"),
            {{s("R"), rw}});
    const int id = db.count(s("select id from rub_upraw where nrdec = 'UPR-ED'"));
    db.exec(s("insert into rub_upraw_podstawa (id_upraw, id_akt) values (:I, 101)"), {{s("I"), id}});
    // A second decision whose number the edit must not be able to take over.
    db.decision(s("rub_upraw"), rw, s("UPR-OTHER"));
    // The edit window gets no id or PESEL; it works on the row that is current and in edit state
    // here, so this has to come before it is built.
    editRow(*db.rub->RubUpraw, *db.rub->RubUprawPodstawa, "rub_upraw", id);

    auto w = window<rub::TfmRubUprawEdit>();
    EXPECT_EQ(w->edNrDec->objectName(), s("dbedNrDec"));
    EXPECT_EQ(w->dtpStanPrawny->value(), QDate(2014, 3, 4)); // the decision date stands in
    EXPECT_TRUE(w->dtpDataWpisu->isEmpty());
    EXPECT_EQ(listKeys(w->lbPodstPrawna), (std::set<int>{101}));
    EXPECT_EQ(w->laNazwisko->text(), s("Jan Nowak"));
    EXPECT_EQ(w->RememberedPesel, s(Nowak));

    // Its checks, in order.
    using Change = std::function<void(rub::TfmRubUprawEdit&)>;
    const std::pair<Change, const char*> cases[] = {
        {[](rub::TfmRubUprawEdit& e) { e.lbPodstPrawna->clear(); }, "Nie wybrano żadnej podstawy prawnej!"},
        {[](rub::TfmRubUprawEdit& e) { e.RwId.clear(); }, "Nie wybrano osoby!"},
        {[](rub::TfmRubUprawEdit& e) { e.edNrDec->clear(); }, "Nie podano numeru decyzji!"},
        {[](rub::TfmRubUprawEdit& e) { e.edNrDec->setText(s("UPR-OTHER")); }, "Uprawnienia o nr decyzji UPR-OTHER już istnieją!"},
        {[](rub::TfmRubUprawEdit& e) { e.edPozycjaRej->setText(s("x1")); }, "Numer pozycji rejestru powinien być liczbą całkowitą!"},
    };
    for (const auto& [change, message] : cases) {
        // A second window on the same row, opened for each case and closed again, so a refused
        // change in it does not touch the fields of w, which is saved afterwards.
        auto e = window<rub::TfmRubUprawEdit>();
        change(*e);
        e->bbOk->click();
        EXPECT_EQ(ui.lastMessage(), s(message));
        // The row still has its old number, so the refused OK has not renamed it.
        EXPECT_EQ(countWhere("rub_upraw", s("UPR-ED")), 1) << message;
    }

    ui.clearRecords();
    w->edNrDec->setText(s("UPR-ED2"));
    // Swaps the whole basis, 101 for 102 and 105, so the stored set shows both that the old link
    // is gone and that the new ones are there.
    w->lbPodstPrawna->clear();
    addAct(w->lbPodstPrawna, 102);
    addAct(w->lbPodstPrawna, 105);
    w->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    const auto column = [&](const char* name) {
        return db.value(s("select %1 from rub_upraw where id = :I").arg(s(name)), {{s("I"), id}});
    };
    EXPECT_EQ(column("nrdec").toString(), s("UPR-ED2"));
    // The column was null before: the decision date that stood in for it on the screen is now
    // stored.
    EXPECT_EQ(column("stan_prawny").toDate(), QDate(2014, 3, 4));
    // An edit keeps null where nothing was entered; the add window stores 0 in the same column.
    EXPECT_TRUE(column("speccja_id").isNull());
    EXPECT_TRUE(column("datawpis").isNull());
    EXPECT_EQ(column("specnosc_id").toInt(), 2);
    EXPECT_EQ(basisOf("rub_upraw_podstawa", "id_upraw", id), (std::set<int>{102, 105}));
}

// --- penalties

TEST_F(DecisionTest, PenaltyAddTakesItsKeyFromTheInsertAndChecksThePositionFirst)
{
    const int rw = rwId(Nowak);
    // A penalty may repeat the number of an earlier one. The new row can therefore not be found
    // again by its number, and a basis linked that way could land on this older row.
    const int older = db.decision(s("rub_kara"), rw, s("K-1"));
    auto w = window<rub::TfmRubKaraAdd>(s(Nowak));
    // The same member has the object name cbKaraRodzaj in the add window and cbRodzaj in the edit
    // window, so code that looks it up by name must know which window it has.
    EXPECT_EQ(w->findChild<QComboBox*>(s("cbKaraRodzaj")), w->cbRodzaj);
    EXPECT_EQ(rub::DecisionWindow::key(w->cbStatus).toInt(), 7);
    EXPECT_EQ(w->dtpEgz1->value(), session.WorkDate);
    pickPenalty(1);
    w->bbPodstPrawna->click();
    EXPECT_EQ(rub::DecisionWindow::key(w->cbRodzaj).toInt(), 1);
    EXPECT_EQ(listKeys(w->lbPodstPrawna), (std::set<int>{106}));
    w->edNrDec->setText(s("K-1"));
    w->edDotyczy->setText(s("  budowa  "));
    // A position that is no whole number is refused with the general message for penalties, not
    // with a text of its own as for qualifications.
    w->edPozycjaRej->setText(s("x"));
    w->bbOk->click();
    EXPECT_EQ(ui.lastMessage(), s("Błąd dodawania kary!"));
    // The one row is the older decision; nothing was added.
    EXPECT_EQ(countWhere("rub_kara", s("K-1")), 1);

    ui.clearRecords();
    w->edPozycjaRej->setText(s("5"));
    w->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
    // Two rows carry K-1 now, and the higher id is the new one.
    const QVariant id = db.value(s("select max(id) from rub_kara where nrdec = 'K-1'"));
    EXPECT_NE(id.toInt(), older);
    EXPECT_EQ(basisOf("rub_kara_podstawa", "id_kara", id), (std::set<int>{106}));
    // The older penalty stays without acts: the basis went to the key of the inserted row.
    EXPECT_TRUE(basisOf("rub_kara_podstawa", "id_kara", older).empty());
    const auto column = [&](const char* name) {
        return db.value(s("select %1 from rub_kara where id = :I").arg(s(name)), {{s("I"), id}});
    };
    EXPECT_EQ(column("status_id").toInt(), 7);
    EXPECT_EQ(column("funkcja_id").toInt(), 0);
    EXPECT_EQ(column("rodzaj_id").toInt(), 1);
    // The surrounding spaces are cut off before the text is stored.
    EXPECT_EQ(column("dotyczy").toString(), s("budowa"));
    EXPECT_EQ(column("pozrej").toInt(), 5);
}

TEST_F(DecisionTest, PenaltyChecksRefuseInOrderInBothWindowsAndWriteNothing)
{
    const int rw = rwId(Nowak);
    const int id = db.decision(s("rub_kara"), rw, s("K-CHK"));
    db.exec(s("insert into rub_kara_podstawa (id_kara, id_akt) values (:I, 106)"), {{s("I"), id}});
    using Change = std::function<void(rub::DecisionWindow&)>;
    // Written against the common base class, so one table of changes serves both the add and the
    // edit window. Both also show the same texts, even "Błąd dodawania kary!" when editing.
    const std::pair<Change, const char*> cases[] = {
        {[](rub::DecisionWindow& w) { w.edNrDec->setText(s(" ")); }, "Nie podano numeru decyzji!"},
        {[](rub::DecisionWindow& w) { w.lbPodstPrawna->clear(); }, "Nie wybrano żadnej podstawy prawnej!"},
        {[](rub::DecisionWindow& w) { w.RwId.clear(); }, "Nie wybrano osoby!"},
        {[](rub::DecisionWindow& w) { w.edPozycjaRej->setText(s("1.5")); }, "Błąd dodawania kary!"},
    };
    const int penalties = db.count(s("select count(*) from rub_kara"));
    for (const bool editing : {false, true}) {
        for (const auto& [change, message] : cases) {
            std::unique_ptr<rub::DecisionWindow> w;
            if (editing) {
                // Repeated for every case: the row is read again and put back into edit state, so
                // no case starts from what the one before it left behind.
                editRow(*db.rub->RubKary, *db.rub->RubKaryPodstawa, "rub_kara", id);
                w = window<rub::TfmRubKaraEdit>();
            } else {
                w = window<rub::TfmRubKaraAdd>(s(Nowak));
                w->edNrDec->setText(s("K-NEW"));
                addAct(w->lbPodstPrawna, 106);
            }
            change(*w);
            w->bbOk->click();
            EXPECT_EQ(ui.lastMessage(), s(message)) << editing;
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(db.count(s("select count(*) from rub_kara")), penalties);
            EXPECT_EQ(countWhere("rub_kara", s("K-CHK")), 1);
            // Checked in every round, since the case that clears the list in the edit window must
            // not clear the stored links.
            EXPECT_EQ(basisOf("rub_kara_podstawa", "id_kara", id), (std::set<int>{106}));
        }
    }
}

TEST_F(DecisionTest, PenaltyEditLeavesEmptyDatesAndKeepsTheOldBasisWhenItsChangeFails)
{
    const int rw = rwId(Nowak);
    db.exec(s("insert into rub_kara (rw_id, ro_id, nrdec, datawyd, rodzaj_id, status_id, funkcja_id, valid)"
              " select rw_id, ro_id, 'K-ED', '2014-05-06', 1, 6, 3, '1' from rub_rubers where rw_id = :R"),
            {{s("R"), rw}});
    const int id = db.count(s("select id from rub_kara where nrdec = 'K-ED'"));
    for (int act : {106, 107})
        db.exec(s("insert into rub_kara_podstawa (id_kara, id_akt) values (:I, :A)"), {{s("I"), id}, {s("A"), act}});
    // The highest link id serves as a fingerprint of the stored rows. Deleting and inserting the
    // same acts again would give the same set but higher ids, so an unchanged value shows that the
    // kept acts kept their rows.
    const int oldRows = db.count(s("select max(id) from rub_kara_podstawa where id_kara = :I"), {{s("I"), id}});

    db.exec(s("create exception e_kara_test 'refused'"));
    // Refuses act 999 only, so acts 106 and 107 are never the cause of the failure.
    db.exec(s("create trigger t_kara_test for rub_kara_podstawa before insert as begin"
              " if (new.id_akt = 999) then exception e_kara_test; end"));
    editRow(*db.rub->RubKary, *db.rub->RubKaryPodstawa, "rub_kara", id);
    auto w = window<rub::TfmRubKaraEdit>();
    EXPECT_EQ(w->findChild<QComboBox*>(s("cbRodzaj")), w->cbRodzaj);
    EXPECT_TRUE(w->dtpEgz1->isEmpty());
    EXPECT_TRUE(w->dtpDataUpl->isEmpty());
    EXPECT_EQ(listKeys(w->lbPodstPrawna), (std::set<int>{106, 107}));
    addAct(w->lbPodstPrawna, 999);
    w->bbOk->click();
    EXPECT_EQ(ui.lastMessage(), s("Błąd dodawania kary!"));
    EXPECT_TRUE(w->isVisible());
    // Had the save removed links before the refused insert, they must be back: the failed change
    // leaves both the set and the row ids as they were.
    EXPECT_EQ(basisOf("rub_kara_podstawa", "id_kara", id), (std::set<int>{106, 107}));
    EXPECT_EQ(db.count(s("select max(id) from rub_kara_podstawa where id_kara = :I"), {{s("I"), id}}), oldRows);
    db.exec(s("drop trigger t_kara_test"));
    db.exec(s("drop exception e_kara_test"));

    ui.clearRecords();
    // Row 2 is act 999, appended after the two acts read from the database.
    delete w->lbPodstPrawna->takeItem(2);
    w->edDotyczy->setText(s("projekt"));
    w->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
    const auto column = [&](const char* name) {
        return db.value(s("select %1 from rub_kara where id = :I").arg(s(name)), {{s("I"), id}});
    };
    // Date fields left empty are stored as null; no default date such as the work date slips in.
    for (const char* date : {"egz1", "egz2", "dataupl", "datawpis"})
        EXPECT_TRUE(column(date).isNull()) << date;
    // The row was inserted with 3 here; saving from this window sets it to 0.
    EXPECT_EQ(column("funkcja_id").toInt(), 0);
    EXPECT_EQ(column("dotyczy").toString(), s("projekt"));
    // As with qualifications, the decision date takes the place of the missing date and is stored.
    EXPECT_EQ(column("stan_prawny").toDate(), QDate(2014, 5, 6));
    EXPECT_EQ(basisOf("rub_kara_podstawa", "id_kara", id), (std::set<int>{106, 107}));
    // The acts the clerk kept keep their rows.
    EXPECT_EQ(db.count(s("select max(id) from rub_kara_podstawa where id_kara = :I"), {{s("I"), id}}), oldRows);
}

// --- from the register's window

TEST_F(DecisionTest, TheRegisterWindowAddsCorrectsAndRemovesADecisionOfThePerson)
{
    // Full rights, so that the add, edit and remove commands of the main window are open to the
    // session.
    session.role.SetAllRights();
    app::Application& application = app::Application::instance();
    // Has to come before the commands are used, since the main window reaches the decision windows
    // through this registration.
    rub::RegisterDecisionWindows();
    rub::TfmMainRub main(*db.rub, dictionaries(), session, rubtest::constants());
    main.show();
    // The commands act on the current person, so the position in the persons dataset decides whose
    // decision is added.
    ASSERT_TRUE(db.rub->RubRubers->locate(s("PESEL"), {s(Kowalska)}));
    platform::Dataset& list = *db.rub->RubOsobaUpraw;
    // Her list of decisions has to be reread after the move before its rows are counted, otherwise
    // the count could be that of the person before.
    list.flushPendingReread();
    const int before = list.rowCount();

    // Queued before the click because the dialog is modal: bbUprAddClick returns only when the
    // script has finished and closed it.
    ui.queueDialogScript([](QDialog& d) {
        auto& w = dynamic_cast<rub::TfmRubUprawAdd&>(d);
        EXPECT_EQ(w.laNazwisko->text(), s("Ewa Kowalska")); // the person's PESEL was handed in
        w.edNrDec->setText(s("UPR-MAIN"));
        rub::DecisionWindow::setKey(w.cbSpec, 1);
        addAct(w.lbPodstPrawna, 101);
        w.bbOk->click();
        return w.result();
    });
    main.bbUprAddClick();
    list.flushPendingReread();
    ASSERT_EQ(list.rowCount(), before + 1);
    // More than a check: it makes the new decision the current row, on which the edit command
    // works next.
    ASSERT_TRUE(list.locate(s("NRDEC"), {s("UPR-MAIN")}));

    ui.queueDialogScript([](QDialog& d) {
        auto& w = dynamic_cast<rub::TfmRubUprawEdit&>(d);
        EXPECT_EQ(listKeys(w.lbPodstPrawna), (std::set<int>{101}));
        w.edNrDec->setText(s("UPR-MAIN-2"));
        w.bbOk->click();
        return w.result();
    });
    main.bbUprEditClick();
    EXPECT_EQ(countWhere("rub_upraw", s("UPR-MAIN-2")), 1);

    // The list has to be read again to contain the changed number, and the locate makes that row
    // current for the removal.
    list.refresh();
    ASSERT_TRUE(list.locate(s("NRDEC"), {s("UPR-MAIN-2")}));
    // The yes to the question the removal asks; it has to be waiting before the click.
    ui.queueAnswer(true);
    main.bbUprDelClick();
    // Removing marks the row with valid 0 and keeps it in the table, so its number stays findable.
    EXPECT_EQ(db.value(s("select valid from rub_upraw where nrdec = 'UPR-MAIN-2'")).toString(), s("0"));
    EXPECT_EQ(ui.dialogs(), (QStringList{s("fmRubUprawAdd"), s("fmRubUprawEdit")}));
    // Done while the database, the session and the main window still exist, because windows kept
    // by the application may refer to them.
    application.destroyAll();
}

// --- legal acts

TEST_F(DecisionTest, ActsSearchByKindValuesAndDate)
{
    rub::TfmRubAktyPrawne w(*db.rub, dictionaries());
    int details = 0;
    w.showDetails = [&] { ++details; };
    w.show();
    // Acts 101 to 105: the first search leaves out neither the expired 104 nor the withdrawn 103.
    EXPECT_EQ(w.recNumber->text(), s("5")); // every act of kind 1 at the start
    EXPECT_EQ(w.dbgAktyPrawne->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(w.BitBtn1->isEnabled());
    EXPECT_FALSE(w.BitBtn6->isEnabled());

    struct Tick {
        QCheckBox* box;
        QComboBox* list;
        int key; // -1: ticked without a value
    };
    // One search: kind is the index in the type list, where 0, 1 and 2 stand for act types 1, 2
    // and 3, and 3 for every kind. The date counts for link periods even without actInForce, which
    // in addition asks for the act itself to be in force.
    struct Case {
        const char* name;
        int kind;
        const char* date;
        bool actInForce;
        std::vector<Tick> ticks;
        std::set<int> acts;
    };
    // Speciality 1 shows the date at work: the link row of act 101 ends on 2001-12-31, so June
    // 2001 finds it and 2002-01-01 finds nothing, although the act runs to 2099. Education 2 finds
    // 101 through its row (0,2,2,2) and 105 through its zeros. Penalty kind 1 finds 106 and,
    // through its kind 0, 107. In force in 1995 was only 104.
    const Case cases[] = {
        {"penalties of a kind", 2, "2007-10-31", false, {{w.cbKaraRodz, w.clKaraRodz, 1}}, {106, 107}},
        {"a tick without a value", 2, "2007-10-31", false, {{w.cbKaraRodz, w.clKaraRodz, -1}}, {106, 107, 109}},
        {"a speciality", 0, "2001-06-01", false, {{w.cbSpec, w.clSpec, 1}}, {101}},
        {"a link row ended the day before", 0, "2002-01-01", false, {{w.cbSpec, w.clSpec, 1}}, {}},
        {"education only", 0, "2015-06-01", false, {{w.cbWykszt, w.clWykszt, 2}}, {101, 105}},
        {"every kind", 3, "2015-06-01", false, {}, {101, 102, 103, 104, 105, 106, 107, 108, 109}},
        {"every kind in force", 3, "1995-06-01", true, {}, {104}},
        {"expert titles", 1, "2015-06-01", false, {{w.cbSpec1, w.clSpec1, 5}}, {108}},
        {"a hidden panel does not count", 1, "2015-06-01", false, {{w.cbSpec, w.clSpec, 1}}, {108}},
    };
    platform::Dataset& result = *db.rub->DtAktyPrawneQuery;
    for (const Case& c : cases) {
        // The window is reused for every case, so ticks of the last one have to go. This clears
        // the in-force box too, which is why it is set only afterwards.
        for (QCheckBox* box : w.findChildren<QCheckBox*>())
            box->setChecked(false);
        w.cbTypAktu->setCurrentIndex(c.kind);
        w.dtpStanPrawny->setDate(QDate::fromString(s(c.date), Qt::ISODate));
        w.cbStanPrawny->setChecked(c.actInForce);
        for (const Tick& t : c.ticks) {
            t.box->setChecked(true);
            // Index -1 leaves the list without a value, so the tick narrows nothing; in its case
            // even the withdrawn act 109 is found.
            t.list->setCurrentIndex(t.key < 0 ? -1 : t.list->findData(t.key));
        }
        w.bbFind->click();
        std::set<int> ids;
        for (int r = 0; r < result.rowCount(); ++r)
            ids.insert(result.valueAt(r, result.fieldIndex(s("ID"))).toInt());
        EXPECT_EQ(ids, c.acts) << c.name;
        EXPECT_EQ(w.recNumber->text(), QString::number(static_cast<int>(c.acts.size()))) << c.name;
        w.BitBtn5->click();
        // The details button works only with an act to show: after the empty result it must not
        // call showDetails.
        EXPECT_EQ(details > 0, !c.acts.empty()) << c.name;
        details = 0;
    }
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
}

TEST_F(DecisionTest, ActDetailsShowThePagesOfItsKindAndWhatItAllows)
{
    ActDetails details(*this);
    rub::TfmRubAktyPrawneEdit& w = details.window;
    auto showAct = [&](int id) { details.show(id); };
    // Reads which pages are visible, in tab order, so a single comparison covers shown and hidden
    // pages alike.
    auto visiblePages = [&] {
        std::vector<bool> v;
        for (int i = 0; i < w.PageControl1->count(); ++i)
            v.push_back(w.PageControl1->isTabVisible(i));
        return v;
    };

    // The link row with speciality 0 is shown as the tick for all, and the controls for single
    // specialities are then disabled. An act of type 1 has the first three pages, one of type 2
    // the first and one of type 3 the last.
    showAct(105);
    EXPECT_EQ(visiblePages(), (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE(w.cbAll->isChecked());
    EXPECT_FALSE(w.cbSpec->isEnabled());
    EXPECT_FALSE(w.dbgSpec->isEnabled());
    EXPECT_TRUE(w.cbAll1->isChecked());
    EXPECT_EQ(w.cbSpec1->count(), 0);
    // The date pickers on the pages are limited to the period of the act, here 2000 to 2099.
    EXPECT_EQ(w.dtpAspektOd->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(w.dtpAspekt3Do->maximumDate(), QDate(2099, 12, 31));
    EXPECT_TRUE(w.cbValid->isChecked());
    EXPECT_FALSE(w.bbOk->isEnabled());

    showAct(101);
    EXPECT_FALSE(w.cbAll->isChecked());
    EXPECT_TRUE(w.dbgSpec->isEnabled());
    // Act 101 names one speciality, so one entry is offered; for act 105, which names none, the
    // same list was empty.
    ASSERT_EQ(w.cbSpec1->count(), 1);
    EXPECT_EQ(w.cbSpec1->itemText(0), s("architektoniczna"));
    EXPECT_EQ(db.rub->DtRubAktySKWZ->rowCount(), 2);

    showAct(108);
    EXPECT_EQ(visiblePages(), (std::vector<bool>{true, false, false, false}));
    showAct(106);
    EXPECT_EQ(visiblePages(), (std::vector<bool>{false, false, false, true}));
    EXPECT_FALSE(w.cbAll3->isChecked());
    EXPECT_TRUE(w.cbKara3->isEnabled());
    // Kind 0 is to penalties what speciality 0 is to qualifications: the tick for all is set and
    // the grid disabled.
    showAct(107);
    EXPECT_TRUE(w.cbAll3->isChecked());
    EXPECT_FALSE(w.dbg3->isEnabled());
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
}

// An act without an end (or a start) date shown after one with both: it shows no date there, and
// the pages' pickers are not held to the dates of the act viewed before.
TEST_F(DecisionTest, AnActWithoutDatesShowsNoneAndLimitsNothing)
{
    // Both acts have to exist before ActDetails is built, because its constructor runs the search
    // whose result show() looks in.
    db.exec(s("insert into dt_rub_akty_prawne (id, text_short, text, data_od, data_do, typ, valid) "
              "values (110, 'Akt bez końca', 'x', '2005-02-01', null, 1, '1')"));
    db.exec(s("insert into dt_rub_akty_prawne (id, text_short, text, data_od, data_do, typ, valid) "
              "values (111, 'Akt bez początku', 'x', null, '2030-06-30', 1, '1')"));
    ActDetails details(*this);
    rub::TfmRubAktyPrawneEdit& w = details.window;
    auto showAct = [&](int id) { details.show(id); };
    const QList<QDateEdit*> from{w.dtpAspektOd, w.dtpAspekt1Od, w.dtpAspekt2Od, w.dtpAspekt3Od};
    const QList<QDateEdit*> to{w.dtpAspektDo, w.dtpAspekt1Do, w.dtpAspekt2Do, w.dtpAspekt3Do};

    // Viewed first on purpose, to leave an end limit of 1999 in the pickers. If it survived, the
    // act without an end would show it below.
    showAct(104); // 1990-01-01 to 1999-12-31
    EXPECT_EQ(w.dtpDataDo->text(), s("1999-12-31"));
    EXPECT_EQ(w.dtpAspektDo->maximumDate(), QDate(1999, 12, 31));

    showAct(110);
    EXPECT_EQ(w.dtpDataOd->text(), s("2005-02-01"));
    // An empty date may be displayed as blanks, so the text is trimmed before it is compared.
    EXPECT_EQ(w.dtpDataDo->text().trimmed(), QString());
    for (QDateEdit* d : from) {
        EXPECT_EQ(d->minimumDate(), QDate(2005, 2, 1)) << d->objectName().toStdString();
        EXPECT_EQ(d->text(), s("2005-02-01")) << d->objectName().toStdString();
    }
    for (QDateEdit* d : to) {
        // The upper limit QDateEdit has by default, which means that no end of an act restricts
        // the picker.
        EXPECT_EQ(d->maximumDate(), QDate(9999, 12, 31)) << d->objectName().toStdString();
        EXPECT_EQ(d->text().trimmed(), QString()) << d->objectName().toStdString();
    }

    // Shown again so that a start limit of 1990-01-01 is in place before the act without a start
    // comes up.
    showAct(104);
    showAct(111);
    EXPECT_EQ(w.dtpDataOd->text().trimmed(), QString());
    EXPECT_EQ(w.dtpDataDo->text(), s("2030-06-30"));
    for (QDateEdit* d : from) {
        // Any limit before 1900 will do; a leftover 1990 from act 104 would fail here.
        EXPECT_LT(d->minimumDate(), QDate(1900, 1, 1)) << d->objectName().toStdString();
        EXPECT_EQ(d->text().trimmed(), QString()) << d->objectName().toStdString();
    }
    for (QDateEdit* d : to) {
        EXPECT_EQ(d->maximumDate(), QDate(2030, 6, 30)) << d->objectName().toStdString();
        EXPECT_EQ(d->text(), s("2030-06-30")) << d->objectName().toStdString();
    }
    // Takes the two extra acts out again, so the tables hold only the acts described in the
    // fixture.
    db.exec(s("delete from dt_rub_akty_prawne where id in (110, 111)"));
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().toStdString();
}

} // namespace
