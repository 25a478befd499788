// corvane-strong at the console, through the real binary: the bench on the
// command line and at the prompt, --help and the arguments it refuses,
// "go perft", "d", "eval", the FENs it refuses, the win/draw/loss chances on
// the info lines, and searches that stop once a mate is settled.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"

using namespace strong;

namespace {

std::set<std::string> legal_set(const std::string& fen, const std::string& moves = "") {
    const std::vector<std::string> words = legal_words(fen, moves);
    return {words.begin(), words.end()};
}

// The value after "Bench: " in a bench's output, or -1.
long long bench_count(const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex("(^|\n)Bench: (\\d+)\n")) ? std::stoll(m[2]) : -1;
}

// ---- bench ----

TEST(StrongConsoleE2E, BenchOnTheCommandLineCountsWhatTheBenchToolCounts) {
    const RunResult tool = run_program(CORVANE_STRONG_BENCH_BINARY, {"4"}, "");
    ASSERT_EQ(tool.status, 0) << tool.out;
    const RunResult engine = run_shell("exec " + strong_command() + " bench 4 </dev/null");
    ASSERT_EQ(engine.status, 0) << engine.out;
    EXPECT_GT(bench_count(tool.out), 0) << tool.out;
    EXPECT_EQ(bench_count(engine.out), bench_count(tool.out)) << engine.out << "\n" << tool.out;
    // The last line is the one the test servers read: the same node count,
    // then the speed.
    const std::vector<std::string> lines = split_lines(engine.out);
    ASSERT_FALSE(lines.empty());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines.back(), m, std::regex("(\\d+) nodes (\\d+) nps"))) << engine.out;
    EXPECT_EQ(std::stoll(m[1]), bench_count(tool.out)) << engine.out;
    EXPECT_EQ(engine.out.find("uciok"), std::string::npos) << engine.out;
}

// Parts of the search named after the depth are switched on for the run:
// parts already on count what the plain bench counts, a part that is off
// counts otherwise, and a name that is no part is refused.
TEST(StrongConsoleE2E, BenchSwitchesOnThePartsNamedAfterTheDepth) {
    const RunResult plain = run_shell("exec " + strong_command() + " bench 6 </dev/null");
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_GT(bench_count(plain.out), 0) << plain.out;
    const RunResult on = run_shell("exec " + strong_command() + " bench 6 null_move,reductions </dev/null");
    ASSERT_EQ(on.status, 0) << on.out;
    EXPECT_EQ(bench_count(on.out), bench_count(plain.out)) << on.out;
    const RunResult tool = run_program(CORVANE_STRONG_BENCH_BINARY, {"6", "check_extension"}, "");
    ASSERT_EQ(tool.status, 0) << tool.out;
    EXPECT_GT(bench_count(tool.out), 0) << tool.out;
    EXPECT_NE(bench_count(tool.out), bench_count(plain.out)) << tool.out;
    for (const char* parts : {"nothing", "iir,nothing", ""}) {
        const RunResult r = run_shell("exec " + strong_command() + " bench 6 '" + parts + "' </dev/null");
        EXPECT_EQ(r.status, 2) << parts << "\n" << r.out;
        EXPECT_NE(r.out.find("usage: corvane-strong bench [DEPTH 1..120] [PARTS]: no part '" + std::string(parts) + "'"),
                  std::string::npos)
            << parts << "\n" << r.out;
        EXPECT_EQ(bench_count(r.out), -1) << parts << "\n" << r.out;
    }
}

TEST(StrongConsoleE2E, BenchRefusesADepthItCannotSearch) {
    for (const char* depth : {"0", "121", "x", "4x", "-3"}) {
        const RunResult r = run_shell("exec " + strong_command() + " bench '" + depth + "' </dev/null");
        EXPECT_EQ(r.status, 2) << depth << "\n" << r.out;
        EXPECT_NE(r.out.find("usage: corvane-strong bench [DEPTH 1..120]"), std::string::npos) << depth << "\n" << r.out;
        EXPECT_EQ(bench_count(r.out), -1) << depth << "\n" << r.out;
    }
}

// A bench's lines with the figures that depend on the machine (the time and
// the speed) written as T and R, so that two runs of it compare whole.
std::vector<std::string> bench_lines_without_timing(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (std::string line : lines) {
        line = std::regex_replace(line, std::regex("^Time: [0-9.]+ s$"), "Time: T s");
        line = std::regex_replace(line, std::regex("^Nodes/second: \\d+$"), "Nodes/second: R");
        line = std::regex_replace(line, std::regex("^(\\d+) nodes \\d+ nps$"), "$1 nodes R nps");
        out.push_back(line);
    }
    return out;
}

// "bench" typed at the engine is the command line's run, line for line, on
// an engine of its own: the game and the table set before it stay, and the
// engine answers what follows.
TEST(StrongConsoleE2E, BenchAtThePromptPrintsTheCommandLinesBenchAndTheEngineGoesOn) {
    const RunResult line = run_shell("exec " + strong_command() + " bench 5 </dev/null");
    ASSERT_EQ(line.status, 0) << line.out;
    const std::vector<std::string> expected = bench_lines_without_timing(split_lines(line.out));
    ASSERT_EQ(expected.size(), 5u) << line.out;
    ASSERT_GT(bench_count(line.out), 0) << line.out;

    const RunResult prompt = run_strong("position startpos moves e2e4 e7e5\nbench 5\nisready\nd\ngo depth 3\n");
    ASSERT_EQ(prompt.status, 0) << prompt.out;
    const std::vector<std::string> lines = split_lines(prompt.out);
    ASSERT_GE(lines.size(), expected.size() + 1) << prompt.out;
    EXPECT_EQ(bench_lines_without_timing({lines.begin(), lines.begin() + long(expected.size())}), expected)
        << prompt.out << "\n" << line.out;
    EXPECT_EQ(bench_count(prompt.out), bench_count(line.out)) << prompt.out;
    EXPECT_EQ(lines[expected.size()], "readyok") << prompt.out;
    EXPECT_EQ(lines_with(lines, "Fen: "),
              std::vector<std::string>{"Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"})
        << prompt.out;
    EXPECT_EQ(count_prefix(lines, "bestmove "), 1) << prompt.out;
    EXPECT_EQ(prompt.out.find("unknown command"), std::string::npos) << prompt.out;
}

// Words the bench cannot use, at the prompt: the usage line, no count, and the
// engine goes on.
TEST(StrongConsoleE2E, BenchAtThePromptRefusesWhatItCannotUseAndTheEngineGoesOn) {
    struct Case {
        const char* command;
        const char* said;
    };
    const Case cases[] = {
        {"bench 0", "usage: bench [DEPTH 1..120] [PARTS]"},
        {"bench x", "usage: bench [DEPTH 1..120] [PARTS]"},
        {"bench 121", "usage: bench [DEPTH 1..120] [PARTS]"},
        {"bench 4 nothing", "usage: bench [DEPTH 1..120] [PARTS]: no part 'nothing'"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_strong(std::string(c.command) + "\nisready\n");
        EXPECT_EQ(r.status, 0) << c.command << "\n" << r.out;
        EXPECT_EQ(split_lines(r.out), (std::vector<std::string>{c.said, "readyok"})) << c.command << "\n" << r.out;
    }
}

// --help says what the program is and how to run it, and leaves without
// reading a command; -h is the same.
TEST(StrongConsoleE2E, HelpPrintsTheUsageAndExitsWithoutReadingCommands) {
    std::string first;
    for (const char* flag : {"--help", "-h"}) {
        const RunResult r =
            run_shell("printf 'uci\\nisready\\n' | " + strong_command() + " " + flag + " 2>/dev/null");
        EXPECT_EQ(r.status, 0) << flag << "\n" << r.out;
        for (const char* named : {"UCI", "corvane-strong bench [DEPTH]", "--help", "docs/"})
            EXPECT_NE(r.out.find(named), std::string::npos) << flag << " does not name " << named << "\n" << r.out;
        EXPECT_EQ(r.out.find("uciok"), std::string::npos) << flag << "\n" << r.out;
        EXPECT_EQ(r.out.find("readyok"), std::string::npos) << flag << "\n" << r.out;
        if (first.empty()) first = r.out;
        EXPECT_EQ(r.out, first) << flag;
    }
}

// A GUI starts the engine without arguments; any other argument is a mistake
// said on standard error with the usage, exit status 2, and no engine.
TEST(StrongConsoleE2E, AnUnknownArgumentGetsTheUsageOnStandardErrorAndStatusTwo) {
    for (const char* argument : {"--bogus", "-x", "help", "benchmark", "uci"}) {
        const std::string run = "printf 'uci\\nisready\\n' | " + strong_command() + " '" + argument + "'";
        const RunResult err = run_shell(run + " 2>&1 >/dev/null");
        EXPECT_EQ(err.status, 2) << argument << "\n" << err.out;
        EXPECT_NE(err.out.find("unknown argument '" + std::string(argument) + "'"), std::string::npos)
            << argument << "\n" << err.out;
        EXPECT_NE(err.out.find("corvane-strong bench [DEPTH]"), std::string::npos) << argument << "\n" << err.out;
        const RunResult out = run_shell(run + " 2>/dev/null");
        EXPECT_EQ(out.status, 2) << argument << "\n" << out.out;
        EXPECT_EQ(out.out, "") << argument;
    }
}

// ---- go perft ----

TEST(StrongConsoleE2E, GoPerftCountsEachRootMoveAndTheTotal) {
    struct Case {
        std::string position;  // the position command's words after "position"
        std::string fen, moves;
        int depth;
        unsigned long long total;  // the published figure; 0: corvane-perft's
    };
    const Case cases[] = {
        {"startpos", START_FEN, "", 1, 20},
        {"startpos", START_FEN, "", 3, 8902},
        {"startpos moves e2e4 e7e5", START_FEN, "e2e4 e7e5", 3, 0},
        {std::string("fen ") + KIWIPETE, KIWIPETE, "", 2, 2039},
        {std::string("fen ") + PERFT_POSITION_3, PERFT_POSITION_3, "", 3, 2812},
        {std::string("fen ") + PERFT_POSITION_4, PERFT_POSITION_4, "", 2, 264},
        {std::string("fen ") + PERFT_POSITION_5, PERFT_POSITION_5, "", 2, 1486},
        {std::string("fen ") + PERFT_POSITION_6, PERFT_POSITION_6, "", 2, 2079},
    };
    for (Case c : cases) {
        if (!c.total) {
            // After moves: the perft tool's count, on the same move generation.
            const RunResult tool =
                run_program(CORVANE_PERFT_BINARY, {std::to_string(c.depth), "startpos", "moves", "e2e4", "e7e5"}, "");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(tool.out, m, std::regex("Nodes searched: (\\d+)"))) << tool.out;
            c.total = std::stoull(m[1]);
        }
        const std::string go = "go perft " + std::to_string(c.depth);
        const RunResult r = run_strong("position " + c.position + "\n" + go + "\n");
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> lines = split_lines(r.out);
        const std::regex count_line("([a-h][1-8][a-h][1-8][qrbn]?): (\\d+)");
        std::set<std::string> moves;
        unsigned long long sum = 0;
        for (const std::string& l : lines) {
            std::smatch m;
            if (!std::regex_match(l, m, count_line)) continue;
            EXPECT_TRUE(moves.insert(m[1]).second) << "twice: " << l;
            sum += std::stoull(m[2]);
        }
        EXPECT_EQ(moves, legal_set(c.fen, c.moves)) << go << " " << c.position << "\n" << r.out;
        EXPECT_EQ(sum, c.total) << c.position << "\n" << r.out;
        EXPECT_EQ(lines_with(lines, "Nodes searched: "),
                  std::vector<std::string>{"Nodes searched: " + std::to_string(c.total)})
            << c.position << "\n" << r.out;
        // A count, not a search: no answer to wait for.
        EXPECT_EQ(r.out.find("bestmove"), std::string::npos) << r.out;
    }
}

TEST(StrongConsoleE2E, GoPerftWithoutAUsableDepthSaysSoAndTheEngineGoesOn) {
    for (const char* go : {"go perft", "go perft 0", "go perft -2", "go perft two", "go perft 5000"}) {
        const RunResult r = run_strong(std::string("position startpos moves d2d4\n") + go + "\ngo depth 1\n");
        const std::vector<std::string> lines = split_lines(r.out);
        const std::vector<std::string> said = lines_with(lines, "info string go perft needs a depth from 1 to ");
        EXPECT_EQ(said.size(), 1u) << go << "\n" << r.out;
        EXPECT_EQ(r.out.find("Nodes searched"), std::string::npos) << go << "\n" << r.out;
        // The position stays, and the next search answers in it.
        const std::vector<std::string> answers = lines_with(lines, "bestmove ");
        ASSERT_EQ(answers.size(), 1u) << go << "\n" << r.out;
        EXPECT_TRUE(legal_set(START_FEN, "d2d4").count(answers[0].substr(9, 4))) << r.out;
    }
}

// ---- FENs that are no playable position ----

TEST(StrongConsoleE2E, AFenThatIsNoPlayablePositionIsRefusedWithItsReason) {
    struct Case {
        const char* fen;
        const char* reason;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/KK6 w - - 0 1", "White has 2 kings"},
        {"4k3/8/8/8/8/8/8/4K2K b - - 0 1", "White has 2 kings"},
        {"k3k3/8/8/8/8/8/8/4K3 w - - 0 1", "Black has 2 kings"},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", "White has 0 kings"},
        {"8/8/8/8/8/8/8/4K3 b - - 0 1", "Black has 0 kings"},
        {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", "a pawn on h8, on the first or eighth rank"},
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", "a pawn on a1, on the first or eighth rank"},
        {"4k3/8/8/8/8/8/8/4K2P b - - 0 1", "a pawn on h1, on the first or eighth rank"},
        {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "Black is in check with the other side to move"},
        {"4k3/8/8/8/8/8/3n4/1K6 b - - 0 1", "White is in check with the other side to move"},
        {"QQQQQQQQ/QQQQQQQQ/K7/8/8/8/8/7k w - - 0 1", "White has 17 pieces, more than 16"},
        {"rnbqkbnr/pppppppp/n7/8/8/8/8/4K3 b - - 0 1", "Black has 17 pieces, more than 16"},
        {"4k3/8/8/8/8/PPPPP3/PPPP4/4K3 w - - 0 1", "more pawns or promoted pieces than play can give"},
    };
    // The position before each: what "d" shows after the refusal.
    const std::string before = "position startpos moves e2e4\n";
    const std::string fen_before = "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    for (const Case& c : cases) {
        const RunResult r = run_strong(before + "position fen " + c.fen + "\nd\ngo depth 1\n");
        const std::vector<std::string> lines = split_lines(r.out);
        const std::string expected = std::string("info string cannot use the FEN '") + c.fen + "': " + c.reason +
                                     "; the position stays as it was";
        EXPECT_EQ(lines_with(lines, "info string"), std::vector<std::string>{expected}) << r.out;
        EXPECT_EQ(lines_with(lines, "Fen: "), std::vector<std::string>{fen_before}) << c.fen << "\n" << r.out;
        const std::vector<std::string> answers = lines_with(lines, "bestmove ");
        ASSERT_EQ(answers.size(), 1u) << r.out;
        EXPECT_TRUE(legal_set(START_FEN, "e2e4").count(answers[0].substr(9, 4))) << r.out;
    }
}

TEST(StrongConsoleE2E, PositionsAtTheEdgeOfWhatPlayGivesAreTaken) {
    const char* const fens[] = {
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",                                // the kings alone
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // sixteen a side
        "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1",                              // the side to move in check
        "NNNNNNNN/8/8/8/8/8/8/K1NN3k w - - 0 1",                        // eight promotions and two knights
    };
    for (const char* fen : fens) {
        const RunResult r = run_strong(std::string("position fen ") + fen + "\nd\n");
        const std::vector<std::string> lines = split_lines(r.out);
        EXPECT_TRUE(lines_with(lines, "info string").empty()) << fen << "\n" << r.out;
        EXPECT_EQ(lines_with(lines, "Fen: "), std::vector<std::string>{std::string("Fen: ") + fen}) << r.out;
    }
}

// A FEN's halfmove clock counts toward the fifty-move rule: rook and king
// against king is a win with the clock at 0 and a draw when a single quiet
// ply reaches the hundredth, whether the clock comes from the FEN alone or
// from the FEN and the moves after it.
TEST(StrongConsoleE2E, TheFensHalfmoveClockCountsTowardTheFiftyMoveRule) {
    struct Case {
        const char* position;
        bool drawn;
    };
    const Case cases[] = {
        {"fen 8/8/5K1R/2k5/8/8/8/8 w - - 0 1", false},
        {"fen 8/8/5K1R/2k5/8/8/8/8 w - - 99 1", true},
        {"fen 8/8/5K1R/2k5/8/8/8/8 w - - 97 1 moves f6g6 c5d5", true},
        // A pawn move since the FEN starts the count afresh.
        {"fen 8/8/5K1R/2k5/8/8/6P1/8 w - - 99 1 moves g2g4 c5d5", false},
    };
    for (const Case& c : cases) {
        const RunResult r = run_strong(std::string("position ") + c.position + "\ngo depth 12\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("info depth 12 [^\n]*score cp (-?\\d+)"))) << r.out;
        const int score = std::stoi(m[1]);
        if (c.drawn)
            EXPECT_EQ(score, 0) << c.position << "\n" << r.out;
        else
            EXPECT_GT(score, 300) << c.position << "\n" << r.out;
    }
}

// ---- d ----

TEST(StrongConsoleE2E, DShowsTheBoardItsFenAndTheCheckers) {
    struct Case {
        const char* position;
        const char* fen;
        const char* checkers;
    };
    const Case cases[] = {
        {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Checkers:"},
        {"startpos moves e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "Checkers:"},
        // Knights out and back: three plies without a capture or a pawn move.
        {"startpos moves g1f3 g8f6 f3g1", "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 3 2", "Checkers:"},
        {"startpos moves f2f3 e7e5 g2g4 d8h4", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
         "Checkers: h4"},
        {"fen 4k3/8/8/8/8/8/8/4K2R w K - 12 40 moves h1h8", "4k2R/8/8/8/8/8/8/4K3 b - - 13 40", "Checkers: h8"},
        // A double check: the rook and the bishop.
        {"fen 4k3/8/8/1B6/8/8/8/4RK2 b - - 0 1", "4k3/8/8/1B6/8/8/8/4RK2 b - - 0 1", "Checkers: b5 e1"},
        // No counters in the FEN: counted from 0 and 1.
        {"fen 4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "Checkers:"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_strong(std::string("position ") + c.position + "\nd\n");
        const std::vector<std::string> lines = split_lines(r.out);
        EXPECT_EQ(lines_with(lines, "Fen: "), std::vector<std::string>{std::string("Fen: ") + c.fen}) << r.out;
        EXPECT_EQ(lines_with(lines, "Checkers:"), std::vector<std::string>{c.checkers}) << r.out;
        EXPECT_EQ(lines_with(lines, "Key: ").size(), 1u) << r.out;
        // The FEN it prints sets up the same position again.
        const RunResult again = run_strong(std::string("position fen ") + c.fen + "\nd\n");
        EXPECT_EQ(lines_with(split_lines(again.out), "Fen: "), lines_with(lines, "Fen: ")) << again.out;
    }
}

TEST(StrongConsoleE2E, DDrawsEveryRankFromTheEighthDown) {
    const RunResult r = run_strong("position startpos moves e2e4 c7c5 g1f3\nd\n");
    const std::vector<std::string> lines = split_lines(r.out);
    const std::vector<std::string> ranks = {
        " | r | n | b | q | k | b | n | r | 8", " | p | p |   | p | p | p | p | p | 7",
        " |   |   |   |   |   |   |   |   | 6", " |   |   | p |   |   |   |   |   | 5",
        " |   |   |   |   | P |   |   |   | 4", " |   |   |   |   |   | N |   |   | 3",
        " | P | P | P | P |   | P | P | P | 2", " | R | N | B | Q | K | B |   | R | 1",
    };
    EXPECT_EQ(lines_with(lines, " | "), ranks) << r.out;
    EXPECT_EQ(lines_with(lines, "   a   b"), std::vector<std::string>{"   a   b   c   d   e   f   g   h"}) << r.out;
}

// ---- eval ----

struct EvalRow {
    std::string term;
    long long v[7];  // White MG, EG, Black MG, EG, total MG, EG, blended
};

std::vector<EvalRow> eval_rows(const std::vector<std::string>& lines) {
    std::vector<EvalRow> rows;
    const std::regex row("(\\w+) *\\| *(-?\\d+) +(-?\\d+) \\| *(-?\\d+) +(-?\\d+) \\| *(-?\\d+) +(-?\\d+) +(-?\\d+)");
    for (const std::string& l : lines) {
        std::smatch m;
        if (!std::regex_match(l, m, row)) continue;
        EvalRow r;
        r.term = m[1];
        for (int k = 0; k < 7; ++k) r.v[k] = std::stoll(m[k + 2]);
        rows.push_back(r);
    }
    return rows;
}

TEST(StrongConsoleE2E, EvalShowsEveryTermAndTheirSumIsTheEvaluation) {
    const char* const fens[] = {
        START_FEN,
        KIWIPETE,
        PERFT_POSITION_3,
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 0 8",
        "8/5k2/8/3P4/8/8/2K5/8 w - - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
    };
    TestBoard board;
    const StrongEvalParams params = strong_defaults();
    for (const char* fen : fens) {
        const RunResult r = run_strong(std::string("position fen ") + fen + "\neval\n");
        const std::vector<std::string> lines = split_lines(r.out);
        const std::vector<EvalRow> rows = eval_rows(lines);
        ASSERT_EQ(rows.size(), size_t(STRONG_TERM_COUNT) + 1) << r.out;
        long long sum[4] = {};
        for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
            EXPECT_EQ(rows[size_t(t)].term, STRONG_TERMS[t].name) << r.out;
            const long long* v = rows[size_t(t)].v;
            EXPECT_EQ(v[4], v[0] - v[2]) << rows[size_t(t)].term;
            EXPECT_EQ(v[5], v[1] - v[3]) << rows[size_t(t)].term;
            for (int k = 0; k < 4; ++k) sum[k] += v[k];
        }
        const EvalRow& total = rows.back();
        EXPECT_EQ(total.term, "Total");
        for (int k = 0; k < 4; ++k) EXPECT_EQ(total.v[k], sum[k]) << fen;
        // The total, blended, is the evaluation itself.
        const Position& pos = board.set(fen);
        const int32_t score = strong_evaluate(pos, params);
        const int32_t white_view = pos.side_to_move == BLACK ? -score : score;
        EXPECT_EQ(total.v[6], white_view) << fen << "\n" << r.out;
        const std::string expected =
            "Evaluation: " + std::to_string(white_view) + " (White's view), " + std::to_string(score) + " (side to move)";
        EXPECT_EQ(lines_with(lines, "Evaluation: "), std::vector<std::string>{expected}) << r.out;
    }
}

TEST(StrongConsoleE2E, EvalOfAMirroredPositionSwapsTheSides) {
    const std::string fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
    const std::vector<EvalRow> rows = eval_rows(split_lines(run_strong("position fen " + fen + "\neval\n").out));
    const std::vector<EvalRow> mirrored =
        eval_rows(split_lines(run_strong("position fen " + mirror_fen(fen) + "\neval\n").out));
    ASSERT_EQ(rows.size(), mirrored.size());
    ASSERT_FALSE(rows.empty());
    for (size_t t = 0; t < rows.size(); ++t) {
        EXPECT_EQ(rows[t].v[0], mirrored[t].v[2]) << rows[t].term;
        EXPECT_EQ(rows[t].v[1], mirrored[t].v[3]) << rows[t].term;
        EXPECT_EQ(rows[t].v[6], -mirrored[t].v[6]) << rows[t].term;
    }
}

// ---- UCI_ShowWDL ----

TEST(StrongConsoleE2E, ShowWdlAddsTheChancesAfterEveryScore) {
    struct Case {
        const char* fen;
        const char* go;
        const char* last_wdl;  // the last line's chances when they are certain, else nullptr
    };
    const Case cases[] = {
        {START_FEN, "go depth 6", nullptr},
        {"8/5k2/8/3P4/8/8/2K5/8 w - - 0 1", "go depth 8", nullptr},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go depth 3", "wdl 1000 0 0"},
        {"r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 2 1", "go depth 4", "wdl 0 0 1000"},
    };
    const std::regex line("info depth \\d+ seldepth \\d+ score (cp (-?\\d+)|mate -?\\d+)( lowerbound| upperbound)? "
                          "wdl (\\d+) (\\d+) (\\d+) nodes .*");
    TestBoard board;
    for (const Case& c : cases) {
        const RunResult r =
            run_strong(std::string("setoption name UCI_ShowWDL value true\nposition fen ") + c.fen + "\n" + c.go + "\n");
        const std::vector<std::string> infos = lines_with(split_lines(r.out), "info depth");
        ASSERT_FALSE(infos.empty()) << r.out;
        const int material = wdl_material(board.set(c.fen));
        for (const std::string& l : infos) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(l, m, line)) << l;
            const int w = std::stoi(m[4]), d = std::stoi(m[5]), lo = std::stoi(m[6]);
            EXPECT_EQ(w + d + lo, 1000) << l;
            if (m[2].matched) {
                const Wdl expected = wdl_chances(std::stoi(m[2]), material);
                EXPECT_EQ(w, expected.win) << l;
                EXPECT_EQ(d, expected.draw) << l;
                EXPECT_EQ(lo, expected.loss) << l;
            }
        }
        if (c.last_wdl) {
            EXPECT_NE(infos.back().find(std::string(" ") + c.last_wdl + " nodes "), std::string::npos) << r.out;
        }
    }
}

TEST(StrongConsoleE2E, ShowWdlIsOffUnlessAskedAndTakesOnlyTrueOrFalse) {
    const RunResult r = run_strong(
        "position startpos\ngo depth 3\nsetoption name UCI_ShowWDL value yes\ngo depth 2\n"
        "setoption name uci_showwdl value TRUE\ngo depth 2\nsetoption name UCI_ShowWDL value false\ngo depth 2\n");
    const std::vector<std::string> lines = split_lines(r.out);
    EXPECT_EQ(lines_with(lines, "info string"),
              std::vector<std::string>{"info string UCI_ShowWDL must be true or false, not 'yes'"})
        << r.out;
    std::vector<bool> shown;
    for (const std::string& l : lines_with(lines, "info depth")) shown.push_back(l.find(" wdl ") != std::string::npos);
    EXPECT_EQ(shown, (std::vector<bool>{false, false, false, false, false, true, true, false, false})) << r.out;
}

// ---- A settled mate ends the deepening ----

// The deepest iteration the lines report.
int deepest(const std::vector<std::string>& lines) {
    int most = 0;
    for (const std::string& l : lines_with(lines, "info depth ")) most = std::max(most, std::stoi(l.substr(11)));
    return most;
}

TEST(StrongConsoleE2E, AMateFoundEndsATimedSearchWithoutWaitingForTheClock) {
    struct Case {
        const char* fen;
        const char* score;
        const char* best;
        int plies;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "mate 1", "a1a8", 1},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "mate 2", "d5f6", 3},
        {"r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 2 1", "mate -1", "g7f6", 2},
    };
    for (const Case& c : cases) {
        // Ten minutes on the clock and the input held open: only the mate can
        // end the search before the test's own time runs out.
        const RunResult r = run_strong_paced(
            {{std::string("position fen ") + c.fen + "\ngo movetime 600000\n", "", 0}, {"quit\n", "bestmove", 1}}, 120);
        const std::vector<std::string> lines = split_lines(r.out);
        const std::vector<std::string> answers = lines_with(lines, "bestmove ");
        ASSERT_EQ(answers.size(), 1u) << r.out;
        EXPECT_EQ(answers[0].substr(9, 4), c.best) << r.out;
        const std::vector<std::string> infos = lines_with(lines, "info depth ");
        ASSERT_FALSE(infos.empty());
        EXPECT_NE(infos.back().find(std::string(" score ") + c.score + " "), std::string::npos) << r.out;
        EXPECT_LE(deepest(lines), 2 * c.plies + 2) << r.out;
    }
}

// "go infinite" and a ponder search that have settled a mate say nothing
// more, and answer only when told to.
TEST(StrongConsoleE2E, AnInfiniteOrPonderSearchThatFoundAMateWaitsSilently) {
    const std::string mate_in_one = "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n";
    struct Case {
        const char* go;
        const char* end;  // what releases the answer
    } cases[] = {
        {"go infinite", "stop\n"},
        {"go ponder wtime 600000 btime 600000", "ponderhit\n"},
        {"go ponder wtime 600000 btime 600000", "stop\n"},
    };
    for (const Case& c : cases) {
        // Once the mate is reported, a round trip: the engine reads its input
        // while it holds the answer. Then the release.
        const RunResult r = run_strong_paced({{mate_in_one + c.go + "\n", "", 0},
                                              {"isready\n", "score mate 1", 1},
                                              {c.end, "readyok", 1},
                                              {"quit\n", "bestmove", 1}},
                                             120);
        const std::vector<std::string> lines = split_lines(r.out);
        const auto ready = std::find(lines.begin(), lines.end(), "readyok");
        const auto answer = std::find(lines.begin(), lines.end(), "bestmove a1a8");
        ASSERT_NE(ready, lines.end()) << c.go << "\n" << r.out;
        ASSERT_NE(answer, lines.end()) << c.go << "\n" << r.out;
        EXPECT_LT(ready, answer) << c.go << "\n" << r.out;
        EXPECT_EQ(lines_with(lines, "bestmove").size(), 1u) << r.out;
        // No line after the answer, and none deeper than the mate's settling.
        EXPECT_EQ(answer + 1, lines.end()) << r.out;
        EXPECT_LE(deepest(lines), 4) << c.go << "\n" << r.out;
    }
}

// A fixed depth is searched whole, and with several lines the others go on
// deepening: the mate does not end either.
TEST(StrongConsoleE2E, AFixedDepthOrSeveralLinesDeepenPastAMate) {
    const std::string mate_in_one = "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n";
    const RunResult r = run_strong(mate_in_one + "go depth 9\n");
    const std::vector<std::string> lines = split_lines(r.out);
    EXPECT_EQ(deepest(lines), 9) << r.out;
    EXPECT_EQ(lines_with(lines, "bestmove "), std::vector<std::string>{"bestmove a1a8"}) << r.out;
    // Until "stop", after the lines of depth 6 have come. The stop meets
    // the search anywhere in a depth: the answer is the mate wherever (the
    // second line's move was once given when it fell in the first line of
    // the next depth), so a few times over.
    for (int run = 0; run < 5; ++run) {
        const RunResult several = run_strong_paced(
            {{"setoption name MultiPV value 2\n" + mate_in_one + "go infinite\n", "", 0},
             {"stop\n", "info depth 6 ", 2},
             {"quit\n", "bestmove", 1}},
            120);
        const std::vector<std::string> analysed = split_lines(several.out);
        EXPECT_GE(deepest(analysed), 6) << several.out;
        EXPECT_EQ(lines_with(analysed, "bestmove "), std::vector<std::string>{"bestmove a1a8"}) << several.out;
    }
}

}  // namespace
