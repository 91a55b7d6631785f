/*
 * Turns filter values into SQL conditions with bound values and runs them against a dataset, one
 * page at a time or whole. A condition function chains its pieces on a builder; the result goes to
 * PagedSearch through setCondition, which has to happen before run() for new filters to count. The
 * count, the page and the full list share one FROM and WHERE, so they agree on the rows. The page
 * position and the total outlive a run, and the page keys and the counter text work from them.
 */
#include "rub/PagedSearch.h"

#include "platform/DbConnection.h"
#include "register/MemberList.h"

namespace rub {

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The register lives on the office's Firebird database. A typed text is compared as a text of its
// own length, so that a text longer than the column finds nothing rather than failing.
constexpr reg::Dialect RegisterDialect = reg::Dialect::Firebird;

const QString DecisionColumns = s("u.*, r.imiona, r.nazwisko, r.pesel");

QString decisionFrom(const char* table)
{
    // The left join keeps a decision or document that has no matching person, with null names. A
    // filter on a name then drops such a row, because a comparison with null is not true.
    return s("%1 u left join rub_rubers r on r.rw_id = u.rw_id and r.ro_id = u.ro_id").arg(s(table));
}

ConditionBuilder& namePieces(ConditionBuilder& b, const QString& surname, const QString& firstNames)
{
    return b.anywhere(s("r.nazwisko"), surname).anywhere(s("r.imiona"), firstNames);
}

ConditionBuilder& numberPieces(ConditionBuilder& b, const DecisionsFilter& f)
{
    return b.anywhere(s("u.nrdec"), f.number).anywhere(s("u.nrkanc"), f.signature).integer(s("u.pozrej"), f.position);
}

} // namespace

int countRows(platform::Transaction& transaction, const reg::SqlStatement& count)
{
    platform::Query query(transaction, count);
    return query.next() ? query.value(0).toInt() : 0;
}

ConditionBuilder::ConditionBuilder(QString start)
{
    m_condition.sql = std::move(start);
}

ConditionBuilder& ConditionBuilder::piece(const QString& sql, const QVariantList& binds)
{
    return piece(reg::SqlCondition{sql, binds});
}

ConditionBuilder& ConditionBuilder::piece(const reg::SqlCondition& condition)
{
    // Text and values are appended together, which keeps the binds in the order of their question
    // marks. The start has to be a condition in itself, as each piece follows an " and ": "1=1"
    // with "rstan = 9" gives "1=1 and rstan = 9". A piece with an "or" at its top level would need
    // its own brackets.
    m_condition.append(QStringLiteral(" and ")).append(condition);
    return *this;
}

ConditionBuilder& ConditionBuilder::containing(const QString& column, const QString& typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return *this;
    // The outer percent signs are added after the escaping, so they alone act as wildcards.
    return piece(RegisterDialect.like(column, QStringLiteral("%") + reg::escapeLike(t) + QStringLiteral("%")));
}

ConditionBuilder& ConditionBuilder::anywhere(const QString& column, const QString& typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return *this;
    return piece(RegisterDialect.like(QStringLiteral("upper(%1)").arg(column),
                                      QStringLiteral("%") + reg::escapeLike(t.toUpper()) + QStringLiteral("%")));
}

ConditionBuilder& ConditionBuilder::prefix(const QString& column, const QString& typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return *this;
    return piece(RegisterDialect.startingWith(QStringLiteral("upper(%1)").arg(column), t.toUpper()));
}

ConditionBuilder& ConditionBuilder::integer(const QString& column, const QString& typed)
{
    bool ok = false;
    // " 12 " gives 12, while an empty text, "12a" or a number beyond the int range fails to
    // convert and leaves the condition as it was. A typed 0 does restrict, unlike a key of 0.
    const int value = typed.trimmed().toInt(&ok);
    if (!ok)
        return *this;
    return piece(column + QStringLiteral(" = ?"), {value});
}

ConditionBuilder& ConditionBuilder::key(const QString& column, int key)
{
    if (key <= 0)
        return *this;
    return piece(column + QStringLiteral(" = ?"), {key});
}

reg::SqlCondition personsCondition(const PersonsFilter& f)
{
    // No fixed restriction applies to persons, so a condition that is always true gives the pieces
    // something to follow.
    ConditionBuilder b(s("1=1"));
    b.containing(s("pesel"), f.pesel).prefix(s("nazwisko"), f.surname).prefix(s("imiona"), f.firstNames);
    b.key(s("tytul"), f.title).key(s("wykszt"), f.education).key(s("kier"), f.field);
    if (f.candidates)
        b.piece(s("rstan = 9"));
    // With exists, a person entered twice on a list still comes out once. The subquery names the
    // outer table in full, so the FROM text of persons() must keep rub_rubers without an alias.
    if (f.listId > 0)
        b.piece(s("exists (select 1 from rub_listy_dane l where l.id_listy = ? and l.rw_id = rub_rubers.rw_id)"),
                {f.listId});
    return b.condition();
}

reg::SqlCondition qualificationsCondition(const DecisionsFilter& f)
{
    ConditionBuilder b(s("u.valid = '1'"));
    numberPieces(b, f);
    b.key(s("u.specnosc_id"), f.speciality)
        .key(s("u.speccja_id"), f.specialisation)
        .key(s("u.zakres_o_id"), f.scope)
        .key(s("u.status_id"), f.status);
    return namePieces(b, f.surname, f.firstNames).condition();
}

reg::SqlCondition penaltiesCondition(const DecisionsFilter& f)
{
    ConditionBuilder b(s("u.valid = '1'"));
    numberPieces(b, f);
    b.key(s("u.rodzaj_id"), f.kind).key(s("u.status_id"), f.status);
    return namePieces(b, f.surname, f.firstNames).condition();
}

reg::SqlCondition documentsCondition(const DocumentsFilter& f)
{
    ConditionBuilder b(s("u.valid = '1'"));
    b.anywhere(s("u.uwagi"), f.description);
    return namePieces(b, f.surname, f.firstNames).condition();
}

PagedSearch::Spec PagedSearch::persons()
{
    return {s("*"), s("rub_rubers"), s("nazwisko"), s("PESEL"), s("PESEL"), true, true, true};
}

PagedSearch::Spec PagedSearch::qualifications()
{
    return {DecisionColumns, decisionFrom("rub_upraw"), s("r.nazwisko"), s("NRDEC"), s("NRDEC"), true, true, false};
}

PagedSearch::Spec PagedSearch::penalties()
{
    return {DecisionColumns, decisionFrom("rub_kara"), s("r.nazwisko"), s("NRDEC"), QString(), false, false, false};
}

PagedSearch::Spec PagedSearch::documents()
{
    return {DecisionColumns, decisionFrom("rub_media"), s("u.id"), s("ID"), QString(), false, false, false};
}

// sortColumn is declared before m_spec and so is copied before the spec is moved from. Declaring
// them the other way round would leave it reading a moved-from text.
PagedSearch::PagedSearch(Spec spec) : sortColumn(spec.sortColumn), m_spec(std::move(spec)) {}

QString PagedSearch::whereClause() const
{
    // Without a condition there is no WHERE at all, and the search finds the whole table.
    return m_condition.isEmpty() ? QString() : QStringLiteral(" where ") + m_condition.sql;
}

reg::SqlStatement PagedSearch::selection(const QString& columns) const
{
    return {QStringLiteral("select ") + columns + QStringLiteral(" from ") + m_spec.from + whereClause(), m_condition.binds};
}

reg::SqlStatement PagedSearch::orderedStatement() const
{
    // This local hides the helper s(), so literals in this function need QStringLiteral.
    reg::SqlStatement s = unpagedStatement();
    s.sql += QStringLiteral(" order by ") + m_spec.order;
    return s;
}

// pageFirst counts from 1 and SKIP from 0: a page starting at row 51 skips 50 rows. The last arg()
// call fills its four places in one pass, so a percent sign with a digit inside the condition is
// not taken for a place.
reg::SqlStatement PagedSearch::pageStatement() const
{
    // Both numbers are the program's own.
    return {QStringLiteral("select first %1 skip %2 %3 from %4%5 order by %6")
                .arg(reg::PageSize)
                .arg(paging.pageFirst - 1)
                .arg(m_spec.columns, m_spec.from, whereClause(), m_spec.order),
            m_condition.binds};
}

reg::SqlStatement PagedSearch::countStatement() const
{
    return {QStringLiteral("select count(*) from ") + m_spec.from + whereClause(), m_condition.binds};
}

void PagedSearch::run(platform::Dataset& dataset, bool paged, platform::Transaction& countTransaction)
{
    const QString column = m_spec.relocationColumn;
    // Read before the statement is opened, because opening replaces the rows this value comes
    // from. It stays null when the dataset is closed, has no current row or lacks the column, and
    // then nothing is searched for afterwards.
    const QVariant current = dataset.isActive() && dataset.currentRow() >= 0 && dataset.fieldIndex(column) >= 0
                                 ? dataset.value(column)
                                 : QVariant();
    try {
        const reg::SqlStatement selection = unpagedStatement();
        // Moving to another page leaves the unpaged statement the same, so the total is kept and
        // no second count is run. A changed filter resets the page first, as the old position may
        // lie beyond the new result.
        if (selection != lastCounted) {
            paging.reset();
            total = countRows(countTransaction, countStatement());
            lastCounted = selection;
        }
        reg::openMemberStatement(dataset, paged ? pageStatement() : orderedStatement(), false);
    } catch (...) {
        // An empty statement differs from the next selection, so the run after a failure counts
        // again and starts from the first page.
        lastCounted = {};
        dataset.close();
        throw;
    }
    if (!current.isNull() && !current.toString().isEmpty())
        dataset.locate(column, {current});
    // With paging on, the server's order stands, since a sort in memory would only rearrange the
    // rows of the one page.
    if (!paged)
        applySort(dataset);
}

QString PagedSearch::counterText(bool paged) const
{
    if (paged && !m_spec.countedFormAlways && total <= 0)
        return QString::number(total);
    return reg::recordCounterText(paged, paging.pageFirst, paging.pageLast, total);
}

namespace {

std::vector<platform::Dataset::SortKey> keysFor(const QString& field, bool surnameWithNames)
{
    // Either name column gives the same two keys, so people with one surname are ordered by first
    // names. Only applySort uses this: a click on IMIONA sorts by that column alone, and the next
    // run with paging off sorts by surname and then first names.
    if (surnameWithNames && (field == QLatin1String("NAZWISKO") || field == QLatin1String("IMIONA")))
        return {{QStringLiteral("NAZWISKO")}, {QStringLiteral("IMIONA")}};
    return {{field}};
}

} // namespace

void PagedSearch::applySort(platform::Dataset& dataset) const
{
    if (!sortColumn.isEmpty() && dataset.isActive() && dataset.fieldIndex(sortColumn) >= 0)
        dataset.setSort(keysFor(sortColumn, m_spec.surnameWithNames));
}

void PagedSearch::sortByTitle(platform::Dataset& dataset, const QString& field)
{
    // Kept even when the dataset is closed or lacks the column; applySort checks both again before
    // it sorts.
    if (m_spec.keepsSortColumn)
        sortColumn = field;
    if (dataset.isActive() && dataset.fieldIndex(field) >= 0)
        dataset.setSort({{field}});
}

} // namespace rub
