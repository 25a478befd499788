// The run's options, schedule, epochs and record.
#include "tools/trainer/train.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tools/datagen/record.h"

namespace {

bool parse_double(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == 0 && std::isfinite(value);
}

bool parse_long(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == 0;
}

bool parse_drops(const std::string& text, std::vector<int>& drops) {
    drops.clear();
    if (text == "none") return true;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        long long e = 0;
        if (!parse_long(item, e) || e < 1 || e > 1000000) return false;
        drops.push_back(int(e));
    }
    return !drops.empty();
}

std::string fixed(double x, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, x);
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string train_usage() {
    return "training options:\n"
           "  --data PATH            a record file or a folder of them (its *.bin); again for more\n"
           "  --out BASE             writes BASE.nnue, BASE.txt and BASE-checkpoints/epoch-K.ckpt\n"
           "  --resume CKPT          go on from a checkpoint (the same options; --epochs may grow)\n"
           "  --hidden N             units per perspective (256)\n"
           "  --activation A         screlu or crelu (screlu)\n"
           "  --epochs E             passes over the training set (20)\n"
           "  --batch B              positions a step (16384)\n"
           "  --threads T            0: every core (0)\n"
           "  --result-weight W      target = W * result + (1 - W) * sigmoid(score / 400) (0.25)\n"
           "  --lr X                 AdamW's first rate (0.001)\n"
           "  --schedule S           step or cosine (step)\n"
           "  --lr-drops E1,E2,...   step: the rate times --lr-gamma after each of these epochs\n"
           "                         (\"none\"; default: one after 3/4 of the epochs)\n"
           "  --lr-gamma G           step: the factor (0.1)\n"
           "  --lr-final F           cosine: the last rate as a fraction of the first (0.01)\n"
           "  --weight-decay D       decoupled, on the weights (0.01)\n"
           "  --clip C               |first-layer weights and biases| (1.98)\n"
           "  --output-clip C        |output weights| (1.98)\n"
           "  --held-out F           fraction held out, in blocks of 1024 records (0.01)\n"
           "  --max-score S          positions scored beyond +-S centipawns are skipped (10000)\n"
           "  --seed S               the first weights, the split, the epochs' orders (1)\n"
           "  --qa A                 the first layer's quantisation factor (255)\n"
           "  --qb B                 the output layer's, or auto: the largest that fits (auto)\n";
}

bool parse_train_options(const std::vector<std::string>& args, TrainOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& key = args[i];
        if (i + 1 >= args.size()) {
            error = key + ": needs a value";
            return false;
        }
        const std::string& value = args[++i];
        double x = 0;
        long long n = 0;
        const bool number = parse_double(value, x);
        const bool whole = parse_long(value, n);
        auto bad = [&](const std::string& want) {
            error = key + " " + value + ": " + want;
            return false;
        };
        if (key == "--data") o.data.push_back(value);
        else if (key == "--out") o.out = value;
        else if (key == "--resume") o.resume = value;
        else if (key == "--hidden") {
            if (!whole || n < 1 || n > NET_MAX_HIDDEN) return bad("a whole number from 1 to 4096");
            o.hidden = int(n);
        } else if (key == "--activation") {
            if (!parse_activation(value, o.activation)) return bad("screlu or crelu");
        } else if (key == "--epochs") {
            if (!whole || n < 1 || n > 1000000) return bad("a whole number from 1");
            o.epochs = int(n);
        } else if (key == "--batch") {
            if (!whole || n < 1 || n > (1 << 26)) return bad("a whole number from 1");
            o.batch = int(n);
        } else if (key == "--threads") {
            if (!whole || n < 0 || n > 1024) return bad("a whole number, 0 for every core");
            o.threads = int(n);
        } else if (key == "--result-weight") {
            if (!number || x < 0 || x > 1) return bad("a number from 0 to 1");
            o.result_weight = float(x);
        } else if (key == "--lr") {
            if (!number || x <= 0) return bad("a positive number");
            o.adamw.lr = float(x);
        } else if (key == "--schedule") {
            if (value == "step") o.schedule = SCHEDULE_STEP;
            else if (value == "cosine") o.schedule = SCHEDULE_COSINE;
            else return bad("step or cosine");
        } else if (key == "--lr-drops") {
            if (!parse_drops(value, o.lr_drops)) return bad("epochs from 1, comma-separated, or none");
            o.lr_drops_given = true;
        } else if (key == "--lr-gamma") {
            if (!number || x <= 0 || x > 1) return bad("a number in (0, 1]");
            o.lr_gamma = float(x);
        } else if (key == "--lr-final") {
            if (!number || x < 0 || x > 1) return bad("a number from 0 to 1");
            o.lr_final = float(x);
        } else if (key == "--weight-decay") {
            if (!number || x < 0 || x >= 1) return bad("a number in [0, 1)");
            o.adamw.weight_decay = float(x);
        } else if (key == "--clip" || key == "--output-clip") {
            if (!number || x <= 0 || x > 64) return bad("a positive number up to 64");
            (key == "--clip" ? o.adamw.clip : o.adamw.output_clip) = float(x);
        } else if (key == "--held-out") {
            if (!number || x < 0 || x >= 1) return bad("a fraction in [0, 1)");
            o.held_out = x;
        } else if (key == "--max-score") {
            if (!whole || n < 0 || n > 32767) return bad("a whole number from 0 to 32767");
            o.max_score = int(n);
        } else if (key == "--seed") {
            if (!whole || n < 0) return bad("a whole number from 0");
            o.seed = uint64_t(n);
        } else if (key == "--qa" || (key == "--qb" && value != "auto")) {
            if (!whole || n < 1 || n > 32767) return bad("a whole number from 1 to 32767");
            (key == "--qa" ? o.qa : o.qb) = int(n);
        } else if (key == "--qb") {
            o.qb = 0;
        } else {
            error = "unknown option " + key;
            return false;
        }
    }
    return true;
}

std::vector<int> lr_drop_epochs(const TrainOptions& o) {
    if (o.lr_drops_given) return o.lr_drops;
    const int at = o.epochs * 3 / 4;
    return at >= 1 ? std::vector<int>{at} : std::vector<int>{};
}

double learning_rate(const TrainOptions& o, int epoch, double progress) {
    const double first = o.adamw.lr;
    if (o.schedule == SCHEDULE_COSINE) {
        const double t = std::min(1.0, (epoch - 1 + progress) / o.epochs);
        const double last = first * o.lr_final;
        return last + (first - last) * 0.5 * (1 + std::cos(M_PI * t));
    }
    double lr = first;
    for (int drop : lr_drop_epochs(o))
        if (epoch > drop) lr *= o.lr_gamma;
    return lr;
}

SampleSource dataset_source(const Dataset& data, const std::vector<uint64_t>& list, float result_weight) {
    return [&data, &list, result_weight](uint64_t begin, uint64_t end, Sample* out) {
        // The records lie anywhere in gigabytes: ask for them all before
        // decoding the first.
        for (uint64_t i = begin; i < end; ++i) __builtin_prefetch(record_bytes(data, list[i]));
        for (uint64_t i = begin; i < end; ++i) decode_sample(record_bytes(data, list[i]), result_weight, out[i - begin]);
    };
}

bool train_epochs(const TrainOptions& o, Dataset& data, TrainState& state, BatchTrainer& trainer,
                  const std::string& checkpoint_dir, std::ostream& log, std::string& error) {
    for (int epoch = state.epochs_done + 1; epoch <= o.epochs; ++epoch) {
        shuffle_epoch(data, o.seed, epoch);
        const SampleSource source = dataset_source(data, data.train, o.result_weight);
        const uint64_t total = data.train.size();
        const auto start = std::chrono::steady_clock::now();
        double loss = 0, shown = 0;
        AdamWOptions step = o.adamw;
        const double first_lr = learning_rate(o, epoch, 0);
        for (uint64_t begin = 0; begin < total; begin += uint64_t(o.batch)) {
            const uint64_t end = std::min<uint64_t>(begin + uint64_t(o.batch), total);
            step.lr = float(learning_rate(o, epoch, double(begin) / double(total)));
            loss += compute_gradients(trainer, state.net, source, begin, end);
            adamw_step(trainer, state, step, end - begin);
            const double elapsed = seconds_since(start);
            if (elapsed - shown >= 30) {
                shown = elapsed;
                log << "epoch " << epoch << ": " << fixed(100.0 * double(end) / double(total), 1) << " %, loss "
                    << fixed(loss / double(end), 6) << ", " << fixed(double(end) / elapsed, 0) << " positions/s"
                    << std::endl;
            }
        }
        EpochLog e;
        e.epoch = epoch;
        e.lr = first_lr;
        e.train_loss = loss / double(total);
        e.positions = total;
        e.seconds = seconds_since(start);
        const SampleSource held = dataset_source(data, data.held_out, o.result_weight);
        e.held_out_loss = data.held_out.empty() ? -1 : mean_loss(trainer, state.net, held, data.held_out.size());
        state.log.push_back(e);
        state.epochs_done = epoch;
        log << "epoch " << epoch << "/" << o.epochs << "  lr " << e.lr << "  train loss " << fixed(e.train_loss, 6)
            << "  held-out loss " << (e.held_out_loss < 0 ? std::string("(none)") : fixed(e.held_out_loss, 6))
            << "  " << fixed(double(total) / e.seconds, 0) << " positions/s  " << fixed(e.seconds, 1) << " s"
            << std::endl;
        if (!checkpoint_dir.empty()) {
            std::error_code code;
            std::filesystem::create_directories(checkpoint_dir, code);
            const std::string path = checkpoint_dir + "/epoch-" + std::to_string(epoch) + ".ckpt";
            if (!write_checkpoint(path, state, error)) return false;
        }
    }
    return true;
}

std::vector<double> mean_activations(BatchTrainer& trainer, const Network& net, const SampleSource& source,
                                     uint64_t count) {
    // A sum per chunk, added up in order: the same bias whatever the threads.
    const size_t n = size_t(net.hidden), chunk = size_t(trainer.chunk);
    std::vector<std::vector<double>> sums((count + chunk - 1) / chunk, std::vector<double>(2 * n, 0.0));
    std::atomic<size_t> next{0};
    run_pool(trainer.pool, [&](int thread) {
        ThreadBuffers& b = trainer.buffers[thread];
        float* acc = b.scratch.data();
        for (;;) {
            const size_t c = next.fetch_add(1);
            if (c >= sums.size()) break;
            const uint64_t first = c * chunk, last = std::min<uint64_t>(first + chunk, count);
            source(first, last, b.samples.data());
            for (uint64_t i = 0; i < last - first; ++i) {
                network_output(net, b.samples[i], acc, acc + n);
                for (size_t u = 0; u < 2 * n; ++u) sums[c][u] += activate(net.activation, acc[u]);
            }
        }
    });
    std::vector<double> mean(2 * n, 0.0);
    for (const std::vector<double>& s : sums)
        for (size_t u = 0; u < 2 * n; ++u) mean[u] += s[u];
    for (double& m : mean) m /= double(std::max<uint64_t>(count, 1));
    return mean;
}

std::vector<uint64_t> training_sample(const Dataset& data, uint64_t most) {
    const uint64_t size = data.train_set.size(), count = std::min(size, most);
    std::vector<uint64_t> sample(count);
    for (uint64_t i = 0; i < count; ++i) sample[i] = data.train_set[i * size / count];
    return sample;
}

Agreement measure_agreement(BatchTrainer& trainer, const Network& net, const QuantisedNet& q,
                            const SampleSource& source, uint64_t count) {
    std::atomic<uint64_t> next{0};
    std::vector<double> worst(trainer.buffers.size(), 0.0), sum(trainer.buffers.size(), 0.0),
        signed_sum(trainer.buffers.size(), 0.0);
    run_pool(trainer.pool, [&](int thread) {
        ThreadBuffers& b = trainer.buffers[thread];
        for (;;) {
            const uint64_t first = next.fetch_add(uint64_t(trainer.chunk));
            if (first >= count) break;
            const uint64_t last = std::min<uint64_t>(first + uint64_t(trainer.chunk), count);
            source(first, last, b.samples.data());
            for (uint64_t i = 0; i < last - first; ++i) {
                const Sample& s = b.samples[i];
                const double f = EVAL_SCALE * double(network_output(net, s, b.scratch.data(), b.scratch.data() + net.hidden));
                const double d = double(quantised_eval(q, s)) - f;
                worst[thread] = std::max(worst[thread], std::fabs(d));
                sum[thread] += std::fabs(d);
                signed_sum[thread] += d;
            }
        }
    });
    Agreement a;
    a.positions = count;
    for (size_t t = 0; t < worst.size(); ++t) {
        a.max_cp = std::max(a.max_cp, worst[t]);
        a.mean_cp += sum[t];
        a.mean_signed_cp += signed_sum[t];
    }
    if (count) a.mean_cp /= double(count), a.mean_signed_cp /= double(count);
    return a;
}

std::string net_record_text(const NetRecord& r) {
    const TrainOptions& o = *r.options;
    const Dataset& d = *r.data;
    const TrainState& s = *r.state;
    std::ostringstream t;
    t << "# Net " << std::filesystem::path(r.net_path).filename().string() << "\n\n";
    t << "Command: `" << r.command << "`\n\n";
    t << "## Data\n\n";
    for (const DataFile& f : d.files) {
        t << "- " << f.path << ": " << f.count << " records";
        if (f.unfinished) t << " (" << f.unfinished << " more past its progress count, not read)";
        t << "\n";
    }
    t << "\nRecords: " << d.records << "; trained on " << d.train_set.size() << ", held out " << d.held_out.size()
      << " (fraction " << o.held_out << " in blocks of " << HOLDOUT_BLOCK << ", seed " << o.seed << "); skipped "
      << d.invalid << " invalid";
    if (d.invalid) t << " (first: " << d.first_invalid << ")";
    t << " and " << d.out_of_range << " scored beyond +-" << o.max_score << " cp.\n\n";
    t << "## Network\n\n";
    t << "(768 -> " << s.net.hidden << ") x 2 -> 1, " << activation_name(s.net.activation)
      << ", side to move's accumulator first; features: 384 * (colour xor perspective) + 64 * type + (square xor 56 * "
         "perspective), squares a1 = 0 .. h8 = 63.\n";
    t << "Quantised: QA " << r.qa << ", QB " << r.qb << (o.qb ? "" : " (auto)") << ", SCALE " << int(EVAL_SCALE) << "; file " << r.net_bytes
      << " bytes, checksum 0x" << std::hex << r.checksum << std::dec << ".\n";
    if (r.correction_positions)
        t << "Output bias corrected for the output weights' rounding by the mean activations of "
          << r.correction_positions << " training positions: " << fixed(EVAL_SCALE * r.bounds.bias_shift, 2)
          << " cp.\n";
    else
        t << "Output bias not corrected for the output weights' rounding (no data to measure activations on).\n";
    t << "Overflow bounds: largest accumulator " << r.bounds.max_accumulator << " (int16: 32767), largest output weight "
      << r.bounds.max_out_w << " (128), largest output sum " << r.bounds.max_output << " (int32: 2147483647).\n\n";
    t << "## Training\n\n";
    t << "Target: " << o.result_weight << " * result + " << 1 - o.result_weight
      << " * sigmoid(score / 400), the side to move's view; loss: mean (sigmoid(out) - target)^2.\n";
    t << "AdamW: lr " << o.adamw.lr << ", betas " << o.adamw.beta1 << " " << o.adamw.beta2 << ", weight decay "
      << o.adamw.weight_decay << " (weights only); clip " << o.adamw.clip << " (first layer), " << o.adamw.output_clip
      << " (output).\n";
    t << "Schedule: ";
    if (o.schedule == SCHEDULE_COSINE) {
        t << "cosine to " << o.lr_final << " of the first rate";
    } else {
        t << "step, x" << o.lr_gamma << " after epoch(s)";
        const std::vector<int> drops = lr_drop_epochs(o);
        if (drops.empty()) t << " none";
        for (int e : drops) t << ' ' << e;
    }
    t << ".\nEpochs " << s.epochs_done << ", batch " << o.batch << ", " << s.steps << " steps, " << r.threads
      << " threads, seed " << o.seed << ".\n\n";
    t << "| epoch | lr | train loss | held-out loss | positions/s | seconds |\n|---|---|---|---|---|---|\n";
    for (const EpochLog& e : s.log)
        t << "| " << e.epoch << " | " << e.lr << " | " << fixed(e.train_loss, 6) << " | "
          << (e.held_out_loss < 0 ? std::string("-") : fixed(e.held_out_loss, 6)) << " | "
          << fixed(double(e.positions) / std::max(e.seconds, 1e-9), 0) << " | " << fixed(e.seconds, 1) << " |\n";
    if (!s.log.empty() && s.log.back().held_out_loss >= 0)
        t << "\nFinal held-out loss: " << fixed(s.log.back().held_out_loss, 6) << "\n";
    t << "\n## Quantised against float\n\n";
    t << "On " << r.agreement.positions << " held-out positions: |quantised - float| at most "
      << fixed(r.agreement.max_cp, 2) << " cp, " << fixed(r.agreement.mean_cp, 3) << " cp on average; "
      << "quantised - float " << fixed(r.agreement.mean_signed_cp, 3) << " cp on average.\n";
    return t.str();
}
