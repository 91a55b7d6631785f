#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class QSqlQuery;

// Statements composed by the member register: SQL text with positional "?" placeholders and the
// values bound to them, in order. Nothing a user types is ever part of the text.
namespace reg {

enum class Dialect {
    Firebird, // the regional office's local database
    Postgres, // the national office's central database
};

// A piece of SQL with the values of its placeholders.
struct SqlCondition {
    QString sql;
    QVariantList binds;

    bool isEmpty() const { return sql.isEmpty(); }
    bool operator==(const SqlCondition&) const = default;
};

// A whole statement; equal statements mean the same rows (the member list recounts on a change).
using SqlStatement = SqlCondition;

// Prepares the statement on the query and binds its values in order; false when the database
// refuses the text (the query's lastError says why).
bool prepareStatement(QSqlQuery& query, const SqlStatement& statement);

// The text for log.sql: the statement, then one comment line per bound value ("-- ?1 = 'KOW%'").
QString statementLogText(const SqlStatement& statement);

// A value as an SQL literal for reading (the log), quotes doubled.
QString literalForLog(const QVariant& value);

// The text for a LIKE pattern that finds the text literally: the wildcards and the escape
// character are escaped with LikeEscapeChar; keepPercent leaves "%" as the user's own wildcard.
inline constexpr char16_t LikeEscapeChar = u'!';
QString escapeLike(const QString& text, bool keepPercent = false);
// " ESCAPE '!'" as written after a LIKE whose pattern went through escapeLike.
QString likeEscapeClause();

// The placeholder of a text compared with a column. Firebird gives a parameter the type of the
// column it is compared with, so a longer text would fail as a truncation instead of finding
// nothing; there the text goes in as a long varchar of its own.
QString textParameter(Dialect dialect);

// "other.wrk_id = member.wrk_id"; in the national office also the chamber id, as every central row
// is keyed by both.
QString memberKeyJoin(const QString& other, const QString& member, bool national);

// "a and b and c" of the non-empty conditions, each in brackets when there are several; binds
// follow in order.
SqlCondition joinConditions(const QList<SqlCondition>& conditions, const QString& connective = QStringLiteral("and"));

} // namespace reg

namespace reg {

// What a search adds to the member list beyond its own filters: joined FROM items (each a whole
// "join ... on ..." text of fixed SQL) and one condition with its values.
struct SearchParts {
    QStringList joins;
    SqlCondition condition;

    bool isEmpty() const { return joins.isEmpty() && condition.isEmpty(); }
    bool operator==(const SearchParts&) const = default;
};

} // namespace reg
