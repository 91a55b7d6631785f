// The building-qualifications register's CSV imports: persons (Windows-1250, generated), then their
// registered addresses and one qualification decision each, through the import on a fresh
// database, against bare prepared inserts of the same rows in one transaction on another fresh
// database. 10,000 and 100,000 lines; the peak memory of the import process after each size shows
// whether it grows with the file.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "platform/DbConnection.h"
#include "platform/ScriptedUiService.h"
#include "platform/TextCodec.h"
#include "rub/CsvImport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// personLine picks from this array and from Names with i % 6, so both must keep six entries or
// that divisor must change with them. The same index serves both, so a surname comes with one
// fixed first name. The literals are UTF-8 and go through fromUtf8 before they are encoded as
// Windows-1250.
const char* const Surnames[] = {"Wiśniewski", "Żółkiewski", "Łukasiewicz", "Kowalczyk", "Nowak", "Ćwikliński"};
const char* const Names[] = {"Jan", "Łucja", "Żaneta", "Przemysław", "Anna", "Grzegorz"};

struct Files {
    QString persons, addresses, decisions;
};

// For i = 7 the index 7 % 6 is 1, which gives "S7;00000000007;Żółkiewski 7;Łucja". The number pads
// to eleven digits, so no two persons share a PESEL value.
QString personLine(int i)
{
    // The first arg fills both places marked %1; the last arg takes two strings at once and fills
    // %3 and %4.
    return QStringLiteral("S%1;%2;%3 %1;%4").arg(i).arg(i, 11, 10, QLatin1Char('0')).arg(QString::fromUtf8(Surnames[i % 6]),
                                                                                         QString::fromUtf8(Names[i % 6]));
}
// The postal code takes the last three digits of i: 1234 gives "S1234;Łódź;90-234;Żeromskiego
// 1234", and 5 gives 90-005.
QString addressLine(int i)
{
    return QStringLiteral("S%1;Łódź;90-%2;Żeromskiego %1").arg(i).arg(i % 1000, 3, 10, QLatin1Char('0'));
}
// The date is the same on each line and has the month first: 3/7/1962 is the day that bare()
// inserts as 1962-03-07.
QString decisionLine(int i)
{
    return QStringLiteral("S%1;GP-%1/1990;3/7/1962;uwaga %1").arg(i);
}

// Streams the lines to the file, Windows-1250 with CR LF.
void writeFile(const QString& path, const QString& header, int count, QString (*line)(int))
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(platform::textcodec::toWindows1250(header + QStringLiteral("\r\n")));
    for (int i = 1; i <= count; ++i)
        f.write(platform::textcodec::toWindows1250(line(i) + QStringLiteral("\r\n")));
}

// The count is part of each file name, so the files of both sizes can lie in one folder without
// overwriting each other.
Files makeFiles(const QString& folder, int count)
{
    Files f{folder + QStringLiteral("/osoby_%1.csv").arg(count), folder + QStringLiteral("/adresy_%1.csv").arg(count),
            folder + QStringLiteral("/uprawnienia_%1.csv").arg(count)};
    writeFile(f.persons, QStringLiteral("RW_ID;PESEL;NAZWISKO;IMIONA"), count, personLine);
    writeFile(f.addresses, QStringLiteral("RW_ID;DMIASTO;DKOD;DULICA"), count, addressLine);
    writeFile(f.decisions, QStringLiteral("RW_ID;NRDEC;DATAWYD;UWAGI"), count, decisionLine);
    return f;
}

// VmHWM is the kernel's high-water mark of the process's resident memory. It covers everything the
// process has done so far, not just the last step. The result is 0 when the file or the line
// cannot be read.
long peakKilobytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:   51200 kB" loses its six-character label, is trimmed to "51200 kB"
    // and yields 51200.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Wall times in milliseconds, one for each of the three files.
struct Times {
    double persons = 0, addresses = 0, decisions = 0;
};

// Connecting and preparing the database happen before the clock starts, so the three times hold
// the import calls alone.
Times throughImport(const Files& files, int count)
{
    data::TdmFib fib;
    fib.Connect(benchsupport::freshLocalDatabase(),
                {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey")});
    fib.ibdGalmo.exec(QStringLiteral("update use_modified set switcher = 1"));
    rub::CsvImport import(fib.ibdGalmo);
    // One mapping goes through all three calls, persons first, because address and decision lines
    // name their person only by the file's own id, such as S7.
    rub::IdMapping mapping;
    Times t;
    QElapsedTimer clock;
    clock.start();
    const rub::ImportCounts persons = import.importPersons(files.persons, QDate(2026, 12, 12), mapping);
    // Nanoseconds become milliseconds: 2,500,000 / 1e6 is 2.5.
    t.persons = clock.nsecsElapsed() / 1e6;
    clock.restart();
    const rub::ImportCounts addresses = import.importAddresses(files.addresses, mapping);
    t.addresses = clock.nsecsElapsed() / 1e6;
    clock.restart();
    const rub::ImportCounts decisions = import.importQualifications(files.decisions, mapping);
    t.decisions = clock.nsecsElapsed() / 1e6;
    // A rejected or skipped line would make the import look faster than the bare inserts, so any
    // count other than the full one ends the benchmark.
    if (persons.added != count || addresses.added != count || decisions.added != count)
        throw std::runtime_error("the import did not add every line");
    return t;
}

// The same rows, already split, by one prepared insert per table in one transaction.
Times bare(int count)
{
    // Qt keeps connections under a name; the count in it keeps the two sizes apart.
    const QString name = QStringLiteral("bare_%1").arg(count);
    Times t;
    {
        // The handle lives in its own block because removeDatabase below needs every QSqlDatabase
        // and QSqlQuery of the connection to be gone first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setDatabaseName(benchsupport::freshLocalDatabase());
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=WIN1250"));
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        // Times one table from the start of the transaction to the end of the commit. The
        // statement is prepared once and bindRow supplies the values of row i, so building and
        // splitting the text line is inside the measured time too.
        auto run = [&](const QString& sql, auto bindRow) {
            QElapsedTimer clock;
            clock.start();
            if (!db.transaction())
                throw std::runtime_error("no transaction");
            QSqlQuery q(db);
            if (!q.prepare(sql))
                throw std::runtime_error(q.lastError().text().toStdString());
            for (int i = 1; i <= count; ++i) {
                // Values are bound by position, so bindRow must add them in the order of the
                // question marks.
                bindRow(q, i);
                if (!q.exec())
                    throw std::runtime_error(q.lastError().text().toStdString());
            }
            if (!db.commit())
                throw std::runtime_error("commit failed");
            return clock.nsecsElapsed() / 1e6;
        };
        t.persons = run(QStringLiteral("insert into rub_rubers (rw_id, ro_id, pesel, nazwisko, imiona, obywatelstwo, "
                                       "datadodania, valid) values (?, 'o', ?, ?, ?, 'polskie', '2026-12-12', '1')"),
                        [](QSqlQuery& q, int i) {
                            const QStringList v = personLine(i).split(u';');
                            // v[0] holds the file's id, such as S7; the plain number i goes in as
                            // rw_id instead.
                            q.addBindValue(i);
                            q.addBindValue(v[1]);
                            q.addBindValue(v[2]);
                            q.addBindValue(v[3]);
                        });
        t.addresses = run(QStringLiteral("insert into rub_dadr (rw_id, ro_id, dmiasto, dkod, dulica) values (?, 'o', ?, ?, ?)"),
                          [](QSqlQuery& q, int i) {
                              const QStringList v = addressLine(i).split(u';');
                              q.addBindValue(i);
                              q.addBindValue(v[1]);
                              q.addBindValue(v[2]);
                              q.addBindValue(v[3]);
                          });
        t.decisions = run(QStringLiteral("insert into rub_upraw (rw_id, ro_id, nrdec, datawyd, uwagi, dziedz_id, valid, pozrej, "
                                         "datawpis) values (?, 'o', ?, '1962-03-07', ?, 0, '1', 0, '2026-12-12')"),
                          [](QSqlQuery& q, int i) {
                              const QStringList v = decisionLine(i).split(u';');
                              q.addBindValue(i);
                              // v[2], the date, is skipped because the statement holds it as a
                              // constant.
                              q.addBindValue(v[1]);
                              q.addBindValue(v[3]);
                          });
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin when it is constructed, so the variable must be set
    // before that. A value from the caller's environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ScriptedUiService ui;
    platform::ScopedUiService uiScope(ui);
    QTemporaryDir folder;
    // Relative paths now lead into the temporary folder, which QTemporaryDir removes at the end.
    QDir::setCurrent(folder.path());
    try {
        std::printf("%-10s %-12s %12s %12s %8s %14s\n", "lines", "file", "import ms", "bare ms", "ratio", "peak after KB");
        // The smaller size must come first: the peak never falls, so after 100,000 lines the
        // figure for 10,000 would mean nothing.
        for (int count : {10000, 100000}) {
            const Files files = makeFiles(folder.path(), count);
            const Times ours = throughImport(files, count);
            // Read before bare() runs, so that the inserts of this size do not count towards the
            // import's peak.
            const long peak = peakKilobytes();
            const Times plain = bare(count);
            const std::pair<const char*, std::pair<double, double>> rows[] = {
                {"persons", {ours.persons, plain.persons}},
                {"addresses", {ours.addresses, plain.addresses}},
                {"decisions", {ours.decisions, plain.decisions}}};
            // The ratio is import time over bare time, so 300 ms against 200 ms prints 1.50. A
            // bare time of zero prints 0.00 instead of dividing. The peak belongs to the whole
            // size and repeats on its three rows.
            for (const auto& [file, t] : rows)
                std::printf("%-10d %-12s %12.0f %12.0f %8.2f %14ld\n", count, file, t.first, t.second,
                            t.second > 0 ? t.first / t.second : 0.0, peak);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("\nimport = the register's CSV import (reads, checks and stages the whole file, then applies it in one "
                "transaction); bare = one prepared insert per row of the same values in one transaction. Goal: within "
                "2x; the peak after 100,000 lines close to that after 10,000.\n");
    return 0;
}
