// The member numbers, bank accounts, postcode lookups, acceptance checks and the reading of the
// central register's answers, on a fresh local database where they read one.
#include "app/CheckDigits.h"
#include "data/TdmFib.h"
#include "member/AcceptanceChecks.h"
#include "member/BankAccounts.h"
#include "member/CentralCheck.h"
#include "member/FeeChecks.h"
#include "member/GroupSuspension.h"
#include "member/MemberNumbers.h"
#include "member/Postcodes.h"
#include "member/Resolutions.h"
#include "member/Suspensions.h"
#include "member/TfmWorkersAkc.h"
#include "member/TfmZawieszAdd.h"
#include "member/TfmZawieszCancel.h"
#include "member/TfmZawieszEdit.h"
#include "platform/AmountRange.h"
#include "platform/ScriptedUiService.h"
#include "tests/data/FibTestSupport.h"
#include "tests/register/QtPrinters.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TypedAmounts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <tuple>

#include <gtest/gtest.h>

using namespace member;
using namespace Qt::StringLiterals;

namespace {

// Each test gets its own fresh local database. Rows go in through ibdGalmo or tx(), and the
// functions under test read through tx(), so these tests rely on a read seeing the rows stored
// just before it. Messages and questions land in the scripted ui, where a test looks them up or
// answers them in advance.
class MemberDbTest : public ::testing::Test {
protected:
    // Connecting here instead of in a constructor gives every test a database without rows from
    // the test before; expected values such as "0001" for the first number depend on that.
    void SetUp() override { fib.Connect(testsupport::freshLocalDatabase(u"member"_s), fibtest::localParams()); }

    // The functions under test take a transaction, and this is the same one the fixtures derived
    // from this class write with. A test therefore sees its own writes here even before it commits
    // them.
    platform::Transaction& tx() { return fib.ibTrans(); }

    // The year and running number are cut out counting from the end: in "QEV/BD/0041/12" the last
    // two characters give "12" and the four starting seven from the end give "0041". A chamber
    // code of four characters, as in "QEVX/BO/0050/13", needs no special handling that way. The
    // number has to end in the form NNNN/YY, or the short number stored is wrong.
    void addMember(const QString& number, int transgr, const QString& kontoOk = {}, const QString& kontoKr = {},
                   const QString& surname = u"Kowalski"_s)
    {
        const QString year = number.right(2);
        const QString running = number.mid(number.size() - 7, 4);
        // Accounts left empty are stored as NULL and not as an empty string. STAN 1 makes the row
        // an active member; the derived fixtures overwrite it when a test needs a candidate or
        // another state.
        fib.ibdGalmo.exec(u"INSERT INTO WORKERS (NR_IDENT, SHORT_NR, TRANSGR, KONTO_OK, KONTO_KR, NAZWISKO, IMIONA, STAN) "
                          "VALUES (:NR, :SHORT, :TR, :OK, :KR, :NAZWISKO, 'Jan', 1)"_s,
                          {{u"NR"_s, number}, {u"SHORT"_s, ShortNumber(year, running)}, {u"TR"_s, transgr},
                           {u"OK"_s, kontoOk.isEmpty() ? QVariant() : kontoOk}, {u"KR"_s, kontoKr.isEmpty() ? QVariant() : kontoKr},
                           {u"NAZWISKO"_s, surname}});
    }

    data::TdmFib fib;
    // The order of these two members matters: the guard is constructed from ui, and members are
    // constructed in the order they are declared and destroyed in reverse. The guard therefore
    // goes away before the service it refers to.
    platform::ScriptedUiService ui;
    platform::ScopedUiService uiGuard{ui};
};

} // namespace

// ---- member numbers

TEST(MemberNumbers, PartsShortNumberAndFollowingNumber)
{
    // Year "02" is turned into "01" in the short number, so members of both years share one prefix
    // there, while "12" is kept. The database test below shows that the running numbers of the two
    // years are still kept apart.
    EXPECT_EQ(ShortNumber(u"02"_s, u"0007"_s), u"010007"_s);
    EXPECT_EQ(ShortNumber(u"12"_s, u"0007"_s), u"120007"_s);
    // An empty or unreadable text starts the sequence at "0001", blanks around a number are
    // ignored, and the result is padded to four digits: "123" gives "0124". After "9999" the
    // number grows to five digits and does not wrap round.
    const std::pair<const char*, const char*> following[] = {{"", "0001"}, {"0041", "0042"}, {"123", "0124"},
                                                             {"9999", "10000"}, {" 7 ", "0008"}, {"x1", "0001"}};
    for (const auto& [highest, next] : following)
        EXPECT_EQ(FollowingRunningNumber(QString::fromLatin1(highest)), QString::fromLatin1(next)) << highest;
    // The 4 passed in matches the four characters of the code "QEVX". The parts behind the chamber
    // code have to come out whole although that code is one character longer than "QEV".
    const MemberNumberParts four = SplitMemberNumber(u"QEVX/BO/0050/13"_s, 4);
    EXPECT_EQ(four.branch, u"BO"_s);
    EXPECT_EQ(four.running, u"0050"_s);
    EXPECT_EQ(four.yearCode, u"13"_s);
    // The codes are compared with their case: "TRX" is one of the special chambers, "trx" is not.
    EXPECT_TRUE(IsSpecialNumberingChamber(u"TRX"_s));
    EXPECT_TRUE(IsSpecialNumberingChamber(u"QEV"_s));
    EXPECT_FALSE(IsSpecialNumberingChamber(u"trx"_s));
    EXPECT_FALSE(IsSpecialNumberingChamber(u"FYH"_s));
}

// November and December offer the current and the next year, January the previous and the current
// one, and the other months tried here just their own. The selected value is an index into the
// codes offered.
TEST(MemberNumbers, YearCodesFollowTheMonth)
{
    int countsOf13 = 0;
    // Stands in for the database count and knows only year "13", so the choice between the two
    // codes can be steered with one variable.
    auto count = [&](const QString& code) { return code == u"13" ? countsOf13 : 0; };
    YearCodeChoice december = YearCodes(QDate(2012, 12, 15), count);
    EXPECT_EQ(december.codes, (QStringList{u"12"_s, u"13"_s}));
    // Nobody has a number of year 13 yet, so December 2012 still proposes index 0, which is "12".
    EXPECT_EQ(december.selected, 0);
    countsOf13 = 1;
    // Once one number of year 13 exists, the proposal moves on to the new year, index 1, even as
    // early as November.
    EXPECT_EQ(YearCodes(QDate(2012, 11, 2), count).selected, 1);
    const YearCodeChoice january = YearCodes(QDate(2013, 1, 10), count);
    EXPECT_EQ(january.codes, (QStringList{u"12"_s, u"13"_s}));
    // In January index 1 is the current year; the previous year stays on offer as index 0.
    EXPECT_EQ(january.selected, 1);
    EXPECT_EQ(YearCodes(QDate(2013, 6, 1), count).codes, QStringList{u"13"_s});
    // The code is the last two digits of the year, here at the end of the century. No following
    // year is offered in February.
    EXPECT_EQ(YearCodes(QDate(2099, 2, 1), count).codes, QStringList{u"99"_s});
}

TEST_F(MemberDbTest, NextRunningNumberKeepsSequencesAndYearsApart)
{
    // The dialog's lookup stays prepared between its questions and still sees every number stored since.
    RunningNumberLookup kept;
    // Asking once on the empty table prepares the lookup's query before any row exists. The later
    // questions to the same object then show that it reads the table anew and keeps no earlier
    // result.
    EXPECT_EQ(kept.next(tx(), u"12"_s, false), u"0001"_s);
    EXPECT_EQ(NextRunningNumber(tx(), u"12"_s, false), u"0001"_s);
    addMember(u"QEV/BD/0041/12"_s, 0);
    addMember(u"QEV/TR/0007/12"_s, 1);
    addMember(u"QEV/BD/0099/11"_s, 0);
    addMember(u"QEVX/BO/0050/13"_s, 0);
    addMember(u"QEV/BD/0003/02"_s, 0);
    addMember(u"QEV/BD/0005/01"_s, 0);
    // The highest ordinary number of year 12 is 0041, so 0042 follows. Neither 0007 of the
    // cross-border sequence nor 0099 of year 11 has an influence.
    EXPECT_EQ(NextRunningNumber(tx(), u"12"_s, false), u"0042"_s);
    EXPECT_EQ(NextRunningNumber(tx(), u"12"_s, true), u"0008"_s);
    EXPECT_EQ(NextRunningNumber(tx(), u"11"_s, false), u"0100"_s);
    EXPECT_EQ(NextRunningNumber(tx(), u"13"_s, false), u"0051"_s); // a 4-character chamber code
    // The rows 0003/02 and 0005/01 have the short numbers 010003 and 010005. A search by short
    // number would give 0006 for both years; the expected 0004 and 0006 show that the year is
    // taken from the member number itself.
    EXPECT_EQ(NextRunningNumber(tx(), u"02"_s, false), u"0004"_s); // "02" shares the short number "01"
    EXPECT_EQ(NextRunningNumber(tx(), u"01"_s, false), u"0006"_s);
    // The quote is part of the value looked for. No number ends in such a year, so the sequence
    // starts at its beginning and the statement does not fail.
    EXPECT_EQ(NextRunningNumber(tx(), u"1'"_s, false), u"0001"_s);
    // The count takes ordinary and cross-border numbers together: 0041 and 0007 make 2.
    EXPECT_EQ(CountNumbersOfYear(tx(), u"12"_s), 2);
    EXPECT_EQ(kept.next(tx(), u"12"_s, false), u"0042"_s);
    EXPECT_EQ(kept.next(tx(), u"12"_s, true), u"0008"_s);
    // The change is made and committed in a different transaction from the one the lookup reads
    // with. The kept lookup must still see it: 0077 is now the highest, so 0078 follows.
    platform::Transaction& insert = fib.ibTransInsert();
    insert.start();
    insert.exec(u"UPDATE WORKERS SET NR_IDENT = 'QEV/BD/0077/12', SHORT_NR = '120077' WHERE NR_IDENT = 'QEV/BD/0041/12'"_s);
    insert.commit();
    EXPECT_EQ(kept.next(tx(), u"12"_s, false), u"0078"_s);
    // The name has to be read before the connection is closed and opened again on the same file. A
    // statement prepared on the old connection is of no use on the new one, so the kept lookup
    // must prepare itself again and still answer 0078.
    const QString database = fib.ibdGalmo.params().databaseName;
    fib.Disconnect();
    fib.Connect(database, fibtest::localParams());
    EXPECT_EQ(kept.next(tx(), u"12"_s, false), u"0078"_s);
}

// A row whose branch and cross-border flag disagree (stored so by an earlier release) holds its
// running number for the sequence its branch names as well as for the one its flag names.
TEST_F(MemberDbTest, NextRunningNumberPassesRowsWhoseBranchAndFlagDisagree)
{
    // Each case holds the rows as member number and cross-border flag, then the next number
    // expected in the ordinary and in the cross-border sequence.
    struct Case {
        std::vector<std::pair<const char*, int>> rows;
        const char* ordinary;
        const char* crossBorder;
    };
    // In the first case BO/0006 has an ordinary branch but the cross-border flag. It counts for
    // both sequences: the highest of 5 and 6 gives 0007, and the highest of 6 and 2 gives 0007
    // too. In the second case TR/0009 with flag 0 raises both to 0010. The third has no such row,
    // so the sequences go their own ways, 0006 and 0003. The rows of year 11 must not count.
    const Case cases[] = {
        {{{"QEV/BD/0005/12", 0}, {"QEV/BO/0006/12", 1}, {"QEV/TR/0002/12", 1}, {"QEV/BO/0040/11", 1}}, "0007", "0007"},
        {{{"QEV/BD/0005/12", 0}, {"QEV/TR/0009/12", 0}, {"QEV/TR/0002/12", 1}, {"QEV/TR/0040/11", 0}}, "0010", "0010"},
        {{{"QEV/BD/0005/12", 0}, {"QEV/TR/0002/12", 1}}, "0006", "0003"},
    };
    for (const Case& c : cases) {
        // All cases use one database, so the rows of the case before have to go first; a leftover
        // 0009 would raise the numbers of the third case.
        fib.ibdGalmo.exec(u"DELETE FROM WORKERS"_s);
        for (const auto& [number, transgr] : c.rows)
            addMember(QString::fromLatin1(number), transgr);
        RunningNumberLookup kept;
        EXPECT_EQ(kept.next(tx(), u"12"_s, false), QString::fromLatin1(c.ordinary)) << c.rows.size() << c.rows[1].first;
        EXPECT_EQ(kept.next(tx(), u"12"_s, true), QString::fromLatin1(c.crossBorder)) << c.rows.size() << c.rows[1].first;
    }
}

// Numbers migrated or imported into an office's database: a short number that is NULL or not the
// rule's, a cross-border flag that is NULL (rows older than the flag, ordinary members), a running
// number that is no four digits. The next number, the re-check and the database's own refusal read
// the member number itself and count a NULL flag as ordinary.
TEST_F(MemberDbTest, NumbersOfOlderRowsCountWhateverTheirShortNumberAndFlag)
{
    struct Row {
        const char* number;
        const char* shortNr; // nullptr: NULL
        int transgr;         // -1: NULL
    };
    const Row rows[] = {
        {"QEV/BD/0041/26", "260041", 0}, // by the rule
        {"QEV/BD/0060/26", nullptr, 0},  // no short number
        {"QEV/BO/0075/26", "75", 0},     // a short number off the rule
        {"QEV/BO/0153/26", nullptr, -1}, // neither short number nor flag
        {"QEV/TR/0007/26", nullptr, 1},  // cross-border, no short number
        {"QEV/BD/A001/26", "26A001", 0}, // no running number of four digits
        {"QEV/BD/0200/25", nullptr, -1}, // another year
    };
    // Written directly and not with addMember, because addMember works out the short number by the
    // rule and takes no NULL flag. A nullptr and a -1 in the table turn into NULL here.
    for (const Row& r : rows)
        fib.ibdGalmo.exec(u"INSERT INTO WORKERS (NR_IDENT, SHORT_NR, TRANSGR, NAZWISKO, IMIONA, STAN) "
                          "VALUES (:NR, :SHORT, :TR, 'Kowalski', 'Jan', 1)"_s,
                          {{u"NR"_s, QString::fromLatin1(r.number)},
                           {u"SHORT"_s, r.shortNr ? QVariant(QString::fromLatin1(r.shortNr)) : QVariant()},
                           {u"TR"_s, r.transgr < 0 ? QVariant() : QVariant(r.transgr)}});

    // 0153 is the highest ordinary number although its row has neither short number nor flag,
    // hence 0154. The row A001 has no four-digit number and is passed over without an error.
    EXPECT_EQ(NextRunningNumber(tx(), u"26"_s, false), u"0154"_s);
    EXPECT_EQ(NextRunningNumber(tx(), u"26"_s, true), u"0008"_s);
    EXPECT_EQ(NextRunningNumber(tx(), u"25"_s, false), u"0201"_s);
    // Six of the seven rows end in year 26, and the count includes A001: it goes by the year,
    // whether or not the running number can be read.
    EXPECT_EQ(CountNumbersOfYear(tx(), u"26"_s), 6);

    // The numbers asked about carry the branch IS, which no stored row has, so a hit can come only
    // from the running number, the year and the kind. 0153 is taken as an ordinary number yet free
    // as a cross-border one, because its NULL flag counts as ordinary.
    const std::tuple<const char*, bool, bool> taken[] = {
        {"0041", false, true}, {"0060", false, true}, {"0075", false, true}, {"0153", false, true},
        {"0153", true, false}, {"0007", true, true},  {"0007", false, false}, {"0154", false, false},
    };
    for (const auto& [running, crossBorder, expected] : taken)
        EXPECT_EQ(MemberNumberTaken(tx(), u"QEV/IS/%1/26"_s.arg(QString::fromLatin1(running)), QString::fromLatin1(running),
                                    u"26"_s, crossBorder),
                  expected)
            << running << (crossBorder ? " cross-border" : "");

    // The database refuses a second member of a number held, a NULL flag on either side.
    auto stores = [this](const QString& number, const QVariant& transgr) {
        // Reports whether the row could be stored. A refusal has to name WORKERS_UQ_RUNNING; if
        // the insert failed for another reason, such as a missing column value, the check in the
        // handler makes the test fail and does not let it pass as a duplicate.
        try {
            fib.ibdGalmo.exec(u"INSERT INTO WORKERS (NR_IDENT, TRANSGR, NAZWISKO, IMIONA, STAN) "
                              "VALUES (:NR, :TR, 'Nowak', 'Ewa', 1)"_s,
                              {{u"NR"_s, number}, {u"TR"_s, transgr}});
            return true;
        } catch (const platform::DbError& e) {
            EXPECT_TRUE((e.info().ibMessage + e.info().message).toUpper().contains(u"WORKERS_UQ_RUNNING"_s))
                << e.info().message.toStdString();
            return false;
        }
    };
    // Flag 0 meets a stored NULL flag, then a NULL flag meets a stored 0 under a different chamber
    // code, then NULL meets NULL. All three are duplicates: the rule compares running number, year
    // and kind, with NULL read as ordinary.
    EXPECT_FALSE(stores(u"QEV/IS/0153/26"_s, 0));
    EXPECT_FALSE(stores(u"FYH/BD/0060/26"_s, QVariant()));
    EXPECT_FALSE(stores(u"QEV/BO/0153/26"_s, QVariant()));
    // The same running number 0153 is accepted with the cross-border flag, since that kind has its
    // own sequence.
    EXPECT_TRUE(stores(u"QEV/TR/0153/26"_s, 1));
    EXPECT_TRUE(stores(u"QEV/BD/0154/26"_s, QVariant()));
    // The row stored just above with a NULL flag counts at once: 0154 is held, so 0155 is next.
    EXPECT_EQ(NextRunningNumber(tx(), u"26"_s, false), u"0155"_s);
}

// ---- bank accounts

TEST_F(MemberDbTest, RegionalAccountRulesOfTheChambers)
{
    const QString acc = u"1020102600004202"_s;
    struct Case {
        const char* chamber;
        const char* number;
        int virtualAcc;
        QString body; // empty: no account
        const char* message;
    };
    // The chamber decides what follows the base account. For running number 0007 of year 12, FYH
    // appends 000712 and TRX puts the year first, 120007. JOX appends 951 and 0042 without a year.
    // NOJ and BEJ put a branch code before running number and year: NOJ gives 000 for XX and 222
    // for bd, BEJ gives 0 for XX and 3 for WM. QEV raises the last digit of the base account for
    // the branch TR.
    const Case cases[] = {
        {"FYH", "FYH/BD/0007/12", 1, acc + u"000712"_s, ""},
        {"CYŁ", "CYŁ/BD/0007/12", 1, acc + u"000712"_s, ""},
        {"TRX", "TRX/BD/0007/12", 1, acc + u"120007"_s, ""},
        {"QEV", "QEV/TR/0003/12", 1, app::IncrementLastDigit(acc) + u"000312"_s, ""},
        {"QEV", "QEV/BD/0003/12", 1, acc + u"000312"_s, ""},
        {"JOX", "JOX/IS/0042/12", 1, acc + u"9510042"_s, ""},
        {"NOJ", "NOJ/XX/0042/12", 1, acc + u"000004212"_s, ""},
        {"NOJ", "NOJ/bd/0042/12", 1, acc + u"222004212"_s, ""},
        {"BEJ", "BEJ/XX/0042/12", 1, acc + u"0004212"_s, ""},
        {"BEJ", "BEJ/WM/0042/12", 1, acc + u"3004212"_s, ""},
        {"FYH", "FYH/TR/0007/12", 1, QString(), ""},
        {"ABC", "ABC/BD/0007/12", 1, QString(), ""},
        {"FYH", "FYH/BD/007/12", 1, QString(), "Nie można automatycznie wygenerować nr konta.\nNiepoprawny numer członkowski"},
    };
    for (const Case& c : cases) {
        // Without this the last message of an earlier case would still be there, and the cases
        // that expect no message would fail.
        ui.clearRecords();
        AccountSettings s{QString::fromUtf8(c.chamber), acc, u"BANKOK"_s, c.virtualAcc, u"a"_s};
        const QString result = GenerateRegionalAccount(tx(), s, QString::fromUtf8(c.number));
        // The check digits are worked out over the complete body and put in front of it. An empty
        // body in the table means that the function must return an empty string, not check digits
        // alone.
        EXPECT_EQ(result, c.body.isEmpty() ? QString() : app::NrbCheckDigits(c.body) + c.body) << c.number;
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message)) << c.number;
    }
    // With the flag for individual accounts at 0 the chamber's common account comes back
    // unchanged, and the member number plays no part in it.
    EXPECT_EQ(GenerateRegionalAccount(tx(), {u"TRX"_s, acc, u"BANKOK"_s, 0, u"a"_s}, u"TRX/BD/0007/12"_s), u"BANKOK"_s);
    ui.clearRecords();
    // Individual accounts are wanted here, but there is no base account to build them on. The
    // result is empty and the message differs from the one for a malformed member number.
    EXPECT_EQ(GenerateRegionalAccount(tx(), {u"FYH"_s, QString(), QString(), 1, u"a"_s}, u"FYH/BD/0007/12"_s), QString());
    EXPECT_EQ(ui.lastMessage(), u"Nie można automatycznie wygenerować nr konta.\nBłąd generacji nr konta"_s);
}

TEST_F(MemberDbTest, RegionalSequenceReadsOnlyWholeNumbers)
{
    const QString acc = u"1020102600004202"_s;
    // This chamber does not build the account from the member number. It continues the highest
    // number found at the end of the stored accounts.
    const AccountSettings kyt{u"KYT"_s, acc, QString(), 1, u"a"_s};
    // No number stored yet: the first one.
    EXPECT_EQ(GenerateRegionalAccount(tx(), kyt, u"KYT/BD/0001/12"_s).right(6), u"000001"_s);
    // Only the first of the three rows is a proper account of this chamber: the end 00000041 is
    // read as 41. The second contains a blank and the third starts with letters; if their 9999
    // were counted, the next number would be 10000 and not 42.
    addMember(u"KYT/BD/0001/12"_s, 0, u"12"_s + acc + u"00000041"_s);
    addMember(u"KYT/BD/0002/12"_s, 0, u"99 9999"_s);
    addMember(u"KYT/BD/0003/12"_s, 0, u"AB"_s + acc + u"00009999"_s);
    // The member number asked for has 0777 and year 11, neither of which turns up in the result:
    // the sequence runs on at 42 and is written with six digits.
    const QString next = GenerateRegionalAccount(tx(), kyt, u"KYT/BO/0777/11"_s);
    EXPECT_EQ(next, app::NrbCheckDigits(acc + u"000042"_s) + acc + u"000042"_s);
}

TEST(BankAccounts, NationalPartWithinTheRange)
{
    // The range is 1000 to 1999. A highest number below it leads to its first number, so 0 and 999
    // both give 1000. Inside the range the next number follows, up to 1999; from there on -1 says
    // that nothing is left. Without a range the only number handed out is 1, and only while
    // nothing is stored.
    const struct {
        long long highest;
        bool hasRange;
        long long expected;
    } cases[] = {{0, true, 1000}, {999, true, 1000}, {1500, true, 1501}, {1998, true, 1999},
                 {1999, true, -1}, {2000, true, -1}, {0, false, 1}, {5, false, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(NextNationalPart(c.highest, c.hasRange, 1000, 1999), c.expected) << c.highest;
}

TEST_F(MemberDbTest, NationalAccountFromTheChambersRange)
{
    // The "a" at the end is the key under which the range is found: the UPDATE further down
    // changes the row with RELV_ID 'a'. The bank part of the result is not the base account given
    // here but the one that belongs to the range.
    const AccountSettings qev{u"QEV"_s, u"102010260000420270"_s, QString(), 1, u"a"_s};
    const QString bankKr = u"1140200400003702"_s;
    // Nothing is stored yet, so the first number of the range comes out, 10000001, behind the
    // bank's part and after the check digits.
    QString first = GenerateNationalAccount(tx(), qev, u"QEV/BD/0001/12"_s);
    EXPECT_EQ(first, app::NrbCheckDigits(bankKr + u"10000001"_s) + bankKr + u"10000001"_s);
    addMember(u"QEV/BD/0001/12"_s, 0, {}, first);
    addMember(u"QEV/BD/0002/12"_s, 0, {}, u"1234"_s); // typed by hand: not a number of full length
    EXPECT_TRUE(GenerateNationalAccount(tx(), qev, u"QEV/BD/0002/12"_s).endsWith(u"10000002"_s));
    EXPECT_EQ(GenerateNationalAccount(tx(), {u"FYH"_s, QString(), QString(), 1, u"a"_s}, u"FYH/TR/0002/12"_s), QString());
    // The last part of the range is handed out once, then no more.
    fib.ibdGalmo.exec(u"UPDATE KONTA_KR_ZAKRESY SET LAST = 10000002 WHERE RELV_ID = 'a'"_s);
    // With the range shortened to end at 10000002 and that number stored, the highest number
    // equals the last one. The next request returns an empty account and tells the user that no
    // national numbers are left.
    addMember(u"QEV/BD/0003/12"_s, 0, {}, app::NrbCheckDigits(bankKr + u"10000002"_s) + bankKr + u"10000002"_s);
    ui.clearRecords();
    EXPECT_EQ(GenerateNationalAccount(tx(), qev, u"QEV/BD/0004/12"_s), QString());
    EXPECT_EQ(ui.lastMessage(), u"Brak wolnych numerów kont krajowych!"_s);
    // A chamber without a range row: only the first part while none is stored.
    EXPECT_EQ(GenerateNationalAccount(tx(), {u"QEV"_s, QString(), QString(), 1, u"z"_s}, u"QEV/BD/0004/12"_s),
              QString());
}

// ---- postcodes

TEST_F(MemberDbTest, PostcodeLookupsOnlyInTheRegionalOffice)
{
    // The rows cover one postcode with three towns of the same district, one postcode lying in two
    // districts, and one whose district 9 has no circuit.
    for (const char* row : {"('91-901', 'Piaseczno', 1)", "('91-901', 'Józefosław', 1)", "('91-901', 'Żabieniec', 1)",
                            "('91-902', 'Warszawa', 5)", "('91-902', 'Warszawa', 2)", "('91-903', 'Nigdzie', 9)"})
        fib.ibdGalmo.exec(u"INSERT INTO DT_KODY_POCZTOWE (KOD, MIEJSCOWOSC, ID_POWIAT) VALUES "_s + QString::fromUtf8(row));
    const Postcodes bo(fib.ibdGalmo, u"BO"_s);
    EXPECT_EQ(bo.TownFromPostcode(u"91-901"_s).size(), 3);
    EXPECT_TRUE(bo.TownFromPostcode(u"91-901"_s).contains(u"Józefosław"_s));
    // The district comes from the postcode and the circuit from the district: district 1 leads to
    // circuit 1, district 5 to circuit 4, and district 9 to 0, the answer for none.
    EXPECT_EQ(bo.DistrictFromPostcode(u"91-901"_s), 1);
    EXPECT_EQ(bo.CircuitFromPostcode(u"91-901"_s), 1);
    EXPECT_EQ(bo.DistrictFromPostcode(u"91-902"_s), 5); // of two districts, the last returned
    EXPECT_EQ(bo.CircuitFromPostcode(u"91-902"_s), 4);
    EXPECT_EQ(bo.CircuitFromPostcode(u"91-903"_s), 0);
    // Text with quotes is compared as a postcode like any other. It matches no row, and the list
    // is empty.
    EXPECT_TRUE(bo.TownFromPostcode(u"'or'1'"_s).isEmpty());
    // The same rows are in the same database, but for the office "BK" each lookup comes back empty
    // or 0.
    const Postcodes bk(fib.ibdGalmo, u"BK"_s);
    EXPECT_TRUE(bk.TownFromPostcode(u"91-901"_s).isEmpty());
    EXPECT_EQ(bk.DistrictFromPostcode(u"91-901"_s), 0);
    EXPECT_EQ(bk.CircuitFromPostcode(u"91-901"_s), 0);
}

// ---- acceptance checks

namespace {

// A form that passes every check. The cases below change a copy of it, so whatever failure appears
// is due to their change alone. A new required field has to be filled in here as well, otherwise
// the cases start failing on it.
NewMemberForm validForm()
{
    NewMemberForm f;
    f.peselText = u"02070803628"_s;
    f.branch = u"BO"_s;
    f.names = u"Jan"_s;
    f.surname = u"Nowak"_s;
    f.citizenship = u"Polskie"_s;
    f.running = u"0001"_s;
    f.yearCode = u"12"_s;
    f.kontoOk = u"OK"_s;
    f.kontoKr = u"KR"_s;
    f.dPoczta = f.kPoczta = f.cPoczta = u"Warszawa"_s;
    f.dKod = f.kKod = f.cKod = PostcodeBox{u"00-950"_s, true};
    // The untouched mask, with nothing but underscores, counts as no postcode at all and is
    // accepted for the workplace.
    f.pKod = PostcodeBox{u"__-___"_s, true};
    return f;
}

// Shows what differs for a cross-border member: the PESEL may be blank and both accounts empty,
// but workplace, period, object and scope are required. From 1 January to 31 December 2012 is a
// difference of 365 days, the longest period that still passes.
NewMemberForm crossBorderForm()
{
    NewMemberForm f = validForm();
    f.crossBorder = true;
    f.peselText = u"           "_s;
    f.kontoOk.clear();
    f.kontoKr.clear();
    f.pNazwa = u"Budimex"_s;
    f.dataOdTicked = f.dataDoTicked = true;
    f.dataOd = QDate(2012, 1, 1);
    f.dataDo = QDate(2012, 12, 31);
    f.obiekt = u"Most"_s;
    f.zakres = u"Nadzór"_s;
    return f;
}

} // namespace

TEST(AcceptanceChecks, FirstFailingStepWins)
{
    struct Case {
        const char* what;
        std::function<void(NewMemberForm&)> change;
        const char* message; // empty: passes
        const char* focus;
    };
    // Several cases break two things at once to fix the order of the checks: a half-typed PESEL is
    // reported before a missing branch, and a missing branch before missing names. An empty focus
    // means that the failure names no control to jump to.
    const Case cases[] = {
        {"valid", [](NewMemberForm&) {}, "", ""},
        {"blank pesel", [](NewMemberForm& f) { f.peselText = u"           "_s; }, "Nie podano numeru PESEL!", ""},
        {"pesel partly typed, no branch", [](NewMemberForm& f) { f.peselText = u"       0514"_s; f.branch.clear(); },
         "Nie podano pełnego numeru PESEL!", "mePesel"},
        {"cross-border pesel partly typed", [](NewMemberForm& f) { f = crossBorderForm(); f.peselText = u"770101     "_s; },
         "Nie podano pełnego numeru PESEL!", "mePesel"},
        {"registered postcode partly typed", [](NewMemberForm& f) { f.dKod.text = u"00-9__"_s; },
         "Niekompletne dane!\nNie podano adresu zameldowania!", "meDKod"},
        {"correspondence postcode partly typed", [](NewMemberForm& f) { f.kKod.text = u"_0-950"_s; },
         "Niekompletne dane!\nNie podano adresu do korespondencji!", "meKKod"},
        {"journal postcode partly typed", [](NewMemberForm& f) { f.cKod.text = u"0_-___"_s; },
         "Niekompletne dane!\nNie podano adresu do wysyłki czasopism!", "meCKod"},
        {"workplace postcode partly typed", [](NewMemberForm& f) { f.pKod.text = u"00-95_"_s; }, "Niepoprawny kod!", "mePKod"},
        {"foreign postcodes partly typed, empty postcodes",
         [](NewMemberForm& f) {
             // The second value of the box is false for these two, so their half-typed text
             // "10-1__" is accepted. The other two keep true but hold an empty mask, which is not
             // the same as a half-typed code.
             f.dKod = f.pKod = PostcodeBox{u"10-1__"_s, false};
             f.kKod.text = f.cKod.text = u"__-___"_s;
         },
         "", ""},
        {"no branch and no names", [](NewMemberForm& f) { f.branch.clear(); f.names.clear(); }, "Nie wybrano branży!", ""},
        {"names blank", [](NewMemberForm& f) { f.names = u"  "_s; }, "Nie podano imienia!", ""},
        {"no surname", [](NewMemberForm& f) { f.surname.clear(); }, "Nie podano nazwiska!", ""},
        {"no regional account", [](NewMemberForm& f) { f.kontoOk.clear(); }, "Nie wygenerowano konta OK!", ""},
        {"no national account", [](NewMemberForm& f) { f.kontoKr.clear(); }, "Nie wygenerowano konta KR!", ""},
        {"3-digit number", [](NewMemberForm& f) { f.running = u"001"_s; },
         "Niekompletne dane!\nNie podano numeru, imienia, nazwiska lub obywatelstwa", ""},
        {"no correspondence", [](NewMemberForm& f) { f.kPoczta.clear(); }, "Niekompletne dane!\nNie podano adresu do korespondencji!", ""},
        {"no journal address", [](NewMemberForm& f) { f.cPoczta.clear(); },
         "Niekompletne dane!\nNie podano adresu do wysyłki czasopism!", ""},
        {"cross-border valid", [](NewMemberForm& f) { f = crossBorderForm(); }, "", ""},
        {"cross-border no workplace", [](NewMemberForm& f) { f = crossBorderForm(); f.pNazwa.clear(); },
         "Nie podano nazwy miejsca pracy (wymagane dla transgranicznych)!", "mePNazwa"},
        {"cross-border no start", [](NewMemberForm& f) { f = crossBorderForm(); f.dataOdTicked = false; },
         "Nie podano daty początkowej okresu pracy (wymagane dla transgranicznych)!", "cbDataOd"},
        {"cross-border no end", [](NewMemberForm& f) { f = crossBorderForm(); f.dataDoTicked = false; },
         "Nie podano daty końcowej okresu pracy (wymagane dla transgranicznych)!", "cbDataDo"},
        {"equal dates", [](NewMemberForm& f) { f = crossBorderForm(); f.dataDo = f.dataOd; },
         "Data początku okresu pracy musi być wcześniejsza niż data końca!", "dtpDataDo"},
        {"366 days", [](NewMemberForm& f) { f = crossBorderForm(); f.dataDo = QDate(2013, 1, 1); },
         "Okres pracy nie może być dłuższy niż rok!", "dtpDataDo"},
        {"no object", [](NewMemberForm& f) { f = crossBorderForm(); f.obiekt = u" "_s; },
         "Nie podano obiektu, na którym osoba wykonuje usługi (wymagane dla transgranicznych)!", "leObiekt"},
        {"no scope", [](NewMemberForm& f) { f = crossBorderForm(); f.zakres.clear(); },
         "Nie podano zakresu usług (wymagane dla transgranicznych)!", "leZakres"},
    };
    for (const Case& c : cases) {
        NewMemberForm f = validForm();
        // The change works on a fresh valid form each time. Cases for cross-border members replace
        // the whole form first and then break one field of it.
        c.change(f);
        // The services are left empty here: without callbacks the central check and the questions
        // to the database are skipped, so the form alone decides.
        const auto failure = RunAcceptanceChecks(f, AcceptanceServices{});
        if (*c.message == 0) {
            // The text after << is evaluated only if the expectation fails. That is why failure
            // may be dereferenced there although it has no value in the normal case.
            EXPECT_FALSE(failure.has_value()) << c.what << ": " << failure->message.toStdString();
            continue;
        }
        // ASSERT ends the test here if there is no failure, because the next two lines dereference
        // it.
        ASSERT_TRUE(failure.has_value()) << c.what;
        EXPECT_EQ(failure->message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(failure->focus, QString::fromLatin1(c.focus)) << c.what;
    }
}

TEST(AcceptanceChecks, CentralCheckAndRechecksInTheirPlace)
{
    // The callbacks write down their names, so the test sees not just the result but also which
    // questions were asked and in what order.
    QStringList asked;
    AcceptanceServices s;
    s.centralCheck = [&] { asked << u"central"_s; return true; };
    s.numberTaken = [&](const QString&, const QString&, const QString&, bool) { asked << u"number"_s; return false; };
    s.nationalAccountTaken = [&](const QString&) { asked << u"kr"_s; return true; };
    s.regionalAccountTaken = [&](const QString&) { asked << u"ok"_s; return true; };
    auto failure = RunAcceptanceChecks(validForm(), s);
    ASSERT_TRUE(failure);
    // The failure says which value has to be generated again, so the caller need not work it out
    // from the message text.
    EXPECT_EQ(failure->regenerate, Regenerate::NationalAccount);
    EXPECT_EQ(failure->message, u"W czasie wprowadzania danych dodano do bazy osobę o numerze konta krajowego KR, \nzostanie on ponownie wygenerowany!"_s);
    // "ok" is missing from the list: the national account was taken, and the run stops at the
    // first failure without asking about the regional account.
    EXPECT_EQ(asked, (QStringList{u"central"_s, u"number"_s, u"kr"_s}));
    // The regional account counts only where the chamber gives individual ones.
    s.nationalAccountTaken = [](const QString&) { return false; };
    // The callback for the regional account still answers that it is taken, yet the form passes,
    // because virtualAcc has not been set. With virtualAcc at 1 the same answer becomes a failure.
    EXPECT_FALSE(RunAcceptanceChecks(validForm(), s));
    s.virtualAcc = 1;
    EXPECT_EQ(RunAcceptanceChecks(validForm(), s)->regenerate, Regenerate::RegionalAccount);
    // A stopped central check ends silently.
    s.centralCheck = [] { return false; };
    failure = RunAcceptanceChecks(validForm(), s);
    // The run does fail, but with an empty message. A caller has to test whether there is a
    // failure at all and must not take an empty message for success.
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->message.isEmpty());
}

TEST_F(MemberDbTest, RechecksFindTheSameKindUnderAnyPrefixAndBranch)
{
    addMember(u"FYH/BD/0041/12"_s, 0, u"OK1"_s, u"KR1"_s);
    addMember(u"FYH/TR/0007/12"_s, 1, u"OK2"_s, u"KR2"_s);
    // 0041 is held by an ordinary member and 0007 by a cross-border one, both under FYH. Another
    // chamber code or branch does not free a number, while another kind or year does. The percent
    // sign is taken literally and matches nothing. A member number equal to a stored one in full
    // is taken even if the kind asked for differs.
    const std::tuple<const char*, const char*, bool, bool> taken[] = {
        {"QEV/BO/0041/12", "0041", false, true},  {"QEV/TR/0041/12", "0041", true, false},
        {"QEV/TR/0007/12", "0007", true, true},   {"QEV/BO/0041/11", "0041", false, false},
        {"QEV/BO/%/12", "%", false, false},
        // The whole number is held whatever the kind of the member holding it.
        {"FYH/BD/0041/12", "0041", true, true},   {"FYH/TR/0007/12", "0007", false, true},
        {"FYH/BO/0007/12", "0007", false, false},
    };
    for (const auto& [number, running, crossBorder, expected] : taken) {
        const QString nr = QString::fromLatin1(number);
        EXPECT_EQ(MemberNumberTaken(tx(), nr, QString::fromLatin1(running), nr.right(2), crossBorder), expected)
            << number << (crossBorder ? " cross-border" : "");
    }
    EXPECT_TRUE(NationalAccountTaken(tx(), u"KR1"_s));
    EXPECT_FALSE(NationalAccountTaken(tx(), u"KR2"_s)); // cross-border members do not count
    EXPECT_TRUE(RegionalAccountTaken(tx(), u"OK1"_s));
    // The quotes belong to the account looked for, so this finds no row instead of matching every
    // one.
    EXPECT_FALSE(RegionalAccountTaken(tx(), u"x' or '1'='1"_s));
}

// ---- central answers

TEST(CentralAnswers, PersonsStatusAndBlocking)
{
    // A leading blank is tolerated, a trailing one is not: " 4" gives 4 but "1 " gives 100. 100 is
    // the answer for whatever cannot be read as a whole number, the empty text included.
    const std::pair<const char*, int> statuses[] = {{"1", 1}, {"9", 9}, {"-3", -3}, {" 4", 4}, {"1 ", 100},
                                                    {"x", 100}, {"", 100}, {"1a", 100}, {"11", 11}};
    for (const auto& [text, code] : statuses)
        EXPECT_EQ(CentralStatusCode(QString::fromLatin1(text)), code) << '"' << text << '"';
    // The states 0 to 4, 9 and -1 stop a new member from being added; 5 to 8 and 11 do not. 100
    // does not either, so a person whose status cannot be read is no obstacle.
    for (int stan : {0, 1, 2, 3, 4, 9, -1})
        EXPECT_TRUE(BlocksAddition({CentralPerson{{}, {}, {}, {}, {}, stan}})) << stan;
    for (int stan : {5, 6, 7, 8, 11, 100})
        EXPECT_FALSE(BlocksAddition({CentralPerson{{}, {}, {}, {}, {}, stan}})) << stan;
}

TEST(CentralAnswers, DecodedByTheDeclaredCharset)
{
    const QString name = u"Łęcka-Żółć"_s;
    const QByteArray xmlUtf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?><l><o><nazwisko>" + name.toUtf8() + "</nazwisko><stan>1</stan></o></l>";
    // The same name in Windows-1250 bytes, with no prolog to declare it. The "c" is written as
    // \x63 because a plain "c" after \xEA would be read as one more hexadecimal digit of that
    // escape.
    const QByteArray cp1250 = "<l><o><nazwisko>" + QByteArray("\xA3\xEA\x63ka-\xAF\xF3\xB3\xE6") + "</nazwisko></o><o/></l>";
    auto parsedName = [](const QByteArray& body, const QString& charset) {
        const auto persons = ParseCentralAnswer(body, charset);
        return persons && !persons->empty() ? persons->front().nazwisko : u"<none>"_s;
    };
    EXPECT_EQ(parsedName(xmlUtf8, QString()), name);        // the prolog's charset
    EXPECT_EQ(parsedName(cp1250, QString()), name);         // no charset: Windows-1250
    EXPECT_EQ(parsedName(xmlUtf8, u"utf-8"_s), name);       // the header's charset
    const auto persons = ParseCentralAnswer(cp1250, QString());
    ASSERT_TRUE(persons);
    ASSERT_EQ(persons->size(), 2u);
    // The empty element still counts as a person. Its texts are empty and its status is 100, the
    // value for an unreadable status.
    EXPECT_EQ(persons->at(1).nr_ident, QString());          // a person without elements
    EXPECT_EQ(persons->at(1).stan, 100);
    // These must give no result at all, which is not the same as an empty list: an error page or a
    // cut-off answer must not look like "no such person found".
    for (const char* bad : {"", "   ", "<html><body>Error", "<?xml version=\"1.0\"?>", "not xml at all"})
        EXPECT_FALSE(ParseCentralAnswer(QByteArray(bad), QString())) << bad;
}

TEST(CentralAnswers, RequestValuesFromTheirWindows1250Bytes)
{
    // Each byte of the Windows-1250 form is escaped, so a Polish letter gives one escape: Ż
    // becomes %AF, while in UTF-8 it would take two. The blank becomes %20 and not a plus sign.
    EXPECT_EQ(EncodeCentralValue(u"Żółć & Syn"_s), u"%AF%F3%B3%E6%20%26%20Syn"_s);
    EXPECT_EQ(EncodeCentralValue(u"a#b?c=d"_s), u"a%23b%3Fc%3Dd"_s);
    EXPECT_EQ(EncodeCentralValue(u"O'Neill"_s), u"O%27Neill"_s);
    // Blanks of a partly typed PESEL are sent along, five of them here as %20 each. The square
    // brackets of the parameter names stay as they are; only the values are encoded.
    EXPECT_EQ(CentralPeselUrl(u"127.0.0.1:8080"_s, u"123456     "_s),
              u"http://127.0.0.1:8080/talv.php?mode=check&sOptions[Pesel]=123456%20%20%20%20%20"_s);
    EXPECT_EQ(CentralNameUrl(u"host"_s, u"Nowak"_s, u"Jan Maria"_s),
              u"http://host/talv.php?mode=check&sOptions[Nazwisko]=Nowak&sOptions[Imie]=Jan%20Maria"_s);
}

// ---- resolutions

TEST_F(MemberDbTest, ResolutionDatesKeepOneRowPerResolution)
{
    addMember(u"QEV/BO/0001/20"_s, 0);
    const int wrk = fib.ibdGalmo.queryValue(u"select max(wrk_id) from workers"_s).toInt();
    using K = ResolutionKind;
    // Before anything is stored, each kind answers with the agreed empty date, which the code
    // below also passes in to mean "no date".
    for (K kind : {K::Admission, K::SuspensionStart, K::SuspensionEnd})
        EXPECT_EQ(GetResolutionDate(tx(), kind, wrk, 101), EmptyResolutionDate());

    // A second date for the same resolution replaces the first, and the empty date is skipped: it
    // does not erase 1 April. Without the skip, saving a form with an untouched date field would
    // wipe what is stored.
    SetAdmissionResolutionDate(tx(), wrk, QDate(2026, 3, 1));
    SetAdmissionResolutionDate(tx(), wrk, QDate(2026, 4, 1));          // the same row again
    SetAdmissionResolutionDate(tx(), wrk, EmptyResolutionDate());      // writes nothing
    // The rows are told apart by member, kind and suspension entry. Changing the start of entry
    // 101 to 5 January must leave its end and the start of entry 102 alone.
    SetResolutionDate(tx(), K::SuspensionStart, wrk, 101, QDate(2025, 1, 2));
    SetResolutionDate(tx(), K::SuspensionEnd, wrk, 101, QDate(2025, 6, 3));
    SetResolutionDate(tx(), K::SuspensionStart, wrk, 102, QDate(2024, 7, 8));
    SetResolutionDate(tx(), K::SuspensionStart, wrk, 101, QDate(2025, 1, 5));
    SetResolutionDate(tx(), K::SuspensionEnd, wrk, 101, EmptyResolutionDate());

    EXPECT_EQ(GetResolutionDate(tx(), K::Admission, wrk), QDate(2026, 4, 1));
    EXPECT_EQ(GetResolutionDate(tx(), K::SuspensionStart, wrk, 101), QDate(2025, 1, 5));
    EXPECT_EQ(GetResolutionDate(tx(), K::SuspensionEnd, wrk, 101), QDate(2025, 6, 3));
    EXPECT_EQ(GetResolutionDate(tx(), K::SuspensionStart, wrk, 102), QDate(2024, 7, 8));
    EXPECT_EQ(GetResolutionDate(tx(), K::SuspensionEnd, wrk, 102), EmptyResolutionDate());
    // Eight calls leave four rows. The admission has type 1 and no entry, shown as -1; starts have
    // type 2 and ends type 3.
    EXPECT_EQ(testsupport::queryRows(tx().database(),
                                     u"select typ, coalesce(id_zawiesz, -1) from uchwaly order by typ, id_zawiesz"_s),
              (QStringList{u"1|-1"_s, u"2|101"_s, u"2|102"_s, u"3|101"_s}));
    // The database itself keeps one row per resolution, the admission's empty entry included.
    EXPECT_THROW(tx().exec(u"insert into uchwaly (wrk_id, typ, data_prez) values (:W, 1, '2026-05-05')"_s, {{u"W"_s, wrk}}),
                 platform::DbError);
}

// ---- fee checks of resolutions (2026 fees of the seed: regional 400, national 120, entry 300,
// insurance 130)

namespace {

class FeeCheckTest : public MemberDbTest {
protected:
    // The working date is 15 June 2026 and the entry fee 300. Policies are measured against this
    // date, so the cases with a policy ending on the 15th or 16th depend on it.
    FeeCheckContext context() { return {fib, tx(), app::feeReaderOn(fib.ibdGalmo), QDate(2026, 6, 15), 300}; }
    // Creates a member with the given state and both balances and returns his id. The id is read
    // back as the highest one, so it must be read right after the insert. The counter is static
    // and runs on across the tests of this class, which keeps the numbers different within one
    // database.
    int member(int state, int transgr, const QString& regional, const QString& national)
    {
        static int running = 0;
        addMember(u"QEV/BO/%1/20"_s.arg(++running, 4, 10, QLatin1Char('0')), transgr);
        const int wrk = fib.ibdGalmo.queryValue(u"select max(wrk_id) from workers"_s).toInt();
        tx().exec(u"update workers set stan = :S, dataprzyjecia = null where wrk_id = :W"_s, {{u"S"_s, state}, {u"W"_s, wrk}});
        // These are updates, so they rely on a balance row being there for the new member already;
        // if there were none, they would change nothing and report no error.
        tx().exec(u"update saldo set kwota = :K where wrk_id = :W"_s, {{u"K"_s, regional}, {u"W"_s, wrk}});
        tx().exec(u"update saldo_narv set kwota = :K where wrk_id = :W"_s, {{u"K"_s, national}, {u"W"_s, wrk}});
        return wrk;
    }
    // Gives the first row as text with "|" between the columns and nothing where a column is NULL.
    // Without a row the result is an empty string.
    QString row(const QString& sql, int wrk) { return testsupport::queryRows(tx().database(), sql.arg(wrk)).value(0); }
};

} // namespace

TEST_F(FeeCheckTest, AdmissionOfACandidateFollowsTheBalances)
{
    struct Case {
        const char* name;
        int transgr, paymentsRequired;
        const char *regional, *national;
        const char* policyEnd;  // a valid individual policy ending then, or none
        int year;
        FeeCheckOutcome expected;
    };
    // Half the regional fee of 400 is 200; the national side needs 120 plus 130 insurance, 250. A
    // policy running beyond 15 June takes off the 130, so 120 is enough, but one ending that same
    // day does not. Without required payments a zero balance passes, a negative one does not.
    // Cross-border candidates pay nothing here, yet even for them the year must have its fees:
    // 2040 has none.
    const Case cases[] = {
        {"covered exactly", 0, 1, "200", "250", nullptr, 2026, FeeCheckOutcome::Written},
        {"national a grosz short", 0, 1, "200", "249.99", nullptr, 2026, FeeCheckOutcome::NotCovered},
        {"regional a grosz short of half the fee", 0, 1, "199.99", "250", nullptr, 2026, FeeCheckOutcome::NotCovered},
        {"a policy past the working date spares the insurance", 0, 1, "200", "120", "2026-06-16", 2026,
         FeeCheckOutcome::Written},
        {"a policy ending on the working date does not", 0, 1, "200", "120", "2026-06-15", 2026,
         FeeCheckOutcome::NotCovered},
        {"payments not required", 0, 0, "0", "0", nullptr, 2026, FeeCheckOutcome::Written},
        {"payments not required, a negative balance", 0, 0, "0", "-0.01", nullptr, 2026, FeeCheckOutcome::NotCovered},
        {"cross-border without money", 1, 1, "0", "0", nullptr, 2026, FeeCheckOutcome::Written},
        {"no fees for the year", 1, 1, "999", "999", nullptr, 2040, FeeCheckOutcome::FeesMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is stored in the database and stays for the following cases, so each case
        // writes it again.
        tx().exec(u"update dt_system set wplaty_konieczne = :P"_s, {{u"P"_s, c.paymentsRequired}});
        const int wrk = member(9, c.transgr, QString::fromUtf8(c.regional), QString::fromUtf8(c.national));
        if (c.policyEnd)
            tx().exec(u"insert into ubezp (wrk_id, ind, valid, okres_od, okres_do) values (:W, '1', '1', '2025-06-16', :D)"_s,
                      {{u"W"_s, wrk}, {u"D"_s, QString::fromUtf8(c.policyEnd)}});
        ui.clearRecords();
        // The year of the admission picks the fees, which is why the case for 2040 fails whatever
        // the balances. The resolution's date and number take the same year so that the stored row
        // can be compared.
        EXPECT_EQ(CheckAcceptanceFees(context(), wrk, QDate(c.year, 3, 1), QDate(c.year, 2, 20), u"12/P/%1"_s.arg(c.year)),
                  c.expected);
        const QString stored = row(u"select stan, cast(dataprzyjecia as date), nruchwaly from workers where wrk_id = %1"_s, wrk);
        if (c.expected == FeeCheckOutcome::Written) {
            EXPECT_EQ(stored, u"1|%1-03-01|12/P/%1"_s.arg(c.year)) << "admitted: the number makes him active";
            EXPECT_TRUE(ui.messages().empty());
        } else {
            // After a refusal the candidate keeps state 9, and neither the date nor the number is
            // filled in. Exactly one message appears, and its text tells missing fees from missing
            // money.
            EXPECT_EQ(stored, u"9||"_s);
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages().front().text,
                      c.expected == FeeCheckOutcome::FeesMissing
                          ? u"Brak zdefiniowanych składek na rok 2040\nSkontaktuj się z administratorem systemu."_s
                          : u"Kandydat nie ma wystarczajacej kwoty na saldach do oplacenia składek na rok 2026."_s);
        }
    }

    // A member who is no candidate gets the resolution only, whatever his balances.
    const int active = member(1, 0, u"-500"_s, u"-500"_s);
    // State 1 instead of 9 skips the balance check, so -500 on both sides does not matter. The
    // number and date of the resolution are written, but the date of admission stays empty.
    EXPECT_EQ(CheckAcceptanceFees(context(), active, QDate(2026, 3, 1), QDate(2026, 2, 20), u"13/P/2026"_s),
              FeeCheckOutcome::Written);
    EXPECT_EQ(row(u"select stan, cast(dataprzyjecia as date), cast(datauchwaly as date), nruchwaly from workers where wrk_id = %1"_s,
                  active),
              u"1||2026-02-20|13/P/2026"_s);

    // The write guard closed: its message, nothing written.
    const int candidate = member(9, 0, u"999"_s, u"999"_s);
    // Closes the guard for writing. The candidate has more than enough on both balances, so the
    // refusal can come only from the guard.
    tx().exec(u"update use_modified set switcher = 0"_s);
    ui.clearRecords();
    EXPECT_EQ(CheckAcceptanceFees(context(), candidate, QDate(2026, 3, 1), QDate(2026, 2, 20), u"14/P/2026"_s),
              FeeCheckOutcome::WriteRefused);
    EXPECT_EQ(row(u"select stan, nruchwaly from workers where wrk_id = %1"_s, candidate), u"9|"_s);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages().front().text.startsWith(u"Trwa synchronizacja baz"_s));
}

TEST_F(FeeCheckTest, EndingASuspensionFollowsTheBalancesTheDebtsAndTheEntryFee)
{
    // Makes next year's national fee so much higher that a balance of 250 no longer covers it. If
    // the fees of both years were equal, the case ending on 31 December could not show which year
    // was used.
    tx().exec(u"update skladki_narv set val = 500 where rok = 2027"_s);
    // Regional due: half the fee 200 (+ entry fee 300 when due again + debt); national 250 + national debt.
    struct Case {
        const char* name;
        int entryFeeDue;
        const char *debt, *regional, *national;
        bool entryFeePaidOnStart;
        QDate end;
        CoverAnswer expected;
    };
    // The limits are set a grosz apart: a debt of 50 raises the regional due to 250, so 249.99
    // fails, and the entry fee raises it to 500, so 499.99 fails. An end on 31 December is charged
    // by the following year: 2026 uses 2027, and 2039 asks for fees of 2040, which do not exist.
    // On 30 December the year is still the current one.
    const Case cases[] = {
        {"covered exactly", 0, "0", "200", "250", false, QDate(2026, 6, 30), CoverAnswer::Covered},
        {"the regional debt counts", 0, "50", "249.99", "250", false, QDate(2026, 6, 30), CoverAnswer::NotCovered},
        {"an end on 31 December takes next year's fees", 0, "0", "200", "250", false, QDate(2026, 12, 31),
         CoverAnswer::NotCovered},
        {"the day before still this year's", 0, "0", "200", "250", false, QDate(2026, 12, 30), CoverAnswer::Covered},
        {"the entry fee due again", 1, "0", "499.99", "250", false, QDate(2026, 6, 30), CoverAnswer::NotCovered},
        {"an entry fee paid on the start day counts as paid", 1, "0", "200", "250", true, QDate(2026, 6, 30),
         CoverAnswer::Covered},
        {"no fees for the year", 0, "0", "999", "999", false, QDate(2039, 12, 31), CoverAnswer::FeesMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int wrk = member(1, 0, QString::fromUtf8(c.regional), QString::fromUtf8(c.national));
        // 2002-12-31 is the value for "no date" in these tables, so the suspension has no end yet.
        tx().exec(u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, odwiesz_wpisowe, dlug, dlug_k) "
                  "values (:W, 3, '2026-01-10', '2002-12-31', :E, :D, 0)"_s,
                  {{u"W"_s, wrk}, {u"E"_s, c.entryFeeDue}, {u"D"_s, QString::fromUtf8(c.debt)}});
        const int entry = fib.ibdGalmo.queryValue(u"select max(id) from zawiesz"_s).toInt();
        // The payment has kind 1 and the same date as the start of the suspension. A payment dated
        // on the start day itself must already count, and then 200 is enough although the entry is
        // marked as owing the entry fee again.
        if (c.entryFeePaidOnStart)
            tx().exec(u"insert into wplaty (wrk_id, datawplaty, kwota, rodzaj, valid) values (:W, '2026-01-10', 300, 1, '1')"_s,
                      {{u"W"_s, wrk}});
        EXPECT_EQ(CheckUnsuspendFees(context(), wrk, entry, c.end), c.expected);
    }
}

TEST_F(FeeCheckTest, TheEndingResolutionIsWrittenOnlyWhenCovered)
{
    // Creates a member and an open suspension without debt or entry fee, so 200 regional and 250
    // national are exactly what ending it costs.
    auto suspended = [&](const QString& regional) {
        const int wrk = member(1, 0, regional, u"250"_s);
        tx().exec(u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, odwiesz_wpisowe, dlug, dlug_k) "
                  "values (:W, 3, '2026-01-10', '2002-12-31', 0, 0, 0)"_s, {{u"W"_s, wrk}});
        return std::pair{wrk, fib.ibdGalmo.queryValue(u"select max(id) from zawiesz"_s).toInt()};
    };
    const QString entrySql = u"select uchwala_do, cast(data_do as date), valid from zawiesz where wrk_id = %1"_s;

    const auto [paid, paidEntry] = suspended(u"200"_s);
    // The test set state 1 and then only inserted the entry. The change to 3 is made by the
    // database itself, and so is the way back to 1 once the end is written.
    EXPECT_EQ(row(u"select stan from workers where wrk_id = %1"_s, paid), u"3"_s);
    EXPECT_EQ(ApplyUnsuspendResolution(context(), paid, paidEntry, QDate(2026, 6, 30), QDate(2026, 6, 20), u"5/O/2026"_s),
              FeeCheckOutcome::Written);
    EXPECT_EQ(row(entrySql, paid), u"5/O/2026|2026-06-30|1"_s);
    EXPECT_EQ(row(u"select stan from workers where wrk_id = %1"_s, paid), u"1"_s) << "the ended suspension is over";

    // One grosz less is enough for a refusal. The entry keeps its "no date" end and its empty
    // number, so a refused end leaves no half-written row.
    const auto [poor, poorEntry] = suspended(u"199.99"_s);
    ui.clearRecords();
    EXPECT_EQ(ApplyUnsuspendResolution(context(), poor, poorEntry, QDate(2026, 6, 30), QDate(2026, 6, 20), u"6/O/2026"_s),
              FeeCheckOutcome::NotCovered);
    EXPECT_EQ(row(entrySql, poor), u"|2002-12-31|1"_s);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages().front().text.startsWith(u"Nie można wpisać numeru uchwały (odwieszenie). Członek QEV/BO/"_s));

    // Without a number the end is written without any check; it does not end the suspension.
    EXPECT_EQ(ApplyUnsuspendResolution(context(), poor, poorEntry, QDate(2026, 6, 30), QDate(2026, 6, 20), u" "_s),
              FeeCheckOutcome::Written);
    // The end date is stored, but the number stays empty although a blank was passed in, and the
    // member remains in state 3. It is the number of the resolution that ends a suspension, not
    // the date.
    EXPECT_EQ(row(entrySql, poor), u"|2026-06-30|1"_s);
    EXPECT_EQ(row(u"select stan from workers where wrk_id = %1"_s, poor), u"3"_s);

    // A member who is not suspended is left alone.
    const int active = member(1, 0, u"0"_s, u"0"_s);
    // The entry id 0 does no harm here: the member's state settles the matter before an entry is
    // needed, and no message or check of balances is expected.
    EXPECT_EQ(ApplyUnsuspendResolution(context(), active, 0, QDate(2026, 6, 30), QDate(2026, 6, 20), u"7/O/2026"_s),
              FeeCheckOutcome::Unchanged);
}

// ---- suspension entries

TEST(SuspensionRules, DebtCountsWholeMonthsAtTheMonthlyFee)
{
    struct Case {
        QDate lastPaid, start;
        int fee;
        qint64 expectedZloty;
    };
    // The months run from the one after the last paid up to the start. The monthly fee is rounded
    // down before it is multiplied: 500 / 12 gives 41, and three months make 123 and not 125. A
    // start on the 1st leaves out its own month. An invalid date gives 0.
    const Case cases[] = {
        {QDate(2011, 12, 31), QDate(2012, 3, 15), 600, 150},  // January to March
        {QDate(2011, 12, 31), QDate(2012, 3, 1), 600, 100},   // starting on the 1st: February is the last month owed
        {QDate(2011, 12, 31), QDate(2012, 3, 15), 500, 123},  // 41 a month, the fraction dropped
        {QDate(2012, 3, 31), QDate(2012, 3, 15), 600, 0},     // within the paid month
        {QDate(2012, 6, 30), QDate(2012, 3, 15), 600, 0},     // paid beyond the start
        {QDate(), QDate(2012, 3, 15), 600, 0},                // nothing to count from
    };
    for (const Case& c : cases)
        EXPECT_EQ(SuspensionDebt(c.lastPaid, c.start, c.fee), platform::Money::fromZloty(c.expectedZloty))
            << c.lastPaid.toString(Qt::ISODate).toStdString() << " " << c.start.toString(Qt::ISODate).toStdString();
    // The position in the list of reasons is turned into the stored kind by adding 2, so 0 gives 2
    // and 6 gives 8. The last position breaks the pattern and gives the kind of a transfer.
    // Reordering the list would therefore change what is stored.
    EXPECT_EQ(ReasonKind(0), 2);
    EXPECT_EQ(ReasonKind(6), 8);
    EXPECT_EQ(ReasonKind(7), TransferKind);
}

TEST(SuspensionRules, EntryFeeBoxFollowsTheReason)
{
    const EntryFeeBox on{true, true}, off{false, true};
    struct Case {
        int kind;
        bool allowed;
        EntryFeeBox current, expected;
    };
    // Kind 2 clears and locks the box, kind 3 ticks it and leaves it open, whatever the
    // permission. For kind 4 the permission decides: with it the current tick is kept, without it
    // the box is cleared and locked. Strike-offs and transfers clear the tick but leave the box
    // usable.
    const Case cases[] = {
        {2, true, on, {false, false}}, {3, false, off, {true, true}}, {4, true, on, {true, true}},
        {4, true, off, {false, true}}, {4, false, on, {false, false}}, {6, false, on, {false, true}},
        {TransferKind, true, on, {false, true}},
    };
    for (const Case& c : cases) {
        const EntryFeeBox box = EntryFeeRule(c.kind, c.allowed, c.current);
        EXPECT_EQ(box.checked, c.expected.checked) << c.kind;
        EXPECT_EQ(box.enabled, c.expected.enabled) << c.kind;
    }
}

namespace {

class SuspensionTest : public MemberDbTest {
protected:
    // By default the member has no valid certificate date and no insurance date, both set to the
    // "no date" value, so the day of admission, 10 May 2020, is all a debt can be counted from. A
    // test that wants another starting point passes a validity date or adds payments.
    int member(int state, const QString& validUntil = u"2002-12-31"_s)
    {
        static int running = 0;
        addMember(u"QEV/BO/%1/21"_s.arg(++running, 4, 10, QLatin1Char('0')), 0);
        const int wrk = fib.ibdGalmo.queryValue(u"select max(wrk_id) from workers"_s).toInt();
        tx().exec(u"update workers set stan = :S, dataprzyjecia = '2020-05-10', nruchwaly = '1/P/2020', datawaznosci = :V, "
                  "datawaznosci_ubezp = '2002-12-31' where wrk_id = :W"_s,
                  {{u"S"_s, state}, {u"V"_s, validUntil}, {u"W"_s, wrk}});
        // Commits but keeps the transaction usable, so other transactions see the member while
        // tx() can go on being used.
        tx().commitRetaining();
        return wrk;
    }
    // The payment is dated 5 January 2025 and its period starts on 1 January; the caller chooses
    // the kind and the end of the period. The table name is put into the text because a name
    // cannot be a parameter. The fixed payment date matters to the test of cancelling, where it
    // falls after the start of the suspension.
    void payment(const char* table, int wrk, int kind, const char* until, const char* valid = "1")
    {
        tx().exec(u"insert into %1 (wrk_id, datawplaty, kwota, rodzaj, okres_od, okres_do, valid) "
                  "values (:W, '2025-01-05', 100, :K, '2025-01-01', :U, :V)"_s.arg(QString::fromLatin1(table)),
                  {{u"W"_s, wrk}, {u"K"_s, kind}, {u"U"_s, QString::fromLatin1(until)}, {u"V"_s, QString::fromLatin1(valid)}});
        tx().commitRetaining();
    }
    // Fees of 400 and 120 give 33 and 10 a month, the figures behind the expected debts below.
    // Today is 15 March 2026, which the dialogs use as their starting date. Without a callback the
    // transfer function is left empty.
    TfmZawieszAdd::Context context(std::function<bool()> transfer = {})
    {
        TfmZawieszAdd::Context c;
        c.fib = &fib;
        c.fee = app::feeReaderOn(fib.ibdGalmo);
        c.feeRelv = 400;
        c.feeNarv = 120;
        c.today = QDate(2026, 3, 15);
        c.transfer = std::move(transfer);
        c.refreshMember = [this] { ++refreshed; };
        return c;
    }
    // Columns in order: kind, start, resolution, entry fee due, regional debt, national debt. The
    // rows are sorted by id, so the entry at index 1 is the one added second.
    QStringList entries(int wrk)
    {
        return testsupport::queryRows(tx().database(),
                                      u"select rodzaj, cast(data_od as date), uchwala_od, odwiesz_wpisowe, "
                                      "cast(dlug as numeric(18,2)), cast(dlug_k as numeric(18,2)) from zawiesz "
                                      "where wrk_id = %1 order by id"_s.arg(wrk));
    }
    int refreshed = 0;
};

} // namespace

TEST_F(SuspensionTest, LastPaidPeriodsAndTheirFallbacks)
{
    // The latest valid period counts, over several kinds of payment: kinds 2 and 5 both qualify in
    // the regional table, so 30 September wins over 30 June. The later dates of the cancelled
    // payment and of the entry fee must not be picked.
    const int paid = member(1);
    payment("wplaty", paid, 2, "2025-06-30");
    payment("wplaty", paid, 5, "2025-09-30");
    payment("wplaty", paid, 2, "2026-12-31", "0");  // cancelled
    payment("wplaty", paid, 1, "2027-12-31");       // an entry fee is no fee period
    payment("wplaty_narv", paid, 6, "2025-12-31");
    LastPaidPeriods p = ReadLastPaidPeriods(tx(), ReadSuspensionMember(tx(), paid));
    EXPECT_EQ(p.regional, QDate(2025, 9, 30));
    EXPECT_EQ(p.national, QDate(2025, 12, 31));

    // No payments exist for this member, so each side falls back by itself: first to the validity
    // date, then to the admission. The candidate in the last step has the same validity date, but
    // for state 9 it is not used.
    p = ReadLastPaidPeriods(tx(), ReadSuspensionMember(tx(), member(1, u"2024-12-31"_s)));
    EXPECT_EQ(p.regional, QDate(2024, 12, 31)) << "certificate validity";
    EXPECT_EQ(p.national, QDate(2020, 5, 10)) << "insurance validity is the no-date value: the admission";
    p = ReadLastPaidPeriods(tx(), ReadSuspensionMember(tx(), member(9, u"2024-12-31"_s)));
    EXPECT_EQ(p.regional, QDate(2020, 5, 10)) << "a candidate counts from his admission";
}

// A member who paid his year through "Dodawanie", which books the fees without a period, owes no
// month of it: the dialog offers and stores what the underpayment of the day says, 0,00 / 0,00; a
// half-year paid so leaves the months after June owed.
TEST_F(SuspensionTest, FeesPaidWithoutAPeriodPayTheMonthsTheUnderpaymentCounts)
{
    // With an admission in January and nothing paid, February to September are owed: 8 x 33 = 264
    // and 8 x 10 = 80. Half the year's fee pays up to June and leaves July to September, 99 and
    // 30. The full fee leaves nothing.
    const struct {
        int regional, national;
        const char* debts; // "regional|national" from 2026-09-15
    } cases[] = {{400, 120, "0|0"}, {200, 60, "99|30"}, {0, 0, "264|80"}};
    int n = 0;
    for (const auto& c : cases) {
        const int wrk = member(1);
        tx().exec(u"update workers set dataprzyjecia = '2026-01-05' where wrk_id = :W"_s, {{u"W"_s, wrk}});
        if (c.regional > 0) {
            // Both ends of the period hold the "no date" value, so the payment cannot be found by
            // its period. Only its amount can tell how many months it covers.
            tx().exec(u"insert into wplaty (wrk_id, datawplaty, kwota, rodzaj, okres_od, okres_do, valid) "
                      "values (:W, '2026-01-20', :K, 2, '2002-12-31', '2002-12-31', '1')"_s,
                      {{u"W"_s, wrk}, {u"K"_s, c.regional}});
            tx().exec(u"insert into wplaty_narv (wrk_id, datawplaty, kwota, rodzaj, okres_od, okres_do, valid) "
                      "values (:W, '2026-01-20', :K, 3, '2002-12-31', '2002-12-31', '1')"_s,
                      {{u"W"_s, wrk}, {u"K"_s, c.national}});
        }
        tx().commitRetaining();
        TfmZawieszAdd dialog(context(), wrk);
        // The number has to be typed before the date, because the date fields stay locked until
        // there is a resolution number. Setting the date then makes the dialog work out both debts
        // again.
        dialog.edUchwalaOd->setText(u"%1/2026"_s.arg(++n));
        dialog.dtpOd->setDate(QDate(2026, 9, 15));
        EXPECT_EQ(dialog.edDlug->text() + u'|' + dialog.edDlugK->text(),
                  platform::Money::parse(QString::fromLatin1(c.debts).section(u'|', 0, 0))->format() + u'|'
                      + platform::Money::parse(QString::fromLatin1(c.debts).section(u'|', 1, 1))->format());
        if (c.regional == 400) {
            // What the calculator and the tab say of the same day.
            EXPECT_EQ(testsupport::queryRows(tx().database(),
                                             u"select cast(o.res as numeric(18,2)), cast(k.res as numeric(18,2)) from "
                                             "f_niedoplata_okregowa_fw(%1, '2026-09-15') o, "
                                             "f_niedoplata_krajowa_fw(%1, '2026-09-15') k"_s.arg(wrk)),
                      QStringList{u"0|0"_s});
        }
        dialog.bbOkClick();
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << ui.lastMessage().toStdString();
        // What was shown must also be what is stored. Kind 3 and the ticked entry fee come from
        // the dialog's preset reason, which the test leaves alone.
        EXPECT_EQ(entries(wrk), QStringList{u"3|2026-09-15|%1/2026|1|%2"_s.arg(n).arg(QString::fromLatin1(c.debts))});
    }
}

TEST_F(SuspensionTest, OkRefusesInOrderAndStoresOneEntryWithItsDebts)
{
    const int wrk = member(1);
    payment("wplaty", wrk, 2, "2025-12-31");
    payment("wplaty_narv", wrk, 3, "2025-12-31");
    {
        // One dialog lives through all the refused attempts and the successful one. This shows
        // that a refusal leaves it open and usable, with what was typed still in place.
        TfmZawieszAdd dialog(context(), wrk);
        EXPECT_EQ(dialog.cbPowod->count(), 8);
        EXPECT_EQ(dialog.cbPowod->currentText(), u"zawieszony przymusowo"_s);
        EXPECT_TRUE(dialog.cbWpisowe->isChecked());
        EXPECT_FALSE(dialog.dtpOd->isEnabled()) << "dates wait for the resolution number";
        // January to March at 400 / 12 = 33 and 120 / 12 = 10 a month.
        EXPECT_EQ(dialog.Debt, platform::Money::fromZloty(99));
        EXPECT_EQ(dialog.DebtNational, platform::Money::fromZloty(30));

        // With no number typed this is the first refusal. The next one needs a number and a year
        // without fees, so the order of the messages below is also the order of the checks.
        dialog.bbOkClick();
        dialog.edUchwalaOd->setText(u"O'Brien 1/2026"_s);
        EXPECT_TRUE(dialog.dtpOd->isEnabled());
        dialog.dtpOd->setDate(QDate(2040, 3, 15));
        dialog.bbOkClick();
        EXPECT_EQ(ui.messageTexts(), (QStringList{u"Nie podano numeru uchwały!"_s,
                                                  u"Brak zdefiniowanych składek na rok 2040\nSkontaktuj się z administratorem systemu."_s}));
        EXPECT_TRUE(entries(wrk).isEmpty());

        // Closing the guard after the fees are in order lets the attempt reach the write itself.
        // It must leave no entry behind and must not close the dialog as accepted.
        tx().exec(u"update use_modified set switcher = 0"_s);
        tx().commitRetaining();
        dialog.dtpOd->setDate(QDate(2026, 3, 1));
        dialog.bbOkClick();
        EXPECT_TRUE(ui.lastMessage().startsWith(u"Trwa synchronizacja baz"_s));
        EXPECT_TRUE(entries(wrk).isEmpty());
        EXPECT_NE(dialog.result(), QDialog::Accepted);

        tx().exec(u"update use_modified set switcher = 1"_s);
        tx().commitRetaining();
        dialog.bbOkClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The caller's refresh ran once, for the stored entry alone, and not for the three refused
        // attempts.
        EXPECT_EQ(refreshed, 1);
    }
    EXPECT_EQ(entries(wrk), QStringList{u"3|2026-03-01|O'Brien 1/2026|1|66|20"_s}) << "from the 1st: two months";
    EXPECT_EQ(testsupport::queryRows(tx().database(), u"select stan from workers where wrk_id = %1"_s.arg(wrk)),
              QStringList{u"3"_s});

    // Now suspended: only a strike-off may follow, and it carries the entry's debts.
    ui.clearRecords();
    TfmZawieszAdd again(context(), wrk);
    // For a suspended member the debts come from his entry. Counting anew up to 20 September would
    // give nine months, 297, so the 66 after the change of date shows that they are carried over.
    EXPECT_EQ(again.Debt, platform::Money::fromZloty(66));
    again.edUchwalaOd->setText(u"2/2026"_s);
    again.dtpOd->setDate(QDate(2026, 9, 20));
    EXPECT_EQ(again.Debt, platform::Money::fromZloty(66)) << "carried over, not recomputed";
    again.bbOkClick();
    // The preset reason is another suspension, which is refused for someone already suspended.
    // Position 4 in the list is stored as kind 6, a strike-off, and goes through.
    EXPECT_EQ(ui.lastMessage(), u"Osobę zawieszonej można dodać jedynie skreślenie!"_s);
    again.cbPowod->setCurrentIndex(4);  // skreślony przymusowo
    again.bbOkClick();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(entries(wrk).value(1), u"6|2026-09-20|2/2026|0|66|20"_s);
}

// The debts go to the database and back exactly, to the grosz of the largest amount the column
// holds: in a new entry, in an edited one, and in a group entry that carries a suspended member's
// debts over.
TEST_F(SuspensionTest, DebtsAreStoredExactlyToTheGrosz)
{
    // Amounts of this size cannot pass through a double: near this value its steps are 1/64, so
    // .99 would come back as .984375. Text, calculation and database therefore have to stay with
    // exact decimals throughout.
    const platform::Money largest = *platform::Money::parse(u"99999999999999.99"_s);
    const platform::Money other = *platform::Money::parse(u"12345678901234.57"_s);
    const int wrk = member(1);
    NewSuspensionEntry entry;
    entry.wrkId = wrk;
    entry.kind = 2;
    entry.start = entry.resolutionDate = entry.requestDate = QDate(2026, 3, 1);
    entry.resolution = u"1/2026"_s;
    entry.debt = largest;
    entry.debtNational = other;
    const int id = InsertSuspensionEntry(tx(), entry);
    tx().commitRetaining();
    // The amounts are turned into text by the database, so no conversion on the way to the test
    // can hide a difference. The column has four decimals, hence the two zeros at the end.
    const auto stored = [this](int entryId) {
        return testsupport::queryRows(tx().database(), u"select cast(dlug as varchar(30)) || '|' || cast(dlug_k as varchar(30)) "
                                                       "from zawiesz where id = %1"_s.arg(entryId));
    };
    EXPECT_EQ(stored(id), QStringList{u"99999999999999.9900|12345678901234.5700"_s});
    const std::optional<SuspensionEntry> read = ReadSuspensionEntry(tx(), id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->debt, largest);

    SuspensionEntry typed = *read;
    typed.debt = other;
    // Taking off one grosz has to give exactly .98. The amounts also change places between the two
    // columns, so a mix-up of the two would show.
    typed.debtNational = largest - platform::Money::fromCents(1);
    UpdateSuspensionEntry(tx(), *read, typed);
    tx().commitRetaining();
    EXPECT_EQ(stored(id), QStringList{u"12345678901234.5700|99999999999999.9800"_s});

    const QList<GroupMember> members =
        ReadGroupMembers(tx(), platform::SqlStatement{u"select wrk_id from workers where wrk_id = ?"_s, {wrk}});
    ASSERT_EQ(members.size(), 1);
    ASSERT_EQ(members[0].member.state, 2);
    // This copy still holds the debts of the very first entry. The stored row shows the edited
    // ones instead, so for a suspended member a group entry takes the debts from his last entry
    // and not from the entry passed in.
    NewSuspensionEntry strikeOff = entry;
    strikeOff.kind = 6;
    strikeOff.start = QDate(2026, 6, 1);
    EXPECT_EQ(AddGroupEntry(fib, members, strikeOff, 400, 120).added, 1);
    EXPECT_EQ(stored(tx().queryValue(u"select max(id) from zawiesz"_s).toInt()),
              QStringList{u"12345678901234.5700|99999999999999.9800"_s});
}

TEST_F(SuspensionTest, WithoutTheCurrentYearsFeesADebtIsNotComputedButACarriedOneIsStored)
{
    const int wrk = member(1);
    payment("wplaty", wrk, 2, "2025-12-31");
    payment("wplaty_narv", wrk, 3, "2025-12-31");
    // Describes a start of the year in which the fees for the debt are not defined yet: the year
    // is 2027 and the fees are 0. The flag is what tells "not defined" from a fee that really is
    // 0.
    TfmZawieszAdd::Context noFees = context();
    noFees.feeRelv = noFees.feeNarv = 0;
    noFees.feesYear = 2027;
    noFees.debtFeesDefined = false;
    const QString missing = u"Brak zdefiniowanych składek na rok 2027\nSkontaktuj się z administratorem systemu."_s;
    {
        TfmZawieszAdd dialog(noFees, wrk);
        // An empty field, not 0,00: a debt that cannot be worked out must not look like one that
        // has been settled.
        EXPECT_TRUE(dialog.edDlug->text().isEmpty()) << dialog.edDlug->text().toStdString();
        EXPECT_TRUE(dialog.edDlugK->text().isEmpty());
        dialog.edUchwalaOd->setText(u"4/2026"_s);
        dialog.dtpOd->setDate(QDate(2026, 3, 1)); // 2026's fees are there; the debt's year's are not
        dialog.bbOkClick();
        // The message names 2027, the year of the missing fees, and not 2026, the year of the
        // start date.
        EXPECT_EQ(ui.messageTexts(), QStringList{missing});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(entries(wrk).isEmpty()) << "nothing stored as 0";
    }
    // A suspended member's strike-off carries the debts of his entry: no fee is needed for them.
    {
        // Suspends the member with the normal fees first, which stores debts of 66 and 20 for
        // January and February.
        TfmZawieszAdd suspend(context(), wrk);
        suspend.edUchwalaOd->setText(u"5/2026"_s);
        suspend.dtpOd->setDate(QDate(2026, 3, 1));
        suspend.bbOkClick();
        ASSERT_EQ(suspend.result(), QDialog::Accepted) << ui.lastMessage().toStdString();
    }
    ui.clearRecords();
    TfmZawieszAdd strikeOff(noFees, wrk);
    strikeOff.edUchwalaOd->setText(u"6/2026"_s);
    strikeOff.dtpOd->setDate(QDate(2026, 9, 20));
    strikeOff.cbPowod->setCurrentIndex(4);
    strikeOff.bbOkClick();
    EXPECT_EQ(strikeOff.result(), QDialog::Accepted) << ui.lastMessage().toStdString();
    // The same context that was refused above is accepted now, because the debts are copied from
    // the suspension and the fees are not needed to work them out.
    EXPECT_EQ(entries(wrk).value(1), u"6|2026-09-20|6/2026|0|66|20"_s);
}

TEST_F(SuspensionTest, ATransferNeedsAChamber)
{
    const int wrk = member(1);
    // The callback stands for the choice of the target chamber: it counts how often it was asked
    // and gives back whatever confirm holds at that moment.
    int asked = 0;
    bool confirm = false;
    TfmZawieszAdd dialog(context([&] { ++asked; return confirm; }), wrk);
    dialog.edUchwalaOd->setText(u"3/2026"_s);
    dialog.cbPowod->setCurrentIndex(7);
    EXPECT_EQ(dialog.cbPowod->currentText(), u"skreślony - przeniesiony"_s);
    // A refused choice stores nothing and leaves the dialog open, and the next click asks again,
    // which makes two questions in the end.
    dialog.bbOkClick();
    EXPECT_EQ(ui.lastMessage(), u"Nie wybrano izby docelowej!"_s);
    EXPECT_TRUE(entries(wrk).isEmpty());
    confirm = true;
    dialog.bbOkClick();
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(entries(wrk).size(), 1);
    // The last position in the list is stored as kind 11, outside the run of the other kinds.
    EXPECT_TRUE(entries(wrk).front().startsWith(u"11|"_s));
}

TEST_F(SuspensionTest, CancellingIsRefusedInTheOrderOfItsChecks)
{
    // Stores an entry without an end and returns what a list would hand over for the selected row:
    // id, kind and validity. The member's state is not passed back, because storing the entry can
    // change it.
    auto entry = [&](int wrk, int kind, const char* from, const char* valid = "1") {
        tx().exec(u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, valid) values (:W, :K, :F, '2002-12-31', :V)"_s,
                  {{u"W"_s, wrk}, {u"K"_s, kind}, {u"F"_s, QString::fromLatin1(from)}, {u"V"_s, QString::fromLatin1(valid)}});
        tx().commitRetaining();
        return SelectedEntry{fib.ibdGalmo.queryValue(u"select max(id) from zawiesz"_s).toInt(), kind, QString::fromLatin1(valid)};
    };
    auto state = [&](int wrk) {
        return fib.ibdGalmo.queryValue(u"select stan from workers where wrk_id = :W"_s, {{u"W"_s, wrk}}).toInt();
    };
    const QString refund = u"Nie można anulować zawieszenia, bo były wykonywane z salda okręgowego zwroty lub "
                           "przeksiegowania!\nW celu anulowania zawieszenia skontaktuj się z administratorem."_s;

    const int none = member(3);
    // The true says that the member has no entries at all, so this is answered first, even though
    // his state is 3 and the selected entry is empty.
    EXPECT_EQ(CancelRefusal(tx(), none, 3, true, {}), u"Nie ma żadnego zawieszenia do anulowania!"_s);
    const int active = member(1);
    EXPECT_EQ(CancelRefusal(tx(), active, 1, false, {1, 3, u"1"_s}),
              u"Anulować zawieszenie można jedynie dla zawieszonego członka!"_s);

    const int struck = member(1);
    entry(struck, 3, "2024-01-01");
    const SelectedEntry strikeOff = entry(struck, 6, "2025-01-01");
    // State 3 is passed by hand to get past the check of the state; the refusal then comes from
    // the kind of the selected entry, 6.
    EXPECT_EQ(CancelRefusal(tx(), struck, 3, false, strikeOff), u"Nie można anulować skreślenia!"_s);

    const int twice = member(1);
    // Two checks are told apart here. The newer entry is refused because it is cancelled already.
    // The older one is valid but not the latest, and a cancelled newer entry still counts as the
    // latest.
    const SelectedEntry older = entry(twice, 2, "2024-01-01");
    const SelectedEntry newer = entry(twice, 3, "2025-01-01", "0");
    EXPECT_EQ(CancelRefusal(tx(), twice, state(twice), false, newer), u"Nie można anulować anulowanego zawieszenia!"_s);
    EXPECT_EQ(CancelRefusal(tx(), twice, state(twice), false, older), u"Można anulować jedynie ostatnie zawieszenie!"_s)
        << "also when the newer one is cancelled";

    const int refunded = member(1);
    const SelectedEntry suspension = entry(refunded, 4, "2025-01-01");
    EXPECT_EQ(state(refunded), 4);
    // Kind 8, dated 5 January 2025, lies after the start on 1 January, so it blocks the
    // cancelling. An ordinary payment of 1 February is newer and lifts the block: it is the latest
    // payment that decides.
    payment("wplaty", refunded, 8, "2025-12-31");
    EXPECT_EQ(CancelRefusal(tx(), refunded, 4, false, suspension), refund);
    tx().exec(u"insert into wplaty (wrk_id, datawplaty, kwota, rodzaj, valid) values (:W, '2025-02-01', 10, 2, '1')"_s,
              {{u"W"_s, refunded}});
    EXPECT_EQ(CancelRefusal(tx(), refunded, 4, false, suspension), QString()) << "a newer ordinary payment";

    // The dialog: a resolution needs its number; a mistake stores "błąd danych"; the member is
    // active again.
    TfmZawieszCancel dialog;
    int after = 0;
    dialog.afterCancel = [&] { ++after; };
    // The script runs once the dialog is opened by cancelEntry below, so it has to be queued
    // beforehand. It returns the dialog's result as the outcome of the run.
    ui.queueDialogScript([&](QDialog&) {
        dialog.rbUchwala->setChecked(true);
        dialog.bbOkClick();
        EXPECT_EQ(ui.lastMessage(), u"Nie podano numeru uchwały uchylającej zawieszenie!"_s);
        dialog.rbBlad->setChecked(true);
        // Choosing the mistake locks the number field, and the fixed text "błąd danych" is stored
        // in its place, with no date of a resolution.
        EXPECT_FALSE(dialog.dbeUchwalaDo->isEnabled());
        dialog.bbOkClick();
        return dialog.result();
    });
    EXPECT_TRUE(dialog.cancelEntry(fib, suspension.id));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(testsupport::queryRows(tx().database(), u"select uchwala_do, valid, cast(datauchwaly_do as date) from zawiesz "
                                                      "where id = %1"_s.arg(suspension.id)),
              QStringList{u"błąd danych|0|"_s});
    EXPECT_EQ(state(refunded), 1);
}

TEST_F(SuspensionTest, EditingEndsASuspensionOnlyWhenCoveredAndWritesOneUnit)
{
    // The national balance is fixed at 250, just enough, so the regional amount alone decides
    // whether the end is covered. The debts and the entry fee are 0 for the same reason.
    auto suspended = [&](int kind, const char* regional) {
        const int wrk = member(1);
        tx().exec(u"update saldo set kwota = :K where wrk_id = :W"_s, {{u"K"_s, QString::fromLatin1(regional)}, {u"W"_s, wrk}});
        tx().exec(u"update saldo_narv set kwota = 250 where wrk_id = :W"_s, {{u"W"_s, wrk}});
        tx().exec(u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, uchwala_od, odwiesz_wpisowe, dlug, dlug_k) "
                  "values (:W, :K, '2026-01-10', '2002-12-31', '1/Z', 0, 0, 0)"_s, {{u"W"_s, wrk}, {u"K"_s, kind}});
        tx().commitRetaining();
        return std::pair{wrk, fib.ibdGalmo.queryValue(u"select max(id) from zawiesz"_s).toInt()};
    };
    auto entryRow = [&](int id) {
        return testsupport::queryRows(tx().database(), u"select rodzaj, uchwala_do, cast(data_do as date), valid from zawiesz "
                                                       "where id = %1"_s.arg(id)).value(0);
    };
    auto stateOf = [&](int wrk) {
        return fib.ibdGalmo.queryValue(u"select stan from workers where wrk_id = :W"_s, {{u"W"_s, wrk}}).toInt();
    };
    TfmZawieszAdd::Context c = context();
    c.feeEntry = 300;

    // Not covered: the message, the end number emptied, nothing written.
    const auto [poor, poorEntry] = suspended(3, "199.99");
    {
        TfmZawieszEdit dialog(c, poorEntry);
        // As in the dialog for new entries, the end date can be set only after a number for the
        // ending has been typed.
        EXPECT_FALSE(dialog.dtpDo->isEnabled());
        dialog.dbeUchwalaDo->setText(u"5/O/2026"_s);
        dialog.dtpDo->setDate(QDate(2026, 6, 15));
        dialog.bbOkClick();
        EXPECT_TRUE(ui.lastMessage().startsWith(u"Nie można wpisać numeru uchwały (odwieszenie)."_s));
        // Emptying the number after the refusal keeps a second click on OK from asking for the
        // same ending again unnoticed.
        EXPECT_TRUE(dialog.dbeUchwalaDo->text().isEmpty());
    }
    EXPECT_EQ(entryRow(poorEntry), u"3||2002-12-31|1"_s);

    const auto [paid, paidEntry] = suspended(3, "200");
    {
        TfmZawieszEdit dialog(c, paidEntry);
        dialog.dbeUchwalaDo->setText(u"5/O/2026"_s);
        dialog.dtpDo->setDate(QDate(2026, 1, 5));
        EXPECT_EQ(dialog.dtpDo->date(), QDate(2026, 1, 31)) << "the end is the last day of its month";
        // Moved to the end of its month this becomes 31 December 2025, still before the start on
        // 10 January 2026, so it is refused. 5 January 2026 would have passed, since it turns into
        // 31 January.
        dialog.dtpDo->setDate(QDate(2025, 12, 3));
        dialog.bbOkClick();
        EXPECT_EQ(ui.lastMessage(), u"Data odwieszenia nie może być wcześniejsza niż data zawieszenia!"_s);
        dialog.dtpDo->setDate(QDate(2026, 6, 15));
        // The answer has to be queued before the click, because the question comes up inside it.
        // "No" stops the saving and leaves both the dialog and the entry as they were.
        ui.queueAnswer(false);
        dialog.bbOkClick();
        EXPECT_EQ(ui.questionTexts().value(0), u"Czy dług jest poprawny?"_s);
        EXPECT_EQ(entryRow(paidEntry), u"3||2002-12-31|1"_s);

        tx().exec(u"update use_modified set switcher = 0"_s);
        tx().commitRetaining();
        // The question is asked again at each attempt, so each click needs its own answer. Here
        // the answer is yes, and the closed guard is what stops the write.
        ui.queueAnswer(true);
        dialog.bbOkClick();
        EXPECT_TRUE(ui.lastMessage().startsWith(u"Trwa synchronizacja baz"_s));
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        tx().exec(u"update use_modified set switcher = 1"_s);
        tx().commitRetaining();
        ui.queueAnswer(true);
        dialog.bbOkClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(entryRow(paidEntry), u"3|5/O/2026|2026-06-30|1"_s);
    EXPECT_EQ(stateOf(paid), 1) << "the ended suspension is over";
    // The test typed no such date for the ending, and the context's today, 15 March 2026, is
    // stored. No date is written for the start, whose resolution was not touched.
    EXPECT_EQ(GetResolutionDate(tx(), ResolutionKind::SuspensionEnd, paid, paidEntry), QDate(2026, 3, 15));
    EXPECT_EQ(GetResolutionDate(tx(), ResolutionKind::SuspensionStart, paid, paidEntry), EmptyResolutionDate());

    // A new reason of the latest entry is the member's status; a cancelled entry stays cancelled.
    const auto [moved, movedEntry] = suspended(2, "0");
    // Storing the entry has already set the state. Cancelling it and putting state 2 back by hand
    // makes a member whose latest entry is cancelled while his status still agrees with its kind.
    tx().exec(u"update zawiesz set valid = '0' where id = :I"_s, {{u"I"_s, movedEntry}});
    tx().exec(u"update workers set stan = 2 where wrk_id = :W"_s, {{u"W"_s, moved}});
    tx().commitRetaining();
    {
        TfmZawieszEdit dialog(c, movedEntry);
        EXPECT_EQ(dialog.dbcbPowod->count(), 3) << "the suspensions only";
        // The reason is chosen by its stored kind and not by its position, because this list holds
        // just three of the reasons and its positions differ from those of the dialog for new
        // entries.
        dialog.dbcbPowod->setCurrentIndex(dialog.dbcbPowod->findData(4));
        dialog.bbOkClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(entryRow(movedEntry), u"4||2002-12-31|0"_s);
    EXPECT_EQ(stateOf(moved), 4);

    // A struck-off member cannot be resumed: told at once, and a typed end number goes again.
    const auto [struck, struckEntry] = suspended(6, "0");
    // The message comes while the dialog is being constructed, so older messages have to be
    // cleared before that line and not after it.
    ui.clearRecords();
    TfmZawieszEdit dialog(c, struckEntry);
    EXPECT_EQ(ui.lastMessage(), u"Nie można wznowić członka skreślonego!"_s);
    EXPECT_EQ(dialog.dbcbPowod->count(), 4) << "the strike-offs only";
    // Typed as key presses, since the refusal reacts to what the clerk enters; the field must be
    // empty again afterwards.
    QTest::keyClicks(dialog.dbeUchwalaDo, u"7"_s);
    EXPECT_TRUE(dialog.dbeUchwalaDo->text().isEmpty());
}

// The regional debt typed into the edit window is stored as the clerk meant it, or refused: a debt is
// never negative, and no other number is stored.
TEST_F(SuspensionTest, ATypedDebtIsStoredAsMeantOrRefused)
{
    const int wrk = member(3);
    tx().exec(u"insert into zawiesz (wrk_id, rodzaj, data_od, data_do, uchwala_od, odwiesz_wpisowe, dlug, dlug_k) "
              "values (:W, 3, '2026-01-10', '2002-12-31', '1/Z', 0, 7, 0)"_s, {{u"W"_s, wrk}});
    tx().commitRetaining();
    const int entry = fib.ibdGalmo.queryValue(u"select max(id) from zawiesz"_s).toInt();
    const auto storedDebt = [&] {
        return fib.ibdGalmo.queryValue(u"select cast(dlug as varchar(30)) from zawiesz where id = :I"_s, {{u"I"_s, entry}})
            .toString();
    };
    // The list of typed amounts is shared with other tests. Each item holds the text and the
    // amount meant, or no amount where the text has to be refused.
    for (const testsupport::TypedAmountCase& c : testsupport::TypedAmountCases()) {
        SCOPED_TRACE(c.typed.toStdString());
        // The debt goes back to 7 before each item, so 7.0000 afterwards proves that a refused
        // text has changed nothing.
        tx().exec(u"update zawiesz set dlug = 7 where id = :I"_s, {{u"I"_s, entry}});
        tx().commitRetaining();
        ui.clearRecords();
        TfmZawieszEdit dialog(context(), entry);
        testsupport::TypeAmount(*dialog.edDlug, c);
        EXPECT_EQ(dialog.edDlug->text(), c.typed);
        dialog.bbOkClick();
        // An amount that can be read but is negative counts as refused too. Only an amount too
        // large for the column gets the message about the range; the others get the one about a
        // wrong debt.
        const bool taken = c.meant && !c.meant->isNegative();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, taken);
        EXPECT_EQ(storedDebt(), taken ? c.meant->toExactString() : u"7.0000"_s);
        if (!taken) {
            EXPECT_EQ(ui.lastMessage(), c.tooLarge ? platform::AmountOutOfRangeText() : u"Niepoprawna kwota długu!"_s);
        }
    }
}

// ---- admission

TEST(AdmissionRules, WhoMayBeAdmittedAndWhoIsLedToTheBranchChange)
{
    struct Case {
        const char* name;
        AdmissionMember member;
        const char* refusal;
    };
    // Builds a candidate, state 9, from the values the rule looks at, so each line of the table
    // shows the whole reason for its result.
    auto candidate = [](const char* resolution, const char* obcy, int transgr, bool paid, bool work) {
        AdmissionMember m;
        m.state = 9;
        m.resolution = QString::fromLatin1(resolution);
        m.fromOtherChamber = QString::fromLatin1(obcy);
        m.transgr = transgr;
        m.entryFeePaid = paid;
        m.workPeriodKnown = work;
        return m;
    };
    AdmissionMember active = candidate("", "0", 0, false, false);
    active.state = 1;
    const char* unpaid = "Kadydat nie wpłacił jeszcze wpisowego!";
    const char* noWork =
        "Kadydat transgraniczny nie ma określonego miejsca i okresu pracy w danych o miejscu pracy w danych osoby!";
    // An unpaid entry fee stops an ordinary candidate unless he is marked "1" as coming from
    // another chamber; an empty mark counts like "0". A cross-border candidate is asked for his
    // work period instead of the fee, and a dash as resolution lets him through without it. An
    // active member is not refused at all.
    const Case cases[] = {
        {"an active member", active, ""},
        {"a candidate with the cross-border dash", candidate("-", "0", 1, false, false), ""},
        {"entry fee unpaid", candidate("", "0", 0, false, false), unpaid},
        {"entry fee unpaid, no transfer mark", candidate("", "", 0, false, false), unpaid},
        {"entry fee paid", candidate("", "0", 0, true, false), ""},
        {"from another chamber", candidate("", "1", 0, false, false), ""},
        {"cross-border without work period", candidate("", "0", 1, false, false), noWork},
        {"cross-border with work period", candidate("", "0", 1, false, true), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdmissionRefusal(c.member), QString::fromUtf8(c.refusal)) << c.name;
    // The XX has to stand in the place of the branch inside a full member number; the bare text
    // "XX" has no such place.
    EXPECT_TRUE(HasPlaceholderBranch(u"QEV/XX/0123/12"_s));
    EXPECT_FALSE(HasPlaceholderBranch(u"QEV/BD/0123/12"_s));
    EXPECT_FALSE(HasPlaceholderBranch(u"XX"_s));
}

TEST_F(SuspensionTest, AdmissionRecordsTheResolutionOnlyWhenTheFeesAreCovered)
{
    // Regional 200 is exactly enough, so the national balance decides. The resolution fields that
    // member() fills in are emptied, because a candidate who has them would not show whether the
    // dialog wrote something.
    auto candidate = [&](const char* national) {
        const int wrk = member(9);
        tx().exec(u"update workers set nruchwaly = null, dataprzyjecia = null, datauchwaly = null where wrk_id = :W"_s,
                  {{u"W"_s, wrk}});
        tx().exec(u"update saldo set kwota = 200 where wrk_id = :W"_s, {{u"W"_s, wrk}});
        tx().exec(u"update saldo_narv set kwota = :K where wrk_id = :W"_s, {{u"K"_s, QString::fromLatin1(national)}, {u"W"_s, wrk}});
        tx().exec(u"update dt_system set wplaty_konieczne = 1"_s);
        tx().commitRetaining();
        return ReadAdmissionMember(tx(), wrk);
    };
    auto stored = [&](int wrk) {
        return testsupport::queryRows(tx().database(), u"select stan, nruchwaly, cast(dataprzyjecia as date) from workers "
                                                       "where wrk_id = %1"_s.arg(wrk)).value(0);
    };
    // One dialog serves both admissions on purpose: the second run checks what it remembers from
    // the first.
    TfmWorkersAkc dialog;
    const AdmissionMember poor = candidate("249.99");
    ui.queueDialogScript([&](QDialog&) {
        EXPECT_EQ(dialog.dtpDataPrzyjecia->date(), QDate(2026, 4, 1)) << "the first of the next month";
        EXPECT_FALSE(dialog.dtpDataUchwaly->isEnabled());
        // Two blanks are enough to unlock the dates but not to pass OK, where a number made of
        // blanks counts as missing.
        dialog.edNrUchwaly->setText(u"  "_s);
        EXPECT_TRUE(dialog.dtpDataPrezydium->isEnabled());
        dialog.bbOkClick();
        EXPECT_EQ(ui.lastMessage(), u"Nie podano numeru uchwały i dat!"_s);
        dialog.edNrUchwaly->setText(u"12/P/2026"_s);
        dialog.dtpDataUchwaly->setDate(QDate(2026, 3, 10));
        // The day of admission is moved back to the first of its month, so 20 May becomes 1 May.
        // In the editing of a suspension the end moves the other way, to the last day.
        dialog.dtpDataPrzyjecia->setDate(QDate(2026, 5, 20));
        EXPECT_EQ(dialog.dtpDataPrzyjecia->date(), QDate(2026, 5, 1));
        dialog.bbOkClick();
        return dialog.result();
    });
    EXPECT_FALSE(dialog.admit(context(), poor));
    EXPECT_TRUE(ui.lastMessage().startsWith(u"Kandydat nie ma wystarczajacej kwoty"_s));
    EXPECT_EQ(stored(poor.wrkId), u"9||"_s);
    // The date of the presidium belongs to the same unit of work: when the fees are not covered,
    // it must not be stored either.
    EXPECT_EQ(GetResolutionDate(tx(), ResolutionKind::Admission, poor.wrkId), EmptyResolutionDate());

    const AdmissionMember paid = candidate("250");
    ui.queueDialogScript([&](QDialog&) {
        // The date typed in the first, refused run is offered again. The day of admission is not
        // remembered in this way: the stored row below has 1 April, the proposal for today, and
        // not 1 May.
        EXPECT_EQ(dialog.dtpDataUchwaly->date(), QDate(2026, 3, 10)) << "the last admission's resolution date";
        dialog.edNrUchwaly->setText(u"13/P/2026"_s);
        dialog.dtpDataPrezydium->setDate(QDate(2026, 3, 9));
        dialog.bbOkClick();
        return dialog.result();
    });
    EXPECT_TRUE(dialog.admit(context(), paid));
    EXPECT_EQ(stored(paid.wrkId), u"1|13/P/2026|2026-04-01"_s);
    EXPECT_EQ(GetResolutionDate(tx(), ResolutionKind::Admission, paid.wrkId), QDate(2026, 3, 9));
}

TEST(FeeReading, AListRunAsksForEachFeeOnce)
{
    int asked = 0;
    // The source knows one fee and answers with an empty text for the rest. Three rounds with two
    // questions each make six calls, of which only the first two may reach it; table and year
    // together tell the answers apart.
    const app::FeeReader cached = CachedFeeReader([&](const QString& table, int year) {
        ++asked;
        return table == u"skladki_relv"_s && year == 2026 ? u"400"_s : QString();
    });
    for (int member = 0; member < 3; ++member) {
        EXPECT_EQ(cached(u"skladki_relv"_s, 2026), u"400"_s);
        EXPECT_EQ(cached(u"skladki_relv"_s, 2027), QString()) << "a year without a fee is remembered too";
    }
    EXPECT_EQ(asked, 2);
}
