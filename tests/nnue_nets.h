// Nets made by the tests (no net has been trained yet): random integers
// within the bounds the engine's reader checks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

#include "strong/nnue.h"

// A net of random integers within the bounds the engine checks, drawn
// wide so that the clamps and the int16 products are met at their edges.
inline strong::Net random_net(int hidden, int activation, uint64_t seed) {
    std::mt19937_64 rng(seed);
    strong::Net net;
    net.hidden = hidden;
    net.activation = activation;
    net.qa = 255;
    net.qb = 64;
    net.scale = 400;
    auto draw = [&rng](int lo, int hi) { return int16_t(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    net.w1.resize(size_t(strong::NNUE_FEATURES) * hidden);
    for (int16_t& w : net.w1) w = draw(-400, 400);
    net.b1.resize(size_t(hidden));
    for (int16_t& b : net.b1) b = draw(-200, 400);
    net.out_w.resize(2 * size_t(hidden));
    // Within 128 and, for SCReLU, a sum of |w| within 2^31 / 255^2 (33025).
    const int top = activation == strong::NNUE_SCRELU ? std::min(128, 33000 / (2 * hidden)) : 128;
    for (int16_t& w : net.out_w) w = draw(-top, top);
    net.out_b = std::uniform_int_distribution<int32_t>(-100000, 100000)(rng);
    return net;
}

