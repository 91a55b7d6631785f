#include "platform/FirebirdWaits.h"

#include "platform/DbLinkProbe.h"
#include "platform/NullValues.h"

#include <ibase.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <utility>
#include <vector>

namespace platform::firebirdwaits {

namespace {

std::atomic<int> boundSeconds{10};
constexpr int MinimumLockTimeout = 2;
thread_local bool lastFailureTimedOut = false;
thread_local bool lastFailureLinkLost = false;
thread_local int threadBoundSeconds = 0; // 0: the process's bound
thread_local void** startWatch = nullptr;  // where a StartWatch takes the handle's place
thread_local bool readOnlyStarts = false;  // a ReadOnlyStarts lives

// The bound of what this thread begins and runs now.
int currentBound()
{
    return threadBoundSeconds > 0 ? threadBoundSeconds : boundSeconds.load();
}

// One database of a transaction start, as the client library's multiple start takes it.
struct StartItem {
    isc_db_handle* database;
    int parametersLength;
    const char* parameters;
};

// The default parameters with the bound: what a transaction begun without parameters gets.
std::vector<char> boundedParameters()
{
    if (readOnlyStarts)
        return {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency};
    const ISC_LONG wait = std::max(currentBound(), 1);
    return {isc_tpb_version3,
            isc_tpb_write,
            isc_tpb_concurrency,
            isc_tpb_wait,
            isc_tpb_lock_timeout,
            char(sizeof(ISC_LONG)),
            char(wait & 0xff),
            char((wait >> 8) & 0xff),
            char((wait >> 16) & 0xff),
            char((wait >> 24) & 0xff)};
}

// Notes whether a statement call that began at `began` failed for a wait that ran out; returns its
// status as it is. The server words a wait for another transaction's row that ran out as it words
// an update conflict (the row's transaction ended and changed it): deadlock, update conflict,
// concurrent transaction. The two are told apart by the time the call took: a wait ends only with
// the bound, which the server counts in whole seconds of its clock, so never before a second less
// than the bound has passed; a conflict found at once or after a shorter wait is a change.
ISC_STATUS noted(const ISC_STATUS* status, ISC_STATUS result, std::chrono::steady_clock::time_point began)
{
    if (!result)
        return result;
    bool waitEnded = false, conflict = false, linkLost = false;
    for (const ISC_STATUS* p = status; p < status + ISC_STATUS_LENGTH - 1 && *p != isc_arg_end;) {
        if (*p == isc_arg_gds) {
            waitEnded = waitEnded || p[1] == isc_lock_timeout;
            conflict = conflict || p[1] == isc_update_conflict || p[1] == isc_deadlock || p[1] == isc_lock_conflict;
            linkLost = linkLost || platform::linkprobe::isLostConnectionStatus(long(p[1]));
        }
        p += *p == isc_arg_cstring ? 3 : 2;
    }
    const auto waited = std::chrono::steady_clock::now() - began;
    const auto floor = std::chrono::milliseconds((currentBound() - 1) * 1000 - 100);
    lastFailureTimedOut = waitEnded || (conflict && waited >= floor);
    lastFailureLinkLost = linkLost;
    return result;
}

// The client library's own definition of a call defined here.
template <typename Call>
Call library(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

} // namespace

void setLockTimeout(int seconds)
{
    boundSeconds = std::max(seconds, MinimumLockTimeout);
}

int lockTimeout()
{
    return boundSeconds.load();
}

int setThreadLockTimeout(int seconds)
{
    return std::exchange(threadBoundSeconds, std::max(seconds, 0));
}

bool takeLinkLost()
{
    return std::exchange(lastFailureLinkLost, false);
}

bool takeLockTimeout()
{
    const bool timedOut = lastFailureTimedOut;
    lastFailureTimedOut = false;
    return timedOut;
}

ReadOnlyStarts::ReadOnlyStarts() : m_previous(std::exchange(readOnlyStarts, true)) {}

ReadOnlyStarts::~ReadOnlyStarts()
{
    readOnlyStarts = m_previous;
}

StartWatch::StartWatch() : m_previous(std::exchange(startWatch, &m_handle)) {}

StartWatch::~StartWatch()
{
    startWatch = m_previous;
}

// Tells the watch of this thread, if any, where the handle of a transaction being begun is kept.
void noteStart(isc_tr_handle* transaction)
{
    if (startWatch)
        *startWatch = transaction;
}

} // namespace platform::firebirdwaits

using platform::firebirdwaits::StartItem;

// The client library's transaction start: a database given without parameters gets the default
// ones with the bound; the start itself is the library's multiple start.
ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(ISC_STATUS* status, isc_tr_handle* transaction, short count, ...)
{
    const std::vector<char> bounded = platform::firebirdwaits::boundedParameters();
    std::vector<StartItem> items(size_t(std::max<short>(count, 0)));
    va_list args;
    va_start(args, count);
    for (StartItem& item : items) {
        item.database = va_arg(args, isc_db_handle*);
        item.parametersLength = va_arg(args, int);
        item.parameters = va_arg(args, const char*);
        if (item.parametersLength <= 0 || !item.parameters) {
            item.parametersLength = int(bounded.size());
            item.parameters = bounded.data();
        }
    }
    va_end(args);
    platform::firebirdwaits::noteStart(transaction);
    return isc_start_multiple(status, transaction, count, items.data());
}

ISC_STATUS ISC_EXPORT isc_dsql_execute(ISC_STATUS* status, isc_tr_handle* transaction, isc_stmt_handle* statement,
                                       unsigned short dialect, const XSQLDA* in)
{
    using Call = ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*);
    static const Call call = platform::firebirdwaits::library<Call>("isc_dsql_execute");
    const platform::firebirdnulls::SentInput sent(in);
    const auto began = std::chrono::steady_clock::now();
    if (sent.refused(status))
        return platform::firebirdwaits::noted(status, status[1], began);
    return platform::firebirdwaits::noted(status, call(status, transaction, statement, dialect, sent.get()), began);
}

ISC_STATUS ISC_EXPORT isc_dsql_execute2(ISC_STATUS* status, isc_tr_handle* transaction, isc_stmt_handle* statement,
                                        unsigned short dialect, const XSQLDA* in, const XSQLDA* out)
{
    using Call = ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*,
                                const XSQLDA*);
    static const Call call = platform::firebirdwaits::library<Call>("isc_dsql_execute2");
    const platform::firebirdnulls::SentInput sent(in);
    const auto began = std::chrono::steady_clock::now();
    if (sent.refused(status))
        return platform::firebirdwaits::noted(status, status[1], began);
    return platform::firebirdwaits::noted(status, call(status, transaction, statement, dialect, sent.get(), out), began);
}

ISC_STATUS ISC_EXPORT isc_dsql_fetch(ISC_STATUS* status, isc_stmt_handle* statement, unsigned short dialect,
                                     const XSQLDA* out)
{
    using Call = ISC_STATUS (*)(ISC_STATUS*, isc_stmt_handle*, unsigned short, const XSQLDA*);
    static const Call call = platform::firebirdwaits::library<Call>("isc_dsql_fetch");
    const auto began = std::chrono::steady_clock::now();
    const ISC_STATUS result = call(status, statement, dialect, out);
    // 100 is the end of the rows, not a failure.
    return result == 100 ? result : platform::firebirdwaits::noted(status, result, began);
}
