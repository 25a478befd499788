// corvane-tune: fits the evaluation parameters to labelled positions and
// writes a complete parameter file that the engine reads.
//
//   corvane-tune DATA... [--out FILE] [--start FILE] [--rounds N] [--passes N] [--rate R]
//   corvane-tune --strong DATA... [--out FILE] [--passes N] [--rate R]
//
// DATA files hold "<FEN> | <result>" lines (corvane-selfplay writes them).
// --start begins from a parameter file instead of the built-in values.
// --strong fits corvane-strong's evaluation instead, from its built-in values,
// and writes a C++ source of them to build in as its new defaults (the form
// of strong/eval_defaults.cpp).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tune/tuning.h"

namespace {

// Gives seconds as a real number. The steady clock cannot be set back, so an elapsed time is never
// negative.
double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Returns the exit status as well, so main can return the call itself: 2 for a bad command line,
// against 1 for a run that failed.
int usage() {
    std::cerr << "usage: corvane-tune DATA... [--out FILE] [--start FILE] [--rounds N] [--passes N] [--rate R]\n"
                 "                    [--min-share F] [--report-every N] [--no-tables]\n"
                 "       corvane-tune --strong DATA... [--out FILE] [--passes N] [--rate R] [--min-share F]\n"
                 "                    [--report-every N] [--no-tables] [--pull W]\n";
    return 2;
}

// Compares only the cells that PARAM_KEYS lists, value by value. Whatever else EvalParams holds,
// such as derived tables, has no say in the result.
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
    // An empty out is replaced by parse_run with a name that suits the mode; an empty start_file
    // means the built-in values.
    std::string out, start_file;
    TuneOptions options;
    bool strong = false;
    // Flags common to both fits are stored here and in options alike, so --strong may stand before
    // or after them on the command line.
    StrongTuneOptions strong_options;
};

// Goes through the words once, left to right, and a repeated flag keeps its last value. On false,
// main prints the usage and nothing is loaded.
bool parse_run(int argc, char** argv, Run& run) {
    TuneOptions& options = run.options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps i only when a word is left. For a flag that ends the line it gives null, so that
        // flag's branch fails and the word falls through to the "--" test, which refuses it. The
        // next word is taken as the value whatever it looks like: "--out --strong" names a file.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--out" && (v = next())) run.out = v;
        else if (a == "--start" && (v = next())) run.start_file = v;
        else if (a == "--rounds" && (v = next())) options.rounds = std::atoi(v);
        else if (a == "--passes" && (v = next())) options.passes = run.strong_options.passes = std::atoi(v);
        else if (a == "--rate" && (v = next())) options.rate = run.strong_options.rate = std::atof(v);
        else if (a == "--no-tables") options.fit_tables = run.strong_options.fit_tables = false;
        else if (a == "--min-share" && (v = next())) options.min_share = run.strong_options.min_share = std::atof(v);
        else if (a == "--report-every" && (v = next()))
            options.report_every = run.strong_options.report_every = std::atoi(v);
        else if (a == "--strong") run.strong = true;
        else if (a == "--pull" && (v = next())) run.strong_options.pull = std::atof(v);
        else if (a.rfind("--", 0) == 0) return false;
        else run.data.push_back(a);
    }
    // Chosen after the loop, because only then is it known whether --strong was given.
    if (run.out.empty()) run.out = run.strong ? "strong_defaults.cpp" : "tuned-params.txt";
    // A start file holds EvalParams, which the strong fit does not use, so the pair is refused
    // rather than the file ignored.
    if (run.strong && !run.start_file.empty()) return false;
    // Checking options covers the strong copies too, as they hold either the same number or their
    // own default. Text that is no number reads as 0, so "--passes abc" is refused here.
    return !run.data.empty() && options.rounds >= 1 && options.passes >= 1 && options.rate > 0 &&
           options.report_every >= 1;
}

// The values the fit starts from: the built-in ones or a parameter file's,
// Black's material tied to White's.
bool starting_params(const Run& run, EvalParams& params) {
    // The defaults go in first, so params is filled even when no start file is named.
    set_defaults(params);
    if (!run.start_file.empty() && !parse_eval_file(run.start_file, params, std::cout)) {
        std::cerr << "cannot use " << run.start_file << " as a parameter file" << std::endl;
        return false;
    }
    // This overwrites any Black values a start file gave: with White's pawn at 100 and Black's at
    // 90, both are 100 from here on.
    for (int type = PAWN; type <= QUEEN; ++type) params.material[BLACK | type] = params.material[WHITE | type];
    // Comes last, so that the tables are built from the material just copied and not from the
    // values before it.
    build_derived_tables(params);
    return true;
}

// Reads every data file into the set through a scratch engine.
bool load_all(const Run& run, const EvalParams& params, TuneSet& set) {
    std::ostringstream discard;
    EngineContext* ctx = new EngineContext();
    // From here a failure is carried in ok instead of returned at once, so that the release and
    // the delete below run on every path.
    bool ok = engine_init(*ctx, 16, false, discard);
    const auto t = std::chrono::steady_clock::now();
    LoadStats stats;
    // Stops at the first file that fails. The set and the counts are shared, so the figures
    // printed below cover all the files together.
    for (size_t i = 0; ok && i < run.data.size(); ++i) ok = load_samples(run.data[i], *ctx, params, set, stats, std::cerr);
    engine_release(*ctx);
    delete ctx;
    if (!ok) return false;
    const double bytes = double(set.samples.size() * sizeof(TuneSample) + set.entries.size() * sizeof(TuneEntry));
    // std::fixed stays set on std::cout after this statement, so a later setprecision there counts
    // decimals, not significant digits. The max with 1 keeps an empty set from dividing by zero.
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
        // The inner block closes the file, which flushes it, before the reader below opens the
        // same path.
        std::ofstream file(out);
        write_eval_file(params, file);
        // One test after the writing also catches a file that never opened, since output to a
        // failed stream is dropped and the stream stays failed.
        if (!file) {
            std::cerr << "cannot write " << out << std::endl;
            return false;
        }
    }
    EvalParams check{};
    set_defaults(check);
    // The reader's messages are held back and shown only when the check fails.
    std::ostringstream reader_lines;
    // The comparison runs only if the file parsed, and check starts from the defaults, not from
    // params, so a fitted value can match only by being read or by equalling its default.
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
    // The left-hand figures are the built-in defaults, even when the fit began from a start file.
    EvalParams defaults{};
    set_defaults(defaults);
    // Both vectors are in term order, so one index i names the same term in each and in term_name.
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

// ---- corvane-strong's evaluation ----

bool load_all_strong(const Run& run, strong::Engine& ctx, StrongTuneSet& set) {
    const auto t = std::chrono::steady_clock::now();
    LoadStats stats;
    for (const std::string& file : run.data)
        if (!load_strong_samples(file, ctx, set, stats, std::cerr)) return false;
    const double bytes =
        double(set.samples.size() * sizeof(StrongTuneSample) + set.entries.size() * sizeof(StrongTuneEntry));
    std::cout << std::fixed << std::setprecision(2) << "read " << stats.lines << " lines: " << stats.kept
              << " quiet positions kept, " << stats.not_quiet << " not quiet, " << stats.unplayable
              << " unplayable, " << stats.unreadable << " unreadable (" << since(t) << " s; "
              << bytes / double(std::max<size_t>(1, set.samples.size()))
              << " bytes a position, every one checked against the evaluation)" << std::endl;
    return true;
}

// The source file of the new defaults, read back before it counts.
bool write_strong_source(const std::string& out, const StrongEvalParams& params, const std::string& origin) {
    // The values are written to a string first, so that the same text goes into the file and
    // through the read-back below.
    std::ostringstream values;
    write_strong_initializer(params, values);
    {
        std::ofstream file(out);
        // origin lands behind a comment sign in the generated source, so it must be a single line.
        file << "// corvane-strong's built-in evaluation values, fitted by corvane-tune --strong\n"
             << "// " << origin << "\n"
             << "// Refit rather than edit: the values belong together.\n"
             << "#include \"strong/eval.h\"\n\nnamespace {\n\nconst StrongEvalParams FITTED = {\n"
             << values.str() << "};\n\n}  // namespace\n\n"
             << "void set_strong_defaults(StrongEvalParams& params) { params = FITTED; }\n";
        if (!file) {
            std::cerr << "cannot write " << out << std::endl;
            return false;
        }
    }
    StrongEvalParams check{};
    // Reading back needs the exact number of cells, and memcmp then asks for every byte to agree,
    // so a dropped or misplaced number cannot pass.
    if (!read_strong_initializer(values.str(), check) || std::memcmp(&check, &params, sizeof check) != 0) {
        std::cerr << "the written values do not read back to the fitted ones" << std::endl;
        return false;
    }
    std::cout << "wrote " << out << " (its values read back: identical)" << std::endl;
    return true;
}

// Every term that is not a table, before and after.
void print_strong_values(const StrongEvalParams& before, const StrongEvalParams& after) {
    for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
        const StrongTermShape& term = STRONG_TERMS[t];
        // Terms of more than one row are the tables, left out to keep the listing short.
        if (term.rows > 1) continue;
        std::cout << term.name << ':';
        for (int half = 0; half < 2; ++half) {
            std::cout << (half ? "  eg" : " mg");
            for (int i = 0; i < term.columns; ++i) {
                // The middle-game cells come first and the end-game cells follow directly. With
                // first 10 and columns 3, the middle game is cells 10 to 12 and the end game 13 to
                // 15.
                const int cell = term.first + half * term.columns + i;
                std::cout << ' ' << param_cell_value(before, cell) << "->" << param_cell_value(after, cell);
            }
        }
        std::cout << '\n';
    }
}

int tune_strong(const Run& run) {
    std::ostringstream discard;
    auto ctx = std::make_unique<strong::Engine>();
    if (!strong::engine_init(*ctx, 16, discard)) return 1;
    StrongTuneSet set;
    const bool loaded = load_all_strong(run, *ctx, set);
    const StrongEvalParams before = ctx->shared.eval_params;
    strong::engine_release(*ctx);
    if (!loaded) return 1;
    if (set.samples.size() < 100) {
        std::cerr << "too few positions to fit" << std::endl;
        return 1;
    }
    StrongEvalParams params = before;
    const TuneReport report = strong_tune(set, params, run.strong_options, std::cout);
    std::ostringstream origin;
    origin << std::setprecision(6) << "from " << set.samples.size() << " quiet positions: error "
           << report.error_before << " -> " << report.error_after << ", held out " << report.holdout_before
           << " -> " << report.holdout_after << " (scale " << std::setprecision(4) << report.scale << ").";
    std::cout << origin.str() << ' ' << report.passes << " passes, " << std::setprecision(1) << report.seconds
              << " s" << std::endl;
    if (!write_strong_source(run.out, params, origin.str())) return 1;
    print_strong_values(before, params);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    if (!parse_run(argc, argv, run)) return usage();
    if (run.strong) return tune_strong(run);
    EvalParams params{};
    TuneSet set;
    // The order matters: the samples are traced and checked under params, so these must be
    // complete before any file is read.
    if (!starting_params(run, params) || !load_all(run, params, set)) return 1;
    if (set.samples.size() < 100) {
        std::cerr << "too few positions to fit" << std::endl;
        return 1;
    }

    // Speed figure: the exact evaluation of every position.
    std::vector<int32_t> values(static_cast<size_t>(term_count()));
    // mean_error takes the values as a flat array in term order, not as EvalParams.
    params_to_terms(params, values.data());
    auto t = std::chrono::steady_clock::now();
    const double e0 = mean_error(set, values.data(), 1.0);
    std::cout << std::setprecision(3) << "exact evaluation and error of all " << set.samples.size()
              << " positions: " << since(t) << " s (error " << std::setprecision(6) << e0 << " at scale 1)"
              << std::endl;

    // Fits params in place, so the values written and printed below are the fitted ones.
    const TuneReport report = tune(set, params, run.options, std::cout);
    std::cout << std::setprecision(6) << "error " << report.error_before << " -> " << report.error_after
              << " (fitted positions), held out " << report.holdout_before << " -> " << report.holdout_after
              << "; " << report.passes << " passes, " << std::setprecision(1) << report.seconds << " s"
              << std::endl;
    // A file that does not read back identically ends the run with status 1, before any values are
    // listed.
    if (!write_and_check(run.out, params)) return 1;
    print_values(params);
    return 0;
}
