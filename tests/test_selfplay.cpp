// corvane-selfplay cut into shards: the shards of a run, joined, are the data
// file of the run played in one go, whatever the number of workers, the order
// the shards ran in or the order the join is given them; and the join refuses
// a set of files that is not exactly the shards of one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support.h"
#include "tools/tune/tuning.h"

using namespace strong;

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

// ---- Games from a book of opening lines ----

// Four lines in the forms PGN files write them: tag pairs or none, move
// numbers with and without a space, a comment, a variation, a NAG, other
// results, a check mark, Windows line ends on one game.
const char* const BOOK =
    "[Event \"one\"]\n[Site \"?\"]\n\n1. e4 e5 2. Nf3 {a comment} Nc6 3. Bb5 a6 *\n\n"
    "[Event \"two\"]\r\n\r\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 (3...c5 4.cxd5) 4.Bg5 Be7 1/2-1/2\r\n\n"
    "[Event \"three\"]\n1. c4 e5 2. Nc3 Nf6 3. g3 d5 4. cxd5 Nxd5 5. Bg2 Nb6 $1 *\n"
    "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 6. Bg5+ *\n";

const std::vector<std::vector<std::string>> BOOK_LINES = {
    {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"},
    {"d4", "d5", "c4", "e6", "Nc3", "Nf6", "Bg5", "Be7"},
    {"c4", "e5", "Nc3", "Nf6", "g3", "d5", "cxd5", "Nxd5", "Bg2", "Nb6"},
    {"e4", "c5", "Nf3", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3", "a6", "Bg5"},
};

// Ten games from four lines at a tiny budget: every line is played more
// than once, so the join has whole games of repeats to drop.
const std::vector<std::string> BOOK_RUN = {"--strong", "--book", "book.pgn", "--nodes", "300", "--games", "10",
                                           "--seed", "5"};

TEST(SelfPlayBook, ReadsTheLinesOfAPgnFile) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    scratch.write("book.pgn", BOOK);
    OpeningBook book;
    std::string error;
    ASSERT_TRUE(read_book(scratch.file("book.pgn"), book, error)) << error;
    EXPECT_EQ(book.lines, BOOK_LINES);
    EXPECT_EQ(book.file_lines, (std::vector<int>{4, 8, 11, 12}));

    // The checksum is of the moves: the tags and the layout do not change it,
    // a move does.
    scratch.write("plain.pgn", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 *\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7 *\n"
                               "1.c4 e5 2.Nc3 Nf6 3.g3 d5 4.cxd5 Nxd5 5.Bg2 Nb6 *\n"
                               "1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 a6 6.Bg5 *\n");
    OpeningBook plain;
    ASSERT_TRUE(read_book(scratch.file("plain.pgn"), plain, error)) << error;
    EXPECT_EQ(plain.checksum, book.checksum);
    scratch.write("other.pgn", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 *\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7 *\n"
                               "1.c4 e5 2.Nc3 Nf6 3.g3 d5 4.cxd5 Nxd5 5.Bg2 Nb6 *\n"
                               "1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 e6 6.Bg5 *\n");
    OpeningBook other;
    ASSERT_TRUE(read_book(scratch.file("other.pgn"), other, error)) << error;
    EXPECT_NE(other.checksum, book.checksum);

    for (const char* empty : {"", "[Event \"none\"]\n\n*\n", "{only a comment}\n"}) {
        scratch.write("empty.pgn", empty);
        EXPECT_FALSE(read_book(scratch.file("empty.pgn"), book, error)) << empty;
        EXPECT_NE(error.find("holds no opening line"), std::string::npos) << error;
    }
    EXPECT_FALSE(read_book(scratch.file("absent.pgn"), book, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

// Each round through the book plays every line once, in an order the seed
// decides; the next round is shuffled anew.
TEST(SelfPlayBook, EveryRoundPlaysEachLineOnce) {
    OpeningBook book;
    book.lines.resize(50, {"e4"});
    std::vector<size_t> first, second;
    for (uint64_t g = 0; g < 100; ++g) (g < 50 ? first : second).push_back(book_line_of(book, 9, g));
    for (std::vector<size_t> round : {first, second}) {
        std::sort(round.begin(), round.end());
        for (size_t i = 0; i < round.size(); ++i) ASSERT_EQ(round[i], i);
    }
    EXPECT_NE(first, second);
    std::vector<size_t> other_seed;
    for (uint64_t g = 0; g < 50; ++g) other_seed.push_back(book_line_of(book, 10, g));
    EXPECT_NE(other_seed, first);
}

// SAN as books write it, on positions that need each of its parts.
TEST(SelfPlayBook, SanNamesTheOneLegalMove) {
    struct Case {
        const char* fen;
        const char* san;
        const char* move;  // nullptr: refused
    } cases[] = {
        {START_FEN, "e4", "e2e4"},
        {START_FEN, "Nf3", "g1f3"},
        {START_FEN, "Nf3+", "g1f3"},
        {START_FEN, "e5", nullptr},   // not White's pawn
        {START_FEN, "Ke2", nullptr},  // blocked
        {START_FEN, "O-O", nullptr},
        {START_FEN, "Nd2", nullptr},  // the knight cannot reach it
        // Two knights reach d2: the file, or the rank, says which.
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nd2", nullptr},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbd2", "b1d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nfd2", "f3d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "N3d2", "f3d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nf3d2", "f3d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbxd2", "b1d2"},  // a wrong "x" is forgiven
        // A pawn capture, en passant, and promotions.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exf6", nullptr},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8=Q", "a7a8Q"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "axb8=N+", "a7b8N"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8", nullptr},  // a promotion names its piece
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8=K", nullptr},
        // Castling, both ways and both written forms; not through check.
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "e8c8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0-0", "e1c1"},
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "O-O", nullptr},
        // The pinned knight may not move; the other one is then the only one.
        {"4k3/4r3/8/1N6/8/8/4N3/4K3 w - - 0 1", "Ned4", nullptr},
        {"4k3/4r3/8/1N6/8/8/4N3/4K3 w - - 0 1", "Nd4", "b5d4"},
        {START_FEN, "", nullptr},
        {START_FEN, "Nz3", nullptr},
        {START_FEN, "xx", nullptr},
    };
    TestEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.san);
        set_position(*engine, c.fen);
        const Move* m = san_move(engine->position, engine->storage, engine->move_lists, engine->keys, c.san);
        if (!c.move) EXPECT_EQ(m, nullptr) << move_text(*m);
        else {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(move_text(*m), c.move);
        }
    }
}

// The run from a book keeps every promise of the random-opening form: one
// data file whatever the workers and the shards.
TEST(SelfPlayBook, JoinedShardsAreTheSingleRunByteForByte) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    scratch.write("book.pgn", BOOK);
    expect_shards_join_to_single_run(scratch, BOOK_RUN);
    const RunResult r = selfplay(scratch.path, with(BOOK_RUN, {"--workers", "3", "--out", "three.txt"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(scratch.file("three.txt")), read_file(scratch.file("one.txt")));
}

// What the file is, found without the tool: game g played from the end of
// its book line at the budget, games in order, each position once. The
// binary's engine has a table of 16 MiB; the same size plays the same games.
TEST(SelfPlayBook, GamesStartFromTheirLinesAtTheBudget) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    scratch.write("book.pgn", BOOK);
    const RunResult r = selfplay(scratch.path, with(BOOK_RUN, {"--workers", "2", "--out", "data.txt"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("repeats of other games dropped"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("plies, nodes 300 (spread 0 %), 2 workers"), std::string::npos) << r.out;

    OpeningBook book;
    std::string error;
    ASSERT_TRUE(read_book(scratch.file("book.pgn"), book, error)) << error;
    Engine* ctx = new Engine();
    std::ostringstream log;
    ASSERT_TRUE(engine_init(*ctx, 16, log));
    SelfPlayOptions options;
    options.nodes = 300;
    std::unordered_set<std::string> seen;
    std::string expected;
    std::set<size_t> lines;
    for (uint64_t g = 0; g < 10; ++g) {
        const size_t line = book_line_of(book, 5, g);
        lines.insert(line);
        const GameRecord game = play_strong_game(*ctx, 5 * 1000003 + g, options, &book.lines[line]);
        EXPECT_GE(game.plies, int(book.lines[line].size()));
        // Every move was searched to the budget, not to the default depth.
        ASSERT_FALSE(game.searches.empty());
        for (const LabelledPosition& p : game.positions)
            if (seen.insert(p.fen).second) expected += format_labelled(p) + '\n';
    }
    engine_release(*ctx);
    delete ctx;
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(read_file(scratch.file("data.txt")), expected);

    // Another budget plays other games.
    const RunResult other = selfplay(scratch.path, {"--strong", "--book", "book.pgn", "--nodes", "600", "--games",
                                                    "10", "--seed", "5", "--out", "other.txt"});
    ASSERT_EQ(other.status, 0) << other.out;
    EXPECT_NE(read_file(scratch.file("other.txt")), expected);
}

// A book that cannot start every game is refused before any game, naming
// the line; so are options that mean nothing.
TEST(SelfPlayBook, RefusesBooksThatCannotStartAGameAndBadOptions) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    scratch.write("illegal.pgn", "1.e4 e5 2.Nf3 Nc6 *\n\n[Event \"bad\"]\n\n1.d4 d5 2.c4 e6\n3.Nc3 Nf7 *\n");
    scratch.write("empty.pgn", "[Event \"nothing\"]\n\n*\n");
    scratch.write("mate.pgn", "1.f3 e5 2.g4 Qh4# *\n");
    scratch.write("ambiguous.pgn", "1.Nf3 d5 2.Nc3 e5 3.Nb5 a6 4.Nd4 *\n");
    struct Case {
        const char* book;
        const char* reason;
    } cases[] = {
        {"illegal.pgn", "illegal.pgn: opening line 2 (file line 5): move 6 'Nf7' is not legal"},
        {"ambiguous.pgn", "ambiguous.pgn: opening line 1 (file line 1): move 7 'Nd4' is not legal"},
        {"empty.pgn", "empty.pgn: holds no opening line"},
        {"mate.pgn", "mate.pgn: opening line 1 (file line 1): ends the game"},
        {"absent.pgn", "absent.pgn: cannot be read"},
    };
    for (const Case& c : cases) {
        const RunResult r = selfplay(scratch.path, {"--strong", "--book", c.book, "--nodes", "300", "--games", "2",
                                                    "--out", "out.txt"});
        EXPECT_EQ(r.status, 1) << c.book << '\n' << r.out;
        EXPECT_NE(r.out.find(std::string("book refused: ") + c.reason), std::string::npos) << r.out;
        EXPECT_FALSE(exists(scratch.file("out.txt"))) << c.book;
        std::remove(scratch.file("out.txt").c_str());
    }
    scratch.write("book.pgn", BOOK);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--book", "book.pgn", "--nodes", "300", "--games", "2"},  // a budget without --strong
             {"--strong", "--nodes-spread", "10", "--games", "2"},       // a spread without a budget
             {"--strong", "--nodes", "300", "--nodes-spread", "-1", "--games", "2"},
             {"--strong", "--book", "book.pgn", "--random-plies", "1", "2", "--games", "2"},  // two openings
             {"--book", "book.pgn", "--openings", "3"},
         }) {
        const RunResult r = selfplay(scratch.path, with(args, {"--out", "out.txt"}));
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
        EXPECT_FALSE(exists(scratch.file("out.txt")));
        std::remove(scratch.file("out.txt").c_str());
    }
}

// Two shards join into the single run's file; shards of one run from
// another book, budget or spread do not join with it (the header names all
// three).
TEST(SelfPlayBook, JoinRefusesShardsOfAnotherBookOrBudget) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    scratch.write("book.pgn", BOOK);
    scratch.write("other.pgn", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 *\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7 *\n"
                               "1.c4 e5 2.Nc3 Nf6 3.g3 d5 4.cxd5 Nxd5 5.Bg2 Nb6 *\n"
                               "1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 e6 6.Bg5 *\n");
    auto shard = [&](std::vector<std::string> args, const std::string& k, const std::string& out) {
        const RunResult r = selfplay(scratch.path, with(args, {"--shard", k, "--out", out}));
        EXPECT_EQ(r.status, 0) << out << '\n' << r.out;
    };
    shard(BOOK_RUN, "1/2", "s1.txt");
    shard(BOOK_RUN, "2/2", "s2.txt");
    std::vector<std::string> other_book = BOOK_RUN, other_budget = BOOK_RUN, spread = BOOK_RUN;
    other_book[2] = "other.pgn";
    other_budget[4] = "301";
    spread.insert(spread.end(), {"--nodes-spread", "20"});
    shard(other_book, "2/2", "book-s2.txt");
    shard(other_budget, "2/2", "budget-s2.txt");
    shard(spread, "2/2", "spread-s2.txt");
    const std::string header = split_lines(read_file(scratch.file("s1.txt"))).front();
    EXPECT_NE(header.find(" lines 4 nodes 300 spread 0 "), std::string::npos) << header;

    RunResult r = selfplay(scratch.path, {"--join", "joined.txt", "s1.txt", "s2.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    r = selfplay(scratch.path, with(BOOK_RUN, {"--workers", "1", "--out", "single.txt"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(scratch.file("joined.txt")), read_file(scratch.file("single.txt")));
    for (const char* odd : {"book-s2.txt", "budget-s2.txt", "spread-s2.txt"}) {
        r = selfplay(scratch.path, {"--join", "out.txt", "s1.txt", odd});
        EXPECT_EQ(r.status, 1) << odd << '\n' << r.out;
        EXPECT_NE(r.out.find("belongs to another run"), std::string::npos) << r.out;
        EXPECT_FALSE(exists(scratch.file("out.txt")));
        std::remove(scratch.file("out.txt").c_str());
    }
}

// --measure plays the run's games here and reports the depths its budget
// reached; on these games a budget four times larger reaches deeper.
TEST(SelfPlayBook, MeasureReportsTheDepthsOfTheBudget) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    scratch.write("book.pgn", BOOK);
    auto mean_depth = [&](const std::string& nodes) {
        const RunResult r = selfplay(scratch.path, {"--strong", "--book", "book.pgn", "--nodes", nodes, "--games", "4",
                                                    "--measure"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("middle game: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("end game: "), std::string::npos) << r.out;
        const size_t at = r.out.find("all moves: ");
        double mean = -1;
        if (at != std::string::npos) std::sscanf(r.out.c_str() + at, "all moves: %*d searches, depth mean %lf", &mean);
        return mean;
    };
    const double small = mean_depth("200"), large = mean_depth("800");
    EXPECT_GT(small, 0);
    EXPECT_GT(large, small);
    // Measured in one process: no shards, and corvane-strong's alone.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--strong", "--games", "2", "--measure", "--shard", "1/2"}, {"--games", "2", "--measure"}}) {
        const RunResult r = selfplay(scratch.path, args);
        EXPECT_EQ(r.status, 2) << r.out;
    }
}

// tools/tune/gen-data.sh: shards played in two sittings, one of them on its
// own, joined into the file a single run of the same settings writes; a run's
// settings are written once, and nothing joins before every shard is done.
TEST(SelfPlayBook, GenDataScriptPlaysShardsInSittingsAndJoinsThem) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    scratch.write("book.pgn", BOOK);
    const std::string binary = CORVANE_SELFPLAY_BINARY;
    const std::string build = binary.substr(0, binary.rfind("/tools/"));
    auto script = [&](const std::string& args) {
        return run_shell("cd " + quoted(scratch.path) + " && BUILD=" + quoted(build) +
                             " GAMES=10 SHARDS=3 NODES=300 SPREAD=20 SEED=5 BOOK=book.pgn WORKERS=2 bash " +
                             quoted(CORVANE_GEN_DATA_SCRIPT) + " " + args + " 2>&1",
                         120);
    };
    RunResult r = script("init run");
    ASSERT_EQ(r.status, 0) << r.out;
    r = script("init run");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("the settings of a run do not change"), std::string::npos) << r.out;
    r = script("play run 2");
    ASSERT_EQ(r.status, 0) << r.out;
    r = script("status run");
    EXPECT_NE(r.out.find("1 of 3 shards done"), std::string::npos) << r.out;
    r = script("join run");
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("shard-1.txt: cannot be read"), std::string::npos) << r.out;
    r = script("play run");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("shard 2/3: done already"), std::string::npos) << r.out;
    r = script("join run");
    ASSERT_EQ(r.status, 0) << r.out;

    r = selfplay(scratch.path, {"--strong", "--book", "book.pgn", "--nodes", "300", "--nodes-spread", "20", "--games",
                                "10", "--seed", "5", "--out", "single.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string single = read_file(scratch.file("single.txt"));
    EXPECT_FALSE(single.empty());
    EXPECT_EQ(read_file(scratch.file("run/data.txt")), single);
}

}  // namespace
