// The e-mail to members on both back ends and through the SMTP sink: addresses gathered from the
// list's whole selection, batches of 25 over one connection with refused and invalid addresses,
// correspondence rows only for members reached, and the window offscreen.
#include "output/EmailSend.h"
#include "output/MailMessage.h"
#include "output/TfmEMail.h"
#include "output/TfmHTMLEdit.h"
#include "platform/DbConnection.h"
#include "platform/ScriptedUiService.h"
#include "platform/SmtpClient.h"
#include "register/MemberQuery.h"
#include "tests/platform/dataset_fixture.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace output;
using platform::Backend;

namespace {

// One seeded member: relvId reaches the database only on PostgreSQL, home goes to table dadr and
// work to padr. A null address leaves the member without a row there, while an empty string still
// inserts a row with empty text, so the two cases stay distinct.
struct Member {
    int wrkId;
    const char* relvId;
    const char* name;
    const char* home;  // nullptr: no row
    const char* work;
};

// Ordered by name: Adamski, Bąk, Kowal, Lis, Maj, Nowak, Zieliński.
const Member Members[] = {
    {1, "A", "Nowak", "nowak@example.com", "NOWAK@Example.com"}, // one address, letter case apart
    {2, "A", "Adamski", "Null", nullptr},                        // no address
    {3, "A", "Zieliński", "shared@example.com", nullptr},        // shares with Bąk
    {4, "A", "Bąk", " shared@example.com ", ""},
    {5, "A", "Kowal", "bad@", nullptr},                          // not an address
    {6, "A", "Lis", "lis@refused.test", nullptr},                // refused by the server
    {7, "A", "Maj", nullptr, nullptr},
};

// Fixture run once per back end. It seeds the members, builds the query that selects them and
// reads the correspondence table back as plain strings, so one test body can compare both schemas
// and differ only in the chamber column.
class EmailSendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        m_connection.params() = datasettest::freshParams(GetParam());
        m_connection.open();
        const bool national = GetParam() == Backend::PostgreSql;
        // Writes the member row first and the address rows after it, all under the same key. The
        // key is wrk_id alone on Firebird and the pair wrk_id, relv_id on PostgreSQL, so columns,
        // placeholders and bound values have to be switched together.
        auto insertMember = [&](const Member& m) {
            const QVariantList key = national ? QVariantList{m.wrkId, QString::fromLatin1(m.relvId)}
                                              : QVariantList{m.wrkId};
            const QString keyColumns = national ? QStringLiteral("wrk_id, relv_id") : QStringLiteral("wrk_id");
            const QString keyMarks = national ? QStringLiteral("?, ?") : QStringLiteral("?");
            m_connection.exec(platform::SqlStatement{
                QStringLiteral("insert into workers (%1, nazwisko) values (%2, ?)").arg(keyColumns, keyMarks),
                key + QVariantList{QString::fromUtf8(m.name)}});
            const std::pair<const char*, const char*> addresses[] = {{"dadr", m.home}, {"padr", m.work}};
            for (const auto& [table, email] : addresses) {
                if (!email)
                    continue;
                // For member 1 on PostgreSQL this becomes "insert into dadr (wrk_id, relv_id,
                // email) values (?, ?, ?)" bound to 1, "A" and the address. Only table and column
                // names go into the text; the values are bound in the same order as the marks.
                m_connection.exec(platform::SqlStatement{
                    QStringLiteral("insert into %1 (%2, email) values (%3, ?)")
                        .arg(QString::fromLatin1(table), keyColumns, keyMarks),
                    key + QVariantList{QString::fromUtf8(email)}});
            }
        };
        for (const Member& m : Members)
            insertMember(m);
        if (national) // the same member id in another chamber is another member
            insertMember({1, "B", "Nowak", "nowak-b@example.com", nullptr});
    }

    bool national() const { return GetParam() == Backend::PostgreSql; }

    // Builds the selection in the dialect of the open connection, so SetUp has to run first. On
    // PostgreSQL it reads workers_ although the rows were inserted into workers, and it also
    // selects relv_id, without which the two members numbered 1 could not be told apart.
    reg::MemberQuery memberQuery() const
    {
        reg::MemberQuery query;
        query.dialect = m_connection.dialect();
        query.memberTable = national() ? QStringLiteral("workers_") : QStringLiteral("workers");
        const QString& t = query.memberTable;
        query.selectList = {t + QStringLiteral(".wrk_id"), t + QStringLiteral(".nazwisko")};
        if (national())
            query.selectList.append(t + QStringLiteral(".relv_id"));
        // Every seeded id is below 100, so the condition drops nobody; it makes the selection
        // carry a bound parameter.
        query.conditions = {platform::SqlStatement{t + QStringLiteral(".wrk_id < ?"), {100}}};
        // Names alone do not fix the order: on PostgreSQL both Nowak rows share name and wrk_id,
        // and only the relv_id key added below puts A before B.
        query.orderBy = {{t, QStringLiteral("nazwisko"), true}, {t, QStringLiteral("wrk_id")}};
        if (national())
            query.orderBy.append({t, QStringLiteral("relv_id")});
        return query;
    }

    // Returns one string per row, fields joined by "|", sorted by member key and not by the order
    // of writing. An empty table gives an empty list, which the failure test relies on.
    QStringList correspondence()
    {
        const QString table = national() ? QStringLiteral("koresp_narv") : QStringLiteral("koresp");
        QStringList rows;
        for (platform::Query q(m_connection.defaultTransaction(),
                               platform::SqlStatement::text(
                                   QStringLiteral("select wrk_id, rodzaj, odebrana, opis, datawyslania%1 from %2 "
                                                  "order by wrk_id%3")
                                       .arg(national() ? QStringLiteral(", relv_id") : QString(), table,
                                            national() ? QStringLiteral(", relv_id") : QString())));
             q.next();) {
            // The description is reduced to its length to keep the expected rows short; its text
            // is checked separately. Qt::ISODate prints whole seconds, so milliseconds never show
            // up in the comparison.
            QStringList row{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            QString::number(q.value(3).toString().size()), q.value(4).toDateTime().toString(Qt::ISODate)};
            if (national())
                row.append(q.value(5).toString());
            rows.append(row.join(QLatin1Char('|')));
        }
        return rows;
    }

    platform::Connection m_connection;
};

} // namespace

// Follows one selection through the whole chain: gathering, the recipient list, sending, matching
// accepted addresses back to members, and writing their rows. Each step takes the result of the
// one before, so an early mismatch usually shows again further down.
TEST_P(EmailSendTest, GathersSendsAndLogsOnlyTheMembersReached)
{
    // Only work is switched on here, yet addresses found solely in the home column are expected
    // below, so home has to be on by default.
    AddressKinds kinds;
    kinds.work = true;
    const GatheredMembers gathered = GatherMemberAddresses(m_connection.defaultTransaction(), memberQuery(), kinds);
    // Members without a usable address are counted too, and PostgreSQL adds the second member 1
    // from chamber B.
    EXPECT_EQ(gathered.memberCount, national() ? 8 : 7);
    MailAccount account;
    RecipientList recipients(account);
    QList<int> order;
    for (const MemberAddresses& member : gathered.members) {
        recipients.addMember(member);
        order.append(member.wrkId);
    }
    EXPECT_EQ(order, national() ? (QList<int>{2, 4, 5, 6, 7, 1, 1, 3}) : (QList<int>{2, 4, 5, 6, 7, 1, 3}));
    // Adamski's "Null" and Maj's missing rows yield nothing. Bąk comes first and gives the trimmed
    // shared address, so Zieliński adds no second copy, and Nowak's two spellings collapse into
    // the first. "bad@" stays in the list, since validity is judged only on sending.
    QStringList expected{"shared@example.com", "bad@", "lis@refused.test", "nowak@example.com"};
    if (national())
        expected.append(QStringLiteral("nowak-b@example.com"));
    EXPECT_EQ(recipients.addresses(), expected);

    // The sink is shared between tests and looked up by sender, so a sender of its own keeps this
    // run's messages apart.
    const QString sender = testsupport::uniqueSender(QStringLiteral("gather"));
    platform::SmtpClient client(testsupport::smtpSink().options());
    const SendReport report = SendInBatches(client, sender, recipients.addresses(), "Subject: x\r\n\r\nx\r\n");
    EXPECT_FALSE(report.connectionFailed);
    EXPECT_EQ(report.invalid, QStringList({"bad@"}));
    EXPECT_EQ(report.refused, QStringList({"lis@refused.test"}));
    // The count covers every address handed over, the invalid and the refused one included: 4
    // locally, 5 centrally.
    EXPECT_EQ(report.addressCount, expected.size());

    const QList<Recipient> reached = MembersReached(gathered.members, report.accepted);
    QStringList reachedKeys;
    for (const Recipient& r : reached)
        reachedKeys.append(QStringLiteral("%1%2").arg(r.wrkId).arg(r.relvId));
    // Both holders of the shared address count as reached, though it was mailed once, and the
    // order is that of gathering, not of ids. Locally relvId is empty, so the key is just the
    // number.
    EXPECT_EQ(reachedKeys, national() ? QStringList({"4A", "1A", "1B", "3A"}) : QStringList({"4", "1", "3"}));

    // The description is bound as it stands (apostrophe kept) and cut to the column.
    const QString description = CorrespondenceDescription(QStringLiteral("O'Neill ") + QString(300, QLatin1Char('x')));
    // The input is 8 + 300 = 308 characters, so the cut leaves the 8 of "O'Neill " and 246 of the
    // x's.
    EXPECT_EQ(description.size(), 254);
    const QDateTime moment(QDate(2026, 3, 4), QTime(10, 20, 30, 456));
    WriteCorrespondence(m_connection, national(), reached, moment, description);
    const QString at = QStringLiteral("2026-03-04T10:20:30");
    EXPECT_EQ(correspondence(), national() ? QStringList({"1|3|0|254|" + at + "|A", "1|3|0|254|" + at + "|B",
                                                          "3|3|0|254|" + at + "|A", "4|3|0|254|" + at + "|A"})
                                           : QStringList({"1|3|0|254|" + at, "3|3|0|254|" + at, "4|3|0|254|" + at}));
    // All rows carry the same description, so min() merely fetches one value. The row strings hold
    // just the length, and this is where the apostrophe is seen to survive storage.
    const QString stored = m_connection.defaultTransaction()
                               .queryValue(platform::SqlStatement::text(
                                   national() ? QStringLiteral("select min(opis) from koresp_narv")
                                              : QStringLiteral("select min(opis) from koresp")))
                               .toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("O'Neill x")));
}

// The first two entries are valid and only the third fails, so an empty table afterwards shows
// that the rows written before the failure were undone as well.
TEST_P(EmailSendTest, AFailingCorrespondenceRowWritesNone)
{
    // Local: no such member; central: a chamber id wider than its column.
    const QList<Recipient> members{{1, "A"}, {3, "A"}, {national() ? 4 : 999, national() ? "AB" : "A"}};
    EXPECT_ANY_THROW(WriteCorrespondence(m_connection, national(), members, QDateTime::currentDateTime(), "x"));
    EXPECT_TRUE(correspondence().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothBackends, EmailSendTest, ::testing::Values(Backend::Firebird, Backend::PostgreSql),
                         [](const auto& info) {
                             // The returned text becomes the suffix of the test name, which
                             // googletest requires to be unique and free of spaces and
                             // punctuation.
                             return info.param == Backend::Firebird ? std::string("Local") : std::string("Central");
                         });

TEST(EmailBatchTest, ThirtyAddressesGoAsTwentyFiveAndFiveWithoutRecipientHeaders)
{
    QStringList addresses;
    for (int i = 1; i <= 30; ++i)
        addresses.append(QStringLiteral("m%1@example.com").arg(i));
    // Index 3 replaces m4, which puts the refused address inside the first batch, where the other
    // 24 recipients must still get the message.
    addresses[3] = QStringLiteral("gone@refused.test");
    const QString sender = testsupport::uniqueSender(QStringLiteral("batch"));
    MailContent content;
    content.subject = QStringLiteral("Próba");
    content.from = sender;
    content.html = QStringLiteral("<p>Treść</p>");
    platform::SmtpClient client(testsupport::smtpSink().options());
    int progressCalls = 0;
    const SendReport report = SendInBatches(client, sender, addresses, BuildMailMessage(content),
                                            [&](int done, int total) {
                                                ++progressCalls;
                                                EXPECT_EQ(total, 2);
                                                // Progress counts batches, not addresses: the calls
                                                // are expected as 1 of 2, then 2 of 2.
                                                EXPECT_EQ(done, progressCalls);
                                            });
    EXPECT_EQ(report.batchesSent, 2);
    EXPECT_EQ(report.accepted.size(), 29);
    const QList<testsupport::SinkMessage> got = testsupport::smtpSink().messagesFrom(sender);
    // A fatal check, because got[0] and got[1] are indexed right after it.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].recipients.size(), 24);
    EXPECT_EQ(got[0].refused, QStringList({"gone@refused.test"}));
    // The second batch starts at index 25 and holds m26 to m30, in list order.
    EXPECT_EQ(got[1].recipients, addresses.mid(25));
    // An equal peer on both messages shows that they came over one connection.
    EXPECT_EQ(got[0].peer, got[1].peer);
    for (const testsupport::SinkMessage& m : got) {
        const std::optional<ParsedMail> mail = ParseMailMessage(m.data);
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->subject, QStringLiteral("Próba"));
        EXPECT_TRUE(mail->toHeader.isEmpty() && mail->ccHeader.isEmpty() && mail->bccHeader.isEmpty());
        // The address m1 was a recipient of the first batch, so finding it nowhere in the data
        // means recipients travel only in the SMTP envelope and do not see each other.
        EXPECT_FALSE(m.data.contains("m1@example.com"));
    }

    // Exactly 25 make one message; a batch of invalid entries only is not sent.
    const QString sender2 = testsupport::uniqueSender(QStringLiteral("batch25"));
    // The first 25 entries fill one batch, the refused address among them. The two added below are
    // invalid and would be all that a second batch holds, so one message goes out while
    // addressCount still reports 27.
    QStringList invalidOnly = addresses.mid(0, 25);
    invalidOnly << QStringLiteral("jan@") << QStringLiteral("x");
    const SendReport second = SendInBatches(client, sender2, invalidOnly, "Subject: y\r\n\r\ny\r\n");
    EXPECT_EQ(second.batchesSent, 1);
    EXPECT_EQ(second.invalid, QStringList({"jan@", "x"}));
    EXPECT_EQ(second.addressCount, 27);
    EXPECT_EQ(testsupport::smtpSink().messagesFrom(sender2).size(), 1);

    // A dead server stops at once.
    platform::SmtpOptions dead = testsupport::smtpSink().options();
    dead.port = static_cast<quint16>(testsupport::closedLoopbackPort());
    platform::SmtpClient deadClient(dead);
    // Thirty addresses would need two batches, but the failed connection ends the run with none
    // sent.
    const SendReport failed = SendInBatches(deadClient, sender, addresses, "Subject: z\r\n\r\nz\r\n");
    EXPECT_TRUE(failed.connectionFailed);
    EXPECT_EQ(failed.batchesSent, 0);
}
