// What one corvane-strong search thread learns of moves and keeps between
// searches: killers, counter-moves, the quiet and capture histories, the
// continuation histories and the correction history of the static
// evaluation. Each thread has its own; a new game clears them.
#pragma once

#include <cstdint>

#include "movegen/movegen.h"
#include "strong/score.h"

namespace strong {

struct Worker;

// A piece (colour and type) on a square: the index of one row of the
// continuation history, which the moves of either side share.
constexpr int CONTINUATION_ROWS = 12 * 64;
// How well a quiet move (its piece and target, a column) has done right
// after a given move one or two plies before (a row): one table for both
// distances, as in the strong open engines.
using ContinuationRow = int16_t[CONTINUATION_ROWS];

constexpr int CORRECTION_BITS = 14;

struct Heuristics {
    int32_t history[2][64 * 64];     // [side][from * 64 + to] of quiet moves
    int32_t capture[12 * 64 * 7];    // [capturing piece, target, victim type] of captures
    const Move* counter[32 * 64];    // the quiet reply that refuted [piece code * 64 + to-square]
    const Move* killers[MAX_PLY + 2][2];
    int32_t correction[2][1 << CORRECTION_BITS];  // [side][pawn hash], see SP_CORRECTION_GRAIN
};

// The node's static evaluation moved by what searches found against it with
// these pawns (when the correction is on), kept off the band of decisive
// scores.
int32_t history_corrected(Worker& w, int32_t raw_eval);
// Pulls the pawns' correction toward the search's result less the raw
// evaluation, more so the deeper the search.
void update_correction(Worker& w, int depth, int32_t result, int32_t raw_eval);
// At a cutoff by the quiet move best at this ply: it gains in the history
// (and continuation histories) and the quiet moves tried before it lose; it
// becomes a killer and the counter-move of the move before.
void reward_quiet(Worker& w, const Move* best, const Move* const* tried, int tried_count, int depth, int ply);
// At a cutoff: the capture that made it (its capture_index; -1 for a quiet
// move) gains, and every capture tried before it loses.
void reward_captures(Worker& w, int best, const int* tried, int tried_count, int depth);

}  // namespace strong
