#pragma once
// A full disk for one stretch of a test, without mounting anything: while a FileSizeLimit lives,
// no file this process writes grows past `bytes` (a write beyond fails with EFBIG, as one on a full
// disk fails with ENOSPC), and SIGXFSZ is ignored so that the write fails instead of the process
// ending. The limit hits every file the process writes: keep it around the write alone, or keep the
// database on the test server.
#include <csignal>

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_before), 0);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_before.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
};

} // namespace testsupport
