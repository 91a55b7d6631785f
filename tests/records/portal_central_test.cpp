// The portal account of the national office: the central account is shown, and a reset only
// re-reads it (the service stores the password in the central register itself).
#include "records/TfmPortalInfo.h"
#include "tests/records/CentralFixture.h"
#include "tests/support/HttpFake.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using CentralPortalTest = recordstest::CentralRecordsTest;

// Shows the portal window for a member of the central database while an HTTPS fake on localhost
// plays the portal, serving files from a temporary directory. The order of the set-up counts: the
// certificate has to exist before the fake starts, PortalHost is built from the port the fake
// reports, and the dialog script is queued before execDialog, which runs it. The row in
// portal_users says 'old' from start to end, so a new password on the screen can have come from
// the service's reply alone.
TEST_F(CentralPortalTest, ResetReReadsTheCentralAccountAndWritesNothing)
{
    const QString root = testsupport::tempDir() + QStringLiteral("/portal_central");
    // The reply is a file whose path mirrors the request path. Its name is the login with
    // underscores for slashes, so DOS/BO/0001 is answered by DOS_BO_0001.
    const QString replies = root + QStringLiteral("/www/portal_users/userPassReset/vostrin/") + records::PortalAccessKey;
    QDir().mkpath(replies);
    QDir().mkpath(root + QStringLiteral("/tls"));
    const auto tls = testsupport::makeSelfSignedCertificate(root + QStringLiteral("/tls"));
    testsupport::HttpFake https(root + QStringLiteral("/www"), &tls);
    QFile reply(replies + QStringLiteral("/DOS_BO_0001"));
    ASSERT_TRUE(reply.open(QIODevice::WriteOnly));
    reply.write("Start-123\n");
    reply.close();
    central.dbBud().exec(QStringLiteral(
        "insert into portal_users (wrk_id, relv_id, act, email, start_password) values (10, '1', 0, 'jan@example.pl', 'old')"));
    app::Application::instance().session().settings.PortalHost = QStringLiteral("localhost:%1").arg(https.port());

    records::TfmPortalInfo window(local, &central, app::Application::instance().session(), {});
    window.http.caFile = tls.certFile;
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("edLogin"))->text(), QStringLiteral("DOS/BO/0001"));
        EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("edPasswd"))->text(), QStringLiteral("old"));
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("bbPrint"))->isEnabled()); // no template engine
        // The answer has to be waiting before the click, because the reset asks its question
        // inside the click.
        ui.queueAnswer(true);
        d.findChild<QPushButton*>(QStringLiteral("bbReset"))->click();
        EXPECT_EQ(ui.lastMessage(), records::PortalResetDoneText);
        EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("edPasswd"))->text(), QStringLiteral("Start-123"));
        EXPECT_TRUE(central[QStringLiteral("OraPortalInfo")].isActive());
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(window);
    // The window showed Start-123, yet the table still holds 'old': the central branch has written
    // nothing.
    EXPECT_EQ(value(QStringLiteral("select start_password from portal_users")).toString(), QStringLiteral("old"));
    EXPECT_FALSE(central[QStringLiteral("OraPortalInfo")].isActive()); // open only while shown
}
