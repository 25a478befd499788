// The "eval" command and the parameter file start-up, through the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// The engine prints both id lines at start, without being asked. The start-up tests compare whole
// outputs, so the text must match to the letter.
const std::string ID_NAME = "id name Corvane v. 1.4a";
const std::string ID_AUTHOR = "id author Morlinde";

// Keeps output order. rfind with position 0 matches only at the start of a line, so id, notice and
// error lines drop out.
std::vector<std::string> eval_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (const auto& line : split_lines(out))
        if (line.rfind("position evaluation :", 0) == 0) lines.push_back(line);
    return lines;
}

// Scores 180 with the default values, so another score shows that other values were in use.
const char* const KP_FEN = "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1";

}  // namespace

TEST(EvalCommand, WorkedPositions) {
    struct Case {
        std::string command;
        const char* line;
    };
    // Scores are from the side to move: the same lone white pawn gives 180 with White to move and
    // -180 with Black.
    const std::vector<Case> cases = {
        {"position startpos", "position evaluation :0"},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "position evaluation :0"},
        {"position startpos moves e2e4", "position evaluation :-46"},
        {"position fen 4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "position evaluation :180"},
        {"position fen 4k3/8/8/4P3/8/8/8/4K3 b - - 0 1", "position evaluation :-180"},
        {"position fen 4k3/8/3p4/8/4P3/4P3/8/R3K2N w - - 0 1", "position evaluation :881"},
        {"position fen r3k3/1p6/8/8/8/8/P7/R1B1KB2 b - - 0 1", "position evaluation :-589"},
        {"position fen 1k6/8/8/8/8/8/8/QQQQK3 w - - 0 1", "position evaluation :3542"},
    };
    // One engine process takes all the positions in turn, so something left over from an earlier
    // one would show up in a later score.
    std::string input;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        input += c.command + "\neval\n";
        expected.push_back(c.line);
    }
    // "eval" is a first-word command: words after it change nothing.
    input += "eval please\n";
    expected.push_back(cases.back().line);
    // A position reached by moves, captured pieces included, scores as its FEN.
    input += "position startpos moves e2e4 d7d5 e4d5 d8d5\neval\n";
    // These last two scores have no expected number; they are only compared with each other.
    input += "position fen rnb1kbnr/ppp1pppp/8/3q4/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3\neval\nquit\n";
    const RunResult result = run_engine(input);
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines = eval_lines(result.out);
    // Eight cases plus "eval please" make 9 expected lines, and the final pair makes 11. It must
    // be an ASSERT, since the indexing below needs those lines to exist.
    ASSERT_EQ(lines.size(), expected.size() + 2);
    EXPECT_EQ(lines[lines.size() - 2], lines.back());
    // Cuts off the final pair, leaving the lines that have a listed score.
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
}

TEST(EvalStartup, ShippedFileIsAnnouncedBeforeTheIdLines) {
    ScratchDir dir;
    dir.write(CUSTOM_FILE, default_params_text());
    const RunResult result = run_engine("position startpos moves e2e4\neval\nquit\n", dir.path);
    const std::vector<std::string> lines = split_lines(result.out);
    // The shipped values give the same -46 as a run without the file. Comparing the full list also
    // rules out extra lines.
    const std::vector<std::string> expected = {CUSTOM_FILE_NOTICE, ID_NAME, ID_AUTHOR, "position evaluation :-46"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(result.status, 0);
}

TEST(EvalStartup, TunedValuesAreUsed) {
    // A larger bonus for the unstoppable pawn: 180 becomes 200.
    std::string custom = default_params_text();
    const size_t at = custom.find("unstopable_pawn_bonus = 50;");
    ASSERT_NE(at, std::string::npos);
    // 27 is the length of the text searched for above; change both together.
    custom.replace(at, 27, "unstopable_pawn_bonus = 70;");
    ScratchDir dir;
    dir.write(CUSTOM_FILE, custom);
    const RunResult result = run_engine(std::string("position fen ") + KP_FEN + "\neval\nquit\n", dir.path);
    const std::vector<std::string> lines = split_lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], CUSTOM_FILE_NOTICE);
    EXPECT_EQ(eval_lines(result.out), std::vector<std::string>{"position evaluation :200"});
}

TEST(EvalStartup, BrokenFileReportsAndKeepsTheDefaults) {
    // Tuned values next to two faulty entries: none of them may be used.
    std::string custom = default_params_text();
    // Changes the first match only. A failed ASSERT leaves just this lambda, so the test records
    // the failure and runs on.
    auto replace = [&custom](const std::string& from, const std::string& to) {
        const size_t at = custom.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        custom.replace(at, from.size(), to);
    };
    // A valid change that alone would give 200; the 180 expected below shows that it was dropped
    // with the rest of the file.
    replace("unstopable_pawn_bonus = 50;", "unstopable_pawn_bonus = 70;");
    // Without the space before "=" the key, which is looked up with its trailing space, is not
    // found.
    replace("WKn_value = 300;", "WKn_value= 300;");
    // Four cells where the table has five.
    replace("{0, 0, -5, -10, -15}", "{0, 0, -5, -10}");
    ScratchDir dir;
    dir.write(CUSTOM_FILE, custom);
    const RunResult result = run_engine(std::string("position fen ") + KP_FEN + "\neval\nquit\n", dir.path);
    // Both faults are reported, so reading goes on after the first, and no notice is printed.
    const std::vector<std::string> expected = {
        "Error! not found 'WKn_value ' in the config file",
        "Error! while parsing 'pawn_islands_penalty' in the config file",
        ID_NAME,
        ID_AUTHOR,
        "position evaluation :180",
    };
    EXPECT_EQ(split_lines(result.out), expected);
    EXPECT_EQ(result.status, 0);
}

TEST(EvalStartup, EmptyFileNamesEveryKey) {
    ScratchDir dir;
    dir.write(CUSTOM_FILE, "");
    const std::vector<std::string> lines = split_lines(run_engine("quit\n", dir.path).out);
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], "Error! not found 'BP_value ' in the config file");
    EXPECT_EQ(lines[30], "Error! not found 'bishop_pair_bonus ' in the config file");
    EXPECT_EQ(lines[31], ID_NAME);
}

TEST(EvalStartup, NoFileNoNotice) {
    ScratchDir dir;
    // No position is sent, yet "eval" answers with the 0 that the initial position scores.
    const RunResult result = run_engine("eval\nquit\n", dir.path);
    const std::vector<std::string> expected = {ID_NAME, ID_AUTHOR, "position evaluation :0"};
    EXPECT_EQ(split_lines(result.out), expected);
}
