#pragma once

#include "output/MailRecipients.h"
#include "platform/SqlStatement.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {
class Connection;
class SmtpClient;
class Transaction;
} // namespace platform
namespace reg {
struct MemberQuery;
}

// Sending the e-mail to the members of the list: gathering their addresses, the batches over one
// SMTP connection, and the correspondence rows of the members reached.
namespace output {

// The address tables whose e-mail column is read: home, correspondence, work.
struct AddressKinds {
    bool home = true;
    bool correspondence = false;
    bool work = false;
    bool any() const { return home || correspondence || work; }
};

// One statement over the list's whole selection, in the list's order: each member's key (WRK_ID,
// and RELV_ID in the national office) and the e-mail of each ticked address table, left-joined
// (national office: the current rows of dadr_, kadr_, padr_ by WRK_ID and RELV_ID).
platform::SqlStatement MemberAddressStatement(const reg::MemberQuery& list, const AddressKinds& kinds);

struct GatheredMembers {
    int memberCount = 0;            // the members of the list, each once
    QList<MemberAddresses> members; // in list order, with the addresses found (raw)
};
GatheredMembers GatherMemberAddresses(platform::Transaction& transaction, const reg::MemberQuery& list,
                                      const AddressKinds& kinds);

// What became of the batches.
struct SendReport {
    int addressCount = 0;      // the entries of the address list, invalid ones included
    int batchesSent = 0;
    QStringList invalid;       // entries dropped as no valid address
    QStringList refused;       // addresses the server refused
    QStringList failedBatches; // one "Problemy z wysłaniem wiadomości do ... !" line per failed batch
    QStringList accepted;      // addresses the server took
    int refusedCount = 0;      // addresses the message did not go to: those of failed batches and
                               // those the server refused in a batch it took
    bool connectionFailed = false; // the server could not be used or stopped answering: no further
                                   // batches went out (those before it did)
    QString connectionError;       // English, for the log
};

// Sends the message to the addresses in batches of blind copies over the client's connection;
// `progress` is told the batches done and their number after each batch. No batch is sent twice;
// a batch left without a valid address is not sent.
SendReport SendInBatches(platform::SmtpClient& client, const QString& from, const QStringList& addresses,
                         const QByteArray& message, const std::function<void(int done, int total)>& progress = {},
                         int batchSize = 25);

// The members of whom at least one address was taken by the server, in list order.
QList<Recipient> MembersReached(const QList<MemberAddresses>& members, const QStringList& accepted);

// The description of the correspondence rows: the body's plain text, cut to the column's width.
QString CorrespondenceDescription(const QString& plainText);
inline constexpr int CorrespondenceDescriptionWidth = 254;

// Writes one correspondence row (kind 3, not received) per member, all with the same moment and
// description, in one transaction on the connection: all rows or, when one fails, none (the error
// reaches the caller). `progress` is told the index of each row.
void WriteCorrespondence(platform::Connection& connection, bool national, const QList<Recipient>& members,
                         const QDateTime& moment, const QString& description,
                         const std::function<void(int index)>& progress = {});

} // namespace output
