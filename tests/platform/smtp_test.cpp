// The SMTP client against the sink that scripts/test starts: recipients refused by the server,
// one connection for several messages, a refused login, a dead port, a refused message.
#include "platform/SmtpClient.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SmtpSink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using testsupport::SmtpSink;

namespace {

// Builds a message of one header, an empty line and two body lines. The second body line begins
// with a dot, which SMTP makes the sender double on the wire and the receiver strip again; the
// first test checks that round trip.
QByteArray simpleMessage(const QString& subject)
{
    return "Subject: " + subject.toUtf8() + "\r\n\r\nTre\xc5\x9b\xc4\x87\r\n.leading dot\r\n";
}

} // namespace

TEST(SmtpClientTest, RefusedRecipientsDoNotStopTheOthersAndOneConnectionServesSeveralMessages)
{
    const SmtpSink sink = testsupport::smtpSink();
    const QString sender = testsupport::uniqueSender(QStringLiteral("smtp"));
    SmtpClient client(sink.options());

    const SmtpResult first = client.send(
        sender, {"a@example.com", "nobody@refused.test", "b@example.com"}, simpleMessage(QStringLiteral("one")));
    ASSERT_TRUE(first.ok()) << first.errorText.toStdString();
    EXPECT_EQ(first.accepted, QStringList({"a@example.com", "b@example.com"}));
    EXPECT_EQ(first.refused, QStringList({"nobody@refused.test"}));
    const SmtpResult second = client.send(sender, {"c@example.com"}, simpleMessage(QStringLiteral("two")));
    ASSERT_TRUE(second.ok()) << second.errorText.toStdString();
    client.disconnect();

    const QList<testsupport::SinkMessage> got = sink.messagesFrom(sender);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].recipients, QStringList({"a@example.com", "b@example.com"}));
    EXPECT_EQ(got[0].refused, QStringList({"nobody@refused.test"}));
    EXPECT_EQ(got[0].authUser, sink.user);
    EXPECT_TRUE(got[0].data.contains(".leading dot")) << got[0].data.toStdString();
    // The check above would also pass on "..leading dot", since that contains ".leading dot"; this
    // one proves that the added dot was taken off.
    EXPECT_FALSE(got[0].data.contains("..leading dot"));
    EXPECT_EQ(got[1].recipients, QStringList({"c@example.com"}));
    EXPECT_EQ(got[0].peer, got[1].peer) << "the second message came over a new connection";
}

TEST(SmtpClientTest, FailuresAreClassifiedAndNeverShowThePassword)
{
    const SmtpSink sink = testsupport::smtpSink();
    const QString sender = testsupport::uniqueSender(QStringLiteral("smtpfail"));

    SmtpOptions wrongPassword = sink.options();
    // The password is a string that no ordinary error text would contain, so finding it in
    // errorText could only mean a leak.
    wrongPassword.password = QStringLiteral("Sekret-123");
    const SmtpResult login = SmtpClient(wrongPassword).send(sender, {"a@example.com"}, simpleMessage("x"));
    EXPECT_EQ(login.error, SmtpError::Connection);
    EXPECT_FALSE(login.errorText.contains(QStringLiteral("Sekret-123")));

    SmtpOptions dead = sink.options();
    dead.port = static_cast<quint16>(testsupport::closedLoopbackPort());
    EXPECT_EQ(SmtpClient(dead).send(sender, {"a@example.com"}, simpleMessage("x")).error, SmtpError::Connection);

    // A message the server refuses fails alone: the client goes on with the next one.
    SmtpClient client(sink.options());
    // With its only recipient refused there is nobody left to send to, and that counts as the
    // message's failure, not the connection's.
    EXPECT_EQ(client.send(sender, {"x@refused.test"}, simpleMessage("all refused")).error, SmtpError::Message);
    EXPECT_EQ(client.send(sender, {"a@example.com", "reject-data@example.com"}, simpleMessage("refused data")).error,
              SmtpError::Message);
    EXPECT_TRUE(client.send(sender, {"d@example.com"}, simpleMessage("after")).ok());
    const QList<testsupport::SinkMessage> got = sink.messagesFrom(sender);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].recipients, QStringList({"d@example.com"}));
}

TEST(SmtpClientTest, TakesStartTlsWhenOfferedAndChecksTheCertificate)
{
    QTemporaryDir dir;
    // The certificate and key files lie in dir, which is declared before the sink and so is
    // removed after it.
    const testsupport::HttpFake::Tls certificate = testsupport::makeSelfSignedCertificate(dir.path());
    testsupport::OwnSmtpSink own(certificate.certFile, certificate.keyFile);
    const SmtpSink& sink = own.sink();
    const QString sender = testsupport::uniqueSender(QStringLiteral("tls"));
    SmtpOptions options = sink.options();
    options.host = QStringLiteral("localhost");

    // A certificate the system does not vouch for: nothing goes out in clear instead.
    options.caFile.clear();
    EXPECT_EQ(SmtpClient(options).send(sender, {"a@example.com"}, simpleMessage("x")).error, SmtpError::Connection);

    // A self-signed certificate is its own issuer, so naming it as the authority is enough to make
    // the same server acceptable.
    options.caFile = certificate.certFile;
    const SmtpResult sent = SmtpClient(options).send(sender, {"a@example.com"}, simpleMessage("tls"));
    ASSERT_TRUE(sent.ok()) << sent.errorText.toStdString();
    const QList<testsupport::SinkMessage> got = sink.messagesFrom(sender);
    // One message, not two: the attempt without the authority file delivered nothing.
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].tls);
    EXPECT_EQ(got[0].authUser, sink.user);
}
