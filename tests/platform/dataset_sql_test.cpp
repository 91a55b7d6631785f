// Composing SQL: the quoting helper, identifiers and the placeholder rewriting every statement
// passes through.
#include "platform/DbConnection.h"
#include "platform/DbSql.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(DbSql, QuoteDoublesQuotes)
{
    // Each quote inside the text is doubled and the whole is wrapped in quotes, so the value
    // cannot end its own literal early.
    EXPECT_EQ(quoteSqlString(QStringLiteral("O'Neill")), QStringLiteral("'O''Neill'"));
    EXPECT_EQ(quoteSqlString(QStringLiteral("x' or '1'='1")), QStringLiteral("'x'' or ''1''=''1'"));
    // A null string becomes an empty literal, not the SQL keyword NULL.
    EXPECT_EQ(quoteSqlString(QString()), QStringLiteral("''"));
}

TEST(DbSql, IdentifiersAreChecked)
{
    EXPECT_TRUE(isSqlIdentifier(QStringLiteral("WPLATY")));
    // One dot is accepted, for an alias before the column; a second one, as in a.b.c below, is
    // refused.
    EXPECT_TRUE(isSqlIdentifier(QStringLiteral("l.SALDO_K")));
    EXPECT_TRUE(isSqlIdentifier(QStringLiteral("RDB$DATABASE")));
    for (const char* bad : {"", "1A", "A B", "A;DROP", "a.b.c", "X'"})
        EXPECT_FALSE(isSqlIdentifier(QString::fromUtf8(bad))) << bad;
    // The same check in throwing form, for names that are put into SQL text unquoted.
    EXPECT_THROW(checkedIdentifier(QStringLiteral("T; DROP TABLE T")), std::invalid_argument);
}

TEST(DbSql, PlaceholdersBecomePositionalOutsideQuotesAndComments)
{
    // Both :NAME and ?NAME are placeholders, while the double colon of a cast is not. The doubled
    // quote in the last literal does not end it, so :x stays text. Names come back in upper case,
    // one entry per occurrence: WRK_ID is listed twice because each position needs its own value.
    const ParsedSql p(QStringLiteral(
        "SELECT ':NOT', \":NOPE\" FROM T -- :C1\n WHERE A=:WRK_ID /* :C2 */ AND B=:wrk_id AND C::text=?NR AND D=':x''y'"));
    EXPECT_EQ(p.names(), (QStringList{QStringLiteral("WRK_ID"), QStringLiteral("WRK_ID"), QStringLiteral("NR")}));
    EXPECT_EQ(p.text(), QStringLiteral(
        "SELECT ':NOT', \":NOPE\" FROM T -- :C1\n WHERE A=? /* :C2 */ AND B=? AND C::text=? AND D=':x''y'"));
}

TEST(DbSql, LiteralsTakeThePlaceholdersPlaces)
{
    // Literals are matched by position, not by name: the two :A take '1' and 'x'. The quoted
    // question mark uses up no literal, and K, picked by the predicate, gets the amount cast
    // around its literal.
    const ParsedSql p(QStringLiteral("CALL P(:A, '?', :K, :A)"), [](const QString& n) { return n == u"K"; });
    EXPECT_EQ(p.withLiterals({QStringLiteral("1"), QStringLiteral("'2.5000'"), QStringLiteral("'x'")}),
              QStringLiteral("CALL P(1, '?', ") + moneyParamSql(QStringLiteral("'2.5000'")) + QStringLiteral(", 'x')"));
}

TEST(DbSql, ComposedValuesKeepTheirPlacesBeforeNamedOnes)
{
    // A composed select wrapped for a re-read by key: its own values, then the key's name.
    const SqlStatement select = SqlStatement::text(QStringLiteral("SELECT * FROM T WHERE A = ")).bind(QStringLiteral("?:X"));
    // The bound value looks like two placeholders but is never parsed as SQL. It keeps position 0
    // with an empty name, and the appended OLD_ID follows at position 1 with no fixed value, to be
    // supplied by name.
    ParsedSql p = ParsedSql::composed(select);
    p.append(ParsedSql(QStringLiteral(" AND ID = :OLD_ID")));
    EXPECT_EQ(p.text(), QStringLiteral("SELECT * FROM T WHERE A = ? AND ID = ?"));
    EXPECT_EQ(p.names(), (QStringList{QString(), QStringLiteral("OLD_ID")}));
    EXPECT_EQ(p.fixedValue(0), QVariant(QStringLiteral("?:X")));
    EXPECT_FALSE(p.fixedValue(1).isValid());
    EXPECT_FALSE(p.markersKnown());
}

TEST(DbSql, AmountPlaceholdersAreCastFromExactText)
{
    const ParsedSql p(QStringLiteral("UPDATE T SET KWOTA=:KWOTA WHERE ID=:ID"),
                      [](const QString& n) { return n == u"KWOTA"; });
    EXPECT_EQ(p.text(), QStringLiteral("UPDATE T SET KWOTA=") + moneyParamSql() + QStringLiteral(" WHERE ID=?"));
    // An amount is bound as text with four decimals, so 29 cents becomes 0.2900 without passing
    // through a binary fraction.
    EXPECT_EQ(Connection::bindable(QVariant::fromValue(Money::fromCents(29))).toString(), QStringLiteral("0.2900"));
}

TEST(DbSql, ParametersFromTheProgramsList)
{
    ConnectionParams p;
    // An entry is split at its first equals sign, so a password may contain more of them; an entry
    // without one is passed over without an error.
    p.setParams({QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=jan"), QStringLiteral("password=a=b"),
                 QStringLiteral("sql_role_name=KSIEGOWA"), QStringLiteral("bogus")});
    EXPECT_EQ(p.lcCtype, QStringLiteral("WIN1250"));
    EXPECT_EQ(p.userName, QStringLiteral("jan"));
    EXPECT_EQ(p.password, QStringLiteral("a=b"));
    EXPECT_EQ(p.role, QStringLiteral("KSIEGOWA"));
}

TEST(DbSql, CentralConnectString)
{
    ConnectionParams p;
    // The user ends at the first slash and the password at the last @, which lets the password
    // hold both characters. What follows the last @ is kept whole as the database name.
    p.setConnectString(QStringLiteral("drav/ta@jne/has@lo@127.0.0.1:5433/central"));
    EXPECT_EQ(p.backend, Backend::PostgreSql);
    EXPECT_EQ(p.userName, QStringLiteral("drav"));
    EXPECT_EQ(p.password, QStringLiteral("ta@jne/has@lo"));
    EXPECT_EQ(p.databaseName, QStringLiteral("127.0.0.1:5433/central"));
}

TEST(DbSql, DialectPagesAndGenerators)
{
    const Dialect fb(Backend::Firebird), pg(Backend::PostgreSql);
    // The arguments are the page size, then the rows to skip. Firebird takes them right after
    // SELECT, PostgreSQL at the end of the statement.
    EXPECT_EQ(fb.paged(QStringLiteral("SELECT A FROM T"), 50, 100), QStringLiteral("SELECT first 50 skip 100 A FROM T"));
    EXPECT_EQ(pg.paged(QStringLiteral("SELECT A FROM T"), 50, 100), QStringLiteral("SELECT A FROM T limit 50 offset 100"));
    EXPECT_EQ(fb.nextValueSql(QStringLiteral("ID_WPL")), QStringLiteral("SELECT GEN_ID(ID_WPL, 1) FROM RDB$DATABASE"));
    EXPECT_EQ(pg.nextValueSql(QStringLiteral("id_wpl")), QStringLiteral("SELECT nextval('id_wpl')"));
    // The generator name becomes part of the statement text, so a malformed one throws before any
    // SQL is returned.
    EXPECT_THROW(fb.nextValueSql(QStringLiteral("X') --")), std::invalid_argument);
}
