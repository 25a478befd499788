// corvane-strong's net through the binary, as a GUI or a user meets it:
// EvalFile loading a net and refusing every kind of file that is not one
// (the reason said, "isready" answered, the net in use kept), the search
// evaluating by the net only with the part switched on, and "eval" showing
// the net's evaluation and each piece's share of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "strong/nnue.h"
#include "tests/nnue_nets.h"
#include "tests/support.h"

using namespace strong;

namespace {

std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

const char* const FEW_PIECES = "4k3/8/8/3q4/8/2N5/3P4/4K2R w K - 0 1";

TEST(StrongNnueE2E, EvalFileRefusesWhatIsNotAWholeNetAndKeepsItsNet) {
    ScratchDir dir;
    const Net net = random_net(16, NNUE_SCRELU, 1);
    const std::vector<uint8_t> good = net_file(net);
    const size_t size = good.size();
    ASSERT_EQ(size, nnue_file_bytes(16));
    const std::string good_path = dir.write("good.nnue", as_text(good));

    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes;  // the file's
        std::string why;
    };
    Net wide = net;
    wide.out_w[5] = 200;  // 200 * 255 leaves int16
    Net piled = net;
    for (int f = 0; f < 40; ++f) piled.w1[size_t(f) * 16 + 3] = 1500;  // unit 3: 32 such rows pass int16
    const std::vector<Case> CASES = {
        {"extra", [&] { auto b = good; b.push_back(0); return b; },
         "wrong size: " + std::to_string(size + 1) + " bytes where N = 16 needs " + std::to_string(size)},
        {"cut", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 1000); },
         "truncated: " + std::to_string(size - 1000) + " bytes where N = 16 needs " + std::to_string(size)},
        {"stub", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 20); },
         "truncated: 20 bytes, shorter than the header"},
        {"empty", [] { return std::vector<uint8_t>(); }, "truncated: 0 bytes, shorter than the header"},
        {"magic", [&] { auto b = good; b[3] = 'X'; return b; }, "wrong magic: not a Corvane net"},
        {"version", [&] { auto b = good; put32(b, 8, 2); return b; }, "format version 2"},
        {"hidden", [&] { auto b = good; put32(b, 12, 5000); return b; }, "N = 5000 out of range"},
        {"bigger", [&] { auto b = good; put32(b, 12, 17); return b; },
         "truncated: " + std::to_string(size) + " bytes where N = 17 needs " + std::to_string(nnue_file_bytes(17))},
        {"activation", [&] { auto b = good; put32(b, 16, 3); return b; }, "unknown activation 3"},
        {"qa", [&] { auto b = good; put32(b, 20, 0); return b; }, "QA, QB or SCALE out of range"},
        {"layout", [&] { auto b = good; put32(b, 32, 2); return b; }, "unknown feature layout 2"},
        {"reserved", [&] { auto b = good; b[40] = 1; return b; }, "a reserved header byte set"},
        {"weight", [&] { auto b = good; b[64 + 1000] ^= 0x10; return b; }, "the checksum does not match"},
        {"sum", [&] { auto b = good; b[size - 1] ^= 0x01; return b; }, "the checksum does not match"},
        {"output", [&] { return net_file(wide); }, "an output weight of 200 times QA 255 is past int16"},
        {"accumulator", [&] { return net_file(piled); },
         "unit 3's accumulator can reach " + std::to_string(std::abs(int(net.b1[3])) + 32 * 1500) + ", past int16"},
    };
    std::string input = "setoption name EvalFile value " + good_path + "\nisready\n";
    for (const Case& c : CASES)
        input += "setoption name EvalFile value " + dir.write(std::string(c.name) + ".nnue", as_text(c.bytes())) +
                 "\nisready\n";
    input += "setoption name EvalFile value " + dir.file("missing.nnue") + "\nisready\n";
    input += "position fen " + std::string(FEW_PIECES) + "\neval\nquit\n";
    const RunResult r = run_strong(input);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    const std::string kept = "; keeping " + good_path + " (N = 16)";
    std::vector<std::string> expected = {"info string EvalFile: " + good_path + " (N = 16) loaded", "readyok"};
    for (const Case& c : CASES)
        expected.insert(expected.end(), {"info string EvalFile " + dir.file(std::string(c.name) + ".nnue") +
                                             " refused: " + c.why + kept,
                                         "readyok"});
    expected.insert(expected.end(),
                    {"info string EvalFile " + dir.file("missing.nnue") + " refused: cannot be opened" + kept,
                     "readyok"});
    ASSERT_GE(lines.size(), expected.size()) << r.out;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << r.out;
    // The good net is the one "eval" evaluates by after them all.
    TestBoard board;
    const int32_t want = net_evaluate(net, board.set(FEW_PIECES));
    EXPECT_EQ(count_prefix(lines, "Net: " + good_path + " (N = 16, SCReLU)"), 1) << r.out;
    EXPECT_EQ(count_prefix(lines, "Net evaluation: " + std::to_string(want) + " (White's view), " +
                                      std::to_string(want) + " (side to move)"),
              1)
        << r.out;
}

// The nodes of a fixed search: a different count means another evaluation.
std::string nodes_of(const std::string& setup) {
    // "quit" only once the answer is out: it would end the search.
    const RunResult r = run_strong_paced(
        {{setup + "position fen " + KIWIPETE + "\ngo depth 6\n", "", 0}, {"quit\n", "bestmove", 1}});
    std::string last;
    for (const std::string& line : lines_with(split_lines(r.out), "info depth 6 ")) last = line;
    const size_t at = last.find(" nodes ");
    return at == std::string::npos ? "" : last.substr(at, last.find(' ', at + 7) - at);
}

TEST(StrongNnueE2E, TheSearchEvaluatesByItsNetUnlessThePartIsOff) {
    ScratchDir dir;
    const std::string path = dir.write("net.nnue", as_text(net_file(random_net(32, NNUE_SCRELU, 7))));
    const std::string load = "setoption name EvalFile value " + path + "\n";
    const std::string off = "setoption name Without value nnue\n";
    const std::string by_own = nodes_of("");  // the net built into the program
    const std::string by_hand = nodes_of(off);
    const std::string by_loaded = nodes_of(load);
    ASSERT_NE(by_own, "");
    ASSERT_NE(by_hand, "");
    ASSERT_NE(by_loaded, "");
    EXPECT_NE(by_own, by_hand);
    EXPECT_NE(by_loaded, by_own);
    EXPECT_NE(by_loaded, by_hand);
    EXPECT_EQ(nodes_of(load + off), by_hand);  // loaded, the part off
    EXPECT_EQ(nodes_of(off + load), by_hand);
    EXPECT_EQ(nodes_of(off + "setoption name With value nnue\n"), by_own);
    // The empty path: the program's own net again.
    EXPECT_EQ(nodes_of(load + "setoption name EvalFile value <empty>\n"), by_own);
}

// Every thread evaluates by the net with accumulators of its own, and the
// net loaded again between searches is the next search's (the thread
// sanitizer's build runs this too).
TEST(StrongNnueE2E, EveryThreadSearchesByTheNet) {
    ScratchDir dir;
    const std::string first = dir.write("first.nnue", as_text(net_file(random_net(64, NNUE_SCRELU, 11))));
    const std::string second = dir.write("second.nnue", as_text(net_file(random_net(32, NNUE_CRELU, 12))));
    const std::string start = "setoption name Threads value 3\nsetoption name With value nnue\n";
    const RunResult r = run_strong_paced({
        {start + "setoption name EvalFile value " + first + "\nposition fen " + KIWIPETE + "\ngo depth 9\n", "", 0},
        {"setoption name EvalFile value " + second + "\nposition startpos moves e2e4\ngo depth 9\n", "bestmove", 1},
        {"quit\n", "bestmove", 2},
    });
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    EXPECT_EQ(count_prefix(lines, "info string EvalFile: " + first + " (N = 64) loaded"), 1) << r.out;
    EXPECT_EQ(count_prefix(lines, "info string EvalFile: " + second + " (N = 32) loaded"), 1) << r.out;
    EXPECT_EQ(count_prefix(lines, "info depth 9 "), 2) << r.out;
    const std::vector<std::string> answers = lines_with(lines, "bestmove ");
    ASSERT_EQ(answers.size(), 2u) << r.out;
    const std::vector<std::string> kiwipete = legal_words(KIWIPETE), after_e4 = legal_words(START_FEN, "e2e4");
    EXPECT_NE(std::find(kiwipete.begin(), kiwipete.end(), word_at(answers[0], 2)), kiwipete.end()) << answers[0];
    EXPECT_NE(std::find(after_e4.begin(), after_e4.end(), word_at(answers[1], 2)), after_e4.end()) << answers[1];
}

// "eval" with a net: the grid of each piece's share (White's view), every
// share equal to the net's evaluation of the position less its evaluation
// of the same position without that piece, each read from a FEN here.
TEST(StrongNnueE2E, EvalShowsTheNetsEvaluationAndEachPiecesShare) {
    ScratchDir dir;
    const Net net = random_net(24, NNUE_CRELU, 9);
    const std::string path = dir.write("net.nnue", as_text(net_file(net)));
    // Black to move, so that the White's view and the side to move's differ.
    const std::string fen = "4k3/8/8/3q4/8/2N5/3P4/4K2R b K - 0 1";
    const RunResult r = run_strong("setoption name EvalFile value " + path + "\nposition fen " + fen + "\neval\nquit\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    size_t head = 0;
    while (head < lines.size() && lines[head].rfind("Net piece values", 0) != 0) ++head;
    ASSERT_LT(head + 25, lines.size()) << r.out;
    // The hand-written terms come first, as without a net.
    EXPECT_EQ(count_prefix(std::vector<std::string>(lines.begin(), lines.begin() + long(head)), "Evaluation: "), 1);
    const std::string rule = "+-------+-------+-------+-------+-------+-------+-------+-------+";
    TestBoard board;
    const int32_t whole = -net_evaluate(net, board.set(fen));  // White's view
    struct Cell {
        const char* square;
        char letter;
        const char* without;  // the FEN with the piece taken off
    };
    const Cell CELLS[] = {
        {"d5", 'q', "4k3/8/8/8/8/2N5/3P4/4K2R b K - 0 1"},
        {"c3", 'N', "4k3/8/8/3q4/8/8/3P4/4K2R b K - 0 1"},
        {"d2", 'P', "4k3/8/8/3q4/8/2N5/8/4K2R b K - 0 1"},
        {"h1", 'R', "4k3/8/8/3q4/8/2N5/3P4/4K3 b - - 0 1"},
    };
    for (int rank = 8; rank >= 1; --rank) EXPECT_EQ(lines[head + 1 + size_t(3 * (8 - rank))], rule) << rank;
    for (const Cell& c : CELLS) {
        const int column = c.square[0] - 'a', rank = c.square[1] - '0';
        const std::string& letters = lines[head + 2 + size_t(3 * (8 - rank))];
        const std::string& values = lines[head + 3 + size_t(3 * (8 - rank))];
        ASSERT_EQ(letters.size(), rule.size()) << letters;
        ASSERT_EQ(values.size(), rule.size()) << values;
        EXPECT_EQ(letters.substr(size_t(1 + 8 * column), 7), std::string("   ") + c.letter + "   ") << c.square;
        const int32_t share = whole - -net_evaluate(net, board.set(c.without));
        char cell[16];
        std::snprintf(cell, sizeof cell, " %+5d ", share);
        EXPECT_EQ(values.substr(size_t(1 + 8 * column), 7), cell) << c.square << "\n" << r.out;
    }
    // The kings have no share; empty squares nothing.
    EXPECT_EQ(lines[head + 2].substr(1 + 8 * 4, 7), "   k   ");
    EXPECT_EQ(lines[head + 3].substr(1 + 8 * 4, 7), "       ");
    EXPECT_EQ(count_prefix(lines, "Net evaluation: " + std::to_string(whole) + " (White's view), " +
                                      std::to_string(-whole) + " (side to move)"),
              1)
        << r.out;
    // With no file loaded, "eval" shows the program's own net beside the
    // hand-written evaluation, and says which one the search uses.
    const RunResult own = run_strong("position fen " + fen + "\neval\nquit\n");
    const std::vector<std::string> own_lines = split_lines(own.out);
    EXPECT_EQ(count_prefix(own_lines, "Evaluation: "), 1) << own.out;
    EXPECT_EQ(count_prefix(own_lines, "Net: embedded (N = "), 1) << own.out;
    EXPECT_NE(own.out.find("), the search's evaluation"), std::string::npos) << own.out;
    const RunResult hand = run_strong("setoption name Without value nnue\nposition fen " + fen + "\neval\nquit\n");
    EXPECT_NE(hand.out.find("), not the search's (the part nnue is off)"), std::string::npos) << hand.out;
}

}  // namespace
