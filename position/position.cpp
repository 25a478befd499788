// The board of slots, the piece list and the occupancy sets.
#include <cstdlib>
#include <iostream>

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
    for (int i = 0; i < 64; ++i) {
        pos.board[i].square = &SQUARES.sq[i];
        pos.board[i].piece = nullptr;
    }
    pos.piece_count = 0;
    pos.side_piece_count[0] = pos.side_piece_count[1] = 0;
    pos.pool_used = 0;
    pos.side_to_move = NO_SIDE;
    pos.own_occupancy = 0;
    pos.opponent_occupancy = 0;
    pos.white_king = nullptr;
    pos.black_king = nullptr;
    for (uint64_t& set : pos.code_squares) set = 0;
}

void clear(Position& pos) {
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

    Piece* piece = &pos.piece_pool[pos.pool_used++];
    piece->code = colour | type;
    piece->square = slot.square;
    piece->moved = 1;
    slot.piece = piece;
    pos.pieces[pos.piece_count++] = piece;
    const int slot_of_side = side_slot(colour);
    pos.side_pieces[slot_of_side][pos.side_piece_count[slot_of_side]++] = piece;
    pos.code_squares[piece->code] |= slot.square->mask;

    // Positions are built with White counted as the side to move; the FEN
    // reader exchanges the sets when Black is to move.
    if (colour == WHITE)
        pos.own_occupancy |= slot.square->mask;
    else
        pos.opponent_occupancy |= slot.square->mask;

    if (type == KING) (colour == WHITE ? pos.white_king : pos.black_king) = piece;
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

void check_position(const Position& pos, const char* where) {
    const auto fail = [where](const char* what) {
        std::cerr << "position check failed after " << where << ": " << what << std::endl;
        std::abort();
    };
    uint64_t white = 0, black = 0, by_code[32] = {};
    int white_kings = 0, black_kings = 0, on_board = 0;
    for (int s = 0; s < 64; ++s) {
        const Piece* piece = pos.board[s].piece;
        if (piece == nullptr) continue;
        ++on_board;
        if (piece->square == nullptr || piece->square->mask != pos.board[s].square->mask)
            fail("a slot's piece stands elsewhere");
        ((piece->code & COLOUR_MASK) == WHITE ? white : black) |= pos.board[s].square->mask;
        by_code[piece->code & 31] |= pos.board[s].square->mask;
        if (piece->code == (WHITE | KING)) ++white_kings;
        if (piece->code == (BLACK | KING)) ++black_kings;
    }
    int listed = 0;
    for (int i = 0; i < pos.piece_count; ++i)
        if (pos.pieces[i]->square != nullptr) ++listed;
    if (listed != on_board) fail("the piece list disagrees with the board");
    int by_side[2] = {0, 0};
    for (int i = 0; i < pos.piece_count; ++i) {
        const int side = side_slot(pos.pieces[i]->code & COLOUR_MASK);
        if (by_side[side] >= pos.side_piece_count[side] || pos.side_pieces[side][by_side[side]] != pos.pieces[i])
            fail("the lists by colour differ from the piece list");
        ++by_side[side];
    }
    if (by_side[0] != pos.side_piece_count[0] || by_side[1] != pos.side_piece_count[1])
        fail("the lists by colour differ from the piece list");
    const bool black_to_move = pos.side_to_move == BLACK;
    if (pos.own_occupancy != (black_to_move ? black : white) ||
        pos.opponent_occupancy != (black_to_move ? white : black))
        fail("occupancy sets differ from the board");
    if (white_kings > 1 || black_kings > 1) fail("more than one king a side");
    for (int code = 0; code < 32; ++code)
        if (pos.code_squares[code] != by_code[code]) fail("the squares of a piece code differ from the board");
}
