// The float network the trainer fits: (768 -> N) x 2 -> 1.
//
// Both perspectives share one first layer: a_p = b1 + sum of the rows w1[f]
// of the perspective's active features f (tools/trainer/features.h). The
// output layer sees the side to move's accumulator first:
//
//   out = sum_i out_w[i] * rho(a_stm[i]) + sum_i out_w[N + i] * rho(a_nstm[i]) + out_b
//
//   rho(x) = clamp(x, 0, 1)^2  (SCReLU, the default)  or  clamp(x, 0, 1)  (clipped ReLU)
//
// out is in units of EVAL_SCALE centipawns (the evaluation is 400 * out,
// from the side to move's view), and sigmoid(out) the expected score.
//
// Loss: the mean over the batch of (sigmoid(out) - target)^2, the target
// being the blend of result and score of training_target().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/trainer/features.h"

enum Activation { ACTIVATION_CRELU = 0, ACTIVATION_SCRELU = 1 };
const char* activation_name(Activation activation);  // "crelu", "screlu"
bool parse_activation(const std::string& name, Activation& activation);

struct Network {
    int hidden = 0;                             // N
    Activation activation = ACTIVATION_SCRELU;
    std::vector<float> w1;                      // [FEATURES][N]: row f is feature f's weight into each unit
    std::vector<float> b1;                      // [N]
    std::vector<float> out_w;                   // [2N]: the side to move's units, then the other side's
    float out_b = 0;
};

// A network of N hidden units, weights drawn uniformly from
// +-1/sqrt(fan-in) (768 for the first layer, 2N for the output) by seed,
// biases zero. Adam's moments use the same record: zero_network makes one.
void init_network(Network& net, int hidden, Activation activation, uint64_t seed);
void zero_network(Network& net, int hidden, Activation activation);

// The activation and its derivative (zero outside (0, 1), where it is
// flat).
inline float activate(Activation a, float x) {
    const float c = x < 0 ? 0 : x > 1 ? 1 : x;
    return a == ACTIVATION_SCRELU ? c * c : c;
}
inline float activate_slope(Activation a, float x) {
    if (x <= 0 || x >= 1) return 0;
    return a == ACTIVATION_SCRELU ? 2 * x : 1;
}

inline float sigmoid(float x) { return 1.0f / (1.0f + __builtin_expf(-x)); }

// The network's output for a sample; acc_stm and acc_nstm (N floats each)
// receive the two accumulators before the activation.
float network_output(const Network& net, const Sample& sample, float* acc_stm, float* acc_nstm);
// The same, allocating its own accumulators.
float network_output(const Network& net, const Sample& sample);
// The evaluation in centipawns, the side to move's view: EVAL_SCALE * out.
float network_eval_cp(const Network& net, const Sample& sample);
// The loss of one sample, (sigmoid(out) - target)^2.
inline float sample_loss(float out, float target) {
    const float d = sigmoid(out) - target;
    return d * d;
}
