// The national office's insurance dialogs against the test PostgreSQL server: a period, its
// versions and the member's recomputed dates are stored as one unit or not at all.
#include "records/TfmUbezp.h"
#include "tests/records/CentralFixture.h"
#include "platform/AmountRange.h"
#include "platform/StoredRow.h"
#include "tests/support/TypedAmounts.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using platform::Dataset;

namespace {

// Gives the insurance tests a member whose cover has run out, the dictionary and parameters the
// add dialog fills its proposal from, and helpers that run the dialog and read the stored periods.
class InsuranceTest : public recordstest::CentralRecordsTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the statements below already use its central
        // connection and its member 10.
        CentralRecordsTest::SetUp();
        exec(QStringLiteral("insert into dt_ubezp_rodzaj values (1, 'OC obowiązkowe'), (2, 'OC dobrowolne')"));
        // The two parameters become the proposed insurer and the proposed scope of the add dialog.
        exec(QStringLiteral("insert into global_params (param, val) values ('UBEZP_TU', 'TU Żagiel'), ('UBEZP_ZAKRES', '50000')"));
        // Stored under the current year, so the premium proposal does not depend on when the tests
        // run.
        exec(QStringLiteral("insert into skladki_ubezp (rok, val) values (%1, 300.5)").arg(QDate::currentDate().year()));
        // Cover up to 2012-06-30 makes the next proposal start on 2012-07-01. The date of joining
        // is set earlier because equal dates stand for a member whose insurance never ran.
        exec(QStringLiteral("update workers set datadodania = '2010-01-04', datawaznosci_ubezp = '2012-06-30' where wrk_id = 10"));
        // Opened while the table is still empty. Tests that insert periods themselves have to call
        // refresh() before they look for them.
        central[QStringLiteral("OraUbezp")].open();
    }

    void exec(const QString& sql) { central.dbBud().exec(sql); }
    // Counts withdrawn versions too, unless the condition excludes them. The default "true" keeps
    // the statement valid when no condition is given.
    int count(const QString& where = QStringLiteral("true"))
    {
        return value(QStringLiteral("select count(*) from ubezp_ where ") + where).toInt();
    }
    // Makes the member's recomputation fail, as a broken procedure would.
    void breakRecomputation()
    {
        // The replacement keeps the name, the arguments and the return type, so existing callers
        // reach it and get an exception. Whatever was written in the same transaction must then be
        // undone.
        exec(QStringLiteral("create or replace function drav.set_workers(p_wid integer, p_oid varchar) returns void "
                            "language plpgsql as $$ begin raise exception 'recomputation failed'; end $$"));
    }

    // Runs the add dialog: `fill` changes its proposal, then OK; the dialog's end state is returned.
    bool addWith(const std::function<void(QDialog&)>& fill, bool ok = true)
    {
        // Each call builds a new dialog, so every proposal is worked out from what is stored at
        // that moment.
        records::TfmUbezpAdd add(central);
        bool closed = false;
        ui.queueDialogScript([&](QDialog& d) {
            fill(d);
            if (ok)
                d.findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
            // Read inside the script, straight after OK, because once execDialog has returned the
            // dialog is over in either case. True means that OK itself closed it; with `ok` false
            // nothing is clicked.
            closed = !d.isVisible();
            return d.result();
        });
        platform::ui().execDialog(add);
        return closed;
    }
};

// The name must be the widget's object name and T its class or a base of it. findChild returns
// null otherwise, and the callers use the result without checking.
template <class T>
T* child(QDialog& d, const char* name)
{
    return d.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

// First the untouched proposal is compared and stored with two additions, then the same dialog is
// opened for a member without earlier insurance and left without OK.
TEST_F(InsuranceTest, AddProposesTheNextYearAndStoresThePeriodWithTheMembersDates)
{
    const bool closed = addWith([](QDialog& d) {
        // The start is the day after the cover ended, 2012-06-30 plus one day, and the end closes
        // a full year on 2013-06-30.
        EXPECT_EQ(child<QDateEdit>(d, "dtpOd")->date(), QDate(2012, 7, 1));
        EXPECT_EQ(child<QDateEdit>(d, "dtpDo")->date(), QDate(2013, 6, 30));
        EXPECT_EQ(child<QPlainTextEdit>(d, "meUbezp")->toPlainText(), QStringLiteral("TU Żagiel"));
        EXPECT_EQ(child<QLineEdit>(d, "edZakres")->text(), QStringLiteral("50000"));
        // The premium seeded as 300.5 is shown with a decimal comma.
        EXPECT_EQ(child<QLineEdit>(d, "edSkladki")->text(), QStringLiteral("300,5"));
        EXPECT_FALSE(child<QCheckBox>(d, "NarvAkcpt")->isEnabled());
        child<QCheckBox>(d, "cbInd")->setChecked(true);
        child<QLineEdit>(d, "edWyciag")->setText(QStringLiteral("WB/1"));
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(count(), 1);
    // One string covers nine columns. In SQL a null in any of them would turn the whole result
    // into null, so the comparison also proves that each one was filled.
    EXPECT_EQ(value(QStringLiteral("select zakres::text || '|' || skladki::text || '|' || rodzaj || '|' || ind || '|' || "
                                   "narv_akcpt || '|' || valid || '|' || lista || '|' || ubezpieczyciel || '|' || wyciag "
                                   "from ubezp_")).toString(),
              QStringLiteral("50000.0000|300.5000|1|1|0|1|0|TU Żagiel|WB/1"));
    // The member's own date moved from 2012-06-30 to the end of the new period, so the
    // recomputation ran together with the add.
    EXPECT_EQ(value(QStringLiteral("select datawaznosci_ubezp::date::text from workers_ where wrk_id = 10")).toString(),
              QStringLiteral("2013-06-30"));

    // A member whose insurance never ran gets no proposal; a chosen start sets the end.
    exec(QStringLiteral("update workers set datawaznosci_ubezp = datadodania where wrk_id = 10"));
    addWith([](QDialog& d) {
        EXPECT_EQ(child<QDateEdit>(d, "dtpOd")->date(), QDate(2003, 12, 6));
        child<QDateEdit>(d, "dtpOd")->setDate(QDate(2012, 3, 15));
        // The end is the last day of the month before the starting month, a year on: 15 March 2012
        // gives 28 February 2013, not 14 March.
        EXPECT_EQ(child<QDateEdit>(d, "dtpDo")->date(), QDate(2013, 2, 28));
    }, false);
    EXPECT_EQ(count(), 1);
}

// A premium typed key by key is stored as the clerk meant it, or refused with the window's word: the
// box keeps what he typed, and no other number is stored.
TEST_F(InsuranceTest, ATypedPremiumIsStoredAsMeantOrRefused)
{
    // The cases come from a shared table. Each holds the keys typed, the amount meant, if there is
    // one, and whether it is too large.
    for (const testsupport::TypedAmountCase& c : testsupport::TypedAmountCases()) {
        SCOPED_TRACE(c.typed.toStdString());
        // Every case starts from an empty table, because the checks below read the premium without
        // a condition and expect either one row or none.
        exec(QStringLiteral("delete from ubezp"));
        ui.clearRecords();
        // Copied out while the script runs, because the dialog and its box are gone when addWith
        // returns.
        QString shown;
        const bool closed = addWith([&](QDialog& d) {
            auto* box = child<QLineEdit>(d, "edSkladki");
            testsupport::TypeAmount(*box, c);
            shown = box->text();
        });
        EXPECT_EQ(shown, c.typed);
        // `meant` may be empty, so it is tested before it is read. An amount of zero is readable
        // but refused just like a text that is no number.
        const bool taken = c.meant && *c.meant > platform::Money();
        EXPECT_EQ(closed, taken);
        if (taken) {
            EXPECT_EQ(value(QStringLiteral("select skladki::text from ubezp_")).toString(), c.meant->toExactString());
        } else {
            EXPECT_EQ(count(), 0);
            // Two different words: one for an amount beyond the range, one for every other bad
            // entry.
            EXPECT_EQ(ui.lastMessage(), c.tooLarge ? platform::AmountOutOfRangeText() : records::BadInsuranceText);
        }
    }
}

// Takes the add through its refusals one by one, and ends with a failure on the server that the
// clerk can get past by clicking OK again.
TEST_F(InsuranceTest, AddStoresNothingOnBadInputAClosedGuardOrAFailedRecomputation)
{
    // A premium of zero and a scope that is no number. Each is tried in a dialog of its own, with
    // the rest of the proposal left valid.
    const std::pair<const char*, QString> bad[] = {{"edSkladki", QStringLiteral("0")},
                                                   {"edZakres", QStringLiteral("abc")}};
    for (const auto& [field, text] : bad) {
        EXPECT_FALSE(addWith([&](QDialog& d) { child<QLineEdit>(d, field)->setText(text); }));
        EXPECT_EQ(ui.lastMessage(), records::BadInsuranceText);
    }
    // The proposed start is 2012-07-01, so this end lies before it.
    EXPECT_FALSE(addWith([](QDialog& d) { child<QDateEdit>(d, "dtpDo")->setDate(QDate(2012, 1, 1)); }));
    EXPECT_EQ(ui.lastMessage(), records::BadInsuranceText);

    exec(QStringLiteral("update use_modified set switcher = 0"));
    // The proposal is left as it is, which makes the closed guard the only possible reason for the
    // refusal.
    EXPECT_FALSE(addWith([](QDialog&) {}));
    EXPECT_EQ(ui.lastMessage(), app::ExSynchroDB().Message());
    exec(QStringLiteral("update use_modified set switcher = 1"));

    breakRecomputation();
    // Built here and not through addWith, because the script clicks OK twice in the same dialog.
    records::TfmUbezpAdd add(central);
    ui.queueDialogScript([&](QDialog& d) {
        auto* ok = child<QPushButton>(d, "bbOk");
        ok->click();
        EXPECT_EQ(ui.lastMessage(), records::InsuranceFailedText);
        EXPECT_TRUE(d.isVisible());
        // The period had to be written before the recomputation could fail over it, so an empty
        // table shows that the two were undone together.
        EXPECT_EQ(count(), 0);
        // A second OK once the server works again stores the period once.
        exec(QStringLiteral("drop function drav.set_workers(integer, varchar)"));
        // The new function succeeds but does nothing. The period can now be stored, while the
        // member's date stays as it was.
        exec(QStringLiteral("create function drav.set_workers(p_wid integer, p_oid varchar) returns void "
                            "language sql as $$ select $$"));
        ok->click();
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    platform::ui().execDialog(add);
    EXPECT_EQ(count(), 1);
    // Still the date from SetUp, since the function put in above changes no member. Only the
    // period itself was added.
    EXPECT_EQ(value(QStringLiteral("select datawaznosci_ubezp::date::text from workers_ where wrk_id = 10")).toString(),
              QStringLiteral("2012-06-30"));
}

// A period already on a list (lista 'L-2013') must not be altered: the edit withdraws it and
// stores a new version. A period with no list is changed where it stands. The two rows take one
// path each.
TEST_F(InsuranceTest, EditVersionsAListedPeriodAndUpdatesAnUnlistedOneInPlace)
{
    exec(QStringLiteral(
        "insert into ubezp (id, wrk_id, relv_id, rodzaj, okres_od, okres_do, zakres, skladki, ubezpieczyciel, uwagi, "
        "wyciag, narv_akcpt, ind, valid, lista) values "
        "(1, 10, '1', 2, '2013-07-01', '2014-06-30', 60000, 310, 'TU Żagiel', 'O''Brien', 'W/7', '2', '1', '1', 'L-2013'), "
        "(2, 10, '1', 1, '2012-07-01', '2013-06-30', 50000, 300, 'TU A', null, null, '3', '0', '1', null)"));
    Dataset& ubezp = central[QStringLiteral("OraUbezp")];
    // The dataset was opened in SetUp, before these rows existed.
    ubezp.refresh();
    ASSERT_EQ(ubezp.rowCount(), 2);
    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {1}));
    // The dialog works on the dataset's current row, so the row must be located and in Edit before
    // the dialog is built.
    ubezp.edit();
    // The yes is queued ahead, because nobody can answer while the script is running.
    ui.queueAnswer(true);
    records::TfmUbezpEdit edit(central);
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_TRUE(child<QCheckBox>(d, "cbInd")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(d, "NarvAkcpt")->isChecked());
        EXPECT_EQ(child<QDateEdit>(d, "dtpOd")->date(), QDate(2013, 7, 1));
        EXPECT_EQ(child<QLineEdit>(d, "dbeZakres")->text(), QStringLiteral("60 000,00"));
        child<QCheckBox>(d, "cbListaNowych")->setChecked(true);
        child<QPushButton>(d, "bbOk")->click();
        // A successful edit leaves the window open, so the script ends it with Rejected. The
        // checks below show that this takes nothing back.
        EXPECT_TRUE(d.isVisible());
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(edit);
    // Reads as narv_akcpt 3, valid 0, lista_old L-2013 and an empty lista shown as "-". The old
    // row went from 2 to 3, was withdrawn, and its list moved to lista_old.
    EXPECT_EQ(value(QStringLiteral("select narv_akcpt || valid || lista_old || coalesce(lista, '-') from ubezp_ where id = 1")).toString(),
              QStringLiteral("30L-2013-"));
    // The new version is the row that is neither 1 nor 2. It takes over the data of the old one,
    // and "011" reads as narv_akcpt 0, ind 1, valid 1.
    EXPECT_EQ(value(QStringLiteral("select rodzaj || '|' || zakres::text || '|' || skladki::text || '|' || ubezpieczyciel || '|' "
                                   "|| uwagi || '|' || wyciag || '|' || narv_akcpt || ind || valid || '|' || okres_od::date::text "
                                   "from ubezp_ where id not in (1, 2)")).toString(),
              QStringLiteral("2|60000.0000|310.0000|TU Żagiel|O'Brien|W/7|011|2013-07-01"));

    // Unlisted: saved in place; its "3" becomes "0".
    ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {2}));
    ubezp.edit();
    records::TfmUbezpEdit again(central);
    ui.queueDialogScript([&](QDialog& d) {
        child<QPushButton>(d, "bbOk")->click();
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(again);
    // Two rows from the start plus the version made by the first edit. The second edit added none.
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(value(QStringLiteral("select narv_akcpt from ubezp_ where id = 2")).toString(), QStringLiteral("0"));
}

// A period another desk changed while its edit window was open is told once and shown as it now
// stands, though the change moved it in the tab's order; the next OK stores the window's marks on
// it and keeps the other desk's change. A period that is gone closes the window with nothing
// stored, and no other period takes its place.
TEST_F(InsuranceTest, EditOfAPeriodAnotherDeskChangedShowsItAsItStandsAndAGoneOneClosesTheWindow)
{
    const QString changed = QString::fromUtf8(platform::dbtext::conflict);
    const QString deleted = QString::fromUtf8(platform::RowDeletedText);
    // Period 2 is the earlier of the two. The other desk will later give it an end after that of
    // period 1.
    exec(QStringLiteral(
        "insert into ubezp (id, wrk_id, relv_id, rodzaj, okres_od, okres_do, zakres, skladki, ubezpieczyciel, uwagi, "
        "narv_akcpt, ind, valid, lista) values "
        "(1, 10, '1', 1, '2013-07-01', '2014-06-30', 60000, 310, 'TU', 'pierwszy', '3', '0', '1', null), "
        "(2, 10, '1', 1, '2012-07-01', '2013-06-30', 50000, 300, 'TU A', 'drugi', '3', '0', '1', null)"));
    Dataset& ubezp = central[QStringLiteral("OraUbezp")];
    // Puts the whole table into one string ordered by id, so a single comparison catches a wrong
    // value, a missing row and an extra one.
    const QString periods =
        QStringLiteral("select string_agg(id || '|' || narv_akcpt || '|' || okres_do::date::text || '|' || uwagi, ';' "
                       "order by id) from ubezp_");
    // Refreshes, finds the period and opens it for editing before the dialog is built. The ASSERT
    // leaves only this lambda when it fails, not the test around it.
    auto editPeriod = [&](int id, const std::function<void(QDialog&)>& script) {
        ubezp.refresh();
        ASSERT_TRUE(ubezp.locate(QStringLiteral("ID"), {id}));
        ubezp.edit();
        records::TfmUbezpEdit edit(central);
        ui.queueDialogScript([&](QDialog& d) {
            script(d);
            return d.result();
        });
        platform::ui().execDialog(edit);
    };

    editPeriod(2, [&](QDialog& d) {
        // Runs after the window has taken its values, so what the window holds is out of date when
        // OK is clicked.
        exec(QStringLiteral("update ubezp set okres_do = '2015-06-30', uwagi = 'od innego biurka' where id = 2"));
        ui.clearRecords();
        child<QPushButton>(d, "bbOk")->click();
        EXPECT_EQ(ui.messageTexts(), QStringList{changed});
        EXPECT_TRUE(d.isVisible());
        // The dataset must still stand on period 2 after reading the rows again. Keeping the row's
        // position instead of its ID could land on period 1.
        EXPECT_EQ(ubezp.value(QStringLiteral("ID")).toInt(), 2);
        EXPECT_EQ(child<QDateEdit>(d, "dtpDo")->date(), QDate(2015, 6, 30));
        EXPECT_EQ(child<QPlainTextEdit>(d, "dbmeUwagi")->toPlainText(), QStringLiteral("od innego biurka"));
        // Cleared again, so that the check after the second OK sees only what that click causes.
        // The conflict must not be reported twice.
        ui.clearRecords();
        child<QPushButton>(d, "bbOk")->click();
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
        d.reject();
    });
    // In period 2 the 0 comes from this window's save, the end date and the remark from the other
    // desk. Period 1 is untouched.
    EXPECT_EQ(value(periods).toString(), QStringLiteral("1|3|2014-06-30|pierwszy;2|0|2015-06-30|od innego biurka"));

    editPeriod(1, [&](QDialog& d) {
        exec(QStringLiteral("delete from ubezp where id = 1"));
        ui.clearRecords();
        child<QPushButton>(d, "bbOk")->click();
        EXPECT_EQ(ui.messageTexts(), QStringList{deleted});
        EXPECT_FALSE(d.isVisible());
    });
    // Only period 2 is left, with its values unchanged: the save neither brought the deleted row
    // back nor fell on its neighbour.
    EXPECT_EQ(value(periods).toString(), QStringLiteral("2|0|2015-06-30|od innego biurka"));
    EXPECT_EQ(ubezp.state(), Dataset::State::Browse);
}

// The edit of a listed period takes several writes: the old row is withdrawn, a version is
// inserted, the member is recomputed. The last one fails here, and the first two must go with it.
TEST_F(InsuranceTest, EditRollsBackWholeWhenTheRecomputationFails)
{
    exec(QStringLiteral("insert into ubezp (id, wrk_id, relv_id, rodzaj, okres_od, okres_do, zakres, skladki, "
                        "ubezpieczyciel, narv_akcpt, ind, valid, lista) values "
                        "(1, 10, '1', 1, '2013-07-01', '2014-06-30', 60000, 310, 'TU', '2', '0', '1', 'L-2013')"));
    breakRecomputation();
    Dataset& ubezp = central[QStringLiteral("OraUbezp")];
    ubezp.refresh();
    ubezp.edit();
    ui.queueAnswer(true);
    records::TfmUbezpEdit edit(central);
    ui.queueDialogScript([&](QDialog& d) {
        child<QCheckBox>(d, "cbListaNowych")->setChecked(true);
        child<QPushButton>(d, "bbOk")->click();
        EXPECT_EQ(ui.lastMessage(), records::InsuranceFailedText);
        // The dataset stays in Edit after the failure, so the open window still has a row to work
        // on.
        EXPECT_EQ(ubezp.state(), Dataset::State::Edit);
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(edit);
    EXPECT_EQ(count(), 1);
    // Reads as narv_akcpt 2, valid 1 and lista L-2013, the values inserted above. Together with
    // the count of 1 it shows that neither the withdrawal nor the new version remained.
    EXPECT_EQ(value(QStringLiteral("select narv_akcpt || valid || lista from ubezp_")).toString(), QStringLiteral("21L-2013"));
    EXPECT_EQ(ubezp.state(), Dataset::State::Browse);
}

// A period the member already holds is not stored again: the dialog says it failed and stays with
// its values. Withdrawn versions and periods of another kind are no twins, and twins stored before
// do not stop other periods.
TEST_F(InsuranceTest, AddRefusesAPeriodTheMemberHoldsAlready)
{
    struct Case {
        const char* stored; // kind and VALID of the row stored before, as "kind,valid"
        bool added;
    };
    // Same kind and valid is a twin and refused. Same kind but withdrawn, or valid but of another
    // kind, does not stand in the way.
    const Case cases[] = {{"1,1", false}, {"1,0", true}, {"2,1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        exec(QStringLiteral("delete from ubezp"));
        // "2,1" is split at the comma: 2 goes in as rodzaj and 1 as valid. The dates are those of
        // the period the dialog will add.
        const QString row = QStringLiteral("(10, '1', %1, '2012-07-01', '2013-06-30', 50000, 300, 'TU', '0', '0', '%2', '0')")
                                .arg(QString::fromLatin1(c.stored).section(u',', 0, 0),
                                     QString::fromLatin1(c.stored).section(u',', 1));
        // twice: twins stored before stay and refuse nothing else
        for (int i = 0; i < 2; ++i)
            exec(QStringLiteral("insert into ubezp (wrk_id, relv_id, rodzaj, okres_od, okres_do, zakres, skladki, "
                                "ubezpieczyciel, narv_akcpt, ind, valid, lista) values ") + row);
        ui.clearRecords();
        const bool closed = addWith([](QDialog& d) {
            // Set outright and not left to the proposal, because a case that stored a period may
            // have moved the member's date and the next proposal with it.
            child<QDateEdit>(d, "dtpOd")->setDate(QDate(2012, 7, 1));
            // Marks the row added by the dialog, so it can be counted apart from the two stored
            // before.
            child<QLineEdit>(d, "edWyciag")->setText(QStringLiteral("WB/2"));
        });
        EXPECT_EQ(closed, c.added);
        EXPECT_EQ(count(QStringLiteral("wyciag = 'WB/2'")), c.added ? 1 : 0);
        EXPECT_EQ(ui.messageTexts(), c.added ? QStringList() : QStringList{records::InsuranceFailedText});
    }
    // The stored twins take another period all the same.
    EXPECT_TRUE(addWith([](QDialog& d) { child<QDateEdit>(d, "dtpOd")->setDate(QDate(2014, 7, 1)); }));
    EXPECT_EQ(count(QStringLiteral("okres_od = '2014-07-01'")), 1);
}

// Two desks, each on its own central connection, adding the same periods for one member at the
// same moments: each period is stored once, the other desk's add fails.
TEST_F(InsuranceTest, TwoDesksAddingOnePeriodAtOnceStoreItOnce)
{
    // A single round might pass by luck of timing. Twelve rounds give the two desks twelve chances
    // to collide.
    constexpr int Rounds = 12;
    const platform::ConnectionParams server = central.dbBud().params();
    // `arrived` is the meeting point of the two threads. The other two counters sort the outcomes,
    // and the mutex guards the list of errors, which both threads may write.
    std::atomic<int> arrived{0};
    std::atomic<int> added{0};
    std::atomic<int> refused{0};
    std::mutex errorsLock;
    QStringList errors;
    // Run by both threads. Each builds its own Tdb and datasets, so they share nothing but the
    // server and the counters above.
    const auto desk = [&] {
        try {
            data::Tdb tdb;
            tdb.SetLogin(server.userName, server.password, server.databaseName);
            tdb.Connect();
            Dataset& workers = tdb[QStringLiteral("OraWorkers")];
            // Joining LOCALLIMITS on both parts of the key narrows the members to those entered
            // there.
            workers.setSelectSql(data::Tdb::MemberSelect()
                                 + QStringLiteral(", LOCALLIMITS l where l.wrk_id = WORKERS_.wrk_id "
                                                  "and l.relv_id = WORKERS_.relv_id"));
            workers.open();
            tdb[QStringLiteral("OraUbezp")].open();
            for (int round = 0; round < Rounds; ++round) {
                // A new period for each round, from 2030-01-01 to 2041-01-01, so a refusal can
                // only come from the other desk's add in the same round.
                const QDate from = QDate(2030, 1, 1).addYears(round);
                records::InsuranceEntry entry{1, from, records::insuranceEnd(from), QStringLiteral("50000"),
                                              QStringLiteral("300"), QStringLiteral("TU"), {}, {}, false, false};
                // both desks press OK together
                ++arrived;
                // Each desk adds one on arrival and waits for the other: the count must reach 2 in
                // the first round and 24 in the last. Neither can get a round ahead.
                while (arrived < 2 * (round + 1))
                    std::this_thread::yield();
                // Failures are caught inside the round, so a refused desk goes on to the next one,
                // where the other desk waits for it.
                try {
                    records::addInsurancePeriod(tdb, entry);
                    ++added;
                } catch (const platform::DbError& e) {
                    // A database error is caught ahead of std::runtime_error and noted as an
                    // error. It must not pass for the orderly refusal counted below.
                    std::lock_guard lock(errorsLock);
                    errors << e.message();
                } catch (const std::runtime_error&) {
                    ++refused;
                }
            }
        } catch (const std::exception& e) {
            // An exception that left the thread's function would end the whole program, so
            // failures while connecting or opening are collected here as well.
            std::lock_guard lock(errorsLock);
            errors << QString::fromUtf8(e.what());
        }
    };
    std::thread a(desk);
    std::thread b(desk);
    // Both threads are joined before the list of errors is read without the lock.
    a.join();
    b.join();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // Of the 24 attempts 12 must succeed and 12 be refused, one of each for every round.
    EXPECT_EQ(added.load(), Rounds);
    EXPECT_EQ(refused.load(), Rounds);
    EXPECT_EQ(count(), Rounds);
    // Twelve rows in all and twelve different starting dates among the valid ones: no period is
    // missing and none is stored twice.
    EXPECT_EQ(value(QStringLiteral("select count(distinct okres_od) from ubezp_ where valid = '1'")).toInt(), Rounds);
}
