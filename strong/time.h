// corvane-strong's clock policy, whole: the plan a move's clock allows, made
// at the search's start from the clock the GUI sent; the hard stop; whether
// another iteration may begin (scaled by how settled the best move is); and
// "ponderhit", which puts a pondering search on the clock. Only the main
// search thread asks.
#pragma once

#include <cstdint>

#include "strong/limits.h"

namespace strong {

// Milliseconds of a steady clock (one that never jumps with the wall clock),
// wrapping at 2^32.
uint32_t now_ms();
// Where the search reads the time: now_ms for the program, a clock of their
// own for tests that must not depend on the machine's speed.
struct Timer {
    uint32_t (*now)(void* state);
    void* state;
};

// The plan for a move from the side's remaining time, its increment and the
// moves to the next time control (0: none given), keeping overhead_ms of the
// clock for what happens outside the search (the pipe, the GUI). Never plans
// past the remaining time less the overhead, and never less than 1 ms.
TimePlan plan_time(int64_t time_left_ms, int64_t increment_ms, int moves_to_go, int64_t overhead_ms);

// One search's clock, written by time_start and then by the main thread alone.
struct TimeManager {
    Timer timer;
    uint32_t start_ms = 0;
    TimePlan plan;          // in force: none while pondering or infinite
    TimePlan ponder_plan;   // the clock's plan, waiting for "ponderhit"
    bool pondering = false;
    bool infinite = false;  // only "stop" (or "ponderhit") ends the search
};

// The plan of the limits' clock for the side to move: "movetime" (less the
// overhead) as both limits, else the side's clock through plan_time, else
// the limits' own plan; none for "go infinite", and held back for "go ponder".
void time_start(TimeManager& tm, const Limits& limits, int side_to_move, int32_t overhead_ms, Timer timer);
inline uint32_t time_elapsed(const TimeManager& tm) { return tm.timer.now(tm.timer.state) - tm.start_ms; }
// Past the hard limit: stop wherever the search is.
inline bool time_hard_passed(const TimeManager& tm) {
    return tm.plan.hard_ms && time_elapsed(tm) >= tm.plan.hard_ms;
}
// "ponderhit": from now on the plan holds, counted from the search's start
// (the time pondered counts toward the move, so no move takes longer than a
// "go" with the same clock would). True when the search is past its soft
// limit already and must answer at once.
bool time_ponderhit(TimeManager& tm);
// Whether an iteration may begin after the one of this depth: the next
// would take about as long as all before it, so past a share of the soft
// limit it could not end in time. With scaling the share grows while the
// best move changes (settled: iterations in a row that kept it) and while
// other root moves take the nodes (root_nodes of them on_best).
bool time_next_iteration(const TimeManager& tm, bool scaling, int depth, uint64_t root_nodes, uint64_t on_best,
                         int settled);
// That scale, in percent of the usual share.
int64_t time_scale_percent(uint64_t root_nodes, uint64_t on_best, int settled);

}  // namespace strong
