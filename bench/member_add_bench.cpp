// Adding members to a 30,000-member register: the next running number, the next national account
// and the local duplicate search by surname prefix through the program's functions, and 1,000 whole
// new members (member row, four addresses, group) through the new-member insert; each against bare
// prepared queries on the same connection: the next number against the plain maximum over the
// numbers of the year, the others against the program's own statements. Prints the ratios and the
// plans.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "member/BankAccounts.h"
#include "member/MemberNumbers.h"
#include "member/NewMemberInsert.h"
#include "platform/Dataset.h"
#include "platform/DbSql.h"
#include "platform/ScriptedUiService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using platform::Dataset;
using namespace Qt::StringLiterals;

namespace {

constexpr int registerMembers = 30000;
constexpr int lookups = 200;
constexpr int inserts = 1000;

const QString duplicateSearchSql =
    u"select * from workers where (stan <5 or stan=9) and (PESEL STARTING WITH :pesel or (upper(nazwisko) STARTING WITH "
    ":nazwisko and upper(imiona) STARTING with :imiona and (pesel='' or pesel is null))) order by short_nr"_s;

const member::AccountSettings chamber{u"QEV"_s, u"102010260000420270"_s, QString(), 1, u"a"_s};

using Bare = benchsupport::BareQuery;

Bare prepare(data::TdmFib& dm, const QString& sql, const QString& transaction = u"ibTrans"_s)
{
    return benchsupport::prepareBare(dm.ibdGalmo.transaction(transaction), sql);
}

bool run(Bare& b, const platform::SqlParams& params)
{
    return benchsupport::runBare(b, params);
}

// The next running number as the plain query reads it: the highest four characters of the running
// number over every number of the year, ordinary members.
const QString plainNextNumberSql =
    u"select max(substr(nr_ident,8,11)) from workers where nr_ident like '%/10' and transgr=0 "_s;
// Named as the parsed statement names its placeholders (upper case), so that the bare side binds
// the same values as the dataset does, not nulls.
const platform::SqlParams searchParams{{u"PESEL"_s, u"99999999999"_s}, {u"NAZWISKO"_s, u"KOW"_s}, {u"IMIONA"_s, u"J"_s}};

// As the new-member dialog asks: through the lookup it keeps for as long as it is open.
void numberProgram(benchmark::State& state, data::TdmFib* dm)
{
    member::RunningNumberLookup numbers;
    for (auto _ : state)
        for (int i = 0; i < lookups; ++i)
            benchmark::DoNotOptimize(numbers.next(dm->ibTrans(), u"10"_s, false));
}

void numberBare(benchmark::State& state, data::TdmFib* dm)
{
    Bare b = prepare(*dm, plainNextNumberSql);
    for (auto _ : state)
        for (int i = 0; i < lookups; ++i)
            if (!run(b, {}))
                state.SkipWithError("next number");
}

// The lookups with each statement prepared anew, in a transaction of its own: what reading a fresh
// snapshot costs with this driver, as the program's one-off queries read.
void freshBare(benchmark::State& state, data::TdmFib* dm, const QString& sql, const platform::SqlParams& params)
{
    for (auto _ : state)
        for (int i = 0; i < lookups; ++i) {
            Bare b = prepare(*dm, sql);
            if (!run(b, params))
                state.SkipWithError("fresh");
        }
}

void numberFresh(benchmark::State& state, data::TdmFib* dm)
{
    freshBare(state, dm, plainNextNumberSql, {});
}

void searchFresh(benchmark::State& state, data::TdmFib* dm)
{
    freshBare(state, dm, duplicateSearchSql, searchParams);
}

void accountProgram(benchmark::State& state, data::TdmFib* dm)
{
    for (auto _ : state)
        for (int i = 0; i < lookups; ++i)
            benchmark::DoNotOptimize(member::GenerateNationalAccount(dm->ibTrans(), chamber, u"QEV/BD/0001/10"_s));
}

void accountBare(benchmark::State& state, data::TdmFib* dm)
{
    Bare highest = prepare(*dm, member::HighestNationalPartSql());
    Bare first = prepare(*dm, u"SELECT FIRST FROM KONTA_KR_ZAKRESY WHERE RELV_ID = :RELV_ID"_s);
    Bare last = prepare(*dm, u"SELECT LAST FROM KONTA_KR_ZAKRESY WHERE RELV_ID = :RELV_ID"_s);
    Bare bank = prepare(*dm, u"SELECT VAL FROM GLOBAL_PARAMS WHERE PARAM = :PARAM"_s);
    for (auto _ : state)
        for (int i = 0; i < lookups; ++i)
            if (!run(highest, {}) || !run(first, {{u"RELV_ID"_s, u"a"_s}}) || !run(last, {{u"RELV_ID"_s, u"a"_s}})
                || !run(bank, {{u"PARAM"_s, u"BANK_KR"_s}}))
                state.SkipWithError("account");
}

void searchProgram(benchmark::State& state, data::TdmFib* dm)
{
    Dataset& d = (*dm)[u"IBTPeselWrk"_s];
    for (auto _ : state)
        for (int i = 0; i < lookups; ++i) {
            for (const auto& [name, value] : searchParams)
                d.setParam(name, value);
            d.close();
            d.open();
            benchmark::DoNotOptimize(d.isEmpty());
        }
}

void searchBare(benchmark::State& state, data::TdmFib* dm)
{
    Bare b = prepare(*dm, duplicateSearchSql);
    for (auto _ : state)
        for (int i = 0; i < lookups; ++i)
            if (!run(b, searchParams))
                state.SkipWithError("search");
}

member::NewMemberRecord record(const QString& year, int i)
{
    // Above the generated register's running numbers, so that no round meets a number of another.
    const QString running = QString::number(6001 + i);
    member::NewMemberRecord r;
    const QDateTime noDate(QDate(2002, 12, 31), QTime(0, 0));
    r.workers = {{u"MODIFIED"_s, 2}, {u"NR_IDENT"_s, u"QEV/BO/"_s + running + u'/' + year},
                 {u"SHORT_NR"_s, year + running}, {u"IMIONA"_s, u"Jan"_s}, {u"NAZWISKO"_s, u"Łęcki"_s},
                 {u"PESEL"_s, QVariant()}, {u"TYTUL"_s, 2}, {u"OBYWATELSTWO"_s, u"Polskie"_s}, {u"STAN"_s, 9},
                 {u"OBWOD"_s, 0}, {u"DATAWAZNOSCI"_s, noDate}, {u"FUNKCJA"_s, QString(32, u'0')}, {u"TRANSGR"_s, 0},
                 {u"REJON"_s, 0}, {u"MIASTO"_s, u"Warszawa"_s}};
    auto address = [](bool named) {
        member::ColumnValues v{{u"KOD"_s, u"00-950"_s}, {u"MIEJSCOWOSC"_s, u"Warszawa"_s}, {u"POCZTA"_s, u"Warszawa"_s},
                               {u"ULICAPREFIX"_s, u"ul."_s}, {u"ULICA"_s, u"Żelazna 1"_s}, {u"PANSTWO"_s, 130}};
        if (named)
            v.push_back({u"NAZWA"_s, u"Biuro"_s});
        return v;
    };
    r.dadr = address(false);
    r.kadr = address(true);
    r.cadr = address(true);
    r.padr = address(true);
    r.grupa = u"G1"_s;
    return r;
}

// The rounds of each side, counted over all repetitions: every round adds members of running
// numbers no earlier round used, since the register keeps what each round added.
int programRounds = 0;
int bareRounds = 0;

void insertProgram(benchmark::State& state, data::TdmFib* dm)
{
    int& round = programRounds;
    for (auto _ : state) {
        const int base = inserts * round++;
        for (int i = 0; i < inserts; ++i)
            if (member::InsertNewMember(*dm, record(u"97"_s, base + i), {}).outcome != member::InsertResult::Outcome::Stored) {
                state.SkipWithError("insert");
                return;
            }
    }
}

void insertBare(benchmark::State& state, data::TdmFib* dm)
{
    platform::Transaction& tx = dm->ibTransInsert();
    auto columnsOf = [](const member::ColumnValues& v, bool withId) {
        QStringList names = withId ? QStringList{u"WRK_ID"_s} : QStringList();
        for (const auto& [column, value] : v)
            names << column;
        return names;
    };
    const member::NewMemberRecord sample = record(u"90"_s, 0);
    auto insertSql = [&](const QString& table, const member::ColumnValues& v, bool withId, const QString& returning) {
        const QStringList names = columnsOf(v, withId);
        return u"INSERT INTO "_s + table + u" ("_s + names.join(u", "_s) + u") VALUES (:"_s + names.join(u", :"_s) + u")"_s
            + returning;
    };
    const std::pair<QString, const member::ColumnValues*> tables[] = {
        {u"DADR"_s, &sample.dadr}, {u"KADR"_s, &sample.kadr}, {u"CADR"_s, &sample.cadr}, {u"PADR"_s, &sample.padr}};
    int& round = bareRounds;
    for (auto _ : state) {
        const int base = inserts * round++;
        for (int i = 0; i < inserts; ++i) {
            const member::NewMemberRecord r = record(u"96"_s, base + i);
            // Firebird's driver runs a statement in the transaction it was prepared in: each
            // member's transaction prepares its statements, as the program's datasets do.
            tx.start();
            Bare guard = prepare(*dm, u"SELECT FIRST 1 SWITCHER FROM USE_MODIFIED"_s, u"ibTransInsert"_s);
            Bare workers =
                prepare(*dm, insertSql(u"WORKERS"_s, sample.workers, false, u" RETURNING WRK_ID"_s), u"ibTransInsert"_s);
            std::vector<Bare> addresses;
            for (const auto& [table, values] : tables)
                addresses.push_back(prepare(*dm, insertSql(table, *values, true, QString()), u"ibTransInsert"_s));
            Bare group =
                prepare(*dm, u"UPDATE LOCALLIMITS SET GRUPA = :GRUPA WHERE WRK_ID = :WRK_ID"_s, u"ibTransInsert"_s);
            run(guard, {});
            platform::SqlParams values(r.workers.begin(), r.workers.end());
            for (int k = 0; k < workers.names.size(); ++k)
                workers.query->bindValue(k, platform::sqlParam(values, workers.names[k]));
            if (!workers.query->exec() || !workers.query->next()) {
                state.SkipWithError(qPrintable(workers.query->lastError().text()));
                tx.rollback();
                return;
            }
            const int wrkId = workers.query->value(0).toInt();
            workers.query->finish();
            const member::ColumnValues* rows[] = {&r.dadr, &r.kadr, &r.cadr, &r.padr};
            bool stored = true;
            for (size_t a = 0; a < addresses.size() && stored; ++a) {
                platform::SqlParams p(rows[a]->begin(), rows[a]->end());
                p.push_back({u"WRK_ID"_s, wrkId});
                stored = run(addresses[a], p);
            }
            if (!stored || !run(group, {{u"GRUPA"_s, r.grupa}, {u"WRK_ID"_s, wrkId}})) {
                state.SkipWithError("insert");
                tx.rollback();
                return;
            }
            tx.commit();
        }
    }
}

// The plans of the lookups, from isql before the program opens the file.
void printPlans(const QString& database)
{
    QString script = u"SET PLANONLY ON;\n"_s;
    for (QString sql : {member::NextRunningNumberSql(), plainNextNumberSql, member::HighestNationalPartSql(),
                        duplicateSearchSql}) {
        for (const char* name :
             {":OTHER_LOWEST", ":OTHER_HIGHEST", ":CROSS_BORDER", ":LOWEST", ":HIGHEST", ":pesel", ":nazwisko", ":imiona"})
            sql.replace(QString::fromLatin1(name), u"?"_s);
        script += sql + u";\n"_s;
    }
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(u"isql-fb"_s, {u"-q"_s, u"-user"_s, u"SYSDBA"_s, database});
    isql.write(script.toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    std::printf("Plans (next running number, its plain query, highest national account, duplicate search):\n%s\n",
                isql.readAll().trimmed().constData());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::ScriptedUiService quiet;
    platform::ScopedUiService uiGuard(quiet);
    std::printf("Preparing the %d-member register (made once, kept in the build folder)...\n", registerMembers);
    QTemporaryDir dir;
    const QString database = dir.filePath(u"member_add.fdb"_s);
    QFile::copy(benchsupport::cachedRegisterDatabase(registerMembers), database);
    QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    printPlans(database);

    data::TdmFib dm;
    dm.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s});
    dm[u"IBTWorkers"_s].open();

    const std::pair<const char*, void (*)(benchmark::State&, data::TdmFib*)> runs[] = {
        {"program/next-number", numberProgram}, {"bare/next-number", numberBare}, {"fresh/next-number", numberFresh},
        {"program/national-account", accountProgram}, {"bare/national-account", accountBare},
        {"program/duplicate-search", searchProgram}, {"bare/duplicate-search", searchBare},
        {"fresh/duplicate-search", searchFresh},
        {"program/1000-inserts", insertProgram}, {"bare/1000-inserts", insertBare},
    };
    for (const auto& [name, function] : runs)
        benchmark::RegisterBenchmark(name, function, &dm)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchsupport::BestTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::pair<const char*, const char*> goals[] = {
        {"next-number", "1.50"}, {"national-account", "1.50"}, {"duplicate-search", "1.50"}, {"1000-inserts", "2.00"}};
    for (const auto& [what, goal] : goals) {
        const double ours = reporter.times[std::string("program/") + what];
        const double bare = reporter.times[std::string("bare/") + what];
        if (bare > 0)
            std::printf("%-18s program %.3f ms, bare %.3f ms; program / bare = %.2f (best of 3; goal within %s)\n", what,
                        ours, bare, ours / bare, goal);
        if (const double fresh = reporter.times[std::string("fresh/") + what]; fresh > 0)
            std::printf("%-18s bare prepared anew for each run %.3f ms; program / that = %.2f\n", what, fresh, ours / fresh);
    }
    dm.Disconnect();
    return 0;
}
