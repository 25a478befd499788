// corvane-strong's bench: the bench positions (bench/bench_positions.h), each
// searched from a new game to a fixed depth; the node total is the search's
// signature.
#pragma once

#include <cstdint>
#include <ostream>

#include "strong/engine.h"

namespace strong {

struct BenchResult {
    uint64_t nodes = 0;
    int positions = 0;
    double seconds = 0;
};
constexpr int BENCH_DEPTH = 12;
// Every bench position searched to depth on the engine as it is (one thread
// for the signature).
BenchResult run_bench(Engine& engine, int depth);
// The command-line bench: the depth from its text (none: BENCH_DEPTH), an
// engine of its own with the signature's table, the parts of the search
// named in parts_on (a comma-separated list as for the "With" option; none:
// the defaults) switched on, and the figures printed, the node total as
// "Bench: N" and last "N nodes M nps". Returns the exit status (2, with a
// usage line naming `usage`, for a bad depth or a name that is no part).
int bench_command(const char* depth_text, const char* parts_on, const char* usage, std::ostream& out);

}  // namespace strong
