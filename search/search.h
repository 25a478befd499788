// Search: the driver ("go", time budget, iterative deepening, output lines),
// the alpha-beta and quiescence searches, move ordering, killers and history.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "movegen/movegen.h"

struct EngineContext;

// Score scale, from the side to move's point of view.
constexpr int32_t MATE_SCORE = 10000000;
// Every mate score lies in the band: the deepest ply is PLY_CAPACITY - 1.
constexpr int32_t MATE_BAND = MATE_SCORE - int32_t(PLY_CAPACITY);
constexpr int32_t ILLEGAL_SCORE = 20000000;

// History counters stay below this, so a quiet move never sorts above a killer.
constexpr uint32_t HISTORY_LIMIT = 9999800;

// Node flags passed down the recursion.
constexpr unsigned NULL_SUBTREE = 1;
constexpr unsigned SCOUT = 2;
constexpr unsigned AFTER_NULL = 4;

struct SearchClock {
    uint32_t start_ms;     // clock reading at search start
    uint32_t deadline_ms;  // start_ms + budget; equal to start_ms without a limit
    uint32_t budget_ms;    // 0: no time limit; compared with the elapsed time
    uint32_t nodes;        // the engine's node count (move-list sizes, see alpha_beta)
    uint64_t node_entries; // plain count of alpha-beta node entries, for polling
    uint64_t moves_made;   // moves made by the search (the bench's "positions visited")
    uint8_t stop;          // the search must unwind
    uint8_t report;        // a "go" search: input polling and info output
};

struct HistoryTable {
    uint32_t counters[64 * 64];  // from-square * 64 + to-square
};

struct KillerTable {
    const Move* killer1[PLY_CAPACITY];  // by absolute ply
    const Move* killer2[PLY_CAPACITY];
};

// Alpha-beta nodes poll the clock and the input at least this often, whatever
// the node counter does (it moves in steps of whole move lists).
constexpr uint64_t POLL_INTERVAL = 1024;

// Driver
uint32_t now_ms();
uint32_t elapsed_ms(const EngineContext& ctx);
uint32_t nodes_per_second(const EngineContext& ctx);
void format_score(std::ostream& out, int32_t score, uint32_t root_ply);
// Move text as the UCI protocol writes it: the promotion letter in lower case.
std::ostream& uci_move_text(const Move& move, std::ostream& out);
// Budget of a "go" line for the side to move; max_depth and budget_ms are the results.
void go_limits(const EngineContext& ctx, const std::string& line, uint32_t& max_depth,
               uint32_t& budget_ms);
int32_t go_command(EngineContext& ctx, const std::string& line);
int32_t think(EngineContext& ctx, uint32_t max_depth, uint32_t budget_ms);
int32_t iterative_deepening(EngineContext& ctx, bool report, uint32_t max_depth, uint32_t budget_ms);

// Positions "go" plays in: a side to move, both kings, the side not to move
// not in check, and armies that play could produce (at most eight pawns, no
// more promoted pieces than missing pawns). Any text is a FEN to the reader, so
// the rest get "bestmove 0000" and no search.
bool playable_position(const EngineContext& ctx);

// Nodes
// Sets the stop flag when the time is up or, for a "go", "stop" has arrived.
void search_poll(EngineContext& ctx);
int32_t alpha_beta(EngineContext& ctx, int depth, bool is_root, int32_t alpha, int32_t beta,
                   bool follow_pv, unsigned flags);
int32_t quiescence(EngineContext& ctx, int32_t alpha, int32_t beta);
void order_moves(EngineContext& ctx, const Move* hash_move, bool& follow_pv);
// The conditions under which a node tries a null move.
bool null_move_allowed(EngineContext& ctx, unsigned flags, bool in_check, int depth, int32_t beta);

// Killers and history
void update_killers(EngineContext& ctx, uint32_t ply, const Move* move);
void add_history(EngineContext& ctx, const Move* move, int depth);
void clear_killers(KillerTable& killers);
void clear_history(HistoryTable& history);
void print_killers(const KillerTable& killers, std::ostream& out);
void print_history(const HistoryTable& history, std::ostream& out);
