#pragma once

// A disk that fills up, for the tests of what the program writes: while a WriteLimit lives, this
// process cannot make any file larger than the given size (RLIMIT_FSIZE; the signal such a write
// raises is ignored, so that the write fails with EFBIG as one fails on a full disk). Keep the
// test's database on the private Firebird server meanwhile, so that the limit hits only the files
// under test.
#include <csignal>
#include <sys/resource.h>

namespace testsupport {

class WriteLimit {
public:
    explicit WriteLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return;
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~WriteLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    WriteLimit(const WriteLimit&) = delete;
    WriteLimit& operator=(const WriteLimit&) = delete;

    // Whether the limit is in force (a test that cannot set it must fail, not pass).
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_active = false;
};

} // namespace testsupport
