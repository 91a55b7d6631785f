/*
 * Keeps two process-wide atomic totals, so threads can count and read without a lock.
 */
#include "platform/StatementCounters.h"

#include <atomic>

namespace platform::statementcounters {

namespace {
std::atomic<std::uint64_t> statements{0};
std::atomic<std::uint64_t> prepares{0};
} // namespace

Reading read()
{
    // Two separate loads: a count made between them can show in one total only.
    return {statements.load(std::memory_order_relaxed), prepares.load(std::memory_order_relaxed)};
}

void countStatement()
{
    statements.fetch_add(1, std::memory_order_relaxed);
}

void countPrepare()
{
    prepares.fetch_add(1, std::memory_order_relaxed);
}

} // namespace platform::statementcounters
