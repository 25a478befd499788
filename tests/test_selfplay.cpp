// corvane-selfplay cut into shards: the shards of a run, joined, are the data
// file of the run played in one go, whatever the number of workers, the order
// the shards ran in or the order the join is given them; and the join refuses
// a set of files that is not exactly the shards of one run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support.h"
#include "tools/tune/tuning.h"

namespace {

// A few games at depth 1 with openings of 1 or 2 random plies, so that games
// transpose into each other and the join has repeats to drop.
const std::vector<std::string> RUN = {"--games", "12", "--depth", "1", "--seed", "3", "--random-plies", "1", "2"};

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// Runs corvane-selfplay in dir with the arguments, its standard error joined
// to its output so that a refusal's reason can be read.
RunResult selfplay(const std::string& dir, const std::vector<std::string>& args) {
    std::string script = "cd " + quoted(dir) + " && " + quoted(CORVANE_SELFPLAY_BINARY);
    for (const std::string& a : args) script += " " + quoted(a);
    return run_shell(script + " 2>&1", 60);
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

int position_lines(const std::string& text) {
    int n = 0;
    for (const std::string& line : split_lines(text)) n += line.find(" | ") != std::string::npos;
    return n;
}

void expect_shards_join_to_single_run(const ScratchDir& scratch, const std::vector<std::string>& run_args) {
    const std::string& dir = scratch.path;
    RunResult r = selfplay(dir, with(run_args, {"--workers", "1", "--out", "one.txt"}));
    ASSERT_EQ(r.status, 0) << r.out;
    // The dropping of repeats is at stake only when there are some.
    EXPECT_EQ(r.out.find("(0 repeats"), std::string::npos) << r.out;
    const std::string single = read_file(scratch.file("one.txt"));
    ASSERT_FALSE(single.empty());

    r = selfplay(dir, with(run_args, {"--workers", "2", "--out", "two.txt"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(scratch.file("two.txt")), single);

    // The shards in another order than their numbers, one of them split among
    // workers of its own, and the join given them in yet another order.
    for (const char* shard : {"3/3", "1/3", "2/3"}) {
        const std::string k(1, shard[0]);
        r = selfplay(dir, with(run_args, {"--shard", shard, "--out", "shard" + k + ".txt", "--workers",
                                     k == "2" ? "2" : "1"}));
        ASSERT_EQ(r.status, 0) << shard << '\n' << r.out;
    }
    r = selfplay(dir, {"--join", "joined.txt", "shard2.txt", "shard3.txt", "shard1.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(scratch.file("joined.txt")), single);
    // A shard keeps every position of its games: the join, not the shard,
    // drops the repeats.
    int kept = 0;
    for (const char* shard : {"shard1.txt", "shard2.txt", "shard3.txt"})
        kept += position_lines(read_file(scratch.file(shard)));
    EXPECT_GT(kept, position_lines(single));
}

// Both engines: corvane-strong keeps its table from move to move, so a game
// must start from an empty one for a shard to replay the single run.
TEST(SelfPlayShards, JoinedShardsAreTheSingleRunByteForByte) {
    for (const std::vector<std::string>& run : {RUN, with(RUN, {"--strong"})}) {
        SCOPED_TRACE(run.back());
        const ScratchDir scratch;
        ASSERT_FALSE(scratch.path.empty());
        expect_shards_join_to_single_run(scratch, run);
    }
}

// What the file is, found without the tool: games 0..N-1 in order, each
// position once, with the label of the first game that reached it. The
// binary's engine has 2^18 table entries; the same size here plays the same
// games.
TEST(SelfPlayShards, DataFileIsTheGamesInOrderEachPositionOnce) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    const RunResult r = selfplay(scratch.path, with(RUN, {"--workers", "3", "--out", "data.txt"}));
    ASSERT_EQ(r.status, 0) << r.out;

    TestEngine engine(18);
    SelfPlayOptions options;
    options.depth = 1;
    options.min_random_plies = 1;
    options.max_random_plies = 2;
    std::unordered_set<std::string> seen;
    std::string expected;
    for (uint64_t g = 0; g < 12; ++g)
        for (const LabelledPosition& p : play_selfplay_game(*engine, 3 * 1000003 + g, options).positions)
            if (seen.insert(p.fen).second) expected += format_labelled(p) + '\n';
    EXPECT_EQ(read_file(scratch.file("data.txt")), expected);
}

// Hand-made shards of a three-game run: game 1 reaches a position that game 0
// already gave, with another result, and game 2 one that game 1 gave. The
// join goes by game number, not by file, and keeps the earlier label.
TEST(SelfPlayShards, JoinKeepsTheLabelOfTheEarliestGame) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string run = " games 3 seed 1 depth 2 engine 0123";
    const std::string a = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq";
    const std::string b = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq";
    const std::string c = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq";
    scratch.write("s1.txt", "corvane-selfplay shard 1/2" + run + "\n" +
                                "game 0 0.5 40 1 repetition\n" + a + " | 0.5\n" +
                                "game 2 0 50 2 mate\n" + b + " | 0\n" + c + " | 0\nend 2\n");
    scratch.write("s2.txt", "corvane-selfplay shard 2/2" + run + "\n" +
                                "game 1 1 60 2 mate\n" + b + " | 1\n" + a + " | 1\nend 1\n");
    const RunResult r = selfplay(scratch.path, {"--join", "out.txt", "s2.txt", "s1.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(scratch.file("out.txt")), a + " | 0.5\n" + b + " | 1\n" + c + " | 0\n");
    EXPECT_NE(r.out.find("games 3 (White won 1, drawn 1, Black won 1), 150 plies"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("positions 3 written to out.txt (2 repeats of other games dropped)"), std::string::npos)
        << r.out;
}

// Every set of files that is not exactly shards 1..M of one run is refused,
// with its reason, and leaves no output behind.
TEST(SelfPlayShards, JoinRefusesAnythingButTheWholeSetOfOneRun) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string& dir = scratch.path;
    struct Made {
        std::vector<std::string> args;
        const char* out;
    };
    const std::vector<Made> runs = {
        {with(RUN, {"--shard", "1/3"}), "s1.txt"},
        {with(RUN, {"--shard", "2/3"}), "s2.txt"},
        {with(RUN, {"--shard", "3/3"}), "s3.txt"},
        {{"--games", "12", "--depth", "1", "--seed", "4", "--random-plies", "1", "2", "--shard", "2/3"},
         "seed4-s2.txt"},
        {{"--games", "12", "--depth", "2", "--seed", "3", "--random-plies", "1", "2", "--shard", "2/3"},
         "depth2-s2.txt"},
        {with(RUN, {"--shard", "2/4"}), "s2of4.txt"},
        {with(RUN, {"--shard", "2/3", "--strong"}), "strong-s2.txt"},
    };
    for (const Made& m : runs) {
        const RunResult r = selfplay(dir, with(m.args, {"--out", m.out}));
        ASSERT_EQ(r.status, 0) << m.out << '\n' << r.out;
    }
    const std::string s3 = read_file(scratch.file("s3.txt"));
    scratch.write("s2-copy.txt", read_file(scratch.file("s2.txt")));
    // Stopped before its end line, and stopped inside a game.
    scratch.write("s3-unfinished.txt", s3.substr(0, s3.rfind("end ")));
    scratch.write("s3-cut.txt", s3.substr(0, s3.size() / 2));
    ASSERT_NE(read_file(scratch.file("s3-cut.txt")).find("game "), std::string::npos);
    scratch.write("s3-more.txt", s3 + "game 12 1 10 0 mate\n");
    // The games of shard 3 under shard 1's number.
    scratch.write("s3-as-s1.txt", "corvane-selfplay shard 1/3" + s3.substr(s3.find(" games ")));

    struct Case {
        std::vector<std::string> files;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{"s1.txt", "s3.txt"}, "shard 2/3 is missing"},
        {{"s1.txt", "s2.txt", "s3.txt", "s2.txt"}, "is shard 2/3 again"},
        {{"s1.txt", "s2.txt", "s2-copy.txt", "s3.txt"}, "is shard 2/3 again"},
        {{"s1.txt", "s2.txt", "s3-unfinished.txt"}, "does not end after its"},
        {{"s1.txt", "s2.txt", "s3-cut.txt"}, "s3-cut.txt: "},
        {{"s1.txt", "s2.txt", "s3-more.txt"}, "goes on after its end line"},
        {{"s3-as-s1.txt", "s2.txt", "s3.txt"}, "where game 0 should be"},
        {{"s1.txt", "seed4-s2.txt", "s3.txt"}, "belongs to another run"},
        {{"s1.txt", "depth2-s2.txt", "s3.txt"}, "belongs to another run"},
        {{"s1.txt", "strong-s2.txt", "s3.txt"}, "belongs to another run or engine"},
        {{"s1.txt", "s2of4.txt", "s3.txt"}, "is a shard of 3"},
        {{"s1.txt", "s2.txt", "s3.txt", "absent.txt"}, "absent.txt: cannot be read"},
        {{"s1.txt", "s2.txt", "s3.txt", "joined.txt"}, "not a corvane-selfplay shard file"},
    };
    // The complete set joins: each case below differs from it in its fault alone.
    RunResult r = selfplay(dir, {"--join", "joined.txt", "s1.txt", "s2.txt", "s3.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    for (const Case& c : cases) {
        r = selfplay(dir, with({"--join", "out.txt"}, c.files));
        std::string files;
        for (const std::string& f : c.files) files += f + ' ';
        EXPECT_EQ(r.status, 1) << files << '\n' << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << files << '\n' << r.out;
        EXPECT_FALSE(exists(scratch.file("out.txt"))) << files;
    }
}

}  // namespace
