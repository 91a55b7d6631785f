// Person cards: the completeness rule, and the add window offscreen through its controls: the
// refusals of OK, one transaction for the person and both addresses, the write guard, the PESEL and
// birth date conversions and the copy of a member's data.
#include "app/CheckDigits.h"
#include "app/Settings.h"
#include "platform/DateEdit.h"
#include "platform/ScriptedUiService.h"
#include "platform/UiService.h"
#include "rub/PersonCard.h"
#include "rub/TfmRubWorkersAdd.h"
#include "rub/TfmRubWorkersEdit.h"
#include "tests/rub/RubTestSupport.h"
#include "tests/support/TextBoxes.h"
#include "tests/support/TimeZone.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using rubtest::RubDb;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Ten digits followed by their check digit.
QString pesel(const char* tenDigits)
{
    // The ten weights pair with the ten digits by position; the argument must therefore have at
    // least ten digits, since the loop reads exactly that many.
    static const int weights[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    const QString body = QString::fromLatin1(tenDigits);
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += body.at(i).digitValue() * weights[i];
    // The outer remainder turns a result of 10 into 0. For 8001011234 the weighted sum is 60, so
    // the check digit is 0 and the number becomes 80010112340; without it the text would end in 10
    // and be twelve digits long.
    return body + QString::number((10 - sum % 10) % 10);
}

// A PESEL of the birth date: its date part, four digits and the check digit.
QString peselOf(const QDate& born, const char* serial)
{
    // The date part has six digits and the serial must have four, which makes the ten that pesel()
    // needs: 1945-04-29 with 7351 gives 4504297351, whose sum 168 calls for check digit 2. The
    // temporary byte array lives until the call returns, so the pointer into it stays valid.
    return pesel((app::PeselDatePart(born) + QString::fromLatin1(serial)).toLatin1().constData());
}

// Types a date into a date picker as a clerk does, and takes it as leaving the picker does.
void typeDate(QDateEdit* picker, const QDate& date)
{
    QTest::keyClicks(picker, date.toString(QStringLiteral("yyyy-MM-dd")));
    // The cast is unchecked: a caller may pass only a picker that really is a platform::DateEdit.
    // Committing explicitly spares the test from moving the focus.
    static_cast<platform::DateEdit*>(picker)->commitTyped();
}

// Starts from a complete card and spoils it in one way per case, so the message can be traced to
// that change. The second half repeats the rule with plainPostcodes set, where the NN-NNN form is
// not required.
TEST(PersonCardRule, EachPartNamesWhatIsMissingAndAPostcodeCountsOnlyWhenWhole)
{
    // Filled by position: first names, surname, citizenship, then postcode and town of the
    // registered address, then the same for correspondence.
    const rub::CardTexts whole{s("Jan"), s("Kos"), s("Polskie"), s("00-950"), s("Warszawa"), s("31-001"), s("Kraków")};
    EXPECT_FALSE(rub::FirstIncompleteCardPart(whole));
    struct Case {
        std::function<void(rub::CardTexts&)> change;
        const char* message;
    } cases[] = {
        {[](rub::CardTexts& c) { c.firstNames.clear(); }, "Nie podano imienia, nazwiska lub obywatelstwa"},
        {[](rub::CardTexts& c) { c.citizenship.clear(); }, "Nie podano imienia, nazwiska lub obywatelstwa"},
        {[](rub::CardTexts& c) { c.registeredPostcode = s("00-"); }, "Nie podano adresu zameldowania!"},
        {[](rub::CardTexts& c) { c.registeredPostcode = s("00-95"); }, "Nie podano adresu zameldowania!"},
        {[](rub::CardTexts& c) { c.registeredTown.clear(); }, "Nie podano adresu zameldowania!"},
        {[](rub::CardTexts& c) { c.correspondencePostcode.clear(); }, "Nie podano adresu do korespondencji!"},
        // Only the first failing part is told.
        {[](rub::CardTexts& c) { c.surname.clear(); c.correspondenceTown.clear(); },
         "Nie podano imienia, nazwiska lub obywatelstwa"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case; otherwise an earlier change would stay in the card and its
        // message would hide the later ones.
        rub::CardTexts card = whole;
        c.change(card);
        // No value means a complete card. Turning that into an empty string makes it differ from
        // each expected message, so a part wrongly accepted fails here without reading an empty
        // optional.
        EXPECT_EQ(rub::FirstIncompleteCardPart(card).value_or(QString()), s(c.message)) << c.message;
    }
    // The edit window's plain postcode edits: any text counts, a foreign postcode included.
    rub::CardTexts plain = whole;
    plain.plainPostcodes = true;
    plain.registeredPostcode = s("10115");
    plain.correspondencePostcode = s("SW1A 1AA");
    EXPECT_FALSE(rub::FirstIncompleteCardPart(plain));
    // None, also as an older version stored an empty masked postcode.
    for (const char* none : {"", "-", "__-___"}) {
        // The registered postcode is still 10115 here, which counts as given, so the message has
        // to come from the correspondence postcode.
        plain.correspondencePostcode = s(none);
        EXPECT_EQ(rub::FirstIncompleteCardPart(plain).value_or(QString()), s("Nie podano adresu do korespondencji!")) << none;
    }
}

// Runs the add window against the shared test database with a scripted message service in place of
// real boxes, so that OK can be clicked without anything blocking. The service is declared before
// the scope that installs it and is therefore destroyed after it. The edit window's tests build on
// this fixture too.
class PersonAddTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opens the write guard again before each test, because some tests set the switcher to 0
        // and the database is shared between them.
        db.exec(s("update use_modified set switcher = 1"));
        if (!db.rub->RubRubers->isActive())
            db.rub->RubRubers->open();
    }

    // Builds and shows the window as its caller would: a PESEL handed in is set before show(), and
    // whatever the window asks because of it is asked before this function returns. An answer must
    // therefore be queued beforehand.
    std::unique_ptr<rub::TfmRubWorkersAdd> window(const QString& presetPesel = {})
    {
        auto w = std::make_unique<rub::TfmRubWorkersAdd>(*db.rub, [this](const QString& n) { return db.fib.findDataset(n); },
                                                         QStringList{s("ul."), s("al."), s("pl.")});
        if (!presetPesel.isEmpty())
            w->SetPesel(presetPesel);
        // Records the PESEL that the window passes on after a successful OK. The callback holds
        // this fixture, so a window must not outlive the test that made it.
        w->showPerson = [this](const QString& p) { shown << p; };
        w->show();
        return w;
    }

    // A card that OK accepts.
    void fill(rub::TfmRubWorkersAdd& w, const QString& p)
    {
        // Citizenship, title and birth date are left at the window's own defaults. The postcodes
        // are entered as bare digits: 00950 comes out of the masked box and into the database as
        // 00-950.
        w.mePesel->setText(p);
        w.leImie->setText(s("Józef"));
        w.leNazwisko->setText(s("Żądło"));
        w.d.kod->setText(s("00950"));
        w.d.miasto->setEditText(s("Warszawa"));
        w.d.ulica->setText(s("Długa 5"));
        w.k.kod->setText(s("31001"));
        w.k.miasto->setEditText(s("Kraków"));
    }

    int persons(const QString& p) { return db.count(s("select count(*) from rub_rubers where pesel = :P"), {{s("P"), p}}); }

    RubDb& db = RubDb::get();
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope{ui};
    QStringList shown;
};

// Reads the rows back with SQL after one click, so the defaults, the keys and both addresses are
// checked as stored and not as the window shows them.
TEST_F(PersonAddTest, OkStoresThePersonAndBothAddressesInOneGo)
{
    auto w = window();
    // The complete number is 80010112340: the weighted sum of the ten digits is 60, which gives
    // check digit 0.
    const QString p = pesel("8001011234");
    fill(*w, p);
    w->cbKandydat->setChecked(true);
    w->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
    EXPECT_EQ(w->PersonAdded, 1);
    EXPECT_EQ(shown, QStringList{p});
    // The key is fetched by PESEL and used for the queries below, so they all look at the row just
    // written.
    const QVariant rw = db.value(s("select rw_id from rub_rubers where pesel = :P"), {{s("P"), p}});
    const platform::SqlParams key{{s("R"), rw}};
    // The default title is the third entry: "mgr inż.", stored by its key.
    EXPECT_EQ(db.value(s("select t.tytul from rub_rubers r join dt_tytul t on t.kod = r.tytul where r.rw_id = :R"), key).toString(),
              s("mgr inż."));
    // The ticked candidate box is stored as state 9, the same value the edit window writes.
    EXPECT_EQ(db.count(s("select rstan from rub_rubers where rw_id = :R"), key), 9);
    EXPECT_EQ(db.value(s("select obywatelstwo from rub_rubers where rw_id = :R"), key).toString(), s("Polskie"));
    // Tested for null itself, because toString() would make null and an empty text look alike.
    EXPECT_TRUE(db.value(s("select teryt from rub_rubers where rw_id = :R"), key).isNull());
    // The join asks for both keys, rw_id and ro_id, so an address stored with another ro_id
    // returns no row. Joining the columns with || also catches a missing value, since one null
    // makes the whole text null.
    EXPECT_EQ(db.value(s("select d.dmiasto || '|' || d.dkod || '|' || d.dulicaprefix || '|' || d.ro_id from rub_dadr d"
                         " join rub_rubers r on r.rw_id = d.rw_id and r.ro_id = d.ro_id where d.rw_id = :R"), key).toString(),
              s("Warszawa|00-950|ul.|") + db.value(s("select ro_id from rub_rubers where rw_id = :R"), key).toString());
    EXPECT_EQ(db.value(s("select kmiasto || '|' || kkod from rub_kadr where rw_id = :R"), key).toString(), s("Kraków|31-001"));
    EXPECT_EQ(db.rub->RubRubers->text(s("PESEL")), p); // the new person is current
}

// Each case fills an acceptable card, spoils one thing and expects exactly one message, a window
// still open and an unchanged number of persons.
TEST_F(PersonAddTest, BadInputIsRefusedWithItsMessageAndNothingIsWritten)
{
    // This number, 81020234565, is valid in itself, so the only ground for refusing it later is
    // that the person stored here already has it.
    const QString taken = pesel("8102023456");
    db.person(s("Zajęty"), s("Adam"), taken);
    const QString good = pesel("8203034567");
    // The wrong check digits are made by adding one modulo ten to the right one: 82030345670
    // becomes 82030345671. The modulo keeps it a single digit when the right one is 9.
    struct Case {
        std::function<void(rub::TfmRubWorkersAdd&)> change;
        QString message;
    } cases[] = {
        {[](rub::TfmRubWorkersAdd& w) { w.mePesel->clear(); }, s("Nie podano numeru PESEL!")},
        {[](rub::TfmRubWorkersAdd& w) { w.mePesel->setText(s("8203034567")); }, s("Niepoprawny nr PESEL!")},
        {[&good](rub::TfmRubWorkersAdd& w) { w.mePesel->setText(good.left(10) + QString::number((good.right(1).toInt() + 1) % 10)); },
         s("Niepoprawny nr PESEL!")},
        {[&good](rub::TfmRubWorkersAdd& w) {
             // A foreign citizenship does not help here: OK refuses a wrong check digit all the
             // same, while leaving the PESEL box, tested further down, warns Poles only.
             w.leObywatelstwo->setText(s("niemieckie"));
             w.mePesel->setText(good.left(10) + QString::number((good.right(1).toInt() + 1) % 10));
         },
         s("Niepoprawny nr PESEL!")},
        {[&taken](rub::TfmRubWorkersAdd& w) { w.mePesel->setText(taken); },
         s("Osoba o numerze PESEL ") + taken + s(" już istnieje w bazie!")},
        {[](rub::TfmRubWorkersAdd& w) { w.leImie->clear(); },
         s("Niekompletne dane!\nNie podano imienia, nazwiska lub obywatelstwa")},
        {[](rub::TfmRubWorkersAdd& w) { w.d.kod->setText(s("009")); }, s("Niekompletne dane!\nNie podano adresu zameldowania!")},
        {[](rub::TfmRubWorkersAdd& w) { w.k.miasto->setEditText(QString()); },
         s("Niekompletne dane!\nNie podano adresu do korespondencji!")},
    };
    // Counted after the person with the taken number was added, so that row belongs to the
    // baseline.
    const int before = db.count(s("select count(*) from rub_rubers"));
    for (const Case& c : cases) {
        // A new window per case, so neither the previous texts nor its PersonAdded value carry
        // over.
        auto w = window();
        fill(*w, good);
        c.change(*w);
        // Drops whatever was reported while the card was being filled; the comparison below is
        // with the messages of OK alone.
        ui.clearRecords();
        w->bbOk->click();
        EXPECT_EQ(ui.messageTexts(), QStringList{c.message});
        EXPECT_EQ(w->PersonAdded, 0);
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_EQ(db.count(s("select count(*) from rub_rubers")), before);
}

// Makes the correspondence address fail inside the database, after the card itself has passed the
// window's checks, and then repeats OK in the same window without filling it again.
TEST_F(PersonAddTest, AFailedAddressStoresNoPersonAndTheNextOkStoresTheCard)
{
    db.exec(s("create exception rub_test_fail 'no'"));
    // The trigger fires on rub_kadr alone, so the inserts of the person and of the registered
    // address are not what fails. They have to disappear through the rollback of the common
    // transaction.
    db.exec(s("create trigger rub_test_kadr for rub_kadr before insert as begin exception rub_test_fail; end"));
    auto w = window();
    const QString p = pesel("8304045678");
    fill(*w, p);
    w->bbOk->click();
    EXPECT_EQ(ui.messageTexts(), QStringList{s("Błąd dodawania do bazy!")});
    EXPECT_EQ(persons(p), 0);
    // Looks for registered addresses without their person. Had the address been committed apart
    // from the person, it would be left here as such a row. The count covers the whole table, so
    // test data must not contain orphans either.
    EXPECT_EQ(db.count(s("select count(*) from rub_dadr d where not exists"
                         " (select 1 from rub_rubers r where r.rw_id = d.rw_id and r.ro_id = d.ro_id)")), 0);
    EXPECT_TRUE(w->isVisible());
    // The trigger goes first: Firebird does not drop an exception that a trigger still refers to.
    db.exec(s("drop trigger rub_test_kadr"));
    db.exec(s("drop exception rub_test_fail"));
    ui.clearRecords();
    w->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
    // Exactly one row: the failed attempt left nothing behind that the second could duplicate.
    EXPECT_EQ(persons(p), 1);
    EXPECT_EQ(w->PersonAdded, 1);
}

// A switcher of 0 closes the guard. OK must then show the guard's text, keep the window open with
// the card in it and not announce any person through showPerson.
TEST_F(PersonAddTest, AClosedWriteGuardShowsItsTextAndStoresNothing)
{
    db.exec(s("update use_modified set switcher = 0"));
    auto w = window();
    const QString p = pesel("8405056789");
    fill(*w, p);
    w->bbOk->click();
    // The expected text is taken from the exception itself, so the test follows a change of
    // wording.
    EXPECT_EQ(ui.messageTexts(), QStringList{app::ExSynchroDB().Message()});
    EXPECT_EQ(persons(p), 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(shown.isEmpty());
}

// Covers the two conversion buttons and the check made on leaving the PESEL box, which is called
// directly and so needs no real change of focus.
TEST_F(PersonAddTest, PeselAndBirthDateConvertBothWaysAndABadPeselWarnsPolesOnly)
{
    auto w = window();
    // Month 23 stands for March of the 2000s, as a PESEL adds 20 to the month in that century;
    // 052307 is therefore 2005-03-07.
    w->mePesel->setText(s("05230701233"));
    w->bbPesel->click();
    EXPECT_EQ(w->dtpDataUrodzenia->date(), QDate(2005, 3, 7));
    w->mePesel->setText(s("1234"));
    w->bbPesel->click(); // makes no date: the date stays
    EXPECT_EQ(w->dtpDataUrodzenia->date(), QDate(2005, 3, 7));
    w->dtpDataUrodzenia->setDate(QDate(1980, 12, 24));
    w->bbBirthDay->click();
    // The date fills the first six places only; the five that are still open show as underscores
    // in the masked box.
    EXPECT_EQ(w->mePesel->displayText(), s("801224_____"));

    // The digits 8012241234 have the weighted sum 87 and need check digit 3, so the final 0 makes
    // the number wrong although its date part agrees with the date set above.
    w->mePesel->setText(s("80122412340"));
    w->mePeselExit();
    // The number stays wrong and only the citizenship changes, so the single message expected
    // below must come from the first of the two exits.
    w->leObywatelstwo->setText(s("Niemieckie"));
    w->mePeselExit();
    EXPECT_EQ(ui.messageTexts(), QStringList{s("Nie poprawny lub niezgodny z datą urodzenia nr PESEL!")});
}

// Steps through the three states of the box: empty, whole and partly filled. Only the whole number
// survives when the birth date is left.
TEST_F(PersonAddTest, LeavingTheBirthDateFillsThePeselOnlyWhileItsDigitsAreIncomplete)
{
    auto w = window();
    // Sends the focus-out event straight to the picker, so the handler runs even when the window
    // never had the focus offscreen.
    const auto leaveBirthDate = [&w] {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(w->dtpDataUrodzenia, &out);
    };
    w->dtpDataUrodzenia->setDate(QDate(1980, 12, 24));
    leaveBirthDate();
    EXPECT_EQ(w->mePesel->displayText(), s("801224_____"));
    QTest::keyClicks(w->mePesel, "12345"); // the selected places are typed over
    const QString typed = w->mePesel->text();
    EXPECT_EQ(typed.size(), 11);
    // A date unlike the typed number, so an overwrite would be visible as 750505 at its start.
    w->dtpDataUrodzenia->setDate(QDate(1975, 5, 5));
    leaveBirthDate(); // a whole PESEL stays as typed
    EXPECT_EQ(w->mePesel->text(), typed);
    // Five digits are an incomplete number: they are replaced as a whole by the date part, not
    // completed.
    w->mePesel->setText(s("80122"));
    leaveBirthDate();
    EXPECT_EQ(w->mePesel->displayText(), s("750505_____"));
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
}

// Opens the window with the PESEL of a member in workers and accepts the offer to copy. Name,
// birth date and both addresses must arrive in the card and the birth date must be stored by OK.
TEST_F(PersonAddTest, APeselOfAMemberOffersTheMembersDataAndTheCopyKeepsAnOldBirthDate)
{
    // The number comes out as 20010111116, and its date part agrees with the member's birth date
    // of 1920-01-01.
    const QString p = pesel("2001011111");
    db.exec(s("insert into workers (wrk_id, pesel, imiona, nazwisko, dataurodzenia, obywatelstwo)"
              " values (90001, :P, 'Łucja', 'O''Brien', '1920-01-01', 'Polskie')"),
            {{s("P"), p}});
    db.exec(s("insert into dadr (wrk_id, kod, poczta, ulica) values (90001, '80-001', 'Gdańsk', 'Morska 1')"));
    db.exec(s("insert into kadr (wrk_id, kod, poczta) values (90001, '81-002', 'Gdynia')"));
    // Queued before the window is made, because the question is asked while it opens.
    ui.queueAnswer(true);
    auto w = window(p);
    EXPECT_EQ(ui.questionTexts().size(), 1);
    EXPECT_TRUE(w->bbFetch->isVisible());
    EXPECT_EQ(w->leNazwisko->text(), s("O'Brien"));
    EXPECT_EQ(w->dtpDataUrodzenia->date(), QDate(1920, 1, 1));
    // The town of the card is taken from the member's poczta column; the town of correspondence
    // comes from kadr in the same way.
    EXPECT_EQ(w->d.miasto->currentText(), s("Gdańsk"));
    EXPECT_EQ(w->k.kod->text(), s("81-002"));
    EXPECT_EQ(w->mePesel->text(), p);
    w->bbOk->click();
    EXPECT_EQ(persons(p), 1);
    EXPECT_EQ(db.value(s("select dataurodzenia from rub_rubers where pesel = :P"), {{s("P"), p}}).toDate(), QDate(1920, 1, 1));
}

// First tries the box on an empty card, then on a filled one, and finally unticks it to see what
// remains.
TEST_F(PersonAddTest, TheCopyBoxTakesTheRegisteredAddressOnlyWhenItIsGiven)
{
    auto w = window();
    w->cbKorespAddr->click();
    EXPECT_EQ(ui.messageTexts(), QStringList{s("Nie podano adresu zameldowania!")});
    // After the refusal the correspondence boxes must stay open, or the clerk could not type an
    // address there.
    EXPECT_TRUE(w->k.kod->isEnabled());
    // Whatever state the refusal left the box in, the next click now ticks it.
    w->cbKorespAddr->setChecked(false);
    // The card gets a different correspondence address, Kraków, so the Warszawa expected below can
    // only come from the copy.
    fill(*w, pesel("8506067890"));
    w->cbKorespAddr->click();
    EXPECT_EQ(w->k.miasto->currentText(), s("Warszawa"));
    EXPECT_EQ(w->k.ulica->text(), s("Długa 5"));
    EXPECT_FALSE(w->k.kod->isEnabled());
    // Unticking unlocks the boxes but does not restore the earlier address: the copied 00-950
    // stays as a starting point for editing.
    w->cbKorespAddr->click();
    EXPECT_TRUE(w->k.kod->isEnabled());
    EXPECT_EQ(w->k.kod->text(), s("00-950"));
}

// Birth dates on the days Warsaw's clocks went from 23:59:59 to 01:00 are stored as those days.
TEST_F(PersonAddTest, BirthDatesOnDaysWithoutMidnightAreStoredAsThoseDays)
{
    // The clock change matters only in this zone, so the test sets it for its own duration instead
    // of relying on the machine's.
    const testsupport::ScopedTimeZone clock("Europe/Warsaw");
    for (const QDate& born : {QDate(1945, 4, 29), QDate(1946, 4, 14)}) {
        auto w = window();
        // Built from the birth date so that the number and the date typed below agree; OK has to
        // accept the card without a message.
        const QString p = peselOf(born, "7351");
        fill(*w, p);
        typeDate(w->dtpDataUrodzenia, born);
        EXPECT_EQ(w->dtpDataUrodzenia->date(), born);
        w->bbOk->click();
        EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
        // The database turns the timestamp into text, so no conversion through local time on the
        // reading side can hide a shift. The first 19 characters are date and time down to the
        // second, without the fraction.
        EXPECT_EQ(db.value(s("select cast(dataurodzenia as varchar(30)) from rub_rubers where pesel = :P"), {{s("P"), p}})
                      .toString()
                      .left(19),
                  born.toString(s("yyyy-MM-dd")) + s(" 00:00:00"));
    }
}

// Reuses the open write guard, the scripted messages and the database of the add tests. Unlike the
// add window, the edit window works on dataset rows that are already in edit or insert state, so a
// test may change a value through the controls or through the datasets.
class PersonEditTest : public PersonAddTest {
protected:
    // The person made current with its rows prepared as the main window's edit command does it.
    std::unique_ptr<rub::TfmRubWorkersEdit> editWindow(int rwId)
    {
        platform::Dataset& person = *db.rub->RubRubers;
        // The tests insert and update persons by plain SQL, which the open dataset has not seen;
        // without the refresh the person might not be found or would show old values.
        person.refresh();
        EXPECT_TRUE(person.locate(s("RW_ID"), {rwId}));
        // Runs after locate(), because it prepares whichever person is current, and before the
        // window is built on those rows.
        rubtest::editCurrentCard(*db.rub);
        auto w = std::make_unique<rub::TfmRubWorkersEdit>(*db.rub, [this](const QString& n) { return db.fib.findDataset(n); },
                                                          QStringList{s("ul."), s("al.")});
        w->show();
        return w;
    }

    // Writes into the current address rows, so it must follow editWindow(), which puts them into
    // edit or insert state. A second window needs its own call when its person has no addresses
    // yet.
    void addresses()
    {
        db.rub->RubDadr->setValue(s("DKOD"), s("00-950"));
        db.rub->RubDadr->setValue(s("DMIASTO"), s("Warszawa"));
        db.rub->RubKadr->setValue(s("KKOD"), s("31-001"));
        db.rub->RubKadr->setValue(s("KMIASTO"), s("Kraków"));
    }

    // Chooses a country other than the home one for the address.
    static void abroad(const rub::card::AddressControls& a)
    {
        // Takes the first entry whose key is not 130 and stops. If there were none, the country
        // would stay as it was without any error.
        for (int i = 0; i < a.panstwo->count(); ++i)
            if (a.panstwo->itemData(i).toInt() != 130) {
                a.panstwo->setCurrentIndex(i);
                return;
            }
    }

    int addressRows(int rw)
    {
        // Adds up two counts in one statement; rdb$database is Firebird's table with a single row.
        // A card with both addresses stored gives 2, one whose OK was refused before anything was
        // stored gives 0.
        return db.count(s("select (select count(*) from rub_dadr where rw_id = :R) + (select count(*) from rub_kadr where rw_id = :R)"
                          " from rdb$database"),
                        {{s("R"), rw}});
    }
};

// The person exists but has no addresses, so OK must insert both rows and give them the keys of
// the person.
TEST_F(PersonEditTest, OkStoresNewAddressRowsWithThePersonsKeysAndTheCandidateMark)
{
    const int rw = db.person(s("Nowy"), s("Olaf"), pesel("8607078901"));
    // A card without a citizenship counts as incomplete, so it is set before the window opens.
    db.exec(s("update rub_rubers set obywatelstwo = 'Polskie' where rw_id = :R"), {{s("R"), rw}});
    auto w = editWindow(rw);
    addresses();
    w->cbKandydat->setChecked(true);
    w->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
    EXPECT_EQ(addressRows(rw), 2);
    EXPECT_EQ(db.count(s("select count(*) from rub_dadr d join rub_rubers r on r.rw_id = d.rw_id and r.ro_id = d.ro_id"
                         " where r.rw_id = :R"), {{s("R"), rw}}), 1);
    EXPECT_EQ(db.count(s("select rstan from rub_rubers where rw_id = :R"), {{s("R"), rw}}), 9);
    // Back in browse state, which means the edit was finished and not left pending on the row.
    EXPECT_EQ(db.rub->RubRubers->state(), platform::Dataset::State::Browse);
}

// The add window refuses a PESEL that is already stored; here the opposite is required, both for a
// card that has the shared number already and for one that is given it.
TEST_F(PersonEditTest, ACardSharingItsPeselWithAForeignPostcodeIsSaved)
{
    // Two cards of an older register with one PESEL: each stays editable, and a PESEL typed from
    // another card is stored too.
    const QString shared = pesel("8708089012");
    db.person(s("Inny"), s("Ignacy"), shared);
    db.person(s("Bliźniak"), s("Bogdan"), shared);
    // count() reads any single integer, here the key of the second twin.
    const int rw = db.count(s("select rw_id from rub_rubers where nazwisko = 'Bliźniak'"));
    const int third = db.person(s("Trzeci"), s("Tomasz"), pesel("8709089013"));
    db.exec(s("update rub_rubers set obywatelstwo = 'Polskie' where rw_id in (:R, :T)"), {{s("R"), rw}, {s("T"), third}});
    auto w = editWindow(rw);
    addresses();
    // The country goes first: 10115 is not of the form NN-NNN and would be refused for a home
    // address.
    abroad(w->d);
    w->d.kod->selectAll();
    QTest::keyClicks(w->d.kod, "10115");
    w->d.miasto->lineEdit()->selectAll();
    QTest::keyClicks(w->d.miasto->lineEdit(), "Berlin");
    w->dbeNazwisko->selectAll();
    w->dbeNazwisko->insert(s("Bliźniacki")); // typed, Polish letters included
    w->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
    EXPECT_FALSE(w->isVisible());
    const platform::SqlParams key{{s("R"), rw}};
    EXPECT_EQ(db.value(s("select nazwisko || '|' || pesel from rub_rubers where rw_id = :R"), key).toString(),
              s("Bliźniacki|") + shared);
    EXPECT_EQ(db.value(s("select dkod || '|' || dmiasto from rub_dadr where rw_id = :R"), key).toString(), s("10115|Berlin"));

    auto other = editWindow(third);
    addresses();
    // This card had a number of its own until now; typing the shared one makes it the third card
    // with that PESEL, as the count below confirms.
    other->dbePesel->selectAll();
    QTest::keyClicks(other->dbePesel, shared.toLatin1().constData());
    other->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
    EXPECT_EQ(db.count(s("select count(*) from rub_rubers where pesel = :P"), {{s("P"), shared}}), 3);
}

// Two refusals in a row on one window: the first by the completeness rule, the second by the
// closed write guard. Nothing may reach the tables, yet what was entered must remain in the rows
// until the window is closed.
TEST_F(PersonEditTest, RefusalsKeepTheRowsInEditAndStoreNothing)
{
    const int rw = db.person(s("Stary"), s("Sławomir"), pesel("8809090123"));
    db.exec(s("update rub_rubers set obywatelstwo = 'Polskie' where rw_id = :R"), {{s("R"), rw}});
    auto w = editWindow(rw);
    addresses();
    // Without the postcode the first OK stops at the registered address. It is put back
    // afterwards, so that the second OK gets past the completeness rule and reaches the guard.
    db.rub->RubDadr->setValue(s("DKOD"), QString());
    w->bbOk->click();
    db.rub->RubDadr->setValue(s("DKOD"), s("00-950"));
    db.rub->RubRubers->setValue(s("NAZWISKO"), s("Młody"));
    db.exec(s("update use_modified set switcher = 0"));
    w->bbOk->click();
    EXPECT_EQ(ui.messageTexts(), (QStringList{s("Niekompletne dane!\nNie podano adresu zameldowania!"),
                                              app::ExSynchroDB().Message()}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(addressRows(rw), 0);
    // The database still has the old surname while the row in memory, two lines down, keeps the
    // new one.
    EXPECT_EQ(db.value(s("select nazwisko from rub_rubers where rw_id = :R"), {{s("R"), rw}}).toString(), s("Stary"));
    EXPECT_EQ(db.rub->RubRubers->state(), platform::Dataset::State::Edit);
    EXPECT_EQ(db.rub->RubRubers->text(s("NAZWISKO")), s("Młody"));
    // The address never existed in the table, so its row is still waiting to be inserted and not
    // in edit state.
    EXPECT_EQ(db.rub->RubDadr->state(), platform::Dataset::State::Insert);
    EXPECT_EQ(db.rub->RubDadr->text(s("DMIASTO")), s("Warszawa"));

    // Closing cancels all three rows, the inserted ones too, and the list stays on the person.
    w->close();
    EXPECT_EQ(db.rub->RubRubers->state(), platform::Dataset::State::Browse);
    EXPECT_EQ(db.rub->RubDadr->state(), platform::Dataset::State::Browse);
    EXPECT_EQ(db.rub->RubKadr->state(), platform::Dataset::State::Browse);
    // Cancelling must not move the list: the dataset stays on this person and shows the stored
    // surname again.
    EXPECT_EQ(db.rub->RubRubers->integer(s("RW_ID")), rw);
    EXPECT_EQ(db.rub->RubRubers->text(s("NAZWISKO")), s("Stary"));
}

// OK refuses a PESEL the clerk left partly typed, a home-country postcode he changed to another
// form than NN-NNN or an e-mail address the box calls wrong, in the window's own words, with the
// box focused, and stores nothing; a partial postcode abroad is stored as typed, and values an
// older register holds in other forms, left as they were, never block an unrelated change.
TEST_F(PersonEditTest, OkRefusesAPartlyTypedPeselOrHomePostcodeButKeepsOnesStoredSo)
{
    const int rw = db.person(s("Częściowy"), s("Cezary"), pesel("8811110123"));
    db.exec(s("update rub_rubers set obywatelstwo = 'Polskie' where rw_id = :R"), {{s("R"), rw}});
    auto w = editWindow(rw);
    addresses();
    // One bad text per case together with the box it is typed into; the pointers belong to the
    // window above and are good only as long as it exists.
    struct Case {
        QLineEdit* box;
        const char* partial;
        QString message;
    };
    const Case cases[] = {
        {w->dbePesel, "700101", s("Nie poprawny lub niezgodny z datą urodzenia nr PESEL!")},
        {w->dbePesel, "70010112a", s("Nie poprawny lub niezgodny z datą urodzenia nr PESEL!")},
        // A home postcode changed to anything but NN-NNN, as the leave check warns.
        {w->d.kod, "31-1", s("Nipoprawny kod!")},
        {w->d.kod, "31100", s("Nipoprawny kod!")},
        {w->d.kod, "311000", s("Nipoprawny kod!")},
        {w->d.kod, "31 100", s("Nipoprawny kod!")},
        {w->d.kod, "ab-cde", s("Nipoprawny kod!")},
        {w->k.kod, "3", s("Nipoprawny kod!")},
        {w->k.kod, "31100", s("Nipoprawny kod!")},
        // An e-mail address the box's own check calls wrong.
        {w->d.email, "nie-adres@", s("Niepoprawny adres e-mail")},
        {w->k.email, "jan@poczta", s("Niepoprawny adres e-mail")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partial);
        // Kept so that the box can be put right after the refusal; otherwise the next case would
        // be refused for this one's text.
        const QString before = c.box->text();
        c.box->selectAll();
        QTest::keyClicks(c.box, c.partial);
        // Moves the focus away first, so finding it in the box after OK proves that OK itself put
        // it there.
        w->bbCancel->setFocus();
        // Follows the change of focus, so that a warning given on leaving the box is not counted
        // among those of OK.
        ui.clearRecords();
        w->bbOk->click();
        EXPECT_EQ(ui.messageTexts(), QStringList{c.message});
        EXPECT_EQ(w->focusWidget(), c.box);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(addressRows(rw), 0);
        EXPECT_EQ(db.value(s("select pesel from rub_rubers where rw_id = :R"), {{s("R"), rw}}).toString(), pesel("8811110123"));
        c.box->selectAll();
        // Deletes explicitly instead of typing over the selection, because the former text of an
        // e-mail box may be empty, and typing nothing would leave the bad text in place.
        QTest::keyClick(c.box, Qt::Key_Delete);
        QTest::keyClicks(c.box, before.toLatin1().constData());
    }
    // The correspondence address abroad: its partial postcode is the clerk's.
    abroad(w->k);
    // The form 10-1 would be refused at home; abroad it has to be stored exactly so.
    w->k.kod->selectAll();
    QTest::keyClicks(w->k.kod, "10-1");
    ui.clearRecords();
    w->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
    EXPECT_EQ(db.value(s("select d.dkod || '|' || k.kkod from rub_dadr d join rub_kadr k on k.rw_id = d.rw_id where d.rw_id = :R"),
                       {{s("R"), rw}})
                  .toString(),
              s("00-950|10-1"));

    // An older register's partial PESEL and postcodes, left as they were.
    const int old = db.person(s("Dawny"), s("Damian"), s("700101"));
    const platform::SqlParams key{{s("R"), old}};
    db.exec(s("update rub_rubers set obywatelstwo = 'Polskie' where rw_id = :R"), key);
    // Written by SQL, as typing could not produce them: 31-1 was refused above for this very
    // address. The rows exist when the window opens, so it edits them and sees unchanged texts.
    db.exec(s("insert into rub_dadr (rw_id, ro_id, dkod, dmiasto) select rw_id, ro_id, '31-1', 'Kraków' from rub_rubers where rw_id = :R"), key);
    db.exec(s("insert into rub_kadr (rw_id, ro_id, kkod, kmiasto) select rw_id, ro_id, '31 100', 'Kraków' from rub_rubers where rw_id = :R"), key);
    auto again = editWindow(old);
    again->dbeNazwisko->selectAll();
    QTest::keyClicks(again->dbeNazwisko, "Dawniejszy");
    again->bbOk->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
    EXPECT_EQ(db.value(s("select r.nazwisko || '|' || r.pesel || '|' || d.dkod || '|' || k.kkod from rub_rubers r join rub_dadr d "
                         "on d.rw_id = r.rw_id join rub_kadr k on k.rw_id = r.rw_id where r.rw_id = :R"),
                       key)
                  .toString(),
              s("Dawniejszy|700101|31-1|31 100"));
}

// Under the program's own message boxes, whose modal loop takes the focus from the box it warns
// of, a bad registered postcode is told once when the clerk tabs out of it, and once when he
// clicks OK from it; the warning closed, the box has the focus again.
TEST_F(PersonEditTest, ABadRegisteredPostcodeIsToldOnceAtATabOrAClickOfOk)
{
    const int rw = db.person(s("Raz"), s("Rafał"), pesel("8901010123"));
    db.exec(s("update rub_rubers set obywatelstwo = 'Polskie' where rw_id = :R"), {{s("R"), rw}});
    auto w = editWindow(rw);
    addresses();
    // The real message service, installed over the scripted one until the end of the test, because
    // only real modal boxes take the focus away from the postcode.
    platform::QtUiService program;
    platform::ScopedUiService installed(program);
    w->activateWindow();
    // Focus events depend on the window being active, so the test stops here if it never becomes
    // so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Closes each box the program shows, from inside its modal loop, and keeps its text.
    QStringList shown;
    // A message box blocks the code that opened it, but its modal loop still serves timers; this
    // one closes the box from inside, otherwise the test would hang at the first warning.
    QTimer closer;
    closer.setInterval(30);
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        // The cast gives null when no modal window is open or when it is not a message box, and
        // that tick does nothing.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    closer.start();
    const auto typeInPostcode = [&w](const char* text) {
        // The window in front again, as the clerk sees it once a message is closed.
        w->activateWindow();
        // A failed ASSERT inside the lambda leaves only the lambda; the test itself goes on and
        // fails further on the checks that follow.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->d.kod->setFocus();
        w->d.kod->selectAll();
        QTest::keyClicks(w->d.kod, text);
    };

    typeInPostcode("31-1");
    QTest::keyClick(w->d.kod, Qt::Key_Tab);
    // Longer than a dozen ticks of the 30 ms timer, so a second warning would have time to appear
    // and be recorded.
    QTest::qWait(400);
    EXPECT_EQ(shown, QStringList{s("Nipoprawny kod!")});
    EXPECT_EQ(w->focusWidget(), w->d.kod);

    for (const char* text : {"31-1", "31100"}) {
        SCOPED_TRACE(text);
        shown.clear();
        typeInPostcode(text);
        // Clicking OK takes the focus from the box, so both the check on leaving and the check of
        // OK could warn of the same text; only one warning may appear.
        QTest::mouseClick(w->bbOk, Qt::LeftButton);
        QTest::qWait(400);
        EXPECT_EQ(shown, QStringList{s("Nipoprawny kod!")});
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(addressRows(rw), 0);
    }

    shown.clear();
    // The good form goes through the same steps without any message and is stored, which shows
    // that the warnings above depend on the text and not on the way it was entered.
    typeInPostcode("31-100");
    QTest::mouseClick(w->bbOk, Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    EXPECT_EQ(db.value(s("select dkod from rub_dadr where rw_id = :R"), {{s("R"), rw}}).toString(), s("31-100"));
}

// Every text box of the card takes as many characters as its column holds and no more (the width read
// from the schema): a text one character too long is cut at the box, and OK stores the card whole.
TEST_F(PersonEditTest, EveryTextBoxTakesAllItsColumnHoldsAndNoMore)
{
    const int rw = db.person(s("Długi"), s("Dariusz"), pesel("8812120123"));
    db.exec(s("update rub_rubers set obywatelstwo = 'Polskie' where rw_id = :R"), {{s("R"), rw}});
    auto w = editWindow(rw);
    // Pairs each box with the table and column it is stored in. The names are in capitals, as they
    // are looked up in the schema.
    std::vector<std::tuple<QWidget*, QString, QString>> boxes = {
        {w->dbeImie, s("RUB_RUBERS"), s("IMIONA")},           {w->dbeNazwisko, s("RUB_RUBERS"), s("NAZWISKO")},
        {w->dbeNRodowe, s("RUB_RUBERS"), s("NRODOWE")},       {w->dbeImieOjca, s("RUB_RUBERS"), s("IMIEOJCA")},
        {w->dbePesel, s("RUB_RUBERS"), s("PESEL")},           {w->dbcbMiejsceUrodzenia, s("RUB_RUBERS"), s("MIEJSCEURODZENIA")},
        {w->dbeObywatelstwo, s("RUB_RUBERS"), s("OBYWATELSTWO")}, {w->dbmeUwagi, s("RUB_RUBERS"), s("UWAGI")}};
    // The letter builds both names: D gives the table RUB_DADR with columns such as DKOD and
    // DEMAIL, K gives RUB_KADR with KKOD and KEMAIL.
    for (const auto& [a, p] : {std::pair{&w->d, s("D")}, std::pair{&w->k, s("K")}}) {
        const QString table = s("RUB_") + p + s("ADR");
        for (const auto& [box, column] : {std::pair<QWidget*, const char*>{a->kod, "KOD"}, {a->miasto, "MIASTO"},
                                          {a->ulica, "ULICA"}, {a->tel, "TELEFON"}, {a->email, "EMAIL"}})
            boxes.emplace_back(box, table, p + s(column));
    }
    for (const auto& [box, table, column] : boxes) {
        SCOPED_TRACE(column.toStdString());
        const int width = db.count(testsupport::TextColumnWidthSql, {{s("T"), table}, {s("C"), column}});
        // Stops at once when the column is not found, as a width of 0 would make the checks below
        // meaningless.
        ASSERT_GT(width, 0);
        const QString held = testsupport::typeOneTooMany(box, width);
        // A line box takes all its column holds; a memo keeps a limit of its own within it.
        if (qobject_cast<QPlainTextEdit*>(box))
            EXPECT_LE(held.size(), width);
        else
            EXPECT_EQ(held.size(), width);
        EXPECT_FALSE(held.isEmpty());
        // An e-mail box is left with an address as long as its column, which the card stores.
        if (auto* edit = qobject_cast<QLineEdit*>(box); edit && column.endsWith(s("EMAIL"))) {
            // The ending @poczta.pl is ten characters long, so the address has exactly the
            // column's width: for a width of 50 there are 40 letters before it.
            const QString address = QString(width - 10, u'a') + s("@poczta.pl");
            edit->selectAll();
            QTest::keyClicks(edit, address);
            EXPECT_EQ(edit->text(), address);
        }
    }
    // Postcodes of this form are taken only abroad.
    abroad(w->d);
    abroad(w->k);
    w->bbOk->click();
    // Only this message is ruled out here; that the window closes and the rows are stored is
    // checked next.
    EXPECT_FALSE(ui.messageTexts().contains(s("Proszę poczekać, trwa synchronizacja baz!")));
    EXPECT_FALSE(w->isVisible());
    // The father's name is the twenty sevens its box kept, and the memo stops at 1500 characters.
    EXPECT_EQ(db.value(s("select imieojca || '|' || char_length(uwagi) from rub_rubers where rw_id = :R"), {{s("R"), rw}}).toString(),
              QString(20, u'7') + s("|1500"));
    EXPECT_EQ(addressRows(rw), 2);
    EXPECT_EQ(db.value(s("select char_length(dtelefon) || '|' || char_length(demail) from rub_dadr where rw_id = :R"), {{s("R"), rw}})
                  .toString(),
              s("30|50"));
}

// A value the register's import filled up to its column's width is edited at its end and stored
// whole: each box is as long as its column, and another desk reads back every character.
TEST_F(PersonEditTest, AValueAsLongAsItsColumnIsEditedAndStoredWhole)
{
    const int rw = db.person(s("Szeroki"), s("Stefan"), pesel("7707070707"));
    const platform::SqlParams key{{s("R"), rw}};
    // The texts fill their columns: 40 characters for the town, 45 for the street and 30 for the
    // telephone. The citizenship set below has 35.
    db.exec(s("insert into rub_dadr (rw_id, ro_id, dkod, dmiasto, dulica, dtelefon) select rw_id, ro_id, '27-400', "
              "'Ostrowiec Świętokrzyski, Rudka Kolonia X', 'Aleja 3 Maja 100/23, klatka B, piętro IV, lok', "
              "'+48 41 247 00 00 wew. 1234 KOX' from rub_rubers where rw_id = :R"),
            key);
    db.exec(s("insert into rub_kadr (rw_id, ro_id, kkod, kmiasto) select rw_id, ro_id, '27-400', 'Ostrowiec Świętokrzyski' "
              "from rub_rubers where rw_id = :R"),
            key);
    db.exec(s("update rub_rubers set obywatelstwo = 'polskie, niemieckie oraz ukraińskix' where rw_id = :R"), key);
    auto w = editWindow(rw);
    // '\b' is a backspace: the clerk corrects the last character or completes the value.
    const struct {
        QWidget* box;
        const char* column;
        const char* keys;
        const char* stored;
    } edits[] = {
        {w->d.tel, "dtelefon", "\bN", "+48 41 247 00 00 wew. 1234 KON"},
        {w->d.miasto, "dmiasto", "\bI", "Ostrowiec Świętokrzyski, Rudka Kolonia I"},
        {w->d.ulica, "dulica", "\b\b\bm.7", "Aleja 3 Maja 100/23, klatka B, piętro IV, m.7"},
        {w->dbeObywatelstwo, "obywatelstwo", "\be", "polskie, niemieckie oraz ukraińskie"},
    };
    // Each edit types as many characters as it deletes, so the value ends at its full length
    // again: three backspaces remove lok and m.7 takes its place. A box shorter than its column
    // would lose characters here.
    for (const auto& e : edits)
        testsupport::typeAtEnd(e.box, QString::fromUtf8(e.keys));
    w->bbOk->click();
    EXPECT_FALSE(w->isVisible()) << ui.messageTexts().join(u'|').toStdString();
    for (const auto& e : edits) {
        SCOPED_TRACE(e.column);
        // The first letter decides the table, which holds for these four columns only; one such as
        // dataurodzenia would be sought in rub_dadr by mistake.
        const QString table = QString::fromLatin1(e.column).startsWith(u'd') ? s("rub_dadr") : s("rub_rubers");
        EXPECT_EQ(testsupport::readAtAnotherDesk(db.conn(), s("select %1 from %2 where rw_id = %3").arg(QString::fromLatin1(e.column), table).arg(rw))
                      .toString(),
                  QString::fromUtf8(e.stored));
    }
}

// Calls the leave checks directly and sets the values through the datasets. The first check meets
// a card without any address, so even an empty postcode is warned of.
TEST_F(PersonEditTest, LeavingAFieldWarnsAboutABadPostcodePeselOrEmail)
{
    const int rw = db.person(s("Pola"), s("Piotr"), pesel("8910100234"));
    auto w = editWindow(rw);
    w->dbeDKodExit();
    db.rub->RubRubers->setValue(s("PESEL"), s("8910"));
    w->dbePeselExit();
    db.rub->RubDadr->setValue(s("DEMAIL"), s("jan@"));
    w->emailExit(w->d.email);
    // A correct address adds no message, hence three texts for four checks.
    db.rub->RubDadr->setValue(s("DEMAIL"), s("jan@example.pl"));
    w->emailExit(w->d.email);
    EXPECT_EQ(ui.messageTexts(), (QStringList{s("Nipoprawny kod!"), s("Nie poprawny lub niezgodny z datą urodzenia nr PESEL!"),
                                              s("Niepoprawny adres e-mail")}));
    w->bbCancel->click();
    EXPECT_EQ(db.rub->RubRubers->state(), platform::Dataset::State::Browse);
}

} // namespace

// A person without a birth date keeps none through the edit card unless the clerk sets one; a
// birth date that an older register stored at a midnight Warsaw's clock skipped shows, and the card
// saves, as that day.
// Whatever day a card holds (the days around 1900, one below the picker's usual range, the system's
// no-date day) it is shown and, when the clerk changes another field, stored again as that day.
TEST_F(PersonEditTest, EveryStoredBirthDateStaysWhenAnotherFieldChanges)
{
    const int rw = db.person(s("Stuletni"), s("Stefan"), pesel("0001011234"));
    const platform::SqlParams key{{s("R"), rw}};
    const QDate days[] = {QDate(1899, 12, 31), QDate(1900, 1, 1), QDate(1900, 1, 2), QDate(1899, 12, 30),
                          QDate(1850, 6, 15), QDate(2002, 12, 31)};
    // Numbers the father's name, so that each pass really changes the field and a value left by an
    // earlier pass cannot satisfy the check.
    int n = 0;
    for (const QDate& day : days) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        db.exec(s("update rub_rubers set obywatelstwo = 'Polskie', dataurodzenia = cast('%1 00:00:00' as timestamp)"
                  " where rw_id = :R")
                    .arg(day.toString(u"yyyy-MM-dd")),
                key);
        auto w = editWindow(rw);
        addresses();
        // Holds for 1899-12-30 too: a stored day must not be taken for a missing one and shown
        // blank.
        EXPECT_FALSE(w->dtpDataUrodzenia->isEmpty());
        EXPECT_EQ(w->dtpDataUrodzenia->text(), day.toString(u"yyyy-MM-dd"));
        const QString father = s("Ojciec %1").arg(++n);
        w->dbeImieOjca->setFocus();
        w->dbeImieOjca->selectAll();
        QTest::keyClicks(w->dbeImieOjca, father);
        w->bbOk->click();
        EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
        EXPECT_EQ(db.value(s("select imieojca from rub_rubers where rw_id = :R"), key).toString(), father);
        EXPECT_EQ(db.value(s("select cast(dataurodzenia as varchar(30)) from rub_rubers where rw_id = :R"), key)
                      .toString()
                      .left(19),
                  day.toString(u"yyyy-MM-dd") + s(" 00:00:00"));
    }
}

// Three windows on one person, one after the other: no date at all, a date typed on a day without
// midnight, and such a date already stored while another field changes.
TEST_F(PersonEditTest, AnEmptyBirthDateStaysEmptyAndADayWithoutMidnightKeepsItsDay)
{
    const testsupport::ScopedTimeZone clock("Europe/Warsaw");
    const int rw = db.person(s("Bezdaty"), s("Bogdan"), pesel("5504041234"));
    const platform::SqlParams key{{s("R"), rw}};
    db.exec(s("update rub_rubers set obywatelstwo = 'Polskie', dataurodzenia = null where rw_id = :R"), key);
    // Asks the database anew at each call and has it return the date as text; the variant keeps
    // null apart from an empty text.
    const auto storedBirth = [&] {
        return db.value(s("select cast(dataurodzenia as varchar(30)) from rub_rubers where rw_id = :R"), key);
    };
    {
        auto w = editWindow(rw);
        addresses();
        // Trimmed, so a picker that shows blanks for no date passes as well.
        EXPECT_EQ(w->dtpDataUrodzenia->text().trimmed(), QString());
        w->bbOk->click();
        EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
        EXPECT_TRUE(storedBirth().isNull()) << storedBirth().toString().toStdString();
    }
    {
        // The addresses were stored by the first window, so they need not be given again here or
        // below.
        auto w = editWindow(rw);
        typeDate(w->dtpDataUrodzenia, QDate(1946, 4, 14));
        w->bbOk->click();
        EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
        EXPECT_EQ(storedBirth().toString().left(19), s("1946-04-14 00:00:00"));
    }
    // Set by SQL, so that the window meets the date as stored data and not as something typed.
    db.exec(s("update rub_rubers set dataurodzenia = cast('1945-04-29 00:00:00' as timestamp) where rw_id = :R"), key);
    {
        auto w = editWindow(rw);
        EXPECT_EQ(w->dtpDataUrodzenia->date(), QDate(1945, 4, 29));
        platform::Dataset& person = *db.rub->RubRubers;
        EXPECT_EQ(person.displayText(person.currentRow(), person.fieldIndex(s("DATAURODZENIA"))), s("1945-04-29"));
        // A change elsewhere gives OK something to store, and the birth date must come through
        // that write unharmed.
        db.rub->RubRubers->setValue(s("IMIEOJCA"), s("Jan"));
        w->bbOk->click();
        EXPECT_TRUE(ui.messages().empty()) << ui.messageTexts().join(s("|")).toStdString();
        EXPECT_EQ(storedBirth().toString().left(19), s("1945-04-29 00:00:00"));
        EXPECT_EQ(db.value(s("select imieojca from rub_rubers where rw_id = :R"), key).toString(), s("Jan"));
    }
}
