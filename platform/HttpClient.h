#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// libcurl's global set-up, once per process, before the first transfer of any client.
void initCurlOnce();

// How a request ended. Callers map these to their own messages.
enum class HttpError {
    None,
    InvalidUrl,        // not an http(s) address curl accepts
    HostNotFound,
    ConnectionRefused, // nothing listens on the port, or the host cannot be reached
    Timeout,           // the connect or the total time-out passed
    Tls,               // handshake failed or the certificate was refused
    HttpStatus,        // an answer came, with a status other than 2xx (also 3xx: redirects are not followed)
    Network,           // any other transfer failure
};

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

struct HttpResponse {
    HttpError error = HttpError::None;
    QString errorText; // English, for logs; secrets masked
    int status = 0;    // 0 when no answer came
    QByteArray body;
    QList<HttpHeader> headers;

    bool ok() const { return error == HttpError::None; }
    // The first header of that name (case-insensitive), or a null array.
    QByteArray header(QByteArrayView name) const;
    // The charset parameter of Content-Type, lower-case; empty when there is none.
    QString charset() const;
    // The body decoded by its charset (Windows-1250, ISO-8859-2, UTF-8); without one, as UTF-8
    // falling back to Windows-1250.
    QString text() const;
};

struct HttpOptions {
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 60000;
    // A PEM file of the certificate authorities to trust in place of the system's; empty: the
    // system's. Peer and host name are always verified.
    QString caFile;
    QByteArray userAgent = "Mozilla/3.0 (compatible; Indy Library)"; // what the servers have always seen
    QByteArray accept = "text/html, */*";
};

// The one HTTP(S) client of the program, on libcurl: synchronous GET with time-outs, redirects
// not followed, TLS always verified, no proxy. Parts of an address that are secret (an access
// token) are registered with addSecret(); every error text and log line the client writes shows
// them as "***".
class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});

    const HttpOptions& options() const { return m_options; }
    void setOptions(const HttpOptions& options) { m_options = options; }

    void addSecret(const QString& secret);
    // The text with every registered secret (also in its percent-encoded form) replaced by "***".
    QString masked(const QString& text) const;

    HttpResponse get(const QString& url) const;

    // GET streamed into a temporary file beside `targetPath`, which replaces the target only when
    // the whole body came (a 2xx status and, when announced, the full Content-Length); otherwise
    // the target stays as it was. The response carries no body.
    HttpResponse download(const QString& url, const QString& targetPath) const;

    // Percent-encodes one path segment or one query value: everything but letters, digits and
    // "-._~" (as UTF-8 bytes), so "/", "?", "&", "#" and spaces cannot change the address.
    static QString encodeComponent(QStringView value);

private:
    using BodySink = size_t (*)(char*, size_t, size_t, void*);
    HttpResponse perform(const QString& url, BodySink sink, void* sinkTarget) const;

    HttpOptions m_options;
    QStringList m_secrets;
};

} // namespace platform
