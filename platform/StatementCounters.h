#pragma once

#include <cstdint>

// How much the data layer of this process has asked of its databases: the statements it ran and the
// statements it prepared (a text sent to the server to be compiled). The counters only grow; a
// caller measures a piece of work by the difference of two readings. They cost an increment each and
// serve the measurement of the work a desk on a slow link pays for.
namespace platform::statementcounters {

struct Reading {
    std::uint64_t statements = 0;
    std::uint64_t prepares = 0;
};

Reading read();
void countStatement();
void countPrepare();

} // namespace platform::statementcounters
