// The e-mail account from the settings row, the recipients gathered from members' addresses and
// the batches of blind copies.
#include "output/MailRecipients.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace output;

namespace {

// The returned function holds its own copy of the values, so it outlives the argument. A column
// that is not in the hash gives a null QVariant, as an empty database field would.
SettingsRow row(QHash<QString, QVariant> values)
{
    return [values](const QString& column) { return values.value(column); };
}

// The normal and the test columns hold different values, so a test can tell which set was read.
// The null E_MAIL_TEST means normal mode.
QHash<QString, QVariant> account()
{
    return {{"E_MAIL_SENDER", "izba@example.pl"}, {"E_MAIL_USER", "izba"},      {"E_MAIL_PASS", "tajne"},
            {"E_MAIL_SMTP", "smtp.example.pl:587"}, {"E_MAIL_SENDER_TEST", "test@example.pl"},
            {"E_MAIL_USER_TEST", "tester"},         {"E_MAIL_PASS_TEST", "próba"}, {"E_MAIL_SMTP_TEST", "localhost"},
            {"E_MAIL_TEST", QVariant()},            {"E_MAIL_TEST_ADDRESS", "kontrola@example.pl"}};
}

} // namespace

// A missing or non-numeric port falls back to 25, but a number outside the valid range, such as 0
// or 70000, refuses the whole text. Spaces around host and port are cut. An empty text still
// parses, with an empty host; it is the reading of the account that rejects it.
TEST(MailAccountTest, ServerTextsGiveHostAndPort)
{
    const struct {
        const char* text;
        bool valid;
        const char* host;
        int port;
    } cases[] = {{"h", true, "h", 25},          {"h:587", true, "h", 587}, {"h:", true, "h", 25},
                 {"h:abc", true, "h", 25},      {"h:70000", false, "", 0}, {"h:0", false, "", 0},
                 {" h : 465 ", true, "h", 465}, {"", true, "", 25}};
    for (const auto& c : cases) {
        const std::optional<SmtpServer> server = ParseSmtpServer(QString::fromLatin1(c.text));
        ASSERT_EQ(server.has_value(), c.valid) << c.text;
        if (server) {
            EXPECT_EQ(server->host, QString::fromLatin1(c.host)) << c.text;
            EXPECT_EQ(server->port, c.port) << c.text;
        }
    }
}

TEST(MailAccountTest, TheTestModeTakesTheTestColumnsAndAGapIsAConfigurationError)
{
    QString error;
    const std::optional<MailAccount> normal = ReadMailAccount(row(account()), &error);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->user, QStringLiteral("izba"));
    EXPECT_EQ(normal->server.port, 587);
    EXPECT_TRUE(normal->logsCorrespondence());

    QHash<QString, QVariant> test = account();
    // The one changed column switches sender, user, password and server to their test columns
    // together.
    test["E_MAIL_TEST"] = 1;
    const std::optional<MailAccount> testAccount = ReadMailAccount(row(test), &error);
    ASSERT_TRUE(testAccount);
    EXPECT_EQ(testAccount->sender, QStringLiteral("test@example.pl"));
    EXPECT_EQ(testAccount->password, QStringLiteral("próba"));
    EXPECT_EQ(testAccount->server.host, QStringLiteral("localhost"));
    EXPECT_FALSE(testAccount->logsCorrespondence());

    // One column is emptied at a time, and the error text is cleared before each reading, so the
    // message found is from this pass and not left from the last.
    for (const char* column : {"E_MAIL_SMTP", "E_MAIL_USER", "E_MAIL_PASS"}) {
        QHash<QString, QVariant> broken = account();
        broken[QString::fromLatin1(column)] = QString();
        error.clear();
        EXPECT_FALSE(ReadMailAccount(row(broken), &error)) << column;
        EXPECT_EQ(error, QStringLiteral("Nie skonfigurowano poprawnie poczty elektronicznej w Panelu administracyjnym!"));
    }
    QHash<QString, QVariant> bigPort = account();
    // A port out of range makes the server text unreadable, and the account fails with it.
    bigPort["E_MAIL_SMTP"] = "h:70000";
    EXPECT_FALSE(ReadMailAccount(row(bigPort), &error));
}

TEST(RecipientListTest, DistinctAddressesInListOrderAndOnlyMembersReached)
{
    MailAccount normal;
    RecipientList list(normal);
    // Addresses are trimmed and compared without regard to case, so this member adds one address,
    // in its first spelling.
    list.addMember({1, {}, {" jan@example.pl ", "", "JAN@Example.pl"}});
    // "Null", "0" and blanks count as no address, so member 2 is not among the reached members.
    list.addMember({2, {}, {"Null", "0", "  "}});
    // The address is already listed and is not added again, yet the member is reached by it and
    // counts. The members are thus 1, 3 and 4, which gives the indices checked below.
    list.addMember({3, {}, {"jan@example.pl"}});
    list.addMember({4, QStringLiteral("K"), {"anna@example.pl"}});
    EXPECT_EQ(list.addresses(), (QStringList{"jan@example.pl", "anna@example.pl"}));
    ASSERT_EQ(list.members().size(), 3);
    EXPECT_EQ(list.members()[1].wrkId, 3);
    EXPECT_EQ(list.members()[2].relvId, QStringLiteral("K"));

    MailAccount test;
    test.testMode = 1;
    test.testAddress = QStringLiteral("kontrola@example.pl");
    RecipientList tested(test);
    // In test mode the members' own addresses are replaced by the test address, so forty members
    // come down to one recipient.
    for (int i = 1; i <= 40; ++i)
        tested.addMember({i, {}, {QStringLiteral("m%1@example.pl").arg(i)}});
    EXPECT_EQ(tested.addresses(), QStringList{"kontrola@example.pl"});
}

// The list is cut into groups of 25 before the addresses are checked, so an invalid one uses up a
// place: 26 addresses with two invalid ones give a first batch of 24 and a second that is empty
// and dropped.
TEST(MailBatchTest, TwentyFiveAtMostInvalidOnesCountAndEmptyBatchesAreSkipped)
{
    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(QStringLiteral("m%1@example.pl").arg(i));
    QStringList invalid;
    QList<QStringList> batches = MakeBatches(thirty, &invalid);
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches[0].size(), 25);
    EXPECT_EQ(batches[1].size(), 5);
    EXPECT_TRUE(invalid.isEmpty());

    // Exactly 25 fill one batch without an empty one after it.
    EXPECT_EQ(MakeBatches(thirty.mid(0, 25), &invalid).size(), 1);

    QStringList mixed = thirty.mid(0, 25);
    mixed[3] = QStringLiteral("jan@");
    mixed.append(QStringLiteral("bez-domeny"));
    batches = MakeBatches(mixed, &invalid);
    ASSERT_EQ(batches.size(), 1); // the second batch held only an invalid address
    EXPECT_EQ(batches[0].size(), 24);
    // The refused addresses come in list order, one sentence to a line.
    EXPECT_EQ(InvalidAddressesMessage(invalid),
              QStringLiteral("Adres jan@ nie jest poprawny!\nAdres bez-domeny nie jest poprawny!"));
}
