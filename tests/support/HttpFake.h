#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace testsupport {

// The fake HTTP(S) server of tests/fakes/http_fake.py, run with Debian's /usr/bin/python3 on a free
// loopback port for the lifetime of the object. It serves the files of `root` (by default
// tests/fixtures/http/) and the special paths its source lists. Throws when it cannot start.
class HttpFake {
public:
    struct Tls {
        QString certFile;
        QString keyFile;
    };
    explicit HttpFake(const QString& root = {}, const Tls* tls = nullptr);
    // Another loopback server of the source tree that takes "--port 0" and says "PORT <n>" first,
    // run with its own arguments.
    HttpFake(const QString& script, const QStringList& args);
    ~HttpFake();
    HttpFake(const HttpFake&) = delete;
    HttpFake& operator=(const HttpFake&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (https with TLS) followed by the path.
    QString url(const QString& path) const;

private:
    void start(const QString& script, const QStringList& args);

    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    bool m_tls = false;
};

// A self-signed certificate (usable as its own CA file) for the given DNS name, made with the
// openssl command in `dir`.
HttpFake::Tls makeSelfSignedCertificate(const QString& dir, const QString& dnsName = QStringLiteral("localhost"));

// A loopback port on which nothing listens (taken free and released at once).
int closedLoopbackPort();

} // namespace testsupport
