// The float network: its start and its forward pass outside the training
// loop (the held-out loss, the quantiser's comparison, the tests).
#include "tools/trainer/network.h"

#include <cmath>
#include <random>

const char* activation_name(Activation a) { return a == ACTIVATION_SCRELU ? "screlu" : "crelu"; }

bool parse_activation(const std::string& name, Activation& a) {
    if (name == "screlu") a = ACTIVATION_SCRELU;
    else if (name == "crelu") a = ACTIVATION_CRELU;
    else return false;
    return true;
}

void zero_network(Network& net, int hidden, Activation activation) {
    net.hidden = hidden;
    net.activation = activation;
    net.w1.assign(size_t(FEATURES) * hidden, 0.0f);
    net.b1.assign(size_t(hidden), 0.0f);
    net.out_w.assign(size_t(2) * hidden, 0.0f);
    net.out_b = 0;
}

void init_network(Network& net, int hidden, Activation activation, uint64_t seed) {
    zero_network(net, hidden, activation);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> first(-1.0f / std::sqrt(float(FEATURES)), 1.0f / std::sqrt(float(FEATURES)));
    std::uniform_real_distribution<float> second(-1.0f / std::sqrt(2.0f * hidden), 1.0f / std::sqrt(2.0f * hidden));
    for (float& w : net.w1) w = first(rng);
    for (float& w : net.out_w) w = second(rng);
}

float network_output(const Network& net, const Sample& s, float* acc_stm, float* acc_nstm) {
    const int n = net.hidden;
    for (int i = 0; i < n; ++i) acc_stm[i] = acc_nstm[i] = net.b1[i];
    for (int k = 0; k < s.count; ++k) {
        const float* a = &net.w1[size_t(s.stm[k]) * n];
        const float* b = &net.w1[size_t(s.nstm[k]) * n];
        for (int i = 0; i < n; ++i) {
            acc_stm[i] += a[i];
            acc_nstm[i] += b[i];
        }
    }
    float out = net.out_b;
    for (int i = 0; i < n; ++i)
        out += net.out_w[i] * activate(net.activation, acc_stm[i]) +
               net.out_w[n + i] * activate(net.activation, acc_nstm[i]);
    return out;
}

float network_output(const Network& net, const Sample& s) {
    std::vector<float> acc(2 * size_t(net.hidden));
    return network_output(net, s, acc.data(), acc.data() + net.hidden);
}

float network_eval_cp(const Network& net, const Sample& s) { return EVAL_SCALE * network_output(net, s); }
