// The hot loop of training: a sample's forward and backward pass into its
// thread's buffers; then the rows' reduction and AdamW.
#include "tools/trainer/gradient.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr int ROW_CHUNK = 8;  // rows a thread reduces at a time

// clamp(x, 0, 1) as selects on values (std::clamp's references to the
// bounds keep the compiler from vectorising).
inline float clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

// d added to the w1 rows of the features; a row the thread has not touched
// since the last reduction is set instead, so that the reduction only reads
// the threads' buffers and never writes them back to zero (a write from
// another core would take the cache lines away from their owner).
inline void add_to_rows(float* __restrict grad, uint8_t* touched, const uint16_t* features, int count,
                        const float* __restrict d, int n) {
    for (int k = 0; k < count; ++k) {
        float* __restrict row = grad + size_t(features[k]) * n;
        if (touched[features[k]]) {
            for (int i = 0; i < n; ++i) row[i] += d[i];
        } else {
            for (int i = 0; i < n; ++i) row[i] = d[i];
            touched[features[k]] = 1;
        }
    }
}

// One sample into a thread's buffers; returns its loss. The loops over
// units are what the time goes into: plain arrays without a branch, which
// the compiler vectorises (the activation a template argument, so that its
// choice is not made per unit; the reduction marked for it).
template <Activation A>
float add_sample_gradient(const Network& net, const Sample& s, ThreadBuffers& b) {
    const int n = net.hidden;
    float* __restrict as = b.scratch.data();
    float* __restrict an = as + n;
    float* __restrict ds = as + 2 * n;
    float* __restrict dn = as + 3 * n;
    const float* __restrict w1 = net.w1.data();
    const float* __restrict b1 = net.b1.data();
    const float* __restrict ow_s = net.out_w.data();
    const float* __restrict ow_n = ow_s + n;
    float* __restrict grad = b.grad.data();

    // Forward: the two accumulators, then the output.
    for (int i = 0; i < n; ++i) as[i] = an[i] = b1[i];
    for (int k = 0; k < s.count; ++k) {
        const float* __restrict rs = w1 + size_t(s.stm[k]) * n;
        const float* __restrict rn = w1 + size_t(s.nstm[k]) * n;
        for (int i = 0; i < n; ++i) {
            as[i] += rs[i];
            an[i] += rn[i];
        }
    }
    float out = net.out_b;
#pragma omp simd reduction(+ : out)
    for (int i = 0; i < n; ++i) {
        const float cs = clamp01(as[i]), cn = clamp01(an[i]);
        out += A == ACTIVATION_SCRELU ? ow_s[i] * cs * cs + ow_n[i] * cn * cn : ow_s[i] * cs + ow_n[i] * cn;
    }

    // Backward: d loss / d out, then the output layer and the accumulators.
    const float p = sigmoid(out);
    const float error = p - s.target;
    const float g = 2 * error * p * (1 - p);
    float* __restrict gb1 = grad + size_t(ROW_B1) * n;
    float* __restrict go_s = grad + size_t(ROW_OUT) * n;
    float* __restrict go_n = go_s + n;
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const float cs = clamp01(as[i]), cn = clamp01(an[i]);
        // The slope is zero where the clamp holds: below 0 (c = 0 already) and from 1 on.
        float slope_s, slope_n;
        if (A == ACTIVATION_SCRELU) {
            go_s[i] += g * cs * cs;
            go_n[i] += g * cn * cn;
            slope_s = as[i] < 1.0f ? 2 * cs : 0.0f;
            slope_n = an[i] < 1.0f ? 2 * cn : 0.0f;
        } else {
            go_s[i] += g * cs;
            go_n[i] += g * cn;
            slope_s = as[i] > 0.0f && as[i] < 1.0f ? 1.0f : 0.0f;
            slope_n = an[i] > 0.0f && an[i] < 1.0f ? 1.0f : 0.0f;
        }
        ds[i] = g * ow_s[i] * slope_s;
        dn[i] = g * ow_n[i] * slope_n;
        gb1[i] += ds[i] + dn[i];
    }
    grad[size_t(GRADIENT_ROWS) * n] += g;
    add_to_rows(grad, b.touched.data(), s.stm, s.count, ds, n);
    add_to_rows(grad, b.touched.data(), s.nstm, s.count, dn, n);
    return error * error;
}

int row_length(int row, int n) { return row == GRADIENT_ROWS ? 1 : row == ROW_OUT ? 2 * n : n; }

// Row r (0 .. GRADIENT_ROWS, the output row spanning two, r == ROW_OUT + 1
// never asked for) summed over the threads that wrote it, times scale, into
// out; those threads' flags are cleared (what their rows hold is then
// stale, overwritten at their next touch).
void reduce_row(BatchTrainer& t, int row, float scale, float* __restrict out) {
    const int n = t.hidden, len = row_length(row, n);
    std::fill(out, out + len, 0.0f);
    for (ThreadBuffers& b : t.buffers) {
        if (!b.touched[row]) continue;
        b.touched[row] = 0;
        const float* __restrict src = b.grad.data() + size_t(row) * n;
        for (int i = 0; i < len; ++i) out[i] += src[i];
    }
    for (int i = 0; i < len; ++i) out[i] *= scale;
}

// The rows to reduce, in order: w1's, b1, the output weights (one row of
// 2N) and the output bias.
constexpr int ROW_TASKS = FEATURES + 3;
int task_row(int task) { return task <= ROW_OUT ? task : GRADIENT_ROWS; }

// Runs fn(row, reduced gradient) for every row on every thread.
template <typename Fn>
void for_each_reduced_row(BatchTrainer& t, uint64_t count, Fn fn) {
    std::atomic<int> next{0};
    const float scale = 1.0f / float(count);
    run_pool(t.pool, [&](int thread) {
        float* row = t.buffers[thread].row.data();
        for (;;) {
            const int first = next.fetch_add(ROW_CHUNK);
            if (first >= ROW_TASKS) break;
            for (int task = first; task < std::min(first + ROW_CHUNK, ROW_TASKS); ++task) {
                reduce_row(t, task_row(task), scale, row);
                fn(task_row(task), row);
            }
        }
    });
}

// A row's parameters in a network of the trainer's shape.
float* row_of(Network& net, int row) {
    const size_t n = size_t(net.hidden);
    if (row < FEATURES) return net.w1.data() + size_t(row) * n;
    if (row == ROW_B1) return net.b1.data();
    if (row == ROW_OUT) return net.out_w.data();
    return &net.out_b;
}

}  // namespace

void start_trainer(BatchTrainer& t, int hidden, int threads, int chunk) {
    t.hidden = hidden;
    t.chunk = chunk;
    start_pool(t.pool, threads);
    t.buffers.assign(size_t(t.pool.size), ThreadBuffers());
    for (ThreadBuffers& b : t.buffers) {
        b.grad.assign(size_t(GRADIENT_ROWS) * hidden + 1, 0.0f);
        b.touched.assign(GRADIENT_ROWS + 1, 0);
        b.samples.resize(size_t(chunk));
        b.scratch.assign(4 * size_t(hidden), 0.0f);
        b.row.assign(2 * size_t(hidden) + 1, 0.0f);
    }
}

void stop_trainer(BatchTrainer& t) {
    stop_pool(t.pool);
    t.buffers.clear();
}

double compute_gradients(BatchTrainer& t, const Network& net, const SampleSource& source, uint64_t begin,
                         uint64_t end) {
    std::atomic<uint64_t> next{begin};
    run_pool(t.pool, [&](int thread) {
        ThreadBuffers& b = t.buffers[thread];
        b.loss = 0;
        for (;;) {
            const uint64_t first = next.fetch_add(uint64_t(t.chunk));
            if (first >= end) break;
            const uint64_t last = std::min<uint64_t>(first + uint64_t(t.chunk), end);
            source(first, last, b.samples.data());
            // Every sample adds to the rows past w1: cleared at the thread's
            // first chunk since the last reduction.
            if (!b.touched[ROW_B1]) {
                std::fill(b.grad.begin() + long(ROW_B1) * t.hidden, b.grad.end(), 0.0f);
                b.touched[ROW_B1] = b.touched[ROW_OUT] = b.touched[GRADIENT_ROWS] = 1;
            }
            for (uint64_t i = 0; i < last - first; ++i)
                b.loss += net.activation == ACTIVATION_SCRELU
                              ? add_sample_gradient<ACTIVATION_SCRELU>(net, b.samples[i], b)
                              : add_sample_gradient<ACTIVATION_CRELU>(net, b.samples[i], b);
        }
    });
    double loss = 0;
    for (const ThreadBuffers& b : t.buffers) loss += b.loss;
    return loss;
}

void reduce_gradients(BatchTrainer& t, uint64_t count, Network& gradient) {
    zero_network(gradient, t.hidden, ACTIVATION_SCRELU);
    for_each_reduced_row(t, count, [&](int row, const float* g) {
        std::copy(g, g + row_length(row, t.hidden), row_of(gradient, row));
    });
}

void adamw_step(BatchTrainer& t, TrainState& s, const AdamWOptions& o, uint64_t count) {
    ++s.steps;
    const float c1 = float(1.0 / (1.0 - std::pow(double(o.beta1), double(s.steps))));
    const float c2 = float(1.0 / (1.0 - std::pow(double(o.beta2), double(s.steps))));
    for_each_reduced_row(t, count, [&](int row, const float* g) {
        const int len = row_length(row, t.hidden);
        float* __restrict w = row_of(s.net, row);
        float* __restrict m = row_of(s.m, row);
        float* __restrict v = row_of(s.v, row);
        const bool weights = row < FEATURES || row == ROW_OUT;
        const float decay = weights ? o.weight_decay : 0.0f;
        const float bound = row == ROW_OUT ? o.output_clip : row == GRADIENT_ROWS ? INFINITY : o.clip;
        for (int i = 0; i < len; ++i) {
            m[i] = o.beta1 * m[i] + (1 - o.beta1) * g[i];
            v[i] = o.beta2 * v[i] + (1 - o.beta2) * g[i] * g[i];
            w[i] -= o.lr * (m[i] * c1 / (std::sqrt(v[i] * c2) + o.epsilon) + decay * w[i]);
            w[i] = std::clamp(w[i], -bound, bound);
        }
    });
}

double mean_loss(BatchTrainer& t, const Network& net, const SampleSource& source, uint64_t count) {
    std::atomic<uint64_t> next{0};
    run_pool(t.pool, [&](int thread) {
        ThreadBuffers& b = t.buffers[thread];
        b.loss = 0;
        float* acc = b.scratch.data();
        for (;;) {
            const uint64_t first = next.fetch_add(uint64_t(t.chunk));
            if (first >= count) break;
            const uint64_t last = std::min<uint64_t>(first + uint64_t(t.chunk), count);
            source(first, last, b.samples.data());
            for (uint64_t i = 0; i < last - first; ++i)
                b.loss += sample_loss(network_output(net, b.samples[i], acc, acc + net.hidden), b.samples[i].target);
        }
    });
    double loss = 0;
    for (const ThreadBuffers& b : t.buffers) loss += b.loss;
    return count ? loss / double(count) : 0;
}
