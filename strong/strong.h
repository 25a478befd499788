// corvane-strong: the second program's engine object, its table, time
// manager, weaker levels, and a principal-variation search with the pruning,
// reductions and move ordering that strong engines use, on one thread or
// several sharing the table. It plays on the board, move generator and keys
// that it shares with corvane, and evaluates with its own evaluation
// (strong/eval.h); nothing of corvane's search, table or evaluation is used.
//
// Builds on movegen, hash (the keys) and position; its front end
// (strong/uci.cpp) also reads input through console/console.h.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "position/position.h"
#include "strong/eval.h"
#include "strong/search_params.h"

// Plies a search may go below its root; the ply storage above the game must
// hold them too (the search never passes either limit).
constexpr int STRONG_MAX_PLY = 120;

// Scores: the classic scale (centipawns, mates at MATE_SCORE minus the
// absolute ply), with room above the mates for "no score yet".
constexpr int32_t STRONG_INFINITE = MATE_SCORE + 1;

// Tablebase results are scored apart from mates, below them: a table win
// found at absolute ply p scores STRONG_TB_WIN - p (a loss the negative), so
// the search prefers the nearer one, and the table keeps them counted from
// the node as it keeps mates. Every evaluation stays far below the band.
constexpr int32_t STRONG_TB_WIN = MATE_BAND - 1;
constexpr int32_t STRONG_TB_BAND = STRONG_TB_WIN - int32_t(PLY_CAPACITY);
// A table win or loss as the info lines show it: centipawns beyond any
// evaluation, less the plies to the position the tables decided.
constexpr int32_t STRONG_TB_CP = 20000;
// A mate or a table result: no margin of the pruning applies to them.
inline bool is_decisive_score(int32_t score) { return score >= STRONG_TB_BAND || score <= -STRONG_TB_BAND; }

// ---- The clock ----

// Milliseconds of a steady clock (one that never jumps with the wall clock),
// wrapping at 2^32.
uint32_t strong_now_ms();
// Where the search reads the time: strong_now_ms for the program, a clock of
// their own for tests that must not depend on the machine's speed.
struct StrongTimer {
    uint32_t (*now)(void* state);
    void* state;
};

// What the clock allows one move. soft_ms: do not start another iteration
// once it has passed (nor one that could not end before it); hard_ms: stop
// the search wherever it is. Both count from the search's start. 0: no limit.
struct TimePlan {
    uint32_t soft_ms = 0;
    uint32_t hard_ms = 0;
};
// The plan for a move from the side's remaining time, its increment and the
// moves to the next time control (0: none given), keeping overhead_ms of the
// clock for what happens outside the search (the pipe, the GUI). Never plans
// past the remaining time less the overhead, and never less than 1 ms.
TimePlan plan_time(int64_t time_left_ms, int64_t increment_ms, int moves_to_go, int64_t overhead_ms);

// ---- Limits of one "go" ----
struct StrongLimits {
    int depth = 0;          // 0: no depth limit
    uint64_t nodes = 0;     // 0: no node limit
    int mate = 0;           // a mate in this many moves ends the search
    TimePlan time;          // from a clock or "movetime"
    bool infinite = false;  // "go infinite" or "go ponder": only "stop" (or "ponderhit") ends it
    std::vector<const Move*> searchmoves;  // the root moves to search (empty: all)
};

// ---- A weaker engine on request ----

// A playing level: the nodes a move may use, and how the move is chosen among
// the best lines (the scores best first): never one more than max_loss below
// the best, the odds falling by a factor e for every `spread` centipawns lost.
struct StrengthLevel {
    int elo;
    uint64_t nodes;
    int32_t max_loss;
    int32_t spread;
};
// Lines each weaker search finds to choose from.
constexpr int STRENGTH_LINES = 4;
// The measured range; a rating outside it is taken as its nearer end.
int strength_min_elo();
int strength_max_elo();
StrengthLevel strength_level(int elo);
// The index of the line to play among scores sorted best first.
size_t choose_line(const std::vector<int32_t>& scores, const StrengthLevel& level, std::mt19937_64& rng);

// ---- The transposition table ----
//
// Shared by every search thread without a lock. An entry is three 64-bit
// words written and read one by one: the key is stored XORed with the other
// two, so that an entry torn by two threads writing it at once (words of
// both) gives back a key that matches no position, and is never taken for
// a good one.
//
// Buckets of TT_BUCKET consecutive entries, as many as fit in the size
// asked (no power of two): the key, read as a fraction of 2^64 and scaled to
// the bucket count (the high 64 bits of key * buckets), picks the bucket, so
// its top bits do; the full key, kept in the entry, tells the positions
// inside apart. The generation counts searches: an entry written by an
// earlier search is still found, only older, until it is TT_LIVE_SEARCHES
// searches old or tt_clear steps past it.
struct StrongEntry {
    std::atomic<uint64_t> check;  // the key ^ data ^ info; 0 (with all else 0): empty
    std::atomic<uint64_t> data;   // the value (low 32 bits, as stored), the move index (16) and the static evaluation (16)
    std::atomic<uint64_t> info;   // the generation (low 32 bits), the depth (16) and the bound (8)
};
static_assert(sizeof(StrongEntry) == 24, "three words an entry");

struct StrongTable {
    StrongEntry* entries = nullptr;
    uint64_t buckets = 0;     // entries / TT_BUCKET, any number from 1
    uint32_t generation = 0;  // changed only between searches
};
constexpr uint32_t TT_BUCKET = 4;
// How many searches an entry outlives; tt_clear steps the generation by this
// much, which puts every entry out of reach at once.
constexpr uint32_t TT_LIVE_SEARCHES = uint32_t(1) << 16;
// In the replacement order, one search of age weighs as much as this much depth.
constexpr int TT_AGE_WEIGHT = 8;
// The same position is rewritten unless the new result is this much shallower
// (an exact bound, or an entry of an earlier search, is always rewritten).
constexpr int TT_SAME_KEY_DEPTH_MARGIN = 3;

// Replaces the table with as many buckets as fit in this many MiB (2^20
// bytes, as UCI's Hash counts), every entry empty: it falls short of the
// size by less than one bucket. Zero, or a size the machine cannot hold,
// prints one "info string" line naming the size kept, keeps the table as it
// was and returns false.
bool tt_allocate_mb(StrongTable& table, uint64_t megabytes, std::ostream& out);
void tt_release(StrongTable& table);
// In whole MiB, rounded up: the size that was asked.
uint64_t tt_size_mb(const StrongTable& table);
// The bucket of key, 0..buckets-1: the high 64 bits of key * buckets.
uint64_t tt_bucket_of(const StrongTable& table, uint64_t key);
// The high 64 bits of the 128-bit product a * b: the compiler's 128-bit
// multiply where it has one, else tt_mul_high_portable (four 32-bit
// products; 32-bit Windows has no 128-bit type), which gives the same.
uint64_t tt_mul_high(uint64_t a, uint64_t b);
uint64_t tt_mul_high_portable(uint64_t a, uint64_t b);
// The next search: what is in the table stays findable, but becomes older.
void tt_new_search(StrongTable& table);
// Nothing written before is found again (ucinewgame, Clear Hash).
void tt_clear(StrongTable& table);
// An entry as the search reads it back: the value with mate scores taken to
// the probing node's ply, the bound as stored. Cutoffs are the caller's.
struct TableHit {
    int32_t value;
    int depth;
    int bound;      // BOUND_EXACT, BOUND_LOWER or BOUND_UPPER
    uint32_t move;  // move_index, or NO_MOVE_INDEX
    int32_t static_eval;  // the position's static evaluation, or TT_NO_EVAL
};
// No static evaluation stored (a node in check has none). The entry holds
// one in 16 bits: an evaluation beyond TT_EVAL_LIMIT is not kept.
constexpr int32_t TT_NO_EVAL = -32768;
constexpr int32_t TT_EVAL_LIMIT = 32767;
// Whether the key has a live entry; fills hit only then.
bool tt_probe(const StrongTable& table, uint64_t key, uint32_t ply, TableHit& hit);
// Asks the memory for the bucket of key, so that a probe soon after (the
// node a move leads to) does not wait for it. Changes nothing in the table.
void tt_prefetch(const StrongTable& table, uint64_t key);
// Depth may be negative. A store without a move keeps the move the
// position's entry already has, and one without a static evaluation its
// evaluation.
void tt_store(StrongTable& table, uint64_t key, uint32_t ply, int32_t value, int depth, uint32_t move,
              int bound, int32_t static_eval = TT_NO_EVAL);
// Entries written in the current search, per thousand, counted over the first
// 1000 entries, as UCI's hashfull.
int tt_hashfull(const StrongTable& table);

// ---- Endgame tablebases (strong/tablebase.cpp) ----
// Syzygy tables through the Fathom prober, one set for the whole process:
// loaded between searches only, probed from any search thread.

// Whether this build has the prober (the Windows build has none).
bool tb_supported();
// What separates the folders of SyzygyPath: ':' (';' on Windows).
char tb_path_separator();
// Replaces the tables with those of the folders in path ("" or "<empty>":
// none). A folder that cannot be opened or holds no table, and each file
// that cannot be a table (not a regular file, cut short, larger than any
// real table of its men, wrong magic bytes), is named on an "info string"
// line and left out. The prober is shown only the files let through, as
// links in a private folder under $TMPDIR (else /tmp), removed with the
// tables and at exit (the Windows build has no links). Returns the largest
// number of men they cover, 0 for none.
int tb_load(const std::string& path, std::ostream& out);
// The tables know only positions without castling rights.
bool tb_probe_allowed(const Position& pos);
// The tables' result for the side to move, right after a capture or pawn
// move (the result then holds whatever the game's past): TB_LOSS (0) ..
// TB_WIN (4) in the prober's scale, or TB_PROBE_FAILED.
constexpr int TB_PROBE_FAILED = -1;
constexpr int TB_RESULT_LOSS = 0, TB_RESULT_BLESSED_LOSS = 1, TB_RESULT_DRAW = 2, TB_RESULT_CURSED_WIN = 3,
              TB_RESULT_WIN = 4;
int tb_probe_wdl_here(const Position& pos, const MoveStorage& st);
// Every legal root move with its rank by the distance-to-zeroing tables
// (higher is better; equal ranks are equally good for the result), given the
// fifty-move counter (fifty_count: the plies since the last capture or pawn
// move) and the repetitions of the game so far; with rule50 the fifty-move
// rule counts. False (nothing ranked) when a table is missing.
struct TbRankedMove {
    const Move* move;
    int32_t rank;
};
bool tb_rank_root(Position& pos, MoveStorage& st, const MoveTable& lists, const ZobristKeys& keys, bool rule50,
                  uint32_t fifty_count, std::vector<TbRankedMove>& ranked);
// The prober's ranks: a win within the fifty-move rule ranks 1000 (less the
// plies to zeroing once the game has repeated), so at least TB_RANK_WIN, a
// loss at most -TB_RANK_WIN; between them a cursed win (positive), a draw
// (0) or a blessed loss (negative).
constexpr int32_t TB_RANK_WIN = 1000 - 100;

struct StrongTablebases {
    std::string path;        // as set ("<empty>": none)
    int probe_depth = 1;     // the least depth a node is probed at (all nodes with fewer men than the largest)
    bool rule50 = true;      // cursed wins and blessed losses are draws
    int probe_limit = 7;     // the most men probed
    int men = 0;             // the largest tables loaded, 0: none
    // The search under way: whether its root is in the tables, and its result there.
    bool root_in_tables = false;
    int32_t root_score = 0;
};
// The men probed: the smaller of the tables loaded and the limit.
inline int tb_probe_men(const StrongTablebases& tb) { return std::min(tb.men, tb.probe_limit); }

// ---- Heuristics of one thread, kept between searches ----

// A piece (colour and type) on a square: the index of one row of the
// continuation history, which the moves of either side share.
constexpr int CONTINUATION_ROWS = 12 * 64;
// How well a quiet move (its piece and target, a column) has done right
// after a given move one or two plies before (a row): one table for both
// distances, as in the strong open engines.
using ContinuationRow = int16_t[CONTINUATION_ROWS];

constexpr int STRONG_CORRECTION_BITS = 14;

struct StrongHeuristics {
    int32_t history[2][64 * 64];     // [side][from * 64 + to] of quiet moves
    int32_t capture[12 * 64 * 7];    // [capturing piece, target, victim type] of captures
    const Move* counter[32 * 64];    // the quiet reply that refuted [piece code * 64 + to-square]
    const Move* killers[STRONG_MAX_PLY + 2][2];
    int32_t correction[2][1 << STRONG_CORRECTION_BITS];  // [side][pawn hash], see SP_CORRECTION_GRAIN
};

// What a node leaves for its children and reads from its parent.
struct StackEntry {
    const Move* move;       // the move that led to the next ply (none for a null move)
    int32_t moved_code;     // the code of the piece that made it
    int32_t static_eval;
    bool in_check;
    // The continuation row of that move (none for a null move): where the
    // next two plies read and write how their quiet moves did after it.
    ContinuationRow* continuation;
    // The move a search of this node leaves out (the singular test), or none.
    const Move* excluded;
};

// ---- Features of the search that can be switched off ----
// Each part of the search earns its place by games against the build without
// it; these switches make that build (the hidden options "Without" and "With"
// turn parts off and on for a match, see strong/uci.cpp). A part that did not
// gain stays off.
struct StrongFeatures {
    bool aspiration = true;       // aspiration windows around the last score
    bool keep_table = true;       // the table carried from move to move (off: emptied each search)
    bool null_move = true;
    bool reductions = true;       // late-move reductions
    bool pruning = true;          // reverse futility, futility and late-move pruning
    bool see = true;              // exchange evaluation in ordering and the capture search
    bool check_extension = false; // a node in check searched a ply deeper: no gain in 200 games
    bool heuristics = true;       // killers, counter-moves and history in the order
    // Static evaluation rising over two plies (improving) loosens the
    // reverse futility margin, doubles the late-move pruning count and
    // spares a ply of reduction; without it every node counts as not
    // improving.
    bool improving = true;
    // A quiet move's history (and continuation histories) in its late-move
    // reduction: less for a good record, more for a bad one.
    bool history_reductions = true;
    // Continuation histories (a quiet move's record after the move one and
    // two plies before) beside the history, in the order and the reductions.
    bool continuation = true;
    // The table probed and written in the capture search as in the main one.
    bool table_in_captures = true;
    // Singular extensions of the table move, with multi-cut and the
    // negative extension (+19.2 in 2,782 games).
    bool singular = true;
    // A capture history (by capturing piece, target and victim) in the order
    // of captures: off until its test ends.
    bool capture_history = false;
    // Quiet moves with a poor history skipped near the leaves (+21.4 in
    // 2,394 games).
    bool history_pruning = true;
    // The static evaluation moved by what searches found against it in
    // positions with the same pawns (correction history, +16.5 in
    // 3,112 games).
    bool correction = true;
    // The table's bound taken for the static evaluation in the pruning
    // when it says more (+26.4 in 1,942 games).
    bool table_eval = true;
    // Good captures searched shallower against a raised beta: a cut when
    // one beats it (ProbCut, +10.8 in 5,142 games).
    bool probcut = true;
    // A static evaluation far below alpha near the leaves: the capture
    // search decides (razoring, +13.4 in 3,962 games).
    bool razoring = true;
    // The share of the soft limit past which no iteration begins, scaled by
    // how long the best move has stood and by the root nodes it took (+16.2
    // in 3,068 games).
    bool time_scaling = true;
    // Each of the following is off: its test against the build without it
    // has not shown a gain, or has not ended.
    // Internal iterative reduction: a node without a table move, a ply less.
    bool iir = false;
    // The moves of a node generated in stages (the table move, the captures
    // that do not lose, then the rest), each only when the one before has
    // not cut the node. Off: +6.7 ± 9.3 in 2,240 games, not shown to gain.
    bool staged = false;
    // Late captures reduced too, by a third of a quiet move's reduction and
    // one more when they lose by exchange: ordered after the good captures
    // and the killers, they seldom refute a node.
    bool capture_reductions = false;
    // Quiet moves reduced one more where the table move is a capture: the
    // node's best answer is likely tactical, and a quiet move seldom beats it.
    bool table_capture = false;
    // The draw rules at the horizon: a quiet last move can repeat a position
    // or reach the hundredth reversible ply, and the capture search would
    // score that node by its material as if play went on.
    bool horizon_draws = false;
};
#ifdef CORVANE_TUNABLE
// After a tuned number changed (see SP_TUNED): rebuilds what is derived from
// them. Between searches only.
void strong_tuned_changed();
#endif
// The static evaluation that the pruning reads with "table_eval": the
// table's result where its bound says the position is worth more (a lower
// bound above the evaluation), less (an upper bound below it) or exactly
// that (exact); the evaluation otherwise, and always beside a mate or a
// tablebase result, which no evaluation stands for.
int32_t table_corrected_eval(int32_t eval, const TableHit& hit);
// Sets the parts named in a comma-separated list ("null_move,see") on or
// off; false for a name that is none of them.
bool switch_features(StrongFeatures& features, const std::string& names, bool on);

// ---- What the search tells its front end ----

// What the interface said while a search ran.
enum StrongEvent {
    STRONG_EVENT_NONE,   // nothing that ends the search
    STRONG_EVENT_STOP,   // "stop"
    STRONG_EVENT_QUIT,   // "quit"
    STRONG_EVENT_ENDED,  // the end of input
};
// How the search hears the interface while it runs: the front end's poll,
// called by the main thread only. It answers "isready" itself, carries out
// "ponderhit" (strong_ponderhit) and keeps other lines for later.
struct StrongPoll {
    StrongEvent (*poll)(void* state);
    void* state;
};

// ---- Win, draw and loss chances (strong/wdl.cpp) ----

// Per mille, from the side to move's view, summing to 1000.
struct StrongWdl {
    int win, draw, loss;
};
// The material the model reads: pawns 1, knights and bishops 3, rooks 5,
// queens 9, of both sides.
int strong_wdl_material(const Position& pos);
// The chances a score (the classic scale, side to move) gives with this much
// material on the board, from the model fitted on the engine's games; a mate
// score gives a certain win or loss.
StrongWdl strong_wdl(int32_t score, int material);

enum ScoreBound { SCORE_EXACT, SCORE_LOWER, SCORE_UPPER };
// One root line of an iteration (or a score outside the window), as the
// front end writes it on an "info" line.
struct StrongInfo {
    int depth;
    int seldepth;
    int multipv;          // the line's rank, 1 first
    int32_t score;        // the classic scale, mates counted from ply 0
    uint32_t root_ply;    // the root's absolute ply, to count a mate from it
    ScoreBound bound;
    uint64_t nodes;       // of every thread
    uint32_t time_ms;
    int hashfull;
    int64_t tbhits;       // of every thread; -1: no tables (not shown)
    const std::vector<const Move*>* moves;
    bool show_wdl;        // "UCI_ShowWDL": the chances after the score
    StrongWdl wdl;        // of the score, when show_wdl
};
// The front end's writers: an iteration's line, and the root move being
// searched (only in searches past progress_after_ms).
struct StrongReport {
    void (*line)(void* state, const StrongInfo& info);
    void (*currmove)(void* state, int depth, const Move* move, int number);
    void* state;
};

// ---- The engine object ----

struct StrongContext;

// One search thread's own board and tables. Thread 0 is the main thread (the
// one that keeps the clock, hears the interface and gives the answer); the
// others only search and fill the shared table.
struct StrongWorker {
    StrongContext* ctx;
    int index;
    Position position;
    MoveStorage storage;
    StrongHeuristics heuristics;
    // [row of a move one or two plies back][column of the quiet reply], kept
    // between searches like the history (1.2 MB a thread: on the heap).
    std::unique_ptr<ContinuationRow[]> continuation;
    StackEntry stack[STRONG_MAX_PLY + 4];
    const Move* pv[STRONG_MAX_PLY + 2][STRONG_MAX_PLY + 2];
    int pv_length[STRONG_MAX_PLY + 2];
    uint64_t nodes;                      // this thread's, counted by it alone
    std::atomic<uint64_t> shared_nodes;  // the same, published at each poll for the others
    int seldepth;                        // deepest ply reached below the root
    uint32_t root_ply;                   // storage.ply at the root
    std::atomic<uint64_t> tb_hits;       // tablebase probes that gave a result, written by this thread alone
    int iteration_depth;                 // the depth of the iteration under way
    std::vector<const Move*> root_excluded;  // the moves of this depth's earlier lines
    // The nodes searched below each root move in the iteration under way.
    std::vector<std::pair<const Move*, uint64_t>> root_nodes;
};

// A node's moves in the search's order. In stages (StrongFeatures::staged),
// each generated only when the one before has not cut the node: the table
// move alone, then the captures that do not lose (from the captures alone),
// then the whole list without those (killers, counter-move, quiet moves by
// history, losing captures). The order is the whole list's but for the quiet
// moves' records, read after the first stages' searches. The root, and a
// search without stages, take the whole list at once.
struct MovePicker {
    const Move* table_move;
    bool staged;
    bool table_first;  // the table move, a move here, comes before any generation
    int stage;
    size_t next;  // the next entry of the ply's list to pick from
};
MovePicker start_moves(StrongWorker& w, const Move* table_move, const Move* excluded, bool root);
// The next move at this ply of the worker's storage and its order score;
// null when none is left. The ply's list is the picker's until then.
const Move* next_move(StrongWorker& w, MovePicker& picker, int ply, int32_t& order);

struct StrongContext {
    // The game: the position the interface set. Each search gives every
    // thread its own copy of it.
    Position position;
    MoveStorage storage;
    // Reversible plies the game had before its records begin (a FEN's
    // halfmove clock), counted by the fifty-move rule for every ply whose
    // last capture or pawn move is still the one of the record numbered
    // fifty_before_from (none since the records began).
    uint32_t fifty_before = 0;
    uint32_t fifty_before_from = 0;
    // Read-only once built, shared by every thread.
    MoveTable move_lists;
    ZobristKeys keys;
    StrongTable table;
    StrongEvalParams strong_params;
    // Options.
    StrongFeatures features;
    int32_t move_overhead_ms;
    int multipv;                  // best lines to find and report ("MultiPV")
    // Lines for long searches only (the move being searched, a score outside
    // the window): a GUI shows them while it waits, and they would flood a
    // fast search's output.
    uint32_t progress_after_ms;
    int limit_elo;                // a weaker level's rating ("UCI_Elo"); 0: full strength
    StrongTablebases tb;          // the Syzygy options and tables
    bool show_wdl;                // "UCI_ShowWDL": win, draw and loss chances on the info lines
    std::mt19937_64 rng;          // the weaker levels' choices
    // The search under way. stop is read by every thread at every node; the
    // rest is written before the threads start and by the main thread alone.
    StrongLimits limits;
    uint32_t start_ms;
    std::atomic<bool> stop;
    bool report;            // info lines for a GUI
    bool input_stop;        // "stop", "quit" or the end of input ended it
    bool quit;              // "quit" arrived
    StrongTimer timer;
    StrongPoll poll;        // none: only the limits end a search
    StrongReport reporter;  // where info lines go
    std::ostream* out;      // messages ("info string")
    std::vector<std::unique_ptr<StrongWorker>> workers;  // [0]: the main thread's; one a thread ("Threads")
    int searching_threads;  // of them, the first this many search (a weaker level uses one)
};

// The plies since the last capture or pawn move at the storage's current
// ply, the ones before the game's records included.
inline uint32_t reversible_plies(const StrongContext& ctx, const MoveStorage& st) {
    const uint32_t first = st.records[st.ply].first_repeatable_ply;
    return st.ply - first + (first == ctx.fifty_before_from ? ctx.fifty_before : 0);
}

// The result of a search: the best move (none when there is no legal move)
// and the move the line expects in reply (none when the line is shorter).
struct StrongResult {
    const Move* best = nullptr;
    const Move* ponder = nullptr;
    std::vector<const Move*> line;  // the principal variation, best first
    int32_t score = 0;
    int depth = 0;                  // of the last completed iteration
    bool interrupted = false;       // a limit or the interface stopped it inside an iteration
};

// Builds the engine object: the board, move lists and keys, a table of
// hash_mb MiB, one thread, the evaluation's fitted values, the options'
// defaults, and the initial position; info lines and messages go to out.
// False when the table cannot be had (the program then exits with 1).
bool strong_init(StrongContext& ctx, uint32_t hash_mb, std::ostream& out);
void strong_release(StrongContext& ctx);
// Sets the number of search threads (at least 1); between searches only.
void strong_set_threads(StrongContext& ctx, int threads);
// A new game: the table, and every thread's history, counter-moves and killers.
void strong_new_game(StrongContext& ctx);
// Chess960's castling (on) or the standard game's: the move lists and keys of
// those rules, a new game, and the initial position. Between searches only.
void strong_set_chess960(StrongContext& ctx, bool on);
inline CastlingRules strong_rules(const StrongContext& ctx) { return CastlingRules(ctx.move_lists.rules); }
// Searches the context's position within the limits on ctx.threads threads,
// reporting one info line per completed iteration (and at the end) when
// report is set; the table is kept from the previous searches (aged, not
// cleared).
StrongResult strong_search(StrongContext& ctx, const StrongLimits& limits, bool report);
// "ponderhit" during a pondering search: from now on the plan holds, counted
// from the search's start (the time pondered counts toward the move, so no
// move takes longer than a "go" with the same clock would): past its soft
// limit the search stops at once. Main thread only (the poll calls it).
void strong_ponderhit(StrongContext& ctx, const TimePlan& plan);
// The nodes of the last (or running) search, every thread's.
uint64_t strong_nodes(const StrongContext& ctx);
// The tablebase probes of the last search that gave a result, every thread's.
uint64_t strong_tb_hits(const StrongContext& ctx);
// A position whose static evaluation is its own score, for learning the
// evaluation: the side to move is not in check and no capture sequence the
// capture search tries improves on standing pat.
bool strong_quiet(StrongContext& ctx);

// ---- The bench (strong/bench.cpp) ----
// The bench positions (bench/bench_positions.h), each searched from a new
// game to depth on the context as it is (one thread for the signature).
struct StrongBenchResult {
    uint64_t nodes = 0;
    int positions = 0;
    double seconds = 0;
};
constexpr int STRONG_BENCH_DEPTH = 12;
StrongBenchResult strong_bench(StrongContext& ctx, int depth);
// The command-line bench: the depth from its text (none: STRONG_BENCH_DEPTH),
// an engine of its own with the signature's table, the parts of the search
// named in parts_on (a comma-separated list as for the "With" option; none:
// the defaults) switched on, and the figures printed, the node total as
// "Bench: N" and last "N nodes M nps". Returns the exit status (2, with a
// usage line naming `usage`, for a bad depth or a name that is no part).
int strong_bench_command(const char* depth_text, const char* parts_on, const char* usage, std::ostream& out);

// ---- The front end (strong/uci.cpp) ----
// The UCI command loop: options matched without regard to case, lines that
// arrive during a search carried out after its answer, in order ("isready",
// "ponderhit", "stop" and "quit" act at once).
constexpr uint32_t STRONG_DEFAULT_HASH_MB = 64;
void strong_print_id(std::ostream& out);
int strong_command_loop(StrongContext& ctx, InputBuffer& input);
// The info lines' writer onto a stream, for the context's reporter.
StrongReport strong_info_writer(std::ostream& out);
