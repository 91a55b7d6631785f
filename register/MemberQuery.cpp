/*
 * Turns a MemberFilter into the SQL of the member list and derives the related statements from the
 * same parts. buildMemberQuery picks the table by dialect, then collects joins and conditions,
 * each condition holding its text together with its bound values. The MemberQuery methods put
 * these parts together as select, from, where, order and page, and must keep the values in the
 * order of their placeholders. MemberListState compares the unpaged selection with that of the
 * previous run to decide whether to start over, and MemberPaging moves a window of 1-based row
 * numbers over the result.
 */
#include "register/MemberQuery.h"

#include "app/TextHelpers.h"
#include "data/MemberListColumns.h"

namespace reg {

namespace {

const QString kLocalMemberTable = QStringLiteral("workers");
const QString kCentralMemberTable = QStringLiteral("workers_");

// A text filter applies unless it is empty or the panel's "IS NOT NULL" (any value).
bool textFilterApplies(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String("IS NOT NULL");
}

// The item is a position in memberStateItems(), not a STAN code. Positions 2 and 6 are groups that
// cover the codes of the entries after them: 2 takes codes 2 to 4 and 6 takes 5 to 8. Single
// entries are shifted, so position 3 gives STAN=2 and position 7 gives STAN=5. An unknown position
// gives an empty condition, which buildMemberQuery leaves out.
SqlCondition stateCondition(int item, const QString& t)
{
    const QString stan = t + QStringLiteral(".STAN");
    auto equals = [&](int code) { return stan + QLatin1Char('=') + QString::number(code); };
    switch (item) {
    case 0: return {equals(0), {}};
    case 1: return {QLatin1Char('(') + equals(1) + QStringLiteral(" or ") + equals(10) + QLatin1Char(')'), {}};
    case 2: return {QLatin1Char('(') + stan + QStringLiteral(">1 and ") + stan + QStringLiteral("<5)"), {}};
    case 3: case 4: case 5: return {equals(item - 1), {}};
    case 6: return {QLatin1Char('(') + stan + QStringLiteral(">4 and ") + stan + QStringLiteral("<9)"), {}};
    case 7: case 8: case 9: case 10: return {equals(item - 2), {}};
    case 11: return {equals(9), {}};
    case 12: return {equals(11), {}};
    default: return {};
    }
}

// The year is the number's last two characters; "01+02" takes either year.
SqlCondition yearCondition(const QString& item, const MemberQueryContext& context, const QString& t)
{
    const bool national = context.dialect.isPostgres();
    // A regional number starts with the own chamber's code; the national register holds all chambers.
    const QString prefix = national ? QStringLiteral("%/__/____/")
                                    : escapeLike(context.chamberCode) + QStringLiteral("/__/____/");
    const QString column = t + QStringLiteral(".NR_IDENT");
    if (item == QLatin1String("01+02")) {
        // The brackets hold the two alternatives together when further conditions follow with
        // "and", which binds tighter than "or".
        return SqlCondition::text(QStringLiteral("("))
            .append(context.dialect.like(column, prefix + QStringLiteral("01")))
            .append(QStringLiteral(" or "))
            .append(context.dialect.like(column, prefix + QStringLiteral("02")))
            .append(QStringLiteral(")"));
    }
    // Text that is not exactly two ASCII digits, an empty entry included, sets no year filter even
    // though the box is ticked.
    if (item.size() != 2 || !app::isAsciiDigits(item))
        return {};
    return context.dialect.like(column, prefix + item);
}

} // namespace

// Builds a pattern from the typed text and the dialect. On PostgreSQL "12" becomes "%12%", found
// anywhere in the number. Elsewhere the own code is put in front: with code "ABC", "12" becomes
// "ABC/%12%", "12%3" becomes "ABC/12%3%", and "abc/12" becomes "ABC/12%". An empty box there still
// limits the list to numbers that start with the code and a slash.
SqlCondition memberNumberCondition(const QString& typed, const MemberQueryContext& context,
                                   const QString& memberTable)
{
    const QString column = memberTable + QStringLiteral(".NR_IDENT");
    const QString t = typed.trimmed().left(NumberMaxLength);
    // In the number box "%" is the user's own wildcard; "_" and the escape character are literal.
    const QString typedPattern = escapeLike(t, true);
    if (context.dialect.isPostgres()) {
        if (t.isEmpty())
            return {column + QStringLiteral(" is not null"), {}};
        return context.dialect.like(column, QLatin1Char('%') + typedPattern + QLatin1Char('%'));
    }
    const QString code = context.chamberCode;
    const QString codePrefix = escapeLike(code) + QLatin1Char('/');
    QString pattern;
    // The comparison ignores case, but the pattern takes the code as the context spells it and
    // only the rest from the typed text. The check for an empty code matters because an empty box
    // would otherwise equal it and the pattern would shrink to a bare "%".
    if (!code.isEmpty()
        && (t.compare(code, Qt::CaseInsensitive) == 0 || t.startsWith(code + QLatin1Char('/'), Qt::CaseInsensitive)))
        pattern = escapeLike(code) + escapeLike(t.mid(code.size()), true); // already carries the code
    else if (t.contains(u'%'))
        pattern = codePrefix + typedPattern;
    else
        pattern = codePrefix + QLatin1Char('%') + typedPattern;
    return context.dialect.like(column, pattern + QLatin1Char('%'));
}

MemberQuery buildMemberQuery(const MemberFilter& f, const MemberQueryContext& context,
                             const SearchParts& advanced, const SqlCondition& trainingFilter)
{
    MemberQuery q;
    q.dialect = context.dialect;
    const bool national = q.national();
    const QString t = national ? kCentralMemberTable : kLocalMemberTable;
    q.memberTable = t;
    // memberTable has to be set by now, since setColumns compares each column's prefix with it.
    q.setColumns(national ? data::CentralMemberListColumns() : data::LocalMemberListColumns());
    // This is an inner join, so a member without a matching locallimits row is not listed. The
    // conditions on GRUPA, WYDRUK and WYDRUK1 below rely on the alias l.
    q.joins.append(QStringLiteral("join locallimits l on ") + memberKeyJoin(QStringLiteral("l"), t, national));

    QList<SqlCondition>& c = q.conditions;
    // Drops empty conditions, so the helpers can return {} to say that no filter applies.
    auto add = [&c](const SqlCondition& condition) {
        if (!condition.isEmpty())
            c.append(condition);
    };
    auto fixed = [&add](const QString& sql) { add({sql, {}}); };

    add(memberNumberCondition(f.leFiNr, context, t));
    if (national && f.cbFiIzba && !f.cbFiIzbaList.isEmpty())
        add(q.dialect.like(t + QStringLiteral(".NR_IDENT"), escapeLike(f.cbFiIzbaList) + QStringLiteral("/%")));
    if (textFilterApplies(f.leFiPesel))
        add(q.dialect.startingWith(t + QStringLiteral(".PESEL"), f.leFiPesel.left(PeselMaxLength)));
    if (!national && !f.leFiGrupa.isEmpty())
        add(q.dialect.startingWith(QStringLiteral("l.GRUPA"), f.leFiGrupa.left(GroupMaxLength)));
    // The entries refer to strings inside f, so the array must not outlive this call. Column and
    // text are both upper-cased below, which makes "kow" find "Kowalski".
    const struct { const QString& text; const char* column; int length; } names[] = {
        {f.leFiNazwisko, "NAZWISKO", NameMaxLength},
        {f.leFiImiona, "IMIONA", NameMaxLength},
        {f.leFiMiasto, "MIASTO", CityMaxLength},
    };
    for (const auto& name : names)
        if (textFilterApplies(name.text))
            add(q.dialect.startingWith(QStringLiteral("upper(%1.%2)").arg(t, QLatin1String(name.column)),
                                       name.text.left(name.length).toUpper()));
    // The boundary day counts as paid: a validity ending today passes ">=". A member with no date
    // falls into neither group, because a comparison with null is never true.
    if (f.cbFiWplatyList == PaidItem)
        add({t + QStringLiteral(".DATAWAZNOSCI >= ?"), {context.today}});
    else if (f.cbFiWplatyList == UnpaidItem)
        add({t + QStringLiteral(".DATAWAZNOSCI < ?"), {context.today}});
    if (f.cbFiWydruk == TriState::Checked) {
        fixed(QStringLiteral("l.WYDRUK=1"));
        // Marked members with a certificate not printed yet, or with one that states the member's
        // current validity while no reprint is waiting.
        const QString zasw = national ? QStringLiteral("zasw_") : QStringLiteral("zasw");
        fixed(QStringLiteral("exists (select 1 from %1 zas1 where %2 and (zas1.datadruku = date '2002-12-31' "
                             "or (zas1.datawaznosci = %3.datawaznosci and l.wydruk1=0)))")
                  .arg(zasw, memberKeyJoin(QStringLiteral("zas1"), t, national), t));
    } else if (f.cbFiWydruk == TriState::Unchecked) {
        fixed(QStringLiteral("l.WYDRUK=0"));
    }
    // Combined with a ticked cbFiWydruk this selects nothing, since that filter asks for WYDRUK=1.
    if (f.cbFiZaswWaiting)
        fixed(QStringLiteral("l.WYDRUK1=1 and l.WYDRUK=0"));
    if (f.cbFiRok)
        add(yearCondition(f.cbFiRokList, context, t));
    if (f.cbFiStan)
        add(stateCondition(f.cbFiStanList, t));
    // Hides STAN 5 to 8 and 11. It applies on top of cbFiStan, so choosing one of those states
    // yields an empty list until cbFiSkresleni is ticked.
    if (!f.cbFiSkresleni)
        fixed(QStringLiteral("(%1.STAN<5 or %1.STAN>8) and %1.STAN<>11").arg(t));
    // An exists test, unlike a join, does not repeat a member who has several matching rows. The
    // named list below is tested in the same way.
    if (f.cbFiFunkcja && f.cbFiFunkcjaList != 0)
        add({QStringLiteral("exists (select 1 from pelnionafunkcja pf where %1 and pf.id_funkcja = ?)")
                 .arg(memberKeyJoin(QStringLiteral("pf"), t, national)),
             {f.cbFiFunkcjaList}});
    // A member whose type was never set counts as an ordinary member.
    if (f.cbFiTypCzlonka == CrossBorderMembersItem)
        fixed(t + QStringLiteral(".TRANSGR=1"));
    else
        fixed(QStringLiteral("(%1.TRANSGR<>1 or %1.TRANSGR is null)").arg(t));
    if (f.cbListSearch && f.dbcbListSearch != 0)
        add({QStringLiteral("exists (select 1 from listy_dane li where %1 and li.id_listy = ?)")
                 .arg(memberKeyJoin(QStringLiteral("li"), t, national)),
             {f.dbcbListSearch}});
    // The joins must come along with the condition, which may refer to the tables they bring in.
    if (f.cbAdSearch) {
        q.joins += advanced.joins;
        add(advanced.condition);
    }
    add(trainingFilter);

    q.distinct = f.cbSingle;
    // The key columns at the end settle ties, such as equal surnames, so that rows do not change
    // places between one page and the next. With distinct set, the outer select orders by these
    // columns, so they must be in the select list.
    if (national)
        q.orderBy = {{t, QStringLiteral("NAZWISKO"), true, textFilterApplies(f.leFiNazwisko)},
                     {t, QStringLiteral("RELV_ID")},
                     {t, QStringLiteral("WRK_ID")}};
    else
        q.orderBy = {{t, QStringLiteral("SHORT_NR")}, {t, QStringLiteral("WRK_ID")}};
    return q;
}

void MemberQuery::setColumns(const QStringList& declared)
{
    selectList.clear();
    for (const QString& column : declared) {
        // Only the part before the first dot is compared, ignoring case: with memberTable
        // "workers_", "WORKERS_.PESEL" becomes "workers_.PESEL". Columns of other tables and
        // entries without a dot pass through as declared.
        const qsizetype dot = column.indexOf(u'.');
        const bool ownTable = dot > 0 && QStringView(column).left(dot).compare(memberTable, Qt::CaseInsensitive) == 0;
        selectList.append(ownTable ? memberTable + column.mid(dot) : column);
    }
}

QString MemberQuery::fromClause() const
{
    QString text = QStringLiteral(" from ") + memberTable;
    for (const QString& join : joins)
        text += QLatin1Char(' ') + join;
    return text;
}

SqlCondition MemberQuery::where() const
{
    // An empty condition stays empty, so no bare "where" reaches the statement. tasksStatement
    // relies on this to choose its glue word.
    SqlCondition w = joinConditions(conditions);
    if (!w.isEmpty())
        w.sql.prepend(QStringLiteral(" where "));
    return w;
}

QString MemberQuery::selectHead(bool withDistinct) const
{
    return QStringLiteral("select ") + (withDistinct ? QStringLiteral("distinct ") : QString())
        + selectList.join(QStringLiteral(", "));
}

SqlStatement MemberQuery::unpagedStatement() const
{
    // Joins are plain text without values, so the binds of the where clause are the only ones the
    // statement needs.
    const SqlCondition w = where();
    return {selectHead(distinct) + fromClause() + w.sql, w.binds};
}

QString MemberQuery::orderClause(const QString& qualifier) const
{
    QStringList keys;
    for (const OrderKey& key : orderBy) {
        QString text = (qualifier.isEmpty() ? key.table : qualifier) + QLatin1Char('.') + key.column;
        // Appending an empty string turns the column into an expression, which an index on the
        // bare column cannot serve. It has to happen before polishOrder() so that the collation
        // applies to the finished expression.
        if (key.byValue && dialect.isPostgres())
            text = QLatin1Char('(') + text + QStringLiteral(" || '')");
        if (key.polish)
            text = dialect.polishOrder(text);
        keys.append(text);
    }
    return keys.isEmpty() ? QString() : QStringLiteral(" order by ") + keys.join(QStringLiteral(", "));
}

SqlStatement MemberQuery::orderedStatement(int firstRow, int rowCount) const
{
    SqlStatement s = unpagedStatement();
    // PostgreSQL accepts only select list expressions in the order of a "select distinct", and the
    // keys built by orderClause() may be wrapped in more than the bare column.
    if (distinct) {
        // A distinct selection is ordered outside, by the columns it delivers.
        s.prepend(QStringLiteral("select * from (")).append(QStringLiteral(") m") + orderClause(QStringLiteral("m")));
    } else {
        s.append(orderClause(QString()));
    }
    // A rowCount of 0 means no paging. The 1-based first row becomes an offset, so row 51 skips 50
    // rows; a first row below 1 is treated as 1.
    return rowCount > 0 ? dialect.paged(s, rowCount, qMax(firstRow, 1) - 1) : s;
}

SqlStatement MemberQuery::listStatement() const
{
    return orderedStatement(0, 0);
}

SqlStatement MemberQuery::pageStatement(int firstRow, int rowCount) const
{
    // At least one row is asked for, because 0 would make orderedStatement return the whole list.
    return orderedStatement(firstRow, qMax(rowCount, 1));
}

SqlStatement MemberQuery::countStatement() const
{
    const SqlCondition w = where();
    // The distinct selection is wrapped and then counted, since a plain count(*) would also count
    // the repeated rows that the list collapses.
    if (distinct)
        return {QStringLiteral("select count(*) from (") + unpagedStatement().sql + QStringLiteral(") m"), w.binds};
    return {QStringLiteral("select count(*)") + fromClause() + w.sql, w.binds};
}

SqlStatement MemberQuery::memberKeysStatement() const
{
    const SqlCondition w = where();
    QString keys = memberTable + QStringLiteral(".wrk_id");
    if (national())
        keys += QStringLiteral(", ") + memberTable + QStringLiteral(".relv_id");
    // Distinct whatever the query's own flag says, so a member repeated by a join is delivered
    // once.
    return {QStringLiteral("select distinct ") + keys + fromClause() + w.sql, w.binds};
}

SqlStatement MemberQuery::tasksStatement(const QDate& certificateUntil, const QDate& insuranceUntil) const
{
    const SqlCondition w = where();
    const QString& t = memberTable;
    const QString glue = w.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ");
    // Builds one half of the union. The first arg() call fills %1 and %2, the second fills %3 with
    // the kind. A member due on both dates appears twice, because the kind keeps the two rows
    // different.
    auto part = [&](const QString& dateColumn, int kind) {
        return QStringLiteral("select %1.NR_IDENT, %1.WRK_ID, %1.NAZWISKO, %1.IMIONA, %1.PESEL, %1.%2 as DATAWAZNOSCI, "
                              "%3 as F_1")
                   .arg(t, dateColumn)
                   .arg(kind)
            + fromClause() + w.sql + glue + t + QLatin1Char('.') + dateColumn + QStringLiteral(" <= ? and ") + t
            + QStringLiteral(".STAN=1");
    };
    SqlStatement s;
    s.sql = part(QStringLiteral("DATAWAZNOSCI"), 1) + QStringLiteral(" union ")
        + part(QStringLiteral("DATAWAZNOSCI_UBEZP"), 2) + QStringLiteral(" order by 6, 1");
    // Each half repeats the where clause, so its values are needed twice, each time followed by
    // that half's own date. Any other order would bind values to the wrong placeholders.
    s.binds = w.binds;
    s.binds.append(certificateUntil);
    s.binds += w.binds;
    s.binds.append(insuranceUntil);
    return s;
}

void MemberPaging::reset()
{
    pageFirst = 1;
    pageLast = PageSize;
}

bool MemberPaging::next(int memberCount)
{
    // With 120 members the pages are 1-50, 51-100 and 101-150, where it stops. With exactly 100 it
    // stops at 51-100, so an empty page is never reached.
    if (pageLast >= memberCount)
        return false;
    pageFirst += PageSize;
    pageLast += PageSize;
    return true;
}

bool MemberPaging::previous()
{
    if (pageFirst < 2)
        return false;
    pageFirst = qMax(1, pageFirst - PageSize);
    pageLast = pageFirst + PageSize - 1;
    return true;
}

bool MemberPaging::fit(int memberCount)
{
    if (pageFirst <= qMax(memberCount, 1))
        return false;
    // Integer division finds the start of the last filled page: if 100 members remain while the
    // page starts at 101, 99 / 50 * 50 + 1 gives 51. With none left it falls back to row 1.
    pageFirst = memberCount > 0 ? (memberCount - 1) / PageSize * PageSize + 1 : 1;
    pageLast = pageFirst + PageSize - 1;
    return true;
}

bool MemberListState::startRun(const MemberQuery& query)
{
    SqlStatement selection = query.unpagedStatement();
    // Order and paging are not part of this comparison, so turning pages does not count as a new
    // selection.
    if (selection == LastMemberQuery)
        return false;
    paging.reset();
    // Until setCount() delivers the new count, next() refuses to move, because the last row of the
    // page already exceeds 0.
    MemberCount = 0;
    LastMemberQuery = std::move(selection);
    return true;
}

SqlStatement MemberListState::listStatement(const MemberQuery& query, bool paged) const
{
    return paged ? query.pageStatement(paging.pageFirst) : query.listStatement();
}

QString MemberListState::counterText(bool paged) const
{
    return recordCounterText(paged, paging.pageFirst, paging.pageLast, MemberCount);
}

QString recordCounterText(bool paging, int pageFirst, int pageLast, int memberCount)
{
    if (!paging)
        return QString::number(memberCount);
    // The last page may reach past the end, so its upper number is cut to the count: 101 to 150 of
    // 120 shows as "101-120 z 120".
    return QStringLiteral("%1-%2 z %3").arg(pageFirst).arg(qMin(pageLast, memberCount)).arg(memberCount);
}

} // namespace reg
