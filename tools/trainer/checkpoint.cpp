// The checkpoint's bytes.
#include "tools/trainer/checkpoint.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/trainer/binary.h"

namespace {

constexpr char CHECKPOINT_MAGIC[9] = "CORVCKPT";
constexpr uint32_t CHECKPOINT_VERSION = 1;

void put_network(std::vector<uint8_t>& b, const Network& n) {
    for (float f : n.w1) put_f32(b, f);
    for (float f : n.b1) put_f32(b, f);
    for (float f : n.out_w) put_f32(b, f);
    put_f32(b, n.out_b);
}

void get_network(const uint8_t*& p, Network& n, int hidden, Activation a) {
    zero_network(n, hidden, a);
    for (float& f : n.w1) f = get_f32(p), p += 4;
    for (float& f : n.b1) f = get_f32(p), p += 4;
    for (float& f : n.out_w) f = get_f32(p), p += 4;
    n.out_b = get_f32(p);
    p += 4;
}

size_t network_bytes(int hidden) { return 4 * (size_t(FEATURES) * hidden + 3 * size_t(hidden) + 1); }

bool refuse(std::string& error, const std::string& why) {
    error = why;
    return false;
}

}  // namespace

std::string epoch_log_text(const std::vector<EpochLog>& log) {
    std::ostringstream s;
    s.precision(9);
    for (const EpochLog& e : log)
        s << e.epoch << ' ' << e.lr << ' ' << e.train_loss << ' ' << e.held_out_loss << ' ' << e.positions << ' '
          << e.seconds << '\n';
    return s.str();
}

bool parse_epoch_log(const std::string& text, std::vector<EpochLog>& log) {
    log.clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        EpochLog e;
        if (!(words >> e.epoch >> e.lr >> e.train_loss >> e.held_out_loss >> e.positions >> e.seconds)) return false;
        log.push_back(e);
    }
    return true;
}

bool write_checkpoint(const std::string& path, const TrainState& s, std::string& error) {
    std::vector<uint8_t> b(CHECKPOINT_MAGIC, CHECKPOINT_MAGIC + 8);
    put_u32(b, CHECKPOINT_VERSION);
    put_u32(b, uint32_t(s.net.hidden));
    put_u32(b, uint32_t(s.net.activation));
    put_u32(b, uint32_t(s.epochs_done));
    put_u64(b, s.steps);
    put_network(b, s.net);
    put_network(b, s.m);
    put_network(b, s.v);
    const std::string log = epoch_log_text(s.log);
    put_u32(b, uint32_t(log.size()));
    b.insert(b.end(), log.begin(), log.end());
    put_u64(b, fnv1a64(b.data(), b.size()));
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

bool read_checkpoint(const std::string& path, TrainState& s, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(error, path + ": cannot be opened");
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t head = 8 + 4 * 4 + 8;
    if (b.size() < head + 12 || !std::equal(CHECKPOINT_MAGIC, CHECKPOINT_MAGIC + 8, b.begin()))
        return refuse(error, path + ": not a trainer checkpoint");
    const uint8_t* p = b.data() + 8;
    if (get_u32(p) != CHECKPOINT_VERSION) return refuse(error, path + ": checkpoint version " + std::to_string(get_u32(p)));
    const uint32_t hidden = get_u32(p + 4), activation = get_u32(p + 8);
    if (hidden < 1 || hidden > 65536 || activation > ACTIVATION_SCRELU)
        return refuse(error, path + ": a network the trainer does not make");
    const size_t body = head + 3 * network_bytes(int(hidden));
    if (b.size() < body + 12) return refuse(error, path + ": cut short");
    const uint32_t log_bytes = get_u32(b.data() + body);
    if (b.size() != body + 4 + log_bytes + 8) return refuse(error, path + ": cut short or too long");
    if (get_u64(b.data() + b.size() - 8) != fnv1a64(b.data(), b.size() - 8))
        return refuse(error, path + ": the checksum does not match");
    s = TrainState();
    s.epochs_done = int(get_u32(p + 12));
    s.steps = get_u64(p + 16);
    p = b.data() + head;
    get_network(p, s.net, int(hidden), Activation(activation));
    get_network(p, s.m, int(hidden), Activation(activation));
    get_network(p, s.v, int(hidden), Activation(activation));
    const std::string log(reinterpret_cast<const char*>(b.data() + body + 4), log_bytes);
    if (!parse_epoch_log(log, s.log)) return refuse(error, path + ": its epoch log does not read");
    return true;
}
