/*
 * Finds the e-mail addresses of the listed members, sends a message to addresses in batches and
 * records correspondence for members. GatherMemberAddresses runs the statement built by
 * MemberAddressStatement and relies on its column order: two key columns, then one e-mail column
 * per ticked table. SendInBatches reports the addresses the server accepted; MembersReached
 * matches such a list against the gathered members and gives the recipients in the form
 * WriteCorrespondence takes. A member is identified by WRK_ID alone locally, and by WRK_ID with
 * RELV_ID in the national office.
 */
#include "output/EmailSend.h"

#include "app/TextHelpers.h"
#include "platform/BlockInsert.h"
#include "platform/DbConnection.h"
#include "platform/SmtpClient.h"
#include "register/MemberQuery.h"

#include <QHash>
#include <QSet>

namespace output {

namespace {

// Ties a tick in AddressKinds to its table and join alias through a member pointer, so one loop
// serves all address kinds.
struct AddressTable {
    bool AddressKinds::*ticked;
    const char* table;
    const char* alias;
};
// This order fixes the order of the e-mail columns and so of the addresses within a member.
const AddressTable AddressTables[] = {{&AddressKinds::home, "dadr", "mail_d"},
                                      {&AddressKinds::correspondence, "kadr", "mail_k"},
                                      {&AddressKinds::work, "padr", "mail_p"}};

// The slash keeps the two parts apart: without it, 1 with "23" and 12 with "3" would give the same
// key. Locally the second part is empty, as in "17/".
QString memberKey(int wrkId, const QString& relvId)
{
    return QString::number(wrkId) + QLatin1Char('/') + relvId;
}

} // namespace

platform::SqlStatement MemberAddressStatement(const reg::MemberQuery& list, const AddressKinds& kinds)
{
    // Work on a copy, since joins and columns are added and the caller's list must stay unchanged.
    reg::MemberQuery query = list;
    const QString& members = query.memberTable;
    const bool national = query.national();
    // Outside the national office an empty literal takes the place of relv_id, so the e-mail
    // columns start at index 2 in both cases.
    QStringList columns{members + QStringLiteral(".wrk_id"),
                        national ? members + QStringLiteral(".relv_id") : QStringLiteral("''")};
    for (const AddressTable& t : AddressTables) {
        if (!(kinds.*t.ticked))
            continue;
        const QString alias = QString::fromLatin1(t.alias);
        // For the national office dadr becomes dadr_, and the join must also match relv_id. The
        // left join keeps members who have no address row.
        const QString table = QString::fromLatin1(t.table) + (national ? QStringLiteral("_") : QString());
        QString join = QStringLiteral("left join %1 %2 on %2.wrk_id = %3.wrk_id").arg(table, alias, members);
        if (national)
            join += QStringLiteral(" and %1.relv_id = %2.relv_id").arg(alias, members);
        query.joins.append(join);
        columns.append(alias + QStringLiteral(".email"));
    }
    // The list's own columns stay: the order of a distinct list is taken from them.
    query.selectList = columns + query.selectList;
    return query.listStatement();
}

GatheredMembers GatherMemberAddresses(platform::Transaction& transaction, const reg::MemberQuery& list,
                                      const AddressKinds& kinds)
{
    // Must equal the number of e-mail columns in the statement. With home and work ticked it is 2,
    // and the loop below reads columns 2 and 3.
    int addressColumns = 0;
    for (const AddressTable& t : AddressTables)
        addressColumns += (kinds.*t.ticked) ? 1 : 0;
    GatheredMembers gathered;
    // Maps a member's key to its position in the result. Several address rows make the joins
    // return a member more than once; those rows are merged into the entry made at the first one,
    // which preserves list order.
    QHash<QString, qsizetype> seen;
    for (platform::Query rows(transaction, MemberAddressStatement(list, kinds)); rows.next();) {
        const int wrkId = rows.value(0).toInt();
        const QString relvId = rows.value(1).toString();
        const QString key = memberKey(wrkId, relvId);
        qsizetype index = seen.value(key, -1);
        if (index < 0) {
            index = gathered.members.size();
            seen.insert(key, index);
            gathered.members.append({wrkId, relvId, {}});
        }
        for (int c = 0; c < addressColumns; ++c) {
            const QVariant address = rows.value(2 + c);
            // A null means the left join found no address or the address is empty in the table.
            // Repeated addresses are kept here.
            if (!address.isNull())
                gathered.members[index].addresses.append(address.toString());
        }
    }
    gathered.memberCount = static_cast<int>(gathered.members.size());
    return gathered;
}

SendReport SendInBatches(platform::SmtpClient& client, const QString& from, const QStringList& addresses,
                         const QByteArray& message, const std::function<void(int, int)>& progress, int batchSize)
{
    SendReport report;
    report.addressCount = static_cast<int>(addresses.size());
    // MakeBatches also fills report.invalid, so addressCount is taken from the full input list and
    // not from the batches.
    const QList<QStringList> batches = MakeBatches(addresses, &report.invalid, batchSize);
    const int total = static_cast<int>(batches.size());
    for (int i = 0; i < total; ++i) {
        const QStringList& batch = batches[i];
        const platform::SmtpResult result = client.send(from, batch, message);
        report.refused += result.refused;
        // A server that cannot be reached, or stopped answering, takes no further batch.
        if (result.error == platform::SmtpError::Connection || result.error == platform::SmtpError::Timeout) {
            // Leaving the loop still reaches disconnect(), and the totals of the earlier batches
            // stay in the report.
            report.connectionFailed = true;
            report.connectionError = result.errorText;
            break;
        }
        if (!result.ok()) {
            report.failedBatches.append(QStringLiteral("Problemy z wysłaniem wiadomości do ")
                                        + batch.join(QStringLiteral(", ")) + QStringLiteral(" !"));
            // Whatever the server took before it failed, the batch did not go out.
            report.refusedCount += static_cast<int>(batch.size());
        } else {
            // Accepted addresses are taken over only from a batch that went through. A batch of 25
            // with 2 refusals adds 2 to refusedCount, while a failed batch of 25 adds all 25.
            report.accepted += result.accepted;
            report.refusedCount += static_cast<int>(result.refused.size());
            ++report.batchesSent;
        }
        if (progress)
            progress(i + 1, total);
    }
    client.disconnect();
    return report;
}

QList<Recipient> MembersReached(const QList<MemberAddresses>& members, const QStringList& accepted)
{
    // Both sides are trimmed and case-folded before comparison, so differences in case or outer
    // blanks do not lose a member.
    QSet<QString> taken;
    for (const QString& address : accepted)
        taken.insert(address.trimmed().toCaseFolded());
    QList<Recipient> reached;
    for (const MemberAddresses& member : members) {
        // The break enters a member once even if several of their addresses were accepted. Members
        // who share an accepted address are each counted as reached.
        for (const QString& address : member.addresses) {
            if (taken.contains(address.trimmed().toCaseFolded())) {
                reached.append({member.wrkId, member.relvId});
                break;
            }
        }
    }
    return reached;
}

QString CorrespondenceDescription(const QString& plainText)
{
    // The cut matches the OPIS column width declared in the local insert, which uses the same
    // constant.
    return plainText.left(CorrespondenceDescriptionWidth);
}

namespace {

// Rows of many members in blocks that give the moment and the description once; a member who is
// not in the register is refused by the database, and the error ends the write.
void writeLocalCorrespondence(platform::Transaction& transaction, const QList<Recipient>& members, const QDateTime& when,
                              const QString& description, const std::function<void(int)>& progress)
{
    using platform::BlockInsert;
    constexpr int Block = 200;
    // Only WRK_ID varies by row. The error handler throws, so a refused row ends the write and
    // WriteCorrespondence rolls back the whole transaction.
    BlockInsert rows(
        transaction, QStringLiteral("KORESP"), {BlockInsert::Column::of(QStringLiteral("WRK_ID"), QStringLiteral("INTEGER"))},
        [](int, const platform::DbError& e) { throw e; },
        {BlockInsert::Column::same(QStringLiteral("DATAWYSLANIA"), QStringLiteral("TIMESTAMP"), when),
         BlockInsert::Column::same(QStringLiteral("RODZAJ"), QStringLiteral("SMALLINT"), 3),
         BlockInsert::Column::same(QStringLiteral("OPIS"), QStringLiteral("VARCHAR(%1)").arg(CorrespondenceDescriptionWidth),
                                   description, CorrespondenceDescriptionWidth + 2),
         BlockInsert::Column::same(QStringLiteral("ODEBRANA"), QStringLiteral("SMALLINT"), 0)},
        Block);
    // Progress is reported at the start of each block, at 0, 200, 400 and so on, not for every
    // row.
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (progress && i % Block == 0)
            progress(static_cast<int>(i));
        rows.add({members[i].wrkId}, static_cast<int>(i));
    }
    // Writes the rows of a last block that is not full; with 450 members these are the final 50.
    rows.flush();
}

// A few hundred rows a statement: the database writes them as one set.
void writeCentralCorrespondence(platform::Transaction& transaction, const QList<Recipient>& members,
                                const QDateTime& when, const QString& description, const std::function<void(int)>& progress)
{
    // With 600 members the statements hold 250, 250 and 100 rows, and progress hears 0, 250 and
    // 500. An empty list runs no statement.
    constexpr qsizetype Chunk = 250;
    for (qsizetype first = 0; first < members.size(); first += Chunk) {
        if (progress)
            progress(static_cast<int>(first));
        const QList<Recipient> chunk = members.mid(first, Chunk);
        platform::SqlStatement insert;
        insert.append(QStringLiteral("insert into koresp_narv (WRK_ID, DATAWYSLANIA, RODZAJ, OPIS, RELV_ID, "
                                     "ODEBRANA) values "));
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            // Each row binds four values in the order of the column list, while kind 3 and "not
            // received" 0 are literals. A full chunk therefore binds 1000 values.
            insert.append(i ? QStringLiteral(", (") : QStringLiteral("("))
                .bind(chunk[i].wrkId)
                .append(QStringLiteral(", "))
                .bind(when)
                .append(QStringLiteral(", 3, "))
                .bind(description)
                .append(QStringLiteral(", "))
                .bind(chunk[i].relvId)
                .append(QStringLiteral(", 0)"));
        }
        transaction.exec(insert);
    }
}

} // namespace

void WriteCorrespondence(platform::Connection& connection, bool national, const QList<Recipient>& members,
                         const QDateTime& moment, const QString& description,
                         const std::function<void(int)>& progress)
{
    // Whole seconds: the moment is one for every row of the send.
    const QDateTime when = moment.addMSecs(-moment.time().msec());
    platform::Transaction& transaction = connection.transaction(QStringLiteral("trEMailLog"));
    // Everything up to the commit lies in the try block, so even an exception from progress undoes
    // the rows already inserted.
    transaction.start();
    try {
        if (national)
            writeCentralCorrespondence(transaction, members, when, description, progress);
        else
            writeLocalCorrespondence(transaction, members, when, description, progress);
        transaction.commit();
    } catch (...) {
        // The rollback comes before the rethrow, and the caller receives the original exception.
        transaction.rollbackAfterFailure();
        throw;
    }
}

} // namespace output
