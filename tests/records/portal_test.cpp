// The portal account window of a regional office against the HTTPS fake with a self-signed
// authority: what a reset stores, what it refuses, and the account shown.
#include "app/Session.h"
#include "records/TfmPortalInfo.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/HttpFake.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace recordstest;

namespace {

// Drives the portal window through scripted dialogs and compares what it shows with what ends up
// in PORTAL_USERS. One HTTPS fake serves the whole suite from a directory; a test sets the
// service's answer by writing a file there with reply(), then queues a script and runs the window
// with execDialog. Whether the fake's certificate is accepted depends on window(), which hands
// over the authority or leaves it out. The database side is set up for each test, while the
// directory, certificate and server are static. The plain functions behind the window are checked
// at the end without a fixture.
class PortalTest : public RecordsTest {
protected:
    // Runs once for the suite. The tls directory must exist before the certificate is written into
    // it, and the certificate before the fake is started with it. The fake gets the address of
    // s_tls, which is static and so outlives it.
    static void SetUpTestSuite()
    {
        s_root = testsupport::tempDir() + QStringLiteral("/portal");
        QDir().mkpath(s_root + QStringLiteral("/tls"));
        QDir().mkpath(s_root + QStringLiteral("/www/portal_users/userPassReset/vostrin/") + records::PortalAccessKey);
        s_tls = testsupport::makeSelfSignedCertificate(s_root + QStringLiteral("/tls"));
        s_fake = new testsupport::HttpFake(s_root + QStringLiteral("/www"), &s_tls);
    }
    static void TearDownTestSuite()
    {
        delete s_fake;
        s_fake = nullptr;
    }
    // The port is known once the fake is running, so PortalHost is set again for each test. The
    // base set-up comes first because the account dataset opened here belongs to the database it
    // prepares.
    void SetUp() override
    {
        RecordsTest::SetUp();
        app::Application::instance().session().settings.PortalHost = QStringLiteral("localhost:%1").arg(s_fake->port());
        fibtest::openWithMasters(ds("IBTPortalInfo"));
    }
    // What the service answers for a member part.
    static void reply(const QString& member, const QByteArray& body)
    {
        // The tests share one file per member, so each call replaces the whole body left by the
        // call before. A test must therefore write its own reply before it clicks the reset.
        QFile f(s_root + QStringLiteral("/www/portal_users/userPassReset/vostrin/") + records::PortalAccessKey
                + QLatin1Char('/') + member);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }
    // Builds the window with a host that can print, and whose print merely collects the names in
    // printed, so a test can see what would have gone to the printer. With trusted false the
    // authority is left out, and the test decides whether it arrives by another way.
    std::unique_ptr<records::TfmPortalInfo> window(bool trusted = true)
    {
        records::TfmPortalInfo::Host host;
        host.canPrint = [] { return true; };
        host.print = [this](const QString& names) { printed << names; };
        auto w = std::make_unique<records::TfmPortalInfo>(fib, nullptr, app::Application::instance().session(), host);
        if (trusted)
            w->http.caFile = s_tls.certFile;
        return w;
    }
    // Puts password and activity in one text, such as "abc|0", so that one comparison covers both.
    // A member without an account row gives "(none)", which tells a missing row from an empty
    // password.
    QString stored(int wrkId = 1)
    {
        const QVariant v = value(QStringLiteral("SELECT START_PASSWORD || '|' || ACT FROM PORTAL_USERS WHERE WRK_ID = %1").arg(wrkId));
        return v.isValid() ? v.toString() : QStringLiteral("(none)");
    }
    static QString label(QDialog& d, const char* name) { return child<QLabel>(d, name)->text(); }

    QStringList printed;
    static inline QString s_root;
    static inline testsupport::HttpFake::Tls s_tls;
    static inline testsupport::HttpFake* s_fake = nullptr;
};

} // namespace

// The refused replies come first, while the member has no account row, so a single check after
// them proves that none was stored. Then the reset is declined, and last it is confirmed with a
// good reply.
TEST_F(PortalTest, OnlyAOneLineReplyOfThreeToFortyCharactersIsStoredAsThePassword)
{
    auto w = window();
    ui.queueDialogScript([&](QDialog& d) {
        EXPECT_EQ(label(d, "edLogin"), QStringLiteral("QEV/BO/0001"));
        EXPECT_EQ(label(d, "edActive"), QStringLiteral("Nie aktywne"));
        EXPECT_EQ(label(d, "edEmail"), QStringLiteral("-"));
        EXPECT_EQ(child<QLineEdit>(d, "edPasswd")->text(), QString());
        EXPECT_TRUE(child<QPushButton>(d, "bbPrint")->isEnabled());

        // Both bodies are shorter than three characters and count as a status, not a password. The
        // window says nothing about them, and the check relies on no message having been shown
        // earlier in this test.
        const std::pair<QByteArray, QString> silent[] = {{"", QString()}, {"2", QString()}};
        for (const auto& [body, message] : silent) {
            reply(QStringLiteral("QEV_BO_0001"), body);
            ui.queueAnswer(true);
            click(d, "bbReset");
            EXPECT_TRUE(ui.messages().empty()) << body.constData();
        }
        // The first body is one character over the limit of forty; the second is an error page
        // with several lines. Either one is reported as a failed connection.
        for (const QByteArray& body : {QByteArray(41, 'x'), QByteArray("<html>\n<body>Błąd</body>\n</html>\n")}) {
            reply(QStringLiteral("QEV_BO_0001"), body);
            ui.queueAnswer(true);
            click(d, "bbReset");
            EXPECT_EQ(ui.lastMessage(), records::PortalNoConnectionText) << body.constData();
            // Without this the second round could pass on the message left by the first.
            ui.clearRecords();
        }
        EXPECT_EQ(stored(), QStringLiteral("(none)"));

        // The line end is stripped before the length is judged: "abc\r\n" becomes "abc", exactly
        // the three characters that are the least allowed.
        reply(QStringLiteral("QEV_BO_0001"), "abc\r\n");
        ui.queueAnswer(false);
        click(d, "bbReset"); // "no": nothing asked of the service
        EXPECT_EQ(stored(), QStringLiteral("(none)"));
        ui.queueAnswer(true);
        click(d, "bbReset");
        EXPECT_EQ(ui.lastMessage(), records::PortalResetDoneText);
        EXPECT_EQ(child<QLineEdit>(d, "edPasswd")->text(), QStringLiteral("abc"));
        click(d, "bbPrint");
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(*w);
    EXPECT_EQ(stored(), QStringLiteral("abc|0"));
    EXPECT_EQ(printed, QStringList{QStringLiteral("Jan")});
    EXPECT_EQ(ui.questions().back().text, records::PortalResetQuestion);
}

// Starts from an active account, where the stored password is masked and printing is off. The
// reset must update the row and turn the account inactive until the new password is used.
TEST_F(PortalTest, AnActiveAccountIsShownAndResetWithoutPrinting)
{
    fib.ibTransInsert().exec(QStringLiteral(
        "INSERT INTO PORTAL_USERS (ID, WRK_ID, EMAIL, ACT, ACCEPT_MAILING_TRAINING, ACCEPT_MAILING_INFO_ADVERT, "
        "ACCEPT_MAILING_NEW_CERT, LAST_LOGIN, START_PASSWORD) VALUES (5, 1, 'jan@example.pl', 1, 1, 0, 1, "
        "'2024-05-06 07:08:09', 'old')"));
    // SetUp opened the dataset before this row existed, so it has to be read again for the window
    // to show the account.
    ds("IBTPortalInfo").refresh();
    reply(QStringLiteral("QEV_BO_0001"), "Nowe-Hasło-7");
    // The authority given to the program through the environment, as the test servers are.
    auto w = window(false);
    // Set after the window is built and before the reset, so this also shows that the variable is
    // still heeded after construction.
    qputenv("VOSTRIN_CA_FILE", s_tls.certFile.toLocal8Bit());
    ui.queueDialogScript([&](QDialog& d) {
        // An active account does not show its start password: the row holds 'old' and the field
        // shows asterisks.
        EXPECT_EQ(child<QLineEdit>(d, "edPasswd")->text(), QStringLiteral("********"));
        EXPECT_EQ(label(d, "edActive"), QStringLiteral("Aktywne"));
        EXPECT_EQ(label(d, "edEmail"), QStringLiteral("jan@example.pl"));
        EXPECT_EQ(label(d, "edLastLogin"), QStringLiteral("2024-05-06 07:08:09"));
        EXPECT_TRUE(child<QCheckBox>(d, "cbZgoda1")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(d, "cbZgoda2")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(d, "cbZgoda3")->isChecked());
        EXPECT_FALSE(child<QPushButton>(d, "bbPrint")->isEnabled());
        ui.queueAnswer(true);
        click(d, "bbReset");
        EXPECT_EQ(child<QLineEdit>(d, "edPasswd")->text(), QStringLiteral("Nowe-Hasło-7"));
        EXPECT_EQ(label(d, "edActive"), QStringLiteral("Nie aktywne"));
        // Printing stays off after the reset too, unlike for the member of the first test, who had
        // no account when the window opened.
        EXPECT_FALSE(child<QPushButton>(d, "bbPrint")->isEnabled());
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(*w);
    // The environment belongs to the whole process. Left set, it would make the fake trusted in
    // the test that expects a refusal.
    qunsetenv("VOSTRIN_CA_FILE");
    EXPECT_EQ(stored(), QStringLiteral("Nowe-Hasło-7|0"));
    // One row means the reset changed the existing account and did not insert a second one beside
    // it.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PORTAL_USERS")).toInt(), 1);
}

// The reply is a valid password and the question is answered with yes, so the unknown authority is
// the one thing that can stop the reset. The user gets the same text as for an unusable reply.
TEST_F(PortalTest, AnUntrustedCertificateIsRefusedAndNothingStored)
{
    reply(QStringLiteral("QEV_BO_0001"), "abc");
    auto w = window(false);
    ui.queueDialogScript([&](QDialog& d) {
        ui.queueAnswer(true);
        click(d, "bbReset");
        EXPECT_EQ(ui.lastMessage(), records::PortalNoConnectionText);
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(*w);
    EXPECT_EQ(stored(), QStringLiteral("(none)"));
}

TEST(PortalLogic, AddressRepliesAndTheLetterMark)
{
    // Slashes in the member number become underscores, so the number stays a single part of the
    // path: QEV/BD/0007/12 gives QEV_BD_0007_12.
    EXPECT_EQ(records::portalResetUrl(QStringLiteral("portal.example"), QStringLiteral("k3y"), QStringLiteral("QEV/BD/0007/12")),
              QStringLiteral("https://portal.example/portal_users/userPassReset/vostrin/k3y/QEV_BD_0007_12"));
    // A bare ? or # would begin the query or the fragment and cut the member part short, so they
    // are percent-encoded, as is the space.
    EXPECT_TRUE(records::portalResetUrl(QStringLiteral("h"), QStringLiteral("k"), QStringLiteral("A B?#")).endsWith(QStringLiteral("/A%20B%3F%23")));
    using records::PortalReply;
    // The cases sit at the borders: two characters are still a status and three are a password,
    // and the two runs of x lie on either side of the upper limit. "<html>" has a fitting length
    // and one line but is refused for what it is, and "one\ntwo" for its inner line break.
    const std::pair<const char*, PortalReply> replies[] = {
        {"", PortalReply::Status}, {"2", PortalReply::Status}, {"15", PortalReply::Status},
        {"abc", PortalReply::Password}, {"abc\r\n", PortalReply::Password},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", PortalReply::Password},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", PortalReply::Unusable},
        {"<html>", PortalReply::Unusable}, {"one\ntwo", PortalReply::Unusable},
    };
    // The raw body goes through portalReplyText first, and the class is taken from the resulting
    // text, so both steps are covered together.
    for (const auto& [body, expected] : replies)
        EXPECT_EQ(records::classifyPortalReply(records::portalReplyText(body)), expected) << body;
    // Both names end in "a" and give the mark "A"; an empty name gives an empty mark.
    EXPECT_EQ(records::portalLetterSex(QStringLiteral("Jan Maria")), QStringLiteral("A"));
    EXPECT_EQ(records::portalLetterSex(QStringLiteral("Anna")), QStringLiteral("A"));
    EXPECT_EQ(records::portalLetterSex(QString()), QString());
}

// The service has already changed the password when the database refuses it, so the window must
// keep showing it: otherwise the user would lose the one copy at hand. SWITCHER at 0 makes the
// write fail.
TEST_F(PortalTest, ANewPasswordTheDatabaseDoesNotTakeStaysShown)
{
    fib.ibTransInsert().exec(QStringLiteral("UPDATE USE_MODIFIED SET SWITCHER = 0"));
    reply(QStringLiteral("QEV_BO_0001"), "Haslo-9");
    auto w = window();
    ui.queueDialogScript([&](QDialog& d) {
        ui.queueAnswer(true);
        click(d, "bbReset");
        // Compared by its ending, because the reason for the failure may stand before the fixed
        // text.
        EXPECT_TRUE(ui.lastMessage().endsWith(records::PortalPasswordNotStoredText)) << ui.lastMessage().toStdString();
        EXPECT_EQ(child<QLineEdit>(d, "edPasswd")->text(), QStringLiteral("Haslo-9"));
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(*w);
    fib.ibTransInsert().exec(QStringLiteral("UPDATE USE_MODIFIED SET SWITCHER = 1"));
    EXPECT_EQ(stored(), QStringLiteral("(none)"));
}
