// The dataset layer on a real database of each back end: the same test bodies run on an embedded
// Firebird file and on the private PostgreSQL server.
#include "dataset_fixture.h"

#include "platform/AmountRange.h"
#include "platform/DatasetModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTableView>
#include <QTest>

using namespace platform;
using namespace datasettest;

namespace {

// Adds to the fixture a master and detail pair that the tests share. The two datasets are members
// of the test object, so the references handed out stay good for the whole test body, and they are
// destroyed before the base class and the connection it supplies.
class DatasetTest : public DbFixture {
protected:
    // The member list and its payments as master and detail, open.
    std::pair<Dataset&, Dataset&> openMembersAndPayments()
    {
        // The order counts: the link is set before either dataset opens and the master opens
        // first, so the payments' first read is already for the member the list stands on. A test
        // that wants to count later re-reads attaches its counter after this call and so starts
        // from zero.
        m_members = std::make_unique<Dataset>(conn, membersDecl());
        m_payments = std::make_unique<Dataset>(conn, paymentsDecl());
        m_payments->setMaster(m_members.get());
        m_members->open();
        m_payments->open();
        // The pair holds references, so `auto [members, pay]` in a test names the datasets
        // themselves and not copies.
        return {*m_members, *m_payments};
    }

    // Members 1 to `count`, member i with i payments.
    void addMembersWithPayments(int count)
    {
        // The third argument ends up in SALDO, so each of these members starts with a balance of
        // 100. Members go in before payments, so that a payment is never written ahead of the
        // member it points to.
        for (int i = 1; i <= count; ++i)
            addMember(i, QStringLiteral("M%1").arg(i), 100);
        // The number of payments equals the member's number, so a row count alone tells which
        // member a detail was read for. Keys are i * 10 + k: member 3 gets 30, 31 and 32. They
        // stay unique up to 11 members; with 12, key 120 would come up for both member 11 and
        // member 12.
        for (int i = 1; i <= count; ++i)
            for (int k = 0; k < i; ++k)
                conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA) VALUES (:ID, :W, 1)"),
                          {{QStringLiteral("ID"), i * 10 + k}, {QStringLiteral("W"), i}});
    }

private:
    // Members are destroyed in reverse order of declaration, so the detail goes before the master
    // it is linked to.
    std::unique_ptr<Dataset> m_members, m_payments;
};

// Reads the literal's bytes as UTF-8, so the Polish letters compare equal only while this source
// is saved and compiled as UTF-8.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Each of the four texts is written twice, once as a bound value and once quoted into the
// statement, and then looked for in both ways. A text taken as SQL or altered by quoting would
// break one of the counts.
TEST_P(DatasetTest, HostileTextIsStoredAndFoundLiterally)
{
    const QStringList values{s("O'Neill"), s("x' or '1'='1"), s("%"), s("_")};
    Dataset members(conn, membersDecl());
    members.open();
    // The counter advances twice in a round, since both inserts take a key: the first text gets
    // rows 1 and 2, the last one 7 and 8. Hence the 8 rows expected below.
    int id = 1;
    for (const QString& v : values) {
        members.append(); // bound through the derived insert
        members.setValue(QStringLiteral("WRK_ID"), id++);
        members.setValue(QStringLiteral("NAZWISKO"), v);
        members.post();
        // composed through the quoting helper
        conn.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (%1, %2)").arg(id++).arg(quoteSqlString(v)));
    }
    EXPECT_EQ(count(QStringLiteral("T_MEMBERS")), 8);
    for (const QString& v : values) {
        EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("NAZWISKO = :N"), {{QStringLiteral("N"), v}}), 2) << v.toStdString();
        EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("NAZWISKO = ") + quoteSqlString(v)), 2) << v.toStdString();
        // With LIKE, "%" matches all 8 rows. "_" matches any single character, so it finds the two
        // "%" rows and the two "_" rows, 4 in all. The two other texts hold no pattern character
        // and find their own 2 rows.
        EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("NAZWISKO LIKE :N"), {{QStringLiteral("N"), v}}),
                  v == u"%" ? 8 : (v == u"_" ? 4 : 2)) << "LIKE treats % and _ as patterns, nothing else";
    }
    // The rows written with conn.exec went past the open dataset, which holds what was posted
    // through it until it is read again.
    members.refresh();
    ASSERT_TRUE(members.locate(QStringLiteral("NAZWISKO"), {s("x' or '1'='1")}));
    EXPECT_EQ(members.text(QStringLiteral("NAZWISKO")), s("x' or '1'='1"));
    EXPECT_TRUE(errors.empty());
}

TEST_P(DatasetTest, PolishLettersRoundTrip)
{
    Dataset members(conn, membersDecl());
    members.open();
    members.append();
    members.setValue(QStringLiteral("WRK_ID"), 1);
    members.setValue(QStringLiteral("NAZWISKO"), s("Żółć Gęślą"));
    members.post();
    // A second dataset is opened because the first still holds the typed text in its own row and
    // would show it even if the database had stored something else.
    Dataset again(conn, membersDecl());
    again.open();
    EXPECT_EQ(again.text(QStringLiteral("NAZWISKO")), s("Żółć Gęślą"));
    // Here the letters travel both ways: as a bound value they must match the stored text, and the
    // result must come back unchanged.
    EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT NAZWISKO FROM T_MEMBERS WHERE NAZWISKO = :N"),
                              {{QStringLiteral("N"), s("Żółć Gęślą")}}).toString(), s("Żółć Gęślą"));
}

// Each row adds 0.10 and 0.20, so 1000 rows make exactly 300 zł. In binary floating point 0.1 +
// 0.2 is already not 0.3, and the error would grow with the rows; the sum is therefore checked
// both as the server adds it and as Money adds it here.
TEST_P(DatasetTest, AmountsAreExact)
{
    addMember(1, QStringLiteral("Kowalski"));
    auto [members, pay] = openMembersAndPayments();
    {
        // The unit makes the 1000 posts one transaction that is kept by commit(). The sum below is
        // read through another transaction, the connection's default one, so it has to come after
        // that commit.
        MultiRowWrite unit(pay.updateTransaction(), {&pay});
        for (int i = 0; i < 1000; ++i) {
            pay.append();
            pay.setValue(QStringLiteral("KWOTA"), QVariant::fromValue(Money::fromCents(10)));
            // One amount goes in as Money and the other as typed text with a decimal comma, so
            // both ways into a money field are covered.
            pay.setValue(QStringLiteral("KWOTA2"), QStringLiteral("0,20"));
            pay.post();
        }
        unit.commit();
    }
    EXPECT_EQ(conn.defaultTransaction().queryMoney(QStringLiteral("SELECT SUM(KWOTA) + SUM(KWOTA2) FROM T_PAYMENTS")),
              Money::fromZloty(300));
    pay.refresh();
    // Rows are read in packets, so without fetchAll() the row count could show just the part read
    // so far.
    pay.fetchAll();
    Money sum;
    // first() and next() return whether there is a row to stand on, so the loop body never runs
    // for an empty set and ends after the last row.
    for (bool more = pay.first(); more; more = pay.next())
        sum += pay.money(QStringLiteral("KWOTA")) + pay.money(QStringLiteral("KWOTA2"));
    EXPECT_EQ(sum, Money::fromZloty(300));
    EXPECT_EQ(pay.rowCount(), 1000);

    // The largest amount a register holds and an amount a double cannot hold exactly.
    pay.first();
    pay.edit();
    pay.setValue(QStringLiteral("KWOTA2"), QStringLiteral("99999999999.99"));
    // 0.29 shows a detour through double: 0.29 * 100 comes to 28.999999999999996, which cut to
    // whole grosze gives 28 instead of 29. The decimal point is accepted here as the comma was
    // above.
    pay.setValue(QStringLiteral("KWOTA"), QStringLiteral("0.29"));
    pay.post();
    const QVariant id = pay.value(QStringLiteral("ID"));
    EXPECT_EQ(pay.money(QStringLiteral("KWOTA2")), *Money::parse(u"99999999999.99"));
    EXPECT_EQ(pay.money(QStringLiteral("KWOTA")), Money::fromCents(29));
    // The cast is done by the server, so the text shows the stored digits and not what the driver
    // makes of a number. The first six characters hold the value with four decimals.
    EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT CAST(KWOTA AS VARCHAR(30)) FROM T_PAYMENTS WHERE ID = :ID"),
                              {{QStringLiteral("ID"), id}}).toString().left(6), QStringLiteral("0.2900"));
    // An equality in the WHERE clause finds the row only if the bound amount reaches the server
    // exactly; a value off by a fraction of a grosz would count 0.
    EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_PAYMENTS WHERE KWOTA2 = :K"),
                              {{QStringLiteral("K"), QVariant::fromValue(*Money::parse(u"99999999999.99"))}}).toInt(), 1);
    EXPECT_EQ(pay.displayText(pay.currentRow(), pay.fieldIndex(QStringLiteral("KWOTA2"))), s("99 999 999 999,99 zł"));
}

// The largest amount the program announces goes to the database and back to the last grosz, on every
// path: a dataset's insert, re-read and edit (whose check compares the row it read), and a value bound
// as text or Money to a statement run on its own or in a transaction.
TEST_P(DatasetTest, LargestAnnouncedAmountRoundTripsExactly)
{
    // The assertion below fixes this amount before anything else rests on it. It has 16
    // significant digits, too many for a double: near 10^14 neighbouring doubles are 1/64 apart,
    // so .99 would turn into .984375.
    const Money largest = Money::fromUnits(MaxAmountUnits - 99);
    const QString exactText = QStringLiteral("99999999999999.9900");
    ASSERT_EQ(largest.toExactString(), exactText);
    addMember(1, QStringLiteral("Kowalski"));
    // Reads the amount as text made by the server, which keeps the check independent of how the
    // driver or Money converts numbers.
    const auto stored = [this](const QVariant& id) {
        return conn.queryValue(QStringLiteral("SELECT CAST(KWOTA AS VARCHAR(30)) FROM T_PAYMENTS WHERE ID = :ID"),
                               {{QStringLiteral("ID"), id}})
            .toString();
    };
    {
        auto [members, pay] = openMembersAndPayments();
        // The same amount is given as a user would type it, with grouping spaces and a decimal
        // comma, and as a ready Money. Both posts have to store the same digits.
        for (const QVariant& typed : {QVariant(QStringLiteral("99 999 999 999 999,99")), QVariant::fromValue(largest)}) {
            pay.append();
            pay.setValue(QStringLiteral("KWOTA"), typed);
            pay.post();
            EXPECT_EQ(stored(pay.value(QStringLiteral("ID"))), exactText) << typed.toString().toStdString();
        }
        // Until this point the rows hold what was set in them. The refresh replaces that with what
        // the database returns, which is what the following checks and the edit work on.
        pay.refresh();
        ASSERT_EQ(pay.rowCount(), 2);
        pay.first();
        EXPECT_EQ(pay.money(QStringLiteral("KWOTA")), largest);
        EXPECT_EQ(pay.displayText(pay.currentRow(), pay.fieldIndex(QStringLiteral("KWOTA"))), s("99 999 999 999 999,99 zł"));
        // Another field of the row changed: the row read is the row stored, so no other desk is seen.
        pay.edit();
        pay.setValue(QStringLiteral("OPIS"), QStringLiteral("zmieniony"));
        EXPECT_NO_THROW(pay.post());
        EXPECT_EQ(stored(pay.value(QStringLiteral("ID"))), exactText);
        EXPECT_EQ(pay.money(QStringLiteral("KWOTA")), largest);
    }
    // Bound to a statement run on its own, and to one in a transaction begun for it.
    for (const bool inTransaction : {false, true}) {
        for (const QVariant& bound : {QVariant(exactText), QVariant(QStringLiteral("99999999999999.99")), QVariant::fromValue(largest)}) {
            SCOPED_TRACE(bound.toString().toStdString() + (inTransaction ? " in a transaction" : ""));
            Transaction& tx = conn.defaultTransaction();
            if (inTransaction)
                tx.start();
            tx.exec(QStringLiteral("UPDATE T_PAYMENTS SET KWOTA = :K WHERE WRK_ID = 1"), {{QStringLiteral("K"), bound}});
            // Both rows belong to member 1, so the update reaches both and the comparison must
            // find 2. In a transaction this reads the update before it is committed, which works
            // because the same transaction asks.
            EXPECT_EQ(tx.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_PAYMENTS WHERE KWOTA = :K"), {{QStringLiteral("K"), bound}}).toInt(), 2);
            if (inTransaction)
                tx.commit();
            // Asked through the connection once the round's transaction is finished. The count
            // above has shown that both rows are equal, so the smallest text stands for both.
            EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT MIN(CAST(KWOTA AS VARCHAR(30))) FROM T_PAYMENTS")).toString(), exactText);
        }
    }
}

// A text that is no number is never stored as 0 for a numeric field: it is refused, naming the field,
// and nothing is written. An empty text is no value.
TEST_P(DatasetTest, NumericFieldTakesANumberRefusesAnyOtherTextAndEmptyIsNull)
{
    addMember(1, QStringLiteral("Nowak"), 10);
    conn.exec(QStringLiteral("UPDATE T_MEMBERS SET STAN = 1 WHERE WRK_ID = 1"));
    // SALDO gets a caption and STAN stays without one, so the messages checked below cover both
    // names a field can appear under.
    Dataset members(conn, membersDecl().caption(QStringLiteral("SALDO"), QStringLiteral("Saldo")));
    members.open();
    struct Case {
        const char* field;
        const char* typed;
        // An invalid variant also stands for the cases where an empty text must be stored as NULL;
        // `refused` below tells the two apart by the typed text.
        QVariant expected; // invalid: refused
    };
    // A whole number may carry blanks around it and a fraction of zeros, so "90.0000" is 90, while
    // "1.5" is refused rather than rounded. The twenty nines do not fit a 64-bit integer, and
    // 100000000000000000 zł is above the largest amount. "0" is here as a real zero, to be kept
    // apart from the empty text.
    const Case cases[] = {
        {"STAN", "0", qlonglong(0)},
        {"STAN", " 12 ", qlonglong(12)},
        {"STAN", "90.0000", qlonglong(90)},
        {"STAN", "", QVariant()},
        {"STAN", "abc", {}},
        {"STAN", "1,5", {}},
        {"STAN", "1.5", {}},
        {"STAN", "tak", {}},
        {"STAN", "99999999999999999999", {}},
        {"SALDO", "120,50", QVariant::fromValue(Money::fromCents(12050))},
        {"SALDO", "", QVariant()},
        {"SALDO", "abc", {}},
        {"SALDO", "100000000000000000", {}},
    };
    for (const Case& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(field.toStdString() + " = \"" + typed.toStdString() + "\"");
        members.edit();
        // With nothing expected, "abc" counts as refused but "" does not: the empty text has to be
        // taken and stored as NULL.
        const bool refused = !c.expected.isValid() && !typed.isEmpty();
        if (refused) {
            try {
                // The refusal must come from setValue() itself, before any post, so the row is
                // never left holding a text that cannot be written.
                members.setValue(field, typed);
                ADD_FAILURE() << "taken";
            } catch (const DbError& e) {
                EXPECT_EQ(e.kind(), DbErrorKind::BadValue);
                const QString name = field == u"SALDO" ? QStringLiteral("Saldo") : field;
                // The message ends with the field and the typed text, for example: Pole: Saldo
                // („abc”). Both are filled in by one arg() call, so a percent sign in the typed
                // text could not be taken for a placeholder.
                EXPECT_TRUE(e.message().endsWith(QStringLiteral("Pole: %1 („%2”).").arg(name, typed))) << e.message().toStdString();
            }
            // Ends the edit begun at the top of the round, so the next round starts from a row
            // that is being browsed.
            members.cancel();
            continue;
        }
        members.setValue(field, typed);
        members.post();
        const QVariant read = conn.queryValue(QStringLiteral("SELECT %1 FROM T_MEMBERS WHERE WRK_ID = 1").arg(field));
        // NULL is checked in the database and not in the dataset, so an empty text stored as 0
        // would be noticed. A zero variant is not null, so the "0" case goes on to the number
        // comparison.
        if (c.expected.isNull())
            EXPECT_TRUE(read.isNull());
        else if (field == u"SALDO")
            EXPECT_EQ(members.money(field), c.expected.value<Money>());
        else
            EXPECT_EQ(read.toLongLong(), c.expected.toLongLong());
    }
    // The last STAN value accepted was the empty text, so NULL here shows that none of the five
    // refused texts after it reached the table.
    EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT STAN FROM T_MEMBERS WHERE WRK_ID = 1")).isNull(), true);

    // Bound to a statement, such a text is refused by the layer on Firebird as the server refuses it.
    for (const QVariant& bound : {QVariant(QStringLiteral("abc")), QVariant(QStringLiteral("1,5"))}) {
        // "1,5" is refused even for SALDO, although the dataset took "120,50" for that field: the
        // decimal comma is understood in a dataset's entry and not in a value bound directly to a
        // statement.
        for (const char* sql : {"UPDATE T_MEMBERS SET STAN = :V WHERE WRK_ID = 1", "UPDATE T_MEMBERS SET SALDO = :V WHERE WRK_ID = 1"}) {
            SCOPED_TRACE(std::string(sql) + " " + bound.toString().toStdString());
            try {
                conn.exec(QString::fromLatin1(sql), {{QStringLiteral("V"), bound}});
                ADD_FAILURE() << "taken";
            } catch (const DbError& e) {
                EXPECT_EQ(e.kind(), DbErrorKind::BadValue);
            }
        }
    }
    // Both columns were NULL when the loop began, so one row still matching means that none of the
    // four statements wrote anything.
    EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("STAN IS NULL AND SALDO IS NULL")), 1);
}

TEST_P(DatasetTest, RefusedPostKeepsStateAndValuesAndPassesTheErrorHook)
{
    addMember(1, QStringLiteral("Nowak"));
    conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA, OPIS) VALUES (1, 1, 5, 'a')"));
    auto [members, pay] = openMembersAndPayments();
    ASSERT_EQ(pay.rowCount(), 1);
    pay.edit();
    pay.setValue(QStringLiteral("OPIS"), QStringLiteral("wpisane"));
    // "-1" is a proper number, so setValue() takes it, and the refusal comes from the database
    // when the row is posted.
    pay.setValue(QStringLiteral("KWOTA"), QStringLiteral("-1"));
    EXPECT_THROW(pay.post(), DbError);
    EXPECT_EQ(pay.state(), Dataset::State::Edit);
    EXPECT_EQ(pay.text(QStringLiteral("OPIS")), QStringLiteral("wpisane"));
    EXPECT_EQ(pay.money(QStringLiteral("KWOTA")), Money::fromZloty(-1));
    // One failed post must reach the hook exactly once, and with both message fields filled.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].ibMessage.isEmpty());
    EXPECT_FALSE(errors[0].sqlMessage.isEmpty());
    // Corrected, the same edit goes through.
    pay.setValue(QStringLiteral("KWOTA"), QStringLiteral("7"));
    pay.post();
    EXPECT_EQ(conn.defaultTransaction().queryMoney(QStringLiteral("SELECT KWOTA FROM T_PAYMENTS WHERE ID = 1")), Money::fromZloty(7));

    // A refused insert stays in insert state with its values.
    pay.append();
    // append() has already given the row a key of its own; this overwrites it with the key of the
    // existing payment.
    pay.setValue(QStringLiteral("ID"), 1); // duplicate key
    pay.setValue(QStringLiteral("OPIS"), QStringLiteral("nowy"));
    // The same insert is refused twice in a row for different reasons. The key is still a
    // duplicate in the second round, yet the 101-character text is reported, so the length is
    // found out first.
    for (const auto& [opis, message] : {std::pair{QStringLiteral("nowy"), dbtext::duplicate},
                                        std::pair{QString(101, u'x'), dbtext::tooLong}}) {
        pay.setValue(QStringLiteral("OPIS"), opis);
        try {
            pay.post();
            ADD_FAILURE() << "post accepted";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
        EXPECT_EQ(pay.state(), Dataset::State::Insert);
        EXPECT_EQ(pay.text(QStringLiteral("OPIS")), opis);
    }
    // The insert never reached the table, so cancel() just drops the pending row and leaves the
    // payment from the start of the test.
    pay.cancel();
    EXPECT_EQ(pay.rowCount(), 1);
    EXPECT_EQ(count(QStringLiteral("T_PAYMENTS")), 1);
}

TEST_P(DatasetTest, MultiRowWriteFailingHalfWayLeavesNothing)
{
    addMember(1, QStringLiteral("Nowak"));
    auto [members, pay] = openMembersAndPayments();
    try {
        // The unit lists both datasets, because both are written and both must show their old
        // contents again if it fails. It lives inside the try block, so it is destroyed, and its
        // work undone, before the handler and the checks below run.
        MultiRowWrite unit(pay.updateTransaction(), {&pay, &members});
        members.edit();
        members.setValue(QStringLiteral("UWAGI"), QStringLiteral("zmienione"));
        members.post();
        for (int i = 0; i < 4; ++i) {
            pay.append();
            // Three rows are accepted and the fourth is refused for its negative amount. By then a
            // member's edit and three inserts have been sent, so there is something to undo in
            // both tables.
            pay.setValue(QStringLiteral("KWOTA"), i < 3 ? QStringLiteral("10") : QStringLiteral("-10"));
            pay.post();
        }
        unit.commit();
        FAIL() << "the fourth row must be refused";
    } catch (const DbError&) {
    }
    // Two things are checked: the tables hold none of the writes, and the datasets agree with
    // them, with the rows gone, the old UWAGI back, the state Browse and autocommit on.
    EXPECT_EQ(count(QStringLiteral("T_PAYMENTS")), 0);
    EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("UWAGI IS NULL")), 1);
    EXPECT_TRUE(pay.autoCommit());
    EXPECT_EQ(pay.state(), Dataset::State::Browse);
    EXPECT_EQ(pay.rowCount(), 0);
    EXPECT_TRUE(members.text(QStringLiteral("UWAGI")).isEmpty());
    // The next single write commits on its own again.
    pay.append();
    pay.setValue(QStringLiteral("KWOTA"), QStringLiteral("1"));
    pay.post();
    EXPECT_EQ(count(QStringLiteral("T_PAYMENTS")), 1);
}

TEST_P(DatasetTest, DetailFollowsItsMasterAndWaitsForScrollingToStop)
{
    addMembersWithPayments(3);
    // The catalogue links datasets by name. The payments wait for scrolling and refresh their
    // master after a post; the notes follow without either option. In the notes' statements
    // :MAS_WRK_ID is filled from the master's WRK_ID.
    DatasetCatalogue cat(conn, {membersDecl(), paymentsDecl().waitsForScrolling().refreshesMaster(),
                                DatasetDecl(QStringLiteral("IBTNotes"))
                                    .select(QStringLiteral("SELECT ID, WRK_ID, TRESC FROM T_NOTES WHERE WRK_ID = :MAS_WRK_ID"))
                                    .table(QStringLiteral("T_NOTES")).key(QStringLiteral("ID")).keyAssignedByDatabase()
                                    .insertStatement(QStringLiteral("INSERT INTO T_NOTES (WRK_ID, TRESC) VALUES (:MAS_WRK_ID, :TRESC) RETURNING ID"))
                                    .master(QStringLiteral("IBTMembers"))});
    Dataset& members = cat[QStringLiteral("IBTMembers")];
    Dataset& pay = cat[QStringLiteral("IBTPayments")];
    Dataset& notes = cat[QStringLiteral("IBTNotes")];
    int payOpens = 0;
    // beforeOpen runs for each re-read as well, so the counter tells how often the detail has gone
    // to the database.
    pay.events.beforeOpen = [&](Dataset&) { ++payOpens; };
    // Both details are opened while their master is still closed. The request is remembered, and
    // they are read when the members open.
    pay.open();
    notes.open();
    members.open(); // a detail opens with its master
    // Carries out the waiting read at once instead of after the delay, so the count of 1 for
    // member 1 can be checked here.
    pay.flushPendingReread();
    EXPECT_EQ(pay.rowCount(), 1);
    const int opensBefore = payOpens;
    members.next();
    members.next(); // fast scrolling: the waiting detail has not re-read yet
    EXPECT_TRUE(pay.hasPendingReread());
    EXPECT_EQ(payOpens, opensBefore);
    // qWait() keeps the event loop running, which the delayed read needs. The 400 ms must stay
    // longer than the dataset's delay. Two moves lead to one read, for member 3, where the list
    // came to rest.
    QTest::qWait(400); // the delayed re-read comes once scrolling stops
    EXPECT_FALSE(pay.hasPendingReread());
    EXPECT_EQ(payOpens, opensBefore + 1);
    EXPECT_EQ(pay.rowCount(), 3);
    EXPECT_EQ(pay.integer(QStringLiteral("WRK_ID")), 3);

    // A new detail row takes the generator's key and the master's link at once, and initial values.
    pay.append();
    // The key is there before the post, so it was drawn from the generator when the row was
    // appended.
    EXPECT_GT(pay.integer(QStringLiteral("ID")), 0);
    EXPECT_EQ(pay.integer(QStringLiteral("WRK_ID")), 3);
    EXPECT_EQ(pay.text(QStringLiteral("VALID")).trimmed(), QStringLiteral("1"));
    pay.setValue(QStringLiteral("KWOTA"), QStringLiteral("2.50"));
    // Someone changes the member's balance meanwhile; the detail's post re-reads the master row.
    conn.exec(QStringLiteral("UPDATE T_MEMBERS SET SALDO = 97.5 WHERE WRK_ID = 3"));
    pay.post();
    EXPECT_EQ(members.money(QStringLiteral("SALDO")), *Money::parse(u"97.50"));
    EXPECT_EQ(count(QStringLiteral("T_PAYMENTS"), QStringLiteral("WRK_ID = 3")), 4);

    // A key the database assigns comes back with the insert; :MAS_WRK_ID links the detail.
    notes.flushPendingReread();
    notes.append();
    notes.setValue(QStringLiteral("TRESC"), QStringLiteral("notatka"));
    notes.post();
    EXPECT_GT(notes.integer(QStringLiteral("ID")), 0);
    EXPECT_EQ(notes.integer(QStringLiteral("WRK_ID")), 3);
    // The update needs the row's key, so this edit works only if the ID returned by the insert was
    // put into the row.
    notes.edit();
    notes.setValue(QStringLiteral("TRESC"), QStringLiteral("poprawiona"));
    notes.post();
    EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT TRESC FROM T_NOTES")).toString(), QStringLiteral("poprawiona"));

    // Closing the master closes its details; opening it again brings them back without a call of
    // their own.
    members.close();
    EXPECT_FALSE(pay.isActive());
    members.open();
    pay.flushPendingReread();
    EXPECT_TRUE(pay.isActive());
}

// A detail following on demand is read for the master's current row only when a caller is about to
// use it, once however far the master moved; what it then holds is that row's own, with what others
// committed meanwhile. Switched back, it follows at once again.
TEST_P(DatasetTest, DetailFollowingOnDemandIsReadOnceWhenUsedAndForTheCurrentRow)
{
    addMembersWithPayments(4);
    auto [members, pay] = openMembersAndPayments();
    int payOpens = 0;
    pay.events.beforeOpen = [&](Dataset&) { ++payOpens; };
    pay.setFollowsOnDemand(true);
    members.next();
    members.next();
    EXPECT_TRUE(pay.hasPendingReread());
    EXPECT_EQ(payOpens, 0);
    // Added after the moves but before the detail is read, so it must appear in that read: member
    // 3's own 3 payments and this one make 4.
    conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA) VALUES (99, 3, 1)"));
    pay.flushPendingReread();
    // The second call finds nothing pending and must not read again, so the counter stays at 1.
    pay.flushPendingReread();
    EXPECT_EQ(payOpens, 1);
    EXPECT_EQ(pay.rowCount(), 4);
    EXPECT_EQ(pay.integer(QStringLiteral("WRK_ID")), 3);
    // Rows another write changed are read again at their next use, not before.
    pay.rereadBeforeUse();
    EXPECT_EQ(payOpens, 1);
    EXPECT_TRUE(pay.hasPendingReread());
    // Switched back, a pending re-read is done at once and the detail follows every move again.
    members.next();
    pay.setFollowsOnDemand(false);
    EXPECT_EQ(payOpens, 2);
    EXPECT_FALSE(pay.hasPendingReread());
    EXPECT_EQ(pay.integer(QStringLiteral("WRK_ID")), 4);
    // On-demand following is off, so this move reads at once, without a flush: the third read,
    // with member 1's single payment.
    members.first();
    EXPECT_EQ(payOpens, 3);
    EXPECT_EQ(pay.rowCount(), 1);
}

TEST_P(DatasetTest, VanishedRowIsDroppedOnlyWhereTheDatasetSaysSo)
{
    addMember(1, QStringLiteral("A"));
    addMember(2, QStringLiteral("B"));
    conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA) VALUES (1, 1, 1)"));
    conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA) VALUES (2, 1, 2)"));
    auto [members, pay] = openMembersAndPayments();
    ASSERT_EQ(pay.rowCount(), 2);
    conn.exec(QStringLiteral("DELETE FROM T_PAYMENTS WHERE ID = 1"));
    // The current row is the deleted one. The payments drop it and the next row becomes current,
    // while the members below keep a row that has vanished in the same way.
    pay.refreshCurrentRow();
    EXPECT_EQ(pay.rowCount(), 1);
    EXPECT_EQ(pay.integer(QStringLiteral("ID")), 2);

    conn.exec(QStringLiteral("DELETE FROM T_MEMBERS WHERE WRK_ID = 1"));
    members.refreshCurrentRow(); // the member list keeps the row as it was
    EXPECT_EQ(members.rowCount(), 2);
    EXPECT_EQ(members.text(QStringLiteral("NAZWISKO")), QStringLiteral("A"));
    // Deleting a row someone else deleted already just removes it.
    members.remove();
    EXPECT_EQ(members.rowCount(), 1);
}

TEST_P(DatasetTest, RereadRowMovesItsDetailsUnlessTheCallerKeepsThem)
{
    addMember(1, QStringLiteral("A"));
    auto [members, pay] = openMembersAndPayments();
    pay.flushPendingReread();
    ASSERT_EQ(pay.rowCount(), 0);
    // This payment serves as a marker. The detail was read while the table was empty, so it shows
    // 0 rows until it is really read again and 1 afterwards.
    conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA) VALUES (1, 1, 1)"));

    conn.exec(QStringLiteral("UPDATE T_MEMBERS SET NAZWISKO = 'B' WHERE WRK_ID = 1"));
    // Stay re-reads the member's row and leaves the details alone. The flush that follows shows
    // that no read was even left pending.
    members.refreshCurrentRow(Dataset::Details::Stay);
    pay.flushPendingReread();
    EXPECT_EQ(members.text(QStringLiteral("NAZWISKO")), QStringLiteral("B"));
    EXPECT_EQ(pay.rowCount(), 0);

    conn.exec(QStringLiteral("UPDATE T_MEMBERS SET NAZWISKO = 'C' WHERE WRK_ID = 1"));
    // Without an argument the details are read again too, although the master still stands on the
    // same member.
    members.refreshCurrentRow();
    pay.flushPendingReread();
    EXPECT_EQ(pay.rowCount(), 1);
}

// A list opened again and positioned where it stood: its details read the row it ends on, once, not
// the first row on the way there; a detail that was closed with its master opens with it.
TEST_P(DatasetTest, HeldDetailsReadOnlyTheRowTheMasterEndsOn)
{
    for (int id : {1, 2, 3})
        addMember(id, QStringLiteral("M%1").arg(id));
    conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA) VALUES (1, 3, 5)"));
    auto [members, pay] = openMembersAndPayments();
    int opens = 0;
    QObject::connect(&pay, &Dataset::opened, [&opens] { ++opens; });
    {
        // While the hold lives, the details do not follow the master; its destructor lets them
        // catch up. That is why the counts after the block differ from the one inside it. The
        // payment belongs to member 3, so reading for the first row by mistake would give 0 rows.
        const Dataset::DetailsHold hold(members);
        members.close();
        members.open();
        ASSERT_TRUE(members.locate(QStringLiteral("WRK_ID"), {3}));
        EXPECT_EQ(opens, 0);
    }
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(pay.rowCount(), 1);
    EXPECT_EQ(pay.value(QStringLiteral("WRK_ID")).toInt(), 3);

    // Held while it only moves: the detail follows the last row, once.
    {
        // The list goes from member 3 over 2 to 1. The detail is read once more, for member 1, who
        // has no payments, so the total is 2 reads and the list is empty.
        const Dataset::DetailsHold hold(members);
        ASSERT_TRUE(members.locate(QStringLiteral("WRK_ID"), {2}));
        ASSERT_TRUE(members.locate(QStringLiteral("WRK_ID"), {1}));
    }
    pay.flushPendingReread();
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(pay.rowCount(), 0);
}

// The same row is written twice. By default an empty text becomes NULL; with
// emptyTextAsEmptyString() it is stored as ''. On both servers these differ, and `IMIONA = ''`
// does not match a NULL, so the two counts cannot be confused.
TEST_P(DatasetTest, EmptyTextIsNullOrEmptyStringPerDataset)
{
    addMember(1, QStringLiteral("A"));
    Dataset asNull(conn, membersDecl());
    asNull.open();
    asNull.edit();
    asNull.setValue(QStringLiteral("IMIONA"), QStringLiteral(""));
    asNull.post();
    EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("IMIONA IS NULL")), 1);
    Dataset asEmpty(conn, membersDecl().emptyTextAsEmptyString());
    asEmpty.open();
    asEmpty.edit();
    asEmpty.setValue(QStringLiteral("IMIONA"), QStringLiteral(""));
    asEmpty.post();
    EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("IMIONA = ''")), 1);
}

TEST_P(DatasetTest, SortInPolishOrderSurvivesReopenWhenKept)
{
    const QStringList names{s("Zenon"), s("Łukasz"), s("Lis"), s("Żak"), s("Maj")};
    for (int i = 0; i < names.size(); ++i)
        addMember(i + 1, names[i]);
    // In Polish order Ł follows L and Ż follows Z. Sorting by character code would give Lis, Maj,
    // Zenon, Łukasz, Żak instead.
    const QStringList polish{s("Lis"), s("Łukasz"), s("Maj"), s("Zenon"), s("Żak")};
    auto order = [](Dataset& d) {
        QStringList out;
        for (bool more = d.first(); more; more = d.next())
            out << d.text(QStringLiteral("NAZWISKO"));
        return out;
    };
    Dataset kept(conn, membersDecl().keepsSort());
    kept.open();
    // The flag beside the field name means ascending; false, used further down, sorts downwards.
    kept.setSort({{QStringLiteral("NAZWISKO"), true}});
    EXPECT_EQ(order(kept), polish);
    kept.refresh();
    EXPECT_EQ(order(kept), polish);
    Dataset plain(conn, membersDecl());
    plain.open();
    plain.setSort({{QStringLiteral("NAZWISKO"), false}});
    // Zenon was current before the sort and is now the second row, after Żak. Sorting moves rows
    // around the current one and does not jump to the top.
    EXPECT_EQ(plain.text(QStringLiteral("NAZWISKO")), s("Zenon")) << "the current row stays current";
    plain.first();
    EXPECT_EQ(plain.text(QStringLiteral("NAZWISKO")), s("Żak"));
    // This dataset does not keep its sort, so reading again brings back the order of the select,
    // which is the order the names were added in.
    plain.refresh();
    EXPECT_EQ(order(plain), names);

    // Locate and the client-side filter.
    ASSERT_TRUE(plain.locate(QStringLiteral("NAZWISKO"), {s("łuk")}, true, true));
    EXPECT_EQ(plain.integer(QStringLiteral("WRK_ID")), 2);
    EXPECT_FALSE(plain.locate(QStringLiteral("NAZWISKO"), {s("Nikt")}));
    plain.setFilter([](const RowRef& r) { return r.text(QStringLiteral("NAZWISKO")).startsWith(u'Z') || r.text(QStringLiteral("NAZWISKO")).startsWith(u'Ż'); });
    EXPECT_EQ(order(plain), (QStringList{s("Zenon"), s("Żak")}));
    // An empty function removes the filter, and the hidden rows are back without a new read.
    plain.setFilter({});
    EXPECT_EQ(plain.rowCount(), 5);
    // Locate reads on through rows the filter hides, a packet at a time.
    Dataset paged(conn, membersDecl().packet(1));
    paged.open();
    paged.setFilter([](const RowRef& r) { return r.text(QStringLiteral("NAZWISKO")).startsWith(u'M'); });
    ASSERT_TRUE(paged.locate(QStringLiteral("NAZWISKO"), {s("Maj")}));
    EXPECT_EQ(paged.rowCount(), 1);
}

TEST_P(DatasetTest, TableModelFetchesWhatTheViewShows)
{
    conn.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO, SALDO, DATA_UR) VALUES (0, 'Pierwszy', 1234.56, :D)"),
              {{QStringLiteral("D"), QDate(1970, 5, 17)}});
    {
        // No datasets are listed, since the rows go in through plain statements. They name the
        // same transaction as the unit, so all 599 commit together and make 600 rows with the one
        // above.
        MultiRowWrite unit(conn.transaction(QStringLiteral("ibTransInsert")), {});
        for (int i = 1; i < 600; ++i)
            conn.transaction(QStringLiteral("ibTransInsert"))
                .exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (:ID, 'x')"), {{QStringLiteral("ID"), i}});
        unit.commit();
    }
    Dataset members(conn, membersDecl().calculated(QStringLiteral("OPIS")));
    // The calculated field is not in the select. This handler fills it from the other fields of
    // the row it is given.
    members.events.onCalcFields = [](Dataset&, RowRef& r) { r.setValue(QStringLiteral("OPIS"), r.text(QStringLiteral("NAZWISKO")) + u'!'); };
    DatasetModel model(members);
    model.setColumns({QStringLiteral("NAZWISKO"), QStringLiteral("SALDO"), QStringLiteral("DATA_UR"), QStringLiteral("OPIS")});
    members.open();
    // Opening reads one packet of 50 rows, and the model reports just those; canFetchMore() tells
    // the view that there are others.
    EXPECT_EQ(model.rowCount(), 50);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nazwisko"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), s("1 234,56 zł"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("1970-05-17"));
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QStringLiteral("Pierwszy!"));
    // An empty answer from the hook means that the usual text is to be used, so the amount in
    // column 1 keeps its normal form while this one date is replaced.
    members.events.displayText = [](const Dataset&, int, const FieldDef& f, const QVariant& v) {
        return f.name == u"DATA_UR" && v.toDate() == QDate(1970, 5, 17) ? QStringLiteral("----------") : QString();
    };
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("----------"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), s("1 234,56 zł"));
    // Numbers stand right, texts left, also a number shown as words.
    const auto alignment = [&model](int row, int column) {
        return Qt::Alignment(model.data(model.index(row, column), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0, 1), Qt::AlignRight);
    EXPECT_EQ(alignment(0, 0), Qt::Alignment());
    members.events.displayText = [](const Dataset&, int row, const FieldDef& f, const QVariant&) {
        return f.name == u"SALDO" && row == 0 ? QStringLiteral("składka członkowska") : QString();
    };
    EXPECT_EQ(alignment(0, 1), Qt::Alignment());
    members.events.displayText = [](const Dataset&, int, const FieldDef& f, const QVariant& v) {
        return f.name == u"DATA_UR" && v.toDate() == QDate(1970, 5, 17) ? QStringLiteral("----------") : QString();
    };
    EXPECT_EQ(alignment(0, 1), Qt::AlignRight);
    QTableView view;
    view.resize(400, 300);
    view.setModel(&model);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_LT(model.rowCount(), 600) << "the view must not pull the whole table";
    // Another packet brings at least 100 rows. The exact number depends on how many packets the
    // view has already asked for while it was painted.
    model.fetchMore(QModelIndex());
    EXPECT_GE(model.rowCount(), 100);
    // Typing into an editable grid passes the entry rule and posts the row.
    model.setEditable(true);
    // The rule turns the typed text into the value to store, here " nowak " into NOWAK. The state
    // checked below is Browse because setData() also posts the row.
    model.setEntryRule([](const FieldDef&, const QString& text) { return QVariant(text.trimmed().toUpper()); });
    ASSERT_TRUE(model.setData(model.index(1, 0), QStringLiteral(" nowak ")));
    EXPECT_EQ(members.state(), Dataset::State::Browse);
    EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("NAZWISKO = 'NOWAK'")), 1);
    view.scrollToBottom();
    QCoreApplication::processEvents();
    // Going to the last row forces the rest to be read, so the model reaches 600 rows and has
    // nothing more to fetch.
    members.last();
    EXPECT_EQ(model.rowCount(), 600);
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    // insert() puts the new row before the current one; cancel() takes it away again.
    members.moveTo(1);
    members.insert();
    EXPECT_EQ(model.rowCount(), 601);
    EXPECT_EQ(members.currentRow(), 1);
    members.setValue(QStringLiteral("NAZWISKO"), QStringLiteral("Wstawiony"));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Wstawiony"));
    members.cancel();
    EXPECT_EQ(model.rowCount(), 600);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("NOWAK"));
}

TEST_P(DatasetTest, LookupFieldsAndGuardedWrites)
{
    conn.exec(QString::fromUtf8("INSERT INTO T_STAN (KOD, STAN) VALUES (1, 'członek')"));
    conn.exec(QString::fromUtf8("INSERT INTO T_STAN (KOD, STAN) VALUES (5, 'skreślony')"));
    conn.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO, STAN) VALUES (1, 'A', 5)"));
    // The lookup field dtStan takes the member's STAN, finds it among the KOD values of DT_STAN
    // and shows that row's STAN. The dictionary is given packets of one row so that reading both
    // rows at open can come only from fetchAll().
    DatasetCatalogue cat(conn, {DatasetDecl(QStringLiteral("DT_STAN"))
                                    .select(QStringLiteral("SELECT KOD, STAN FROM T_STAN ORDER BY KOD"))
                                    .transaction(QStringLiteral("ibTransDT"), QStringLiteral("ibTransDT"))
                                    .fetchAll().packet(1),
                                membersDecl().lookup(QStringLiteral("dtStan"), QStringLiteral("STAN"), QStringLiteral("DT_STAN"),
                                                     QStringLiteral("KOD"), QStringLiteral("STAN"))});
    Dataset& dict = cat[QStringLiteral("DT_STAN")];
    Dataset& members = cat[QStringLiteral("IBTMembers")];
    // Opening the dataset opens the dictionary its lookup reads.
    members.open();
    ASSERT_TRUE(dict.isActive());
    EXPECT_EQ(dict.rowCount(), 2) << "a fetch-all dataset reads every row at open";
    EXPECT_FALSE(dict.canFetchMore());
    EXPECT_EQ(members.text(QStringLiteral("dtStan")), s("skreślony"));
    members.edit();
    members.setValue(QStringLiteral("STAN"), 1);
    EXPECT_EQ(members.text(QStringLiteral("dtStan")), s("członek"));
    // The lookup follows the dictionary when it is read again.
    conn.exec(QStringLiteral("INSERT INTO T_STAN (KOD, STAN) VALUES (9, 'kandydat')"));
    // Code 9 is in the table but not in the dictionary's rows, which were read earlier. The lookup
    // gives an empty text until the dictionary is refreshed, and then finds it without the member
    // being touched.
    members.setValue(QStringLiteral("STAN"), 9);
    EXPECT_EQ(members.text(QStringLiteral("dtStan")), QString());
    dict.refresh();
    EXPECT_EQ(members.text(QStringLiteral("dtStan")), s("kandydat"));
    members.setValue(QStringLiteral("STAN"), 1);

    // A before-post hook that refuses the write (the write guard) stops it before any statement.
    members.events.beforePost = [](Dataset&) { throw std::runtime_error("Trwa synchronizacja baz"); };
    EXPECT_THROW(members.post(), std::runtime_error);
    EXPECT_EQ(members.state(), Dataset::State::Edit);
    EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("STAN = 5")), 1);
    members.events.beforePost = nullptr;
    members.post();
    EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("STAN = 1")), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_P(DatasetTest, ProceduresAreCreatedAndCalledWithNamedValues)
{
    const bool fb = GetParam() == Backend::Firebird;
    // The Firebird body contains :W and :T, which are the procedure's own parameters. They have to
    // reach the server as written, although exec() uses the same form for named values.
    conn.exec(fb ? QStringLiteral("CREATE PROCEDURE T_ADD_NOTE (W INTEGER, T VARCHAR(100)) AS BEGIN "
                                  "INSERT INTO T_NOTES (WRK_ID, TRESC) VALUES (:W, :T); END")
                 : QStringLiteral("CREATE PROCEDURE T_ADD_NOTE (w integer, t varchar) LANGUAGE plpgsql AS $$ BEGIN "
                                  "INSERT INTO T_NOTES (WRK_ID, TRESC) VALUES (w, t); END $$"));
    // The call is written in each server's own way, with ?W for Firebird and :W for PostgreSQL,
    // and takes its values by name in both.
    conn.transaction(QStringLiteral("ibTransInsert"))
        .exec(fb ? QStringLiteral("EXECUTE PROCEDURE T_ADD_NOTE (?W, ?T)") : QStringLiteral("CALL T_ADD_NOTE (:W, :T)"),
              {{QStringLiteral("W"), 7}, {QStringLiteral("T"), s("x' or '1'='1")}});
    EXPECT_EQ(count(QStringLiteral("T_NOTES"), QStringLiteral("WRK_ID = 7 AND TRESC = :T"), {{QStringLiteral("T"), s("x' or '1'='1")}}), 1);
}

TEST_P(DatasetTest, ComposedSelectsReplaceTheText)
{
    for (int i = 1; i <= 120; ++i)
        addMember(i, QStringLiteral("M%1").arg(i), i);
    Dataset list(conn, membersDecl());
    // Balances equal the member numbers, so more than 10 leaves members 11 to 120, which is 110
    // rows. The first page of 50 begins with 11; skipping 100 leaves the 10 rows from 111 on.
    const QString base = QStringLiteral("SELECT WRK_ID, NAZWISKO, SALDO FROM T_MEMBERS WHERE SALDO > :MIN ORDER BY WRK_ID");
    list.setSelectSql(conn.dialect().paged(base, 50, 0));
    list.setParam(QStringLiteral("MIN"), QVariant::fromValue(Money::fromZloty(10)));
    list.open();
    EXPECT_EQ(list.fields().size(), 3u);
    EXPECT_EQ(list.integer(QStringLiteral("WRK_ID")), 11);
    EXPECT_EQ(list.rowCount(), 50);
    // The next page: same columns, so the fields stay; the edit of a row still goes through.
    list.setSelectSql(conn.dialect().paged(base, 50, 100), true);
    list.refresh();
    EXPECT_EQ(list.rowCount(), 10);
    EXPECT_EQ(list.integer(QStringLiteral("WRK_ID")), 111);
    list.edit();
    list.setValue(QStringLiteral("SALDO"), QStringLiteral("0.01"));
    // The new balance of 0.01 no longer meets the select's own condition. The row is still
    // written, because the update finds it by its key.
    list.post();
    EXPECT_EQ(count(QStringLiteral("T_MEMBERS"), QStringLiteral("SALDO = 0.01 AND WRK_ID = 111")), 1);
    // Other columns: the field list follows the new text.
    list.setSelectSql(QStringLiteral("SELECT NAZWISKO FROM T_MEMBERS WHERE WRK_ID = 5"));
    list.refresh();
    ASSERT_EQ(list.fields().size(), 1u);
    EXPECT_EQ(list.text(QStringLiteral("NAZWISKO")), QStringLiteral("M5"));
}

TEST_P(DatasetTest, RereadOfARowFollowsTheColumnsOfTheSelect)
{
    for (int i = 1; i <= 5; ++i)
        addMember(i, QStringLiteral("M%1").arg(i), i);
    Dataset list(conn, membersDecl());
    list.setSelectSql(QStringLiteral("SELECT WRK_ID, NAZWISKO, SALDO FROM T_MEMBERS WHERE WRK_ID = 5"));
    list.open();
    conn.exec(QStringLiteral("UPDATE T_MEMBERS SET SALDO = 0.01 WHERE WRK_ID = 5"));
    list.refreshCurrentRow();
    EXPECT_EQ(list.money(QStringLiteral("SALDO")), *Money::parse(u"0.01"));
    // Other columns in another order: the row read again fills the fields of the new text.
    list.setSelectSql(QStringLiteral("SELECT NAZWISKO, WRK_ID FROM T_MEMBERS WHERE WRK_ID = 5"));
    list.refresh();
    ASSERT_EQ(list.fields().size(), 2u);
    conn.exec(QStringLiteral("UPDATE T_MEMBERS SET NAZWISKO = 'N5' WHERE WRK_ID = 5"));
    list.refreshCurrentRow();
    EXPECT_EQ(list.text(QStringLiteral("NAZWISKO")), QStringLiteral("N5"));
    EXPECT_EQ(list.integer(QStringLiteral("WRK_ID")), 5);
}

TEST_P(DatasetTest, BusyHookWrapsStatementsOfCursorChangingDatasets)
{
    addMember(1, QStringLiteral("A"));
    std::vector<bool> calls;
    // Records each switch of the busy state. The number of statements behind one open is not
    // fixed, so the checks ask just that it begins with on and ends with off.
    conn.setBusyHook([&](bool on) { calls.push_back(on); });
    Dataset quiet(conn, membersDecl().keepsCursor());
    quiet.open();
    EXPECT_TRUE(calls.empty());
    Dataset busy(conn, membersDecl());
    busy.open();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_TRUE(calls.front());
    EXPECT_FALSE(calls.back());
}

// Runs each DatasetTest body once per back end. It also takes in tests written below this line,
// which is why the Firebird-only one that follows has to skip itself on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, DatasetTest, ::testing::Values(Backend::Firebird, Backend::PostgreSql), backendName);

// --- Firebird only ----------------------------------------------------------------------------

// A cursor read in a snapshot of its own: what is read beside each batch of its rows, through the
// transaction handed over, sees the moment the rows show however late the batch is fetched; the
// snapshot ends with the last row, and the select run again sees what was committed meanwhile.
TEST_P(DatasetTest, ReadsBesideACursorsBatchesSeeTheMomentItsRowsShow)
{
    if (GetParam() != Backend::Firebird)
        GTEST_SKIP() << "PostgreSQL's driver reads a select's rows whole as it runs";
    for (int id = 1; id <= 5; ++id)
        addMember(id, QStringLiteral("A"));
    const QString list = QStringLiteral("ibTransList");
    Dataset members(conn, membersDecl().packet(2).cursorSnapshot(list));
    QStringList batches;
    // The transaction handed to the signal is the one the rows are read in. Asking it for row 5 at
    // every batch shows which moment that batch belongs to, even before row 5 itself has been
    // fetched.
    QObject::connect(&members, &Dataset::rowsRead, [&](Transaction& t, int first, int last, bool fresh) {
        batches << QStringLiteral("%1-%2%3 %4")
                       .arg(first)
                       .arg(last)
                       .arg(fresh ? QStringLiteral(" new") : QString())
                       .arg(t.queryValue(QStringLiteral("SELECT NAZWISKO FROM T_MEMBERS WHERE WRK_ID = 5")).toString());
    });
    members.open();
    // Changed through another transaction after the first batch, so the later batches would show B
    // if they were read outside the snapshot.
    conn.transaction(QStringLiteral("otherDesk")).exec(QStringLiteral("UPDATE T_MEMBERS SET NAZWISKO = 'B' WHERE WRK_ID = 5"));
    members.fetchMore();
    EXPECT_TRUE(conn.transaction(list).inTransaction());
    members.fetchAll();
    EXPECT_FALSE(conn.transaction(list).inTransaction());
    ASSERT_EQ(members.rowCount(), 5);
    members.moveTo(4);
    EXPECT_EQ(members.text(QStringLiteral("NAZWISKO")), QStringLiteral("A"));
    // Five rows in packets of two give the batches 0-1, 2-3 and 4-4. Only the first after an open
    // is marked new.
    EXPECT_EQ(batches, (QStringList{QStringLiteral("0-1 new A"), QStringLiteral("2-3 A"), QStringLiteral("4-4 A")}));

    batches.clear();
    members.close();
    members.open();
    EXPECT_TRUE(conn.transaction(list).inTransaction());
    // Closing before the last row must end the snapshot too; otherwise the transaction would stay
    // open with nobody reading from it.
    members.close();
    EXPECT_FALSE(conn.transaction(list).inTransaction());
    EXPECT_EQ(batches, QStringList{QStringLiteral("0-1 new B")});
    EXPECT_TRUE(errors.empty());
}

TEST(DatasetFirebird, TextOutsideWin1250GivesAClearMessageAndStoresNothing)
{
    Connection conn;
    conn.params() = freshParams(Backend::Firebird);
    std::vector<DbErrorInfo> errors;
    conn.setErrorHook([&](const DbErrorInfo& e) { errors.push_back(e); });
    conn.open();
    createTables(conn);
    Dataset members(conn, membersDecl());
    members.open();
    members.append();
    members.setValue(QStringLiteral("WRK_ID"), 1);
    // The sign takes two UTF-16 units in a QString. The message must name it as one character,
    // U+1F600, and not as two halves.
    members.setValue(QStringLiteral("NAZWISKO"), s("Kot 😀"));
    try {
        members.post();
        FAIL() << "the post must be refused";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), s("Tekst zawiera znak „😀” (U+1F600) spoza polskiego zestawu znaków (Windows-1250), którego "
                                 "baza danych nie przyjmuje. Usuń go i spróbuj ponownie."));
    }
    EXPECT_EQ(members.state(), Dataset::State::Insert);
    EXPECT_EQ(members.text(QStringLiteral("NAZWISKO")), s("Kot 😀"));
    ASSERT_EQ(errors.size(), 1u) << "written to the error log";
    EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_MEMBERS")).toInt(), 0);
}

TEST(DatasetFirebird, MissingOrDamagedDatabaseFileGivesAClearError)
{
    const QString damaged = testsupport::tempDir() + QStringLiteral("/damaged.fdb");
    {
        // The inner block closes the file before the connection tries it, so the 8192 bytes are on
        // disk and the handle is free.
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    // One path lies in a directory that does not exist, the other holds a file that is no
    // database. Both must give the same opening words, name the path and call the hook once.
    for (const QString& path : {testsupport::tempDir() + QStringLiteral("/brak/galmo.fdb"), damaged}) {
        Connection conn;
        conn.params().databaseName = path;
        conn.params().userName = QStringLiteral("SYSDBA");
        int hooked = 0;
        conn.setErrorHook([&](const DbErrorInfo&) { ++hooked; });
        try {
            conn.open();
            FAIL() << "opened " << path.toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(dbtext::cannotOpen))) << e.what();
            EXPECT_TRUE(e.message().contains(path));
        }
        EXPECT_EQ(hooked, 1);
        EXPECT_FALSE(conn.isOpen());
        // A dataset on a connection that failed to open must report this as a DbError when it is
        // opened.
        Dataset ds(conn, membersDecl());
        EXPECT_THROW(ds.open(), DbError);
    }
}

// --- PostgreSQL only ------------------------------------------------------------------------

TEST(DatasetCentral, RowsWithoutAKeyAreWrittenByTheirRowIdentifier)
{
    Connection conn;
    conn.params() = freshParams(Backend::PostgreSql);
    conn.open();
    auto count = [&](const QString& where) {
        return conn.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_NOKEY") + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)).toInt();
    };
    conn.exec(QStringLiteral("CREATE TABLE T_NOKEY (A VARCHAR(10), B INTEGER)"));
    conn.exec(QStringLiteral("INSERT INTO T_NOKEY VALUES ('x', 1)"));
    conn.exec(QStringLiteral("INSERT INTO T_NOKEY VALUES ('x', 1)"));
    // ctid is PostgreSQL's own address of a row version and serves as the key here. The two rows
    // are alike in all their columns, so nothing else could tell them apart.
    Dataset ds(conn, DatasetDecl(QStringLiteral("OraNoKey"))
                         .select(QStringLiteral("SELECT ctid AS ROWID, A, B FROM T_NOKEY"))
                         .table(QStringLiteral("T_NOKEY")).key(QStringLiteral("ROWID")));
    ds.open();
    for (int round = 0; round < 2; ++round) { // the second edit uses the identifier the first returned
        ds.first();
        ds.edit();
        // PostgreSQL writes an updated row as a new version with a new ctid. The rounds set 10 and
        // then 11, so one row with 11 and one still with 1 show that both edits hit the same row.
        ds.setValue(QStringLiteral("B"), 10 + round);
        ds.post();
    }
    EXPECT_EQ(count(QStringLiteral("B = 11")), 1);
    EXPECT_EQ(count(QStringLiteral("B = 1")), 1);
    ds.append();
    ds.setValue(QStringLiteral("A"), QStringLiteral("nowy"));
    ds.post();
    // Removes the row just inserted, which works only if the insert brought its identifier back.
    // The two original rows remain.
    ds.remove();
    EXPECT_EQ(count(QString()), 2);
}

namespace {

// Global because Qt takes a plain function as message handler, which cannot carry a list of its
// own.
QStringList g_warnings;

// While it is installed, messages of other kinds are dropped, not passed on.
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

} // namespace

// A connection closed while its datasets hold prepared statements (the program's end, a logout):
// the statements are freed while the server still hears them, nothing complains afterwards, and
// the datasets read again once the connection opens again.
TEST(DatasetCentral, ClosingTheConnectionFreesItsStatementsFirst)
{
    Connection conn;
    conn.params() = freshParams(Backend::PostgreSql);
    conn.open();
    conn.exec(QStringLiteral("CREATE TABLE T_CLOSE (A INTEGER)"));
    conn.exec(QStringLiteral("INSERT INTO T_CLOSE VALUES (7)"));
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    {
        // Held by pointer so that the dataset can be destroyed at a chosen moment, after the
        // connection has closed.
        auto ds = std::make_unique<Dataset>(conn, DatasetDecl(QStringLiteral("OraClose"))
                                                      .select(QStringLiteral("SELECT A FROM T_CLOSE WHERE A > :A")));
        ds->setParam(QStringLiteral("A"), 0);
        ds->open();
        EXPECT_EQ(ds->rowCount(), 1);
        ds->close();
        conn.close();
        // The dataset goes while the connection is closed. A statement still held at this point
        // could not be freed on the server any more, and the driver would warn about it.
        ds.reset();
        conn.open();
        Dataset again(conn, DatasetDecl(QStringLiteral("OraClose"))
                                .select(QStringLiteral("SELECT A FROM T_CLOSE WHERE A > :A")));
        again.setParam(QStringLiteral("A"), 0);
        again.open();
        EXPECT_EQ(again.value(QStringLiteral("A")).toInt(), 7);
        again.close();
        conn.close();
        EXPECT_THROW(again.open(), DbError); // a closed connection says so
    }
    // Puts back the handler that was there before. The block above uses EXPECT checks throughout,
    // since a failing ASSERT would leave the test before this line.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.filter(QStringLiteral("free statement")).isEmpty()) << g_warnings.join(u'\n').toStdString();
}
