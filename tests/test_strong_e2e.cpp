// corvane-strong through a pipe, as a GUI drives it: the handshake and
// options, the standard info lines, the answers, lines sent during a search,
// and positions or moves that cannot be used.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// One iteration's line, in the order GUIs read: nodes, speed and time beside
// the line they belong to.
const std::regex ITERATION_LINE(
    "info depth (\\d+) seldepth \\d+ score (cp -?\\d+|mate -?\\d+) nodes \\d+ nps \\d+ hashfull \\d+ time \\d+ "
    "pv( [a-h][1-8][a-h][1-8][qrbn]?)+");

bool contains(const std::vector<std::string>& words, const std::string& word) {
    for (const std::string& w : words)
        if (w == word) return true;
    return false;
}

TEST(StrongE2E, HandshakeNamesTheSecondProgramAndItsOptions) {
    const RunResult r = run_strong("uci\nisready\nquit\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    std::vector<std::string> expected = {
        "id name Corvane Strong 0.1",
        "id author Morlinde",
        "option name Hash type spin default 64 min 1 max 65536",
        "option name Threads type spin default 1 min 1 max 1024",
        "option name Clear Hash type button",
        "option name Move Overhead type spin default 10 min 0 max 5000",
        "option name MultiPV type spin default 1 min 1 max 256",
        "option name Ponder type check default false",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_ShowWDL type check default false",
        "option name UCI_Elo type spin default 1095 min 1095 max 1970",
        "option name UCI_Chess960 type check default false",
    };
    // The Windows build has no tablebase prober, and so no Syzygy options.
    if (!foreign_strong_engine()) {
        expected.insert(expected.end(), {"option name SyzygyPath type string default <empty>",
                                         "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
                                         "option name Syzygy50MoveRule type check default true",
                                         "option name SyzygyProbeLimit type spin default 7 min 0 max 7"});
    }
    expected.insert(expected.end(), {"option name EvalFile type string default <empty>", "uciok", "readyok"});
    EXPECT_EQ(lines, expected) << r.out;
}

TEST(StrongE2E, EveryIterationIsOneStandardLineAndTheAnswerFollowsItsLine) {
    const RunResult r = run_strong("position startpos moves e2e4 e7e5\ngo depth 7\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    const std::vector<std::string> infos = lines_with(lines, "info");
    ASSERT_EQ(infos.size(), 7u) << r.out;
    for (size_t i = 0; i < infos.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(infos[i], m, ITERATION_LINE)) << infos[i];
        EXPECT_EQ(std::stoi(m[1]), int(i) + 1) << infos[i];
    }
    ASSERT_FALSE(lines.empty());
    const std::string& answer = lines.back();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(answer, m, std::regex("bestmove (\\S+) ponder (\\S+)"))) << r.out;
    // The answer and the expected reply are the last line's first two moves.
    const std::string pv = infos.back().substr(infos.back().find(" pv ") + 4);
    EXPECT_EQ(pv.rfind(m[1].str() + " " + m[2].str(), 0), 0u) << r.out;
    EXPECT_TRUE(contains(legal_words(START_FEN, "e2e4 e7e5"), m[1])) << r.out;
}

struct MateCase {
    const char* fen;
    const char* go;
    const char* score;
    const char* best;
};
const MateCase MATE_CASES[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go depth 4", "mate 1", "a1a8"},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "go depth 3", "mate 1", "h5f7"},
    {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "go mate 2", "mate 2", "d5f6"},
    // After the check, Black is mated next move whatever it plays.
    {"r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 2 1", "go depth 6", "mate -1", "g7f6"},
};

TEST(StrongE2E, MatesAreFoundAndAnnouncedInMoves) {
    for (const MateCase& c : MATE_CASES) {
        const RunResult r = run_strong(std::string("position fen ") + c.fen + "\n" + c.go + "\n");
        const std::vector<std::string> infos = lines_with(split_lines(r.out), "info depth");
        ASSERT_FALSE(infos.empty()) << r.out;
        EXPECT_NE(infos.back().find(std::string(" score ") + c.score + " "), std::string::npos) << c.fen << "\n" << r.out;
        if (c.best) {
            EXPECT_NE(r.out.find(std::string("bestmove ") + c.best), std::string::npos) << r.out;
        }
    }
}

// Every part of the search, switched off alone (or the ones that are off,
// switched on, alone and all together), still finds the mates, and a deep
// search from a middle game, where the singular test, both histories and
// the pruning are at work, answers with a legal move: the sanitizer builds
// run these searches too.
TEST(StrongE2E, EachPartSwitchedOnOrOffStillFindsTheMatesAndAnswersLegally) {
    const char* const switches[] = {
        "",
        "setoption name Without value aspiration",    "setoption name Without value keep_table",
        "setoption name Without value null_move",     "setoption name Without value reductions",
        "setoption name Without value pruning",       "setoption name Without value see",
        "setoption name Without value heuristics",    "setoption name Without value continuation",
        "setoption name Without value capture_history", "setoption name Without value table_in_captures",
        "setoption name Without value singular",      "setoption name With value check_extension",
        "setoption name Without value improving",     "setoption name Without value history_reductions",
        "setoption name With value continuation,capture_history,table_in_captures,singular",
        "setoption name With value iir",              "setoption name Without value history_pruning",
        "setoption name Without value razoring",      "setoption name Without value probcut",
        "setoption name Without value table_eval",    "setoption name Without value correction",
        "setoption name With value staged",           "setoption name Without value time_scaling",
        "setoption name With value capture_reductions", "setoption name With value table_capture",
        "setoption name With value horizon_draws",
        "setoption name With value singular,capture_history,iir,history_pruning,razoring,probcut,table_eval,correction,staged",
    };
    const std::string middle_game = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9";
    for (const char* setting : switches) {
        std::string input = std::string(setting) + "\n";
        for (const MateCase& c : MATE_CASES) input += std::string("position fen ") + c.fen + "\n" + c.go + "\n";
        input += "position fen " + middle_game + "\ngo depth 11\n";
        const RunResult r = run_strong(input, "", 120);
        // Every name in the table is a part the engine knows.
        EXPECT_EQ(r.out.find("takes engine parts to switch"), std::string::npos) << setting << "\n" << r.out;
        const std::vector<std::string> lines = split_lines(r.out);
        std::vector<std::string> answers, last_scores;
        std::string last_info;
        for (const std::string& l : lines) {
            if (l.rfind("info depth", 0) == 0 && l.find(" score ") != std::string::npos) last_info = l;
            if (l.rfind("bestmove ", 0) == 0) {
                answers.push_back(l);
                last_scores.push_back(last_info);
            }
        }
        const size_t mates = sizeof(MATE_CASES) / sizeof(MATE_CASES[0]);
        ASSERT_EQ(answers.size(), mates + 1) << setting << "\n" << r.out;
        for (size_t i = 0; i < mates; ++i) {
            EXPECT_NE(last_scores[i].find(std::string(" score ") + MATE_CASES[i].score + " "), std::string::npos)
                << setting << ": " << MATE_CASES[i].fen << "\n" << last_scores[i];
            EXPECT_EQ(answers[i].substr(9, 4), MATE_CASES[i].best) << setting << ": " << MATE_CASES[i].fen;
        }
        const std::string answer = answers.back().substr(9, answers.back().find(' ', 9) - 9);
        EXPECT_TRUE(contains(legal_words(middle_game, ""), answer)) << setting << ": " << answers.back();
    }
}

TEST(StrongE2E, OptionNamesAreMatchedWithoutRegardToCaseAndBadValuesAreReported) {
    struct Case {
        const char* line;
        const char* reply;  // nullptr: no reply
    };
    const Case cases[] = {
        {"setoption name Hash value 16", nullptr},
        {"setoption name hash value 8", nullptr},
        {"setoption name HASH value 32", nullptr},
        {"setoption name clear hash", nullptr},
        {"setoption name Move Overhead value 100", nullptr},
        {"setoption name move overhead value 0", nullptr},
        {"setoption name Hash value 0", "info string Hash must be a number of megabytes from 1 to 65536, not '0'"},
        {"setoption name Hash value 64MB", "info string Hash must be a number of megabytes from 1 to 65536, not '64MB'"},
        {"setoption name Move Overhead value -5",
         "info string Move Overhead must be a number of milliseconds from 0 to 5000, not '-5'"},
        {"setoption name multipv value 3", nullptr},
        {"setoption name MultiPV value 0", "info string MultiPV must be a number of lines from 1 to 256, not '0'"},
        {"setoption name Ponder value true", nullptr},
        {"setoption name Ponder value yes", "info string Ponder must be true or false, not 'yes'"},
        {"setoption name uci_limitstrength value TRUE", nullptr},
        {"setoption name UCI_Elo value 1900", nullptr},
        {"setoption name UCI_Elo value 99999", "info string UCI_Elo must be a rating from 1095 to 1970, not '99999'"},
        {"setoption name Threads value 4", nullptr},
        {"setoption name Threads value 0", "info string Threads must be a number from 1 to 1024, not '0'"},
        {"setoption name threads value many", "info string Threads must be a number from 1 to 1024, not 'many'"},
        // Not announced: parts of the search switched off for matches.
        {"setoption name Without value null_move,see", nullptr},
        {"setoption name Without value own_eval", "info string Without takes engine parts to switch, not 'own_eval'"},
        {"setoption name With value check_extension", nullptr},
        {"setoption name Without value continuation,capture_history,table_in_captures,singular", nullptr},
        {"setoption name Without value null_move,nonsense",
         "info string Without takes engine parts to switch, not 'null_move,nonsense'"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_strong(std::string(c.line) + "\nisready\nquit\n");
        std::vector<std::string> expected;
        if (c.reply) expected.push_back(c.reply);
        expected.push_back("readyok");
        EXPECT_EQ(split_lines(r.out), expected) << c.line;
    }
    // A table of another size still searches, and so does a weaker level,
    // within its clock as usual.
    for (const char* setup : {"setoption name Hash value 2", "setoption name UCI_LimitStrength value true\n"
                                                            "setoption name UCI_Elo value 1500"}) {
        const RunResult r = run_strong(std::string(setup) + "\nposition startpos moves e2e4\ngo wtime 300 btime 300\n");
        const std::vector<std::string> answers = lines_with(split_lines(r.out), "bestmove ");
        ASSERT_EQ(answers.size(), 1u) << r.out;
        EXPECT_TRUE(contains(legal_words(START_FEN, "e2e4"), answers[0].substr(9, 4))) << answers[0];
    }
}

TEST(StrongE2E, APositionThatCannotBeUsedIsReportedAndLeavesTheLastOne) {
    struct Case {
        const char* bad;
        const char* reply;
    };
    const Case cases[] = {
        {"position startpos moves e2e4 e7e5 g1g5", "info string illegal move 'g1g5'; the position stays as it was"},
        {"position startpos moves e2e4 e7e5 e1e3", "info string illegal move 'e1e3'; the position stays as it was"},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1",
         "info string cannot use the FEN '8/8/8/8/8/8/8/8 w - - 0 1': White has 0 kings; the position stays as it was"},
        {"position fen 4k3/8/8/8/8/8/8/4K2R b K - 0 1 moves e8d8 h1h8 d8c7 e1e2 c7c6 e2e1 c6c5 e1g1",
         "info string illegal move 'e1g1'; the position stays as it was"},
        {"position", "info string position needs startpos or fen; the position stays as it was"},
    };
    for (const Case& c : cases) {
        // The last good position has Black to move after 1. d4: every answer
        // must be one of Black's legal moves there.
        const RunResult r =
            run_strong(std::string("position startpos moves d2d4\n") + c.bad + "\ngo depth 3\n");
        const std::vector<std::string> lines = split_lines(r.out);
        EXPECT_EQ(lines_with(lines, "info string"), std::vector<std::string>{c.reply}) << c.bad;
        const std::vector<std::string> answers = lines_with(lines, "bestmove ");
        ASSERT_EQ(answers.size(), 1u) << r.out;
        EXPECT_TRUE(contains(legal_words(START_FEN, "d2d4"), answers[0].substr(9, answers[0].find(' ', 9) - 9)))
            << c.bad << "\n" << r.out;
    }
}

TEST(StrongE2E, LinesSentDuringASearchAreCarriedOutAfterItsAnswerInOrder) {
    // While "go infinite" runs: isready is answered at once; the position and
    // the second go wait; stop ends the search. Then the waiting lines run:
    // the second answer is one of Black's moves after 1. e4.
    const RunResult r = run_strong_paced({
        {"position startpos\ngo infinite\n", "", 0},
        {"isready\nposition startpos moves e2e4\ngo depth 4\nstop\n", "info depth 3", 1},
        {"quit\n", "bestmove", 2},
    });
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    const std::vector<std::string> answers = lines_with(lines, "bestmove ");
    ASSERT_EQ(answers.size(), 2u) << r.out;
    size_t readyok = 0, first_answer = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "readyok") readyok = i;
        if (lines[i] == answers[0] && !first_answer) first_answer = i;
    }
    EXPECT_LT(readyok, first_answer) << r.out;
    EXPECT_TRUE(contains(legal_words(START_FEN, ""), answers[0].substr(9, 4))) << r.out;
    EXPECT_TRUE(contains(legal_words(START_FEN, "e2e4"), answers[1].substr(9, 4))) << r.out;
}

TEST(StrongE2E, EveryKindOfGoEndsWithOneLegalAnswer) {
    const char* const gos[] = {
        "go depth 1",         "go nodes 5000",          "go movetime 50",       "go wtime 1 btime 1",
        "go wtime 10 winc 0", "go wtime 100 movestogo 1", "go wtime 50 winc 10", "go btime 1 wtime 0",
        "go",                 "go wtime -5",            "go depth 0",           "go nodes 1",
    };
    std::string input = "position startpos moves g1f3\n";
    for (const char* go : gos) input += std::string(go) + "\n";
    const RunResult r = run_strong(input, "", 120);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> answers = lines_with(split_lines(r.out), "bestmove ");
    // A bare "go" has no limit: the end of the input ends it with its answer.
    ASSERT_EQ(answers.size(), std::size(gos)) << r.out;
    const std::vector<std::string> legal = legal_words(START_FEN, "g1f3");
    for (const std::string& a : answers) {
        EXPECT_TRUE(contains(legal, a.substr(9, 4))) << a;
        // The expected reply, from the line or the table, is legal after it.
        if (a.size() > 13) {
            EXPECT_EQ(a.substr(13, 8), " ponder ") << a;
            EXPECT_TRUE(contains(legal_words(START_FEN, "g1f3 " + a.substr(9, 4)), a.substr(21))) << a;
        }
    }
}

// "go nodes" and "go mate" end their searches by themselves: the input stays
// open until the answer has come, so an engine that waited for "stop" would
// never answer.
TEST(StrongE2E, NodeAndMateLimitsEndTheSearchWhileTheInputStaysOpen) {
    const std::string mate_in_three = "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1";
    struct Case {
        std::string position;
        const char* go;
        const char* last_info;  // what the last info line holds
        const char* best;       // nullptr: any legal move
    } cases[] = {
        // The count stops exactly at the limit.
        {"position startpos", "go nodes 3000", " nodes 3000 ", nullptr},
        {"position fen " + mate_in_three, "go mate 3", " score mate 3 ", "f8c5"},
        // No mate in two there: 2 x 2 - 1 plies searched, then the best move.
        {"position fen " + mate_in_three, "go mate 2", "info depth 3 ", nullptr},
        {"position startpos", "go mate 1", "info depth 1 ", nullptr},
        // A node limit, a mate limit and the clock: whichever comes first ends it.
        {"position startpos", "go nodes 4000000000 mate 30 wtime 300 btime 300", "info depth ", nullptr},
    };
    for (const Case& c : cases) {
        const RunResult r = run_strong_paced({{c.position + "\n" + c.go + "\n", "", 0}, {"isready\n", "bestmove ", 1}}, 60);
        const std::vector<std::string> lines = split_lines(r.out);
        ASSERT_FALSE(lines.empty()) << c.go;
        EXPECT_EQ(lines.back(), "readyok") << c.go << "\n" << r.out;
        const std::vector<std::string> infos = lines_with(lines, "info depth ");
        ASSERT_FALSE(infos.empty()) << c.go << "\n" << r.out;
        EXPECT_NE(infos.back().find(c.last_info), std::string::npos) << c.go << "\n" << r.out;
        const std::vector<std::string> answers = lines_with(lines, "bestmove ");
        ASSERT_EQ(answers.size(), 1u) << c.go;
        if (c.best) {
            EXPECT_EQ(answers[0].substr(0, 13), std::string("bestmove ") + c.best);
        }
    }
    // The same limit from a new game gives the same search.
    const std::string input = "ucinewgame\nposition startpos moves e2e4\ngo nodes 20000\n";
    const std::vector<std::string> first = split_lines(run_strong(input).out), second = split_lines(run_strong(input).out);
    ASSERT_FALSE(lines_with(first, "bestmove ").empty());
    EXPECT_EQ(lines_with(first, "bestmove "), lines_with(second, "bestmove "));
    // The lines of a long search (past a second, as on a loaded machine) come
    // from the clock, not from the search: only the iterations are compared.
    const auto iterations = [](const std::vector<std::string>& lines) {
        std::vector<std::string> kept;
        for (const std::string& l : lines_with(lines, "info depth "))
            if (l.find("currmove") == std::string::npos && l.find("bound") == std::string::npos) kept.push_back(l);
        return kept;
    };
    const std::vector<std::string> a = iterations(first), b = iterations(second);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].substr(0, a[i].find(" nps ")), b[i].substr(0, b[i].find(" nps ")));
}

// With MultiPV N, each depth reports its best N root moves (fewer when the
// position or "searchmoves" has fewer), ranked, best first, together; the
// answer is the first line's move.
TEST(StrongE2E, SeveralLinesComeRankedAndTogetherAtEachDepth) {
    const std::regex line_re("info depth (\\d+) seldepth \\d+ multipv (\\d+) score (cp|mate) (-?\\d+) nodes \\d+ nps \\d+ "
                             "hashfull \\d+ time \\d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+");
    struct Case {
        const char* fen;
        const char* setup;  // lines before "go"
        const char* go;
        size_t lines;       // per depth
    } cases[] = {
        {START_FEN, "setoption name MultiPV value 3", "go depth 6", 3},
        {"7k/8/8/8/8/8/8/K7 w - - 0 1", "setoption name multipv value 5", "go depth 4", 3},  // three legal moves
        {START_FEN, "setoption name MultiPV value 4", "go depth 5 searchmoves a2a3 g1f3", 2},
    };
    for (const Case& c : cases) {
        const RunResult r = run_strong(std::string(c.setup) + "\nposition fen " + c.fen + "\n" + c.go + "\n");
        const std::vector<std::string> lines = split_lines(r.out);
        const std::vector<std::string> legal = legal_words(c.fen, "");
        std::vector<std::string> infos = lines_with(lines, "info depth ");
        ASSERT_FALSE(infos.empty()) << r.out;
        ASSERT_EQ(infos.size() % c.lines, 0u) << r.out;
        std::string best_of_last;
        for (size_t i = 0; i < infos.size(); i += c.lines) {
            std::vector<std::string> firsts;
            std::string depth;
            long previous_score = 1L << 40;
            for (size_t k = 0; k < c.lines; ++k) {
                std::smatch m;
                ASSERT_TRUE(std::regex_match(infos[i + k], m, line_re)) << infos[i + k];
                if (k == 0) depth = m[1];
                EXPECT_EQ(m[1], depth) << r.out;
                EXPECT_EQ(std::stoul(m[2]), k + 1) << infos[i + k];
                ASSERT_EQ(m[3], "cp") << infos[i + k];
                const long score = std::stol(m[4]);
                EXPECT_LE(score, previous_score) << r.out;
                previous_score = score;
                const std::string first = infos[i + k].substr(infos[i + k].find(" pv ") + 4, 4);
                EXPECT_TRUE(contains(legal, first)) << infos[i + k];
                if (std::string(c.go).find("searchmoves") != std::string::npos) {
                    EXPECT_TRUE(first == "a2a3" || first == "g1f3") << infos[i + k];
                }
                EXPECT_FALSE(contains(firsts, first)) << r.out;
                firsts.push_back(first);
            }
            best_of_last = firsts[0];
        }
        EXPECT_EQ(lines_with(lines, "bestmove ").at(0).substr(9, 4), best_of_last) << r.out;
    }
}

TEST(StrongE2E, SearchmovesLimitsTheAnswerAndReportsWordsItCannotUse) {
    const RunResult r = run_strong("position startpos\ngo depth 6 searchmoves h2h4 X9x9 b1c3\n"
                                   "go depth 3 searchmoves e7e5\n");
    const std::vector<std::string> lines = split_lines(r.out);
    EXPECT_EQ(lines_with(lines, "info string "),
              (std::vector<std::string>{"info string searchmoves: 'X9x9' is no legal move here",
                                        "info string searchmoves: 'e7e5' is no legal move here",
                                        "info string searchmoves names no legal move; all moves are searched"}));
    const std::vector<std::string> answers = lines_with(lines, "bestmove ");
    ASSERT_EQ(answers.size(), 2u) << r.out;
    const std::string first = answers[0].substr(9, 4);
    EXPECT_TRUE(first == "h2h4" || first == "b1c3") << answers[0];
    EXPECT_TRUE(contains(legal_words(START_FEN, ""), answers[1].substr(9, 4))) << answers[1];
}

// "go ponder" searches the expected position without a clock: its answer
// waits for "ponderhit" (then the clock counts, from the hit) or "stop" (then
// it comes at once), even when the search has ended by itself.
TEST(StrongE2E, PonderingAnswersAfterPonderhitOrStopOnly) {
    const std::string position = "position startpos moves e2e4 e7e5\n";
    struct Case {
        const char* go;
        const char* then;     // sent once the search has reported a depth
        const char* waiting;  // answered while the answer waits (empty: none)
    } cases[] = {
        {"go ponder wtime 2000 btime 2000 winc 10 binc 10", "ponderhit\n", ""},
        {"go ponder wtime 600000 btime 600000", "stop\n", ""},
        {"go ponder depth 2 wtime 2000 btime 2000", "isready\n", "readyok"},
        {"go ponder infinite", "isready\n", "readyok"},
    };
    for (const Case& c : cases) {
        std::vector<Turn> turns = {{position + c.go + "\n", "", 0}, {c.then, "info depth 2 ", 1}};
        if (*c.waiting) {
            // Only once the waiting answer came: the ends of the two kinds of hold.
            turns.push_back({std::string(c.go).find("infinite") != std::string::npos ? "stop\n" : "ponderhit\n", c.waiting, 1});
        }
        turns.push_back({"isready\n", "bestmove ", 1});
        const RunResult r = run_strong_paced(turns, 60);
        const std::vector<std::string> lines = split_lines(r.out);
        ASSERT_FALSE(lines.empty()) << c.go;
        EXPECT_EQ(lines.back(), "readyok") << c.go << "\n" << r.out;
        const std::vector<std::string> answers = lines_with(lines, "bestmove ");
        ASSERT_EQ(answers.size(), 1u) << c.go << "\n" << r.out;
        if (*c.waiting) {
            const auto waited = std::find(lines.begin(), lines.end(), c.waiting);
            const auto answered = std::find(lines.begin(), lines.end(), answers[0]);
            EXPECT_LT(waited, answered) << c.go << "\n" << r.out;
        }
        // The answer names the reply it expects, legal after the move.
        const std::vector<std::string> words = {answers[0].substr(9, 4), answers[0].substr(14, 6)};
        EXPECT_TRUE(contains(legal_words(START_FEN, "e2e4 e7e5"), words[0])) << answers[0];
        ASSERT_EQ(words[1].substr(0, 6), "ponder") << answers[0];
        EXPECT_TRUE(contains(legal_words(START_FEN, "e2e4 e7e5 " + words[0]), answers[0].substr(21, 4))) << answers[0];
    }
}

// After the first second, the move being searched at the root.
TEST(StrongE2E, ALongSearchTellsWhichRootMoveItSearches) {
    const RunResult r = run_strong("position fen " + std::string(KIWIPETE) + "\ngo movetime 1800\n");
    const std::vector<std::string> lines = split_lines(r.out);
    const std::regex currmove("info depth \\d+ currmove ([a-h][1-8][a-h][1-8][qrbn]?) currmovenumber \\d+");
    const std::vector<std::string> legal = legal_words(KIWIPETE, "");
    int count = 0;
    for (const std::string& l : lines_with(lines, "info depth ")) {
        std::smatch m;
        if (l.find("currmove") == std::string::npos) continue;
        ++count;
        ASSERT_TRUE(std::regex_match(l, m, currmove)) << l;
        EXPECT_TRUE(contains(legal, m[1])) << l;
    }
    EXPECT_GT(count, 0) << r.out;
}

TEST(StrongE2E, WithoutALegalMoveTheAnswerIsTheNullMove) {
    const char* const positions[] = {
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",  // stalemate
        "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",  // mate
    };
    for (const char* position : positions) {
        const RunResult r = run_strong(std::string(position) + "\ngo depth 3\n");
        EXPECT_EQ(lines_with(split_lines(r.out), "bestmove "), std::vector<std::string>{"bestmove 0000"}) << r.out;
    }
}

// Several threads through the pipe: every kind of search ends with one legal
// answer, "stop", "ponderhit" and "quit" reach it, the node count is of all
// threads, and the thread count can change between searches.
TEST(StrongE2E, SeveralThreadsAnswerEveryKindOfGoOnce) {
    const std::string mate_in_three = "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1";
    const std::string opening = "position startpos moves e2e4 e7e5\n";
    struct Case {
        std::string what;
        std::string setup;    // after the thread count
        std::string go;
        const char* then;     // sent once the search has reported its first depth (empty: nothing)
        const char* best;     // the answer's move, or the moves it may be ("a b"); empty: any legal one
        std::string fen, moves;  // where the answer must be legal
    };
    const std::vector<Case> cases = {
        {"depth", opening, "go depth 8", "", "", START_FEN, "e2e4 e7e5"},
        {"nodes", opening, "go nodes 30000", "", "", START_FEN, "e2e4 e7e5"},
        {"movetime", opening, "go movetime 300", "", "", START_FEN, "e2e4 e7e5"},
        {"clock", opening, "go wtime 3000 btime 3000 winc 30 binc 30", "", "", START_FEN, "e2e4 e7e5"},
        {"infinite, stop", opening, "go infinite", "stop\n", "", START_FEN, "e2e4 e7e5"},
        {"mate", "position fen " + mate_in_three + "\n", "go mate 3", "", "f8c5", mate_in_three, ""},
        {"searchmoves", opening, "go depth 7 searchmoves d2d4 b1c3", "", "d2d4 b1c3", START_FEN, "e2e4 e7e5"},
        {"several lines", "setoption name MultiPV value 3\n" + opening, "go depth 7", "", "", START_FEN, "e2e4 e7e5"},
        {"ponder, ponderhit", opening, "go ponder wtime 3000 btime 3000", "ponderhit\n", "", START_FEN, "e2e4 e7e5"},
        {"ponder, stop", opening, "go ponder wtime 3000 btime 3000", "stop\n", "", START_FEN, "e2e4 e7e5"},
        {"weaker level", "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1500\n" + opening,
         "go movetime 2000", "", "", START_FEN, "e2e4 e7e5"},
    };
    for (const int threads : {2, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + ", threads " + std::to_string(threads));
            std::vector<Turn> turns = {
                {"setoption name Threads value " + std::to_string(threads) + "\n" + c.setup + c.go + "\n", "", 0}};
            if (*c.then) turns.push_back({c.then, "info depth 1 ", 1});
            turns.push_back({"isready\n", "bestmove ", 1});
            const RunResult r = run_strong_paced(turns, 60);
            const std::vector<std::string> lines = split_lines(r.out);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "readyok") << r.out;
            EXPECT_EQ(r.status, 0);
            const std::vector<std::string> answers = lines_with(lines, "bestmove ");
            ASSERT_EQ(answers.size(), 1u) << r.out;
            const std::string move = answers[0].substr(9, answers[0].find(' ', 9) - 9);
            EXPECT_TRUE(contains(legal_words(c.fen, c.moves), move)) << answers[0];
            if (*c.best) {
                EXPECT_NE((std::string(" ") + c.best + " ").find(" " + move + " "), std::string::npos) << answers[0];
            }
            const std::vector<std::string> infos = lines_with(lines, "info depth ");
            ASSERT_FALSE(infos.empty()) << r.out;
            for (const std::string& l : infos)
                if (l.find("currmove") == std::string::npos) {
                    EXPECT_NE(l.find(" nodes "), std::string::npos) << l;
                }
            if (c.what == "nodes") {
                // Every thread's nodes, stopped within a poll of each thread past the limit.
                const std::string last = infos.back();
                const uint64_t nodes = std::stoull(last.substr(last.find(" nodes ") + 7));
                EXPECT_GE(nodes, 30000u) << last;
                EXPECT_LE(nodes, 30000u + uint64_t(threads) * 1024) << last;
            }
            if (c.what == "mate") {
                EXPECT_NE(infos.back().find(" score mate 3 "), std::string::npos) << r.out;
            }
            if (c.what == "several lines") {
                EXPECT_EQ(count_prefix(lines, "info depth 7 seldepth"), 3) << r.out;
            }
        }
    }
}

TEST(StrongE2E, QuitDuringASearchOnSeveralThreadsEndsTheProgram) {
    const RunResult r = run_strong_paced({{"setoption name Threads value 4\nposition startpos\ngo infinite\n", "", 0},
                                          {"quit\n", "info depth 3 ", 1}},
                                         30);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_prefix(split_lines(r.out), "bestmove "), 1) << r.out;
}

TEST(StrongE2E, TheThreadCountChangesBetweenSearches) {
    std::string input = "position startpos moves d2d4\n";
    for (const int threads : {1, 3, 2, 1, 4}) input += "setoption name Threads value " + std::to_string(threads) + "\ngo depth 6\n";
    const RunResult r = run_strong(input, "", 120);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> answers = lines_with(split_lines(r.out), "bestmove ");
    ASSERT_EQ(answers.size(), 5u) << r.out;
    for (const std::string& a : answers) EXPECT_TRUE(contains(legal_words(START_FEN, "d2d4"), a.substr(9, 4))) << a;
}

}  // namespace
