// Micro-benchmark of the static evaluation: the cost of one evaluate call on
// positions from the opening to a pawn ending. Prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "position/engine.h"

namespace {

struct BenchPosition {
    const char* name;
    const char* fen;
};

const BenchPosition POSITIONS[] = {
    {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"middlegame", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
};

// One engine for every run: the context is several megabytes.
EngineContext& bench_engine() {
    static std::ostringstream sink;
    static std::unique_ptr<EngineContext> ctx = [] {
        auto engine = std::make_unique<EngineContext>();
        engine_init(*engine, 10, false, sink);
        build_pawn_masks();
        return engine;
    }();
    return *ctx;
}

void BM_evaluate(benchmark::State& state) {
    EngineContext& ctx = bench_engine();
    read_fen(ctx, POSITIONS[state.range(0)].fen);
    state.SetLabel(POSITIONS[state.range(0)].name);
    for (auto _ : state) benchmark::DoNotOptimize(evaluate(ctx));
}

}  // namespace

BENCHMARK(BM_evaluate)->DenseRange(0, 2);
BENCHMARK_MAIN();
