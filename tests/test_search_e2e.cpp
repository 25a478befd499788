// "go", "stop" and "info" through the real binary, compared line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/support.h"

namespace {

// Line checkers (std::regex draws warnings from the library in the sanitizer build).
bool is_move(const std::string& m) {
    if (m.size() != 4 && m.size() != 5) return false;
    if (m[0] < 'a' || m[0] > 'h' || m[1] < '1' || m[1] > '8') return false;
    if (m[2] < 'a' || m[2] > 'h' || m[3] < '1' || m[3] > '8') return false;
    return m.size() == 4 || std::string("qrbn").find(m[4]) != std::string::npos;
}

bool is_number(const std::string& s, bool may_be_negative) {
    size_t i = may_be_negative && !s.empty() && s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Words separated by single spaces; a trailing space gives an empty last word.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == ' ') {
            words.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    return words;
}

// "info score cp 12 depth 3 pv e2e4 e7e5 " (every move followed by one blank).
bool is_score_line(const std::string& line) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() < 9 || w[0] != "info" || w[1] != "score") return false;
    if ((w[2] != "cp" && w[2] != "mate") || !is_number(w[3], true)) return false;
    if (w[4] != "depth" || !is_number(w[5], false) || w[6] != "pv") return false;
    for (size_t i = 7; i + 1 < w.size(); ++i)
        if (!is_move(w[i])) return false;
    return w.back().empty();
}

bool is_number_line(const std::string& line) {
    const std::vector<std::string> w = words_of(line);
    return w.size() == 3 && w[0] == "info" &&
           (w[1] == "nodes" || w[1] == "nps" || w[1] == "time" || w[1] == "hashfull") &&
           is_number(w[2], false);
}

bool is_bestmove_line(const std::string& line) {
    const std::vector<std::string> w = words_of(line);
    return w.size() == 2 && w[0] == "bestmove" && (w[1] == "0000" || is_move(w[1]));
}

std::string last_with_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind(prefix, 0) == 0) return *it;
    return "";
}

}  // namespace

TEST(SearchE2E, GoDepthPrintsProgressAndClosingLines) {
    // No "quit": it would end the search. The end of input lets a search with a
    // depth run to it, then ends the program.
    const RunResult r = run_engine("position startpos\ngo depth 4\n");
    ASSERT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "id name Corvane v. 1.4a");
    EXPECT_EQ(lines[1], "id author Morlinde");
    // Every new best root move: the score line, then nodes, nps and time.
    size_t i = 2;
    int progress = 0;
    while (i < lines.size() && lines[i].rfind("info score ", 0) == 0) {
        EXPECT_TRUE(is_score_line(lines[i])) << lines[i];
        ASSERT_LT(i + 3, lines.size());
        EXPECT_EQ(lines[i + 1].rfind("info nodes ", 0), 0u);
        EXPECT_EQ(lines[i + 2].rfind("info nps ", 0), 0u);
        EXPECT_EQ(lines[i + 3].rfind("info time ", 0), 0u);
        i += 4;
        ++progress;
    }
    EXPECT_GE(progress, 4);  // at least one per iteration
    ASSERT_EQ(lines.size(), i + 5);
    EXPECT_EQ(lines[i].rfind("info nodes ", 0), 0u);
    EXPECT_EQ(lines[i + 1].rfind("info nps ", 0), 0u);
    EXPECT_EQ(lines[i + 2].rfind("info time ", 0), 0u);
    EXPECT_EQ(lines[i + 3].rfind("info hashfull ", 0), 0u);
    EXPECT_TRUE(is_bestmove_line(lines[i + 4])) << lines[i + 4];
    for (size_t k = i; k < i + 4; ++k) EXPECT_TRUE(is_number_line(lines[k])) << lines[k];
    // The answer is the first move of the last line reported.
    const std::string last_pv = lines[i - 4].substr(lines[i - 4].find(" pv ") + 4);
    EXPECT_EQ(lines[i + 4], "bestmove " + last_pv.substr(0, last_pv.find(' ')));
}

TEST(SearchE2E, EveryKindOfGoGetsExactlyOneBestmove) {
    const char* inputs[] = {
        "position startpos\ngo movetime 300\n",
        "position startpos\ngo wtime 2000 btime 2000 winc 10 binc 10\n",
        "position startpos moves e2e4\ngo wtime 2000 btime 20 movestogo 5\n",
        "position startpos\ngo wtime 10 btime 10\n",
        "position startpos\ngo depth 30\nstop\n",      // stop read at the first poll
        "position startpos\ngo infinite\nstop\n",
        "position startpos\ngo depth 0\n",
        "position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1\ngo depth 3\n",  // mated
        "position fen 7k/5K2/6Q1/8/8/8/8/8 b - - 0 1\ngo\n",              // stalemated
    };
    for (const char* input : inputs) {
        const RunResult r = run_engine(input, "", 30);
        EXPECT_EQ(r.status, 0) << input;
        const std::vector<std::string> lines = split_lines(r.out);
        int expected = 0;
        for (const std::string& l : split_lines(input))
            if (l.rfind("go", 0) == 0) ++expected;
        EXPECT_EQ(count_prefix(lines, "bestmove "), expected) << input << r.out;
        for (const std::string& l : lines) {
            if (l.rfind("bestmove", 0) == 0) {
                EXPECT_TRUE(is_bestmove_line(l)) << l;
            }
        }
    }
    // The mated and stalemated sides have nothing to play.
    for (const char* input : {inputs[7], inputs[8]}) {
        const std::vector<std::string> lines = split_lines(run_engine(input).out);
        ASSERT_FALSE(lines.empty()) << input;
        EXPECT_EQ(lines.back(), "bestmove 0000") << input;
    }
}

// "go nodes" and "go mate" end their searches by themselves: the input stays
// open until the answer has come (the next line waits for it), so an engine
// that read them as a bare "go" would never answer.
TEST(SearchE2E, NodeAndMateLimitsEndTheSearchWhileTheInputStaysOpen) {
    const std::string mate_in_two = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1";
    struct Case {
        std::string position;
        const char* go;
        const char* score;  // what the last score line starts with
        const char* best;   // nullptr: any legal move
    } cases[] = {
        {"position startpos", "go nodes 3000", "info score ", nullptr},
        {"position fen " + mate_in_two, "go mate 2", "info score mate 2 depth ", "d5f6"},
        // No mate in one from the start: one ply searched, then the answer.
        {"position startpos", "go mate 1", "info score cp ", nullptr},
        // The node limit and the clock: whichever comes first ends it.
        {"position startpos", "go nodes 4000000000 wtime 300 btime 300", "info score ", nullptr},
    };
    for (const Case& c : cases) {
        const RunResult r = run_engine_paced({{c.position + "\n" + c.go + "\n", "", 0}, {"isready\n", "bestmove ", 1}}, 60);
        const std::vector<std::string> lines = split_lines(r.out);
        ASSERT_FALSE(lines.empty()) << c.go;
        EXPECT_EQ(lines.back(), "readyok") << c.go << "\n" << r.out;
        EXPECT_EQ(count_prefix(lines, "bestmove "), 1) << c.go;
        EXPECT_EQ(last_with_prefix(lines, "info score ").rfind(c.score, 0), 0u) << c.go << "\n" << r.out;
        if (c.best) {
            EXPECT_EQ(last_with_prefix(lines, "bestmove "), std::string("bestmove ") + c.best);
        }
    }

    // The node count at the answer has just reached the limit (the count moves
    // by whole move lists), and the same limit gives the same search.
    const std::string input = "position startpos moves e2e4\ngo nodes 3000\n";
    const std::vector<std::string> first = split_lines(run_engine(input).out), second = split_lines(run_engine(input).out);
    const std::string nodes = last_with_prefix(first, "info nodes ");
    ASSERT_FALSE(nodes.empty());
    const long count = std::stol(nodes.substr(11));
    EXPECT_GE(count, 3000);
    EXPECT_LT(count, 3000 + 300);
    EXPECT_EQ(last_with_prefix(first, "bestmove "), last_with_prefix(second, "bestmove "));
    EXPECT_EQ(nodes, last_with_prefix(second, "info nodes "));
}

TEST(SearchE2E, StopEndsAnInfiniteSearch) {
    // "stop" once the search has reported, "isready" once it has answered.
    const RunResult r = run_engine_paced({{"position startpos\ngo infinite\n", "", 0},
                                          {"stop\n", "info score ", 1},
                                          {"isready\n", "bestmove ", 1}});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    EXPECT_EQ(count_prefix(lines, "bestmove "), 1);
    EXPECT_EQ(lines.back(), "readyok");  // the loop reads again after the answer
    EXPECT_GE(count_prefix(lines, "info score "), 1);
}

TEST(SearchE2E, DuringASearchIsreadyIsAnsweredAndOtherLinesAreDropped) {
    const RunResult r = run_engine("position startpos\ngo depth 4\nisready\nucinewgame\n"
                                   "position startpos moves e2e4\ngo depth 2\nisready\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    EXPECT_EQ(count_prefix(lines, "readyok"), 2);
    // The second "go" was dropped with the "position" before it.
    EXPECT_EQ(count_prefix(lines, "bestmove "), 1);
    EXPECT_NE(last_with_prefix(lines, "info score ").find(" depth 4 "), std::string::npos);
}

TEST(SearchE2E, FindsMateInTwo) {
    struct Case {
        const char* fen;
        const char* first_moves;  // every first move that mates in two
    } cases[] = {
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "d5f6"},
        {"2k5/8/3K4/8/8/8/8/7R w - - 0 1", "h1b1"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_engine(std::string("position fen ") + c.fen + "\ngo depth 8\n");
        const std::vector<std::string> lines = split_lines(r.out);
        const std::string score = last_with_prefix(lines, "info score ");
        EXPECT_EQ(score.rfind("info score mate 2 depth ", 0), 0u) << score;
        const std::string best = lines.back().substr(std::string("bestmove ").size());
        EXPECT_NE(std::string(c.first_moves).find(best), std::string::npos) << best;
        // The search ends after the first iteration that found the mate.
        EXPECT_EQ(count_prefix(lines, "info hashfull "), 1);
    }
}

TEST(SearchE2E, UnderPromotionIsAnsweredAndPlayedAsSuch) {
    // "info" must arrive after the answer: a line read during the search is dropped.
    const RunResult r =
        run_engine_in_turns({"position fen rn6/kpP5/pp6/8/8/8/8/7K w - - 0 1\ngo depth 3\n", "info\n"});
    const std::vector<std::string> lines = split_lines(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "bestmove c7c8n"), lines.end());
    EXPECT_NE(last_with_prefix(lines, "info score mate 1 depth ").find(" pv c7c8n "),
              std::string::npos);
    // The engine's own position now holds the knight (the board print's own letters).
    EXPECT_NE(std::find(lines.begin(), lines.end(), "|BR |BKn|WKn|   |   |   |   |   |"),
              lines.end());
}

TEST(SearchE2E, InfoReportForTheInitialPosition) {
    const RunResult r = run_engine("info\nquit\n");
    ASSERT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GT(lines.size(), 40u);
    size_t i = 2;
    EXPECT_EQ(lines[i++], "Info:");
    EXPECT_EQ(lines[i++], "Available moves :");
    // The 20 legal moves, four to a line, each followed by three spaces.
    std::set<std::string> listed;
    for (int row = 0; row < 5; ++row, ++i) {
        ASSERT_EQ(lines[i].size(), 28u) << lines[i];
        for (size_t k = 0; k < 28; k += 7) {
            EXPECT_TRUE(is_move(lines[i].substr(k, 4))) << lines[i];
            EXPECT_EQ(lines[i].substr(k + 4, 3), "   ") << lines[i];
            listed.insert(lines[i].substr(k, 4));
        }
    }
    const std::set<std::string> legal = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                         "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                         "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    EXPECT_EQ(listed, legal);
    const std::vector<std::string> expected = {
        "FEN: ",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "",
        "It's whites turn",
        "White can castle kingside",
        "White can castle queenside",
        "Black can castle kingside",
        "Black can castle queenside",
        "",
        "---------------------------------",
        "|BR |BKn|BB |BQ |BK |BB |BKn|BR |",
        "---------------------------------",
        "|BP |BP |BP |BP |BP |BP |BP |BP |",
        "---------------------------------",
        "|   |   |   |   |   |   |   |   |",
        "---------------------------------",
        "|   |   |   |   |   |   |   |   |",
        "---------------------------------",
        "|   |   |   |   |   |   |   |   |",
        "---------------------------------",
        "|   |   |   |   |   |   |   |   |",
        "---------------------------------",
        "|WP |WP |WP |WP |WP |WP |WP |WP |",
        "---------------------------------",
        "|WR |WKn|WB |WQ |WK |WB |WKn|WR |",
        "---------------------------------",
    };
    for (const std::string& want : expected) {
        ASSERT_LT(i, lines.size());
        EXPECT_EQ(lines[i++], want);
    }
    // One move deep, the best line is one legal move.
    ASSERT_LT(i + 1, lines.size());
    const std::string best_prefix = "best found line ";
    EXPECT_EQ(lines[i].rfind(best_prefix, 0), 0u) << lines[i];
    EXPECT_EQ(lines[i].size(), best_prefix.size() + 5) << lines[i];
    EXPECT_TRUE(is_move(lines[i].substr(best_prefix.size(), 4))) << lines[i];
    EXPECT_EQ(lines[i].back(), ' ');
    ++i;
    EXPECT_EQ(lines[i++], "");
    EXPECT_EQ(lines[i++], "hash table info: ");
    EXPECT_EQ(lines[i].rfind("4194304 entries, ", 0), 0u) << lines[i];
    ++i;
    EXPECT_EQ(lines[i++], "depths statistics:");
    // The tail: history and killer reports of a one-ply search, then the storage.
    const auto history = std::find(lines.begin(), lines.end(), "history heuristic:");
    ASSERT_NE(history, lines.end());
    EXPECT_EQ(*(history + 1), "killer heuristic");  // no quiet cutoff at one ply
    EXPECT_EQ(*(history + 2), "internal data in move storage module:");
    EXPECT_EQ(*(history + 3), "current ply depth is 0");
    EXPECT_EQ(*(history + 4), "--------------------------");
    EXPECT_EQ(*(history + 5), "depth : 0");
    // And the position is unchanged: "info" plays no move.
    EXPECT_EQ(lines.back(), "--------------------------");
}

TEST(SearchE2E, ForcedMoveWithAShortClock) {
    // One legal move, every line a repetition: each iteration is a handful of
    // nodes, so only the poll at the root of each iteration sees the clock.
    const RunResult r = run_engine("position fen 8/8/8/8/8/6kp/8/7K w - - 20 47\n"
                                   "go wtime 1440 btime 2300\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    EXPECT_EQ(count_prefix(lines, "bestmove "), 1);
    EXPECT_EQ(lines.back(), "bestmove h1g1");
}
