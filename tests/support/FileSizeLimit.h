#pragma once
// A full disk for one stretch of a test (see WriteLimit.h), for a test that expects the limit to
// hold: a limit that cannot be set fails the test.
#include "tests/support/WriteLimit.h"

#include <gtest/gtest.h>

namespace testsupport {

class FileSizeLimit : public WriteLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : WriteLimit(bytes) { EXPECT_TRUE(active()); }
};

} // namespace testsupport
