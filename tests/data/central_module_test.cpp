// The central data module against the real PostgreSQL server: every dataset opens and every
// writable one writes, the write guard and multi-row writes leave nothing behind on failure, the
// connection refuses an incomplete account without trying, a killed session gives one clear
// message, and no password reaches error_db.log or a message.
#include "data/Tdb.h"

#include "app/Settings.h"
#include "platform/Dataset.h"
#include "platform/ErrorLog.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using data::Tdb;
using platform::Dataset;
using platform::DbError;

namespace {

// An absent or unreadable log comes back as an empty string, so a check that something is not in
// the log also passes when there is no log. Latin-1 decoding turns each byte into one character,
// so ASCII fragments can be searched for, while Polish letters stored as UTF-8 would not compare
// equal.
QString readLog()
{
    QFile f(platform::errorlog::filePath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

// The statements run in order, and some need earlier ones: listy_dane takes its list ids by name
// from zdef_listy. A member is identified by the pair wrk_id and relv_id, which is why 10 appears
// twice, as Kowalski under '1' and O'Neill under '2'. Many expected counts and texts below are
// derived from these rows, so changing one here means recalculating them.
const char* const Seed[] = {
    "insert into dt_izby values ('1', 'DOS', 'Dolnośląska'), ('2', 'MAZ', 'Mazowiecka')",
    "delete from dt_stan",
    "insert into dt_stan values (1, 'czynny'), (5, 'skreślony')",
    "insert into dt_wpl_rodzaj values (2, 'składka okręgowa', '1', '0'), (3, 'składka krajowa', '0', '1') "
    "on conflict (kod) do nothing",
    "insert into workers (wrk_id, relv_id, nr_ident, nazwisko, imiona, stan, konto_kr, dataprzyjecia) values "
    "(10, '1', 'DOS/BO/0001/01', 'Kowalski', 'Jan', 1, '12345678901234567890123456', '2010-01-01'), "
    "(20, '1', 'DOS/BO/0003/03', 'Nowak', 'Ewa', 5, null, '2011-01-01'), "
    "(10, '2', 'MAZ/BO/0002/02', 'O''Neill', 'Ann', 1, null, '2012-01-01')",
    "insert into locallimits (wrk_id, relv_id) values (10, '1'), (20, '1'), (10, '2')",
    "insert into dadr (wrk_id, relv_id, miejscowosc) values (10, '1', 'Wrocław')",
    "insert into wplaty (wrk_id, relv_id, datawplaty, kwota, okres_od, okres_do, rodzaj, dostep) values "
    "(10, '1', '2020-01-05', 100, '2020-01-01', '2020-12-31', 2, '1')",
    "insert into wplaty_narv (wrk_id, relv_id, datawplaty, kwota, okres_od, okres_do, rodzaj) values "
    "(10, '1', '2021-01-05', 50, '2021-01-01', '2021-12-31', 3)",
    "insert into ubezp (wrk_id, relv_id, okres_od, okres_do, rodzaj, narv_akcpt) values "
    "(10, '1', '2022-01-01', '2022-12-31', 1, '2')",
    "insert into zawiesz (wrk_id, relv_id, rodzaj, data_od, valid, dlug, dlug_k) values "
    "(10, '1', 5, '2023-01-01', '1', 10, 5)",
    "insert into zasw (wrk_id, relv_id, datawydania, datadruku) values "
    "(10, '1', '2019-01-01', '2019-01-02'), (10, '1', '2020-05-05', '2002-12-31')",
    "insert into saldo (wrk_id, relv_id, kwota) values (10, '1', 20)",
    "insert into saldo_narv (wrk_id, relv_id, kwota) values (10, '1', 30)",
    "insert into zmiananru (nr_ident, dst_nr_ident) values ('A', 'B'), ('B', 'A'), ('C', 'A')",
    "insert into zdef_listy (nazwa, username) values ('Lista 1', 'postgres'), ('Lista 2', 'drav')",
    "insert into listy_dane select id, 10, '1' from zdef_listy where nazwa = 'Lista 1'",
    "insert into listy_dane select id, 20, '1' from zdef_listy where nazwa = 'Lista 1'",
    "insert into listy_dane select id, g, '2' from zdef_listy, generate_series(1, 3) g where nazwa = 'Lista 2'",
    "insert into skladki_narv (rok, val) values (2024, 300)",
    "insert into wpl_bank (data, konto, kwota) values ('2024-03-01', '12345678901234567890123456', 50)",
    "insert into dt_szkol (id, data, opis) values (1, '2024-02-02', 'BHP')",
    "insert into szkol (id, wrk_id, relv_id, obecny) values (1, 10, '1', 1)",
    "insert into dt_czas (id, dostep, tytul) values (1, 'x', 'Inżynier Budownictwa')",
    "insert into czas (wrk_id, relv_id, cz_id, dostep) values (10, '1', 1, 'x')",
    "insert into koresp (wrk_id, relv_id, dostep) values (10, '1', '2')",
    "insert into portal_users (wrk_id, relv_id) values (10, '1')",
    "insert into logs (table_name, relv_id, wrk_id) values ('WORKERS', '1', 10)",
    "insert into global_params (param, val) values ('P', '1')",
};

// The member query as the main window composes it: the module's select, its limits, a page.
QString memberQuery()
{
    // The text is appended straight after MemberSelect(), so that select has to end inside its
    // from clause for the comma and LOCALLIMITS to fit. The join drops a member who has no
    // locallimits row. Ordering by surname puts Kowalski at row 0, Nowak at row 1 and O'Neill at
    // row 2, and the tests move by these positions.
    return Tdb::MemberSelect()
        + QStringLiteral(", LOCALLIMITS l where WORKERS_.NR_IDENT is not null and l.wrk_id = WORKERS_.wrk_id and "
                         "WORKERS_.relv_id = l.relv_id order by WORKERS_.NAZWISKO limit 50");
}

// The database is made once for the suite, while the module is new for each test. SetUp resets the
// log, the module and the switch but not the table rows, so what a test writes is still there for
// later tests in the same process.
class CentralModule : public ::testing::Test {
protected:
    // Fills the database through a module of its own, which goes out of scope at the end, so the
    // tests start with sessions that did not do the seeding. The statements are decoded as UTF-8
    // because they hold Polish letters.
    static void SetUpTestSuite()
    {
        QDir::setCurrent(testsupport::tempDir());
        const auto s = testsupport::postgresServer();
        s_database = QStringLiteral("%1:%2/%3").arg(s.host).arg(s.port).arg(testsupport::freshCentralDatabase());
        Tdb seed;
        seed.SetLogin(s.user, s.password, s_database);
        seed.Connect();
        for (const char* sql : Seed)
            seed.dbBud().exec(QString::fromUtf8(sql));
    }

    // The log is removed before connecting, so whatever it holds later was written during this
    // test. The switch is set back to 1 last, because tests of the write guard leave it at other
    // values.
    void SetUp() override
    {
        const auto s = testsupport::postgresServer();
        QFile::remove(platform::errorlog::filePath());
        module = std::make_unique<Tdb>();
        module->SetLogin(s.user, s.password, s_database);
        module->Connect();
        setSwitch(1);
    }

    // A statement on a session of its own, as another user or the administrator would run it.
    static void adminExec(const QString& sql)
    {
        // The connection is local and separate from the module's, so the statement takes effect
        // outside any transaction the module has open. The tests use this to change the switch or
        // end sessions while the module is in the middle of its work.
        const auto s = testsupport::postgresServer();
        platform::Connection admin;
        admin.params().backend = platform::Backend::PostgreSql;
        admin.params().databaseName = s_database;
        admin.params().userName = s.user;
        admin.params().password = s.password;
        admin.open();
        admin.exec(sql);
    }
    // This is an update, so it changes something only while use_modified has a row. A test that
    // empties the table has to insert a row again, or the switch stays missing for the tests after
    // it.
    static void setSwitch(int on) { adminExec(QStringLiteral("update use_modified set switcher = %1").arg(on)); }

    // A missing row and a text that is not a number both give 0, so a check for 1 cannot pass by
    // accident on either.
    int count(const QString& sql) { return module->OraScalarText(sql, 0).toInt(); }

    // The select has to be set before the open. The returned reference belongs to the module and
    // is usable as long as the module lives.
    Dataset& openMembers()
    {
        Dataset& w = (*module)[QStringLiteral("OraWorkers")];
        w.setSelectSql(memberQuery());
        w.open();
        return w;
    }

    // Held as host:port/name, the form SetLogin takes. It is static because SetUpTestSuite runs
    // before any fixture object exists.
    static QString s_database;
    std::unique_ptr<Tdb> module;
};

QString CentralModule::s_database;

// Parameters some datasets need before they open.
void prepare(Tdb& db, Dataset& ds)
{
    // A dataset not named here needs nothing and passes through untouched. The bank range from
    // 2024-01-01 to 2025-01-01 takes in the seeded line of 2024-03-01 and the one written later
    // for 2024-06-01. StatTmp needs the second connection, dbStat, which is given the parameters
    // of the central one and opened here, so this function can throw.
    const QString& n = ds.name();
    if (n == u"OraWorkers")
        ds.setSelectSql(memberQuery());
    else if (n == u"OraNumHist")
        ds.setParam(QStringLiteral("NR_IDENT"), QStringLiteral("B"));
    else if (n == u"OraTasks") {
        ds.setParam(QStringLiteral("D1"), QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
        ds.setParam(QStringLiteral("D2"), QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    } else if (n == u"OraWplWyciagi")
        ds.setParam(QStringLiteral("FILENAME"), QStringLiteral("wyciag.txt"));
    else if (n == u"OraWplBank") {
        ds.setParam(QStringLiteral("DATA_OD"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        ds.setParam(QStringLiteral("DATA_DO"), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    } else if (n == u"OraZdefListy")
        ds.setParam(QStringLiteral("USERNAME"), QStringLiteral("postgres"));
    else if (n == u"StatTmp") {
        db.dbStat().params() = db.dbBud().params();
        db.dbStat().open();
    }
}

// These names are run through ExecProc instead of being opened. A new procedure in the module has
// to be added to the list, otherwise the test that opens every dataset will try to open it.
bool isProcedure(const QString& name)
{
    static const QStringList procs{"OraAddUser", "OraModifyUser", "OraCheckUser", "OraDelUser",
                                   "OraGrantNecessaryPrivs", "OraRevokeNecessaryPrivs", "OraSetWorkers",
                                   "OraSetWorkersNarv"};
    return procs.contains(name);
}

TEST_F(CentralModule, EveryDatasetOpensAndShowsWhatTheMemberHas)
{
    const QStringList names = module->DatasetNames();
    // The floor keeps the loop from passing on an empty or badly shortened list of names.
    EXPECT_GE(names.size(), 90);
    for (const QString& name : names) {
        if (isProcedure(name))
            continue;
        Dataset& ds = (*module)[name];
        // The preparation is inside the try as well, since it may open a connection. A failing
        // dataset is reported by name and the loop goes on, so one run shows all the datasets that
        // do not open.
        try {
            prepare(*module, ds);
            ds.open();
        } catch (const std::exception& e) {
            ADD_FAILURE() << name.toStdString() << ": " << e.what();
            continue;
        }
        EXPECT_TRUE(ds.isActive()) << name.toStdString();
    }
    Tdb& db = *module;
    Dataset& w = db[QStringLiteral("OraWorkers")];
    // Three members have a locallimits row, so three are listed, and the current one is the first
    // by surname. The details checked below therefore belong to Kowalski, 10 under '1'.
    ASSERT_EQ(w.rowCount(), 3);
    EXPECT_EQ(w.text(QStringLiteral("NAZWISKO")), QStringLiteral("Kowalski"));
    EXPECT_EQ(w.text(QStringLiteral("dtStan")), QStringLiteral("czynny"));
    EXPECT_EQ(db[QStringLiteral("OraDAdr")].text(QStringLiteral("MIEJSCOWOSC")), QStringLiteral("Wrocław"));

    // The certificate with the highest id; the payments and the owner shown by the chamber's name.
    Dataset& zasw = db[QStringLiteral("OraDataZasw")];
    // Kowalski has two certificates. The expected one was issued on 2020-05-05 but carries the
    // print date 2002-12-31, earlier than the other's 2019-01-02, so choosing by print date would
    // give the wrong row.
    ASSERT_EQ(zasw.rowCount(), 1);
    EXPECT_EQ(zasw.date(QStringLiteral("DATAWYDANIA")), QDate(2020, 5, 5));
    Dataset& wpl = db[QStringLiteral("OraWplaty")];
    // The list joins two tables: row 0 is the national payment of 50 from 2021 and row 1 the
    // chamber's payment of 100 from 2020. The stored 100 is shown as -100 zł, the owner '1'
    // becomes DOS through the chambers, and LP is the row index plus one, so 2 for row 1.
    ASSERT_EQ(wpl.rowCount(), 2);
    const int kwota = wpl.fieldIndex(QStringLiteral("KWOTA"));
    EXPECT_EQ(wpl.displayText(1, kwota), QStringLiteral("-100 zł"));
    EXPECT_EQ(wpl.displayText(1, wpl.fieldIndex(QStringLiteral("DOSTEP"))), QStringLiteral("DOS"));
    EXPECT_EQ(wpl.displayText(0, wpl.fieldIndex(QStringLiteral("DOSTEP"))), QStringLiteral("NARV"));
    EXPECT_EQ(wpl.displayText(1, wpl.fieldIndex(QStringLiteral("LP"))), QStringLiteral("2"));
    EXPECT_EQ(wpl.text(QStringLiteral("dtRodzaj")), QStringLiteral("składka krajowa"));
    EXPECT_EQ(db[QStringLiteral("OraUbezp")].displayText(0, db[QStringLiteral("OraUbezp")].fieldIndex(QStringLiteral("NARV_AKCPT"))),
              QStringLiteral("Tak"));
    // The seeded balance is 20. Adding the two columns makes the check hold whichever of them
    // carries the amount.
    EXPECT_EQ(db[QStringLiteral("OraSD")].money(QStringLiteral("SALDO")) + db[QStringLiteral("OraSD")].money(QStringLiteral("NIEDOPLATA")),
              platform::Money::fromZloty(20));

    // The history: newest period first; a suspension of kind 5 is shown as a strike-off.
    Dataset& h = db[QStringLiteral("OraQueryHistory")];
    // One row comes from each of four tables: the suspension from 2023, the insurance from 2022,
    // the national payment from 2021 and the chamber's payment from 2020. The expected texts
    // follow that order, and the column read is literally named "1".
    ASSERT_EQ(h.rowCount(), 4);
    const QStringList kinds = {QStringLiteral("Skreślenie"), QStringLiteral("Wpłata na ubezpieczenie"),
                               QStringLiteral("Wpłata na NARV"), QStringLiteral("Wpłata na RELV")};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(h.displayText(row, h.fieldIndex(QStringLiteral("1"))), kinds[row]) << row;

    // The number history with a cycle A -> B -> A ends, each number once.
    Dataset& nums = db[QStringLiteral("OraNumHist")];
    // The search starts from B, as set in prepare. B leads to A, and A leads to C and back to B,
    // which is not listed again. Sorting removes the row order from the comparison but keeps
    // duplicates, so a number listed twice would still fail.
    QStringList seen;
    for (int row = 0; row < nums.rowCount(); ++row)
        seen << nums.valueAt(row, 0).toString();
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A"), QStringLiteral("C")}));

    // The user's list counts its own members only.
    Dataset& lists = db[QStringLiteral("OraZdefListy")];
    // Moving the master only marks the detail for rereading, so flushPendingReread has to run
    // before the count is read, or the count could still be that of the previous list. Lista 1 was
    // seeded with members 10 and 20, giving 2, and Lista 2 with a series from 1 to 3, giving 3.
    ASSERT_TRUE(lists.locate(QStringLiteral("NAZWA"), {QStringLiteral("Lista 1")}));
    Dataset& members = db[QStringLiteral("OraListMembers")];
    members.flushPendingReread();
    EXPECT_EQ(members.integer(QStringLiteral("COUNT")), 2);
    ASSERT_TRUE(lists.locate(QStringLiteral("NAZWA"), {QStringLiteral("Lista 2")}));
    members.flushPendingReread();
    EXPECT_EQ(members.integer(QStringLiteral("COUNT")), 3);

    // The statement line finds its member by the national account; another member has none.
    EXPECT_EQ(db[QStringLiteral("OraBankWrkW")].text(QStringLiteral("NAZWISKO")), QStringLiteral("Kowalski"));
    EXPECT_EQ(db[QStringLiteral("OraBankWpl")].rowCount(), 2);
    // Row 1 is Nowak, who has neither payments nor certificates in the seed. An empty result shows
    // that the details followed the move and did not keep Kowalski's rows.
    w.moveTo(1);
    db[QStringLiteral("OraWplaty")].flushPendingReread();
    EXPECT_EQ(db[QStringLiteral("OraWplaty")].rowCount(), 0);
    db[QStringLiteral("OraDataZasw")].flushPendingReread();
    EXPECT_EQ(db[QStringLiteral("OraDataZasw")].rowCount(), 0);
}

TEST_F(CentralModule, IzbaSkrotOraFindsTheChamberExactly)
{
    // The abbreviation is looked up in the DT_IZBY dataset, and a closed one gives an empty string
    // and is not opened on the way. An unknown code gives the same empty string, and so does "1 ",
    // because a trailing space is not trimmed before comparing.
    EXPECT_EQ(module->IzbaSkrotOra(QStringLiteral("1")), QString()) << "DT_IZBY closed";
    (*module)[QStringLiteral("DT_IZBY")].open();
    EXPECT_EQ(module->IzbaSkrotOra(QStringLiteral("2")), QStringLiteral("MAZ"));
    EXPECT_EQ(module->IzbaSkrotOra(QStringLiteral("1")), QStringLiteral("DOS"));
    EXPECT_EQ(module->IzbaSkrotOra(QStringLiteral("9")), QString());
    EXPECT_EQ(module->IzbaSkrotOra(QStringLiteral("1 ")), QString());
}

TEST_F(CentralModule, ScalarTextReturnsTextDefaultOrEmpty)
{
    // The default stands for a missing row, not for a missing value: no row gives the default as
    // text, here 5, while a row holding null gives an empty string.
    EXPECT_EQ(module->OraScalarText(QStringLiteral("select skrot from dt_izby where relv_id = '9'"), 5), QStringLiteral("5"));
    EXPECT_EQ(module->OraScalarText(QStringLiteral("select null"), 5), QString());
    EXPECT_EQ(module->OraScalarText(QStringLiteral("select skrot from dt_izby where relv_id = '2'"), -1), QStringLiteral("MAZ"));
    // PostgreSQL has no table called dual, so the central database has to provide one with a
    // single row for statements written this way.
    EXPECT_EQ(module->OraScalarText(QStringLiteral("select count(*) from dual"), -1), QStringLiteral("1"));
    // What a user typed is bound and found literally.
    const QString byName = QStringLiteral("select count(*) from workers_ where nazwisko = :N");
    EXPECT_EQ(module->OraScalarText(byName, {{QStringLiteral("N"), QStringLiteral("O'Neill")}}, -1), QStringLiteral("1"));
    // As a bound value the whole text is compared with the surname and matches nobody, so the
    // count is 0. Pasted into the statement it would become a condition that is true for each row,
    // and the count would not be 0.
    EXPECT_EQ(module->OraScalarText(byName, {{QStringLiteral("N"), QStringLiteral("x' or '1'='1")}}, -1), QStringLiteral("0"));
    // A statement that returns no rows runs too (the login stamps its time this way).
    EXPECT_EQ(module->OraScalarText(QStringLiteral("update dt_izby set nazwa = :N where relv_id = '2'"),
                                    {{QStringLiteral("N"), QStringLiteral("Mazowiecka Izba")}}, 7),
              QStringLiteral("7"));
    EXPECT_EQ(module->OraScalarText(QStringLiteral("select nazwa from dt_izby where relv_id = '2'"), 0),
              QStringLiteral("Mazowiecka Izba"));
    // A failing statement reaches the caller after error_db.log has it.
    EXPECT_THROW(module->OraScalarText(QStringLiteral("select * from no_such_table"), 0), DbError);
    EXPECT_TRUE(readLog().contains(QStringLiteral("no_such_table"))) << readLog().toStdString();
}

// The main window hears of every open and move of the member list, the insurance, letters and
// payments; a missing main window is no error.
TEST_F(CentralModule, MainWindowHearsOfOpensAndMoves)
{
    // Records the calls in the order they arrive, so the tests can compare both which updates were
    // asked for and their sequence.
    struct Window : Tdb::MainWindow {
        QStringList calls;
        void UpdateInsuranceButtons() override { calls << QStringLiteral("insurance"); }
        void UpdatePaymentsTabState() override { calls << QStringLiteral("payments"); }
        void UpdateCorrespondenceButtons() override { calls << QStringLiteral("letters"); }
        void UpdateTransferRefundButtons() override { calls << QStringLiteral("refunds"); }
        void UpdateSuspensionButtons() override { calls << QStringLiteral("suspensions"); }
    } window;
    // The open and this move happen while no main window is set, which must pass quietly. It also
    // leaves the list on row 1, so the later moveTo(0) is a real move.
    openMembers().moveTo(1);
    module->setMainWindow(&window);
    Dataset& w = (*module)[QStringLiteral("OraWorkers")];
    w.moveTo(0);
    EXPECT_EQ(window.calls.join(u','), QStringLiteral("insurance,payments,letters,refunds,suspensions"));
    window.calls.clear();
    (*module)[QStringLiteral("OraUbezp")].open();
    (*module)[QStringLiteral("OraTableKoresp")].open();
    (*module)[QStringLiteral("OraWplaty")].open();
    // Only the first occurrence of each name is kept, so the joined text shows the order in which
    // the different updates were first asked for, not how many times.
    window.calls.removeDuplicates(); // an open is followed by the move to its first row
    EXPECT_EQ(window.calls.join(u','), QStringLiteral("insurance,letters,payments,refunds"));
    // The member's balances, read after he became current, decide the payments tab's states again.
    for (const char* balances : {"OraSaldo", "OraSaldoNarv", "OraSD", "OraSDNarv"}) {
        window.calls.clear();
        (*module)[QString::fromLatin1(balances)].open();
        window.calls.removeDuplicates();
        EXPECT_EQ(window.calls.join(u','), QStringLiteral("payments,refunds")) << balances;
    }
    // The addresses are compared, so the name of a data source has to lead to the very dataset the
    // module hands out, not to a copy. An unknown name gives a null pointer.
    EXPECT_EQ(module->DataSource(QStringLiteral("dsWplaty_")), &(*module)[QStringLiteral("OraWplaty_")]);
    EXPECT_EQ(module->DataSource(QStringLiteral("OraDataSourceUsers")), &(*module)[QStringLiteral("OraTableUsers")]);
    EXPECT_EQ(module->DataSource(QStringLiteral("dsNothing")), nullptr);
    // The window is a local object and is destroyed before the fixture's module, so the module has
    // to let go of the pointer here or it would be left pointing at a dead object.
    module->setMainWindow(nullptr);
}

// --- writes

struct WriteCase {
    const char* dataset;
    bool insert;
    // May be null, which gives an empty std::function, so it has to be tested before it is called.
    std::function<void(Tdb&)> prepare; // opens masters, positions the row
    std::function<void(Dataset&)> fill;
    const char* check; // a count that is 1 once the write is stored
};

TEST_F(CentralModule, EveryWritableDatasetWrites)
{
    auto members = [this](Tdb&) { openMembers(); };
    // Opens the statement lines and then the member found by the line's account. The payment
    // written after this sets only an amount, yet its check expects member 10 under '1', so the
    // key has to come from these open datasets.
    auto bank = [](Tdb& db) {
        Dataset& b = db[QStringLiteral("OraWplBank")];
        prepare(db, b);
        b.open();
        db[QStringLiteral("OraBankWrkW")].open();
    };
    // The field name and the value are captured by copy, because the returned function is called
    // long after the arguments of set are gone.
    auto set = [](const char* field, QVariant v) {
        return [f = QString::fromLatin1(field), v](Dataset& d) { d.setValue(f, v); };
    };
    const QDateTime day(QDate(2024, 6, 1), QTime(0, 0));
    // The cases run in this order on one module and build on each other's rows, so a new case must
    // not make an earlier or later count differ from 1. Many fill in just a field or two while the
    // check also asks for values such as wrk_id, valid, dostep or przydz, which proves that these
    // are supplied without the caller setting them.
    const WriteCase cases[] = {
        {"OraUbezp", true, members,
         [day](Dataset& d) { d.setValue(QStringLiteral("OKRES_OD"), day); d.setValue(QStringLiteral("RODZAJ"), 2); },
         "select count(*) from ubezp_ where wrk_id = 10 and relv_id = '1' and rodzaj = 2 and valid = '1'"},
        {"OraUbezp", false, members, set("NARV_AKCPT", QStringLiteral("1")),
         "select count(*) from ubezp_ where narv_akcpt = '1'"},
        {"OraWplaty_", true, members,
         [day](Dataset& d) { d.setValue(QStringLiteral("KWOTA"), QStringLiteral("12.34")); d.setValue(QStringLiteral("DATAWPLATY"), day); d.setValue(QStringLiteral("RODZAJ"), 3); },
         "select count(*) from wplaty_narv where end_time is null and kwota = 12.34 and dostep = 'x' and wrk_id = 10"},
        {"OraWplaty_", false, members, set("UWAGI", QStringLiteral("poprawka")),
         "select count(*) from wplaty_narv where end_time is null and uwagi = 'poprawka'"},
        {"OraSaldoNarv", false, members, set("KWOTA", QStringLiteral("31.5")),
         "select count(*) from saldo_narv where kwota = 31.5"},
        {"OraLocalLimits", false, members, set("NOWPL", 1), "select count(*) from locallimits where nowpl = 1"},
        {"OraWplWyciagi", true, nullptr,
         [day](Dataset& d) { d.setValue(QStringLiteral("FILENAME"), QStringLiteral("wyciag.txt")); d.setValue(QStringLiteral("DATA"), day); },
         "select count(*) from wpl_wyciagi where filename = 'wyciag.txt'"},
        {"OraWplBank", true, nullptr,
         [day](Dataset& d) { d.setValue(QStringLiteral("DATA"), day); d.setValue(QStringLiteral("KWOTA"), QStringLiteral("7")); },
         "select count(*) from wpl_bank where kwota = 7 and przydz = 0"},
        {"OraWplBank", false, nullptr, set("ZATW", 1), "select count(*) from wpl_bank where zatw = 1"},
        {"OraBankWpl_", true, bank, set("KWOTA", QStringLiteral("8")),
         "select count(*) from wplaty_narv where kwota = 8 and wrk_id = 10 and relv_id = '1'"},
        {"OraBankSaldoNarv", false, bank, set("KWOTA", QStringLiteral("40")), "select count(*) from saldo_narv where kwota = 40"},
        {"OraRoles", false, nullptr, set("ROLE_NAME", QStringLiteral("Administratorzy")),
         "select count(*) from roles_narv where role_name = 'Administratorzy'"},
        {"RolesPrivs", true, [](Tdb& db) { db[QStringLiteral("OraRoles")].open(); }, set("PRIV", QStringLiteral("RUB_DANE_R")),
         "select count(*) from roles_privs_narv where role_id = 'admin' and priv = 'RUB_DANE_R' and id > 26"},
        {"RolesPrivs", false, [](Tdb& db) { db[QStringLiteral("OraRoles")].open(); }, set("PRIV", QStringLiteral("ZAPOMOGI_E")),
         "select count(*) from roles_privs_narv where role_id = 'admin' and priv = 'ZAPOMOGI_E' and id = 1"},
        {"DT_SYSTEM", false, nullptr, set("PASSWORD_MIN_LENGTH", 10), "select count(*) from dt_system where password_min_length = 10"},
        {"DT_SYSTEM_CONFIG_BK", false, nullptr, set("E_MAIL_SMTP", QStringLiteral("smtp.example.pl")),
         "select count(*) from system_config_bk where e_mail_smtp = 'smtp.example.pl'"},
        {"OraZdefListy", true, nullptr, set("NAZWA", QStringLiteral("Nowa lista")),
         "select count(*) from zdef_listy where nazwa = 'Nowa lista' and username = 'postgres'"},
        {"OraZdefListy", false, nullptr, set("OPIS", QStringLiteral("opis")), "select count(*) from zdef_listy where opis = 'opis'"},
        {"OraUseModified", false, nullptr, set("SWITCHER", 2), "select count(*) from use_modified where switcher = 2"},
    };
    for (const WriteCase& c : cases) {
        const QString name = QString::fromLatin1(c.dataset);
        SCOPED_TRACE(name.toStdString() + (c.insert ? " insert" : " edit"));
        try {
            if (c.prepare)
                c.prepare(*module);
            Dataset& ds = (*module)[name];
            prepare(*module, ds);
            // A dataset may still be open from its prepare step or from an earlier case. Closing
            // it first makes the open read the rows again with the parameters just set.
            ds.close();
            ds.open();
            if (c.insert) {
                ds.append();
                if (name == u"OraZdefListy")
                    ds.setValue(QStringLiteral("USERNAME"), QStringLiteral("postgres"));
            } else {
                // A failed ASSERT returns from the whole test, so an empty dataset here also ends
                // the cases that would follow.
                ASSERT_TRUE(ds.first());
                ds.edit();
            }
            c.fill(ds);
            ds.post();
            EXPECT_EQ(ds.state(), Dataset::State::Browse);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        // The count is taken outside the try, so a case that threw is also checked against the
        // tables, and a post that reported success without storing anything is caught.
        EXPECT_EQ(count(QString::fromLatin1(c.check)), 1);
    }
    // A statement line and a privilege can also be deleted.
    for (const char* name : {"OraWplBank", "RolesPrivs"}) {
        Dataset& ds = (*module)[QString::fromLatin1(name)];
        const int before = ds.rowCount();
        ds.last();
        ds.remove();
        EXPECT_EQ(ds.rowCount(), before - 1) << name;
    }
    // The table held the seeded line of 50 and the inserted line of 7. One of the two was removed,
    // which leaves 1.
    EXPECT_EQ(count(QStringLiteral("select count(*) from wpl_bank")), 1);
}

TEST_F(CentralModule, ProceduresRunOnTheServer)
{
    Tdb& db = *module;
    // Login roles in PostgreSQL belong to the whole server and outlive a single database, so a
    // fixed name could meet one left by an earlier run. The remainder keeps the name short:
    // 1700000123456 milliseconds gives vt_user_123456. It repeats after 100,000,000 ms, a little
    // under 28 hours.
    const QString login = QStringLiteral("vt_user_%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
    Dataset& check = db[QStringLiteral("OraCheckUser")];
    // The parameter stays set on the dataset, so the later runs of OraCheckUser ask about the same
    // login. The answer is read from RESULT on the same dataset: 0 before the account is added, 2
    // while it exists and 0 again after it is deleted.
    check.setParam(QStringLiteral("UNAME"), login);
    db.ExecProc(QStringLiteral("OraCheckUser"));
    EXPECT_EQ(check.integer(QStringLiteral("RESULT")), 0);

    Dataset& add = db[QStringLiteral("OraAddUser")];
    for (const auto& [k, v] : {std::pair{"UNAME", login}, {"HASH", QStringLiteral("abc")}, {"PASS", QStringLiteral("Tajne1!xy")},
                               {"NAME", QStringLiteral("Jan")}, {"SURNAME", QStringLiteral("Łącki")}, {"DROLE", QStringLiteral("admin")}})
        add.setParam(QString::fromLatin1(k), v);
    db.ExecProc(QStringLiteral("OraAddUser"));
    db.ExecProc(QStringLiteral("OraCheckUser"));
    EXPECT_EQ(check.integer(QStringLiteral("RESULT")), 2);
    // A second account of the same name is refused, and the password stays out of what is said.
    try {
        // The parameters from the first call are still set, so this asks for exactly the same
        // account again.
        db.ExecProc(QStringLiteral("OraAddUser"));
        ADD_FAILURE() << "a duplicate account was added";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("Tajne1!xy")));
    }
    EXPECT_FALSE(readLog().contains(QStringLiteral("Tajne1!xy")));

    Dataset& modify = db[QStringLiteral("OraModifyUser")];
    for (const auto& [k, v] : {std::pair{"UNAME", login}, {"HASH", QStringLiteral("def")}, {"PASS", QStringLiteral("Nowe2@xyz")},
                               {"NAME", QStringLiteral("Janusz")}, {"SURNAME", QStringLiteral("Łącki")},
                               {"DROLE", QStringLiteral("admin")}, {"PASSCHANGE", QStringLiteral("1")}})
        modify.setParam(QString::fromLatin1(k), v);
    db.ExecProc(QStringLiteral("OraModifyUser"));
    // The stored passwd is the value given as HASH, 'def', and not the one given as PASS.
    EXPECT_EQ(count(QStringLiteral("select count(*) from users_narv where name = 'Janusz' and passwd = 'def'")), 1);
    // The deletion has to come last, because the two steps before it act on the account. The check
    // after the loop then expects 0.
    for (const char* proc : {"OraGrantNecessaryPrivs", "OraRevokeNecessaryPrivs", "OraDelUser"}) {
        db[QString::fromLatin1(proc)].setParam(QStringLiteral("UNAME"), login);
        db.ExecProc(QString::fromLatin1(proc));
    }
    db.ExecProc(QStringLiteral("OraCheckUser"));
    EXPECT_EQ(check.integer(QStringLiteral("RESULT")), 0);

    // No result is compared for this procedure; it passes if the call does not throw.
    Dataset& sw = db[QStringLiteral("OraSetWorkers")];
    sw.setParam(QStringLiteral("WID"), 10);
    sw.setParam(QStringLiteral("OID"), QStringLiteral("1"));
    db.ExecProc(QStringLiteral("OraSetWorkers"));
    Dataset& narv = db[QStringLiteral("OraSetWorkersNarv")];
    narv.setParam(QStringLiteral("WID"), 20);
    // 1250 cents is 12.50. The returned text is parsed back into money before comparing, so a
    // different way of writing the same amount, such as 12.5, does not matter.
    narv.setParam(QStringLiteral("NSALDO"), QVariant::fromValue(platform::Money::fromCents(1250)));
    narv.setParam(QStringLiteral("OID"), QStringLiteral("1"));
    db.ExecProc(QStringLiteral("OraSetWorkersNarv"));
    EXPECT_EQ(platform::Money::parse(narv.text(QStringLiteral("RESULT")))->toExactString(),
              platform::Money::fromCents(1250).toExactString());
}

// --- the write guard and multi-row writes

TEST_F(CentralModule, GuardRefusesAPostWhileTheSwitchIsOff)
{
    openMembers();
    // The switch goes off after the module has connected and opened the members, so the refusal
    // depends on the guard reading the switch at the time of the post.
    setSwitch(0);
    Dataset& pay = (*module)[QStringLiteral("OraWplaty_")];
    pay.open();
    const int before = count(QStringLiteral("select count(*) from wplaty_narv"));
    pay.append();
    pay.setValue(QStringLiteral("KWOTA"), QStringLiteral("5"));
    EXPECT_THROW(pay.post(), app::ExSynchroDB);
    // A refused post leaves the new row in the dataset with what was entered, so the caller has to
    // cancel it or post it again. The checks after the cancel make sure that neither a stored row
    // nor an open transaction remains.
    EXPECT_EQ(pay.state(), Dataset::State::Insert);
    pay.cancel();
    EXPECT_EQ(count(QStringLiteral("select count(*) from wplaty_narv")), before);
    EXPECT_FALSE(module->dbBud().transaction(Tdb::SessionName()).inTransaction());
    // An empty table refuses too; a switch of 2 allows.
    adminExec(QStringLiteral("delete from use_modified"));
    EXPECT_FALSE(module->IsWriteAllowedCentral());
    adminExec(QStringLiteral("insert into use_modified (id, switcher) values (1, 2)"));
    EXPECT_TRUE(module->IsWriteAllowedCentral());
    // A post that the server refuses after the guard let it through leaves no transaction open.
    Dataset& ubezp = (*module)[QStringLiteral("OraUbezp")];
    ubezp.open();
    ubezp.edit();
    // The guard allows this write, since the switch is now 2, and the refusal comes from the
    // server because of the value '12'. It exercises the other way a post can fail, after the
    // transaction has been started.
    ubezp.setValue(QStringLiteral("NARV_AKCPT"), QStringLiteral("12"));
    EXPECT_THROW(ubezp.post(), DbError);
    EXPECT_FALSE(module->dbBud().transaction(Tdb::SessionName()).inTransaction());
    ubezp.cancel();
    EXPECT_EQ(count(QStringLiteral("select count(*) from ubezp")), 1);
}

// A central detail's pending edit is posted before the member list moves; a refused one keeps the
// list on the member and writes nothing.
TEST_F(CentralModule, DetailEditIsPostedBeforeTheMemberMoves)
{
    Dataset& members = openMembers();
    Dataset& ubezp = (*module)[QStringLiteral("OraUbezp")];
    ubezp.open();
    // The detail is read again before the edit, so that the edit falls on the current member's row
    // and no delayed reread is left to interfere with it.
    ubezp.flushPendingReread();
    ASSERT_EQ(ubezp.integer(QStringLiteral("WRK_ID")), members.integer(QStringLiteral("WRK_ID")));
    ASSERT_EQ(ubezp.rowCount(), 1);
    ubezp.edit();
    ubezp.setValue(QStringLiteral("NARV_AKCPT"), QStringLiteral("12"));
    // next() posts the pending detail edit first, and the server's refusal comes out of next()
    // itself. The list stays on row 0, the detail stays in Edit with the entered value, and the
    // table still has '2', so the user can correct the value and move again.
    EXPECT_THROW(members.next(), DbError);
    EXPECT_EQ(members.currentRow(), 0);
    EXPECT_EQ(ubezp.state(), Dataset::State::Edit);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ubezp where narv_akcpt = '2'")), 1);
    ubezp.setValue(QStringLiteral("NARV_AKCPT"), QStringLiteral("1"));
    ASSERT_TRUE(members.next());
    EXPECT_EQ(ubezp.state(), Dataset::State::Browse);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ubezp where narv_akcpt = '1'")), 1);
}

// Two national desks, each with its own session: a desk holding an older copy of an insurance
// period cannot write its older dates back; it is told, and saves once it has read the row again.
// A date it wrote itself is kept as the server stored it (to the second), so its next save stands.
TEST_F(CentralModule, TwoDesksKeepEachOthersInsuranceDates)
{
    const auto s = testsupport::postgresServer();
    Tdb other;
    other.SetLogin(s.user, s.password, s_database);
    other.Connect();
    for (Tdb* desk : {module.get(), &other}) {
        Dataset& members = (*desk)[QStringLiteral("OraWorkers")];
        members.setSelectSql(memberQuery());
        members.open();
        (*desk)[QStringLiteral("OraUbezp")].open();
        (*desk)[QStringLiteral("OraUbezp")].flushPendingReread();
    }
    // As the insurance dialog saves: one unit on the session.
    auto save = [](Tdb& desk, const char* field, const QVariant& value) {
        Dataset& ubezp = desk[QStringLiteral("OraUbezp")];
        platform::MultiRowWrite unit(desk.dbBud().transaction(Tdb::SessionName()), {&ubezp});
        ubezp.edit();
        ubezp.setValue(QString::fromLatin1(field), value);
        unit.commit();
    };
    save(*module, "OKRES_DO", QDateTime(QDate(2023, 6, 30), QTime(0, 0)));
    // The two desks changed different fields, OKRES_DO and UWAGI, and it is still a conflict, so
    // the whole row counts and not just the edited field.
    EXPECT_THROW(save(other, "UWAGI", QStringLiteral("z biurka B")), platform::DbConflict);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ubezp_ where okres_do = '2023-06-30' and uwagi is null")), 1);
    // The same save now succeeds with no refresh called in between, so the refused attempt has to
    // leave this desk holding the current row.
    ASSERT_NO_THROW(save(other, "UWAGI", QStringLiteral("z biurka B")));
    // The server rounds 08:00:00.600 to 08:00:01, and the dataset must take over that value. Had
    // it kept the 600 milliseconds, the next save would compare a time that is not in the table
    // and be refused as a conflict with itself.
    ASSERT_NO_THROW(save(other, "OKRES_OD", QDateTime(QDate(2022, 1, 1), QTime(8, 0, 0, 600))));
    EXPECT_EQ(other[QStringLiteral("OraUbezp")].timestamp(QStringLiteral("OKRES_OD")).time(), QTime(8, 0, 1));
    ASSERT_NO_THROW(save(other, "UWAGI", QStringLiteral("jeszcze raz")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from ubezp_ where okres_od = '2022-01-01 08:00:01' "
                                   "and okres_do = '2023-06-30' and uwagi = 'jeszcze raz'")), 1);
}

TEST_F(CentralModule, MultiRowWriteWhoseSecondPostFailsLeavesNothing)
{
    openMembers();
    Tdb& db = *module;
    Dataset& pay = db[QStringLiteral("OraWplaty_")];
    Dataset& saldo = db[QStringLiteral("OraSaldoNarv")];
    pay.open();
    saldo.open();
    const QString payments = QStringLiteral("select count(*) from wplaty_narv");
    const QString balance = QStringLiteral("select kwota from saldo_narv where wrk_id = 10 and relv_id = '1'");
    const int paymentsBefore = count(payments);
    const QString balanceBefore = db.OraScalarText(balance, 0);

    // The second post breaks a constraint (the same payment id twice).
    try {
        // The unit is declared inside the try, so when a post throws it is destroyed before the
        // handler runs, and the first payment is undone before the rows are counted.
        platform::MultiRowWrite unit(db.dbBud().transaction(Tdb::SessionName()), {&pay, &saldo});
        pay.append();
        pay.setValue(QStringLiteral("KWOTA"), QStringLiteral("10"));
        pay.post();
        // The id is known once the first payment has been posted. Giving it to the second one
        // makes the server refuse a post that comes after a successful one in the same unit.
        const QVariant id = pay.value(QStringLiteral("ID"));
        pay.append();
        pay.setValue(QStringLiteral("ID"), id);
        pay.setValue(QStringLiteral("KWOTA"), QStringLiteral("11"));
        pay.post();
        unit.commit();
        ADD_FAILURE() << "the duplicate payment was posted";
    } catch (const DbError&) {
    }
    EXPECT_EQ(count(payments), paymentsBefore);

    // The second post is refused by the guard: the switch went off in between.
    try {
        platform::MultiRowWrite unit(db.dbBud().transaction(Tdb::SessionName()), {&pay, &saldo});
        pay.append();
        pay.setValue(QStringLiteral("KWOTA"), QStringLiteral("10"));
        pay.post();
        // The switch is changed from another session while this unit's transaction is open. The
        // guard has to see the new value inside that transaction, or the balance would be posted
        // on the strength of the earlier check.
        setSwitch(0);
        saldo.edit();
        saldo.setValue(QStringLiteral("KWOTA"), QStringLiteral("40"));
        saldo.post();
        unit.commit();
        ADD_FAILURE() << "the balance was posted while the switch was off";
    } catch (const app::ExSynchroDB&) {
    }
    EXPECT_EQ(count(payments), paymentsBefore);
    EXPECT_EQ(db.OraScalarText(balance, 0), balanceBefore);
    // Taking part in a unit must not leave the dataset changed: once the unit is gone, its posts
    // are committed one by one again.
    EXPECT_TRUE(pay.autoCommit());
}

// --- connection, failures and secrets

TEST_F(CentralModule, KilledSessionGivesOneClearMessage)
{
    Tdb& db = *module;
    openMembers();
    db[QStringLiteral("DT_IZBY")].open();
    // Ends every session on this database except the one sending the statement. The part after the
    // last slash of s_database is the bare database name, so host:5432/name gives name.
    adminExec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = '%1' "
                             "and pid <> pg_backend_pid()")
                  .arg(s_database.section(u'/', -1)));
    // The first attempt finds the session dead and the second starts from a connection already
    // known to be lost. Both have to give the same message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db.OraScalarText(QStringLiteral("select 1"), 0);
            ADD_FAILURE() << "a statement ran on a killed session";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), Tdb::ConnectionLostText()) << attempt << ": " << e.info().ibMessage.toStdString();
        }
    }
    EXPECT_THROW((*module)[QStringLiteral("OraWorkers")].refresh(), DbError);
    const QString log = readLog();
    // SetUp removed the log, so its first entry has to be the message about the lost connection
    // and not a raw server error. The searched word is plain ASCII, which suits the Latin-1
    // reading of the log.
    EXPECT_TRUE(log.startsWith(QStringLiteral("Utracono"))) << log.toStdString();
    EXPECT_FALSE(log.contains(testsupport::postgresServer().password));
    db.Disconnect();
}

TEST_F(CentralModule, IncompleteAccountIsRefusedWithoutTryingToConnect)
{
    // A real listening port makes an attempt to connect visible. If Connect tried the server
    // despite the missing data, the listener would have a connection waiting; none within 100 ms
    // means the refusal came first.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString server = QStringLiteral("127.0.0.1:%1/central").arg(listener.serverPort());
    struct Case {
        const char* login;
        const char* password;
        bool database;
    } cases[] = {{"", "haslo", true}, {"drav", "", true}, {"drav", "haslo", false}, {"", "", false}};
    for (const Case& c : cases) {
        // Removing the log for each case ties the later check to that case: a refusal for missing
        // data must not create the log file at all.
        QFile::remove(platform::errorlog::filePath());
        Tdb db;
        db.SetLogin(QString::fromLatin1(c.login), QString::fromLatin1(c.password), c.database ? server : QString());
        try {
            db.Connect();
            ADD_FAILURE() << "connected without an account";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Błąd odczytu bazy danych!"));
        }
        EXPECT_FALSE(db.Connected());
        EXPECT_FALSE(listener.waitForNewConnection(100)) << c.login << "/" << c.password;
        EXPECT_FALSE(QFile::exists(platform::errorlog::filePath()));
    }
    // The same through the connect string the login composes.
    Tdb db;
    // The form is user/password@host:port/database, and nothing between the slash and the @ means
    // that the password is missing.
    db.SetConnectString(QStringLiteral("drav/@") + server);
    EXPECT_THROW(db.Connect(), DbError);
    EXPECT_FALSE(listener.waitForNewConnection(100));
}

TEST_F(CentralModule, PasswordsStayOutOfTheLogAndTheMessages)
{
    const auto s = testsupport::postgresServer();
    const QString password = QStringLiteral("Zle-Haslo-731");
    const QString connectString = s.user + u'/' + password + u'@' + s_database;
    Tdb db;
    db.SetConnectString(connectString);
    try {
        db.Connect();
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.message().contains(password)) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(connectString));
    }
    const QString log = readLog();
    // The log has to contain something first, because an empty one would pass the next check
    // without proving anything.
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains(password)) << log.toStdString();

    // A server text that quotes a password, as a failed account statement's context would.
    const QString serverText = QStringLiteral("ERROR: x\nCONTEXT: SQL statement \"alter role jan password 'Tajne''1!'\"");
    // A quote inside an SQL text is written twice, so the password here runs on past the '' in its
    // middle. Scrubbing that stopped at the first quote would leave 1! in the message.
    EXPECT_EQ(module->Scrub(serverText),
              QStringLiteral("ERROR: x\nCONTEXT: SQL statement \"alter role jan password '********'\""));
    // The password of the module's own login must also be removed where no SQL quotes mark it:
    // after password= in connection parameters and after the slash in the user/password form.
    EXPECT_FALSE(module->Scrub(QStringLiteral("host=h password=") + s.password).contains(s.password));
    EXPECT_FALSE(module->Scrub(QStringLiteral("login ") + s.user + u'/' + s.password).contains(s.password));
}

} // namespace
