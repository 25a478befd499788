// Micro-benchmark of the static evaluation: the cost of one evaluate call on
// positions from the opening to a pawn ending. Prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <sstream>

#include "eval/eval.h"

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

void BM_evaluate(benchmark::State& state) {
    static EvalParams params = [] {
        EvalParams p{};
        set_defaults(p);
        return p;
    }();
    std::ostringstream sink;
    Position pos;
    init_position(pos);
    read_fen(pos, POSITIONS[state.range(0)].fen, sink);
    state.SetLabel(POSITIONS[state.range(0)].name);
    for (auto _ : state) benchmark::DoNotOptimize(evaluate(pos, params));
}

}  // namespace

BENCHMARK(BM_evaluate)->DenseRange(0, 2);
BENCHMARK_MAIN();
