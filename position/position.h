// Position: the lowest layer of the engine, which every other folder builds on
// and which uses none of them.
//
//   - squares, piece codes and the board geometry (file, rank and pawn masks);
//   - the position: 64 board slots pointing at piece records, the piece list,
//     the side to move and the sets derived from the board; the primitives
//     that change the board, and the check of the position's consistency;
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

// BETWEEN.mask[a][b]: the squares strictly between a and b when the two share
// a rank, a file or a diagonal; none otherwise, and none for neighbours. A
// slider on a attacks b exactly when a line joins them and none of these
// squares is occupied, whatever occupancy the caller imagines (exchanges
// take pieces away one by one).
struct BetweenMasks {
    uint64_t mask[64][64];
    constexpr BetweenMasks() : mask() {
        constexpr int DIRS[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
        for (int a = 0; a < 64; ++a) {
            for (const auto& d : DIRS) {
                uint64_t passed = 0;
                for (int r = a / 8 + d[0], f = a % 8 + d[1]; r >= 0 && r < 8 && f >= 0 && f < 8;
                     r += d[0], f += d[1]) {
                    mask[a][r * 8 + f] = passed;
                    passed |= uint64_t(1) << (r * 8 + f);
                }
            }
        }
    }
};
inline constexpr BetweenMasks BETWEEN{};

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

// Index of a colour's list in Position::side_pieces.
inline int side_slot(int colour) { return colour == BLACK ? 1 : 0; }

// The board of slots, the piece records on it and the sets derived from them.
// Between any two changes of the board these hold (position_problem checks
// every one of them):
//   1. A slot's piece stands on that slot (its square is the slot's square),
//      and every record with a square is the piece of that square's slot.
//   2. pieces lists every record on the board once, in placement order, and
//      besides them only captured records (no square), which stay until
//      compact_piece_list drops them: the ply records of the game and of the
//      search refer to them, and unmaking puts them back in their place.
//   3. side_pieces[side_slot(c)] lists the entries of pieces of colour c, in
//      the same order.
//   4. own_occupancy holds the squares of the side to move's pieces and
//      opponent_occupancy those of the other side's: the sets are kept per
//      side to move, not per colour, and switch_side exchanges them with the
//      side (White counts as the side to move while there is no side).
//   5. code_squares[c] holds the squares of the pieces of code c.
//   6. white_king / black_king is the colour's king record, or none when the
//      FEN had no such king; there is at most one king a colour, and a king on
//      the board is the one its pointer names. The record stands on its
//      square, except below a move that captured it (a tree walked from a
//      position whose side to move can take the king: the first ply's
//      king-capture mask is empty after a FEN), until that move is unmade.
// The board primitives below keep all of them in one step; make_move,
// unmake_move and place_piece change the board only through them. Castling
// rights live in the moved flags of kings and rooks; the en passant square
// lives in the current PlyRecord.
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
    // Records owned by the position; clear_position releases them all at once,
    // so the ply records of the game can keep referring to captured pieces until then.
    Piece piece_pool[MAX_PIECES];
    int32_t pool_used;
};

// ---- Board primitives ----
// The only writers of board slots, piece squares, piece codes, the occupancy
// sets and code_squares once a record exists. Each keeps every one of them
// together. The caller names the squares it already holds (a square passed
// with a piece must be that piece's square) and the occupancy set of the
// piece's side: pos.own_occupancy for the side to move's piece,
// pos.opponent_occupancy for the other's. So the primitives have no branch
// and read nothing the callers did not read before they existed. The piece
// lists and the king pointers are not touched: a captured record keeps its
// list entries.

// Puts the record, which has no square, on the empty square sq.
inline void put_piece(Position& pos, Piece* piece, const Square* sq, uint64_t& side_squares) {
    const uint64_t mask = sq->mask;
    pos.board[square_index(*sq)].piece = piece;
    piece->square = sq;
    side_squares ^= mask;
    pos.code_squares[piece->code] ^= mask;
}

// Takes the record off its square sq; it keeps its list entries, with no square.
inline void remove_piece(Position& pos, Piece* piece, const Square* sq, uint64_t& side_squares) {
    const uint64_t mask = sq->mask;
    pos.board[square_index(*sq)].piece = nullptr;
    piece->square = nullptr;
    side_squares ^= mask;
    pos.code_squares[piece->code] ^= mask;
}

// Moves the record from its square from to the empty square to.
inline void move_piece(Position& pos, Piece* piece, const Square* from, const Square* to,
                       uint64_t& side_squares) {
    const uint64_t both = from->mask | to->mask;
    pos.board[square_index(*to)].piece = piece;
    pos.board[square_index(*from)].piece = nullptr;
    piece->square = to;
    side_squares ^= both;
    pos.code_squares[piece->code] ^= both;
}

// Gives the record on square sq another code of the same colour, in place
// (promotion and its undoing): the occupancy sets stay as they are.
inline void change_code(Position& pos, Piece* piece, const Square* sq, int32_t code) {
    const uint64_t mask = sq->mask;
    pos.code_squares[piece->code] ^= mask;
    piece->code = code;
    pos.code_squares[code] ^= mask;
}

// Sets every slot's square and empties the position (construction).
void init_position(Position& pos);
// Empties the board and releases every piece record at once.
void clear_position(Position& pos);
// Refuses, silently, an occupied square, a second king of a colour and squares
// off the board. Places White's pieces in own_occupancy (see Position).
void place_piece(Position& pos, int rank, int file, int colour, int type);
// Drops captured pieces from the list (after the moves of a "position" line).
void compact_piece_list(Position& pos);
// Only the moved flags and the presence of the two pieces on their home squares.
bool can_castle(const Position& pos, int kind, int colour);
// Chess960's castling rights of a colour: the squares of its unmoved rooks on
// its home rank while its king stands there unmoved (none otherwise).
uint64_t castling_rooks(const Position& pos, int colour);

// The position's own consistency: every invariant listed at Position, and
// that the counts, list entries and pointers are in range (pool records,
// square records). Returns "" for a consistent position, otherwise a
// description of the first problem found. Never aborts and never changes
// anything, so a test can ask it about a position it corrupted on purpose.
// The key is the move generator's (game_problem adds it).
std::string position_problem(const Position& pos);
// The checked builds' form (CORVANE_CHECKS): prints "position check failed
// after <where>: <problem>" to standard error and aborts when there is a problem.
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

// The Chess960 forms. The castling field names the rooks, in X-FEN
// (K/Q, k/q: the outermost rook on that side of the king; a file letter, upper
// case for White: that rook) or in Shredder-FEN (file letters only); a king or
// rook a letter cannot name, and any other character but '-', prints the
// castling error line and gives no right. Written back, the outermost rooks are
// K/Q and the inner ones their file letters.
const Square* read_fen_960(Position& pos, const std::string& text, std::ostream& out);
std::string write_fen_960(const Position& pos);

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
