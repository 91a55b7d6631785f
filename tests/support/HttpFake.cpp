/*
 * Runs helper servers as child processes and supplies tests with certificates and unused ports.
 * Both constructors end in start(), which blocks until the child has printed its port, so url() is
 * usable as soon as the object exists. Setup steps that fail throw std::runtime_error.
 */
#include "tests/support/HttpFake.h"
#include "tests/support/TestSupport.h"

#include <QProcess>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

HttpFake::HttpFake(const QString& root, const Tls* tls)
    : m_process(std::make_unique<QProcess>())
    , m_tls(tls != nullptr)
{
    QStringList args{QStringLiteral("--root"), root.isEmpty() ? fixturePath(QStringLiteral("http")) : root};
    if (tls)
        args << QStringLiteral("--cert") << tls->certFile << QStringLiteral("--key") << tls->keyFile;
    start(QStringLiteral("tests/fakes/http_fake.py"), args);
}

HttpFake::HttpFake(const QString& script, const QStringList& args)
    : m_process(std::make_unique<QProcess>())
{
    start(script, args);
}

void HttpFake::start(const QString& script, const QStringList& args)
{
    // Error output goes on to the test's own, while standard output stays piped, because the port
    // line is read from it.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     QStringList{sourceDir() + QLatin1Char('/') + script, QStringLiteral("--port"), QStringLiteral("0")}
                         + args);
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("cannot start /usr/bin/python3 " + script.toStdString());
    while (!m_process->canReadLine()) {
        // The 30 s start anew with each piece of output. A throw here skips ~HttpFake(), but
        // m_process is already built, and destroying a QProcess kills its child.
        if (!m_process->waitForReadyRead(30000))
            throw std::runtime_error(script.toStdString() + " did not say its port");
    }
    const QByteArray line = m_process->readLine().trimmed();
    if (!line.startsWith("PORT "))
        throw std::runtime_error("unexpected first line of " + script.toStdString() + ": " + line.toStdString());
    // Skips the five characters of "PORT ", so "PORT 8123" gives 8123.
    m_port = line.mid(5).toInt();
}

HttpFake::~HttpFake()
{
    // kill() returns before the child is gone; the wait lets QProcess see it end.
    m_process->kill();
    m_process->waitForFinished(5000);
}

QString HttpFake::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? "https" : "http").arg(m_port).arg(path);
}

HttpFake::Tls makeSelfSignedCertificate(const QString& dir, const QString& dnsName)
{
    HttpFake::Tls tls{dir + QStringLiteral("/cert.pem"), dir + QStringLiteral("/key.pem")};
    QProcess openssl;
    // Merged so that readAll() below also carries the error text of openssl into the exception.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), tls.keyFile, QStringLiteral("-out"), tls.certFile, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + dnsName,
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:") + dnsName});
    // A failed start or a timeout makes the wait false; a run that ended badly still passes it,
    // hence the status and code checks.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make a certificate: " + openssl.readAll().toStdString());
    return tls;
}

int closedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("cannot open a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname() then writes the choice back into
    // `address`.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot take a free port");
    }
    ::close(fd);
    // The port comes in network byte order. listen() was never called on the socket.
    return ntohs(address.sin_port);
}

} // namespace testsupport
