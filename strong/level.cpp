// corvane-strong's weaker levels ("UCI_LimitStrength" and "UCI_Elo"): fewer
// nodes a move, and a choice among the best lines that gives up at most a
// bounded amount, so that a weak level plays weaker moves, never absurd ones.
#include <algorithm>
#include <cmath>

#include "strong/level.h"

#include "position/position.h"

namespace strong {

namespace {

// Each level's rating is what it scored in 40 games against Stockfish 15.1
// at a UCI_Elo near it (docs/levels.md); between them a level is
// interpolated, the node count geometrically. A level of 300000 nodes scored
// no better than the one of 100000 in its match, so the range ends there.
const StrengthLevel LEVELS[] = {
    {1095, 1000, 150, 60},
    {1323, 3000, 120, 45},
    {1530, 10000, 90, 30},
    {1820, 30000, 60, 20},
    {1970, 100000, 35, 10},
};
constexpr size_t LEVEL_COUNT = sizeof LEVELS / sizeof LEVELS[0];

}  // namespace

int strength_min_elo() { return LEVELS[0].elo; }
int strength_max_elo() { return LEVELS[LEVEL_COUNT - 1].elo; }

StrengthLevel strength_level(int elo) {
    if (elo <= LEVELS[0].elo) return LEVELS[0];
    for (size_t i = 1; i < LEVEL_COUNT; ++i) {
        const StrengthLevel& lo = LEVELS[i - 1];
        const StrengthLevel& hi = LEVELS[i];
        if (elo > hi.elo) continue;
        const double t = double(elo - lo.elo) / double(hi.elo - lo.elo);
        StrengthLevel level;
        level.elo = elo;
        level.nodes = uint64_t(std::llround(double(lo.nodes) * std::pow(double(hi.nodes) / double(lo.nodes), t)));
        level.max_loss = int32_t(std::lround(lo.max_loss + (hi.max_loss - lo.max_loss) * t));
        level.spread = int32_t(std::lround(lo.spread + (hi.spread - lo.spread) * t));
        return level;
    }
    return LEVELS[LEVEL_COUNT - 1];
}

size_t choose_line(const std::vector<int32_t>& scores, const StrengthLevel& level, std::mt19937_64& rng) {
    if (scores.size() < 2) return 0;
    const int32_t best = scores[0];
    // A mate for the side to move is never given away.
    if (best >= MATE_BAND) return 0;
    std::vector<double> weights;
    for (const int32_t score : scores) {
        const int32_t loss = best - score;
        if (loss > level.max_loss || score <= -MATE_BAND) break;
        weights.push_back(std::exp(-double(loss) / double(std::max(level.spread, 1))));
    }
    std::discrete_distribution<size_t> draw(weights.begin(), weights.end());
    return draw(rng);
}

}  // namespace strong
