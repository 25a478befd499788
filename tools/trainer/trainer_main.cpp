// corvane-train: a neural evaluation for corvane-strong from its own games.
//
//   corvane-train --data PATH [--data PATH ...] --out BASE [training options]
//       trains (or, with --resume CKPT, goes on), then writes BASE.nnue (the
//       quantised net, tools/trainer/netfile.h), BASE.txt (its record) and a
//       checkpoint a epoch in BASE-checkpoints/
//   corvane-train --quantise CKPT --out BASE [--data PATH ...] [--qa A] [--qb B|auto]
//       the net and record of a checkpoint; with data, the agreement of the
//       two on its held-out set
//   corvane-train --eval FILE
//       the evaluation (centipawns, side to move) of each FEN read from the
//       input, by a net file (quantised, as the engine computes it) or a
//       checkpoint (float)
//   corvane-train --bench [--data PATH ...] [--hidden N] [--threads T] [--batch B] [--batches K]
//       training speed, in positions a second (on made-up boards without data)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/trainer/synthetic.h"
#include "tools/trainer/train.h"

namespace {

// Training positions the output bias's correction is measured on.
constexpr uint64_t CORRECTION_POSITIONS = 200000;

int usage() {
    std::cerr << "usage: corvane-train --data PATH [--data PATH ...] --out BASE [options]\n"
                 "       corvane-train --quantise CKPT --out BASE [--data PATH ...] [--qa A] [--qb B|auto]\n"
                 "       corvane-train --eval FILE < FENs\n"
                 "       corvane-train --bench [--data PATH ...] [--hidden N] [--threads T] [--batch B] [--batches K]\n"
              << train_usage();
    return 2;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return in ? one + " " + five + " " + fifteen : "unknown";
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::string command_line(int argc, char** argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) text += (i ? " " : "") + std::string(argv[i]);
    return text;
}

// Pulls "--key value" out of args; true when it was there.
bool take(std::vector<std::string>& args, const std::string& key, std::string& value) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == key) {
            value = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            return true;
        }
    return false;
}

bool open_data(const TrainOptions& o, int threads, Dataset& data) {
    DataOptions d;
    d.held_out = o.held_out;
    d.seed = o.seed;
    d.max_score = o.max_score;
    d.threads = threads;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (!open_dataset(o.data, d, data, error)) {
        std::cerr << "corvane-train: " << error << std::endl;
        return false;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "data: " << data.files.size() << " files, " << data.records << " records (checked in " << seconds
              << " s): " << data.train_set.size() << " to train on, " << data.held_out.size() << " held out, "
              << data.invalid << " invalid, " << data.out_of_range << " out of range" << std::endl;
    if (data.invalid) std::cout << "first invalid: " << data.first_invalid << std::endl;
    return true;
}

// Quantises, writes the net and its record, prints the agreement.
int finish(const TrainOptions& o, const Dataset& data, const TrainState& state, BatchTrainer& trainer,
           const std::string& command) {
    QuantisedNet q;
    NetRecord r;
    std::string error;
    // The bias correction's activations, on training positions only.
    std::vector<double> means;
    if (!data.train_set.empty()) {
        const std::vector<uint64_t> sample = training_sample(data, CORRECTION_POSITIONS);
        means = mean_activations(trainer, state.net, dataset_source(data, sample, o.result_weight), sample.size());
        r.correction_positions = sample.size();
    }
    if (!quantise_network(state.net, o.qa, o.qb, int(EVAL_SCALE), q, r.bounds, error,
                          means.empty() ? nullptr : &means)) {
        std::cerr << "corvane-train: the network cannot be quantised: " << error << std::endl;
        return 1;
    }
    r.qa = q.qa;
    r.qb = q.qb;
    r.net_path = o.out + ".nnue";
    if (!write_net(r.net_path, q, error)) {
        std::cerr << "corvane-train: " << error << std::endl;
        return 1;
    }
    const std::vector<uint8_t> bytes = net_bytes(q);
    r.net_bytes = bytes.size();
    for (int i = 0; i < 8; ++i) r.checksum |= uint64_t(bytes[bytes.size() - 8 + size_t(i)]) << (8 * i);
    if (!data.held_out.empty())
        r.agreement = measure_agreement(trainer, state.net, q, dataset_source(data, data.held_out, o.result_weight),
                                        data.held_out.size());
    r.command = command;
    r.options = &o;
    r.data = &data;
    r.state = &state;
    r.threads = trainer.pool.size;
    std::ofstream record(o.out + ".txt", std::ios::trunc);
    record << net_record_text(r);
    if (!record) {
        std::cerr << "corvane-train: " << o.out << ".txt: cannot be written" << std::endl;
        return 1;
    }
    std::cout << "net: " << r.net_path << " (" << r.net_bytes << " bytes), record " << o.out << ".txt" << std::endl;
    std::cout << "quantised against float on " << r.agreement.positions << " held-out positions: max "
              << r.agreement.max_cp << " cp, mean " << r.agreement.mean_cp << " cp, mean signed "
              << r.agreement.mean_signed_cp << " cp" << std::endl;
    return 0;
}

int train_main(std::vector<std::string> args, const std::string& command) {
    TrainOptions o;
    std::string error;
    if (!parse_train_options(args, o, error)) {
        std::cerr << "corvane-train: " << error << std::endl;
        return usage();
    }
    if (o.data.empty() || o.out.empty()) return usage();
    const int threads = o.threads > 0 ? o.threads : default_threads();
    Dataset data;
    if (!open_data(o, threads, data)) return 1;
    TrainState state;
    if (!o.resume.empty()) {
        if (!read_checkpoint(o.resume, state, error)) {
            std::cerr << "corvane-train: " << error << std::endl;
            return 1;
        }
        if (state.net.hidden != o.hidden || state.net.activation != o.activation) {
            std::cerr << "corvane-train: " << o.resume << " is a (768 -> " << state.net.hidden << ") x 2 "
                      << activation_name(state.net.activation) << " network: give its --hidden and --activation"
                      << std::endl;
            return 1;
        }
        std::cout << "resuming after epoch " << state.epochs_done << " (" << state.steps << " steps)" << std::endl;
    } else {
        init_network(state.net, o.hidden, o.activation, o.seed);
        zero_network(state.m, o.hidden, o.activation);
        zero_network(state.v, o.hidden, o.activation);
    }
    BatchTrainer trainer;
    start_trainer(trainer, o.hidden, threads);
    std::cout << "training (768 -> " << o.hidden << ") x 2 -> 1 " << activation_name(o.activation) << ", "
              << o.epochs << " epochs, batch " << o.batch << ", " << threads << " threads, result weight "
              << o.result_weight << "; load " << load_average() << std::endl;
    int status = 0;
    if (!train_epochs(o, data, state, trainer, o.out + "-checkpoints", std::cout, error)) {
        std::cerr << "corvane-train: " << error << std::endl;
        status = 1;
    }
    if (!status) status = finish(o, data, state, trainer, command);
    stop_trainer(trainer);
    close_dataset(data);
    return status;
}

int quantise_main(std::vector<std::string> args, const std::string& command) {
    std::string checkpoint, error;
    take(args, "--quantise", checkpoint);
    TrainOptions o;
    if (!parse_train_options(args, o, error)) {
        std::cerr << "corvane-train: " << error << std::endl;
        return usage();
    }
    if (o.out.empty()) return usage();
    TrainState state;
    if (!read_checkpoint(checkpoint, state, error)) {
        std::cerr << "corvane-train: " << error << std::endl;
        return 1;
    }
    o.hidden = state.net.hidden;
    o.activation = state.net.activation;
    const int threads = o.threads > 0 ? o.threads : default_threads();
    Dataset data;
    if (!o.data.empty() && !open_data(o, threads, data)) return 1;
    BatchTrainer trainer;
    start_trainer(trainer, o.hidden, threads);
    const int status = finish(o, data, state, trainer, command);
    stop_trainer(trainer);
    close_dataset(data);
    return status;
}

int eval_main(const std::string& path) {
    QuantisedNet q;
    TrainState state;
    std::string error, net_error;
    const bool quantised = read_net(path, q, net_error);
    if (!quantised && !read_checkpoint(path, state, error)) {
        std::cerr << "corvane-train: " << net_error << "; nor a checkpoint: " << error << std::endl;
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        Sample s;
        if (!sample_of_fen(line, s, error)) {
            std::cout << "error: " << error << std::endl;
            continue;
        }
        if (quantised) std::cout << quantised_eval(q, s) << std::endl;
        else std::cout << network_eval_cp(state.net, s) << std::endl;
    }
    return 0;
}

int bench_main(std::vector<std::string> args) {
    std::string value;
    int batches = 100;
    if (take(args, "--batches", value)) batches = std::max(1, std::atoi(value.c_str()));
    TrainOptions o;
    std::string error;
    if (!parse_train_options(args, o, error)) {
        std::cerr << "corvane-train: " << error << std::endl;
        return usage();
    }
    const int threads = o.threads > 0 ? o.threads : default_threads();
    // The positions: the data's, or made-up boards of 20 to 32 pieces
    // packed as records, read in a random order as the data's would be.
    Dataset data;
    std::vector<uint8_t> packed;
    std::vector<uint64_t> order;
    const uint64_t wanted = uint64_t(batches + 5) * uint64_t(o.batch);
    SampleSource source;
    if (!o.data.empty()) {
        o.held_out = 0;
        if (!open_data(o, threads, data)) return 1;
        shuffle_epoch(data, o.seed, 1);
        source = dataset_source(data, data.train, o.result_weight);
        batches = int(std::min<uint64_t>(uint64_t(batches), data.train.size() / uint64_t(o.batch)) - 5);
        if (batches < 1) {
            std::cerr << "corvane-train: too few positions for a benchmark of this batch" << std::endl;
            return 1;
        }
    } else {
        const size_t count = size_t(std::min<uint64_t>(wanted, 4000000));
        const std::vector<DataRecord> boards = synthetic_records(count, o.seed, 20, 32);
        packed.resize(count * RECORD_BYTES);
        for (size_t i = 0; i < count; ++i) pack_record(boards[i], packed.data() + i * RECORD_BYTES);
        order.resize(size_t(wanted));
        std::mt19937_64 rng(o.seed);
        for (uint64_t& n : order) n = rng() % count;
        source = [&](uint64_t begin, uint64_t end, Sample* out) {
            for (uint64_t i = begin; i < end; ++i) __builtin_prefetch(packed.data() + order[i] * RECORD_BYTES);
            for (uint64_t i = begin; i < end; ++i)
                decode_sample(packed.data() + order[i] * RECORD_BYTES, o.result_weight, out[i - begin]);
        };
    }
    TrainState state;
    init_network(state.net, o.hidden, o.activation, o.seed);
    zero_network(state.m, o.hidden, o.activation);
    zero_network(state.v, o.hidden, o.activation);
    BatchTrainer trainer;
    start_trainer(trainer, o.hidden, threads);
    const std::string load_before = load_average();
    double update_seconds = 0;
    auto step = [&](int b) {
        const uint64_t begin = uint64_t(b) * uint64_t(o.batch);
        compute_gradients(trainer, state.net, source, begin, begin + uint64_t(o.batch));
        const auto update = std::chrono::steady_clock::now();
        adamw_step(trainer, state, o.adamw, uint64_t(o.batch));
        update_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - update).count();
    };
    for (int b = 0; b < 5; ++b) step(b);  // caches and pages warm
    update_seconds = 0;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    for (int b = 5; b < 5 + batches; ++b) step(b);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_start;
    stop_trainer(trainer);
    close_dataset(data);
    const double positions = double(batches) * o.batch;
    // On a loaded machine the threads wait for cores: the processor time
    // says what a core does when it has one.
    std::printf("bench: N %d %s, %d threads, batch %d, %s: %.0f positions in %.2f s = %.0f positions/s; "
                "%.2f s of processor time = %.0f positions a processor-second; the reduction and AdamW %.1f %% "
                "of the time (load before %s, after %s)\n",
                o.hidden, activation_name(o.activation), threads, o.batch,
                o.data.empty() ? "made-up boards of 20-32 pieces" : "the data's positions", positions, seconds,
                positions / seconds, cpu, positions / cpu, 100 * update_seconds / seconds, load_before.c_str(),
                load_average().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string command = command_line(argc, argv);
    if (args.empty()) return usage();
    std::string value;
    if (args[0] == "--eval") return args.size() == 2 ? eval_main(args[1]) : usage();
    if (args[0] == "--bench") return bench_main(std::vector<std::string>(args.begin() + 1, args.end()));
    for (const std::string& a : args)
        if (a == "--quantise") return quantise_main(args, command);
    return train_main(args, command);
}
