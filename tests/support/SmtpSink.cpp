/*
 * Gives tests an SMTP sink to send to and reads back the mail it stored as JSON files in a spool
 * folder. The shared sink is described by environment variables, while OwnSmtpSink starts a Python
 * process and learns the port from its first output line. Both end in a SmtpSink, whose options()
 * configure the client and whose messagesFrom() reads the spool anew on each call.
 */
#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

#include <stdexcept>

namespace testsupport {

QString SmtpSink::server() const
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

platform::SmtpOptions SmtpSink::options() const
{
    platform::SmtpOptions options;
    options.host = host;
    options.port = static_cast<quint16>(port);
    options.user = user;
    options.password = password;
    options.connectTimeoutMs = 5000;
    options.totalTimeoutMs = 20000;
    return options;
}

QList<SinkMessage> SmtpSink::messagesFrom(const QString& sender) const
{
    QList<SinkMessage> messages;
    // Sorting by file name is what gives the order, so it relies on the sink naming its files in
    // order of arrival.
    const QStringList names = QDir(spool).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(spool + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A file that does not parse yields an empty object, whose sender is empty and so matches
        // no real address.
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        if (record.value(QStringLiteral("mail_from")).toString().compare(sender, Qt::CaseInsensitive) != 0)
            continue;
        SinkMessage message;
        message.mailFrom = record.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue& v : record.value(QStringLiteral("rcpt_tos")).toArray())
            message.recipients.append(v.toString());
        for (const QJsonValue& v : record.value(QStringLiteral("refused")).toArray())
            message.refused.append(v.toString());
        message.peer = record.value(QStringLiteral("peer")).toString();
        message.tls = record.value(QStringLiteral("tls")).toBool();
        message.authUser = record.value(QStringLiteral("auth_user")).toString();
        message.data = record.value(QStringLiteral("data")).toString().toUtf8();
        messages.append(message);
    }
    return messages;
}

SmtpSink smtpSink()
{
    SmtpSink sink;
    // The host keeps its loopback default; text that is not a number would give port 0.
    sink.port = requireEnv("VOSTRIN_TEST_SMTP_PORT").toInt();
    sink.spool = requireEnv("VOSTRIN_TEST_SMTP_SPOOL");
    sink.user = requireEnv("VOSTRIN_TEST_SMTP_USER");
    sink.password = requireEnv("VOSTRIN_TEST_SMTP_PASSWORD");
    return sink;
}

OwnSmtpSink::OwnSmtpSink(const QString& certFile, const QString& keyFile)
    : m_process(std::make_unique<QProcess>())
{
    // This account is not passed on the command line below, so a change here does not reach the
    // script.
    m_sink.user = QStringLiteral("sink");
    m_sink.password = QStringLiteral("sinkpass");
    // The random part gives each sink its own spool, even when one program starts several.
    m_sink.spool = tempDir() + QStringLiteral("/spool-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // The script's errors appear in the test's own output, while standard output stays readable
    // here for the port line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     {sourceDir() + QStringLiteral("/tests/fakes/smtp_sink.py"), QStringLiteral("--port"),
                      QStringLiteral("0"), QStringLiteral("--spool"), m_sink.spool, QStringLiteral("--cert"), certFile,
                      QStringLiteral("--key"), keyFile});
    // When the constructor throws, ~OwnSmtpSink() does not run; the QProcess destructor then kills
    // a script already started.
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("cannot start /usr/bin/python3 tests/fakes/smtp_sink.py");
    // Output may arrive in pieces, so wait for a whole line; the 10 seconds apply to each wait,
    // not to the sum.
    while (!m_process->canReadLine()) {
        if (!m_process->waitForReadyRead(10000))
            throw std::runtime_error("the SMTP sink did not say its port");
    }
    const QByteArray line = m_process->readLine().trimmed();
    if (!line.startsWith("PORT "))
        throw std::runtime_error("unexpected first line of the SMTP sink: " + line.toStdString());
    // Skips the five characters of "PORT ", so "PORT 40123" gives 40123.
    m_sink.port = line.mid(5).toInt();
}

OwnSmtpSink::~OwnSmtpSink()
{
    // Asks the script to end first; if it is still running after 5 seconds it is killed, and the
    // second wait collects it.
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString uniqueSender(const QString& tag)
{
    return tag + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral("@sender.test");
}

} // namespace testsupport
