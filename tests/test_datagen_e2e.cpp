// corvane-datagen through its binary and its script: a run's shards are the
// same whatever the workers; a run killed at any moment and started again,
// or made longer, writes the same bytes as a run never stopped; a folder of
// another run is refused; the converter writes every record as text.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"
#include "tools/datagen/record.h"

namespace {

std::string shell_word(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string command_line(const std::vector<std::string>& args) {
    std::string line = shell_word(CORVANE_DATAGEN_BINARY);
    for (const std::string& a : args) line += " " + shell_word(a);
    return line;
}

// The binary run in dir, its standard error joined to its output.
RunResult datagen(const std::string& dir, const std::vector<std::string>& args, int timeout_s = 120) {
    return run_shell("cd " + shell_word(dir) + " && " + command_line(args) + " 2>&1", timeout_s);
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Three lines of six plies each.
const char* const BOOK = "[Event \"a\"]\n\n1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 *\n\n"
                         "[Event \"b\"]\n\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 *\n\n"
                         "[Event \"c\"]\n\n1.c4 e5 2.Nc3 Nf6 3.g3 d5 *\n";

const std::vector<std::string> RUN = {"--book", "book.pgn", "--nodes", "300", "--nodes-spread", "20",
                                      "--random-plies", "2", "2", "--seed", "5"};

// A progress file without its playing time, which no two sittings share.
std::string progress_counts(const std::string& text) {
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.compare(0, 8, "seconds ") != 0) kept += line + '\n';
    return kept;
}

// Both folders hold the same run: the same records and counts, shard by shard.
void expect_same_run(const ScratchDir& s, const std::string& a, const std::string& b, int shards) {
    for (int k = 1; k <= shards; ++k) {
        const std::string bin = "/shard-" + std::to_string(k) + ".bin";
        const std::string progress = "/shard-" + std::to_string(k) + ".progress";
        const std::string records = read_file(s.file(a + bin));
        EXPECT_FALSE(records.empty()) << a << bin;
        EXPECT_EQ(records.size() % RECORD_BYTES, 0u);
        EXPECT_TRUE(read_file(s.file(b + bin)) == records) << a << bin << " and " << b << bin << " differ";
        EXPECT_EQ(progress_counts(read_file(s.file(b + progress))), progress_counts(read_file(s.file(a + progress))));
    }
}

struct Scratch {
    ScratchDir dir;
    Scratch() { dir.write("book.pgn", BOOK); }
};

TEST(DatagenRun, ShardsAreTheSameWhateverTheWorkers) {
    Scratch s;
    ASSERT_FALSE(s.dir.path.empty());
    RunResult r = datagen(s.dir.path, with(RUN, {"--out", "one", "--games", "12", "--shards", "3", "--workers", "1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "starting one: 3 of 3 shards to play on 1 workers")) << r.out;
    EXPECT_TRUE(contains(r.out, "one: games 12 of 12 (shards complete 3 of 3, started 3)")) << r.out;
    r = datagen(s.dir.path, with(RUN, {"--out", "three", "--games", "12", "--shards", "3", "--workers", "3"}));
    ASSERT_EQ(r.status, 0) << r.out;
    expect_same_run(s.dir, "one", "three", 3);
    r = datagen(s.dir.path, with(RUN, {"--out", "other", "--games", "12", "--shards", "3", "--seed", "6"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(read_file(s.dir.file("other/shard-1.bin")), read_file(s.dir.file("one/shard-1.bin")));

    // Six book plies and two random ones: nothing before ply 8 is kept, and
    // the first searched position, ply 8, mostly is.
    int earliest = 1000;
    for (int k = 1; k <= 3; ++k) {
        r = datagen(s.dir.path, {"--to-text", "one/shard-" + std::to_string(k) + ".bin"});
        ASSERT_EQ(r.status, 0) << r.out;
        for (const std::string& line : split_lines(r.out)) {
            std::istringstream fields(line);
            std::string board, side, castling, ep;
            int halfmove = 0, fullmove = 0;
            ASSERT_TRUE(bool(fields >> board >> side >> castling >> ep >> halfmove >> fullmove)) << line;
            earliest = std::min(earliest, 2 * (fullmove - 1) + (side == "b"));
        }
    }
    EXPECT_EQ(earliest, 8);
}

// Killed (every process at once, no warning) in the middle of a game, and
// started again with another number of workers: the same files as the run
// that was never stopped.
TEST(DatagenRun, AKilledRunResumesWhereItStopped) {
    Scratch s;
    ASSERT_FALSE(s.dir.path.empty());
    const std::vector<std::string> run =
        with(RUN, {"--out", "cut", "--games", "40", "--shards", "2", "--nodes", "1000"});
    RunResult r = datagen(s.dir.path, with(run, {"--out", "whole", "--workers", "2"}));
    ASSERT_EQ(r.status, 0) << r.out;

    // The run in a session of its own, killed as a group once shard 1 has
    // three games done.
    const std::string script =
        "cd " + shell_word(s.dir.path) + " || exit 1\nsetsid sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " +
        command_line(with(run, {"--workers", "2"})) +
        " > cut.log 2>&1 &\n"
        "while [ ! -s pid ]; do sleep 0.01; done\n"
        "while ! grep -qE '^games ([3-9]|[1-9][0-9])$' cut/shard-1.progress 2>/dev/null; do sleep 0.01; done\n"
        "kill -9 -$(cat pid)\n"
        "while kill -0 -$(cat pid) 2>/dev/null; do sleep 0.02; done\n"
        "echo killed\n";
    r = run_shell(script, 120);
    ASSERT_TRUE(contains(r.out, "killed")) << r.out;
    ASSERT_FALSE(contains(read_file(s.dir.file("cut.log")), "complete")) << "the run ended before the kill";
    r = datagen(s.dir.path, {"--status", "cut"});
    EXPECT_FALSE(contains(r.out, "games 40 of 40")) << r.out;

    r = datagen(s.dir.path, with(run, {"--workers", "1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "resuming cut: 2 of 2 shards")) << r.out;
    expect_same_run(s.dir, "whole", "cut", 2);
}

// A run made longer plays on as the longer run would have; records beyond
// the progress count (a game the kill cut off, a record cut in half) go;
// a data file shorter than its count is refused, not played over.
TEST(DatagenRun, CutOffGamesGoAndMissingRecordsAreRefused) {
    Scratch s;
    ASSERT_FALSE(s.dir.path.empty());
    const std::vector<std::string> run = with(RUN, {"--out", "longer", "--shards", "2"});
    RunResult r = datagen(s.dir.path, with(run, {"--games", "4"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string four_games[2] = {read_file(s.dir.file("longer/shard-1.progress")),
                                       read_file(s.dir.file("longer/shard-2.progress"))};
    const std::string four_games_data = read_file(s.dir.file("longer/shard-2.bin"));
    r = datagen(s.dir.path, with(run, {"--games", "8"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "resuming longer: 2 of 2 shards")) << r.out;
    r = datagen(s.dir.path, with(run, {"--games", "8", "--out", "eight"}));
    ASSERT_EQ(r.status, 0) << r.out;
    expect_same_run(s.dir, "eight", "longer", 2);

    // Shard 1 as if killed after writing games 4 and 6 but before counting
    // them, and in the middle of a record.
    const std::string records = read_file(s.dir.file("eight/shard-1.bin"));
    s.dir.write("cut/run.txt", read_file(s.dir.file("eight/run.txt")));
    s.dir.write("cut/shard-1.bin", records + "12345");
    s.dir.write("cut/shard-1.progress", four_games[0]);
    s.dir.write("cut/shard-2.bin", read_file(s.dir.file("eight/shard-2.bin")));
    s.dir.write("cut/shard-2.progress", read_file(s.dir.file("eight/shard-2.progress")));
    r = datagen(s.dir.path, with(run, {"--games", "8", "--out", "cut"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "resuming cut: 1 of 2 shards")) << r.out;
    expect_same_run(s.dir, "eight", "cut", 2);

    // Shard 2 counted at four games, its file a record short of them.
    ASSERT_GE(four_games_data.size(), RECORD_BYTES);
    s.dir.write("cut/shard-2.bin", four_games_data.substr(0, four_games_data.size() - RECORD_BYTES));
    s.dir.write("cut/shard-2.progress", four_games[1]);
    r = datagen(s.dir.path, with(run, {"--games", "8", "--out", "cut"}));
    EXPECT_EQ(r.status, 1) << r.out;
    const size_t positions = four_games_data.size() / RECORD_BYTES;
    EXPECT_TRUE(contains(r.out, "shard 2/2: cut/shard-2.bin: " + std::to_string(four_games_data.size() - RECORD_BYTES) +
                                    " bytes, fewer than the " + std::to_string(four_games_data.size()) + " of the " +
                                    std::to_string(positions) + " positions its progress file counts"))
        << r.out;
    EXPECT_EQ(read_file(s.dir.file("cut/shard-2.bin")).size(), four_games_data.size() - RECORD_BYTES);
    r = datagen(s.dir.path, {"--status", "cut"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "holds fewer records than its progress counts")) << r.out;
}

// A folder holds one run: a command that would play other games there is
// refused, naming what differs; the workers and the length may change.
TEST(DatagenRun, RefusesToMixAnotherRunIntoAFolder) {
    Scratch s;
    ASSERT_FALSE(s.dir.path.empty());
    const std::vector<std::string> run = with(RUN, {"--out", "run", "--games", "4", "--shards", "2"});
    RunResult r = datagen(s.dir.path, run);
    ASSERT_EQ(r.status, 0) << r.out;
    s.dir.write("other.pgn", "1.e4 c5 2.Nf3 d6 *\n");
    struct Case {
        std::vector<std::string> change;
        const char* difference;
    } cases[] = {
        {{"--nodes", "400"}, "('nodes 300 spread 20%' in the run, 'nodes 400 spread 20%' now)"},
        {{"--seed", "6"}, "('seed 5' in the run, 'seed 6' now)"},
        {{"--shards", "3"}, "('shards 2' in the run, 'shards 3' now)"},
        {{"--random-plies", "2", "3"}, "('random-plies 2 2' in the run, 'random-plies 2 3' now)"},
        {{"--book", "other.pgn"}, "('book "},
        {{"--hash", "32"}, "('hash 16 MiB' in the run, 'hash 32 MiB' now)"},
    };
    const std::string before = read_file(s.dir.file("run/shard-1.bin"));
    for (const Case& c : cases) {
        r = datagen(s.dir.path, with(run, c.change));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(contains(r.out, "run/run.txt: another run is in this folder " + std::string(c.difference))) << r.out;
    }
    EXPECT_EQ(read_file(s.dir.file("run/shard-1.bin")), before);
    r = datagen(s.dir.path, with(run, {"--workers", "3"}));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "resuming run: 0 of 2 shards")) << r.out;
}

// Every record becomes one line "FEN | score | result" that the engine
// reads; a corrupt record stops the converter, naming it.
TEST(DatagenText, WritesEveryRecordAsALine) {
    Scratch s;
    ASSERT_FALSE(s.dir.path.empty());
    RunResult r = datagen(s.dir.path, with(RUN, {"--out", "run", "--games", "4", "--shards", "1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string records = read_file(s.dir.file("run/shard-1.bin"));
    const RunResult text = datagen(s.dir.path, {"--to-text", "run/shard-1.bin"});
    ASSERT_EQ(text.status, 0) << text.out;
    const std::vector<std::string> lines = split_lines(text.out);
    ASSERT_EQ(lines.size(), records.size() / RECORD_BYTES);
    TestStrong engine;
    int results[3] = {0, 0, 0};
    for (const std::string& line : lines) {
        const size_t bar = line.find(" | "), second = line.rfind(" | ");
        ASSERT_TRUE(bar != std::string::npos && second > bar) << line;
        const std::string fen = line.substr(0, bar), result = line.substr(second + 3);
        std::ostringstream refused;
        set_position(engine->game.position, engine->game.storage, engine->shared.keys, fen, refused);
        EXPECT_EQ(refused.str(), "") << fen;
        EXPECT_TRUE(playable_position(engine->game.position, engine->shared.move_lists)) << fen;
        EXPECT_FALSE(in_check(engine->game.position, engine->shared.move_lists)) << fen;
        const int score = std::stoi(line.substr(bar + 3, second - bar - 3));
        EXPECT_LT(std::abs(score), 20000) << line;
        ASSERT_TRUE(result == "1" || result == "0.5" || result == "0") << line;
        ++results[result == "1" ? 2 : result == "0" ? 0 : 1];
    }
    EXPECT_GT(results[0] + results[2], 0);  // the games are decided too, not only drawn
    r = datagen(s.dir.path, {"--to-text", "run/shard-1.bin", "--out", "run.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(s.dir.file("run.txt")), text.out);

    std::string corrupt = records;
    corrupt[2 * RECORD_BYTES + 30] = 9;
    s.dir.write("corrupt.bin", corrupt);
    r = datagen(s.dir.path, {"--to-text", "corrupt.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, lines[0] + "\n" + lines[1] + "\ncorrupt.bin: record 2: result 9")) << r.out;
    s.dir.write("cut.bin", records.substr(0, 40));
    r = datagen(s.dir.path, {"--to-text", "cut.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "cut.bin: 40 bytes, not a whole number of 32-byte records")) << r.out;
}

TEST(DatagenRun, RefusesCommandsThatMeanNothing) {
    Scratch s;
    ASSERT_FALSE(s.dir.path.empty());
    s.dir.write("illegal.pgn", "1.e4 e5 2.Nf3 Nc6 *\n[Event \"b\"]\n\n1.d4 Nf7 *\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{}, 2, "usage: corvane-datagen"},
        {{"--out", "x", "--games", "3"}, 2, "usage:"},
        {{"--out", "x", "--book", "book.pgn"}, 2, "usage:"},
        {{"--out", "x", "--book", "book.pgn", "--games", "3", "--random-plies", "5", "2"}, 2, "usage:"},
        {{"--out", "x", "--book", "book.pgn", "--games", "3", "--nodes", "0"}, 2, "usage:"},
        {{"--out", "x", "--book", "book.pgn", "--games", "-3"}, 2, "usage:"},
        {{"--out", "x", "--book", "book.pgn", "--games", "3", "--chess960", "101"}, 2, "usage:"},
        {{"--to-text", "f.bin", "--games", "3"}, 2, "usage:"},
        {{"--status"}, 2, "usage:"},
        {{"--status", "x", "--to-text", "y"}, 2, "usage:"},
        {{"--out", "x", "--book", "illegal.pgn", "--games", "3"}, 1,
         "book refused: illegal.pgn: opening line 2 (file line 4): move 2 'Nf7' is not legal"},
        {{"--out", "x", "--book", "none.pgn", "--games", "3"}, 1, "book refused: none.pgn: cannot be read"},
        {{"--out", "x", "--book", "book.pgn", "--games", "3", "--syzygy", "no-such-folder"}, 1,
         "no tablebases in no-such-folder"},
        {{"--status", "nowhere"}, 1, "nowhere/run.txt: cannot be read: no run in this folder"},
    };
    for (const Case& c : cases) {
        const RunResult r = datagen(s.dir.path, c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(contains(r.out, c.says)) << r.out;
    }
    EXPECT_FALSE(std::ifstream(s.dir.file("x/run.txt")).good());
}

// ---- The script ----

struct Script {
    const ScratchDir& dir;
    std::string env;
    RunResult operator()(const std::string& args, const std::string& more_env = "") const {
        return run_shell("cd " + shell_word(dir.path) + " && " + env + " " + more_env + " bash " +
                             shell_word(CORVANE_DATAGEN_SCRIPT) + " " + args + " 2>&1",
                         120);
    }
    // Waits (at most two minutes) for the run to end.
    RunResult until_stopped(const std::string& name) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        RunResult r;
        do {
            r = (*this)("status " + name);
            if (contains(r.out, name + ": not running")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        return r;
    }
};

// start runs in the background and writes the recipe, resume goes on with
// the same command, stop ends the run's processes, recipe writes the counts.
TEST(DatagenScript, StartsStopsAndResumesARunInTheBackground) {
    Scratch s;
    ASSERT_FALSE(s.dir.path.empty());
    const Script script{s.dir, "DATA=" + shell_word(s.dir.file("data")) + " RECIPES=" + shell_word(s.dir.file("runs")) +
                                   " BINARY=" + shell_word(CORVANE_DATAGEN_BINARY) + " BOOK=book.pgn SHARDS=2 NODES=300"
                                   " SPREAD=20 SEED=5 RANDOM_PLIES='2 2' WORKERS=2 SYZYGY=none NICE=0"};
    RunResult r = script("start small", "GAMES=6");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "small: started")) << r.out;
    r = script.until_stopped("small");
    EXPECT_TRUE(contains(r.out, "games 6 of 6 (shards complete 2 of 2")) << r.out;
    // The run is the binary's with the recipe's settings.
    r = datagen(s.dir.path, with(RUN, {"--out", "direct", "--games", "6", "--shards", "2", "--chess960", "0"}));
    ASSERT_EQ(r.status, 0) << r.out;
    expect_same_run(s.dir, "direct", "data/small", 2);
    r = script("recipe small");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string recipe = read_file(s.dir.file("runs/small.md"));
    EXPECT_TRUE(contains(recipe, "--nodes 300 --nodes-spread 20 --random-plies 2 2 --chess960 0 --games 6")) << recipe;
    EXPECT_TRUE(contains(recipe, "games 6 of 6")) << recipe;
    r = script("start small", "GAMES=6");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "small was started already")) << r.out;

    // A long run stopped at once, then resumed and stopped again.
    r = script("start long", "GAMES=100000");
    ASSERT_EQ(r.status, 0) << r.out;
    // Stopped once its first game is counted, so that the next sitting is a
    // resumption.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::ifstream(s.dir.file("data/long/shard-1.progress")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r = script("status long");
    EXPECT_TRUE(contains(r.out, "long: running")) << r.out;
    // A second sitting beside it is refused: both would append the same games.
    {
        std::vector<std::string> args;
        std::istringstream lines(read_file(s.dir.file("data/long/args")));
        for (std::string line; std::getline(lines, line);) args.push_back(line);
        r = datagen(s.dir.path, with(args, {"--games", "100000"}));
    }
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "another corvane-datagen is playing in this folder")) << r.out;
    r = script("stop long");
    EXPECT_TRUE(contains(r.out, "long: stopped")) << r.out;
    r = script("status long");
    EXPECT_TRUE(contains(r.out, "long: not running")) << r.out;
    r = script("resume long");
    EXPECT_TRUE(contains(r.out, "long: started")) << r.out;
    // The generator says it resumes once it has read its folder: a stop
    // before then (a slow build on a busy machine) would end it unsaid.
    const auto said_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!contains(read_file(s.dir.file("data/long/run.log")), "resuming") &&
           std::chrono::steady_clock::now() < said_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r = script("stop long");
    EXPECT_TRUE(contains(r.out, "long: stopped")) << r.out;
    EXPECT_TRUE(contains(read_file(s.dir.file("data/long/run.log")), "resuming")) << read_file(s.dir.file("data/long/run.log"));
    r = script("stop long");
    EXPECT_TRUE(contains(r.out, "long: not running")) << r.out;
    r = script("status nothing");
    EXPECT_EQ(r.status, 1) << r.out;
}

}  // namespace
