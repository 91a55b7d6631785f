/*
 * Builds SQL text together with the values for its placeholders, and writes the parts that differ
 * between Firebird and PostgreSQL. Joining pieces appends text and values in the same order,
 * because values are matched to placeholders by position alone. The Dialect methods return either
 * plain text to splice in or such pieces; like() and, on Firebird, startingWith() take their
 * parameter from textValue(). A finished statement goes to Qt through prepareStatement() or is
 * rendered for the log by statementLogText().
 */
#include "platform/SqlStatement.h"

#include "platform/DbSql.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>

#include <algorithm>

namespace platform {

// Text and value are added in one step, which keeps their positions matched: "a = " with 3 bound
// becomes "a = ?" and the value 3.
SqlStatement& SqlStatement::bind(const QVariant& v)
{
    sql += v.metaType() == QMetaType::fromType<Money>() ? moneyParamSql() : QStringLiteral("?");
    binds.append(v);
    return *this;
}

// Does not run the query; that is left to the caller. After a refusal no values are bound.
bool prepareStatement(QSqlQuery& query, const SqlStatement& statement)
{
    if (!query.prepare(statement.sql))
        return false;
    for (const QVariant& value : statement.binds)
        query.addBindValue(value);
    return true;
}

SqlStatement joinConditions(const QList<SqlStatement>& conditions, const QString& connective)
{
    // Points into the caller's list, which outlives this call.
    QList<const SqlStatement*> present;
    for (const SqlStatement& c : conditions)
        if (!c.isEmpty())
            present.append(&c);
    // A single condition comes back without brackets, so a caller who combines it further must add
    // them if it holds an "or".
    if (present.size() == 1)
        return *present.first();
    SqlStatement result;
    for (const SqlStatement* c : present) {
        if (!result.sql.isEmpty())
            result.sql += QLatin1Char(' ') + connective + QLatin1Char(' ');
        // The brackets keep an "or" inside one condition from mixing with the connective: "a = ?
        // or b = ?" and "c = ?" give "(a = ? or b = ?) and (c = ?)". With no conditions the result
        // stays empty, so test isEmpty() before writing " where ".
        result.sql += QLatin1Char('(') + c->sql + QLatin1Char(')');
        result.binds += c->binds;
    }
    return result;
}

QString escapeLike(const QString& text, bool keepPercent)
{
    QString result;
    result.reserve(text.size() + 4);
    for (const QChar c : text) {
        // The escape character must be escaped as well, or it would swallow the character after
        // it. "5%_a!" becomes "5!%!_a!!", or "5%!_a!!" with keepPercent.
        if (c == LikeEscapeChar || c == u'_' || (c == u'%' && !keepPercent))
            result += QChar(LikeEscapeChar);
        result += c;
    }
    return result;
}

QString likeEscapeClause()
{
    return QStringLiteral(" escape '") + QChar(LikeEscapeChar) + QLatin1Char('\'');
}

// Both names go into the text unchanged, so they must be table names or aliases fixed in the code.
QString memberKeyJoin(const QString& other, const QString& member, bool national)
{
    QString text = other + QStringLiteral(".wrk_id = ") + member + QStringLiteral(".wrk_id");
    if (national)
        text += QStringLiteral(" and ") + other + QStringLiteral(".relv_id = ") + member + QStringLiteral(".relv_id");
    return text;
}

QString literalForLog(const QVariant& value)
{
    // Tested first, because a null value still has a type and would otherwise be shown as a zero
    // or an empty text.
    if (value.isNull())
        return QStringLiteral("null");
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toExactString();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toString();
    case QMetaType::QDate:
        return QLatin1Char('\'') + value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    case QMetaType::QDateTime:
        return QLatin1Char('\'') + value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            + QLatin1Char('\'');
    default:
        break;
    }
    // Types without a case above, booleans among them, are shown as quoted text.
    return quoteSqlString(value.toString());
}

QString statementLogText(const SqlStatement& statement)
{
    QString text = statement.sql;
    for (int i = 0; i < statement.binds.size(); ++i) {
        // A line break inside a value would end the comment line: show it escaped.
        QString value = literalForLog(statement.binds.at(i));
        value.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
        // The value is filled in last, so a "%1" inside it is not taken for a place marker.
        // Numbering starts at 1.
        text += QStringLiteral("\n-- ?%1 = %2").arg(i + 1).arg(value);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Dialect

QString Dialect::paged(const QString& select, int rows, int skip) const
{
    if (isPostgres())
        return select + QStringLiteral(" limit %1 offset %2").arg(rows).arg(skip);
    // "select [distinct] ..." becomes "select first n skip m [distinct] ...".
    const QString s = select.trimmed();
    const qsizetype at = s.indexOf(QStringLiteral("select"), 0, Qt::CaseInsensitive);
    const qsizetype after = at < 0 ? 0 : at + 6;
    // With 50 rows after 100, "select distinct a from t" is cut after its sixth character and
    // becomes "select first 50 skip 100 distinct a from t".
    return s.left(after) + QStringLiteral(" first %1 skip %2").arg(rows).arg(skip) + s.mid(after);
}

SqlStatement Dialect::paged(const SqlStatement& select, int rows, int skip) const
{
    // The page's bounds are numbers of our own; the values keep their order.
    return {paged(select.sql, rows, skip), select.binds};
}

QString Dialect::nextValueSql(const QString& generator) const
{
    // Firebird's select needs a table; RDB$DATABASE holds one row, so the generator advances once.
    return isPostgres() ? QStringLiteral("SELECT %1").arg(nextValueExpression(generator))
                        : QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(nextValueExpression(generator));
}

QString Dialect::nextValueExpression(const QString& generator) const
{
    // nextval takes the sequence name as a quoted text, GEN_ID as a bare identifier. A value taken
    // is not given back by a rollback.
    if (isPostgres())
        return QStringLiteral("nextval(%1)").arg(quoteSqlString(checkedIdentifier(generator)));
    return QStringLiteral("GEN_ID(%1, 1)").arg(checkedIdentifier(generator));
}

QString Dialect::rowLock() const
{
    return isPostgres() ? QStringLiteral(" FOR UPDATE") : QStringLiteral(" WITH LOCK");
}

QString Dialect::rowIdColumn() const
{
    // Not a lasting key: PostgreSQL gives a row a new ctid when it is updated.
    return isPostgres() ? QStringLiteral("ctid") : QStringLiteral("RDB$DB_KEY");
}

QString Dialect::textParameter() const
{
    return isPostgres() ? QStringLiteral("?") : QStringLiteral("cast(? as varchar(1000))");
}

SqlStatement Dialect::textValue(const QString& text) const
{
    // The usual long varchar, or the text's own length when it is longer (at most what a Firebird
    // varchar holds in any character set), so that no text is cut or refused for its length.
    constexpr qsizetype usual = 1000;
    constexpr qsizetype longest = 8191;
    // The usual length has to match the width written in textParameter(). A text of 3000
    // characters goes on to the cast below, as varchar(3000).
    if (isPostgres() || text.size() <= usual)
        return {textParameter(), {text}};
    return {QStringLiteral("cast(? as varchar(%1))").arg(std::min(text.size(), longest)), {text}};
}

QString Dialect::polishOrder(const QString& expression) const
{
    // A direction such as "desc" goes after the returned text.
    return isPostgres() ? expression + QStringLiteral(" collate \"pl-PL-x-icu\"") : expression;
}

SqlStatement Dialect::startingWith(const QString& expression, const QString& prefix) const
{
    // Firebird's STARTING WITH takes no wildcards; elsewhere LIKE with the wildcards escaped.
    if (!isPostgres())
        return SqlStatement::text(expression + QStringLiteral(" starting with ")).append(textValue(prefix));
    // The closing "%" is added after escaping, or it would be escaped too: the prefix "a_b" gives
    // the pattern "a!_b%".
    return {expression + QStringLiteral(" like ?") + likeEscapeClause(), {escapeLike(prefix) + QLatin1Char('%')}};
}

// The pattern is not escaped here, so a raw "!" in it would act as the escape character.
SqlStatement Dialect::like(const QString& expression, const QString& pattern) const
{
    return SqlStatement::text(expression + QStringLiteral(" like "))
        .append(textValue(pattern))
        .append(likeEscapeClause());
}

} // namespace platform
