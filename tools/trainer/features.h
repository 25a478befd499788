// The network's inputs: a position seen from each side as 768 on/off
// features, and the training target of a record.
//
// Feature index (the engine's inference must compute exactly this):
//
//   index(P, C, T, S) = 384 * (C xor P) + 64 * T + (S xor (56 * P))
//
//   P  the perspective: 0 White, 1 Black
//   C  the piece's colour: 0 White, 1 Black (so C xor P is 0 for the
//      perspective's own pieces, 1 for the other side's)
//   T  the piece's type: 0 pawn, 1 knight, 2 bishop, 3 rook, 4 queen, 5 king
//      (a rook with a castling right is a rook)
//   S  the square, numbered as the record numbers it: a1 = 0, b1 = 1, ...,
//      h1 = 7, a2 = 8, ..., h8 = 63 (file + 8 * rank). The engine counts
//      files from h (its square 0 is h1): its square q is record square
//      (q & ~7) | (7 - (q & 7)).
//
// S xor 56 mirrors the rank (a1 <-> a8): Black's perspective sees its own
// pieces from its own side of the board, files unchanged. So White's pawn
// on e2 is feature 12 for White and 384 + 52 = 436 for Black; Black's king
// on e8 is 384 + 320 + 60 = 764 for White and 320 + 4 = 324 for Black.
//
// The network reads two lists: the side to move's (P = the side to move)
// first, then the other side's.
#pragma once

#include <cstdint>
#include <string>

#include "tools/datagen/record.h"

constexpr int FEATURES = 768;         // per perspective
constexpr int MAX_ACTIVE = 32;        // a record holds at most 32 pieces
constexpr float EVAL_SCALE = 400.0f;  // centipawns per unit of the network's output

inline int feature_index(int perspective, int colour, int type, int square) {
    return 384 * (colour ^ perspective) + 64 * type + (square ^ (56 * perspective));
}

// One position as the trainer feeds it: both perspectives' active features,
// in the record's piece order (rising squares), and the target.
struct Sample {
    uint16_t stm[MAX_ACTIVE];   // the side to move's perspective
    uint16_t nstm[MAX_ACTIVE];  // the other side's
    int count = 0;              // pieces on the board, both lists' length
    float target = 0;           // in [0, 1], the side to move's expected score
};

// The target: t = w * result + (1 - w) * sigmoid(score / EVAL_SCALE), both
// turned to the side to move's view (a record holds White's). w is the
// result weight (--result-weight), in [0, 1]; result 1 a win, 0.5 a draw,
// 0 a loss.
float training_target(int white_score, int white_result, bool black_to_move, float result_weight);

// The fast path: the features and target of record bytes that
// unpack_record accepted (nothing is checked here; the data set checks every
// record once when it opens).
void decode_sample(const uint8_t* bytes, float result_weight, Sample& sample);
// The same from an unpacked record, square by square: the slow path that
// the tests and the quantised evaluation's tools use.
void sample_of(const DataRecord& record, float result_weight, Sample& sample);

// The board and side to move of a FEN's first two fields (the rest is not
// read: the features need nothing else) as the features' sample, target 0.
// False, with the reason, for a placement that is not 8 ranks of 8 squares,
// has an unknown letter, more than 32 pieces or no side to move.
bool sample_of_fen(const std::string& fen, Sample& sample, std::string& error);
