// The quantiser, the integer evaluation and the net file.
#include "tools/trainer/netfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "tools/trainer/binary.h"

namespace {

constexpr char NET_MAGIC[9] = "CORVNNUE";
constexpr int64_t INT32_TOP = 2147483647;

bool refuse(std::string& error, const std::string& why) {
    error = why;
    return false;
}

// x * factor rounded, halves away from zero; false past int16.
bool to_int16(float x, int factor, int16_t& out) {
    const long v = std::lround(double(x) * factor);
    if (v < -32767 || v > 32767) return false;
    out = int16_t(v);
    return true;
}

}  // namespace

int auto_output_factor(const Network& net, int qa) {
    double largest = 0, sum = 0;
    for (float w : net.out_w) {
        largest = std::max(largest, double(std::fabs(w)));
        sum += std::fabs(w);
    }
    const double top = net.activation == ACTIVATION_SCRELU ? double(qa) * qa : double(qa);
    // Rounding adds at most half a step a weight: leave room for it.
    const double by_weight = largest > 0 ? 127.0 / largest : AUTO_QB_MAX;
    const double by_sum = (double(INT32_TOP) / top - 0.5 * double(net.out_w.size())) / std::max(sum, 1e-30);
    const double by_bias = double(INT32_TOP) / 2 / (double(qa) * std::max(double(std::fabs(net.out_b)), 1e-30));
    return int(std::max(1.0, std::min({double(AUTO_QB_MAX), by_weight, by_sum, by_bias})));
}

size_t net_file_bytes(int hidden) { return size_t(NET_HEADER_BYTES) + size_t(hidden) * 1542 + 12; }

bool quantise_network(const Network& net, int qa, int qb, int scale, QuantisedNet& q, QuantBounds& bounds,
                      std::string& error, const std::vector<double>* mean_activations) {
    const int n = net.hidden;
    if (qb == 0) qb = auto_output_factor(net, qa);
    q = QuantisedNet();
    q.hidden = n;
    q.activation = net.activation;
    q.qa = qa;
    q.qb = qb;
    q.scale = scale;
    q.w1.resize(net.w1.size());
    q.b1.resize(net.b1.size());
    q.out_w.resize(net.out_w.size());
    for (size_t i = 0; i < net.w1.size(); ++i)
        if (!to_int16(net.w1[i], qa, q.w1[i]))
            return refuse(error, "a first-layer weight past int16: " + std::to_string(net.w1[i]));
    for (int i = 0; i < n; ++i)
        if (!to_int16(net.b1[i], qa, q.b1[i]))
            return refuse(error, "a first-layer bias past int16: " + std::to_string(net.b1[i]));
    for (int i = 0; i < 2 * n; ++i)
        if (!to_int16(net.out_w[i], qb, q.out_w[i]))
            return refuse(error, "an output weight past int16: " + std::to_string(net.out_w[i]));
    bounds = QuantBounds();
    if (mean_activations && mean_activations->size() == net.out_w.size())
        for (size_t i = 0; i < net.out_w.size(); ++i)
            bounds.bias_shift += (double(net.out_w[i]) - double(q.out_w[i]) / qb) * (*mean_activations)[i];
    const double bias = std::round((double(net.out_b) + bounds.bias_shift) * qa * qb);
    if (std::fabs(bias) > double(INT32_TOP)) return refuse(error, "the output bias past int32");
    q.out_b = int32_t(bias);

    // The accumulators: the bias and the 32 largest weights of each unit
    // (a record has at most 32 pieces).
    std::vector<int> column(FEATURES);
    for (int i = 0; i < n; ++i) {
        for (int f = 0; f < FEATURES; ++f) column[f] = std::abs(int(q.w1[size_t(f) * n + i]));
        std::partial_sort(column.begin(), column.begin() + MAX_ACTIVE, column.end(), std::greater<int>());
        int worst = std::abs(int(q.b1[i]));
        for (int k = 0; k < MAX_ACTIVE; ++k) worst += column[k];
        bounds.max_accumulator = std::max(bounds.max_accumulator, worst);
    }
    if (bounds.max_accumulator > 32767)
        return refuse(error, "an accumulator can reach " + std::to_string(bounds.max_accumulator) +
                                 ", past int16: clip the first layer's weights closer");
    int64_t out_sum = 0;
    for (int16_t w : q.out_w) {
        bounds.max_out_w = std::max(bounds.max_out_w, std::abs(int(w)));
        out_sum += std::abs(int(w));
    }
    if (bounds.max_out_w > 128)
        return refuse(error, "an output weight of " + std::to_string(bounds.max_out_w) +
                                 ", past 128: its product with an activation leaves int16");
    const int64_t top = net.activation == ACTIVATION_SCRELU ? int64_t(qa) * qa : qa;
    bounds.max_output = top * out_sum;
    const int64_t x = (net.activation == ACTIVATION_SCRELU ? bounds.max_output / qa : bounds.max_output) +
                      std::abs(int64_t(q.out_b));
    if (bounds.max_output > INT32_TOP || x > INT32_TOP)
        return refuse(error, "the output layer's sum can reach " + std::to_string(bounds.max_output) +
                                 ", past int32: clip the output weights closer");
    return true;
}

int quantised_eval(const QuantisedNet& q, const Sample& s) {
    const int n = q.hidden;
    std::vector<int32_t> acc(2 * size_t(n));
    int32_t* stm = acc.data();
    int32_t* nstm = acc.data() + n;
    for (int i = 0; i < n; ++i) stm[i] = nstm[i] = q.b1[i];
    for (int k = 0; k < s.count; ++k) {
        const int16_t* a = &q.w1[size_t(s.stm[k]) * n];
        const int16_t* b = &q.w1[size_t(s.nstm[k]) * n];
        for (int i = 0; i < n; ++i) {
            stm[i] += a[i];
            nstm[i] += b[i];
        }
    }
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t vs = std::clamp<int32_t>(stm[i], 0, q.qa);
        const int64_t vn = std::clamp<int32_t>(nstm[i], 0, q.qa);
        if (q.activation == ACTIVATION_SCRELU)
            sum += q.out_w[i] * vs * vs + q.out_w[n + i] * vn * vn;
        else
            sum += q.out_w[i] * vs + q.out_w[n + i] * vn;
    }
    if (q.activation == ACTIVATION_SCRELU) sum /= q.qa;
    sum += q.out_b;
    return int(sum * q.scale / (int64_t(q.qa) * q.qb));
}

std::vector<uint8_t> net_bytes(const QuantisedNet& q) {
    std::vector<uint8_t> b;
    b.reserve(net_file_bytes(q.hidden));
    b.insert(b.end(), NET_MAGIC, NET_MAGIC + 8);
    put_u32(b, NET_VERSION);
    put_u32(b, uint32_t(q.hidden));
    put_u32(b, uint32_t(q.activation));
    put_u32(b, uint32_t(q.qa));
    put_u32(b, uint32_t(q.qb));
    put_u32(b, uint32_t(q.scale));
    put_u32(b, NET_LAYOUT_768);
    b.resize(NET_HEADER_BYTES, 0);
    for (int16_t v : q.w1) put_u16(b, uint16_t(v));
    for (int16_t v : q.b1) put_u16(b, uint16_t(v));
    for (int16_t v : q.out_w) put_u16(b, uint16_t(v));
    put_u32(b, uint32_t(q.out_b));
    put_u64(b, fnv1a64(b.data(), b.size()));
    return b;
}

bool parse_net(const std::vector<uint8_t>& b, QuantisedNet& q, std::string& error) {
    q = QuantisedNet();
    if (b.size() < size_t(NET_HEADER_BYTES))
        return refuse(error, std::to_string(b.size()) + " bytes, shorter than the header");
    if (!std::equal(NET_MAGIC, NET_MAGIC + 8, b.begin())) return refuse(error, "not a Corvane net (magic)");
    const uint8_t* h = b.data();
    if (get_u32(h + 8) != NET_VERSION) return refuse(error, "format version " + std::to_string(get_u32(h + 8)));
    const uint32_t hidden = get_u32(h + 12), activation = get_u32(h + 16);
    if (hidden < 1 || hidden > uint32_t(NET_MAX_HIDDEN)) return refuse(error, "N = " + std::to_string(hidden));
    if (activation > ACTIVATION_SCRELU) return refuse(error, "activation " + std::to_string(activation));
    const uint32_t qa = get_u32(h + 20), qb = get_u32(h + 24), scale = get_u32(h + 28);
    if (!qa || !qb || !scale || qa > 32767 || qb > 32767 || scale > 32767)
        return refuse(error, "QA, QB or SCALE out of range");
    if (get_u32(h + 32) != NET_LAYOUT_768) return refuse(error, "feature layout " + std::to_string(get_u32(h + 32)));
    for (int i = 36; i < NET_HEADER_BYTES; ++i)
        if (h[i]) return refuse(error, "a reserved header byte set");
    const size_t want = net_file_bytes(int(hidden));
    if (b.size() != want)
        return refuse(error, std::to_string(b.size()) + " bytes where N = " + std::to_string(hidden) + " needs " +
                                 std::to_string(want));
    if (get_u64(h + want - 8) != fnv1a64(h, want - 8)) return refuse(error, "the checksum does not match");
    q.hidden = int(hidden);
    q.activation = Activation(activation);
    q.qa = int(qa);
    q.qb = int(qb);
    q.scale = int(scale);
    const uint8_t* p = h + NET_HEADER_BYTES;
    auto take = [&p](std::vector<int16_t>& v, size_t count) {
        v.resize(count);
        for (size_t i = 0; i < count; ++i, p += 2) v[i] = int16_t(get_u16(p));
    };
    take(q.w1, size_t(FEATURES) * hidden);
    take(q.b1, hidden);
    take(q.out_w, 2 * size_t(hidden));
    q.out_b = int32_t(get_u32(p));
    return true;
}

bool write_net(const std::string& path, const QuantisedNet& q, std::string& error) {
    const std::vector<uint8_t> b = net_bytes(q);
    const std::string fresh = path + ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        out.flush();
        if (!out) return refuse(error, fresh + ": cannot be written");
    }
    if (std::rename(fresh.c_str(), path.c_str()) != 0) return refuse(error, path + ": cannot be replaced");
    return true;
}

bool read_net(const std::string& path, QuantisedNet& q, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(error, path + ": cannot be opened");
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!parse_net(b, q, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
