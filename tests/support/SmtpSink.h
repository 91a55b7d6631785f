#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/SmtpClient.h"

// The SMTP sink that scripts/test starts (tests/fakes/smtp_sink.py): its address, its account and
// what it received. The sink is shared by every test program, so a test tells its own messages
// apart by a sender address of its own (uniqueSender()).
class QProcess;

namespace testsupport {

struct SinkMessage {
    QString mailFrom;
    QStringList recipients; // accepted
    QStringList refused;
    QString peer;           // the client's host and port: one per connection
    bool tls = false;       // the message came after STARTTLS
    QString authUser;
    QByteArray data;
};

struct SmtpSink {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    QString user;
    QString password;
    QString spool;
    // "host:port", as the mail settings write it.
    QString server() const;
    // The client's settings for the sink, with short time-outs.
    platform::SmtpOptions options() const;
    // The messages from that sender, in the order of arrival.
    QList<SinkMessage> messagesFrom(const QString& sender) const;
};
// From the environment that scripts/test sets; throws with a message saying how to run the tests
// when it is missing.
SmtpSink smtpSink();

// A sink of the test's own on a free loopback port, offering STARTTLS with the certificate, for
// the lifetime of the object; the spool is a temporary folder of its own.
class OwnSmtpSink {
public:
    OwnSmtpSink(const QString& certFile, const QString& keyFile);
    ~OwnSmtpSink();
    OwnSmtpSink(const OwnSmtpSink&) = delete;
    OwnSmtpSink& operator=(const OwnSmtpSink&) = delete;
    const SmtpSink& sink() const { return m_sink; }

private:
    std::unique_ptr<QProcess> m_process;
    SmtpSink m_sink;
};

// A sender address no other test uses.
QString uniqueSender(const QString& tag);

} // namespace testsupport
