// The neural evaluation's loops in plain C++: the reference the SIMD sets
// are tested against, and the only set of a build that targets no SIMD.
#include "strong/nnue_simd.h"

namespace strong {

namespace {

// Modulo 2^16, as the SIMD lanes add: the sum of a real position's rows is
// in range whatever order they come in.
inline int16_t wrap16(int v) { return int16_t(uint16_t(unsigned(v) & 0xFFFFu)); }

// Row by row over the whole accumulator, so that the compiler can turn each
// pass into vector adds of its own (dst may be src).
void update_portable(int16_t* dst, const int16_t* src, const int16_t* const* adds, int add_count,
                     const int16_t* const* subs, int sub_count, int n) {
    if (dst != src)
        for (int i = 0; i < n; ++i) dst[i] = src[i];
    for (int k = 0; k < add_count; ++k) {
        const int16_t* row = adds[k];
        for (int i = 0; i < n; ++i) dst[i] = wrap16(dst[i] + row[i]);
    }
    for (int k = 0; k < sub_count; ++k) {
        const int16_t* row = subs[k];
        for (int i = 0; i < n; ++i) dst[i] = wrap16(dst[i] - row[i]);
    }
}

inline int clamp_unit(int a, int qa) { return a < 0 ? 0 : a > qa ? qa : a; }

int32_t screlu_portable(const int16_t* acc, const int16_t* w, int n, int qa) {
    int32_t sum = 0;
    // v * w is within int16 (the net's checks), as the SIMD sets form it:
    // in int32 here it is the same number, and the loop vectorises.
    for (int i = 0; i < n; ++i) {
        const int32_t v = clamp_unit(acc[i], qa);
        sum += v * w[i] * v;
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
