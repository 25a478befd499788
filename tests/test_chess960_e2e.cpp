// corvane-strong's Chess960 through a pipe, as a GUI drives it: the option,
// castling written and read as the king taking its own rook, the castlings
// that must be refused, and the standard game's castling once it is off.
//
// What a position command made of a castling is read back through what the
// program answers: "position ... moves" refuses a move it cannot play (with
// an "info string"), and "go searchmoves" reports every named move that is
// not legal in the position reached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace {

const char* const ON = "setoption name UCI_Chess960 value true\n";

std::vector<std::string> lines_with(const std::string& out, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& l : split_lines(out))
        if (l.find(part) != std::string::npos) found.push_back(l);
    return found;
}

struct Castling {
    const char* what;
    const char* fen;
    const char* castle;
    // After a reply of the other side: moves that are legal only with the
    // king and the rook where the castling put them, and moves that would be
    // legal only where they stood before.
    const char* reply;
    const char* now_legal;
    const char* now_illegal;
};

const Castling CASTLINGS[] = {
    {"white kingside", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1h1", "a7a6", "g1h1 f1e1",
     "e1f1 h1g1"},
    {"white queenside", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1a1", "a7a6", "c1b1 d1e1",
     "e1d1 a1b1"},
    {"black kingside", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", "e8h8", "a2a3", "g8h8 f8e8",
     "e8f8 h8g8"},
    {"black queenside", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", "e8a8", "a2a3", "c8b8 d8e8",
     "e8d8 a8b8"},
    {"the king stays on g1", "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1", "g1h1", "a7a6", "g1h1 f1e1",
     "h1g1"},
    {"the rook stays on d1", "3rk2r/pppppppp/8/8/8/8/PPPPPPPP/3RK2R w KQkq - 0 1", "e1d1", "a7a6", "c1b1 d1e1",
     "e1f1"},
    {"the king lands on the rook's square", "r3k1r1/pppppppp/8/8/8/8/PPPPPPPP/R3K1R1 w GAga - 0 1", "e1g1",
     "a7a6", "g1h1 f1e1", "e1f1"},
    {"the rook lands on the king's square", "r2k3r/pppppppp/8/8/8/8/PPPPPPPP/R2K3R w HAha - 0 1", "d1a1", "a7a6",
     "c1b1 d1e1", "a1b1"},
};

TEST(Chess960E2E, CastlingBothWaysOnBothWingsIsTheKingTakingItsRook) {
    for (const Castling& c : CASTLINGS) {
        const std::string legal = c.now_legal, illegal = c.now_illegal;
        const RunResult r = run_strong(std::string(ON) + "position fen " + c.fen + " moves " + c.castle + " " +
                                       c.reply + "\ngo depth 1 searchmoves " + legal + "\ngo depth 1 searchmoves " +
                                       illegal + "\n");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_TRUE(lines_with(r.out, "illegal move").empty()) << c.what << "\n" << r.out;
        const std::vector<std::string> refused = lines_with(r.out, "is no legal move here");
        // Every move of the first list is legal, every one of the second is not.
        for (size_t at = 0; at < legal.size(); at += 5)
            for (const std::string& l : refused)
                EXPECT_EQ(l.find("'" + legal.substr(at, 4) + "'"), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(refused.size(), (illegal.size() + 1) / 5) << c.what << "\n" << r.out;
        EXPECT_EQ(lines_with(r.out, "bestmove ").size(), 2u) << c.what << "\n" << r.out;
    }
}

struct Refusal {
    const char* what;
    const char* fen;
    const char* castle;
};

const Refusal REFUSALS[] = {
    {"through check", "1k3r2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1"},
    {"out of check", "1k2r3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1a1"},
    {"into check", "1k4r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1"},
    {"the king's path occupied", "1k6/8/8/8/8/8/8/R3KB1R w KQ - 0 1", "e1h1"},
    {"the rook's path occupied", "1k6/8/8/8/8/8/8/RN2K2R w KQ - 0 1", "e1a1"},
    {"the rook's target occupied", "7k/8/8/8/8/8/8/RK1N4 w Q - 0 1", "b1a1"},
    {"a castled rook would hide a check", "rk2R3/8/8/8/8/8/8/1K6 b a - 0 1", "b8a8"},
    {"no such right", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1h1"},
    {"the standard word means a king step", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1"},
};

TEST(Chess960E2E, CastlingThroughCheckOrAnOccupiedSquareIsRefused) {
    for (const Refusal& c : REFUSALS) {
        const std::string castle = c.castle;
        const RunResult r = run_strong(std::string(ON) + "position fen " + c.fen + "\ngo depth 1 searchmoves " +
                                       castle + "\nposition fen " + c.fen + " moves " + castle + "\n");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_TRUE(lines_with(r.out, "cannot use the FEN").empty()) << c.what << "\n" << r.out;
        EXPECT_EQ(lines_with(r.out, "'" + castle + "' is no legal move here").size(), 1u) << c.what << "\n" << r.out;
        EXPECT_EQ(lines_with(r.out, "illegal move '" + castle + "'").size(), 1u) << c.what << "\n" << r.out;
        // Nor does the search answer with it.
        EXPECT_EQ(lines_with(r.out, "bestmove ").size(), 1u) << c.what << "\n" << r.out;
        EXPECT_TRUE(lines_with(r.out, "bestmove " + castle).empty()) << c.what << "\n" << r.out;
    }
}

TEST(Chess960E2E, ASearchAnswersWithACastlingInItsOwnWords) {
    // Black's king stays on g8 and the rook goes to f8, with check.
    const RunResult r = run_strong(std::string(ON) +
                                   "position fen 1r4kr/8/8/8/8/8/6PP/5K1R b hb - 0 1\n"
                                   "go depth 4 searchmoves g8h8\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(lines_with(r.out, "is no legal move here").empty()) << r.out;
    ASSERT_EQ(lines_with(r.out, "bestmove ").size(), 1u) << r.out;
    EXPECT_EQ(lines_with(r.out, "bestmove ")[0].rfind("bestmove g8h8", 0), 0u) << r.out;
    // Its line goes on from the castled position: the white king steps off
    // the f-file.
    const std::vector<std::string> infos = lines_with(r.out, "info depth 4 ");
    ASSERT_FALSE(infos.empty()) << r.out;
    EXPECT_NE(infos.back().find(" pv g8h8 f1"), std::string::npos) << r.out;
}

TEST(Chess960E2E, FenCastlingFieldsInXFenAndShredderFen) {
    struct Case {
        const char* fen;
        bool usable;
    };
    const Case cases[] = {
        {"nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w GBgb - 0 1", true},
        {"nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w KQkq - 0 1", true},
        {"rr2k1rr/pp1pp1pp/8/8/8/8/PP1PP1PP/RR2K1RR w BGbg - 0 1", true},
        {"nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w HAha - 0 1", false},
        {"nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w CGcg - 0 1", false},
    };
    for (const Case& c : cases) {
        const RunResult r = run_strong(std::string(ON) + "position fen " + c.fen + "\ngo depth 1\n");
        EXPECT_EQ(lines_with(r.out, "cannot use the FEN").empty(), c.usable) << c.fen << "\n" << r.out;
    }
    // With the inner rooks' rights read, the king castles with them.
    const RunResult r = run_strong(std::string(ON) +
                                   "position fen rr2k1rr/pp1pp1pp/8/8/8/8/PP1PP1PP/RR2K1RR w BGbg - 0 1\n"
                                   "go depth 1 searchmoves e1g1 e1b1\n");
    EXPECT_TRUE(lines_with(r.out, "is no legal move here").empty()) << r.out;
}

// "d" writes the castling field so that it reads back to the same rights:
// the outermost rook by K/Q, an inner one by its file, none once the side
// has castled or its king has moved.
TEST(Chess960E2E, TheBoardCommandWritesTheRightsItRead) {
    struct Case {
        const char* position;
        const char* fen;
    };
    const Case cases[] = {
        {"fen nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w GBgb - 0 1",
         "nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w KQkq - 0 1"},
        {"fen rr2k1rr/pp1pp1pp/8/8/8/8/PP1PP1PP/RR2K1RR w BGbg - 0 1",
         "rr2k1rr/pp1pp1pp/8/8/8/8/PP1PP1PP/RR2K1RR w GBgb - 0 1"},
        {"fen rr2k1rr/pp1pp1pp/8/8/8/8/PP1PP1PP/RR2K1RR w BGbg - 0 1 moves e1g1",
         "rr2k1rr/pp1pp1pp/8/8/8/8/PP1PP1PP/RR3RKR b gb - 1 1"},
        {"fen rr2k1rr/pp1pp1pp/8/8/8/8/PP1PP1PP/RR2K1RR w BGbg - 0 1 moves b1c1",
         "rr2k1rr/pp1pp1pp/8/8/8/8/PP1PP1PP/R1R1K1RR b Ggb - 1 1"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_strong(std::string(ON) + "position " + c.position + "\nd\n");
        EXPECT_EQ(lines_with(r.out, "Fen: "), std::vector<std::string>{std::string("Fen: ") + c.fen})
            << c.position << "\n" << r.out;
    }
}

TEST(Chess960E2E, TheOptionOffMeansTheStandardGameAgain) {
    const char* fen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    const RunResult r = run_strong(std::string(ON) + "setoption name UCI_Chess960 value false\nposition fen " + fen +
                                   "\ngo depth 1 searchmoves e1g1 e1h1\n"
                                   "setoption name UCI_Chess960 value true\nposition fen " + fen +
                                   "\ngo depth 1 searchmoves e1g1 e1h1\n"
                                   "setoption name UCI_Chess960 value maybe\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> refused = lines_with(r.out, "is no legal move here");
    ASSERT_EQ(refused.size(), 2u) << r.out;
    EXPECT_NE(refused[0].find("'e1h1'"), std::string::npos) << r.out;
    EXPECT_NE(refused[1].find("'e1g1'"), std::string::npos) << r.out;
    EXPECT_EQ(lines_with(r.out, "info string UCI_Chess960 must be true or false, not 'maybe'").size(), 1u) << r.out;
}

TEST(Chess960E2E, AGameOfSearchesNeverAnswersWithAnIllegalMove) {
    // A start position with inner rooks, played on by the program's own
    // answers: each is played back through "position ... moves".
    std::string moves;
    const std::string fen = "nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w GBgb - 0 1";
    for (int ply = 0; ply < 16; ++ply) {
        const RunResult r = run_strong(std::string(ON) + "position fen " + fen + (moves.empty() ? "" : " moves" + moves) +
                                       "\ngo nodes 3000\n");
        EXPECT_TRUE(lines_with(r.out, "illegal move").empty()) << moves << "\n" << r.out;
        const std::vector<std::string> best = lines_with(r.out, "bestmove ");
        ASSERT_EQ(best.size(), 1u) << r.out;
        const std::string move = best[0].substr(9, best[0].find(' ', 9) - 9);
        if (move == "(none)" || move == "0000") break;
        moves += " " + move;
    }
}

}  // namespace
