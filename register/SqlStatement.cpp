/*
 * Prepares SQL whose values travel apart from the text as positional binds, and renders the same
 * statements readably for the log. The other helpers produce pieces of SQL text: LIKE patterns,
 * key joins and bracketed conditions. They share one rule: binds stay in the order of their
 * question marks.
 */
#include "register/SqlStatement.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>

namespace reg {

QString literalForLog(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("null");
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
    // Quotes are doubled as SQL expects, so O'Neil is shown as 'O''Neil'.
    QString text = value.toString();
    text.replace(u'\'', QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

bool prepareStatement(QSqlQuery& query, const SqlStatement& statement)
{
    if (!query.prepare(statement.sql))
        return false;
    for (const QVariant& value : statement.binds)
        query.addBindValue(value);
    return true;
}

QString statementLogText(const SqlStatement& statement)
{
    QString text = statement.sql;
    for (int i = 0; i < statement.binds.size(); ++i) {
        // A line break inside a value would end the comment line: show it escaped.
        QString value = literalForLog(statement.binds.at(i));
        value.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
        // The value is put in last, so a %1 inside it is not taken for a placeholder.
        text += QStringLiteral("\n-- ?%1 = %2").arg(i + 1).arg(value);
    }
    return text;
}

QString escapeLike(const QString& text, bool keepPercent)
{
    QString result;
    result.reserve(text.size() + 4);
    for (const QChar c : text) {
        // The escape character is escaped too, otherwise one in the text would act on the
        // character after it. With keepPercent a percent sign stays a wildcard while an underscore
        // still matches only itself.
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

QString textParameter(Dialect dialect)
{
    return dialect == Dialect::Firebird ? QStringLiteral("cast(? as varchar(1000))") : QStringLiteral("?");
}

QString memberKeyJoin(const QString& other, const QString& member, bool national)
{
    QString text = other + QStringLiteral(".wrk_id = ") + member + QStringLiteral(".wrk_id");
    // National rows are matched on the pair wrk_id and relv_id, so an equal wrk_id alone does not
    // join them.
    if (national)
        text += QStringLiteral(" and ") + other + QStringLiteral(".relv_id = ") + member + QStringLiteral(".relv_id");
    return text;
}

SqlCondition joinConditions(const QList<SqlCondition>& conditions, const QString& connective)
{
    QList<const SqlCondition*> present;
    for (const SqlCondition& c : conditions)
        if (!c.isEmpty())
            present.append(&c);
    SqlCondition result;
    // A lone condition comes back without brackets, so a caller adding more SQL around it must
    // bracket it.
    if (present.size() == 1)
        return *present.first();
    // Text and binds grow in the same pass, which keeps them aligned. With "or", the conditions A,
    // empty and B give "(A) or (B)" and A's binds before B's.
    for (const SqlCondition* c : present) {
        if (!result.sql.isEmpty())
            result.sql += QLatin1Char(' ') + connective + QLatin1Char(' ');
        result.sql += QLatin1Char('(') + c->sql + QLatin1Char(')');
        result.binds += c->binds;
    }
    return result;
}

} // namespace reg
