// Win, draw and loss chances of a score, from a model fitted on the engine's
// own games (tools/wdl/fit_wdl.py; the figures of the fit are in docs/wdl.md):
// the chance of a win is a logistic curve of the score whose midpoint a and
// spread b depend on the material left (the same score means a different
// thing in the middle game and in an ending); the loss is its mirror image.
#include <algorithm>
#include <cmath>

#include "strong/wdl.h"

namespace strong {

namespace {

// a(m) and b(m), cubic in m = material / 58 (material clamped to 17..78),
// highest power first: fitted on 2,400 self-play games at 1 s + 0.02 s
// (307,143 scored positions), 600 more held out (docs/wdl.md).
constexpr double WDL_A[4] = {-1354.3953, 3741.0195, -3266.4952, 1020.5787};
constexpr double WDL_B[4] = {-472.0975, 1298.0006, -1072.0752, 360.1478};

double cubic(const double (&c)[4], double m) { return ((c[0] * m + c[1]) * m + c[2]) * m + c[3]; }

int popcount64(uint64_t x) {
    int n = 0;
    for (; x; x &= x - 1) ++n;
    return n;
}

}  // namespace

int wdl_material(const Position& pos) {
    const uint64_t* by_code = pos.code_squares;
    auto both = [&](int type) { return popcount64(by_code[WHITE | type]) + popcount64(by_code[BLACK | type]); };
    return both(PAWN) + 3 * both(KNIGHT) + 3 * both(BISHOP) + 5 * both(ROOK) + 9 * both(QUEEN);
}

Wdl wdl_chances(int32_t score, int material) {
    if (score >= MATE_BAND) return Wdl{1000, 0, 0};
    if (score <= -MATE_BAND) return Wdl{0, 0, 1000};
    const double m = std::clamp(material, 17, 78) / 58.0;
    // The fit saw scores within two thousand centipawns; past them the curve
    // is flat anyway. a stays positive, so that a draw keeps a chance.
    const double v = std::clamp(double(score), -2000.0, 2000.0);
    const double a = std::max(cubic(WDL_A, m), 1.0), b = std::max(cubic(WDL_B, m), 1.0);
    const double win = 1.0 / (1.0 + std::exp((a - v) / b));
    const double loss = 1.0 / (1.0 + std::exp((a + v) / b));
    Wdl wdl;
    wdl.win = int(std::lround(1000 * win));
    wdl.loss = int(std::lround(1000 * loss));
    // Rounding both up may pass the thousand by one; the draw takes the rest.
    if (wdl.win + wdl.loss > 1000) (wdl.win > wdl.loss ? wdl.win : wdl.loss) -= 1;
    wdl.draw = 1000 - wdl.win - wdl.loss;
    return wdl;
}

}  // namespace strong
