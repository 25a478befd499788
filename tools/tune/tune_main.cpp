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

// What the command line asks for.
struct Run {
    std::vector<std::string> data;
    std::string out = "tuned-params.txt", start_file;
    TuneOptions options;
};

bool parse_run(int argc, char** argv, Run& run) {
    TuneOptions& options = run.options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--out" && (v = next())) run.out = v;
        else if (a == "--start" && (v = next())) run.start_file = v;
        else if (a == "--rounds" && (v = next())) options.rounds = std::atoi(v);
        else if (a == "--passes" && (v = next())) options.passes = std::atoi(v);
        else if (a == "--rate" && (v = next())) options.rate = std::atof(v);
        else if (a == "--no-tables") options.fit_tables = false;
        else if (a == "--min-share" && (v = next())) options.min_share = std::atof(v);
        else if (a == "--report-every" && (v = next())) options.report_every = std::atoi(v);
        else if (a.rfind("--", 0) == 0) return false;
        else run.data.push_back(a);
    }
    return !run.data.empty() && options.rounds >= 1 && options.passes >= 1 && options.rate > 0;
}

// The values the fit starts from: the built-in ones or a parameter file's,
// Black's material tied to White's.
bool starting_params(const Run& run, EvalParams& params) {
    set_defaults(params);
    if (!run.start_file.empty() && !parse_eval_file(run.start_file, params, std::cout)) {
        std::cerr << "cannot use " << run.start_file << " as a parameter file" << std::endl;
        return false;
    }
    for (int type = PAWN; type <= QUEEN; ++type) params.material[BLACK | type] = params.material[WHITE | type];
    build_derived_tables(params);
    return true;
}

// Reads every data file into the set through a scratch engine.
bool load_all(const Run& run, const EvalParams& params, TuneSet& set) {
    std::ostringstream discard;
    EngineContext* ctx = new EngineContext();
    bool ok = engine_init(*ctx, 16, false, discard);
    const auto t = std::chrono::steady_clock::now();
    LoadStats stats;
    for (size_t i = 0; ok && i < run.data.size(); ++i) ok = load_samples(run.data[i], *ctx, params, set, stats, std::cerr);
    engine_release(*ctx);
    delete ctx;
    if (!ok) return false;
    const double bytes = double(set.samples.size() * sizeof(TuneSample) + set.entries.size() * sizeof(TuneEntry));
    std::cout << std::fixed << std::setprecision(2) << "read " << stats.lines << " lines: " << stats.kept
              << " quiet positions kept, " << stats.not_quiet << " not quiet, " << stats.unplayable
              << " unplayable, " << stats.unreadable << " unreadable (" << since(t) << " s; "
              << bytes / double(std::max<size_t>(1, set.samples.size()))
              << " bytes a position, every one checked against evaluate)" << std::endl;
    return true;
}

// What counts is what the engine reads back.
bool write_and_check(const std::string& out, const EvalParams& params) {
    {
        std::ofstream file(out);
        write_eval_file(params, file);
        if (!file) {
            std::cerr << "cannot write " << out << std::endl;
            return false;
        }
    }
    EvalParams check{};
    set_defaults(check);
    std::ostringstream reader_lines;
    if (!parse_eval_file(out, check, reader_lines) || !same_tunables(check, params)) {
        std::cerr << "the engine's reader does not read " << out << " back to the fitted values:\n"
                  << reader_lines.str();
        return false;
    }
    std::cout << "wrote " << out << " (read back by the engine's reader: identical)" << std::endl;
    return true;
}

// Every value a table does not hold, before and after.
void print_values(const EvalParams& params) {
    EvalParams defaults{};
    set_defaults(defaults);
    std::vector<int32_t> before(static_cast<size_t>(term_count())), after(before.size());
    params_to_terms(defaults, before.data());
    params_to_terms(params, after.data());
    std::cout << "values:";
    for (int i = 0; i < term_count(); ++i)
        if (term_key(i).shape != PARAM_TABLE)
            std::cout << ' ' << term_name(i) << ' ' << before[size_t(i)] << "->" << after[size_t(i)];
    std::cout << "\nclose_to_enemy_king_bonus " << defaults.close_to_enemy_king_bonus << "->"
              << params.close_to_enemy_king_bonus << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    if (!parse_run(argc, argv, run)) return usage();
    EvalParams params{};
    TuneSet set;
    if (!starting_params(run, params) || !load_all(run, params, set)) return 1;
    if (set.samples.size() < 100) {
        std::cerr << "too few positions to fit" << std::endl;
        return 1;
    }

    // Speed figure: the exact evaluation of every position.
    std::vector<int32_t> values(static_cast<size_t>(term_count()));
    params_to_terms(params, values.data());
    auto t = std::chrono::steady_clock::now();
    const double e0 = mean_error(set, values.data(), 1.0);
    std::cout << std::setprecision(3) << "exact evaluation and error of all " << set.samples.size()
              << " positions: " << since(t) << " s (error " << std::setprecision(6) << e0 << " at scale 1)"
              << std::endl;

    const TuneReport report = tune(set, params, run.options, std::cout);
    std::cout << std::setprecision(6) << "error " << report.error_before << " -> " << report.error_after
              << " (fitted positions), held out " << report.holdout_before << " -> " << report.holdout_after
              << "; " << report.passes << " passes, " << std::setprecision(1) << report.seconds << " s"
              << std::endl;
    if (!write_and_check(run.out, params)) return 1;
    print_values(params);
    return 0;
}
