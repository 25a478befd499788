// Fitting the evaluation parameters to game results by logistic error.
//
// A position enters the fit as the record of one traced evaluation (EvalTrace
// in eval/eval.h): the terms evaluate used, with their counts, merged into a
// short sparse list. The score is linear in the terms once the phase and the
// proximity are held; those two are recomputed from the same list whenever
// the material or close_to_enemy_king_bonus change.
//
// A library on the evaluation alone: no search, no engine.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "eval/eval.h"

// One use of a term by a position, its uses of one kind merged: for PART_FLAT,
// PART_MG and PART_EG `index` is a term and `count` the net count (White's
// minus Black's); for PART_PHASE a material term and the pieces counted; for
// PART_PROXIMITY a squared distance and the net number of pieces at it.
struct TuneEntry {
    uint16_t index;
    uint8_t part;  // TracePart
    int8_t count;
};

struct TuneSample {
    uint32_t first;  // its entries: TuneSet::entries[first, first + count)
    uint16_t count;
    float result;  // 1, 0.5 or 0 from White's side
    // Cells the score used that are no term (a king's material, say), at the
    // values of the parameters the sample was taken under.
    int32_t fixed_flat, fixed_mg, fixed_eg, fixed_phase;
    // Set by refresh for the current values: the phase exactly as evaluate
    // rounds it, and the proximity sum.
    float phase;
    int32_t proximity;
};

struct TuneSet {
    std::vector<TuneEntry> entries;
    std::vector<TuneSample> samples;
};

// Adds the position whose traced evaluation under params is trace, with its
// result; then refreshes it for params.
void add_sample(TuneSet& set, const EvalTrace& trace, const EvalParams& params, float result);
// Recomputes every sample's phase and proximity for these parameters.
void refresh(TuneSet& set, const EvalParams& params);
// White's view of the score, exactly as evaluate computes it for values (the
// terms of a parameter set) whose phase and proximity the last refresh took.
int32_t sample_score(const TuneSet& set, const TuneSample& sample, const int32_t* values);
// The same score in real numbers, for the gradient: phase and proximity held.
double model_score(const TuneSet& set, const TuneSample& sample, const double* theta);

// Positions of one game stand together in a data file and resemble each
// other, so the fit holds out whole blocks: every tenth run of 256 samples.
bool held_out(size_t index);
// Expected result from White's side for a White-view score:
// 1 / (1 + 10^(-scale * score / 400)).
double win_probability(double score, double scale);
// Mean squared error of the exact scores of the samples (refreshed for
// these values): of every sample, of the fitted ones or of the held-out ones.
enum SampleChoice { ALL_SAMPLES, FITTED_SAMPLES, HELD_OUT_SAMPLES };
double mean_error(const TuneSet& set, const int32_t* values, double scale, SampleChoice choice = ALL_SAMPLES);
// The logistic scale that minimises mean_error for these values.
double fit_scale(const TuneSet& set, const int32_t* values);
// The scale in [0.05, 5] that minimises error(scale), by golden-section
// search: the error of a fixed set of scores is unimodal in the scale.
template <typename Error>
double minimise_scale(Error error) {
    double a = 0.05, b = 5.0;
    const double g = 0.6180339887498949;  // (sqrt(5) - 1) / 2
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = error(c), fd = error(d);
    for (int i = 0; i < 40; ++i) {
        if (fc < fd) {
            b = d, d = c, fd = fc;
            c = b - g * (b - a);
            fc = error(c);
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a);
            fd = error(d);
        }
    }
    return (a + b) / 2;
}
// The mean squared error of the model scores over the fitted samples, and
// its gradient with respect to every term (grad must hold term_count()).
double model_error(const TuneSet& set, const double* theta, double scale, double* grad);

// What a fit's passes share: the logistic scale (fitted, then fixed), the
// values being fitted and the optimiser's moments, one of each per value.
struct FitState {
    double scale = 0;
    std::vector<char> active;
    std::vector<double> theta, grad, m, v;
    int steps = 0;
};
// One Adam step on the active values: about `rate` centipawns a value,
// whatever the scale of its gradient.
void adam_step(FitState& fit, double rate);

struct TuneOptions {
    int rounds = 4;           // gradient-descent rounds, each followed by the non-linear refit
    int passes = 150;         // passes over all positions per round
    double rate = 2.0;        // step of the first pass, in centipawns (Adam)
    double min_share = 1e-4;  // a value seen in fewer than this share of positions is left alone
    int report_every = 25;    // passes between progress lines
    bool fit_tables = true;   // false: the piece-square tables keep their values
};

struct TuneReport {
    double scale = 0;
    double error_before = 0, error_after = 0;      // fitted positions
    double holdout_before = 0, holdout_after = 0;  // positions kept out of the fit
    int passes = 0;
    double seconds = 0;
};

// Fits params to the samples: the scale first (then fixed), then rounds of
// gradient descent on the terms with the phase and proximity held, each
// followed by rounding to whole numbers within each key's range, a refresh
// and a local search of close_to_enemy_king_bonus through the exact scores.
// Rounds are judged on the held-out samples (every tenth block of 256; none
// in a set of fewer than 2304) and the best is kept. Progress lines go to log.
TuneReport tune(TuneSet& set, EvalParams& params, const TuneOptions& options, std::ostream& log);
