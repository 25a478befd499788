// corvane-tune: fits the evaluation parameters to labelled positions and
// writes a complete parameter file that the engine reads.
//
//   corvane-tune DATA... [--out FILE] [--start FILE] [--rounds N] [--passes N] [--rate R]
//
// DATA files hold "<FEN> | <result>" lines (corvane-selfplay writes them).
// --start begins from a parameter file instead of the built-in values.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tune/tuning.h"

namespace {

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

int usage() {
    std::cerr << "usage: corvane-tune DATA... [--out FILE] [--start FILE] [--rounds N] [--passes N] [--rate R]\n                    [--min-share F] [--report-every N] [--no-tables]\n";
    return 2;
}

bool same_tunables(const EvalParams& a, const EvalParams& b) {
    for (const ParamKey& key : PARAM_KEYS) {
        const int32_t* x = param_cells(a, key);
        const int32_t* y = param_cells(b, key);
        for (int i = 0; i < key.count; ++i)
            if (x[i] != y[i]) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> data;
    std::string out = "tuned-params.txt", start_file;
    TuneOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--out" && (v = next())) out = v;
        else if (a == "--start" && (v = next())) start_file = v;
        else if (a == "--rounds" && (v = next())) options.rounds = std::atoi(v);
        else if (a == "--passes" && (v = next())) options.passes = std::atoi(v);
        else if (a == "--rate" && (v = next())) options.rate = std::atof(v);
        else if (a == "--no-tables") options.fit_tables = false;
        else if (a == "--min-share" && (v = next())) options.min_share = std::atof(v);
        else if (a == "--report-every" && (v = next())) options.report_every = std::atoi(v);
        else if (a.rfind("--", 0) == 0) return usage();
        else data.push_back(a);
    }
    if (data.empty() || options.rounds < 1 || options.passes < 1 || options.rate <= 0) return usage();

    EvalParams params{};
    set_defaults(params);
    if (!start_file.empty()) {
        EvalParams read{};
        set_defaults(read);
        if (!parse_eval_file(start_file, read, std::cout)) {
            std::cerr << "cannot use " << start_file << " as a parameter file" << std::endl;
            return 1;
        }
        params = read;
    }
    // The fit ties Black's material to White's.
    for (int type = PAWN; type <= QUEEN; ++type) params.material[BLACK | type] = params.material[WHITE | type];
    build_derived_tables(params);

    std::ostringstream discard;
    EngineContext* ctx = new EngineContext();
    if (!engine_init(*ctx, 16, false, discard)) return 1;

    auto t = std::chrono::steady_clock::now();
    TuneSet set;
    LoadStats stats;
    for (const std::string& file : data)
        if (!load_samples(file, *ctx, params, set, stats, std::cerr)) return 1;
    std::cout << std::fixed << std::setprecision(2) << "read " << stats.lines << " lines: " << stats.kept
              << " quiet positions kept, " << stats.not_quiet << " not quiet, " << stats.unplayable
              << " unplayable, " << stats.unreadable << " unreadable (" << since(t) << " s; "
              << double(set.samples.size() * sizeof(TuneSample) + set.entries.size() * sizeof(TuneEntry)) /
                     double(std::max<size_t>(1, set.samples.size()))
              << " bytes a position, every one checked against evaluate)" << std::endl;
    if (set.samples.size() < 100) {
        std::cerr << "too few positions to fit" << std::endl;
        return 1;
    }

    // Speed figures: the exact evaluation of every position, and evaluate itself.
    std::vector<int32_t> values(static_cast<size_t>(term_count()));
    params_to_terms(params, values.data());
    t = std::chrono::steady_clock::now();
    const double e0 = mean_error(set, values.data(), 1.0);
    const double exact_s = since(t);
    std::cout << std::setprecision(3) << "exact evaluation and error of all " << set.samples.size()
              << " positions: " << exact_s << " s (error " << std::setprecision(6) << e0 << " at scale 1)"
              << std::endl;

    t = std::chrono::steady_clock::now();
    const TuneReport report = tune(set, params, options, std::cout);
    std::cout << std::setprecision(6) << "error " << report.error_before << " -> " << report.error_after
              << " (fitted positions), held out " << report.holdout_before << " -> " << report.holdout_after
              << "; " << report.passes << " passes, " << std::setprecision(1) << report.seconds << " s"
              << std::endl;

    {
        std::ofstream file(out);
        write_eval_file(params, file);
        if (!file) {
            std::cerr << "cannot write " << out << std::endl;
            return 1;
        }
    }
    // What counts is what the engine reads back.
    EvalParams check{};
    set_defaults(check);
    std::ostringstream reader_lines;
    if (!parse_eval_file(out, check, reader_lines) || !same_tunables(check, params)) {
        std::cerr << "the engine's reader does not read " << out << " back to the fitted values:\n"
                  << reader_lines.str();
        return 1;
    }
    std::cout << "wrote " << out << " (read back by the engine's reader: identical)" << std::endl;
    // Every value a table does not hold, before and after.
    EvalParams defaults{};
    set_defaults(defaults);
    std::vector<int32_t> before(values.size()), after(values.size());
    params_to_terms(defaults, before.data());
    params_to_terms(params, after.data());
    std::cout << "values:";
    for (int i = 0; i < term_count(); ++i)
        if (term_key(i).shape != PARAM_TABLE) std::cout << ' ' << term_name(i) << ' ' << before[size_t(i)] << "->" << after[size_t(i)];
    std::cout << "\nclose_to_enemy_king_bonus " << defaults.close_to_enemy_king_bonus << "->"
              << params.close_to_enemy_king_bonus << std::endl;
    engine_release(*ctx);
    delete ctx;
    return 0;
}
