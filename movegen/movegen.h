// Move generation: the permanent move records and their per-piece, per-square
// lists, generation with king-capture detection, making and unmaking moves, the
// per-ply containers (ply records and move lists), the game record a FEN
// starts, move text and move words, and perft.
//
// Builds on position and on hash (make_move keeps the position key up to date
// with the Zobrist keys). Functions take the records they use: the position,
// the permanent MoveTable, the per-ply MoveStorage and the keys.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hash/hash.h"
#include "position/position.h"

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

// The castling rules a move table is built for. Standard: the king steps two
// squares from e1/e8 (e1g1). Chess960: the king and the rook of any file,
// the move written as the king taking its own rook (e1h1, b1a1); the king
// ends on g1/c1 and the rook on f1/d1 whatever their start squares.
enum CastlingRules { CASTLING_STANDARD, CASTLING_960 };

// Everything about a castling move that the list walk cannot see.
struct CastleInfo {
    uint64_t path_mask;        // the squares castling_allowed wants empty. Standard: the king's way
                               // (as king_path), b1/b8 added there on the queenside; Chess960: the
                               // king's and that rook's ways, but for their own two squares
    const Square* rook_from;   // standard: h1 / a1 / h8 / a8
    const Square* rook_to;     // f1 / d1 / f8 / d8
    uint64_t king_path;        // the squares the king crosses and lands on, origin excluded
    const Square* king_to;     // g1 / c1 / g8 / c8
    uint8_t chess960;          // Chess960's castling: the two pieces may land on each other's squares
                               // and the king's moved flag is set (it may stay where it is)
    // Chess960, when the rook lands off the king's path: the squares of the
    // rank beyond the rook's target, away from the king's. The castled rook
    // would hide an enemy rook or queen there that attacks the king's path
    // now, so make_move looks at the nearest piece on them.
    uint64_t shield_ray;
};

// Move::special: the moves make_move cannot make the ordinary way.
constexpr uint8_t SPECIAL_CASTLE = 1;  // castling
constexpr uint8_t SPECIAL_RIGHTS = 2;  // may change a Chess960 castling right, kept in the key

// Created once by build_move_lists and never copied, changed or freed: everything
// else refers to these records.
struct Move {
    const Square* from;
    const Square* to;
    uint64_t must_be_empty;            // push, en passant and castling targets
    uint64_t must_hold_enemy;          // a pawn's diagonal capture target
    const CastleInfo* castle;          // the four castling moves only
    const Square* double_push_square;  // two-square push: equal to to
    const Square* en_passant_victim;   // square of the pawn taken en passant
    int32_t promotion;                 // 0 or QUEEN, KNIGHT, BISHOP, ROOK
    uint8_t sets_moved_flag;           // ordinary king moves and every rook-ray move
    uint8_t special;                   // 0, SPECIAL_CASTLE or SPECIAL_RIGHTS (Chess960 tables only)
};

// Same from-square and to-square; the promotion type is not compared.
inline bool same_move(const Move* a, const Move* b) {
    return a->from->mask == b->from->mask && a->to->mask == b->to->mask;
}

// A list is a chain of nodes through next, ending at null; skip jumps over the
// rest of a ray (or to the next node of an independent group) when the target
// is occupied. Nodes of an independent group (knight, king and pawn-capture
// steps) skip to their next node, nodes of a ray skip to the first node of the
// following group, and nodes of the last ray skip to null.
struct MoveNode {
    const Move* move;
    MoveNode* next;
    MoveNode* skip;
    uint64_t to_mask;  // move->to->mask, kept here so the walk tests it in one load (none for a
                       // Chess960 castling, whose target is the own rook's square: the walk,
                       // which skips the squares of its own side, then reaches castling_allowed)
    uint64_t ahead;    // targets from this node to where skip leads: none of them is reachable
                       // past an occupied square, so a walk that wants none of them can skip
};

struct MoveList {
    MoveNode* head;  // first node, or null for a piece with no move from here
    MoveNode* tail;  // last node (used while building)
    uint64_t reach;  // every target of the list: a piece whose reach misses a square cannot take it
};

constexpr int MOVE_LIST_COUNT = 32 * 64;  // piece code * 64 + square index
constexpr int TOTAL_MOVES = 7824;         // every move of every list, promotions four times
// A Chess960 table has no standard castling records but one for each king and
// rook file of the home rank (the king's node has no target mask: its target
// is the own rook's square, which the walk would skip).
constexpr int TOTAL_MOVES_960 = TOTAL_MOVES - 4 + 2 * 8 * 7;

// The per-square lists together with the storage of the records they link,
// built once by build_move_lists and read-only afterwards. moves and nodes are
// sized once, so the pointers into them stay valid.
struct MoveTable {
    MoveList lists[MOVE_LIST_COUNT];  // by piece code * 64 + square index
    std::vector<Move> moves;          // TOTAL_MOVES (TOTAL_MOVES_960) records; move_index is the position here
    std::vector<MoveNode> nodes;      // one node per move
    CastleInfo castles[4];            // white kingside, white queenside, black kingside, black queenside
    CastleInfo castles960[2][8][8];   // [side_slot][king file][rook file] (Chess960 tables)
    int32_t rules;                    // CastlingRules the table was built for
    uint64_t reached_from[MOVE_LIST_COUNT];  // by piece code * 64 + target square: the squares whose
                                             // list for that code has the target (the reverse of reach)
};

enum GroupMode { GROUP_INDEPENDENT, GROUP_RAY };

void build_move_lists(MoveTable& table, CastlingRules rules = CASTLING_STANDARD);
// Appends a group of nodes to a list under construction, linking skips as
// MoveNode describes.
void append_group(MoveList& target, MoveList& group, GroupMode mode);

// Compact reference to a permanent move (the hash table stores it in 32 bits):
// NO_MOVE_INDEX for none or a record outside the table, and back to null.
uint32_t move_index(const MoveTable& table, const Move* move);
const Move* move_at(const MoveTable& table, uint32_t index);

// ---------------------------------------------------------------------------
// Move text and move words
// ---------------------------------------------------------------------------

// The engine's own texts (the "info" report, the killers) write the promotion
// letter in upper case; the UCI protocol ("bestmove", "info ... pv") in lower.
enum PromotionCase { PROMOTION_UPPER, PROMOTION_LOWER };
// From-square, to-square and the promotion letter; returns the stream.
std::ostream& move_text(const Move& move, std::ostream& out, PromotionCase letter = PROMOTION_UPPER);
std::string move_text(const Move& move, PromotionCase letter = PROMOTION_UPPER);

// A move word such as e2e4 or e7e8n, read as squares.
struct MoveWord {
    int from_file, from_rank, to_file, to_rank;  // 0..7, file 0 = h-file
    int promotion;      // the fifth letter's piece type (q, r, b, n in either case), or 0
    bool extra_letter;  // a fifth character is there that names no promotion piece
};
// False for a word shorter than four characters or naming a square off the
// board; characters after the fifth are not read.
bool parse_move_word(const std::string& word, MoveWord& move);
// The word of a generated move, for playing it through play_move.
MoveWord word_of(const Move& move);

// ---------------------------------------------------------------------------
// Ply records and move lists
// ---------------------------------------------------------------------------

// Starting room of each ply's move list; a list that needs more grows.
constexpr uint32_t LIST_RESERVE = 100;
// The game line never grows past this ply, leaving the plies above for a
// search: on reaching it, the record is trimmed (trim_game_record).
constexpr uint32_t GAME_PLY_LIMIT = PLY_CAPACITY - 128;
// The most reversible plies a trimmed record keeps.
constexpr uint32_t GAME_PLY_KEEP = GAME_PLY_LIMIT / 2;

struct MoveEntry {
    const Move* move;
    int32_t score;  // 0 when generated; ordering and search scores afterwards
};

// What one ply needs to be searched and unmade. make_move writes the next
// ply's key, repetition window, en passant square and king-capture mask, and
// the current ply's captured piece and saved flag, which unmake_move reads.
struct PlyRecord {
    uint64_t key;                   // position key of this ply's position
    uint32_t first_repeatable_ply;  // first record repetition detection compares with: the ply
                                    // after the last capture, pawn move or null move (0 after a FEN)
    Piece* captured;                // piece captured by the move made from this ply
    uint8_t moved;                  // mover's former moved flag, saved when sets_moved_flag
    const Square* en_passant;       // pawn that just double-pushed (its own square)
    uint64_t king_capture_mask;     // capturing here proves the previous move illegal: both kings'
                                    // squares, plus a castling king's origin and path
};

// One move list and one record per ply, indexed from the position set by the
// last FEN: the game's moves occupy plies 0.. and the search continues above
// them. There is no separate game history, so repetition detection sees game
// and search positions alike. The lists keep their storage when emptied.
struct MoveStorage {
    std::vector<MoveEntry> ply_lists[PLY_CAPACITY];  // generated moves of each ply
    PlyRecord records[PLY_CAPACITY];
    uint32_t ply;                // the current ply: make_move advances it, unmake_move steps back
    uint8_t king_capture_flag;   // the last generation found a move onto the king-capture mask
};

void init_storage(MoveStorage& storage);   // construction: reserve lists, reset
// Empties every list, resets every record (moved 1, all else zero) and ply.
void reset_storage(MoveStorage& storage);
inline std::vector<MoveEntry>& current_list(MoveStorage& s) { return s.ply_lists[s.ply]; }
inline const std::vector<MoveEntry>& current_list(const MoveStorage& s) { return s.ply_lists[s.ply]; }
inline PlyRecord& current_record(MoveStorage& s) { return s.records[s.ply]; }
inline const PlyRecord& current_record(const MoveStorage& s) { return s.records[s.ply]; }
inline void clear_moves(MoveStorage& s) { s.ply_lists[s.ply].clear(); }
inline void add_move(MoveStorage& s, const Move* m) { s.ply_lists[s.ply].push_back(MoveEntry{m, 0}); }
inline uint32_t move_count(const MoveStorage& s) { return uint32_t(s.ply_lists[s.ply].size()); }
// The current key equals one of the records from first_repeatable_ply up to ply - 1.
bool is_repetition(const MoveStorage& storage);
// Moves the current game record down to ply 0 when the game has outgrown its
// share of the storage. Only the plies since the last capture or pawn move can
// repeat, so the records before them go; if even those are more than
// GAME_PLY_KEEP (a GUI that never adjudicates), the oldest of them go too: a
// repetition that far back cannot matter, a stale position always does. Game
// moves are never unmade, so nothing needs the dropped records.
void trim_game_record(MoveStorage& storage);
void print_storage(const MoveStorage& storage, std::ostream& out);

// ---------------------------------------------------------------------------
// The game record a FEN starts
// ---------------------------------------------------------------------------

// Reads the FEN (read_fen) and starts a new game record at ply 0 from it: the
// storage reset, record 0 with the position key and the en passant square.
// Nothing before it repeats. Under Chess960's rules the FEN is read by
// read_fen_960.
void set_position(Position& pos, MoveStorage& storage, const ZobristKeys& keys,
                  const std::string& fen, std::ostream& out, CastlingRules rules = CASTLING_STANDARD);

// ---------------------------------------------------------------------------
// Generation, making and unmaking
// ---------------------------------------------------------------------------

// Pseudo-legal moves of the side to move into the current ply's list. A move
// onto the current record's king-capture mask proves the previous move illegal:
// it raises king_capture_flag and ends the generation at once.
void generate_moves(const Position& pos, const MoveTable& table, MoveStorage& storage);
void generate_captures(const Position& pos, const MoveTable& table, MoveStorage& storage);
// Whether generate_moves lists this move (a record of the table, or null)
// here, in a position where no move takes a king: the one piece's list walked
// as the generation walks it, so that a move remembered from elsewhere can be
// tried before the rest are generated. False when that walk meets a king
// capture.
bool generates_move(const Position& pos, const MoveTable& table, const MoveStorage& storage, const Move* move);
// The king-capture test of a generation without its list: raises and returns
// king_capture_flag exactly as generate_moves would, and leaves the current
// list alone. Pieces whose lists cannot reach the mask are not walked at all.
bool reply_captures_king(const Position& pos, const MoveTable& table, MoveStorage& storage);
// Whether the side to move's king is attacked: the same answer as a null move
// followed by the opponent's generation and its king_capture_flag, without them.
bool in_check(const Position& pos, const MoveTable& table);
// Whether the king of this colour (WHITE or BLACK) is attacked by the other colour.
bool king_attacked(const Position& pos, const MoveTable& table, int colour);
// Plays the legal move of the word's squares (and, when the word names a
// promotion piece and the move promotes, that promotion; otherwise the first
// match, the queen). A word naming no piece of the side to move, or a target
// of its own or a king, is refused silently; a move that is not generated,
// that leaves its own king capturable or castles out of or through check, or
// a position that let the side to move take a king, prints "error: illegal
// move " and the squares and changes nothing. True when the move was made.
bool play_move(Position& pos, MoveStorage& storage, const MoveTable& table, const ZobristKeys& keys,
               const MoveWord& word, std::ostream& out);

// The legal moves of the position in generation order (none when the position
// lets the side to move take a king). The position is left as it was.
std::vector<const Move*> legal_moves(Position& pos, MoveStorage& storage, const MoveTable& table,
                                     const ZobristKeys& keys);

void make_move(Position& pos, MoveStorage& storage, const ZobristKeys& keys, const Move* move);
void unmake_move(Position& pos, MoveStorage& storage, const Move* move);
void make_null_move(Position& pos, MoveStorage& storage, const ZobristKeys& keys);
void unmake_null_move(Position& pos, MoveStorage& storage);
void switch_side(Position& pos);
bool only_king_and_pawns(const Position& pos);

// Positions a search can be given: a side to move, both kings, the side not
// to move not in check, and armies that play could produce (at most eight
// pawns, no more promoted pieces than missing pawns). Any text is a FEN to the
// reader, so the rest are answered without a search.
bool playable_position(const Position& pos, const MoveTable& move_lists);

// Makes `to` and its records the same game as `from` and its records, up to
// the current ply, on records of its own: moves made on one board leave the
// other as it was (a search thread's board). The ply lists are not copied.
void copy_game(const Position& from, const MoveStorage& from_storage, Position& to, MoveStorage& to_storage);

// The consistency of the position with its game record: position_problem,
// then the current ply's key against compute_key and its en passant square
// against the board (a pawn of the side not to move stands there). Returns ""
// or a description of the first problem; never aborts. The checked builds
// (CORVANE_CHECKS) stop on a problem after every make_move and every null move
// from a position with a side to move, and check the position alone after
// every unmake and read_fen.
std::string game_problem(const Position& pos, const MoveStorage& storage, const ZobristKeys& keys);

// ---------------------------------------------------------------------------
// Static exchange evaluation
// ---------------------------------------------------------------------------

// The squares of every piece, of either colour, standing in occupied and
// attacking square when the board holds only the pieces of occupied: pawns
// diagonally forward, knights and kings by their steps, sliders along lines
// that occupied leaves open. Taking pieces out of occupied uncovers the
// sliders behind them. A piece on square itself is not its own attacker.
uint64_t attackers_to(const Position& pos, const MoveTable& table, int square, uint64_t occupied);

// The king's worth in an exchange, whatever piece_values says of kings (the
// evaluation gives them 0): more than any exchange can win, so that losing
// the king outweighs everything.
constexpr int32_t SEE_KING_VALUE = 1 << 20;

// The material balance, from the mover's side, of the exchange the move starts
// on its target square: after the move, each side in turn may recapture with
// its least valuable attacker (type order: pawn, knight, bishop, rook, queen,
// king) or stop, and plays on only while that is better for it. Attackers
// uncovered behind the pieces that left count. An en passant capture takes the
// pawn on the move's victim square; a promotion counts its piece, and a pawn
// recapturing onto its last rank counts as a queen. A king recaptures only
// when the other side has no attacker left. Pins are not looked at: a pinned
// piece takes part like any other. piece_values is indexed by piece code (as
// EvalParams::material); its king entries are not read. Castling counts as
// the king's step alone. The mover is the piece on the move's origin, which
// must hold one; the position is not changed.
int32_t see(const Position& pos, const MoveTable& table, const Move* move, const int32_t* piece_values);
// see(...) >= threshold, usually without playing the exchange to its end: it
// stops as soon as neither side can change the verdict any more.
bool see_at_least(const Position& pos, const MoveTable& table, const Move* move, const int32_t* piece_values,
                  int32_t threshold);

// ---------------------------------------------------------------------------
// Perft
// ---------------------------------------------------------------------------

// Leaves below one root move.
struct PerftCount {
    const Move* move;
    uint64_t leaves;
};
// Counts the legal move paths of the given depth from the current position,
// legality judged the engine's own way (a move is legal when the reply
// generation does not raise the king-capture flag). With divide, one entry per
// legal root move. The position and storage are left as they were.
uint64_t perft(Position& pos, MoveStorage& storage, const MoveTable& table, const ZobristKeys& keys,
               int depth, std::vector<PerftCount>* divide = nullptr);
