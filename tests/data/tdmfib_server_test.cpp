// The local data module against the private Firebird server: a connection lost while the member
// list is open gives the user one clear message and no crash, and the details of the member do not
// pile further messages on it; two desks on one database never write back each other's changes.
#include "data/TdmFib.h"
#include "platform/DbError.h"
#include "platform/ScriptedUiService.h"
#include "tests/data/FibTestSupport.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using platform::Dataset;

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class TdmFibServer : public ::testing::Test {
protected:
    void SetUp() override { QDir::setCurrent(testsupport::tempDir()); }
    // Connects the module as the login does, to a database of the private server.
    void connect(data::TdmFib& dm, const QString& database)
    {
        dm.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword});
    }

    // The server's port, and a database name that reaches the server through `line`.
    int serverPort() const { return server.address.section(u'/', 1).toInt(); }
    QString throughLine(QString database, const testsupport::TcpProxy& line) const
    {
        return database.replace(server.address, u"127.0.0.1/"_s + QString::number(line.port()));
    }

    platform::ScriptedUiService script;
    platform::ScopedUiService guard{script};
    const testsupport::FirebirdServer server = testsupport::firebirdServer();
};

TEST_F(TdmFibServer, LostConnectionGivesOneClearMessageAndNoCascade)
{
    const QString name = testsupport::freshServerDatabase(u"lost"_s);
    testsupport::TcpProxy line(serverPort());
    data::TdmFib dm;
    connect(dm, throughLine(name, line));
    for (int i = 0; i < 3; ++i)
        dm.ibTransInsert().exec(u"INSERT INTO WORKERS (NAZWISKO, IMIONA, STAN, SHORT_NR) VALUES ('Nowak', 'Jan', 1, :N)"_s,
                                {{u"N"_s, QString::number(100 + i)}});
    Dataset& w = dm[u"IBTWorkers"_s];
    w.open();
    const QStringList details{u"IBTDAdr"_s, u"IBTKAdr"_s, u"IBTWplaty"_s, u"IBTSaldo"_s, u"FbSD"_s,
                              u"IBTLocalLimits"_s, u"IBTUbezp"_s, u"IBTZawiesz"_s, u"IBTHistory"_s};
    for (const QString& d : details)
        fibtest::openWithMasters(dm[d]);
    ASSERT_EQ(w.rowCount(), 3);

    // The line to the server drops: every attachment of the module ends with it.
    line.cut();

    // The user goes on scrolling: every move that reaches the database fails, the program stays up.
    int failures = 0;
    for (int i = 0; i < 6; ++i) {
        try {
            if (!w.next())
                w.first();
        } catch (const platform::DbError&) {
            ++failures;
        }
        spin(200); // the waiting details re-read after the scrolling stops
    }
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(dm.ConnectionLost());
    ASSERT_EQ(script.messages().size(), 1u) << script.messageTexts().join(u"\n").toStdString();
    EXPECT_EQ(script.lastMessage(), data::ConnectionLostText());
    try {
        dm.IBTTmpQuery().setSql(u"SELECT COUNT(*) FROM WORKERS"_s);
        dm.IBTTmpQuery().QueryValue();
        ADD_FAILURE() << "a statement ran without a connection";
    } catch (const platform::DbError&) {
    }
    EXPECT_EQ(script.messages().size(), 1u);
    dm.Disconnect();
}

// Two desks of one office on the server database, each with its own connection: a desk holding an
// older copy of a member, of his suspension or of his limits cannot write the older dates and
// balances back; it is told, and saves once it has read the row again.
TEST_F(TdmFibServer, TwoDesksKeepEachOthersDatesAndBalances)
{
    const QString name = testsupport::freshServerDatabase(u"desks"_s);
    data::TdmFib a, b;
    connect(a, name);
    connect(b, name);
    platform::Transaction& tx = a.ibTransInsert();
    // A stamp with a fraction finer than the millisecond the driver reads, as older rows hold.
    tx.exec(u"INSERT INTO WORKERS (NAZWISKO, IMIONA, STAN, SHORT_NR, DATAWYDRUKU) "
            "VALUES ('Nowak', 'Jan', 1, '100', CAST('2024-05-06 10:20:30.1234' AS TIMESTAMP))"_s);
    const QVariant wrkId = tx.queryValue(u"SELECT MAX(WRK_ID) FROM WORKERS"_s);
    tx.exec(u"INSERT INTO ZAWIESZ (WRK_ID, RODZAJ, DATA_OD, VALID) VALUES (:W, 2, CAST('2024-01-01' AS TIMESTAMP), '1')"_s,
            {{u"W"_s, wrkId}});
    auto stored = [&tx, &wrkId](const QString& sql) { return tx.queryValue(sql, {{u"W"_s, wrkId}}); };
    for (data::TdmFib* desk : {&a, &b})
        for (const QString& d : {u"IBTWorkers"_s, u"IBTZawiesz"_s, u"IBTLocalLimits"_s})
            fibtest::openWithMasters((*desk)[d]);
    auto save = [](Dataset& d, const QString& field, const QVariant& value) {
        d.edit();
        d.setValue(field, value);
        d.post();
    };
    const QDateTime validTo(QDate(2026, 12, 31), QTime(0, 0));

    // The member: desk A sets the certificate's validity, desk B changes only the remarks.
    Dataset& wa = a[u"IBTWorkers"_s];
    Dataset& wb = b[u"IBTWorkers"_s];
    save(wa, u"DATAWAZNOSCI"_s, validTo);
    EXPECT_THROW(save(wb, u"UWAGI"_s, u"z biurka B"_s), platform::DbConflict);
    EXPECT_EQ(stored(u"SELECT DATAWAZNOSCI FROM WORKERS WHERE WRK_ID = :W"_s).toDateTime(), validTo);
    EXPECT_TRUE(stored(u"SELECT UWAGI FROM WORKERS WHERE WRK_ID = :W"_s).isNull());
    wb.cancel();
    wb.refreshCurrentRow();
    ASSERT_NO_THROW(save(wb, u"UWAGI"_s, u"z biurka B"_s));
    ASSERT_NO_THROW(save(wb, u"UWAGI"_s, u"jeszcze raz"_s)); // its own row again
    EXPECT_EQ(stored(u"SELECT DATAWAZNOSCI FROM WORKERS WHERE WRK_ID = :W"_s).toDateTime(), validTo);

    // His suspension: desk A ends it, desk B's older copy neither changes nor deletes it.
    Dataset& za = a[u"IBTZawiesz"_s];
    Dataset& zb = b[u"IBTZawiesz"_s];
    save(za, u"DATA_DO"_s, validTo);
    EXPECT_THROW(save(zb, u"UWAGI"_s, u"z biurka B"_s), platform::DbConflict);
    zb.cancel();
    EXPECT_THROW(zb.remove(), platform::DbConflict);
    EXPECT_EQ(stored(u"SELECT DATA_DO FROM ZAWIESZ WHERE WRK_ID = :W"_s).toDateTime(), validTo);
    zb.refreshCurrentRow();
    ASSERT_NO_THROW(save(zb, u"UWAGI"_s, u"z biurka B"_s));

    // His limits: desk A books a payment and the balances are recomputed; desk B's card, read
    // before, posts a new group as the card does, in one unit.
    tx.exec(u"UPDATE SALDO SET KWOTA = KWOTA + 100 WHERE WRK_ID = :W"_s, {{u"W"_s, wrkId}});
    tx.exec(u"EXECUTE PROCEDURE SET_WORKERS_WPLATY (:W)"_s, {{u"W"_s, wrkId}});
    const QVariant balance = stored(u"SELECT SALDO FROM LOCALLIMITS WHERE WRK_ID = :W"_s);
    Dataset& limits = b[u"IBTLocalLimits"_s];
    auto cardSavesGroup = [&b, &limits](const QString& group) {
        platform::MultiRowWrite unit(b.ibTransInsert(), {&limits});
        limits.edit();
        limits.setValue(u"GRUPA"_s, group);
        unit.commit();
    };
    EXPECT_THROW(cardSavesGroup(u"G1"_s), platform::DbConflict);
    EXPECT_EQ(stored(u"SELECT SALDO FROM LOCALLIMITS WHERE WRK_ID = :W"_s), balance);
    EXPECT_TRUE(stored(u"SELECT GRUPA FROM LOCALLIMITS WHERE WRK_ID = :W"_s).isNull());
    // The failed unit read the limits again: the card saves, and saves its own row again, an empty
    // group stored as none.
    ASSERT_NO_THROW(cardSavesGroup(QString(u""_s)));
    ASSERT_NO_THROW(cardSavesGroup(u"G2"_s));
    EXPECT_EQ(stored(u"SELECT GRUPA FROM LOCALLIMITS WHERE WRK_ID = :W"_s).toString(), u"G2"_s);
    EXPECT_EQ(stored(u"SELECT SALDO FROM LOCALLIMITS WHERE WRK_ID = :W"_s), balance);
    a.Disconnect();
    b.Disconnect();
}

} // namespace

// The module opens the links of its transactions when they are first used, not with the
// connection: a link first used after the server has stopped taking this desk is a connection
// lost, told once, like one lost while open.
TEST_F(TdmFibServer, LinksOpenAtFirstUseAndOneThatCannotIsALostConnectionToldOnce)
{
    const QString name = testsupport::freshServerDatabase(u"later"_s);
    const QString user = u"LATER_%1"_s.arg(QCoreApplication::applicationPid());
    QSqlDatabase admin = QSqlDatabase::addDatabase(u"QIBASE"_s, u"later_admin"_s);
    admin.setDatabaseName(name);
    admin.setUserName(u"SYSDBA"_s);
    admin.setPassword(server.sysdbaPassword);
    ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
    const auto run = [&admin](const QString& sql) {
        admin.transaction();
        QSqlQuery q(admin);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        q.finish();
        admin.commit();
    };
    const auto attachments = [&admin, &user] {
        admin.transaction();
        QSqlQuery q(admin);
        q.exec(u"SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$USER = '%1'"_s.arg(user));
        const int n = q.next() ? q.value(0).toInt() : -1;
        q.finish();
        admin.commit();
        return n;
    };
    run(u"CREATE OR ALTER USER %1 PASSWORD 'Pierwsze1'"_s.arg(user));
    {
        testsupport::TcpProxy line(serverPort());
        data::TdmFib dm;
        dm.Connect(throughLine(name, line), {u"lc_ctype=WIN1250"_s, u"user_name="_s + user, u"password=Pierwsze1"_s});
        EXPECT_EQ(attachments(), 1); // ibTrans only
        EXPECT_EQ(dm.ibTransDT().queryValue(u"SELECT 7 FROM RDB$DATABASE"_s).toInt(), 7);
        EXPECT_EQ(attachments(), 2);
        EXPECT_TRUE(script.messages().empty());

        // The line to the server drops: the desk's attachments end and it can attach no more.
        line.cut();
        try {
            dm.ibTransXLS().queryValue(u"SELECT 7 FROM RDB$DATABASE"_s);
            ADD_FAILURE() << "a link opened on a server that refuses the desk";
        } catch (const platform::DbError& e) {
            EXPECT_EQ(e.info().kind, platform::DbErrorKind::ConnectionLost);
        }
        EXPECT_TRUE(dm.ConnectionLost());
        ASSERT_EQ(script.messages().size(), 1u) << script.messageTexts().join(u"\n").toStdString();
        EXPECT_EQ(script.lastMessage(), data::ConnectionLostText());
        for (platform::Transaction* t : {&dm.ibTransXLS(), &dm.ibTrans(), &dm.ibTransInsert()})
            EXPECT_THROW(t->queryValue(u"SELECT 7 FROM RDB$DATABASE"_s), platform::DbError) << t->name().toStdString();
        EXPECT_EQ(script.messages().size(), 1u) << script.messageTexts().join(u"\n").toStdString();
        dm.Disconnect();
    }
    run(u"DROP USER %1"_s.arg(user));
    admin.close();
    admin = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"later_admin"_s);
}
