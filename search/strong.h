// The search of corvane-strong: the engine object of the second program, its
// time manager, iterative deepening with aspiration windows, and a
// principal-variation search with the pruning, reductions and move ordering
// that strong engines use. It plays on the same board, move generator, keys
// and table as the classic search, and evaluates with the same evaluation
// library; what it keeps of its own lives in StrongContext.
//
// Builds on movegen, eval, hash and position, like the classic search.
#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "eval/strong_eval.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "position/position.h"
#include "search/search.h"

// Plies a search may go below its root; the ply storage above the game must
// hold them too (strong_search never passes either limit).
constexpr int STRONG_MAX_PLY = 120;

// Scores: the classic scale (centipawns, mates at MATE_SCORE minus the
// absolute ply), with room above the mates for "no score yet".
constexpr int32_t STRONG_INFINITE = MATE_SCORE + 1;

// ---- Time ----

// What the clock allows one move. soft_ms: do not start another iteration
// once it has passed; hard_ms: stop the search wherever it is. 0: no limit.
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

// ---- Heuristics kept between searches ----

// History values stay within HISTORY_MAX in magnitude (the update pulls them
// back toward zero as they grow), so they never overflow and old lessons fade.
constexpr int32_t HISTORY_MAX = 16384;

struct StrongHeuristics {
    int32_t history[2][64 * 64];     // [side][from * 64 + to] of quiet moves
    const Move* counter[32 * 64];    // the quiet reply that refuted [piece code * 64 + to-square]
    const Move* killers[STRONG_MAX_PLY + 2][2];
};

// What a node leaves for its children and reads from its parent.
struct StackEntry {
    const Move* move;       // the move that led to the next ply (none for a null move)
    int32_t moved_code;     // the code of the piece that made it
    int32_t static_eval;
    bool in_check;
};

// ---- Parts of the search that can be switched off ----
// Each part of the search earns its place by games against the build without
// it; these switches make that build (the hidden options "Without" and "With"
// turn parts off and on for a match, see frontend/strong_uci.cpp). A part that
// did not gain stays off.
struct StrongFeatures {
    bool aspiration = true;       // aspiration windows around the last score
    bool keep_table = true;       // the table carried from move to move (off: emptied each search)
    bool null_move = true;
    bool reductions = true;       // late-move reductions
    bool pruning = true;          // reverse futility, futility and late-move pruning
    bool see = true;              // exchange evaluation in ordering and the capture search
    bool check_extension = false; // a node in check searched a ply deeper: no gain in 200 games
    bool heuristics = true;       // killers, counter-moves and history in the order
    bool own_eval = true;         // its own evaluation (off: the classic one)
};
// Sets the parts named in a comma-separated list ("null_move,see") on or
// off; false for a name that is none of them.
bool switch_features(StrongFeatures& features, const std::string& names, bool on);

// ---- The engine object ----

// How the search hears the interface while it runs: the front end's poll.
// It answers "isready" itself and keeps other lines for later; it reports
// "stop", "quit" and the end of input.
struct StrongPoll {
    InputEvent (*poll)(void* state);
    void* state;
};

struct StrongClock {
    uint32_t start_ms;
    uint64_t nodes;
    int seldepth;           // deepest ply reached below the root
    bool report;            // info lines for a GUI
    bool stop;              // the search must unwind
    bool input_stop;        // "stop", "quit" or the end of input ended it
    bool quit;              // "quit" arrived
};

struct StrongContext {
    Position position;
    MoveStorage storage;
    MoveTable move_lists;
    ZobristKeys keys;
    HashTable hash;
    EvalParams eval_params;       // the classic evaluation's (and the exchange values)
    PawnCache pawn_cache;
    StrongEvalParams strong_params;
    StrongHeuristics heuristics;
    StackEntry stack[STRONG_MAX_PLY + 4];
    const Move* pv[STRONG_MAX_PLY + 2][STRONG_MAX_PLY + 2];
    int pv_length[STRONG_MAX_PLY + 2];
    StrongClock clock;
    StrongLimits limits;
    uint32_t root_ply;      // storage.ply at the root
    int32_t move_overhead_ms;
    int multipv;                  // best lines to find and report ("MultiPV")
    // Lines for long searches only (the move being searched, a score outside
    // the window): a GUI shows them while it waits, and they would flood a
    // fast search's output.
    uint32_t progress_after_ms;
    std::vector<const Move*> root_excluded;  // the moves of this depth's earlier lines
    int limit_elo;                // a weaker level's rating ("UCI_Elo"); 0: full strength
    std::mt19937_64 rng;          // the weaker levels' choices
    StrongFeatures features;
    std::ostream* out;      // info lines and the answer
    StrongPoll poll;        // none: only the limits end a search
};

// The result of a search: the best move (none when there is no legal move)
// and the move the line expects in reply (none when the line is shorter).
struct StrongResult {
    const Move* best = nullptr;
    const Move* ponder = nullptr;
    std::vector<const Move*> line;  // the principal variation, best first
    int32_t score = 0;
    int depth = 0;                  // of the last completed iteration
};

// Clears the history, counter-moves and killers (a new game).
void clear_heuristics(StrongHeuristics& heuristics);
// Searches the context's position within the limits, printing one info line
// per completed iteration (and at the end) when report is set; the table is
// kept from the previous searches (aged, not cleared).
StrongResult strong_search(StrongContext& ctx, const StrongLimits& limits, bool report);
// The static evaluation the search uses, from the side to move's view.
int32_t strong_evaluate(StrongContext& ctx);
// A position whose static evaluation is its own score, for learning the
// evaluation: the side to move is not in check and no capture sequence the
// capture search tries improves on standing pat. Resets the clock and limits.
bool strong_quiet(StrongContext& ctx);
