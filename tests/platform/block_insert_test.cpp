// Rows written in blocks on Firebird: narrow and wide texts, values the same in every row, and
// rows the database refuses found one by one while the others stay.
#include "dataset_fixture.h"

#include "platform/BlockInsert.h"
#include "platform/DbConnection.h"
#include "platform/Money.h"

using namespace platform;

namespace {

TEST(BlockInsert, WritesEveryRowAndFindsTheRefusedOnes)
{
    Connection c;
    c.params() = datasettest::freshParams(Backend::Firebird);
    c.open();
    c.exec(QStringLiteral("CREATE TABLE T_BLOCK (N INTEGER NOT NULL, T VARCHAR(2000), KWOTA NUMERIC(18,4), S VARCHAR(20), "
                          "CHECK (N <> 130))"));
    Transaction& tx = c.defaultTransaction();
    tx.start();
    std::vector<int> refused;
    {
        BlockInsert rows(tx, QStringLiteral("T_BLOCK"),
                         {BlockInsert::Column::of(QStringLiteral("N"), QStringLiteral("INTEGER")),
                          BlockInsert::Column::text(QStringLiteral("T"), 2000),
                          BlockInsert::Column::of(QStringLiteral("KWOTA"), QStringLiteral("NUMERIC(18,4)"))},
                         [&refused](int tag, const DbError&) { refused.push_back(tag); },
                         {BlockInsert::Column::same(QStringLiteral("S"), QStringLiteral("VARCHAR(20)"), QStringLiteral("wspólne"), 22)});
        ASSERT_GE(rows.blockRows(), 32);
        for (int n = 0; n < 300; ++n) {
            // 70 needs the wide blocks, 71 is too long for the column, 130 breaks the check.
            const QString text = n == 70 ? QString(1000, u'ż') : n == 71 ? QString(2001, u'y') : QStringLiteral("wiersz %1").arg(n);
            rows.add({n, text, QVariant::fromValue(*Money::parse(QStringLiteral("%1.0001").arg(n)))}, n);
        }
        rows.flush();
    }
    tx.commit();
    EXPECT_EQ(refused, (std::vector<int>{71, 130}));
    EXPECT_EQ(c.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_BLOCK")).toInt(), 298);
    EXPECT_EQ(c.queryValue(QStringLiteral("SELECT COUNT(DISTINCT N) FROM T_BLOCK WHERE S = 'wspólne'")).toInt(), 298);
    EXPECT_EQ(c.queryValue(QStringLiteral("SELECT T FROM T_BLOCK WHERE N = 70")).toString(), QString(1000, u'ż'));
    EXPECT_EQ(c.queryValue(QStringLiteral("SELECT T FROM T_BLOCK WHERE N = 299")).toString(), QStringLiteral("wiersz 299"));
    EXPECT_EQ(c.queryValue(QStringLiteral("SELECT CAST(KWOTA AS VARCHAR(30)) FROM T_BLOCK WHERE N = 250")).toString(),
              QStringLiteral("250.0001"));
}

} // namespace
