// Move generation: the permanent move records and their per-piece, per-square
// lists, the pawn masks, generation with king-capture detection, making and
// unmaking moves, and the per-ply containers (ply records, move lists, the
// principal-variation table).
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "position/position.h"

struct EngineContext;

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

struct CastleInfo {
    uint64_t path_mask;        // squares the king crosses and lands on, origin excluded
    const Square* rook_from;   // h1 / a1 / h8 / a8
    const Square* rook_to;     // f1 / d1 / f8 / d8
};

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
};

// Same from-square and to-square; the promotion type is not compared.
inline bool same_move(const Move* a, const Move* b) {
    return a->from->mask == b->from->mask && a->to->mask == b->to->mask;
}

// A list is a chain of nodes through next; skip jumps over the rest of a ray
// (or to the next node of an independent group) when the target is occupied.
// After append_group has built a list: nodes of an independent group skip to
// their next node, nodes of a ray skip to the first node of the following
// group, and nodes of the last ray skip to null. A walk ends at end (null).
struct MoveNode {
    const Move* move;
    MoveNode* next;
    MoveNode* skip;
    uint64_t to_mask;  // move->to->mask, kept here so the walk tests it in one load
    uint64_t ahead;    // targets from this node to where skip leads: none of them is reachable
                       // past an occupied square, so a walk that wants none of them can skip
};

struct MoveList {
    MoveNode* head;
    MoveNode* tail;
    MoveNode* end;   // always null
    uint64_t reach;  // every target of the list: a piece whose reach misses a square cannot take it
};

constexpr int MOVE_LIST_COUNT = 32 * 64;  // piece code * 64 + square index
constexpr int TOTAL_MOVES = 7824;         // every move of every list, promotions four times

// The per-square lists together with the storage of the records they link.
// moves and nodes are sized once, so the pointers into them stay valid.
struct MoveTable {
    MoveList lists[MOVE_LIST_COUNT];
    std::vector<Move> moves;
    std::vector<MoveNode> nodes;
    CastleInfo castles[4];
};

enum GroupMode { GROUP_INDEPENDENT, GROUP_RAY, GROUP_KEEP };

void build_move_lists(EngineContext& ctx);
void append_group(MoveList& target, MoveList& group, GroupMode mode);

// Compact reference to a permanent move (the hash table stores it in 32 bits).
constexpr uint32_t NO_MOVE_INDEX = 0xFFFFFFFFu;
uint32_t move_index(const MoveTable& table, const Move* move);
const Move* move_at(const MoveTable& table, uint32_t index);

// ---------------------------------------------------------------------------
// Pawn masks (global, geometry only), [square][direction]: direction 0 towards
// rank 8, 1 towards rank 1.
// ---------------------------------------------------------------------------
extern uint64_t front_file_masks[64][2];
extern uint64_t front_adjacent_masks[64][2];
extern const uint64_t FILE_MASKS[8];
extern const uint64_t RANKS_ABOVE[8];
extern const uint64_t RANKS_BELOW[8];
void build_pawn_masks();

// ---------------------------------------------------------------------------
// Ply records and move lists
// ---------------------------------------------------------------------------

// Room for the game line and the search together. A GUI sends the whole game
// with every move, so this is well beyond the longest real game; every writer
// of a ply-indexed table checks against it.
constexpr uint32_t PLY_CAPACITY = 1024;
constexpr uint32_t LIST_RESERVE = 100;
// The moves of the game stop here, leaving the plies above for a search.
constexpr uint32_t GAME_PLY_LIMIT = PLY_CAPACITY - 128;

struct MoveEntry {
    const Move* move;
    int32_t score;  // 0 when generated; ordering and search scores afterwards
};

struct PlyRecord {
    uint64_t key;                   // position key of this ply's position
    uint32_t first_repeatable_ply;  // first record repetition detection compares with
    Piece* captured;                // piece captured by the move made from this ply
    uint8_t moved;                  // mover's former moved flag, saved when sets_moved_flag
    const Square* en_passant;       // pawn that just double-pushed (its own square)
    uint64_t king_capture_mask;     // capturing here proves the previous move illegal
};

// One move list and one record per ply, indexed from the position set by the
// last FEN: the game's moves occupy plies 0.. and the search continues above
// them. The lists keep their storage when emptied.
struct MoveStorage {
    std::vector<MoveEntry> ply_lists[PLY_CAPACITY];
    PlyRecord records[PLY_CAPACITY];
    uint32_t ply_count;
    uint32_t list_reserve;
    uint32_t ply;
    uint32_t root_ply;
    uint8_t king_capture_flag;
};

void init_storage(MoveStorage& storage);   // construction: reserve lists, reset
void reset_storage(MoveStorage& storage);
inline std::vector<MoveEntry>& current_list(MoveStorage& s) { return s.ply_lists[s.ply]; }
inline PlyRecord& current_record(MoveStorage& s) { return s.records[s.ply]; }
inline PlyRecord& next_record(MoveStorage& s) { return s.records[s.ply + 1]; }
inline void clear_moves(MoveStorage& s) { s.ply_lists[s.ply].clear(); }
inline void add_move(MoveStorage& s, const Move* m) { s.ply_lists[s.ply].push_back(MoveEntry{m, 0}); }
inline uint32_t move_count(const MoveStorage& s) { return uint32_t(s.ply_lists[s.ply].size()); }
bool is_repetition(const MoveStorage& storage);
void print_storage(const MoveStorage& storage, std::ostream& out);

// ---------------------------------------------------------------------------
// Principal-variation table
// ---------------------------------------------------------------------------

struct RootResult {
    std::vector<const Move*> moves;
    int32_t score = 0;
    int32_t depth = 0;
};

// Triangular table: row p holds the best line from ply p in columns p..length[p]-1.
struct PvTable {
    const Move* lines[PLY_CAPACITY][PLY_CAPACITY];
    uint32_t length[PLY_CAPACITY];
    uint32_t root_ply;
    std::vector<RootResult> root_results;
    const Move* prev_pv[PLY_CAPACITY];  // previous iteration's line, from root_ply on
};

void reset_pv(PvTable& pv);
void update_pv(PvTable& pv, const Move* move, uint32_t ply);
void record_root_result(PvTable& pv, int32_t score, int32_t depth);
RootResult last_root_result(const PvTable& pv);
const Move* first_move(const RootResult& result);
void set_prev_pv(PvTable& pv, const RootResult& result);
bool matches_prev_pv(const PvTable& pv, uint32_t ply, const Move* move);
void print_line(const PvTable& pv, std::ostream& out);

// ---------------------------------------------------------------------------
// Generation, making and unmaking
// ---------------------------------------------------------------------------

void generate_moves(EngineContext& ctx);
void generate_captures(EngineContext& ctx);
// The king-capture test of a generation without its list: raises and returns
// king_capture_flag exactly as generate_moves would, and leaves the current
// list alone. Pieces whose lists cannot reach the mask are not walked at all.
bool reply_captures_king(EngineContext& ctx);
// Whether the side to move's king is attacked: the same answer as a null move
// followed by the opponent's generation and its king_capture_flag, without them.
bool in_check(const EngineContext& ctx);
// Whether the king of this colour (WHITE or BLACK) is attacked by the other colour.
bool king_attacked(const EngineContext& ctx, int colour);
// Plays the generated move with these squares (and, when promotion is a piece
// type, that promotion; 0 takes the first match). Prints "error: illegal move ".
// Returns true when the move was found and left no king capturable.
bool play_move_by_squares(EngineContext& ctx, int from_file, int from_rank, int to_file,
                          int to_rank, int promotion = 0);

void make_move(EngineContext& ctx, const Move* move);
void unmake_move(EngineContext& ctx, const Move* move);
void make_null_move(EngineContext& ctx);
void unmake_null_move(EngineContext& ctx);
void switch_side(EngineContext& ctx);
bool only_king_and_pawns(const EngineContext& ctx);
