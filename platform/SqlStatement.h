#pragma once

// Composed SQL: one statement type for every query the program builds at run time, and the helpers
// that compose it for either back end.
//
// A statement is its text and the values of its placeholders, in order. The text holds a
// positional "?" for every value, written by bind() (or by a helper) at the moment the value is
// added, so nothing ever has to look for placeholders in a finished text. Nothing a user typed
// goes into the text: it goes into the values.
//
//     const platform::Dialect dialect = connection.dialect();
//     platform::SqlStatement where = platform::joinConditions({
//         dialect.startingWith(QStringLiteral("upper(w.NAZWISKO)"), typedSurname.toUpper()),
//         platform::SqlStatement::text(QStringLiteral("w.STAN = ")).bind(state),
//     });
//     platform::SqlStatement select = platform::SqlStatement::text(QStringLiteral("select w.WRK_ID, w.NAZWISKO from workers w"));
//     if (!where.isEmpty())
//         select.append(QStringLiteral(" where ")).append(where);
//     select.append(QStringLiteral(" order by ") + dialect.polishOrder(QStringLiteral("w.NAZWISKO")));
//
//     dataset.setSelect(dialect.paged(select, 50, 0));             // a dataset's rows
//     transaction.exec(platform::SqlStatement::text(QStringLiteral("delete from t where id = ")).bind(id));
//     const QVariant n = connection.queryValue(countStatement);    // one value
//     for (platform::Query rows(transaction, select); rows.next();) // a one-off read
//         use(rows.value(0));
//
// Every run goes through the connection's error path: a refused statement passes the error hook
// (error_db.log, the user's message) and is thrown as DbError.
//
// Fixed text holds no "?" of its own outside quotes, and no ":NAME": those belong to declared
// statements (a dataset's declaration, Transaction::exec with named values), which stay as they are.

#include "platform/LocalClock.h"
#include "platform/Money.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

class QSqlQuery;

namespace platform {

enum class Backend { Firebird, PostgreSql };

struct SqlStatement {
    QString sql;        // the text, with a "?" for each value
    QVariantList binds; // the values, in the order of their placeholders

    // A fixed text without values (no user text in it).
    static SqlStatement text(const QString& fixedText) { return {fixedText, {}}; }
    // One placeholder and its value ("?", or the exact-amount cast for a Money value).
    static SqlStatement value(const QVariant& v) { return SqlStatement{}.bind(v); }

    bool isEmpty() const { return sql.isEmpty(); }
    bool operator==(const SqlStatement&) const = default;

    // Appends fixed text.
    SqlStatement& append(const QString& fixedText)
    {
        sql += fixedText;
        return *this;
    }
    // Appends another statement: its text and, after ours, its values.
    SqlStatement& append(const SqlStatement& other)
    {
        sql += other.sql;
        binds += other.binds;
        return *this;
    }
    // Appends a placeholder for the value and the value.
    SqlStatement& bind(const QVariant& v);
    // Puts fixed text in front (the values keep their order, as the text added holds none).
    SqlStatement& prepend(const QString& fixedText)
    {
        sql.prepend(fixedText);
        return *this;
    }
};

// A text to bind where an empty text is stored as NULL: the trimmed text, or a null text value.
inline QVariant textOrNull(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(trimmed);
}

// A date to bind into a timestamp column: midnight of the date, or a null value.
inline QVariant dateOrNull(const QDate& date)
{
    return date.isValid() ? QVariant(dayStart(date)) : QVariant(QMetaType(QMetaType::QDateTime));
}

// A condition is a statement piece: "a.X = ?" with its value.
using SqlCondition = SqlStatement;

inline SqlStatement operator+(SqlStatement left, const SqlStatement& right)
{
    return left.append(right);
}

// The non-empty conditions joined by the connective ("and", "or"), each in brackets when there
// are several; the values follow in order.
SqlStatement joinConditions(const QList<SqlStatement>& conditions, const QString& connective = QStringLiteral("and"));

// The text for a LIKE pattern that finds the text literally: the wildcards and the escape
// character are escaped with LikeEscapeChar; keepPercent leaves "%" as the user's own wildcard.
inline constexpr char16_t LikeEscapeChar = u'!';
QString escapeLike(const QString& text, bool keepPercent = false);
// " escape '!'" as written after a LIKE whose pattern went through escapeLike.
QString likeEscapeClause();

// "other.wrk_id = member.wrk_id"; in the national office also the chamber id, as every central
// row is keyed by both.
QString memberKeyJoin(const QString& other, const QString& member, bool national);

// A value as an SQL literal for reading (the log), quotes doubled.
QString literalForLog(const QVariant& value);
// The text for log.sql: the statement, then one comment line per value ("-- ?1 = 'KOW%'").
QString statementLogText(const SqlStatement& statement);

// Prepares the statement on a Qt query and binds its values in order; false when the database
// refuses the text. Kept for code written before Query and Transaction::exec, which also pass a
// refusal through the connection's error path: use those.
bool prepareStatement(QSqlQuery& query, const SqlStatement& statement);

// The differences between the two back ends that composed SQL has to know.
class Dialect {
public:
    constexpr Dialect() = default;
    constexpr explicit Dialect(Backend backend) : m_backend(backend) {}
    // The regional office's local database and the national office's central one.
    static const Dialect Firebird;
    static const Dialect Postgres;

    constexpr Backend backend() const { return m_backend; }
    constexpr bool isPostgres() const { return m_backend == Backend::PostgreSql; }
    constexpr bool operator==(const Dialect&) const = default;

    // The select limited to rows skip+1 .. skip+rows: "select first n skip m ..." on Firebird,
    // "... limit n offset m" on PostgreSQL.
    SqlStatement paged(const SqlStatement& select, int rows, int skip) const;
    QString paged(const QString& select, int rows, int skip) const;
    // A statement giving the next value of a generator (Firebird) or sequence (PostgreSQL).
    QString nextValueSql(const QString& generator) const;
    // The same as an expression, to take the value inside another statement.
    QString nextValueExpression(const QString& generator) const;
    // The clause that ends a select of one table's rows to lock them for the transaction: a write
    // from a window's copy reads the row so, compares it with what the window read, then writes.
    QString rowLock() const;
    // The pseudo-column that identifies a row when a table has no key ("RDB$DB_KEY", "ctid").
    QString rowIdColumn() const;
    // The placeholder of a text compared with a column. Firebird gives a parameter the type of the
    // column it is compared with, so a longer text would fail as a truncation instead of finding
    // nothing; there the text goes in as a long varchar of its own.
    QString textParameter() const;
    // The text as such a parameter, with its value.
    SqlStatement textValue(const QString& text) const;
    // An expression ordered in Polish: Firebird's text columns carry the Polish collation
    // themselves, PostgreSQL's are ordered by the ICU collation.
    QString polishOrder(const QString& expression) const;
    // "expression starts with prefix", the prefix taken literally (no wildcards).
    SqlStatement startingWith(const QString& expression, const QString& prefix) const;
    // "expression like pattern escape '!'": the pattern went through escapeLike.
    SqlStatement like(const QString& expression, const QString& pattern) const;

private:
    Backend m_backend = Backend::Firebird;
};

inline constexpr Dialect Dialect::Firebird{Backend::Firebird};
inline constexpr Dialect Dialect::Postgres{Backend::PostgreSql};

} // namespace platform

// Held inside QVariant without a heap allocation.
Q_DECLARE_TYPEINFO(platform::Money, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(platform::Money)
