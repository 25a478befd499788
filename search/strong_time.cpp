// The time manager of corvane-strong: how much of the clock one move may use.
#include <algorithm>

#include "search/strong.h"

// Without "movestogo" the game is assumed to last this many more moves: the
// share of the clock a move gets shrinks as the clock does, so a long game
// never runs dry.
constexpr int64_t MOVES_LEFT_GUESS = 30;
// The hard limit lets one move take a few times its share (an iteration that
// started in time may finish), but never more than this fraction of the clock
// in a game without a time control ahead.
constexpr int64_t HARD_FACTOR = 4;
constexpr int64_t HARD_SHARE_PERCENT = 40;

TimePlan plan_time(int64_t time_left_ms, int64_t increment_ms, int moves_to_go, int64_t overhead_ms) {
    const int64_t left = std::max<int64_t>(time_left_ms, 0);
    const int64_t inc = std::max<int64_t>(increment_ms, 0);
    const int64_t overhead = std::max<int64_t>(overhead_ms, 0);
    // What may be spent at all: the clock less what the pipe and the GUI take.
    const int64_t usable = std::max<int64_t>(left - overhead, 1);
    const int64_t moves_left = moves_to_go > 0 ? std::min<int64_t>(moves_to_go, 50) : MOVES_LEFT_GUESS;
    const int64_t share = left / moves_left + inc * 3 / 4;
    // The last move before a time control may use what is left; otherwise a
    // fraction, so that a long think never eats the rest of the game.
    const int64_t cap = moves_to_go == 1 ? usable : std::max<int64_t>(usable * HARD_SHARE_PERCENT / 100, 1);
    TimePlan plan;
    plan.soft_ms = uint32_t(std::clamp<int64_t>(share, 1, std::min(cap, usable)));
    plan.hard_ms = uint32_t(std::clamp<int64_t>(share * HARD_FACTOR, plan.soft_ms, std::max<int64_t>(cap, plan.soft_ms)));
    return plan;
}
