// What one "go" asks of corvane-strong's search: a record made by the front
// end (or a tool, or a test), handed whole to the search, which never
// changes it. The clock comes as the GUI sent it; the time manager
// (strong/time.h) makes the plan from it when the search starts.
#pragma once

#include <cstdint>
#include <vector>

#include "movegen/movegen.h"

namespace strong {

// What the clock allows one move. soft_ms: do not start another iteration
// once it has passed (nor one that could not end before it); hard_ms: stop
// the search wherever it is. Both count from the search's start. 0: no limit.
struct TimePlan {
    uint32_t soft_ms = 0;
    uint32_t hard_ms = 0;
};

struct Limits {
    int depth = 0;          // 0: no depth limit
    uint64_t nodes = 0;     // 0: no node limit
    int mate = 0;           // a mate in this many moves ends the search
    bool infinite = false;  // "go infinite": only "stop" ends it
    bool ponder = false;    // "go ponder": the clock counts once "ponderhit" comes
    // The clock as sent: each side's time and increment, the moves to the
    // next control (0: none), "movetime"; the have_ flags say which came.
    int64_t wtime = 0, btime = 0, winc = 0, binc = 0;
    int movestogo = 0;
    int64_t movetime = 0;
    bool have_wtime = false, have_btime = false, have_movetime = false;
    // A plan given as it is, for tools and tests that need exact limits;
    // used when no clock came.
    TimePlan plan;
    std::vector<const Move*> searchmoves;  // the root moves to search (empty: all)
};

}  // namespace strong
