// Making and unmaking moves and the null move.
//
// make_move changes the board by one move, writes the next ply's record (key,
// repetition window, en passant square, king-capture mask) and the parts of the
// current record that unmaking needs (captured piece, saved moved flag), then
// advances the ply. unmake_move restores the board from the move and the record;
// it never touches a key, because every ply keeps its own key in its record.
#include "movegen/movegen.h"

#ifdef CORVANE_CHECKS
#include <cstdlib>
#include <iostream>
#endif

namespace {

inline uint64_t piece_key(const ZobristKeys& keys, int code, const Square* sq) {
    return keys.piece_keys[piece_key_index(code, sq->rank, sq->file)];
}

inline BoardSlot& slot_of(Position& pos, const Square* sq) { return pos.board[square_index(*sq)]; }

inline uint64_t king_squares(const Position& pos) {
    uint64_t mask = 0;
    if (pos.white_king && pos.white_king->square) mask |= pos.white_king->square->mask;
    if (pos.black_king && pos.black_king->square) mask |= pos.black_king->square->mask;
    return mask;
}

#ifdef CORVANE_CHECKS
// The incremental state must agree with a fresh look at the board: the
// position's own check, and the key with compute_key. A disagreement is a bug
// in make or unmake; it stops at once so that the sanitizer build points at
// the move that caused it.
void check_after(const Position& pos, const MoveStorage& storage, const ZobristKeys& keys,
                 const char* where, bool check_key) {
    check_position(pos, where);
    if (check_key && storage.records[storage.ply].key != compute_key(keys, pos)) {
        std::cerr << "position check failed after " << where << ": key differs from compute_key (ply "
                  << storage.ply << ")" << std::endl;
        std::abort();
    }
}
#define CHECK_POSITION(where, check_key) check_after(pos, storage, keys, where, check_key)
#else
#define CHECK_POSITION(where, check_key) ((void)0)
#endif

}  // namespace

void switch_side(Position& pos) {
    pos.side_to_move = pos.side_to_move == WHITE ? BLACK : WHITE;
    const uint64_t own = pos.own_occupancy;
    pos.own_occupancy = pos.opponent_occupancy;
    pos.opponent_occupancy = own;
}

void make_move(Position& pos, MoveStorage& storage, const ZobristKeys& keys, const Move* move) {
    PlyRecord& cur = storage.records[storage.ply];
    PlyRecord& nxt = storage.records[storage.ply + 1];
    const Square* from = move->from;
    const Square* to = move->to;

    BoardSlot& from_slot = slot_of(pos, from);
    BoardSlot& to_slot = slot_of(pos, to);
    Piece* piece = from_slot.piece;
    const bool pawn_move = (piece->code & TYPE_MASK) == PAWN;
    uint64_t delta = piece_key(keys, piece->code, to) ^ piece_key(keys, piece->code, from) ^ keys.side_key;

    const Square* captured_at = move->en_passant_victim ? move->en_passant_victim : to;
    BoardSlot& captured_slot = move->en_passant_victim ? slot_of(pos, captured_at) : to_slot;
    Piece* captured = captured_slot.piece;
    if (captured) {
        pos.opponent_occupancy &= ~captured_at->mask;
        pos.code_squares[captured->code] ^= captured_at->mask;
        delta ^= piece_key(keys, captured->code, captured_at);
        captured_slot.piece = nullptr;
        captured->square = nullptr;
    }

    to_slot.piece = piece;
    from_slot.piece = nullptr;
    piece->square = to;
    pos.own_occupancy ^= from->mask | to->mask;
    pos.code_squares[piece->code] ^= from->mask | to->mask;

    if (const CastleInfo* castle = move->castle) {
        BoardSlot& rook_from_slot = slot_of(pos, castle->rook_from);
        Piece* rook = rook_from_slot.piece;
        slot_of(pos, castle->rook_to).piece = rook;
        rook_from_slot.piece = nullptr;
        rook->square = castle->rook_to;
        pos.own_occupancy ^= castle->rook_from->mask | castle->rook_to->mask;
        pos.code_squares[rook->code] ^= castle->rook_from->mask | castle->rook_to->mask;
        rook->moved = 1;
        delta ^= piece_key(keys, rook->code, castle->rook_from) ^ piece_key(keys, rook->code, castle->rook_to);
    }

    if (const int type = move->promotion) {
        delta ^= keys.promotion_keys[type * 64 + to->rank * 8 + to->file];
        pos.code_squares[piece->code] ^= to->mask;
        piece->code = (piece->code & COLOUR_MASK) | type;
        pos.code_squares[piece->code] ^= to->mask;
    }

    switch_side(pos);
    cur.captured = captured;
    nxt.key = cur.key ^ delta;
    nxt.en_passant = move->double_push_square;
    uint64_t king_capture = king_squares(pos);
    // Castling out of, through or into check is refused one ply later: capturing
    // the king's origin or any square of its path proves the castling illegal.
    if (move->castle) king_capture |= from->mask | move->castle->path_mask;
    nxt.king_capture_mask = king_capture;
    nxt.first_repeatable_ply = (captured || pawn_move) ? storage.ply + 1 : cur.first_repeatable_ply;
    if (move->sets_moved_flag) {
        cur.moved = piece->moved;
        piece->moved = 1;
    }
    ++storage.ply;
    CHECK_POSITION("make_move", true);
}

void unmake_move(Position& pos, MoveStorage& storage, const Move* move) {
    --storage.ply;
    switch_side(pos);
    const PlyRecord& cur = storage.records[storage.ply];
    const Square* from = move->from;
    const Square* to = move->to;

    BoardSlot& to_slot = slot_of(pos, to);
    BoardSlot& from_slot = slot_of(pos, from);
    Piece* piece = to_slot.piece;
    if (move->promotion) {
        pos.code_squares[piece->code] ^= to->mask;
        piece->code = (piece->code & COLOUR_MASK) | PAWN;
        pos.code_squares[piece->code] ^= to->mask;
    }
    from_slot.piece = piece;
    piece->square = from;
    to_slot.piece = nullptr;
    pos.code_squares[piece->code] ^= from->mask | to->mask;

    if (Piece* captured = cur.captured) {
        const Square* captured_at = move->en_passant_victim ? move->en_passant_victim : to;
        slot_of(pos, captured_at).piece = captured;
        captured->square = captured_at;
        pos.opponent_occupancy |= captured_at->mask;
        pos.code_squares[captured->code] ^= captured_at->mask;
    }
    pos.own_occupancy ^= from->mask | to->mask;

    if (const CastleInfo* castle = move->castle) {
        BoardSlot& rook_to_slot = slot_of(pos, castle->rook_to);
        Piece* rook = rook_to_slot.piece;
        slot_of(pos, castle->rook_from).piece = rook;
        rook_to_slot.piece = nullptr;
        rook->square = castle->rook_from;
        pos.own_occupancy ^= castle->rook_from->mask | castle->rook_to->mask;
        pos.code_squares[rook->code] ^= castle->rook_from->mask | castle->rook_to->mask;
        // Castling needed the rook unmoved, so 0 is the value it had.
        rook->moved = 0;
    }

    if (move->sets_moved_flag) piece->moved = cur.moved;
#ifdef CORVANE_CHECKS
    // Unmaking reads no keys, so only the board is checked; the tests compare
    // the whole restored state.
    check_position(pos, "unmake_move");
#endif
}

void make_null_move(Position& pos, MoveStorage& storage, const ZobristKeys& keys) {
    const PlyRecord& cur = storage.records[storage.ply];
    PlyRecord& nxt = storage.records[storage.ply + 1];
    nxt.key = cur.key ^ keys.side_key;
    // No repetition is looked for across a pass.
    nxt.first_repeatable_ply = storage.ply + 1;
    nxt.en_passant = nullptr;
    nxt.king_capture_mask = king_squares(pos);
    switch_side(pos);
    ++storage.ply;
    // A pass from a position read without a side turns NO_SIDE into WHITE while
    // the key toggles its side value, so only the board is compared here.
    CHECK_POSITION("make_null_move", false);
}

void unmake_null_move(Position& pos, MoveStorage& storage) {
    --storage.ply;
    switch_side(pos);
#ifdef CORVANE_CHECKS
    check_position(pos, "unmake_null_move");
#endif
}

bool only_king_and_pawns(const Position& pos) {
    for (int32_t i = 0; i < pos.piece_count; ++i) {
        const Piece* p = pos.pieces[i];
        if (!p->square || (p->code & COLOUR_MASK) != pos.side_to_move) continue;
        const int type = p->code & TYPE_MASK;
        if (type != KING && type != PAWN) return false;
    }
    return true;
}
