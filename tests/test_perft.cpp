// Perft: the number of legal move paths of a given depth, counted the engine's
// own way (make, generate the reply, a raised king-capture flag refuses the
// move), against the published figures; and the corvane-perft tool end to end.
//
// The counts come from the move generator's perft, the very function the tool
// runs, so that the quick table here and the tool vouch for the same code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

uint64_t count_paths(EngineContext& ctx, int depth, std::vector<PerftCount>* divide = nullptr) {
    return perft(ctx.position, ctx.storage, ctx.move_lists, ctx.keys, depth, divide);
}

struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    uint64_t nodes;
};

std::ostream& operator<<(std::ostream& out, const PerftCase& c) {
    return out << c.name << " depth " << c.depth;
}

void expect_published_count(const PerftCase& c) {
    TestEngine engine;
    set_position(*engine, c.fen);
    const uint64_t key = current_record(engine->storage).key;
    EXPECT_EQ(count_paths(*engine, c.depth), c.nodes);
    // The count leaves the game record as it found it.
    EXPECT_EQ(engine->storage.ply, 0u);
    EXPECT_EQ(current_record(engine->storage).key, key);
}

class Perft : public ::testing::TestWithParam<PerftCase> {};

TEST_P(Perft, MatchesThePublishedCount) { expect_published_count(GetParam()); }

std::string case_name(const ::testing::TestParamInfo<PerftCase>& info) {
    return std::string(info.param.name) + "_depth" + std::to_string(info.param.depth);
}

// Depths that together take a few seconds in an optimised build.
const PerftCase QUICK_CASES[] = {
    {"initial", START_FEN, 1, 20},
    {"initial", START_FEN, 2, 400},
    {"initial", START_FEN, 3, 8902},
    {"initial", START_FEN, 4, 197281},
    {"initial", START_FEN, 5, 4865609},
    {"kiwipete", KIWIPETE, 1, 48},
    {"kiwipete", KIWIPETE, 2, 2039},
    {"kiwipete", KIWIPETE, 3, 97862},
    {"kiwipete", KIWIPETE, 4, 4085603},
    {"position3", PERFT_POSITION_3, 1, 14},
    {"position3", PERFT_POSITION_3, 2, 191},
    {"position3", PERFT_POSITION_3, 3, 2812},
    {"position3", PERFT_POSITION_3, 4, 43238},
    {"position3", PERFT_POSITION_3, 5, 674624},
    {"position4", PERFT_POSITION_4, 1, 6},
    {"position4", PERFT_POSITION_4, 2, 264},
    {"position4", PERFT_POSITION_4, 3, 9467},
    {"position4", PERFT_POSITION_4, 4, 422333},
    {"position4mirrored", PERFT_POSITION_4_MIRRORED, 4, 422333},
    {"position5", PERFT_POSITION_5, 1, 44},
    {"position5", PERFT_POSITION_5, 2, 1486},
    {"position5", PERFT_POSITION_5, 3, 62379},
    {"position5", PERFT_POSITION_5, 4, 2103487},
    {"position6", PERFT_POSITION_6, 1, 46},
    {"position6", PERFT_POSITION_6, 2, 2079},
    {"position6", PERFT_POSITION_6, 3, 89890},
    {"position6", PERFT_POSITION_6, 4, 3894594},
};

// The checked build (CORVANE_CHECKS) looks the whole position over after every
// make and unmake, a few hundred times the optimised build's cost: a count of
// millions of paths takes it a minute of one core, and on a busy machine runs
// into the test timeout. It keeps the counts below a million paths, which
// still take every position to one ply short of its largest count, and lists
// the larger ones as disabled; the optimised build proves them all. One by
// hand, in the checked build:
//   test_perft --gtest_also_run_disabled_tests --gtest_filter='*/initial_depth5'
#ifdef CORVANE_CHECKS
constexpr uint64_t CHECKED_BUILD_MOST_PATHS = 1000000;

std::vector<PerftCase> quick_cases(bool above_checked_build_size) {
    std::vector<PerftCase> cases;
    for (const PerftCase& c : QUICK_CASES)
        if ((c.nodes > CHECKED_BUILD_MOST_PATHS) == above_checked_build_size) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Quick, Perft, ::testing::ValuesIn(quick_cases(false)), case_name);
// CTest drops the prefix from the name, so each keeps the name it has in the
// optimised build and shows as not run.
INSTANTIATE_TEST_SUITE_P(DISABLED_Quick, Perft, ::testing::ValuesIn(quick_cases(true)), case_name);
#else
INSTANTIATE_TEST_SUITE_P(Quick, Perft, ::testing::ValuesIn(QUICK_CASES), case_name);
#endif

// Up to a minute or more each, so disabled by default (GoogleTest and CTest
// both read the prefix of the test's name), and all named from "Deep", so that
//   test_perft --gtest_also_run_disabled_tests --gtest_filter='Deep*'
// runs exactly these. corvane-perft counts any one of them too.
class DeepPerft : public ::testing::TestWithParam<PerftCase> {};

TEST_P(DeepPerft, DISABLED_MatchesThePublishedCount) { expect_published_count(GetParam()); }

const PerftCase DEEP_CASES[] = {
    {"initial", START_FEN, 6, 119060324},
    {"kiwipete", KIWIPETE, 5, 193690690},
    {"position3", PERFT_POSITION_3, 6, 11030083},
    {"position4", PERFT_POSITION_4, 5, 15833292},
    {"position5", PERFT_POSITION_5, 5, 89941194},
    {"position6", PERFT_POSITION_6, 5, 164075551},
};
INSTANTIATE_TEST_SUITE_P(Deep, DeepPerft, ::testing::ValuesIn(DEEP_CASES), case_name);

// Divide: one entry per legal root move, in generation order, whose counts are
// the counts of the positions after them and add up to the total.
TEST(PerftDivide, OneEntryPerLegalRootMove) {
    TestEngine engine;
    EngineContext& ctx = *engine;
    set_position(ctx, KIWIPETE);
    std::vector<PerftCount> divide;
    EXPECT_EQ(count_paths(ctx, 3, &divide), 97862u);

    const std::vector<const Move*> legal = legal_moves(ctx);
    ASSERT_EQ(divide.size(), legal.size());
    EXPECT_EQ(divide.size(), 48u);
    uint64_t sum = 0;
    for (size_t i = 0; i < divide.size(); ++i) {
        SCOPED_TRACE(move_text(*legal[i]));
        EXPECT_EQ(divide[i].move, legal[i]);
        make(ctx, legal[i]);
        EXPECT_EQ(divide[i].leaves, count_paths(ctx, 2));
        unmake(ctx, legal[i]);
        sum += divide[i].leaves;
    }
    EXPECT_EQ(sum, 97862u);
}

// ---------------------------------------------------------------------------
// The tool
// ---------------------------------------------------------------------------

bool perft_tool_present() { return access(CORVANE_PERFT_BINARY, X_OK) == 0; }

RunResult run_perft(const std::vector<std::string>& args) {
    return run_program(CORVANE_PERFT_BINARY, args, "");
}

bool is_move_word(const std::string& w) {
    if (w.size() != 4 && w.size() != 5) return false;
    for (int i : {0, 2})
        if (w[i] < 'a' || w[i] > 'h' || w[i + 1] < '1' || w[i + 1] > '8') return false;
    return w.size() == 4 || std::string("QRBNqrbn").find(w[4]) != std::string::npos;
}

// The "<move>: <count>" lines of a divide listing, in their order; other lines
// (a referee's banner, the totals) are passed over.
std::vector<std::pair<std::string, uint64_t>> divide_lines(const std::string& out) {
    std::vector<std::pair<std::string, uint64_t>> lines;
    for (const std::string& line : split_lines(out)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos || !is_move_word(line.substr(0, colon))) continue;
        const std::string count = line.substr(colon + 2);
        if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) continue;
        lines.emplace_back(line.substr(0, colon), std::stoull(count));
    }
    return lines;
}

TEST(PerftTool, DivideListsEveryRootMoveThenTheTotal) {
    ASSERT_TRUE(perft_tool_present()) << "build the corvane-perft target: " << CORVANE_PERFT_BINARY;
    const RunResult r = run_perft({"--divide", "3", "startpos"});
    EXPECT_EQ(r.status, 0);
    const auto lines = divide_lines(r.out);
    ASSERT_EQ(lines.size(), 20u) << r.out;
    // The engine's generation order, each with its own count.
    EXPECT_EQ(lines[0].first, "a2a3");
    EXPECT_EQ(lines[0].second, 380u);
    EXPECT_EQ(lines[9].first, "e2e4");
    EXPECT_EQ(lines[9].second, 600u);
    EXPECT_EQ(lines[19].first, "g1f3");
    EXPECT_EQ(lines[19].second, 440u);
    uint64_t sum = 0;
    for (const auto& l : lines) sum += l.second;
    EXPECT_EQ(sum, 8902u);

    const auto out = split_lines(r.out);
    const auto total = std::find(out.begin(), out.end(), "Nodes searched: 8902");
    ASSERT_NE(total, out.end()) << r.out;
    // The figures follow on the next line.
    ASSERT_NE(total + 1, out.end());
    EXPECT_EQ((total + 1)->rfind("nodes 8902 seconds ", 0), 0u) << *(total + 1);
    EXPECT_NE((total + 1)->find(" mnps "), std::string::npos);
}

TEST(PerftTool, PositionsAndMoves) {
    ASSERT_TRUE(perft_tool_present()) << "build the corvane-perft target: " << CORVANE_PERFT_BINARY;
    struct Case {
        std::vector<std::string> args;
        const char* total;
    };
    const Case cases[] = {
        {{"0", "startpos"}, "Nodes searched: 1"},
        {{"2", KIWIPETE}, "Nodes searched: 2039"},
        // The FEN may also come as separate fields.
        {{"2", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8", "w", "-", "-", "0", "1"}, "Nodes searched: 191"},
        {{"1", "startpos", "moves", "e2e4", "e7e5"}, "Nodes searched: 29"},
        // The promotion letter is honoured: a knight on e8 leaves a4 to the king,
        // a queen there does not.
        {{"1", "8/4P3/8/8/8/k7/8/K7 w - - 0 1", "moves", "e7e8n"}, "Nodes searched: 3"},
        {{"1", "8/4P3/8/8/8/k7/8/K7 w - - 0 1", "moves", "e7e8q"}, "Nodes searched: 2"},
        {{"1", "8/4P3/8/8/8/k7/8/K7 w - - 0 1", "moves", "e7e8"}, "Nodes searched: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = run_perft(c.args);
        EXPECT_EQ(r.status, 0);
        const auto out = split_lines(r.out);
        EXPECT_NE(std::find(out.begin(), out.end(), c.total), out.end()) << r.out;
    }
}

TEST(PerftTool, RefusesWhatItCannotCountWithStatusTwo) {
    ASSERT_TRUE(perft_tool_present()) << "build the corvane-perft target: " << CORVANE_PERFT_BINARY;
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        {{"1", "startpos", "moves", "e2e5"}, "error: illegal move e2e5"},
        {{"1", "startpos", "moves", "e7e5"}, "error: move e7e5 cannot be played"},
        {{"1", "startpos", "moves", "e2e4", "e7e5", "e1e2", "d8h4", "e2e3", "h4e4", "e3d3"},
         "error: illegal move e3d3"},
        {{"1", "startpos", "moves", "e2"}, "error: bad move word 'e2'"},
        {{"1", "startpos", "moves", "e7e8x"}, "error: bad promotion letter"},
        {{"x", "startpos"}, "error: bad depth 'x'"},
        {{"-1", "startpos"}, "error: bad depth '-1'"},
        {{}, "error: missing depth"},
        {{"3"}, "error: missing position"},
        {{"1", "startpos", "e2e4"}, "error: unexpected argument 'e2e4'"},
        {{"1", "8/8/8/8/8/8/8/8"}, "error: the FEN names no side to move"},
        {{"1", "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1"}, "error: the side to move can take the opposing king"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const RunResult r = run_perft(c.args);
        EXPECT_EQ(r.status, 2);
        const auto out = split_lines(r.out);
        ASSERT_EQ(out.size(), 1u) << r.out;
        EXPECT_EQ(out[0].rfind(c.line, 0), 0u) << out[0];
    }
}

// An independent referee: Debian's stockfish binary, when it is installed. The
// lines are random legal games from several positions, so castling, en passant
// and promotions turn up in positions nobody picked by hand.
TEST(PerftReferee, DivideAgreesWithStockfish) {
    const std::string referee = "/usr/games/stockfish";
    if (access(referee.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << referee;
    ASSERT_TRUE(perft_tool_present()) << "build the corvane-perft target: " << CORVANE_PERFT_BINARY;

    TestEngine engine;
    EngineContext& ctx = *engine;
    std::mt19937 random(77);
    const char* const starts[] = {START_FEN,        KIWIPETE,         PERFT_POSITION_3,
                                  PERFT_POSITION_4, PERFT_POSITION_5, PERFT_POSITION_6};
    struct Line {
        std::string fen;
        std::vector<std::string> moves;
    };
    std::vector<Line> lines;
    for (const char* start : starts) {
        for (int line_length : {3, 8, 15}) {
            Line line{start, {}};
            set_position(ctx, start);
            for (int i = 0; i < line_length; ++i) {
                const std::vector<const Move*> legal = legal_moves(ctx);
                if (legal.empty()) break;
                const Move* chosen = legal[random() % legal.size()];
                line.moves.push_back(move_text(*chosen, PROMOTION_LOWER));
                make(ctx, chosen);
            }
            lines.push_back(line);
        }
    }

    // One referee session answers every line; its listings end with their totals.
    std::string session;
    for (const Line& line : lines) {
        session += "position fen " + line.fen + " moves";
        for (const auto& w : line.moves) session += " " + w;
        session += "\ngo perft 3\n";
    }
    const RunResult theirs = run_program(referee, {}, session + "quit\n");
    std::vector<std::map<std::string, uint64_t>> reference(1);
    for (const std::string& text : split_lines(theirs.out)) {
        if (text.rfind("Nodes searched", 0) == 0) {
            reference.emplace_back();
            continue;
        }
        for (const auto& l : divide_lines(text)) reference.back()[l.first] = l.second;
    }
    reference.pop_back();  // nothing follows the last total
    ASSERT_EQ(reference.size(), lines.size()) << theirs.out;

    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> args = {"--divide", "3", lines[i].fen, "moves"};
        args.insert(args.end(), lines[i].moves.begin(), lines[i].moves.end());
        std::string shown = lines[i].fen + " moves";
        for (const auto& w : lines[i].moves) shown += " " + w;
        SCOPED_TRACE(shown);
        const RunResult ours = run_perft(args);
        ASSERT_EQ(ours.status, 0) << ours.out;
        std::map<std::string, uint64_t> mine;
        for (auto& l : divide_lines(ours.out)) {
            std::transform(l.first.begin(), l.first.end(), l.first.begin(), ::tolower);
            mine[l.first] = l.second;
        }
        EXPECT_FALSE(mine.empty());
        EXPECT_EQ(mine, reference[i]);
    }
}

}  // namespace
