// The time manager of corvane-strong: how much of the clock one move may use.
#include <algorithm>

#include "strong/strong.h"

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
