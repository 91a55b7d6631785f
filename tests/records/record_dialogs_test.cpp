// The side-record dialogs offscreen against a fresh local database: qualifications, functions,
// the certificate record, aid payments, professions and languages. Each dialog is reached through
// the command the main window runs, scripted through the UI service.
#include "records/TfmFunkcjeAdd.h"
#include "records/RecordLogic.h"
#include "records/TfmZawodAdd.h"
#include "records/TfmZaswEdit.h"
#include "platform/DateEdit.h"
#include "register/SearchCommands.h"
#include "tests/records/RecordsFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

using namespace recordstest;
using platform::Dataset;

namespace {

// Runs the record dialogs as a user would and checks both the dataset state and the stored rows. A
// test queues a script, starts a command with run(), and the script works the controls, while the
// checks on the database follow once the command returns. Several tests turn the write guard on
// with setSwitch(0), expect the refusal, turn it off and press OK again, to prove that no input
// was lost. Rows inserted by SQL become visible to a dialog after a refresh of the dataset. The
// helpers here type text and pick list entries so that the signals of real input are sent.
void typeInto(QWidget* control, const QString& text)
{
    // A line edit is emptied first, so the text replaces the old value. Other controls receive the
    // keys on top of what they hold.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
    }
    QTest::keyClicks(control, text);
}

// Picks an entry by its text, so a test does not depend on its place in the list. The ASSERT lines
// leave this helper alone, not the test: after a missing entry the script goes on with the old
// choice.
void choose(QDialog& d, const char* box, const QString& text)
{
    auto* combo = d.findChild<QComboBox*>(QString::fromLatin1(box));
    ASSERT_NE(combo, nullptr) << box;
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    // Setting the index from code does not send activated(), which Qt keeps for a choice by the
    // user. It is sent by hand so that handlers tied to it run.
    combo->setCurrentIndex(index);
    emit combo->activated(index); // as the user's choice
}

} // namespace

// Goes through the refusals in turn: no number, then no issuing body, then the write guard. The
// last OK must store one complete row.
TEST_F(RecordsTest, QualificationAddStoresDictionaryCodesAndSurvivesTheWriteGuard)
{
    ui.queueDialogScript([&](QDialog& d) {
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Niekompletne dane!"));
        child<QLineEdit>(d, "leNr")->setText(QStringLiteral("UAN-7/24"));
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Niekompletne dane!")); // the issuing body is required too
        child<QPlainTextEdit>(d, "meWydane")->setPlainText(QStringLiteral("Wojewoda Łódzki"));
        setSwitch(0);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), GuardText);
        // A refused add leaves the dialog open with its fields, but the started row is gone: the
        // dataset is back in Browse and nothing is stored. The next OK therefore has to start a
        // new row from the fields.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(count(QStringLiteral("UPRAWNIENIA")), 0);
        EXPECT_EQ(ds("IBTUprawnienia").state(), Dataset::State::Browse);
        setSwitch(1);
        click(d, "bbOk");
        return d.result();
    });
    run("bbUprAddClick");
    ASSERT_EQ(count(QStringLiteral("UPRAWNIENIA")), 1);
    // The default entries stand at list places 2, 0, 1, 1: their codes are stored, not the places.
    const QString kodAt = QStringLiteral("SELECT KOD FROM %1 ORDER BY KOD ROWS %2 TO %2");
    // ROWS counts from 1 and list places from 0, so place 2 is read as row 3. The chained arg()
    // fills both %2 marks with the same number.
    EXPECT_EQ(value(QStringLiteral("SELECT SPECJALNOSC FROM UPRAWNIENIA")).toInt(), value(kodAt.arg("DT_UPR_SPEC").arg(3)).toInt());
    // The literal guards the comparison above: if both queries came back empty, toInt() would give
    // 0 on each side and they would still agree.
    EXPECT_EQ(value(QStringLiteral("SELECT SPECJALNOSC FROM UPRAWNIENIA")).toInt(), 3);
    EXPECT_EQ(value(QStringLiteral("SELECT SPECJALIZACJA FROM UPRAWNIENIA")).toInt(), value(kodAt.arg("DT_UPR_SPJA").arg(1)).toInt());
    EXPECT_EQ(value(QStringLiteral("SELECT RODZAJ FROM UPRAWNIENIA")).toInt(), value(kodAt.arg("DT_UPR_RODZ").arg(2)).toInt());
    EXPECT_EQ(value(QStringLiteral("SELECT ZAKRES FROM UPRAWNIENIA")).toInt(), value(kodAt.arg("DT_UPR_ZAKR").arg(2)).toInt());
    EXPECT_EQ(value(QStringLiteral("SELECT TYP FROM UPRAWNIENIA")).toString(), value(kodAt.arg("DT_UPR_TYP").arg(1)).toString());
    EXPECT_EQ(value(QStringLiteral("SELECT WYDANEPRZEZ FROM UPRAWNIENIA")).toString(), QStringLiteral("Wojewoda Łódzki"));
}

// Here the dialog edits the dataset's row directly, so closing it must cancel the edit, while a
// refused OK must keep it for another try.
TEST_F(RecordsTest, QualificationEditClosedDiscardsAndOkWrites)
{
    fib.ibTransInsert().exec(QStringLiteral(
        "INSERT INTO UPRAWNIENIA (ID, WRK_ID, NR, DATAWYDANIA, WYDANEPRZEZ, SPECJALNOSC) VALUES (11, 1, 'A/1', '2001-01-01', 'Wojewoda', 1)"));
    ds("IBTUprawnienia").refresh();
    ui.queueDialogScript([&](QDialog& d) {
        // Typed key by key, because the input itself has to bring the dataset from Browse into
        // Edit.
        typeInto(child(d, "dbeNr"), QStringLiteral("A/2"));
        EXPECT_EQ(ds("IBTUprawnienia").state(), Dataset::State::Edit);
        d.close();
        return QDialog::Rejected;
    });
    run("bbUprEditClick");
    // Read from the database, not from the dataset: A/2 was typed but must not have been posted.
    EXPECT_EQ(value(QStringLiteral("SELECT NR FROM UPRAWNIENIA WHERE ID = 11")).toString(), QStringLiteral("A/1"));
    EXPECT_EQ(ds("IBTUprawnienia").state(), Dataset::State::Browse);

    ui.queueDialogScript([&](QDialog& d) {
        typeInto(child(d, "dbeNr"), QStringLiteral("A/3"));
        choose(d, "dbcbSpec", QStringLiteral("drogowa"));
        setSwitch(0);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), GuardText);
        EXPECT_EQ(ds("IBTUprawnienia").state(), Dataset::State::Edit); // the change is kept
        setSwitch(1);
        click(d, "bbOk");
        return d.result();
    });
    run("bbUprEditClick");
    EXPECT_EQ(value(QStringLiteral("SELECT NR FROM UPRAWNIENIA WHERE ID = 11")).toString(), QStringLiteral("A/3"));
    // The chosen text "drogowa" is stored as its dictionary code 3.
    EXPECT_EQ(value(QStringLiteral("SELECT SPECJALNOSC FROM UPRAWNIENIA WHERE ID = 11")).toInt(), 3);
}

// The same dialog serves two commands. First it writes a function for the current member; then it
// hands its choice to the group command, which does the writing for the selected members.
TEST_F(RecordsTest, FunctionAddForTheMemberAndChosenForTheGroupCommand)
{
    ui.queueDialogScript([&](QDialog& d) {
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), records::NoFunctionText);
        choose(d, "dbcbFunkcje", QStringLiteral("Członek Rady"));
        click(d, "bbOk");
        return d.result();
    });
    run("bbFunkcjeAddClick");
    EXPECT_EQ(value(QStringLiteral("SELECT ID_FUNKCJA FROM PELNIONAFUNKCJA WHERE WRK_ID = 1")).toInt(), 2);

    // The group command takes the function from the dialog, which then writes nothing itself.
    ui.queueDialogScript([&](QDialog& d) {
        choose(d, "dbcbFunkcje", QStringLiteral("Rzecznik Odpowiedzialności"));
        click(d, "bbOk");
        return d.result();
    });
    // Answers the question that the group command asks after the dialog. It is queued beforehand
    // because the call below runs the dialog, the question and the write in one go.
    ui.queueAnswer(true);
    reg::RunGroupChoiceCommand(fib.ibTransInsert(), reg::GroupChoiceCommand::Function,
                               {QStringLiteral("select wrk_id from workers where wrk_id in (2, 3)"), {}});
    // The query selects members 2 and 3, so function 4 must appear twice, once for each.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PELNIONAFUNKCJA WHERE ID_FUNKCJA = 4")).toInt(), 2);
    // The line above finds two rows and count() still gives 1, so the helper does not count the
    // whole table.
    EXPECT_EQ(count(QStringLiteral("PELNIONAFUNKCJA")), 1);
    auto* dialog = app::Application::instance().get<records::TfmFunkcjeAdd>(QStringLiteral("fmFunkcjeAdd"));
    ASSERT_NE(dialog, nullptr);
    // The dialog object is kept and used again. If SelectOnly stayed set after the group command,
    // the next plain add would write nothing.
    EXPECT_FALSE(dialog->SelectOnly);
    EXPECT_EQ(ui.questionTexts().last(), QStringLiteral("Czy na pewno chcesz dodać dla wybranych członków funkcję 'Rzecznik Odpowiedzialności'?"));
}

// The first run saves after a refusal by the guard; the second is closed and must leave the saved
// number alone.
TEST_F(RecordsTest, CertificateEditKeepsNoDateAndInsuranceAndCancelsOnClose)
{
    // The certificates tab's "Edycja" puts the current row into edit state and shows the dialog the
    // side records supply.
    const auto editCertificate = [&] {
        // The dialog does not start the edit itself, so the dataset has to be open and in Edit
        // before it is shown.
        fib.EnsureOpen({QStringLiteral("IBTZasw")});
        ds("IBTZasw").edit();
        run("TfmZaswEdit");
    };
    ui.queueDialogScript([&](QDialog& d) {
        // The box shows EmptyDate for a missing print date, and the check after the save finds the
        // same value in the column, not NULL.
        EXPECT_EQ(child<QDateEdit>(d, "dtpDataDruku")->date(), records::EmptyDate);
        // The insurance date is locked here, and saving must not touch it: the column still holds
        // 2024-12-31 afterwards.
        EXPECT_FALSE(child(d, "dtpDataWaznosciUbezp")->isEnabled());
        EXPECT_TRUE(child(d, "dtpDataWaznosci")->isEnabled());
        typeInto(child(d, "dbeNumer"), QStringLiteral("Z/2"));
        child<QPlainTextEdit>(d, "dbmeOpis")->setPlainText(QStringLiteral("Duplikat zaświadczenia"));
        setSwitch(0);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), GuardText);
        EXPECT_TRUE(d.isVisible());
        // Unlike a refused add, a refused edit stays in Edit, so the second OK posts the same
        // changes.
        EXPECT_EQ(ds("IBTZasw").state(), Dataset::State::Edit);
        setSwitch(1);
        click(d, "bbOk");
        return d.result();
    });
    editCertificate();
    EXPECT_EQ(value(QStringLiteral("SELECT NR FROM ZASW WHERE ID = 91")).toString(), QStringLiteral("Z/2"));
    EXPECT_EQ(value(QStringLiteral("SELECT UWAGI FROM ZASW WHERE ID = 91")).toString(), QStringLiteral("Duplikat zaświadczenia"));
    EXPECT_EQ(value(QStringLiteral("SELECT DATADRUKU FROM ZASW WHERE ID = 91")).toDate(), records::EmptyDate);
    EXPECT_EQ(value(QStringLiteral("SELECT DATAWAZNOSCI_UBEZP FROM ZASW WHERE ID = 91")).toDate(), QDate(2024, 12, 31));

    ui.queueDialogScript([&](QDialog& d) {
        typeInto(child(d, "dbeNumer"), QStringLiteral("Z/3"));
        d.close();
        return QDialog::Rejected;
    });
    editCertificate();
    // Closing has cancelled the edit: Z/3 is dropped and Z/2 from the first run remains.
    EXPECT_EQ(ds("IBTZasw").state(), Dataset::State::Browse);
    EXPECT_EQ(value(QStringLiteral("SELECT NR FROM ZASW WHERE ID = 91")).toString(), QStringLiteral("Z/2"));
}

// The checks come in a fixed order: the number, then the dates, then the amount. The script mends
// one fault at a time, so each message can come from one cause.
TEST_F(RecordsTest, AidAddRefusesBadInputAndWritesTheExactAmount)
{
    ui.queueDialogScript([&](QDialog& d) {
        auto* amount = child<QLineEdit>(d, "edKwotaWyplaty");
        click(d, "bbOk"); // nothing typed: the number first
        EXPECT_EQ(ui.lastMessage(), records::AidNumberMissingText);
        // Twenty digits do not fit into a signed 64-bit integer, so the number has to travel as
        // text to come back unchanged.
        child<QLineEdit>(d, "edNrUchwaly")->setText(QStringLiteral("12345678901234567890"));
        child<QPlainTextEdit>(d, "meOpis")->setPlainText(QStringLiteral("Zapomoga po powodzi"));
        // The payment lies one day before the resolution and is refused. The same day, set further
        // down, is accepted.
        child<QDateEdit>(d, "dtpDataUchwaly")->setDate(QDate(2024, 6, 2));
        child<QDateEdit>(d, "dtpDataWyplaty")->setDate(QDate(2024, 6, 1));
        amount->setText(QStringLiteral("100,00"));
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), records::AidDatesText);
        child<QDateEdit>(d, "dtpDataWyplaty")->setDate(QDate(2024, 6, 2));
        // Text that is no number and an amount with three decimals count as invalid. Zero and a
        // negative amount are readable numbers, but not amounts to pay, and get the other message.
        const std::pair<const char*, QString> bad[] = {{"12abc", records::AidAmountInvalidText},
                                                       {"0,00", records::AidAmountText},
                                                       {"-5,00", records::AidAmountText},
                                                       {"1 234,567", records::AidAmountInvalidText}};
        for (const auto& [text, message] : bad) {
            amount->setText(QString::fromUtf8(text));
            click(d, "bbOk");
            EXPECT_EQ(ui.lastMessage(), message) << text;
        }
        // The space groups the thousands and the comma starts the decimals. The amount is later
        // compared as a whole number of hundredths, 123456, so no rounding of a floating-point
        // value can hide an error.
        amount->setText(QStringLiteral("1 234,56"));
        setSwitch(0);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), GuardText);
        EXPECT_TRUE(d.isVisible());
        // The one row is the payment 71 that was there before; the refused add has left nothing
        // behind. The queries below leave out 71 to find the new row.
        EXPECT_EQ(count(QStringLiteral("ZAPOMOGI")), 1);
        setSwitch(1);
        click(d, "bbOk");
        return d.result();
    });
    run("bbZapomogiAddClick");
    ASSERT_EQ(count(QStringLiteral("ZAPOMOGI")), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(KWOTA_WYPLATY * 100 AS BIGINT) FROM ZAPOMOGI WHERE ID <> 71")).toLongLong(), 123456);
    EXPECT_EQ(value(QStringLiteral("SELECT NUMER_UCHWALY FROM ZAPOMOGI WHERE ID <> 71")).toString(),
              QStringLiteral("12345678901234567890"));
}

// Cancel has to end the edit, not just hide the window. Otherwise the dataset would stay in Edit
// and the second command could not start.
TEST_F(RecordsTest, AidEditCancelLeavesTheRowEditableAgain)
{
    ds("IBTZapomogi").refresh();
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_EQ(child<QLineEdit>(d, "edKwotaWyplaty")->text(), QStringLiteral("500,00"));
        click(d, "bbCancel");
        return d.result();
    });
    run("bbZapomogiEditClick");
    EXPECT_EQ(ds("IBTZapomogi").state(), Dataset::State::Browse);

    ui.queueDialogScript([&](QDialog& d) {
        // One decimal is accepted as well: "750,5" is stored as 750.50, read below as 75050
        // hundredths.
        child<QLineEdit>(d, "edKwotaWyplaty")->setText(QStringLiteral("750,5"));
        click(d, "bbOk");
        return d.result();
    });
    run("bbZapomogiEditClick"); // a row left in edit would be refused here
    EXPECT_EQ(ui.dialogs().size(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(KWOTA_WYPLATY * 100 AS BIGINT) FROM ZAPOMOGI WHERE ID = 71")).toLongLong(), 75050);
}

// Every record window that edits a date the row may lack, opened on a row without it and confirmed
// unchanged: the box shows no day, OK passes, and the column stays NULL. A day picked is stored.
TEST_F(RecordsTest, RecordWindowsKeepADateTheRowLacksEmptyAndNull)
{
    // Both rows are complete but for their dates, so the empty dates are the one thing that could
    // make the OK fail.
    fib.ibTransInsert().exec(QStringLiteral("INSERT INTO ZAPOMOGI (ID, WRK_ID, NUMER_UCHWALY, DATA_UCHWALY, DATA_WYPLATY, "
                                            "KWOTA_WYPLATY, UWAGI) VALUES (72, 1, 'U/8', NULL, NULL, 300, 'Bez dat')"));
    fib.ibTransInsert().exec(QStringLiteral(
        "INSERT INTO KORESP (ID, WRK_ID, DATAWYSLANIA, RODZAJ, ODEBRANA, OPIS) VALUES (53, 1, NULL, 1, 0, 'Bez daty')"));
    // One case of the table: the command that opens the window, the dataset and row to stand on,
    // the date boxes to find empty, and the columns to find NULL after OK.
    struct Window {
        const char* command;
        const char* dataset;
        int id;
        std::vector<const char*> boxes;
        const char* table;
        std::vector<const char*> columns;
    };
    const Window windows[] = {
        {"bbZapomogiEditClick", "IBTZapomogi", 72, {"dtpDataUchwaly", "dtpDataWyplaty"}, "ZAPOMOGI", {"DATA_UCHWALY", "DATA_WYPLATY"}},
        {"bbKorespEditClick", "IBTKoresp", 53, {"dbeData"}, "KORESP", {"DATAWYSLANIA"}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.command);
        fibtest::openWithMasters(ds(w.dataset));
        ds(w.dataset).refresh();
        // The row is looked up among those already read, so the rest is fetched first. It must be
        // the current row, because the edit command works on that one.
        ds(w.dataset).fetchAll();
        ASSERT_TRUE(ds(w.dataset).locate(QStringLiteral("ID"), {w.id}));
        // Messages pile up over the rounds, so the number before the window is kept and compared,
        // not an absolute count.
        const size_t shown = ui.messages().size();
        ui.queueDialogScript([&](QDialog& d) {
            for (const char* box : w.boxes) {
                // The box is tested for null before use, so a missing or renamed control shows up
                // as a failed check and not as a crash.
                auto* edit = child<platform::OptionalDateEdit>(d, box);
                EXPECT_TRUE(edit && edit->isEmpty()) << box;
                EXPECT_TRUE(edit && edit->text().trimmed().isEmpty()) << box;
            }
            click(d, "bbOk");
            return leftOpen(d);
        });
        run(w.command);
        EXPECT_EQ(ui.messages().size(), shown) << ui.lastMessage().toStdString();
        EXPECT_EQ(ds(w.dataset).state(), Dataset::State::Browse);
        for (const char* column : w.columns)
            EXPECT_TRUE(value(QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3").arg(QLatin1String(column), QLatin1String(w.table)).arg(w.id)).isNull())
                << column;
    }

    // A resolution date picked for a payment still without its day: stored, the payment's stays NULL.
    ds("IBTZapomogi").refresh();
    ds("IBTZapomogi").fetchAll();
    ASSERT_TRUE(ds("IBTZapomogi").locate(QStringLiteral("ID"), {72}));
    ui.queueDialogScript([&](QDialog& d) {
        // One date is set and the other stays empty. The rule that a payment may not precede its
        // resolution must let this pass, as there is no payment day to compare.
        child<platform::OptionalDateEdit>(d, "dtpDataUchwaly")->setValue(QDate(2024, 7, 1));
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("bbZapomogiEditClick");
    EXPECT_EQ(value(QStringLiteral("SELECT DATA_UCHWALY FROM ZAPOMOGI WHERE ID = 72")).toDate(), QDate(2024, 7, 1));
    EXPECT_TRUE(value(QStringLiteral("SELECT DATA_WYPLATY FROM ZAPOMOGI WHERE ID = 72")).isNull());
}

// A value the database does not take is told as what it is, not as a synchronisation of the
// databases; the row stays in edit with what was typed.
TEST_F(RecordsTest, AidEditTellsAValueTheDatabaseRefusesAsSuch)
{
    ds("IBTZapomogi").refresh();
    ui.queueDialogScript([&](QDialog& d) {
        // The database refuses the last character, and the message must name it, so that the user
        // knows what to remove.
        child<QPlainTextEdit>(d, "dbmeOpis")->setPlainText(QStringLiteral("Pożar 漢"));
        click(d, "bbOk");
        EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("漢"))) << ui.lastMessage().toStdString();
        EXPECT_NE(ui.lastMessage(), QStringLiteral("Proszę poczekać, trwa synchronizacja baz!"));
        EXPECT_EQ(ds("IBTZapomogi").state(), Dataset::State::Edit);
        // The edit is still open after the refusal and has to be cancelled; the remark read below
        // is then the old one.
        click(d, "bbCancel");
        return leftOpen(d);
    });
    run("bbZapomogiEditClick");
    EXPECT_EQ(value(QStringLiteral("SELECT UWAGI FROM ZAPOMOGI WHERE ID = 71")).toString(), QStringLiteral("Pożar domu"));
}

// A remark stored longer than the 254 characters the window once took opens whole and is stored
// unchanged when only the resolution number changes; a paste into the full memo is refused with a beep.
TEST_F(RecordsTest, AidEditKeepsALongRemarkWholeAndAFullMemoRefusesThePaste)
{
    // The phrase has 29 characters; 52 copies make 1508, cut to 1500, well above the old limit of
    // 254.
    const QString remark = QStringLiteral("Pożar domu, zalanie piwnicy. ").repeated(52).left(1500);
    // The remark goes in as a parameter, which keeps the long text out of the statement itself.
    fib.ibdGalmo.exec(QStringLiteral("UPDATE ZAPOMOGI SET UWAGI = :U WHERE ID = 71"), {{QStringLiteral("U"), remark}});
    ds("IBTZapomogi").refresh();
    ui.queueDialogScript([&](QDialog& d) {
        auto* memo = child<QPlainTextEdit>(d, "dbmeOpis");
        if (!memo)
            return int(QDialog::Rejected);
        EXPECT_EQ(memo->toPlainText(), remark);
        QApplication::clipboard()->setText(QStringLiteral("wklejone"));
        QTextCursor cursor = memo->textCursor();
        // The cursor stands inside the text with nothing selected, so a paste would have to add
        // characters and cannot merely replace some.
        cursor.setPosition(10);
        memo->setTextCursor(cursor);
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(memo->toPlainText(), remark);
        EXPECT_EQ(ui.beeps(), 1);
        typeInto(child<QLineEdit>(d, "dbeNrUchwaly"), QStringLiteral("12/2024"));
        click(d, "bbOk");
        return leftOpen(d);
    });
    run("bbZapomogiEditClick");
    // No message at all: the long remark passed the save although it was not edited.
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(value(QStringLiteral("SELECT NUMER_UCHWALY FROM ZAPOMOGI WHERE ID = 71")).toString(), QStringLiteral("12/2024"));
    EXPECT_EQ(value(QStringLiteral("SELECT UWAGI FROM ZAPOMOGI WHERE ID = 71")).toString(), remark);
}

// The scripts are used in the order they are queued. The first belongs to the outer window, and
// each of its four add and edit clicks opens a dialog that takes the next one: new profession, the
// same again, new language, its level. Changing the order of the clicks means changing the order
// of the scripts.
TEST_F(RecordsTest, ProfessionsAndLanguagesRefuseDuplicatesAndRetryAfterTheGuard)
{
    ui.queueDialogScript([&](QDialog& quest) {
        click(quest, "bbZawodAdd");
        // The click returns when the inner dialog has closed, so the result can be checked right
        // after it.
        EXPECT_EQ(count(QStringLiteral("ZAWOD")), 1);
        click(quest, "bbZawodAdd");
        EXPECT_EQ(count(QStringLiteral("ZAWOD")), 1);
        EXPECT_EQ(ds("IBTZawod").state(), Dataset::State::Browse); // the close box took the started row away
        click(quest, "bbJezykAdd");
        click(quest, "bbJezykEdit");
        click(quest, "bbExit");
        return quest.result();
    });
    ui.queueDialogScript([&](QDialog& d) { // first profession
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), records::NoProfessionText);
        choose(d, "cbZawod", QStringLiteral("projektant"));
        setSwitch(0);
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), GuardText);
        EXPECT_TRUE(d.isVisible());
        // The guard refused the write, so the table is still empty, but the choice stays in the
        // dialog and is not made again before the next OK.
        EXPECT_EQ(count(QStringLiteral("ZAWOD")), 0);
        setSwitch(1);
        click(d, "bbOk"); // a new row holds the choice: this OK writes it
        return d.result();
    });
    ui.queueDialogScript([&](QDialog& d) { // the same profession again
        choose(d, "cbZawod", QStringLiteral("projektant"));
        click(d, "bbOk");
        EXPECT_EQ(ui.lastMessage(), records::DuplicateProfessionText);
        EXPECT_TRUE(d.isVisible());
        // The duplicate leaves the dialog open, so the script closes it. The outer script then
        // checks that the started row was dropped.
        d.close();
        return QDialog::Rejected;
    });
    ui.queueDialogScript([&](QDialog& d) { // a language
        choose(d, "cbJezyk", QStringLiteral("niemiecki"));
        click(d, "bbOk");
        // A language without a level is refused, and the language already chosen is kept for the
        // next OK.
        EXPECT_EQ(ui.lastMessage(), records::NoLevelText);
        choose(d, "cbJezykPoziom", QStringLiteral("średni"));
        click(d, "bbOk");
        return d.result();
    });
    ui.queueDialogScript([&](QDialog& d) { // its level
        // An edit changes the level alone. The language is locked, so it cannot be turned into one
        // the member already has.
        EXPECT_FALSE(child(d, "cbJezyk")->isEnabled());
        choose(d, "cbJezykPoziom", QStringLiteral("biegły"));
        click(d, "bbOk");
        return d.result();
    });
    run("tbQuestClick");
    EXPECT_EQ(value(QStringLiteral("SELECT ZAWOD FROM ZAWOD WHERE WRK_ID = 1")).toInt(), 2);
    // Language 2 with level 4: the edit has replaced "średni" by "biegły" in the same row.
    EXPECT_EQ(value(QStringLiteral("SELECT JEZYK || '/' || POZIOM FROM JEZYKI WHERE WRK_ID = 1")).toString(), QStringLiteral("2/4"));
    // The unique indexes stand behind the checks.
    EXPECT_THROW(fib.ibTransInsert().exec(QStringLiteral("INSERT INTO ZAWOD (WRK_ID, ZAWOD) VALUES (1, 2)")), platform::DbError);
    // The level differs from the stored one, 1 against 4, and the row is still refused: a member
    // may have a language once, whatever the level.
    EXPECT_THROW(fib.ibTransInsert().exec(QStringLiteral("INSERT INTO JEZYKI (WRK_ID, JEZYK, POZIOM) VALUES (1, 2, 1)")),
                 platform::DbError);
}

// A control is enabled when a command stands behind it, so a dialog that was not registered would
// show here as a disabled button, named in the failure text.
TEST_F(RecordsTest, TheDetailTabButtonsAndTheToolButtonAreEnabledOnceTheDialogsAreRegistered)
{
    for (const char* control : {"bbUprAdd", "bbUprEdit", "bbFunkcjeAdd", "bbZapomogiAdd", "bbZapomogiEdit",
                                "bbSzkolAdd", "bbSzkolEdit", "bbSzkolBaza", "bbSzkolFilter", "tbQuest"})
        EXPECT_TRUE(main->isControlEnabled(QString::fromLatin1(control))) << control;
    // The certificates tab's "Edycja" belongs to the main report; the side records give it its dialog.
    EXPECT_TRUE(main->commands().has(QStringLiteral("TfmZaswEdit")));
}
