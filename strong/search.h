// corvane-strong's search: iterative deepening with aspiration windows over a
// principal-variation search, and a capture search below it, on every thread
// at once. The threads share only the table (and the stop flag): each one
// searches the root on its own board with its own stack, killers and
// histories, and what one finds reaches the others through the table. The
// main thread keeps the clock, hears the interface, reports and answers.
// strong/search.cpp holds the node search, strong/root.cpp the rest.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "movegen/movegen.h"
#include "strong/engine.h"
#include "strong/limits.h"
#include "strong/thread.h"
#include "strong/tt.h"

namespace strong {

// The result of a search: the best move (none when there is no legal move)
// and the move the line expects in reply (none when the line is shorter).
struct Result {
    const Move* best = nullptr;
    const Move* ponder = nullptr;
    std::vector<const Move*> line;  // the principal variation, best first
    int32_t score = 0;
    int depth = 0;                  // of the last completed iteration
    bool interrupted = false;       // a limit or the interface stopped it inside an iteration
    bool input_stop = false;        // "stop", "quit" or the end of input ended it
    bool quit = false;              // "quit" arrived
};

// Searches the engine's game within the limits on its threads, reporting one
// info line per completed iteration (and at the end) when report is set and
// the engine has a reporter; the table is kept from the previous searches
// (aged, not cleared). The engine's options and the limits stay as they were.
Result go(Engine& engine, const Limits& limits, bool report);
// The nodes of the last search, every thread's.
uint64_t searched_nodes(const Engine& engine);
// The tablebase probes of the last search that gave a result, every thread's.
uint64_t searched_tb_hits(const Engine& engine);
// A position whose static evaluation is its own score, for learning the
// evaluation: the side to move is not in check and no capture sequence the
// capture search tries improves on standing pat.
bool is_quiet(Engine& engine);

// The static evaluation that the pruning reads with "table_eval": the
// table's result where its bound says the position is worth more (a lower
// bound above the evaluation), less (an upper bound below it) or exactly
// that (exact); the evaluation otherwise, and always beside a mate or a
// tablebase result, which no evaluation stands for.
int32_t table_corrected_eval(int32_t eval, const TableHit& hit);
#ifdef CORVANE_TUNABLE
// After a tuned number changed (see SP_TUNED): rebuilds what is derived from
// them. Between searches only.
void tuned_changed();
#endif

// ---- What the root (strong/root.cpp) calls ----

inline bool stopped(const SearchState& run) { return run.stop.load(std::memory_order_relaxed); }
inline void stop_all(SearchState& run) { run.stop.store(true, std::memory_order_relaxed); }
// The nodes of every searching thread, the asking one's own count exact.
uint64_t total_nodes(const Worker& asking);
uint64_t total_tb_hits(const Worker& asking);
// pv_node: a node inside the window (beta > alpha + 1), searched for its
// exact score; elsewhere a null window proves a bound. null_allowed: the
// parent did not pass, so this node may.
int32_t search_node(Worker& w, int depth, int32_t alpha, int32_t beta, int ply, bool pv_node, bool null_allowed);
int32_t capture_search(Worker& w, int32_t alpha, int32_t beta, int ply);

}  // namespace strong
