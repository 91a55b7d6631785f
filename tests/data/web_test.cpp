// The web service client and the member-number check window against the fake HTTP(S) server on
// loopback: the address requested, the answer's decoding, every kind of failure (one message, an
// empty answer, a window that goes on working), verified TLS and a token that no log shows.
#include "data/TdbWeb.h"
#include "data/TfmCheckOsoba.h"
#include "data/TfmDBMonitor.h"
#include "platform/ScriptedUiService.h"
#include "platform/TextCodec.h"
#include "tests/support/HttpFake.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using data::TdbWeb;
using data::TfmCheckOsoba;

namespace {

const QString Token = QStringLiteral("AbCdEfGhIj0123456789");
const QString NoConnection = QStringLiteral("Brak połączenia z sewerem! Spróbuj później.");
const QString Certificates = QStringLiteral("<zaswiadczenia><z nr=\"12/2012\" nazwisko=\"Żółkiewski\"/></zaswiadczenia>");

TdbWeb::Options options(const QString& baseAddress, int totalTimeoutMs = 5000)
{
    TdbWeb::Options o;
    o.baseAddress = baseAddress;
    o.accessToken = Token;
    o.http.connectTimeoutMs = 3000;
    o.http.totalTimeoutMs = totalTimeoutMs;
    return o;
}

// Collects what the program writes to Qt's log while it lives.
class LogCapture {
public:
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QString text() { return s_text; }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_text += message + '\n'; }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QString s_text;
};

// Types the number into the window and presses "Sprawdź".
QString check(TfmCheckOsoba& window, const QString& number)
{
    window.edNumer->setText(number);
    QTest::mouseClick(window.bbOk, Qt::LeftButton);
    return window.Memo1->toPlainText();
}

} // namespace

class WebService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The service's answer for one number, in Windows-1250 and with no charset in its header.
        const QString root = testsupport::tempDir() + QStringLiteral("/ws");
        const QString folder = root + QStringLiteral("/xml/getZaswiadczenia/12-2012");
        QDir().mkpath(folder);
        QFile answer(folder + QLatin1Char('/') + Token);
        if (answer.open(QIODevice::WriteOnly))
            answer.write(platform::textcodec::toWindows1250(Certificates));
        s_fake = new testsupport::HttpFake(root);
    }
    static void TearDownTestSuite()
    {
        delete s_fake;
        s_fake = nullptr;
    }
    static testsupport::HttpFake& fake() { return *s_fake; }
    static inline testsupport::HttpFake* s_fake = nullptr;

    platform::ScriptedUiService ui;
    platform::ScopedUiService scope{ui};
};

TEST_F(WebService, ANumberWithSlashesIsRequestedWithHyphensAndEscaped)
{
    TdbWeb web(options(fake().url(QStringLiteral("/echo/"))));
    TfmCheckOsoba window(web);
    window.show();
    const QString tail = QLatin1Char('/') + Token;
    EXPECT_EQ(check(window, QStringLiteral("12/2012")), QStringLiteral("/echo/getZaswiadczenia/12-2012") + tail);
    // Nothing the user types can change the address: it stays one path segment.
    EXPECT_EQ(check(window, QStringLiteral("7/a b?x=1#c")),
              QStringLiteral("/echo/getZaswiadczenia/7-a%20b%3Fx%3D1%23c") + tail);
    // An empty number is sent as it is.
    EXPECT_EQ(check(window, QString()), QStringLiteral("/echo/getZaswiadczenia/") + tail);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(ui.waitCursorCount(), 3);
    EXPECT_EQ(ui.waitCursorDepth(), 0);
}

TEST_F(WebService, AnAnswerInWindows1250IsDecodedAndAFailureLeavesTheWindowWorking)
{
    TdbWeb web(options(fake().url(QStringLiteral("/xml"))));
    TfmCheckOsoba window(web);
    window.show();
    EXPECT_EQ(check(window, QStringLiteral("12/2012")), Certificates);

    // A number the service does not know (404): the message once, an empty box, the window open.
    EXPECT_EQ(check(window, QStringLiteral("99/2012")), QString());
    EXPECT_EQ(ui.messageTexts(), QStringList{NoConnection});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ui.waitCursorDepth(), 0);
    // The next try works, and the answer is shown as it came.
    EXPECT_EQ(check(window, QStringLiteral("12/2012")), Certificates);
    EXPECT_EQ(ui.messages().size(), 1u);

    // A charset named in the header is honoured.
    TdbWeb declared(options(fake().url(QStringLiteral("/cp1250?rest="))));
    EXPECT_EQ(declared.WebGet(QStringLiteral("getZaswiadczenia/"), QStringLiteral("1")),
              QStringLiteral("Zażółć gęślą jaźń - ŻÓŁW\n"));

    // Closing hides the window and keeps the number and the answer.
    QTest::mouseClick(window.bbCancel, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.edNumer->text(), QStringLiteral("12/2012"));
    EXPECT_EQ(window.Memo1->toPlainText(), Certificates);
}

TEST_F(WebService, EveryFailureGivesOneMessageAnEmptyAnswerAndNoTokenInTheLog)
{
    struct Case {
        const char* name;
        QString base;
    };
    // The fake answers its special paths by the path alone; the request's own path goes into a
    // query it ignores.
    const Case cases[] = {
        {"closed port", QStringLiteral("http://127.0.0.1:%1/xml").arg(testsupport::closedLoopbackPort())},
        {"HTTP 500", fake().url(QStringLiteral("/status/500?rest="))},
        {"redirect", fake().url(QStringLiteral("/redirect?rest="))},
        {"slow answer", fake().url(QStringLiteral("/slow?seconds=4&rest="))},
        {"no such host", QStringLiteral("http://no-such-host.invalid/xml")},
    };
    LogCapture log;
    for (const Case& c : cases) {
        ui.clearRecords();
        TdbWeb web(options(c.base, 1000));
        TfmCheckOsoba window(web);
        window.show();
        window.Memo1->setPlainText(QStringLiteral("poprzednia odpowiedź"));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(check(window, QStringLiteral("12/2012")), QString()) << c.name;
        EXPECT_LT(clock.elapsed(), 3500) << c.name;
        EXPECT_EQ(ui.messageTexts(), QStringList{NoConnection}) << c.name;
        EXPECT_EQ(ui.waitCursorDepth(), 0) << c.name;
        EXPECT_TRUE(window.isVisible() && window.bbOk->isEnabled()) << c.name;
    }
    EXPECT_FALSE(LogCapture::text().isEmpty());
    EXPECT_FALSE(LogCapture::text().contains(Token)) << LogCapture::text().toStdString();
    for (const auto& m : ui.messages())
        EXPECT_FALSE(m.text.contains(Token));
}

TEST_F(WebService, ASelfSignedCertificateIsRefusedUnlessItsAuthorityIsGiven)
{
    const QString dir = testsupport::tempDir() + QStringLiteral("/tls");
    QDir().mkpath(dir);
    const testsupport::HttpFake::Tls tls = testsupport::makeSelfSignedCertificate(dir);
    testsupport::HttpFake https(QString(), &tls);
    const QString base = QStringLiteral("https://localhost:%1/echo").arg(https.port());

    TdbWeb untrusted(options(base));
    EXPECT_EQ(untrusted.WebGet(QStringLiteral("getZaswiadczenia/"), QStringLiteral("1-2000")), QString());
    EXPECT_EQ(ui.messageTexts(), QStringList{NoConnection});

    TdbWeb::Options withCa = options(base);
    withCa.http.caFile = tls.certFile;
    EXPECT_EQ(TdbWeb(withCa).WebGet(QStringLiteral("getZaswiadczenia/"), QStringLiteral("1-2000")),
              QStringLiteral("/echo/getZaswiadczenia/1-2000/") + Token);

    // The authority can also come from the environment, without a setting of its own.
    qputenv("VOSTRIN_CA_FILE", tls.certFile.toLocal8Bit());
    TdbWeb fromEnvironment(options(base));
    qunsetenv("VOSTRIN_CA_FILE");
    EXPECT_EQ(fromEnvironment.WebGet(QStringLiteral("getZaswiadczenia/"), QStringLiteral("2-2000")),
              QStringLiteral("/echo/getZaswiadczenia/2-2000/") + Token);
    EXPECT_EQ(ui.messages().size(), 1u);
}

TEST(TdbWebDefaults, TheServiceIsReachedOverHttpsWithTheTokenMasked)
{
    TdbWeb web;
    EXPECT_TRUE(web.BaseAddress().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(web.BaseAddress().endsWith(QStringLiteral("/xml")));
    const QString address = web.RequestAddress(QStringLiteral("getZaswiadczenia/"), QStringLiteral("5-2010"));
    EXPECT_TRUE(address.startsWith(web.BaseAddress() + QStringLiteral("/getZaswiadczenia/5-2010/")));
    const QString token = address.section(QLatin1Char('/'), -1);
    EXPECT_EQ(token.size(), 20);
    EXPECT_FALSE(web.IdHTTP1.masked(address).contains(token));
}

TEST(TfmDBMonitor, IsAnEmptyToolWindowOnTop)
{
    data::TfmDBMonitor monitor;
    EXPECT_EQ(monitor.windowTitle(), QStringLiteral("FIB Monitor"));
    EXPECT_TRUE(monitor.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ((monitor.windowFlags() & Qt::WindowType_Mask), Qt::Tool);
    EXPECT_EQ(monitor.Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(monitor.Memo->toPlainText().isEmpty());
}
