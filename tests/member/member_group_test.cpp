// The group suspension entry: its debts per member, one pass over the whole selection, re-runs
// that add nothing, and the write guard read before anything is written; the list operations; and
// both runs standing at a member's message while another desk, a process of its own, saves a
// member the run has written.
#include "data/TdmFib.h"
#include "member/GroupSuspension.h"
#include "member/MemberBatches.h"
#include "member/TfmListaOpAdd.h"
#include "member/TfmZawieszAddAll.h"
#include "platform/ScriptedUiService.h"
#include "platform/StatementCounters.h"
#include "platform/SqlStatement.h"
#include "tests/data/FibTestSupport.h"
#include "tests/register/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <tuple>

#include <functional>
#include <utility>

using namespace member;
using namespace Qt::StringLiterals;
using platform::Money;

// Calls the debt rule directly, with no database: an active member's debts are worked out from his
// last paid days and the yearly fees, a suspended one's are taken from his latest entry, and the
// other states tried here get none.
TEST(GroupSuspensionRules, DebtsFollowTheMembersState)
{
    // The month beginning on the start day is not owed: paid to 31 December 2025 and suspended
    // from 1 March 2026 leaves two months. The yearly 400 gives 33 whole zloty a month and 120
    // gives 10, hence 66 and 20.
    const QDate start(2026, 3, 1);
    // The 70 differs from the computed 66 on purpose, so a case that copies the entry can be told
    // from one that computes. The second amount is 20 either way and tells nothing apart.
    const std::pair debts{Money::fromZloty(70), Money::fromZloty(20)};
    struct Case {
        int state;
        bool withEntry;
        // An empty value means the entry is stored with no debts at all, which is not the same as
        // debts of zero.
        std::optional<std::pair<Money, Money>> expected;
    };
    const Case cases[] = {
        {1, false, std::pair{Money::fromZloty(66), Money::fromZloty(20)}},  // Jan and Feb at 33 and 10
        {1, true, std::pair{Money::fromZloty(66), Money::fromZloty(20)}},   // an active member is computed
        {3, true, debts},                                                    // a suspended one keeps his entry's
        {3, false, std::nullopt},
        {6, true, std::nullopt},                                             // struck off
        {9, false, std::nullopt},                                            // candidate
    };
    for (const Case& c : cases) {
        // A new member for each case, so the debts set for one case cannot leak into the next and
        // latestDebts stays empty unless the case asks for an entry.
        GroupMember g;
        g.member.state = c.state;
        g.lastPaid = {QDate(2025, 12, 31), QDate(2025, 12, 31)};
        if (c.withEntry)
            g.latestDebts = debts;
        EXPECT_EQ(GroupEntryDebts(g, start, 400, 120), c.expected) << "state " << c.state << " entry " << c.withEntry;
    }
}

namespace {

// Gives each test its own database, a scripted user interface that records messages instead of
// showing them, and helpers that insert members, run the group dialog and read the entries back as
// text.
class GroupSuspensionTest : public ::testing::Test {
protected:
    void SetUp() override { fib.Connect(testsupport::freshLocalDatabase(u"member_group"_s), fibtest::localParams()); }

    platform::Transaction& tx() { return fib.ibTrans(); }

    // Inserts a member and returns his wrk_id. The default validity of 2002-12-31 plays the part
    // of an empty date throughout these tests, as it does for the end of an entry still open.
    int member(const QString& number, int state, const QString& validUntil = u"2002-12-31"_s)
    {
        tx().exec(u"insert into workers (nr_ident, short_nr, transgr, nazwisko, imiona, stan, dataprzyjecia, nruchwaly, "
                  "datawaznosci, datawaznosci_ubezp) values (:NR, :NR, 0, 'Nowak', 'Jan', :S, '2020-05-10', "
                  "'1/P/2020', :V, '2002-12-31')"_s,
                  {{u"NR"_s, number}, {u"S"_s, state}, {u"V"_s, validUntil}});
        // Read in the transaction that made the insert, so the new row is seen before it is
        // committed. It finds the right member only while ids grow and nobody else is inserting.
        const int wrk = tx().queryValue(u"select max(wrk_id) from workers"_s).toInt();
        // The state the entries' trigger would give is set after the member's row, as the card does.
        tx().exec(u"update workers set stan = :S where wrk_id = :W"_s, {{u"S"_s, state}, {u"W"_s, wrk}});
        // Committed at once, so that other connections can see the member too; the two-desk tests
        // depend on that.
        tx().commitRetaining();
        return wrk;
    }
    // The dialog's surroundings with fixed values: 400 and 120 a year, that is 33 and 10 a month,
    // and a fixed today, so results do not move with the calendar. It points into the fixture, so
    // a dialog built on it must not outlive the test.
    TfmZawieszAdd::Context context()
    {
        TfmZawieszAdd::Context c;
        c.fib = &fib;
        c.fee = app::feeReaderOn(fib.ibdGalmo);
        c.feeRelv = 400;
        c.feeNarv = 120;
        c.today = QDate(2026, 3, 15);
        c.refreshMember = [this] { ++refreshed; };
        return c;
    }
    // One line per entry, columns joined by a bar, ordered by member number and then by entry id.
    // A missing debt reads as -1, which keeps it apart from a debt of 0.
    QStringList entries()
    {
        return testsupport::queryRows(tx().database(),
                                      u"select w.nr_ident, z.rodzaj, cast(z.data_od as date), z.uchwala_od, "
                                      "z.odwiesz_wpisowe, coalesce(cast(z.dlug as numeric(18,2)), -1), "
                                      "coalesce(cast(z.dlug_k as numeric(18,2)), -1) from zawiesz z "
                                      "join workers w on w.wrk_id = z.wrk_id order by w.nr_ident, z.id"_s);
    }
    // Fills in the dialog and calls the OK handler directly, with no modal loop. The selection
    // takes only numbers starting with G, so a test places a member inside or outside the group by
    // his number alone.
    void run(TfmZawieszAddAll& dialog, const QString& resolution, const QDate& start)
    {
        dialog.SelectionSql = {u"select distinct workers.wrk_id from workers where workers.nr_ident starting with ?"_s,
                               {u"G"_s}};
        dialog.edUchwalaOd->setText(resolution);
        dialog.dtpOd->setDate(start);
        dialog.bbOkClick();
    }

    data::TdmFib fib;
    platform::ScriptedUiService ui;
    // Declared after ui, so it is destroyed before the service it was given.
    platform::ScopedUiService uiGuard{ui};
    int refreshed = 0;
};

} // namespace

TEST_F(GroupSuspensionTest, EveryMemberGetsHisEntryOnceWithHisDebts)
{
    // Both fees are paid to the end of 2025, each in its own table with its own kind, so January
    // and February 2026 remain: 2 x 33 = 66 and 2 x 10 = 20.
    const int paid = member(u"G1"_s, 1);
    tx().exec(u"insert into wplaty (wrk_id, datawplaty, kwota, rodzaj, okres_od, okres_do, valid) "
              "values (:W, '2025-01-05', 100, 2, '2025-01-01', '2025-12-31', '1')"_s, {{u"W"_s, paid}});
    tx().exec(u"insert into wplaty_narv (wrk_id, datawplaty, kwota, rodzaj, okres_od, okres_do, valid) "
              "values (:W, '2025-01-05', 100, 3, '2025-01-01', '2025-12-31', '1')"_s, {{u"W"_s, paid}});
    member(u"G2"_s, 1);  // no payments and no validity: counted from his admission
    member(u"G3"_s, 9);
    // Inserted as active; the earlier entry added next is what suspends him. Its 123.45 matches no
    // multiple of 33, so finding it in the new entry proves it was carried over.
    const int suspended = member(u"G4"_s, 1);
    tx().exec(u"insert into zawiesz (id, wrk_id, rodzaj, data_od, uchwala_od, datauchwaly_od, data_do, datauchwaly_do, "
              "odwiesz_wpisowe, dlug, dlug_k, valid) values (gen_id(ID_ZAW, 1), :W, 2, '2025-06-01', '5/2025', "
              "'2025-05-20', '2002-12-31', '2002-12-31', 0, 123.45, 10, '1')"_s,
              {{u"W"_s, suspended}});
    member(u"X1"_s, 1);  // outside the selection
    tx().commitRetaining();
    // Checks the setup before relying on it: the database itself must have moved the member to the
    // state of his entry's kind, 2. Otherwise he would be treated as active and his debts
    // computed.
    ASSERT_EQ(testsupport::queryRows(tx().database(), u"select stan from workers where nr_ident = 'G4'"_s),
              QStringList{u"2"_s});

    const QDate start(2026, 3, 1);
    {
        // Kept in its own block so that this dialog is gone before the second one repeats the same
        // entry.
        TfmZawieszAddAll dialog(context(), QDate(2020, 5, 10));
        EXPECT_EQ(dialog.cbPowod->count(), 7) << "no transfer in a group";
        // The reason preselected at index 1 is the one stored as kind 3 in the rows expected
        // below.
        EXPECT_EQ(dialog.cbPowod->currentIndex(), 1);
        EXPECT_TRUE(dialog.cbWpisowe->isChecked());
        // The apostrophe shows that the resolution number reaches the database as a value and
        // comes back unchanged.
        run(dialog, u"O'Brien 7/2026"_s, start);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Counts the entries this run added, not the rows in the table: there are five rows
        // because G4 already had one.
        EXPECT_EQ(dialog.Outcome.added, 4);
        EXPECT_TRUE(dialog.isEnabled());
    }
    // G2 owes 69 months: 7 in 2020, 60 in 2021 to 2025 and 2 in 2026, so 69 x 33 = 2277 and 69 x
    // 10 = 690. The candidate G3 gets an entry without debts, and G4's old row stays as it was.
    const QStringList expected{
        u"G1|3|2026-03-01|O'Brien 7/2026|1|66|20"_s,
        u"G2|3|2026-03-01|O'Brien 7/2026|1|2277|690"_s,  // June 2020 to February 2026, not from 2002
        u"G3|3|2026-03-01|O'Brien 7/2026|1|-1|-1"_s,
        u"G4|2|2025-06-01|5/2025|0|123.45|10"_s,
        u"G4|3|2026-03-01|O'Brien 7/2026|1|123.45|10"_s,
    };
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();
    // The refresh is called once for the whole run, not once for each of the four members.
    EXPECT_EQ(refreshed, 1);

    // The same entry again adds nothing and says nothing.
    TfmZawieszAddAll again(context(), QDate(2020, 5, 10));
    run(again, u"O'Brien 7/2026"_s, start);
    EXPECT_EQ(again.Outcome.added, 0);
    EXPECT_EQ(again.Outcome.skipped, 4);
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

// Fees paid through "Dodawanie", which books them without a period, pay their months as the
// underpayment counts them: the whole year, or half of it.
TEST_F(GroupSuspensionTest, FeesPaidWithoutAPeriodPayTheirMonths)
{
    // Books both payments for a new active member with the empty date at both ends of the period,
    // so the months covered can only follow from the amounts.
    const auto paidWithoutPeriod = [this](const QString& number, int regional, int national) {
        const int wrk = member(number, 1);
        // Moves the admission into 2026, so the count of months starts in January and earlier
        // years add nothing to the debt.
        tx().exec(u"update workers set dataprzyjecia = '2026-01-05' where wrk_id = :W"_s, {{u"W"_s, wrk}});
        // The table name is put into the text because a statement parameter can stand only for a
        // value; the values themselves stay bound.
        for (const auto& [table, kind, amount] : {std::tuple{"wplaty", 2, regional}, std::tuple{"wplaty_narv", 3, national}})
            tx().exec(u"insert into %1 (wrk_id, datawplaty, kwota, rodzaj, okres_od, okres_do, valid) "
                      "values (:W, '2026-01-20', :K, :R, '2002-12-31', '2002-12-31', '1')"_s.arg(QLatin1String(table)),
                      {{u"W"_s, wrk}, {u"K"_s, amount}, {u"R"_s, kind}});
        tx().commitRetaining();
    };
    // 400 and 120 are the full yearly fees and pay all twelve months. The halves paid for G2, 200
    // and 60, cover January to June.
    paidWithoutPeriod(u"G1"_s, 400, 120);
    paidWithoutPeriod(u"G2"_s, 200, 60);
    TfmZawieszAddAll dialog(context(), QDate(2026, 1, 5));
    run(dialog, u"8/2026"_s, QDate(2026, 9, 15));
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui.messageTexts().join(u'|').toStdString();
    // With a start on the 15th the starting month is owed as well, unlike a start on the 1st. G2
    // therefore owes July, August and September: 3 x 33 = 99 and 3 x 10 = 30.
    EXPECT_EQ(entries(), (QStringList{u"G1|3|2026-09-15|8/2026|1|0|0"_s,
                                      u"G2|3|2026-09-15|8/2026|1|99|30"_s}))  // July to September
        << "paid to June";
}

// The group entry stores for each active member what the single entry offers him on the same day:
// among them members admitted again after their last paid periods (or valid only to a day before
// their admission, or known only by the day they were added), whom the fee rule owes nothing
// before their admission month.
TEST_F(GroupSuspensionTest, EachMemberOwesWhatTheSingleEntryOffersHim)
{
    // Records one payment in each table for a period from 2015 to the given day, so the regional
    // and the national fee are paid to the same date.
    const auto paidTo = [this](int wrk, const QString& end) {
        for (const auto& [table, kind] : {std::pair{"wplaty", 2}, std::pair{"wplaty_narv", 3}})
            tx().exec(u"insert into %1 (wrk_id, datawplaty, kwota, rodzaj, okres_od, okres_do, valid) "
                      "values (:W, '2015-01-05', 100, :R, '2015-01-01', :E, '1')"_s.arg(QLatin1String(table)),
                      {{u"W"_s, wrk}, {u"R"_s, kind}, {u"E"_s, end}});
    };
    // Paid and valid to the end of 2017 but admitted in May 2020. The gap between is not owed: 8 +
    // 60 + 2 = 70 months, giving 2310 and 700.
    const int readmitted = member(u"G1"_s, 1, u"2017-12-31"_s);
    paidTo(readmitted, u"2017-12-31"_s);
    member(u"G2"_s, 1, u"2015-12-31"_s);  // no payments, valid to a day before his admission
    const int added = member(u"G3"_s, 1);
    // Without an admission date the day he was added takes its place: July 2024 to February 2026
    // is 6 + 12 + 2 = 20 months, giving 660 and 200.
    tx().exec(u"update workers set dataprzyjecia = null, datadodania = '2024-07-15' where wrk_id = :W"_s, {{u"W"_s, added}});
    const int paid = member(u"G4"_s, 1);
    paidTo(paid, u"2025-12-31"_s);
    tx().commitRetaining();

    const QDate start(2026, 3, 1);
    QStringList offered;
    const QStringList numbers{u"G1"_s, u"G2"_s, u"G3"_s, u"G4"_s};
    for (const QString& number : numbers) {
        const int wrk = tx().queryValue(u"select wrk_id from workers where nr_ident = :N"_s, {{u"N"_s, number}}).toInt();
        // The single dialog is only opened and read, never confirmed. An entry saved here would
        // suspend the member, and the group run below would no longer compute his debts.
        TfmZawieszAdd single(context(), wrk);
        // The start must be set before the debts are read, because they depend on it.
        single.dtpOd->setDate(start);
        offered << number + u'|' + single.Debt.toExactString() + u'|' + single.DebtNational.toExactString();
    }
    // The amounts are also pinned as literals, so the two dialogs cannot pass by sharing the same
    // wrong result. G2 shows that the two fees may begin differently: 70 months regionally, 69
    // nationally.
    EXPECT_EQ(offered, (QStringList{u"G1|2310.0000|700.0000"_s,  // May 2020 to February 2026
                                    u"G2|2310.0000|690.0000"_s,  // nationally from his admission day
                                    u"G3|660.0000|200.0000"_s,   // July 2024 on
                                    u"G4|66.0000|20.0000"_s}));

    TfmZawieszAddAll group(context(), QDate(2020, 5, 10));
    run(group, u"9/2026"_s, start);
    ASSERT_EQ(group.Outcome.added, 4) << ui.messageTexts().join(u'|').toStdString();
    QStringList stored;
    // The debts are fetched as text and parsed into Money, so both sides are compared in the same
    // exact form with no floating point between. The query lives only as long as the loop.
    for (platform::Query q(tx(), platform::SqlStatement::text(u"select w.nr_ident, cast(z.dlug as varchar(30)), "
                                                              "cast(z.dlug_k as varchar(30)) from zawiesz z join workers w "
                                                              "on w.wrk_id = z.wrk_id order by w.nr_ident"_s));
         q.next();)
        stored << q.value(0).toString() + u'|' + Money::parse(q.value(1).toString())->toExactString() + u'|'
                + Money::parse(q.value(2).toString())->toExactString();
    EXPECT_EQ(stored, offered);
}

// The months the fee rule counts as paid are read for the whole group at once: a group of many
// active members asks the server no more than a group of two.
TEST_F(GroupSuspensionTest, TheRuleIsReadForTheWholeGroupAtOnce)
{
    // Returns how many statements reading a group of the given size takes. The table is emptied
    // first so that the group holds exactly that many members, all of them active.
    const auto statementsFor = [this](int count) {
        tx().exec(u"delete from workers"_s);
        tx().commitRetaining();
        for (int i = 0; i < count; ++i)
            member(u"R%1"_s.arg(i), 1);
        // The counter keeps running, so it is read after the inserts; only the difference made by
        // ReadGroupMembers is returned.
        const auto before = platform::statementcounters::read();
        const QList<GroupMember> members = ReadGroupMembers(tx(), platform::SqlStatement::text(u"select wrk_id from workers"_s));
        EXPECT_EQ(members.size(), count);
        return platform::statementcounters::read().statements - before.statements;
    };
    // One extra statement per member would make the second figure larger by 38.
    EXPECT_EQ(statementsFor(2), statementsFor(40));
}

// Three refusals one after another on the same dialog: an empty number, a year without fees and a
// closed write guard. The final check that no entry exists covers all three.
TEST_F(GroupSuspensionTest, NothingIsWrittenWithoutANumberFeesOrTheWriteGuard)
{
    member(u"G1"_s, 1);
    TfmZawieszAddAll dialog(context(), QDate(2020, 5, 10));
    run(dialog, u""_s, QDate(2026, 3, 1));
    run(dialog, u"1/2040"_s, QDate(2040, 3, 1));
    EXPECT_EQ(ui.messageTexts(), (QStringList{u"Nie podano numeru uchwały!"_s,
                                              u"Brak zdefiniowanych składek na rok 2040\nSkontaktuj się z administratorem systemu."_s}));
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // A switcher of 0 closes the write guard. It is committed so that the guard is found closed
    // whichever transaction reads it.
    tx().exec(u"update use_modified set switcher = 0"_s);
    tx().commitRetaining();
    // The number and the year are valid this time, so only the guard can stop the run.
    run(dialog, u"1/2026"_s, QDate(2026, 3, 1));
    EXPECT_TRUE(ui.lastMessage().startsWith(u"Trwa synchronizacja baz"_s));
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(GroupSuspensionTest, WithoutTheCurrentYearsFeesAnActiveMembersDebtIsRefusedNotStoredAsZero)
{
    member(u"G1"_s, 9);
    TfmZawieszAdd::Context c = context();
    // Zero fees would give a debt of 0, which looks like a member who owes nothing. The flag set
    // below is what tells missing fees from that, and the odd year 2027 shows that the message
    // names feesYear, not the year of the start.
    c.feeRelv = c.feeNarv = 0;
    c.feesYear = 2027;
    c.debtFeesDefined = false;
    {
        // Candidates only: no debt is computed, so the entries are stored.
        TfmZawieszAddAll dialog(c, QDate(2020, 5, 10));
        run(dialog, u"2/2026"_s, QDate(2026, 3, 1));
        EXPECT_EQ(dialog.Outcome.added, 1);
    }
    // One active member is enough to refuse the whole run. The new number and start differ from
    // the stored entry, so G1 is not left out as a repeat: the missing second row means the
    // refusal came before any write.
    member(u"G2"_s, 1);
    TfmZawieszAddAll dialog(c, QDate(2020, 5, 10));
    run(dialog, u"3/2026"_s, QDate(2026, 3, 2));
    EXPECT_EQ(ui.messageTexts(),
              QStringList{u"Brak zdefiniowanych składek na rok 2027\nSkontaktuj się z administratorem systemu."_s});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(entries(), QStringList{u"G1|3|2026-03-01|2/2026|1|-1|-1"_s});
}

TEST_F(GroupSuspensionTest, AMemberTheDatabaseRefusesLeavesEveryOtherEntryAcrossCommits)
{
    // More members than one commit takes; the refused one lies in the second batch.
    const int count = MemberBatches::MembersPerCommit + 10;
    // Padded to four digits to match the numbers the block below builds with lpad. Without the
    // padding the trigger would find nobody to refuse.
    const QString refused = u"G%1"_s.arg(MemberBatches::MembersPerCommit + 5, 4, 10, QLatin1Char('0'));
    // The members are created in a loop on the server, with one statement in place of one per
    // member, since there are more of them than a whole commit batch.
    tx().exec(u"execute block as declare i integer = 1; begin while (i <= %1) do begin "
              "insert into workers (nr_ident, short_nr, transgr, nazwisko, imiona, stan, dataprzyjecia, nruchwaly, "
              "datawaznosci, datawaznosci_ubezp) values ('G' || lpad(:i, 4, '0'), lpad(:i, 5, '0'), 0, 'Nowak', 'Jan', 1, "
              "'2020-05-10', '1/P/2020', '2025-12-31', '2025-12-31'); i = i + 1; end end"_s.arg(count));
    // Dividing by zero makes the database raise an error for this one member's entry and for no
    // other. The number is written into the text because a trigger definition takes no parameters.
    tx().exec(u"create trigger test_refuse for zawiesz active before insert position 99 as begin "
              "if (exists (select 1 from workers w where w.wrk_id = new.wrk_id and w.nr_ident = '%1')) then "
              "new.rodzaj = 1 / 0; end"_s.arg(refused));
    tx().commitRetaining();

    TfmZawieszAddAll dialog(context(), QDate(2020, 5, 10));
    run(dialog, u"8/2026"_s, QDate(2026, 3, 1));
    // Only the refused member is missing, so neither those written before him in his batch nor
    // those after him were lost with him.
    EXPECT_EQ(dialog.Outcome.added, count - 1);
    EXPECT_EQ(dialog.Outcome.failedNumbers, QStringList{refused});
    // Failures are gathered into one message that lists the numbers, not shown one by one.
    EXPECT_EQ(ui.messageTexts(), QStringList{u"Błąd dodawania do rejestru zawieszeń i skreśleń!\n"_s + refused});
    // Every other member holds his entry and the status it gives; the refused one neither.
    EXPECT_EQ(testsupport::queryRows(tx().database(),
                                     u"select count(*), sum(iif(w.stan = 3, 1, 0)) from zawiesz z join workers w on "
                                     "w.wrk_id = z.wrk_id"_s),
              QStringList{u"%1|%1"_s.arg(count - 1)});
    EXPECT_EQ(testsupport::queryRows(tx().database(), u"select stan from workers where nr_ident = '%1'"_s.arg(refused)),
              QStringList{u"1"_s});
}

// ---- list operations

namespace {

// Adds what the list operations need to the group fixture: members whose numbers start with L,
// balances to admit them against, and records of the recomputations and saves the dialog asks for.
class ListOperationTest : public GroupSuspensionTest {
protected:
    TfmListaOpAdd::Context listContext()
    {
        TfmListaOpAdd::Context c;
        c.fib = &fib;
        c.fee = app::feeReaderOn(fib.ibdGalmo);
        c.today = QDate(2026, 3, 15);
        c.feeEntry = 300;
        c.selection = [] {
            return platform::SqlStatement{u"select distinct workers.wrk_id from workers where workers.nr_ident starting with ?"_s,
                                          {u"L"_s}};
        };
        // Only the name of the command is noted, in order; nothing is recomputed, so the tests
        // check what was asked for and not its effect.
        c.recompute = [this](const QString& command) { recomputed << command; };
        c.afterSave = [this] { ++saved; };
        return c;
    }
    // Turns a member into a candidate by clearing the admission date and number that member()
    // fills in, then sets both balances. These are updates, so the balance rows must exist once
    // the member is inserted. In these tests 200 and 250 are enough for admission, 0 and 0 are
    // not.
    int candidate(const QString& number, const char* regional, const char* national)
    {
        const int wrk = member(number, 9);
        tx().exec(u"update workers set dataprzyjecia = null, nruchwaly = null where wrk_id = :W"_s, {{u"W"_s, wrk}});
        tx().exec(u"update saldo set kwota = :K where wrk_id = :W"_s, {{u"K"_s, QString::fromLatin1(regional)}, {u"W"_s, wrk}});
        tx().exec(u"update saldo_narv set kwota = :K where wrk_id = :W"_s,
                  {{u"K"_s, QString::fromLatin1(national)}, {u"W"_s, wrk}});
        tx().commitRetaining();
        return wrk;
    }
    QStringList operations()
    {
        return testsupport::queryRows(tx().database(),
                                      u"select nazwa, operacja, uchwala, cast(data_uchwaly as date), cast(data_prezydium as date), "
                                      "cast(data_od as date), text, key1, username, tpl_wydruk from zdef_listy order by id"_s);
    }
    QStringList recomputed;
    int saved = 0;
};

} // namespace

TEST_F(ListOperationTest, SavingWritesTheTemplateAndTheWholeNumberAndANewOperationTwiceIsTwoRows)
{
    TfmListaOpAdd dialog(listContext());
    // Called by hand because the dialog is never shown; it sets the starting state checked below.
    dialog.FormShow();
    EXPECT_FALSE(dialog.bbExec->isEnabled());
    EXPECT_FALSE(dialog.bbPrint->isEnabled());
    EXPECT_TRUE(dialog.rbZawiesz->isChecked());
    // The admission date offered is the first day of the month after today: 15 March gives 1
    // April.
    EXPECT_EQ(dialog.dtpDataPrzyjecia->date(), QDate(2026, 4, 1));
    dialog.edNazwa->setText(u"Wznowienia marzec"_s);
    dialog.edSzablon->setText(u"/tmp/wznowienia.rtf"_s);
    // A click, unlike setting the button checked, also sends the clicked signal, as a user's
    // choice of the kind would.
    dialog.rbWzn->click();
    EXPECT_TRUE(dialog.pcOperacje->isTabVisible(3));
    EXPECT_FALSE(dialog.pcOperacje->isTabVisible(0));
    dialog.edNrUchwalyWzn->setText(u"12345/O'B/2026/ABCDE"_s);
    dialog.dtpDataUchwalyDo->setDate(QDate(2026, 3, 10));
    dialog.dtpDo->setDate(QDate(2026, 3, 31));
    // Saving does not turn the dialog into an editor of the saved row: a second save from the same
    // dialog inserts a second, identical one.
    dialog.bbListCreateClick();
    dialog.bbListCreateClick();
    EXPECT_EQ(saved, 2);
    const QString row = u"Wznowienia marzec|4|12345/O'B/2026/ABCDE|2026-03-10|2026-03-15|2026-03-31||0|sysdba|/tmp/wznowienia.rtf"_s;
    EXPECT_EQ(operations(), (QStringList{row, row}));

    // Opened again: as stored, all buttons on; a change of kind keeps the other kind's columns.
    const int id = tx().queryValue(u"select max(id) from zdef_listy"_s).toInt();
    TfmListaOpAdd again(listContext());
    // Must be set before FormShow, which loads the stored operation into the fields.
    again.ExistingOperation = id;
    again.FormShow();
    EXPECT_TRUE(again.rbWzn->isChecked());
    EXPECT_EQ(again.edNrUchwalyWzn->text(), u"12345/O'B/2026/ABCDE"_s);
    EXPECT_EQ(again.dtpDataPrez2->date(), QDate(2026, 3, 15));
    EXPECT_TRUE(again.bbExec->isEnabled());
    again.rbKoresp->click();
    again.meOpis->setPlainText(u"Zawiadomienie"_s);
    again.bbListCreateClick();
    EXPECT_EQ(saved, 2) << "an existing operation stays where it is";
    // The kind goes from 4 to 3 and the description is filled, while the resolution number and its
    // date survive. The start date is the one earlier column that changes, from 31 to 15 March.
    EXPECT_EQ(operations().value(1),
              u"Wznowienia marzec|3|12345/O'B/2026/ABCDE|2026-03-10|2026-03-15|2026-03-15|Zawiadomienie|0|sysdba|/tmp/wznowienia.rtf"_s);

    again.edSzablon->clear();
    again.bbPrintClick();
    EXPECT_EQ(ui.lastMessage(), u"Nie podano szablonu wydruku RTF!"_s);
}

TEST_F(ListOperationTest, AnAdmissionRunsForEveryMemberAndAFailingOneDoesNotStopIt)
{
    const int covered = candidate(u"L1"_s, "200", "250");
    const int failing = candidate(u"L2"_s, "200", "250");
    const int poor = candidate(u"L3"_s, "0", "0");
    // The database refuses to write the second member.
    tx().exec(u"create trigger test_refuse for workers active before update position 99 as begin "
              "if (new.nr_ident = 'L2' and new.nruchwaly is not null) then new.stan = 1 / 0; end"_s);
    tx().commitRetaining();

    TfmListaOpAdd dialog(listContext());
    dialog.FormShow();
    dialog.rbPrzyjecie->click();
    dialog.edNrUchwaly->setText(u"3/P/2026"_s);
    dialog.dtpDataUchwaly->setDate(QDate(2026, 2, 20));
    dialog.dtpDataPrzyjecia->setDate(QDate(2026, 3, 1));
    // The first run is answered No: nobody may be admitted, yet the local limits are recomputed.
    ui.setDefaultAnswer(false);
    dialog.bbExecClick();
    EXPECT_EQ(recomputed, QStringList{u"RecalcLocalLimits"_s}) << "No still recomputes";
    // The member's state, admission date and resolution number in one line. Empty columns show as
    // nothing, so an untouched candidate reads 9||.
    const auto state = [this](int wrk) {
        return testsupport::queryRows(tx().database(),
                                      u"select stan, cast(dataprzyjecia as date), nruchwaly from workers where wrk_id = %1"_s.arg(wrk))
            .value(0);
    };
    EXPECT_EQ(state(covered), u"9||"_s);

    // Clears what the refused run recorded; otherwise its messages and its recomputation would be
    // counted with those of the next run.
    ui.clearRecords();
    recomputed.clear();
    ui.queueAnswer(true);
    dialog.bbExecClick();
    EXPECT_EQ(state(covered), u"1|2026-03-01|3/P/2026"_s);
    EXPECT_EQ(state(failing), u"9||"_s);
    EXPECT_EQ(state(poor), u"9||"_s);
    QStringList texts = ui.messageTexts();
    EXPECT_TRUE(texts.contains(u"Operacja dla L2 nie powiodła się!"_s)) << texts.join(u'|').toStdString();
    // L3 comes after the failing L2, so his message being the last shows that the error did not
    // end the loop.
    EXPECT_TRUE(texts.last().startsWith(u"Kandydat nie ma wystarczajacej kwoty"_s)) << "the run went on to L3";
    EXPECT_EQ(recomputed, QStringList{u"RecalcLocalLimits"_s});

    // A suspension changes nobody on a run: only the recomputations, the debts too.
    recomputed.clear();
    dialog.rbZawiesz->click();
    ui.queueAnswer(true);
    dialog.bbExecClick();
    EXPECT_EQ(recomputed, (QStringList{u"RecalcLocalLimits"_s, u"RecalcDebts"_s}));
    EXPECT_EQ(state(covered), u"1|2026-03-01|3/P/2026"_s);
}

// With two candidates in the selection, a guard asked about and reported for each member would
// give two messages. One message and two untouched rows show that the run ends at the first
// refusal.
TEST_F(ListOperationTest, AClosedWriteGuardStopsAnAdmissionWithOneMessage)
{
    const int first = candidate(u"L1"_s, "200", "250");
    const int second = candidate(u"L2"_s, "200", "250");
    tx().exec(u"update use_modified set switcher = 0"_s);
    tx().commitRetaining();
    TfmListaOpAdd dialog(listContext());
    dialog.FormShow();
    dialog.rbPrzyjecie->click();
    dialog.edNrUchwaly->setText(u"3/P/2026"_s);
    ui.queueAnswer(true);
    dialog.bbExecClick();
    EXPECT_EQ(ui.messageTexts().size(), 1) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_TRUE(ui.lastMessage().startsWith(u"Trwa synchronizacja baz"_s)) << ui.lastMessage().toStdString();
    EXPECT_EQ(testsupport::queryRows(tx().database(), u"select count(*) from workers where wrk_id in (%1, %2) and stan = 9 "
                                                      "and nruchwaly is null"_s.arg(first).arg(second)),
              QStringList{u"2"_s});
}

TEST_F(ListOperationTest, AResumptionEndsTheLatestSuspensionOfEveryCoveredMember)
{
    // Builds a suspended member from a candidate: the balances come first, then the active state
    // and a number, and last the open entry of kind 3, which puts him in state 3. Setting the
    // state after the entry would undo the suspension.
    const auto suspended = [this](const QString& number, const char* regional) {
        const int wrk = candidate(number, regional, "250");
        tx().exec(u"update workers set stan = 1, nruchwaly = '1/P/2020' where wrk_id = :W"_s, {{u"W"_s, wrk}});
        tx().exec(u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, odwiesz_wpisowe, dlug, dlug_k) "
                  "values (:W, 3, '2026-01-10', '2002-12-31', 0, 0, 0)"_s,
                  {{u"W"_s, wrk}});
        tx().commitRetaining();
        return wrk;
    };
    const int paid = suspended(u"L1"_s, "200");
    // Only the regional balance is empty, the national one stays at 250, so one balance falling
    // short is enough to keep him suspended.
    const int poor = suspended(u"L2"_s, "0");
    TfmListaOpAdd dialog(listContext());
    dialog.FormShow();
    dialog.rbWzn->click();
    dialog.edNrUchwalyWzn->setText(u"5/O/2026"_s);
    dialog.dtpDataUchwalyDo->setDate(QDate(2026, 6, 20));
    dialog.dtpDo->setDate(QDate(2026, 6, 30));
    ui.queueAnswer(true);
    dialog.bbExecClick();
    const auto entry = [this](int wrk) {
        return testsupport::queryRows(tx().database(),
                                      u"select w.stan, z.uchwala_do, cast(z.data_do as date) from zawiesz z join workers w "
                                      "on w.wrk_id = z.wrk_id where z.wrk_id = %1"_s.arg(wrk))
            .value(0);
    };
    // The member who can pay is active again and his entry carries the number and the end date.
    // The other keeps state 3, no number and the open end of 2002-12-31.
    EXPECT_EQ(entry(paid), u"1|5/O/2026|2026-06-30"_s);
    EXPECT_EQ(entry(poor), u"3||2002-12-31"_s);
    EXPECT_EQ(recomputed, (QStringList{u"RecalcLocalLimits"_s, u"RecalcDebts"_s}));
}

TEST_F(ListOperationTest, AResumptionEndsTheNewestEntryByDateAndAClosedGuardStopsItWithOneMessage)
{
    // Gives the member two open entries whose order of entry is the reverse of their dates, so
    // choosing by the highest id would end the wrong one.
    const auto suspended = [this](const QString& number) {
        const int wrk = candidate(number, "200", "250");
        tx().exec(u"update workers set stan = 1, nruchwaly = '1/P/2020' where wrk_id = :W"_s, {{u"W"_s, wrk}});
        tx().exec(u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, odwiesz_wpisowe, dlug, dlug_k) "
                  "values (:W, 3, '2026-01-10', '2002-12-31', 0, 0, 0)"_s,
                  {{u"W"_s, wrk}});
        // Entered later, dated earlier: not the entry in force.
        tx().exec(u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, odwiesz_wpisowe, dlug, dlug_k) "
                  "values (:W, 2, '2025-05-01', '2002-12-31', 0, 0, 0)"_s,
                  {{u"W"_s, wrk}});
        tx().commitRetaining();
        return wrk;
    };
    const int first = suspended(u"L1"_s);
    const int second = suspended(u"L2"_s);
    // Lists the member's entries from the oldest start on, with a dash where no ending resolution
    // is stored, so the line shows which of the two was ended.
    const auto ended = [this](int wrk) {
        return testsupport::queryRows(tx().database(),
                                      u"select cast(data_od as date), coalesce(uchwala_do, '-') from zawiesz where wrk_id = %1 "
                                      "order by data_od"_s.arg(wrk));
    };
    TfmListaOpAdd dialog(listContext());
    dialog.FormShow();
    dialog.rbWzn->click();
    dialog.edNrUchwalyWzn->setText(u"5/O/2026"_s);
    dialog.dtpDataUchwalyDo->setDate(QDate(2026, 6, 20));
    dialog.dtpDo->setDate(QDate(2026, 6, 30));

    tx().exec(u"update use_modified set switcher = 0"_s);
    tx().commitRetaining();
    ui.queueAnswer(true);
    dialog.bbExecClick();
    EXPECT_EQ(ui.messageTexts().size(), 1) << ui.messageTexts().join(u'|').toStdString();
    EXPECT_TRUE(ui.lastMessage().startsWith(u"Trwa synchronizacja baz"_s)) << ui.lastMessage().toStdString();
    EXPECT_EQ(ended(first), (QStringList{u"2025-05-01|-"_s, u"2026-01-10|-"_s}));

    // The same dialog runs again with the same fields once the guard is open, so the closed guard
    // alone explains why nothing was ended before.
    tx().exec(u"update use_modified set switcher = 1"_s);
    tx().commitRetaining();
    ui.clearRecords();
    ui.queueAnswer(true);
    dialog.bbExecClick();
    for (const int wrk : {first, second})
        EXPECT_EQ(ended(wrk), (QStringList{u"2025-05-01|-"_s, u"2026-01-10|5/O/2026"_s}));
}

// ---- two desks: the run at one, a clerk saving one of its members at another, a process of its own

namespace {

// The run's desk: at the first message it shows, the other desk saves a member.
class DeskAtMessage : public platform::ScriptedUiService {
public:
    std::function<void()> atFirstMessage;
    void message(platform::MessageKind kind, const QString& text, const QString& title) override
    {
        // The message is recorded first, so the test can still read it after the other desk has
        // done its work.
        ScriptedUiService::message(kind, text, title);
        // The callback is taken out before it is called, so it runs once even if more messages
        // follow. It runs inside message(), which keeps the dialog waiting at that point until the
        // other desk has finished.
        if (auto run = std::exchange(atFirstMessage, {}))
            run();
    }
};

// The run on a database of the private server, while its window stands at a member's message: the
// other desk saves a member the run has already written, without waiting, and both desks' writes
// stand.
class RunAndMemberDesks : public ListOperationTest {
protected:
    // Replaces the base setup and does not call it: the second desk is a separate process, so the
    // database has to be on a server that both can connect to. Its name is kept to be handed to
    // that process.
    void SetUp() override
    {
        QDir::setCurrent(testsupport::tempDir());
        database = testsupport::freshServerDatabase(u"group_desks"_s);
        fib.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s,
                               u"password="_s + testsupport::firebirdServer().sysdbaPassword});
    }
    void TearDown() override { fib.Disconnect(); }

    // What the other desk printed when it saved the member at the run's first message ("blocked"
    // when it still waited after 20 s), and how long that took.
    void otherDeskSavesAtTheMessage(int wrk)
    {
        desk.atFirstMessage = [this, wrk] {
            QProcess other;
            // Passes the other process's error output on to the test's own, while its standard
            // output stays readable for the result below.
            other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QElapsedTimer clock;
            clock.start();
            // The helper program has to lie in the same directory as the test program. Its last
            // argument is the remark it saves, which the tests then look for in uwagi.
            other.start(QCoreApplication::applicationDirPath() + u"/member_save_desk"_s,
                        {database, QString::number(wrk), u"z drugiego biurka"_s});
            if (!other.waitForFinished(20000)) {
                // The process is killed and waited for, so that it is not still running when its
                // QProcess object is destroyed.
                other.kill();
                other.waitForFinished();
                otherDesk = u"blocked"_s;
                return;
            }
            otherDesk = QString::fromUtf8(other.readAllStandardOutput()).trimmed();
            otherDeskMs = clock.elapsed();
        };
    }
    // The time starts at -1 and is set only when the other process finished, so the lower bound
    // proves it was measured. Ten seconds is half the time after which the desk counts as blocked.
    void expectSavedAtOnce()
    {
        EXPECT_TRUE(otherDesk.startsWith(u"saved "_s)) << otherDesk.toStdString();
        EXPECT_GE(otherDeskMs, 0);
        EXPECT_LT(otherDeskMs, 10000);
    }
    QString stored(const QString& sql) { return testsupport::queryRows(tx().database(), sql).join(u';'); }

    QString database;
    DeskAtMessage desk;
    // Built after the guard of the base fixture, so the dialogs talk to desk and not to ui.
    // Answers must be queued and messages read on desk in these tests.
    platform::ScopedUiService deskGuard{desk};
    QString otherDesk;
    qint64 otherDeskMs = -1;
};

} // namespace

TEST_F(RunAndMemberDesks, AMemberTheListAdmissionWroteIsSavedAtAnotherDeskWhileTheRunStandsAtAMessage)
{
    const int admitted = candidate(u"L1"_s, "200", "250");
    candidate(u"L2"_s, "0", "0");  // the balances fall short: its message
    // L1 is written before the run reaches L2 and stops at his message. If the run still held L1's
    // row in an open transaction there, the other desk would have to wait.
    otherDeskSavesAtTheMessage(admitted);

    TfmListaOpAdd dialog(listContext());
    dialog.FormShow();
    dialog.rbPrzyjecie->click();
    dialog.edNrUchwaly->setText(u"3/P/2026"_s);
    dialog.dtpDataUchwaly->setDate(QDate(2026, 2, 20));
    dialog.dtpDataPrzyjecia->setDate(QDate(2026, 3, 1));
    desk.queueAnswer(true);
    dialog.bbExecClick();

    EXPECT_TRUE(desk.lastMessage().startsWith(u"Kandydat nie ma wystarczajacej kwoty"_s)) << desk.lastMessage().toStdString();
    expectSavedAtOnce();
    // The date and the number come from the run and the remark from the other desk: neither save
    // has overwritten the other.
    EXPECT_EQ(stored(u"select cast(dataprzyjecia as date), nruchwaly, uwagi from workers where wrk_id = %1"_s.arg(admitted)),
              u"2026-03-01|3/P/2026|z drugiego biurka"_s);
}

TEST_F(RunAndMemberDesks, AMemberTheGroupSuspensionWroteIsSavedAtAnotherDeskWhileTheRunStandsAtAMessage)
{
    const int suspended = member(u"G1"_s, 1);
    member(u"G2"_s, 1);
    // The database refuses the second member's entry: its message.
    tx().exec(u"create trigger test_refuse for zawiesz active before insert position 99 as begin "
              "if (exists (select 1 from workers w where w.wrk_id = new.wrk_id and w.nr_ident = 'G2')) then "
              "new.rodzaj = 1 / 0; end"_s);
    tx().commitRetaining();
    // G1's entry and the state it gives must already be committed when the message about G2
    // appears, or the other desk could not save his row.
    otherDeskSavesAtTheMessage(suspended);

    TfmZawieszAddAll dialog(context(), QDate(2020, 5, 10));
    run(dialog, u"8/2026"_s, QDate(2026, 3, 1));

    EXPECT_EQ(desk.messageTexts(), QStringList{u"Błąd dodawania do rejestru zawieszeń i skreśleń!\nG2"_s});
    expectSavedAtOnce();
    EXPECT_EQ(stored(u"select count(*) from zawiesz where wrk_id = %1"_s.arg(suspended)), u"1"_s);
    // State 3 comes from the run and the remark from the other desk, so the later save did not put
    // back the state from before the suspension.
    EXPECT_EQ(stored(u"select stan, uwagi from workers where wrk_id = %1"_s.arg(suspended)), u"3|z drugiego biurka"_s);
}
