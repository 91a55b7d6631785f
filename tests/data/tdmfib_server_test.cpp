// The local data module against the private Firebird server: a connection lost while the member
// list is open gives the user one clear message and no crash, and the details of the member do not
// pile further messages on it.
#include "data/TdmFib.h"
#include "platform/DbError.h"
#include "platform/ScriptedUiService.h"
#include "tests/data/FibTestSupport.h"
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

TEST(TdmFibServer, LostConnectionGivesOneClearMessageAndNoCascade)
{
    platform::ScriptedUiService script;
    platform::ScopedUiService guard(script);
    QDir::setCurrent(testsupport::tempDir());
    const testsupport::FirebirdServer server = testsupport::firebirdServer();
    const QString name = testsupport::freshServerDatabase(u"lost"_s);

    data::TdmFib dm;
    dm.Connect(name, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword});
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

    // An administrator (or the server going down) ends every attachment of the module.
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(u"QIBASE"_s, u"killer"_s);
        admin.setDatabaseName(name);
        admin.setUserName(u"SYSDBA"_s);
        admin.setPassword(server.sysdbaPassword);
        ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
        QSqlQuery q(admin);
        ASSERT_TRUE(q.exec(u"DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"_s))
            << q.lastError().text().toStdString();
        q.finish();
        admin.close();
    }
    QSqlDatabase::removeDatabase(u"killer"_s);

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

} // namespace
