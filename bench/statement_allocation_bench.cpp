// Allocating 2,000 approved statement lines that pay members of the 30,000-member register: through
// the program's allocation (one transaction per line: the write guard, the conditional mark, the
// payment for the member found by the line's account, the balance, the member's no-payment mark) and
// as a bare loop of the same four writes per line (mark, payment, balance, no-payment mark) with the
// member known beforehand, each line committed. The plans of the statements that find the lines, the member and the balance are
// printed first.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "finance/Allocation.h"
#include "platform/DbConnection.h"
#include "platform/ScriptedUiService.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int registerMembers = 30000;
// Both the number of lines written in main and the number each run must report as booked.
constexpr int approvedLines = 2000;

// Every line approved and not allocated again, the payments the last run made removed and their
// members marked as not paying again.
void resetLines(platform::Transaction& tx)
{
    // Runs before each measured pass, with the clock stopped, and commits, so that the pass begins
    // with its own transactions.
    tx.start();
    // Has to come before the DELETE, because the members are found through the very payments that
    // it removes. With NOWPL back at 1, the no-payment mark has a row to change again in the next
    // run.
    tx.exec(u"UPDATE LOCALLIMITS SET NOWPL = 1 WHERE WRK_ID IN (SELECT WRK_ID FROM WPLATY WHERE BWPLID IS NOT NULL)"_s);
    tx.exec(u"DELETE FROM WPLATY WHERE BWPLID IS NOT NULL"_s);
    // Restores what the conditional mark asks for, ZATW = 1 and PRZYDZ = 0. Without it a second
    // run would find no line left to allocate.
    tx.exec(u"UPDATE WPL_BANK SET PRZYDZ = 0, ZATW = 1"_s);
    tx.commit();
}

void runProgram(benchmark::State& state, platform::Transaction& tx)
{
    finance::AllocationSettings settings;
    settings.ownChamber = u"1"_s;
    for (auto _ : state) {
        state.PauseTiming();
        resetLines(tx);
        state.ResumeTiming();
        finance::Allocation allocation(tx, settings);
        // The condition 1 = 1 narrows nothing, so all approved lines are taken in the order of
        // their ids. Finding them lies inside the measured time, while the bare loop gets its
        // lines ready made.
        const auto result = allocation.Run(allocation.ApprovedLines(platform::SqlStatement::text(u"1 = 1"_s), u"WPL_BANK.ID"_s));
        // A run that books fewer lines would look faster than it is, so it is reported as an error
        // together with the allocation's own message.
        if (result.allocated != approvedLines)
            state.SkipWithError(qPrintable(u"allocated %1 of the lines: %2"_s.arg(result.allocated).arg(result.error)));
    }
}

// What the bare loop needs for one line, read before the timing. The amount stays decimal text,
// such as 123.45, and so reaches the database without passing through a binary floating-point
// number.
struct BareLine {
    qint64 id;
    qint64 member;
    QString amount;
    QString account;
};

void runBare(benchmark::State& state, platform::Transaction& tx, const std::vector<BareLine>& lines)
{
    for (auto _ : state) {
        state.PauseTiming();
        resetLines(tx);
        state.ResumeTiming();
        int done = 0;
        for (const BareLine& line : lines) {
            // Firebird's driver runs a statement in the transaction it was prepared in: each line's
            // transaction prepares its statements, as the program's do.
            tx.start();
            QSqlQuery mark(tx.database());
            QSqlQuery payment(tx.database());
            QSqlQuery balance(tx.database());
            QSqlQuery paid(tx.database());
            // The conditions on ZATW and PRZYDZ let a line be marked once: after PRZYDZ is 1, the
            // same statement matches no row.
            mark.prepare(u"UPDATE WPL_BANK SET PRZYDZ = 1 WHERE ID = ? AND ZATW = 1 AND COALESCE(PRZYDZ, 0) = 0"_s);
            // BWPLID takes the id of the statement line. It ties the payment to the line, and
            // resetLines finds the payments to remove by it.
            payment.prepare(u"INSERT INTO WPLATY (WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, KONTO, WYCIAG, "
                            "UWAGI, DOSTEP, VALID, DW, BWPLID) VALUES (?, CURRENT_DATE, ?, '2002-12-31', '2002-12-31', 9, ?, "
                            "'2024-03-01', 'z rachunku', '1', '1', '0', ?)"_s);
            balance.prepare(u"UPDATE SALDO SET KWOTA = KWOTA + ? WHERE WRK_ID = ?"_s);
            paid.prepare(u"UPDATE LOCALLIMITS SET NOWPL = 0 WHERE WRK_ID = ? AND NOWPL <> 0"_s);
            mark.bindValue(0, line.id);
            payment.bindValue(0, line.member);
            payment.bindValue(1, line.amount);
            payment.bindValue(2, line.account);
            payment.bindValue(3, line.id);
            balance.bindValue(0, line.amount);
            balance.bindValue(1, line.member);
            paid.bindValue(0, line.member);
            // The first failure stops the chain, so the later statements of that line are not
            // executed.
            const bool ok = mark.exec() && payment.exec() && balance.exec() && paid.exec();
            // The statements are released before the commit ends the transaction they were
            // prepared in.
            mark.finish();
            payment.finish();
            balance.finish();
            paid.finish();
            tx.commit();
            done += ok;
            if (!ok) {
                // A query without an error adds an empty text, so the joined message shows the one
                // that failed.
                state.SkipWithError(qPrintable(mark.lastError().text() + payment.lastError().text()
                                               + balance.lastError().text() + paid.lastError().text()));
                break;
            }
        }
        if (done != approvedLines)
            state.SkipWithError("the bare loop did not book every line");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Stands in for the user interface until main ends, since nobody is there to answer a dialog
    // during the runs.
    platform::ScriptedUiService quiet;
    platform::ScopedUiService uiGuard(quiet);
    std::printf("Preparing the %d-member register (made once, kept in the build folder)...\n", registerMembers);
    const QString database = benchsupport::registerCopy(registerMembers);

    // The approved lines, each paying a member by his account, written before anything is open.
    {
        // This module lives in a block of its own and disconnects at its end, because the embedded
        // engine keeps the file to one process and the plans below need it free.
        data::TdmFib dm;
        dm.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s});
        QStringList accounts;
        for (platform::Query rows(dm.ibTrans(), platform::SqlStatement::text(
                                                    u"SELECT KONTO_OK FROM WORKERS WHERE KONTO_OK IS NOT NULL"_s));
             rows.next();)
            accounts << rows.value(0).toString();
        // Without accounts there is nothing to draw from below, and no line could pay a member.
        if (accounts.isEmpty()) {
            std::printf("The register has no member accounts.\n");
            return 1;
        }
        platform::Transaction& tx = dm.ibTransInsert();
        tx.start();
        tx.exec(u"DELETE FROM WPL_BANK"_s);
        auto* random = QRandomGenerator::global();
        for (int i = 1; i <= approvedLines; ++i) {
            // From 1,000 to 60,999 cents, so amounts between 10.00 and 609.99.
            const int cents = 1000 + random->bounded(60000);
            // The ids run from 1 to 2,000. The closing values set ZATW to 1 and PRZYDZ and
            // ID_BUFOR to 0, which makes the line approved, not yet allocated and visible to the
            // listing query. Accounts are drawn with repetition, so a member may get several
            // lines.
            tx.exec(platform::SqlStatement::text(u"INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, RODZAJ, UBEZP, ZATW, "
                                                 "PRZYDZ, ID_BUFOR) VALUES ("_s)
                        .bind(i)
                        .append(u", '2024-03-01', 'Przelew \"z rachunku 11 2222 3333\" składka', "_s)
                        .bind(accounts[random->bounded(int(accounts.size()))])
                        .append(u", "_s)
                        .bind(QVariant::fromValue(platform::Money::fromCents(cents)))
                        .append(u", 0, 0, 1, 0, 0)"_s));
        }
        tx.commit();
        dm.Disconnect();
    }
    benchsupport::localPlan(database, "the approved listed lines",
                            platform::SqlStatement::text(u"SELECT WPL_BANK.ID FROM WPL_BANK LEFT JOIN WORKERS w ON "
                                                         "w.NR_IDENT = WPL_BANK.NR_IDENT WHERE WPL_BANK.ZATW = 1 AND "
                                                         "COALESCE(WPL_BANK.PRZYDZ, 0) = 0 AND (WPL_BANK.ID_BUFOR = 0) "
                                                         "ORDER BY WPL_BANK.ID"_s));
    benchsupport::localPlan(database, "the member of a line (KONTO_OK)",
                            platform::SqlStatement::text(u"SELECT FIRST 1 W.WRK_ID FROM WORKERS W WHERE W.KONTO_OK = "_s)
                                .bind(u"12345"_s));
    // A SELECT by the same key stands in for the UPDATE, since what matters is how the row is
    // found.
    benchsupport::localPlan(database, "the mark of a line",
                            platform::SqlStatement::text(u"SELECT ID FROM WPL_BANK WHERE ID = 5 AND ZATW = 1"_s));
    benchsupport::localPlan(database, "the balance by the payment's line (BWPLID)",
                            platform::SqlStatement::text(u"SELECT KWOTA FROM SALDO WHERE WRK_ID = (SELECT P.WRK_ID FROM "
                                                         "WPLATY P WHERE P.BWPLID = 5)"_s));

    data::TdmFib dm;
    dm.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s});
    platform::Transaction& tx = dm.ibTransInsert();
    tx.exec(u"UPDATE USE_MODIFIED SET SWITCHER = 1"_s);
    // Pairs each line with its member through the account, outside the timing. An account shared
    // by two members would list its line twice, and the count check in runBare would then fail.
    std::vector<BareLine> bare;
    for (platform::Query rows(dm.ibTrans(), platform::SqlStatement::text(
                                                u"SELECT B.ID, W.WRK_ID, CAST(B.KWOTA AS VARCHAR(32)), B.KONTO FROM WPL_BANK B "
                                                "JOIN WORKERS W ON W.KONTO_OK = B.KONTO ORDER BY B.ID"_s));
         rows.next();)
        bare.push_back({rows.value(0).toLongLong(), rows.value(1).toLongLong(), rows.value(2).toString(),
                        rows.value(3).toString()});

    // One iteration is a whole pass over the 2,000 lines, repeated three times. The lambdas refer
    // to tx and bare in main, which therefore must outlive the runs.
    benchmark::RegisterBenchmark("program/allocation-2000", [&](benchmark::State& st) { runProgram(st, tx); })
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    benchmark::RegisterBenchmark("bare/allocation-2000", [&](benchmark::State& st) { runBare(st, tx, bare); })
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double ours = reporter.times["program/allocation-2000"];
    const double bareTime = reporter.times["bare/allocation-2000"];
    // With no bare time, as when a filter left that benchmark out, nothing is printed and nothing
    // divided by zero. For example, 3,000 ms against 2,000 ms gives 1.50.
    if (bareTime > 0)
        std::printf("allocation of %d lines: %.1f ms, bare loop %.1f ms; allocation / bare = %.2f (best of 3; goal within "
                    "1.50)\n",
                    approvedLines, ours, bareTime, ours / bareTime);
    dm.Disconnect();
    return 0;
}
