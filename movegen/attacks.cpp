// The check test of the search, answered from the king's square.
//
// The plain way is a null move followed by the opponent's whole generation,
// which raises king_capture_flag when some reply reaches the king. That costs a
// full generation at every node. Walking the king's own lists outward gives the
// same answer: a piece attacks the king exactly when the king, moving like that
// piece, would land on it first along the same list (rays stop at the first
// occupied square, pawn captures are the diagonal steps towards the opponent).
#include "movegen/movegen.h"

namespace {

// Walks a slider's list from the king's square; true when the first occupied
// square of a ray holds one of the two attacker codes.
bool ray_attack(const Position& pos, const MoveList& list, uint64_t occupied, int slider, int queen) {
    const BoardSlot* board = pos.board;
    for (const MoveNode* node = list.head; node != nullptr;) {
        const Square* to = node->move->to;
        if (to->mask & occupied) {
            const int code = board[square_index(*to)].piece->code;
            if (code == slider || code == queen) return true;
            node = node->skip;
        } else {
            node = node->next;
        }
    }
    return false;
}

// Knights, kings and pawn captures: every node of the list is one square.
bool step_attack(const Position& pos, const MoveList& list, uint64_t enemies, int attacker,
                 bool pawn_captures_only) {
    for (const MoveNode* node = list.head; node != nullptr; node = node->next) {
        const Move* move = node->move;
        if (move->castle || (pawn_captures_only && !move->must_hold_enemy)) continue;
        if ((move->to->mask & enemies) && pos.board[square_index(*move->to)].piece->code == attacker)
            return true;
    }
    return false;
}

}  // namespace

bool king_attacked(const Position& pos, const MoveTable& table, int side) {
    const Piece* king = side == WHITE ? pos.white_king : pos.black_king;
    if (!king || !king->square) return false;
    const int enemy = side == WHITE ? BLACK : WHITE;
    const uint64_t enemies = side == pos.side_to_move ? pos.opponent_occupancy : pos.own_occupancy;
    const int k = square_index(*king->square);
    const MoveList* lists = table.lists;
    const uint64_t occupied = pos.own_occupancy | pos.opponent_occupancy;

    if (ray_attack(pos, lists[(side | BISHOP) * 64 + k], occupied, enemy | BISHOP, enemy | QUEEN))
        return true;
    if (ray_attack(pos, lists[(side | ROOK) * 64 + k], occupied, enemy | ROOK, enemy | QUEEN))
        return true;
    if (step_attack(pos, lists[(side | KNIGHT) * 64 + k], enemies, enemy | KNIGHT, false))
        return true;
    if (step_attack(pos, lists[(side | PAWN) * 64 + k], enemies, enemy | PAWN, true)) return true;
    return step_attack(pos, lists[(side | KING) * 64 + k], enemies, enemy | KING, false);
}

bool in_check(const Position& pos, const MoveTable& table) {
    const int side = pos.side_to_move;
    // Without a side to move there is no opponent to give check.
    if (side != WHITE && side != BLACK) return false;
    return king_attacked(pos, table, side);
}
