#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// The e-mail to members: the account, the recipients gathered from the members' address rows and
// the batches they are sent in.
namespace output {

// The SMTP server of the settings: "host" or "host:port".
struct SmtpServer {
    QString host;
    quint16 port = 25;
};
// "h" and "h:" and "h:abc" give port 25, "h:587" port 587; nullopt for a port above 65535.
std::optional<SmtpServer> ParseSmtpServer(const QString& text);

// The account of one send, from the settings row: the test account's columns when E_MAIL_TEST is 1.
struct MailAccount {
    QString sender;
    QString user;
    QString password;
    SmtpServer server;
    int testMode = 0;          // E_MAIL_TEST: 1 test account, 0 or empty normal
    QString testAddress;       // E_MAIL_TEST_ADDRESS
    bool logsCorrespondence() const { return testMode == 0; }
};
// The columns of the settings row by name (E_MAIL_SENDER, ..., E_MAIL_TEST_ADDRESS).
using SettingsRow = std::function<QVariant(const QString& column)>;
// Reads the account; the user's message in *error when it cannot serve (empty host, user or
// password, or a port out of range).
std::optional<MailAccount> ReadMailAccount(const SettingsRow& row, QString* error);

// One member of the list and the addresses of its ticked address kinds (home, correspondence,
// work), as the database gave them.
struct MemberAddresses {
    int wrkId = 0;
    QString relvId; // the chamber, national office only
    QStringList addresses;
};

struct Recipient {
    int wrkId = 0;
    QString relvId;
};

// The recipients of one send: the members reached and the distinct addresses (letter case
// ignored) in list order. A trimmed "", "0" or "Null" is no address; in test mode every address
// found becomes the test address.
class RecipientList {
public:
    explicit RecipientList(const MailAccount& account) : m_account(account) {}
    void addMember(const MemberAddresses& member);
    void addAddress(const QString& address);

    const QList<Recipient>& members() const { return m_members; }
    const QStringList& addresses() const { return m_addresses; }

private:
    bool append(const QString& address);

    MailAccount m_account;
    QList<Recipient> m_members;
    QStringList m_addresses;
    QSet<QString> m_folded;
};

// The batches of blind copies, 25 entries at most each; an invalid entry is dropped (it counts
// toward its batch) and listed in *invalid; a batch left empty is not returned.
QList<QStringList> MakeBatches(const QStringList& addresses, QStringList* invalid, int batchSize = 25);
// One line per dropped address: "Adres jan@ nie jest poprawny!".
QString InvalidAddressesMessage(const QStringList& invalid);

} // namespace output
