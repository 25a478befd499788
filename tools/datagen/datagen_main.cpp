// corvane-datagen: corvane-strong's self-play games written as 32-byte
// training records (tools/datagen/record.h) for a neural evaluation.
//
//   corvane-datagen --out DIR --book PGN --games N [--shards M] [--workers W] [--seed S]
//                   [--nodes N] [--nodes-spread P] [--random-plies MIN MAX]
//                   [--start-check NODES CP] [--chess960 PERCENT] [--syzygy PATH] [--hash MB]
//   corvane-datagen --status DIR
//   corvane-datagen --to-text FILE [--out TEXT]
//
// A run plays games 0..N-1 of its seed, in M shards (shard K: the games g
// with g % M == K - 1) on W forked workers, each with its own engine: one
// search thread, a table of --hash MiB (16), emptied for every game. Each
// worker plays one shard at a time, the shards in order. A run is resumed by
// giving the same command again: the folder's run.txt must match it line for
// line (the options, the book's checksum, the tables and the engine's
// checksum; not W, which decides nothing about the games, nor N: a larger N
// makes the run longer), and every shard goes on after the last game its
// progress file counts. So a run killed at
// any moment and started again writes the same files, byte for byte, as a run
// never stopped, whatever W was in each sitting.
//
// --status prints what the folder holds; --to-text writes a data file as
// "<FEN> | <score> | <result>" lines (the score in centipawns and the result
// 1, 0.5 or 0, both from White's point of view).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#include <csignal>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/datagen/datagen.h"

namespace {

int usage() {
    std::cerr << "usage: corvane-datagen --out DIR --book PGN --games N [--shards M] [--workers W] [--seed S]\n"
                 "                       [--nodes N] [--nodes-spread P] [--random-plies MIN MAX]\n"
                 "                       [--start-check NODES CP] [--chess960 PERCENT] [--syzygy PATH] [--hash MB]\n"
                 "       corvane-datagen --status DIR\n"
                 "       corvane-datagen --to-text FILE [--out TEXT]\n"
                 "--shards defaults to 14, --workers to 2, --seed to 1, --nodes to 5000, --nodes-spread to 10,\n"
                 "--random-plies to 2 8, --start-check to 5000 400, --hash to 16\n";
    return 2;
}

// The format's version, in run.txt: a reader of the folder knows what the
// records are.
constexpr const char* FORMAT_LINE =
    "format corvane-datagen 1: 32-byte records, score and result from White's side";

struct Command {
    std::string mode;  // "run", "status", "to-text"
    std::string folder, book_file, input, out, syzygy;
    uint64_t games = 0, seed = 1;
    int shards = 14, workers = 2;
    uint32_t hash_mb = 16;
    DatagenOptions options;
};

bool number(const char* text, uint64_t& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && text[0] != '-';
}

template <typename T>
bool number(const char* text, T& value, uint64_t low, uint64_t high) {
    uint64_t v = 0;
    if (!number(text, v) || v < low || v > high) return false;
    value = T(v);
    return true;
}

bool parse(int argc, char** argv, Command& c) {
    DatagenOptions& o = c.options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        bool ok = true;
        if (a == "--status" || a == "--to-text") {
            if (!c.mode.empty()) return false;
            c.mode = a.substr(2);
            const char* v = next();
            ok = v != nullptr;
            if (ok) (a == "--status" ? c.folder : c.input) = v;
        } else if (a == "--out") {
            const char* v = next();
            ok = v != nullptr;
            if (ok) c.out = v;
        } else if (a == "--book") {
            const char* v = next();
            ok = v != nullptr;
            if (ok) c.book_file = v;
        } else if (a == "--syzygy") {
            const char* v = next();
            ok = v != nullptr;
            if (ok) c.syzygy = v;
        } else if (a == "--games") ok = number(next(), c.games, 1, uint64_t(1) << 40);
        else if (a == "--seed") ok = number(next(), c.seed);
        else if (a == "--shards") ok = number(next(), c.shards, 1, 4096);
        else if (a == "--workers") ok = number(next(), c.workers, 1, 1024);
        else if (a == "--hash") ok = number(next(), c.hash_mb, 1, 4096);
        else if (a == "--nodes") ok = number(next(), o.nodes, 1, uint64_t(1) << 32);
        else if (a == "--nodes-spread") ok = number(next(), o.nodes_spread, 0, 1000);
        else if (a == "--chess960") ok = number(next(), o.chess960_percent, 0, 100);
        else if (a == "--random-plies") {
            ok = number(next(), o.min_random_plies, 0, 40) && number(next(), o.max_random_plies, 0, 40) &&
                 o.min_random_plies <= o.max_random_plies;
        } else if (a == "--start-check") {
            ok = number(next(), o.start_check_nodes, 1, uint64_t(1) << 32) &&
                 number(next(), o.start_max_cp, 1, 30000);
        } else return false;
        if (!ok) return false;
    }
    if (c.mode.empty()) c.mode = "run";
    if (c.mode == "run") return !c.out.empty() && !c.book_file.empty() && c.games > 0;
    return c.book_file.empty() && c.games == 0 && c.syzygy.empty() && (c.mode == "to-text" || c.out.empty());
}

// What decides the run's games, one "key value" a line: run.txt, followed
// there by the "games N" line of the run's length. The length is not part of
// what a later sitting must match: game g is the same game whatever N, so a
// run is made longer by giving a larger N.
std::string identity(const Command& c, const OpeningBook& book, int tb_men, const std::string& engine) {
    const DatagenOptions& o = c.options;
    char book_sum[17];
    std::snprintf(book_sum, sizeof book_sum, "%016llx", (unsigned long long)book.checksum);
    std::ostringstream s;
    s << FORMAT_LINE << "\nseed " << c.seed << "\nshards " << c.shards << "\nnodes "
      << o.nodes << " spread " << o.nodes_spread << "%\nrandom-plies " << o.min_random_plies << ' '
      << o.max_random_plies << "\nstart-check " << o.start_check_nodes << " nodes, within " << o.start_max_cp
      << " cp, " << o.start_tries << " tries\nchess960 " << o.chess960_percent << "%\nwin " << o.win_cp << " cp for "
      << o.win_plies << " plies\ndraw " << o.draw_cp << " cp for " << o.draw_plies << " plies from move "
      << o.draw_from_move << "\nmax-plies " << o.max_plies << "\nbook " << book_sum << ' ' << book.lines.size()
      << " lines\ntablebases " << tb_men << " men\nhash " << c.hash_mb << " MiB\nengine " << engine << '\n';
    return s.str();
}

std::string read_text(const std::string& path, bool& found) {
    std::ifstream in(path);
    found = bool(in);
    std::stringstream text;
    if (found) text << in.rdbuf();
    return text.str();
}

bool make_folder(const std::string& path) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/') partial = "/";
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += part + "/";
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// run.txt without its "games" line.
std::string without_length(const std::string& text) {
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.compare(0, 6, "games ") != 0) kept += line + '\n';
    return kept;
}

bool write_run_file(const std::string& path, const std::string& identity_text, uint64_t games) {
    const std::string fresh = path + ".new";
    {
        std::ofstream out(fresh, std::ios::trunc);
        out << identity_text << "games " << games << '\n';
        if (!out.flush()) return false;
    }
    return std::rename(fresh.c_str(), path.c_str()) == 0;
}

// ---- --status ----

struct Totals {
    ShardProgress sum;
    uint64_t expected = 0;
    int complete = 0, started = 0;
    double slowest = 0;  // the most playing time of a shard
};

int status(const std::string& folder) {
    bool found = false;
    const std::string run = read_text(folder + "/run.txt", found);
    if (!found) {
        std::cerr << folder << "/run.txt: cannot be read: no run in this folder" << std::endl;
        return 1;
    }
    std::istringstream lines(run);
    std::string line;
    unsigned long long games = 0;
    int shards = 0;
    while (std::getline(lines, line)) {
        std::sscanf(line.c_str(), "games %llu", &games);
        std::sscanf(line.c_str(), "shards %d", &shards);
    }
    if (games == 0 || shards <= 0) {
        std::cerr << folder << "/run.txt: names no games or shards" << std::endl;
        return 1;
    }
    Totals t;
    int problems = 0;
    for (int k = 1; k <= shards; ++k) {
        ShardProgress p;
        std::string error;
        if (!read_progress(shard_progress_path(folder, k), p, error)) {
            std::cout << "shard " << k << ": " << error << '\n';
            ++problems;
            continue;
        }
        struct stat info;
        const std::string data = shard_data_path(folder, k);
        const bool exists = stat(data.c_str(), &info) == 0;
        if (p.games && (!exists || uint64_t(info.st_size) < p.positions * RECORD_BYTES)) {
            std::cout << "shard " << k << ": " << data << " holds fewer records than its progress counts\n";
            ++problems;
        }
        const uint64_t own = shard_games(games, k, shards);
        t.expected += own;
        t.complete += p.games == own;
        t.started += p.games > 0;
        t.slowest = std::max(t.slowest, p.seconds);
        t.sum.games += p.games;
        t.sum.positions += p.positions;
        t.sum.plies += p.plies;
        t.sum.seconds += p.seconds;
        for (int r = 0; r < 3; ++r) t.sum.results[r] += p.results[r];
        for (int e = 0; e < ENDING_COUNT; ++e) t.sum.endings[e] += p.endings[e];
    }
    const ShardProgress& s = t.sum;
    std::cout << folder << ": games " << s.games << " of " << t.expected << " (shards complete " << t.complete
              << " of " << shards << ", started " << t.started << ")\n"
              << "positions " << s.positions << " (" << s.positions * RECORD_BYTES << " bytes), "
              << (s.games ? double(s.positions) / double(s.games) : 0.0) << " a game, " << s.plies << " plies\n"
              << "results: White won " << s.results[RESULT_WHITE_WIN] << ", drawn " << s.results[RESULT_DRAW]
              << ", Black won " << s.results[RESULT_BLACK_WIN] << "\nendings:";
    for (int e = 0; e < ENDING_COUNT; ++e) std::cout << ' ' << ending_name(e) << ' ' << s.endings[e] << ';';
    const double per_worker_hour = s.seconds > 0 ? double(s.positions) / s.seconds * 3600 : 0;
    std::printf("\nplaying time %.1f worker-seconds: %.0f positions an hour a worker\n", s.seconds, per_worker_hour);
    std::cout.flush();
    return problems ? 1 : 0;
}

// ---- --to-text ----

int to_text(const Command& c) {
    RecordReader reader;
    std::string error;
    if (!open_records(reader, c.input, error)) {
        std::cerr << error << std::endl;
        return 1;
    }
    std::ofstream file;
    if (!c.out.empty()) {
        file.open(c.out);
        if (!file) {
            std::cerr << c.out << ": cannot be written" << std::endl;
            close_records(reader);
            return 1;
        }
    }
    std::ostream& out = c.out.empty() ? std::cout : file;
    DataRecord record;
    while (next_record(reader, record, error)) out << record_text(record) << '\n';
    close_records(reader);
    out.flush();
    if (!error.empty()) {
        std::cerr << error << std::endl;
        return 1;
    }
    return out ? 0 : 1;
}

// ---- The run ----

// A worker for shard k: its own copy of the engine (the fork's), ending with
// the parent (a worker whose parent was killed would play on unseen).
pid_t start_worker(strong::Engine& ctx, const ShardRun& run) {
    std::cout.flush();
    std::cerr.flush();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
#else
    (void)parent;
#endif
    _exit(play_shard(ctx, run, std::cerr));
}

int run(const Command& c) {
    strong::Engine* ctx = new strong::Engine();
    std::ostringstream engine_log;
    OpeningBook book;
    std::string error;
    auto fail = [&](const std::string& why) {
        std::cerr << why << std::endl;
        strong::engine_release(*ctx);
        delete ctx;
        return 1;
    };
    if (!strong::engine_init(*ctx, c.hash_mb, engine_log)) return fail("the engine's table of " + std::to_string(c.hash_mb) + " MiB cannot be had");
    if (!read_book(c.book_file, book, error) || !check_book(*ctx, book, c.book_file, error))
        return fail("book refused: " + error);
    if (!c.syzygy.empty()) {
        std::ostringstream tb_log;
        ctx->shared.tb.path = c.syzygy;
        ctx->shared.tb.men = strong::tb_load(c.syzygy, tb_log);
        if (ctx->shared.tb.men == 0) return fail("no tablebases in " + c.syzygy + ": " + tb_log.str());
    }
    const std::string wanted = identity(c, book, ctx->shared.tb.men, engine_checksum(*ctx));
    if (!make_folder(c.out)) return fail(c.out + ": cannot be made");
    // One sitting at a time: two would append the same games to one shard.
    // The lock goes with the last process that holds it (the workers inherit
    // it), so a run killed leaves none behind.
    const int lock = open((c.out + "/lock").c_str(), O_RDWR | O_CREAT, 0644);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0)
        return fail(c.out + ": another corvane-datagen is playing in this folder");
    const std::string run_file = c.out + "/run.txt";
    bool found = false;
    const std::string existing = without_length(read_text(run_file, found));
    if (found && existing != wanted)
        return fail(run_file + ": another run is in this folder (" + identity_difference(existing, wanted) + ")");
    if (!write_run_file(run_file, wanted, c.games)) return fail(run_file + ": cannot be written");

    std::vector<int> waiting;
    for (int k = 1; k <= c.shards; ++k) {
        ShardProgress p;
        if (!read_progress(shard_progress_path(c.out, k), p, error)) return fail(error);
        if (p.games < shard_games(c.games, k, c.shards)) waiting.push_back(k);
    }
    std::cout << (found ? "resuming " : "starting ") << c.out << ": " << waiting.size() << " of " << c.shards
              << " shards to play on " << std::min<size_t>(size_t(c.workers), waiting.size()) << " workers"
              << std::endl;
    std::map<pid_t, int> running;
    size_t next = 0;
    bool failed = false;
    while (next < waiting.size() || !running.empty()) {
        while (!failed && next < waiting.size() && running.size() < size_t(c.workers)) {
            ShardRun shard{c.out, waiting[next], c.shards, c.games, c.seed, c.options, &book};
            const pid_t pid = start_worker(*ctx, shard);
            if (pid < 0) {
                std::perror("fork");
                failed = true;
                break;
            }
            running[pid] = waiting[next++];
        }
        if (running.empty()) break;
        int wait_status = 0;
        const pid_t done = wait(&wait_status);
        if (done < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const auto it = running.find(done);
        if (it == running.end()) continue;
        const bool ok = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
        std::cout << "shard " << it->second << "/" << c.shards << (ok ? ": complete" : ": its worker failed")
                  << std::endl;
        failed = failed || !ok;
        running.erase(it);
    }
    strong::engine_release(*ctx);
    delete ctx;
    const int shown = status(c.out);
    return failed ? 1 : shown;
}

}  // namespace

int main(int argc, char** argv) {
    Command c;
    if (!parse(argc, argv, c)) return usage();
    if (c.mode == "status") return status(c.folder);
    if (c.mode == "to-text") return to_text(c);
    return run(c);
}
