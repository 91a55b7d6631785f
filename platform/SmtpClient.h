#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

struct SmtpOptions {
    QString host;
    quint16 port = 25;
    QString user;
    QString password;
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 120000; // one message, all its recipients
    // A PEM file of the certificate authorities to trust in place of the system's; empty: the
    // system's. STARTTLS is used whenever the server offers it, and then peer and host name are
    // verified.
    QString caFile;
};

// How one send ended.
enum class SmtpError {
    None,
    Connection, // the server could not be reached, refused the login, or the TLS handshake failed:
                // nothing more can go through this account
    Message,    // the server refused this message (every recipient, or its data)
    Timeout,
    Other,
};

struct SmtpResult {
    SmtpError error = SmtpError::None;
    QString errorText;    // English, for logs; never holds the password
    QStringList accepted; // recipients the server took
    QStringList refused;  // recipients the server refused
    bool ok() const { return error == SmtpError::None; }
};

// The one SMTP client of the program, on libcurl: synchronous sends with time-outs over one
// connection that stays open from one send to the next until disconnect() or the destructor.
// A recipient refused by the server does not stop the message to the others; the server's
// answers tell which were refused. The password is given to the server only: no error text or
// log line shows it.
class SmtpClient {
public:
    explicit SmtpClient(SmtpOptions options);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    const SmtpOptions& options() const { return m_options; }

    // Sends the message bytes (headers and body, CRLF line ends) to the recipients of the envelope.
    SmtpResult send(const QString& from, const QStringList& recipients, const QByteArray& message);
    void disconnect();

private:
    struct Handle;
    SmtpOptions m_options;
    std::unique_ptr<Handle> m_handle;
};

} // namespace platform
