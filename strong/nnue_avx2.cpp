// The neural evaluation's loops in AVX2 (16 int16 lanes), compiled with
// -mavx2 alone: the same integers as the portable set (strong/nnue_simd.h),
// which also finishes a row whose N is not a multiple of 16.
#include "strong/nnue_simd.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace strong {

namespace {

constexpr int LANES = 16;

inline __m256i load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// A horizontal sum of the int32 lanes.
inline int32_t lanes_sum(__m256i sum) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

void update_avx2(int16_t* dst, const int16_t* src, const int16_t* const* adds, int add_count,
                 const int16_t* const* subs, int sub_count, int n) {
    const int whole = n - n % LANES;
    for (int i = 0; i < whole; i += LANES) {
        __m256i v = load(src + i);
        for (int k = 0; k < add_count; ++k) v = _mm256_add_epi16(v, load(adds[k] + i));
        for (int k = 0; k < sub_count; ++k) v = _mm256_sub_epi16(v, load(subs[k] + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
    }
    if (whole == n) return;
    const int16_t* tail_adds[64];
    const int16_t* tail_subs[64];
    for (int k = 0; k < add_count && k < 64; ++k) tail_adds[k] = adds[k] + whole;
    for (int k = 0; k < sub_count && k < 64; ++k) tail_subs[k] = subs[k] + whole;
    NNUE_PORTABLE.update(dst + whole, src + whole, tail_adds, add_count, tail_subs, sub_count, n - whole);
}

int32_t screlu_avx2(const int16_t* acc, const int16_t* w, int n, int qa) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(int16_t(qa));
    __m256i sum = zero;
    const int whole = n - n % LANES;
    for (int i = 0; i < whole; i += LANES) {
        const __m256i v = _mm256_min_epi16(_mm256_max_epi16(load(acc + i), zero), top);
        // v * w within int16 (the net's checks), then times v into int32 pairs.
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_mullo_epi16(v, load(w + i)), v));
    }
    return lanes_sum(sum) + NNUE_PORTABLE.screlu(acc + whole, w + whole, n - whole, qa);
}

int32_t crelu_avx2(const int16_t* acc, const int16_t* w, int n, int qa) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(int16_t(qa));
    __m256i sum = zero;
    const int whole = n - n % LANES;
    for (int i = 0; i < whole; i += LANES) {
        const __m256i v = _mm256_min_epi16(_mm256_max_epi16(load(acc + i), zero), top);
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(v, load(w + i)));
    }
    return lanes_sum(sum) + NNUE_PORTABLE.crelu(acc + whole, w + whole, n - whole, qa);
}

}  // namespace

const NnueKernels NNUE_AVX2 = {"avx2", update_avx2, screlu_avx2, crelu_avx2};

}  // namespace strong

#endif
