// corvane-bench: searches a fixed set of positions to a fixed depth, each with
// cleared tables, and prints the engine's node total (its signature: the same
// build gives the same number on every run), the positions visited (moves
// made), the time and the speed.
//
//   corvane-bench [DEPTH]      (default depth 7)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "frontend/uci.h"
#include "bench/bench_positions.h"


int main(int argc, char** argv) {
    int depth = 7;
    if (argc > 1) {
        depth = std::atoi(argv[1]);
        if (depth < 1 || depth > 64) {
            std::cout << "usage: corvane-bench [DEPTH 1..64]" << std::endl;
            return 2;
        }
    }
    // The search's own progress lines are not part of the bench's output.
    std::ostringstream discard;
    EngineContext* ctx = new EngineContext();
    if (!engine_init(*ctx, DEFAULT_HASH_BITS, false, discard)) return 1;

    // What starting a search would cost if it zeroed the whole table, against
    // the generation step it takes instead.
    const size_t table_bytes = (size_t(ctx->hash.mask) + 1) * sizeof(HashEntry);
    std::memset(static_cast<void*>(ctx->hash.entries), 0, table_bytes);  // pages now resident
    auto t0 = std::chrono::steady_clock::now();
    std::memset(static_cast<void*>(ctx->hash.entries), 0, table_bytes);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) hash_clear(ctx->hash);
    auto t2 = std::chrono::steady_clock::now();
    const double zero_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double clear_ms = std::chrono::duration<double, std::milli>(t2 - t1).count() / 1000;

    uint64_t nodes = 0, visited = 0;
    int count = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const char* fen : BENCH_POSITIONS) {
        set_position(*ctx, fen);
        compact_piece_list(ctx->position);
        iterative_deepening(*ctx, false, uint32_t(depth), 0);
        nodes += ctx->clock.nodes;
        visited += ctx->clock.moves_made;
        ++count;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Positions: %d at depth %d\n", count, depth);
    std::printf("Positions visited: %llu\n", (unsigned long long)visited);
    std::printf("Time: %.3f s\n", seconds);
    std::printf("Nodes/second: %.0f\n", nodes / seconds);
    std::printf("Positions visited/second: %.0f\n", visited / seconds);
    std::printf("Table clear: %.6f ms (zeroing all %zu MiB would take %.3f ms)\n", clear_ms,
                table_bytes >> 20, zero_ms);
    std::printf("Bench: %llu\n", (unsigned long long)nodes);
    engine_release(*ctx);
    delete ctx;
    return 0;
}
