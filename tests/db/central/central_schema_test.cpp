// The central schema on the real PostgreSQL server: its objects, the Polish order, the account
// functions with real login roles, the number history, the views of current rows and the fee
// functions on a small fixture.
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

// Numbers the connections made in this process. Qt keeps connections in one registry by name, and
// adding a second under a name in use would displace the first, so the names run central_1,
// central_2 and so on. Tests hold several open at once, such as admin_ beside a user's own. The
// count is a plain int, so connections are to be made from one thread.
int connectionCounter = 0;

// One connection to a database of the test server, closed and removed at the end of scope.
class Connection {
public:
    // A failed login is a result here, not a test failure: it leaves opened_ false and the
    // server's text in error_. Tests of refused passwords rely on that, and a test that needs the
    // connection asserts opened() itself.
    Connection(const QString& database, const QString& user, const QString& password)
        : name_(QStringLiteral("central_%1").arg(++connectionCounter))
    {
        const auto server = testsupport::postgresServer();
        // This handle ends with the constructor. The object keeps only the name and looks the
        // connection up again when needed, so no member handle is alive when the destructor
        // removes it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        opened_ = db.open();
        if (opened_) {
            QSqlQuery q(db);
            // Unqualified names in the tests' SQL are looked up in drav first, then public, then
            // oracle. The setting lasts for this session, and the account functions are written
            // with their schema, since sys is not on the path.
            q.exec(QStringLiteral("set search_path = drav, public, oracle"));
        } else {
            error_ = db.lastError().text();
        }
    }
    ~Connection()
    {
        {
            // The inner block makes the handle go away before removeDatabase, because Qt warns of
            // a connection still in use when a handle outlives its removal. The false argument
            // keeps the lookup from opening a connection whose login was refused.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool opened() const { return opened_; }
    // The text of a failed login only. Errors of single statements come back from run() instead.
    QString error() const { return error_; }
    // Looks the connection up by name without reopening it. Use the returned handle at once: one
    // kept longer than this object would still be in use when the destructor removes the
    // connection.
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    // Runs a statement with positional values; returns the error text, empty on success.
    QString run(const QString& sql, const QVariantList& values = {}) const
    {
        QSqlQuery q(db());
        // This branch also lets one string carry several statements parted by semicolons, as the
        // fixtures below do; a prepared statement can hold only one.
        if (values.isEmpty()) // statements such as SET and GRANT cannot be prepared
            return q.exec(sql) ? QString() : q.lastError().text();
        // A statement the server cannot prepare, for instance one with a wrong column name, is
        // reported here before any value is bound.
        if (!q.prepare(sql))
            return q.lastError().text();
        // Values fill the question marks from left to right, so their order and number must match
        // the SQL.
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec() ? QString() : q.lastError().text();
    }
    // Runs a statement that must succeed and returns the first column of its rows.
    QStringList column(const QString& sql, const QVariantList& values = {}) const
    {
        QSqlQuery q(db());
        if (values.isEmpty()) {
            // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand
            // in a function that returns a list. After a failure the test is marked failed, next()
            // finds no row and the caller gets an empty list.
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        } else {
            EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
            for (const QVariant& v : values)
                q.addBindValue(v);
            EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        }
        QStringList out;
        // A null turns into an empty string here, so a query that must tell null from empty wraps
        // it in coalesce, as the account lookup at the end of the fixture test does. A boolean
        // column reads as "true" or "false".
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QString value(const QString& sql, const QVariantList& values = {}) const
    {
        // The marker keeps "no row" apart from a row holding null or an empty string, both of
        // which give an empty result. A comparison with an expected value then fails with "<no
        // row>" in its message.
        const QStringList rows = column(sql, values);
        return rows.isEmpty() ? QStringLiteral("<no row>") : rows.first();
    }

private:
    // The only link to the Qt connection; every method goes through it.
    QString name_;
    bool opened_ = false;
    QString error_;
};

// Gives each test a central database of its own and an administrator's connection to it, so rows
// one test writes are never seen by the next. Login roles are different: PostgreSQL keeps them for
// the whole server, so tests make them with uniqueLogin and delete them through sys.deluser.
class CentralSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        database_ = testsupport::freshCentralDatabase();
        const auto server = testsupport::postgresServer();
        admin_ = std::make_unique<Connection>(database_, server.user, server.password);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use admin_
        // without checking it.
        ASSERT_TRUE(admin_->opened()) << admin_->error().toStdString();
    }
    // Closes the administrator's session and with it session settings such as statement_timeout.
    // The database itself is not dropped here.
    void TearDown() override { admin_.reset(); }

    // Runs a step as the administrator that has to succeed. The ASSERT leaves only this helper:
    // the calling test is marked failed but goes on with its next line, so later failures may
    // follow from the first one reported.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        const QString error = admin_->run(sql, values);
        ASSERT_TRUE(error.isEmpty()) << sql.toStdString() << ": " << error.toStdString();
    }
    // A login name no other test of this server run uses.
    static QString uniqueLogin(const char* stem)
    {
        // Keeps the capitals of the stem, so "Nowak" gives a mixed-case login. The server role is
        // the lower-case form, and callers lower the name themselves before connecting or looking
        // in pg_roles.
        return QLatin1String(stem) + u'_' + testsupport::uniqueSuffix();
    }

    // Kept so that tests can open further connections to the same database under other logins.
    QString database_;
    std::unique_ptr<Connection> admin_;
};

// Checks in three steps: the relations by name, the functions by name and number, then whole
// statements by running them. The last step also catches columns, argument types and Oracle-style
// calls such as nvl that the name checks cannot see.
TEST_F(CentralSchema, EveryObjectTheProgramUsesExists)
{
    const char* relations[] = {
        // member views and the tables behind them
        "workers_", "dadr_", "kadr_", "padr_", "cadr_", "uprawnienia_", "zawiesz_", "szkol_", "koresp_",
        "zasw_", "zawod_", "jezyki_", "zapomogi_", "wplaty_", "ubezp_", "logs_", "dt_czas_", "saldo_relv",
        "workers_print", "workers", "wplaty", "wplaty_narv", "koresp_narv", "ubezp", "zawiesz", "czas",
        "portal_users", "locallimits", "debt2013", "zmiananru", "bufor_wydruku", "przenosiny", "czas_",
        "pelnionafunkcja",
        // payments, bank, fees and settings
        "saldo", "saldo_narv", "wpl_bank", "wpl_wyciagi", "skladki_narv", "skladki_relv", "skladki_ubezp",
        "skladki_wpisowe", "global_params", "wpstat", "use_modified", "dt_system", "system_config_bk",
        "users_narv", "roles_narv", "privs_narv", "roles_privs_narv", "zdef_listy", "listy_dane",
        // dictionaries
        "dt_izby", "dt_stan", "dt_funkcja", "dt_upr_spec", "dt_upr_spja", "dt_upr_rodz", "dt_upr_zakr",
        "dt_upr_typ", "dt_wpl_rodzaj", "dt_ubezp_rodzaj", "dt_kor_rodzaj", "dt_szkol", "dt_czas_rodzaj",
        "dt_tytul", "dt_rejon", "dt_panstwo", "dt_jezyk", "dt_jezyk_poziom", "dt_zawod", "dt_wykszt",
        "dt_kierunek", "dt_organ",
        // sequences of the ids the program leaves to the database
        "wplaty_narv_id_seq", "wpl_bank_id_seq", "ubezp_id_seq", "koresp_narv_id_seq", "zdef_listy_id_seq",
        "global_params_id_seq", "skladki_narv_id_seq", "roles_privs_narv_id_seq", "wpstat_id_seq"};
    // to_regclass knows tables, views and sequences alike, so one list serves for all three. It
    // gives null for an unknown name instead of an error, so the loop goes on and reports each
    // absent name separately.
    for (const char* name : relations)
        EXPECT_EQ(admin_->value(QStringLiteral("select to_regclass('drav.' || ?) is not null"),
                                {QString::fromLatin1(name)}),
                  QStringLiteral("true"))
            << name;

    // Names stand in lower case because the catalog stores them folded, even where the statements
    // below write SET_WORKERS.
    const std::pair<const char*, const char*> functions[] = {
        {"sys", "adduser"}, {"sys", "modifyuser"}, {"sys", "checkuser"}, {"sys", "deluser"},
        {"sys", "grantnecessaryprivs"}, {"sys", "revokenecessaryprivs"}, {"drav", "set_workers"},
        {"drav", "set_workers_narv2"}, {"drav", "f_niedoplata_okregowa_fw"}, {"drav", "f_niedoplata_krajowa_fw"},
        {"drav", "f_skladka_okregowa_fw"}, {"drav", "f_skladka_pol_okregowa_fw"}, {"drav", "f_skladka_krajowa_fw"},
        {"drav", "f_skladka_ubezp_fw"}, {"drav", "f_skladka_okregowa"}, {"drav", "f_skladka_pol_okregowa"},
        {"drav", "f_skladka_krajowa"}, {"drav", "f_skladka_ubezp"}, {"drav", "fnrbykkr"}, {"drav", "num_hist"}};
    // The count must be exactly 1, so a second overload fails just as an absent function does.
    // f_niedoplata_okregowa_fw, for example, is called with two arguments in the statements below
    // and with a date as third in the fixture test; one function has to accept both forms.
    for (const auto& [schema, name] : functions)
        EXPECT_EQ(admin_->value(QStringLiteral("select count(*) from pg_proc p join pg_namespace n on n.oid = "
                                               "p.pronamespace where n.nspname = ? and p.proname = ?"),
                                {QString::fromLatin1(schema), QString::fromLatin1(name)}),
                  QStringLiteral("1"))
            << schema << "." << name;

    // The fixed statements of the central datasets run as written (PostgreSQL forms).
    const char* statements[] = {
        "select rownum, WORKERS_.NR_IDENT, WORKERS_.WRK_ID, WORKERS_.NAZWISKO, WORKERS_.IMIONA, WORKERS_.PESEL, "
        "WORKERS_.STAN, WORKERS_.RELV_ID, WORKERS_.DATAWAZNOSCI, WORKERS_.DATAWAZNOSCI_UBEZP, "
        "WORKERS_.DATAWAZNOSCI_OD, WORKERS_.DATAWAZNOSCI_UBEZP_OD, WORKERS_.DATAPRZYJECIA, WORKERS_.UNAME, "
        "l.WYDRUK as localWydruk, l.dlug as dlugOk, l.dlug_k as dlugK, l.saldo, l.saldo_k, l.internet "
        "from (select 1 as rownum) r, WORKERS_ join locallimits l on l.wrk_id = WORKERS_.wrk_id "
        "and l.relv_id = WORKERS_.relv_id",
        "select WRK_ID, RELV_ID, OKRES_OD, OKRES_DO, 1, 0 from wplaty WHERE WRK_ID=1 and RELV_ID='a' and "
        "wplaty.end_time is null and wplaty.rodzaj in (2,5) union select WRK_ID, RELV_ID, OKRES_OD, OKRES_DO, 2, "
        "0 from wplaty_narv WHERE WRK_ID=1 and RELV_ID='a' and wplaty_narv.end_time is null and "
        "wplaty_narv.rodzaj in (3,6) union select WRK_ID, RELV_ID, OKRES_OD, OKRES_DO, 3, 0 from ubezp WHERE "
        "WRK_ID=1 and RELV_ID='a' and ubezp.end_time is null union select WRK_ID, RELV_ID, DATA_OD, DATA_DO, 4, "
        "cast(rodzaj as integer) from zawiesz WHERE WRK_ID=1 and RELV_ID='a' and zawiesz.end_time is null "
        "order by 3 desc",
        "select dlug, dlug_k, wrk_id, relv_id from zawiesz_ z where id=(select max(id) from zawiesz_ where "
        "wrk_id=z.wrk_id and relv_id=z.relv_id and valid='1')",
        "select nvl(to_number(f_niedoplata_okregowa_fw(wrk_id,relv_id)),0) as niedoplata,"
        "kwota-nvl(to_number(f_niedoplata_okregowa_fw(wrk_id,relv_id)),0) as saldo from saldo WHERE WRK_ID=1 "
        "and RELV_ID='a' and end_time is null",
        "select nvl(to_number(f_niedoplata_krajowa_fw(wrk_id,relv_id)),0) as niedoplata,"
        "kwota-nvl(to_number(f_niedoplata_krajowa_fw(wrk_id,relv_id)),0) as saldo from saldo_narv WHERE "
        "WRK_ID=1 and RELV_ID='a'",
        "SELECT p.*, a.DESCR FROM roles_privs_narv p left join privs_narv a on a.priv=p.priv where role_id='admin'",
        "select * from zdef_listy where username='jan' or username='drav'",
        "SELECT KOD, RODZAJ FROM DT_WPL_RODZAJ WHERE NARV='1' ORDER BY KOD",
        "select drole from users_narv where username='jan'",
        "select priv from roles_privs_narv where role_id='admin'",
        "select count(*) from workers_, saldo, saldo_narv, zasw_, ubezp, uprawnienia, jezyki, zawod, czas_, "
        "dadr_, kadr_, padr_, wplaty, szkol, portal_users, pelnionafunkcja, locallimits, zawiesz_ "
        "where workers_.wrk_id = saldo.wrk_id and workers_.relv_id = saldo.relv_id and saldo.kwota > 0 "
        "and workers_.dataprzyjecia > to_date('2020-01-01','YYYY-MM-DD')",
        "select count(*) from wplaty_ where rodzaj=6 and dostep='x' and end_time is null and "
        "begin_time>to_timestamp('2024-01-01','YYYY-MM-DD')",
        "select * from DRAV.DT_CZAS_ d join czas c on c.cz_id = d.id and c.dostep = d.dostep",
        "select * from DRAV.LOGS_ where relv_id = 'a'",
        "select * from PORTAL_USERS where wrk_id = 1 and relv_id = 'a'",
        "select nr_ident, data from num_hist('X/1') order by data desc",
        "update wpl_bank set nr_ident=fnrbykkr(konto) where nr_ident is null",
        "select f_skladka_ubezp_fw(1,'a'), f_skladka_krajowa_fw(1,'a'), f_skladka_okregowa_fw(1,'a'), "
        "f_skladka_pol_okregowa_fw(1,'a'), f_skladka_okregowa(localtimestamp)",
        "select drav.SET_WORKERS(1, 'a')",
        "select drav.SET_WORKERS_NARV2(1, 0, 'a')",
        "insert into koresp_narv (WRK_ID,DATAWYSLANIA,RODZAJ,OPIS,RELV_ID,ODEBRANA) values('1',"
        "to_date('2024-05-06 10:11:12','YYYY-MM-DD HH24:mi:ss'),'3','opis','a',0)",
        "insert into DRAV.SKLADKI_NARV (rok,val) values (2024, 120)",
        "insert into DRAV.GLOBAL_PARAMS (param,val) values ('BANK_KR', '1')",
        "insert into wpstat (lwb, twb, lwk, twk) values (1,2,3,4)",
    };
    // The statements run in the order listed and their inserts stay in this test's database. Only
    // the absence of an error counts: the rows returned are not looked at, and a query that finds
    // nothing passes.
    for (const char* sql : statements) {
        const QString error = admin_->run(QString::fromLatin1(sql));
        EXPECT_TRUE(error.isEmpty()) << sql << "\n" << error.toStdString();
    }

    // The national password policy and the switch have their rows.
    EXPECT_EQ(admin_->column(QStringLiteral("SELECT password_validity, password_min_length, "
                                            "password_max_special_chars, passwd_special_chars FROM dt_system "
                                            "WHERE relv_id = 'x'"))
                  .size(),
              1);
    EXPECT_EQ(admin_->value(QStringLiteral("select switcher from drav.use_modified")), QStringLiteral("1"));
}

// Covers two separate needs: the sort order of Polish letters, and a search by upper-case prefix
// that can use an index.
TEST_F(CentralSchema, NamesAreOrderedAndFoundThePolishWay)
{
    // By character code Łukasz and Żak would both come after Zenon. The Polish order puts Ł
    // between L and M and Ż after Z, which gives Lis, Łukasz, Maj, Zenon, Żak. The names are
    // inserted in neither order, so an unsorted result fails too.
    const QStringList names = {QStringLiteral("Żak"), QStringLiteral("Zenon"), QStringLiteral("Łukasz"),
                               QStringLiteral("Maj"), QStringLiteral("Lis")};
    int id = 0;
    for (const QString& n : names)
        exec(QStringLiteral("insert into workers (wrk_id, relv_id, nazwisko, stan) values (?, 'a', ?, 1)"),
             {++id, n});
    EXPECT_EQ(admin_->column(QStringLiteral("select nazwisko from workers_ where relv_id = 'a' order by nazwisko")),
              (QStringList{QStringLiteral("Lis"), QStringLiteral("Łukasz"), QStringLiteral("Maj"),
                           QStringLiteral("Zenon"), QStringLiteral("Żak")}));
    // A surname prefix typed in capitals finds the name, through the index of upper-case surnames.
    EXPECT_EQ(admin_->column(QStringLiteral("select nazwisko from workers_ where upper(nazwisko) like 'ŁUK%'")),
              QStringList{QStringLiteral("Łukasz")});
    // The bulk rows go to chamber b, and their names begin with N, so they match neither of the
    // queries above nor the MA% prefix below.
    exec(QStringLiteral("insert into workers (wrk_id, relv_id, nazwisko, stan) select g, 'b', 'N' || g, 1 "
                        "from generate_series(1, 3000) g"));
    // Gives the planner statistics that include the 3000 new rows before it is asked for a plan.
    exec(QStringLiteral("analyze workers"));
    // Makes the planner shun a sequential scan wherever an index can do the work. The plan then
    // shows whether the index can serve upper(nazwisko) with a LIKE prefix, not whether it is
    // cheaper on this little data. An ordinary index outside the C collation could not serve such
    // a prefix, and its name would not appear.
    exec(QStringLiteral("set enable_seqscan = off"));
    const QString plan = admin_->column(QStringLiteral("explain select * from workers_ where upper(nazwisko) "
                                                       "like 'MA%'"))
                             .join(u'\n');
    EXPECT_TRUE(plan.contains(QStringLiteral("workers_nazwisko_up"))) << plan.toStdString();
}

// Follows one account through its life: created, logged in, changed without and with a new
// password, made administrator and back, deleted. The steps build on each other, since each later
// connection uses the role and password the earlier calls left.
TEST_F(CentralSchema, AccountsAreServerLoginsCheckedByTheServer)
{
    const QString login = uniqueLogin("Nowak");
    // The server does not fold the user name given at login, so the lower-case form has to be
    // passed when connecting. The register keeps the login as typed, which is why queries on
    // users_narv use login and not role.
    const QString role = login.toLower();
    // A password with a quote and a semicolon is taken literally.
    const QString password = QStringLiteral("Ha'sło; drop table users_narv");
    exec(QStringLiteral("select sys.adduser(?, ?, ?, ?, ?, ?)"),
         {login, QStringLiteral("0123456789abcdef0123456789abcdef"), password, QStringLiteral("Jan"),
          QStringLiteral("Nowak"), QStringLiteral("kasa")});
    // The answer 2 means an account of this register. The tests also meet 0, for a login that does
    // not exist, and 1, for a server role outside the register.
    EXPECT_EQ(admin_->value(QStringLiteral("select sys.checkuser(?)"), {login}), QStringLiteral("2"));
    // The second argument of adduser is stored as it stands in passwd; the third is the password
    // the server checks, used for the connection below.
    EXPECT_EQ(admin_->value(QStringLiteral("select drole || ' ' || passwd from users_narv where username = ?"),
                            {login}),
              QStringLiteral("kasa 0123456789abcdef0123456789abcdef"));
    {
        Connection user(database_, role, password);
        ASSERT_TRUE(user.opened()) << user.error().toStdString();
        // The user reads the register and stamps his last login, but cannot give himself a role.
        EXPECT_EQ(user.value(QStringLiteral("select count(*) from users_narv")), QStringLiteral("1"));
        // Both updates aim at the user's own row and differ only in the column. Granting update on
        // the whole table would let the second through and break the test.
        EXPECT_EQ(user.run(QStringLiteral("update users_narv set last_login = localtimestamp where username = ?"),
                           {login}),
                  QString());
        EXPECT_NE(user.run(QStringLiteral("update users_narv set drole = 'admin' where username = ?"), {login}),
                  QString());
        EXPECT_NE(user.run(QStringLiteral("select sys.deluser(?)"), {login}), QString());
    }
    // Shows that the server really compares passwords. With an authentication rule that lets
    // everyone in, the successful logins above would prove nothing, and this line would fail.
    EXPECT_FALSE(Connection(database_, role, QStringLiteral("wrong")).opened());

    // An existing login is refused, whatever the case of its letters.
    EXPECT_NE(admin_->run(QStringLiteral("select sys.adduser(?, 'h', 'x', 'a', 'b', 'r')"), {login.toUpper()}),
              QString());

    // Names and role change; the password only with the change flag.
    exec(QStringLiteral("select sys.modifyuser(?, 'abc', 'abc', 'Janina', 'Nowak', 'admin', '0')"), {login});
    // The call above passed 'abc' as the password with the flag '0'. The first password still
    // opens a session, while the name and role did change.
    EXPECT_TRUE(Connection(database_, role, password).opened());
    EXPECT_EQ(admin_->value(QStringLiteral("select name || ' ' || drole from users_narv where username = ?"),
                            {login}),
              QStringLiteral("Janina admin"));
    // The same call with the flag '1': now the new password opens a session and the old one no
    // longer does.
    exec(QStringLiteral("select sys.modifyuser(?, 'fedcba', 'Nowe-haslo1', 'Janina', 'Nowak', 'admin', '1')"),
         {login});
    EXPECT_TRUE(Connection(database_, role, QStringLiteral("Nowe-haslo1")).opened());
    EXPECT_FALSE(Connection(database_, role, password).opened());

    // The administrators' rights come and go with the program role "admin".
    const QString isAdmin = QStringLiteral("select pg_has_role(?, 'drav_admin', 'MEMBER')");
    exec(QStringLiteral("select sys.grantNecessaryPrivs(?)"), {login});
    // pg_has_role takes the role name exactly as stored, so it gets the lower-case role, while
    // grantNecessaryPrivs accepts the login as typed.
    EXPECT_EQ(admin_->value(isAdmin, {role}), QStringLiteral("true"));
    {
        // An administrator adds and removes another account himself.
        Connection administrator(database_, role, QStringLiteral("Nowe-haslo1"));
        ASSERT_TRUE(administrator.opened());
        const QString other = uniqueLogin("kasjer");
        EXPECT_EQ(administrator.run(QStringLiteral("select sys.adduser(?, 'h', 'pw1', 'A', 'B', 'kasa')"), {other}),
                  QString());
        // A role name in GRANT cannot be a bound value, so it is joined to the text; unquoted, it
        // folds to the lower-case role. PostgreSQL refuses to drop a role that still holds rights
        // on a table, so this grant makes the next line prove that deluser clears such rights
        // first.
        EXPECT_EQ(administrator.run(QStringLiteral("grant select, update on users_narv to ") + other), QString());
        EXPECT_EQ(administrator.run(QStringLiteral("select sys.deluser(?)"), {other}), QString());
        EXPECT_EQ(admin_->value(QStringLiteral("select count(*) from pg_roles where rolname = ?"), {other.toLower()}),
                  QStringLiteral("0"));
    }
    // Membership must end while the account stays, so the check below asks for the same role again
    // before it is deleted.
    exec(QStringLiteral("select sys.revokeNecessaryPrivs(?)"), {login});
    EXPECT_EQ(admin_->value(isAdmin, {role}), QStringLiteral("false"));

    exec(QStringLiteral("select sys.deluser(?)"), {login});
    EXPECT_EQ(admin_->value(QStringLiteral("select sys.checkuser(?)"), {login}), QStringLiteral("0"));
    // The password was right until the deletion, so the refusal shows that the server role went
    // together with the register entry.
    EXPECT_FALSE(Connection(database_, role, QStringLiteral("Nowe-haslo1")).opened());
}

// Sends names that are no plain identifiers to all four account functions, then a real server role
// that is not in the register. Both groups must be refused, and the checks after each group show
// that nothing on the server changed.
TEST_F(CentralSchema, BadOrForeignLoginsAreRefusedAndNothingRuns)
{
    const auto server = testsupport::postgresServer();
    // A quote, a second statement, an empty name, the pg_ prefix PostgreSQL reserves for its own
    // roles, a hyphen, and a name already in double quotes.
    const QStringList bad = {QStringLiteral("a'b"), QStringLiteral("x; drop table users_narv"), QString(),
                             QStringLiteral("pg_monitor2"), QStringLiteral("ab-c"), QStringLiteral("\"x\"")};
    for (const QString& login : bad) {
        EXPECT_NE(admin_->run(QStringLiteral("select sys.adduser(?, 'h', 'pw', 'a', 'b', 'r')"), {login}), QString())
            << login.toStdString();
        EXPECT_NE(admin_->run(QStringLiteral("select sys.modifyuser(?, 'h', 'pw', 'a', 'b', 'r', '1')"), {login}),
                  QString())
            << login.toStdString();
        // For a badly formed name checkuser must raise an error too; answering 0 would tell the
        // caller that the login is free.
        EXPECT_NE(admin_->run(QStringLiteral("select sys.checkuser(?)"), {login}), QString()) << login.toStdString();
        EXPECT_NE(admin_->run(QStringLiteral("select sys.deluser(?)"), {login}), QString()) << login.toStdString();
    }
    // Had the text of the second name been run as SQL, the table would be gone. The two checks
    // below add that no call left a register entry or a role behind.
    EXPECT_EQ(admin_->value(QStringLiteral("select to_regclass('drav.users_narv') is not null")),
              QStringLiteral("true"));
    EXPECT_EQ(admin_->value(QStringLiteral("select count(*) from users_narv")), QStringLiteral("0"));
    EXPECT_EQ(admin_->value(QStringLiteral("select count(*) from pg_roles where rolname in "
                                           "('a''b', 'x; drop table users_narv', 'pg_monitor2', 'ab-c', '\"x\"')")),
              QStringLiteral("0"));

    // A role of the server that is no account of this register (here the administrator's own)
    // counts as taken, and is never changed or dropped.
    EXPECT_EQ(admin_->value(QStringLiteral("select sys.checkuser(?)"), {server.user}), QStringLiteral("1"));
    // The message is checked here, not just the failure, so that the refusal is known to come from
    // the name being taken and not from the form of the name.
    const QString error =
        admin_->run(QStringLiteral("select sys.adduser(?, 'h', 'pw', 'a', 'b', 'r')"), {server.user});
    EXPECT_TRUE(error.contains(QStringLiteral("już istnieje"))) << error.toStdString();
    EXPECT_NE(admin_->run(QStringLiteral("select sys.modifyuser(?, 'h', 'pw', 'a', 'b', 'r', '1')"), {server.user}),
              QString());
    EXPECT_NE(admin_->run(QStringLiteral("select sys.deluser(?)"), {server.user}), QString());
    // The password in the connection settings still works, so modifyuser did not set 'pw' and
    // deluser did not drop the role.
    EXPECT_TRUE(Connection(database_, server.user, server.password).opened());
}

// Runs two lists of statements as an ordinary account: the first must pass, the second must be
// refused. The register of members, the regional payments, the settings and the role rights stay
// closed to such a user, while the national records are open.
TEST_F(CentralSchema, AUserWritesTheNationalRecordsButNotTheChambersOrTheSettings)
{
    const QString login = uniqueLogin("ksiegowa");
    exec(QStringLiteral("select sys.adduser(?, 'h', 'Pw-1234', 'Anna', 'Lis', 'kasa')"), {login});
    // The member and zero balance that the statements below refer to, written by the administrator
    // because the user may not change workers.
    exec(QStringLiteral("insert into workers (wrk_id, relv_id, nr_ident, stan) values (1, 'a', 'A/1', 1);"
                        "insert into saldo_narv (wrk_id, relv_id, kwota) values (1, 'a', 0)"));
    Connection user(database_, login.toLower(), QStringLiteral("Pw-1234"));
    ASSERT_TRUE(user.opened()) << user.error().toStdString();
    // The order matters: the payment and the insurance row are inserted before the statements that
    // update them.
    const char* allowed[] = {
        "insert into wplaty_narv (wrk_id, relv_id, rodzaj, kwota, datawplaty) values (1, 'a', 9, 100, localtimestamp)",
        "update wplaty_narv set valid = '0' where wrk_id = 1",
        "update saldo_narv set kwota = 100 where wrk_id = 1 and relv_id = 'a'",
        "insert into ubezp_ (wrk_id, relv_id, okres_od, okres_do, valid) values (1, 'a', localtimestamp, "
        "localtimestamp + interval '1 year', '1')",
        "update ubezp_ set narv_akcpt = '1' where wrk_id = 1 and relv_id = 'a'",
        "insert into koresp_narv (wrk_id, relv_id, rodzaj, opis) values (1, 'a', 3, 'list')",
        "insert into wpl_bank (data, konto, kwota) values (localtimestamp, '1', 10)",
        "insert into zdef_listy (nazwa, username) values ('moja', 'x')",
        "update locallimits set nowpl = 0",
        "select drav.SET_WORKERS(1, 'a')",
        "select drav.SET_WORKERS_NARV2(1, 100, 'a')",
    };
    // PostgreSQL checks rights before it looks for rows, so an update that matches no row still
    // tests the right.
    for (const char* sql : allowed)
        EXPECT_EQ(user.run(QString::fromLatin1(sql)), QString()) << sql;
    const char* refused[] = {
        "update workers set stan = 5",
        "delete from wplaty",
        "update use_modified set switcher = 0",
        "update dt_system set password_min_length = 0",
        "insert into roles_privs_narv (priv, role_id) values ('DANE_E', 'kasa')",
        "select sys.checkuser('abc')",
    };
    // For the same reason the delete on wplaty has to fail even if the table is empty.
    for (const char* sql : refused)
        EXPECT_NE(user.run(QString::fromLatin1(sql)), QString()) << sql;
    // One insert and one update through ubezp_ leave two rows in the table behind it: the ended
    // version and the current one.
    EXPECT_EQ(admin_->value(QStringLiteral("select count(*) from ubezp where wrk_id = 1")), QStringLiteral("2"));
    EXPECT_EQ(admin_->value(QStringLiteral("select kwota::integer from saldo_narv")), QStringLiteral("100"));

    // The fixed statistics account adds usage statistics and nothing else.
    Connection stats(database_, QStringLiteral("wsstat"), QStringLiteral("k7rq3tzd"));
    // No step of this test creates this login, so it has to be on the server already.
    ASSERT_TRUE(stats.opened()) << stats.error().toStdString();
    EXPECT_EQ(stats.run(QStringLiteral("insert into wpstat (lwb, twb, lwk, twk) values (1, 2, 3, 4)")), QString());
    EXPECT_NE(stats.run(QStringLiteral("select count(*) from workers")), QString());
    // Roles belong to the server and would outlive this database. The user's session is still open
    // here, which by itself does not stop PostgreSQL from dropping the role.
    exec(QStringLiteral("select sys.deluser(?)"), {login});
}

// num_hist walks back from a number to those it replaced. The rows hold a loop between K/02 and
// K/03, which a plain recursion would follow without end.
TEST_F(CentralSchema, NumberHistoryEndsOnACycleAndListsEachNumberOnce)
{
    // Turns an endless recursion into an error after five seconds, which column() reports, instead
    // of a test that hangs.
    exec(QStringLiteral("set statement_timeout = '5s'"));
    exec(QStringLiteral("insert into zmiananru (nr_ident, dst_nr_ident, data) values "
                        "('K/01', 'K/02', to_date('2019-01-01','YYYY-MM-DD')), "
                        "('K/02', 'K/03', to_date('2020-01-01','YYYY-MM-DD')), "
                        "('K/03', 'K/02', to_date('2021-01-01','YYYY-MM-DD')), "
                        "('K/02', 'K/03', to_date('2022-01-01','YYYY-MM-DD')), "
                        "('Z/09', 'Z/10', to_date('2022-01-01','YYYY-MM-DD'))"));
    const QString sql = QStringLiteral("select nr_ident from num_hist(?) order by data desc");
    // From K/03 the way back meets K/02 twice, by the changes of 2020 and 2022, then K/01 by that
    // of 2019. K/02 is listed once, and K/03, the number asked for, is left out although the loop
    // leads back to it.
    EXPECT_EQ(admin_->column(sql, {QStringLiteral("K/03")}),
              (QStringList{QStringLiteral("K/02"), QStringLiteral("K/01")}));
    EXPECT_EQ(admin_->column(sql, {QStringLiteral("K/02")}),
              (QStringList{QStringLiteral("K/03"), QStringLiteral("K/01")}));
    EXPECT_EQ(admin_->column(sql, {QStringLiteral("Z/10")}), QStringList{QStringLiteral("Z/09")});
    // Z/09 was replaced by Z/10 but replaced nothing itself, so its history is empty: later
    // numbers are not listed.
    EXPECT_TRUE(admin_->column(sql, {QStringLiteral("Z/09")}).isEmpty());
}

// Rows are kept in versions: a null end_time marks the current one. The first part checks that
// each view hides ended rows, the second that an update adds a version instead of overwriting.
TEST_F(CentralSchema, ViewsShowCurrentRowsAndChangesKeepTheOldVersion)
{
    // Two views stand over two tables each: koresp_ over koresp and koresp_narv, wplaty_ over
    // wplaty and wplaty_narv. Each table is tried separately.
    const std::pair<const char*, const char*> pairs[] = {
        {"workers", "workers_"}, {"dadr", "dadr_"}, {"kadr", "kadr_"}, {"padr", "padr_"}, {"cadr", "cadr_"},
        {"uprawnienia", "uprawnienia_"}, {"zawiesz", "zawiesz_"}, {"szkol", "szkol_"}, {"koresp", "koresp_"},
        {"koresp_narv", "koresp_"}, {"zasw", "zasw_"}, {"zawod", "zawod_"}, {"jezyki", "jezyki_"},
        {"zapomogi", "zapomogi_"}, {"ubezp", "ubezp_"}, {"wplaty", "wplaty_"}, {"wplaty_narv", "wplaty_"},
        {"saldo", "saldo_relv"}};
    for (const auto& [table, view] : pairs) {
        const QString t = QString::fromLatin1(table);
        // Two rows of the same member, one ended yesterday and one still open; the view must count
        // 1. A table name cannot be a bound value, so it is put into the text.
        exec(QStringLiteral("insert into %1 (wrk_id, relv_id, end_time) values (7, 'c', localtimestamp - "
                            "interval '1 day'), (7, 'c', null)")
                 .arg(t));
        EXPECT_EQ(admin_->value(QStringLiteral("select count(*) from %1 where wrk_id = 7 and relv_id = 'c'")
                                    .arg(QString::fromLatin1(view))),
                  QStringLiteral("1"))
            << view << " over " << table;
        // Clears the view for the next pair. Without it the open row of koresp would still be
        // counted when koresp_narv is tried, giving 2 instead of 1.
        exec(QStringLiteral("delete from %1 where wrk_id = 7").arg(t));
    }
    EXPECT_EQ(admin_->value(QStringLiteral("select count(*) from logs_")), QStringLiteral("0"));

    // An insurance row written through its view: the change keeps the old version, the view
    // shows the new one, and an update by the row's id reaches only the current version.
    exec(QStringLiteral("insert into ubezp_ (id, wrk_id, relv_id, skladki, valid) values (5, 1, 'a', 100, '1')"));
    exec(QStringLiteral("update ubezp_ set skladki = 150 where id = 5 and relv_id = 'a'"));
    // Goes to the table itself and by id alone, when two rows already have id 5: the ended one
    // with 100 and the current one with 150. Had it reached the ended row too, the list below
    // would show 100/0.
    exec(QStringLiteral("update ubezp set valid = '0' where id = 5"));
    // Each line is amount/valid/current. The insert gave 100/1, the first update ended it and gave
    // 150/1, the second ended that and gave 150/0. Sorting by skladki as well settles the order if
    // both ended rows carry the same time.
    EXPECT_EQ(admin_->column(QStringLiteral("select skladki::integer || '/' || valid || '/' || (end_time is null) "
                                            "from ubezp where id = 5 order by end_time nulls last, skladki")),
              (QStringList{QStringLiteral("100/1/false"), QStringLiteral("150/1/false"),
                           QStringLiteral("150/0/true")}));
    EXPECT_EQ(admin_->column(QStringLiteral("select skladki::integer from ubezp_ where id = 5")),
              QStringList{QStringLiteral("150")});
    const auto server = testsupport::postgresServer();
    // The insert named no writer, so uname has to be filled with the login of the session.
    EXPECT_EQ(admin_->value(QStringLiteral("select uname from ubezp_ where id = 5")), server.user);
    // A national payment gets its id and owner from the database.
    exec(QStringLiteral("insert into wplaty_narv (wrk_id, relv_id, kwota, rodzaj) values (1, 'a', 10, 9)"));
    // Neither dostep nor id was in the insert. Joining with a null gives null, so an unfilled
    // dostep would fail here as well.
    EXPECT_EQ(admin_->value(QStringLiteral("select dostep || ':' || (id is not null) from wplaty_narv")),
              QStringLiteral("x:true"));
}

// Works out fees, balances, dates and account owners for three members. Member 1 has payments,
// member 2 has a different stan, and members 2 and 3 share an account number across chambers.
TEST_F(CentralSchema, UnderpaymentsBalancesAndAccountsOnASmallFixture)
{
    // All inserts go as one string without values, which run() and its callers send unprepared.
    // There is no national fee for 2024, a gap the national underpayment has to pass over.
    exec(QStringLiteral(
        "insert into skladki_relv (rok, val) values (2024, 1200), (2025, 2400);"
        "insert into skladki_narv (rok, val) values (2025, 120);"
        "insert into workers (wrk_id, relv_id, nr_ident, nazwisko, stan, dataprzyjecia, konto_kr) values "
        "(1, 'a', 'A/1', 'Lis', 1, to_date('2023-05-10','YYYY-MM-DD'), '11222233334444555566667777'),"
        "(2, 'a', 'A/2', 'Maj', 2, to_date('2023-05-10','YYYY-MM-DD'), '99000000000000000000000001'),"
        "(3, 'b', 'B/3', 'Żak', 1, to_date('2023-05-10','YYYY-MM-DD'), '99000000000000000000000001');"
        // a regional fee paid to the end of 2024; a cancelled one for 2025 does not count
        "insert into wplaty (wrk_id, relv_id, rodzaj, kwota, okres_od, okres_do, valid) values "
        "(1, 'a', 2, 1200, to_date('2024-01-01','YYYY-MM-DD'), to_date('2024-12-31','YYYY-MM-DD'), '1'),"
        "(1, 'a', 2, 2400, to_date('2025-01-01','YYYY-MM-DD'), to_date('2025-12-31','YYYY-MM-DD'), '0');"
        // national: 500 paid in, a national fee of 120 charged, a cancelled charge of 50
        "insert into wplaty_narv (wrk_id, relv_id, rodzaj, kwota, valid, okres_od, okres_do) values "
        "(1, 'a', 9, 500, '1', null, null), "
        "(1, 'a', 3, 120, '1', to_date('2023-01-01','YYYY-MM-DD'), to_date('2023-12-31','YYYY-MM-DD')),"
        "(1, 'a', 3, 50, '0', null, null);"
        "insert into saldo (wrk_id, relv_id, kwota) values (1, 'a', 1000);"
        "insert into saldo_narv (wrk_id, relv_id, kwota) values (1, 'a', 7);"));

    // The fixed date keeps the results the same whatever day the test runs. The month begun counts
    // in full: 2400 / 12 * 3 gives 600.00 and 120 / 12 * 3 gives 30.00 on 15 March. The cast to
    // text keeps the decimals, so the results are compared as written.
    const QString at = QStringLiteral("select %1(?, ?, to_date('2025-03-15','YYYY-MM-DD'))::text");
    // Regional: January to March 2025 at 2400 a year.
    EXPECT_EQ(admin_->value(at.arg(QStringLiteral("f_niedoplata_okregowa_fw")), {1, QStringLiteral("a")}),
              QStringLiteral("600.00"));
    // National: paid to the end of 2023; 2024 has no fee, 2025 three months of 120 a year.
    EXPECT_EQ(admin_->value(at.arg(QStringLiteral("f_niedoplata_krajowa_fw")), {1, QStringLiteral("a")}),
              QStringLiteral("30.00"));
    // A suspended member and an unknown one owe nothing here.
    EXPECT_EQ(admin_->value(at.arg(QStringLiteral("f_niedoplata_okregowa_fw")), {2, QStringLiteral("a")}),
              QStringLiteral("0"));
    // Member 1 exists in chamber a but not in z: an id names a member only together with its
    // chamber.
    EXPECT_EQ(admin_->value(at.arg(QStringLiteral("f_niedoplata_krajowa_fw")), {1, QStringLiteral("z")}),
              QStringLiteral("0"));

    // The balance less underpayment of the payments tab adds up.
    const QStringList sd = admin_->column(QStringLiteral(
        "select (kwota - nvl(to_number(f_niedoplata_okregowa_fw(wrk_id,relv_id)),0)) = "
        "kwota - f_niedoplata_okregowa_fw(wrk_id, relv_id) from saldo where wrk_id = 1 and relv_id = 'a' "
        "and end_time is null"));
    // The comparison is made in the database and shows that wrapping the function in nvl and
    // to_number, as the program's statements do, does not change the amount.
    EXPECT_EQ(sd, QStringList{QStringLiteral("true")});

    // The national balance from the national payments: 500 in, 120 charged.
    EXPECT_EQ(admin_->value(QStringLiteral("select to_number(SET_WORKERS_NARV2(?, ?, ?))::integer"),
                            {1, 7, QStringLiteral("a")}),
              QStringLiteral("380"));
    // Without national payments the balance stays as given.
    EXPECT_EQ(admin_->value(QStringLiteral("select SET_WORKERS_NARV2(?, ?, ?)"), {3, 12.5, QStringLiteral("b")}),
              QStringLiteral("12.5"));
    // The recomputation fills the member's cached amounts and validity dates.
    exec(QStringLiteral("select drav.SET_WORKERS(?, ?)"), {1, QStringLiteral("a")});
    // The 7 is the fixture's row in saldo_narv. It shows that the earlier call of
    // SET_WORKERS_NARV2 returned 380 without storing it there, and that SET_WORKERS takes the
    // balances from their tables.
    EXPECT_EQ(admin_->value(QStringLiteral("select nadpl::integer || '/' || nadpl_k::integer from locallimits "
                                           "where wrk_id = 1 and relv_id = 'a'")),
              QStringLiteral("1000/7"));
    // Regional fees are paid to 2024-12-31 and national ones to 2023-12-31; the earlier date
    // decides. The cancelled regional payment for 2025 does not move it.
    EXPECT_EQ(admin_->value(QStringLiteral("select to_char(datawaznosci, 'YYYY-MM-DD') from workers_ "
                                           "where wrk_id = 1 and relv_id = 'a'")),
              QStringLiteral("2023-12-31"));

    // An account number belongs to one member; one that two members share names nobody.
    EXPECT_EQ(admin_->value(QStringLiteral("select fnrbykkr(?)"), {QStringLiteral("11 2222 3333 4444 5555 6666 7777")}),
              QStringLiteral("A/1"));
    // The number is shared by A/2 and B/3, so the lookup gives null, and coalesce makes that
    // visible, since value() would turn it into an empty string.
    EXPECT_EQ(admin_->value(QStringLiteral("select coalesce(fnrbykkr(?), 'none')"),
                            {QStringLiteral("99000000000000000000000001")}),
              QStringLiteral("none"));
}

// The test server outlives the programs run on it, and process ids come round again: what a
// program of an earlier run left under names made from its process id is never met by a later
// program given the same id.
TEST(CentralTestDatabases, LeftoversOfAnEarlierProgramOfTheSameProcessIdAreNotMet)
{
    const auto server = testsupport::postgresServer();
    // Connects to the postgres database because a database cannot be dropped from a session inside
    // it.
    Connection admin(QStringLiteral("postgres"), server.user, server.password);
    ASSERT_TRUE(admin.opened()) << admin.error().toStdString();
    QStringList leftovers;
    // Builds names from this program's own process id, as an earlier program with the same id
    // could have left them.
    for (int n = 1; n <= 4; ++n)
        leftovers << QStringLiteral("vt_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
    for (const QString& name : leftovers) {
        // CREATE DATABASE has no "if not exists", so a name already there is kept and serves as a
        // leftover just as well.
        if (admin.value(QStringLiteral("select count(*) from pg_database where datname = ?"), {name}) == u"0") {
            // Copies template0, which takes no connections; copying a template fails while another
            // session is connected to it. The copy is empty, so it has no schema drav.
            ASSERT_EQ(admin.run(QStringLiteral("create database %1 template template0").arg(name)), QString());
        }
    }

    QStringList made;
    // Two rounds, so that a new name is compared with the leftovers and also with the name made
    // just before.
    for (int i = 0; i < 2; ++i) {
        const QString name = testsupport::freshCentralDatabase();
        EXPECT_FALSE(leftovers.contains(name)) << name.toStdString();
        EXPECT_FALSE(made.contains(name)) << name.toStdString();
        made << name;
        // Closed at the end of each round, because PostgreSQL refuses to drop a database that
        // still has a session.
        Connection fresh(name, server.user, server.password);
        ASSERT_TRUE(fresh.opened()) << fresh.error().toStdString();
        // The leftovers made above have no schema drav, so finding it shows that the name leads to
        // a filled central database.
        EXPECT_EQ(fresh.value(QStringLiteral("select count(*) from pg_namespace where nspname = 'drav'")), u"1");
    }
    // The server outlives this program, so both the made-up leftovers and the new databases are
    // dropped by name.
    for (const QString& name : leftovers + made)
        EXPECT_EQ(admin.run(QStringLiteral("drop database if exists %1").arg(name)), QString());
}

} // namespace
