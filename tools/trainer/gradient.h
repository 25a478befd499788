// A batch's gradient on every core, and the AdamW step that uses it.
//
// Each thread takes chunks of the batch's samples and adds each sample's
// gradient into its own buffers, marking the rows it touched (a row's first
// touch since the last reduction sets it in place of adding). The reduction
// then runs on all threads, a row at a time: a row is the sum of the buffers
// of the threads that touched it, so no thread reads the dense 768 x N block
// of another that never wrote it, nothing is cleared but the flags, and a
// thread that got no chunk (its core busy elsewhere) costs the reduction
// nothing. The optimiser steps each row as soon as it is reduced.
//
// Buffer layout (GRADIENT_ROWS rows of N floats, then one): the 768 rows of
// w1, b1, the side to move's output weights, the other side's, and last the
// output bias. The two output rows lie together as out_w does.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/trainer/checkpoint.h"
#include "tools/trainer/network.h"
#include "tools/trainer/pool.h"

constexpr int ROW_B1 = FEATURES, ROW_OUT = FEATURES + 1, GRADIENT_ROWS = FEATURES + 3;
constexpr int GRADIENT_CHUNK = 256;  // samples a thread takes at a time, by default

struct ThreadBuffers {
    std::vector<float> grad;       // GRADIENT_ROWS * N + 1, the sum of its samples' gradients (rows touched)
    std::vector<uint8_t> touched;  // [GRADIENT_ROWS + 1]: rows written since the last reduction
    std::vector<Sample> samples;   // the chunk being worked on
    std::vector<float> scratch;    // 4N: both accumulators, then their gradients
    std::vector<float> row;        // N + 1: a reduced row
    double loss = 0;               // the sum of its samples' losses in the last batch
};

struct BatchTrainer {
    int hidden = 0;
    int chunk = GRADIENT_CHUNK;          // samples a thread takes at a time
    WorkerPool pool;
    std::vector<ThreadBuffers> buffers;  // one per thread of the pool
};

void start_trainer(BatchTrainer& trainer, int hidden, int threads, int chunk = GRADIENT_CHUNK);
void stop_trainer(BatchTrainer& trainer);

// Fills out[0 .. end - begin) with the samples [begin, end) of a batch or a
// set; called from every thread at once, on disjoint ranges.
using SampleSource = std::function<void(uint64_t begin, uint64_t end, Sample* out)>;

// The gradients of the samples [begin, end) of source summed in the
// threads' buffers, un-normalised (the gradient of the sum of the samples'
// losses); returns that loss sum.
double compute_gradients(BatchTrainer& trainer, const Network& net, const SampleSource& source, uint64_t begin,
                         uint64_t end);
// The gradient of the mean loss over `count` samples, densely into
// gradient (the network's shape), and the buffers cleared: for the tests
// and tools; the training step reduces into the optimiser instead.
void reduce_gradients(BatchTrainer& trainer, uint64_t count, Network& gradient);

struct AdamWOptions {
    float lr = 0.001f;
    float beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f;
    float weight_decay = 0.01f;  // decoupled, times lr; on w1 and out_w, not on the biases
    float clip = 1.98f;          // |w1| and |b1| after each step
    float output_clip = 1.98f;   // |out_w| after each step
};
// One AdamW step of state on the gradient of the mean loss over `count`
// samples, reduced from the buffers (which it clears); bias-corrected by
// state.steps, which it counts.
void adamw_step(BatchTrainer& trainer, TrainState& state, const AdamWOptions& options, uint64_t count);

// The mean loss of the network over the samples [0, count) of source.
double mean_loss(BatchTrainer& trainer, const Network& net, const SampleSource& source, uint64_t count);
