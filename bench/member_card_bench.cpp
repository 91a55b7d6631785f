// Editing members of a 30,000-member register: 1,000 saves of the member card (member row, four
// addresses, limits) through the card's save unit, against the same updates as bare prepared
// statements in one transaction per member; and the values of 50 user-defined fields of 100
// members through the values save, against bare updates. Prints the ratios and the plans of the
// account uniqueness checks.
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "member/MemberCardSave.h"
#include "member/UserFields.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbSql.h"
#include "platform/ScriptedUiService.h"

#include <QApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using platform::Dataset;
using namespace Qt::StringLiterals;

namespace {

// The program times two kinds of saving, each through the program's own code and through bare
// statements. Setup in main comes before any timing: it opens one data module on a scratch copy of
// the register, lists the members to edit and gives the user-defined fields their first values.
// The four benchmark functions then share that module and commit into the same database, so each
// starts from the rows left by the one before. The field benchmarks also hand on the last saved
// values and row ids through FieldSetup. The reporter's times become the printed ratios.
constexpr int registerMembers = 30000;
// An upper limit for the query in completeMembers. The list can be shorter, and main prints its
// real length.
constexpr int saves = 1000;
constexpr int fieldCount = 50;
constexpr int fieldMembers = 100;

const member::AccountSettings chamber{u"QEV"_s, u"102010260000420270"_s, QString(), 1, u"a"_s};
const char* const Addresses[] = {"IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr"};

using Bare = benchsupport::BareQuery;

// Ties the statement to the named transaction. The default is the one that cardBare and fieldsBare
// start and commit, so they call this only after tx.start().
Bare prepare(data::TdmFib& dm, const QString& sql, const QString& transaction = u"ibTransInsert"_s)
{
    return benchsupport::prepareBare(dm.ibdGalmo.transaction(transaction), sql);
}

// The result lets callers chain statements with &&, so that nothing more is sent after the first
// failure.
bool run(Bare& b, const platform::SqlParams& params)
{
    return benchsupport::runBare(b, params);
}

// The member of the row with the card's datasets in edit, as the member list's edit command leaves
// them, and a street and a group typed.
void beginEdit(data::TdmFib& dm, int wrkId, int round)
{
    Dataset& w = dm[u"IBTWorkers"_s];
    w.locate(u"WRK_ID"_s, {wrkId});
    w.edit();
    for (const char* name : Addresses) {
        Dataset& a = dm[QString::fromLatin1(name)];
        // Moving to another member leaves the details' re-read pending. Without this flush,
        // isEmpty and the edit could work on the previous member's address.
        a.flushPendingReread();
        if (a.isEmpty())
            a.append();
        else
            a.edit();
    }
    // Unlike an address, a missing limits row is not appended. The dataset then stays out of edit,
    // and the state test below skips the group.
    Dataset& limits = dm[u"IBTLocalLimits"_s];
    limits.flushPendingReread();
    if (!limits.isEmpty())
        limits.edit();
    // The round number goes into the typed texts: round 12 gives "Rodowe 12", "Długa 12" and, by
    // the remainder of ten, group "G2".
    w.setValue(u"NRODOWE"_s, u"Rodowe %1"_s.arg(round));
    dm[u"IBTKAdr"_s].setValue(u"ULICA"_s, u"Długa %1"_s.arg(round));
    if (limits.state() == Dataset::State::Edit)
        limits.setValue(u"GRUPA"_s, u"G%1"_s.arg(round % 10));
}

// Members with the three required addresses complete (the generated register leaves some out).
std::vector<int> completeMembers(data::TdmFib& dm)
{
    std::vector<int> ids;
    // The inner joins drop a member lacking any of the four address rows or the limits row. The
    // tests against '' drop empty texts and NULLs alike, since a comparison with NULL is not true.
    // PADR needs only to exist. The ordering makes "first" pick the same lowest ids on every run.
    platform::SqlStatement select = platform::SqlStatement::text(
        u"select first "_s + QString::number(saves) + u" w.WRK_ID from WORKERS w "
        "join DADR d on d.WRK_ID = w.WRK_ID join KADR k on k.WRK_ID = w.WRK_ID join CADR c on c.WRK_ID = w.WRK_ID "
        "join PADR p on p.WRK_ID = w.WRK_ID join LOCALLIMITS l on l.WRK_ID = w.WRK_ID "
        "where w.TRANSGR = 0 and d.KOD > '' and d.POCZTA > '' and k.KOD > '' and k.POCZTA > '' and c.KOD > '' "
        "and c.POCZTA > '' and w.NR_IDENT > '' and w.IMIONA > '' and w.NAZWISKO > '' and w.OBYWATELSTWO > '' "
        "order by w.WRK_ID"_s);
    for (platform::Query q(dm.ibTrans(), select); q.next();)
        ids.push_back(q.value(0).toInt());
    return ids;
}

void cardProgram(benchmark::State& state, data::TdmFib* dm, const std::vector<int>* members)
{
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int wrkId : *members) {
            // Finding the member, re-reading the details and typing stay outside the measured
            // time. Only building the save unit and its Save are counted.
            state.PauseTiming();
            beginEdit(*dm, wrkId, round);
            Dataset& w = (*dm)[u"IBTWorkers"_s];
            member::CardInput in;
            in.shownFirstNames = w.text(u"IMIONA"_s);
            in.shownSurname = w.text(u"NAZWISKO"_s);
            in.birthDate = w.value(u"DATAURODZENIA"_s).toDate();
            // A member without an application date gets a fixed one, so the input carries a date
            // either way.
            in.applicationDate = w.value(u"DATAWNIOSKU"_s).isNull() ? QDate(2002, 12, 31) : w.value(u"DATAWNIOSKU"_s).toDate();
            state.ResumeTiming();
            const member::CardSaveResult r = member::MemberCardSave(*dm, chamber).Save(in);
            // One refused save ends the benchmark with its message, because a shortened pass would
            // give a misleadingly small time.
            if (r.outcome != member::CardSaveResult::Outcome::Saved) {
                state.SkipWithError(qPrintable(u"save: "_s + r.message));
                return;
            }
        }
    }
}

// Qt's Firebird driver ties a prepared statement to the transaction it was prepared in, so each
// transaction prepares its statements again (as the program's statements do).
void cardBare(benchmark::State& state, data::TdmFib* dm, const std::vector<int>* ids)
{
    // The account numbers are read from the dataset before the timed loop, so the loop itself runs
    // nothing but bare statements. An id that cannot be located is left out.
    Dataset& w = (*dm)[u"IBTWorkers"_s];
    std::vector<std::pair<int, QString>> members;
    for (int wrkId : *ids)
        if (w.locate(u"WRK_ID"_s, {wrkId}))
            members.emplace_back(wrkId, w.text(u"KONTO_KR"_s));
    platform::Transaction& tx = dm->ibTransInsert();
    // Counting starts above cardProgram's, so the first street typed here is "Długa 101" and not
    // "Długa 1".
    int round = 100;
    for (auto _ : state) {
        ++round;
        for (const auto& [wrkId, konto] : members) {
            tx.start();
            // The member's own row is excluded by its id, otherwise every member with an account
            // would count as a clash with itself. The count is not looked at, as only the cost of
            // the query matters here.
            Bare clash = prepare(*dm, u"select count(*) from workers where konto_kr = :K and wrk_id <> :W and transgr = 0"_s);
            Bare guard = prepare(*dm, u"SELECT FIRST 1 SWITCHER FROM USE_MODIFIED"_s);
            Bare workers = prepare(*dm, u"UPDATE WORKERS SET NRODOWE = :NRODOWE, MIASTO = :MIASTO WHERE WRK_ID = :W"_s);
            bool ok = run(clash, {{u"K"_s, konto}, {u"W"_s, wrkId}}) && run(guard, {})
                && run(workers, {{u"NRODOWE"_s, u"Rodowe %1"_s.arg(round)}, {u"MIASTO"_s, u"Warszawa"_s}, {u"W"_s, wrkId}});
            // The card posts only the rows that changed: the member, the correspondence address, the limits.
            for (const char* table : {"KADR"}) {
                // A table name cannot be a bound parameter, so it is joined into the text from the
                // fixed list above.
                Bare a = prepare(*dm, u"UPDATE "_s + QString::fromLatin1(table)
                                          + u" SET ULICA = :ULICA, POCZTA = :POCZTA, MIEJSCOWOSC = :M WHERE WRK_ID = :W"_s);
                ok = ok && run(a, {{u"ULICA"_s, u"Długa %1"_s.arg(round)}, {u"POCZTA"_s, u"Warszawa"_s}, {u"M"_s, u"Warszawa"_s}, {u"W"_s, wrkId}});
            }
            Bare limits = prepare(*dm, u"UPDATE LOCALLIMITS SET GRUPA = :GRUPA WHERE WRK_ID = :W"_s);
            ok = ok && run(limits, {{u"GRUPA"_s, u"G%1"_s.arg(round % 10)}, {u"W"_s, wrkId}});
            // The rollback undoes this member's updates only, since the members before it are
            // already committed.
            if (!ok) {
                state.SkipWithError("bare card");
                tx.rollback();
                return;
            }
            // The commit is inside the timed loop, so its cost is counted once for each member.
            tx.commit();
        }
    }
}

// Shared by both field benchmarks. The lists run in parallel: values[wrkId][k] is the value of
// fields[k], and every loop over k relies on that order.
struct FieldSetup {
    std::vector<member::UserField> fields;
    std::vector<int> members;
    std::map<int, std::vector<member::UserFieldValue>> values; // by member, with their row ids
};

// Builds one value for each field, in the order of the fields and depending only on type and
// round. Row ids are not set here, so a caller updating stored rows must take them from the
// earlier values.
std::vector<member::UserFieldValue> valuesFor(const std::vector<member::UserField>& fields, int round)
{
    std::vector<member::UserFieldValue> values;
    for (const member::UserField& f : fields) {
        member::UserFieldValue v;
        v.active = true;
        switch (f.type) {
        case member::TextField: v.value = u"Wartość %1"_s.arg(round); break;
        case member::IntegerField: v.value = round; break;
        // Counted in cents: round 1 gives 123456790, that is 1234567.90.
        case member::DecimalField: v.value = QVariant::fromValue(platform::Money::fromCents(123456789 + round)); break;
        case member::DateField: v.value = QDate(2020, 1, 1).addDays(round); break;
        default: v.value = round % 2 == 0; break;
        }
        values.push_back(v);
    }
    return values;
}

FieldSetup prepareFields(data::TdmFib& dm)
{
    FieldSetup s;
    // The remainder spreads the definitions evenly: 50 fields give ten for each number from 0 to
    // 4.
    for (int i = 0; i < fieldCount; ++i)
        member::StoreFieldDefinition(dm, 0, u"Pole %1"_s.arg(i), i % 5, i);
    // Read back because the later steps need the stored ids and types, and this order becomes the
    // order of all value lists.
    s.fields = member::ReadUserFields(dm);
    Dataset& w = dm[u"IBTWorkers"_s];
    for (int i = 0; i < fieldMembers && w.moveTo(i); ++i) {
        const int wrkId = w.value(u"WRK_ID"_s).toInt();
        s.members.push_back(wrkId);
        // The old side of this first save is a list of default values, as long as the field list.
        member::SaveUserFieldValues(dm, wrkId, s.fields, std::vector<member::UserFieldValue>(s.fields.size()),
                                    valuesFor(s.fields, 0));
        // Reading back yields the row ids that later updates need. The map is keyed by field id,
        // so the values are put back into field order; at() throws if a field has no stored value.
        const std::map<int, member::UserFieldValue> stored = member::ReadUserFieldValues(dm, wrkId);
        std::vector<member::UserFieldValue> v;
        for (const member::UserField& f : s.fields)
            v.push_back(stored.at(f.id));
        s.values[wrkId] = v;
    }
    return s;
}

void fieldsProgram(benchmark::State& state, data::TdmFib* dm, FieldSetup* s)
{
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int wrkId : s->members) {
            std::vector<member::UserFieldValue> v = valuesFor(s->fields, round);
            // The new values must name the rows they replace, so the row ids are carried over from
            // the last saved set.
            for (size_t k = 0; k < v.size(); ++k)
                v[k].rowId = s->values[wrkId][k].rowId;
            if (member::SaveUserFieldValues(*dm, wrkId, s->fields, s->values[wrkId], v).outcome
                != member::FieldValuesResult::Outcome::Saved) {
                state.SkipWithError("values");
                return;
            }
            // The saved set becomes the old side of the next save, and only after success, so it
            // keeps matching the database.
            s->values[wrkId] = v;
        }
    }
}

void fieldsBare(benchmark::State& state, data::TdmFib* dm, FieldSetup* s)
{
    platform::Transaction& tx = dm->ibTransInsert();
    // The empty first entry lets the field type, 1 to 5, serve directly as the index.
    const char* columns[] = {"", "VAL_TXT", "VAL_INT", "VAL_DEC", "VAL_DATE", "VAL_BOOL"};
    int round = 100;
    for (auto _ : state) {
        ++round;
        for (int wrkId : s->members) {
            const std::vector<member::UserFieldValue> v = valuesFor(s->fields, round);
            tx.start();
            Bare guard = prepare(*dm, u"SELECT FIRST 1 SWITCHER FROM USE_MODIFIED"_s);
            // One statement for each type, prepared once per member transaction and reused for all
            // fields of that type. The decimal column gets a cast because its value is bound as
            // text.
            std::map<int, Bare> updates;
            for (int type = 1; type <= 5; ++type)
                updates[type] = prepare(*dm, u"UPDATE DEFFIELDS_VALUES SET "_s + QString::fromLatin1(columns[type])
                                                 + (type == 3 ? u" = CAST(:V AS NUMERIC(18,2))"_s : u" = :V"_s)
                                                 + u" WHERE ID = :ID"_s);
            bool ok = run(guard, {});
            for (size_t k = 0; k < v.size() && ok; ++k) {
                const int type = s->fields[k].type;
                // Money is bound as text with two decimals, for example "1234568.90" in round 101,
                // and a yes/no value as 1 or 0.
                QVariant value = v[k].value;
                if (type == member::DecimalField)
                    value = value.value<platform::Money>().toPlainString(2);
                else if (type == member::YesNoField)
                    value = value.toBool() ? 1 : 0;
                ok = run(updates[type], {{u"V"_s, value}, {u"ID"_s, s->values[wrkId][k].rowId}});
            }
            if (!ok) {
                state.SkipWithError("bare values");
                tx.rollback();
                return;
            }
            tx.commit();
            // The shared values follow only after the commit; row ids stay as they are, because
            // the updates keep the rows.
            for (size_t k = 0; k < v.size(); ++k)
                s->values[wrkId][k].value = v[k].value;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::ScriptedUiService quiet;
    platform::ScopedUiService uiGuard(quiet);
    std::printf("Preparing the %d-member register (made once, kept in the build folder)...\n", registerMembers);
    // The benchmarks commit changes, so they work on a copy in a temporary folder and the cached
    // register stays as generated. The folder is declared before dm and so outlives it.
    QTemporaryDir dir;
    const QString database = dir.filePath(u"member_card.fdb"_s);
    QFile::copy(benchsupport::cachedRegisterDatabase(registerMembers), database);
    // QFile::copy carries the source's permissions over, and the copy has to be writable whatever
    // they are.
    QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    benchsupport::localPlan(database, "national account check", member::AccountClashQuery("konto_kr", u"12345"_s, 7));
    benchsupport::localPlan(database, "regional account check", member::AccountClashQuery("konto_ok", u"12345"_s, 7));

    data::TdmFib dm;
    dm.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s});
    dm[u"IBTWorkers"_s].open();
    for (const char* name : {"IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits", "IBTUbezp"})
        dm[QString::fromLatin1(name)].open();
    // With all rows loaded beforehand, finding a member later does not include fetching the list.
    dm[u"IBTWorkers"_s].fetchAll();
    const std::vector<int> members = completeMembers(dm);
    std::printf("%zu members with complete addresses\n", members.size());
    FieldSetup fields = prepareFields(dm);

    // One iteration is a whole pass over the members. Each repetition calls the function anew, so
    // its local round starts over.
    for (auto* b : {benchmark::RegisterBenchmark("program/1000-card-saves", cardProgram, &dm, &members),
                    benchmark::RegisterBenchmark("bare/1000-card-saves", cardBare, &dm, &members),
                    benchmark::RegisterBenchmark("program/50-field-values", fieldsProgram, &dm, &fields),
                    benchmark::RegisterBenchmark("bare/50-field-values", fieldsBare, &dm, &fields)})
        b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    // The embedded engine works in this process, so CPU time holds the engine's work too and leaves
    // out the waits for the disk at each commit, which on a shared machine vary tenfold.
    benchsupport::BestTimeReporter reporter(false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names are put together from the same parts as in the registration above and must change
    // with it. Without a bare time there is nothing to divide by, and the line is left out.
    for (const char* what : {"1000-card-saves", "50-field-values"}) {
        const double ours = reporter.times[std::string("program/") + what];
        const double bare = reporter.times[std::string("bare/") + what];
        if (bare > 0)
            std::printf("%-16s program %.3f ms, bare %.3f ms; program / bare = %.2f (CPU time, best of 3; goal within 2.00)\n", what,
                        ours, bare, ours / bare);
    }
    dm.Disconnect();
    return 0;
}
