// corvane-strong's search threads: what each thread owns (its board, stack,
// histories and counts), what the threads of one search share (the search
// under way), and the pool that keeps the helper threads between searches.
// Thread 0 is the main thread (the one that calls the search, keeps the
// clock, hears the interface and gives the answer); the helpers only search
// and fill the shared table.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "movegen/movegen.h"
#include "position/position.h"
#include "strong/accumulator.h"
#include "strong/features.h"
#include "strong/history.h"
#include "strong/limits.h"
#include "strong/report.h"
#include "strong/score.h"
#include "strong/time.h"

namespace strong {

struct Engine;

// What a node leaves for its children and reads from its parent. The move,
// its mover and its continuation row are written by do_move alone
// (strong/makemove.h).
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

// The search under way, one for each "go": made by the main thread before
// the helpers wake and read by every thread; stop is written by any thread,
// the time manager, input_stop and quit by the main thread alone. Nothing in
// it outlives the search, and the search changes nothing of the engine's
// options or the limits it was given.
struct SearchState {
    Features features;     // the options' parts, less those "go mate" leaves out
    TimeManager time;
    uint64_t node_limit;   // of every thread together (0: none); a weaker level's is its own
    int mate;              // "go mate N": a mate in N or fewer ends the search
    int depth_limit;       // "go depth N" (0: none)
    int max_depth;         // the deepest iteration any thread begins
    std::vector<const Move*> root_moves;  // the root moves to search (empty: all)
    int searching_threads; // the first this many workers search (a weaker level uses one)
    std::atomic<bool> stop{false};
    bool report;           // info lines for a GUI
    bool input_stop;       // "stop", "quit" or the end of input ended it
    bool quit;             // "quit" arrived
    Poll poll;             // none: only the limits end the search
    Report reporter;
    std::ostream* out;
    // A root in the tablebases: their result, which the info lines show.
    bool root_in_tables;
    int32_t root_score;
};

// One line of the root: its last score and moves.
struct RootLine {
    int32_t score = 0;
    std::vector<const Move*> moves;
};

// The move lists of the nodes on a thread's path: each picker holds one
// while its node runs (strong/movepick.h), at most one a ply, with room for
// the searches that share a ply (the singular test, razoring, ProbCut).
constexpr int HELD_LISTS = 2 * (MAX_PLY + 4);

// One search thread's own board and tables.
struct Worker {
    Engine* engine;
    SearchState* run;  // the search under way; null between searches
    int index;
    Position position;
    MoveStorage storage;
    Heuristics heuristics;
    // [row of a move one or two plies back][column of the quiet reply], kept
    // between searches like the history (1.2 MB a thread: on the heap).
    std::unique_ptr<ContinuationRow[]> continuation;
    StackEntry stack[MAX_PLY + 4];
    const Move* pv[MAX_PLY + 2][MAX_PLY + 2];
    int pv_length[MAX_PLY + 2];
    uint64_t nodes;                      // this thread's, counted by it alone
    std::atomic<uint64_t> shared_nodes;  // the same, published at each poll for the others
    int seldepth;                        // deepest ply reached below the root
    uint32_t root_ply;                   // storage.ply at the root
    std::atomic<uint64_t> tb_hits;       // tablebase probes that gave a result, written by this thread alone
    int iteration_depth;                 // the depth of the iteration under way
    std::vector<const Move*> root_excluded;  // the moves of this depth's earlier lines
    // The nodes searched below each root move in the iteration under way.
    std::vector<std::pair<const Move*, uint64_t>> root_nodes;
    // The lines of the iterations (a helper finds one), kept from search to
    // search so that a search allocates none.
    std::vector<RootLine> lines, found;
    std::vector<MoveEntry> held[HELD_LISTS];
    int held_count;  // of held, in use by the pickers on the path
    // The net this search evaluates by (none: the hand-written evaluation),
    // held for the search's length, and its accumulators (strong/makemove.h
    // keeps them with the board).
    std::shared_ptr<const Net> net;
    Accumulators accumulators;
};

// The helper threads, started when the thread count is set and parked
// between searches: waking one costs a notification, not a thread's start.
struct Pool {
    std::vector<std::unique_ptr<Worker>> workers;  // [0]: the main thread's; one a thread ("Threads")
    std::vector<std::thread> helpers;              // helpers[i] runs workers[i + 1]
    std::mutex mutex;
    std::condition_variable wake, done;
    // Written under the mutex; read without it by a helper awake between searches.
    std::atomic<uint64_t> round{0};    // counts the searches the helpers were woken for
    std::atomic<bool> closing{false};
    bool open = false;       // a helper that wakes now may still join this round
    int running = 0;         // helpers that joined this round and are still searching
    int searching = 1;       // of the workers, the first this many search in this round
    void (*job)(Worker& w) = nullptr;
};

// Every move pointer a worker keeps outside its heuristics: none may outlive
// the search that wrote it, or the move lists it points into.
void forget_moves(Worker& w);
// A new game: every thread's history, counter-moves, killers and continuation histories.
void clear_heuristics(Worker& w);
// As many workers as threads (at least 1), the helpers started and parked;
// between searches only. A system that will not start another thread leaves
// the search to those it did start, and says so on out.
void pool_resize(Pool& pool, Engine& engine, int threads, std::ostream& out);
// Stops and joins the helpers and drops every worker.
void pool_close(Pool& pool);
// Wakes the helpers among the first `searching` workers to run job, each on
// its own thread; pool_wait closes the round (a helper not yet awake leaves
// it out) and returns once every helper that joined it has returned. A
// helper's job must therefore leave its worker's counts as the main thread
// set them until it runs.
void pool_start(Pool& pool, int searching, void (*job)(Worker& w));
void pool_wait(Pool& pool);

}  // namespace strong
