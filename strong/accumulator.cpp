// The accumulators' refresh and their lazy update.
#include "strong/accumulator.h"

namespace strong {

namespace {

inline int16_t* values_at(Accumulators& a, int ply) { return a.values.data() + size_t(ply) * 2 * size_t(a.hidden); }

// Ply from the one above it by its notes, both perspectives.
void apply_delta(Accumulators& a, int ply) {
    const int n = a.hidden;
    const int16_t* w1 = a.net->w1.data();
    const AccumulatorDelta& d = a.plies[ply].delta;
    const int16_t* src = values_at(a, ply - 1);
    int16_t* dst = values_at(a, ply);
    for (int q = 0; q < 2; ++q) {
        const int16_t* adds[2] = {w1 + size_t(d.add[q][0]) * n, w1 + size_t(d.add[q][1]) * n};
        const int16_t* subs[2] = {w1 + size_t(d.sub[q][0]) * n, w1 + size_t(d.sub[q][1]) * n};
        a.kernels->update(dst + q * n, src + q * n, adds, d.adds, subs, d.subs, n);
    }
    a.plies[ply].computed = true;
}

}  // namespace

void accumulators_attach(Accumulators& a, const Net* net, const Position& pos) {
    a.net = net;
    if (!net) return;
    a.hidden = net->hidden;
    const size_t want = size_t(ACCUMULATOR_PLIES) * 2 * size_t(net->hidden);
    if (a.values.size() != want) a.values.assign(want, 0);
    accumulators_refresh(a, pos);
}

void accumulators_refresh(Accumulators& a, const Position& pos) {
    if (!a.net) return;
    int16_t* root = values_at(a, 0);
    net_refresh(*a.net, pos, 0, root, *a.kernels);
    net_refresh(*a.net, pos, 1, root + a.hidden, *a.kernels);
    a.plies[0].computed = true;
}

const int16_t* accumulators_at(Accumulators& a, int ply) {
    int first = ply;
    while (!a.plies[first].computed) --first;
    for (int p = first + 1; p <= ply; ++p) apply_delta(a, p);
    return values_at(a, ply);
}

int32_t accumulators_evaluate(Accumulators& a, int ply, int side_to_move) {
    const int16_t* v = accumulators_at(a, ply);
    const int stm = side_to_move == BLACK ? 1 : 0;
    return net_output(*a.net, v + stm * a.hidden, v + (stm ^ 1) * a.hidden, *a.kernels);
}

}  // namespace strong
