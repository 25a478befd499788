// The trainer learns: its gradient (threads' sparse buffers reduced by the
// rows they touched) is the loss's, by finite differences, for every
// parameter group, both activations and either side to move; AdamW decays
// and clips as stated; a run resumed from a checkpoint is the run never
// stopped; a small set whose target is the material balance is learnt to a
// low held-out loss, and the quantised net evaluates it within a stated
// bound of the float one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tools/trainer/synthetic.h"
#include "tools/trainer/train.h"

namespace {

std::vector<Sample> samples_of(const std::vector<DataRecord>& records, float result_weight) {
    std::vector<Sample> out(records.size());
    for (size_t i = 0; i < records.size(); ++i) sample_of(records[i], result_weight, out[i]);
    return out;
}

SampleSource vector_source(const std::vector<Sample>& samples) {
    return [&samples](uint64_t begin, uint64_t end, Sample* out) {
        std::copy(samples.begin() + long(begin), samples.begin() + long(end), out);
    };
}

double loss_of(const Network& net, const std::vector<Sample>& samples) {
    double sum = 0;
    for (const Sample& s : samples) sum += sample_loss(network_output(net, s), s.target);
    return sum / double(samples.size());
}

// Which side of the activation's two kinks each accumulator lies: a finite
// difference across a kink measures neither side's slope.
std::vector<int8_t> activation_regions(const Network& net, const std::vector<Sample>& samples) {
    std::vector<int8_t> regions;
    std::vector<float> acc(2 * size_t(net.hidden));
    for (const Sample& s : samples) {
        network_output(net, s, acc.data(), acc.data() + net.hidden);
        for (float a : acc) regions.push_back(int8_t(a <= 0 ? 0 : a >= 1 ? 2 : 1));
    }
    return regions;
}

// A network whose accumulators fall on every part of the activation:
// below 0, inside, above 1.
Network spread_network(int hidden, Activation a, uint64_t seed) {
    Network net;
    init_network(net, hidden, a, seed);
    std::mt19937_64 rng(seed + 1);
    std::uniform_real_distribution<float> wide(-0.25f, 0.25f), bias(-0.2f, 0.9f), out(-1.5f, 1.5f);
    for (float& w : net.w1) w = wide(rng);
    for (float& b : net.b1) b = bias(rng);
    for (float& w : net.out_w) w = out(rng);
    net.out_b = 0.2f;
    return net;
}

struct GradientCase {
    Activation activation;
    int side;  // 0 White to move, 1 Black, 2 either
};

std::string case_text(const GradientCase& c) {
    static const char* const SIDES[3] = {"White", "Black", "Either"};
    return std::string(activation_name(c.activation)) + "_" + SIDES[c.side] + "ToMove";
}
std::string gradient_case_name(const ::testing::TestParamInfo<GradientCase>& info) { return case_text(info.param); }
void PrintTo(const GradientCase& c, std::ostream* out) { *out << case_text(c); }

class TrainerGradient : public ::testing::TestWithParam<GradientCase> {};

TEST_P(TrainerGradient, MatchesFiniteDifferencesInEveryParameterGroup) {
    const GradientCase c = GetParam();
    const int hidden = 8;
    std::vector<DataRecord> records = synthetic_records(120, 21);
    std::mt19937_64 rng(5);
    for (DataRecord& r : records) r.black_to_move = c.side == 2 ? rng() % 2 : c.side == 1;
    // Targets of the result and the score both, so that neither is trivial.
    const std::vector<Sample> samples = samples_of(records, 0.3f);
    Network net = spread_network(hidden, c.activation, 9);

    // The gradient as training forms it: three threads, chunks of 16.
    BatchTrainer trainer;
    start_trainer(trainer, hidden, 3, 16);
    compute_gradients(trainer, net, vector_source(samples), 0, samples.size());
    Network grad;
    reduce_gradients(trainer, samples.size(), grad);
    stop_trainer(trainer);

    // The coordinates: every unit of the rows the first two samples use
    // (both perspectives), a few random rows, and the rest whole.
    std::vector<int> rows;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < samples[k].count; ++i) {
            rows.push_back(samples[k].stm[i]);
            rows.push_back(samples[k].nstm[i]);
        }
    for (int k = 0; k < 8; ++k) rows.push_back(int(rng() % FEATURES));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    struct Coordinate {
        float* weight;
        float analytic;
        std::string name;
    };
    std::vector<Coordinate> coords;
    for (int f : rows)
        for (int i = 0; i < hidden; ++i)
            coords.push_back({&net.w1[size_t(f) * hidden + i], grad.w1[size_t(f) * hidden + i],
                              "w1[" + std::to_string(f) + "][" + std::to_string(i) + "]"});
    for (int i = 0; i < hidden; ++i) coords.push_back({&net.b1[i], grad.b1[i], "b1[" + std::to_string(i) + "]"});
    for (int i = 0; i < 2 * hidden; ++i)
        coords.push_back({&net.out_w[i], grad.out_w[i], "out_w[" + std::to_string(i) + "]"});
    coords.push_back({&net.out_b, grad.out_b, "out_b"});

    const float h = 1e-3f;
    float largest = 0;
    for (const Coordinate& k : coords) largest = std::max(largest, std::fabs(k.analytic));
    ASSERT_GT(largest, 1e-3f);
    int checked = 0, skipped = 0, nonzero = 0;
    for (const Coordinate& k : coords) {
        const float kept = *k.weight;
        *k.weight = kept + h;
        const double up = loss_of(net, samples);
        const std::vector<int8_t> up_regions = activation_regions(net, samples);
        *k.weight = kept - h;
        const double down = loss_of(net, samples);
        const bool crossed = activation_regions(net, samples) != up_regions;
        *k.weight = kept;
        if (crossed) {
            ++skipped;
            continue;
        }
        const double numeric = (up - down) / (2.0 * double(h));
        EXPECT_NEAR(k.analytic, numeric, 5e-3 * std::fabs(numeric) + 2e-4 * largest) << k.name;
        ++checked;
        nonzero += k.analytic != 0;
    }
    // Few coordinates move an accumulator over a kink; most are checked,
    // and most have a gradient to check.
    EXPECT_LT(skipped, int(coords.size()) / 10);
    EXPECT_GT(nonzero, checked / 2);
    // A feature no record has (a pawn on its own first rank) gets none.
    for (int f : {0, 7, 384 + 56})
        for (int i = 0; i < hidden; ++i) EXPECT_EQ(grad.w1[size_t(f) * hidden + i], 0.0f) << f;
}

INSTANTIATE_TEST_SUITE_P(ActivationsAndSides, TrainerGradient,
                         ::testing::Values(GradientCase{ACTIVATION_SCRELU, 0}, GradientCase{ACTIVATION_SCRELU, 1},
                                           GradientCase{ACTIVATION_SCRELU, 2}, GradientCase{ACTIVATION_CRELU, 0},
                                           GradientCase{ACTIVATION_CRELU, 1}, GradientCase{ACTIVATION_CRELU, 2}),
                         gradient_case_name);

// The buffers of a reduced batch are clear: the next batch's gradient over
// many threads is that batch's alone, as one thread finds it.
TEST(TrainerGradientBuffers, ABatchCarriesNothingOfTheLast) {
    const int hidden = 16;
    const std::vector<Sample> first = samples_of(synthetic_records(300, 1), 0.5f);
    const std::vector<Sample> second = samples_of(synthetic_records(200, 2), 0.5f);
    const Network net = spread_network(hidden, ACTIVATION_SCRELU, 3);
    BatchTrainer many, one;
    start_trainer(many, hidden, 4, 8);
    start_trainer(one, hidden, 1);
    Network ignored, got, want;
    compute_gradients(many, net, vector_source(first), 0, first.size());
    reduce_gradients(many, first.size(), ignored);
    const double loss = compute_gradients(many, net, vector_source(second), 0, second.size());
    reduce_gradients(many, second.size(), got);
    EXPECT_NEAR(loss, compute_gradients(one, net, vector_source(second), 0, second.size()), 1e-9);
    reduce_gradients(one, second.size(), want);
    stop_trainer(many);
    stop_trainer(one);
    auto near = [](const std::vector<float>& a, const std::vector<float>& b) {
        double worst = 0, size = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, double(std::fabs(a[i] - b[i])));
            size = std::max(size, double(std::fabs(b[i])));
        }
        return worst <= 1e-5 * size;
    };
    EXPECT_TRUE(near(got.w1, want.w1));
    EXPECT_TRUE(near(got.b1, want.b1));
    EXPECT_TRUE(near(got.out_w, want.out_w));
    EXPECT_NEAR(got.out_b, want.out_b, 1e-6);
}

// AdamW: a row no sample touches has no gradient and no moment, so only
// the decoupled decay moves it, by (1 - lr * decay) a step; the biases do
// not decay; every weight stays within its clip, and the clip is met.
TEST(TrainerAdamW, DecaysUntouchedWeightsAndClipsEveryWeight) {
    const int hidden = 8;
    const std::vector<Sample> samples = samples_of(synthetic_records(400, 4), 0.0f);
    TrainState s;
    s.net = spread_network(hidden, ACTIVATION_SCRELU, 6);
    zero_network(s.m, hidden, ACTIVATION_SCRELU);
    zero_network(s.v, hidden, ACTIVATION_SCRELU);
    const Network start = s.net;
    AdamWOptions o;
    o.lr = 0.05f;
    o.weight_decay = 0.1f;
    o.clip = 0.3f;
    o.output_clip = 0.5f;
    BatchTrainer trainer;
    start_trainer(trainer, hidden, 2, 32);
    const int steps = 40;
    for (int k = 0; k < steps; ++k) {
        compute_gradients(trainer, s.net, vector_source(samples), 0, samples.size());
        adamw_step(trainer, s, o, samples.size());
    }
    stop_trainer(trainer);
    EXPECT_EQ(s.steps, uint64_t(steps));
    const double factor = std::pow(1.0 - double(o.lr) * o.weight_decay, steps);
    for (int i = 0; i < hidden; ++i)  // feature 0: a pawn on a1, from its own side
        EXPECT_NEAR(s.net.w1[i], std::clamp(start.w1[i], -o.clip, o.clip) * factor, 1e-6);
    int at_clip = 0;
    for (float w : s.net.w1) {
        EXPECT_LE(std::fabs(w), o.clip);
        at_clip += std::fabs(w) == o.clip;
    }
    for (float b : s.net.b1) EXPECT_LE(std::fabs(b), o.clip);
    for (float w : s.net.out_w) {
        EXPECT_LE(std::fabs(w), o.output_clip);
        at_clip += std::fabs(w) == o.output_clip;
    }
    EXPECT_GT(at_clip, 0);
}

// ---- Whole runs ----

void write_records(const std::string& path, const std::vector<DataRecord>& records) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    uint8_t bytes[RECORD_BYTES];
    for (const DataRecord& r : records) {
        pack_record(r, bytes);
        out.write(reinterpret_cast<const char*>(bytes), RECORD_BYTES);
    }
}

struct TrainingRun {
    ScratchDir dir;
    TrainOptions options;
    Dataset data;
    TrainState state;
    std::ostringstream log;
    explicit TrainingRun(size_t records, int hidden) {
        write_records(dir.file("set.bin"), synthetic_records(records, 17));
        options.data = {dir.file("set.bin")};
        options.hidden = hidden;
        options.held_out = 0.1;
        options.result_weight = 0.0f;  // the score alone: the material, exactly learnable
        options.batch = 128;
        options.threads = 4;
        options.adamw.lr = 0.01f;
    }
    void open() {
        DataOptions d;
        d.held_out = options.held_out;
        d.seed = options.seed;
        d.threads = 2;
        std::string error;
        ASSERT_TRUE(open_dataset(options.data, d, data, error)) << error;
        init_network(state.net, options.hidden, options.activation, options.seed);
        zero_network(state.m, options.hidden, options.activation);
        zero_network(state.v, options.hidden, options.activation);
    }
    void train(const std::string& checkpoints = "") {
        BatchTrainer trainer;
        start_trainer(trainer, options.hidden, options.threads, 32);
        std::string error;
        EXPECT_TRUE(train_epochs(options, data, state, trainer, checkpoints, log, error)) << error;
        stop_trainer(trainer);
    }
    ~TrainingRun() { close_dataset(data); }
};

// The variance of the held-out targets: the loss of the best constant.
double constant_loss(const std::vector<Sample>& samples) {
    double mean = 0, var = 0;
    for (const Sample& s : samples) mean += s.target;
    mean /= double(samples.size());
    for (const Sample& s : samples) var += (s.target - mean) * (s.target - mean);
    return var / double(samples.size());
}

std::vector<Sample> held_out_samples(const TrainingRun& run) {
    std::vector<Sample> out(run.data.held_out.size());
    dataset_source(run.data, run.data.held_out, run.options.result_weight)(0, out.size(), out.data());
    return out;
}

TEST(TrainerRun, LearnsTheMaterialBalanceAndTheQuantisedNetAgrees) {
    for (Activation a : {ACTIVATION_SCRELU, ACTIVATION_CRELU}) {
        TrainingRun run(6000, 32);
        run.options.activation = a;
        run.options.epochs = 25;
        run.options.held_out = 0.25;
        run.open();
        const std::vector<Sample> held = held_out_samples(run);
        ASSERT_GT(held.size(), 300u);
        const double baseline = constant_loss(held);
        run.train();
        ASSERT_EQ(run.state.log.size(), 25u);
        const double first = run.state.log.front().held_out_loss, last = run.state.log.back().held_out_loss;
        // A trainer that mixed up the perspectives, the sign of a gradient or
        // a feature's square stays near the constant's loss.
        EXPECT_LT(last, 0.02 * baseline) << activation_name(a) << " baseline " << baseline << "\n" << run.log.str();
        EXPECT_LT(last, first) << run.log.str();
        EXPECT_NEAR(last, loss_of(run.state.net, held), 1e-6);
        // The quantised evaluation, the engine's, against the float one.
        QuantisedNet q;
        QuantBounds bounds;
        std::string error;
        // The output bias corrected on training positions, as corvane-train does.
        BatchTrainer trainer;
        start_trainer(trainer, run.options.hidden, 2);
        const std::vector<uint64_t> sample = training_sample(run.data, 2000);
        const std::vector<double> means = mean_activations(
            trainer, run.state.net, dataset_source(run.data, sample, run.options.result_weight), sample.size());
        ASSERT_TRUE(quantise_network(run.state.net, DEFAULT_QA, 0, DEFAULT_SCALE, q, bounds, error, &means)) << error;
        const Agreement agree = measure_agreement(trainer, run.state.net, q, vector_source(held), held.size());
        stop_trainer(trainer);
        // Measured: at most 6 to 10 cp, 1.3 to 1.6 cp on average and within
        // 0.07 cp of the float net's mean, on evaluations of 600 cp on
        // average (the first layer's rounding and the final truncation); a
        // swapped output half, a factor off or weights truncated in place of
        // rounded are far outside, and without the bias correction the mean
        // is 0.6 cp off.
        EXPECT_LE(agree.max_cp, 16.0) << activation_name(a);
        EXPECT_LE(agree.mean_cp, 3.0) << activation_name(a);
        EXPECT_LE(std::fabs(agree.mean_signed_cp), 0.5) << activation_name(a);
    }
}

// Four epochs at once, or two, a checkpoint, and two more from it: the
// same network to the last bit (one thread: the sums in one order).
TEST(TrainerRun, AResumedRunIsTheRunNeverStopped) {
    TrainingRun whole(1500, 16), halves(1500, 16);
    for (TrainingRun* r : {&whole, &halves}) {
        r->options.epochs = 4;
        r->options.threads = 1;
        r->options.lr_drops = {2};
        r->options.lr_drops_given = true;
        r->open();
    }
    whole.train();
    halves.options.epochs = 2;
    halves.train(halves.dir.file("ckpt"));
    TrainState resumed;
    std::string error;
    ASSERT_TRUE(read_checkpoint(halves.dir.file("ckpt/epoch-2.ckpt"), resumed, error)) << error;
    EXPECT_EQ(resumed.epochs_done, 2);
    halves.state = resumed;
    halves.options.epochs = 4;
    halves.train();
    EXPECT_EQ(halves.state.net.w1, whole.state.net.w1);
    EXPECT_EQ(halves.state.net.out_w, whole.state.net.out_w);
    EXPECT_EQ(halves.state.v.b1, whole.state.v.b1);
    EXPECT_EQ(halves.state.steps, whole.state.steps);
    ASSERT_EQ(halves.state.log.size(), 4u);
    EXPECT_EQ(halves.state.log[3].held_out_loss, whole.state.log[3].held_out_loss);
}

}  // namespace
