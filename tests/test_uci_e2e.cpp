// The real program driven through pipes: the UCI handshake, position errors,
// the hash option, line ends and the end of input.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support.h"

namespace {

using Lines = std::vector<std::string>;

const Lines ID = {"id name Corvane v. 1.4a", "id author Morlinde"};

Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs the engine in an empty working directory, so that no parameter file
// adds its notice to the output.
RunResult run(const std::string& input) {
    const ScratchDir dir;
    return run_engine(input, dir.path);
}

TEST(UciE2e, IdentifiesItselfBeforeReadingAndAtEndOfInputExitsZero) {
    RunResult r = run("");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(split_lines(r.out), ID);
}

TEST(UciE2e, Handshake) {
    RunResult r = run("uci\nisready\nquit\nisready\n");
    EXPECT_EQ(r.status, 0);
    // Nothing after "quit" is read.
    EXPECT_EQ(split_lines(r.out),
              concat(concat(ID, ID), {"option name hash type spin default 22 min 0 max 64", "uciok", "readyok"}));
}

TEST(UciE2e, CarriageReturnLineEndsAndAFinalLineWithoutEnd) {
    RunResult r = run("uci\r\nisready\r\nposition foo\r\nisready");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(split_lines(r.out),
              concat(concat(ID, ID), {"option name hash type spin default 22 min 0 max 64", "uciok", "readyok",
                                      "error in uci format", "readyok"}));
}

TEST(UciE2e, WholeLineCommandsAllowNoExtraSpaces) {
    RunResult r = run(" isready\nisready \nuci \n quit\nucinewgame\n\nstop\nisready\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(split_lines(r.out), concat(ID, {"readyok"}));
}

TEST(UciE2e, PositionErrors) {
    struct Case { const char* line; Lines out; };
    const Case cases[] = {
        {"position", {"error in uci format"}},
        {"position startposx", {"error in uci format"}},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w KQ - 0 1",
         {"error: enabling castling rights on this position !",
          "error: enabling castling rights on this position !"}},
        {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1",
         {"error: pawn double moved on previous move was illegal"}},
        {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", {}},
        {"position startpos moves e2e4 e7e5", {}},
        {"position startpos moves", {}},
        {"position fen", {}},
        // Short words and squares off the board are ignored.
        {"position startpos moves e2 i2i4 e0e4 e2e9 e2e4", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RunResult r = run(std::string(c.line) + "\nisready\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(split_lines(r.out), concat(concat(ID, c.out), {"readyok"}));
    }
}

TEST(UciE2e, BadHashSizesAreReportedAndTheEngineGoesOn) {
    // 64 is xboard's default (in megabytes); pychess's spin box does not clamp.
    for (const char* value : {"0", "32", "-1", "64", "x", "99999999999"}) {
        SCOPED_TRACE(value);
        RunResult r = run(std::string("setoption name hash value ") + value + "\nisready\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(split_lines(r.out), concat(ID, {"info string bad hash size", "readyok"}));
    }
}

TEST(UciE2e, HashTooLargeForTheMachine) {
    // 2^31 entries of 24 bytes: 48 GiB.
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0 && double(pages) * double(page_size) >= 48.0 * (1ULL << 30))
        GTEST_SKIP() << "this machine could hold a 48 GiB table";
    RunResult r = run("setoption name hash value 31\nisready\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(split_lines(r.out), concat(ID, {"info string unable to allocate hash in memory", "readyok"}));
}

TEST(UciE2e, HashOptionWordsAreExact) {
    RunResult r = run("setoption name Hash value 0\nsetoption name hash Value 0\nsetoption name hash\n"
                      "setoption name hash value 20\nsetoption name hash value 1\nisready\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(split_lines(r.out), concat(ID, {"readyok"}));
}

TEST(UciE2e, InputEndingMidLineOrMidSearch) {
    struct Case {
        const char* what;
        const char* input;
        int status;
        const char* last_line;  // the start of the last line
        int bestmoves;
    };
    const Case cases[] = {
        // The last line has no line feed: it is still carried out, and the
        // input ends while its search runs.
        {"go without its line feed", "position startpos\ngo depth 3", 0, "bestmove ", 1},
        {"go after moves without its line feed", "position startpos moves e2e4\ngo depth 3", 0,
         "bestmove ", 1},
        // No "quit": the search finishes, answers, and the end of input ends the program.
        {"input ends during a search", "position startpos\ngo depth 5\n", 0, "bestmove ", 1},
        {"input ends during a longer search", "position startpos\ngo depth 6\n", 0, "bestmove ", 1},
        // The line of a huge hash size, cut short by the end of input.
        {"hash size without its line feed", "setoption name hash value 99999999999", 0,
         "info string bad hash size", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.input);
        EXPECT_EQ(r.status, c.status);
        const Lines lines = split_lines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind(c.last_line, 0), 0u) << lines.back();
        EXPECT_EQ(count_prefix(lines, "bestmove "), c.bestmoves);
    }
}

}  // namespace
