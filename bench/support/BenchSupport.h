#pragma once

#include "register/SqlStatement.h"

#include <QString>

class QSqlQuery;

namespace platform {
class Transaction;
}

#include <benchmark/benchmark.h>

#include "platform/DbSql.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

// A fresh copy of the template local database in a temporary folder that lives as long as the
// benchmark program.
QString freshLocalDatabase();

// A database made from the template and filled with a generated register of `members` members
// (db/local/demo/fill), kept in the build folder between runs: it is made only the first time.
// Open it for reading only, or copy it first.
QString cachedRegisterDatabase(int members);
// A writable copy of cachedRegisterDatabase(members) in the benchmark program's temporary folder.
QString registerCopy(int members);
// A new database made from the central template on the PostgreSQL server that scripts/servers.sh
// starts (its address in the VOSTRIN_TEST_PG_* variables); returns "host:port/dbname". Throws
// with a message saying how to run the benchmark when the server is not given.
QString freshCentralDatabase();
// A database made from the template and filled by `fill` (given the file, not yet open), kept in the
// build folder under `name` between runs: it is made only the first time.
QString cachedDatabase(const QString& name, const std::function<void(const QString& path)>& fill);
// Runs one `execute block` through isql on the file (not open here) and commits; throws with isql's
// output when it fails.
void runIsqlBlock(const QString& fdb, const QByteArray& block);
// A new central database as above, filled with a generated register of `members` members in its
// sixteen chambers (db/central/demo/fill); returns "host:port/dbname".
QString filledCentralDatabase(int members);
// Reads every value of every row, as a grid shows them; gives the row count.
int readAllValues(QSqlQuery& query);
// The process's resident size now, in kB (from /proc).
long residentKb();
// The server's account from the same variables.
QString centralUser();
QString centralPassword();

// The statement with its values written in as literals (the plan tools take no parameters).
QString withLiterals(const reg::SqlStatement& s);
// Prints Firebird's own plan of the statement through isql, under the label (embedded: the
// database must not be open in this process).
void localPlan(const QString& fdb, const char* label, const reg::SqlStatement& s);

// Keeps the console output and remembers each benchmark's best time per iteration over its
// repetitions (the machine may be shared: the best run is the least disturbed one): CPU time, or
// wall-clock time where the server's work counts too.
class BestTimeReporter : public benchmark::ConsoleReporter {
public:
    explicit BestTimeReporter(bool realTime = false) : m_realTime(realTime) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    std::map<std::string, double> times;
    // The best time of one benchmark over that of another (0 when the other did not run).
    double ratio(const std::string& ours, const std::string& bare) const;

private:
    bool m_realTime;
};

// A statement prepared once as a bare Qt query on the transaction's connection, its ":NAME"
// placeholders bound by position.
struct BareQuery {
    std::unique_ptr<QSqlQuery> query;
    QStringList names;
};
BareQuery prepareBare(platform::Transaction& transaction, const QString& sql);
// Binds the values, runs the statement and reads every row of a select; false (the driver's
// message printed) when it fails.
bool runBare(BareQuery& bare, const platform::SqlParams& params);

} // namespace benchsupport
