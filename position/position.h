// Position: the lowest layer of the engine, which every other folder builds on
// and which uses none of them.
//
//   - squares, piece codes and the board geometry (file, rank and pawn masks);
//   - the position: 64 board slots pointing at piece records, the piece list,
//     the side to move and the two occupancy sets;
//   - the engine-wide scales that several layers must agree on (ply capacity,
//     mate scores);
//   - FEN reading and writing, the text forms of squares, pieces and the board;
//   - the text services every reader of lines uses (words, integers).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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

// Every square record is one of SQUARES (they are referred to, never copied),
// so a record's index is its place in the table: no load of its fields.
inline int square_index(const Square& s) { return int(&s - SQUARES.sq); }

// ---------------------------------------------------------------------------
// Board geometry (compile-time tables)
// ---------------------------------------------------------------------------

// FILE_MASKS[f]: every square of file f (0 = h-file).
inline constexpr uint64_t FILE_MASKS[8] = {
    0x0101010101010101ULL << 0, 0x0101010101010101ULL << 1, 0x0101010101010101ULL << 2,
    0x0101010101010101ULL << 3, 0x0101010101010101ULL << 4, 0x0101010101010101ULL << 5,
    0x0101010101010101ULL << 6, 0x0101010101010101ULL << 7,
};
// RANKS_ABOVE[r] / RANKS_BELOW[r]: every square strictly above / below rank r.
inline constexpr uint64_t RANKS_ABOVE[8] = {
    0xFFFFFFFFFFFFFF00ULL, 0xFFFFFFFFFFFF0000ULL, 0xFFFFFFFFFF000000ULL, 0xFFFFFFFF00000000ULL,
    0xFFFFFF0000000000ULL, 0xFFFF000000000000ULL, 0xFF00000000000000ULL, 0x0000000000000000ULL,
};
inline constexpr uint64_t RANKS_BELOW[8] = {
    0x0000000000000000ULL, 0x00000000000000FFULL, 0x000000000000FFFFULL, 0x0000000000FFFFFFULL,
    0x00000000FFFFFFFFULL, 0x000000FFFFFFFFFFULL, 0x0000FFFFFFFFFFFFULL, 0x00FFFFFFFFFFFFFFULL,
};

// Pawn masks, [square][direction], direction 0 towards rank 8 and 1 towards
// rank 1: front_file holds the squares ahead on the pawn's own file,
// front_adjacent those ahead on the neighbouring files. The evaluation's pawn
// structure and outpost terms are mask tests against them.
struct PawnMasks {
    uint64_t front_file[64][2];
    uint64_t front_adjacent[64][2];
    constexpr PawnMasks() : front_file(), front_adjacent() {
        for (int s = 0; s < 64; ++s) {
            const int rank = s / 8, file = s % 8;
            uint64_t adjacent = 0;
            if (file > 0) adjacent |= FILE_MASKS[file - 1];
            if (file < 7) adjacent |= FILE_MASKS[file + 1];
            front_file[s][0] = FILE_MASKS[file] & RANKS_ABOVE[rank];
            front_file[s][1] = FILE_MASKS[file] & RANKS_BELOW[rank];
            front_adjacent[s][0] = adjacent & RANKS_ABOVE[rank];
            front_adjacent[s][1] = adjacent & RANKS_BELOW[rank];
        }
    }
};
inline constexpr PawnMasks PAWN_MASKS{};

// ---------------------------------------------------------------------------
// Engine-wide scales
// ---------------------------------------------------------------------------

// Plies are counted from the position set by the last FEN; the game line and
// the search above it share this many. A GUI sends the whole game with every
// move, so this is well beyond the longest real game; every writer of a
// ply-indexed table checks against it.
constexpr uint32_t PLY_CAPACITY = 1024;

// Scores are signed 32-bit, from the side to move's point of view. Being mated
// at absolute ply p scores p - MATE_SCORE, so every mate score has a magnitude
// of at least MATE_BAND (the deepest ply is PLY_CAPACITY - 1). The hash table
// must know the band to store mate scores relative to the node.
constexpr int32_t MATE_SCORE = 10000000;
constexpr int32_t MATE_BAND = MATE_SCORE - int32_t(PLY_CAPACITY);

// ---------------------------------------------------------------------------
// Position
// ---------------------------------------------------------------------------

// A piece record lives as long as the position that made it (see Position).
struct Piece {
    int32_t code;          // colour | type; promotion changes the type bits in place (make_move)
    const Square* square;  // where it stands; none once captured (make_move, unmake_move)
    uint8_t moved;         // 1: may not take part in castling. New records start at 1;
                           // the FEN's castling field clears it for kings and rooks.
};

struct BoardSlot {
    Piece* piece;          // piece on the square, or none
    const Square* square;  // set once by init_position
};

// At most one piece per slot ever exists, so 64 records cover any position.
constexpr int MAX_PIECES = 64;

// The board of slots and the piece list point at each other (invariant 1); the
// occupancy sets are kept per side to move, not per colour, and are exchanged on
// every side change. Castling rights live in the moved flags of kings and rooks;
// the en passant square lives in the current PlyRecord.
// Index of a colour's list in Position::side_pieces.
inline int side_slot(int colour) { return colour == BLACK ? 1 : 0; }

struct Position {
    BoardSlot board[64];        // by square index
    Piece* pieces[MAX_PIECES];  // placement order (FEN: a8 first); captured pieces stay, with
                                // no square, until compact_piece_list drops them
    int32_t piece_count;        // entries of pieces in use
    // The same entries by colour ([0] White's, [1] Black's; see side_slot), in
    // the same order, so that a generator walks the side to move's alone.
    Piece* side_pieces[2][MAX_PIECES];
    int32_t side_piece_count[2];
    int32_t side_to_move;       // WHITE, BLACK or NO_SIDE (a FEN without a side field)
    uint64_t own_occupancy;     // squares of the side to move (White's while NO_SIDE)
    uint64_t opponent_occupancy;  // squares of the other side
    Piece* white_king;          // the king records, or none when the FEN had no such king
    Piece* black_king;
    uint64_t code_squares[32];  // by piece code: the squares its pieces stand on (the
                                // evaluation walks these sets instead of the piece list)
    // Records owned by the position; clear() releases them all at once, so the
    // ply records of the game can keep referring to captured pieces until then.
    Piece piece_pool[MAX_PIECES];
    int32_t pool_used;
};

// Sets every slot's square and empties the position (construction).
void init_position(Position& pos);
// Empties the board and releases every piece record at once.
void clear(Position& pos);
// Refuses, silently, an occupied square, a second king of a colour and squares
// off the board. Places White's pieces in own_occupancy (see Position).
void place_piece(Position& pos, int rank, int file, int colour, int type);
// Drops captured pieces from the list (after the moves of a "position" line).
void compact_piece_list(Position& pos);
// Only the moved flags and the presence of the two pieces on their home squares.
bool can_castle(const Position& pos, int kind, int colour);

// The position's own consistency, for debug and sanitizer builds: every listed
// piece on the board stands on the slot that points at it, the occupancy sets
// equal the board (White's pieces count as the side to move's while there is
// no side), and at most one king a colour. Prints what is wrong to standard
// error and aborts, naming `where`.
void check_position(const Position& pos, const char* where);

// ---- FEN ----
extern const char* const START_FEN;

// Replaces the position with the FEN's board, side to move and castling rights;
// the error lines of the castling and en passant fields go to out. Returns the
// square of the pawn that may be taken en passant (the pawn's own square), or
// none. Only the first four fields are read. The game record that starts from
// here is the move generator's (set_position).
const Square* read_fen(Position& pos, const std::string& text, std::ostream& out);
// Shortened FEN: board, side, castling letters; nothing after them.
std::string write_fen(const Position& pos);

// ---- Text forms ----
std::string square_text(const Square& sq);
// The piece type of a promotion letter q, r, b or n in either case; 0 for any other.
int promotion_of_letter(char letter);
void piece_text(const Piece& piece, std::ostream& out);
void print_board(const Position& pos, std::ostream& out);

// ---- Text services, for every reader of lines (commands, FEN, parameter file) ----
// All words of the line in order. Only the space separates (a tab belongs to a
// word), and a leading space makes an empty first word: a line " uci" is not "uci".
std::vector<std::string> split_words(const std::string& line);
// n-th word (from 1), or empty.
std::string word_at(const std::string& line, int n);
int word_count(const std::string& line);
// Integer read as formatted stream input reads it: leading white space skipped,
// 0 when there is no number, saturated at the int32 limits.
int32_t parse_int(const std::string& text);
