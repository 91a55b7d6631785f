// The member card's save against a fresh local database: completeness, the uniqueness of the
// national account (by the query and by the index), the one unit of member, addresses, limits and
// insurance flag, and what a failure leaves; the branch change, the transfer and the user-defined
// fields as units of their own.
#include "member/BranchChange.h"
#include "member/MemberCardSave.h"
#include "member/TfmNrChange.h"
#include "member/UserFields.h"
#include "tests/member/MemberCardFixture.h"
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace member;
using namespace membertest;
using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

// Each test puts a card into edit, types into its datasets, saves it and then reads the tables
// back with plain SQL. What is checked is therefore what was stored, not what the datasets claim.
class CardSaveTest : public CardDb {
protected:
    // Begins the edit first and only then reads the names, so the shown names are the ones of the
    // row being edited. A test that sets NAZWISKO afterwards leaves the old surname in
    // shownSurname, and that difference is what makes its save a rename.
    CardInput input(int wrkId = 1)
    {
        beginEdit(wrkId);
        Dataset& w = ds("IBTWorkers");
        CardInput in;
        in.shownFirstNames = w.text(u"IMIONA"_s);
        in.shownSurname = w.text(u"NAZWISKO"_s);
        in.birthDate = QDate(1970, 5, 1);
        in.applicationDate = QDate(2002, 12, 31);
        return in;
    }

    // Builds a new saver for each call, so a second OK in the same test inherits nothing from the
    // first one's object. Only the datasets, the input and the database carry over.
    CardSaveResult save(const CardInput& in)
    {
        MemberCardSave saver(fib, accounts);
        return saver.Save(in);
    }

    // Member 1's card with a new surname, correspondence street, group and workplace name typed.
    CardInput typed()
    {
        // Must come before the values below, because it starts the edit and takes the shown
        // surname while that is still Kowalski.
        CardInput in = input();
        ds("IBTWorkers").setValue(u"NAZWISKO"_s, u"Kowalska"_s);
        ds("IBTKAdr").setValue(u"ULICA"_s, u"Krzywa"_s);
        ds("IBTLocalLimits").setValue(u"GRUPA"_s, u"G2"_s);
        // Member 1 has no workplace row yet, so typing here begins a new row, while the other
        // three values change existing ones.
        ds("IBTPAdr").setValue(u"NAZWA"_s, u"Biuro"_s);
        return in;
    }

    // A trigger that refuses every write of the kind ("INSERT", "UPDATE") to the table (once a test).
    void refuse(const QString& table, const QString& kind)
    {
        // The exception is a database object with a fixed name, so a second call in the same test
        // would try to create it again.
        fib.ibdGalmo.exec(u"CREATE EXCEPTION CARD_TEST_FAILURE 'refused'"_s);
        // Both places of %1 take the table: KADR with UPDATE gives the trigger CARD_TEST_KADR on
        // KADR before UPDATE. A test that lifts the refusal drops the trigger by that name.
        fib.ibdGalmo.exec(u"CREATE TRIGGER CARD_TEST_%1 FOR %1 BEFORE %2 AS BEGIN EXCEPTION CARD_TEST_FAILURE; END"_s.arg(table, kind));
    }

    // Compares the tables with the values every test starts from. It reads the member, an address,
    // the workplace, the limits and the insurance marks separately, so a save that stored only
    // some of them is noticed.
    void expectMemberOneUnchanged()
    {
        EXPECT_EQ(value(u"SELECT NAZWISKO FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"Kowalski"_s);
        EXPECT_EQ(value(u"SELECT KONTO_KR FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"KR1"_s);
        EXPECT_EQ(value(u"SELECT ULICA FROM KADR WHERE WRK_ID = 1"_s).toString(), u"Prosta"_s);
        EXPECT_EQ(value(u"SELECT COUNT(*) FROM PADR WHERE WRK_ID = 1"_s).toInt(), 0);
        // A null group reads as an empty text, and Qt treats a null and an empty QString as equal,
        // so either passes.
        EXPECT_EQ(value(u"SELECT GRUPA FROM LOCALLIMITS WHERE WRK_ID = 1"_s).toString(), QString());
        // Sums over all insurance rows, not only the current period. A save that marked period 12
        // with 2 and 1 would give 3 here instead of 0.
        EXPECT_EQ(value(u"SELECT SUM(CAST(NARV_AKCPT AS INTEGER) + MODIFIED) FROM UBEZP"_s).toInt(), 0);
    }
};

// Each case starts from a card that passes, blanks one field and names the section that must then
// object. For the blank KOD of IBTKAdr, sections 0 and 1 must still pass and section 2 must fail
// with the correspondence message.
TEST_F(CardSaveTest, SectionChecksNameTheFirstMissingPart)
{
    struct Case {
        int wrkId;
        const char* dataset;
        const char* field;
        int section;
        const char* message;
    };
    const Case cases[] = {
        {1, "IBTWorkers", "OBYWATELSTWO", 0, "Nie podano numeru, imienia, nazwiska lub obywatelstwa"},
        {1, "IBTWorkers", "IMIONA", 0, "Nie podano numeru, imienia, nazwiska lub obywatelstwa"},
        {1, "IBTDAdr", "POCZTA", 1, "Nie podano adresu zameldowania!"},
        {1, "IBTKAdr", "KOD", 2, "Nie podano adresu do korespondencji!"},
        {1, "IBTCAdr", "POCZTA", 3, "Nie podano adresu do wysyłki czasopism!"},
        {3, "IBTKAdr", "POCZTA", 2, "Nie podano adresu do korespondencji!"}, // abroad: registered may be empty
    };
    for (const Case& c : cases) {
        input(c.wrkId);
        ds(c.dataset).setValue(QString::fromLatin1(c.field), QString());
        MemberCardSave saver(fib, accounts);
        // The sections before the expected one have to pass, which proves that the blanked field
        // is the first thing missing and not one of several.
        for (int s = 0; s < c.section; ++s)
            EXPECT_TRUE(saver.CheckCardSection(s)) << c.field << " section " << s;
        EXPECT_FALSE(saver.CheckCardSection(c.section)) << c.field;
        EXPECT_EQ(saver.LastCheckMessage, QString::fromUtf8(c.message));
        // Drops the edits so that the next case starts from the stored rows. Without this the
        // blanks of earlier cases would add up and an earlier section would fail instead.
        for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"})
            ds(name).cancel();
    }
}

// A postcode of the mask's hyphen and blank places alone, as older rows may hold it, is no postcode.
TEST_F(CardSaveTest, AnOldHyphenIsNoPostcode)
{
    for (const QString& kod : {u"-"_s, u"__-___"_s}) {
        input();
        ds("IBTKAdr").setValue(u"KOD"_s, kod);
        MemberCardSave saver(fib, accounts);
        EXPECT_FALSE(saver.CheckCardSection(2)) << kod.toStdString();
        // A text without a digit is also not a half typed postcode. The answer is -1, and the
        // missing code is left to the section check.
        EXPECT_EQ(saver.PartlyTypedPostcode(), -1);
        for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"})
            ds(name).cancel();
    }
}

// A text the database refuses as too long is told as such, naming the field and its width, instead
// of the card's text for a failed save; nothing is stored and the card keeps what was typed.
TEST_F(CardSaveTest, ATextTooLongForItsColumnIsToldNamingTheField)
{
    struct Case {
        const char* dataset;
        const char* field;
        int width;
        const char* named;
    };
    const Case cases[] = {
        {"IBTWorkers", "IMIEOJCA", 20, "Pole: Imię ojca (najwyżej 20 znaków)."},
        {"IBTKAdr", "ULICA", 45, "Pole: Ulica (Korespondencja) (najwyżej 45 znaków)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The list of messages is compared as a whole below, so what an earlier case told must be
        // gone.
        ui.clearRecords();
        CardInput in = input();
        // A second change that is valid by itself. It is looked for in the table after the
        // refusal, so a save that kept the good fields and dropped only the long one would be
        // caught.
        ds("IBTWorkers").setValue(u"NRODOWE"_s, u"Rodowe"_s);
        // One character over the width, the shortest text that must be refused: 21 for a column of
        // 20, 46 for one of 45.
        const QString tooLong(c.width + 1, u'x');
        ds(c.dataset).setValue(QString::fromLatin1(c.field), tooLong);
        const CardSaveResult result = save(in);
        EXPECT_EQ(result.outcome, CardSaveResult::Outcome::ValueRefused);
        EXPECT_EQ(ui.messageTexts(), QStringList{result.message});
        EXPECT_TRUE(result.message.startsWith(QString::fromUtf8(platform::dbtext::tooLong))) << result.message.toStdString();
        // The same column name occurs in more than one address, so for ULICA the text must also
        // say which address is meant, here the correspondence one.
        EXPECT_TRUE(result.message.endsWith(QString::fromUtf8(c.named))) << result.message.toStdString();
        expectMemberOneUnchanged();
        // COALESCE turns a missing value into an empty text, so the check holds whether the column
        // was null or empty to begin with.
        EXPECT_EQ(value(u"SELECT COALESCE(NRODOWE, '') FROM WORKERS WHERE WRK_ID = 1"_s).toString(), QString());
        EXPECT_EQ(ds(c.dataset).state(), Dataset::State::Edit);
        // The refused text must still be on the card in full, so that the clerk can shorten it
        // instead of typing it again.
        EXPECT_EQ(ds(c.dataset).text(QString::fromLatin1(c.field)), tooLong);
        for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"})
            ds(name).cancel();
    }
}

TEST_F(CardSaveTest, EmptyCitizenshipIsRefusedAndNothingWritten)
{
    CardInput in = input();
    ds("IBTWorkers").setValue(u"OBYWATELSTWO"_s, QString());
    // A valid change beside the missing citizenship: it must not reach the table, since an
    // incomplete card is refused as a whole.
    ds("IBTWorkers").setValue(u"NAZWISKO"_s, u"Kowalska"_s);
    EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::Incomplete);
    EXPECT_EQ(ui.lastMessage(), u"Niekompletne dane!\nNie podano numeru, imienia, nazwiska lub obywatelstwa"_s);
    EXPECT_EQ(ds("IBTWorkers").state(), Dataset::State::Edit);
    expectMemberOneUnchanged();
}

// Follows one complete save through all its tables. Several typed values are stored in another
// form or another place than they were typed, and the checks below pin down each of these
// conversions.
TEST_F(CardSaveTest, SaveWritesMemberAddressesLimitsAndFlagsInsuranceAfterARename)
{
    CardInput in = input();
    Dataset& w = ds("IBTWorkers");
    w.setValue(u"NAZWISKO"_s, u"Kowalski-Żółć"_s);
    // Blanks inside the account are removed on the way to the table, so KR 1 9 is stored as KR19.
    w.setValue(u"KONTO_KR"_s, u"KR 1 9"_s);
    // The quote in front and the comma at the end are stripped, and Długa is stored.
    ds("IBTKAdr").setValue(u"ULICA"_s, u"'Długa,"_s);
    // The town of the registered address is also copied to MIASTO in the member's own row.
    ds("IBTDAdr").setValue(u"POCZTA"_s, u"Kraków"_s);
    ds("IBTLocalLimits").setValue(u"GRUPA"_s, u"G2"_s);
    // The start of work is not typed into a dataset but handed over in the input, and it ends up
    // as DATA_OD of the workplace row.
    in.workFrom = QDateTime(QDate(2012, 3, 1), QTime(0, 0));

    EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::Saved);
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(value(u"SELECT NAZWISKO FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"Kowalski-Żółć"_s);
    EXPECT_EQ(value(u"SELECT KONTO_KR FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"KR19"_s);
    EXPECT_EQ(value(u"SELECT MIASTO FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"Kraków"_s);
    EXPECT_EQ(value(u"SELECT DATAWNIOSKU FROM WORKERS WHERE WRK_ID = 1"_s).toDate(), QDate(2002, 12, 31));
    EXPECT_EQ(value(u"SELECT DATAURODZENIA FROM WORKERS WHERE WRK_ID = 1"_s).toDate(), QDate(1970, 5, 1));
    EXPECT_EQ(value(u"SELECT ULICA FROM KADR WHERE WRK_ID = 1"_s).toString(), u"Długa"_s);
    // Nothing was typed for the workplace, yet a row is written, with a single blank in each text
    // column. Joining with a null would make the whole result null, so this also shows that none
    // of the three is null.
    EXPECT_EQ(value(u"SELECT NAZWA || '|' || KOD || '|' || ULICA FROM PADR WHERE WRK_ID = 1"_s).toString(), u" | | "_s);
    EXPECT_EQ(value(u"SELECT DATA_OD FROM PADR WHERE WRK_ID = 1"_s).toDate(), QDate(2012, 3, 1));
    EXPECT_EQ(value(u"SELECT GRUPA FROM LOCALLIMITS WHERE WRK_ID = 1"_s).toString(), u"G2"_s);
    // The current period only, its end stored with a time of day and still the same date.
    EXPECT_EQ(value(u"SELECT NARV_AKCPT || MODIFIED FROM UBEZP WHERE ID = 12"_s).toString(), u"21"_s);
    // The two marks are joined as text, not added: 2 and 1 read as 21 for the current period,
    // while the earlier period 11 keeps 0 and 0.
    EXPECT_EQ(value(u"SELECT NARV_AKCPT || MODIFIED FROM UBEZP WHERE ID = 11"_s).toString(), u"00"_s);
    for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr"})
        EXPECT_EQ(ds(name).state(), Dataset::State::Browse) << name;
}

// The first account belongs to another member and must be refused. The second belongs to nobody
// and must be stored, although it contains quotes that would change the meaning of a query it was
// pasted into.
TEST_F(CardSaveTest, AccountsOfOtherMembersAreFoundAsTypedAndTheAccountRegenerated)
{
    // Held by member 2 (found by the query), and a quote that must be taken literally.
    for (const QString& typed : {u"KR2"_s, u"x' or '1'='1"_s}) {
        ui.clearRecords();
        CardInput in = input();
        ds("IBTWorkers").setValue(u"KONTO_KR"_s, typed);
        const CardSaveResult r = save(in);
        if (typed == u"KR2") {
            EXPECT_EQ(r.outcome, CardSaveResult::Outcome::NationalAccountTaken);
            EXPECT_EQ(ui.lastMessage(), u"W czasie wprowadzania danych dodano do bazy osobę o numerze konta krajowego KR2, "
                                        "\nzostanie on ponownie wygenerowany!"_s);
            // The refused account is replaced on the card itself, so the next OK does not run into
            // the same one. Only the difference is checked, not the new number.
            EXPECT_NE(ds("IBTWorkers").text(u"KONTO_KR"_s), u"KR2"_s);
            EXPECT_EQ(ds("IBTWorkers").state(), Dataset::State::Edit);
            expectMemberOneUnchanged();
        } else {
            EXPECT_EQ(r.outcome, CardSaveResult::Outcome::Saved) << ui.lastMessage().toStdString();
            // Pasted into the SQL text, the value would make the condition true for every row and
            // the account would count as taken. Taken as a plain value it is free, and it is
            // stored without its blanks.
            EXPECT_EQ(value(u"SELECT KONTO_KR FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"x'or'1'='1"_s);
        }
        for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"})
            ds(name).cancel();
    }
}

// The trigger runs inside the save's own transaction, when the correspondence address is written.
// By then the query has already found KR9 free, so only the unique index is left to object.
TEST_F(CardSaveTest, AccountSavedMeanwhileByAnotherUserIsCaughtByTheIndex)
{
    // Another user stores the same account while this save writes: the index refuses the member.
    fib.ibdGalmo.exec(u"CREATE TRIGGER CARD_TEST_RACE FOR KADR BEFORE UPDATE AS BEGIN "
                      "UPDATE WORKERS SET KONTO_KR = 'KR9' WHERE WRK_ID = 2; END"_s);
    CardInput in = input();
    ds("IBTWorkers").setValue(u"KONTO_KR"_s, u"KR9"_s);
    ds("IBTWorkers").setValue(u"NAZWISKO"_s, u"Kowalska"_s);
    // The changed street is what causes the update of KADR and so fires the trigger. Without it
    // the race would not take place.
    ds("IBTKAdr").setValue(u"ULICA"_s, u"Krzywa"_s);
    EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::NationalAccountTaken);
    EXPECT_EQ(ui.lastMessage(), u"W czasie wprowadzania danych dodano do bazy osobę o numerze konta krajowego KR9, "
                                "\nzostanie on ponownie wygenerowany!"_s);
    // The trigger's own change belongs to the same transaction and goes with it, so member 2 is
    // back at KR2.
    EXPECT_EQ(value(u"SELECT KONTO_KR FROM WORKERS WHERE WRK_ID = 2"_s).toString(), u"KR2"_s);
    expectMemberOneUnchanged();
    EXPECT_NE(ds("IBTWorkers").text(u"KONTO_KR"_s), u"KR9"_s);
    EXPECT_EQ(ds("IBTKAdr").text(u"ULICA"_s), u"Krzywa"_s); // the input stays
}

// One typed card goes through three OKs: a failing write, a closed guard and at last a normal
// save. Nothing is typed again in between, so the final values prove that both failures kept the
// input.
TEST_F(CardSaveTest, FailureOrClosedGuardWritesNothingAndKeepsTheInputForTheNextOk)
{
    refuse(u"KADR"_s, u"UPDATE"_s);
    const CardInput in = typed();
    EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::Failed);
    EXPECT_EQ(ui.lastMessage(), u"Proszę poczekać, trwa synchronizacja baz!"_s);
    expectMemberOneUnchanged();

    // The trigger has to go first, so that the next refusal can only come from the guard.
    fib.ibdGalmo.exec(u"DROP TRIGGER CARD_TEST_KADR"_s);
    // A SWITCHER of 0 closes the guard. The save then reports WriteRefused with a text of its own,
    // distinct from a failed write.
    fib.ibdGalmo.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 0"_s);
    EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::WriteRefused);
    EXPECT_EQ(ui.lastMessage(), u"Trwa synchronizacja baz lub prace administratorskie!\nProszę spróbować za chwilę."_s);
    expectMemberOneUnchanged();

    fib.ibdGalmo.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 1"_s);
    EXPECT_EQ(ds("IBTWorkers").state(), Dataset::State::Edit);
    // The workplace was begun and never stored, so it must still be an insert. If it had turned
    // into an edit, the next OK would try to update a row that does not exist.
    EXPECT_EQ(ds("IBTPAdr").state(), Dataset::State::Insert);
    EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::Saved);
    EXPECT_EQ(value(u"SELECT NAZWISKO FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"Kowalska"_s);
    EXPECT_EQ(value(u"SELECT ULICA FROM KADR WHERE WRK_ID = 1"_s).toString(), u"Krzywa"_s);
    EXPECT_EQ(value(u"SELECT NAZWA FROM PADR WHERE WRK_ID = 1"_s).toString(), u"Biuro"_s);
    EXPECT_EQ(value(u"SELECT GRUPA FROM LOCALLIMITS WHERE WRK_ID = 1"_s).toString(), u"G2"_s);
    EXPECT_EQ(value(u"SELECT NARV_AKCPT FROM UBEZP WHERE ID = 12"_s).toString(), u"2"_s);
}

// The workplace is the one part of the card that may fail alone: the rest is stored, the cause is
// told, the clerk's workplace stays on the card, and the next OK writes the workplace only.
TEST_F(CardSaveTest, AFailingWorkplaceIsToldAndTheNextOkWritesOnlyTheWorkplace)
{
    // The exception carries a text of its own, because the third case expects to find exactly this
    // text in the message.
    fib.ibdGalmo.exec(u"CREATE EXCEPTION CARD_TEST_FAILURE 'odmowa zakladu'"_s);
    fib.ibdGalmo.exec(u"CREATE TRIGGER CARD_TEST_PADR FOR PADR BEFORE INSERT OR UPDATE AS BEGIN "
                      "IF (NEW.NAZWA = 'Zakazana') THEN EXCEPTION CARD_TEST_FAILURE; END"_s);
    struct Case {
        const char* field;
        QString refused, accepted;
        QString cause; // what the message says after its first line
    };
    // Three different causes for the same outcome: a text too long for its column, a character
    // that the message must quote, and a refusal by the trigger. Each case also gives the value
    // that the second OK must accept in the same field.
    const Case cases[] = {
        {"STANOWISKO", QString(101, u'x'), u"Kierownik"_s, QString::fromUtf8(platform::dbtext::tooLong)},
        {"NAZWA", u"Biuro 漢"_s, u"Biuro"_s, u"„漢”"_s},
        {"NAZWA", u"Zakazana"_s, u"Biuro T"_s, u"odmowa zakladu"_s},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ui.clearRecords();
        ++round;
        // The first round begins the workplace row, the later ones edit it, read as it now stands.
        if (round > 1)
            ds("IBTWorkers").refresh();
        // Only the first round types the full card. By the later rounds the surname, street and
        // group are already stored, so the plain card with a new remark is enough.
        CardInput in = round == 1 ? typed() : input();
        const QString remark = u"Uwaga %1"_s.arg(round);
        ds("IBTWorkers").setValue(u"UWAGI"_s, remark);
        ds("IBTPAdr").setValue(QString::fromLatin1(c.field), c.refused);
        // Takes the workplace rows as they are before the OK. COALESCE is needed because joining
        // with a null STANOWISKO gives null, and LIST leaves nulls out. In the first round there
        // is no row, and the result reads as an empty text.
        const QString storedBefore = value(u"SELECT LIST(NAZWA || '|' || COALESCE(STANOWISKO, '')) FROM PADR"_s).toString();

        const CardSaveResult failed = save(in);
        EXPECT_EQ(failed.outcome, CardSaveResult::Outcome::WorkplaceFailed);
        EXPECT_EQ(ui.messageTexts(), QStringList{failed.message});
        EXPECT_TRUE(failed.message.startsWith(QString::fromUtf8(WorkplaceNotSavedText))) << failed.message.toStdString();
        EXPECT_TRUE(failed.message.contains(c.cause)) << failed.message.toStdString();
        // The rest is stored, the workplace is not, and the card holds the clerk's workplace.
        EXPECT_EQ(value(u"SELECT NAZWISKO || '|' || UWAGI || '|' || (SELECT ULICA FROM KADR WHERE WRK_ID = 1) || '|' || "
                        "(SELECT GRUPA FROM LOCALLIMITS WHERE WRK_ID = 1) FROM WORKERS WHERE WRK_ID = 1"_s).toString(),
                  u"Kowalska|"_s + remark + u"|Krzywa|G2"_s);
        EXPECT_EQ(value(u"SELECT LIST(NAZWA || '|' || COALESCE(STANOWISKO, '')) FROM PADR"_s).toString(), storedBefore);
        // In the first round the row was begun and refused, so it stays an insert. Later the row
        // exists and stays in edit.
        EXPECT_EQ(ds("IBTPAdr").state(), round == 1 ? Dataset::State::Insert : Dataset::State::Edit);
        EXPECT_EQ(ds("IBTPAdr").text(QString::fromLatin1(c.field)), c.refused);
        // In the first round the refused field is STANOWISKO, so the name typed beside it must
        // have survived too.
        if (round == 1) {
            EXPECT_EQ(ds("IBTPAdr").text(u"NAZWA"_s), u"Biuro"_s);
        }
        // These rows are already stored, yet their datasets stay in edit: the card remains open as
        // a whole until the workplace is settled.
        for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTLocalLimits"})
            EXPECT_EQ(ds(name).state(), Dataset::State::Edit) << name;

        // Another desk writes a remark meanwhile; the clerk corrects the workplace and presses OK:
        // the workplace alone is written.
        fib.ibdGalmo.exec(u"UPDATE WORKERS SET UWAGI = 'Inna uwaga' WHERE WRK_ID = 1"_s);
        ds("IBTPAdr").setValue(QString::fromLatin1(c.field), c.accepted);
        // The input still holds the surname shown before the first OK, in round 1 Kowalski, while
        // Kowalska is stored by now. The second OK gets the dataset's old value instead.
        in.shownSurname = ds("IBTWorkers").oldValue(u"NAZWISKO"_s).toString();
        ui.clearRecords();
        EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::Saved) << ui.lastMessage().toStdString();
        EXPECT_EQ(ui.messageTexts(), QStringList());
        // A second write of the member would have put this round's remark back over the other
        // desk's, so its text is the proof that the member was left alone.
        EXPECT_EQ(value(u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"Inna uwaga"_s);
        EXPECT_EQ(value(u"SELECT %1 FROM PADR WHERE WRK_ID = 1"_s.arg(QString::fromLatin1(c.field))).toString(), c.accepted);
        for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"})
            EXPECT_EQ(ds(name).state(), Dataset::State::Browse) << name;
    }
    // Three rounds must leave one row, with the position from the first round and the name from
    // the last. With a single row MAX merely returns its value.
    EXPECT_EQ(value(u"SELECT COUNT(*) || '|' || MAX(NAZWA) || '|' || MAX(STANOWISKO) FROM PADR"_s).toString(),
              u"1|Biuro T|Kierownik"_s);
}

// A member another desk deleted while his card was open: the card says so and writes nothing.
TEST_F(CardSaveTest, AMemberGoneFromTheListIsToldAndNothingWritten)
{
    CardInput in = input();
    ds("IBTWorkers").setValue(u"UWAGI"_s, u"Nowa uwaga"_s);
    ds("IBTKAdr").setValue(u"ULICA"_s, u"Krzywa"_s);
    // The member's own row is deleted last, after the rows that carry his number.
    for (const char* table : {"DADR", "KADR", "CADR", "UBEZP", "LOCALLIMITS", "WORKERS"})
        fib.ibdGalmo.exec(u"DELETE FROM %1 WHERE WRK_ID = 1"_s.arg(QString::fromLatin1(table)));
    EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::MemberGone);
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(MemberGoneText));
    // Looks for the number and for the typed remark, so a member inserted again under another
    // number would be found as well.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM WORKERS WHERE WRK_ID = 1 OR UWAGI = 'Nowa uwaga'"_s).toInt(), 0);
    // The one remaining address belongs to another member. A second row would mean that the save
    // had stored an address for someone who no longer exists.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM KADR"_s).toInt(), 1);
    // Unlike after other failures, the card does not stay in edit: there is no row left to which a
    // further OK could write.
    for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"})
        EXPECT_FALSE(ds(name).state() == Dataset::State::Edit || ds(name).state() == Dataset::State::Insert) << name;
}

// Resuming is asked for by a flag in the input and not by a field typed on the card. The save
// turns it into STAN 1.
TEST_F(CardSaveTest, CrossBorderMemberAbroadResumesMembership)
{
    CardInput in = input(3);
    in.resume = true;
    EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::Saved) << ui.lastMessage().toStdString();
    EXPECT_EQ(value(u"SELECT STAN FROM WORKERS WHERE WRK_ID = 3"_s).toInt(), 1);
}

// Another desk, in a process of its own, holds the member's row and then sleeps: the card waits no
// longer than the bound, once, whatever rows of the member it begins (each is checked against his
// row), says so, writes nothing and keeps what the clerk typed; once that desk is gone, the next OK
// stores the card.
class CardOnServerTest : public CardSaveTest {
protected:
    // Set in the constructor, since the test framework runs it before SetUp, and the choice must
    // be made by the time the database is prepared.
    CardOnServerTest() { onServer = true; }
};

// Each case names what the clerk types, what must hold while the row is locked and what must hold
// after the second OK. The first case changes the member's row itself, the second only begins rows
// that refer to it.
TEST_F(CardOnServerTest, ARowASleepingDeskHoldsIsToldOnceWithinTheBoundAndSavedOnceItIsGone)
{
    const int seconds = 4;
    const testsupport::ScopedLockTimeout bound(seconds);
    struct Case {
        const char* name;
        int wrkId;
        std::function<CardInput()> clerk;
        std::function<void()> unchanged, saved;
    };
    const Case cases[] = {
        {"a new surname and a workplace begun", 1, [this] { return typed(); },
         [this] {
             expectMemberOneUnchanged();
             EXPECT_EQ(ds("IBTWorkers").text(u"NAZWISKO"_s), u"Kowalska"_s);
         },
         [this] {
             // The remark is still abc: the sleeping desk's change was never committed and
             // disappeared with the desk.
             EXPECT_EQ(value(u"SELECT NAZWISKO || '|' || UWAGI FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"Kowalska|abc"_s);
             EXPECT_EQ(value(u"SELECT ULICA FROM KADR WHERE WRK_ID = 1"_s).toString(), u"Krzywa"_s);
         }},
        {"four addresses begun, the member as he was", 2,
         [this] {
             // The member's own fields stay as they were, so the wait can only come from the new
             // address rows.
             CardInput in = input(2);
             for (const char* name : Details) {
                 ds(name).setValue(u"KOD"_s, u"00-950"_s);
                 ds(name).setValue(u"POCZTA"_s, u"Warszawa"_s);
             }
             return in;
         },
         [this] {
             // Adds up the counts of four tables, so 0 means that not one of the addresses was
             // stored. RDB$DATABASE is Firebird's system table with a single row, which makes the
             // query return one result.
             EXPECT_EQ(value(u"SELECT (SELECT COUNT(*) FROM DADR WHERE WRK_ID = 2) + (SELECT COUNT(*) FROM KADR WHERE WRK_ID = 2) "
                             "+ (SELECT COUNT(*) FROM CADR WHERE WRK_ID = 2) + (SELECT COUNT(*) FROM PADR WHERE WRK_ID = 2) "
                             "FROM RDB$DATABASE"_s)
                           .toInt(),
                       0);
             EXPECT_EQ(ds("IBTKAdr").state(), Dataset::State::Insert);
             EXPECT_EQ(ds("IBTKAdr").text(u"POCZTA"_s), u"Warszawa"_s);
         },
         [this] {
             // The joins give a row only if all four tables have one for member 2, so a count of 1
             // means one address of each kind.
             EXPECT_EQ(value(u"SELECT COUNT(*) FROM DADR d JOIN KADR k ON k.WRK_ID = d.WRK_ID JOIN CADR c ON c.WRK_ID = "
                             "d.WRK_ID JOIN PADR p ON p.WRK_ID = d.WRK_ID WHERE d.WRK_ID = 2 AND k.POCZTA = 'Warszawa'"_s)
                           .toInt(),
                       1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearRecords();
        // The desk must hold the row before the card is saved. It is kept by pointer so that it
        // can be ended in the middle of the case.
        auto desk = std::make_unique<testsupport::SleepingDesk>(
            testsupport::SleepingDesk::Backend::Firebird, fib.ibdGalmo.params().databaseName,
            QStringList{u"UPDATE WORKERS SET UWAGI = 'tam' WHERE WRK_ID = %1"_s.arg(c.wrkId)});
        const CardInput in = c.clerk();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::Busy);
        // Told within the bound, with room for a busy machine; a second wait of the whole bound
        // would take twice as long.
        EXPECT_LT(clock.elapsed(), seconds * 1000 + seconds * 500);
        // The whole list is compared, so a second message, for instance one for each address that
        // had to wait, would fail the test.
        EXPECT_EQ(ui.messageTexts(), QStringList{QString::fromUtf8(CardSaveFailedText) + u'\n'
                                                 + QString::fromUtf8(platform::dbtext::lockTimeout)});
        EXPECT_EQ(ds("IBTWorkers").state(), Dataset::State::Edit);
        c.unchanged();

        desk.reset();
        ui.clearRecords();
        // The same input is saved again without new typing, which shows that the datasets still
        // held everything.
        EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::Saved) << ui.lastMessage().toStdString();
        c.saved();
    }
}

// Another desk changes member 1's row and commits while the card waits for it: the server's update
// conflict is told with the card's conflict text (not as a synchronisation), nothing of the card is
// written, and the other desk's change stands.
TEST_F(CardOnServerTest, AChangeCommittedWhileTheCardWaitsIsToldAsAConflict)
{
    // The bound is far above the 1.5 seconds for which the row is held. The wait thus ends with
    // the other desk's commit and not with a timeout, which would be told as busy.
    const testsupport::ScopedLockTimeout bound(20);
    const QString database = fib.ibdGalmo.params().databaseName;
    // Tells the main thread that the row is locked. It is atomic because one thread writes it
    // while the other polls it.
    std::atomic<bool> held{false};
    std::thread other([&] {
        {
            // The connection is opened, used and closed within this thread, since Qt allows a
            // connection to be used only by the thread that created it.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QIBASE"_s, u"quick_desk"_s);
            db.setDatabaseName(database);
            db.setUserName(u"SYSDBA"_s);
            db.setPassword(testsupport::firebirdServer().sysdbaPassword);
            if (db.open() && db.transaction()) {
                QSqlQuery(db).exec(u"UPDATE WORKERS SET UWAGI = 'tam' WHERE WRK_ID = 1"_s);
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                db.commit();
            }
            // Set once more for the case that the database could not be opened. The loop below
            // would otherwise wait forever instead of letting the test fail.
            held = true;
            db.close();
        }
        // Comes after the inner block, which has destroyed the handle by then. Qt wants no handle
        // left on a connection that is removed.
        QSqlDatabase::removeDatabase(u"quick_desk"_s);
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const CardInput in = typed();
    EXPECT_EQ(save(in).outcome, CardSaveResult::Outcome::Conflict);
    // The thread must have ended before the results are read, and a thread still running when its
    // object is destroyed would end the whole program.
    other.join();
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(platform::dbtext::conflict));
    EXPECT_EQ(value(u"SELECT NAZWISKO || '|' || UWAGI FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"Kowalski|tam"_s);
    EXPECT_EQ(value(u"SELECT ULICA FROM KADR WHERE WRK_ID = 1"_s).toString(), u"Prosta"_s);
}

// The transfer to another chamber while a sleeping desk holds the member: told once within the
// bound, the wait's text after the window's own, no row and no note stored; once that desk is gone
// the transfer goes through.
TEST_F(CardOnServerTest, ATransferWhileAnotherDeskHoldsTheMemberIsToldOnceWithinTheBound)
{
    const int seconds = 4;
    const testsupport::ScopedLockTimeout bound(seconds);
    auto desk = std::make_unique<testsupport::SleepingDesk>(testsupport::SleepingDesk::Backend::Firebird,
                                                            fib.ibdGalmo.params().databaseName,
                                                            QStringList{u"UPDATE WORKERS SET UWAGI = 'tam' WHERE WRK_ID = 1"_s});
    // The transfer is not told a member's number: it takes the row on which IBTWorkers stands.
    ASSERT_TRUE(ds("IBTWorkers").locate(u"WRK_ID"_s, {1}));
    // Opens a new window for each attempt, so the second one starts afresh. FormShow is called by
    // hand because the window is never shown, and it comes before the search for FYH, since
    // findText gives -1 for an entry that is not in the list.
    const auto transfer = [this] {
        TfmZmianaIzby window(fib, QDate(2012, 5, 10));
        window.FormShow();
        window.DstIzba->setCurrentIndex(window.DstIzba->findText(u"FYH"_s));
        window.bbOk->click();
    };
    QElapsedTimer clock;
    clock.start();
    transfer();
    EXPECT_LT(clock.elapsed(), seconds * 1000 + seconds * 500);
    EXPECT_EQ(ui.messageTexts(), QStringList{QString::fromUtf8(TransferFailedText) + u'\n'
                                             + QString::fromUtf8(platform::dbtext::lockTimeout)});
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PRZENOSINY"_s).toInt(), 0);
    EXPECT_EQ(value(u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"abc"_s);

    desk.reset();
    ui.clearRecords();
    transfer();
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    // The window shows the chamber as FYH, but the row stores its code c. The remark below gets
    // the shown name.
    EXPECT_EQ(value(u"SELECT DST_IZBY FROM PRZENOSINY WHERE WRK_ID = 1"_s).toString(), u"c"_s);
    EXPECT_EQ(value(u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"abc 2012-05-10: FYH"_s);
}

// ---- branch change

TEST(BranchSplit, TakesTheBranchAfterTheChamberCode)
{
    // The slash after the chamber code belongs to the prefix, and the rest begins with its own
    // slash. Joined without separators, the three parts therefore give the old number again, and
    // only the branch has to be exchanged.
    const BranchSplit three = SplitForBranchChange(u"QEV/BD/0007/12"_s, u"QEV"_s);
    EXPECT_EQ(three.prefix + u'|' + three.branch + u'|' + three.rest, u"QEV/|BD|/0007/12"_s);
    // The chamber code may have three or four letters, so the cut follows the length of the given
    // code and not a fixed position.
    const BranchSplit four = SplitForBranchChange(u"QEVX/XX/0007/12"_s, u"QEVX"_s);
    EXPECT_EQ(four.prefix + u'|' + four.branch + u'|' + four.rest, u"QEVX/|XX|/0007/12"_s);
}

class BranchTest : public CardDb {
protected:
    // The transfer works on the current member, so the cursor is put on member 1 before each test,
    // and the insurance rows are opened together with the datasets they depend on.
    void SetUp() override
    {
        CardDb::SetUp();
        ASSERT_TRUE(ds("IBTWorkers").locate(u"WRK_ID"_s, {1}));
        fibtest::openWithMasters(ds("IBTUbezp"));
    }
    // Asks the table and not the dataset, so it shows what was really stored.
    QString number(int wrkId) { return value(u"SELECT NR_IDENT FROM WORKERS WHERE WRK_ID = %1"_s.arg(wrkId)).toString(); }
};

TEST_F(BranchTest, ChangeRenamesRecordsHistoryAndMarksInsuranceInOneTransaction)
{
    EXPECT_EQ(ChangeBranch(fib, u"QEV/BD/0007/12"_s, u"QEV/BO/0007/12"_s).outcome, ChangeResult::Outcome::Done);
    EXPECT_EQ(number(1), u"QEV/BO/0007/12"_s);
    EXPECT_EQ(value(u"SELECT DST_NR_IDENT FROM ZMIANANRU WHERE NR_IDENT = 'QEV/BD/0007/12'"_s).toString(), u"QEV/BO/0007/12"_s);
    EXPECT_EQ(value(u"SELECT NARV_AKCPT || MODIFIED FROM UBEZP WHERE ID = 12"_s).toString(), u"21"_s);
}

// Three attempts fail in three ways, and the tables are compared only after the last. A trace left
// by any of them would still be there.
TEST_F(BranchTest, RefusalsAndFailuresChangeNothing)
{
    // A number another member holds: the procedure refuses.
    EXPECT_EQ(ChangeBranch(fib, u"QEV/BD/0007/12"_s, u"QEV/BO/0008/12"_s).outcome, ChangeResult::Outcome::Failed);
    // The insurance mark fails after the rename: the rename goes too.
    fib.ibdGalmo.exec(u"CREATE EXCEPTION CARD_TEST_FAILURE 'refused'"_s);
    // Refuses the insurance mark only, so the rename itself succeeds first and then has to be
    // taken back.
    fib.ibdGalmo.exec(u"CREATE TRIGGER CARD_TEST_UBEZP FOR UBEZP BEFORE UPDATE AS BEGIN EXCEPTION CARD_TEST_FAILURE; END"_s);
    EXPECT_EQ(ChangeBranch(fib, u"QEV/BD/0007/12"_s, u"QEV/BO/0007/12"_s).outcome, ChangeResult::Outcome::Failed);
    // With the trigger gone, the closed guard is the only reason left for the third attempt to be
    // refused.
    fib.ibdGalmo.exec(u"DROP TRIGGER CARD_TEST_UBEZP"_s);
    fib.ibdGalmo.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 0"_s);
    const ChangeResult refused = ChangeBranch(fib, u"QEV/BD/0007/12"_s, u"QEV/BO/0007/12"_s);
    EXPECT_EQ(refused.outcome, ChangeResult::Outcome::WriteRefused);
    EXPECT_EQ(refused.message, u"Trwa synchronizacja baz lub prace administratorskie!\nProszę spróbować za chwilę."_s);
    EXPECT_EQ(number(1), u"QEV/BD/0007/12"_s);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZMIANANRU"_s).toInt(), 0);
    EXPECT_EQ(value(u"SELECT NARV_AKCPT || MODIFIED FROM UBEZP WHERE ID = 12"_s).toString(), u"00"_s);
}

// ---- transfer

TEST(TransferNote, IsAppendedAfterABlankOnlyToRemarks)
{
    EXPECT_EQ(RemarksWithTransfer(u"abc"_s, QDate(2012, 5, 10), u"FYH"_s), u"abc 2012-05-10: FYH"_s);
    // Remarks made of blanks alone stay as they are and get no further blank: two blanks, then the
    // date. Only real text is separated by an added one.
    EXPECT_EQ(RemarksWithTransfer(u"  "_s, QDate(2012, 5, 10), u"FYH"_s), u"  2012-05-10: FYH"_s);
    EXPECT_EQ(RemarksWithTransfer(QString(), QDate(2012, 5, 10), u"FYH"_s), u"2012-05-10: FYH"_s);
}

TEST_F(BranchTest, TransferStoresRowAndNoteTogetherOnce)
{
    // The code b goes into the transfer row, the name FYH into the remark.
    EXPECT_EQ(TransferMember(fib, u"b"_s, u"FYH"_s, QDate(2012, 5, 10)).outcome, TransferResult::Outcome::Done);
    EXPECT_EQ(value(u"SELECT DST_IZBY FROM PRZENOSINY WHERE WRK_ID = 1"_s).toString(), u"b"_s);
    EXPECT_EQ(value(u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = 1"_s).toString(), u"abc 2012-05-10: FYH"_s);
    // Another chamber and another date make no difference: a member who already has a transfer is
    // turned away, and the count stays at one.
    EXPECT_EQ(TransferMember(fib, u"c"_s, u"GHJ"_s, QDate(2012, 5, 11)).outcome, TransferResult::Outcome::AlreadyTransferred);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PRZENOSINY"_s).toInt(), 1);
}

TEST_F(BranchTest, TransferThatCannotStoreTheNoteStoresNoRow)
{
    // The note adds a blank and the 15 characters of 2012-05-10: FYH, so 1495 would grow to 1511.
    // That is more than can be stored, and the transfer row must not remain without its note.
    fib.ibdGalmo.exec(u"UPDATE WORKERS SET UWAGI = '%1' WHERE WRK_ID = 1"_s.arg(QString(1495, u'x')));
    // The remark was changed behind the dataset's back, so it is read again. The cursor is then
    // placed anew, because the transfer uses the current row.
    ds("IBTWorkers").refresh();
    ASSERT_TRUE(ds("IBTWorkers").locate(u"WRK_ID"_s, {1}));
    EXPECT_EQ(TransferMember(fib, u"b"_s, u"FYH"_s, QDate(2012, 5, 10)).outcome, TransferResult::Outcome::Failed);
    fib.ibdGalmo.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 0"_s);
    // A closed guard counts as a plain failure here, whereas the branch change has an outcome of
    // its own for it.
    EXPECT_EQ(TransferMember(fib, u"b"_s, u"FYH"_s, QDate(2012, 5, 10)).outcome, TransferResult::Outcome::Failed);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PRZENOSINY"_s).toInt(), 0);
    EXPECT_EQ(value(u"SELECT CHAR_LENGTH(UWAGI) FROM WORKERS WHERE WRK_ID = 1"_s).toInt(), 1495);
    // The index keeps a member to one transfer whatever writes the row.
    fib.ibdGalmo.exec(u"INSERT INTO PRZENOSINY (ID, WRK_ID, DST_IZBY) VALUES (1, 2, 'b')"_s);
    // The two rows differ in ID and in chamber and share only the member, so it can only be the
    // member's number that the index refuses.
    EXPECT_ANY_THROW(fib.ibdGalmo.exec(u"INSERT INTO PRZENOSINY (ID, WRK_ID, DST_IZBY) VALUES (2, 2, 'c')"_s));
}

// ---- user-defined fields

class FieldsTest : public CardDb {};

// The cases build on each other in one database: the fourth is refused because the third stored
// the same name once its outer blanks were trimmed. The last name is full of quotes and must be
// kept to the letter.
TEST_F(FieldsTest, DefinitionsAreCheckedTrimmedAndBound)
{
    struct Case {
        QString name;
        int type;
        bool stored;
        const char* message;
    };
    const Case cases[] = {
        {u"   "_s, 0, false, "Nie podano nazwy!"},
        {u"Numer"_s, -1, false, "Nie wybrano typu!"},
        {u"  Nr d'x "_s, 0, true, ""},
        {u"Nr d'x"_s, 1, false, "Pole 'Nr d'x' już istnieje!"},
        {u"x' or '1'='1"_s, 2, true, ""},
    };
    for (const Case& c : cases) {
        ui.clearRecords();
        // A first number of 0 adds a definition, 1 changes the current one. A type of -1 means
        // that none was chosen.
        EXPECT_EQ(StoreFieldDefinition(fib, 0, c.name, c.type, 3), c.stored) << c.name.toStdString();
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message));
    }
    // The type is stored one higher than it is passed: 0 becomes 1 and 2 becomes 3. The inner
    // query sorts first, so that the list comes out in the order of the ids.
    EXPECT_EQ(value(u"SELECT LIST(NAME || '/' || F_TYPE, '|') FROM (SELECT NAME, F_TYPE FROM DEFFIELDS ORDER BY ID)"_s).toString(),
              u"Nr d'x/1|x' or '1'='1/3"_s);
    // Renaming the current field to another's name is allowed and keeps the type.
    Dataset& defs = fib[u"DEFFIELDS"_s];
    // The change applies to the current row, so the cursor must stand on the second field first.
    ASSERT_TRUE(defs.locate(u"NAME"_s, {u"x' or '1'='1"_s}));
    EXPECT_TRUE(StoreFieldDefinition(fib, 1, u"Nr d'x"_s, 0, 1));
    // The call above passed type 0, which would be stored as 1. The 3 shows that a change leaves
    // the type alone, as values may already be stored under it.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM DEFFIELDS WHERE NAME = 'Nr d''x' AND F_TYPE = 3"_s).toInt(), 1);
    EXPECT_EQ(defs.text(u"NAME"_s), u"Nr d'x"_s); // read again in position order: the moved field first
}

TEST_F(FieldsTest, ValuesOfEveryTypeRoundTripExactlyAndClearingDeletes)
{
    // Positions run against the types: type 0 gets position 5 and type 4 gets position 1. The
    // fields must therefore come back in reverse order of creation, with the yes or no field in
    // front.
    for (int type = 0; type < 5; ++type)
        ASSERT_TRUE(StoreFieldDefinition(fib, 0, u"Pole %1"_s.arg(type + 1), type, 5 - type));
    const std::vector<UserField> fields = ReadUserFields(fib);
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields.front().type, YesNoField); // position order
    // Values belong to fields by index, so both vectors must have the same length and order.
    std::vector<UserFieldValue> values(5);
    for (size_t i = 0; i < fields.size(); ++i) {
        values[i].active = true;
        switch (fields[i].type) {
        // The outer blanks are trimmed on saving, so the text comes back as Żółć.
        case TextField: values[i].value = u"  Żółć "_s; break;
        case IntegerField: values[i].value = -42; break;
        // The amount is carried as Money and compared as text with two places, so no rounding
        // through a floating point number can hide.
        case DecimalField: values[i].value = QVariant::fromValue(*platform::Money::parse(u"1234567.89")); break;
        case DateField: values[i].value = QDate(2024, 2, 29); break;
        case YesNoField: values[i].value = true; break;
        }
    }
    // The empty vector stands for what was stored before: nothing, so each value is new.
    EXPECT_EQ(SaveUserFieldValues(fib, 1, fields, std::vector<UserFieldValue>(5), values).outcome,
              FieldValuesResult::Outcome::Saved);
    // Read values are keyed by the field's id and not by position, so they have to be matched to
    // the fields again.
    std::map<int, UserFieldValue> read = ReadUserFieldValues(fib, 1);
    ASSERT_EQ(read.size(), 5u);
    for (const UserField& f : fields) {
        const QVariant v = read[f.id].value;
        switch (f.type) {
        case TextField: EXPECT_EQ(v.toString(), u"Żółć"_s); break;
        case IntegerField: EXPECT_EQ(v.toInt(), -42); break;
        case DecimalField: EXPECT_EQ(v.value<platform::Money>().toPlainString(2), u"1234567.89"_s); break;
        case DateField: EXPECT_EQ(v.toDate(), QDate(2024, 2, 29)); break;
        case YesNoField: EXPECT_TRUE(v.toBool()); break;
        }
    }
    // "Nie", then cleared boxes: the rows go.
    std::vector<UserFieldValue> before;
    for (size_t i = 0; i < fields.size(); ++i) {
        before.push_back(read[fields[i].id]);
        // Hands back the id of the stored row, so that the save can change or delete that row
        // instead of adding another.
        values[i].rowId = read[fields[i].id].rowId;
        // An inactive value means that the field has no answer and its row is deleted. No is an
        // answer, so the yes or no field stays active with false.
        values[i].active = fields[i].type == YesNoField;
        if (fields[i].type == YesNoField)
            values[i].value = false;
    }
    EXPECT_EQ(SaveUserFieldValues(fib, 1, fields, before, values).outcome, FieldValuesResult::Outcome::Saved);
    // LIST leaves out nulls, so the single 0 is the one stored answer of no.
    EXPECT_EQ(value(u"SELECT LIST(VAL_BOOL) FROM DEFFIELDS_VALUES"_s).toString(), u"0"_s);
}

TEST_F(FieldsTest, AFailingValueOrClosedGuardStoresNone)
{
    ASSERT_TRUE(StoreFieldDefinition(fib, 0, u"A"_s, 0, 1));
    ASSERT_TRUE(StoreFieldDefinition(fib, 0, u"B"_s, 1, 2));
    const std::vector<UserField> fields = ReadUserFields(fib);
    // The 0 is the row id of a value not stored yet. The text comes first and the number second,
    // matching the positions of the two fields.
    std::vector<UserFieldValue> values{{0, true, u"tekst"_s}, {0, true, 7}};
    fib.ibdGalmo.exec(u"CREATE EXCEPTION CARD_TEST_FAILURE 'refused'"_s);
    // Fires only for a row with a whole number, so the text before it is accepted at first and has
    // to be taken back when the number fails.
    fib.ibdGalmo.exec(u"CREATE TRIGGER CARD_TEST_VALUES FOR DEFFIELDS_VALUES BEFORE INSERT AS BEGIN "
                      "IF (NEW.VAL_INT IS NOT NULL) THEN EXCEPTION CARD_TEST_FAILURE; END"_s);
    const std::vector<UserFieldValue> none(2);
    EXPECT_EQ(SaveUserFieldValues(fib, 1, fields, none, values).outcome, FieldValuesResult::Outcome::Failed);
    fib.ibdGalmo.exec(u"DROP TRIGGER CARD_TEST_VALUES"_s);
    fib.ibdGalmo.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 0"_s);
    EXPECT_EQ(SaveUserFieldValues(fib, 1, fields, none, values).outcome, FieldValuesResult::Outcome::WriteRefused);
    // Checked after both attempts: neither the text accepted before the failure nor anything from
    // the refused save may be left.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM DEFFIELDS_VALUES"_s).toInt(), 0);
}

} // namespace
