// corvane-strong against a careless or hostile caller, through the real
// binary: options that rebuild what the search shares, in any order after any
// kind of search; clocks and limits that do not parse or overflow; positions
// in unusual notations; lines of any length. Never a crash or a hang, every
// refusal said on an "info string" line, and every "go" answered once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

std::string tables_folder() { return std::string(CORVANE_SOURCE_DIR) + "/../shared/syzygy"; }

// A search of each kind the front end has, each leaving its own traces in the
// threads (root lines, excluded moves, a pondered line, a weaker level's
// choice, tablebase ranks at the root).
struct SearchKind {
    const char* what;
    const char* commands;  // ends with one "go" answered by one "bestmove"
    bool needs_tables;
};
const SearchKind SEARCH_KINDS[] = {
    {"a tablebase position", "position fen 8/8/8/3k4/8/8/2r5/KQ6 w - - 0 1\ngo depth 10\n", true},
    {"a middle game", "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6\ngo depth 8\n", false},
    {"a mate search", "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\ngo mate 2\n", false},
    {"several lines and searchmoves",
     "setoption name MultiPV value 3\nposition startpos\ngo depth 7 searchmoves e2e4 d2d4 g1f3 c2c4\n"
     "setoption name MultiPV value 1\n",
     false},
    {"a weaker level",
     "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1400\nposition startpos moves d2d4\n"
     "go depth 6\nsetoption name UCI_LimitStrength value false\n",
     false},
    {"a pondering search ended by ponderhit",
     "position startpos moves e2e4 c7c5\ngo ponder wtime 400 btime 400\nponderhit\n", false},
    {"a search on the clock", "position startpos moves d2d4 d7d5\ngo wtime 300 btime 300 winc 10 binc 10\n", false},
};

// The options that rebuild a table every thread reads: the move lists and
// keys (Chess960), the transposition table, the threads, the tablebases.
enum Rebuild { CHESS960, HASH, THREADS, SYZYGY, REBUILDS };

struct Toggles {
    bool chess960 = false, big_hash = false, three_threads = false, tables = true;
};

std::string rebuild(Rebuild which, Toggles& t) {
    switch (which) {
        case CHESS960:
            t.chess960 = !t.chess960;
            return std::string("setoption name UCI_Chess960 value ") + (t.chess960 ? "true" : "false") + "\n";
        case HASH:
            t.big_hash = !t.big_hash;
            return std::string("setoption name Hash value ") + (t.big_hash ? "19" : "2") + "\n";
        case THREADS:
            t.three_threads = !t.three_threads;
            return std::string("setoption name Threads value ") + (t.three_threads ? "3" : "1") + "\n";
        default:
            t.tables = !t.tables;
            return "setoption name SyzygyPath value " + (t.tables ? tables_folder() : std::string("<empty>")) + "\n";
    }
}

}  // namespace

// A search keeps move pointers in its threads (killers, counter-moves, the
// stack, the root lines); switching the castling rules rebuilds the move
// lists they point into. Every order of the rebuilding options after every
// kind of search, then a search under the rules in force.
TEST(StrongHostileE2E, OptionsThatRebuildTablesInAnyOrderAfterAnySearch) {
    // The Windows build has no tablebase prober.
    const bool tables = !foreign_strong_engine();
    std::vector<Rebuild> order = {CHESS960, HASH, THREADS};
    if (tables) order.push_back(SYZYGY);
    for (const SearchKind& kind : SEARCH_KINDS) {
        if (kind.needs_tables && !tables) continue;
        Toggles t;
        std::vector<Turn> turns = {{"uci\nsetoption name Hash value 2\n", "", 0}};
        if (tables) turns[0].text += "setoption name SyzygyPath value " + tables_folder() + "\n";
        std::sort(order.begin(), order.end());
        int answers = 0;
        do {
            // Each turn waits for the answers before it: the options are
            // set between searches, as a GUI sets them.
            std::string text;
            if (t.chess960) text += "setoption name UCI_Chess960 value false\n";
            t.chess960 = false;
            text += kind.commands;
            turns.push_back({text, answers ? "bestmove " : "", answers});
            ++answers;
            // A GUI sets its options again before every game, unchanged.
            text = std::string("setoption name Threads value ") + (t.three_threads ? "3" : "1") + "\n";
            for (Rebuild r : order) text += rebuild(r, t);
            text += t.chess960 ? "position fen 1r4kr/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAhb - 0 1\ngo depth 8\n"
                               : "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n"
                                 "go depth 7\n";
            turns.push_back({text, "bestmove ", answers});
            ++answers;
        } while (std::next_permutation(order.begin(), order.end()));
        turns.push_back({"isready\n", "bestmove ", answers});
        const RunResult r = run_strong_paced(turns, 280);
        EXPECT_EQ(r.status, 0) << kind.what;
        const std::vector<std::string> lines = split_lines(r.out);
        ASSERT_FALSE(lines.empty()) << kind.what;
        EXPECT_EQ(lines.back(), "readyok") << kind.what;
        const std::vector<std::string> moves = lines_with(lines, "bestmove ");
        EXPECT_EQ(int(moves.size()), answers) << kind.what;
        EXPECT_EQ(std::count(moves.begin(), moves.end(), "bestmove 0000"), 0) << kind.what;
    }
}

// "go" as careless GUIs send it. A clock is a clock whatever its sign (a GUI
// sends a negative one when the side has overstepped): the answer comes by
// itself, at once. A word that cannot be read is said on an "info string"
// line; numbers too long for 64 bits are the largest there are.
TEST(StrongHostileE2E, GoWordsThatDoNotParseAreSaidAndClocksOfAnySignAreClocks) {
    struct Case {
        const char* go;
        const char* said;  // a line that must come before the answer (empty: no info string at all)
        bool answers_by_itself;
    } cases[] = {
        {"go wtime -1 btime -1", "", true},
        {"go wtime -1 btime -1 winc -5 binc -5 movestogo -3", "", true},
        {"go wtime 0 btime 0", "", true},
        {"go btime 500 wtime -20000", "", true},
        {"go movetime 0", "", true},
        {"go movetime -20", "", true},
        {"go depth -99999999999999999999999", "", true},
        {"go movetime 00000000000000000000300", "", true},
        {"go wtime 2000 btime 2000 movestogo 99999999999999999999999", "", true},
        {"go wtime 2000 btime 2000 winc 99999999999999999999999 binc 99999999999999999999999 depth 6", "", true},
        {"go depth abc", "info string go: depth takes a whole number, not 'abc'; it is left out", false},
        {"go depth 5.5", "info string go: depth takes a whole number, not '5.5'; it is left out", false},
        {"go depth", "info string go: depth without a number is left out", false},
        {"go depth infinite", "info string go: depth without a number is left out", false},
        {"go foo", "info string go: 'foo' is no word of go; it is left out", false},
        {"go wtime 1e4", "info string go: wtime takes a whole number, not '1e4'; it is left out", false},
        {"go nodes 3000 foo", "info string go: 'foo' is no word of go; it is left out", true},
    };
    for (const Case& c : cases) {
        std::vector<Turn> turns = {{std::string("position startpos\n") + c.go + "\n", "", 0}};
        // Without a limit the search runs until "stop", as a plain "go" does.
        if (!c.answers_by_itself) turns.push_back({"stop\n", "info string go:", 1});
        turns.push_back({"isready\n", "bestmove ", 1});
        const RunResult r = run_strong_paced(turns, 60);
        EXPECT_EQ(r.status, 0) << c.go;
        const std::vector<std::string> lines = split_lines(r.out);
        ASSERT_FALSE(lines.empty()) << c.go;
        EXPECT_EQ(lines.back(), "readyok") << c.go << "\n" << r.out;
        const std::vector<std::string> answers = lines_with(lines, "bestmove ");
        ASSERT_EQ(answers.size(), 1u) << c.go << "\n" << r.out;
        EXPECT_NE(answers[0], "bestmove 0000") << c.go;
        const std::vector<std::string> said = lines_with(lines, "info string");
        if (*c.said) {
            ASSERT_EQ(said.size(), 1u) << c.go << "\n" << r.out;
            EXPECT_EQ(said[0], c.said) << c.go;
        } else {
            EXPECT_TRUE(said.empty()) << c.go << "\n" << r.out;
        }
    }
}

// Input that is no good, each through a fresh engine: what the engine says
// of it (every refusal on an "info string" line, in order), and "isready"
// answered after it.
TEST(StrongHostileE2E, EachRefusalIsSaidAndTheEngineGoesOn) {
    std::string long_game = "position startpos moves";
    for (int i = 0; i < 2500; ++i) long_game += " g1f3 g8f6 f3g1 f6g8";  // 10,000 plies
    const std::string over_long(INPUT_MAX_LINE + 1000, 'x');
    struct Case {
        std::string what, input;
        std::vector<std::string> said;
    } cases[] = {
        {"a line past the limit", over_long + "\n", {"info string a line longer than 64 MB was left out"}},
        {"a long go line past the limit", "go depth 1" + over_long + "\n",
         {"info string a line longer than 64 MB was left out"}},
        {"NUL inside a word", std::string("is\0ready\n", 9), {std::string("info string unknown command 'is\0ready'", 38)}},
        {"an unknown command", "xyzzy\n", {"info string unknown command 'xyzzy'"}},
        {"position alone", "position\n", {"info string position needs startpos or fen; the position stays as it was"}},
        {"an illegal move", "position startpos moves e2e4 zz\n",
         {"info string illegal move 'zz'; the position stays as it was"}},
        {"a move of no piece", "position startpos moves e1e1\n",
         {"info string illegal move 'e1e1'; the position stays as it was"}},
        {"a board without kings", "position fen 8/8/8/8/8/8/8/8 w - - 0 1\n",
         {"info string cannot use the FEN '8/8/8/8/8/8/8/8 w - - 0 1': White has 0 kings; the position stays as it was"}},
        {"an inner rook's letter in the standard game", "position fen r3k2r/8/8/8/8/8/8/R3K2R w Bb - 0 1\n",
         {"info string cannot use the FEN 'r3k2r/8/8/8/8/8/8/R3K2R w Bb - 0 1': castling with the rook of the b-file "
          "is no right of the standard game (UCI_Chess960 is off); the position stays as it was"}},
        {"a game of 10,000 plies", long_game + "\n", {}},
        {"Threads 0", "setoption name Threads value 0\n", {"info string Threads must be a number from 1 to 1024, not '0'"}},
        {"Threads 1025", "setoption name Threads value 1025\n",
         {"info string Threads must be a number from 1 to 1024, not '1025'"}},
        {"Hash 0", "setoption name Hash value 0\n",
         {"info string Hash must be a number of megabytes from 1 to 65536, not '0'"}},
        {"Hash abc", "setoption name Hash value abc\n",
         {"info string Hash must be a number of megabytes from 1 to 65536, not 'abc'"}},
        {"MultiPV 0", "setoption name MultiPV value 0\n",
         {"info string MultiPV must be a number of lines from 1 to 256, not '0'"}},
        {"UCI_Elo 5000", "setoption name UCI_Elo value 5000\n",
         {"info string UCI_Elo must be a rating from 1095 to 1970, not '5000'"}},
        {"Move Overhead 99999", "setoption name Move Overhead value 99999\n",
         {"info string Move Overhead must be a number of milliseconds from 0 to 5000, not '99999'"}},
        {"UCI_Chess960 maybe", "setoption name UCI_Chess960 value maybe\n",
         {"info string UCI_Chess960 must be true or false, not 'maybe'"}},
        {"Ponder 2", "setoption name Ponder value 2\n", {"info string Ponder must be true or false, not '2'"}},
        {"UCI_ShowWDL yes", "setoption name UCI_ShowWDL value yes\n",
         {"info string UCI_ShowWDL must be true or false, not 'yes'"}},
        {"an option of no name", "setoption name Foo value 1\n", {"info string no option named 'Foo'"}},
        {"setoption alone", "setoption\n", {"info string setoption without a name"}},
        {"go perft 0", "go perft 0\n", {"info string go perft needs a depth from 1 to 1022, not '0'"}},
        {"go perft abc", "go perft abc\n", {"info string go perft needs a depth from 1 to 1022, not 'abc'"}},
        {"MultiPV of twenty digits", "setoption name MultiPV value 99999999999999999999\n",
         {"info string MultiPV must be a number of lines from 1 to 256, not '99999999999999999999'"}},
        {"Without a part of no name", "setoption name Without value nothing\n",
         {"info string Without takes engine parts to switch, not 'nothing'"}},
        {"Clear Hash with a value", "setoption name Clear Hash value 5\n", {}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The Windows build has no tablebase prober, and so no Syzygy options.
    if (!foreign_strong_engine()) {
        const std::vector<Case> tables = {
            {"SyzygyPath of separators only", "setoption name SyzygyPath value :\n",
             {"info string no tablebases found; playing without"}},
            {"SyzygyPath a file", "setoption name SyzygyPath value /etc/passwd\n",
             {"info string SyzygyPath folder '/etc/passwd' cannot be opened",
              "info string no tablebases found; playing without"}},
            {"SyzygyPath missing", "setoption name SyzygyPath value /nonexistent/syzygy\n",
             {"info string SyzygyPath folder '/nonexistent/syzygy' cannot be opened",
              "info string no tablebases found; playing without"}},
            {"SyzygyProbeLimit 9", "setoption name SyzygyProbeLimit value 9\n",
             {"info string SyzygyProbeLimit must be a number of men from 0 to 7, not '9'"}},
            {"SyzygyProbeDepth 0", "setoption name SyzygyProbeDepth value 0\n",
             {"info string SyzygyProbeDepth must be a depth from 1 to 100, not '0'"}},
            {"Syzygy50MoveRule 3", "setoption name Syzygy50MoveRule value 3\n",
             {"info string Syzygy50MoveRule must be true or false, not '3'"}},
        };
        all.insert(all.end(), tables.begin(), tables.end());
    }
    for (const Case& c : all) {
        const RunResult r = run_strong(c.input + "isready\n", "", 120);
        EXPECT_EQ(r.status, 0) << c.what;
        const std::vector<std::string> lines = split_lines(r.out);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back(), "readyok") << c.what;
        EXPECT_EQ(lines_with(lines, "info string"), c.said) << c.what;
    }
}

// A castling field in the rooks' file letters (as Chess960 GUIs write every
// FEN) means the same rights in the standard game: HAha is KQkq.
TEST(StrongHostileE2E, ShredderCastlingLettersNameTheStandardRights) {
    const std::string fen = "r3k2r/8/8/8/8/8/8/R3K2R w ";
    for (const char* moves : {"", " moves e1g1", " moves e1c1 e8g8", " moves h1h2 e8c8"}) {
        const RunResult shredder = run_strong("position fen " + fen + "HAha - 0 1" + moves + "\ngo perft 2\nd\n");
        const RunResult standard = run_strong("position fen " + fen + "KQkq - 0 1" + moves + "\ngo perft 2\nd\n");
        EXPECT_EQ(lines_with(split_lines(shredder.out), "info string"), std::vector<std::string>{}) << moves;
        EXPECT_EQ(shredder.out, standard.out) << moves;
        EXPECT_NE(shredder.out.find("Nodes searched: "), std::string::npos) << moves;
    }
    // One side's rights alone, and mixed with the usual letters.
    const RunResult mixed = run_strong("position fen " + fen + "Kh - 0 1\ngo perft 1\n");
    const RunResult usual = run_strong("position fen " + fen + "Kk - 0 1\ngo perft 1\n");
    EXPECT_EQ(mixed.out, usual.out);
}
