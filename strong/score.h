// corvane-strong's score scale and ply bound: what every part of the search
// compares its numbers with.
#pragma once

#include <cstdint>

#include "position/position.h"

namespace strong {

// Plies a search may go below its root; the ply storage above the game must
// hold them too (the search never passes either limit).
constexpr int MAX_PLY = 120;

// Scores: the classic scale (centipawns, mates at MATE_SCORE minus the
// absolute ply), with room above the mates for "no score yet".
constexpr int32_t INFINITE_SCORE = MATE_SCORE + 1;

// Tablebase results are scored apart from mates, below them: a table win
// found at absolute ply p scores TB_WIN_SCORE - p (a loss the negative), so
// the search prefers the nearer one, and the table keeps them counted from
// the node as it keeps mates. Every evaluation stays far below the band.
constexpr int32_t TB_WIN_SCORE = MATE_BAND - 1;
constexpr int32_t TB_BAND = TB_WIN_SCORE - int32_t(PLY_CAPACITY);
// A table win or loss as the info lines show it: centipawns beyond any
// evaluation, less the plies to the position the tables decided.
constexpr int32_t TB_CP = 20000;

// A mate or a table result: no margin of the pruning applies to them.
inline bool is_decisive_score(int32_t score) { return score >= TB_BAND || score <= -TB_BAND; }
inline bool is_mate_score(int32_t score) { return score >= MATE_BAND || score <= -MATE_BAND; }
// Being mated at absolute ply p scores p - MATE_SCORE (the classic scale,
// which the table knows).
inline int32_t mated_at(uint32_t ply) { return int32_t(ply) - MATE_SCORE; }

}  // namespace strong
