/*
 * Carries out two operations on a member's stored data: renaming the number when the branch
 * changes, and recording a transfer to another chamber. Each opens a MultiRowWrite, asks the write
 * guard, makes its changes and commits last, so an exception on the way skips the commit. Both
 * catch standard exceptions and report through an outcome that becomes Done only after the commit.
 * The two helpers only compose text.
 */
#include "member/BranchChange.h"

#include "app/Settings.h"
#include "data/TdmFib.h"
#include "member/MemberCardSave.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"

namespace member {

using namespace Qt::StringLiterals;
using platform::Dataset;

// A four-letter chamber code moves every position by one. The prefix is built from chamberCode,
// not cut from the number, so joining the parts again yields the given chamber's code.
BranchSplit SplitForBranchChange(const QString& number, const QString& chamberCode)
{
    const int k = chamberCode.size() == 4 ? 1 : 0;
    return {chamberCode + u'/', number.mid(4 + k, 2), number.mid(6 + k, 8)};
}

ChangeResult ChangeBranch(data::TdmFib& fib, const QString& oldNumber, const QString& newNumber)
{
    ChangeResult result;
    Dataset& workers = fib[u"IBTWorkers"_s];
    Dataset& ubezp = fib[u"IBTUbezp"_s];
    try {
        if (!ubezp.isActive())
            ubezp.open();
        ubezp.flushPendingReread();
        platform::Transaction& tx = fib.ibTransInsert();
        platform::MultiRowWrite unit(tx, {&ubezp});
        // Asked before the first statement, so a refusal leaves nothing to undo.
        fib.CheckWriteAllowed(tx);
        tx.exec(fib.IBTChBr().sql(), {{u"NR_IDENT"_s, oldNumber}, {u"NNR_IDENT"_s, newNumber}});
        MarkInsuranceForAcceptance(fib, tx);
        unit.commit();
        result.outcome = ChangeResult::Outcome::Done;
    } catch (const app::ExSynchroDB& e) {
        result.outcome = ChangeResult::Outcome::WriteRefused;
        result.message = e.Message();
    } catch (const std::exception&) {
        result.outcome = ChangeResult::Outcome::Failed;
    }
    // After a failure an edit still open on the member is dropped, unposted values included; after
    // success the dataset is left as it is.
    if (result.outcome != ChangeResult::Outcome::Done && (workers.state() == Dataset::State::Edit))
        workers.cancel();
    return result;
}

// A blank separates the note from earlier remarks. Remarks of blanks alone get no further blank
// but are kept.
QString RemarksWithTransfer(const QString& remarks, const QDate& today, const QString& chamberShortName)
{
    QString text = remarks;
    if (!text.trimmed().isEmpty())
        text += u' ';
    return text + today.toString(u"yyyy-MM-dd"_s) + u": "_s + chamberShortName;
}

TransferResult TransferMember(data::TdmFib& fib, const QString& chamberId, const QString& chamberShortName,
                              const QDate& today)
{
    TransferResult result;
    Dataset& workers = fib[u"IBTWorkers"_s];
    Dataset& transfers = fib[u"IBTPrzenosiny"_s];
    try {
        // Reads the rows afresh even when the dataset is already open, because the check below
        // depends on them.
        if (transfers.isActive())
            transfers.refresh();
        else
            transfers.open();
        transfers.flushPendingReread();
        // Any row at all counts as an earlier transfer; the return comes before the write unit
        // exists.
        if (!transfers.isEmpty()) {
            result.outcome = TransferResult::Outcome::AlreadyTransferred;
            return result;
        }
        platform::MultiRowWrite unit(fib.ibTransInsert(), {&transfers, &workers});
        fib.CheckWriteAllowed(fib.ibTransInsert());
        // The member's note first: the transfer's row refers to him, and the server checks that
        // reference against his row, waiting for a desk that holds it, as his own update does. With
        // his row written first, a desk holding him is waited for once.
        const int wrkId = workers.value(u"WRK_ID"_s).toInt();
        // An edit already under way is kept, so its pending values are posted together with the
        // note.
        if (workers.state() != Dataset::State::Edit)
            workers.edit();
        workers.setValue(u"UWAGI"_s, RemarksWithTransfer(workers.text(u"UWAGI"_s), today, chamberShortName));
        workers.post();
        transfers.append();
        transfers.setValue(u"WRK_ID"_s, wrkId);
        transfers.setValue(u"DST_IZBY"_s, chamberId);
        transfers.post();
        unit.commit();
        transfers.close();
        result.outcome = TransferResult::Outcome::Done;
    } catch (const std::exception& e) {
        result.outcome = TransferResult::Outcome::Failed;
        result.message = platform::withLockWaitText(QString::fromUtf8(TransferFailedText), e);
    }
    return result;
}

} // namespace member
