// The logistic-error fit of corvane-strong's evaluation.
#include "tools/tune/strong_fit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// For FITTED_SAMPLES the right-hand side is false, so an index passes when held_out(index) is
// false too; the other two choices work from the same comparison or skip it.
bool chosen(size_t index, SampleChoice choice) {
    if (choice == ALL_SAMPLES) return true;
    return held_out(index) == (choice == HELD_OUT_SAMPLES);
}

// The share of a middle-game and an end-game value in the blended score.
inline double mg_weight(int phase) { return double(phase) / STRONG_PHASE_MAX; }

// A pawn's to a queen's material cell, of either half.
bool material_cell(int cell) {
    // The first term holds two halves of seven cells each, so the remainder by 7 gives the same
    // type in both: offsets 2 and 9 both give type 2.
    const int first = STRONG_TERMS[0].first;
    if (cell < first || cell >= first + 14) return false;
    const int type = (cell - first) % 7;
    return type >= PAWN && type <= QUEEN;
}

// Whole numbers within the bounds every parameter keeps, material at least 1.
void round_into(const std::vector<double>& theta, StrongEvalParams& params) {
    // Every cell of params is overwritten, so the caller can reuse one object without clearing it.
    for (int cell = 0; cell < STRONG_PARAM_CELLS; ++cell) {
        double v = std::round(theta[size_t(cell)]);
        // The upper bound is applied first, then the lower one. A material value of 0.3 rounds to
        // 0 and is raised to 1, while any other cell may be 0 or negative.
        v = std::max(material_cell(cell) ? 1.0 : -double(PARAM_LIMIT), std::min(double(PARAM_LIMIT), v));
        set_param_cell(params, cell, int32_t(v));
    }
}

// A table by count or rank whose rare cells keep their starting values would
// break where the frequent ones moved (the base of a piece's mobility moves
// with its material, for one): a rare cell takes the value of the nearest
// fitted cell of its row, the lower one first. Piece-square tables, the
// two-cell terms and cells never used (a king's material, a pawn on its first
// rank) keep theirs.
std::vector<double> with_rare_cells_filled(const std::vector<double>& theta, const std::vector<char>& active,
                                           const std::vector<uint64_t>& seen) {
    // Values are read from theta and written to the copy, so a filled cell never serves as the
    // source for another one.
    std::vector<double> filled = theta;
    for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
        const StrongTermShape& term = STRONG_TERMS[t];
        if (term.rows != 1 || term.columns <= 2) continue;
        for (int half = 0; half < 2; ++half) {
            const int first = term.first + half * term.columns;
            for (int i = 0; i < term.columns; ++i) {
                // An active cell keeps its fitted value, and a cell no fitted position used is
                // left as it is.
                if (active[size_t(first + i)] || !seen[size_t(first + i)]) continue;
                // The search widens one step at a time and tries the lower side first. With cells
                // 2 and 6 active, cell 4 takes cell 2 (a tie at distance 2) and cell 5 takes cell
                // 6. In a row with no active cell nothing is found and the values stay.
                for (int d = 1; d < term.columns; ++d) {
                    if (i - d >= 0 && active[size_t(first + i - d)]) {
                        filled[size_t(first + i)] = theta[size_t(first + i - d)];
                        break;
                    }
                    if (i + d < term.columns && active[size_t(first + i + d)]) {
                        filled[size_t(first + i)] = theta[size_t(first + i + d)];
                        break;
                    }
                }
            }
        }
    }
    return filled;
}

// How the fitted positions use each cell: in how many, and with what weight
// in all: a middle-game cell counts a position by its middle-game share, an
// end-game cell by its end-game share. A middle-game cell met mostly in end
// games barely moves the error, and its value would drift anywhere.
struct CellUse {
    // Counted by entry, whatever the entry's count. Above zero means that some fitted position
    // used the cell, which is what lets a rare cell be filled from a neighbour.
    std::vector<uint64_t> seen;
    std::vector<double> weight;
};
CellUse cell_uses(const StrongTuneSet& set) {
    CellUse use{std::vector<uint64_t>(STRONG_PARAM_CELLS, 0), std::vector<double>(STRONG_PARAM_CELLS, 0.0)};
    for (size_t i = 0; i < set.samples.size(); ++i) {
        if (held_out(i)) continue;
        const StrongTuneSample& s = set.samples[i];
        // Indexed by an entry's part, so the order must match the part constants. At a quarter of
        // STRONG_PHASE_MAX a middle-game entry adds 0.25 to its cell's weight, an end-game entry
        // 0.75 and a flat one 1.
        const double share[3] = {1.0, mg_weight(s.phase), 1.0 - mg_weight(s.phase)};  // STRONG_PART_FLAT, STRONG_PART_MG, STRONG_PART_EG
        for (uint32_t k = s.first; k < s.first + s.count; ++k) {
            ++use.seen[set.entries[k].cell];
            use.weight[set.entries[k].cell] += share[set.entries[k].part];
        }
    }
    return use;
}

// Cells used too little would only learn those positions' noise.
std::vector<char> active_cells(const StrongTuneSet& set, const CellUse& use, const StrongTuneOptions& options,
                               std::ostream& log) {
    uint64_t fitted = 0;
    for (size_t i = 0; i < set.samples.size(); ++i) fitted += !held_out(i);
    // With a min_share of 0.0001, a million fitted positions ask for a weight of 100; a hundred
    // thousand would ask for only 10, so the floor of 20 applies.
    const double threshold = std::max(20.0, options.min_share * double(fitted));
    std::vector<char> active(STRONG_PARAM_CELLS);
    int count = 0;
    for (int c = 0; c < STRONG_PARAM_CELLS; ++c) {
        const bool table = STRONG_TERMS[strong_term_of_cell(c)].rows > 1;
        // The inner assignment stores 0 or 1 and the same value is added to the count. The test
        // uses the phase-weighted sum, not the number of positions.
        count += active[size_t(c)] = use.weight[size_t(c)] >= threshold && (options.fit_tables || !table);
    }
    log << "fitting " << count << " of " << STRONG_PARAM_CELLS << " cells over " << fitted << " positions ("
        << (set.samples.size() - fitted) << " held out)" << std::endl;
    return active;
}

}  // namespace

// Turns a trace's uses into one sorted run of entries at the end of set.entries, one for each pair
// of cell and part, with White's and Black's uses netted. A position whose uses all cancel still
// becomes a sample, with no entries and a score of 0.
void add_strong_sample(StrongTuneSet& set, const StrongEvalTrace& trace, float result) {
    std::vector<StrongTuneEntry> entries;
    entries.reserve(size_t(trace.count));
    for (int i = 0; i < trace.count; ++i) {
        const StrongTraceUse& u = trace.uses[i];
        entries.push_back(StrongTuneEntry{u.cell, u.part, int16_t(u.sign * u.count)});
    }
    // Sorting puts uses of the same cell and part side by side, so the merge below need only look
    // at the last entry written.
    std::sort(entries.begin(), entries.end(), [](const StrongTuneEntry& a, const StrongTuneEntry& b) {
        return a.cell != b.cell ? a.cell < b.cell : a.part < b.part;
    });
    StrongTuneSample sample{};
    sample.first = uint32_t(set.entries.size());
    sample.phase = uint8_t(trace.phase);
    sample.result = result;
    for (const StrongTuneEntry& e : entries) {
        // The test of sample.count comes first so that the first entry is never merged into the
        // previous sample's last one, and back() is not called on an empty vector.
        if (sample.count && set.entries.back().cell == e.cell && set.entries.back().part == e.part) {
            set.entries.back().count = int16_t(set.entries.back().count + e.count);
        } else {
            set.entries.push_back(e);
            ++sample.count;
        }
    }
    // Uses that cancel (a term both sides have once) tell the fit nothing.
    const auto begin = set.entries.begin() + sample.first;
    // Only this sample's tail is compacted, so the first index of every earlier sample stays
    // valid.
    set.entries.erase(std::remove_if(begin, set.entries.end(), [](const StrongTuneEntry& e) { return e.count == 0; }),
                      set.entries.end());
    // Taken again from the vector's size, because the removal may have dropped entries counted
    // during the merge.
    sample.count = uint16_t(set.entries.size() - sample.first);
    set.samples.push_back(sample);
}

// Works in whole numbers on the rounded parameters, so it judges what the evaluation would really
// play with, whereas strong_model_error scores the real-valued theta.
int64_t strong_sample_score(const StrongTuneSet& set, const StrongTuneSample& sample, const StrongEvalParams& params) {
    int64_t flat = 0, mg = 0, eg = 0;
    for (uint32_t i = sample.first; i < sample.first + sample.count; ++i) {
        const StrongTuneEntry& e = set.entries[i];
        const int64_t v = int64_t(e.count) * param_cell_value(params, e.cell);
        if (e.part == STRONG_PART_MG) mg += v;
        else if (e.part == STRONG_PART_EG) eg += v;
        else flat += v;
    }
    // The same arithmetic and bound as the evaluation.
    const int64_t score = flat + strong_blend(mg, eg, sample.phase);
    // The bound is symmetric, plus or minus 2147483647, so negating a score at the limit still
    // fits in 32 bits.
    constexpr int64_t LIMIT = std::numeric_limits<int32_t>::max();
    return std::max(-LIMIT, std::min(LIMIT, score));
}

double strong_mean_error(const StrongTuneSet& set, const StrongEvalParams& params, double scale, SampleChoice choice) {
    double sum = 0;
    uint64_t n = 0;
    for (size_t i = 0; i < set.samples.size(); ++i) {
        if (!chosen(i, choice)) continue;
        const StrongTuneSample& s = set.samples[i];
        const double d = s.result - win_probability(double(strong_sample_score(set, s, params)), scale);
        sum += d * d;
        ++n;
    }
    // An empty choice gives 0, which would look like a perfect fit; strong_tune therefore checks
    // that there are held-out samples before it judges by them.
    return n ? sum / double(n) : 0;
}

// Makes two walks over each fitted sample's entries: the first sums the score, the second spreads
// the error's derivative over the same cells with the same weights. The phase is a constant here,
// so the score is linear in theta.
double strong_model_error(const StrongTuneSet& set, const double* theta, double scale, double* grad) {
    std::fill(grad, grad + STRONG_PARAM_CELLS, 0.0);
    // The derivative of win_probability by the score is p * (1 - p) * scale * ln(10) / 400; this
    // is its constant part, about 0.00576 at scale 1.
    const double dscale = scale * std::log(10.0) / 400.0;
    double sum = 0;
    uint64_t n = 0;
    for (size_t i = 0; i < set.samples.size(); ++i) {
        if (held_out(i)) continue;
        const StrongTuneSample& s = set.samples[i];
        const double mg_share = mg_weight(s.phase);
        const double weight[3] = {1.0, mg_share, 1.0 - mg_share};  // STRONG_PART_FLAT, STRONG_PART_MG, STRONG_PART_EG
        double score = 0;
        for (uint32_t k = s.first; k < s.first + s.count; ++k) {
            const StrongTuneEntry& e = set.entries[k];
            score += e.count * weight[e.part] * theta[e.cell];
        }
        // For a score of 0 and a White win, p is 0.5 and diff is -0.5, so d is -0.25 * dscale. A
        // cell with a positive count gets a negative gradient, and descent raises its value.
        const double p = win_probability(score, scale);
        const double diff = p - s.result;
        sum += diff * diff;
        ++n;
        // d(diff^2)/d(score), then each cell's share of the score.
        const double d = 2 * diff * p * (1 - p) * dscale;
        for (uint32_t k = s.first; k < s.first + s.count; ++k) {
            const StrongTuneEntry& e = set.entries[k];
            grad[e.cell] += d * e.count * weight[e.part];
        }
    }
    if (n == 0) return 0;
    // Dividing by n makes this the gradient of the mean, so its size against the pull added in
    // strong_tune does not grow with the number of samples.
    for (int c = 0; c < STRONG_PARAM_CELLS; ++c) grad[c] /= double(n);
    return sum / double(n);
}

TuneReport strong_tune(const StrongTuneSet& set, StrongEvalParams& params, const StrongTuneOptions& options,
                       std::ostream& log) {
    const auto start = std::chrono::steady_clock::now();
    TuneReport report;
    FitState fit;
    // Score and scale enter the win probability only as a product. Fitting both together would
    // leave the size of the values undetermined, so the scale is settled on the starting
    // parameters.
    fit.scale = report.scale =
        minimise_scale([&](double scale) { return strong_mean_error(set, params, scale); });
    report.error_before = strong_mean_error(set, params, fit.scale, FITTED_SAMPLES);
    report.holdout_before = strong_mean_error(set, params, fit.scale, HELD_OUT_SAMPLES);
    log << std::fixed << "scale " << std::setprecision(4) << fit.scale << " (fitted, then fixed)  error "
        << std::setprecision(6) << report.error_before << "  held out " << report.holdout_before << std::endl;
    const CellUse use = cell_uses(set);
    fit.active = active_cells(set, use, options, log);
    for (int cell = 0; cell < STRONG_PARAM_CELLS; ++cell) fit.theta.push_back(param_cell_value(params, cell));
    fit.grad.assign(fit.theta.size(), 0.0);
    fit.m = fit.v = fit.grad;
    const std::vector<double> starting = fit.theta;

    // Judged on the held-out positions when there are any: the fitted ones
    // keep improving long after the fit has begun to learn its games by heart.
    const bool any_held_out = set.samples.size() > 9 * 256;
    StrongEvalParams best = params, trial = params;
    // The starting parameters are the first candidate, so a fit that never beats them returns them
    // unchanged.
    double best_error = any_held_out ? report.holdout_before : report.error_before;
    for (int pass = 1; pass <= options.passes; ++pass) {
        // The error is that of theta before this pass's step, while the whole-number errors logged
        // below are measured after it.
        const double err = strong_model_error(set, fit.theta.data(), fit.scale, fit.grad.data());
        // Gradient of the penalty pull * (theta - starting)^2: with a pull of 0.001, a value 10
        // above its start gets 0.02 added. The logged err leaves the penalty out.
        for (size_t c = 0; c < fit.theta.size(); ++c) fit.grad[c] += 2 * options.pull * (fit.theta[c] - starting[c]);
        adam_step(fit, options.rate);
        ++report.passes;
        // Only reporting passes, and the last one, produce a candidate for best, so report_every
        // also sets how finely the best pass is chosen. It must not be zero.
        if (pass % options.report_every != 0 && pass != options.passes) continue;
        // Rounding and filling go into trial alone. Descent continues from the real-valued theta,
        // so steps smaller than half a unit still add up over the passes.
        round_into(with_rare_cells_filled(fit.theta, fit.active, use.seen), trial);
        const double held = strong_mean_error(set, trial, fit.scale, HELD_OUT_SAMPLES);
        log << "pass " << pass << "  error " << std::setprecision(6) << err << " (whole numbers "
            << strong_mean_error(set, trial, fit.scale, FITTED_SAMPLES) << ")  held out " << held << "  ("
            << std::setprecision(1) << seconds_since(start) << " s)" << std::endl;
        const double judged = any_held_out ? held : strong_mean_error(set, trial, fit.scale, FITTED_SAMPLES);
        // The comparison is strict, so on a tie the earlier candidate stays.
        if (judged < best_error) best_error = judged, best = trial;
    }
    params = best;
    report.error_after = strong_mean_error(set, params, fit.scale, FITTED_SAMPLES);
    report.holdout_after = strong_mean_error(set, params, fit.scale, HELD_OUT_SAMPLES);
    report.seconds = seconds_since(start);
    return report;
}

// Writes the cells by term, half, row and column. read_strong_initializer numbers them simply in
// order of appearance, so the two agree only while this walk visits the cells in rising index
// order.
void write_strong_initializer(const StrongEvalParams& params, std::ostream& out) {
    for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
        const StrongTermShape& term = STRONG_TERMS[t];
        const int half_cells = term.rows * term.columns;
        out << "    // " << term.name;
        if (term.columns == 64) out << ": a row a piece type (none, pawn ... king), its squares h1, g1 ... a8";
        out << '\n' << "    {";
        for (int half = 0; half < 2; ++half) {
            out << (half ? ",\n     {" : "{");
            for (int row = 0; row < term.rows; ++row) {
                if (term.rows > 1) out << (row ? ",\n      {" : "{");
                for (int col = 0; col < term.columns; ++col) {
                    // Long rows (a table's 64 squares) break after every eight.
                    if (col && col % 8 == 0) out << ",\n       ";
                    else if (col) out << ", ";
                    // In a term of 7 rows and 64 columns, half 1, row 2, column 5 is cell first +
                    // 448 + 128 + 5.
                    out << param_cell_value(params, term.first + half * half_cells + row * term.columns + col);
                }
                if (term.rows > 1) out << '}';
            }
            out << '}';
        }
        out << "}" << (t + 1 < STRONG_TERM_COUNT ? "," : "") << '\n';
    }
}

// Takes the numbers outside comments in order and ignores braces, commas and spaces. The text must
// hold exactly STRONG_PARAM_CELLS of them; otherwise the result is false and params is untouched.
bool read_strong_initializer(const std::string& text, StrongEvalParams& params) {
    StrongEvalParams read{};
    int cells = 0;
    for (size_t i = 0; i < text.size();) {
        // Comments must be skipped before digits are looked for, since the written headings
        // contain square names such as h1 and a8.
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        const char c = text[i];
        if ((c >= '0' && c <= '9') || (c == '-' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')) {
            char* end = nullptr;
            const long value = std::strtol(text.c_str() + i, &end, 10);
            // Checked before the write, so a surplus number ends the read instead of reaching past
            // the last cell.
            if (cells == STRONG_PARAM_CELLS) return false;
            set_param_cell(read, cells++, int32_t(value));
            i = size_t(end - text.c_str());
            continue;
        }
        ++i;
    }
    if (cells != STRONG_PARAM_CELLS) return false;
    params = read;
    return true;
}
