/*
 * Prepares databases for the benchmarks, runs bare queries for comparison and keeps the best
 * times. Local databases are files: a template is copied, or a register is generated once into a
 * cache directory and copied from there, so a benchmark writes to its own copy. Central databases
 * are created on a PostgreSQL server reached through environment variables, then optionally filled
 * by a script. Failures while preparing a database throw std::runtime_error, while a bare query
 * that fails prints its error to stderr. The reporter gathers times during the run, so ratios are
 * asked for after the benchmarks have finished.
 */
#include "bench/support/BenchSupport.h"

#include "platform/DbConnection.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <string>
#include <stdexcept>

namespace benchsupport {

namespace {

QString env(const char* name)
{
    const char* v = std::getenv(name);
    // A variable set to the empty string counts as missing, just like one that is not set.
    if (!v || !*v)
        throw std::runtime_error(std::string(name) + " is not set: start the servers first, as scripts/test does "
                                 "(. scripts/servers.sh; start_postgres DIR; load_central_template .)");
    return QString::fromLocal8Bit(v);
}

// A copy of the database file in the program's temporary folder.
QString temporaryCopy(const QString& source, const char* what)
{
    // The directory lives until the program exits and is then deleted with the copies in it. The
    // counter gives each call its own file: bench_1.fdb, bench_2.fdb and so on.
    static QTemporaryDir dir;
    static int n = 0;
    const QString path = dir.path() + QStringLiteral("/bench_%1.fdb").arg(++n);
    QFile::remove(path);
    if (!QFile::copy(source, path))
        throw std::runtime_error(std::string("cannot copy ") + what);
    // QFile::copy carries over the source's permissions, so a copy of a read-only file could not
    // be opened for writing without this.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// Every benchmark runs where the tests run, without a display: windows and widgets go to Qt's
// offscreen platform unless the caller chose another one. Set before main(), so before any
// application object is made.
[[maybe_unused]] const bool offscreenByDefault = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The value itself means nothing; initialising the constant is what makes the lambda run.
    return true;
}();

} // namespace

QString freshLocalDatabase()
{
    return temporaryCopy(QStringLiteral(VOSTRIN_BENCH_TEMPLATE_FDB), "the template database (build it first)");
}

QString registerCopy(int members)
{
    // The cached register stays as generated, because callers get the path of a copy and never
    // that of the cached file.
    return temporaryCopy(cachedRegisterDatabase(members), "the generated register");
}

// Feeds the block to isql on its standard input. The terminator becomes ^ meanwhile, so semicolons
// inside the block do not end it; the block itself must not use ^ .
void runIsqlBlock(const QString& fdb, const QByteArray& block)
{
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-charset"),
                                           QStringLiteral("UTF8"), fdb});
    isql.write(QByteArray("set term ^;\n") + block + "^\nset term ;^\ncommit;\n");
    // End of input is what makes isql finish; with the channel open it would wait for more until
    // the 15 minutes ran out.
    isql.closeWriteChannel();
    if (!isql.waitForFinished(15 * 60 * 1000) || isql.exitCode() != 0)
        throw std::runtime_error("filling the database failed: " + isql.readAll().toStdString());
    // The exit code alone does not decide: the merged output is searched too, and either text
    // found anywhere in it makes the call fail.
    const QByteArray out = isql.readAll();
    if (out.contains("Statement failed") || out.contains("error"))
        throw std::runtime_error("filling the database failed: " + out.toStdString());
}

// Gives the path of a database kept between runs, calling fill only when there is none or it is
// older than the template. Equal times count as current.
QString cachedDatabase(const QString& name, const std::function<void(const QString& path)>& fill)
{
    const QString path = QStringLiteral(VOSTRIN_BENCH_CACHE_DIR "/") + name;
    // Made again when the template database has changed since (new tables or procedures).
    if (QFile::exists(path)
        && QFileInfo(path).lastModified() >= QFileInfo(QStringLiteral(VOSTRIN_BENCH_TEMPLATE_FDB)).lastModified())
        return path;
    QFile::remove(path);
    // The filling happens under another name and the rename comes last, so a run broken off midway
    // leaves a .part file and not a half-filled database that the next run would take for
    // complete.
    const QString work = path + QStringLiteral(".part");
    QFile::remove(work);
    if (!QFile::copy(QStringLiteral(VOSTRIN_BENCH_TEMPLATE_FDB), work))
        throw std::runtime_error("cannot copy the template database (build it first)");
    QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    try {
        fill(work);
    } catch (...) {
        QFile::remove(work);
        throw;
    }
    if (!QFile::rename(work, path))
        throw std::runtime_error("cannot keep the filled database in the build folder");
    return path;
}

QString cachedRegisterDatabase(int members)
{
    return cachedDatabase(QStringLiteral("register_%1.fdb").arg(members), [members](const QString& work) {
        QProcess fill;
        fill.setProcessChannelMode(QProcess::ForwardedChannels);
        fill.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(VOSTRIN_BENCH_SOURCE_DIR "/db/local/demo/fill"), work, QStringLiteral("--members"),
                    QString::number(members)});
        // The exit code is only meaningful after a normal exit, so a crash is checked for
        // separately.
        if (!fill.waitForFinished(15 * 60 * 1000) || fill.exitStatus() != QProcess::NormalExit || fill.exitCode() != 0)
            throw std::runtime_error("db/local/demo/fill failed");
    });
}

// Puts the bound values into the text, since isql gets plain statements without parameters.
// Question marks inside quotes are left alone: "a = '?' and b = ?" with one bind 5 changes only
// the second. A doubled quote closes and reopens the quoted part, which leaves the state right.
QString withLiterals(const reg::SqlStatement& s)
{
    QString out;
    int n = 0;
    QChar quote;
    for (const QChar c : s.sql) {
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        if (c == u'?' && n < s.binds.size())
            out += reg::literalForLog(s.binds.at(n++));
        else
            out += c;
    }
    return out;
}

// With planonly on, isql shows the plan without running the statement. The channels are merged, so
// an error from isql is printed where the plan would be.
void localPlan(const QString& fdb, const char* label, const reg::SqlStatement& s)
{
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-charset"),
                                           QStringLiteral("UTF8"), fdb});
    isql.write(("set planonly on;\n" + withLiterals(s) + ";\n").toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    std::printf("\nlocal, %s:\n%s\n", label, isql.readAll().trimmed().constData());
}

QString centralUser()
{
    return env("VOSTRIN_TEST_PG_USER");
}

QString centralPassword()
{
    return env("VOSTRIN_TEST_PG_PASSWORD");
}

QString freshCentralDatabase()
{
    const QString host = env("VOSTRIN_TEST_PG_HOST");
    const int port = env("VOSTRIN_TEST_PG_PORT").toInt();
    // The time in milliseconds keeps the names of successive runs apart.
    const QString name = QStringLiteral("bench_%1").arg(QDateTime::currentMSecsSinceEpoch());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
        db.setHostName(host);
        db.setPort(port);
        db.setUserName(centralUser());
        db.setPassword(centralPassword());
        // The session is on the postgres database because PostgreSQL refuses to copy a template
        // that other sessions are connected to.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            throw std::runtime_error("cannot reach the PostgreSQL server: " + db.lastError().text().toStdString());
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, env("VOSTRIN_TEST_PG_TEMPLATE"))))
            throw std::runtime_error("cannot create the benchmark's database: " + q.lastError().text().toStdString());
        db.close();
    }
    // The connection may be removed only once no QSqlDatabase or QSqlQuery uses it, hence the
    // block above that ends their lives first.
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(name);
}

QString filledCentralDatabase(int members)
{
    const QString database = freshCentralDatabase();
    // Takes apart the host:port/name form: "localhost:5432/bench_7" gives "localhost", "5432" and
    // "bench_7".
    const QString host = database.section(u':', 0, 0);
    const QString port = database.section(u':', 1).section(u'/', 0, 0);
    const QString name = database.section(u'/', 1);
    std::printf("Generating a central register of %d members...\n", members);
    // Our line must leave the buffer before the script writes to the same output, or it could
    // appear after the script's.
    std::fflush(stdout);
    QProcess fill;
    fill.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Passed through the environment, the password stays out of the command line, which process
    // listings show.
    environment.insert(QStringLiteral("PGPASSWORD"), centralPassword());
    fill.setProcessEnvironment(environment);
    fill.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(VOSTRIN_BENCH_SOURCE_DIR "/db/central/demo/fill"),
                QStringLiteral("host=%1 port=%2 user=%3 dbname=%4").arg(host, port, centralUser(), name),
                QStringLiteral("--members"), QString::number(members)});
    if (!fill.waitForFinished(60 * 60 * 1000) || fill.exitStatus() != QProcess::NormalExit || fill.exitCode() != 0)
        throw std::runtime_error("db/central/demo/fill failed");
    return database;
}

// Expects a query already executed, and reads every column so that the cost of fetching the values
// is measured too. Returns the number of rows read.
int readAllValues(QSqlQuery& query)
{
    const int columns = query.record().count();
    int rows = 0;
    while (query.next()) {
        for (int i = 0; i < columns; ++i)
            benchmark::DoNotOptimize(query.value(i));
        ++rows;
    }
    return rows;
}

void BestTimeReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
        // Skips runs without iterations and the aggregate rows (mean, median), which are not
        // measurements of their own.
        if (r.iterations <= 0 || r.run_type != Run::RT_Iteration)
            continue;
        // The bare function name, without suffixes such as the repetitions, so repeated and
        // re-registered runs share one entry. Times of 12, 10 and 11 leave 10.
        const std::string name = r.run_name.function_name;
        const double t = m_realTime ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
        if (!times.count(name) || t < times[name])
            times[name] = t;
    }
}

// Both times are in the unit their benchmark was registered with, so the two must use the same
// one. Gives 0 when either is missing or the bare time is not positive; 10 against 5 gives 2.
double BestTimeReporter::ratio(const std::string& ours, const std::string& bare) const
{
    const auto b = times.find(bare);
    const auto o = times.find(ours);
    return b != times.end() && o != times.end() && b->second > 0 ? o->second / b->second : 0.0;
}

// Turns named parameters into positional ones and keeps the names in order, which runBare relies
// on to bind by index.
BareQuery prepareBare(platform::Transaction& transaction, const QString& sql)
{
    const platform::ParsedSql parsed(sql);
    BareQuery b{std::make_unique<QSqlQuery>(transaction.database()), parsed.names()};
    b.query->setForwardOnly(true);
    if (!b.query->prepare(parsed.text()))
        std::fprintf(stderr, "%s\n", qPrintable(b.query->lastError().text()));
    return b;
}

bool runBare(BareQuery& b, const platform::SqlParams& params)
{
    for (int k = 0; k < b.names.size(); ++k)
        b.query->bindValue(k, platform::sqlParam(params, b.names[k]));
    if (!b.query->exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(b.query->lastError().text()));
        return false;
    }
    if (b.query->isSelect())
        while (b.query->next())
            benchmark::DoNotOptimize(b.query->value(0));
    // Releases the cursor but keeps the statement prepared, so the same BareQuery can be run again
    // with other parameters.
    b.query->finish();
    return true;
}

// Resident memory of this process in kB, read from the VmRSS line of Linux's /proc; 0 when the
// file or the line is not there.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        // Drops the rest of the line, so the next word read is again a key at the start of a line.
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

} // namespace benchsupport
