#pragma once

#include "platform/Money.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace platform {

// Named values bound to a statement's placeholders (":WRK_ID" or "?WRK_ID"; names match without
// regard to case, the leading ':' or '?' left out).
using SqlParams = std::vector<std::pair<QString, QVariant>>;
// Sets a named value (the name upper-cased, a leading ':' or '?' dropped), replacing one already set.
void setSqlParam(SqlParams& params, const QString& name, const QVariant& value);
// The value set under that name, or an invalid QVariant.
QVariant sqlParam(const SqlParams& params, const QString& name);

// The one quoting helper for the few places where SQL text must be composed: 'O''Neill'.
// Everything typed by a user should be bound as a parameter instead wherever possible.
QString quoteSqlString(const QString& text);
// True for a plain SQL identifier (letters, digits, '_' and '$', not starting with a digit),
// optionally qualified by one schema or alias ("l.SALDO").
bool isSqlIdentifier(const QString& name);
// A checked identifier for composed SQL: returned unchanged when it is plain, otherwise
// std::invalid_argument is thrown (identifiers are never taken from user text).
QString checkedIdentifier(const QString& name);

// A statement whose named placeholders were replaced by positional ones. The text is what Qt SQL
// prepares; names() gives the placeholder of every position, upper-cased, in order (a name used
// twice appears twice). Quotes, quoted identifiers, comments and "::" casts are left alone.
class ParsedSql {
public:
    ParsedSql() = default;
    // wrapMoney, when given, says which placeholders carry an exact amount: those are written as a
    // cast from text, so that the amount travels as its exact decimal text (see moneyParamSql).
    explicit ParsedSql(const QString& sql, const std::function<bool(const QString&)>& wrapMoney = {});
    // The text left exactly as it is, with no placeholders (DDL whose procedure bodies use ":NAME").
    static ParsedSql verbatim(const QString& sql);
    const QString& text() const { return m_text; }
    const QStringList& names() const { return m_names; }
    // The text with each placeholder replaced by the given SQL literal (in order of names()), for
    // the few statements a server cannot prepare (PostgreSQL's CALL); literals come from the driver.
    QString withLiterals(const QStringList& literals) const;
    bool hasName(const QString& upperName) const { return m_names.contains(upperName); }

private:
    QString m_text;
    QStringList m_names;
    std::vector<qsizetype> m_markers; // where each positional marker '?' stands in m_text
};

// The SQL form in which an amount parameter is written: the exact decimal text cast to the scale of
// the amount columns. Neither Qt driver then sees the amount as a double.
QString moneyParamSql(const QString& positionalMarker = QStringLiteral("?"));

} // namespace platform

// Held inside QVariant without a heap allocation.
Q_DECLARE_TYPEINFO(platform::Money, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(platform::Money)
