// corvane-selfplay: games of the engine against itself, written as labelled
// quiet positions for corvane-tune.
//
//   corvane-selfplay --games N [--workers W] [--depth D] [--seed S] [--out FILE] [--strong]
//                    [--book PGN] [--nodes N [--nodes-spread P]] [--measure]
//   corvane-selfplay --games N --shard K/M [--workers W] [...] [--out FILE]
//   corvane-selfplay --join OUT SHARD_FILE...
//
// --strong plays corvane-strong's games instead (its search and its own
// evaluation, which also judges which positions are quiet), for
// corvane-tune --strong.
//
// --book PGN starts game g from the end of one of the book's lines in place
// of random plies: line book_line_of(book, S, g), each line once in every
// round through the book, the rounds shuffled by the seed. Every line is
// played before any game starts, and a run refuses a book that cannot start
// every game. --nodes N (corvane-strong only) searches every move to N nodes
// in place of the depth, on one thread, where the search meets the limit
// exactly (as "go nodes" does): the move still depends on the position and
// the budget alone, and a budget reaches a depth far faster than a search
// to it would. --nodes-spread P adds to every move's budget a draw in
// [0, N * P / 100] from the game's generator, so that the rounds of a book
// play other games. --measure plays the games here, one after the other, and
// prints the depths the budget reached and the games and positions per
// core-second, for choosing a budget.
//
// Game g is played from seed S * 1000003 + g, every game starts from empty
// tables and every search stops at a fixed depth, so a game depends on nothing
// but g, the options and the engine: not on the process, the machine or the
// games played before it. A run can therefore be cut into shards: shard K of M
// plays the games g with g % M == K - 1 and writes them in the shard format
// below, every position kept. The join reads the M shard files in any order,
// checks that they are exactly shards 1..M of one run of one engine, walks the
// games in order g = 0, 1, ..., N - 1 and drops each position that an earlier
// game already gave (the board, side and castling rights name a position; the
// first label stays). The result is the data file of the whole run.
//
// A run on one machine is the same thing: its W workers (forked, each with its
// own engine) are shards 1..W of W, and the parent joins their files with the
// same join, so the data file is the same byte for byte whatever W is and
// however the shards were spread. With --shard K/M the W workers split the
// shard in turn (worker w plays shard K + M*w of M*W) and their files are
// joined into the shard file of K/M.
//
// Shard file:
//   corvane-selfplay shard K/M games N seed S depth D ... book HEX lines L nodes N spread P engine HEX
//   game g result plies positions ending      (for each game of the shard, g rising)
//   <FEN> | <result>                          (its positions, that many lines)
//   end G                                     (G games: the shard is complete)
// Everything after "shard K/M" on the first line names the run; the join
// takes shards only when it is the same in all. "engine" is a checksum of the
// evaluation's parameters and of the node counts of a few fixed searches: a
// shard from a build that evaluates or searches otherwise is almost surely
// refused, though a change that none of those searches meets would pass.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/tune/tuning.h"

namespace {

int usage() {
    std::cerr << "usage: corvane-selfplay --games N [--workers W] [--depth D] [--seed S] [--out FILE]\n"
                 "                        [--random-plies MIN MAX] [--skip-plies P] [--shard K/M] [--strong]\n"
                 "                        [--book PGN] [--nodes N [--nodes-spread P]] [--measure]\n"
                 "       corvane-selfplay --join OUT SHARD_FILE...\n"
                 "       corvane-selfplay --openings N [--seed S] [--depth D] [--out FILE]\n"
                 "--workers defaults to 2, or 1 with --shard; --out to selfplay.txt, or shardK.txt\n"
                 "with --shard K/M\n";
    return 2;
}

constexpr int ENGINE_HASH_BITS = 18;
constexpr uint32_t STRONG_HASH_MB = 16;

// Start positions for matches: random openings that a search of the given
// depth finds within BALANCED_CP of equal, each written once as a FEN.
constexpr int32_t BALANCED_CP = 80;
int write_openings(int count, uint64_t seed, const SelfPlayOptions& options, const std::string& out) {
    EngineContext* ctx = new EngineContext();
    std::ostringstream discard;
    if (!engine_init(*ctx, ENGINE_HASH_BITS, false, discard)) return 1;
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

// What the command line asks for.
struct Run {
    int games = 0, workers = 0, openings = 0;  // workers 0: the default
    int shard = 0, shards = 0;                 // --shard K/M; 0: the whole run
    uint64_t seed = 1;
    std::string out;                           // empty: the default
    std::vector<std::string> join_inputs;      // --join OUT FILE...: the files
    bool join = false;
    bool strong = false;                       // --strong: corvane-strong's games
    bool measure = false;                      // --measure: the searches' depths, in this process
    std::string book_file;                     // --book FILE: games start from its lines
    bool random_plies = false;                 // --random-plies given: the other kind of opening
    OpeningBook book;
    SelfPlayOptions options;
};

// The opening line game g plays, or none (random plies).
const std::vector<std::string>* opening_of(const Run& run, int g) {
    if (run.book.lines.empty()) return nullptr;
    return &run.book.lines[book_line_of(run.book, run.seed, uint64_t(g))];
}

// ---- The engine's checksum ----

std::string hex_text(uint64_t value) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)value);
    return hex;
}

// What decides the games besides the options: the evaluation's parameters and
// the search (fnv1a and CHECKSUM_FENS, tools/tune/tuning.h).
std::string engine_checksum(EngineContext& ctx) {
    uint64_t hash = FNV_OFFSET;
    std::vector<int32_t> values(static_cast<size_t>(term_count()));
    params_to_terms(ctx.eval_params, values.data());
    for (int32_t v : values) hash = fnv1a(hash, uint64_t(uint32_t(v)));
    std::ostream* saved_out = ctx.out;
    std::ostringstream discard;
    ctx.out = &discard;
    for (const char* fen : CHECKSUM_FENS) {
        set_position(ctx, fen);
        const int32_t score = iterative_deepening(ctx, false, 3, 0);
        hash = fnv1a(fnv1a(hash, ctx.clock.nodes), uint64_t(uint32_t(score)));
    }
    ctx.out = saved_out;
    return hex_text(hash);
}

// The same for corvane-strong: its evaluation's cells and its search's node
// counts, named apart from the classic engine's.
std::string engine_checksum(strong::Engine& ctx) {
    uint64_t hash = FNV_OFFSET;
    for (int cell = 0; cell < STRONG_PARAM_CELLS; ++cell)
        hash = fnv1a(hash, uint64_t(uint32_t(param_cell_value(ctx.shared.eval_params, cell))));
    strong::Limits limits;
    limits.depth = 5;
    for (const char* fen : CHECKSUM_FENS) {
        strong::new_game(ctx);
        set_position(ctx.game.position, ctx.game.storage, ctx.shared.keys, fen, std::cerr);
        const strong::Result result = strong::go(ctx, limits, false);
        hash = fnv1a(fnv1a(hash, strong::searched_nodes(ctx)), uint64_t(uint32_t(result.score)));
    }
    return "strong-" + hex_text(hash);
}

// ---- Shard files ----

template <typename T>
std::string text(T number) { return std::to_string(number); }

const std::string SHARD_MAGIC = "corvane-selfplay shard ";

// The words after "shard K/M" in a shard file's first line: every option that
// decides the games, and the engine.
std::string run_identity(const Run& run, const std::string& engine) {
    const SelfPlayOptions& o = run.options;
    std::ostringstream s;
    s << "games " << run.games << " seed " << run.seed << " depth " << o.depth << " random-plies "
      << o.min_random_plies << ' ' << o.max_random_plies << " skip-plies " << o.skip_plies << " max-plies "
      << o.max_plies << " adjudicate " << o.adjudicate_plies << ' ' << o.adjudicate_cp << " book "
      << (run.book.lines.empty() ? "none" : hex_text(run.book.checksum) + " lines " + text(run.book.lines.size()))
      << " nodes " << o.nodes << " spread " << o.nodes_spread << " engine " << engine;
    return s.str();
}

// The word that follows key in an identity, or "".
std::string identity_field(const std::string& identity, const std::string& key) {
    std::istringstream s(identity);
    std::string word;
    while (s >> word)
        if (word == key && s >> word) return word;
    return "";
}

const char* result_text(float result) { return result > 0.75f ? "1" : result < 0.25f ? "0" : "0.5"; }

std::string shard_text(int k, int m) { return text(k) + "/" + text(m); }

// Games of shard k/m among games 0..n-1.
int shard_game_count(int n, int k, int m) { return n >= k ? (n - k) / m + 1 : 0; }

bool parse_shard(const std::string& text, int& k, int& m) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%d/%d%c", &k, &m, &tail) == 2 && m >= 1 && k >= 1 && k <= m;
}

// Plays the games of shard k/m into a shard file, on an engine of its own.
// The engines a run can play with: each makes its context, its checksum and
// its games.
struct ClassicEngine {
    EngineContext* ctx = new EngineContext();
    bool init(std::ostream& log) { return engine_init(*ctx, ENGINE_HASH_BITS, false, log); }
    GameRecord play(uint64_t seed, const SelfPlayOptions& o, const std::vector<std::string>* opening) {
        return play_selfplay_game(*ctx, seed, o, opening);
    }
    ~ClassicEngine() { engine_release(*ctx), delete ctx; }
};
struct StrongEngine {
    strong::Engine* ctx = new strong::Engine();
    bool init(std::ostream& log) {
        return strong::engine_init(*ctx, STRONG_HASH_MB, log);
    }
    GameRecord play(uint64_t seed, const SelfPlayOptions& o, const std::vector<std::string>* opening) {
        return play_strong_game(*ctx, seed, o, opening);
    }
    ~StrongEngine() { strong::engine_release(*ctx), delete ctx; }
};

template <typename Engine>
int play_shard_with(const Run& run, int k, int m, const std::string& file) {
    Engine engine;
    std::ostringstream discard;
    if (!engine.init(discard)) return 1;
    std::ofstream out(file);
    out << SHARD_MAGIC << k << '/' << m << ' ' << run_identity(run, engine_checksum(*engine.ctx)) << '\n';
    const auto start = std::chrono::steady_clock::now();
    int done = 0;
    for (int g = k - 1; g < run.games; g += m) {
        const GameRecord game = engine.play(run.seed * 1000003 + uint64_t(g), run.options, opening_of(run, g));
        out << "game " << g << ' ' << result_text(game.result) << ' ' << game.plies << ' '
            << game.positions.size() << ' ' << game.ending << '\n';
        for (const LabelledPosition& p : game.positions) out << format_labelled(p) << '\n';
        if (++done % 50 == 0) {
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::cerr << "shard " << k << '/' << m << ": " << done << " games, " << s << " s" << std::endl;
        }
    }
    out << "end " << done << '\n';
    out.flush();
    return out ? 0 : 1;
}

int play_shard(const Run& run, int k, int m, const std::string& file) {
    return run.strong ? play_shard_with<StrongEngine>(run, k, m, file) : play_shard_with<ClassicEngine>(run, k, m, file);
}

struct MergeStats {
    uint64_t written = 0, duplicates = 0, plies = 0;
    int played = 0, white = 0, black = 0, draws = 0;
    std::map<std::string, int> endings;
    int parts = 0;           // shard files read
    std::string identity;    // the run they belong to
};

struct ShardReader {
    std::string name;
    std::ifstream in;
    int k = 0, m = 0, games = 0;  // games: read so far
    std::string identity;
};

// A failed step of the join: names the file and why, for the error line.
bool failed(std::string& error, const std::string& name, const std::string& why) {
    error = name + ": " + why;
    return false;
}

// Opens every input and reads its header line.
bool open_shards(const std::vector<std::string>& inputs, const std::string& out_name,
                 std::vector<std::unique_ptr<ShardReader>>& readers, std::string& error) {
    for (const std::string& name : inputs) {
        if (name == out_name) return failed(error, name, "is also the output file");
        auto r = std::make_unique<ShardReader>();
        r->name = name;
        r->in.open(name);
        std::string line;
        if (!r->in || !std::getline(r->in, line)) return failed(error, name, "cannot be read");
        const size_t space = line.find(' ', SHARD_MAGIC.size());
        if (line.compare(0, SHARD_MAGIC.size(), SHARD_MAGIC) != 0 || space == std::string::npos ||
            !parse_shard(line.substr(SHARD_MAGIC.size(), space - SHARD_MAGIC.size()), r->k, r->m))
            return failed(error, name, "is not a corvane-selfplay shard file");
        r->identity = line.substr(space + 1);
        readers.push_back(std::move(r));
    }
    if (readers.empty()) return failed(error, out_name, "no shard files to join");
    return true;
}

// The files must be the shards K + m*w of M = m*W, w = 0..W-1: those that
// split shard k/m, each once, all of one run of one engine.
bool place_shards(const std::vector<std::unique_ptr<ShardReader>>& readers, int k, int m, const std::string& out_name,
                  std::map<int, ShardReader*>& by_shard, std::string& error) {
    const ShardReader& first = *readers.front();
    const int parts = first.m;
    if (parts % m != 0)
        return failed(error, first.name, "is a shard of " + text(parts) + ", which does not split " + text(m));
    for (const auto& r : readers) {
        if (r->identity != first.identity)
            return failed(error, r->name,
                          "belongs to another run or engine than " + first.name + " (\"" + r->identity +
                              "\" against \"" + first.identity + "\")");
        const std::string shard = "shard " + shard_text(r->k, r->m);
        if (r->m != parts)
            return failed(error, r->name, "is " + shard + ", but " + first.name + " is a shard of " + text(parts));
        if ((r->k - 1) % m != k - 1)
            return failed(error, r->name, "is " + shard + ", no part of shard " + shard_text(k, m));
        ShardReader*& place = by_shard[r->k];
        if (place) return failed(error, r->name, "is " + shard + " again (" + place->name + ")");
        place = r.get();
    }
    for (int s = k; s <= parts; s += m)
        if (!by_shard.count(s)) return failed(error, out_name, "shard " + shard_text(s, parts) + " is missing");
    return true;
}

// Copies game g (its record line and positions) from its shard: with data,
// each position not seen before; otherwise all of them with the record.
bool copy_game(ShardReader& r, int g, bool data, std::ostream& out, std::unordered_set<std::string>& seen,
               MergeStats& stats, std::string& error) {
    std::string line, word, result, ending;
    std::istringstream record;
    int number = -1, plies = -1;
    long count = -1;
    if (std::getline(r.in, line)) record.str(line);
    if (!(record >> word >> number >> result >> plies >> count) || word != "game" || count < 0 || plies < 0 ||
        !std::getline(record >> std::ws, ending) || ending.empty())
        return failed(error, r.name, "ends or breaks where game " + text(g) + " should be");
    if (number != g)
        return failed(error, r.name, "holds game " + text(number) + " where game " + text(g) + " should be");
    if (result != "1" && result != "0.5" && result != "0")
        return failed(error, r.name, "game " + text(g) + " has no result");
    if (!data) out << line << '\n';
    LabelledPosition p;
    for (long i = 0; i < count; ++i) {
        if (!std::getline(r.in, line) || !parse_labelled(line, p) || result_text(p.result) != result)
            return failed(error, r.name,
                          "game " + text(g) + " lacks position " + text(i + 1) + " of " + text(count) + " with its label");
        if (data && !seen.insert(p.fen).second) {
            ++stats.duplicates;
            continue;
        }
        out << line << '\n';
        ++stats.written;
    }
    ++r.games;
    ++stats.played;
    stats.plies += uint64_t(plies);
    (result == "1" ? stats.white : result == "0" ? stats.black : stats.draws) += 1;
    stats.endings[ending] += 1;
    return true;
}

// Every shard must end after the games it was given, and there.
bool check_ends(const std::map<int, ShardReader*>& by_shard, std::string& error) {
    for (const auto& shard : by_shard) {
        ShardReader& r = *shard.second;
        std::string line;
        if (!std::getline(r.in, line) || line != "end " + text(r.games))
            return failed(error, r.name, "does not end after its " + text(r.games) + " games: unfinished, or not of this run");
        if (std::getline(r.in, line)) return failed(error, r.name, "goes on after its end line");
    }
    return true;
}

// Joins shard files into the games of shard k/m of their run, in game order.
// With data, writes the data file: each position once, the first game's label
// kept. Otherwise writes the shard file of k/m, every position kept. Any file
// that is not exactly one of the shards needed, complete, of the same run, is
// an error and leaves no output file.
bool join_shards(const std::vector<std::string>& inputs, int k, int m, bool data, const std::string& out_name,
                 MergeStats& stats, std::string& error) {
    std::vector<std::unique_ptr<ShardReader>> readers;
    std::map<int, ShardReader*> by_shard;
    if (!open_shards(inputs, out_name, readers, error) || !place_shards(readers, k, m, out_name, by_shard, error))
        return false;
    const ShardReader& first = *readers.front();
    stats.identity = first.identity;
    stats.parts = int(readers.size());
    const int n = std::atoi(identity_field(first.identity, "games").c_str());
    if (n <= 0) return failed(error, first.name, "names no number of games");

    std::ofstream out(out_name);
    bool ok = bool(out) || failed(error, out_name, "cannot be written");
    if (ok && !data) out << SHARD_MAGIC << k << '/' << m << ' ' << first.identity << '\n';
    std::unordered_set<std::string> seen;
    int own_games = 0;
    for (int g = k - 1; ok && g < n; g += m, ++own_games)
        ok = copy_game(*by_shard[g % first.m + 1], g, data, out, seen, stats, error);
    ok = ok && check_ends(by_shard, error);
    if (ok && !data) out << "end " << own_games << '\n';
    if (ok) out.flush();
    ok = ok && (bool(out) || failed(error, out_name, "cannot be written"));
    if (!ok) {
        out.close();
        std::remove(out_name.c_str());
    }
    return ok;
}

std::string part_name(const std::string& out, int worker) { return out + ".part" + std::to_string(worker); }

// Plays shard k/m (1/1: the whole run) with W forked workers, worker w on
// shard k + m*w of m*W, and joins their files into out: the data file, or the
// shard file of k/m. False when a worker or the join failed.
bool run_local(const Run& run, int k, int m, int workers, bool data, const std::string& out,
               MergeStats& stats) {
    std::vector<std::string> parts;
    for (int w = 0; w < workers; ++w) parts.push_back(part_name(out, w));
    std::cout.flush();
    bool failed = false;
    int started = 0;
    for (int w = 0; w < workers; ++w) {
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            failed = true;
            break;
        }
        if (pid == 0) _exit(play_shard(run, k + m * w, m * workers, parts[size_t(w)]));
        ++started;
    }
    for (int w = 0; w < started; ++w) {
        int status = 0;
        if (wait(&status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    }
    std::string error;
    if (failed) std::cerr << "a worker failed" << std::endl;
    else if (!join_shards(parts, k, m, data, out, stats, error)) {
        std::cerr << "join of the workers' files: " << error << std::endl;
        failed = true;
    }
    for (const std::string& part : parts) std::remove(part.c_str());
    return !failed;
}

void print_summary(const MergeStats& stats, const std::string& how, bool data, const std::string& out,
                   double seconds) {
    std::cout << "games " << stats.played << " (White won " << stats.white << ", drawn " << stats.draws
              << ", Black won " << stats.black << "), " << stats.plies << " plies, ";
    const std::string nodes = identity_field(stats.identity, "nodes");
    if (!nodes.empty() && nodes != "0")
        std::cout << "nodes " << nodes << " (spread " << identity_field(stats.identity, "spread") << " %)";
    else std::cout << "depth " << identity_field(stats.identity, "depth");
    std::cout << ", " << how << "\nendings:";
    for (const auto& e : stats.endings) std::cout << ' ' << e.first << ' ' << e.second << ';';
    std::cout << "\npositions " << stats.written << " written to " << out;
    if (data) std::cout << " (" << stats.duplicates << " repeats of other games dropped)";
    else std::cout << " (all kept: the join drops the repeats)";
    std::cout << "\ntime " << seconds << " s" << std::endl;
}

bool parse_run(int argc, char** argv, Run& run) {
    SelfPlayOptions& options = run.options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--join" && i == 1 && argc >= 4) {
            run.join = true;
            run.out = argv[2];
            run.join_inputs.assign(argv + 3, argv + argc);
            return true;
        }
        if (a == "--games" && (v = next())) run.games = std::atoi(v);
        else if (a == "--workers" && (v = next())) run.workers = std::atoi(v);
        else if (a == "--depth" && (v = next())) options.depth = std::atoi(v);
        else if (a == "--seed" && (v = next())) run.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--out" && (v = next())) run.out = v;
        else if (a == "--strong") run.strong = true;
        else if (a == "--measure") run.measure = true;
        else if (a == "--book" && (v = next())) run.book_file = v;
        else if (a == "--nodes" && (v = next())) options.nodes = std::strtoull(v, nullptr, 10);
        else if (a == "--nodes-spread" && (v = next())) options.nodes_spread = std::atoi(v);
        else if (a == "--openings" && (v = next())) run.openings = std::atoi(v);
        else if (a == "--skip-plies" && (v = next())) options.skip_plies = std::atoi(v);
        else if (a == "--shard" && (v = next())) {
            if (!parse_shard(v, run.shard, run.shards)) return false;
        } else if (a == "--random-plies" && i + 2 < argc) {
            run.random_plies = true;
            options.min_random_plies = std::atoi(argv[++i]);
            options.max_random_plies = std::atoi(argv[++i]);
        } else return false;
    }
    if (run.workers == 0) run.workers = run.shards ? 1 : 2;
    if (run.out.empty()) run.out = run.shards ? "shard" + std::to_string(run.shard) + ".txt" : "selfplay.txt";
    // The node budget is corvane-strong's alone; its spread needs a budget. A
    // game opens from the book or from random plies, not both.
    if ((options.nodes && !run.strong) || options.nodes_spread < 0 || (options.nodes_spread && !options.nodes) ||
        (run.measure && (!run.strong || run.shards)) ||
        (!run.book_file.empty() && (run.random_plies || run.openings)))
        return false;
    return run.openings > 0 || (run.games > 0 && run.workers > 0 && options.depth > 0 &&
                                options.min_random_plies >= 0 && options.max_random_plies >= options.min_random_plies);
}

// Reads and checks the book: every line must play from the initial position,
// or the run would stop inside a worker long after it started.
bool load_book(Run& run) {
    if (run.book_file.empty()) return true;
    std::string error;
    strong::Engine* ctx = new strong::Engine();
    std::ostringstream discard;
    const bool ok = strong::engine_init(*ctx, 1, discard) && read_book(run.book_file, run.book, error) &&
                    check_book(*ctx, run.book, run.book_file, error);
    strong::engine_release(*ctx);
    delete ctx;
    if (!ok) std::cerr << "book refused: " << error << std::endl;
    return ok;
}

// The mean, standard deviation, median and range of a set of depths, and the
// share of them at 8 or more. A search that finds a mate goes on to the
// deepest iteration in a few nodes, so the median says more than the mean.
struct Spread {
    std::vector<int> depths;
    void add(int d) { depths.push_back(d); }
    void print(const char* name) {
        const double n = double(depths.size());
        double sum = 0, squares = 0, deep = 0;
        for (int d : depths) sum += d, squares += double(d) * d, deep += d >= 8;
        std::sort(depths.begin(), depths.end());
        const double mean = n ? sum / n : 0;
        std::printf("%s: %.0f searches, depth mean %.2f sd %.2f median %d (%d..%d), %.1f%% at 8 or more\n", name, n,
                    mean, n ? std::sqrt(std::max(0.0, squares / n - mean * mean)) : 0.0,
                    n ? depths[depths.size() / 2] : 0, n ? depths.front() : 0, n ? depths.back() : 0,
                    n ? 100 * deep / n : 0.0);
    }
};

// --measure: the games 0..N-1 of the run played here, one after the other,
// and what their searches reached. The middle game: material (pawns 1,
// minors 3, rooks 5, queens 9, both sides) of 40 or more; the end game: 24 or
// less. Speed is counted in this process's processor time, the games alone.
int measure(const Run& run) {
    StrongEngine engine;
    std::ostringstream discard;
    if (!engine.init(discard)) return 1;
    Spread middle, end, all;
    uint64_t positions = 0, plies = 0;
    const std::clock_t start = std::clock();
    for (int g = 0; g < run.games; ++g) {
        const GameRecord game = engine.play(run.seed * 1000003 + uint64_t(g), run.options, opening_of(run, g));
        positions += game.positions.size();
        plies += uint64_t(game.plies);
        for (const MoveSearch& s : game.searches) {
            all.add(s.depth);
            if (s.material >= 40) middle.add(s.depth);
            if (s.material <= 24) end.add(s.depth);
        }
    }
    const double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("games %d, plies %llu, positions %llu (before the join drops repeats), nodes %llu spread %d%%\n",
                run.games, (unsigned long long)plies, (unsigned long long)positions,
                (unsigned long long)run.options.nodes, run.options.nodes_spread);
    middle.print("middle game");
    end.print("end game");
    all.print("all moves");
    std::printf("cpu %.1f s: %.3f games and %.1f positions per core-second\n", cpu, run.games / cpu,
                double(positions) / cpu);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    if (!parse_run(argc, argv, run)) return usage();
    if (!load_book(run)) return 1;
    if (run.openings > 0) return write_openings(run.openings, run.seed, run.options, run.out);
    if (run.measure) return measure(run);

    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    MergeStats stats;
    if (run.join) {
        std::string error;
        if (!join_shards(run.join_inputs, 1, 1, true, run.out, stats, error)) {
            std::cerr << "join refused: " << error << std::endl;
            return 1;
        }
        print_summary(stats, std::to_string(stats.parts) + " shards joined", true, run.out, seconds());
        return 0;
    }
    const int k = run.shards ? run.shard : 1, m = run.shards ? run.shards : 1;
    const int own = shard_game_count(run.games, k, m);
    const int workers = std::max(1, std::min(run.workers, own));
    if (!run_local(run, k, m, workers, !run.shards, run.out, stats)) return 1;
    std::string how = std::to_string(workers) + " workers";
    if (run.shards) how = "shard " + shard_text(k, m) + ", " + how;
    print_summary(stats, how, !run.shards, run.out, seconds());
    return 0;
}
