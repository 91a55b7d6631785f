// The shared HTTP client against the fake server on loopback: answers, status codes, redirects,
// time-outs, closed ports, charsets, escaping of address parts, masked secrets and verified TLS.
#include "platform/HttpClient.h"
#include "tests/support/HttpFake.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>

#include <gtest/gtest.h>

using platform::HttpClient;
using platform::HttpError;
using platform::HttpOptions;
using platform::HttpResponse;

namespace {

// Holds letters outside ASCII, so decoding with the wrong charset changes the text. The line end
// belongs to the expected body.
const QString Polish = QStringLiteral("Zażółć gęślą jaźń - ŻÓŁW\n");

// Short limits make a hanging request fail within about five seconds instead of stalling the run.
// Tests that need another limit or a CA file start from these options and change one field.
HttpOptions quick()
{
    HttpOptions options;
    options.connectTimeoutMs = 3000;
    options.totalTimeoutMs = 5000;
    return options;
}

// QString has no operator<< for standard streams, so failure messages pass through std::string.
std::string str(const QString& s)
{
    return s.toStdString();
}

} // namespace

// One fake server per test suite (ctest runs each case as a program of its own).
class HttpClientTest : public ::testing::Test {
protected:
    // Started once and shared by the tests of the suite. The pointer is static because GoogleTest
    // calls this before any fixture object exists.
    static void SetUpTestSuite() { s_fake = new testsupport::HttpFake; }
    static void TearDownTestSuite()
    {
        delete s_fake;
        s_fake = nullptr;
    }
    static testsupport::HttpFake& plainFake() { return *s_fake; }
    static inline testsupport::HttpFake* s_fake = nullptr;
};

TEST_F(HttpClientTest, ServesAFileWithItsHeadersAndDecodedText)
{
    const HttpResponse r = HttpClient(quick()).get(plainFake().url(QStringLiteral("/index.xml")));
    ASSERT_TRUE(r.ok()) << str(r.errorText);
    EXPECT_EQ(r.status, 200);
    // The two header lookups use different letter case on purpose: names must match whatever their
    // case, as HTTP requires.
    EXPECT_EQ(r.header("content-type"), "application/xml; charset=utf-8");
    EXPECT_EQ(r.header("Content-Length").toInt(), r.body.size());
    EXPECT_EQ(r.charset(), QStringLiteral("utf-8"));
    EXPECT_TRUE(r.text().contains(QStringLiteral("nazwisko=\"Łukasiewicz\" imie=\"Żaneta\"")));
}

TEST_F(HttpClientTest, DecodesBodiesByTheirCharset)
{
    HttpClient client(quick());
    for (const char* path : {"/cp1250", "/iso8859-2"}) {
        const HttpResponse r = client.get(plainFake().url(QString::fromLatin1(path)));
        ASSERT_TRUE(r.ok()) << path << ": " << str(r.errorText);
        EXPECT_EQ(r.text(), Polish) << path;
        // Guards the check above: if the server sent plain UTF-8, a client that ignored the
        // declared charset would pass too.
        EXPECT_NE(QString::fromUtf8(r.body), Polish) << path << " came in UTF-8";
    }
}

TEST_F(HttpClientTest, ErrorStatusesAndRedirectsComeBackAsTheyAre)
{
    HttpClient client(quick());
    struct Case {
        const char* path;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"/status/500", 500, "status 500\n"},
        {"/status/404", 404, "status 404\n"},
        {"/nothing-here.xml", 404, "not found\n"},
        {"/redirect", 302, "moved\n"}, // not followed to /index.xml
    };
    for (const Case& c : cases) {
        const HttpResponse r = client.get(plainFake().url(QString::fromLatin1(c.path)));
        // Any of these statuses makes ok() fail, yet the status and body remain readable, so a
        // caller can still look at what the server said. A 302 counts as an error here as well,
        // and following it is left to the caller.
        EXPECT_EQ(r.error, HttpError::HttpStatus) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_TRUE(r.errorText.contains(QString::number(c.status))) << str(r.errorText);
    }
    const HttpResponse moved = client.get(plainFake().url(QStringLiteral("/redirect")));
    EXPECT_EQ(moved.header("Location"), "/index.xml");
}

// A download replaces its target only when the whole body came: an error status or a body cut
// before its announced length leave the old file and no temporary file behind.
TEST_F(HttpClientTest, ADownloadReplacesItsTargetOnlyWhenWhole)
{
    QDir folder(testsupport::tempDir());
    ASSERT_TRUE(folder.mkpath(QStringLiteral("download")));
    ASSERT_TRUE(folder.cd(QStringLiteral("download")));
    const QString target = folder.filePath(QStringLiteral("target.xml"));
    // ASSERT_TRUE needs a function returning void, and on failure it leaves just this lambda, not
    // the test. The file closes at the end of the scope, so the bytes are on disk before a
    // download starts.
    auto write = [&](const QByteArray& bytes) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The marker makes a deleted target differ from "old" and from an empty file.
    auto read = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    write("old");

    // The target is written once, before the loop, so each failure must leave it intact for the
    // next one. The cut body is reported as Network, not HttpStatus, which lets a caller tell a
    // broken transfer from a refusal by the server.
    const struct {
        const char* path;
        HttpError error;
    } failures[] = {{"/status/404", HttpError::HttpStatus},
                    {"/status/500", HttpError::HttpStatus},
                    {"/cut.xml", HttpError::Network},
                    {"/missing.xml", HttpError::HttpStatus}};
    for (const auto& failure : failures) {
        const HttpResponse r = HttpClient(quick()).download(plainFake().url(QString::fromLatin1(failure.path)), target);
        EXPECT_EQ(r.error, failure.error) << failure.path << " " << str(r.errorText);
        EXPECT_EQ(read(), "old") << failure.path;
    }
    // Here no server answers at all, so the old file must survive a failure that comes before any
    // response.
    const HttpResponse refused = HttpClient(quick()).download(
        QStringLiteral("http://127.0.0.1:%1/index.xml").arg(testsupport::closedLoopbackPort()), target);
    EXPECT_EQ(refused.error, HttpError::ConnectionRefused);
    EXPECT_EQ(read(), "old");

    const HttpResponse whole = HttpClient(quick()).download(plainFake().url(QStringLiteral("/index.xml")), target);
    ASSERT_TRUE(whole.ok()) << str(whole.errorText);
    // The comparison uses raw bytes, since a download must store the body without decoding its
    // charset.
    QFile original(testsupport::fixturePath(QStringLiteral("http/index.xml")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(read(), original.readAll());
    // Checked last, so a temporary file left by any of the five failed downloads or by the
    // successful one would show up. The folder is used by this test alone, which keeps other files
    // out of the list.
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{QStringLiteral("target.xml")});
}

TEST_F(HttpClientTest, ASlowAnswerEndsAtTheTotalTimeOut)
{
    HttpOptions options = quick();
    // The server is asked to wait 4 s while the client may take 0.7 s in all. Ending below 3 s
    // proves that the client gave up by itself, with room for a slow machine. The status stays 0
    // because no answer came.
    options.totalTimeoutMs = 700;
    QElapsedTimer timer;
    timer.start();
    const HttpResponse r = HttpClient(options).get(plainFake().url(QStringLiteral("/slow?seconds=4")));
    EXPECT_EQ(r.error, HttpError::Timeout) << str(r.errorText);
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(HttpClientTest, AClosedPortOrABadAddressIsACleanError)
{
    HttpClient client(quick());
    const int port = testsupport::closedLoopbackPort();
    const HttpResponse refused = client.get(QStringLiteral("http://127.0.0.1:%1/xml").arg(port));
    EXPECT_EQ(refused.error, HttpError::ConnectionRefused) << str(refused.errorText);
    EXPECT_FALSE(refused.errorText.isEmpty());

    // Schemes other than HTTP are turned down as invalid addresses. A file address in particular
    // must not return a local file as if it were a server's answer.
    EXPECT_EQ(client.get(QStringLiteral("ftp://127.0.0.1/file")).error, HttpError::InvalidUrl);
    EXPECT_EQ(client.get(QStringLiteral("file:///etc/passwd")).error, HttpError::InvalidUrl);
}

TEST_F(HttpClientTest, GoesDirectlyWhateverProxyTheEnvironmentNamesAndSendsItsHeaders)
{
    // The variables point to a port where nobody listens, so a client that obeyed them would fail
    // to connect instead of reaching the fake server.
    const int port = testsupport::closedLoopbackPort();
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(port);
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        qputenv(name, proxy);
    // The client is both built and used while the variables are set, so it makes no difference at
    // which moment it might read them.
    const HttpResponse r = HttpClient(quick()).get(plainFake().url(QStringLiteral("/headers")));
    // Removed before the first assertion, which could end the test early and leave them set for
    // the rest of the process.
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    ASSERT_TRUE(r.ok()) << str(r.errorText);
    EXPECT_TRUE(r.body.contains("User-Agent: Mozilla/3.0 (compatible; Indy Library)\n")) << r.body.constData();
    EXPECT_TRUE(r.body.contains("Accept: text/html, */*\n")) << r.body.constData();
}

TEST_F(HttpClientTest, EncodesOnePathSegmentOrQueryValue)
{
    struct Case {
        QString value;
        QString encoded;
    };
    // Escaping works on UTF-8 bytes: "Ł" is C5 81 and becomes %C5%81. A space becomes %20, not
    // "+", and a percent sign becomes %25, while "-", "_", "~" and "." stay. In "../x" the escaped
    // slash keeps the value one segment, so it cannot climb to a parent folder.
    const Case cases[] = {
        {QStringLiteral("12-2012"), QStringLiteral("12-2012")},
        {QStringLiteral("12/2012"), QStringLiteral("12%2F2012")},
        {QStringLiteral("a b?c&d=e#f"), QStringLiteral("a%20b%3Fc%26d%3De%23f")},
        {QStringLiteral("../x"), QStringLiteral("..%2Fx")},
        {QStringLiteral("Łódź"), QStringLiteral("%C5%81%C3%B3d%C5%BA")},
        {QStringLiteral("50%_~."), QStringLiteral("50%25_~.")},
        {QString(), QString()},
    };
    HttpClient client(quick());
    for (const Case& c : cases) {
        EXPECT_EQ(HttpClient::encodeComponent(c.value), c.encoded) << str(c.value);
        // The server sees the value as one segment and one query value.
        const QString path = QStringLiteral("/echo/") + c.encoded + QStringLiteral("?v=") + c.encoded;
        const HttpResponse r = client.get(plainFake().url(path));
        ASSERT_TRUE(r.ok()) << str(r.errorText);
        // The echo must equal the address as built, so the client may neither escape it again (%2F
        // into %252F) nor unescape it. For the empty value the path is "/echo/?v=".
        EXPECT_EQ(QString::fromLatin1(r.body), path);
    }
}

namespace {

// A Qt message handler is a plain function pointer that cannot capture, so the messages are
// gathered in a global.
QStringList g_logged;

void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logged.append(message);
}

} // namespace

TEST_F(HttpClientTest, SecretPartsOfTheAddressNeverShowInErrorsOrLogs)
{
    // The slash makes the raw and the escaped form differ, so hiding just one of them would be
    // noticed.
    const QString token = QStringLiteral("Tok3nAbc/12+xyz90QRS");
    HttpClient client(quick());
    client.addSecret(token);
    const QString encoded = HttpClient::encodeComponent(token);

    // Debug output is switched on so that the most detailed messages are searched too.
    QLoggingCategory::setFilterRules(QStringLiteral("vostrin.http.debug=true"));
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    // Three ways the address could leak: an error status, a refused connection and a successful
    // request.
    const HttpResponse failed
        = client.get(plainFake().url(QStringLiteral("/status/500/getZaswiadczenia/12-2012/") + encoded));
    const int port = testsupport::closedLoopbackPort();
    const HttpResponse refused = client.get(QStringLiteral("http://127.0.0.1:%1/xml/m/%2").arg(port).arg(encoded));
    const HttpResponse good = client.get(plainFake().url(QStringLiteral("/echo/") + encoded));
    // The handler and filter are restored before the assertions, so a failing one cannot leave
    // them in place for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    EXPECT_EQ(failed.error, HttpError::HttpStatus);
    EXPECT_EQ(refused.error, HttpError::ConnectionRefused);
    EXPECT_TRUE(good.ok());
    // Without this, an empty log would let the loop below pass having checked just the two error
    // texts.
    ASSERT_FALSE(g_logged.isEmpty());
    for (const QString& text : QStringList{failed.errorText, refused.errorText} + g_logged) {
        EXPECT_FALSE(text.contains(token)) << str(text);
        EXPECT_FALSE(text.contains(encoded)) << str(text);
    }
    // Masking replaces the secret alone; the rest of the path stays, so the message still tells
    // which request failed.
    EXPECT_TRUE(failed.errorText.contains(QStringLiteral("/getZaswiadczenia/12-2012/***"))) << str(failed.errorText);
    EXPECT_EQ(client.masked(QStringLiteral("x/") + token + QStringLiteral("/") + encoded), QStringLiteral("x/***/***"));
}

class HttpsClient : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString dir = testsupport::tempDir() + QStringLiteral("/tls");
        QDir().mkpath(dir);
        // The certificate comes first because the server is given a pointer to it. That object
        // must outlive the server, which is why the teardown deletes the server before it.
        s_tls = new testsupport::HttpFake::Tls(testsupport::makeSelfSignedCertificate(dir));
        s_fake = new testsupport::HttpFake(QString(), s_tls);
    }
    static void TearDownTestSuite()
    {
        delete s_fake;
        delete s_tls;
    }
    static QString url(const char* host)
    {
        return QStringLiteral("https://%1:%2/index.xml").arg(QLatin1String(host)).arg(s_fake->port());
    }
    static HttpOptions withCa(const QString& caFile)
    {
        HttpOptions options = quick();
        options.caFile = caFile;
        return options;
    }
    static inline testsupport::HttpFake::Tls* s_tls = nullptr;
    static inline testsupport::HttpFake* s_fake = nullptr;
};

TEST_F(HttpsClient, RefusesAnUntrustedCertificate)
{
    // No CA file is given, so nothing vouches for the self-signed certificate. The empty body
    // shows that no content is handed over when the check fails.
    const HttpResponse r = HttpClient(quick()).get(url("localhost"));
    EXPECT_EQ(r.error, HttpError::Tls) << str(r.errorText);
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(HttpsClient, AcceptsTheCertificateWithItsCaFile)
{
    // A self-signed certificate is its own issuer, so its own file serves as the CA file.
    const HttpResponse r = HttpClient(withCa(s_tls->certFile)).get(url("localhost"));
    ASSERT_TRUE(r.ok()) << str(r.errorText);
    EXPECT_TRUE(r.text().contains(QStringLiteral("Łukasiewicz")));
}

TEST_F(HttpsClient, RefusesATrustedCertificateForAnotherHostOrAMissingCaFile)
{
    // The issuer is trusted here as in the test above; just the host differs, so the refusal comes
    // from the name check.
    const HttpResponse otherHost = HttpClient(withCa(s_tls->certFile)).get(url("127.0.0.1"));
    EXPECT_EQ(otherHost.error, HttpError::Tls) << str(otherHost.errorText);
    // A CA file that does not exist must end in a TLS error, not in an unverified connection.
    const HttpResponse noCaFile
        = HttpClient(withCa(testsupport::tempDir() + QStringLiteral("/missing-ca.pem"))).get(url("localhost"));
    EXPECT_EQ(noCaFile.error, HttpError::Tls) << str(noCaFile.errorText);
}
