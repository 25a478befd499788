// corvane-strong's win, draw and loss chances of a score ("UCI_ShowWDL").
#pragma once

#include <cstdint>

#include "position/position.h"

namespace strong {

// Per mille, from the side to move's view, summing to 1000.
struct Wdl {
    int win, draw, loss;
};
// The material the model reads: pawns 1, knights and bishops 3, rooks 5,
// queens 9, of both sides.
int wdl_material(const Position& pos);
// The chances a score (the classic scale, side to move) gives with this much
// material on the board, from the model fitted on the engine's games; a mate
// score gives a certain win or loss.
Wdl wdl_chances(int32_t score, int material);

}  // namespace strong
