// libFuzzer target: the input is a FEN text. After the FEN starts a game
// record, when the position has a side to move, every generated move is made
// and unmade, and so is every reply generated after it (two plies, so that
// double pushes meet en passant and rook or king moves meet castling). After
// each make the incremental key must equal compute_key; after each unmake the
// board slots, the piece records, the piece list, the occupancy sets, the side,
// the kings, the ply and the ply's record must be exactly what they were. At
// every position of that walk the null move is made and unmade under the same
// checks; in_check must give the answer of its definition (after a null move,
// the opponent's generation raises the king-capture flag), and the reply test
// without a list, reply_captures_king, the answer of the generation itself.
// Any difference stops the process with a trap, which libFuzzer reports as a
// crash. The same text is then walked again under Chess960's rules (its
// reader, move lists and keys with the castling rights in them).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/movegen.h"

namespace {

// What the walk needs of the engine: the move generator's records, no search.
struct Board {
    Position pos;
    MoveStorage storage;
    MoveTable table;
    ZobristKeys keys;
};

Board* board = nullptr;  // the board being walked: one of the two below
Board* standard_board = nullptr;
Board* board_960 = nullptr;
std::ostringstream* sink = nullptr;

struct PieceState {
    int32_t code;
    const Square* square;
    uint8_t moved;
};

// Everything make_move may change and unmake_move must restore. The ply's
// captured piece and saved moved flag are scratch fields that make_move
// writes for unmake_move, so they are not compared.
struct Snapshot {
    Piece* slots[64];
    Piece* list[MAX_PIECES];
    PieceState pieces[MAX_PIECES];
    int32_t piece_count;
    int32_t pool_used;
    int32_t side;
    uint64_t own;
    uint64_t opponent;
    Piece* white_king;
    Piece* black_king;
    uint32_t ply;
    uint64_t key;
    const Square* en_passant;
    uint32_t first_repeatable_ply;
    uint64_t king_capture_mask;
};

void take(Snapshot& s) {
    const Position& pos = board->pos;
    for (int i = 0; i < 64; ++i) s.slots[i] = pos.board[i].piece;
    for (int i = 0; i < MAX_PIECES; ++i) {
        s.list[i] = i < pos.piece_count ? pos.pieces[i] : nullptr;
        const Piece& p = pos.piece_pool[i];
        s.pieces[i] = PieceState{p.code, p.square, p.moved};
    }
    s.piece_count = pos.piece_count;
    s.pool_used = pos.pool_used;
    s.side = pos.side_to_move;
    s.own = pos.own_occupancy;
    s.opponent = pos.opponent_occupancy;
    s.white_king = pos.white_king;
    s.black_king = pos.black_king;
    const PlyRecord& rec = current_record(board->storage);
    s.ply = board->storage.ply;
    s.key = rec.key;
    s.en_passant = rec.en_passant;
    s.first_repeatable_ply = rec.first_repeatable_ply;
    s.king_capture_mask = rec.king_capture_mask;
}

bool same(const Snapshot& a, const Snapshot& b) {
    for (int i = 0; i < 64; ++i)
        if (a.slots[i] != b.slots[i]) return false;
    for (int i = 0; i < MAX_PIECES; ++i) {
        if (a.list[i] != b.list[i]) return false;
        const PieceState& p = a.pieces[i];
        const PieceState& q = b.pieces[i];
        if (p.code != q.code || p.square != q.square || p.moved != q.moved) return false;
    }
    return a.piece_count == b.piece_count && a.pool_used == b.pool_used && a.side == b.side &&
           a.own == b.own && a.opponent == b.opponent && a.white_king == b.white_king &&
           a.black_king == b.black_king && a.ply == b.ply && a.key == b.key &&
           a.en_passant == b.en_passant && a.first_repeatable_ply == b.first_repeatable_ply &&
           a.king_capture_mask == b.king_capture_mask;
}

void check_key() {
    if (current_record(board->storage).key != compute_key(board->keys, board->pos)) __builtin_trap();
}

// Generation into the current ply's list, after the reply test without a list
// has given its verdict on the same position.
void generate_checked() {
    Board& b = *board;
    const bool verdict = reply_captures_king(b.pos, b.table, b.storage);
    generate_moves(b.pos, b.table, b.storage);
    if (verdict != (b.storage.king_capture_flag != 0)) __builtin_trap();
}

// The null move restores everything, and the check test agrees with the
// opponent's generation after a pass.
void check_null_move(const Snapshot& before) {
    Board& b = *board;
    const bool check = in_check(b.pos, b.table);
    make_null_move(b.pos, b.storage, b.keys);
    check_key();
    generate_checked();
    const bool king_capturable = b.storage.king_capture_flag != 0;
    unmake_null_move(b.pos, b.storage);
    Snapshot after;
    take(after);
    if (!same(before, after)) __builtin_trap();
    if (check != king_capturable) __builtin_trap();
}

// Makes and unmakes every move generated at the current ply, and below it
// to plies_left - 1 further plies.
void walk(int plies_left) {
    Board& b = *board;
    Snapshot before, after;
    take(before);
    check_null_move(before);
    generate_checked();
    const std::vector<MoveEntry> moves = current_list(b.storage);
    for (const MoveEntry& entry : moves) {
        make_move(b.pos, b.storage, b.keys, entry.move);
        check_key();
        if (plies_left > 1) walk(plies_left - 1);
        unmake_move(b.pos, b.storage, entry.move);
        take(after);
        if (!same(before, after)) __builtin_trap();
    }
}

Board* new_board(CastlingRules rules) {
    Board* b = new Board();
    init_position(b->pos);
    init_storage(b->storage);
    build_move_lists(b->table, rules);
    init_keys(b->keys);
    key_castling_rights(b->keys, rules == CASTLING_960);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (standard_board == nullptr) {
        sink = new std::ostringstream;
        standard_board = new_board(CASTLING_STANDARD);
        board_960 = new_board(CASTLING_960);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (Board* b : {standard_board, board_960}) {
        board = b;
        set_position(b->pos, b->storage, b->keys, text, *sink, CastlingRules(b->table.rules));
        check_key();
        if (b->pos.side_to_move != NO_SIDE) walk(2);
        sink->str("");
        sink->clear();
    }
    return 0;
}
