// Selects kept prepared for lookups asked again and again: each run sees what others committed, the
// values come as the driver gives them, and the kept transaction never stands in the way of closing
// or reopening the link.
#include "dataset_fixture.h"

#include "platform/LocalClock.h"
#include "platform/Money.h"
#include "platform/StatementCounters.h"
#include "platform/UiService.h"

#include <QDateTime>
#include <QEventLoop>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

#include <tuple>

using namespace platform;
using namespace datasettest;

namespace {

class KeptReadsTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        addMember(1, QStringLiteral("Kowalski"), 12.5);
        other.params() = conn.params();
        other.open();
    }

    // A second desk on the same database.
    Connection other;
};

DatasetDecl searchDecl()
{
    return DatasetDecl(QStringLiteral("IBTSearch"))
        .select(QStringLiteral("SELECT WRK_ID, NAZWISKO FROM T_MEMBERS WHERE UPPER(NAZWISKO) LIKE :NAZWISKO "
                               "ORDER BY WRK_ID"))
        .readOnly()
        .readsCommitted();
}

TEST_P(KeptReadsTest, KeptLookupSeesWhatOthersCommitAndSurvivesTransactionsAndReconnects)
{
    Dataset search(conn, searchDecl());
    const auto found = [&search] {
        search.setParam(QStringLiteral("NAZWISKO"), QStringLiteral("KOW%"));
        search.close();
        search.open();
        search.fetchAll();
        return search.rowCount();
    };
    EXPECT_EQ(found(), 1);

    // Another desk stores a member: the next run sees him.
    other.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (2, 'Kowalewski')"));
    EXPECT_EQ(found(), 2);

    // A transaction begun and ended on the same named transaction in between, with a row of its own.
    Transaction& tx = conn.defaultTransaction();
    tx.start();
    tx.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (3, 'Kowal')"));
    // Inside the transaction the search reads in it, and so sees its own row.
    EXPECT_EQ(found(), 3);
    tx.rollback();
    EXPECT_EQ(found(), 2);

    // The link closes with the statement kept, and opens again: nothing stays attached.
    conn.close();
    if (GetParam() == Backend::Firebird) {
        EXPECT_EQ(other.queryValue(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                                  "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"))
                      .toInt(),
                  0);
    }
    conn.open();
    other.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (4, 'Kowalczyk')"));
    EXPECT_EQ(found(), 3);
    EXPECT_TRUE(errors.empty());
}

TEST_P(KeptReadsTest, KeptStatementStaysPreparedAndReadsValuesAsTheDriverDoes)
{
    conn.exec(QStringLiteral("UPDATE T_MEMBERS SET IMIONA = 'Zażółć', DATA_UR = '1977-01-01', STAN = 9 WHERE WRK_ID = 1"));
    conn.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID) VALUES (2)"));
    conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA, KWOTA2, VALID) VALUES (1, 1, 1234.5678, 3.25, '1')"));
    const QString sql = QStringLiteral(
        "SELECT m.WRK_ID, m.NAZWISKO, m.IMIONA, m.SALDO, m.DATA_UR, m.STAN, p.KWOTA, p.KWOTA2, p.VALID, "
        "CAST(m.DATA_UR AS TIMESTAMP) AS CHWILA FROM T_MEMBERS m LEFT JOIN T_PAYMENTS p ON p.WRK_ID = m.WRK_ID "
        "WHERE m.WRK_ID >= :FROM_ID ORDER BY m.WRK_ID");
    const auto rows = [&](Statement& st) {
        QStringList out;
        st.exec(conn.defaultTransaction(), [](const QString&) { return QVariant(1); }, true);
        const QSqlRecord columns = st.query().record();
        for (int i = 0; i < columns.count(); ++i)
            out << columns.fieldName(i) + u':' + QString::fromLatin1(columns.field(i).metaType().name()) + u':'
                    + QString::number(columns.field(i).precision());
        while (st.query().next())
            for (int i = 0; i < columns.count(); ++i) {
                const QVariant v = st.query().value(i);
                out << QString::fromLatin1(v.metaType().name()) + u'=' + (v.isNull() ? QStringLiteral("null") : v.toString());
            }
        st.finish();
        return out;
    };
    Statement plain;
    plain.setSql(sql);
    Statement kept;
    kept.setSql(sql);
    kept.setKeptReadCommitted(true);
    const QStringList expected = rows(plain);
    EXPECT_EQ(rows(kept), expected);
    const QSqlQuery* prepared = &kept.query();
    EXPECT_EQ(rows(kept), expected);
    // Run again without a new prepare.
    EXPECT_EQ(&kept.query(), prepared);

    // A select the server refuses passes the connection's error path.
    kept.setSql(QStringLiteral("SELECT NO_SUCH_COLUMN FROM T_MEMBERS WHERE WRK_ID = :ID"));
    EXPECT_THROW(kept.exec(conn.defaultTransaction(), [](const QString&) { return QVariant(1); }, true), DbError);
    EXPECT_FALSE(errors.empty());
}

// A desk on a slow link: a one-off statement is prepared once per text and link, and what it
// answers stays right when another desk commits, in a transaction of the desk's own, when the
// schema changes, when the link is opened again, and when its values change type.
TEST_P(KeptReadsTest, OneOffStatementsArePreparedOnceAndStayRight)
{
    using platform::statementcounters::read;
    const QString byId = QStringLiteral("SELECT COUNT(*) FROM T_MEMBERS WHERE WRK_ID = :ID");
    const QString likeName = QStringLiteral("SELECT COUNT(*) FROM T_MEMBERS WHERE NAZWISKO LIKE :N");
    const auto like = [&](const QString& n) { return conn.queryValue(likeName, {{QStringLiteral("N"), n}}).toInt(); };
    EXPECT_EQ(like(QStringLiteral("Kow%")), 1);
    EXPECT_EQ(conn.queryValue(byId, {{QStringLiteral("ID"), 1}}).toInt(), 1);

    // Another desk's commit is seen by the next run, which prepares nothing; values of another type.
    other.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (2, 'Kowalewski')"));
    auto before = read();
    EXPECT_EQ(like(QStringLiteral("Kow%")), 2);
    EXPECT_EQ(conn.queryValue(byId, {{QStringLiteral("ID"), QStringLiteral("2")}}).toInt(), 1);
    EXPECT_EQ(conn.queryValue(byId, {{QStringLiteral("ID"), QVariant()}}).toInt(), 0);
    for (int id : {1, 2})
        conn.exec(QStringLiteral("UPDATE T_MEMBERS SET STAN = :S WHERE WRK_ID = :ID"),
                  {{QStringLiteral("S"), id * 10}, {QStringLiteral("ID"), id}});
    EXPECT_EQ(read().statements - before.statements, 5u);
    EXPECT_EQ(read().prepares - before.prepares, 1u); // the update's first run
    EXPECT_EQ(other.queryValue(QStringLiteral("SELECT SUM(STAN) FROM T_MEMBERS")).toInt(), 30);

    // In a transaction of its own the desk sees its own row; after the rollback it is gone.
    Transaction& tx = conn.defaultTransaction();
    tx.start();
    tx.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (3, 'Kowal')"));
    EXPECT_EQ(like(QStringLiteral("Kow%")), 3);
    tx.rollback();
    EXPECT_EQ(like(QStringLiteral("Kow%")), 2);

    // The same text read again while its first reading is still open.
    {
        Query outer(conn.defaultTransaction(), QStringLiteral("SELECT WRK_ID FROM T_MEMBERS WHERE WRK_ID >= :F ORDER BY WRK_ID"),
                    {{QStringLiteral("F"), 1}});
        ASSERT_TRUE(outer.next());
        {
            Query inner(conn.defaultTransaction(), QStringLiteral("SELECT WRK_ID FROM T_MEMBERS WHERE WRK_ID >= :F ORDER BY WRK_ID"),
                        {{QStringLiteral("F"), 2}});
            ASSERT_TRUE(inner.next());
            EXPECT_EQ(inner.value(0).toInt(), 2);
            EXPECT_FALSE(inner.next());
        }
        EXPECT_EQ(outer.value(0).toInt(), 1);
        ASSERT_TRUE(outer.next());
        EXPECT_EQ(outer.value(0).toInt(), 2);
    }

    // The schema changes under statements read before: they answer with what is there now, and
    // nothing they kept stands in the way of the change.
    const QString all = QStringLiteral("SELECT * FROM T_MEMBERS WHERE WRK_ID = :ID");
    const auto columns = [&] {
        Query q(conn.defaultTransaction(), all, {{QStringLiteral("ID"), 1}});
        EXPECT_TRUE(q.next());
        return q.record().count();
    };
    const int columnsBefore = columns();
    EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_STAN WHERE KOD = :K"), {{QStringLiteral("K"), 1}}).toInt(), 0);
    conn.exec(QStringLiteral("ALTER TABLE T_MEMBERS ADD EXTRA_NOTE VARCHAR(10)"));
    conn.exec(QStringLiteral("DROP TABLE T_STAN"));
    EXPECT_EQ(columns(), columnsBefore + 1);

    // The link closes and opens again: the statements are prepared anew and read as before.
    conn.close();
    conn.open();
    EXPECT_EQ(like(QStringLiteral("Kow%")), 2);
    EXPECT_EQ(conn.queryValue(byId, {{QStringLiteral("ID"), 1}}).toInt(), 1);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors.front().message.toStdString());
}

// Work in transactions begun explicitly (every write of a desk): a statement is prepared once per
// link and text, whatever transaction runs it and whichever statement object holds it, and each run
// works in the transaction open at that moment, with its snapshot, its rows and its errors.
TEST_P(KeptReadsTest, StatementsOfExplicitTransactionsArePreparedOnceAndRunInTheTransactionOpenNow)
{
    using platform::statementcounters::read;
    const bool firebird = GetParam() == Backend::Firebird;
    Transaction& tx = conn.defaultTransaction();
    const QString insert = QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO, SALDO) VALUES (:ID, :N, :S)");
    const QString countFrom = QStringLiteral("SELECT COUNT(*) FROM T_MEMBERS WHERE WRK_ID >= :F");
    const QString note = QStringLiteral("INSERT INTO T_NOTES (WRK_ID, TRESC) VALUES (:W, :T) RETURNING ID");
    const QString update = QStringLiteral("UPDATE T_MEMBERS SET STAN = :S WHERE WRK_ID >= :F");
    const auto countNow = [&] { return tx.queryValue(countFrom, {{QStringLiteral("F"), 1}}).toInt(); };
    const auto work = [&](int id) {
        tx.start();
        tx.exec(insert, {{QStringLiteral("ID"), id}, {QStringLiteral("N"), QStringLiteral("Żółkiewski")},
                         {QStringLiteral("S"), QVariant::fromValue(*Money::parse(QStringLiteral("420.0000")))}});
        const qint64 noteId
            = tx.queryValue(note, {{QStringLiteral("W"), id}, {QStringLiteral("T"), QStringLiteral("Łódź")}}).toLongLong();
        const int changed = tx.exec(update, {{QStringLiteral("S"), id}, {QStringLiteral("F"), id}});
        const int counted = countNow();
        tx.commit();
        return std::tuple{noteId, changed, counted};
    };
    const auto first = work(10);
    EXPECT_GT(std::get<0>(first), 0);
    EXPECT_EQ(std::get<1>(first), 1);
    EXPECT_EQ(std::get<2>(first), 2);

    // The next transaction runs them again as prepared, with their own rows and the right answers.
    auto before = read();
    const auto second = work(11);
    EXPECT_EQ(read().statements - before.statements, 4u);
    EXPECT_EQ(read().prepares - before.prepares, 0u);
    EXPECT_EQ(std::get<0>(second), std::get<0>(first) + 1);
    EXPECT_EQ(std::get<1>(second), 1);
    EXPECT_EQ(std::get<2>(second), 3);
    EXPECT_EQ(other.queryValue(QStringLiteral("SELECT NAZWISKO FROM T_MEMBERS WHERE WRK_ID = 11")).toString(),
              QStringLiteral("Żółkiewski"));
    EXPECT_EQ(other.queryValue(QStringLiteral("SELECT TRESC FROM T_NOTES WHERE WRK_ID = 11")).toString(), QStringLiteral("Łódź"));
    EXPECT_EQ(other.defaultTransaction().queryMoney(QStringLiteral("SELECT SALDO FROM T_MEMBERS WHERE WRK_ID = 11")), Money::parse(QStringLiteral("420")));

    // Another desk's commit: a transaction begun before it keeps its snapshot; the next one sees it.
    tx.start();
    EXPECT_EQ(countNow(), 3);
    other.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (12, 'Nowak')"));
    EXPECT_EQ(countNow(), firebird ? 3 : 4);
    tx.commit();
    tx.start();
    EXPECT_EQ(countNow(), 4);
    // A statement object of its own, as a check made anew for each write, takes what the link keeps.
    const auto checkOnce = [&] {
        Statement once;
        once.setSql(QStringLiteral("SELECT COUNT(*) FROM T_MEMBERS WHERE WRK_ID <= :L"));
        once.exec(tx, [](const QString&) { return QVariant(100); }, true);
        return once.next() ? once.query().value(0).toInt() : -1;
    };
    EXPECT_EQ(checkOnce(), 4);
    tx.commit();
    tx.start();
    before = read();
    EXPECT_EQ(checkOnce(), 4);
    if (firebird) {
        EXPECT_EQ(read().prepares - before.prepares, 0u);
    }

    // A statement the server refuses tells why and leaves nothing; its next run is whole.
    try {
        tx.exec(insert, {{QStringLiteral("ID"), 12}, {QStringLiteral("N"), QStringLiteral("Nowak")}, {QStringLiteral("S"), QVariant()}});
        ADD_FAILURE() << "a duplicate key was stored";
    } catch (const DbError& e) {
        EXPECT_EQ(e.info().kind, DbErrorKind::Constraint);
    }
    tx.rollback();
    tx.start();
    tx.exec(insert, {{QStringLiteral("ID"), 13}, {QStringLiteral("N"), QStringLiteral("Nowak")}, {QStringLiteral("S"), QVariant()}});
    tx.commit();
    EXPECT_EQ(count(QStringLiteral("T_MEMBERS")), 5);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().kind, DbErrorKind::Constraint);
}

// What a statement run in a transaction begun explicitly gives and stores is what the driver's own
// gives and stores: values of every type, long blobs as parameters and columns, a cursor the end of
// its transaction closed.
TEST(KeptExplicitFirebird, ValuesAndBlobsAreTheDriversOwn)
{
    Connection conn;
    conn.params() = freshParams(Backend::Firebird);
    conn.open();
    createTables(conn);
    conn.exec(QStringLiteral("CREATE TABLE T_BLOBS (ID INTEGER NOT NULL PRIMARY KEY, DANE BLOB SUB_TYPE 0,"
                             " TEKST BLOB SUB_TYPE TEXT, KIEDY TIMESTAMP)"));
    conn.exec(QStringLiteral("CREATE TABLE T_REQUIRED (ID INTEGER NOT NULL PRIMARY KEY, ILE INTEGER NOT NULL,"
                             " NAZWA VARCHAR(10) NOT NULL, KWOTA NUMERIC(15,2) NOT NULL, UWAGI VARCHAR(10))"));
    conn.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO, IMIONA, SALDO, DATA_UR, STAN) "
                             "VALUES (1, 'Kowalski', 'Zażółć', 1234.56, '1977-01-01', 9)"));
    conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA, KWOTA2, VALID) VALUES (1, 1, 1234.5678, 3.25, '1')"));
    QByteArray bytes;
    for (int i = 0; i < 40000; ++i)
        bytes.append(char(i * 7 % 256));
    const QString text = QStringLiteral("Zażółć gęślą jaźń ").repeated(2000);
    Transaction& tx = conn.defaultTransaction();
    tx.start();
    tx.exec(QStringLiteral("INSERT INTO T_BLOBS (ID, DANE, TEKST, KIEDY) VALUES (:ID, :D, :T, :K)"),
            {{QStringLiteral("ID"), 1}, {QStringLiteral("D"), bytes}, {QStringLiteral("T"), text},
             {QStringLiteral("K"), QDateTime(QDate(2024, 3, 31), QTime(2, 30))}});
    const QString sql = QStringLiteral(
        "SELECT m.WRK_ID, m.NAZWISKO, m.IMIONA, m.SALDO, m.DATA_UR, m.STAN, p.KWOTA, p.KWOTA2, p.VALID, b.DANE, b.TEKST,"
        " b.KIEDY FROM T_MEMBERS m LEFT JOIN T_PAYMENTS p ON p.WRK_ID = m.WRK_ID LEFT JOIN T_BLOBS b ON b.ID = m.WRK_ID"
        " WHERE m.WRK_ID >= ? ORDER BY m.WRK_ID");
    const auto rows = [](QSqlQuery& q) {
        QVariantList out;
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << fromDriverDateTime(q.value(i));
        return out;
    };
    QSqlQuery driver(tx.database());
    driver.setForwardOnly(true);
    ASSERT_TRUE(driver.prepare(sql));
    driver.bindValue(0, 1);
    ASSERT_TRUE(driver.exec());
    const QVariantList expected = rows(driver);
    driver.finish();
    ASSERT_EQ(expected.size(), 12);
    EXPECT_EQ(expected[9].toByteArray(), bytes);
    EXPECT_EQ(QString::fromUtf8(expected[10].toByteArray()), text);

    Statement ours;
    ours.setSql(QStringLiteral("SELECT m.WRK_ID, m.NAZWISKO, m.IMIONA, m.SALDO, m.DATA_UR, m.STAN, p.KWOTA, p.KWOTA2,"
                               " p.VALID, b.DANE, b.TEKST, b.KIEDY FROM T_MEMBERS m LEFT JOIN T_PAYMENTS p ON"
                               " p.WRK_ID = m.WRK_ID LEFT JOIN T_BLOBS b ON b.ID = m.WRK_ID WHERE m.WRK_ID >= :F"
                               " ORDER BY m.WRK_ID"));
    ours.exec(tx, [](const QString&) { return QVariant(1); }, true);
    const QVariantList got = rows(ours.query());
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].metaType(), expected[i].metaType()) << i;
        EXPECT_EQ(got[i], expected[i]) << i;
    }
    ours.finish();

    // No value for a NOT NULL column is refused, and nothing is stored.
    try {
        tx.exec(QStringLiteral("INSERT INTO T_REQUIRED (ID, ILE, NAZWA, KWOTA, UWAGI) VALUES (:ID, :ILE, :NAZWA, :KWOTA, :UWAGI)"),
                {{QStringLiteral("ID"), 2}, {QStringLiteral("NAZWA"), QString()}});
        ADD_FAILURE() << "stored";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbErrorKind::Constraint) << e.what();
    }
    EXPECT_EQ(tx.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_REQUIRED")).toInt(), 0);

    // A cursor still open when its transaction ends is not read as if it had come to its end.
    conn.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID) VALUES (2)"));
    ours.exec(tx, [](const QString&) { return QVariant(1); }, true);
    ASSERT_TRUE(ours.next());
    tx.commit();
    EXPECT_THROW(ours.next(), DbError);
    ours.finish();
}

INSTANTIATE_TEST_SUITE_P(Backends, KeptReadsTest, ::testing::Values(Backend::Firebird, Backend::PostgreSql), backendName);

} // namespace

// Every read of a clerk's action outside a transaction of its own shows one committed moment: the
// rows of a cursor, and a dataset's packets read in later actions. What the desk commits, through any
// of its connections, is seen at once; a cursor still open when its moment ends answers from that
// moment to its end; the event loop going idle ends the moment, so that no snapshot stays open while
// the desk waits. (Another desk's commits in the middle of an action: ReadMoment in finance.)
TEST(KeptReadsFirebird, AnActionReadsOneCommittedMoment)
{
    Connection conn, second;
    conn.params() = freshParams(Backend::Firebird);
    conn.open();
    createTables(conn);
    second.params() = conn.params();
    second.open();
    for (int id = 1; id <= 5; ++id)
        conn.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO, SALDO) VALUES (:ID, 'Nowak', 100)"),
                  {{QStringLiteral("ID"), id}});
    const auto members = [&] { return conn.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_MEMBERS")).toInt(); };
    // The desk moves 50 from member 1 to member 2 and adds a member, through its second connection.
    const auto move = [&](int id) {
        Transaction& tx = second.defaultTransaction();
        tx.start();
        tx.exec(QStringLiteral("UPDATE T_MEMBERS SET SALDO = SALDO - 50 WHERE WRK_ID = 1"));
        tx.exec(QStringLiteral("UPDATE T_MEMBERS SET SALDO = SALDO + 50 WHERE WRK_ID = 2"));
        tx.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO, SALDO) VALUES (:ID, 'Lis', 0)"),
                {{QStringLiteral("ID"), id}});
        tx.commit();
    };
    const auto sum = [](auto&& next, auto&& amount) {
        Money total;
        while (next())
            total += amount();
        return total;
    };
    // The read-only snapshots open on the server, as the monitoring tables show them.
    const auto snapshots = [&] {
        return second
            .queryValue(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                       "AND MON$READ_ONLY = 1 AND MON$ISOLATION_MODE = 1"))
            .toInt();
    };

    beginUserAction();
    EXPECT_EQ(members(), 5);
    Dataset packets(conn, DatasetDecl(QStringLiteral("IBTPackets"))
                              .select(QStringLiteral("SELECT WRK_ID, SALDO FROM T_MEMBERS ORDER BY WRK_ID"))
                              .readOnly()
                              .money(QStringLiteral("SALDO"))
                              .packet(2));
    packets.open();
    ASSERT_TRUE(packets.canFetchMore());
    Query rows(conn.defaultTransaction(), QStringLiteral("SELECT WRK_ID, SALDO FROM T_MEMBERS WHERE WRK_ID >= :F ORDER BY WRK_ID"),
               {{QStringLiteral("F"), 1}});
    ASSERT_TRUE(rows.next());
    Money rowsTotal = *Money::parse(rows.value(1).toString());

    // The desk writes: its next read sees the write.
    move(6);
    EXPECT_EQ(members(), 6);
    // The cursor begun before answers from its moment to its end.
    rowsTotal += sum([&] { return rows.next(); }, [&] { return *Money::parse(rows.value(1).toString()); });
    EXPECT_EQ(rowsTotal, Money::fromZloty(500));

    // The clerk's later actions read the dataset's further packets from the moment of its first.
    beginUserAction();
    move(7);
    while (packets.canFetchMore()) {
        beginUserAction();
        packets.fetchMore();
    }
    EXPECT_EQ(packets.rowCount(), 5);
    packets.first();
    Money packetsTotal = packets.money(QStringLiteral("SALDO"));
    packetsTotal += sum([&] { return packets.next(); }, [&] { return packets.money(QStringLiteral("SALDO")); });
    EXPECT_EQ(packetsTotal, Money::fromZloty(500));

    // The event loop going idle ends the snapshot.
    EXPECT_EQ(members(), 7);
    EXPECT_EQ(snapshots(), 1);
    QEventLoop idle;
    QTimer::singleShot(20, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_EQ(snapshots(), 0);
    EXPECT_EQ(members(), 7);
}
