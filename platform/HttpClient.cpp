/*
 * Runs blocking GET requests through libcurl and turns each outcome into an HttpResponse. Both get
 * and download go through perform and differ in the sink that receives the body: a byte array or a
 * temporary file. Headers are collected into the response during the same transfer. A curl error
 * or a status outside 2xx becomes an HttpError, and download adds its own checks before it commits
 * the file. Error texts and logged addresses pass through masked, so a secret must be registered
 * with addSecret before the request that carries it.
 */
#include "platform/HttpClient.h"
#include "platform/WholeFile.h"
#include "platform/TextCodec.h"

#include <QLoggingCategory>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

Q_LOGGING_CATEGORY(lcHttp, "vostrin.http", QtWarningMsg)

namespace platform {

void initCurlOnce()
{
    // The flag is shared by all threads, so clients constructed at the same time wait here until
    // the one set-up has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// Called once for each piece of the body. Returning any count other than size * count would make
// curl abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

size_t appendHeader(char* data, size_t size, size_t count, void* target)
{
    auto* headers = static_cast<QList<HttpHeader>*>(target);
    // curl passes one complete header line at a time, line end included; the blank line that
    // closes the headers trims to nothing and is skipped below.
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        headers->clear(); // a new answer (after "100 Continue" or a proxy's)
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        headers->append({line.first(colon).trimmed(), line.sliced(colon + 1).trimmed()});
    }
    return size * count;
}

// Writes into the temporary file of a download; a short write makes curl stop with an error.
size_t writeToFile(char* data, size_t size, size_t count, void* target)
{
    return static_cast<WholeFileWriter*>(target)->write(QByteArrayView(data, qsizetype(size * count))) ? size * count : 0;
}

// Codes not listed end as Network, among them the write error curl reports when writeToFile
// returns 0.
HttpError errorOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return HttpError::None;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpError::InvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpError::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return HttpError::ConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return HttpError::Tls;
    default:
        return HttpError::Network;
    }
}

// Frees the easy handle and the header list whatever happens.
struct CurlRequest {
    // Null when curl cannot create a handle; perform checks this before using it. curl does not
    // copy the header list, so the list has to outlive the transfer.
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~CurlRequest()
    {
        curl_slist_free_all(headers);
        if (handle)
            curl_easy_cleanup(handle);
    }
};

} // namespace

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const HttpHeader& h : headers) {
        if (name.compare(h.name, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return {};
}

QString HttpResponse::charset() const
{
    // For `text/html; charset="Windows-1250"` the loop skips part 0, the media type, and part 1
    // yields windows-1250. Without the header there is no part 1 and the result is empty.
    const QList<QByteArray> parts = header("Content-Type").split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq < 0 || part.first(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.sliced(eq + 1).trimmed();
        // The size check keeps a lone quote, which both starts and ends with itself, from being
        // cut to a negative length.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.sliced(1, value.size() - 2);
        return QString::fromLatin1(value).toLower();
    }
    return {};
}

QString HttpResponse::text() const
{
    return textcodec::decodeCharset(body, charset());
}

HttpClient::HttpClient(HttpOptions options)
    : m_options(std::move(options))
{
    initCurlOnce();
}

void HttpClient::addSecret(const QString& secret)
{
    // An empty secret would match at every position of a text, and masked would fill it with
    // asterisks.
    if (secret.isEmpty() || m_secrets.contains(secret))
        return;
    m_secrets.append(secret);
    // The address usually carries the encoded form: "a/b" appears there as "a%2Fb", which the
    // plain secret would not match.
    const QString encoded = encodeComponent(secret);
    if (encoded != secret)
        m_secrets.append(encoded);
    // The longest first, so that a secret containing another is masked whole.
    std::sort(m_secrets.begin(), m_secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString HttpClient::masked(const QString& text) const
{
    QString result = text;
    for (const QString& secret : m_secrets)
        result.replace(secret, QStringLiteral("***"));
    return result;
}

QString HttpClient::encodeComponent(QStringView value)
{
    // The encoded bytes are pure ASCII, so Latin-1 loses nothing: "a b/č" becomes
    // "a%20b%2F%C4%8D".
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

HttpResponse HttpClient::get(const QString& url) const
{
    QByteArray body;
    HttpResponse response = perform(url, appendBody, &body);
    // The body is kept on failure too, so a caller can read the page sent with a 404, or the part
    // that came before a transfer broke off.
    response.body = std::move(body);
    return response;
}

HttpResponse HttpClient::download(const QString& url, const QString& targetPath) const
{
    WholeFileWriter file(targetPath);
    // Opened before the request, so a target that cannot be written costs no transfer.
    if (!file.open()) {
        HttpResponse response;
        response.error = HttpError::Network;
        response.errorText = masked(QStringLiteral("GET %1: cannot write %2: %3").arg(url, targetPath, file.errorString()));
        qCWarning(lcHttp).noquote() << response.errorText;
        return response;
    }
    HttpResponse response = perform(url, writeToFile, &file);
    // Tested before the response, because a failed write also makes curl fail; the file's own
    // reason replaces curl's general one.
    if (file.failed()) {
        response.error = HttpError::Network;
        response.errorText = masked(QStringLiteral("GET %1: cannot write %2: %3").arg(url, targetPath, file.errorString()));
        qCWarning(lcHttp).noquote() << response.errorText;
    } else if (response.ok()) {
        const QByteArray announced = response.header("Content-Length");
        bool known = false;
        const qint64 length = announced.toLongLong(&known);
        // With 1000 bytes announced and 800 written, the download fails and the target is left
        // alone. A missing or unreadable length skips this comparison.
        if (known && length != file.size()) {
            response.error = HttpError::Network;
            response.errorText = masked(QStringLiteral("GET %1: %2 of %3 bytes came").arg(url).arg(file.size()).arg(length));
        } else if (!file.commit()) {
            response.error = HttpError::Network;
            response.errorText = masked(QStringLiteral("GET %1: cannot write %2: %3").arg(url, targetPath, file.errorString()));
        }
        // Reports only the errors set in this branch; perform has already logged its own.
        if (!response.ok())
            qCWarning(lcHttp).noquote() << response.errorText;
    }
    // Also covers a non-2xx answer, whose error page the sink has already written to the temporary
    // file.
    if (!response.ok())
        file.cancel();
    return response;
}

HttpResponse HttpClient::perform(const QString& url, BodySink sink, void* sinkTarget) const
{
    HttpResponse response;
    const QString shownUrl = masked(url);
    auto fail = [&](HttpError error, const QString& detail) {
        response.error = error;
        // Masked again because the detail, such as curl's own message, may quote part of the
        // address.
        response.errorText = masked(QStringLiteral("GET %1: %2").arg(shownUrl, detail));
        qCWarning(lcHttp).noquote() << response.errorText;
        return response;
    };

    CurlRequest request;
    if (!request.handle)
        return fail(HttpError::Network, QStringLiteral("cannot start a transfer"));
    CURL* curl = request.handle;
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray caFile = m_options.caFile.toLocal8Bit();
    const QByteArray acceptHeader = "Accept: " + m_options.accept;
    request.headers = curl_slist_append(nullptr, acceptHeader.constData());
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    // Any other scheme, such as file:, fails as an unsupported protocol and is reported as
    // InvalidUrl.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, ""); // no proxy, also none from the environment
    // Keeps curl from using signals for its time-outs, which would affect the whole process when
    // transfers run in several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connectTimeoutMs));
    // Bounds the whole transfer, connecting and body included: with the default 60000, a download
    // still running after 60 seconds ends as Timeout.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.totalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_options.userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, request.headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sinkTarget);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);

    qCDebug(lcHttp).noquote() << "GET" << shownUrl;
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Set before the error check, so a transfer that breaks off after a 200 answer has status 200
    // and an error. Callers must judge success by ok(), not by the status.
    response.status = static_cast<int>(status);

    if (code != CURLE_OK) {
        const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        return fail(errorOf(code), detail);
    }
    // curl counts any complete answer as success, so a 302 or 404 is turned into an error here;
    // its status and headers stay in the response.
    if (response.status < 200 || response.status > 299)
        return fail(HttpError::HttpStatus, QStringLiteral("HTTP status %1").arg(response.status));
    qCDebug(lcHttp).noquote() << "GET" << shownUrl << "->" << response.status;
    return response;
}

} // namespace platform
