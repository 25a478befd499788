// Fitting corvane-strong's evaluation to game results by logistic error.
//
// Its score is linear in every cell once the position is fixed (the phase is
// counted from the pieces, not from the values), so a position enters the fit
// as the cells its traced evaluation used, each with its net count, and its
// phase: the exact score under any values is then a short sum, and the fit a
// plain logistic regression.
//
// A library on the evaluation alone, beside the classic fit.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "strong/eval.h"
#include "tools/tune/fit.h"

// One cell's uses in a position, merged: White's count minus Black's.
struct StrongTuneEntry {
    uint16_t cell;
    uint8_t part;  // STRONG_PART_MG or STRONG_PART_EG (STRONG_PART_FLAT for a flat cell)
    int16_t count;
};

struct StrongTuneSample {
    uint32_t first;  // its entries: StrongTuneSet::entries[first, first + count)
    uint16_t count;
    uint8_t phase;   // 0..STRONG_PHASE_MAX
    float result;    // 1, 0.5 or 0 from White's side
};

struct StrongTuneSet {
    std::vector<StrongTuneEntry> entries;
    std::vector<StrongTuneSample> samples;
};

// Adds the position whose traced evaluation is trace, with its result.
void add_strong_sample(StrongTuneSet& set, const StrongEvalTrace& trace, float result);
// White's view of the score, exactly as strong_evaluate computes it for params.
int64_t strong_sample_score(const StrongTuneSet& set, const StrongTuneSample& sample, const StrongEvalParams& params);

// Mean squared error of the exact scores under params (see fit.h for the
// held-out blocks and the logistic curve).
double strong_mean_error(const StrongTuneSet& set, const StrongEvalParams& params, double scale,
                         SampleChoice choice = ALL_SAMPLES);
// The mean squared error of the real-valued scores over the fitted samples,
// and its gradient for every cell (grad must hold STRONG_PARAM_CELLS).
double strong_model_error(const StrongTuneSet& set, const double* theta, double scale, double* grad);

struct StrongTuneOptions {
    int passes = 400;         // full-batch passes of gradient descent
    double rate = 1.0;        // step of a pass, in centipawns (Adam)
    // A cell used less than this share of the positions is not fitted (a
    // middle-game cell's use is weighed by each position's middle-game share,
    // an end-game cell's by its end-game share): it keeps its value, or, in a
    // table by count or rank, takes its nearest fitted neighbour's.
    double min_share = 1e-3;
    int report_every = 25;    // passes between progress lines; the held-out error is checked there too
    bool fit_tables = true;   // false: the piece-square tables keep their values
    // Weight of the squared distance of every fitted value from its starting
    // value, added to the error the descent minimises (not to the errors
    // reported). A middle-game and an end-game cell met only in one narrow
    // band of phases move the score almost only through their blend; without
    // this pull their difference drifts without bound and scores positions
    // outside that band absurdly.
    double pull = 1e-9;
};

// Fits params to the samples: the scale first (then fixed), then passes of
// gradient descent, judged every report_every passes on the held-out samples
// in whole numbers; the best values seen are kept. Material stays positive,
// so that a piece is never worth less than nothing.
TuneReport strong_tune(const StrongTuneSet& set, StrongEvalParams& params, const StrongTuneOptions& options,
                       std::ostream& log);

// The values as the body of a C++ aggregate initializer of StrongEvalParams,
// one commented block a term (strong/eval_defaults.cpp is such a file).
void write_strong_initializer(const StrongEvalParams& params, std::ostream& out);
// Reads the numbers of such an initializer back, in order, ignoring the
// comments; false unless exactly STRONG_PARAM_CELLS of them are found.
bool read_strong_initializer(const std::string& text, StrongEvalParams& params);
