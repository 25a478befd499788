// corvane-strong-nnue-speed: the neural evaluation's cost. The bench
// positions searched with the hand-written evaluation and with a net, the
// two alternately (so that a busy machine weighs on both alike), each
// round's speeds and their ratio; then one accumulator update (a quiet
// move's, both perspectives) and one output, each timed over a million.
//
//   corvane-strong-nnue-speed NET [DEPTH, default 12] [ROUNDS, default 3] [net]
//
// With "net", the net's bench alone, once (for a profiler's view of it).
// The search with the net is another search (its evaluations differ): the
// speeds compare nodes a second, not the time to a depth.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "strong/accumulator.h"
#include "strong/bench.h"
#include "strong/engine.h"
#include "strong/nnue.h"

using namespace strong;

namespace {

double bench_nps(const std::shared_ptr<const Net>& net, int depth, uint64_t& nodes) {
    std::ostringstream discard;
    auto ctx = std::make_unique<Engine>();
    if (!engine_init(*ctx, 16, discard)) std::exit(1);
    ctx->shared.net = net;
    ctx->options.features.nnue = net != nullptr;
    const BenchResult r = run_bench(*ctx, depth);
    engine_release(*ctx);
    nodes = r.nodes;
    return double(r.nodes) / r.seconds;
}

template <typename F>
double ns_each(long count, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) f(i);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / double(count);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane-strong-nnue-speed NET [DEPTH] [ROUNDS]\n");
        return 2;
    }
    auto net = std::make_shared<Net>();
    std::string error;
    if (!read_net_file(argv[1], *net, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const int depth = argc > 2 ? std::atoi(argv[2]) : BENCH_DEPTH;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    std::printf("net %s, N = %d, loops %s, bench depth %d\n", argv[1], net->hidden, nnue_kernels().name, depth);
    if (argc > 4 && std::string(argv[4]) == "net") {
        uint64_t nodes = 0;
        const double nps = bench_nps(net, depth, nodes);
        std::printf("net %.0f nps (%llu nodes)\n", nps, (unsigned long long)nodes);
        return 0;
    }
    double hand_sum = 0, net_sum = 0;
    for (int r = 0; r < rounds; ++r) {
        uint64_t hand_nodes = 0, net_nodes = 0;
        const double hand = bench_nps(nullptr, depth, hand_nodes);
        const double by_net = bench_nps(net, depth, net_nodes);
        hand_sum += hand;
        net_sum += by_net;
        std::printf("round %d: hand-written %.0f nps (%llu nodes), net %.0f nps (%llu nodes), ratio %.3f\n", r + 1, hand,
                    (unsigned long long)hand_nodes, by_net, (unsigned long long)net_nodes, by_net / hand);
    }
    std::printf("mean: hand-written %.0f nps, net %.0f nps, ratio %.3f\n", hand_sum / rounds, net_sum / rounds,
                net_sum / hand_sum);

    // One update and one output, on the start position's accumulators.
    const int n = net->hidden;
    std::vector<int16_t> a(2 * size_t(n)), b(2 * size_t(n));
    Position pos;
    init_position(pos);
    std::ostringstream discard;
    read_fen(pos, START_FEN, discard);
    net_refresh(*net, pos, 0, a.data(), nnue_kernels());
    net_refresh(*net, pos, 1, a.data() + n, nnue_kernels());
    const int16_t* add[2] = {&net->w1[size_t(nnue_feature(0, WHITE | KNIGHT, 13)) * n],
                             &net->w1[size_t(nnue_feature(1, WHITE | KNIGHT, 13)) * n]};
    const int16_t* sub[2] = {&net->w1[size_t(nnue_feature(0, WHITE | KNIGHT, 6)) * n],
                             &net->w1[size_t(nnue_feature(1, WHITE | KNIGHT, 6)) * n]};
    const NnueKernels& k = nnue_kernels();
    int64_t sink = 0;
    const double update = ns_each(1000000, [&](long i) {
        int16_t* dst = (i & 1) ? b.data() : a.data();
        const int16_t* src = (i & 1) ? a.data() : b.data();
        for (int q = 0; q < 2; ++q) k.update(dst + q * n, src + q * n, &add[q], 1, &sub[q], 1, n);
        sink += dst[i % n];
    });
    const double output = ns_each(1000000, [&](long i) {
        a[size_t(i % n)] = int16_t(i & 127);
        sink += net_output(*net, a.data(), a.data() + n);
    });
    const double refresh = ns_each(100000, [&](long) {
        net_refresh(*net, pos, 0, b.data(), k);
        net_refresh(*net, pos, 1, b.data() + n, k);
        sink += b[0];
    });
    std::printf("a quiet move's update (both perspectives) %.1f ns, an output %.1f ns, a refresh (32 pieces) %.1f ns"
                " (%lld)\n",
                update, output, refresh, (long long)(sink & 1));
    return 0;
}
