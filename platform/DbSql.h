#pragma once

#include "platform/Money.h"
#include "platform/SqlStatement.h"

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

// A statement as Qt SQL prepares it: text with positional placeholders, and for every position
// either the name whose value is looked up at each run or a value fixed when the statement was
// composed. names() gives the name of every position, upper-cased, in order (a name used twice
// appears twice; a composed value's position has an empty name).
//
// Declared statements (a dataset's select and write statements, a command's text with ":NAME")
// are read once here, the only place that looks for placeholders in a text; quotes, quoted
// identifiers, comments and "::" casts are left alone. A composed SqlStatement is taken as it is.
class ParsedSql {
public:
    ParsedSql() = default;
    // wrapMoney, when given, says which placeholders carry an exact amount: those are written as a
    // cast from text, so that the amount travels as its exact decimal text (see moneyParamSql).
    explicit ParsedSql(const QString& sql, const std::function<bool(const QString&)>& wrapMoney = {});
    // The text left exactly as it is, with no placeholders (DDL whose procedure bodies use ":NAME").
    static ParsedSql verbatim(const QString& sql);
    // A composed statement: its placeholders carry its own values.
    static ParsedSql composed(const SqlStatement& statement);
    // Appends another statement after this one (text, positions and values).
    ParsedSql& append(const ParsedSql& tail);
    const QString& text() const { return m_text; }
    const QStringList& names() const { return m_names; }
    // The value a composed position carries (an invalid QVariant for a named one).
    QVariant fixedValue(int position) const { return m_values.value(position); }
    // Where each placeholder stands is known for a declared text, not for a composed one.
    bool markersKnown() const { return static_cast<qsizetype>(m_markers.size()) == m_names.size(); }
    // The text with each placeholder replaced by the given SQL literal (in order of names()), for
    // the few statements a server cannot prepare (PostgreSQL's CALL); literals come from the driver.
    QString withLiterals(const QStringList& literals) const;
    bool hasName(const QString& upperName) const { return m_names.contains(upperName); }

private:
    QString m_text;
    QStringList m_names;
    QVariantList m_values;            // per position: the composed value, invalid for a named one
    std::vector<qsizetype> m_markers; // where each positional marker '?' stands in m_text
};

// The SQL form in which an amount parameter is written: the exact decimal text cast to the scale of
// the amount columns. Neither Qt driver then sees the amount as a double.
QString moneyParamSql(const QString& positionalMarker = QStringLiteral("?"));

} // namespace platform
