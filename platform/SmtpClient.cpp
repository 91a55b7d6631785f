/*
 * Sends one mail message per call over SMTP with libcurl and reports which recipients the server
 * took. send() sets the curl options from m_options, and while the transfer runs curl calls back:
 * readPayload hands it the message piece by piece, and traceDialogue follows the exchange to sort
 * the recipients. The curl handle is made by the first send that needs it and kept in m_handle, so
 * a later send can reuse its open connection. A failed transfer or disconnect() drops the handle.
 */
#include "platform/SmtpClient.h"
#include "platform/HttpClient.h"

#include <QLoggingCategory>

#include <curl/curl.h>


// The default level lets the failures logged by send() through; its debug line on success appears
// when logging rules switch it on.
Q_LOGGING_CATEGORY(lcSmtp, "vostrin.smtp", QtWarningMsg)

namespace platform {

namespace {

// The message stays the caller's. The offset carries the progress from one callback to the next
// and never passes the end.
struct Payload {
    const QByteArray* data = nullptr;
    qsizetype offset = 0;
};

size_t readPayload(char* buffer, size_t size, size_t count, void* target)
{
    auto* payload = static_cast<Payload*>(target);
    const qsizetype left = payload->data->size() - payload->offset;
    // A 100000-byte message with a 65536-byte buffer goes out as 65536 bytes, then 34464, then 0,
    // which tells curl that the data has ended.
    const qsizetype n = std::min<qsizetype>(left, static_cast<qsizetype>(size * count));
    if (n > 0) {
        memcpy(buffer, payload->data->constData() + payload->offset, static_cast<size_t>(n));
        payload->offset += n;
    }
    return static_cast<size_t>(n);
}

// Follows the dialogue to learn which recipients the server took: each "RCPT TO:<x>" we send is
// answered by the next final reply line. Nothing else of the dialogue (the AUTH lines above all)
// is kept or logged.
struct Dialogue {
    QString pendingRecipient;
    // True from an outgoing RCPT TO until its final reply, or until another command is sent;
    // replies that arrive while it is false are ignored.
    bool waiting = false;
    QStringList accepted;
    QStringList refused;
};

int traceDialogue(CURL*, curl_infotype type, char* data, size_t size, void* target)
{
    auto* dialogue = static_cast<Dialogue*>(target);
    const QByteArray text(data, static_cast<qsizetype>(size));
    if (type == CURLINFO_HEADER_OUT) {
        if (text.startsWith("RCPT TO:")) {
            const qsizetype open = text.indexOf('<');
            const qsizetype close = text.indexOf('>', open + 1);
            // In "RCPT TO:<x>" the brackets stand at 8 and 10, so one character from position 9 is
            // taken. Without a pair of brackets the recipient is recorded as a null string, but
            // its reply still counts.
            dialogue->pendingRecipient
                = open >= 0 && close > open ? QString::fromUtf8(text.mid(open + 1, close - open - 1)) : QString();
            dialogue->waiting = true;
        } else {
            dialogue->waiting = false;
        }
    } else if (type == CURLINFO_HEADER_IN && dialogue->waiting) {
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray reply = line.trimmed();
            // "250-text" has a dash at index 3 and is passed over; "250 OK" and a bare "250" are
            // final. Pieces under three characters, such as the empty one after the last line
            // feed, are passed over too.
            if (reply.size() < 3 || (reply.size() > 3 && reply.at(3) == '-'))
                continue; // continuation of a multi-line reply
            (reply.startsWith('2') ? dialogue->accepted : dialogue->refused).append(dialogue->pendingRecipient);
            dialogue->waiting = false;
            break;
        }
    }
    return 0;
}

// Called after a failed transfer; a code not listed here ends as Other.
SmtpError errorOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return SmtpError::Connection;
    case CURLE_OPERATION_TIMEDOUT:
        return SmtpError::Timeout;
    // curl also reports a send error when the server refused all the recipients, so that case
    // lands here.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        return SmtpError::Message;
    default:
        return SmtpError::Other;
    }
}

QByteArray angled(const QString& address)
{
    return '<' + address.toUtf8() + '>';
}

} // namespace

// Defined here so that users of the header do not need curl's own.
struct SmtpClient::Handle {
    CURL* curl = nullptr;
    ~Handle()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

SmtpClient::SmtpClient(SmtpOptions options)
    : m_options(std::move(options))
{
    initCurlOnce();
}

// Has to stand after the definition of Handle: unique_ptr needs the complete type to delete it.
SmtpClient::~SmtpClient() = default;

// The client stays usable: the next send() makes a new handle and connects again.
void SmtpClient::disconnect()
{
    m_handle.reset(); // closes the cached connection with QUIT
}

SmtpResult SmtpClient::send(const QString& from, const QStringList& recipients, const QByteArray& message)
{
    SmtpResult result;
    const QString server = QStringLiteral("%1:%2").arg(m_options.host).arg(m_options.port);
    // Fills the shared result and returns a copy, so the recipient lists stored before a failure
    // are still reported with it.
    auto fail = [&](SmtpError error, const QString& detail) {
        result.error = error;
        result.errorText = QStringLiteral("SMTP %1: %2").arg(server, detail);
        qCWarning(lcSmtp).noquote() << result.errorText;
        return result;
    };
    if (recipients.isEmpty())
        return fail(SmtpError::Message, QStringLiteral("no recipients"));
    if (!m_handle) {
        m_handle = std::make_unique<Handle>();
        m_handle->curl = curl_easy_init();
    }
    CURL* curl = m_handle->curl;
    if (!curl)
        return fail(SmtpError::Other, QStringLiteral("cannot start a transfer"));
    // The options of the previous send are cleared, so whatever the transfer needs must be set
    // again below.
    curl_easy_reset(curl); // keeps the open connection

    const QByteArray host = m_options.host.trimmed().toUtf8();
    const QByteArray url = "smtp://" + (host.contains(':') ? '[' + host + ']' : host) + ':'
                           + QByteArray::number(m_options.port);
    const QByteArray user = m_options.user.toUtf8();
    const QByteArray password = m_options.password.toUtf8();
    const QByteArray caFile = m_options.caFile.toLocal8Bit();
    const QByteArray sender = angled(from);
    QList<QByteArray> rcptBytes;
    curl_slist* rcpt = nullptr;
    for (const QString& r : recipients) {
        rcptBytes.append(angled(r));
        rcpt = curl_slist_append(rcpt, rcptBytes.last().constData());
    }
    // curl does not copy the recipient list, so it has to outlive the transfer; the guard frees it
    // on whichever path send() returns.
    struct SlistGuard {
        curl_slist* list;
        ~SlistGuard() { curl_slist_free_all(list); }
    } guard{rcpt};
    Payload payload{&message, 0};
    Dialogue dialogue;
    // Starts empty: if curl writes no detail, the first byte is still zero and the general text
    // for the code is used instead.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Keeps curl from using signals for its time-outs, which would not work reliably in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connectTimeoutMs));
    // This limit includes the time spent connecting.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.totalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    // Without this, the first refused recipient would end the transfer. If all are refused, the
    // transfer still fails.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &payload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, traceDialogue);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &dialogue);
    // curl calls the debug function only in verbose mode; without it both recipient lists would
    // stay empty.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(curl);
    // Taken over before the result code is checked, so a failed send also tells what the server
    // had answered so far.
    result.accepted = dialogue.accepted;
    result.refused = dialogue.refused;
    if (code != CURLE_OK) {
        // A failure that leaves the connection in doubt: the next send starts a fresh one.
        m_handle.reset();
        return fail(errorOf(code), QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code)));
    }
    qCDebug(lcSmtp).noquote() << "SMTP" << server << "sent to" << result.accepted.size() << "recipients,"
                              << result.refused.size() << "refused";
    return result;
}

} // namespace platform
