// What corvane-strong's search asks of a move on the board before it is
// made: whether it captures, what it takes, who moves, and the rows of the
// history tables it belongs to.
#pragma once

#include "movegen/movegen.h"
#include "position/position.h"

namespace strong {

inline int side_index(int colour) { return colour == BLACK ? 1 : 0; }

inline bool is_capture(const Position& pos, const Move* move) {
    return move->en_passant_victim || (pos.opponent_occupancy & move->to->mask);
}

inline int victim_type(const Position& pos, const Move* move) {
    if (move->en_passant_victim) return PAWN;
    const Piece* p = pos.board[square_index(*move->to)].piece;
    return p ? (p->code & TYPE_MASK) : 0;
}

inline int mover_code(const Position& pos, const Move* move) {
    return pos.board[square_index(*move->from)].piece->code;
}

// A capture history entry: the capturing piece, its target and the victim's
// type (none for a promotion that takes nothing).
inline int capture_index(int code, const Square* to, int victim) {
    return (((code & TYPE_MASK) - 1 + ((code & COLOUR_MASK) == BLACK ? 6 : 0)) * 64 + square_index(*to)) * 7 + victim;
}

// A piece of either colour on a square, as a continuation row or column.
inline int continuation_index(int code, const Square* to) {
    return ((code & TYPE_MASK) - 1 + ((code & COLOUR_MASK) == BLACK ? 6 : 0)) * 64 + square_index(*to);
}

}  // namespace strong
