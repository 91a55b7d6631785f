/*
 * Stores a new member's row, four address rows and group in one transaction and turns database
 * errors and other standard exceptions into an outcome. The datasets are opened first and joined
 * in one write unit, then the guard is asked, the member row is posted to obtain its key, and the
 * addresses and the group are written with that key before the single commit.
 */
#include "member/NewMemberInsert.h"

#include "app/Settings.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"

namespace member {

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

void setColumns(Dataset& ds, const ColumnValues& values)
{
    for (const auto& [column, value] : values)
        ds.setValue(column, value);
}

InsertResult::Outcome outcomeOf(const platform::DbError& e)
{
    // The index name may stand in either text, so both are searched, in upper case like the
    // constants. A text with WORKERS_UQ_RUNNING gives NumberTaken; one that names neither index
    // gives Failed.
    const QString text = (e.info().ibMessage + u' ' + e.info().message).toUpper();
    if (text.contains(QLatin1String(RunningNumberIndex)))
        return InsertResult::Outcome::NumberTaken;
    if (text.contains(QLatin1String(NationalAccountIndex)))
        return InsertResult::Outcome::NationalAccountTaken;
    return InsertResult::Outcome::Failed;
}

} // namespace

InsertResult InsertNewMember(data::TdmFib& fib, const NewMemberRecord& record, const std::function<void()>& openMembers)
{
    InsertResult result;
    Dataset& workers = fib[u"IBTWorkers"_s];
    const std::pair<const char*, const ColumnValues*> addresses[] = {
        {"IBTDAdr", &record.dadr}, {"IBTKAdr", &record.kadr}, {"IBTCAdr", &record.cadr}, {"IBTPAdr", &record.padr}};
    try {
        // The callback may be empty or leave the dataset closed; the second test then opens it
        // directly.
        if (!workers.isActive() && openMembers)
            openMembers();
        if (!workers.isActive())
            workers.open();
        // The member dataset takes place 0, so addresses[i] belongs to unitDatasets[i + 1]. The
        // insert loop below relies on this shift.
        std::vector<Dataset*> unitDatasets{&workers};
        for (const auto& [name, values] : addresses) {
            Dataset& address = fib[QString::fromLatin1(name)];
            if (!address.isActive())
                address.open();
            unitDatasets.push_back(&address);
        }
        platform::MultiRowWrite unit(fib.ibTransInsert(), unitDatasets);
        fib.CheckWriteAllowed(fib.ibTransInsert());
        workers.append();
        setColumns(workers, record.workers);
        workers.post();
        // The key is read back after the post because the address rows and the limits update refer
        // to it.
        result.wrkId = workers.value(u"WRK_ID"_s).toInt();
        for (size_t i = 0; i < std::size(addresses); ++i) {
            Dataset& address = *unitDatasets[i + 1];
            address.flushPendingReread();
            address.append();
            address.setValue(u"WRK_ID"_s, result.wrkId);
            setColumns(address, *addresses[i].second);
            address.post();
        }
        // The limits row comes from the member's insert trigger, within this transaction.
        fib.ibTransInsert().exec(u"UPDATE LOCALLIMITS SET GRUPA = :GRUPA WHERE WRK_ID = :WRK_ID"_s,
                                 {{u"GRUPA"_s, record.grupa}, {u"WRK_ID"_s, result.wrkId}});
        unit.commit();
        result.outcome = InsertResult::Outcome::Stored;
    } catch (const app::ExSynchroDB& e) {
        result.outcome = InsertResult::Outcome::WriteRefused;
        result.message = e.Message();
    } catch (const platform::DbError& e) {
        result.outcome = outcomeOf(e);
    } catch (const std::exception&) {
        result.outcome = InsertResult::Outcome::Failed;
    }
    // A later step can throw after the key was read, for example an address post. The key is
    // cleared so that a caller does not go on with a member that was not stored.
    if (result.outcome != InsertResult::Outcome::Stored)
        result.wrkId = 0;
    return result;
}

} // namespace member
