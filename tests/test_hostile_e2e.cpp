// Positions that are not chess and input of any shape, through the real binary:
// never a crash or a hang, and every "go" answered by exactly one "bestmove".
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// One position row; fen is pasted unchanged after "position fen ", so a row may drop fields or
// overfill a rank, and what labels its failures.
struct Hostile {
    const char* what;
    const char* fen;
    bool playable;  // false: "go" answers "bestmove 0000"
};

// Several rows sit on either side of a limit: nine queens are playable (eight promoted pawns plus
// the first) and ten are not, eight pawns pass and nine do not. A second king is accepted where a
// missing one is refused.
const Hostile HOSTILE[] = {
    {"empty board", "8/8/8/8/8/8/8/8 w - - 0 1", false},
    {"empty board field", " w - - 0 1", false},
    {"no white king", "4k3/8/8/8/8/8/8/R7 w - - 0 1", false},
    {"no black king", "8/8/8/8/8/8/8/4K3 b - - 0 1", false},
    {"no side to move", "4k3/8/8/8/8/8/8/4K3 x - - 0 1", false},
    {"side field missing", "4k3/8/8/8/8/8/8/4K3", false},
    {"side not to move in check", "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", false},
    {"kings side by side", "8/8/8/3kK3/8/8/8/8 b - - 0 1", false},
    {"pawns on the first and last ranks", "P3k2p/8/8/8/8/8/8/p3K2P w - - 0 1", true},
    {"black pawns on the eighth rank", "pppPkppp/8/8/8/8/8/8/4K3 b - - 0 1", true},
    {"white pawns on the first rank", "4k3/8/8/8/8/8/8/PPPPK2P w - - 0 1", true},
    {"overfull board", "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQQQQQQQ w - - 0 1", false},
    {"two kings a side", "4k2k/8/8/8/8/8/8/K3K3 w - - 0 1", true},
    {"castling letters without pieces", "4k3/8/8/8/8/8/8/4K3 w KQkq e6 0 1", true},
    {"nine queens", "4k3/pppppppp/8/8/8/8/QQQQQQQQ/Q3K3 w - - 0 1", true},
    {"ten queens", "4k3/8/8/8/8/8/QQQQQQQQ/QQ2K3 w - - 0 1", false},
    {"nine pawns", "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", false},
    {"side to move in check twice", "4k3/8/8/8/8/3n4/8/r3K3 w - - 0 1", true},
};

}  // namespace

TEST(HostileE2E, PositionsThatAreNotChess) {
    for (const Hostile& h : HOSTILE) {
        const std::string position = std::string("position fen ") + h.fen + "\n";
        // A fixed depth, a fixed time and a clock each get a run of their own, so a refused
        // position has to be answered under every kind of limit.
        for (const char* go : {"go depth 3\n", "go movetime 200\n", "go wtime 300 btime 300\n"}) {
            const RunResult r = run_engine(position + go, "", 30);
            EXPECT_EQ(r.status, 0) << h.what << " / " << go;
            const std::vector<std::string> lines = split_lines(r.out);
            // An assertion rather than an expectation: one matching line proves that lines is not
            // empty, which the back() calls below rely on.
            ASSERT_EQ(count_prefix(lines, "bestmove "), 1) << h.what << " / " << go << r.out;
            if (h.playable) {
                EXPECT_NE(lines.back(), "bestmove 0000") << h.what;
            } else {
                EXPECT_EQ(lines.back(), "bestmove 0000") << h.what;
            }
        }
        // The diagnostics read the same position without trouble.
        const RunResult d = run_engine(position + "eval\ninfo\nisready\n", "", 30);
        EXPECT_EQ(d.status, 0) << h.what;
        const std::vector<std::string> lines = split_lines(d.out);
        EXPECT_EQ(count_prefix(lines, "position evaluation :"), 1) << h.what;
        // This is the closing line of the hash report, so counting it shows that "info" ran to its
        // end.
        EXPECT_EQ(count_prefix(lines, "end hash info"), 1) << h.what;
        // "isready" was sent last, so a final "readyok" means both diagnostics finished and the
        // command loop still reads.
        EXPECT_EQ(lines.back(), "readyok") << h.what;
    }
}

TEST(HostileE2E, InputOfAnyShape) {
    const std::string big(1 << 20, 'x');
    // Random bytes can include line feeds, so the junk may arrive as several lines; the fixed seed
    // repeats the same bytes in every run.
    std::string binary(4096, '\0');
    std::mt19937 rng(7);
    for (char& c : binary) c = char(rng());
    // Grows in steps of 23 characters until it reaches 1048576, ending at 1048593, so the last
    // group of words is whole.
    std::string many_moves = "position startpos moves";
    while (many_moves.size() < (1u << 20)) many_moves += " a1a1 e2e4 e7e5 zz 9999";
    struct Case {
        std::string what;
        // A std::string because one input holds a NUL: built from the bare literal it would stop
        // at "is", hence the explicit length of 17.
        std::string input;
        int bestmoves;
    } cases[] = {
        {"a megabyte line", big + "\nisready\n", 0},
        {"a megabyte of move words", many_moves + "\nisready\n", 0},
        {"a megabyte go line", "go" + std::string(1 << 20, ' ') + "depth 1\n", 1},
        {"binary junk", binary + "\nisready\n", 0},
        {"NUL bytes inside words", std::string("is\0ready\nisready\n", 17), 0},
        {"carriage returns", "isready\r\nposition startpos\r\nisready\r\n", 0},
        {"tabs are part of words", "go\tdepth 1\nisready\n", 0},
    };
    for (const Case& c : cases) {
        const RunResult r = run_engine(c.input, "", 60);
        EXPECT_EQ(r.status, 0) << c.what;
        const std::vector<std::string> lines = split_lines(r.out);
        ASSERT_FALSE(lines.empty()) << c.what;
        // Inputs without a search end in "isready", so "readyok" must come last; the one with a
        // search sends none and is judged by its count alone.
        if (c.bestmoves == 0) {
            EXPECT_EQ(lines.back(), "readyok") << c.what;
        }
        EXPECT_EQ(count_prefix(lines, "bestmove "), c.bestmoves) << c.what;
    }
}

TEST(HostileE2E, GoWithStrangeNumbers) {
    // The large values do not fit 32 bits, where parse_int stops at 2147483647; a keyword without
    // a number leaves an empty word, which it reads as 0.
    const char* gos[] = {
        "go depth -5",
        "go depth 0",
        "go depth 99999999999",
        "go movetime 99999999999",
        "go movetime -20",
        "go wtime 99999999999 btime 1",
        "go wtime -1 btime -1",
        "go wtime 0 btime 0",
        "go movestogo -3 wtime 1000",
        "go movestogo 0 wtime 100 winc -50",
        "go infinite depth 99999999999",
        "go depth",
        "go wtime",
    };
    for (const char* go : gos) {
        // "stop", read by the search's first poll, ends whatever has no limit of its own.
        const RunResult r = run_engine(std::string("position startpos\n") + go + "\nstop\n");
        EXPECT_EQ(r.status, 0) << go;
        const std::vector<std::string> lines = split_lines(r.out);
        EXPECT_EQ(count_prefix(lines, "bestmove "), 1) << go << r.out;
        // The starting position has legal moves, so a null answer would be wrong whatever the
        // numbers say.
        EXPECT_NE(lines.back(), "bestmove 0000") << go;
    }
}
