/*
 * Turns SQL text with named placeholders into the positional form Qt SQL prepares, and holds the
 * small helpers for quoting, identifier checks and named values. The parsing constructor scans the
 * text once, recording a name and a marker offset for each placeholder; append and withLiterals
 * later rely on those offsets. Composed statements bring values instead of names, so names, values
 * and markers must stay aligned by position when statements are joined.
 */
#include "platform/DbSql.h"

#include "platform/ErrorReport.h"

#include <stdexcept>

namespace platform {

QString quoteSqlString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (QChar c : text) {
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

namespace {

bool isIdentStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

bool isPlainPart(QStringView part)
{
    if (part.isEmpty() || !isIdentStart(part.front()))
        return false;
    for (QChar c : part)
        if (!isIdentChar(c))
            return false;
    return true;
}

} // namespace

bool isSqlIdentifier(const QString& name)
{
    // Only the first dot separates the parts: "l.SALDO" passes, while "a.b.c" fails because the
    // second part still holds a dot, and ".X" fails on its empty first part.
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return isPlainPart(name);
    return isPlainPart(QStringView(name).left(dot)) && isPlainPart(QStringView(name).mid(dot + 1));
}

QString checkedIdentifier(const QString& name)
{
    if (!isSqlIdentifier(name))
        throw std::invalid_argument(
            programFaultText(QStringLiteral("„%1” nie jest prostą nazwą obiektu bazy danych.").arg(name)).toStdString());
    return name;
}

QString moneyParamSql(const QString& positionalMarker)
{
    return QStringLiteral("CAST(CAST(%1 AS VARCHAR(40)) AS NUMERIC(18,4))").arg(positionalMarker);
}

ParsedSql ParsedSql::verbatim(const QString& sql)
{
    ParsedSql p;
    p.m_text = sql;
    return p;
}

ParsedSql ParsedSql::composed(const SqlStatement& statement)
{
    ParsedSql p;
    p.m_text = statement.sql;
    p.m_values = statement.binds;
    // An empty name per bind keeps positions and values in step. No marker is recorded, so
    // markersKnown() turns false once there is a bind.
    for (qsizetype i = 0; i < statement.binds.size(); ++i)
        p.m_names.append(QString());
    return p;
}

ParsedSql& ParsedSql::append(const ParsedSql& tail)
{
    // Offsets are shifted by the length of the text before the tail joins it: a marker at 5 behind
    // a 20-character head moves to 25. If either side's markers are unknown, all are dropped,
    // since a partial list would pair literals with wrong positions.
    const bool known = markersKnown() && tail.markersKnown();
    if (known)
        for (const qsizetype at : tail.m_markers)
            m_markers.push_back(m_text.size() + at);
    else
        m_markers.clear();
    m_text += tail.m_text;
    // Parsed names carry no values, so the gap is filled first. Two named positions followed by
    // one composed value give invalid, invalid, value; without the padding the value would land on
    // position 0.
    while (m_values.size() < m_names.size())
        m_values.append(QVariant());
    m_names += tail.m_names;
    m_values += tail.m_values;
    return *this;
}

ParsedSql::ParsedSql(const QString& sql, const std::function<bool(const QString&)>& wrapMoney)
{
    const qsizetype n = sql.size();
    m_text.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Quoted text and quoted identifiers are copied as they are.
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote stays inside the literal: in 'O''Neill' the scan steps over
                    // both and ends at the last quote.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            m_text += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            m_text += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            m_text += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        // Both colons are consumed together; otherwise the second one in "x::text" would start a
        // placeholder named TEXT.
        if (c == u':' && i + 1 < n && sql[i + 1] == u':') { // PostgreSQL cast
            m_text += QStringLiteral("::");
            i += 2;
            continue;
        }
        if ((c == u':' || c == u'?') && i + 1 < n && isIdentStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1).toUpper();
            m_names << name;
            const QString marker = (wrapMoney && wrapMoney(name)) ? moneyParamSql() : QStringLiteral("?");
            // The marker may sit inside the money cast, so its own offset is added: for "x=:amt"
            // wrapped as money, 2 + 10 gives 12.
            m_markers.push_back(m_text.size() + marker.indexOf(u'?'));
            m_text += marker;
            i = j;
            continue;
        }
        m_text += c;
        ++i;
    }
}

QString ParsedSql::withLiterals(const QStringList& literals) const
{
    QString out;
    qsizetype from = 0;
    // Markers are in ascending order, so one pass suffices. "CALL p(?, ?)" with 1 and 2 becomes
    // "CALL p(1, 2)"; with too few literals the remaining markers stay.
    for (size_t k = 0; k < m_markers.size() && k < static_cast<size_t>(literals.size()); ++k) {
        out += QStringView(m_text).mid(from, m_markers[k] - from);
        out += literals[static_cast<int>(k)];
        from = m_markers[k] + 1;
    }
    out += QStringView(m_text).mid(from);
    return out;
}

void setSqlParam(SqlParams& params, const QString& name, const QVariant& value)
{
    QString n = name.toUpper();
    if (n.startsWith(u':') || n.startsWith(u'?'))
        n.remove(0, 1);
    for (auto& [k, v] : params)
        if (k == n) {
            v = value;
            return;
        }
    params.emplace_back(n, value);
}

QVariant sqlParam(const SqlParams& params, const QString& name)
{
    // Unlike setSqlParam, this does not strip a leading ':' or '?', so the bare name must be
    // passed.
    const QString n = name.toUpper();
    for (const auto& [k, v] : params)
        if (k == n)
            return v;
    return QVariant();
}

} // namespace platform
