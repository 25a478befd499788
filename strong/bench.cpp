// The bench: corvane-strong's search over the fixed bench positions, each
// from a new game (empty table and heuristics), to a fixed depth. Its node
// total is the search's signature: the same build gives the same number on
// every run and machine. corvane-strong-bench and "corvane-strong bench"
// both run this, so that the two can never disagree.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "strong/bench.h"

#include "bench/bench_positions.h"
#include "strong/search.h"

namespace strong {

namespace {

// The table the signature was recorded with: a larger one changes which
// entries collide, and so the count.
constexpr uint32_t BENCH_HASH_MB = 16;

}  // namespace

BenchResult run_bench(Engine& ctx, int depth) {
    std::ostringstream discard;
    Limits limits;
    limits.depth = depth;
    BenchResult result;
    const auto start = std::chrono::steady_clock::now();
    for (const char* fen : BENCH_POSITIONS) {
        new_game(ctx);
        set_position(ctx.game.position, ctx.game.storage, ctx.shared.keys, fen, discard);
        compact_piece_list(ctx.game.position);
        go(ctx, limits, false);
        result.nodes += searched_nodes(ctx);
        ++result.positions;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

int bench_command(const char* depth_text, const char* parts_on, const char* usage, std::ostream& out) {
    int depth = BENCH_DEPTH;
    if (depth_text) {
        char* end = nullptr;
        const long value = std::strtol(depth_text, &end, 10);
        if (end == depth_text || *end != '\0' || value < 1 || value > MAX_PLY) {
            out << "usage: " << usage << " [DEPTH 1.." << MAX_PLY << "] [PARTS]" << std::endl;
            return 2;
        }
        depth = int(value);
    }
    std::ostringstream discard;
    auto ctx = std::make_unique<Engine>();
    if (!engine_init(*ctx, BENCH_HASH_MB, discard)) return 1;
    // The parts a test switches on get their own count, for the build that
    // will have them on.
    if (parts_on && !switch_features(ctx->options.features, parts_on, true)) {
        out << "usage: " << usage << " [DEPTH 1.." << MAX_PLY << "] [PARTS]: no part '" << parts_on << "'"
            << std::endl;
        engine_release(*ctx);
        return 2;
    }
    const BenchResult bench = run_bench(*ctx, depth);
    engine_release(*ctx);
    const uint64_t nps = bench.seconds > 0 ? uint64_t(double(bench.nodes) / bench.seconds) : 0;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", bench.seconds);
    out << "Positions: " << bench.positions << " at depth " << depth << "\n"
        << "Time: " << seconds << " s\n"
        << "Nodes/second: " << nps << "\n"
        << "Bench: " << bench.nodes << "\n"
        // Last, the line the test servers (OpenBench) read.
        << bench.nodes << " nodes " << nps << " nps" << std::endl;
    return 0;
}

}  // namespace strong
