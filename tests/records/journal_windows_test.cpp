// The journal catalogue, subscriptions and mailing lists with their CSV and spreadsheet files,
// offscreen against a fresh local database.
#include "data/TdmFib.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/TextCodec.h"
#include "records/JournalLogic.h"
#include "records/TrainingCatalogue.h"
#include "records/Journals.h"
#include "records/TfmCzasBaza.h"
#include "records/TfmCzasWysylka.h"
#include "records/TfmSubskrAdd.h"
#include "tests/records/RecordsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace recordstest;
using platform::Dataset;

namespace {

// Members 5-9 in the other states and one without consent; every member but 1-4's neighbours has
// a journal mailing address; all subscribe to the own journal (1, 'a'), member 1 also to the
// national journal of the same ID.
const char* const JournalFill[] = {
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (5, 'QEV/BO/0005', '0005', 'Łęcki', 'Adam', 3)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (6, 'QEV/BO/0006', '0006', 'Lis', 'Olga', 9)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, OCHRONADANYCH) VALUES (7, 'QEV/BO/0007', '0007', 'Żak', 'Iga', 1, '1')",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (8, 'QEV/BO/0008', '0008', 'Maj', 'Ola', 6)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (9, 'QEV/BO/0009', '0009', 'Bąk', 'Jan', 11)",
    "INSERT INTO CADR (WRK_ID, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA) VALUES (1, '00-001', 'Warszawa', 'Warszawa', 'ul.', 'Długa; lok. 5')",
    "INSERT INTO CADR (WRK_ID, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA, NAZWA) VALUES (2, '30-002', 'Kraków', 'Kraków', NULL, 'Rynek 1', 'Biuro')",
    "INSERT INTO CADR (WRK_ID, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA) VALUES (3, '80-003', 'Gdańsk', 'Gdańsk', 'al.', 'Grunwaldzka 3')",
    "INSERT INTO CADR (WRK_ID, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA) VALUES (4, '05-004', 'Łomianki', 'Łomianki', 'ul.', 'Żółta 4')",
    "INSERT INTO CADR (WRK_ID, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA) VALUES (5, '00-005', 'Warszawa', 'Warszawa', 'ul.', 'Krótka 5')",
    "INSERT INTO CADR (WRK_ID, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA) VALUES (6, '00-006', 'Warszawa', 'Warszawa', 'ul.', 'Krótka 6')",
    "INSERT INTO CADR (WRK_ID, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA) VALUES (7, '00-007', 'Warszawa', 'Warszawa', 'ul.', 'Krótka 7')",
    "INSERT INTO CADR (WRK_ID, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA) VALUES (8, '00-008', 'Warszawa', 'Warszawa', 'ul.', 'Krótka 8')",
    "INSERT INTO CADR (WRK_ID, KOD, MIEJSCOWOSC, POCZTA, ULICAPREFIX, ULICA) VALUES (9, '00-009', 'Warszawa', 'Warszawa', 'ul.', 'Krótka 9')",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (1001, 1, 1, 'a')",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (1002, 2, 1, 'a')",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (1003, 3, 1, 'a')",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (1004, 4, 1, 'a')",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (1005, 5, 1, 'a')",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (1006, 6, 1, 'a')",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (1007, 7, 1, 'a')",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (1008, 8, 1, 'a')",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (1009, 9, 1, 'a')",
    "INSERT INTO CZAS (ID, WRK_ID, CZ_ID, DOSTEP) VALUES (1010, 1, 1, 'x')",
};

// The tests drive the journal windows through their own buttons and fields and check the outcome
// in the tables, the shared datasets or the written files. The windows act on the current row of
// datasets such as DT_CZAS, so a test places that row first and then clicks. Dialog scripts and
// answers to questions are queued before the click or command that needs them. SetUp adds the
// subscribers to the base data, registers the journal commands and moves to member 4, whom the
// subscription tests use.
class JournalsTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        for (const char* sql : JournalFill)
            fib.ibTransInsert().exec(QString::fromUtf8(sql));
        // The tests start the windows by command name through run, so the commands are registered
        // before any test body begins.
        records::RegisterJournals(*main, commands);
        fibtest::openWithMasters(ds("IBTCzas"));
        goTo(4);
    }

    // An ID alone does not identify a journal: (1, 'a') is the chamber's own and (1, 'x') the
    // national one, so both fields are matched. All rows are fetched first, so the search does not
    // depend on how many were loaded. A failed ASSERT leaves only this helper, not the calling
    // test.
    void chooseJournal(int id, const char* access)
    {
        Dataset& journals = ds("DT_CZAS");
        journals.fetchAll();
        ASSERT_TRUE(journals.locate(QStringLiteral("ID;DOSTEP"), {id, QString::fromLatin1(access)}));
    }
    int rows(const QString& sql) { return value(sql).toInt(); }

    // This window is shown with show() and not run through a queued script, so the tests use its
    // controls directly from their own bodies.
    records::TfmCzasWysylka& mailing()
    {
        auto* w = app::Application::instance().get<records::TfmCzasWysylka>(QStringLiteral("fmCzasWysylka"));
        EXPECT_NE(w, nullptr);
        w->show();
        return *w;
    }
    // Searches the journal's subscribers with the window's options as they stand.
    void search(records::TfmCzasWysylka& w, int id = 1, const char* access = "a")
    {
        // The search takes its journal from the current row of DT_CZAS, so the row is placed
        // before the click. The check boxes have to be set before this helper is called.
        chooseJournal(id, access);
        w.BitBtn7->click();
    }
    void pickFile(const QString& path)
    {
        // Serves the CSV and the spreadsheet export alike, as both ask under the same title. It
        // has to be called before the export button is clicked.
        ui.queueDialogScript([path](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Wskaż plik do eksportu"));
            static_cast<QFileDialog&>(d).selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    // A file an earlier export left, which the next export replaces.
    static QString earlierFile(const QTemporaryDir& dir, const QString& name)
    {
        // The file lies in the caller's temporary folder and goes away with it. The local QFile
        // closes on return, so "old" is on disk before the export begins.
        const QString path = dir.filePath(name);
        QFile old(path);
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        return path;
    }
    // Gives the last digit of each member number in the dataset's current order, so QEV/BO/0007
    // becomes "7". One digit is enough because the members run from 1 to 9. It also checks that
    // the window's own count agrees with the rows.
    QStringList shownNumbers(records::TfmCzasWysylka& w)
    {
        Dataset& list = ds("IBTListyWysDane");
        list.fetchAll();
        QStringList out;
        const int f = list.fieldIndex(QStringLiteral("NR_IDENT"));
        for (int r = 0; r < list.rowCount(); ++r)
            out << list.valueAt(r, f).toString().right(1);
        EXPECT_EQ(w.recNumber->text(), QString::number(out.size()));
        return out;
    }
};

} // namespace

TEST_F(JournalsTest, CatalogueAddsEditsAndDeletesOnlyTheOwnChambersJournals)
{
    // The whole check runs inside this script, which starts only when the command at the end of
    // the test opens the window.
    ui.queueDialogScript([&](QDialog& d) {
        auto& w = static_cast<records::TfmCzasBaza&>(d);
        Dataset& journals = ds("DT_CZAS");
        // One own journal, (1, 'a'), and two national ones, (1, 'x') and (2, 'x').
        EXPECT_EQ(journals.rowCount(), 3);
        // No kind chosen, then the write guard closed: nothing is written either time.
        w.meAddTytul->setText(QStringLiteral("Żółć's; przegląd"));
        w.meAddWydawnictwo->setText(QStringLiteral("O'Brien"));
        w.bbAddOk->click();
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Błąd dodawania czasopisma!"));
        // List index 1 is stored as RODZAJ 2, as the query below expects.
        w.dbCzasRodzaj->setCurrentIndex(1);
        setSwitch(0);
        w.bbAddOk->click();
        EXPECT_EQ(ui.lastMessage(), GuardText);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DT_CZAS_O")), 1);
        setSwitch(1);
        // The refused attempts left the typed texts in their fields, so this click adds the
        // journal without entering them again.
        w.bbAddOk->click();
        // The apostrophes are doubled only for this SQL literal; the stored text has single ones.
        // Remarks that were not entered are stored as NULL, not as an empty text.
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DT_CZAS_O WHERE TYTUL = 'Żółć''s; przegląd' "
                                      "AND WYDAWNICTWO = 'O''Brien' AND RODZAJ = 2 AND DOSTEP = 'a' AND UWAGI IS NULL")), 1);
        EXPECT_TRUE(w.meAddTytul->text().isEmpty());
        EXPECT_EQ(journals.rowCount(), 4);

        // The national journal of the same ID is read-only; editing the own one leaves it alone.
        chooseJournal(1, "x");
        EXPECT_FALSE(w.gbEdit->isEnabled());
        EXPECT_FALSE(w.gbDelete->isEnabled());
        chooseJournal(1, "a");
        EXPECT_TRUE(w.gbEdit->isEnabled());
        // Selecting everything first makes the typed title replace the old one. Typed keys count
        // as the user's edit in a QLineEdit, which setText does not.
        w.dbeTytul->selectAll();
        QTest::keyClicks(w.dbeTytul, QStringLiteral("Biuletyn"));
        w.bbEditOk->click();
        // Both journals have ID 1 but lie in different tables, so an edit that went by ID without
        // regard to the table would show here.
        EXPECT_EQ(value(QStringLiteral("SELECT TYTUL FROM DT_CZAS_O WHERE ID = 1")).toString(), QStringLiteral("Biuletyn"));
        EXPECT_EQ(value(QStringLiteral("SELECT TYTUL FROM DT_CZAS_NARV WHERE ID = 1")).toString(),
                  QStringLiteral("Inżynier Budownictwa"));

        // A journal that members receive stays; an unused one goes, and nothing of the national one.
        chooseJournal(1, "a");
        // The click asks for confirmation at once, so the answer must already be queued. Nine
        // subscriptions in the fill refer to (1, 'a'), hence the refusal.
        ui.queueAnswer(true);
        w.bbDelete->click();
        EXPECT_EQ(ui.questionTexts().last(), QStringLiteral("Napewno usunąć wybrane czasopismo?"));
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Błąd usuwania czasopisma"));
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DT_CZAS_O WHERE ID = 1")), 1);
        EXPECT_TRUE(journals.locate(QStringLiteral("TYTUL"), {QStringLiteral("Żółć's; przegląd")}));
        setSwitch(0);
        ui.queueAnswer(true);
        w.bbDelete->click();
        EXPECT_EQ(ui.lastMessage(), GuardText);
        setSwitch(1);
        // The row is located again so that the second attempt does not depend on where the refused
        // one left the current row.
        EXPECT_TRUE(journals.locate(QStringLiteral("TYTUL"), {QStringLiteral("Żółć's; przegląd")}));
        ui.queueAnswer(true);
        w.bbDelete->click();
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Czasopismo zostało usunięte"));
        // Four journals less the deleted one: the own journal and the two national ones.
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DT_CZAS_")), 3);
        w.bbClose->click();
        return d.result();
    });
    run("bbCzasMngtClick");
    EXPECT_EQ(ui.dialogs().value(0), QStringLiteral("fmCzasBaza"));
}

TEST_F(JournalsTest, ChooserSubscribesOnceAndChoosesForTheGroupCommands)
{
    const QString count = QStringLiteral("SELECT COUNT(*) FROM CZAS WHERE WRK_ID = 4");
    // The national and the own journal of one ID are two journals; each is received once.
    for (const char* access : {"x", "a", "x"}) {
        // The fill already subscribes member 4 to (1, 'a'), so only the first pass stores
        // anything. The passes for "a" and the second "x" are refused, which takes the count from
        // 1 to 2 and leaves it there.
        ui.queueDialogScript([&](QDialog& d) {
            chooseJournal(1, access);
            click(d, "bbOk");
            return leftOpen(d);
        });
        run("bbSubskrAddClick");
    }
    EXPECT_EQ(rows(count), 2);
    // This comes from the third pass, so it names the national journal and not the own one with
    // the same ID.
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Członek QEV/BO/0004 już ma subskrybcję na czasopismo: Inżynier Budownictwa"));
    // The database keeps one subscription per member and journal whoever writes it.
    EXPECT_THROW(fib.ibTransInsert().exec(QStringLiteral("INSERT INTO CZAS (WRK_ID, CZ_ID, DOSTEP) VALUES (4, 1, 'x')")),
                 platform::DbError);

    // The write guard refuses: nothing written, nothing left pending.
    setSwitch(0);
    ui.queueDialogScript([&](QDialog& d) {
        chooseJournal(2, "x");
        click(d, "bbOk");
        // A refused write leaves the chooser on screen, so the clerk can try again.
        EXPECT_TRUE(d.isVisible());
        return leftOpen(d);
    });
    run("bbSubskrAddClick");
    setSwitch(1);
    EXPECT_EQ(ui.lastMessage(), GuardText);
    EXPECT_EQ(rows(count), 2);
    // Browse means that no half-made subscription row is left in the dataset.
    EXPECT_EQ(ds("IBTCzas").state(), Dataset::State::Browse);

    // Choosing only: the journal is the current row; an empty catalogue is refused in both modes.
    ui.queueDialogScript([&](QDialog& d) {
        chooseJournal(2, "x");
        click(d, "bbOk");
        return leftOpen(d);
    });
    const auto chosen = records::chooseJournalForGroup();
    // An ASSERT, because the lines below read through the optional.
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->id, 2);
    EXPECT_EQ(chosen->access, QStringLiteral("x"));
    EXPECT_EQ(chosen->title, QStringLiteral("Przegląd Budowlany"));
    // Still 2: in this mode the journal is only handed back and member 4 gets no subscription.
    EXPECT_EQ(rows(count), 2);
    ui.queueDialogScript([&](QDialog& d) {
        // A filter that rejects every row stands in for an empty catalogue. It is lifted before
        // the script ends because the dataset outlives this dialog.
        ds("DT_CZAS").setFilter([](const platform::RowRef&) { return false; });
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), records::NoJournalText);
        EXPECT_TRUE(d.isVisible());
        ds("DT_CZAS").setFilter({});
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(records::chooseJournalForGroup().has_value());
}

// A journal another desk deletes from the catalogue while the chooser shows it, the chamber's own
// or the national chamber's, is not subscribed: the clerk is told, nothing is stored, and the
// chooser shows the journals that are left. A journal being subscribed cannot be deleted meanwhile.
TEST_F(JournalsTest, AJournalDeletedAtAnotherDeskIsNotSubscribed)
{
    // Own journal 2 shares its ID with a national one, so each pass below must remove exactly one
    // of the pair. Journal 3 is kept for the locking check at the end.
    fib.ibTransInsert().exec(QStringLiteral("INSERT INTO DT_CZAS_O (ID, DOSTEP, TYTUL, RODZAJ) VALUES (2, 'a', 'Kurier', 3)"));
    fib.ibTransInsert().exec(QStringLiteral("INSERT INTO DT_CZAS_O (ID, DOSTEP, TYTUL, RODZAJ) VALUES (3, 'a', 'Poradnik', 3)"));
    // The rows were inserted past the dataset, which shows them only after a refresh.
    ds("DT_CZAS").refresh();
    // The bound is not tied to this test's connections, so it is put back at the end. Two seconds
    // keep the refused delete further down from holding up the run.
    const int previousBound = platform::lockTimeoutSeconds();
    platform::setLockTimeoutSeconds(2);
    data::TdmFib other;
    // A second connection to the same database plays the other desk.
    other.Connect(fib.ibTransInsert().database().databaseName(), fibtest::localParams());
    const struct {
        const char* access;
        const char* table;
    } cases[] = {{"a", "DT_CZAS_O"}, {"x", "DT_CZAS_NARV"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        ui.queueDialogScript([&](QDialog& d) {
            // The order matters: the row is chosen while it exists, then deleted over the other
            // connection, so the chooser still shows a journal the database no longer has when OK
            // is clicked.
            chooseJournal(2, c.access);
            other.ibTransInsert().exec(
                QStringLiteral("DELETE FROM %1 WHERE ID = 2 AND DOSTEP = '%2'").arg(QString::fromLatin1(c.table), QString::fromLatin1(c.access)));
            click(d, "bbOk");
            EXPECT_EQ(ui.lastMessage(), records::JournalGoneText);
            EXPECT_TRUE(d.isVisible());
            // The chooser has reloaded its rows, so the deleted journal cannot be picked a second
            // time.
            EXPECT_FALSE(ds("DT_CZAS").locate(QStringLiteral("ID;DOSTEP"), {2, QString::fromLatin1(c.access)}));
            return leftOpen(d);
        });
        run("bbSubskrAddClick");
        // The fill has subscriptions to CZ_ID 1 only, so any row found here would come from this
        // dialog.
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM CZAS WHERE CZ_ID = 2")), 0);
        EXPECT_EQ(ds("IBTCzas").state(), Dataset::State::Browse);
        // The refusal must end its transaction as well, since the same transaction object is
        // started again below.
        EXPECT_FALSE(fib.ibTransInsert().inTransaction());
    }

    // While a subscription's transaction holds the journal, another desk's delete waits and is refused.
    platform::Transaction& writing = fib.ibTransInsert();
    // Started by hand so that the lock taken next lasts until the rollback.
    writing.start();
    EXPECT_TRUE(records::lockJournal(writing, 3, QStringLiteral("a")));
    // Journal (2, 'a') was deleted in the first pass above. The lock function reports a missing
    // journal by returning false, not by throwing.
    EXPECT_FALSE(records::lockJournal(writing, 2, QStringLiteral("a")));
    try {
        // The row is locked by the open transaction, so this delete waits for the two seconds set
        // above and then fails with a conflict. The line after it is reached only if the delete
        // went through.
        other.ibTransInsert().exec(QStringLiteral("DELETE FROM DT_CZAS_O WHERE ID = 3 AND DOSTEP = 'a'"));
        ADD_FAILURE() << "a journal deleted while it was being subscribed";
    } catch (const platform::DbError& e) {
        EXPECT_EQ(e.kind(), platform::DbErrorKind::Conflict) << e.message().toStdString();
    }
    // Gives up the lock; the count that follows shows that journal 3 outlived the attempt.
    writing.rollback();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DT_CZAS_O WHERE ID = 3")), 1);
    other.Disconnect();
    platform::setLockTimeoutSeconds(previousBound);
}

TEST_F(JournalsTest, SearchLeavesOutMembersByConsentAndState)
{
    records::TfmCzasWysylka& w = mailing();
    EXPECT_FALSE(w.bbSaveList->isEnabled()); // nothing to save or export before a search
    EXPECT_FALSE(w.BitBtn3->isEnabled());
    EXPECT_FALSE(w.BitBtn4->isEnabled());
    struct Case {
        bool consent, suspended, struckOff, candidates, transferred;
        const char* members;
    };
    // Member 5 has state 3, 6 has 9, 8 has 6 and 9 has 11; member 7 is the one with OCHRONADANYCH
    // set. With the four state options on, 5, 6, 8 and 9 drop out and 12347 remains, and the
    // consent option takes out 7 too. Candidates alone removes 6, suspended alone removes 5.
    const Case cases[] = {
        {false, true, true, true, true, "12347"},
        {true, true, true, true, true, "1234"},
        {false, false, false, false, false, "123456789"},
        {false, false, false, true, false, "12345789"},
        {false, true, false, false, false, "12346789"},
    };
    for (const Case& c : cases) {
        // All five boxes are set in each round because the window keeps the settings of the round
        // before.
        w.cbDaneOsob->setChecked(c.consent);
        w.cbOutZawieszeni->setChecked(c.suspended);
        w.cbOutSkresleni->setChecked(c.struckOff);
        w.cbOutKandydaci->setChecked(c.candidates);
        w.cbOutPrzeniesieni->setChecked(c.transferred);
        search(w);
        QStringList found = shownNumbers(w);
        // Only membership matters here, so the order of the list is taken out of the comparison.
        found.sort();
        EXPECT_EQ(found.join(QString()), QString::fromLatin1(c.members)) << c.members;
    }
    EXPECT_TRUE(w.bbSaveList->isEnabled());
    // A search proposes the journal's title as the list name and the work date, or today's date if
    // there is none, as the list date.
    EXPECT_EQ(w.ListName->text(), QStringLiteral("Biuletyn Izby QEV"));
    EXPECT_EQ(w.ListDate->text(), main->WorkDate.isValid() ? main->WorkDate.toString(QStringLiteral("yyyy-MM-dd"))
                                                           : QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // The national journal: only member 1 receives it.
    search(w, 1, "x");
    // Row 1010 of the fill is the one subscription to (1, 'x').
    EXPECT_EQ(shownNumbers(w), QStringList{QStringLiteral("1")});
    // The options are fixed text, the journal bound.
    const platform::SqlStatement s = records::subscriberSearch(7, QStringLiteral("x' or '1'='1"),
                                                               {false, false, false, true, false});
    // Only the candidates option is on, so one condition follows the two placeholders. The quotes
    // in the access value do not reach the SQL text; the value is found unchanged among the binds.
    EXPECT_TRUE(s.sql.endsWith(QStringLiteral("czas.cz_id=? and czas.dostep=? ") + QStringLiteral(" and (workers.stan<>9) ")));
    EXPECT_EQ(s.binds, (QVariantList{qint64(7), QStringLiteral("x' or '1'='1")}));
    // Without a journal the search is refused.
    ds("DT_CZAS").setFilter([](const platform::RowRef&) { return false; });
    w.BitBtn7->click();
    EXPECT_EQ(ui.lastMessage(), records::NoJournalText);
    ds("DT_CZAS").setFilter({});
    w.bbClose->click();
}

TEST_F(JournalsTest, SavesReadsAndDeletesListsInOneTransactionEach)
{
    records::TfmCzasWysylka& w = mailing();
    search(w);
    // The window's options as first shown leave 1, 2, 3, 4 and 7, the same as the first case of
    // the search test.
    ASSERT_EQ(w.recNumber->text(), QStringLiteral("5"));
    const QString lists = QStringLiteral("SELECT COUNT(*) FROM LISTY_WYSYLKOWE");
    // The checks in their order; nothing is written by a refused save.
    struct Case {
        const char* name;
        const char* date;
        const char* number;
        QString message;
    };
    // Each case gets one step further than the one before, which fixes the order of the checks:
    // name, date, number present, number valid, date valid. The number 70000 is all digits and
    // still refused, so there is an upper limit. 2025-02-31 has the right form but is no real day.
    const Case cases[] = {
        {"", "", "", records::ListNameMissingText},
        {"Lista", "", "", records::ListDateMissingText},
        {"Lista", "2025-02-03", "", records::ListNumberMissingText},
        {"Lista", "2025-02-03", "12a", records::ListNumberInvalidText},
        {"Lista", "2025-02-03", "70000", records::ListNumberInvalidText},
        {"Lista", "2025-02-31", "3", records::ListDateInvalidText},
    };
    for (const Case& c : cases) {
        w.ListName->setText(QString::fromUtf8(c.name));
        w.ListDate->setText(QString::fromUtf8(c.date));
        w.ListNumer->setText(QString::fromUtf8(c.number));
        w.bbSaveList->click();
        EXPECT_EQ(ui.lastMessage(), c.message) << c.name << c.date << c.number;
    }
    EXPECT_EQ(rows(lists), 0);

    w.ListName->setText(QStringLiteral("Żółć'; marzec"));
    w.ListUwagi->setText(QStringLiteral("O'Neill; uwagi"));
    w.ListDate->setText(QStringLiteral("2025-02-03"));
    w.ListNumer->setText(QStringLiteral("12"));
    w.bbSaveList->click();
    ASSERT_EQ(rows(lists), 1);
    // Kept to find this list again once a second one has been saved.
    const qint64 id = value(QStringLiteral("SELECT ID FROM LISTY_WYSYLKOWE")).toLongLong();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LISTY_WYSYLKOWE WHERE NAZWA = 'Żółć''; marzec' AND "
                                  "UWAGI = 'O''Neill; uwagi' AND NUMER = 12 AND ID_CZ = 1 AND DOSTEP = 'a' AND "
                                  "DATAGEN = '2025-02-03'")), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LISTY_WYSYLKOWE_DANE WHERE ID_LISTY = %1").arg(id)), 5);
    ASSERT_EQ(ds("IBTListyWys").rowCount(), 1);
    EXPECT_EQ(w.DBGrid2->model()->index(0, 0).data().toString(), QStringLiteral("2025-02-03"));

    // An empty result saves a list without members.
    w.cbOutZawieszeni->setChecked(false);
    w.cbDaneOsob->setChecked(true);
    // No subscription in the fill names journal (2, 'x'), so nobody is found whatever the options
    // are.
    search(w, 2, "x");
    EXPECT_EQ(w.recNumber->text(), QStringLiteral("0"));
    w.ListNumer->setText(QStringLiteral("1"));
    w.bbSaveList->click();
    EXPECT_EQ(rows(lists), 2);
    // The five rows belong to the first list; the second one added none.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LISTY_WYSYLKOWE_DANE")), 5);

    // Reading back: the saved fields, read-only, the members' current addresses.
    ASSERT_TRUE(ds("IBTListyWys").locate(QStringLiteral("ID"), {id}));
    w.BitBtn6->click();
    EXPECT_EQ(w.recNumber->text(), QStringLiteral("5"));
    EXPECT_EQ(w.ListName->text(), QStringLiteral("Żółć'; marzec"));
    EXPECT_EQ(w.ListNumer->text(), QStringLiteral("12"));
    EXPECT_EQ(w.ListDate->text(), QStringLiteral("2025-02-03"));
    EXPECT_TRUE(w.ListName->isReadOnly());

    // Deleting takes the members with the list.
    ASSERT_TRUE(ds("IBTListyWys").locate(QStringLiteral("ID"), {id}));
    w.BitBtn1->click();
    // The list that remains is the one without members, so the member table must be empty while
    // one list row stays.
    EXPECT_EQ(rows(lists), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LISTY_WYSYLKOWE_DANE")), 0);
    EXPECT_EQ(ds("IBTListyWys").rowCount(), 1);
    w.bbClose->click();
    // Closing the window closes its dataset too.
    EXPECT_FALSE(ds("IBTListyWys").isActive());
}

// The save stores the members the grid shows: not the list's statement run again after its saved
// list was deleted, nor after another desk changed a subscription.
TEST_F(JournalsTest, ASaveStoresTheMembersTheGridShows)
{
    // Takes the list saved last by its highest ID. The inner query sorts the members, so the
    // joined text can be compared as a whole.
    const QString members = QStringLiteral("SELECT LIST(WRK_ID, ',') FROM (SELECT WRK_ID FROM LISTY_WYSYLKOWE_DANE "
                                           "WHERE ID_LISTY = (SELECT MAX(ID) FROM LISTY_WYSYLKOWE) ORDER BY WRK_ID)");
    records::TfmCzasWysylka& w = mailing();
    search(w);
    ASSERT_EQ(shownNumbers(w).size(), 5);
    data::TdmFib other;
    other.Connect(fib.ibTransInsert().database().databaseName(), fibtest::localParams());
    // Row 1002 is member 2's subscription to the searched journal. A save that ran the search
    // again would now store 1,3,4,7, so the 2 in the result shows that the rows on screen were
    // used.
    other.ibTransInsert().exec(QStringLiteral("DELETE FROM CZAS WHERE ID = 1002"));
    other.Disconnect();
    w.ListNumer->setText(QStringLiteral("4"));
    w.bbSaveList->click();
    EXPECT_EQ(value(members).toString(), QStringLiteral("1,2,3,4,7"));

    // Read back, its saved list deleted, saved again: the five it still shows.
    ASSERT_TRUE(ds("IBTListyWys").locate(QStringLiteral("NUMER"), {4}));
    // The list is read back, which fills the window from the saved rows, and then those rows are
    // deleted beneath it. The member numbers now exist only in what the window still shows.
    w.BitBtn6->click();
    w.BitBtn1->click();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LISTY_WYSYLKOWE")), 0);
    EXPECT_EQ(shownNumbers(w).size(), 5);
    // The name, date and number read back with the list are still in their fields, so this save
    // passes the checks without new input.
    w.bbSaveList->click();
    EXPECT_EQ(value(members).toString(), QStringLiteral("1,2,3,4,7"));
    w.bbClose->click();
}

TEST_F(JournalsTest, TwoConnectionsSavingAtOnceEachGetTheirOwnMembers)
{
    data::TdmFib other;
    other.Connect(fib.ibTransInsert().database().databaseName(), fibtest::localParams());
    platform::Transaction& a = fib.ibTransInsert();
    platform::Transaction& b = other.ibTransInsert();
    // Both transactions are open before either saves, so neither can see the other's uncommitted
    // list row. They also commit in the reverse order of saving.
    a.start();
    b.start();
    // The same name, date and number go into both lists, so nothing but the returned ID tells them
    // apart.
    const records::MailingList list{QStringLiteral("Lista"), QString(), QDate(2025, 1, 1), 1};
    const qint64 first = records::saveMailingList(a, 1, QStringLiteral("a"), list, {1, 2, 3, 4, 7});
    const qint64 second = records::saveMailingList(b, 1, QStringLiteral("x"), list, {1});
    b.commit();
    a.commit();
    EXPECT_NE(first, second);
    const QString members = QStringLiteral("SELECT COUNT(*) FROM LISTY_WYSYLKOWE_DANE WHERE ID_LISTY = %1");
    // Five and one: had the two saves shared an ID or mixed their members, these counts would
    // differ.
    EXPECT_EQ(rows(members.arg(first)), 5);
    EXPECT_EQ(rows(members.arg(second)), 1);
    other.Disconnect();

    // A failure part-way leaves nothing: a member gone meanwhile is refused after the list row.
    EXPECT_THROW(records::saveMailingList(fib.ibTransInsert(), 1, QStringLiteral("a"), list, {1, 999}), std::exception);
    // Still the two lists from above. Member 999 does not exist, and the row of the third list was
    // undone together with its members.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LISTY_WYSYLKOWE")), 2);
}

TEST_F(JournalsTest, CsvFileHoldsTheShownRowsInTheGridsOrderInWindows1250)
{
    QTemporaryDir dir;
    records::TfmCzasWysylka& w = mailing();
    search(w);
    w.dbgWysylkaTitleClick(2); // "Nazwisko": by surname and first names, in Polish order
    EXPECT_EQ(w.sortField(), QStringLiteral("NAZWISKO"));
    // The file already holds "old", so the byte comparison below also proves that it was replaced
    // and not appended to.
    const QString path = earlierFile(dir, QStringLiteral("lista.csv"));
    pickFile(path);
    w.BitBtn4->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Ilość wyeksportowanych rekordów: 5"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Eight columns a line. The semicolon in "Długa; lok. 5" becomes a comma so that it does not
    // open a ninth column, and member 2's NULL street prefix leaves an empty field. Żak comes
    // after Zając, as Polish sorting has it. The expected text goes through the same Windows-1250
    // encoding as the file.
    const QByteArray expected = platform::textcodec::toWindows1250(QStringLiteral(
        "QEV/BO/0001;Jan;Kowalski;00-001;Warszawa;Warszawa;ul.;Długa, lok. 5\r\n"
        "QEV/BO/0002;Ewa;Nowak;30-002;Kraków;Kraków;;Rynek 1\r\n"
        "QEV/BO/0003;Piotr;Wiśniewski;80-003;Gdańsk;Gdańsk;al.;Grunwaldzka 3\r\n"
        "QEV/BO/0004;Anna;Zając;05-004;Łomianki;Łomianki;ul.;Żółta 4\r\n"
        "QEV/BO/0007;Iga;Żak;00-007;Warszawa;Warszawa;ul.;Krótka 7\r\n"));
    EXPECT_EQ(file.readAll(), expected);

    // A folder that cannot be written: a message, no file.
    const QString nowhere = dir.filePath(QStringLiteral("brak/lista.csv"));
    // The folder "brak" is never created, so the file cannot be opened for writing.
    pickFile(nowhere);
    w.BitBtn4->click();
    EXPECT_TRUE(ui.lastMessage().startsWith(QStringLiteral("Nie można utworzyć pliku"))) << ui.lastMessage().toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
    // The national office does not sort.
    main->ConstIni.AppType = QStringLiteral("BK");
    // Under "BK" the click on the first column changes nothing and the surname order stays. Once
    // "BO" is set back, the same click takes effect.
    w.dbgWysylkaTitleClick(0);
    EXPECT_EQ(w.sortField(), QStringLiteral("NAZWISKO"));
    main->ConstIni.AppType = QStringLiteral("BO");
    w.dbgWysylkaTitleClick(0);
    EXPECT_EQ(w.sortField(), QStringLiteral("SHORT_NR"));
    w.bbClose->click();
}

TEST(JournalLogic, CsvLineKeepsItsColumnsAndListOrderUsesOnlyGridFields)
{
    // A semicolon inside a field turns into a comma and a line break into one space, while a null
    // text stays as an empty field. No value can thus add a column or a line.
    EXPECT_EQ(records::csvLine({QStringLiteral("a;b"), QString(), QStringLiteral("c\r\nd"), QStringLiteral("Żółć")}),
              QStringLiteral("a,b;;c d;Żółć"));
    const platform::SqlStatement base = platform::SqlStatement::text(QStringLiteral("select 1 from rdb$database"));
    // The field name becomes part of the SQL text and cannot be bound, so only names of grid
    // columns are accepted. An empty or unknown name falls back to SHORT_NR.
    EXPECT_TRUE(records::orderedBy(base, QStringLiteral("NAZWISKO")).sql.endsWith(QStringLiteral("order by q.NAZWISKO")));
    EXPECT_TRUE(records::orderedBy(base, QString()).sql.endsWith(QStringLiteral("order by q.SHORT_NR")));
    EXPECT_TRUE(records::orderedBy(base, QStringLiteral("1; drop table workers")).sql.endsWith(QStringLiteral("order by q.SHORT_NR")));
    // Sorting by first names still puts the surname first, and the full member number is sorted by
    // the short one.
    EXPECT_EQ(records::sortKeysFor(QStringLiteral("IMIONA")), (QStringList{QStringLiteral("NAZWISKO"), QStringLiteral("IMIONA")}));
    EXPECT_EQ(records::sortFieldFor(QStringLiteral("NR_IDENT")), QStringLiteral("SHORT_NR"));
}

TEST_F(JournalsTest, SpreadsheetHoldsTheListInTheChosenOrderWithItsCount)
{
    QTemporaryDir dir;
    records::TfmCzasWysylka& w = mailing();
    search(w);
    w.dbgWysylkaTitleClick(0); // "Nr członka": by the short number
    const QString path = earlierFile(dir, QStringLiteral("lista.xlsx"));
    pickFile(path);
    // Messages from the search are dropped, so the size check counts only the two of the export:
    // the statement and the closing notice.
    ui.clearRecords();
    w.BitBtn3->click();
    ASSERT_EQ(ui.messages().size(), 2u);
    // The first message carries the statement of the export, which is how the chosen order can be
    // checked before the file is read.
    EXPECT_TRUE(ui.messages().front().text.endsWith(QStringLiteral("order by q.SHORT_NR")));
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Eksport danych zakończono!"));
    EXPECT_FALSE(ds("ibqReport").isActive());

    const auto read = testsupport::runScript(QStringLiteral("tests/support/xlsx_read.py"), {path});
    // Without a successful read there are no cells to compare, so the test stops here.
    ASSERT_EQ(read.exitCode, 0) << read.output.toStdString();
    QStringList cells;
    // "cell" and a tab take five characters, so position 5 is the column letter. Only columns A to
    // C are kept, and the prefix is cut off before the comparison.
    for (const QString& line : read.output.split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("cell\t")) && QStringLiteral("ABC").contains(line.at(5)))
            cells << line.mid(5);
    // Short numbers are text cells, which keeps their leading zeros, while WRK_ID is a number. In
    // row 7 the formula counts the non-empty cells A1 to A6, which are six with the heading, and
    // takes off one, giving the 5 members.
    const QStringList expected{
        QStringLiteral("A1\ts\tWRK_ID"), QStringLiteral("B1\ts\tSHORT_NR"), QStringLiteral("C1\ts\tNR_IDENT"),
        QStringLiteral("A2\tn\t1"), QStringLiteral("B2\ts\t0001"), QStringLiteral("C2\ts\tQEV/BO/0001"),
        QStringLiteral("A3\tn\t2"), QStringLiteral("B3\ts\t0002"), QStringLiteral("C3\ts\tQEV/BO/0002"),
        QStringLiteral("A4\tn\t3"), QStringLiteral("B4\ts\t0003"), QStringLiteral("C4\ts\tQEV/BO/0003"),
        QStringLiteral("A5\tn\t4"), QStringLiteral("B5\ts\t0004"), QStringLiteral("C5\ts\tQEV/BO/0004"),
        QStringLiteral("A6\tn\t7"), QStringLiteral("B6\ts\t0007"), QStringLiteral("C6\ts\tQEV/BO/0007"),
        QStringLiteral("A7\ts\tLiczba rekordów:"), QStringLiteral("B7\tf\tCOUNTIF(A1:A6,\"<>\")-1|5"),
    };
    EXPECT_EQ(cells, expected);
    EXPECT_TRUE(read.output.contains(QStringLiteral("sheet\tGALMO")));
    // The named range covers the heading, the five members and the count row, 1 + 5 + 1 = 7 rows,
    // over the eleven columns A to K.
    EXPECT_TRUE(read.output.contains(QStringLiteral("name\t__MAIN__\tGALMO!$A$1:$K$7")));
    EXPECT_TRUE(read.output.contains(QStringLiteral("\tŻółta 4"))); // Polish letters whole

    // A folder that cannot be written: a message, and the earlier file stays.
    pickFile(dir.filePath(QStringLiteral("brak/lista.xlsx")));
    w.BitBtn3->click();
    // Only the success notice is ruled out; the wording of the failure is left open.
    EXPECT_NE(ui.lastMessage(), QStringLiteral("Eksport danych zakończono!"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("brak/lista.xlsx"))));
    // The report's dataset has to be closed after a failed export just as after a good one.
    EXPECT_FALSE(ds("ibqReport").isActive());
    w.bbClose->click();
}

TEST_F(JournalsTest, AFailedSaveKeepsNothingAndTheWindowGoesOn)
{
    // The members of a list are refused by the database once the list row is written.
    fib.ibTransInsert().exec(QStringLiteral(
        "CREATE TRIGGER BI_TEST_REFUSE FOR LISTY_WYSYLKOWE_DANE ACTIVE BEFORE INSERT POSITION 0 AS "
        "BEGIN EXCEPTION E_GALMO 'Odmowa zapisu.'; END"));
    records::TfmCzasWysylka& w = mailing();
    search(w);
    // A missing number would be refused by the window's own checks, and the save would never reach
    // the trigger. The search has already filled in the name and date.
    w.ListNumer->setText(QStringLiteral("7"));
    w.bbSaveList->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Błąd zapisu listy wysyłkowej!"));
    // The list row was written before the trigger refused the first member, so a zero here means
    // that it was rolled back.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LISTY_WYSYLKOWE")), 0);
    EXPECT_EQ(ds("IBTListyWys").rowCount(), 0);
    // The window goes on: the shown list is still there and searches again.
    EXPECT_EQ(w.recNumber->text(), QStringLiteral("5"));
    // A new search for the national journal finds member 1 alone, which shows that the failed save
    // left the connection usable.
    search(w, 1, "x");
    EXPECT_EQ(w.recNumber->text(), QStringLiteral("1"));
    w.bbClose->click();
}
