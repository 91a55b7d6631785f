// The data-history windows offscreen against the loopback HTTP fake: the exact requests, the
// Windows-1250 answers whatever they declare, the version steps and the failures.
#include "app/Session.h"
#include "platform/HttpClient.h"
#include "records/TfmDataHistory.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/HttpFake.h"

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>

using namespace recordstest;

namespace {

// One HTTP fake serves the whole suite, while database and windows are rebuilt for each test. Its
// request log therefore runs on across tests, and expectations look at the last entry.
class DataHistoryTest : public RecordsTest {
protected:
    static void SetUpTestSuite() { s_fake = new testsupport::HttpFake(); }
    static void TearDownTestSuite()
    {
        delete s_fake;
        s_fake = nullptr;
    }
    void SetUp() override
    {
        RecordsTest::SetUp();
        app::SessionState& session = app::Application::instance().session();
        session.system.WEBUPDATEURL = QStringLiteral("http://127.0.0.1:8080/");
        session.system.RELV_ID_ = QStringLiteral("12");
        // These members exist to draw a faulty answer from the fake, as the failure table below
        // lists. arg replaces all three %1 at once: 66 gives WRK_ID 66, 'QEV/BO/0066' and '0066'.
        for (int id : {66, 67, 68, 69, 70})
            fib.ibTransInsert().exec(QStringLiteral("INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) "
                                                    "VALUES (%1, 'QEV/BO/00%1', '00%1', 'Test', 'Jan', 1)").arg(id));
        // IBTWorkers was opened before these rows were inserted, so it is read again, and in full,
        // for goTo to find them.
        ds("IBTWorkers").refresh();
        ds("IBTWorkers").fetchAll();
        goTo(1);
    }
    // Points the window at the fake.
    template <class Window>
    void aim(Window& window, int port = s_fake->port())
    {
        // The window sends its first request when shown, so aim must come before execDialog; a
        // later call affects the next request. The short time-out keeps the slow-answer case to
        // about 1.5 seconds.
        window.service.port = port;
        window.service.http.totalTimeoutMs = 1500;
    }
    static QString lastRequest()
    {
        // Asks the fake for its log, so the check sees what was really sent. The tests rely on the
        // answer not ending with this fetch's own entry. An empty log gives an empty string, since
        // last() needs at least one line.
        const QStringList lines = QString::fromLatin1(platform::HttpClient().get(s_fake->url(QStringLiteral("/requests.log"))).body)
                                      .split(u'\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }
    static QString text(QDialog& d, const char* label) { return child<QLabel>(d, label)->text(); }
    static bool enabled(QDialog& d, const char* button) { return child<QToolButton>(d, button)->isEnabled(); }

    static testsupport::HttpFake* s_fake;
};

testsupport::HttpFake* DataHistoryTest::s_fake = nullptr;

} // namespace

// Versions count steps back from the newest, which is 0: a request carries the count and the label
// shows it negated. The script runs inside execDialog, after the first answer is in, so it must be
// queued beforehand.
TEST_F(DataHistoryTest, DataHistoryShowsTheNewestVersionsAndStepsOneSection)
{
    records::TfmDataHistory window(fib, app::Application::instance().session());
    aim(window);
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_EQ(lastRequest(), QStringLiteral("/talv/dane_osobowe?wid=1&oid=12&w_ver=0&k_ver=0&d_ver=0&p_ver=0"));
        // Windows-1250 bytes under a UTF-8 declaration and a UTF-8 header.
        EXPECT_EQ(text(d, "lNazwiskoVal"), QStringLiteral("Żółkiewska"));
        EXPECT_EQ(text(d, "lMiejsceUrVal"), QStringLiteral("Łódź"));
        EXPECT_EQ(text(d, "lDataUrVal"), QStringLiteral("2011-05-03"));
        EXPECT_EQ(text(d, "lKontoOkrVal"), QString());
        // Date and author are joined by a comma and a space; with no date the separator stays, as
        // in ", jan" below.
        EXPECT_EQ(text(d, "lZmianaValOs"), QStringLiteral("2012-03-04 10:11:12, zmiana systemowa"));
        EXPECT_EQ(text(d, "lZmianaValDom"), QStringLiteral("2013-01-02 03:04:05, sysdba"));
        EXPECT_EQ(text(d, "lZmianaValKor"), QStringLiteral(", jan"));
        EXPECT_EQ(text(d, "lUlicaValDom"), QStringLiteral("ul. Piękna 1"));
        EXPECT_EQ(text(d, "lKodIPocztaValDom"), QStringLiteral("90-001 Łódź"));
        // The correspondence address has a single version here, so it has no step back; the Next
        // buttons are off because 0 is already the newest.
        EXPECT_FALSE(enabled(d, "sbAdresKorespondencyjnyPrev"));
        for (const char* next : {"sbDaneOsoboweNext", "sbAdresDomowyNext", "sbAdresKorespondencyjnyNext", "sbAdresMiejscaPracyNext"})
            EXPECT_FALSE(enabled(d, next)) << next;
        for (const char* version : {"lDaneOsValVer", "lAdrDomValVer", "lAdrKorValVer", "lAdrPracaValVer"})
            EXPECT_EQ(text(d, version), QStringLiteral("0")) << version;

        // One step on the work address and two on the home address give p_ver=1 and d_ver=2. Each
        // request carries all four counters, so stepping one section must leave the others as they
        // were.
        click(d, "sbAdresMiejscaPracyPrev");
        click(d, "sbAdresDomowyPrev");
        click(d, "sbAdresDomowyPrev");
        EXPECT_EQ(lastRequest(), QStringLiteral("/talv/dane_osobowe?wid=1&oid=12&w_ver=0&k_ver=0&d_ver=2&p_ver=1"));
        EXPECT_EQ(text(d, "lAdrDomValVer"), QStringLiteral("-2"));
        EXPECT_EQ(text(d, "lAdrPracaValVer"), QStringLiteral("-1"));
        EXPECT_EQ(text(d, "lUlicaValDom"), QStringLiteral("ul. Stara 2"));
        EXPECT_FALSE(enabled(d, "sbAdresDomowyPrev")); // the oldest version
        EXPECT_TRUE(enabled(d, "sbAdresDomowyNext"));
        click(d, "sbAdresDomowyNext");
        EXPECT_EQ(lastRequest(), QStringLiteral("/talv/dane_osobowe?wid=1&oid=12&w_ver=0&k_ver=0&d_ver=1&p_ver=1"));
        EXPECT_TRUE(ui.messages().empty());
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(window);

    // Every show starts again at the newest versions.
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_EQ(lastRequest(), QStringLiteral("/talv/dane_osobowe?wid=1&oid=12&w_ver=0&k_ver=0&d_ver=0&p_ver=0"));
        EXPECT_EQ(text(d, "lAdrDomValVer"), QStringLiteral("0"));
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(window);
}

// Each case opens on member 1 with a good answer, then makes the next request fail. An answer that
// arrives but cannot be read keeps the window open; an HTTP error, a time-out or a refused
// connection closes it.
TEST_F(DataHistoryTest, DataHistoryFailuresKeepTheLabelsOrCloseTheWindow)
{
    struct Case {
        int member;
        bool refusedPort;
        QString message;
        bool closes;
    };
    const Case cases[] = {
        {66, false, records::HistoryBadXmlText, false},       // an HTML page
        {67, false, records::HistoryBadXmlText, false},       // an empty body
        {68, false, records::HistoryBadXmlText, false},       // a document element without a record
        {69, false, records::HistoryNoConnectionText, true},  // HTTP 500
        {70, false, records::HistoryNoConnectionText, true},  // past the time-out
        {1, true, records::HistoryNoConnectionText, true},    // nothing listens
    };
    for (const Case& c : cases) {
        records::TfmDataHistory window(fib, app::Application::instance().session());
        aim(window);
        ui.queueDialogScript([&](QDialog& d) {
            EXPECT_EQ(text(d, "lNazwiskoVal"), QStringLiteral("Żółkiewska"));
            // The request uses the member current at the click, so moving while the window is open
            // is enough to pick the faulty answer.
            goTo(c.member);
            if (c.refusedPort)
                aim(window, testsupport::closedLoopbackPort());
            click(d, "sbDaneOsobowePrev");
            EXPECT_EQ(ui.lastMessage(), c.message) << c.member;
            // Lets a close that waits in the event queue happen before visibility is checked.
            QCoreApplication::processEvents();
            EXPECT_EQ(!d.isVisible(), c.closes) << c.member;
            EXPECT_EQ(text(d, "lNazwiskoVal"), QStringLiteral("Żółkiewska")) << c.member;
            // Still 0, not -1: a failed step must not move the version.
            EXPECT_EQ(text(d, "lDaneOsValVer"), QStringLiteral("0")) << c.member;
            return int(QDialog::Rejected);
        });
        platform::ui().execDialog(window);
        // Cleared so that the next case cannot pass on this one's message.
        ui.clearRecords();
        goTo(1);
    }
}

TEST_F(DataHistoryTest, QualificationHistoryStepsBackToTheFirstVersion)
{
    ds("IBTUprawnienia").refresh();
    // Without a qualification row id stays empty, and the expected query then has nothing after
    // uid=.
    const QString id = ds("IBTUprawnienia").rowCount() > 0 ? ds("IBTUprawnienia").text(QStringLiteral("ID")) : QString();
    records::TfmHistoriaUprawnien window(fib, app::Application::instance().session());
    aim(window);
    ui.queueDialogScript([&](QDialog& d) {
        const QString query = QStringLiteral("/talv/uprawnienie?uid=") + id + QStringLiteral("&oid=12&u_ver=");
        EXPECT_EQ(lastRequest(), query + QStringLiteral("0"));
        EXPECT_EQ(text(d, "laDataWydaniaVal"), QStringLiteral("2005-07-01"));
        EXPECT_EQ(text(d, "laWydanePrzezVal"), QStringLiteral("Wojewoda Łódzki"));
        EXPECT_EQ(text(d, "laZmianaValOs"), QStringLiteral("2015-05-05 05:05:05, zmiana systemowa"));
        EXPECT_FALSE(enabled(d, "sbHistoriaUprawnienNext"));
        // Three steps back from 0 reach u_ver=3, the first version, where Prev goes off; one Next
        // then asks for 3 - 1 = 2.
        for (int i = 0; i < 3; ++i)
            click(d, "sbHistoriaUprawnienPrev");
        EXPECT_EQ(lastRequest(), query + QStringLiteral("3"));
        EXPECT_EQ(text(d, "laVersion"), QStringLiteral("-3"));
        EXPECT_EQ(text(d, "laZmianaValOs"), QStringLiteral(", zmiana systemowa"));
        EXPECT_FALSE(enabled(d, "sbHistoriaUprawnienPrev"));
        click(d, "sbHistoriaUprawnienNext");
        EXPECT_EQ(lastRequest(), query + QStringLiteral("2"));
        EXPECT_EQ(text(d, "laVersion"), QStringLiteral("-2"));
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(window);

    // Reached from the qualifications tab; a lost service closes it with the message.
    app::Application::instance().session().system.WEBUPDATEURL = QStringLiteral("x");
    // The command creates this window itself, so aim cannot reach it; the unusable address set
    // above makes the request fail instead.
    run("bbHistoriaUprawnienClick");
    EXPECT_EQ(ui.lastMessage(), records::HistoryNoConnectionText);
}
