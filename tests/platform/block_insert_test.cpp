// Rows written in blocks on Firebird: narrow and wide texts, values the same in every row, rows the
// database refuses found one by one while the others stay, and rows with a character it cannot hold
// refused before they are sent, naming it.
#include "dataset_fixture.h"

#include "platform/BlockInsert.h"
#include "platform/DbConnection.h"
#include "platform/Money.h"

#include <map>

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
    std::map<int, QString> refused;
    {
        BlockInsert rows(tx, QStringLiteral("T_BLOCK"),
                         {BlockInsert::Column::of(QStringLiteral("N"), QStringLiteral("INTEGER")),
                          BlockInsert::Column::text(QStringLiteral("T"), 2000),
                          BlockInsert::Column::of(QStringLiteral("KWOTA"), QStringLiteral("NUMERIC(18,4)"))},
                         [&refused](int tag, const DbError& e) { refused[tag] = e.message(); },
                         {BlockInsert::Column::same(QStringLiteral("S"), QStringLiteral("VARCHAR(20)"), QStringLiteral("wspólne"), 22)});
        ASSERT_GE(rows.blockRows(), 32);
        for (int n = 0; n < 300; ++n) {
            // 70 needs the wide blocks, 71 is too long for the column, 130 breaks the check; 150 holds
            // what a UTF-8 emoji read as Windows-1250 gives (its byte 0x98 is undefined there), 151 a
            // Cyrillic letter, 152 a NUL.
            const QString text = n == 70 ? QString(1000, u'ż')
                : n == 71                ? QString(2001, u'y')
                : n == 150               ? QStringLiteral("đź") + QChar(0x98) + QStringLiteral("€")
                : n == 151               ? QString::fromUtf8("Жук")
                : n == 152               ? QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                                         : QStringLiteral("wiersz %1").arg(n);
            rows.add({n, text, QVariant::fromValue(*Money::parse(QStringLiteral("%1.0001").arg(n)))}, n);
        }
        rows.flush();
    }
    tx.commit();
    ASSERT_EQ(refused.size(), 5u);
    EXPECT_TRUE(refused[71].startsWith(QString::fromUtf8(dbtext::tooLong))) << refused[71].toStdString();
    EXPECT_TRUE(refused.count(130));
    const QString tail = QString::fromUtf8(" spoza polskiego zestawu znaków (Windows-1250), którego baza danych nie przyjmuje. "
                                           "Usuń go i spróbuj ponownie.");
    EXPECT_EQ(refused[150], QStringLiteral("Tekst w kolumnie T zawiera znak U+0098") + tail);
    EXPECT_EQ(refused[151], QString::fromUtf8("Tekst w kolumnie T zawiera znak „Ж” (U+0416)") + tail);
    EXPECT_EQ(refused[152], QString::fromUtf8("Tekst w kolumnie T zawiera znak NUL (U+0000), którego baza danych nie przyjmuje. "
                                              "Usuń go i spróbuj ponownie."));
    EXPECT_EQ(c.queryValue(QStringLiteral("SELECT COUNT(*) FROM T_BLOCK")).toInt(), 295);
    EXPECT_EQ(c.queryValue(QStringLiteral("SELECT COUNT(DISTINCT N) FROM T_BLOCK WHERE S = 'wspólne'")).toInt(), 295);
    EXPECT_EQ(c.queryValue(QStringLiteral("SELECT T FROM T_BLOCK WHERE N = 70")).toString(), QString(1000, u'ż'));
    EXPECT_EQ(c.queryValue(QStringLiteral("SELECT T FROM T_BLOCK WHERE N = 299")).toString(), QStringLiteral("wiersz 299"));
    EXPECT_EQ(c.queryValue(QStringLiteral("SELECT CAST(KWOTA AS VARCHAR(30)) FROM T_BLOCK WHERE N = 250")).toString(),
              QStringLiteral("250.0001"));
}

} // namespace
