// The history tables of one search thread: how they are read into the static
// evaluation and pulled toward what the searches find.
#include "strong/history.h"

#include <algorithm>
#include <cstdlib>

#include "strong/move_facts.h"
#include "strong/search_params.h"
#include "strong/thread.h"

namespace strong {

namespace {

inline int32_t& correction_entry(Worker& w) {
    const Position& pos = w.position;
    const uint64_t pawns = (pos.code_squares[WHITE | PAWN] * 0x9E3779B97F4A7C15ull) ^
                           (pos.code_squares[BLACK | PAWN] * 0xC2B2AE3D27D4EB4Full);
    return w.heuristics.correction[side_index(pos.side_to_move)][pawns >> (64 - CORRECTION_BITS)];
}

// Pulls a history value toward the bonus's sign, less so the larger it is.
inline void nudge_history(int32_t& value, int32_t bonus) {
    value += bonus - value * std::abs(bonus) / SP_HISTORY_MAX;
}
// The same for a continuation entry: the pull keeps it within the history's
// bound, which 16 bits hold.
inline void nudge_history(int16_t& value, int32_t bonus) {
    int32_t wide = value;
    nudge_history(wide, bonus);
    value = int16_t(wide);
}

// The continuation entries of a quiet move after the moves one and two plies
// back, when those were moves (not a pass, not above the root).
void nudge_continuation(Worker& w, int ply, const Move* move, int32_t bonus) {
    const int column = continuation_index(mover_code(w.position, move), move->to);
    if (ply > 0 && w.stack[ply - 1].continuation) nudge_history((*w.stack[ply - 1].continuation)[column], bonus);
    if (ply > 1 && w.stack[ply - 2].continuation) nudge_history((*w.stack[ply - 2].continuation)[column], bonus);
}

}  // namespace

int32_t history_corrected(Worker& w, int32_t raw_eval) {
    if (!w.run->features.correction) return raw_eval;
    return std::clamp(raw_eval + correction_entry(w) / SP_CORRECTION_GRAIN, -TB_BAND + 1, TB_BAND - 1);
}

void update_correction(Worker& w, int depth, int32_t result, int32_t raw_eval) {
    int32_t& entry = correction_entry(w);
    const int32_t weight = std::min(depth + 1, SP_CORRECTION_MAX_WEIGHT);
    const int32_t limit = SP_CORRECTION_LIMIT * SP_CORRECTION_GRAIN;
    const int32_t target = std::clamp(result - raw_eval, -SP_CORRECTION_LIMIT, SP_CORRECTION_LIMIT) * SP_CORRECTION_GRAIN;
    entry = std::clamp((entry * (SP_CORRECTION_SCALE - weight) + target * weight) / SP_CORRECTION_SCALE, -limit, limit);
}

void reward_quiet(Worker& w, const Move* best, const Move* const* tried, int tried_count, int depth, int ply) {
    Heuristics& h = w.heuristics;
    const int side = side_index(w.position.side_to_move);
    const int32_t bonus =
        std::min(depth * depth * SP_HISTORY_BONUS_SQUARE + depth * SP_HISTORY_BONUS_LINEAR, SP_HISTORY_BONUS_MAX);
    nudge_history(h.history[side][square_index(*best->from) * 64 + square_index(*best->to)], bonus);
    if (w.run->features.continuation) nudge_continuation(w, ply, best, bonus);
    for (int i = 0; i < tried_count; ++i) {
        if (tried[i] == best) continue;
        nudge_history(h.history[side][square_index(*tried[i]->from) * 64 + square_index(*tried[i]->to)], -bonus);
        if (w.run->features.continuation) nudge_continuation(w, ply, tried[i], -bonus);
    }
    if (h.killers[ply][0] != best) {
        h.killers[ply][1] = h.killers[ply][0];
        h.killers[ply][0] = best;
    }
    if (ply > 0 && w.stack[ply - 1].move) {
        const StackEntry& previous = w.stack[ply - 1];
        h.counter[previous.moved_code * 64 + square_index(*previous.move->to)] = best;
    }
}

void reward_captures(Worker& w, int best, const int* tried, int tried_count, int depth) {
    int32_t* capture = w.heuristics.capture;
    const int32_t bonus =
        std::min(depth * depth * SP_HISTORY_BONUS_SQUARE + depth * SP_HISTORY_BONUS_LINEAR, SP_HISTORY_BONUS_MAX);
    if (best >= 0) nudge_history(capture[best], bonus);
    for (int i = 0; i < tried_count; ++i)
        if (tried[i] != best) nudge_history(capture[tried[i]], -bonus);
}

}  // namespace strong
