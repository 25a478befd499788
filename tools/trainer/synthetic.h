// Boards made up for the trainer's tests and its speed measurement: both
// kings and a random set of other pieces on random squares (pawns off the
// edge ranks), a random side to move. Not all are legal positions (a side
// not to move may stand in check); the record accepts them, and the network
// cares only about the features.
//
// Their score is a simple function of the board the network can learn
// exactly: the material balance (pawn 1, knight 3, bishop 3, rook 5,
// queen 9) times SYNTHETIC_PAWN centipawns, from White's side; the result
// follows it (White wins at +3 or more, loses at -3 or less, else a draw).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/datagen/record.h"

constexpr int SYNTHETIC_PAWN = 60;

// count boards; min_pieces..max_pieces pieces in all, the kings included.
std::vector<DataRecord> synthetic_records(size_t count, uint64_t seed, int min_pieces = 2, int max_pieces = 32);
// White's material minus Black's, in pawns.
int material_balance(const DataRecord& record);
