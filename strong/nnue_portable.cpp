// The neural evaluation's loops in plain C++: the reference the SIMD sets
// are tested against, and the only set of a build that targets no SIMD.
#include "strong/nnue_simd.h"

namespace strong {

namespace {

// Modulo 2^16, as the SIMD lanes add: the sum of a real position's rows is
// in range whatever order they come in.
inline int16_t wrap16(int v) { return int16_t(uint16_t(unsigned(v) & 0xFFFFu)); }

void update_portable(int16_t* dst, const int16_t* src, const int16_t* const* adds, int add_count,
                     const int16_t* const* subs, int sub_count, int n) {
    for (int i = 0; i < n; ++i) {
        int v = src[i];
        for (int k = 0; k < add_count; ++k) v = wrap16(v + adds[k][i]);
        for (int k = 0; k < sub_count; ++k) v = wrap16(v - subs[k][i]);
        dst[i] = int16_t(v);
    }
}

inline int clamp_unit(int a, int qa) { return a < 0 ? 0 : a > qa ? qa : a; }

int32_t screlu_portable(const int16_t* acc, const int16_t* w, int n, int qa) {
    int32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        const int v = clamp_unit(acc[i], qa);
        // v * w fits int16 (the net's checks): the SIMD sets form it there.
        sum += int32_t(wrap16(v * w[i])) * v;
    }
    return sum;
}

int32_t crelu_portable(const int16_t* acc, const int16_t* w, int n, int qa) {
    int32_t sum = 0;
    for (int i = 0; i < n; ++i) sum += int32_t(clamp_unit(acc[i], qa)) * w[i];
    return sum;
}

}  // namespace

const NnueKernels NNUE_PORTABLE = {"portable", update_portable, screlu_portable, crelu_portable};

}  // namespace strong
