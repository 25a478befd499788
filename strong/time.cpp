// The time manager of corvane-strong: how much of the clock one move may use,
// and when the search under way has used it.
#include "strong/time.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <iterator>

#include "strong/search_params.h"

namespace strong {

TimePlan plan_time(int64_t time_left_ms, int64_t increment_ms, int moves_to_go, int64_t overhead_ms) {
    // Past about 24 days a clock plans like one of 24 days: the products
    // below stay far inside 64 bits, and the plan's own 32-bit milliseconds
    // hold the answer.
    const int64_t left = std::clamp<int64_t>(time_left_ms, 0, SP_CLOCK_MOST_MS);
    const int64_t inc = std::clamp<int64_t>(increment_ms, 0, SP_CLOCK_MOST_MS);
    const int64_t overhead = std::clamp<int64_t>(overhead_ms, 0, SP_CLOCK_MOST_MS);
    // What may be spent at all: the clock less what the pipe and the GUI take.
    const int64_t usable = std::max<int64_t>(left - overhead, 1);
    const int64_t moves_left = moves_to_go > 0 ? std::min<int64_t>(moves_to_go, 50) : SP_MOVES_LEFT_GUESS;
    // Every later move costs its overhead too, less the increment it brings:
    // in sudden death that is kept aside now, or the last moves of a long
    // game would have nothing left but the overhead.
    // Never the whole clock, though: where thirty overheads are more than
    // the clock holds, they are a margin more than a real lag (no game at
    // that lag could last), and the moves still get a share of the clock.
    const int64_t reserve = std::min(std::max<int64_t>(overhead - inc, 0) * (moves_left - 1),
                                     usable * SP_RESERVE_MOST_PERCENT / 100);
    const int64_t budget = std::max<int64_t>(usable - reserve, 1);
    // In sudden death the clock must last the rest of the game; an increment
    // gives time back every move, so the clock may be spent over fewer moves,
    // the fewer the more of a move's share the increment pays.
    int64_t spread = moves_left;
    if (moves_to_go <= 0) {
        const int64_t clock_share = std::max<int64_t>(budget / moves_left, 1);
        const int64_t paid = std::min(inc * SP_INCREMENT_WEIGHT, clock_share);
        spread = moves_left - (moves_left - SP_MOVES_LEFT_WITH_INCREMENT) * paid / clock_share;
    }
    // A share of the increment on top, but less and less of it as the clock
    // runs low: on a loaded machine, where the GUI's lag nears the
    // increment, the whole share on top of the lag ran the clock down to
    // nothing; with a clock of many increments in hand there is room for it.
    const int64_t inc_share = inc * SP_INCREMENT_PERCENT / 100;
    const int64_t full_share_from = inc * SP_INCREMENT_CLOCK;
    const int64_t from_clock = std::max<int64_t>(budget / spread, 1);
    const int64_t share =
        from_clock + (budget >= full_share_from ? inc_share : inc_share * budget / full_share_from);
    // The last move before a time control may use what is left; otherwise a
    // fraction, small in sudden death, so that a long think never eats the
    // rest of the game, and larger as the increment nears what a move takes
    // from the clock, since it gives the time back.
    const int64_t percent =
        moves_to_go > 0 ? SP_HARD_SHARE_CONTROL_PERCENT
                        : SP_HARD_SHARE_PERCENT + (SP_HARD_SHARE_INCREMENT_PERCENT - SP_HARD_SHARE_PERCENT) *
                                                      std::min(inc * SP_INCREMENT_WEIGHT, from_clock) / from_clock;
    const int64_t cap = moves_to_go == 1 ? usable : std::max<int64_t>(budget * percent / 100, 1);
    TimePlan plan;
    plan.soft_ms = uint32_t(std::clamp<int64_t>(share, 1, std::min(cap, usable)));
    plan.hard_ms =
        uint32_t(std::clamp<int64_t>(share * SP_HARD_FACTOR, plan.soft_ms, std::max<int64_t>(cap, plan.soft_ms)));
    return plan;
}

uint32_t now_ms() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void time_start(TimeManager& tm, const Limits& limits, int side_to_move, int32_t overhead_ms, Timer timer) {
    tm = TimeManager{};
    tm.timer = timer;
    tm.start_ms = timer.now(timer.state);
    if (limits.infinite) {
        tm.infinite = true;
        return;
    }
    const bool white = side_to_move == WHITE;
    // Any clock given is a clock: a GUI sends a negative one when the side
    // has overstepped, and then the least plan there is is the answer.
    TimePlan plan = limits.plan;
    if (limits.have_movetime) {
        const int64_t asked = std::clamp<int64_t>(limits.movetime, 0, UINT32_MAX);
        const uint32_t ms = uint32_t(std::max<int64_t>(asked - overhead_ms, 1));
        plan = TimePlan{ms, ms};
    } else if (white ? limits.have_wtime : limits.have_btime) {
        plan = plan_time(white ? limits.wtime : limits.btime, white ? limits.winc : limits.binc,
                         std::clamp(limits.movestogo, 0, 1000), overhead_ms);
    }
    if (limits.ponder) {
        tm.ponder_plan = plan;
        tm.pondering = tm.infinite = true;
    } else {
        tm.plan = plan;
    }
}

bool time_ponderhit(TimeManager& tm) {
    if (!tm.pondering) return false;
    tm.pondering = tm.infinite = false;
    tm.plan = tm.ponder_plan;
    // The time pondered counts toward the move: past the soft limit the
    // answer is the deepest iteration finished, at once.
    return tm.plan.soft_ms && time_elapsed(tm) >= tm.plan.soft_ms;
}

int64_t time_scale_percent(uint64_t root_nodes, uint64_t on_best, int settled) {
    const int64_t others = root_nodes ? int64_t((root_nodes - on_best) * 100 / root_nodes) : 50;
    const int64_t spread = std::max(SP_TIME_OTHERS_MIN, SP_TIME_OTHERS_BASE + SP_TIME_OTHERS_FACTOR * others);
    const size_t last = std::size(SP_TIME_STABILITY_PERCENT) - 1;
    const int64_t stability = SP_TIME_STABILITY_PERCENT[std::min(size_t(settled), last)];
    return stability * spread / 100;
}

bool time_next_iteration(const TimeManager& tm, bool scaling, int depth, uint64_t root_nodes, uint64_t on_best,
                         int settled) {
    // "go movetime" asks for the whole time (its soft limit is its hard
    // one), and gets it.
    const TimePlan& plan = tm.plan;
    int64_t share = plan.soft_ms == plan.hard_ms ? 100 : SP_NEW_ITERATION_PERCENT;
    if (share != 100 && scaling && depth >= SP_TIME_SCALE_DEPTH)
        share = share * time_scale_percent(root_nodes, on_best, settled) / 100;
    return !(plan.soft_ms && int64_t(time_elapsed(tm)) * 100 >= int64_t(plan.soft_ms) * share);
}

}  // namespace strong
