// The board of slots, the piece list and the sets derived from the board;
// building positions and the consistency check.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "position/position.h"

namespace {

// Home squares of the castling pieces, by colour and kind.
int king_home(int colour) { return colour == WHITE ? SQ_E1 : SQ_E8; }

int rook_home(int colour, int kind) {
    if (colour == WHITE) return kind == KINGSIDE ? SQ_H1 : SQ_A1;
    return kind == KINGSIDE ? SQ_H8 : SQ_A8;
}

}  // namespace

void init_position(Position& pos) {
    // Slots take their squares in rank order, and within a rank in file order,
    // which is simply index order.
    for (int i = 0; i < 64; ++i) pos.board[i].square = &SQUARES.sq[i];
    clear_position(pos);
}

void clear_position(Position& pos) {
    pos.side_to_move = NO_SIDE;
    // Releasing the pool releases every record the position made, including
    // the captured ones that compact_piece_list already dropped from the list.
    pos.piece_count = 0;
    pos.side_piece_count[0] = pos.side_piece_count[1] = 0;
    pos.pool_used = 0;
    pos.own_occupancy = 0;
    pos.opponent_occupancy = 0;
    for (BoardSlot& slot : pos.board) slot.piece = nullptr;
    pos.white_king = nullptr;
    pos.black_king = nullptr;
    for (uint64_t& set : pos.code_squares) set = 0;
}

void place_piece(Position& pos, int rank, int file, int colour, int type) {
    if (rank < 0 || rank > 7 || file < 0 || file > 7) return;
    BoardSlot& slot = pos.board[square_index(rank, file)];
    if (slot.piece != nullptr) return;
    if (type == KING && (colour == WHITE ? pos.white_king : pos.black_king) != nullptr) return;
    // One piece per slot, so the pool never runs out between two clears.
    if (pos.pool_used >= MAX_PIECES || pos.piece_count >= MAX_PIECES) return;

    // A new record: its list entries and, for a king, the king pointer.
    Piece* piece = &pos.piece_pool[pos.pool_used++];
    piece->code = colour | type;
    piece->square = nullptr;
    piece->moved = 1;
    pos.pieces[pos.piece_count++] = piece;
    const int slot_of_side = side_slot(colour);
    pos.side_pieces[slot_of_side][pos.side_piece_count[slot_of_side]++] = piece;
    if (type == KING) (colour == WHITE ? pos.white_king : pos.black_king) = piece;

    // Positions are built with White counted as the side to move; the FEN
    // reader exchanges the sets when Black is to move.
    put_piece(pos, piece, slot.square, colour == WHITE ? pos.own_occupancy : pos.opponent_occupancy);
}

void compact_piece_list(Position& pos) {
    int kept = 0;
    for (int i = 0; i < pos.piece_count; ++i)
        if (pos.pieces[i]->square != nullptr) pos.pieces[kept++] = pos.pieces[i];
    for (int i = kept; i < pos.piece_count; ++i) pos.pieces[i] = nullptr;
    pos.piece_count = kept;
    for (int side = 0; side < 2; ++side) {
        int kept_of_side = 0;
        for (int i = 0; i < pos.side_piece_count[side]; ++i)
            if (pos.side_pieces[side][i]->square != nullptr)
                pos.side_pieces[side][kept_of_side++] = pos.side_pieces[side][i];
        pos.side_piece_count[side] = kept_of_side;
    }
}

bool can_castle(const Position& pos, int kind, int colour) {
    if (kind != KINGSIDE && kind != QUEENSIDE) return false;
    if (colour != WHITE && colour != BLACK) return false;
    // Only the moved flags and the presence of pieces count: the move
    // generator checks the rook's code and the path itself.
    const Piece* king = pos.board[king_home(colour)].piece;
    const Piece* rook = pos.board[rook_home(colour, kind)].piece;
    return king != nullptr && rook != nullptr && king->moved == 0 && rook->moved == 0;
}

uint64_t castling_rooks(const Position& pos, int colour) {
    const Piece* king = colour == WHITE ? pos.white_king : colour == BLACK ? pos.black_king : nullptr;
    const uint64_t home = colour == WHITE ? 0x00000000000000FFULL : 0xFF00000000000000ULL;
    if (!king || !king->square || king->moved != 0 || !(king->square->mask & home)) return 0;
    uint64_t rooks = 0;
    for (uint64_t set = pos.code_squares[colour | ROOK] & home; set; set &= set - 1) {
        const int sq = __builtin_ctzll(set);
        if (pos.board[sq].piece->moved == 0) rooks |= uint64_t(1) << sq;
    }
    return rooks;
}

// ---------------------------------------------------------------------------
// The consistency check
// ---------------------------------------------------------------------------

namespace {

// Whether a pointer is one of the 64 square records (compared as addresses:
// a corrupted position may hold any pointer).
bool is_square_record(const Square* sq) {
    const uintptr_t at = uintptr_t(sq), first = uintptr_t(&SQUARES.sq[0]);
    return at >= first && at < first + sizeof(SQUARES.sq) && (at - first) % sizeof(Square) == 0;
}

// The record's place in the pool when it is one of the records in use, or -1.
int pool_index(const Position& pos, const Piece* piece) {
    const uintptr_t at = uintptr_t(piece), first = uintptr_t(&pos.piece_pool[0]);
    if (at < first || (at - first) % sizeof(Piece) != 0) return -1;
    const uintptr_t index = (at - first) / sizeof(Piece);
    return index < uintptr_t(pos.pool_used) ? int(index) : -1;
}

bool valid_code(int32_t code) {
    const int colour = code & COLOUR_MASK, type = code & TYPE_MASK;
    return (code & ~(COLOUR_MASK | TYPE_MASK)) == 0 && (colour == WHITE || colour == BLACK) && type >= PAWN &&
           type <= KING;
}

const char* colour_name(int colour) {
    return colour == WHITE ? "white" : colour == BLACK ? "black" : "colourless";
}

// "white rook".
std::string code_name(int32_t code) {
    static const char* const TYPE_NAMES[8] = {"no-type", "pawn",  "knight", "bishop",
                                              "rook",    "queen", "king",   "no-type"};
    return std::string(colour_name(code & COLOUR_MASK)) + " " + TYPE_NAMES[code & TYPE_MASK];
}

// "the white rook on h1", "the black pawn (captured)"; for a record of the pool
// whose square, if any, is a square record.
std::string describe(const Piece& piece) {
    return "the " + code_name(piece.code) +
           (piece.square ? " on " + square_text(*piece.square) : std::string(" (captured)"));
}

// The lowest square of a non-empty set, as text.
std::string first_square(uint64_t set) { return square_text(SQUARES.sq[__builtin_ctzll(set)]); }

// What differs between a kept set and the board's, or "" when nothing does.
std::string set_difference(const char* name, uint64_t kept, uint64_t board) {
    if (kept == board) return "";
    const uint64_t extra = kept & ~board, missing = board & ~kept;
    std::string text = std::string(name) + " differs from the board:";
    if (extra) text += " has " + first_square(extra) + ", which the board has not";
    if (extra && missing) text += ";";
    if (missing) text += " lacks " + first_square(missing) + ", which the board has";
    return text;
}

}  // namespace

std::string position_problem(const Position& pos) {
    using std::to_string;
    const auto side_name = [](int side) { return std::string(side == 0 ? "White's" : "Black's"); };

    // Counts and records in range, so that everything after may follow the pointers.
    if (pos.side_to_move != WHITE && pos.side_to_move != BLACK && pos.side_to_move != NO_SIDE)
        return "side_to_move is " + to_string(pos.side_to_move) + ", none of WHITE, BLACK and NO_SIDE";
    if (pos.pool_used < 0 || pos.pool_used > MAX_PIECES) return "pool_used is " + to_string(pos.pool_used);
    if (pos.piece_count < 0 || pos.piece_count > pos.pool_used)
        return "piece_count is " + to_string(pos.piece_count) + " with " + to_string(pos.pool_used) +
               " records in use";
    for (int side = 0; side < 2; ++side)
        if (pos.side_piece_count[side] < 0 || pos.side_piece_count[side] > pos.piece_count)
            return side_name(side) + " list by colour counts " + to_string(pos.side_piece_count[side]) +
                   " entries, the piece list " + to_string(pos.piece_count);
    for (int i = 0; i < pos.pool_used; ++i) {
        const Piece& piece = pos.piece_pool[i];
        if (!valid_code(piece.code)) return "record " + to_string(i) + " has the code " + to_string(piece.code);
        if (piece.square != nullptr && !is_square_record(piece.square))
            return "record " + to_string(i) + " points at no square record";
    }

    // Invariant 1: slots and piece squares, both ways.
    for (int s = 0; s < 64; ++s) {
        const BoardSlot& slot = pos.board[s];
        const std::string where = "slot " + square_text(SQUARES.sq[s]);
        if (slot.square != &SQUARES.sq[s]) return where + " has lost its square record";
        if (slot.piece == nullptr) continue;
        if (pool_index(pos, slot.piece) < 0) return where + " points at no record in use";
        if (slot.piece->square != slot.square)
            return where + " holds " + describe(*slot.piece) + ": a slot's piece stands elsewhere";
    }
    for (int i = 0; i < pos.pool_used; ++i) {
        const Piece& piece = pos.piece_pool[i];
        if (piece.square != nullptr && pos.board[square_index(*piece.square)].piece != &piece)
            return describe(piece) + " is not the piece of its slot";
    }

    // Invariant 2: the piece list holds every record on the board once, and
    // besides them only captured records.
    bool listed[MAX_PIECES] = {};
    for (int i = 0; i < pos.piece_count; ++i) {
        const int index = pool_index(pos, pos.pieces[i]);
        if (index < 0) return "piece list entry " + to_string(i) + " is no record in use";
        if (listed[index])
            return "piece list entry " + to_string(i) + ", " + describe(*pos.pieces[i]) + ", is listed twice";
        listed[index] = true;
    }
    for (int s = 0; s < 64; ++s) {
        const Piece* piece = pos.board[s].piece;
        if (piece != nullptr && !listed[pool_index(pos, piece)])
            return describe(*piece) + " is missing from the piece list";
    }

    // Invariant 3: each colour's list is the piece list's entries of that colour, in order.
    int by_side[2] = {0, 0};
    for (int i = 0; i < pos.piece_count; ++i) {
        const int side = side_slot(pos.pieces[i]->code & COLOUR_MASK);
        if (by_side[side] >= pos.side_piece_count[side] || pos.side_pieces[side][by_side[side]] != pos.pieces[i])
            return side_name(side) + " list by colour differs from the piece list at " + describe(*pos.pieces[i]) +
                   " (piece list entry " + to_string(i) + ")";
        ++by_side[side];
    }
    for (int side = 0; side < 2; ++side)
        if (by_side[side] != pos.side_piece_count[side])
            return side_name(side) + " list by colour has " + to_string(pos.side_piece_count[side]) +
                   " entries, the piece list " + to_string(by_side[side]) + " of that colour";

    // What the board holds.
    uint64_t by_colour[2] = {0, 0}, by_code[32] = {};
    for (int s = 0; s < 64; ++s) {
        const Piece* piece = pos.board[s].piece;
        if (piece == nullptr) continue;
        by_colour[side_slot(piece->code & COLOUR_MASK)] |= SQUARES.sq[s].mask;
        by_code[piece->code] |= SQUARES.sq[s].mask;
    }

    // Invariant 6 (before the sets, so that a second king is named as such):
    // at most one king a colour, and the one on the board is the pointer's.
    for (const int colour : {WHITE, BLACK}) {
        const Piece* king = colour == WHITE ? pos.white_king : pos.black_king;
        const std::string name = colour == WHITE ? "white_king" : "black_king";
        const uint64_t kings = by_code[colour | KING];
        if (kings & (kings - 1))
            return "more than one " + std::string(colour_name(colour)) + " king: on " + first_square(kings) +
                   " and " + first_square(kings & (kings - 1));
        const Piece* standing = kings ? pos.board[__builtin_ctzll(kings)].piece : nullptr;
        if (king == nullptr) {
            if (standing != nullptr) return name + " is none, but " + describe(*standing) + " is on the board";
            continue;
        }
        if (pool_index(pos, king) < 0) return name + " points at no record in use";
        if (king->code != (colour | KING))
            return name + " names " + describe(*king) + ", not a " + colour_name(colour) + " king";
        // A king with a square stands in its slot (invariant 1), so it is the
        // one on the board; a captured one leaves the board without a king.
        if (standing != nullptr && standing != king)
            return name + " names " + describe(*king) + ", but " + describe(*standing) + " is on the board";
    }

    // Invariant 4: the occupancy sets, per side to move.
    const bool black_to_move = pos.side_to_move == BLACK;
    std::string problem = set_difference("own_occupancy", pos.own_occupancy, by_colour[black_to_move ? 1 : 0]);
    if (problem.empty())
        problem = set_difference("opponent_occupancy", pos.opponent_occupancy, by_colour[black_to_move ? 0 : 1]);
    if (!problem.empty()) {
        const char* side =
            pos.side_to_move == WHITE ? "White" : black_to_move ? "Black" : "no side, White counted";
        return problem + " (to move: " + side + ")";
    }

    // Invariant 5: the squares of each code.
    for (int code = 0; code < 32; ++code) {
        if (pos.code_squares[code] == by_code[code]) continue;
        const std::string name = "code_squares[" + to_string(code) + "] (" +
                                 (valid_code(code) ? code_name(code) + "s" : std::string("no piece code")) + ")";
        return set_difference(name.c_str(), pos.code_squares[code], by_code[code]);
    }
    return "";
}

void check_position(const Position& pos, const char* where) {
    const std::string problem = position_problem(pos);
    if (problem.empty()) return;
    std::cerr << "position check failed after " << where << ": " << problem << std::endl;
    std::abort();
}
