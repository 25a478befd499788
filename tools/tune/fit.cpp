// The logistic-error fit over positions reduced to their traced terms.
#include "tools/tune/fit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One whole number per term, in term order: the layout that sample_score indexes with an entry's
// index.
std::vector<int32_t> values_of(const EvalParams& params) {
    std::vector<int32_t> values(static_cast<size_t>(term_count()));
    params_to_terms(params, values.data());
    return values;
}

bool chosen(size_t index, SampleChoice choice) {
    if (choice == ALL_SAMPLES) return true;
    // For the two partial choices, the sample's own side must equal the side asked for. A sample
    // that is not held out gives false == false under FITTED_SAMPLES and so is taken.
    return held_out(index) == (choice == HELD_OUT_SAMPLES);
}

// The uses of a trace, each cell turned into its term and equal uses merged;
// a cell without a term goes into the sample's fixed sums at its value.
std::vector<TuneEntry> merged_entries(const EvalTrace& trace, const EvalParams& params, TuneSample& sample) {
    std::vector<TuneEntry> entries;
    for (int i = 0; i < trace.count; ++i) {
        const TraceUse& use = trace.uses[i];
        // A proximity entry keeps the raw cell as its index, not a term number; refresh_sample
        // hands that index to king_proximity_value.
        if (use.part == PART_PROXIMITY) {
            entries.push_back(TuneEntry{use.cell, use.part, use.sign});
            continue;
        }
        const int term = term_of_cell(use.cell);
        if (term >= 0) {
            entries.push_back(TuneEntry{uint16_t(term), use.part, use.sign});
            continue;
        }
        // The value is taken once, from the parameters in force when the sample is added;
        // refresh_sample does not recompute the fixed sums.
        const int32_t value = param_cell_value(params, use.cell);
        int32_t& fixed = use.part == PART_MG ? sample.fixed_mg
                       : use.part == PART_EG ? sample.fixed_eg
                       : use.part == PART_PHASE ? sample.fixed_phase
                                                : sample.fixed_flat;
        fixed += use.sign * value;
    }
    // Sorting by part and then index puts equal uses side by side, so the merge below need only
    // compare each entry with the last one kept.
    std::sort(entries.begin(), entries.end(), [](const TuneEntry& a, const TuneEntry& b) {
        return a.part != b.part ? a.part < b.part : a.index < b.index;
    });
    std::vector<TuneEntry> merged;
    for (const TuneEntry& e : entries) {
        if (!merged.empty() && merged.back().part == e.part && merged.back().index == e.index)
            merged.back().count = int8_t(merged.back().count + e.count);
        else
            merged.push_back(e);
    }
    // Uses that cancel are dropped: +1 and -1 of one term in the same part add up to 0. They cost
    // no time in later passes and do not count as sightings in active_terms.
    merged.erase(std::remove_if(merged.begin(), merged.end(), [](const TuneEntry& e) { return e.count == 0; }),
                 merged.end());
    return merged;
}

// The value of a term in a parameter set.
int32_t term_value(const EvalParams& params, int term) { return param_cells(params, term_key(term))[term_place(term)]; }

// Recomputes the two cached figures that are not linear in the terms, the phase and the proximity
// sum. Material starts from the fixed phase sum, and each PART_PHASE entry adds its count times
// the term's present value in params.
void refresh_sample(const TuneSet& set, TuneSample& sample, const EvalParams& params) {
    int64_t material = sample.fixed_phase, proximity = 0;
    for (uint32_t i = sample.first; i < sample.first + sample.count; ++i) {
        const TuneEntry& e = set.entries[i];
        if (e.part == PART_PHASE) material += int64_t(e.count) * term_value(params, e.index);
        if (e.part == PART_PROXIMITY)
            proximity += int64_t(e.count) * king_proximity_value(e.index, params.close_to_enemy_king_bonus);
    }
    sample.phase = game_phase(material, params.total_material);
    sample.proximity = int32_t(proximity);
}

}  // namespace

// All samples share one entries vector, and each finds its own run through first and count.
// Entries must therefore not be moved or removed once a sample refers to them.
void add_sample(TuneSet& set, const EvalTrace& trace, const EvalParams& params, float result) {
    TuneSample sample{};
    sample.result = result;
    const std::vector<TuneEntry> entries = merged_entries(trace, params, sample);
    sample.first = uint32_t(set.entries.size());
    sample.count = uint16_t(entries.size());
    set.entries.insert(set.entries.end(), entries.begin(), entries.end());
    // Has to follow the insert, because it reads the sample's entries back from the set.
    refresh_sample(set, sample, params);
    set.samples.push_back(sample);
}

// Needed after a change to the material values or to close_to_enemy_king_bonus: both score
// functions read the cached phase and proximity and would otherwise mix old figures with new
// parameters.
void refresh(TuneSet& set, const EvalParams& params) {
    for (TuneSample& sample : set.samples) refresh_sample(set, sample, params);
}

// The exact whole-number score. PART_PHASE entries add nothing to the sums here, since they act
// through sample.phase, and the cached proximity joins the middlegame sum.
int32_t sample_score(const TuneSet& set, const TuneSample& sample, const int32_t* values) {
    int64_t flat = sample.fixed_flat, mg = int64_t(sample.fixed_mg) + sample.proximity, eg = sample.fixed_eg;
    for (uint32_t i = sample.first; i < sample.first + sample.count; ++i) {
        const TuneEntry& e = set.entries[i];
        const int64_t v = int64_t(e.count) * values[e.index];
        if (e.part == PART_FLAT) flat += v;
        if (e.part == PART_MG) mg += v;
        if (e.part == PART_EG) eg += v;
    }
    // The same arithmetic and bound as evaluate.
    const int64_t score = flat + blend_phases(mg, eg, sample.phase);
    // The bound is symmetric, from -2147483647 to 2147483647, so the most negative int32_t is not
    // returned.
    constexpr int64_t LIMIT = std::numeric_limits<int32_t>::max();
    return int32_t(std::max(-LIMIT, std::min(LIMIT, score)));
}

// The smooth counterpart of sample_score: fractional term values and no bound, with the phase held
// constant. The score is then linear in theta, which is what lets model_error write down its
// gradient.
double model_score(const TuneSet& set, const TuneSample& sample, const double* theta) {
    const double phase = sample.phase;
    double flat = sample.fixed_flat, mg = double(sample.fixed_mg) + sample.proximity, eg = sample.fixed_eg;
    for (uint32_t i = sample.first; i < sample.first + sample.count; ++i) {
        const TuneEntry& e = set.entries[i];
        const double v = e.count * theta[e.index];
        if (e.part == PART_FLAT) flat += v;
        if (e.part == PART_MG) mg += v;
        if (e.part == PART_EG) eg += v;
    }
    // With flat 10, mg 100, eg 40 and phase 0.25 this gives 10 + 25 + 30 = 65.
    return flat + phase * mg + (1 - phase) * eg;
}

// Holds out the last of every ten blocks of 256 samples: 2304 to 2559 first, then 4864 to 5119.
// The split depends on the index alone, so reordering the samples changes it.
bool held_out(size_t i) { return (i / 256) % 10 == 9; }

double win_probability(double score, double scale) {
    // A score of 0 gives 0.5; with scale 1, a score of 400 gives 1 / 1.1, about 0.909, and -400
    // about 0.091.
    return 1.0 / (1.0 + std::pow(10.0, -scale * score / 400.0));
}

double mean_error(const TuneSet& set, const int32_t* values, double scale, SampleChoice choice) {
    double sum = 0;
    uint64_t n = 0;
    for (size_t i = 0; i < set.samples.size(); ++i) {
        if (!chosen(i, choice)) continue;
        const TuneSample& s = set.samples[i];
        const double d = s.result - win_probability(sample_score(set, s, values), scale);
        sum += d * d;
        ++n;
    }
    // An empty choice yields 0, which does not mean a perfect fit; tune checks for held-out
    // samples before it judges by their error.
    return n ? sum / double(n) : 0;
}

double fit_scale(const TuneSet& set, const int32_t* values) {
    // The term values stay fixed while the scale varies, and each scale tried costs a walk through
    // the samples.
    return minimise_scale([&](double scale) { return mean_error(set, values, scale); });
}

void adam_step(FitState& fit, double rate) {
    const double b1 = 0.9, b2 = 0.999;
    // Counted before the corrections are computed, because at step 0 both would be 0 and the
    // divisions below would fail.
    ++fit.steps;
    const double c1 = 1 - std::pow(b1, fit.steps), c2 = 1 - std::pow(b2, fit.steps);
    for (size_t i = 0; i < fit.theta.size(); ++i) {
        if (!fit.active[i]) continue;
        const double g = fit.grad[i];
        fit.m[i] = b1 * fit.m[i] + (1 - b1) * g;
        fit.v[i] = b2 * fit.v[i] + (1 - b2) * g * g;
        // At step 1, c1 is 0.1 and c2 is 0.001, so the corrected averages are g and g squared and
        // the term moves by about `rate` whatever the size of g. The small constant avoids 0 / 0
        // for a term whose gradient has been zero so far.
        fit.theta[i] -= rate * (fit.m[i] / c1) / (std::sqrt(fit.v[i] / c2) + 1e-12);
    }
}

// Returns the mean squared error over the fitted samples and leaves its gradient in grad, which
// needs room for term_count() values. Held-out samples influence neither.
double model_error(const TuneSet& set, const double* theta, double scale, double* grad) {
    std::fill(grad, grad + term_count(), 0.0);
    // The constant part of the logistic's slope: dp/dscore = p * (1 - p) * scale * ln(10) / 400,
    // about 0.00576 * p * (1 - p) at scale 1.
    const double dscale = scale * std::log(10.0) / 400.0;
    double sum = 0;
    uint64_t n = 0;
    for (size_t i = 0; i < set.samples.size(); ++i) {
        if (held_out(i)) continue;
        const TuneSample& s = set.samples[i];
        const double p = win_probability(model_score(set, s, theta), scale);
        const double diff = p - s.result;
        sum += diff * diff;
        ++n;
        // d(diff^2)/d(score), then the weight of each term in the score.
        const double d = 2 * diff * p * (1 - p) * dscale;
        const double weight[3] = {d, d * s.phase, d * (1 - s.phase)};  // PART_FLAT, PART_MG, PART_EG
        for (uint32_t k = s.first; k < s.first + s.count; ++k) {
            const TuneEntry& e = set.entries[k];
            // Relies on the three linear parts having the values 0, 1 and 2 in the order of
            // weight. Phase and proximity entries get no gradient, as the model treats both
            // figures as constants.
            if (e.part <= PART_EG) grad[e.index] += e.count * weight[e.part];
        }
    }
    // With nothing to fit, grad stays all zero and the division by n is avoided.
    if (n == 0) return 0;
    for (int t = 0; t < term_count(); ++t) grad[t] /= double(n);
    return sum / double(n);
}

namespace {

// Terms seen in too few positions would only learn those positions' noise.
std::vector<char> active_terms(const TuneSet& set, const TuneOptions& options, std::ostream& log) {
    std::vector<uint64_t> seen(size_t(term_count()), 0);
    uint64_t fitted = 0;
    for (size_t i = 0; i < set.samples.size(); ++i) {
        if (held_out(i)) continue;
        ++fitted;
        const TuneSample& s = set.samples[i];
        // Entries are counted, not samples, so a term with both a middlegame and an endgame entry
        // in one sample counts twice.
        for (uint32_t k = s.first; k < s.first + s.count; ++k)
            if (set.entries[k].part <= PART_EG) ++seen[set.entries[k].index];
    }
    // With min_share 0.001, 50000 fitted positions ask for 50 sightings; 10000 would ask for 10,
    // so the floor of 20 applies.
    const double threshold = std::max(20.0, options.min_share * double(fitted));
    std::vector<char> active(seen.size());
    int count = 0;
    for (int t = 0; t < term_count(); ++t) {
        const bool table = term_key(t).shape == PARAM_TABLE;
        // The inner assignment stores 0 or 1 and count adds up the same value. Table terms need
        // fit_tables as well as enough sightings.
        count += active[size_t(t)] = double(seen[size_t(t)]) >= threshold && (options.fit_tables || !table);
    }
    log << "fitting " << count << " of " << term_count() << " terms over " << fitted << " positions ("
        << (set.samples.size() - fitted) << " held out)" << std::endl;
    return active;
}

// Whole numbers within each key's range (material stays positive, so that
// the phase keeps its meaning), written into params with their tables.
std::vector<int32_t> round_into(const FitState& fit, EvalParams& params) {
    std::vector<int32_t> values(fit.theta.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const double r = std::round(fit.theta[i]);
        // The upper limit is applied first and the key's least value last, so the least value wins
        // if they conflict. Halves round away from zero: 2.5 becomes 3, -2.5 becomes -3.
        values[i] = int32_t(std::max<double>(term_key(int(i)).least, std::min<double>(PARAM_LIMIT, r)));
    }
    terms_to_params(values.data(), params);
    return values;
}

// close_to_enemy_king_bonus reaches the score through truncated square roots,
// out of reach of a gradient: a descending search over whole steps.
double search_proximity(TuneSet& set, EvalParams& params, const int32_t* values, double scale) {
    // The mark to beat. The samples' cached figures must already match params, or the first
    // comparison is made against the wrong error.
    double err = mean_error(set, values, scale, FITTED_SAMPLES);
    // Each step size is repeated until neither direction helps, then halved. If the error grows
    // with the distance from 21, a start at 10 goes to 18 by eights, 22 by fours, stays there for
    // twos and reaches 21 by ones.
    for (const int step : {8, 4, 2, 1}) {
        for (bool improved = true; improved;) {
            improved = false;
            for (const int dir : {1, -1}) {
                const int32_t old = params.close_to_enemy_king_bonus, trial = old + dir * step;
                if (trial > PARAM_LIMIT || trial < -PARAM_LIMIT) continue;
                params.close_to_enemy_king_bonus = trial;
                build_derived_tables(params);
                refresh(set, params);
                const double e = mean_error(set, values, scale, FITTED_SAMPLES);
                // Only a strict gain is kept, so ties cannot make the search swing between two
                // values for ever. The break leaves the trial in place and starts again from it,
                // upwards first.
                if (e < err) {
                    err = e, improved = true;
                    break;
                }
                // A rejected trial is undone in the parameter, the derived tables and every
                // sample's cached proximity; otherwise the next error would be measured on the
                // rejected value.
                params.close_to_enemy_king_bonus = old;
                build_derived_tables(params);
                refresh(set, params);
            }
        }
    }
    return err;
}

void run_passes(const TuneSet& set, FitState& fit, int round, const TuneOptions& options, TuneReport& report,
                std::ostream& log, std::chrono::steady_clock::time_point start) {
    // Later rounds take smaller steps: a rate of 6 becomes 6, 3, then 2.
    const double rate = options.rate / double(1 + round);
    for (int pass = 1; pass <= options.passes; ++pass) {
        // This error belongs to theta as it stood before the step that follows. The phases and
        // proximities stay frozen for all passes of a round, and tune refreshes them afterwards.
        const double err = model_error(set, fit.theta.data(), fit.scale, fit.grad.data());
        adam_step(fit, rate);
        ++report.passes;
        // report_every is a divisor here and must not be 0. The last pass is logged even when it
        // is not a multiple.
        if (pass % options.report_every == 0 || pass == options.passes)
            log << "round " << round + 1 << " pass " << pass << "  error " << std::setprecision(6) << err << "  ("
                << std::setprecision(1) << seconds_since(start) << " s)" << std::endl;
    }
}

}  // namespace

TuneReport tune(TuneSet& set, EvalParams& params, const TuneOptions& options, std::ostream& log) {
    const auto start = std::chrono::steady_clock::now();
    TuneReport report;
    refresh(set, params);
    std::vector<int32_t> values = values_of(params);
    FitState fit;
    // Fitted once to the starting values and then left alone, so errors before, between and after
    // the rounds can be compared.
    fit.scale = report.scale = fit_scale(set, values.data());
    report.error_before = mean_error(set, values.data(), fit.scale, FITTED_SAMPLES);
    report.holdout_before = mean_error(set, values.data(), fit.scale, HELD_OUT_SAMPLES);
    log << std::fixed << "scale " << std::setprecision(4) << fit.scale << " (fitted, then fixed)  error "
        << std::setprecision(6) << report.error_before << "  held out " << report.holdout_before << std::endl;
    fit.active = active_terms(set, options, log);
    fit.theta.assign(values.begin(), values.end());
    fit.grad.assign(values.size(), 0.0);
    // Both running averages start at zero with one slot per term. They and the step count carry
    // over from round to round.
    fit.m = fit.v = fit.grad;

    // The first held-out sample has index 2304, so at least 2305 samples are needed for there to
    // be one.
    const bool any_held_out = set.samples.size() > 9 * 256;
    // Starts as the caller's parameters, so if no round lowers the judged error the caller gets
    // the starting values back.
    EvalParams best = params;
    double best_error = any_held_out ? report.holdout_before : report.error_before;
    for (int round = 0; round < options.rounds; ++round) {
        run_passes(set, fit, round, options, report, log, start);
        values = round_into(fit, params);
        // The phase (from the new material) and the proximity are not linear:
        // recompute them, then search the proximity scale directly.
        refresh(set, params);
        // Leaves params, tables and samples in agreement on the best bonus found, which the
        // held-out measurement below depends on.
        const double err = search_proximity(set, params, values.data(), fit.scale);
        // Rounds are judged on the held-out positions when there are any: the
        // fitted ones keep improving long after the fit has begun to learn
        // its games by heart.
        const double held = mean_error(set, values.data(), fit.scale, HELD_OUT_SAMPLES);
        log << "round " << round + 1 << " exact error " << std::setprecision(6) << err << "  held out " << held
            << "  close_to_enemy_king_bonus " << params.close_to_enemy_king_bonus << "  (" << std::setprecision(1)
            << seconds_since(start) << " s)" << std::endl;
        const double judged = any_held_out ? held : err;
        if (judged < best_error) best_error = judged, best = params;
        // The next round starts from the whole numbers it will be judged by.
        fit.theta.assign(values.begin(), values.end());
    }

    params = best;
    // The last round need not have been the best one, so the tables and the samples' cached
    // figures are rebuilt for the restored parameters before the final errors are measured.
    build_derived_tables(params);
    refresh(set, params);
    values = values_of(params);
    report.error_after = mean_error(set, values.data(), fit.scale, FITTED_SAMPLES);
    report.holdout_after = mean_error(set, values.data(), fit.scale, HELD_OUT_SAMPLES);
    report.seconds = seconds_since(start);
    return report;
}
