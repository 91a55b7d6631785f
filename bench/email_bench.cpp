// The e-mail to members on a register of 30,000 members of whom 20,000 have a home address with an
// e-mail: gathering the addresses of the whole list through the send's own statement and the
// recipient list, against one bare query of the same rows; and writing 20,000 correspondence rows
// of one send, against one bare INSERT ... SELECT. Ratios of the best wall times.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "output/EmailSend.h"
#include "output/MailRecipients.h"
#include "platform/DbConnection.h"
#include "register/MemberQuery.h"
#include "register/SqlStatement.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace output;

namespace {

// Times two jobs in pairs, one side through the application's own functions and the other through
// plain SQL on the same database. main prepares the data once, fills this struct and passes its
// address to the four benchmark functions, so they share one connection, one member query and one
// recipient list. The struct only points at the connection holder: main owns both, and they must
// outlive the runs. The log pair writes into KORESP and empties it after each pass, so every pass
// inserts into a table without rows.
struct Bench {
    data::TdmFib* fib = nullptr;
    reg::MemberQuery list;
    QList<Recipient> reached;
};

// Removes every row of KORESP, not only those of the last pass. main also calls it before the
// runs, so the first pass starts like the later ones.
void clearLog(data::TdmFib& fib)
{
    fib.ibdGalmo.exec(QStringLiteral("DELETE FROM KORESP"));
}

void oursGather(benchmark::State& state, Bench* b)
{
    MailAccount account;
    for (auto _ : state) {
        const GatheredMembers gathered
            = GatherMemberAddresses(b->fib->ibdGalmo.defaultTransaction(), b->list, AddressKinds{});
        // The list is built anew in each pass, so adding the members is timed together with the
        // query.
        RecipientList recipients(account);
        for (const MemberAddresses& member : gathered.members)
            recipients.addMember(member);
        // An empty list would make the pass cheap and the ratio meaningless, so it counts as an
        // error.
        if (recipients.addresses().isEmpty())
            state.SkipWithError("no addresses");
        benchmark::DoNotOptimize(recipients.members().size());
    }
}

void bareGather(benchmark::State& state, Bench* b)
{
    // The same statement, composed once: only the database's work is timed.
    QSqlDatabase db = b->fib->ibdGalmo.defaultTransaction().database();
    const reg::SqlStatement statement = MemberAddressStatement(b->list, AddressKinds{});
    for (auto _ : state) {
        QSqlQuery q(db);
        // Rows are read once from first to last, so the driver need not keep those already passed.
        q.setForwardOnly(true);
        // The values are read out because exec alone need not fetch the rows. The chain stops at
        // the first failure, and a result without rows counts as one too.
        if (!reg::prepareStatement(q, statement) || !q.exec() || benchsupport::readAllValues(q) == 0)
            state.SkipWithError("bare gather failed");
    }
}

void oursLog(benchmark::State& state, Bench* b)
{
    for (auto _ : state) {
        WriteCorrespondence(b->fib->ibdGalmo, false, b->reached, QDateTime::currentDateTime(),
                            QStringLiteral("Zaproszenie na zebranie"));
        // Deleting the 20,000 rows is kept out of the measured time.
        state.PauseTiming();
        clearLog(*b->fib);
        state.ResumeTiming();
    }
}

void bareLog(benchmark::State& state, Bench* b)
{
    platform::Transaction& tx = b->fib->ibdGalmo.transaction(QStringLiteral("trBare"));
    for (auto _ : state) {
        tx.start();
        QSqlQuery q(tx.database());
        // The casts give the two parameters a type, which Firebird cannot infer for a bare ? in a
        // select list.
        q.prepare(QStringLiteral("INSERT INTO KORESP (WRK_ID, DATAWYSLANIA, RODZAJ, OPIS, ODEBRANA) "
                                 "SELECT WRK_ID, CAST(? AS TIMESTAMP), 3, CAST(? AS VARCHAR(254)), 0 FROM DADR "
                                 "WHERE EMAIL IS NOT NULL"));
        q.addBindValue(QDateTime::currentDateTime());
        q.addBindValue(QStringLiteral("Zaproszenie na zebranie"));
        // The expected count follows from main, which gives exactly 20,000 rows an e-mail; the two
        // numbers must change together.
        if (!q.exec() || q.numRowsAffected() != 20000)
            state.SkipWithError("bare insert failed");
        // The commit is part of the cost of the write, so it comes before the timer is paused.
        tx.commit();
        state.PauseTiming();
        clearLog(*b->fib);
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    data::TdmFib fib;
    Bench b;
    try {
        std::printf("Local register of 30,000 members (made once, then kept in the build folder), "
                    "20,000 of them with a home e-mail...\n");
        const QString fdb = benchsupport::registerCopy(30000);
        fib.Connect(fdb, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                          QStringLiteral("password=masterkey")});
        // ROWS 20000 TO 20000 returns just the 20,000th id in order, so the bound is right even
        // when the ids have gaps.
        const int last = fib.ibdGalmo.queryValue(QStringLiteral("SELECT WRK_ID FROM DADR ORDER BY WRK_ID ROWS 20000 TO 20000"))
                             .toInt();
        // Both branches set a value, so addresses already in the copy are replaced. With LAST at
        // 20000, member 7 gets an address starting with m7 and member 20001 gets NULL.
        fib.ibdGalmo.exec(QStringLiteral("UPDATE DADR SET EMAIL = IIF(WRK_ID <= :LAST, 'm' || WRK_ID || '@example.com', NULL)"),
                          {{QStringLiteral("LAST"), last}});
        clearLog(fib);
        b.fib = &fib;
        const reg::MemberQueryContext context{
            reg::Dialect::Firebird, fib.ibdGalmo.queryValue(QStringLiteral("select SHORTNRPREFIX from DT_SYSTEM")).toString(),
            QDate::currentDate()};
        b.list = reg::buildMemberQuery({}, context);
        // Gathered here only for the member count printed below; the recipients of the log come
        // from the separate query.
        const GatheredMembers gathered = GatherMemberAddresses(fib.ibdGalmo.defaultTransaction(), b.list, AddressKinds{});
        // The log writes a row for every member with an address, as the bare INSERT ... SELECT does.
        for (platform::Query rows(fib.ibdGalmo.defaultTransaction(),
                                  reg::SqlStatement::text(QStringLiteral("SELECT WRK_ID FROM DADR WHERE EMAIL IS NOT NULL")));
             rows.next();)
            b.reached.append({rows.value(0).toInt(), QString()});
        std::printf("%d members listed, %lld with an address\n", gathered.memberCount,
                    static_cast<long long>(b.reached.size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    benchmark::RegisterBenchmark("ours/gather", [&b](benchmark::State& s) { oursGather(s, &b); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("bare/gather", [&b](benchmark::State& s) { bareGather(s, &b); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    // One fixed iteration per repetition, as the library would otherwise choose how often to
    // repeat the insert and its untimed cleanup.
    benchmark::RegisterBenchmark("ours/log", [&b](benchmark::State& s) { oursLog(s, &b); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
    benchmark::RegisterBenchmark("bare/log", [&b](benchmark::State& s) { bareLog(s, &b); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nBest wall time of 5 runs; ours = the send's statement and recipient list, and its correspondence "
                "write; bare = one QSqlQuery of the same rows, one INSERT ... SELECT.\n");
    for (const char* kind : {"gather", "log"}) {
        // The keys must match the registered names exactly. A pair without a bare time is skipped,
        // which also avoids a division by zero; 30 ms against 20 ms prints 1.50.
        const double o = reporter.times[std::string("ours/") + kind], r = reporter.times[std::string("bare/") + kind];
        if (r > 0)
            std::printf("%-8s ours %8.2f ms  bare %8.2f ms  ours/bare %.2f (goal within 2.00)\n", kind, o, r, o / r);
    }
    fib.Disconnect();
    return 0;
}
