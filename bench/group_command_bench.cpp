// The group commands and the advanced search at scale, each against the bare database in the same
// run:
//  - a letter for 10,000 selected members of a 30,000-member local register, through the group
//    command (the member list's selection, the guard, one transaction) and through one bare
//    INSERT ... SELECT of the same rows; goal within 2x;
//  - an advanced search of five criteria over 150,000 members of the central register, the member
//    list's first page with its count, through the composed and bound statements and through
//    hand-written SQL; goal within 1.5x.
//
// Run it with the servers of scripts/test started, e.g.:
//   . scripts/servers.sh; start_postgres /tmp/b; load_central_template .; build/bench/group_command_bench
#include "bench/support/BenchSupport.h"
#include "platform/DbConnection.h"
#include "register/AdvancedSearch.h"
#include "register/GroupCommands.h"
#include "register/MemberQuery.h"
#include "register/SearchCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>

using namespace reg;

namespace {

// Times a group insert on a local Firebird register and a search on a central PostgreSQL database,
// each against SQL written by hand. main opens both connections and prepares two forms of each
// job, one from the application's query builders and one as plain text meant to find the same
// rows. The benchmark functions then run these and compare the row counts, so a difference in
// number between the two forms shows as an error. The sizes here also feed the setup, the checks
// and the printed summary.
constexpr int localMembers = 30000;
constexpr int selectedMembers = 10000;
constexpr int centralMembers = 150000;
// Fixed instead of the current date, because the bare insert writes the same day as a literal in
// its text; change both together.
const QDate today(2025, 3, 15);

// The caller runs the query while working out the second argument, so by the time of this call q
// already holds the error and the statement that go into the exception.
void check(QSqlQuery& q, bool ok)
{
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString() + "\n" + q.lastQuery().toStdString());
}

int scalar(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    // The step to the first row is part of the check, so a query that returns no row throws too.
    check(q, q.exec(sql) && q.next());
    return q.value(0).toInt();
}

// ---- the local group command ----

struct Local {
    platform::Connection connection;
    QString code; // the chamber's member-number prefix
    // Finds the keys of the chosen members; the group command builds its insert around it.
    SqlStatement selection;
    // A complete insert for the same members, with every value in the text.
    QString bare;
};

void groupCommand(benchmark::State& state, Local* l)
{
    platform::Transaction& tr = l->connection.transaction(QStringLiteral("ibTransGroup"));
    for (auto _ : state) {
        // The letters are composed inside the loop, so that work counts towards the command's
        // time. The date, the 0 and the text match what the bare insert writes.
        const int n = runInOneTransaction(tr, correspondenceForAll(l->selection, today, 0, QStringLiteral("bench")), true);
        if (n != selectedMembers)
            state.SkipWithError("wrong number of letters");
        state.PauseTiming();
        // The cleanup finds the letters by their text alone, so both variants must write 'bench',
        // and other correspondence in the register is left in place.
        l->connection.exec(QStringLiteral("delete from koresp where opis = 'bench'"));
        state.ResumeTiming();
    }
}

void bareInsert(benchmark::State& state, Local* l)
{
    platform::Transaction& tr = l->connection.transaction(QStringLiteral("ibTransGroup"));
    for (auto _ : state) {
        tr.start();
        QSqlQuery q(tr.database());
        check(q, q.exec(l->bare));
        // Read while the transaction is still open, before the commit ends the one the query ran
        // in.
        const int n = q.numRowsAffected();
        tr.commit();
        if (n != selectedMembers)
            state.SkipWithError("wrong number of letters");
        state.PauseTiming();
        l->connection.exec(QStringLiteral("delete from koresp where opis = 'bench'"));
        state.ResumeTiming();
    }
}

// ---- the central advanced search ----

struct Central {
    QSqlDatabase db;
    // Yields the count and the page as statements with bound values; the two strings below are the
    // same list with the values in the text.
    MemberQuery query;
    QString barePage;
    QString bareCount;
};


void composed(benchmark::State& state, Central* c)
{
    // Both statements are composed before the loop. The timing therefore covers preparing,
    // binding, running and reading, but not the composing.
    const SqlStatement count = c->query.countStatement();
    const SqlStatement page = c->query.pageStatement(1, PageSize);
    for (auto _ : state) {
        QSqlQuery n(c->db);
        check(n, prepareStatement(n, count) && n.exec() && n.next());
        QSqlQuery p(c->db);
        check(p, prepareStatement(p, page) && p.exec());
        // The page must hold as many rows as were found, up to its size: with more matches than
        // PageSize a full page is expected, with 12 matches and a larger page just 12.
        if (benchsupport::readAllValues(p) != qMin(PageSize, n.value(0).toInt()))
            state.SkipWithError("wrong page");
    }
}

void bareSearch(benchmark::State& state, Central* c)
{
    // Runs count and page in the same order as composed, but as plain text without preparing or
    // binding.
    for (auto _ : state) {
        QSqlQuery n(c->db);
        check(n, n.exec(c->bareCount) && n.next());
        QSqlQuery p(c->db);
        check(p, p.exec(c->barePage));
        if (benchsupport::readAllValues(p) != qMin(PageSize, n.value(0).toInt()))
            state.SkipWithError("wrong page");
    }
}

// The five criteria as the window's rows give them.
AdvancedSearchInput fiveCriteria(const SearchCatalogue& catalogue)
{
    auto row = [&](const char* field, const char* op, const char* value, int valueIndex = -1) {
        CriteriaRow r;
        // Fields are looked up by caption, because a row stores the position in the catalogue, not
        // the name. The caption has to match exactly; otherwise the field keeps its initial value.
        for (int i = 0; i < catalogue.Catalogue.size(); ++i)
            if (catalogue.Catalogue.at(i).Caption == QString::fromUtf8(field))
                r.field = i;
        // The operator is stored as its position in the list, which is -1 for a text that is not
        // there.
        r.op = int(operatorItems().indexOf(QString::fromUtf8(op)));
        r.value = QString::fromUtf8(value);
        r.valueIndex = valueIndex;
        return r;
    };
    AdvancedSearchInput in;
    // Each of these rows has its counterpart in the hand-written conditions in main, "like ski"
    // being like '%SKI%' there. A change here has to be repeated there.
    in.rows = {row("nazwisko", "like", "ski"), row("data urodzenia", ">=", "1960-01-01"), row("stan", "=", "1"),
               row("miejscowość (adres zam.)", "like", "wa"), row("język obcy", "=", "1")};
    return in;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Declared outside the try block because the benchmark functions keep pointers to both until
    // the runs are over.
    Local local;
    Central central;
    try {
        // A copy of the cached 30,000-member register: the bench writes into it.
        const QString path = benchsupport::registerCopy(localMembers);
        local.connection.params().databaseName = path;
        local.connection.params().userName = QStringLiteral("SYSDBA");
        local.connection.open();
        const QSqlDatabase ldb = local.connection.defaultTransaction().database();
        {
            QSqlQuery q(ldb);
            // Trimmed because the prefix goes into a pattern directly before a slash, where
            // trailing blanks would keep it from matching.
            check(q, q.exec(QStringLiteral("select trim(shortnrprefix) from dt_system")) && q.next());
            local.code = q.value(0).toString();
        }
        // The 10,000 members with the lowest ids, chosen through the advanced search.
        const int bound = scalar(ldb, QStringLiteral("select max(wrk_id) from (select first %1 wrk_id from workers "
                                                     "where nr_ident like '%2/%' and (transgr <> 1 or transgr is null) "
                                                     "order by wrk_id)")
                                          .arg(selectedMembers)
                                          .arg(local.code));
        const SearchCatalogue regional = buildSearchCatalogue(false, {}, {});
        AdvancedSearchInput in;
        CriteriaRow r;
        for (int i = 0; i < regional.Catalogue.size(); ++i)
            if (regional.Catalogue.at(i).Caption == QLatin1String("wrk_id"))
                r.field = i;
        r.op = int(operatorItems().indexOf(QStringLiteral("<=")));
        r.value = QString::number(bound);
        in.rows = {r};
        MemberFilter filter;
        filter.cbFiSkresleni = true;
        filter.cbAdSearch = true;
        // Only the member keys are selected here, not the columns of the list, since the insert
        // needs nothing more.
        local.selection = buildMemberQuery(filter, {Dialect::Firebird, local.code, today},
                                           composeAdvancedSearch(in, regional, today).parts)
                              .memberKeysStatement();
        // Repeats the conditions of the bound query and the values of the group command, so both
        // variants write the same letters.
        local.bare = QStringLiteral("insert into koresp (wrk_id, datawyslania, rodzaj, odebrana, opis) "
                                    "select w.wrk_id, timestamp '2025-03-15', 0, 0, 'bench' from workers w "
                                    "where w.nr_ident like '%1/%' and (w.transgr <> 1 or w.transgr is null) "
                                    "and w.wrk_id <= %2")
                         .arg(local.code)
                         .arg(bound);

        // The central register.
        const QString database = benchsupport::filledCentralDatabase(centralMembers);
        // The text has the form host:port/name: from "db1:5433/reg" come the name reg, the host
        // db1 and the port 5433.
        const QString name = database.mid(database.indexOf(u'/') + 1);
        const QString hostPort = database.left(database.indexOf(u'/'));
        central.db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_central"));
        central.db.setHostName(hostPort.section(u':', 0, 0));
        central.db.setPort(hostPort.section(u':', 1, 1).toInt());
        central.db.setUserName(benchsupport::centralUser());
        central.db.setPassword(benchsupport::centralPassword());
        central.db.setDatabaseName(name);
        if (!central.db.open())
            throw std::runtime_error(central.db.lastError().text().toStdString());
        // Lets the statements name their tables without a schema. The setting belongs to the
        // session, so it holds for all later queries on this connection.
        QSqlQuery(central.db).exec(QStringLiteral("set search_path = drav, public, oracle"));
        // Refreshes the planner's statistics before the runs, so neither variant depends on stale
        // ones.
        QSqlQuery(central.db).exec(QStringLiteral("analyze"));
        DictionaryRows states;
        // The state dictionary gets a single entry, 1, which is the value the "stan" criterion
        // asks for.
        states[QStringLiteral("DT_STAN")] = {{QStringLiteral("1"), QStringLiteral("1")}};
        const SearchCatalogue national = buildSearchCatalogue(true, states, {});
        const AdvancedSearchResult search = composeAdvancedSearch(fiveCriteria(national), national, today);
        // A refused search must stop here, since its parts go straight into the query below.
        if (!search.ok)
            throw std::runtime_error("the five criteria were refused");
        MemberFilter nationalFilter;
        nationalFilter.cbAdSearch = true;
        central.query = buildMemberQuery(nationalFilter, {Dialect::Postgres, QString(), today}, search.parts);
        // The same list written by hand: the member list's columns and order, the criteria as plain
        // conditions with their values in the text.
        const MemberQuery plain = buildMemberQuery(MemberFilter{}, {Dialect::Postgres, QString(), today});
        const SqlCondition base = plain.where();
        // The bare text is run without binding, so a basic condition that needs a value could not
        // be executed.
        if (!base.binds.isEmpty())
            throw std::runtime_error("the plain member list has values");
        // Addresses and languages are tested with exists, not joined, so a member with two
        // matching addresses is still counted once. Both tables are matched on wrk_id and relv_id
        // together.
        const QString where = base.sql
            + QStringLiteral(" and upper(workers_.nazwisko) like '%SKI%' and workers_.dataurodzenia >= date '1960-01-01'"
                             " and workers_.stan = 1"
                             " and exists (select 1 from dadr_ d where d.wrk_id = workers_.wrk_id and d.relv_id = workers_.relv_id"
                             " and upper(d.miejscowosc) like '%WA%')"
                             " and exists (select 1 from jezyki_ j where j.wrk_id = workers_.wrk_id and j.relv_id = workers_.relv_id"
                             " and j.jezyk = 1)");
        central.bareCount = QStringLiteral("select count(*)") + plain.fromClause() + where;
        const QString pageSql = plain.pageStatement(1, PageSize).sql;
        // Everything from the last " order by " on is taken over, so both pages are sorted and
        // limited alike. The last occurrence is used so that an ordering inside a subquery would
        // not be cut out instead.
        const int orderAt = pageSql.lastIndexOf(QStringLiteral(" order by "));
        central.barePage = QStringLiteral("select ") + plain.selectList.join(QStringLiteral(", ")) + plain.fromClause() + where
            + pageSql.mid(orderAt);
        // Prints both pages for comparison by eye. Counting here also runs the hand-written
        // conditions once, so an SQL error in them ends the program before any timing.
        std::printf("Composed page:\n%s\nHand-written page:\n%s\nFound: %d members\n",
                    central.query.pageStatement(1, PageSize).sql.toUtf8().constData(),
                    central.barePage.toUtf8().constData(), scalar(central.db, central.bareCount));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    benchmark::RegisterBenchmark("local/bare INSERT ... SELECT", bareInsert, &local)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
    // Three fixed iterations per repetition, the same as for the bare insert, so both go through
    // equally many inserts and cleanups.
    benchmark::RegisterBenchmark("local/group command", groupCommand, &local)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
    benchmark::RegisterBenchmark("central/bare SQL", bareSearch, &central)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("central/advanced search", composed, &central)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names given to ratio must equal the registered ones; the first is divided by the second,
    // so 30 ms against 20 ms prints 1.50.
    std::printf("Letter for %d of %d members: group command / bare INSERT ... SELECT = %.2f (goal within 2.00)\n",
                selectedMembers, localMembers, reporter.ratio("local/group command", "local/bare INSERT ... SELECT"));
    std::printf("Advanced search of five criteria over %d members, first page with count: composed / bare SQL = %.2f "
                "(goal within 1.50)\n",
                centralMembers, reporter.ratio("central/advanced search", "central/bare SQL"));
    return 0;
}
