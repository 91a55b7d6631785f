// Reads shared by a template run: the details that follow a moving master read in one transaction,
// and what each detail shows for each master row is what it shows on its own.
#include "dataset_fixture.h"

#include "platform/SharedReads.h"
#include "platform/UiService.h"

#include <QStringList>
#include <QThread>

using namespace platform;
using namespace datasettest;

namespace {

class SharedReadsTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Member 1 has no details, member 2 one of each, member 3 more payments than a packet and
        // notes whose order has ties; member 4 stands twice in the list.
        for (int id : {1, 2, 3, 4})
            addMember(id, QStringLiteral("M%1").arg(id));
        int key = 0;
        const auto pay = [&](int member, int count) {
            for (int i = 0; i < count; ++i)
                conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA, OPIS) VALUES (:ID, :W, :K, :O)"),
                          {{QStringLiteral("ID"), ++key}, {QStringLiteral("W"), member}, {QStringLiteral("K"), i % 7},
                           {QStringLiteral("O"), QStringLiteral("p%1").arg(i)}});
        };
        const auto note = [&](int member, int count) {
            for (int i = 0; i < count; ++i)
                conn.exec(QStringLiteral("INSERT INTO T_NOTES (WRK_ID, TRESC) VALUES (:W, :T)"),
                          {{QStringLiteral("W"), member}, {QStringLiteral("T"), QStringLiteral("n%1").arg(i % 3)}});
        };
        pay(2, 1);
        note(2, 1);
        pay(3, 120);
        note(3, 9);
        pay(4, 3);
        members = std::make_unique<Dataset>(
            conn, membersDecl().readOnly().select(QStringLiteral("SELECT WRK_ID, NAZWISKO FROM T_MEMBERS UNION ALL SELECT "
                                                                 "WRK_ID, NAZWISKO FROM T_MEMBERS WHERE WRK_ID = 4 ORDER BY 1")));
        payments = std::make_unique<Dataset>(conn, paymentsDecl());
        notes = std::make_unique<Dataset>(
            conn, DatasetDecl(QStringLiteral("IBTNotes"))
                      .select(QStringLiteral("SELECT TRESC, WRK_ID FROM T_NOTES WHERE WRK_ID = :WRK_ID UNION ALL SELECT "
                                             "OPIS, WRK_ID FROM T_PAYMENTS WHERE WRK_ID = :WRK_ID AND KWOTA = 0 ORDER BY 1"))
                      .readOnly()
                      .master(QStringLiteral("IBTMembers")));
        payments->setMaster(members.get());
        notes->setMaster(members.get());
        members->open();
        payments->open();
        notes->open();
    }

    static QStringList rowsOf(Dataset& ds)
    {
        QStringList out;
        for (bool more = ds.first(); more; more = ds.next()) {
            QStringList values;
            for (const FieldDef& f : ds.fields())
                values << ds.text(f.name);
            out << values.join(u'|');
        }
        return out;
    }

    // Every member in the list with what each detail shows for him.
    QStringList walk()
    {
        QStringList out;
        for (bool more = members->first(); more; more = members->next())
            out << members->text(QStringLiteral("WRK_ID")) + u':' + rowsOf(*payments).join(u';') + u'/'
                    + rowsOf(*notes).join(u';');
        return out;
    }

    std::unique_ptr<Dataset> members, payments, notes;
};

TEST_P(SharedReadsTest, DetailsShowForEachMasterRowWhatTheyShowOnTheirOwn)
{
    const QStringList alone = walk();
    ASSERT_EQ(alone.size(), 5);
    EXPECT_TRUE(alone[0].startsWith(u"1:/")) << alone[0].toStdString();
    EXPECT_EQ(alone[2].section(u'/', 0, 0).count(u';'), 119) << "all 120 payments of member 3";
    EXPECT_EQ(alone[3], alone[4]);
    QStringList shared;
    {
        SharedReads reads(conn, {members.get()});
        shared = walk();
        if (GetParam() == Backend::Firebird) {
            EXPECT_EQ(reads.starts(), 1) << "nothing was written: one transaction for the whole walk";
        }
    }
    EXPECT_EQ(shared, alone);
}

TEST_P(SharedReadsTest, AWriteIsSeenByTheNextReadAndNoRowIsLost)
{
    SharedReads reads(conn, {members.get()});
    ASSERT_TRUE(members->locate(QStringLiteral("WRK_ID"), {3}));
    ASSERT_LT(payments->rowCount(), 120) << "the rest of the payments is still to be fetched";
    // Another transaction of the connection writes: the next read begins afresh and sees it.
    conn.transaction(QStringLiteral("ibTransInsert"))
        .exec(QStringLiteral("INSERT INTO T_NOTES (WRK_ID, TRESC) VALUES (3, 'nowa')"));
    notes->refresh();
    EXPECT_TRUE(rowsOf(*notes).contains(QStringLiteral("nowa|3")));
    // The payments read before the new transaction began are all there.
    EXPECT_EQ(rowsOf(*payments).size(), 120);
    if (GetParam() == Backend::Firebird) {
        EXPECT_EQ(reads.starts(), 2);
    }
}

TEST_P(SharedReadsTest, RowsNotFetchedWhenTheReadsEndCanStillBeRead)
{
    {
        SharedReads reads(conn, {members.get()});
        ASSERT_TRUE(members->locate(QStringLiteral("WRK_ID"), {3}));
    }
    EXPECT_EQ(rowsOf(*payments).size(), 120);
    ASSERT_TRUE(members->locate(QStringLiteral("WRK_ID"), {2}));
    EXPECT_EQ(rowsOf(*payments).size(), 1);
}

TEST_P(SharedReadsTest, AWriteInTheSharedTransactionIsSeenAtOnceAndKeepsIt)
{
    SharedReads reads(conn, {members.get()});
    ASSERT_TRUE(members->locate(QStringLiteral("WRK_ID"), {3}));
    Transaction* write = SharedReads::writeTransaction(conn);
    if (GetParam() != Backend::Firebird) {
        EXPECT_EQ(write, nullptr) << "PostgreSQL reads what is committed: nothing is shared there";
        return;
    }
    ASSERT_NE(write, nullptr);
    ASSERT_LT(payments->rowCount(), 120) << "the rest of the payments is still to be fetched";
    write->exec(QStringLiteral("INSERT INTO T_NOTES (WRK_ID, TRESC) VALUES (3, 'nowa')"));
    SharedReads::commitWrite(*write);
    // Committed for everyone, seen by the next read, in the same transaction: nothing was lost of
    // the payments not yet fetched.
    EXPECT_EQ(count(QStringLiteral("T_NOTES"), QStringLiteral("TRESC = 'nowa'")), 1);
    notes->refresh();
    EXPECT_TRUE(rowsOf(*notes).contains(QStringLiteral("nowa|3")));
    EXPECT_EQ(rowsOf(*payments).size(), 120);
    EXPECT_EQ(reads.starts(), 1);

    // A write given up leaves nothing; the next read begins afresh.
    write = SharedReads::writeTransaction(conn);
    write->exec(QStringLiteral("INSERT INTO T_NOTES (WRK_ID, TRESC) VALUES (3, 'zla')"));
    SharedReads::abandonWrite(*write);
    notes->refresh();
    EXPECT_FALSE(rowsOf(*notes).contains(QStringLiteral("zla|3")));
    EXPECT_EQ(count(QStringLiteral("T_NOTES"), QStringLiteral("TRESC = 'zla'")), 0);
    EXPECT_EQ(reads.starts(), 2);

    // Another desk's write is seen once the clerk's action is over: the transaction ends with it
    // (the clerk begins another, or the event loop waits for him), whatever its age.
    write = SharedReads::writeTransaction(conn);
    write->exec(QStringLiteral("INSERT INTO T_NOTES (WRK_ID, TRESC) VALUES (3, 'trzecia')"));
    SharedReads::commitWrite(*write);
    Connection desk(QStringLiteral("desk"));
    desk.params() = conn.params();
    desk.open();
    desk.exec(QStringLiteral("INSERT INTO T_NOTES (WRK_ID, TRESC) VALUES (3, 'obca')"));
    desk.close();
    notes->refresh();
    EXPECT_FALSE(rowsOf(*notes).contains(QStringLiteral("obca|3")));
    QThread::msleep(Statement::snapshotReuseMs + 100);
    notes->refresh();
    EXPECT_FALSE(rowsOf(*notes).contains(QStringLiteral("obca|3"))) << "the action goes on";
    platform::beginUserAction();
    EXPECT_FALSE(conn.transaction(QString::fromLatin1(SharedReads::TransactionName)).inTransaction());
    notes->refresh();
    EXPECT_TRUE(rowsOf(*notes).contains(QStringLiteral("obca|3")));
    EXPECT_EQ(reads.starts(), 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, SharedReadsTest, ::testing::Values(Backend::Firebird, Backend::PostgreSql),
                         backendName);

} // namespace
