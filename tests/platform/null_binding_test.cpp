// A value that stands for no value reaches the Firebird server as NULL, however the statement runs
// and whatever the server says the parameter takes: a trigger then fills what it fills, a NOT NULL
// column refuses the row, and a comparison with NULL matches no row.
#include "dataset_fixture.h"
#include "platform/BlockInsert.h"
#include "platform/DbError.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

using namespace platform;
using namespace datasettest;

namespace {

class NullBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.params() = freshParams(Backend::Firebird);
        conn.open();
        // ID is given by the trigger when none is sent; K must be given.
        conn.exec(QStringLiteral("CREATE TABLE T_NULLS (ID INTEGER NOT NULL PRIMARY KEY, K INTEGER NOT NULL,"
                                 " D DATE, TS TIMESTAMP, T TIME, S VARCHAR(20), C CHAR(3), B BLOB SUB_TYPE 0, N INTEGER)"));
        conn.exec(QStringLiteral("CREATE SEQUENCE T_NULLS_SEQ"));
        conn.exec(QStringLiteral("ALTER SEQUENCE T_NULLS_SEQ RESTART WITH 100"));
        conn.exec(QStringLiteral("CREATE TRIGGER BI_T_NULLS FOR T_NULLS ACTIVE BEFORE INSERT AS BEGIN"
                                 " IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR T_NULLS_SEQ; END"));
        // A row keyed 0: what a NULL taken for the type's zero would meet.
        conn.exec(QStringLiteral("INSERT INTO T_NULLS (ID, K, S) VALUES (0, 0, 'zero')"));
    }

    // Whether every value column of the row with this K is NULL, and its ID came from the sequence.
    void expectStoredAsNull(int k)
    {
        const SqlParams key{{QStringLiteral("K"), k}};
        EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_NULLS WHERE K = :K AND D IS NULL AND TS IS NULL"
                                                 " AND T IS NULL AND S IS NULL AND C IS NULL AND B IS NULL AND N IS NULL"),
                                  key)
                      .toInt(),
                  1);
        EXPECT_GE(conn.queryValue(QStringLiteral("SELECT ID FROM T_NULLS WHERE K = :K"), key).toInt(), 100);
    }

    // Values that stand for no value, one of each kind, for the columns ID, D, TS, T, S, C, B, N.
    static QVariantList noValues()
    {
        return {QVariant(), QVariant(QDate()), QVariant(QDateTime()), QVariant(QTime()), QVariant(QString()),
                QVariant(QString()), QVariant(QByteArray()), QVariant(QMetaType::fromType<int>())};
    }

    static SqlParams insertParams(int k)
    {
        const QVariantList v = noValues();
        return {{QStringLiteral("ID"), v[0]}, {QStringLiteral("K"), k},    {QStringLiteral("D"), v[1]},
                {QStringLiteral("TS"), v[2]}, {QStringLiteral("T"), v[3]}, {QStringLiteral("S"), v[4]},
                {QStringLiteral("C"), v[5]},  {QStringLiteral("B"), v[6]}, {QStringLiteral("N"), v[7]}};
    }

    static QString insertSql()
    {
        return QStringLiteral("INSERT INTO T_NULLS (ID, K, D, TS, T, S, C, B, N) VALUES (:ID, :K, :D, :TS, :T, :S, :C, :B, :N)");
    }

    int count() { return conn.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_NULLS")).toInt(); }

    Connection conn;
};

} // namespace

TEST_F(NullBinding, NoValueIsStoredAsNullAndTheTriggerGivesTheKeyOnEveryPath)
{
    Transaction& tx = conn.defaultTransaction();
    // A statement that commits by itself (the driver's own), then one in a transaction begun
    // explicitly (prepared once per link), run twice so that its kept form runs too.
    tx.exec(insertSql(), insertParams(1));
    expectStoredAsNull(1);
    for (int k : {2, 3}) {
        tx.start();
        tx.exec(insertSql(), insertParams(k));
        tx.commit();
        expectStoredAsNull(k);
    }
    // Rows inserted in blocks, and one by one.
    for (int blockRows : {4, 1}) {
        SCOPED_TRACE(blockRows);
        tx.start();
        std::vector<BlockInsert::Column> columns{
            BlockInsert::Column::of(QStringLiteral("ID"), QStringLiteral("INTEGER")),
            BlockInsert::Column::of(QStringLiteral("K"), QStringLiteral("INTEGER")),
            BlockInsert::Column::of(QStringLiteral("D"), QStringLiteral("DATE")),
            BlockInsert::Column::of(QStringLiteral("TS"), QStringLiteral("TIMESTAMP")),
            BlockInsert::Column::of(QStringLiteral("T"), QStringLiteral("TIME")),
            BlockInsert::Column::text(QStringLiteral("S"), 20),
            BlockInsert::Column::text(QStringLiteral("C"), 3),
            BlockInsert::Column::of(QStringLiteral("B"), QString()),
            BlockInsert::Column::of(QStringLiteral("N"), QStringLiteral("INTEGER"))};
        if (blockRows > 1)
            columns[7].type = QStringLiteral("BLOB SUB_TYPE 0");
        BlockInsert insert(tx, QStringLiteral("T_NULLS"), columns, [](int, const DbError& e) { throw e; }, {}, blockRows);
        const int first = 10 * blockRows;
        for (int k = first; k < first + 4; ++k) {
            QVariantList row = noValues();
            row.insert(1, k);
            insert.add(row, k);
        }
        insert.flush();
        tx.commit();
        for (int k = first; k < first + 4; ++k)
            expectStoredAsNull(k);
    }
    EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_NULLS WHERE ID = 0")).toInt(), 1);
}

TEST_F(NullBinding, ANotNullColumnGivenNoValueRefusesTheRowOnEveryPath)
{
    Transaction& tx = conn.defaultTransaction();
    const int before = count();
    const auto refused = [&](const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "the row was stored";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbErrorKind::Constraint) << e.what();
        }
    };
    for (const QVariant& k : {QVariant(), QVariant(QMetaType::fromType<int>())}) {
        SqlParams params = insertParams(0);
        setSqlParam(params, QStringLiteral("K"), k);
        refused([&] { tx.exec(insertSql(), params); });
        refused([&] {
            tx.start();
            try {
                tx.exec(insertSql(), params);
            } catch (...) {
                tx.rollbackAfterFailure();
                throw;
            }
            tx.commit();
        });
    }
    // A block of rows whose one row lacks K: the rows go again one by one and that row is refused.
    tx.start();
    std::vector<int> refusedRows;
    {
        BlockInsert insert(tx, QStringLiteral("T_NULLS"),
                           {BlockInsert::Column::of(QStringLiteral("K"), QStringLiteral("INTEGER")),
                            BlockInsert::Column::text(QStringLiteral("S"), 20)},
                           [&](int tag, const DbError& e) {
                               refusedRows.push_back(tag);
                               EXPECT_EQ(e.kind(), DbErrorKind::Constraint) << e.what();
                           },
                           {}, 2);
        insert.add({QVariant(), QStringLiteral("bez K")}, 1);
        insert.add({7, QStringLiteral("z K")}, 2);
        insert.flush();
    }
    tx.commit();
    EXPECT_EQ(refusedRows, std::vector<int>{1});
    EXPECT_EQ(count(), before + 1);
    EXPECT_EQ(conn.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_NULLS WHERE K = 0")).toInt(), 1);
}

TEST_F(NullBinding, AComparisonWithNoValueMatchesNothingOnEveryPath)
{
    Transaction& tx = conn.defaultTransaction();
    const QString select = QStringLiteral("SELECT COUNT(*) FROM T_NULLS WHERE ID = :ID");
    const QString update = QStringLiteral("UPDATE T_NULLS SET N = 1 WHERE ID = :ID");
    for (const QVariant& id : {QVariant(), QVariant(QMetaType::fromType<int>())}) {
        const SqlParams key{{QStringLiteral("ID"), id}};
        // Outside a transaction: the link's read and a write that commits by itself.
        EXPECT_EQ(tx.queryValue(select, key).toInt(), 0);
        EXPECT_EQ(tx.exec(update, key), 0);
        // Inside one, twice: prepared, then as kept; and a select that locks its rows.
        tx.start();
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(tx.queryValue(select, key).toInt(), 0);
            EXPECT_EQ(tx.exec(update, key), 0);
        }
        EXPECT_FALSE(tx.queryValue(QStringLiteral("SELECT ID FROM T_NULLS WHERE ID = :ID WITH LOCK"), key).isValid());
        tx.commit();
    }
    EXPECT_TRUE(conn.queryValue(QStringLiteral("SELECT N FROM T_NULLS WHERE ID = 0")).isNull());
}
