// corvane-strong's evaluation: material and piece-square values, mobility,
// king safety (the zone's squares attacked, the number of attackers, safe
// checks), passed pawns with the kings' distances and their way ahead, pawn
// structure, threats, space and the pieces' classic terms, every one with a
// middle-game and an end-game value, blended by a phase counted from the
// pieces on the board. Each side's attacks are gathered once, by type, while
// its own terms are scored; the terms that weigh both sides' attacks come
// after.
//
// The score is linear in every parameter for a given position (the phase does
// not depend on them), so that a tuner can fit them from the traced form.
//
// Builds on position (the attacks are computed here, from the occupancy,
// without the move generator) and on cells, the numbering of parameter cells
// that corvane's evaluation shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cells/cells.h"
#include "position/position.h"

// How a traced use of a cell reaches the score: as it is, or weighted by the
// phase (middle game) or by one minus the phase (end game).
enum StrongTracePart : uint8_t { STRONG_PART_FLAT, STRONG_PART_MG, STRONG_PART_EG };

// Index of the middle-game and end-game halves of every term below.
constexpr int STRONG_MG = 0;
constexpr int STRONG_EG = 1;

// Every number of the evaluation: int32 cells only, numbered by their offset
// (StrongEvalParams is all cells, nothing derived). Every term is [2][...]:
// [STRONG_MG] then [STRONG_EG]. Tables by piece type are indexed by the type
// (PAWN..KING); type 0, and the cells a type cannot use (a king's material,
// a king's attacks on the enemy king), stay 0 and are never read.
struct StrongEvalParams {
    int32_t material[2][7];
    int32_t psqt[2][7][64];  // by type, then square index from White's view (Black reads s ^ 56)
    // By the number of squares the piece attacks that hold none of its own
    // pieces and no enemy pawn attacks.
    int32_t knight_mobility[2][9];
    int32_t bishop_mobility[2][14];
    int32_t rook_mobility[2][15];
    int32_t queen_mobility[2][28];
    // Per square of the enemy king's zone (see strong_king_zone) attacked, by
    // the attacker's type: summed over the pieces of a type, so that two rooks
    // on one file press twice; for pawns, the squares any pawn attacks.
    int32_t king_zone_attack[2][7];
    // Per own pawn in front of the own king, on its file or a neighbouring
    // one: [0] one rank ahead, [1] two ranks ahead.
    int32_t pawn_shield[2][2];
    // Passed pawns (no enemy pawn ahead on its own file or a neighbouring
    // one), by rank counted from the pawn's own side (1..6 used).
    int32_t passed_pawn[2][8];
    // Times the Chebyshev distance of the enemy king / the own king to the
    // passed pawn's promotion square, by the pawn's relative rank.
    int32_t passed_enemy_king_distance[2][8];
    int32_t passed_own_king_distance[2][8];
    // Per pawn: no own pawn on a neighbouring file; an own pawn ahead on its
    // file (so a tripled file pays twice); backward (see eval.cpp).
    int32_t isolated_pawn[2];
    int32_t doubled_pawn[2];
    int32_t backward_pawn[2];
    int32_t bishop_pair[2];
    int32_t rook_open_file[2];       // no pawn on the rook's file
    int32_t rook_half_open_file[2];  // enemy pawns only
    int32_t rook_seventh[2];         // on the seventh rank from its own side
    int32_t tempo[2];                // the side to move's (White's when there is none)
    // Threats, scored for the side that makes them, by the type of the piece
    // attacked (KNIGHT..QUEEN used): attacked by a pawn; by a knight or a
    // bishop; attacked by anything and defended by nothing.
    int32_t threat_by_pawn[2][7];
    int32_t threat_by_minor[2][7];
    int32_t hanging_piece[2][7];
    int32_t threat_rook_on_queen[2];
    // Per enemy piece (not a pawn, not the king) that one of the own pawns
    // would attack after a push (one step, or two from its first rank) to a
    // square no enemy pawn attacks and the enemy does not hold alone.
    int32_t pawn_push_threat[2];
    // By the number of pieces (knights, bishops, rooks, queens) whose attacks
    // reach the enemy king's zone, 7 for seven or more: once a side, beside
    // the zone's squares above, so that a lone attacker can count for less
    // than its share of a combined one.
    int32_t king_attackers[2][8];
    // Per square from which a piece of the type (KNIGHT..QUEEN used) would
    // give check, that one of the side's pieces of that type attacks, that
    // holds none of the side's pieces and that the king's side does not attack.
    int32_t safe_check[2][7];
    // Passed pawns by relative rank (1..6 used): the square in front of the
    // pawn holds no piece; every square up to the promotion square is empty;
    // the enemy attacks none of them.
    int32_t passed_free_stop[2][8];
    int32_t passed_free_path[2][8];
    int32_t passed_safe_path[2][8];
    // Once a side, when the enemy has nothing but its king and pawns and one
    // of the side's passers, its path empty, outruns the enemy king to its
    // promotion square (the rule of the square, with the first step of two).
    int32_t unstoppable_passer[2];
    // Space: per square of the files c to f on the side's second to fourth
    // ranks that holds no own pawn and that no enemy pawn attacks, and once
    // more for such a square one to three ranks behind an own pawn. Meant for
    // the middle game (its end-game half starts at 0).
    int32_t space[2];
};

constexpr int STRONG_PARAM_CELLS = int(sizeof(StrongEvalParams) / sizeof(int32_t));
static_assert(sizeof(StrongEvalParams) % sizeof(int32_t) == 0, "cells only");
static_assert(STRONG_PARAM_CELLS < 65536, "a cell number fits a trace use");

// The built-in values.
void set_strong_defaults(StrongEvalParams& params);

// The terms of StrongEvalParams in their order, for tools that name or print
// the cells: each term is two halves ([STRONG_MG], [STRONG_EG]) of rows x
// columns cells (rows 1: a plain list).
struct StrongTermShape {
    const char* name;
    int first;  // its first cell
    int rows, columns;
};
extern const StrongTermShape STRONG_TERMS[];
extern const int STRONG_TERM_COUNT;
// The term a cell belongs to (an index into STRONG_TERMS).
int strong_term_of_cell(int cell);

// The phase runs from STRONG_PHASE_MAX (every piece of both initial armies on
// the board, and more: it is capped) down to 0 (pawns and kings only).
constexpr int STRONG_PHASE_MAX = 24;

// One use of a cell: part STRONG_PART_MG or STRONG_PART_EG (nothing is flat today, but a
// replay must honour STRONG_PART_FLAT too), sign +1 for White's terms and -1 for
// Black's, count the number of times it was added (zone squares, distances).
struct StrongTraceUse {
    uint16_t cell;
    uint8_t part;  // StrongTracePart
    int8_t sign;
    int32_t count;
};
// Twenty uses a piece at most (a passed pawn: material, table, doubled,
// isolated or backward, passed, two king distances, a free stop, a free and a
// safe path, each in two parts), for the 64 pieces a position can hold; then
// per side the terms counted once by type or in all (the zone counts, the
// shield, the pair, the threats, the king's attackers, safe checks, an
// unstoppable passer, the space: under 80 for each side), and the tempo.
constexpr int STRONG_TRACE_CAPACITY = 20 * MAX_PIECES + 176;
struct StrongEvalTrace {
    StrongTraceUse uses[STRONG_TRACE_CAPACITY];
    int count;
    int phase;           // 0..STRONG_PHASE_MAX
    int64_t flat, mg, eg;  // the sums, White's view
};

// Score from the side to move's view (White's for a position without a side).
int32_t strong_evaluate(const Position& pos, const StrongEvalParams& params);
// The same, recording every use of a cell.
int32_t strong_evaluate(const Position& pos, const StrongEvalParams& params, StrongEvalTrace& trace);
// White's view of the score the trace's uses give under params: what the
// traced evaluation with these params returns for White (the uses do not
// depend on the values, so any params may be replayed on one trace).
int64_t strong_replay(const StrongEvalTrace& trace, const StrongEvalParams& params);
// The middle-game and end-game sums blended by the phase: truncated toward
// zero, so that a colour-reversed position gets exactly the opposite.
inline int64_t strong_blend(int64_t mg, int64_t eg, int phase) {
    return (mg * phase + eg * (STRONG_PHASE_MAX - phase)) / STRONG_PHASE_MAX;
}

// ---- Attacks, from the occupancy alone (exposed for the tests) ----
uint64_t strong_knight_attacks(int square);
uint64_t strong_king_attacks(int square);
uint64_t strong_bishop_attacks(int square, uint64_t occupancy);
uint64_t strong_rook_attacks(int square, uint64_t occupancy);
// The squares the pawns of a colour (WHITE or BLACK) attack.
uint64_t strong_pawn_attacks(uint64_t pawns, int colour);
// The zone of a king of this colour on this square: its square, its
// neighbours, and the three squares two ranks in front of it (toward the
// enemy), where a mating net usually closes.
uint64_t strong_king_zone(int square, int colour);
