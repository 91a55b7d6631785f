// The new-member dialog offscreen against a fresh local database and the HTTP fake of the central
// register: the whole addition, the central check's stops, the write guard, a failing address,
// two users taking the same number, and the dialog's field handlers.
#include "app/CheckDigits.h"
#include "app/Session.h"
#include "data/TdmFib.h"
#include "member/CentralCheck.h"
#include "member/MemberNumbers.h"
#include "member/NewMemberInsert.h"
#include "member/TfmPeselWrk.h"
#include "member/TfmWorkersAdd.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/HttpClient.h"
#include "platform/ScriptedUiService.h"
#include "tests/data/FibTestSupport.h"
#include "tests/register/QtPrinters.h"
#include "tests/support/HttpFake.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TimeZone.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QSqlDatabase>

#include <map>

#include <gtest/gtest.h>

using namespace member;
using namespace Qt::StringLiterals;

namespace {

// The server is a function-local static, so it starts on first use and one instance serves the
// whole test process. Its log of requests therefore carries over from test to test, and a check
// that something is absent from the log also covers the tests that ran before.
testsupport::HttpFake& fake()
{
    static testsupport::HttpFake server;
    return server;
}

// Gives host and port without a scheme, the form CbdServerHost takes. The path becomes part of
// that host setting, which is how the failure cases steer the dialog's requests to /status/500 or
// /slow without changing the dialog.
QString fakeHost(const QString& path = {})
{
    return u"127.0.0.1:%1"_s.arg(fake().port()) + path;
}

// The raw queries the fake's /talv.php received so far.
QString talvLog()
{
    // The log is fetched over HTTP like any other page. Latin-1 maps each byte to one character,
    // so percent-encoded names can be compared exactly as they were sent.
    const platform::HttpResponse r = platform::HttpClient().get(fake().url(u"/talv.log"_s));
    return QString::fromLatin1(r.body);
}

// Member order matters here, because C++ destroys members in reverse. uiGuard goes before the ui
// it refers to, and peselWrk goes before the fib whose dataset it was built on. The dialogs hold
// pointers to fib, session and peselWrk, so they are locals of the tests and die before the
// fixture does.
class MemberAddTest : public ::testing::Test {
protected:
    // Runs before each test and gives it a new database, which is why a test can expect the first
    // free number to be 0001 and compare table counts with absolute values. The connection must
    // exist before any dataset is opened.
    void SetUp() override
    {
        database = testsupport::freshLocalDatabase(u"add"_s);
        fib.Connect(database, fibtest::localParams());
        session.settings.AppType = u"BO"_s;
        session.settings.CbdServerHost = fakeHost();
        session.settings.DefGrupa = u"GR1"_s;
        // The fixed work date supplies the "12" in the expected numbers, such as QEV/BO/0001/12
        // and the short number 120001, so results do not depend on the day the tests run.
        session.WorkDate = QDate(2012, 6, 15);
        session.system.SHORTNRPREFIX = u"QEV"_s;
        session.system.BANK_ACC = u"102010260000420270"_s;
        session.system.BANK_OK = u"12102010260000420270001234"_s;
        session.system.VIRTUAL_ACC = 1;
        session.system.RELV_ID_ = u"a"_s;
        // The member list is open before any dialog exists, as several tests read the newly added
        // member from its current row or check its state after a failed write.
        fib[u"IBTWorkers"_s].open();
        // The candidate window works on the same IBTPeselWrk dataset that the local duplicate
        // search fills, so tests can inspect either the grid or the dataset.
        peselWrk = std::make_unique<TfmPeselWrk>(fib[u"IBTPeselWrk"_s]);
    }

    // Builds the dialog the way its caller would, but calls FormShow by hand because the window is
    // not shown. TransgrMode is set between construction and FormShow, so the mode is already in
    // place when the form fills its boxes: with 1 the branch reads "TR" as soon as this returns.
    std::unique_ptr<TfmWorkersAdd> openDialog(int transgrMode = 0)
    {
        MemberAddContext context;
        context.fib = &fib;
        context.session = &session;
        context.streetPrefixes = {u"ul."_s, u"al."_s, u"pl."_s};
        context.peselWrk = peselWrk.get();
        // Short limits keep the unanswered /slow request from holding up the run: it is given up
        // after at most 1.5 seconds in total.
        context.http.connectTimeoutMs = 1000;
        context.http.totalTimeoutMs = 1500;
        // Captures the fixture by pointer, so the dialog must not outlive the test. The counter
        // shows how often the dialog asked its caller to refresh.
        context.requery = [this] { ++requeries; };
        auto dialog = std::make_unique<TfmWorkersAdd>(std::move(context));
        dialog->TransgrMode = transgrMode;
        dialog->FormShow();
        return dialog;
    }

    // The data a regular member needs besides the generated number and accounts.
    void fill(TfmWorkersAdd& d, const QString& pesel, const QString& surname = u"Nowak"_s, const QString& names = u"Jan"_s)
    {
        d.leImie->setText(names);
        d.leNazwisko->setText(surname);
        d.mePesel->setText(pesel);
        d.dAdr.poczta->setEditText(u"Warszawa"_s);
        // The town has to be set first, because this button copies the registered address to the
        // pages that are ticked. That is how one typed town ends up in DADR, KADR and CADR.
        d.bbDKClick();
    }

    // The table name is pasted into the statement, since SQL has no parameters for identifiers.
    // Pass constants from the test code here.
    int count(const QString& table)
    {
        return fib.ibdGalmo.queryValue(u"SELECT COUNT(*) FROM "_s + table).toInt();
    }

    // Checks the six tables that one addition writes to. A leftover row in any of them means that
    // a refused or failed addition was not undone as a whole.
    void expectNothingStored()
    {
        for (const char* table : {"WORKERS", "DADR", "KADR", "CADR", "PADR", "LOCALLIMITS"})
            EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
    }

    QString database;
    data::TdmFib fib;
    app::SessionState session;
    std::unique_ptr<TfmPeselWrk> peselWrk;
    platform::ScriptedUiService ui;
    // Puts the scripted service in place of real windows for the length of the test. Without it a
    // message or a list would wait for a user. It must stay declared after ui, which it refers to.
    platform::ScopedUiService uiGuard{ui};
    int requeries = 0;
};

} // namespace

// Follows one ordinary addition from the opened dialog to the stored rows: default values, both
// central queries, the joined tables and the refreshed member list.
TEST_F(MemberAddTest, RegularMemberIsWrittenWholeAfterBothChecks)
{
    auto d = openDialog();
    EXPECT_EQ(d->laNrPref->text(), u"QEV/"_s);
    EXPECT_EQ(d->edNrNr->text(), u"0001"_s);
    EXPECT_EQ(d->cbNrRok->currentText(), u"12"_s);
    EXPECT_EQ(d->cbNrBranza->currentText(), u"BO"_s);
    EXPECT_EQ(d->cbStan->currentData().toInt(), 9);
    EXPECT_TRUE(d->leKontoKr->text().endsWith(u"10000001"_s));
    EXPECT_TRUE(d->leKontoOk->text().isEmpty());
    // Opening the dialog fills leKontoKr but leaves leKontoOk empty, so the additions of regular
    // members press this button before OK.
    d->sbOKbankClick();
    fill(*d, u"02070803628"_s);
    d->meUwagi->setPlainText(u"pierwsza\ndruga"_s);
    // The quote and the comma around the word are there on purpose: the workplace row is expected
    // to hold plain "kierownik".
    d->leStanowisko->setText(u"'kierownik,"_s);
    // Both answers list struck-off persons: the window shows them twice and the staff go on.
    ui.queueDialogResult(QDialog::Accepted);
    ui.queueDialogResult(QDialog::Accepted);
    d->bbOkClick();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    // The two entries are the two stages of the check, first by PESEL and then by name. Each
    // opened the list once, using up one queued answer.
    EXPECT_EQ(ui.dialogs(), (QStringList{u"fmPeselWrk"_s, u"fmPeselWrk"_s}));
    EXPECT_EQ(peselWrk->WrkGrid->rowCount(), 3);
    EXPECT_EQ(peselWrk->WrkGrid->item(1, 4)->text(), u"Nowak"_s);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(requeries, 1);

    // Inner joins over all five tables give a row only if each child table has one for the new
    // WRK_ID, and duplicates would multiply it. A single result row therefore proves that exactly
    // one row was written everywhere.
    const QStringList row = testsupport::queryRows(
        fib.ibdGalmo.transaction(u"ibTrans"_s).database(),
        u"SELECT w.NR_IDENT, w.SHORT_NR, w.PESEL, w.STAN, w.TRANSGR, w.UWAGI, w.FUNKCJA, l.GRUPA, p.STANOWISKO, "
        "p.DATA_OD, d.POCZTA, k.POCZTA, c.POCZTA, d.PANSTWO, w.DATAPRZYJECIA, '[' || COALESCE(d.KOD, '') || "
        "COALESCE(p.KOD, '') || ']' FROM WORKERS w JOIN LOCALLIMITS l ON "
        "l.WRK_ID = w.WRK_ID JOIN DADR d ON d.WRK_ID = w.WRK_ID JOIN KADR k ON k.WRK_ID = w.WRK_ID JOIN CADR c ON "
        "c.WRK_ID = w.WRK_ID JOIN PADR p ON p.WRK_ID = w.WRK_ID"_s);
    ASSERT_EQ(row.size(), 1);
    // Columns come back joined by "|". The short number 120001 is the year 12 followed by 0001,
    // GR1 comes from DefGrupa, and the empty places are the start of work and the admission date,
    // which were not given. The line break in the remarks survives.
    EXPECT_EQ(row.first(), u"QEV/BO/0001/12|120001|02070803628|9|0|pierwsza\ndruga|00000000000000000000000000000000|GR1|"
                           "kierownik||Warszawa|Warszawa|Warszawa|130||[]"_s); // postcodes left blank store none
    EXPECT_TRUE(talvLog().contains(u"mode=check&sOptions[Pesel]=02070803628"_s)) << talvLog().toStdString();
    EXPECT_TRUE(talvLog().contains(u"sOptions[Nazwisko]=Nowak&sOptions[Imie]=Jan"_s));
    // The member list's row is the new member.
    EXPECT_EQ(fib[u"IBTWorkers"_s].text(u"NR_IDENT"_s), u"QEV/BO/0001/12"_s);
}

// The local duplicate search without a PESEL finds only members without one whose names match; with a
// PESEL, the members whose PESEL starts with it.
TEST_F(MemberAddTest, LocalDuplicateSearchWithoutAPeselMatchesNoPesel)
{
    // The two members differ in the point that matters: 901 has a PESEL and 902 has none. Each of
    // the searches below can thus be told apart by the id it returns.
    fib.ibTransInsert().exec(u"INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, PESEL, STAN) VALUES "
                             "(901, 'QEV/BO/0901/12', '120901', 'Kowalski', 'Jan', '80010112345', 1)"_s);
    fib.ibTransInsert().exec(u"INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, PESEL, STAN) VALUES "
                             "(902, 'QEV/BO/0902/12', '120902', 'Zając', 'Ewa', NULL, 1)"_s);
    platform::Dataset& found = fib[u"IBTPeselWrk"_s];
    // Calls the search directly, without dialog or central register, and reduces the result to the
    // ids in row order. Since the same dataset is searched again each time, a leftover row or
    // filter from an earlier call would show up here.
    const auto search = [&](const QString& pesel, const QString& surname, const QString& names) {
        CentralCheckInput input;
        input.peselText = pesel;
        input.surname = surname;
        input.names = names;
        SearchLocalDuplicates(found, input);
        QStringList ids;
        for (int row = 0; row < found.rowCount(); ++row)
            ids << found.valueAt(row, found.fieldIndex(u"WRK_ID"_s)).toString();
        return ids;
    };
    // Eleven blanks count as no PESEL at all. Taken literally they would be a search text of their
    // own; here the names decide, and nobody is called Adam Nowak.
    EXPECT_EQ(search(u"           "_s, u"Nowak"_s, u"Adam"_s), QStringList());
    // The stored name is "Zając", "Ewa", so the match ignores case.
    EXPECT_EQ(search(QString(), u"zając"_s, u"ewa"_s), QStringList{u"902"_s});
    // "8001" is the start of 80010112345, so 901 is found although the surname and the first name
    // both differ.
    EXPECT_EQ(search(u"8001"_s, u"Nowak"_s, u"Adam"_s), QStringList{u"901"_s});
}

// The fake answers this PESEL with a current member. The list is shown first, and the refusal
// follows once it is accepted.
TEST_F(MemberAddTest, CentralMemberBlocksAfterTheList)
{
    auto d = openDialog();
    d->sbOKbankClick();
    fill(*d, u"44051401458"_s);
    ui.queueDialogResult(QDialog::Accepted);
    d->bbOkClick();
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(AlreadyMemberText));
    EXPECT_EQ(peselWrk->WrkGrid->item(1, 4)->text(), u"Łęcka"_s);
    EXPECT_NE(d->result(), QDialog::Accepted);
    // The register knows the person as Łęcka, yet the surname typed by the clerk stays in its box.
    EXPECT_EQ(d->leNazwisko->text(), u"Nowak"_s);
    // Cancelling the list stops without a message.
    ui.clearRecords();
    ui.queueDialogResult(QDialog::Rejected);
    d->bbOkClick();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    expectNothingStored();
}

TEST_F(MemberAddTest, CentralFailuresStopWithTheirMessages)
{
    // One row per kind of failure: where the request goes, which PESEL is asked for and which
    // message must follow. The first three vary the host, the others keep the host and let the
    // PESEL pick the fake's answer.
    struct Case {
        const char* what;
        QString host;
        const char* pesel;
        const char* message;
    };
    const Case cases[] = {
        {"HTTP 500", fakeHost(u"/status/500"_s), "02070803628", NoConnectionText},
        {"no answer in time", fakeHost(u"/slow"_s), "02070803628", NoConnectionText},
        {"nobody listens", u"127.0.0.1:%1"_s.arg(testsupport::closedLoopbackPort()), "02070803628", NoConnectionText},
        {"not XML", fakeHost(), "85121304510", UnintelligiblePeselText},
        {"empty", fakeHost(), "75030112345", UnintelligiblePeselText},
        {"no document element", fakeHost(), "66060606060", UnintelligiblePeselText},
    };
    auto d = openDialog();
    d->sbOKbankClick();
    for (const Case& c : cases) {
        // The dialog holds a pointer to the session, so a host changed while it is open applies to
        // the next OK. One dialog can run through all the cases.
        session.settings.CbdServerHost = c.host;
        fill(*d, QString::fromLatin1(c.pesel));
        ui.clearRecords();
        d->bbOkClick();
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message)) << c.what;
        // A failed check must leave the typed PESEL in place, so that the clerk can simply press
        // OK again.
        EXPECT_EQ(d->mePesel->text(), QString::fromLatin1(c.pesel)) << c.what;
    }
    // Unreadable statuses and a person without elements do not block: the name stage follows.
    session.settings.CbdServerHost = fakeHost();
    // The surname "Zepsuty" makes the name query return an unreadable answer. The name stage's
    // message can appear only after the PESEL stage has let the person through, which is what
    // these two numbers are meant to show.
    for (const char* pesel : {"90090515836", "81010200131"}) {
        fill(*d, QString::fromLatin1(pesel), u"Zepsuty"_s);
        ui.clearRecords();
        ui.queueDialogResult(QDialog::Accepted);
        d->bbOkClick();
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(UnintelligibleNameText)) << pesel;
    }
    expectNothingStored();
}

TEST_F(MemberAddTest, CrossBorderMemberIsCheckedByNameOnly)
{
    // Has to be set before the dialog opens, as the number is composed from it. With this prefix a
    // cross-border addition hides the accounts, while with the fixture's own prefix they stay
    // visible.
    session.system.SHORTNRPREFIX = u"FYH"_s;
    // A local candidate without PESEL: a cross-border addition must not show it.
    fib.ibdGalmo.exec(u"INSERT INTO WORKERS (NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, TRANSGR) VALUES "
                      "('FYH/BO/0005/12', '120005', 'ŻÓŁĆ & SYN', 'ZENON', 9, 0)"_s);
    auto d = openDialog(1);
    EXPECT_EQ(d->cbNrBranza->currentText(), u"TR"_s);
    EXPECT_TRUE(d->pcAdr->isTabVisible(d->pcAdr->indexOf(d->tsTransgr)));
    EXPECT_TRUE(d->gbKonta->isHidden());
    // The ordinary member 0005/12 already stored does not move this number: cross-border members
    // are counted in a sequence of their own.
    EXPECT_EQ(d->edNrNr->text(), u"0001"_s);
    EXPECT_TRUE(d->leKontoKr->text().isEmpty());
    d->leImie->setText(u"Zenon"_s);
    d->leNazwisko->setText(u"Żółć & Syn"_s);
    d->dAdr.poczta->setEditText(u"Berlin"_s);
    d->bbDKClick();
    d->pAdr.nazwa->setPlainText(u"Budimex"_s);
    d->cbDataOd->setChecked(true);
    d->cbDataDo->setChecked(true);
    d->dtpDataOd->setDate(QDate(2012, 1, 1));
    // From 1 January 2012 to 1 January 2013 is one day too long. With 31 December 2012 further
    // down the same data is accepted, so the limit is a full year counting both end days.
    d->dtpDataDo->setDate(QDate(2013, 1, 1));
    d->leObiekt->setPlainText(u"Most"_s);
    d->leZakres->setPlainText(u"Nadzór"_s);
    ui.setDefaultDialogResult(QDialog::Accepted);
    d->bbOkClick();
    EXPECT_EQ(ui.lastMessage(), u"Okres pracy nie może być dłuższy niż rok!"_s);
    EXPECT_EQ(d->pcAdr->currentWidget(), d->tsTransgr);
    // The inactive dataset shows that the local search was not run, so the name in the grid can
    // only have come from the central register.
    EXPECT_FALSE(fib[u"IBTPeselWrk"_s].isActive());
    EXPECT_EQ(peselWrk->WrkGrid->item(1, 4)->text(), u"Żółć & Syn"_s);
    // A blank PESEL must not be sent as a query. The log is shared, so this also holds for
    // requests made by earlier tests.
    EXPECT_FALSE(talvLog().contains(u"Pesel]=%20"_s));
    // Each Polish letter is sent as one byte, Ż as AF, ó as F3, ł as B3 and ć as E6, and not as
    // the two bytes of UTF-8. The ampersand goes out as %26, as it would otherwise end the surname
    // and start a new parameter.
    EXPECT_TRUE(talvLog().contains(u"sOptions[Nazwisko]=%AF%F3%B3%E6%20%26%20Syn&sOptions[Imie]=Zenon"_s));

    d->dtpDataDo->setDate(QDate(2012, 12, 31));
    ui.clearRecords();
    d->bbOkClick();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const QStringList row = testsupport::queryRows(
        fib.ibdGalmo.transaction(u"ibTrans"_s).database(),
        u"SELECT NR_IDENT, TRANSGR, PESEL, REJON, NRUCHWALY, CAST(DATAPRZYJECIA AS DATE), CAST(DATAUCHWALY AS DATE) "
        "FROM WORKERS WHERE TRANSGR = 1"_s);
    // Admission and resolution date both equal the start of work, 2012-01-01, and not the
    // session's work date. The empty place is the PESEL, which a cross-border member may lack.
    EXPECT_EQ(row, QStringList{u"FYH/TR/0001/12|1||0|-|2012-01-01|2012-01-01"_s});
}

TEST_F(MemberAddTest, LocalSearchFindsTypedNamesLiterally)
{
    // The doubled quote is SQL's way of writing one, so the stored surname is O'Neill. No PESEL is
    // stored, so he can be found only by name.
    fib.ibdGalmo.exec(u"INSERT INTO WORKERS (NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, TRANSGR) VALUES "
                      "('QEV/BO/0100/11', '110100', 'O''Neill', 'Sean', 1, 0)"_s);
    auto d = openDialog();
    d->sbOKbankClick();
    // The first surname would end an SQL string early if pasted in unescaped; the second contains
    // characters with a meaning of their own in a URL.
    for (const QString& surname : {u"O'Neill"_s, u"a#b?c=d"_s}) {
        fill(*d, u"12345678901"_s, surname, u"Sean"_s);
        // Emptying this town after fill leaves the addition incomplete. The second surname has no
        // list that could be rejected, so this is what keeps it from being stored.
        d->cAdr.poczta->setEditText(QString());
        ui.clearRecords();
        ui.queueDialogResult(QDialog::Rejected);
        d->bbOkClick();
        const bool found = surname == u"O'Neill";
        EXPECT_EQ(ui.dialogs().size(), found ? 1 : 0) << surname.toStdString();
        EXPECT_EQ(fib[u"IBTPeselWrk"_s].rowCount(), found ? 1 : 0);
    }
    EXPECT_EQ(count(u"WORKERS"_s), 1);
    // The reserved characters arrive encoded, # as %23, ? as %3F and = as %3D, so the whole
    // surname reaches the register as one value.
    EXPECT_TRUE(talvLog().contains(u"sOptions[Nazwisko]=a%23b%3Fc%3Dd&sOptions[Imie]=Sean"_s)) << talvLog().toStdString();
}

TEST_F(MemberAddTest, RefusedOrFailedWriteLeavesNothingAndALaterOkSucceeds)
{
    auto d = openDialog();
    d->sbOKbankClick();
    fill(*d, u"77777777777"_s);
    ui.setDefaultDialogResult(QDialog::Accepted);
    // Switches the write guard off in the database, so that OK passes the checks but is refused
    // before anything is written.
    fib.ibdGalmo.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 0"_s);
    d->bbOkClick();
    EXPECT_EQ(ui.lastMessage(), u"Trwa synchronizacja baz lub prace administratorskie!\nProszę spróbować za chwilę."_s);
    expectNothingStored();
    fib.ibdGalmo.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 1"_s);

    fib.ibdGalmo.exec(u"CREATE EXCEPTION MEMBER_TEST_FAILURE 'workplace refused'"_s);
    // The trigger breaks the insert of the workplace row in the middle of the addition. The rows
    // of the other tables must then disappear as well, which requires all six to be written in one
    // transaction.
    fib.ibdGalmo.exec(u"CREATE TRIGGER MEMBER_TEST_PADR FOR PADR BEFORE INSERT AS BEGIN EXCEPTION MEMBER_TEST_FAILURE; END"_s);
    ui.clearRecords();
    d->bbOkClick();
    EXPECT_EQ(ui.lastMessage(), u"Błąd dodawania do bazy!"_s);
    expectNothingStored();
    // Back in Browse state, the list dataset is ready for another insert; the retry from the same
    // dialog below depends on it.
    EXPECT_EQ(fib[u"IBTWorkers"_s].state(), platform::Dataset::State::Browse);

    fib.ibdGalmo.exec(u"DROP TRIGGER MEMBER_TEST_PADR"_s);
    ui.clearRecords();
    d->bbOkClick();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    for (const char* table : {"WORKERS", "DADR", "KADR", "CADR", "PADR", "LOCALLIMITS"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 1) << table;
}

TEST_F(MemberAddTest, TwoUsersCannotStoreTheSameNumberOrAccount)
{
    // A second connection to the same database plays the other user.
    data::TdmFib other;
    other.Connect(database, fibtest::localParams());
    other[u"IBTWorkers"_s].open();
    auto first = openDialog();
    first->sbOKbankClick();
    fill(*first, u"77777777777"_s);
    // The record is taken while the number is still free. It holds what the first dialog would
    // write, so storing it through the other connection creates an exact collision.
    const NewMemberRecord record = first->record();
    // The other user stores the same number and account in between.
    ASSERT_EQ(InsertNewMember(other, record, {}).outcome, InsertResult::Outcome::Stored);

    // The re-check before the insert names the number and draws a new one.
    ui.setDefaultDialogResult(QDialog::Accepted);
    first->bbOkClick();
    // The message names the running number and year without prefix or branch, because those two
    // parts are what must be unique.
    EXPECT_EQ(ui.lastMessage(), u"W czasie wprowadzania danych dodano do bazy osobę o numerze 0001/12, zostanie on ponownie wygenerowany!"_s);
    EXPECT_EQ(first->edNrNr->text(), u"0002"_s);

    // Past the re-checks, the database refuses the same values itself.
    auto with = [&record](const QString& number, const QString& account) {
        // Works on a copy and replaces the two columns under test. Everything else stays equal to
        // the member already stored, so the outcome shows which of the two values was refused.
        NewMemberRecord changed = record;
        for (auto& [column, value] : changed.workers) {
            if (column == u"NR_IDENT")
                value = number;
            if (column == u"KONTO_KR")
                value = account;
        }
        return changed;
    };
    QString account;
    for (const auto& [column, value] : record.workers)
        if (column == u"KONTO_KR")
            account = value.toString();
    // Also guards the loop above: if the record had no KONTO_KR column, account would be empty and
    // the account collision below would test nothing.
    ASSERT_TRUE(account.endsWith(u"10000001"_s));
    // The account "1" is held by nobody, so the number alone can cause the refusal.
    EXPECT_EQ(InsertNewMember(fib, with(u"QEV/BO/0001/12"_s, u"1"_s), {}).outcome, InsertResult::Outcome::NumberTaken);
    // A different prefix and branch with the same running number and year is the same number.
    EXPECT_EQ(InsertNewMember(fib, with(u"FYH/IS/0001/12"_s, u"1"_s), {}).outcome, InsertResult::Outcome::NumberTaken);
    // Here the number 0002/12 is free and the account is the one in use, so the refusal must come
    // from the account.
    EXPECT_EQ(InsertNewMember(fib, with(u"QEV/BD/0002/12"_s, account), {}).outcome,
              InsertResult::Outcome::NationalAccountTaken);
    EXPECT_EQ(count(u"WORKERS"_s), 1);
    // The refused inserts must not leave address or limit rows behind without a member.
    EXPECT_EQ(count(u"DADR"_s), 1);
    EXPECT_EQ(count(u"LOCALLIMITS"_s), 1);
}

// Whatever the clerk does with the cross-border box, the branch and the year, in any order, the
// member is stored cross-border exactly when his number carries "TR", with the next number of that
// sequence and year; the next member of each sequence gets the number after it.
TEST_F(MemberAddTest, EveryOrderOfBoxBranchAndYearStoresANumberAndKindThatAgree)
{
    session.WorkDate = QDate(2012, 11, 20); // the year box lists 12 and 13
    enum Step { Tick, Untick, TrYes, TrNo, OtherBranch };
    const char* const names[] = {"tick", "untick", "TR yes", "TR no", "other branch"};
    // Looking up a missing key creates it with 0, so the expected next number is simply the stored
    // count plus one: 0001 at first, and 0003 after two members of that sequence and year.
    std::map<std::pair<QString, bool>, int> stored; // (year, cross-border) -> members stored
    int member = 0;
    for (const Step first : {Tick, Untick, TrYes, TrNo, OtherBranch}) {
        for (const Step second : {Tick, Untick, TrYes, TrNo, OtherBranch}) {
            // The year alternates with each member stored. With five second steps, an odd number,
            // the year a step is paired with also changes from one first step to the next.
            const QString year = member % 2 ? u"13"_s : u"12"_s;
            SCOPED_TRACE(std::string(names[first]) + ", year " + year.toStdString() + ", " + names[second]);
            // A new dialog for each pair, but on the same database, so the sequences grow through
            // all 25 additions.
            auto d = openDialog();
            auto apply = [&](Step step) {
                switch (step) {
                case Tick:
                    // click() toggles the box, so its state is tested first. Ticking a box that is
                    // already ticked does nothing instead of clearing it.
                    if (!d->cbTransgr->isChecked())
                        d->cbTransgr->click();
                    break;
                case Untick:
                    if (d->cbTransgr->isChecked())
                        d->cbTransgr->click();
                    break;
                case TrYes:
                case TrNo:
                    ui.queueAnswer(step == TrYes);
                    // Setting the index in code does not close the drop-down list, so the close-up
                    // handler that asks about "TR" is called by hand.
                    d->cbNrBranza->setCurrentIndex(d->cbNrBranza->findText(u"TR"_s));
                    d->cbNrBranzaCloseUp();
                    break;
                case OtherBranch:
                    // Index 1 and not 0, because a "TR" answered with no falls back to index 0. A
                    // branch wrongly reset would then go unnoticed.
                    d->cbNrBranza->setCurrentIndex(1);
                    d->cbNrBranzaCloseUp();
                    EXPECT_EQ(d->cbNrBranza->currentIndex(), 1); // the branch chosen stays
                    break;
                }
                // The branch in the number is taken as the truth, and the box, the workplace tab
                // and the running number must agree with it after each step, not just at the end.
                const bool crossBorder = d->cbNrBranza->currentText() == u"TR";
                EXPECT_EQ(d->cbTransgr->isChecked(), crossBorder);
                EXPECT_EQ(d->pcAdr->isTabVisible(d->pcAdr->indexOf(d->tsTransgr)), crossBorder);
                EXPECT_EQ(d->edNrNr->text(),
                          QString::number(stored[{d->cbNrRok->currentText(), crossBorder}] + 1).rightJustified(4, u'0'));
            };
            apply(first);
            d->cbNrRok->setCurrentIndex(d->cbNrRok->findText(year));
            d->cbNrRokCloseUp();
            apply(second);

            const bool crossBorder = d->cbTransgr->isChecked();
            fill(*d, u"02070803628"_s);
            // Both accounts are drawn for each member, whichever path led here. The database
            // refuses a KONTO_KR that is already in use.
            d->sbOKbankClick();
            d->sbKRbankClick();
            // The work data is filled in for ordinary members too, so all 25 go through the same
            // steps. The 30 days stay well within the one-year limit.
            d->pAdr.nazwa->setPlainText(u"Budimex"_s);
            d->cbDataOd->setChecked(true);
            d->cbDataDo->setChecked(true);
            d->dtpDataDo->setDate(d->dtpDataOd->date().addDays(30));
            d->leObiekt->setPlainText(u"Most"_s);
            d->leZakres->setPlainText(u"Nadzór"_s);
            ui.clearRecords();
            ui.setDefaultDialogResult(QDialog::Accepted);
            d->bbOkClick();
            EXPECT_EQ(ui.messageTexts(), QStringList());
            EXPECT_EQ(d->result(), QDialog::Accepted);
            const QString number = u"QEV/%1/%2/%3"_s.arg(d->cbNrBranza->currentText(), d->edNrNr->text(), year);
            EXPECT_EQ(fib.ibdGalmo.queryValue(u"SELECT TRANSGR FROM WORKERS WHERE NR_IDENT = :NR"_s, {{u"NR"_s, number}}).toInt(),
                      crossBorder ? 1 : 0)
                << number.toStdString();
            ++stored[{year, crossBorder}];
            ++member;
        }
    }
    // No running number of a sequence and year held twice, and every stored kind agrees with its branch.
    EXPECT_EQ(count(u"WORKERS"_s), 25);
    const QSqlDatabase db = fib.ibdGalmo.transaction(u"ibTrans"_s).database();
    // The last seven characters are the running number and year, as in 0001/12. Grouping by the TR
    // flag as well lets both sequences hold 0001/12 at the same time, but neither may hold it
    // twice.
    EXPECT_EQ(testsupport::queryRows(db, u"SELECT IIF(NR_IDENT LIKE '%/TR/%', 1, 0), RIGHT(NR_IDENT, 7) FROM WORKERS "
                                         "GROUP BY 1, 2 HAVING COUNT(*) > 1"_s),
              QStringList());
    EXPECT_EQ(testsupport::queryRows(db, u"SELECT NR_IDENT FROM WORKERS WHERE IIF(NR_IDENT LIKE '%/TR/%', 1, 0) <> TRANSGR"_s),
              QStringList());
}

// A PESEL or a home-country postcode typed only partly is refused at OK with its box to complete
// brought to front, and nothing is stored; typed whole, each is stored as typed, and a foreign
// address keeps its postcode as typed.
TEST_F(MemberAddTest, APartlyTypedPeselOrPostcodeIsRefusedAndAWholeOneStoredAsTyped)
{
    auto d = openDialog();
    // The dialog is really shown here, because this test checks which box received the focus.
    d->show();
    d->sbOKbankClick();
    fill(*d, u"02070803628"_s);
    ui.setDefaultDialogResult(QDialog::Accepted);
    struct Case {
        QLineEdit* box;
        QString partial, whole;
        QString message;
        QWidget* page; // nullptr: the box is on no address page
    };
    const Case cases[] = {
        {d->mePesel, {}, u"02070803628"_s, u"Nie podano pełnego numeru PESEL!"_s, nullptr},
        {d->dAdr.kod, u"00-9"_s, u"00-950"_s, u"Niekompletne dane!\nNie podano adresu zameldowania!"_s, d->tsDAdr},
        {d->kAdr.kod, u"0"_s, u"01-234"_s, u"Niekompletne dane!\nNie podano adresu do korespondencji!"_s, d->tsKAdr},
        {d->cAdr.kod, u"02-34"_s, u"02-345"_s, u"Niekompletne dane!\nNie podano adresu do wysyłki czasopism!"_s, d->tsCAdr},
        {d->pAdr.kod, u"03"_s, u"03-456"_s, u"Niepoprawny kod!"_s, d->tsPAdr},
    };
    // All boxes start complete, so that in each round of the next loop exactly one of them can
    // cause the refusal.
    for (const Case& c : cases)
        c.box->setText(c.whole);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        if (c.box == d->mePesel) {
            // The birth date gives the first six places; the clerk types no more.
            d->dtpDataUrodzeniaExit();
            ASSERT_EQ(d->mePesel->displayText(), u"770101_____"_s);
        } else {
            c.box->setText(c.partial);
        }
        // Brings a page to the front that is not the expected one. Otherwise the check of the
        // current page could pass without the dialog having switched.
        d->pcAdr->setCurrentWidget(c.page == d->tsCAdr ? d->tsKAdr : d->tsCAdr);
        ui.clearRecords();
        d->bbOkClick();
        EXPECT_EQ(ui.messageTexts(), QStringList{c.message});
        expectNothingStored();
        EXPECT_NE(d->result(), QDialog::Accepted);
        if (c.page) {
            EXPECT_EQ(d->pcAdr->currentWidget(), c.page);
        }
        EXPECT_EQ(d->focusWidget(), c.box);
        // Restores the full value before the next case, so that the earlier box does not stop OK
        // first.
        c.box->setText(c.whole);
    }
    // A partly typed postcode abroad is the clerk's to judge, stored as typed without the mask's blanks.
    d->pAdr.panstwo->setCurrentIndex(d->pAdr.panstwo->findData(2));
    d->pAdr.kod->setText(u"10-1"_s);
    ui.clearRecords();
    d->bbOkClick();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const QSqlDatabase db = fib.ibdGalmo.transaction(u"ibTrans"_s).database();
    EXPECT_EQ(testsupport::queryRows(db, u"SELECT w.PESEL, d.KOD, k.KOD, c.KOD, p.KOD, p.PANSTWO FROM WORKERS w JOIN DADR d ON "
                                         "d.WRK_ID = w.WRK_ID JOIN KADR k ON k.WRK_ID = w.WRK_ID JOIN CADR c ON c.WRK_ID = "
                                         "w.WRK_ID JOIN PADR p ON p.WRK_ID = w.WRK_ID"_s),
              QStringList{u"02070803628|00-950|01-234|02-345|10-1|2"_s});
}

TEST_F(MemberAddTest, BranchYearAndAddressHandlers)
{
    // Two towns under one postcode and in the same district, so the town list gets two entries
    // while the district remains unambiguous.
    fib.ibdGalmo.exec(u"INSERT INTO DT_KODY_POCZTOWE (KOD, MIEJSCOWOSC, ID_POWIAT) VALUES ('91-901', 'Piaseczno', 2)"_s);
    fib.ibdGalmo.exec(u"INSERT INTO DT_KODY_POCZTOWE (KOD, MIEJSCOWOSC, ID_POWIAT) VALUES ('91-901', 'Józefosław', 2)"_s);
    auto d = openDialog();
    // "TR" answered no: back to the first branch and the ordinary sequence.
    d->cbNrBranza->setCurrentIndex(d->cbNrBranza->findText(u"TR"_s));
    // No answer is queued here, and the scripted service's reply to the question then counts as
    // no.
    d->cbNrBranzaCloseUp();
    EXPECT_EQ(ui.questionTexts().size(), 1);
    EXPECT_EQ(d->cbNrBranza->currentIndex(), 0);
    EXPECT_FALSE(d->cbTransgr->isChecked());
    EXPECT_FALSE(d->gbKonta->isHidden());
    // Answered yes in a chamber with numbering of its own: the accounts stay.
    ui.queueAnswer(true);
    d->cbNrBranza->setCurrentIndex(d->cbNrBranza->findText(u"TR"_s));
    d->cbNrBranzaCloseUp();
    EXPECT_TRUE(d->cbTransgr->isChecked());
    EXPECT_FALSE(d->gbKonta->isHidden());
    // Unticking the box takes the branch back from "TR" to the first one, so number and kind stay
    // in agreement.
    d->cbTransgr->setChecked(false);
    EXPECT_EQ(d->cbNrBranza->currentText(), u"BO"_s);

    // A postcode of two towns on the registered address: both listed, the district and circuit found.
    d->dAdr.kod->setText(u"91-901"_s);
    EXPECT_EQ(d->dAdr.poczta->count(), 2);
    EXPECT_EQ(d->FoundDistrictId, 2);
    EXPECT_EQ(d->dbcbObwod->currentData().toInt(), 2);
    // On the correspondence page, not shown: nothing happens.
    d->kAdr.kod->setText(u"91-901"_s);
    EXPECT_TRUE(d->kAdr.poczta->currentText().isEmpty());
    // Only the workplace ticked: its town box is filled, its country left.
    d->cbCopyToKAdr->setChecked(false);
    d->cbCopyToCAdr->setChecked(false);
    d->cbCopyToPAdr->setChecked(true);
    d->pAdr.panstwo->setCurrentIndex(0);
    d->bbDKClick();
    // Piaseczno is the town the postcode lookup put on the registered address; nobody typed it.
    EXPECT_EQ(d->pAdr.poczta->currentText(), u"Piaseczno"_s);
    EXPECT_EQ(d->pAdr.panstwo->currentIndex(), 0);

    // PESEL from the birth date, and the warning for a wrong check digit of a Polish citizen.
    d->dtpDataUrodzeniaExit();
    EXPECT_EQ(d->mePesel->displayText(), u"770101_____"_s);
    // The first six digits fit the birth date, so the check digit alone is wrong: the weighted sum
    // 7+21+0+9+0+3+7+18+3+12 is 80, which calls for 0, and the number ends in 1.
    d->mePesel->setText(u"77010112341"_s);
    d->leObywatelstwo->setText(u"POLSKIE"_s);
    ui.clearRecords();
    d->mePeselExit();
    EXPECT_EQ(ui.lastMessage(), u"Nie poprawny lub niezgodny z datą urodzenia nr PESEL!"_s);
    // The same wrong number passes without a warning once the citizenship is not Polish.
    d->leObywatelstwo->setText(u"niemieckie"_s);
    ui.clearRecords();
    d->mePeselExit();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    // An invalid e-mail keeps the focus and says so; an empty one says nothing.
    d->dAdr.field(u"leDEmail"_s)->setText(u"a b@c"_s);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The dialog is not shown, so no real focus change takes place; the event is sent straight to
    // the box.
    QCoreApplication::sendEvent(d->dAdr.field(u"leDEmail"_s), &out);
    EXPECT_EQ(ui.lastMessage(), u"Niepoprawny adres e-mail"_s);
}

// A birth date on a day whose clock went from 23:59:59 to 01:00 in Warsaw, typed into the picker,
// is stored as that day, and the member list shows it.
TEST_F(MemberAddTest, BirthDateOnADayWithoutMidnightIsStoredAsThatDay)
{
    // The zone is set for this test alone. In a zone whose days all have a midnight the conversion
    // under test would meet no gap.
    const testsupport::ScopedTimeZone clock("Europe/Warsaw");
    static const int weights[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    for (const QDate& born : {QDate(1945, 4, 29), QDate(1946, 4, 14)}) {
        SCOPED_TRACE(born.toString(Qt::ISODate).toStdString());
        QString pesel = app::PeselDatePart(born) + u"7351"_s;
        int sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += pesel.at(i).digitValue() * weights[i];
        // Completes a valid PESEL. For 1945-04-29 the ten digits 4504297351 give the sum 168, so
        // the check digit is 10 - 8 = 2. The outer remainder turns a 10 into 0 when the sum ends
        // in 0.
        pesel += QString::number((10 - sum % 10) % 10);
        auto d = openDialog();
        d->sbOKbankClick();
        fill(*d, pesel, u"Wiosenny"_s, u"Adam"_s);
        QTest::keyClicks(d->dtpDataUrodzenia, born.toString(u"yyyy-MM-dd"));
        // static_cast does no check at run time, so the picker must really be a
        // platform::DateEdit. The commit turns the typed text into the date, which the next line
        // confirms before anything is stored.
        static_cast<platform::DateEdit*>(d->dtpDataUrodzenia)->commitTyped();
        ASSERT_EQ(d->dtpDataUrodzenia->date(), born);
        d->bbOkClick();
        EXPECT_EQ(ui.messageTexts(), QStringList());
        EXPECT_EQ(d->result(), QDialog::Accepted);
        // The column is read as text inside the database, so no conversion in the client can hide
        // a shifted hour. The first 19 characters cover date and time to the second and drop the
        // fraction.
        EXPECT_EQ(fib.ibdGalmo.queryValue(u"SELECT CAST(DATAURODZENIA AS VARCHAR(30)) FROM WORKERS WHERE PESEL = :P"_s,
                                          {{u"P"_s, pesel}})
                      .toString()
                      .left(19),
                  born.toString(u"yyyy-MM-dd") + u" 00:00:00"_s);
        platform::Dataset& list = fib[u"IBTWorkers"_s];
        EXPECT_EQ(list.displayText(list.currentRow(), list.fieldIndex(u"DATAURODZENIA"_s)), born.toString(u"yyyy-MM-dd"));
        // Messages are recorded for the whole test, so they are cleared before the second date is
        // tried.
        ui.clearRecords();
    }
}
