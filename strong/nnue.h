// corvane-strong's neural evaluation: the net record, its file, its checks
// and the output layer. The net is (768 -> N) x 2 -> 1, trained on the
// engine's own games by corvane-train (tools/trainer); its file is written
// there and read here, field for field. The two are kept apart on purpose
// (the engine builds without tools/): the engine's reader and feature index
// are its own, and tests/test_strong_nnue.cpp holds them against the
// trainer's, byte for byte and evaluation for evaluation.
//
// The file (little-endian):
//   0   8   magic "CORVNNUE"
//   8   4   version, 1
//   12  4   N, hidden units a perspective, 1..4096
//   16  4   activation: 0 clipped ReLU, 1 SCReLU
//   20  4   QA     24  4   QB     28  4   SCALE
//   32  4   feature layout: 1 (below)
//   36  28  zero
//   64          int16 w1[768][N], a feature's N weights together
//   64 + 1536N  int16 b1[N]
//   64 + 1538N  int16 out_w[2N]: the side to move's N, then the other side's
//   64 + 1542N  int32 out_b
//   68 + 1542N  FNV-1a 64 of every byte before it
//
// The evaluation, in centipawns from the side to move's view, with every
// "/" truncating toward zero:
//   acc_p = b1 + the rows of the perspective's features (int16)
//   v_p   = clamp(acc_p, 0, QA)
//   SCReLU: x = (sum out_w[i] v_stm[i]^2 + out_w[N+i] v_nstm[i]^2) / QA + out_b
//   CReLU:  x =  sum out_w[i] v_stm[i]   + out_w[N+i] v_nstm[i]     + out_b
//   eval  = x * SCALE / (QA * QB)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "position/position.h"

namespace strong {

constexpr int NNUE_FEATURES = 768;  // a perspective's: 2 colours x 6 types x 64 squares
constexpr int NNUE_HEADER_BYTES = 64;
constexpr int NNUE_MAX_HIDDEN = 4096;
constexpr uint32_t NNUE_VERSION = 1;
constexpr uint32_t NNUE_LAYOUT_768 = 1;
constexpr int NNUE_CRELU = 0;
constexpr int NNUE_SCRELU = 1;
// The most pieces whose rows an accumulator may add up: a legal position's.
// The net's first layer must keep any 32 of them and the bias within int16.
constexpr int NNUE_MAX_PIECES = 32;

// A net as read, for every thread to share (read-only once made).
struct Net {
    int hidden = 0;                // N
    int activation = NNUE_SCRELU;  // NNUE_CRELU or NNUE_SCRELU
    int qa = 0, qb = 0, scale = 0;
    std::vector<int16_t> w1;       // [768][N]
    std::vector<int16_t> b1;       // [N]
    std::vector<int16_t> out_w;    // [2N]
    int32_t out_b = 0;
    std::string source;            // "embedded" or the file's path, for the messages
    uint64_t checksum = 0;         // the file's own
};

inline size_t nnue_file_bytes(int hidden) { return size_t(NNUE_HEADER_BYTES) + size_t(hidden) * 1542 + 12; }

// The feature of a piece (code colour | type) on the engine's square q (0 =
// h1) for a perspective (0 White, 1 Black): 384 (the other side's) + 64 type
// + the square numbered from a1 (file a = 0), its rank mirrored for Black.
inline int nnue_feature(int perspective, int code, int q) {
    const int colour = (code & COLOUR_MASK) == BLACK ? 1 : 0;
    const int square = (q & ~7) | (7 - (q & 7));
    return 384 * (colour ^ perspective) + 64 * ((code & TYPE_MASK) - 1) + (square ^ (56 * perspective));
}

// Reads a net from a file's bytes. False, with why in error (a short
// phrase: "wrong magic", "N = 5000 out of range", ...), for anything but a
// whole, undamaged net this engine can evaluate exactly: the header, the
// size, the checksum, and the values (an accumulator or the output sum that
// could leave its integer width, see nnue.cpp).
bool parse_net(const uint8_t* bytes, size_t size, Net& net, std::string& error);
bool read_net_file(const std::string& path, Net& net, std::string& error);
// The file of a net (the tests write theirs with it).
std::vector<uint8_t> net_file(const Net& net);

// The evaluation of two accumulators (the side to move's, the other's),
// before any clamp, by the build's best kernels or by the given ones.
struct NnueKernels;
int32_t net_output(const Net& net, const int16_t* stm, const int16_t* nstm);
int32_t net_output(const Net& net, const int16_t* stm, const int16_t* nstm, const NnueKernels& kernels);
// The perspective's accumulator of a position from scratch (N values).
void net_refresh(const Net& net, const Position& pos, int perspective, int16_t* out, const NnueKernels& kernels);
// The evaluation of a whole position from scratch: the side to move's view
// (White's for a position without a side), in centipawns.
int32_t net_evaluate(const Net& net, const Position& pos);
// The same with the piece on square q (the engine's numbering) taken off,
// the side to move unchanged: a piece's share of the evaluation is the
// difference ("eval" shows it).
int32_t net_evaluate_without(const Net& net, const Position& pos, int q);

// The net built into the program, or none (a build without nets/default.nnue).
std::shared_ptr<const Net> embedded_net(std::string& error);

}  // namespace strong
