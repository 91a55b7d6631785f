#pragma once

// How long a Firebird transaction of this process waits for a row that another desk's transaction
// holds. Qt's Firebird driver begins every transaction, its own for a statement run by itself and
// the one begun explicitly, with the client library's default parameters: a snapshot that waits
// without end for a locked row, so that a desk whose machine went to sleep while it held a row
// freezes every other desk that touches it. This layer gives each transaction begun with the default
// parameters the same ones plus a lock time-out: isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait,
// isc_tpb_lock_timeout. A transaction begun with parameters of its own (the kept reads, RowLock)
// keeps them.
//
// It works by defining the client library's transaction start here, in the program itself, in front
// of the library's own (the executable exports it, see platform/CMakeLists.txt): the driver, loaded
// as a plugin, binds to it. The statement calls are defined here as well, to note whether the last
// one failed because its wait ran out, which the driver's error does not keep.
namespace platform::firebirdwaits {

// The bound for transactions begun from now on, in seconds (at least 2: the server counts it in
// whole seconds of its clock, so a wait ends between a second less than the bound and the bound).
void setLockTimeout(int seconds);
int lockTimeout();

// The bound for transactions this thread begins from now on, in seconds, in place of the one above
// (0: the one above); the previous value, to be set back. See platform::HalfLockWaits.
int setThreadLockTimeout(int seconds);

// Whether the last statement call of this thread that failed did so because its wait for a locked
// row ran out (see FirebirdWaits.cpp for how it is told from an update conflict); the answer is
// given once (the note is cleared).
bool takeLockTimeout();

// Whether the last statement call of this thread that failed said that its link is gone (the
// server shut the attachment or the network dropped it); given once. A caller that knows this need
// not ask the link again, which a half-closed link may never answer.
bool takeLinkLost();

// While it lives, the transactions this thread begins with the default parameters are read-only
// snapshots instead: they see one committed moment, write nothing and wait for no row.
class ReadOnlyStarts {
public:
    ReadOnlyStarts();
    ~ReadOnlyStarts();
    ReadOnlyStarts(const ReadOnlyStarts&) = delete;
    ReadOnlyStarts& operator=(const ReadOnlyStarts&) = delete;

private:
    bool m_previous;
};

// While it lives, the transaction starts of this thread note where their caller keeps the handle of
// the transaction they begin: the driver keeps that of the transaction begun explicitly at one place
// for as long as the link's driver lives, so that statements of the layer's own can run in it.
class StartWatch {
public:
    StartWatch();
    ~StartWatch();
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;
    // Where the last transaction begun while the watch lived keeps its handle (an isc_tr_handle*), or none.
    void* handle() const { return m_handle; }

private:
    void* m_handle = nullptr;
    void** m_previous;
};

} // namespace platform::firebirdwaits
