// Composed statements: their text and values on each dialect, then the same statements run on a
// real database of each back end through a one-off query, a transaction and a dataset.
#include "dataset_fixture.h"

#include "platform/Dataset.h"
#include "platform/SqlStatement.h"

#include <functional>

using namespace platform;
using datasettest::DbFixture;

namespace {

const QString Long = QString(200, u'K'); // longer than NAZWISKO's 60 characters
// At 1,260 characters it passes the 1000 of the usual Firebird cast, so its case expects
// varchar(1260).
const QString Longer = QStringLiteral("Kowalski ").repeated(140); // 1,260 characters: longer than the usual text

// One condition and what it must become. The text test compares the SQL of both dialects exactly;
// the database test runs the same condition against the five members and compares the rows it
// keeps.
struct Case {
    const char* what;
    std::function<SqlStatement(const Dialect&)> condition;
    const char* firebirdText;
    const char* postgresText;
    // Left empty, the values are not compared. That is needed where the dialects bind different
    // ones, as for a prefix: "50" on Firebird, "50%" on PostgreSQL.
    QVariantList values;
    // In ascending order, since ids() reads the rows ordered by WRK_ID and the lists are compared
    // element by element.
    QList<int> found; // WRK_ID of the rows the condition keeps
};

// Rows: 1 Kowalski, 2 O'Neill, 3 "50%_a!", 4 "50xya", 5 Nowak (SALDO 1..5 zł).
const QList<Case>& cases()
{
    static const QList<Case> list = {
        {"a prefix taken literally, a quote in it", [](const Dialect& d) { return d.startingWith("NAZWISKO", "O'Ne"); },
         "NAZWISKO starting with cast(? as varchar(1000))", "NAZWISKO like ? escape '!'", {}, {2}},
        {"LIKE wildcards escaped", [](const Dialect& d) { return d.like("NAZWISKO", escapeLike("50%_a!") + "%"); },
         "NAZWISKO like cast(? as varchar(1000)) escape '!'", "NAZWISKO like ? escape '!'",
         {QStringLiteral("50!%!_a!!%")}, {3}},
        {"an injection attempt is a value", [](const Dialect& d) { return d.startingWith("NAZWISKO", "x' or '1'='1"); },
         "NAZWISKO starting with cast(? as varchar(1000))", "NAZWISKO like ? escape '!'", {}, {}},
        {"a text longer than its column finds nothing",
         [](const Dialect& d) { return SqlStatement::text("NAZWISKO = ").append(d.textValue(Long)); },
         "NAZWISKO = cast(? as varchar(1000))", "NAZWISKO = ?", {Long}, {}},
        {"a text longer than the usual one goes in at its own length",
         [](const Dialect& d) { return d.like("NAZWISKO", Longer); },
         "NAZWISKO like cast(? as varchar(1260)) escape '!'", "NAZWISKO like ? escape '!'", {Longer}, {}},
        {"conditions in brackets, values in order",
         [](const Dialect& d) {
             // The third, empty condition must vanish without leaving brackets or an "and". WRK_ID
             // > 1 leaves 2 to 5, and the inner "or" keeps 3 and 4 by their prefix and 5 by its
             // key.
             return joinConditions({SqlStatement::text("WRK_ID > ").bind(1),
                                    joinConditions({d.startingWith("NAZWISKO", "50"), SqlStatement::text("WRK_ID = ").bind(5)},
                                                   "or"),
                                    {}});
         },
         "(WRK_ID > ?) and ((NAZWISKO starting with cast(? as varchar(1000))) or (WRK_ID = ?))",
         "(WRK_ID > ?) and ((NAZWISKO like ? escape '!') or (WRK_ID = ?))", {}, {3, 4, 5}},
        {"an exact amount", [](const Dialect&) { return SqlStatement::text("SALDO >= ").bind(QVariant::fromValue(Money::fromCents(350))); },
         "SALDO >= CAST(CAST(? AS VARCHAR(40)) AS NUMERIC(18,4))", "SALDO >= CAST(CAST(? AS VARCHAR(40)) AS NUMERIC(18,4))",
         {QVariant::fromValue(Money::fromCents(350))}, {4, 5}},
    };
    return list;
}

// Gives each test the five members that the case table counts on, on the back end named by the
// test's parameter. Adding or changing a row here changes the expected rows of the cases and the
// totals in the tests below.
class SqlStatementTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Row 3 holds both LIKE wildcards and the escape character itself. Row 4 is its decoy: a
        // pattern 50%_a left unescaped would match 50xya.
        const char* names[] = {"Kowalski", "O'Neill", "50%_a!", "50xya", "Nowak"};
        // Keys and amounts both run from 1 to 5, so the limit of 350 cents, 3.50 zł, falls between
        // rows 3 and 4 and keeps 4 and 5.
        for (int i = 0; i < 5; ++i)
            addMember(i + 1, QString::fromUtf8(names[i]), QVariant::fromValue(Money::fromZloty(i + 1)));
    }
    Dialect dialect() const { return conn.dialect(); }
    SqlStatement select(const SqlStatement& where) const
    {
        SqlStatement s = SqlStatement::text("SELECT WRK_ID FROM T_MEMBERS");
        // An empty condition adds no WHERE, which would otherwise stand with nothing after it.
        if (!where.isEmpty())
            s.append(" WHERE ").append(where);
        return s.append(" ORDER BY WRK_ID");
    }
    // Whole rows, for a dataset that writes them.
    SqlStatement members(const SqlStatement& where) const
    {
        // The condition sits in a subselect, so the outer SELECT stays a plain read of whole rows
        // from one table, and the paging and the order apply to that outer SELECT.
        return SqlStatement::text("SELECT * FROM T_MEMBERS WHERE WRK_ID IN (SELECT WRK_ID FROM T_MEMBERS WHERE ")
            .append(where)
            .append(") ORDER BY WRK_ID");
    }
    QList<int> ids(const SqlStatement& statement)
    {
        QList<int> found;
        // The query lives only as long as the loop, so it is closed before the list is returned. A
        // failing row throws out of next() and does not end the loop quietly.
        for (Query rows(conn.defaultTransaction(), statement); rows.next();)
            found.append(rows.value(0).toInt());
        return found;
    }
};

} // namespace

TEST(SqlStatementText, EachCaseOnEachDialect)
{
    for (const Case& c : cases()) {
        // No connection is needed to compose a statement, so both dialects are checked here in one
        // plain test.
        for (const Dialect& d : {Dialect::Firebird, Dialect::Postgres}) {
            const SqlStatement s = c.condition(d);
            EXPECT_EQ(s.sql, QString::fromUtf8(d.isPostgres() ? c.postgresText : c.firebirdText)) << c.what;
            // Each value must have its placeholder. Counting question marks works because the
            // values are never written into the text.
            EXPECT_EQ(s.binds.size(), s.sql.count(u'?')) << c.what;
            if (!c.values.isEmpty()) {
                EXPECT_EQ(s.binds, c.values) << c.what;
            }
        }
    }
    // The prefixes: as typed on Firebird, escaped and followed by "%" on PostgreSQL.
    EXPECT_EQ(Dialect::Firebird.startingWith("A", "5_%").binds, QVariantList{QStringLiteral("5_%")});
    // The escape character goes before _ and %, and the last % is the wildcard that makes it a
    // prefix: 5_% becomes 5!_!% and then 5!_!%%.
    EXPECT_EQ(Dialect::Postgres.startingWith("A", "5_%").binds, QVariantList{QStringLiteral("5!_!%%")});
    // Paging and the Polish order, written once per dialect.
    const SqlStatement all = SqlStatement::text("select a from t where b = ").bind(7);
    // The first number is the page size, the second the rows to skip. Firebird wants them right
    // after "select", PostgreSQL at the end.
    EXPECT_EQ(Dialect::Firebird.paged(all, 50, 100).sql, QStringLiteral("select first 50 skip 100 a from t where b = ?"));
    EXPECT_EQ(Dialect::Postgres.paged(all, 50, 100).sql, QStringLiteral("select a from t where b = ? limit 50 offset 100"));
    // The paging numbers are part of the text, so the only value bound is still the 7 of the
    // condition.
    EXPECT_EQ(Dialect::Postgres.paged(all, 50, 100).binds, QVariantList{7});
    EXPECT_EQ(Dialect::Firebird.polishOrder("n"), QStringLiteral("n"));
    EXPECT_EQ(Dialect::Postgres.polishOrder("n"), QStringLiteral("n collate \"pl-PL-x-icu\""));
    // Nothing but empty conditions joins to an empty one, so a caller can test isEmpty() and leave
    // out the WHERE.
    EXPECT_TRUE(joinConditions({{}, {}}).isEmpty());
    // The values follow in an SQL comment. The line break is written as \n because a real one
    // would end that comment and leave the rest of the value standing as SQL.
    EXPECT_EQ(statementLogText(SqlStatement::text("a = ").bind("O'N\nx")), QStringLiteral("a = ?\n-- ?1 = 'O''N\\nx'"));
}

TEST_P(SqlStatementTest, TheTableRunsThroughAQueryATransactionAndADataset)
{
    for (const Case& c : cases()) {
        const SqlStatement where = c.condition(dialect());
        EXPECT_EQ(ids(select(where)), c.found) << c.what;
        EXPECT_EQ(conn.queryValue(SqlStatement::text("SELECT COUNT(*) FROM T_MEMBERS WHERE ").append(where)).toInt(),
                  c.found.size())
            << c.what;
        Dataset list(conn, datasettest::membersDecl());
        // Skips the first row found and takes at most two, so the paging has to work together with
        // the condition's own values.
        list.setSelect(dialect().paged(members(where), 2, 1));
        list.open();
        // One row is skipped and the page holds two: three rows found give 2, two give 1, and one
        // or none give 0, where the lower bound stops the count at -1.
        EXPECT_EQ(list.rowCount(), qBound(0, int(c.found.size()) - 1, 2)) << c.what;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_P(SqlStatementTest, AComposedSelectKeepsItsValuesForTheRowsReRead)
{
    Dataset list(conn, datasettest::membersDecl());
    // The prefix keeps rows 3 and 4, and its value has to stay with the dataset for as long as the
    // select can run again.
    list.setSelect(members(dialect().startingWith("NAZWISKO", "50")));
    list.open();
    ASSERT_EQ(list.rowCount(), 2);
    // The write and the re-read of the row after it: the select's values come first, the key's after.
    list.edit();
    list.setValue(QStringLiteral("UWAGI"), QStringLiteral("x' or '1'='1"));
    list.post();
    EXPECT_EQ(list.text(QStringLiteral("UWAGI")), QStringLiteral("x' or '1'='1"));
    // Exactly one row holds this text. Read as SQL, the same characters would make the condition
    // true for all five.
    EXPECT_EQ(conn.queryValue(SqlStatement::text("SELECT COUNT(*) FROM T_MEMBERS WHERE UWAGI = ").bind("x' or '1'='1")).toInt(), 1);
    list.refresh();
    EXPECT_EQ(list.rowCount(), 2);
    // A transaction's write with its values.
    EXPECT_EQ(conn.exec(SqlStatement::text("UPDATE T_MEMBERS SET UWAGI = ").bind("O'Neill").append(" WHERE WRK_ID > ").bind(3)), 2);
    EXPECT_TRUE(errors.empty());
}

TEST_P(SqlStatementTest, ARefusedStatementPassesTheErrorPathEveryWay)
{
    const SqlStatement bad = SqlStatement::text("SELECT NO_SUCH_COLUMN FROM T_MEMBERS WHERE WRK_ID = ").bind(1);
    const std::function<void()> runs[] = {
        [&] { Query q(conn.defaultTransaction(), bad); },
        [&] { conn.queryValue(bad); },
        [&] { conn.exec(SqlStatement::text("UPDATE T_MEMBERS SET NO_SUCH_COLUMN = ").bind(1)); },
        [&] {
            Dataset list(conn, datasettest::membersDecl());
            list.setSelect(bad);
            list.open();
        },
    };
    for (const auto& run : runs) {
        // Cleared before each way, so the single error expected below belongs to this run alone: a
        // failure is thrown to the caller and reported once, not once per layer it passes.
        errors.clear();
        EXPECT_THROW(run(), DbError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors.front().statement.contains(QStringLiteral("NO_SUCH_COLUMN")));
    }
    // A text longer than its column, written: the Polish message.
    errors.clear();
    EXPECT_THROW(conn.exec(SqlStatement::text("UPDATE T_MEMBERS SET NAZWISKO = ").bind(Long)), DbError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().message, QString::fromUtf8(dbtext::tooLong));
}

// A row that fails while it is read (here a division by zero of the third member; on Firebird the
// rows are computed as they are fetched) is not the end of the rows: it is told and thrown like any
// other failure, whichever way the rows are read.
TEST_P(SqlStatementTest, AFailureWhileReadingTheRowsIsNotTheirEnd)
{
    // Row 3 gives 10 / (3 - 3), which fails, while rows 4 and 5 would give -10 and -5.
    const SqlStatement failing = SqlStatement::text("SELECT 10 / (3 - WRK_ID) FROM T_MEMBERS WHERE WRK_ID >= ").bind(3);
    const std::function<void()> reads[] = {
        [&] { ids(failing); },
        [&] { conn.queryValue(failing); },
        [&] {
            Statement st;
            st.setStatement(failing);
            st.exec(conn.defaultTransaction(), {}, true);
            // The body is empty because only the way out matters: were the failure taken for the
            // end of the rows, the loop would finish and nothing be thrown.
            while (st.next()) {
            }
        },
        [&] {
            Dataset list(conn, datasettest::membersDecl());
            list.setSelect(failing);
            list.open();
            // Opening need not read every row, so the rest is fetched here and the failure has to
            // show by this call at the latest.
            list.fetchAll();
        },
    };
    for (const auto& read : reads) {
        errors.clear();
        EXPECT_THROW(read(), DbError);
        EXPECT_EQ(errors.size(), 1u);
    }
    // The connection still answers after four failed reads, with all five members in place.
    EXPECT_EQ(conn.queryValue(SqlStatement::text("SELECT COUNT(*) FROM T_MEMBERS")).toInt(), 5);
}

TEST_P(SqlStatementTest, ARefusalIsKindedByItsCodesAndToldInPolish)
{
    struct Refusal {
        const char* what;
        SqlStatement statement;
        DbErrorKind kind;
        const char* message; // its beginning
    };
    const Refusal refusals[] = {
        {"a key stored already", SqlStatement::text("INSERT INTO T_MEMBERS (WRK_ID) VALUES (").bind(1).append(")"),
         DbErrorKind::Constraint, dbtext::duplicate},
        {"a NOT NULL column left empty", SqlStatement::text("INSERT INTO T_STAN (KOD, STAN) VALUES (NULL, ").bind("x").append(")"),
         DbErrorKind::Constraint, dbtext::constraint},
        {"a CHECK refused", SqlStatement::text("INSERT INTO T_PAYMENTS (ID, KWOTA) VALUES (1, ").bind(-5).append(")"),
         DbErrorKind::Constraint, dbtext::constraint},
        {"a text too long", SqlStatement::text("UPDATE T_MEMBERS SET NAZWISKO = ").bind(Long), DbErrorKind::BadValue,
         dbtext::tooLong},
        // Firebird says both with one code: a number is no text too long, and the server's words follow.
        {"a number beyond its column", SqlStatement::text("UPDATE T_MEMBERS SET WRK_ID = 10000000000 WHERE WRK_ID = ").bind(1),
         DbErrorKind::BadValue, dbtext::badValue},
        {"an unknown column", SqlStatement::text("UPDATE T_MEMBERS SET NO_SUCH_COLUMN = ").bind(1), DbErrorKind::Other,
         dbtext::refused},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        errors.clear();
        // A try block rather than EXPECT_THROW, because the exception's kind and message are
        // examined; a statement that runs is reported as a failure by hand.
        try {
            conn.exec(r.statement);
            ADD_FAILURE() << "the statement ran";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), r.kind);
            EXPECT_FALSE(e.connectionLost());
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(r.message))) << e.message().toStdString();
        }
        ASSERT_EQ(errors.size(), 1u);
        // The error hook must be told the same kind as the caller who catches the exception.
        EXPECT_EQ(errors.front().kind, r.kind);
    }
}

// A text the database cannot hold is refused before it is sent, naming its character: a NUL on both
// back ends (PostgreSQL's driver cut the value at it, and the statement broke the transaction), and
// on Firebird a character outside Windows-1250, also one its undefined bytes are read as. The
// transaction goes on, and the central database takes what Unicode holds.
TEST_P(SqlStatementTest, ATextTheDatabaseCannotHoldIsRefusedBeforeItIsSentNamingItsCharacter)
{
    const bool local = GetParam() == Backend::Firebird;
    struct Case {
        QString text;
        bool refusedLocally, refusedCentrally;
        const char* named;
    };
    // The two flags follow the back ends: the NUL is refused by both, the next three only by
    // Firebird, and the last text by neither.
    const Case cases[] = {
        {QStringLiteral("Kot") + QChar(0) + QStringLiteral("x' or '1'='1"), true, true, "znak NUL (U+0000)"},
        {QStringLiteral("Kot \U0001F408"), true, false, "znak „\U0001F408” (U+1F408) spoza polskiego zestawu znaków"},
        {QString::fromUtf8("Жук"), true, false, "znak „Ж” (U+0416) spoza"},
        {QStringLiteral("đź") + QChar(0x98) + QStringLiteral("€"), true, false, "znak U+0098 spoza"},
        {QString::fromUtf8("Żółć „€”"), false, false, ""},
    };
    // All cases share this one transaction, up to the commit at the end. On PostgreSQL a statement
    // failing at the server would make the later ones fail too, so their success shows that the
    // refusals came earlier.
    conn.defaultTransaction().start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        errors.clear();
        const bool refused = local ? c.refusedLocally : c.refusedCentrally;
        const SqlStatement update = SqlStatement::text("UPDATE T_MEMBERS SET NAZWISKO = ").bind(c.text).append(" WHERE WRK_ID = 1");
        const SqlStatement find = SqlStatement::text("SELECT COUNT(*) FROM T_MEMBERS WHERE NAZWISKO = ").bind(c.text);
        // The text is tried both as a value to store and as one to compare with, since either way
        // it would have to be sent.
        for (const SqlStatement& statement : {update, find}) {
            try {
                conn.exec(statement);
                EXPECT_FALSE(refused) << "the text was sent";
            } catch (const DbError& e) {
                EXPECT_TRUE(refused) << e.message().toStdString();
                EXPECT_EQ(e.kind(), DbErrorKind::BadValue);
                EXPECT_TRUE(e.info().refusedCharacter.has_value());
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Tekst zawiera ") + QString::fromUtf8(c.named)))
                    << e.message().toStdString();
                EXPECT_TRUE(e.info().ibMessage.isEmpty()) << "nothing reached the server";
            }
        }
        // Two statements carry each text, so a refused one makes two errors.
        EXPECT_EQ(errors.size(), refused ? 2u : 0u) << "a refusal passes the error hook";
    }
    // Each accepted text overwrites the one before in row 1, so the last case's text is what
    // remains on both back ends.
    EXPECT_EQ(conn.queryValue(SqlStatement::text("SELECT NAZWISKO FROM T_MEMBERS WHERE WRK_ID = 1")).toString(),
              QString::fromUtf8("Żółć „€”"));
    conn.defaultTransaction().commit();
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlStatementTest, ::testing::Values(Backend::Firebird, Backend::PostgreSql),
                         datasettest::backendName);
