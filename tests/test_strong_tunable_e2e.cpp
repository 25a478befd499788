// corvane-strong-tunable, the build SPSA drives: at its defaults it must
// search exactly as corvane-strong does (or a tune would start from another
// engine), and each tuned number must reach the search when set.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support.h"

using namespace strong;

namespace {

long long bench_nodes(const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex("(^|\n)(\\d+) nodes \\d+ nps\n")) ? std::stoll(m[2]) : -1;
}

const char* const MIDDLE_GAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";

// The node count of a fixed search after the given setoption lines: from the
// depth's last line, since a slow machine also hears of its aspiration fails.
long long nodes_after(const std::string& options, const char* fen = MIDDLE_GAME) {
    const RunResult r = run_program(CORVANE_STRONG_TUNABLE_BINARY, {},
                                    options + "position fen " + fen + "\ngo depth 11\n");
    const std::regex depth_line("info depth 11 .*? nodes (\\d+).*");
    long long nodes = -1;
    for (const std::string& line : split_lines(r.out)) {
        std::smatch m;
        if (std::regex_match(line, m, depth_line)) nodes = std::stoll(m[1]);
    }
    return nodes;
}

// The same over positions of every phase: one tree's size can move against
// the trend (a harder reduction can cost a re-search), their sum follows it.
long long total_nodes_after(const std::string& options) {
    const char* const fens[] = {
        MIDDLE_GAME,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    long long total = 0;
    for (const char* fen : fens) {
        const long long nodes = nodes_after(options, fen);
        if (nodes < 0) return -1;
        total += nodes;
    }
    return total;
}

struct Tuned {
    std::string name;
    long long value, low, high;
};

// The tuned numbers the build offers after the given setoption lines, with
// the values it then holds as their defaults.
std::vector<Tuned> tuned_options(const std::string& options = "") {
    const RunResult r = run_program(CORVANE_STRONG_TUNABLE_BINARY, {}, options + "uci\nquit\n");
    const std::regex option("option name (SP_\\w+) type spin default (-?\\d+) min (-?\\d+) max (-?\\d+)");
    std::vector<Tuned> found;
    for (const std::string& line : split_lines(r.out)) {
        std::smatch m;
        if (std::regex_match(line, m, option))
            found.push_back({m[1].str(), std::stoll(m[2]), std::stoll(m[3]), std::stoll(m[4])});
    }
    return found;
}

TEST(StrongTunableE2E, AtItsDefaultsItSearchesAsThePlayingBuild) {
    // Depth 8: the whole signature's depth takes minutes in a sanitizer build.
    const RunResult tunable = run_program(CORVANE_STRONG_TUNABLE_BINARY, {"bench", "8"}, "", "", 300);
    const RunResult playing = run_program(CORVANE_STRONG_BINARY, {"bench", "8"}, "", "", 300);
    ASSERT_GT(bench_nodes(playing.out), 0) << playing.out;
    EXPECT_EQ(bench_nodes(tunable.out), bench_nodes(playing.out)) << tunable.out;
}

TEST(StrongTunableE2E, EveryTunedNumberIsAnOptionThatHoldsWhatItIsSet) {
    const std::vector<Tuned> found = tuned_options();
    ASSERT_GE(found.size(), 10u);
    std::string set_low;
    for (const Tuned& t : found) {
        EXPECT_LE(t.low, t.value) << t.name;
        EXPECT_LE(t.value, t.high) << t.name;
        EXPECT_LT(t.low, t.high) << t.name;
        set_low += "setoption name " + t.name + " value " + std::to_string(t.low) + "\n";
    }
    const std::vector<Tuned> after = tuned_options(set_low);
    ASSERT_EQ(after.size(), found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(after[i].name, found[i].name);
        EXPECT_EQ(after[i].value, found[i].low) << found[i].name;
    }
    // And the search reads them.
    const long long base = nodes_after("");
    ASSERT_GT(base, 0);
    EXPECT_NE(nodes_after(set_low), base);
}

TEST(StrongTunableE2E, TheReductionTableFollowsItsNumbers) {
    const long long base = total_nodes_after("");
    ASSERT_GT(base, 0);
    const long long more = total_nodes_after("setoption name SP_LMR_DIVISOR_CENTI value 400\n");
    const long long fewer = total_nodes_after("setoption name SP_LMR_DIVISOR_CENTI value 120\n");
    // A larger divisor reduces less, so the same depth costs more nodes.
    EXPECT_GT(more, base);
    EXPECT_LT(fewer, base);
    // Set back to its default, the table is as it was.
    std::string setting_back;
    for (const Tuned& t : tuned_options())
        if (t.name == "SP_LMR_DIVISOR_CENTI") setting_back = "setoption name SP_LMR_DIVISOR_CENTI value " + std::to_string(t.value) + "\n";
    ASSERT_FALSE(setting_back.empty());
    EXPECT_EQ(total_nodes_after("setoption name SP_LMR_DIVISOR_CENTI value 120\n" + setting_back), base);
}

TEST(StrongTunableE2E, AValueOutsideItsRangeIsRefusedAndTheOldOneKept) {
    const RunResult r = run_program(CORVANE_STRONG_TUNABLE_BINARY, {},
                                    "setoption name SP_RFP_MARGIN value 100000\nsetoption name SP_RFP_MARGIN value x\n"
                                    "quit\n");
    EXPECT_EQ(count_prefix(split_lines(r.out), "info string SP_RFP_MARGIN must be a number from"), 2) << r.out;
    EXPECT_EQ(nodes_after("setoption name SP_RFP_MARGIN value 100000\n"), nodes_after(""));
}

}  // namespace
