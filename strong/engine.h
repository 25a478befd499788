// corvane-strong's engine object: the game the interface set, the tables
// every search thread reads and none writes during a search (but the
// transposition table, which they share), the options, and the threads.
// Only the program entry builds the engine's instance (tools and tests
// build their own); a search (strong/search.h) runs on it.
#pragma once

#include <cstdint>
#include <ostream>
#include <random>

#include "hash/hash.h"
#include "movegen/movegen.h"
#include "position/position.h"
#include "strong/eval.h"
#include "strong/features.h"
#include "strong/nnue.h"
#include "strong/report.h"
#include "strong/tablebase.h"
#include "strong/thread.h"
#include "strong/time.h"
#include "strong/tt.h"

namespace strong {

// The game: the position the interface set. Each search gives every thread
// its own copy of it.
struct Game {
    Position position;
    MoveStorage storage;
    // Reversible plies the game had before its records begin (a FEN's
    // halfmove clock), counted by the fifty-move rule for every ply whose
    // last capture or pawn move is still the one of the record numbered
    // fifty_before_from (none since the records began).
    uint32_t fifty_before = 0;
    uint32_t fifty_before_from = 0;
};

// Read-only during a search and shared by every thread, but the table,
// which the threads share without a lock; built once, or between searches.
struct Shared {
    MoveTable move_lists;
    ZobristKeys keys;
    Table table;
    StrongEvalParams eval_params;
    Tablebases tb;  // the Syzygy tables loaded and how they are probed (options)
    // The neural evaluation's net: the embedded one, or EvalFile's, or none.
    // Replaced between searches only; a search holds the one it began with.
    std::shared_ptr<const Net> net;
};

// What the options set (strong/options.h, whose table gives the defaults),
// between searches.
struct Options {
    Features features;
    int32_t move_overhead_ms;
    int multipv;                  // best lines to find and report ("MultiPV")
    // Lines for long searches only (the move being searched, a score outside
    // the window): a GUI shows them while it waits, and they would flood a
    // fast search's output.
    uint32_t progress_after_ms;
    bool limit_strength;          // "UCI_LimitStrength": play at the rating of "UCI_Elo"
    int elo;                      // "UCI_Elo"
    int limit_elo;                // the weaker level's rating the search plays at; 0: full strength
    bool show_wdl;                // "UCI_ShowWDL": win, draw and loss chances on the info lines
};

// Where the engine reads the time and the interface, and writes: set by
// whoever built the engine.
struct Io {
    Timer timer;
    Poll poll;              // none: only the limits end a search
    Report reporter;        // where info lines go
    std::ostream* out;      // messages ("info string")
};

struct Engine {
    Game game;
    Shared shared;
    Options options;
    Io io;
    Pool pool;
    std::mt19937_64 rng;    // the weaker levels' choices
};

constexpr uint32_t DEFAULT_HASH_MB = 64;

// Builds the engine: the board, move lists and keys, a table of hash_mb MiB,
// one thread, the evaluation's fitted values, the options' defaults, and the
// initial position; info lines and messages go to out. False when the table
// cannot be had (the program then exits with 1).
bool engine_init(Engine& engine, uint32_t hash_mb, std::ostream& out);
void engine_release(Engine& engine);
// Sets the number of search threads (at least 1); between searches only.
void set_threads(Engine& engine, int threads);
// A new game: the table, and every thread's history, counter-moves and killers.
void new_game(Engine& engine);
// Chess960's castling (on) or the standard game's: the move lists and keys of
// those rules, a new game, and the initial position. Between searches only.
void set_chess960(Engine& engine, bool on);
inline CastlingRules castling_rules(const Engine& engine) { return CastlingRules(engine.shared.move_lists.rules); }
// The plies since the last capture or pawn move at the storage's current
// ply, the ones before the game's records included.
inline uint32_t reversible_plies(const Game& game, const MoveStorage& st) {
    const uint32_t first = st.records[st.ply].first_repeatable_ply;
    return st.ply - first + (first == game.fifty_before_from ? game.fifty_before : 0);
}
// The men the search probes: the smaller of the tables loaded and the limit.
inline int tb_probe_men(const Engine& engine) { return tb_probe_men(engine.shared.tb); }

}  // namespace strong
