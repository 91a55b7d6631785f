// The database server goes away in the middle of the work: the killed Firebird of a regional office,
// the central PostgreSQL stopped fast or immediately. The statement import and the allocation stop
// at once with one message, the module's own; the import leaves nothing of its file, the allocation
// keeps the lines it booked before (each in a transaction of its own); once the server is back, the
// next thing the clerk does says again that the program must be started anew. Each back end runs on
// a server of this test's own, so that the servers of the other tests are not disturbed.
#include "app/Session.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "finance/StatementCommands.h"
#include "finance/TfmWplBank.h"
#include "platform/ScriptedUiService.h"
#include "tests/finance/FinanceFixture.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

using namespace finance;
using namespace Qt::StringLiterals;

namespace {

// What the clerk was told besides the Part's own notes of the chosen file's path.
QStringList toldBesides(const platform::ScriptedUiService& ui, const QString& path)
{
    QStringList told;
    for (const auto& m : ui.messages())
        if (m.text != path)
            told << m.text;
    return told;
}

// A statement file of `count` records of member numbers 1.., each line different.
QString statementFile(const QString& name, int count, bool national)
{
    const QString path = testsupport::tempDir() + u'/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the statement file");
    if (!national)
        f.write("01,20240301,Izba\r\n");
    for (int i = 1; i <= count; ++i)
        f.write(national ? QStringLiteral("\"%1\",\"C\",\"2024-03-02\",\"x\",\"2024-03-01\",\"150\",\"00\",\"%2\",\"Wpłata %1\"\r\n")
                               .arg(i)
                               .arg(i % 3 + 1, 6, 10, QChar(u'0'))
                               .toUtf8()
                         : QStringLiteral("02,x,x,x,%1,15000,Wplata %2\r\n").arg(i % 3 + 1, 6, 10, QChar(u'0')).arg(i).toUtf8());
    return path;
}

void chooseFile(platform::ScriptedUiService& ui, const QString& path)
{
    ui.queueDialogScript([path](QDialog& d) {
        auto* dialog = qobject_cast<QFileDialog*>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->selectFile(path);
        return int(QDialog::Accepted);
    });
}

// The statement window as the program opens it, on the modules of one program run, with the
// commands the program gives it.
std::unique_ptr<TfmWplBank> statementWindow(data::TdmFib& local, data::Tdb* central, app::SessionState& session)
{
    RegisterStatementWindow(local, central, session);
    RegisterStatementCommands(local);
    auto window = std::make_unique<TfmWplBank>(local, central, session);
    window->show();
    return window;
}

// What the clerk is told when he clicks the button, one message a line.
std::string toldOnClick(platform::ScriptedUiService& ui, QPushButton* button)
{
    ui.clearRecords();
    QTest::mouseClick(button, Qt::LeftButton);
    return ui.messageTexts().join(u'\n').toStdString();
}

int count(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return -1;
    }
    return q.value(0).toInt();
}

// --- the regional office on a Firebird server that is killed

class KilledFirebird {
public:
    explicit KilledFirebird(testsupport::PrivateFirebird& server) : server(server), file(testsupport::freshLocalDatabase(u"lost"_s))
    {
    }
    QStringList params() const
    {
        return {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.password()};
    }
    QString name() const { return server.databaseName(file); }
    // A connection of the test's own, to look at what stayed.
    QSqlDatabase open(const QString& connection) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QIBASE"_s, connection);
        db.setDatabaseName(name());
        db.setUserName(u"SYSDBA"_s);
        db.setPassword(server.password());
        db.setConnectOptions(u"ISC_DPB_LC_CTYPE=WIN1250"_s);
        if (!db.open())
            ADD_FAILURE() << db.lastError().text().toStdString();
        return db;
    }
    // Kills the server once another attachment holds a transaction that has written `table` rows
    // (visible or not), or once committed rows satisfy `committed`.
    std::unique_ptr<testsupport::StopWhen> killWhen(const QString& condition)
    {
        return std::make_unique<testsupport::StopWhen>([this](const QString& c) { return open(c); }, condition,
                                                       [this] { server.kill(); });
    }

    testsupport::PrivateFirebird& server;
    QString file;
};

const char* const UncommittedInserts =
    "SELECT COUNT(*) FROM MON$TRANSACTIONS T JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$STAT_ID "
    "WHERE T.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND R.MON$RECORD_INSERTS > 0";

TEST(ServerLoss, AKilledFirebirdStopsTheImportAndTheAllocationWithOneMessage)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    testsupport::PrivateFirebird server;
    KilledFirebird db(server);
    {
        data::TdmFib dm;
        dm.Connect(db.name(), db.params());
        for (const char* sql : fintest::LocalSeed)
            dm.ibTransInsert().exec(QString::fromUtf8(sql));
        // Every line and payment takes a moment: the server dies while they are being written.
        for (const char* table : {"WPL_BANK", "WPLATY"})
            dm.ibTransInsert().exec(QStringLiteral("CREATE TRIGGER T_SLOW_%1 FOR %1 BEFORE INSERT AS DECLARE I INTEGER = 0; "
                                                   "BEGIN WHILE (I < 20000) DO I = I + 1; END")
                                        .arg(QLatin1StringView(table)));
        dm.ibTransInsert().exec(u"UPDATE WORKERS SET KONTO_OK = 'ACC1' WHERE WRK_ID = 1"_s);
        for (int i = 1; i <= 300; ++i)
            dm.ibTransInsert().exec(u"INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR) VALUES "
                                    "(:ID, '2025-04-03', 'a', 'ACC1', 10, 1, 0, 0)"_s,
                                    {{u"ID"_s, 100000 + i}});
        dm.Disconnect();
    }
    const QString path = statementFile(u"lost.txt"_s, 2000, false);

    // The import: the server dies with the file's transaction open.
    {
        data::TdmFib dm;
        dm.Connect(db.name(), db.params());
        app::SessionState session;
        session.system.SHORTNRPREFIX = u"FYH"_s;
        session.system.BANK_ACC = u"123456780000000000"_s;
        session.system.RELV_ID_ = u"1"_s;
        const auto window = statementWindow(dm, nullptr, session);
        ui.clearRecords();
        chooseFile(ui, path);
        {
            const auto killer = db.killWhen(QString::fromUtf8(UncommittedInserts));
            QTest::mouseClick(window->bbLoad, Qt::LeftButton);
            ASSERT_TRUE(killer->fired()) << "the import ended before the server was killed";
        }
        EXPECT_EQ(toldBesides(ui, path).join(u'\n').toStdString(), data::ConnectionLostText().toStdString());

        server.restart();
        {
            QSqlDatabase check = db.open(u"check_import"_s);
            EXPECT_EQ(count(check, u"SELECT COUNT(*) FROM WPL_BANK WHERE ID < 100000"_s), 0);
            EXPECT_EQ(count(check, u"SELECT COUNT(*) FROM WPL_WYCIAGI WHERE FILENAME = 'LOST.TXT'"_s), 0);
            check.close();
        }
        QSqlDatabase::removeDatabase(u"check_import"_s);

        // The server is back, the program's connection is not: the next click says so, once.
        EXPECT_EQ(toldOnClick(ui, window->bbCount), data::ConnectionLostText().toStdString());
        window->close();
    }

    // The allocation, after the program was started again: it books line after line, each committed;
    // the server dies between two of them.
    {
        data::TdmFib dm;
        dm.Connect(db.name(), db.params());
        app::SessionState session;
        session.system.RELV_ID_ = u"1"_s;
        const auto window = statementWindow(dm, nullptr, session);
        {
            const auto killer = db.killWhen(u"SELECT COUNT(*) FROM WPLATY WHERE BWPLID IS NOT NULL"_s);
            EXPECT_EQ(toldOnClick(ui, window->bbAdd), data::ConnectionLostText().toStdString());
            ASSERT_TRUE(killer->fired()) << "the allocation ended before the server was killed";
        }

        server.restart();
        {
            QSqlDatabase check = db.open(u"check_allocation"_s);
            const int booked = count(check, u"SELECT COUNT(*) FROM WPLATY WHERE BWPLID IS NOT NULL"_s);
            EXPECT_GT(booked, 0);
            EXPECT_LT(booked, 300);
            // Each line is wholly booked or not at all.
            EXPECT_EQ(count(check, u"SELECT COUNT(*) FROM WPL_BANK WHERE PRZYDZ = 1"_s), booked);
            EXPECT_EQ(count(check, u"SELECT COUNT(*) FROM SALDO WHERE WRK_ID = 1 AND KWOTA = 100 + 10 * %1"_s.arg(booked)), 1);
            check.close();
        }
        QSqlDatabase::removeDatabase(u"check_allocation"_s);
        EXPECT_EQ(toldOnClick(ui, window->bbAdd), data::ConnectionLostText().toStdString());
        window->close();
    }
}

// --- the national office on a PostgreSQL server that is stopped

// The central seed and `more` statements in a database of the private server.
void seedCentral(const testsupport::PrivatePostgres& server, const QString& database, std::initializer_list<const char*> more)
{
    {
        QSqlDatabase db = server.open(u"seed"_s, database);
        QSqlQuery q(db);
        for (const char* sql : fintest::CentralSeed)
            EXPECT_TRUE(q.exec(QString::fromUtf8(sql))) << q.lastError().text().toStdString();
        for (const char* sql : more)
            EXPECT_TRUE(q.exec(QString::fromUtf8(sql))) << sql << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"seed"_s);
}

// The central module logs in to a database of the private server as the test's administrator.
void setLogin(data::Tdb& central, const testsupport::PrivatePostgres& server, const QString& database)
{
    const QString login = server.connectString(database);
    const QString account = login.section(u'@', 0, 0);
    central.SetLogin(account.section(u'/', 0, 0), account.section(u'/', 1), login.section(u'@', 1));
}

TEST(ServerLoss, AStoppedCentralServerStopsTheImportAndTheAllocationWithOneMessage)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    testsupport::PrivatePostgres server;
    const QString database = server.freshDatabase();
    const auto look = [&](const QString& sql) {
        const QString name = u"look"_s;
        int n = -1;
        {
            QSqlDatabase db = server.open(name, database);
            n = count(db, sql);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return n;
    };
    const auto stopWhen = [&](const QString& condition, const QString& mode) {
        return std::make_unique<testsupport::StopWhen>([&](const QString& c) { return server.open(c, database); },
                                                       condition, [&server, mode] { server.stop(mode); });
    };
    // The server stops while the work stands still at a known point, however busy the machine:
    // the import at its second line (the file's transaction open and written), the allocation at
    // its second booking (the first one committed). Until the server stops, the row waits.
    seedCentral(server, database,
                {"create function held_line() returns trigger language plpgsql as $$ begin "
                 "if new.id < 100000 and exists (select 1 from drav.wpl_bank where id < 100000) then "
                 "perform pg_sleep(120); end if; return new; end $$",
                 "create function held_booking() returns trigger language plpgsql as $$ begin "
                 "if exists (select 1 from drav.wplaty_narv where bwplid is not null) then perform pg_sleep(120); end if; "
                 "return new; end $$",
                 "create trigger t_held before insert on drav.wpl_bank for each row execute function held_line()",
                 "create trigger t_held before insert on drav.wplaty_narv for each row execute function held_booking()",
                 "update workers set konto_kr = 'ACC1' where wrk_id = 1",
                 "insert into wpl_bank (id, data, data_stempel, opis, konto, kwota, zatw, przydz) "
                 "select 100000 + g, '2025-04-03', '2025-04-03', 'a', 'ACC1', 10, 1, 0 from generate_series(1, 300) g"});
    fintest::OfficeDb local(Office::Regional);
    const QString path = statementFile(u"krajowy_lost.csv"_s, 2000, true);
    const auto connect = [&](data::Tdb& central) {
        setLogin(central, server, database);
        central.Connect();
    };
    app::SessionState session;
    session.settings.AppType = u"BK"_s;
    session.settings.BankAcc = u"123456780000000000"_s;

    // The import: the server is stopped fast, with the file's transaction open.
    {
        data::Tdb central;
        connect(central);
        const auto window = statementWindow(*local.local, &central, session);
        chooseFile(ui, path);
        {
            const auto stopper = stopWhen(u"select count(*) from pg_stat_activity where datname = current_database() "
                                          "and pid <> pg_backend_pid() and backend_xid is not null"_s,
                                          u"fast"_s);
            EXPECT_EQ(toldOnClick(ui, window->bbLoad), data::Tdb::ConnectionLostText().toStdString());
            ASSERT_TRUE(stopper->fired()) << "the import ended before the server was stopped";
        }

        server.restart();
        EXPECT_EQ(look(u"select count(*) from wpl_bank where id < 100000"_s), 0);
        EXPECT_EQ(look(u"select count(*) from wpl_wyciagi where filename = 'KRAJOWY_LOST.CSV'"_s), 0);
        EXPECT_EQ(toldOnClick(ui, window->bbCount), data::Tdb::ConnectionLostText().toStdString());
        window->close();
        central.Disconnect();
    }

    // The allocation after a new start: the server is stopped as in a crash between two bookings.
    {
        data::Tdb central;
        connect(central);
        const auto window = statementWindow(*local.local, &central, session);
        {
            const auto stopper = stopWhen(u"select count(*) from wplaty_narv where bwplid is not null"_s, u"immediate"_s);
            EXPECT_EQ(toldOnClick(ui, window->bbAdd), data::Tdb::ConnectionLostText().toStdString());
            ASSERT_TRUE(stopper->fired()) << "the allocation ended before the server was stopped";
        }

        server.restart();
        const int booked = look(u"select count(*) from wplaty_narv where bwplid is not null"_s);
        EXPECT_EQ(booked, 1);
        EXPECT_EQ(look(u"select count(*) from wpl_bank where przydz = 1"_s), booked);
        EXPECT_EQ(toldOnClick(ui, window->bbAdd), data::Tdb::ConnectionLostText().toStdString());
        window->close();
        central.Disconnect();
    }
}

// A central server told to stop while the session is open refuses every new link (SQLSTATE 57P03)
// and lets the open session go on: whatever link the allocation opens then is a lost connection,
// told once, in the module's words; so is a link of the session first used then.
TEST(ServerLoss, ACentralServerShuttingDownIsALostConnectionToldOnce)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService guard(ui);
    testsupport::PrivatePostgres server;
    const QString database = server.freshDatabase();
    seedCentral(server, database,
                {"update workers set konto_kr = 'ACC1' where wrk_id = 1",
                 "insert into wpl_bank (id, data, data_stempel, opis, konto, kwota, zatw, przydz) "
                 "select 100000 + g, '2025-04-03', '2025-04-03', 'a', 'ACC1', 10, 1, 0 from generate_series(1, 5) g"});
    fintest::OfficeDb local(Office::Regional);
    app::SessionState session;
    session.settings.AppType = u"BK"_s;
    session.settings.BankAcc = u"123456780000000000"_s;
    // A session of the test's own stays open to the end, so that the server is still shutting down,
    // not gone, when the second login comes (a smart stop ends once its last session has).
    QSqlDatabase holder = server.open(u"holder"_s, database);
    ASSERT_TRUE(holder.isOpen());
    {
        data::Tdb central;
        setLogin(central, server, database);
        central.Connect();
        const auto window = statementWindow(*local.local, &central, session);
        server.stop(u"smart"_s);
        EXPECT_EQ(toldOnClick(ui, window->bbAdd), data::Tdb::ConnectionLostText().toStdString());
        // A further link of the session is the same lost connection, told once an action.
        ui.clearRecords();
        platform::beginUserAction();
        try {
            central.dbBud().transaction(u"another"_s).queryValue(u"select 1"_s);
            ADD_FAILURE() << "a link opened while the server shuts down";
        } catch (const platform::DbError& e) {
            EXPECT_TRUE(e.connectionLost());
        }
        EXPECT_EQ(ui.messageTexts().join(u'\n').toStdString(), data::Tdb::ConnectionLostText().toStdString());
        window->close();
        central.Disconnect();
    }
    // A login meanwhile is refused as a login is: no lost connection, nothing told by the module.
    {
        ui.clearRecords();
        platform::beginUserAction();
        data::Tdb central;
        setLogin(central, server, database);
        try {
            central.Connect();
            ADD_FAILURE() << "a login while the server shuts down";
        } catch (const platform::DbError& e) {
            EXPECT_FALSE(e.connectionLost());
            EXPECT_TRUE(e.serverShuttingDown());
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(platform::dbtext::cannotOpen))) << e.what();
        }
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    }
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"holder"_s);
}

} // namespace
