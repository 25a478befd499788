// corvane-strong's weaker levels ("UCI_LimitStrength" and "UCI_Elo"): the
// nodes a move may use and how a move is chosen among the best lines.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace strong {

// A playing level: the nodes a move may use, and how the move is chosen among
// the best lines (the scores best first): never one more than max_loss below
// the best, the odds falling by a factor e for every `spread` centipawns lost.
struct StrengthLevel {
    int elo;
    uint64_t nodes;
    int32_t max_loss;
    int32_t spread;
};
// Lines each weaker search finds to choose from.
constexpr int STRENGTH_LINES = 4;
// The measured range; a rating outside it is taken as its nearer end.
int strength_min_elo();
int strength_max_elo();
StrengthLevel strength_level(int elo);
// The index of the line to play among scores sorted best first.
size_t choose_line(const std::vector<int32_t>& scores, const StrengthLevel& level, std::mt19937_64& rng);

}  // namespace strong
