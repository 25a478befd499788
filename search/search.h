// Search: the engine object, the driver ("go", time budget, iterative
// deepening, output lines), the alpha-beta and quiescence searches, move
// ordering, killers and history, the principal-variation table and the
// transposition table.
//
// Builds on movegen, eval, hash (the keys, and the bound kinds and move index
// its table stores) and position. The search's operations take the
// whole EngineContext, which is defined here; building and releasing one is
// the front end's (engine_init), for the program, the tools and the tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "position/position.h"

// The score of an illegal or stopped node: beyond every real score, so that a
// parent sees -ILLEGAL_SCORE and never takes it. (MATE_SCORE and MATE_BAND are
// the position layer's, since the hash table must know them too.)
constexpr int32_t ILLEGAL_SCORE = 20000000;

// History counters stay below this, so a quiet move never sorts above a killer.
constexpr uint32_t HISTORY_LIMIT = 9999800;

// Node flags passed down the recursion (alpha_beta's flags). A node with
// neither NULL_SUBTREE nor SCOUT is a PV node: its window is the real one, its
// best line may become the principal variation, and it never prunes by a null
// move, whose cutoff is only a guess. Every other node only proves a bound,
// and is searched more cheaply.
//
// Below a null move. Set on the null move's reply and inherited by its whole
// subtree: the search there only asks whether the side that passed still
// reaches beta, so its lines never enter the PV table, and its nodes may try
// null moves of their own (not the very next one, see AFTER_NULL).
constexpr unsigned NULL_SUBTREE = 1;
// Below a zero-window search of the principal-variation scheme: a PV node
// searches its first legal move with the full window and each later one with
// the window (alpha, alpha + 1), re-searching it with the full window only if
// it beats alpha. Set on that zero-window child and inherited by its whole
// subtree. As under a null move: no PV lines (the bound is all that is
// asked), null moves allowed, and no nested scout, whose window would be no
// narrower.
constexpr unsigned SCOUT = 2;
// The node right after a null move: it tries no null move itself, since a
// second pass in a row would only hand the move back at a smaller depth.
// Cleared before the node's own children, so it lasts one ply.
constexpr unsigned AFTER_NULL = 4;

// Written by iterative_deepening at the start of a search and by the nodes;
// the input fields by think and the poll.
struct SearchClock {
    uint32_t start_ms;     // clock reading at search start
    uint32_t budget_ms;    // 0: no time limit; compared with the elapsed time
    uint64_t node_limit;   // 0: none; the search stops once reported_nodes reaches it
    uint64_t nodes;        // the engine's node count (move-list sizes, see alpha_beta); it lags
                           // behind while lists are open, so read it through reported_nodes
    uint64_t node_entries; // plain count of alpha-beta and capture-search node entries, for polling
    uint64_t moves_made;   // moves made by the search (the bench's "positions visited")
    uint8_t stop;          // the search must unwind
    uint8_t report;        // a "go" search: input polling and info output
    uint8_t until_stopped; // "go infinite" or a bare "go": the end of input stops it too
    uint8_t input_ended_search;  // "stop", "quit" or the end of input ended it
    uint8_t quit;          // "quit" arrived: the program ends after this search's answer
};

// The transposition table's size as a power of two (2^N entries).
constexpr int DEFAULT_HASH_BITS = 22;
constexpr int MIN_HASH_BITS = 1;
constexpr int MAX_HASH_BITS = 31;  // 2^N entries must be countable in 32 bits

// 24 bytes, as on the 32-bit target: the move is an index into the permanent
// move table. An entry whose generation differs from the table's is empty:
// clearing the table is then one increment instead of a pass over all of it.
struct HashEntry {
    uint64_t key;         // 0 marks an empty entry
    int32_t value;        // mate scores relative to the node
    uint32_t move;        // move_index, or NO_MOVE_INDEX
    uint32_t generation;  // search generation that wrote it
    int16_t depth;        // after check extension
    uint8_t bound;        // BOUND_EXACT / BOUND_LOWER / BOUND_UPPER
    uint8_t unused;
};
// The table's size in memory is announced as 24 bytes an entry, and the 32-bit
// build must fit its default table in a 2 GiB address space.
static_assert(sizeof(HashEntry) <= 24, "a hash entry grew past 24 bytes");

// Direct-mapped: the entry of a key is entries[low 32 bits of key & mask].
// Replacement is depth-preferred, and a store without a move never replaces an
// entry with one. Clearing is by generation (see HashEntry).
struct HashTable {
    HashEntry* entries;   // 2^bits entries
    uint32_t mask;        // 2^bits - 1
    uint32_t generation;  // entries of another generation count as empty
    uint32_t filled;      // live entries, so that hashfull needs no pass over the table
};

// Quiet moves that caused cutoffs, by from- and to-square; more often and
// deeper is better. Halved whole when a counter reaches HISTORY_LIMIT.
struct HistoryTable {
    uint32_t counters[64 * 64];  // from-square * 64 + to-square
};

// The last two quiet moves that caused a cutoff at each ply.
struct KillerTable {
    const Move* killer1[PLY_CAPACITY];  // by absolute ply; the newer
    const Move* killer2[PLY_CAPACITY];
};

// A line the root reported during a search.
struct RootResult {
    std::vector<const Move*> moves;  // from the root on
    int32_t score = 0;
    int32_t depth = 0;
};

// Triangular table: row p holds the best line from ply p in columns
// p..length[p]-1. The search sets length[q] := q on entering each child ply q,
// so a child without a line gives a one-move line to update_pv.
struct PvTable {
    const Move* lines[PLY_CAPACITY][PLY_CAPACITY];
    uint32_t length[PLY_CAPACITY];         // end column (exclusive) of each row
    uint32_t written[PLY_CAPACITY];        // end column of what update_pv wrote in each row since
                                           // the last reset_pv, which clears only that much
    uint32_t root_ply;                     // the ply of the running search's root (the driver sets it)
    std::vector<RootResult> root_results;  // one per improvement of the root's best line
    const Move* prev_pv[PLY_CAPACITY];     // previous iteration's line, from root_ply on
};

// What the interface said while a search ran.
enum InputEvent {
    INPUT_NONE,   // nothing that concerns the search (other lines are dropped)
    INPUT_STOP,   // "stop"
    INPUT_QUIT,   // "quit"
    INPUT_ENDED,  // the end of input
};

// How a "go" search hears the interface. The front end sets it to its input
// poll; the search only calls it. With no function, only the clock and the
// depth end a search. The poll answers "isready" itself, at once.
struct StopCheck {
    // Reads the complete lines that are waiting, up to and including the first
    // that concerns the search, and never past it. Without wait it never
    // blocks; with wait it blocks until "stop", "quit" or the end of input.
    InputEvent (*poll)(void* state, bool wait);
    void* state;  // handed back to it
};

// All state of the engine in one record. Members in start-up order; see each
// member's own record. Only the program entry, the tools and the tests build one
// (engine_init in the front end).
struct EngineContext {
    Position position;
    MoveStorage storage;
    MoveTable move_lists;
    ZobristKeys keys;
    HashTable hash;
    SearchClock clock;
    PvTable pv;
    HistoryTable history;
    KillerTable killers;
    EvalParams eval_params;
    PawnCache pawn_cache;  // the search's evaluations; the "eval" command uses none
    // Where every output line goes; std::cout for the program, a string stream in tests.
    std::ostream* out;
    StopCheck stop_check;
};

// Alpha-beta nodes poll the clock and the input at least this often, whatever
// the node counter does (it moves in steps of whole move lists).
constexpr uint64_t POLL_INTERVAL = 1024;

// Driver
uint32_t now_ms();
uint32_t elapsed_ms(const EngineContext& ctx);
uint64_t nodes_per_second(const EngineContext& ctx);
// The node count as the info lines give it: never below zero (a subtree's
// illegal leaves are taken off before its parent adds its whole list).
uint64_t reported_nodes(const SearchClock& clock);
// The "info nodes", "info nps" and "info time" lines.
void print_progress(const EngineContext& ctx, std::ostream& out);
// "cp N", or "mate N" / "mate -N" in whole moves counted from the root ply.
void format_score(std::ostream& out, int32_t score, uint32_t root_ply);
// The FEN and the start of a new game record from it, on the context's records.
void set_position(EngineContext& ctx, const std::string& fen);
// The limits of a "go" line for the side to move (the front end reads them).
struct GoLimits {
    uint32_t max_depth = 0;
    uint32_t budget_ms = 0;      // 0: no time limit
    uint64_t nodes = 0;          // "go nodes": 0, no node limit
    bool infinite = false;       // "go infinite": the answer waits for "stop"
    bool until_stopped = false;  // no depth or time limit of its own: the end of input stops it
};
// Searches, plays the best move on the engine's own position and answers with
// "bestmove" (exactly one per call); "go infinite" holds the answer until the
// interface sends "stop" or "quit" or its input ends.
int32_t think(EngineContext& ctx, const GoLimits& limits);
// Clears the search tables and deepens from 1 to max_depth within the budget
// and the node limit (0: none); report: a "go" search (input polling and info
// lines). Returns the last completed iteration's score.
int32_t iterative_deepening(EngineContext& ctx, bool report, uint32_t max_depth, uint32_t budget_ms,
                            uint64_t node_limit = 0);

// Positions "go" plays in: a side to move, both kings, the side not to move
// not in check, and armies that play could produce (at most eight pawns, no
// more promoted pieces than missing pawns). Any text is a FEN to the reader, so
// the rest get "bestmove 0000" and no search.
// (The board-only form is movegen's.)
bool playable_position(const EngineContext& ctx);

// Nodes
// Sets the stop flag when the time is up or, for a "go", the interface ended
// the search; reads no input once the flag is set.
void search_poll(EngineContext& ctx);
// The full-width node, searched on the context's position at the storage's
// current ply. Returns the score for the side to move: exact inside the
// window; alpha itself when no move beat alpha (an upper bound); at beta or
// above on a cutoff (a lower bound, the refuting move's own score). Or
// ILLEGAL_SCORE when the move that led here left its king capturable or the
// search was stopped: the parent sees -ILLEGAL_SCORE and takes neither.
//   depth     plies left; a node in check searches one more (the check
//             extension), and at zero or below the node is a capture search.
//             The null move searches depth - 3 (a reduction of two), or only
//             captures once depth is 3 or less.
//   is_root   the iteration's root, which the driver calls at each depth: it
//             always polls the clock and the input (a forced move's tree is
//             too small to reach the node counts that poll elsewhere), and
//             each improvement of its best move becomes the iteration's
//             result and, for a "go", an "info score ... pv" line.
//   alpha,    the window. Mate-distance pruning and the hash entry may narrow
//   beta      it before the moves are searched; the entry stored at the end
//             is judged against the window as the probe left it.
//   follow_pv the node lies on the previous iteration's principal variation:
//             that line's move here is sorted first and only its child follows
//             the line further, so each iteration starts from the last one's
//             best line. Cleared when no move of the list is on the line. The
//             driver's root passes true, the null move false.
//   flags     NULL_SUBTREE, SCOUT and AFTER_NULL above; 0 at the root.
int32_t alpha_beta(EngineContext& ctx, int depth, bool is_root, int32_t alpha, int32_t beta,
                   bool follow_pv, unsigned flags);
int32_t quiescence(EngineContext& ctx, int32_t alpha, int32_t beta);
void order_moves(EngineContext& ctx, const Move* hash_move, bool& follow_pv);
// The conditions under which a node tries a null move.
bool null_move_allowed(EngineContext& ctx, unsigned flags, bool in_check, int depth, int32_t beta);

// Killers and history
void update_killers(KillerTable& killers, uint32_t ply, const Move* move);
// Prints "history table overflow" to out when the table had to be halved.
void add_history(HistoryTable& history, const Move* move, int depth, std::ostream& out);
void clear_killers(KillerTable& killers);
void clear_history(HistoryTable& history);
void print_killers(const KillerTable& killers, std::ostream& out);
void print_history(const HistoryTable& history, std::ostream& out);

// Principal-variation table
void reset_pv(PvTable& pv);
void update_pv(PvTable& pv, const Move* move, uint32_t ply);
void record_root_result(PvTable& pv, int32_t score, int32_t depth);
RootResult last_root_result(const PvTable& pv);
const Move* first_move(const RootResult& result);
void set_prev_pv(PvTable& pv, const RootResult& result);
bool matches_prev_pv(const PvTable& pv, uint32_t ply, const Move* move);
void print_line(const PvTable& pv, std::ostream& out);

// Transposition table
// Replaces the table with 2^bits empty entries. Bits outside MIN..MAX_HASH_BITS
// print "info string bad hash size", a table the machine cannot hold "info
// string unable to allocate hash in memory"; either returns false and keeps the
// table as it was.
bool hash_allocate(HashTable& table, int bits, std::ostream& out);
void hash_release(HashTable& table);
// Empties the table (one generation step).
void hash_clear(HashTable& table);
// The entry of the position key found at this ply of the search: narrows alpha
// and beta in place when its depth suffices, and returns its move index (also
// when it does not), or NO_MOVE_INDEX.
uint32_t hash_probe(const HashTable& table, uint64_t key, uint32_t ply, int32_t& alpha,
                    int32_t& beta, int depth);
void hash_store(HashTable& table, uint64_t key, uint32_t ply, int32_t value, int depth,
                uint32_t move, int bound);
// Where the entry of a key lives, for a prefetch ahead of the probe.
inline const HashEntry* hash_slot(const HashTable& table, uint64_t key) {
    return &table.entries[uint32_t(key) & table.mask];
}
// Live entries per thousand.
int hashfull(const HashTable& table);
void print_hash_info(const HashTable& table, std::ostream& out);

// Mate scores count plies from the root, but an entry may be reached again at
// another ply: the table keeps them counted from the node that stored them.
// corvane's table converts through these two; corvane-strong's has its own
// pair (strong/table.cpp), which moves its tablebase results the same way.
inline int32_t value_to_table(int32_t value, uint32_t ply) {
    if (value >= MATE_BAND) return value + int32_t(ply);
    if (value <= -MATE_BAND) return value - int32_t(ply);
    return value;
}
inline int32_t value_from_table(int32_t value, uint32_t ply) {
    if (value >= MATE_BAND) return value - int32_t(ply);
    if (value <= -MATE_BAND) return value + int32_t(ply);
    return value;
}
