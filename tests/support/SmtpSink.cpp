#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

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
    const QStringList names = QDir(spool).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(spool + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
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
        message.authUser = record.value(QStringLiteral("auth_user")).toString();
        message.data = record.value(QStringLiteral("data")).toString().toUtf8();
        messages.append(message);
    }
    return messages;
}

SmtpSink smtpSink()
{
    SmtpSink sink;
    sink.port = requireEnv("VOSTRIN_TEST_SMTP_PORT").toInt();
    sink.spool = requireEnv("VOSTRIN_TEST_SMTP_SPOOL");
    sink.user = requireEnv("VOSTRIN_TEST_SMTP_USER");
    sink.password = requireEnv("VOSTRIN_TEST_SMTP_PASSWORD");
    return sink;
}

QString uniqueSender(const QString& tag)
{
    return tag + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral("@sender.test");
}

} // namespace testsupport
