// The statement window over 10,000 lines paying members of the 30,000-member register: the check of
// the lines through the window (one read of the lines with their members, one prepared update per
// changed line, one transaction) against the bare join and update on the same connection; and the
// list: opening it, a filter, the count and an order by a column, through the window against the
// bare select of the first packet of rows, the two taking turns. Prints the plans of the statements
// at the end.
#include "app/Session.h"
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "finance/StatementCheck.h"
#include "finance/TfmWplBank.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/ScriptedUiService.h"

#include <QApplication>
#include <QComboBox>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int registerMembers = 30000;
constexpr int statementLines = 10000;
constexpr int feeRelv = 400;
constexpr int feeEntry = 150;
constexpr int bankDays = 60;
constexpr int packet = 50; // the rows a grid reads at a time

const QString checkSelect = u"select WPL_BANK.ID, cast(WPL_BANK.KWOTA as varchar(40)), WPL_BANK.DATA, WPL_BANK.NR_IDENT, "
                            "WPL_BANK.OKRES_OD, WPL_BANK.OKRES_DO, WPL_BANK.UBEZP, WPL_BANK.ZATW, w.NR_IDENT, w.STAN, "
                            "w.DATAWAZNOSCI, w.DATAWAZNOSCI_UBEZP, cast(s.KWOTA as varchar(40)) from WPL_BANK join WORKERS w "
                            "on w.KONTO_OK = WPL_BANK.KONTO left join SALDO_NARV s on s.WRK_ID = w.WRK_ID where "
                            "WPL_BANK.ZATW >= 0 and WPL_BANK.PRZYDZ >= 0 and WPL_BANK.ID_BUFOR = 0 order by WPL_BANK.ID, w.WRK_ID"_s;
const QString listSelect = u"SELECT ID, DATA, OPIS, KONTO, KWOTA, OKRES_OD, OKRES_DO, WPL_BANK.NR_IDENT, RODZAJ, UBEZP, ZATW, "
                           "PRZYDZ, ID_BUFOR, w.stan FROM WPL_BANK left join workers w on w.nr_ident=wpl_bank.nr_ident where "_s;

// Lines paying members: a yearly fee, half a fee, an entry fee or another amount, over a year's dates.
void fillLines(data::TdmFib& dm)
{
    QStringList accounts;
    for (platform::Query rows(dm.ibTrans(), platform::SqlStatement::text(u"SELECT KONTO_OK FROM WORKERS WHERE KONTO_OK IS NOT NULL"_s));
         rows.next();)
        accounts << rows.value(0).toString();
    if (accounts.isEmpty())
        accounts << u"00000000000000000000000000"_s;
    platform::Transaction& tx = dm.ibTransInsert();
    tx.start();
    tx.exec(u"DELETE FROM WPL_BANK"_s);
    QSqlQuery insert(tx.database());
    insert.prepare(u"INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, RODZAJ, UBEZP, ZATW, PRZYDZ, ID_BUFOR) "
                   "VALUES (?, ?, ?, ?, ?, 2, 0, 0, 0, 0)"_s);
    auto* random = QRandomGenerator::global();
    const int amounts[] = {feeRelv, feeRelv / 2, feeEntry, feeRelv + feeEntry, 123};
    for (int i = 1; i <= statementLines; ++i) {
        insert.bindValue(0, i);
        insert.bindValue(1, QDateTime(QDate(2024, 1, 1).addDays(random->bounded(365)), QTime(0, 0)));
        insert.bindValue(2, u"Składka członkowska"_s);
        insert.bindValue(3, accounts[random->bounded(int(accounts.size()))]);
        insert.bindValue(4, QString::number(amounts[random->bounded(5)]));
        if (!insert.exec())
            std::fprintf(stderr, "%s\n", qPrintable(insert.lastError().text()));
    }
    tx.commit();
}

void resetLines(data::TdmFib& dm)
{
    dm.ibTransInsert().exec(u"UPDATE WPL_BANK SET NR_IDENT = NULL, OKRES_OD = NULL, OKRES_DO = NULL, UBEZP = 0, ZATW = 0"_s);
}

// The same check by hand: the join read with a bare query, the same decision per line, a bare
// prepared update of each changed line, one transaction.
void bareCheck(platform::Transaction& tx)
{
    tx.start();
    QSqlQuery select(tx.database());
    select.setForwardOnly(true);
    QSqlQuery update(tx.database());
    update.prepare(u"update WPL_BANK set NR_IDENT = ?, OKRES_OD = ?, OKRES_DO = ?, UBEZP = ?, ZATW = ? where ID = ?"_s);
    if (!select.exec(checkSelect))
        std::fprintf(stderr, "%s\n", qPrintable(select.lastError().text()));
    struct Change {
        qint64 id;
        finance::CheckedState state;
    };
    std::vector<Change> changes;
    qint64 previous = -1;
    const auto date = [](const QVariant& v) { return v.toDateTime().date(); };
    const auto amount = [](const QVariant& v) {
        return platform::Money::parse(v.toString().trimmed()).value_or(platform::Money{});
    };
    while (select.next()) {
        const qint64 id = select.value(0).toLongLong();
        if (id == previous)
            continue;
        previous = id;
        const finance::CheckedState state = finance::CheckLine(
            {amount(select.value(1)), date(select.value(2))},
            {select.value(8).toString(), select.value(9).toInt(), date(select.value(10)), date(select.value(11)),
             amount(select.value(12))},
            {feeRelv, feeEntry}, QDate::currentDate(), bankDays);
        if (state.nrIdent != select.value(3).toString() || state.zatw != select.value(7).toInt()
            || state.ubezp != select.value(6).toInt() || state.periodFrom != date(select.value(4))
            || state.periodTo != date(select.value(5)))
            changes.push_back({id, state});
    }
    select.finish();
    const auto dateValue = [](const QDate& d) {
        return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant(QMetaType(QMetaType::QDateTime));
    };
    for (const Change& c : changes) {
        update.bindValue(0, c.state.nrIdent);
        update.bindValue(1, dateValue(c.state.periodFrom));
        update.bindValue(2, dateValue(c.state.periodTo));
        update.bindValue(3, c.state.ubezp);
        update.bindValue(4, c.state.zatw);
        update.bindValue(5, c.id);
        if (!update.exec())
            std::fprintf(stderr, "%s\n", qPrintable(update.lastError().text()));
    }
    tx.commit();
}

// The listed lines as the window reads them: the first packet, and on until the line that was
// current (the window keeps it current across re-reads). Gives the line current afterwards: that
// line, or the first one when it is no longer listed.
qint64 bareList(platform::Transaction& tx, const QString& where, const QString& order, qint64 current)
{
    QSqlQuery q(tx.database());
    q.setForwardOnly(true);
    q.exec(listSelect + where + u" order by "_s + order);
    qint64 first = 0;
    bool found = false;
    for (int row = 0; q.next(); ++row) {
        const qint64 id = q.value(0).toLongLong();
        if (row == 0)
            first = id;
        for (int c = 0; c < 14; ++c)
            benchmark::DoNotOptimize(q.value(c));
        found = found || id == current;
        if (row >= packet - 1 && (found || current <= 0))
            break;
    }
    q.finish();
    return found ? current : first;
}

qint64 bareCount(platform::Transaction& tx, const QString& where)
{
    QSqlQuery q(tx.database());
    q.exec(u"select count(*) from WPL_BANK where "_s + where);
    const qint64 n = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return n;
}

const QString allListed = u"WPL_BANK.ZATW >= 0 and WPL_BANK.PRZYDZ >= 0 and WPL_BANK.ID_BUFOR = 0"_s;
const QString unapproved = u"WPL_BANK.ZATW = 0 and WPL_BANK.PRZYDZ >= 0 and WPL_BANK.ID_BUFOR = 0"_s;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::ScriptedUiService quiet;
    platform::ScopedUiService uiGuard(quiet);
    std::printf("Preparing the %d-member register (made once, kept in the build folder)...\n", registerMembers);
    const QString database = benchsupport::registerCopy(registerMembers);

    {
        data::TdmFib dm;
        dm.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s});
        fillLines(dm);
        app::SessionState session;
        session.FeeRelv = feeRelv;
        session.FeeRelvDefined = true;
        session.FeeEntry = feeEntry;
        session.FeeEntryDefined = true;
        session.system.BANK_DAYS = bankDays;
        auto* window = new finance::TfmWplBank(dm, nullptr, session);
        window->show();
        platform::Transaction& read = dm.ibTrans();

        benchmark::RegisterBenchmark("program/check-10000", [&](benchmark::State& st) {
            for (auto _ : st) {
                st.PauseTiming();
                resetLines(dm);
                st.ResumeTiming();
                window->bbCheckClick();
            }
        })->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
        benchmark::RegisterBenchmark("bare/check-10000", [&](benchmark::State& st) {
            for (auto _ : st) {
                st.PauseTiming();
                resetLines(dm);
                st.ResumeTiming();
                bareCheck(dm.ibTransInsert());
                bareList(read, allListed, u"WPL_BANK.ID"_s, 0);
            }
        })->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

        // Opening, a filter, the count and an order by the amount.
        const auto programList = [&](benchmark::State& st) {
            for (auto _ : st) {
                {
                    const QSignalBlocker quiet(window->cbZatw);
                    window->cbZatw->setCurrentIndex(0);
                }
                window->OrderByColumn(u"DATA"_s);
                window->RefreshAll();
                window->cbZatw->setCurrentIndex(2);
                window->bbCountClick();
                window->dbgBankTitleClick(3);
            }
        };
        // The same reads by hand, keeping the same current line as the window does.
        qint64 current = 0;
        const auto bareListing = [&](benchmark::State& st) {
            for (auto _ : st) {
                if (current == 0)
                    current = window->CurrentLineId();
                current = bareList(read, allListed, u"WPL_BANK.DATA, WPL_BANK.ID"_s, current);
                current = bareList(read, unapproved, u"WPL_BANK.DATA, WPL_BANK.ID"_s, current);
                benchmark::DoNotOptimize(bareCount(read, unapproved));
                current = bareList(read, unapproved, u"WPL_BANK.KWOTA, WPL_BANK.ID"_s, current);
            }
        };
        // The check leaves the old versions of every line it and the resets rewrote; whichever side
        // reads the lines first sweeps them. The two sides take turns, and the best of each counts.
        for (int turn = 0; turn < 3; ++turn) {
            benchmark::RegisterBenchmark("bare/list", bareListing)->Unit(benchmark::kMillisecond)->Repetitions(1)->UseRealTime();
            benchmark::RegisterBenchmark("program/list", programList)->Unit(benchmark::kMillisecond)->Repetitions(1)->UseRealTime();
        }

        benchmark::Initialize(&argc, argv);
        benchsupport::BestTimeReporter reporter(true);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const double check = reporter.ratio("program/check-10000", "bare/check-10000");
        const double list = reporter.ratio("program/list", "bare/list");
        std::printf("check of %d lines: window %.1f ms, bare join and update %.1f ms; window / bare = %.2f (goal within 2.00)\n",
                    statementLines, reporter.times["program/check-10000"], reporter.times["bare/check-10000"], check);
        std::printf("list (open, filter, count, order): window %.2f ms, bare %.2f ms; window / bare = %.2f (goal within 1.50)\n",
                    reporter.times["program/list"], reporter.times["bare/list"], list);
        dm.Disconnect();
    }

    // The plans: the member by his account, the lines by their buffer.
    benchsupport::localPlan(database, "the check's join", platform::SqlStatement::text(checkSelect));
    benchsupport::localPlan(database, "the unapproved lines of the basic buffer by amount",
                            platform::SqlStatement::text(listSelect + unapproved + u" order by WPL_BANK.KWOTA, WPL_BANK.ID"_s));
    benchsupport::localPlan(database, "the count",
                            platform::SqlStatement::text(u"select count(*) from WPL_BANK where "_s + unapproved));
    benchsupport::localPlan(database, "the member of a line",
                            platform::SqlStatement::text(u"SELECT * FROM WORKERS where konto_ok='1'"_s));
    return 0;
}
