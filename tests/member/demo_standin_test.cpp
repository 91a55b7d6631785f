// The demo's stand-in of the central register (db/local/demo/central_standin.py), started as
// scripts/run starts it on a filled demo register, and asked through the program's own clients:
// the central check of a new member and the history of member data and qualifications.
#include "member/CentralCheck.h"
#include "platform/HttpClient.h"
#include "records/DataHistory.h"

#include "tests/support/HttpFake.h"
#include "tests/support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DemoStandIn : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_fdb = new QString(testsupport::freshLocalDatabase(QStringLiteral("standin")));
        const auto filled = testsupport::runScript(QStringLiteral("db/local/demo/fill"),
                                                   {*s_fdb, QStringLiteral("--members"), QStringLiteral("40")});
        ASSERT_EQ(filled.exitCode, 0) << filled.output.toStdString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("standin"));
            db.setDatabaseName(*s_fdb);
            db.setUserName(QStringLiteral("SYSDBA"));
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            // An active member with a qualification and a workplace, and a member in another state.
            s_member = new QStringList(testsupport::queryRows(db, QStringLiteral(
                "SELECT FIRST 1 W.WRK_ID, W.PESEL, W.NAZWISKO, W.IMIONA, W.NR_IDENT, D.ULICA, P.ULICA, U.ID, U.NR "
                "FROM WORKERS W JOIN DADR D ON D.WRK_ID = W.WRK_ID JOIN PADR P ON P.WRK_ID = W.WRK_ID "
                "JOIN UPRAWNIENIA U ON U.WRK_ID = W.WRK_ID WHERE W.STAN = 1 ORDER BY W.WRK_ID")).value(0).split(u'|'));
            s_struck = new QStringList(testsupport::queryRows(db, QStringLiteral(
                "SELECT FIRST 1 PESEL, STAN FROM WORKERS WHERE STAN BETWEEN 5 AND 8 ORDER BY WRK_ID")).value(0).split(u'|'));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("standin"));
        ASSERT_EQ(s_member->size(), 9);
        // Started as scripts/run starts it, after the fill and before anything else opens the file.
        s_standIn = new testsupport::HttpFake(QStringLiteral("db/local/demo/central_standin.py"), {*s_fdb});
    }
    static void TearDownTestSuite()
    {
        delete s_standIn;
        delete s_member;
        delete s_struck;
        delete s_fdb;
        s_standIn = nullptr;
    }

    static QString host() { return QStringLiteral("127.0.0.1:%1").arg(s_standIn->port()); }
    static member::CentralFetch byPesel(const QString& pesel)
    {
        return member::FetchCentral(platform::HttpClient(), member::CentralPeselUrl(host(), pesel));
    }
    // The client of the history as the demo's update address leads it to the stand-in.
    static records::HistoryClient history()
    {
        return records::HistoryClient(QStringLiteral("http://127.0.0.1:8085/"), s_standIn->port());
    }

    static QString* s_fdb;
    static QStringList* s_member;
    static QStringList* s_struck;
    static testsupport::HttpFake* s_standIn;
};
QString* DemoStandIn::s_fdb = nullptr;
QStringList* DemoStandIn::s_member = nullptr;
QStringList* DemoStandIn::s_struck = nullptr;
testsupport::HttpFake* DemoStandIn::s_standIn = nullptr;

// A new person is not found and may be added; the known PESEL of another chamber's active member,
// and the PESEL of a member of the demo register, are found and block the addition; a struck-off
// member is found but does not block; the check by name lists the register's namesakes.
TEST_F(DemoStandIn, CentralCheckFindsTheRegisterAndTheKnownPesel)
{
    using Result = member::CentralFetch::Result;
    const member::CentralFetch stranger = byPesel(QStringLiteral("85010112345"));
    EXPECT_EQ(stranger.result, Result::Ok);
    EXPECT_TRUE(stranger.persons.empty());

    const member::CentralFetch known = byPesel(QStringLiteral("44051401458"));
    ASSERT_EQ(known.result, Result::Ok);
    ASSERT_EQ(known.persons.size(), 1u);
    EXPECT_EQ(known.persons[0].nazwisko, QStringLiteral("Łącka"));
    EXPECT_TRUE(member::BlocksAddition(known.persons));

    const QStringList& m = *s_member;
    const member::CentralFetch own = byPesel(m[1]);
    ASSERT_EQ(own.persons.size(), 1u);
    EXPECT_EQ(own.persons[0].nr_ident, m[4]);
    EXPECT_EQ(own.persons[0].stan_txt, QStringLiteral("czynny"));
    EXPECT_TRUE(member::BlocksAddition(own.persons));

    ASSERT_EQ(s_struck->size(), 2);
    const member::CentralFetch struck = byPesel((*s_struck)[0]);
    ASSERT_EQ(struck.persons.size(), 1u);
    EXPECT_EQ(struck.persons[0].stan, (*s_struck)[1].toInt());
    EXPECT_FALSE(member::BlocksAddition(struck.persons));

    // Polish letters go out as the program encodes them and come back whole.
    const member::CentralFetch byName = member::FetchCentral(
        platform::HttpClient(), member::CentralNameUrl(host(), m[2].toLower(), m[3].left(2)));
    ASSERT_EQ(byName.result, Result::Ok);
    bool found = false;
    for (const auto& p : byName.persons)
        found = found || (p.pesel == m[1] && p.nazwisko == m[2] && p.imiona == m[3]);
    EXPECT_TRUE(found) << m.join(u' ').toStdString();
    EXPECT_TRUE(member::FetchCentral(platform::HttpClient(),
                                     member::CentralNameUrl(host(), QStringLiteral("Źdźbło"), QStringLiteral("Ołena")))
                    .persons.empty());
}

// The member's data answer with the register's current values and one older version, after which
// the history ends (no change time, so the window's "older" button goes off); a member the
// register did not hold at the start has no history.
TEST_F(DemoStandIn, HistoryShowsTheMembersVersionsAndEnds)
{
    const QStringList& m = *s_member;
    const records::HistoryClient client = history();
    const records::HistoryAnswer newest = client.get(client.dataHistoryUrl(m[0], QStringLiteral("a"), 0, 0, 0, 0));
    ASSERT_EQ(newest.outcome, records::HistoryOutcome::Ok);
    EXPECT_EQ(newest.record.value(QStringLiteral("NAZWISKO")), m[2]);
    EXPECT_EQ(newest.record.value(QStringLiteral("PESEL")), m[1]);
    EXPECT_EQ(newest.record.value(QStringLiteral("DULICA")), m[5]);
    EXPECT_EQ(newest.record.value(QStringLiteral("PULICA")), m[6]);
    for (const char* time : {"W_BEGIN_TIME", "D_BEGIN_TIME", "K_BEGIN_TIME", "P_BEGIN_TIME"})
        EXPECT_FALSE(newest.record.value(QString::fromLatin1(time)).isEmpty()) << time;

    // The home address one version back, the rest as they are; two back the home address ends.
    const records::HistoryAnswer older = client.get(client.dataHistoryUrl(m[0], QStringLiteral("a"), 0, 0, 1, 0));
    ASSERT_EQ(older.outcome, records::HistoryOutcome::Ok);
    EXPECT_NE(older.record.value(QStringLiteral("DULICA")), m[5]);
    EXPECT_EQ(older.record.value(QStringLiteral("PULICA")), m[6]);
    EXPECT_LT(older.record.value(QStringLiteral("D_BEGIN_TIME")), newest.record.value(QStringLiteral("D_BEGIN_TIME")));
    EXPECT_EQ(older.record.value(QStringLiteral("D_UNAME")), QStringLiteral("SYSDBA"));
    const records::HistoryAnswer end = client.get(client.dataHistoryUrl(m[0], QStringLiteral("a"), 0, 0, 2, 0));
    EXPECT_TRUE(end.record.value(QStringLiteral("D_BEGIN_TIME")).isEmpty());
    EXPECT_FALSE(end.record.value(QStringLiteral("W_BEGIN_TIME")).isEmpty());

    const records::HistoryAnswer added = client.get(client.dataHistoryUrl(QStringLiteral("100000"), QStringLiteral("a"), 0, 0, 0, 0));
    ASSERT_EQ(added.outcome, records::HistoryOutcome::Ok);
    EXPECT_TRUE(added.record.value(QStringLiteral("W_BEGIN_TIME")).isEmpty());

    const records::HistoryAnswer qualification = client.get(client.qualificationHistoryUrl(m[7], QStringLiteral("a"), 0));
    ASSERT_EQ(qualification.outcome, records::HistoryOutcome::Ok);
    EXPECT_EQ(qualification.record.value(QStringLiteral("NR")), m[8]);
    EXPECT_FALSE(qualification.record.value(QStringLiteral("SPECJALNOSC")).isEmpty());
    EXPECT_FALSE(qualification.record.value(QStringLiteral("BEGIN_TIME")).isEmpty());
    EXPECT_TRUE(client.get(client.qualificationHistoryUrl(m[7], QStringLiteral("a"), 2))
                    .record.value(QStringLiteral("BEGIN_TIME")).isEmpty());
}

} // namespace
