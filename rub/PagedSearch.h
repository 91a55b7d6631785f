#pragma once

#include "platform/Dataset.h"
#include "register/MemberQuery.h"
#include "register/SqlStatement.h"

#include <QString>

#include <vector>

// The register's searches: each tab composes its condition from its filter controls as bound
// pieces, counts the rows of its statement on the server, shows one page of 50 rows (or all of them)
// and finds its current row again after a re-query. Nothing a user types becomes part of the text.
namespace rub {

// Composes a search condition: a fixed start followed by " and " pieces, each with its values.
class ConditionBuilder {
public:
    explicit ConditionBuilder(QString start);

    // UPPER(column) contains the typed text (trimmed, upper-cased), matched literally.
    ConditionBuilder& anywhere(const QString& column, const QString& typed);
    // column contains the typed text as it stands (trimmed), matched literally.
    ConditionBuilder& containing(const QString& column, const QString& typed);
    // UPPER(column) begins with the typed text (trimmed, upper-cased); an index on UPPER(column)
    // serves it.
    ConditionBuilder& prefix(const QString& column, const QString& typed);
    // column equals the typed whole number; text that is not one adds nothing.
    ConditionBuilder& integer(const QString& column, const QString& typed);
    // column equals a dictionary key; a key of 0 or less means no restriction.
    ConditionBuilder& key(const QString& column, int key);
    // A piece of fixed SQL with its values.
    ConditionBuilder& piece(const QString& sql, const QVariantList& binds = {});
    ConditionBuilder& piece(const reg::SqlCondition& condition);

    const reg::SqlCondition& condition() const { return m_condition; }

private:
    reg::SqlCondition m_condition;
};

// The filters of the persons tab "Karty osobowe"; a key of 0 means the box is unticked or nothing
// is chosen.
struct PersonsFilter {
    QString pesel, surname, firstNames;
    int title = 0, education = 0, field = 0;
    bool candidates = false; // "kandydaci"
    int listId = 0;          // "Listy członków": the chosen list, 0 for none
};
reg::SqlCondition personsCondition(const PersonsFilter& filter);

// The filters of the qualifications and penalties tabs (each uses its own keys).
struct DecisionsFilter {
    QString number, signature, position, surname, firstNames;
    int speciality = 0, specialisation = 0, scope = 0, status = 0; // qualifications
    int kind = 0;                                                  // penalties
};
reg::SqlCondition qualificationsCondition(const DecisionsFilter& filter);
reg::SqlCondition penaltiesCondition(const DecisionsFilter& filter);

struct DocumentsFilter {
    QString description, surname, firstNames;
};
reg::SqlCondition documentsCondition(const DocumentsFilter& filter);

// The first column of a one-row statement as a number (0 for no row); errors reach the caller.
int countRows(platform::Transaction& transaction, const reg::SqlStatement& count);

// One search tab's statement and what it keeps from one run to the next.
class PagedSearch {
public:
    struct Spec {
        QString columns;          // the select list
        QString from;             // the FROM items
        QString order;            // the order clause's keys
        QString relocationColumn; // finds the current row again after a re-query
        QString sortColumn;       // sorts the rows in memory with paging off; empty: never
        bool keepsSortColumn;     // a title click makes the clicked column the sort column
        bool countedFormAlways;   // the counter shows "1-0 z 0" rather than "0" for no rows
        bool surnameWithNames;    // sorting by a name sorts by surname, then first names
    };
    static Spec persons();
    static Spec qualifications();
    static Spec penalties();
    static Spec documents();

    explicit PagedSearch(Spec spec);

    const Spec& spec() const { return m_spec; }
    void setCondition(reg::SqlCondition condition) { m_condition = std::move(condition); }
    const reg::SqlCondition& condition() const { return m_condition; }

    // Every row the filters find, without order and paging (the count and "Dodaj wszystkich").
    reg::SqlStatement unpagedStatement() const { return selection(m_spec.columns); }
    // The same rows with other columns (the persons' keys for a list).
    reg::SqlStatement selection(const QString& columns) const;
    reg::SqlStatement orderedStatement() const;
    reg::SqlStatement pageStatement() const;
    reg::SqlStatement countStatement() const;

    // Runs the search on the dataset: a changed statement goes back to the first page and is
    // counted; then the page (or every row with paging off) is opened, the row that was current
    // is found again by its relocation column, and with paging off the rows are sorted. A database
    // error closes the dataset, forgets the count and reaches the caller.
    void run(platform::Dataset& dataset, bool paged, platform::Transaction& countTransaction);

    // The page keys: true when the page moved (the caller runs the search again).
    bool pageDown() { return paging.next(total); }
    bool pageUp() { return paging.previous(); }
    // Paging ticked on: rows 1 to 50.
    void resetPage() { paging.reset(); }

    QString counterText(bool paged) const;

    // A title click: the rows sorted by that column alone; the column is kept as the sort column
    // when the tab keeps it.
    void sortByTitle(platform::Dataset& dataset, const QString& field);
    // The in-memory sort after a re-query with paging off.
    void applySort(platform::Dataset& dataset) const;

    reg::MemberPaging paging;
    int total = 0;
    reg::SqlStatement lastCounted; // the statement whose rows `total` counts
    QString sortColumn;

private:
    QString whereClause() const;

    Spec m_spec;
    reg::SqlCondition m_condition;
};

} // namespace rub
