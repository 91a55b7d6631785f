/*
 * Turns the mail settings into an account and the members' address rows into batches ready to
 * send. The account comes first, since its test mode decides which addresses the recipient list
 * collects. The list drops repeats as it grows; validity is checked later, when the addresses are
 * cut into batches.
 */
#include "output/MailRecipients.h"

#include "app/TextHelpers.h"

namespace output {

namespace {

const QString MisconfiguredMessage
    = QStringLiteral("Nie skonfigurowano poprawnie poczty elektronicznej w Panelu administracyjnym!");

// Expects trimmed text; the comparison is exact.
bool isNoAddress(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("Null");
}

} // namespace

std::optional<SmtpServer> ParseSmtpServer(const QString& text)
{
    SmtpServer server;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Without a colon the whole text is the host and the port keeps its default of 25.
    if (colon < 0) {
        server.host = text.trimmed();
        return server;
    }
    server.host = text.first(colon).trimmed();
    bool number = false;
    const qlonglong port = text.sliced(colon + 1).trimmed().toLongLong(&number);
    if (!number)
        return server; // no port written: the SMTP port
    // Checked before the narrowing below, which would turn 65536 into 0.
    if (port < 1 || port > 65535)
        return std::nullopt;
    server.port = static_cast<quint16>(port);
    return server;
}

std::optional<MailAccount> ReadMailAccount(const SettingsRow& row, QString* error)
{
    // Used for the address and server columns; user and password are read untrimmed, as spaces may
    // belong to them.
    auto text = [&row](const QString& column) { return row(column).toString().trimmed(); };
    MailAccount account;
    // The switch is a NUMERIC column centrally: its number counts, however it is written.
    account.testMode = int(app::WholeNumberOf(row(QStringLiteral("E_MAIL_TEST"))).value_or(0));
    account.testAddress = text(QStringLiteral("E_MAIL_TEST_ADDRESS"));
    // Mode 1 reads E_MAIL_SMTP_TEST in place of E_MAIL_SMTP, and likewise for sender, user and
    // password.
    const QString suffix = account.testMode == 1 ? QStringLiteral("_TEST") : QString();
    account.sender = text(QStringLiteral("E_MAIL_SENDER") + suffix);
    account.user = row(QStringLiteral("E_MAIL_USER") + suffix).toString();
    account.password = row(QStringLiteral("E_MAIL_PASS") + suffix).toString();
    const std::optional<SmtpServer> server = ParseSmtpServer(text(QStringLiteral("E_MAIL_SMTP") + suffix));
    if (!server || server->host.isEmpty() || account.user.isEmpty() || account.password.isEmpty()) {
        if (error)
            *error = MisconfiguredMessage;
        return std::nullopt;
    }
    account.server = *server;
    return account;
}

void RecipientList::addMember(const MemberAddresses& member)
{
    bool reached = false;
    for (const QString& raw : member.addresses) {
        const QString address = raw.trimmed();
        if (isNoAddress(address))
            continue;
        // In test mode the list ends up with the test address once, however many members are
        // added.
        append(m_account.testMode == 1 ? m_account.testAddress : address);
        // Set even when the address was already listed: two members sharing one address are both
        // recorded, though it is mailed once.
        reached = true;
    }
    if (reached)
        m_members.append({member.wrkId, member.relvId});
}

void RecipientList::addAddress(const QString& address)
{
    append(address.trimmed());
}

bool RecipientList::append(const QString& address)
{
    // The folded form serves only for comparison; the spelling met first is the one kept for
    // sending.
    const QString folded = address.toCaseFolded();
    if (m_folded.contains(folded))
        return false;
    m_folded.insert(folded);
    m_addresses.append(address);
    return true;
}

QList<QStringList> MakeBatches(const QStringList& addresses, QStringList* invalid, int batchSize)
{
    QList<QStringList> batches;
    // Slices are cut before validation and not refilled: 60 addresses give slices of 25, 25 and
    // 10, and three invalid ones in the first leave it 22. The size must be above zero, or the
    // loop would not advance.
    for (qsizetype start = 0; start < addresses.size(); start += batchSize) {
        QStringList batch;
        for (const QString& address : addresses.mid(start, batchSize)) {
            if (app::IsEmailValid(address))
                batch.append(address);
            else if (invalid)
                invalid->append(address);
        }
        if (!batch.isEmpty())
            batches.append(batch);
    }
    return batches;
}

QString InvalidAddressesMessage(const QStringList& invalid)
{
    QStringList lines;
    for (const QString& address : invalid)
        lines.append(QStringLiteral("Adres ") + address + QStringLiteral(" nie jest poprawny!"));
    // Joined rather than ended with line breaks, so an empty list gives an empty text.
    return lines.join(QLatin1Char('\n'));
}

} // namespace output
