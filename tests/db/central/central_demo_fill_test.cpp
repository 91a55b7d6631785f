// The national demo and benchmark register that db/central/demo/fill writes into schema drav:
// members of sixteen chambers under their chamber ids, seen through the views of current rows,
// valid identifiers and account numbers across all chambers, balances that agree with each
// other, the same register for the same seed, and one transaction that leaves nothing behind
// when it fails.
#include "app/CheckDigits.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using FillResult = testsupport::ScriptResult;

FillResult fill(const QString& database, const QStringList& extra)
{
    const auto s = testsupport::postgresServer();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    const QString conninfo = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4").arg(s.host).arg(s.port).arg(s.user, database);
    return testsupport::runScript(QStringLiteral("db/central/demo/fill"), QStringList{conninfo} + extra, env);
}

// A connection to one test database, removed at the end of scope.
class Db {
public:
    explicit Db(const QString& database) : name_(QStringLiteral("demo_") + database)
    {
        testsupport::openCentral(name_, database);
    }
    ~Db()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QStringList rows(const QString& sql) const { return testsupport::queryRows(QSqlDatabase::database(name_, false), sql); }
    long long number(const QString& sql) const
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? -1 : r.first().toLongLong();
    }

private:
    QString name_;
};

bool accountValid(const QString& account)
{
    return account.size() == 26 && app::NrbCheckDigits(account.mid(2)) == account.left(2);
}

// The tables of member data the demo fills, each checked through its view of current rows.
const char* const memberViews[] = {"dadr_", "kadr_", "padr_", "cadr_", "uprawnienia_", "zawiesz_", "ubezp_",
                                   "wplaty_", "saldo_relv", "saldo_narv", "locallimits", "zasw_", "koresp_",
                                   "czas_", "jezyki_", "zawod_", "portal_users"};

class CentralDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        database_ = new QString(testsupport::freshCentralDatabase());
        const FillResult r = fill(*database_, {QStringLiteral("--members"), QStringLiteral("2000")});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete database_;
        database_ = nullptr;
    }
    static QString* database_;
};
QString* CentralDemo::database_ = nullptr;

TEST_F(CentralDemo, SixteenChambersWithTheirMembersAndRecords)
{
    Db db(*database_);
    // every chamber holds members, the big ones more, each under its own prefix
    const QStringList perChamber = db.rows(QStringLiteral(
        "select w.relv_id, count(*), count(*) filter (where w.nr_ident like s.shortnrprefix || '/%') "
        "from workers_ w join dt_izby i on i.relv_id = w.relv_id join dt_system s on s.relv_id = w.relv_id "
        "group by w.relv_id order by w.relv_id"));
    ASSERT_EQ(perChamber.size(), 16);
    QMap<QString, int> members;
    int total = 0;
    for (const QString& row : perChamber) {
        const QStringList f = row.split(u'|');
        members[f[0]] = f[1].toInt();
        total += f[1].toInt();
        EXPECT_GT(f[1].toInt(), 20) << row.toStdString();
        EXPECT_EQ(f[1], f[2]) << row.toStdString();
    }
    EXPECT_EQ(total, 2000);
    EXPECT_FALSE(members.contains(QStringLiteral("n")) || members.contains(QStringLiteral("x")));
    EXPECT_GT(members.value(QStringLiteral("a")), 4 * members.value(QStringLiteral("e")));

    // one current row of each member's address and balances, per chamber
    for (const char* view : {"dadr_", "saldo_relv", "saldo_narv", "locallimits"})
        EXPECT_EQ(db.rows(QStringLiteral("select relv_id, count(*) from %1 group by relv_id order by relv_id").arg(view)),
                  db.rows(QStringLiteral("select relv_id, count(*) from workers_ group by relv_id order by relv_id")))
            << view;
    // every record belongs to a member of its chamber, and the tables hold current rows only
    for (const char* view : memberViews) {
        EXPECT_GT(db.number(QStringLiteral("select count(*) from %1").arg(view)), 0) << view;
        EXPECT_EQ(db.number(QStringLiteral("select count(*) from %1 r where not exists (select 1 from workers_ w "
                                           "where w.wrk_id = r.wrk_id and w.relv_id = r.relv_id)").arg(view)), 0)
            << view;
    }
    EXPECT_EQ(db.number("select count(*) from workers where end_time is not null"), 0);
    EXPECT_EQ(db.number("select count(*) from wplaty where end_time is not null"), 0);
    // several chambers use the same member ids, each for its own member
    EXPECT_EQ(db.number("select count(distinct relv_id) from workers_ where wrk_id = 1"), 16);
    // payments of both kinds for every chamber, marked as the regional or the national chamber's
    EXPECT_EQ(db.number("select count(distinct relv_id) from wplaty_ where dostep = 'x'"), 16);
    EXPECT_EQ(db.number("select count(distinct relv_id) from wplaty_ where dostep = relv_id"), 16);
    EXPECT_EQ(db.number("select count(*) from wplaty_ where dostep not in ('x', relv_id)"), 0);
    // the row triggers work again for the program's own writes
    EXPECT_EQ(db.number("select count(*) from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                        "join pg_namespace n on n.oid = c.relnamespace "
                        "where n.nspname = 'drav' and not t.tgisinternal and t.tgenabled <> 'O'"), 0);
    EXPECT_EQ(db.number("select count(*) from workers_ where uname is null"), 0);
}

// What scripts/run --national offers a newcomer: the shipped national statement, imported with the
// demo's account prefix, pays two demo members and names one account of nobody; the insurance kinds
// are those a chamber's database starts with.
TEST_F(CentralDemo, TheShippedStatementAndInsuranceKindsFitTheDemo)
{
    Db db(*database_);
    EXPECT_EQ(db.rows(QStringLiteral("select kod, rodzaj from dt_ubezp_rodzaj order by kod")),
              (QStringList{QStringLiteral("1|OC obowiązkowe"), QStringLiteral("2|OC nadwyżkowe"),
                           QStringLiteral("3|OC indywidualne")}));

    QFile script(testsupport::sourceDir() + QStringLiteral("/scripts/national_demo"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString bankAcc = QRegularExpression(QStringLiteral("BankAcc=(\\d+)")).match(QString::fromUtf8(script.readAll())).captured(1);
    ASSERT_EQ(bankAcc.size(), 18);
    QFile statement(testsupport::sourceDir() + QStringLiteral("/db/local/demo/files/wyciag_krajowy.csv"));
    ASSERT_TRUE(statement.open(QIODevice::ReadOnly));
    QStringList members;
    int unknown = 0;
    for (const QByteArray& line : statement.readAll().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() < 8 || f[1] == "\"I\"")
            continue;
        // The account as the national import makes it from the member number (field 8).
        QString number = QString::fromLatin1(f[7]).remove(u'"');
        while (number.startsWith(u'0'))
            number.remove(0, 1);
        number = number.rightJustified(6, u'0');
        const QString body = bankAcc.left(bankAcc.size() - (number.size() - 6)) + number;
        const QString member = db.rows(QStringLiteral("select coalesce(fnrbykkr('%1'), '')")
                                           .arg(app::NrbCheckDigits(body) + body)).value(0);
        if (member.isEmpty())
            ++unknown;
        else
            members << member;
    }
    EXPECT_EQ(members.size(), 2) << members.join(u' ').toStdString();
    EXPECT_EQ(unknown, 1);
}

TEST_F(CentralDemo, IdentifiersAndAccountsAreValidAcrossChambers)
{
    Db db(*database_);
    const QStringList rows = db.rows(QStringLiteral(
        "select pesel, coalesce(konto_ok, ''), coalesce(konto_kr, ''), nr_ident from workers_"));
    ASSERT_EQ(rows.size(), 2000);
    QSet<QString> pesels, ownAccounts, nationalAccounts, numbers;
    for (const QString& row : rows) {
        const QStringList f = row.split(u'|');
        EXPECT_TRUE(app::IsPeselValid(f[0]) && f[0].size() == 11) << f[0].toStdString();
        EXPECT_TRUE(accountValid(f[1])) << f[1].toStdString();
        if (!f[2].isEmpty()) {
            EXPECT_TRUE(accountValid(f[2])) << f[2].toStdString();
            nationalAccounts.insert(f[2]);
        }
        pesels.insert(f[0]);
        ownAccounts.insert(f[1]);
        numbers.insert(f[3]);
    }
    EXPECT_EQ(pesels.size(), 2000);
    EXPECT_EQ(ownAccounts.size(), 2000);
    EXPECT_EQ(numbers.size(), 2000);
    EXPECT_GT(nationalAccounts.size(), 1900);
    // a national account leads to its one member, as statement lines are matched
    EXPECT_EQ(db.number("select count(*) from workers_ where konto_kr is not null "
                        "and fnrbykkr(konto_kr) is distinct from nr_ident"), 0);
    // Polish letters arrive whole
    EXPECT_GT(db.number("select count(*) from workers_ where nazwisko ~ '[łśżŁŚŻ]'"), 0);
}

// The cached figures agree with the balances, and each member's paid-until date with his payments.
TEST_F(CentralDemo, BalancesAndValidityAgreeWithThePayments)
{
    Db db(*database_);
    EXPECT_EQ(db.number("select count(*) from locallimits l join saldo_relv s using (wrk_id, relv_id) "
                        "join saldo_narv n using (wrk_id, relv_id) "
                        "where l.nadpl <> s.kwota or l.nadpl_k <> n.kwota "
                        "or l.saldo <> l.nadpl - l.niedop or l.saldo_k <> l.nadpl_k - l.niedop_k"), 0);
    EXPECT_GT(db.number("select count(*) from locallimits where niedop > 0"), 0);
    EXPECT_GT(db.number("select count(*) from locallimits where nadpl > 0"), 0);
    // the cached underpayments are what the database's functions give (the demo's own working of
    // them is the rule both databases share)
    EXPECT_EQ(db.number("select count(*) from locallimits l "
                        "where l.niedop <> f_niedoplata_okregowa_fw(l.wrk_id, l.relv_id) "
                        "or l.niedop_k <> f_niedoplata_krajowa_fw(l.wrk_id, l.relv_id)"), 0);
    EXPECT_EQ(db.number("select count(*) from workers_ w where w.datawaznosci is distinct from coalesce("
                        "least(paid_until(w.wrk_id, w.relv_id, array[2, 5]), paid_until(w.wrk_id, w.relv_id, array[3, 6])), "
                        "timestamp '2002-12-31')"), 0);
    // members with insurance of the last years, and whose insurance validity it is
    EXPECT_GT(db.number("select count(distinct (wrk_id, relv_id)) from ubezp_ where rodzaj = 1"), 1000);
    EXPECT_EQ(db.number("select count(*) from workers_ w where w.datawaznosci_ubezp > timestamp '2002-12-31' "
                        "and not exists (select 1 from ubezp_ u where u.wrk_id = w.wrk_id and u.relv_id = w.relv_id "
                        "and u.okres_do = w.datawaznosci_ubezp)"), 0);
    // the fee tables the payments follow
    EXPECT_GT(db.number("select count(*) from skladki_relv"), 10);
    EXPECT_EQ(db.number("select count(*) from global_params where param = 'BANK_KR'"), 1);
}

TEST(CentralDemoFill, SameSeedSameRegisterAndNothingLeftOfAFailure)
{
    const QStringList args = {"--members", "320", "--today", "2025-03-15"};
    const QString a = testsupport::freshCentralDatabase();
    const QString b = testsupport::freshCentralDatabase();
    const QString c = testsupport::freshCentralDatabase();
    ASSERT_EQ(fill(a, args).exitCode, 0);
    ASSERT_EQ(fill(b, args).exitCode, 0);
    ASSERT_EQ(fill(c, args + QStringList{"--seed", "7"}).exitCode, 0);

    const QString dump = QStringLiteral(
        "select w.relv_id, w.wrk_id, nr_ident, pesel, nazwisko, imiona, konto_ok, konto_kr, stan, l.saldo, "
        "(select sum(kwota) || '/' || count(*) from wplaty_ p where p.wrk_id = w.wrk_id and p.relv_id = w.relv_id) "
        "from workers_ w join locallimits l using (wrk_id, relv_id) order by w.relv_id, w.wrk_id");
    QStringList dumps;
    for (const QString& database : {a, b, c}) {
        Db db(database);
        dumps << db.rows(dump).join(u'\n');
        EXPECT_EQ(db.number("select count(*) from workers_"), 320);
        EXPECT_EQ(db.number("select max(extract(year from datawplaty)) from wplaty_"), 2025);
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_NE(dumps[0], dumps[2]);

    // a filled register is not filled again
    const FillResult again = fill(a, args);
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains(QStringLiteral("zawiera już członków"))) << again.output.toStdString();
    EXPECT_EQ(Db(a).number("select count(*) from workers_"), 320);

    // a row in the way of the last chamber's balances stops the fill, and nothing of it stays
    const QString d = testsupport::freshCentralDatabase();
    {
        Db db(d);
        db.rows(QStringLiteral("insert into saldo_narv (wrk_id, relv_id, kwota) values (1, 'q', 0)"));
    }
    const FillResult failed = fill(d, args);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_TRUE(failed.output.contains(QStringLiteral("Nie udało się wypełnić bazy centralnej"))) << failed.output.toStdString();
    Db db(d);
    for (const char* table : {"workers", "wplaty", "wplaty_narv", "dt_izby", "skladki_relv", "global_params"})
        EXPECT_EQ(db.number(QStringLiteral("select count(*) from %1").arg(table)), 0) << table;
    EXPECT_EQ(db.number("select count(*) from dt_system"), 1);
    EXPECT_EQ(db.number("select count(*) from saldo_narv"), 1);
}

} // namespace
