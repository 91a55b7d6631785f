#pragma once

#include "register/MemberFilter.h"
#include "register/SqlStatement.h"

#include <QDate>

// The member list's query, kept as its parts (select list, joins, conditions with their values,
// order) so that the page, the count, the task list, named lists and group commands all use the
// same parts and the same values.
namespace reg {

inline constexpr int PageSize = 50;

struct MemberQueryContext {
    Dialect dialect = Dialect::Firebird;
    QString chamberCode; // the own chamber's member-number prefix; empty in the national office
    QDate today;
};

// One key of the list's order: a column of the select list, qualified by its table.
struct OrderKey {
    QString table;
    QString column;
    bool polish = false; // ordered by Polish collation where the column does not carry it
    // Sorted by value rather than walked in the column's index: where a filter on the same column
    // keeps few rows, PostgreSQL would otherwise read the index from its start to find them.
    bool byValue = false;
};

struct MemberQuery {
    Dialect dialect = Dialect::Firebird;
    QString memberTable; // "workers" or "workers_"
    QStringList selectList;
    QStringList joins;
    QList<SqlCondition> conditions;
    QList<OrderKey> orderBy;
    bool distinct = false;

    bool national() const { return dialect.isPostgres(); }

    // Takes the select list of the member dataset's declaration, each column of the member table
    // qualified by the list's own name for it (buildMemberQuery starts from the declared list of
    // the dialect's member dataset).
    void setColumns(const QStringList& declared);

    // "from workers join ..." and the WHERE condition, shared by every statement below.
    QString fromClause() const;
    SqlCondition where() const;

    // The whole selection without order and page: the set that lists and group commands take.
    SqlStatement unpagedStatement() const;
    // Every row, ordered (the list with paging off, exports).
    SqlStatement listStatement() const;
    // Rows firstRow .. firstRow + rowCount - 1 (1-based) of the ordered list.
    SqlStatement pageStatement(int firstRow, int rowCount = PageSize) const;
    // The number of rows of the unpaged statement.
    SqlStatement countStatement() const;
    // The distinct member keys of the selection (wrk_id, and relv_id in the national office).
    SqlStatement memberKeysStatement() const;
    // The task list: active members of the selection whose certificate validity ends by
    // certificateUntil (kind 1) or whose insurance ends by insuranceUntil (kind 2).
    SqlStatement tasksStatement(const QDate& certificateUntil, const QDate& insuranceUntil) const;

private:
    QString selectHead(bool withDistinct) const;
    QString orderClause(const QString& qualifier) const;
    SqlStatement orderedStatement(int firstRow, int rowCount) const;
};

// The member list query of the filter panel, plus a named list, an advanced search and the
// training filter when they apply (advanced is used only while cbAdSearch is ticked).
MemberQuery buildMemberQuery(const MemberFilter& filter, const MemberQueryContext& context,
                             const SearchParts& advanced = {}, const SqlCondition& trainingFilter = {});

// The condition of the number box alone (exposed for the table tests of the number rules).
SqlCondition memberNumberCondition(const QString& typed, const MemberQueryContext& context,
                                   const QString& memberTable);

// The shown page of the member list by its 1-based first and last row numbers, moved by the
// paging keys.
struct MemberPaging {
    int pageFirst = 1;
    int pageLast = PageSize;

    // Back to rows 1 to PageSize (paging switched on, a new statement).
    void reset();
    // The next page; false, and nothing moves, on the last page.
    bool next(int memberCount);
    // The previous page; false, and nothing moves, on the first page.
    bool previous();
    // After rows went away, the last page that still holds rows; true when the page moved.
    bool fit(int memberCount);

    bool operator==(const MemberPaging&) const = default;
};

// What the member list keeps from one run to the next: the shown page, the row count and the
// selection it was counted for.
struct MemberListState {
    MemberPaging paging;
    int MemberCount = 1000;       // rows of the selection; 1000 until the first count
    SqlStatement LastMemberQuery; // the selection of the previous run

    // Starts a run of the query: true when its selection differs from the previous run's, and then
    // the list goes back to its first page and the count statement must run (setCount after it).
    bool startRun(const MemberQuery& query);
    void setCount(int count) { MemberCount = count; }
    // The statement that fills the list: the shown page, or every row with paging off.
    SqlStatement listStatement(const MemberQuery& query, bool paged) const;
    QString counterText(bool paged) const;
};

// The record counter beside "Liczba rekordów:": "51-100 z 120" with paging, the bare count without.
QString recordCounterText(bool paging, int pageFirst, int pageLast, int memberCount);

} // namespace reg
