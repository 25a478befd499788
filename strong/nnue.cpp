// The net file's reader and writer, its checks, the output layer and the
// evaluation from scratch.
#include "strong/nnue.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "strong/nnue_simd.h"

namespace strong {

namespace {

constexpr char MAGIC[9] = "CORVNNUE";
constexpr int64_t INT32_TOP = 2147483647;

uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get_u64(const uint8_t* p) { return uint64_t(get_u32(p)) | uint64_t(get_u32(p + 4)) << 32; }
void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint64_t fnv1a64(const uint8_t* p, size_t n) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

bool refuse(std::string& error, const std::string& why) {
    error = why;
    return false;
}

// The checks that make the integer evaluation exact in the widths the
// kernels use: a unit's bias and its 32 largest first-layer weights within
// int16 (so no accumulator of a real position wraps), an activation times an
// output weight within int16 (the SIMD sets form that product there), and
// the output sum within int32.
bool values_in_range(const Net& net, std::string& error) {
    const int n = net.hidden;
    std::vector<int> column(NNUE_FEATURES);
    for (int i = 0; i < n; ++i) {
        for (int f = 0; f < NNUE_FEATURES; ++f) column[f] = std::abs(int(net.w1[size_t(f) * n + i]));
        std::nth_element(column.begin(), column.begin() + NNUE_MAX_PIECES, column.end(), std::greater<int>());
        int worst = std::abs(int(net.b1[i]));
        for (int k = 0; k < NNUE_MAX_PIECES; ++k) worst += column[k];
        if (worst > 32767)
            return refuse(error, "unit " + std::to_string(i) + "'s accumulator can reach " + std::to_string(worst) +
                                     ", past int16");
    }
    int64_t largest = 0, sum = 0;
    for (int16_t w : net.out_w) {
        largest = std::max<int64_t>(largest, std::abs(int(w)));
        sum += std::abs(int(w));
    }
    if (largest * net.qa > 32767)
        return refuse(error, "an output weight of " + std::to_string(largest) + " times QA " +
                                 std::to_string(net.qa) + " is past int16");
    const int64_t top = net.activation == NNUE_SCRELU ? int64_t(net.qa) * net.qa : net.qa;
    if (top * sum > INT32_TOP) return refuse(error, "the output sum can pass int32");
    return true;
}

}  // namespace

bool parse_net(const uint8_t* b, size_t size, Net& net, std::string& error) {
    net = Net();
    if (size < size_t(NNUE_HEADER_BYTES))
        return refuse(error, "truncated: " + std::to_string(size) + " bytes, shorter than the header");
    if (std::memcmp(b, MAGIC, 8) != 0) return refuse(error, "wrong magic: not a Corvane net");
    if (get_u32(b + 8) != NNUE_VERSION) return refuse(error, "format version " + std::to_string(get_u32(b + 8)));
    const uint32_t hidden = get_u32(b + 12), activation = get_u32(b + 16);
    if (hidden < 1 || hidden > uint32_t(NNUE_MAX_HIDDEN))
        return refuse(error, "N = " + std::to_string(hidden) + " out of range");
    if (activation != NNUE_CRELU && activation != NNUE_SCRELU)
        return refuse(error, "unknown activation " + std::to_string(activation));
    const uint32_t qa = get_u32(b + 20), qb = get_u32(b + 24), scale = get_u32(b + 28);
    if (!qa || !qb || !scale || qa > 32767 || qb > 32767 || scale > 32767)
        return refuse(error, "QA, QB or SCALE out of range");
    if (get_u32(b + 32) != NNUE_LAYOUT_768)
        return refuse(error, "unknown feature layout " + std::to_string(get_u32(b + 32)));
    for (int i = 36; i < NNUE_HEADER_BYTES; ++i)
        if (b[i]) return refuse(error, "a reserved header byte set");
    const size_t want = nnue_file_bytes(int(hidden));
    if (size != want)
        return refuse(error, std::string(size < want ? "truncated: " : "wrong size: ") + std::to_string(size) +
                                 " bytes where N = " + std::to_string(hidden) + " needs " + std::to_string(want));
    if (get_u64(b + want - 8) != fnv1a64(b, want - 8)) return refuse(error, "the checksum does not match");
    net.hidden = int(hidden);
    net.activation = int(activation);
    net.qa = int(qa);
    net.qb = int(qb);
    net.scale = int(scale);
    net.checksum = get_u64(b + want - 8);
    const uint8_t* p = b + NNUE_HEADER_BYTES;
    auto take = [&p](std::vector<int16_t>& v, size_t count) {
        v.resize(count);
        for (size_t i = 0; i < count; ++i, p += 2) v[i] = int16_t(uint16_t(p[0] | p[1] << 8));
    };
    take(net.w1, size_t(NNUE_FEATURES) * hidden);
    take(net.b1, hidden);
    take(net.out_w, 2 * size_t(hidden));
    net.out_b = int32_t(get_u32(p));
    if (!values_in_range(net, error)) {
        net = Net();
        return false;
    }
    return true;
}

bool read_net_file(const std::string& path, Net& net, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(error, "cannot be opened");
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!parse_net(b.data(), b.size(), net, error)) return false;
    net.source = path;
    return true;
}

std::vector<uint8_t> net_file(const Net& net) {
    std::vector<uint8_t> b(MAGIC, MAGIC + 8);
    for (uint32_t v : {NNUE_VERSION, uint32_t(net.hidden), uint32_t(net.activation), uint32_t(net.qa),
                       uint32_t(net.qb), uint32_t(net.scale), NNUE_LAYOUT_768})
        put_u32(b, v);
    b.resize(NNUE_HEADER_BYTES, 0);
    for (const std::vector<int16_t>* part : {&net.w1, &net.b1, &net.out_w})
        for (int16_t v : *part) {
            b.push_back(uint8_t(uint16_t(v)));
            b.push_back(uint8_t(uint16_t(v) >> 8));
        }
    put_u32(b, uint32_t(net.out_b));
    const uint64_t sum = fnv1a64(b.data(), b.size());
    put_u32(b, uint32_t(sum));
    put_u32(b, uint32_t(sum >> 32));
    return b;
}

int32_t net_output(const Net& net, const int16_t* stm, const int16_t* nstm, const NnueKernels& k) {
    const int n = net.hidden;
    const int16_t* w = net.out_w.data();
    int64_t x;
    if (net.activation == NNUE_SCRELU)
        x = (int64_t(k.screlu(stm, w, n, net.qa)) + k.screlu(nstm, w + n, n, net.qa)) / net.qa + net.out_b;
    else
        x = int64_t(k.crelu(stm, w, n, net.qa)) + k.crelu(nstm, w + n, n, net.qa) + net.out_b;
    const int64_t eval = x * net.scale / (int64_t(net.qa) * net.qb);
    return int32_t(std::clamp<int64_t>(eval, -INT32_TOP, INT32_TOP));
}

int32_t net_output(const Net& net, const int16_t* stm, const int16_t* nstm) {
    return net_output(net, stm, nstm, nnue_kernels());
}

void net_refresh(const Net& net, const Position& pos, int perspective, int16_t* out, const NnueKernels& k) {
    const int n = net.hidden;
    const int16_t* rows[64];
    int count = 0;
    for (int colour : {WHITE, BLACK})
        for (int type = PAWN; type <= KING; ++type)
            for (uint64_t set = pos.code_squares[colour | type]; set; set &= set - 1)
                rows[count++] = &net.w1[size_t(nnue_feature(perspective, colour | type, __builtin_ctzll(set))) * n];
    k.update(out, net.b1.data(), rows, count, nullptr, 0, n);
}

int32_t net_evaluate(const Net& net, const Position& pos) { return net_evaluate_without(net, pos, -1); }

int32_t net_evaluate_without(const Net& net, const Position& pos, int q) {
    const int n = net.hidden;
    std::vector<int16_t> acc(2 * size_t(n));
    const int stm = pos.side_to_move == BLACK ? 1 : 0;
    const NnueKernels& k = nnue_kernels();
    for (int side = 0; side < 2; ++side) {
        const int perspective = side == 0 ? stm : stm ^ 1;
        int16_t* a = acc.data() + side * n;
        net_refresh(net, pos, perspective, a, k);
        if (q >= 0 && pos.board[q].piece) {
            const int16_t* row = &net.w1[size_t(nnue_feature(perspective, pos.board[q].piece->code, q)) * n];
            k.update(a, a, nullptr, 0, &row, 1, n);
        }
    }
    return net_output(net, acc.data(), acc.data() + n);
}

// The generated file of the build (cmake/embed-net.cmake): the bytes of
// nets/default.nnue, or none.
extern const unsigned char EMBEDDED_NET[];
extern const size_t EMBEDDED_NET_BYTES;

std::shared_ptr<const Net> embedded_net(std::string& error) {
    error.clear();
    if (EMBEDDED_NET_BYTES == 0) return nullptr;
    auto net = std::make_shared<Net>();
    if (!parse_net(EMBEDDED_NET, EMBEDDED_NET_BYTES, *net, error)) return nullptr;
    net->source = "embedded";
    return net;
}

}  // namespace strong
