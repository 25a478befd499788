// Position model: squares, pieces, the board of 64 slots and the occupancy sets;
// FEN reading and writing; the text forms of squares, moves, pieces and the board.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

struct EngineContext;
struct Move;

// Piece codes are colour bits | type. Codes index the move lists, the hash keys
// and the material values directly.
constexpr int NO_SIDE = 0;
constexpr int WHITE = 8;
constexpr int BLACK = 16;
constexpr int COLOUR_MASK = 24;
constexpr int TYPE_MASK = 7;
constexpr int PAWN = 1;
constexpr int KNIGHT = 2;
constexpr int BISHOP = 3;
constexpr int ROOK = 4;
constexpr int QUEEN = 5;
constexpr int KING = 6;

constexpr int KINGSIDE = 1;
constexpr int QUEENSIDE = 2;

// square_index = rank * 8 + file, file 0 being the h-file: bit 0 is h1, bit 7 a1,
// bit 56 h8, bit 63 a8. The same number is the square's bit in every square set.
constexpr int square_index(int rank, int file) { return rank * 8 + file; }

constexpr int SQ_H1 = 0, SQ_E1 = 3, SQ_A1 = 7;
constexpr int SQ_H8 = 56, SQ_E8 = 59, SQ_A8 = 63;

// Immutable square record. Compared by mask, file or rank, never by identity.
struct Square {
    int32_t file;   // 0..7, 0 = h-file
    int32_t rank;   // 0..7, 0 = first rank
    uint64_t mask;  // exactly bit square_index set
};

// The 64 square records, built at compile time; board slots and moves point into it.
struct SquareTable {
    Square sq[64];
    constexpr SquareTable() : sq() {
        for (int i = 0; i < 64; ++i) sq[i] = Square{i % 8, i / 8, uint64_t(1) << i};
    }
};
inline constexpr SquareTable SQUARES{};

inline int square_index(const Square& s) { return s.rank * 8 + s.file; }

struct Piece {
    int32_t code;          // colour | type; promotion changes the type bits in place
    const Square* square;  // none once captured
    uint8_t moved;         // 1: may not take part in castling. New records start at 1.
};

struct BoardSlot {
    Piece* piece;          // piece on the square, or none
    const Square* square;  // set once at construction
};

// At most one piece per slot ever exists, so 64 records cover any position.
constexpr int MAX_PIECES = 64;

// The board of slots and the piece list point at each other (invariant 1); the
// occupancy sets are kept per side to move, not per colour, and are exchanged on
// every side change. Castling rights live in the moved flags of kings and rooks;
// the en passant square lives in the current PlyRecord.
struct Position {
    BoardSlot board[64];
    Piece* pieces[MAX_PIECES];  // placement order (FEN: a8 first); captured pieces stay until compacted
    int32_t piece_count;
    int32_t side_to_move;       // WHITE, BLACK or NO_SIDE
    uint64_t own_occupancy;     // squares of the side to move
    uint64_t opponent_occupancy;
    Piece* white_king;
    Piece* black_king;
    // Records owned by the position; clear() releases them all at once, so the
    // ply records of the game can keep referring to captured pieces until then.
    Piece piece_pool[MAX_PIECES];
    int32_t pool_used;
};

// Sets every slot's square and empties the position (construction).
void init_position(Position& pos);
void clear(Position& pos);
void place_piece(Position& pos, int rank, int file, int colour, int type);
void compact_piece_list(Position& pos);
bool can_castle(const Position& pos, int kind, int colour);

// ---- FEN ----
extern const char* const START_FEN;

// Replaces the position and restarts the game record. Error lines go to ctx.out.
void read_fen(EngineContext& ctx, const std::string& text);
// Shortened FEN: board, side, castling letters; nothing after them.
std::string write_fen(const Position& pos);

// ---- Text forms ----
std::string square_text(const Square& sq);
// Writes from, to and an upper-case promotion letter; returns the stream.
std::ostream& move_text(const Move& move, std::ostream& out);
std::string move_text(const Move& move);
// The piece type of a promotion letter q, r, b or n in either case; 0 for any other.
int promotion_of_letter(char letter);
void piece_text(const Piece& piece, std::ostream& out);
void print_board(const Position& pos, std::ostream& out);
