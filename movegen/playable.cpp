// Which positions a search can be given, and a second board of the same game.
#include "movegen/movegen.h"

namespace {

// Whether an army could stand on a board reached by play: at most eight pawns,
// and no more pieces beyond the initial set than pawns have gone missing.
bool reachable_army(const int count[7]) {
    if (count[PAWN] > 8) return false;
    auto beyond = [&](int type, int initial) { return count[type] > initial ? count[type] - initial : 0; };
    const int promoted = beyond(QUEEN, 1) + beyond(ROOK, 2) + beyond(BISHOP, 2) + beyond(KNIGHT, 2);
    return promoted <= 8 - count[PAWN];
}

}  // namespace

bool playable_position(const Position& pos, const MoveTable& move_lists) {
    if (pos.side_to_move != WHITE && pos.side_to_move != BLACK) return false;
    if (!pos.white_king || !pos.white_king->square || !pos.black_king || !pos.black_king->square)
        return false;
    int white[7] = {}, black[7] = {};
    for (int i = 0; i < pos.piece_count; ++i) {
        const Piece* p = pos.pieces[i];
        if (!p->square) continue;
        ((p->code & COLOUR_MASK) == WHITE ? white : black)[p->code & TYPE_MASK] += 1;
    }
    // A board crowded beyond what play can reach (sixteen queens a side) makes
    // the capture search explode.
    if (!reachable_army(white) || !reachable_army(black)) return false;
    return !king_attacked(pos, move_lists, pos.side_to_move == WHITE ? BLACK : WHITE);
}

void copy_game(const Position& from, const MoveStorage& from_storage, Position& to, MoveStorage& to_storage) {
    // The records point into their own position's pool: the same places in
    // the other pool, so that both boards play on independently.
    to = from;
    const auto own = [&](Piece* p) -> Piece* { return p ? to.piece_pool + (p - from.piece_pool) : nullptr; };
    for (BoardSlot& slot : to.board) slot.piece = own(slot.piece);
    for (int i = 0; i < MAX_PIECES; ++i) {
        to.pieces[i] = own(to.pieces[i]);
        to.side_pieces[0][i] = own(to.side_pieces[0][i]);
        to.side_pieces[1][i] = own(to.side_pieces[1][i]);
    }
    to.white_king = own(to.white_king);
    to.black_king = own(to.black_king);
    for (uint32_t ply = 0; ply <= from_storage.ply && ply < PLY_CAPACITY; ++ply) {
        to_storage.records[ply] = from_storage.records[ply];
        to_storage.records[ply].captured = own(from_storage.records[ply].captured);
    }
    to_storage.ply = from_storage.ply;
    to_storage.king_capture_flag = from_storage.king_capture_flag;
}
