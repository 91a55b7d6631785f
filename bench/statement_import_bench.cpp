// Importing bank statements of 10,000 lines: a QEV form B statement paying members of the 30,000-member
// register into the local database, and a national statement into the central server, each through the
// program's import (parse, record keys, inserts, one commit) and as bare prepared inserts of the same
// rows in one transaction on the same connection (and, for comparison, the same with each row's record key
// inserted beside it). Also the parsing alone, in lines a second, and the
// process's peak memory before and after the imports.
#include "bench/support/BenchSupport.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "finance/StatementImport.h"
#include "finance/StatementLayouts.h"
#include "platform/DbConnection.h"
#include "platform/ScriptedUiService.h"
#include "platform/TextCodec.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int registerMembers = 30000;
constexpr int statementLines = 10000;
// Used alike by the import settings, the QEV layout and the bare national rows, so all of them
// agree on the account.
const QString bankPrefix = u"102010260000420270"_s;

// Holds the generated statement in two forms: the files on disk for the program's import, and the
// QEV lines in memory for the parsing benchmark and the bare inserts.
struct Setup {
    data::TdmFib* local = nullptr;
    data::Tdb* central = nullptr;
    QString qevPath;
    QString nationalPath;
    finance::StatementFile qev;
};

// Linux reports ru_maxrss in kilobytes. It is a high-water mark that does not fall when memory is
// freed, so two readings show by how much the peak grew.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the lines as the bytes they are, already in Windows-1250, each ended by CR LF. The file
// is closed on return, so its content is complete before an import opens it.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QList<QByteArray>& lines)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (const QByteArray& line : lines)
        f.write(line + "\r\n");
    return path;
}

// A credit or a cash payment per line, titled with a member's number.
QList<QByteArray> qevStatement(const QStringList& numbers)
{
    // The heading is given directly as bytes, with \xb3 for the Polish ł in Windows-1250. It comes
    // on top of the 10,000 payment lines.
    QList<QByteArray> lines{"\"Data operacji\",\"Data waluty\",\"Typ transakcji\",\"Kwota\",\"Waluta\",\"Tytu\xb3\""};
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < statementLines; ++i) {
        const QString number = numbers[random->bounded(int(numbers.size()))];
        const int cents = 1000 + random->bounded(60000);
        // The remainder is padded to two digits: 12305 cents become +123.05, not +123.5.
        const QString amount = u"+%1.%2"_s.arg(cents / 100).arg(cents % 100, 2, 10, QChar(u'0'));
        const QString line = i % 3 == 0
            ? u"\"2024-03-%1\",\"2024-03-%1\",\"Wpłata gotówkowa w kasie\",\"Członek %2\",\"Składka: ID=%2\",\"%3\",\"PLN\""_s
                  .arg(1 + i % 28, 2, 10, QChar(u'0')).arg(number, amount)
            : u"\"2024-03-%1\",\"2024-03-%1\",\"Wpływ na rachunek\",\"11222233334444555566667777\",\"Członek %2, Kraków\","
              "\"Składka za rok: ID=%2\",\"%3\",\"PLN\""_s.arg(1 + i % 28, 2, 10, QChar(u'0')).arg(number, amount);
        lines << platform::textcodec::toWindows1250(line);
    }
    return lines;
}

QList<QByteArray> nationalStatement(const QStringList& numbers)
{
    QList<QByteArray> lines;
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < statementLines; ++i) {
        const QString number = numbers[random->bounded(int(numbers.size()))];
        // The running number in the first field makes each line different, even where the random
        // values repeat. The third value is padded to two digits, so 7 is written as 07.
        const QString line = u"\"%1\",\"C\",\"2024-03-02\",\"PLN\",\"2024-03-01\",\"%2\",\"%3\",\"00%4\",\"Członek Łódź\""_s
                                 .arg(i).arg(50 + random->bounded(500)).arg(random->bounded(100), 2, 10, QChar(u'0')).arg(number);
        lines << platform::textcodec::toWindows1250(line);
    }
    return lines;
}

// The same settings for both offices but for the code, which is QEV for the local import and empty
// for the national one.
finance::ImportSettings settings(const QString& code)
{
    finance::ImportSettings s;
    s.chamberCode = code;
    s.bankAccountPrefix = bankPrefix;
    s.fees = {400, 120, 300, 70};
    return s;
}

// Empties the lines, their record keys and the statements together, so that each pass can store
// the same file in full again.
void clearLines(platform::Transaction& tx)
{
    tx.start();
    for (const char* sql : {"DELETE FROM WPL_BANK", "DELETE FROM WPL_BANK_KLUCZE", "DELETE FROM WPL_WYCIAGI"})
        tx.exec(QString::fromLatin1(sql));
    tx.commit();
}

void runImport(benchmark::State& state, platform::Transaction& tx, finance::Office office, const QString& path,
               const QString& code)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearLines(tx);
        state.ResumeTiming();
        finance::ImportResult result;
        // The import is built inside the timed part and gets a path, so reading and parsing the
        // file count towards its time.
        finance::StatementImport import(tx, office, settings(code));
        const auto outcome = office == finance::Office::Regional ? import.RunRegional(path, result)
                                                                  : import.RunNational(path, result);
        // The outcome alone is not enough: an import that finished but stored fewer than 10,000
        // lines would give a misleading time.
        if (outcome != finance::ImportOutcome::Done || result.stored != statementLines)
            state.SkipWithError("the import did not store every line");
    }
}

// The record keys of the rows, one per row, made before the timing.
QStringList recordKeys(int count)
{
    QStringList keys;
    // Just the row number differs between the keys, which is enough to give every row its own
    // input.
    for (int i = 0; i < count; ++i)
        keys << finance::StatementImport::RecordKey(u"BENCH"_s, QDate(2024, 3, 1), QByteArray::number(i), 1);
    return keys;
}

// The rows the import stores, inserted by one prepared statement in one transaction; with `keyed`
// each row's record key as well, by a second prepared statement (what the import writes beside the
// rows, which the goal's bare side leaves out).
void runBare(benchmark::State& state, platform::Transaction& tx, bool central, const finance::StatementFile& file,
             const QString& code, bool keyed = false)
{
    // The local rows come from parsing the statement here, before the clock runs. For the central
    // server the events stay empty, so the loop over them does nothing and the raw lines are used
    // instead.
    const finance::StatementEvents events = central ? finance::StatementEvents{}
                                                    : finance::LayoutForChamber(code)(file, {bankPrefix, QDate::currentDate()});
    const QStringList keys = keyed ? recordKeys(statementLines) : QStringList();
    for (auto _ : state) {
        state.PauseTiming();
        clearLines(tx);
        state.ResumeTiming();
        tx.start();
        QSqlQuery q(tx.database());
        // The central statement takes five values, with the date bound twice, and the local one
        // four. The binding code below follows these two orders.
        q.prepare(central ? u"INSERT INTO WPL_BANK (ID, DATA, DATA_STEMPEL, OPIS, KONTO, KWOTA, RODZAJ, UBEZP, ZATW) "
                            "VALUES (nextval('wpl_bank_id_seq'), ?, ?, ?, ?, ?, 0, 0, 0)"_s
                          : u"INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, NR_IDENT, RODZAJ, UBEZP, ZATW, PRZYDZ, "
                            "ID_BUFOR) VALUES (GEN_ID(ID_WPL_BANK, 1), ?, ?, ?, ?, NULL, 0, 0, 0, 0, 0)"_s);
        QSqlQuery key(tx.database());
        // Both forms read the number last drawn without drawing another: currval on the central
        // server, GEN_ID with step 0 in Firebird. The key must therefore follow its row's insert
        // at once, before the next row moves the sequence on.
        if (keyed)
            key.prepare(central ? u"INSERT INTO WPL_BANK_KLUCZE (KLUCZ, ID_WPL_BANK) VALUES (?, currval('wpl_bank_id_seq'))"_s
                                : u"INSERT INTO WPL_BANK_KLUCZE (KLUCZ, ID_WPL_BANK) VALUES (?, GEN_ID(ID_WPL_BANK, 0))"_s);
        // Without keys it answers true, so the count of stored rows works the same in both
        // variants.
        const auto addKey = [&](int row) {
            if (!keyed)
                return true;
            key.bindValue(0, keys[row]);
            return key.exec();
        };
        int n = 0;
        for (const auto& e : events) {
            // The layout may yield events of other kinds, which put no row into the table.
            if (e.kind != finance::StatementEvent::Kind::Store)
                continue;
            q.bindValue(0, QDateTime(e.date, QTime(0, 0)));
            q.bindValue(1, e.description);
            q.bindValue(2, e.account);
            q.bindValue(3, e.amount.toDouble());
            // n is both the number of rows stored so far and the index of the next key. A failed
            // insert writes no key and leaves n as it was.
            n += q.exec() && addKey(n);
        }
        if (central) {
            for (const QByteArray& line : file.lines) {
                const QDateTime date(QDate(2024, 3, 1), QTime(0, 0));
                q.bindValue(0, date);
                q.bindValue(1, date);
                // The whole line goes into OPIS undivided, and date, account and amount are
                // constants, so the national bare side does no parsing.
                q.bindValue(2, platform::textcodec::fromWindows1250(line));
                q.bindValue(3, bankPrefix);
                q.bindValue(4, 150.0);
                n += q.exec() && addKey(n);
            }
        }
        tx.commit();
        if (n != statementLines)
            state.SkipWithError(qPrintable(q.lastError().text() + key.lastError().text()));
    }
}

void parseQev(benchmark::State& state, Setup* s)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(finance::ReadQev(s->qev, {bankPrefix, QDate::currentDate()}));
    // The counter is multiplied by the iterations and divided by the time: 10,000 lines in a pass
    // of 50 ms show as 200,000 lines/s.
    state.counters["lines/s"] = benchmark::Counter(double(statementLines), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::ScriptedUiService quiet;
    platform::ScopedUiService uiGuard(quiet);
    std::printf("Preparing the %d-member register (made once, kept in the build folder)...\n", registerMembers);
    QTemporaryDir dir;
    const QString database = benchsupport::registerCopy(registerMembers);

    data::TdmFib dm;
    dm.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s});
    QStringList numbers;
    // The last six characters of an account serve as the member's number in the payment titles.
    for (platform::Query rows(dm.ibTrans(), platform::SqlStatement::text(u"SELECT KONTO_OK FROM WORKERS WHERE KONTO_OK IS NOT NULL"_s));
         rows.next();)
        numbers << rows.value(0).toString().right(6);
    // Keeps the list from being empty, since the generators draw an index from it for each line.
    if (numbers.isEmpty())
        numbers << u"000124"_s;

    Setup s;
    s.local = &dm;
    const QList<QByteArray> qev = qevStatement(numbers);
    // File and memory get the same lines, so the program and the bare inserts work on equal data.
    s.qevPath = writeFile(dir, u"qev.csv"_s, qev);
    s.qev.lines = qev;
    const QList<QByteArray> national = nationalStatement(numbers);
    s.nationalPath = writeFile(dir, u"krajowy.csv"_s, national);
    finance::StatementFile nationalFile;
    nationalFile.lines = national;

    // A failed connection leaves this pointer empty. The three central benchmarks are then not
    // registered, and the local ones run as usual.
    std::unique_ptr<data::Tdb> central;
    try {
        const QString centralDb = benchsupport::freshCentralDatabase();
        central = std::make_unique<data::Tdb>();
        central->SetLogin(benchsupport::centralUser(), benchsupport::centralPassword(), centralDb);
        central->Connect();
    } catch (const std::exception& e) {
        std::printf("The central server is not available (%s): the national import is not measured.\n", e.what());
        central.reset();
    }
    // Taken after the test data is built and the databases are connected, so that growth from here
    // on belongs to the runs.
    const long memoryBefore = peakKilobytes();

    platform::Transaction& localTx = dm.ibTransInsert();
    // Has no fixed iteration count, unlike the imports, so the library repeats the parsing until
    // the time is long enough to measure.
    benchmark::RegisterBenchmark("parse/qev-10000", parseQev, &s)->Unit(benchmark::kMillisecond)->Repetitions(3);
    benchmark::RegisterBenchmark("program/local-10000", [&](benchmark::State& st) {
        runImport(st, localTx, finance::Office::Regional, s.qevPath, u"QEV"_s);
    })->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    benchmark::RegisterBenchmark("bare/local-10000", [&](benchmark::State& st) {
        runBare(st, localTx, false, s.qev, u"QEV"_s);
    })->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    benchmark::RegisterBenchmark("keyed/local-10000", [&](benchmark::State& st) {
        runBare(st, localTx, false, s.qev, u"QEV"_s, true);
    })->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    if (central) {
        platform::Transaction& centralTx = central->dbBud().transaction(data::Tdb::SessionName());
        benchmark::RegisterBenchmark("program/central-10000", [&](benchmark::State& st) {
            runImport(st, centralTx, finance::Office::National, s.nationalPath, QString());
        })->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
        benchmark::RegisterBenchmark("bare/central-10000", [&](benchmark::State& st) {
            runBare(st, centralTx, true, nationalFile, QString());
        })->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
        benchmark::RegisterBenchmark("keyed/central-10000", [&](benchmark::State& st) {
            runBare(st, centralTx, true, nationalFile, QString(), true);
        })->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The time is in milliseconds, hence the division by 1,000: 50 ms for 10,000 lines gives
    // 200,000 lines a second.
    const double parse = reporter.times["parse/qev-10000"];
    if (parse > 0)
        std::printf("parsing: %.0f lines a second (best of 3; goal above 100000)\n", statementLines / (parse / 1000.0));
    for (const char* what : {"local-10000", "central-10000"}) {
        const double ours = reporter.times[std::string("program/") + what];
        const double bare = reporter.times[std::string("bare/") + what];
        const double keyed = reporter.times[std::string("keyed/") + what];
        // Without a central server its times are missing, and the check leaves out the line and
        // the division.
        if (bare > 0)
            std::printf("%-14s import %.1f ms, bare inserts %.1f ms; import / bare = %.2f (best of 3; goal within 2.00)\n",
                        what, ours, bare, ours / bare);
        // Sets the import against the inserts with their keys, which shows how much of the first
        // ratio comes from writing the keys.
        if (keyed > 0)
            std::printf("%-14s bare inserts of the lines and their record keys %.1f ms; import / that = %.2f\n", what, keyed,
                        ours / keyed);
    }
    std::printf("peak memory: %ld kB before the runs, %ld kB after them\n", memoryBefore, peakKilobytes());
    dm.Disconnect();
    if (central)
        central->Disconnect();
    return 0;
}
