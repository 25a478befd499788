// corvane-strong-bench: searches the bench positions with corvane-strong's
// search to a fixed depth, each from a new game (empty table and heuristics),
// and prints the node total (its signature: the same build gives the same
// number on every run and machine), the time and the speed.
//
//   corvane-strong-bench [DEPTH]      (default depth 12)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "strong/strong.h"
#include "tools/bench_positions.h"

int main(int argc, char** argv) {
    int depth = 12;
    if (argc > 1) {
        depth = std::atoi(argv[1]);
        if (depth < 1 || depth > STRONG_MAX_PLY) {
            std::printf("usage: corvane-strong-bench [DEPTH 1..%d]\n", STRONG_MAX_PLY);
            return 2;
        }
    }
    std::ostringstream discard;
    auto ctx = std::make_unique<StrongContext>();
    if (!strong_init(*ctx, 16, discard)) return 1;
    StrongLimits limits;
    limits.depth = depth;
    uint64_t nodes = 0;
    int count = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const char* fen : BENCH_POSITIONS) {
        strong_new_game(*ctx);
        set_position(ctx->position, ctx->storage, ctx->keys, fen, discard);
        compact_piece_list(ctx->position);
        strong_search(*ctx, limits, false);
        nodes += strong_nodes(*ctx);
        ++count;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Positions: %d at depth %d\n", count, depth);
    std::printf("Time: %.3f s\n", seconds);
    std::printf("Nodes/second: %.0f\n", double(nodes) / seconds);
    std::printf("Bench: %llu\n", (unsigned long long)nodes);
    strong_release(*ctx);
    return 0;
}
