// corvane-selfplay: games of the engine against itself, written as labelled
// quiet positions for corvane-tune.
//
//   corvane-selfplay --games N [--workers W] [--depth D] [--seed S] [--out FILE]
//
// Each worker is a forked process with its own engine; worker w plays the
// games g with g % W == w, game g from seed S * 1000003 + g, so a run is
// reproducible whatever W is. The parent merges the workers' files, dropping
// positions that another game already gave (the first label stays).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>

#include "tools/tune/tuning.h"

namespace {

int usage() {
    std::cerr << "usage: corvane-selfplay --games N [--workers W] [--depth D] [--seed S] [--out FILE]\n"
                 "                        [--random-plies MIN MAX] [--skip-plies P]\n"
                 "       corvane-selfplay --openings N [--seed S] [--depth D] [--out FILE]\n";
    return 2;
}

// Start positions for matches: random openings that a search of the given
// depth finds within BALANCED_CP of equal, each written once as a FEN.
constexpr int32_t BALANCED_CP = 80;
int write_openings(int count, uint64_t seed, const SelfPlayOptions& options, const std::string& out) {
    EngineContext* ctx = new EngineContext();
    std::ostringstream discard;
    if (!engine_init(*ctx, 18, false, discard)) return 1;
    std::ofstream file(out);
    std::unordered_set<std::string> seen;
    int written = 0, tried = 0;
    for (uint64_t g = 0; written < count && tried < 100 * count; ++g, ++tried) {
        const std::string fen = opening_fen(*ctx, seed * 1000003 + g, options);
        const int32_t score = iterative_deepening(*ctx, false, uint32_t(options.depth), 0);
        if (score > BALANCED_CP || score < -BALANCED_CP || !seen.insert(fen).second) continue;
        file << fen << " - 0 1\n";  // no en passant after a random ply that matters here
        ++written;
    }
    std::cout << written << " openings written to " << out << " (" << tried << " tried)" << std::endl;
    engine_release(*ctx);
    delete ctx;
    return file && written == count ? 0 : 1;
}

int run_worker(int worker, int workers, int games, uint64_t seed, const SelfPlayOptions& options,
               const std::string& part) {
    EngineContext* ctx = new EngineContext();
    std::ostringstream discard;
    if (!engine_init(*ctx, 18, false, discard)) return 1;
    std::ofstream positions(part), records(part + ".games");
    const auto start = std::chrono::steady_clock::now();
    int done = 0;
    for (int g = worker; g < games; g += workers) {
        const GameRecord game = play_selfplay_game(*ctx, seed * 1000003 + uint64_t(g), options);
        for (const LabelledPosition& p : game.positions) positions << format_labelled(p) << '\n';
        records << g << ' ' << game.result << ' ' << game.plies << ' ' << game.positions.size() << ' '
                << game.ending << '\n';
        if (++done % 50 == 0) {
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::cerr << "worker " << worker << ": " << done << " games, " << s << " s" << std::endl;
        }
    }
    positions.flush();
    records.flush();
    engine_release(*ctx);
    delete ctx;
    return positions && records ? 0 : 1;
}

// What the command line asks for.
struct Run {
    int games = 0, workers = 2, openings = 0;
    uint64_t seed = 1;
    std::string out = "selfplay.txt";
    SelfPlayOptions options;
};

bool parse_run(int argc, char** argv, Run& run) {
    SelfPlayOptions& options = run.options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--games" && (v = next())) run.games = std::atoi(v);
        else if (a == "--workers" && (v = next())) run.workers = std::atoi(v);
        else if (a == "--depth" && (v = next())) options.depth = std::atoi(v);
        else if (a == "--seed" && (v = next())) run.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--out" && (v = next())) run.out = v;
        else if (a == "--openings" && (v = next())) run.openings = std::atoi(v);
        else if (a == "--skip-plies" && (v = next())) options.skip_plies = std::atoi(v);
        else if (a == "--random-plies" && i + 2 < argc) {
            options.min_random_plies = std::atoi(argv[++i]);
            options.max_random_plies = std::atoi(argv[++i]);
        } else return false;
    }
    return run.openings > 0 || (run.games > 0 && run.workers > 0 && options.depth > 0 &&
                                options.min_random_plies >= 0 && options.max_random_plies >= options.min_random_plies);
}

std::string part_name(const Run& run, int worker) { return run.out + ".part" + std::to_string(worker); }

// Forks the workers and waits for them all; false when one failed.
bool run_workers(const Run& run) {
    std::cout.flush();
    for (int w = 0; w < run.workers; ++w) {
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return false;
        }
        if (pid == 0) _exit(run_worker(w, run.workers, run.games, run.seed, run.options, part_name(run, w)));
    }
    bool failed = false;
    for (int w = 0; w < run.workers; ++w) {
        int status = 0;
        if (wait(&status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    }
    if (failed) std::cerr << "a worker failed" << std::endl;
    return !failed;
}

struct MergeStats {
    uint64_t written = 0, duplicates = 0, plies = 0;
    int played = 0, white = 0, black = 0, draws = 0;
    std::map<std::string, int> endings;
};

// Appends a worker's positions not seen before (the board, side and castling
// rights name a position) and counts its games; removes its files.
void merge_part(const std::string& part, std::ostream& merged, std::unordered_set<std::string>& seen,
                MergeStats& stats) {
    std::ifstream in(part);
    std::string line;
    LabelledPosition p;
    while (std::getline(in, line)) {
        if (!parse_labelled(line, p)) continue;
        if (!seen.insert(p.fen).second) {
            ++stats.duplicates;
            continue;
        }
        merged << line << '\n';
        ++stats.written;
    }
    std::ifstream records(part + ".games");
    int g, n_plies;
    float result;
    size_t n_positions;
    while (records >> g >> result >> n_plies >> n_positions && std::getline(records, line)) {
        ++stats.played;
        stats.plies += uint64_t(n_plies);
        (result > 0.75f ? stats.white : result < 0.25f ? stats.black : stats.draws) += 1;
        stats.endings[line.substr(line.find_first_not_of(' '))] += 1;
    }
    std::remove(part.c_str());
    std::remove((part + ".games").c_str());
}

void print_summary(const Run& run, const MergeStats& stats, double seconds) {
    std::cout << "games " << stats.played << " (White won " << stats.white << ", drawn " << stats.draws
              << ", Black won " << stats.black << "), " << stats.plies << " plies, depth " << run.options.depth
              << ", " << run.workers << " workers\nendings:";
    for (const auto& e : stats.endings) std::cout << ' ' << e.first << ' ' << e.second << ';';
    std::cout << "\npositions " << stats.written << " written to " << run.out << " (" << stats.duplicates
              << " repeats of other games dropped)\ntime " << seconds << " s" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    if (!parse_run(argc, argv, run)) return usage();
    if (run.openings > 0) return write_openings(run.openings, run.seed, run.options, run.out);
    if (run.workers > run.games) run.workers = run.games;

    const auto start = std::chrono::steady_clock::now();
    if (!run_workers(run)) return 1;
    std::ofstream merged(run.out);
    std::unordered_set<std::string> seen;
    MergeStats stats;
    for (int w = 0; w < run.workers; ++w) merge_part(part_name(run, w), merged, seen, stats);
    merged.flush();
    print_summary(run, stats, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return merged ? 0 : 1;
}
