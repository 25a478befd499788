// A training run: its options, the learning rate's schedule, the epochs
// over a data set (held-out loss after each, a checkpoint after each), and
// the net's text record.
//
// The defaults and where they come from (see the options' help for the
// rest): N = 256, SCReLU, batch 16384, AdamW lr 0.001 (bullet's reference
// schedule starts there) with one drop x0.1 at three quarters of the
// epochs, weight decay 0.01, clipping at 1.98 (netfile.h: why), result weight
// 0.25 (between the 25 % and 50 % the field uses for data at a few thousand
// nodes a move).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/trainer/checkpoint.h"
#include "tools/trainer/dataset.h"
#include "tools/trainer/gradient.h"
#include "tools/trainer/netfile.h"

enum Schedule { SCHEDULE_STEP, SCHEDULE_COSINE };

struct TrainOptions {
    std::vector<std::string> data;  // files or folders of records
    std::string out;                // OUT.nnue, OUT.txt (the record) and OUT-checkpoints/epoch-K.ckpt
    std::string resume;             // a checkpoint to go on from
    int hidden = 256;
    Activation activation = ACTIVATION_SCRELU;
    int epochs = 20;
    int batch = 16384;
    int threads = 0;                // 0: one per core
    float result_weight = 0.25f;    // the target's weight on the game's result (λ)
    Schedule schedule = SCHEDULE_STEP;
    std::vector<int> lr_drops;      // step: epochs after which the rate is multiplied by lr_gamma
    bool lr_drops_given = false;    // else one drop after 3/4 of the epochs (rounded down, none at 0)
    float lr_gamma = 0.1f;
    float lr_final = 0.01f;         // cosine: the rate at the end, as a fraction of the first
    AdamWOptions adamw;
    double held_out = 0.01;
    int max_score = 10000;
    uint64_t seed = 1;              // the first weights, the split and the epochs' orders
    int qa = DEFAULT_QA;
    int qb = 0;                     // 0: the net's own (auto_output_factor)
};

// The command line's training options (corvane-train's; see train_usage).
// False, with the reason, for an unknown option, a missing or bad value.
bool parse_train_options(const std::vector<std::string>& args, TrainOptions& options, std::string& error);
std::string train_usage();

// The step drops in force (the default's one when none was given).
std::vector<int> lr_drop_epochs(const TrainOptions& options);
// The rate for a batch at `progress` (0 to 1) through epoch `epoch` (1..).
double learning_rate(const TrainOptions& options, int epoch, double progress);

// The samples of record numbers list[begin, end) of the set, with the
// options' result weight.
SampleSource dataset_source(const Dataset& data, const std::vector<uint64_t>& list, float result_weight);

// Trains state (fresh or resumed) for the epochs past state.epochs_done,
// writing progress and one line per epoch to log and, when checkpoint_dir is
// not empty, a checkpoint there after each epoch. False with the reason when
// a checkpoint cannot be written.
bool train_epochs(const TrainOptions& options, Dataset& data, TrainState& state, BatchTrainer& trainer,
                  const std::string& checkpoint_dir, std::ostream& log, std::string& error);

// The mean of each output unit's activation over samples [0, count) of
// source (2N: the side to move's units, then the other's): the quantiser's
// bias correction.
std::vector<double> mean_activations(BatchTrainer& trainer, const Network& net, const SampleSource& source,
                                     uint64_t count);
// Up to `most` record numbers spread evenly over the training set: the
// positions the bias correction is measured on (never held-out ones, which
// measure the result).
std::vector<uint64_t> training_sample(const Dataset& data, uint64_t most);

// The quantised net against the float one over samples: the difference
// (quantised - float) in centipawns, its largest and mean size and its mean.
struct Agreement {
    uint64_t positions = 0;
    double max_cp = 0, mean_cp = 0, mean_signed_cp = 0;
};
Agreement measure_agreement(BatchTrainer& trainer, const Network& net, const QuantisedNet& q,
                            const SampleSource& source, uint64_t count);

// The net's text record: what it was trained on and how, and what came of it.
struct NetRecord {
    std::string command;     // the command line
    std::string net_path;
    const TrainOptions* options = nullptr;
    const Dataset* data = nullptr;
    const TrainState* state = nullptr;
    QuantBounds bounds;
    int qa = 0, qb = 0;      // as quantised
    uint64_t correction_positions = 0;  // training positions the output bias was corrected on
    Agreement agreement;
    size_t net_bytes = 0;
    uint64_t checksum = 0;   // the file's last 8 bytes
    int threads = 1;
};
std::string net_record_text(const NetRecord& record);
