/*
 * Turns the criteria rows, date filters and options of a member search into a join and a condition
 * with bound values. composeRows checks the rows and writes their brackets and connectives, while
 * criterion writes each single comparison. Tables other than the member table are gathered in a
 * map on the way; if there are any, composeAdvancedSearch wraps the whole condition in one
 * "exists". Bad input at any step throws Failure, which becomes one common message instead of a
 * partial search.
 */
#include "register/AdvancedSearch.h"

#include <QRegularExpression>

#include <map>

namespace reg {

const QStringList& leftBracketItems()
{
    static const QStringList items = {QString(), QStringLiteral("("), QStringLiteral("(("), QStringLiteral("((("),
                                      QStringLiteral("((((")};
    return items;
}

const QStringList& rightBracketItems()
{
    static const QStringList items = {QString(), QStringLiteral(")"), QStringLiteral("))"), QStringLiteral(")))"),
                                      QStringLiteral("))))")};
    return items;
}

const QStringList& operatorItems()
{
    static const QStringList items = {
        QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"), QStringLiteral(">="),
        QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("like"), QStringLiteral("not like"),
        QStringLiteral("is null"), QStringLiteral("is not null"), QStringLiteral("puste"), QStringLiteral("nie puste"),
    };
    return items;
}

const QStringList& connectiveItems()
{
    static const QStringList items = {QStringLiteral("i"), QStringLiteral("lub")};
    return items;
}

const QStringList& ConnectiveWords()
{
    static const QStringList words = {QStringLiteral("and"), QStringLiteral("or")};
    return words;
}

namespace {

// The values are indexes into operatorItems(), so both must keep the same order.
// operatorTakesNoValue also relies on the last four standing together.
enum Op { Eq, Ne, Gt, Ge, Lt, Le, Like, NotLike, IsNull, IsNotNull, Empty, NotEmpty };

bool isLike(int op) { return op == Like || op == NotLike; }

// Carries no reason, since every cause ends in the same message; it is caught in
// composeAdvancedSearch.
struct Failure {};

// The comparison of one row with a value or without one; throws Failure when the value does not
// fit the field.
SqlCondition criterion(const SearchCriteria& d, const CriteriaRow& row, Dialect dialect)
{
    const QString column = d.qualifiedColumn();
    const QString op = operatorItems().at(row.op);
    SqlCondition c;
    const bool text = d.Kind == FieldKind::String;
    switch (row.op) {
    case IsNull:
    case IsNotNull:
        c.sql = column + QLatin1Char(' ') + op;
        break;
    case Empty:
        // For text fields an empty string counts as empty too. Other kinds are tested for null
        // only, as '' is no number or date to compare with.
        c.sql = text ? QStringLiteral("(%1 is null or %1 = '')").arg(column) : column + QStringLiteral(" is null");
        break;
    case NotEmpty:
        c.sql = text ? QStringLiteral("(%1 is not null and %1 <> '')").arg(column) : column + QStringLiteral(" is not null");
        break;
    default:
        // A value chosen from the list wins over the typed text: its code is compared, whatever
        // the field's kind. "like" is refused because a code is matched whole.
        if (row.valueIndex >= 0 && row.valueIndex < d.ValueCount()) {
            if (isLike(row.op))
                throw Failure{};
            c = SqlCondition::text(column + QLatin1Char(' ') + op + QLatin1Char(' '))
                    .append(dialect.textValue(d.ValueCodes.at(row.valueIndex)));
        } else if (d.Kind == FieldKind::Number) {
            const QString number = parseSearchNumber(row.value);
            // parseSearchNumber gives an empty string for text that is no number, and that rejects
            // the whole search.
            if (number.isEmpty() || isLike(row.op))
                throw Failure{};
            c = SqlCondition::text(column + QLatin1Char(' ') + op + QLatin1Char(' ')).append(dialect.textValue(number));
        } else if (d.Kind == FieldKind::Date) {
            const QDate date = parseSearchDate(row.value);
            if (!date.isValid() || isLike(row.op))
                throw Failure{};
            c = {column + QLatin1Char(' ') + op + QStringLiteral(" ?"), {date}};
        } else if (text) {
            // Both sides are put in upper case, so every operator on text ignores case, not just
            // "like". Typing "kow" with "like" compares upper(column) with "%KOW%".
            QString value = row.value.toUpper();
            if (isLike(row.op))
                value = QLatin1Char('%') + value + QLatin1Char('%');
            // The typed text goes in at its own length when it is longer than the usual text.
            c = SqlCondition::text(QStringLiteral("upper(") + column + QStringLiteral(") ") + op + QLatin1Char(' '))
                    .append(dialect.textValue(value));
        } else {
            throw Failure{};
        }
    }
    // The guard is bracketed together with the comparison, so that an "or" from a neighbouring row
    // cannot separate them.
    if (!d.Guard.isEmpty())
        c.sql = QLatin1Char('(') + d.Guard + QStringLiteral(" and ") + c.sql + QLatin1Char(')');
    return c;
}

bool inRange(int index, const QStringList& items, bool noneAllowed)
{
    // -1 means "none" and passes only where the caller allows it, which composeRows does for the
    // operator.
    return (noneAllowed && index == -1) || (index >= 0 && index < items.size());
}

// The rows as one condition with their brackets and connectives; the tables (by the name the
// statement uses) of the criteria that are not on the member table go to foreignTables.
SqlCondition composeRows(const QList<CriteriaRow>& rows, const SearchCatalogue& catalogue,
                         std::map<QString, QString>& foreignTables)
{
    // Example: "((" A "i", then B ")" "lub", then C ")" gives "((A and B) or C)". The depth is 2
    // after A, 1 after B and 0 after C, so the brackets balance.
    SqlCondition result;
    int depth = 0;       // brackets opened and written
    int pendingOpen = 0; // brackets opened before the next criterion
    bool anyCriterion = false;
    for (int i = 0; i < rows.size() && i < RowCount; ++i) {
        const CriteriaRow& row = rows.at(i);
        // Every index is checked before it is used with at(), including those of rows without a
        // criterion. The field alone is tested by hand, since it may be -1 and its upper limit is
        // the catalogue's size.
        if (!inRange(row.leftBracket, leftBracketItems(), false) || !inRange(row.rightBracket, rightBracketItems(), false)
            || !inRange(row.op, operatorItems(), true) || !inRange(row.connective, connectiveItems(), false)
            || row.field < -1 || row.field >= catalogue.Catalogue.size())
            throw Failure{};
        // Brackets opened on a row without a criterion are carried over to the next row that has
        // one.
        pendingOpen += row.leftBracket;
        if (row.field >= 0) {
            const SearchCriteria& d = catalogue.Catalogue.at(row.field);
            const bool hasValue = !row.value.isEmpty() || (row.valueIndex >= 0 && row.valueIndex < d.ValueCount());
            if (row.op < 0 && hasValue)
                throw Failure{}; // a value without an operator
            // A row with a field and an operator but without a needed value is skipped, not
            // refused; its brackets still count.
            if (row.op >= 0 && (operatorTakesNoValue(row.op) || hasValue)) {
                if (d.Column.isEmpty())
                    throw Failure{};
                const SqlCondition c = criterion(d, row, catalogue.national ? Dialect::Postgres : Dialect::Firebird);
                // The connective belongs to the row directly above. An earlier criterion means i
                // is at least 1, so the index is valid.
                if (anyCriterion)
                    result.sql += QLatin1Char(' ') + ConnectiveWords().at(rows.at(i - 1).connective) + QLatin1Char(' ');
                result.sql += QString(pendingOpen, u'(') + c.sql;
                // Binds are appended in the same order as the text, because the placeholders are
                // matched by position.
                result.binds += c.binds;
                depth += pendingOpen;
                pendingOpen = 0;
                anyCriterion = true;
                // The key is the name the statement uses for the table, so several criteria on one
                // table share a single FROM item.
                if (d.TableName != catalogue.memberTable)
                    foreignTables[d.tableKey()] = d.Alias.isEmpty() ? d.TableName : d.TableName + QLatin1Char(' ') + d.Alias;
            }
        }
        if (row.rightBracket > 0) {
            // A bracket that closes nothing, or more than was opened.
            if (pendingOpen > 0 || row.rightBracket > depth)
                throw Failure{};
            result.sql += QString(row.rightBracket, u')');
            depth -= row.rightBracket;
        }
    }
    // Brackets left open, or opened after the last criterion, make the search invalid.
    if (depth != 0 || pendingOpen != 0)
        throw Failure{};
    return result;
}

} // namespace

bool operatorTakesNoValue(int op)
{
    return op >= IsNull && op <= NotEmpty;
}

QString parseSearchNumber(const QString& text)
{
    // At most 18 digits before the separator and 10 after it; a digit is required on both sides,
    // so ".5" and "5." are refused, as are spaces inside the number.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,18}([.,][0-9]{1,10})?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return {};
    QString canonical = trimmed;
    // "+12,50" becomes "12.50", while "-3" stays as it is.
    canonical.replace(u',', u'.');
    if (canonical.startsWith(u'+'))
        canonical.remove(0, 1);
    return canonical;
}

QDate parseSearchDate(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    const QString trimmed = text.trimmed();
    if (!shape.match(trimmed).hasMatch())
        return {};
    // The pattern checks only the shape. "2024-02-30" passes it, but is no calendar date and comes
    // back invalid.
    return QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
}

AdvancedSearchResult composeAdvancedSearch(const AdvancedSearchInput& input, const SearchCatalogue& catalogue,
                                           const QDate& today)
{
    AdvancedSearchResult result;
    const QString& m = catalogue.memberTable;
    const QString& s = catalogue.suspensionTable;
    std::map<QString, QString> foreignTables; // statement name -> FROM item
    try {
        const SqlCondition rows = composeRows(input.rows, catalogue, foreignTables);

        SqlCondition dates;
        const struct { bool on; const QDate& date; QString column; } dateFilters[] = {
            {input.cbFiDataWaznosciOd, input.dtpFiDataWaznosciOd, m + QStringLiteral(".DATAWAZNOSCI_OD")},
            {input.cbFiDataWaznosciDo, input.dtpFiDataWaznosciDo, m + QStringLiteral(".DATAWAZNOSCI")},
            {input.cbFiDataUbezpOd, input.dtpFiDataUbezpOd, m + QStringLiteral(".DATAWAZNOSCI_UBEZP_OD")},
            {input.cbFiDataUbezpDo, input.dtpFiDataUbezpDo, m + QStringLiteral(".DATAWAZNOSCI_UBEZP")},
            {input.cbFiDataZawieszOd, input.dtpFiDataZawieszOd, s + QStringLiteral(".DATA_OD")},
            {input.cbFiDataZawieszDo, input.dtpFiDataZawieszDo, s + QStringLiteral(".DATA_DO")},
        };
        for (const auto& filter : dateFilters) {
            if (!filter.on)
                continue;
            // A filter that is switched on without a valid date rejects the search; one that is
            // off is never looked at.
            if (!filter.date.isValid())
                throw Failure{};
            if (!dates.sql.isEmpty())
                dates.sql += QStringLiteral(" and ");
            dates.sql += filter.column + QStringLiteral(" = ?");
            dates.binds.append(filter.date);
        }
        // Both suspension dates use one FROM item, so when both are on they must match in the same
        // suspension row.
        if (input.cbFiDataZawieszOd || input.cbFiDataZawieszDo)
            foreignTables[s] = s;

        QList<SqlCondition> options;
        // Both ends of the period count: a suspension ending today still matches. A null date on
        // either side does not match. The two binds stand for the two placeholders.
        if (input.cbZawiesz)
            options.append({QStringLiteral("%1.STAN>1 and %1.STAN<5 and %1.datazaw_od <= ? and %1.datazaw_do >= ?").arg(m),
                            {today, today}});
        if (input.cbUbezpBezSkl)
            options.append({m + QStringLiteral(".DATAWAZNOSCI < ") + m + QStringLiteral(".DATAWAZNOSCI_UBEZP_OD"), {}});
        if (input.cbPesel) {
            // The procedure reports every member whose PESEL does not fit its check digit or birth date.
            QString join = QStringLiteral("join showBadPesels('%1','pesel','dataurodzenia','wrk_id') bad on bad.wid = %1.wrk_id")
                               .arg(m);
            if (catalogue.national)
                join += QStringLiteral(" and bad.relv_id = %1.relv_id").arg(m);
            result.parts.joins.append(join + QStringLiteral(" and bad.verdict<>0"));
        }

        // (date filters) and (rows) and (options): a "lub" among the rows stays inside its brackets.
        SqlCondition body = joinConditions({dates, rows, joinConditions(options)});
        // The PESEL option works through its join alone, so the body may be empty while the result
        // already holds a join.
        if (body.isEmpty())
            return result;
        if (foreignTables.empty()) {
            body.sql = QLatin1Char('(') + body.sql + QLatin1Char(')');
            result.parts.condition = body;
            return result;
        }
        QStringList from;
        QStringList keys;
        // Each table is tied to the member by its own key condition; without it the "exists" would
        // be true for every member as soon as any row matched.
        for (const auto& [name, item] : foreignTables) {
            from.append(item);
            keys.append(memberKeyJoin(name, m, catalogue.national));
        }
        // The result has the form "exists (select 1 from T where key and (body))". The brackets
        // keep the key conditions in force for the whole body.
        result.parts.condition.sql = QStringLiteral("exists (select 1 from ") + from.join(QStringLiteral(", "))
            + QStringLiteral(" where ") + keys.join(QStringLiteral(" and ")) + QStringLiteral(" and (") + body.sql
            + QStringLiteral("))");
        result.parts.condition.binds = body.binds;
    } catch (const Failure&) {
        result = {};
        result.ok = false;
        result.message = InvalidCriteriaMessage;
    }
    return result;
}

} // namespace reg
