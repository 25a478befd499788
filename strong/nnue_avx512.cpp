// The neural evaluation's loops in AVX512 (32 int16 lanes), compiled with
// -mavx512f -mavx512bw alone: the same integers as the portable set (strong/nnue_simd.h),
// which also finishes a row whose N is not a multiple of 32.
#include "strong/nnue_simd.h"

#if defined(__AVX512BW__)
#include <immintrin.h>

namespace strong {

namespace {

constexpr int LANES = 32;

inline __m512i load(const int16_t* p) { return _mm512_loadu_si512(p); }

// A horizontal sum of the int32 lanes.
inline int32_t lanes_sum(__m512i sum) {
    // Through memory: GCC 12's extract and reduce intrinsics warn of an
    // uninitialised lane inside its own header. Once a node, it costs little.
    int32_t lanes[16];
    _mm512_storeu_si512(lanes, sum);
    int32_t total = 0;
    for (int32_t v : lanes) total += v;
    return total;
}

void update_avx512(int16_t* dst, const int16_t* src, const int16_t* const* adds, int add_count,
                 const int16_t* const* subs, int sub_count, int n) {
    const int whole = n - n % LANES;
    for (int i = 0; i < whole; i += LANES) {
        __m512i v = load(src + i);
        for (int k = 0; k < add_count; ++k) v = _mm512_add_epi16(v, load(adds[k] + i));
        for (int k = 0; k < sub_count; ++k) v = _mm512_sub_epi16(v, load(subs[k] + i));
        _mm512_storeu_si512(dst + i, v);
    }
    if (whole == n) return;
    const int16_t* tail_adds[64];
    const int16_t* tail_subs[64];
    for (int k = 0; k < add_count && k < 64; ++k) tail_adds[k] = adds[k] + whole;
    for (int k = 0; k < sub_count && k < 64; ++k) tail_subs[k] = subs[k] + whole;
    NNUE_PORTABLE.update(dst + whole, src + whole, tail_adds, add_count, tail_subs, sub_count, n - whole);
}

int32_t screlu_avx512(const int16_t* acc, const int16_t* w, int n, int qa) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi16(int16_t(qa));
    __m512i sum = zero;
    const int whole = n - n % LANES;
    for (int i = 0; i < whole; i += LANES) {
        const __m512i v = _mm512_min_epi16(_mm512_max_epi16(load(acc + i), zero), top);
        // v * w within int16 (the net's checks), then times v into int32 pairs.
        sum = _mm512_add_epi32(sum, _mm512_madd_epi16(_mm512_mullo_epi16(v, load(w + i)), v));
    }
    return lanes_sum(sum) + NNUE_PORTABLE.screlu(acc + whole, w + whole, n - whole, qa);
}

int32_t crelu_avx512(const int16_t* acc, const int16_t* w, int n, int qa) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi16(int16_t(qa));
    __m512i sum = zero;
    const int whole = n - n % LANES;
    for (int i = 0; i < whole; i += LANES) {
        const __m512i v = _mm512_min_epi16(_mm512_max_epi16(load(acc + i), zero), top);
        sum = _mm512_add_epi32(sum, _mm512_madd_epi16(v, load(w + i)));
    }
    return lanes_sum(sum) + NNUE_PORTABLE.crelu(acc + whole, w + whole, n - whole, qa);
}

}  // namespace

const NnueKernels NNUE_AVX512 = {"avx512", update_avx512, screlu_avx512, crelu_avx512};

}  // namespace strong

#endif
