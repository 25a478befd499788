// The quantised network and its file: what the engine's inference reads,
// and the evaluation it must compute, integer for integer.
//
// Quantisation: the first layer's weights and biases are round(x * QA), the
// output weights round(x * QB), the output bias round(x * QA * QB), each
// rounded to the nearest integer, halves away from zero (std::lround). QA is
// 255 and SCALE 400; QB is the net's own, in its file: by default the
// largest (up to 1024) that keeps every |output weight| within 127 and the
// output sum within int32 (auto_output_factor; never below 64 for weights
// the trainer clipped to 1.98, as 1.98 * 64 < 127). The common recipe's
// fixed QB = 64 rounds small output weights coarsely (a weight of 0.1 is 6
// steps), and that rounding is most of the quantised net's error; the
// engine loses nothing by reading QB, as it divides by QA * QB once.
//
// With the mean activations of a sample of training positions, the output
// bias also absorbs the output weights' rounding on average:
// out_b + sum_i (out_w[i] - round(out_w[i] * QB) / QB) * mean_i. The rounding
// errors of 2N weights, each multiplied by an activation that is never
// negative, otherwise add up to an offset the same for every position (8 cp
// for one N = 256 net of the first data).
//
// Evaluation, the side to move's view, in centipawns (quantised_eval):
//
//   acc_p[i] = b1[i] + sum over the perspective's features f of w1[f][i]      (int16: no overflow, below)
//   v_p[i]   = clamp(acc_p[i], 0, QA)
//   SCReLU:  sum = sum_i out_w[i] * v_stm[i]^2 + out_w[N + i] * v_nstm[i]^2   (int32: no overflow, below)
//            x   = sum / QA + out_b
//   CReLU:   x   = sum_i out_w[i] * v_stm[i] + out_w[N + i] * v_nstm[i] + out_b
//   eval     = x * SCALE / (QA * QB)                                        (x * SCALE in 64 bits)
//
// Every "/" is C++'s integer division: the quotient truncated toward zero
// (-7 / 2 = -3). An accumulator may be kept up to date move by move, its
// rows added and taken away in any order in int16: the sums are exact modulo
// 2^16 and every position's final value lies within int16. The engine may form v * out_w in int16 (|out_w| <= 128, so
// |v * out_w| <= 32640) and multiply by v again in int32, as SIMD does.
//
// The quantiser refuses a network for which any of these could overflow:
// an int16 weight, an accumulator (b1 plus the 32 largest |w1| of its unit
// must stay within 32767), |out_w| > 128, or the output sum (SCReLU:
// QA^2 * sum |out_w| <= 2^31 - 1; CReLU: QA * sum |out_w| + |out_b| <= 2^31 -
// 1). The trainer's clipping keeps the first two: |w| <= 1.98 gives
// |w1 * QA| <= 505 and 33 * 505 = 16665 < 32767 (a bias and 32 pieces).
//
// The file (every field little-endian):
//
//   offset            bytes      field
//   0                 8          magic "CORVNNUE"
//   8                 4          format version, 1
//   12                4          N, hidden units per perspective, 1..4096
//   16                4          activation: 0 clipped ReLU, 1 SCReLU
//   20                4          QA
//   24                4          QB
//   28                4          SCALE
//   32                4          feature layout: 1, the 768 features of tools/trainer/features.h
//   36                28         zero
//   64                2*768*N    int16 w1[768][N], feature-major: feature f's N weights at 64 + 2*N*f
//   64 + 1536N        2*N        int16 b1[N]
//   64 + 1538N        2*2N       int16 out_w[2N]: N for the side to move's accumulator, then N for the other's
//   64 + 1542N        4          int32 out_b
//   68 + 1542N        8          FNV-1a 64 of every byte before it (offset 0 basis 0xCBF29CE484222325,
//                                prime 0x100000001B3)
//
// The size is 76 + 1542 N bytes (394,828 for N = 256). A reader refuses a
// file of another size, another magic, version or layout, an unknown
// activation, N out of range, zero QA, QB or SCALE, a reserved byte set or a
// checksum that does not match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/trainer/network.h"

constexpr uint32_t NET_VERSION = 1;
constexpr uint32_t NET_LAYOUT_768 = 1;
constexpr int NET_HEADER_BYTES = 64;
constexpr int NET_MAX_HIDDEN = 4096;
constexpr int DEFAULT_QA = 255, DEFAULT_QB = 64, DEFAULT_SCALE = 400;

struct QuantisedNet {
    int hidden = 0;
    Activation activation = ACTIVATION_SCRELU;
    int qa = DEFAULT_QA, qb = DEFAULT_QB, scale = DEFAULT_SCALE;
    std::vector<int16_t> w1;     // [768][N]
    std::vector<int16_t> b1;     // [N]
    std::vector<int16_t> out_w;  // [2N]
    int32_t out_b = 0;
};

// The largest output factor (at most AUTO_QB_MAX) that keeps every output
// weight within 127 and the output sum within int32: the output layer's
// rounding error falls with it, and an engine reads QB from the file.
constexpr int AUTO_QB_MAX = 1024;
int auto_output_factor(const Network& net, int qa);

// The bounds the quantiser checked, for the net's record.
struct QuantBounds {
    int max_accumulator = 0;  // the largest |b1| + 32 largest |w1| of a unit
    int max_out_w = 0;        // the largest |out_w|
    int64_t max_output = 0;   // the largest |sum| the output layer can form
    double bias_shift = 0;    // the output bias's correction, in units of the output (x 400: centipawns)
};

// False, with the reason, when the network cannot be quantised without an
// overflow (see above). qb 0: auto_output_factor's. mean_activations (2N,
// the side to move's units first; null: none) corrects the output bias.
bool quantise_network(const Network& net, int qa, int qb, int scale, QuantisedNet& q, QuantBounds& bounds,
                      std::string& error, const std::vector<double>* mean_activations = nullptr);
// The evaluation exactly as the engine computes it (see above).
int quantised_eval(const QuantisedNet& q, const Sample& sample);

std::vector<uint8_t> net_bytes(const QuantisedNet& q);
bool parse_net(const std::vector<uint8_t>& bytes, QuantisedNet& q, std::string& error);
bool write_net(const std::string& path, const QuantisedNet& q, std::string& error);
bool read_net(const std::string& path, QuantisedNet& q, std::string& error);
size_t net_file_bytes(int hidden);
