// Making and unmaking moves and the null move, and the game's consistency check.
//
// make_move changes the board by one move, writes the next ply's record (key,
// repetition window, en passant square, king-capture mask) and the parts of the
// current record that unmaking needs (captured piece, saved moved flag), then
// advances the ply. unmake_move restores the board from the move and the record;
// it never touches a key, because every ply keeps its own key in its record.
// Both change the board only through the position's board primitives
// (put_piece, remove_piece, move_piece, change_code), which keep the slots, the
// piece squares, the occupancy sets and code_squares together. Before the side
// changes, the mover is the side to move (own_occupancy) and a captured piece
// the other side's (opponent_occupancy); unmaking exchanges the sets back first,
// so the same holds there.
#include <string>

#include "movegen/movegen.h"

#ifdef CORVANE_CHECKS
#include <cstdlib>
#include <iostream>
#endif

namespace {

inline uint64_t piece_key(const ZobristKeys& keys, int code, const Square* sq) {
    return keys.piece_keys[piece_key_index(code, sq->rank, sq->file)];
}

inline Piece* piece_on(const Position& pos, const Square* sq) { return pos.board[square_index(*sq)].piece; }

inline uint64_t king_squares(const Position& pos) {
    uint64_t mask = 0;
    if (pos.white_king && pos.white_king->square) mask |= pos.white_king->square->mask;
    if (pos.black_king && pos.black_king->square) mask |= pos.black_king->square->mask;
    return mask;
}

#ifdef CORVANE_CHECKS
// The incremental state must agree with a fresh look at the board: the
// position's own check, and, where the caller has the keys, the key with
// compute_key. A disagreement is a bug in make or unmake; it stops at once so
// that the sanitizer build points at the move that caused it.
void stop_on(const std::string& problem, const char* where) {
    if (problem.empty()) return;
    std::cerr << "position check failed after " << where << ": " << problem << std::endl;
    std::abort();
}
#define CHECK_GAME(where) stop_on(game_problem(pos, storage, keys), where)
#define CHECK_BOARD(where) stop_on(position_problem(pos), where)
#else
#define CHECK_GAME(where) ((void)0)
#define CHECK_BOARD(where) ((void)0)
#endif

}  // namespace

std::string game_problem(const Position& pos, const MoveStorage& storage, const ZobristKeys& keys) {
    std::string problem = position_problem(pos);
    if (!problem.empty()) return problem;
    if (storage.ply >= PLY_CAPACITY) return "the ply " + std::to_string(storage.ply) + " is beyond the storage";
    const PlyRecord& record = storage.records[storage.ply];
    if (record.key != compute_key(keys, pos))
        return "key differs from compute_key (ply " + std::to_string(storage.ply) + ")";
    // The pawn that may be taken en passant is the other side's (either side's
    // while there is no side to move: the FEN reader takes any colour then).
    if (const Square* pawn_square = record.en_passant) {
        const Piece* pawn = piece_on(pos, pawn_square);
        if (pawn == nullptr || (pawn->code & TYPE_MASK) != PAWN ||
            (pawn->code & COLOUR_MASK) == pos.side_to_move)
            return "the en passant square " + square_text(*pawn_square) + " of ply " +
                   std::to_string(storage.ply) + " holds no pawn of the side that is not to move";
    }
    return "";
}

void switch_side(Position& pos) {
    pos.side_to_move = pos.side_to_move == WHITE ? BLACK : WHITE;
    const uint64_t own = pos.own_occupancy;
    pos.own_occupancy = pos.opponent_occupancy;
    pos.opponent_occupancy = own;
}

namespace {

// Every move but castling.
inline void make_ordinary(Position& pos, MoveStorage& storage, const ZobristKeys& keys, const Move* move) {
    PlyRecord& cur = storage.records[storage.ply];
    PlyRecord& nxt = storage.records[storage.ply + 1];
    const Square* from = move->from;
    const Square* to = move->to;

    Piece* piece = piece_on(pos, from);
    const bool pawn_move = (piece->code & TYPE_MASK) == PAWN;
    uint64_t delta = piece_key(keys, piece->code, to) ^ piece_key(keys, piece->code, from) ^ keys.side_key;

    const Square* captured_at = move->en_passant_victim ? move->en_passant_victim : to;
    Piece* captured = piece_on(pos, captured_at);
    if (captured) {
        delta ^= piece_key(keys, captured->code, captured_at);
        remove_piece(pos, captured, captured_at, pos.opponent_occupancy);
    }

    move_piece(pos, piece, from, to, pos.own_occupancy);

    if (const int type = move->promotion) {
        delta ^= keys.promotion_keys[type * 64 + to->rank * 8 + to->file];
        change_code(pos, piece, to, (piece->code & COLOUR_MASK) | type);
    }

    switch_side(pos);
    cur.captured = captured;
    nxt.key = cur.key ^ delta;
    nxt.en_passant = move->double_push_square;
    nxt.king_capture_mask = king_squares(pos);
    nxt.first_repeatable_ply = (captured || pawn_move) ? storage.ply + 1 : cur.first_repeatable_ply;
    if (move->sets_moved_flag) {
        cur.moved = piece->moved;
        piece->moved = 1;
    }
    ++storage.ply;
}

// Castling: the king to its target, the rook to its own. A Chess960 king may
// stay where it is, or land on the rook's square (and the rook on the
// king's), so both leave the board before either is put back.
__attribute__((noinline)) void make_castle(Position& pos, MoveStorage& storage, const ZobristKeys& keys,
                                          const Move* move) {
    PlyRecord& cur = storage.records[storage.ply];
    PlyRecord& nxt = storage.records[storage.ply + 1];
    const CastleInfo* castle = move->castle;
    const Square* from = move->from;
    Piece* king = piece_on(pos, from);
    Piece* rook = piece_on(pos, castle->rook_from);
    uint64_t delta = piece_key(keys, king->code, from) ^ piece_key(keys, king->code, castle->king_to) ^
                     piece_key(keys, rook->code, castle->rook_from) ^
                     piece_key(keys, rook->code, castle->rook_to) ^ keys.side_key;
    uint64_t king_capture = from->mask | castle->king_path;
    if (!castle->chess960) {
        // The standard squares never overlap. The king's moved flag stays: it
        // has left home, which ends its castling anyway.
        move_piece(pos, king, from, castle->king_to, pos.own_occupancy);
        move_piece(pos, rook, castle->rook_from, castle->rook_to, pos.own_occupancy);
        rook->moved = 1;
    } else {
        // A rook landing off the king's path may hide an enemy rook or queen
        // beyond it, on the rank, that attacks the king's path now: the
        // nearest piece there (the kingside ray runs towards the a-file,
        // higher bits). Then taking the castled rook proves the castling
        // illegal, as taking the king would.
        if (const uint64_t beyond = castle->shield_ray & (pos.own_occupancy | pos.opponent_occupancy)) {
            const int sq = castle->rook_to->file < 4 ? __builtin_ctzll(beyond) : 63 - __builtin_clzll(beyond);
            const int code = pos.board[sq].piece->code;
            const int enemy = (king->code & COLOUR_MASK) ^ COLOUR_MASK;
            if (code == (enemy | ROOK) || code == (enemy | QUEEN)) king_capture |= castle->rook_to->mask;
        }
        // Castling ends every right of the side (the king is the one that castles).
        if (keys.castling_keyed) delta ^= castling_key(keys, pos);
        remove_piece(pos, king, from, pos.own_occupancy);
        remove_piece(pos, rook, castle->rook_from, pos.own_occupancy);
        put_piece(pos, king, castle->king_to, pos.own_occupancy);
        put_piece(pos, rook, castle->rook_to, pos.own_occupancy);
        rook->moved = 1;
        king->moved = 1;
        if (keys.castling_keyed) delta ^= castling_key(keys, pos);
    }

    switch_side(pos);
    cur.captured = nullptr;
    nxt.key = cur.key ^ delta;
    nxt.en_passant = nullptr;
    // Castling out of, through or into check is refused one ply later: capturing
    // the king's origin or any square of its path proves the castling illegal.
    nxt.king_capture_mask = king_squares(pos) | king_capture;
    nxt.first_repeatable_ply = cur.first_repeatable_ply;
    ++storage.ply;
}

// A Chess960 move that may end a castling right: the rights before and
// after it, as the key holds them.
__attribute__((noinline)) void make_rights_move(Position& pos, MoveStorage& storage, const ZobristKeys& keys,
                                                const Move* move) {
    const uint64_t before = castling_key(keys, pos);
    make_ordinary(pos, storage, keys, move);
    storage.records[storage.ply].key ^= before ^ castling_key(keys, pos);
}

}  // namespace

void make_move(Position& pos, MoveStorage& storage, const ZobristKeys& keys, const Move* move) {
    if (__builtin_expect(move->special != 0, 0)) {
        if (move->special == SPECIAL_CASTLE) {
            make_castle(pos, storage, keys, move);
        } else {
            make_rights_move(pos, storage, keys, move);
        }
    } else {
        make_ordinary(pos, storage, keys, move);
    }
    CHECK_GAME("make_move");
}

namespace {

// Out of line, so that the ordinary unmaking keeps its own short frame.
__attribute__((noinline)) void unmake_castle(Position& pos, const Move* move) {
    const CastleInfo* castle = move->castle;
    Piece* king = piece_on(pos, castle->king_to);
    Piece* rook = piece_on(pos, castle->rook_to);
    remove_piece(pos, king, castle->king_to, pos.own_occupancy);
    remove_piece(pos, rook, castle->rook_to, pos.own_occupancy);
    put_piece(pos, king, move->from, pos.own_occupancy);
    put_piece(pos, rook, castle->rook_from, pos.own_occupancy);
    // Castling needed both unmoved, so 0 is the value they had.
    rook->moved = 0;
    if (castle->chess960) king->moved = 0;
}

}  // namespace

void unmake_move(Position& pos, MoveStorage& storage, const Move* move) {
    --storage.ply;
    switch_side(pos);
    if (__builtin_expect(move->castle != nullptr, 0)) {
        unmake_castle(pos, move);
        CHECK_BOARD("unmake_move");
        return;
    }
    const PlyRecord& cur = storage.records[storage.ply];
    const Square* from = move->from;
    const Square* to = move->to;

    Piece* piece = piece_on(pos, to);
    if (move->promotion) change_code(pos, piece, to, (piece->code & COLOUR_MASK) | PAWN);
    move_piece(pos, piece, to, from, pos.own_occupancy);

    // After the mover has left: an ordinary capture stood on the same square.
    if (Piece* captured = cur.captured) {
        const Square* captured_at = move->en_passant_victim ? move->en_passant_victim : to;
        put_piece(pos, captured, captured_at, pos.opponent_occupancy);
    }

    if (move->sets_moved_flag) piece->moved = cur.moved;
    // Unmaking reads no keys, so only the board is checked; the tests compare
    // the whole restored state.
    CHECK_BOARD("unmake_move");
}

void make_null_move(Position& pos, MoveStorage& storage, const ZobristKeys& keys) {
    const PlyRecord& cur = storage.records[storage.ply];
    PlyRecord& nxt = storage.records[storage.ply + 1];
#ifdef CORVANE_CHECKS
    const bool had_side = pos.side_to_move != NO_SIDE;
#endif
    nxt.key = cur.key ^ keys.side_key;
    // No repetition is looked for across a pass.
    nxt.first_repeatable_ply = storage.ply + 1;
    nxt.en_passant = nullptr;
    nxt.king_capture_mask = king_squares(pos);
    switch_side(pos);
    ++storage.ply;
#ifdef CORVANE_CHECKS
    // A pass from a position read without a side turns NO_SIDE into WHITE while
    // the key toggles its side value, so only the board is compared there.
    // (Nothing passes from there: the search starts only from playable
    // positions, which have a side. The board would be refused too: switch_side
    // exchanges the sets while White stays the side to move.)
    if (had_side)
        CHECK_GAME("make_null_move");
    else
        CHECK_BOARD("make_null_move");
#endif
}

void unmake_null_move(Position& pos, MoveStorage& storage) {
    --storage.ply;
    switch_side(pos);
    CHECK_BOARD("unmake_null_move");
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
