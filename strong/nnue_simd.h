// The neural evaluation's inner loops, one set a processor family: the
// portable one always built (the Windows cross builds run it), the AVX2 and
// AVX-512 ones when the build targets them (the top CMakeLists.txt sees
// whether the building machine runs them, as for the popcount). Every set
// gives the same integers: int16 sums wrap in each (and a net's checks keep
// any real position's within range), and the output's products are formed
// as the portable loop forms them (v * w in int16, times v in int32).
//
// Each set is compiled in a file of its own with its own target flags, and
// those files use nothing of the standard library: no template of it gets
// an AVX copy that a processor without AVX could be handed.
#pragma once

#include <cstdint>

namespace strong {

struct NnueKernels {
    const char* name;
    // dst = src + the rows of adds - the rows of subs, n values each.
    void (*update)(int16_t* dst, const int16_t* src, const int16_t* const* adds, int add_count,
                   const int16_t* const* subs, int sub_count, int n);
    // sum over i of w[i] * clamp(acc[i], 0, qa)^2 (SCReLU) or of
    // w[i] * clamp(acc[i], 0, qa) (CReLU), in int32.
    int32_t (*screlu)(const int16_t* acc, const int16_t* w, int n, int qa);
    int32_t (*crelu)(const int16_t* acc, const int16_t* w, int n, int qa);
};

extern const NnueKernels NNUE_PORTABLE;
#ifdef CORVANE_NNUE_AVX2
extern const NnueKernels NNUE_AVX2;
#endif
#ifdef CORVANE_NNUE_AVX512
extern const NnueKernels NNUE_AVX512;
#endif

// The widest set this build has.
inline const NnueKernels& nnue_kernels() {
#if defined(CORVANE_NNUE_AVX512)
    return NNUE_AVX512;
#elif defined(CORVANE_NNUE_AVX2)
    return NNUE_AVX2;
#else
    return NNUE_PORTABLE;
#endif
}

}  // namespace strong
